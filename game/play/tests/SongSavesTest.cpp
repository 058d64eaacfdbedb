// The song saves: the readers of the profile's "SongsSave" table and the
// song-save entities (scores, high score, per-index values, points of a
// better score) over a small entity world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/SongData.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongSaves.h"
#include "game/play/SongVocals.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using gameworld::Model;
using gameworld::Property;
using namespace songsaveprops;

// Builds the XML declaration of a keyed property. It states one Mutable trait, and the three
// strings are pasted in unescaped, so they must not hold quotes or angle brackets.
std::string Assoc(uint32_t id, const char* name, const char* type) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><trait value=\"Mutable\"/></property>";
}

// The parser takes the address of a cursor, so a local copy of the pointer is handed over and the
// caller's text pointer stays put. The result can be null; the tests assert on it before they use
// it.
JSONValuePtr Parse(const char* text) {
    const char* cursor = text;
    return JSONParseText(&cursor, nullptr);
}

// Gives ids that share fifteen bytes and differ in the last one: Song(2) reads
// 00112233445566778899AABBCCDDEE02. A lookup that compared just the front of an id would mix up
// the songs of these tests.
tov::ID128 Song(uint8_t last = 1) {
    tov::ID128 id;
    id.FromGUIDString("00112233445566778899AABBCCDDEE00");
    id.bytes[15] = last;
    return id;
}

// The data port handed to the code under test. It holds raw pointers that the fixture fills in and
// keeps alive. Player indices count from zero, so index 0 is the one player with a profile, and
// the "player 2" of the messages is index 1.
class SavesData : public ITQResultsData {
public:
    tun::EntityManager* GetEntityManager() override { return entities; }
    tun::FlatModelManager* GetFlatModelManager() override { return models; }
    tun::Entity* GetProfileEntity(int32_t player) override {
        return player == 0 ? profile : nullptr;
    }
    // Stays null until a test calls UseProfileJSON, so the tests built on entities run without a
    // JSON profile.
    JSONObjectPtr GetProfileObject(int32_t player) override {
        return player == 0 ? profileObject : JSONObjectPtr();
    }
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tun::Entity* profile = nullptr;
    JSONObjectPtr profileObject;
};

// Each call pushes once onto both vectors, so entry i of awarded belongs to entry i of players.
struct RecordingStats : ITQStatistics {
    void AddSongPoints(int32_t player, uint64_t points) override {
        awarded.push_back(points);
        players.push_back(player);
    }
    std::vector<uint64_t> awarded;
    std::vector<int32_t> players;
};

class SongSavesTest : public ::testing::Test {
protected:
    // Registers the models, starts the world, then spawns the profile and hands the managers and
    // the profile to the data port. The models form a chain: the profile refers to one container,
    // the container maps keys to song saves, and a song save maps keys to phrase saves.
    void SetUp() override {
        world.AddModel(Model("Profile", 0x7E71001, Property(kContainer, "SongSaves", "EntityRef", "")));
        world.AddModel(Model("SongSaves", kContainerModel,
                             Assoc(kSongEntities, "Songs", "AssocEntityRef")));
        world.AddModel(Model("SongSave", kSongModel,
                             Property(kSongId, "SongId", "String", "") +
                                 Property(kDisplayText, "DisplayText", "String", "") +
                                 Assoc(kScores, "Scores", "AssocFloat64") +
                                 Property(kHighScore, "HighScore", "Float64", "0") +
                                 Assoc(kIndexValues, "IndexValues", "AssocFloat32") +
                                 Assoc(kPhraseEntities, "Phrases", "AssocEntityRef")));
        world.AddModel(Model("PhraseSave", kPhraseModel,
                             Property(kPhraseName, "Name", "String", "") +
                                 Property(kCurrentLevel, "CurrentLevel", "UInt32", "0") +
                                 Property(kCounter, "Counter", "SInt32", "0")));
        world.Start();
        profile = world.Spawn("Profile");
        data.entities = world.entities.Get();
        data.models = world.models.Get();
        data.profile = profile.Get();
    }

    // A gtest ASSERT needs a function that returns void, which is why the parsed object is left in
    // the data port and not returned.
    void UseProfileJSON(const char* text) {
        JSONValuePtr value = Parse(text);
        ASSERT_NE(value, nullptr) << text;
        data.profileObject = value->AsObject();
    }

    // Reads the score map as key and value pairs in the order the entity lists its keys, so a test
    // can check the order as well as the content. The preset of -1 makes a failed read show up as
    // a value no test stores.
    std::vector<std::pair<std::string, double>> Scores(tun::Entity* save) {
        tun::PropertyKeyList keys;
        save->GetPropertyKeys(kScores, keys);
        std::vector<std::pair<std::string, double>> out;
        for (const tov::utf8string& key : keys) {
            double value = -1.0;
            save->GetPropertyValueByKey(kScores, key, &value, tun::Float64Type::kDataType);
            out.emplace_back(key.c_str(), value);
        }
        return out;
    }

    // Declared first and therefore destroyed last: members go in reverse order, so the profile
    // reference and the raw pointers in the data port are gone before the world they point into.
    gameworld::World world;
    tun::EntityPtr profile;
    SavesData data;
    RecordingStats stats;
};

TEST_F(SongSavesTest, ElevenScoresKeepTheLatestTenAndTheHighestOfAll) {
    TQSongSaves saves(data, &stats);
    ASSERT_NE(saves.GetOrCreateSongEntity(0, Song(), "Song A"), nullptr);
    // The highest score comes first so that it is also the one to drop out. A high score worked
    // out from the ten kept scores would be 11, not 900.
    const double scores[11] = {900, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (double score : scores) EXPECT_TRUE(saves.AddScore(Song(), uint64_t(score), 0));
    const auto kept = Scores(saves.GetSongEntity(0, Song()));
    ASSERT_EQ(kept.size(), 10u);
    for (size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[i].first, std::to_string(i));
        // The kept scores move down one place when the oldest goes: after the eleventh score key
        // "0" holds 2 and key "9" holds 11, so entry i is scores[i + 1].
        EXPECT_EQ(kept[i].second, scores[i + 1]);
    }
    uint64_t high = 0;
    EXPECT_TRUE(saves.GetHighScore(Song(), 0, high));
    EXPECT_EQ(high, 900u) << "the dropped oldest score stays the high score";
    // The 77 already in the list shows that the call adds to the vector and does not clear it. The
    // three latest scores follow in the reverse of the stored order.
    std::vector<uint64_t> recent = {77};
    saves.GetRecentScores(0, recent, Song());
    EXPECT_EQ(recent, (std::vector<uint64_t>{77, 11, 10, 9})) << "appended, newest first";
}

// The improvement is the score less the high score before it, or 0 when the score is not higher:
// 500 on an empty save gives 500, 400 gives 0, and 650 gives 650 - 500 = 150.
TEST_F(SongSavesTest, RecordScoreAnswersTheImprovementAndAwardsIt) {
    TQSongSaves saves(data, &stats);
    ASSERT_NE(saves.GetOrCreateSongEntity(0, Song()), nullptr);
    struct Case {
        uint64_t score, improvement, high;
    };
    // The cases build on one another in the same song save, so their order matters: the 150 of the
    // third needs the 500 of the first.
    const Case cases[] = {{500, 500, 500}, {400, 0, 500}, {650, 150, 650}, {0, 0, 650}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        EXPECT_EQ(saves.RecordScore(0, Song(), c.score), c.improvement);
        uint64_t high = 0;
        EXPECT_TRUE(saves.GetHighScore(Song(), 0, high));
        EXPECT_EQ(high, c.high);
    }
    // The statistics hear of a score only when it improves the high score, so 400 and 0 leave no
    // entry here.
    EXPECT_EQ(stats.awarded, (std::vector<uint64_t>{500, 150}));
    EXPECT_EQ(stats.players, (std::vector<int32_t>{0, 0}));
    // The three booked scores are 500, 400 and 650: a score that improves nothing is still kept.
    EXPECT_EQ(Scores(saves.GetSongEntity(0, Song())).size(), 3u) << "a score of 0 is not booked";
}

// No song entity is made for player 0 here, so the calls run against a profile without a
// container.
TEST_F(SongSavesTest, WithoutASongEntityNothingIsBookedOrRead) {
    TQSongSaves saves(data, &stats);
    // A marker value: a failed read has to leave the caller's variable as it was.
    uint64_t high = 42;
    EXPECT_FALSE(saves.AddScore(Song(), 100, 0));
    EXPECT_FALSE(saves.GetHighScore(Song(), 0, high));
    EXPECT_EQ(high, 42u);
    // The improvement is worked out even though the score cannot be stored, and the next check
    // shows that recording a score does not create the song entity.
    EXPECT_EQ(saves.RecordScore(0, Song(), 100), 100u) << "no high score: all of it improves";
    EXPECT_EQ(saves.GetSongEntity(0, Song()), nullptr);
    EXPECT_EQ(saves.GetOrCreateSongEntity(1, Song()), nullptr) << "player 2 has no profile";
    EXPECT_EQ(saves.GetOrCreateSongEntity(0, tov::ID128()), nullptr);
    EXPECT_FALSE(saves.SetIndexValues(Song(), {1.0f}, 0));
}

TEST_F(SongSavesTest, SongEntitiesAreKeyedInOrderAndFoundByTheirId) {
    // The statistics argument is optional; this test records no scores and leaves it out.
    TQSongSaves saves(data);
    // The container does not come with the profile. The first request to create a song entity
    // makes it.
    EXPECT_EQ(saves.GetContainer(profile->GetID()), tun::kInvalidEntityID);
    tun::Entity* a = saves.GetOrCreateSongEntity(0, Song(1), "Song A");
    tun::Entity* b = saves.GetOrCreateSongEntity(0, Song(2), "Song B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A second request for the same id must give back the same entity, so the pointers are
    // compared. A duplicate would also show as a third key in the map below.
    EXPECT_EQ(saves.GetOrCreateSongEntity(0, Song(1)), a);
    const tun::EntityID container = saves.GetContainer(profile->GetID());
    ASSERT_NE(container, tun::kInvalidEntityID);
    tun::PropertyKeyList keys;
    world.entities->LookupEntity(container)->GetPropertyKeys(kSongEntities, keys);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_STREQ(keys[0].c_str(), "0");
    EXPECT_STREQ(keys[1].c_str(), "1");
    tov::utf8string id, display;
    b->GetPropertyValue(kSongId, &id, tun::StringType::kDataType);
    b->GetPropertyValue(kDisplayText, &display, tun::StringType::kDataType);
    // The id is stored as 32 upper-case hex digits, without braces or dashes. The text form
    // matters because it is what the save holds.
    EXPECT_STREQ(id.c_str(), "00112233445566778899AABBCCDDEE02");
    EXPECT_STREQ(display.c_str(), "Song B");
    EXPECT_EQ(saves.FindSongEntityID(Song(2), profile->GetID()), b->GetID());

    // Deleting the container also clears the profile's reference to it, so the song lookup that
    // follows finds nothing and does not run into a stale id.
    EXPECT_TRUE(saves.DeleteContainer(profile->GetID()));
    EXPECT_EQ(saves.GetContainer(profile->GetID()), tun::kInvalidEntityID);
    EXPECT_EQ(saves.GetSongEntity(0, Song(1)), nullptr);
}

TEST_F(SongSavesTest, IndexValuesAreReplacedAndStopAtFifty) {
    TQSongSaves saves(data);
    tun::Entity* save = saves.GetOrCreateSongEntity(0, Song());
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(saves.SetIndexValues(Song(), {0.1f, 0.2f, 0.3f}, 0));
    // Each value equals its index, so the value read back under a key tells which input element
    // landed there.
    std::vector<float> many(60);
    for (size_t i = 0; i < many.size(); ++i) many[i] = float(i);
    EXPECT_TRUE(saves.SetIndexValues(Song(), many, 0));
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(kIndexValues, keys);
    // The last index kept is 50, which makes 51 values. Elements 51 to 59 are dropped, and the
    // call still answers true.
    ASSERT_EQ(keys.size(), 51u) << "keys \"0\" to \"50\" only";
    float last = -1.0f;
    save->GetPropertyValueByKey(kIndexValues, tov::utf8string("50"), &last,
                                tun::Float32Type::kDataType);
    EXPECT_EQ(last, 50.0f);
    EXPECT_TRUE(saves.SetIndexValues(Song(), {0.5f}, 0));
    // Emptied before the list is used again, so the count below can come from the second read
    // alone.
    keys.clear();
    save->GetPropertyKeys(kIndexValues, keys);
    EXPECT_EQ(keys.size(), 1u) << "the earlier values are gone";
}

TEST_F(SongSavesTest, TheJSONReadersFindTheEntryByTheTextBeforeTheBar) {
    // The entries cover two spellings of an id, with braces and dashes or as bare hex digits, and
    // the text after the bar is ignored. The "ffff" entry matches neither song but still counts
    // towards the total.
    UseProfileJSON(R"({"SongsSave": {"SongTable": [
        {"Song_DataFileIdStr": "ffff", "PlayedCount": 5},
        {"Song_DataFileIdStr": "{00112233-4455-6677-8899-AABBCCDDEE01}|Lead of Song A",
         "PlayedCount": 3.9, "Scores": [100, 250.7], "HighScore": 300, "Unplugged": true,
         "PhrasesSaveData": [{"Name": "intro", "Difficulty": 7}, {"Name": "verse"}]},
        {"Song_DataFileIdStr": "00112233445566778899AABBCCDDEE02", "Scores": [],
         "HighScore": 900, "Unplugged": 1}
    ]}})");
    TQSongSaves saves(data);
    int32_t count = -1, last = -1, high = -1;
    // The total runs over the whole table: 5 from the first entry and 3.9 from the second come to
    // 8 once the fraction is cut, and the third entry has no PlayedCount and adds nothing.
    EXPECT_EQ(saves.GetTotalPlayedCount(0), 8u);
    EXPECT_TRUE(saves.GetPlayedCount(0, Song(1), count));
    // Fractions are cut, not rounded: 3.9 reads as 3, and below 250.7 reads as 250.
    EXPECT_EQ(count, 3);
    // The last score is the final element of the Scores array.
    EXPECT_TRUE(saves.GetLastScore(0, Song(1), last));
    EXPECT_EQ(last, 250);
    // The argument order and the output type pick the overload. The player first with an int32_t
    // reads the JSON table; the id first with a uint64_t reads the song entity. The 300 comes from
    // the HighScore field, as the largest entry in Scores is 250.7.
    EXPECT_TRUE(saves.GetHighScore(0, Song(1), high));
    EXPECT_EQ(high, 300);
    EXPECT_TRUE(saves.IsUnplugged(0, Song(1)));
    EXPECT_EQ(saves.GetPhraseDifficulty("intro", 0, Song(1)), 7);
    // A difficulty of 1 is the fallback for a phrase that has no saved value or cannot be found by
    // its exact name.
    EXPECT_EQ(saves.GetPhraseDifficulty("verse", 0, Song(1)), 1) << "no Difficulty";
    EXPECT_EQ(saves.GetPhraseDifficulty("", 0, Song(1)), 1);
    EXPECT_EQ(saves.GetPhraseDifficulty("intr", 0, Song(1)), 1) << "a prefix is another name";

    // HighScore with an empty Scores array reads as absent.
    high = -1;
    EXPECT_FALSE(saves.GetHighScore(0, Song(2), high));
    EXPECT_EQ(high, -1);
    EXPECT_FALSE(saves.GetLastScore(0, Song(2), last));
    EXPECT_FALSE(saves.IsUnplugged(0, Song(2))) << "only the boolean true";
    // The entry exists but has no PlayedCount, which answers false and not a count of 0.
    EXPECT_FALSE(saves.GetPlayedCount(0, Song(2), count));
    EXPECT_FALSE(saves.GetPlayedCount(1, Song(1), count)) << "player 2 has no profile";
    EXPECT_EQ(saves.GetTotalPlayedCount(1), 0u);
}

// The average is the sum of difficulty times iterations divided by the sum of iterations. A saved
// difficulty of 1000 is taken as it is, while 1001 and -5 are replaced by 1.
TEST_F(SongSavesTest, TheAveragePhraseDifficultyWeighsByIterations) {
    UseProfileJSON(R"({"SongsSave": {"SongTable": [
        {"Song_DataFileIdStr": "00112233445566778899AABBCCDDEE01", "PhrasesSaveData": [
            {"Name": "a", "Difficulty": 1000}, {"Name": "b", "Difficulty": 1001},
            {"Name": "c", "Difficulty": -5}, {"Name": "d", "Difficulty": 10}]},
        {"Song_DataFileIdStr": "00112233445566778899AABBCCDDEE02", "PhrasesSaveData": []}
    ]}})");
    TQSongSaves saves(data);
    struct Case {
        const char* name;
        const char* arrangement;
        tov::ID128 song;
        bool produced;
        float average;
    };
    // The weighted case gives (1000 * 1 + 10 * 3) / 4 = 257.5. With counts of -2 and 0 each phrase
    // counts once, so (1000 + 10) / 2 = 505. An entry with an empty phrase list still yields an
    // average, since its phrases fall back to 1; a song without an entry yields none.
    const Case cases[] = {
        {"1000 kept", R"({"Phrases": [{"Name": "a"}]})", Song(1), true, 1000.0f},
        {"1001 and -5 count as 1",
         R"({"Phrases": [{"Name": "b"}, {"Name": "c", "IterationCount": 3}]})", Song(1), true,
         1.0f},
        {"weighted", R"({"Phrases": [{"Name": "a", "IterationCount": 1},
                                      {"Name": "d", "IterationCount": 3}]})",
         Song(1), true, (1000.0f + 30.0f) / 4.0f},
        {"bad iteration counts count once",
         R"({"Phrases": [{"Name": "a", "IterationCount": -2}, {"Name": "d", "IterationCount": 0}]})",
         Song(1), true, 505.0f},
        {"all unsaved average to 1", R"({"Phrases": [{"Name": "x"}, {"Name": "y"}]})", Song(2),
         true, 1.0f},
        {"no phrases", R"({"Phrases": []})", Song(1), false, -1.0f},
        {"no saved data", R"({"Phrases": [{"Name": "a"}]})", Song(3), false, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JSONValuePtr arrangement = Parse(c.arrangement);
        ASSERT_NE(arrangement, nullptr);
        // Set anew for each case, so a call that produces nothing is seen to leave the output at
        // -1.
        float average = -1.0f;
        EXPECT_EQ(saves.GetAveragePhraseDifficulty(0, *arrangement->AsObject(), c.song, average),
                  c.produced);
        EXPECT_FLOAT_EQ(average, c.average);
    }
}

// The saved levels come back into the level records by phrase name: the
// first chart phrase of a name takes them, an entity without a name or
// without a chart phrase is passed over, every other record is unset.
TEST_F(SongSavesTest, PhraseLevelsLoadByNameIntoTheLevelRecords) {
    TQSongSaves saves(data);
    tun::Entity* save = saves.GetOrCreateSongEntity(0, Song(), "Song");
    ASSERT_NE(save, nullptr);
    // The saved order differs from the chart order on purpose of the check: matching by position
    // would give the first chart phrase 4, where matching by name gives it 3. The "bridge" has no
    // chart phrase to go to.
    const struct {
        const char* name;
        uint32_t level;
        int32_t counter;
    } saved[] = {{"verse", 4, 2}, {"intro", 3, 1}, {"", 9, 9}, {"bridge", 7, 7}};
    for (const auto& p : saved) {
        tun::Entity* phrase = saves.FindOrCreatePhraseEntity(save, p.name);
        ASSERT_NE(phrase, nullptr) << p.name;
        phrase->SetPropertyValue(kCurrentLevel, &p.level, tun::UInt32Type::kDataType);
        phrase->SetPropertyValue(kCounter, &p.counter, tun::SInt32Type::kDataType);
    }
    TQSongData chart;
    // The second "intro" gets no level, because the first phrase of that name has taken it, and
    // "solo" has no saved phrase. That is why records 2 and 3 expect -1 and 0.
    for (const char* name : {"intro", "verse", "intro", "solo"}) {
        TQChartPhrase phrase;
        // strncpy fills the rest of the given length with zeros after a short name, so these names
        // end properly.
        std::strncpy(phrase.name, name, sizeof(phrase.name) - 1);
        chart.phrases.push_back(phrase);
    }
    // The guitar class counts players from one: 1 reads player index 0, 2 reads index 1, which has
    // no profile, and -1 stands for no player.
    const struct {
        const char* name;
        int32_t guitarClass;
        tov::ID128 song;
        std::vector<int32_t> levels;
        std::vector<int32_t> counters;
    } cases[] = {
        {"the first player", 1, Song(), {3, 4, -1, -1}, {1, 2, 0, 0}},
        {"the second player has no profile", 2, Song(), {-1, -1, -1, -1}, {0, 0, 0, 0}},
        {"no player", -1, Song(), {-1, -1, -1, -1}, {0, 0, 0, 0}},
        {"a song without a save", 1, Song(2), {-1, -1, -1, -1}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQArrangementProgress levels;
        // The records are sized by hand to one for each chart phrase, since they are matched to
        // the phrases by index.
        levels.phraseStates.resize(4);
        for (TQPhraseState& record : levels.phraseStates) {
            // Stale values, so the expected -1 and 0 prove that loading resets a record even when
            // there is no player or no save to read.
            record.startLevel = 8;
            record.startingRepetitions = 5;
        }
        saves.LoadPhraseLevels(c.guitarClass, chart, levels, c.song);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(levels.phraseStates[i].startLevel, c.levels[i]) << "phrase " << i;
            EXPECT_EQ(levels.phraseStates[i].startingRepetitions, c.counters[i]) << "phrase " << i;
        }
    }
}

// The vocals keep phrase levels of their own chart: the saved ones of the
// vocals arrangement come back when the song is prepared, and after the
// song the levels reached are reported under that arrangement (its save
// gets each phrase's entity). Without a player or an arrangement nothing
// is read.
TEST_F(SongSavesTest, TheVocalsRestoreTheirSavedPhraseLevelsAndReportTheLevelsReached) {
    TQSongSaves saves(data);
    tun::Entity* save = saves.GetOrCreateSongEntity(0, Song(7), "Vocals");
    ASSERT_NE(save, nullptr);
    tun::Entity* verse = saves.FindOrCreatePhraseEntity(save, "verse");
    ASSERT_NE(verse, nullptr);
    // Only the verse has a saved phrase at the start, so the intro expects -1 in each case below.
    const uint32_t savedLevel = 4;
    verse->SetPropertyValue(kCurrentLevel, &savedLevel, tun::UInt32Type::kDataType);

    TQSongDataPtr chart(new TQSongData());
    for (const char* name : {"intro", "verse"}) {
        TQChartPhrase phrase;
        std::strncpy(phrase.name, name, sizeof(phrase.name) - 1);
        phrase.maxDifficulty = 9;
        chart->phrases.push_back(phrase);
    }
    const struct {
        const char* name;
        int32_t playerCode;
        tov::ID128 arrangement;
        int32_t introLevel;
        int32_t verseLevel;
    } cases[] = {
        {"the first player", 1, Song(7), -1, 4},
        {"no player", -1, Song(7), -1, -1},
        {"no vocals arrangement", 1, tov::ID128(), -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case takes a new vocals object on the shared chart, so no level carries over from
        // the case before.
        TQPlaySongVocals vocals;
        vocals.SetVocalsArrangement(c.arrangement);
        ASSERT_TRUE(vocals.LoadVocals(chart));
        vocals.Prepare();
        // The saved values are loaded after Prepare. The checks below expect one level record for
        // each chart phrase, in chart order.
        vocals.LoadSavedPhraseValues(data, c.playerCode);
        ASSERT_NE(vocals.GetLevels(), nullptr);
        ASSERT_EQ(vocals.GetLevels()->phraseStates.size(), 2u);
        EXPECT_EQ(vocals.GetLevels()->phraseStates[0].startLevel, c.introLevel);
        EXPECT_EQ(vocals.GetLevels()->phraseStates[1].startLevel, c.verseLevel);
    }

    // After a play that reached level 6 in the intro, the levels reached
    // are where the phrases start, and the vocals arrangement's save has an
    // entity for each of its phrases.
    TQPlaySongVocals played;
    played.SetVocalsArrangement(Song(7));
    ASSERT_TRUE(played.LoadVocals(chart));
    played.Prepare();
    played.LoadSavedPhraseValues(data, 1);
    // Stands in for playing: the level reached is written straight into the record, and reporting
    // must then carry it over to startLevel.
    played.GetLevels()->phraseStates[0].currentLevel = 6;
    played.ReportPhrases(data, 1);
    EXPECT_EQ(played.GetLevels()->phraseStates[0].startLevel, 6);
    tun::PropertyKeyList phrases;
    save->GetPropertyKeys(kPhraseEntities, phrases);
    EXPECT_EQ(phrases.size(), 2u) << "the intro got its entity beside the verse's";

    // Releasing drops the level records, so the report after it has to cope with having none.
    played.Release();
    EXPECT_EQ(played.GetLevels(), nullptr) << "the levels go with the chart";
    played.ReportPhrases(data, 1);  // nothing to report, nothing touched
}

// Destroying the song entities takes every song save and its phrases and
// empties the map; destroying all takes the container too.
TEST_F(SongSavesTest, DestroyingTheSongEntitiesTakesTheirPhrasesAndThenTheContainer) {
    TQSongSaves saves(data);
    // Ids are kept and not pointers, because the entities are gone when they are checked and an id
    // can still be looked up. Two songs with two phrases each make six.
    std::vector<tun::EntityID> made;
    for (uint8_t song = 1; song <= 2; ++song) {
        tun::Entity* save = saves.GetOrCreateSongEntity(0, Song(song), "Song");
        ASSERT_NE(save, nullptr);
        made.push_back(save->GetID());
        for (const char* name : {"intro", "verse"}) {
            tun::Entity* phrase = saves.FindOrCreatePhraseEntity(save, name);
            ASSERT_NE(phrase, nullptr);
            made.push_back(phrase->GetID());
        }
    }
    // Read before anything is destroyed, since the profile no longer gives this id after
    // DestroyAll.
    const tun::EntityID container = saves.GetContainer(profile->GetID());
    ASSERT_NE(container, tun::kInvalidEntityID);
    saves.DestroySongEntities(profile.Get());
    for (tun::EntityID id : made) EXPECT_EQ(world.entities->LookupEntity(id), nullptr) << id;
    tun::Entity* kept = world.entities->LookupEntity(container);
    ASSERT_NE(kept, nullptr) << "the container stays";
    tun::PropertyKeyList keys;
    kept->GetPropertyKeys(kSongEntities, keys);
    // The map must lose its keys together with the entities; a key left behind would refer to an
    // entity that no longer exists.
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(saves.GetSongEntity(0, Song(1)), nullptr);

    saves.DestroyAll(profile.Get());
    EXPECT_EQ(world.entities->LookupEntity(container), nullptr);
    // The profile's reference is cleared along with the container, which the lookup by id above
    // does not show.
    EXPECT_EQ(saves.GetContainer(profile->GetID()), tun::kInvalidEntityID);
    saves.DestroyAll(nullptr);  // nothing to destroy
}

}  // namespace
