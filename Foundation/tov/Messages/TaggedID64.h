// A 64-bit identifier whose top bits say how the rest is divided: a plain
// value, or one of four tagged layouts (categories are one of them, entity
// ids another).
#pragma once

#include <cstdint>

namespace tov {

// Bit 63 clear: bits 0-62 are one plain value. Bit 63 set: bits 61-62 are the
// kind, and the kind fixes the fields below them:
//   kind 0: low 0-60
//   kind 1: low 0-18, middle 19-50, high 51-60
//   kind 2: low 0-26, middle 27-58 (the category's base id and net id)
//   kind 3: low 0-36, middle 37-48, high 49-58
// Every setter changes its field only and leaves every other bit as it was.
class TaggedID64 {
public:
    static constexpr uint64_t kTaggedBit = 1ull << 63;
    static constexpr int kKindShift = 61;
    static constexpr uint32_t kMaxHighField = 1023;

    constexpr TaggedID64() = default;
    constexpr explicit TaggedID64(uint64_t value) : m_value(value) {}

    constexpr uint64_t GetValue() const { return m_value; }
    constexpr void SetValue(uint64_t value) { m_value = value; }
    constexpr bool IsTagged() const { return (m_value & kTaggedBit) != 0; }
    constexpr int32_t GetKind() const { return static_cast<int32_t>((m_value >> kKindShift) & 3); }

    // A kind above 3 is refused; a negative one is taken by its low two bits.
    constexpr bool SetKind(int32_t kind) {
        if (kind > 3) return false;
        StoreField(kKindShift, 2, static_cast<uint64_t>(kind));
        return true;
    }

    // The low field of the kind, or bits 0-62 when the id is not tagged.
    constexpr bool SetLowValue(uint64_t value) {
        if (!IsTagged()) {
            StoreField(0, 63, value);
            return true;
        }
        constexpr int kLowWidths[4] = {61, 19, 27, 37};
        StoreField(0, kLowWidths[GetKind()], value);
        return true;
    }

    // Kinds 1 and 3 only; values above 1023 are refused.
    constexpr bool SetHighField(uint32_t value) {
        if (value > kMaxHighField) return false;
        switch (GetKind()) {
            case 1:
                StoreField(51, 10, value);
                return true;
            case 3:
                StoreField(49, 10, value);
                return true;
            default:
                return false;
        }
    }

    // Kinds 1 and 2 take all 32 bits, kind 3 the low 12; kind 0 has no middle.
    constexpr bool SetMiddleField(uint32_t value) {
        switch (GetKind()) {
            case 1:
                StoreField(19, 32, value);
                return true;
            case 2:
                StoreField(27, 32, value);
                return true;
            case 3:
                StoreField(37, 12, value);
                return true;
            default:
                return false;
        }
    }

    friend constexpr bool operator==(const TaggedID64& a, const TaggedID64& b) {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator<(const TaggedID64& a, const TaggedID64& b) {
        return a.m_value < b.m_value;
    }

protected:
    constexpr uint64_t ReadField(int shift, int width) const {
        return (m_value >> shift) & ((1ull << width) - 1);
    }
    constexpr void StoreField(int shift, int width, uint64_t value) {
        const uint64_t mask = ((1ull << width) - 1) << shift;
        m_value = (m_value & ~mask) | ((value << shift) & mask);
    }

    uint64_t m_value = 0;
};

}  // namespace tov
