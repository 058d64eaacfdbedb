// KyStencilProperty: the stencil test of a subtree. Flags: on (bit 0), the
// actions on a failed stencil test, a failed depth test and a pass (bits
// 1-3, 4-6, 7-9), the faces drawn (bits 10-11) and the test function (bits
// 12-15, in the stencil's own order); the reference and mask.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

class KyStencilProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyStencilProperty)
    enum TestFunction : uint32_t {
        kTestNever = 0, kTestLess = 1, kTestEqual = 2, kTestLessEqual = 3, kTestGreater = 4,
        kTestNotEqual = 5, kTestGreaterEqual = 6, kTestAlways = 7,
    };
    enum Action : uint32_t {
        kActionKeep = 0, kActionZero = 1, kActionReplace = 2, kActionIncrement = 3, kActionDecrement = 4,
        kActionInvert = 5,
    };
    enum DrawMode : uint32_t { kDrawCCWOrBoth = 0, kDrawCCW = 1, kDrawCW = 2, kDrawBoth = 3 };
    static constexpr uint16_t kDefaultFlags = 0x4180;

    KyStencilProperty() = default;
    int32_t Type() const override { return kStencil; }

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    bool GetStencilOn() const { return (m_uFlags & 1) != 0; }
    void SetStencilOn(bool on);
    TestFunction GetStencilFunction() const;
    Action GetStencilFailAction() const;
    Action GetStencilPassZFailAction() const;
    Action GetStencilPassAction() const;
    DrawMode GetDrawMode() const;
    void SetDrawMode(DrawMode mode);
    uint32_t GetStencilReference() const { return m_uiRef; }
    void SetStencilReference(uint32_t reference) { m_uiRef = reference; }
    uint32_t GetStencilMask() const { return m_uiMask; }
    void SetStencilMask(uint32_t mask) { m_uiMask = mask; }

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint16_t m_uFlags = kDefaultFlags;
    uint32_t m_uiRef = 0;
    uint32_t m_uiMask = 0xFFFFFFFF;
};
