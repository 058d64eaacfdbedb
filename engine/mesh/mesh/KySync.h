// Sync points: the moments of a frame at which mesh modifier work is
// submitted or must be complete, and the record handed to modifiers.
#pragma once

#include <cstdint>

class KyUpdateProcess;
class KyCullingProcess;

namespace KySync {
constexpr uint16_t SYNC_ANY = 0x8000;
constexpr uint16_t SYNC_UPDATE = 0x8010;
constexpr uint16_t SYNC_POST_UPDATE = 0x8020;
constexpr uint16_t SYNC_VISIBLE = 0x8030;
constexpr uint16_t SYNC_RENDER = 0x8040;
constexpr uint16_t SYNC_PHYSICS_SIMULATE = 0x8050;
constexpr uint16_t SYNC_PHYSICS_COMPLETED = 0x8060;
constexpr uint16_t SYNC_REFLECTIONS = 0x8070;

// "SyncAny" ... "SyncReflections"; "SyncPointUnknown" for any other value.
const char* GetName(uint16_t point);
// The workflow manager's group key of work submitted at one point and due
// at another.
constexpr uint32_t GroupKey(uint16_t submit, uint16_t complete) {
    return (uint32_t{submit} << 16) | complete;
}
}  // namespace KySync

// What a modifier is submitted or completed with; SYNC_ANY in a field means
// any point. The update pass adds its process, the culling pass its own.
struct KySyncArgs {
    uint16_t m_submitPoint = KySync::SYNC_ANY;
    uint16_t m_completePoint = KySync::SYNC_ANY;
    KyUpdateProcess* m_pkUpdateProcess = nullptr;
    KyCullingProcess* m_pkCullingProcess = nullptr;
};
