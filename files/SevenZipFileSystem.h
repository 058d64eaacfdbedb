// A 7z archive read through a file (in practice a memory file holding the whole
// archive). Members are found by the digest of their lower-cased path; an open
// member is decoded whole into a memory buffer that every open file of that
// member shares until the last one goes.
#pragma once

#include <cstdint>

#include "files/FileNameAtom.h"
#include "files/IFileSystem.h"
#include "files/MemoryBuffer.h"
#include "tov/Threads/CriticalSection.h"

struct archive_entry;

class SevenZipFileSystem : public IFileSystem {
public:
    // Reads the archive's database only; null when it is not a 7z archive the
    // decoder can read.
    static SevenZipFileSystem* Create(IFile* archive, uint32_t priority);

    uint32_t GetPriority() override { return m_priority; }
    bool OpenFile(const char* path, IFile** out) override;
    // Directory entries are found too.
    bool QueryFile(const char* path) override;

    // Called by a member file as it dies: drops the decoded bytes when no
    // other file of the member holds them.
    void ReleaseMember(uint32_t memberIndex);

    // A member is decoded whole into memory, and a small archive can declare
    // a member of gigabytes that really decodes (zeros compress that well):
    // members declaring more than this many bytes are refused with a log
    // line. Process-wide; set before archives are opened or between opens.
    static constexpr uint32_t kDefaultMemberSizeLimit = 256u << 20;
    static void SetMemberSizeLimit(uint32_t bytes);
    static uint32_t GetMemberSizeLimit();

private:
    struct Members;

    SevenZipFileSystem(IFile* archive, uint32_t priority, Members* members);
    ~SevenZipFileSystem() override;
    struct archive_entry* StepTo(uint32_t memberIndex);
    MemoryBuffer* Extract(uint32_t memberIndex);

    IFilePtr m_archive;  // read only under m_lock
    uint32_t m_priority;
    uint64_t m_modificationTime;
    Members* m_members;
    // Serializes extraction, the member cache and the kept reader.
    tov::CriticalSection m_lock;
};
