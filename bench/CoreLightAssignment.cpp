// links: tiv kymain
// The light service's assignment of 64 lights to 2,000 receivers spread
// along a stage: a full sweep, and an incremental one after one receiver
// moved, against testing every light with every receiver, which gives the
// same attachments (the same candidate test, scores and limits). The sweep
// still looks at every light outside a receiver's window to detach it, so
// a full sweep saves the sphere tests and scores of distant lights; an
// incremental one visits only the receiver that moved.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <queue>
#include <vector>

#include "KyEngineScope.h"
#include "RatioReporter.h"
#include "runtime/tiv/lights/LightService.h"

namespace {

constexpr int kReceivers = 2000;
constexpr int kLights = 64;
constexpr float kStageLength = 2000.0f;

class KindedPointLight : public KyPointLight {
public:
    explicit KindedPointLight(uint8_t type) {
        SetEffectType(type);
        SetConstantAttenuation(1.0f);
    }
};

class BenchLights : public LightService {
public:
    BenchLights() : LightService(true) {}
    void AddLight(const KyPoint3& center, float radius, uint8_t type, float dimmer) {
        auto* record = new LightData();
        record->center = center;
        record->radius = radius;
        record->light = new KindedPointLight(type);
        record->light->SetDimmer(dimmer);
        AdoptLight(record);
    }
};

// Handle receivers (no entity to look up), lights of every kind.
struct Stage {
    explicit Stage(BenchLights& service) {
        const uint8_t kinds[] = {LightService::kPoint,       LightService::kSpot,
                                 LightService::kPoint,       LightService::kDirectional,
                                 LightService::kAmbient,     LightService::kShadowedPoint};
        for (int i = 0; i < kLights; ++i)
            service.AddLight({kStageLength * float((i * 37) % kLights) / kLights, float(i % 5), 0.0f},
                             30.0f + float(i % 7) * 8.0f, kinds[i % 6], 0.3f + 0.01f * float(i));
        for (int i = 0; i < kReceivers; ++i) {
            KyPointer<KyNode> node = new KyNode();
            node->SetWorldBound(
                KyBound{{kStageLength * float((i * 71) % kReceivers) / kReceivers, 0.0f,
                         float(i % 3)},
                        1.0f + float(i % 4)});
            const uint32_t handle = uint32_t(i + 1);
            service.AddHandleReceiver(node, handle);
            service.SetReceiverLimits(handle, 2, 1, 2);
        }
    }
};

// Every light against every receiver, with the sweep's rules.
void BruteForce(LightService& service) {
    std::priority_queue<LightService::Candidate> queues[3];
    for (LightService::ReceiverData* receiver : service.GetAllReceivers()) {
        bool changed = false;
        KyNode* node = receiver->node;
        for (LightService::LightData* light : service.GetAllLights()) {
            if (!light->IsForcedFor(receiver->entityId) && !service.MayAffect(*light, *receiver)) {
                changed |= node->DetachEffect(light->light);
                continue;
            }
            const LightService::Candidate entry{light->light, service.ScoreLight(*light, *receiver),
                                                light};
            switch (LightService::PlainKind(light->light)) {
                case LightService::kAmbient: changed |= node->AttachEffect(light->light); break;
                case LightService::kPoint: queues[0].push(entry); break;
                case LightService::kSpot: queues[1].push(entry); break;
                default: queues[2].push(entry); break;
            }
        }
        const uint32_t limits[3] = {receiver->maxPoint, receiver->maxSpot,
                                    receiver->maxDirectional};
        uint32_t count = 0;
        for (int kind = 0; kind < 3; ++kind) {
            // A handle receiver's directional lights count on from its spots.
            if (kind != 2) count = 0;
            for (; !queues[kind].empty(); queues[kind].pop(), ++count) {
                const LightService::Candidate& top = queues[kind].top();
                if (count < limits[kind] && top.score > 0.0f)
                    changed |= node->AttachEffect(top.light);
                else
                    changed |= node->DetachEffect(top.light);
            }
        }
        if (changed) node->UpdateEffects();
    }
}

void BM_CoreLightAssignmentFull(benchmark::State& state) {
    tov::SmartPointer<BenchLights> service(new BenchLights());
    Stage stage(*service);
    service->OnTick();
    for (auto _ : state) service->UpdateAffectedNodes(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_CoreLightAssignmentFull);

void BM_CoreLightAssignmentIncremental(benchmark::State& state) {
    tov::SmartPointer<BenchLights> service(new BenchLights());
    Stage stage(*service);
    service->OnTick();
    int step = 0;
    for (auto _ : state) {
        // One receiver walks to and fro; the others stay.
        const uint32_t handle = uint32_t(step % kReceivers + 1);
        LightService::ReceiverData* moving = service->FindHandleReceiver(handle);
        KyBound bound = moving->node->GetWorldBound();
        bound.center.x += (step & 1) != 0 ? -0.5f : 0.5f;
        moving->node->SetWorldBound(bound);
        service->UpdateReceiverBoundsForHandle(moving->node, handle);
        service->OnTick();
        ++step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_CoreLightAssignmentIncremental);

void BM_CoreLightAssignmentBruteForce(benchmark::State& state) {
    tov::SmartPointer<BenchLights> service(new BenchLights());
    Stage stage(*service);
    service->OnTick();
    for (auto _ : state) BruteForce(*service);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_CoreLightAssignmentBruteForce);

}  // namespace

int main(int argc, char** argv) {
    bench::KyEngineScope engine;
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_CoreLightAssignmentFull", "BM_CoreLightAssignmentBruteForce", 1.2},
         {"BM_CoreLightAssignmentIncremental", "BM_CoreLightAssignmentBruteForce", 20.0}});
}
