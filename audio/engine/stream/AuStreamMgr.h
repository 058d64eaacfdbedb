// The stream manager's interface: standard streams, read explicitly by their
// caller (the bank reader), and automatic streams, which an I/O thread keeps
// filled ahead of the voice that plays them.
//
// Thread safety: a stream is used by one thread at a time (the bank thread for
// standard streams, the audio thread for automatic ones); the manager's I/O
// thread fills automatic streams under each stream's lock.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuTypes.h"

namespace AU {

// What the caller tells the file layer about the file it opens.
struct AuFileSystemFlags {
    uint32_t codecId = 0;      // codec of streamed media
    uint32_t sourceFlags = 0;  // flags of the source description
    uint32_t firstValue = 0;   // caller's value (a plug-in id for plug-in media)
    uint32_t secondValue = 0;  // caller's value (a bank request's cookie)
    bool flag = false;         // caller's flag byte
};

// How an automatic stream reads ahead.
struct AuAutoStmHeuristics {
    float throughput = 0.0f;  // bytes per millisecond the consumer takes
    uint32_t loopStart = 0;   // byte offsets; loopEnd 0 means no loop
    uint32_t loopEnd = 0;
    uint8_t minNumBuffers = 0;  // buffers kept ready; 0 lets the manager decide
    uint8_t priority = 50;      // 0..100
};

struct AuAutoStmBufSettings {
    uint32_t bufferSize = 0;     // 0: the manager's default
    uint32_t minBufferSize = 0;  // the buffer size is a multiple of it
    uint32_t blockSize = 0;
};

enum AuMoveMethod : int32_t {
    AuMoveBegin = 0,
    AuMoveCurrent = 1,
};

class StdStream {
public:
    // Closes the stream and frees it.
    virtual void Destroy() = 0;
    // Granularity of reads; 0 means the stream is unusable.
    virtual uint32_t GetBlockSize() = 0;
    // Reads synchronously into the caller's buffer; AU_Success with the bytes
    // read (fewer at the end of the file).
    virtual AURESULT Read(void* buffer, uint32_t size, bool wait, uint8_t priority,
                          float deadlineMs, uint32_t& outSize) = 0;
    // AU_Success once the last transfer completed.
    virtual AURESULT GetStatus() = 0;
    virtual uint64_t GetPosition(bool* endOfStream) = 0;
    virtual AURESULT SetPosition(int64_t offset, int32_t highPart, AuMoveMethod method,
                                 int64_t* reached) = 0;

protected:
    ~StdStream() = default;
};

class AutoStream {
public:
    virtual void Destroy() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // AU_DataReady with a buffer, AU_NoMoreData with the last buffer of the
    // file, AU_NoDataReady when nothing is ready yet. A buffer stays valid
    // until ReleaseBuffer.
    virtual AURESULT GetBuffer(void*& data, uint32_t& size, bool wait) = 0;
    // Hands the oldest buffer back.
    virtual void ReleaseBuffer() = 0;
    // Offset of the data the next GetBuffer returns.
    virtual uint64_t GetPosition(bool* endOfStream) = 0;
    // Drops what was read ahead; the stream may land before the asked offset.
    virtual AURESULT SetPosition(int64_t offset, AuMoveMethod method, int64_t* reached) = 0;
    virtual void GetHeuristics(AuAutoStmHeuristics& heuristics) = 0;
    virtual void SetHeuristics(const AuAutoStmHeuristics& heuristics) = 0;
    virtual AURESULT SetMinimalBufferSize(uint32_t bytes) = 0;

protected:
    ~AutoStream() = default;
};

class IAuStreamMgr {
public:
    // The process's stream manager; null until the game created it.
    static IAuStreamMgr* m_pStreamMgr;

    virtual ~IAuStreamMgr() = default;
    virtual void Destroy() = 0;

    // Open mode 0 reads. A synchronous open fails at once when the file is
    // missing.
    virtual AURESULT CreateStdByName(const char* fileName, const AuFileSystemFlags* flags,
                                     uint32_t openMode, StdStream*& stream, bool syncOpen) = 0;
    virtual AURESULT CreateStdByID(uint32_t fileId, const AuFileSystemFlags* flags,
                                   uint32_t openMode, StdStream*& stream, bool syncOpen) = 0;
    virtual AURESULT CreateAutoByName(const char* fileName, const AuFileSystemFlags* flags,
                                      const AuAutoStmHeuristics& heuristics,
                                      const AuAutoStmBufSettings* bufferSettings,
                                      AutoStream*& stream, bool syncOpen) = 0;
    virtual AURESULT CreateAutoByID(uint32_t fileId, const AuFileSystemFlags* flags,
                                    const AuAutoStmHeuristics& heuristics,
                                    const AuAutoStmBufSettings* bufferSettings, AutoStream*& stream,
                                    bool syncOpen) = 0;
};

}  // namespace AU
