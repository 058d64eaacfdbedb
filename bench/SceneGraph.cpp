// links: kymain
// A generated scene of 50,000 nodes (a root, 100 groups of 499 leaves each,
// named, every tenth with a tag): loading its file from memory against
// fread of the same bytes, and a full update of the tree against the same
// transform compositions and bound merges over a flat array.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/KyEngineScope.h"
#include "bench/RatioReporter.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/InternedString.h"

namespace {

// With the root and the group nodes the tree comes to 1 + 100 * (1 + 499) = 50,001 objects, which
// is the item count BM_SceneFullUpdate reports.
constexpr int kGroups = 100;
constexpr int kLeavesPerGroup = 499;

class Leaf : public KyAVObject {
public:
    // Puts a sphere of radius 0.5 at the leaf's world transform. BM_FlatArrayUpdate uses the same
    // sphere, so change both together or the two no longer do equal work.
    void UpdateWorldBound() override { m_kWorldBound.Update({{0, 0, 0}, 0.5f}, m_kWorld); }
};

// The flag picks the leaf type: Leaf objects with a bound for the update, plain KyNode leaves for
// the scene that is saved to a stream, since Leaf adds no streaming code of its own.
KyPointer<KyNode> BuildScene(bool withLeafBounds) {
    KyPointer<KyNode> root = new KyNode();
    root->SetName(KyFixedString("Root"));
    for (int g = 0; g < kGroups; ++g) {
        KyPointer<KyNode> group = new KyNode(kLeavesPerGroup);
        group->SetName(KyFixedString(("Group" + std::to_string(g)).c_str()));
        group->SetTranslate({static_cast<float>(g), 0, 0});
        for (int l = 0; l < kLeavesPerGroup; ++l) {
            // The cast gives both arms of the conditional one pointer type, as Leaf and KyNode
            // don't convert to each other.
            KyPointer<KyAVObject> leaf = withLeafBounds ? static_cast<KyAVObject*>(new Leaf()) : new KyNode();
            // The running number keeps leaf names distinct across groups: g = 2, l = 3 gives
            // Leaf1001.
            leaf->SetName(KyFixedString(("Leaf" + std::to_string(g * kLeavesPerGroup + l)).c_str()));
            leaf->SetTranslate({0, static_cast<float>(l) * 0.1f, 1});
            // Tags l = 0, 10, up to 490, so 50 leaves in each group and 5,000 in the scene.
            if (l % 10 == 0) leaf->AddExtraData(new KyIntegerExtraData(l));
            group->AttachChild(leaf);
        }
        root->AttachChild(group);
    }
    return root;
}

// The scene is built and saved once, on the first call, and both loading benchmarks call this
// before their loops, so that cost stays out of the timings.
std::vector<char>& SceneBytes() {
    static std::vector<char> bytes = [] {
        KyStream stream;
        stream.InsertObject(BuildScene(false));
        char* buffer = nullptr;
        uint32_t size = 0;
        stream.Save(buffer, size);
        // Copied before the buffer that Save handed over goes back through tov::Free.
        std::vector<char> copy(buffer, buffer + size);
        tov::Free(buffer);
        return copy;
    }();
    return bytes;
}

void BM_KyfLoadFromMemory(benchmark::State& state) {
    const std::vector<char>& bytes = SceneBytes();
    for (auto _ : state) {
        // A new stream for each iteration, so no load starts with the objects of the last;
        // destroying it is timed too.
        KyStream stream;
        benchmark::DoNotOptimize(stream.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_KyfLoadFromMemory)->Unit(benchmark::kMillisecond);

// The anchor: reading the same bytes back from a file.
void BM_FreadSceneBytes(benchmark::State& state) {
    const std::vector<char>& bytes = SceneBytes();
    const std::string path = std::string(P_tmpdir) + "/fv_bench_scene.kyf";
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    std::vector<char> into(bytes.size());
    for (auto _ : state) {
        // Opening and closing are timed along with the read; the file itself is written once,
        // before the loop.
        FILE* in = std::fopen(path.c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(into.data(), 1, into.size(), in));
        std::fclose(in);
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FreadSceneBytes)->Unit(benchmark::kMillisecond);

void BM_SceneFullUpdate(benchmark::State& state) {
    KyPointer<KyNode> root = BuildScene(true);
    KyPointer<KyUpdateProcess> process = new KyUpdateProcess();
    process->m_bUpdateControllers = true;
    float time = 0;
    for (auto _ : state) {
        // The time advances before it is stored, so the first update sees 1/60 and not 0.
        process->m_fTime = time += 1.0f / 60;
        root->Update(*process);
        benchmark::DoNotOptimize(root->GetWorldBound().radius);
    }
    state.SetItemsProcessed(state.iterations() * (1 + kGroups * (1 + kLeavesPerGroup)));
}
BENCHMARK(BM_SceneFullUpdate)->Unit(benchmark::kMillisecond);

// The anchor: the same compositions and merges over a flat array in
// parent-first order.
void BM_FlatArrayUpdate(benchmark::State& state) {
    struct Entry {
        // Index of the parent, -1 for the root. A parent stands before its children in the array,
        // and both passes below rely on that.
        int32_t parent;
        KyTransform local;
        KyTransform world;
        KyBound bound;
    };
    std::vector<Entry> entries;
    entries.push_back({-1, {}, {}, {}});
    for (int g = 0; g < kGroups; ++g) {
        // Taken before the push, so it is the index the group is about to get: 1 for the first
        // group, 501 for the second.
        const int32_t group = static_cast<int32_t>(entries.size());
        Entry groupEntry{0, {}, {}, {}};
        groupEntry.local.translate = {static_cast<float>(g), 0, 0};
        entries.push_back(groupEntry);
        for (int l = 0; l < kLeavesPerGroup; ++l) {
            Entry leaf{group, {}, {}, {}};
            leaf.local.translate = {0, static_cast<float>(l) * 0.1f, 1};
            entries.push_back(leaf);
        }
    }
    for (auto _ : state) {
        // Going forward, a parent's world transform is ready before its children use it. The
        // zeroed radius marks a bound as not yet set for the backward pass.
        for (Entry& entry : entries) {
            entry.world = entry.parent < 0 ? entry.local : entries[entry.parent].world * entry.local;
            entry.bound.radius = 0;
        }
        // Going backward, a group has merged all its leaves before it is merged into the root. The
        // condition stops after index 1, because the root has no parent to merge into.
        for (size_t i = entries.size(); i-- > 1;) {
            Entry& entry = entries[i];
            // Only leaves still have a zero radius here; a group has taken its bound from its
            // leaves by now.
            if (entry.bound.radius == 0) entry.bound.Update({{0, 0, 0}, 0.5f}, entry.world);
            KyBound& parent = entries[entry.parent].bound;
            // The first child to arrive replaces the bound, because the center still holds the
            // value of the previous iteration.
            if (parent.radius == 0) parent = entry.bound;
            else parent.Merge(entry.bound);
        }
        benchmark::DoNotOptimize(entries[0].bound.radius);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(entries.size()));
}
BENCHMARK(BM_FlatArrayUpdate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Comes first so that the engine is up before a benchmark builds nodes, and goes down after
    // the last one has run.
    bench::KyEngineScope engine;
    benchmark::Initialize(&argc, argv);
    // Loads parse, create and link every object; the floors are loose marks
    // against regressions, not targets.
    bench::RatioReporter reporter({{"BM_KyfLoadFromMemory", "BM_FreadSceneBytes", 0.002},
                                   {"BM_SceneFullUpdate", "BM_FlatArrayUpdate", 0.1}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
