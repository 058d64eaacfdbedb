// KyScreenElements of older files: a triangle shape whose data keeps
// polygon records and the sizing values of the mesh it becomes (the mesh
// library's screen elements). Stored, compared and copied here.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/geometry/KyTriShape.h"

class KyScreenElements : public KyTriShape {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyScreenElements)
};

class KyScreenElementsData : public KyTriShapeData {
    KY_DECLARE_RTTI
public:
    // Four values of one polygon slot (their meaning is the mesh's).
    struct Polygon {
        uint16_t values[4] = {};
        bool operator==(const Polygon&) const = default;
    };
    // The seven sizing values after the polygon arrays.
    struct Sizes {
        uint16_t polygonCapacity = 0;  // records in both arrays
        uint16_t polygonGrowBy = 0;
        uint16_t polygonCount = 0;
        uint16_t vertexCapacity = 0;
        uint16_t vertexGrowBy = 0;
        uint16_t indexCapacity = 0;    // three per triangle
        uint16_t indexGrowBy = 0;
        bool operator==(const Sizes&) const = default;
    };

    // Shared between clones.
    KyObject* CreateClone(KyCloneContext& context) override { return this; }

    const Sizes& GetSizes() const { return m_kSizes; }
    const std::vector<Polygon>& GetPolygons() const { return m_polygons; }
    const std::vector<uint16_t>& GetPolygonIndices() const { return m_polygonIndices; }
    // Both arrays take the polygon capacity of the sizes.
    void Set(const Sizes& sizes, const std::vector<Polygon>& polygons, const std::vector<uint16_t>& indices);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    Sizes m_kSizes;
    std::vector<Polygon> m_polygons;
    std::vector<uint16_t> m_polygonIndices;
};
