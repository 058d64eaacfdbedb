// KySkinPartition: an older skinned geometry cut into partitions of a
// limited bone count, each with its bones, vertex map, weights, bone
// indices and triangles (a list, or strips). Stored and compared here; the
// mesh library reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KyObject.h"
#include "tov/Memory/Memory.h"

class KySkinPartition : public KyObject {
    KY_DECLARE_RTTI
public:
    template <typename T>
    using Array = std::vector<T, tov::StdAllocator<T>>;

    struct Partition {
        Array<uint16_t> m_bones;          // one per partition bone
        Array<float> m_weights;           // vertices x bones per vertex
        Array<uint16_t> m_vertexMap;      // one per partition vertex
        Array<uint8_t> m_boneIndices;     // vertices x bones per vertex
        Array<uint16_t> m_triangles;      // strip points, or three per triangle
        Array<uint16_t> m_stripLengths;   // one per strip
        bool m_bHasWeights = false;
        bool m_bHasVertexMap = false;
        bool m_bHasBoneIndices = false;
        bool m_bHasTriangles = false;
        uint16_t m_usVertices = 0;
        uint16_t m_usTriangles = 0;
        uint16_t m_usBones = 0;
        uint16_t m_usStrips = 0;
        uint16_t m_usBonesPerVertex = 0;

        // The number of triangle indices: the sum of the strip lengths, or
        // three per triangle without strips.
        uint32_t GetStripLengthSum() const;
        uint32_t GetTriangleIndexCount() const {
            return m_usStrips != 0 ? GetStripLengthSum() : 3u * m_usTriangles;
        }
        bool operator==(const Partition&) const = default;
    };

    uint32_t GetPartitionCount() const { return static_cast<uint32_t>(m_partitions.size()); }
    const Partition* GetPartition(uint32_t index) const {
        return index < m_partitions.size() ? &m_partitions[index] : nullptr;
    }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    Array<Partition> m_partitions;
};
