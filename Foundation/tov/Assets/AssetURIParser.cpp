// Splitting an asset URI into its scheme, tags, name, local id and paths.
#include "tov/Assets/AssetURIParser.h"

#include <string_view>

#include "tov/Assets/AssetID.h"

namespace tov {

// Breaks a URI into its parts in one pass from left to right during construction; the getters
// afterwards only read what was stored. Parse settles the parts it can tell by position or form
// and hands the others to TakeTagOrName, which uses the known-tag list to tell a tag from a name.
// With a list, the tag map starts with the listed names at the unnamed kind and the URI's own tags
// overwrite that, which is why the list getters filter by kind.
AssetURIParser::AssetURIParser(const utf8string& uri) : m_uri(uri) {
    Parse(nullptr);
}

AssetURIParser::AssetURIParser(const utf8string& uri, const AssetWebTagList& knownTags)
    : m_uri(uri) {
    Parse(&knownTags);
}

void AssetURIParser::Parse(const AssetWebTagList* knownTags) {
    // An empty list counts as no list, so unlisted components become user tags instead of names.
    if (knownTags != nullptr && !knownTags->empty()) {
        m_hasKnownTags = true;
        for (const AssetWebTagEntry& entry : *knownTags) {
            m_tags[entry.name] = kAssetWebTagUnnamed;
            m_listedKinds[entry.name] = entry.kind;
        }
    }

    std::string_view rest(m_uri.data(), m_uri.size());
    uint32_t componentCount = 0;
    bool sawSeparator = false;
    size_t colon = rest.find(':');
    while (colon != std::string_view::npos) {
        sawSeparator = true;
        const utf8string component(rest.substr(0, colon));
        const uint32_t number = componentCount++;
        rest.remove_prefix(colon + 1);

        if (number == 0) {
            m_scheme = component;
        } else if (component == "uuid") {
            m_isUUID = true;
        } else if (component == "llid") {
            // The value is consumed together with its marker and not counted as a component:
            // "urn:llid:5:DX9" stores "5" and goes on with "DX9".
            const size_t valueEnd = rest.find(':');
            m_llid = utf8string(rest.substr(0, valueEnd));
            // A value at the very end stays as the rest, which the last step
            // looks at too.
            if (valueEnd != std::string_view::npos) rest.remove_prefix(valueEnd + 1);
        } else if (!component.empty() && component[0] == '/') {
            if (number == 1) {
                m_path = component;
            } else {
                m_extraPaths.push_back(component);
            }
        } else {
            TakeTagOrName(component, true);
        }
        colon = rest.find(':');
    }

    // Reached with an empty rest for an empty URI or one ending in a colon; the test of the first
    // character below relies on this return.
    if (rest.empty()) return;
    const utf8string last(rest);
    if (!sawSeparator) {
        m_scheme = last;
    } else if (m_isUUID && componentCount == 2) {
        // In "urn:uuid:X" the loop has counted "urn" and "uuid", so X becomes the name even
        // without a tag list, where it would otherwise be a tag.
        m_name = last;
    } else if (last[0] == '/') {
        // A count of 1 means only the scheme came before: "urn:/a" sets the path, while in
        // "urn:/a:/b" the last part is an extra path.
        if (componentCount == 1) {
            m_path = last;
        } else {
            m_extraPaths.push_back(last);
        }
    } else {
        // A local id at the end is no name, whatever the list says.
        TakeTagOrName(last, !(last == m_llid));
    }
}

void AssetURIParser::TakeTagOrName(const utf8string& component, bool mayBeName) {
    if (component.empty()) return;
    if (!m_hasKnownTags) {
        m_tags[component] = kAssetWebTagUser;
        return;
    }
    // The kind comes from the separate map because the tag map holds the unnamed kind until the
    // URI names the tag.
    auto listed = m_listedKinds.find(component);
    if (listed != m_listedKinds.end()) {
        m_tags[component] = listed->second;
    } else if (mayBeName) {
        m_name = component;
    }
}

bool AssetURIParser::IsUUID() const {
    return m_isUUID && m_name.length() == kUUIDTextLength;
}

// Does not check that this is a UUID; an empty name gives just the prefix.
utf8string AssetURIParser::GetUUIDURN() const {
    utf8string urn(kUUIDURNPrefix);
    urn += m_name;
    return urn;
}

void AssetURIParser::GetTags(AssetURITextList& out) const {
    out.clear();
    for (const auto& [tag, kind] : m_tags) {
        if (kind != kAssetWebTagUnnamed) out.push_back(tag);
    }
}

void AssetURIParser::GetTagsOfKinds12(AssetURITextList& out) const {
    out.clear();
    for (const auto& [tag, kind] : m_tags) {
        if (kind == kAssetWebTagStandard || kind == kAssetWebTagUser) out.push_back(tag);
    }
}

void AssetURIParser::GetEnumsAndPaths(AssetURITextList& out) const {
    out.clear();
    for (const auto& [tag, kind] : m_tags) {
        if (kind == kAssetWebTagEnumeration) out.push_back(tag);
    }
    out.insert(out.end(), m_extraPaths.begin(), m_extraPaths.end());
}

}  // namespace tov
