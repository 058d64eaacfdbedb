// KyDX9DataStream: the mesh library's data stream on this renderer. Each
// stream keeps its data in a local copy (system memory) and, for vertex and
// index streams, a device buffer made when first drawn and refreshed from
// the local copy before drawing. Per-frame streams of one stride below
// 1 MiB share one dynamic buffer, appended to within a frame.
//
// Three lock policies, chosen by the access mask when the stream is made:
//
//   KyDX9MutableDataStream   CPU_WRITE_MUTABLE: a critical section held
//                            for the whole span of each lock
//   KyDX9VolatileDataStream  CPU_WRITE_VOLATILE (per frame): atomic count
//   KyDX9StaticDataStream    otherwise: atomic read and write counts; the
//                            end of the first write lock marks the stream
//                            written, so later plain write locks fail
//
// Threads: Lock/Unlock from any thread (worker tasks included); device
// work (the buffer, UpdateBuffer) on the device thread. The stride maps
// are guarded by the renderer's stream-buffer lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/mesh/data/KyDataStream.h"
#include "platform/gpu/D3D9.h"
#include "tov/Threads/CriticalSection.h"

class KyDX9Renderer;

// One device buffer, shared by reference among the streams packed in it.
class KyDX9StreamBuffer {
public:
    uint32_t m_uiCursor = 0;        // bytes handed out in the current frame
    uint32_t m_uiCapacity = 0;      // the device buffer's size
    uint32_t m_uiRemaining = 0;     // capacity not yet promised to member streams
    int32_t m_iLastLockFrame = 0x7FFFFFFF;
    uint8_t* m_pucMapped = nullptr;  // while locked
    gpu::IDirect3DVertexBuffer9* m_pkVertexBuffer = nullptr;  // one of the two, one reference
    gpu::IDirect3DIndexBuffer9* m_pkIndexBuffer = nullptr;
    bool m_bShared = false;
    std::atomic<int32_t> m_iReferences{1};  // one per member stream
    std::atomic<int32_t> m_iLockCount{0};

    bool HasBuffer() const { return m_pkVertexBuffer != nullptr || m_pkIndexBuffer != nullptr; }
    TOV_DECLARE_ALLOCATION
};

class KyDX9DataStream : public KyDataStream {
    KY_DECLARE_RTTI
public:
    // Buffer kinds: the usage for index and vertex streams with GPU_READ
    // (the only ones with a device buffer), else USAGE_USER.
    uint32_t GetBufferKind() const;
    bool IsPerFrame() const { return (GetAccessMask() & CPU_WRITE_VOLATILE) != 0; }

    // ---- The mesh library's operations.
    ~KyDX9DataStream() override;
    bool Resize(uint32_t size) override;
    bool Allocate() override;

    // ---- The device side (device thread).
    // Makes the device buffer (joining a shared one for per-frame streams);
    // nothing when there is one or the stream is CPU-only.
    void DX9Allocate();
    // Copies the local copy into the device buffer when it changed (every
    // time for per-frame streams); with releaseLocal a write-once stream
    // that the CPU does not read drops its local copy.
    void UpdateBuffer(bool releaseLocal);
    // Leaves the device buffer (its last stream releases it).
    void ReleaseBuffer();
    // Maps the device buffer for an upload; null without one, when the lock
    // fails, or when a shared buffer has no room left this frame.
    void* LockBufferImpl();
    void UnlockBufferImpl();
    // Device reset: per-frame buffers live in the default pool.
    void ReleaseForReset();
    void RecreateAfterReset();

    gpu::IDirect3DVertexBuffer9* GetVertexBuffer() const;
    gpu::IDirect3DIndexBuffer9* GetIndexBuffer() const;
    uint32_t GetOffset() const { return m_uiOffset; }
    bool IsDirty() const { return m_bDirty; }
    bool HasLocalCopy() const { return m_pucLocal != nullptr; }
    const KyDX9StreamBuffer* GetStreamBuffer() const { return m_pkBuffer; }

protected:
    KyDX9DataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access, uint32_t usage);
    KyDX9DataStream(uint8_t access, uint32_t usage);

    // The pointer a policy's lock hands out: the local copy, or the device
    // buffer itself for a forced lock without one.
    void* GetLockPointer(uint8_t lockMask, bool readOnlyBuffer);
    // After a policy's unlock: marks the local copy dirty after a write, or
    // unmaps the device buffer a forced lock mapped.
    void FinishUnlock(uint8_t lockMask);
    static bool IsReadOnly(uint8_t mask) { return (mask & (LOCK_WRITE | LOCK_TOOL_WRITE)) == 0; }
    static bool IsWriteOnly(uint8_t mask) { return (mask & (LOCK_READ | LOCK_TOOL_READ)) == 0; }

private:
    void ForceGPUReadByUsage();
    void FreeLocal();
    KyDX9StreamBuffer* AcquireEntry(KyDX9Renderer* renderer, bool dynamic, bool index);

    KyDX9StreamBuffer* m_pkBuffer = nullptr;
    uint8_t* m_pucLocal = nullptr;
    uint32_t m_uiLocalSize = 0;
    uint32_t m_uiD3DUsage = 0;
    uint32_t m_uiOffset = 0;
    bool m_bDirty = true;
    bool m_bOnPerFrameList = false;
    // Forced locks that mapped the device buffer itself.
    std::atomic<int32_t> m_iDirectMaps{0};
};

class KyDX9StaticDataStream : public KyDX9DataStream {
public:
    KyDX9StaticDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access, uint32_t usage)
        : KyDX9DataStream(elements, recordCount, access, usage) {}
    KyDX9StaticDataStream(uint8_t access, uint32_t usage) : KyDX9DataStream(access, usage) {}
    void* LockImpl(uint8_t lockMask) override;
    void UnlockImpl(uint8_t lockMask) override;
    int32_t GetWriteLockCount() const { return m_iWriteLocks.load(); }

private:
    // Atomic both: worker tasks lock streams while the main thread does.
    std::atomic<int32_t> m_iReadLocks{0};
    std::atomic<int32_t> m_iWriteLocks{0};
};

class KyDX9MutableDataStream : public KyDX9DataStream {
public:
    KyDX9MutableDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access, uint32_t usage)
        : KyDX9DataStream(elements, recordCount, access, usage) {}
    KyDX9MutableDataStream(uint8_t access, uint32_t usage) : KyDX9DataStream(access, usage) {}
    void* LockImpl(uint8_t lockMask) override;
    void UnlockImpl(uint8_t lockMask) override;

private:
    tov::CriticalSection m_kLock;
    // Under m_kLock.
    int32_t m_iReadLocks = 0;
    int32_t m_iWriteLocks = 0;
};

class KyDX9VolatileDataStream : public KyDX9DataStream {
public:
    KyDX9VolatileDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access, uint32_t usage)
        : KyDX9DataStream(elements, recordCount, access, usage) {}
    KyDX9VolatileDataStream(uint8_t access, uint32_t usage) : KyDX9DataStream(access, usage) {}
    void* LockImpl(uint8_t lockMask) override;
    void UnlockImpl(uint8_t lockMask) override;

private:
    std::atomic<int32_t> m_iLocks{0};
};

// The factory the renderer installs in the mesh library.
class KyDX9DataStreamFactory : public KyDataStreamFactory {
public:
    KyDataStream* CreateEmpty(uint8_t access, uint32_t usage, bool callHook) override;
    KyDataStream* Create(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access,
                         uint32_t usage) override;
    TOV_DECLARE_ALLOCATION
};

// Locks a mutable stream for writing, or for reading and writing, for the
// length of a scope (the renderer's data-stream lock object).
class KyDX9DataStreamLock {
public:
    KyDX9DataStreamLock(KyDataStream* stream, bool readToo);
    ~KyDX9DataStreamLock();
    void* GetData() const { return m_pvData; }
    KyDX9DataStreamLock(const KyDX9DataStreamLock&) = delete;
    KyDX9DataStreamLock& operator=(const KyDX9DataStreamLock&) = delete;

private:
    KyDataStream* m_pkStream;
    uint8_t m_ucMask;
    void* m_pvData = nullptr;
};
