// The hosts with their detection threads: lookup, the analysis callback,
// capture in pieces, starts, stops and mode changes while samples flow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "DetectionRig.h"
#include "game/notedetect/PrecisionTuner.h"
#include "audio/input/synth/Presets.h"

namespace {

// Runs real hosts, with their detection threads, against a scripted environment and a capture that
// the tests push into by hand. HostArray starts the capture, creates the hosts and destroys them
// at the end. Samples go in through Feed, a Feeder thread or the callback itself, and since
// analysis happens on another thread, the tests wait on the analysed time or the tuner's answers
// before they check results. Tests that allow playback use it to keep the FIFO from being drained.
class HostArray : public EnvironmentScope {
public:
    HostArray() {
        capture->Start();
        TQCreateNoteDetectionHosts();
    }
    // This body runs before the base class is destroyed, so the hosts go while their environment
    // and capture still exist.
    ~HostArray() { TQDestroyNoteDetectionHosts(); }
    TQNoteDetectionHost& Host(unsigned index) { return *TQNoteDetectionHost::GetByIndex(index); }

    // Pushes the signal in pieces, never more than the FIFO can hold.
    void Feed(const Signal& signal, size_t piece) {
        // A piece must not exceed the FIFO's capacity, or the wait for room could never come true.
        // A failed assertion leaves only Feed, not the test that called it.
        TQNoteDetectionHost& host = Host(0);
        for (size_t offset = 0; offset < signal.size(); offset += piece) {
            size_t count = std::min(piece, signal.size() - offset);
            ASSERT_TRUE(
                WaitUntil([&] { return host.GetFifoFill() + count <= host.GetFifoCapacity(); }));
            capture->Push(signal.data() + offset, count);
        }
    }
};

// Keeps pushing a signal from a thread of its own. Paced by a host, it waits
// for room in that host's FIFO, as a source in real time would: pushing into
// a full FIFO drops samples, and the host then hears the signal spliced.
class Feeder {
public:
    // The signal is held by reference and must outlive the feeder, so tests declare it first.
    Feeder(BufferCapture* capture, const Signal& signal,
           const TQNoteDetectionHost* pacedBy = nullptr)
        : m_thread([this, capture, &signal, pacedBy] {
              size_t offset = 0;
              while (!m_stop.load()) {
                  // The last piece is cut to the signal's end, so the offset wraps to exactly 0
                  // and the signal repeats whole.
                  size_t count = std::min<size_t>(1024, signal.size() - offset);
                  if (pacedBy != nullptr &&
                      pacedBy->GetFifoFill() + count > pacedBy->GetFifoCapacity()) {
                      std::this_thread::yield();
                      continue;
                  }
                  capture->Push(signal.data() + offset, count);
                  offset = (offset + count) % signal.size();
                  std::this_thread::yield();
              }
          }) {}
    ~Feeder() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    // Declared before the thread, and so initialised before it: the thread's loop reads this flag
    // from its first moment.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(DetectionHost, InputIdsReachTheirHosts) {
    HostArray hosts;
    // With id 5 everywhere, each lookup lands on host 4, the default that also answers for ids
    // nobody has claimed.
    for (int32_t& id : hosts.environment.inputIds) id = 5;
    for (int32_t id : {0, 1, 2, 3, 5, 7})
        EXPECT_EQ(TQNoteDetectionHost::FromInputID(id), &hosts.Host(4)) << id;
    hosts.environment.inputIds[2] = 0;
    hosts.environment.inputIds[3] = 2;
    EXPECT_EQ(TQNoteDetectionHost::FromInputID(0), &hosts.Host(2));
    EXPECT_EQ(TQNoteDetectionHost::FromInputID(2), &hosts.Host(3));
    EXPECT_EQ(TQNoteDetector::FromInputID(2), hosts.Host(3).GetDetector());
    // Id 1 belongs to no host, and index 9 is out of range: both give the default host.
    EXPECT_EQ(TQNoteDetectionHost::FromInputID(1), &hosts.Host(4));
    EXPECT_EQ(TQNoteDetectionHost::GetByIndex(9), &hosts.Host(4));
    EXPECT_EQ(hosts.Host(3).GetInputId(), 2);
    EXPECT_EQ(hosts.Host(4).GetInputId(), 5);
    // HostArray's destructor destroys the hosts once more, so a second call must be harmless.
    TQDestroyNoteDetectionHosts();
    EXPECT_FALSE(TQNoteDetectionHost::HostsExist());
    EXPECT_EQ(TQNoteDetectionHost::GetByIndex(0), nullptr);
    EXPECT_EQ(TQNoteDetectionHost::FromInputID(5), nullptr);
    const float sample = 0.5f;
    EXPECT_EQ(TQNoteDetectionHost::NoteDetectionInputCallback(0, &sample, 1), 0);
}

TEST(DetectionHost, CallbackIgnoresEmptyDeliveriesAndStoppedHosts) {
    HostArray hosts;
    std::vector<float> samples(3000, 0.25f);
    TQNoteDetectionHost& host = hosts.Host(0);
    // The host has not been started, so the delivery is refused and not counted.
    EXPECT_EQ(TQNoteDetectionHost::NoteDetectionInputCallback(0, samples.data(), 3000), 0);
    EXPECT_EQ(host.GetSampleCount(), 0u);
    host.SetPlaybackAllowed(true);  // keeps the FIFO as the callback leaves it
    host.Start(1);
    EXPECT_EQ(TQNoteDetectionHost::NoteDetectionInputCallback(0, samples.data(), 0), 0);
    EXPECT_EQ(host.GetSampleCount(), 0u);
    EXPECT_EQ(TQNoteDetectionHost::NoteDetectionInputCallback(0, samples.data(), 3000), 3000);
    EXPECT_EQ(host.GetSampleCount(), 3000u);
    // 3000 samples at 48000 Hz are 0.0625 seconds of input time.
    EXPECT_DOUBLE_EQ(host.GetInputTime(), 3000.0 / 48000.0);
    EXPECT_EQ(TQGetLastCallbackSampleCount(), 3000u);
    // Slots above 3 are the default host's, which is not running.
    EXPECT_EQ(TQNoteDetectionHost::NoteDetectionInputCallback(9, samples.data(), 3000), 0);
    EXPECT_EQ(hosts.Host(4).GetSampleCount(), 0u);
    host.Stop();
    EXPECT_EQ(host.GetFifoFill(), 0u);
    EXPECT_FALSE(host.HasThread());
    // Stopping twice, and stopping a host that never started, must both leave no thread.
    host.Stop();
    hosts.Host(3).Stop();
    EXPECT_FALSE(hosts.Host(3).HasThread());
}

TEST(DetectionHost, PlaybackLeavesTheFifoToFillUp) {
    HostArray hosts;
    TQNoteDetectionHost& host = hosts.Host(0);
    host.SetPlaybackAllowed(true);
    host.Start(1);
    std::vector<float> samples(30000, 0.1f);
    int answer = 0;
    // After 20 calls the FIFO holds 20000 samples, and the 21st has room for 480 more. From then
    // on the answer stays at 20480, the fill and not the size of the delivery, while the sample
    // count goes on to 30000.
    for (size_t offset = 0; offset < samples.size(); offset += 1000)
        answer = TQNoteDetectionHost::NoteDetectionInputCallback(0, samples.data() + offset, 1000);
    EXPECT_EQ(size_t(answer), host.GetFifoCapacity());
    EXPECT_EQ(host.GetFifoCapacity(), 10u * 2048u);
    EXPECT_EQ(host.GetSampleCount(), 30000u);
}

TEST(DetectionHost, ClipWatchHearsFullScaleSamples) {
    HostArray hosts;
    TQNoteDetectionHost& host = hosts.Host(0);
    host.SetPlaybackAllowed(true);  // nothing drains: only the callback runs
    host.Start(1);
    std::vector<float> loud(1000, 0.9f);
    std::vector<float> clipped = loud;
    // One sample at negative full scale is enough, so the watch has to look at magnitudes and at
    // every sample.
    clipped[500] = -1.0f;

    hosts.capture->Push(clipped.data(), clipped.size());
    EXPECT_FALSE(host.IsClipped()) << "not watched";
    host.SetClipWatch(true);
    hosts.capture->Push(loud.data(), loud.size());
    EXPECT_FALSE(host.IsClipped()) << "loud, below full scale";
    hosts.capture->Push(clipped.data(), clipped.size());
    EXPECT_TRUE(host.IsClipped());
    host.SetClipWatch(false);
    EXPECT_TRUE(host.IsClipped()) << "the answer stays until the next watch";
    // Switching the watch on clears the old answer, which switching it off left in place.
    host.SetClipWatch(true);
    EXPECT_FALSE(host.IsClipped());
    host.Stop();
}

// The calibrated gain scales every delivery before the clip watch and the
// detection see it: 50 (where the calibration starts) is the input as it
// comes, and the calibration's lower step takes a clipping input out of
// clipping instead of failing at every gain.
TEST(DetectionHost, TheCalibratedGainScalesWhatDetectionHears) {
    HostArray hosts;
    TQNoteDetectionHost& host = hosts.Host(0);
    host.SetPlaybackAllowed(true);
    host.Start(1);
    std::vector<float> clipping(1000, 0.5f);
    clipping[500] = -1.0f;
    struct Row {
        int32_t gain;
        bool clipped;
    };
    // The gain of -1, which the calibration status shows before any calibration, must leave the
    // input unscaled just as 50 does.
    for (const Row row : {Row{-1, true}, Row{50, true}, Row{40, false}, Row{10, false}}) {
        SCOPED_TRACE(row.gain);
        host.SetInputGain(row.gain);
        // Restarting the watch forgets the clip of the row before; otherwise the 50 row would make
        // the 40 row fail.
        host.SetClipWatch(true);
        hosts.capture->Push(clipping.data(), clipping.size());
        EXPECT_EQ(host.IsClipped(), row.clipped);
    }
    host.SetClipWatch(false);
    host.Stop();
}

// Compares the analysis results exactly, without tolerance, because the same samples must give the
// same floats. The game time is left out, and the caller checks it separately.
bool SameContent(const TQNoteFrame& a, const TQNoteFrame& b) {
    auto samePairs = [](const TQNotePair* x, const TQNotePair* y, int32_t count) {
        for (int32_t i = 0; i < count; ++i)
            if (x[i].note != y[i].note || x[i].level != y[i].level) return false;
        return true;
    };
    if (a.rms != b.rms || a.volume != b.volume || a.peakAmplitude != b.peakAmplitude ||
        a.maxSalience != b.maxSalience || a.maxSalienceNote != b.maxSalienceNote ||
        a.meanSalience != b.meanSalience || a.salienceFlux != b.salienceFlux ||
        a.loudestNote != b.loudestNote || a.stableNote != b.stableNote ||
        a.longStableNote != b.longStableNote || a.complexDistance != b.complexDistance ||
        a.cdStddev != b.cdStddev)
        return false;
    for (int32_t q = 0; q < 4; ++q)
        if (a.quarterPeaks[q] != b.quarterPeaks[q]) return false;
    // The counts are compared before the lists, so one count can then bound the loops over both
    // frames. Entries past the count are not looked at.
    if (a.peakCount != b.peakCount || a.chordPeakCount != b.chordPeakCount ||
        a.salienceListCount != b.salienceListCount || a.acfPeakCount != b.acfPeakCount)
        return false;
    for (int32_t i = 0; i < a.acfPeakCount; ++i)
        if (a.acfPeaks[i].note != b.acfPeaks[i].note || a.acfPeaks[i].value != b.acfPeaks[i].value)
            return false;
    return samePairs(a.peaks, b.peaks, a.peakCount) &&
           samePairs(a.chordPeaks, b.chordPeaks, a.chordPeakCount) &&
           samePairs(a.salienceList, b.salienceList, a.salienceListCount);
}

TEST(DetectionHost, CapturedPiecesGiveTheFramesOfWholeHops) {
    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    const size_t hops = 30;
    // Exactly 30 whole hops, so no partial hop is left over and the FIFO must end up empty.
    riff.resize(hops * 2048);

    std::vector<TQNoteFrame> expected;
    {
        // The rig feeds whole hops to give the reference frames. The block ends it before
        // HostArray sets up an environment of its own.
        DetectionRig rig;
        rig.Run(riff, [](size_t, const TQNoteFrame&) {});
        for (int32_t k = 0; k < rig.Detector().GetHistoryCount(); ++k)
            expected.push_back(rig.Detector().CopyHistoryFrame(k));
    }

    HostArray hosts;
    hosts.environment.inputClock = true;
    TQNoteDetectionHost& host = hosts.Host(0);
    host.Start(1);
    // Pieces of 256 to 4096 samples in an order that never repeats a hop's
    // alignment.
    uint32_t state = 12345;
    for (size_t offset = 0; offset < riff.size();) {
        // A fixed seed makes the piece sizes the same on every run. The shift drops the
        // generator's low bits, which repeat with short periods, and the remainder (0 to 3840)
        // gives 256 to 4096.
        state = state * 1103515245u + 12345u;
        size_t piece = 256 + (state >> 8) % (4096 - 256 + 1);
        piece = std::min(piece, riff.size() - offset);
        ASSERT_TRUE(
            WaitUntil([&] { return host.GetFifoFill() + piece <= host.GetFifoCapacity(); }));
        hosts.capture->Push(riff.data() + offset, piece);
        offset += piece;
    }
    // Half a hop of slack absorbs rounding in the time: 29.5 hops are passed only once the 30th
    // has been analysed.
    ASSERT_TRUE(WaitUntil([&] { return host.GetAnalysedTime() >= (hops - 0.5) * kHopSeconds; }));
    EXPECT_EQ(host.GetFifoFill(), 0u);
    TQNoteDetector& detector = *host.GetDetector();
    ASSERT_EQ(detector.GetHistoryCount(), int32_t(expected.size()));
    // History frame 0 is the newest, so it is expected to carry the time of 30 hops, frame 1 that
    // of 29, and so on.
    for (size_t k = 0; k < expected.size(); ++k) {
        const TQNoteFrame frame = detector.CopyHistoryFrame(int32_t(k));
        EXPECT_TRUE(SameContent(frame, expected[k])) << "history frame " << k;
        // Stamped with its hop's place in the capture, however the pieces
        // arrived and however long the hop waited.
        EXPECT_NEAR(frame.gameTime, double(hops - k) * kHopSeconds, 1e-9) << "history frame " << k;
    }
}

TEST(DetectionHost, StartStopAndModeChangesWhileSamplesFlow) {
    Signal signal;
    bool bass = false;
    ASSERT_TRUE(MakePreset("bass-riff", signal, bass));
    HostArray hosts;
    TQNoteDetectionHost& host = hosts.Host(0);
    // Not paced: pieces may be dropped when the FIFO is full, which does not matter here because
    // the test checks progress and state, not pitches.
    Feeder feeder(hosts.capture, signal);
    auto analysing = [&] {
        return WaitUntil([&] { return host.GetAnalysedTime() > 4 * kHopSeconds; });
    };

    host.Start(1);
    ASSERT_TRUE(analysing());
    for (int round = 0; round < 3; ++round) {
        // Mode 2 is bass, with a window of 4096 samples against 2048 for mode 1, and the FIFO's
        // capacity grows with it to ten windows.
        host.Start(2);
        EXPECT_TRUE(host.HasThread());
        EXPECT_EQ(host.GetWindowSize(), 4096);
        EXPECT_EQ(host.GetDetector()->GetKind(), kInstrumentBass);
        EXPECT_EQ(host.GetFifoCapacity(), 10u * 4096u);
        ASSERT_TRUE(analysing());
        // The pointer is kept to show that a start in the same mode does not rebuild the detector.
        TQNoteDetector* detector = host.GetDetector();
        host.Start(2);  // the same mode keeps everything
        EXPECT_EQ(host.GetDetector(), detector);
        host.Start(1);
        EXPECT_EQ(host.GetWindowSize(), 2048);
        EXPECT_EQ(host.GetDetector()->GetKind(), kInstrumentGuitar);
        ASSERT_TRUE(analysing());
        host.SetTunerFeed(true);
        host.SetTunerFeed(false);
        host.Stop();
        EXPECT_FALSE(host.HasThread());
        // Stop empties the history but keeps the detector, which is still queried here.
        EXPECT_EQ(host.GetDetector()->GetHistoryCount(), 0);
        host.Start(1);
        ASSERT_TRUE(analysing());
    }
    host.Stop();
}

TEST(DetectionHost, TeardownWhileSamplesFlow) {
    Signal signal;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", signal, bass));
    HostArray hosts;
    // The feeder goes on pushing through the destruction below and ends only when the test
    // returns, so deliveries can arrive while the hosts are being taken down.
    Feeder feeder(hosts.capture, signal);
    hosts.Host(0).Start(1);
    // Waiting for 0.2 seconds of analysis, nearly five hops of 2048 samples, makes sure the thread
    // is at work when the hosts go.
    ASSERT_TRUE(WaitUntil([&] { return hosts.Host(0).GetAnalysedTime() > 0.2; }));
    TQDestroyNoteDetectionHosts();
    EXPECT_FALSE(TQNoteDetectionHost::HostsExist());
}

TEST(DetectionHost, TunerFeedFillsThePrecisionTuner) {
    // Open strings, a little out of tune.
    for (double note : {40.0 - 0.07, 45.1, 50.0, 55.05, 59.0 - 0.04, 64.08}) {
        SCOPED_TRACE(note);
        // Each note gets new hosts, so no pitch left from the note before can satisfy the checks.
        HostArray hosts;
        TQNoteDetectionHost& host = hosts.Host(0);
        host.Start(1);
        host.SetTunerFeed(true);
        GuitarSynth synth;
        Signal pluck;
        PluckOptions options;
        options.duration = 0.7f;
        synth.Pluck(pluck, 0.0, float(note), options);
        hosts.Feed(pluck, 1024);
        TQPrecisionTuner& tuner = *host.GetTuner();
        ASSERT_TRUE(WaitUntil([&] { return tuner.GetHistory(3) > 0.0f; }));
        // The peak sits on a whole lag: the answer is within one lag's step
        // of the true pitch.
        const double lag = 48000.0 / MidiToFrequency(note);
        // One lag more or less shifts the pitch by 12 / (ln 2 * lag) semitones: about 0.03 for the
        // lowest string (lag near 585) and 0.12 for the highest (lag near 145). A fixed tolerance
        // would be too loose for one or too tight for the other.
        const double lagStep = 12.0 / std::log(2.0) / lag;
        EXPECT_NEAR(tuner.GetPitch(), note, lagStep);
        // While the tuner is fed, the detector's tuning pitch comes from it, so the two must be
        // equal.
        EXPECT_EQ(host.GetDetector()->GetTuningPitch(), tuner.GetPitch());
        EXPECT_EQ(host.GetAnalysedTime(), 0.0);  // the detector was not fed
    }
}

TEST(DetectionHost, TunerFeedSwitchedWhileTheThreadFillsIt) {
    GuitarSynth synth;
    Signal sine;
    synth.AddSine(sine, 0.0, 1.0, 110.0, 0.3f);
    HostArray hosts;
    TQNoteDetectionHost& host = hosts.Host(0);
    host.Start(1);
    // Paced: the pitch is checked to a quarter of a semitone.
    Feeder feeder(hosts.capture, sine, &host);
    // Each switch resizes the tuner's input while the detection thread may
    // be filling it.
    for (int i = 0; i < 200; ++i) {
        host.SetTunerFeed(i % 2 == 0);
        std::this_thread::yield();
    }
    // The loop's last pass (i = 199) leaves the feed off, so it has to be switched on again.
    host.SetTunerFeed(true);
    // The tuner still answers after all that.
    ASSERT_TRUE(WaitUntil([&] { return host.GetTuner()->GetPitch() > 0.0f; }));
    // 110 Hz is MIDI note 45. One lag there is about 0.04 semitones, well inside the tolerance.
    EXPECT_NEAR(host.GetTuner()->GetPitch(), 45.0, 0.25);
    host.Stop();
}

TEST(DetectionHost, WithoutInstrumentASongFeedsTheReferenceTone) {
    HostArray hosts;
    hosts.capture->Stop();  // no running capture stream: the master clock paces
    hosts.environment.hasGame = true;
    hosts.environment.gameTime = 1.0f;
    TQNoteDetectionHost& host = hosts.Host(0);
    host.SetNoInstrument(true);
    host.Start(1);
    TQNoteRecord record;
    record.note = 57;
    // Game time stays at 1.0 throughout, between the note's start at 0.5 and the end of its 5
    // second sustain, so the note sounds in every block.
    record.noteTime = 0.5f;
    record.windowStart = -1.0f;
    record.windowEnd = 1.0f;
    record.sustain = 5.0f;
    record.DeriveKind();
    ASSERT_GE(host.GetMatcher()->AddRecord(record), 0);

    for (int block = 1; block <= 12; ++block) {
        // The extra hundredth keeps rounding from leaving the clock just short of a hop. Over 12
        // blocks it adds up to 0.12 of a hop, too little to release an extra block.
        hosts.environment.masterTime = hosts.environment.masterTime + kHopSeconds * 1.01;
        ASSERT_TRUE(
            WaitUntil([&] { return host.GetAnalysedTime() >= (block - 0.5) * kHopSeconds; }));
        // One block per hop of master clock, never more.
        EXPECT_NEAR(host.GetAnalysedTime(), block * kHopSeconds, 1e-9);
        EXPECT_NEAR(host.GetInputTime(), block * kHopSeconds, 1e-9);
    }
    // The silent host has no input of its own, so hearing 57 shows that the matcher's record
    // reached the detector as sound.
    EXPECT_EQ(host.GetDetector()->CopyCurrentFrame().loudestNote, 57);
    host.Stop();
}

TEST(DetectionHost, BassWindowSlidesByHalfItsLength) {
    DetectionRig rig(kInstrumentBass);
    ASSERT_EQ(rig.host.GetWindowSize(), 4096);
    Signal ramp(3 * 2048);
    // Each sample tells its own position. Division by a power of two is exact in float, so the
    // checks can ask for equality.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 8192.0f;
    rig.Step(ramp, 0);
    rig.Step(ramp, 2048);
    rig.Step(ramp, 4096);
    // After the third block the window holds samples 2048 to 6143 and the previous one 0 to 4095:
    // they overlap by 2048, half the window.
    const float* window = rig.host.GetWindow();
    const float* previous = rig.host.GetPreviousWindow();
    EXPECT_EQ(window[0], ramp[2048]);
    EXPECT_EQ(window[4095], ramp[6143]);
    EXPECT_EQ(previous[0], ramp[0]);
    EXPECT_EQ(previous[4095], ramp[4095]);
}

}  // namespace
