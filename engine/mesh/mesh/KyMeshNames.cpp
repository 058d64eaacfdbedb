// Name tables of the primitive types and sync points.
#include "engine/mesh/mesh/KyMeshNames.h"

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KySync.h"

// Turns primitive types and sync points into string literals, which callers must not free.
// Primitive types index a table whose order has to follow the KyMesh enumeration, while sync
// points go through a switch because their values are spaced 0x10 apart.
const char* KyGetPrimitiveTypeName(uint32_t type) {
    // Sized by PRIMITIVE_MAX, so raising that without adding a string leaves a null entry.
    static const char* const kNames[KyMesh::PRIMITIVE_MAX] = {
        "PRIMITIVE_TRIANGLES", "PRIMITIVE_TRISTRIPS", "PRIMITIVE_LINES",
        "PRIMITIVE_LINESTRIPS", "PRIMITIVE_QUADS", "PRIMITIVE_POINTS",
    };
    return type < KyMesh::PRIMITIVE_MAX ? kNames[type] : "";
}

// Matches exact values only: 0x8011 is unknown even though it lies just after SYNC_UPDATE.
const char* KyGetSyncPointName(uint16_t point) {
    switch (point) {
        case KySync::SYNC_ANY: return "SyncAny";
        case KySync::SYNC_UPDATE: return "SyncUpdate";
        case KySync::SYNC_POST_UPDATE: return "SyncPostUpdate";
        case KySync::SYNC_VISIBLE: return "SyncVisible";
        case KySync::SYNC_RENDER: return "SyncRender";
        case KySync::SYNC_PHYSICS_SIMULATE: return "SyncPhysicsSimulate";
        case KySync::SYNC_PHYSICS_COMPLETED: return "SyncPhysicsCompleted";
        case KySync::SYNC_REFLECTIONS: return "SyncReflections";
        default: return "SyncPointUnknown";
    }
}
