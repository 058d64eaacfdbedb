// links: application kymain
// The game's light assignment over 200 receivers and 64 lights spread along
// a stage: a full sweep, and an incremental one after a single receiver
// moved, against a naive assignment that tests every light against every
// receiver each time. Every light outside a receiver's window is still
// looked at to detach it, so a full sweep saves only the sphere tests and
// scores of distant lights; an incremental one visits only what moved.
#include <benchmark/benchmark.h>

#include <queue>
#include <vector>

#include "Application/Win32/lights/GameLightService.h"
#include "KyEngineScope.h"
#include "RatioReporter.h"

namespace {

constexpr int kReceivers = 200;
constexpr int kLights = 64;
constexpr float kStageLength = 400.0f;

class BenchLight : public KyDynamicEffect {
public:
    explicit BenchLight(uint8_t kind) { SetEffectType(kind); }
};

// Every entity exists; no model and no property: every light is a plain one
// and every receiver is on channel 0.
class OpenWorld : public ITQLightWorld {
public:
    bool EntityExists(tun::EntityID) override { return true; }
};

// A deterministic spread: lights of every kind, receivers a few units wide.
struct Stage {
    explicit Stage(TQLightService& service) {
        const uint8_t kinds[] = {kLightPoint,       kLightSpot,    kLightPoint,
                                 kLightDirectional, kLightAmbient, kLightShadowedPoint};
        for (int i = 0; i < kLights; ++i) {
            TQLightRecord light;
            light.entityId = tun::EntityID(1000 + i);
            light.center[0] = kStageLength * float((i * 37) % kLights) / kLights;
            light.center[1] = float(i % 5);
            light.radius = 8.0f + float(i % 7) * 3.0f;
            light.defaultWeight = 40.0f + float(i % 6) * 10.0f;
            light.light = new BenchLight(kinds[i % 6]);
            lights.push_back(service.AddLight(light));
        }
        for (int i = 0; i < kReceivers; ++i) {
            TQReceiverRecord receiver;
            receiver.entityId = tun::EntityID(1 + i);
            receiver.center[0] = kStageLength * float((i * 71) % kReceivers) / kReceivers;
            receiver.center[2] = float(i % 3);
            receiver.radius = 1.0f + float(i % 4);
            receiver.node = new KyNode();
            receiver.maxPoint = 2;
            receiver.maxSpot = 1;
            receiver.maxDirectional = 1;
            receivers.push_back(service.AddReceiver(receiver));
        }
    }
    std::vector<TQLightRecord*> lights;
    std::vector<TQReceiverRecord*> receivers;
};

// All pairs, with the same test, score, limits and attachments.
void NaiveAssign(TQLightService& service, const Stage& stage) {
    std::priority_queue<TQLightCandidate> queues[3];
    for (TQReceiverRecord* receiver : stage.receivers) {
        bool changed = false;
        for (TQLightRecord* light : stage.lights) {
            const bool candidate = (light->IsForcedFor(receiver->entityId) ||
                                    TQLightRecords::MayAffect(*light, *receiver)) &&
                                   service.AffectsReceiver(*light, *receiver);
            if (!candidate) {
                changed |= receiver->node->DetachEffect(light->light);
                continue;
            }
            const TQLightCandidate entry{light->light,
                                         TQLightRecords::ScoreLight(*light, *receiver), light};
            switch (light->GetKind()) {
                case kLightAmbient:
                    changed |= receiver->node->AttachEffect(light->light);
                    break;
                case kLightPoint:
                case kLightShadowedPoint:
                    queues[0].push(entry);
                    break;
                case kLightSpot:
                case kLightShadowedSpot:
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
                const TQLightCandidate& top = queues[kind].top();
                if (count < limits[kind] && top.weight > 0.0f) {
                    changed |= receiver->node->AttachEffect(top.light);
                    ++count;
                } else {
                    changed |= receiver->node->DetachEffect(top.light);
                }
            }
        }
        if (changed) receiver->node->UpdateEffects();
    }
}

void BM_LightAssignmentFull(benchmark::State& state) {
    OpenWorld world;
    TQLightService service(&world);
    Stage stage(service);
    service.OnTick();
    for (auto _ : state) service.Update(false);
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_LightAssignmentFull);

void BM_LightAssignmentIncremental(benchmark::State& state) {
    OpenWorld world;
    TQLightService service(&world);
    Stage stage(service);
    service.OnTick();
    int step = 0;
    for (auto _ : state) {
        // One receiver walks along the stage; the others stay.
        TQReceiverRecord* moving = stage.receivers[step % kReceivers];
        const float center[3] = {moving->center[0] + ((step & 1) != 0 ? -0.5f : 0.5f),
                                 moving->center[1], moving->center[2]};
        service.MoveReceiver(moving, center, moving->radius);
        service.OnTick();
        ++step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kReceivers);
}
BENCHMARK(BM_LightAssignmentIncremental);

void BM_NaiveLightAssignment(benchmark::State& state) {
    OpenWorld world;
    TQLightService service(&world);
    Stage stage(service);
    service.OnTick();
    for (auto _ : state) NaiveAssign(service, stage);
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
