// What the two quad generators share of the mesh streams they write: the
// access they ask for, finding or making a stream, its drawn range and the
// check of a stream a mesh already has.
#pragma once

#include <cstdint>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

namespace KyPSQuadStreams {

inline constexpr uint8_t kPerFrame = KyDataStream::CPU_WRITE_VOLATILE | KyDataStream::GPU_READ;
inline constexpr uint8_t kOnce = KyDataStream::CPU_WRITE_STATIC | KyDataStream::GPU_READ;

// The mesh's stream of the semantic when its element has the format (it is
// then marked not streamable); else a new one of `count` records with one
// region {0, 0}. Null when none can be had.
inline KyDataStream* FindOrCreate(KyMesh* mesh, const KyFixedString& semantic, uint32_t format,
                                  uint32_t count, uint8_t access, uint32_t usage,
                                  const void* data) {
    if (KyDataStreamRef* ref = mesh->FindStreamRef(semantic, 0, format)) {
        if (KyDataStream* stream = ref->GetDataStream()) {
            stream->SetStreamable(false);
            return stream;
        }
    }
    KyDataStreamRef* ref =
        mesh->AddStream(semantic, 0, format, count, access, usage, data, false, false);
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr) return nullptr;
    stream->RemoveAllRegions();
    stream->AddRegion({0, 0});
    stream->SetStreamable(false);
    return stream;
}

inline void SetDrawnCount(KyMesh* mesh, const KyFixedString& semantic, uint32_t count) {
    KyDataStreamRef* ref = mesh->FindStreamRef(semantic, 0);
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream != nullptr && stream->GetRegionCount() > 0) stream->SetRegion(0, {0, count});
}

inline bool Compatible(const KyMesh* mesh, const KyFixedString& semantic, uint32_t usage,
                       uint8_t access, uint32_t formatA, uint32_t formatB, uint32_t clone) {
    const KyBoundElement found = KyBoundElement::Find(mesh, semantic, 0);
    if (!found) return true;
    return found.stream->GetUsage() == usage && (found.stream->GetAccessMask() & access) != 0 &&
           found.stream->GetElementCount() == 1 &&
           (found.GetFormat() == formatA || found.GetFormat() == formatB) &&
           found.stream->GetCloneBehavior() == clone;
}

}  // namespace KyPSQuadStreams
