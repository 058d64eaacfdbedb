// The whole road with Lua: a script loads a generated block through the
// behaviour API and hears its reports; the models' behaviour scripts and
// the modules they require arrive through the script factory on the asset
// loader thread and run; scripts of every form load.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "../Lua/LuaTestSupport.h"
#include "LoadingWorld.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tools/worldgen/WorldWriter.h"

namespace {

using namespace tun;
using loadtest::LoadingWorld;
using luatest::Eval;

// Drives Lua behaviours through a full world, from script files on disk to values read back out of
// the Lua state. The fixture writes a Lamp model, a Director model, their scripts and a block of
// 100 lamps; one test has the director load and unload that block, the other sends scripts of
// several forms through the script factory. Requests finish in later frames, so the tests queue
// work, step the world with RunUntil and then inspect the script's globals through Eval.
constexpr PropertyID kLampLitID = 801;

worldgen::ModelBehavior RoadBehavior(const char* name, uint32_t id, const char* source,
                                     const char* traits = "") {
    worldgen::ModelBehavior behavior;
    behavior.name = name;
    behavior.id = id;
    behavior.source = source;
    behavior.traits = traits;
    return behavior;
}

class LuaRoad : public testing::Test {
protected:
    void SetUp() override {
        // The world member is constructed before SetUp runs and has registered the Lua runtime by
        // then.
        state = GetMainLuaState();
        ASSERT_NE(state, nullptr);
        // Lit defaults to false, so reading true later shows that OnCreate ran and set it.
        worldgen::FlatModelText lamp{
            "Lamp", 80, {}, {{"Lit", kLampLitID, "Boolean", "false", ""}}, {}};
        // A behaviour source of Lamp is looked up as the module EseLamp, the name the script below
        // is added under.
        lamp.behaviors = {RoadBehavior("OnCreate", 811, "Lamp"),
                          RoadBehavior("Toggle", 812, "Lamp")};
        world.AddModel("Lamp", worldgen::WriteFlatModel(lamp));
        world.AddScript("EseLamp", R"(module('EseLamp', package.seeall)
local common = require 'LampCommon'
function OnCreate(id, args)
  BehaviorAPI.SetProperty(id, 'Lit', true)
  common.Count()
end
function Toggle(id, args) end -- the last line ends in a comment)");
        // This chunk makes no module call, so lit is a plain global that Eval can read. Each
        // lamp's OnCreate adds one to it.
        world.AddScript("LampCommon",
                        "local M = {}\nfunction M.Count() lit = (lit or 0) + 1 end\nreturn M");
        world.AddBlock("Test", worldgen::WriteBlock(worldgen::MakeEntityRow("Lamp", 100, 0, "")));

        worldgen::FlatModelText director{"Director", 81, {}, {}, {}};
        director.behaviors = {RoadBehavior("Start", 821, "Director"),
                              RoadBehavior("OnLoaded", 822, "Director", "NoBlock"),
                              RoadBehavior("Unload", 823, "Director")};
        world.AddModel("Director", worldgen::WriteFlatModel(director));
        // The module call puts codes, accepted and unloading into the global table EseDirector,
        // where the tests read them. OnLoaded joins name, instance, code and context, so code 1
        // for the load request with context 5 is kept as "Test:0:1:5".
        world.AddScript("EseDirector", R"(module('EseDirector', package.seeall)
codes = {}
function Start(id, args) accepted = BehaviorAPI.LoadBlockFile('Test', 'OnLoaded', 5) end
function Unload(id, args) unloading = BehaviorAPI.UnloadBlockFile('Test', 'OnLoaded', 6) end
function OnLoaded(id, args)
  local name, instance, code, context = args:GetString(), args:GetUInt32(), args:GetUInt32(), args:GetUInt32()
  codes[#codes + 1] = name .. ':' .. instance .. ':' .. code .. ':' .. context
end
)");
    }

    // Loads a module through the script factory and waits until require finds it.
    bool Request(const char* module) {
        // This only starts the load; the module turns up in package.preload some frames later. A
        // module that is already there ends the wait at once, so Request cannot be used to wait
        // for a reload.
        runtime()->RequestScript(module, tov::InvalidCategory);
        return world.RunUntil([&] { return Preloaded(module); }, 5000);
    }
    // Asked through the API: the name may hold any character.
    bool Preloaded(const char* module) {
        lua_getglobal(state, "package");
        lua_getfield(state, -1, "preload");
        lua_pushstring(state, module);
        // The raw get replaces the key with the value, which leaves three slots to pop: package,
        // preload and the value.
        const bool found = lua_rawget(state, -2) != LUA_TNIL;
        lua_pop(state, 3);
        return found;
    }
    SchedulerLua* runtime() {
        // The cast holds because the world, built with Lua on, registers a SchedulerLua under this
        // behaviour type.
        return static_cast<SchedulerLua*>(world.scheduler->GetScriptRuntime(BehaviorType_Lua));
    }
    std::string Codes() { return Eval(state, "return table.concat(EseDirector.codes, ' ')"); }
    size_t CountCodes() {
        const std::string count =
            Eval(state, "return EseDirector and EseDirector.codes and #EseDirector.codes or 0");
        // The Lua expression gives 0 until EseDirector exists. Empty text, or text starting with
        // '<', also counts as 0 and so never reaches stoul, which throws on text that is no
        // number.
        return count.empty() || count[0] == '<' ? 0 : static_cast<size_t>(std::stoul(count));
    }

    LoadingWorld world{true};
    lua_State* state = nullptr;
};

TEST_F(LuaRoad, AScriptLoadsAndUnloadsABlockAndHearsEveryCode) {
    ASSERT_TRUE(Request("EseDirector"));
    EntityID director =
        world.entities->CreateEntity("Director", EntityManager::kOwnCategory, nullptr, 0, true);
    ASSERT_NE(director, kInvalidEntityID);
    // The entity is not necessarily there when CreateEntity returns its ID, so the pointer is
    // fetched only after the lookup succeeds.
    ASSERT_TRUE(world.RunUntil([&] { return world.entities->LookupEntity(director) != nullptr; }));
    Entity* directorEntity = world.entities->LookupEntity(director);
    ASSERT_TRUE(directorEntity->QueueBehaviorByName("Start", "", nullptr, 0.0, 0, 0));
    // The first load brings three reports, codes 1, 2 and 4, in that order and all with the load's
    // context 5.
    ASSERT_TRUE(world.RunUntil([&] { return CountCodes() >= 3; }));
    EXPECT_EQ(Eval(state, "return tostring(EseDirector.accepted)"), "true");
    EXPECT_EQ(Codes(), "Test:0:1:5 Test:0:2:5 Test:0:4:5");
    // The lamps' scripts came with their model, required module included.
    world.RunUntil([&] { return Eval(state, "return tostring(lit)") == "100"; }, 200);
    // The wait above ignores its result and gives up after 200 frames, so this line decides: 100
    // lamps, each counted once.
    EXPECT_EQ(Eval(state, "return tostring(lit)"), "100");
    Entity* lamp = world.entities->FindEntityByDataID([] {
        tov::ID128 id;
        id.FromGUIDString(worldgen::DataIdText(7).c_str());
        return id;
    }());
    ASSERT_NE(lamp, nullptr);
    bool lit = false;
    EXPECT_EQ(lamp->GetPropertyValue(kLampLitID, &lit, BooleanType::kDataType), 0);
    EXPECT_TRUE(lit);
    size_t busiest = 0;
    for (size_t added : world.AddedPerFrame()) busiest = std::max(busiest, added);
    // At no more than 40 a frame, the 100 lamps need at least three frames.
    EXPECT_LE(busiest, 40u);

    // A second load hears that the set is loaded.
    ASSERT_TRUE(directorEntity->QueueBehaviorByName("Start", "", nullptr, 0.0, 0, 0));
    ASSERT_TRUE(world.RunUntil([&] { return CountCodes() >= 4; }));
    // Entries 1 to 3 came from the first load, so the fourth is the answer to this one.
    EXPECT_EQ(Eval(state, "return EseDirector.codes[4]"), "Test:0:3:5");

    // The unload: both requests hear 6 and 7, the entities go 10 a frame.
    const size_t framesBefore = world.RemovedPerFrame().size();
    ASSERT_TRUE(directorEntity->QueueBehaviorByName("Unload", "", nullptr, 0.0, 0, 0));
    // Four reports are already in the list, and the two contexts each hear two more codes, which
    // makes eight.
    ASSERT_TRUE(world.RunUntil([&] { return CountCodes() >= 8; }));
    // Sorting makes the check independent of arrival order. The load reports, with codes 1 to 4,
    // sort first, so joining from index 5 leaves just the unload's.
    EXPECT_EQ(
        Eval(state, "table.sort(EseDirector.codes) return table.concat(EseDirector.codes, ' ', 5)"),
        "Test:0:6:5 Test:0:6:6 Test:0:7:5 Test:0:7:6");
    size_t removedBusiest = 0;
    size_t removed = 0;
    // Starts at the frame count taken before the unload was queued, so earlier frames stay out of
    // both the sum and the maximum.
    for (size_t i = framesBefore; i < world.RemovedPerFrame().size(); ++i) {
        removedBusiest = std::max(removedBusiest, world.RemovedPerFrame()[i]);
        removed += world.RemovedPerFrame()[i];
    }
    EXPECT_EQ(removed, 100u);
    EXPECT_LE(removedBusiest, 10u);
}

TEST_F(LuaRoad, ScriptsOfEveryFormLoadThroughTheFactory) {
    // A byte-order mark and a "#!" line, a comment on the last line without a
    // line break; a precompiled chunk is refused (Lua does not verify them).
    world.AddScript("Marked", "\xEF\xBB\xBF#!/usr/bin/lua\nreturn { name = 'marked' }");
    world.AddScript("Commented", "return { name = 'commented' } -- the end");
    const char* source = "return { name = 'compiled', answer = 6 * 7 }";
    // Compiles the source without running it and leaves the function on the stack for lua_dump.
    ASSERT_EQ(luaL_loadbuffer(state, source, std::strlen(source), "=compiled"), LUA_OK);
    std::string chunk;
    lua_dump(
        state,
        [](lua_State*, const void* bytes, size_t size, void* out) {
            // Lua may hand over the chunk in several pieces, so each is appended; returning 0
            // tells it to go on.
            static_cast<std::string*>(out)->append(static_cast<const char*>(bytes), size);
            return 0;
        },
        &chunk, 0);
    // lua_dump leaves the function on the stack, so it is popped here.
    lua_pop(state, 1);
    world.AddScript("Compiled", chunk);
    world.AddScript("User",
                    "local m = require 'Marked'\nlocal c = require('Commented')\n"
                    "return { all = m.name .. c.name }");
    ASSERT_TRUE(Request("User"));
    EXPECT_EQ(Eval(state, "return require('User').all"), "markedcommented");
    world.AddScript("AfterCompiled", "return 1");
    runtime()->RequestScript("Compiled", tov::InvalidCategory);
    // A refused script never shows up in preload, so there is nothing to wait for directly.
    // AfterCompiled is requested second, and its arrival is taken as the sign that Compiled has
    // had its turn.
    ASSERT_TRUE(Request("AfterCompiled"));
    EXPECT_FALSE(Preloaded("Compiled"));
    EXPECT_NE(luatest::ErrorOf(state, "require 'Compiled'").find("Compiled"), std::string::npos);
    // Errors name the file the chunk came from.
    world.AddScript("Failing", "\nerror('on line two')");
    ASSERT_TRUE(Request("Failing"));
    const std::string error = luatest::ErrorOf(state, "require 'Failing'");
    EXPECT_NE(error.find("Failing.lua:2: on line two"), std::string::npos) << error;

    // A reload rereads the main file only; a module name that is no Lua text
    // is never pasted into a chunk.
    world.AddScript("User", "return { all = 'reloaded' }");
    runtime()->ReloadScript("User");
    // Waits for the new value and not for the module's presence, because User was in preload
    // before the reload.
    ASSERT_TRUE(world.RunUntil(
        [&] { return Eval(state, "return require('User').all") == "reloaded"; }, 5000));
    world.AddScript("Odd']=nil print('injected') --", "return { odd = true }");
    // Inside a single-quoted Lua string this name would close the quote and run its print call.
    // The check below can write it in double quotes, where the single quote is an ordinary
    // character.
    ASSERT_TRUE(Request("Odd']=nil print('injected') --"));
    EXPECT_EQ(Eval(state, "return tostring(require(\"Odd']=nil print('injected') --\").odd)"),
              "true");
}

}  // namespace
