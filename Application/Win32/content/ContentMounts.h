// The registry of content mounts: packages mounted under
// "Data/ContentMounts/<name>", the stamps of the shader programs they bring
// pre-generated, the asset graphs queued for the asset locator, and the
// named pieces of content whose loading is still under way.
//
// Threads: main thread only. Mounting and unmounting reach the backend under
// the file-system lock (FileSystemSetup.h).
#pragma once

#include <cstdint>
#include <vector>

#include "files/IFileSystem.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class AssetLocatorService;
}

// One package mounted in the backend. Owned by the registry.
struct ContentMountRecord {
    TOV_DECLARE_ALLOCATION

    IFileSystemPtr fileSystem;  // the mounted file system; the registry's reference
    tov::utf8string mountPath;  // "Data/ContentMounts/<name>"
    tov::utf8string name;       // the package's name, compared exactly
    // Mounted at start-up: no shader stamps read, no named content, never removed.
    bool fixed = false;
};

using ContentStringList = std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>>;

// The renderer's table of the shader programs it generates, as far as the
// stamps need it. The renderer installs one; without it stamps do nothing.
class IGeneratedShaderTable {
public:
    virtual ~IGeneratedShaderTable() = default;
    // Every generated program's name ("Folder/Name.fx"); empty names are skipped.
    virtual void GetProgramNames(ContentStringList& names) = 0;
    // Builds the named program again from the file at the path.
    virtual void RecreateProgram(const tov::utf8string& name, const tov::utf8string& path) = 0;
};
void SetGeneratedShaderTable(IGeneratedShaderTable* table);

// Called by MountFileSystems and UnmountFileSystems.
void InitContentRegistry();
void ShutdownContentRegistry();

// Mounts the file system at "Data/ContentMounts/<name>" in the backend and
// records it. None, with the file system released, when the name is taken.
ContentMountRecord* AddContentMount(const char* name, IFileSystem* fileSystem, bool fixed);
// Removes the first mount of that name that is not fixed.
void RemoveContentMount(const char* name);
// Fixed mounts stay.
void RemoveAllContentMounts();
// "<mount path>/<relative path>" of the first mount, in mounting order, that
// has the path; false when none has it.
bool ResolveContentPath(const char* relativePath, tov::utf8string& fullPath);
// Append the names, or the mount paths, of the mounts that are not fixed.
void ListContentMountNames(ContentStringList& names);
void ListContentMountPaths(ContentStringList& paths);
size_t GetContentMountCount();
const ContentMountRecord* FindContentMount(const char* name);

// ---- Asset graphs. Until the asset locator starts, mounts queue their paths
// here; afterwards they are collected as new mounts instead.
void QueueAssetGraph(const char* mountPath);
void QueueAssetGraphOf(const ContentMountRecord* record);
// The locator's start-up: "<path>/AggregateGraph.nt" and then
// "<path>/AggregateGraphUpdated.nt" of each queued path, in order; a graph
// that is present but does not read is skipped with a log line. The queue
// goes away; answers how many graphs were read.
uint32_t LoadPendingAssetGraphs(tov::AssetLocatorService* locator);
bool IsAssetGraphQueueOpen();

// ---- Generated-shader stamps.
void ReadShaderStamps(const ContentMountRecord* record);
// Asks the renderer to take each stamped program; one stamp text at most once
// per process.
void ApplyShaderStamps(const ContentMountRecord* record);
// The stamp text stored under "<mount path>/Shaders/Generated/<program>";
// empty when there is none.
tov::utf8string GetShaderStamp(const char* key);

// ---- Named content: pieces of content still loading, keyed by name hash.
void AddNamedContent(const char* name);
bool HasNamedContent(const char* name);
bool IsNamedContentDone(const char* name);
bool MarkNamedContentDone(const char* name);
bool MarkNamedContentReleased(const char* name);
bool AddNamedContentDependency(const char* name, const char* dependency);
void SatisfyDependency(const char* dependency);
// Deletes every entry that is released and depends on nothing.
void PruneNamedContent();
bool AnyNamedContent();

// ---- Mounts added after the asset locator started, for the
// downloadable-content service.
void SortDoneNewMounts();
// The earliest-added mount whose named content is done, or, when none is
// waiting, the most recently added one; none when the list is empty.
ContentMountRecord* TakeNewMount();
