// Text keys, text-key matches and the string palette: records, equality,
// cloning and debug strings.
#include "engine/animation/sequences/KyTextKeyExtraData.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

namespace {

// Implements the keys that tie texts to clip times, the match object that accepts such texts, and
// the palette that turns byte offsets into names. Keys enter through SetKeys or LoadBinary, and
// both drop entries whose time is not finite, so searches, comparison, saving and cloning work on
// finite times. Saving takes two passes: RegisterForSave hands over the key texts, then SaveBinary
// writes them beside their times. The palette bounds its reads by the smaller of its two sizes,
// because a file supplies them separately.
constexpr uint32_t kVersionStringRefs = 0x14010001;  // 20.1.0.1
constexpr char kMorphPrefix[] = "morph:";

}  // namespace

// =====================================================================
// KyTextKeyExtraData
// =====================================================================

KY_IMPLEMENT_RTTI(KyTextKeyExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyTextKeyExtraData)

KyTextKeyExtraData::~KyTextKeyExtraData() {
    FreeKeys();
}

// Resets the count along with the pointer: every loop over the keys is bounded by the count alone,
// and SetKeys and LoadBinary append from index zero afterwards.
void KyTextKeyExtraData::FreeKeys() {
    delete[] m_pkKeys;
    m_pkKeys = nullptr;
    m_uiNumKeys = 0;
}

// The old array goes before the new one is read, so `keys` must not point into this object's own
// array. Null or zero input just clears the keys and counts as success.
bool KyTextKeyExtraData::SetKeys(const KyTextKey* keys, uint32_t count) {
    FreeKeys();
    if (keys == nullptr || count == 0) return true;
    m_pkKeys = new (std::nothrow) KyTextKey[count];
    if (m_pkKeys == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // A time that is not a number would make every search and wrap
        // answer nonsense; such a key is not kept.
        if (!std::isfinite(keys[i].m_fTime)) continue;
        // Kept keys close up: times 0, NaN, 1.5 give a count of 2 in an array of three slots, so
        // the count may be below the array's size.
        m_pkKeys[m_uiNumKeys++] = keys[i];
    }
    return true;
}

bool KyTextKeyExtraData::IsMorphKey(const KyFixedString& text) {
    // The array size of the prefix includes its terminator, hence the minus one: six characters
    // are compared. The comparison is case-sensitive, and a bare "morph:" also passes.
    return text.Exists() && std::strncmp(text.GetText(), kMorphPrefix, sizeof(kMorphPrefix) - 1) == 0;
}

uint32_t KyTextKeyExtraData::CountMorphKeys() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_uiNumKeys; ++i)
        if (IsMorphKey(m_pkKeys[i].m_kText)) ++count;
    return count;
}

// The result points into the key array and dies with it at the next SetKeys or LoadBinary. Where
// texts repeat, array order decides, not the earliest time.
const KyTextKey* KyTextKeyExtraData::FindKey(const KyFixedString& text) const {
    for (uint32_t i = 0; i < m_uiNumKeys; ++i)
        if (m_pkKeys[i].m_kText == text) return &m_pkKeys[i];
    return nullptr;
}

void KyTextKeyExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    FreeKeys();
    // Every key takes at least a time and a four-byte text field.
    const uint32_t count = stream.ReadCount(8);
    if (count == 0) return;
    m_pkKeys = new (std::nothrow) KyTextKey[count];
    if (m_pkKeys == nullptr) {
        stream.MarkDamaged("text keys cannot be held");
        return;
    }
    const bool stringRefs = stream.GetFileVersion() >= kVersionStringRefs;
    for (uint32_t i = 0; i < count; ++i) {
        // The raw bits, so that a time that is not finite is seen as such
        // (the stream's float read would make it a number) and dropped.
        uint32_t bits = 0;
        stream.Read(bits);
        KyTextKey key;
        key.m_fTime = std::bit_cast<float>(bits);
        // The text is read even when the time will be rejected, since the stream must move past
        // the whole record before the next key's time.
        if (stringRefs) stream.LoadFixedString(key.m_kText);
        else stream.LoadCStringToFixedString(key.m_kText);
        if (std::isfinite(key.m_fTime)) m_pkKeys[m_uiNumKeys++] = key;
    }
}

bool KyTextKeyExtraData::RegisterForSave(KyStream& stream) {
    if (!KyExtraData::RegisterForSave(stream)) return false;
    // SaveBinary writes these same texts through SaveFixedString, so each one is registered here
    // beforehand.
    for (uint32_t i = 0; i < m_uiNumKeys; ++i) stream.RegisterFixedString(m_pkKeys[i].m_kText);
    return true;
}

void KyTextKeyExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_uiNumKeys);
    for (uint32_t i = 0; i < m_uiNumKeys; ++i) {
        stream.Write(m_pkKeys[i].m_fTime);
        stream.SaveFixedString(m_pkKeys[i].m_kText);
    }
}

// Order counts: the same keys arranged differently are unequal. Times are compared exactly,
// without tolerance.
bool KyTextKeyExtraData::IsEqual(const KyObject* other) const {
    if (!KyExtraData::IsEqual(other)) return false;
    const auto* keys = static_cast<const KyTextKeyExtraData*>(other);
    if (keys->m_uiNumKeys != m_uiNumKeys) return false;
    for (uint32_t i = 0; i < m_uiNumKeys; ++i) {
        if (keys->m_pkKeys[i].m_fTime != m_pkKeys[i].m_fTime) return false;
        if (!(keys->m_pkKeys[i].m_kText == m_pkKeys[i].m_kText)) return false;
    }
    return true;
}

void KyTextKeyExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringUInt("m_uiNumKeys", m_uiNumKeys));
    for (uint32_t i = 0; i < m_uiNumKeys; ++i) {
        const char* text = m_pkKeys[i].m_kText.Exists() ? m_pkKeys[i].m_kText.GetText() : "";
        char* time = KyGetDebugStringFloat("Time", m_pkKeys[i].m_fTime);
        char* label = KyGetDebugStringText("Text", text);
        // The fixed characters need 14 bytes: ten for "TextKey = ", three for " : " and one for
        // the terminator. The 16 covers them beside the two measured parts.
        strings.Add(KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(time) + std::strlen(label) + 16),
                                              "TextKey = %s : %s", time, label));
        tov::Free(time);
        tov::Free(label);
    }
}

void KyTextKeyExtraData::CopyMembers(KyTextKeyExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->SetKeys(m_pkKeys, m_uiNumKeys);
}

// =====================================================================
// KyTextKeyMatch
// =====================================================================

KY_IMPLEMENT_RTTI(KyTextKeyMatch, KyObject)

bool KyTextKeyMatch::IsKeyMatch(const KyFixedString& text) {
    // A refused text leaves the last match as it was, so GetLastMatch still reports the earlier
    // success.
    if (!(text == m_kMatchText)) return false;
    m_kLastMatch = text;
    return true;
}

// =====================================================================
// KyStringPalette
// =====================================================================

KY_IMPLEMENT_RTTI(KyStringPalette, KyObject)
KY_IMPLEMENT_CLONING(KyStringPalette)

KyStringPalette::~KyStringPalette() {
    tov::Free(m_pcBuffer);
}

// Frees the old block first, so `bytes` must not lie in this palette's own buffer.
bool KyStringPalette::SetBuffer(const char* bytes, uint32_t length) {
    tov::Free(m_pcBuffer);
    m_pcBuffer = nullptr;
    m_uiAllocatedSize = m_uiLength = 0;
    if (bytes == nullptr || length == 0) return true;
    m_pcBuffer = static_cast<char*>(tov::Malloc(length));
    if (m_pcBuffer == nullptr) return false;
    std::memcpy(m_pcBuffer, bytes, length);
    m_uiAllocatedSize = m_uiLength = length;
    return true;
}

// With the bytes "Bip01\0Head\0" (length 11), offset 6 gives "Head", offset 8 gives "ad" and
// offset 11 gives the empty string. An offset of 0xFFFFFFFF is at or past any possible end, so it
// too yields the empty string.
KyFixedString KyStringPalette::GetString(uint32_t offset) const {
    const uint32_t end = m_uiLength < m_uiAllocatedSize ? m_uiLength : m_uiAllocatedSize;
    if (m_pcBuffer == nullptr || offset >= end) return KyFixedString();
    // A text must end inside the palette: no read runs past the block.
    const void* terminator = std::memchr(m_pcBuffer + offset, 0, end - offset);
    if (terminator == nullptr) return KyFixedString();
    return KyFixedString(m_pcBuffer + offset);
}

void KyStringPalette::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    tov::Free(m_pcBuffer);
    m_pcBuffer = nullptr;
    m_uiAllocatedSize = stream.ReadCount(1);
    if (m_uiAllocatedSize > 0) {
        m_pcBuffer = static_cast<char*>(tov::Malloc(m_uiAllocatedSize));
        if (m_pcBuffer == nullptr) {
            // A non-zero allocated size must mean that a buffer exists; IsEqual and SaveBinary use
            // the pointer on that basis.
            m_uiAllocatedSize = 0;
            stream.MarkDamaged("a string palette cannot be held");
            return;
        }
        stream.ReadBytes(m_pcBuffer, m_uiAllocatedSize);
    }
    // This length is stored apart from the block size and is taken as it comes, even if larger.
    // Readers of the buffer therefore use the smaller of the two.
    stream.Read(m_uiLength);
}

void KyStringPalette::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    // Bytes beyond the used length are not saved: 20 allocated with length 12 is written as 12,
    // twelve bytes, 12, in the order LoadBinary reads.
    const uint32_t length = m_uiLength < m_uiAllocatedSize ? m_uiLength : m_uiAllocatedSize;
    stream.Write(length);
    if (length > 0) stream.WriteBytes(m_pcBuffer, length);
    stream.Write(length);
}

bool KyStringPalette::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* palette = static_cast<const KyStringPalette*>(other);
    if (palette->m_uiAllocatedSize != m_uiAllocatedSize || palette->m_uiLength != m_uiLength) return false;
    // Compares the whole allocated block, including bytes past the length. The zero test comes
    // first because an empty palette has no buffer to pass to memcmp.
    return m_uiAllocatedSize == 0 || std::memcmp(palette->m_pcBuffer, m_pcBuffer, m_uiAllocatedSize) == 0;
}

void KyStringPalette::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyStringPalette::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiAllocatedSize", m_uiAllocatedSize));
    strings.Add(KyGetDebugStringUInt("m_uiLength", m_uiLength));
}

void KyStringPalette::CopyMembers(KyStringPalette* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // The clone gets its own block, trimmed like a saved one: 20 allocated with length 12 becomes
    // 12 for both.
    clone->SetBuffer(m_pcBuffer, m_uiLength < m_uiAllocatedSize ? m_uiLength : m_uiAllocatedSize);
}
