// links: kyanimation highwaykit tivworld
// The animation service's tick over the highway kit's actors: 300 actors
// read from the kit's own files (fret markers pulsing, result looks
// growing, fret-hand bars laid across their strings, a hundred each), each
// playing its clip. BM_KitActorsTick is what the service's tick does for
// each actor (KyActorManager::Update with the game clock); BM_KitActorsFrame
// adds the controller pass the scene graph then runs on each of them.
// BM_ServiceTick is the same crowd as entities of the animation service
// (runtime/tiv/testworld's world: the message service, the entity and
// flat-model managers, the real asset factory manager with the KFM factory
// on its loader thread, a locator double answering with the kit's paths, a
// model host loading the kit's scenes): located, loaded, their scenes
// announced, their clips started through the service, then
// AnimationService::OnTick timed with the game clock stepped at 60 Hz;
// BM_ServiceFrame adds the controller pass, and the ratio table sets it
// against BM_KitActorsFrame (the same work on bare actors; goal 0.9). The
// bare tick does next to nothing for a playing actor (the controller pass
// evaluates), so the service's tick is judged by its share of the frame.
// The two frames run in 15 alternating rounds of 0.1 s, the order reversed
// every other round, and the ratio is the median of each service frame's
// rate over that of the bare frame beside it: run once each, one after the
// other, the two met different speeds of the shared machine, whose speed
// flips within a second (0.82x in one sweep, where the rounds read it at
// 0.9x and more).
// Counters: frame_share_of_60Hz, the 300 actors' tick over 16.7 ms on one
// core (goal at most 0.05 for the tick), and allocations_per_frame after
// warm-up (bench/AllocationCounter.h).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/actors/KyKFMTool.h"
#include "engine/animation/sequences/KyControllerManager.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/main/stream/KyMemStream.h"
#include "runtime/tiv/animation/AnimationService.h"
#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tiv/testworld/AnimationDoubles.h"
#include "runtime/tiv/testworld/ServiceWorld.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tools/highwaykit/KitWriter.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Services/GameClock.h"

namespace {

constexpr int kEach = 100;
constexpr float kStep = 1.0f / 60.0f;

std::string g_kit;

// The crowd's three kinds: the actor file, its clip, and whether the clip
// is the actor's target line (else a layered sequence).
struct Kind {
    const char* file;
    const char* clip;
    bool target;
};
constexpr Kind kKinds[] = {
    {"Actors/TQFretMarker.kfm", "FX_Neutral_Loop", true},
    {"Actors/TQResultLookSustained_G.kfm", "FX_Hit", false},
    {"Actors/TQMarkerShape.kfm", "FingerBar_04", false},
};

// One actor read as the KFM factory reads it, its model and clips loaded.
KyPointer<KyActorManager> KitActor(const std::string& file) {
    const std::string path = g_kit + "/" + file;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KyMemStream stream(bytes.data(), static_cast<uint32_t>(bytes.size()));
    KyPointer<KyKFMTool> tool = new KyKFMTool();
    if (tool->ReadFile(stream, path.c_str()) != 0) return nullptr;
    return KyActorManager::Create(tool, path.c_str(), false, true);
}

struct KitCrowd {
    std::vector<KyPointer<KyActorManager>> actors;
    float time = 0.0f;
    bool ready = true;

    KitCrowd() {
        for (const Kind& kind : kKinds) {
            for (int i = 0; i < kEach; ++i) {
                KyPointer<KyActorManager> actor = KitActor(kind.file);
                if (actor == nullptr) {
                    ready = false;
                    return;
                }
                const uint32_t id = actor->GetSequenceID(KyFixedString(kind.clip));
                if (kind.target)
                    actor->SetTargetAnimation(id);
                else
                    actor->ActivateSequence(id, 0, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, 1.0f, 0.0f);
                actor->Update(0.0f);
                actors.push_back(actor);
            }
        }
    }
    void Tick() {
        time += kStep;
        for (const auto& actor : actors) actor->Update(time);
    }
    void Frame() {
        Tick();
        for (const auto& actor : actors) actor->GetControllerManager()->Update(time);
    }
};

// The same crowd as entities of the animation service. Each kind's model
// names its actor file by a uuid URN, which the service locates as it
// stands; the locator double answers every query with the kit's file.
struct ServiceCrowd {
    testworld::ModelHost host;  // outlives the world's services
    testworld::ServiceWorld world;
    tov::SmartPointer<testworld::RecordingLocator> locator{new testworld::RecordingLocator()};
    tov::SmartPointer<AnimationService> service{new AnimationService()};
    tov::GameClock* clock = nullptr;
    std::vector<tun::EntityPtr> entities;
    std::vector<KyPointer<KyActorManager>> actors;  // as the service bound them
    bool ready = false;

    static std::string UrnOf(size_t kind) {
        return "urn:uuid:00000000-0000-4000-8000-00000000000" + std::to_string(kind + 1);
    }

    ServiceCrowd() {
        tov::ServiceManager& services = world.Services();
        services.RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
        services.RegisterSystemService(
            tov::AssetFactoryManager::kClassID,
            tov::SmartPointer<tov::AssetFactoryManager>(new tov::AssetFactoryManager(16, 0, nullptr)),
            tov::AssetFactoryManager::kPriority);
        services.RegisterSystemService(
            SceneGraphService::kClassID,
            tov::SmartPointer<testworld::SceneGraphStandIn>(new testworld::SceneGraphStandIn()), 1700);
        tov::SmartPointer<tov::ReloadManager> reloads(new tov::ReloadManager());
        services.RegisterSystemService(tov::ReloadManager::kClassID, reloads, tov::ReloadManager::kPriority);
        service->SetModelHost(&host);
        services.RegisterSystemService(AnimationService::kClassID, service, AnimationService::kPriority);
        services.RunUntilInitialized(AnimationService::kClassID);
        if (auto* scheduler = services.GetSystemServiceAs<tun::Scheduler>()) clock = scheduler->GetClock();
        if (clock == nullptr) return;
        clock->SetFixedStepMode(true);
        clock->SetFixedStep(kStep);
        if (!world.AddModel("Actor", AnimationService::kActorModel, "")) return;
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            const std::string body =
                testworld::Mixin(AnimationService::kActorModel) +
                testworld::Property(AnimationService::kAssetProperty, "String", UrnOf(k)) +
                testworld::Property(AnimationService::kShareProperty, "Boolean", "true");
            if (!world.AddModel("KitActor" + std::to_string(k), 0xB0A70001 + static_cast<uint32_t>(k), body))
                return;
        }
        for (size_t k = 0; k < std::size(kKinds); ++k) {
            for (int i = 0; i < kEach; ++i) {
                tun::EntityPtr entity = world.Spawn(("KitActor" + std::to_string(k)).c_str());
                if (entity == nullptr) return;
                entities.push_back(entity);
            }
        }
        world.Frame();
        // One locate per actor file however many entities share it.
        for (size_t q = 0; q < locator->uris.size(); ++q) {
            for (size_t k = 0; k < std::size(kKinds); ++k) {
                if (locator->uris[q].rfind(UrnOf(k), 0) != 0) continue;
                world.Messages().DeliverToSubscribers(
                    testworld::LocatorAnswer(locator->uris[q], UrnOf(k), g_kit + "/" + kKinds[k].file),
                    locator->replies[q], false);
            }
        }
        for (int i = 0; i < 5000 && service->GetInFlightCount() != 0; ++i) {
            world.Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (service->GetInFlightCount() != 0) return;
        // The scene-graph side announces each attached model.
        for (const tun::EntityPtr& entity : entities) {
            tov::SmartPointer<SceneGraphAddedMessage> added(new SceneGraphAddedMessage());
            added->SetEntity(entity);
            world.Messages().DeliverToSubscribers(added, kActorMessageCategory, false);
        }
        for (size_t e = 0; e < entities.size(); ++e) {
            const Kind& kind = kKinds[e / kEach];
            const tun::EntityID id = entities[e]->GetID();
            KyActorManager* actor = service->GetActorManager(id);
            if (actor == nullptr || host.GetModelRoot(id) == nullptr) return;
            const uint32_t sequence = service->GetSequenceID(id, kind.clip);
            if (sequence == AnimationService::kNoSequence) return;
            const bool started = kind.target ? service->SetTargetAnimationById(id, sequence)
                                             : service->ActivateLayeredSequence(
                                                   id, sequence, false, 0, 1.0f, 0.0f, 0.0f,
                                                   AnimationService::kNoSequence, 1.0f, 0.0f, false, 0.0f);
            if (!started) return;
            actors.push_back(actor);
        }
        ready = service->GetActorCount() == entities.size();
    }
    // What a frame's service step does: the game clock moves on, the
    // service ticks.
    void Tick() {
        clock->Update(0.0);
        service->OnTick();
    }
    void Frame() {
        Tick();
        const float time = static_cast<float>(clock->GetCurrentTime());
        for (const auto& actor : actors) actor->GetControllerManager()->Update(time);
    }
};

template <typename Crowd, void (Crowd::*Step)()>
void Run(benchmark::State& state) {
    Crowd crowd;
    if (!crowd.ready) {
        state.SkipWithError("the kit's actors did not load");
        return;
    }
    for (int i = 0; i < 10; ++i) (crowd.*Step)();
    const int64_t before = bench::HeapBlocks();
    for (auto _ : state) (crowd.*Step)();
    const int64_t blocks = bench::HeapBlocks() - before;
    state.counters["frame_share_of_60Hz"] = benchmark::Counter(
        static_cast<double>(state.iterations()) / 60.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_frame"] =
        static_cast<double>(blocks) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(crowd.actors.size()));
}

void BM_KitActorsTick(benchmark::State& state) { Run<KitCrowd, &KitCrowd::Tick>(state); }
BENCHMARK(BM_KitActorsTick)->Unit(benchmark::kMicrosecond);

// The frames are the ratio's rows, registered in the rounds (see main).
void BM_KitActorsFrame(benchmark::State& state) {
    Run<KitCrowd, &KitCrowd::Frame>(state);
}

void BM_ServiceTick(benchmark::State& state) { Run<ServiceCrowd, &ServiceCrowd::Tick>(state); }
BENCHMARK(BM_ServiceTick)->Unit(benchmark::kMicrosecond);

void BM_ServiceFrame(benchmark::State& state) { Run<ServiceCrowd, &ServiceCrowd::Frame>(state); }

constexpr int kRounds = 15;
constexpr double kRoundTime = 0.1;

}  // namespace

int main(int argc, char** argv) {
    bench::KyMeshEngineScope engine;
    KyAnimationLibrary::Init();
    g_kit = (std::filesystem::temp_directory_path() / ("fv_bench_kit_" + std::to_string(::getpid()))).string();
    std::string reason;
    int result = 1;
    if (highwaykit::WriteKit(g_kit, reason))
        result = bench::RunWithRatios(
            argc, argv,
            {bench::PairedRounds({"BM_ServiceFrame", BM_ServiceFrame},
                                 {"BM_KitActorsFrame", BM_KitActorsFrame}, 0.9, kRounds, kRoundTime,
                                 benchmark::kMicrosecond)});
    std::filesystem::remove_all(g_kit);
    KyAnimationLibrary::Shutdown();
    return result;
}
