// Accuracy histories with their averages, career technique hits and the
// first-time awards these figures earn.
#include "game/career/stats/TQStats.h"
#include "game/career/tests/CareerTestSupport.h"
#include "tov/Math/ID128.h"

namespace careertest {
namespace {

// Supplies small static tables for limits and award points, so the totals expected in the tests
// can be worked out from SetUp alone.
class AccuracyTest : public CareerRig {
protected:
    void SetUp() override {
        CareerRig::SetUp();
        SetStatic("Stats.Config", R"({"AccuracyHistoryMaxSongsToTrack": 5,
            "MininumCumulativeChordForFVPAward": 100})");
        SetStatic("FVPAwards.Entries", R"({
            "75PctAccuracyOnChordArrangement_FirstTime": {"Points": 75},
            "100PctAccuracyOnComboArrangement_FirstTime": {"Points": 1000},
            "XCumulativeChordPerformed": {"Points": 300},
            "ChordArrangementLevelXReached_FirstTime": {"Points": 40}})");
        // The id must be filled before SetArrangement, which uses its text form as the key of the
        // song table.
        for (uint8_t i = 0; i < 16; ++i) song.bytes[i] = static_cast<uint8_t>(i + 1);
        SetArrangement("Rhythm");
    }
    // Writes a song table that holds just this song, so a test can switch the arrangement while
    // keeping the same id.
    void SetArrangement(const char* name) {
        const std::string json = std::string("{\"") + song.ToString().c_str() +
                                 "\": {\"Attributes\": {\"ArrangementName\": \"" + name + "\"}}}";
        SetStatic("Songs.Entries", json.c_str());
    }
    // Reads player 0 and instrument 3, the total that the awards in these tests are expected to
    // reach.
    uint64_t Total() { return Database().GetFretvaultPoints(0, 3); }

    tov::ID128 song;
};

TEST_F(AccuracyTest, TheHistoryKeepsItsLimitAndAveragesWhatItHolds) {
    struct Case {
        const char* history;
        uint32_t count;
        double average;
    };
    // One value goes in and, at the limit, one goes out. Five values lose 0.1 and gain 1.0, giving
    // 2.4 / 5 = 0.48. A history already over the limit is not cut down: seven stay seven,
    // averaging 3.7 / 7.
    const Case cases[] = {
        {"[0.1, 0.2, 0.3, 0.4, 0.5]", 5, (0.2 + 0.3 + 0.4 + 0.5 + 1.0) / 5},
        {"[0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]", 7, (0.2 + 0.3 + 0.4 + 0.5 + 0.6 + 0.7 + 1.0) / 7},
        {"[0.5, \"x\"]", 3, (0.5 + 1.0) / 3},  // a non-number counts in the divisor only
        {"[]", 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.history);
        SetProfile("Stats.AccuracyHistory.Note", c.history);
        TQStats::AddAccuracyHistory(world, 0, "Note", 1.0f);
        const JSONValue* history = At("Stats.AccuracyHistory.Note");
        // Asserts instead of expecting, because the next line dereferences both pointers.
        ASSERT_TRUE(history != nullptr && history->AsArray() != nullptr);
        EXPECT_EQ(history->AsArray()->GetCount(), c.count);
        EXPECT_NEAR(ProfileNumber("Stats.Accuracy.Note"), c.average, 1e-6);
    }
}

TEST_F(AccuracyTest, AMissingHistoryOrLimitChangesNothing) {
    // Only the history for "Slide" is removed. The NaN below shows that no average was written for
    // it.
    Profile()->GetMember(JSONKey::Intern("Stats"))->AsObject()->RemovePath("AccuracyHistory.Slide");
    TQStats::AddAccuracyHistory(world, 0, "Slide", 0.5f);
    EXPECT_TRUE(std::isnan(ProfileNumber("Stats.Accuracy.Slide")));
    // The limit is now a string and not a number, which counts as no limit at all: the value is
    // not appended and the history for "Note" stays empty.
    SetStatic("Stats.Config", R"({"AccuracyHistoryMaxSongsToTrack": "5"})");
    TQStats::AddAccuracyHistory(world, 0, "Note", 0.5f);
    EXPECT_EQ(At("Stats.AccuracyHistory.Note")->AsArray()->GetCount(), 0u);
}

TEST_F(AccuracyTest, NoteAccuracyOnARhythmArrangementEarnsItsAwardFromThreeQuarters) {
    struct Case {
        const char* arrangement;
        const char* kind;
        float accuracy;
        uint64_t points;
    };
    // The Rhythm award starts at exactly 0.75 and ignores case, while Combo still gives nothing at
    // 0.99 and pays at 1.0. Chord accuracy on Rhythm and note accuracy on Lead earn nothing.
    const Case cases[] = {
        {"Rhythm", "Note", 0.7499f, 0},
        {"rhythm", "note", 0.75f, 75},
        {"Rhythm", "Chord", 0.9f, 0},
        {"Combo", "Note", 0.99f, 0},
        {"Combo", "Note", 1.0f, 1000},
        {"Lead", "Note", 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arrangement) + " " + c.kind + " " + std::to_string(c.accuracy));
        // Both resets are needed for each case: the total would carry over, and an award already
        // listed as earned would not be paid again.
        SetProfile("FretvaultPoints", "0");
        SetProfile("EarnedFretvaultPointsKeys", "{}");
        SetArrangement(c.arrangement);
        TQStats::RecordAccuracy(world, c.kind, 0, c.accuracy, song);
        EXPECT_EQ(Total(), c.points);
        // The accuracy is stored with the last song whether or not an award was due. Starting from
        // -1 makes a failed read visible.
        const JSONObjectPtr last = Database().GetLastSongData(0);
        double accuracy = -1.0;
        EXPECT_TRUE(TQCareerNumbers::GetNumber(last.Get(), "Accuracy", accuracy));
        EXPECT_FLOAT_EQ(static_cast<float>(accuracy), c.accuracy);
    }
}

TEST_F(AccuracyTest, TechniqueHitsAddUpAcrossSongsToTheirAward) {
    // 40 hits stay below the minimum of 100; 70 more make 110 and pay the 300 points. The third
    // call reaches 180 and pays nothing further.
    TQStats::AddTechniqueHits(world, 0, "Chord", 40);
    EXPECT_EQ(Total(), 0u);
    TQStats::AddTechniqueHits(world, 0, "Chord", 70);
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.TechniquesHitCount.Chord"), 110.0);
    EXPECT_EQ(Total(), 300u);
    TQStats::AddTechniqueHits(world, 0, "Chord", 70);
    EXPECT_EQ(Total(), 300u);  // once only
    // No threshold for the technique: counted, never awarded.
    TQStats::AddTechniqueHits(world, 0, "HOPO", 1000);
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.TechniquesHitCount.HOPO"), 1000.0);
    EXPECT_EQ(Total(), 300u);
    // Someone else's member of another type is left alone.
    SetProfile("Stats.TechniquesHitCount.Tremolo", "\"many\"");
    // The stored text is neither replaced by a number nor added to.
    TQStats::AddTechniqueHits(world, 0, "Tremolo", 5);
    EXPECT_EQ(ProfileString("Stats.TechniquesHitCount.Tremolo"), "many");
}

TEST_F(AccuracyTest, AnAveragePhraseLevelAtTheThresholdEarnsTheArrangementsAward) {
    // Checks both sides of the threshold: 2.99 pays nothing, 3.0 pays the 40 points.
    TQStats::AwardAveragePhraseLevel(world, 0, 2.99f, song);
    EXPECT_EQ(Total(), 0u);
    TQStats::AwardAveragePhraseLevel(world, 0, 3.0f, song);
    EXPECT_EQ(Total(), 40u);
    SetArrangement("Vocals");
    // The earned keys are cleared so that the unchanged total comes from the arrangement, and not
    // from the award having been paid before.
    SetProfile("EarnedFretvaultPointsKeys", "{}");
    TQStats::AwardAveragePhraseLevel(world, 0, 9.0f, song);
    EXPECT_EQ(Total(), 40u);
}

}  // namespace
}  // namespace careertest
