// Song, arrangement, section and technique lookups over a started database.
#include <gtest/gtest.h>

#include <string>

#include "data/json/JSONKey.h"
#include "data/json/JSONString.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/tests/UnlockTestSupport.h"

namespace songtest {

constexpr const char* kLeadKey = "00112233445566778899AABBCCDDEEFF";
constexpr const char* kBassKey = "{10000000-0000-0000-0000-000000000002}";
constexpr const char* kTechniqueSong = "20000000000000000000000000000003";

// The id's stored form, the member name under "Songs.Entries".
std::string StoredKey(const char* songKey) {
    return TQSongIdFromKey(songKey).ToString().c_str();
}

class SongLookups : public unlocktest::UnlockRig {
protected:
    void SetUp() override {
        UnlockRig::SetUp();
        environment.guitarClass = 1;
        const std::string lead = StoredKey(kLeadKey);
        const std::string bass = StoredKey(kBassKey);
        const std::string technique = StoredKey(kTechniqueSong);
        const std::string songs = R"({")" + lead + R"(":{"Attributes":{
              "ArrangementName":"Lead","SongPartition":2,"AlbumArtPath":"art/a","PluckedType":"Picked",
              "Shipping":true,"AssociatedTechniques":["Bend","Slide",7,"Missing"],
              "Sections":[{"Name":"verse","Number":1,"StartPhraseIterationIndex":0,"EndPhraseIterationIndex":1},
                          {"Name":"verse","Number":2,"StartPhraseIterationIndex":2,"EndPhraseIterationIndex":2},
                          {"Name":"solo","Number":1,"StartPhraseIterationIndex":-1,"EndPhraseIterationIndex":2},
                          {"Name":"outro","Number":1,"StartPhraseIterationIndex":1,"EndPhraseIterationIndex":4},
                          {"Name":"silent","Number":1,"StartPhraseIterationIndex":3,"EndPhraseIterationIndex":3}],
              "PhraseIterations":[{"Name":"p0","PhraseIndex":0,"MaxScorePerDifficulty":[0,50]},
                                  {"Name":"p1","PhraseIndex":1,"MaxScorePerDifficulty":[0,0]},
                                  {"Name":"p2","PhraseIndex":0,"MaxScorePerDifficulty":[10]},
                                  {"Name":"p3","MaxScorePerDifficulty":[0]}],
              "Phrases":[{"Name":"p0","MaxDifficulty":4},{"Name":"p1","MaxDifficulty":6}]}},
            ")" + bass + R"(":{"Attributes":{"ArrangementName":"Bass","PluckedType":"Not Picked",
              "TargetScore":0,"TargetScoreUnplugged":150000,"AssociatedTechniques":["Bend"]}},
            ")" + technique + R"(":{"Attributes":{"ArrangementName":"Combo"}}})";
        SetStatic("Songs.Entries", songs.c_str());
        SetStatic("Techniques.Entries", (R"([
            {"Name":"Bend","UIName":"$[1]Bending","CompatibleGuitars":["Standard"],
             "SongAssetID":")" + std::string(kTechniqueSong) + R"(","GoldScore":90000,"SilverScore":60000,"BronzeScore":30000},
            {"Name":"BassBend","UIName":"Bass bending","CompatibleGuitars":["Bass"]},
            {"Name":"slide","UIName":"","CompatibleGuitars":["Standard","Bass"]},
            {"Name":"Tap","CompatibleGuitars":[]}])")
                                            .c_str());
    }
    // A song record of player 0.
    void SetRecord(const char* songKey, const char* members) {
        const std::string json = std::string(R"({"SongTable":[{"Song_DataFileIdStr":")") + songKey +
                                 "\"," + members + "}]}";
        const char* cursor = json.c_str();
        const JSONValuePtr value = JSONParseText(&cursor, nullptr);
        ASSERT_NE(value, nullptr) << json;
        Database().GetProfile(0)->SetPath("SongsSave", value);
    }
    JSONObjectPtr Lead() { return TQGetSongAttributes(Database(), kLeadKey); }
};

TEST_F(SongLookups, KeysAttributesTargetsAndNames) {
    ASSERT_NE(Lead(), nullptr);
    EXPECT_EQ(TQGetSongAttributes(Database(), "not a key"), nullptr);
    EXPECT_EQ(TQGetSongAttributes(Database(), ""), nullptr);
    EXPECT_EQ(TQGetTargetScore(Lead().Get(), false), 100000);
    EXPECT_EQ(TQGetTargetScore(Lead().Get(), true), 200000);
    const JSONObjectPtr bass = TQGetSongAttributes(Database(), kBassKey);
    EXPECT_EQ(TQGetTargetScore(bass.Get(), false), 0);
    EXPECT_EQ(TQGetTargetScore(bass.Get(), true), 150000);
    EXPECT_EQ(TQGetTargetScore(nullptr, true), 200000);
    int32_t partition = -1;
    EXPECT_TRUE(TQGetSongPartition(Lead().Get(), partition));
    EXPECT_EQ(partition, 2);
    EXPECT_FALSE(TQGetSongPartition(bass.Get(), partition));
    tov::utf8string text;
    EXPECT_TRUE(TQGetAlbumArtPath(Database(), kLeadKey, text));
    EXPECT_STREQ(text.c_str(), "art/a");
    EXPECT_FALSE(TQGetAlbumArtPath(Database(), kBassKey, text));
    int32_t guitarClass = 0;
    EXPECT_TRUE(TQGetArrangementGuitarClass(Database(), kBassKey, guitarClass));
    EXPECT_EQ(guitarClass, 2);
    EXPECT_TRUE(TQGetArrangementGuitarClass(Database(), kLeadKey, guitarClass));
    EXPECT_EQ(guitarClass, 1);
    EXPECT_TRUE(TQIsSongShipping(Database(), kLeadKey));
    EXPECT_FALSE(TQIsSongShipping(Database(), kBassKey));
    // Sections by index: the count itself is past the end.
    EXPECT_NE(TQGetSectionAtIndex(Lead().Get(), 4), nullptr);
    EXPECT_EQ(TQGetSectionAtIndex(Lead().Get(), 5), nullptr);
    int32_t number = 0;
    EXPECT_TRUE(TQGetSectionNumberAtIndex(Lead().Get(), 1, number));
    EXPECT_EQ(number, 2);
    EXPECT_FALSE(TQGetSectionUINameAtIndex(Lead().Get(), 1, text));
    uint32_t index = 0;
    EXPECT_TRUE(TQFindSectionIndex(Lead().Get(), "verse", 2, index));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(TQFindSectionIndex(Lead().Get(), "verse", 3, index));
}

TEST_F(SongLookups, ArrangementFitsAndEntryClasses) {
    struct Case {
        const char* entry;
        int32_t guitarClass;
        bool fits;
    };
    const Case cases[] = {
        {R"({"Attributes":{"ArrangementName":"Bass"}})", 2, true},
        {R"({"Attributes":{"ArrangementName":"Lead"}})", 2, false},
        {R"({"Attributes":{"ArrangementName":"Combo"}})", 1, true},
        {R"({"Attributes":{"ArrangementName":"Bass"}})", 1, false},
        {R"({"Attributes":{"ArrangementName":""}})", 1, false},
        {R"({"Attributes":{}})", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const char* cursor = c.entry;
        const JSONValuePtr entry = JSONParseText(&cursor, nullptr);
        EXPECT_EQ(TQArrangementFitsGuitarClass(c.guitarClass, entry->AsObject()), c.fits);
    }
    const char* text = R"([{"GuitarClass":"Standard"},{"GuitarClass":"Bass"},{"GuitarClass":"bass"},{}])";
    const JSONValuePtr list = JSONParseText(&text, nullptr);
    const int32_t expected[] = {1, 2, 255, 255};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(TQGetEntryGuitarClass(list->AsArray()->GetAt(i)->AsObject()), expected[i]);
}

TEST_F(SongLookups, SectionTestsFollowTheRangeAndThePlayersLevels) {
    struct Case {
        const char* name;
        int32_t number;
        bool visible;
        bool lockedWithoutRecords;
    };
    // verse 1: p0 has a score at level 1 only; verse 2: p2 at level 0;
    // solo's start is -1; outro's end is past the list; silent has none.
    const Case cases[] = {{"verse", 1, true, true},  {"verse", 2, true, false},
                          {"solo", 1, false, true},  {"outro", 1, false, true},
                          {"silent", 1, false, true}, {"verse", 9, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.number));
        EXPECT_EQ(TQIsSectionVisible(Database(), kLeadKey, c.name, c.number), c.visible);
        EXPECT_EQ(TQIsSectionLocked(Database(), kLeadKey, c.name, 0, c.number),
                  c.lockedWithoutRecords);
    }
    float mastery = -1;
    EXPECT_FALSE(TQComputeSectionMastery(Database(), kLeadKey, "solo", 0, 1, mastery));
    EXPECT_TRUE(TQComputeSectionMastery(Database(), kLeadKey, "verse", 0, 1, mastery));
    EXPECT_EQ(mastery, 0.0f);  // no phrase records
    SetRecord(kLeadKey, R"("PhrasesSaveData":[{"Name":"p0","Difficulty":1},{"Name":"p1","Difficulty":-3}],
                          "SectionAccuracy":[0.5,0.25])");
    EXPECT_FALSE(TQIsSectionLocked(Database(), kLeadKey, "verse", 0, 1));
    EXPECT_TRUE(TQIsSectionLocked(Database(), kLeadKey, "verse", 1, 1));
    EXPECT_TRUE(TQComputeSectionMastery(Database(), kLeadKey, "verse", 0, 1, mastery));
    EXPECT_FLOAT_EQ(mastery, 1.0f / 10.0f);
    float accuracy = -1;
    EXPECT_TRUE(TQGetSectionAccuracy(Database(), kLeadKey, "verse", 0, 2, accuracy));
    EXPECT_FLOAT_EQ(accuracy, 0.25f);
    EXPECT_TRUE(TQGetSectionAccuracy(Database(), kLeadKey, "silent", 0, 1, accuracy));
    EXPECT_EQ(accuracy, 0.0f);
    EXPECT_FALSE(TQGetSectionAccuracy(Database(), kLeadKey, "nothing", 0, 1, accuracy));
}

TEST_F(SongLookups, TechniquesByNameSongAndRank) {
    EXPECT_NE(TQFindTechniqueByName(Database(), 1, "bend"), nullptr);
    // A bass player's lookup name has "Bass" before it.
    const JSONObjectPtr bass = TQFindTechniqueByName(Database(), 2, "Bend");
    ASSERT_NE(bass, nullptr);
    tov::utf8string name;
    bass->GetStringMember(JSONKey::Intern("Name"), name);
    EXPECT_STREQ(name.c_str(), "BassBend");
    EXPECT_EQ(TQFindTechniqueByName(Database(), 1, "Tap"), nullptr);
    EXPECT_NE(TQFindTechniqueBySongId(Database(), TQSongIdFromKey(kTechniqueSong)), nullptr);
    EXPECT_EQ(TQFindTechniqueBySongId(Database(), TQSongIdFromKey(kLeadKey)), nullptr);

    const JSONArrayPtr associated = TQGetAssociatedTechniques(Database(), kLeadKey, 0);
    ASSERT_EQ(associated->GetCount(), 2u);  // Bend, slide; 7 and Missing left out
    EXPECT_EQ(TQGetAssociatedTechniques(Database(), "", 0)->GetCount(), 0u);
    // The catalog keeps its entries.
    EXPECT_NE(TQFindTechniqueByName(Database(), 1, "Bend"), nullptr);

    const JSONObjectPtr bend = TQFindTechniqueByName(Database(), 1, "Bend");
    struct Case {
        const char* record;
        int32_t rank;
    };
    const Case cases[] = {{R"("Scores":[],"HighScore":95000)", 0},
                          {R"("Scores":[1],"HighScore":95000)", 3},
                          {R"("Scores":[1],"HighScore":60000)", 2},
                          {R"("Scores":[1],"HighScore":30000)", 1},
                          {R"("Scores":[1],"HighScore":29999)", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        SetRecord(kTechniqueSong, c.record);
        EXPECT_EQ(TQGetTechniqueMedalRank(Database(), 0, bend.Get()), c.rank);
    }
}

TEST_F(SongLookups, DisplayTextsWithoutTablesShowTheirEnglish) {
    tov::utf8string text;
    EXPECT_TRUE(TQGetPluckingStyleText(Lead().Get(), text));
    EXPECT_STREQ(text.c_str(), "Picked");
    EXPECT_TRUE(TQGetPluckingStyleText(TQGetSongAttributes(Database(), kBassKey).Get(), text));
    EXPECT_STREQ(text.c_str(), "Fingered");
    EXPECT_FALSE(TQGetPluckingStyleText(nullptr, text));
    struct Case {
        const char* name;
        int32_t partition;
        const char* text;
    };
    const Case cases[] = {{"Lead", 0, "Single Note"}, {"Lead", 2, "Single Note 2"},
                          {"Rhythm", 1, "Chord"},     {"Bass", 3, "Bass 3"},
                          {"Vocals", 0, "Vocals"},    {"Combo", 2, "Combo 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(TQGetArrangementFullName(c.name, c.partition).c_str(), c.text);
    }
    EXPECT_STREQ(TQGetSectionFullName("$[5]Verse[1]").c_str(), "Verse");
    const char* tunings[] = {"", "E Standard", "Drop D", "Eb", "Open G", "drop d"};
    const int32_t codes[] = {0, 0, 1, 2, 3, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(TQGetTuningCode(tunings[i]), codes[i]) << tunings[i];
    EXPECT_STREQ(TQLocalizeText(TQGetTuningKey(5)).c_str(), "Unknown");
    EXPECT_STREQ(TQFormatGrouped(123456).c_str(), "123,456");
    EXPECT_STREQ(TQFormatGrouped(1234567).c_str(), "1,234,567");
    EXPECT_STREQ(TQFormatGrouped(0).c_str(), "0");
    EXPECT_STREQ(TQFormatGrouped(-1000).c_str(), "-1,000");
}

}  // namespace songtest
