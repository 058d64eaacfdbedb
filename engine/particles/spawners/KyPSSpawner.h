// KyPSSpawner: makes particles from a particle of a system, when it dies,
// while it lives, or when it hits a collider. It decides whether to spawn
// (a generation limit and a percentage), how many, and gives each new
// particle the source's place, a speed and direction from the source's
// velocity, a life span, size, colour and rotation. New particles go into
// the master system, or into the source's own when there is none.
//
// Random numbers come from tov::Rand on the updating thread (the resolve
// runs there), in the emitters' three forms.
#pragma once

#include <cstdint>

#include "engine/main/object/KyObject.h"

class KyPSParticleSystem;

class KyPSSpawner : public KyObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyPSSpawner)
public:
    KyPSSpawner() = default;
    KyPSSpawner(uint16_t numSpawnGenerations, float percentageSpawned, uint32_t minNumToSpawn,
                uint32_t maxNumToSpawn, float spawnSpeedFactor, float spawnSpeedFactorVar,
                float spawnDirChaos, float lifeSpan, float lifeSpanVar);
    ~KyPSSpawner() override;

    // Spawns from particle `index` of `system` at `spawnTime` during the
    // resolve at `time`: nothing for a generation at the limit or when the
    // percentage draw says no; else MinNumToSpawn to MaxNumToSpawn
    // particles, stopping at the first the target has no room for.
    virtual void Spawn(float time, float spawnTime, uint32_t index, KyPSParticleSystem* system);
    // One particle; its index in the target, or kInvalidIndex when full.
    virtual uint32_t SpawnParticle(float time, float spawnTime, uint32_t index,
                                   KyPSParticleSystem* system);

    // The system spawned into; null spawns into the source's own system.
    KyPSParticleSystem* GetMasterParticleSystem() const { return m_pkMasterParticleSystem; }
    // Leaves the old target's dependent list and joins the new one's.
    void SetMasterParticleSystem(KyPSParticleSystem* system);
    // The target forgets us without calling back (its destructor).
    void ClearMasterParticleSystem() { m_pkMasterParticleSystem = nullptr; }

    float m_fPercentageSpawned = 1.0f;
    float m_fSpawnSpeedFactor = 1.0f;
    float m_fSpawnSpeedFactorVar = 0.0f;
    // Half-angle of the direction cone as a fraction of pi.
    float m_fSpawnDirChaos = 0.0f;
    float m_fLifeSpan = 0.0f;
    float m_fLifeSpanVar = 0.0f;
    uint32_t m_uiMinNumToSpawn = 1;
    // Raised to MinNumToSpawn when below it.
    uint32_t m_uiMaxNumToSpawn = 1;
    // Particles of this generation or later do not spawn.
    uint16_t m_usNumSpawnGenerations = 1;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    KyPSParticleSystem* m_pkMasterParticleSystem = nullptr;
};
