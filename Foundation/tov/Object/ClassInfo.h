// Class ids and the static per-class records that QueryInterface walks.
#pragma once

#include <cstdint>

namespace tov {

using ClassID = uint32_t;

constexpr ClassID kIBaseClassID = 0xFFFFFFFFu;

class ClassInfo;

struct ClassInfoEntry {
    ClassID id;
    const char* name;
    const ClassInfo* info;  // the record of that class when it has its own
    int32_t thisOffset;     // added to the object's address to reach it
};

// One static record per class: the class itself first, then every interface
// and base class it can be viewed as, down to IBase.
class ClassInfo {
public:
    static constexpr uint32_t kMaxEntries = 32;
    using Builder = void (*)(ClassInfo& info, int32_t thisOffset);

    explicit ClassInfo(Builder builder);

    // Appends an entry unless one with that id is already there.
    void AddInterface(const char* name, ClassID id, int32_t thisOffset, const ClassInfo* info);
    bool HasClass(ClassID id) const;
    // The object's address plus the entry's offset, or null when id is absent.
    void* GetInterface(ClassID id, const void* object) const;

    uint32_t GetCount() const { return m_count; }
    const ClassInfoEntry& GetEntry(uint32_t index) const { return m_entries[index]; }

    // The body every class's QueryInterface shares.
    bool QueryInterface(const void* object, ClassID id, void** out) const;

private:
    uint32_t m_count = 0;
    ClassInfoEntry m_entries[kMaxEntries];
};

inline bool HasClass(const ClassInfo* info, ClassID id) {
    return info != nullptr && info->HasClass(id);
}

// Byte offset of Base inside Derived, for builders of classes with several
// interfaces at different addresses.
template <typename Derived, typename Base>
int32_t BaseOffset() {
    alignas(Derived) static char probe[sizeof(Derived)];
    Derived* derived = reinterpret_cast<Derived*>(probe);
    return static_cast<int32_t>(reinterpret_cast<char*>(static_cast<Base*>(derived)) - probe);
}

}  // namespace tov
