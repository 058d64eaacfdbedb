// The WAV file of a headless run as the instrument of capture slot 0: which
// files it takes, and the stepped clock of its feeder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Application/Win32/headless/HeadlessInput.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFile.h"
#include "platform/time/MultimediaTime.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/RealTimeClock.h"

namespace {

void WriteMono(const std::string& path, int32_t rate) {
    std::vector<float> samples(size_t(rate / 10), 0.25f);
    ASSERT_TRUE(WavFile::Save(path.c_str(), samples.data(), samples.size(), rate));
}

// 16-bit PCM with two channels; the file writer only makes mono files.
void WriteStereo(const std::string& path) {
    const uint32_t frames = 4800, rate = 48000, dataBytes = frames * 4;
    std::vector<uint8_t> bytes;
    auto text = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    text("RIFF");
    u32(36 + dataBytes);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1);  // PCM
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    text("data");
    u32(dataBytes);
    bytes.resize(bytes.size() + dataBytes, 0);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

TEST(HeadlessInput, TakesOnlyReadable48kHzMonoFiles) {
    const fv_test::TempFolder folder;
    WriteMono(folder.Native("mono48.wav"), 48000);
    WriteMono(folder.Native("mono44.wav"), 44100);
    WriteStereo(folder.Native("stereo48.wav"));
    const struct {
        const char* name;
        bool taken;
        const char* reason;
    } cases[] = {
        {"missing.wav", false, "is not a readable WAV file"},
        {"mono44.wav", false, "has 1 channel(s) at 44100 Hz; the instrument input takes mono"},
        {"stereo48.wav", false, "has 2 channel(s) at 48000 Hz; the instrument input takes mono"},
        {"mono48.wav", true, ""},
    };
    SoundInputMgr& input = SoundInputMgr::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.SetSlotCapture(0, nullptr);
        tov::utf8string error;
        EXPECT_EQ(InstallHeadlessInput("Headless.Input", folder.Native(c.name).c_str(), 0, error),
                  c.taken);
        EXPECT_NE(std::string(error.c_str()).find(c.reason), std::string::npos) << error.c_str();
        // A refused file leaves the slot empty; a taken one runs there.
        EXPECT_EQ(input.GetSlotDevice(0) != nullptr, c.taken);
        EXPECT_EQ(input.IsInputRunning(0), c.taken);
    }
    input.SetSlotCapture(0, nullptr);
}

TEST(HeadlessInput, TheFeederStepsBothClocksBySixteenMilliseconds) {
    double start = 0.0;
    uint32_t timerStart = 0;
    {
        tov::SmartPointer<HeadlessInputService> service(new HeadlessInputService());
        start = tov::RealTimeClock::GetPreciseTime();
        timerStart = win32::timeGetTime();
        // No session: nothing is fed, but every frame steps the clock.
        // The steps are added to whatever the time base read at the start, so
        // the difference carries that reading's rounding.
        for (int i = 0; i < 3; ++i) service->OnTick();
        EXPECT_NEAR(tov::RealTimeClock::GetPreciseTime() - start, 0.048, 1e-9);
        EXPECT_EQ(win32::timeGetTime() - timerStart, 48u);
        for (int i = 0; i < 122; ++i) service->OnTick();
        EXPECT_NEAR(tov::RealTimeClock::GetPreciseTime() - start, 2.0, 1e-9);
        EXPECT_EQ(win32::timeGetTime() - timerStart, 2000u);
        EXPECT_EQ(service->GetFedSamples(), 0u);
    }
    // The system clocks are back: they move on their own again.
    const double system = tov::RealTimeClock::GetPreciseTime();
    while (tov::RealTimeClock::GetPreciseTime() == system) {
    }
}

}  // namespace
