// The shared block of external sources of one posting.
#include "audio/engine/core/ExternalSources.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "audio/engine/objects/SourceDescriptor.h"

// Gives a posting its own copy of the game's external sources and later matches a project source
// to one of them. The block is a reference-counted header with the entries right behind it, while
// each file name is a separate allocation owned by its entry. Media in memory is not copied, only
// its address, so those bytes must outlive their use. Resolving clones the project's description
// and puts the matching entry's media in the clone, so the original stays unchanged.
AuExternalSourceArray* AuExternalSourceArray::Create(uint32_t count,
                                                     const AuExternalSourceInfo* sources) {
    if (count == 0 || sources == nullptr) return nullptr;
    // With 64-bit pointers the header is 16 bytes and an entry 32, so two sources need 16 + 64 =
    // 80 bytes.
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
        auto* name =
            static_cast<wchar_t*>(AU::MemoryMgr::Malloc(g_DefaultPoolId, length * sizeof(wchar_t)));
        if (name == nullptr) {
            // Only the entries before i own their names. Entry i still holds the game's pointer,
            // which must not be freed here.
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
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The names go first, as finding them needs the count and entries inside the block.
    FreeNames(m_count);
    this->~AuExternalSourceArray();
    AU::MemoryMgr::Free(g_DefaultPoolId, this);
}

bool AuIsExternalSource(const CAuSourceDescriptor& source) {
    const uint32_t codec = source.CodecId();
    return codec >= AuExternalCodecFirst && codec <= AuExternalCodecLast;
}

AURESULT AuResolveExternalSource(const CAuSourceDescriptor& source,
                                 const AuExternalSourceArray* sources, CAuSourceDescriptor*& out) {
    out = nullptr;
    if (!AuIsExternalSource(source)) return AU_Success;
    if (sources == nullptr) return AU_Fail;
    const uint32_t cookie = source.FileId();
    const bool secondFlag = (source.Flags() & CAuSourceDescriptor::kSecondFlag) != 0;
    const uint32_t carried =
        (secondFlag ? CAuSourceDescriptor::kSecondFlag : 0) | CAuSourceDescriptor::kExternal;
    for (uint32_t i = 0; i < sources->Count(); ++i) {
        const AuExternalSourceInfo& entry = (*sources)[i];
        // Several entries may share a cookie: one without a file name, media or file id is skipped
        // below and the search goes on to the next match.
        if (entry.externalSrcCookie != cookie) continue;
        const bool inMemory = entry.mediaPointer != nullptr && entry.mediaSize != 0;
        const bool byId = entry.fileId != 0 && entry.fileId != CAuSourceDescriptor::kUnset;
        if (entry.fileName == nullptr && !inMemory && !byId) continue;

        CAuSourceDescriptor* copy = source.Clone();
        if (copy == nullptr) return AU_InsufficientMemory;
        // Every external source is decoded by the game's codec, whichever
        // way its bytes arrive.
        const AuPluginID codec = (entry.codecId << 16) + 1;
        if (entry.fileName != nullptr) {
            copy->SetFile(source.MediaId(), codec, entry.fileName, secondFlag, true);
            // SetFile's result is read back through the name: still null means the name could not
            // be stored, and the clone is given up.
            if (copy->FileName() == nullptr) {
                AuDelete(g_DefaultPoolId, copy);
                return AU_InsufficientMemory;
            }
        } else if (inMemory) {
            // The cookie stays as the file id here, since media in memory has no file of its own.
            copy->SetMediaNamed(codec, source.MediaId(), cookie, 0, entry.mediaSize,
                                (AuSourceType_Memory << CAuSourceDescriptor::kTypeShift) | carried,
                                entry.mediaPointer);
        } else {
            // The entry's file id replaces the cookie, which has done its work once the entry is
            // found.
            copy->SetMedia(codec, source.MediaId(), entry.fileId, 0, 0,
                           (AuSourceType_File << CAuSourceDescriptor::kTypeShift) | carried);
        }
        out = copy;
        return AU_Success;
    }
    return AU_Fail;
}
