// One value of the configuration tree: its raw and expanded text, the source
// and priority that set it, and the values whose text refers to it.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Config/IConfigSource.h"
#include "tov/Config/ISectionEntry.h"
#include "tov/Object/SmartPointer.h"

namespace tov {

class ConfigSection;

class SectionEntry : public ISectionEntry {
    TOV_DECLARE_CLASS(SectionEntry, 0xE0000018)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // A link resolving through more links than this reads as empty, so that
    // links that end up naming each other cannot recurse without end.
    static constexpr int32_t kMaxLinkHops = 20;

    SectionEntry(const utf8string& text, int32_t priority, IConfigSource* source, bool isLink,
                 SectionEntry* target);
    // Leaves every dependents list it is on, and its dependents leave it.
    ~SectionEntry() override;
    SectionEntry(const SectionEntry&) = delete;
    SectionEntry& operator=(const SectionEntry&) = delete;

    const utf8string& GetValue() const override;
    int32_t GetPriority() const override { return m_priority; }
    int32_t GetSourcePriority() const override;
    int32_t GetSourceType() const override;
    const utf8string& GetSourceName() const override;
    utf8string GetSourceDescription() const override;

    bool IsLink() const { return m_isLink; }
    SectionEntry* GetTarget() const { return m_target.Get(); }
    // The text as the source gave it.
    const utf8string& GetRaw() const { return m_raw; }
    IConfigSource* GetSource() const { return m_source.Get(); }
    size_t GetDependentCount() const { return m_dependents.size(); }
    bool HasDependent(const SectionEntry* entry) const;
    // True once anyone asked for the value (GetValue): a setting nobody
    // read is one the program does not know.
    bool WasRead() const { return m_read; }

private:
    friend class ConfigSection;
    using EntryList = std::vector<SectionEntry*, StdAllocator<SectionEntry*>>;

    const utf8string& ResolveValue(int32_t hops) const;
    // Records that this entry's text refers to `referenced` (once).
    void AddReference(SectionEntry* referenced);
    // Forgets every entry this one refers to.
    void DropReferences();
    // Leaves the dependency lists on both sides and drops the link target:
    // for an entry that leaves the tree.
    void Detach();

    bool m_isLink;
    SmartPointer<SectionEntry> m_target;
    utf8string m_value;
    utf8string m_raw;
    int32_t m_priority;
    SmartPointer<IConfigSource> m_source;
    // Entries whose text refers to this one, and the entries this one's text
    // refers to. Not counted; each pair is recorded on both sides so that an
    // entry that goes can leave every list it is on.
    EntryList m_dependents;
    EntryList m_references;
    mutable bool m_read = false;
};

}  // namespace tov
