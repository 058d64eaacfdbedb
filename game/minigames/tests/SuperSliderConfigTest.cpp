// The block slider's configuration: the game settings with their 16-bit
// rule and the board's limits, the level table with its fixed-colour rule,
// and the board's tuning lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::FileParts;
using slidertest::Scene;

namespace {

// Builds one Level element that has every attribute the table demands, so a test adds only the
// part it is about through extra. Tests also cut or swap pieces of this text by searching for
// literals such as score="0" and counting their characters. Changing a value here means changing
// those literals and counts too, since a failed search makes std::string throw.
std::string SliderLevel(const std::string& extra) {
    return "<Level level=\"1\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
           "bottom_blocks_interval=\"1\" bottom_spawn=\"0.5\" bottom_duplicate=\"0.2\" "
           "colorful_interval=\"100\" score=\"0\" " + extra + "/>";
}

// Strictly rising values let two bound checks cover all three strings: the first must be at least
// 1 and the last at most highest. The size is tested first, so a list of another length is turned
// down before any element is read.
bool IsSliderTriple(const std::vector<int32_t>& strings, int32_t highest) {
    return strings.size() == 3 && strings[0] >= 1 && strings[0] < strings[1] &&
           strings[1] < strings[2] && strings[2] <= highest;
}

}  // namespace

TEST(SuperSliderConfig, IntegersAreTakenModulo65536) {
    FileParts parts;
    // 65537 is 65536 + 1 and so reads as 1, while -1 wraps round to the top value, 65535. Neither
    // makes the file fail, as these two settings have no board limit to break.
    parts.settings["LevelUpNeedExplosion"] = "65537";
    parts.settings["MaxLevel"] = "-1";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    EXPECT_EQ(scene.slider->config.levelUpNeedExplosion, 1);
    EXPECT_EQ(scene.slider->config.maxLevel, 65535);
    // The scene applies the configuration to the board, so the board must hold the reduced 1 and
    // not the 65537 of the text.
    EXPECT_EQ(scene.board().levelUpExplosions, 1);
    // A setting with a fraction is outside the 16-bit rule: the fixture's 1.5 arrives whole.
    EXPECT_FLOAT_EQ(scene.slider->centerScoreDisappearTime, 1.5f);
}

TEST(SuperSliderConfig, SizesPastTheBoardAreRefusedNamingTheKey) {
    const struct {
        const char* key;
        const char* value;
        // The keys come in pairs around their limits: 30 columns, 20 rows and 9 pre-rows are the
        // largest sizes read, and one more of any of them refuses the file. The -1 is therefore
        // refused for being too large, not for being negative.
        bool read;
    } kCases[] = {{"ColumnNumber", "30", true},  {"ColumnNumber", "31", false},
                  {"RowNumber", "20", true},     {"RowNumber", "21", false},
                  {"PreRowNumber", "9", true},   {"PreRowNumber", "10", false},
                  {"RowNumber", "-1", false}};  // wraps to 65535
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        FileParts parts;
        parts.settings[c.key] = c.value;
        Scene scene(parts);
        EXPECT_EQ(scene.read, c.read);
        // The board exists exactly when the read succeeded. The scene stops its set-up after a
        // failed read, which is why the slider can still be asked here.
        EXPECT_EQ(scene.slider->board != nullptr, c.read);
    }
}

TEST(SuperSliderConfig, AMissingOrNonFiniteSettingRefusesTheFile) {
    // Two ways to fail. A value of "-" makes the fixture leave the element out altogether, and the
    // others are present but not finite numbers. 1e999 looks like an ordinary number, yet it is
    // beyond the range of a double and so belongs with inf.
    const struct {
        const char* key;
        const char* value;
    } kCases[] = {{"GameTime", "-"},          {"CenterScoreDisappearTime", "-"},
                  {"CubeScale", "nan"},       {"TimeHesitate", "inf"},
                  {"NewArrivalIdleTime", "1e999"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.value);
        FileParts parts;
        parts.settings[c.key] = c.value;
        Scene scene(parts);
        EXPECT_FALSE(scene.read);
        EXPECT_EQ(scene.slider->board, nullptr);
    }
}

TEST(SuperSliderConfig, ProbabilitiesAreClampedIntoZeroToOne) {
    FileParts parts;
    parts.settings["SpawnMostColorCubePossibility"] = "1.5";
    parts.levels = SliderLevel("available_string=\"1\"");
    // The counts 18 and 22 are the lengths of the two attributes searched for, bottom_spawn="0.5"
    // and bottom_duplicate="0.2". A wrong count would leave a stray quote or eat the next
    // attribute, and the level would then fail for a reason this test is not about.
    parts.levels.replace(parts.levels.find("bottom_spawn=\"0.5\""), 18, "bottom_spawn=\"-2\"");
    parts.levels.replace(parts.levels.find("bottom_duplicate=\"0.2\""), 22,
                         "bottom_duplicate=\"7\"");
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    // Values outside the range go to the nearer end and do not refuse the file: 1.5 and 7 become
    // 1, and -2 becomes 0.
    EXPECT_FLOAT_EQ(scene.board().tuning.spawnMostColourProbability, 1.0f);
    EXPECT_FLOAT_EQ(scene.board().levelTable.levels[0].bottomSpawn, 0.0f);
    EXPECT_FLOAT_EQ(scene.board().levelTable.levels[0].bottomDuplicate, 1.0f);
}

TEST(SuperSliderConfig, LevelListsReadTheirCommaSeparatedParts) {
    // The first row is the plain case. In the second a single position serves as both first and
    // last, and a level without available_string has an empty list. The third drops 0 and 7, which
    // are no strings of a six-string instrument, and a missing position reads as 0 to 0. The
    // fourth runs with class 2 and four strings, so 5 and 6 go and 1 and 4 stay.
    const struct {
        int32_t guitarClass;
        const char* attributes;
        std::vector<int32_t> strings;
        int32_t first, last;
    } kCases[] = {
        {0, "available_string=\"2,5,6\" bottom_available_position=\"3,7\"", {2, 5, 6}, 3, 7},
        {0, "bottom_available_position=\"5\"", {}, 5, 5},
        {0, "available_string=\"0,2,7\"", {2}, 0, 0},
        {2, "available_string=\"1,4,5,6\"", {1, 4}, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attributes);
        FileParts parts;
        parts.levels = SliderLevel(c.attributes);
        // The class goes in with the scene, which sets the string count before it reads the text.
        // The filtering of the strings depends on that order.
        Scene scene(parts, c.guitarClass);
        ASSERT_TRUE(scene.read);
        const SuperSlider_LevelSetting& level = scene.board().levelTable.levels.at(0);
        EXPECT_EQ(level.availableStrings, c.strings);
        EXPECT_EQ(level.bottomPositionFirst, c.first);
        EXPECT_EQ(level.bottomPositionLast, c.last);
    }
}

TEST(SuperSliderConfig, ALevelWithoutARequiredAttributeEndsTheTable) {
    FileParts parts;
    std::string broken = SliderLevel("");
    // Takes out the nine characters of score="0", leaving a well-formed element that lacks one
    // required attribute.
    broken.erase(broken.find("score=\"0\""), 9);
    // The broken level stands between two good ones. Reading stops at it, so the table keeps the
    // first and never gets the third.
    parts.levels = SliderLevel("available_string=\"1,2\"") + broken + SliderLevel("");
    parts.fixed = "<Enabled>1</Enabled><BeginLevel>1</BeginLevel><ColorNumber>3</ColorNumber>"
                  "<ChangeCubeToAvailableColor>1</ChangeCubeToAvailableColor>";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    ASSERT_EQ(scene.board().levelTable.levels.size(), 1u);
    // The text switches the fixed colours on from level 1, but a table ended early does not get as
    // far as that rule. The first level thus keeps its own two strings and is dealt no triple.
    EXPECT_FALSE(scene.board().levelTable.fixedColoursEnabled);
    EXPECT_EQ(scene.board().levelTable.levels[0].availableStrings, (std::vector<int32_t>{1, 2}));
}

TEST(SuperSliderConfig, NoLevelsStillReadsTheFixedColours) {
    FileParts parts;
    // An empty level section is not the same as a broken level: nothing ends the reading early, so
    // the fixed-colour rule after it is still taken.
    parts.levels = "";
    parts.fixed = "<Enabled>1</Enabled><BeginLevel>2</BeginLevel><ColorNumber>4</ColorNumber>"
                  "<ChangeCubeToAvailableColor>1</ChangeCubeToAvailableColor>";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    const SuperSlider_LevelTable& table = scene.board().levelTable;
    EXPECT_TRUE(table.levels.empty());
    EXPECT_TRUE(table.fixedColoursEnabled);
    EXPECT_EQ(table.fixedColoursBeginLevel, 2);
    EXPECT_EQ(table.colourNumber, 4);
    EXPECT_TRUE(table.changeCubeToAvailableColour);
    // The board's level queries still answer, with no strings.
    EXPECT_TRUE(table.GetAvailableStrings(-1).empty());
}

TEST(SuperSliderConfig, FixedColoursDealDifferingTriplesFromTheBeginLevel) {
    const struct {
        int32_t guitarClass;
        int32_t beginLevel;
        int32_t highest;
    } kCases[] = {{0, 3, 6}, {2, 3, 4}, {0, 1, 6}, {2, 0, 4}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "class " << c.guitarClass << " begin " << c.beginLevel);
        FileParts parts;
        parts.levels.clear();
        // All eight elements say level="1", so the begin level has to be measured by place in the
        // table and not by that attribute. Their two-string list can't be mistaken for a dealt
        // triple, which has three.
        for (int i = 0; i < 8; ++i) parts.levels += SliderLevel("available_string=\"1,2\"");
        parts.fixed = "<Enabled>1</Enabled><BeginLevel>" + std::to_string(c.beginLevel) +
                      "</BeginLevel><ColorNumber>3</ColorNumber>"
                      "<ChangeCubeToAvailableColor>0</ChangeCubeToAvailableColor>";
        Scene scene(parts, c.guitarClass);
        ASSERT_TRUE(scene.read);
        const auto& levels = scene.board().levelTable.levels;
        for (size_t i = 0; i < levels.size(); ++i) {
            SCOPED_TRACE(i);
            // Indices count from 0 and the begin level from 1. With a begin level of 3, indices 0
            // and 1 keep their strings, and index 2 (2 + 1 = 3) is the first to be dealt.
            if (int32_t(i) + 1 < c.beginLevel) {
                EXPECT_EQ(levels[i].availableStrings, (std::vector<int32_t>{1, 2}));
                continue;
            }
            EXPECT_TRUE(IsSliderTriple(levels[i].availableStrings, c.highest));
            // Neighbours must differ, so a new level always changes the strings in play. At the
            // begin level the neighbour before may still be the undealt {1, 2}; from the next
            // level on, two triples are compared.
            if (i > 0) {
                EXPECT_NE(levels[i].availableStrings, levels[i - 1].availableStrings);
            }
        }
    }
}

TEST(SuperSliderConfig, MoreThan64LevelsAreIgnored) {
    FileParts parts;
    parts.levels.clear();
    // Six levels more than the table takes. The surplus is dropped and the file is still accepted.
    for (int i = 0; i < 70; ++i) parts.levels += SliderLevel("");
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    EXPECT_EQ(scene.board().levelTable.levels.size(), 64u);
}

TEST(SuperSliderConfig, BoardListsSkipElementsWithoutTheirAttribute) {
    FileParts parts;
    // The element without its attribute sits in the middle, so the test tells skipping from
    // stopping: 9 and 2.5 come after the gap and must still arrive. The times also show that file
    // order is kept, with 5 before 2.5.
    parts.bubbles = "<Level min_block_number=\"4\"/><Level/><Level min_block_number=\"9\"/>";
    parts.growUp = "<Time time=\"5\"/><Time/><Time time=\"2.5\"/>";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    EXPECT_EQ(scene.board().tuning.bubbleLevels, (std::vector<int32_t>{4, 9}));
    // This list was not replaced, so it holds the fixture's own 3 and 6.
    EXPECT_EQ(scene.board().tuning.distortionLevels, (std::vector<int32_t>{3, 6}));
    EXPECT_EQ(scene.board().tuning.growUpTimes, (std::vector<float>{5.0f, 2.5f}));
}

TEST(SuperSliderConfig, TheTriplesAreEverySubsetInOrder) {
    const auto& guitar = SuperSliderGuitarTriples();
    EXPECT_EQ(guitar.front(), (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(guitar[1], (std::array<int32_t, 3>{1, 2, 4}));
    // In rising order {1, 2, 3} to {1, 2, 6} fill places 0 to 3, so {1, 3, 4} comes at 4. Four
    // bass strings give just two triples that start with 1, 2, which puts the same triple at 2.
    EXPECT_EQ(guitar[4], (std::array<int32_t, 3>{1, 3, 4}));
    EXPECT_EQ(guitar.back(), (std::array<int32_t, 3>{4, 5, 6}));
    EXPECT_TRUE(std::is_sorted(guitar.begin(), guitar.end()));
    EXPECT_EQ(SuperSliderBassTriples()[2], (std::array<int32_t, 3>{1, 3, 4}));
}

TEST(SuperSliderConfig, MarkersNumberedPastTheFortySlotsAreSkipped) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    const auto& listed = scene.world.Find(scene.game)->lists[0x1DCE0D84];
    ASSERT_EQ(listed.size(), 42u);
    for (size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        // The list has 42 entries for 40 slots. The first 40 are scaled to 0.1 and stored, while
        // the last two keep their scale of 1. The same test keeps the loop from indexing the
        // markers past their end.
        const bool kept = i < 40;
        EXPECT_EQ(scene.world.Find(listed[i])->scale, kept ? 0.1f : 1.0f);
        if (kept) {
            EXPECT_EQ(scene.board().markers[i], listed[i]);
        }
    }
}

TEST(SuperSliderConfig, TheGameReadsItsFileThroughThePort) {
    RecordingSuperSliderWorld world;
    RecordingMinigameServices services;
    SuperSlider slider(world, &services, world.AddGameEntity(), 0);
    const tov::utf8string path = superslider::ConfigPath(true);
    EXPECT_NE(std::string(path.c_str()).find("SuperSlider_BassConfig.xml"), std::string::npos);
    // The services hold no file under this path yet, so the read fails and makes no board. The
    // same slider reads successfully below once the file is there: a failed read does not spoil a
    // later one.
    EXPECT_FALSE(slider.ReadConfig(path.c_str()));
    EXPECT_EQ(slider.board, nullptr);
    services.files[path.c_str()] = slidertest::SliderFile(FileParts{});
    ASSERT_TRUE(slider.ReadConfig(path.c_str()));
    ASSERT_NE(slider.board, nullptr);
    EXPECT_EQ(slider.config.rowNumber, 12);
    EXPECT_EQ(slider.board->levelTable.levels.size(), 2u);
    // The text is well-formed but has another root element, so it is refused. A fresh slider is
    // used because the first one already has a board.
    services.files[path.c_str()] = "<Other/>";
    SuperSlider other(world, &services, world.AddGameEntity(), 0);
    EXPECT_FALSE(other.ReadConfig(path.c_str()));
}
