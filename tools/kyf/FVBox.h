// FVBox: an axis-aligned box render object of our own, for the scenes that
// tests, benchmarks and fv_kyf make. It keeps the property and effect states
// its update gathers, enters the visible set whole, and draws through the
// renderer's single-object draw with its material colours, base map,
// blending and depth properties. Only the tools and tests register it
// (RegisterBoxLoader), under "FVBox"; the game never loads one.
#pragma once

#include "engine/main/scene/KyRenderObject.h"

class FVBox : public KyRenderObject {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(FVBox)
    // Half the box's size along each local axis (not negative).
    explicit FVBox(const KyPoint3& halfExtents = {0.5f, 0.5f, 0.5f});

    const KyPoint3& GetHalfExtents() const { return m_kHalfExtents; }
    void SetHalfExtents(const KyPoint3& halfExtents);

    void RenderImmediate(KyRenderer& renderer) override;
    void OnVisible(KyCullingProcess& culler) override;
    // The sphere around the box's corners, carried by the world transform.
    void UpdateWorldBound() override;
    void PushPropertiesDown(KyPropertyState* state) override;
    void PushEffectsDown(KyDynamicEffectState* state) override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPoint3 m_kHalfExtents;
};

namespace kyf {

// Registers and removes FVBox's loader with the scene-graph stream.
void RegisterBoxLoader();
void UnregisterBoxLoader();

}  // namespace kyf
