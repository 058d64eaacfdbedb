// The late-note window against a scripted detection view, and the speed-drop
// meter's drain.
#include <gtest/gtest.h>

#include <cmath>

#include "ScriptedDetectionView.h"
#include "game/play/LateNoteCheck.h"
#include "game/play/NoteGem.h"
#include "game/play/RiffSection.h"
#include "game/play/SongData.h"

namespace {

// Drives a TQLateNoteCheck frame by frame while a scripted view decides whether the note or chord
// is heard, then reads back the result, the lateness and the window the view was asked about. The
// judge's window for the gem closes at 10.0 + 0.15 s, so the late window runs from 10.15 for two
// seconds. The gem points at the fixture's note, so a test can edit the note before calling Start.
// The speed-drop tests at the end need no fixture and feed clock values straight to the meters.
class LateNoteWindow : public testing::Test {
protected:
    void SetUp() override {
        chart = new TQSongData();
        TQChordTemplate chord;
        chord.midiNotes[0] = 40;
        chord.midiNotes[1] = 47;
        chart->chordTemplates.push_back(chord);
        note.string = 2;
        note.fret = 3;
        gem.noteRecord = &note;
        gem.isSingleNote = true;
        gem.noteTime = 10.0f;
        gem.earlyOffset = -0.15f;
        gem.lateOffset = 0.15f;
        gem.expectedNote = 53;
        gem.fret = 3;
        gem.sequenceNumber = 7;
        view.noteHeard = false;
        view.chordHeard = false;
        check.enabled = true;
        check.inputCode = 0;
        check.SetWindow(TQLateNoteCheck::kDefaultWindow);
    }
    // Steps `seconds` in frames of 0.1 s without the note being heard.
    void Wait(float seconds) {
        // The limit of half a frame absorbs the rounding of repeated subtraction, so Wait(1.4f)
        // gives 14 frames, neither 13 nor 15.
        for (float left = seconds; left > 0.05f; left -= 0.1f) check.Update(false, 0.1f);
    }

    ScriptedDetectionView view;
    TQSongDataPtr chart;
    TQChartNote note;
    TQGem gem;
    // Members are destroyed in reverse order, so the check goes before the view, chart, note and
    // gem it was used with.
    TQLateNoteCheck check;
};

TEST_F(LateNoteWindow, ANotePlayedInsideTheWindowIsALateHitWithItsLateness) {
    check.Start(gem, *chart);
    ASSERT_TRUE(check.IsActive());
    // The late window opens where the judge's closed.
    EXPECT_FLOAT_EQ(check.GetWindowStart(), 10.15f);
    ASSERT_EQ(view.records.size(), 1u);
    Wait(1.4f);
    EXPECT_FALSE(check.IsLateHit());
    view.noteHeard = true;
    // Fourteen unheard frames and this one make the 1.5 s expected as lateness.
    check.Update(false, 0.1f);
    EXPECT_TRUE(check.IsLateHit());
    EXPECT_NEAR(check.GetLateness(), 1.5f, 1e-4f);
    EXPECT_FLOAT_EQ(view.windowAsked.first, 10.15f);
    EXPECT_FLOAT_EQ(view.windowAsked.second, 12.15f);
    // The record goes back; the result stays for the game to read.
    EXPECT_FALSE(check.IsActive());
    EXPECT_EQ(view.resets, std::vector<int32_t>{0});
    check.Update(false, 0.1f);
    EXPECT_NEAR(check.GetLateness(), 1.5f, 1e-4f);
}

TEST_F(LateNoteWindow, ANotePlayedAfterTheWindowGivesNothingAndTheCheckStopsAtItsEnd) {
    check.Start(gem, *chart);
    Wait(1.9f);
    EXPECT_TRUE(check.IsActive());
    check.Update(false, 0.1f);  // 2.0 s: the window is over
    EXPECT_FALSE(check.IsActive());
    // Hearing the note only now must change nothing: later updates do not reopen a window that has
    // ended.
    view.noteHeard = true;
    check.Update(false, 0.1f);  // 2.1 s
    EXPECT_FALSE(check.IsLateHit());
    EXPECT_EQ(check.GetLateness(), 0.0f);
}

TEST_F(LateNoteWindow, APauseEndsTheWindowWithoutAResult) {
    check.Start(gem, *chart);
    Wait(0.5f);
    view.noteHeard = true;
    // The note is heard in the very frame that is paused. The pause wins, and the unpaused update
    // after it does not resume the window.
    check.Update(true, 0.1f);
    EXPECT_FALSE(check.IsActive());
    check.Update(false, 0.1f);
    EXPECT_FALSE(check.IsLateHit());
    EXPECT_EQ(check.GetWindowStart(), 0.0f);
}

TEST_F(LateNoteWindow, AChordIsAskedThroughTheChordTest) {
    note.chordTemplate = 0;
    gem.isChord = true;
    gem.isSingleNote = false;
    check.Start(gem, *chart);
    view.chordHeard = true;
    check.Update(false, 0.25f);
    EXPECT_TRUE(check.IsLateHit());
    EXPECT_NEAR(check.GetLateness(), 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(view.chordWindowAsked[0], 10.15f);
    EXPECT_EQ(view.chordAsked[0], 40);
    // The reference is the gem's sequenceNumber, set to 7 in SetUp.
    EXPECT_EQ(check.GetNoteReference(0), 7u);
}

TEST_F(LateNoteWindow, AWindowOpenedAfterTheNoteWasHeardCountsFromItsStartToTheAttack) {
    // The judge gave up a while after the note: the late window opens with
    // the note already heard and finds it in its first frame.
    struct Case {
        const char* what;
        bool chord;
        bool sustained;  // answered by the record's flag, no attack time
        double attack;
        float expected;
    };
    const Case cases[] = {
        {"a single note 0.1 s into the window", false, false, 10.25, 0.1f},
        {"a chord 0.3 s into the window", true, false, 10.45, 0.3f},
        {"an attack the view places before the start", false, false, 10.0, 0.0f},
        {"a sustain, told by its flag", false, true, 10.25, 0.016f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        note.chordTemplate = c.chord ? 0 : -1;
        note.sustain = c.sustained ? 0.5f : 0.0f;
        gem.isChord = c.chord;
        gem.isSingleNote = !c.chord;
        view.records.clear();
        view.noteHeard = view.chordHeard = true;
        view.matchedAttack = c.attack;
        check.Start(gem, *chart);
        ASSERT_TRUE(check.IsActive());
        // Start creates the record, so the flag can only be set after it. The flag outranks the
        // attack time: 10.25 would give 0.1, but the answer is the 0.016 s counted so far.
        if (c.sustained) view.records.back().flagB = true;
        check.Update(false, 0.016f);
        EXPECT_TRUE(check.IsLateHit());
        EXPECT_NEAR(check.GetLateness(), c.expected, 1e-4f);
    }
}

TEST_F(LateNoteWindow, ADisabledCheckNeverStartsAndBadStepsAndLengthsAreRefused) {
    check.enabled = false;
    check.Start(gem, *chart);
    EXPECT_FALSE(check.IsActive());
    EXPECT_TRUE(view.records.empty());
    check.enabled = true;
    // NaN compares false with everything, so a plain test for negative values would let it
    // through.
    for (float bad : {std::nanf(""), -1.0f}) check.SetWindow(bad);
    EXPECT_EQ(check.GetWindow(), 2.0f);
    check.Start(gem, *chart);
    // Taken at face value, -5 would lengthen the countdown from 2 s to 7 s, and NaN would leave it
    // without a usable value.
    for (float bad : {std::nanf(""), -5.0f}) check.Update(false, bad);
    EXPECT_TRUE(check.IsActive());
    EXPECT_EQ(check.GetCountdown(), 2.0f);
}

TEST(SpeedDropMeter, DrainsThePendingDropAtItsRateAndNeverMore) {
    TQSpeedDropMeter meter;
    meter.pendingDrop = 0.5f;
    // The first update has no earlier clock to measure from. The second covers 1 s, which at 0.7
    // per second would take 0.7, but only 0.5 is pending, so the value stops at 99.5.
    meter.Update(3.0, true);
    meter.Update(4.0, true);
    EXPECT_FLOAT_EQ(meter.value, 99.5f);
    EXPECT_EQ(meter.pendingDrop, 0.0f);
    meter.Update(5.0, true);
    EXPECT_FLOAT_EQ(meter.value, 99.5f);
}

TEST(SpeedDropMeter, TheFirstUpdateNeverDrainsAndOnlyDrainingUpdatesDrain) {
    TQSpeedDropMeter meter;
    meter.Update(50.0, true);
    EXPECT_EQ(meter.value, 100.0f);
    // An update that does not drain still moves the clock on: the next one drains 0.7 for 51 to
    // 52, not 1.4 for the two seconds since 50.
    meter.Update(51.0, false);
    EXPECT_EQ(meter.value, 100.0f);
    meter.Update(52.0, true);
    EXPECT_FLOAT_EQ(meter.value, 99.3f);
    EXPECT_FLOAT_EQ(meter.pendingDrop, 99.3f);
}

TEST(SpeedDropMeter, TheRiffSpeedDropDrainsByTheSameRule) {
    TQRiffSpeedDrop drop;
    drop.dropBudget = 0.5f;
    TQSpeedDropMeter meter;
    meter.pendingDrop = 0.5f;
    // The clocks give a partial drain (0.4 s takes 0.28), then one that uses up the remaining
    // 0.22, then a step back from 2.5 to 2.0. Both types must agree exactly after each.
    for (double clock : {1.0, 1.4, 2.5, 2.0, 3.0}) {
        drop.Update(clock, true);
        meter.Update(clock, true);
        EXPECT_EQ(drop.speed, meter.value) << clock;
        EXPECT_EQ(drop.dropBudget, meter.pendingDrop) << clock;
    }
}

}  // namespace
