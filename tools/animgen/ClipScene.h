// fv_animgen's clips: "wave" (a loop of 1 s bending the arm's bones about
// z, keys "start", "hit" at 0.75 and "end"), "walk" (a loop of 1 s at
// frequency 2 bending them about y and moving the root along x, with
// "morph:" keys), the clip set (a clip for every evaluator of the curve
// set, so every evaluator family and key type plays), and the arm scene:
// fv_meshgen's software-skinned arm under "Arm" and its child
// "Arm NonAccum", with a cumulative controller manager holding both clips.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/sequences/KySequenceData.h"
#include "engine/main/scene/KyNode.h"

class KyControllerManager;

namespace animgen {

KyPointer<KySequenceData> BuildWave();
KyPointer<KySequenceData> BuildWalk();
std::vector<KyPointer<KyObject>> BuildClipSet();
// The arm actor's other clips: "idle" (a loop of 1 s, a slight sway about
// z) and "bend" (a loop of 1 s bending the bones far about y); both with
// "start", "end" and the "morph:" keys a morph between them needs.
KyPointer<KySequenceData> BuildIdle();
KyPointer<KySequenceData> BuildBend();
// "Arm" over "Arm NonAccum" and the skinned arm, with no manager (the
// actor makes its own).
KyPointer<KyNode> BuildActorArm();
// "Arm" with its manager (holding `wave` and `walk`).
KyPointer<KyNode> BuildClipArm(KySequenceData* wave, KySequenceData* walk);
// The bone whose tip is the hand.
constexpr const char* kHandBone = "arm_bone3";

struct ClipCheck {
    bool loaded = false;
    std::string refusal;
    uint32_t clips = 0;
    uint32_t checks = 0;
    uint32_t differ = 0;
    std::string first;  // the first clip that differs
};
// Loads a clip file and compares every clip with the one of the same name
// in `expected`, field by field (or, `fields` false, by its name, timing,
// text keys and number of evaluators, as for a converted older copy) and
// by sampling it through a manager.
ClipCheck CheckClipFile(const std::string& path, const std::vector<KyPointer<KySequenceData>>& expected,
                        bool fields = true);
// Loads arm.kyf: its manager must hold the two clips, equal to these.
ClipCheck CheckClipArm(const std::string& path, const std::vector<KyPointer<KySequenceData>>& expected);
// The manager of a loaded arm scene, or null.
KyControllerManager* FindManager(KyObjectNET* object);

}  // namespace animgen
