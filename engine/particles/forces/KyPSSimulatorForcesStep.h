// KyPSSimulatorForcesStep: the second step of a pass. It holds the forces
// in the order they apply; each pass it lets every active force prepare
// its block and copies the blocks into one buffer, and its kernel applies
// them in that order to every particle's velocity.
//
// The kernel's random draws (the turbulence kick and the gravity
// turbulence) are counter draws of the pass number, the particle's index,
// the record's index and the draw's number, so one worker and four give
// the same velocities whatever the blocks.
#pragma once

#include "engine/particles/core/KyPSRecordList.h"
#include "engine/particles/core/KyPSSimulatorStep.h"
#include "engine/particles/forces/KyPSForces.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KyPSSimulatorForcesKernel : public KySluicewayKernel {
public:
    struct Parameters {
        float time = 0.0f;
        uint32_t totalSize = 0;
        uint32_t sizes[KyPSForceType::kCount] = {};
        uint32_t pass = 0;
    };
    KyPSSimulatorForcesKernel() : KySluicewayKernel("KyPSSimulatorForcesKernel") {}
    void Execute(KySluicewayWorkload& workload) override;

    // The velocities of `count` particles, from `first` in the system,
    // after every record of the buffer; `in` and `out` may be the same.
    static void Apply(const Parameters& p, const uint8_t* records, uint32_t first, uint32_t count,
                      const float* lastUpdates, const KyPoint3* positions, const KyPoint3* in,
                      KyPoint3* out);
};

class KyPSSimulatorForcesStep : public KyPSSimulatorStep {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSimulatorForcesStep)
public:
    KyPSSimulatorForcesStep() = default;

    void AddForce(KyPSForce* force) { m_forces.Append(force); }
    uint32_t GetForceCount() const { return m_forces.GetCount(); }
    KyPSForce* GetForceAt(uint32_t index) const { return m_forces.GetAt(index); }
    // The first force of that name; null when none.
    KyPSForce* GetForceByName(const KyFixedString& name) const;

    KySluicewayKernel* GetKernel() override { return &m_kernel; }
    KySluicewayTask* Attach(KyPSParticleSystem* system) override;
    // True when some force wrote a record.
    bool Update(KyPSParticleSystem* system, float time) override;
    const KyPSSimulatorForcesKernel::Parameters& GetParameters() const { return m_parameters; }
    const uint8_t* GetBuffer() const { return m_forces.GetBuffer(); }
    uint32_t GetBufferCapacity() const { return m_forces.GetCapacity(); }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    KyPSRecordList<KyPSForce, KyPSForceType::kCount> m_forces;
    KyPSSimulatorForcesKernel m_kernel;
    KyPSSimulatorForcesKernel::Parameters m_parameters;
    KySluicewayStream m_parameterStream{&m_parameters,
                                        sizeof(KyPSSimulatorForcesKernel::Parameters), 1, true};
    KySluicewayStream m_bufferStream{nullptr, 1, 0, true};
};
