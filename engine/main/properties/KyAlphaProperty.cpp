// The alpha property.
#include "engine/main/properties/KyAlphaProperty.h"

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/stream/KyStream.h"

// Packs the blend and alpha test settings into one 16-bit word beside a reference byte. Setters
// and getters reach each field through the same mask and shift, where the shift is the position of
// the mask's lowest bit. Cloning and streaming carry the word whole, so the bit layout is also the
// file layout.
KY_IMPLEMENT_RTTI(KyAlphaProperty, KyProperty)
KY_IMPLEMENT_CLONING(KyAlphaProperty)

namespace {

// The default word 0x00EC reads through these masks as source 6 (source alpha), destination 7
// (inverse source alpha), and blending and testing both off.
constexpr uint16_t kSrcMask = 0x001E;
constexpr uint16_t kDestMask = 0x01E0;
constexpr uint16_t kTestOn = 0x0200;
constexpr uint16_t kTestMask = 0x1C00;

// Indexed by the AlphaFunction value, so the order must follow that enum.
const char* const kBlendNames[] = {
    "ALPHA_ONE",      "ALPHA_ZERO",      "ALPHA_SRCCOLOR",   "ALPHA_INVSRCCOLOR",
    "ALPHA_DESTCOLOR", "ALPHA_INVDESTCOLOR", "ALPHA_SRCALPHA", "ALPHA_INVSRCALPHA",
    "ALPHA_DESTALPHA", "ALPHA_INVDESTALPHA", "ALPHA_SRCALPHASAT",
};

}  // namespace

// The test field has three bits, so its values 0 to 7 each have a name here.
const char* const KyAlphaProperty::kTestFunctionNames[8] = {
    "TEST_ALWAYS", "TEST_LESS", "TEST_EQUAL", "TEST_LESSEQUAL",
    "TEST_GREATER", "TEST_NOTEQUAL", "TEST_GREATEREQUAL", "TEST_NEVER",
};

void KyAlphaProperty::SetAlphaBlending(bool on) {
    KySetFlagField(m_uFlags, kBlending, 0, on ? 1 : 0);
}
KyAlphaProperty::AlphaFunction KyAlphaProperty::GetSrcBlendMode() const {
    return static_cast<AlphaFunction>(KyGetFlagField(m_uFlags, kSrcMask, 1));
}
void KyAlphaProperty::SetSrcBlendMode(AlphaFunction function) {
    KySetFlagField(m_uFlags, kSrcMask, 1, function);
}
KyAlphaProperty::AlphaFunction KyAlphaProperty::GetDestBlendMode() const {
    return static_cast<AlphaFunction>(KyGetFlagField(m_uFlags, kDestMask, 5));
}
void KyAlphaProperty::SetDestBlendMode(AlphaFunction function) {
    KySetFlagField(m_uFlags, kDestMask, 5, function);
}
bool KyAlphaProperty::GetAlphaTesting() const {
    return (m_uFlags & kTestOn) != 0;
}
void KyAlphaProperty::SetAlphaTesting(bool on) {
    KySetFlagField(m_uFlags, kTestOn, 9, on ? 1 : 0);
}
KyAlphaProperty::TestFunction KyAlphaProperty::GetTestMode() const {
    return static_cast<TestFunction>(KyGetFlagField(m_uFlags, kTestMask, 10));
}
void KyAlphaProperty::SetTestMode(TestFunction function) {
    // kTestGreater is 4, and 4 shifted by 10 is 0x1000, inside the mask 0x1C00.
    KySetFlagField(m_uFlags, kTestMask, 10, function);
}
void KyAlphaProperty::SetNoSorter(bool on) {
    KySetFlagField(m_uFlags, kNoSorter, 13, on ? 1 : 0);
}

void KyAlphaProperty::CopyMembers(KyAlphaProperty* clone, KyCloneContext& context) {
    KyProperty::CopyMembers(clone, context);
    clone->m_uFlags = m_uFlags;
    clone->m_ucTestRef = m_ucTestRef;
}

void KyAlphaProperty::LoadBinary(KyStream& stream) {
    KyProperty::LoadBinary(stream);
    // Flags first, then the reference byte, as SaveBinary writes them. The member types set the
    // widths read, so changing one changes the format.
    stream.Read(m_uFlags);
    stream.Read(m_ucTestRef);
}

void KyAlphaProperty::SaveBinary(KyStream& stream) {
    KyProperty::SaveBinary(stream);
    stream.Write(m_uFlags);
    stream.Write(m_ucTestRef);
}

bool KyAlphaProperty::IsEqual(const KyObject* other) const {
    if (!KyProperty::IsEqual(other)) return false;
    const auto* alpha = static_cast<const KyAlphaProperty*>(other);
    // Bits 14 and 15 hold nothing and do not count.
    constexpr uint16_t kMeaningful = 0x3FFF;
    // 0x00EC and 0xC0EC therefore compare equal, though loading, saving and cloning keep the two
    // top bits.
    return (m_uFlags & kMeaningful) == (alpha->m_uFlags & kMeaningful) && m_ucTestRef == alpha->m_ucTestRef;
}

void KyAlphaProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyProperty::GetDebugStrings(strings);
    // Names this class's own record, not the object's, so a subclass's listing still heads this
    // section with KyAlphaProperty.
    strings.Add(KyGetDebugStringHeader(KyAlphaProperty::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringBool("m_bAlpha", GetAlphaBlending()));
    strings.Add(KyGetDebugStringEnum("m_eSrcBlend", GetSrcBlendMode(), kBlendNames));
    strings.Add(KyGetDebugStringEnum("m_eDestBlend", GetDestBlendMode(), kBlendNames));
    strings.Add(KyGetDebugStringBool("m_bAlphaTest", GetAlphaTesting()));
    strings.Add(KyGetDebugStringEnum("m_eTestMode", GetTestMode(), kTestFunctionNames));
    strings.Add(KyGetDebugStringBool("m_bNoSorter", GetNoSorter()));
    strings.Add(KyGetDebugStringUInt("m_ucTestRef", m_ucTestRef));
}
