// The external sources a posting names: one block in the default pool that
// the posting, its playing id and its playing instances share by reference.
//
// Thread safety: AddRef and Release are atomic; the entries are read-only
// after Create.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/core/AuTypes.h"

class CAuSourceDescriptor;

// One external source as the game describes it.
struct AuExternalSourceInfo {
    uint32_t externalSrcCookie = 0;     // matches the cookie of a source in the project
    uint32_t codecId = 0;               // plug-in id of the codec that decodes it
    const wchar_t* fileName = nullptr;  // streamed file, or null when in memory
    void* mediaPointer = nullptr;       // media in memory, or null
    uint32_t mediaSize = 0;             // bytes at mediaPointer
    uint32_t fileId = 0;                // streamed by id when no file name is given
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

// A sound whose samples the game hands over at each post names a codec of
// this range; the description's file id is then the cookie to match.
constexpr uint32_t AuExternalCodecFirst = 0x80000;
constexpr uint32_t AuExternalCodecLast = 0x8FFFF;
bool AuIsExternalSource(const CAuSourceDescriptor& source);

// The description an instance of `source` plays. `out` stays null for a
// source that is not external; else it is a copy of `source` (default pool,
// the caller owns it) with the first entry of `sources` whose cookie
// matches put in: its file by name, its media in memory, or its file by id,
// in that order of preference. An entry that gives none of them is passed
// over. AU_Fail when no entry matches (or there are no sources),
// AU_InsufficientMemory when the copy or its file name cannot be made.
AURESULT AuResolveExternalSource(const CAuSourceDescriptor& source,
                                 const AuExternalSourceArray* sources, CAuSourceDescriptor*& out);
