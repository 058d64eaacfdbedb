// Particle scenes built in code, for fv_particlegen and the particle
// library's tests. The "spray" scene: a box emitter under an emit-particles
// controller (birth rate keys from 0 to 80 per second over the first
// half second, activity on from 0.1 s), size keys growing each sprite, colour
// keys from white through orange to transparent, rotation keys, and a
// facing quad generator; the system hangs under a root node, z up, with a
// camera looking along +x at it. Frames step 1/60 s. Main thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "engine/particles/controllers/KyPSEmitParticlesCtlr.h"
#include "engine/particles/core/KyPSParticleSystem.h"

namespace particlegen {

inline constexpr float kFrameStep = 1.0f / 60.0f;
inline constexpr uint32_t kSprayCapacity = 512;

struct SceneOptions {
    uint32_t seed = 1;
    // Replaces the rate keys by one constant rate when set.
    bool hasBirthRate = false;
    float birthRate = 0.0f;
};

struct Scene {
    std::string name;
    KyPointer<KyNode> root;
    KyPointer<KyPSParticleSystem> system;
    KyPointer<KyCamera> camera;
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
// Quads drawn at the last step (the POSITION stream's drawn range / 4).
uint32_t QuadCount(const KyPSParticleSystem& system);

}  // namespace particlegen
