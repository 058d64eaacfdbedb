#include "Application/Win32/content/SongManifestRecords.h"

#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/play/ArrangementInfo.h"
#include "game/play/ArrangementReaders.h"
#include "game/play/SongDirectory.h"
#include "tov/Log/Log.h"

namespace {

// The densities as one line: equal neighbours run together ("1 x29").
tov::utf8string DensityText(const TQArrangementInfo& record) {
    tov::utf8string text;
    int32_t i = 0;
    while (i < TQArrangementInfo::kVisualDensityCount) {
        int32_t run = 1;
        const float value = record.dynamicVisualDensity[i];
        while (i + run < TQArrangementInfo::kVisualDensityCount && record.dynamicVisualDensity[i + run] == value)
            ++run;
        text += tov::utf8string(tov::utf8string::kFormatted, run > 1 ? "%s%g x%d" : "%s%g", text.empty() ? "" : " ",
                                double(value), run);
        i += run;
    }
    return text;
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
            attributes == nullptr) {
            TOV_LOG(tov::kLogErr2, "songs: entry %s has no attributes", key != nullptr ? key : "?");
            continue;
        }
        TQArrangementInfo record;
        tov::utf8string why;
        if (!TQReadArrangementManifestEntry(key, *attributes, record, why)) {
            TOV_LOG(tov::kLogErr2, "songs: entry %s is dropped: %s", key != nullptr ? key : "?", why.c_str());
            continue;
        }
        // The chart file itself, until song assets are resolved through the
        // asset locator.
        attributes->GetStringMember(JSONKey::Intern("SongAssetPath"), record.songAssetPath);
        if (!directory.InsertRecord(record.persistentId, record)) {
            TOV_LOG(tov::kLogErr2, "songs: %s is listed already", key);
            continue;
        }
        TOV_LOG(tov::kLogLvl0, "songs: arrangement %s \"%s\", version %d, %s, densities %s", key,
                record.displayName.c_str(), record.binaryVersion, record.isVocals ? "vocals" : "not vocals",
                DensityText(record).c_str());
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
