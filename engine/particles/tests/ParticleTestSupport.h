// What the particle library's tests share: the engine's libraries started
// (the task system single-threaded unless a test asks for workers), plain
// systems, particles written directly, frames driven through the update
// and visible points, and a spawner that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/spawners/KyPSSpawner.h"
#include "engine/testsupport/SavedFiles.h"

class KyStream;

namespace particletest {

struct SpawnCall {
    float time;
    float spawnTime;
    uint32_t index;
    uint32_t numParticles;  // the system's live count at the call
    bool operator==(const SpawnCall&) const = default;
};

class RecordingSpawner : public KyPSSpawner {
public:
    void Spawn(float time, float spawnTime, uint32_t index, KyPSParticleSystem* system) override {
        calls.push_back({time, spawnTime, index, system->GetNumParticles()});
    }
    std::vector<SpawnCall> calls;
};

struct Particle {
    KyPoint3 position;
    KyPoint3 velocity;
    float age = 0.0f;
    float lifeSpan = 10.0f;
    float lastUpdate = 0.0f;
    uint32_t flags = 0;
    float initialSize = 1.0f;
    float size = 1.0f;
};

class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Restarts the task system with worker threads (0: single-threaded).
    void UseWorkers(uint32_t workers);
};

// A system without simulator or generator (arrays only).
KyPointer<KyPSParticleSystem> MakeBare(uint32_t capacity, bool colors = false, bool rotations = false,
                                       bool nextSpawnTimes = false);
// Adds a pending particle with these values; its index (or invalid).
uint32_t Add(KyPSParticleSystem* system, const Particle& particle);
// Adds and completes: the particles become live.
void AddLive(KyPSParticleSystem* system, const std::vector<Particle>& particles);
// One frame's update at the time, then the simulator's pass completed.
void Frame(KyPSParticleSystem* system, float time);

// The corners of the unit square in z = 0, the vertices of MakeMesh.
extern const KyPoint3 kCorners[4];
// A mesh of `type` (0: triangle list) whose indices run over the four
// corners, with normals when asked; no index data for an empty list.
KyPointer<KyMesh> MakeMesh(const std::vector<uint16_t>& indices, bool normals, uint32_t type = 0);

using kytest::SavedAndReadBack;
using kytest::SaveTopObjects;

// The stream's top-level objects save a file whose load gives equal ones in
// the same places, as the fuzzing harness asks of every file.
void ExpectTopObjectsReadBackEqual(const KyStream& stream);

}  // namespace particletest
