// The process-wide number table and the counting of shared numbers.
#include "data/json/JSONNumber.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "data/json/JSONKey.h"
#include "data/json/JSONTreeArena.h"
#include "data/json/JSONWriter.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// The shared numbers, open addressing on the value's bits with linear
// probing, at most a third full: a lookup or a removal reads one slot's line in
// the common case, where a node table would chase a bucket, the node before
// and the node. Removal shifts the run after a slot back instead of leaving a
// marker, so lookups never wade through the numbers of trees long freed.
// A third rather than half: a large tree's free removes its numbers one by
// one, and each removal walks the rest of its run and moves it back; at a
// third the runs are shorter, and a free of 120,000 distinct numbers took
// 1.5-2.3 ms against 1.8-2.6, for 48-96 bytes of table a live number where
// it was 32-64.
class NumberTable {
public:
    // The table holds at most one number for each kSpread slots.
    static constexpr uint32_t kSpread = 3;

    NumberTable() = default;
    NumberTable(const NumberTable&) = delete;
    NumberTable& operator=(const NumberTable&) = delete;
    // The numbers themselves belong to their holders.
    ~NumberTable() {
        FreeSlots(m_slots);
    }

    JSONNumber* Find(double value) const {
        if (m_slots == nullptr) return nullptr;
        const uint64_t bits = Bits(value);
        for (uint32_t i = Home(bits);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.number == nullptr) return nullptr;
            if (slot.bits == bits) return slot.number;
        }
    }
    // The slot of the value with these bits in one walk of its run, its
    // home found from the high 32 bits of the value's ShareHash: the slot
    // holding its number, or the free slot that ends the run, where a new
    // number for it goes (Fill). kNoSlot when the table is full and cannot
    // grow: the number then stays unshared. Room for one more is made first,
    // so the slot stays where it is until it is filled.
    static constexpr uint32_t kNoSlot = UINT32_MAX;
    uint32_t FindOrPlaceFrom(uint32_t top, uint64_t bits) {
        if (!Grow()) return kNoSlot;
        for (uint32_t i = HomeOfTop(top);; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.number == nullptr || slot.bits == bits) return i;
        }
    }
    // The home slot from the high 32 bits of the value's ShareHash (the
    // capacity stays within 2^31, so the home lies within them).
    uint32_t HomeOfTop(uint32_t top) const { return top >> (m_homeShift - 32); }
    // The number in the home slot when it is the value's (for asking ahead
    // for the number's own line), and asking for the home slot's line.
    JSONNumber* PeekAt(uint32_t home, uint64_t bits) const {
        const Slot& slot = m_slots[home];
        return slot.bits == bits ? slot.number : nullptr;
    }
    // With the third slot after it: a probe past the home and a removal's
    // shift read the run's next slots too (about two at the table's load),
    // and that slot lies on the next line unless the home is its line's
    // first, so the lines such a run covers are both asked for.
    void PrefetchAt(uint32_t home) const {
        __builtin_prefetch(&m_slots[home]);
        __builtin_prefetch(&m_slots[(home + 3) & m_mask]);
    }
    JSONNumber* NumberAt(uint32_t slot) const { return m_slots[slot].number; }
    // A free slot that FindOrPlaceFrom gave takes its new number.
    void Fill(uint32_t slot, uint64_t bits, JSONNumber* number) {
        m_slots[slot] = Slot{bits, number};
        ++m_count;
    }
    // False when the table cannot grow: the number then stays unshared.
    bool Add(double value, JSONNumber* number) {
        if (!Grow()) return false;
        const uint64_t bits = Bits(value);
        uint32_t i = Home(bits);
        while (m_slots[i].number != nullptr) i = (i + 1) & m_mask;
        m_slots[i] = Slot{bits, number};
        ++m_count;
        return true;
    }
    // Only the table's own entry for the value goes.
    void Remove(double value, const JSONNumber* number) {
        if (m_slots == nullptr) return;
        const uint64_t bits = Bits(value);
        RemoveFrom(static_cast<uint32_t>(JSONKey::MixHash(bits) >> 32), bits, number);
    }
    // Remove with the high 32 bits of the value's ShareHash known.
    void RemoveFrom(uint32_t top, uint64_t bits, const JSONNumber* number) {
        if (m_slots == nullptr) return;
        uint32_t i = HomeOfTop(top);
        for (;; i = (i + 1) & m_mask) {
            if (m_slots[i].number == nullptr) return;
            if (m_slots[i].bits == bits) break;
        }
        if (m_slots[i].number != number) return;
        // Every later slot of the run whose home does not lie in (hole, slot]
        // moves into the hole.
        uint32_t hole = i;
        for (uint32_t j = (i + 1) & m_mask; m_slots[j].number != nullptr; j = (j + 1) & m_mask) {
            const uint32_t home = Home(m_slots[j].bits);
            const bool stays = ((j - home) & m_mask) < ((j - hole) & m_mask);
            if (stays) continue;
            m_slots[hole] = m_slots[j];
            hole = j;
        }
        m_slots[hole] = Slot{0, nullptr};
        --m_count;
    }
    size_t GetCount() const { return m_count; }
    bool HasSlots() const { return m_slots != nullptr; }
    // Asks for the line of the slot where the value's run starts.
    void Prefetch(double value) const {
        if (m_slots != nullptr) __builtin_prefetch(&m_slots[Home(Bits(value))]);
    }

private:
    struct Slot {
        uint64_t bits;
        JSONNumber* number;  // null for a free slot
    };
public:
    // 0.0 and -0.0 compare equal: one entry for both.
    static uint64_t Bits(double value) { return value == 0.0 ? 0 : std::bit_cast<uint64_t>(value); }

private:
    // The high bits of the hash, so that the slots of values in ascending
    // hash order ascend too, whatever the table's size
    // (JSONNumber::CreateCounted).
    uint32_t Home(uint64_t bits) const {
        return static_cast<uint32_t>(JSONKey::MixHash(bits) >> m_homeShift);
    }
public:
    // Room for `more` numbers beyond those held, made at once: a batch
    // that would otherwise grow the table midway is placed once.
    bool Reserve(size_t more) {
        if (m_slots != nullptr && (m_count + more) * kSpread <= m_mask + size_t{1}) return true;
        size_t capacity = m_slots == nullptr ? 1024 : (m_mask + size_t{1}) * 2;
        while ((m_count + more) * kSpread > capacity) capacity *= 2;
        if (capacity > (size_t{1} << 31)) return Grow();
        return GrowTo(static_cast<uint32_t>(capacity));
    }

private:
    bool Grow() {
        if (m_slots != nullptr && (m_count + 1) * kSpread <= m_mask + 1) return true;
        const uint32_t capacity = m_slots == nullptr ? 1024 : (m_mask + 1) * 2;
        return GrowTo(capacity);
    }
    bool GrowTo(uint32_t capacity) {
        if (capacity == 0) return false;
        auto* fresh = AllocateSlots(capacity);
        if (fresh == nullptr) return false;
        std::memset(static_cast<void*>(fresh), 0, sizeof(Slot) * capacity);
        Slot* old = m_slots;
        const uint32_t oldCapacity = old != nullptr ? m_mask + 1 : 0;
        m_slots = fresh;
        m_mask = capacity - 1;
        m_homeShift = static_cast<uint32_t>(64 - std::countr_zero(capacity));
        for (uint32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].number == nullptr) continue;
            uint32_t at = Home(old[i].bits);
            while (m_slots[at].number != nullptr) at = (at + 1) & m_mask;
            m_slots[at] = old[i];
        }
        FreeSlots(old);
        return true;
    }

    // A table of megabytes is read at random: in pages of 2 MiB where the
    // system gives them, one translation covers what 512 small pages would,
    // so a look-up waits for its slot's line and not for its page as well.
    static constexpr size_t kLargePage = size_t{2} << 20;
    static Slot* AllocateSlots(uint32_t capacity) {
        const size_t bytes = sizeof(Slot) * capacity;
        void* slots = bytes >= kLargePage ? tov::AlignedMalloc(bytes, kLargePage)
                                          : tov::AlignedMalloc(bytes, alignof(Slot) * 4);
#if defined(MADV_HUGEPAGE)
        if (slots != nullptr && bytes >= kLargePage) madvise(slots, bytes, MADV_HUGEPAGE);
#endif
        return static_cast<Slot*>(slots);
    }
    static void FreeSlots(Slot* slots) { tov::AlignedFree(slots); }

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    // 64 less the bits of the capacity: Home's shift.
    uint32_t m_homeShift = 63;
    uint32_t m_count = 0;
};

// Both exist between JSONLibraryStartup and JSONLibraryShutdown. The lock
// guards the table and the fall of every count to zero, always.
tov::CriticalSection* s_numberLock = nullptr;
NumberTable* s_numberTable = nullptr;

}  // namespace

JSONPtr<JSONNumber> JSONNumber::Create(double value) {
    tov::CriticalSection* lock = s_numberLock;
    if (std::isnan(value) || lock == nullptr) {
        return JSONPtr<JSONNumber>(new JSONNumber(value));
    }
    tov::ScopedLock scoped(*lock);
    if (s_numberTable == nullptr) return JSONPtr<JSONNumber>(new JSONNumber(value));
    JSONNumber* found = s_numberTable->Find(value);
    if (found != nullptr) return JSONPtr<JSONNumber>(found);
    JSONNumber* number = new JSONNumber(value);
    number->AddRef();
    s_numberTable->Add(value, number);
    return JSONPtr<JSONNumber>::Adopt(number);
}

void JSONNumber::CreateMany(const double* values, size_t count, JSONNumber** out,
                            JSONTreeArena* arena) {
    CreateCounted(values, nullptr, count, out, arena);
}

bool JSONNumber::CreateCounted(const double* values, const uint32_t* uses, size_t count,
                               JSONNumber** out, JSONTreeArena* arena, const uint32_t* hashTops) {
    tov::CriticalSection* lock = s_numberLock;
    if (lock == nullptr) {
        for (size_t i = 0; i < count; ++i) {
            out[i] = Create(values[i]).Detach();
            if (uses != nullptr && uses[i] > 1) out[i]->AddRefs(uses[i] - 1);
        }
        return false;
    }
    bool shared = true;
    // The lock is left now and then, so that another thread's Create waits
    // for a part of a large batch, not for all of it.
    constexpr size_t kPerHold = 1024;
    constexpr size_t kAhead = 48;
    for (size_t done = 0; done < count;) {
        const size_t end = std::min(count, done + kPerHold);
        tov::ScopedLock scoped(*lock);
        NumberTable* table = s_numberTable;
        if (table != nullptr && !table->Reserve(end - done)) table = nullptr;
        if (table == nullptr) shared = false;
        // The value's home slot, from the hash the caller gave when it gave
        // them (a sorted batch has them already), so that each value is
        // hashed once rather than for each of the three reads below.
        auto topOf = [&](size_t i) {
            return hashTops != nullptr ? hashTops[i]
                                       : static_cast<uint32_t>(ShareHash(values[i]) >> 32);
        };
        auto homeOf = [&](size_t i) { return table->HomeOfTop(topOf(i)); };
        // The slots are asked for two distances ahead and, once a slot has
        // arrived, the number it holds one distance ahead: the count that a
        // found number gains is a locked addition, which would otherwise
        // wait for the number's line with nothing else under way.
        if (table != nullptr) {
            for (size_t i = done; i < end && i < done + 2 * kAhead; ++i) {
                table->PrefetchAt(homeOf(i));
            }
            for (size_t i = done; i < end && i < done + kAhead; ++i) {
                if (JSONNumber* ahead = table->PeekAt(homeOf(i), NumberTable::Bits(values[i]))) {
                    __builtin_prefetch(&ahead->m_refCount, 1);
                }
            }
        }
        for (size_t i = done; i < end; ++i) {
            if (table != nullptr) {
                if (i + 2 * kAhead < end) table->PrefetchAt(homeOf(i + 2 * kAhead));
                if (i + kAhead < end) {
                    if (JSONNumber* ahead = table->PeekAt(homeOf(i + kAhead),
                                                          NumberTable::Bits(values[i + kAhead]))) {
                        __builtin_prefetch(&ahead->m_refCount, 1);
                    }
                }
            }
            const double value = values[i];
            const uint32_t used = uses != nullptr ? uses[i] : 1;
            uint32_t slot = NumberTable::kNoSlot;
            uint64_t bits = 0;
            if (table != nullptr && !std::isnan(value)) {
                bits = NumberTable::Bits(value);
                slot = table->FindOrPlaceFrom(topOf(i), bits);
                if (slot == NumberTable::kNoSlot) shared = false;
            }
            JSONNumber* number = slot != NumberTable::kNoSlot ? table->NumberAt(slot) : nullptr;
            if (number != nullptr) {
                number->AddRefs(used);
            } else {
                // Seen by no other thread before the lock is left.
                number = arena != nullptr ? arena->Make<JSONNumber>(value) : new JSONNumber(value);
                number->m_refCount = static_cast<int32_t>(used);
                if (slot != NumberTable::kNoSlot) table->Fill(slot, bits, number);
            }
            out[i] = number;
        }
        done = end;
    }
    return shared;
}

namespace {

// A count above one cannot reach zero here, so it drops without the lock;
// false when it stands at one (or less) and the lock must be taken.
bool DropAboveOne(std::atomic_ref<int32_t> count, int32_t& remaining) {
    int32_t current = count.load(std::memory_order_relaxed);
    while (current > 1) {
        if (count.compare_exchange_weak(current, current - 1, std::memory_order_acq_rel)) {
            remaining = current - 1;
            return true;
        }
    }
    return false;
}

}  // namespace

void JSONNumber::AddRefs(uint32_t count) const {
    std::atomic_ref<int32_t>(m_refCount)
        .fetch_add(static_cast<int32_t>(count), std::memory_order_relaxed);
}

int32_t JSONNumber::AddRef() const {
    return std::atomic_ref<int32_t>(m_refCount).fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t JSONNumber::Release() const {
    std::atomic_ref<int32_t> count(m_refCount);
    int32_t remaining = 0;
    if (DropAboveOne(count, remaining)) return remaining;
    // The last reference falls under the lock, so Create can never revive a
    // number whose count has already reached zero (that would free it twice).
    tov::CriticalSection* lock = s_numberLock;
    if (lock != nullptr) lock->Lock();
    remaining = count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        // A number that outlived a library restart is not the table's entry.
        if (s_numberTable != nullptr && !std::isnan(m_value)) s_numberTable->Remove(m_value, this);
        Destroy();
    }
    if (lock != nullptr) lock->Unlock();
    return remaining;
}

void JSONNumber::ReleaseMany(const JSONNumber* const* numbers, size_t count) {
    // The numbers whose last reference may go, gathered a handful at a time.
    constexpr size_t kGroup = 64;
    const JSONNumber* last[kGroup];
    size_t lastCount = 0;
    auto releaseLast = [&] {
        tov::CriticalSection* lock = s_numberLock;
        if (lock != nullptr) lock->Lock();
        NumberTable* table = s_numberTable;
        if (table != nullptr) {
            for (size_t i = 0; i < lastCount; ++i) table->Prefetch(last[i]->m_value);
        }
        for (size_t i = 0; i < lastCount; ++i) {
            const JSONNumber* number = last[i];
            std::atomic_ref<int32_t> counter(number->m_refCount);
            if (counter.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
            if (table != nullptr && !std::isnan(number->m_value))
                table->Remove(number->m_value, number);
            number->Destroy();
        }
        if (lock != nullptr) lock->Unlock();
        lastCount = 0;
    };
    // Each count below drops through a locked instruction, which holds back
    // the loads after it: the numbers' lines are asked for before the first,
    // so that they arrive together rather than one after another.
    for (size_t i = 0; i < count; ++i) {
        if (numbers[i] != nullptr) __builtin_prefetch(&numbers[i]->m_refCount, 1);
    }
    for (size_t i = 0; i < count; ++i) {
        const JSONNumber* number = numbers[i];
        if (number == nullptr) continue;
        int32_t remaining = 0;
        if (DropAboveOne(std::atomic_ref<int32_t>(number->m_refCount), remaining)) continue;
        last[lastCount++] = number;
        if (lastCount == kGroup) releaseLast();
    }
    if (lastCount != 0) releaseLast();
}

void JSONNumber::ReleaseCounted(const JSONNumber* const* numbers, const uint32_t* counts,
                                size_t count) {
    // First every count that stays above zero drops without the lock, the
    // numbers' lines asked for 64 ahead; then, under one hold of the lock,
    // the numbers whose last references go leave the table, their slots asked
    // for 32 ahead, so that the waits for the table's lines overlap rather
    // than follow one another (a dozen ahead, a large tree's free still waited
    // for both about a quarter of its time). Each group starts those reads
    // anew and ends with nothing left to ask for: groups of 1,024 rather than
    // 256 made a large free about 5% shorter.
    constexpr size_t kGroup = 1024;
    constexpr size_t kAhead = 32;
    constexpr size_t kCountAhead = 64;
    const JSONNumber* last[kGroup];
    int32_t lastDrops[kGroup];
    // The high bits of each one's ShareHash, taken while its line is read
    // for its count: its slot is then found without hashing it again.
    uint32_t lastTops[kGroup];
    for (size_t done = 0; done < count;) {
        const size_t group = std::min(kGroup, count - done);
        const JSONNumber* const* first = numbers + done;
        const uint32_t* firstCounts = counts + done;
        size_t lastCount = 0;
        for (size_t i = 0; i < group && i < kCountAhead; ++i) {
            __builtin_prefetch(&first[i]->m_refCount, 1);
        }
        for (size_t i = 0; i < group; ++i) {
            if (i + kCountAhead < group) __builtin_prefetch(&first[i + kCountAhead]->m_refCount, 1);
            const JSONNumber* number = first[i];
            const auto drop = static_cast<int32_t>(firstCounts[i]);
            std::atomic_ref<int32_t> counter(number->m_refCount);
            // A count above the drop cannot reach zero here.
            int32_t current = counter.load(std::memory_order_relaxed);
            bool dropped = false;
            while (current > drop) {
                if (counter.compare_exchange_weak(current, current - drop,
                                                  std::memory_order_acq_rel)) {
                    dropped = true;
                    break;
                }
            }
            if (dropped) continue;
            last[lastCount] = number;
            lastTops[lastCount] = static_cast<uint32_t>(ShareHash(number->m_value) >> 32);
            lastDrops[lastCount++] = drop;
        }
        done += group;
        if (lastCount == 0) continue;
        tov::CriticalSection* lock = s_numberLock;
        if (lock != nullptr) lock->Lock();
        NumberTable* table = s_numberTable;
        if (table != nullptr && table->HasSlots()) {
            for (size_t i = 0; i < lastCount && i < kAhead; ++i) {
                table->PrefetchAt(table->HomeOfTop(lastTops[i]));
            }
        }
        // The numbers to destroy, gathered where `last` has been read.
        size_t dead = 0;
        for (size_t i = 0; i < lastCount; ++i) {
            if (table != nullptr && i + kAhead < lastCount && table->HasSlots()) {
                table->PrefetchAt(table->HomeOfTop(lastTops[i + kAhead]));
            }
            const JSONNumber* number = last[i];
            std::atomic_ref<int32_t> counter(number->m_refCount);
            // A count that equals the drop is all the tree's: nothing else
            // holds the number, and the table, which could hand it out
            // again, is ours while the lock is held, so the count cannot move
            // and needs no locked subtraction. Otherwise another holder may
            // let go at the same moment.
            if (counter.load(std::memory_order_acquire) != lastDrops[i] &&
                counter.fetch_sub(lastDrops[i], std::memory_order_acq_rel) != lastDrops[i]) {
                continue;
            }
            if (table != nullptr && !std::isnan(number->m_value)) {
                table->RemoveFrom(lastTops[i], NumberTable::Bits(number->m_value), number);
            }
            last[dead++] = number;
        }
        if (lock != nullptr) lock->Unlock();
        // Out of the table and unheld: no one can reach them any more. A
        // tree's numbers were made together, so they are given back to
        // their chunks a run at a time.
        JSONTreeArena::DestroyNumbers(last, dead);
    }
}

namespace {

// The releases gathered on this thread while a tree is freed. Plain data, so
// it stays usable while the thread's other objects are destroyed.
struct DeferredNumbers {
    static constexpr uint32_t kCapacity = 256;
    const JSONNumber* numbers[kCapacity];
    uint32_t count;
    uint32_t depth;
};
thread_local DeferredNumbers t_deferred;

void ReleaseDeferred() {
    const uint32_t count = t_deferred.count;
    t_deferred.count = 0;
    JSONNumber::ReleaseMany(t_deferred.numbers, count);
}

}  // namespace

void JSONNumber::DeferRelease(const JSONNumber* number) {
    if (number == nullptr) return;
    DeferredNumbers& deferred = t_deferred;
    if (deferred.depth == 0) {
        number->Release();
        return;
    }
    if (deferred.count == DeferredNumbers::kCapacity) ReleaseDeferred();
    deferred.numbers[deferred.count++] = number;
}

JSONReleaseScope::JSONReleaseScope() {
    ++t_deferred.depth;
}

JSONReleaseScope::~JSONReleaseScope() {
    // Still within the scope: the trees let go of in it are freed first, and
    // what freeing them one by one releases is gathered with the rest.
    if (t_deferred.depth == 1) JSONTreeArena::SettleReleasedTrees();
    if (--t_deferred.depth != 0) return;
    if (t_deferred.count != 0) ReleaseDeferred();
    JSONKey::ReleaseDeferred();
    // Last: the numbers released just now may have lain in a parse's chunks.
    JSONTreeArena::PayOwedDrops();
}

bool JSONReleaseScope::IsOpen() {
    return t_deferred.depth != 0;
}

JSONValuePtr JSONNumber::Clone() const {
    return JSONValuePtr(const_cast<JSONNumber*>(this));
}

void JSONNumber::WriteText(JSONWriteFunc write, JSONIndentFunc, void* userData, int32_t) const {
    char text[kJSONNumberTextSize];
    JSONFormatNumber(m_value, text);
    write(userData, "%s", text);
}

void JSONNumber::StartupTable() {
    if (s_numberLock != nullptr) return;
    s_numberTable = tov::NewObject<NumberTable>();
    s_numberLock = tov::NewObject<tov::CriticalSection>();
}

void JSONNumber::ShutdownTable() {
    if (s_numberLock == nullptr) return;
    {
        tov::ScopedLock lock(*s_numberLock);
        tov::DeleteObject(s_numberTable);
        s_numberTable = nullptr;
    }
    tov::DeleteObject(s_numberLock);
    s_numberLock = nullptr;
}

size_t JSONNumber::GetTableCount() {
    if (s_numberLock == nullptr) return 0;
    tov::ScopedLock lock(*s_numberLock);
    return s_numberTable != nullptr ? s_numberTable->GetCount() : 0;
}
