// The sound-input manager's slots and the capture sources.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/input/BufferCapture.h"
#include "audio/input/PortAudioCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/input/WavFileCapture.h"
#include "tov/Services/RealTimeClock.h"

namespace {

// What the analysis callback received.
struct Received {
    std::vector<float> samples;
    // The size of each delivery, which shows how a push was split; `samples` joins them all
    // together.
    std::vector<unsigned> pieces;
    // Starts at a number no test uses as a slot, so a callback that never ran cannot pass for slot
    // 0.
    unsigned slot = 99;
};
// The analysis callback carries no context, so Record finds the current fixture through this
// pointer. It is set only between SetUp and TearDown.
Received* g_received = nullptr;

int Record(unsigned slot, const float* samples, unsigned count) {
    g_received->slot = slot;
    g_received->samples.insert(g_received->samples.end(), samples, samples + count);
    g_received->pieces.push_back(count);
    // The running total lets a test see what Push passes back: after three pieces it returns
    // 10000, the result of the last call.
    return int(g_received->samples.size());
}

class Receiving : public testing::Test {
protected:
    void SetUp() override { g_received = &received; }
    // The captures go first; were the pointer cleared before them, a delivery still under way
    // would reach Record with nowhere to write.
    void TearDown() override {
        SoundInputMgr::GetInstance().Shutdown();
        g_received = nullptr;
    }
    Received received;
};

// Each sample differs from the others, so a lost, repeated or swapped piece shows up in a
// comparison. The longest ramp used here, 10000 samples, ends at 0.9999.
std::vector<float> Ramp(size_t count) {
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = float(i) * 1e-4f;
    return values;
}

// Counts the captures destroyed, to see the manager own them.
struct CountedCapture : BufferCapture {
    explicit CountedCapture(int* destroyed) : m_destroyed(destroyed) {}
    ~CountedCapture() override { ++*m_destroyed; }
    int* m_destroyed;
};

TEST_F(Receiving, EmptySlotsAnswerNothing) {
    SoundInputMgr& manager = SoundInputMgr::GetInstance();
    // A negative slot gets the same answers as an empty one, and setting a callback on any of
    // these must do no harm.
    for (int32_t slot : {-1, 0, 4, 5}) {
        EXPECT_EQ(manager.GetSampleRate(slot), 0);
        EXPECT_FALSE(manager.IsInputRunning(slot));
        EXPECT_EQ(manager.GetSlotDevice(slot), nullptr);
        manager.SetAnalysisCallback(slot, &Record);
    }
    int destroyed = 0;
    auto* first = new CountedCapture(&destroyed);
    manager.SetSlotCapture(2, first);
    EXPECT_EQ(manager.GetSlotDevice(2), first);
    EXPECT_EQ(manager.GetSampleRate(2), 48000);
    // Placing a capture in a slot does not start it; the test does that itself.
    EXPECT_FALSE(manager.IsInputRunning(2));
    first->Start();
    EXPECT_TRUE(manager.IsInputRunning(2));
    // Replacing a capture destroys the old one at once.
    manager.SetSlotCapture(2, new CountedCapture(&destroyed));
    EXPECT_EQ(destroyed, 1);
    // The manager owns whatever it is handed, even for a slot it does not have: this capture is
    // destroyed on the spot, while the one in slot 2 lives on.
    manager.SetSlotCapture(7, new CountedCapture(&destroyed));
    EXPECT_EQ(destroyed, 2);
    // Not left to TearDown, because the last capture adds to `destroyed`, a local of this test.
    manager.Shutdown();
    EXPECT_EQ(destroyed, 3);
}

TEST_F(Receiving, DeliveriesAreSplitAtFourThousandSamples) {
    auto* capture = new BufferCapture();
    SoundInputMgr::GetInstance().SetSlotCapture(3, capture);
    std::vector<float> samples = Ramp(10000);
    EXPECT_EQ(capture->Push(samples.data(), samples.size()), -1);  // not started
    capture->Start();
    SoundInputMgr::GetInstance().SetAnalysisCallback(3, &Record);
    EXPECT_EQ(capture->Push(samples.data(), samples.size()), 10000);
    EXPECT_EQ(received.samples, samples);
    // One delivery holds at most 4096 samples: 10000 = 4096 + 4096 + 1808.
    EXPECT_EQ(received.pieces, (std::vector<unsigned>{4096, 4096, 1808}));
    EXPECT_EQ(received.slot, 3u);
    SoundInputMgr::GetInstance().SetAnalysisCallback(3, nullptr);
    // With no callback the result is 0, unlike the -1 of a capture that is not started. The
    // samples still count as delivered, giving 10000 + 100 below; those refused before Start are
    // not in that sum.
    EXPECT_EQ(capture->Push(samples.data(), 100), 0);
    EXPECT_EQ(received.samples.size(), 10000u);
    EXPECT_EQ(capture->GetDeliveredSamples(), 10100u);
}

TEST_F(Receiving, WavFilePumpedAsFastAsAsked) {
    auto* capture = new WavFileCapture();
    std::vector<float> samples = Ramp(9000);
    // The last argument is the largest piece to deliver at a time, so pumping 2500 samples gives
    // 1000, 1000 and 500.
    ASSERT_TRUE(capture->OpenSamples(samples.data(), samples.size(),
                                     WavFileCapture::kAsFastAsPossible, 1000));
    SoundInputMgr::GetInstance().SetSlotCapture(0, capture);
    SoundInputMgr::GetInstance().SetAnalysisCallback(0, &Record);
    EXPECT_EQ(capture->Pump(2048), 0u);  // not started
    capture->Start();
    EXPECT_EQ(capture->Pump(2500), 2500u);
    EXPECT_EQ(received.pieces, (std::vector<unsigned>{1000, 1000, 500}));
    // Of the 6500 samples left, the calls take 4096, then 2404, then 0, which ends the loop.
    while (capture->Pump(4096) > 0) {
    }
    EXPECT_TRUE(capture->IsFinished());
    EXPECT_FALSE(capture->IsRunning());
    EXPECT_EQ(received.samples, samples);
}

TEST_F(Receiving, AWavFileSoughtPlaysFromTheNewPlace) {
    auto* capture = new WavFileCapture();
    std::vector<float> samples = Ramp(3000);
    ASSERT_TRUE(capture->OpenSamples(samples.data(), samples.size(),
                                     WavFileCapture::kAsFastAsPossible, 1000));
    SoundInputMgr::GetInstance().SetSlotCapture(0, capture);
    SoundInputMgr::GetInstance().SetAnalysisCallback(0, &Record);
    EXPECT_FALSE(capture->Seek(100)) << "not started";
    capture->Start();
    EXPECT_EQ(capture->Pump(1500), 1500u);
    ASSERT_TRUE(capture->Seek(500));  // back
    EXPECT_EQ(capture->Pump(200), 200u);
    ASSERT_TRUE(capture->Seek(2900));  // ahead
    // Only the samples from 2900 to 2999 are left, so fewer are delivered than asked for.
    EXPECT_EQ(capture->Pump(1000), 100u);
    // The last place that can be sought is 2999. Standing at the end itself takes SeekToEnd.
    EXPECT_FALSE(capture->Seek(3000)) << "past the end";
    // A song past the take's end: the take stands at its end and delivers
    // nothing of what it had left.
    ASSERT_TRUE(capture->Seek(500));
    ASSERT_TRUE(capture->SeekToEnd());
    EXPECT_TRUE(capture->IsFinished());
    EXPECT_EQ(capture->Pump(1000), 0u);
    // Pumped to its end, the take stopped running; a part played once more
    // plays it again from where it is sought.
    EXPECT_FALSE(capture->IsRunning());
    // A seek sets a take running again if it ran out by itself, but not after Stop, as the end of
    // this test shows.
    ASSERT_TRUE(capture->Seek(1000));
    EXPECT_TRUE(capture->IsRunning());
    EXPECT_EQ(capture->Pump(300), 300u);
    // The four stretches actually pumped: 0 to 1500, 500 to 700, 2900 to 3000 and 1000 to 1300.
    // The seek to 500 followed by SeekToEnd adds nothing.
    std::vector<float> expected(samples.begin(), samples.begin() + 1500);
    expected.insert(expected.end(), samples.begin() + 500, samples.begin() + 700);
    expected.insert(expected.end(), samples.begin() + 2900, samples.end());
    expected.insert(expected.end(), samples.begin() + 1000, samples.begin() + 1300);
    EXPECT_EQ(received.samples, expected);
    capture->Stop();
    EXPECT_FALSE(capture->Seek(0)) << "stopped";
    EXPECT_FALSE(capture->SeekToEnd()) << "stopped";
    EXPECT_FALSE(capture->IsRunning());
}

TEST_F(Receiving, AGrowingTakePlaysWhatIsAppendedAfterItsEnd) {
    auto* capture = new WavFileCapture();
    const std::vector<float> samples = Ramp(5000);
    // A null pointer is accepted here because the count is 0; the take starts out empty and gets
    // its samples from Append.
    ASSERT_TRUE(capture->OpenSamples(nullptr, 0, WavFileCapture::kAsFastAsPossible, 1000));
    SoundInputMgr::GetInstance().SetSlotCapture(0, capture);
    SoundInputMgr::GetInstance().SetAnalysisCallback(0, &Record);
    capture->Start();
    EXPECT_EQ(capture->Pump(1000), 0u);
    EXPECT_FALSE(capture->IsRunning()) << "an empty take is at its end";
    // Appended in pieces that outgrow the room each time, some while the
    // capture stands at its end.
    size_t appended = 0;
    for (size_t piece : {700u, 1300u, 3000u}) {
        ASSERT_TRUE(capture->Append(samples.data() + appended, piece));
        appended += piece;
        // The first append finds the take at its end and no longer running, and must set it going
        // again without another Start.
        EXPECT_TRUE(capture->IsRunning());
        // Only half of each piece is pumped, 350 + 650 + 1500 = 2500 in all, so later appends land
        // behind samples not yet played. The loop below takes the other 2500.
        EXPECT_EQ(capture->Pump(piece / 2), piece / 2);
    }
    while (capture->Pump(4096) > 0) {
    }
    EXPECT_EQ(received.samples, samples);
    EXPECT_TRUE(capture->Append(nullptr, 0));
    // Null is refused as soon as the count claims samples behind it.
    EXPECT_FALSE(capture->Append(nullptr, 5));
    capture->Stop();
    // The append itself succeeds after Stop; it just does not set the take running, as it does for
    // one that ran out.
    ASSERT_TRUE(capture->Append(samples.data(), 10));
    EXPECT_FALSE(capture->IsRunning()) << "a stopped take stays stopped";
}

TEST(WavFileCaptureAppend, RefusedAtTheRealTimePace) {
    WavFileCapture capture;
    const std::vector<float> samples = Ramp(100);
    ASSERT_TRUE(capture.OpenSamples(samples.data(), samples.size(), WavFileCapture::kRealTime));
    EXPECT_FALSE(capture.Append(samples.data(), samples.size()));
    // The refused append must leave the take as it was.
    EXPECT_EQ(capture.GetLength(), 100u);
}

// Atomic because the capture plays without being pumped here, reading the time from another thread
// while the test moves it on.
std::atomic<double> g_clock{0.0};
double ManualClock() {
    return g_clock.load();
}

TEST_F(Receiving, WavFileInRealTimeFollowsTheClock) {
    auto* capture = new WavFileCapture();
    std::vector<float> samples = Ramp(4800);
    ASSERT_TRUE(
        capture->OpenSamples(samples.data(), samples.size(), WavFileCapture::kRealTime, 256));
    SoundInputMgr::GetInstance().SetSlotCapture(0, capture);
    SoundInputMgr::GetInstance().SetAnalysisCallback(0, &Record);
    // Set before Start so that the take begins at 10.0 on this clock, and the times below count
    // from there.
    g_clock = 10.0;
    tov::RealTimeClock::TimeSource previous = tov::RealTimeClock::SetTimeSource(&ManualClock);
    ASSERT_TRUE(capture->Start());
    // Gives up after 20000 sleeps, so a stuck capture fails the test instead of hanging it. The
    // position returned shows how far it got.
    auto waitFor = [&](size_t position) {
        for (int i = 0; i < 20000 && capture->GetPosition() < position; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return capture->GetPosition();
    };
    // 0.05 s at 48000 Hz is 2400 samples, or 9.375 pieces of 256. Nine pieces are delivered, 2304
    // samples, and the remaining 96 must wait.
    g_clock = 10.05;  // 2400 samples due: whole pieces only
    EXPECT_EQ(waitFor(2304), 2304u);
    // Of the 2496 samples left, nine full pieces take 2304 and the last piece holds 192.
    g_clock = 20.0;  // everything due, the last piece short
    EXPECT_EQ(waitFor(4800), 4800u);
    // Waited for separately, since reaching the last position and ceasing to run need not happen
    // at the same moment.
    for (int i = 0; i < 20000 && capture->IsRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(capture->IsRunning());
    // Stopped before the previous time source comes back, so the capture is never left playing
    // against a different clock.
    capture->Stop();
    tov::RealTimeClock::SetTimeSource(previous);
    EXPECT_EQ(received.samples, samples);
    for (unsigned piece : received.pieces) EXPECT_LE(piece, 256u);
}

TEST_F(Receiving, WavFileAtAnotherRateIsRefused) {
    std::string path = std::string(FV_TEST_BINARY_DIR) + "/rate44100.wav";
    std::vector<float> samples = Ramp(100);
    ASSERT_TRUE(WavFile::Save(path.c_str(), samples.data(), samples.size(), 44100));
    WavFileCapture capture;
    EXPECT_FALSE(capture.Open(path.c_str(), WavFileCapture::kAsFastAsPossible));
    // The same samples saved to the same path, so the rate alone explains why this one opens and
    // the first did not.
    ASSERT_TRUE(WavFile::Save(path.c_str(), samples.data(), samples.size(), 48000));
    EXPECT_TRUE(capture.Open(path.c_str(), WavFileCapture::kAsFastAsPossible));
    EXPECT_EQ(capture.GetLength(), 100u);
    std::remove(path.c_str());
}

TEST_F(Receiving, MissingCaptureDeviceIsReportedNotFatal) {
    // Whatever this machine has, an index that names no device is refused.
    PortAudioCapture capture;
    EXPECT_FALSE(capture.Open(100000));
    EXPECT_FALSE(capture.IsRunning());
    EXPECT_FALSE(capture.Start());
    EXPECT_STREQ(capture.GetDescription(), "no capture device");
    int32_t count = PortAudioCapture::ListCaptureDevices(nullptr, nullptr);
    // Opening -1 is tried only where no devices are listed; elsewhere the result would depend on
    // the machine.
    if (count <= 0) {
        EXPECT_FALSE(capture.Open(-1));
    }
}

}  // namespace

namespace {

// The event poster has no context argument either, so it reaches the running test's list through
// this pointer.
std::vector<std::string>* g_posted = nullptr;

bool RecordPost(int32_t slot, const char* eventName) {
    g_posted->push_back(std::to_string(slot) + " " + eventName);
    return true;
}

void Monitor(void* context, unsigned slot, const float* samples, unsigned count) {
    auto* heard = static_cast<std::vector<float>*>(context);
    // The slot goes in ahead of the samples as a marker, so a delivery of n samples adds n + 1
    // values and the number of deliveries can be worked out from the size.
    heard->push_back(float(slot));
    heard->insert(heard->end(), samples, samples + count);
}

}  // namespace

TEST_F(Receiving, InputEventsStartTheCaptureOnceAndStopWithTheirOwnEvent) {
    SoundInputMgr& manager = SoundInputMgr::GetInstance();
    std::vector<std::string> posted;
    g_posted = &posted;
    manager.SetEventPoster(&RecordPost);
    // No capture in the slot: nothing to hear.
    EXPECT_FALSE(manager.ResetEvents(1, "Play_In", "Stop_In"));
    EXPECT_FALSE(manager.AreEventsRunning(1));

    auto* capture = new BufferCapture();
    manager.SetSlotCapture(1, capture);
    // Besides posting, this starts the capture, which the test never does by hand.
    ASSERT_TRUE(manager.ResetEvents(1, "Play_In", "Stop_In"));
    EXPECT_TRUE(capture->IsRunning());
    // Running already: new names are kept, nothing is posted again.
    ASSERT_TRUE(manager.ResetEvents(1, "Play_Other", "Stop_Other"));
    manager.StopEvents(1, true);
    manager.StopEvents(1, true);  // not running: no second stop
    ASSERT_TRUE(manager.ResetEvents(1, "Play_Again", "Stop_Again"));
    manager.StopEvents(1, false);
    // Each fresh start posts its stop event before its play event. The names changed while running
    // add no pair of their own, and the second StopEvents in a row adds nothing.
    EXPECT_EQ(posted, (std::vector<std::string>{"1 Stop_In", "1 Play_In", "1 Stop_Other",
                                                "1 Stop_Again", "1 Play_Again", "1 Stop_Again"}));
    // Names longer than the limit are cut, never overrun.
    const std::string longName(400, 'x');
    ASSERT_TRUE(manager.ResetEvents(1, longName.c_str(), "Stop_Long"));
    // The last post is the play event, since the stop event goes out before it. Its size is the
    // two characters "1 " plus the name cut to the limit.
    EXPECT_EQ(posted[posted.size() - 1].size(), 2 + SoundInputMgr::kMaxEventName);
    manager.StopEvents(1, false);
    EXPECT_FALSE(manager.ResetEvents(9, "Play_In", "Stop_In"));
    // The poster is removed before the pointer is cleared, because `posted` is a local and must
    // not be reached after this test.
    manager.SetEventPoster(nullptr);
    g_posted = nullptr;
}

TEST_F(Receiving, TheMonitorHearsEveryDeliveryBesideAnalysis) {
    auto* capture = new BufferCapture();
    SoundInputMgr::GetInstance().SetSlotCapture(2, capture);
    capture->Start();
    std::vector<float> heard;
    SoundInputMgr::GetInstance().SetAnalysisCallback(2, &Record);
    SoundInputMgr::GetInstance().SetMonitorCallback(2, &Monitor, &heard);
    const std::vector<float> samples = Ramp(5000);
    capture->Push(samples.data(), samples.size());
    EXPECT_EQ(received.samples, samples);
    // 5000 samples go out as 4096 and 904, each with one marker in front, hence 5002.
    ASSERT_EQ(heard.size(), 5002u);  // two deliveries, each led by its slot
    EXPECT_EQ(heard[0], 2.0f);
    // The second marker follows the first one and its 4096 samples.
    EXPECT_EQ(heard[4097], 2.0f);
    // A capture placed later in the slot is heard as well.
    auto* next = new BufferCapture();
    // The monitor belongs to the slot, not to the capture: it stays in force though the first
    // capture is replaced and must not be used any more.
    SoundInputMgr::GetInstance().SetSlotCapture(2, next);
    next->Start();
    next->Push(samples.data(), 10);
    // One more marker and ten samples: 5002 + 11 = 5013. Once the monitor is removed, a further
    // push leaves this size unchanged.
    EXPECT_EQ(heard.size(), 5013u);
    SoundInputMgr::GetInstance().SetMonitorCallback(2, nullptr, nullptr);
    next->Push(samples.data(), 10);
    EXPECT_EQ(heard.size(), 5013u);
}
