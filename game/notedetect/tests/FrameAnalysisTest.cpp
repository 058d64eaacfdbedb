// The detector's analysis of synthesised signals, block by block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "DetectionRig.h"
#include "audio/input/synth/Presets.h"

namespace {

// Frames are copied because the rig passes a reference to the detector's current frame, which the
// next hop replaces. An index in the result equals the block index, so BlockOf(seconds) can be
// used to look into it. A signal that ends inside a hop still yields a frame for it, padded with
// zeros. The detector is not reset here: a second call on the same rig carries on from the history
// and time the first one left.
std::vector<TQNoteFrame> Analyse(DetectionRig& rig, const Signal& signal) {
    std::vector<TQNoteFrame> frames;
    rig.Run(signal, [&](size_t, const TQNoteFrame& frame) { frames.push_back(frame); });
    return frames;
}

TEST(FrameAnalysis, SilenceIsMinus96DecibelsWithNothingInIt) {
    DetectionRig rig;
    Signal silence(48000, 0.0f);
    std::vector<TQNoteFrame> frames = Analyse(rig, silence);
    // The quarter-peak ring holds two seconds of quarters.
    GuitarSynth().EnsureLength(silence, 2.2);
    // Only this second run is checked. The first, 24 blocks of silence, just fills the detector's
    // state; this one adds 52 blocks, enough to pass the two seconds the ring holds.
    frames = Analyse(rig, silence);
    for (const TQNoteFrame& frame : frames) {
        // The level floor as an amplitude: 10^(-96/20) = 1.5849e-5. Digital silence reads as this
        // value and not as zero, so its logarithm stays finite.
        EXPECT_FLOAT_EQ(frame.rms, 1.5848931e-5f);
        EXPECT_NEAR(frame.volume, -96.0f, 1e-3f);
        EXPECT_EQ(frame.peakCount, 0);
        EXPECT_EQ(frame.loudestNote, -1);
        EXPECT_EQ(frame.onset, 0);
        EXPECT_TRUE(std::isfinite(frame.volPercent));
    }
    EXPECT_FLOAT_EQ(frames.back().volumePercentSideways, 100.0f);
    EXPECT_TRUE(rig.Detector().IsQuiet(50.0f));
    EXPECT_EQ(rig.Detector().GetLoudestNote(), -1);
}

TEST(FrameAnalysis, StrongestSalienceIsThePluckedNote) {
    struct Case {
        const char* what;
        int32_t mode;
        double hz;
        int32_t note;
    };
    // The notes are MIDI numbers, 69 + 12 * log2(hz / 440): 98 Hz lies 26 semitones below 440 Hz,
    // which gives 43.
    const Case cases[] = {
        {"440 Hz guitar", kInstrumentGuitar, 440.0, 69},
        {"82.41 Hz guitar", kInstrumentGuitar, 82.41, 40},
        {"55 Hz bass", kInstrumentBass, 55.0, 33},
        {"98 Hz bass", kInstrumentBass, 98.0, 43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DetectionRig rig(c.mode);
        GuitarSynth synth;
        Signal signal;
        PluckOptions options;
        options.duration = 0.8f;
        synth.Pluck(signal, 0.1, float(FrequencyToMidi(c.hz)), options);
        std::vector<TQNoteFrame> frames = Analyse(rig, signal);
        // Blocks 4 to 18 are checked. The pluck at 0.1 s falls in block 2, so the two skipped
        // blocks hold the attack, and block 18 ends at 0.81 s, before the 0.8 s note is over at
        // 0.9 s.
        for (size_t b = BlockOf(0.1) + 2; b < BlockOf(0.85); ++b) {
            ASSERT_EQ(frames[b].maxSalienceNote, c.note) << "block " << b;
            EXPECT_EQ(frames[b].loudestNote, c.note) << "block " << b;
        }
    }
}

TEST(FrameAnalysis, StrummedChordPeaksAtItsNotes) {
    const int32_t frets[6] = {0, 2, 2, 1, 0, 0};  // open E major
    int32_t notes[6];
    GuitarSynth::GuitarChord(frets, notes);
    const std::set<int32_t> chord(notes, notes + 6);
    DetectionRig rig;
    GuitarSynth synth;
    Signal signal;
    PluckOptions options;
    options.duration = 1.5f;
    synth.Strum(signal, 0.1, notes, 6, true, 0.012f, options);
    std::vector<TQNoteFrame> frames = Analyse(rig, signal);
    // From the strum's end on, the summed salience has every chord note among
    // its seven strongest peaks; the others are notes whose odd harmonics
    // fall on chord notes.
    auto isSubharmonic = [&](int32_t note) {
        // The offsets are the odd harmonics 3, 5, 7 and 9 in semitones, 12 * log2(n) rounded: 19,
        // 28, 34 and 38. Note 28, for example, passes because its third harmonic is 28 + 19 = 47,
        // the B of this chord.
        for (int32_t offset : {19, 28, 34, 38})
            if (chord.count(note + offset)) return true;
        return false;
    };
    for (size_t b = BlockOf(0.1) + 6; b <= BlockOf(0.1) + 16; ++b) {
        const TQNoteFrame& frame = frames[b];
        ASSERT_GE(frame.chordPeakCount, 7);
        std::set<int32_t> found;
        for (int32_t i = 0; i < 7; ++i) {
            int32_t note = frame.chordPeaks[i].note;
            EXPECT_TRUE(chord.count(note) || isSubharmonic(note)) << "block " << b << ": " << note;
            if (chord.count(note)) found.insert(note);
        }
        // The six strings give six different notes, so with seven peaks examined at most one may
        // be a subharmonic. Duplicates cannot hide a missing note, as the set holds each note
        // once.
        EXPECT_EQ(found, chord) << "block " << b;
        EXPECT_TRUE(chord.count(frame.loudestNote)) << frame.loudestNote;
    }
}

// Each riff note: when it is plucked and how long it rings.
struct RiffEvent {
    double time;
    int32_t note;
};

std::vector<RiffEvent> RiffEvents() {
    std::vector<RiffEvent> events;
    // Turns a string and fret into a MIDI note: the open string's note plus one semitone per fret.
    // The score's order is kept, and the riff test depends on it being ordered by time.
    for (const ScoreNote& note : kRiffScore)
        events.push_back({note.time, GuitarSynth::kGuitarOpen[note.string] + note.fret});
    return events;
}

TEST(FrameAnalysis, RiffIsFollowedBlockByBlock) {
    Signal riff;
    bool bass = false;
    ASSERT_TRUE(MakePreset("riff", riff, bass));
    DetectionRig rig;
    std::vector<TQNoteFrame> frames = Analyse(rig, riff);
    const std::vector<RiffEvent> events = RiffEvents();

    for (size_t e = 0; e < events.size(); ++e) {
        SCOPED_TRACE(testing::Message()
                     << "riff note " << events[e].note << " at " << events[e].time);
        const size_t from = BlockOf(events[e].time);
        // A note is searched for only until the block of the next pluck, or to the end of the
        // recording for the last one. This keeps a later repeat of the same pitch from counting
        // for this note.
        const size_t to = e + 1 < events.size() ? BlockOf(events[e + 1].time) : frames.size();
        auto first = [&](auto test) {
            for (size_t b = from; b < to; ++b)
                if (test(frames[b])) return b;
            // Returning the end of the window means "not found". It is no valid index for this
            // note, so the check on the salient block has to come before the comparisons that
            // build on it.
            return to;
        };
        const int32_t note = events[e].note;
        size_t salient = first([&](const TQNoteFrame& f) { return f.maxSalienceNote == note; });
        size_t loudest = first([&](const TQNoteFrame& f) { return f.loudestNote == note; });
        size_t stable = first([&](const TQNoteFrame& f) { return f.stableNote == note; });
        size_t longStable = first([&](const TQNoteFrame& f) { return f.longStableNote == note; });
        ASSERT_LT(salient, to);
        // The loudest note comes a block after the salience shows it (or
        // with it, when the block before was strongest only at the pick's
        // click, which is no note), and holds from then on.
        EXPECT_GE(loudest, salient);
        EXPECT_LE(loudest, salient + 1);
        // Nine blocks, from the first loudest one to the block where the long stable note is due.
        for (size_t b = loudest; b < std::min(to, loudest + 9); ++b)
            EXPECT_EQ(frames[b].loudestNote, note) << "block " << b;
        // A note is stable in the third consecutive block in which it is loudest, and long stable
        // in the ninth. If it first leads in block 5, these are blocks 7 and 13, the latter about
        // a third of a second after the first.
        EXPECT_EQ(stable, loudest + 2);
        EXPECT_EQ(longStable, loudest + 8);
        // Once the note rings on its own, its tuning pitch is exact.
        for (size_t b = stable; b < std::min(to, stable + 6); ++b)
            EXPECT_NEAR(frames[b].tuningPitch, float(note), 0.05f) << "block " << b;
        // The attack is an onset.
        bool attacked = false;
        for (size_t b = from; b <= from + 3; ++b) attacked = attacked || frames[b].onset != 0;
        EXPECT_TRUE(attacked);
    }
    // Onsets come only from plucks: each is within the few blocks the onset
    // measure remembers after one.
    for (size_t b = 0; b < frames.size(); ++b) {
        // The converse of the attack check above: that one finds a missed onset, this one an onset
        // with no pluck behind it. A pluck in block 10 accounts for onsets in blocks 10 to 18.
        if (frames[b].onset == 0) continue;
        bool nearPluck = false;
        for (const RiffEvent& event : events)
            nearPluck = nearPluck || (b >= BlockOf(event.time) && b <= BlockOf(event.time) + 8);
        EXPECT_TRUE(nearPluck) << "onset at block " << b;
    }
}

// A bright, driven tone whose cabinet resonates near 3 kHz: the resonance
// puts a bump in the autocorrelation a few lags after zero, at notes around
// 104, while the low string a few cents sharp loses salience at its nominal
// lag.
TEST(FrameAnalysis, DrivenLowNotesThroughACabinetPeakStayThePlayedNote) {
    // As pitches, these resonances lie at about notes 102, 103.6 and 105. That is above both peak
    // limits asserted below, so a peak taken from the resonance itself would fail the test.
    for (float resonance : {3000.0f, 3250.0f, 3500.0f}) {
        for (int32_t note = 40; note <= 44; ++note) {
            SCOPED_TRACE(testing::Message() << "note " << note << " through " << resonance << " Hz");
            GuitarSynth synth;
            Signal signal;
            PluckOptions pluck;
            pluck.duration = 2.0f;
            // Twelve cents is 0.12 of a semitone: enough to move the period off the nominal lag,
            // yet the nearest note is still the one played.
            pluck.centsOffset = 12.0f;
            synth.Pluck(signal, 0.1, float(note), pluck);
            AmpOptions amp;
            amp.driveDb = 30.0f;
            amp.resonanceHz = resonance;
            amp.resonanceDb = 18.0f;
            amp.resonanceQ = 4.0f;
            amp.outputLevel = 0.5f;
            synth.ApplyAmp(signal, amp);
            DetectionRig rig;
            std::vector<TQNoteFrame> frames = Analyse(rig, signal);
            for (size_t b = 0; b < frames.size(); ++b) {
                const TQNoteFrame& f = frames[b];
                for (int32_t i = 0; i < f.peakCount; ++i)
                    ASSERT_LE(f.peaks[i].note, 100) << "block " << b;
                for (int32_t i = 0; i < f.chordPeakCount; ++i)
                    ASSERT_LE(f.chordPeaks[i].note, 88) << "block " << b;
                // During the attack and the decay having no stable note is allowed, but a wrong
                // one is not. The loop below then demands the played note in blocks 11 to 43,
                // where the tone is well established.
                ASSERT_TRUE(f.stableNote == -1 || f.stableNote == note) << "block " << b;
            }
            for (size_t b = BlockOf(0.5); b < BlockOf(1.9); ++b)
                EXPECT_EQ(frames[b].stableNote, note) << "block " << b;
        }
    }
}

// What the peak limits must keep: the highest natural harmonic the note
// tests know (string 5, fret 17: note 100) and fret 24 of the high string.
TEST(FrameAnalysis, HighestHarmonicAndFret24AreStillNotes) {
    // The plucked note is the fretted pitch, and harmonic 0 is an ordinary pluck. Harmonic n
    // sounds 12 * log2(n) semitones higher: 81 + 19 = 100 for the third, 68 + 24 = 92 for the
    // fourth. Notes 100 and 88 sit exactly on the peak limits the cabinet test asserts, so
    // lowering either limit risks losing them.
    struct Case {
        const char* what;
        float pluckedNote;
        int32_t harmonic;
        int32_t heard;
    };
    const Case cases[] = {
        {"harmonic at fret 17 of string 5", 81.0f, 3, 100},
        {"harmonic at fret 4 of string 5", 68.0f, 4, 92},
        {"fret 24 of string 5", 88.0f, 0, 88},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuitarSynth synth;
        Signal signal;
        PluckOptions options;
        options.duration = 1.5f;
        options.harmonic = c.harmonic;
        synth.Pluck(signal, 0.1, c.pluckedNote, options);
        DetectionRig rig;
        std::vector<TQNoteFrame> frames = Analyse(rig, signal);
        for (size_t b = BlockOf(0.1) + 4; b < BlockOf(0.8); ++b)
            EXPECT_EQ(frames[b].stableNote, c.heard) << "block " << b;
    }
}

TEST(FrameAnalysis, ChordsShowManyStrongPeaksSingleNotesHardlyAny) {
    // Each preset gets its own rig, so no history passes from one count to the next. The preset
    // check inside has to be an EXPECT: a failing ASSERT returns without a value, which does not
    // compile in a lambda that returns a count.
    auto countMany = [](const char* preset) {
        Signal signal;
        bool bass = false;
        EXPECT_TRUE(MakePreset(preset, signal, bass));
        DetectionRig rig;
        int32_t frames = 0;
        rig.Run(signal, [&](size_t, const TQNoteFrame& f) { frames += f.manyStrongPeaks; });
        return frames;
    };
    EXPECT_GE(countMany("chord-e"), 8);
    EXPECT_GE(countMany("barre-f"), 8);
    EXPECT_LE(countMany("riff"), 2);
}

TEST(FrameAnalysis, PumpMeterFollowsSteadyPicking) {
    Signal signal;
    bool bass = false;
    ASSERT_TRUE(MakePreset("tremolo", signal, bass));  // 1.5 s of picking
    // The first second of picking, without the silence appended below. The preset must be at least
    // 48000 samples long for this range to be valid.
    Signal picking(signal.begin(), signal.begin() + 48000);
    // The meter falls twice as fast as it rises, so what 1.5 s of picking built up is gone after
    // at most 0.75 s. One second of silence leaves some margin.
    signal.resize(signal.size() + 48000, 0.0f);
    DetectionRig rig;
    TQPumpMeter& meter = rig.Detector().GetPumpMeter();
    float highest = 0.0f;
    rig.Run(signal, [&](size_t, const TQNoteFrame&) {
        highest = std::max(highest, meter.GetPercent());
    });
    EXPECT_GT(highest, 40.0f);
    EXPECT_EQ(meter.GetPercent(), 0.0f);  // it falls twice as fast as it rose
    // This run ends while the picking is still going on, so the meter is above zero and Reset has
    // something to clear.
    rig.Run(picking, [](size_t, const TQNoteFrame&) {});
    EXPECT_GT(meter.GetPercent(), 10.0f);
    meter.Reset();
    EXPECT_EQ(meter.GetPercent(), 0.0f);
}

TEST(FrameAnalysis, VolumeRangeClosesOneDecibelPerSecond) {
    DetectionRig rig;
    GuitarSynth synth;
    Signal signal;
    synth.AddSine(signal, 0.0, 0.5, 220.0, 0.5f);   // about -9 dB
    synth.AddSine(signal, 0.5, 2.5, 220.0, 0.02f);  // about -37 dB
    Analyse(rig, signal);
    // The first block after a start leaves the range alone; the last block
    // wholly in the loud part ends at block 11.
    const double loudEnd = 11 * kHopSeconds;
    // The RMS of a sine is its amplitude divided by the square root of two, so 0.5 gives -9.03 dB.
    const float loud = 20.0f * std::log10(0.5f / std::sqrt(2.0f));
    // The top falls by one decibel for each second since the last fully loud block: two seconds
    // later it would read about -11.03 dB. The rig's time is used and not the signal's length,
    // because it counts whole hops.
    EXPECT_NEAR(rig.Detector().GetHighestVolume(), loud - (rig.time - loudEnd), 0.02f);
    // The floor climbs from the calibrated noise floor: nothing was quieter.
    EXPECT_NEAR(rig.Detector().GetLowestVolume(), -70.0f + (rig.time - kHopSeconds), 0.02f);
}

TEST(FrameAnalysis, ClosedVolumeRangeKeepsThePercentages) {
    // Without a calibrated floor the range starts at 0 dB and closes on the
    // first level heard: no percentage may become non-finite.
    DetectionRig rig;
    rig.environment.parameters.clear();
    // The rig's constructor has already reset the detector with the noise floors present. The
    // floor is read during a reset, so clearing the parameters takes effect only after another
    // one.
    rig.Detector().ResetForStart();
    GuitarSynth synth;
    Signal signal;
    synth.AddSine(signal, 0.0, 1.0, 330.0, 0.3f);
    for (const TQNoteFrame& frame : Analyse(rig, signal)) {
        ASSERT_TRUE(std::isfinite(frame.volPercent));
        ASSERT_TRUE(std::isfinite(frame.volPercentAboveFloor));
    }
    EXPECT_TRUE(std::isfinite(rig.Detector().GetProperty("noiseFloor", nullptr)));
}

TEST(FrameAnalysis, NoiseFloorComesFromThePlayersParameter) {
    struct Case {
        int32_t inputId;
        int32_t multiplayer;
        float lowest;
    };
    // Input 0 takes the first player's floor and input 2 the second's, with the Multi_ parameters
    // used when the multiplayer setting is 1. Other inputs have no parameter and start at 0 dB.
    // Since one rig serves all the cases, {1, 0} coming after the -62 case also shows that a reset
    // does not keep the previous floor.
    const Case cases[] = {{0, 0, -70.0f}, {2, 0, -65.0f}, {0, 1, -60.0f},
                          {2, 1, -62.0f}, {1, 0, 0.0f},   {5, 0, 0.0f}};
    DetectionRig rig;
    for (const Case& c : cases) {
        rig.environment.inputIds[0] = c.inputId;
        rig.environment.multiplayer = c.multiplayer;
        rig.Detector().ResetForStart();
        EXPECT_EQ(rig.Detector().GetLowestVolume(), c.lowest) << c.inputId << "/" << c.multiplayer;
    }
}

TEST(FrameAnalysis, NamedQueries) {
    DetectionRig rig;
    TQNoteDetector& detector = rig.Detector();
    EXPECT_EQ(detector.GetProperty("no such query", nullptr), -1.0f);
    // Before any block has been analysed a known query can give -1 too, so this value alone does
    // not tell an unknown name from one with nothing to report.
    EXPECT_EQ(detector.GetProperty("onset", nullptr), -1.0f);
    EXPECT_EQ(detector.GetProperty("snOnset", nullptr), -1.0f);
    EXPECT_EQ(detector.GetProperty("isSustaining", nullptr), 0.0f);

    GuitarSynth synth;
    Signal signal;
    synth.Pluck(signal, 0.05, 57.0f, {});
    // Cutting the signal to 0.25 s makes six blocks, the last one partly zeros. The pluck is in
    // block 1, so the run ends soon enough after the attack for the onset to be reported still.
    signal.resize(size_t(0.25 * 48000));
    Analyse(rig, signal);
    EXPECT_EQ(detector.GetProperty("loudestNote", nullptr), 57.0f);
    EXPECT_EQ(detector.GetProperty("sustainNote", nullptr), 57.0f);
    EXPECT_EQ(detector.GetProperty("isSustaining", nullptr), 1.0f);
    EXPECT_EQ(detector.GetProperty("onset", nullptr), 1.0f);
    EXPECT_EQ(detector.GetProperty("highestVolume", nullptr), detector.GetHighestVolume());
    // The noise floor lies 35% of the way up the volume range: with a range of -70 to -20 dB it
    // would be -52.5 dB.
    EXPECT_NEAR(detector.GetProperty("noiseFloor", nullptr),
                detector.GetLowestVolume() +
                    (detector.GetHighestVolume() - detector.GetLowestVolume()) * 0.35f,
                1e-4f);
    // Index 0 is the newest frame. A tenth of a second is 2.34 hops, and the frame expected is 3,
    // the first that is at least that old.
    EXPECT_EQ(detector.GetProperty("volumeTimeAgo", "0.1"), detector.CopyHistoryFrame(3).volume);
    // Ten seconds is more than the history holds, so the oldest frame answers.
    EXPECT_EQ(detector.GetProperty("volumeTimeAgo", "10"),
              detector.CopyHistoryFrame(detector.GetHistoryCount() - 1).volume);

    // The setters return -1 just as an unknown name does, so their effect is checked through the
    // getters.
    EXPECT_EQ(detector.GetProperty("SetGradePalmMuteVolume", "1"), -1.0f);
    EXPECT_TRUE(detector.IsGradingPalmMuteVolume());
    EXPECT_EQ(detector.GetProperty("SetGradeSlapPop", "0"), -1.0f);
    EXPECT_FALSE(detector.IsGradingSlapPop());

    // Unlike the setters, this query returns a result: the matcher slot of the new record, as a
    // float, which is cast back to an index below.
    const float slot = detector.GetProperty("registerTremoloNote", nullptr);
    ASSERT_GE(slot, 0.0f);
    TQNoteRecord record;
    ASSERT_TRUE(rig.Matcher().GetRecord(int32_t(slot), record));
    EXPECT_EQ(record.kind, kRecordTremolo);
    // The window is exactly -1 to 1 although the six blocks have moved the game time to 0.256 s,
    // so it does not depend on when the query is made.
    EXPECT_EQ(record.windowStart, -1.0f);
    EXPECT_EQ(record.windowEnd, 1.0f);
}

TEST(FrameAnalysis, HistoryRingWrapsAndResets) {
    DetectionRig rig;
    TQNoteDetector& detector = rig.Detector();
    ASSERT_EQ(detector.GetHistoryCapacity(), 24);
    // Two seconds are 47 blocks, nearly twice the 24 the ring holds, so the oldest frames have
    // been overwritten.
    Signal silence(48000 * 2, 0.0f);
    Analyse(rig, silence);
    EXPECT_EQ(detector.GetHistoryCount(), 24);
    // Each frame names the slot that was newest before it.
    for (int32_t k = 0; k + 1 < 24; ++k)
        EXPECT_EQ(detector.CopyHistoryFrame(k).frameId,
                  (detector.CopyHistoryFrame(k + 1).frameId + 1) % 24);
    detector.ResetForStart();
    EXPECT_EQ(detector.GetHistoryCount(), 0);
    EXPECT_EQ(detector.CopyCurrentFrame().loudestNote, -1);
    EXPECT_EQ(detector.GetHighestVolume(), -96.0f);
}

TEST(FrameAnalysis, NoCaptureDeviceSkipsThePeakStep) {
    DetectionRig rig;
    // This has to follow the rig's construction, which puts a capture object into slot 0.
    SoundInputMgr::GetInstance().SetSlotCapture(0, nullptr);
    GuitarSynth synth;
    Signal signal;
    synth.Pluck(signal, 0.0, 64.0f, {});
    synth.EnsureLength(signal, 0.3);
    for (const TQNoteFrame& frame : Analyse(rig, signal)) {
        EXPECT_EQ(frame.peakCount, 0);
        EXPECT_EQ(frame.loudestNote, -1);
    }
    // Salience is computed from the block alone and still finds the note. Only what the peak step
    // supplies, the peaks and the loudest note, stays empty.
    EXPECT_EQ(rig.Frame().maxSalienceNote, 64);
}

}  // namespace
