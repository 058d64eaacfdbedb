// Serves files registered in memory by name and forwards every other path to an
// inner file system. The start-up registers the deciphered configuration text
// here as "Config.ini"; the session keeps its recording of the player here.
#pragma once

#include <cstdint>

#include "files/FileNameAtom.h"
#include "files/IFileSystem.h"
#include "files/MemoryBuffer.h"
#include "tov/Threads/CriticalSection.h"

struct MemoryOverlayEntry {
    TOV_DECLARE_ALLOCATION

    FileNameAtomPtr key;
    // Shared with the files open on it, so replacing or removing the entry
    // never pulls the bytes from under a reader.
    MemoryBufferPtr buffer;
};

class MemoryOverlayFileSystem : public IFileSystem {
public:
    static MemoryOverlayFileSystem* Create(IFileSystem* inner, uint32_t priority);

    // Registers the text as "Config.ini", taking ownership of data (from
    // tov::Malloc). False, with data left to the caller, when that name is
    // registered already.
    bool SetConfigText(void* data, uint32_t size);
    // Registers the buffer under the path, in place of what the path held;
    // null removes the entry. Files open on an earlier buffer keep reading
    // it. False for a null path.
    bool SetFile(const char* path, MemoryBuffer* buffer);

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
