// The game's script module as scripts meet it: the table, the counts, the
// readers' and the wrapper's messages, defaults, results.
#include <gtest/gtest.h>

#include "Application/Win32/script/TourStageModule.h"
#include "Application/Win32/tests/ScriptTestSupport.h"

namespace {

using scripttest::FakeWorld;
using scripttest::LuaModule;

// Runs small Lua chunks against the registered module and compares the error text that Run
// returns, which is empty on success. A call goes through three steps: the argument count is
// checked, each argument is converted by its kind's reader or filled from its default, and then
// the body runs. An error in the first two steps must leave the world untouched, so the tests also
// look at the log or the session marker after a refused call.
TEST(ScriptModule, WrongCountsRaiseTheCountMessageWithTheQualifiedName) {
    FakeWorld world;
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_Pause(1)"),
              "Error in TourStageBuiltins::TQMusicService_Pause expected 0..0 args, got 1");
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_DispatchGfxEvent(1, 2)"),
              "Error in TourStageBuiltins::TQMusicService_DispatchGfxEvent expected 3..3 args, "
              "got 2");
    // The one argument also has a doubtful type, yet the message is about the count, because the
    // count is checked before any reader runs.
    EXPECT_EQ(lua.Run("TourStage.ReportServiceTimes('x')"),
              "Error in TourStageBuiltins::ReportServiceTimes expected 2..2 args, got 1");
    // No body ran.
    EXPECT_FALSE(world.log.Has("Pause"));
    // The same call with the right count does log Pause, which gives the negative check above its
    // meaning.
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_Pause()"), "");
    EXPECT_TRUE(world.log.Has("Pause"));
}

TEST(ScriptModule, IntegerReadersTakeNumericStringsAndRefuseOthers) {
    FakeWorld world;
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SetVisibility('abc')"),
              "Type error in bapiLua::LuaTraits<int>::FromLuaObject (arg 1), expected "
              "'tov::SInt32' got 'string'");
    // The marker is still at -1, so the refused argument stopped the call before the body could
    // store anything.
    EXPECT_EQ(world.session->marker, -1);
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SetVisibility('4')"), "");
    EXPECT_EQ(world.session->marker, 4);
    EXPECT_EQ(lua.Run("assert(TourStage.TQMusicService_GetVisibility() == 4)"), "");
    // In Lua 4.0 == 4 holds, so the comparison above cannot tell an integer result from a float
    // one. math.type can.
    EXPECT_EQ(lua.Run("assert(math.type(TourStage.TQMusicService_GetVisibility()) == 'integer')"),
              "");
}

TEST(ScriptModule, NilReadsAsTheKindsNeutralValue) {
    FakeWorld world;
    LuaModule lua(world);
    // A marker other than 0 makes the change to 0 visible.
    world.session->marker = 7;
    // An explicit nil counts as an argument, so it passes the count check and the reader turns it
    // into 0. In the same way it becomes false for a boolean and empty text for a string.
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SetVisibility(nil)"), "");
    EXPECT_EQ(world.session->marker, 0);
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SetIsVisible(nil, nil)"), "");
    EXPECT_TRUE(world.log.Has("Shown 0 false"));
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SetGame(nil)"), "");
    // The trailing space is part of the entry: the game name after it is empty.
    EXPECT_TRUE(world.log.Has("CreateGame "));
}

TEST(ScriptModule, StrictBooleansRefuseNumbersWhereOtherBooleansTakeThem) {
    FakeWorld world;
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("TourStage.SetDLCScanningEnabled(1)"),
              "Error in TourStageBuiltins::SetDLCScanningEnabled (arg 1), expected 'bool' got "
              "'number'");
    EXPECT_EQ(lua.Run("TourStage.TQRenderContext_SetPreLoadFinish('yes')"),
              "Error in TourStageBuiltins::TQRenderContext_SetPreLoadFinish (arg 1), expected "
              "'bool' got 'string'");
    EXPECT_FALSE(world.log.Has("Scan on"));
    EXPECT_EQ(lua.Run("TourStage.SetDLCScanningEnabled(true)"), "");
    EXPECT_TRUE(world.log.Has("Scan on"));
    // This boolean is read loosely, so the number 1 becomes true where SetDLCScanningEnabled
    // refused it.
    EXPECT_EQ(lua.Run("TourStage.TQMusicService_SetIsVisible(3, 1)"), "");
    EXPECT_TRUE(world.log.Has("Shown 3 true"));
}

TEST(ScriptModule, TheTableReadsNilForUnknownKeysAndStoresNewOnes) {
    FakeWorld world;
    LuaModule lua(world);
    EXPECT_EQ(lua.Run("assert(TourStage.NoSuchBuiltin == nil)"), "");
    // rawget skips metamethods, so this shows that the new key is stored in the table itself.
    EXPECT_EQ(lua.Run("TourStage.Mine = 5 assert(rawget(TourStage, 'Mine') == 5)"), "");
    EXPECT_EQ(lua.Run("assert(type(swig_type) == 'function' and swig_type(1) == 'number')"), "");
    // Unequal values give nil here, not false, which matters to a script that compares the result
    // with false.
    EXPECT_EQ(lua.Run("assert(swig_equals(1, 2) == nil)"), "");
    // A second opening replaces the table.
    EXPECT_EQ(lua.Run("first = TourStage"), "");
    // The global first keeps the old table alive across Run calls, so the two tables can be
    // compared. The new one has the built-ins again but not the added key.
    luaopen_TourStage(lua.state());
    EXPECT_EQ(lua.Run("assert(first ~= TourStage and TourStage.Mine == nil)"), "");
    EXPECT_EQ(lua.Run("assert(TourStage.TQMusicService_Pause ~= nil)"), "");
}

// A row of this test's own, to follow the mechanism where no family shows it.
int g_bodyCalls = 0;
void PointBody(TQScriptWorld&, TQScriptCall& call) {
    ++g_bodyCalls;
    // Only the first part of the point comes from an argument. The fixed 2 and 3 show that each
    // part lands in its own position.
    call.ReturnVector(call.Float(0), 2.0f, 3.0f);
}
// Takes none to two arguments, both with defaults: 1.5 for the number and "dflt" for the text,
// which the body does not read.
const TQBuiltinSpec kPointRow = {"Point", 0, 2,
                                 {TQArg::Optional(TQArgKind::kFloat, 1.5),
                                  TQArg::Optional(TQArgKind::kString, 0, "dflt")},
                                 TQResultKind::kPoint3, &PointBody};

TEST(ScriptModule, PointResultsTakeTheGlobalPoint3AsMetatableOnlyWhenItExists) {
    FakeWorld world;
    LuaModule lua(world);
    // Pushing leaves the function on the Lua stack, and lua_setglobal pops it and names it, so the
    // two calls belong together.
    TQPushBuiltin(lua.state(), kPointRow);
    lua_setglobal(lua.state(), "MakePoint");
    EXPECT_EQ(lua.Run("local p = MakePoint() assert(getmetatable(p) == nil) "
                      "assert(p[1] == 1.5 and p[2] == 2 and p[3] == 3)"),
              "");
    // Point3 is created after MakePoint was registered and still takes effect, so the global is
    // looked up on each call and not at registration.
    EXPECT_EQ(lua.Run("Point3 = {} local p = MakePoint(4) assert(getmetatable(p) == Point3) "
                      "assert(p[1] == 4)"),
              "");
    // The calls above have raised the counter, so it is reset to show that the refused table never
    // reaches the body.
    g_bodyCalls = 0;
    EXPECT_EQ(lua.Run("MakePoint({})"),
              "Type error in bapiLua::LuaTraits<float>::FromLuaObject (arg 1), expected "
              "'tov::Float32' got 'table'");
    EXPECT_EQ(g_bodyCalls, 0);
}

TEST(ScriptModule, DefaultsFillOnlyThePositionsLeftOut) {
    FakeWorld world;
    TQScriptCall none = scripttest::CallBody(world, kPointRow, {});
    EXPECT_EQ(none.args[0].number, 1.5);
    EXPECT_EQ(none.args[1].text, "dflt");
    // One argument is given, so the default 1.5 gives way to 8 while the text still comes from its
    // default. The body then returns 8 as the first part.
    TQScriptCall one = scripttest::CallBody(world, kPointRow, {scripttest::Number(8)});
    EXPECT_EQ(one.args[0].number, 8);
    EXPECT_EQ(one.args[1].text, "dflt");
    EXPECT_EQ(one.result.vector[0], 8.0f);
}

}  // namespace
