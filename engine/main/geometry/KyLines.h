// Polylines of older files: KyLines with KyLinesData, whose one flag byte
// per vertex says whether the vertex connects to the next.
#pragma once

#include <cstdint>

#include "engine/main/geometry/KyGeometry.h"

class KyLines : public KyGeometry {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyLines)
};

class KyLinesData : public KyGeometryData {
    KY_DECLARE_RTTI
public:
    ~KyLinesData() override;

    // One byte per vertex; null when none were given.
    const uint8_t* GetFlags() const { return m_pucFlags; }
    // A copy of `GetVertexCount()` flags (null: none).
    bool SetFlags(const uint8_t* flags);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint8_t* m_pucFlags = nullptr;  // never from the group
};
