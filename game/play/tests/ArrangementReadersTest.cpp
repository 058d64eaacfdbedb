// Arrangement records from manifest entries and arrangement entities, and
// the scan that fills a play-next list by arrangement name.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "data/json/JSONObject.h"
#include "data/json/JSONParser.h"
#include "data/tests/Support/JsonEnvironment.h"
#include "game/play/ArrangementReaders.h"
#include "game/play/SongDirectory.h"
#include "game/play/tests/GameWorld.h"

namespace {

// Thirty-two hex digits are the text form of a 128-bit id. The manifest reader parses the key and
// refuses an entry whose key is not of this form.
constexpr const char* kKey = "0123456789ABCDEF0123456789ABCDEF";

// Fixture for tests that read JSON objects by reference. Parse returns a reference into a parsed
// value, and the values list holds that value, so the reference stays good until TearDown clears
// the list.
class Json : public ::testing::Test {
protected:
    void TearDown() override { values.clear(); }
    // The parser moves the cursor it is given, hence the local pointer. Text that does not parse
    // to an object fails the test but still yields an empty object, because the function has to
    // return a reference. That fallback ends the recursion only because \"{}\" itself parses to an
    // object.
    const JSONObject& Parse(const std::string& text) {
        const char* cursor = text.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        EXPECT_NE(value, nullptr) << text;
        values.push_back(value);
        if (value == nullptr || value->AsObject() == nullptr) {
            ADD_FAILURE() << "not an object: " << text;
            return Parse("{}");
        }
        return *value->AsObject();
    }
    // A complete entry's attributes, with `extra` members added.
    const JSONObject& Entry(const std::string& extra = "") {
        // The extra text goes in right after the last member, so it must begin with a comma or be
        // empty. Version, album art and densities are left out on purpose, which lets a test see
        // their defaults or add its own.
        return Parse(
            "{ \"DisplayName\" : \"A Song\", \"SongEvent\" : \"Play_A\", \"InputEvent\" : \"In_A\","
            " \"EffectChainName\" : \"Crunch\", \"EffectChainMultiplayerName\" : \"\","
            " \"ArrangementName\" : \"Lead\", \"SongAsset\" : \"urn:song:a\"" +
            extra + " }");
    }
    std::vector<JSONValuePtr> values;
};

using ManifestEntries = Json;

TEST_F(ManifestEntries, ACompleteEntryFillsTheRecordWithItsDefaults) {
    TQArrangementInfo record;
    tov::utf8string why;
    ASSERT_TRUE(
        TQReadArrangementManifestEntry(kKey, Entry(", \"AlbumArt\" : \"urn:art:a\""), record, why))
        << why.c_str();
    EXPECT_EQ(record.displayName, "A Song");
    EXPECT_EQ(record.songEvent, "Play_A");
    EXPECT_EQ(record.inputEvent, "In_A");
    EXPECT_EQ(record.effectChainMultiplayerName, "Crunch") << "an empty one takes the effect chain";
    EXPECT_EQ(record.arrangementName, "Lead");
    EXPECT_EQ(record.songAssetURN, "urn:song:a");
    EXPECT_EQ(record.albumArtURN, "urn:art:a");
    // The version falls back to 51 when the entry has none. The version test below expects the
    // same number for values that cannot be used.
    EXPECT_EQ(record.binaryVersion, 51) << "no version given";
    EXPECT_EQ(record.isVocals, 0);
    // 3 is the middle speed class. In the entity tests \"Slow\" gives 2, \"Fast\" gives 4 and
    // other text gives 3.
    EXPECT_EQ(record.speedClass, 3);
    // The entry names no tempos, so 10 and 20 are the record's defaults. The entity reader takes
    // both from properties instead.
    EXPECT_EQ(record.firstTempo, 10.0f);
    EXPECT_EQ(record.secondTempo, 20.0f);
    // A record read from a manifest belongs to no entity, so its entity id has to stay the invalid
    // one.
    EXPECT_EQ(record.arrangementEntity, tun::kInvalidEntityID);
    for (float density : record.dynamicVisualDensity) EXPECT_EQ(density, 1.0f);
}

TEST_F(ManifestEntries, EntriesMissingWhatTheRecordNeedsAreDropped) {
    // Empty strings are allowed for the events, chains and arrangement name, so rows can leave
    // them empty and fail on something else. A missing member is different from an empty one:
    // without the multiplayer chain the entry is dropped, while an empty chain takes the effect
    // chain. An empty attributes text stands for the complete entry, so that only the key is
    // wrong.
    struct Row {
        const char* name;
        const char* key;
        std::string attributes;
    } rows[] = {
        {"empty display name", kKey, "{ \"DisplayName\" : \"\" }"},
        {"key no id", "not an id", ""},
        {"no song event", kKey,
         "{ \"DisplayName\" : \"A\", \"InputEvent\" : \"\", \"EffectChainName\" : \"\","
         " \"EffectChainMultiplayerName\" : \"\", \"ArrangementName\" : \"\", \"SongAsset\" : "
         "\"urn:a\" }"},
        {"arrangement name a number", kKey,
         "{ \"DisplayName\" : \"A\", \"SongEvent\" : \"\", \"InputEvent\" : \"\", "
         "\"EffectChainName\" : \"\","
         " \"EffectChainMultiplayerName\" : \"\", \"ArrangementName\" : 3, \"SongAsset\" : "
         "\"urn:a\" }"},
        {"no multiplayer effect chain", kKey,
         "{ \"DisplayName\" : \"A\", \"SongEvent\" : \"\", \"InputEvent\" : \"\", "
         "\"EffectChainName\" : \"Crunch\", \"ArrangementName\" : \"\", \"SongAsset\" : "
         "\"urn:a\" }"},
        {"song asset a path", kKey,
         "{ \"DisplayName\" : \"A\", \"SongEvent\" : \"\", \"InputEvent\" : \"\", "
         "\"EffectChainName\" : \"\","
         " \"EffectChainMultiplayerName\" : \"\", \"ArrangementName\" : \"\", \"SongAsset\" : "
         "\"Data\\\\a.chart\" }"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Record and reason are made anew for each row, so a reason left from an earlier refusal
        // cannot satisfy the check.
        TQArrangementInfo record;
        tov::utf8string why;
        // Both branches return a reference to an object held by the fixture, so nothing is copied
        // and the reference stays valid through the call.
        const JSONObject& attributes = row.attributes.empty() ? Entry() : Parse(row.attributes);
        EXPECT_FALSE(TQReadArrangementManifestEntry(row.key, attributes, record, why));
        EXPECT_FALSE(why.empty());
    }
}

TEST_F(ManifestEntries, DensitiesTakeNumbersCountOthersAs4AndStopAt32) {
    std::string forty;
    // This builds \"2, 3, ... 41\", eight numbers more than the record can hold. Starting at 2
    // keeps the default 1.0 out of the list, so an entry that was not read shows up.
    for (int i = 0; i < 40; ++i) forty += (i == 0 ? "" : ", ") + std::to_string(i + 2);
    struct Row {
        const char* name;
        std::string array;
        // An empty list here means that the value at index i is expected to be i + 2, which only
        // the row with forty numbers uses.
        std::vector<float> expected;  // then 1.0 up to 32
    } rows[] = {
        {"mixed", "[2, \"x\", 3]", {2.0f, 4.0f, 3.0f}},
        {"not finite numbers above 0", "[0, -1, 1e300, 0.5]", {4.0f, 4.0f, 4.0f, 0.5f}},
        {"forty", "[" + forty + "]", {}},
    };
    // An unusable entry becomes 4 and keeps its place, so in \"[2, \\\"x\\\", 3]\" the 3 still
    // lands at index 2. 1e300 is a valid JSON number but too large for a float, and it counts as
    // unusable too. 0.5 is kept, since the only lower limit is being above 0.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQArrangementInfo record;
        tov::utf8string why;
        ASSERT_TRUE(TQReadArrangementManifestEntry(
            kKey, Entry(", \"DynamicVisualDensity\" : " + row.array), record, why));
        for (int32_t i = 0; i < TQArrangementInfo::kVisualDensityCount; ++i) {
            // In the row of forty the last index, 31, expects 33.0 and the numbers 34 to 41 are
            // ignored. In the mixed row the indices from 3 on expect the default 1.0.
            const float expected = row.expected.empty()              ? float(i + 2)
                                   : size_t(i) < row.expected.size() ? row.expected[size_t(i)]
                                                                     : 1.0f;
            EXPECT_EQ(record.dynamicVisualDensity[i], expected) << i;
        }
    }
}

TEST_F(ManifestEntries, VocalsInAnyCaseAndTheGivenVersionAreKept) {
    struct Row {
        const char* name;
        const char* arrangement;
        // The version is kept as text because it is pasted into the JSON without quotes. That way
        // a row can give numbers such as 49.9 or 1e300 exactly as a manifest would spell them.
        const char* version;
        uint8_t vocals;
        int32_t binaryVersion;
    } rows[] = {
        {"vocals lower case", "vocals", "49", 1, 49},
        {"VOCALS", "VOCALS", "51", 1, 51},
        {"lead", "Lead", "49", 0, 49},
        {"a version that is no whole number is truncated", "Lead", "49.9", 0, 49},
        {"a version past the integers", "Lead", "1e300", 0, 51},
        {"a negative version", "Lead", "-3", 0, 51},
    };
    // A fraction is cut off, so 49.9 gives 49. A number that does not fit the integer field, or a
    // negative one, is not clamped but replaced by the default 51, and the entry is still read.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text =
            std::string("{ \"DisplayName\" : \"A\", \"SongEvent\" : \"\", \"InputEvent\" : \"\",") +
            " \"EffectChainName\" : \"\", \"EffectChainMultiplayerName\" : \"\", \"SongAsset\" : "
            "\"urn:a\"," +
            " \"ArrangementName\" : \"" + row.arrangement +
            "\", \"BinaryVersion\" : " + row.version + " }";
        TQArrangementInfo record;
        tov::utf8string why;
        ASSERT_TRUE(TQReadArrangementManifestEntry(kKey, Parse(text), record, why));
        EXPECT_EQ(record.isVocals, row.vocals);
        EXPECT_EQ(record.binaryVersion, row.binaryVersion);
    }
}

TEST_F(ManifestEntries, AlbumArtIsKeptOnlyAsAURNAndNeverDropsTheEntry) {
    // The art is optional, so a form that cannot be used leaves the field empty and the read still
    // succeeds. This differs from the song asset, where anything but a URN refuses the entry.
    const struct {
        const char* name;
        const char* member;
        const char* urn;
    } rows[] = {
        {"a URN", ", \"AlbumArt\" : \"urn:art:a\"", "urn:art:a"},
        {"a plain file name", ", \"AlbumArt\" : \"cover.dds\"", ""},
        {"a number", ", \"AlbumArt\" : 7", ""},
        {"none", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TQArrangementInfo record;
        tov::utf8string why;
        ASSERT_TRUE(TQReadArrangementManifestEntry(kKey, Entry(row.member), record, why));
        EXPECT_EQ(record.albumArtURN, row.urn);
    }
}

// ---- Entities

constexpr uint32_t kModel = 0xDB94CCF8;

// Every property an arrangement entity must carry, one model line each.
struct EntityProperty {
    uint32_t id;
    const char* name;
    const char* type;
    // The value is given as text, the way the model's XML carries it, and the type says how it is
    // read: \"25.5\" as Float32 must come back as 25.5f.
    const char* value;
};
// The values differ from the defaults where the record has some, such as 12 and 25.5 for the
// tempos and \"Fast\" for the speed, so a property that was not read is noticed. The multiplayer
// chain is empty to make it take \"Clean\" from the effect chain. Version and densities are
// missing because an entity can do without them.
const EntityProperty kRequired[] = {
    {kTQArrangementDisplayNameProperty, "DisplayName", "String", "Song B"},
    {kTQArrangementSongAssetProperty, "SongAsset", "AssetID", "urn:song:b"},
    {kTQArrangementSongEventProperty, "SongEvent", "String", "Play_B"},
    {kTQArrangementInputEventProperty, "InputEvent", "String", "Input_B"},
    {kTQArrangementEffectChainProperty, "EffectChain", "String", "Clean"},
    {kTQArrangementMultiplayerChainProperty, "MultiplayerChain", "String", ""},
    {kTQArrangementFirstFlagProperty, "FirstFlag", "Boolean", "false"},
    {kTQArrangementFirstTempoProperty, "First", "Float32", "12"},
    {kTQArrangementSecondTempoProperty, "Second", "Float32", "25.5"},
    {kTQArrangementNameProperty, "ArrangementName", "String", "VoCaLs"},
    {kTQArrangementSpeedProperty, "Variant", "String", "Fast"},
    {kTQArrangementSecondFlagProperty, "SecondFlag", "Boolean", "true"},
};

// Passing 0 leaves nothing out, which works as long as no required property has the id 0.
std::string RequiredProperties(uint32_t skipped = 0) {
    std::string body;
    for (const EntityProperty& p : kRequired) {
        if (p.id != skipped) body += gameworld::Property(p.id, p.name, p.type, p.value);
    }
    return body;
}

TEST(ArrangementEntities, TheEntitysPropertiesAndIdFillTheRecord) {
    gameworld::World world;
    // Densities are sparse here: each set element names its index. 0 and 31 are the first and last
    // valid ones, while 32, -1 and \"x\" must be ignored. Those three carry a 9, which no check
    // expects, so a value written to a wrong place would show.
    world.AddModel(gameworld::Model(
        "Arrangement", kModel,
        RequiredProperties() + "<property id=\"" +
            std::to_string(kTQArrangementDensityProperty) +
            "\" name=\"Density\" type=\"AssocFloat32\"><set index=\"0\" value=\"2.5\"/>"
            "<set index=\"31\" value=\"-1\"/><set index=\"32\" value=\"9\"/><set index=\"-1\" "
            "value=\"9\"/>"
            "<set index=\"x\" value=\"9\"/><trait value=\"Mutable\"/></property>"));
    // The tests all keep this order: add the model, start the world, then spawn the entity by its
    // model name.
    world.Start();
    tun::EntityPtr entity = world.Spawn("Arrangement");
    ASSERT_NE(entity, nullptr);
    tov::ID128 id;
    // One changed byte sets this id apart, so a persistent id left at its default would not pass
    // the check.
    id.bytes[3] = 5;
    entity->SetDataID(id);
    TQArrangementInfo record;
    tov::AssetID own;
    ASSERT_TRUE(TQReadArrangementEntity(*entity, record, own));
    // The entity's asset comes back through the third argument and the record's own field stays
    // empty, so a caller has to fill songAssetURN itself.
    EXPECT_EQ(own.urn, "urn:song:b");
    EXPECT_TRUE(record.songAssetURN.empty()) << "the caller's given asset names the song";
    EXPECT_EQ(record.displayName, "Song B");
    EXPECT_EQ(record.songEvent, "Play_B");
    EXPECT_EQ(record.inputEvent, "Input_B");
    EXPECT_EQ(record.effectChainMultiplayerName, "Clean");
    EXPECT_EQ(record.arrangementName, "VoCaLs");
    EXPECT_EQ(record.isVocals, 1);
    EXPECT_EQ(record.firstTempo, 12.0f);
    EXPECT_EQ(record.secondTempo, 25.5f);
    EXPECT_EQ(record.speedClass, 4);
    EXPECT_EQ(record.binaryVersion, 51) << "no version property";
    EXPECT_EQ(record.dynamicVisualDensity[0], 2.5f);
    EXPECT_EQ(record.dynamicVisualDensity[31], 4.0f) << "a density not above 0";
    // Indices 0 and 31 were set above, so the loop covers just the ones between them, which must
    // keep the default.
    for (int32_t level = 1; level < 31; ++level)
        EXPECT_EQ(record.dynamicVisualDensity[level], 1.0f) << level;
    // Two different ids are kept: the data id given above becomes the persistent id, and the id of
    // the spawned entity becomes the arrangement entity.
    EXPECT_EQ(record.persistentId, id);
    EXPECT_EQ(record.arrangementEntity, entity->GetID());
}

TEST(ArrangementEntities, AnEntityLackingOneRequiredPropertyGivesNoRecord) {
    for (const EntityProperty& missing : kRequired) {
        SCOPED_TRACE(missing.name);
        // Each missing property needs a world of its own, because the models share one name but
        // differ in content. Even the two flags are required, although no check on the record
        // reads them.
        gameworld::World world;
        world.AddModel(gameworld::Model("Arrangement", kModel, RequiredProperties(missing.id)));
        world.Start();
        tun::EntityPtr entity = world.Spawn("Arrangement");
        ASSERT_NE(entity, nullptr);
        TQArrangementInfo record;
        tov::AssetID own;
        EXPECT_FALSE(TQReadArrangementEntity(*entity, record, own));
    }
    // An empty display name is no name; the variant and version rows.
    const struct {
        const char* name;
        const char* displayName;
        // The variant is compared with case: \"Slow\" gives speed class 2, while \"slow\" is
        // unknown text and gives 3. The arrangement name differs in this, since \"VoCaLs\" still
        // counts as vocals.
        const char* variant;
        const char* version;  // null: no version property
        bool read;
        int32_t speed;
        int32_t binaryVersion;
    } rows[] = {
        {"empty display name", "", "Slow", nullptr, false, 0, 0},
        {"slow, version 49", "S", "Slow", "49", true, 2, 49},
        {"other variant", "S", "slow", "51", true, 3, 51},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string body;
        for (const EntityProperty& p : kRequired) {
            // Only the display name and the variant come from the row; the other properties keep
            // their values from the required list.
            const char* value = p.id == kTQArrangementDisplayNameProperty ? row.displayName
                                : p.id == kTQArrangementSpeedProperty     ? row.variant
                                                                          : p.value;
            body += gameworld::Property(p.id, p.name, p.type, value);
        }
        if (row.version != nullptr)
            body += gameworld::Property(kTQArrangementBinaryVersionProperty, "Version", "UInt32",
                                        row.version);
        gameworld::World world;
        world.AddModel(gameworld::Model("Arrangement", kModel, body));
        world.Start();
        tun::EntityPtr entity = world.Spawn("Arrangement");
        ASSERT_NE(entity, nullptr);
        TQArrangementInfo record;
        tov::AssetID own;
        ASSERT_EQ(TQReadArrangementEntity(*entity, record, own), row.read);
        // Nothing is checked in the record of a refused entity, so the zeros in that row are only
        // fillers.
        if (!row.read) continue;
        EXPECT_EQ(record.speedClass, row.speed);
        EXPECT_EQ(record.binaryVersion, row.binaryVersion);
    }
}

// ---- The scan

class ScanSources : public ITQArrangementScanSources {
public:
    // Songs are looked up by the first byte of the key alone, so the ids of a test must differ in
    // that byte. An unknown key gives a null pointer, which the scan has to cope with.
    JSONObjectPtr GetSongAttributes(const tov::ID128& key) override {
        auto found = songs.find(key.bytes[0]);
        return found != songs.end() ? found->second : JSONObjectPtr();
    }
    // Keys added during the scan count as held, but only for the list they went to. Keys in the
    // held map count for any list, and their mere presence decides, so an entry set to false would
    // still count.
    bool ListHolds(uint64_t list, const tov::ID128& key) override {
        for (const auto& entry : added)
            if (entry.first == list && entry.second == key.bytes[0]) return true;
        return held.count(key.bytes[0]) != 0;
    }
    void AddToList(uint64_t list, const tov::ID128& key) override {
        // Additions are kept in the order they arrive, and the check at the end depends on that
        // order.
        added.push_back({list, key.bytes[0]});
    }
    std::map<uint8_t, JSONObjectPtr> songs;
    std::map<uint8_t, bool> held;
    std::vector<std::pair<uint64_t, uint8_t>> added;
};

using ArrangementScan = Json;

TEST_F(ArrangementScan, OnlyShippingSongsWithAKeyAndANamedArrangementJoinTheList) {
    ScanSources sources;
    auto song = [&](uint8_t key, const std::string& attributes) {
        const char* cursor = attributes.c_str();
        JSONValuePtr value = JSONParseText(&cursor, nullptr);
        // An ASSERT leaves only the lambda, so a broken text is reported and the test goes on
        // without that song.
        ASSERT_TRUE(value != nullptr && value->AsObject() != nullptr) << attributes;
        // The local value ends with the lambda, so the pointer stored in the map has to keep the
        // object alive for the scan.
        sources.songs[key] = JSONObjectPtr(value->AsObject());
    };
    // Songs 1 and 6 qualify and the others each fail on one point. Shipping must be present and a
    // real boolean, so the string \"true\" of song 5 is not enough. A song key made of spaces
    // counts as empty, and \"Rhythm\" is not among the wanted names.
    song(1, "{ \"Shipping\" : true, \"SongKey\" : \"One\", \"ArrangementName\" : \"Bass\" }");
    song(2, "{ \"SongKey\" : \"Two\", \"ArrangementName\" : \"Bass\" }");
    song(3, "{ \"Shipping\" : false, \"SongKey\" : \"Three\", \"ArrangementName\" : \"Bass\" }");
    song(4, "{ \"Shipping\" : true, \"SongKey\" : \"  \", \"ArrangementName\" : \"Bass\" }");
    song(5, "{ \"Shipping\" : \"true\", \"SongKey\" : \"Five\", \"ArrangementName\" : \"Bass\" }");
    song(6, "{ \"Shipping\" : true, \"SongKey\" : \"Six\", \"ArrangementName\" : \"Lead\" }");
    song(7, "{ \"Shipping\" : true, \"SongKey\" : \"Seven\", \"ArrangementName\" : \"Rhythm\" }");
    song(8, "{ \"Shipping\" : true, \"SongKey\" : \"Eight\", \"ArrangementName\" : \"Bass\" }");
    sources.held[8] = true;  // in the list already
    tov::SmartPointer<TQSongDirectory> directory(new TQSongDirectory(nullptr));
    // All nine keys go into the directory, so one that is absent from the list was turned away by
    // the scan itself.
    for (uint8_t key = 1; key <= 9; ++key) {  // 9 has no song attributes
        tov::ID128 id;
        id.bytes[0] = key;
        TQArrangementInfo record;
        // The record gets only its id and no arrangement name. Songs 1 and 6 are still found, so
        // the scan compares the name from the song's attributes.
        record.persistentId = id;
        ASSERT_TRUE(directory->InsertRecord(id, record));
    }
    TQArrangementCollector collector;
    collector.targetList = 77;
    collector.names = {"Bass", "Lead"};
    // The collector holds a plain pointer, so the sources must live until the scan is over.
    collector.sources = &sources;
    TQForEachArrangement(*directory, collector);
    // The pairs are the target list and the first key byte. The comparison is ordered, so the scan
    // also has to reach key 1 before key 6.
    const std::vector<std::pair<uint64_t, uint8_t>> expected = {{77, 1}, {77, 6}};
    EXPECT_EQ(sources.added, expected);
}

}  // namespace
