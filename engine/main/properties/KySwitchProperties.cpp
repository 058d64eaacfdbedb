// The one-switch properties.
#include "engine/main/properties/KySwitchProperties.h"

#include "engine/main/stream/KyStream.h"

// Holds the shared bodies of the one-switch properties once, as templates, and instantiates them
// for the four classes. The flags word is streamed whole after the base class's part, while
// comparison and debug output look at bit 0. The macro at the end adds what the template does not
// give: each class's own type record and cloning.
template <int32_t TypeCode, bool DefaultOn>
void KySwitchProperty<TypeCode, DefaultOn>::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    stream.Read(m_uFlags);
}

template <int32_t TypeCode, bool DefaultOn>
void KySwitchProperty<TypeCode, DefaultOn>::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
}

template <int32_t TypeCode, bool DefaultOn>
bool KySwitchProperty<TypeCode, DefaultOn>::IsEqual(const KyObject* other) const {
    // The cast relies on the base comparison turning away other classes first. Words 1 and 3 are
    // equal, as both have bit 0 set.
    return KyProperty::IsEqual(other) && static_cast<const KySwitchProperty*>(other)->GetSwitch() == GetSwitch();
}

template <int32_t TypeCode, bool DefaultOn>
void KySwitchProperty<TypeCode, DefaultOn>::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
    strings.Add(KyGetDebugStringBool(GetSwitchLabel(), GetSwitch()));
}

// The member bodies are visible in this .cpp alone, so a new pair of type code and default needs
// its own line here to link.
template class KySwitchProperty<KyProperty::kDither, false>;
template class KySwitchProperty<KyProperty::kShade, true>;
template class KySwitchProperty<KyProperty::kSpecular, false>;
template class KySwitchProperty<KyProperty::kWireframe, false>;

#define KY_IMPLEMENT_SWITCH_PROPERTY(classname)                                          \
    KY_IMPLEMENT_RTTI(classname, KyProperty)                                              \
    KY_IMPLEMENT_CLONING(classname)                                                       \
    void classname::CopyMembers(classname* clone, KyCloneContext& context) {              \
        KySwitchProperty::CopyMembers(clone, context);                                    \
    }

KY_IMPLEMENT_SWITCH_PROPERTY(KyDitherProperty)
KY_IMPLEMENT_SWITCH_PROPERTY(KyShadeProperty)
KY_IMPLEMENT_SWITCH_PROPERTY(KySpecularProperty)
KY_IMPLEMENT_SWITCH_PROPERTY(KyWireframeProperty)
