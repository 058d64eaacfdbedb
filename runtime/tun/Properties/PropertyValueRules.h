// Per value type: the default, the exact equality, the text rule and the
// stream form that a scalar property and each key of its associative twin
// share. Used only by the property classes' own sources.
#pragma once

#include <cstdint>

#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/ValueText.h"
#include "tov/Streams/DataStream.h"

namespace tun::property_rules {

// ---- Stream helpers. A read that the stream cannot satisfy whole consumes
// nothing and answers false; so does a skip.

inline bool WriteScalar(tov::DataStream& s, bool v) {
    return s.WriteBool(v);
}
inline bool WriteScalar(tov::DataStream& s, int16_t v) {
    return s.WriteInt16(v);
}
inline bool WriteScalar(tov::DataStream& s, uint16_t v) {
    return s.WriteUInt16(v);
}
inline bool WriteScalar(tov::DataStream& s, int32_t v) {
    return s.WriteInt32(v);
}
inline bool WriteScalar(tov::DataStream& s, uint32_t v) {
    return s.WriteUInt32(v);
}
inline bool WriteScalar(tov::DataStream& s, int64_t v) {
    return s.WriteInt64(v);
}
inline bool WriteScalar(tov::DataStream& s, uint64_t v) {
    return s.WriteUInt64(v);
}
inline bool WriteScalar(tov::DataStream& s, float v) {
    return s.WriteFloat32(v);
}
inline bool WriteScalar(tov::DataStream& s, double v) {
    return s.WriteFloat64(v);
}

inline bool ReadScalar(tov::DataStream& s, bool& v) {
    return s.ReadBool(v);
}
inline bool ReadScalar(tov::DataStream& s, int16_t& v) {
    return s.ReadInt16(v);
}
inline bool ReadScalar(tov::DataStream& s, uint16_t& v) {
    return s.ReadUInt16(v);
}
inline bool ReadScalar(tov::DataStream& s, int32_t& v) {
    return s.ReadInt32(v);
}
inline bool ReadScalar(tov::DataStream& s, uint32_t& v) {
    return s.ReadUInt32(v);
}
inline bool ReadScalar(tov::DataStream& s, int64_t& v) {
    return s.ReadInt64(v);
}
inline bool ReadScalar(tov::DataStream& s, uint64_t& v) {
    return s.ReadUInt64(v);
}
inline bool ReadScalar(tov::DataStream& s, float& v) {
    return s.ReadFloat32(v);
}
inline bool ReadScalar(tov::DataStream& s, double& v) {
    return s.ReadFloat64(v);
}

// Passes over n bytes only when the stream holds them all.
inline bool SkipBytes(tov::DataStream& s, uint32_t n) {
    if (s.GetSize() - s.GetPosition() < n) return false;
    return s.Seek(s.GetPosition() + n);
}

// A text: the count and the bytes, or nothing at all when the bytes are not
// all there.
inline bool ReadText(tov::DataStream& s, tov::utf8string& v) {
    const uint32_t start = s.GetPosition();
    tov::utf8string text;
    if (!s.ReadString(text)) {
        s.Seek(start);
        return false;
    }
    v = std::move(text);
    return true;
}

// The count is consumed; the bytes are passed over only when all there.
inline bool SkipText(tov::DataStream& s) {
    return s.SkipString();
}

// Reads `count` floats in order; each one the stream holds is taken, the
// rest keep their values.
inline bool ReadFloats(tov::DataStream& s, float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!s.ReadFloat32(values[i])) return false;
    }
    return true;
}

inline bool WriteFloats(tov::DataStream& s, const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!s.WriteFloat32(values[i])) return false;
    }
    return true;
}

// Bytes of a character in the stream by its lead byte; a lead byte that
// announces 5 or 6 bytes is written with the 4 the character holds.
inline uint32_t CharStreamLength(const tov::utf8char_t& c) {
    const uint8_t lead = static_cast<uint8_t>(c.c_str()[0]);
    const uint32_t length = tov::kUtf8SequenceLength[lead];
    return length > 4 ? 4 : length;
}

// ---- The rules of each type.

template <typename Tag>
struct ValueRules;

// The integer and floating-point types.
template <typename Tag, bool (*Parse)(const tov::utf8string&, typename Tag::Value&)>
struct NumberRules {
    using Value = typename Tag::Value;
    static Value Default() { return Value{}; }
    // IEEE comparison for the floats: a NaN equals nothing, +0 equals -0.
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    // The whole text must convert; the value is only stored then.
    static bool FromText(const tov::utf8string& text, Value& out) {
        Value converted{};
        if (!Parse(text, converted)) return false;
        out = converted;
        return true;
    }
    static void Write(tov::DataStream& s, const Value& v) { WriteScalar(s, v); }
    static bool Read(tov::DataStream& s, Value& v) { return ReadScalar(s, v); }
    static bool Skip(tov::DataStream& s) { return SkipBytes(s, sizeof(Value)); }
};

// -32768 is accepted: the 16-bit range is taken whole.
inline bool ParseSInt16Whole(const tov::utf8string& text, int16_t& out) {
    int32_t wide = 0;
    if (!tov::ParseSInt32(text, wide) || wide < -32768 || wide > 32767) return false;
    out = static_cast<int16_t>(wide);
    return true;
}

template <>
struct ValueRules<SInt16Type> : NumberRules<SInt16Type, &ParseSInt16Whole> {};
template <>
struct ValueRules<UInt16Type> : NumberRules<UInt16Type, &tov::ParseUInt16> {};
template <>
struct ValueRules<SInt32Type> : NumberRules<SInt32Type, &tov::ParseSInt32> {};
template <>
struct ValueRules<UInt32Type> : NumberRules<UInt32Type, &tov::ParseUInt32> {};
template <>
struct ValueRules<SInt64Type> : NumberRules<SInt64Type, &tov::ParseSInt64> {};
template <>
struct ValueRules<UInt64Type> : NumberRules<UInt64Type, &tov::ParseUInt64> {};
template <>
struct ValueRules<Float32Type> : NumberRules<Float32Type, &tov::ParseFloat32> {};
template <>
struct ValueRules<Float64Type> : NumberRules<Float64Type, &tov::ParseFloat64> {};

template <>
struct ValueRules<EntityRefType> : NumberRules<EntityRefType, &tov::ParseUInt64> {
    static EntityID Default() { return kDefaultEntityRef; }
};

template <>
struct ValueRules<BooleanType> : NumberRules<BooleanType, &tov::ParseBool> {};

template <>
struct ValueRules<CharType> {
    using Value = tov::utf8char_t;
    static Value Default() { return Value(); }
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    // The empty text or exactly one character. A lead byte of 5 or 6 bytes
    // does not fit the 4-byte character and is refused.
    static bool FromText(const tov::utf8string& text, Value& out) {
        if (!text.empty() && tov::kUtf8SequenceLength[static_cast<uint8_t>(text[0])] > 4) {
            return false;
        }
        Value converted;
        if (!tov::ParseUtf8Char(text, converted)) return false;
        out = converted;
        return true;
    }
    // One length byte n, then the first n bytes; the zero character is 01 00.
    static void Write(tov::DataStream& s, const Value& v) {
        const uint32_t n = CharStreamLength(v);
        s.WriteUInt8(static_cast<uint8_t>(n));
        s.WriteRawBuffer(v.c_str(), n);
    }
    // A length above 4 consumes only the length byte and keeps the value.
    static bool Read(tov::DataStream& s, Value& v) {
        const uint32_t start = s.GetPosition();
        uint8_t n = 0;
        if (!s.ReadUInt8(n)) return false;
        if (n > 4) return false;
        char bytes[5] = {};
        if (n > 0 && !s.ReadRawBuffer(bytes, n)) {
            s.Seek(start);
            return false;
        }
        v = Value(bytes);
        return true;
    }
    static bool Skip(tov::DataStream& s) {
        uint8_t n = 0;
        if (!s.ReadUInt8(n)) return false;
        if (n > 4) return false;
        return SkipBytes(s, n);
    }
};

template <>
struct ValueRules<StringType> {
    using Value = tov::utf8string;
    static Value Default() { return Value(); }
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    static bool FromText(const tov::utf8string& text, Value& out) {
        out = text;
        return true;
    }
    static void Write(tov::DataStream& s, const Value& v) { s.WriteString(v); }
    // A stored text that holds a zero byte is taken up to that byte.
    static bool Read(tov::DataStream& s, Value& v) { return ReadText(s, v); }
    static bool Skip(tov::DataStream& s) { return SkipText(s); }
};

// The vector types: a fixed number of Float32 components.
template <typename Tag, uint32_t Count, bool (*Parse)(const tov::utf8string&, typename Tag::Value&)>
struct VectorRules {
    using Value = typename Tag::Value;
    static_assert(sizeof(Value) == Count * sizeof(float));
    static Value Default() { return Value{}; }
    // Component by component, IEEE.
    static bool Equal(const Value& a, const Value& b) { return a == b; }
    static bool FromText(const tov::utf8string& text, Value& out) {
        Value converted{};
        if (!Parse(text, converted)) return false;
        out = converted;
        return true;
    }
    static void Write(tov::DataStream& s, const Value& v) {
        WriteFloats(s, reinterpret_cast<const float*>(&v), Count);
    }
    static bool Read(tov::DataStream& s, Value& v) {
        return ReadFloats(s, reinterpret_cast<float*>(&v), Count);
    }
    static bool Skip(tov::DataStream& s) { return SkipBytes(s, Count * 4); }
};

inline bool ParseColorWhole(const tov::utf8string& text, tov::Color& out) {
    return tov::ParsePoint3(text, out);
}

template <>
struct ValueRules<Point2Type> : VectorRules<Point2Type, 2, &tov::ParsePoint2> {};
template <>
struct ValueRules<Point3Type> : VectorRules<Point3Type, 3, &tov::ParsePoint3> {};
template <>
struct ValueRules<ColorType> : VectorRules<ColorType, 3, &ParseColorWhole> {};
template <>
struct ValueRules<ColorAType> : VectorRules<ColorAType, 4, &tov::ParseColorA> {};
template <>
struct ValueRules<Matrix3Type> : VectorRules<Matrix3Type, 9, &tov::ParseMatrix3> {};

template <>
struct ValueRules<AssetIDType> {
    using Value = tov::AssetID;
    static Value Default() { return Value(); }
    // The URN alone: the flag byte and the value take no part.
    static bool Equal(const Value& a, const Value& b) { return a.urn == b.urn; }
    static bool FromText(const tov::utf8string& text, Value& out) {
        out = Value(text, 0, 0);
        return true;
    }
    static void Write(tov::DataStream& s, const Value& v) {
        s.WriteString(v.urn);
        s.WriteUInt8(v.flag);
        s.WriteUInt32(v.value);
    }
    static bool Read(tov::DataStream& s, Value& v) {
        return ReadText(s, v.urn) && s.ReadUInt8(v.flag) && s.ReadUInt32(v.value);
    }
    static bool Skip(tov::DataStream& s) {
        return SkipText(s) && SkipBytes(s, 1) && SkipBytes(s, 4);
    }
};

}  // namespace tun::property_rules
