// The play-next tests' rig: a small entity world with the career's record
// models read from the same flat-model text the content writer makes, a
// profile and a song-save container, and a fake of what the items ask of
// the running game.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONLibrary.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONString.h"
#include "data/json/JSONWriter.h"
#include "game/career/playnext/TQCareerRecordModels.h"
#include "game/career/playnext/TQPlayNextItems.h"
#include "game/play/tests/GameWorld.h"
#include "tools/worldgen/WorldWriter.h"

namespace playnexttest {

// The text of a value as the writer writes it, and of a parsed text, for
// comparisons.
inline std::string JSONText(const JSONValue* value) {
    if (value == nullptr) return "<none>";
    tov::utf8string text;
    JSONWriteToString(value, text);
    return text.c_str();
}
// Parses the text and writes it back through JSONText. Spacing in a test's expected text then no
// longer matters, because both sides of the comparison come from the same writer.
inline std::string NormalisedJSON(const char* json) {
    const char* cursor = json;
    const JSONValuePtr value = JSONParseText(&cursor, nullptr);
    return value != nullptr ? JSONText(value.Get()) : "<unparsed>";
}

// A test's JSON object text, parsed; a text that is no object fails the test.
inline JSONObjectPtr Parse(const std::string& text) {
    const char* cursor = text.c_str();
    JSONObjectPtr object = JSONObject::ParseText(&cursor, nullptr);
    // EXPECT_NE rather than ASSERT_NE, since gtest's fatal assertions need a function returning
    // void. The test is marked failed with the text shown, but the null object is still returned
    // and the caller runs on with it.
    EXPECT_NE(object, nullptr) << text;
    return object;
}

namespace ids = playnextids;

// Carries a compiled-in record model over to the content writer's own structure, so that the rig
// loads these models through the same text format as written content. Every property gets the
// trait "Mutable".
inline std::string RecordModelText(const TQCareerRecordModel& model) {
    worldgen::FlatModelText text;
    text.name = model.name;
    text.id = model.id;
    for (const TQCareerRecordProperty& property : model.properties)
        text.properties.push_back({property.name, property.id, property.type, property.value,
                                   "Mutable"});
    return worldgen::WriteFlatModel(text);
}

// Queries are answered from public maps and values that a test fills in beforehand, and commands
// are noted in public vectors that it reads afterwards. A few commands also change what later
// queries answer: RecordSongScore, UnlockKey, SetPlayerOptionString and SetCachedGuitarClass. Maps
// by song use the text of ID128::ToString as key, so a test must fill them with exactly that form.
class FakeWorld final : public ITQPlayNextWorld {
public:
    tun::EntityManager* GetEntities() override { return entities; }
    tun::FlatModelManager* GetModels() override { return models; }
    tov::utf8string GetArrangementDisplayText(const tov::ID128& song) override {
        // An unknown song gives an empty text, not a failure, because this call has no other way
        // to report a miss.
        auto found = displayNames.find(song.ToString().c_str());
        return tov::utf8string(found != displayNames.end() ? found->second.c_str() : "");
    }
    bool GetTechniqueName(int32_t technique, tov::utf8string& name) override {
        auto found = techniques.find(technique);
        // On a miss the caller's name is left as it was. The other lookups here that return bool
        // straight from a map find do the same with their outputs.
        if (found == techniques.end()) return false;
        name = found->second.c_str();
        return true;
    }
    bool GetUnlockTexts(const char* key, tov::utf8string& type, tov::utf8string& name,
                        tov::utf8string& description) override {
        // Counted before the search, so misses count too. A test can compare the counter before
        // and after a step to see whether the texts were asked for again.
        ++unlockLookups;
        auto found = unlocks.find(key);
        if (found == unlocks.end()) return false;
        // The entry must hold at least three texts in the order type, name, description; they are
        // indexed without a size check.
        type = found->second[0].c_str();
        name = found->second[1].c_str();
        description = found->second[2].c_str();
        return true;
    }
    tov::utf8string GetStrumfairName(const char* key) override {
        auto found = strumfair.find(key);
        return tov::utf8string(found != strumfair.end() ? found->second.c_str() : "");
    }
    // The mask folds any index onto the two slots, so 0 and 2 read slot 0, and 1 and 3 read slot
    // 1. No index can run past the array.
    int32_t GetPlayerGuitarClass(int32_t player) override { return classes[player & 1]; }
    int32_t GetPlayerIndexOfProfile(tun::Entity* container) override {
        // Any container other than secondProfile counts as player 0's, including one that is no
        // profile at all.
        return container == secondProfile ? 1 : 0;
    }
    int32_t GetGuitarClassOfArrangement(const char* songText) override {
        // Only the presence of the key matters, not the int stored with it: a song listed with 0
        // is still a bass song. The lock maps and unplugged work the same way.
        return bassSongs.count(songText) != 0 ? 2 : 1;
    }
    void AddQualifiedSong(int32_t player, int32_t guitarClass) override {
        // Noted as "<player>/<class>", so player 0 with class 2 gives "0/2".
        qualified.push_back(std::to_string(player) + "/" + std::to_string(guitarClass));
    }

    tun::Entity* GetProfileEntity(int32_t player) override {
        return player == 0 ? firstProfile : player == 1 ? secondProfile : nullptr;
    }
    tun::Entity* GetSongSaveEntity(int32_t player, const tov::ID128& song) override {
        const auto found = songSaves.find(song.ToString().c_str());
        // Saves exist for player 0 alone. Player 1 gets null even for a song that is in the map.
        return player == 0 && found != songSaves.end() ? found->second : nullptr;
    }
    JSONObjectPtr GetProfileObject(int32_t player) override {
        // Needs firstProfile as well as profileObject, so clearing the entity also hides the
        // object.
        return player == 0 && firstProfile != nullptr ? profileObject : nullptr;
    }
    JSONObjectPtr GetSongAttributes(const tov::ID128& song) override {
        const auto found = attributes.find(song.ToString().c_str());
        return found != attributes.end() ? found->second : nullptr;
    }
    bool IsSongKeyLocked(int32_t player, const char* songKey) override {
        // The player is part of the key: "0/abc" locks abc for player 0 and leaves it open for
        // player 1.
        return lockedSongKeys.count(std::to_string(player) + "/" + songKey) != 0;
    }
    bool CountArrangementZeroLevels(int32_t, const char* arrangement, int32_t& count) override {
        const auto found = zeroLevels.find(arrangement);
        if (found == zeroLevels.end()) return false;
        count = found->second;
        return true;
    }
    int32_t GetPlayerPhraseLevel(int32_t, const tov::ID128&, const char* phrase) override {
        const auto found = phraseLevels.find(phrase);
        // A phrase that the test did not list is at level 1, not 0.
        return found != phraseLevels.end() ? found->second : 1;
    }
    bool GetPlayerAveragePhraseLevel(int32_t, const tov::ID128& song, float& level) override {
        // The song's own average goes first, then the common one. With averagePhraseLevel 3 and a
        // song entry of 7, that song gives 7 and the others give 3. With the default of -1, songs
        // without an entry report no level.
        const auto own = songAverageLevels.find(song.ToString().c_str());
        if (own != songAverageLevels.end()) {
            level = own->second;
            return true;
        }
        if (averagePhraseLevel < 0.0f) return false;
        level = averagePhraseLevel;
        return true;
    }
    bool GetRecentSongScores(int32_t, const tov::ID128& song,
                             std::vector<uint64_t>& newestFirst) override {
        const auto found = recentScores.find(song.ToString().c_str());
        // An empty list counts as no scores, the same as a missing song, so a true result comes
        // with at least one score.
        if (found == recentScores.end() || found->second.empty()) return false;
        newestFirst = found->second;
        return true;
    }
    bool GetSongPlayedCount(int32_t, const tov::ID128& song, uint32_t& count) override {
        const auto found = playedCounts.find(song.ToString().c_str());
        if (found == playedCounts.end()) return false;
        count = found->second;
        return true;
    }

    // The best score books as the high score; the improvement is credited.
    uint64_t RecordSongScore(int32_t, const tov::ID128& song, uint64_t score) override {
        const std::string key = song.ToString().c_str();
        const auto found = bestScores.find(key);
        // Worked out before the best score is overwritten, and subtracted only when the new score
        // is higher, since the unsigned difference would otherwise wrap. Scores of 500, 300 and
        // 800 in a row return 500, 0 and 300.
        const uint64_t improvement = found == bestScores.end() ? score
                                     : score > found->second   ? score - found->second
                                                               : 0;
        if (found == bestScores.end() || score > found->second) bestScores[key] = score;
        // Inserted at the front to keep the newest-first order that GetRecentSongScores hands out.
        // A score that improves nothing is kept here too, and the list is not trimmed.
        recentScores[key].insert(recentScores[key].begin(), score);
        // A first score of 0 is booked as the best but leaves no credit, since the improvement is
        // 0.
        if (improvement != 0) credits.push_back({improvement, "song"});
        return improvement;
    }
    void AddFretvaultPoints(int32_t, uint64_t amount, const char* reason) override {
        // Shares the list with the credits of RecordSongScore, so a test sees both kinds in the
        // order they came. Unlike there, an amount of 0 is noted as well.
        credits.push_back({amount, reason});
    }
    bool IsSongUnplugged(int32_t, const tov::ID128& song) override {
        return unplugged.count(song.ToString().c_str()) != 0;
    }
    bool GetVenueDisplayName(const char* venueKey, tov::utf8string& name) override {
        const auto found = venueNames.find(venueKey);
        if (found == venueNames.end()) return false;
        name = found->second.c_str();
        return true;
    }
    bool GetVenueAppearanceCounts(int32_t, const char* venueKey, uint32_t& events,
                                  uint32_t& songs) override {
        const auto found = venueCounts.find(venueKey);
        if (found == venueCounts.end()) return false;
        events = found->second.first;
        songs = found->second.second;
        return true;
    }
    bool GetSongTableEntries(int32_t player, std::vector<JSONObjectPtr>& out) override {
        // hasSongTable tells a missing table from an empty one: with the flag set, an empty
        // songTable still returns true.
        if (player != 0 || !hasSongTable) return false;
        out = songTable;
        return true;
    }
    bool GetManifestEntries(std::vector<JSONObjectPtr>& out) override {
        out = manifest;
        // Here an empty list does mean failure, and out has been emptied by then.
        return !out.empty();
    }
    // Attributes with "ArrangementName" "Bass" fit class 2, others class 1.
    bool ArrangementFitsGuitarClass(const JSONObject& song, int32_t guitarClass) override {
        const JSONValuePtr name = song.GetMember(JSONKey::Intern("ArrangementName"));
        // A missing name, or one that is not a string, counts as not bass. Such a song fits class
        // 1 and does not fit class 2.
        const bool bass = name != nullptr && name->AsString() != nullptr &&
                          std::string(name->AsString()->GetText()) == "Bass";
        return bass == (guitarClass == 2);
    }
    bool GetSongHighScore(int32_t player, const tov::ID128& song, uint64_t& score) override {
        const auto found = highScores.find(song.ToString().c_str());
        if (player != 0 || found == highScores.end()) return false;
        score = found->second;
        return true;
    }
    bool HasSongStatsEntity(int32_t player, const tov::ID128& song) override {
        // Goes through the same map as the save entity, so adding a song to songSaves also gives
        // it a stats entity in this fake.
        return GetSongSaveEntity(player, song) != nullptr;
    }
    bool IsUnlockKeyLocked(int32_t player, const char* key) override {
        return lockedUnlockKeys.count(std::to_string(player) + "/" + key) != 0;
    }
    bool ChooseSetListSize(int32_t player, int32_t, const uint32_t* lastSize,
                           uint32_t& count) override {
        // Held in 64 bits so that every uint32_t size fits beside the two markers: -1 for a call
        // without a last size, and -2, the initial value, for no call at all.
        lastSizeAsked = lastSize != nullptr ? int64_t(*lastSize) : -1;
        // Written even when the call fails. With setListSize at -1 the count becomes 4294967295,
        // so a caller has to go by the return value.
        count = setListSize;
        return player == 0 && setListSize >= 0;
    }
    bool GetEventVenues(int32_t, std::vector<JSONObjectPtr>& out) override {
        // Appends to what out already holds, where GetSongTableEntries and GetManifestEntries
        // replace it.
        for (const auto& [key, venue] : eventVenues) out.push_back(venue);
        return !out.empty();
    }
    JSONObjectPtr FindVenue(const char* venueKey) override {
        for (const auto& [key, venue] : eventVenues)
            if (key == venueKey) return venue;
        return nullptr;
    }
    bool GetFretvaultPoints(int32_t, int32_t, uint64_t& value) override {
        value = points;
        return true;
    }
    bool GetLastPlayedVenueKey(int32_t, tov::utf8string& venueKey) override {
        if (lastVenue.empty()) return false;
        venueKey = lastVenue.c_str();
        return true;
    }
    void CreditEventAppearance(int32_t player, const char* venueKey) override {
        venueCredits.push_back(std::to_string(player) + "/" + venueKey);
    }

    void UnlockKey(int32_t player, const char* key) override {
        // After the erase IsUnlockKeyLocked answers false for this player, so code that unlocks
        // and then asks again sees the change. The note in unlockedKeys is made even if the key
        // was not locked, and it leaves out the player.
        lockedUnlockKeys.erase(std::to_string(player) + "/" + key);
        unlockedKeys.push_back(key);
    }
    tun::EntityID GetCurrentPlayNextItem() override { return currentPlayNext; }
    // The slots of the class the cache names, else of the player's class.
    JSONValuePtr GetEquippedTones(int32_t player) override {
        // 255 stands for no cached class. With classes at 1 and the cache at 2 the bass slots are
        // returned; once the cache is set back to 255, the standard ones are.
        const uint32_t guitarClass = cachedClass[player & 1] != 255 ? cachedClass[player & 1]
                                                                    : uint32_t(classes[player & 1]);
        // Notes the class that was settled on, so a test can tell which class's tones were looked
        // at and in what order.
        classesChecked.push_back(int32_t(guitarClass));
        return JSONValuePtr(equipped[guitarClass == 2 ? 1 : 0].Get());
    }
    void ResetEquippedTone(int32_t player, int32_t slot) override {
        // Settles the class the same way as GetEquippedTones. The two must agree, or a reset would
        // be noted for a class other than the one whose tones were read. The slots in equipped
        // stay as they are.
        const uint32_t guitarClass = cachedClass[player & 1] != 255 ? cachedClass[player & 1]
                                                                    : uint32_t(classes[player & 1]);
        resets.push_back(std::to_string(guitarClass) + "/" + std::to_string(slot));
    }
    uint32_t GetCachedGuitarClass(int32_t player) override { return cachedClass[player & 1]; }
    void SetCachedGuitarClass(int32_t player, uint32_t guitarClass) override {
        // Storing 255 empties the cache again, after which the player's own class decides.
        cachedClass[player & 1] = guitarClass;
    }
    bool IsBassContentLoaded() override { return bassLoaded; }
    void SetPlayerOptionString(int32_t player, const char* name, const char* text) override {
        optionWrites.push_back(std::to_string(player) + " " + name + "=" + text);
        // The option takes effect at once: "Bass" makes GetPlayerGuitarClass return 2 and any
        // other text makes it return 1. The cached class is not touched, so a stale cache still
        // wins in GetEquippedTones.
        if (std::string(name) == "GuitarClass") classes[player & 1] = std::string(text) == "Bass" ? 2 : 1;
    }
    void RefreshProfileBinding(int32_t player) override { refreshed.push_back(player); }
    JSONObjectPtr GetDatabaseRoot() override { return root; }
    JSONObjectPtr GetTransientRoot() override { return transient; }
    void SendDatabaseMessage(const char* destination, const char* message,
                             JSONValue* payload) override {
        // messages and payloads grow together, so payloads[i] belongs to messages[i].
        messages.push_back(std::string(destination) + " " + message);
        payloads.push_back(JSONValuePtr(payload));
    }
    bool GetSetListSizeRange(int32_t player, int32_t& minimum, int32_t& maximum) override {
        // A negative minimum stands for no range, and only player 0 has one. Both outputs are left
        // alone on failure.
        if (player != 0 || setListRange[0] < 0) return false;
        minimum = setListRange[0];
        maximum = setListRange[1];
        return true;
    }
    bool GetSectionProgress(int32_t, const char* songText, const char* name, int32_t number,
                            float& mastery, float& accuracy) override {
        // The key joins all three parts, so section 2 named Chorus is found under
        // "<song>/Chorus/2". The pair holds mastery first and accuracy second.
        const auto found =
            sectionProgress.find(std::string(songText) + "/" + name + "/" + std::to_string(number));
        if (found == sectionProgress.end()) return false;
        mastery = found->second.first;
        accuracy = found->second.second;
        return true;
    }

    JSONObjectPtr root;
    JSONObjectPtr transient;
    std::vector<std::string> unlockedKeys;
    tun::EntityID currentPlayNext = 0;
    JSONArrayPtr equipped[2];                    // Standard, Bass
    std::vector<int32_t> classesChecked;
    std::vector<std::string> resets;             // "<class>/<slot>"
    uint32_t cachedClass[2] = {255, 255};
    bool bassLoaded = false;
    std::vector<std::string> optionWrites;       // "<player> <name>=<text>"
    std::vector<int32_t> refreshed;
    std::vector<std::string> messages;  // "<destination> <message>"
    std::vector<JSONValuePtr> payloads;
    int32_t setListRange[2] = {-1, -1};  // below 0: none
    std::map<std::string, std::pair<float, float>> sectionProgress;  // "<song>/<name>/<number>"
    // The manager and entity pointers are borrowed. PlayNextRig::SetUp sets entities, models and
    // firstProfile from its world; secondProfile stays null until a test sets it.
    tun::EntityManager* entities = nullptr;
    tun::FlatModelManager* models = nullptr;
    tun::Entity* firstProfile = nullptr;
    tun::Entity* secondProfile = nullptr;
    std::map<std::string, std::string> displayNames;
    std::map<std::string, tun::Entity*> songSaves;  // player 0's, by song text
    std::map<int32_t, std::string> techniques;
    // Type, name and description by unlock key, in that order.
    std::map<std::string, std::vector<std::string>> unlocks;
    std::map<std::string, std::string> strumfair;
    std::map<std::string, int> bassSongs;
    JSONObjectPtr profileObject;
    std::map<std::string, JSONObjectPtr> attributes;  // by song text
    std::map<std::string, int> lockedSongKeys;        // "<player>/<key>"
    std::map<std::string, int32_t> zeroLevels;        // by arrangement name
    std::map<std::string, int32_t> phraseLevels;      // by phrase name
    float averagePhraseLevel = -1.0f;                 // below 0: none
    std::map<std::string, float> songAverageLevels;   // by song id text, before the above
    std::map<std::string, std::vector<uint64_t>> recentScores;  // by song text, newest first
    std::map<std::string, uint32_t> playedCounts;               // by song text
    std::map<std::string, uint64_t> bestScores;                 // by song text
    std::vector<std::pair<uint64_t, std::string>> credits;      // amount, reason
    std::map<std::string, int> unplugged;                                 // by song text
    std::map<std::string, std::string> venueNames;                         // by venue key
    std::map<std::string, std::pair<uint32_t, uint32_t>> venueCounts;     // events, songs
    int32_t classes[2] = {1, 1};
    std::vector<std::string> qualified;
    int unlockLookups = 0;
    bool hasSongTable = true;
    std::vector<JSONObjectPtr> songTable;          // player 0's entries
    std::vector<JSONObjectPtr> manifest;           // the manifest query's entries
    std::map<std::string, uint64_t> highScores;    // by song text
    std::map<std::string, int> lockedUnlockKeys;   // "<player>/<key>"
    int64_t setListSize = -1;                      // below 0: no size
    int64_t lastSizeAsked = -2;
    // A vector of pairs rather than a map, so that the venues come out in the order the test added
    // them. If a key appears twice, FindVenue returns the first.
    std::vector<std::pair<std::string, JSONObjectPtr>> eventVenues;  // in list order
    uint64_t points = 0;
    std::string lastVenue;
    std::vector<std::string> venueCredits;  // "<player>/<venue>"
};

// SetUp adds the models, starts the world and spawns the profile, in that order. Tests then pass
// fake to the code they run and check the items through the helpers. Text, Number and Flag accept
// a null item, so a missing item shows up as a failed comparison; the Set overloads need a real
// one.
class PlayNextRig : public testing::Test {
protected:
    void SetUp() override {
        // A record model that is refused ends SetUp with its name, and gtest then skips the test
        // body.
        for (const TQCareerRecordModel& model : TQCareerRecordModels())
            ASSERT_NE(world.AddModel(RecordModelText(model)), nullptr) << model.name;
        // The two reference properties are spelled out as text, with the id in decimal: 0x2950DD03
        // is written as 693165315. PlayNextSaveData is the keyed property that Keys lists.
        world.AddModel(gameworld::Model(
            "TestProfile", 0x7E7A001,
            gameworld::Property(ids::kNextPlayNextId, "NextPlayNextId", "UInt32", "0") +
                "<property id=\"" + std::to_string(0x2950DD03u) +
                "\" name=\"EventsSave\" type=\"EntityRef\"><trait value=\"Mutable\"/></property>" +
                "<property id=\"" + std::to_string(ids::kPlayNextSaveData) +
                "\" name=\"PlayNextSaveData\" type=\"AssocEntityRef\"><trait "
                "value=\"Mutable\"/></property>"));
        // The selection counters event generation keeps per song.
        world.AddModel(gameworld::Model(
            "TestSongStats", 0x7E7A002,
            gameworld::Property(0x17A1B3FD, "EventSelectionCount", "UInt32", "0") +
                gameworld::Property(0x30DF4EED, "EncoreSelectionScore", "UInt32", "0") +
                gameworld::Property(0x713DE755, "DoubleEncoreSelectionScore", "UInt32", "0")));
        world.Start();
        // Taken only after Start, and before any test code can call the fake.
        fake.entities = world.entities.Get();
        fake.models = world.models.Get();
        profile = world.Spawn("TestProfile");
        fake.firstProfile = profile.Get();
    }

    tun::Entity* Item(const char* key) {
        return TQPlayNext::ItemAtKey(profile.Get(), world.entities.Get(), tov::utf8string(key));
    }
    std::string Text(tun::Entity* item, uint32_t property) {
        tov::utf8string text;
        if (item == nullptr || !TQPlayNext::ReadText(*item, property, text)) return "<none>";
        return text.c_str();
    }
    uint32_t Number(tun::Entity* item, uint32_t property) {
        // Returned when the item is null or the read leaves the value alone, so a property that is
        // missing does not pass for one that is 0.
        uint32_t value = 0xDEADu;
        if (item != nullptr) TQPlayNext::ReadUInt32(*item, property, value);
        return value;
    }
    bool Flag(tun::Entity* item, uint32_t property) {
        return item != nullptr && TQPlayNext::FlagOf(*item, property);
    }
    // The overloads pick the data type from the argument's C++ type. Write 5u for a number: a
    // plain 5 converts equally well to bool and uint32_t, and the call does not compile.
    void Set(tun::Entity* item, uint32_t property, bool value) {
        item->SetPropertyValue(property, &value, tun::BooleanType::kDataType);
    }
    void Set(tun::Entity* item, uint32_t property, uint32_t value) {
        item->SetPropertyValue(property, &value, tun::UInt32Type::kDataType);
    }
    // Without this overload a string literal would silently convert to bool and call the first
    // Set.
    void Set(tun::Entity* item, uint32_t property, const char* value) {
        const tov::utf8string text(value);
        item->SetPropertyValue(property, &text, tun::StringType::kDataType);
    }
    std::vector<std::string> Keys() {
        tun::PropertyKeyList keys;
        profile->GetPropertyKeys(ids::kPlayNextSaveData, keys);
        std::vector<std::string> out;
        for (const tov::utf8string& key : keys) out.push_back(key.c_str());
        return out;
    }
    // The commands of the active items in key order.
    std::vector<std::string> Active(tun::Entity* container = nullptr) {
        std::vector<std::string> out;
        TQPlayNext::ForEachActiveItem(container != nullptr ? container : profile.Get(),
                                      world.entities.Get(),
                                      [&](const tov::utf8string&, tun::Entity& item) {
                                          out.push_back(Text(&item, ids::kCompareStr));
                                      });
        return out;
    }
    static tov::ID128 Song(const char* text) {
        tov::ID128 id;
        // A malformed GUID text fails the test here, but the id is returned all the same.
        EXPECT_TRUE(id.FromGUIDString(text)) << text;
        return id;
    }

    // Members are destroyed in reverse order: profile, then fake, then world. Keep world first, so
    // that the profile is let go while the entity manager it came from still exists.
    gameworld::World world;
    FakeWorld fake;
    tun::EntityPtr profile;
};

}  // namespace playnexttest
