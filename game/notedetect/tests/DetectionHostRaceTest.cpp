// The host's analysis objects against its running detection thread: freeing
// them must first take the thread down.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DetectionRig.h"

namespace {

// Checks that Release ends a running detection thread and leaves neither detector nor matcher
// behind. Each round starts the host, waits until a block has really been analysed, releases it,
// and then pushes again to see that the sample count stands still.
TEST(DetectionHostRace, ReleaseTakesTheRunningThreadDownBeforeFreeingTheAnalysis) {
    EnvironmentScope scope;
    scope.capture->Start();
    TQCreateNoteDetectionHosts();
    TQNoteDetectionHost& host = *TQNoteDetectionHost::GetByIndex(0);
    GuitarSynth synth;
    Signal sine;
    synth.AddSine(sine, 0.0, 0.5, 110.0, 0.3f);
    const size_t piece = 4 * TQNoteDetectionHost::kHop;

    // The second round shows that a released host can be started again and builds its analysis
    // anew.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host.Start(1);
        ASSERT_TRUE(host.HasThread());
        scope.capture->Push(sine.data(), piece);
        // Without this wait the release could come before the thread had used the analysis at all.
        ASSERT_TRUE(WaitUntil([&] { return host.GetAnalysedTime() > 0.0; }));

        host.Release();
        EXPECT_FALSE(host.HasThread());
        EXPECT_FALSE(host.IsThreadActive());
        EXPECT_FALSE(host.IsRunning());
        EXPECT_EQ(host.GetDetector(), nullptr);
        EXPECT_EQ(host.GetMatcher(), nullptr);
        // Deliveries after the release reach nothing.
        const uint64_t counted = host.GetSampleCount();
        scope.capture->Push(sine.data(), piece);
        EXPECT_EQ(host.GetSampleCount(), counted);
    }
    TQDestroyNoteDetectionHosts();
}

}  // namespace
