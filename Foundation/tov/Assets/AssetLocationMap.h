// The list that clients build from a locator answer: the query and, per
// located asset, its id, name and file.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Messages/IMessage.h"
#include "tov/Object/IBase.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// Built once from a response and never changed afterwards.
class AssetLocationMap : public IBase {
    TOV_DECLARE_CLASS(AssetLocationMap, 0xE0000013)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    struct Entry {
        utf8string assetId;
        utf8string name;
        utf8string path;
    };

    // Null when the message is no locator response; else the response's uri
    // and its locations in id order.
    static SmartPointer<AssetLocationMap> FromMessage(IMessage* message);

    const utf8string& GetURI() const { return m_uri; }
    uint32_t GetCount() const { return static_cast<uint32_t>(m_entries.size()); }
    // An index at or past the count gives an empty entry.
    const Entry& GetEntry(uint32_t index) const;
    const utf8string& GetName(uint32_t index) const { return GetEntry(index).name; }
    const utf8string& GetPath(uint32_t index) const { return GetEntry(index).path; }

private:
    AssetLocationMap() = default;

    utf8string m_uri;
    std::vector<Entry, StdAllocator<Entry>> m_entries;
};

using AssetLocationMapPtr = SmartPointer<AssetLocationMap>;

}  // namespace tov
