// links: datamodules data tun
// The database command queue's drain as the menus fill it: 100 commands
// (the UI command table's own names in turn, each with a player member)
// dispatched to the UI command table and then to 20 "DatabaseCommandHandler"
// entities whose Lua behaviour HandleDatabaseCommand runs at once, as the
// session dispatches them. The measure is the drain's share of a 16.7 ms
// frame ("frame_%", printed with the library's "s" suffix); the goal is at
// most 2 %.
//
// Where it stands: Release (-O2, no sanitizers) on a shared, loaded machine:
// 0.78 to 0.88 ms a drain, 4.6 % to 5.2 % of the frame, above the goal.
// The drain once grew without end (2.6 ms at first, 8.8 ms after a few
// seconds, the heap from 44 to 97 MB): every argument-less behaviour call
// made a data-stream userdata with a finalizer, which the Lua collector
// finalized more slowly than the calls made them, and the allocator's
// search for a chunk with a free block walked the ever longer table of
// chunks. Now those calls share one stream of none and the heap stays at
// 19 MB. What is left is spread over the behaviour call itself: the pending
// behaviour and its event id (the live-id table gives its buckets back
// each time it empties), the module lookup by name in Lua, and the model
// search by name for every command. Measured again (same machine, later):
// 0.67 to 0.70 ms, 4.0 % to 4.2 %; a profile shows the allocator's chunk
// search at under 0.1 %, the model search by name (string compares) near
// 10 %, the live-id table's insert, erase and rehash near 12 %, the rest the
// pending behaviours and the Lua calls. Keeping the live-id table's buckets
// alone moved it by less than the machine's spread.
//
// Now the model search resolves the name to an id once per model manager
// for the whole walk over the entities (it took the manager's lock and a
// search by name for every entity), the live-id table keeps its buckets,
// and a behaviour call takes an already loaded module from the
// loaded-modules table instead of calling require through a protected call.
// Interleaved with the previous build on the same loaded machine (load
// average near 24), median of five runs: 6.6 % before, 3.4 % after; over
// nine interleaved pairs the best runs were 4.1 % and 2.8 %: the drain
// takes a half to two thirds of its former time. Still above the goal; what
// remains is the behaviour call: Lua's look-ups by C string (each compares texts in Lua's string cache: the module name
// is built anew per call, so it never hits), the pending behaviour's
// allocation, and the event id drawn, retained and released per call.
//
// Then all three went: a behaviour keeps its module and behaviour names as
// Lua strings (registry references, made once per behaviour and state) and
// the loaded-modules table is taken once per state, so a call looks nothing
// up by C string; the pending behaviour's list of behaviours holds its first
// two inline (it was a deque: two allocations per call); the live event ids
// are an open-addressed table (no node per id). Interleaved with the build
// before on the same loaded machine, eight pairs: the drain takes 0.71 of
// its former time (median of the ratios); the earlier quiet-machine 2.9 %
// becomes about 2.0 % to 2.1 %, at the goal. The profile is now flat: the
// Lua call, the entity walk by model per command, the pending behaviour.
//
// Then the call took its module from the loaded-modules table (it searched
// the globals for it again), the stream of none came by a registry index
// (it was a hash look-up by address, near 6 % of the drain), and the
// handlers' dispatch stopped checking each behaviour twice. Interleaved
// with the build before on the same loaded machine, twelve pairs: 0.69 of
// its former time (median of the ratios).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/database/DatabaseCommandQueue.h"
#include "data/database/DatabaseEnvironment.h"
#include "data/json/JSON.h"
#include "data/modules/TQUICommandTable.h"
#include "runtime/tun/Behavior/BehaviorAPI.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Memory/MemoryManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

constexpr int kCommands = 100;
constexpr int kHandlers = 20;
constexpr double kFrameSeconds = 16.7e-3;

constexpr const char kScript[] = R"(
module('EseDatabaseCommandHandler', package.seeall)
heard = 0
function HandleDatabaseCommand(id, args) heard = heard + 1 end
)";

// Ids 0x8AF489D5 and 0x5E34E34B in decimal.
constexpr const char kModel[] = R"(<model id="1580524363" name="DatabaseCommandHandler">
<behavior id="2331281877" name="HandleDatabaseCommand" type="Lua" source="DatabaseCommandHandler"><trait value="Immediate"/></behavior>
</model>)";

class QuietServices : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// The session's dispatch over the bench's entities.
class BenchEnvironment final : public StandaloneDatabaseEnvironment {
public:
    explicit BenchEnvironment(tun::EntityManager* entities) : m_entities(entities) {}
    void DispatchCommand(const tov::utf8string& name, JSONObject* command) override {
        TQUICommandTable::Dispatch(name.c_str(), command);
        TQUICommandTable::DispatchToCommandHandlers(m_entities);
    }

private:
    tun::EntityManager* m_entities;
};

class QueueBench {
public:
    QueueBench() : services(new QuietServices()), scheduler(new tun::Scheduler()) {
        auto* models = new tun::FlatModelManager();
        entities = new tun::EntityManager();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        runtime = new tun::SchedulerLua();
        scheduler->RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, runtime);
        services->RunUntilAllInitialized();
        runtime->LoadScript(kScript, sizeof(kScript) - 1, "EseDatabaseCommandHandler", false);
        tun::FlatModelReader reader(models);
        models->AddModel(reader.LoadText(kModel, "bench"));
        for (int i = 0; i < kHandlers; ++i) {
            tun::EntityPtr entity = models->FactoryEntity("DatabaseCommandHandler", 0, true);
            entities->AddEntity(entity, nullptr);
            handlers.push_back(entity);
        }
        services->RunOnce();
        for (const TQUICommandTable::Entry* entry = TQUICommandTable::GetEntries();
             entry->handler != nullptr; ++entry)
            names.push_back(entry->name);
    }
    ~QueueBench() {
        handlers.clear();
        runtime = nullptr;
        services->ShutdownAndWait();
    }

    void Fill() {
        for (int i = 0; i < kCommands; ++i) {
            JSONObjectPtr command = new JSONObject();
            command->SetStringMember(JSONKey::Intern("Command"),
                                     names[static_cast<size_t>(i) % names.size()]);
            command->SetNumberMember(JSONKey::Intern("PlayerIndex"), i % 2);
            queue->Post(command);
        }
    }

    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tun::EntityManager* entities = nullptr;
    tun::SchedulerLuaPtr runtime;
    std::vector<tun::EntityPtr> handlers;
    std::vector<const char*> names;
    DatabaseCommandQueuePtr queue = new DatabaseCommandQueue();
};

void BM_QueueDrainToTwentyHandlers(benchmark::State& state) {
    QueueBench bench;
    BehaviorAPI::EntityIDList found;
    if (bench.names.empty() ||
        BehaviorAPI::FindEntitiesByModel("DatabaseCommandHandler", found) != kHandlers)
        return state.SkipWithError("the handler entities were not found");
    BenchEnvironment environment(bench.entities);
    for (auto _ : state) {
        state.PauseTiming();
        bench.Fill();
        state.ResumeTiming();
        bench.queue->Step(environment);
    }
    state.SetItemsProcessed(state.iterations() * kCommands);
    // Seconds per drain over the frame, in percent.
    state.counters["frame_%"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_QueueDrainToTwentyHandlers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    JSONLibraryStartup();
    // The main thread's block caches, as the program's start-up gives it:
    // without them every allocation takes its pool's lock.
    tov::MemoryManager::PerThreadInit();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tov::MemoryManager::PerThreadShutdown();
    JSONLibraryShutdown();
    return 0;
}
