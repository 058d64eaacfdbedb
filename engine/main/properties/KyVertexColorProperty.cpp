// The vertex-colour property.
#include "engine/main/properties/KyVertexColorProperty.h"

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyVertexColorProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyVertexColorProperty)

namespace {

// The masks are in place, not shifted down, and pair with the shifts 3 and 4 used below: a word of
// 0x0028 holds lighting 1 and source 2.
constexpr uint16_t kLightingMask = 0x0008;
constexpr uint16_t kSourceMask = 0x0030;
const char* const kLightingNames[] = {"LIGHTING_E", "LIGHTING_E_A_D"};
const char* const kSourceNames[] = {"SOURCE_IGNORE", "SOURCE_EMISSIVE", "SOURCE_AMB_DIFF"};

}  // namespace

KyVertexColorProperty::LightingMode KyVertexColorProperty::GetLightingMode() const {
    return static_cast<LightingMode>(KyGetFlagField(m_uFlags, kLightingMask, 3));
}
void KyVertexColorProperty::SetLightingMode(LightingMode mode) {
    KySetFlagField(m_uFlags, kLightingMask, 3, mode);
}
KyVertexColorProperty::SourceVertexMode KyVertexColorProperty::GetSourceMode() const {
    return static_cast<SourceVertexMode>(KyGetFlagField(m_uFlags, kSourceMask, 4));
}
void KyVertexColorProperty::SetSourceMode(SourceVertexMode mode) {
    KySetFlagField(m_uFlags, kSourceMask, 4, mode);
}

void KyVertexColorProperty::CopyMembers(KyVertexColorProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_uFlags = m_uFlags;
}

void KyVertexColorProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    stream.Read(m_uFlags);
    if (stream.GetFileVersion() >= KyMakeVersion(20, 1, 0, 2)) return;
    // Source comes before lighting in the older layout, and both replace what the word held:
    // 0x0008 with source 2 and lighting 0 becomes 0x0020.
    uint32_t source = 0, lighting = 0;
    stream.Read(source);
    stream.Read(lighting);
    KySetFlagField(m_uFlags, kSourceMask, 4, source);
    KySetFlagField(m_uFlags, kLightingMask, 3, lighting);
}

void KyVertexColorProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
}

bool KyVertexColorProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* colors = static_cast<const KyVertexColorProperty*>(other);
    // Other bits of the word do not count, so 0x0008 and 0x0009 compare equal.
    return GetSourceMode() == colors->GetSourceMode() && GetLightingMode() == colors->GetLightingMode();
}

void KyVertexColorProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyVertexColorProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringEnum("Source Mode", GetSourceMode(), kSourceNames));
    strings.Add(KyGetDebugStringEnum("Lighting Mode", GetLightingMode(), kLightingNames));
}
