// The memory tracker: a record of every live block taken through the
// allocation entry points, counters of what was taken, and the hooks through
// which a report writer hears of every release and of every block still alive
// at the end. The program installs no tracker; a build that wants memory
// reports installs one and wraps its allocator in a TrackingAllocator.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Memory/IAllocator.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {

class MemoryReportWriter;

// One tracked block.
struct AllocationUnit {
    uint32_t id = 0;                // running allocation number, from 1
    const void* address = nullptr;  // the block the caller received
    uint32_t alignment = 0;         // alignment the caller asked for
    uint32_t sizeRequested = 0;     // size the caller asked for
    uint32_t size = 0;              // size the allocator took
    uint32_t reserved = 0;
    AllocationUnit* next = nullptr;  // next unit of the same bucket
    uint32_t allocThread = 0;        // kernel id of the allocating thread
    float allocTime = 0.0f;          // precise time, seconds
    uint32_t allocType = 0;          // MemoryEventKind
    uint32_t hint = 0;
    const char* file = nullptr;      // source file, or null
    const char* function = nullptr;  // function name, or null
    int32_t line = -1;               // source line, or -1
};

// The tracker's counters, in the order the memory summary writes them.
enum MemoryTotal : int32_t {
    kTotalActiveSize,
    kPeakActiveSize,
    kAccumulatedSize,
    kAllocatedButUnusedSize,
    kActiveAllocCount,
    kPeakActiveAllocCount,
    kTotalAllocCount,
    kTotalActiveExternalSize,
    kPeakActiveExternalSize,
    kAccumulatedExternalSize,
    kActiveExternalAllocCount,
    kPeakExternalActiveAllocCount,
    kTotalExternalAllocCount,
    kTotalTrackerOverhead,
    kPeakTrackerOverhead,
    kAccumulatedTrackerOverhead,
    kMemoryTotalCount,
};

// The counter's name as the summary writes it ("TotalActiveSize", ...).
const char* MemoryTotalName(int32_t total);

// Any thread records; one re-entrant lock guards the buckets and counters.
// The tracker's own units come from the runtime heap, never from the
// allocator it watches, and whatever a report writer allocates while the
// tracker calls it is not tracked.
class MemoryTracker {
public:
    static constexpr uint32_t kBucketCount = 4096;

    using UnitVisitor = void (*)(const AllocationUnit& unit, void* userData);

    MemoryTracker();
    ~MemoryTracker();
    MemoryTracker(const MemoryTracker&) = delete;
    MemoryTracker& operator=(const MemoryTracker&) = delete;

    // The process-wide tracker; null unless a build installs one. Install it
    // before the foundation starts, and remove it only after it has stopped.
    static MemoryTracker* Get();
    static void Install(MemoryTracker* tracker);

    // Set by the foundation's start-up, cleared at its shutdown: records are
    // only taken while the tracker is active.
    void SetActive(bool active);
    bool IsActive() const;

    // The writer hears of every release while it reports itself active.
    void SetReportWriter(MemoryReportWriter* writer);

    // Units whose id lies in [first, lastPlusOne) are left out of sweeps.
    void SetIgnoredRange(uint32_t first, uint32_t lastPlusOne);

    void RecordAllocation(const void* address, size_t sizeRequested, size_t size, size_t alignment,
                          uint32_t hint, MemoryEventKind kind, const char* file, int line,
                          const char* function);
    // False when the block is not tracked.
    bool RecordRelease(const void* address, MemoryEventKind kind);
    // RecordRelease in two steps, for a release that may not happen: the
    // unit leaves the table and the live counters (null when the block is not
    // tracked), then either comes back as it was or is released for good.
    AllocationUnit* DetachUnit(const void* address);
    void ReattachUnit(AllocationUnit* unit);
    void FinishRelease(AllocationUnit* unit, MemoryEventKind kind);

    // Calls the visitor for every live unit outside the ignored range, when a
    // report writer exists and reports itself active.
    void Sweep(UnitVisitor visitor, void* userData);

    int32_t GetTotal(int32_t total) const;
    uint32_t GetLiveCount() const;
    // The id the next unit gets.
    uint32_t GetNextID() const;

private:
    static size_t BucketOf(const void* address);
    void AddTotal(int32_t total, int64_t amount, int32_t peak);
    // Enters a unit in the table and the live counters. Under m_lock.
    void LinkUnit(AllocationUnit* unit);
    // Adds (sign 1) or takes away (-1) a unit's part of the live counters.
    void CountLive(const AllocationUnit& unit, int32_t sign);
    // True while the calling thread is inside the tracker or its writer.
    static bool& InsideTracker();

    mutable CriticalSection m_lock;
    // Guarded by m_lock: the chains, the counters, the id and the range.
    AllocationUnit** m_buckets;
    int32_t m_totals[kMemoryTotalCount] = {};
    uint32_t m_nextId = 1;
    uint32_t m_liveCount = 0;
    uint32_t m_ignoredFirst = 0;
    uint32_t m_ignoredLastPlusOne = 0;
    SmartPointer<MemoryReportWriter> m_writer;
    bool m_active = false;
};

// An allocator that hands every request to another one and records it in the
// tracker. It owns the inner allocator.
class TrackingAllocator : public IAllocator {
public:
    TrackingAllocator(IAllocator* inner, MemoryTracker* tracker);
    ~TrackingAllocator() override;
    TrackingAllocator(const TrackingAllocator&) = delete;
    TrackingAllocator& operator=(const TrackingAllocator&) = delete;

    void* Allocate(size_t& size, size_t& alignment, uint32_t hint, MemoryEventKind kind,
                   const char* file, int line, const char* function) override;
    void Deallocate(void* pointer, MemoryEventKind kind, size_t size) override;
    void* Reallocate(void* pointer, size_t& size, size_t& alignment, uint32_t hint,
                     MemoryEventKind kind, size_t oldSize, const char* file, int line,
                     const char* function) override;
    bool TrackAllocate(const void* pointer, size_t size, size_t alignment, uint32_t hint,
                       MemoryEventKind kind, const char* file, int line) override;
    bool TrackDeallocate(const void* pointer, MemoryEventKind kind) override;
    bool VerifyAddress(const void* pointer, size_t size, MemoryEventKind kind) override;
    void Initialize() override;
    void Shutdown() override;
    void PerThreadInit() override;
    void PerThreadShutdown() override;
    bool VerifyIntegrity() override;
    void AfterInitialize() override;

private:
    IAllocator* m_inner;
    MemoryTracker* m_tracker;
};

}  // namespace tov
