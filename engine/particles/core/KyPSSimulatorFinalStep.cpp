// The final step and its kernel.
#include "engine/particles/core/KyPSSimulatorFinalStep.h"

#include "engine/main/math/KyMath.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSSemantics.h"
#include "engine/sluiceway/KySluicewayTask.h"

KY_IMPLEMENT_RTTI(KyPSSimulatorFinalStep, KyPSSimulatorStep)
KY_IMPLEMENT_CLONING(KyPSSimulatorFinalStep)

void KyPSSimulatorFinalStep::CopyMembers(KyPSSimulatorFinalStep* clone, KyCloneContext& context) {
    KyPSSimulatorStep::CopyMembers(clone, context);
}

KySluicewayTask* KyPSSimulatorFinalStep::Attach(KyPSParticleSystem*) {
    // Eight inputs are the parameters, the six arrays below and the sync stream the simulator adds
    // to the last step; the four outputs are those made below. Failing here leaves no stream made.
    KySluicewayTask* task = KySluicewayTask::GetFreeTask(8, 4);
    if (task == nullptr) return nullptr;
    using S = KyPSSemantics::Stream;
    for (S stream : {S::kPosition, S::kVelocity, S::kAge, S::kLifeSpan, S::kLastUpdate, S::kFlags}) MakeInput(stream);
    for (S stream : {S::kPosition, S::kAge, S::kFlags, S::kLastUpdate}) MakeOutput(stream);
    // Added before the simulator adds the arrays, so the parameters are input 0 and the arrays
    // follow as 1 to 6 in the order made above. The kernel reads them by these numbers.
    task->AddInput(&m_parameterStream);
    return task;
}

bool KyPSSimulatorFinalStep::Update(KyPSParticleSystem* system, float time) {
    SetStreamCounts(system->GetNumParticles());
    m_parameters.time = time;
    // A living spawner takes precedence: when both are set, the death spawner is not entered and
    // expiring particles request no spawn from this kernel.
    if (system->GetLivingSpawner() != nullptr) {
        m_parameters.spawnOnDeath = 0;
        m_parameters.spawnerID = static_cast<uint16_t>(system->AddToSpawnerTable(system->GetLivingSpawner()));
    } else if (system->GetDeathSpawner() != nullptr) {
        m_parameters.spawnOnDeath = 1;
        m_parameters.spawnerID = static_cast<uint16_t>(system->AddToSpawnerTable(system->GetDeathSpawner()));
    } else {
        m_parameters.spawnOnDeath = 0;
        m_parameters.spawnerID = KyPSParticleSystem::kNoSpawner;
    }
    // There is work at every new time, because particles age and move even when no spawner is set.
    return true;
}

void KyPSSimulatorFinalStep::GetDebugStrings(KyDebugStringArray& strings) const {
    KyPSSimulatorStep::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSSimulatorFinalStep"));
}

void KyPSSimulatorFinalKernel::Advance(const Parameters& p, KyPoint3& position, const KyPoint3& velocity,
                                       float& age, float lifeSpan, float& lastUpdate, uint32_t& flags) {
    // The interval is each particle's own, so one last updated partway through the frame moves
    // only for the rest of it. At time 2.0 with a last update of 1.5 and a velocity of 4, it moves
    // by 2.
    const float dt = p.time - lastUpdate;
    position.x = position.x + velocity.x * dt;
    position.y = position.y + velocity.y * dt;
    position.z = position.z + velocity.z * dt;
    age = dt + age;
    // A particle whose age equals its life span still lives. One past it is only flagged here, not
    // removed.
    if (lifeSpan < age) {
        flags |= KyPSParticleSystem::kKillRequest;
        if (p.spawnOnDeath == 1) {
            // Dates the update back to the moment of death. With time 5.0, last update 4.5, age
            // 0.8 and life span 1.0, the age becomes 1.3, the overrun is 0.3 and the stored time
            // is 4.7.
            lastUpdate = p.time - (age - lifeSpan);
            // The old spawner number is cleared before the new one is put in, or the bits of both
            // would mix. Only its low 12 bits are kept.
            flags = (flags & ~(KyPSParticleSystem::kSpawnerIDMask << KyPSParticleSystem::kSpawnerIDShift)) |
                    (uint32_t{p.spawnerID & 0xFFFu} << KyPSParticleSystem::kSpawnerIDShift) |
                    KyPSParticleSystem::kSpawnRequest;
        }
    }
    // A particle with a spawn request keeps its earlier time, such as the moment of death set
    // above; the others start their next interval from now.
    if ((flags & KyPSParticleSystem::kSpawnRequest) == 0) lastUpdate = p.time;
}

void KyPSSimulatorFinalKernel::Execute(KySluicewayWorkload& workload) {
    const auto& p = *workload.GetInput(0).Element<const Parameters>(0);
    const KySluicewayStreamBlock& inPosition = workload.GetInput(1);
    const KySluicewayStreamBlock& inVelocity = workload.GetInput(2);
    const KySluicewayStreamBlock& inAge = workload.GetInput(3);
    const KySluicewayStreamBlock& inLife = workload.GetInput(4);
    const KySluicewayStreamBlock& inLast = workload.GetInput(5);
    const KySluicewayStreamBlock& inFlags = workload.GetInput(6);
    const KySluicewayStreamBlock& outPosition = workload.GetOutput(0);
    const KySluicewayStreamBlock& outAge = workload.GetOutput(1);
    // The outputs put flags before last update, while the inputs have last update at 5 and flags
    // at 6. These numbers must follow the order in which Attach makes the streams.
    const KySluicewayStreamBlock& outFlags = workload.GetOutput(2);
    const KySluicewayStreamBlock& outLast = workload.GetOutput(3);
    const uint32_t n = workload.m_elementCount;
    // The simulator binds each output to the input of its semantic: the
    // block is then advanced in place over dense arrays.
    if (inPosition.m_base == outPosition.m_base && inAge.m_base == outAge.m_base &&
        inFlags.m_base == outFlags.m_base && inLast.m_base == outLast.m_base &&
        inPosition.m_byteOffset == outPosition.m_byteOffset && inPosition.m_stride == sizeof(KyPoint3) &&
        inVelocity.m_stride == sizeof(KyPoint3) && inAge.m_stride == 4 && inLife.m_stride == 4 &&
        inLast.m_stride == 4 && inFlags.m_stride == 4) {
        KyPoint3* position = outPosition.Element<KyPoint3>(0);
        const KyPoint3* velocity = inVelocity.Element<const KyPoint3>(0);
        float* age = outAge.Element<float>(0);
        const float* life = inLife.Element<const float>(0);
        float* last = outLast.Element<float>(0);
        uint32_t* flags = outFlags.Element<uint32_t>(0);
        // The references point into the arrays themselves, so no copying back is needed; velocity
        // and life span are only read.
        for (uint32_t i = 0; i < n; ++i) Advance(p, position[i], velocity[i], age[i], life[i], last[i], flags[i]);
        return;
    }
    // Handles separate buffers or other strides one element at a time, through the same Advance,
    // so both paths follow the same rules.
    for (uint32_t i = 0; i < n; ++i) {
        // Every input is read before an output of the same array is written.
        KyPoint3 position = *inPosition.Element<const KyPoint3>(i);
        const KyPoint3 velocity = *inVelocity.Element<const KyPoint3>(i);
        float age = *inAge.Element<const float>(i);
        const float life = *inLife.Element<const float>(i);
        float last = *inLast.Element<const float>(i);
        uint32_t flags = *inFlags.Element<const uint32_t>(i);
        Advance(p, position, velocity, age, life, last, flags);
        *outPosition.Element<KyPoint3>(i) = position;
        *outAge.Element<float>(i) = age;
        *outFlags.Element<uint32_t>(i) = flags;
        *outLast.Element<float>(i) = last;
    }
}
