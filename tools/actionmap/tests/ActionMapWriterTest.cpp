// The written maps and scripts read back: the demo map holds its three
// events, the benchmark's map every event it was asked for, and both scripts
// read without a skipped line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/ScriptedInput.h"
#include "runtime/tiv/input/InputService.h"
#include "tools/actionmap/ActionMapWriter.h"

namespace {

TEST(ActionMapWriter, TheDemoMapAndScriptReadBackAndDump) {
    InputService service(false, true);
    // ASSERT stops the test when the map does not parse, as the counts and the dump below would
    // then describe a map that was not read.
    ASSERT_TRUE(service.ParseActionMaps("demo", actionmap::WriteDemoActionMap().c_str()));
    EXPECT_EQ(service.GetGlobalMap().GetEvents().size(), 3u);
    const std::string dump = actionmap::DumpActionMaps(service);
    EXPECT_NE(dump.find("event \"PadCombo\": flags ACTION_COMBO"), std::string::npos) << dump;
    EXPECT_NE(dump.find("semantic GP_BUTTON_RRIGHT (0x1000010B), control 11"), std::string::npos) << dump;
    EXPECT_NE(dump.find("STICK flags ON_ACTIVATE, AppData 4"), std::string::npos) << dump;
    // The reader puts a note here for what it cannot read, so an empty list together with the
    // exact count of ten commands shows that the whole script was taken in.
    std::vector<std::string> problems;
    inputlayer::ScriptedSource script(actionmap::WriteDemoInputScript(), &problems);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(script.GetCommandCount(), 10u);
}

TEST(ActionMapWriter, TheSongKeysMapPausesWithPAndQuitsWithQ) {
    InputService service(false, true);
    ASSERT_TRUE(service.ParseActionMaps("keys", actionmap::WriteSongKeysActionMap().c_str()));
    EXPECT_EQ(service.GetGlobalMap().GetEvents().size(), 2u);
    const std::string dump = actionmap::DumpActionMaps(service);
    // Each expected text is looked up on its own, without regard to the order of the events; the
    // trace names the one that is absent from the printed dump.
    for (const char* line :
         {"event \"PauseSong\": flags RETURN_MAGNITUDE, category none (listeners only)",
          "ACTION flags ON_ACTIVATE, AppData 1, DeviceID 0, modifiers -, semantic KEY_P "
          "(0x20000019)",
          "event \"QuitSong\": flags RETURN_MAGNITUDE, category none (listeners only)",
          "ACTION flags ON_ACTIVATE, AppData 2, DeviceID 0, modifiers -, semantic KEY_Q "
          "(0x20000010)"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(dump.find(line), std::string::npos) << dump;
    }
}

TEST(ActionMapWriter, TheBenchmarksMapHoldsEveryEventAndItsScriptEveryFrame) {
    InputService service(false, true);
    ASSERT_TRUE(service.ParseActionMaps("bench", actionmap::WriteBenchActionMap(300).c_str()));
    EXPECT_EQ(service.GetGlobalMap().GetEvents().size(), 300u);
    std::vector<std::string> problems;
    inputlayer::ScriptedSource script(actionmap::WriteBenchInputScript(600), &problems);
    // The streamed message is built only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    // One poll per frame, counted so that the last frame is poll 600.
    EXPECT_EQ(script.GetLastPoll(), 600u);
}

}  // namespace
