// Class records: built once by static initialisers, only read afterwards.
#include "tov/Object/ClassInfo.h"

namespace tov {

// The builder fills the record through AddInterface, starting at offset 0; a null builder leaves
// it empty, so every lookup fails.
ClassInfo::ClassInfo(Builder builder) {
    m_count = 0;
    if (builder != nullptr) builder(*this, 0);
}

void ClassInfo::AddInterface(const char* name, ClassID id, int32_t thisOffset,
                             const ClassInfo* info) {
    // The first entry for an id wins: a base reached by two paths keeps the offset of the first.
    if (HasClass(id) || m_count >= kMaxEntries) return;
    m_entries[m_count++] = ClassInfoEntry{id, name, info, thisOffset};
}

bool ClassInfo::HasClass(ClassID id) const {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].id == id) return true;
    }
    return false;
}

void* ClassInfo::GetInterface(ClassID id, const void* object) const {
    for (uint32_t i = 0; i < m_count; ++i) {
        if (m_entries[i].id == id) {
            // Checked before the offset is added, since null plus 8 would pass for a found
            // interface.
            if (object == nullptr) return nullptr;
            return const_cast<char*>(static_cast<const char*>(object)) + m_entries[i].thisOffset;
        }
    }
    return nullptr;
}

bool ClassInfo::QueryInterface(const void* object, ClassID id, void** out) const {
    void* found = GetInterface(id, object);
    // Written on failure too, as null; no reference is counted here.
    if (out != nullptr) *out = found;
    return found != nullptr;
}

}  // namespace tov
