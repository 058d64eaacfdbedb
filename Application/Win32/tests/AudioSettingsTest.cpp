// The [Audio] keys of the settings file, brought into range where they are
// read, and what they change in the sound engine's start-up.
#include <gtest/gtest.h>

#include <string>

#include "Application/Win32/session/audio/AudioSettings.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/engine/core/AuSettings.h"

namespace {

// Checks what the [Audio] keys become, first as read settings and then as the sound engine's
// start-up values. Each row is written as a settings file in a temporary folder, replacing the row
// before, and read back. Buffer numbers out of range are brought to the nearest limit, while a bad
// latency offset is refused, reads as 0 and leaves an error text.
TEST(AudioSettings, ReadsTheAudioKeysWithinTheirRanges) {
    const struct {
        const char* text;
        // The count stays within 1 to 16: -3 gives 1 and 99999999999, too large for 32 bits, gives
        // 16. A positive MaxOutputBufferSize can lower it, 1000 turning 8 into 3 and 10 giving 1;
        // the negative -5 leaves the default 4.
        uint16_t refill;  // buffers the output keeps queued
        bool exclusive;
        bool ringSink;
        const char* device;
        const char* instrument;
    } rows[] = {
        {"", 4, true, false, "", ""},  // the defaults of a missing file
        {"[Audio]\nLatencyBuffer=8\nExclusiveMode=0\nForceDirectXSink=1\n", 8, false, true, "", ""},
        {"[Audio]\nLatencyBuffer=-3\n", 1, true, false, "", ""},
        {"[Audio]\nLatencyBuffer=99999999999\n", 16, true, false, "", ""},
        {"[Audio]\nLatencyBuffer=8\nMaxOutputBufferSize=1000\n", 3, true, false, "", ""},
        {"[Audio]\nMaxOutputBufferSize=-5\n", 4, true, false, "", ""},
        {"[Audio]\nMaxOutputBufferSize=10\n", 1, true, false, "", ""},
        {"[Audio]\nForceDefaultPlaybackDevice=1\nInstrumentDevice=Lumen 2x2\n", 4, true, false,
         "default", "Lumen 2x2"},
    };
    fv_test::TempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string path = folder.Write("Fretvault.ini", std::string(row.text));
        // The row with no text reads a path that does not exist, so it tests a missing file and
        // not an empty one.
        const TQAudioSettings audio =
            ReadAudioSettings(row.text[0] != '\0' ? path.c_str() : "/no/such/file.ini");
        AuPlatformInitSettings platform;
        ApplyAudioSettings(audio, platform);
        EXPECT_EQ(platform.refillBufferCount, row.refill);
        EXPECT_EQ(platform.exclusiveOutput, row.exclusive);
        EXPECT_EQ(platform.forceDirectSound, row.ringSink);
        EXPECT_STREQ(platform.outputDeviceName, row.device);
        // Checked on the settings that were read, while the output device above is checked on the
        // engine's.
        EXPECT_STREQ(audio.instrumentDevice.c_str(), row.instrument);
    }
}

// The limits belong to the range: 1000 and -1000 pass, 1000.5 does not. The whole value must be a
// number, so "25ms" is not read as 25. "nan" needs a refusal of its own kind, since it compares
// false with either limit.
TEST(AudioSettings, TakesALatencyOffsetInRangeAndRefusesAnyOther) {
    const struct {
        const char* value;  // LatencyOffsetMs; null: no key
        double milliseconds;
        bool refused;
    } rows[] = {
        {nullptr, 0.0, false},  {"0", 0.0, false},      {"35", 35.0, false},
        {"-12.5", -12.5, false}, {"1000", 1000.0, false}, {"-1000", -1000.0, false},
        {"1000.5", 0.0, true},  {"-2000", 0.0, true},   {"abc", 0.0, true},
        {"25ms", 0.0, true},    {"nan", 0.0, true},     {"inf", 0.0, true},
        {"1e9", 0.0, true},
    };
    fv_test::TempFolder folder;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value != nullptr ? row.value : "(no key)");
        // The other key keeps the section present, so the null row tests a missing key and not a
        // missing section.
        std::string text = "[Audio]\nLatencyBuffer=4\n";
        if (row.value != nullptr) text += std::string("LatencyOffsetMs=") + row.value + "\n";
        const std::string path = folder.Write("Fretvault.ini", text);
        const TQAudioSettings audio = ReadAudioSettings(path.c_str());
        EXPECT_DOUBLE_EQ(audio.latencyOffsetMs, row.milliseconds);
        // The value 0 cannot tell a refusal from a plain "0"; the error text does.
        EXPECT_EQ(!audio.latencyOffsetError.empty(), row.refused);
        if (row.refused) {
            // One line that names the key and the value.
            const std::string error = audio.latencyOffsetError.c_str();
            EXPECT_NE(error.find("LatencyOffsetMs="), std::string::npos);
            EXPECT_NE(error.find(row.value), std::string::npos);
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

}  // namespace
