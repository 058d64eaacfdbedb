// Booking: counters, floored accuracies, score, note events and statistics.
#include <gtest/gtest.h>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteBook.h"
#include "game/play/tests/RecordingPorts.h"
#include "game/play/tests/SmallCharts.h"

namespace {

// Books judged gems through a TQNoteBook and checks what reaches its own totals, the iteration,
// chord and technique statistics in the progress object, and the properties and events recorded by
// the entity port. Load prepares a chart of single notes, then Book marks one gem as hit or missed
// and passes it on. The progress object must be initialised from the chart and given its iteration
// level before notes are booked. Tests that change the size of a chart list the progress depends
// on therefore initialise it again.
class Booking : public ::testing::Test {
protected:
    // Makes a new chart, book and set of gems on each call, so a test that loops over cases starts
    // each one with fresh counters.
    void Load(std::initializer_list<float> times) {
        chart = smallcharts::SingleNotes(times);
        progress.Init(*chart);
        // The fixed-level path gives the iteration its level and count.
        progress.SetIterationLevel(0, 0);
        progress.phraseStates[0].currentLevel = 0;
        book = std::make_unique<TQNoteBook>(progress, entity, hooks);
        gems.resize(chart->levels[0].notes.size());
        for (size_t i = 0; i < gems.size(); ++i)
            gems[i].Init(chart->levels[0].notes[i], TQGemWindowOffsets(), 0, 1, false);
    }
    // A hit is placed exactly on the note's time, so its timing comes out as 0. Tests that need an
    // early or late hit set hitTime themselves and call BookNoteResult directly.
    void Book(size_t gem, bool hit) {
        gems[gem].isJudged = hit;
        gems[gem].hitTime = gems[gem].noteTime;
        book->BookNoteResult(hit, gems[gem]);
    }
    const TQPhraseIterationState& Iteration() const { return progress.iterationStates[0]; }

    TQSongDataPtr chart;
    TQArrangementProgress progress;
    RecordingEntityPort entity;
    ITQBookingHooks hooks;
    std::unique_ptr<TQNoteBook> book;
    std::vector<TQGem> gems;
};

// Best assumes that the notes still to come are all hit, worst that they are all missed. After one
// hit and one miss of 4, accuracy is 1/2, best 3/4 and worst 1/4. With 2 of 3 nothing is left to
// come, so all three agree, and 0.666 is cut to 0.66 where rounding would give 0.67.
TEST_F(Booking, AccuraciesAreFlooredFromTheCountedNotes) {
    struct Case {
        const char* name;
        int32_t notes;
        std::vector<bool> results;
        float accuracy, best, worst;
    } cases[] = {
        {"hit, miss of 4", 4, {true, false}, 0.50f, 0.75f, 0.25f},
        {"2 of 3", 3, {true, true, false}, 0.66f, 0.66f, 0.66f},
        {"all of 2", 2, {true, true}, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart = smallcharts::SingleNotes({1.0f, 2.0f, 3.0f, 4.0f});
        // The count has to be in the chart before progress.Init below, which is why this test
        // repeats the set-up instead of calling Load. It may differ from the four notes present,
        // as accuracy is worked out from this count.
        chart->levels[0].countedNotesPerIteration = {c.notes};
        progress.Init(*chart);
        progress.SetIterationLevel(0, 0);
        book = std::make_unique<TQNoteBook>(progress, entity, hooks);
        gems.resize(4);
        for (size_t i = 0; i < 4; ++i)
            gems[i].Init(chart->levels[0].notes[i], TQGemWindowOffsets(), 0, 1, false);
        for (size_t i = 0; i < c.results.size(); ++i) Book(i, c.results[i]);
        EXPECT_FLOAT_EQ(Iteration().accuracy, c.accuracy);
        EXPECT_FLOAT_EQ(Iteration().bestAccuracy, c.best);
        EXPECT_FLOAT_EQ(Iteration().worstAccuracy, c.worst);
        EXPECT_FLOAT_EQ(entity.floats[kIterationAccuracyProperty], c.accuracy);
        EXPECT_FLOAT_EQ(entity.floats[kIterationBestAccuracyProperty], c.best);
    }
}

TEST_F(Booking, AnUncountedNoteChangesOnlyTheAllCounters) {
    Load({1.0f, 2.0f});
    // Set after the gems were initialised and still respected, so booking reads the flag from the
    // chart's note.
    chart->levels[0].notes[0].uncounted = 1;
    Book(0, false);
    EXPECT_EQ(Iteration().countedMisses, 0u);
    EXPECT_EQ(Iteration().allMisses, 1u);
    EXPECT_FLOAT_EQ(book->allMisses, 1.0f);
    EXPECT_FLOAT_EQ(book->countedMisses, 0.0f);
    EXPECT_FLOAT_EQ(Iteration().accuracy, 1.0f) << "no counted note judged yet";
    EXPECT_FLOAT_EQ(Iteration().bestAccuracy, 1.0f);
    Book(1, true);
    EXPECT_FLOAT_EQ(book->countedAccuracy, 1.0f);
    // One hit and one miss give 0.5 over all notes, while the counted accuracy sees only the hit
    // and stays at 1.
    EXPECT_FLOAT_EQ(book->allAccuracy, 0.5f);
}

TEST_F(Booking, TheShownScoreRoundsPartialPointsUpAndStopsAtTheCap) {
    Load({1.0f, 2.0f, 3.0f});
    chart->scorePerNote = 10.2;
    chart->maxScore = 25.0;
    Book(0, true);
    EXPECT_DOUBLE_EQ(book->shownNoteScore, 11.0);
    EXPECT_DOUBLE_EQ(entity.doubles[kTotalScoreProperty], 11.0);
    Book(1, false);
    EXPECT_DOUBLE_EQ(book->shownNoteScore, 11.0);
    Book(2, true);
    EXPECT_DOUBLE_EQ(book->shownNoteScore, 21.0);
    // Pushes the raw score past the cap of 25 directly. Adding a miss then refreshes the shown
    // score without raising the hit count, which stays at 2.
    book->rawNoteScore = 30.0;
    book->AddNoteScore(false, gems[0]);
    EXPECT_DOUBLE_EQ(book->shownNoteScore, 25.0);
    EXPECT_DOUBLE_EQ(book->hitNoteCount, 2.0);
}

TEST_F(Booking, ALowerLevelEarnsItsShareOfTheNoteScore) {
    Load({1.0f});
    chart->phrases[0].maxDifficulty = 3;
    progress.phraseStates[0].currentLevel = 1;
    chart->scorePerNote = 100.0;
    Book(0, true);
    // Levels count from 0, so one is added on both sides: level 1 of 3 earns 2/4 of the 100
    // points, and level 3 would earn all of them.
    EXPECT_DOUBLE_EQ(book->rawNoteScore, 50.0);  // (1 + 1) / (3 + 1)
}

TEST_F(Booking, NoteEventsCarryTheTimingAndGoOutOnlyInTheSongState) {
    Load({1.0f, 2.0f, 3.0f});
    chart->levels[0].notes[0].hammerOn = 1;
    // Initialised again because the note was edited after Load had set the gem up.
    gems[0].Init(chart->levels[0].notes[0], TQGemWindowOffsets(), 0, 1, false);
    gems[0].isJudged = true;
    gems[0].hitTime = 0.925f;  // half-way to the early edge
    book->BookNoteResult(true, gems[0]);
    Book(1, false);
    // Booking continues outside the song state, but this third note must add no event to the two
    // already recorded.
    book->inSongState = false;
    Book(2, true);
    ASSERT_EQ(entity.Names(), (std::vector<std::string>{"OnNoteSuccess", "OnNoteFail"}));
    const auto& values = entity.events[0].arguments.values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_TRUE(values[0].boolValue);
    // Timing is a percentage of the window on the side of the hit, negative when early: 0.075 s
    // early against an early edge of 0.15 s gives -50.
    EXPECT_NEAR(values[1].floatValue, -50.0f, 0.01f);
    EXPECT_TRUE(values[2].boolValue) << "the note has a technique";
    EXPECT_EQ(progress.techniqueStats[kTechniqueHammerOn].hits, 1u);
}

TEST_F(Booking, ChordsRaiseChordEventsAndCountTheirTemplate) {
    Load({1.0f, 2.0f});
    chart->chordTemplates.resize(2);
    // Repeated after the templates are added, so that chordStats has an entry for template 1 when
    // the chords are booked.
    progress.Init(*chart);
    progress.SetIterationLevel(0, 0);
    for (size_t i = 0; i < 2; ++i) {
        chart->levels[0].notes[i].chordTemplate = 1;
        gems[i].Init(chart->levels[0].notes[i], TQGemWindowOffsets(), 0, 1, false);
    }
    gems[0].chordVariant = true;
    Book(0, true);
    Book(1, false);
    ASSERT_EQ(entity.Names(), (std::vector<std::string>{"OnChordSuccess", "OnChordFail"}));
    const auto& values = entity.events[0].arguments.values;
    ASSERT_EQ(values.size(), 4u);
    // A chord event carries the variant flag here, which moves the timing from index 1 to index 2.
    EXPECT_TRUE(values[1].boolValue);
    EXPECT_FLOAT_EQ(values[2].floatValue, 0.0f);
    EXPECT_FALSE(values[3].boolValue);
    EXPECT_EQ(progress.chordStats[1].hits, 1u);
    EXPECT_EQ(progress.chordStats[1].misses, 1u);
}

// A miss sets the running streak to 0 but leaves the longest alone: three hits, a miss and a hit
// end with a streak of 1 and a longest of 3.
TEST_F(Booking, TheLongestStreakCountsNotesAndChordsHitInARow) {
    struct Case {
        const char* name;
        std::vector<bool> results;
        uint32_t streak, longest;
    } cases[] = {
        {"all hit", {true, true, true, true, true}, 5, 5},
        {"a miss ends the streak", {true, true, true, false, true}, 1, 3},
        {"the later run is longer", {true, false, true, true, true}, 3, 3},
        {"only misses", {false, false, false, false, false}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load({1.0f, 2.0f, 3.0f, 4.0f, 5.0f});
        // An uncounted note still belongs to the streak.
        chart->levels[0].notes[1].uncounted = 1;
        for (size_t i = 0; i < c.results.size(); ++i) Book(i, c.results[i]);
        EXPECT_EQ(book->streak, c.streak);
        EXPECT_EQ(book->longestStreak, c.longest);
    }
    book->Reset();
    EXPECT_EQ(book->longestStreak, 0u) << "a restarted song starts its streak over";
}

TEST_F(Booking, AGemWithoutAPhraseIterationIsNotBooked) {
    Load({1.0f});
    // With -1 there is no iteration state to book into, so the gem must leave both the counters
    // and the events untouched.
    chart->levels[0].notes[0].iteration = -1;
    Book(0, true);
    EXPECT_FLOAT_EQ(book->allHits, 0.0f);
    EXPECT_TRUE(entity.events.empty());
}

TEST_F(Booking, BonusPointsAddToTheTotalAndAZeroBonusIsSilent) {
    Load({1.0f});
    book->DisplayScore();
    EXPECT_TRUE(entity.events.empty());
    entity.doubles[kBonusRequestProperty] = 40.0;
    book->DisplayScore();
    EXPECT_DOUBLE_EQ(book->totalScore, 40.0);
    // The request is removed once it has been paid out, so a later call cannot add the same 40
    // points again.
    EXPECT_EQ(entity.doubles.count(kBonusRequestProperty), 0u);
    EXPECT_EQ(entity.Names(), std::vector<std::string>{"DisplayScore"});
}

TEST_F(Booking, PhraseIterationsAdvanceOnePerFrame) {
    Load({1.0f});
    chart->phraseIterations.resize(3, chart->phraseIterations[0]);
    chart->phraseIterations[1].startTime = 1.0f;
    chart->phraseIterations[2].startTime = 1.1f;
    std::strncpy(chart->phrases[0].name, "verse", kChartNameSize);
    // The progress object was initialised for a single iteration in Load, so it has to take in the
    // two added here.
    progress.Init(*chart);
    book->UpdatePhraseInstance(0.0f);
    EXPECT_EQ(book->currentIteration, 0);
    EXPECT_EQ(entity.ints[kPreviousIterationLevelProperty], -1);
    // At 1.5 s both later iterations, starting at 1.0 and 1.1, have already begun, yet each call
    // moves on by one only. None is skipped, and each gets its own events.
    book->UpdatePhraseInstance(1.5f);
    EXPECT_EQ(book->currentIteration, 1);
    book->UpdatePhraseInstance(1.5f);
    EXPECT_EQ(book->currentIteration, 2);
    book->UpdatePhraseInstance(1.5f);
    EXPECT_EQ(book->currentIteration, 2);
    EXPECT_EQ(entity.strings[kCurrentPhraseNameProperty], "verse");
    EXPECT_EQ(entity.ints[kCurrentIterationProperty], 2);
    // Three steps with two events each; the fourth call finds no further iteration and adds
    // nothing.
    EXPECT_EQ(entity.Names().size(), 6u);
    EXPECT_EQ(entity.Names().back(), "OnStartOfPhraseInstance");
}

}  // namespace
