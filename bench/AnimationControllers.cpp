// links: kyanimation
// Animation controllers in a frame: one scene update of 1,000 free-running
// transform controllers (each node turned and moved by keyed translation
// and rotation) and 500 material-colour controllers; and a four-slot
// transform blend against a plain loop of the same weighted sums, with the
// rotations aligned to one hemisphere and normalised.
//
// Counters: frame_share_of_60Hz, the update's time over 16.7 ms on one
// core (goal: at most 0.03). Ratio: the blend against the plain loop
// (floor, goal at least 0.7), the two in 15 alternating rounds of 0.05 s,
// the ratio the median of each round's over the floor's round beside it:
// run once each, one after the other, on one core of a quiet machine the
// floor read 79-94 M blends a second in three runs of one build, the blend
// 60-64, and the ratio 0.67-0.76x. Paired, four runs: 0.63-0.66x (the
// blend 57-61 M a second, the floor 82-96), below the goal on a quiet
// core, where the runs recorded below met a loaded machine; 0.89-0.90x
// since the latest round (below). The floor's
// 1,024 poses lie in 32 KB side by side; the blends' 256 objects, their
// slot lists and 1,024 interpolators (136 and 120 bytes each) lie apart,
// some 12 lines a blend and 200 KB a pass, so the floor reads from the
// nearest cache what the blend reads from the next.
// Where the blend stands (Release, pinned to one core, six paired runs
// alternating with the tree before this round, load average 5-6 on 15
// cores): 0.89-0.90 of the floor (goal 0.7), the blend 99-106 M a second
// (2.4 us for the 256) against the floor's 110-118 (2.2 us); the tree
// before, 0.70-0.72 (77-83 M, 3.1-3.3 us) in the same minutes. What changed
// this round: the no-call loop keeps its sums as a value's eight floats
// lie, in two four-lane registers (the translation and the rotation's w;
// the rotation's x, y, z and the scale), read from the slot's value in two
// loads and written to the answer in two stores. No lane mixes with
// another and each is the scalar sum of its part, product for product
// (from 0, not from the first product: 0 + -0 is 0), so the bits are the
// scalar loop's, which stays for targets without the four-lane registers.
// A later slot is two products and two sums; its hemisphere test two
// products and three additions left to right, as the scalar expression
// adds them, and a far rotation is turned by two sign masks that leave
// the translation and the scale alone. Counted by instruction (callgrind),
// a blend's update is 187 instructions against 265. Unlike the rotation
// sums alone in one register (taken back, below), no part moves between a
// lane and a scalar inside the loop.
// The round before, measured then (each run alternating with the tree
// before it in the same minutes, medians of five repetitions): 0.85-0.88
// of the floor (goal 0.7) in ten runs at load
// average 14-24 on 15 cores, 5.8-6.0 us for the 256 blends against 5.0-5.1
// us; the tree before, 0.71-0.73 (6.9-7.0 us) in the same minutes, 0.54 in
// one disturbed run (0.63-0.81
// in single runs at load 42-54, where that tree gave 0.75-0.87). What
// changed then: the usual blend first runs a loop with no call in it,
// over slots whose value needs no making (posed only, or already at the
// time: KyTransformInterpolator::EvaluateUnkeyed) and which have every
// part; its first slot is taken before the loop, so the later ones skip the
// first-rotation test. With no call in the loop the update needs no frame:
// no registers saved, no sums kept apart from registers, no miss counts.
// The first slot that does not fit (keyed at a new time, a part missing)
// sends the blend to the earlier loop from the first slot again, which the
// slots read so far answer the same (their time stored, or nothing to
// make), so the bits are the longer road's. The bench's slots are posed;
// a blend of keyed slots that move every frame gains nothing by this (its
// first slot sends it to the earlier loop at once: a few instructions more;
// posed slots before a keyed one are read twice), one of posed slots or of
// slots already updated at the time does. Counted by instruction
// (callgrind), a blend's update is 263 instructions of its own against 328
// before. The sums as a lambda GCC inlines itself: forced inline, the same
// code laid out otherwise gave 0.78-0.81.
// The round before that: the usual blend's loop counts the slots missing a part
// (rare), and a missed part's total is made after the loop from the values
// the slots still hold, in slot order; the slot's weight is read before its
// interpolator's update (whose stores could otherwise be the weight's).
// Counted then, a blend ran about 328 instructions (350 and 409 the rounds
// before): about 60 for each slot with a rotation after the first (the
// slot's time check, null data check, the three parts' validity, its stamp;
// the sums and the hemisphere test as the floor has them) and about 90
// entering, setting up and finishing (six registers saved and restored
// because a keyed slot's update is a call), against the floor's about 150
// and its normalisation call of 25; the time follows the count (as in an
// earlier round, when 150 no-ops brought the floor to the blend's time).
// Tried then without gain: the first slot with a rotation
// peeled off so that the rest skip the first-rotation test (359
// instructions, more registers live, with the call still in the loop); the
// segment-function fallback left unset for the usual kinds (the same count).
// Earlier rounds, measured and taken back: the hemisphere test without its
// first-rotation flag (the first slot then computes the dot product); the
// all-plain loop in a function of its own called from the update; the parts'
// flags as bits of one word; the loop unrolled four times; the rotation sums
// in one four-lane register; a flipped sign bit instead of the hemisphere
// branch; the slots' answers gathered first and summed in a loop without
// calls. The floor reads its four poses from one array and GCC unrolls and
// vectorises its sums; the blend must normalise exactly, as the floor does.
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

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    // The blend and its floor in alternating rounds, paired (see the top).
    return bench::RunWithRatios(
        argc, argv,
        {bench::PairedRounds({"BM_TransformBlendFourSlots", BM_TransformBlendFourSlots},
                             {"BM_TransformBlendPlainLoop", BM_TransformBlendPlainLoop}, 0.7, 15,
                             0.05, benchmark::kNanosecond)});
}
