// The lane dash's configuration readers and its pattern generator.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game/minigames/framework/RecordingMinigameServices.h"
#include "game/minigames/lanedash/TrackFieldConfig.h"
#include "tov/Math/Random.h"

namespace {

constexpr const char* kPath = "Data\\MST_Config.xml";

// Services and configuration live as long as the object. A second Load replaces the file's text
// but reads into the same configuration, so tests can see what one reading leaves behind for the
// next.
struct ConfigFile {
    RecordingMinigameServices services;
    TQTrackFieldConfig config;
    bool Load(const std::string& body) {
        services.files[kPath] = "<song>" + body + "</song>";
        return config.Load(services, kPath);
    }
};

std::string ThreeLevels() {
    return "<Levels>"
           "<Level ComboCount=\"3\" WaveDistance=\"20\"><Pattern Difficulty=\"2\" ObstacleType=\"0/2\"/></Level>"
           "<Level ComboCount=\"4\" WaveDistance=\"25\"><Pattern Difficulty=\"3\" ObstacleType=\"7\"/></Level>"
           "<Level ComboCount=\"5\" WaveDistance=\"30\"><Pattern Difficulty=\"20\" ObstacleType=\"1//2\"/></Level>"
           "</Levels>";
}

TEST(TrackFieldConfig, ObstacleTypesMarkTheirFlagsAndFourOrMoreIsThree) {
    ConfigFile file;
    ASSERT_TRUE(file.Load(ThreeLevels()));
    ASSERT_EQ(file.config.levels.size(), 3u);
    // Each number between slashes sets the flag of that index, so "0/2" sets 0 and 2. "7" is past
    // the last flag and sets 3. In "1//2" the empty piece sets nothing; read as a number it would
    // have set flag 0.
    EXPECT_EQ(file.config.levels[0].patterns[0].obstacleTypes, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(file.config.levels[1].patterns[0].obstacleTypes, (std::array<bool, 4>{false, false, false, true}));
    EXPECT_EQ(file.config.levels[2].patterns[0].obstacleTypes, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_EQ(file.config.levels[2].patterns[0].difficulty, 20);
}

TEST(TrackFieldConfig, ReadingTwiceGivesTheSameLevelsAndLevelNumbersOutsideTheListGiveTheLast) {
    ConfigFile file;
    ASSERT_TRUE(file.Load(ThreeLevels()));
    // The file is unchanged, so a reader that appended to the list would end with six levels.
    ASSERT_TRUE(file.config.Load(file.services, kPath));
    EXPECT_EQ(file.config.levels.size(), 3u);
    // Level numbers count from 1: 2 gives the second level's 25. Zero, negative numbers and 99 all
    // give the last level, not the nearest one.
    EXPECT_FLOAT_EQ(file.config.GetWaveDistance(0), 30.0f);
    EXPECT_FLOAT_EQ(file.config.GetWaveDistance(99), 30.0f);
    EXPECT_FLOAT_EQ(file.config.GetWaveDistance(2), 25.0f);
    EXPECT_EQ(file.config.GetComboCount(1), 3);
    EXPECT_EQ(file.config.GetComboCount(-4), 5);
}

TEST(TrackFieldConfig, HintColourBytesComeFromTruncatedRealsRedFirst) {
    ConfigFile file;
    ASSERT_TRUE(file.Load("<HintMsgConfig PauseTime=\"1.5\" MoveInSpeed=\"-3\" MsgColorR=\"255.9\" "
                          "MsgColorG=\"128\" MsgColorB=\"0\" MsgColorA=\"300\"/>"));
    // Red is the lowest byte and alpha the highest. 255.9 loses its fraction, and 300 keeps its
    // low byte: 300 - 256 = 44.
    EXPECT_EQ(file.config.msgColour, 255u | 128u << 8 | 0u << 16 | 44u << 24);
    EXPECT_FLOAT_EQ(file.config.pauseTime, 1.5f);
    EXPECT_FLOAT_EQ(file.config.moveInSpeed, 0.0f);  // a negative speed reads 0
    ASSERT_TRUE(file.Load("<HintMsgConfig MsgColorR=\"-1\" MsgColorG=\"nan\" MsgColorA=\"1e30\"/>"));
    // -1 is cut to its low byte too, which is 255, and not raised to 0.
    EXPECT_EQ(file.config.msgColour & 0xFFu, 255u);
    EXPECT_EQ((file.config.msgColour >> 8) & 0xFFu, 0u);  // cleared, then kept
}

TEST(TrackFieldConfig, PlainValuesFollowTheirRules) {
    // The pointer to member lets one table cover different fields, each row naming the one its
    // text should reach.
    struct Row {
        const char* body;
        float TQTrackFieldConfig::*field;
        float expected;
    };
    // Values that are not finite, 1e39 among them as it is too large for a float, fall back to the
    // default. A negative time or speed becomes 0, while a score factor may be negative. Text
    // without a number reads 0, but an empty element leaves the default of 1. For testMid, 0
    // itself is refused.
    const Row rows[] = {
        {"<GameTimeLimit>45</GameTimeLimit>", &TQTrackFieldConfig::gameTimeLimit, 45.0f},
        {"<GameTimeLimit>nan</GameTimeLimit>", &TQTrackFieldConfig::gameTimeLimit, 60.0f},
        {"<GameTimeLimit>inf</GameTimeLimit>", &TQTrackFieldConfig::gameTimeLimit, 60.0f},
        {"<GameTimeLimit>-5</GameTimeLimit>", &TQTrackFieldConfig::gameTimeLimit, 0.0f},
        {"<PlayerMaxSpeed>1e39</PlayerMaxSpeed>", &TQTrackFieldConfig::playerMaxSpeed, 100.0f},
        {"<PlayerMaxSpeed>-1</PlayerMaxSpeed>", &TQTrackFieldConfig::playerMaxSpeed, 0.0f},
        {"<testMid>0</testMid>", &TQTrackFieldConfig::testMid, 50.0f},
        {"<ScoreFactor>-2</ScoreFactor>", &TQTrackFieldConfig::scoreFactor, -2.0f},
        {"<ScoreFactor>abc</ScoreFactor>", &TQTrackFieldConfig::scoreFactor, 0.0f},
        {"<ScoreFactor></ScoreFactor>", &TQTrackFieldConfig::scoreFactor, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        // A new object per row, so that a fallback value cannot be a leftover of the row before.
        ConfigFile file;
        ASSERT_TRUE(file.Load(row.body));
        EXPECT_FLOAT_EQ(file.config.*row.field, row.expected);
    }
}

TEST(TrackFieldConfig, KeysWithoutADefaultGetOneAndAGridOfZeroIsRefused) {
    ConfigFile file;
    ASSERT_TRUE(file.Load("<GridsPerMeter>0</GridsPerMeter><TremoloDifficulty2>6</TremoloDifficulty2>"));
    EXPECT_EQ(file.config.gridsPerMeter, 4);
    // The difficulties are read key by key: index 0 has no key and gets 4, while index 2 takes the
    // 6 from the file.
    EXPECT_FLOAT_EQ(file.config.GetTremoloDifficulty(0), 4.0f);
    EXPECT_FLOAT_EQ(file.config.GetTremoloDifficulty(2), 6.0f);
    EXPECT_FLOAT_EQ(file.config.rightHand.turn[0], 0.0f);
    ASSERT_TRUE(file.Load("<GridsPerMeter>-3</GridsPerMeter>"));
    EXPECT_EQ(file.config.gridsPerMeter, 4);
    // A positive value is taken even after two refusals on the same object.
    ASSERT_TRUE(file.Load("<GridsPerMeter>8</GridsPerMeter>"));
    EXPECT_EQ(file.config.gridsPerMeter, 8);
}

TEST(TrackFieldConfig, AMissingFileOrSongChangesNothing) {
    RecordingMinigameServices services;
    TQTrackFieldConfig config;
    // 12 differs from the default of 60, so a reset would show up just as a reading would.
    config.gameTimeLimit = 12.0f;
    EXPECT_FALSE(config.Load(services, kPath));
    // The text is well formed, but its root is not a song, so the time limit of 5 must not be
    // picked up.
    services.files[kPath] = "<root><GameTimeLimit>5</GameTimeLimit></root>";
    EXPECT_FALSE(config.Load(services, kPath));
    EXPECT_FLOAT_EQ(config.gameTimeLimit, 12.0f);
    EXPECT_EQ(config.levels.size(), 1u);  // the built-in level
    // A level that plays: rows to clear and a distance between waves (with
    // 0 and 0 a run rose thousands of levels on rows spawned every frame).
    EXPECT_EQ(config.GetComboCount(1), 4);
    EXPECT_FLOAT_EQ(config.GetWaveDistance(1), 8.0f);
}

TEST(TrackFieldConfig, LevelsWithoutPatternsAreDroppedAndNoLevelLeavesTheBuiltInOne) {
    ConfigFile file;
    ASSERT_TRUE(file.Load("<Levels><Level ComboCount=\"2\" WaveDistance=\"9\"/>"
                          "<Level ComboCount=\"3\" WaveDistance=\"10\"><Pattern Difficulty=\"1\" ObstacleType=\"1\"/></Level>"
                          "</Levels>"));
    // The level without a pattern leaves no empty place behind: the second one in the file becomes
    // levels[0].
    ASSERT_EQ(file.config.levels.size(), 1u);
    EXPECT_EQ(file.config.levels[0].comboCount, 3);
    // With its one level dropped, this file yields the built-in level and not the one kept from
    // the Load before, which had a combo count of 3.
    ASSERT_TRUE(file.Load("<Levels><Level ComboCount=\"2\" WaveDistance=\"-9\"/></Levels>"));
    ASSERT_EQ(file.config.levels.size(), 1u);
    ASSERT_EQ(file.config.levels[0].patterns.size(), 1u);
    EXPECT_EQ(file.config.levels[0].comboCount, 4);
    EXPECT_EQ(file.config.levels[0].patterns[0].difficulty, 2);
    EXPECT_EQ(file.config.levels[0].patterns[0].obstacleTypes, (std::array<bool, 4>{true, true, true, false}));
}

TEST(TrackFieldConfig, MoreThanFiftyLevelsOrPatternsAreIgnored) {
    std::string body = "<Levels>";
    // 53 levels of 52 patterns pass both limits at once; each list is cut at 50 by itself.
    for (int i = 0; i < 53; ++i) {
        body += "<Level ComboCount=\"1\" WaveDistance=\"1\">";
        for (int p = 0; p < 52; ++p) body += "<Pattern Difficulty=\"1\" ObstacleType=\"1\"/>";
        body += "</Level>";
    }
    ConfigFile file;
    ASSERT_TRUE(file.Load(body + "</Levels>"));
    EXPECT_EQ(file.config.levels.size(), 50u);
    EXPECT_EQ(file.config.levels[0].patterns.size(), 50u);
}

TEST(TrackFieldConfig, PoolSizesTakeTheirBaseAndAreHeldTo256) {
    ConfigFile file;
    // The three readers treat number bases differently. The milepost reader is decimal and stops
    // at the x of 0x10, giving 0. The others follow the prefix: 0x10 is 16 and 0x14 is 20.
    file.services.files[kPath] =
        "<song><Milepost><PostPoolSize>0x10</PostPoolSize><PostInterval>0</PostInterval></Milepost>"
        "<WaterWave><PoolSize>0x10</PoolSize></WaterWave>"
        "<Meteor><MaxCount>4000000000</MaxCount><InstanceCount>-1</InstanceCount><Degree>0x14</Degree></Meteor></song>";
    TQTrackFieldMilepostSettings posts;
    TQTrackFieldWaterWaveSettings waves;
    TQTrackFieldMeteorSettings meteors;
    ASSERT_TRUE(ReadMilepostSettings(file.services, kPath, posts));
    ASSERT_TRUE(ReadWaterWaveSettings(file.services, kPath, waves));
    ASSERT_TRUE(ReadMeteorSettings(file.services, kPath, meteors));
    EXPECT_EQ(posts.postPoolSize, 0u);        // decimal: "0x10" reads 0
    EXPECT_FLOAT_EQ(posts.postInterval, 50.0f);  // an interval of 0 is refused
    EXPECT_EQ(posts.initPostCount, 3u);       // absent: its default
    EXPECT_EQ(waves.poolSize, 16u);
    EXPECT_EQ(meteors.maxCount, 256u);
    // Read as unsigned, -1 becomes a huge number and so meets the upper limit instead of ending at
    // 0.
    EXPECT_EQ(meteors.instanceCount, 256u);
    EXPECT_EQ(meteors.degree, 20u);
    file.services.files[kPath] = "<song><Milepost><PostPoolSize>100000</PostPoolSize></Milepost></song>";
    ASSERT_TRUE(ReadMilepostSettings(file.services, kPath, posts));
    EXPECT_EQ(posts.postPoolSize, 256u);
}

// ---- The pattern generator.

TEST(TrackFieldPatterns, AGapWaveOfDifficultyTwentyOnSixLanesStartsAtZeroOneOrTwo) {
    TQTrackFieldConfig config;
    // The braces nest as list, level, then its patterns, followed by combo count and wave
    // distance. A pattern is a difficulty with four type flags.
    config.levels = {{{{20, {true, true, true, false}}}, 1, 10.0f}};
    std::set<int32_t> starts;
    for (int i = 0; i < 200; ++i) {
        config.ChoosePattern(1, 6);
        ASSERT_EQ(config.kind, kTrackFieldGapWave);
        // Four lanes out of six can start at 0, 1 or 2, as 6 - 4 = 2 is the last start that still
        // fits. The values add up to the same four.
        EXPECT_EQ(config.lastLane - config.firstLane + 1, 4);
        int32_t lit = 0;
        for (const auto& entry : config.lanes) lit += entry.value;
        EXPECT_EQ(lit, 4);
        starts.insert(config.firstLane);
    }
    // 200 draws are enough for all three starts to turn up, short of a freak run.
    EXPECT_EQ(starts, (std::set<int32_t>{0, 1, 2}));
}

// Eighteen points on six lanes is an obstacle wave that no count reaches
// (six high obstacles cost twelve), so every lane gets a low one, with or
// without type 2; twelve points with type 2 are six high obstacles.
TEST(TrackFieldPatterns, DifficultyEighteenIsAnObstacleWaveOfLowObstaclesWhateverTheTypes) {
    struct Row {
        int32_t difficulty;
        bool high;
        int32_t everyLane;
    };
    for (const Row& row : {Row{18, true, 1}, Row{18, false, 1}, Row{12, true, 2}, Row{12, false, 1}}) {
        // The trace number joins both inputs: 181 is difficulty 18 with type 2 allowed, 180 the
        // same without it.
        SCOPED_TRACE(row.difficulty * 10 + (row.high ? 1 : 0));
        TQTrackFieldConfig config;
        config.levels = {{{{row.difficulty, {true, true, row.high, false}}}, 1, 10.0f}};
        config.ChoosePattern(1, 6);
        EXPECT_EQ(config.kind, kTrackFieldObstacleWave);
        // A lane value of 1 is a low obstacle and 2 a high one. Twelve without type 2 cannot be
        // reached either, since six low ones make 6, so that row ends with a low one in every lane
        // as well.
        for (const auto& entry : config.lanes) EXPECT_EQ(entry.value, row.everyLane);
    }
}

TEST(TrackFieldPatterns, DifficultyTwoHasTwoCandidates) {
    TQTrackFieldConfig config;
    config.levels = {{{{2, {true, true, true, false}}}, 1, 10.0f}};
    std::set<std::array<int32_t, 3>> seen;
    for (int i = 0; i < 200; ++i) {
        config.ChoosePattern(1, 6);
        std::array<int32_t, 3> counts{};
        for (const auto& entry : config.lanes) {
            // The value is used as an index into counts below, so the bounds have to be asserted,
            // not just expected.
            ASSERT_GE(entry.value, 0);
            ASSERT_LE(entry.value, 2);
            ++counts[size_t(entry.value)];
        }
        seen.insert(counts);
    }
    // Each triple counts clear, low and high lanes. A low obstacle costs one point and a high one
    // two, so difficulty 2 is either two low ones, {4, 2, 0}, or a single high one, {5, 0, 1}.
    // Which lanes they stand in is left open.
    EXPECT_EQ(seen, (std::set<std::array<int32_t, 3>>{{4, 2, 0}, {5, 0, 1}}));
}

TEST(TrackFieldPatterns, TheTremoloIntroOnFourLanesGrowsFromLaneZeroAndEnds) {
    TQTrackFieldConfig config;
    config.StartTremoloIntro(4);
    std::vector<int32_t> lasts;
    // Each ChoosePattern takes the intro one step further and the last step switches it off, so
    // the loop ends by itself after four. While it is on, the level's own patterns are not drawn.
    while (config.IsTremoloIntroOn()) {
        config.ChoosePattern(1, 4);
        ASSERT_EQ(config.kind, kTrackFieldTremoloIntro);
        EXPECT_EQ(config.firstLane, 0);
        lasts.push_back(config.lastLane);
        // Stops the test if the intro never ends.
        ASSERT_LT(lasts.size(), 10u);
    }
    EXPECT_EQ(lasts, (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(TrackFieldPatterns, LevelsPastTheLastOrBelowOneDrawFromTheEnds) {
    TQTrackFieldConfig config;
    // The ends are told apart by kind: difficulty 0 is an obstacle wave with every lane clear, and
    // 19 is already a gap wave, where 18 is not.
    config.levels = {{{{0, {true, false, false, false}}}, 1, 10.0f},
                     {{{19, {true, true, true, false}}}, 1, 10.0f}};
    config.ChoosePattern(9, 6);
    EXPECT_EQ(config.kind, kTrackFieldGapWave);
    // Level 0 draws from the first level here, unlike GetWaveDistance and GetComboCount, which
    // give the last one for it.
    config.ChoosePattern(0, 6);
    EXPECT_EQ(config.kind, kTrackFieldObstacleWave);
    for (const auto& entry : config.lanes) EXPECT_EQ(entry.value, 0);
    config.levels.clear();  // nothing to draw from: the built-in level
    config.ChoosePattern(1, 6);
    EXPECT_EQ(config.kind, kTrackFieldObstacleWave);
    // ChoosePattern has put the built-in level into the list itself, so the list is no longer
    // empty after the call.
    EXPECT_EQ(config.levels.size(), 1u);
}

}  // namespace
