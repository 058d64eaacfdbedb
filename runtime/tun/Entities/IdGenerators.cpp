// The entity-id and event-id generators and the count of live event ids.
#include "runtime/tun/Entities/IdGenerators.h"

#include <vector>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace tun {

namespace {

constexpr uint64_t kEventSequenceMask = 0x7FFFF;         // 19 bits
constexpr uint64_t kMaxEntityCounter = 0x1FFFFFFFFFull;  // 37 bits
constexpr uint32_t kMaxShardID = 1023;

// The live event ids and their counts. Every immediate behaviour call draws,
// retains and releases one id, so the table is open-addressed (linear
// probing, deletion by shifting the run back): no node is allocated or
// freed per call, as a node-based map would. Id 0 is never live and marks a
// free slot.
class LiveEventIds {
public:
    bool Contains(EventID id) const {
        if (m_slots.empty()) return false;
        return m_slots[Probe(id)].id == id;
    }

    // Counts one more holder of the id (never 0).
    void Retain(EventID id) {
        if ((m_used + 1) * 2 > m_slots.size()) Grow();
        Slot& slot = m_slots[Probe(id)];
        if (slot.id == 0) {
            slot = Slot{id, 0};
            ++m_used;
        }
        ++slot.count;
    }

    // Counts one holder less; the last one frees the id's slot.
    void Release(EventID id) {
        if (id == 0 || m_slots.empty()) return;
        size_t hole = Probe(id);
        if (m_slots[hole].id != id || --m_slots[hole].count != 0) return;
        // Shift later members of the run back into the hole when their home
        // does not lie (cyclically) between the hole and them.
        for (size_t next = (hole + 1) & Mask(); m_slots[next].id != 0; next = (next + 1) & Mask()) {
            const size_t home = Home(m_slots[next].id);
            const bool stays = hole <= next ? (hole < home && home <= next)
                                            : (hole < home || home <= next);
            if (stays) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole] = Slot{};
        --m_used;
    }

private:
    struct Slot {
        EventID id = 0;
        uint32_t count = 0;
    };

    size_t Mask() const { return m_slots.size() - 1; }
    // The id's slot, or the free slot that ends its run (the table is never
    // full: it grows at half).
    size_t Probe(EventID id) const {
        size_t i = Home(id);
        while (m_slots[i].id != id && m_slots[i].id != 0) i = (i + 1) & Mask();
        return i;
    }
    size_t Home(EventID id) const {
        // The low bits are a counter; the multiply spreads the shard and net
        // bits of a templated id over the slot index as well.
        return static_cast<size_t>((id * 0x9E3779B97F4A7C15ull) >> 32) & Mask();
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        m_used = 0;
        for (const Slot& slot : old) {
            if (slot.id == 0) continue;
            m_slots[Probe(slot.id)] = slot;
            ++m_used;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

// Never destroyed, and apart from the foundation's allocator: ids are
// released until the very end, and the slots are one block the size of the
// largest number of live ids, reachable from here until exit.
LiveEventIds& LiveIds() {
    static LiveEventIds* ids = new LiveEventIds();
    return *ids;
}

struct IdState {
    uint64_t eventTemplate = 0;
    uint64_t eventCounter = 0;
    uint32_t entityHighWord = 0xF0000000;
    uint64_t entityCounter = 0;
    // Entity ids are also drawn on the asset loader thread, when the entity
    // factory makes an entity that was asked for without an id.
    tov::CriticalSection entityLock;  // guards entityHighWord and entityCounter
};

// Never destroyed: its containers live in the foundation's allocator, which
// may be gone before exit-time destructors would run.
IdState& State() {
    static IdState* state = tov::NewObject<IdState>();
    return *state;
}

}  // namespace

EventID GenerateEventID() {
    IdState& state = State();
    // Without a template the counter is 64 bits wide and never wraps; with
    // one, at most one full turn of the sequence is walked.
    for (uint64_t attempt = 0; attempt <= kEventSequenceMask; ++attempt) {
        ++state.eventCounter;
        const EventID id = state.eventTemplate == 0
                               ? state.eventCounter
                               : state.eventTemplate | (state.eventCounter & kEventSequenceMask);
        if (!IsEventIDInUse(id)) return id;
    }
    // Every sequence number is taken by a live task: hand out the next one
    // rather than none.
    return state.eventTemplate | (++state.eventCounter & kEventSequenceMask);
}

bool SetEventIDBase(uint32_t shardId, uint32_t netId) {
    const bool fits = shardId <= kMaxShardID;
    uint64_t base = (1ull << 63) | (1ull << 61);
    if (fits) base |= static_cast<uint64_t>(shardId) << 51;
    base |= static_cast<uint64_t>(netId) << 19;
    State().eventTemplate = base;
    return fits;
}

void RetainEventID(EventID id) {
    if (id != 0) LiveIds().Retain(id);
}

void ReleaseEventID(EventID id) {
    LiveIds().Release(id);
}

bool IsEventIDInUse(EventID id) {
    return id != 0 && LiveIds().Contains(id);
}

EntityID GenerateEntityID() {
    IdState& state = State();
    tov::ScopedLock hold(state.entityLock);
    if (state.entityCounter >= kMaxEntityCounter) return kInvalidEntityID;
    const uint64_t counter = ++state.entityCounter;
    const uint32_t high = state.entityHighWord | static_cast<uint32_t>((counter >> 32) & 0x1F);
    return (static_cast<uint64_t>(high) << 32) | (counter & 0xFFFFFFFFull);
}

bool InitEntityIDs(uint32_t shardId, uint32_t netId, uint64_t counterStart) {
    IdState& state = State();
    tov::ScopedLock hold(state.entityLock);
    bool ok = true;
    uint32_t high = 0xF0000000;
    if (shardId <= kMaxShardID) {
        high |= shardId << 17;
    } else {
        ok = false;
    }
    high |= (netId & 0xFFF) << 5;
    state.entityHighWord = high;
    if (counterStart > kMaxEntityCounter) return false;
    state.entityCounter = counterStart;
    return ok;
}

bool SetEntityIDNetID(uint32_t netId) {
    IdState& state = State();
    tov::ScopedLock hold(state.entityLock);
    state.entityHighWord = (state.entityHighWord & ~(0xFFFu << 5)) | ((netId & 0xFFF) << 5);
    return true;
}

}  // namespace tun
