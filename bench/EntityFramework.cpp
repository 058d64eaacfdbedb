// links: tun
// The entity manager's lookup by id with 1k, 10k and 100k entities against a
// plain unordered map of the same ids, and one scheduler tick that runs 10k
// due tasks (queued, then run in due order).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Scheduler/ScheduledTask.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Entity ids as the generator makes them, looked up in a scattered order.
std::vector<tun::EntityID> MakeIds(int64_t count) {
    std::vector<tun::EntityID> ids;
    for (int64_t i = 0; i < count; ++i)
        ids.push_back(0xF000000000000003ull + static_cast<uint64_t>(i));
    return ids;
}

std::vector<tun::EntityID> ScatteredOrder(const std::vector<tun::EntityID>& ids) {
    std::vector<tun::EntityID> order;
    uint32_t state = 2024;
    for (size_t i = 0; i < 4096; ++i) {
        state = state * 1103515245u + 12345u;
        order.push_back(ids[(state >> 8) % ids.size()]);
    }
    return order;
}

void LookupEntity(benchmark::State& state) {
    const auto ids = MakeIds(state.range(0));
    tov::SmartPointer<tun::EntityManager> manager(new tun::EntityManager());
    for (tun::EntityID id : ids) manager->AddEntity(new tun::Entity(nullptr, id, true), nullptr);
    const auto order = ScatteredOrder(ids);
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(manager->LookupEntity(order[next]));
        next = (next + 1) & 4095;
    }
    // The manager would release its entities in its shutdown.
    manager->OnShutdown();
}

void UnorderedMapLookup(benchmark::State& state) {
    const auto ids = MakeIds(state.range(0));
    std::unordered_map<tun::EntityID, tun::Entity*> table;
    for (tun::EntityID id : ids) table.emplace(id, nullptr);
    const auto order = ScatteredOrder(ids);
    size_t next = 0;
    for (auto _ : state) {
        auto found = table.find(order[next]);
        benchmark::DoNotOptimize(found);
        next = (next + 1) & 4095;
    }
}

BENCHMARK(LookupEntity)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(UnorderedMapLookup)->Arg(1000)->Arg(10000)->Arg(100000);

// A task that only counts its runs.
class CountingTask : public tun::ScheduledTask {
public:
    explicit CountingTask(uint64_t* runs) : m_runs(runs) {}
    void Execute(tun::Scheduler*) override { ++*m_runs; }
    void Abort(tun::Scheduler*) override {}
    bool HandleReply(tun::Scheduler*, tun::EventMessage*) override { return false; }

private:
    uint64_t* m_runs;
};

class QuietManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

void SchedulerTick(benchmark::State& state) {
    constexpr int kTasks = 10000;
    tov::SmartPointer<tov::ServiceManager> services(new QuietManager());
    tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
    services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                           new tov::MessageService());
    services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, new tun::EntityManager());
    services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
    services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID,
                                           new tun::FlatModelManager());
    services->RunUntilAllInitialized();
    uint64_t runs = 0;
    std::vector<tun::ScheduledTaskPtr> tasks;
    for (int i = 0; i < kTasks; ++i) {
        tasks.emplace_back(new CountingTask(&runs));
        tasks.back()->SetID(static_cast<tun::EventID>(i + 1));
    }
    const double now = scheduler->GetTime();
    for (auto _ : state) {
        // Due times spread over the last second, in an order of their own.
        for (int i = 0; i < kTasks; ++i) {
            tasks[static_cast<size_t>(i)]->SetDueTime(now - 1.0 + ((i * 7919) % kTasks) * 1e-4);
            scheduler->Enqueue(tasks[static_cast<size_t>(i)]);
        }
        scheduler->OnTick();
    }
    state.SetItemsProcessed(static_cast<int64_t>(runs));
    services->ShutdownAndWait();
}

BENCHMARK(SchedulerTick)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
