// The shared block of external sources of one posting.
#include "audio/engine/core/ExternalSources.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"

AuExternalSourceArray* AuExternalSourceArray::Create(uint32_t count,
                                                     const AuExternalSourceInfo* sources) {
    if (count == 0 || sources == nullptr) return nullptr;
    size_t size = sizeof(AuExternalSourceArray) + sizeof(AuExternalSourceInfo) * count;
    void* memory = AU::MemoryMgr::Malloc(g_DefaultPoolId, size);
    if (memory == nullptr) return nullptr;
    auto* array = new (memory) AuExternalSourceArray();
    array->m_count = count;
    AuExternalSourceInfo* entries = array->Entries();
    for (uint32_t i = 0; i < count; ++i) {
        entries[i] = sources[i];
        if (sources[i].fileName == nullptr) continue;
        size_t length = std::wcslen(sources[i].fileName) + 1;
        auto* name = static_cast<wchar_t*>(
            AU::MemoryMgr::Malloc(g_DefaultPoolId, length * sizeof(wchar_t)));
        if (name == nullptr) {
            array->FreeNames(i);
            array->~AuExternalSourceArray();
            AU::MemoryMgr::Free(g_DefaultPoolId, memory);
            return nullptr;
        }
        std::memcpy(name, sources[i].fileName, length * sizeof(wchar_t));
        entries[i].fileName = name;
    }
    return array;
}

void AuExternalSourceArray::FreeNames(uint32_t count) {
    AuExternalSourceInfo* entries = Entries();
    for (uint32_t i = 0; i < count; ++i) {
        if (entries[i].fileName != nullptr) {
            AU::MemoryMgr::Free(g_DefaultPoolId, const_cast<wchar_t*>(entries[i].fileName));
        }
    }
}

void AuExternalSourceArray::Release() {
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    FreeNames(m_count);
    this->~AuExternalSourceArray();
    AU::MemoryMgr::Free(g_DefaultPoolId, this);
}
