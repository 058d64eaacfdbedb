// Entity trees as JSON documents: a profile with song saves and phrase
// entities written and read back, what is left out, the values refused, and
// the limits on nesting and on loops of references.
#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "data/json/JSONLibrary.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONWriter.h"
#include "data/modules/EntityDocuments.h"
#include "data/saves/ProfileSaveBlob.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Assets/AssetID.h"
#include "tov/Math/Color.h"
#include "tov/Math/Matrix3.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Log/Logger.h"

namespace {

using gameworld::Model;

// A saved property: no Mutable trait.
std::string Property(uint32_t id, const char* name, const char* type, const char* value) {
    // The id goes into the model text in decimal, so 0x100 is written as 256. Name, type and value
    // are pasted in unescaped and must hold no quotes or markup characters. The "set" value is the
    // model's default, which the tests rely on when a member is left out or refused.
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><set value=\"" + value + "\"/></property>";
}

std::string Assoc(const char* name, uint32_t id, const char* type) {
    // Without a "set" element the model gives the property no value, so a set declared this way
    // starts with no keys.
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"/>";
}

std::string Mutable(const char* name, uint32_t id, const char* type, const char* value) {
    // The trait is the one difference from Property, and it is what keeps the value out of a
    // written document even when it differs from the default.
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\"><set value=\"" + value + "\"/><trait value=\"Mutable\"/></property>";
}

JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    // The parser advances the cursor, hence the local copy of the pointer. A text that does not
    // parse gives a null object, which the callers pass on as it is.
    JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : JSONObjectPtr();
}

std::string Text(const JSONObject* object) {
    tov::utf8string text;
    // Expected documents go through Parse and then this same writer, so the layout of the literals
    // in the tests drops out of the comparison and just members and values count.
    JSONWriteToString(object, text);
    return text.c_str();
}

class EntityDocumentsTest : public ::testing::Test {
protected:
    // The JSON library is started once for the whole suite, before the first Parse, and stopped
    // after the last test.
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }
    void SetUp() override {
        // The tests address properties by these ids. Profile names a Saves entity, which maps keys
        // to Save entities, which map keys to Phrase entities. Volume has the default 1 where
        // Level and Points have 0, so a kept default can be told from a value that was merely
        // zeroed.
        world.AddModel(Model("Profile", 0x7E720001,
                             Property(0x100, "Name", "String", "") +
                                 Property(0x101, "Level", "SInt32", "0") +
                                 Property(0x102, "Saves", "EntityRef", "") +
                                 Mutable("Session", 0x103, "SInt32", "0") +
                                 Assoc("Tags", 0x104, "AssocSInt16") +
                                 Property(0x105, "Volume", "Float32", "1") +
                                 Property(0x106, "Points", "UInt32", "0")));
        world.AddModel(Model("Saves", 0x7E720002, Assoc("Songs", 0x110, "AssocEntityRef")));
        world.AddModel(Model("Save", 0x7E720003,
                             Property(0x120, "SongId", "String", "") +
                                 Assoc("Scores", 0x121, "AssocFloat64") +
                                 Property(0x122, "HighScore", "Float64", "0") +
                                 Assoc("Phrases", 0x123, "AssocEntityRef")));
        world.AddModel(Model("Phrase", 0x7E720004,
                             Property(0x130, "PhraseName", "String", "") +
                                 Property(0x131, "Current", "UInt32", "0")));
        // A Node can refer to another Node, which is what lets the tests build a chain of any
        // depth and a loop.
        world.AddModel(Model("Node", 0x7E720005, Property(0x140, "Child", "EntityRef", "")));
        // These types have no JSON kind of their own and are kept in a document as text, each with
        // its own form.
        world.AddModel(Model("Looks", 0x7E720010,
                             Property(0x150, "Initial", "Char", "") +
                                 Property(0x151, "Offset", "Point2", "0,0") +
                                 Property(0x152, "Spot", "Point3", "0,0,0") +
                                 Property(0x153, "Turn", "Matrix3", "0,0,0,0,0,0,0,0,0") +
                                 Property(0x154, "Tint", "Color", "0,0,0") +
                                 Property(0x155, "Glow", "ColorA", "0,0,0,0") +
                                 Property(0x156, "Skin", "AssetID", "") +
                                 Assoc("Marks", 0x157, "AssocPoint3")));
        world.Start();
        // The document functions work on the entities and models of the test world, so these
        // pointers are taken once the world has started and are used while it lives.
        docs.entities = world.entities.Get();
        docs.models = world.models.Get();
    }

    // Builds eight entities: the profile, its Saves, two songs "AA" and "BB" under the keys "0"
    // and "1", and two phrases for each song. They refer to each other by id; the local pointers
    // go out of scope here and the tests find the entities again through a lookup.
    tun::EntityPtr MakeProfile() {
        tun::EntityPtr profile = world.Spawn("Profile");
        tun::EntityPtr saves = world.Spawn("Saves");
        const tov::utf8string name("Alice");
        profile->SetPropertyValue(0x100, &name, tun::StringType::kDataType);
        const tun::EntityID savesId = saves->GetID();
        profile->SetPropertyValue(0x102, &savesId, tun::kEntityRefDataType);
        for (int song = 0; song < 2; ++song) {
            tun::EntityPtr save = world.Spawn("Save");
            const tov::utf8string id(song == 0 ? "AA" : "BB");
            save->SetPropertyValue(0x120, &id, tun::StringType::kDataType);
            for (int k = 0; k < 3; ++k) {
                // Each score tells its song and its key: song 1 with key 2 gives 1000 * 2 + 2 =
                // 2002, the number the round trip looks for.
                const double score = 1000.0 * (song + 1) + k;
                save->SetPropertyValueByKey(0x121, tov::utf8string(std::to_string(k).c_str()),
                                            &score, tun::Float64Type::kDataType);
            }
            const double high = 100000.0;
            save->SetPropertyValue(0x122, &high, tun::Float64Type::kDataType);
            for (int p = 0; p < 2; ++p) {
                tun::EntityPtr phrase = world.Spawn("Phrase");
                const tov::utf8string phraseName(p == 0 ? "intro" : "verse");
                // The levels are 4 and 5, away from the default 0, so they have to appear in the
                // document.
                const uint32_t level = uint32_t(p + 4);
                phrase->SetPropertyValue(0x130, &phraseName, tun::StringType::kDataType);
                phrase->SetPropertyValue(0x131, &level, tun::UInt32Type::kDataType);
                const tun::EntityID phraseId = phrase->GetID();
                save->SetPropertyValueByKey(0x123, tov::utf8string(std::to_string(p).c_str()),
                                            &phraseId, tun::kEntityRefDataType);
            }
            const tun::EntityID saveId = save->GetID();
            saves->SetPropertyValueByKey(0x110, tov::utf8string(std::to_string(song).c_str()),
                                         &saveId, tun::kEntityRefDataType);
        }
        return profile;
    }

    gameworld::World world;
    TQEntityDocumentWorld docs;
};

TEST_F(EntityDocumentsTest, AProfileWithSongSavesAndPhrasesRoundTrips) {
    tun::EntityPtr profile = MakeProfile();
    JSONObjectPtr written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, profile.Get(), written.Get()));
    // The comparison is made on text because entity ids differ between the two trees and are not
    // part of a document. Equal texts mean equal models, keys and values at every level.
    const std::string text = Text(written.Get());

    // The target is a fresh profile with defaults, so whatever it holds afterwards came from the
    // document.
    tun::EntityPtr restored = world.Spawn("Profile");
    ASSERT_TRUE(TQReadEntityJSON(docs, Parse(text).Get(), restored.Get()));
    JSONObjectPtr again = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, restored.Get(), again.Get()));
    EXPECT_EQ(Text(again.Get()), text);

    // The restored tree is made of new entities holding the values.
    tun::EntityID savesId = 0;
    restored->GetPropertyValue(0x102, &savesId, tun::kEntityRefDataType);
    tun::Entity* saves = world.entities->LookupEntity(savesId);
    ASSERT_NE(saves, nullptr);
    tun::EntityID oldSaves = 0;
    profile->GetPropertyValue(0x102, &oldSaves, tun::kEntityRefDataType);
    // Reading has to spawn a new Saves entity; an equal id would mean that the restored profile
    // shares its songs with the old one.
    EXPECT_NE(savesId, oldSaves);
    tun::EntityID saveId = 0;
    // Key "1" is the second song, so the values checked below are those of "BB": the score 2002
    // under "2", and level 5 for its phrase "1".
    saves->GetPropertyValueByKey(0x110, tov::utf8string("1"), &saveId, tun::kEntityRefDataType);
    tun::Entity* save = world.entities->LookupEntity(saveId);
    ASSERT_NE(save, nullptr);
    double high = 0.0, score = 0.0;
    save->GetPropertyValue(0x122, &high, tun::Float64Type::kDataType);
    save->GetPropertyValueByKey(0x121, tov::utf8string("2"), &score, tun::Float64Type::kDataType);
    EXPECT_EQ(high, 100000.0);
    EXPECT_EQ(score, 2002.0);
    tun::EntityID phraseId = 0;
    save->GetPropertyValueByKey(0x123, tov::utf8string("1"), &phraseId, tun::kEntityRefDataType);
    tun::Entity* phrase = world.entities->LookupEntity(phraseId);
    ASSERT_NE(phrase, nullptr);
    uint32_t level = 0;
    phrase->GetPropertyValue(0x131, &level, tun::UInt32Type::kDataType);
    EXPECT_EQ(level, 5u);
}

TEST_F(EntityDocumentsTest, SixtyFourBitFloatsOfAnyWidthAreWrittenWholeAndReadBack) {
    // The last two rows are about length. Printed with "%f", 1e300 takes 301 digits, a point and
    // six decimals, 308 characters; the widest double takes 309 digits and a sign, 317 characters.
    // A shorter buffer in the writer would cut the text and the value read back would differ.
    const struct {
        const char* name;
        double value;
        const char* text;  // null: only the round trip is asked
    } rows[] = {
        {"a score", 98765.25, "\"98765.250000\""},
        {"a negative fraction", -0.0000004, "\"-0.000000\""},
        {"wider than a line", 1e300, nullptr},
        {"the widest", -1.7976931348623157e308, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        tun::EntityPtr save = world.Spawn("Save");
        ASSERT_NE(save, nullptr);
        // Zero is the success answer of the property calls; without this check a refused value
        // would look like a fault of the writer.
        ASSERT_EQ(save->SetPropertyValue(0x122, &row.value, tun::Float64Type::kDataType), 0);
        JSONObjectPtr written = new JSONObject();
        ASSERT_TRUE(TQWriteEntityJSON(docs, save.Get(), written.Get()));
        const std::string text = Text(written.Get());
        if (row.text != nullptr) {
            // The quotes are part of the searched text: a 64-bit float is written as a JSON
            // string, not as a number. The small negative value rounds to zero and keeps its sign.
            EXPECT_NE(text.find(row.text), std::string::npos) << text;
        }
        tun::EntityPtr back = world.Spawn("Save");
        ASSERT_TRUE(TQReadEntityJSON(docs, Parse(text).Get(), back.Get()));
        double read = 0.0;
        back->GetPropertyValue(0x122, &read, tun::Float64Type::kDataType);
        // "%f" keeps six decimals; these whole numbers and quarters come
        // back exactly, a smaller fraction to within them.
        if (std::fabs(row.value) >= 1.0)
            EXPECT_EQ(read, row.value);
        else
            EXPECT_NEAR(read, row.value, 1e-6);
    }
}

TEST_F(EntityDocumentsTest, DefaultsMutablePropertiesAndEmptySetsAreNotWritten) {
    tun::EntityPtr profile = world.Spawn("Profile");
    // Session is 9 and so differs from its default, which leaves the Mutable trait as the one
    // reason for its absence. The other properties are untouched and Tags has no keys.
    const int32_t session = 9;
    profile->SetPropertyValue(0x103, &session, tun::SInt32Type::kDataType);
    JSONObjectPtr written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, profile.Get(), written.Get()));
    EXPECT_EQ(Text(written.Get()), Text(Parse(R"({"isModel": true, "model": "Profile",
                                                  "Properties": {}})")
                                               .Get()));
    // A null entity and a null target are both answered with false.
    EXPECT_FALSE(TQWriteEntityJSON(docs, nullptr, written.Get()));
    EXPECT_FALSE(TQWriteEntityJSON(docs, profile.Get(), nullptr));
}

TEST_F(EntityDocumentsTest, SetsAndScalarsAreReadAndBadNumbersRefused) {
    struct Case {
        const char* name;
        const char* properties;
        int32_t level;
        uint32_t points;
        float volume;
    };
    // The last three columns are what the entity holds after the read. Fractions are cut, 2.9 to 2
    // and 3.5 to 3. 3e9 is above the signed 32-bit maximum 2147483647, -5 has no unsigned value
    // and 1e40 is above the largest 32-bit float, so each of these properties keeps its default.
    const Case cases[] = {
        {"plain", R"({"Level": -1, "Points": 7, "Volume": 0.5})", -1, 7, 0.5f},
        {"truncated", R"({"Level": 2.9, "Points": 3.5})", 2, 3, 1.0f},
        {"out of range", R"({"Level": 3e9, "Points": -5, "Volume": 1e40})", 0, 0, 1.0f},
        {"wrong kinds", R"({"Level": "4", "Points": true, "Volume": null})", 0, 0, 1.0f},
        {"unknown names", R"({"Nothing": 4, "Level": 6})", 6, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tun::EntityPtr profile = world.Spawn("Profile");
        const std::string text =
            std::string(R"({"isModel": true, "model": "Profile", "Properties": )") +
            c.properties + "}";
        // The answer is true for each case: a refused or unknown member is passed over and does
        // not fail the document, so the members beside it are still read.
        EXPECT_TRUE(TQReadEntityJSON(docs, Parse(text).Get(), profile.Get()));
        // The starting values match no expected result, so a getter that leaves its output alone
        // cannot pass for a default.
        int32_t level = 99;
        uint32_t points = 99;
        float volume = 99.0f;
        profile->GetPropertyValue(0x101, &level, tun::SInt32Type::kDataType);
        profile->GetPropertyValue(0x106, &points, tun::UInt32Type::kDataType);
        profile->GetPropertyValue(0x105, &volume, tun::Float32Type::kDataType);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(volume, c.volume);
    }

    tun::EntityPtr profile = world.Spawn("Profile");
    // The root needs neither "isModel" nor "model" here, since the entity to fill is handed in by
    // the caller.
    EXPECT_TRUE(TQReadEntityJSON(docs, Parse(R"({"Properties": {"Tags": {"isSet": true,
                                                 "Set": {"a": 3, "b": 1e9}}}})")
                                           .Get(),
                                 profile.Get()));
    int16_t tag = 0;
    EXPECT_EQ(profile->GetPropertyValueByKey(0x104, tov::utf8string("a"), &tag,
                                             tun::SInt16Type::kDataType),
              0);
    EXPECT_EQ(tag, 3);
    tun::PropertyKeyList keys;
    profile->GetPropertyKeys(0x104, keys);
    // A refused entry must not leave its key behind with a default value, hence the count of keys
    // rather than a look at "b".
    EXPECT_EQ(keys.size(), 1u) << "1e9 does not fit 16 bits";

    tun::EntityPtr save = world.Spawn("Save");
    // 64-bit floats arrive as text, so the text itself has to be checked: "nan" and "inf" are no
    // finite numbers and "7x" has a character left over after the number. "12.5" under the key "0"
    // is the one entry that stays.
    EXPECT_TRUE(TQReadEntityJSON(
        docs, Parse(R"({"Properties": {"HighScore": "nan", "Scores": {"isSet": true,
                       "Set": {"0": "12.5", "1": "inf", "2": "7x"}}}})")
                  .Get(),
        save.Get()));
    // Starts at -1, so the 0 checked below has to come from the property itself.
    double high = -1.0;
    save->GetPropertyValue(0x122, &high, tun::Float64Type::kDataType);
    EXPECT_EQ(high, 0.0) << "the default stays";
    keys.clear();
    save->GetPropertyKeys(0x121, keys);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_STREQ(keys[0].c_str(), "0");
}

TEST_F(EntityDocumentsTest, AnEntitySetSpawnsOneEntityPerKeyInOrder) {
    tun::EntityPtr save = world.Spawn("Save");
    // The keys are listed as z, a, q so that the member order differs from the sorted order. "q"
    // names a model that does not exist.
    ASSERT_TRUE(TQReadEntityJSON(docs, Parse(R"({"Properties": {"Phrases": {
        "isSet": true, "isModel": true, "Set": {
          "z": {"isModel": true, "model": "Phrase", "Properties": {"PhraseName": "first"}},
          "a": {"isModel": true, "model": "Phrase", "Properties": {"PhraseName": "second"}},
          "q": {"isModel": true, "model": "NoSuchModel", "Properties": {}}}}}})")
                                           .Get(),
                                 save.Get()));
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(0x123, keys);
    // The entry of the unknown model leaves no key, and the entries beside it are kept.
    ASSERT_EQ(keys.size(), 2u) << "an unknown model without a fallback makes nothing";
    tun::EntityID first = 0, second = 0;
    save->GetPropertyValueByKey(0x123, tov::utf8string("z"), &first, tun::kEntityRefDataType);
    save->GetPropertyValueByKey(0x123, tov::utf8string("a"), &second, tun::kEntityRefDataType);
    tov::utf8string name;
    world.entities->LookupEntity(first)->GetPropertyValue(0x130, &name,
                                                          tun::StringType::kDataType);
    EXPECT_STREQ(name.c_str(), "first");
    // Ids grow with each spawn here, so the smaller id belongs to the entity made first; sorted
    // keys would have given "a" the smaller one.
    EXPECT_LT(first, second) << "spawned in the member order of \"Set\"";
}

// Each key of a set of references is written with the entity it names,
// each nested set inside one with its own; a key naming no entity is left
// out, and a set whose every key names none is written empty.
TEST_F(EntityDocumentsTest, AnEntitySetIsWrittenKeyByKeyWithTheEntityEachNames) {
    tun::EntityPtr saves = world.Spawn("Saves");
    tun::EntityPtr gone = world.Spawn("Phrase");
    // The id is taken before the removal. Afterwards it is a well-formed id that no entity answers
    // to, a different case from kInvalidEntityID.
    const tun::EntityID goneId = gone->GetID();
    world.entities->RemoveEntity(gone.Get());
    for (int song = 0; song < 6; ++song) {
        const std::string key = std::to_string(song);
        // Song 2 gets the id of the removed entity and song 4 the invalid id. Both keys exist in
        // the set, and both have to be absent from the document.
        tun::EntityID saveId = song == 2 ? goneId : tun::kInvalidEntityID;
        if (song != 2 && song != 4) {
            tun::EntityPtr save = world.Spawn("Save");
            const tov::utf8string songId(("song" + key).c_str());
            save->SetPropertyValue(0x120, &songId, tun::StringType::kDataType);
            // The number of phrases varies with the song: none for 0 and 3, one for 1, two for 5.
            // A writer that carried the nested set of one song over to the next would show in the
            // text.
            for (int p = 0; p < song % 3; ++p) {
                tun::EntityPtr phrase = world.Spawn("Phrase");
                // The level names its owner, for example 10 * 5 + 1 = 51 for the second phrase of
                // song 5.
                const uint32_t level = uint32_t(10 * song + p);
                phrase->SetPropertyValue(0x131, &level, tun::UInt32Type::kDataType);
                const tun::EntityID phraseId = phrase->GetID();
                save->SetPropertyValueByKey(0x123, tov::utf8string(std::to_string(p).c_str()),
                                            &phraseId, tun::kEntityRefDataType);
            }
            saveId = save->GetID();
        }
        saves->SetPropertyValueByKey(0x110, tov::utf8string(key.c_str()), &saveId,
                                     tun::kEntityRefDataType);
    }
    JSONObjectPtr written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, saves.Get(), written.Get()));
    // HighScore was not set, yet it is expected as "0.000000": a 64-bit float is written even at
    // its default, unlike PhraseName and the sets without keys, which are left out.
    EXPECT_EQ(Text(written.Get()), Text(Parse(R"({"isModel": true, "model": "Saves", "Properties": {
        "Songs": {"isSet": true, "isModel": true, "Set": {
          "0": {"isModel": true, "model": "Save", "Properties": {"SongId": "song0", "HighScore": "0.000000"}},
          "1": {"isModel": true, "model": "Save", "Properties": {"SongId": "song1", "HighScore": "0.000000",
                "Phrases": {"isSet": true, "isModel": true, "Set": {
                  "0": {"isModel": true, "model": "Phrase", "Properties": {"Current": 10}}}}}},
          "3": {"isModel": true, "model": "Save", "Properties": {"SongId": "song3", "HighScore": "0.000000"}},
          "5": {"isModel": true, "model": "Save", "Properties": {"SongId": "song5", "HighScore": "0.000000",
                "Phrases": {"isSet": true, "isModel": true, "Set": {
                  "0": {"isModel": true, "model": "Phrase", "Properties": {"Current": 50}},
                  "1": {"isModel": true, "model": "Phrase", "Properties": {"Current": 51}}}}}}}}}})")
                                            .Get()));

    tun::EntityPtr empty = world.Spawn("Saves");
    // The set has a key, though it names nothing, so "Songs" is expected with an empty "Set". A
    // set without any key is not written at all.
    empty->SetPropertyValueByKey(0x110, tov::utf8string("7"), &goneId, tun::kEntityRefDataType);
    // A new object takes the second document, so no member of the first one can remain in it.
    written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, empty.Get(), written.Get()));
    EXPECT_EQ(Text(written.Get()), Text(Parse(R"({"isModel": true, "model": "Saves", "Properties": {
        "Songs": {"isSet": true, "isModel": true, "Set": {}}}})")
                                            .Get()));
}

TEST_F(EntityDocumentsTest, EntitiesOfOneModelReadEveryMemberInWhateverOrderTheyListThem) {
    // Entities of one model usually list the same members in the same order;
    // these do not: swapped, unknown members between, some left out, and
    // more entries than the read looks ahead.
    const char* const kPhrases[] = {
        R"({"PhraseName": "p0", "Current": 10})",
        R"({"Current": 11, "PhraseName": "p1"})",
        R"({"Bogus": 7, "Current": 12, "PhraseName": "p2"})",
        R"({"PhraseName": "p3"})",
        R"({"Current": 14})",
        R"({"PhraseName": "p5", "Bogus": 7, "Current": 15})",
        R"({"PhraseName": "p6", "Current": 16})",
        R"({"Current": 17, "Bogus": "x", "PhraseName": "p7"})",
        R"({"PhraseName": "p8", "Current": 18})",
        R"({})",
        R"({"Current": 20, "PhraseName": "p10"})",
    };
    constexpr size_t kCount = sizeof(kPhrases) / sizeof(kPhrases[0]);
    std::string set;
    for (size_t i = 0; i < kCount; ++i) {
        if (i != 0) set += ",";
        // The keys are the indexes "0" to "10", so each phrase can be found again by its place in
        // the table.
        set += "\"" + std::to_string(i) +
               R"(": {"isModel": true, "model": "Phrase", "Properties": )" + kPhrases[i] + "}";
    }
    tun::EntityPtr save = world.Spawn("Save");
    ASSERT_TRUE(TQReadEntityJSON(
        docs,
        Parse(R"({"Properties": {"Phrases": {"isSet": true, "isModel": true, "Set": {)" + set +
              "}}}}")
            .Get(),
        save.Get()));
    // The expected values are worked out from the row's own text: a row that lists PhraseName must
    // give "p" and its index, one that lists Current must give 10 plus its index, and a member not
    // listed must give the default. Row 9 lists nothing and still has to make an entity. A value
    // taken over from the entry before would show at rows 3, 4 and 9.
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(testing::Message() << "phrase " << i);
        const std::string text(kPhrases[i]);
        tun::EntityID id = 0;
        ASSERT_EQ(save->GetPropertyValueByKey(0x123, tov::utf8string(std::to_string(i).c_str()),
                                              &id, tun::kEntityRefDataType),
                  tun::PropertyResult_Ok);
        tun::Entity* phrase = world.entities->LookupEntity(id);
        ASSERT_NE(phrase, nullptr);
        tov::utf8string name;
        uint32_t current = 0;
        phrase->GetPropertyValue(0x130, &name, tun::StringType::kDataType);
        phrase->GetPropertyValue(0x131, &current, tun::UInt32Type::kDataType);
        const std::string expectedName =
            text.find("PhraseName") != std::string::npos ? "p" + std::to_string(i) : "";
        EXPECT_EQ(std::string(name.c_str()), expectedName);
        EXPECT_EQ(current, text.find("Current") != std::string::npos ? uint32_t(10 + i) : 0u);
    }
}

TEST_F(EntityDocumentsTest, ADocumentNestedFortyDeepStopsAndALoopIsNotWrittenForever) {
    // The text is built from the inside out: each turn wraps the document so far as the Child of
    // one more Node, so 40 turns give 40 nodes below the root.
    std::string text = R"({"isModel": true, "model": "Node", "Properties": {}})";
    for (int i = 0; i < 40; ++i)
        text = R"({"isModel": true, "model": "Node", "Properties": {"Child": )" + text + "}}";
    tun::EntityPtr root = world.Spawn("Node");
    // Counted after the root is spawned, so the difference below is the number of children made
    // before the read stopped. A failed read may leave some entities behind, but their number
    // stays within the depth limit.
    const size_t before = world.entities->GetEntityCount();
    EXPECT_FALSE(TQReadEntityJSON(docs, Parse(text).Get(), root.Get()));
    EXPECT_LE(world.entities->GetEntityCount() - before, size_t(kEntityDocumentMaxDepth));

    // 31 levels below the root read whole.
    std::string fits = R"({"isModel": true, "model": "Node", "Properties": {}})";
    // One turn fewer than the limit, because the root itself counts as a level. Together with the
    // case above this holds the limit in place from both sides.
    for (int i = 0; i < kEntityDocumentMaxDepth - 1; ++i)
        fits = R"({"isModel": true, "model": "Node", "Properties": {"Child": )" + fits + "}}";
    tun::EntityPtr other = world.Spawn("Node");
    EXPECT_TRUE(TQReadEntityJSON(docs, Parse(fits).Get(), other.Get()));

    // Two nodes naming each other.
    tun::EntityPtr a = world.Spawn("Node");
    tun::EntityPtr b = world.Spawn("Node");
    // Both nodes have to exist before either can name the other, so the ids are taken first and
    // the references set afterwards.
    const tun::EntityID aId = a->GetID(), bId = b->GetID();
    a->SetPropertyValue(0x140, &bId, tun::kEntityRefDataType);
    b->SetPropertyValue(0x140, &aId, tun::kEntityRefDataType);
    JSONObjectPtr written = new JSONObject();
    // The writer follows a to b and back to a, and the nesting limit ends it: the answer is false
    // instead of a document without end.
    EXPECT_FALSE(TQWriteEntityJSON(docs, a.Get(), written.Get()));
}

// An older save's chunks of the text, cut in pieces of `piece` bytes,
// through the save writer's own chunk maker.
TQSaveChunkList Chunks(const std::string& text, size_t piece = 64) {
    TQSaveChunkList chunks;
    // The cuts fall every `piece` bytes with no regard to the XML, so a tag may be split between
    // two chunks and the loader has to join them before parsing. 130 bytes in pieces of 64 give
    // chunks of 64, 64 and 2; an empty text gives an empty list.
    for (size_t at = 0; at < text.size(); at += piece) {
        TQSaveBytes chunk;
        // EXPECT is used because the fatal ASSERT macros need a function that returns void.
        EXPECT_TRUE(TQCompressTextToChunk(text.data() + at, std::min(piece, text.size() - at), chunk));
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

// -268435449 is 0xF0000007 (signed 32-bit), -268435443 0xF000000D (text),
// -268435444 0xF000000C (64-bit float), -268435448 0xF0000008.
const char* const kOldProfile = R"(<?xml version="1.0"?>
<Profile>
  <ROOT model="Profile">
    <field name="Level" type="-268435449" value="-1"/>
    <field name="Name" type="-268435443" value="Alice"/>
    <field name="Points" type="-268435449" value="12"/>
    <entity name="Saves" model="Saves">
      <entities name="Songs">
        <field key="0" model="Save">
          <field name="SongId" type="-268435443" value="AA"/>
          <field name="HighScore" type="-268435444" value="100000.000000"/>
          <fields name="Scores" type="-268435444">
            <field key="0" value="90000.000000"/>
            <field key="1" value="nan"/>
          </fields>
          <entities name="Phrases">
            <field key="0" model="Phrase">
              <field name="PhraseName" type="-268435443" value="intro"/>
              <field name="Current" type="-268435448" value="6"/>
            </field>
          </entities>
        </field>
      </entities>
    </entity>
  </ROOT>
</Profile>)";

// Characters, vectors, matrices, colours and asset ids go as their text
// forms and come back equal; a text that does not parse whole or holds a
// component that is not finite is refused where it enters.
TEST_F(EntityDocumentsTest, TextFormValuesGoAndComeBack) {
    tun::EntityPtr looks = world.Spawn("Looks");
    ASSERT_NE(looks, nullptr);
    const tov::utf8char_t initial = tov::utf8char_t('A');
    const tov::Point2 offset{1.5f, -2.0f};
    const tov::Point3 spot{1.0f, 2.0f, 3.0f};
    tov::Matrix3 turn;
    // The elements are quarters from 0 to 2, which six decimals hold exactly.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) turn.m[r][c] = float(r * 3 + c) / 4.0f;
    const tov::Color tint{0.25f, 0.5f, 0.75f};
    // Tenths have no exact binary form, but 0.1f is printed as 0.100000 and the float nearest to
    // that text is 0.1f again, so the plain equality below still holds.
    const tov::ColorA glow{0.1f, 0.2f, 0.3f, 0.4f};
    const tov::AssetID skin(tov::utf8string("urn:uuid:skin"));
    const tov::Point3 mark{4.0f, 5.0f, 6.0f};
    looks->SetPropertyValue(0x150, &initial, tun::CharType::kDataType);
    looks->SetPropertyValue(0x151, &offset, tun::Point2Type::kDataType);
    looks->SetPropertyValue(0x152, &spot, tun::Point3Type::kDataType);
    looks->SetPropertyValue(0x153, &turn, tun::Matrix3Type::kDataType);
    looks->SetPropertyValue(0x154, &tint, tun::ColorType::kDataType);
    looks->SetPropertyValue(0x155, &glow, tun::ColorAType::kDataType);
    looks->SetPropertyValue(0x156, &skin, tun::AssetIDType::kDataType);
    looks->SetPropertyValueByKey(0x157, tov::utf8string("a"), &mark, tun::Point3Type::kDataType);
    JSONObjectPtr written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, looks.Get(), written.Get()));
    const std::string text = Text(written.Get());
    // The forms differ by type: a point stands in angle brackets, a colour in square brackets, and
    // an asset id is its bare urn. The reader expects the same forms, so a change to one side
    // breaks saved documents.
    EXPECT_NE(text.find("\"<1.000000, 2.000000, 3.000000>\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"[0.250000, 0.500000, 0.750000]\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"urn:uuid:skin\""), std::string::npos) << text;

    tun::EntityPtr back = world.Spawn("Looks");
    ASSERT_TRUE(TQReadEntityJSON(docs, Parse(text).Get(), back.Get()));
    // Fresh variables receive the values, so the comparisons below are between the entity that was
    // read and the values first set.
    tov::utf8char_t readInitial{};
    tov::Point2 readOffset;
    tov::Point3 readSpot, readMark;
    tov::Matrix3 readTurn;
    tov::Color readTint;
    tov::ColorA readGlow;
    tov::AssetID readSkin;
    back->GetPropertyValue(0x150, &readInitial, tun::CharType::kDataType);
    back->GetPropertyValue(0x151, &readOffset, tun::Point2Type::kDataType);
    back->GetPropertyValue(0x152, &readSpot, tun::Point3Type::kDataType);
    back->GetPropertyValue(0x153, &readTurn, tun::Matrix3Type::kDataType);
    back->GetPropertyValue(0x154, &readTint, tun::ColorType::kDataType);
    back->GetPropertyValue(0x155, &readGlow, tun::ColorAType::kDataType);
    back->GetPropertyValue(0x156, &readSkin, tun::AssetIDType::kDataType);
    back->GetPropertyValueByKey(0x157, tov::utf8string("a"), &readMark, tun::Point3Type::kDataType);
    EXPECT_TRUE(readInitial == initial);
    EXPECT_TRUE(readOffset == offset);
    EXPECT_TRUE(readSpot == spot);
    EXPECT_TRUE(readTint == tint);
    EXPECT_TRUE(readGlow == glow);
    EXPECT_TRUE(readMark == mark);
    EXPECT_EQ(readSkin.urn, skin.urn);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(readTurn.m[r][c], turn.m[r][c]);

    // Each row breaks one rule for the same property, Spot. The whole value is refused each time;
    // no component that did parse is kept.
    const struct {
        const char* name;
        const char* member;  // the member of "Properties" read
    } refused[] = {
        {"a component that is no number", R"("Spot" : "<nan, 1, 2>")"},
        {"an infinite component", R"("Spot" : "<1, inf, 2>")"},
        {"too few components", R"("Spot" : "<1, 2>")"},
        {"a number where a text is kept", R"("Spot" : 3)"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        tun::EntityPtr fresh = world.Spawn("Looks");
        // True even though the value is refused, as with numbers that do not fit.
        EXPECT_TRUE(TQReadEntityJSON(docs, Parse(std::string(R"({"Properties" : {)") + c.member + "}}").Get(),
                                     fresh.Get()));
        // Starts at nines, so the zeros expected below have to come from the property.
        tov::Point3 kept{9.0f, 9.0f, 9.0f};
        fresh->GetPropertyValue(0x152, &kept, tun::Point3Type::kDataType);
        EXPECT_TRUE(kept == tov::Point3{}) << "the property keeps its default";
    }
}

// A text-kind blob is its text from the tag bytes "orP<" on, the tag's
// last byte the document's first '<': it loads as the chunk-table kind does.
TEST_F(EntityDocumentsTest, ATextKindSaveLoadsFromItsTag) {
    const std::string xml = kOldProfile;
    const size_t start = xml.find("<Profile>");
    ASSERT_NE(start, std::string::npos);
    TQSaveBytes document;
    // The document is cut at "<Profile>", which drops the XML declaration, and "orP" is put in
    // front. The first four bytes then read "orP<", where the last one also opens the root
    // element.
    TQWriteTextKindBlob(tov::utf8string(("orP" + xml.substr(start)).c_str()), document);
    ASSERT_EQ(TQGetProfileBlobKind(document.data(), document.size()), kProfileBlobKindText);
    TQSaveChunkList chunks;
    // Unpacking turns the blob into the same chunk list that the other tests build by hand, so
    // from here on one loader serves both kinds.
    ASSERT_NE(TQProfileSaveBlob::Unpack(document.data(), document.size(), chunks), nullptr);
    tun::EntityPtr profile = MakeProfile();
    ASSERT_TRUE(TQLoadProfileXml(docs, chunks, profile.Get()));
    int32_t level = 0;
    profile->GetPropertyValue(0x101, &level, tun::SInt32Type::kDataType);
    // MakeProfile leaves Level at 0, so -1 can have come from the document alone.
    EXPECT_EQ(level, -1);
}

TEST_F(EntityDocumentsTest, AnOlderXmlSaveLoadsAndReplacesTheEntitiesItNames) {
    tun::EntityPtr profile = MakeProfile();
    tun::EntityID oldSaves = 0;
    profile->GetPropertyValue(0x102, &oldSaves, tun::kEntityRefDataType);
    // Eight entities come from MakeProfile. Three of them are replaced; the profile, song "1" with
    // its two phrases, and phrase "1" of song "0" remain.
    const size_t before = world.entities->GetEntityCount();

    // Pieces of 64 bytes spread the document over many chunks, so this also covers the joining.
    ASSERT_TRUE(TQLoadProfileXml(docs, Chunks(kOldProfile), profile.Get()));
    EXPECT_EQ(world.entities->LookupEntity(oldSaves), nullptr) << "the old tree was removed";
    EXPECT_EQ(world.entities->GetEntityCount(), before - 3 + 3)
        << "the saves, song \"0\" and its phrase \"0\" the document names are replaced; "
           "the entities it does not name stay";
    int32_t level = 0;
    uint32_t points = 99;
    profile->GetPropertyValue(0x101, &level, tun::SInt32Type::kDataType);
    profile->GetPropertyValue(0x106, &points, tun::UInt32Type::kDataType);
    EXPECT_EQ(level, -1);
    // The document gives 12 with the signed type number while Points is unsigned. The types must
    // agree, even where the value itself would fit.
    EXPECT_EQ(points, 0u) << "a field of another type than the property is passed over";

    tun::EntityID savesId = 0, saveId = 0, phraseId = 0;
    profile->GetPropertyValue(0x102, &savesId, tun::kEntityRefDataType);
    tun::Entity* saves = world.entities->LookupEntity(savesId);
    ASSERT_NE(saves, nullptr);
    saves->GetPropertyValueByKey(0x110, tov::utf8string("0"), &saveId, tun::kEntityRefDataType);
    tun::Entity* save = world.entities->LookupEntity(saveId);
    ASSERT_NE(save, nullptr);
    double high = 0.0;
    save->GetPropertyValue(0x122, &high, tun::Float64Type::kDataType);
    EXPECT_EQ(high, 100000.0);
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(0x121, keys);
    // The song is a new entity, so the three scores of the old one are gone as well, and the key
    // "0" is what the document adds.
    EXPECT_EQ(keys.size(), 1u) << "the score \"nan\" is refused";
    save->GetPropertyValueByKey(0x123, tov::utf8string("0"), &phraseId, tun::kEntityRefDataType);
    tun::Entity* phrase = world.entities->LookupEntity(phraseId);
    ASSERT_NE(phrase, nullptr);
    uint32_t current = 0;
    phrase->GetPropertyValue(0x131, &current, tun::UInt32Type::kDataType);
    // Current carries the unsigned type number that matches its property, so it is taken, in
    // contrast to Points above.
    EXPECT_EQ(current, 6u);
}

TEST_F(EntityDocumentsTest, ADamagedOrForeignXmlSaveAnswersFalseAndChangesNothing) {
    const std::string whole(kOldProfile);
    // Forty bytes fit in one piece of 64, so the list has exactly one chunk.
    TQSaveBytes damaged = Chunks(whole.substr(0, 40))[0];
    // XOR with a value other than zero changes the last byte whatever it was, so the chunk is
    // certain to differ from what was compressed.
    damaged.back() ^= 0x5A;
    struct Case {
        const char* name;
        TQSaveChunkList chunks;
    };
    // The first four rows have intact chunks and fail by their text: XML that ends halfway, a
    // wrong root element, a Profile without ROOT, and no XML at all. The last row fails before
    // there is any text.
    const Case cases[] = {
        {"truncated", Chunks(whole.substr(0, whole.size() / 2))},
        {"no Profile", Chunks("<Other><ROOT/></Other>")},
        {"no ROOT", Chunks("<Profile><Leaf/></Profile>")},
        {"not XML", Chunks("{\"isModel\": true}")},
        {"a damaged chunk", TQSaveChunkList{damaged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tun::EntityPtr profile = MakeProfile();
        const size_t before = world.entities->GetEntityCount();
        EXPECT_FALSE(TQLoadProfileXml(docs, c.chunks, profile.Get()));
        // A successful load removes entities and spawns others, so the document has to be judged
        // before the first of these steps. An unchanged count shows that neither had begun.
        EXPECT_EQ(world.entities->GetEntityCount(), before);
        tov::utf8string name;
        profile->GetPropertyValue(0x100, &name, tun::StringType::kDataType);
        EXPECT_STREQ(name.c_str(), "Alice");
    }
}

TEST_F(EntityDocumentsTest, AnXmlSaveNestedFortyDeepStops) {
    std::string inner;
    // Built from the inside out like the JSON chain, but with nothing in the innermost element.
    // All 40 entities lie below ROOT.
    for (int i = 0; i < 40; ++i) inner = "<entity name=\"Child\" model=\"Node\">" + inner + "</entity>";
    world.AddModel(Model("Root", 0x7E720006, Property(0x140, "Child", "EntityRef", "")));
    tun::EntityPtr root = world.Spawn("Node");
    const std::string text = "<Profile><ROOT>" + inner + "</ROOT></Profile>";
    // The text has fewer than 2000 characters, so pieces of 1 << 16 bytes put it in a single chunk
    // and the nesting is the one thing tested. XML documents stop at a depth limit too.
    EXPECT_FALSE(TQLoadProfileXml(docs, Chunks(text, 1 << 16), root.Get()));
}

}  // namespace

namespace {

// A saved play-next item whose members have other kinds than the item's
// properties: each is refused with its line, the item keeps its defaults,
// and the members that fit are read.
TEST_F(EntityDocumentsTest, SavedMembersOfTheWrongKindAreRefusedWithTheirLine) {
    // These models belong to this test alone and are added to the world after it has started.
    world.AddModel(Model("Item", 0x7E720020,
                         Property(0x160, "Cleaned", "Boolean", "0") +
                             Property(0x161, "PlayNextId", "UInt32", "0") +
                             Property(0x162, "CompareStr", "String", "") +
                             Assoc("SectionPhraseLevels", 0x163, "AssocSInt32")));
    world.AddModel(Model("Holder", 0x7E720021, Assoc("PlayNextSaveData", 0x164, "AssocEntityRef")));
    tun::EntityPtr holder = world.Spawn("Holder");
    // The raw string has the delimiter j because the text itself contains a closing parenthesis
    // followed by a quote, in "NewSong(75,AB)", which would end a plain raw string early.
    const char* text = R"j({"Properties": {"PlayNextSaveData": {"isModel": true, "isSet": true,
        "Set": {"0": {"isModel": true, "model": "Item", "Properties": {
            "Cleaned": "no", "PlayNextId": -3, "CompareStr": 7,
            "SectionPhraseLevels": {"isSet": true, "Set": {"0": 4, "1": "five"}}}},
                "1": {"isModel": true, "model": "Item", "Properties": {
            "Cleaned": true, "PlayNextId": 9, "CompareStr": "NewSong(75,AB)"}}}}}})j";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(TQReadEntityJSON(docs, Parse(text).Get(), holder.Get()));
    // The logger may still hold lines, so it is flushed before the capture ends; otherwise they
    // would not be in the captured text.
    tov::GetLogger()->Flush();
    const std::string out = testing::internal::GetCapturedStdout();
    // A refusal names the property and its model, and for a set also the key: "SectionPhraseLevels
    // 1" is the entry "five", while "0" with the value 4 is not reported.
    for (const char* line : {"Cleaned of model \"Item\" refused", "PlayNextId of model \"Item\" refused",
                             "CompareStr of model \"Item\" refused",
                             "SectionPhraseLevels 1 of model \"Item\" refused"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(std::string("entity document: ") + line), std::string::npos) << out;
    }
    // Searching for the expected lines would not notice extra ones, so the word is counted over
    // the whole output: three plain members and one set entry make 4.
    size_t refusals = 0;
    for (size_t at = out.find("refused"); at != std::string::npos; at = out.find("refused", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 4u) << "the fitting members say nothing: " << out;

    // Finds the item that the holder names under a key; the caller checks the result for null.
    const auto item = [&](const char* key) {
        tun::EntityID id = 0;
        holder->GetPropertyValueByKey(0x164, tov::utf8string(key), &id, tun::kEntityRefDataType);
        return world.entities->LookupEntity(id);
    };
    tun::Entity* wrong = item("0");
    tun::Entity* right = item("1");
    ASSERT_NE(wrong, nullptr);
    ASSERT_NE(right, nullptr);
    // Each variable starts at something other than its property's default, so false, 0 and the
    // empty text have to be read from the item. The second item then reuses the variables, which
    // by that time hold defaults that differ from its own values.
    bool cleaned = true;
    uint32_t number = 1;
    tov::utf8string command("x");
    int32_t level = 0;
    wrong->GetPropertyValue(0x160, &cleaned, tun::BooleanType::kDataType);
    wrong->GetPropertyValue(0x161, &number, tun::UInt32Type::kDataType);
    wrong->GetPropertyValue(0x162, &command, tun::StringType::kDataType);
    EXPECT_FALSE(cleaned);
    EXPECT_EQ(number, 0u);
    EXPECT_STREQ(command.c_str(), "");
    EXPECT_EQ(wrong->GetPropertyValueByKey(0x163, tov::utf8string("0"), &level,
                                           tun::SInt32Type::kDataType),
              0);
    EXPECT_EQ(level, 4) << "the level that fits is read";
    right->GetPropertyValue(0x160, &cleaned, tun::BooleanType::kDataType);
    right->GetPropertyValue(0x161, &number, tun::UInt32Type::kDataType);
    right->GetPropertyValue(0x162, &command, tun::StringType::kDataType);
    EXPECT_TRUE(cleaned);
    EXPECT_EQ(number, 9u);
    EXPECT_STREQ(command.c_str(), "NewSong(75,AB)");
}

}  // namespace

// A set is written from the entity's own map, or the model's when the entity
// has none, each kind of value in its document form and the keys in order.
TEST_F(EntityDocumentsTest, SetsOfEveryKindAreWrittenFromTheEntityOrItsModel) {
    // The id 368 is 0x170, in decimal because this property is spelled out by hand to give the
    // model two entries. They are declared as b, then a, so the sorted order in the result is the
    // writer's doing.
    world.AddModel(Model("Sets", 0x7E720030,
                         "<property id=\"368\" name=\"Words\" type=\"AssocString\">"
                         "<set index=\"b\" value=\"two\"/><set index=\"a\" value=\"one\"/></property>" +
                             Assoc("Counts", 0x171, "AssocSInt32") + Assoc("Flags", 0x172, "AssocBoolean") +
                             Assoc("Big", 0x173, "AssocUInt64") + Assoc("Tints", 0x174, "AssocColorA")));
    // Nothing is set on this entity, so its words can come from the model alone, and the four sets
    // without entries are left out.
    tun::EntityPtr fromModel = world.Spawn("Sets");
    ASSERT_NE(fromModel, nullptr);
    JSONObjectPtr written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, fromModel.Get(), written.Get()));
    EXPECT_EQ(Text(written.Get()), Text(Parse(R"({"isModel": true, "model": "Sets", "Properties": {
        "Words": {"isSet": true, "Set": {"a": "one", "b": "two"}}}})")
                                            .Get()));

    tun::EntityPtr own = world.Spawn("Sets");
    const tov::utf8string word("three");
    // Adding "c" to the entity must not hide the model's entries: the document below is expected
    // to list a, b and c.
    own->SetPropertyValueByKey(0x170, tov::utf8string("c"), &word, tun::StringType::kDataType);
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t count = -k;
        // The keys go in backwards, "2" with 0, "1" with -1 and "0" with -2, so that ascending
        // keys in the document show the ordering. The 0 is written too: an entry of a set is not
        // dropped for being zero.
        own->SetPropertyValueByKey(0x171, tov::utf8string(std::to_string(2 - k).c_str()), &count,
                                   tun::SInt32Type::kDataType);
    }
    const bool on = true, off = false;
    own->SetPropertyValueByKey(0x172, tov::utf8string("on"), &on, tun::BooleanType::kDataType);
    own->SetPropertyValueByKey(0x172, tov::utf8string("off"), &off, tun::BooleanType::kDataType);
    // The largest unsigned 64-bit value is written as text, since a double would round it to
    // 18446744073709551616 and the check at the end would fail.
    const uint64_t big = 18446744073709551615ull;
    own->SetPropertyValueByKey(0x173, tov::utf8string("max"), &big, tun::UInt64Type::kDataType);
    const tov::ColorA tint{0.5f, 0.25f, 1.0f, 0.0f};
    own->SetPropertyValueByKey(0x174, tov::utf8string("t"), &tint, tun::ColorAType::kDataType);
    written = new JSONObject();
    ASSERT_TRUE(TQWriteEntityJSON(docs, own.Get(), written.Get()));
    EXPECT_EQ(Text(written.Get()), Text(Parse(R"({"isModel": true, "model": "Sets", "Properties": {
        "Words": {"isSet": true, "Set": {"a": "one", "b": "two", "c": "three"}},
        "Counts": {"isSet": true, "Set": {"0": -2, "1": -1, "2": 0}},
        "Flags": {"isSet": true, "Set": {"off": false, "on": true}},
        "Big": {"isSet": true, "Set": {"max": "18446744073709551615"}},
        "Tints": {"isSet": true, "Set": {"t": "[0.500000, 0.250000, 1.000000, 0.000000]"}}}})")
                                            .Get()));

    // And back: every entry is read into a fresh entity.
    tun::EntityPtr back = world.Spawn("Sets");
    // The written object is read directly, without going through text.
    ASSERT_TRUE(TQReadEntityJSON(docs, written.Get(), back.Get()));
    uint32_t count = 0;
    // Three counts show that the entry with the value 0 was read as an entry of its own.
    back->GetPropertyCount(0x171, count);
    EXPECT_EQ(count, 3u);
    uint64_t readBig = 0;
    back->GetPropertyValueByKey(0x173, tov::utf8string("max"), &readBig, tun::UInt64Type::kDataType);
    EXPECT_EQ(readBig, big);
}
