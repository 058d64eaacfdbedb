// The controller scene of fv_animgen: a stage where every kind of
// interpolator controller moves something, and its check.
//   BuildControllerScene   the "Stage" node (a box turned and moved, a
//                          material that fades and changes colour, a light
//                          that dims and tints, a blinking box, a flip
//                          controller over three generated textures, a
//                          sliding texture transform, float, floats and
//                          colour extra data, morph weights on a small
//                          morph mesh, a skinning-LOD controller on an
//                          arm) and its camera, as top-level objects
//   CheckControllerScene   every controller's target sampled at 60 times
//                          against its own curve
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "tools/kyf/KyfBytes.h"

namespace animgen {

// The time span of every curve of the scene, in seconds.
constexpr float kControllerSpan = 3.0f;
constexpr uint32_t kControllerSamples = 60;

std::vector<KyPointer<KyObject>> BuildControllerScene();

// A 20.5.0.0 file (in either byte order), through the record writer: the
// "Stage" node and its child "Arm", each with multi-target transform
// controllers around a transform controller that places the node at x = 6.
kyf::Bytes WriteMultiTargetFile(bool bigEndian);
// The loaded 20.5.0.0 file: no multi-target controller is left, and each
// transform controller still places its node.
struct ControllerCheck;
ControllerCheck CheckMultiTargetFile(const std::vector<KyPointer<KyObject>>& objects);

// A 20.3.0.9 file (in either byte order), through the record writer: the
// "Stage" node over a triangle shape "Morph" of four vertices with an older
// geometry morpher (targets "Base" and "Smile", weights 0.25 and 0.75, an
// interpolator on the first), and a node "Arm" whose older bone-LOD
// controller updates bone "A" at level 0 and "B" at levels 0 and 1.
kyf::Bytes WriteOlderGeometryFile(bool bigEndian);
// The loaded 20.3.0.9 file: the morph became streams, weights and a
// morph-weights controller, the bone levels a skinning-LOD controller.
ControllerCheck CheckOlderGeometryFile(const std::vector<KyPointer<KyObject>>& objects);

struct ControllerCheck {
    uint32_t controllers = 0;
    uint32_t checks = 0;
    uint32_t differ = 0;
    std::string firstDifference;  // empty when nothing differs
};
// Runs the controllers of the loaded top-level objects (their targets
// change).
ControllerCheck CheckControllerScene(const std::vector<KyPointer<KyObject>>& objects);

}  // namespace animgen
