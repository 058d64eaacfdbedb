// The asset-web metadata store: property and tag tables read from the triple
// files of an asset root, and the resolution of query URIs against them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "tov/Assets/AssetWeb/AssetWebGraph.h"
#include "tov/Assets/AssetWeb/AssetWebGuard.h"
#include "tov/Assets/AssetWeb/AssetWebInstance.h"
#include "tov/Assets/AssetWeb/AssetWebTagEntry.h"
#include "tov/Assets/AssetWeb/AssetWebTriple.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// No lock of its own: its owner serialises every use.
class AssetWebMetadata {
public:
    // Mode 1 only reads; mode 2 also detects changed files, holds the
    // cross-process guard, writes the installation id and checkpoints.
    static constexpr int32_t kModeRead = 1;
    static constexpr int32_t kModeWrite = 2;
    static constexpr char kMetadataFolder[] = "asset-web-metadata";
    static constexpr char kCheckpointVersion[] = "102";

    AssetWebMetadata() = default;
    AssetWebMetadata(const AssetWebMetadata&) = delete;
    AssetWebMetadata& operator=(const AssetWebMetadata&) = delete;

    // Clears, then opens the metadata below `rootPath`. False only in mode 2
    // when another store holds the root.
    bool Open(const utf8string& rootPath, const utf8string& configurationPath, int32_t mode);
    void Clear();
    // Whether Open reads every tag table at once (the default) or on first use.
    void SetPreload(bool preload) { m_preload = preload; }

    // Resolves an asset URI; the subjects of the results are asset ids.
    void Query(const utf8string& uri, AssetWebTripleList& results);
    // The asset's value of a property predicate; true only when exactly one
    // entry matches (the value is untouched otherwise).
    bool GetValue(const utf8string& assetId, const utf8string& predicate, utf8string& value);
    // (asset, tag predicate, tag name) for each known tag the asset carries.
    void GetTagsOfAsset(const utf8string& assetId, AssetWebGraph& tags);
    // "urn:<tag>:<tag>...[:<name>]"; false, the text untouched, without tags.
    bool GetTagURN(const utf8string& assetId, utf8string& urn);
    // The asset's enumeration tags joined with ':', and their number.
    void GetEnumTagString(const utf8string& assetId, utf8string& tags, int32_t& count);

    // Adds a graph's statements to the tables in memory; "label" and "class"
    // statements register their object as a user or enumeration tag.
    void Merge(const AssetWebGraph& graph);
    // kind 1 standard, 2 user, 3 enumeration.
    void AddTag(const utf8string& name, int32_t kind);

    // The graph or table of that name, read from its file on first use. A
    // name that begins with the namespace is taken without it; an unknown
    // table is a tag table.
    AssetWebGraph& GetGraph(const utf8string& name);
    AssetWebInstance& GetInstance(const utf8string& name);
    // The table's next use reads its file again.
    void UnloadInstance(const utf8string& name);

    bool GetInstallationID(utf8string& id);
    // The user's author id from "awebauth.nt" in the local application-data
    // folder, made and written there when the file is missing.
    bool GetUserID(utf8string& id);

    // The path joined to the root (or the configuration root), '\' separated.
    utf8string MakeAbsolute(const utf8string& relativePath) const;
    utf8string MakeAbsoluteInConfigRoot(const utf8string& relativePath) const;
    // Where downloaded asset data for `locationPath` goes: the path joined to
    // the configuration root. False, the target untouched, when the path is
    // not relative, climbs out of the root, or holds a %VAR% reference.
    bool MakeDownloadTarget(const utf8string& locationPath, utf8string& target) const;
    // "urn:uuid:" and a new version-4 UUID in lower case.
    static utf8string NewUUIDURN();

    utf8string GetCheckpoint(const utf8string& subject, const utf8string& predicate);
    void SetCheckpoint(const utf8string& subject, const utf8string& predicate,
                       const utf8string& value);
    // The 64-bit hash of a metadata file in decimal; "0" when it cannot be opened.
    utf8string FileHash(const utf8string& fileName) const;

    // ---- Writing mode.
    bool CreateInstallationID();
    // Drops every table but the installation id with its file and writes a
    // failed checkpoint.
    void Reset();
    bool WriteCheckpoint(bool success);

    const AssetWebTagList& GetKnownTags() const { return m_knownTags; }
    const utf8string& GetRoot() const { return m_root; }
    const utf8string& GetConfigRoot() const { return m_configRoot; }
    int32_t GetMode() const { return m_mode; }
    bool IsChanged() const { return m_changed; }
    const AssetWebGuard& GetGuard() const { return m_guard; }

private:
    using InstanceMap = std::map<utf8string, AssetWebInstance, std::less<utf8string>,
                                 StdAllocator<std::pair<const utf8string, AssetWebInstance>>>;
    using GraphMap = std::map<utf8string, AssetWebGraph, std::less<utf8string>,
                              StdAllocator<std::pair<const utf8string, AssetWebGraph>>>;

    // The file of a table or graph; empty for a name that is no plain file name.
    utf8string TablePath(const utf8string& name) const;
    AssetWebInstance& FindOrCreateInstance(const utf8string& name);
    void RegisterTable(const char* name, const char* predicate, bool reverse);
    void RegisterKnownTag(const utf8string& name, int32_t kind);
    bool CheckVersion();
    bool CheckFileChanged(const utf8string& fileName);
    int32_t CountEnumTags(const utf8string& assetId);
    void Select(const char* predicate, const utf8string& value, AssetWebTripleList& results);
    void ToNameForm(AssetWebTripleList& results);
    bool EnumerationFilter(const utf8string& tag, int32_t limit, AssetWebTripleList& results);
    bool PathFilter(const utf8string& path, AssetWebTripleList& results);

    InstanceMap m_instances;
    GraphMap m_graphs;
    AssetWebTagList m_knownTags;
    utf8string m_root;
    utf8string m_configRoot;
    AssetWebGuard m_guard;
    utf8string m_metadataDir;
    int32_t m_mode = 0;
    bool m_changed = false;
    bool m_preload = true;
    utf8string m_guardPath;
};

}  // namespace tov
