// Indexed triangle lists of older files: KyTriShape with KyTriShapeData
// (the list and any number of index lists carved from a chunked pool), and
// KyTriShapeDynamicData, whose active counts are its own and stored.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/geometry/KyGeometry.h"

class KyTriShape : public KyTriBasedGeom {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTriShape)
};

class KyTriShapeData : public KyTriBasedGeomData {
    KY_DECLARE_RTTI
public:
    struct IndexList {
        uint16_t m_usCount = 0;
        uint16_t* m_pusIndices = nullptr;  // carved from the pool
    };

    KyTriShapeData() = default;
    ~KyTriShapeData() override;

    uint32_t GetTriListLength() const { return m_uiTriListLength; }
    const uint16_t* GetTriList() const { return m_pusTriList; }
    // Replaces the list (a copy; three indices per triangle) and sets the
    // triangle count to length / 3.
    bool SetTriList(const uint16_t* list, uint32_t length);
    uint16_t GetIndexListCount() const { return m_usIndexLists; }
    const IndexList* GetIndexList(uint16_t index) const {
        return index < m_usIndexLists ? &m_pkIndexLists[index] : nullptr;
    }
    // The capacities of the pool's chunks, newest first.
    std::vector<uint32_t> GetPoolChunkCapacities() const;

    bool GetTriangleIndices(uint16_t triangle, uint16_t& i0, uint16_t& i1, uint16_t& i2) const override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    struct Chunk {
        uint16_t* base;
        uint16_t* fill;
        uint32_t capacity;  // indices
        uint32_t remaining;
        Chunk* next;
    };
    // Room for `count` indices from the first chunk with room, newest first;
    // else a new chunk of twice the newest one's capacity (or of `count`
    // when that is more). Null when memory is out.
    uint16_t* TakeIndices(uint32_t count);
    // A new newest chunk of `capacity` indices; null when memory is out.
    Chunk* AddChunk(uint32_t capacity);
    void FreeIndexData();

    uint32_t m_uiTriListLength = 0;
    uint16_t* m_pusTriList = nullptr;
    IndexList* m_pkIndexLists = nullptr;
    uint16_t m_usIndexLists = 0;
    Chunk* m_pkNewestChunk = nullptr;
};

class KyTriShapeDynamicData : public KyTriShapeData {
    KY_DECLARE_RTTI
public:
    KyTriShapeDynamicData() {
        m_usActiveVertices = 0;
        m_usActiveTriangles = 0;
    }
    void SetActiveVertexCount(uint16_t count) override { m_usActiveVertices = count; }
    void SetActiveTriangleCount(uint16_t count) override { m_usActiveTriangles = count; }
    // Only the full counts change.
    void SetVertexCount(uint16_t count) override;
    void SetTriangleCount(uint16_t count) override { m_usTriangles = count; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
};
