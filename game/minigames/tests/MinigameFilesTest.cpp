// The number rules, the configuration readers and the message factory.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/MinigameScoreTable.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// Leading blanks and a sign are accepted, and reading stops at the first character that is not a
// digit. So "12abc" gives 12, "0x1F" gives the 0 before the x, and text without digits gives 0.
// Values too large for 32 bits stop at the nearest limit and do not wrap.
TEST(MinigameNumbers, DecimalIntegersSaturate) {
    struct Case {
        const char* text;
        int32_t value;
    };
    for (const Case& c : {Case{"42", 42}, Case{"  -17", -17}, Case{"12abc", 12}, Case{"abc", 0},
                          Case{"", 0}, Case{"99999999999", std::numeric_limits<int32_t>::max()},
                          Case{"-99999999999", std::numeric_limits<int32_t>::min()},
                          Case{"2147483647", 2147483647}, Case{"0x1F", 0}, Case{"+8", 8}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(minigames::ReadDecimalInt(c.text), c.value);
    }
    // Here the prefix chooses the base: 0x1F is 16 + 15 = 31, and the leading zero makes 010
    // octal, which is 8.
    EXPECT_EQ(minigames::ReadAnyBaseInt("0x1F"), 31);
    EXPECT_EQ(minigames::ReadAnyBaseInt("010"), 8);
    EXPECT_EQ(minigames::ReadAnyBaseInt("99999999999"), std::numeric_limits<int32_t>::max());
    // The result always lies in 0 to 65535. 65537 - 65536 is 1, and -1 wraps up to 65535, where
    // the % operator of C++ would keep the minus sign.
    EXPECT_EQ(minigames::Modulo16(65537), 1);
    EXPECT_EQ(minigames::Modulo16(-1), 65535);
}

TEST(MinigameNumbers, RealsReadInTheCLocaleAndNonFiniteAsZero) {
    struct Case {
        const char* text;
        float value;
    };
    // 1e300 does not fit a float and is read as 0, not as infinity or the largest float. "0x10"
    // also gives 0, because hexadecimal notation, which strtof would accept, is not read here.
    const Case cases[] = {{"1.5", 1.5f},   {" -0.25x", -0.25f}, {"nan", 0.0f}, {"inf", 0.0f},
                          {"-INF", 0.0f},  {"1e300", 0.0f},     {"abc", 0.0f}, {"3", 3.0f},
                          {".5", 0.5f},    {"0x10", 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(minigames::ReadDecimalFloat(c.text), c.value);
    }
    // A process locale with a decimal comma does not change the reading.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
        EXPECT_FLOAT_EQ(minigames::ReadDecimalFloat("2.75"), 2.75f);
        std::setlocale(LC_NUMERIC, "C");
    }
}

// ---- Configuration files.

const char* kConfig =
    "<CheckGame><GameConfig><Speed>3</Speed><Gravity>9.5</Gravity><Lives>7</Lives>"
    "<Bonus>12abc</Bonus></GameConfig></CheckGame>"
    "<DefaultLeaderboard AchievementScore=\"5000\"><Rank1 Name=\"Ace\" Score=\"900\" InARow=\"4\"/>"
    "<Rank5 Score=\"55\"/>"
    "<Rank10 Name=\"Last\" Score=\"10\"/></DefaultLeaderboard>";

// Every field starts at -1, a value the configuration text never holds, so a field that was not
// written can be told from one that was read.
struct ConfigValues {
    int32_t speed = -1;
    float gravity = -1.0f;
    int32_t lives = -1;
    int32_t bonus = -1;
    // The keys point into this object, so it must outlive the read that uses them. Gravity leaves
    // the integer pointer null and gives a float pointer instead. The third name can be replaced
    // to make the list miss at that place.
    std::vector<minigames::ConfigKey> Keys(const char* third = "Lives") {
        return {{"Speed", &speed}, {"Gravity", nullptr, &gravity}, {third, &lives},
                {"Bonus", &bonus}};
    }
};

TEST(MinigameConfig, ReadsKeysInOrderUntilTheFirstMissingOne) {
    RecordingMinigameServices services;
    services.files["c.xml"] = kConfig;
    ConfigValues all;
    EXPECT_EQ(minigames::ReadGameConfig(services, "c.xml", "CheckGame", all.Keys()), 4);
    EXPECT_EQ(all.speed, 3);
    EXPECT_FLOAT_EQ(all.gravity, 9.5f);
    EXPECT_EQ(all.lives, 7);
    EXPECT_EQ(all.bonus, 12);
    ConfigValues misspelt;
    // Speed and Gravity are read before "Lifes" fails, hence 2. Bonus is in the file, but it comes
    // after the missing key and keeps its -1.
    EXPECT_EQ(minigames::ReadGameConfig(services, "c.xml", "CheckGame", misspelt.Keys("Lifes")),
              2);
    EXPECT_EQ(misspelt.speed, 3);
    EXPECT_EQ(misspelt.lives, -1);
    EXPECT_EQ(misspelt.bonus, -1);
}

TEST(MinigameConfig, AMissingFileSectionOrBrokenDocumentKeepsTheDefaults) {
    RecordingMinigameServices services;
    // Speed already has a readable 3 before the text breaks off. The default must still stand, so
    // nothing is taken from a document that does not parse as a whole.
    services.files["broken.xml"] = "<CheckGame><GameConfig><Speed>3</Spe";
    services.files["other.xml"] = "<OtherGame><GameConfig><Speed>3</Speed></GameConfig></OtherGame>";
    for (const char* path : {"missing.xml", "broken.xml", "other.xml"}) {
        SCOPED_TRACE(path);
        ConfigValues values;
        EXPECT_EQ(minigames::ReadGameConfig(services, path, "CheckGame", values.Keys()), 0);
        EXPECT_EQ(values.speed, -1);
    }
}

TEST(MinigameConfig, DefaultLeaderboardRowsAscendToTheBest) {
    RecordingMinigameServices services;
    services.files["c.xml"] = kConfig;
    TQMinigameScoreTable table;
    // The column names are set before reading because they say which attribute of a rank fills
    // which column.
    table.columnNames[0] = "Score";
    table.columnNames[1] = "InARow";
    int32_t achievement = 1;
    EXPECT_TRUE(minigames::ReadDefaultLeaderboard(services, "c.xml", table, achievement));
    EXPECT_EQ(achievement, 5000);
    // Rank r goes to row 10 - r: Rank1 to row 9, Rank10 to row 0 and Rank5 to row 5. Row 1 would
    // be Rank9, which the file does not have, so its default name stays.
    EXPECT_STREQ(table.names[9].c_str(), "Ace");
    EXPECT_EQ(table.Score(9), 900);
    EXPECT_EQ(table.columns[1][9], 4);
    EXPECT_STREQ(table.names[0].c_str(), "Last");
    EXPECT_STREQ(table.names[1].c_str(), "InvalidPlayer2");
    // "Rank5" has no name: the row keeps the one it had.
    EXPECT_STREQ(table.names[5].c_str(), "InvalidPlayer6");
    EXPECT_EQ(table.Score(5), 55);
    // A failed read leaves the achievement score as it was but does not leave the table alone: the
    // best row goes from 900 back to 0.
    EXPECT_FALSE(minigames::ReadDefaultLeaderboard(services, "none.xml", table, achievement));
    EXPECT_EQ(achievement, 5000);
    EXPECT_EQ(table.Score(9), 0);
}

TEST(MinigameConfig, FileAndToneByInstrument) {
    struct Case {
        int32_t guitarClass;
        bool simulated;
        bool bassFile;
        const char* tone;
    };
    // Class 2 alone selects the bass file. The simulated flag changes only the tone, and only
    // together with the bass: for class 1 both settings give the same result.
    for (const Case& c : {Case{2, false, true, "MiniGame_SuperSlider_Bass"},
                          Case{2, true, true, "Emulated_Bass"},
                          Case{1, true, false, "MiniGame_SuperSlider"},
                          Case{1, false, false, "MiniGame_SuperSlider"}}) {
        SCOPED_TRACE(c.tone);
        const minigames::ConfigChoice choice =
            minigames::ChooseConfig(c.guitarClass, c.simulated, "SuperSlider");
        EXPECT_EQ(choice.bassFile, c.bassFile);
        EXPECT_STREQ(choice.toneName.c_str(), c.tone);
    }
    // The path gets "Data" in front, and each forward slash becomes a backslash.
    EXPECT_STREQ(minigames::ConfigPath("TQAssets/TQ_ZazoDoror/SuperSlider/",
                                       "SuperSlider_Config.xml").c_str(),
                 "Data\\TQAssets\\TQ_ZazoDoror\\SuperSlider\\SuperSlider_Config.xml");
}

// ---- Message factory.

const char* kMessages =
    "<root><messages condition=\"miss\"><message>first</message></messages>"
    "<messages condition=\"miss\"><message>$(GAMERTAG) again, $(GAMERTAG)</message>"
    "<message>$[12]</message></messages>"
    "<VOs condition=\"record\"><VO>Play_Record</VO></VOs><VOs condition=\"quiet\"/></root>";

TEST(MinigameMessages, TablesFromTheLocatedFile) {
    RecordingMinigameServices services;
    services.files["Data\\msgs\\m.xml"] = kMessages;
    TQMinigame_MessageFactory factory(services);
    EXPECT_FALSE(factory.Register("", false, 0));
    ASSERT_TRUE(factory.Register("CheckMessages", false, 0));
    // The refused empty name has sent no request, so the only one recorded belongs to
    // "CheckMessages".
    ASSERT_EQ(services.locateRequests.size(), 1u);
    // An answer for another category and an empty answer are both passed over, and the factory
    // goes on listening. Of several paths the first is taken, with its slashes turned so that it
    // matches the name the file is stored under.
    services.Deliver(factory.GetResponseCategory() + 1, {"Data/other.xml"});
    EXPECT_TRUE(factory.GetFilePath().empty());
    services.Deliver(factory.GetResponseCategory(), {});
    EXPECT_TRUE(factory.GetFilePath().empty());
    services.Deliver(factory.GetResponseCategory(), {"Data/msgs/m.xml", "Data/x.xml"});
    EXPECT_STREQ(factory.GetFilePath().c_str(), "Data\\msgs\\m.xml");

    TQMinigameMessageTable messages;
    // The count is of elements read, not of table entries. Both have the condition "miss", and the
    // second replaces the first, so "first" is gone and one entry remains. The placeholders are
    // filled in while reading.
    EXPECT_EQ(factory.ReadMessageTable(messages), 2);
    EXPECT_EQ(messages["miss"],
              (std::vector<std::string>{"Nobody again, Nobody", "text 12"}));
    TQMinigameMessageTable voices;
    EXPECT_EQ(factory.ReadVoiceOverTable(voices), 2);
    EXPECT_EQ(voices["record"], (std::vector<std::string>{"Play_Record"}));
    // count is asked first because [] would insert an empty "quiet" and make the second half true
    // by itself.
    EXPECT_TRUE(voices.count("quiet") == 1 && voices["quiet"].empty());
}

TEST(MinigameMessages, AFileWithoutRootLeavesTheTable) {
    RecordingMinigameServices services;
    services.files["a.xml"] = "<other/>";
    TQMinigame_MessageFactory factory(services);
    factory.Register("A", false, 0);
    services.Deliver(factory.GetResponseCategory(), {"a.xml"});
    TQMinigameMessageTable table = {{"kept", {"x"}}};
    // Nothing is read, and the table is not emptied first: the entry it came with is still there.
    EXPECT_EQ(factory.ReadMessageTable(table), 0);
    EXPECT_EQ(table.size(), 1u);
}

TEST(MinigameMessages, ADestroyedOrReregisteredFactoryHearsNothing) {
    RecordingMinigameServices services;
    uint64_t first = 0;
    {
        TQMinigame_MessageFactory factory(services);
        factory.Register("A", false, 0);
        first = factory.GetResponseCategory();
        factory.Register("B", false, 0);
        // Registering again drops the earlier subscription and takes a new category, so one
        // factory never listens twice.
        EXPECT_EQ(services.subscribers.count(first), 0u);
        EXPECT_EQ(services.subscribers.size(), 1u);
    }
    EXPECT_TRUE(services.subscribers.empty());
    // A late answer to the destroyed factory reaches no one.
    services.Deliver(first + 1, {"late.xml"});
}

}  // namespace
