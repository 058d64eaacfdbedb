// The properties without fields of their own in files: the renderer-specific
// property, a marker a renderer may give meaning to, and the custom
// property, whose values belong to the code that uses them (they are
// neither stored, compared nor cloned).
#pragma once

#include <cstdint>

#include "engine/main/scene/KyProperty.h"

class KyRendererSpecificProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyRendererSpecificProperty)
    int32_t Type() const override { return kRendererSpecific; }
    void GetDebugStrings(KyDebugStringArray& strings) const override;
};

class KyCustomProperty : public KyProperty {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyCustomProperty)
    int32_t Type() const override { return kCustom; }
    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // Free for the code that uses the property; a clone starts from these.
    void* m_pvData = nullptr;
    uint16_t m_uValue = 0;
    uint8_t m_ucValue0 = 0;
    uint8_t m_ucValue1 = 0;
    float m_fValue = 1.0f;
};
