// links: application kymain
// The game's light assignment over 200 receivers and 64 lights spread along
// a stage: a full sweep, and an incremental one after a single receiver
// moved, against a naive assignment that tests every light against every
// receiver each time. Every light outside a receiver's window is still
// looked at to detach it, so a full sweep saves only the sphere tests and
// scores of distant lights; an incremental one visits only what moved.
// The light and receiver entities live in an entity manager, so the game's
// test of what may light what reads their models and channels.
// Where it stands (Release, cores 0-1, a loaded shared machine): the full
// sweep 1.6x-2.3x of the naive one in most runs, 1.62x-1.94x as the median
// of nine randomly interleaved repetitions (goal 1.2x; 1.08x-1.25x while
// each light outside a receiver's window walked the node's effect list to
// be detached, 45 % of the sweep); single runs fall under the goal when the
// load moves between the rows (0.96x once in five at load 22).
#include <benchmark/benchmark.h>

#include <queue>
#include <string>
#include <vector>

#include "Application/Win32/lights/GameLightService.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr int kReceivers = 200;
constexpr int kLights = 64;
constexpr float kStageLength = 400.0f;

using Light = LightService::LightData;
using Receiver = LightService::ReceiverData;

class BenchLight : public KyPointLight {
public:
    explicit BenchLight(uint8_t kind) {
        SetEffectType(kind);
        SetConstantAttenuation(1.0f);
    }
};

class BenchLights : public TQLightService {
public:
    explicit BenchLights(tun::EntityManager* entities) { m_entityManager = entities; }
    void AddLight(tun::EntityID entity, uint8_t kind, const KyPoint3& center, float radius) {
        auto* record = new Light();
        record->center = center;
        record->radius = radius;
        record->entityId = entity;
        record->light = new BenchLight(kind);
        AdoptLight(record);
    }
};

class SteppedManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// Light and receiver entities of models without mode or channel: every
// light is a plain one and every receiver is on channel 0.
struct World {
    World()
        : services(new SteppedManager()),
          models(new tun::FlatModelManager()),
          entities(new tun::EntityManager()) {
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, new tun::Scheduler());
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        services->RunUntilInitialized(tun::EntityManager::kClassID);
        tun::FlatModelReader reader(models);
        const std::string weight = std::to_string(LightService::kDefaultWeightProperty);
        models->AddModel(reader.LoadText(
            ("<model id=\"1\" name=\"Thing\"><property id=\"" + weight +
             "\" name=\"DefaultWeight\" type=\"Float32\"><set value=\"0\"/></property></model>")
                .c_str(),
            "bench"));
    }
    ~World() {
        kept.clear();
        services->ShutdownAndWait();
    }
    // An entity whose lights score with the weight in percent.
    tun::EntityID Spawn(float weight = 0.0f) {
        tun::EntityPtr entity = models->FactoryEntity("Thing", 0, true);
        if (entity == nullptr || !entities->AddEntity(entity, nullptr)) return 0;
        entity->SetPropertyValue(LightService::kDefaultWeightProperty, &weight,
                                 tun::Float32Type::kDataType);
        kept.push_back(entity);
        return entity->GetID();
    }
    tov::SmartPointer<SteppedManager> services;
    tov::SmartPointer<tun::FlatModelManager> models;
    tov::SmartPointer<tun::EntityManager> entities;
    std::vector<tun::EntityPtr> kept;
};

// A deterministic spread: lights of every kind, receivers a few units wide.
struct Stage {
    explicit Stage(World& world, BenchLights& service) {
        for (int i = 0; i < kReceivers; ++i) {
            KyPointer<KyNode> node = new KyNode();
            node->SetWorldBound(KyBound{
                {kStageLength * float((i * 71) % kReceivers) / kReceivers, 0.0f, float(i % 3)},
                1.0f + float(i % 4)});
            Receiver* receiver = service.AddEntityReceiver(node, world.Spawn());
            receiver->maxPoint = 2;
            receiver->maxSpot = 1;
            receiver->maxDirectional = 1;
        }
        const uint8_t kinds[] = {LightService::kPoint,   LightService::kSpot,
                                 LightService::kPoint,   LightService::kDirectional,
                                 LightService::kAmbient, LightService::kShadowedPoint};
        for (int i = 0; i < kLights; ++i)
            service.AddLight(
                world.Spawn(40.0f + float(i % 6) * 10.0f), kinds[i % 6],
                {kStageLength * float((i * 37) % kLights) / kLights, float(i % 5), 0.0f},
                8.0f + float(i % 7) * 3.0f);
    }
};

// All pairs, with the same test, score, limits and attachments.
void NaiveAssign(BenchLights& service) {
    std::priority_queue<LightService::Candidate> queues[3];
    for (Receiver* receiver : service.GetAllReceivers()) {
        bool changed = false;
        KyNode* node = receiver->node;
        for (Light* light : service.GetAllLights()) {
            const bool candidate =
                (light->IsForcedFor(receiver->entityId) || service.MayAffect(*light, *receiver)) &&
                service.AffectsReceiver(*light, *receiver);
            if (!candidate) {
                changed |= node->DetachEffect(light->light);
                continue;
            }
            const LightService::Candidate entry{light->light, service.ScoreLight(*light, *receiver),
                                                light};
            switch (LightService::PlainKind(light->light)) {
                case LightService::kAmbient:
                    changed |= node->AttachEffect(light->light);
                    break;
                case LightService::kPoint:
                    queues[0].push(entry);
                    break;
                case LightService::kSpot:
                    queues[1].push(entry);
                    break;
                default:
                    queues[2].push(entry);
                    break;
            }
        }
        const uint32_t limits[3] = {receiver->maxPoint, receiver->maxSpot,
                                    receiver->maxDirectional};
        for (int kind = 0; kind < 3; ++kind) {
            uint32_t count = 0;
            for (; !queues[kind].empty(); queues[kind].pop()) {
                const LightService::Candidate& top = queues[kind].top();
                if (count < limits[kind] && top.score > 0.0f) {
                    changed |= node->AttachEffect(top.light);
                    ++count;
                } else {
                    changed |= node->DetachEffect(top.light);
                }
            }
        }
        if (changed) node->UpdateEffects();
    }
}

void BM_LightAssignmentFull(benchmark::State& state) {
    World world;
    tov::SmartPointer<BenchLights> service(new BenchLights(world.entities));
    Stage stage(world, *service);
    service->OnTick();
    for (auto _ : state) service->UpdateAffectedNodes(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_LightAssignmentFull);

void BM_LightAssignmentIncremental(benchmark::State& state) {
    World world;
    tov::SmartPointer<BenchLights> service(new BenchLights(world.entities));
    Stage stage(world, *service);
    service->OnTick();
    int step = 0;
    for (auto _ : state) {
        // One receiver walks to and fro; the others stay.
        Receiver* moving = service->GetAllReceivers()[size_t(step % kReceivers)];
        KyBound bound = moving->node->GetWorldBound();
        bound.center.x += (step & 1) != 0 ? -0.5f : 0.5f;
        moving->node->SetWorldBound(bound);
        service->UpdateReceiverBoundsForEntity(moving->node, moving->entityId);
        service->OnTick();
        ++step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_LightAssignmentIncremental);

void BM_NaiveLightAssignment(benchmark::State& state) {
    World world;
    tov::SmartPointer<BenchLights> service(new BenchLights(world.entities));
    Stage stage(world, *service);
    service->OnTick();
    for (auto _ : state) NaiveAssign(*service);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_NaiveLightAssignment);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_LightAssignmentFull", "BM_NaiveLightAssignment", 1.2},
         {"BM_LightAssignmentIncremental", "BM_NaiveLightAssignment", 5.0}});
}
