// links: kyanimation
// Animation curves against their yardsticks: forward playback of a
// 10,000-key curve with the remembered key index against a search from key
// 0 at every query; the engine's quaternion slerp against Eigen's
// Quaternionf::slerp on the same pairs; 1,000 transform interpolators (TCB
// rotation, Bezier position, linear scale) a frame against a plain loop of
// the same Hermite and squad arithmetic.
// Where the interpolators stand (Release, pinned to one core, medians of
// three repetitions in five runs alternating with the tree before in the
// same minutes, load average 12-18 on 15 cores): 0.87-0.89 of the plain
// loop (the floor, goal 0.8), 48.3-49.2 us a frame of 1,000 interpolators
// against 42.7-43.2 us; the tree before, 0.83-0.85 (50.6-51.7 us). In
// whole runs of this program (every row, load 15-16) 0.87-0.89 against the
// tree before's 0.86-0.87: the gain is 2-5 %, and the aim of 0.9 is not met.
// What an interpolator does: when the data's channels share their key
// times it remembers the segment its search found (each channel's key i,
// stride and kind, the segment's ends and span, the data's key stamp); a
// later time within those ends goes straight to the segment functions,
// inline, so the search, its guards and the kinds' table checks run once a
// segment; the rotation is made last so that nothing waits on its squad.
// This round: with every channel keyed with a usual kind (linear, Bezier,
// TCB) the record holds the three kinds as one number and Update takes one
// switch over the 27 triples, each with its kinds known, in place of a
// null test and a compare chain a channel (about 20 instructions of the
// update's ~115 beside the squad; 3-4 % of the frame); the record is
// smaller (key i + 1 by its stride, kinds in bytes) and next to the value
// (alone: no change measured). Tried and taken back this round: each
// keyed point stored by component (the code grew and the frame was 3 %
// slower); the key i + 1 pointers kept beside the switch (the same time).
// What is left above the floor: the virtual call and its frame, the last
// time and the data's null check, the record's stamp (a line of the data
// object a call; a build that skipped it, as a check only, was within the
// noise) and ends, the rotation's test for a key's own time (u = 0), each
// part stored into the interpolator's value and the caller's, and the
// answer's validity. The frame is bound by instructions (the squad's chain
// fills the reorder window, so what sits between two squads is what
// overlaps) and, at this size, by memory: the same code over 100
// interpolators gives 0.91-0.92, since each interpolator, its data and its
// keys are separate heap blocks read through pointers where the floor
// walks one array of cursors. 0.9 at 1,000 is not reached.
// Earlier rounds, each measured and taken back or kept: the squad's three
// slerps inline in one body (kept; about 10 ns off both sides); one search
// and one division for channels keyed at the same times (kept); the
// remembered segment (kept: 0.55-0.60 to 0.80-0.85); the usual kinds inline
// in the shared-times search (47 instructions fewer, the same time); the
// squad inline in its callers (the interpolators slower, the floor
// faster); the squad in scalar code, or the file without GCC's SLP
// vectoriser (more instructions, the same time); the squad writing its
// answer in place (one instruction fewer, the same time). The slerp takes
// no sine or cosine and the squad no division; the one division, the
// segment's parameter, stays a division (a reciprocal would change its
// bits). The floor does what its line says: the same key kinds and
// records, the same squad function, the same search and division.
// Every row and its yardstick run in 15 alternating rounds of 0.05 s (each
// row once a round, the order reversed every other round), and each ratio
// is the median of each run's rate over that of its yardstick's run beside
// it: run once each, one after the other, the two sides met the shared
// machine at different moments, whose speed moves within a run (in one run
// the plain loop went 18.1 to 22.1 M/s from round to round, the
// interpolators 14.5 to 20.2). Release, core 1, load 11-12.5, five runs
// each way in the same minutes against the same libraries, quiet and with a
// busy loop on the core for 40 % of the run (which moves rows timed in
// processor time little): the interpolators 0.87-0.88x in rounds, quiet or
// loaded (run once each 0.90-0.92x quiet, 0.88-1.03x loaded), the slerp
// 1.79-1.84x (1.77-2.01x), the remembered index 178-181x (231-275x: its
// yardstick, the same code, runs 450-476k queries a second in this program
// and 300-320k in the build before, as slow there at 0.05 s a run as at
// 0.2 s: where the code lies, not the rounds). The program takes 8-10 s at
// --benchmark_min_time=0.2 (the rounds keep their own time).
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/curves/KyTransformInterpolator.h"
#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/keys/KyTransformData.h"

namespace {

using Key = KyAnimationKey;
using Q = tov::Quaternion;

constexpr uint32_t kKeys = 10000;
constexpr uint32_t kQueries = 1000;

KyAnimationKey* LinearCurve() {
    KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(kKeys);
    auto* records = static_cast<KyFloatKeyLinear*>(keys);
    for (uint32_t i = 0; i < kKeys; ++i) {
        records[i].m_time = 0.1f * static_cast<float>(i);
        records[i].m_value = std::sin(0.01f * static_cast<float>(i));
    }
    return keys;
}

// One playback of the whole curve in kQueries forward steps.
void Playback(benchmark::State& state, bool remember) {
    KyAnimationKey* keys = LinearCurve();
    const float span = 0.1f * (kKeys - 1);
    for (auto _ : state) {
        uint32_t last = 0;
        float sum = 0.0f;
        for (uint32_t q = 0; q < kQueries; ++q) {
            if (!remember) last = 0;
            const float time = span * static_cast<float>(q) / kQueries;
            sum += KyFloatKey::GenInterp(time, keys, Key::KEY_LINEAR, kKeys, last,
                                         sizeof(KyFloatKeyLinear));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueries);
    Key::GetDeleteFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(keys);
}
void BM_PlaybackRememberedIndex(benchmark::State& state) {
    Playback(state, true);
}
void BM_PlaybackSearchFromStart(benchmark::State& state) {
    Playback(state, false);
}

// ---- Slerp.

constexpr uint32_t kPairs = 4096;

struct Pairs {
    std::vector<Q> p, q;
    std::vector<float> t;
    Pairs() {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
        for (uint32_t i = 0; i < kPairs; ++i) {
            for (std::vector<Q>* side : {&p, &q}) {
                Q value{unit(random), unit(random), unit(random), unit(random)};
                value.Normalize();
                side->push_back(value);
            }
            // Both slerps take the short way: the same hemisphere.
            if (p.back().Dot(q.back()) < 0.0f) q.back() = -q.back();
            t.push_back(fraction(random));
        }
    }
};
const Pairs& SharedPairs() {
    static const Pairs pairs;
    return pairs;
}

void BM_EngineSlerp(benchmark::State& state) {
    const Pairs& pairs = SharedPairs();
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t i = 0; i < kPairs; ++i) sum += Q::Slerp(pairs.t[i], pairs.p[i], pairs.q[i]).w;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPairs);
}

void BM_EigenSlerp(benchmark::State& state) {
    const Pairs& pairs = SharedPairs();
    std::vector<Eigen::Quaternionf> p, q;
    for (uint32_t i = 0; i < kPairs; ++i) {
        p.emplace_back(pairs.p[i].w, pairs.p[i].x, pairs.p[i].y, pairs.p[i].z);
        q.emplace_back(pairs.q[i].w, pairs.q[i].x, pairs.q[i].y, pairs.q[i].z);
    }
    for (auto _ : state) {
        float sum = 0.0f;
        for (uint32_t i = 0; i < kPairs; ++i) sum += p[i].slerp(pairs.t[i], q[i]).w();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kPairs);
}

// ---- Transform interpolators.

constexpr uint32_t kInterpolators = 1000;
constexpr uint32_t kChannelKeys = 8;
constexpr uint32_t kFrames = 240;
constexpr float kFrameTime = 1.0f / 60.0f;

KyPointer<KyTransformData> TransformCurves(uint32_t seed) {
    KyPointer<KyTransformData> data = new KyTransformData();
    KyAnimationKey* rotations =
        Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_TCB)(kChannelKeys);
    KyAnimationKey* positions =
        Key::GetNewFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER)(kChannelKeys);
    KyAnimationKey* scales = Key::GetNewFunction(Key::CONTENT_FLOAT, Key::KEY_LINEAR)(kChannelKeys);
    for (uint32_t i = 0; i < kChannelKeys; ++i) {
        const float time = 0.5f * static_cast<float>(i);
        auto& r = static_cast<KyRotKeyTCB*>(rotations)[i];
        r = {};
        r.m_time = time;
        const float angle = 0.4f * static_cast<float>(i + seed % 5);
        r.m_quat = {std::cos(0.5f * angle), 0.0f, std::sin(0.5f * angle), 0.0f};
        auto& p = static_cast<KyPoint3KeyBezier*>(positions)[i];
        p = {};
        p.m_time = time;
        p.m_value = {static_cast<float>(i), 0.5f * static_cast<float>(seed % 7), -1.0f};
        p.m_outTangent = {1.0f, 0.0f, 0.5f};
        p.m_inTangent = {0.5f, 0.25f, 0.0f};
        auto& s = static_cast<KyFloatKeyLinear*>(scales)[i];
        s.m_time = time;
        s.m_value = 1.0f + 0.1f * static_cast<float>(i);
    }
    Key::GetFillDerivedFunction(Key::CONTENT_ROTATION, Key::KEY_TCB)(rotations, kChannelKeys,
                                                                     sizeof(KyRotKeyTCB));
    Key::GetFillDerivedFunction(Key::CONTENT_POINT3, Key::KEY_BEZIER)(positions, kChannelKeys,
                                                                      sizeof(KyPoint3KeyBezier));
    data->SetRotKeys(rotations, kChannelKeys, Key::KEY_TCB);
    data->SetPosKeys(positions, kChannelKeys, Key::KEY_BEZIER);
    data->SetScaleKeys(scales, kChannelKeys, Key::KEY_LINEAR);
    return data;
}

float FrameTime(uint32_t frame) {
    const float span = 0.5f * (kChannelKeys - 1);
    return std::fmod(kFrameTime * static_cast<float>(frame), span);
}

void BM_TransformInterpolators(benchmark::State& state) {
    std::vector<KyPointer<KyTransformInterpolator>> interpolators;
    for (uint32_t i = 0; i < kInterpolators; ++i) {
        interpolators.push_back(new KyTransformInterpolator());
        interpolators.back()->SetTransformData(TransformCurves(i));
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        const float time = FrameTime(++frame % kFrames);
        float sum = 0.0f;
        KyQuatTransform value;
        for (auto& interpolator : interpolators) {
            interpolator->Update(time, nullptr, value);
            sum += value.m_kTranslate.x + value.m_kRotate.w + value.m_fScale;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInterpolators);
}

// The same keys evaluated inline: the forward index, the Bezier cubic, the
// squad and the lerp, with no tables, no objects and no caching.
void BM_TransformPlainLoop(benchmark::State& state) {
    std::vector<KyPointer<KyTransformData>> curves;
    for (uint32_t i = 0; i < kInterpolators; ++i) curves.push_back(TransformCurves(i));
    struct Cursor {
        const KyRotKeyTCB* rotations;
        const KyPoint3KeyBezier* positions;
        const KyFloatKeyLinear* scales;
        uint32_t index = 0;
    };
    std::vector<Cursor> cursors;
    for (const auto& data : curves) {
        uint32_t count;
        Key::KeyType type;
        uint8_t stride;
        cursors.push_back(
            {static_cast<const KyRotKeyTCB*>(data->GetRotKeys(count, type, stride)),
             static_cast<const KyPoint3KeyBezier*>(data->GetPosKeys(count, type, stride)),
             static_cast<const KyFloatKeyLinear*>(data->GetScaleKeys(count, type, stride))});
    }
    uint32_t frame = 0;
    for (auto _ : state) {
        const float time = FrameTime(++frame % kFrames);
        float sum = 0.0f;
        for (Cursor& cursor : cursors) {
            uint32_t i = cursor.index;
            if (time < cursor.scales[i].m_time) i = 0;
            while (i + 2 < kChannelKeys && cursor.scales[i + 1].m_time < time) ++i;
            cursor.index = i;
            const float u = (time - cursor.scales[i].m_time) /
                            (cursor.scales[i + 1].m_time - cursor.scales[i].m_time);
            const KyPoint3KeyBezier& p = cursor.positions[i];
            // The whole position, as the interpolator makes it (one axis alone
            // would leave two thirds of the Hermite arithmetic out).
            const KyPoint3 position{
                p.m_value.x + u * (p.m_outTangent.x + u * (p.m_a.x + u * p.m_b.x)),
                p.m_value.y + u * (p.m_outTangent.y + u * (p.m_a.y + u * p.m_b.y)),
                p.m_value.z + u * (p.m_outTangent.z + u * (p.m_a.z + u * p.m_b.z))};
            benchmark::DoNotOptimize(position);
            const float x = position.x;
            const KyRotKeyTCB& r0 = cursor.rotations[i];
            const KyRotKeyTCB& r1 = cursor.rotations[i + 1];
            Q rotation;
            Q::Squad(rotation, u, r0.m_quat, r0.m_a, r1.m_b, r1.m_quat);
            const float scale =
                (1.0f - u) * cursor.scales[i].m_value + u * cursor.scales[i + 1].m_value;
            sum += x + rotation.w + scale;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kInterpolators);
}

// The rounds each row runs and the least time of each run (see the top).
constexpr int kRounds = 15;
constexpr double kRoundTime = 0.05;

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    // Each row and its yardstick in alternating short rounds (see the top).
    bench::RegisterRounds({{"BM_PlaybackRememberedIndex", BM_PlaybackRememberedIndex},
                           {"BM_PlaybackSearchFromStart", BM_PlaybackSearchFromStart},
                           {"BM_EngineSlerp", BM_EngineSlerp},
                           {"BM_EigenSlerp", BM_EigenSlerp},
                           {"BM_TransformInterpolators", BM_TransformInterpolators},
                           {"BM_TransformPlainLoop", BM_TransformPlainLoop}},
                          kRounds, kRoundTime, benchmark::kNanosecond);
    return bench::RunWithRatios(
        argc, argv,
        {{bench::RoundName("BM_PlaybackRememberedIndex", kRoundTime),
          bench::RoundName("BM_PlaybackSearchFromStart", kRoundTime), 50.0, true},
         {bench::RoundName("BM_EngineSlerp", kRoundTime),
          bench::RoundName("BM_EigenSlerp", kRoundTime), 1.5, true},
         {bench::RoundName("BM_TransformInterpolators", kRoundTime),
          bench::RoundName("BM_TransformPlainLoop", kRoundTime), 0.8, true}});
}
