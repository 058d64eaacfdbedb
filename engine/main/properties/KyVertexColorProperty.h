// KyVertexColorProperty: what vertex colours stand for in lighting. Flags:
// the lighting mode (bit 3: emissive only, or emissive, ambient and diffuse)
// and the source the vertex colours replace (bits 4-5: none, the emissive
// colour, or ambient and diffuse).
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

class KyVertexColorProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyVertexColorProperty)
    enum LightingMode : uint32_t { kLightingE = 0, kLightingEAD = 1 };
    enum SourceVertexMode : uint32_t { kSourceIgnore = 0, kSourceEmissive = 1, kSourceAmbDiff = 2 };

    KyVertexColorProperty() = default;
    int32_t Type() const override { return kVertexColor; }

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    LightingMode GetLightingMode() const;
    void SetLightingMode(LightingMode mode);
    SourceVertexMode GetSourceMode() const;
    void SetSourceMode(SourceVertexMode mode);

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint16_t m_uFlags = 0x0008;
};
