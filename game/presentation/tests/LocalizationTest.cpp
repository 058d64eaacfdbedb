// Localised texts: parsing, placeholders, brace escapes, tables, voice-over
// names and the region setting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/presentation/localization/Localization.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Object/SmartPointer.h"

namespace {

class Texts : public testing::Test {
protected:
    void Load(const char* table, const char* assetId = "table") {
        texts->LoadTable(table, std::strlen(table), assetId);
    }
    std::string Show(const char* text, std::vector<const char*> arguments = {}) {
        texts->ParseLocText(text);
        for (const char* argument : arguments) texts->AddArgument(argument);
        tov::utf8string out;
        texts->GetText(out);
        return out.c_str();
    }

    tov::SmartPointer<TQLocalization> texts{new TQLocalization()};
};

TEST_F(Texts, ParsingGivesTheIdTheBaseTextAndTheInlineArgumentsInOrder) {
    texts->ParseLocText("$[42]Score: [1] of [2]|10||20");
    EXPECT_EQ(texts->GetCurrentId(), 42);
    EXPECT_STREQ(texts->GetBaseText().c_str(), "Score: [1] of [2]");
    ASSERT_EQ(texts->GetArguments().size(), 3u);
    EXPECT_STREQ(texts->GetArguments()[0].c_str(), "10");
    EXPECT_STREQ(texts->GetArguments()[1].c_str(), "");
    texts->AddArgument("30");
    ASSERT_EQ(texts->GetArguments().size(), 4u);
    EXPECT_STREQ(texts->GetArguments()[3].c_str(), "30");

    // Without a positive id the whole text stays the base text.
    for (const char* text : {"$[0]Zero", "$[-3]Minus", "$[x]Word", "Plain [1]"}) {
        SCOPED_TRACE(text);
        texts->ParseLocText(text);
        EXPECT_EQ(texts->GetCurrentId(), -1);
        EXPECT_STREQ(texts->GetBaseText().c_str(), text);
    }
}

TEST_F(Texts, PlaceholdersTakeTheArgumentsAndDropThoseWithoutOne) {
    Load("6103,You increased your mastery from [1] to [2]\n");
    EXPECT_EQ(Show("$[6103]You increased your mastery from [1] to [2]", {"3", "5"}),
              "You increased your mastery from 3 to 5");
    // A text no table holds shows its id and base text, arguments placed.
    EXPECT_EQ(Show("$[5039]Late! [1]|7"), "#5039#Late! 7");
    EXPECT_EQ(Show("$[77]Before [9] after [1]", {"one", "two"}), "#77#Before  after one");
    // Without arguments the placeholders stay as written.
    EXPECT_EQ(Show("$[78]Keep [1] and [2]"), "#78#Keep [1] and [2]");
    // A group without its closing bracket runs to the end.
    EXPECT_EQ(Show("$[79]Open [1", {"x"}), "#79#Open x");
    // No positive id: the whole text is the base, its bracket group a
    // placeholder like any other.
    EXPECT_EQ(Show("$[-1]bad"), "#-1#$[-1]bad");
    EXPECT_EQ(Show("$[-1]bad|x"), "#-1#$bad");
}

TEST_F(Texts, BraceEscapesResolveAfterThePlaceholders) {
    Load("12,a{B}b{C}c{L}d{S}e{Q}f{Bxx}g\n");
    EXPECT_EQ(Show("$[12]"),
              "a\xC2\xA0"
              "b,c\nd;ef\xC2\xA0g");
    // Inside an argument too; a brace that ends the text stays.
    EXPECT_EQ(Show("$[13]x [1] {", {"1{C}000"}), "#13#x 1,000 {");
}

TEST_F(Texts, TablesReadTheirLanguageColumnAndTheLowerSlotWins) {
    Load(
        "id,English,French\n"
        "0,zero\r\n"
        "12,Hello,Bonjour\r\n\r\n"
        "word,skipped\n"
        "14,\n"
        "12,Hello again\n",
        "first");
    Load("12,Other\n15,Fifteen\n", "second");
    EXPECT_EQ(texts->GetTableCount(), 2u);
    EXPECT_EQ(Show("$[12]x"), "Hello again");
    EXPECT_EQ(Show("$[15]x"), "Fifteen");
    // An empty entry is found but shows the missing form.
    texts->ParseLocText("$[14]Fourteen");
    tov::utf8string out;
    EXPECT_TRUE(texts->GetText(out));
    EXPECT_STREQ(out.c_str(), "#14#Fourteen");
    texts->ParseLocText("$[16]Sixteen");
    EXPECT_FALSE(texts->GetText(out));

    // A file loaded before is not read again; one that starts with a line
    // break yields nothing.
    Load("12,Changed\n", "first");
    Load("\n16,Never\n", "third");
    EXPECT_EQ(Show("$[12]x"), "Hello again");
    EXPECT_EQ(Show("$[16]Sixteen"), "#16#Sixteen");
}

TEST_F(Texts, LocalizeParsesLocalisedTextsAndReturnsOthers) {
    Load("20,Twenty [1]\n");
    EXPECT_STREQ(texts->Localize("$[20]x|1").c_str(), "Twenty 1");
    EXPECT_STREQ(texts->Localize("Just words [1]").c_str(), "Just words [1]");
    EXPECT_STREQ(texts->Localize("$").c_str(), "$");
}

TEST_F(Texts, VoiceOverNamesFindTheirText) {
    Load("10004,Welcome\n17,Seventeen\n");
    struct Row {
        const char* name;
        bool found;
        const char* text;
    };
    for (const Row& row : {Row{"PE_VO_10004", true, "Welcome"}, Row{"VO_17", true, "Seventeen"},
                           Row{"VO_18", false, "#18#VO_18"}, Row{"VO_", false, "unchanged"},
                           Row{"VO_0", false, "unchanged"}, Row{"Play_Song", false, "unchanged"}}) {
        SCOPED_TRACE(row.name);
        tov::utf8string out("unchanged");
        EXPECT_EQ(texts->LocalizeVoiceOver(out, row.name), row.found);
        EXPECT_STREQ(out.c_str(), row.text);
    }
}

TEST(LocalizationRegion, TheSettingDecidesWhenItNamesARegion) {
    struct Row {
        const char* setting;
        TQRegion region;
    };
    for (const Row& row : {Row{"TQ.Region=2", kRegionEurope}, Row{"TQ.Region=3", kRegionAsia},
                           Row{"TQ.Region=9", kRegionUnknown}, Row{"TQ.Region=x", kRegionUnknown},
                           Row{"Other=1", kRegionUnknown}}) {
        SCOPED_TRACE(row.setting);
        const char* arguments[] = {"fretvault", row.setting};
        tov::SmartPointer<tov::ConfigManager> config(
            new tov::ConfigManager(nullptr, 2, arguments, false));
        tov::SmartPointer<TQLocalization> texts(new TQLocalization());
        EXPECT_EQ(texts->GetRegion(), kRegionUnknown);
        texts->SetConfig(config.Get());
        EXPECT_EQ(texts->GetRegion(), row.region);
    }
}

}  // namespace
