// Data-driven enumerations: named sets of integer constants of one of eight
// storage types, normal or bit field, optionally extending a base enumeration
// whose names and values every lookup also finds.
#pragma once

#include <cstdint>
#include <map>

#include "tov/Log/LogModuleEnum.h"
#include "tov/Memory/Memory.h"
#include "tov/Object/CountedPointer.h"
#include "tov/Strings/utf8string.h"

namespace tov {

// Storage type codes (the engine's property type codes).
enum EnumStorageType : uint32_t {
    kEnumSInt8 = 0xF0000003,
    kEnumUInt8 = 0xF0000004,
    kEnumSInt16 = 0xF0000005,
    kEnumUInt16 = 0xF0000006,
    kEnumSInt32 = 0xF0000007,
    kEnumUInt32 = 0xF0000008,
    kEnumSInt64 = 0xF0000009,
    kEnumUInt64 = 0xF000000A,
};

enum EnumKind : int32_t {
    kEnumNormal = 1,
    kEnumBitfield = 2,
};

// Answers of AddItem.
enum EnumAddResult : int32_t {
    kEnumAdded = 0,
    kEnumNameKnown = 1,
    kEnumValueKnown = 2,
    kEnumAboveMax = 3,
};

// The storage name of a definition file ("tov::UInt32", ...) to its type code;
// false for an unknown name.
bool EnumStorageTypeFromName(const utf8string& name, uint32_t* typeCode);

// Values cross this interface as 64-bit patterns: a signed value is sign
// extended, and a pattern that the storage type cannot hold names nothing.
// Counted plainly: enumerations belong to the main thread.
class EnumBase : public ILogModuleEnum {
public:
    TOV_DECLARE_ALLOCATION

    // The typed enumeration for the storage type code; null for another code.
    static EnumBase* Create(const utf8string& name, uint32_t typeCode);

    ~EnumBase() override = default;
    EnumBase(const EnumBase&) = delete;
    EnumBase& operator=(const EnumBase&) = delete;

    void IncRefCount() override { ++m_refCount; }
    void DecRefCount() override;
    int32_t GetRefCount() const { return m_refCount; }

    const utf8string& GetName() const { return m_name; }
    int32_t GetKind() const { return m_kind; }
    uint32_t GetTypeCode() const override { return m_typeCode; }
    EnumBase* GetBase() const { return m_base; }
    bool HasInvalid() const { return m_hasInvalid; }
    const utf8string& GetInvalidName() const { return m_invalidName; }

    // Lookups through this enumeration and then its base chain.
    bool FindValue(const char* name, uint64_t* value) const override;
    bool FindName(uint64_t value, utf8string* name) const override;
    bool HasName(const char* name) const { return FindValue(name, nullptr); }
    bool HasValue(uint64_t value) const { return FindName(value, nullptr); }

    // A new enumeration copies the base's kind, invalid value, next and max
    // and has no invalid entry of its own. Only before items are added.
    virtual void SetBase(EnumBase* base) = 0;
    void SetKind(int32_t kind) { m_kind = kind; }
    // No invalid entry: the automatic numbering starts at 0.
    virtual void ClearInvalid() = 0;
    // False for a derived enumeration or when AddItem refuses the entry.
    virtual bool SetInvalid(const utf8string& name, uint64_t value) = 0;
    virtual int32_t AddItem(const utf8string& name, uint64_t value) = 0;
    // An alias: the name finds the value, which keeps its own name. False when
    // the name is known.
    virtual bool AddAlias(const utf8string& name, uint64_t value) = 0;
    virtual uint64_t GetInvalidValue() const = 0;
    virtual uint64_t GetNext() const = 0;
    virtual void SetNext(uint64_t next) = 0;
    virtual uint64_t GetMax() const = 0;
    virtual void SetMax(uint64_t max) = 0;
    // next > max in the storage type's own order.
    virtual bool IsNextAboveMax() const = 0;
    // max > next in the storage type's own order.
    virtual bool IsMaxAboveNext() const = 0;
    // An item without a name: the slot is skipped while next <= max.
    virtual void SkipSlot() = 0;

    // A value text of the storage type: a whole number in base 0 ("0x"
    // hexadecimal, a leading 0 octal; empty reads as 0) within range for the
    // 8- and 16-bit types, or "KQ_MAX" / "KQ_MIN"; false otherwise.
    bool ParseValueText(const utf8string& text, uint64_t* value) const;
    // The same number rules without the keywords; false when it does not
    // qualify (attributes "start" and "max").
    bool ParseNumberText(const utf8string& text, uint64_t* value) const;

protected:
    EnumBase(const utf8string& name, uint32_t typeCode);

    // This enumeration's own maps only.
    virtual bool FindOwnValue(const char* name, uint64_t* value) const = 0;
    virtual bool FindOwnName(uint64_t value, utf8string* name) const = 0;

    int32_t m_refCount = 0;
    utf8string m_name;
    int32_t m_kind = kEnumNormal;
    uint32_t m_typeCode;
    CountedPointer<EnumBase, IncDecCounting> m_base;
    bool m_hasInvalid = true;
    utf8string m_invalidName;
};

using EnumPtr = CountedPointer<EnumBase, IncDecCounting>;

}  // namespace tov
