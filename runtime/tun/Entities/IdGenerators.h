// The two process-wide id generators: entity ids and event ids. Event ids
// are drawn on the main thread only; entity ids on any thread (the entity
// factory draws them on the asset loader thread).
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"

namespace tun {

// Event ids: the template's top bit and kind 1 (bits 61-62), the shard id in
// bits 51-60, the net id in bits 19-50, and the low 19 bits of a counter.
// Before SetEventIDBase the template is 0 and an id is the plain counter.
//
// The 19-bit sequence wraps after 524,287 ids; an id that a live task still
// carries (RetainEventID) is skipped, so a wrapped id never names two tasks.
EventID GenerateEventID();
// False when the shard id exceeds 1023 (its bits then stay 0).
bool SetEventIDBase(uint32_t shardId, uint32_t netId);
// Live ids are counted, so a task and an outstanding reply may share one.
void RetainEventID(EventID id);
void ReleaseEventID(EventID id);
bool IsEventIDInUse(EventID id);

// Entity ids: high word 0xF0000000 with the shard id in bits 17-26 and the low
// 12 bits of the net id in bits 5-16, plus a 37-bit counter (its bits 32-36 in
// the high word's low 5 bits). 0 once the counter is exhausted.
EntityID GenerateEntityID();
// False when the shard id exceeds 1023 (its bits stay 0) or the counter start
// exceeds 0x1FFFFFFFFF (the counter is then not changed).
bool InitEntityIDs(uint32_t shardId, uint32_t netId, uint64_t counterStart);
// Replaces the net-id bits of the entity-id template.
bool SetEntityIDNetID(uint32_t netId);

}  // namespace tun
