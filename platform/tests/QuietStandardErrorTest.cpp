// A library's own lines to the standard error stream, kept off the terminal
// for the length of a call and handed back as text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/system/QuietStandardError.h"

namespace {

TEST(QuietStandardError, TakesWhatIsWrittenAndGivesTheStreamBack) {
    testing::internal::CaptureStderr();
    std::string taken;
    {
        win32::QuietStandardError quiet;
        std::fprintf(stderr, "ALSA lib pcm.c: Unknown PCM default\n");
        const char raw[] = "jack server is not running\n";
        ASSERT_EQ(write(STDERR_FILENO, raw, sizeof(raw) - 1), ssize_t(sizeof(raw) - 1));
        taken = quiet.Release();
        EXPECT_EQ(quiet.Release(), "") << "once released, nothing more is taken";
    }
    std::fprintf(stderr, "after\n");
    EXPECT_EQ(taken, "ALSA lib pcm.c: Unknown PCM default\njack server is not running\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
}

}  // namespace
