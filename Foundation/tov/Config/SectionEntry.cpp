// Configuration values: link resolution and the bookkeeping that keeps the
// dependents lists free of entries that no longer exist.
#include "tov/Config/SectionEntry.h"

#include <algorithm>

#include "tov/Config/ConfigSection.h"

namespace tov {
namespace {

// Resolves configuration values and keeps a two-sided record of which entries refer to which.
// GetValue follows links from entry to entry until it meets a plain value or the hop limit.
// AddReference writes each pair into both entries' lists, and Detach, which the destructor runs,
// takes the entry out of both sides, because the lists hold bare pointers that would otherwise
// dangle.
template <typename List>
void EraseFrom(List& list, const SectionEntry* entry) {
    list.erase(std::remove(list.begin(), list.end(), entry), list.end());
}

}  // namespace

TOV_IMPLEMENT_CLASS(SectionEntry, ISectionEntry)

SectionEntry::SectionEntry(const utf8string& text, int32_t priority, IConfigSource* source,
                           bool isLink, SectionEntry* target)
    : m_isLink(isLink),
      m_target(isLink ? target : nullptr),
      m_value(text),
      m_raw(text),
      m_priority(priority),
      m_source(source) {}

SectionEntry::~SectionEntry() {
    Detach();
}

const utf8string& SectionEntry::GetValue() const {
    m_read = true;
    // Targets are followed through ResolveValue, so reading a link marks the link itself as read
    // and leaves its target unmarked.
    return ResolveValue(0);
}

const utf8string& SectionEntry::ResolveValue(int32_t hops) const {
    if (!m_isLink) return m_value;
    // Twenty links in a row still reach a plain value, since that test comes first; a twenty-first
    // link reads as empty, as do two links that name each other.
    if (hops >= kMaxLinkHops) return utf8string::EmptyString();
    const SectionEntry* target = m_target.Get();
    if (target == nullptr) {
        const ConfigSection* root = GetConfigRoot();
        // The found entry is not stored, so the name is looked up again on each read.
        if (root != nullptr) target = root->FindValue(m_value);
    }
    return target != nullptr ? target->ResolveValue(hops + 1) : utf8string::EmptyString();
}

int32_t SectionEntry::GetSourcePriority() const {
    return m_source ? m_source->GetPriority() : m_priority;
}

int32_t SectionEntry::GetSourceType() const {
    return m_source ? m_source->GetSourceType() : 0;
}

const utf8string& SectionEntry::GetSourceName() const {
    return m_source ? m_source->GetName() : utf8string::EmptyString();
}

utf8string SectionEntry::GetSourceDescription() const {
    return m_source ? m_source->GetDescription() : utf8string();
}

bool SectionEntry::HasDependent(const SectionEntry* entry) const {
    return std::find(m_dependents.begin(), m_dependents.end(), entry) != m_dependents.end();
}

void SectionEntry::AddReference(SectionEntry* referenced) {
    if (referenced == nullptr || referenced->HasDependent(this)) return;
    referenced->m_dependents.push_back(this);
    m_references.push_back(referenced);
}

void SectionEntry::DropReferences() {
    EntryList references;
    references.swap(m_references);
    for (SectionEntry* referenced : references) EraseFrom(referenced->m_dependents, this);
}

void SectionEntry::Detach() {
    DropReferences();
    EntryList dependents;
    dependents.swap(m_dependents);
    for (SectionEntry* dependent : dependents) EraseFrom(dependent->m_references, this);
    m_target = nullptr;
}

}  // namespace tov
