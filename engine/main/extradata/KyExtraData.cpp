// The extra-data classes: records, equality, cloning and debug strings.
#include "engine/main/extradata/KyExtraData.h"

#include <cstring>

#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

namespace {

// Implements named pieces of extra data: single values, arrays, string lists and byte blocks.
// KyExtraData handles the name and the common comparison, IsSameItem; the subclasses call up to it
// and then treat their own payload. The array classes own heap buffers taken from tov::Malloc and
// give each clone a copy of its own. They keep a size beside the pointer, and loading sets that
// size only for what has been allocated, so that freeing and saving can rely on it. From the
// version below on, strings are loaded through LoadFixedString, before it as C strings.
constexpr uint32_t kVersionNameIndex = 0x14010001;  // 20.1.0.1

// Gives the caller a new buffer to release with tov::Free. Null input, a zero count and a failed
// allocation all answer null, so callers set their size from the result. The bytes are copied raw,
// which suits only plain types such as float, int32_t and char.
template <typename T>
T* CopyArray(const T* values, uint32_t count) {
    if (values == nullptr || count == 0) return nullptr;
    auto* copy = static_cast<T*>(tov::Malloc(sizeof(T) * count));
    if (copy != nullptr) std::memcpy(copy, values, sizeof(T) * count);
    return copy;
}

// Counts the terminator, so "ab" takes 3 bytes and an empty text still takes 1. A null result for
// non-null text therefore means that the allocation failed, which KyStringsExtraData::SetArray
// relies on.
char* CopyText(const char* text) {
    if (text == nullptr) return nullptr;
    return CopyArray(text, static_cast<uint32_t>(std::strlen(text) + 1));
}

}  // namespace

// =====================================================================
// KyExtraData
// =====================================================================

KY_IMPLEMENT_RTTI(KyExtraData, KyObject)

void KyExtraData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    if (stream.GetFileVersion() >= kVersionNameIndex) stream.LoadFixedString(m_pcName);
    else stream.LoadCStringToFixedString(m_pcName);
}

bool KyExtraData::RegisterForSave(KyStream& stream) {
    // When the base answers false the name is not registered; subclasses that call this pass the
    // same answer on.
    if (!KyObject::RegisterForSave(stream)) return false;
    stream.RegisterFixedString(m_pcName);
    return true;
}

void KyExtraData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.SaveFixedString(m_pcName);
}

// The test shared by the subclasses' IsEqual: non-null, exactly the same class, equal as KyObject
// and the same name. Comparing the RTTI pointers turns down derived classes as well, which makes
// the static_cast after a true answer valid.
bool KyExtraData::IsSameItem(const KyObject* other) const {
    return other != nullptr && other->GetRTTI() == GetRTTI() && KyObject::IsEqual(other) &&
           static_cast<const KyExtraData*>(other)->m_pcName == m_pcName;
}

bool KyExtraData::IsEqual(const KyObject* other) const {
    return IsSameItem(other);
}

void KyExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader(KyExtraData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringText("m_pcName", m_pcName.GetText()));
    // Adds the header of the object's actual class, so subclasses append just their values and no
    // header of their own. An object that is a plain KyExtraData does not get its header twice.
    if (GetRTTI() != &KyExtraData::ms_RTTI) strings.Add(KyGetDebugStringHeader(GetRTTI()->GetName()));
}

void KyExtraData::CopyMembers(KyExtraData* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    // Extra data keep their names whatever the copy type.
    clone->m_pcName = m_pcName;
}


// =====================================================================
// Values
// =====================================================================

KY_IMPLEMENT_RTTI(KyColorExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyColorExtraData)

void KyColorExtraData::CopyMembers(KyColorExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->m_kColor = m_kColor;
}
void KyColorExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    KyLoad(stream, m_kColor);
}
void KyColorExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    KySave(stream, m_kColor);
}
bool KyColorExtraData::IsEqual(const KyObject* other) const {
    // IsSameItem has to stay on the left: the cast is valid only once it has confirmed the class.
    return IsSameItem(other) && static_cast<const KyColorExtraData*>(other)->m_kColor == m_kColor;
}
void KyColorExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringColorA("Color", m_kColor));
}

KY_IMPLEMENT_RTTI(KyFloatExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyFloatExtraData)

void KyFloatExtraData::CopyMembers(KyFloatExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->m_fValue = m_fValue;
}
void KyFloatExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    stream.Read(m_fValue);
}
void KyFloatExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_fValue);
}
bool KyFloatExtraData::IsEqual(const KyObject* other) const {
    // An exact comparison with no tolerance; a NaN value makes the object unequal even to itself.
    return IsSameItem(other) && static_cast<const KyFloatExtraData*>(other)->m_fValue == m_fValue;
}
void KyFloatExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringFloat("m_fValue", m_fValue));
}

KY_IMPLEMENT_RTTI(KyBooleanExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyBooleanExtraData)

void KyBooleanExtraData::CopyMembers(KyBooleanExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->m_bValue = m_bValue;
}
void KyBooleanExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    stream.Read(m_bValue);
}
void KyBooleanExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_bValue);
}
bool KyBooleanExtraData::IsEqual(const KyObject* other) const {
    return IsSameItem(other) && static_cast<const KyBooleanExtraData*>(other)->m_bValue == m_bValue;
}
void KyBooleanExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringBool("m_bValue", m_bValue));
}

KY_IMPLEMENT_RTTI(KyIntegerExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyIntegerExtraData)

void KyIntegerExtraData::CopyMembers(KyIntegerExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->m_iValue = m_iValue;
}
void KyIntegerExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    stream.Read(m_iValue);
}
void KyIntegerExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_iValue);
}
bool KyIntegerExtraData::IsEqual(const KyObject* other) const {
    return IsSameItem(other) && static_cast<const KyIntegerExtraData*>(other)->m_iValue == m_iValue;
}
void KyIntegerExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringInt("m_iValue", m_iValue));
}

KY_IMPLEMENT_RTTI(KyVectorExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyVectorExtraData)

void KyVectorExtraData::CopyMembers(KyVectorExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    // The vector is a fixed array inside the object, so sizeof gives all 16 bytes and there is
    // nothing to allocate.
    std::memcpy(clone->m_afVector, m_afVector, sizeof(m_afVector));
}
void KyVectorExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    stream.ReadFloats(m_afVector, 4);
}
void KyVectorExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.WriteFloats(m_afVector, 4);
}
bool KyVectorExtraData::IsEqual(const KyObject* other) const {
    if (!IsSameItem(other)) return false;
    const float* theirs = static_cast<const KyVectorExtraData*>(other)->m_afVector;
    for (int i = 0; i < 4; ++i)
        if (m_afVector[i] != theirs[i]) return false;
    return true;
}
void KyVectorExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    // Borrows the four-component colour format to print the vector.
    strings.Add(KyGetDebugStringColorA("Vector", {m_afVector[0], m_afVector[1], m_afVector[2], m_afVector[3]}));
}

KY_IMPLEMENT_RTTI(KyStringExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyStringExtraData)

void KyStringExtraData::CopyMembers(KyStringExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->m_kString = m_kString;
}
void KyStringExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    // The text follows the same version rule as the name, so both change format at the same file
    // version.
    if (stream.GetFileVersion() >= kVersionNameIndex) stream.LoadFixedString(m_kString);
    else stream.LoadCStringToFixedString(m_kString);
}
bool KyStringExtraData::RegisterForSave(KyStream& stream) {
    if (!KyExtraData::RegisterForSave(stream)) return false;
    // Registers the text in addition to the name, which the base call has already handled, since
    // SaveBinary writes both as fixed strings.
    stream.RegisterFixedString(m_kString);
    return true;
}
void KyStringExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.SaveFixedString(m_kString);
}
bool KyStringExtraData::IsEqual(const KyObject* other) const {
    return IsSameItem(other) && static_cast<const KyStringExtraData*>(other)->m_kString == m_kString;
}
void KyStringExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringText("m_kString", m_kString.GetText()));
}

// =====================================================================
// Arrays
// =====================================================================

KY_IMPLEMENT_RTTI(KyFloatsExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyFloatsExtraData)

KyFloatsExtraData::~KyFloatsExtraData() {
    tov::Free(m_pfValue);
}
// Replaces the array with a copy of the given values. The old buffer is freed first, so values
// must not point into this object's own array. Null values or a failed allocation leave the array
// empty, with size 0.
void KyFloatsExtraData::SetArray(uint32_t count, const float* values) {
    tov::Free(m_pfValue);
    m_pfValue = CopyArray(values, count);
    m_uiSize = m_pfValue != nullptr ? count : 0;
}
bool KyFloatsExtraData::SetValue(uint32_t index, float value) {
    // Only existing elements can be changed; the array never grows here. With size 3, index 2 is
    // accepted and index 3 answers false. An empty array refuses every index.
    if (index >= m_uiSize) return false;
    m_pfValue[index] = value;
    return true;
}
void KyFloatsExtraData::CopyMembers(KyFloatsExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    // Makes a separate buffer for the clone, so each object frees its own. If the allocation
    // fails, the clone ends up with an empty array.
    clone->SetArray(m_uiSize, m_pfValue);
}
void KyFloatsExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    // The 4 is the number of bytes one element takes in the file.
    const uint32_t count = stream.ReadCount(4);
    // Drops earlier contents, so loading into a filled object does not leak and a count of 0
    // leaves it empty.
    SetArray(0, nullptr);
    if (count == 0) return;
    m_pfValue = static_cast<float*>(tov::Malloc(sizeof(float) * count));
    if (m_pfValue == nullptr) {
        stream.MarkDamaged("a float array cannot be held");
        return;
    }
    // Set only once the buffer exists. Were it set before the allocation, a failure would leave a
    // size with no array behind it, and SetValue and SaveBinary trust the size.
    m_uiSize = count;
    stream.ReadFloats(m_pfValue, count);
}
void KyFloatsExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_uiSize);
    stream.WriteFloats(m_pfValue, m_uiSize);
}
bool KyFloatsExtraData::IsEqual(const KyObject* other) const {
    if (!IsSameItem(other)) return false;
    const auto* theirs = static_cast<const KyFloatsExtraData*>(other);
    if (theirs->m_uiSize != m_uiSize) return false;
    // With equal sizes this tells a missing array from one that is present; the loop below can
    // then read both.
    if ((m_pfValue == nullptr) != (theirs->m_pfValue == nullptr)) return false;
    // Compares element by element rather than by bytes, so 0.0 equals -0.0 and NaN differs from
    // itself.
    for (uint32_t i = 0; i < m_uiSize && m_pfValue != nullptr; ++i)
        if (m_pfValue[i] != theirs->m_pfValue[i]) return false;
    return true;
}
void KyFloatsExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringUInt("m_uiSize", m_uiSize));
    // The label is the literal text "m_pfValue[i]" for each element; the position shows only in
    // the order of the lines.
    for (uint32_t i = 0; i < m_uiSize; ++i) strings.Add(KyGetDebugStringFloat("m_pfValue[i]", m_pfValue[i]));
}

KY_IMPLEMENT_RTTI(KyIntegersExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyIntegersExtraData)

KyIntegersExtraData::~KyIntegersExtraData() {
    tov::Free(m_piValue);
}
// Works like the float version: the old buffer goes first, so values must not point into it, and
// the size falls to 0 when no copy is made.
void KyIntegersExtraData::SetArray(uint32_t count, const int32_t* values) {
    tov::Free(m_piValue);
    m_piValue = CopyArray(values, count);
    m_uiSize = m_piValue != nullptr ? count : 0;
}
void KyIntegersExtraData::CopyMembers(KyIntegersExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->SetArray(m_uiSize, m_piValue);
}
void KyIntegersExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    const uint32_t count = stream.ReadCount(4);
    SetArray(0, nullptr);
    if (count == 0) return;
    m_piValue = static_cast<int32_t*>(tov::Malloc(sizeof(int32_t) * count));
    if (m_piValue == nullptr) {
        stream.MarkDamaged("an integer array cannot be held");
        return;
    }
    // As with floats, the size follows a successful allocation and comes before the read.
    m_uiSize = count;
    stream.ReadInts(m_piValue, count);
}
void KyIntegersExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_uiSize);
    stream.WriteInts(m_piValue, m_uiSize);
}
bool KyIntegersExtraData::IsEqual(const KyObject* other) const {
    if (!IsSameItem(other)) return false;
    const auto* theirs = static_cast<const KyIntegersExtraData*>(other);
    if (theirs->m_uiSize != m_uiSize) return false;
    if ((m_piValue == nullptr) != (theirs->m_piValue == nullptr)) return false;
    // For integers equal bytes mean equal values, so the whole block is compared at once. The
    // tests before it keep memcmp away from null pointers.
    return m_uiSize == 0 || m_piValue == nullptr ||
           std::memcmp(m_piValue, theirs->m_piValue, sizeof(int32_t) * m_uiSize) == 0;
}
void KyIntegersExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringUInt("m_uiSize", m_uiSize));
    for (uint32_t i = 0; i < m_uiSize; ++i) strings.Add(KyGetDebugStringInt("m_piValue[i]", m_piValue[i]));
}

// =====================================================================
// String lists
// =====================================================================

KY_IMPLEMENT_RTTI(KyStringsExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyStringsExtraData)

KyStringsExtraData::~KyStringsExtraData() {
    FreeStrings();
}
// Releases the first m_uiSize strings and then the pointer table. Slots beyond m_uiSize may be
// uninitialised, so the size must count only slots already filled. Resetting both fields lets this
// run again, for example in the destructor after a failed SetArray.
void KyStringsExtraData::FreeStrings() {
    for (uint32_t i = 0; i < m_uiSize; ++i) tov::Free(m_ppcValue[i]);
    tov::Free(m_ppcValue);
    m_ppcValue = nullptr;
    m_uiSize = 0;
}
// Copies the table and each text, and answers false only when memory runs out, leaving the list
// empty. A zero count or a null table simply clears the list and answers true. The old strings are
// freed first, so values must not be this object's own list.
bool KyStringsExtraData::SetArray(uint32_t count, const char* const* values) {
    FreeStrings();
    if (count == 0 || values == nullptr) return true;
    m_ppcValue = static_cast<char**>(tov::Malloc(sizeof(char*) * count));
    if (m_ppcValue == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        m_ppcValue[i] = CopyText(values[i]);
        // Raised with each slot so that a failure can be undone exactly. If the second of 3 copies
        // fails, the size is 2: slot 0 and the null slot 1 are released, and the unset slot 2 is
        // not touched.
        m_uiSize = i + 1;
        // A null entry in the input is kept as null and is no failure; only a text that could not
        // be copied is.
        if (values[i] != nullptr && m_ppcValue[i] == nullptr) {
            FreeStrings();
            return false;
        }
    }
    return true;
}
void KyStringsExtraData::CopyMembers(KyStringsExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->SetArray(m_uiSize, m_ppcValue);
}
void KyStringsExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    FreeStrings();
    // Each string takes at least its length field.
    const uint32_t count = stream.ReadCount(4);
    if (count == 0) return;
    m_ppcValue = static_cast<char**>(tov::Malloc(sizeof(char*) * count));
    if (m_ppcValue == nullptr) {
        stream.MarkDamaged("a string list cannot be held");
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_ppcValue[i] = stream.LoadCString();
        // Counts each slot as soon as it is filled, so the size never covers an unset pointer.
        m_uiSize = i + 1;
    }
}
void KyStringsExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_uiSize);
    for (uint32_t i = 0; i < m_uiSize; ++i) stream.SaveCString(m_ppcValue[i]);
}
// Compares the texts by content and in order, so the same strings in a different order are
// unequal.
bool KyStringsExtraData::StringsEqual(const KyStringsExtraData& other) const {
    if (other.m_uiSize != m_uiSize) return false;
    if ((m_ppcValue == nullptr) != (other.m_ppcValue == nullptr)) return false;
    for (uint32_t i = 0; i < m_uiSize && m_ppcValue != nullptr; ++i) {
        // A file cannot tell an empty text from none.
        const char* a = m_ppcValue[i] != nullptr ? m_ppcValue[i] : "";
        const char* b = other.m_ppcValue[i] != nullptr ? other.m_ppcValue[i] : "";
        if (std::strcmp(a, b) != 0) return false;
    }
    return true;
}
bool KyStringsExtraData::IsEqual(const KyObject* other) const {
    // IsSameItem compares the actual classes, so this also works when called from
    // KySwitchStringExtraData: a switch object never equals a plain string list.
    return IsSameItem(other) && StringsEqual(*static_cast<const KyStringsExtraData*>(other));
}
void KyStringsExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringUInt("m_uiSize", m_uiSize));
    for (uint32_t i = 0; i < m_uiSize; ++i) strings.Add(KyGetDebugStringText("m_ppcValue[i]", m_ppcValue[i]));
}

KY_IMPLEMENT_RTTI(KySwitchStringExtraData, KyStringsExtraData)
KY_IMPLEMENT_CLONING(KySwitchStringExtraData)

void KySwitchStringExtraData::CopyMembers(KySwitchStringExtraData* clone, KyCloneContext& context) {
    KyStringsExtraData::CopyMembers(clone, context);
    // An index outside the list becomes -1 in the clone. With 3 strings, 2 is kept while 3 and -5
    // both turn into -1. The sign is tested before the cast, as a negative number would otherwise
    // become a huge unsigned one.
    clone->m_iIndex = m_iIndex >= 0 && static_cast<uint32_t>(m_iIndex) < m_uiSize ? m_iIndex : -1;
}
void KySwitchStringExtraData::LoadBinary(KyStream& stream) {
    KyStringsExtraData::LoadBinary(stream);
    // The index follows the whole string list in the record, so the base must have read the list
    // first.
    stream.Read(m_iIndex);
}
void KySwitchStringExtraData::SaveBinary(KyStream& stream) {
    KyStringsExtraData::SaveBinary(stream);
    stream.Write(m_iIndex);
}
bool KySwitchStringExtraData::IsEqual(const KyObject* other) const {
    return KyStringsExtraData::IsEqual(other) &&
           static_cast<const KySwitchStringExtraData*>(other)->m_iIndex == m_iIndex;
}
void KySwitchStringExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyStringsExtraData::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringInt("m_iIndex", m_iIndex));
}

// =====================================================================
// Bytes and relics
// =====================================================================

KY_IMPLEMENT_RTTI(KyBinaryExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyBinaryExtraData)

KyBinaryExtraData::~KyBinaryExtraData() {
    tov::Free(m_pcBinaryData);
}
// Replaces the block with a copy of the given bytes, or with zeros when bytes is null. The old
// block is freed first, so bytes must not point into it. A size of 0 clears the block and counts
// as success; false means that the allocation failed and the object is empty.
bool KyBinaryExtraData::SetData(uint32_t size, const void* bytes) {
    tov::Free(m_pcBinaryData);
    m_pcBinaryData = nullptr;
    m_uiSize = 0;
    if (size == 0) return true;
    m_pcBinaryData = static_cast<uint8_t*>(tov::Malloc(size));
    if (m_pcBinaryData == nullptr) return false;
    if (bytes != nullptr) std::memcpy(m_pcBinaryData, bytes, size);
    else std::memset(m_pcBinaryData, 0, size);
    // Set last, so that a failed allocation leaves size 0 beside the null pointer.
    m_uiSize = size;
    return true;
}
void KyBinaryExtraData::CopyMembers(KyBinaryExtraData* clone, KyCloneContext& context) {
    KyExtraData::CopyMembers(clone, context);
    clone->SetData(m_uiSize, m_pcBinaryData);
}
void KyBinaryExtraData::LoadBinary(KyStream& stream) {
    KyExtraData::LoadBinary(stream);
    const uint32_t size = stream.ReadCount(1);
    // Passing null just makes a zeroed buffer of the right size, which ReadBytes then fills.
    if (!SetData(size, nullptr)) {
        stream.MarkDamaged("a byte block cannot be held");
        return;
    }
    stream.ReadBytes(m_pcBinaryData, size);
}
void KyBinaryExtraData::SaveBinary(KyStream& stream) {
    KyExtraData::SaveBinary(stream);
    stream.Write(m_uiSize);
    stream.WriteBytes(m_pcBinaryData, m_uiSize);
}
bool KyBinaryExtraData::IsEqual(const KyObject* other) const {
    if (!IsSameItem(other)) return false;
    const auto* theirs = static_cast<const KyBinaryExtraData*>(other);
    // The size test comes first because an empty block has a null pointer, which must not reach
    // memcmp.
    return theirs->m_uiSize == m_uiSize &&
           (m_uiSize == 0 || std::memcmp(m_pcBinaryData, theirs->m_pcBinaryData, m_uiSize) == 0);
}
void KyBinaryExtraData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyExtraData::GetDebugStrings(strings);
    // Prints only the size; the bytes themselves are not shown.
    strings.Add(KyGetDebugStringUInt("m_uiSize", m_uiSize));
}

KY_IMPLEMENT_RTTI(KyVertWeightsExtraData, KyExtraData)
KY_IMPLEMENT_CLONING(KyVertWeightsExtraData)

void KyVertWeightsExtraData::CopyMembers(KyVertWeightsExtraData* clone, KyCloneContext& context) {
    // Only the KyExtraData part, including the name, is carried over to the clone.
    KyExtraData::CopyMembers(clone, context);
}
bool KyVertWeightsExtraData::RegisterForSave(KyStream& stream) {
    // Calls KyObject's version directly instead of KyExtraData's, so the name is not registered by
    // this call.
    return KyObject::RegisterForSave(stream);
}
