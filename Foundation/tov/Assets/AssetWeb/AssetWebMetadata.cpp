// The asset-web metadata store: opening a metadata folder, its tables and
// tag lists, query resolution, checkpoints and the writing mode's ids.
#include "tov/Assets/AssetWeb/AssetWebMetadata.h"

#include <uuid/uuid.h>

#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "tov/Assets/AssetURIParser.h"
#include "tov/Assets/AssetWeb/AssetWebTripleWriter.h"
#include "tov/Assets/AssetWeb/AssetWebVocabulary.h"
#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"
#include "tov/System/FileUtilities.h"

namespace tov {
namespace {

constexpr char kNameTable[] = "name";
constexpr char kInstallationTable[] = "awebinst";
constexpr char kCheckpointGraph[] = "awebckpt";
constexpr char kCheckpointFile[] = "awebckpt.nt";
constexpr char kStandardTagGraph[] = "soup";
constexpr char kUserTagGraph[] = "nuts";
constexpr char kEnumerationTagGraph[] = "enums";
constexpr char kTripleFileExtension[] = ".nt";
constexpr char kUserIdFolder[] = "Corvanta\\AssetCtrl";
constexpr char kUserIdFile[] = "awebauth.nt";
constexpr uint32_t kHashBlockSize = 512;
constexpr uint32_t kHashFileBufferSize = 0x8000;

using TextSet = std::unordered_set<utf8string, AssetWebTextHash, std::equal_to<utf8string>,
                                   StdAllocator<utf8string>>;
using TextList = std::vector<utf8string, StdAllocator<utf8string>>;

bool BeginsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// "/Data" matches "/Data" and what lies below it; "/Data/" only "/Data".
bool PathMatches(const utf8string& value, const utf8string& query) {
    std::string_view c(value.data(), value.size());
    std::string_view q(query.data(), query.size());
    if (!q.empty() && q.back() == '/') return c == q.substr(0, q.size() - 1);
    return BeginsWith(c, q) && (c.size() == q.size() || c[q.size()] == '/');
}

// The table or graph name of a namespaced predicate.
utf8string WithoutNamespace(const utf8string& name) {
    std::string_view text(name.data(), name.size());
    if (BeginsWith(text, kAssetWebNamespace)) {
        text.remove_prefix(sizeof(kAssetWebNamespace) - 1);
    }
    return utf8string(text);
}

// Names come from metadata files and merged graphs; only plain names may
// become file names inside the metadata folder.
bool IsPlainFileName(const utf8string& name) {
    return name.find_first_of("\\/%") == utf8string::npos;
}

// The XDG data folder in the program's path form.
utf8string GetLocalAppDataFolder() {
    utf8string folder;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        folder = home != nullptr ? home : "";
        folder += "/.local/share";
    }
    return FilePath::ToNativeSeparators(folder);
}

}  // namespace

// ---- Tables and graphs.

utf8string AssetWebMetadata::TablePath(const utf8string& name) const {
    // Before Open there is no folder to read: an empty store reads nothing.
    if (m_metadataDir.empty() || !IsPlainFileName(name)) return utf8string();
    return m_metadataDir + "/" + name + kTripleFileExtension;
}

AssetWebInstance& AssetWebMetadata::FindOrCreateInstance(const utf8string& name) {
    auto found = m_instances.find(name);
    if (found != m_instances.end()) return found->second;
    if (!IsPlainFileName(name)) {
        TOV_LOG(kLogErr1, "AssetWeb: the table \"%s\" stays in memory: no plain file name",
                name.c_str());
    }
    return m_instances.emplace(name, AssetWebInstance(kAssetWebTag, false, name)).first->second;
}

AssetWebInstance& AssetWebMetadata::GetInstance(const utf8string& name) {
    const utf8string tableName = WithoutNamespace(name);
    AssetWebInstance& table = FindOrCreateInstance(tableName);
    // A table without a file name loads from the empty path: nothing, once.
    if (!table.IsLoaded()) table.Load(TablePath(tableName));
    return table;
}

AssetWebGraph& AssetWebMetadata::GetGraph(const utf8string& name) {
    AssetWebGraph& graph = m_graphs[name];
    if (!graph.IsLoaded(true)) graph.Load(TablePath(name));
    return graph;
}

void AssetWebMetadata::UnloadInstance(const utf8string& name) {
    auto found = m_instances.find(WithoutNamespace(name));
    if (found != m_instances.end()) found->second.Clear(false);
}

void AssetWebMetadata::RegisterTable(const char* name, const char* predicate, bool reverse) {
    m_instances.insert_or_assign(utf8string(name),
                                 AssetWebInstance(predicate, reverse, utf8string()));
}

void AssetWebMetadata::RegisterKnownTag(const utf8string& name, int32_t kind) {
    for (const AssetWebTagEntry& entry : m_knownTags) {
        if (entry.kind == kind && entry.name == name) return;
    }
    m_knownTags.push_back(AssetWebTagEntry{kind, name});
}

// ---- Opening.

bool AssetWebMetadata::Open(const utf8string& rootPath, const utf8string& configurationPath,
                            int32_t mode) {
    Clear();
    m_mode = mode;
    const bool rootRelative = FilePath::IsRelative(rootPath);
    m_root = mode == kModeWrite && rootRelative ? FilePath::MakeAbsolute(rootPath) : rootPath;
    m_configRoot = FilePath::IsRelative(configurationPath)
                       ? FilePath::MakeAbsolute(configurationPath)
                       : configurationPath;
    m_metadataDir = FilePath::ToNativeSeparators(m_root + "/" + kMetadataFolder);
    File::CreateDirectory(m_metadataDir.c_str());
    m_changed = CheckVersion();

    struct StandardTable {
        const char* name;
        const char* predicate;
        bool reverse;
    };
    const bool writing = mode == kModeWrite;
    const StandardTable tables[] = {
        {kNameTable, kAssetWebName, true},          {"relpath", kAssetWebRelPath, writing},
        {"canonical", kAssetWebCanonical, writing}, {"llid", kAssetWebLLID, true},
        {"logpath", kAssetWebLogPath, writing},
    };
    RegisterTable(kInstallationTable, kAssetWebIdsInstance, false);
    for (const StandardTable& table : tables) {
        RegisterTable(table.name, table.predicate, table.reverse);
        if (!m_changed) m_changed = CheckFileChanged(utf8string(table.name) + kTripleFileExtension);
    }

    struct TagGraph {
        const char* name;
        int32_t kind;
    };
    const TagGraph tagGraphs[] = {
        {kStandardTagGraph, kAssetWebTagStandard},
        {kUserTagGraph, kAssetWebTagUser},
        {kEnumerationTagGraph, kAssetWebTagEnumeration},
    };
    for (const TagGraph& graph : tagGraphs) {
        if (!m_changed) m_changed = CheckFileChanged(utf8string(graph.name) + kTripleFileExtension);
    }
    for (const TagGraph& graph : tagGraphs) {
        for (const AssetWebTriple& triple : GetGraph(graph.name).GetTriples()) {
            RegisterKnownTag(triple.object, graph.kind);
        }
    }

    if (mode == kModeWrite) {
        m_guardPath = m_root;
        for (char& byte : m_guardPath) {
            if (byte == '\\') byte = '/';
        }
        m_guardPath.tolower();
        // A number above 1 means another store holds the first name.
        if (!m_guard.Create(m_guardPath) || m_guard.GetIndex() > 1) {
            TOV_LOG(kLogErr1, "AssetWeb: %s is in use by another store", m_root.c_str());
            m_guard.Close();
            return false;
        }
        CreateInstallationID();
        if (m_changed) Reset();
    }

    if (m_preload) {
        for (size_t i = 0; i < m_knownTags.size(); ++i) GetInstance(m_knownTags[i].name);
    }
    return true;
}

void AssetWebMetadata::Clear() {
    m_instances.clear();
    m_graphs.clear();
    m_knownTags.clear();
    m_mode = 0;
    m_root.clear();
    m_metadataDir.clear();
    m_guard.Close();
}

// ---- Checkpoints.

utf8string AssetWebMetadata::GetCheckpoint(const utf8string& subject, const utf8string& predicate) {
    AssetWebTripleList matches;
    GetGraph(kCheckpointGraph)
        .Find(AssetWebTriple(subject, predicate, utf8string(), kAssetWebURI, kAssetWebURI,
                             kAssetWebAny),
              matches);
    return matches.size() == 1 ? matches.front().object : utf8string();
}

void AssetWebMetadata::SetCheckpoint(const utf8string& subject, const utf8string& predicate,
                                     const utf8string& value) {
    GetGraph(kCheckpointGraph).Set(AssetWebTriple(subject, predicate, value));
}

bool AssetWebMetadata::CheckVersion() {
    if (GetCheckpoint(kAssetWebCheckpoint, kAssetWebCheckpointVersion) == kCheckpointVersion) {
        return false;
    }
    SetCheckpoint(kAssetWebCheckpoint, kAssetWebCheckpointVersion, kCheckpointVersion);
    return true;
}

bool AssetWebMetadata::CheckFileChanged(const utf8string& fileName) {
    if (fileName == kCheckpointFile || m_mode == kModeRead) return false;
    const utf8string current = FileHash(fileName);
    const utf8string subject = kAssetWebNamespace + fileName;
    const utf8string stored = GetCheckpoint(subject, kAssetWebCheckpointHash);
    const bool changed = stored.empty() ? current != "0" : stored != current;
    if (changed) SetCheckpoint(subject, kAssetWebCheckpointHash, current);
    return changed;
}

utf8string AssetWebMetadata::FileHash(const utf8string& fileName) const {
    const utf8string path = FilePath::Combine(m_metadataDir, fileName);
    File* file = File::GetFile(path.c_str(), kFileReadBinary, kHashFileBufferSize, false);
    if (file == nullptr) return "0";
    // FNV-1a over bytes sign-extended to 64 bits.
    uint64_t hash = 0xCBF29CE484222325ull;
    char block[kHashBlockSize];
    for (uint32_t count; (count = file->Read(block, kHashBlockSize)) != 0;) {
        for (uint32_t i = 0; i < count; ++i) {
            hash ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(block[i])));
            hash *= 0x100000001B3ull;
        }
    }
    delete file;
    return utf8string(utf8string::kFormatted, "%llu", static_cast<unsigned long long>(hash));
}

// ---- Values and tags of assets.

bool AssetWebMetadata::GetValue(const utf8string& assetId, const utf8string& predicate,
                                utf8string& value) {
    AssetWebTripleList matches;
    GetInstance(predicate).Find(
        AssetWebTriple(assetId, predicate, utf8string(), kAssetWebURI, kAssetWebURI, kAssetWebAny),
        matches);
    if (matches.size() != 1) return false;
    value = matches.front().object;
    return true;
}

void AssetWebMetadata::GetTagsOfAsset(const utf8string& assetId, AssetWebGraph& tags) {
    for (size_t i = 0; i < m_knownTags.size(); ++i) {
        const AssetWebInstance& table = GetInstance(m_knownTags[i].name);
        const utf8string* value = table.GetValue(assetId);
        if (value != nullptr) tags.Add(AssetWebTriple(assetId, table.GetPredicate(), *value));
    }
}

bool AssetWebMetadata::GetTagURN(const utf8string& assetId, utf8string& urn) {
    AssetWebGraph tags;
    GetTagsOfAsset(assetId, tags);
    if (tags.GetTriples().empty()) return false;
    urn = "urn";
    for (const AssetWebTriple& tag : tags.GetTriples()) {
        urn += ':';
        urn += tag.object;
    }
    utf8string name;
    if (GetValue(assetId, kAssetWebName, name) && !name.empty()) {
        urn += ':';
        urn += name;
    }
    return true;
}

void AssetWebMetadata::GetEnumTagString(const utf8string& assetId, utf8string& tags,
                                        int32_t& count) {
    AssetWebGraph assetTags;
    GetTagsOfAsset(assetId, assetTags);
    tags.clear();
    count = 0;
    for (const AssetWebTriple& tag : assetTags.GetTriples()) {
        for (const AssetWebTagEntry& entry : m_knownTags) {
            if (entry.kind != kAssetWebTagEnumeration || entry.name != tag.object) continue;
            if (count != 0) tags += ':';
            tags += tag.object;
            ++count;
            break;
        }
    }
}

int32_t AssetWebMetadata::CountEnumTags(const utf8string& assetId) {
    utf8string tags;
    int32_t count = 0;
    GetEnumTagString(assetId, tags, count);
    return count;
}

// ---- Merging.

void AssetWebMetadata::Merge(const AssetWebGraph& graph) {
    AssetWebInstance* previousTable = nullptr;
    const utf8string* previousPredicate = nullptr;
    for (const AssetWebTriple& triple : graph.GetTriples()) {
        const utf8string& predicate = triple.predicate;
        if (predicate == kAssetWebLabel || predicate == kAssetWebClass) {
            AddTag(triple.object,
                   predicate == kAssetWebLabel ? kAssetWebTagUser : kAssetWebTagEnumeration);
            GetInstance(triple.object).AddSubject(triple.subject, triple.object);
        } else if (predicate == kAssetWebTag) {
            GetInstance(triple.object).AddSubject(triple.subject, triple.object);
        } else {
            if (previousPredicate == nullptr || *previousPredicate != predicate) {
                previousTable = &GetInstance(predicate);
                previousPredicate = &predicate;
            }
            previousTable->Add(triple);
        }
    }
}

void AssetWebMetadata::AddTag(const utf8string& name, int32_t kind) {
    switch (kind) {
        case kAssetWebTagStandard:
            GetGraph(kStandardTagGraph)
                .Add(AssetWebTriple(kAssetWebStdTags, kAssetWebStdTagsValue, name));
            break;
        case kAssetWebTagUser:
            GetGraph(kUserTagGraph)
                .Add(AssetWebTriple(kAssetWebUserTags, kAssetWebUserTagsValue, name));
            break;
        case kAssetWebTagEnumeration:
            GetGraph(kEnumerationTagGraph)
                .Add(AssetWebTriple(kAssetWebUserEnums, kAssetWebUserEnumsValue, name));
            break;
        default:
            break;
    }
    RegisterKnownTag(name, kind);
}

// ---- Queries.

void AssetWebMetadata::Query(const utf8string& uri, AssetWebTripleList& results) {
    results.clear();
    const AssetURIParser parts(uri, m_knownTags);
    if (parts.IsUUID()) {
        GetInstance(kNameTable)
            .Find(AssetWebTriple(parts.GetUUIDURN(), kAssetWebName, utf8string(), kAssetWebURI,
                                 kAssetWebURI, kAssetWebAny),
                  results);
        return;
    }
    if (parts.GetScheme() != "urn") return;

    const utf8string& name = parts.GetName();
    const utf8string& path = parts.GetPath();
    const utf8string& llid = parts.GetLLID();
    AssetURITextList tags;
    AssetURITextList filters;
    parts.GetTagsOfKinds12(tags);
    parts.GetEnumsAndPaths(filters);
    if (name.empty() && path.empty() && llid.empty() && tags.empty() && filters.empty()) {
        GetInstance(kNameTable).AppendAll(results);
        return;
    }

    // Each step narrows the results of the steps before; an empty result
    // ends the query.
    if (!name.empty()) {
        Select(kAssetWebName, name, results);
        if (results.empty()) return;
    }
    if (!path.empty()) {
        Select(kAssetWebCanonical, path, results);
        if (results.empty()) return;
    }
    if (!llid.empty()) {
        Select(kAssetWebLLID, llid, results);
        if (results.empty()) return;
    }
    for (const utf8string& tag : tags) {
        Select(kAssetWebTag, tag, results);
        if (results.empty()) return;
    }

    // An asset is found only when the query names all of its enumeration
    // tags, unless a path or a single remaining result settles it.
    int32_t count = 0;
    const int32_t limit = static_cast<int32_t>(filters.size());
    for (const utf8string& filter : filters) {
        const bool passed = BeginsWith(std::string_view(filter.data(), filter.size()), "/")
                                ? PathFilter(filter, results)
                                : EnumerationFilter(filter, limit, results);
        if (!passed) break;
        if (results.size() == 1) return;
        ++count;
    }
    if (path.empty()) {
        std::erase_if(results, [&](const AssetWebTriple& result) {
            return CountEnumTags(result.subject) > count;
        });
    }
}

void AssetWebMetadata::Select(const char* predicate, const utf8string& value,
                              AssetWebTripleList& results) {
    if (std::string_view(predicate) == kAssetWebTag) {
        const AssetWebInstance& table = GetInstance(value);
        if (results.empty()) {
            table.AppendAll(results);
        } else {
            table.Intersect(results);
        }
        return;
    }
    const AssetWebInstance& table = GetInstance(predicate);
    AssetWebTripleList matches;
    const AssetWebTriple pattern(utf8string(), predicate, value, kAssetWebAny);
    if (std::string_view(predicate) == kAssetWebCanonical) {
        table.FindIf(
            pattern,
            [](const AssetWebTriple& entry, const AssetWebTriple& query) {
                return PathMatches(entry.object, query.object);
            },
            matches);
    } else {
        table.Find(pattern, matches);
    }
    if (results.empty()) {
        results = std::move(matches);
        return;
    }
    TextSet subjects;
    for (const AssetWebTriple& result : results) subjects.insert(result.subject);
    std::erase_if(matches,
                  [&](const AssetWebTriple& match) { return subjects.count(match.subject) == 0; });
    results = std::move(matches);
}

void AssetWebMetadata::ToNameForm(AssetWebTripleList& results) {
    const AssetWebInstance& names = GetInstance(kNameTable);
    for (AssetWebTriple& result : results) {
        if (result.predicate == kAssetWebName) continue;
        const utf8string* name = names.GetValue(result.subject);
        result =
            AssetWebTriple(result.subject, kAssetWebName, name != nullptr ? *name : utf8string());
    }
}

bool AssetWebMetadata::EnumerationFilter(const utf8string& tag, int32_t limit,
                                         AssetWebTripleList& results) {
    ToNameForm(results);
    AssetWebTripleList candidates = results;
    Select(kAssetWebTag, tag, candidates);
    ToNameForm(candidates);
    std::erase_if(candidates, [&](const AssetWebTriple& candidate) {
        return CountEnumTags(candidate.subject) > limit;
    });
    if (candidates.empty()) return false;
    results = std::move(candidates);
    return true;
}

bool AssetWebMetadata::PathFilter(const utf8string& path, AssetWebTripleList& results) {
    ToNameForm(results);
    AssetWebTripleList candidates = results;
    Select(kAssetWebCanonical, path, candidates);
    ToNameForm(candidates);
    if (candidates.empty()) return false;
    // The assets on the path come first; of several assets of one name only
    // the first stays.
    candidates.insert(candidates.end(), results.begin(), results.end());
    TextSet names;
    std::erase_if(candidates, [&](const AssetWebTriple& candidate) {
        return !names.insert(candidate.object).second;
    });
    results = std::move(candidates);
    return true;
}

// ---- Paths and ids.

utf8string AssetWebMetadata::MakeAbsolute(const utf8string& relativePath) const {
    return FilePath::ToNativeSeparators(FilePath::Combine(m_root, relativePath));
}

utf8string AssetWebMetadata::MakeAbsoluteInConfigRoot(const utf8string& relativePath) const {
    return FilePath::ToNativeSeparators(FilePath::Combine(m_configRoot, relativePath));
}

bool AssetWebMetadata::MakeDownloadTarget(const utf8string& locationPath,
                                          utf8string& target) const {
    // Location paths come from the asset server: the file must stay below
    // the root whatever the path says.
    bool inside = FilePath::IsRelative(locationPath) && locationPath.find("%") == utf8string::npos;
    int32_t depth = 0;
    std::string_view rest(locationPath.data(), locationPath.size());
    while (inside && !rest.empty()) {
        const size_t end = rest.find_first_of("\\/");
        const std::string_view component = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (component == "..") {
            inside = --depth >= 0;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
    }
    if (!inside || depth == 0) {
        TOV_LOG(kLogErr1, "AssetWeb: the download path \"%s\" leaves %s; nothing is written",
                locationPath.c_str(), m_configRoot.c_str());
        return false;
    }
    target = MakeAbsoluteInConfigRoot(locationPath);
    return true;
}

utf8string AssetWebMetadata::NewUUIDURN() {
    uuid_t id;
    uuid_generate_random(id);
    char text[37];
    uuid_unparse_lower(id, text);
    return utf8string("urn:uuid:") + text;
}

bool AssetWebMetadata::GetInstallationID(utf8string& id) {
    AssetWebTripleList matches;
    GetInstance(kInstallationTable)
        .Find(AssetWebTriple(kAssetWebIds, kAssetWebIdsInstance, utf8string(), kAssetWebURI,
                             kAssetWebURI, kAssetWebAny),
              matches);
    if (matches.size() != 1) return false;
    id = matches.front().object;
    return true;
}

bool AssetWebMetadata::GetUserID(utf8string& id) {
    const utf8string folder = FilePath::Combine(GetLocalAppDataFolder(), kUserIdFolder);
    const utf8string path = FilePath::Combine(folder, kUserIdFile);
    AssetWebGraph file;
    if (File::Access(path.c_str(), kFileReadBinary)) {
        file.Load(path);
        if (file.GetTriples().empty()) return false;
        id = file.GetTriples().front().object;
        return true;
    }
    File::CreateDirectoryRecursive(folder.c_str());
    file.Load(path);
    const utf8string newId = NewUUIDURN();
    file.Add(AssetWebTriple(kAssetWebIds, kAssetWebIdsAuthor, newId));
    if (file.Save(true) == -1) return false;
    id = newId;
    return true;
}

// ---- Writing mode.

bool AssetWebMetadata::CreateInstallationID() {
    AssetWebInstance& table = GetInstance(kInstallationTable);
    table.AddSubject(kAssetWebIds, NewUUIDURN());
    return table.Save(false) != -1;
}

void AssetWebMetadata::Reset() {
    TextList names;
    for (const auto& [name, table] : m_instances) {
        if (name != kInstallationTable) names.push_back(name);
    }
    for (const AssetWebTagEntry& tag : m_knownTags) names.push_back(WithoutNamespace(tag.name));
    // Tables are read lazily, so their files are named here rather than
    // taken from a load that may not have happened.
    for (const utf8string& name : names) {
        FindOrCreateInstance(name).Clear(false);
        AssetWebTripleWriter::DeleteFile(TablePath(name));
    }
    WriteCheckpoint(false);
    m_changed = false;
}

bool AssetWebMetadata::WriteCheckpoint(bool success) {
    SetCheckpoint(kAssetWebCheckpoint, kAssetWebCheckpointSuccess, success ? "true" : "false");
    utf8string author;
    GetUserID(author);
    SetCheckpoint(kAssetWebIds, kAssetWebIdsAuthor, author);
    return GetGraph(kCheckpointGraph).Save(true) != -1;
}

}  // namespace tov
