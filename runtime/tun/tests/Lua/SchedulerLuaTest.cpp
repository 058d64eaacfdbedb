// The Lua runtime on real entities: the calling convention, failures that
// leave the state clean, module loading and reloading, openers and search
// paths, and the blocking calls resumed by the scheduler.
#include <gtest/gtest.h>

#include <string>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "LuaTestSupport.h"
#include "runtime/tun/Lua/BehaviorAPIModule.h"
#include "runtime/tun/Lua/CoreRuntimeModule.h"
#include "runtime/tun/Lua/LuaResumeCoroutineTask.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Messages/ScriptFactoryMessages.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "runtime/tun/tests/World/WorldHarness.h"
#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Services/GameClock.h"
#include "tov/Streams/DataStream.h"

namespace {

using luatest::ErrorOf;
using luatest::Eval;

// The scheduler's clock, for scripts.
int ScriptNow(lua_State* state) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    tun::Scheduler* scheduler = running != nullptr && running->GetEntity() != nullptr
                                    ? running->GetEntity()->GetScheduler()
                                    : nullptr;
    lua_pushnumber(state, scheduler != nullptr ? scheduler->GetTime() : -1.0);
    return 1;
}

// Stands in for the behaviour API's reply: answers the running behaviour's
// event with the stream.
int ScriptReply(lua_State* state) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    tov::DataStream** stream =
        static_cast<tov::DataStream**>(luaL_testudata(state, 1, "Corvanta.Lua.DataStream"));
    if (running != nullptr && running->GetEntity() != nullptr) {
        running->GetEntity()->SendReply(running, stream != nullptr ? *stream : nullptr);
    }
    return 0;
}

int ScriptPendingID(lua_State* state) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    lua_pushinteger(state, running != nullptr ? static_cast<lua_Integer>(running->GetID()) : 0);
    return 1;
}

std::string LuaBehavior(const char* name, uint32_t id, const char* source,
                        const char* trait = nullptr) {
    std::string xml = "<behavior id=\"" + std::to_string(id) + "\" name=\"" + name +
                      "\" type=\"Lua\" source=\"" + source + "\">";
    if (trait != nullptr) xml += std::string("<trait value=\"") + trait + "\"/>";
    return xml + "</behavior>";
}

class LuaBehaviors : public testing::Test {
protected:
    void SetUp() override {
        runtime = new tun::SchedulerLua();
        ASSERT_TRUE(world.Scheduler().RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, runtime));
        runtime->Initialize(&world.Scheduler());
        ASSERT_EQ(runtime->GetState(), tun::kScriptRuntimeReady);
        state = tun::GetMainLuaState();
        ASSERT_NE(state, nullptr);
        Register("now", &ScriptNow);
        Register("reply", &ScriptReply);
        Register("pendingid", &ScriptPendingID);
        world.AddModel(worldtest::ModelXml(
            "Player", 50,
            LuaBehavior("OnCreate", 501, "Player") + LuaBehavior("Nap", 502, "Player") +
                LuaBehavior("Quick", 503, "Player", "NoBlock") + LuaBehavior("Ask", 504, "Player") +
                LuaBehavior("Broken", 505, "Player") + LuaBehavior("Missing", 506, "Player") +
                LuaBehavior("Make", 507, "Player") + LuaBehavior("Lost", 508, "Nowhere")));
        world.AddModel(
            worldtest::ModelXml("Answerer", 51, LuaBehavior("Answer", 511, "Answerer", "NoBlock")));
        Script("EsePlayer", R"(
            module('EsePlayer', package.seeall)
            loads = (loads or 0) + 1
            function OnCreate(id, args) created = id; createdArgs = tostring(args):sub(1, 11) end
            function Nap(id)
              threads = setmetatable({}, {__mode = 'k'})
              threads[coroutine.running()] = true
              napping = pendingid()
              sleptAt = now()
              BehaviorAPI.Sleep(napLength)
              wokeAt = now()
              BehaviorAPI.Sleep(0)
              finished = true
            end
            function Quick(id) refused = select(2, pcall(BehaviorAPI.Sleep, 10)) end
            function Ask(id)
              local question = DataStream.new()
              question:PutUInt32(20)
              local ok, message = pcall(BehaviorAPI.SendAndWaitForReply, id, 'NoSuchBehavior')
              unsent = message
              local answer = BehaviorAPI.SendAndWaitForReply(answerer, 'Answer', question)
              answered = answer:GetUInt32()
            end
            function Broken(id) error('broken on purpose') end
            function Make(id)
              made = BehaviorAPI.CreateEntityAndWait('Answerer')
              failed = BehaviorAPI.CreateEntityAndWait('NoSuchModel')
            end
        )");
        Script("EseAnswerer", R"(
            module('EseAnswerer', package.seeall)
            function Answer(id, args)
              local answer = DataStream.new()
              answer:PutUInt32(args:GetUInt32() + 1)
              answer:PutUInt8(0)
              reply(answer)
            end
        )");
    }
    void TearDown() override { state = nullptr; }

    void Register(const char* name, lua_CFunction function) {
        lua_pushcfunction(state, function);
        lua_setglobal(state, name);
    }
    void Script(const char* module, const std::string& text) {
        ASSERT_TRUE(runtime->LoadScript(text.data(), text.size(), module, false)) << module;
    }
    bool Queue(tun::Entity* entity, const char* behavior) {
        return entity->QueueBehaviorByName(behavior, "", nullptr, 0.0, 0, 0);
    }
    // A pending behaviour of the entity's named behaviour, for running it
    // directly.
    tun::PendingBehaviorPtr Pending(tun::Entity* entity, const char* behavior) {
        tun::PendingBehaviorPtr pending(
            new tun::PendingBehavior(entity, nullptr, 0.0, 0, 0, tun::kLifecycleNone, false));
        pending->AddBehavior(entity->GetModel()->FindBehaviorByName(behavior));
        return pending;
    }
    // A value the player's script keeps in its module table.
    lua_Integer Global(const char* name) {
        lua_getglobal(state, "EsePlayer");
        lua_getfield(state, -1, name);
        const lua_Integer value = lua_tointeger(state, -1);
        lua_pop(state, 2);
        return value;
    }

    worldtest::World world;
    tun::SchedulerLuaPtr runtime;
    lua_State* state = nullptr;
};

TEST_F(LuaBehaviors, OnCreateRunsOnARealEntityAtTheNextTickWithItsWholeId) {
    tun::EntityPtr player = world.Spawn("Player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(Eval(state, "return tostring(EsePlayer.created)"), "nil");
    world.Frame();
    EXPECT_EQ(static_cast<uint64_t>(Global("created")), player->GetID());
    EXPECT_EQ(player->GetID() >> 60, 0xFu);
    EXPECT_EQ(Eval(state, "return EsePlayer.createdArgs"), "DataStream(");
    EXPECT_EQ(lua_gettop(state), 0);
}

TEST_F(LuaBehaviors, FailedBehavioursAnswerFalseAndLeaveTheStackAsItWas) {
    tun::EntityPtr player = world.Spawn("Player");
    world.Frame();
    for (const char* behavior : {"Broken", "Missing", "Lost"}) {
        SCOPED_TRACE(behavior);
        tun::PendingBehaviorPtr pending = Pending(player, behavior);
        for (bool blocking : {false, true}) {
            pending->SetFlag(tun::kPendingBlocking, blocking);
            EXPECT_FALSE(runtime->ExecuteBehavior(pending));
            EXPECT_EQ(lua_gettop(state), 0);
        }
    }
    // Running behaviours again finds the module loaded: it ran once.
    EXPECT_TRUE(runtime->ExecuteBehavior(Pending(player, "OnCreate")));
    EXPECT_EQ(Global("loads"), 1);
}

TEST_F(LuaBehaviors, SleepResumesWhenTheGameClockReachesItsDueTime) {
    tun::EntityPtr player = world.Spawn("Player");
    world.Frames(40, 0.25);
    ASSERT_DOUBLE_EQ(world.Scheduler().GetTime(), 10.0);
    ASSERT_EQ(Eval(state, "napLength = 1500 return napLength"), "1500");
    ASSERT_TRUE(Queue(player, "Nap"));
    world.Frame();
    EXPECT_EQ(Eval(state, "return EsePlayer.sleptAt"), "10.0");
    // A paused clock holds the sleeper.
    world.Scheduler().Pause(true);
    world.Frames(10, 0.25);
    world.Scheduler().Pause(false);
    world.Frames(5, 0.25);
    EXPECT_EQ(Eval(state, "return tostring(EsePlayer.wokeAt)"), "nil");
    world.Frame(0.25);
    EXPECT_EQ(Eval(state, "return EsePlayer.wokeAt"), "11.5");
    // The second sleep is a task of its own; the behaviour ends after it.
    world.Frame();
    EXPECT_EQ(Eval(state, "return tostring(EsePlayer.finished)"), "true");
    EXPECT_EQ(player->GetRunningCount(), 0);
}

TEST_F(LuaBehaviors, ANoBlockBehaviourIsRefusedTheSleep) {
    tun::EntityPtr player = world.Spawn("Player");
    world.Frame();
    ASSERT_TRUE(Queue(player, "Quick"));
    world.Frame();
    EXPECT_EQ(Eval(state, "return EsePlayer.refused"), "Attempted to Sleep from NoBlock behavior");
    EXPECT_EQ(player->GetRunningCount(), 0);
    EXPECT_EQ(world.Scheduler().GetQueuedCount(), 0u);
    EXPECT_EQ(ErrorOf(state, "BehaviorAPI.Sleep(1)"), "Sleep called outside a behavior");
    EXPECT_NE(ErrorOf(state, "BehaviorAPI.Sleep('x')").find("bad argument #1"), std::string::npos);
}

TEST_F(LuaBehaviors, SendAndWaitForReplyBetweenTwoLuaEntities) {
    tun::EntityPtr player = world.Spawn("Player");
    tun::EntityPtr answerer = world.Spawn("Answerer");
    lua_pushinteger(state, static_cast<lua_Integer>(answerer->GetID()));
    lua_setglobal(state, "answerer");
    world.Frame();
    ASSERT_TRUE(Queue(player, "Ask"));
    world.Frames(4);
    // The replying side left its stream at the end; the asker reads it from
    // its start.
    EXPECT_EQ(Eval(state, "return EsePlayer.answered"), "21");
    // An event that cannot be sent is an error, not a wait without end.
    EXPECT_EQ(Eval(state, "return EsePlayer.unsent"),
              "SendAndWaitForReply: the event 'NoSuchBehavior' could not be sent");
    EXPECT_EQ(player->GetRunningCount(), 0);
}

TEST_F(LuaBehaviors, CancellingASleepEndsTheBehaviourAndLetsTheCoroutineGo) {
    tun::EntityPtr player = world.Spawn("Player");
    world.Frame();
    ASSERT_EQ(Eval(state, "napLength = 100000 return napLength"), "100000");
    ASSERT_TRUE(Queue(player, "Nap"));
    world.Frame();
    ASSERT_EQ(player->GetRunningCount(), 1);
    EXPECT_TRUE(world.Scheduler().Cancel(static_cast<tun::EventID>(Global("napping"))));
    EXPECT_EQ(player->GetRunningCount(), 0);
    EXPECT_EQ(Eval(state, "collectgarbage() return tostring(next(EsePlayer.threads))"), "nil");
    EXPECT_EQ(Eval(state, "return tostring(EsePlayer.wokeAt)"), "nil");
}

TEST_F(LuaBehaviors, CreateEntityAndWaitAnswersTheNewIdOrZero) {
    tun::EntityPtr player = world.Spawn("Player");
    world.Frame();
    ASSERT_TRUE(Queue(player, "Make"));
    world.Frames(4);
    const auto made = static_cast<tun::EntityID>(Global("made"));
    EXPECT_NE(made, 0u);
    EXPECT_NE(world.Entities().LookupEntity(made), nullptr);
    EXPECT_EQ(Eval(state, "return EsePlayer.failed"), "0");
    EXPECT_EQ(player->GetRunningCount(), 0);
}

// A module that hands its table back to require without making it a global
// is still the module its behaviours are found in, blocking or not.
TEST_F(LuaBehaviors, AModuleThatLeavesNoGlobalIsFoundThroughItsLoadedTable) {
    world.AddModel(worldtest::ModelXml("Keeper", 52, LuaBehavior("Keep", 521, "Keeper")));
    const std::string text =
        "local keeper = {} function keeper.Keep(id) kept = (kept or 0) + 1 end return keeper";
    ASSERT_TRUE(runtime->PreloadScript(text.data(), text.size(), "EseKeeper"));
    ASSERT_EQ(Eval(state, "return tostring(EseKeeper)"), "nil");
    tun::EntityPtr entity = world.Spawn("Keeper");
    ASSERT_NE(entity, nullptr);
    tun::PendingBehaviorPtr pending = Pending(entity, "Keep");
    for (bool blocking : {false, true}) {
        SCOPED_TRACE(blocking);
        pending->SetFlag(tun::kPendingBlocking, blocking);
        EXPECT_TRUE(runtime->ExecuteBehavior(pending));
        EXPECT_EQ(lua_gettop(state), 0);
    }
    EXPECT_EQ(Eval(state, "return kept"), "2");
}

TEST_F(LuaBehaviors, ModulesLoadOnceAndReloadKeepsTheLastWorkingVersion) {
    ASSERT_EQ(Eval(state,
                   "BehaviorAPI.LogMessage = function() end "
                   "BehaviorAPI.LogError = function(level, text) lastError = text end "
                   "return true"),
              "true");
    const std::string other = "return 'not loaded'";
    EXPECT_TRUE(runtime->LoadScript(other.data(), other.size(), "EsePlayer", false));
    EXPECT_EQ(Global("loads"), 1);

    const std::string good = "module('Ese.Reloaded', package.seeall) version = 2";
    EXPECT_TRUE(runtime->LoadScript(good.data(), good.size(), "Ese.Reloaded", true));
    EXPECT_EQ(Eval(state, "return Ese.Reloaded.version"), "2");
    const std::string bad = "error('no good')";
    EXPECT_FALSE(runtime->LoadScript(bad.data(), bad.size(), "Ese.Reloaded", true));
    EXPECT_EQ(Eval(state, "return package.loaded['Ese.Reloaded'].version"), "2");
    EXPECT_NE(Eval(state, "return lastError").find("ReloadModule: Reload of Ese.Reloaded Failed"),
              std::string::npos);
}

TEST_F(LuaBehaviors, PreloadedChunksRunAtTheirFirstRequire) {
    // A byte-order mark, a quote in the name and a last line that is a
    // comment: stored as a chunk, none of them matters.
    const std::string text =
        "\xEF\xBB\xBF"
        "ran = (ran or 0) + 1 return 'quoted'\n-- the end";
    ASSERT_TRUE(runtime->PreloadScript(text.data(), text.size(), "Ese'Quoted"));
    EXPECT_EQ(Eval(state, "return tostring(ran)"), "nil");
    EXPECT_EQ(Eval(state, "return require(\"Ese'Quoted\") .. ran"), "quoted1");
    EXPECT_FALSE(runtime->PreloadScript("this is not lua", 15, "EseBad"));
    EXPECT_EQ(Eval(state, "return tostring(package.preload.EseBad)"), "nil");
}

// Lua does not verify precompiled chunks, and content may hold any bytes:
// code loads from text only, whichever way it comes.
TEST_F(LuaBehaviors, PrecompiledChunksAreRefusedWhereverTheyComeFrom) {
    ASSERT_EQ(Eval(state, "compiled = string.dump(load('return 40 + 2')) return #compiled > 0"),
              "true");
    lua_getglobal(state, "compiled");
    size_t length = 0;
    const char* bytes = lua_tolstring(state, -1, &length);
    const std::string compiled(bytes, length);
    lua_pop(state, 1);
    EXPECT_FALSE(runtime->PreloadScript(compiled.data(), compiled.size(), "EseCompiled"));
    EXPECT_EQ(Eval(state, "return tostring(package.preload.EseCompiled)"), "nil");
    EXPECT_FALSE(runtime->LoadScript(compiled.data(), compiled.size(), "EseLoaded", false));
    for (const char* call : {"loadstring(compiled)", "load(compiled)", "load(compiled, 'x', 'b')",
                             "load(compiled, 'x', 'bt', {})"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(Eval(state, std::string("return tostring(") + call + ")"), "nil");
    }
    EXPECT_EQ(Eval(state, "return load('return 6 * 7', 'x', 'b')()"), "42");

    fv_test::TempFolder folder;
    folder.Write("Dumped.lua", compiled);
    lua_pushstring(state, folder.Native("Dumped.lua").c_str());
    lua_setglobal(state, "dumped");
    EXPECT_EQ(Eval(state, "return tostring(loadfile(dumped))"), "nil");
    EXPECT_NE(ErrorOf(state, "dofile(dumped)").find("binary chunk"), std::string::npos);
    lua_pushstring(state, (folder.Path() + "/?.lua").c_str());
    lua_setglobal(state, "folder");
    const std::string failure = ErrorOf(state,
                                        "local path = package.path package.path = folder "
                                        "local ok, message = pcall(require, 'Dumped') "
                                        "package.path = path error(message, 0)");
    EXPECT_NE(failure.find("error loading module 'Dumped'"), std::string::npos) << failure;
    EXPECT_NE(failure.find("binary chunk"), std::string::npos) << failure;
    EXPECT_EQ(Eval(state, "compiled, dumped, folder = nil return 0"), "0");
}

// The factory hands its cached answer out again to later requests: the
// runtime reads it and leaves every text in it.
TEST_F(LuaBehaviors, AnAnswerIsReadNotEmptied) {
    tov::SmartPointer<tun::ScriptFactoryResponse> answer(new tun::ScriptFactoryResponse(
        "urn:lua-behavior:EseCached", runtime->GetCategory(), tov::kAssetLoadLoaded,
        "EseCached.lua", "EseCached", false));
    answer->GetScripts().push_back(tun::ScriptEntry{"EseCached", "EseCached.lua", "return 7"});
    runtime->HandleScriptResponse(answer);
    EXPECT_EQ(Eval(state, "return require('EseCached')"), "7");
    EXPECT_EQ(answer->GetScripts()[0].text, "return 7");
}

// A module opener answers its module's table, as require expects of one.
TEST_F(LuaBehaviors, ModuleOpenersAnswerTheirTables) {
    struct Row {
        const char* name;
        lua_CFunction opener;
    };
    for (const Row row : {Row{"tiv", &luaopen_tiv}, Row{"BehaviorAPI", &luaopen_BehaviorAPI}}) {
        SCOPED_TRACE(row.name);
        const int top = lua_gettop(state);
        lua_pushcfunction(state, row.opener);
        lua_call(state, 0, 1);
        EXPECT_TRUE(lua_istable(state, -1));
        lua_getglobal(state, row.name);
        EXPECT_TRUE(lua_rawequal(state, -1, -2));
        lua_settop(state, top);
    }
}

int g_openerCalls = 0;
int CountingOpener(lua_State* state) {
    ++g_openerCalls;
    lua_pushinteger(state, g_openerCalls);
    lua_setglobal(state, "openerCalls");
    return 0;
}

TEST(LuaRuntime, QueuedOpenersRunOnceWhenTheStateIsMadeAndLaterOnesAtOnce) {
    ASSERT_EQ(tun::GetMainLuaState(), nullptr);
    g_openerCalls = 0;
    tun::RegisterLuaModuleOpener(&CountingOpener);
    EXPECT_EQ(g_openerCalls, 0);
    {
        tun::SchedulerLuaPtr runtime(new tun::SchedulerLua());
        runtime->Initialize(nullptr);
        ASSERT_EQ(runtime->GetState(), tun::kScriptRuntimeReady);
        EXPECT_EQ(g_openerCalls, 1);
        tun::RegisterLuaModuleOpener(&CountingOpener);
        EXPECT_EQ(g_openerCalls, 2);
        EXPECT_EQ(Eval(tun::GetMainLuaState(), "return openerCalls"), "2");
        runtime->Shutdown();
        EXPECT_EQ(runtime->GetState(), 3);
    }
    EXPECT_EQ(tun::GetMainLuaState(), nullptr);
    EXPECT_EQ(g_openerCalls, 2);
}

TEST(LuaRuntime, SearchPathsComeFromTheSettingsUserFoldersFirst) {
    const char* arguments[] = {"fretvault", "ScriptEngine.Lua.SystemScriptPath1=Scripts\\Core",
                               "ScriptEngine.Lua.UserScriptPath1=User\\A\"b",
                               "ScriptEngine.Lua.UserScriptPath3=User\\C"};
    tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
    tov::SmartPointer<tov::ConfigManager> config(
        new tov::ConfigManager("NoSuchFile.ini", 4, arguments, false));
    tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
    services->RegisterSystemServiceDefault(tov::IConfigManager::kClassID, config);
    services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
    tun::SchedulerLuaPtr runtime(new tun::SchedulerLua());
    runtime->Initialize(scheduler);
    ASSERT_EQ(runtime->GetState(), tun::kScriptRuntimeReady);
    const std::string path = Eval(tun::GetMainLuaState(), "return package.path");
    EXPECT_EQ(
        path.rfind("User\\A\"b/?.lua;Scripts\\Core/?.lua;", 0),
        0u)
        << path;
    EXPECT_EQ(path.find("User\\C"), std::string::npos);
    EXPECT_EQ(Eval(tun::GetMainLuaState(), "return package.cpath"), "");
    runtime->Shutdown();
    runtime = nullptr;
    services->ShutdownAndWait();
}

}  // namespace

namespace {

TEST_F(LuaBehaviors, LocatedScriptFoldersJoinTheSearchPathAndTheClockResumes) {
    tov::SmartPointer<tov::AssetLocatorResponse> answer(
        new tov::AssetLocatorResponse(tov::kAssetLocatorResultType));
    answer->AddLocation("urn:uuid:1", "Player", "", "", "C:\\Game\\Scripts\\Player.lua", "");
    answer->AddLocation("urn:uuid:2", "Enemy", "", "", "C:\\Game\\Scripts\\Enemy.lua", "");
    answer->AddLocation("urn:uuid:3", "Quote", "", "", "C:\\Odd'Folder]]\\Q.lua", "");
    answer->AddLocation("urn:uuid:4", "Bare", "", "", "NoFolder.lua", "");
    const std::string before = Eval(state, "return package.path");
    world.Scheduler().Pause(true);
    runtime->HandleLocatorResponse(answer, runtime->GetCategory());
    EXPECT_FALSE(world.Scheduler().GetClock()->IsPaused());
    EXPECT_EQ(Eval(state, "return package.path"),
              before + ";C:\\Game\\Scripts\\?.lua;C:\\Odd'Folder]]\\?.lua");
    EXPECT_EQ(Eval(state, "return package.cpath"), "");
}

}  // namespace
