// The memory tracker's buckets and counters, and the allocator that feeds it.
#include "tov/Memory/MemoryTracker.h"

#include <atomic>
#include <cstdlib>

#include "tov/Memory/MemoryReportWriter.h"
#include "tov/System/PreciseTimer.h"

namespace tov {
namespace {

// The release store in Install pairs with the acquire load in Get, so a thread that sees the
// pointer also sees the tracker fully built. The pointer owns nothing: replacing it deletes no
// tracker.
std::atomic<MemoryTracker*> g_tracker{nullptr};

// Indexed by MemoryTotal, so the order must match the enum. A counter added there without a name
// here would still compile and leave a null entry at the end.
constexpr const char* kTotalNames[kMemoryTotalCount] = {
    "TotalActiveSize",          "PeakActiveSize",
    "AccumulatedSize",          "AllocatedButUnusedSize",
    "ActiveAllocCount",         "PeakActiveAllocCount",
    "TotalAllocCount",          "TotalActiveExternalSize",
    "PeakActiveExternalSize",   "AccumulatedExternalSize",
    "ActiveExternalAllocCount", "PeakExternalActiveAllocCount",
    "TotalExternalAllocCount",  "TotalTrackerOverhead",
    "PeakTrackerOverhead",      "AccumulatedTrackerOverhead",
};

// Enumerators start at 0, so -1 can't be taken for a counter.
constexpr int32_t kNoPeak = -1;

// Saturates instead of wrapping: a size of 4 GiB plus 16 is recorded as 4294967295, not as 16.
uint32_t ClampToUInt32(size_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// Marks the calling thread as inside the tracker for a scope.
class InsideScope {
public:
    // Keeps the flag's earlier value, so that a nested scope ending does not mark the thread as
    // outside while an outer scope still runs.
    explicit InsideScope(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~InsideScope() { m_flag = m_previous; }
    InsideScope(const InsideScope&) = delete;
    InsideScope& operator=(const InsideScope&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

}  // namespace

const char* MemoryTotalName(int32_t total) {
    return total >= 0 && total < kMemoryTotalCount ? kTotalNames[total] : "";
}

// The zeroed table makes each chain start empty. If calloc fails, m_buckets stays null and
// recording, detaching and sweeping return early, so nothing is tracked.
MemoryTracker::MemoryTracker()
    : m_buckets(static_cast<AllocationUnit**>(std::calloc(kBucketCount, sizeof(AllocationUnit*)))) {
}

MemoryTracker::~MemoryTracker() {
    // The writer's reference goes before the units and the table are freed, while the chains are
    // still valid.
    m_writer = nullptr;
    if (m_buckets == nullptr) return;
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        AllocationUnit* unit = m_buckets[bucket];
        while (unit != nullptr) {
            AllocationUnit* next = unit->next;
            std::free(unit);
            unit = next;
        }
    }
    std::free(m_buckets);
}

MemoryTracker* MemoryTracker::Get() {
    return g_tracker.load(std::memory_order_acquire);
}

void MemoryTracker::Install(MemoryTracker* tracker) {
    g_tracker.store(tracker, std::memory_order_release);
}

// One flag per thread, so a thread busy in the writer does not stop other threads from being
// recorded. The lock can't do this job: it is re-entrant and lets its own thread straight back in.
bool& MemoryTracker::InsideTracker() {
    thread_local bool inside = false;
    return inside;
}

void MemoryTracker::SetActive(bool active) {
    ScopedLock hold(m_lock);
    m_active = active;
}

bool MemoryTracker::IsActive() const {
    ScopedLock hold(m_lock);
    return m_active;
}

// The tracker calls the writer only under m_lock, so once the swap is done no other thread is
// still inside the old writer through the tracker.
void MemoryTracker::SetReportWriter(MemoryReportWriter* writer) {
    SmartPointer<MemoryReportWriter> previous;
    {
        ScopedLock hold(m_lock);
        previous = m_writer;
        m_writer = writer;
    }
    // The old writer goes outside the lock and untracked: its release frees
    // memory that other threads' records must not wait for.
    InsideScope inside(InsideTracker());
    previous = nullptr;
}

// Equal bounds, as in the initial 0 and 0, leave nothing out. The range affects Sweep alone:
// ignored units still count in the totals, and their releases are still reported.
void MemoryTracker::SetIgnoredRange(uint32_t first, uint32_t lastPlusOne) {
    ScopedLock hold(m_lock);
    m_ignoredFirst = first;
    m_ignoredLastPlusOne = lastPlusOne;
}

// Blocks are at least 16-byte aligned; the bits above that spread them.
size_t MemoryTracker::BucketOf(const void* address) {
    const uintptr_t bits = reinterpret_cast<uintptr_t>(address) >> 4;
    // The mask works as a modulo because kBucketCount is a power of two. Address 0x12340 gives
    // bits 0x1234, folded with 0x1 to 0x1235, and so bucket 0x235.
    return (bits ^ (bits >> 12) ^ (bits >> 24)) & (kBucketCount - 1);
}

// Call under m_lock. The sum is made in 64 bits and then clamped: 2147483000 plus 1000 is stored
// as 2147483647 instead of turning negative.
void MemoryTracker::AddTotal(int32_t total, int64_t amount, int32_t peak) {
    const int64_t value = static_cast<int64_t>(m_totals[total]) + amount;
    m_totals[total] = static_cast<int32_t>(value < INT32_MIN   ? INT32_MIN
                                           : value > INT32_MAX ? INT32_MAX
                                                               : value);
    if (peak != kNoPeak && m_totals[total] > m_totals[peak]) m_totals[peak] = m_totals[total];
}

void MemoryTracker::RecordAllocation(const void* address, size_t sizeRequested, size_t size,
                                     size_t alignment, uint32_t hint, MemoryEventKind kind,
                                     const char* file, int line, const char* function) {
    // The flag is tested before the lock and the table, so what the writer allocates during a
    // report leaves no unit behind.
    if (address == nullptr || m_buckets == nullptr || InsideTracker()) return;
    ScopedLock hold(m_lock);
    if (!m_active) return;
    auto* unit = static_cast<AllocationUnit*>(std::malloc(sizeof(AllocationUnit)));
    // Without memory for a unit the block simply goes untracked, and its later release finds no
    // record.
    if (unit == nullptr) return;
    *unit = AllocationUnit{};
    unit->id = m_nextId++;
    unit->address = address;
    unit->alignment = ClampToUInt32(alignment);
    unit->sizeRequested = ClampToUInt32(sizeRequested);
    unit->size = ClampToUInt32(size);
    unit->allocThread = GetCurrentThreadID();
    unit->allocTime = static_cast<float>(GetCurrentTimeInSec());
    unit->allocType = kind;
    unit->hint = hint;
    // Only the pointers are kept, so both strings must outlive the unit; literals such as __FILE__
    // do.
    unit->file = file;
    unit->function = function;
    unit->line = line;
    LinkUnit(unit);
    // What only a new allocation adds: the running totals.
    if (kind == KQ_MET_EXTERNALALLOC) {
        AddTotal(kAccumulatedExternalSize, unit->size, kNoPeak);
        AddTotal(kTotalExternalAllocCount, 1, kNoPeak);
    } else {
        AddTotal(kAccumulatedSize, unit->size, kNoPeak);
        AddTotal(kTotalAllocCount, 1, kNoPeak);
    }
    AddTotal(kAccumulatedTrackerOverhead, sizeof(AllocationUnit), kNoPeak);
}

// Once detached, the unit belongs to this thread alone, so no lock is needed between the two
// steps. The kind given here only reaches the writer; the counters go by the unit's own allocType.
bool MemoryTracker::RecordRelease(const void* address, MemoryEventKind kind) {
    AllocationUnit* unit = DetachUnit(address);
    if (unit == nullptr) return false;
    FinishRelease(unit, kind);
    return true;
}

AllocationUnit* MemoryTracker::DetachUnit(const void* address) {
    // m_active is not tested: a block recorded earlier must still leave the table when it is freed
    // after tracking was switched off, or its unit would stay listed as live.
    if (address == nullptr || m_buckets == nullptr || InsideTracker()) return nullptr;
    ScopedLock hold(m_lock);
    // link points at whichever pointer leads to the unit, the bucket's head or a predecessor's
    // next, so one store unlinks it in either place.
    AllocationUnit** link = &m_buckets[BucketOf(address)];
    while (*link != nullptr && (*link)->address != address) link = &(*link)->next;
    AllocationUnit* unit = *link;
    if (unit == nullptr) return nullptr;
    *link = unit->next;
    unit->next = nullptr;
    --m_liveCount;
    CountLive(*unit, -1);
    return unit;
}

// The unit keeps its id and allocation time, and the accumulated totals stay untouched, since no
// new allocation took place. It goes back even if the tracker has become inactive meanwhile.
void MemoryTracker::ReattachUnit(AllocationUnit* unit) {
    if (unit == nullptr) return;
    ScopedLock hold(m_lock);
    LinkUnit(unit);
}

void MemoryTracker::LinkUnit(AllocationUnit* unit) {
    const size_t bucket = BucketOf(unit->address);
    unit->next = m_buckets[bucket];
    m_buckets[bucket] = unit;
    ++m_liveCount;
    CountLive(*unit, 1);
}

// Takes ownership of a detached unit and frees it, with or without an active writer. Null is
// accepted because DetachUnit returns it for untracked blocks.
void MemoryTracker::FinishRelease(AllocationUnit* unit, MemoryEventKind kind) {
    if (unit == nullptr) return;
    {
        ScopedLock hold(m_lock);
        if (m_writer != nullptr && m_writer->IsActive()) {
            InsideScope inside(InsideTracker());
            // Both sizes are unsigned, hence the test before subtracting: 112 taken for 100
            // requested gives 12, while a smaller size gives 0 instead of a huge number.
            const uint32_t unused =
                unit->size > unit->sizeRequested ? unit->size - unit->sizeRequested : 0;
            m_writer->ReportReleasedUnit(*unit, "\t", kind,
                                         static_cast<float>(GetCurrentTimeInSec()),
                                         GetCurrentThreadID(), unused);
        }
    }
    std::free(unit);
}

// A block of 112 bytes for 100 requested adds 112 to the active size, 12 to the unused size and 1
// to the count; sign -1 takes the same amounts away. Peaks are only compared when adding. The
// casts to int64_t keep -1 from becoming a large unsigned factor.
void MemoryTracker::CountLive(const AllocationUnit& unit, int32_t sign) {
    if (unit.allocType == KQ_MET_EXTERNALALLOC) {
        AddTotal(kTotalActiveExternalSize, sign * static_cast<int64_t>(unit.size),
                 sign > 0 ? kPeakActiveExternalSize : kNoPeak);
        AddTotal(kActiveExternalAllocCount, sign,
                 sign > 0 ? kPeakExternalActiveAllocCount : kNoPeak);
    } else {
        AddTotal(kTotalActiveSize, sign * static_cast<int64_t>(unit.size),
                 sign > 0 ? kPeakActiveSize : kNoPeak);
        AddTotal(kAllocatedButUnusedSize,
                 sign * (static_cast<int64_t>(unit.size) - unit.sizeRequested), kNoPeak);
        AddTotal(kActiveAllocCount, sign, sign > 0 ? kPeakActiveAllocCount : kNoPeak);
    }
    AddTotal(kTotalTrackerOverhead, sign * static_cast<int64_t>(sizeof(AllocationUnit)),
             sign > 0 ? kPeakTrackerOverhead : kNoPeak);
}

// The lock is held for the whole walk, so other threads' records wait until the last visitor call
// returns. Units come in bucket order, not by id.
void MemoryTracker::Sweep(UnitVisitor visitor, void* userData) {
    if (visitor == nullptr || m_buckets == nullptr) return;
    ScopedLock hold(m_lock);
    if (m_writer == nullptr || !m_writer->IsActive()) return;
    // The visitor writes files: its own blocks must not change the chains
    // being walked.
    InsideScope inside(InsideTracker());
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
        for (const AllocationUnit* unit = m_buckets[bucket]; unit != nullptr; unit = unit->next) {
            if (unit->id >= m_ignoredFirst && unit->id < m_ignoredLastPlusOne) continue;
            visitor(*unit, userData);
        }
    }
}

int32_t MemoryTracker::GetTotal(int32_t total) const {
    if (total < 0 || total >= kMemoryTotalCount) return 0;
    ScopedLock hold(m_lock);
    return m_totals[total];
}

uint32_t MemoryTracker::GetLiveCount() const {
    ScopedLock hold(m_lock);
    return m_liveCount;
}

// Read before and after a phase, this gives the bounds for SetIgnoredRange: 50 before and 80 after
// leave out units 50 to 79.
uint32_t MemoryTracker::GetNextID() const {
    ScopedLock hold(m_lock);
    return m_nextId;
}

// ---- TrackingAllocator

TrackingAllocator::TrackingAllocator(IAllocator* inner, MemoryTracker* tracker)
    : m_inner(inner), m_tracker(tracker) {}

// The inner allocator must come from new; the tracker is not owned and stays.
TrackingAllocator::~TrackingAllocator() {
    delete m_inner;
}

void* TrackingAllocator::Allocate(size_t& size, size_t& alignment, uint32_t hint,
                                  MemoryEventKind kind, const char* file, int line,
                                  const char* function) {
    // Both parameters are references the inner allocator may change, so the caller's values are
    // copied first. If 100 comes back as 112, the record holds 100 as requested and 112 as size.
    const size_t requested = size;
    const size_t requestedAlignment = alignment;
    void* block = m_inner->Allocate(size, alignment, hint, kind, file, line, function);
    if (m_tracker != nullptr) {
        m_tracker->RecordAllocation(block, requested, size, requestedAlignment, hint, kind, file,
                                    line, function);
    }
    return block;
}

void TrackingAllocator::Deallocate(void* pointer, MemoryEventKind kind, size_t size) {
    // Forgotten before the block goes back, so that no other thread can be
    // given the address while its old record still stands.
    if (m_tracker != nullptr) m_tracker->RecordRelease(pointer, kind);
    m_inner->Deallocate(pointer, kind, size);
}

void* TrackingAllocator::Reallocate(void* pointer, size_t& size, size_t& alignment, uint32_t hint,
                                    MemoryEventKind kind, size_t oldSize, const char* file,
                                    int line, const char* function) {
    const size_t requested = size;
    const size_t requestedAlignment = alignment;
    if (m_tracker == nullptr) {
        return m_inner->Reallocate(pointer, size, alignment, hint, kind, oldSize, file, line,
                                   function);
    }
    // The old block's record leaves the table before the call: once the
    // block moves, another thread may be given its address and record it.
    AllocationUnit* old = m_tracker->DetachUnit(pointer);
    void* block =
        m_inner->Reallocate(pointer, size, alignment, hint, kind, oldSize, file, line, function);
    // Null has two meanings here. With a nonzero request it is a failure and the old block lives
    // on; with a request of 0 the block counts as freed and its record is finished below.
    if (block == nullptr && requested != 0) {
        // The old block stays where it was, and so does its record.
        m_tracker->ReattachUnit(old);
        return nullptr;
    }
    // A successful call is recorded as a release plus a new allocation, with a new id, even if the
    // block did not move.
    m_tracker->FinishRelease(old, kind);
    if (block != nullptr) {
        m_tracker->RecordAllocation(block, requested, size, requestedAlignment, hint, kind, file,
                                    line, function);
    }
    return block;
}

bool TrackingAllocator::TrackAllocate(const void* pointer, size_t size, size_t alignment,
                                      uint32_t hint, MemoryEventKind kind, const char* file,
                                      int line) {
    if (m_tracker != nullptr) {
        // No separate requested size is known here, so size stands for both and the unused part is
        // 0.
        m_tracker->RecordAllocation(pointer, size, size, alignment, hint, kind, file, line,
                                    nullptr);
    }
    return true;
}

bool TrackingAllocator::TrackDeallocate(const void* pointer, MemoryEventKind kind) {
    // True only if a record was found and removed, unlike TrackAllocate, which returns true even
    // when nothing was recorded.
    return m_tracker != nullptr && m_tracker->RecordRelease(pointer, kind);
}

bool TrackingAllocator::VerifyAddress(const void* pointer, size_t size, MemoryEventKind kind) {
    return m_inner->VerifyAddress(pointer, size, kind);
}

// This and the calls below are only passed on. None of them switches the tracker on or off; that
// takes SetActive.
void TrackingAllocator::Initialize() {
    m_inner->Initialize();
}
void TrackingAllocator::Shutdown() {
    m_inner->Shutdown();
}
void TrackingAllocator::PerThreadInit() {
    m_inner->PerThreadInit();
}
void TrackingAllocator::PerThreadShutdown() {
    m_inner->PerThreadShutdown();
}
bool TrackingAllocator::VerifyIntegrity() {
    return m_inner->VerifyIntegrity();
}
void TrackingAllocator::AfterInitialize() {
    m_inner->AfterInitialize();
}

}  // namespace tov
