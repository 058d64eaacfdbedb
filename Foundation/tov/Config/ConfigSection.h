// A section of the configuration tree: named child sections and values,
// the source that created it, and optionally a link to a section it stands for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "tov/Config/IConfigSection.h"
#include "tov/Config/IConfigSource.h"
#include "tov/Config/SectionEntry.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class File;

class ConfigSection : public IConfigSection {
public:
    using SectionMap =
        std::map<utf8string, SmartPointer<ConfigSection>, std::less<utf8string>,
                 StdAllocator<std::pair<const utf8string, SmartPointer<ConfigSection>>>>;
    using ValueMap =
        std::map<utf8string, SmartPointer<SectionEntry>, std::less<utf8string>,
                 StdAllocator<std::pair<const utf8string, SmartPointer<SectionEntry>>>>;

    // References nest at most this deep, and a change reaches values built
    // from it at most this many levels away.
    static constexpr int32_t kMaxReferenceDepth = 20;
    // The priority of a value created because a reference named it.
    static constexpr int32_t kPlaceholderPriority = static_cast<int32_t>(0x80000001u);

    ConfigSection() = default;
    ConfigSection(ConfigSection* parent, const utf8string& name, IConfigSource* source,
                  ConfigSection* link);
    ~ConfigSection() override;

    // Every operation below except Print and the last group first goes to the
    // section this one links to, when it is a link.
    const utf8string& GetName() const;
    ConfigSection* GetParent();
    const ConfigSection* GetParent() const;
    SectionMap::const_iterator BeginSections() const;
    SectionMap::const_iterator EndSections() const;
    ValueMap::const_iterator BeginValues() const;
    ValueMap::const_iterator EndValues() const;

    // Dotted paths below this section; null when a part is missing.
    ConfigSection* FindSection(const utf8string& path);
    const ConfigSection* FindSection(const utf8string& path) const;
    SectionEntry* FindValue(const utf8string& path);
    const SectionEntry* FindValue(const utf8string& path) const;

    bool GetValue(const utf8string& path, utf8string& out) const;
    utf8string GetValueString(const utf8string& path) const;
    bool IsTrue(const utf8string& path, bool defaultValue) const;
    bool IsFalse(const utf8string& path, bool defaultValue) const;

    int32_t GetSourceType() const;
    const utf8string& GetSourceName() const;
    utf8string GetSourceDescription() const;

    // Takes or creates each section of the path; a part that is empty or
    // holds '#' gets the first free number. Null for a path holding '=' or '>'.
    ConfigSection* AddSection(const utf8string& path, IConfigSource* source);
    // Sets the value at the path (sections created as needed) unless a value
    // of higher priority is there; references in the text are resolved from
    // `root`. False for a path holding '=' or '>'.
    bool SetValue(ConfigSection* root, const utf8string& path, const utf8string& text,
                  int32_t priority, IConfigSource* source);
    // As SetValue; the value is a link to `target` (text: the target's path).
    bool SetLink(ConfigSection* root, const utf8string& path, const utf8string& text,
                 SectionEntry* target, int32_t priority, IConfigSource* source);
    // As AddSection; a section created for the last part links to `target`.
    ConfigSection* AddSectionLink(const utf8string& path, ConfigSection* target,
                                  IConfigSource* source);

    // Writes the section in the configuration text syntax: flat "[a.b]"
    // headings, or nested "{ b" ... "}" blocks.
    void Print(File* file, const utf8string& name, const utf8string& prefix, bool nested) const;
    // "Root" (or prefix + ".Root") for the root, else the parent's + '.' + name.
    utf8string GetFullName(const utf8string& prefix = utf8string()) const;
    utf8string MakeUniqueValueName(const utf8string& name) const;
    utf8string MakeUniqueSectionName(const utf8string& name) const;
    // Called on the section references are resolved from: rebuilds the
    // entry's text from its raw text; at depth 0 then its dependents' texts,
    // each value within reach expanded once per pass, not once per path.
    void ExpandReferences(SectionEntry* entry, int32_t depth);
    void UpdateDependents(SectionEntry* entry, int32_t depth);

    // ---- The section itself, never forwarded.
    IConfigSource* GetSource() const { return m_source.Get(); }
    ConfigSection* GetLink() const { return m_link.Get(); }
    // True when following the parents from here reaches `root`.
    bool IsWithin(const ConfigSection* root) const;
    // Takes every child section created by the source (with all it holds) and
    // every value it set out of this subtree. The sections taken out are
    // appended to `removed`, detached but not yet cleared.
    template <typename Container>
    void RemoveSourceContent(IConfigSource* source, Container& removed);
    // Drops everything the section holds, below it too, and its link: breaks
    // the count cycles that links can make once a subtree leaves the tree.
    void Clear();

private:
    ConfigSection* Forwarded();
    const ConfigSection* Forwarded() const;
    ConfigSection* AddSectionPath(const utf8string& path, IConfigSource* source,
                                  ConfigSection* linkTarget);
    bool SetEntry(ConfigSection* root, const utf8string& path, const utf8string& text, bool isLink,
                  SectionEntry* target, int32_t priority, IConfigSource* source);
    bool DetachChildIfFrom(SectionMap::iterator& it, IConfigSource* source,
                           SmartPointer<ConfigSection>* removed);
    void RemoveValuesFrom(IConfigSource* source);
    // ".a.b": each name from the root down, preceded by '.'.
    utf8string GetPathFromRoot() const;

    ConfigSection* m_parent = nullptr;
    utf8string m_name;
    SectionMap m_sections;
    ValueMap m_values;
    // Per "#" pattern (values and sections apart): every number below the
    // one kept here is taken, so a long run of numbered names is not searched
    // from 1 each time. Emptied whenever a name leaves the maps.
    using NumberHints = std::map<utf8string, int32_t, std::less<utf8string>,
                                 StdAllocator<std::pair<const utf8string, int32_t>>>;
    mutable NumberHints m_valueNumberHints;
    mutable NumberHints m_sectionNumberHints;
    SmartPointer<IConfigSource> m_source;
    SmartPointer<ConfigSection> m_link;
};

// The root that links without a bound target look their path up from, and
// that values set without a source resolve against when a change reaches
// them. The configuration manager publishes its root here.
ConfigSection* GetConfigRoot();
void SetConfigRoot(ConfigSection* root);

template <typename Container>
void ConfigSection::RemoveSourceContent(IConfigSource* source, Container& removed) {
    for (auto it = m_sections.begin(); it != m_sections.end();) {
        SmartPointer<ConfigSection> taken;
        if (DetachChildIfFrom(it, source, &taken)) {
            removed.push_back(taken);
        } else {
            it->second->RemoveSourceContent(source, removed);
            ++it;
        }
    }
    RemoveValuesFrom(source);
}

}  // namespace tov
