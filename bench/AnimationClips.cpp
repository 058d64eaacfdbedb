// links: kyanimation
// Clips that play against their yardsticks: a 60-bone skeleton's transform
// evaluators (linear rotation and position keys) brought to a time by a
// sequence's scratch pad in steady playback, against a plain loop of the
// same key interpolation with remembered indices (floor, goal 0.8); the
// pose blender's rotation blend of two sequences over 60 channels, against
// Eigen's quaternion slerp of the same pairs (peer, goal 1.0); and 100
// managers of that skeleton, each cross-fading two sequences under an
// additive one, a frame of all of them.
// Counters: frame_share_of_60Hz, the 100 managers' frame over 16.7 ms on one
// core (goal at most 0.10), and allocations_per_frame after warm-up (goal 0,
// bench/AllocationCounter.h).
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BoneChain.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/curves/KyConstQuaternionEvaluator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/pose/KyPoseBlender.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/main/scene/KyNode.h"

namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;

constexpr uint32_t kBones = 60;
constexpr uint32_t kKeys = 31;  // a key every 1/30 s over 1 s
// The keys lie 1/30 s apart, so playback reads each key interval about twice before moving on to
// the next, and 60 steps make one pass through the 1 s clip.
constexpr float kStep = 1.0f / 60.0f;

using bench::BoneName;

// Unit quaternion, w first, for a turn of angle radians about x, y or z (axis 0, 1, 2). The half
// angle goes into both sine and cosine, which keeps the length at 1. An axis above 2 would put the
// sine nowhere and leave the result shorter than 1, so callers reduce the bone index modulo 3.
Q Turn(float angle, uint32_t axis) {
    const float s = std::sin(0.5f * angle);
    return {std::cos(0.5f * angle), axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f};
}

// Linear rotation and position keys of one bone of a clip.
struct BoneKeys {
    // Raw arrays of kKeys records with no destructor behind them: whoever receives a BoneKeys must
    // hand the arrays on or free them.
    KyAnimationKey* rotations = nullptr;
    KyAnimationKey* positions = nullptr;
};
BoneKeys MakeKeys(uint32_t bone, float phase) {
    BoneKeys keys;
    keys.rotations = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kKeys);
    keys.positions = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(kKeys);
    for (uint32_t k = 0; k < kKeys; ++k) {
        // Dividing by kKeys - 1 puts the last key exactly at the clip's 1 s duration: key 15 falls
        // at 0.5, key 30 at 1.0. The cast comes first because an integer division would give 0 for
        // all keys but the last.
        const float time = static_cast<float>(k) / (kKeys - 1);
        // The stride passed to GetKeyAt has to be the size of the linear record that the array was
        // allocated for; the base class pointer alone doesn't tell how far apart the records lie.
        auto* rotation = static_cast<KyRotKey*>(Key::GetKeyAt(keys.rotations, k, sizeof(KyRotKeyLinear)));
        rotation->m_time = time;
        // Bones differ in axis and in a 0.1 rad shift of the wave, so no two tracks are alike.
        // Bone 5 at time 0 with phase 0 turns 0.4 * sin(0.5), about 0.19 rad, around z.
        rotation->m_quat = Turn(0.4f * std::sin(6.283f * time + phase + 0.1f * bone), bone % 3);
        auto* position = static_cast<KyPoint3Key*>(Key::GetKeyAt(keys.positions, k, sizeof(KyPoint3KeyLinear)));
        position->m_time = time;
        position->m_value = {1.0f, 0.05f * std::sin(6.283f * time + phase), 0.0f};
    }
    return keys;
}

// A skeleton clip: one transform evaluator a bone.
KyPointer<KySequenceData> SkeletonClip(const char* name, float phase) {
    // Clips made with different names and phases still give the evaluators of one bone the same ID
    // tag, so walk, run and lean address the same set of bones.
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString(name));
    clip->SetDuration(1.0f);
    for (uint32_t b = 0; b < kBones; ++b) {
        const BoneKeys keys = MakeKeys(b, phase);
        auto* evaluator = new KyTransformEvaluator();
        // The key arrays go to the evaluator here and are not freed by this function, unlike in
        // BM_PlainKeyLoop, which keeps its arrays and deletes them itself.
        evaluator->SetRotKeys(keys.rotations, kKeys, Key::KEY_LINEAR);
        evaluator->SetPosKeys(keys.positions, kKeys, Key::KEY_LINEAR);
        evaluator->SetIDTag(KyFixedString(BoneName(b).c_str()), KyFixedString(),
                            KyFixedString("KyTransformController"), KyFixedString(), KyFixedString());
        clip->AddEvaluator(evaluator);
    }
    clip->SortEvaluators();
    return clip;
}

// ---- The scratch pad in steady playback against a plain key loop.

void BM_ScratchPadSkeleton(benchmark::State& state) {
    KyPointer<KyNode> root = bench::BoneChain("skeleton", kBones);
    KyPointer<KyControllerManager> manager = new KyControllerManager(root, false);
    KyPointer<KySequenceData> clip = SkeletonClip("walk", 0.0f);
    manager->AddSequenceData(clip);
    // The manager only sets the sequence up. It is not updated in the loop, so the timing covers
    // the scratch pad's work and leaves out blending and writing to the nodes.
    KyControllerSequence* sequence = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
    KyScratchPad* pad = sequence->GetScratchPad();
    KyPoseBuffer* pose = sequence->GetPoseBuffer();
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        // The running time keeps growing while the clip time wraps into [0, 1): 1.25 s plays the
        // clip at 0.25 s. The pad is given both.
        const float clipTime = std::fmod(time, 1.0f);
        pad->Update(time, clipTime, 0, pose);
        benchmark::DoNotOptimize(pose->GetItems(4));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}
BENCHMARK(BM_ScratchPadSkeleton);

// Interpolates the same keys as the walk clip (phase 0, the same bones) at the same sequence of
// times, so that the two items-per-second figures can be divided by one another.
void BM_PlainKeyLoop(benchmark::State& state) {
    std::vector<BoneKeys> bones;
    for (uint32_t b = 0; b < kBones; ++b) bones.push_back(MakeKeys(b, 0.0f));
    // One remembered index for each bone and track, since GenInterp is called for one track at a
    // time and sharing an index would mix the positions of separate key arrays.
    std::vector<uint32_t> lastRotation(kBones, 0);
    std::vector<uint32_t> lastPosition(kBones, 0);
    std::vector<Q> rotations(kBones);
    std::vector<KyPoint3> positions(kBones);
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        const float clipTime = std::fmod(time, 1.0f);
        for (uint32_t b = 0; b < kBones; ++b) {
            if (clipTime < 0.0f) lastRotation[b] = lastPosition[b] = 0;
            rotations[b] = KyRotKey::GenInterp(clipTime, bones[b].rotations, Key::KEY_LINEAR, kKeys, lastRotation[b],
                                               sizeof(KyRotKeyLinear));
            positions[b] = KyPoint3Key::GenInterp(clipTime, bones[b].positions, Key::KEY_LINEAR, kKeys,
                                                  lastPosition[b], sizeof(KyPoint3KeyLinear));
        }
        benchmark::DoNotOptimize(rotations.data());
        benchmark::DoNotOptimize(positions.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
    // Freed after the timed loop, through the delete functions for the same content and key type
    // as the new functions in MakeKeys.
    for (BoneKeys& keys : bones) {
        Key::GetDeleteFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(keys.rotations);
        Key::GetDeleteFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(keys.positions);
    }
}
BENCHMARK(BM_PlainKeyLoop);

// ---- The blender's rotations against Eigen's slerp of the same pairs.

std::vector<Q> RandomRotations(uint32_t seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<Q> rotations(kBones);
    for (Q& q : rotations) {
        // Four normal draws, once normalised, are spread evenly over the rotations. Pairs
        // therefore fall on the near and the far hemisphere about equally often, and both signs of
        // the dot product occur. Braces evaluate left to right, so a seed gives the same
        // components in the same order in both benchmarks.
        q = {normal(random), normal(random), normal(random), normal(random)};
        q.Normalize();
    }
    return rotations;
}

void BM_BlenderRotations(benchmark::State& state) {
    KyPointer<KyPoseBinding> binding = new KyPoseBinding(nullptr, KyFixedString(), false);
    std::vector<KyPointer<KyEvaluator>> evaluators;
    std::vector<KyEvaluator*> raw;
    for (uint32_t b = 0; b < kBones; ++b) {
        // These evaluators serve to declare 60 rotation channels in the binding. Their constant
        // value is not what gets blended: the poses are written straight into the two buffers
        // below.
        evaluators.push_back(new KyConstQuaternionEvaluator(Q{}));
        evaluators.back()->SetIDTag(KyFixedString(BoneName(b).c_str()), KyFixedString(),
                                    KyFixedString("KyRotController"), KyFixedString(), KyFixedString());
        raw.push_back(evaluators.back());
    }
    binding->AddBindings(raw.data(), kBones, nullptr);
    KyPointer<KyPoseBuffer> first = new KyPoseBuffer(binding);
    KyPointer<KyPoseBuffer> second = new KyPoseBuffer(binding);
    const std::vector<Q> a = RandomRotations(1);
    const std::vector<Q> b = RandomRotations(2);
    for (uint32_t i = 0; i < kBones; ++i) {
        // The handle counts rotation channels, not bones. Since a[i] and b[i] go to the same
        // channel, the pairs match those of BM_EigenSlerp whatever order the binding gives the
        // bones.
        const KyPoseBufferHandle handle(KyPoseBuffer::PB_ROTATION, static_cast<uint16_t>(i));
        first->SetValid(handle, true);
        second->SetValid(handle, true);
        *static_cast<Q*>(first->GetValue(handle)) = a[i];
        *static_cast<Q*>(second->GetValue(handle)) = b[i];
    }
    KyPoseBlender::Input inputs[2];
    inputs[0].m_pkPoseBuffer = first;
    inputs[1].m_pkPoseBuffer = second;
    KyPointer<KyPoseBlender> blender = new KyPoseBlender(binding);
    for (auto _ : state) {
        KyPoseBuffer* pose = nullptr;
        KyControllerSequence* single = nullptr;
        blender->Blend(inputs, 2, 0, pose, single);
        benchmark::DoNotOptimize(pose);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}
BENCHMARK(BM_BlenderRotations);

void BM_EigenSlerp(benchmark::State& state) {
    const std::vector<Q> a = RandomRotations(1);
    const std::vector<Q> b = RandomRotations(2);
    // Just out is sized up front, because it is assigned by index; ea and eb start empty and grow
    // by emplace_back.
    std::vector<Eigen::Quaternionf> ea, eb, out(kBones);
    for (uint32_t i = 0; i < kBones; ++i) {
        // Eigen's four-scalar constructor takes w first although it stores w last, so the parts
        // are passed by name rather than copied as a block.
        ea.emplace_back(a[i].w, a[i].x, a[i].y, a[i].z);
        eb.emplace_back(b[i].w, b[i].x, b[i].y, b[i].z);
    }
    for (auto _ : state) {
        // Halfway from ea to eb. Eigen's slerp takes the shorter arc, flipping the sign when the
        // dot product is negative.
        for (uint32_t i = 0; i < kBones; ++i) out[i] = ea[i].slerp(0.5f, eb[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}
BENCHMARK(BM_EigenSlerp);

// ---- 100 managers: a cross-fade under an additive sequence, every frame.

constexpr uint32_t kManagers = 100;

// Managers are declared after the roots they animate, so they are destroyed first. The same three
// clip objects are passed to all the managers, while each manager gets a skeleton of its own.
struct Crowd {
    std::vector<KyPointer<KyNode>> roots;
    std::vector<KyPointer<KyControllerManager>> managers;
    float time = 0.0f;

    Crowd() {
        KyPointer<KySequenceData> walk = SkeletonClip("walk", 0.0f);
        KyPointer<KySequenceData> run = SkeletonClip("run", 1.0f);
        KyPointer<KySequenceData> lean = SkeletonClip("lean", 2.0f);
        for (uint32_t m = 0; m < kManagers; ++m) {
            roots.push_back(bench::BoneChain("skeleton", kBones));
            managers.push_back(new KyControllerManager(roots.back(), false));
            KyControllerManager* manager = managers.back();
            manager->AddSequenceData(walk);
            manager->AddSequenceData(run);
            manager->AddSequenceData(lean);
            KyControllerSequence* walking = manager->ActivateSequence(walk, 0, 1.0f, 0.0f);
            // Brings the manager to time 0, where the crowd's clock starts, before the fade
            // begins; the first Frame is then an ordinary step of 1/60 s.
            manager->Update(0.0f);
            // A fade that outlasts the measurement.
            manager->CrossFade(walking, run, 1.0e6f, 0, 1.0f);
            manager->ActivateSequence(lean, 1, 0.5f, 0.0f, nullptr, -1.0f, KyControllerManager::INV, false, false,
                                      true, 0.25f);
        }
    }
    // Managers take the absolute time, not the step, so the clock moves once before the loop and
    // all of them see the same instant.
    void Frame() {
        time += kStep;
        for (const auto& manager : managers) manager->Update(time);
    }
};

void BM_HundredManagersFrame(benchmark::State& state) {
    Crowd crowd;
    // First-use allocations of the opening frames happen here, ahead of the first reading of the
    // block count.
    for (int i = 0; i < 10; ++i) crowd.Frame();
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) crowd.Frame();
    // Read before the counters are filled in, since adding an entry to that map allocates too and
    // would be counted against the frames.
    const int64_t blocks = bench::HeapBlocks() - before;
    // An inverted rate: seconds over (iterations / 60), which is the time of one frame times 60. A
    // frame of 1.2 ms gives 0.0012 * 60 = 0.072.
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Divided as doubles so that rare allocations still show: 5 blocks over 1,000 frames read
    // 0.005, not 0.
    state.counters["allocations_per_frame"] =
        static_cast<double>(blocks) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    // Shows whether the intended load was really running: walk, run and lean make three if the
    // fade still holds both its sequences. The first manager stands for the rest, which are set up
    // alike.
    state.counters["active_per_manager"] = crowd.managers[0]->GetActiveSequenceCount();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kManagers);
}
BENCHMARK(BM_HundredManagersFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must outlive the benchmarks: they run inside the return expression, and the scope ends after
    // it.
    bench::KyEngineScope engine;
    // The names are matched as strings, so renaming a benchmark function means changing its entry
    // here. The hundred managers have no yardstick and report through their counters instead.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_ScratchPadSkeleton", "BM_PlainKeyLoop", 0.8},
                                 {"BM_BlenderRotations", "BM_EigenSlerp", 1.0}});
}
