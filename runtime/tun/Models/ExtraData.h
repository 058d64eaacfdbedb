// A block of extra data of a flat model: typed key/value texts that this
// library stores by type and does not interpret.
#pragma once

#include <map>

#include "runtime/tun/RefCounted.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tun {

struct ExtraDataEntry {
    tov::utf8string type;   // the entry's type text, empty when not given
    tov::utf8string key;    // unique within its block
    tov::utf8string value;  // empty when not given
};

class ExtraData : public RefCounted {
public:
    using EntryMap = std::map<tov::utf8string, ExtraDataEntry, std::less<>,
                              tov::StdAllocator<std::pair<const tov::utf8string, ExtraDataEntry>>>;

    ExtraData(const tov::utf8string& name, const tov::utf8string& type)
        : m_name(name), m_type(type) {}

    const tov::utf8string& GetName() const { return m_name; }
    const tov::utf8string& GetType() const { return m_type; }
    // A second entry with the same key replaces the first.
    void AddEntry(const ExtraDataEntry& entry) { m_entries.insert_or_assign(entry.key, entry); }
    const EntryMap& GetEntries() const { return m_entries; }
    // Null when the key is absent.
    const ExtraDataEntry* FindEntry(const tov::utf8string& key) const {
        auto found = m_entries.find(key);
        return found != m_entries.end() ? &found->second : nullptr;
    }

private:
    tov::utf8string m_name;
    tov::utf8string m_type;
    EntryMap m_entries;
};

using ExtraDataPtr = tov::SmartPointer<ExtraData>;

}  // namespace tun
