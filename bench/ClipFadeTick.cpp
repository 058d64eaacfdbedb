// links: presentation
// The clip-fade effect's Tick at 60 Hz with 5,000 registered nodes in its
// 19 slot groups, 500 node timers running and every group fading, against
// the same arithmetic over flat arrays (the timers' values written, then
// each group's members bounded by its value): what the effect's maps and
// registry look-ups add. Every group fading gives every node a timer, so
// the effect writes each node's property twice a Tick (its timer, then its
// group's bound) where the flat loop writes 500 timers and the members.
//
// Goal: the effect's Tick at least 0.25 of the flat loop's rate; the
// counter frame_share_of_60Hz is a Tick's time over 16.7 ms.
// Measured (Release, core 5 of a shared machine, load 11-18, alternating
// with the build before): 0.44-0.49 (Tick 13-15 us, flat loop 6.4 us),
// from 0.24-0.26 while each timer worked out its own value (5,000
// divisions a Tick). Timers started together share one clock, so a Tick
// does the arithmetic once a clock (519 here) and each timer only writes
// its clock's value; what is left is the two passes over the nodes'
// properties, each bound by memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "game/presentation/render/ClipFadeEffect.h"

namespace {

constexpr int kNodes = 5000, kTimers = 500, kGroups = 19;
constexpr float kFrame = 1.0f / 60.0f;
// Long enough that no fade ends while the bench runs.
constexpr float kLong = 1.0e6f;

void Report(benchmark::State& state) {
    state.counters["frame_share_of_60Hz"] =
        benchmark::Counter(double(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

std::vector<KyPointer<KyMesh>> Nodes(std::vector<KyCustomProperty*>& properties) {
    std::vector<KyPointer<KyMesh>> nodes;
    for (int i = 0; i < kNodes; ++i) {
        KyPointer<KyMesh> mesh = new KyMesh();
        auto* property = new KyCustomProperty();
        property->m_uValue = uint32_t(i % kGroups);
        property->m_fValue = 0.5f;
        mesh->AttachProperty(property);
        properties.push_back(property);
        nodes.push_back(mesh);
    }
    return nodes;
}

void BM_ClipFadeTick(benchmark::State& state) {
    std::vector<KyCustomProperty*> properties;
    std::vector<KyPointer<KyMesh>> nodes = Nodes(properties);
    TQClipFadeEffect& effect = TQClipFadeEffect::Get();
    for (size_t i = 0; i < nodes.size(); ++i) effect.RegisterNode(nodes[i], properties[i]);
    for (int i = 0; i < kTimers; ++i) {
        if (i % 2 == 0) effect.StartNodeFadeIn(nodes[size_t(i * 10)], kLong, false);
        else effect.StartNodeFadeOut(nodes[size_t(i * 10)], kLong, false);
    }
    for (uint16_t g = 0; g < kGroups; ++g) {
        if (g % 2 == 0) effect.FadeInGroup(g, kLong);
        else effect.FadeOutGroup(g, kLong);
    }
    for (auto _ : state) effect.Tick(kFrame);
    Report(state);
    TQClipFadeEffect::Destroy();
}
BENCHMARK(BM_ClipFadeTick)->Unit(benchmark::kMicrosecond);

void BM_FlatFadeLoop(benchmark::State& state) {
    std::vector<KyCustomProperty*> properties;
    std::vector<KyPointer<KyMesh>> nodes = Nodes(properties);
    struct Timer {
        KyCustomProperty* property;
        float remaining, duration;
        bool in;
    };
    struct Group {
        float remaining, duration, value;
        bool in;
        std::vector<KyCustomProperty*> members;
    };
    std::vector<Timer> timers;
    for (int i = 0; i < kTimers; ++i) timers.push_back({properties[size_t(i * 10)], kLong, kLong, i % 2 == 0});
    std::vector<Group> groups(kGroups);
    for (int g = 0; g < kGroups; ++g) groups[size_t(g)] = {kLong, kLong, 0.0f, g % 2 == 0, {}};
    for (KyCustomProperty* property : properties) groups[property->m_uValue].members.push_back(property);
    for (auto _ : state) {
        for (Timer& timer : timers) {
            timer.remaining = std::max(timer.remaining - kFrame, 0.0f);
            const float left = std::clamp(timer.remaining / timer.duration, 0.000001f, 1.0f);
            timer.property->m_fValue = timer.in ? 1.0f - left : left;
        }
        for (Group& group : groups) {
            group.remaining = std::max(group.remaining - kFrame, 0.0f);
            group.value = group.in ? 1.0f - group.remaining / group.duration : group.remaining / group.duration;
            for (KyCustomProperty* property : group.members) {
                if (group.in && property->m_fValue < group.value) property->m_fValue = group.value;
                if (!group.in && property->m_fValue >= group.value) property->m_fValue = group.value;
            }
        }
        benchmark::ClobberMemory();
    }
    Report(state);
}
BENCHMARK(BM_FlatFadeLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::KyMeshEngineScope engine;
    return bench::RunWithRatios(argc, argv, {{"BM_ClipFadeTick", "BM_FlatFadeLoop", 0.25}});
}
