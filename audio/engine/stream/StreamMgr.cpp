// Standard and automatic streams over the foundation's files.
//
// [SECTION] Resolver      names and ids to files below one base folder
// [SECTION] StdStream     synchronous reads on the caller's thread
// [SECTION] AutoStream    a ring of read-ahead buffers filled by the I/O thread
// [SECTION] Manager       creation, the stream list and the I/O thread
#include "audio/engine/stream/StreamMgr.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "audio/engine/core/AuNew.h"
#include "audio/engine/memory/AuMemoryMgr.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

// Opens files and feeds their bytes to the engine in two ways. A standard stream reads on the
// caller's thread. An automatic stream is normally filled by one I/O thread, which walks the
// stream list by priority, reads a buffer without holding the stream's lock and appends it to a
// ring that the consumer takes from and releases. A resolver turns names and ids into files, while
// the manager owns the pool, the list and the thread. Locks are taken list first, then stream; the
// wake lock is taken with neither held.
AU::IAuStreamMgr* AU::IAuStreamMgr::m_pStreamMgr = nullptr;

namespace {

// ---------------------------------------------------------------- [SECTION] Resolver

class FolderResolver : public IAuFileLocationResolver {
public:
    void Configure(const char* basePath, const char* idExtension) {
        m_basePath = basePath != nullptr ? basePath : "";
        // Open simply appends the name, so the base must end in a separator: "data" becomes
        // "data\". An empty base stays empty, because a lone backslash would turn relative names
        // into names at the drive's root.
        if (!m_basePath.empty() && m_basePath.back() != '\\' && m_basePath.back() != '/') {
            m_basePath += '\\';
        }
        m_idExtension = idExtension != nullptr ? idExtension : "";
    }

    tov::File* Open(const char* fileName, const AU::AuFileSystemFlags*) override {
        // The check belongs to this resolver. OpenByName passes names on as they come, so a
        // resolver set through SetResolver receives them unaltered.
        if (!AuIsSafeRelativeName(fileName)) {
            TOV_LOG(tov::kLogErr1, "stream manager: refused the file name \"%s\"",
                    fileName != nullptr ? fileName : "(null)");
            return nullptr;
        }
        return OpenPath(m_basePath + fileName);
    }

    tov::File* Open(uint32_t fileId, const AU::AuFileSystemFlags*) override {
        // The largest id, 4294967295, takes ten digits and a terminator, which fits. Id 1234 with
        // the extension ".bin" opens "1234.bin" below the base folder.
        char name[16];
        std::snprintf(name, sizeof(name), "%u", fileId);
        return OpenPath(m_basePath + name + m_idExtension);
    }

private:
    static tov::File* OpenPath(const std::string& path) {
        tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 0, false);
        // A file object can exist although it is not usable. Turning that case into null leaves
        // MakeStd and MakeAuto a single failure to test for.
        if (file != nullptr && !file->IsGood()) {
            delete file;
            file = nullptr;
        }
        return file;
    }

    std::string m_basePath;
    std::string m_idExtension;
};

// ---------------------------------------------------------------- [SECTION] StdStream

class CAuStdStream : public AU::StdStream {
public:
    // The stream does not delete the file in a destructor; DestroyStd does so before it frees the
    // stream.
    CAuStdStream(CAuStreamMgr::Impl* manager, tov::File* file) : m_manager(manager), m_file(file) {}

    void Destroy() override;
    // Reads may start and end at any byte, so callers need no alignment.
    uint32_t GetBlockSize() override { return 1; }

    AURESULT Read(void* buffer, uint32_t size, bool, uint8_t, float, uint32_t& outSize) override {
        std::lock_guard<std::mutex> guard(m_lock);
        outSize = 0;
        if (buffer == nullptr && size != 0) return AU_InvalidParameter;
        // Each read seeks first, which makes m_position the one record of where the stream stands.
        // A failed seek leaves it unchanged and reports zero bytes.
        if (!m_file->Seek(static_cast<int64_t>(m_position), 0)) return AU_Fail;
        outSize = m_file->Read(buffer, size);
        m_position += outSize;
        // The end is judged by position, not by a short read. In a file of 1000 bytes, a first
        // read of 600 leaves the flag false; a second one gets 400 and sets it.
        m_endOfStream = m_position >= m_file->GetSize64();
        return AU_Success;
    }

    // Read has finished by the time it returns, so no transfer can be pending here.
    AURESULT GetStatus() override { return AU_Success; }

    uint64_t GetPosition(bool* endOfStream) override {
        std::lock_guard<std::mutex> guard(m_lock);
        if (endOfStream != nullptr) *endOfStream = m_endOfStream;
        return m_position;
    }

    AURESULT SetPosition(int64_t offset, int32_t highPart, AU::AuMoveMethod method,
                         int64_t* reached) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // The high part counts units of 4 GiB: highPart 1 with offset 16 means byte 4294967312.
        int64_t full = (static_cast<int64_t>(highPart) << 32) + offset;
        int64_t target =
            method == AU::AuMoveCurrent ? static_cast<int64_t>(m_position) + full : full;
        if (target < 0 || (method != AU::AuMoveBegin && method != AU::AuMoveCurrent)) {
            return AU_InvalidParameter;
        }
        // A stream cannot stand past its file's end; the caller learns from
        // the offset reached how far a move really went.
        const uint64_t size = m_file->GetSize64();
        // In a file of 1000 bytes, moving 300 on from 900 asks for 1200, stops at 1000 and reports
        // 1000 as reached.
        m_position = static_cast<uint64_t>(target) < size ? static_cast<uint64_t>(target) : size;
        m_endOfStream = m_position >= size;
        if (reached != nullptr) *reached = static_cast<int64_t>(m_position);
        return AU_Success;
    }

    tov::File* File() { return m_file; }

private:
    CAuStreamMgr::Impl* m_manager;
    std::mutex m_lock;  // guards the file and the position
    tov::File* m_file;
    uint64_t m_position = 0;
    bool m_endOfStream = false;
};

// ---------------------------------------------------------------- [SECTION] AutoStream

class CAuAutoStream : public AU::AutoStream {
public:
    // The ring is a fixed array, so this is also the upper limit for the read-ahead that
    // heuristics can ask for.
    static constexpr uint32_t kMaxBuffers = 16;

    struct Buffer {
        void* data = nullptr;
        uint32_t size = 0;
        uint64_t offset = 0;  // file offset of the first byte
        bool last = false;    // the file ends with this buffer
    };

    CAuAutoStream(CAuStreamMgr::Impl* manager, tov::File* file,
                  const AU::AuAutoStmHeuristics& heuristics, uint32_t bufferSize,
                  uint8_t defaultCount)
        : m_manager(manager),
          m_file(file),
          m_heuristics(heuristics),
          m_bufferSize(bufferSize),
          m_defaultCount(defaultCount) {
        // The size is taken once, and later end and loop tests rely on it instead of asking the
        // file again.
        m_fileSize = file->GetSize64();
    }

    void Destroy() override;
    void Start() override;
    void Stop() override {
        std::lock_guard<std::mutex> guard(m_lock);
        // Stopping only keeps further reads from beginning. Buffers already read stay in the ring
        // and can still be taken.
        m_started = false;
    }

    AURESULT GetBuffer(void*& data, uint32_t& size, bool wait) override;
    // The caller's own read when the stream is empty and reads happen on the
    // caller; the list lock keeps the I/O thread off the stream meanwhile.
    void ReadOnCaller();

    // The caller passes its lock on m_lock in guard. The wait gives that lock up while it sleeps,
    // which is what lets FillOne append a buffer.
    AURESULT GetBufferLocked(std::unique_lock<std::mutex>& guard, void*& data, uint32_t& size,
                             bool wait) {
        if (wait) {
            // After a second without data the wait gives up, and the code below answers
            // AU_NoDataReady.
            m_filled.wait_for(guard, std::chrono::seconds(1),
                              [this] { return m_granted < m_ready || m_atEnd; });
        }
        data = nullptr;
        size = 0;
        // At the end of the file, AU_NoMoreData can therefore come with null data and size 0, so
        // the caller must look at the size as well as the result.
        if (m_granted == m_ready) return m_atEnd ? AU_NoMoreData : AU_NoDataReady;
        // Granted buffers come first in the ring, so the next one lies m_granted slots past the
        // head: head 14 with 3 granted gives slot 17 % 16 = 1.
        const Buffer& buffer = m_ring[(m_head + m_granted) % kMaxBuffers];
        ++m_granted;
        data = buffer.data;
        size = buffer.size;
        return buffer.last ? AU_NoMoreData : AU_DataReady;
    }

    void ReleaseBuffer() override;

    uint64_t GetPosition(bool* endOfStream) override {
        std::lock_guard<std::mutex> guard(m_lock);
        // Having read the whole file is not enough; the consumer must also have been given each
        // buffer held.
        if (endOfStream != nullptr) *endOfStream = m_atEnd && m_granted == m_ready;
        return NextOffsetLocked();
    }

    AURESULT SetPosition(int64_t offset, AU::AuMoveMethod method, int64_t* reached) override;

    void GetHeuristics(AU::AuAutoStmHeuristics& heuristics) override {
        std::lock_guard<std::mutex> guard(m_lock);
        heuristics = m_heuristics;
    }
    void SetHeuristics(const AU::AuAutoStmHeuristics& heuristics) override;

    AURESULT SetMinimalBufferSize(uint32_t bytes) override {
        if (bytes == 0) return AU_InvalidParameter;
        std::lock_guard<std::mutex> guard(m_lock);
        // Buffers hold whole frames or blocks, so a source never sees half of one.
        m_bufferSize = m_bufferSize < bytes ? bytes : (m_bufferSize / bytes) * bytes;
        return AU_Success;
    }

    // I/O thread: reads one buffer when the stream wants one; false when it
    // had nothing to do.
    bool FillOne(AuMemPoolId poolId);
    uint8_t Priority() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_heuristics.priority;
    }
    // Frees granted buffers too, so the consumer must be done with them. It takes no stream lock:
    // DestroyAuto calls it under the list lock, once the stream has left the list.
    void FreeAll(AuMemPoolId poolId) {
        for (uint32_t i = 0; i < m_ready; ++i) {
            AU::MemoryMgr::Free(poolId, m_ring[(m_head + i) % kMaxBuffers].data);
        }
        m_ready = 0;
        m_granted = 0;
    }
    tov::File* File() { return m_file; }

private:
    // With buffers at 0, 2048 and 4096 and one of them granted, the answer is 2048. The read
    // position counts only when nothing is waiting, since it runs ahead of the consumer.
    uint64_t NextOffsetLocked() const {
        if (m_granted < m_ready) return m_ring[(m_head + m_granted) % kMaxBuffers].offset;
        return m_readPosition;
    }
    uint32_t TargetCountLocked() const {
        uint32_t count =
            m_heuristics.minNumBuffers != 0 ? m_heuristics.minNumBuffers : m_defaultCount;
        // At least one buffer is wanted even if both counts are 0, as a target of 0 would keep
        // FillOne from ever reading.
        return count > kMaxBuffers ? kMaxBuffers : (count == 0 ? 1 : count);
    }
    bool LoopsLocked() const {
        // A loopEnd of 0 fails the first test. A loop end beyond the file counts as no loop,
        // because reading could not reach it.
        return m_heuristics.loopEnd > m_heuristics.loopStart && m_heuristics.loopEnd <= m_fileSize;
    }

    CAuStreamMgr::Impl* m_manager;
    // Reads happen under the manager's list lock, either on the I/O thread or in ReadOnCaller, and
    // without m_lock.
    tov::File* m_file;  // read by the I/O thread only, after creation
    uint64_t m_fileSize = 0;

    std::mutex m_lock;  // guards everything below
    std::condition_variable m_filled;
    AU::AuAutoStmHeuristics m_heuristics;
    uint32_t m_bufferSize;
    uint8_t m_defaultCount;
    // Live slots run from m_head for m_ready entries, wrapping at the array's end; m_granted <=
    // m_ready <= kMaxBuffers holds throughout.
    Buffer m_ring[kMaxBuffers];
    uint32_t m_head = 0;     // oldest buffer held
    uint32_t m_ready = 0;    // buffers held, granted ones first
    uint32_t m_granted = 0;  // handed out and not yet released
    // Where the next read starts; at a loop's end it jumps back to the loop's start.
    uint64_t m_readPosition = 0;
    // Lets FillOne notice that the stream moved while its read was under way without the lock.
    uint32_t m_generation = 0;  // changes with every SetPosition
    bool m_started = false;
    bool m_atEnd = false;  // the last buffer of the file has been read
};

}  // namespace

// ---------------------------------------------------------------- [SECTION] Manager

struct CAuStreamMgr::Impl {
    AuStreamMgrSettings settings;
    AuMemPoolId poolId = AU_INVALID_POOL_ID;
    FolderResolver folderResolver;
    IAuFileLocationResolver* resolver = nullptr;
    AuThread* thread = nullptr;

    // The stream lists; the I/O thread holds it for a whole pass, so a stream
    // is never destroyed while it is being read.
    std::mutex listLock;
    static constexpr uint32_t kMaxStreams = 256;
    // The first numAutoStreams slots are in use, in no lasting order. Standard streams are only
    // counted, not listed.
    CAuAutoStream* autoStreams[kMaxStreams] = {};
    uint32_t numAutoStreams = 0;
    uint32_t numStdStreams = 0;

    // Wakes the I/O thread without touching the list lock, so the audio
    // thread never waits behind a file read.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool workPending = false;  // guarded by wakeLock
    bool stop = false;         // guarded by wakeLock
    // Atomic because GetBuffer tests it without taking any manager lock.
    std::atomic<bool> readsOnCaller{false};

    TOV_DECLARE_ALLOCATION

    void Notify() {
        {
            std::lock_guard<std::mutex> guard(wakeLock);
            // Set under the lock, so the I/O thread cannot miss it between testing its condition
            // and falling asleep.
            workPending = true;
        }
        wake.notify_one();
    }

    bool ServiceOnePass() {
        std::lock_guard<std::mutex> guard(listLock);
        // Highest priority first, one buffer per stream and pass.
        bool progressed = false;
        // Priorities must lie within 0..100, since a stream is served only when a step of this
        // loop matches its value.
        for (int priority = 100; priority >= 0; --priority) {
            for (uint32_t i = 0; i < numAutoStreams; ++i) {
                if (autoStreams[i]->Priority() != priority) continue;
                progressed |= autoStreams[i]->FillOne(poolId);
            }
        }
        return progressed;
    }

    static uint32_t ThreadProc(void* parameter) {
        auto* impl = static_cast<Impl*>(parameter);
        for (;;) {
            {
                std::unique_lock<std::mutex> guard(impl->wakeLock);
                // The time limit also starts a pass without any notice, which gives a stream
                // another try after the pool was full.
                impl->wake.wait_for(guard, std::chrono::milliseconds(100),
                                    [impl] { return impl->workPending || impl->stop; });
                if (impl->stop) return 0;
                // Cleared before the pass, not after it: a notice that arrives during the pass
                // stays set and ends the next wait at once.
                impl->workPending = false;
            }
            // Passes repeat until no stream takes a buffer. The stop flag is looked at between
            // passes, so shutdown waits for one pass at most.
            while (impl->ServiceOnePass()) {
                std::lock_guard<std::mutex> guard(impl->wakeLock);
                if (impl->stop) return 0;
            }
        }
    }

    tov::File* OpenByName(const char* name, const AU::AuFileSystemFlags* flags) {
        return resolver->Open(name, flags);
    }
    tov::File* OpenById(uint32_t id, const AU::AuFileSystemFlags* flags) {
        return resolver->Open(id, flags);
    }

    // Takes over the file, including on failure, so callers can pass the resolver's result
    // straight in, null or not.
    AURESULT MakeStd(tov::File* file, AU::StdStream*& stream) {
        stream = nullptr;
        if (file == nullptr) return AU_IDNotFound;
        CAuStdStream* made = AuNew<CAuStdStream>(poolId, this, file);
        if (made == nullptr) {
            delete file;
            return AU_InsufficientMemory;
        }
        std::lock_guard<std::mutex> guard(listLock);
        ++numStdStreams;
        stream = made;
        return AU_Success;
    }

    AURESULT MakeAuto(tov::File* file, const AU::AuAutoStmHeuristics& heuristics,
                      const AU::AuAutoStmBufSettings* bufferSettings, AU::AutoStream*& stream) {
        stream = nullptr;
        if (file == nullptr) return AU_IDNotFound;
        uint32_t size = settings.defaultBufferSize;
        // A size of 0 in the caller's settings, like missing settings, selects the manager's
        // default.
        if (bufferSettings != nullptr && bufferSettings->bufferSize != 0)
            size = bufferSettings->bufferSize;
        CAuAutoStream* made =
            AuNew<CAuAutoStream>(poolId, this, file, heuristics, size, settings.defaultNumBuffers);
        if (made == nullptr) {
            delete file;
            return AU_InsufficientMemory;
        }
        if (bufferSettings != nullptr && bufferSettings->minBufferSize != 0) {
            // Done before the stream enters the list, so no buffer is read with a size that would
            // split a frame.
            made->SetMinimalBufferSize(bufferSettings->minBufferSize);
        }
        std::lock_guard<std::mutex> guard(listLock);
        if (numAutoStreams == kMaxStreams) {
            // The stream never entered the list and holds no buffers yet, so the file and the
            // object are all there is to undo.
            delete file;
            AuDelete(poolId, made);
            return AU_Fail;
        }
        autoStreams[numAutoStreams++] = made;
        stream = made;
        return AU_Success;
    }

    void DestroyStd(CAuStdStream* stream) {
        std::lock_guard<std::mutex> guard(listLock);
        // The file is reached through the stream, so it has to go before the stream's memory does.
        delete stream->File();
        --numStdStreams;
        AuDelete(poolId, stream);
    }

    void DestroyAuto(CAuAutoStream* stream) {
        // Waits for a running pass to end; after that, the I/O thread cannot be inside this
        // stream's FillOne.
        std::lock_guard<std::mutex> guard(listLock);
        for (uint32_t i = 0; i < numAutoStreams; ++i) {
            if (autoStreams[i] == stream) {
                // The last stream fills the gap, which keeps the list dense without shifting the
                // others.
                autoStreams[i] = autoStreams[--numAutoStreams];
                break;
            }
        }
        stream->FreeAll(poolId);
        delete stream->File();
        AuDelete(poolId, stream);
    }
};

namespace {

void CAuStdStream::Destroy() {
    m_manager->DestroyStd(this);
}

void CAuAutoStream::Destroy() {
    m_manager->DestroyAuto(this);
}

void CAuAutoStream::Start() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_started = true;
    }
    // Notified after the stream's lock is released, so the woken thread does not run straight into
    // it.
    m_manager->Notify();
}

AURESULT CAuAutoStream::GetBuffer(void*& data, uint32_t& size, bool wait) {
    // Runs before m_lock is taken, because ReadOnCaller needs the list lock first and then takes
    // the stream's lock itself.
    if (m_manager->readsOnCaller.load()) ReadOnCaller();
    std::unique_lock<std::mutex> guard(m_lock);
    return GetBufferLocked(guard, data, size, wait);
}

void CAuAutoStream::ReadOnCaller() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A buffer is waiting or the file has ended, so the list lock, and the wait for a running
        // pass, can be spared.
        if (m_granted < m_ready || m_atEnd) return;
    }
    std::lock_guard<std::mutex> list(m_manager->listLock);
    // One buffer is enough for the consumer. The loop goes round again when a read yielded none,
    // and ends when FillOne finds nothing to do, as on a stopped stream.
    while (FillOne(m_manager->poolId)) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_granted < m_ready || m_atEnd) break;
    }
}

void CAuAutoStream::ReleaseBuffer() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A release without a matching GetBuffer is ignored; otherwise the counters would wrap
        // below zero.
        if (m_granted == 0) return;
        // The head is the oldest granted buffer, so buffers go back in the order they were handed
        // out, and the pointer is dead after this.
        AU::MemoryMgr::Free(m_manager->poolId, m_ring[m_head].data);
        m_ring[m_head] = Buffer{};
        m_head = (m_head + 1) % kMaxBuffers;
        --m_granted;
        --m_ready;
    }
    // A slot and its pool memory are free again, so the I/O thread may be able to read on.
    m_manager->Notify();
}

AURESULT CAuAutoStream::SetPosition(int64_t offset, AU::AuMoveMethod method, int64_t* reached) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A relative move counts from what the consumer would get next, not from how far the
        // read-ahead has come.
        int64_t target = method == AU::AuMoveCurrent
                             ? static_cast<int64_t>(NextOffsetLocked()) + offset
                             : offset;
        if (target < 0 || (method != AU::AuMoveBegin && method != AU::AuMoveCurrent)) {
            return AU_InvalidParameter;
        }
        // Buffers read ahead are dropped; those the consumer holds stay until
        // it releases them.
        for (uint32_t i = m_granted; i < m_ready; ++i) {
            Buffer& buffer = m_ring[(m_head + i) % kMaxBuffers];
            AU::MemoryMgr::Free(m_manager->poolId, buffer.data);
            buffer = Buffer{};
        }
        m_ready = m_granted;
        m_readPosition = static_cast<uint64_t>(target);
        // The target is not cut to the file's size. At or past the end of a file without a loop,
        // the stream is finished at once and nothing more is read.
        m_atEnd = m_readPosition >= m_fileSize && !LoopsLocked();
        // Tells a FillOne that is reading right now that its data belongs to the old position.
        ++m_generation;
        if (reached != nullptr) *reached = target;
    }
    m_manager->Notify();
    return AU_Success;
}

void CAuAutoStream::SetHeuristics(const AU::AuAutoStmHeuristics& heuristics) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_heuristics = heuristics;
    }
    m_manager->Notify();
}

// Works in three steps: take a snapshot under the lock, read the file without it, then store the
// result under it again. The caller must hold the list lock, or two threads could read the same
// stretch and share the file's position.
bool CAuAutoStream::FillOne(AuMemPoolId poolId) {
    uint64_t position;
    uint32_t size;
    uint32_t generation;
    uint64_t readEnd;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_started || m_atEnd || m_ready >= TargetCountLocked()) return false;
        position = m_readPosition;
        generation = m_generation;
        // A read stops at the loop's end. With buffers of 2048 bytes and a loop from 1000 to 5000,
        // reads from 0 take 2048, 2048 and 904 bytes, and the next one starts at 1000.
        readEnd =
            LoopsLocked() && position < m_heuristics.loopEnd ? m_heuristics.loopEnd : m_fileSize;
        // Compared before subtracting, because the values are unsigned and a position past the end
        // would give a huge count.
        uint64_t left = readEnd > position ? readEnd - position : 0;
        size = left < m_bufferSize ? static_cast<uint32_t>(left) : m_bufferSize;
    }
    void* data = size != 0 ? AU::MemoryMgr::Malloc(poolId, size) : nullptr;
    if (size != 0 && data == nullptr) return false;  // the pool is full; try on a later pass
    uint32_t got = 0;
    if (size != 0 && m_file->Seek(static_cast<int64_t>(position), 0))
        got = m_file->Read(data, size);

    std::lock_guard<std::mutex> guard(m_lock);
    // SetPosition has already set the new read position, so the old data is dropped and nothing
    // else may be changed. Returning true makes the caller try again from there.
    if (generation != m_generation) {  // repositioned while we read
        AU::MemoryMgr::Free(poolId, data);
        return true;
    }
    uint64_t next = position + got;
    // A short read counts as the end of the file, even before the cached size is reached.
    bool fileEnds = got < size || next >= m_fileSize || size == 0;
    bool wraps = LoopsLocked() && next >= m_heuristics.loopEnd;
    // Nothing was read, whether the seek failed or no bytes were left. The stream ends here
    // instead of trying the same place again on each pass.
    if (got == 0 && !wraps) {
        AU::MemoryMgr::Free(poolId, data);
        // The newest buffer was stored before the end was known. Marking it now makes GetBuffer
        // answer AU_NoMoreData with it if it has not been handed out yet.
        if (m_ready > 0) m_ring[(m_head + m_ready - 1) % kMaxBuffers].last = true;
        m_atEnd = true;
        m_filled.notify_all();
        return true;
    }
    Buffer& buffer = m_ring[(m_head + m_ready) % kMaxBuffers];
    // The buffer that reaches a loop's end is not marked last, even when the loop ends with the
    // file, since more data follows from the loop's start.
    buffer = Buffer{data, got, position, fileEnds && !wraps};
    ++m_ready;
    m_readPosition = wraps ? m_heuristics.loopStart : next;
    m_atEnd = buffer.last;
    m_filled.notify_all();
    return true;
}

}  // namespace

CAuStreamMgr* CAuStreamMgr::Create(const AuStreamMgrSettings& settings) {
    // One manager at a time: a second Create answers null and leaves the first in place. The
    // memory manager must be up, because the pool comes from it.
    if (m_pStreamMgr != nullptr || !AU::MemoryMgr::IsInitialized()) return nullptr;
    AuMemPoolId poolId = AU::MemoryMgr::CreatePool(nullptr, settings.ioMemorySize, 64,
                                                   AU::MemoryMgr::AuMemAttrAllocated, 16);
    if (poolId == AU_INVALID_POOL_ID) return nullptr;
    auto* manager = new CAuStreamMgr();
    manager->m_impl = new Impl();
    Impl* impl = manager->m_impl;
    impl->settings = settings;
    // With a buffer size of 0, FillOne would read nothing and take that for the end of the file.
    if (impl->settings.defaultBufferSize == 0) impl->settings.defaultBufferSize = 2048;
    impl->poolId = poolId;
    impl->folderResolver.Configure(settings.basePath, settings.idFileExtension);
    impl->resolver = &impl->folderResolver;
    // Started last, since the thread may use the pool and the settings at once.
    AuCreateThread(&Impl::ThreadProc, impl, settings.ioThread, &impl->thread, "AU::StreamMgr");
    if (impl->thread == nullptr) {
        // The global pointer is not set yet, so undoing the pool and the two objects leaves no
        // trace of the attempt.
        AU::MemoryMgr::DestroyPool(poolId);
        delete impl;
        delete manager;
        return nullptr;
    }
    m_pStreamMgr = manager;
    return manager;
}

void CAuStreamMgr::Destroy() {
    Impl* impl = m_impl;
    {
        std::lock_guard<std::mutex> guard(impl->wakeLock);
        impl->stop = true;
    }
    impl->wake.notify_one();
    // The thread must have ended before streams, pool and Impl go, as a last pass may still be
    // reading into them.
    AuWaitAndCloseThread(impl->thread);
    while (impl->numAutoStreams > 0) impl->DestroyAuto(impl->autoStreams[0]);
    if (impl->numStdStreams != 0) {
        TOV_LOG(tov::kLogErr1, "stream manager: %u standard streams still open at shutdown",
                impl->numStdStreams);
    }
    // The pool goes with its streams; standard streams left open lose their
    // memory here and must not be used again.
    AU::MemoryMgr::DestroyPool(impl->poolId);
    if (m_pStreamMgr == this) m_pStreamMgr = nullptr;
    delete impl;
    delete this;
}

void CAuStreamMgr::SetReadsOnCaller(bool on) {
    m_impl->readsOnCaller.store(on);
}

void CAuStreamMgr::SetResolver(IAuFileLocationResolver* resolver) {
    // Null brings back the folder resolver. The pointer is stored without ownership, so a custom
    // resolver has to live as long as it is set. Streams already open keep their files.
    m_impl->resolver = resolver != nullptr ? resolver : &m_impl->folderResolver;
}

// The file is opened during the call whatever the last argument says, so a missing file shows at
// once as AU_IDNotFound.
AURESULT CAuStreamMgr::CreateStdByName(const char* fileName, const AU::AuFileSystemFlags* flags,
                                       uint32_t openMode, AU::StdStream*& stream, bool) {
    stream = nullptr;
    if (openMode != 0) return AU_InvalidParameter;  // the engine only reads
    return m_impl->MakeStd(m_impl->OpenByName(fileName, flags), stream);
}

AURESULT CAuStreamMgr::CreateStdByID(uint32_t fileId, const AU::AuFileSystemFlags* flags,
                                     uint32_t openMode, AU::StdStream*& stream, bool) {
    stream = nullptr;
    if (openMode != 0) return AU_InvalidParameter;
    return m_impl->MakeStd(m_impl->OpenById(fileId, flags), stream);
}

AURESULT CAuStreamMgr::CreateAutoByName(const char* fileName, const AU::AuFileSystemFlags* flags,
                                        const AU::AuAutoStmHeuristics& heuristics,
                                        const AU::AuAutoStmBufSettings* bufferSettings,
                                        AU::AutoStream*& stream, bool) {
    return m_impl->MakeAuto(m_impl->OpenByName(fileName, flags), heuristics, bufferSettings,
                            stream);
}

AURESULT CAuStreamMgr::CreateAutoByID(uint32_t fileId, const AU::AuFileSystemFlags* flags,
                                      const AU::AuAutoStmHeuristics& heuristics,
                                      const AU::AuAutoStmBufSettings* bufferSettings,
                                      AU::AutoStream*& stream, bool) {
    return m_impl->MakeAuto(m_impl->OpenById(fileId, flags), heuristics, bufferSettings, stream);
}

AuMemPoolId CAuStreamMgr::GetPoolId() const {
    return m_impl->poolId;
}

uint32_t CAuStreamMgr::GetNumOpenStreams() const {
    // Takes the list lock, so the call can wait for a pass of the I/O thread to finish.
    std::lock_guard<std::mutex> guard(m_impl->listLock);
    return m_impl->numAutoStreams + m_impl->numStdStreams;
}

bool AuIsSafeRelativeName(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    // Refuses names that start at a root and names with a colon, which on Windows marks a drive or
    // an alternate data stream.
    if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':') != nullptr) return false;
    const char* component = name;
    // The terminator is handled like a separator, so the last component is tested too: "banks/.."
    // is refused.
    for (const char* at = name;; ++at) {
        if (*at == '\\' || *at == '/' || *at == '\0') {
            size_t length = static_cast<size_t>(at - component);
            // Only a component of exactly two dots is refused: "a/../b" fails, while "a..b" is one
            // component of four characters and passes.
            if (length == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*at == '\0') return true;
            component = at + 1;
        }
    }
}
