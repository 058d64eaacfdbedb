// Patched members of a package archive: a delta file replaces 64 KiB blocks of
// the members it lists, and every other block is read from the base member.
//
// Delta file (u32 little-endian): magic words 0x50535243 and 0x444C5441,
// version 1, entry count; entries {16-byte MD5 of the lower-cased path with
// '/' separators, patched length, record count, records offset}; records
// {block start, stored length (0: stored raw), data offset}. A patched block is
// a zlib stream that inflates to the block, or its raw bytes.
#pragma once

#include <cstdint>

#include "files/FileNameAtom.h"
#include "files/IFileSystem.h"
#include "tov/Threads/CriticalSection.h"

constexpr uint32_t kDeltaMagic0 = 0x50535243;
constexpr uint32_t kDeltaMagic1 = 0x444C5441;
constexpr uint32_t kDeltaVersion = 1;
constexpr uint32_t kDeltaHeaderSize = 16;
constexpr uint32_t kDeltaEntrySize = 28;
constexpr uint32_t kDeltaRecordSize = 12;
constexpr uint32_t kDeltaBlockSize = 65536;

struct DeltaMemberInfo;

class DeltaFileSystem : public IFileSystem {
public:
    // Null, with a log line, for a wrong magic or version, a short read, a
    // failed seek, or a record that the block buffers cannot hold (a stored
    // length above 64 KiB or a block start off the 64 KiB grid).
    static DeltaFileSystem* Create(IFile* deltaFile, IFileSystem* base, uint32_t priority);

    uint32_t GetPriority() override { return m_priority; }
    // Only the members the delta file lists; the base is not asked.
    bool QueryFile(const char* path) override;
    // The base must have the member too.
    bool OpenFile(const char* path, IFile** out) override;

    // For member files: copies part of a patched block under the lock; the
    // bytes copied, or 0 when the block cannot be loaded.
    uint32_t ReadPatchedBlock(uint32_t storedLength, uint32_t dataOffset, uint32_t blockEnd,
                              uint32_t offsetInBlock, uint32_t step, uint8_t* destination);

private:
    struct Members;

    DeltaFileSystem(IFile* deltaFile, IFileSystem* base, uint32_t priority, Members* members);
    ~DeltaFileSystem() override;

    IFilePtr m_deltaFile;  // read under m_lock
    IFileSystemPtr m_base;
    uint32_t m_priority;
    Members* m_members;  // never changes after creation
    // The one decoded block shared by all member files, guarded by m_lock.
    // It is known by everything that decides its bytes: two records may
    // share a data offset and length, one stored raw and one deflated.
    uint8_t* m_inputBuffer;
    uint8_t* m_blockBuffer;
    int64_t m_cachedDataOffset = -1;
    uint32_t m_cachedStoredLength = 0;
    uint32_t m_cachedBlockEnd = 0;
    tov::CriticalSection m_lock;
};
