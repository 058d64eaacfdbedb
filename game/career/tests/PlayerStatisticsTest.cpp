// The statistics the profile shows, recomputed from the song table, the
// events and the timeline, and the play timer.
#include "game/career/stats/TQStats.h"
#include "game/career/tests/StatsTestSupport.h"

namespace careertest {
namespace {

class PlayerStatisticsTest : public StatsRig {
protected:
    double Timer() {
        // NaN stands for a timer that is not running. It equals no number, so an EXPECT_EQ against
        // a time fails when the timestamp is missing, and std::isnan checks that it is gone.
        double value = std::nan("");
        const JSONValue* found =
            Database().GetTransientRoot()->FindPathConst("PlayTimer.0.StartTimestamp");
        if (found != nullptr && found->AsNumber() != nullptr) value = found->AsNumber()->GetValue();
        return value;
    }
    std::string Entry(const tov::ID128& id, bool unplugged, const char* scores) {
        // scores is pasted in as raw JSON, so a test can pass lists with wrong element types, such
        // as [5, "x"].
        return std::string(R"({"Song_DataFileIdStr": ")") + id.ToString().c_str() +
               R"(", "Unplugged": )" + (unplugged ? "true" : "false") + R"(, "Scores": )" + scores +
               "}";
    }
};

TEST_F(PlayerStatisticsTest, TimerStartedAndStoppedTwice) {
    world.now = 1000.7;
    TQStats::StartPlayTimer(world);
    world.now = 1500;
    TQStats::StartPlayTimer(world);
    EXPECT_EQ(Timer(), 1000) << "the first start is kept, in whole seconds";
    // Earlier than the second start. Measured from the first start the elapsed time is 1100 - 1000
    // = 100; had the second replaced it, the result would be 1500 seconds too late to book
    // anything.
    world.now = 1100;
    TQStats::StopPlayTimer(world);
    TQStats::StopPlayTimer(world);
    EXPECT_TRUE(std::isnan(Timer()));
    EXPECT_EQ(StatsNumber("TotalTimePlayed"), 100) << "booked once";
}

TEST_F(PlayerStatisticsTest, WithoutTotalTimeTheElapsedTimeIsDropped) {
    // Stopping still clears the timer, but it does not create the missing member, so the 60
    // seconds are booked nowhere.
    Database().GetProfileStats(0, 1)->RemoveMember(JSONKey::Intern("TotalTimePlayed"));
    TQStats::StartPlayTimer(world);
    world.now += 60;
    TQStats::StopPlayTimer(world);
    EXPECT_TRUE(std::isnan(Timer()));
    EXPECT_TRUE(std::isnan(StatsNumber("TotalTimePlayed")));
    // A start from the future books nothing; a negative total starts at 0.
    SetProfile("Stats.TotalTimePlayed", "-5");
    TQStats::StartPlayTimer(world);
    // The clock now stands 600 seconds before the start. The total ends at 0, neither -5 nor -605:
    // the negative elapsed time is ignored and the old total is raised to 0.
    world.now -= 600;
    TQStats::StopPlayTimer(world);
    EXPECT_EQ(StatsNumber("TotalTimePlayed"), 0);
}

TEST_F(PlayerStatisticsTest, SongStatisticsFromTheSongTable) {
    const tov::ID128 lead = SongNumber(1), rhythm = SongNumber(2), bass = SongNumber(3),
                     bare = SongNumber(4);
    AddSong(lead, Arrangement(lead, "Lead"));
    AddSong(rhythm, Arrangement(rhythm, "Rhythm"));
    AddSong(bass, Arrangement(bass, "Bass"));
    AddSong(bare, "3");  // no attributes object: counts as playable for the totals
    SetProfile("SongsSave.SongTable",
               ("[" + Entry(lead, true, "[5, 250000, \"x\"]") + ", " + Entry(rhythm, false, "[]") +
                ", " + Entry(bass, true, "[300000]") +
                R"(, {"Song_DataFileIdStr": "not an id", "Unplugged": true, "Scores": [200000]},
                   {"Unplugged": false}, 7])")
                   .c_str());
    TQStats::UpdateSongStatistics(world, 0);
    // The four are lead, rhythm, the entry whose id does not parse and the one with no id. The 7
    // is not an object and adds nothing.
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.All"), 4) << "the bass entry is skipped";
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.Lead"), 1);
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.Rhythm"), 1);
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.Bass"), 0);
    // Lead with its 250000 and the entry with the bad id and 200000: both are unplugged and reach
    // the score. Rhythm has no scores. The string "x" among lead's scores does no harm.
    EXPECT_EQ(StatsNumber("ArrangementsMastered.Count"), 2);
    EXPECT_EQ(StatsNumber("MasterBadges.Count"), 2);
    EXPECT_EQ(StatsNumber("GoldMasterBadges.Count"), 2);
    // Totals come from the songs that exist, not from the table: lead, rhythm and bare. The bass
    // song does not fit class 1.
    EXPECT_EQ(StatsNumber("ArrangementsMastered.Total"), 3);
    EXPECT_EQ(StatsNumber("GoldMasterBadges.Total"), 3);
    // Lead and rhythm have one entry each, and the tie goes to Lead.
    EXPECT_EQ(ProfileString("Stats.FavoriteArrangementType"), "Lead");
    // For class 2 the playable ones are bass and bare, as a song without attributes fits either
    // class.
    EXPECT_EQ(TQStats::CountPlayableArrangements(world, 0, 2), 2u);
}

// A played song joins the song table: its entry counts the plays, keeps
// the ten latest scores and the best, and the song statistics count it.
TEST_F(PlayerStatisticsTest, APlayedSongJoinsTheSongTableTheStatisticsCount) {
    const tov::ID128 lead = SongNumber(1), other = SongNumber(2);
    AddSong(lead, Arrangement(lead, "Lead"));
    AddSong(other, Arrangement(other, "Rhythm"));
    // The player has no entry for this song yet, so this first booking creates it.
    TQStats::BookSongPlayed(world, 0, lead, 100000.0);
    TQStats::UpdateSongStatistics(world, 0);
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.All"), 1);
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.Lead"), 1);
    EXPECT_EQ(StatsNumber("ArrangementsMastered.Count"), 0) << "not played unplugged";

    // Eleven more plays make twelve in all, and the NaN one counts as a play too. The first 100000
    // falls out of the ten kept scores, which now run from -3, stored as 0, to 13.
    const double later[] = {std::nan(""), -3.0, 50.0, 250000.0, 7.0, 8.0,
                            9.0,          10.0, 11.0, 12.0,     13.0};
    for (double score : later) TQStats::BookSongPlayed(world, 0, lead, score);
    const JSONValue* table = Profile()->FindPathConst("SongsSave.SongTable");
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->AsArray(), nullptr);
    ASSERT_EQ(table->AsArray()->GetCount(), 1u) << "one entry per song";
    const JSONObjectPtr entry = table->AsArray()->GetAt(0)->AsObject();
    tov::utf8string id;
    ASSERT_TRUE(entry->GetStringMember(JSONKey::Intern("Song_DataFileIdStr"), id));
    EXPECT_STREQ(id.c_str(), lead.ToString().c_str());
    int32_t played = 0;
    ASSERT_TRUE(entry->GetIntMember(JSONKey::Intern("PlayedCount"), played));
    EXPECT_EQ(played, 12);
    const JSONArray* scores = entry->GetMember(JSONKey::Intern("Scores"))->AsArray();
    ASSERT_EQ(scores->GetCount(), 10u) << "the ten latest";
    EXPECT_EQ(scores->GetAt(0)->AsNumber()->GetValue(), 0.0) << "a negative score counts as 0";
    EXPECT_EQ(scores->GetAt(9)->AsNumber()->GetValue(), 13.0);
    // The best is kept apart from the list and is not lowered by the smaller scores that follow
    // it.
    EXPECT_EQ(entry->GetMember(JSONKey::Intern("HighScore"))->AsNumber()->GetValue(), 250000.0);

    TQStats::BookSongPlayed(world, 0, other, 10.0);
    TQStats::UpdateSongStatistics(world, 0);
    // This statistic counts table entries, not plays: twelve plays of one song and one play of the
    // other give 2.
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.All"), 2);
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.Rhythm"), 1);
    EXPECT_EQ(StatsNumber("ArrangementsMastered.Count"), 1) << "250000 was unplugged";
    EXPECT_EQ(StatsNumber("GoldMasterBadges.Count"), 1);
}

TEST_F(PlayerStatisticsTest, FavouriteArrangementTies) {
    struct Case {
        int lead, rhythm, combo;
        const char* favourite;
    };
    // Another type has to beat Lead outright: 5 to 5 stays Lead, 5 to 6 goes to Rhythm. With
    // nothing played at all the answer is still Lead.
    const Case cases[] = {{5, 5, 0, "Lead"},  {5, 6, 0, "Rhythm"}, {5, 0, 5, "Lead"},
                          {5, 4, 6, "Combo"}, {0, 0, 0, "Lead"},   {1, 3, 2, "Rhythm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lead) + " " + std::to_string(c.rhythm) + " " +
                     std::to_string(c.combo));
        // Empties the song list left by the previous case, since the numbering below starts again
        // at 1 and would otherwise meet old songs under the same ids.
        SetStatic("Songs.Entries", "{}");
        std::string table = "[";
        uint8_t n = 1;
        for (const auto& [name, count] :
             {std::pair{"Lead", c.lead}, {"Rhythm", c.rhythm}, {"Combo", c.combo}})
            for (int i = 0; i < count; ++i) {
                const tov::ID128 id = SongNumber(n++);
                AddSong(id, Arrangement(id, name));
                // The table text is just "[" before the first entry, so the size check puts a
                // comma before every entry but the first.
                table += (table.size() > 1 ? ", " : "") + Entry(id, false, "[]");
            }
        SetProfile("SongsSave.SongTable", (table + "]").c_str());
        TQStats::UpdateSongStatistics(world, 0);
        EXPECT_EQ(ProfileString("Stats.FavoriteArrangementType"), c.favourite);
    }
    // The last case's table holds no bass song, yet class 2 gets "Bass", and it is written to
    // StatsBass instead of Stats.
    world.classes[0] = 2;
    TQStats::UpdateSongStatistics(world, 0);
    EXPECT_EQ(ProfileString("StatsBass.FavoriteArrangementType"), "Bass");
}

TEST_F(PlayerStatisticsTest, ShowsPlayedOverTheClassesEvents) {
    SetProfile("EventsSave.Events", R"([
        {"GuitarClass": "Standard", "PlayedCount": 3},
        {"GuitarClass": "Standard", "PlayedCount": 0},
        {"GuitarClass": "Standard", "PlayedCount": -4},
        {"GuitarClass": "Standard", "PlayedCount": "9"},
        {"GuitarClass": "Bass", "PlayedCount": 5},
        {"GuitarClass": "Standard", "PlayedCount": 2.5}])");
    TQStats::UpdateShowsPlayed(world, 0);
    // 3 and 2.5 make 5 in whole shows. The 0, the negative count and the string "9" add nothing,
    // and the bass event's 5 is left out, or the sum would be 10.
    EXPECT_EQ(StatsNumber("ShowsPlayed"), 5);
    world.classes[0] = 2;
    TQStats::UpdateShowsPlayed(world, 0);
    // The same number from a different source: here it is the single bass event. The result is
    // read from the stats of class 2.
    EXPECT_EQ(StatsNumber("ShowsPlayed", 2), 5);
}

TEST_F(PlayerStatisticsTest, RefreshCountsAchievementPoints) {
    const JSONObjectPtr point = TQTimeline::CreatePointFromTemplate(Here(), "Achievement", "");
    ASSERT_TRUE(point != nullptr);
    TQTimeline::AddPoint(Here(), point);
    // One venue with no members at all, which the refresh counts as unlocked.
    SetStatic("Venues.Entries", "[{}]");
    TQStats::RefreshProgressStatistics(world, 0);
    EXPECT_EQ(StatsNumber("AchievementsEarned.Count"), 1);
    EXPECT_EQ(StatsNumber("AchievementsEarned.Total"), 50);
    EXPECT_EQ(StatsNumber("VenuesUnlocked.Count"), 1);
    EXPECT_EQ(StatsNumber("ArrangementTypePlayCounts.All"), 0);
}

}  // namespace
}  // namespace careertest
