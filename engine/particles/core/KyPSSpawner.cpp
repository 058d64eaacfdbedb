// The spawner's target bookkeeping.
#include "engine/particles/core/KyPSSpawner.h"

#include "engine/particles/core/KyPSParticleSystem.h"

// Keeps the spawner's pointer and its target's dependent list in step.
KY_IMPLEMENT_RTTI(KyPSSpawner, KyObject)

KyPSSpawner::~KyPSSpawner() {
    // Leaves the target's list, which would otherwise keep a pointer to a destroyed spawner.
    SetMasterParticleSystem(nullptr);
}

void KyPSSpawner::SetMasterParticleSystem(KyPSParticleSystem* system) {
    if (m_pkMasterParticleSystem == system) return;
    if (m_pkMasterParticleSystem != nullptr) m_pkMasterParticleSystem->RemoveDependentSpawner(this);
    m_pkMasterParticleSystem = system;
    if (system != nullptr) system->AddDependentSpawner(this);
}
