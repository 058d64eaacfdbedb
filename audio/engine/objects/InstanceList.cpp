// Sorted instance lists and their enforcement.
#include "audio/engine/objects/InstanceList.h"

#include "audio/engine/core/SoundEngine.h"
#include "audio/engine/objects/PlaybackInstance.h"

// Keeps playing instances in one array sorted by falling priority, with ties settled by sequence
// number, so that a limit can be applied by position. Insertion finds its slot by binary search,
// while removal and reordering first locate the entry, by search or by a walk. Enforcement then
// reads from the front, counts live entries up to the limit and acts on the rest, so it depends on
// the order the other methods maintain. Node and bus lists also report to the limiter registry
// when they gain their first entry or lose their last.
IAuLimiterRegistry* g_pLimiterRegistry = nullptr;
CAuInstanceList* g_pGlobalInstanceList = nullptr;

namespace {
// Lists grow by this many entries at a time.
constexpr uint32_t kGrowBy = 8;
}  // namespace

CAuInstanceList::CAuInstanceList() {
    m_entries.SetPool(g_DefaultPoolId);
}

// A strict order: equal priority and equal sequence give false. With `oldestFirst`, priority 50
// and sequence 7 sort before priority 50 and sequence 9; with the flag off the two swap.
bool CAuInstanceList::Before(float priority, uint32_t sequence,
                             const CAuPlaybackInstance* entry) const {
    if (priority != entry->Priority()) return priority > entry->Priority();
    return oldestFirst ? sequence < entry->Sequence() : sequence > entry->Sequence();
}

CAuInstanceList::FindResult CAuInstanceList::Find(float priority, uint32_t sequence) const {
    // The bounds are signed so that `hi` can reach -1, which ends the search on an empty list or
    // in front of the first entry.
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(m_entries.Length()) - 1;
    while (hi >= lo) {
        const int64_t mid = lo + (hi - lo) / 2;
        const CAuPlaybackInstance* entry = m_entries[static_cast<uint32_t>(mid)];
        if (entry->Priority() == priority && entry->Sequence() == sequence) {
            return {static_cast<uint32_t>(mid), true};
        }
        if (Before(priority, sequence, entry)) {
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    // `lo` has stopped at the insertion point. For priority 60 among 80, 50, 20, the probe of 50
    // sets `hi` to 0, the probe of 80 sets `lo` to 1, and the result is position 1, not found.
    return {static_cast<uint32_t>(lo), false};
}

uint32_t CAuInstanceList::IndexOf(const CAuPlaybackInstance* instance) const {
    const FindResult where = Find(instance->Priority(), instance->Sequence());
    if (where.found && m_entries[where.position] == instance) return where.position;
    // A priority changed without a reorder; fall back to a walk.
    for (uint32_t i = 0; i < m_entries.Length(); ++i) {
        if (m_entries[i] == instance) return i;
    }
    return m_entries.Length();
}

AURESULT CAuInstanceList::Insert(CAuPlaybackInstance* instance, AuInstanceListKind kind) {
    const bool wasEmpty = m_entries.Length() == 0;
    const uint32_t position = Find(instance->Priority(), instance->Sequence()).position;
    if (m_entries.AddLast(kGrowBy) == nullptr) return AU_InsufficientMemory;
    // Shifts from the back so that no entry is overwritten before it has been copied.
    for (uint32_t i = m_entries.Length() - 1; i > position; --i) m_entries[i] = m_entries[i - 1];
    m_entries[position] = instance;
    if (wasEmpty && kind != AuInstanceListGlobal && g_pLimiterRegistry != nullptr) {
        g_pLimiterRegistry->AddLimiter(this, kind);
    }
    return AU_Success;
}

void CAuInstanceList::Remove(CAuPlaybackInstance* instance, AuInstanceListKind kind) {
    const uint32_t index = IndexOf(instance);
    if (index == m_entries.Length()) return;
    m_entries.RemoveAt(index);
    if (m_entries.Length() == 0 && kind != AuInstanceListGlobal && g_pLimiterRegistry != nullptr) {
        g_pLimiterRegistry->RemoveLimiter(this, kind);
    }
}

void CAuInstanceList::Reorder(CAuPlaybackInstance* instance, float newPriority) {
    // The index is taken before anything moves. The moves compare `newPriority` rather than the
    // instance's own value, so it does not matter whether the instance already carries the new
    // one.
    uint32_t index = IndexOf(instance);
    const uint32_t count = m_entries.Length();
    if (index == count) return;
    const uint32_t sequence = instance->Sequence();
    // Toward the front while it sorts before its neighbour, else toward the back.
    while (index > 0 && Before(newPriority, sequence, m_entries[index - 1])) {
        m_entries[index] = m_entries[index - 1];
        --index;
    }
    while (index + 1 < count) {
        const CAuPlaybackInstance* next = m_entries[index + 1];
        const bool nextFirst =
            next->Priority() != newPriority
                ? next->Priority() > newPriority
                : (oldestFirst ? next->Sequence() < sequence : next->Sequence() > sequence);
        if (!nextFirst) break;
        m_entries[index] = m_entries[index + 1];
        ++index;
    }
    m_entries[index] = instance;
}

void CAuInstanceList::ToggleTieOrder() {
    // The flip comes first because `Before` reads the flag, so the sort below already works to the
    // new order.
    oldestFirst = !oldestFirst;
    // An insertion sort: the list is short and nearly always in order but
    // for the ties.
    for (uint32_t i = 1; i < m_entries.Length(); ++i) {
        CAuPlaybackInstance* entry = m_entries[i];
        uint32_t j = i;
        while (j > 0 && Before(entry->Priority(), entry->Sequence(), m_entries[j - 1])) {
            m_entries[j] = m_entries[j - 1];
            --j;
        }
        m_entries[j] = entry;
    }
}

void CAuInstanceList::Enforce(uint32_t reason) {
    if (limit == 0 || m_entries.Length() <= limit) return;
    uint32_t live = 0;
    // A kill may take the entry out of this list at once.
    for (uint32_t i = 0; i < m_entries.Length(); ++i) {
        CAuPlaybackInstance* entry = m_entries[i];
        if (live < limit) {
            const bool counts = !entry->IsKilled() && !entry->IsMarkedVirtual() &&
                                (!entry->IsCountedVirtual() || entry->WasMarkedVirtual());
            if (counts) ++live;
            // Entries that do not count, such as killed ones, are passed over here without using
            // up a place.
            continue;
        }
        if (entry->IsKilled()) continue;
        const uint32_t before = m_entries.Length();
        if (followBehaviour) {
            entry->ApplyLimitBehavior(reason);
        } else {
            entry->KillForLimit(reason);
        }
        // Steps back so the entry that slid into this slot is visited too. With limit 2, removing
        // index 2 returns `i` to 1 and the loop goes on at 2. `i` cannot be 0 here, since a
        // nonzero limit needs at least one entry counted before it.
        if (m_entries.Length() < before) --i;
    }
}
