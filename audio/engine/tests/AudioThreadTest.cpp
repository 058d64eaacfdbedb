// The audio thread: its passes, the sink-restart signal and a prompt stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "EngineFixture.h"
#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/AudioMgr.h"
#include "audio/engine/core/EngineState.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/engine/core/Sink.h"
#include "audio/engine/objects/EventMgrThread.h"

namespace {

std::atomic<int> g_passes{0};
std::atomic<int> g_restarts{0};

// A sink that wakes nobody and waits a minute between polls, like a device
// that signals for itself: every pass then comes from a signal.
class QuietSink : public CAuSink {
public:
    QuietSink() { m_channelMask = 3; }
    AURESULT Init() override { return AU_Success; }
    AURESULT Play() override { return AU_Success; }
    void Term() override {}
    void OnRestartRequest() override { g_restarts.fetch_add(1); }
    uint32_t GetWaitTime() override { return 60000; }
    bool IsStarved() override { return false; }
    void ResetStarvation() override {}
    AURESULT IsDataNeeded(uint32_t& needed) override {
        needed = 0;
        g_passes.fetch_add(1);
        return AU_Success;
    }
    AURESULT PassData(const AuMixBuffer&) override { return AU_Success; }
    AURESULT PassSilence(uint32_t) override { return AU_Success; }
    const char* GetName() const override { return "Quiet"; }
};

class AudioThread : public EngineTest {
protected:
    void InstallQuietSink() {
        tov::ScopedLock guard(AuGlobalLock());
        CAuSink::Destroy(CAuLowerEngine::ExchangeSink(AuNew<QuietSink>(g_LEngineDefaultPoolId)));
    }
    // The thread sits in its long wait once a pass has ended and nothing
    // happened for a moment.
    static void WaitForQuiet() {
        int last = -1;
        while (last != g_passes.load()) {
            last = g_passes.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
};

TEST(EventMgrThread, StopWithoutAThreadReturnsAtOnce) {
    CAuEventMgrThread thread;
    thread.Stop();
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
}

TEST_F(AudioThread, ARestartSignalGivesOneRestartAndOnePass) {
    ASSERT_EQ(Start(), AU_Success);
    // The thread writes its id as its first act.
    uint32_t audioThread = 0;
    for (int i = 0; i < 5000 && (audioThread = CAuEventMgrThread::GetAudioThreadId()) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(audioThread, 0u);
    EXPECT_NE(audioThread, AuGetCurrentThreadId());
    InstallQuietSink();
    WaitForQuiet();
    int passes = g_passes.load();
    g_restarts = 0;
    g_pAudioMgr->Thread().SignalRestart();
    for (int i = 0; i < 5000 && g_passes.load() == passes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    WaitForQuiet();
    EXPECT_EQ(g_restarts.load(), 1);
    EXPECT_EQ(g_passes.load(), passes + 1);
}

TEST_F(AudioThread, StopDuringALongWaitDoesNotWaitItOut) {
    ASSERT_EQ(Start(), AU_Success);
    InstallQuietSink();
    WaitForQuiet();
    auto before = std::chrono::steady_clock::now();
    AU::SoundEngine::Term();
    // The sink's wait is a minute; a stop that waited it out would show here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    EXPECT_EQ(CAuEventMgrThread::GetAudioThreadId(), 0u);
}

}  // namespace
