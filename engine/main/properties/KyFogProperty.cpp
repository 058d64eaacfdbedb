// The fog property.
#include "engine/main/properties/KyFogProperty.h"

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/stream/KyStream.h"

// Packs the fog switch and function into one 16-bit flags word and carries that word, with the
// depth and colour, through cloning, streaming, comparison and debug output. Reading and writing
// use the same field order, after the base class's part. Cloning and streaming move the raw word,
// while comparison and debug output look at the decoded switch and function.
KY_IMPLEMENT_RTTI(KyFogProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyFogProperty)

namespace {

constexpr uint16_t kFogFunctionMask = 0x0006;
const char* const kFogFunctionNames[] = {"FOG_Z_LINEAR", "FOG_RANGE_SQ", "FOG_VERTEX_ALPHA"};

}  // namespace

void KyFogProperty::SetFog(bool on) {
    KySetFlagField(m_uFlags, 1, 0, on ? 1 : 0);
}
KyFogProperty::FogFunction KyFogProperty::GetFogFunction() const {
    return static_cast<FogFunction>(KyGetFlagField(m_uFlags, kFogFunctionMask, 1));
}
void KyFogProperty::SetFogFunction(FogFunction function) {
    // The value is shifted and then masked: 2 gives 2 << 1 = 4, and a value above 3 loses its
    // upper bits instead of reaching other flags.
    KySetFlagField(m_uFlags, kFogFunctionMask, 1, function);
}

void KyFogProperty::CopyMembers(KyFogProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_uFlags = m_uFlags;
    clone->m_fDepth = m_fDepth;
    clone->m_kColor = m_kColor;
}

void KyFogProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    stream.Read(m_uFlags);
    stream.Read(m_fDepth);
    KyLoad(stream, m_kColor);
}

void KyFogProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
    stream.Write(m_fDepth);
    KySave(stream, m_kColor);
}

bool KyFogProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* fog = static_cast<const KyFogProperty*>(other);
    // Flag bits 3 to 15 are not compared, so the words 0x0001 and 0x0009 count as equal here
    // although they are saved as they stand.
    return GetFog() == fog->GetFog() && m_fDepth == fog->m_fDepth && GetFogFunction() == fog->GetFogFunction() &&
           m_kColor == fog->m_kColor;
}

void KyFogProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyFogProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("Enable", GetFog()));
    strings.Add(KyGetDebugStringEnum("Function", GetFogFunction(), kFogFunctionNames));
    strings.Add(KyGetDebugStringFloat("Depth", m_fDepth));
    strings.Add(KyGetDebugStringColor("Color", m_kColor));
}
