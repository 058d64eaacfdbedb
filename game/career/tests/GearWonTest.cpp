// Gear, tones and venues won, and the unlocks an authentic tone brings.
#include "game/career/stats/TQRewards.h"
#include "game/career/stats/TQStats.h"
#include "game/career/tests/StatsTestSupport.h"

namespace careertest {
namespace {

// The tests load gear catalogues as static JSON, mark some unlock keys as won, run the counting or
// reward code, and read back per-class counts, granted keys and paid awards. Nothing recounts by
// itself, so each change to the catalogue or the unlocks needs a new call before the numbers are
// read. The keys set up here start locked, which leaves a keyed item in the totals but out of the
// counts.
class GearWonTest : public StatsRig {
protected:
    void SetUp() override {
        StatsRig::SetUp();
        SetStatic("FVPAwards.Entries", R"({"AuthenticToneUnlocked_FirstTime": {"Points": 25}})");
        for (const char* key :
             {"Cabinet_X_1_A", "Cabinet_X_1_B", "Cabinet_X_2_A", "Cabinet_Y_1_A", "Pedal_Fuzz",
              "Pedal_Low", "Amp_Hot", "Preset_Song", "Guitar_One", "Guitar_Two", "Venue_Club"})
            AddUnlockEntry(key, false);
    }
    // Writes straight to player 0's unlocks, so a key can be made won without running the reward
    // code under test.
    void Grant(const char* key) { TQUnlocks::SilentUnlock(Database(), 0, key, ""); }
};

// Cabinets are counted by family, not by item. The first three keys share the family Cabinet_X, so
// they add 1 to the total, and the single won member, Cabinet_X_2_A, is enough to count the family
// as won. The cabinet without an unlock key adds to neither number.
TEST_F(GearWonTest, CabinetsCountAsFamilies) {
    SetStatic("Tones.Pedals", R"({"Entries": [
        {"Key": "c1", "Type": "Cabinet", "UnlockKey": "Cabinet_X_1_A"},
        {"Key": "c2", "Type": "cabinet", "UnlockKey": "Cabinet_X_1_B"},
        {"Key": "c3", "Type": "Cabinet", "UnlockKey": "Cabinet_X_2_A"},
        {"Key": "c4", "Type": "Cabinet"}]})");
    Grant("Cabinet_X_2_A");
    TQStats::UpdateGearWonCounts(world, 0, 1);
    EXPECT_EQ(StatsNumber("CabinetsWon.Count"), 1);
    EXPECT_EQ(StatsNumber("CabinetsWon.Total"), 1);
    // The value 7 differs from the real answer, 1, so a write despite the null out would show.
    uint32_t won = 7;
    TQRewards::CountCabinetsWon(world, 0, 1, &won, nullptr);
    EXPECT_EQ(won, 7u) << "nothing is done without both outs";
}

// The group key is the text before the second-last underscore: Cabinet_X_1_A loses _1_A and leaves
// Cabinet_X. With fewer than two underscores, or nothing before them, the group is empty.
TEST_F(GearWonTest, CabinetGroupKeys) {
    const std::pair<const char*, const char*> cases[] = {{"Cabinet_A_B_C", "Cabinet_A"},
                                                         {"Cabinet_X_1_A", "Cabinet_X"},
                                                         {"Cabinet_A", ""},
                                                         {"Cabinet_A_B", "Cabinet"},
                                                         {"", ""},
                                                         {"__", ""}};
    for (const auto& [key, group] : cases) {
        SCOPED_TRACE(key);
        EXPECT_EQ(std::string(TQRewards::GetCabinetGroupKey(key).c_str()), group);
    }
    SetStatic("Tones.Pedals", R"({"Entries": [
        {"Key": "c1", "Type": "Cabinet", "UnlockKey": "Cabinet_X_1_A"}]})");
    // An empty group is what short keys yield, so it must unlock nothing instead of matching every
    // cabinet.
    TQRewards::UnlockCabinetGroup(world, 0, "");
    EXPECT_FALSE(Granted("Cabinet_X_1_A")) << "a key with one underscore groups nothing";
    // Groups match without regard to case.
    TQRewards::UnlockCabinetGroup(world, 0, "cabinet_x");
    EXPECT_TRUE(Granted("Cabinet_X_1_A"));
}

// Class 1 sees p1 and p3 as its pedals: total 2, and count 1 because p1 is still locked while p3
// has no key to lock it. Class 2 takes only the bass pack pedal p2. The IsDLC pedal p4 is in
// neither class.
TEST_F(GearWonTest, GearCountsPerClass) {
    SetStatic("Tones.Pedals", R"({"Entries": [
        {"Key": "p1", "Type": "Pedal", "UnlockKey": "Pedal_Fuzz"},
        {"Key": "p2", "Type": "Pedal", "UnlockKey": "Pedal_Low", "IsBassPackItem": true},
        {"Key": "p3", "Type": "Pedal"},
        {"Key": "p4", "Type": "Pedal", "IsDLC": true},
        {"Key": "a1", "Type": "AMP", "UnlockKey": "Amp_Hot"}]})");
    // Winning the bass pack pedal gives class 2 its count of 1, and would raise class 1 to 2 if
    // the classes were mixed.
    Grant("Pedal_Low");
    TQStats::UpdateGearWonCounts(world, 0, 1);
    TQStats::UpdateGearWonCounts(world, 0, 2);
    EXPECT_EQ(StatsNumber("PedalsWon.Count", 1), 1) << "the pedal without a key";
    EXPECT_EQ(StatsNumber("PedalsWon.Total", 1), 2);
    EXPECT_EQ(StatsNumber("AmpsWon.Total", 1), 1);
    EXPECT_EQ(StatsNumber("AmpsWon.Count", 1), 0);
    EXPECT_EQ(StatsNumber("PedalsWon.Count", 2), 1);
    EXPECT_EQ(StatsNumber("PedalsWon.Total", 2), 1);
    EXPECT_EQ(StatsNumber("AmpsWon.Total", 2), 0);
}

// EndGame needs every counted Standard guitar to be won. At first Guitar_One is locked, giving 0
// of 1. Of the venues, the locked one and the plain one make the total 2, and only the plain one
// is open.
TEST_F(GearWonTest, GuitarsVenuesAndTheEndGame) {
    SetStatic("Guitars.Entries", R"([
        {"GuitarClass": "Standard", "UnlockKey": "Guitar_One"},
        {"GuitarClass": "Standard", "UnlockKey": "Guitar_Two", "IsDLC": true},
        {"GuitarClass": "Bass"}])");
    SetStatic("Venues.Entries", R"([{"UnlockKey": "Venue_Club"}, {"IsDLC": true}, {}])");
    TQStats::UpdateGearWonCounts(world, 0, 1);
    EXPECT_EQ(StatsNumber("GuitarsWon.Total"), 1) << "a downloadable guitar never counts";
    EXPECT_EQ(StatsNumber("GuitarsWon.Count"), 0);
    EXPECT_EQ(StatsNumber("VenuesUnlocked.Count"), 1);
    EXPECT_EQ(StatsNumber("VenuesUnlocked.Total"), 2);
    EXPECT_FALSE(Granted("EndGame"));
    // Class 2 is complete here with 1 of 1, since its guitar has no key, so the missing EndGame
    // comes from the class and not from the count.
    TQStats::UpdateGearWonCounts(world, 0, 2);
    EXPECT_EQ(StatsNumber("GuitarsWon.Count", 2), 1);
    EXPECT_FALSE(Granted("EndGame")) << "not for the Bass class";
    Grant("Guitar_One");
    TQStats::UpdateGearWonCounts(world, 0, 1);
    EXPECT_TRUE(Granted("EndGame"));
}

// Zero won of zero guitars must not pass for a finished collection.
TEST_F(GearWonTest, NoStandardGuitarNoEndGame) {
    SetStatic("Guitars.Entries", R"([{"GuitarClass": "Bass"}])");
    TQStats::UpdateGearWonCounts(world, 0, 1);
    EXPECT_EQ(StatsNumber("GuitarsWon.Total"), 0);
    EXPECT_FALSE(Granted("EndGame"));
}

// One call follows the preset to its own key, then through PedalList to the pedal and the cabinet,
// and from the cabinet to its family. Preset and pedal keys match in any case; the unknown key and
// the number 3 in the list are passed over.
TEST_F(GearWonTest, ATonePresetBringsItsGearAndFamily) {
    SetStatic("Tones.Pedals", R"({"Entries": [
        {"Key": "Fuzz", "Type": "Pedal", "UnlockKey": "Pedal_Fuzz"},
        {"Key": "Box", "Type": "Cabinet", "UnlockKey": "Cabinet_X_1_A"},
        {"Key": "Box2", "Type": "Cabinet", "UnlockKey": "Cabinet_X_2_A"},
        {"Key": "Other", "Type": "Cabinet", "UnlockKey": "Cabinet_Y_1_A"}]})");
    SetStatic("Tones.Presets", R"({"Entries": [{"Key": "SongTone", "UnlockKey": "Preset_Song",
        "PedalList": [{"PedalKey": "fuzz"}, {"PedalKey": "BOX"}, {"PedalKey": "missing"}, 3]}]})");
    TQRewards::ProcessToneUnlocks(world, "songtone", 0);
    EXPECT_TRUE(Granted("Preset_Song"));
    EXPECT_TRUE(Granted("AuthenticSongToneAbilityIntroVO"));
    EXPECT_TRUE(Granted("Pedal_Fuzz"));
    EXPECT_TRUE(Granted("ToneDesigner"));
    EXPECT_TRUE(Granted("Cabinet_X_1_A"));
    EXPECT_TRUE(Granted("Cabinet_X_2_A")) << "the whole family";
    EXPECT_FALSE(Granted("Cabinet_Y_1_A"));
    // The counts are already refreshed when the call returns. Two cabinets were unlocked, but they
    // are one family.
    EXPECT_EQ(StatsNumber("PedalsWon.Count"), 1);
    EXPECT_EQ(StatsNumber("CabinetsWon.Count"), 1);
    ASSERT_EQ(header.lines.size(), 1u);
    TQRewards::ProcessToneUnlocks(world, "SongTone", 0);
    EXPECT_EQ(header.lines.size(), 1u) << "the award is paid once";
}

// The refresh does not depend on finding the preset: the keyless pedal is counted, while no gear,
// ability or award is given.
TEST_F(GearWonTest, AnUnknownPresetStillRefreshesTheCounts) {
    SetStatic("Tones.Pedals", R"({"Entries": [{"Key": "Fuzz", "Type": "Pedal"}]})");
    TQRewards::ProcessToneUnlocks(world, "nothing", 0);
    EXPECT_EQ(StatsNumber("PedalsWon.Count"), 1);
    EXPECT_FALSE(Granted("ToneDesigner"));
    EXPECT_TRUE(header.lines.empty());
}

TEST_F(GearWonTest, ToneDesignerForDownloadedGear) {
    SetStatic("Tones.Pedals", R"({"Entries": [{"Key": "Fuzz", "Type": "Pedal"}]})");
    SetStatic("Tones.Presets", R"({"Entries": [{"Key": "T"}]})");
    TQRewards::GrantToneDesignerForDownloadedGear(world);
    EXPECT_FALSE(Granted("ToneDesigner"));
    // Only the IsDLC mark on the preset changes between the two calls, so that mark decides the
    // grant.
    SetStatic("Tones.Presets", R"({"Entries": [{"Key": "T", "IsDLC": true}]})");
    TQRewards::GrantToneDesignerForDownloadedGear(world);
    EXPECT_TRUE(Granted("ToneDesigner"));
}

}  // namespace
}  // namespace careertest
