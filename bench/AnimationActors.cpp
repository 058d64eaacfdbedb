// links: kyanimation animgen
// Actors against their yardsticks: 100 actors of a 30-bone chain, each with
// a cross-fade running on its target line and one layered sequence, a frame
// of their KyActorManager::Update and their controller managers' pass; a
// 50-clip binary actor file read by KyKFMTool against reading its bytes
// (floor, goal 0.2); and an actor cloned for a cloned model against the
// same actor loaded afresh from its files (goal 20). The cloned model is
// cloned as a model is for a second entity: names kept and the clone's
// fix-ups run, so the actor's clone finds its model root and bones (a bare
// Clone() names nothing, and its actor bound to no node: 14-18x of a load
// once bound, 24-28x since the clone takes over the manager the model carries).
// The file read's floor is out of reach for any reader that builds the tool:
// the bytes copy in about 0.2 us (20 GB/s), while the file describes 50
// sequences, 98 transitions, 49 blend pairs and some 200 names, each an
// object or an interned name to make and, at the loop's end, release. A
// profile of the read (Release, pinned) puts a quarter in the heap (malloc,
// free, consolidation, the small-object pools), a fifth in interning names
// (hashing, the table's lock, strlen, release), a tenth in the tool's own
// tables and 7 % in taking the fields from the read buffer (since the file
// is read 4,096 bytes at a time rather than a file call a field: about 47 us
// to 44 us a file). At 0.2 a read would have 0.8 us: under 3 ns for each of
// some 350 objects and names, less than one heap allocation takes; the ratio
// is 0.003-0.004. The goal stays as the line asks; the figures say why it is
// not met.
// Counters: frame_share_of_60Hz, the 100 actors' frame over 16.7 ms on one
// core (goal at most 0.10), and allocations_per_frame after warm-up (goal 0,
// bench/AllocationCounter.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BoneChain.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/curves/KyTransformEvaluator.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "tools/animgen/KfmWriter.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"

namespace {

using Key = KyAnimationKey;

constexpr uint32_t kBones = 30;
constexpr uint32_t kKeys = 31;
constexpr float kStep = 1.0f / 60.0f;

using bench::BoneName;

KyPointer<KySequenceData> ChainClip(const char* name, float phase) {
    KyPointer<KySequenceData> clip = new KySequenceData(KyFixedString(name));
    clip->SetDuration(1.0f);
    for (uint32_t b = 0; b < kBones; ++b) {
        KyAnimationKey* keys = Key::GetNewFunction(Key::CONTENT_ROTATION, Key::KEY_LINEAR)(kKeys);
        for (uint32_t k = 0; k < kKeys; ++k) {
            const float time = static_cast<float>(k) / (kKeys - 1);
            const float angle = 0.3f * std::sin(6.283f * time + phase + 0.1f * b);
            auto* key = static_cast<KyRotKey*>(Key::GetKeyAt(keys, k, sizeof(KyRotKeyLinear)));
            key->m_time = time;
            key->m_quat = {std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle)};
        }
        auto* evaluator = new KyTransformEvaluator();
        evaluator->SetRotKeys(keys, kKeys, Key::KEY_LINEAR);
        evaluator->SetIDTag(KyFixedString(BoneName(b).c_str()), KyFixedString(),
                            KyFixedString("KyTransformController"), KyFixedString(), KyFixedString());
        clip->AddEvaluator(evaluator);
    }
    clip->SortEvaluators();
    return clip;
}

// Three clips; 1 → 2 a cross-fade that outlasts the measurement.
KyPointer<KyKFMTool> ActorTool(uint32_t clips) {
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    tool->SetModelPath(KyFixedString("chain.kyf"));
    tool->SetModelRoot(KyFixedString("Root"));
    for (uint32_t id = 1; id <= clips; ++id) {
        tool->AddSequence(id, KyFixedString(("clip" + std::to_string(id) + ".kf").c_str()), 0);
        tool->GetSequence(id)->m_kName = KyFixedString(("clip" + std::to_string(id)).c_str());
        if (id > 1) {
            tool->SetTransition(id - 1, id, KyKFMTool::TRANSITION_CROSSFADE, 1.0e6f);
            tool->SetTransition(id, id - 1, KyKFMTool::TRANSITION_BLEND, 0.25f);
            tool->AddBlendPair(id, id - 1, KyFixedString("end"), KyFixedString("start"));
        }
    }
    return tool;
}

// ---- 100 actors: a transition running and a layered sequence.

constexpr uint32_t kActors = 100;

struct Crowd {
    KyPointer<KyKFMTool> tool = ActorTool(3);
    std::vector<KyPointer<KyNode>> roots;
    std::vector<KyPointer<KyActorManager>> actors;
    float time = 0.0f;

    Crowd() {
        KyPointer<KySequenceData> clips[3] = {ChainClip("clip1", 0.0f), ChainClip("clip2", 1.0f),
                                              ChainClip("clip3", 2.0f)};
        for (uint32_t a = 0; a < kActors; ++a) {
            roots.push_back(bench::BoneChain("Root", kBones));
            KyPointer<KyActorManager> actor = KyActorManager::Create(tool, nullptr, false, false);
            actor->ChangeModelRoot(roots.back());
            for (uint32_t id = 1; id <= 3; ++id) actor->ChangeSequence(id, clips[id - 1]);
            actor->SetTargetAnimation(1);
            actor->Update(0.0f);
            actor->SetTargetAnimation(2);
            actor->ActivateSequence(3, 1, 0.5f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, -1.0f, 0.0f);
            actors.push_back(actor);
        }
    }
    void Frame() {
        time += kStep;
        for (const auto& actor : actors) {
            actor->Update(time);
            actor->GetControllerManager()->Update(time);
        }
    }
};

void BM_HundredActorsFrame(benchmark::State& state) {
    Crowd crowd;
    for (int i = 0; i < 10; ++i) crowd.Frame();
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) crowd.Frame();
    const int64_t blocks = bench::HeapBlocks() - before;
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] =
        static_cast<double>(blocks) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.counters["in_transition"] = crowd.actors[0]->GetTransitionState();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kActors);
}
BENCHMARK(BM_HundredActorsFrame)->Unit(benchmark::kMillisecond);

// ---- A 50-clip actor file read, against reading its bytes.

const kyf::Bytes& FiftyClipFile() {
    static const kyf::Bytes bytes = animgen::WriteKfmBinary(*ActorTool(50), animgen::KfmForm{});
    return bytes;
}

void BM_ReadBinaryKfm(benchmark::State& state) {
    const kyf::Bytes& bytes = FiftyClipFile();
    for (auto _ : state) {
        KyPointer<KyKFMTool> tool = new KyKFMTool();
        animgen::BytesFile file(bytes);
        benchmark::DoNotOptimize(tool->ReadFile(file, "bench\\actor.kfm"));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadBinaryKfm);

void BM_ReadKfmBytes(benchmark::State& state) {
    const kyf::Bytes& bytes = FiftyClipFile();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        animgen::BytesFile file(bytes);
        benchmark::DoNotOptimize(file.Read(copy.data(), static_cast<uint32_t>(copy.size())));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadKfmBytes);

// ---- An actor cloned, against the same actor loaded from its files.

struct ActorFiles {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "fv_bench_actor";
    std::string kfm;
    ActorFiles() {
        std::filesystem::create_directories(folder);
        KyPointer<KyKFMTool> tool = ActorTool(3);
        auto save = [&](const char* name, KyObject* object) {
            KyStream stream;
            stream.InsertObject(object);
            stream.Save((folder / name).string().c_str());
        };
        KyPointer<KyNode> chain = bench::BoneChain("Root", kBones);
        save("chain.kyf", chain);
        for (uint32_t id = 1; id <= 3; ++id) {
            KyPointer<KySequenceData> clip = ChainClip(("clip" + std::to_string(id)).c_str(), 0.5f * id);
            save(("clip" + std::to_string(id) + ".kf").c_str(), clip);
        }
        kfm = (folder / "actor.kfm").string();
        const kyf::Bytes bytes = animgen::WriteKfmBinary(*tool, animgen::KfmForm{});
        std::FILE* out = std::fopen(kfm.c_str(), "wb");
        if (out != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
    ~ActorFiles() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    KyActorManager* Load() const {
        KyPointer<KyKFMTool> tool = new KyKFMTool();
        tov::File* file = tov::File::GetFile(kfm.c_str(), tov::kFileReadBinary, 4096, false);
        if (file == nullptr) return nullptr;
        const std::string windows = tov::FilePath::ToNativeSeparators(kfm.c_str()).c_str();
        const uint32_t result = tool->ReadFile(*file, windows.c_str());
        delete file;
        return result == 0 ? KyActorManager::Create(tool, windows.c_str(), false, true) : nullptr;
    }
};

void BM_LoadActorFromFiles(benchmark::State& state) {
    ActorFiles files;
    for (auto _ : state) {
        KyPointer<KyActorManager> actor = files.Load();
        if (actor == nullptr) {
            state.SkipWithError("the actor's files do not load");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LoadActorFromFiles)->Unit(benchmark::kMicrosecond);

void BM_CloneActor(benchmark::State& state) {
    ActorFiles files;
    KyPointer<KyActorManager> actor = files.Load();
    if (actor == nullptr) {
        state.SkipWithError("the actor's files do not load");
        return;
    }
    // The cloned model keeps its names: the actor finds its model root and
    // bones by name, and a clone without them binds to no node at all.
    auto cloneOnce = [&actor]() {
        KyCloneContext context;
        context.m_copyType = KyCloneContext::kCopyExact;
        KyPointer<KyObject> root = actor->GetModelRoot()->CloneWithProcess(context);
        return KyPointer<KyActorManager>(actor->Clone(static_cast<KyAVObject*>(root.Get()), false));
    };
    {
        KyPointer<KyActorManager> probe = cloneOnce();
        if (probe == nullptr || probe->GetControllerManager() == nullptr ||
            probe->GetControllerManager()->GetTarget() == nullptr) {
            state.SkipWithError("the cloned actor is bound to no model");
            return;
        }
    }
    for (auto _ : state) {
        KyPointer<KyActorManager> clone = cloneOnce();
        benchmark::DoNotOptimize(clone.Get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CloneActor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    // The clips' files load through the animation classes' loaders.
    KyAnimationLibrary::Init();
    const int result = bench::RunWithRatios(argc, argv,
                                            {{"BM_ReadBinaryKfm", "BM_ReadKfmBytes", 0.2},
                                             {"BM_CloneActor", "BM_LoadActorFromFiles", 20.0}});
    KyAnimationLibrary::Shutdown();
    return result;
}
