// links: kyanimation animgen
// The moving clips against their yardsticks: a 60-bone skeleton's compact
// B-spline transform evaluators (translation, rotation and scale over eight
// control points each) brought to a time by a sequence's scratch pad in
// steady playback, against a plain loop of the same basis weights, decoding,
// weighted sums and the rotation brought to unit length (floor, goal 0.8); a constant-velocity path's fill a
// frame through the scratch pad, against the same Newton iteration and
// five-point quadrature over the same keys in a plain loop (floor, goal
// 0.8); and loading a 200-item clip of the oldest form (10.1.0.114, names in
// a string palette, interpolators converted as the clip links) against
// loading its newest copy (anchor, goal 0.33: at most three times as long).
//
// Each row and its yardstick run in 15 alternating rounds of 0.05 s (each
// row once a round, the order reversed every other round), each ratio the
// median of each run's rate over that of its yardstick's run beside it:
// run once each, one after the other, the load of the shared machine fell
// on one side and not the other (the path's fill 0.86x this way on a loaded
// machine). Release, core 2, load 11-12.5, five runs each way in the same
// minutes against the same libraries, quiet and with a busy loop on the
// core for 40 % of the run: the path's fill 1.04-1.05x in rounds (0.97-1.72x
// run once each), the splines 1.50-1.53x (1.01-1.65x), the oldest clip's
// load 0.85-0.86x (0.82-0.90x). The program takes 8-10 s at
// --benchmark_min_time=0.2.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "BoneChain.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/conversion/KyInterpolatorConversion.h"
#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyBSplineData.h"
#include "engine/animation/curves/KyBSplineInterpolators.h"
#include "engine/animation/curves/KyDecompressShorts.h"
#include "engine/animation/curves/KyPathCurve.h"
#include "engine/animation/curves/KyPathInterpolator.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyFloatData.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyPosData.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "tools/animgen/AnimGen.h"
#include "tov/Memory/Memory.h"

namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;
using bench::BoneName;

constexpr float kStep = 1.0f / 60.0f;
constexpr float kDuration = 2.0f;
const char kController[] = "KyTransformController";

KyLegacyItemNames Names(const std::string& object) {
    KyLegacyItemNames names;
    names.names[0] = KyFixedString(object.c_str());
    names.names[2] = KyFixedString(kController);
    return names;
}

// ---- Compact B-spline transforms through the pad against a plain loop.

constexpr uint32_t kBones = 60;
constexpr uint32_t kPoints = 8;
// A bone's control points: translation (3), rotation (4), scale (1) each.
constexpr uint32_t kPerBone = 8 * kPoints;
constexpr float kOffset = 0.25f;
constexpr float kHalfRange = 1.5f;
constexpr uint32_t kDimensions[3] = {3, 4, 1};
constexpr uint32_t kHandleOffsets[3] = {0, 3 * kPoints, 7 * kPoints};

KyPointer<KyBSplineData> SplineData() {
    const uint32_t count = kBones * kPerBone;
    auto* compact = static_cast<int16_t*>(tov::Malloc(count * sizeof(int16_t)));
    for (uint32_t e = 0; e < count; ++e) {
        const float value = std::sin(0.37f * static_cast<float>(e));
        compact[e] = static_cast<int16_t>(std::lround((value - kOffset) / kHalfRange * 32767.0f));
    }
    KyPointer<KyBSplineData> data = new KyBSplineData();
    data->SetCompactControlPoints(compact, count);
    return data;
}

KyPointer<KySequenceData> SplineClip(KyBSplineData* data, KyBSplineBasisData* basis) {
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString("spline"));
    clip->SetDuration(kDuration);
    for (uint32_t b = 0; b < kBones; ++b) {
        KyPointer<KyBSplineCompTransformInterpolator> spline = new KyBSplineCompTransformInterpolator();
        spline->SetData(data);
        spline->SetBasisData(basis);
        spline->SetTimeRange(0.0f, kDuration);
        for (uint16_t c = 0; c < 3; ++c) {
            spline->SetControlHandle(b * kPerBone + kHandleOffsets[c], c);
            spline->SetCompactScalars(c, kOffset, kHalfRange);
        }
        KyEvaluator* evaluator = ConvertInterpolatorToEvaluator(spline, Names(BoneName(b)), false);
        if (evaluator == nullptr) return KyPointer<KySequenceData>();
        clip->AddEvaluator(evaluator);
    }
    clip->SortEvaluators();
    return clip;
}

void BM_CompactSplinePad(benchmark::State& state) {
    KyPointer<KyBSplineData> data = SplineData();
    KyPointer<KyBSplineBasisData> basis = new KyBSplineBasisData();
    basis->GetBasis().m_uiControlPointCount = kPoints;
    KyPointer<KySequenceData> clip = SplineClip(data, basis);
    if (!clip || clip->GetEvaluatorCount() != kBones) {
        state.SkipWithError("the B-spline evaluators cannot be made");
        return;
    }
    KyPointer<KyNode> root = bench::BoneChain("skeleton", kBones);
    KyPointer<KyControllerManager> manager = new KyControllerManager(root, false);
    manager->AddSequenceData(clip);
    KyControllerSequence* sequence = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
    KyScratchPad* pad = sequence->GetScratchPad();
    KyPoseBuffer* pose = sequence->GetPoseBuffer();
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        pad->Update(time, std::fmod(time, kDuration), 0, pose);
        benchmark::DoNotOptimize(pose->GetItems(4));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}

void BM_PlainSplineLoop(benchmark::State& state) {
    KyPointer<KyBSplineData> data = SplineData();
    KyBSplineBasis basis;
    basis.m_uiControlPointCount = kPoints;
    std::vector<float> values(kBones * 8);
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        const float t = std::fmod(time, kDuration) / kDuration;
        int32_t min = 0;
        int32_t max = 0;
        basis.Compute(t, min, max);
        for (uint32_t b = 0; b < kBones; ++b) {
            float* out = &values[b * 8];
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t d = kDimensions[c];
                const int16_t* first =
                    data->GetCompactControlPoint(b * kPerBone + kHandleOffsets[c], static_cast<uint32_t>(min), d);
                float decoded[16];
                KyDecompressShorts(first, kOffset, kHalfRange, decoded, 4 * d);
                for (uint32_t j = 0; j < d; ++j) {
                    float sum = 0.0f;
                    for (uint32_t k = 0; k < 4; ++k) sum += basis.m_afValues[k] * decoded[k * d + j];
                    out[j] = sum;
                }
                out += d;
            }
            // The rotation comes out at unit length, as the evaluator's does.
            float* q = &values[b * 8 + 3];
            const float norm = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            const float scale = norm > 0.0f ? 1.0f / std::sqrt(norm) : 0.0f;
            for (uint32_t j = 0; j < 4; ++j) q[j] *= scale;
        }
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}

// ---- A constant-velocity path's fill against the same arithmetic.

constexpr uint32_t kPathKeys = 9;

// A closed loop wider than deep, as Bezier keys, so that the speed varies
// along each segment and Newton's rounds do real work.
KyAnimationKey* PathKeys() {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER)(kPathKeys);
    for (uint32_t i = 0; i < kPathKeys; ++i) {
        auto* key = static_cast<KyPoint3KeyBezier*>(Key::GetKeyAt(keys, i, sizeof(KyPoint3KeyBezier)));
        const float angle = 6.2831853f * static_cast<float>(i % (kPathKeys - 1)) / (kPathKeys - 1);
        key->m_time = static_cast<float>(i) / (kPathKeys - 1);
        key->m_value = {3.0f * std::cos(angle), 0.0f, 1.5f * std::sin(angle)};
        // Tangents a little long, so the pace along a segment is uneven.
        key->m_inTangent = key->m_outTangent = {-3.2f * std::sin(angle), 0.0f, 1.6f * std::cos(angle)};
    }
    if (auto fill = Key::GetFillDerivedFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER))
        fill(keys, kPathKeys, sizeof(KyPoint3KeyBezier));
    return keys;
}

void BM_PathFillPad(benchmark::State& state) {
    KyPointer<KyPosData> path = new KyPosData();
    path->SetKeys(PathKeys(), kPathKeys, Key::KEY_BEZIER);
    KyAnimationKey* percent = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(2);
    auto* first = static_cast<KyFloatKey*>(Key::GetKeyAt(percent, 0, sizeof(KyFloatKeyLinear)));
    auto* last = static_cast<KyFloatKey*>(Key::GetKeyAt(percent, 1, sizeof(KyFloatKeyLinear)));
    first->m_time = 0.0f;
    first->m_value = 0.0f;
    last->m_time = kDuration;
    last->m_value = 1.0f;
    KyPointer<KyFloatData> percentData = new KyFloatData();
    percentData->SetKeys(percent, 2, Key::KEY_LINEAR);
    KyPointer<KyPathInterpolator> interpolator = new KyPathInterpolator(path, percentData);
    interpolator->SetFlags(PATH_LENGTHS_DIRTY | PATH_CONSTANT_VELOCITY);
    interpolator->SetPathData(path);
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString("path"));
    clip->SetDuration(kDuration);
    KyEvaluator* evaluator = ConvertInterpolatorToEvaluator(interpolator, Names("Arm"), false);
    if (evaluator == nullptr) {
        state.SkipWithError("the path evaluator cannot be made");
        return;
    }
    clip->AddEvaluator(evaluator);
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("Arm"));
    KyPointer<KyControllerManager> manager = new KyControllerManager(root, false);
    manager->AddSequenceData(clip);
    KyControllerSequence* sequence = manager->ActivateSequence(clip, 0, 1.0f, 0.0f);
    KyScratchPad* pad = sequence->GetScratchPad();
    KyPoseBuffer* pose = sequence->GetPoseBuffer();
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        pad->Update(time, std::fmod(time, kDuration), 0, pose);
        benchmark::DoNotOptimize(pose->GetItems(4));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

constexpr float kNodes[5] = {0.046910077f, 0.23076534f, 0.5f, 0.76923466f, 0.9530899f};
constexpr float kWeights[5] = {0.11846344f, 0.23931433f, 0.28444445f, 0.23931433f, 0.11846344f};

void BM_PlainPathLoop(benchmark::State& state) {
    KyAnimationKey* keys = PathKeys();
    const auto derivative = Key::GetFirstDerivativeFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER);
    const auto interpolate = Key::GetInterpolateFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER);
    auto at = [keys](uint32_t i) { return Key::GetKeyAt(keys, i, sizeof(KyPoint3KeyBezier)); };
    auto speed = [&](uint32_t i, float u) {
        KyPoint3 d;
        derivative(u, at(i), at(i + 1), &d);
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    auto length = [&](uint32_t i, float x) {
        float sum = 0.0f;
        for (int k = 0; k < 5; ++k) sum += kWeights[k] * speed(i, x * kNodes[k]);
        return x * sum;
    };
    float table[kPathKeys];
    table[0] = 0.0f;
    for (uint32_t i = 0; i + 1 < kPathKeys; ++i) table[i + 1] = table[i] + length(i, 1.0f);
    const float total = table[kPathKeys - 1];
    KyPoint3 position;
    float time = 0.0f;
    for (auto _ : state) {
        time += kStep;
        const float p = std::fmod(time, kDuration) / kDuration;
        const float target = p * total;
        uint32_t i = 0;
        while (i + 2 < kPathKeys && !(target <= table[i + 1])) ++i;
        const float e = target - table[i];
        float u = e / (table[i + 1] - table[i]);
        for (int round = 0; round < 32; ++round) {
            const float diff = length(i, u) - e;
            if (std::fabs(diff) <= 0.0001f) break;
            u = static_cast<float>(static_cast<double>(u) - static_cast<double>(diff) / speed(i, u));
        }
        interpolate(u, at(i), at(i + 1), &position);
        benchmark::DoNotOptimize(position);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    Key::GetDeleteFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER)(keys);
}

// ---- Loading a 200-item oldest-form clip against its newest copy.

constexpr uint32_t kItems = 200;
constexpr uint32_t kKeys = 31;

Q Turn(float angle, uint32_t axis) {
    const float s = std::sin(0.5f * angle);
    return {std::cos(0.5f * angle), axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f};
}

KyPointer<KySequenceData> ItemClip() {
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString("items"));
    clip->SetDuration(1.0f);
    for (uint32_t b = 0; b < kItems; ++b) {
        KyAnimationKey* rotations = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kKeys);
        KyAnimationKey* positions = Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_LINEAR)(kKeys);
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float time = static_cast<float>(k) / (kKeys - 1);
            auto* rotation = static_cast<KyRotKey*>(Key::GetKeyAt(rotations, k, sizeof(KyRotKeyLinear)));
            rotation->m_time = time;
            rotation->m_quat = Turn(0.4f * std::sin(6.283f * time + 0.1f * b), b % 3);
            auto* position = static_cast<KyPoint3Key*>(Key::GetKeyAt(positions, k, sizeof(KyPoint3KeyLinear)));
            position->m_time = time;
            position->m_value = {1.0f, 0.05f * std::sin(6.283f * time), 0.0f};
        }
        auto* evaluator = new KyTransformEvaluator();
        evaluator->SetRotKeys(rotations, kKeys, Key::KEY_LINEAR);
        evaluator->SetPosKeys(positions, kKeys, Key::KEY_LINEAR);
        evaluator->SetIDTag(KyFixedString(BoneName(b).c_str()), KyFixedString(), KyFixedString(kController),
                            KyFixedString(), KyFixedString());
        clip->AddEvaluator(evaluator);
    }
    clip->SortEvaluators();
    return clip;
}

// The clip's file bytes: the newest form through the engine, or the oldest
// through the record writer.
std::vector<uint8_t> ItemFile(bool oldest) {
    KyPointer<KySequenceData> clip = ItemClip();
    if (oldest) {
        animgen::RecordForm form;
        form.version = animgen::kClipVersionOldest;
        form.morphData = false;
        return animgen::WriteClipRecords({KyPointer<KyObject>(clip.Get())}, form);
    }
    KyStream stream;
    stream.InsertObject(clip);
    char* buffer = nullptr;
    uint32_t size = 0;
    if (!stream.Save(buffer, size)) return {};
    std::vector<uint8_t> bytes(buffer, buffer + size);
    tov::Free(buffer);
    return bytes;
}

// How many evaluators the file's clip holds once loaded (0: refused).
uint32_t LoadedItems(const std::vector<uint8_t>& bytes) {
    KyStream stream;
    if (!stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())) || stream.GetObjectCount() == 0) return 0;
    const auto* clip = KyDynamicCast<KySequenceData>(stream.GetObjectAt(stream.GetObjectCount() - 1));
    return clip != nullptr ? clip->GetEvaluatorCount() : 0;
}

void LoadClip(benchmark::State& state, bool oldest) {
    const std::vector<uint8_t> bytes = ItemFile(oldest);
    if (LoadedItems(bytes) != kItems) {
        state.SkipWithError("the clip does not load whole");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(LoadedItems(bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
void BM_LoadOldestClip(benchmark::State& state) { LoadClip(state, true); }
void BM_LoadNewestClip(benchmark::State& state) { LoadClip(state, false); }

// The rounds each compared row runs and the least time of each run (see the
// top).
constexpr int kRounds = 15;
constexpr double kRoundTime = 0.05;

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    KyAnimationLibrary::Init();
    // Each row and its yardstick in alternating short rounds (see the top).
    bench::RegisterRounds({{"BM_CompactSplinePad", BM_CompactSplinePad},
                           {"BM_PlainSplineLoop", BM_PlainSplineLoop},
                           {"BM_PathFillPad", BM_PathFillPad},
                           {"BM_PlainPathLoop", BM_PlainPathLoop},
                           {"BM_LoadOldestClip", BM_LoadOldestClip},
                           {"BM_LoadNewestClip", BM_LoadNewestClip}},
                          kRounds, kRoundTime, benchmark::kNanosecond);
    const int result = bench::RunWithRatios(
        argc, argv,
        {{bench::RoundName("BM_CompactSplinePad", kRoundTime),
          bench::RoundName("BM_PlainSplineLoop", kRoundTime), 0.8, true},
         {bench::RoundName("BM_PathFillPad", kRoundTime),
          bench::RoundName("BM_PlainPathLoop", kRoundTime), 0.8, true},
         {bench::RoundName("BM_LoadOldestClip", kRoundTime),
          bench::RoundName("BM_LoadNewestClip", kRoundTime), 1.0 / 3.0, true}});
    KyAnimationLibrary::Shutdown();
    return result;
}
