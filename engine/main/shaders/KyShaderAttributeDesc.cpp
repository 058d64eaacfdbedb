// Shader attribute descriptions: typed values, ranges, names.
#include "engine/main/shaders/KyShaderAttributeDesc.h"

#include <cctype>
#include <cstring>

#include "engine/main/object/KyNamedObject.h"
#include "tov/Log/Log.h"
#include "tov/Memory/Memory.h"
#include "tov/System/TextHelpers.h"

namespace {

// Holds one typed shader value at a time and moves it in and out as raw bytes. Fixed-size values
// and a texture's slot live in m_aucValue, while strings and arrays own heap blocks. A setter that
// changes the type goes through Switch, which frees what the new type does not keep, before it
// writes; getters compare the type first. CopyBlock makes the array copies and gives null for null
// or empty input as well as for a failed allocation.
uint8_t* CopyBlock(const void* bytes, uint32_t size) {
    if (bytes == nullptr || size == 0) return nullptr;
    auto* block = static_cast<uint8_t*>(tov::Malloc(size));
    if (block != nullptr) std::memcpy(block, bytes, size);
    return block;
}

}  // namespace

KyShaderAttributeDesc::~KyShaderAttributeDesc() {
    // Switch releases the string and array blocks but does not touch the map name, which therefore
    // needs its own free.
    Switch(kUndefined);
    tov::Free(m_pcMapName);
}

uint32_t KyShaderAttributeDesc::GetValueSize(uint32_t type) {
    switch (type) {
        case kBool: return 1;
        case kUnsignedInt:
        case kFloat: return 4;
        case kPoint2: return 8;
        case kPoint3: return 12;
        case kPoint4:
        case kColor: return 16;
        case kMatrix3: return 36;
        case kMatrix4: return 64;
        default: return 0;
    }
}

void KyShaderAttributeDesc::SetName(const char* name) {
    KyShaderDescBase::SetName(name);
    // The text that GetName returns is edited in place, one character for one, so its length stays
    // the same: "Glow Map" becomes "Glow_Map".
    char* stored = const_cast<char*>(GetName());
    if (stored == nullptr) return;
    bool replaced = false;
    for (char* c = stored; *c != '\0'; ++c) {
        if (!std::isspace(static_cast<unsigned char>(*c))) continue;
        *c = '_';
        replaced = true;
    }
    if (replaced)
        TOV_LOG(tov::kLogErr2,
                "%s Warning: Attempting to set an attribute name with spaces: \"%s\"\n    Replacing with \"%s\"\n",
                "KyShaderAttributeDesc::SetName", name, stored);
}

void KyShaderAttributeDesc::Switch(uint32_t type) {
    // A string buffer and its capacity in m_uiCount survive a switch to kString, which leaves
    // SetValueString to free or replace them. Array blocks go for any new type, kArray included,
    // so setting a second array does not leak the first.
    if (type != kString) {
        tov::Free(m_pcString);
        m_pcString = nullptr;
    }
    tov::Free(m_pucArray);
    tov::Free(m_pfArrayLow);
    tov::Free(m_pfArrayHigh);
    m_pucArray = nullptr;
    m_pfArrayLow = nullptr;
    m_pfArrayHigh = nullptr;
    if (type != kString) m_uiCount = 0;
    m_uiType = type;
}

// The size is not checked here. SetValueBytes tests it against kValueBytes, and the typed setters
// pass fixed sizes that fit.
void KyShaderAttributeDesc::SetBytes(uint32_t type, const void* bytes, uint32_t size) {
    Switch(type);
    std::memcpy(m_aucValue, bytes, size);
}

bool KyShaderAttributeDesc::GetBytes(uint32_t type, void* bytes, uint32_t size) const {
    if (m_uiType != type) return false;
    std::memcpy(bytes, m_aucValue, size);
    return true;
}

bool KyShaderAttributeDesc::GetValueString(const char*& value) const {
    if (m_uiType != kString) return false;
    value = m_pcString;
    return true;
}
void KyShaderAttributeDesc::SetValueString(const char* value) {
    // Null is stored as an empty string: length 0 and one byte for the terminator.
    const uint32_t length = value != nullptr ? static_cast<uint32_t>(std::strlen(value)) : 0;
    // The buffer is reused while the text fits.
    if (m_uiType != kString || m_pcString == nullptr || length + 1 > m_uiCount) {
        // With "red" held in 4 bytes, "ox" needs 3 and reuses the buffer, while "blue" needs 5 and
        // gets a new one.
        Switch(kString);
        tov::Free(m_pcString);
        m_pcString = static_cast<char*>(tov::Malloc(length + 1));
        m_uiCount = m_pcString != nullptr ? length + 1 : 0;
    }
    // After a failed allocation the type is kString with a null pointer and capacity 0, so the
    // next call tries to allocate again.
    if (m_pcString == nullptr) return;
    if (length > 0) std::memcpy(m_pcString, value, length);
    m_pcString[length] = '\0';
}

void KyShaderAttributeDesc::SetValueFloat(float value) {
    SetBytes(kFloat, &value, 4);
}
bool KyShaderAttributeDesc::GetValuePoint3(KyPoint3& value) const {
    float v[3];
    if (!GetBytes(kPoint3, v, sizeof(v))) return false;
    value = {v[0], v[1], v[2]};
    return true;
}
bool KyShaderAttributeDesc::GetValueMatrix3(KyMatrix3& value) const {
    // The stored rows are four floats apart, 48 bytes in all; the fourth float of each row is
    // padding and is dropped.
    float rows[3][4];
    if (!GetBytes(kMatrix3, rows, sizeof(rows))) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) value.m[r][c] = rows[r][c];
    return true;
}
void KyShaderAttributeDesc::SetValueMatrix3(const KyMatrix3& value) {
    // Zeroing the rows gives the padding floats a defined value, since all 48 bytes are copied.
    float rows[3][4] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rows[r][c] = value.m[r][c];
    SetBytes(kMatrix3, rows, sizeof(rows));
}
bool KyShaderAttributeDesc::GetValueColor(KyColorA& value) const {
    float v[4];
    if (!GetBytes(kColor, v, sizeof(v))) return false;
    value = {v[0], v[1], v[2], v[3]};
    return true;
}
void KyShaderAttributeDesc::SetValueColor(const KyColorA& value) {
    const float v[4] = {value.r, value.g, value.b, value.a};
    SetBytes(kColor, v, sizeof(v));
}
void KyShaderAttributeDesc::SetValueColor(const KyColor& value) {
    SetValueColor(KyColorA{value.r, value.g, value.b, 1.0f});
}

void KyShaderAttributeDesc::SetValueTexture(uint32_t slot, const char* mapName) {
    // The slot takes the first four bytes of the value area, where operator= reads it back.
    SetBytes(kTexture, &slot, 4);
    KyNamedObject::CopyName(m_pcMapName, mapName);
}

bool KyShaderAttributeDesc::GetValueArray(const void*& data, uint32_t& elementType, uint32_t& elementSize,
                                          uint32_t& count) const {
    if (m_uiType != kArray) return false;
    data = m_pucArray;
    elementType = m_uiElementType;
    elementSize = m_uiElementSize;
    count = m_uiCount;
    return true;
}
void KyShaderAttributeDesc::SetValueArray(const void* data, uint32_t elementType, uint32_t elementSize,
                                          uint32_t count, const float* low, const float* high) {
    Switch(kArray);
    // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32. A total that
    // does not fit leaves an empty array value, as Switch has already cleared the data and the
    // count.
    const uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    if (bytes > 0xFFFFFFFFu) return;
    m_pucArray = CopyBlock(data, static_cast<uint32_t>(bytes));
    m_uiElementType = elementType;
    m_uiElementSize = elementSize;
    // A null source or a failed copy gives count 0, so the count does not promise elements that
    // are not there.
    m_uiCount = m_pucArray != nullptr ? count : 0;
    if (low != nullptr && high != nullptr && m_pucArray != nullptr) {
        m_pfArrayLow = reinterpret_cast<float*>(CopyBlock(low, count * 4));
        m_pfArrayHigh = reinterpret_cast<float*>(CopyBlock(high, count * 4));
    }
}

bool KyShaderAttributeDesc::HasRange() const {
    return (m_uiType >= kFloat && m_uiType <= kPoint4) || m_uiType == kColor;
}

bool KyShaderAttributeDesc::SetRange(const void* low, const void* high) {
    if (!HasRange() || low == nullptr || high == nullptr) return false;
    // For the types HasRange admits, GetValueSize gives 4 to 16 bytes, which fits the bound
    // arrays.
    std::memcpy(m_aucLow, low, GetValueSize(m_uiType));
    std::memcpy(m_aucHigh, high, GetValueSize(m_uiType));
    return true;
}

// Success depends on the current type and the two pointers, not on an earlier SetRange; the bounds
// start out as zeros.
bool KyShaderAttributeDesc::GetRange(void* low, void* high) const {
    if (!HasRange() || low == nullptr || high == nullptr) return false;
    std::memcpy(low, m_aucLow, GetValueSize(m_uiType));
    std::memcpy(high, m_aucHigh, GetValueSize(m_uiType));
    return true;
}

KyShaderAttributeDesc& KyShaderAttributeDesc::operator=(const KyShaderAttributeDesc& other) {
    // Self-assignment has to stop here, because SetValueArray frees the old block before it copies
    // from its source.
    if (&other == this) return *this;
    // The base setter is named explicitly to copy the name as it stands, without the white-space
    // scan and its warning.
    KyShaderDescBase::SetName(other.GetName());
    SetDescription(other.GetDescription());
    m_uiFlags = other.m_uiFlags;
    switch (other.m_uiType) {
        case kString: SetValueString(other.m_pcString); break;
        case kTexture: SetValueTexture(*reinterpret_cast<const uint32_t*>(other.m_aucValue), other.m_pcMapName); break;
        case kArray:
            SetValueArray(other.m_pucArray, other.m_uiElementType, other.m_uiElementSize, other.m_uiCount,
                          other.m_pfArrayLow, other.m_pfArrayHigh);
            break;
        default:
            // The whole area: a 3x3 matrix keeps its rows four floats apart.
            SetBytes(other.m_uiType, other.m_aucValue, kValueBytes);
            std::memcpy(m_aucLow, other.m_aucLow, kValueBytes);
            std::memcpy(m_aucHigh, other.m_aucHigh, kValueBytes);
            break;
    }
    return *this;
}
