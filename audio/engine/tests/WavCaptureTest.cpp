// The output tap: a WAV file of what the running engine sends to its sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "EngineFixture.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/WavCapture.h"

namespace {

// Runs the engine with no sound posted and taps its output until four buffers of 256 frames are
// written, then reads the file back from the temporary folder to check its header, length and
// silence.
class WavCapture : public EngineTest {
protected:
    fv_test::TempFolder folder;
};

TEST_F(WavCapture, RecordsWholeBuffersOfTheSilentEngine) {
    ASSERT_EQ(Start(), AU_Success);
    AuWavCapture capture;
    ASSERT_TRUE(capture.Start(folder.Windows("out.wav").c_str(), CAuLowerEngine::GetSampleRate(),
                              CAuLowerEngine::GetChannelMask()));
    EXPECT_FALSE(capture.Start("second.wav", 48000, 3));
    for (int i = 0; i < 5000; ++i) {
        {
            // The lock covers only the reading of the count and is dropped before the sleep, so
            // the engine can go on writing.
            tov::ScopedLock guard(AuGlobalLock());
            if (capture.GetFramesWritten() >= 4 * 256) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    capture.Stop();
    uint32_t frames = capture.GetFramesWritten();
    ASSERT_GE(frames, 4u * 256);
    EXPECT_EQ(frames % 256, 0u);

    std::string bytes = folder.Read("out.wav");
    // A 44-byte header and four bytes a frame: 1024 frames make 4140 bytes.
    ASSERT_EQ(bytes.size(), 44u + frames * 4u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, bytes.data() + 40, 4);
    EXPECT_EQ(dataBytes, frames * 4u);
    EXPECT_TRUE(std::all_of(bytes.begin() + 44, bytes.end(), [](char c) { return c == 0; }));
}

}  // namespace
