// The headless run's game commands as the setting writes them.
#include <gtest/gtest.h>

#include <vector>

#include "Application/Win32/run/HeadlessCommandService.h"

// Commas part the commands, an @ starts the time and the first colon starts the argument. Later
// colons belong to the argument, so "BenchmarkSong:a:b" gives "a:b", and without an @ the time is
// 0.
TEST(HeadlessCommand, ReadsCommandsWithTheirArgumentsAndTimes) {
    std::vector<HeadlessCommandService::Command> commands;
    tov::utf8string error;
    ASSERT_TRUE(HeadlessCommandService::ParseCommands(
        "FreezeSong@3,UnFreezeSong@4.5,ChangeGameMode:Wait@6,BenchmarkSong:a:b", commands, error));
    // Has to stop the test on a mismatch, since the loop below indexes expected by the number of
    // commands parsed.
    ASSERT_EQ(commands.size(), 4u);
    const struct {
        const char* name;
        const char* argument;
        double seconds;
    } expected[] = {{"FreezeSong", "", 3.0},
                    {"UnFreezeSong", "", 4.5},
                    {"ChangeGameMode", "Wait", 6.0},
                    {"BenchmarkSong", "a:b", 0.0}};
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].name, expected[i].name);
        EXPECT_EQ(commands[i].argument, expected[i].argument);
        EXPECT_DOUBLE_EQ(commands[i].seconds, expected[i].seconds);
    }
}

// One bad command refuses the whole text, even between two good ones. A time must be a number to
// its last character, so "2s" fails, and it must also lie in range: -1 and 1e7 are numbers but are
// refused.
TEST(HeadlessCommand, RefusesEmptyCommandsAndTimesThatAreNoSeconds) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"", "a command has no name"},
        {"FreezeSong,,UnFreezeSong", "a command has no name"},
        {":argument", "a command has no name"},
        {"FreezeSong@", "\"\" is no time"},
        {"FreezeSong@soon", "\"soon\" is no time"},
        {"FreezeSong@-1", "\"-1\" is no time"},
        {"FreezeSong@nan", "\"nan\" is no time"},
        {"FreezeSong@1e7", "\"1e7\" is no time"},
        {"FreezeSong@2s", "\"2s\" is no time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Fresh for each case, so a message left by an earlier one cannot match.
        std::vector<HeadlessCommandService::Command> commands;
        tov::utf8string error;
        EXPECT_FALSE(HeadlessCommandService::ParseCommands(c.text, commands, error));
        EXPECT_NE(std::string(error.c_str()).find(c.said), std::string::npos) << error.c_str();
    }
}
