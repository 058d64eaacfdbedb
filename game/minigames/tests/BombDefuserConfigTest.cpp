// The bomb defuser's configuration file and its per-level bomb choice.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/bomb/BombDefuserConfig.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// Checks how the bomb defuser's settings are read from XML and how a level picks its bomb. Each
// test puts XML text, built by BombFile or written out by hand, into the recording services under
// a short file name and lets Read fill a BombDefuser_Config from it. Read has to come before
// SelectBombForLevel, which chooses from the table Read filled and leaves its choice in
// currentBomb. The tests share no state, since each makes its own services and config.
std::string BombFile(const std::string& bombs, const std::string& rootExtra = "") {
    return "<root><RedTime>12</RedTime><PerfectBonus>2.5</PerfectBonus>"
           "<DelayToLevelUp>1.5</DelayToLevelUp><AutoPlayDelayMin>0.5</AutoPlayDelayMin>"
           "<AutoPlayDelayMax>2</AutoPlayDelayMax><LightUpdateSpeed>3</LightUpdateSpeed>"
           "<AcceptableNoiseVolume>40</AcceptableNoiseVolume>"
           "<AcceptableNoisePeriod>0.75</AcceptableNoisePeriod>" +
           rootExtra + "<Bombs>" + bombs +
           "</Bombs><CameraConfig Speed=\"50\" Distance=\"80\" BombPosX=\"1\" BombPosY=\"-2\" "
           "BombPosZ=\"30\" ZoomOffset_Z=\"4\"/>"
           "<ScoreUIConfig CutWireScoreDelay=\"1.1\" LeftTimeScoreDelay=\"1.2\" "
           "PerfectScoreDelay=\"1.3\" CutWire_LeftTime_Interval=\"0.4\" "
           "LeftTime_Perfect_Interval=\"0.6\" ScoreAddDelay_BaseScore=\"0.7\" "
           "ScoreAddDelay_TimeLeft=\"0.8\" ScoreAddDelay_PerfectBonus=\"0.9\"/></root>";
}

// Two rows in rising MaxLevel order, so levels 1 to 3 take the 40 s bomb and levels 4 to 6 the 30
// s bomb.
const std::string kTwoBombs =
    "<Bomb MaxLevel=\"3\" Time=\"40\" BallMoveInSpeed=\"1\" BallMoveInTime=\"2\" "
    "BallMoveOutSpeed=\"3\"/>"
    "<Bomb MaxLevel=\"6\" Time=\"30\" BallMoveInSpeed=\"4\" BallMoveInTime=\"5\" "
    "BallMoveOutSpeed=\"6\"/>";

// The single values in BombFile all differ from one another, so two fields swapped in the reader
// make at least one of these comparisons fail.
TEST(BombDefuserConfig, TheFileGivesEveryValueInItsSlot) {
    RecordingMinigameServices services;
    services.files["b.xml"] = BombFile(kTwoBombs);
    BombDefuser_Config config;
    ASSERT_TRUE(config.Read(services, "b.xml"));
    EXPECT_FLOAT_EQ(config.redTime, 12.0f);
    EXPECT_FLOAT_EQ(config.perfectBonus, 2.5f);
    EXPECT_FLOAT_EQ(config.delayToLevelUp, 1.5f);
    EXPECT_FLOAT_EQ(config.autoPlayDelayMin, 0.5f);
    EXPECT_FLOAT_EQ(config.autoPlayDelayMax, 2.0f);
    EXPECT_FLOAT_EQ(config.lightUpdateRate, 3.0f);
    EXPECT_FLOAT_EQ(config.acceptableNoiseVolume, 40.0f);
    EXPECT_FLOAT_EQ(config.acceptableNoisePeriod, 0.75f);
    EXPECT_FLOAT_EQ(config.cameraSpeed, 50.0f);
    EXPECT_FLOAT_EQ(config.cameraDistance, 80.0f);
    EXPECT_FLOAT_EQ(config.bombPosX, 1.0f);
    EXPECT_FLOAT_EQ(config.bombPosY, -2.0f);
    EXPECT_FLOAT_EQ(config.bombPosZ, 30.0f);
    EXPECT_FLOAT_EQ(config.zoomOffsetZ, 4.0f);
    EXPECT_FLOAT_EQ(config.cutWireScoreDelay, 1.1f);
    EXPECT_FLOAT_EQ(config.leftTimeScoreDelay, 1.2f);
    EXPECT_FLOAT_EQ(config.perfectScoreDelay, 1.3f);
    EXPECT_FLOAT_EQ(config.cutWireLeftTimeInterval, 0.4f);
    EXPECT_FLOAT_EQ(config.leftTimePerfectInterval, 0.6f);
    EXPECT_FLOAT_EQ(config.scoreAddDelayBaseScore, 0.7f);
    EXPECT_FLOAT_EQ(config.scoreAddDelayTimeLeft, 0.8f);
    EXPECT_FLOAT_EQ(config.scoreAddDelayPerfectBonus, 0.9f);
    // An ASSERT, because the lines below index bombs[1] and must not run on a shorter table.
    ASSERT_EQ(config.bombs.size(), 2u);
    EXPECT_EQ(config.bombs[1].maxLevel, 6);
    EXPECT_FLOAT_EQ(config.bombs[1].time, 30.0f);
    EXPECT_FLOAT_EQ(config.bombs[1].ballMoveInSpeed, 4.0f);
    EXPECT_FLOAT_EQ(config.bombs[1].ballMoveInTime, 5.0f);
    EXPECT_FLOAT_EQ(config.bombs[1].ballMoveOutSpeed, 6.0f);
    // The flag picks between two files in the same folder; true gives the bass one.
    EXPECT_EQ(BombDefuserConfigPath(false),
              tov::utf8string("Data\\TQAssets\\TQ_ZazoDoror\\BombDefuser\\BombDefuser_Config.xml"));
    EXPECT_EQ(BombDefuserConfigPath(true),
              tov::utf8string(
                  "Data\\TQAssets\\TQ_ZazoDoror\\BombDefuser\\BombDefuser_BassConfig.xml"));
}

TEST(BombDefuserConfig, TheLevelPicksTheFirstBombThatReachesIt) {
    RecordingMinigameServices services;
    // The fret in the file is not the bomb's: every harmonic is at fret 7.
    services.files["b.xml"] = BombFile(kTwoBombs);
    BombDefuser_Config config;
    ASSERT_TRUE(config.Read(services, "b.xml"));
    struct Case {
        int32_t level;
        float time;
        int32_t maxLevel;
    };
    // MaxLevel is inclusive: level 3 still takes the first row (3 <= 3) and level 4 moves on to
    // the second. Level 9 is past the last MaxLevel of 6 and falls back to the first row, not the
    // last. Levels 0 and -5 also end on the first row.
    for (const Case& c : {Case{1, 40.0f, 3}, Case{3, 40.0f, 3}, Case{4, 30.0f, 6},
                          Case{6, 30.0f, 6}, Case{9, 40.0f, 3}, Case{0, 40.0f, 3},
                          Case{-5, 40.0f, 3}}) {
        SCOPED_TRACE(c.level);
        // Set to a wrong fret before each selection, so the 7 expected below can come only from
        // SelectBombForLevel and not from an earlier round.
        config.currentBomb.harmonicFret = 12;
        config.SelectBombForLevel(c.level);
        EXPECT_FLOAT_EQ(config.currentBomb.time, c.time);
        EXPECT_EQ(config.currentBomb.maxLevel, c.maxLevel);
        EXPECT_EQ(config.currentBomb.harmonicFret, 7);
    }
    // Level 5 is above 3 and within 6, so both ball speeds must come from the second row: 4 in and
    // 6 out.
    config.SelectBombForLevel(5);
    EXPECT_FLOAT_EQ(config.currentBomb.ballMoveInSpeed, 4.0f);
    EXPECT_FLOAT_EQ(config.currentBomb.ballMoveOutSpeed, 6.0f);
}

TEST(BombDefuserConfig, ReadingTwiceKeepsOneTable) {
    RecordingMinigameServices services;
    services.files["b.xml"] = BombFile(kTwoBombs);
    BombDefuser_Config config;
    ASSERT_TRUE(config.Read(services, "b.xml"));
    // The second read has to replace the table. If it appended, the size would be 4, and
    // duplicates would also use up the limit of 64 rows.
    ASSERT_TRUE(config.Read(services, "b.xml"));
    EXPECT_EQ(config.bombs.size(), 2u);
}

TEST(BombDefuserConfig, AnEmptyTableFailsTheReadAndPlaysTheDefaultBomb) {
    RecordingMinigameServices services;
    services.files["none.xml"] = BombFile("");
    BombDefuser_Config config;
    // An empty Bombs element makes Read answer false, yet a false answer does not mean that the
    // config is untouched, as redTime shows.
    EXPECT_FALSE(config.Read(services, "none.xml"));
    // The other values were read all the same.
    EXPECT_FLOAT_EQ(config.redTime, 12.0f);
    // With no rows to choose from, the selection still yields a playable bomb of 60 s at fret 7,
    // so callers need not check for an empty table first.
    config.SelectBombForLevel(4);
    EXPECT_FLOAT_EQ(config.currentBomb.time, 60.0f);
    EXPECT_EQ(config.currentBomb.harmonicFret, 7);
}

TEST(BombDefuserConfig, BadValuesAreRefusedAndKeepTheirDefaults) {
    RecordingMinigameServices services;
    // RedTime is not finite, DelayToLevelUp negative, PerfectBonus missing.
    services.files["bad.xml"] =
        "<root><RedTime>nan</RedTime><DelayToLevelUp>-1</DelayToLevelUp>"
        "<AutoPlayDelayMin>inf</AutoPlayDelayMin><Bombs>"
        "<Bomb MaxLevel=\"0\" Time=\"250\" BallMoveInSpeed=\"-2\" BallMoveInTime=\"nan\"/>"
        "<Bomb MaxLevel=\"-7\" Time=\"-3\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
        "BallMoveOutSpeed=\"1\"/>"
        "</Bombs><CameraConfig Speed=\"-5\" Distance=\"inf\" BombPosX=\"2\"/></root>";
    BombDefuser_Config config;
    // Set by hand to a value that is no default, to show that a refused number leaves the field as
    // it was before the read instead of resetting it.
    config.cameraDistance = 9.0f;
    // Refused values do not fail the read. It succeeds because the table has rows, even though the
    // first row lacks BallMoveOutSpeed and the whole ScoreUIConfig element is absent.
    ASSERT_TRUE(config.Read(services, "bad.xml"));
    // The text "nan" parses as a float, so a reader that only checked for a parse error would let
    // it through. A NaN compares false with everything and would defeat later clock tests.
    EXPECT_FLOAT_EQ(config.redTime, 10.0f);
    EXPECT_FLOAT_EQ(config.perfectBonus, 2.0f);
    EXPECT_FLOAT_EQ(config.delayToLevelUp, 1.0f);
    EXPECT_FLOAT_EQ(config.autoPlayDelayMin, 0.0f);
    EXPECT_FLOAT_EQ(config.cameraSpeed, 0.0f);
    EXPECT_FLOAT_EQ(config.cameraDistance, 9.0f);
    EXPECT_FLOAT_EQ(config.bombPosX, 2.0f);
    ASSERT_EQ(config.bombs.size(), 2u);
    // A MaxLevel below 1 is raised to 1, here from 0 and in the next row from -7.
    EXPECT_EQ(config.bombs[0].maxLevel, 1);
    // Too long a time is cut to the limit, 250 to 99.99, while the negative time of the second row
    // is replaced by 60, the same time the default bomb has.
    EXPECT_FLOAT_EQ(config.bombs[0].time, 99.99f);
    EXPECT_FLOAT_EQ(config.bombs[0].ballMoveInSpeed, 0.0f);
    EXPECT_FLOAT_EQ(config.bombs[0].ballMoveInTime, 0.0f);
    EXPECT_EQ(config.bombs[1].maxLevel, 1);
    EXPECT_FLOAT_EQ(config.bombs[1].time, 60.0f);
}

TEST(BombDefuserConfig, AFileThatDoesNotLoadChangesNothingButTheTable) {
    RecordingMinigameServices services;
    services.files["b.xml"] = BombFile(kTwoBombs);
    services.files["noroot.xml"] = "<other/>";
    services.files["broken.xml"] = "<root";
    // Three ways to fail: well-formed XML with another root, XML that breaks off, and a name the
    // services do not hold.
    for (const char* file : {"noroot.xml", "broken.xml", "absent.xml"}) {
        SCOPED_TRACE(file);
        BombDefuser_Config config;
        // A good read comes first, so that there are values to lose. On a fresh config the checks
        // below could not tell kept values from defaults.
        ASSERT_TRUE(config.Read(services, "b.xml"));
        EXPECT_FALSE(config.Read(services, file));
        // The old rows are gone after the failed read, while redTime stays at the 12 of the first
        // file, not its default of 10.
        EXPECT_TRUE(config.bombs.empty());
        EXPECT_FLOAT_EQ(config.redTime, 12.0f);
        EXPECT_FLOAT_EQ(config.cameraSpeed, 50.0f);
    }
}

TEST(BombDefuserConfig, BombsPastSixtyFourAreDropped) {
    RecordingMinigameServices services;
    std::string bombs;
    // Each row carries its own number as MaxLevel, so the last row kept tells which ones were
    // dropped: 64 at the back means rows 65 to 70 went, not the first six.
    for (int i = 1; i <= 70; ++i) {
        bombs += "<Bomb MaxLevel=\"" + std::to_string(i) +
                 "\" Time=\"30\" BallMoveInSpeed=\"1\" BallMoveInTime=\"1\" "
                 "BallMoveOutSpeed=\"1\"/>";
    }
    services.files["many.xml"] = BombFile(bombs);
    BombDefuser_Config config;
    // Rows over the limit are no error, and the read still succeeds.
    ASSERT_TRUE(config.Read(services, "many.xml"));
    ASSERT_EQ(config.bombs.size(), 64u);
    EXPECT_EQ(config.bombs.back().maxLevel, 64);
}

}  // namespace
