// KyPSSpawner: makes particles from a particle of a system (on death, while
// living, on collision). This part of the library declares its slot and its
// target; the spawning rules come with the spawner's own work.
// Main thread.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"

class KyPSParticleSystem;

class KyPSSpawner : public KyObject {
    KY_DECLARE_RTTI
public:
    KyPSSpawner() = default;
    ~KyPSSpawner() override;

    // Spawns from particle `index` of `system` at `spawnTime` during the
    // resolve at `time`. The base makes nothing.
    virtual void Spawn(float time, float spawnTime, uint32_t index, KyPSParticleSystem* system) {}

    // The system spawned into; null spawns into the source's own system.
    KyPSParticleSystem* GetMasterParticleSystem() const { return m_pkMasterParticleSystem; }
    // Leaves the old target's dependent list and joins the new one's.
    void SetMasterParticleSystem(KyPSParticleSystem* system);
    // The target forgets us without calling back (its destructor).
    void ClearMasterParticleSystem() { m_pkMasterParticleSystem = nullptr; }

private:
    KyPSParticleSystem* m_pkMasterParticleSystem = nullptr;
};
