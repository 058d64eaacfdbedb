// The stencil property.
#include "engine/main/properties/KyStencilProperty.h"

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Packs the stencil switch, test function, three actions and draw mode into one 16-bit word, kept
// beside the reference and mask. Loading accepts two layouts, the packed word and an older one
// with a separate value for each field, and ends with the same packed form in both cases. Saving
// writes the packed layout alone.
KY_IMPLEMENT_RTTI(KyStencilProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyStencilProperty)

namespace {

// The five masks and bit 0 cover all 16 bits without overlap; each getter's shift is the lowest
// bit of its mask.
constexpr uint16_t kFailMask = 0x000E;
constexpr uint16_t kZFailMask = 0x0070;
constexpr uint16_t kPassMask = 0x0380;
constexpr uint16_t kDrawMask = 0x0C00;
constexpr uint16_t kFunctionMask = 0xF000;

const char* const kStencilFunctionNames[] = {
    "TEST_NEVER", "TEST_LESS", "TEST_EQUAL", "TEST_LESSEQUAL",
    "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_ALWAYS",
};
const char* const kActionNames[] = {
    "ACTION_KEEP", "ACTION_ZERO", "ACTION_REPLACE", "ACTION_INCREMENT", "ACTION_DECREMENT", "ACTION_INVERT",
};
const char* const kDrawModeNames[] = {"DRAW_CCW_OR_BOTH", "DRAW_CCW", "DRAW_CW", "DRAW_BOTH"};

}  // namespace

void KyStencilProperty::SetStencilOn(bool on) {
    KySetFlagField(m_uFlags, 1, 0, on ? 1 : 0);
}
KyStencilProperty::TestFunction KyStencilProperty::GetStencilFunction() const {
    // The default flags 0x4180 give 0x4000 >> 12 = 4, kTestGreater. Four bits can also hold 8 to
    // 15, which have no enumerator.
    return static_cast<TestFunction>(KyGetFlagField(m_uFlags, kFunctionMask, 12));
}
KyStencilProperty::Action KyStencilProperty::GetStencilFailAction() const {
    return static_cast<Action>(KyGetFlagField(m_uFlags, kFailMask, 1));
}
KyStencilProperty::Action KyStencilProperty::GetStencilPassZFailAction() const {
    return static_cast<Action>(KyGetFlagField(m_uFlags, kZFailMask, 4));
}
KyStencilProperty::Action KyStencilProperty::GetStencilPassAction() const {
    // The default flags 0x4180 give 0x0180 >> 7 = 3, kActionIncrement.
    return static_cast<Action>(KyGetFlagField(m_uFlags, kPassMask, 7));
}
KyStencilProperty::DrawMode KyStencilProperty::GetDrawMode() const {
    return static_cast<DrawMode>(KyGetFlagField(m_uFlags, kDrawMask, 10));
}
void KyStencilProperty::SetDrawMode(DrawMode mode) {
    KySetFlagField(m_uFlags, kDrawMask, 10, mode);
}

void KyStencilProperty::CopyMembers(KyStencilProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_uFlags = m_uFlags;
    clone->m_uiRef = m_uiRef;
    clone->m_uiMask = m_uiMask;
}

void KyStencilProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    if (stream.GetFileVersion() >= KyMakeVersion(20, 1, 0, 2)) {
        stream.Read(m_uFlags);
        stream.Read(m_uiRef);
        stream.Read(m_uiMask);
        return;
    }
    // Older files keep each field as a value of its own.
    uint8_t enabled = 0;
    uint32_t function = 0, fail = 0, zFail = 0, pass = 0, draw = 0;
    stream.Read(enabled);
    stream.Read(function);
    // The reference and mask lie between the function and the actions in this layout, so the reads
    // cannot be regrouped.
    stream.Read(m_uiRef);
    stream.Read(m_uiMask);
    stream.Read(fail);
    stream.Read(zFail);
    stream.Read(pass);
    stream.Read(draw);
    m_uFlags = 0;
    SetStencilOn(enabled != 0);
    KySetFlagField(m_uFlags, kFunctionMask, 12, function);
    // The mask drops what does not fit the field: a fail action of 8 becomes (8 << 1) & 0x000E =
    // 0, kActionKeep, and leaves the neighbouring bits alone.
    KySetFlagField(m_uFlags, kFailMask, 1, fail);
    KySetFlagField(m_uFlags, kZFailMask, 4, zFail);
    KySetFlagField(m_uFlags, kPassMask, 7, pass);
    KySetFlagField(m_uFlags, kDrawMask, 10, draw);
}

void KyStencilProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
    stream.Write(m_uiRef);
    stream.Write(m_uiMask);
}

bool KyStencilProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* stencil = static_cast<const KyStencilProperty*>(other);
    // Each bit belongs to a field, so comparing the word compares all the fields at once.
    return m_uFlags == stencil->m_uFlags && m_uiRef == stencil->m_uiRef && m_uiMask == stencil->m_uiMask;
}

void KyStencilProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyStencilProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("Enabled", GetStencilOn()));
    // Function codes 8 to 15, and action codes 6 and 7 below, are outside their tables and print
    // as UNKNOWN!!!.
    strings.Add(KyGetDebugStringEnum("Test Funtion", GetStencilFunction(), kStencilFunctionNames));
    strings.Add(KyGetDebugStringUInt("m_uiRef", m_uiRef));
    strings.Add(KyGetDebugStringUInt("m_uiMask", m_uiMask));
    strings.Add(KyGetDebugStringEnum("Test Fail Action", GetStencilFailAction(), kActionNames));
    strings.Add(KyGetDebugStringEnum("Depth Fail Action", GetStencilPassZFailAction(), kActionNames));
    strings.Add(KyGetDebugStringEnum("Test Pass Action", GetStencilPassAction(), kActionNames));
    strings.Add(KyGetDebugStringEnum("Draw Mode", GetDrawMode(), kDrawModeNames));
}
