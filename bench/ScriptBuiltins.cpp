// links: application
// The game's script module from Lua: TQNoteDetector_GetVolume and
// TQMusicService_GetClockTime called through the built-ins' trampoline
// against a bare lua_CFunction pushing the same number (the floor any
// wrapper stands on); and a component's property read through the entity
// framework's facade against a read of the member itself.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/script/ScriptWorld.h"
#include "Application/Win32/script/TourStageModule.h"
#include "bench/RatioReporter.h"

namespace {

constexpr int kCallsPerChunk = 1000;

// A host on input 0 with a fixed reading, and a fixed master clock.
class BenchDetection : public ITQScriptDetection {
public:
    int32_t GetInputCode(int32_t slot) override { return slot == 0 ? 0 : 5; }
    bool Read(int32_t host, TQDetectorReading& reading) override {
        reading.volume = -12.5f;
        return host == 0;
    }
};
class BenchSession : public ITQScriptSession {
public:
    double GetMasterTime() override { return 12.5; }
};
class BenchWorld : public TQScriptWorld {
public:
    BenchWorld() {
        m_detection.reset(new BenchDetection());
        m_session.reset(new BenchSession());
    }
};

int BarePushNumber(lua_State* state) {
    lua_pushnumber(state, -12.5);
    return 1;
}

// Runs a chunk calling `call` kCallsPerChunk times per iteration.
void RunLuaCalls(benchmark::State& state, const char* call) {
    BenchWorld world;
    TQScriptWorld* previous = TQInstallScriptWorld(&world);
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    luaopen_TourStage(lua);
    lua_pushcfunction(lua, &BarePushNumber);
    lua_setglobal(lua, "BarePushNumber");
    const std::string chunk = std::string("local f = ") + call +
                              " local x = 0 for i = 1, " + std::to_string(kCallsPerChunk) +
                              " do x = x + f(0) end return x";
    if (luaL_loadstring(lua, chunk.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
    } else {
        const int function = lua_gettop(lua);
        for (auto _ : state) {
            lua_pushvalue(lua, function);
            if (lua_pcall(lua, 0, 1, 0) != LUA_OK) {
                state.SkipWithError(lua_tostring(lua, -1));
                break;
            }
            benchmark::DoNotOptimize(lua_tonumber(lua, -1));
            lua_pop(lua, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerChunk);
    lua_close(lua);
    TQInstallScriptWorld(previous);
}

void BareLuaFunction(benchmark::State& state) {
    RunLuaCalls(state, "BarePushNumber");
}
void GetVolumeFromLua(benchmark::State& state) {
    RunLuaCalls(state, "TourStage.TQNoteDetector_GetVolume");
}
void GetClockTimeFromLua(benchmark::State& state) {
    // The clock takes no argument: the chunk's 0 would be refused.
    RunLuaCalls(state, "function() return TourStage.TQMusicService_GetClockTime() end");
}

void ComponentMemberRead(benchmark::State& state) {
    tov::SmartPointer<TQComponent> component(new TQComponent());
    component->m_sortGroup = 7;
    int64_t sum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(component.Get());
        sum += component->m_sortGroup;
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void ComponentFacadeRead(benchmark::State& state) {
    tov::SmartPointer<TQComponent> component(new TQComponent());
    component->m_sortGroup = 7;
    tun::IProperty* facade = component->GetPropertyFacade();
    int64_t sum = 0;
    for (auto _ : state) {
        uint32_t value = 0;
        facade->GetValue(TQComponent::kSortGroupProperty, &value);
        sum += value;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BareLuaFunction);
BENCHMARK(GetVolumeFromLua);
BENCHMARK(GetClockTimeFromLua);
BENCHMARK(ComponentMemberRead);
BENCHMARK(ComponentFacadeRead);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Loose marks against regressions, not targets: a built-in reads and
    // converts its arguments and looks its world up; the facade finds the
    // accessor by id under the table's lock.
    bench::RatioReporter reporter({{"GetVolumeFromLua", "BareLuaFunction", 0.05},
                                   {"GetClockTimeFromLua", "BareLuaFunction", 0.05},
                                   {"ComponentFacadeRead", "ComponentMemberRead", 0.01}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
