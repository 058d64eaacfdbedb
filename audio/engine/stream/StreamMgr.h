// The stream manager over the foundation's file layer, with one I/O thread
// ("AU::StreamMgr") that reads automatic streams ahead into buffers of its
// own pool. Files are found through a location resolver that the game may
// replace; the default one looks in one base folder.
//
// Thread safety: Create and Destroy run on the game thread while no stream of
// the manager is in use; stream calls follow AuStreamMgr.h.
#pragma once

#include "audio/engine/core/AuThread.h"
#include "audio/engine/stream/AuStreamMgr.h"
#include "tov/Memory/Memory.h"

namespace tov {
class File;
}

// Names come from banks and game data: only a relative name whose
// components never climb ("..") stays below the folder it is read in.
bool AuIsSafeRelativeName(const char* name);

// Turns a name or an id into an open file (null when there is none).
class IAuFileLocationResolver {
public:
    virtual ~IAuFileLocationResolver() = default;
    virtual tov::File* Open(const char* fileName, const AU::AuFileSystemFlags* flags) = 0;
    virtual tov::File* Open(uint32_t fileId, const AU::AuFileSystemFlags* flags) = 0;
};

struct AuStreamMgrSettings {
    uint32_t ioMemorySize = 0x200000;  // the pool of read-ahead buffers
    uint32_t defaultBufferSize = 2048;
    uint8_t defaultNumBuffers = 4;  // kept ready per automatic stream
    AuThreadProperties ioThread{0, 0, 0x10000};
    // The default resolver: names below this folder ('\' or '/' separated,
    // may be empty), ids as "<id><idFileExtension>" there.
    const char* basePath = "";
    const char* idFileExtension = "";
};

class CAuStreamMgr : public AU::IAuStreamMgr {
public:
    // Creates the manager, its pool and its thread and installs it as
    // m_pStreamMgr; null when one exists already, the memory manager is not
    // initialised or a resource cannot be made.
    static CAuStreamMgr* Create(const AuStreamMgrSettings& settings);
    // Stops the thread, closes every stream still open, frees the pool and
    // clears m_pStreamMgr.
    void Destroy() override;

    // Null restores the default resolver. Set before streams are opened.
    void SetResolver(IAuFileLocationResolver* resolver);

    AURESULT CreateStdByName(const char* fileName, const AU::AuFileSystemFlags* flags,
                             uint32_t openMode, AU::StdStream*& stream, bool syncOpen) override;
    AURESULT CreateStdByID(uint32_t fileId, const AU::AuFileSystemFlags* flags, uint32_t openMode,
                           AU::StdStream*& stream, bool syncOpen) override;
    AURESULT CreateAutoByName(const char* fileName, const AU::AuFileSystemFlags* flags,
                              const AU::AuAutoStmHeuristics& heuristics,
                              const AU::AuAutoStmBufSettings* bufferSettings,
                              AU::AutoStream*& stream, bool syncOpen) override;
    AURESULT CreateAutoByID(uint32_t fileId, const AU::AuFileSystemFlags* flags,
                            const AU::AuAutoStmHeuristics& heuristics,
                            const AU::AuAutoStmBufSettings* bufferSettings, AU::AutoStream*& stream,
                            bool syncOpen) override;

    // On: an automatic stream asked for data it does not hold yet reads it
    // on the asking thread, at once, instead of leaving it to the I/O
    // thread. A render that no device paces (a stepped clock) then plays its
    // streams on the buffers alone: it never outruns the I/O thread.
    void SetReadsOnCaller(bool on);

    // The pool that holds streams and their buffers.
    AuMemPoolId GetPoolId() const;
    uint32_t GetNumOpenStreams() const;

    struct Impl;

    TOV_DECLARE_ALLOCATION

private:
    CAuStreamMgr() = default;
    ~CAuStreamMgr() override = default;
    Impl* m_impl = nullptr;
};
