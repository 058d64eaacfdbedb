// The achievements that follow from granted unlocks and gear counts.
#include "game/career/stats/TQStats.h"
#include "game/career/tests/StatsTestSupport.h"

namespace careertest {
namespace {

// Adds a builder for pedal tables and for id ranges to the shared rig; the tests compare whole
// sets of ids, so an extra achievement fails them too.
class AchievementsTest : public StatsRig {
protected:
    // Both ends are included: 22 to 25 gives four ids.
    std::set<int32_t> Range(int32_t first, int32_t last) {
        std::set<int32_t> ids;
        for (int32_t id = first; id <= last; ++id) ids.insert(id);
        return ids;
    }
    // `count` Standard pedals, the first `won` of them without a key.
    void Pedals(int count, int won, bool bass = false) {
        std::string entries = "[";
        for (int i = 0; i < count; ++i) {
            const std::string key = "Gear" + std::to_string(i);
            // A pedal from `won` on gets an unlock entry that is still locked. Pedals(2, 1) makes
            // k0 without a key and k1 behind the locked Gear1, so one of the two counts as won.
            if (i >= won) AddUnlockEntry(key.c_str(), false);
            entries += std::string(i > 0 ? ", " : "") + R"({"Key": "k)" + std::to_string(i) +
                       R"(", "Type": "Pedal")" + (bass ? R"(, "IsBassPackItem": true)" : "") +
                       (i >= won ? R"(, "UnlockKey": ")" + key + "\"" : std::string()) + "}";
        }
        // Replaces the pedal table, so a test can call this again with other counts.
        SetStatic("Tones.Pedals", ("{\"Entries\": " + entries + "]}").c_str());
    }
};

TEST_F(AchievementsTest, RankKeys) {
    for (const char* key :
         {"Rank1", "Rank5", "Rank12", "BassRank10", "BassRank11", "BassRank12", "Rankfive", "Rank"})
        AddUnlockEntry(key, false, "Rank");
    struct Case {
        int32_t guitarClass;
        const char* key;
        std::set<int32_t> ids;
    };
    // A rank brings the ids of the lower ranks with it: Rank5 gives 22 to 25. Class 1 runs up to
    // 31, while class 2 stops at 30 and has 60 from BassRank11 on. A key without a number, or with
    // the other class's prefix, gives nothing.
    const Case cases[] = {
        {1, "Rank5", Range(22, 25)},
        {1, "Rank12", Range(22, 31)},
        {1, "Rank1", {}},
        {1, "Rankfive", {}},
        {1, "Rank", {}},
        {1, "BassRank12", {}},
        {2, "BassRank12",
         [&] {
             auto s = Range(22, 30);
             s.insert(60);
             return s;
         }()},
        {2, "BassRank11",
         [&] {
             auto s = Range(22, 30);
             s.insert(60);
             return s;
         }()},
        {2, "BassRank10", Range(22, 30)},
        {2, "Rank5", {}},
        {1, "Unknown", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The cases share one world, so ids from the previous case have to go first.
        world.achievements.clear();
        TQStats::OnUnlockGranted(world, c.guitarClass, 0, c.key);
        EXPECT_EQ(Achieved(), c.ids);
    }
}

TEST_F(AchievementsTest, GuitarsOfTheClass) {
    AddUnlockEntry("Guitar_A", false, "Guitar");
    // The only guitar in the table is a Bass one, so class 1 has none to complete.
    SetStatic("Guitars.Entries", R"([{"GuitarClass": "Bass", "UnlockKey": "Guitar_A"}])");
    TQStats::OnUnlockGranted(world, 1, 0, "Guitar_A");
    EXPECT_TRUE(Achieved().empty()) << "no Standard guitar in the table";
    TQStats::OnUnlockGranted(world, 2, 0, "Guitar_A");
    EXPECT_TRUE(Achieved().empty()) << "still locked";
    // The same call that gave nothing while the key was locked obtains 57 once the profile holds
    // the unlock.
    TQUnlocks::SilentUnlock(Database(), 0, "Guitar_A", "");
    TQStats::OnUnlockGranted(world, 2, 0, "Guitar_A");
    EXPECT_EQ(Achieved(), std::set<int32_t>{57});
}

TEST_F(AchievementsTest, FiftyGearItemsAndTheToneDesigner) {
    // 49 won is one short. The next table has 50, which leaves the locked tone designer as the
    // only thing in the way.
    Pedals(60, 49);
    TQStats::CheckGearAchievement(world, 1, 0);
    EXPECT_TRUE(Achieved().empty());
    Pedals(60, 50);
    TQStats::CheckGearAchievement(world, 1, 0);
    EXPECT_TRUE(Achieved().empty()) << "the tone designer is locked";
    TQUnlocks::SilentUnlock(Database(), 0, "ToneDesigner", "");
    TQStats::CheckGearAchievement(world, 1, 0);
    // The call for class 2 adds no id of its own; the set still holds 46 alone.
    TQStats::CheckGearAchievement(world, 2, 0);
    EXPECT_EQ(Achieved(), std::set<int32_t>{46});
    EXPECT_EQ(StatsNumber("PedalsWon.Count"), 50);
}

TEST_F(AchievementsTest, AnyBassGearUnlockObtains58) {
    AddUnlockEntry("Amp_Low", false, "Amp");
    // Two of the three bass pedals stay locked, so the achievement for having all bass gear cannot
    // join 58 here.
    Pedals(3, 1, true);
    TQStats::OnUnlockGranted(world, 2, 0, "Amp_Low");
    EXPECT_EQ(Achieved(), std::set<int32_t>{58});
    world.achievements.clear();
    // The same key reported for class 1 obtains nothing, so the class passed in decides and not
    // the unlock alone.
    TQStats::OnUnlockGranted(world, 1, 0, "Amp_Low");
    EXPECT_TRUE(Achieved().empty());
}

TEST_F(AchievementsTest, EveryBassGearWonObtains59) {
    // The tone designer is unlocked at the start, so the results below depend on the pedals alone.
    TQUnlocks::SilentUnlock(Database(), 0, "ToneDesigner", "");
    Pedals(0, 0, true);
    TQStats::CheckBassGearAchievement(world, 2, 0);
    EXPECT_TRUE(Achieved().empty()) << "no bass gear is not all bass gear";
    // One pedal of two is won, which is not enough; the table after it has both won and obtains
    // 59.
    Pedals(2, 1, true);
    TQStats::CheckBassGearAchievement(world, 2, 0);
    EXPECT_TRUE(Achieved().empty());
    Pedals(2, 2, true);
    TQStats::CheckBassGearAchievement(world, 2, 0);
    EXPECT_EQ(Achieved(), std::set<int32_t>{59});
}

}  // namespace
}  // namespace careertest

namespace careertest {
namespace {

TEST_F(AchievementsTest, APresentedRewardReachesTheAchievements) {
    AddUnlockEntry("Rank3", false, "Rank");
    // Enters through the port instead of calling TQStats directly, so it covers the link between
    // the two. Rank3 gives 22 and 23, the same rule as in the RankKeys cases.
    port.RecordRewardReceived(1, 0, "Rank3");
    EXPECT_EQ(Achieved(), (std::set<int32_t>{22, 23}));
}

}  // namespace
}  // namespace careertest
