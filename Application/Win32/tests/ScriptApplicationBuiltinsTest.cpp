// The application built-ins over a fake application: quitting, region,
// the browser, and the empty diagnostics hooks' argument checks.
#include <gtest/gtest.h>

#include "Application/Win32/tests/ScriptTestSupport.h"

namespace {

using namespace scripttest;

// The row's body is run directly on finished values, without Lua. The check of script arguments is
// therefore covered only by the last test, which goes through LuaModule.
const TQBuiltinSpec& ApplicationRow(const char* name) {
    return FindRow(TQApplicationBuiltins(), name);
}

TEST(ScriptApplicationBuiltins, QuitAndExitRequestTheSameShutdown) {
    FakeWorld world;
    // The 5 leaves no trace: both calls log a plain "Shutdown" with no number.
    CallBody(world, ApplicationRow("QuitGame"), {Integer(5)});
    CallBody(world, ApplicationRow("Exit"), {});
    EXPECT_EQ(world.log.calls, (std::vector<std::string>{"Shutdown", "Shutdown"}));
}

TEST(ScriptApplicationBuiltins, RegionTextsAndPlatform) {
    FakeWorld world;
    // Only 1 to 3 have a name. The rows 0, 4 and 9 lie on either side of that range and must fall
    // back to UNKNOWN.
    const struct {
        int32_t region;
        const char* text;
    } cases[] = {{1, "USA"}, {2, "EUROPE"}, {3, "ASIA"}, {0, "UNKNOWN"}, {4, "UNKNOWN"}, {9, "UNKNOWN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.region);
        world.application->region = c.region;
        EXPECT_EQ(CallBody(world, ApplicationRow("GetRegion"), {}).result.text, c.text);
    }
    EXPECT_EQ(CallBody(world, ApplicationRow("GetPlatform"), {}).result.text, "WIN32");
    EXPECT_TRUE(CallBody(world, ApplicationRow("IsWin32"), {}).result.boolean);
    EXPECT_FALSE(CallBody(world, ApplicationRow("IsPS3"), {}).result.boolean);
}

TEST(ScriptApplicationBuiltins, OnlyWebAddressesReachTheBrowserAndOnlyWithADisplay) {
    // The scheme matches in either letter case, something must follow the slashes, and a blank in
    // the address refuses it. The last row has no display, so it is logged and not opened.
    const struct {
        const char* url;
        bool display;
        const char* expected;
    } cases[] = {
        {"https://example.org/a?b=1", true, "Browser https://example.org/a?b=1"},
        {"HTTP://example.org", true, "Browser HTTP://example.org"},
        {"file:x", true, "Log LoadURL: only http:// and https:// addresses are opened"},
        {"http://", true, "Log LoadURL: only http:// and https:// addresses are opened"},
        {"notepad.exe", true, "Log LoadURL: only http:// and https:// addresses are opened"},
        {"http://a b", true, "Log LoadURL: only http:// and https:// addresses are opened"},
        {"https://x;rm", false, "Log LoadURL: no display to open https://x;rm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        FakeWorld world;
        world.application->display = c.display;
        CallBody(world, ApplicationRow("LoadURL"), {Text(c.url)});
        // A fresh world for each row lets the whole log be compared, which also proves that a
        // refusal is not followed by a browser call.
        EXPECT_EQ(world.log.calls, (std::vector<std::string>{c.expected}));
    }
}

TEST(ScriptApplicationBuiltins, EmptyHooksStillCheckTheirArguments) {
    FakeWorld world;
    LuaModule lua(world);
    // An empty answer from Run means no error. The number 5 passes where a text is wanted because
    // Lua turns numbers into strings; a table has no such form and fails below.
    EXPECT_EQ(lua.Run("TourStage.StartTrace(5) TourStage.StopTrace() TourStage.ToggleVisualTracker()"),
              "");
    EXPECT_EQ(lua.Run("TourStage.StartTrace({})"),
              "Type error in bapiLua::LuaTraits<char *>::FromLuaObject (arg 1), expected "
              "'tov::Char*' got 'table'");
    EXPECT_EQ(lua.Run("TourStage.AppReport('x', 'y')"),
              "Type error in bapiLua::LuaTraits<unsigned int>::FromLuaObject (arg 2), expected "
              "'tov::UInt32' got 'string'");
    // Neither the accepted calls nor the refused ones reach the application.
    EXPECT_TRUE(world.log.calls.empty());
}

}  // namespace
