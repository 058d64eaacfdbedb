#include "Application/Win32/content/SongManifestRecords.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/ArrangementInfo.h"
#include "game/play/SongDirectory.h"
#include "tov/Log/Log.h"

namespace {

void ReadAttribute(const JSONObject& attributes, const char* name, tov::utf8string& out) {
    attributes.GetStringMember(JSONKey::Intern(name), out);
}

}  // namespace

size_t TQAddSongManifestRecords(TQSongDirectory& directory, const JSONObject& songs) {
    // The database keeps the manifest's members; the records are its "Entries".
    JSONPtr<JSONObject> entries;
    if (!songs.GetObjectMember(JSONKey::Intern("Entries"), entries) || entries == nullptr)
        return 0;
    size_t added = 0;
    for (const JSONObject::Member& member : entries->GetMembers()) {
        const char* key = JSONKeyText(member.key.Get());
        const JSONObject* entry = member.value != nullptr ? member.value->AsObject() : nullptr;
        JSONPtr<JSONObject> attributes;
        if (entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes) ||
            attributes == nullptr)
            continue;
        TQArrangementInfo record;
        if (key == nullptr || !record.persistentId.FromGUIDString(key) ||
            record.persistentId.IsZero()) {
            TOV_LOG(tov::kLogErr2, "songs: entry %s has no persistent id", key != nullptr ? key : "?");
            continue;
        }
        ReadAttribute(*attributes, "DisplayName", record.displayName);
        ReadAttribute(*attributes, "SongAsset", record.songAssetPath);
        ReadAttribute(*attributes, "SongEvent", record.songEvent);
        ReadAttribute(*attributes, "InputEvent", record.inputEvent);
        ReadAttribute(*attributes, "EffectChainName", record.effectChainName);
        ReadAttribute(*attributes, "EffectChainMultiplayerName", record.effectChainMultiplayerName);
        record.fromManifest = 1;
        if (!directory.InsertRecord(record.persistentId, record)) {
            TOV_LOG(tov::kLogErr2, "songs: %s is listed already", key);
            continue;
        }
        ++added;
    }
    return added;
}

bool TQFindSongKey(const JSONObject& songs, const char* persistentId, tov::utf8string& key) {
    JSONPtr<JSONObject> entries;
    JSONPtr<JSONObject> entry;
    JSONPtr<JSONObject> attributes;
    tov::utf8string found;
    if (persistentId == nullptr || !songs.GetObjectMember(JSONKey::Intern("Entries"), entries) ||
        entries == nullptr || !entries->GetObjectMember(JSONKey::Intern(persistentId), entry) ||
        entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes) ||
        attributes == nullptr || !attributes->GetStringMember(JSONKey::Intern("SongKey"), found) ||
        found.empty()) {
        return false;
    }
    key = found;
    return true;
}
