/*
 * Passes the songs manifest to the song directory, which makes the arrangement records, and looks
 * up one entry's song key directly in the manifest's JSON tree.
 */
#include "Application/Win32/content/SongManifestRecords.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/ArrangementInfo.h"
#include "game/play/ArrangementReaders.h"
#include "game/play/SongDirectory.h"
#include "tov/Log/Log.h"

size_t TQAddSongManifestRecords(TQSongDirectory& directory, const JSONObject& songs) {
    const size_t added = directory.AddArrangementsFromManifest(songs);
    TOV_LOG(tov::kLogLvl0, "songs: %zu arrangements from the manifest, %zu listed", added,
            directory.GetRecordCount());
    return added;
}

// Walks Entries, then the persistent id, then Attributes, then SongKey. An empty SongKey counts as
// missing.
bool TQFindSongKey(const JSONObject& songs, const char* persistentId, tov::utf8string& key) {
    JSONPtr<JSONObject> entries;
    JSONPtr<JSONObject> entry;
    JSONPtr<JSONObject> attributes;
    tov::utf8string found;
    // Each level is checked for null before the next lookup goes through it, so the order of these
    // tests matters.
    if (persistentId == nullptr || !songs.GetObjectMember(JSONKey::Intern("Entries"), entries) ||
        entries == nullptr || !entries->GetObjectMember(JSONKey::Intern(persistentId), entry) ||
        entry == nullptr || !entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes) ||
        attributes == nullptr || !attributes->GetStringMember(JSONKey::Intern("SongKey"), found) ||
        found.empty()) {
        return false;
    }
    // Written only on success; after a false return the caller's key keeps its old value.
    key = found;
    return true;
}
