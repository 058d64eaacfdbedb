// The renderer-specific and custom properties.
#include "engine/main/properties/KyPlainProperties.h"

// Supplies type records, cloning and debug headers for two property classes that add nothing to
// the base class's stored data.
KY_IMPLEMENT_RTTI(KyRendererSpecificProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyRendererSpecificProperty)
KY_IMPLEMENT_RTTI(KyCustomProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyCustomProperty)

void KyRendererSpecificProperty::CopyMembers(KyRendererSpecificProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
}

void KyRendererSpecificProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyRendererSpecificProperty::ms_RTTI.GetName()));
}

void KyCustomProperty::CopyMembers(KyCustomProperty* clone, KyCloneContext& context) {
    // The public values are not passed on: a clone of a property with m_fValue 3 has the initial
    // 1.0 and a null m_pvData.
    KyProperty::CopyMembers(clone, context);
}

void KyCustomProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyCustomProperty::ms_RTTI.GetName()));
}
