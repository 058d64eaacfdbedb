// A package archive (".psarc"): members found by the MD5 digest of their path
// and served as files that inflate their zlib blocks on demand. The archive is
// read through another file, so archives nest.
#pragma once

#include <cstdint>
#include <string>

#include "files/FileNameAtom.h"
#include "files/IFileSystem.h"
#include "files/PsarcFormat.h"
#include "tov/Threads/CriticalSection.h"

struct PsarcEntry {
    FileNameDigest digest;
    uint32_t firstBlock = 0;  // index into the block-size table
    uint32_t length = 0;
    uint32_t offset = 0;
};

// One decoded block kept by an open member file.
struct PsarcBlockCache {
    uint8_t* buffer = nullptr;  // block-size bytes
    int64_t blockOffset = -1;   // archive offset of the block held; -1 for none
    // The last block reached, so that a read further on walks the block-size
    // table from there and not from the member's start (sequential reads of
    // a member with many small blocks would otherwise cost its square).
    bool hasResume = false;
    uint32_t resumeIndex = 0;     // its block-size table index
    uint32_t resumeStart = 0;     // its offset in the member
    uint64_t resumePosition = 0;  // its archive offset
};

class PsarcFileSystem : public IFileSystem {
public:
    // Yields a freshly opened archive file (counted) after an idle close.
    using ReopenCallback = IFilePtr (*)(void* context);
    using DestroyCallback = void (*)(void* context);

    // Reads and checks the archive's tables; null, with a log line, when the
    // archive is short, its tables do not fit or its manifest yields nothing.
    static PsarcFileSystem* Create(IFile* archive, uint32_t priority,
                                   ReopenCallback reopen = nullptr, void* context = nullptr,
                                   DestroyCallback destroy = nullptr);

    // With a reopen callback: the archive file is closed while no member is
    // open, and reopened by the next open.
    void EnableIdleClose();

    uint32_t GetPriority() override { return m_priority; }
    bool OpenFile(const char* path, IFile** out) override;
    bool QueryFile(const char* path) override { return FindEntry(path) != nullptr; }

    // Paths are lower-cased first when the archive's flag says so; '\' counts
    // as '/'. The manifest (entry 0) is never found.
    const PsarcEntry* FindEntry(const char* path) const;

    // For member files: reads under the archive lock.
    uint32_t ReadMember(const PsarcEntry& entry, uint32_t offset, void* destination, uint32_t count,
                        PsarcBlockCache* cache);
    void OnMemberClosed();
    // The manifest (entry 0): the member paths as packed, one a line, in
    // archive order; false when it does not read whole or is over 64 MiB.
    bool ReadManifest(std::string* text);
    uint64_t GetModificationTime() const { return m_modificationTime; }

private:
    struct Table;

    PsarcFileSystem(IFile* archive, uint32_t priority, Table* table, ReopenCallback reopen,
                    void* context, DestroyCallback destroy);
    ~PsarcFileSystem() override;

    static uint32_t ReadEntryBytes(void* destination, uint32_t count, uint32_t offset,
                                   const Table& table, const PsarcEntry& entry, IFile* archive,
                                   PsarcBlockCache* cache);

    IFilePtr m_archive;  // absent while idle-closed; guarded by m_lock
    uint64_t m_modificationTime;
    int32_t m_openMembers = 0;  // guarded by m_lock
    PsarcHeader m_header;
    Table* m_table;  // never changes after creation
    uint32_t m_priority;
    bool m_idleClose = false;  // guarded by m_lock
    ReopenCallback m_reopen;
    void* m_context;
    DestroyCallback m_destroy;
    // Serializes opens, idle closes and every member read (seek, read, inflate).
    tov::CriticalSection m_lock;
};
