// links: tun
// Lua behaviours dispatched by the scheduler, per second: a NoBlock behaviour
// (a protected call on the main state), a blocking one (a coroutine per
// call), and a blocking one that sleeps and is resumed in the same tick;
// against a raw lua_pcall loop of the same function, the floor any dispatch
// stands on.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <string>

#include "bench/RatioReporter.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace {

// Below the per-entity limit of running blocking behaviours (256), so no
// call is deferred.
constexpr int kBatch = 200;

constexpr const char kScript[] = R"(
module('EseBench', package.seeall)
count = 0
function Work(id, args) count = count + 1 end
function Blocking(id, args) count = count + 1 end
function Nap(id, args) BehaviorAPI.Sleep(0) count = count + 1 end
)";

constexpr const char kModel[] = R"(<model id="90" name="Bench">
<behavior id="901" name="Work" type="Lua" source="Bench"><trait value="NoBlock"/></behavior>
<behavior id="902" name="Blocking" type="Lua" source="Bench"/>
<behavior id="903" name="Nap" type="Lua" source="Bench"/>
</model>)";

class QuietServices : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// The running system with the Lua runtime and one entity of the model.
class LuaBench {
public:
    LuaBench() : services(new QuietServices()), scheduler(new tun::Scheduler()) {
        auto* models = new tun::FlatModelManager();
        services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                               new tov::MessageService());
        services->RegisterSystemServiceDefault(tun::EntityManager::kClassID,
                                               new tun::EntityManager());
        services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
        services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
        runtime = new tun::SchedulerLua();
        scheduler->RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, runtime);
        services->RunUntilAllInitialized();
        runtime->LoadScript(kScript, sizeof(kScript) - 1, "EseBench", false);
        tun::FlatModelReader reader(models);
        models->AddModel(reader.LoadText(kModel, "bench"));
        entity = models->FactoryEntity("Bench", 0, true);
        services->GetSystemServiceAs<tun::EntityManager>()->AddEntity(entity, nullptr);
        services->RunOnce();
    }
    ~LuaBench() {
        entity = nullptr;
        runtime = nullptr;
        services->ShutdownAndWait();
    }

    // Queues a batch of the behaviour and runs the tick that runs them.
    void RunBatch(const char* behavior) {
        for (int i = 0; i < kBatch; ++i)
            entity->QueueBehaviorByName(behavior, "", nullptr, 0.0, 0, 0);
        scheduler->OnTick();
    }

    tov::SmartPointer<tov::ServiceManager> services;
    tov::SmartPointer<tun::Scheduler> scheduler;
    tun::SchedulerLuaPtr runtime;
    tun::EntityPtr entity;
};

void RawLuaPcall(benchmark::State& state) {
    lua_State* lua = tun::CreateLuaState();
    luaL_loadbuffer(lua, kScript, sizeof(kScript) - 1, "bench");
    lua_pcall(lua, 0, 0, 0);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            lua_getglobal(lua, "EseBench");
            lua_getfield(lua, -1, "Work");
            lua_remove(lua, -2);
            lua_pushinteger(lua, static_cast<lua_Integer>(0xF000000000000003ull));
            lua_pushnil(lua);
            lua_pcall(lua, 2, 0, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    lua_close(lua);
}

void DispatchBehavior(benchmark::State& state, const char* behavior) {
    LuaBench bench;
    for (auto _ : state) bench.RunBatch(behavior);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void LuaNonBlockingBehavior(benchmark::State& state) {
    DispatchBehavior(state, "Work");
}
void LuaBlockingBehavior(benchmark::State& state) {
    DispatchBehavior(state, "Blocking");
}
void LuaSleepAndResume(benchmark::State& state) {
    DispatchBehavior(state, "Nap");
}

BENCHMARK(RawLuaPcall);
BENCHMARK(LuaNonBlockingBehavior);
BENCHMARK(LuaBlockingBehavior);
BENCHMARK(LuaSleepAndResume);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // How much of the raw call's rate each dispatch keeps; the floors are
    // loose marks against regressions, not targets.
    bench::RatioReporter reporter({{"LuaNonBlockingBehavior", "RawLuaPcall", 0.05},
                                   {"LuaBlockingBehavior", "RawLuaPcall", 0.02},
                                   {"LuaSleepAndResume", "RawLuaPcall", 0.01}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
