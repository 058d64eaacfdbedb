// The content-mount registry: mount records, asset-graph queue, new mounts,
// generated-shader stamps and named content.
//
// Index: [records] [asset graphs] [stamps] [named content] [new mounts]
#include "Application/Win32/content/ContentMounts.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>

#include "Application/Win32/content/FileSystemSetup.h"
#include "data/json/HashString.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"
#include "tov/System/PreciseTimer.h"

namespace {

// A registry keeps mounted file systems in order, and a relative path resolves to the first mount
// that has the file. Adding a mount that is not fixed also reads its shader stamps and opens a
// named-content entry of the same name, whose done flag later decides which new mount is taken
// first. Asset graph paths are queued until one load reads them and closes the queue; mounts added
// from then on are listed as new. InitContentRegistry has to come first: without a registry the
// functions do nothing or return empty results.
constexpr const char* kContentMountFolder = "Data/ContentMounts";
constexpr uint32_t kStampFileBuffer = 0x8000;
// The size includes the terminator, so the longest line text that fits is 127 characters.
constexpr uint32_t kStampLineBuffer = 128;

// A piece of content whose loading is under way. Owned by the table.
struct NamedContentEntry {
    uint32_t key = 0;       // tov::HashString of the name
    bool released = false;  // its owner let it go; pruned once nothing is pending
    // A dependency needs no entry of its own in the table. It leaves this set through
    // SatisfyDependency.
    std::set<uint32_t, std::less<>, tov::StdAllocator<uint32_t>> dependencies;  // name hashes
    tov::utf8string name;
    double createdSeconds = 0.0;  // the real-time clock when it was added
    // Independent of `released`: pruning ignores it, while the order of the new mounts depends on
    // it.
    bool done = false;
};

template <typename T>
using RegistryList = std::vector<T, tov::StdAllocator<T>>;

struct ContentRegistry {
    TOV_DECLARE_ALLOCATION

    RegistryList<ContentMountRecord*> mounts;  // mounting order; owns the records
    // Exists until the asset locator has read it.
    bool graphQueueOpen = true;
    // Mount paths, not file names; LoadPendingAssetGraphs appends the names of the graph files.
    RegistryList<tov::utf8string> pendingGraphs;
    RegistryList<ContentMountRecord*> newMounts;  // not owned
    // Keyed by the name's hash, and lookups compare nothing else, so two names with the same hash
    // would share one entry.
    std::unordered_map<uint32_t, NamedContentEntry, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       tov::StdAllocator<std::pair<const uint32_t, NamedContentEntry>>>
        namedContent;
    // From "<mount path>/Shaders/Generated/<program>" to the stamp text. Reading, applying and
    // GetShaderStamp must all build the key the same way.
    std::unordered_map<tov::utf8string, tov::utf8string, std::hash<tov::utf8string>,
                       std::equal_to<tov::utf8string>,
                       tov::StdAllocator<std::pair<const tov::utf8string, tov::utf8string>>>
        stamps;
    // Holds stamp texts, not keys, so that equal stamps from different mounts meet here.
    std::set<tov::utf8string, std::less<>, tov::StdAllocator<tov::utf8string>> appliedStamps;
};

ContentRegistry* g_contentRegistry = nullptr;
// Borrowed: it is not deleted here, and shutting the registry down leaves it set.
IGeneratedShaderTable* g_shaderTable = nullptr;

uint32_t ContentNameHash(const char* name) {
    return tov::HashString(name, std::strlen(name));
}

NamedContentEntry* FindNamedContent(const char* name) {
    if (g_contentRegistry == nullptr || name == nullptr) return nullptr;
    auto found = g_contentRegistry->namedContent.find(ContentNameHash(name));
    return found != g_contentRegistry->namedContent.end() ? &found->second : nullptr;
}

}  // namespace

// Set the table before adding mounts. While it is null, ReadShaderStamps returns at once, so a
// mount added then has no stamps until ReadShaderStamps is called for it again.
void SetGeneratedShaderTable(IGeneratedShaderTable* table) {
    g_shaderTable = table;
}

// A second call keeps the existing registry and its contents.
void InitContentRegistry() {
    if (g_contentRegistry == nullptr) g_contentRegistry = new ContentRegistry;
}

void ShutdownContentRegistry() {
    if (g_contentRegistry == nullptr) return;
    // This takes out the mounts that are not fixed, so the loop below meets fixed ones alone.
    RemoveAllContentMounts();
    // The fixed mounts go too: the backend they are mounted in is going.
    for (ContentMountRecord* record : g_contentRegistry->mounts) {
        UnmountFromBackend(record->fileSystem.Get());
        // A fixed mount added after the graph queue closed may still be listed in newMounts. That
        // pointer is not followed again before the registry is deleted.
        delete record;
    }
    delete g_contentRegistry;
    g_contentRegistry = nullptr;
}

// ============================================================ [records]

ContentMountRecord* AddContentMount(const char* name, IFileSystem* fileSystem, bool fixed) {
    IFileSystemPtr held(fileSystem);  // released on every refusal
    if (g_contentRegistry == nullptr || name == nullptr || fileSystem == nullptr) return nullptr;
    for (const ContentMountRecord* record : g_contentRegistry->mounts) {
        // Fixed mounts count as well: a name is unique across both kinds, since it also forms the
        // mount path.
        if (record->name == name) {
            TOV_LOG(tov::kLogErr1, "Content mount \"%s\" exists already; the second is refused",
                    name);
            return nullptr;
        }
    }
    auto* record = new ContentMountRecord;
    record->fileSystem = held;
    // A mount named "extra" gets the path "Data/ContentMounts/extra".
    record->mountPath.sprintf("%s/%s", kContentMountFolder, name);
    record->name = name;
    record->fixed = fixed;
    // The backend mount has to come before ReadShaderStamps, which looks for its files under the
    // mount path.
    MountInBackend(record->mountPath.c_str(), fileSystem);
    g_contentRegistry->mounts.push_back(record);
    TOV_LOG(tov::kLogLvl0, "Content mount \"%s\" at %s%s", name, record->mountPath.c_str(),
            fixed ? " (fixed)" : "");
    if (!fixed) ReadShaderStamps(record);
    // While the queue is open, a mount's graph can still go through QueueAssetGraph. After that
    // the mount is listed here for TakeNewMount to hand out.
    if (!g_contentRegistry->graphQueueOpen) g_contentRegistry->newMounts.push_back(record);
    // If an entry of this name is still in the table, it is kept with its flags rather than
    // started afresh.
    if (!fixed) AddNamedContent(name);
    return record;
}

// Removes the mount and its record. The stamps read from it and its named-content entry stay; the
// entry goes through release and pruning.
void RemoveContentMount(const char* name) {
    if (g_contentRegistry == nullptr || name == nullptr) return;
    auto& mounts = g_contentRegistry->mounts;
    auto found = std::find_if(mounts.begin(), mounts.end(), [name](ContentMountRecord* record) {
        // A fixed mount is treated like an unknown name, so it stays until shutdown.
        return !record->fixed && record->name == name;
    });
    if (found == mounts.end()) return;
    ContentMountRecord* record = *found;
    mounts.erase(found);
    auto& newMounts = g_contentRegistry->newMounts;
    // The record must leave this list before it is deleted, or TakeNewMount would return a
    // dangling pointer.
    newMounts.erase(std::remove(newMounts.begin(), newMounts.end(), record), newMounts.end());
    // Unmounting comes before the delete because the record holds the file system that is passed
    // here.
    UnmountFromBackend(record->fileSystem.Get());
    // Record pointers handed out earlier by AddContentMount, FindContentMount or TakeNewMount are
    // invalid from here on.
    delete record;
}

void RemoveAllContentMounts() {
    if (g_contentRegistry == nullptr) return;
    // The names are copied first because RemoveContentMount erases from the mount list, which
    // would break a loop over it. Names of fixed mounts are collected too, but removing them has
    // no effect.
    RegistryList<tov::utf8string> names;
    for (const ContentMountRecord* record : g_contentRegistry->mounts)
        names.push_back(record->name);
    for (const tov::utf8string& name : names) RemoveContentMount(name.c_str());
}

bool ResolveContentPath(const char* relativePath, tov::utf8string& fullPath) {
    if (g_contentRegistry == nullptr || relativePath == nullptr) return false;
    // Mounting order decides: when two mounts hold the same relative path, the one added first
    // wins. With no match, `fullPath` keeps its old value.
    for (const ContentMountRecord* record : g_contentRegistry->mounts) {
        if (!record->fileSystem->QueryFile(relativePath)) continue;
        fullPath.sprintf("%s/%s", record->mountPath.c_str(), relativePath);
        return true;
    }
    return false;
}

// Appends to `names` without clearing it, and leaves out the fixed mounts.
void ListContentMountNames(ContentStringList& names) {
    if (g_contentRegistry == nullptr) return;
    for (const ContentMountRecord* record : g_contentRegistry->mounts) {
        if (!record->fixed) names.push_back(record->name);
    }
}

void ListContentMountPaths(ContentStringList& paths) {
    if (g_contentRegistry == nullptr) return;
    for (const ContentMountRecord* record : g_contentRegistry->mounts) {
        if (!record->fixed) paths.push_back(record->mountPath);
    }
}

// Counts fixed mounts too, so it can exceed the number of names or paths listed above.
size_t GetContentMountCount() {
    return g_contentRegistry != nullptr ? g_contentRegistry->mounts.size() : 0;
}

// Finds fixed mounts as well. The registry keeps ownership of the returned record.
const ContentMountRecord* FindContentMount(const char* name) {
    if (g_contentRegistry == nullptr || name == nullptr) return nullptr;
    for (const ContentMountRecord* record : g_contentRegistry->mounts) {
        if (record->name == name) return record;
    }
    return nullptr;
}

// ============================================================ [asset graphs]

void QueueAssetGraph(const char* mountPath) {
    // Once the queue has closed, a path is dropped without a log line. Paths queued twice are not
    // filtered and would be read twice.
    if (g_contentRegistry == nullptr || mountPath == nullptr || !g_contentRegistry->graphQueueOpen)
        return;
    g_contentRegistry->pendingGraphs.emplace_back(mountPath);
}

void QueueAssetGraphOf(const ContentMountRecord* record) {
    if (record != nullptr) QueueAssetGraph(record->mountPath.c_str());
}

uint32_t LoadPendingAssetGraphs(tov::AssetLocatorService* locator) {
    // The load happens once per registry; a later call returns 0.
    if (g_contentRegistry == nullptr || !g_contentRegistry->graphQueueOpen) return 0;
    uint32_t loaded = 0;
    for (const tov::utf8string& mountPath : g_contentRegistry->pendingGraphs) {
        // The base graph is read before its update. A mount where both are read adds 2 to the
        // result.
        for (const char* graph : {"AggregateGraph.nt", "AggregateGraphUpdated.nt"}) {
            tov::utf8string path(tov::utf8string::kFormatted, "%s/%s", mountPath.c_str(), graph);
            // Most packages have no updated graph; only a graph that is there
            // and does not read is worth a line.
            if (!FrontendFileExists(path.c_str())) continue;
            // With a null locator, each graph that exists is logged as unreadable, and the queue
            // still empties and closes.
            if (locator != nullptr && locator->LoadTripleFile(path)) {
                ++loaded;
                TOV_LOG(tov::kLogLvl0, "Asset graph %s loaded", path.c_str());
            } else {
                TOV_LOG(tov::kLogErr1, "Asset graph %s could not be read; skipped", path.c_str());
            }
        }
    }
    g_contentRegistry->pendingGraphs.clear();
    // Closes even when no graph was loaded. From now on AddContentMount puts its records in
    // newMounts.
    g_contentRegistry->graphQueueOpen = false;
    return loaded;
}

bool IsAssetGraphQueueOpen() {
    return g_contentRegistry != nullptr && g_contentRegistry->graphQueueOpen;
}

// ============================================================ [stamps]

namespace {

// The program's name without its last extension, when it has one.
tov::utf8string ProgramWithoutExtension(const tov::utf8string& name) {
    const char* text = name.c_str();
    const char* dot = std::strrchr(text, '.');
    const char* slash = std::strrchr(text, '/');
    const char* backslash = std::strrchr(text, '\\');
    // A dot before the last separator belongs to a folder: "v1.2/sky" stays whole, while
    // "v1.2/sky.fx" becomes "v1.2/sky".
    if (dot == nullptr || dot < slash || dot < backslash) return name;
    return tov::utf8string(text, static_cast<uint32_t>(dot - text));
}

// The first line of a stamp file; false, with a log line, for a line that
// holds a zero byte or is too long to be a stamp.
bool ReadStampLine(const char* path, tov::utf8string& stamp) {
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, kStampFileBuffer, false);
    if (file == nullptr) return false;
    char line[kStampLineBuffer];
    const uint32_t consumed = file->GetLine(line, sizeof(line));
    const size_t stored = std::strlen(line);
    // Beyond the text only the line end and one '\r' are consumed; more means
    // a zero byte inside the line.
    bool damaged = consumed > stored + 2;
    // A full buffer holds either a whole line of 127 characters or the start of a longer one. The
    // next byte decides: a line end or the end of the file accepts the line, and any other byte
    // means it was cut.
    if (stored == sizeof(line) - 1) {
        char next = '\n';
        damaged = damaged || (file->Read(&next, 1) == 1 && next != '\n' && next != '\r');
    }
    // Deleted before the result is judged, so that no later return leaks the file.
    delete file;
    if (damaged) {
        TOV_LOG(tov::kLogErr1, "Shader stamp %s is damaged; skipped", path);
        return false;
    }
    // An empty first line counts as no stamp and, unlike a damaged one, is not logged.
    if (stored == 0) return false;
    stamp.assign(line, static_cast<uint32_t>(stored));
    return true;
}

}  // namespace

void ReadShaderStamps(const ContentMountRecord* record) {
    if (g_contentRegistry == nullptr || record == nullptr || g_shaderTable == nullptr) return;
    ContentStringList programs;
    g_shaderTable->GetProgramNames(programs);
    for (const tov::utf8string& program : programs) {
        if (program.empty()) continue;
        // The stamp file drops the program's extension but the key below keeps it: for "sky.fx",
        // "sky.sha1" is read and stored under a key ending in "sky.fx".
        tov::utf8string stampPath(tov::utf8string::kFormatted, "%s/Shaders/Generated/%s.sha1",
                                  record->mountPath.c_str(),
                                  ProgramWithoutExtension(program).c_str());
        if (!FrontendFileExists(stampPath.c_str())) continue;
        tov::utf8string stamp;
        if (!ReadStampLine(stampPath.c_str(), stamp)) continue;
        tov::utf8string key(tov::utf8string::kFormatted, "%s/Shaders/Generated/%s",
                            record->mountPath.c_str(), program.c_str());
        // Reading again replaces the stamp. If the file is gone or unusable by then, the loop
        // skips the program and its earlier stamp stays.
        g_contentRegistry->stamps[key] = stamp;
    }
}

// Recreates the programs for which this mount has a stamp. ReadShaderStamps must have run for the
// mount before, since no file is read here.
void ApplyShaderStamps(const ContentMountRecord* record) {
    if (g_contentRegistry == nullptr || record == nullptr || g_shaderTable == nullptr) return;
    ContentStringList programs;
    g_shaderTable->GetProgramNames(programs);
    for (const tov::utf8string& program : programs) {
        if (program.empty()) continue;
        tov::utf8string key(tov::utf8string::kFormatted, "%s/Shaders/Generated/%s",
                            record->mountPath.c_str(), program.c_str());
        auto found = g_contentRegistry->stamps.find(key);
        if (found == g_contentRegistry->stamps.end()) continue;
        // Two packages that bring the same generated program bring the same
        // stamp: building it once is enough.
        if (!g_contentRegistry->appliedStamps.insert(found->second).second) continue;
        g_shaderTable->RecreateProgram(program, key);
    }
}

// `key` is the full key with mount path and extension. Empty stamps are refused on reading, so an
// empty result means there is none.
tov::utf8string GetShaderStamp(const char* key) {
    if (g_contentRegistry == nullptr || key == nullptr) return {};
    auto found = g_contentRegistry->stamps.find(tov::utf8string(key));
    return found != g_contentRegistry->stamps.end() ? found->second : tov::utf8string();
}

// ============================================================ [named content]

void AddNamedContent(const char* name) {
    if (g_contentRegistry == nullptr || name == nullptr) return;
    const uint32_t key = ContentNameHash(name);
    // An existing entry keeps its flags, dependencies and creation time.
    if (g_contentRegistry->namedContent.count(key) != 0) return;
    NamedContentEntry entry;
    entry.key = key;
    entry.name = name;
    entry.createdSeconds = tov::GetCurrentTimeInSec();
    g_contentRegistry->namedContent.emplace(key, std::move(entry));
}

bool HasNamedContent(const char* name) {
    return FindNamedContent(name) != nullptr;
}

// False for an unknown name too; HasNamedContent tells the two cases apart.
bool IsNamedContentDone(const char* name) {
    const NamedContentEntry* entry = FindNamedContent(name);
    return entry != nullptr && entry->done;
}

// Marks an existing entry and creates none. Nothing clears the flag again, so it holds until the
// entry is pruned.
bool MarkNamedContentDone(const char* name) {
    NamedContentEntry* entry = FindNamedContent(name);
    if (entry == nullptr) return false;
    entry->done = true;
    return true;
}

// Only sets the flag; the entry stays findable until PruneNamedContent runs with no dependencies
// left.
bool MarkNamedContentReleased(const char* name) {
    NamedContentEntry* entry = FindNamedContent(name);
    if (entry == nullptr) return false;
    entry->released = true;
    return true;
}

bool AddNamedContentDependency(const char* name, const char* dependency) {
    NamedContentEntry* entry = FindNamedContent(name);
    if (entry == nullptr || dependency == nullptr) return false;
    // Earlier SatisfyDependency calls are not remembered, so a dependency added after its call
    // waits for another one.
    entry->dependencies.insert(ContentNameHash(dependency));
    return true;
}

void SatisfyDependency(const char* dependency) {
    if (g_contentRegistry == nullptr || dependency == nullptr) return;
    const uint32_t key = ContentNameHash(dependency);
    // One call clears the dependency from all entries, but removes no entry itself.
    for (auto& named : g_contentRegistry->namedContent) named.second.dependencies.erase(key);
}

void PruneNamedContent() {
    if (g_contentRegistry == nullptr) return;
    auto& table = g_contentRegistry->namedContent;
    for (auto it = table.begin(); it != table.end();) {
        // A released entry that waits for "base" survives until SatisfyDependency("base") and goes
        // at the next prune. Removing an entry does not satisfy others that depend on its name.
        if (it->second.released && it->second.dependencies.empty()) {
            // erase returns the next valid iterator; advancing the erased one would be undefined.
            it = table.erase(it);
        } else {
            ++it;
        }
    }
}

bool AnyNamedContent() {
    return g_contentRegistry != nullptr && !g_contentRegistry->namedContent.empty();
}

// ============================================================ [new mounts]

void SortDoneNewMounts() {
    if (g_contentRegistry == nullptr) return;
    auto& newMounts = g_contentRegistry->newMounts;
    // Walking down while moving done mounts to the end leaves the done ones
    // behind the others, the earliest added last.
    for (size_t i = newMounts.size(); i-- > 0;) {
        ContentMountRecord* record = newMounts[i];
        // A mount without a named-content entry, such as a fixed one, counts as not done and keeps
        // its place.
        if (!IsNamedContentDone(record->name.c_str())) continue;
        // Erasing at i shifts only later elements, so the indices still to visit stay valid. With
        // A and C done in [A, B, C], C stays, B is passed and A moves behind C, giving [B, C, A].
        newMounts.erase(newMounts.begin() + static_cast<std::ptrdiff_t>(i));
        newMounts.push_back(record);
    }
}

ContentMountRecord* TakeNewMount() {
    if (g_contentRegistry == nullptr || g_contentRegistry->newMounts.empty()) return nullptr;
    SortDoneNewMounts();
    // The back is a done mount if there is one; otherwise it is the mount added last, which is
    // taken although it is not done.
    ContentMountRecord* record = g_contentRegistry->newMounts.back();
    // The record leaves this list alone: it stays mounted and owned by the registry, so the caller
    // must not delete it.
    g_contentRegistry->newMounts.pop_back();
    return record;
}
