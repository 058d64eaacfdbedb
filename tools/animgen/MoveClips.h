// fv_animgen's moving clips: B-spline, path and look-at animation of the
// arm, each as its interpolator and the evaluator converted from it.
//   BuildMovePairs   the pairs in file order, interpolator then evaluator:
//                    the eight B-spline forms (plain and compact float,
//                    point3, colour and transform) over one shared basis,
//                    a closed path at constant velocity that follows along
//                    axis 1 and banks into its turns, and a look-at that
//                    turns the hand after the "Target" node
//   BuildMoveClips   the clips that play them on the arm: "spline" (the
//                    transform B-splines on the bones), "path" (the path on
//                    "Arm") and "lookat" (the look-at on the hand), and
//                    on request the interpolator behind each evaluator
//   CheckMovePairs   every pair of a loaded file: the evaluator driven
//                    through its own records against the interpolator at
//                    201 times, the target moving between samples
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyInterpolator.h"
#include "engine/animation/sequences/KySequenceData.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/scene/KyNode.h"

namespace animgen {

// The node the look-at turns the hand after, and where it is at a time.
constexpr const char* kTargetName = "Target";
KyPoint3 TargetAt(float time);

std::vector<KyPointer<KyObject>> BuildMovePairs();
// `sources`, when given, receives the interpolator each clip's evaluator
// was converted from (the record writer's older items).
std::vector<KyPointer<KySequenceData>> BuildMoveClips(
    std::map<const KyEvaluator*, KyPointer<KyInterpolator>>* sources = nullptr);

struct MoveCheck {
    bool loaded = false;
    std::string refusal;
    uint32_t pairs = 0;
    uint32_t checks = 0;
    uint32_t differ = 0;
    std::string first;  // the first pair that differs
};
MoveCheck CheckMovePairs(const std::string& path);

}  // namespace animgen
