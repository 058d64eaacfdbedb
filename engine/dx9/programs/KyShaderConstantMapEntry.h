// KyShaderConstantMapEntry: one constant of a constant map: its name, where
// its value comes from (the mapping kind in the flags' top four bits), its
// attribute type, and the registers it lands in. Programs compiled from
// HLSL fill the register fields from their constant table on the entry's
// first use; the others write at the register the entry names.
//
// Device thread, like the maps that hold entries.
#pragma once

#include <cstdint>

#include "engine/main/object/KySharedObject.h"
#include "tov/Strings/InternedString.h"

class KyShaderConstantMapEntry : public KySharedObject {
public:
    // Mapping kinds (flags bits 28-31).
    enum Mapping : uint32_t {
        kConstant = 0x10000000,
        kPredefined = 0x20000000,
        kAttribute = 0x30000000,
        kGlobal = 0x40000000,
        kOperator = 0x50000000,
        kObject = 0x60000000,
        kMappingMask = 0xF0000000,
    };
    // Attribute types (flags bits 0-7).
    enum AttributeType : uint32_t {
        kUndefined = 0,
        kBool = 1,
        kUnsigned = 3,
        kFloat = 4,
        kPoint2 = 5,
        kPoint3 = 6,
        kPoint4 = 7,
        kMatrix3 = 8,
        kMatrix4 = 9,
        kColor = 10,
        kArray = 14,
    };
    static constexpr uint32_t kNoRegister = 0xFFFFFFFF;
    static constexpr uint8_t kRegisterSetUnknown = 255;

    KyShaderConstantMapEntry() = default;
    ~KyShaderConstantMapEntry() override { FreeData(); }

    uint32_t GetMapping() const { return m_uiFlags & kMappingMask; }
    uint32_t GetAttributeType() const { return m_uiFlags & 0xFF; }
    uint32_t GetObjectType() const { return (m_uiFlags >> 8) & 0xFF; }
    void SetAttributeType(uint32_t type) { m_uiFlags = (m_uiFlags & ~0xFFu) | (type & 0xFF); }
    // Stores the data (a copy when `copy`, freeing an owned one before).
    // False when the copy cannot be had.
    bool SetData(uint32_t size, uint32_t stride, const void* source, bool copy);
    void FreeData();

    KyFixedString m_kKey;            // the constant's name
    uint32_t m_uiCode = 0;           // predefined code; object code | count << 16
    uint32_t m_uiFlags = 0;          // mapping kind, object type, attribute type
    uint32_t m_uiExtra = 0;          // operator word, object index, array count << 16
    uint32_t m_uiRegister = kNoRegister;
    uint32_t m_uiRegisterCount = 0;
    KyFixedString m_kVariableName;
    uint32_t m_uiDataSize = 0;
    uint32_t m_uiDataStride = 0;
    const void* m_pvDataSource = nullptr;
    bool m_bOwnCopy = false;
    // Filled by HLSL programs on first use.
    bool m_bResolved = false;
    bool m_bColumnMajor = false;
    uint8_t m_ucRegisterSet = kRegisterSetUnknown;  // 0 bool, 1 int, 2 float, 3 sampler
};
