// KyFogProperty: fog over a subtree. Flags: on (bit 0) and the function
// (bits 1-2: z linear, range squared, vertex alpha); the depth and colour.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/scene/KyProperty.h"

// Keeps the fog settings as plain values behind inline accessors; the two-bit function goes
// through an out-of-line pair that knows its mask. No setter checks its value or records that it
// changed, so a user of the property has to fetch the current values itself.
class KyFogProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyFogProperty)
    enum FogFunction : uint32_t { kFogZLinear = 0, kFogRangeSquared = 1, kFogVertexAlpha = 2 };

    KyFogProperty() = default;
    int32_t Type() const override { return kFog; }

    uint16_t GetFlags() const { return m_uFlags; }
    // Replaces the whole word, so the switch and the function change together.
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    bool GetFog() const { return (m_uFlags & 1) != 0; }
    void SetFog(bool on);
    FogFunction GetFogFunction() const;
    void SetFogFunction(FogFunction function);
    float GetDepth() const { return m_fDepth; }
    void SetDepth(float depth) { m_fDepth = depth; }
    const KyColor& GetFogColor() const { return m_kColor; }
    void SetFogColor(const KyColor& color) { m_kColor = color; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // Zero means fog off with the z linear function.
    uint16_t m_uFlags = 0;
    float m_fDepth = 1.0f;
    KyColor m_kColor;
};
