// What the two quad generators share of the mesh streams they write: the
// access they ask for, the requirements they state, finding or making a
// stream, the index and corner texture streams of their quads, its drawn
// range and the check of a stream a mesh already has.
#pragma once

#include <cstdint>

#include "engine/mesh/geometry/KyStreamRequirements.h"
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

// Two sets of index, position, normal and texture coordinates; the first
// also has colours in either byte order.
inline void AddRequirements(KyStreamRequirementCollection& collection, bool b32BitIndices) {
    using E = KyDataStreamElement;
    using S = KyDataStream;
    const uint32_t index = b32BitIndices ? E::F_UINT32_1 : E::F_UINT16_1;
    for (int set = 0; set < 2; ++set) {
        const uint32_t s = collection.AddSet();
        collection.AddRequirement(s, KySemantic::Index(), 0, 0, 0, S::USAGE_INDEX, kOnce, index);
        collection.AddRequirement(s, KySemantic::Position(), 0, 0, 1, S::USAGE_VERTEX, kPerFrame,
                                  E::F_FLOAT32_3);
        collection.AddRequirement(s, KySemantic::Normal(), 0, 0, 2, S::USAGE_VERTEX, kPerFrame,
                                  E::F_FLOAT32_3);
        collection.AddRequirement(s, KySemantic::TexCoord(), 0, 0, 3, S::USAGE_VERTEX, kOnce,
                                  E::F_FLOAT32_2);
        if (set == 0) {
            const int32_t at = collection.AddRequirement(
                s, KySemantic::Color(), 0, 0, 4, S::USAGE_VERTEX, kPerFrame, E::F_NORMUINT8_4);
            if (at >= 0) {
                const uint32_t formats[] = {E::F_NORMUINT8_4, E::F_NORMUINT8_4_BGRA};
                collection.GetSet(s).GetAt(static_cast<uint32_t>(at))->SetFormats(formats, 2);
            }
        }
    }
}

// The index stream of `capacity` quads of four vertices each, two triangles
// a quad, written once. False when its memory cannot be had.
inline bool CreateQuadIndices(KyMesh* mesh, uint32_t capacity, bool b32BitIndices) {
    using E = KyDataStreamElement;
    const size_t count = static_cast<size_t>(capacity) * 6;
    void* indices = tov::Malloc(count * (b32BitIndices ? 4 : 2));
    if (indices == nullptr) return false;
    for (uint32_t k = 0; k < capacity; ++k) {
        const uint32_t v = 4 * k;
        const uint32_t quad[6] = {v, v + 1, v + 2, v + 2, v + 3, v};
        for (uint32_t j = 0; j < 6; ++j) {
            if (b32BitIndices)
                static_cast<uint32_t*>(indices)[6 * k + j] = quad[j];
            else
                static_cast<uint16_t*>(indices)[6 * k + j] = static_cast<uint16_t>(quad[j]);
        }
    }
    FindOrCreate(mesh, KySemantic::Index(), b32BitIndices ? E::F_UINT32_1 : E::F_UINT16_1,
                 6 * capacity, kOnce, KyDataStream::USAGE_INDEX, indices);
    tov::Free(indices);
    return true;
}

// The texture stream of `capacity` quads that each show the whole texture,
// written once. False when its memory cannot be had.
inline bool CreateCornerTexCoords(KyMesh* mesh, uint32_t capacity) {
    auto* coords =
        static_cast<KyPoint2*>(tov::Malloc(sizeof(KyPoint2) * 4 * static_cast<size_t>(capacity)));
    if (coords == nullptr) return false;
    for (uint32_t k = 0; k < capacity; ++k) {
        coords[4 * k] = {0.0f, 0.0f};
        coords[4 * k + 1] = {0.0f, 1.0f};
        coords[4 * k + 2] = {1.0f, 1.0f};
        coords[4 * k + 3] = {1.0f, 0.0f};
    }
    FindOrCreate(mesh, KySemantic::TexCoord(), KyDataStreamElement::F_FLOAT32_2, 4 * capacity,
                 kOnce, KyDataStream::USAGE_VERTEX, coords);
    tov::Free(coords);
    return true;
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
