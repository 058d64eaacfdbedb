// Particle scenes built in code, for fv_particlegen and the particle
// library's tests. The "spray" scene: a box emitter under an emit-particles
// controller (birth rate keys from 0 to 80 per second over the first
// half second, activity on from 0.1 s), size keys growing each sprite, colour
// keys from white through orange to transparent, rotation keys, and a
// facing quad generator; the system hangs under a root node, z up, with a
// camera looking along +x at it.
//
// The "fountain" scene: a cylinder emitter shooting a jet up and across;
// planar gravity (its strength under a controller), a drag, a turbulence
// field kicking 4 times a second and an air-field wind that a
// force-active controller switches on at 1 s; an 8 × 8 ground plate that
// kills each drop it is hit by and spawns 2 to 4 short-lived droplets
// (generation limit 1, chaos 0.3) and a ball in the arc; a reset-on-loop
// controller every 6 s. Frames step 1/60 s. Main thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/spawners/KyPSSpawner.h"

namespace particlegen {

inline constexpr float kFrameStep = 1.0f / 60.0f;
inline constexpr uint32_t kSprayCapacity = 512;
inline constexpr uint32_t kFountainCapacity = 4096;
// The fountain's ground plate: a square of this side at z = 0.
inline constexpr float kGroundSide = 8.0f;

struct SceneOptions {
    uint32_t seed = 1;
    // Replaces the rate keys by one constant rate when set.
    bool hasBirthRate = false;
    float birthRate = 0.0f;
    // The fountain's ball bounce and ground plate width.
    float ballBounce = 0.6f;
    float groundWidth = kGroundSide;
};

struct Scene {
    std::string name;
    KyPointer<KyNode> root;
    KyPointer<KyPSParticleSystem> system;
    KyPointer<KyCamera> camera;
    // The fountain's splash spawner (null in other scenes).
    KyPointer<KyPSSpawner> splash;
};

// The names of every scene, in order.
std::vector<std::string> SceneNames();
// False for an unknown name. Seeds tov::SRand.
bool BuildScene(const std::string& name, const SceneOptions& options, Scene& scene);
// Frame `frame` (from 1): the update at frame × kFrameStep, then the
// facing quads of the camera's view submitted and every task completed.
void StepFrame(Scene& scene, uint32_t frame);
// The live particles' arrays as bytes, for bit-for-bit comparison.
std::vector<uint8_t> SnapshotArrays(const KyPSParticleSystem& system);
// Particles the scene's splash spawner made so far (0 without one).
uint64_t SpawnedCount(const Scene& scene);
// Live particles below the ground plane (by more than the colliders' plane
// tolerance, 2^-21) inside the 8 × 8 square, whatever the width of the
// plate that collides.
uint32_t BelowGround(const Scene& scene);
// Quads drawn at the last step (the POSITION stream's drawn range / 4).
uint32_t QuadCount(const KyPSParticleSystem& system);

}  // namespace particlegen
