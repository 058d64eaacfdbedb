// Progression points under their cap, the once-only and repeatable awards,
// and the rank ladders that the points climb.
#include "game/career/stats/TQStats.h"
#include "game/career/tests/CareerTestSupport.h"

namespace careertest {
namespace {

// Tests points and awards with a cap of 1000, four awards and a two-step rank ladder per guitar
// class; the tests change the profile, call TQStats and compare what is left in it. Class 1 is
// Standard, 2 is bass and 3 reads both together. The profile keeps the total and the bass part, so
// the Standard points are the difference. Messages arrive as text in header.lines, where a test
// can read the amount that was really stored.
class PointsTest : public CareerRig {
protected:
    void SetUp() override {
        CareerRig::SetUp();
        SetStatic("Stats.Config", R"({"MaximumFretvaultPoints": 1000})");
        // The last three entries are edge cases of "Points": a negative number, text in place of a
        // number, and a number far beyond the range of 64 bits.
        SetStatic("FVPAwards.Entries", R"({"Hundred": {"Points": 100}, "Minus": {"Points": -50},
            "Text": {"Points": "100"}, "Huge": {"Points": 1e300}})");
        // Both ladders have their second step at 500, well under the cap, so a player at the cap
        // stands at index 1.
        SetStatic("Ranks", R"({"Entries": [{"Name": "R1", "FretvaultPoints": 0},
            {"Name": "R2", "FretvaultPoints": 500}]})");
        SetStatic("RanksBass", R"({"Entries": [{"Name": "B1", "FretvaultPoints": 0},
            {"Name": "B2", "FretvaultPoints": 500}]})");
        SetStatic("Unlocks.Entries", R"({"Rank2": {"UnlockKey": "Rank2"},
            "BassRank2": {"UnlockKey": "BassRank2"}, "RanksIntroVO": {"UnlockKey": "RanksIntroVO"}})");
        // Both classes get a session that is started and then taken, so a test begins after a
        // cleared session. The first test starts a new one once its points are set.
        TQTimeline::StartSession(Here(1));
        TQTimeline::StartSession(Here(2));
        TQTimeline::GetAndClearCurrentSession(Here(1));
        TQTimeline::GetAndClearCurrentSession(Here(2));
    }
    uint64_t Points(int32_t guitarClass) { return Database().GetFretvaultPoints(0, guitarClass); }
    bool Earned(const char* key) { return TQStats::HasEarnedPointsKey(world, 0, key); }
};

TEST_F(PointsTest, TheCapCutsWhatIsAddedAndTheMessageCarriesWhatWasStored) {
    SetProfile("FretvaultPoints", "950");
    TQTimeline::StartSession(Here(1));
    // 950 + 100 would be 1050, so the cap leaves 50 to store. The message and the session both
    // count those 50 and not the 100 asked for.
    TQStats::AddFretvaultPoints(world, 0, 100, "Reason");
    EXPECT_EQ(Points(3), 1000u);
    // ASSERT rather than EXPECT, because the next check indexes the list and must not run on an
    // empty one.
    ASSERT_EQ(header.lines.size(), 1u);
    EXPECT_EQ(header.lines[0], "FretvaultPointsAdded Reason 50");
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.CurrentSession.FretvaultPointsEarned"), 50.0);
}

TEST_F(PointsTest, AtTheCapNothingIsSaidButSessionAndRankAreStillBroughtUpToDate) {
    SetProfile("FretvaultPoints", "1000");
    // An empty record is enough for the rank to be worked out. Without a record UpdateRank would
    // leave the rank alone, see WithoutARankRecordNothingClimbs.
    SetProfile("Stats.Rank", "{}");
    TQStats::AddFretvaultPoints(world, 0, 30, "Reason");
    // Neither call can raise the total: the cap cuts the first from 30 to 0, and the second asks
    // for 0.
    TQStats::AddFretvaultPoints(world, 0, 0, "Zero");
    EXPECT_EQ(Points(3), 1000u);
    EXPECT_TRUE(header.lines.empty());
    EXPECT_DOUBLE_EQ(ProfileNumber("Timeline.CurrentSession.EndFretvaultPoints"), 1000.0);
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.Index"), 1.0);  // 1000 passes R2's 500
}

TEST_F(PointsTest, TheCapHoldsForTheClassNotForTheTotalOverBothClasses) {
    // 900 bass points of a 1500 total: the Standard class holds 600.
    SetProfile("FretvaultPoints", "1500");
    SetProfile("StatsBass.FretvaultPoints", "900");
    // The cap is held against the Standard part: 600 + 300 = 900 fits under 1000, although the
    // total goes from 1500 to 1800.
    TQStats::AddFretvaultPoints(world, 0, 300, "Song");
    EXPECT_EQ(Points(1), 900u);
    EXPECT_EQ(Points(3), 1800u);
    ASSERT_EQ(header.lines.size(), 1u);
    EXPECT_EQ(header.lines[0], "FretvaultPointsAdded Song 300");
    // Bass points stop at the cap of the bass class.
    world.classes[0] = 2;
    // 900 + 300 would pass 1000, so 100 are stored, in the bass part and in the total alike.
    TQStats::AddFretvaultPoints(world, 0, 300, "Bass");
    EXPECT_EQ(Points(2), 1000u);
    EXPECT_EQ(Points(3), 1900u);
    EXPECT_EQ(header.lines.back(), "FretvaultPointsAdded Bass 100");
}

TEST_F(PointsTest, BassPointsRaiseTheBassPartAndTheTotal) {
    // The selected class decides where points go. The bass part starts at 0 here, so the 200
    // already stored are Standard points and must stay 200.
    world.classes[0] = 2;
    SetProfile("FretvaultPoints", "200");
    TQStats::AddFretvaultPoints(world, 0, 70, "");
    EXPECT_EQ(Points(2), 70u);
    EXPECT_EQ(Points(3), 270u);
    EXPECT_EQ(Points(1), 200u);
    // Sessions are kept per class; the one for bass has its own record under "TimelineBass".
    EXPECT_DOUBLE_EQ(ProfileNumber("TimelineBass.CurrentSession.FretvaultPointsEarned"), 70.0);
}

TEST_F(PointsTest, AwardsPayByTheirKindOfRepeat) {
    struct Case {
        const char* key;
        bool once;
        int times;
        uint64_t points;
        bool earned;
    };
    const Case cases[] = {
        {"Hundred", true, 2, 100, true},      // once-only pays once
        {"Hundred", false, 3, 300, false},    // repeatable pays every time, never marks
        {"Minus", true, 1, 0, true},          // a negative award adds nothing
        {"Missing", true, 1, 0, false},       // no award: nothing marked
        {"Text", true, 1, 0, false},          // "Points" no number: nothing marked
        {"Huge", true, 1, 1000, true},        // saturates, then the cap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.once ? " once" : " repeatable"));
        // Points and marks outlive a row, so both are reset. Otherwise the second "Hundred" row
        // would find the mark left by the first and fail its check that a repeatable award does
        // not mark.
        SetProfile("FretvaultPoints", "0");
        SetProfile("EarnedFretvaultPointsKeys", "{}");
        for (int i = 0; i < c.times; ++i) {
            if (c.once)
                TQStats::AddPointsFromTemplate(world, 0, c.key);
            else
                TQStats::AddRepeatablePointsFromTemplate(world, 0, c.key);
        }
        EXPECT_EQ(Points(3), c.points);
        // The mark depends on a readable award, not on points paid: "Minus" pays 0 and is marked,
        // while "Missing" and "Text" pay 0 and are not.
        EXPECT_EQ(Earned(c.key), c.earned);
    }
}

TEST_F(PointsTest, AnAwardCappedToNothingIsStillMarkedAndNotPaidLater) {
    SetProfile("FretvaultPoints", "1000");
    // There is no room under the cap, so none of the 100 points are stored, yet the key is marked.
    TQStats::AddPointsFromTemplate(world, 0, "Hundred");
    EXPECT_TRUE(Earned("Hundred"));
    // Now all 100 would fit, so it is the mark alone that holds the award back.
    SetProfile("FretvaultPoints", "0");
    TQStats::AddPointsFromTemplate(world, 0, "Hundred");
    EXPECT_EQ(Points(3), 0u);
}

TEST_F(PointsTest, ScriptAwardKeysAreRefusedWhenTooLongOrWithControlCharacters) {
    EXPECT_TRUE(TQStats::IsAcceptableAwardKey("Hundred"));
    // The length limit is inclusive: 256 characters pass and 257 do not.
    EXPECT_TRUE(TQStats::IsAcceptableAwardKey(std::string(256, 'k').c_str()));
    EXPECT_FALSE(TQStats::IsAcceptableAwardKey(std::string(257, 'k').c_str()));
    EXPECT_FALSE(TQStats::IsAcceptableAwardKey("Hun\ndred"));
    EXPECT_FALSE(TQStats::IsAcceptableAwardKey(nullptr));
    port.AddTemplatePoints(0, "Hun\x01");
    port.AddTemplatePoints(0, "Hundred");
    EXPECT_EQ(Points(3), 100u);
}

// Gives Standard four ranks at 0, 100, 200 and 300 points and bass two at 0 and 50. The tests set
// points, call UpdateRank for a class and read back its rank record, the granted unlocks and the
// rank-up points on the timeline. The ladders differ in names and thresholds, so a mix-up of the
// classes shows in the results.
class RanksTest : public CareerRig {
protected:
    void SetUp() override {
        CareerRig::SetUp();
        SetStatic("Ranks", R"({"Entries": [{"Name": "Busker", "FretvaultPoints": 0},
            {"Name": "Opener", "FretvaultPoints": 100}, {"Name": "Headliner", "FretvaultPoints": 200},
            {"Name": "Legend", "FretvaultPoints": 300}]})");
        SetStatic("RanksBass", R"({"Entries": [{"Name": "Low", "FretvaultPoints": 0},
            {"Name": "Deep", "FretvaultPoints": 50}]})");
        // Unlock keys count ranks from 1 while the stored index counts from 0: reaching index 1
        // grants "Rank2", or "BassRank2" on the bass ladder.
        SetStatic("Unlocks.Entries", R"({"Rank2": {"UnlockKey": "Rank2"},
            "Rank3": {"UnlockKey": "Rank3"}, "Rank4": {"UnlockKey": "Rank4"},
            "BassRank2": {"UnlockKey": "BassRank2"},
            "RanksIntroVO": {"UnlockKey": "RanksIntroVO"}})");
        TQTimeline::StartSession(Here(1));
        TQTimeline::StartSession(Here(2));
    }
};

TEST_F(RanksTest, AFreshRecordGetsRankZeroAndTheSecondThreshold) {
    TQStats::InitRank(world, 0, 1);
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.Index"), 0.0);
    EXPECT_EQ(ProfileString("Stats.Rank.Name"), "Busker");
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.PointsUntilNextRank"), 100.0);
    SetProfile("FretvaultPoints", "40");
    // 40 points stay on the first step: 100 - 40 = 60 remain and the index does not move.
    TQStats::UpdateRank(world, 0, 1);
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.PointsUntilNextRank"), 60.0);
    EXPECT_EQ(TQStats::GetRankIndex(world, 0), 0);
}

TEST_F(RanksTest, PointsClimbAsManyStepsAsTheyPass) {
    struct Case {
        const char* points;
        double index;
        const char* name;
        double until;
        uint32_t rankUps;
    };
    // The until column is the distance to the next threshold, such as 300 - 250 = 50, and 0 when
    // there is none. The rankUps column equals the index, since a row starts without a rank and a
    // step passed writes its own point.
    const Case cases[] = {
        {"99", 0, "Busker", 1, 0},
        {"100", 1, "Opener", 100, 1},       // exactly a threshold
        {"250", 2, "Headliner", 50, 2},     // two at once
        {"5000", 3, "Legend", 0, 3},        // the top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        // Rank and timeline are emptied for each row; otherwise the RankUp point of the "100" row
        // would be counted with the two of the "250" row.
        SetProfile("Stats.Rank", "{}");
        SetProfile("Timeline", R"({"Entries": [], "Pending": []})");
        TQTimeline::StartSession(Here(1));
        SetProfile("FretvaultPoints", c.points);
        TQStats::UpdateRank(world, 0, 1);
        EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.Index"), c.index);
        EXPECT_EQ(ProfileString("Stats.Rank.Name"), c.name);
        EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.PointsUntilNextRank"), c.until);
        EXPECT_EQ(TQTimeline::CountPoints(Here(1), "Milestone", "RankUp"), c.rankUps);
    }
    // Unlocks are not reset between rows, so these checks see what the rows granted together.
    EXPECT_TRUE(Granted("Rank2"));
    EXPECT_TRUE(Granted("Rank3"));
    EXPECT_TRUE(Granted("Rank4"));
    EXPECT_TRUE(Granted("RanksIntroVO"));
    EXPECT_FALSE(Granted("BassRank2"));
}

TEST_F(RanksTest, BassRanksClimbOnTheBassPointsAndGrantBassKeys) {
    // The total includes the bass part: 80 - 60 leaves 20 for Standard, short of its step at 100,
    // while 60 passes the bass step at 50.
    SetProfile("FretvaultPoints", "80");
    SetProfile("StatsBass.FretvaultPoints", "60");
    TQStats::UpdateRank(world, 0, 2);
    TQStats::UpdateRank(world, 0, 1);
    EXPECT_DOUBLE_EQ(ProfileNumber("StatsBass.Rank.Index"), 1.0);
    EXPECT_EQ(ProfileString("StatsBass.Rank.Name"), "Deep");
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.Index"), 0.0);  // 20 Standard points
    EXPECT_TRUE(Granted("BassRank2"));
    EXPECT_FALSE(Granted("Rank2"));
    EXPECT_TRUE(TQTimeline::HasRankUpPoint(Here(2), 1));
    EXPECT_FALSE(TQTimeline::HasRankUpPoint(Here(1), 1));
}

TEST_F(RanksTest, TheClassPassedDecidesWhileThePlayerHasAnotherSelected) {
    world.classes[0] = 2;
    SetProfile("StatsBass.Rank", R"({"Index": 1, "Name": "Deep"})");
    SetProfile("FretvaultPoints", "150");
    // 150 passes Opener's 100 but not Headliner's 200. The bass record belongs to the selected
    // class and must keep its values.
    TQStats::UpdateRank(world, 0, 1);
    EXPECT_DOUBLE_EQ(ProfileNumber("Stats.Rank.Index"), 1.0);
    EXPECT_EQ(ProfileString("Stats.Rank.Name"), "Opener");
    EXPECT_DOUBLE_EQ(ProfileNumber("StatsBass.Rank.Index"), 1.0);
    EXPECT_EQ(TQStats::GetRankIndex(world, 0), 1);
}

TEST_F(RanksTest, WithoutARankRecordNothingClimbs) {
    // 500 points lie beyond the whole ladder, so it is the missing record that stops the climb.
    // GetRankIndex reports that case as -1.
    Profile()->GetMember(JSONKey::Intern("Stats"))->AsObject()->RemovePath("Rank");
    SetProfile("FretvaultPoints", "500");
    TQStats::UpdateRank(world, 0, 1);
    EXPECT_EQ(TQStats::GetRankIndex(world, 0), -1);
    EXPECT_FALSE(Granted("Rank2"));
}

}  // namespace
}  // namespace careertest
