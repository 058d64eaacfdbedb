// Device and control records of the input system.
#include "engine/input/KyInputDeviceInfo.h"

#include <cstring>

#include "tov/Memory/Memory.h"

// Keeps the names and controls that describe a device and owns the memory of both. Names go
// through KyInputCopyName, so a stored name is a separate block released with tov::Free, and an
// empty name is stored as null. AddControlInfo turns duplicates away and counts the controls it
// accepts by kind.
const KyRTTI KyInputDeviceInfo::ms_RTTI("KyInputDeviceInfo", nullptr);

char* KyInputCopyName(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    // The extra byte is for the terminator. A failed allocation also answers null, which callers
    // cannot tell from an empty name.
    const size_t size = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(tov::Malloc(size));
    if (copy != nullptr) std::memcpy(copy, name, size);
    return copy;
}

KyInputControlInfo::KyInputControlInfo(int32_t index, const char* name, int32_t kind,
                                       uint32_t flags, uint32_t objectType)
    : m_index(index),
      m_name(KyInputCopyName(name)),
      m_kind(kind),
      m_flags(flags),
      m_objectType(objectType) {}

KyInputControlInfo::~KyInputControlInfo() {
    tov::Free(m_name);
}

KyInputDeviceInfo::KyInputDeviceInfo(int32_t kind, int32_t port, int32_t slot)
    : m_kind(kind), m_port(port), m_slot(slot) {}

KyInputDeviceInfo::~KyInputDeviceInfo() {
    tov::Free(m_productName);
    tov::Free(m_instanceName);
    while (!m_controls.IsEmpty()) delete m_controls.RemoveHead();
}

void KyInputDeviceInfo::SetProductName(const char* name) {
    // The old name is freed first, so a failed copy leaves the device without a name.
    tov::Free(m_productName);
    m_productName = KyInputCopyName(name);
}

void KyInputDeviceInfo::SetInstanceName(const char* name) {
    tov::Free(m_instanceName);
    m_instanceName = KyInputCopyName(name);
}

bool KyInputDeviceInfo::AddControlInfo(KyInputControlInfo* control) {
    if (control == nullptr) return false;
    for (auto* node = m_controls.GetHead(); node != nullptr; node = node->next) {
        const KyInputControlInfo* listed = node->item;
        const char* a = listed->GetName();
        const char* b = control->GetName();
        // Two unnamed controls count as having the same name; strcmp is reached only when both
        // names are set.
        const bool sameName = (a == nullptr && b == nullptr) ||
                              (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
        if (sameName && listed->GetKind() == control->GetKind() &&
            listed->GetFlags() == control->GetFlags()) {
            return false;
        }
    }
    if (!m_controls.AddTail(control)) return false;
    // Counted only after the append succeeded, so a refused control changes no count. A control of
    // another kind is listed but not counted.
    switch (control->GetKind()) {
        case KyInputControlInfo::kButton: ++m_buttonCount; break;
        case KyInputControlInfo::kAxis: ++m_axisCount; break;
        case KyInputControlInfo::kPov: ++m_povCount; break;
        default: break;
    }
    return true;
}
