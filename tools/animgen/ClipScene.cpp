/*
 * Builds animation clips and arm scenes in memory, then compares saved copies with them. The wave,
 * walk, idle and bend builders start from one helper that sets timing and text keys, add keyed
 * evaluators and sort them last. Evaluators and scene nodes meet only by name, so the strings
 * "Arm" and "arm_bone1" to "arm_bone3" have to agree between them. The checks load a file, pair
 * clips by name and count differences in a result; a refusal text is set instead when there is
 * nothing to compare.
 */
#include "tools/animgen/ClipScene.h"

#include <cmath>
#include <cstdio>

#include "engine/animation/curves/KyEvaluator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/sequences/KyTextKeyExtraData.h"
#include "engine/main/stream/KyStream.h"
#include "tools/animgen/AnimGen.h"
#include "tools/meshgen/ModifierScenes.h"

namespace animgen {
namespace {

using Key = KyAnimationKey;
// The loops over bones start at 1, so bones 1, 2 and 3 get an evaluator and arm_bone0 gets none.
constexpr uint32_t kBones = 4;
constexpr uint32_t kSteps = 5;  // keys at 0, 0.25, 0.5, 0.75, 1

const char kTransform[] = "KyTransformController";

// Quaternion with w first, from an angle in radians. The axis must have unit length, or the result
// is not a unit quaternion. About(0.5, 0, 0, 1) gives roughly (0.969, 0, 0, 0.247).
tov::Quaternion About(float angle, float x, float y, float z) {
    const float s = std::sin(angle * 0.5f);
    return {std::cos(angle * 0.5f), x * s, y * s, z * s};
}

// Swings one bone out, back through rest, to the other side and back. An amplitude of 0.5 gives
// angles 0, 0.5, 0, -0.5, 0 at the five key times. First and last keys are equal, so the loop
// closes without a jump.
KyPointer<KyEvaluator> Bend(const char* bone, float amplitude, bool aboutZ) {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kSteps);
    const float shape[kSteps] = {0.0f, 1.0f, 0.0f, -1.0f, 0.0f};
    for (uint32_t i = 0; i < kSteps; ++i) {
        // The array holds linear keys but is passed around as the base type, so the stride has to
        // be the size of the linear key that was allocated; plain indexing would step by the base
        // size.
        auto* key = static_cast<KyRotKey*>(Key::GetKeyAt(keys, i, sizeof(KyRotKeyLinear)));
        key->m_time = 0.25f * static_cast<float>(i);
        key->m_quat = aboutZ ? About(amplitude * shape[i], 0, 0, 1) : About(amplitude * shape[i], 0, 1, 0);
    }
    auto* evaluator = new KyTransformEvaluator();
    evaluator->SetRotKeys(keys, kSteps, Key::KEY_LINEAR);
    evaluator->SetIDTag(KyFixedString(bone), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                        KyFixedString());
    return KyPointer<KyEvaluator>(evaluator);
}

// Moves "Arm" one unit along x between two keys, so x is 0.25 at key time 0.25. Unlike Bend, it
// does not return to its start: the target is the node Clip names as accumulation root.
KyPointer<KyEvaluator> Stride() {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, 0, sizeof(KyPoint3KeyLinear)));
    auto* last = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys, 1, sizeof(KyPoint3KeyLinear)));
    first->m_time = 0.0f;
    first->m_value = {0.0f, 0.0f, 0.0f};
    last->m_time = 1.0f;
    last->m_value = {1.0f, 0.0f, 0.0f};
    auto* evaluator = new KyTransformEvaluator();
    evaluator->SetPosKeys(keys, 2, Key::KEY_LINEAR);
    evaluator->SetIDTag(KyFixedString("Arm"), KyFixedString(), KyFixedString(kTransform), KyFixedString(),
                        KyFixedString());
    return KyPointer<KyEvaluator>(evaluator);
}

// Returns a looping clip with text keys but no evaluators. Duration is fixed at 1 here, so a
// caller wanting another length sets it afterwards, as BuildClipSet does.
KyPointer<KySequenceData> Clip(const char* name, float frequency,
                               std::initializer_list<std::pair<const char*, float>> keys) {
    KyPointer<KySequenceData> data = new KySequenceData(KyFixedString(name));
    data->SetDuration(1.0f);
    data->SetFrequency(frequency);
    data->SetCycleType(KySequenceData::LOOP);
    data->SetAccumRootName(KyFixedString("Arm"));
    std::vector<KyTextKey> list;
    // Callers write text first and time second; the key takes them the other way round.
    for (const auto& [text, time] : keys) list.push_back({time, KyFixedString(text)});
    KyPointer<KyTextKeyExtraData> textKeys = new KyTextKeyExtraData();
    textKeys->SetKeys(list.data(), static_cast<uint32_t>(list.size()));
    data->SetTextKeys(textKeys);
    return data;
}

std::string BoneName(uint32_t b) { return "arm_bone" + std::to_string(b); }

}  // namespace

KyPointer<KySequenceData> BuildWave() {
    // "hit" at 0.75 falls on Bend's fourth key, where the bones stand at -0.5 radians.
    KyPointer<KySequenceData> wave = Clip("wave", 1.0f, {{"start", 0.0f}, {"hit", 0.75f}, {"end", 1.0f}});
    // The temporary string from BoneName lives until the end of this statement, so the pointer
    // stays valid while Bend makes its tag from it.
    for (uint32_t b = 1; b < kBones; ++b) wave->AddEvaluator(Bend(BoneName(b).c_str(), 0.5f, true));
    wave->SortEvaluators();
    return wave;
}

KyPointer<KySequenceData> BuildWalk() {
    KyPointer<KySequenceData> walk =
        Clip("walk", 2.0f, {{"morph:start", 0.0f}, {"morph:mid", 0.5f}, {"end", 1.0f}});
    walk->AddEvaluator(Stride());
    for (uint32_t b = 1; b < kBones; ++b) walk->AddEvaluator(Bend(BoneName(b).c_str(), 0.3f, false));
    // Sorting comes after the last AddEvaluator so that it covers the stride and the three bends
    // together.
    walk->SortEvaluators();
    return walk;
}

KyPointer<KySequenceData> BuildIdle() {
    KyPointer<KySequenceData> idle =
        Clip("idle", 1.0f, {{"start", 0.0f}, {"morph:a", 0.0f}, {"morph:b", 0.5f}, {"end", 1.0f}});
    for (uint32_t b = 1; b < kBones; ++b) idle->AddEvaluator(Bend(BoneName(b).c_str(), 0.1f, true));
    idle->SortEvaluators();
    return idle;
}

KyPointer<KySequenceData> BuildBend() {
    // Text keys and times are the same as in BuildIdle, so the "morph:" keys of the two clips line
    // up; change them together.
    KyPointer<KySequenceData> bend =
        Clip("bend", 1.0f, {{"start", 0.0f}, {"morph:a", 0.0f}, {"morph:b", 0.5f}, {"end", 1.0f}});
    for (uint32_t b = 1; b < kBones; ++b) bend->AddEvaluator(Bend(BoneName(b).c_str(), 0.8f, false));
    bend->SortEvaluators();
    return bend;
}

KyPointer<KyNode> BuildActorArm() {
    KyPointer<KyNode> root = new KyNode();
    // This name must match the accumulation root set in Clip and the tag in Stride.
    root->SetName(KyFixedString("Arm"));
    KyPointer<KyNode> nonAccum = new KyNode();
    nonAccum->SetName(KyFixedString("Arm NonAccum"));
    root->AttachChild(nonAccum);
    nonAccum->AttachChild(meshgen::BuildSoftwareArm("arm"));
    return root;
}

std::vector<KyPointer<KyObject>> BuildClipSet() {
    std::vector<KyPointer<KyObject>> clips;
    uint32_t index = 0;
    // The returned vector lives for the whole loop, which keeps each object alive while its raw
    // evaluator pointer is used.
    for (const KyPointer<KyObject>& object : BuildCurves()) {
        auto* evaluator = KyDynamicCast<KyEvaluator>(object.Get());
        if (evaluator == nullptr) continue;
        char name[64];
        // The index advances only for evaluators, since others are skipped above, so the clip
        // numbers have no gaps. A name longer than 63 characters is cut.
        std::snprintf(name, sizeof(name), "clip%02u_%s", index++, evaluator->GetRTTI()->GetName());
        KyPointer<KySequenceData> clip = Clip(name, 1.0f, {{"start", 0.0f}, {"end", 2.0f}});
        // Replaces the 1 second set by Clip, to agree with the "end" key at 2.
        clip->SetDuration(2.0f);
        clip->AddEvaluator(evaluator);
        clips.emplace_back(clip.Get());
    }
    return clips;
}

KyPointer<KyNode> BuildClipArm(KySequenceData* wave, KySequenceData* walk) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("Arm"));
    KyPointer<KyNode> nonAccum = new KyNode();
    nonAccum->SetName(KyFixedString("Arm NonAccum"));
    root->AttachChild(nonAccum);
    nonAccum->AttachChild(meshgen::BuildSoftwareArm("arm"));
    // The manager gets its link to the root through this constructor; FindManager later looks for
    // it in the root's controller list.
    KyPointer<KyControllerManager> manager = new KyControllerManager(root, true);
    manager->AddSequenceData(wave);
    manager->AddSequenceData(walk);
    return root;
}

// Accepts null, so a failed cast can be passed straight in. The first manager in the list wins.
KyControllerManager* FindManager(KyObjectNET* object) {
    if (object == nullptr) return nullptr;
    for (KyTimeController* ctlr = object->GetControllers(); ctlr != nullptr; ctlr = ctlr->GetNext())
        if (auto* manager = KyDynamicCast<KyControllerManager>(ctlr)) return manager;
    return nullptr;
}

namespace {

// The clip's value channels sampled through a manager of its own at 21
// times, against the same clip of the other copy.
uint32_t SampleDiffer(KySequenceData* a, KySequenceData* b, uint32_t& checks) {
    // Bare nodes are enough, because the pose buffers are compared and not the scenes. Each copy
    // has its own manager, so neither playback affects the other.
    KyPointer<KyNode> sceneA = new KyNode();
    KyPointer<KyNode> sceneB = new KyNode();
    KyPointer<KyControllerManager> managerA = new KyControllerManager(sceneA, false);
    KyPointer<KyControllerManager> managerB = new KyControllerManager(sceneB, false);
    // A clip that cannot be added or activated counts as one difference, with no sample added to
    // checks.
    if (!managerA->AddSequenceData(a) || !managerB->AddSequenceData(b)) return 1;
    KyControllerSequence* playA = managerA->ActivateSequence(a, 0, 1.0f, 0.0f);
    KyControllerSequence* playB = managerB->ActivateSequence(b, 0, 1.0f, 0.0f);
    if (playA == nullptr || playB == nullptr) return 1;
    uint32_t differ = 0;
    // Times run from 0 to 2 in steps of 0.1, covering the full length of the 2 second clips.
    for (uint32_t i = 0; i <= 20; ++i) {
        const float time = 0.1f * static_cast<float>(i);
        managerA->Update(time);
        managerB->Update(time);
        const KyPoseBuffer* pa = playA->GetPoseBuffer();
        const KyPoseBuffer* pb = playB->GetPoseBuffer();
        ++checks;
        bool same = pa->GetChannelCount() == pb->GetChannelCount();
        // The last channel type is left out; the others are read as plain floats.
        for (uint32_t t = 0; same && t < KyPoseBinding::kTypeCount - 1; ++t) {
            if (pa->GetCount(t) != pb->GetCount(t)) {
                same = false;
                break;
            }
            const auto* va = static_cast<const float*>(pa->GetItems(t));
            const auto* vb = static_cast<const float*>(pb->GetItems(t));
            // The counts were found equal above, so one length serves both arrays. Three items of
            // 16 bytes make 12 words.
            const uint32_t words = pa->GetCount(t) * KyPoseBuffer::ItemSize(t) / 4;
            // The test is negated so that a NaN, which fails every comparison, counts as a
            // difference.
            for (uint32_t w = 0; w < words; ++w)
                if (!(std::fabs(va[w] - vb[w]) <= 1e-5f)) same = false;
        }
        // One per time at most, however many channels differ, so the result lies between 0 and 21.
        if (!same) ++differ;
    }
    return differ;
}

// What an older copy keeps as it stands: its evaluators are converted
// from interpolators (a single key becomes a constant), so they are
// compared by the poses they give.
bool SameTiming(const KySequenceData& a, const KySequenceData& b) {
    const KyTextKeyExtraData* ka = a.GetTextKeys();
    const KyTextKeyExtraData* kb = b.GetTextKeys();
    // If either is null, they match only when both are; IsEqual is reached only with two real
    // objects.
    const bool keys = ka == nullptr || kb == nullptr ? ka == kb : ka->IsEqual(kb);
    return keys && a.GetEvaluatorCount() == b.GetEvaluatorCount() && a.GetDuration() == b.GetDuration() &&
           a.GetCycleType() == b.GetCycleType() && a.GetFrequency() == b.GetFrequency() &&
           a.GetAccumRootName() == b.GetAccumRootName();
}

}  // namespace

ClipCheck CheckClipFile(const std::string& path, const std::vector<KyPointer<KySequenceData>>& expected,
                        bool fields) {
    ClipCheck result;
    std::vector<KyPointer<KySequenceData>> loaded;
    if (!KySequenceData::LoadSequenceDataFromFile(path.c_str(), loaded)) {
        result.refusal = "the file cannot be read (missing, cut or damaged)";
        return result;
    }
    if (loaded.empty()) {
        result.refusal = "it holds no clip";
        return result;
    }
    result.loaded = true;
    result.clips = static_cast<uint32_t>(loaded.size());
    for (const KyPointer<KySequenceData>& clip : expected) {
        KySequenceData* match = nullptr;
        // There is no early exit, so among loaded clips of the same name the last is taken.
        for (const KyPointer<KySequenceData>& candidate : loaded)
            if (candidate->GetName() == clip->GetName()) match = candidate;
        ++result.checks;
        // The null test comes first, so a missing clip is never dereferenced. A failure here
        // counts once and skips the sampling.
        if (match == nullptr || !(fields ? match->IsEqual(clip) : SameTiming(*match, *clip))) {
            ++result.differ;
            if (result.first.empty()) result.first = clip->GetName().GetText();
            continue;
        }
        const uint32_t differ = SampleDiffer(match, clip, result.checks);
        if (differ != 0 && result.first.empty()) result.first = clip->GetName().GetText();
        // This adds differing sample times, not clips: a clip equal in its fields but off at 3
        // times adds 22 checks and 3 differences.
        result.differ += differ;
    }
    // Catches clips nobody expected: 3 loaded against 2 expected adds one difference, while the
    // name in first may stay empty.
    if (loaded.size() != expected.size()) ++result.differ;
    return result;
}

ClipCheck CheckClipArm(const std::string& path, const std::vector<KyPointer<KySequenceData>>& expected) {
    ClipCheck result;
    KyStream stream;
    if (!stream.Load(path.c_str()) || stream.GetObjectCount() == 0) {
        result.refusal = "the file cannot be read (missing, cut or damaged)";
        return result;
    }
    // The root is taken to be the stream's first object. If it is of another type the cast gives
    // null, which ends in the refusal below.
    KyControllerManager* manager = FindManager(KyDynamicCast<KyObjectNET>(stream.GetObjectAt(0)));
    if (manager == nullptr) {
        result.refusal = "no controller manager on its root";
        return result;
    }
    result.loaded = true;
    result.clips = manager->GetSequenceDataCount();
    // The cumulative flag is one check and each expected clip another, so two clips make 3.
    ++result.checks;
    if (!manager->IsCumulative()) ++result.differ;
    for (const KyPointer<KySequenceData>& clip : expected) {
        ++result.checks;
        KySequenceData* held = manager->GetSequenceDataByName(clip->GetName());
        if (held == nullptr || !held->IsEqual(clip)) ++result.differ;
    }
    return result;
}

}  // namespace animgen
