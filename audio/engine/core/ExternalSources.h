// The external sources a posting names: one block in the default pool that
// the posting, its playing id and its playing instances share by reference.
//
// Thread safety: AddRef and Release are atomic; the entries are read-only
// after Create.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/core/AuTypes.h"

// One external source as the game describes it.
struct AuExternalSourceInfo {
    uint32_t externalSrcCookie = 0;  // matches the cookie of a source in the project
    uint32_t codecId = 0;            // plug-in id of the codec that decodes it
    const wchar_t* fileName = nullptr;  // streamed file, or null when in memory
    void* mediaPointer = nullptr;    // media in memory, or null
    uint32_t mediaSize = 0;          // bytes at mediaPointer
    uint32_t fileId = 0;             // streamed by id when no file name is given
};

class AuExternalSourceArray {
public:
    // Copies the records and their file names; null when the pool cannot hold
    // the block or one name (nothing is left behind).
    static AuExternalSourceArray* Create(uint32_t count, const AuExternalSourceInfo* sources);

    void AddRef() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release frees the names and the block.
    void Release();

    uint32_t Count() const { return m_count; }
    const AuExternalSourceInfo& operator[](uint32_t index) const { return Entries()[index]; }

private:
    AuExternalSourceArray() = default;
    AuExternalSourceInfo* Entries() { return reinterpret_cast<AuExternalSourceInfo*>(this + 1); }
    const AuExternalSourceInfo* Entries() const {
        return reinterpret_cast<const AuExternalSourceInfo*>(this + 1);
    }
    void FreeNames(uint32_t count);

    std::atomic<uint32_t> m_refCount{1};
    uint32_t m_count = 0;
    uint64_t m_align = 0;  // keeps the entries that follow pointer-aligned
};
