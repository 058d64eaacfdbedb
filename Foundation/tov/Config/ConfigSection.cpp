// The configuration tree: paths, unique names, priorities, reference
// expansion and printing.
#include "tov/Config/ConfigSection.h"

#include <cstdarg>
#include <set>
#include <string_view>
#include <vector>

#include "tov/Config/ConfigProblem.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

namespace tov {
namespace {

ConfigSection* g_configRoot = nullptr;

// Far beyond any setting, small enough that no file can make a value exhaust
// memory.
constexpr size_t kMaxExpandedValueBytes = 0x10000;
// How much of a text a problem report quotes.
constexpr int kQuotedBytes = 80;

std::string_view View(const utf8string& text) {
    return std::string_view(text.data(), text.size());
}

utf8string Text(std::string_view bytes) {
    return utf8string(bytes);
}

bool HasRefusedCharacter(const utf8string& path) {
    return View(path).find_first_of("=>") != std::string_view::npos;
}

bool NeedsNumber(const utf8string& name) {
    return name.empty() || View(name).find('#') != std::string_view::npos;
}

template <typename Map>
utf8string MakeUniqueName(const Map& siblings, const utf8string& name, int32_t& firstUntaken) {
    std::string_view view = View(name);
    const size_t hash = view.find('#');
    const std::string_view prefix = hash == std::string_view::npos ? view : view.substr(0, hash);
    const std::string_view suffix =
        hash == std::string_view::npos ? std::string_view() : view.substr(hash + 1);
    for (int32_t number = firstUntaken > 1 ? firstUntaken : 1;; ++number) {
        utf8string candidate(utf8string::kFormatted, "%.*s%i%.*s", static_cast<int>(prefix.size()),
                             prefix.data(), number, static_cast<int>(suffix.size()), suffix.data());
        if (siblings.find(candidate) == siblings.end()) {
            firstUntaken = number;
            return candidate;
        }
    }
}

bool IsTrueText(const utf8string& text) {
    return text.icompare("true") == 0 || text == "1";
}
bool IsFalseText(const utf8string& text) {
    return text.icompare("false") == 0 || text == "0";
}

utf8string DescriptionOrUnknown(const IConfigSource* source) {
    return source != nullptr ? source->GetDescription() : utf8string("UNKNOWN");
}

void WriteFormatted(File* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteFormatted(File* file, const char* format, ...) {
    utf8string text;
    va_list arguments;
    va_start(arguments, format);
    text.vsprintf(format, arguments);
    va_end(arguments);
    file->Write(text.data(), static_cast<uint32_t>(text.size()));
}

// The section a dependent's references are resolved from when a change
// reaches it: the one its own source resolves against, so that a value read
// from an included file keeps resolving inside that file's section. Null when
// that source's section has left the tree: the text then stays as it is.
ConfigSection* ResolutionRootOf(const SectionEntry* entry, ConfigSection* fallback) {
    const IConfigSource* source = entry->GetSource();
    if (source != nullptr) return source->GetTargetSection();
    return g_configRoot != nullptr ? g_configRoot : fallback;
}

}  // namespace

ConfigSection* GetConfigRoot() {
    return g_configRoot;
}
void SetConfigRoot(ConfigSection* root) {
    g_configRoot = root;
}

ConfigSection::ConfigSection(ConfigSection* parent, const utf8string& name, IConfigSource* source,
                             ConfigSection* link)
    : m_parent(parent), m_name(name), m_source(source), m_link(link) {}

ConfigSection::~ConfigSection() {
    for (auto& child : m_sections) {
        if (child.second->m_parent == this) child.second->m_parent = nullptr;
    }
}

// Links always point at sections that existed before them, so a chain of
// links ends.
ConfigSection* ConfigSection::Forwarded() {
    ConfigSection* section = this;
    while (section->m_link) section = section->m_link.Get();
    return section;
}

const ConfigSection* ConfigSection::Forwarded() const {
    return const_cast<ConfigSection*>(this)->Forwarded();
}

const utf8string& ConfigSection::GetName() const {
    return Forwarded()->m_name;
}
ConfigSection* ConfigSection::GetParent() {
    return Forwarded()->m_parent;
}
const ConfigSection* ConfigSection::GetParent() const {
    return Forwarded()->m_parent;
}

ConfigSection::SectionMap::const_iterator ConfigSection::BeginSections() const {
    return Forwarded()->m_sections.begin();
}
ConfigSection::SectionMap::const_iterator ConfigSection::EndSections() const {
    return Forwarded()->m_sections.end();
}
ConfigSection::ValueMap::const_iterator ConfigSection::BeginValues() const {
    return Forwarded()->m_values.begin();
}
ConfigSection::ValueMap::const_iterator ConfigSection::EndValues() const {
    return Forwarded()->m_values.end();
}

ConfigSection* ConfigSection::FindSection(const utf8string& path) {
    // A walk rather than recursion: a path from the command line may be long.
    ConfigSection* section = Forwarded();
    std::string_view rest = View(path);
    for (;;) {
        const size_t dot = rest.find('.');
        auto found = section->m_sections.find(Text(rest.substr(0, dot)));
        if (found == section->m_sections.end()) return nullptr;
        if (dot == std::string_view::npos) return found->second.Get();
        section = found->second->Forwarded();
        rest = rest.substr(dot + 1);
    }
}

const ConfigSection* ConfigSection::FindSection(const utf8string& path) const {
    return const_cast<ConfigSection*>(this)->FindSection(path);
}

SectionEntry* ConfigSection::FindValue(const utf8string& path) {
    ConfigSection* section = Forwarded();
    std::string_view view = View(path);
    const size_t dot = view.rfind('.');
    if (dot != std::string_view::npos) {
        section = section->FindSection(Text(view.substr(0, dot)));
        if (section == nullptr) return nullptr;
        section = section->Forwarded();
        view = view.substr(dot + 1);
    }
    auto found = section->m_values.find(Text(view));
    return found != section->m_values.end() ? found->second.Get() : nullptr;
}

const SectionEntry* ConfigSection::FindValue(const utf8string& path) const {
    return const_cast<ConfigSection*>(this)->FindValue(path);
}

bool ConfigSection::GetValue(const utf8string& path, utf8string& out) const {
    const SectionEntry* entry = FindValue(path);
    if (entry == nullptr) return false;
    out = entry->GetValue();
    return true;
}

utf8string ConfigSection::GetValueString(const utf8string& path) const {
    const SectionEntry* entry = FindValue(path);
    return entry != nullptr ? entry->GetValue() : utf8string();
}

bool ConfigSection::IsTrue(const utf8string& path, bool defaultValue) const {
    const SectionEntry* entry = FindValue(path);
    return entry != nullptr ? IsTrueText(entry->GetValue()) : defaultValue;
}

bool ConfigSection::IsFalse(const utf8string& path, bool defaultValue) const {
    const SectionEntry* entry = FindValue(path);
    return entry != nullptr ? IsFalseText(entry->GetValue()) : defaultValue;
}

int32_t ConfigSection::GetSourceType() const {
    const IConfigSource* source = Forwarded()->m_source.Get();
    return source != nullptr ? source->GetSourceType() : 0;
}

const utf8string& ConfigSection::GetSourceName() const {
    const IConfigSource* source = Forwarded()->m_source.Get();
    return source != nullptr ? source->GetName() : utf8string::EmptyString();
}

utf8string ConfigSection::GetSourceDescription() const {
    const IConfigSource* source = Forwarded()->m_source.Get();
    return source != nullptr ? source->GetDescription() : utf8string();
}

ConfigSection* ConfigSection::AddSection(const utf8string& path, IConfigSource* source) {
    return AddSectionPath(path, source, nullptr);
}

ConfigSection* ConfigSection::AddSectionLink(const utf8string& path, ConfigSection* target,
                                             IConfigSource* source) {
    return AddSectionPath(path, source, target);
}

ConfigSection* ConfigSection::AddSectionPath(const utf8string& path, IConfigSource* source,
                                             ConfigSection* linkTarget) {
    if (HasRefusedCharacter(path)) return nullptr;
    ConfigSection* section = Forwarded();
    std::string_view rest = View(path);
    for (;;) {
        const size_t dot = rest.find('.');
        const bool last = dot == std::string_view::npos;
        utf8string name = Text(rest.substr(0, dot));
        if (NeedsNumber(name)) name = section->MakeUniqueSectionName(name);
        auto found = section->m_sections.find(name);
        if (found == section->m_sections.end()) {
            SmartPointer<ConfigSection> created(
                new ConfigSection(section, name, source, last ? linkTarget : nullptr));
            found = section->m_sections.emplace(name, created).first;
        }
        if (last) return found->second.Get();
        section = found->second->Forwarded();
        rest = rest.substr(dot + 1);
    }
}

bool ConfigSection::SetValue(ConfigSection* root, const utf8string& path, const utf8string& text,
                             int32_t priority, IConfigSource* source) {
    return SetEntry(root, path, text, false, nullptr, priority, source);
}

bool ConfigSection::SetLink(ConfigSection* root, const utf8string& path, const utf8string& text,
                            SectionEntry* target, int32_t priority, IConfigSource* source) {
    return SetEntry(root, path, text, true, target, priority, source);
}

bool ConfigSection::SetEntry(ConfigSection* root, const utf8string& path, const utf8string& text,
                             bool isLink, SectionEntry* target, int32_t priority,
                             IConfigSource* source) {
    if (HasRefusedCharacter(path)) return false;
    ConfigSection* section = Forwarded();
    std::string_view view = View(path);
    const size_t dot = view.rfind('.');
    if (dot != std::string_view::npos) {
        section = section->AddSection(Text(view.substr(0, dot)), source);
        if (section == nullptr) return false;
        section = section->Forwarded();
        view = view.substr(dot + 1);
    }
    utf8string name = Text(view);
    if (NeedsNumber(name)) name = section->MakeUniqueValueName(name);

    SmartPointer<SectionEntry> entry;
    auto found = section->m_values.find(name);
    if (found != section->m_values.end()) {
        entry = found->second;
        // A lower priority keeps what is there; that still counts as done.
        if (priority < entry->m_priority) return true;
        entry->m_raw = text;
        entry->m_value = text;
        entry->m_priority = priority;
        entry->m_source = source;
        entry->m_isLink = isLink;
        entry->m_target = isLink ? target : nullptr;
    } else {
        entry = new SectionEntry(text, priority, source, isLink, target);
        section->m_values.emplace(name, entry);
    }
    (root != nullptr ? root : this)->ExpandReferences(entry, 0);
    return true;
}

utf8string ConfigSection::MakeUniqueValueName(const utf8string& name) const {
    const ConfigSection* section = Forwarded();
    return MakeUniqueName(section->m_values, name, section->m_valueNumberHints[name]);
}

utf8string ConfigSection::MakeUniqueSectionName(const utf8string& name) const {
    const ConfigSection* section = Forwarded();
    return MakeUniqueName(section->m_sections, name, section->m_sectionNumberHints[name]);
}

void ConfigSection::ExpandReferences(SectionEntry* entry, int32_t depth) {
    if (entry == nullptr || depth > kMaxReferenceDepth) return;
    // The text is rebuilt from the raw text, so the references of an earlier
    // text are forgotten first and only the current ones recorded.
    if (depth == 0) entry->DropReferences();
    utf8string text = entry->m_raw;
    bool substituted = false;
    size_t start = View(text).find("$(");
    while (start != std::string_view::npos) {
        const size_t close = View(text).find(')', start + 2);
        if (close == std::string_view::npos) break;
        const utf8string name = Text(View(text).substr(start + 2, close - start - 2));
        SectionEntry* referenced = FindValue(name);
        if (referenced == nullptr) {
            // An empty stand-in, so that setting the value later reaches the
            // text that refers to it.
            SetValue(this, name, utf8string(), kPlaceholderPriority, entry->m_source);
            referenced = FindValue(name);
        }
        if (referenced == nullptr) {
            start = View(text).find("$(", close + 1);
            continue;
        }
        if (depth == 0) entry->AddReference(referenced);
        // A copy: the entry may refer to itself.
        const utf8string replacement = referenced->GetValue();
        // Values that repeat references to each other double at every level;
        // past the bound the rest of the text stays as written.
        if (text.size() - (close + 1 - start) + replacement.size() > kMaxExpandedValueBytes) {
            ReportConfigProblem(kLogErr1,
                                "Config: \"%.*s\" grows past %zu bytes when expanded; the "
                                "references from \"$(%.*s)\" on are kept as written",
                                kQuotedBytes, entry->m_raw.c_str(), kMaxExpandedValueBytes,
                                kQuotedBytes, name.c_str());
            break;
        }
        utf8string expanded = Text(View(text).substr(0, start));
        expanded += replacement;
        expanded += View(text).substr(close + 1);
        text.swap(expanded);
        substituted = true;
        // Text that came from the referenced value is not expanded again.
        start = View(text).find("$(", start + replacement.size());
    }
    entry->m_value.swap(text);
    if (entry->m_isLink && substituted) entry->m_target = FindValue(entry->m_value);
    UpdateDependents(entry, depth);
}

void ConfigSection::UpdateDependents(SectionEntry* entry, int32_t depth) {
    // Dependents are expanded here for the change at the top only: values that
    // refer to each other in layers reach one value along many paths, and a
    // walk per path would take time doubling with every layer.
    if (entry == nullptr || depth != 0 || entry->m_dependents.empty()) return;
    struct Affected {
        SectionEntry* entry;
        ConfigSection* root;
        int32_t level;
    };
    std::vector<Affected, StdAllocator<Affected>> affected;
    std::set<const SectionEntry*, std::less<const SectionEntry*>, StdAllocator<const SectionEntry*>>
        seen;
    // Everything within reach, nearest first, each with the section it
    // resolves against. The changed value itself is not marked: a cycle
    // brings it back like any other dependent.
    affected.push_back({entry, this, 0});
    for (size_t i = 0; i < affected.size(); ++i) {
        if (affected[i].level >= kMaxReferenceDepth) continue;
        for (SectionEntry* dependent : affected[i].entry->m_dependents) {
            if (!seen.insert(dependent).second) continue;
            ConfigSection* root = ResolutionRootOf(dependent, affected[i].root);
            if (root != nullptr) affected.push_back({dependent, root, affected[i].level + 1});
        }
    }
    // Expanding may add placeholders and so entries to lists, but destroys
    // none, so the pointers stay valid. Passes repeat until the texts settle:
    // one pass when the values form no cycle.
    for (int32_t pass = 0; pass < kMaxReferenceDepth; ++pass) {
        bool changed = false;
        for (size_t i = 1; i < affected.size(); ++i) {
            SectionEntry* dependent = affected[i].entry;
            const utf8string before = dependent->m_value;
            affected[i].root->ExpandReferences(dependent, affected[i].level);
            changed = changed || !(dependent->m_value == before);
        }
        if (!changed) break;
    }
}

utf8string ConfigSection::GetFullName(const utf8string& prefix) const {
    const ConfigSection* section = Forwarded();
    if (section->m_parent == nullptr) {
        return prefix.empty() ? utf8string("Root") : prefix + ".Root";
    }
    return section->m_parent->GetFullName(prefix) + '.' + section->m_name;
}

utf8string ConfigSection::GetPathFromRoot() const {
    std::vector<const ConfigSection*> chain;
    for (const ConfigSection* section = this; section->m_parent != nullptr;
         section = section->m_parent) {
        chain.push_back(section);
    }
    utf8string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += '.';
        path += (*it)->m_name;
    }
    return path;
}

void ConfigSection::Print(File* file, const utf8string& name, const utf8string& prefix,
                          bool nested) const {
    if (file == nullptr) return;
    const utf8string fullName = name.empty() ? m_name : name + '.' + m_name;
    const char open = nested ? '{' : '[';
    const char close = nested ? '}' : ']';
    if (m_link) {
        WriteFormatted(file, "%s; %s\n", prefix.c_str(), DescriptionOrUnknown(m_source).c_str());
        WriteFormatted(file, "%s%c%s%c%s%c\n", prefix.c_str(), open, fullName.c_str(), '>',
                       m_link->GetPathFromRoot().c_str(), close);
        return;
    }
    const bool heading = !fullName.empty();
    utf8string innerPrefix = prefix;
    if (heading) {
        WriteFormatted(file, "%s; %s\n", prefix.c_str(), DescriptionOrUnknown(m_source).c_str());
        if (nested) {
            WriteFormatted(file, "%s%c %s\n", prefix.c_str(), open, m_name.c_str());
            innerPrefix += "  ";
        } else {
            WriteFormatted(file, "%s%c%s%c\n", prefix.c_str(), open, fullName.c_str(), close);
        }
    }
    for (const auto& [valueName, entry] : m_values) {
        WriteFormatted(file, "%s; Priority: %i %s\n", innerPrefix.c_str(), entry->m_priority,
                       DescriptionOrUnknown(entry->m_source).c_str());
        WriteFormatted(file, "%s%s %c %s\n", innerPrefix.c_str(), valueName.c_str(),
                       entry->m_isLink ? '>' : '=', entry->m_value.c_str());
    }
    for (const auto& child : m_sections) child.second->Print(file, fullName, innerPrefix, nested);
    if (nested && heading) WriteFormatted(file, "%s%c\n", prefix.c_str(), close);
}

bool ConfigSection::IsWithin(const ConfigSection* root) const {
    for (const ConfigSection* section = this; section != nullptr; section = section->m_parent) {
        if (section == root) return true;
    }
    return false;
}

bool ConfigSection::DetachChildIfFrom(SectionMap::iterator& it, IConfigSource* source,
                                      SmartPointer<ConfigSection>* removed) {
    if (it->second->m_source.Get() != source) return false;
    *removed = it->second;
    (*removed)->m_parent = nullptr;
    it = m_sections.erase(it);
    m_sectionNumberHints.clear();
    return true;
}

void ConfigSection::RemoveValuesFrom(IConfigSource* source) {
    for (auto it = m_values.begin(); it != m_values.end();) {
        if (it->second->m_source.Get() == source) {
            it->second->Detach();
            it = m_values.erase(it);
            m_valueNumberHints.clear();
        } else {
            ++it;
        }
    }
}

void ConfigSection::Clear() {
    m_valueNumberHints.clear();
    m_sectionNumberHints.clear();
    for (auto& value : m_values) value.second->Detach();
    for (auto& child : m_sections) {
        child.second->Clear();
        child.second->m_parent = nullptr;
    }
    ValueMap values;
    SectionMap sections;
    values.swap(m_values);
    sections.swap(m_sections);
    m_link = nullptr;
}

}  // namespace tov
