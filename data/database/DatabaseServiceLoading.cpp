// How data files become content of the tree: load lists, documents by kind,
// manifests merged into their branch by model name, patches of content-pack
// manifests, records held back until their package is mounted, and the
// documents of the bass content pack that wait for it.
#include <cstring>

#include "data/database/DatabaseService.h"
#include "data/database/DatabaseTreeHelpers.h"
#include "data/json/HashString.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONAssetFactory.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONParser.h"
#include "data/json/JSONPathHelpers.h"
#include "tov/Assets/Loading/AssetLoadRequest.h"
#include "tov/Assets/Loading/AssetLoadResponse.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"

namespace {

constexpr uint32_t kDocumentBufferSize = 32 * 1024;
// Load-list lines longer than this come as several entries.
constexpr uint32_t kLoadListLineSize = 256;
constexpr const char* kSongModel = "TQSong_Asset";
constexpr const char* kBassPackQueue = "BassPack_QueuedManifests";

constexpr const char* kBassPackDocuments[] = {
    "tone_bass.manifest.json",
    "pedals_bass.manifest.json",
    "guitars_bass.manifest.json",
    "songs_bass.manifest.json",
    "unlocks_Guitars_autogen.bass.database.json",
    "unlocks_Pedals_autogen.bass.database.json",
    "unlocks_Presets_autogen.bass.database.json",
};

struct ModelBranch {
    const char* model;
    const char* first;
    const char* second;  // null: one level
};
constexpr ModelBranch kModelBranches[] = {
    {"TQSong_Asset", "Songs", nullptr},     {"TQPedal", "Tones", "Pedals"},
    {"TQTonePreset", "Tones", "Presets"},   {"TQGuitarManifest", "Guitars", nullptr},
    {"TQDLC_Preview", "Previews", nullptr},
};

bool PathContains(const tov::utf8string& text, const char* pattern) {
    return std::strstr(text.c_str(), pattern) != nullptr;
}

bool IsSongModel(const tov::utf8string& model) {
    return EqualsIgnoringCase(model, kSongModel);
}

JSONObject* MemberObject(const JSONObject* parent, const char* name) {
    if (parent == nullptr) return nullptr;
    JSONValuePtr member = parent->GetMember(JSONKey::Intern(name));
    return member != nullptr ? member->AsObject() : nullptr;
}

JSONContainer* EntriesOf(const JSONObject* document) {
    if (document == nullptr) return nullptr;
    JSONValuePtr entries = document->GetMember(JSONKey::Intern("Entries"));
    return entries != nullptr ? JSONOwnContainer(entries) : nullptr;
}

bool ReadString(const JSONObject* record, const char* name, tov::utf8string& out) {
    return record != nullptr && record->GetStringMember(JSONKey::Intern(name), out);
}

// The package a record needs ("RequiredDLCPackageName"; a song keeps it in
// its "Attributes"); empty when it needs none.
tov::utf8string PackageNameOf(JSONObject* record, bool song) {
    tov::utf8string name;
    ReadString(song ? MemberObject(record, "Attributes") : record, "RequiredDLCPackageName", name);
    return name;
}

// A song's persistent id, or another record's key.
bool IdentityOf(JSONObject* record, bool song, tov::utf8string& out) {
    return song ? ReadString(MemberObject(record, "Attributes"), "PersistentID", out)
                : ReadString(record, "Key", out);
}

bool HasRecordWithKey(JSONContainer* entries, const tov::utf8string& key) {
    JSONValueVector records;
    entries->GetChildren(records);
    for (const JSONValuePtr& record : records) {
        tov::utf8string other;
        if (ReadString(record->AsObject(), "Key", other) && EqualsIgnoringCase(other, key)) {
            return true;
        }
    }
    return false;
}

int32_t IterationVersionOf(const JSONObject* document, int32_t absent) {
    int32_t version = absent;
    document->GetIntMember(JSONKey::Intern("IterationVersion"), version);
    return version;
}

}  // namespace

tov::utf8string DatabaseService::DataPath(const char* name) {
    return tov::FilePath::Combine("Data\\", name);
}

bool DatabaseService::IsBassPackDocument(const tov::utf8string& path) {
    for (const char* document : kBassPackDocuments) {
        if (PathContains(path, document)) return true;
    }
    return false;
}

bool DatabaseService::IsEntryInsideFolder(const tov::utf8string& entry) {
    const char* text = entry.c_str();
    if (*text == '\\' || *text == '/' || std::strchr(text, ':') != nullptr) return false;
    int32_t depth = 0;
    while (*text != '\0') {
        const char* end = text;
        while (*end != '\0' && *end != '\\' && *end != '/') ++end;
        const size_t length = static_cast<size_t>(end - text);
        if (length == 2 && text[0] == '.' && text[1] == '.') {
            if (--depth < 0) return false;
        } else if (length > 0 && !(length == 1 && text[0] == '.')) {
            ++depth;
        }
        text = *end != '\0' ? end + 1 : end;
    }
    return true;
}

void DatabaseService::ReadLoadList(const tov::utf8string& path, DatabaseStringList& list) {
    if (!tov::File::Access(path.c_str(), 0)) return;
    tov::File* file =
        tov::File::GetFile(path.c_str(), tov::kFileReadBinary, kDocumentBufferSize, false);
    if (file == nullptr) return;
    if (file->IsGood()) {
        char line[kLoadListLineSize];
        while (file->GetLine(line, sizeof(line)) > 0) list.emplace_back(line);
    }
    delete file;
}

JSONObjectPtr DatabaseService::LoadJSONObjectFile(const tov::utf8string& path) const {
    if (!tov::File::Access(path.c_str(), 0)) return nullptr;
    tov::File* file =
        tov::File::GetFile(path.c_str(), tov::kFileReadBinary, kDocumentBufferSize, false);
    if (file == nullptr) return nullptr;
    JSONValuePtr value;
    if (file->IsGood()) {
        const uint32_t size = file->GetSize();
        // One byte more for the terminator, so the parse stops at the data's end.
        char* text = static_cast<char*>(tov::Malloc(static_cast<size_t>(size) + 1));
        if (text != nullptr) {
            const uint32_t read = file->Read(text, size);
            text[read] = '\0';
            const char* cursor = text;
            if (read == size) value = JSONParseText(&cursor, nullptr);
            tov::Free(text);
        }
    }
    delete file;
    return value != nullptr ? JSONObjectPtr(value->AsObject()) : nullptr;
}

void DatabaseService::LoadDocumentFile(const tov::utf8string& path) {
    if (!tov::File::Access(path.c_str(), 0)) return;
    JSONObjectPtr document = LoadJSONObjectFile(path);
    AddDocument(document, path, false);
}

void DatabaseService::LoadListEntry(const tov::utf8string& folder, const tov::utf8string& entry,
                                    const tov::utf8string* queue) {
    // A content package's list names files of that package only.
    if (!IsEntryInsideFolder(entry)) {
        TOV_LOG_MODULE(GetLogModule(), tov::kLogErr1,
                       "DatabaseService: load-list entry \"%s\" leaves \"%s\"; skipped",
                       entry.c_str(), folder.c_str());
        return;
    }
    const tov::utf8string path = tov::FilePath::Combine(folder, entry);
    if (IsRedundantBassManifest(path)) return;
    if (IsBassPackDocument(path) && !m_environment->IsBassPackMounted() &&
        !m_environment->IsBassPackInstalled()) {
        QueueForBassPack(path, kBassPackQueue);
    } else if (queue == nullptr) {
        LoadDocumentFile(path);
    } else {
        RequestLoad(path, *queue);
    }
}

void DatabaseService::LoadImmediateList() {
    const tov::utf8string folder = DataPath("");
    for (const tov::utf8string& entry : m_loadList) LoadListEntry(folder, entry, nullptr);
    RequestContentFolderLists();
}

void DatabaseService::RequestLoadList(const tov::utf8string& folder, const tov::utf8string& queue) {
    // Copied: a load answered meanwhile may not change it, but a caller's
    // handler might.
    const DatabaseStringList entries = m_loadList;
    for (const tov::utf8string& entry : entries) LoadListEntry(folder, entry, &queue);
}

void DatabaseService::RequestLoad(const tov::utf8string& path, const tov::utf8string& queue) {
    if (!queue.empty()) m_environment->RemoveFromContentQueue(queue, path);
    if (m_messageService == nullptr) return;
    tov::SmartPointer<tov::AssetLoadRequest> request =
        new tov::AssetLoadRequest(path, m_responseCategory, path, true, false, false);
    m_messageService->PostNextTick(request, tov::AssetFactoryManagerCategory, false);
}

void DatabaseService::RequestLoadAtStartup(const tov::utf8string& path) {
    m_pendingLoads.insert(path);
    RequestLoad(path, tov::utf8string());
}

void DatabaseService::LoadPackContent(const tov::utf8string& packName,
                                      const tov::utf8string& folder) {
    // A pack names its documents in a load list of its own; one without
    // holds the game's documents at the game's places.
    DatabaseStringList entries;
    ReadLoadList(tov::FilePath::Combine(folder, "JSONLoadList.txt"), entries);
    const DatabaseStringList& list = entries.empty() ? m_loadList : entries;
    TOV_LOG_MODULE(GetLogModule(), tov::kLogLvl0,
                   "DatabaseService: loading pack %s from %s (%zu documents listed)",
                   packName.c_str(), folder.c_str(), list.size());
    const DatabaseStringList copy = list;
    for (const tov::utf8string& entry : copy) LoadListEntry(folder, entry, &packName);
}

void DatabaseService::RequestContentFolderLists() {
    DatabaseContentPackages packages;
    m_environment->GetMountedContentPackages(packages);
    for (const DatabaseContentPackage& package : packages) {
        RequestLoadList(package.contentFolder, tov::utf8string());
    }
}

bool DatabaseService::IsRedundantBassManifest(const tov::utf8string& path) const {
    if (!m_environment->AreContentMountsActive() || !IsBassPackDocument(path)) return false;
    const uint32_t separator = path.find_last_of("\\/");
    tov::utf8string folder =
        separator != tov::utf8string::npos ? path.substr(0, separator) : tov::utf8string();
    folder.replace_all("\\", "/");
    return EqualsIgnoringCase(folder, "Data/Manifests");
}

void DatabaseService::QueueForBassPack(const tov::utf8string& path, const tov::utf8string& queue) {
    if (m_environment->HasContentQueue(queue)) {
        m_environment->AddContentPlaceholder(queue, "WaitingForBassPackPlaceholder");
    }
    m_queuedManifests.emplace(path, queue);
}

void DatabaseService::LoadQueuedManifests() {
    const QueuedManifests queued = m_queuedManifests;
    for (const auto& [path, queue] : queued) {
        if (!queue.empty()) m_environment->ActivateContentQueue(queue);
        RequestLoad(path, queue);
    }
    m_queuedManifests.clear();
}

JSONObject* DatabaseService::GetBranchForModel(const tov::utf8string& model) {
    JSONObject* staticRoot = GetRoot();
    if (staticRoot == nullptr) return nullptr;
    for (const ModelBranch& branch : kModelBranches) {
        if (!EqualsIgnoringCase(model, branch.model)) continue;
        return branch.second != nullptr ? EnsureObjectPath(staticRoot, branch.first, branch.second)
                                        : EnsureObjectMember(staticRoot, branch.first);
    }
    return nullptr;
}

void DatabaseService::AddDocument(JSONObject* document, const tov::utf8string& path,
                                  bool fromLoader) {
    if (!m_loadedDocuments.insert(path).second) return;
    if (document == nullptr) {
        // A truncated or hand-broken document would otherwise leave its
        // records missing with no word of why.
        TOV_LOG_MODULE(GetLogModule(), tov::kLogErr1,
                       "DatabaseService: %s is no readable JSON object; skipped", path.c_str());
        return;
    }
    const bool manifest = PathContains(path, ".manifest.json");
    const bool contentManifest = manifest && PathContains(path, "ContentMounts");
    const bool bassPackDocument = IsBassPackDocument(path);
    if (m_root == nullptr) return;
    // Held while the patch may take its place.
    JSONObjectPtr held(document);

    // A content-pack manifest may have a newer patch beside the game's own
    // files. Without "ContentMounts" the patch path is the document's own,
    // which would only read the same document again.
    const uint32_t mount = path.find("ContentMounts");
    if (fromLoader && manifest && mount != tov::utf8string::npos) {
        tov::utf8string patchPath = path;
        patchPath.replace(mount, 13, "ManifestPatchDLC\\Win32");
        if (JSONObjectPtr patch = LoadJSONObjectFile(patchPath)) {
            if (IterationVersionOf(patch, 1) > IterationVersionOf(held, 0)) {
                JSONObject* patchEntries = MemberObject(patch, "Entries");
                JSONObject* entries = MemberObject(held, "Entries");
                if (patchEntries != nullptr && entries != nullptr) {
                    for (const JSONObject::Member& member :
                         JSONObject::MemberVector(entries->GetMembers())) {
                        if (patchEntries->GetMember(member.key) == nullptr) {
                            patchEntries->SetMember(member.key, member.value);
                        }
                    }
                }
                held = patch;
            }
        }
    }

    if (!manifest) {
        if (PathContains(path, "database.json")) {
            m_root->Merge(held, true);
        } else if (PathContains(path, "profile.json")) {
            m_profileDefaults->Merge(held, true);
        }
        TOV_LOG_MODULE(GetLogModule(), tov::kLogLvl0, "DatabaseService: added %s", path.c_str());
        return;
    }

    tov::utf8string model;
    held->GetStringMember(JSONKey::Intern("ModelName"), model);
    if (fromLoader && model == kSongModel) m_environment->BuildSongArrangements(held);
    JSONContainer* entries = EntriesOf(held);
    JSONObject* branch = entries != nullptr ? GetBranchForModel(model) : nullptr;
    if (branch == nullptr) {
        TOV_LOG_MODULE(GetLogModule(), tov::kLogErr1,
                       "DatabaseService: manifest %s has no entries or an unknown model \"%s\"",
                       path.c_str(), model.c_str());
        return;
    }
    JSONValueVector records;
    entries->GetChildren(records);
    const JSONKeyPtr contentKey = JSONKey::Intern("IsContentEntry");
    const JSONKeyPtr bassKey = JSONKey::Intern("IsBassPackItem");
    for (const JSONValuePtr& value : records) {
        JSONObject* record = value->AsObject();
        if (record == nullptr) continue;
        record->SetBoolMember(contentKey, contentManifest);
        if (bassPackDocument) record->SetBoolMember(bassKey, true);
    }
    HoldBackPackageRecords(held, model);
    RemoveSupersededRecords(branch, held, model);
    branch->Merge(held, true);
    ReleaseHeldRecords();
    TOV_LOG_MODULE(GetLogModule(), tov::kLogLvl0, "DatabaseService: added %s (%s, %u entries)",
                   path.c_str(), model.c_str(), static_cast<uint32_t>(records.size()));
}

void DatabaseService::HoldBackPackageRecords(JSONObject* document, const tov::utf8string& model) {
    JSONContainer* entries = EntriesOf(document);
    if (entries == nullptr) return;
    const bool song = IsSongModel(model);
    JSONValueVector records;
    entries->GetChildren(records);
    for (const JSONValuePtr& value : records) {
        JSONObject* record = value->AsObject();
        if (record == nullptr) continue;
        const tov::utf8string package = PackageNameOf(record, song);
        if (package.empty()) continue;
        record->SetStringMember(JSONKey::Intern("ModelName"), model.c_str());
        entries->RemoveChild(record);
        m_heldBack.emplace(tov::HashString(package), value);
    }
}

void DatabaseService::RemoveSupersededRecords(JSONObject* branch, JSONObject* document,
                                              const tov::utf8string& model) {
    JSONContainer* existing = EntriesOf(branch);
    JSONContainer* incoming = EntriesOf(document);
    if (existing == nullptr || incoming == nullptr) return;
    const bool song = IsSongModel(model);
    JSONValueVector records;
    existing->GetChildren(records);
    for (const JSONValuePtr& value : records) {
        JSONObject* record = value->AsObject();
        tov::utf8string identity;
        if (record == nullptr || PackageNameOf(record, song).empty() ||
            !IdentityOf(record, song, identity)) {
            continue;
        }
        const bool superseded = song ? incoming->AsObject() != nullptr &&
                                           incoming->AsObject()->GetMember(JSONKey::Find(
                                               identity.c_str(), identity.size())) != nullptr
                                     : HasRecordWithKey(incoming, identity);
        if (superseded) existing->RemoveChild(record);
    }
}

void DatabaseService::ReleaseHeldRecords() {
    if (m_heldBack.empty()) return;
    DatabaseContentPackages packages;
    m_environment->GetMountedContentPackages(packages);
    const JSONKeyPtr modelKey = JSONKey::Intern("ModelName");
    const JSONKeyPtr entriesKey = JSONKey::Intern("Entries");
    for (const DatabaseContentPackage& package : packages) {
        const uint32_t hash = tov::HashString(package.name);
        auto range = m_heldBack.equal_range(hash);
        for (auto it = range.first; it != range.second; ++it) {
            JSONObject* record = it->second->AsObject();
            tov::utf8string model;
            if (record == nullptr || !record->GetStringMember(modelKey, model)) continue;
            const bool song = IsSongModel(model);
            tov::utf8string identity;
            if (!IdentityOf(record, song, identity)) continue;
            JSONObject* branch = GetBranchForModel(model);
            if (branch == nullptr) continue;
            JSONValuePtr entries = branch->GetMember(entriesKey);
            if (song) {
                JSONObject* songs = entries != nullptr ? entries->AsObject() : nullptr;
                if (songs == nullptr) songs = branch->SetNewObjectMember(entriesKey);
                JSONKeyPtr key = JSONKey::Intern(identity.c_str());
                if (songs->GetMember(key) == nullptr) songs->SetMember(key, it->second);
            } else {
                JSONArray* list = entries != nullptr ? entries->AsArray() : nullptr;
                if (list == nullptr) list = branch->SetNewArrayMember(entriesKey);
                if (!HasRecordWithKey(list, identity)) list->Append(it->second);
            }
        }
        m_heldBack.erase(range.first, range.second);
    }
}

void DatabaseService::OnAssetLoaded(tov::AssetLoadResponse* response,
                                    const tov::Category& category) {
    if (response == nullptr || !(category == m_responseCategory)) return;
    const tov::utf8string urn = response->GetURN();
    if (response->GetResult() == tov::kAssetLoadParseFailed) {
        TOV_LOG_MODULE(GetLogModule(), tov::kLogErr1,
                       "DatabaseService: %s is no readable JSON object; skipped",
                       response->GetLocation().c_str());
    } else if (response->GetResult() == tov::kAssetLoadLoaded) {
        if (auto* answer = tov::QueryInterfaceAs<JSONFactory::Response>(response)) {
            JSONValuePtr root = answer->GetRoot();
            const tov::utf8string& location = response->GetLocation();
            AddDocument(root != nullptr ? root->AsObject() : nullptr, location, true);
            const bool previewsChanged = PathContains(location, "preview.manifest.json");
            bool gearChanged = false;
            for (const char* gear : {"tone.manifest.json", "tone_bass.manifest.json",
                                     "guitars.manifest.json", "guitars_bass.manifest.json",
                                     "pedals.manifest.json", "pedals_bass.manifest.json"}) {
                gearChanged = gearChanged || PathContains(location, gear);
            }
            if (previewsChanged) m_environment->SetPreviewsChanged();
            if (gearChanged) m_environment->RebuildToneAndGearLists();
            if (previewsChanged || gearChanged) m_environment->OnGearManifestLoaded();
            if (previewsChanged && m_environment->IsPlayerSignedIn()) {
                m_environment->RebuildPreviewList();
            }
        }
    }
    m_pendingLoads.erase(urn);
    m_environment->MarkAssetAnswered(urn);
}
