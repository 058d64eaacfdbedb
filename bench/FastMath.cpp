// links: tov
// The polynomial arctangent and the table square root against the standard
// library: time per call, and the largest error over the inputs as a counter.
#include "tov/Math/FastMath.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr size_t kInputs = 4096;

struct Pair {
    float y, x;
};

// Built once, on the first call, which RunAtan2 makes before its timed loop. The half step puts
// each angle mid-interval, so none is exactly 0 or at the ends: i = 2047 gives about -0.00077. The
// radius cycles through 0.5 to 6.5, so no pair is (0, 0).
const std::vector<Pair>& AnglePairs() {
    static const std::vector<Pair> pairs = [] {
        std::vector<Pair> made;
        for (size_t i = 0; i < kInputs; ++i) {
            double angle = -3.14159 + 6.28318 * (double(i) + 0.5) / kInputs;
            double radius = 0.5 + double(i % 7);
            made.push_back({float(radius * std::sin(angle)), float(radius * std::cos(angle))});
        }
        return made;
    }();
    return pairs;
}

const std::vector<float>& RootInputs() {
    static const std::vector<float> values = [] {
        std::vector<float> made;
        // The mantissa steps through [1, 2) and the exponent through -20 to 20. For i = 100 that
        // is 1.1953125 * 2^-2, about 0.2988. The periods 512 and 41 share no factor, so the 4096
        // values are all different, and none is zero.
        for (size_t i = 0; i < kInputs; ++i)
            made.push_back(std::ldexp(1.0f + float(i % 512) / 512.0f, int(i % 41) - 20));
        return made;
    }();
    return values;
}

template <typename Atan2>
void RunAtan2(benchmark::State& state, Atan2 atan2) {
    const auto& pairs = AnglePairs();
    for (auto _ : state) {
        for (const Pair& p : pairs) benchmark::DoNotOptimize(atan2(p.y, p.x));
    }
    // Measured after the timed loop, so it adds nothing to the time. The reference starts from the
    // same rounded floats, which keeps input rounding out of the error. The difference is not
    // wrapped: an answer on the other side of pi would count as nearly 2 pi.
    double largest = 0.0;
    for (const Pair& p : pairs) {
        largest = std::max(
            largest, std::fabs(double(atan2(p.y, p.x)) - std::atan2(double(p.y), double(p.x))));
    }
    state.counters["largest_error_rad"] = largest;
    state.SetItemsProcessed(int64_t(state.iterations() * pairs.size()));
}

template <typename Sqrt>
void RunSqrt(benchmark::State& state, Sqrt root) {
    tov::InitSqrtTable();
    const auto& values = RootInputs();
    for (auto _ : state) {
        for (float v : values) benchmark::DoNotOptimize(root(v));
    }
    double largest = 0.0;
    for (float v : values) {
        double exact = std::sqrt(double(v));
        // Relative, because the inputs span some twelve decades; exact is never zero here.
        largest = std::max(largest, std::fabs(double(root(v)) - exact) / exact);
    }
    state.counters["largest_relative_error"] = largest;
    state.SetItemsProcessed(int64_t(state.iterations() * values.size()));
    // Comes last because the error pass above still calls root.
    tov::ShutdownSqrtTable();
}

void BM_FastAtan2(benchmark::State& state) {
    RunAtan2(state, tov::FastAtan2);
}
void BM_StdAtan2(benchmark::State& state) {
    // The lambda picks the float overload, which the bare name of an overloaded function could
    // not.
    RunAtan2(state, [](float y, float x) { return std::atan2(y, x); });
}
void BM_TableSqrt(benchmark::State& state) {
    RunSqrt(state, tov::TableSqrt);
}
void BM_StdSqrt(benchmark::State& state) {
    RunSqrt(state, [](float v) { return std::sqrt(v); });
}

// The whole normalisation of an array of vectors, against dividing by std::sqrt.
void BM_NormalizePoint3Array(benchmark::State& state) {
    tov::InitSqrtTable();
    std::vector<float> vectors(3 * kInputs);
    // Components run from 0.5 to 96.5, so no vector has zero length.
    for (size_t i = 0; i < vectors.size(); ++i) vectors[i] = 0.5f + float(i % 97);
    for (auto _ : state) {
        tov::NormalizePoint3Array(vectors.data(), kInputs, 3 * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kInputs));
    tov::ShutdownSqrtTable();
}

void BM_NormalizeWithStdSqrt(benchmark::State& state) {
    std::vector<float> vectors(3 * kInputs);
    for (size_t i = 0; i < vectors.size(); ++i) vectors[i] = 0.5f + float(i % 97);
    for (auto _ : state) {
        for (size_t k = 0; k < kInputs; ++k) {
            float* v = &vectors[3 * k];
            float inverse = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            // Written back in place: after the first pass the inputs are already about unit
            // length.
            v[0] *= inverse;
            v[1] *= inverse;
            v[2] *= inverse;
        }
        // Nothing reads the vectors afterwards, so this keeps the stores from being optimised
        // away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kInputs));
}

BENCHMARK(BM_FastAtan2);
BENCHMARK(BM_StdAtan2);
BENCHMARK(BM_TableSqrt);
BENCHMARK(BM_StdSqrt);
BENCHMARK(BM_NormalizePoint3Array);
BENCHMARK(BM_NormalizeWithStdSqrt);

}  // namespace

BENCHMARK_MAIN();
