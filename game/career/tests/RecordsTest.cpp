// The records a song sets after it is played, and what a score brings.
#include <cmath>
#include <limits>

#include "game/career/stats/TQStats.h"
#include "game/career/tests/StatsTestSupport.h"

namespace careertest {
namespace {

// Sets the thresholds for timeline points, one award and a song with a Lead arrangement. The tests
// report results through TQStats and then look in three places: the stored record, the data of the
// last song, and the points on the timeline. These follow different rules, so a call may change
// one of them and leave the others.
class RecordsTest : public StatsRig {
protected:
    void SetUp() override {
        StatsRig::SetUp();
        SetStatic("Stats.Config", R"({"MinimumStreakForTimelineLongestStreak": 50,
            "MinimumPhraseLevelForTimelineFirstRiff": 5,
            "MinimumPhraseLevelForTimelineBestRiff": 10,
            "MinimumSectionLevelForTimelineFirstSolo": 3,
            "MinimumSectionLevelForTimelineBestSolo": 6,
            "MinimumHighScoreForTimelineBestScore": 1000})");
        SetStatic("FVPAwards.Entries", R"({"100NoteStreak_FirstTime": {"Points": 40}})");
        song = SongNumber(1);
        AddSong(song, Arrangement(song, "Lead"));
    }
    // The value starts as NaN, so a number that was not stored cannot pass for a stored 0; NaN
    // compares equal to nothing.
    double Last(const char* name) {
        const JSONObjectPtr last = Database().GetLastSongData(0);
        double value = std::nan("");
        TQCareerNumbers::GetNumber(last.Get(), name, value);
        return value;
    }
    tov::ID128 song;
};

TEST_F(RecordsTest, StreakEqualToTheRecordIsNoRecordAndTheAwardNeedsMoreThanAHundred) {
    TQStats::RecordBestStreak(world, 0, 100, song);
    // 100 beats the empty record and also the threshold of 50, so both the record and its timeline
    // point are written.
    EXPECT_EQ(StatsNumber("BestStreak.Streak"), 100);
    EXPECT_EQ(ProfileString("Stats.BestStreak.Song_DataFileIdStr"), song.ToString().c_str());
    EXPECT_EQ(Points("NewRecord", "LongestStreak"), 1u);
    EXPECT_TRUE(header.lines.empty()) << "100 notes earn no award";

    // Equal: no record, so the point is not written again; the last song
    // still gets its streak.
    TQTimeline::RemovePoints(Here(), "NewRecord", "LongestStreak");
    // The 7 is a marker: reading 100 afterwards proves that the call wrote the last song's streak
    // even without a record.
    Database().GetLastSongData(0)->SetNumberMember(JSONKey::Intern("LongestStreak"), 7);
    TQStats::RecordBestStreak(world, 0, 100, song);
    EXPECT_EQ(Points("NewRecord", "LongestStreak"), 0u);
    EXPECT_EQ(Last("LongestStreak"), 100);

    // 101 is the first streak to earn the award. 150 would earn it too, but the award is paid
    // once, hence a single message.
    TQStats::RecordBestStreak(world, 0, 101, song);
    TQStats::RecordBestStreak(world, 0, 150, song);
    ASSERT_EQ(header.lines.size(), 1u) << "paid once";
    EXPECT_EQ(header.lines[0], "FretvaultPointsAdded 100NoteStreak_FirstTime 40");
    EXPECT_EQ(StatsNumber("BestStreak.Streak"), 150);
    EXPECT_EQ(Points("NewRecord", "LongestStreak"), 1u) << "replaced, not added";

    // Far below the record of 150, so the record stays while the last song's streak drops to 3.
    TQStats::RecordBestStreak(world, 0, 3, song);
    EXPECT_EQ(Last("LongestStreak"), 3) << "written in every case";
    EXPECT_EQ(StatsNumber("BestStreak.Streak"), 150);
}

TEST_F(RecordsTest, FirstRiffOnceBestRiffReplaced) {
    // Level 6 passes the first riff's threshold of 5 but not the best riff's 10.
    TQStats::RecordHighestPhraseLevel(world, 0, 6, "Intro", song);
    EXPECT_EQ(Points("Milestone", "FirstRiff"), 1u);
    EXPECT_EQ(Points("NewRecord", "BestRiff"), 0u) << "below its threshold";
    // 11 and 12 both pass 10 and both are records. The second point takes the place of the first,
    // so the count stays at 1.
    TQStats::RecordHighestPhraseLevel(world, 0, 11, "Bridge", song);
    TQStats::RecordHighestPhraseLevel(world, 0, 12, "Outro", song);
    EXPECT_EQ(Points("Milestone", "FirstRiff"), 1u);
    EXPECT_EQ(Points("NewRecord", "BestRiff"), 1u);
    EXPECT_EQ(StatsNumber("HighestPhraseLevel.Level"), 12);
    EXPECT_EQ(ProfileString("Stats.HighestPhraseLevel.PhraseName"), "Outro");
    const JSONArrayPtr pending = TQTimeline::GetPending(Here());
    bool outro = false;
    // Looks for the best riff among the pending points and compares its phrase name. The count of
    // 1 checked above means there is a single match to find.
    for (uint32_t i = 0; pending != nullptr && i < pending->GetCount(); ++i) {
        const JSONObject* point = pending->GetAt(i)->AsObject();
        tov::utf8string name;
        if (TQTimeline::PointMatches("NewRecord", "BestRiff", point) &&
            point->GetStringMember(JSONKey::Intern("PhraseName"), name))
            outro = name == "Outro";
    }
    EXPECT_TRUE(outro) << "the best riff point is the latest record's";
}

TEST_F(RecordsTest, AnyPhraseLevelAboveZeroGrantsTheVoiceOver) {
    TQStats::RecordHighestPhraseLevel(world, 0, 0, "Intro", song);
    EXPECT_FALSE(Granted("LevelUpPhraseIntroVO"));
    // A stored 9 keeps level 1 from being a record, so the grant that follows can come from the
    // level alone.
    ProfileStats()->SetPath("HighestPhraseLevel.Level", JSONValuePtr(JSONNumber::Create(9).Get()));
    TQStats::RecordHighestPhraseLevel(world, 0, 1, "Intro", song);
    EXPECT_TRUE(Granted("LevelUpPhraseIntroVO")) << "without a record";
    EXPECT_EQ(StatsNumber("HighestPhraseLevel.Level"), 9);
}

TEST_F(RecordsTest, SoloSectionRecordsItsSectionAndPoints) {
    TQStats::RecordSoloSectionLevel(world, 0, 4, "Solo 1", 2, song);
    // The same level again is no record, so the section name and number of "Solo 1" must stay.
    TQStats::RecordSoloSectionLevel(world, 0, 4, "Solo 2", 3, song);
    EXPECT_EQ(ProfileString("Stats.HighestSoloSectionLevel.SectionName"), "Solo 1");
    EXPECT_EQ(StatsNumber("HighestSoloSectionLevel.SectionNumber"), 2);
    EXPECT_EQ(Points("Milestone", "FirstSolo"), 1u);
    EXPECT_EQ(Points("NewRecord", "BestSolo"), 0u);
    // 7 passes the best solo's threshold of 6, which 4 did not. The first solo is already noted
    // and is not written again.
    TQStats::RecordSoloSectionLevel(world, 0, 7, "Solo 3", 4, song);
    EXPECT_EQ(Points("Milestone", "FirstSolo"), 1u);
    EXPECT_EQ(Points("NewRecord", "BestSolo"), 1u);
}

TEST_F(RecordsTest, MasteryMilestonesOncePerSong) {
    const tov::ID128 other = SongNumber(2);
    AddSong(other, Arrangement(other, "Lead"));
    // The last three numbers are the score, the previous high score and the current one, as the
    // checks on the last song show.
    TQStats::ProcessSongScore(world, 0, song, 100000, 0, 100000);
    TQStats::ProcessSongScore(world, 0, song, 100000, 100000, 0);
    EXPECT_EQ(Points("Milestone", "ArrangementMastered"), 1u);
    EXPECT_EQ(Points("Milestone", "UnpluggedArrangementMastered"), 0u);
    // 200000 reaches both milestones at once, so the count of the first goes to 2 while the
    // unplugged one appears for the first time.
    TQStats::ProcessSongScore(world, 0, other, 200000, 0, 200000);
    EXPECT_EQ(Points("Milestone", "ArrangementMastered"), 2u);
    EXPECT_EQ(Points("Milestone", "UnpluggedArrangementMastered"), 1u);
    EXPECT_EQ(StatsNumber("HighestScore.Score"), 200000);
    EXPECT_EQ(Points("NewRecord", "HighestScore"), 1u);
    EXPECT_EQ(Last("Score"), 200000);
    EXPECT_EQ(Last("CurrentHighScore"), 200000);
    EXPECT_EQ(Last("PreviousHighScore"), 0);
}

TEST_F(RecordsTest, WithoutItsThresholdANewHighScoreWritesNoPoint) {
    SetStatic("Stats.Config", "{}");
    TQStats::ProcessSongScore(world, 0, song, 5000, 0, 5000);
    // The record does not depend on the threshold; only the timeline point does.
    EXPECT_EQ(StatsNumber("HighestScore.Score"), 5000);
    EXPECT_EQ(Points("NewRecord", "HighestScore"), 0u);
}

TEST_F(RecordsTest, ArrangementAchievementsAndTheChordGame) {
    struct Case {
        const char* arrangement;
        double score;
        bool simulated;
        std::set<int32_t> achievements;
        bool chordGame;
    };
    // One point under 100000 earns nothing for Lead. The chord game comes from playing Rhythm,
    // even with a score of 0, and achievement 51 from playing Bass with a score of only 10.
    const Case cases[] = {
        {"Lead", 100000, false, {18}, false},
        {"lead", 99999, false, {}, false},
        {"Rhythm", 0, false, {}, true},
        {"Rhythm", 100000, false, {19}, true},
        {"Combo", 150000, false, {20}, false},
        {"Bass", 10, false, {51}, false},
        {"Bass", 100000, true, {51, 52, 53}, false},
    };
    uint8_t n = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arrangement) + " " + std::to_string(c.score));
        // Unlocks outlive a row. Without the relock, the Combo and Bass rows would still see the
        // chord game granted by Rhythm.
        TQUnlocks::Relock(Database(), 0, "MinigameChordTapper", "");
        world.achievements.clear();
        world.guitarSimulated = c.simulated;
        world.classes[0] = Named(c.arrangement, "Bass") ? 2 : 1;
        // A new song for each row, numbered from 10 to stay clear of the fixture's song 1, so no
        // row meets the scores of another.
        const tov::ID128 id = SongNumber(n++);
        AddSong(id, Arrangement(id, c.arrangement));
        TQStats::ProcessSongScore(world, 0, id, c.score, 0, 0);
        std::set<int32_t> got = Achieved();
        // Achievement 47 is not part of the table, so the sets are compared without it, whether it
        // was reached or not.
        got.erase(47);
        EXPECT_EQ(got, c.achievements);
        EXPECT_EQ(Granted("MinigameChordTapper"), c.chordGame);
    }
}

TEST_F(RecordsTest, ScoresFromOutsideSaturate) {
    TQStats::ProcessSongScore(world, 0, song, std::numeric_limits<double>::quiet_NaN(), 0, 0);
    EXPECT_EQ(Last("Score"), 0);
    EXPECT_TRUE(std::isnan(StatsNumber("HighestScore.Score"))) << "0 is no record";
    // Scores are limited to the range of a signed 32-bit integer: infinity and 1e300 end at its
    // maximum, and -1e300 at its minimum.
    TQStats::ProcessSongScore(world, 0, song, std::numeric_limits<double>::infinity(), -1e300,
                              1e300);
    EXPECT_EQ(StatsNumber("HighestScore.Score"), 2147483647.0);
    EXPECT_EQ(Last("PreviousHighScore"), -2147483648.0);
    EXPECT_EQ(Last("CurrentHighScore"), 2147483647.0);
    // A record of the wrong type reads as missing.
    ProfileStats()->SetPath("HighestScore.Score", JSONValuePtr(new JSONString("big")));
    // 10 becomes the record because the text in its place counts as no record at all.
    TQStats::ProcessSongScore(world, 0, song, 10, 0, 0);
    EXPECT_EQ(StatsNumber("HighestScore.Score"), 10);
}

}  // namespace
}  // namespace careertest
