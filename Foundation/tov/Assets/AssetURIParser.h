// The parsed form of an asset URI: its scheme, the tags it names with their
// kinds, the asset name, the local id and the paths.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tov/Assets/AssetWeb/AssetWebTagEntry.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

namespace tov {

using AssetURITextList = std::vector<utf8string, StdAllocator<utf8string>>;

// Components are separated by ':'. The first is the scheme; "uuid" marks a
// uuid URN whose next component is the UUID text; "llid" takes the next
// component as the local id; components that begin with '/' are paths; the
// others are tags or the name. Which of the last two a component is depends on
// the known-tag list: with an empty list every such component is a tag of
// kind 2 (user), with a list a listed name takes its listed kind and an
// unlisted one is the name (the last unlisted one wins). Empty components
// (as in "urn::DX9") name nothing and are skipped.
class AssetURIParser {
public:
    using TagMap = std::map<utf8string, int32_t, std::less<utf8string>,
                            StdAllocator<std::pair<const utf8string, int32_t>>>;

    explicit AssetURIParser(const utf8string& uri);
    AssetURIParser(const utf8string& uri, const AssetWebTagList& knownTags);

    // A uuid component was met and the name is exactly 36 characters.
    bool IsUUID() const;
    // "urn:uuid:" followed by the name.
    utf8string GetUUIDURN() const;

    const utf8string& GetURI() const { return m_uri; }
    const utf8string& GetScheme() const { return m_scheme; }
    const utf8string& GetName() const { return m_name; }
    const utf8string& GetPath() const { return m_path; }
    const utf8string& GetLLID() const { return m_llid; }
    // Every tag, listed ones the URI does not name included (kind 0).
    const TagMap& GetTagMap() const { return m_tags; }
    const AssetURITextList& GetExtraPaths() const { return m_extraPaths; }

    // Each clears `out` first. Tags come in the map's (byte) order.
    // Every tag the URI names (kind not 0).
    void GetTags(AssetURITextList& out) const;
    // Standard and user tags (kinds 1 and 2).
    void GetTagsOfKinds12(AssetURITextList& out) const;
    // Enumeration tags (kind 3), then the extra paths in URI order.
    void GetEnumsAndPaths(AssetURITextList& out) const;

private:
    void Parse(const AssetWebTagList* knownTags);
    // A component that is neither the scheme, "uuid", "llid" nor a path.
    void TakeTagOrName(const utf8string& component, bool mayBeName);

    TagMap m_tags;
    // Names of the known-tag list with their listed kinds; empty with no list.
    TagMap m_listedKinds;
    bool m_hasKnownTags = false;
    AssetURITextList m_extraPaths;
    utf8string m_uri;
    utf8string m_scheme;
    utf8string m_path;
    utf8string m_name;
    utf8string m_llid;
    bool m_isUUID = false;
};

}  // namespace tov
