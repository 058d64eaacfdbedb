// Data streams on the device: local copies, device buffers shared by
// stride, the upload before drawing, the three lock policies, the factory.
//
// [SECTION] Life and the local copy
// [SECTION] Device buffers
// [SECTION] Lock policies
// [SECTION] Factory and lock object
#include "engine/dx9/streams/KyDX9DataStream.h"

#include <cstring>

#include "engine/dx9/renderer/KyDX9Renderer.h"

// Keeps vertex, index and user data in zeroed local copies and moves it into Direct3D 9 buffers
// when it is about to be drawn. Callers write through the LockImpl and UnlockImpl of one of three
// lock policies; a write unlock marks the stream dirty, and UpdateBuffer then creates the device
// buffer if needed, maps it and copies the local bytes over. Per-frame streams of equal stride can
// share one dynamic buffer, found through the renderer's maps and counted by references, so those
// maps and the room left in an entry change only under the stream-buffer lock. ReleaseForReset and
// RecreateAfterReset bracket a device reset and must be called as a pair.
KY_IMPLEMENT_RTTI(KyDX9DataStream, KyDataStream)

using namespace gpu;

namespace {

constexpr uint32_t kHintIndex = 0x40050000;
constexpr uint32_t kHintVertex = 0x40060000;
constexpr uint32_t kHintUser = 0x40000000;

}  // namespace

// =====================================================================
// [SECTION] Life and the local copy
// =====================================================================

KyDX9DataStream::KyDX9DataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access,
                                 uint32_t usage)
    : KyDataStream(elements, recordCount, access, usage) {
    // GetBufferKind answers USAGE_USER without GPU_READ, so an index or vertex stream made without
    // that bit would never get a device buffer.
    ForceGPUReadByUsage();
}

KyDX9DataStream::KyDX9DataStream(uint8_t access, uint32_t usage) : KyDataStream(access, usage) {
    ForceGPUReadByUsage();
}

// Other usages keep the bits they were made with: clearing GPU_READ there
// would leave a stream of CPU writes only, which a saved file cannot hold
// (its access would be refused on the next load). They own no device buffer
// all the same: their buffer kind is USAGE_USER.
void KyDX9DataStream::ForceGPUReadByUsage() {
    const uint32_t usage = GetUsage();
    if (usage == USAGE_INDEX || usage == USAGE_VERTEX) SetAccessMask(GetAccessMask() | GPU_READ);
}

// Decides for the whole class whether a device buffer is involved. A vertex stream with GPU_READ
// yields USAGE_VERTEX; the same usage without the bit yields USAGE_USER, which lives in its local
// copy alone. The answer follows the current access mask, so clearing GPU_READ while a buffer is
// held would make ReleaseBuffer return without letting it go.
uint32_t KyDX9DataStream::GetBufferKind() const {
    const uint32_t usage = GetUsage();
    const bool device =
        (GetAccessMask() & GPU_READ) != 0 && (usage == USAGE_INDEX || usage == USAGE_VERTEX);
    return device ? usage : static_cast<uint32_t>(USAGE_USER);
}

KyDX9DataStream::~KyDX9DataStream() {
    // The renderer was given a bare `this` in Allocate, so the stream has to leave the list before
    // its memory goes.
    if (m_bOnPerFrameList) {
        if (KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent()) renderer->RemovePerFrameStream(this);
        m_bOnPerFrameList = false;
    }
    const uint32_t kind = GetBufferKind();
    if (kind == USAGE_VERTEX || kind == USAGE_INDEX) ReleaseBuffer();
    FreeLocal();
}

void KyDX9DataStream::FreeLocal() {
    if (m_pucLocal != nullptr) tov::Free(m_pucLocal);
    m_pucLocal = nullptr;
    m_uiLocalSize = 0;
}

// Gives the stream a new size and drops its contents: the new local copy starts as zeros. The
// device buffer is not made here but at the next UpdateBuffer.
bool KyDX9DataStream::Resize(uint32_t size) {
    const uint32_t kind = GetBufferKind();
    // Must come before SetSize, because ReleaseBuffer returns GetSize() bytes to a shared entry.
    // Going from 300 to 500 bytes has to give back 300; with the size changed first, the entry
    // would claim 200 bytes more room than it has.
    if (kind == USAGE_VERTEX || kind == USAGE_INDEX) ReleaseBuffer();
    FreeLocal();
    SetSize(size);
    // The device has none of the new bytes yet, so even a stream that is not per-frame must upload
    // once more.
    m_bDirty = true;
    return Allocate();
}

// Makes the local copy only; DX9Allocate makes the device buffer later. Calling it again is
// harmless, since an existing copy is kept and the list flag stops a second registration. A size
// of zero succeeds without any copy.
bool KyDX9DataStream::Allocate() {
    // With a device buffer present the local copy may have been freed on purpose after its upload,
    // so a missing copy is no failure here.
    if (m_pkBuffer != nullptr) return true;
    const uint32_t kind = GetBufferKind();
    if (m_pucLocal == nullptr && GetSize() > 0) {
        const uint32_t hint = kind == USAGE_INDEX ? kHintIndex : kind == USAGE_VERTEX ? kHintVertex : kHintUser;
        if (kind == USAGE_INDEX || kind == USAGE_VERTEX || kind == USAGE_USER) {
            m_pucLocal = static_cast<uint8_t*>(tov::Malloc(GetSize(), hint));
            if (m_pucLocal != nullptr) {
                // Bytes that no caller writes reach the device as zeros and not as leftover heap
                // contents.
                std::memset(m_pucLocal, 0, GetSize());
                m_uiLocalSize = GetSize();
            }
        }
        if (m_pucLocal == nullptr) KyRenderer::Error("KyDX9DataStream::Allocate failed to create a local buffer copy\n");
    }
    // Only streams with a device buffer of their own kind register. Without a current renderer the
    // flag stays false, so a later call can still do it.
    if (IsPerFrame() && (kind == USAGE_VERTEX || kind == USAGE_INDEX) && !m_bOnPerFrameList) {
        if (KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent()) {
            renderer->AddPerFrameStream(this);
            m_bOnPerFrameList = true;
        }
    }
    return m_pucLocal != nullptr || GetSize() == 0;
}

// =====================================================================
// [SECTION] Device buffers
// =====================================================================

IDirect3DVertexBuffer9* KyDX9DataStream::GetVertexBuffer() const {
    // The buffer may hold other streams as well; this stream's bytes start at m_uiOffset within
    // it.
    return GetBufferKind() == USAGE_VERTEX && m_pkBuffer != nullptr ? m_pkBuffer->m_pkVertexBuffer : nullptr;
}

IDirect3DIndexBuffer9* KyDX9DataStream::GetIndexBuffer() const {
    return (GetAccessMask() & GPU_READ) != 0 && GetUsage() == USAGE_INDEX && m_pkBuffer != nullptr
               ? m_pkBuffer->m_pkIndexBuffer
               : nullptr;
}

// Under the stream-buffer lock.
KyDX9StreamBuffer* KyDX9DataStream::AcquireEntry(KyDX9Renderer* renderer, bool dynamic, bool index) {
    // Finds or makes the entry this stream will live in and takes its bytes from the entry's room.
    // Say the share limit were 1000: a stream of 300 opens an entry with 700 left, a second of 500
    // with the same stride joins and leaves 200, and a third of 300 no longer fits and opens a new
    // entry.
    const uint32_t size = GetSize();
    m_uiOffset = 0;
    if (!dynamic) {
        // A stream that is not dynamic gets an entry to itself. It never enters the map, so no
        // other stream can join it.
        auto* entry = new KyDX9StreamBuffer();
        if (entry != nullptr) entry->m_uiCapacity = size;
        return entry;
    }
    std::map<uint32_t, KyDX9StreamBuffer*>& map = renderer->GetStreamBufferMap(index);
    // A stream at or above the limit gets a buffer of exactly its own size, which also stays out
    // of the map.
    const bool large = size >= KyDX9Renderer::kStreamShareLimit;
    if (!large) {
        const auto found = map.find(GetStride());
        if (found != map.end()) {
            KyDX9StreamBuffer* open = found->second;
            if (open->m_uiRemaining < size) {
                // Only the map forgets the full entry. The streams using it keep it alive through
                // their references, and the stride is free for a new entry.
                map.erase(found);
            } else {
                // LockBufferImpl appends only in shared entries; an entry with a single user is
                // discarded and rewritten from 0 on every outer lock.
                open->m_bShared = true;
                open->m_iReferences.fetch_add(1);
                open->m_uiRemaining -= size;
                return open;
            }
        }
    }
    auto* entry = new KyDX9StreamBuffer();
    if (entry == nullptr) return nullptr;
    entry->m_uiCapacity = large ? size : KyDX9Renderer::kStreamShareLimit;
    entry->m_uiRemaining = entry->m_uiCapacity - size;
    if (!large) map[GetStride()] = entry;
    return entry;
}

// Leaves m_pkBuffer null on every failure, so UpdateBuffer tries again at its next call. An
// existing buffer, a user stream or an empty stream makes it return at once.
void KyDX9DataStream::DX9Allocate() {
    const uint32_t kind = GetBufferKind();
    if (m_pkBuffer != nullptr || (kind != USAGE_VERTEX && kind != USAGE_INDEX)) return;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    if (renderer == nullptr || renderer->GetD3DDevice() == nullptr || GetSize() == 0) return;
    const bool perFrame = IsPerFrame();
    // The discard and no-overwrite lock flags are valid only for dynamic buffers, and Direct3D 9
    // does not allow dynamic buffers in the managed pool. The default pool does not survive a
    // device reset, which is why per-frame streams need the release and recreate calls; managed
    // buffers are restored by the runtime.
    m_uiD3DUsage = perFrame ? (D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY) : D3DUSAGE_WRITEONLY;
    const D3DPOOL pool = perFrame ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
    const bool index = kind == USAGE_INDEX;
    D3DFORMAT indexFormat = D3DFMT_UNKNOWN;
    if (index) {
        // The first element alone decides the index width: 2 bytes give 16-bit indices, 4 bytes
        // 32-bit ones. No elements at all count as size 0 and end in the warning.
        const uint32_t indexSize = GetElementCount() > 0 ? KyGetFormatSize(GetElement(0).m_format) : 0;
        if (indexSize == 2) indexFormat = D3DFMT_INDEX16;
        else if (indexSize == 4) indexFormat = D3DFMT_INDEX32;
        else {
            KyRenderer::Warning("%s can not create index buffer, unknown format for index buffer",
                                "KyDX9DataStream::DX9Allocate");
            return;
        }
    }
    // Held from the search until the buffer exists. Otherwise another stream could find the new
    // entry in the map while it still has no device buffer.
    tov::ScopedLock guard(renderer->GetStreamBufferLock());
    KyDX9StreamBuffer* entry = AcquireEntry(renderer, perFrame, index);
    if (entry == nullptr) return;
    if (!entry->HasBuffer()) {
        IDirect3DDevice9* device = renderer->GetD3DDevice();
        // Sized by the entry's capacity and not by this stream, so that later streams of the same
        // stride fit in.
        const HRESULT result =
            index ? device->CreateIndexBuffer(entry->m_uiCapacity, m_uiD3DUsage, indexFormat, pool, &entry->m_pkIndexBuffer)
                  : device->CreateVertexBuffer(entry->m_uiCapacity, m_uiD3DUsage, 0, pool, &entry->m_pkVertexBuffer);
        if (FAILED(result)) {
            std::map<uint32_t, KyDX9StreamBuffer*>& map = renderer->GetStreamBufferMap(index);
            const auto found = map.find(GetStride());
            // Large and static entries were never put in the map, and the stride may belong to
            // another entry, so only a match is erased. Deleting the entry is then sound: without
            // a buffer it was made in this very call, and no other stream has it.
            if (found != map.end() && found->second == entry) map.erase(found);
            delete entry;
            if (index) KyRenderer::Error("%s failed to create a DX9 index buffer\n", "KyDX9DataStream::DX9Allocate");
            else
                KyRenderer::Error("%s failed to create vertex buffer\n    %s", "KyDX9DataStream::DX9Allocate",
                                  KyDX9Renderer::GetResultName(result));
            return;
        }
    }
    m_pkBuffer = entry;
}

// Picks the offset and lock flags, then maps this stream's range of the buffer. Null means nothing
// was mapped, and UnlockBufferImpl must not be called for it.
void* KyDX9DataStream::LockBufferImpl() {
    KyDX9StreamBuffer* entry = m_pkBuffer;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    if (entry == nullptr || renderer == nullptr) return nullptr;
    const uint32_t size = GetSize();
    const int32_t frame = static_cast<int32_t>(renderer->GetFrameID());
    // Compared before the frame number is overwritten on the next line; afterwards it would match
    // every time.
    const bool sameFrame = entry->m_iLastLockFrame == frame;
    entry->m_iLastLockFrame = frame;
    const bool dynamic = (m_uiD3DUsage & D3DUSAGE_DYNAMIC) != 0;
    const bool nested = entry->m_iLockCount.load() > 0;
    DWORD flags = 0;
    if (nested) {
        if (entry->m_bShared) {
            // A full buffer has no room left this frame: writing at 0 without
            // a discard would overwrite a stream already drawn from it.
            if (uint64_t{entry->m_uiCursor} + size > entry->m_uiCapacity) return nullptr;
            m_uiOffset = entry->m_uiCursor;
            entry->m_uiCursor += size;
        }
        // The outer lock already discarded this frame's contents, if it was
        // going to; the inner one only appends.
        if (dynamic) flags = D3DLOCK_NOOVERWRITE;
    } else if (dynamic) {
        // Index and vertex streams alike: streams sharing a buffer append
        // within a frame, and the first lock of a frame discards.
        if (entry->m_bShared && sameFrame && entry->m_uiCursor != 0 &&
            uint64_t{entry->m_uiCursor} + size <= entry->m_uiCapacity) {
            // With a capacity of 1000 and two streams of 400, the first lock of the frame discards
            // and sets the cursor to 400. The second is placed at 400 and moves the cursor to 800.
            // No-overwrite promises the driver that bytes already handed out stay untouched, so it
            // need not wait for the GPU. The 64-bit sum in the test cannot wrap.
            m_uiOffset = entry->m_uiCursor;
            entry->m_uiCursor += size;
            flags = D3DLOCK_NOOVERWRITE;
        } else {
            entry->m_uiCursor = size;
            m_uiOffset = 0;
            // Discard hands out fresh memory while draws already issued keep the old contents.
            // Nothing written earlier carries over, so writing restarts at 0.
            flags = D3DLOCK_DISCARD;
        }
    }
    // Only this stream's own bytes are mapped, so the device uploads those and
    // not the whole shared buffer for every stream drawn from it. Each lock,
    // nested or not, is a lock of the device buffer of its own, matched by
    // one unlock: every range written reaches the device.
    void* mapped = nullptr;
    const bool index = entry->m_pkIndexBuffer != nullptr;
    const HRESULT result = index ? entry->m_pkIndexBuffer->Lock(m_uiOffset, size, &mapped, flags)
                                 : entry->m_pkVertexBuffer->Lock(m_uiOffset, size, &mapped, flags);
    if (FAILED(result) || mapped == nullptr) {
        KyRenderer::Error(index ? "KyDX9Renderer::LockImpl: Failed to lock index buffer.\n"
                                : "KyDX9Renderer::LockImpl: Failed to lock vertex buffer.\n");
        return nullptr;
    }
    // The start of the buffer as the lock's address for this stream's offset
    // shows it; an inner lock keeps the outer one's.
    if (!nested) entry->m_pucMapped = static_cast<uint8_t*>(mapped) - m_uiOffset;
    entry->m_iLockCount.fetch_add(1);
    return mapped;
}

void KyDX9DataStream::UnlockBufferImpl() {
    KyDX9StreamBuffer* entry = m_pkBuffer;
    if (entry == nullptr || entry->m_iLockCount.load() <= 0) return;
    if (entry->m_pkIndexBuffer != nullptr) entry->m_pkIndexBuffer->Unlock();
    else if (entry->m_pkVertexBuffer != nullptr) entry->m_pkVertexBuffer->Unlock();
    // fetch_sub returns the count before the decrement, so 1 means this was the outermost lock.
    if (entry->m_iLockCount.fetch_sub(1) == 1) entry->m_pucMapped = nullptr;
}

// Called before drawing. Without a local copy there is nothing to send, and the device buffer
// keeps what it has.
void KyDX9DataStream::UpdateBuffer(bool releaseLocal) {
    // Per-frame streams are sent even when clean, because the first lock of a frame may have
    // discarded the shared buffer along with their bytes.
    if (m_bDirty || IsPerFrame()) {
        if (m_pkBuffer == nullptr) DX9Allocate();
        void* target = m_pucLocal != nullptr ? LockBufferImpl() : nullptr;
        // A lock that failed (or found no room) leaves the stream dirty, and
        // nothing to unlock: the next draw tries again.
        if (target != nullptr) {
            std::memcpy(target, m_pucLocal, GetSize());
            UnlockBufferImpl();
            m_bDirty = false;
        }
    }
    const uint8_t access = GetAccessMask();
    // The copy goes only if the CPU writes statically, never reads, and the upload has succeeded;
    // while the stream is dirty, this copy is the sole holder of the data. After that,
    // GetLockPointer has only the device buffer to offer.
    if (releaseLocal && (access & CPU_WRITE_STATIC) != 0 && (access & CPU_READ) == 0 && !m_bDirty) FreeLocal();
}

// Gives up this stream's share of its entry; the last user also releases the device buffers and
// deletes the entry. Calling it without a buffer does nothing, so callers need not check.
void KyDX9DataStream::ReleaseBuffer() {
    const uint32_t kind = GetBufferKind();
    if ((GetAccessMask() & GPU_READ) == 0 || (kind != USAGE_VERTEX && kind != USAGE_INDEX) || m_pkBuffer == nullptr)
        return;
    KyDX9StreamBuffer* entry = m_pkBuffer;
    m_pkBuffer = nullptr;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    // The maps change only under the stream-buffer lock; without a renderer
    // there are no maps.
    tov::CriticalSection* lock = renderer != nullptr ? &renderer->GetStreamBufferLock() : nullptr;
    if (lock != nullptr) lock->Lock();
    // The old count is compared: going from 3 to 2 leaves other users, going from 1 to 0 does not.
    if (entry->m_iReferences.fetch_sub(1) > 1) {
        // The returned room lets a later stream of this stride join, provided the map still lists
        // the entry.
        if (entry->m_bShared) entry->m_uiRemaining += GetSize();
    } else {
        if (entry->m_pkVertexBuffer != nullptr)
            KyDX9Renderer::ReleaseResource(entry->m_pkVertexBuffer, KyDX9Direct3D::kReleaseVertexBuffer);
        if (entry->m_pkIndexBuffer != nullptr)
            KyDX9Renderer::ReleaseResource(entry->m_pkIndexBuffer, KyDX9Direct3D::kReleaseIndexBuffer);
        if (renderer != nullptr) {
            std::map<uint32_t, KyDX9StreamBuffer*>& map = renderer->GetStreamBufferMap(kind == USAGE_INDEX);
            const auto found = map.find(GetStride());
            // A fuller entry may have been replaced in the map by a newer one of the same stride,
            // which must stay listed.
            if (found != map.end() && found->second == entry) map.erase(found);
        }
        delete entry;
    }
    if (lock != nullptr) lock->Unlock();
}

// Direct3D 9 refuses a reset while default-pool resources exist, so the buffer goes first. The
// extra reference keeps the stream alive until RecreateAfterReset drops it.
void KyDX9DataStream::ReleaseForReset() {
    ReleaseBuffer();
    IncRefCount();
}

void KyDX9DataStream::RecreateAfterReset() {
    // Clears any buffer acquired in between, since DX9Allocate returns at once when one is
    // present.
    ReleaseBuffer();
    DX9Allocate();
    // The data is not copied back: per-frame streams are rewritten by their owners.
    DecRefCount();
}

// =====================================================================
// [SECTION] Lock policies
// =====================================================================

void* KyDX9DataStream::GetLockPointer(uint8_t lockMask, bool readOnlyBuffer) {
    // The local copy wins whenever it exists, and then no device call is made. Once it is gone,
    // only tool locks or a read-only request with readOnlyBuffer set get the device buffer mapped;
    // an ordinary write lock gets null.
    if (m_pucLocal != nullptr) return m_pucLocal;
    const uint32_t kind = GetBufferKind();
    if ((kind != USAGE_VERTEX && kind != USAGE_INDEX) || m_pkBuffer == nullptr) return nullptr;
    if (!readOnlyBuffer && (lockMask & (LOCK_TOOL_READ | LOCK_TOOL_WRITE)) == 0) return nullptr;
    const DWORD flags = readOnlyBuffer || (lockMask & (LOCK_WRITE | LOCK_TOOL_WRITE)) == 0 ? D3DLOCK_READONLY : 0;
    void* mapped = nullptr;
    // Offset 0 with size 0 maps the entire buffer, so m_uiOffset has to be added below to reach
    // this stream's own bytes.
    const HRESULT result = m_pkBuffer->m_pkIndexBuffer != nullptr
                               ? m_pkBuffer->m_pkIndexBuffer->Lock(0, 0, &mapped, flags)
                               : m_pkBuffer->m_pkVertexBuffer->Lock(0, 0, &mapped, flags);
    if (FAILED(result) || mapped == nullptr) return nullptr;
    // FinishUnlock relies on this count to know that a device unlock is owed.
    m_iDirectMaps.fetch_add(1);
    return static_cast<uint8_t*>(mapped) + m_uiOffset;
}

// Closes what GetLockPointer opened. With a local copy a write only marks the stream dirty, and
// the bytes travel at the next UpdateBuffer; otherwise one device mapping is undone.
void KyDX9DataStream::FinishUnlock(uint8_t lockMask) {
    const uint32_t kind = GetBufferKind();
    if (kind != USAGE_VERTEX && kind != USAGE_INDEX) return;
    if (m_pucLocal != nullptr) {
        if ((lockMask & (LOCK_WRITE | LOCK_TOOL_WRITE)) != 0) m_bDirty = true;
        return;
    }
    // Unmaps what the matching lock mapped, whatever bits the unlock names.
    if (m_iDirectMaps.load() > 0 && m_pkBuffer != nullptr) {
        m_iDirectMaps.fetch_sub(1);
        if (m_pkBuffer->m_pkIndexBuffer != nullptr) m_pkBuffer->m_pkIndexBuffer->Unlock();
        else if (m_pkBuffer->m_pkVertexBuffer != nullptr) m_pkBuffer->m_pkVertexBuffer->Unlock();
    }
}

// Counts readers and writers separately and blocks nobody. A read-write mask is neither read-only
// nor write-only, so it raises both counts.
void* KyDX9StaticDataStream::LockImpl(uint8_t lockMask) {
    const bool readOnly = IsReadOnly(lockMask), writeOnly = IsWriteOnly(lockMask);
    if (!writeOnly) m_iReadLocks.fetch_add(1);
    if (!readOnly) m_iWriteLocks.fetch_add(1);
    void* data = GetLockPointer(lockMask, false);
    if (data == nullptr) {
        // Nothing was handed out, so nothing will be unlocked.
        if (!writeOnly) m_iReadLocks.fetch_sub(1);
        if (!readOnly) m_iWriteLocks.fetch_sub(1);
        return nullptr;
    }
    SetLocked(true);
    return data;
}

void KyDX9StaticDataStream::UnlockImpl(uint8_t lockMask) {
    const bool readOnly = IsReadOnly(lockMask), writeOnly = IsWriteOnly(lockMask);
    if (!writeOnly && m_iReadLocks.load() > 0) m_iReadLocks.fetch_sub(1);
    // STATIC_WRITTEN is set when the last open write lock ends, not when it begins. The guards
    // keep an unmatched unlock from driving a count below zero.
    if (!readOnly && m_iWriteLocks.load() > 0 && m_iWriteLocks.fetch_sub(1) == 1)
        SetAccessMask(GetAccessMask() | STATIC_WRITTEN);
    SetLocked(m_iReadLocks.load() > 0 || m_iWriteLocks.load() > 0);
    FinishUnlock(lockMask);
}

void* KyDX9MutableDataStream::LockImpl(uint8_t lockMask) {
    // Stays held after a successful return until UnlockImpl, so a second thread waits here for the
    // whole span. This also protects the plain read and write counts.
    m_kLock.Lock();
    void* data = GetLockPointer(lockMask, false);
    if (data == nullptr) {
        // The caller gets null and will not unlock, so the lock must be given back here or other
        // threads would wait forever.
        m_kLock.Unlock();
        return nullptr;
    }
    if (!IsWriteOnly(lockMask)) ++m_iReadLocks;
    if (!IsReadOnly(lockMask)) ++m_iWriteLocks;
    SetLocked(true);
    return data;
}

void KyDX9MutableDataStream::UnlockImpl(uint8_t lockMask) {
    // Only the thread holding the span may end it.
    if (m_kLock.GetOwnerThreadID() != tov::GetCurrentThreadID() || m_kLock.GetLockCount() == 0) return;
    if (!IsWriteOnly(lockMask) && m_iReadLocks > 0) --m_iReadLocks;
    if (!IsReadOnly(lockMask) && m_iWriteLocks > 0) --m_iWriteLocks;
    SetLocked(m_iReadLocks > 0 || m_iWriteLocks > 0);
    FinishUnlock(lockMask);
    // Comes last, so that the counts, the locked flag and the dirty mark are settled before
    // another thread gets in.
    m_kLock.Unlock();
}

void* KyDX9VolatileDataStream::LockImpl(uint8_t lockMask) {
    // Read-only locks are left out of m_iLocks, and they may map the device buffer without any
    // tool bit.
    if (IsReadOnly(lockMask)) {
        void* data = GetLockPointer(lockMask, true);
        if (data != nullptr) SetLocked(true);
        return data;
    }
    // Read-write counts as a forced read.
    const uint8_t mask = IsWriteOnly(lockMask) ? lockMask : static_cast<uint8_t>(lockMask | LOCK_TOOL_READ);
    // The added read bit lets a read-write lock pass the tool test in GetLockPointer when the
    // local copy is gone. A write-only mask is passed on unchanged and then gets null unless it
    // carries a tool bit itself.
    m_iLocks.fetch_add(1);
    void* data = GetLockPointer(mask, false);
    if (data == nullptr) {
        m_iLocks.fetch_sub(1);
        return nullptr;
    }
    SetLocked(true);
    return data;
}

void KyDX9VolatileDataStream::UnlockImpl(uint8_t lockMask) {
    // Skips read-only masks just as LockImpl does; the two must agree, or the count would drift.
    if (!IsReadOnly(lockMask) && m_iLocks.load() > 0) m_iLocks.fetch_sub(1);
    SetLocked(m_iLocks.load() > 0);
    FinishUnlock(lockMask);
}

// =====================================================================
// [SECTION] Factory and lock object
// =====================================================================

namespace {

// Chooses the lock policy from the access bits. Mutable is tested before volatile, so a mask with
// both gives a mutable stream, and a mask with neither gives a static one. Returns null when
// memory runs out.
KyDX9DataStream* MakeStream(const KyDataStreamElementSet* elements, uint32_t recordCount, uint8_t access,
                            uint32_t usage) {
    static const KyDataStreamElementSet kNone;
    const KyDataStreamElementSet& set = elements != nullptr ? *elements : kNone;
    if ((access & KyDataStream::CPU_WRITE_MUTABLE) != 0) {
        return elements != nullptr ? new (std::nothrow) KyDX9MutableDataStream(set, recordCount, access, usage)
                                   : new (std::nothrow) KyDX9MutableDataStream(access, usage);
    }
    if ((access & KyDataStream::CPU_WRITE_VOLATILE) != 0) {
        return elements != nullptr ? new (std::nothrow) KyDX9VolatileDataStream(set, recordCount, access, usage)
                                   : new (std::nothrow) KyDX9VolatileDataStream(access, usage);
    }
    return elements != nullptr ? new (std::nothrow) KyDX9StaticDataStream(set, recordCount, access, usage)
                               : new (std::nothrow) KyDX9StaticDataStream(access, usage);
}

}  // namespace

KyDataStream* KyDX9DataStreamFactory::CreateEmpty(uint8_t access, uint32_t usage, bool) {
    // No Allocate here: the stream has neither elements nor a size yet, and Resize makes its local
    // copy later.
    return MakeStream(nullptr, 0, access, usage);
}

KyDataStream* KyDX9DataStreamFactory::Create(const KyDataStreamElementSet& elements, uint32_t recordCount,
                                             uint8_t access, uint32_t usage) {
    KyDX9DataStream* stream = MakeStream(&elements, recordCount, access, usage);
    // A stream whose local copy could not be made is not handed out; one of size zero passes,
    // since Allocate accepts it.
    if (stream != nullptr && !stream->Allocate()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

// Holds a lock for the lifetime of the object. A null stream is accepted and leaves no data, so
// users must test the data before writing.
KyDX9DataStreamLock::KyDX9DataStreamLock(KyDataStream* stream, bool readToo)
    : m_pkStream(stream),
      m_ucMask(readToo ? static_cast<uint8_t>(KyDataStream::LOCK_READ | KyDataStream::LOCK_WRITE)
                       : KyDataStream::LOCK_WRITE) {
    if (m_pkStream != nullptr) m_pvData = m_pkStream->Lock(m_ucMask);
}

KyDX9DataStreamLock::~KyDX9DataStreamLock() {
    // Unlocks with the very mask used for locking, because the policies choose their counts by it.
    // A lock that returned null has already undone its counts and must not be unlocked.
    if (m_pkStream != nullptr && m_pvData != nullptr) m_pkStream->Unlock(m_ucMask);
}
