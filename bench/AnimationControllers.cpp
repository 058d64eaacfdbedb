// links: kyanimation
// Animation controllers in a frame: one scene update of 1,000 free-running
// transform controllers (each node turned and moved by keyed translation
// and rotation) and 500 material-colour controllers; and a four-slot
// transform blend against a plain loop of the same weighted sums, with the
// rotations aligned to one hemisphere and normalised.
//
// Counters: frame_share_of_60Hz, the update's time over 16.7 ms on one
// core (goal: at most 0.03). Ratio: the blend against the plain loop
// (floor, goal at least 0.7).
// Where the blend stands (Release, pinned, loaded machine): 0.62-0.69 of the
// floor in ten runs, 0.64-0.65 in five later ones, about 31 ns a blend
// against 20 ns (0.36-0.39 before its slots of plain transform interpolators
// were read in place, with no virtual update and no copy, and its sums kept
// in scalar registers). The floor reads its four poses from one array, and
// GCC vectorises its quaternion sums; the blend asks each slot's
// interpolator for its value (its time checked and stamped), tests each
// part's validity and keeps the parts' totals, which the floor does not. A
// profile of the blend: the square root and division that end it about 28 %
// of its samples. The blend must normalise exactly, as the floor does; with
// the normalisation taken out (an experiment only) the blend is about 10 %
// faster, about 0.70 of the floor, so the goal is at the edge of what any
// blend that checks its slots can reach. Tried without gain: the weighted
// slots gathered once into one array of (interpolator, weight); one
// validity test a slot and each part written once; the rotation sums in one
// four-lane register; 16 blends instead of 256, all in the first-level
// cache (the same ratio: the cost is the work, not memory). The sum's
// hemisphere test stays a branch: a flipped sign bit instead made the blend
// a quarter slower, lengthening the chain from one slot to the next.
// Gathering the slots' answers first and summing them in a loop without
// calls was slower (tried).
// Measured again (five runs alternating with the tree before, core 4, load
// average 5-10): 0.62-0.68, 7.8-8.4 us for the 256 blends against 5.0-5.4 us.
// Counted by instruction (callgrind), a blend runs about 409 instructions
// (about 70 entering and setting up its sums, about 72 a slot with its
// interpolator's time check and stamp, about 50 finishing) against the
// floor's about 150, and it runs them near the core's issue rate: 150 no-ops
// added to each of the floor's blends (an experiment only) bring the floor
// to the blend's time. So 0.7 asks about 35 instructions fewer a blend,
// which no change below found. Tried without gain, each measured: the
// hemisphere test without its first-rotation flag (the zero sums' dot
// product never flips a rotation, but the first slot then computes it: more
// instructions, not fewer); the all-plain loop in a function of its own
// (8.3-8.6 us: the call costs more than the spilled sum it saves); the three
// parts' flags as bits of one word set together (8.8-9.1 us: the bits are
// made with more instructions than the three plain stores); the all-plain
// loop unrolled four times (8.8-9.6 us). The goal
// stays; the figures say why it is not met.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/animation/blends/KyTypedBlendInterpolators.h"
#include "engine/animation/controllers/KyPropertyControllers.h"
#include "engine/animation/controllers/KyTransformController.h"
#include "engine/animation/curves/KyPoint3Interpolator.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/keys/KyTransformData.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/scene/KyNode.h"

namespace {

using Key = KyAnimationKey;
constexpr uint32_t kTransforms = 1000;
constexpr uint32_t kColours = 500;
constexpr uint32_t kKeys = 32;

KyAnimationKey* PointKeys(float phase) {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(kKeys);
    auto* records = static_cast<KyPoint3KeyLinear*>(keys);
    for (uint32_t i = 0; i < kKeys; ++i) {
        records[i].m_time = 0.25f * static_cast<float>(i);
        records[i].m_value = {std::sin(phase + 0.3f * i), std::cos(phase + 0.2f * i), 0.1f * i};
    }
    return keys;
}

KyTransformData* TurnAndMove() {
    auto* data = new KyTransformData();
    data->SetPosKeys(PointKeys(0.0f), kKeys, Key::KEY_LINEAR);
    KyAnimationKey* rotations = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kKeys);
    auto* records = static_cast<KyRotKeyLinear*>(rotations);
    for (uint32_t i = 0; i < kKeys; ++i) {
        records[i].m_time = 0.25f * static_cast<float>(i);
        const float half = 0.1f * static_cast<float>(i);
        records[i].m_quat = {std::cos(half), 0.0f, std::sin(half) * 0.6f, std::sin(half) * 0.8f};
    }
    Key::GetFillDerivedFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(rotations, kKeys, sizeof(KyRotKeyLinear));
    data->SetRotKeys(rotations, kKeys, Key::KEY_LINEAR);
    return data;
}

struct ControllerScene {
    KyPointer<KyNode> root{new KyNode()};
    KyPointer<KyUpdateProcess> update{new KyUpdateProcess()};
    float time = 0.0f;

    ControllerScene() {
        KyPointer<KyTransformData> motion = TurnAndMove();
        for (uint32_t i = 0; i < kTransforms; ++i) {
            KyPointer<KyNode> node = new KyNode();
            root->AttachChild(node);
            auto* controller = new KyTransformController();
            controller->SetTarget(node);
            auto* interpolator = new KyTransformInterpolator();
            interpolator->SetTransformData(motion);
            controller->SetInterpolator(interpolator);
            controller->SetPhase(0.001f * static_cast<float>(i));
            controller->ResetTimeExtrema();
            if (i < kColours) {
                KyPointer<KyMaterialProperty> material = new KyMaterialProperty();
                node->AttachProperty(material);
                auto* colour = new KyMaterialColorController();
                colour->SetType(KyMaterialColorController::kDiffuse);
                colour->SetTarget(material);
                auto* curve = new KyPoint3Interpolator();
                curve->SetKeys(PointKeys(0.01f * static_cast<float>(i)), kKeys, Key::KEY_LINEAR);
                colour->SetInterpolator(curve);
                colour->ResetTimeExtrema();
            }
        }
    }
    void Frame() {
        time += 1.0f / 60.0f;
        update->m_fTime = time;
        root->Update(*update);
    }
};

void BM_ControllerSceneUpdate(benchmark::State& state) {
    ControllerScene scene;
    for (int i = 0; i < 3; ++i) scene.Frame();
    for (auto _ : state) scene.Frame();
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (kTransforms + kColours));
}
BENCHMARK(BM_ControllerSceneUpdate)->Unit(benchmark::kMicrosecond);

// ---- Four-slot transform blend.

constexpr uint32_t kSlots = 4;
constexpr uint32_t kBlends = 256;

KyQuatTransform Pose(uint32_t i) {
    const float angle = 0.4f + 0.9f * static_cast<float>(i);
    // The odd slots' rotations on the far hemisphere.
    const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
    return KyQuatTransform({static_cast<float>(i), 0.5f * i, -1.0f * i},
                           {sign * std::cos(0.5f * angle), 0.0f, sign * std::sin(0.5f * angle), 0.0f},
                           1.0f + 0.25f * i);
}

const float kWeights[kSlots] = {0.1f, 0.2f, 0.3f, 0.4f};

void BM_TransformBlendFourSlots(benchmark::State& state) {
    std::vector<KyPointer<KyBlendTransformInterpolator>> blends;
    for (uint32_t b = 0; b < kBlends; ++b) {
        blends.emplace_back(new KyBlendTransformInterpolator(false, 0.0f, kSlots));
        for (uint32_t i = 0; i < kSlots; ++i)
            blends.back()->AddInterpInfo(new KyTransformInterpolator(Pose(i + b % 3)), kWeights[i]);
    }
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f;
        float sum = 0.0f;
        for (KyPointer<KyBlendTransformInterpolator>& blend : blends) {
            KyQuatTransform value;
            blend->Update(time, nullptr, value);
            sum += value.m_fScale + value.m_kRotate.w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlends);
}
BENCHMARK(BM_TransformBlendFourSlots);

// The same sums written out: normalised weights as the blend makes them
// (equal priorities: weight over the total), translation and scale over
// their totals, rotations aligned to the running sum and normalised.
void BM_TransformBlendPlainLoop(benchmark::State& state) {
    std::vector<KyQuatTransform> poses;
    for (uint32_t b = 0; b < kBlends; ++b)
        for (uint32_t i = 0; i < kSlots; ++i) poses.push_back(Pose(i + b % 3));
    float total = 0.0f;
    for (float weight : kWeights) total += weight;
    float normalised[kSlots];
    for (uint32_t i = 0; i < kSlots; ++i) normalised[i] = kWeights[i] / total;
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t b = 0; b < kBlends; ++b) {
            const KyQuatTransform* slot = &poses[b * kSlots];
            KyPoint3 translate;
            float scale = 0.0f;
            tov::Quaternion rotate{0.0f, 0.0f, 0.0f, 0.0f};
            for (uint32_t i = 0; i < kSlots; ++i) {
                const float w = normalised[i];
                translate += slot[i].m_kTranslate * w;
                scale += w * slot[i].m_fScale;
                tov::Quaternion q = slot[i].m_kRotate;
                if (i > 0 && rotate.Dot(q) < 0.0f) q = -q;
                rotate = rotate + q * w;
            }
            rotate.Normalize();
            benchmark::DoNotOptimize(translate);
            sum += scale + rotate.w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlends);
}
BENCHMARK(BM_TransformBlendPlainLoop);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    return bench::RunWithRatios(argc, argv, {{"BM_TransformBlendFourSlots", "BM_TransformBlendPlainLoop", 0.7}});
}
