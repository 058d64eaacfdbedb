// The process-wide key table and the interning of member names.
#include "data/json/JSONKey.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "data/json/HashString.h"
#include "tov/Threads/CriticalSection.h"

namespace {

uint64_t Load64(const char* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

uint32_t Load32(const char* bytes) {
    uint32_t word;
    std::memcpy(&word, bytes, sizeof(word));
    return word;
}

// The live keys, in open addressing with linear probing: each slot holds a
// key and its TextHash, so a probe reads the key only when the hashes agree.
// A removal shifts the entries after it back, so no slot is ever a tombstone.
class KeyTable {
public:
    KeyTable() = default;
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;
    ~KeyTable() { tov::Free(m_slots); }

    JSONKey* Find(const char* bytes, size_t byteCount, uint64_t hash) const {
        if (m_slots == nullptr) return nullptr;
        for (size_t i = hash & m_mask;; i = (i + 1) & m_mask) {
            const Slot& slot = m_slots[i];
            if (slot.key == nullptr) return nullptr;
            if (slot.hash == hash && slot.key->GetSize() == byteCount &&
                std::memcmp(slot.key->GetText(), bytes, byteCount) == 0) {
                return slot.key;
            }
        }
    }

    // False when the table cannot grow; the key is then not entered.
    bool Insert(JSONKey* key, uint64_t hash) {
        if ((m_count + 1) * 2 > m_mask + 1 || m_slots == nullptr) {
            if (!Grow()) return false;
        }
        Place(Slot{hash, key});
        ++m_count;
        return true;
    }

    // Removes this very key, if the table holds it.
    void Remove(const JSONKey* key, uint64_t hash) {
        if (m_slots == nullptr) return;
        size_t hole = hash & m_mask;
        for (;; hole = (hole + 1) & m_mask) {
            if (m_slots[hole].key == nullptr) return;
            if (m_slots[hole].key == key) break;
        }
        // Entries after the hole move back unless their own place lies
        // between the hole and them.
        for (size_t next = (hole + 1) & m_mask; m_slots[next].key != nullptr;
             next = (next + 1) & m_mask) {
            const size_t home = m_slots[next].hash & m_mask;
            const bool stays =
                hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (stays) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot{0, nullptr};
        --m_count;
    }

    size_t GetCount() const { return m_count; }
    // Asks for the line of the slot where the run of keys of this hash starts.
    void Prefetch(uint64_t hash) const {
        if (m_slots != nullptr) __builtin_prefetch(&m_slots[hash & m_mask]);
    }

private:
    struct Slot {
        uint64_t hash;
        JSONKey* key;  // null for a free slot
    };

    void Place(const Slot& entry) {
        size_t i = entry.hash & m_mask;
        while (m_slots[i].key != nullptr) i = (i + 1) & m_mask;
        m_slots[i] = entry;
    }

    bool Grow() {
        const size_t capacity = m_slots == nullptr ? 256 : (m_mask + 1) * 2;
        auto* fresh = static_cast<Slot*>(tov::Malloc(capacity * sizeof(Slot)));
        if (fresh == nullptr) return false;
        std::memset(static_cast<void*>(fresh), 0, capacity * sizeof(Slot));
        Slot* old = m_slots;
        const size_t oldCapacity = old == nullptr ? 0 : m_mask + 1;
        m_slots = fresh;
        m_mask = capacity - 1;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i].key != nullptr) Place(old[i]);
        }
        tov::Free(old);
        return true;
    }

    Slot* m_slots = nullptr;
    size_t m_mask = 0;
    size_t m_count = 0;
};

// Both exist between JSONLibraryStartup and JSONLibraryShutdown. The lock
// guards the table and the fall of every count to zero; it is taken whatever
// JSONThreadSafe says, since the loader thread may intern while the main
// thread builds the database with the switch off.
tov::CriticalSection* s_keyLock = nullptr;
KeyTable* s_keyTable = nullptr;
// The references of JSONKey::Hold, released at the table's shutdown; under
// the lock.
const JSONKey** s_heldKeys = nullptr;
size_t s_heldCount = 0;
size_t s_heldCapacity = 0;
// The last start's number, so that a start never reuses one.
uint32_t s_lastStart = 0;

}  // namespace

uint64_t JSONKey::TextHash(const char* bytes, size_t byteCount) {
    // Each step multiplies two words into 128 bits and folds the halves: one
    // multiplication mixes sixteen bytes, and the low bits the tables index
    // with depend on every input bit. Names are mostly sixteen bytes or less,
    // which take a single step.
    constexpr uint64_t kThird = 0x8EBC6AF09C88C6E3ull;
    uint64_t seed = kThird ^ byteCount;
    uint64_t first;
    uint64_t last;
    if (byteCount > 16) {
        size_t i = 0;
        for (; i + 16 < byteCount; i += 16) {
            seed = Fold(Load64(bytes + i) ^ kHashFirst, Load64(bytes + i + 8) ^ seed);
        }
        // The last sixteen bytes, overlapping the step before when shorter.
        first = Load64(bytes + byteCount - 16);
        last = Load64(bytes + byteCount - 8);
    } else if (byteCount >= 8) {
        first = Load64(bytes);
        last = Load64(bytes + byteCount - 8);
    } else if (byteCount >= 4) {
        first = Load32(bytes);
        last = Load32(bytes + byteCount - 4);
    } else {
        // Up to three bytes: the first, middle and last (some the same).
        const auto byte = [bytes](size_t at) { return uint64_t{static_cast<uint8_t>(bytes[at])}; };
        first = byteCount == 0 ? 0 : byte(0) << 16 | byte(byteCount / 2) << 8 | byte(byteCount - 1);
        last = 0;
    }
    return Fold(first ^ kHashFirst, last ^ kHashSecond ^ seed);
}

JSONKey::JSONKey(const char* bytes, size_t byteCount, uint64_t textHash)
    : m_textHash(textHash),
      m_size(static_cast<uint32_t>(byteCount)),
      m_hash(tov::HashString(bytes, byteCount)) {
    char* text = reinterpret_cast<char*>(this + 1);
    std::memcpy(text, bytes, byteCount);
    text[byteCount] = '\0';
}

JSONKey* JSONKey::Create(const char* bytes, size_t byteCount, uint64_t textHash) {
    // The size is kept in 32 bits; no name comes near 4 GiB.
    if (byteCount >= UINT32_MAX - sizeof(JSONKey)) return nullptr;
    void* block = tov::New(sizeof(JSONKey) + byteCount + 1);
    if (block == nullptr) return nullptr;
    return new (block) JSONKey(bytes, byteCount, textHash);
}

void JSONKey::Destroy() const {
    const size_t blockSize = sizeof(JSONKey) + m_size + 1;
    this->~JSONKey();
    tov::Delete(const_cast<JSONKey*>(this), blockSize);
}

JSONKeyPtr JSONKey::Intern(const char* text) {
    if (text == nullptr) return nullptr;
    return Intern(text, std::strlen(text));
}

JSONKeyPtr JSONKey::Intern(const char* bytes, size_t byteCount) {
    if (bytes == nullptr) return nullptr;
    return Intern(bytes, byteCount, TextHash(bytes, byteCount));
}

JSONKeyPtr JSONKey::Intern(const char* bytes, size_t byteCount, uint64_t textHash) {
    if (bytes == nullptr || s_keyLock == nullptr) return nullptr;
    tov::ScopedLock lock(*s_keyLock);
    if (s_keyTable == nullptr) return nullptr;
    if (JSONKey* found = s_keyTable->Find(bytes, byteCount, textHash)) {
        found->m_count.fetch_add(1, std::memory_order_relaxed);
        return JSONKeyPtr::Adopt(found);
    }
    JSONKey* key = Create(bytes, byteCount, textHash);
    if (key == nullptr) return nullptr;
    // A key the table cannot hold would be a second key for its text later.
    if (!s_keyTable->Insert(key, textHash)) {
        key->Destroy();
        return nullptr;
    }
    key->m_count.store(1, std::memory_order_relaxed);
    return JSONKeyPtr::Adopt(key);
}

JSONKeyPtr JSONKey::Find(const char* bytes, size_t byteCount) {
    if (bytes == nullptr || s_keyLock == nullptr) return nullptr;
    const uint64_t textHash = TextHash(bytes, byteCount);
    tov::ScopedLock lock(*s_keyLock);
    if (s_keyTable == nullptr) return nullptr;
    JSONKey* found = s_keyTable->Find(bytes, byteCount, textHash);
    if (found == nullptr) return nullptr;
    found->m_count.fetch_add(1, std::memory_order_relaxed);
    return JSONKeyPtr::Adopt(found);
}

int32_t JSONKey::Release() const {
    // A count above one cannot reach zero here, so it drops without the lock.
    int32_t count = m_count.load(std::memory_order_relaxed);
    while (count > 1) {
        if (m_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
            return count - 1;
        }
    }
    // The last reference falls under the lock, so Intern can never hand out a
    // key whose count has already reached zero.
    tov::CriticalSection* lock = s_keyLock;
    if (lock != nullptr) lock->Lock();
    int32_t remaining = m_count.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (remaining == 0) {
        // A key that outlived a library restart is not the table's entry, and
        // the table removes only this very key.
        if (s_keyTable != nullptr) s_keyTable->Remove(this, m_textHash);
        Destroy();
    }
    if (lock != nullptr) lock->Unlock();
    return remaining;
}

void JSONKey::ReleaseCount(uint32_t count) const {
    if (count == 0) return;
    const auto drop = static_cast<int32_t>(count);
    // A count above the drop cannot reach zero here, so it falls without the
    // lock.
    int32_t current = m_count.load(std::memory_order_relaxed);
    while (current > drop) {
        if (m_count.compare_exchange_weak(current, current - drop, std::memory_order_acq_rel)) {
            return;
        }
    }
    // As Release: the last references fall under the lock. A count that
    // equals the drop is all the caller's: nothing else holds the key and
    // the table, which could hand it out again, is ours while the lock is
    // held, so the count cannot move and needs no locked subtraction.
    tov::CriticalSection* lock = s_keyLock;
    if (lock != nullptr) lock->Lock();
    if (lock != nullptr && m_count.load(std::memory_order_acquire) == drop) {
        if (s_keyTable != nullptr) s_keyTable->Remove(this, m_textHash);
        Destroy();
    } else if (m_count.fetch_sub(drop, std::memory_order_acq_rel) == drop) {
        if (s_keyTable != nullptr) s_keyTable->Remove(this, m_textHash);
        Destroy();
    }
    if (lock != nullptr) lock->Unlock();
}

void JSONKey::ReleaseCounts(const JSONKey* const* keys, const uint32_t* counts, size_t count) {
    // The keys whose last references may go are gathered here in place of
    // `keys`' copy: first every count that stays above zero drops without
    // the lock. The keys' lines, and under the lock their table slots, are
    // asked for a dozen ahead: a tree's names lie all over the heap and the
    // table, and their waits then overlap rather than follow one another.
    constexpr size_t kGroup = 256;
    constexpr size_t kAhead = 12;
    const JSONKey* last[kGroup];
    int32_t lastDrops[kGroup];
    for (size_t done = 0; done < count;) {
        const size_t group = std::min(kGroup, count - done);
        size_t lastCount = 0;
        // A key with no references to drop may be null.
        auto prefetch = [&](size_t i) {
            if (counts[i] != 0) __builtin_prefetch(&keys[i]->m_count, 1);
        };
        for (size_t i = done; i < done + group && i < done + kAhead; ++i) prefetch(i);
        for (size_t i = done; i < done + group; ++i) {
            if (i + kAhead < done + group) prefetch(i + kAhead);
            const JSONKey* key = keys[i];
            const auto drop = static_cast<int32_t>(counts[i]);
            if (drop == 0) continue;
            int32_t current = key->m_count.load(std::memory_order_relaxed);
            bool dropped = false;
            while (current > drop) {
                if (key->m_count.compare_exchange_weak(current, current - drop,
                                                       std::memory_order_acq_rel)) {
                    dropped = true;
                    break;
                }
            }
            if (dropped) continue;
            last[lastCount] = key;
            lastDrops[lastCount++] = drop;
        }
        done += group;
        if (lastCount == 0) continue;
        // As ReleaseCount, for all of them under one hold of the lock; the
        // keys that go are destroyed once it is left (out of the table and
        // unheld, no one can reach them).
        tov::CriticalSection* lock = s_keyLock;
        if (lock != nullptr) lock->Lock();
        KeyTable* table = s_keyTable;
        auto prefetchSlot = [&](size_t i) {
            if (table != nullptr) table->Prefetch(last[i]->m_textHash);
        };
        for (size_t i = 0; i < lastCount && i < kAhead; ++i) prefetchSlot(i);
        size_t dead = 0;
        for (size_t i = 0; i < lastCount; ++i) {
            if (i + kAhead < lastCount) prefetchSlot(i + kAhead);
            const JSONKey* key = last[i];
            const int32_t drop = lastDrops[i];
            if ((lock != nullptr && key->m_count.load(std::memory_order_acquire) == drop) ||
                key->m_count.fetch_sub(drop, std::memory_order_acq_rel) == drop) {
                if (table != nullptr) table->Remove(key, key->m_textHash);
                last[dead++] = key;
            }
        }
        if (lock != nullptr) lock->Unlock();
        for (size_t i = 0; i < dead; ++i) last[i]->Destroy();
    }
}

namespace {

// The releases gathered on this thread, direct-mapped by the key's address:
// a key seen again adds to its slot, another key in the slot makes the
// earlier one's releases first. Plain data, usable while the thread's other
// objects are destroyed.
struct DeferredKeys {
    struct Slot {
        const JSONKey* key;
        uint32_t count;
    };
    static constexpr uint32_t kSlotCount = 64;
    Slot slots[kSlotCount];
    // Whether any slot holds a key.
    bool used;
};
thread_local DeferredKeys t_deferredKeys;

}  // namespace

void JSONKey::DeferRelease(const JSONKey* key) {
    if (key == nullptr) return;
    if (!JSONReleaseScope::IsOpen()) {
        key->Release();
        return;
    }
    DeferredKeys& deferred = t_deferredKeys;
    const uint64_t address = reinterpret_cast<uintptr_t>(key);
    DeferredKeys::Slot& slot =
        deferred.slots[MixHash(address) >> 58 & (DeferredKeys::kSlotCount - 1)];
    if (slot.key == key) {
        ++slot.count;
        return;
    }
    const JSONKey* earlier = slot.key;
    const uint32_t earlierCount = slot.count;
    slot = DeferredKeys::Slot{key, 1};
    deferred.used = true;
    if (earlier != nullptr) earlier->ReleaseCount(earlierCount);
}

void JSONKey::ReleaseDeferred() {
    DeferredKeys& deferred = t_deferredKeys;
    if (!deferred.used) return;
    deferred.used = false;
    for (DeferredKeys::Slot& slot : deferred.slots) {
        if (slot.key == nullptr) continue;
        const JSONKey* key = slot.key;
        const uint32_t count = slot.count;
        slot = DeferredKeys::Slot{nullptr, 0};
        key->ReleaseCount(count);
    }
}

bool JSONKey::CompareTexts(const JSONKey* left, const JSONKey* right) {
    return std::string_view(left->GetText(), left->m_size)
               .compare(std::string_view(right->GetText(), right->m_size)) < 0;
}

std::atomic<uint32_t> JSONKey::s_tableStart{0};

void JSONKey::StartupTable() {
    if (s_keyLock == nullptr) s_keyLock = tov::NewObject<tov::CriticalSection>();
    tov::ScopedLock lock(*s_keyLock);
    if (s_keyTable == nullptr) {
        s_keyTable = tov::NewObject<KeyTable>();
        if (s_keyTable != nullptr) {
            // Never 0, which says the table is down.
            if (++s_lastStart == 0) ++s_lastStart;
            s_tableStart.store(s_lastStart, std::memory_order_release);
        }
    }
}

const JSONKey* JSONKey::Hold(const char* text) {
    JSONKeyPtr key = Intern(text);
    if (key == nullptr || s_keyLock == nullptr) return nullptr;
    tov::ScopedLock lock(*s_keyLock);
    if (s_heldCount == s_heldCapacity) {
        const size_t capacity = s_heldCapacity == 0 ? 64 : s_heldCapacity * 2;
        auto* grown = static_cast<const JSONKey**>(tov::Malloc(capacity * sizeof(const JSONKey*)));
        // Without room to keep the reference: null, and the caller interns
        // the name as any other (JSONHeldKey::Refresh).
        if (grown == nullptr) return nullptr;
        if (s_heldCount != 0) std::memcpy(grown, s_heldKeys, s_heldCount * sizeof(const JSONKey*));
        tov::Free(s_heldKeys);
        s_heldKeys = grown;
        s_heldCapacity = capacity;
    }
    const JSONKey* held = key.Detach();
    s_heldKeys[s_heldCount++] = held;
    return held;
}

JSONKeyPtr JSONHeldKey::Refresh(uint32_t start) const {
    if (start == 0) return nullptr;
    const JSONKey* key = JSONKey::Hold(m_text);
    // No room to hold it: this use interns as any other.
    if (key == nullptr) return JSONKey::Intern(m_text);
    // Two threads may both hold it first: each holds the same key, and each
    // reference goes at the shutdown.
    m_key.store(key, std::memory_order_relaxed);
    m_start.store(start, std::memory_order_release);
    key->AddRef();
    return JSONKeyPtr::Adopt(const_cast<JSONKey*>(key));
}

void JSONKey::ShutdownTable() {
    if (s_keyLock == nullptr) return;
    // The held references go first, while the table still removes the keys
    // whose last reference they were.
    const JSONKey** held = nullptr;
    size_t heldCount = 0;
    {
        tov::ScopedLock lock(*s_keyLock);
        s_tableStart.store(0, std::memory_order_release);
        held = s_heldKeys;
        heldCount = s_heldCount;
        s_heldKeys = nullptr;
        s_heldCount = 0;
        s_heldCapacity = 0;
    }
    for (size_t i = 0; i < heldCount; ++i) held[i]->Release();
    tov::Free(held);
    {
        tov::ScopedLock lock(*s_keyLock);
        tov::DeleteObject(s_keyTable);
        s_keyTable = nullptr;
    }
    tov::DeleteObject(s_keyLock);
    s_keyLock = nullptr;
}

size_t JSONKey::GetTableCount() {
    if (s_keyLock == nullptr) return 0;
    tov::ScopedLock lock(*s_keyLock);
    return s_keyTable != nullptr ? s_keyTable->GetCount() : 0;
}
