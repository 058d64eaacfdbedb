// KyPSSimulatorCollidersStep: the third step of a pass. It holds the
// colliders in the order they are tested; each pass it lets every active
// collider prepare its block and copies the blocks into one buffer. Its
// kernel finds each particle's earliest contact in the pass, bounces it
// there (or lets it slide), asks for its death or a spawn when the
// collider says so, and searches again from the contact.
//
// The kernel's candidate lists, rewritten for every particle, live on the
// running thread's stack up to 32 records; beyond, in a scratch area of
// one slot per block of the task, each slot on cache lines of its own,
// sized by Update on the updating thread for the record count, so the
// workers allocate nothing.
#pragma once

#include <vector>

#include "engine/particles/colliders/KyPSColliders.h"
#include "engine/particles/core/KyPSRecordList.h"
#include "engine/particles/core/KyPSSimulatorStep.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KyPSSimulatorCollidersKernel : public KySluicewayKernel {
public:
    struct Parameters {
        uint32_t records = 0;
        float time = 0.0f;
        uint32_t totalSize = 0;
        uint32_t sizes[KyPSColliderType::kCount] = {};
        // Two lists of `records` offsets per block of `blockSize`
        // particles, `blocks` of them, each block's on lines of its own;
        // null when the lists fit the kernel's stack.
        uint32_t* scratch = nullptr;
        uint32_t blocks = 0;
        uint32_t blockSize = 0;
    };
    struct Particle {
        KyPoint3 position;
        KyPoint3 velocity;
        uint32_t flags = 0;
        float lastUpdate = 0.0f;
    };
    KyPSSimulatorCollidersKernel() : KySluicewayKernel("KyPSSimulatorCollidersKernel") {}
    void Execute(KySluicewayWorkload& workload) override;

    // One particle through every record: `list` holds the records'
    // offsets, `candidates` room for as many.
    static void Collide(const Parameters& p, const uint8_t* records, const uint32_t* list,
                        uint32_t* candidates, Particle& particle);
    // The plane tolerance, 2^-21.
    static constexpr float kPlaneTolerance = 4.76837158e-7f;
};

class KyPSSimulatorCollidersStep : public KyPSSimulatorStep {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSimulatorCollidersStep)
public:
    KyPSSimulatorCollidersStep() = default;

    void AddCollider(KyPSCollider* collider) { m_colliders.Append(collider); }
    uint32_t GetColliderCount() const { return m_colliders.GetCount(); }
    KyPSCollider* GetColliderAt(uint32_t index) const { return m_colliders.GetAt(index); }

    KySluicewayKernel* GetKernel() override { return &m_kernel; }
    KySluicewayTask* Attach(KyPSParticleSystem* system) override;
    // True when some collider wrote a record.
    bool Update(KyPSParticleSystem* system, float time) override;
    const KyPSSimulatorCollidersKernel::Parameters& GetParameters() const { return m_parameters; }
    const uint8_t* GetBuffer() const { return m_colliders.GetBuffer(); }
    uint32_t GetBufferCapacity() const { return m_colliders.GetCapacity(); }

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    KyPSRecordList<KyPSCollider, KyPSColliderType::kCount> m_colliders;
    KyPSSimulatorCollidersKernel m_kernel;
    KyPSSimulatorCollidersKernel::Parameters m_parameters;
    KySluicewayStream m_parameterStream{&m_parameters,
                                        sizeof(KyPSSimulatorCollidersKernel::Parameters), 1, true};
    KySluicewayStream m_bufferStream{nullptr, 1, 0, true};
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_scratch;
};
