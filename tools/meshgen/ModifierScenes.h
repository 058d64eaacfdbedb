// What fv_meshgen makes for the mesh modifiers and how it plays them: a
// four-bone arm skinned in software (in every weight and index format) and
// in hardware, a morph grid of 130 targets (float and half), a field of
// 1,000 instanced cubes culled per instance, older (20.3.0.9) geometry
// written by the legacy writer; and frames that bend the arm, morph the
// grid and cull the field, each checked against a plain computation.
// The engine's libraries must be started; instancing needs a target
// platform or a renderer that instances.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"

namespace meshgen {

// A root over the arms: "arm_<weights>_<indices>" skinned in software for
// the three weight and two index formats, "arm_hardware" through a palette.
// Each arm is a node holding its four bones (a chain) and its mesh.
KyPointer<KyNode> BuildArms();
// "grid_float" and "grid_half": 16 × 16 vertices, 130 morph targets.
KyPointer<KyNode> BuildMorphGrids();
// "cube_field": one cube instanced 1,000 times (10 × 10 × 10), culled per
// instance; false when instancing cannot be set up.
KyPointer<KyNode> BuildCubeField();
// The bytes of an older (20.3.0.9) file: the legacy writer's scene.
std::vector<uint8_t> BuildOldGeometry();

// One checked frame of the played scenes.
struct FrameReport {
    uint32_t frame = 0;
    float armError = 0.0f;       // largest gap between task and single-vertex skinning
    uint32_t armsSkinned = 0;    // software arms whose positions moved this frame
    uint32_t hardwareBones = 0;  // bone matrices the hardware arm holds
    uint32_t morphActive = 0;    // targets the float grid blended
    float morphError = 0.0f;     // largest gap against the weighted sum
    uint32_t rendered = 0;       // instances the culling task kept
    uint32_t bruteForce = 0;     // instances inside the frustum, counted one by one
    uint32_t instances = 0;
};
struct PlayResult {
    std::vector<FrameReport> frames;
    uint32_t convertedMeshes = 0;  // meshes the older file loaded as
    std::string error;
};
// Loads arm.kyf, morph.kyf, field.kyf and old.kyf from the folder and plays
// `frames` frames (30 a second), culling with a camera that turns.
PlayResult Play(const std::string& folder, uint32_t frames);

}  // namespace meshgen
