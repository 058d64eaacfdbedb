// The z-buffer property.
#include "engine/main/properties/KyZBufferProperty.h"

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyZBufferProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyZBufferProperty)

namespace {

// Bits 2 to 5, paired with shift 2: the default word 0x000F has both switches on and function 3.
constexpr uint16_t kDepthFunctionMask = 0x003C;

}  // namespace

void KyZBufferProperty::SetZBufferTest(bool on) {
    KySetFlagField(m_uFlags, 1, 0, on ? 1 : 0);
}
void KyZBufferProperty::SetZBufferWrite(bool on) {
    KySetFlagField(m_uFlags, 2, 1, on ? 1 : 0);
}
KyZBufferProperty::TestFunction KyZBufferProperty::GetTestFunction() const {
    return static_cast<TestFunction>(KyGetFlagField(m_uFlags, kDepthFunctionMask, 2));
}

void KyZBufferProperty::CopyMembers(KyZBufferProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_uFlags = m_uFlags;
}

void KyZBufferProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    stream.Read(m_uFlags);
    if (stream.GetFileVersion() >= KyMakeVersion(20, 1, 0, 2)) return;
    // The separate value wins over bits 2 to 5 of the word just read, and the switches in bits 0
    // and 1 stay: 0x0003 with function 3 gives 0x000F.
    uint32_t function = 0;
    stream.Read(function);
    KySetFlagField(m_uFlags, kDepthFunctionMask, 2, function);
}

void KyZBufferProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
}

bool KyZBufferProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* depth = static_cast<const KyZBufferProperty*>(other);
    return GetZBufferTest() == depth->GetZBufferTest() && GetZBufferWrite() == depth->GetZBufferWrite() &&
           GetTestFunction() == depth->GetTestFunction();
}

void KyZBufferProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyZBufferProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_bZTest", GetZBufferTest()));
    strings.Add(KyGetDebugStringBool("m_bZWrite", GetZBufferWrite()));
    strings.Add(KyGetDebugStringEnum("Test Function", GetTestFunction(), KyAlphaProperty::kTestFunctionNames));
}
