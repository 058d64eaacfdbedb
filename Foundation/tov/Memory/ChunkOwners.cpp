// Chunk owners: an exact table sorted by address and a page map in front of it.
#include "tov/Memory/ChunkOwners.h"

#include <cstring>
#include <new>

#include "tov/Memory/IAllocator.h"

namespace tov {
namespace {

// Holds the table's lock for a scope, shared or alone; the rwlock calls
// cannot fail here.
template <int (*Take)(pthread_rwlock_t*)>
class Guard {
public:
    explicit Guard(pthread_rwlock_t* lock) : m_lock(lock) { Take(m_lock); }
    ~Guard() { pthread_rwlock_unlock(m_lock); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    pthread_rwlock_t* m_lock;
};
using ReadGuard = Guard<pthread_rwlock_rdlock>;
using WriteGuard = Guard<pthread_rwlock_wrlock>;

constexpr size_t kFirstCapacity = 64;

}  // namespace

// Only the lock is set up here. The table and every map level below the root are allocated on
// first need, so an empty object takes nothing from backing.
ChunkOwners::ChunkOwners(IAllocator* backing) : m_backing(backing) {
    pthread_rwlock_init(&m_lock, nullptr);
}

ChunkOwners::~ChunkOwners() {
    // Takes no lock, so no other thread may still be calling in. Each leaf goes back before the
    // Mid that holds the only pointer to it.
    for (std::atomic<Mid*>& root : m_root) {
        Mid* mid = root.load(std::memory_order_relaxed);
        if (mid == nullptr) continue;
        for (std::atomic<Leaf*>& leaf : mid->leaves) {
            m_backing->Deallocate(leaf.load(std::memory_order_relaxed), KQ_MET_ALIGNEDFREE, 0);
        }
        m_backing->Deallocate(mid, KQ_MET_ALIGNEDFREE, 0);
    }
    m_backing->Deallocate(m_ranges, KQ_MET_ALIGNEDFREE, 0);
    pthread_rwlock_destroy(&m_lock);
}

void* ChunkOwners::Take(size_t size) {
    // Allocate takes size and alignment by reference, hence the local variable.
    size_t alignment = 16;
    return m_backing->Allocate(size, alignment, kMemHintBookkeeping, KQ_MET_ALIGNEDMALLOC, __FILE__,
                               __LINE__, "tov::ChunkOwners::Take");
}

size_t ChunkOwners::FirstEndingAbove(uintptr_t address) const {
    // The ranges do not overlap, so their ends are sorted as their starts.
    size_t lo = 0;
    size_t hi = m_count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        // An end is exclusive: a range ending exactly at address does not hold it and is passed
        // over.
        if (m_ranges[mid].end <= address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

int ChunkOwners::FindInTable(uintptr_t address) const {
    ReadGuard lock(&m_lock);
    const size_t index = FirstEndingAbove(address);
    // The search looks only at ends, so address may lie in the gap before the range it found.
    if (index < m_count && m_ranges[index].start <= address) {
        return static_cast<int>(m_ranges[index].owner);
    }
    return kNoOwner;
}

bool ChunkOwners::Grow() {
    const size_t capacity = m_capacity == 0 ? kFirstCapacity : m_capacity * 2;
    size_t size = capacity * sizeof(Range);
    size_t alignment = 16;
    // Kept in a local until checked: on failure m_ranges and m_capacity still describe the old
    // table.
    void* table = m_backing->Reallocate(m_ranges, size, alignment, kMemHintBookkeeping,
                                        KQ_MET_ALIGNEDREALLOC, m_capacity * sizeof(Range), __FILE__,
                                        __LINE__, "tov::ChunkOwners::Grow");
    if (table == nullptr) return false;
    m_ranges = static_cast<Range*>(table);
    m_capacity = capacity;
    return true;
}

std::atomic<uint8_t>* ChunkOwners::PageEntry(uintptr_t page) {
    // Splits the 36-bit page number into three 12-bit indexes: address 0x123456789ABC is page
    // 0x123456789, so root 0x123, mid 0x456, leaf 0x789.
    std::atomic<Mid*>& root = m_root[page >> (kMidBits + kLeafBits)];
    Mid* mid = root.load(std::memory_order_relaxed);
    if (mid == nullptr) {
        void* memory = Take(sizeof(Mid));
        if (memory == nullptr) return nullptr;
        mid = new (memory) Mid;  // atomics start out null
        // Release pairs with the acquire load in Find, which takes no lock: a reader that sees the
        // pointer also sees the null leaves behind it.
        root.store(mid, std::memory_order_release);
    }
    std::atomic<Leaf*>& slot = mid->leaves[(page >> kLeafBits) & kMidMask];
    Leaf* leaf = slot.load(std::memory_order_relaxed);
    if (leaf == nullptr) {
        void* memory = Take(sizeof(Leaf));
        if (memory == nullptr) return nullptr;
        leaf = new (memory) Leaf;
        // Other pages here may hold ranges whose entries could not be made
        // when they came: until a range of their own sets them, they ask the
        // table.
        for (std::atomic<uint8_t>& entry : leaf->entries) {
            entry.store(kMixed, std::memory_order_relaxed);
        }
        // Published only after the fill, or a reader in Find could meet entries not yet set to
        // kMixed.
        slot.store(leaf, std::memory_order_release);
    }
    return &leaf->entries[page & kLeafMask];
}

// Recomputes each touched page from the table instead of patching its entry, so Add and Remove
// share it and must change the table first.
void ChunkOwners::UpdatePages(uintptr_t start, uintptr_t end) {
    if (start >> kAddressBits != 0) return;
    if (end >> kAddressBits != 0) end = uintptr_t{1} << kAddressBits;
    const uintptr_t first = start >> kPageBits;
    // end is exclusive: 0x1000 to 0x3000 covers pages 1 and 2, not 3.
    const uintptr_t last = (end - 1) >> kPageBits;
    for (uintptr_t page = first; page <= last; ++page) {
        const uintptr_t pageStart = page << kPageBits;
        const uintptr_t pageEnd = pageStart + (uintptr_t{1} << kPageBits);
        uint8_t value = 0;
        for (size_t i = FirstEndingAbove(pageStart); i < m_count && m_ranges[i].start < pageEnd;
             ++i) {
            const auto owner = static_cast<uint8_t>(m_ranges[i].owner + 1);
            // Owners 0 and 0 give 1; owners 0 and 2 give 1, then kMixed. kMixed then stays, as
            // owner + 1 is at most 254 and never equals it.
            value = value == 0 || value == owner ? owner : kMixed;
        }
        std::atomic<uint8_t>* entry = PageEntry(page);
        // A page without an entry has no map below it: its questions go to the
        // table, which is always right.
        if (entry != nullptr) entry->store(value, std::memory_order_relaxed);
    }
}

bool ChunkOwners::Add(const void* start, size_t size, uint32_t owner) {
    if (owner > kMaxOwner || size == 0) return false;
    const uintptr_t from = reinterpret_cast<uintptr_t>(start);
    const uintptr_t to = from + size;
    // The sum wrapped past the top of the address space.
    if (to < from) return false;
    WriteGuard lock(&m_lock);
    if (m_count == m_capacity && !Grow()) return false;
    // Without overlaps, the first range ending above from is also the first one starting after it,
    // so this is the insertion point. With 0x1000-0x2000 and 0x3000-0x4000 present, a range from
    // 0x2000 goes to index 1.
    const size_t index = FirstEndingAbove(from);
    std::memmove(m_ranges + index + 1, m_ranges + index, (m_count - index) * sizeof(Range));
    m_ranges[index] = Range{from, to, owner};
    ++m_count;
    UpdatePages(from, to);
    return true;
}

void ChunkOwners::Remove(const void* start) {
    if (m_closed) return;
    const uintptr_t from = reinterpret_cast<uintptr_t>(start);
    WriteGuard lock(&m_lock);
    const size_t index = FirstEndingAbove(from);
    // An address inside a range finds that range too; only its exact start removes it.
    if (index == m_count || m_ranges[index].start != from) return;
    // Read before the memmove overwrites this slot; UpdatePages needs it afterwards.
    const uintptr_t to = m_ranges[index].end;
    std::memmove(m_ranges + index, m_ranges + index + 1, (m_count - index - 1) * sizeof(Range));
    --m_count;
    UpdatePages(from, to);
}

}  // namespace tov
