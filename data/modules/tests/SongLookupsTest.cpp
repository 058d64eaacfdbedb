// Song, arrangement, section and technique lookups over a started database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#include <map>
#include <string>

#include "data/json/JSONKey.h"
#include "data/json/JSONString.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONNumber.h"
#include "data/modules/TQSongLookups.h"
#include "data/modules/TQSongPanels.h"
#include "data/modules/TQSongs.h"
#include "data/modules/TQOptions.h"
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
              "ArrangementName":"Lead","SongPartition":2,"SongName":"$[9]First Song","ArtistName":"Band",
              "AlbumName":"Disc","Tuning":"Drop D","EffectChainName":"ToneA","ToneUnlockScore":50000,"AlbumArtPath":"art/a","PluckedType":"Picked",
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

// The groups at their edges, the sign, and the lowest value, whose magnitude
// no signed 64-bit number holds.
TEST_F(SongLookups, GroupedNumbersAtTheEdgesOfTheirGroups) {
    struct Case {
        int64_t value;
        const char* text;
    };
    const Case cases[] = {{7, "7"},
                          {999, "999"},
                          {1000, "1,000"},
                          {-999, "-999"},
                          {-1, "-1"},
                          {100000, "100,000"},
                          {999999, "999,999"},
                          {1000000, "1,000,000"},
                          {INT64_MAX, "9,223,372,036,854,775,807"},
                          {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const Case& c : cases) EXPECT_STREQ(TQFormatGrouped(c.value).c_str(), c.text) << c.value;
}

// Without the language tables: the English between ']' and the first '|',
// and a text that is no key as it is.
TEST_F(SongLookups, LocalizedTextsWithoutTablesAreTheirEnglishForm) {
    struct Case {
        const char* text;
        const char* english;
    };
    const Case cases[] = {{"$[4078]ARTIST", "ARTIST"},
                          {"$[12]Verse|[1]", "Verse"},
                          {"$[12]|rest", ""},
                          {"$[12]", ""},
                          {"$[12", "$[12"},
                          {"$", "$"},
                          {"", ""},
                          {"Plain|text]", "Plain|text]"},
                          {"[1]Not a key", "[1]Not a key"},
                          {"$[1]a]b|c|d", "a]b"}};
    for (const Case& c : cases) EXPECT_STREQ(TQLocalizeText(c.text).c_str(), c.english) << c.text;
    EXPECT_STREQ(TQLocalizeText(nullptr).c_str(), "");
}

// ---- Info panels.

// Compact text with members sorted by name and numbers in "%g".
std::string Json(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    if (const JSONNumber* number = value->AsNumber()) {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", number->GetValue());
        return text;
    }
    if (const JSONString* string = value->AsString()) return std::string("\"") + string->GetText() + "\"";
    if (const JSONBoolean* boolean = value->AsBoolean()) return boolean->GetValue() ? "true" : "false";
    if (const JSONArray* array = value->AsArray()) {
        std::string out = "[";
        for (uint32_t i = 0; i < array->GetCount(); ++i)
            out += (i > 0 ? "," : "") + Json(array->GetAt(i).Get());
        return out + "]";
    }
    if (const JSONObject* object = value->AsObject()) {
        std::map<std::string, std::string> members;
        object->ForEachMember(
            [](const JSONObject::Member& member, JSONValue* element, void* user) {
                (*static_cast<std::map<std::string, std::string>*>(user))[JSONKeyText(member.key.Get())] =
                    Json(element);
                return true;
            },
            &members);
        std::string out = "{";
        for (const auto& [name, text] : members)
            out += (out.size() > 1 ? "," : "") + ("\"" + name + "\":" + text);
        return out + "}";
    }
    return "null";
}

std::string MemberJson(const JSONObjectPtr& object, const char* name) {
    return object != nullptr ? Json(object->GetMember(JSONKey::Intern(name)).Get()) : "<none>";
}

class QualifyingCareer final : public ITQCareerPort {
public:
    void RefreshPlayerCareer(int32_t) override {}
    void AddPoints(int32_t, int32_t, uint64_t) override {}
    JSONObjectPtr GetCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr GetLastTimeline(int32_t, int32_t) override { return nullptr; }
    JSONObjectPtr TakeCurrentTimeline(int32_t, int32_t) override { return nullptr; }
    bool FindSongQualificationScore(int32_t, const char* songId, const int32_t* eventIndex,
                                    uint32_t& score) override {
        asked = std::string(songId) + (eventIndex != nullptr ? " " + std::to_string(*eventIndex) : "");
        score = 25000;
        return answers;
    }
    bool answers = true;
    std::string asked;
};

class SongPanels : public SongLookups {
protected:
    void SetUp() override {
        SongLookups::SetUp();
        SetStatic("Tones.Presets.Entries", R"([{"Key":"tonea","UnlockKey":"ToneKey"}])");
    }
};

TEST_F(SongPanels, ANeverPlayedSongShowsZerosAndItsTexts) {
    const JSONObjectPtr panel = TQBuildSongInfoPanel(Database(), kLeadKey, 0);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(MemberJson(panel, "Type"), "0");
    EXPECT_EQ(MemberJson(panel, "SongName"), "\"First Song\"");
    EXPECT_EQ(MemberJson(panel, "ArrangementName"), "\"Single Note 2\"");
    EXPECT_EQ(MemberJson(panel, "Tuning"), "\"DROP D\"");
    EXPECT_EQ(MemberJson(panel, "PluckingStyle"), "\"Picked\"");
    EXPECT_EQ(MemberJson(panel, "AlbumLabel"), "\"ALBUN\"");
    EXPECT_EQ(MemberJson(panel, "Playcount"), "\"0\"");
    EXPECT_EQ(MemberJson(panel, "ScoreBar"),
              R"({"IsMastered":false,"LabelName":"","LabelValue":"0","MasterMode":false,"Percent":0})");
    // The tone is locked: its unlock score against the target.
    EXPECT_EQ(MemberJson(panel, "ProgressMarker"),
              R"([{"LabelName":"","LabelValue":"50,000","Percent":50}])");
    EXPECT_EQ(MemberJson(panel, "EventMarker"), "[]");
    // A key that does not parse: a song that is not there.
    const JSONObjectPtr none = TQBuildSongInfoPanel(Database(), "zz", 0);
    EXPECT_EQ(MemberJson(none, "SongName"), "\"\"");
    EXPECT_EQ(MemberJson(none, "Tuning"), "\"E STANDARD\"");
    EXPECT_EQ(MemberJson(none, "ProgressMarker"), "[]");
}

TEST_F(SongPanels, ScoresAgainstTheTargetOfThePlayersMode) {
    struct Case {
        const char* record;
        const char* bar;
    };
    const Case cases[] = {
        {R"("PlayedCount":1234,"Scores":[1],"HighScore":123456)",
         R"({"IsMastered":false,"LabelName":"","LabelValue":"123,456","MasterMode":false,"Percent":123})"},
        {R"("PlayedCount":2,"Scores":[1],"HighScore":100000,"Unplugged":true)",
         R"({"IsMastered":true,"LabelName":"","LabelValue":"100,000","MasterMode":true,"Percent":50})"},
        {R"("PlayedCount":2,"Scores":[],"HighScore":100000)",
         R"({"IsMastered":false,"LabelName":"","LabelValue":"0","MasterMode":false,"Percent":0})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        SetRecord(kLeadKey, c.record);
        EXPECT_EQ(MemberJson(TQBuildSongInfoPanel(Database(), kLeadKey, 0), "ScoreBar"), c.bar);
    }
    SetRecord(kLeadKey, R"("PlayedCount":1234)");
    EXPECT_EQ(MemberJson(TQBuildSongInfoPanel(Database(), kLeadKey, 0), "Playcount"),
              "\"1,234\"");
    // A target of 0 in the content shows 0, not a division by it.
    SetRecord(kBassKey, R"("Scores":[1],"HighScore":5000)");
    EXPECT_EQ(MemberJson(TQBuildSongInfoPanel(Database(), kBassKey, 0), "ScoreBar"),
              R"({"IsMastered":false,"LabelName":"","LabelValue":"5,000","MasterMode":false,"Percent":0})");
    EXPECT_EQ(TQPanelPercent(5000, 0), 0u);
    EXPECT_EQ(TQPanelPercent(-5, 100), 0u);
}

TEST_F(SongPanels, ToneAndEventMarkersFollowTheUnlocksAndTheCareer) {
    QualifyingCareer qualifying;
    TQSetCareerPort(&qualifying);
    JSONObjectPtr panel = TQBuildSongInfoPanel(Database(), kLeadKey, 0, 4);
    EXPECT_EQ(qualifying.asked, TQSongIdFromKey(kLeadKey).ToString().c_str() + std::string(" 4"));
    EXPECT_EQ(MemberJson(panel, "EventMarker"),
              R"([{"LabelName":"Event Qualify","LabelValue":"25,000","Percent":25}])");
    TQBuildSongInfoPanel(Database(), kLeadKey, 0);
    EXPECT_EQ(qualifying.asked, TQSongIdFromKey(kLeadKey).ToString().c_str());
    qualifying.answers = false;
    EXPECT_EQ(MemberJson(TQBuildSongInfoPanel(Database(), kLeadKey, 0), "EventMarker"), "[]");
    TQSetCareerPort(&career);
    // Unlocked, or without a key: no tone marker.
    SetEntries(R"({"ToneKey": {}})");
    TQUnlocks::GrantQuietly(Database(), 0, "ToneKey", "");
    EXPECT_FALSE(Locked("ToneKey"));
    EXPECT_EQ(MemberJson(TQBuildSongInfoPanel(Database(), kLeadKey, 0), "ProgressMarker"), "[]");
    SetStatic("Tones.Presets.Entries", R"([{"Key":"ToneA"}])");
    EXPECT_EQ(MemberJson(TQBuildSongInfoPanel(Database(), kLeadKey, 0), "ProgressMarker"), "[]");
}

TEST_F(SongPanels, TechniquePanelsShowMedalsAndTheListFitsTheClass) {
    const JSONObjectPtr bend = TQFindTechniqueByName(Database(), 1, "Bend");
    SetRecord(kTechniqueSong, R"("Scores":[1],"HighScore":50000)");
    const JSONObjectPtr panel = TQBuildTechniqueInfoPanel(Database(), bend.Get(), 0);
    EXPECT_EQ(MemberJson(panel, "Type"), "1");
    EXPECT_EQ(MemberJson(panel, "EventMarker"),
              R"([{"IconId":"gold","LabelName":"Gold Medal","LabelValue":"90,000","Percent":90},)"
              R"({"IconId":"silver","LabelName":"Silver Medal","LabelValue":"60,000","Percent":60},)"
              R"({"IconId":"bronze","LabelName":"Bronze Medal","LabelValue":"30,000","Percent":30}])");
    EXPECT_EQ(MemberJson(panel, "ProgressMarker"), "[]");
    EXPECT_EQ(MemberJson(panel, "ScoreBar"),
              R"({"IsMastered":false,"LabelName":"","LabelValue":"50,000","MasterMode":false,"Percent":50})");

    EXPECT_EQ(Json(TQBuildTechniqueListPanel(Database(), kLeadKey, 0).Get()),
              R"({"Techniques":[{"Rank":1,"UIName":"Bending"}],"Title":"Associated Techniques"})");
    EXPECT_EQ(Json(TQBuildTechniqueListPanel(Database(), "", 0).Get()),
              R"({"Techniques":[{"Rank":1,"UIName":"Bending"}],"Title":"Technique Challenges"})");
    environment.guitarClass = 2;
    EXPECT_EQ(Json(TQBuildTechniqueListPanel(Database(), "", 0).Get()),
              R"({"Techniques":[{"Rank":0,"UIName":"Bass bending"}],"Title":"Technique Challenges"})");
}

// ---- Song popups and the songs script table.

class PreparingSession final : public TQSessionPortDefaults {
public:
    tov::utf8string GetConfigText(const char* key) override {
        return std::strcmp(key, "TQ.Songs.ExclusiveBinarizeSongID") == 0 ? exclusive
                                                                          : tov::utf8string();
    }
    void PrepareArrangement(const char* name) override {
        tov::utf8string guitarClass;
        TQOptions::GetPlayerOption(0, "GuitarClass", guitarClass);
        prepared.push_back(std::string(name) + " " + guitarClass.c_str());
    }
    tov::utf8string exclusive;
    std::vector<std::string> prepared;
};

class HudReceiver final : public IDatabaseMessageHandler {
public:
    void HandleDatabaseMessage(const char*, const tov::utf8string& message,
                               JSONValue* payload) override {
        messages.push_back(std::string(message.c_str()) + " " + Json(payload));
    }
    std::vector<std::string> messages;
};

class SongPopups : public SongLookups {
protected:
    void TearDown() override {
        if (Database().GetMessageSystem() != nullptr)
            Database().GetMessageSystem()->Unregister("HUD", &hud);
        SongLookups::TearDown();
    }
    HudReceiver hud;
};

TEST_F(SongPopups, TheLabelShowsForTheFourArrangementsUnlessSongOnly) {
    const JSONObjectPtr lead = TQSongs::BuildSongPopupRecord(Database(), false, TQSongIdFromKey(kLeadKey));
    const std::string id = TQSongIdFromKey(kLeadKey).ToString().c_str();
    EXPECT_EQ(Json(lead.Get()),
              R"({"ArrangementLabelName":"Single Note 2","ArrangementLabelPluckingStyle":"",)"
              R"("ArrangementLabelType":0,"AudioEvents":{"OnHideStart":{"Command":"PlaySound",)"
              R"("EventName":"Play_Generic_PanelRetract"},"OnHideStop":{"Command":"PlaySound",)"
              R"("EventName":"Stop_Generic_PanelRetract"},"OnShowStart":{"Command":"PlaySound",)"
              R"("EventName":"Play_Generic_PanelPopUp"},"OnShowStop":{"Command":"PlaySound",)"
              R"("EventName":"Stop_Generic_PanelPopUp"}},"Header":"First Song",)"
              R"("OnHideStopCommand":{"Command":"SongDialogHideEnd","SongId":")" + id +
                  R"("},"OnShowStopCommand":{"Command":"SongDialogShowEnd","SongId":")" + id +
                  R"("},"SongID":")" + id + R"(","SubHeader":"Band","Type":2})");
    const JSONObjectPtr bass = TQSongs::BuildSongPopupRecord(Database(), false, TQSongIdFromKey(kBassKey));
    EXPECT_EQ(MemberJson(bass, "ArrangementLabelPluckingStyle"), "\"Not Picked\"");
    const JSONObjectPtr songOnly = TQSongs::BuildSongPopupRecord(Database(), true, TQSongIdFromKey(kLeadKey));
    EXPECT_EQ(MemberJson(songOnly, "Type"), "0");
    EXPECT_EQ(MemberJson(songOnly, "ArrangementLabelName"), "<none>");
    Lead()->SetStringMember(JSONKey::Intern("ArrangementName"), "Vocals");
    const JSONObjectPtr vocals = TQSongs::BuildSongPopupRecord(Database(), false, TQSongIdFromKey(kLeadKey));
    EXPECT_EQ(MemberJson(vocals, "Type"), "0");
    EXPECT_EQ(MemberJson(vocals, "ArrangementLabelType"), "<none>");
}

TEST_F(SongPopups, ShowSendsTheListAndKeepsTheFirstStoredCopy) {
    ASSERT_NE(Database().GetMessageSystem(), nullptr);
    Database().GetMessageSystem()->Register("HUD", &hud);
    TQSongs::ShowSongPopup(Database(), false, tov::ID128());
    ASSERT_EQ(hud.messages.size(), 1u);
    EXPECT_EQ(hud.messages[0], R"(ShowSongPopup {"Songs":[],"Yposition":150})");
    TQSongs::ShowSongPopup(Database(), true, TQSongIdFromKey(kLeadKey));
    ASSERT_EQ(hud.messages.size(), 2u);
    EXPECT_NE(hud.messages[1].find("First Song"), std::string::npos);
    // The first copy stays.
    EXPECT_EQ(Json(Database().GetTransientRoot()->GetMember(JSONKey::Intern("ShowSongPopup")).Get()),
              R"({"Songs":[],"Yposition":150})");
    TQSongs::HideSongPopup(Database());
    ASSERT_EQ(hud.messages.size(), 3u);
    EXPECT_EQ(hud.messages[2], "HideSongPopup <none>");
}

TEST_F(SongPopups, BinarizingPreparesUnderEachClassAndEndsOnStandard) {
    PreparingSession preparing;
    TQSetSessionPort(&preparing);
    SetStatic("Songs.Entries", R"({
        "a":{"Attributes":{"PersistentID":"ID1","ArrangementName":"Lead","DisplayName":"One"}},
        "b":{"Attributes":{"PersistentID":"ID2","ArrangementName":"Bass","DisplayName":"Two"}},
        "c":{"Attributes":{"PersistentID":"ID3","ArrangementName":"Lead","DisplayName":""}},
        "d":{"Attributes":{"ArrangementName":"Lead","DisplayName":"Four"}},
        "e":{"Attributes":{"PersistentID":"B0F0B19B9F6C4F9C8FAF9C5700A4B4AD","DisplayName":"Five"}}})");
    Run("json.songs.BinarizeAllSongs()");
    std::vector<std::string> sorted = preparing.prepared;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"Five Bass", "One Standard", "Two Bass"}));
    tov::utf8string guitarClass;
    TQOptions::GetPlayerOption(0, "GuitarClass", guitarClass);
    EXPECT_STREQ(guitarClass.c_str(), "Standard");
    preparing.prepared.clear();
    preparing.exclusive = "ID2";
    TQSongs::BinarizeAllSongs();
    EXPECT_EQ(preparing.prepared, (std::vector<std::string>{"Two Bass"}));
    TQOptions::GetPlayerOption(0, "GuitarClass", guitarClass);
    EXPECT_STREQ(guitarClass.c_str(), "Standard");
    TQSetSessionPort(&session);
}

}  // namespace songtest
