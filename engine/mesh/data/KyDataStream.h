// KyDataStream: one typed buffer of mesh data (vertex attributes, indices,
// instance transforms, user data) with its record description, regions
// (ranges of records that submeshes draw from), usage and access mask. The
// base keeps the data model, the lock protocol, cloning and the file
// record; storage comes from a subclass: KyToolDataStream (CPU memory) or
// the renderer's stream, made by the factory the renderer installs.
//
// A stream is also a task data source: the task system locks one region of
// it for the length of a run.
//
// Threads: a stream is used by the thread that owns its mesh, and by the
// task system's prepare and release steps under the task's lock. The
// locks out are one atomic count, which is also what IsLocked reads, so
// locks taken and given back on two threads balance.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "engine/mesh/data/KyDataStreamElement.h"
#include "engine/sluiceway/KyTaskDataSource.h"

class KyDataStream;

// A range of records.
struct KyDataStreamRegion {
    uint32_t m_first = 0;  // first record
    uint32_t m_count = 0;  // records
    bool operator==(const KyDataStreamRegion&) const = default;
};

// The renderer's stream factory (one process-wide slot, empty until a
// renderer installs one).
class KyDataStreamFactory {
public:
    // Called before a stream is made; may change the access mask.
    using AccessHook = void (*)(uint8_t& access, uint32_t usage);

    virtual ~KyDataStreamFactory() = default;
    virtual KyDataStream* CreateEmpty(uint8_t access, uint32_t usage, bool callHook) = 0;
    virtual KyDataStream* Create(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access,
                                 uint32_t usage) = 0;

    AccessHook m_accessHook = nullptr;
};

class KyDataStream : public KyObject, public KyTaskDataSource {
    KY_DECLARE_RTTI
public:
    // Usage.
    enum Usage : uint32_t { USAGE_INDEX = 0, USAGE_VERTEX = 1, USAGE_RENDERER = 2, USAGE_USER = 3 };
    // Access mask bits.
    static constexpr uint8_t CPU_READ = 0x01;
    static constexpr uint8_t CPU_WRITE_STATIC = 0x02;
    static constexpr uint8_t CPU_WRITE_MUTABLE = 0x04;
    static constexpr uint8_t CPU_WRITE_VOLATILE = 0x08;
    static constexpr uint8_t GPU_READ = 0x10;
    static constexpr uint8_t GPU_WRITE = 0x20;
    static constexpr uint8_t STATIC_WRITTEN = 0x40;  // run-time state: never saved nor cloned
    static constexpr uint8_t CPU_WRITE_ANY = CPU_WRITE_STATIC | CPU_WRITE_MUTABLE | CPU_WRITE_VOLATILE;
    // Lock mask bits.
    static constexpr uint8_t LOCK_READ = 0x01;
    static constexpr uint8_t LOCK_WRITE = 0x02;
    static constexpr uint8_t LOCK_TOOL_READ = 0x04;   // read even without CPU_READ
    static constexpr uint8_t LOCK_TOOL_WRITE = 0x08;  // write without a CPU write bit, after STATIC_WRITTEN
    // Clone behaviour.
    enum CloneBehavior : uint32_t { CLONE_SHARE = 0, CLONE_COPY = 1, CLONE_BLANK = 2 };
    static constexpr uint32_t kNoRegion = 0xFFFFFFFF;

    // ---- Creation (null for an invalid access and usage, or memory out).
    static KyDataStream* CreateDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount,
                                          uint8_t access, uint32_t usage, bool forceToolStream = false);
    // No elements, size 0 (the file loader's form).
    static KyDataStream* CreateDataStream(uint8_t access, uint32_t usage, bool forceToolStream, bool callHook);
    static KyDataStream* CreateSingleElementStream(uint32_t format, uint32_t recordCount, uint8_t access,
                                                   uint32_t usage, const void* initialData, bool addDefaultRegion,
                                                   bool forceToolStream = false);
    static bool IsAccessValid(uint8_t access, uint32_t usage);
    static uint32_t CloneBehaviorFor(uint8_t access);
    // The renderer's factory; null uninstalls. Main thread, outside loads.
    static void SetFactory(KyDataStreamFactory* factory);
    static KyDataStreamFactory* GetFactory();
    // Makes a volatile stream mutable and every stream CPU readable.
    static void SceneGraphAccessHook(uint8_t& access, uint32_t usage);

    // ---- Data access.
    // Null when the mask is not allowed or the subclass cannot lock.
    void* Lock(uint8_t lockMask);
    void Unlock(uint8_t lockMask);
    // Lock + the region's first record; null for a region the stream does
    // not have.
    void* LockRegion(uint32_t region, uint8_t lockMask);
    bool IsLocked() const { return m_locked.load(std::memory_order_acquire) != 0; }

    uint32_t GetSize() const { return m_size; }
    uint32_t GetStride() const override { return m_elements.GetStride(); }
    // size / stride (0 without elements).
    uint32_t GetRecordCount() const { return GetStride() == 0 ? 0 : m_size / GetStride(); }
    uint32_t GetUsage() const { return m_usage; }
    uint8_t GetAccessMask() const { return m_access; }
    uint32_t GetCloneBehavior() const { return m_cloneBehavior; }
    uint32_t GetRegionCount() const { return static_cast<uint32_t>(m_regions.size()); }
    // An empty region for an index the stream does not have.
    KyDataStreamRegion GetRegion(uint32_t index) const {
        return index < m_regions.size() ? m_regions[index] : KyDataStreamRegion();
    }
    // Appends a region that lies inside the data; its index, or kNoRegion
    // for one that does not.
    uint32_t AddRegion(const KyDataStreamRegion& region);
    // Replaces a region with one inside the data; false otherwise.
    bool SetRegion(uint32_t index, const KyDataStreamRegion& region);
    bool RegionFits(const KyDataStreamRegion& region) const;
    void RemoveAllRegions() { m_regions.clear(); }
    const KyDataStreamElementSet& GetElements() const { return m_elements; }
    uint32_t GetElementCount() const { return m_elements.GetCount(); }
    const KyDataStreamElement& GetElement(uint32_t index) const { return m_elements.GetAt(index); }
    bool GetStreamable() const { return m_streamable; }
    void SetStreamable(bool streamable) { m_streamable = streamable; }
    // One element serves every vertex: the renderer binds the stream with
    // stride 0 and no region offset. Run-time state, not saved.
    bool GetSharedData() const { return m_sharedData; }
    void SetSharedData(bool shared) { m_sharedData = shared; }

    // ---- Subclass operations.
    // Reallocates the buffer to the size (contents undefined).
    virtual bool Resize(uint32_t size) = 0;
    virtual bool LockAllowed(uint8_t lockMask) const;
    virtual bool Allocate() = 0;
    virtual void* LockImpl(uint8_t lockMask) = 0;
    virtual void UnlockImpl(uint8_t lockMask) = 0;
    virtual bool AcceptsStreamedData(const KyComponentSizeList& components) const { return true; }

    // ---- Task data source.
    uint32_t GetRegionCount(uint32_t region) const override { return GetRegion(region).m_count; }
    void* LockRegion(uint32_t region) override { return LockRegion(region, m_taskLockMask); }
    void Unlock() override;
    void AddTaskWriter() override { m_taskLockMask |= kTaskWrite; }
    void AddTaskReader() override { m_taskLockMask |= kTaskRead; }
    uint8_t GetTaskLockMask() const override { return m_taskLockMask; }
    void ResetTaskLockMask() override { m_taskLockMask = 0; }

    // ---- Object.
    KyObject* CreateClone(KyCloneContext& context) override;
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    // "KyDataStream", 0x01, the usage, 0x01, the access mask without
    // STATIC_WRITTEN, whatever the subclass.
    bool GetStreamClassName(char* buffer, uint32_t size) const override;
    // The loader of "KyDataStream": two arguments, usage and access.
    static KyObject* CreateFromFile(const char** arguments, uint32_t count);

protected:
    KyDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access, uint32_t usage);
    KyDataStream(uint8_t access, uint32_t usage);
    void SetSize(uint32_t size) { m_size = size; }
    // A subclass that locks once at a time says so; one that nests counts
    // each lock and each unlock (an unlock without a lock leaves 0).
    void SetLocked(bool locked) { m_locked.store(locked ? 1 : 0, std::memory_order_release); }
    void AddLock() { m_locked.fetch_add(1, std::memory_order_acq_rel); }
    void RemoveLock();
    uint32_t GetLocks() const { return m_locked.load(std::memory_order_acquire); }
    void SetAccessMask(uint8_t access) { m_access = access; }

private:
    uint32_t m_cloneBehavior = CLONE_SHARE;
    std::vector<KyDataStreamRegion, tov::StdAllocator<KyDataStreamRegion>> m_regions;
    KyDataStreamElementSet m_elements;
    uint32_t m_size = 0;
    uint32_t m_usage = USAGE_VERTEX;
    uint8_t m_access = 0;
    uint8_t m_taskLockMask = 0;
    std::atomic<uint32_t> m_locked{0};  // the locks out, kept by the subclass
    bool m_streamable = true;
    bool m_sharedData = false;
};

// A stream in CPU memory (128-byte aligned), made when no factory is
// installed or the caller forces it.
class KyToolDataStream : public KyDataStream {
    KY_DECLARE_RTTI
public:
    static constexpr uint32_t kAlignment = 128;

    KyToolDataStream(const KyDataStreamElementSet& elements, uint32_t recordCount, uint8_t access, uint32_t usage)
        : KyDataStream(elements, recordCount, access, usage) {}
    KyToolDataStream(uint8_t access, uint32_t usage) : KyDataStream(access, usage) {}
    ~KyToolDataStream() override;

    bool Resize(uint32_t size) override;
    bool LockAllowed(uint8_t) const override { return true; }
    bool Allocate() override;
    void* LockImpl(uint8_t lockMask) override;
    void UnlockImpl(uint8_t lockMask) override;
    // Volatile becomes mutable, and the stream CPU readable.
    void MakeCPUReadable();
    uint32_t GetLockCount() const { return GetLocks(); }

private:
    char* m_buffer = nullptr;
};
