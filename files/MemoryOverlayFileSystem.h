// Serves files registered in memory by name and forwards every other path to an
// inner file system. The start-up registers the deciphered configuration text
// here as "Config.ini".
#pragma once

#include <cstdint>

#include "files/FileNameAtom.h"
#include "files/IFileSystem.h"
#include "tov/Threads/CriticalSection.h"

struct MemoryOverlayEntry {
    TOV_DECLARE_ALLOCATION

    FileNameAtomPtr key;
    uint8_t* data = nullptr;  // owned by the overlay; taken with tov::Malloc
    uint32_t size = 0;
    uint64_t modificationTime = 0;
};

class MemoryOverlayFileSystem : public IFileSystem {
public:
    static MemoryOverlayFileSystem* Create(IFileSystem* inner, uint32_t priority);

    // Registers the text as "Config.ini", taking ownership of data (from
    // tov::Malloc). False, with data left to the caller, when that name is
    // registered already.
    bool SetConfigText(void* data, uint32_t size);

    uint32_t GetPriority() override { return m_priority; }
    // Registered names match whatever their case and separators; everything
    // else goes to the inner file system unchanged.
    bool OpenFile(const char* path, IFile** out) override;
    bool QueryFile(const char* path) override;

private:
    MemoryOverlayFileSystem(IFileSystem* inner, uint32_t priority);
    ~MemoryOverlayFileSystem() override;
    MemoryOverlayEntry* FindEntry(const char* path);

    IFileSystemPtr m_inner;
    uint32_t m_priority;
    FileNameDigestMap<MemoryOverlayEntry*> m_entries;  // guarded by m_lock
    tov::CriticalSection m_lock;
};
