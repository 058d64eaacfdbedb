// links: kyanimation animgen
// Actors against their yardsticks: 100 actors of a 30-bone chain, each with
// a cross-fade running on its target line and one layered sequence, a frame
// of their KyActorManager::Update and their controller managers' pass; a
// 50-clip binary actor file read by KyKFMTool against the least reader of
// the same bytes (floor, goal 0.2); and an actor cloned for a cloned model
// against the same actor loaded afresh from its files (goal 20). The cloned
// model is cloned as a model is for a second entity: names kept and the
// clone's fix-ups run, so the actor's clone finds its model root and bones
// (a bare Clone() names nothing, and its actor bound to no node: 14-18x of
// a load once bound, 24-28x since the clone takes over the manager the
// model carries; 19.4-21.2x once the scene stream copied a load's fields in
// place, which made the load from files about a seventh faster; 28-30x since
// the bench's thread has the small-block caches the program's main thread
// has, see KyEngineScope.h).
// The file read's floor, BM_ReadKfmLeastObjects, is the least any reader
// that keeps what the file says must do: it takes the same bytes from the
// same kind of file made in the loop, walks the records of the file's own
// version in place (one read of the whole file, no byte swapping, no check
// but the bytes left), makes one heap object for the actor, each sequence,
// each transition and each transition's block of blend pairs (one pair
// each here) and interns every name as a KyFixedString where its record
// keeps it (the text's next byte its terminator for the while), all in
// linked records freed at the end of the pass. It has none of the tool's
// maps, path rules, clamps or refusals, and uses none of its code. Before
// the loop both read the file once and must hold the same counts of
// sequences, transitions, pairs, chain entries, groups, layers and names
// (50, 98, 49, 0, 0, 0, 201), else the row fails. Copying the bytes (the
// old floor, 0.2 us at 20 GB/s) does none of the work any reader that
// builds the tool must do, so it was no fair yardstick: at 0.2 of it a read
// would have had under 3 ns for each of some 350 objects and names, less
// than one heap allocation takes. Its ratio (0.003-0.01) is printed
// without a goal.
// Figures (Release, core 1, load 10-12, alternating with main's build): the
// tool reads the file in 34-39 us (44-48 us before its reader took fields
// with copies of a known size, made names in place and stopped searching
// its maps twice), the least reader in 22-24 us: 0.58-0.68 of the floor.
// A profile of the tool's read puts 43 % in the heap (malloc, free,
// consolidation, the small-object pools the names live in), a quarter in
// interning (hash, the table's lock, strlen, release), 7 % in its maps and
// a fifth in its own walk; the floor's is 45 % heap, 43 % interning and a
// tenth its walk. The gap is the maps' 148 nodes and the tool's checks.
// Counters: frame_share_of_60Hz, the 100 actors' frame over 16.7 ms on one
// core (goal at most 0.10), and allocations_per_frame after warm-up (goal 0,
// bench/AllocationCounter.h).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "BoneChain.h"
#include "KyEngineScope.h"
#include "ProcessTemp.h"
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

// ---- The least reader of the same bytes: the file's records walked in
// place and made into the objects and names any reader that keeps them
// must make, each name made where its record keeps it, and all released at
// the end of each pass. No tables, no checks beyond the bytes left.

namespace least {

// One heap block of records, each made in place as it is read; `made`
// counts those made, the ones the block destroys.
template <typename T>
struct Block {
    T* at = nullptr;
    uint32_t made = 0;
    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        for (uint32_t i = 0; i < made; ++i) at[i].~T();
        ::operator delete(at);
    }
    void Reserve(uint32_t count) { at = count != 0 ? static_cast<T*>(::operator new(sizeof(T) * count)) : nullptr; }
};

struct Pair {
    KyFixedString start;
    KyFixedString target;
};
struct Chain {
    uint32_t sequence;
    float duration;
};
struct Transition {
    uint32_t destination;
    uint32_t type;
    Transition* next;
    float duration = 0.0f;
    Block<Pair> pairs{};
    Block<Chain> chain{};
};
struct Sequence {
    uint32_t id;
    KyFixedString filename;
    KyFixedString name;
    Sequence* next;
    Transition* transitions = nullptr;
    ~Sequence() {
        while (transitions != nullptr) delete std::exchange(transitions, transitions->next);
    }
};
struct Layer {
    uint32_t sequence;
    int32_t priority;
    float weight;
    float easeIn;
    float easeOut;
    int32_t synchronize;
    uint8_t flag;
};
struct Group {
    uint32_t id;
    KyFixedString name;
    Group* next;
    Block<Layer> layers{};
};
struct Actor {
    KyFixedString basePath;
    KyFixedString modelPath;
    KyFixedString modelRoot;
    uint32_t syncType = 0;
    uint32_t nonSyncType = 0;
    float syncDuration = 0.0f;
    float nonSyncDuration = 0.0f;
    Sequence* sequences = nullptr;
    Group* groups = nullptr;
    ~Actor() {
        while (sequences != nullptr) delete std::exchange(sequences, sequences->next);
        while (groups != nullptr) delete std::exchange(groups, groups->next);
    }
};

// The fields of the current version's binary form in this machine's byte
// order, each bounded by the bytes left. A text is interned where it lies,
// its next byte made its terminator for the while.
class Walk {
public:
    Walk(uint8_t* at, uint8_t* end) : m_at(at), m_end(end) {}
    bool Good() const { return m_good; }
    template <typename T>
    T Field() {
        T value{};
        if (m_end - m_at < static_cast<ptrdiff_t>(sizeof(T))) {
            m_good = false;
            return value;
        }
        std::memcpy(&value, m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    // A count of records of at least `bytes` each.
    uint32_t Count(uint32_t bytes) {
        const uint32_t count = Field<uint32_t>();
        if (static_cast<uint64_t>(count) * bytes <= static_cast<uint64_t>(m_end - m_at)) return count;
        m_good = false;
        return 0;
    }
    // A length of 2^31 or more is no text where `bigIsEmpty`.
    KyFixedString Text(bool bigIsEmpty) {
        const uint32_t length = Field<uint32_t>();
        if (!m_good || length == 0 || (bigIsEmpty && length >= 0x80000000u)) return KyFixedString();
        if (static_cast<uint64_t>(m_end - m_at) < length) {
            m_good = false;
            return KyFixedString();
        }
        char* text = reinterpret_cast<char*>(m_at);
        const char after = text[length];
        text[length] = '\0';
        KyFixedString name(text);
        text[length] = after;
        m_at += length;
        return name;
    }
    // Past the header line.
    bool Line() {
        auto* newline = static_cast<uint8_t*>(std::memchr(m_at, '\n', static_cast<size_t>(m_end - m_at)));
        if (newline == nullptr) return m_good = false;
        m_at = newline + 1;
        return true;
    }

private:
    uint8_t* m_at;
    uint8_t* m_end;
    bool m_good = true;
};

// The folder of the file's name, as the actor's base path.
KyFixedString BasePath(const char* filename) {
    const char* slash = std::strrchr(filename, '\\');
    if (slash == nullptr) return KyFixedString("");
    char base[tov::File::kMaxPath + 1];
    const size_t length = std::min<size_t>(static_cast<size_t>(slash - filename) + 1, tov::File::kMaxPath);
    std::memcpy(base, filename, length);
    base[length] = '\0';
    return KyFixedString(base);
}

// The whole file into one block (a byte more, for the last text's
// terminator), then its records; null for a file it cannot walk.
std::unique_ptr<Actor> Read(tov::File& file, const char* filename) {
    const uint32_t size = file.GetSize();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size + 1]);
    if (file.Read(bytes.get(), size) != size) return nullptr;
    Walk in(bytes.get(), bytes.get() + size);
    if (!in.Line() || in.Field<uint8_t>() != (tov::File::kHostIsBigEndian ? 0 : 1)) return nullptr;
    std::unique_ptr<Actor> actor(new Actor{BasePath(filename), in.Text(true), in.Text(false)});
    actor->syncType = in.Field<uint32_t>();
    actor->nonSyncType = in.Field<uint32_t>();
    actor->syncDuration = in.Field<float>();
    actor->nonSyncDuration = in.Field<float>();
    for (uint32_t s = in.Count(16); s != 0 && in.Good(); --s) {
        auto* sequence = new Sequence{in.Field<uint32_t>(), in.Text(true), in.Text(true), actor->sequences};
        actor->sequences = sequence;
        for (uint32_t t = in.Count(8); t != 0 && in.Good(); --t) {
            auto* transition = new Transition{in.Field<uint32_t>(), in.Field<uint32_t>(), sequence->transitions};
            sequence->transitions = transition;
            if (transition->type == KyKFMTool::TRANSITION_DEFAULT_SYNC ||
                transition->type == KyKFMTool::TRANSITION_DEFAULT_NONSYNC)
                continue;
            transition->duration = in.Field<float>();
            const uint32_t pairs = in.Count(8);
            transition->pairs.Reserve(pairs);
            for (; transition->pairs.made < pairs; ++transition->pairs.made)
                new (&transition->pairs.at[transition->pairs.made]) Pair{in.Text(false), in.Text(false)};
            const uint32_t entries = in.Count(8);
            transition->chain.Reserve(entries);
            for (; transition->chain.made < entries; ++transition->chain.made)
                new (&transition->chain.at[transition->chain.made]) Chain{in.Field<uint32_t>(), in.Field<float>()};
        }
    }
    for (uint32_t g = in.Count(12); g != 0 && in.Good(); --g) {
        auto* group = new Group{in.Field<uint32_t>(), in.Text(false), actor->groups};
        actor->groups = group;
        const uint32_t layers = in.Count(25);
        group->layers.Reserve(layers);
        for (; group->layers.made < layers; ++group->layers.made)
            new (&group->layers.at[group->layers.made])
                Layer{in.Field<uint32_t>(), in.Field<int32_t>(), in.Field<float>(), in.Field<float>(),
                      in.Field<float>(),    in.Field<int32_t>(), in.Field<uint8_t>()};
    }
    return in.Good() ? std::move(actor) : nullptr;
}

// What a reader holds, to see the least reader make what the tool makes.
struct Counts {
    size_t sequences = 0;
    size_t transitions = 0;
    size_t pairs = 0;
    size_t chainEntries = 0;
    size_t groups = 0;
    size_t layers = 0;
    size_t names = 0;
    bool operator==(const Counts&) const = default;
};

size_t Named(const KyFixedString& name) {
    return name.Exists() ? 1 : 0;
}

Counts Count(const Actor& actor) {
    Counts counts;
    counts.names = Named(actor.basePath) + Named(actor.modelPath) + Named(actor.modelRoot);
    for (const Sequence* sequence = actor.sequences; sequence != nullptr; sequence = sequence->next) {
        ++counts.sequences;
        counts.names += Named(sequence->filename) + Named(sequence->name);
        for (const Transition* transition = sequence->transitions; transition != nullptr;
             transition = transition->next) {
            ++counts.transitions;
            counts.pairs += transition->pairs.made;
            counts.chainEntries += transition->chain.made;
            for (uint32_t p = 0; p < transition->pairs.made; ++p)
                counts.names += Named(transition->pairs.at[p].start) + Named(transition->pairs.at[p].target);
        }
    }
    for (const Group* group = actor.groups; group != nullptr; group = group->next) {
        ++counts.groups;
        counts.layers += group->layers.made;
        counts.names += Named(group->name);
    }
    return counts;
}

Counts Count(const KyKFMTool& tool) {
    Counts counts;
    counts.names = Named(tool.GetBasePath()) + Named(tool.GetModelPath()) + Named(tool.GetModelRoot());
    for (const auto& [id, sequence] : tool.GetSequences()) {
        ++counts.sequences;
        counts.names += Named(sequence->m_kFilename) + Named(sequence->m_kName);
        for (const auto& [destination, transition] : sequence->m_transitions) {
            ++counts.transitions;
            counts.pairs += transition->m_blendPairs.size();
            counts.chainEntries += transition->m_chain.size();
            for (const auto& pair : transition->m_blendPairs)
                counts.names += Named(pair.m_kStartKey) + Named(pair.m_kTargetKey);
        }
    }
    for (const auto& [id, group] : tool.GetLayerGroups()) {
        ++counts.groups;
        counts.layers += group->m_layers.size();
        counts.names += Named(group->m_kName);
    }
    return counts;
}

}  // namespace least

void BM_ReadKfmLeastObjects(benchmark::State& state) {
    const kyf::Bytes& bytes = FiftyClipFile();
    {
        // A floor that made less than the tool would flatter the tool: both
        // read the file once and what they hold is compared.
        KyPointer<KyKFMTool> tool = new KyKFMTool();
        animgen::BytesFile toolFile(bytes);
        animgen::BytesFile file(bytes);
        const std::unique_ptr<least::Actor> actor = least::Read(file, "bench\\actor.kfm");
        if (tool->ReadFile(toolFile, "bench\\actor.kfm") != KyKFMTool::KFM_SUCCESS || actor == nullptr) {
            state.SkipWithError("the actor file does not read");
            return;
        }
        const least::Counts made = least::Count(*actor);
        if (!(made == least::Count(*tool)) || made.sequences != 50 || made.transitions != 98 || made.pairs != 49) {
            state.SkipWithError("the least reader does not make what the tool makes");
            return;
        }
    }
    for (auto _ : state) {
        animgen::BytesFile file(bytes);
        std::unique_ptr<least::Actor> actor = least::Read(file, "bench\\actor.kfm");
        benchmark::DoNotOptimize(actor.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadKfmLeastObjects);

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
    std::filesystem::path folder = bench::ProcessTempPath("fv_bench_actor");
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
                                            {{"BM_ReadBinaryKfm", "BM_ReadKfmLeastObjects", 0.2},
                                             {"BM_ReadBinaryKfm", "BM_ReadKfmBytes", 0.0},
                                             {"BM_CloneActor", "BM_LoadActorFromFiles", 20.0}});
    KyAnimationLibrary::Shutdown();
    return result;
}
