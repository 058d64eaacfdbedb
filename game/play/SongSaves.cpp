// The player's results per song: readers of the JSON form and the
// operations on the song-save entities.
#include "game/play/SongSaves.h"

#include <cmath>
#include <cstring>
#include <string>

#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONString.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameActionControl.h"
#include "game/play/SongData.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGameComponents.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"

using namespace songsaveprops;

namespace {

// Position i holds the decimal text of i, which lets keyed properties be used like arrays.
// AddScore shifts scores by stepping through neighbouring positions, so the order of the table
// must not change.
const char* const kIndexKeys[TQSongSaves::kIndexKeyCount] = {
    "0",  "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
    "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25",
    "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38",
    "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50"};

// Accepts a null object and answers null, so lookups can be chained without a test at each level.
// The pointer adds no reference: it is good only as long as the object that contains the value.
JSONValue* Member(const JSONObject* object, const char* key) {
    if (object == nullptr) return nullptr;
    JSONValuePtr value = object->GetMember(JSONKey::Intern(key));
    return value.Get();  // owned by the object, which the caller holds
}

// A member of another type gives null just like a missing one, so callers have a single failure
// case to handle.
const JSONNumber* NumberMember(const JSONObject* object, const char* key) {
    const JSONValue* value = Member(object, key);
    return value != nullptr ? value->AsNumber() : nullptr;
}

const JSONArray* ArrayMember(const JSONObject* object, const char* key) {
    const JSONValue* value = Member(object, key);
    return value != nullptr ? value->AsArray() : nullptr;
}

// Byte-wise: the shorter of two texts with equal bytes comes first.
bool SameName(const JSONObject* entry, const char* name) {
    // An entry without a "Name", or with one that is not a string, matches nothing. The comparison
    // is exact, so upper and lower case differ.
    const JSONValue* value = Member(entry, "Name");
    const JSONString* text = value != nullptr ? value->AsString() : nullptr;
    return text != nullptr && std::strcmp(text->GetText(), name) == 0;
}

tov::utf8string ReadText(tun::Entity* entity, uint32_t property) {
    tov::utf8string text;
    entity->GetPropertyValue(property, &text, tun::StringType::kDataType);
    return text;
}

// Adds the entity under the decimal text of the count of keys present.
bool AppendKeyed(tun::Entity* owner, uint32_t property, tun::Entity* entity) {
    // The keys have to stay gapless from "0" for this to work. With "0", "1" and "2" present the
    // new entity goes under "3"; if "1" had been removed alone, the count of 2 would hit the
    // existing "2" and replace that reference. The shown code therefore resets such a property as
    // a whole and does not remove single keys.
    tun::PropertyKeyList keys;
    owner->GetPropertyKeys(property, keys);
    const tov::utf8string key(std::to_string(keys.size()).c_str());
    const tun::EntityID id = entity->GetID();
    return owner->SetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) == 0;
}

// A stored float as an unsigned count: what is not a finite, non-negative
// number below 2^64 reads as 0.
uint64_t ToUnsigned(double value) {
    // The test is written in the positive and then negated so that NaN, which fails every
    // comparison, lands in the zero case too. Converting a double outside the range of uint64_t is
    // undefined in C++, hence the check before the cast. A fraction is cut off: 12.9 gives 12.
    if (!(value >= 0.0 && value < 18446744073709551616.0)) return 0;
    return uint64_t(value);
}

}  // namespace

TQSongSaves::TQSongSaves(ITQResultsData& data, ITQStatistics* stats)
    : m_data(data), m_stats(stats) {}

// Gives null past the end of the table, so a caller with an unchecked index must test the result.
const char* TQSongSaves::IndexKey(uint32_t index) {
    return index < kIndexKeyCount ? kIndexKeys[index] : nullptr;
}

//===--- [SECTION] the JSON form ----------------------------------------===//

JSONArray* TQSongSaves::GetSongTable(const JSONObject* profile) {
    // Walks from the profile to "SongsSave" and on to "SongTable". A null profile, a missing step
    // or a value of the wrong type ends in null.
    JSONValue* save = Member(profile, "SongsSave");
    JSONValue* table = save != nullptr && save->AsObject() != nullptr
                           ? Member(save->AsObject(), "SongTable")
                           : nullptr;
    return table != nullptr ? table->AsArray() : nullptr;
}

// Linear search that returns the first entry whose id equals the song. The returned pointer is
// borrowed from the profile, so the caller has to keep the profile alive while using it.
JSONObject* TQSongSaves::FindSongEntry(const JSONObject* profile, const tov::ID128& song) {
    JSONArray* table = GetSongTable(profile);
    if (table == nullptr) return nullptr;
    for (uint32_t i = 0; i < table->GetCount(); ++i) {
        JSONValuePtr element = table->GetAt(i);
        JSONObject* entry = element != nullptr ? element->AsObject() : nullptr;
        // The stored text is turned into an id and compared as such, so the match does not depend
        // on comparing spellings.
        if (entry != nullptr && JSONStringToID128(Member(entry, "Song_DataFileIdStr")) == song)
            return entry;
    }
    return nullptr;
}

// Returns the first match when a name occurs twice, and skips elements that are not objects.
JSONObject* TQSongSaves::FindByName(const JSONArray& array, const char* name) {
    for (uint32_t i = 0; i < array.GetCount(); ++i) {
        JSONValuePtr element = array.GetAt(i);
        JSONObject* entry = element != nullptr ? element->AsObject() : nullptr;
        if (entry != nullptr && SameName(entry, name)) return entry;
    }
    return nullptr;
}

JSONObject* TQSongSaves::FindEntry(int32_t player, const tov::ID128& song) {
    // The member keeps the profile alive after this method returns, since the entry found is a
    // bare pointer into it. The next call replaces the hold, so results of FindEntry, and of the
    // readers built on it such as GetPhrasesSaveData, must be used before another query is made.
    m_profileHold = m_data.GetProfileObject(player);
    return FindSongEntry(m_profileHold.Get(), song);
}

uint32_t TQSongSaves::GetTotalPlayedCount(int32_t player) {
    m_profileHold = m_data.GetProfileObject(player);
    const JSONArray* table = GetSongTable(m_profileHold.Get());
    uint32_t total = 0;
    // The null table is tested in the loop condition, so a player without a song table gets a
    // total of 0. Entries without a numeric "PlayedCount" add nothing.
    for (uint32_t i = 0; table != nullptr && i < table->GetCount(); ++i) {
        const JSONValue* element = table->GetStoredAt(i);
        const JSONNumber* count =
            element != nullptr ? NumberMember(element->AsObject(), "PlayedCount") : nullptr;
        if (count != nullptr) total += uint32_t(JSONTruncateToInt32(count->GetValue()));
    }
    return total;
}

// The output is written only on success; false covers a missing profile, song or count alike, and
// leaves the caller's value as it was.
bool TQSongSaves::GetPlayedCount(int32_t player, const tov::ID128& song, int32_t& count) {
    const JSONNumber* number = NumberMember(FindEntry(player, song), "PlayedCount");
    if (number == nullptr) return false;
    count = JSONTruncateToInt32(number->GetValue());
    return true;
}

bool TQSongSaves::GetLastScore(int32_t player, const tov::ID128& song, int32_t& score) {
    const JSONArray* scores = ArrayMember(FindEntry(player, song), "Scores");
    if (scores == nullptr || scores->GetCount() == 0) return false;
    // The last element of "Scores" is taken as the latest one, so the order of the array carries
    // meaning.
    const JSONValue* last = scores->GetStoredAt(scores->GetCount() - 1);
    if (last == nullptr || last->AsNumber() == nullptr) return false;
    score = JSONTruncateToInt32(last->AsNumber()->GetValue());
    return true;
}

bool TQSongSaves::GetHighScore(int32_t player, const tov::ID128& song, int32_t& score) {
    const JSONObject* entry = FindEntry(player, song);
    const JSONArray* scores = ArrayMember(entry, "Scores");
    // A "HighScore" counts only beside at least one entry in "Scores"; with an empty list the song
    // is reported as having no high score, whatever the member holds.
    if (scores == nullptr || scores->GetCount() == 0) return false;
    const JSONNumber* high = NumberMember(entry, "HighScore");
    if (high == nullptr) return false;
    score = JSONTruncateToInt32(high->GetValue());
    return true;
}

bool TQSongSaves::IsUnplugged(int32_t player, const tov::ID128& song) {
    const JSONValue* value = Member(FindEntry(player, song), "Unplugged");
    // Only a real boolean true counts. A missing song, a missing member or a value of another type
    // reads as false.
    return value != nullptr && value->AsBoolean() != nullptr && value->AsBoolean()->GetValue();
}

JSONArray* TQSongSaves::GetPhrasesSaveData(int32_t player, const tov::ID128& song) {
    JSONValue* value = Member(FindEntry(player, song), "PhrasesSaveData");
    return value != nullptr ? value->AsArray() : nullptr;
}

int32_t TQSongSaves::GetPhraseDifficulty(const char* phraseName, int32_t player,
                                         const tov::ID128& song) {
    // Level 1 is the answer for everything unknown: no name, no save, no entry or no number. The
    // caller cannot tell these from a stored 1.
    if (phraseName == nullptr || phraseName[0] == '\0') return 1;
    const JSONArray* phrases = GetPhrasesSaveData(player, song);
    const JSONObject* entry = phrases != nullptr ? FindByName(*phrases, phraseName) : nullptr;
    const JSONNumber* difficulty = NumberMember(entry, "Difficulty");
    return difficulty != nullptr ? JSONTruncateToInt32(difficulty->GetValue()) : 1;
}

// Average of the saved difficulties weighted by how often each phrase occurs. A phrase with
// difficulty 4 and 3 iterations next to an unsaved one with 1 iteration gives (4 * 3 + 1 * 1) / 4
// = 3.25. The output is set only when true is returned.
bool TQSongSaves::GetAveragePhraseDifficulty(int32_t player, const JSONObject& arrangement,
                                             const tov::ID128& song, float& average) {
    const JSONArray* phrases = ArrayMember(&arrangement, "Phrases");
    const JSONArray* saved = GetPhrasesSaveData(player, song);
    if (phrases == nullptr || phrases->GetCount() == 0 || saved == nullptr) return false;
    double count = 0.0;
    float sum = 0.0f;
    for (uint32_t i = 0; i < phrases->GetCount(); ++i) {
        const JSONValue* element = phrases->GetStoredAt(i);
        const JSONObject* phrase = element != nullptr ? element->AsObject() : nullptr;
        const JSONValue* name = Member(phrase, "Name");
        const JSONString* nameText = name != nullptr ? name->AsString() : nullptr;
        const JSONObject* entry =
            nameText != nullptr ? FindByName(*saved, nameText->GetText()) : nullptr;
        const JSONNumber* difficulty = NumberMember(entry, "Difficulty");
        int32_t d = difficulty != nullptr ? JSONTruncateToInt32(difficulty->GetValue()) : 1;
        // One broken entry must not distort the whole average, so a difficulty outside 0 to 1000
        // is treated like an unsaved phrase and counts as 1.
        if (d < 0 || d > 1000) d = 1;
        // Outside input: a weight that is no positive finite number counts once.
        const JSONNumber* iterations = NumberMember(phrase, "IterationCount");
        double n = iterations != nullptr ? iterations->GetValue() : 1.0;
        if (!(std::isfinite(n) && n > 0.0)) n = 1.0;
        count += n;
        sum += float(n * double(d));
    }
    // Phrases that all have difficulty 0 end here and report no average. The division below cannot
    // meet a zero count: at least one phrase was seen and each weight is above 0.
    if (!(sum > 0.0f)) return false;
    average = float(double(sum) / count);
    return true;
}

//===--- [SECTION] the entity form --------------------------------------===//

tun::Entity* TQSongSaves::Lookup(tun::EntityID id) {
    // Every step from an id to an entity goes through here, so a null reference, an id with no
    // entity behind it and a missing entity manager all come back as null.
    tun::EntityManager* entities = m_data.GetEntityManager();
    return entities != nullptr && !TQIsNullEntityRef(id) ? entities->LookupEntity(id) : nullptr;
}

tun::Entity* TQSongSaves::MakeEntity(tun::FlatModelID model) {
    tun::EntityManager* entities = m_data.GetEntityManager();
    tun::FlatModelManager* models = m_data.GetFlatModelManager();
    if (entities == nullptr || models == nullptr) return nullptr;
    // The entity is held by a local pointer that ends with this method. It has to be added to the
    // entity manager before its bare pointer is handed out, and a failed add counts as no entity.
    tun::EntityPtr entity = models->FactoryEntityByModelID(model, tun::kInvalidEntityID, true);
    if (entity == nullptr || !entities->AddEntity(entity, nullptr)) {
        TOV_LOG(tov::kLogErr1, "song saves: no entity of model 0x%08X could be made", model);
        return nullptr;
    }
    return entity.Get();
}

tun::EntityID TQSongSaves::GetContainer(tun::EntityID profile) {
    tun::Entity* owner = Lookup(profile);
    tun::EntityID container = tun::kInvalidEntityID;
    // A stored reference alone is not enough: the container must also still exist. A reference to
    // an entity that is gone reads as no container.
    if (owner == nullptr ||
        owner->GetPropertyValue(kContainer, &container, tun::kEntityRefDataType) != 0 ||
        Lookup(container) == nullptr)
        return tun::kInvalidEntityID;
    return container;
}

tun::EntityID TQSongSaves::GetOrCreateContainer(tun::EntityID profile) {
    tun::Entity* owner = Lookup(profile);
    if (owner == nullptr) return tun::kInvalidEntityID;
    // Because GetContainer rejects a reference that leads nowhere, such a profile gets a new
    // container here and its old reference is overwritten.
    const tun::EntityID existing = GetContainer(profile);
    if (existing != tun::kInvalidEntityID) return existing;
    tun::Entity* container = MakeEntity(kContainerModel);
    if (container == nullptr) return tun::kInvalidEntityID;
    const tun::EntityID id = container->GetID();
    // If the profile cannot take the reference, nothing would lead to the new container any more,
    // so it is removed again before giving up.
    if (owner->SetPropertyValue(kContainer, &id, tun::kEntityRefDataType) != 0) {
        m_data.GetEntityManager()->RemoveEntity(container);
        return tun::kInvalidEntityID;
    }
    return id;
}

// Removes the container alone, not the song saves it refers to. Those are found only through it,
// so they have to be destroyed first, as DestroyAll does.
bool TQSongSaves::DeleteContainer(tun::EntityID profile) {
    tun::Entity* owner = Lookup(profile);
    tun::Entity* container = Lookup(GetContainer(profile));
    if (owner == nullptr || container == nullptr) return false;
    m_data.GetEntityManager()->RemoveEntity(container);
    owner->ResetProperty(kContainer);
    return true;
}

tun::Entity* TQSongSaves::FindSongEntity(const tov::ID128& song, tun::EntityID containerId) {
    tun::Entity* container = Lookup(containerId);
    // The zero id stands for no song and is refused here, and a stored zero id is refused below,
    // so the two can never match each other.
    if (container == nullptr || song.IsZero()) return nullptr;
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(kSongEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = tun::kInvalidEntityID;
        if (container->GetPropertyValueByKey(kSongEntities, key, &id, tun::kEntityRefDataType) != 0)
            continue;
        tun::Entity* save = Lookup(id);
        tov::ID128 saved;
        // The id is stored as text and parsed for each save. One that does not parse is skipped
        // and the search goes on.
        if (save != nullptr && saved.FromGUIDString(ReadText(save, kSongId)) && !saved.IsZero() &&
            saved == song)
            return save;
    }
    return nullptr;
}

tun::EntityID TQSongSaves::FindSongEntityID(const tov::ID128& song, tun::EntityID profile) {
    tun::Entity* save = FindSongEntity(song, GetContainer(profile));
    return save != nullptr ? save->GetID() : tun::kInvalidEntityID;
}

// Looks up without creating anything: null means that the player has no save for the song yet.
tun::Entity* TQSongSaves::GetSongEntity(int32_t player, const tov::ID128& song) {
    return FindOrCreateSongEntity(m_data.GetProfileEntity(player), song, false);
}

tun::Entity* TQSongSaves::GetOrCreateSongEntity(int32_t player, const tov::ID128& song,
                                                const char* displayText) {
    return FindOrCreateSongEntity(m_data.GetProfileEntity(player), song, true, displayText);
}

tun::Entity* TQSongSaves::FindOrCreateSongEntity(tun::Entity* profile, const tov::ID128& song,
                                                 bool make, const char* displayText) {
    if (profile == nullptr || song.IsZero() || m_data.GetEntityManager() == nullptr)
        return nullptr;
    // Only a making call may add a container; a plain lookup leaves the profile untouched.
    const tun::EntityID container = make ? GetOrCreateContainer(profile->GetID())
                                         : GetContainer(profile->GetID());
    if (container == tun::kInvalidEntityID) return nullptr;
    // An existing save is returned as it is, so the display text given by the caller is used only
    // when the save is new.
    if (tun::Entity* found = FindSongEntity(song, container)) return found;
    if (!make) return nullptr;
    tun::Entity* save = MakeEntity(kSongModel);
    if (save == nullptr) return nullptr;
    // The save is linked into the container before its id is written. If the link fails, the
    // entity is removed so that no unreachable save stays in the entity manager.
    if (!AppendKeyed(Lookup(container), kSongEntities, save)) {
        m_data.GetEntityManager()->RemoveEntity(save);
        return nullptr;
    }
    const tov::utf8string idText = song.ToString();
    save->SetPropertyValue(kSongId, &idText, tun::StringType::kDataType);
    const tov::utf8string display(displayText != nullptr ? displayText : "");
    save->SetPropertyValue(kDisplayText, &display, tun::StringType::kDataType);
    return save;
}

// Always creates when the name is not found, unlike the song lookup with its make flag. The name
// is written after the link, and it is what the next search compares with.
tun::Entity* TQSongSaves::FindOrCreatePhraseEntity(tun::Entity* songSave, const char* phraseName) {
    if (songSave == nullptr || m_data.GetEntityManager() == nullptr) return nullptr;
    tun::PropertyKeyList keys;
    songSave->GetPropertyKeys(kPhraseEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = tun::kInvalidEntityID;
        if (songSave->GetPropertyValueByKey(kPhraseEntities, key, &id, tun::kEntityRefDataType) !=
            0)
            continue;
        tun::Entity* phrase = Lookup(id);
        if (phrase != nullptr && ReadText(phrase, kPhraseName) == phraseName) return phrase;
    }
    tun::Entity* phrase = MakeEntity(kPhraseModel);
    if (phrase == nullptr) return nullptr;
    if (!AppendKeyed(songSave, kPhraseEntities, phrase)) {
        m_data.GetEntityManager()->RemoveEntity(phrase);
        return nullptr;
    }
    const tov::utf8string name(phraseName);
    phrase->SetPropertyValue(kPhraseName, &name, tun::StringType::kDataType);
    return phrase;
}

void TQSongSaves::LoadPhraseLevels(int32_t guitarClass, const TQSongData& chart,
                                   TQArrangementProgress& levels, const tov::ID128& song) {
    // The reset comes before any early return, so a player without a save starts with -1 and 0 and
    // not with values left from another song.
    for (TQPhraseState& record : levels.phraseStates) {
        record.startLevel = -1;
        record.startingRepetitions = 0;
    }
    // Guitar class 1 is player 0 and class 2 is player 1. Any other class gives -1, for which
    // nothing is loaded.
    const int32_t player = guitarClass == 1 ? 0 : guitarClass == 2 ? 1 : -1;
    tun::Entity* profile = player >= 0 ? m_data.GetProfileEntity(player) : nullptr;
    if (profile == nullptr || song.IsZero()) return;
    tun::Entity* save = Lookup(FindSongEntityID(song, profile->GetID()));
    if (save == nullptr) return;
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(kPhraseEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = tun::kInvalidEntityID;
        if (save->GetPropertyValueByKey(kPhraseEntities, key, &id, tun::kEntityRefDataType) != 0) continue;
        tun::Entity* phrase = Lookup(id);
        if (phrase == nullptr) continue;
        const tov::utf8string name = ReadText(phrase, kPhraseName);
        if (name.empty()) continue;
        for (size_t i = 0; i < chart.phrases.size() && i < levels.phraseStates.size(); ++i) {
            const char* chartName = chart.phrases[i].name;
            // The chart name sits in a fixed array that may be filled without a terminator, so its
            // length is bounded by the array size before comparing.
            if (std::string(chartName, strnlen(chartName, sizeof(chart.phrases[i].name))) != name.c_str())
                continue;
            uint32_t level = 0;
            int32_t counter = 0;
            TQPhraseState& record = levels.phraseStates[i];
            // The level is stored unsigned. Capping it at INT32_MAX keeps a large value from
            // turning negative, where it could pass for the -1 that means nothing was loaded.
            if (phrase->GetPropertyValue(kCurrentLevel, &level, tun::UInt32Type::kDataType) == 0)
                record.startLevel = level > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(level);
            if (phrase->GetPropertyValue(kCounter, &counter, tun::SInt32Type::kDataType) == 0)
                record.startingRepetitions = counter;
            // The first chart phrase with this name takes the values, and the search moves on to
            // the next saved phrase.
            break;
        }
    }
}

// Makes sure the song and phrase entities exist and walks the saver through them. No level is
// written to an entity here: the saver receives each record with its entity between Begin and End.
void TQSongSaves::SavePhraseLevels(const TQSongData& chart, TQArrangementProgress& levels,
                                   int32_t guitarClass, const tov::ID128& song,
                                   tun::Entity* extra, TQGameAction* saver) {
    const int32_t player = guitarClass == 1 ? 0 : guitarClass == 2 ? 1 : -1;
    tun::Entity* profile = player >= 0 ? m_data.GetProfileEntity(player) : nullptr;
    if (profile == nullptr || song.IsZero()) return;
    // The owning pointer keeps the save alive while the saver runs. It may be null if no save
    // could be made; FindOrCreatePhraseEntity then returns null as well, and that is what OnPhrase
    // receives.
    tun::EntityPtr save(FindOrCreateSongEntity(profile, song, true, chart.textA.c_str()));
    if (saver != nullptr) {
        // The saver gets its whole context before Begin, so these calls must stay ahead of it.
        saver->SetPlayerIndex(player);
        saver->SetProfileEntity(m_data.AreProfilesLoaded() ? profile : nullptr);
        saver->SetGameEntity(extra);
        saver->SetSongData(&chart, &levels);
        saver->SetSongId(song);
        saver->SetArrangementRecord(save.Get());
        saver->Begin();
    }
    for (size_t i = 0; i < chart.phrases.size() && i < levels.phraseStates.size(); ++i) {
        const TQChartPhrase& phrase = chart.phrases[i];
        const std::string name(phrase.name, strnlen(phrase.name, sizeof(phrase.name)));
        tun::Entity* entity = FindOrCreatePhraseEntity(save.Get(), name.c_str());
        TQPhraseState& record = levels.phraseStates[i];
        if (saver != nullptr) saver->OnPhrase(int32_t(i), phrase, record, entity);
        // Done after OnPhrase so that the saver still sees the level the play started from. From
        // here on the level just reached is the new starting point, even without a saver.
        record.startLevel = record.currentLevel;
    }
    if (saver != nullptr) saver->End();
}

void TQSongSaves::DestroySongEntities(tun::Entity* profile) {
    if (profile == nullptr || m_data.GetEntityManager() == nullptr) return;
    tun::Entity* container = Lookup(GetContainer(profile->GetID()));
    if (container == nullptr) return;
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(kSongEntities, keys);
    for (const tov::utf8string& key : keys) {
        tun::EntityID id = tun::kInvalidEntityID;
        if (container->GetPropertyValueByKey(kSongEntities, key, &id, tun::kEntityRefDataType) != 0) continue;
        tun::Entity* save = Lookup(id);
        if (save == nullptr) continue;
        // Holds the save through its own removal below, as its phrase references are read while
        // entities are being removed.
        tun::EntityPtr held(save);
        // The song's phrase entities belong to it alone.
        tun::PropertyKeyList phraseKeys;
        save->GetPropertyKeys(kPhraseEntities, phraseKeys);
        // Phrases go before their song, since the references in the save are the only way shown
        // here to find them.
        for (const tov::utf8string& phraseKey : phraseKeys) {
            tun::EntityID phraseId = tun::kInvalidEntityID;
            if (save->GetPropertyValueByKey(kPhraseEntities, phraseKey, &phraseId, tun::kEntityRefDataType) == 0) {
                if (tun::Entity* phrase = Lookup(phraseId)) m_data.GetEntityManager()->RemoveEntity(phrase);
            }
        }
        m_data.GetEntityManager()->RemoveEntity(save);
    }
    // Clears all references at once, so none is left to a removed save and AppendKeyed counts from
    // "0" again.
    container->ResetProperty(kSongEntities);
}

void TQSongSaves::DestroyAll(tun::Entity* profile) {
    if (profile == nullptr) return;
    // The order matters: the song entities are reached through the container, which the next call
    // removes.
    DestroySongEntities(profile);
    DeleteContainer(profile->GetID());
}

bool TQSongSaves::SetIndexValues(const tov::ID128& song, const std::vector<float>& values,
                                 int32_t player) {
    tun::Entity* save = GetSongEntity(player, song);
    if (save == nullptr) return false;
    // Clearing first keeps old values from surviving a shorter list: after five values, writing
    // three would otherwise leave "3" and "4" in place.
    save->ResetProperty(kIndexValues);
    // The key table ends at "50": later elements have no key to go under.
    for (size_t i = 0; i < values.size() && i < kIndexKeyCount; ++i) {
        const float value = values[i];
        save->SetPropertyValueByKey(kIndexValues, tov::utf8string(kIndexKeys[i]), &value,
                                    tun::Float32Type::kDataType);
    }
    return true;
}

// Appends the score to a bounded list, oldest first, and raises the stored high score if needed.
// It needs an existing save and returns false without one.
bool TQSongSaves::AddScore(const tov::ID128& song, uint64_t score, int32_t player) {
    tun::Entity* save = GetSongEntity(player, song);
    if (save == nullptr) return false;
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(kScores, keys);
    size_t count = keys.size();
    if (count >= kMaxScores) {
        // The list is full, so each score moves down one key and the oldest, under "0", is
        // overwritten. Going upwards is essential: each value is read before the next step
        // replaces it.
        for (uint32_t i = 1; i < kMaxScores; ++i) {
            double moved = 0.0;
            save->GetPropertyValueByKey(kScores, tov::utf8string(kIndexKeys[i]), &moved,
                                        tun::Float64Type::kDataType);
            save->SetPropertyValueByKey(kScores, tov::utf8string(kIndexKeys[i - 1]), &moved,
                                        tun::Float64Type::kDataType);
        }
        // Keys past "9" cannot be there unless a save put them there.
        for (size_t i = kMaxScores - 1; i < count && i < kIndexKeyCount; ++i)
            save->RemovePropertyKey(kScores, tov::utf8string(kIndexKeys[i]));
        // The last slot was just freed, so the new score goes there and the list is full again.
        count = kMaxScores - 1;
    }
    // Scores are stored as doubles, which hold whole numbers exactly up to 2^53; larger ones may
    // be rounded.
    const double value = double(score);
    save->SetPropertyValueByKey(kScores, tov::utf8string(kIndexKeys[count]), &value,
                                tun::Float64Type::kDataType);
    double high = 0.0;
    save->GetPropertyValue(kHighScore, &high, tun::Float64Type::kDataType);
    // Written as not less or equal, so that a stored NaN, which fails the comparison, is replaced
    // by the new score.
    if (!(value <= high)) save->SetPropertyValue(kHighScore, &value, tun::Float64Type::kDataType);
    return true;
}

bool TQSongSaves::GetHighScore(const tov::ID128& song, int32_t player, uint64_t& score) {
    tun::Entity* save = GetSongEntity(player, song);
    double high = 0.0;
    if (save == nullptr ||
        save->GetPropertyValue(kHighScore, &high, tun::Float64Type::kDataType) != 0)
        return false;
    const uint64_t value = ToUnsigned(high);
    // A stored 0, or a value that ToUnsigned turns into 0, counts as no high score, and the output
    // stays untouched.
    if (value == 0) return false;
    score = value;
    return true;
}

void TQSongSaves::GetRecentScores(int32_t player, std::vector<uint64_t>& out,
                                  const tov::ID128& song) {
    tun::Entity* save = GetSongEntity(player, song);
    if (save == nullptr) return;
    tun::PropertyKeyList keys;
    save->GetPropertyKeys(kScores, keys);
    // At most three scores are given, taken from the end of the key list backwards: with five
    // keys, those at positions 4, 3 and 2. They are added to what the vector already holds, as it
    // is not cleared.
    const size_t count = keys.size() < 3 ? keys.size() : 3;
    for (size_t k = 0; k < count; ++k) {
        double value = 0.0;
        save->GetPropertyValueByKey(kScores, keys[keys.size() - 1 - k], &value,
                                    tun::Float64Type::kDataType);
        out.push_back(ToUnsigned(value));
    }
}

// Returns how far the score beats the old high score. With a high of 5000, 6200 gives 1200 and
// 4000 gives 0, while a first score counts in full. A score of 0 is not recorded at all.
uint64_t TQSongSaves::RecordScore(int32_t player, const tov::ID128& song, uint64_t score) {
    if (score == 0) return 0;
    uint64_t high = 0;
    // The old high score must be read before AddScore, which may replace it; read afterwards, a
    // new record would show no improvement.
    const bool hasHigh = GetHighScore(song, player, high);
    const uint64_t improvement = !hasHigh ? score : score > high ? score - high : 0;
    // Only the gain goes to the statistics, so repeating a song adds points just for what exceeds
    // the earlier best.
    if (improvement != 0 && m_stats != nullptr) m_stats->AddSongPoints(player, improvement);
    // A score that beats nothing is still added, because the list keeps recent plays and not only
    // records.
    AddScore(song, score, player);
    return improvement;
}
