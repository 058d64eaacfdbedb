// The entity-id and event-id generators and the count of live event ids.
#include "runtime/tun/Entities/IdGenerators.h"

#include <unordered_map>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace tun {

namespace {

constexpr uint64_t kEventSequenceMask = 0x7FFFF;         // 19 bits
constexpr uint64_t kMaxEntityCounter = 0x1FFFFFFFFFull;  // 37 bits
constexpr uint32_t kMaxShardID = 1023;

struct IdState {
    uint64_t eventTemplate = 0;
    uint64_t eventCounter = 0;
    uint32_t entityHighWord = 0xF0000000;
    uint64_t entityCounter = 0;
    std::unordered_map<EventID, uint32_t, std::hash<EventID>, std::equal_to<EventID>,
                       tov::StdAllocator<std::pair<const EventID, uint32_t>>>
        liveEventIds;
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
    if (id != 0) ++State().liveEventIds[id];
}

void ReleaseEventID(EventID id) {
    IdState& state = State();
    auto found = state.liveEventIds.find(id);
    if (found == state.liveEventIds.end()) return;
    if (--found->second != 0) return;
    // The table keeps its buckets when it empties: every immediate behaviour
    // call retains and releases one id, and giving the buckets back made each
    // such call allocate and rehash them anew.
    state.liveEventIds.erase(found);
}

bool IsEventIDInUse(EventID id) {
    return State().liveEventIds.count(id) != 0;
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
