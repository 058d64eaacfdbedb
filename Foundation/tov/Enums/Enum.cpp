// The typed enumerations behind EnumBase, one per storage type, and the
// reading of value texts.
#include "tov/Enums/Enum.h"

#include <locale.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace tov {
namespace {

// Keeps the names and values of an enumeration in one class template, instantiated for eight
// storage types, and passes values between callers and maps as 64-bit patterns. EnumBase::Create
// picks the instantiation; a base, the kind and the invalid entry are then set before items, since
// each AddItem derives the next automatic value from the kind and the value just added. Lookups
// start in an enumeration's own maps and climb the base chain, and AddItem uses them to refuse
// duplicates. Value texts are parsed apart from this, guided by the type code alone.
struct StorageName {
    const char* name;
    uint32_t typeCode;
};

constexpr StorageName kStorageNames[] = {
    {"tov::SInt8", kEnumSInt8},   {"tov::UInt8", kEnumUInt8},   {"tov::SInt16", kEnumSInt16},
    {"tov::UInt16", kEnumUInt16}, {"tov::SInt32", kEnumSInt32}, {"tov::UInt32", kEnumUInt32},
    {"tov::SInt64", kEnumSInt64}, {"tov::UInt64", kEnumUInt64},
};

// Integer text in the "C" locale, whatever the process locale.
locale_t EnumTextLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

template <typename T>
uint64_t ToPattern(T value) {
    if constexpr (std::is_signed_v<T>) {
        // Widening through int64_t extends the sign: an int8_t of -1 becomes 0xFFFFFFFFFFFFFFFF,
        // while a uint8_t of 255 stays 255.
        return static_cast<uint64_t>(static_cast<int64_t>(value));
    } else {
        return static_cast<uint64_t>(value);
    }
}

// The value of the pattern when the type holds it exactly.
template <typename T>
bool FromPattern(uint64_t pattern, T* value) {
    const T narrowed = static_cast<T>(pattern);
    // The round trip detects lost bits. For int8_t the pattern 255 narrows to -1, which widens to
    // all ones, not 255, so it is refused and *value keeps its old content.
    if (ToPattern(narrowed) != pattern) return false;
    *value = narrowed;
    return true;
}

// Wrapping arithmetic in the storage type, without signed overflow.
template <typename T>
T WrapAdd(T value, uint64_t amount) {
    using U = std::make_unsigned_t<T>;
    // The sum is cut back to U because small types are added as int. For int8_t, 127 plus 1 gives
    // 128 in uint8_t, which becomes -128.
    return static_cast<T>(static_cast<U>(static_cast<U>(value) + static_cast<U>(amount)));
}

}  // namespace

bool EnumStorageTypeFromName(const utf8string& name, uint32_t* typeCode) {
    for (const StorageName& entry : kStorageNames) {
        if (name == entry.name) {
            // Written on a match alone, so a caller's preset default survives an unknown name.
            if (typeCode != nullptr) *typeCode = entry.typeCode;
            return true;
        }
    }
    return false;
}

// One class per storage type. The invalid entry a new enumeration starts with
// ("INVALID" = 0) lives only in the invalid fields; one set by SetInvalid is
// an item of both maps too.
template <typename T>
class TypedEnum final : public EnumBase {
public:
    TypedEnum(const utf8string& name, uint32_t typeCode) : EnumBase(name, typeCode) {}

    void SetBase(EnumBase* base) override {
        m_base = base;
        if (base == nullptr) return;
        // These fields are copied once, not looked up later, so the base must have its items
        // before this call if numbering is to go on after them. FromPattern leaves a field
        // unchanged when this storage type cannot hold the base's value.
        m_kind = base->GetKind();
        FromPattern(base->GetInvalidValue(), &m_invalidValue);
        FromPattern(base->GetNext(), &m_next);
        FromPattern(base->GetMax(), &m_max);
        m_hasInvalid = false;
        m_invalidName.clear();
    }

    void ClearInvalid() override {
        m_hasInvalid = false;
        m_next = 0;
    }

    bool SetInvalid(const utf8string& name, uint64_t pattern) override {
        if (m_base != nullptr) return false;
        T value;
        if (!FromPattern(pattern, &value)) return false;
        m_hasInvalid = true;
        if (AddItem(name, pattern) != kEnumAdded) return false;
        m_invalidName = name;
        m_invalidValue = value;
        // Replaces the next value that AddItem has just set. A negative invalid value puts
        // automatic numbering at 0, so -1 and -5 both lead to 0, while 3 leads to 4. In a bit
        // field an invalid 0 gives 1 here, where doubling would stay at 0.
        if constexpr (std::is_signed_v<T>) {
            m_next = value < 0 ? T(0) : WrapAdd(value, 1);
        } else {
            m_next = WrapAdd(value, 1);
        }
        return true;
    }

    int32_t AddItem(const utf8string& name, uint64_t pattern) override {
        T value;
        if (!FromPattern(pattern, &value)) return kEnumAboveMax;
        // Compared in the storage type, so negative values order correctly; as patterns they would
        // exceed every positive one.
        if (value > m_max) return kEnumAboveMax;
        // Both tests include the base chain, so a derived enumeration cannot reuse a name or value
        // of its base. An entry that repeats both is reported as kEnumNameKnown.
        if (HasName(name.c_str())) return kEnumNameKnown;
        if (HasValue(pattern)) return kEnumValueKnown;
        m_values[name] = value;
        m_names[value] = name;
        // A bit field doubles the value, so 4 is followed by 8; a normal enumeration counts on, so
        // 4 is followed by 5. An explicit value therefore moves the numbering too.
        m_next = m_kind == kEnumBitfield ? WrapAdd(value, ToPattern(value)) : WrapAdd(value, 1);
        return kEnumAdded;
    }

    bool AddAlias(const utf8string& name, uint64_t pattern) override {
        T value;
        if (!FromPattern(pattern, &value) || HasName(name.c_str())) return false;
        // m_names and m_next stay as they are, so FindName goes on giving the item's name and
        // numbering is not disturbed.
        m_values[name] = value;
        return true;
    }

    uint64_t GetInvalidValue() const override { return ToPattern(m_invalidValue); }
    uint64_t GetNext() const override { return ToPattern(m_next); }
    void SetNext(uint64_t next) override { FromPattern(next, &m_next); }
    uint64_t GetMax() const override { return ToPattern(m_max); }
    void SetMax(uint64_t max) override { FromPattern(max, &m_max); }
    bool IsNextAboveMax() const override { return m_next > m_max; }
    bool IsMaxAboveNext() const override { return m_max > m_next; }
    void SkipSlot() override {
        if (m_next <= m_max) m_next = WrapAdd(m_next, 1);
    }

protected:
    bool FindOwnValue(const char* name, uint64_t* pattern) const override {
        auto found = m_values.find(utf8string(name));
        if (found == m_values.end()) return false;
        if (pattern != nullptr) *pattern = ToPattern(found->second);
        return true;
    }
    bool FindOwnName(uint64_t pattern, utf8string* name) const override {
        T value;
        if (!FromPattern(pattern, &value)) return false;
        auto found = m_names.find(value);
        if (found == m_names.end()) return false;
        if (name != nullptr) *name = found->second;
        return true;
    }

private:
    template <typename K, typename V>
    using Map = std::map<K, V, std::less<K>, StdAllocator<std::pair<const K, V>>>;

    T m_invalidValue = 0;
    Map<utf8string, T> m_values;  // items and aliases
    Map<T, utf8string> m_names;   // items only
    // Starts at 1 because 0 belongs to the implicit invalid entry.
    T m_next = 1;
    T m_max = std::numeric_limits<T>::max();
};

EnumBase::EnumBase(const utf8string& name, uint32_t typeCode)
    : m_name(name), m_typeCode(typeCode), m_invalidName("INVALID") {}

// The object starts with a count of zero, so the caller should take it into a counted pointer at
// once; the DecRefCount that brings the count back to zero deletes it.
EnumBase* EnumBase::Create(const utf8string& name, uint32_t typeCode) {
    switch (typeCode) {
        case kEnumSInt8:
            return new TypedEnum<int8_t>(name, typeCode);
        case kEnumUInt8:
            return new TypedEnum<uint8_t>(name, typeCode);
        case kEnumSInt16:
            return new TypedEnum<int16_t>(name, typeCode);
        case kEnumUInt16:
            return new TypedEnum<uint16_t>(name, typeCode);
        case kEnumSInt32:
            return new TypedEnum<int32_t>(name, typeCode);
        case kEnumUInt32:
            return new TypedEnum<uint32_t>(name, typeCode);
        case kEnumSInt64:
            return new TypedEnum<int64_t>(name, typeCode);
        case kEnumUInt64:
            return new TypedEnum<uint64_t>(name, typeCode);
        default:
            return nullptr;
    }
}

void EnumBase::DecRefCount() {
    if (--m_refCount == 0) delete this;
}

bool EnumBase::FindValue(const char* name, uint64_t* value) const {
    if (name == nullptr) return false;
    for (const EnumBase* level = this; level != nullptr; level = level->m_base) {
        if (level->FindOwnValue(name, value)) return true;
    }
    return false;
}

bool EnumBase::FindName(uint64_t value, utf8string* name) const {
    for (const EnumBase* level = this; level != nullptr; level = level->m_base) {
        if (level->FindOwnName(value, name)) return true;
    }
    return false;
}

bool EnumBase::ParseNumberText(const utf8string& text, uint64_t* value) const {
    const char* begin = text.c_str();
    if (*begin == '\0') {
        *value = 0;
        return true;
    }
    const bool isSigned = m_typeCode == kEnumSInt8 || m_typeCode == kEnumSInt16 ||
                          m_typeCode == kEnumSInt32 || m_typeCode == kEnumSInt64;
    char* end = nullptr;
    errno = 0;
    if (isSigned) {
        const long long number = strtoll_l(begin, &end, 0, EnumTextLocale());
        // Text without digits leaves end at begin, and trailing characters, as in "12x", leave it
        // short of the terminator; both fail.
        if (end == begin || *end != '\0') return false;
        switch (m_typeCode) {
            // Absolute values only: -128 and -32768 take the keywords.
            case kEnumSInt8:
                if (number > 127 || number < -127) return false;
                break;
            case kEnumSInt16:
                if (number > 32767 || number < -32767) return false;
                break;
            case kEnumSInt32:
                // The Windows runtime's 32-bit conversion saturates.
                *value = ToPattern(static_cast<int32_t>(number > INT32_MAX   ? INT32_MAX
                                                        : number < INT32_MIN ? INT32_MIN
                                                                             : number));
                return true;
            default:
                break;
        }
        *value = ToPattern(static_cast<int64_t>(number));
        return true;
    }
    const unsigned long long number = strtoull_l(begin, &end, 0, EnumTextLocale());
    if (end == begin || *end != '\0') return false;
    // strtoull accepts a minus sign and negates in 64 bits, so the sign has to be found in the
    // text: "-18446744073709551615" comes back as 1.
    const bool negative = std::strchr(begin, '-') != nullptr;
    switch (m_typeCode) {
        case kEnumUInt8:
            if (negative || number > 255) return false;
            break;
        case kEnumUInt16:
            if (negative || number > 65535) return false;
            break;
        // "-1" arrives as 2^64 - 1, whose negation 1 fits, so the low 32 bits give 4294967295;
        // "4294967296" does not fit and gives that same value.
        case kEnumUInt32: {
            // The Windows runtime's 32-bit conversion: too large a magnitude
            // gives the largest value, a minus sign negates in 32 bits.
            const bool overflow =
                errno == ERANGE || (negative ? (0 - number) > UINT32_MAX : number > UINT32_MAX);
            *value = overflow ? UINT32_MAX : static_cast<uint32_t>(number);
            return true;
        }
        default:
            break;
    }
    *value = number;
    return true;
}

bool EnumBase::ParseValueText(const utf8string& text, uint64_t* value) const {
    // Numbers are tried first; the keywords do not start with a digit, so they fail there and
    // reach the comparison below.
    if (ParseNumberText(text, value)) return true;
    const bool isMax = text == "KQ_MAX";
    if (!isMax && !(text == "KQ_MIN")) return false;
    switch (m_typeCode) {
        case kEnumSInt8:
            *value = ToPattern<int8_t>(isMax ? INT8_MAX : INT8_MIN);
            break;
        case kEnumUInt8:
            *value = isMax ? UINT8_MAX : 0;
            break;
        case kEnumSInt16:
            *value = ToPattern<int16_t>(isMax ? INT16_MAX : INT16_MIN);
            break;
        case kEnumUInt16:
            *value = isMax ? UINT16_MAX : 0;
            break;
        case kEnumSInt32:
            *value = ToPattern<int32_t>(isMax ? INT32_MAX : INT32_MIN);
            break;
        case kEnumUInt32:
            *value = isMax ? UINT32_MAX : 0;
            break;
        case kEnumSInt64:
            *value = ToPattern<int64_t>(isMax ? INT64_MAX : INT64_MIN);
            break;
        case kEnumUInt64:
            *value = isMax ? UINT64_MAX : 0;
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace tov
