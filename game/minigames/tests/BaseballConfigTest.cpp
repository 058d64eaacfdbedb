// The baseball game's configuration file: its values, its note ranges and
// what it does with values it cannot use.
#include <gtest/gtest.h>

#include <string>

#include "game/minigames/baseball/BaseballConfig.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

// Checks how the baseball configuration is loaded and queried, using XML built in memory.
// BaseballRangeText holds the attributes of one note range as raw text, BaseballRange turns it
// into an element, and BaseballFile wraps such elements in a complete file. Most tests store that
// text in a RecordingMinigameServices under a file name, load it by the same name and compare the
// fields or the lookups. Others call the list parser, the bend draw, the path or the tempo
// functions directly, without a file.
struct BaseballRangeText {
    std::string maxLevel = "-1";
    std::string strings[6] = {"1", "", "", "", "", ""};
    std::string minTempo = "1", maxTempo = "1", curve = "0";
    std::string one = "0", two = "0", three = "0";
};

// Values are pasted in as they are, without escaping, so a test can pass malformed numbers but not
// quotes or angle brackets.
std::string BaseballRange(const BaseballRangeText& r) {
    // The first and last names differ only in the case of the letter, so index 0 and index 5 are
    // told apart only if the names are matched with case.
    static const char* names[6] = {"E-String", "A-String", "D-String",
                                   "G-String", "B-String", "e-String"};
    std::string text = "<NoteRange MaxLevel=\"" + r.maxLevel + "\" MinTempoLevel=\"" + r.minTempo +
                       "\" MaxTempoLevel=\"" + r.maxTempo + "\" CurveBallPer=\"" + r.curve + "\">";
    for (int s = 0; s < 6; ++s) {
        text += std::string("<") + names[s] + " AvailableFrets=\"" + r.strings[s] + "\"/>";
    }
    text += "<BendLevelPercent LevelOne=\"" + r.one + "\" LevelTwo=\"" + r.two +
            "\" LevelThree=\"" + r.three + "\"/></NoteRange>";
    return text;
}

// Only the home run cap, the single's fly time and the input delay can be varied, one from each
// group of settings. The other values are fixed, and the tests that compare against them depend on
// these literals.
std::string BaseballFile(const std::string& ranges, const std::string& homeRunCap = "0.1",
                         const std::string& single = "1.5", const std::string& delay = "0.2") {
    return "<song><BaseballConfig InputDelay=\"" + delay +
           "\" BendInputDelay=\"0.3\" BeatHintTimes=\"3\">"
           "<BallFlyTime Single=\"" +
           single +
           "\" Double=\"1.6\" Triple=\"1.7\" Homerun=\"2.5\"/>"
           "</BaseballConfig><TimeCapConfig>"
           "<NormalDetectionForFastBall HomeRunTimeCap=\"" +
           homeRunCap +
           "\" TripleTimeCap=\"0.2\" DoubleTimeCap=\"0.3\" SingleTimeCap=\"0.4\"/>"
           "<BendDetectionForCurveBall HomeRunTimeCap=\"0.15\" TripleTimeCap=\"0.25\" "
           "DoubleTimeCap=\"0.35\" SingleTimeCap=\"0.45\"/></TimeCapConfig>"
           "<NoteRanges>" +
           ranges + "</NoteRanges></song>";
}

TEST(BaseballConfig, TheFileGivesEveryValueInItsSlot) {
    RecordingMinigameServices services;
    BaseballRangeText first;
    first.maxLevel = "3";
    first.strings[0] = "2, 3 5";
    first.minTempo = "2";
    first.maxTempo = "4";
    first.curve = "30";
    first.one = "50";
    first.two = "30";
    first.three = "20";
    // The second range keeps its default MaxLevel of -1, and its presence makes the expected range
    // count 2.
    services.files["b.xml"] =
        BaseballFile(BaseballRange(first) + BaseballRange(BaseballRangeText{}));
    TQBaseballConfig config;
    ASSERT_TRUE(config.Load(services, "b.xml"));
    EXPECT_FLOAT_EQ(config.inputDelay, 0.2f);
    EXPECT_FLOAT_EQ(config.bendInputDelay, 0.3f);
    EXPECT_EQ(config.beatHintTimes, 3);
    // Fly times are looked up by number of bases, from 1 for a single to 4 for a home run.
    EXPECT_FLOAT_EQ(config.FlyTime(1), 1.5f);
    EXPECT_FLOAT_EQ(config.FlyTime(2), 1.6f);
    EXPECT_FLOAT_EQ(config.FlyTime(3), 1.7f);
    EXPECT_FLOAT_EQ(config.FlyTime(4), 2.5f);
    EXPECT_FLOAT_EQ(config.HomeRunCap(1.0f, false), 0.1f);
    // The first argument scales the cap: 0.4 x 0.5 = 0.2 here, and 0.35 x 2 = 0.7 for the curve
    // ball's double below. The factor of 1 in the home run checks shows the file's value
    // unchanged.
    EXPECT_FLOAT_EQ(config.SingleCap(0.5f, false), 0.2f);
    EXPECT_FLOAT_EQ(config.HomeRunCap(1.0f, true), 0.15f);
    EXPECT_FLOAT_EQ(config.DoubleCap(2.0f, true), 0.7f);
    EXPECT_FLOAT_EQ(config.InputDelayFor(true), 0.3f);
    EXPECT_FLOAT_EQ(config.InputDelayFor(false), 0.2f);
    ASSERT_EQ(config.rangeCount, 2);
    const TQBaseballNoteRange& range = config.ranges[0];
    EXPECT_EQ(range.maxLevel, 3);
    // "2, 3 5" reads as three frets.
    EXPECT_EQ(range.frets[0][0], 2);
    EXPECT_EQ(range.frets[0][1], 3);
    EXPECT_EQ(range.frets[0][2], 5);
    // The slot after the last listed fret stays 0.
    EXPECT_EQ(range.frets[0][3], 0);
    EXPECT_EQ(range.stringCount, 1);
    EXPECT_EQ(range.maxFretCount, 3);
    EXPECT_EQ(range.minTempoLevel, 2);
    EXPECT_EQ(range.maxTempoLevel, 4);
    EXPECT_EQ(range.curveBallPercent, 30);
    EXPECT_EQ(range.bendLevelThree, 20);
}

// The string count is the position of the highest string with frets, not the number of strings
// that have any. Frets on strings 1, 2 and 4 give 4, and a single fret on the sixth string gives
// 6. The fret count is the length of the longest list, so lists of two and three give 3.
TEST(BaseballConfig, StringCountAndLongestListFollowTheListedStrings) {
    struct Case {
        const char* name;
        std::string strings[6];
        int32_t stringCount, maxFretCount;
    };
    const Case cases[] = {
        {"G lists two, B and e none", {"1", "2", "", "4, 5", "", ""}, 4, 2},
        {"three and two", {"3 5", "1, 2, 4", "", "", "", ""}, 2, 3},
        {"only the top string", {"", "", "", "", "", "7"}, 6, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMinigameServices services;
        BaseballRangeText r;
        for (int s = 0; s < 6; ++s) r.strings[s] = c.strings[s];
        services.files["b.xml"] = BaseballFile(BaseballRange(r));
        TQBaseballConfig config;
        ASSERT_TRUE(config.Load(services, "b.xml"));
        EXPECT_EQ(config.ranges[0].stringCount, c.stringCount);
        EXPECT_EQ(config.ranges[0].maxFretCount, c.maxFretCount);
    }
}

// Each range lists a different fret, so the fret that comes back tells which range was chosen.
// MaxLevel is inclusive: level 2 still gets the first range and level 3 the second, while 6 and
// 500 both land in the range marked -1.
TEST(BaseballConfig, LevelsPastEveryMaxLevelAreServedByTheOpenRange) {
    RecordingMinigameServices services;
    BaseballRangeText low, middle, open;
    low.maxLevel = "2";
    low.strings[0] = "1";
    middle.maxLevel = "5";
    middle.strings[0] = "2";
    open.maxLevel = "-1";
    open.strings[0] = "3";
    services.files["b.xml"] =
        BaseballFile(BaseballRange(low) + BaseballRange(middle) + BaseballRange(open));
    TQBaseballConfig config;
    ASSERT_TRUE(config.Load(services, "b.xml"));
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {2, 1}, {3, 2}, {5, 2}, {6, 3}, {500, 3}};
    for (const auto& [level, fret] : cases) {
        SCOPED_TRACE(level);
        EXPECT_EQ(config.FindNoteRange(level).frets[0][0], fret);
    }
}

// The three percentages add up along a draw of 1..100: 1..30 is level one, 31..60 level two and
// 61..90 level three. The cases sit on both sides of each border, and 91 and 95 fall past the sum
// of 90.
TEST(BaseballConfig, BendDrawsPastTheSumGiveNoBend) {
    TQBaseballNoteRange range;
    range.bendLevelOne = 30;
    range.bendLevelTwo = 30;
    range.bendLevelThree = 30;
    // Find seeds whose first draw is each r and check the level it gives.
    const std::pair<int32_t, int32_t> cases[] = {{1, 1},  {30, 1}, {31, 2}, {60, 2},
                                                 {61, 3}, {90, 3}, {91, 0}, {95, 0}};
    for (const auto& [r, level] : cases) {
        SCOPED_TRACE(r);
        uint32_t seed = 1;
        // Tries seeds upwards until one gives the wanted first draw. The formula has to match the
        // one PickBendLevel applies to its draw, or the expected levels no longer fit.
        for (;; ++seed) {
            tov::SRand(seed);
            if ((tov::CRand() % 100) + 1 == r) break;
        }
        // The search has already used up the first draw of this seed, so the generator is seeded
        // again to let PickBendLevel see the same number.
        tov::SRand(seed);
        EXPECT_EQ(range.PickBendLevel(), level);
    }
}

TEST(BaseballConfig, TheBassFileHasBassConfigInItsName) {
    // Both instruments share the folder; only the file name differs.
    EXPECT_EQ(TQBaseballConfig::Path(false),
              tov::utf8string("Data\\TQAssets\\TQ_ZazoDoror\\BaseBall\\Baseball_Config.xml"));
    EXPECT_EQ(TQBaseballConfig::Path(true),
              tov::utf8string("Data\\TQAssets\\TQ_ZazoDoror\\BaseBall\\Baseball_BassConfig.xml"));
}

TEST(BaseballConfig, ListsOfAnyLengthKeepTheirFirstTwentyTwoNumbers) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> values;
    };
    std::string longText;
    // Twenty numbers take 71 characters with their separators, so 200 of them make 710. The values
    // run from 1 to 20 and repeat, so the 22 kept ones are 1..20 followed by 1 and 2.
    for (int i = 0; i < 200; ++i) longText += std::to_string(i % 20 + 1) + ", ";
    std::vector<int32_t> first22;
    for (int i = 0; i < 22; ++i) first22.push_back(i % 20 + 1);
    const Case cases[] = {
        {"commas and spaces", "2, 3 5", {2, 3, 5}},
        {"words skipped", "4 x 6, -, +7", {4, 6, 7}},
        {"empty", "", {}},
        {"far past 256 characters", longText, first22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t out[22 + 1] = {};
        out[22] = 12345;  // a guard past the capacity
        const int32_t count = TQParseIntList(c.text.c_str(), out, 22);
        // Must be fatal, because the loop below indexes the expected values by the returned count.
        ASSERT_EQ(count, int32_t(c.values.size()));
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(out[i], c.values[size_t(i)]);
        EXPECT_EQ(out[22], 12345);
    }
}

TEST(BaseballConfig, UnusableTimesAreRefusedAndZeroKept) {
    for (const char* bad : {"nan", "inf", "-0.5", "1e50"}) {
        SCOPED_TRACE(bad);
        RecordingMinigameServices services;
        services.files["b.xml"] = BaseballFile(BaseballRange(BaseballRangeText{}), bad, bad, bad);
        TQBaseballConfig config;
        ASSERT_TRUE(config.Load(services, "b.xml"));
        EXPECT_EQ(config.homeRunCap, 0.0f);
        EXPECT_EQ(config.flySingle, 0.0f);
        EXPECT_EQ(config.inputDelay, 0.0f);
        EXPECT_FLOAT_EQ(config.tripleCap, 0.2f);
    }
}

// Out-of-range frets are dropped from the list, whereas out-of-range percentages are pulled to a
// limit: -5 becomes 0, 150 becomes 100 and a curve value of 500 becomes 101. Tempo limits given as
// 40 and -3 come out in rising order as 1 and 19.
TEST(BaseballConfig, RangeValuesAreHeldToWhatThePitchesCanUse) {
    RecordingMinigameServices services;
    BaseballRangeText r;
    r.strings[0] = "0, 30, -2, 4";  // only 0 and 4 are on the neck
    r.minTempo = "40";
    r.maxTempo = "-3";
    r.curve = "500";
    r.one = "-5";
    r.two = "150";
    r.three = "20";
    services.files["b.xml"] = BaseballFile(BaseballRange(r));
    TQBaseballConfig config;
    ASSERT_TRUE(config.Load(services, "b.xml"));
    const TQBaseballNoteRange& range = config.ranges[0];
    EXPECT_EQ(range.frets[0][0], 0);
    EXPECT_EQ(range.frets[0][1], 4);
    EXPECT_EQ(range.maxFretCount, 2);
    EXPECT_EQ(range.minTempoLevel, 1);
    EXPECT_EQ(range.maxTempoLevel, 19);
    EXPECT_EQ(range.curveBallPercent, 101);
    EXPECT_EQ(range.bendLevelOne, 0);
    EXPECT_EQ(range.bendLevelTwo, 100);
    // The tempo is drawn at random, so many draws are sampled and only their bounds are checked.
    for (int i = 0; i < 200; ++i) {
        const int32_t tempo = config.PickTempoLevel(1);
        ASSERT_GE(tempo, 1);
        ASSERT_LE(tempo, 19);
    }
}

// The first range would cover level 1 through its MaxLevel of 4, but it lists nothing except fret
// 0 and is not stored. Level 1 therefore gets the second range, recognised by fret 6 on the second
// string.
TEST(BaseballConfig, RangesWithoutAPitchableFretArePassedOver) {
    RecordingMinigameServices services;
    BaseballRangeText zeroOnly, good;
    zeroOnly.maxLevel = "4";
    zeroOnly.strings[0] = "0, 0";
    good.strings[1] = "6";
    services.files["b.xml"] = BaseballFile(BaseballRange(zeroOnly) + BaseballRange(good));
    TQBaseballConfig config;
    ASSERT_TRUE(config.Load(services, "b.xml"));
    ASSERT_EQ(config.rangeCount, 1);
    EXPECT_EQ(config.FindNoteRange(1).frets[1][0], 6);
}

TEST(BaseballConfig, RangesPastThirtyAreIgnoredAndASecondLoadStartsOver) {
    RecordingMinigameServices services;
    std::string ranges;
    for (int i = 0; i < 35; ++i) {
        BaseballRangeText r;
        // The open range comes last, at position 35, so it is among those ignored; the stored ones
        // end at levels 1 to 30.
        r.maxLevel = i == 34 ? "-1" : std::to_string(i + 1);
        r.strings[0] = std::to_string(i % 20 + 1);
        ranges += BaseballRange(r);
    }
    services.files["b.xml"] = BaseballFile(ranges);
    TQBaseballConfig config;
    ASSERT_TRUE(config.Load(services, "b.xml"));
    EXPECT_EQ(config.rangeCount, 30);
    ASSERT_TRUE(config.Load(services, "b.xml"));
    EXPECT_EQ(config.rangeCount, 30);
    // Loading the long file twice cannot show that the ranges were cleared, since appending would
    // stop at 30 as well. A file with one range can: the count has to fall to 1.
    services.files["c.xml"] = BaseballFile(BaseballRange(BaseballRangeText{}));
    ASSERT_TRUE(config.Load(services, "c.xml"));
    EXPECT_EQ(config.rangeCount, 1);
}

// A false result from Load still leaves the configuration playable, with one range that has no
// upper level and at least one pitchable fret.
TEST(BaseballConfig, AFileWithoutRangesPlaysTheBuiltInRange) {
    struct Case {
        const char* name;
        const char* file;
    };
    const Case cases[] = {{"missing", nullptr}, {"no song", "<root/>"}, {"no ranges", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMinigameServices services;
        // A null entry stores no file at all, and an entry without text is replaced by a complete
        // file whose range list has no elements. The three cases thus fail at different depths:
        // file, root element and ranges.
        if (c.file != nullptr) services.files["b.xml"] = *c.file ? c.file : BaseballFile("");
        TQBaseballConfig config;
        EXPECT_FALSE(config.Load(services, "b.xml"));
        ASSERT_EQ(config.rangeCount, 1);
        EXPECT_TRUE(config.FindNoteRange(7).HasPitchableFret());
        EXPECT_EQ(config.FindNoteRange(7).maxLevel, -1);
    }
}

// A period is 60 seconds divided by the beats per minute, and levels just outside 1..19 give
// exactly 0. The ratio compares a level's period with that of level 1, so level 19 gives 70 / 142,
// about 0.49.
TEST(BaseballConfig, TheBeatPeriodsRunFromSeventyToOneHundredFortyTwoBeats) {
    EXPECT_FLOAT_EQ(BaseballBeatPeriod(1), 60.0f / 70.0f);
    EXPECT_FLOAT_EQ(BaseballBeatPeriod(19), 60.0f / 142.0f);
    EXPECT_EQ(BaseballBeatPeriod(0), 0.0f);
    EXPECT_EQ(BaseballBeatPeriod(20), 0.0f);
    EXPECT_FLOAT_EQ(BaseballTempoRatio(1), 1.0f);
    EXPECT_NEAR(BaseballTempoRatio(19), 70.0f / 142.0f, 1e-6f);
}

}  // namespace
