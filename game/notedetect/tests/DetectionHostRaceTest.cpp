// The host's analysis objects against its running detection thread: freeing
// them must first take the thread down.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DetectionRig.h"

namespace {

// Waits for the detection thread to get somewhere; the limit only keeps a
// broken build from hanging.
template <typename Condition>
bool WaitUntil(Condition condition) {
    for (int i = 0; i < 60000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

TEST(DetectionHostRace, ReleaseTakesTheRunningThreadDownBeforeFreeingTheAnalysis) {
    EnvironmentScope scope;
    scope.capture->Start();
    TQCreateNoteDetectionHosts();
    TQNoteDetectionHost& host = *TQNoteDetectionHost::GetByIndex(0);
    GuitarSynth synth;
    Signal sine;
    synth.AddSine(sine, 0.0, 0.5, 110.0, 0.3f);
    const size_t piece = 4 * TQNoteDetectionHost::kHop;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        host.Start(1);
        ASSERT_TRUE(host.HasThread());
        scope.capture->Push(sine.data(), piece);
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
