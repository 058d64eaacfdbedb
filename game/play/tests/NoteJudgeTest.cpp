// The judge: auto-play, a scripted matcher, late and early detection, and the
// waiting judge of practice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/play/NoteJudge.h"
#include "game/play/tests/ScriptedDetectionView.h"
#include "game/play/tests/SmallCharts.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct RecordingJudgeHooks : ITQJudgeHooks {
    struct Booking {
        bool hit = false;
        const TQGem* gem = nullptr;
        float bookedAt = 0.0f;
    };
    void BookNoteResult(bool hit, TQGem& gem) override { bookings.push_back({hit, &gem, now}); }
    // As the technique events do: the end comes once the sustain is over.
    void EndTechniqueEvents(TQGem& gem) override {
        if (now > gem.noteTime + gem.Sustain()) gem.techniqueEnded = true;
    }
    void FreezeSongAudio() override { ++freezes; }
    void ProbeDifficulty(float) override { ++probes; }

    std::vector<Booking> bookings;
    float now = 0.0f;
    int32_t freezes = 0;
    int32_t probes = 0;
};

// Hears every note except those whose sequence number is 2, 5, 8 ...
struct EveryThirdMissed : ScriptedDetectionView {
    bool CheckNoteInWindow(int32_t, int32_t, int32_t sequence, float, float) override {
        return sequence % 3 != 2;
    }
};

class Judging : public ::testing::Test {
protected:
    void Load(std::initializer_list<float> times) {
        chart = smallcharts::SingleNotes(times);
        judge = std::make_unique<TQNoteJudge>(notes, *chart, hooks);
        for (const TQChartNote& note : chart->levels[0].notes) {
            auto gem = std::make_unique<TQGem>();
            gem->Init(note, TQGemWindowOffsets(), 0, 1, false);
            notes.Add(std::move(gem));
        }
    }
    void Frame(float t) {
        hooks.now = t;
        judge->JudgeFrame(t);
    }
    void RunUntil(float start, float end) {
        for (float t = start; t <= end; t += kFrame) Frame(t);
    }
    std::map<const TQGem*, int32_t> BookingsPerGem() const {
        std::map<const TQGem*, int32_t> count;
        for (const auto& booking : hooks.bookings) ++count[booking.gem];
        return count;
    }

    TQSongDataPtr chart;
    TQNoteList notes;
    RecordingJudgeHooks hooks;
    std::unique_ptr<TQNoteJudge> judge;
};

TEST_F(Judging, AutoPlayHitsEachGemAtItsTimeOnceWithoutAskingTheMatcher) {
    ScriptedDetectionView view;
    Load({1.0f, 1.25f, 1.5f, 2.0f});
    judge->settings.autoPlay = true;
    judge->settings.dynamicDifficulty = true;
    RunUntil(0.0f, 3.0f);
    ASSERT_EQ(hooks.bookings.size(), 4u);
    for (const auto& [gem, count] : BookingsPerGem()) EXPECT_EQ(count, 1);
    for (const auto& booking : hooks.bookings) {
        SCOPED_TRACE(booking.gem->noteTime);
        EXPECT_TRUE(booking.hit);
        EXPECT_GE(booking.gem->hitTime, booking.gem->noteTime);
        EXPECT_LT(booking.gem->hitTime, booking.gem->noteTime + kFrame);
        EXPECT_FLOAT_EQ(booking.bookedAt, booking.gem->hitTime);
    }
    EXPECT_TRUE(view.records.empty());
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(hooks.probes, 0) << "no level-up probe under auto-play";
}

TEST_F(Judging, AScriptedMatcherMissingEveryThirdNoteBooksThoseAsMisses) {
    EveryThirdMissed view;
    Load({1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f});
    RunUntil(0.0f, 5.0f);
    ASSERT_EQ(hooks.bookings.size(), 7u);
    for (const auto& [gem, count] : BookingsPerGem()) EXPECT_EQ(count, 1);
    for (const auto& booking : hooks.bookings) {
        SCOPED_TRACE(booking.gem->sequenceNumber);
        EXPECT_EQ(booking.hit, booking.gem->sequenceNumber % 3 != 2);
        if (!booking.hit) {
            EXPECT_GT(booking.bookedAt, booking.gem->expireTime);
        }
    }
    // One record per gem, marked judged when hit.
    EXPECT_EQ(view.records.size(), 7u);
    EXPECT_EQ(view.judgedMarks.size(), 5u);
}

TEST_F(Judging, ADetectionInsideTheRangeAfterTheNoteIsHitAtTheFrameTime) {
    ScriptedDetectionView view;
    view.noteHeard = false;
    Load({1.0f});
    RunUntil(0.0f, 1.05f);
    view.noteHeard = true;
    Frame(1.1f);
    ASSERT_EQ(hooks.bookings.size(), 1u);
    EXPECT_TRUE(hooks.bookings[0].hit);
    EXPECT_FLOAT_EQ(notes.At(0)->hitTime, 1.1f);
}

TEST_F(Judging, AnEarlyDetectionIsBookedOnTime) {
    ScriptedDetectionView view;
    Load({1.0f});
    Frame(0.9f);
    const TQGem& gem = *notes.At(0);
    EXPECT_TRUE(gem.isHit);
    EXPECT_FLOAT_EQ(gem.hitTime, 0.9f);
    EXPECT_TRUE(hooks.bookings.empty());
    Frame(0.95f);
    EXPECT_TRUE(hooks.bookings.empty());
    EXPECT_EQ(gem.detectAttempts, 1) << "a hit gem is not asked again";
    Frame(1.0f);
    ASSERT_EQ(hooks.bookings.size(), 1u);
    EXPECT_FLOAT_EQ(hooks.bookings[0].bookedAt, 1.0f);
}

TEST_F(Judging, LateDetectionWaitsUntilTheDetectorHasHeardPastTheWindow) {
    ScriptedDetectionView view;
    view.noteHeard = false;
    Load({1.0f, 3.0f, 5.0f});
    RunUntil(0.0f, 1.1f);
    Frame(1.15f);
    const TQGem& late = *notes.At(0);
    // Past its expiry (1.15) the detector has not yet heard far enough
    // beyond it to know of an attack at the window's end: still asked.
    view.analysisClock = 1.2;
    Frame(1.2f);
    Frame(1.25f);
    EXPECT_TRUE(hooks.bookings.empty());
    const int32_t asked = late.detectAttempts;
    view.noteHeard = true;
    Frame(1.3f);
    EXPECT_EQ(late.detectAttempts, asked + 1);
    ASSERT_EQ(hooks.bookings.size(), 1u);
    EXPECT_TRUE(hooks.bookings[0].hit);

    // The second gem: a miss once the detector has heard far enough.
    view.noteHeard = false;
    RunUntil(2.8f, 3.1f);
    view.analysisClock = 3.3;
    Frame(3.2f);
    EXPECT_EQ(hooks.bookings.size(), 1u);
    view.analysisClock = TQNoteJudge::kAttackConfirmation + 3.15 + 0.01;
    Frame(3.45f);
    ASSERT_EQ(hooks.bookings.size(), 2u);
    EXPECT_FALSE(hooks.bookings[1].hit);

    // The third: a detector that lags never holds a gem past the limit.
    RunUntil(4.8f, 5.1f);
    view.analysisClock = 4.0;
    Frame(5.15f + TQNoteJudge::kLateDetectionLimit - 0.05f);
    EXPECT_EQ(hooks.bookings.size(), 2u);
    Frame(5.15f + TQNoteJudge::kLateDetectionLimit + 0.05f);
    ASSERT_EQ(hooks.bookings.size(), 3u);
    EXPECT_FALSE(hooks.bookings[2].hit);
}

TEST_F(Judging, FailNotesInWindowBooksUnhitGemsInRangeAsMisses) {
    ScriptedDetectionView view;
    Load({1.0f, 1.05f, 2.0f});
    notes.At(1)->isHit = true;
    judge->FailNotesInWindow(1.02f);
    ASSERT_EQ(hooks.bookings.size(), 1u);
    EXPECT_EQ(hooks.bookings[0].gem, notes.At(0));
    EXPECT_FALSE(hooks.bookings[0].hit);
}

// ---- Waiting judge

class WaitingJudge : public Judging {
protected:
    void Step(float t) {
        hooks.now = t;
        judge->JudgeNotes(t, waiting, unfreeze, kFrame);
    }
    bool waiting = false;
    int32_t unfreeze = 0;
};

TEST_F(WaitingJudge, FreezesOnAnUnplayedNoteAndUnfreezesOnceItIsPlayed) {
    ScriptedDetectionView view;
    view.noteHeard = false;
    Load({1.0f});
    TQGem& gem = *notes.At(0);
    Step(0.5f);
    EXPECT_FALSE(waiting);
    EXPECT_EQ(gem.stepQueue, std::vector<int32_t>{kStepSingleCheck});
    gem.isForcedCurrent = true;  // as the practice mode marks it
    Step(1.16f);
    EXPECT_TRUE(waiting);
    EXPECT_EQ(hooks.freezes, 1);
    EXPECT_TRUE(judge->audioFrozen);
    EXPECT_TRUE(hooks.bookings.empty());

    view.heardNote = gem.expectedNote;
    Step(1.17f);
    EXPECT_FALSE(waiting);
    EXPECT_EQ(unfreeze, kDeferredUnfreeze);
    ASSERT_EQ(hooks.bookings.size(), 1u);
    EXPECT_TRUE(hooks.bookings[0].hit);
    EXPECT_FLOAT_EQ(judge->EarliestPassedNoteTime(), 1.0f);
}

TEST_F(WaitingJudge, ASkippedNoteIsLetGoWithoutABooking) {
    ScriptedDetectionView view;
    view.noteHeard = false;
    Load({1.0f, 2.0f});
    TQGem& gem = *notes.At(0);
    Step(0.5f);
    gem.isForcedCurrent = true;
    Step(1.2f);
    ASSERT_TRUE(waiting);
    judge->skipRequest = true;
    Step(1.21f);
    EXPECT_TRUE(gem.isDone);
    EXPECT_TRUE(gem.isHit);
    EXPECT_FALSE(gem.hitResult);
    EXPECT_TRUE(gem.techniqueEnded);
    EXPECT_FALSE(judge->skipRequest);
    EXPECT_TRUE(hooks.bookings.empty());
    EXPECT_FALSE(waiting);
    EXPECT_EQ(unfreeze, kDeferredUnfreeze);
    gem.isForcedCurrent = false;  // the mode moves on
    EXPECT_EQ(judge->PickCurrentNote(), notes.At(1));
}

TEST_F(WaitingJudge, NeverLoopsMoreThanTenTimesInAFrame) {
    ScriptedDetectionView view;
    Load({1.0f});
    struct CountingHooks : RecordingJudgeHooks {
        void ShowFretHint(TQGem&) override { ++hints; }
        int32_t hints = 0;
    } counting;
    TQNoteJudge looping(notes, *chart, counting);
    looping.audioFrozen = true;
    notes.At(0)->isForcedCurrent = true;
    notes.At(0)->stepQueue = {kStepSingleCheck};
    looping.JudgeNotes(1.5f, waiting, unfreeze, kFrame);
    // A forced gem under frozen audio repeats only when the mode moves the
    // forced mark on; here it stays, so one pass.
    EXPECT_EQ(counting.hints, 1);
}

TEST_F(Judging, TheRestrikeGuardCountsARingingChordOnlyWhenStruckAgain) {
    ScriptedDetectionView view;
    Load({1.0f});
    TQChartNote chordNote = chart->levels[0].notes[0];
    chordNote.chordTemplate = 0;
    chart->chordTemplates.resize(1);
    TQGem chord;
    chord.Init(chordNote, TQGemWindowOffsets(), 0, 1, false);
    EXPECT_TRUE(judge->CheckChordRestrike(chord, true)) << "off: detections pass";

    judge->EnableRestrikeGuard();
    view.chordStrength = 1.0f;
    EXPECT_TRUE(judge->CheckChordRestrike(chord, true));  // a new chord id
    // Threshold now 0.99: the same chord ringing at 0.9 does not count.
    view.chordStrength = 0.9f;
    EXPECT_FALSE(judge->CheckChordRestrike(chord, true));
    view.chordStrength = 0.995f;
    EXPECT_TRUE(judge->CheckChordRestrike(chord, true));
    // The threshold decays in the waiting judge: 5 per second.
    bool waiting = false;
    int32_t unfreeze = 0;
    judge->JudgeNotes(0.0f, waiting, unfreeze, 0.1f);
    view.chordStrength = 0.5f;
    EXPECT_TRUE(judge->CheckChordRestrike(chord, true));
}

}  // namespace

namespace {

// Hears every single note but the one of the given pitch, and every chord.
struct MissesOnePitch : ScriptedDetectionView {
    int32_t missed = -1;
    bool CheckNoteInWindow(int32_t, int32_t note, int32_t, float, float) override {
        return note != missed;
    }
};

TEST_F(Judging, AChordIsAskedAboutWithTheNotesPlayedJustBeforeIt) {
    MissesOnePitch view;
    // Single notes on string 1 (open 45) at frets 1 to 5, then a chord.
    chart = smallcharts::SingleNotes({0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f});
    TQArray<TQChartNote>& chartNotes = chart->levels[0].notes;
    for (size_t i = 0; i + 1 < chartNotes.size(); ++i) chartNotes[i].fret = int32_t(i) + 1;
    TQChordTemplate power;  // E5
    const int32_t frets[6] = {0, 2, 2, -1, -1, -1};
    const int32_t pitches[6] = {40, 47, 52, -1, -1, -1};
    std::copy(frets, frets + 6, power.frets);
    std::copy(pitches, pitches + 6, power.midiNotes);
    chart->chordTemplates.push_back(power);
    chartNotes.back().string = -1;
    chartNotes.back().fret = -1;
    chartNotes.back().chordTemplate = 0;
    judge = std::make_unique<TQNoteJudge>(notes, *chart, hooks);
    for (const TQChartNote& note : chartNotes) {
        auto gem = std::make_unique<TQGem>();
        gem->Init(note, TQGemWindowOffsets(), 0, 1, false);
        notes.Add(std::move(gem));
    }
    view.missed = 45 + 4;  // the note at 2.0 s (fret 4) is not played
    RunUntil(0.0f, 3.5f);

    ASSERT_NE(std::find(view.calls.begin(), view.calls.end(), "MatchChord"), view.calls.end());
    std::vector<int32_t> asked(view.ringingAsked.notes,
                               view.ringingAsked.notes + view.ringingAsked.count);
    std::sort(asked.begin(), asked.end());
    // The three newest notes judged as played within two seconds (2.5, 1.5
    // and 1.0 s): not the missed one at 2.0 s, not the one at 0.5 s.
    EXPECT_EQ(asked, (std::vector<int32_t>{47, 48, 50}));
}

}  // namespace
