// links: tov
// The service manager's cost per frame with 35 ticking services that do
// nothing, with step timing on and off.
#include <benchmark/benchmark.h>

#include "tov/Object/SmartPointer.h"
#include "tov/Services/ServiceManager.h"

namespace {

class IdleService : public tov::ISystemService {
    TOV_DECLARE_CLASS(IdleService, 0xE0FB0001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    explicit IdleService(int32_t priority) { m_priority = priority; }
    int32_t OnTick() override { return tov::kStepPending; }
};
TOV_IMPLEMENT_CLASS(IdleService, tov::ISystemService)

constexpr int kServiceCount = 35;

void ServiceFrame(benchmark::State& state) {
    tov::SmartPointer<tov::ServiceManager> manager(new tov::ServiceManager());
    manager->SetTimingEnabled(state.range(0) != 0);
    for (int i = 0; i < kServiceCount; ++i) {
        // A spread of priorities, some equal, as in the running game.
        manager->RegisterSystemServiceDefault(0x100 + i, new IdleService(8000 - (i % 12) * 500));
    }
    manager->RunUntilAllInitialized();
    manager->RunOnce();  // every service ticking from here on
    for (auto _ : state) manager->RunOnce();
    state.SetItemsProcessed(state.iterations() * kServiceCount);
    state.SetLabel(state.range(0) != 0 ? "timing on" : "timing off");
}
BENCHMARK(ServiceFrame)->Arg(1)->Arg(0);

}  // namespace

BENCHMARK_MAIN();
