// Point particles of older files: KyParticles with KyParticlesData (a
// radius, size and rotation per particle). The particle module's older
// classes derive from them. The data starts volatile.
#pragma once

#include <cstdint>

#include "engine/main/geometry/KyGeometry.h"
#include "engine/main/geometry/KyQuaternion.h"

class KyParticles : public KyGeometry {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyParticles)
};

class KyParticlesData : public KyGeometryData {
    KY_DECLARE_RTTI
public:
    KyParticlesData();
    ~KyParticlesData() override;

    // One entry per particle each, or null.
    const float* GetRadii() const { return m_pfRadii; }
    const float* GetSizes() const { return m_pfSizes; }
    const KyQuaternion* GetRotations() const { return m_pkRotations; }
    const float* GetRotationAngles() const { return m_pfRotationAngles; }
    const KyPoint3* GetRotationAxes() const { return m_pkRotationAxes; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    void FreeParticleArrays();

    float* m_pfRadii = nullptr;              // tov::Malloc, all here
    float* m_pfSizes = nullptr;
    KyQuaternion* m_pkRotations = nullptr;
    float* m_pfRotationAngles = nullptr;
    KyPoint3* m_pkRotationAxes = nullptr;
};
