// Triangle strips of older files: KyTriStrips with KyTriStripsData (strip
// lengths and the points of all strips, carved from the data's group when
// it has one). A strip of length L holds L - 2 triangles; odd triangles are
// re-wound so that every triangle keeps the first one's winding.
#pragma once

#include <cstdint>

#include "engine/main/geometry/KyGeometry.h"

class KyTriStrips : public KyTriBasedGeom {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyTriStrips)
public:
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyTriStripsData : public KyTriBasedGeomData {
    KY_DECLARE_RTTI
public:
    KyTriStripsData() = default;
    ~KyTriStripsData() override;

    uint16_t GetStripCount() const { return m_usStrips; }
    const uint16_t* GetStripLengths() const { return m_pusStripLengths; }
    const uint16_t* GetStripPoints() const { return m_pusStripPoints; }
    // Replaces the strips (copies) and sets the triangle count to the sum
    // of the lengths less two per strip; false for a strip shorter than 3.
    bool SetStrips(uint16_t strips, const uint16_t* lengths, const uint16_t* points);

    bool GetTriangleIndices(uint16_t triangle, uint16_t& i0, uint16_t& i1, uint16_t& i2) const override;
    uint32_t GetGroupAllocationSize() const override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    static constexpr uint32_t kOwnLengths = kOwnFirstSubclassBit;
    static constexpr uint32_t kOwnPoints = kOwnFirstSubclassBit << 1;
    uint32_t PointCount() const { return uint32_t{m_usTriangles} + 2u * m_usStrips; }
    void FreeStrips();

    uint16_t m_usStrips = 0;
    uint16_t* m_pusStripLengths = nullptr;
    uint16_t* m_pusStripPoints = nullptr;
};
