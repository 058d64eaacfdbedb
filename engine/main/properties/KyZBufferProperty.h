// KyZBufferProperty: the depth test and depth writes of a subtree. Flags:
// test on (bit 0), write on (bit 1), the test function (bits 2-5, in the
// alpha property's order).
#pragma once

#include <cstdint>

#include "engine/main/properties/KyAlphaProperty.h"

class KyZBufferProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyZBufferProperty)
    using TestFunction = KyAlphaProperty::TestFunction;

    KyZBufferProperty() = default;
    int32_t Type() const override { return kZBuffer; }

    uint16_t GetFlags() const { return m_uFlags; }
    void SetFlags(uint16_t flags) { m_uFlags = flags; }
    bool GetZBufferTest() const { return (m_uFlags & 1) != 0; }
    void SetZBufferTest(bool on);
    bool GetZBufferWrite() const { return (m_uFlags & 2) != 0; }
    void SetZBufferWrite(bool on);
    TestFunction GetTestFunction() const;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    uint16_t m_uFlags = 0x000F;
};
