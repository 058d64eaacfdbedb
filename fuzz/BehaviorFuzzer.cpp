// Lua behaviours fed hostile numbers (NaN, infinities, huge and negative
// delays, counts and property values) run through the scheduler: whatever a
// behaviour asks for, the process survives and the scheduler keeps ticking,
// which a sentinel behaviour queued before every run shows.
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Lua/LuaCompat.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/RealTimeClock.h"
#include "tov/Services/ServiceManager.h"

namespace {

double g_now = 0.0;
double ManualNow() {
    return g_now;
}

class SteppedManager final : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

constexpr const char kModel[] = R"(<model id="91" name="Fuzzed">
  <property id="911" name="Count" type="UInt32"><set value="1"/></property>
  <property id="912" name="Weight" type="Float32"><set value="1.5"/></property>
  <property id="913" name="Small" type="SInt8"><set value="0"/></property>
  <property id="914" name="Big" type="UInt64"><set value="0"/></property>
  <behavior id="921" name="Act" type="Lua" source="Fuzzed"></behavior>
  <behavior id="922" name="Quick" type="Lua" source="Fuzzed"><trait value="NoBlock"/></behavior>
  <behavior id="923" name="Tick" type="Lua" source="Fuzzed"><trait value="NoBlock"/></behavior>
</model>)";

struct World {
    tov::SmartPointer<tov::ServiceManager> services{new SteppedManager()};
    tov::SmartPointer<tov::MessageService> messages{new tov::MessageService()};
    tov::SmartPointer<tun::EntityManager> entities{new tun::EntityManager()};
    tov::SmartPointer<tun::Scheduler> scheduler{new tun::Scheduler()};
    tov::SmartPointer<tun::FlatModelManager> models{new tun::FlatModelManager()};
    tun::SchedulerLuaPtr runtime{new tun::SchedulerLua()};
    lua_State* state = nullptr;
};

World& TheWorld() {
    static World* world = [] {
        fuzz::StartOnce();
        tov::RealTimeClock::SetTimeSource(&ManualNow);
        auto* made = new World();
        made->services->SetFlags(tun::kRoleClient, true);
        made->services->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                                     made->messages);
        made->services->RegisterSystemServiceDefault(tun::EntityManager::kClassID,
                                                     made->entities);
        made->services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, made->scheduler);
        made->services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID,
                                                     made->models);
        made->services->RunUntilAllInitialized();
        if (!made->scheduler->RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, made->runtime))
            std::abort();
        made->runtime->Initialize(made->scheduler);
        made->state = tun::GetMainLuaState();
        tun::FlatModelReader reader(made->models);
        tun::FlatModelPtr model = reader.LoadText(kModel, "fuzz");
        if (made->state == nullptr || model == nullptr || !made->models->AddModel(model))
            std::abort();
        return made;
    }();
    return *world;
}

// The numbers a behaviour is handed, as Lua text.
const char* const kNumbers[] = {"0/0",   "1/0",  "-1/0", "1e308", "-1e308",          "2^63",
                                "-2^63", "2^64", "-1",   "0",     "0.001",           "1e9",
                                "-1e9",  "255",  "256",  "-129",  "math.maxinteger", "math.mininteger"};

std::string Number(const uint8_t* data, size_t size, size_t& at) {
    if (at >= size) return "0";
    const uint8_t pick = data[at++];
    if (pick < 200 || at + 8 > size) return kNumbers[pick % std::size(kNumbers)];
    double raw = 0.0;
    std::memcpy(&raw, data + at, sizeof(raw));
    at += sizeof(raw);
    if (!std::isfinite(raw)) return kNumbers[pick % 3];
    char text[64];
    std::snprintf(text, sizeof(text), "(%.17g)", raw);
    return text;
}

// One statement of a behaviour, under pcall: an error is a behaviour's own
// business, a crash or a stall is not. Only the acting behaviour sends
// events, and only to the quick one, which sends none: a behaviour that keeps
// sending itself events due now loops within one tick by design (a task due
// now that a behaviour queues runs in the same tick), as a loop of its own
// would.
std::string Statement(const uint8_t* data, size_t size, size_t& at, bool sends) {
    const uint8_t kind = at < size ? data[at++] : 0;
    const std::string n = Number(data, size, at);
    std::string body;
    switch (kind % (sends ? 10 : 7)) {
        case 0: body = "BehaviorAPI.Sleep(" + n + ")"; break;
        case 1: body = "BehaviorAPI.SetProperty(id, 'Count', " + n + ")"; break;
        case 2: body = "BehaviorAPI.SetProperty(id, 'Weight', " + n + ")"; break;
        case 3: body = "BehaviorAPI.SetProperty(id, 'Small', " + n + ")"; break;
        case 4: body = "BehaviorAPI.SetProperty(id, 'Big', " + n + ")"; break;
        case 5: body = "BehaviorAPI.IncrementProperty(id, 'Count', " + n + ")"; break;
        case 6:
            // A count: a few entities at most, however large the number.
            body = "local c = " + n +
                   " if c == c then for i = 1, math.max(0, math.min(c, 3)) do "
                   "BehaviorAPI.CreateEntity('Fuzzed') end end";
            break;
        case 7: body = "BehaviorAPI.SendEvent(id, 'Quick', nil, nil, " + n + ")"; break;
        case 8:
            body = "local s = DataStream.new() s:PutUInt8(" + n + ") s:PutSInt32(" + n +
                   ") s:PutUInt64(" + n + ") s:PutFloat32(" + n +
                   ") BehaviorAPI.SendEvent(id, 'Quick', s, nil, " + n + ")";
            break;
        default:
            body = "BehaviorAPI.Sleep(0) BehaviorAPI.SendEvent(id, 'Quick', nil, nil, " + n + ")";
            break;
    }
    return "  pcall(function() " + body + " end)\n";
}

std::string Module(const uint8_t* data, size_t size) {
    std::string acting;
    size_t at = 0;
    for (int i = 0; i < 12 && at < size; ++i) acting += Statement(data, size, at, true);
    std::string quick;
    for (int i = 0; i < 3 && at < size; ++i) quick += Statement(data, size, at, false);
    return "module('EseFuzzed', package.seeall)\n"
           "ticks = ticks or 0\n"
           "function Act(id)\n" + acting + "end\n"
           "function Quick(id)\n" + quick + "end\n"
           "function Tick(id) ticks = ticks + 1 end\n";
}

double Ticks(lua_State* state) {
    lua_getglobal(state, "EseFuzzed");
    double ticks = -1.0;
    if (lua_istable(state, -1)) {
        lua_getfield(state, -1, "ticks");
        ticks = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : -1.0;
        lua_pop(state, 1);
    }
    lua_pop(state, 1);
    return ticks;
}

void Frames(World& world, int count, double step) {
    for (int i = 0; i < count; ++i) {
        g_now += step;
        world.services->RunOnce();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = TheWorld();
    if (size > 4096) return 0;
    const std::string module = Module(data, size);
    FUZZ_CHECK(world.runtime->LoadScript(module.data(), module.size(), "EseFuzzed", true));
    tun::EntityPtr actor = world.models->FactoryEntity("Fuzzed", 0, true);
    FUZZ_CHECK(actor != nullptr && world.entities->AddEntity(actor, nullptr));
    FUZZ_CHECK(actor->QueueBehaviorByName("Act", "", nullptr, 0.0, 0, 0));
    FUZZ_CHECK(actor->QueueBehaviorByName("Quick", "", nullptr, 0.0, 0, 0));
    Frames(world, 20, 0.05);

    // Whatever ran, the queue still moves: a tick queued now runs.
    const double before = Ticks(world.state);
    FUZZ_CHECK(actor->QueueBehaviorByName("Tick", "", nullptr, world.scheduler->GetTime() + 0.1,
                                          0, 0));
    Frames(world, 10, 0.05);
    FUZZ_CHECK(Ticks(world.state) > before);

    // Every entity of the run goes, with what it still had queued.
    std::vector<tun::EntityPtr> made;
    for (tun::Entity* entity = world.entities->GetFirstEntity(); entity != nullptr;
         entity = world.entities->GetNextEntity(entity)) {
        made.emplace_back(entity);
    }
    for (const tun::EntityPtr& entity : made) (void)world.scheduler->DestroyEntity(entity);
    made.clear();
    actor = nullptr;
    Frames(world, 4, 0.05);
    FUZZ_CHECK(world.entities->GetEntityCount() == 0);
    return 0;
}
