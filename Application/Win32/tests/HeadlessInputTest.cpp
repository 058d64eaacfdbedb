// The WAV file of a headless run as the instrument of capture slot 0: which
// files it takes, and the stepped clock of its feeder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Application/Win32/headless/HeadlessInput.h"

#include <chrono>
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFile.h"
#include "platform/time/MultimediaTime.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/RealTimeClock.h"

namespace {

// A tenth of a second at `level`, its first `clipped` samples at full
// scale.
void WriteMono(const std::string& path, int32_t rate, size_t clipped = 0, float level = 0.25f) {
    std::vector<float> samples(size_t(rate / 10), level);
    for (size_t i = 0; i < clipped; ++i) samples[i] = i % 2 == 0 ? 1.0f : -1.0f;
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

TEST(HeadlessInput, TakesATakeAsARecorderWritesItAndSaysWhatItChanged) {
    const fv_test::TempFolder folder;
    WriteMono(folder.Native("mono48.wav"), 48000);
    WriteMono(folder.Native("mono44.wav"), 44100);
    WriteMono(folder.Native("mono96.wav"), 96000);
    WriteMono(folder.Native("mono4.wav"), 4000);
    WriteMono(folder.Native("clipped.wav"), 48000, 48);
    WriteMono(folder.Native("silent.wav"), 48000, 0, 0.0005f);
    WriteStereo(folder.Native("stereo48.wav"));
    // A recording cut off halfway, and one cut off right after its header.
    WriteMono(folder.Native("cut.wav"), 48000);
    std::filesystem::resize_file(folder.Native("cut.wav"), 44 + 4800);
    WriteMono(folder.Native("headeronly.wav"), 48000);
    std::filesystem::resize_file(folder.Native("headeronly.wav"), 44);
    const struct {
        const char* name;
        bool taken;
        const char* said;  // in the error, or else in the one notice
        bool silent;
        double seconds = 0.1;
    } cases[] = {
        {"missing.wav", false, "is not a readable WAV file", false},
        {"mono4.wav", false, "is at 4000 Hz; a take is recorded at 8000 to 384000 Hz", false},
        {"mono48.wav", true, "", false},
        {"mono44.wav", true, "is at 44100 Hz, resampled to 48000 Hz", false},
        {"mono96.wav", true, "is at 96000 Hz, resampled to 48000 Hz", false},
        {"stereo48.wav", true, "has 2 channels, mixed to one", true},
        {"clipped.wav", true, "48 samples of", false},
        {"silent.wav", true, "", true},
        {"cut.wav", true, "is cut short: 4800 bytes of its samples are missing; the 0.050 s", false, 0.05},
        {"headeronly.wav", false, "holds no samples", false},
    };
    SoundInputMgr& input = SoundInputMgr::GetInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input.SetSlotCapture(0, nullptr);
        tov::utf8string error;
        std::vector<std::string> notices;
        EXPECT_EQ(InstallHeadlessInput("Headless.Input", folder.Native(c.name).c_str(), 0, error,
                                       notices),
                  c.taken);
        const std::string said = c.taken ? (notices.empty() ? "" : notices[0]) : error.c_str();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(notices.size(), c.taken && c.said[0] != '\0' ? 1u : 0u);
        // A refused file leaves the slot empty; a taken one runs there and
        // lasts as long as it was recorded.
        EXPECT_EQ(input.GetSlotDevice(0) != nullptr, c.taken);
        EXPECT_EQ(input.IsInputRunning(0), c.taken);
        EXPECT_NEAR(GetHeadlessInputSeconds(), c.taken ? c.seconds : -1.0, 1e-4);
        EXPECT_EQ(IsHeadlessInputSilent(), c.silent);
    }
    input.SetSlotCapture(0, nullptr);
}

// The microphone's file is present but no instrument, so the players'
// inputs give it code 1; the instruments' slots still count alone.
TEST(HeadlessInput, TheMicrophonesTakeIsNoInstrument) {
    const fv_test::TempFolder folder;
    WriteMono(folder.Native("sung.wav"), 48000);
    SoundInputMgr& input = SoundInputMgr::GetInstance();
    tov::utf8string error;
    std::vector<std::string> notices;
    ASSERT_TRUE(InstallHeadlessInput("Headless.Mic", folder.Native("sung.wav").c_str(),
                                     kHeadlessMicrophoneSlot, error, notices));
    EXPECT_TRUE(input.IsInputPresent(kHeadlessMicrophoneSlot));
    EXPECT_FALSE(input.HasInstrument(kHeadlessMicrophoneSlot));
    EXPECT_FALSE(HeadlessInputsInstalled(1));
    ASSERT_TRUE(InstallHeadlessInput("Headless.Input", folder.Native("sung.wav").c_str(), 0, error,
                                     notices));
    EXPECT_TRUE(input.HasInstrument(0));
    EXPECT_TRUE(HeadlessInputsInstalled(1));
    EXPECT_FALSE(HeadlessInputsInstalled(2));
    input.SetSlotCapture(0, nullptr);
    input.SetSlotCapture(kHeadlessMicrophoneSlot, nullptr);
}

TEST(HeadlessInput, ResamplingKeepsTheSignalsShapeAndLength) {
    // A ramp stays a ramp, read between the file's samples or over them.
    std::vector<float> ramp(100);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i);
    const struct {
        int32_t rate;
        size_t length;
        float slope;  // per sample at 48 kHz
    } cases[] = {{24000, 200, 0.5f}, {96000, 50, 2.0f}, {32000, 150, 2.0f / 3.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::vector<float> resampled = ResampleToInputRate(ramp.data(), ramp.size(), c.rate);
        ASSERT_EQ(resampled.size(), c.length);
        for (size_t i = 0; i < resampled.size(); ++i) {
            // Past the last sample the ramp holds its end.
            EXPECT_NEAR(resampled[i], std::min(float(i) * c.slope, 99.0f), 1e-3f) << i;
        }
    }
    EXPECT_TRUE(ResampleToInputRate(ramp.data(), 0, 44100).empty());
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

// While something loads in wall-clock time each step lasts at least its
// 16 ms of wall clock; the stepped time still moves exactly 16 ms a frame.
TEST(HeadlessInput, AFrameThatWaitsForALoadLastsAtLeastItsSixteenMilliseconds) {
    tov::SmartPointer<HeadlessInputService> service(new HeadlessInputService());
    service->OnTick();
    const double start = tov::RealTimeClock::GetPreciseTime();
    const auto wall = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) {
        HeadlessPaceWhileLoading();
        service->OnTick();
    }
    EXPECT_GE(std::chrono::steady_clock::now() - wall, std::chrono::milliseconds(5 * 16));
    EXPECT_NEAR(tov::RealTimeClock::GetPreciseTime() - start, 0.080, 1e-9);
}

}  // namespace
