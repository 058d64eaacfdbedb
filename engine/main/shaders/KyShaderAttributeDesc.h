// KyShaderAttributeDesc: one value a shader exposes to materials and tools,
// with its type, flags, value, range and, for textures, its map. Typed
// getters answer false (leaving the output alone) for another type; typed
// setters switch the type, freeing what a string or array value owned.
#pragma once

#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "engine/main/shaders/KyShaderDesc.h"

class KyShaderAttributeDesc : public KyShaderDescBase {
public:
    enum AttributeType : uint32_t {
        kUndefined = 0,
        kBool = 1,
        kString = 2,
        kUnsignedInt = 3,
        kFloat = 4,
        kPoint2 = 5,
        kPoint3 = 6,
        kPoint4 = 7,
        kMatrix3 = 8,  // three rows of four floats
        kMatrix4 = 9,
        kColor = 10,
        kTexture = 11,
        kArray = 14,
    };
    static constexpr uint32_t kValueBytes = 64;

    KyShaderAttributeDesc() = default;
    ~KyShaderAttributeDesc() override;
    KyShaderAttributeDesc& operator=(const KyShaderAttributeDesc& other);

    // White space becomes "_", with a warning.
    void SetName(const char* name);

    uint32_t GetType() const { return m_uiType; }
    uint32_t GetFlags() const { return m_uiFlags; }
    void SetHidden(bool on) { SetFlagBit(0x1, on); }
    // The whole flag word (hidden in bit 0).
    void SetFlags(uint32_t flags) { m_uiFlags = flags; }
    // The value size of a type; 0 for string, texture, array and unknown types.
    static uint32_t GetValueSize(uint32_t type);

    // A value of a fixed-size type (bool, unsigned, float, points, matrices,
    // colour) from its bytes (at most kValueBytes); the getter answers false
    // for another type.
    void SetValueBytes(uint32_t type, const void* bytes, uint32_t size) {
        if (size <= kValueBytes) SetBytes(type, bytes, size);
    }
    bool GetValueBytes(uint32_t type, void* bytes, uint32_t size) const {
        return size <= kValueBytes && GetBytes(type, bytes, size);
    }
    const char* GetMapName() const { return m_pcMapName; }
    bool GetHidden() const { return (m_uiFlags & 0x1) != 0; }
    bool GetValueString(const char*& value) const;
    void SetValueString(const char* value);
    void SetValueFloat(float value);
    bool GetValuePoint3(KyPoint3& value) const;
    bool GetValueMatrix3(KyMatrix3& value) const;
    void SetValueMatrix3(const KyMatrix3& value);
    bool GetValueColor(KyColorA& value) const;
    void SetValueColor(const KyColorA& value);
    // Alpha 1.
    void SetValueColor(const KyColor& value);
    void SetValueTexture(uint32_t slot, const char* mapName);
    // elementSize x count bytes; the ranges (count floats each) are kept only
    // when both are given.
    bool GetValueArray(const void*& data, uint32_t& elementType, uint32_t& elementSize, uint32_t& count) const;
    void SetValueArray(const void* data, uint32_t elementType, uint32_t elementSize, uint32_t count,
                       const float* low = nullptr, const float* high = nullptr);

    // Ranges of types 4 to 7 and 10, in the value's layout.
    bool SetRange(const void* low, const void* high);
    bool GetRange(void* low, void* high) const;

private:
    void SetFlagBit(uint32_t bit, bool on) { m_uiFlags = on ? (m_uiFlags | bit) : (m_uiFlags & ~bit); }
    // Frees what a string or array held and switches to `type`.
    void Switch(uint32_t type);
    void SetBytes(uint32_t type, const void* bytes, uint32_t size);
    bool GetBytes(uint32_t type, void* bytes, uint32_t size) const;
    bool HasRange() const;

    uint32_t m_uiType = kUndefined;
    uint32_t m_uiFlags = 0;
    alignas(8) uint8_t m_aucValue[kValueBytes] = {};
    // Strings: the buffer's capacity; arrays: the element count.
    uint32_t m_uiCount = 0;
    uint8_t m_aucLow[kValueBytes] = {};
    uint8_t m_aucHigh[kValueBytes] = {};
    char* m_pcMapName = nullptr;
    // Owned data of string and array values.
    char* m_pcString = nullptr;
    uint8_t* m_pucArray = nullptr;
    float* m_pfArrayLow = nullptr;
    float* m_pfArrayHigh = nullptr;
    uint32_t m_uiElementType = 0;
    uint32_t m_uiElementSize = 0;
};
