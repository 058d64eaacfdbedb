// The database's functions in the scripts' "json" table, on a started
// database: profiles, root, commands, messages, menu context, the timeline
// and the errors scripts see.
#include <gtest/gtest.h>

#include <lua.hpp>

#include "data/tests/Support/LuaSnippet.h"
#include "DatabaseTestSupport.h"
#include "data/database/DatabaseScriptTable.h"

using namespace dbtest;

namespace {

// A reference to the function, so calls read as local ones. A script error comes back as text in
// the form "<error: ...>", which lets the tests compare failures like results.
constexpr auto& RunScript = jsontest::EvalLuaSnippet;

class ScriptMessageLog : public IDatabaseMessageHandler {
public:
    void HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                               JSONValue* payload) override {
        heard.push_back(std::string(channel) + " " + message.c_str() + " " + TextOf(payload));
    }
    std::vector<std::string> heard;
};

class DatabaseScriptTable : public testing::Test {
protected:
    void SetUp() override {
        rig.reset(new DatabaseRig(&environment));
        ASSERT_TRUE(rig->Start());
        // The one opener registered during start-up is what puts the "json" table into a Lua
        // state, so the database must be running before the state is set up.
        ASSERT_EQ(environment.scriptOpeners.size(), 1u);
        state = luaL_newstate();
        luaL_openlibs(state);
        environment.scriptOpeners[0](state);
    }
    // lua_close finalises whatever values the scripts still hold, so it runs before the database
    // goes. A test that has already reset the rig is fine, as a second reset does nothing.
    void TearDown() override {
        lua_close(state);
        rig.reset();
    }

    // Declared before the rig because the rig's database keeps a pointer to it; members are
    // destroyed in reverse order.
    FakeEnvironment environment;
    std::unique_ptr<DatabaseRig> rig;
    lua_State* state = nullptr;
};

TEST_F(DatabaseScriptTable, ReadsTheTreeAndTheProfiles) {
    EXPECT_TRUE(environment.Called("script tables"));
    // Player numbers start at 0 and there are two, so 2 and -1 give nil. A player that is not a
    // number still gets a profile from GetProfile, but raises an error from
    // GetTransientLastSongDataRoot.
    const struct {
        const char* code;
        const char* expected;
    } cases[] = {
        {"return type(json.GetProfile(0).TQProfileSave)", "userdata"},
        {"return rawequal(json.GetProfile(1), json.getroot().Persistent.Profiles[1])", "true"},
        {"return tostring(json.GetProfile(2)) .. tostring(json.GetProfile(-1))", "nilnil"},
        {"return tostring(json.GetProfile('x') ~= nil)", "true"},
        {"return type(json.getroot().Static)", "userdata"},
        {"return tostring(json.GetCurrentDatabaseCommand())", "nil"},
        {"return tostring(json.GetSongEntry('not an id'))", "nil"},
        {"return type(json.newobject)", "function"},
        {"return type(json.GetTransientLastSongDataRoot(0))", "userdata"},
        {"json.GetTransientLastSongDataRoot('x')",
         "<error: test:1: json.GetTransientLastSongDataRoot(): Called with Invalid player ID.>"},
        {"json.GetSongEntry()",
         "<error: test:1: bad argument #1 to 'GetSongEntry' (string expected, got no value)>"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(RunScript(state, row.code), row.expected);
    }
}

TEST_F(DatabaseScriptTable, SendsMessagesAndKeepsTheMenuContext) {
    ScriptMessageLog log;
    rig->database->RegisterMessageHandler("UI", &log);
    RunScript(state,
              "json.SendMessage('UI', 'Plain') "
              "json.SendMessage('UI', 'WithTable', {n = 1}) "
              "json.SendMessage('UI', 'WithArray', json.newarray())");
    // Only two lines are expected for three sends: a table arrives as an object, while the message
    // with an array as payload reaches no handler.
    EXPECT_EQ(log.heard, (std::vector<std::string>{"UI Plain <none>",
                                                   "UI WithTable {\n\t\"n\" : 1.000000\n}"}));
    // The log is local to this test and the database outlives it until TearDown, so the handler
    // must be taken out here.
    rig->database->UnregisterMessageHandler("UI", &log);

    // Without a second argument the new table replaces the old context, so "a" is gone. With true,
    // as in the next call, it is merged: "b" stays 2.0 and "c" joins as 3.0, giving "2.03.0".
    EXPECT_EQ(RunScript(state,
                        "json.SetMenuContext({a = 1}) json.SetMenuContext({b = 2}) "
                        "local c = json.GetMenuContext() return tostring(c.a) .. c.b"),
              "nil2.0");
    EXPECT_EQ(RunScript(state,
                        "json.SetMenuContext({c = 3}, true) "
                        "local c = json.GetMenuContext() return c.b .. c.c"),
              "2.03.0");
    EXPECT_EQ(RunScript(state, "json.SetMenuContext(nil) return tostring(json.GetMenuContext())"),
              "nil");

    // An error would end the snippet, so the recorded event point also shows that the player 'x'
    // raises none. The 7 in both lines is the fake environment's default guitar class.
    RunScript(state,
              "json.RefreshUITimelineData(1) json.RefreshUITimelineData('x') "
              "json.Timeline_SetEventCompletedPointIfNotExist(0, 12)");
    EXPECT_TRUE(environment.Called("timeline 1 7 now"));
    EXPECT_TRUE(environment.Called("event point 0 12 7"));
}

TEST_F(DatabaseScriptTable, PostsCommandsThatNameThemselves) {
    RunScript(state,
              "json.PostCommand({Command = 'Go', n = 1}) json.PostCommand({n = 2}) "
              "json.PostCommand('Go')");
    // Commands are looked for after two frames have run, not straight after the script.
    rig->RunFrames(2);
    EXPECT_TRUE(environment.Called("command Go"));
    size_t commands = 0;
    // rfind from position 0 matches only at the start of the line, so this counts dispatched
    // commands: the table without "Command" and the bare string must add none.
    for (const std::string& call : environment.calls) commands += call.rfind("command ", 0) == 0;
    EXPECT_EQ(commands, 1u);
}

TEST_F(DatabaseScriptTable, WithoutTheServiceScriptsAreTold) {
    // The Lua state outlives the service here, so the functions have to look the service up on
    // each call and report when it is gone.
    rig.reset();
    EXPECT_EQ(RunScript(state, "json.GetProfile(0)"),
              "<error: test:1: Cannot locate database service.>");
    // The timeline needs no database: without one it does nothing.
    EXPECT_EQ(RunScript(state, "json.RefreshUITimelineData(0) return 'quiet'"), "quiet");
}

}  // namespace
