// KyPSSimulatorFinalStep: ends every pass. Its kernel moves each particle
// from its last update to the pass time with its velocity, ages it by the
// same interval, marks the dead for removal (and, with a death spawner,
// for spawning at the moment they died) and sets the last update time.
#pragma once

#include "engine/main/math/KyMath.h"
#include "engine/particles/core/KyPSSimulatorStep.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KyPSSimulatorFinalKernel : public KySluicewayKernel {
public:
    struct Parameters {
        float time = 0.0f;
        uint16_t spawnerID = 0xFFF;
        uint8_t spawnOnDeath = 0;
    };
    KyPSSimulatorFinalKernel() : KySluicewayKernel("KyPSSimulatorFinalKernel") {}
    void Execute(KySluicewayWorkload& workload) override;
    // The kernel's arithmetic for one particle, in place.
    static void Advance(const Parameters& parameters, KyPoint3& position, const KyPoint3& velocity, float& age,
                        float lifeSpan, float& lastUpdate, uint32_t& flags);
};

class KyPSSimulatorFinalStep : public KyPSSimulatorStep {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSimulatorFinalStep)
public:
    KyPSSimulatorFinalStep() = default;

    KySluicewayKernel* GetKernel() override { return &m_kernel; }
    KySluicewayTask* Attach(KyPSParticleSystem* system) override;
    // Always true.
    bool Update(KyPSParticleSystem* system, float time) override;
    const KyPSSimulatorFinalKernel::Parameters& GetParameters() const { return m_parameters; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPSSimulatorFinalKernel m_kernel;
    KyPSSimulatorFinalKernel::Parameters m_parameters;
    KySluicewayStream m_parameterStream{&m_parameters, sizeof(KyPSSimulatorFinalKernel::Parameters), 1, true};
};
