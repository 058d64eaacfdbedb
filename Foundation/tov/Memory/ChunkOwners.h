// Which pool set owns the chunk around an address: how a block released on a
// thread of another set finds its way back.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tov {

class IAllocator;

// Every chunk's address range with its owner, exact, in a table sorted by
// address; beside it a map with one byte per 4 KiB page that answers most
// questions without a lock: the owner when every chunk on the page has the
// same one, "mixed" when chunks of several owners share it. Only mixed pages,
// and addresses the map does not cover, search the table (under a shared
// lock, in logarithmic time).
class ChunkOwners {
public:
    static constexpr int kNoOwner = -1;
    // Owners are 0 to kMaxOwner.
    static constexpr uint32_t kMaxOwner = 253;

    // The map and table come from backing, which must outlive this.
    explicit ChunkOwners(IAllocator* backing);
    ~ChunkOwners();
    ChunkOwners(const ChunkOwners&) = delete;
    ChunkOwners& operator=(const ChunkOwners&) = delete;

    // False, changing nothing, when the table cannot grow. Ranges never overlap.
    bool Add(const void* start, size_t size, uint32_t owner);
    // Forgets the range that starts at start; other addresses are ignored.
    void Remove(const void* start);
    // From here on Remove does nothing: the chunks are all going at once.
    void Close() { m_closed = true; }
    // The owner of the range holding address. For an address outside every
    // range: kNoOwner, or the owner of a range on the same page (whose pool
    // then finds no chunk for it). Any thread.
    int Find(const void* address) const {
        const uintptr_t at = reinterpret_cast<uintptr_t>(address);
        if (at >> kAddressBits == 0) {
            const uintptr_t page = at >> kPageBits;
            const Mid* mid = m_root[page >> (kMidBits + kLeafBits)].load(std::memory_order_acquire);
            const Leaf* leaf =
                mid != nullptr
                    ? mid->leaves[(page >> kLeafBits) & kMidMask].load(std::memory_order_acquire)
                    : nullptr;
            if (leaf != nullptr) {
                const uint8_t entry =
                    leaf->entries[page & kLeafMask].load(std::memory_order_relaxed);
                if (entry != kMixed) return static_cast<int>(entry) - 1;
            }
        }
        return FindInTable(at);
    }

private:
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kAddressBits = 48;
    static constexpr uint32_t kLeafBits = 12;
    static constexpr uint32_t kMidBits = 12;
    static constexpr uint32_t kRootBits = kAddressBits - kPageBits - kLeafBits - kMidBits;
    static constexpr uintptr_t kLeafMask = (uintptr_t{1} << kLeafBits) - 1;
    static constexpr uintptr_t kMidMask = (uintptr_t{1} << kMidBits) - 1;
    // Page entries: 0 no chunk, owner + 1, or kMixed (also: not known, ask
    // the table).
    static constexpr uint8_t kMixed = 0xFF;

    struct Leaf {
        std::atomic<uint8_t> entries[size_t{1} << kLeafBits];
    };
    struct Mid {
        std::atomic<Leaf*> leaves[size_t{1} << kMidBits];
    };
    struct Range {
        uintptr_t start;
        uintptr_t end;
        uint32_t owner;
    };

    int FindInTable(uintptr_t address) const;
    // The first range that ends above address. Under the lock.
    size_t FirstEndingAbove(uintptr_t address) const;
    // Under the exclusive lock.
    bool Grow();
    void UpdatePages(uintptr_t start, uintptr_t end);
    std::atomic<uint8_t>* PageEntry(uintptr_t page);
    void* Take(size_t size);

    IAllocator* m_backing;
    mutable pthread_rwlock_t m_lock;
    std::atomic<Mid*> m_root[size_t{1} << kRootBits] = {};
    // Guarded by m_lock.
    Range* m_ranges = nullptr;
    size_t m_count = 0;
    size_t m_capacity = 0;
    // Set only while the owner of every chunk is being destroyed.
    bool m_closed = false;
};

}  // namespace tov
