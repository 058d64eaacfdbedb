// The profile's level lists: their resets and the starting levels of an
// arrangement not played yet.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/json/JSONArray.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongFlowPorts.h"
#include "game/play/SongGameComponents.h"
#include "game/play/SongSaves.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"


namespace {

// Resolves an entity id to a live entity. A missing entity manager and a null reference both give
// nullptr, so callers test just the result.
tun::Entity* Lookup(ITQResultsData& data, tun::EntityID id) {
    tun::EntityManager* entities = data.GetEntityManager();
    return entities != nullptr && !TQIsNullEntityRef(id) ? entities->LookupEntity(id) : nullptr;
}

// Follows the profile's container reference. A null profile is accepted, which lets callers pass
// the result of GetProfileEntity or Lookup straight in; GetPropertyValue reports success as 0.
tun::Entity* Container(ITQResultsData& data, tun::Entity* profile) {
    tun::EntityID id = tun::kInvalidEntityID;
    if (profile == nullptr ||
        profile->GetPropertyValue(levellistprops::kContainer, &id, tun::kEntityRefDataType) != 0)
        return nullptr;
    return Lookup(data, id);
}

// Reads one entity reference from a keyed property of `owner` and resolves it. `owner` is
// dereferenced without a test, so the caller must have checked it. A missing key and an id that
// resolves to nothing look the same: nullptr.
tun::Entity* Keyed(ITQResultsData& data, tun::Entity* owner, uint32_t property,
                   const tov::utf8string& key) {
    tun::EntityID id = tun::kInvalidEntityID;
    if (owner->GetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0)
        return nullptr;
    return Lookup(data, id);
}

// A new level list under `key` of the container's set `property`.
tun::Entity* MakeList(ITQResultsData& data, tun::Entity* container, uint32_t property,
                      const tov::utf8string& key) {
    tun::EntityManager* entities = data.GetEntityManager();
    tun::FlatModelManager* models = data.GetFlatModelManager();
    if (entities == nullptr || models == nullptr) return nullptr;
    // The list is registered with the entity manager before its id is stored under the key, so the
    // container never refers to an entity the manager has not accepted.
    tun::EntityPtr list = models->FactoryEntityByModelID(levellistprops::kListModel, tun::kInvalidEntityID, true);
    if (list == nullptr || !entities->AddEntity(list, nullptr)) {
        TOV_LOG(tov::kLogErr1, "phrase levels: no level list could be made");
        return nullptr;
    }
    const tun::EntityID id = list->GetID();
    // If the key can't be set, the list is taken out of the manager again; otherwise it would stay
    // registered with nothing referring to it.
    if (container->SetPropertyValueByKey(property, key, &id, tun::kEntityRefDataType) != 0) {
        entities->RemoveEntity(list.Get());
        return nullptr;
    }
    // A raw pointer leaves here while the local EntityPtr ends, so callers rely on the entity
    // manager keeping the entity it was given.
    return list.Get();
}

// Copies key by key and clears nothing in `to`, so it yields an exact copy only when `to` starts
// empty, as the lists from MakeList are meant to. A value that can't be read is left out rather
// than written as 0.
void CopyValues(tun::Entity* from, tun::Entity* to) {
    tun::PropertyKeyList keys;
    from->GetPropertyKeys(levellistprops::kValues, keys);
    for (const tov::utf8string& key : keys) {
        float value = 0.0f;
        if (from->GetPropertyValueByKey(levellistprops::kValues, key, &value, tun::Float32Type::kDataType) == 0)
            to->SetPropertyValueByKey(levellistprops::kValues, key, &value, tun::Float32Type::kDataType);
    }
}

// Finds the player slot by comparing the ids of the two slots' profile entities. -1 means that the
// profile belongs to neither, and AssignStartingLevels then gives up.
int32_t PlayerOf(ITQResultsData& data, tun::EntityID profile) {
    for (int32_t player = 0; player < 2; ++player) {
        tun::Entity* entity = data.GetProfileEntity(player);
        if (entity != nullptr && entity->GetID() == profile) return player;
    }
    return -1;
}

// Accepts a null object and returns nullptr for a missing or non-numeric member, so Passes can
// read fields first and test them together afterwards.
const JSONNumber* Number(const JSONObject* object, const char* key) {
    if (object == nullptr) return nullptr;
    JSONValuePtr value = object->GetMember(JSONKey::Intern(key));
    return value != nullptr ? value->AsNumber() : nullptr;
}

// The skill-level entry's tests on the play count and the skill vector; a
// malformed constraint fails.
bool Passes(const JSONObject& level, uint32_t total, const std::vector<float>& skill) {
    const JSONNumber* least = Number(&level, "MinSongPlayed");
    const JSONNumber* most = Number(&level, "MaxSongPlayed");
    // Both bounds are inclusive and optional: with a minimum of 5, a play count of 5 passes and 4
    // fails. An absent bound, or one that is no number, does not restrict.
    if (least != nullptr && double(total) < least->GetValue()) return false;
    if (most != nullptr && double(total) > most->GetValue()) return false;
    JSONValuePtr constraintValue = level.GetMember(JSONKey::Intern("ProfileConstraint"));
    // Without a constraint the play count alone decides. From here on, a constraint that is
    // present must be complete to pass.
    if (constraintValue == nullptr) return true;
    const JSONObject* constraint = constraintValue->AsObject();
    tov::utf8string operation;
    const JSONNumber* value = Number(constraint, "Value");
    const JSONNumber* levelId = Number(constraint, "LevelId");
    if (constraint == nullptr || !constraint->GetStringMember(JSONKey::Intern("Operation"), operation) ||
        value == nullptr || levelId == nullptr)
        return false;
    const double index = levelId->GetValue();
    // Written as a negated range test so that NaN fails too, since both comparisons are false for
    // it. With three skill elements, index 2 is accepted and 3 is rejected. This must precede the
    // cast to size_t below.
    if (!(index >= 0.0 && index < double(skill.size()))) return false;
    const float s = skill[size_t(index)];
    // The JSON double is narrowed to float so that == and != compare at the precision of the skill
    // values. A stored float 0.1 equals float(0.1) but not the double 0.1.
    const float v = float(value->GetValue());
    const std::string op(operation.c_str());
    if (op == ">") return s > v;
    if (op == ">=") return s >= v;
    if (op == "<") return s < v;
    if (op == "<=") return s <= v;
    if (op == "==") return s == v;
    if (op == "!=") return s != v;
    return false;
}

}  // namespace

// Looks the list up without creating anything; nullptr covers an unknown profile, a missing
// container, a null key and an arrangement with no list. AssignStartingLevels and WriteLevelList
// are the ones that create lists.
tun::Entity* TQPhraseLevels::GetArrangementLevels(ITQResultsData& data, tun::EntityID profile,
                                                  const char* arrangementKey) {
    tun::Entity* container = Container(data, Lookup(data, profile));
    if (container == nullptr || arrangementKey == nullptr) return nullptr;
    return Keyed(data, container, levellistprops::kCurrentLists, tov::utf8string(arrangementKey));
}

// Counts zeros from the front, in the order GetPropertyKeys delivers the keys, and stops at the
// first other value: 0, 0, 0.5, 0 gives 2. False means there is no list, no key or an unreadable
// value; `count` has meaning only when the result is true.
bool TQPhraseLevels::CountLeadingZeroLevels(ITQResultsData& data, int32_t player,
                                            const char* arrangementKey, uint32_t& count) {
    count = 0;
    tun::Entity* profile = data.GetProfileEntity(player);
    tun::Entity* list =
        profile != nullptr ? GetArrangementLevels(data, profile->GetID(), arrangementKey) : nullptr;
    if (list == nullptr) return false;
    tun::PropertyKeyList keys;
    list->GetPropertyKeys(levellistprops::kValues, keys);
    if (keys.empty()) return false;
    for (const tov::utf8string& key : keys) {
        float value = 0.0f;
        if (list->GetPropertyValueByKey(levellistprops::kValues, key, &value, tun::Float32Type::kDataType) != 0)
            return false;
        if (value != 0.0f) return true;
        ++count;
    }
    // Reached when the whole list is zero; `count` then equals the number of keys.
    return true;
}

// Copies the current lists into the reference set, which RestoreLevels later reads. The copies are
// separate entities, so destroying the current lists leaves them intact.
void TQPhraseLevels::SnapshotLevels(ITQResultsData& data, int32_t player) {
    tun::Entity* container = Container(data, data.GetProfileEntity(player));
    if (container == nullptr) return;
    tun::PropertyKeyList reference;
    container->GetPropertyKeys(levellistprops::kReferenceLists, reference);
    // An existing reference set is kept. ClearCurrentLevels calls this on each reset, and without
    // this test a second reset would mix the levels reached since the first one into the
    // reference.
    if (!reference.empty()) return;
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(levellistprops::kCurrentLists, keys);
    for (const tov::utf8string& key : keys) {
        tun::Entity* current = Keyed(data, container, levellistprops::kCurrentLists, key);
        if (current == nullptr) continue;
        if (tun::Entity* copy = MakeList(data, container, levellistprops::kReferenceLists, key))
            CopyValues(current, copy);
    }
}

// The snapshot has to come first, because the loop below destroys the list entities it copies
// from.
void TQPhraseLevels::ClearCurrentLevels(ITQResultsData& data, int32_t player) {
    SnapshotLevels(data, player);
    tun::Entity* container = Container(data, data.GetProfileEntity(player));
    if (container == nullptr) return;
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(levellistprops::kCurrentLists, keys);
    for (const tov::utf8string& key : keys) {
        // The EntityPtr holds the list while its tree is being destroyed.
        tun::EntityPtr current(Keyed(data, container, levellistprops::kCurrentLists, key));
        if (current != nullptr) TQDestroyEntityTree(current.Get(), data.GetEntityManager());
    }
    // Destroying the entities does not go through the container's keyed property, so the keys are
    // dropped here in one step. Later lookups then find no entry, and MakeList starts from an
    // empty set.
    container->ResetProperty(levellistprops::kCurrentLists);
}

// Replaces the current lists with copies of the reference lists. If no reference existed yet, the
// snapshot inside ClearCurrentLevels creates it from the current lists, so the same values come
// back. The reference set itself stays, so a restore can be repeated.
void TQPhraseLevels::RestoreLevels(ITQResultsData& data, int32_t player) {
    ClearCurrentLevels(data, player);
    tun::Entity* container = Container(data, data.GetProfileEntity(player));
    if (container == nullptr) return;
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(levellistprops::kReferenceLists, keys);
    for (const tov::utf8string& key : keys) {
        tun::Entity* reference = Keyed(data, container, levellistprops::kReferenceLists, key);
        if (reference == nullptr) continue;
        if (tun::Entity* list = MakeList(data, container, levellistprops::kCurrentLists, key))
            CopyValues(reference, list);
    }
}

// Walks the player's song saves, then the phrases of each save, and sets each phrase's current
// level. This data hangs off the song-save container and is separate from the level lists, which
// is why both resets below handle the two in turn.
void TQPhraseLevels::SetPhraseDifficulties(ITQResultsData& data, int32_t player, uint32_t level) {
    using namespace songsaveprops;
    TQSongSaves saves(data);
    tun::Entity* profile = data.GetProfileEntity(player);
    tun::Entity* container =
        profile != nullptr ? Lookup(data, saves.GetContainer(profile->GetID())) : nullptr;
    if (container == nullptr) return;
    tun::PropertyKeyList songs;
    container->GetPropertyKeys(kSongEntities, songs);
    for (const tov::utf8string& songKey : songs) {
        tun::Entity* save = Keyed(data, container, kSongEntities, songKey);
        if (save == nullptr) continue;
        tun::PropertyKeyList phrases;
        save->GetPropertyKeys(kPhraseEntities, phrases);
        for (const tov::utf8string& phraseKey : phrases) {
            tun::Entity* phrase = Keyed(data, save, kPhraseEntities, phraseKey);
            uint32_t highest = 0;
            // A phrase whose highest level can't be read is left as it is, since there would be no
            // cap for the new level.
            if (phrase == nullptr ||
                phrase->GetPropertyValue(kHighestLevel, &highest, tun::UInt32Type::kDataType) != 0)
                continue;
            // The request is capped by what the phrase has: level 1000 with a highest level of 7
            // stores 7, and level 0 stores 0.
            const uint32_t current = std::min(level, highest);
            // The counter restarts along with the level. It is a signed property, unlike the two
            // levels, so the variable's type must match SInt32Type.
            const int32_t counter = 0;
            phrase->SetPropertyValue(kCurrentLevel, &current, tun::UInt32Type::kDataType);
            phrase->SetPropertyValue(kCounter, &counter, tun::SInt32Type::kDataType);
        }
    }
}

void TQPhraseLevels::ResetToLowest(ITQResultsData& data, int32_t player) {
    SetPhraseDifficulties(data, player, 0);
    ClearCurrentLevels(data, player);
}

// 1000 serves as a request for the top, because SetPhraseDifficulties caps it at each phrase's
// highest level. The level lists return to their reference values, not to a maximum.
void TQPhraseLevels::ResetToHighest(ITQResultsData& data, int32_t player) {
    SetPhraseDifficulties(data, player, 1000);
    RestoreLevels(data, player);
}

// Builds a skill vector from the lists the profile already has, picks the first skill-level entry
// that passes, and writes that entry's initial definition into the arrangement's list. Failures up
// to the definition lookup return nullptr before the container is touched, so no empty list is
// left by them.
tun::Entity* TQPhraseLevels::AssignStartingLevels(ITQResultsData& data, tun::EntityID profileId,
                                                  const char* arrangementKey) {
    tun::Entity* profile = Lookup(data, profileId);
    tun::Entity* container = Container(data, profile);
    const int32_t player = PlayerOf(data, profileId);
    if (container == nullptr || player < 0 || arrangementKey == nullptr) return nullptr;
    const uint32_t total = TQSongSaves(data).GetTotalPlayedCount(player);
    if (total == 0) return nullptr;

    // Element i: the lowest level any played arrangement has at index i.
    std::vector<float> skill;
    tun::PropertyKeyList keys;
    container->GetPropertyKeys(levellistprops::kCurrentLists, keys);
    for (const tov::utf8string& key : keys) {
        tun::Entity* list = Keyed(data, container, levellistprops::kCurrentLists, key);
        if (list == nullptr) continue;
        tun::PropertyKeyList indices;
        list->GetPropertyKeys(levellistprops::kValues, indices);
        const size_t n = std::min<size_t>(indices.size(), TQSongSaves::kIndexKeyCount);
        // Elements added here start at the float maximum, so the first list to reach them sets
        // their value. Lists {0.5, 0.3} and {0.2, 0.4, 0.6} give {0.2, 0.3, 0.6}: a short list has
        // no say in the indices it lacks.
        if (skill.size() < n) skill.resize(n, std::numeric_limits<float>::max());
        for (size_t i = 0; i < n; ++i) {
            float value = 0.0f;
            // An index that can't be read counts as level 0, which pulls that element's minimum
            // down instead of leaving it at the float maximum.
            if (list->GetPropertyValueByKey(levellistprops::kValues, tov::utf8string(TQSongSaves::IndexKey(uint32_t(i))),
                                            &value, tun::Float32Type::kDataType) != 0)
                value = 0.0f;
            skill[i] = std::min(skill[i], value);
        }
    }
    if (skill.empty()) return nullptr;

    JSONObjectPtr root = data.GetStaticRoot();
    JSONValue* levelsValue =
        root != nullptr ? root->FindPath("ArrangementsPDT.PlayerSkillLevels") : nullptr;
    const JSONArray* levels = levelsValue != nullptr ? levelsValue->AsArray() : nullptr;
    if (levels == nullptr) return nullptr;
    std::vector<const JSONObject*> ordered;
    for (uint32_t i = 0; i < levels->GetCount(); ++i) {
        const JSONValue* element = levels->GetStoredAt(i);
        if (element != nullptr && element->AsObject() != nullptr) ordered.push_back(element->AsObject());
    }
    // An entry without a numeric ValidationOrder sorts as 0.
    auto order = [](const JSONObject* level) {
        const JSONNumber* number = Number(level, "ValidationOrder");
        return number != nullptr ? number->GetValue() : 0.0;
    };
    // Stability matters because the first passing entry wins: entries with equal order keep their
    // sequence from the array.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const JSONObject* a, const JSONObject* b) { return order(a) < order(b); });
    tov::utf8string definition;
    for (const JSONObject* level : ordered) {
        if (!Passes(*level, total, skill)) continue;
        // The search ends at the first entry that passes, even if it has no DefinitionId. The
        // definition then stays empty and the function returns nullptr without trying later
        // entries.
        level->GetStringMember(JSONKey::Intern("DefinitionId"), definition);
        break;
    }
    if (definition.empty()) return nullptr;
    const std::string path = std::string("ArrangementsPDT.InitialDefinitions.") + definition.c_str();
    JSONValue* valuesValue = root->FindPath(path.c_str());
    const JSONArray* values = valuesValue != nullptr ? valuesValue->AsArray() : nullptr;
    if (values == nullptr) return nullptr;

    const tov::utf8string key(arrangementKey);
    tun::Entity* list = Keyed(data, container, levellistprops::kCurrentLists, key);
    // An existing list is reused and written over index by index, so indices the definition does
    // not reach keep their old values.
    if (list == nullptr) list = MakeList(data, container, levellistprops::kCurrentLists, key);
    if (list == nullptr) return nullptr;
    // The index table ends at "50"; a longer definition is cut there, and an
    // element that is no finite 32-bit number is passed over.
    for (uint32_t i = 0; i < values->GetCount() && i < TQSongSaves::kIndexKeyCount; ++i) {
        const JSONValue* element = values->GetStoredAt(i);
        const JSONNumber* number = element != nullptr ? element->AsNumber() : nullptr;
        // The negated comparison also catches NaN. Skipping does not shift later elements: 0.1,
        // null, 0.3 writes indices 0 and 2.
        if (number == nullptr || !(std::fabs(number->GetValue()) <= std::numeric_limits<float>::max()))
            continue;
        const float value = float(number->GetValue());
        list->SetPropertyValueByKey(levellistprops::kValues, tov::utf8string(TQSongSaves::IndexKey(i)), &value,
                                    tun::Float32Type::kDataType);
    }
    return list;
}

// Splits the 64-bit id into an unsigned low half and a signed high half: 0xFFFFFFFF00000005
// becomes low 5 and high -1. ProfileOfKey must stay its exact inverse.
TQProfileKey TQPhraseLevels::ProfileKeyOf(tun::EntityID profile) {
    TQProfileKey key;
    key.low = uint32_t(profile & 0xFFFFFFFFu);
    key.high = int32_t(uint32_t(profile >> 32));
    return key;
}

tun::EntityID TQPhraseLevels::ProfileOfKey(const TQProfileKey& key) {
    // The high half passes through uint32_t to recover its bit pattern before the shift, so high
    // -1 and low 5 give 0xFFFFFFFF00000005 again.
    return (tun::EntityID(uint32_t(key.high)) << 32) | key.low;
}

bool TQPhraseLevels::ReadLevelList(ITQResultsData& data, tun::EntityID profile,
                                   const char* arrangementKey,
                                   std::vector<std::pair<std::string, float>>& entries) {
    tun::Entity* list = GetArrangementLevels(data, profile, arrangementKey);
    if (list == nullptr) return false;
    tun::PropertyKeyList keys;
    list->GetPropertyKeys(levellistprops::kValues, keys);
    // Cleared only once the list is found, so a false result leaves the caller's entries alone.
    // True with no entries means that the list exists but holds no usable value.
    entries.clear();
    for (const tov::utf8string& key : keys) {
        float value = 0.0f;
        if (list->GetPropertyValueByKey(levellistprops::kValues, key, &value,
                                        tun::Float32Type::kDataType) != 0 ||
            !std::isfinite(value))
            continue;
        entries.emplace_back(key.c_str(), value);
    }
    return true;
}

// Stores values by index, creating the container and the list when the profile lacks them. It
// merges instead of replacing: indices past the end of `values` keep what they had.
bool TQPhraseLevels::WriteLevelList(ITQResultsData& data, tun::EntityID profileId,
                                    const char* arrangementKey, const TQArray<float>& values) {
    tun::Entity* profile = Lookup(data, profileId);
    if (profile == nullptr || arrangementKey == nullptr) return false;
    tun::Entity* container = Container(data, profile);
    if (container == nullptr) {
        tun::EntityManager* entities = data.GetEntityManager();
        tun::FlatModelManager* models = data.GetFlatModelManager();
        if (entities == nullptr || models == nullptr) return false;
        tun::EntityPtr made = models->FactoryEntityByModelID(levellistprops::kContainerModel,
                                                             tun::kInvalidEntityID, true);
        if (made == nullptr || !entities->AddEntity(made, nullptr)) return false;
        const tun::EntityID id = made->GetID();
        // The same order as in MakeList: register, link, and undo the registration if linking
        // fails, so that a failed write leaves no unreferenced container.
        if (profile->SetPropertyValue(levellistprops::kContainer, &id, tun::kEntityRefDataType) !=
            0) {
            entities->RemoveEntity(made.Get());
            return false;
        }
        container = made.Get();
    }
    const tov::utf8string key(arrangementKey);
    tun::Entity* list = Keyed(data, container, levellistprops::kCurrentLists, key);
    if (list == nullptr) list = MakeList(data, container, levellistprops::kCurrentLists, key);
    if (list == nullptr) return false;
    for (uint32_t i = 0; i < values.size() && i < TQSongSaves::kIndexKeyCount; ++i) {
        const float value = values[i];
        // A non-finite value is passed over and the index keeps its earlier value, if any.
        // ReadLevelList filters the same way, so neither direction carries NaN or infinity.
        if (!std::isfinite(value)) continue;
        list->SetPropertyValueByKey(levellistprops::kValues,
                                    tov::utf8string(TQSongSaves::IndexKey(i)), &value,
                                    tun::Float32Type::kDataType);
    }
    // True says that the list exists and the values were offered to it; the results of the single
    // writes are not checked.
    return true;
}
