// The camera classes' text and stream forms and the shutdown table list.
#include "game/presentation/cameras/CameraProperties.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "tov/Math/ValueText.h"

namespace tqcamera {

namespace {

// Converts camera property values from text and to and from streams, implements the keyed map
// accessors, and keeps the list of tables to clear at shutdown. Integer text runs through
// ParseUnsigned with the caller's limit; DigitValue's 99 for a non-digit exceeds every base, so
// such a character is refused there. Parsed numbers and points, and floats and points from
// streams, go into a local first and reach the caller only once accepted. The map accessors share
// one template, with the differences between value types kept in KeyedValue.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Base 0 as the C library reads it, without its wraparound: "-1" and values
// beyond `limit` are refused, as is any character after the number.
bool ParseUnsigned(const tov::utf8string& text, uint64_t limit, uint64_t& value) {
    // The end comes from the string's size, not from a terminator, so a zero byte inside the text
    // counts as a bad character instead of ending the number early.
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
    if (p < end && *p == '+') ++p;
    int base = 10;
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (end - p >= 1 && p[0] == '0') {
        // The leading 0 is not skipped, so a plain "0" still has a digit to read and gives 0.
        // "010" gives 8, and "08" is refused because 8 is no octal digit.
        base = 8;
    }
    // Refuses text without digits: empty, only blanks, a lone "+" or a bare "0x".
    if (p == end) return false;
    uint64_t result = 0;
    for (; p < end; ++p) {
        const int digit = DigitValue(*p);
        if (digit >= base) return false;
        // Tests for overflow before multiplying. With limit 65535 and base 10, result 6553 and
        // digit 5 pass, since (65535 - 5) / 10 = 6553; digit 6 gives 6552 and is refused. The
        // limit must be at least 15, or subtracting a hex digit could wrap.
        if (result > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) return false;
        result = result * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    value = result;
    return true;
}

}  // namespace

bool ParseUInt16(const tov::utf8string& text, uint16_t& value) {
    uint64_t parsed = 0;
    if (!ParseUnsigned(text, 0xFFFF, parsed)) return false;
    value = static_cast<uint16_t>(parsed);
    return true;
}

bool ParseUInt32(const tov::utf8string& text, uint32_t& value) {
    uint64_t parsed = 0;
    if (!ParseUnsigned(text, 0xFFFFFFFFull, parsed)) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ParseFloat32(const tov::utf8string& text, float& value) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    if (p < end && *p == '+') ++p;
    float parsed = 0.0f;
    // from_chars reads the C locale's form whatever the process locale is.
    const auto [stop, error] = std::from_chars(p, end, parsed);
    // The finite test is needed because from_chars also reads "inf" and "nan" successfully;
    // comparing stop with end refuses trailing characters.
    if (error != std::errc() || stop != end || !IsFinite(parsed)) return false;
    value = parsed;
    return true;
}

bool ParsePoint3(const tov::utf8string& text, tov::Point3& value) {
    tov::Point3 parsed;
    // The tov:: qualifier matters: it selects the library's parser rather than this function,
    // which adds the finite test.
    if (!tov::ParsePoint3(text, parsed) || !IsFinite(parsed)) return false;
    value = parsed;
    return true;
}

bool ParsePoint2(const tov::utf8string& text, tov::Point2& value) {
    tov::Point2 parsed;
    if (!tov::ParsePoint2(text, parsed) || !IsFinite(parsed)) return false;
    value = parsed;
    return true;
}

bool ParseText(const tov::utf8string& text, uint64_t& value) {
    return ParseUnsigned(text, ~uint64_t{0}, value);
}

bool ParseText(const tov::utf8string& text, bool& value) {
    return tov::ParseBool(text, value);
}

void WriteValue(tov::DataStream& stream, bool value) {
    stream.WriteBool(value);
}
void WriteValue(tov::DataStream& stream, uint16_t value) {
    stream.WriteUInt16(value);
}
void WriteValue(tov::DataStream& stream, uint32_t value) {
    stream.WriteUInt32(value);
}
void WriteValue(tov::DataStream& stream, float value) {
    stream.WriteFloat32(value);
}
// The order x, y, z and the total of 12 bytes must match ReadValue and SkipValue for Point3.
void WriteValue(tov::DataStream& stream, const tov::Point3& value) {
    stream.WriteFloat32(value.x);
    stream.WriteFloat32(value.y);
    stream.WriteFloat32(value.z);
}
void WriteValue(tov::DataStream& stream, const tov::Point2& value) {
    stream.WriteFloat32(value.x);
    stream.WriteFloat32(value.y);
}
void WriteValue(tov::DataStream& stream, const tov::utf8string& value) {
    stream.WriteString(std::string_view(value.c_str(), value.size()));
}

void WriteValue(tov::DataStream& stream, uint64_t value) {
    stream.WriteUInt64(value);
}
bool ReadValue(tov::DataStream& stream, uint64_t& value) {
    return stream.ReadUInt64(value);
}

uint32_t BytesLeft(const tov::DataStream& stream) {
    // The sizes are unsigned, so a position beyond the end would wrap to a huge count: size 10 and
    // position 12 answer 0 instead.
    return stream.GetSize() > stream.GetPosition() ? stream.GetSize() - stream.GetPosition() : 0;
}

bool SkipBytes(tov::DataStream& stream, uint32_t count) {
    // Comparing with the bytes left, rather than adding count to the position first, keeps a huge
    // count from overflowing the sum. A refused skip does not move the stream.
    if (BytesLeft(stream) < count) return false;
    return stream.Seek(stream.GetPosition() + count);
}

bool ReadValue(tov::DataStream& stream, bool& value) {
    return stream.ReadBool(value);
}
bool ReadValue(tov::DataStream& stream, uint16_t& value) {
    return stream.ReadUInt16(value);
}
bool ReadValue(tov::DataStream& stream, uint32_t& value) {
    return stream.ReadUInt32(value);
}
bool ReadValue(tov::DataStream& stream, float& value) {
    // The length is tested first because the result of ReadFloat32 is not looked at. A value that
    // is not finite is refused only after it was read, so the stream has moved past it by then.
    if (BytesLeft(stream) < 4) return false;
    float read = 0.0f;
    stream.ReadFloat32(read);
    if (!IsFinite(read)) return false;
    value = read;
    return true;
}
bool ReadValue(tov::DataStream& stream, tov::Point3& value) {
    // All 12 bytes must be there before the first coordinate is read, so a cut-off point consumes
    // nothing.
    if (BytesLeft(stream) < 12) return false;
    tov::Point3 read;
    stream.ReadFloat32(read.x);
    stream.ReadFloat32(read.y);
    stream.ReadFloat32(read.z);
    if (!IsFinite(read)) return false;
    value = read;
    return true;
}
bool ReadValue(tov::DataStream& stream, tov::Point2& value) {
    if (BytesLeft(stream) < 8) return false;
    tov::Point2 read;
    stream.ReadFloat32(read.x);
    stream.ReadFloat32(read.y);
    if (!IsFinite(read)) return false;
    value = read;
    return true;
}
bool ReadValue(tov::DataStream& stream, tov::utf8string& value) {
    return stream.ReadString(value);
}

}  // namespace tqcamera

// ---- TQKeyedMapAccessorBase

namespace {

// What the two value kinds differ in: their type id, which values they take
// in, how text reads as one, the least bytes an entry takes and its skip.
template <typename Value>
struct KeyedValue;

// Strings need no check, so any text is taken as it is. The least entry is two empty strings,
// which still carry their lengths.
template <>
struct KeyedValue<tov::utf8string> {
    static constexpr tov::ClassID kDataType = 0xF000000D;
    static constexpr uint32_t kLeastEntryBytes = 8;  // two lengths
    static bool Accepts(const tov::utf8string&) { return true; }
    static bool Parse(const tov::utf8string& text, tov::utf8string& value) {
        value = text;
        return true;
    }
    static bool SkipValue(tov::DataStream& stream) { return stream.SkipString(); }
};

// Both ways in, Accepts for typed values and Parse for text, refuse a range that is not finite, so
// the map keeps only finite ones.
template <>
struct KeyedValue<tov::Point2> {
    static constexpr tov::ClassID kDataType = 0xF000000E;
    static constexpr uint32_t kLeastEntryBytes = 12;  // the key's length and two floats
    static bool Accepts(const tov::Point2& value) { return tqcamera::IsFinite(value); }
    static bool Parse(const tov::utf8string& text, tov::Point2& value) {
        return tqcamera::ParsePoint2(text, value);
    }
    static bool SkipValue(tov::DataStream& stream) { return tqcamera::SkipBytes(stream, 8); }
};

template <>
struct KeyedValue<uint64_t> {
    static constexpr tov::ClassID kDataType = tqcamera::kDataTypeOf<uint64_t>;
    static constexpr uint32_t kLeastEntryBytes = 12;  // the key's length and an id
    static bool Accepts(uint64_t) { return true; }
    static bool Parse(const tov::utf8string& text, uint64_t& value) { return tqcamera::ParseText(text, value); }
    static bool SkipValue(tov::DataStream& stream) { return tqcamera::SkipBytes(stream, 8); }
};

}  // namespace

// The caller's out must point to a Value, since the cast is unchecked. A missing key leaves it
// untouched.
template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::GetValueByKey(tun::IBuiltinModel* component,
                                                     const tov::utf8string& key, void* out) {
    const MapType& map = Of(component);
    const auto found = map.find(key);
    if (found == map.end()) return tun::PropertyResult_KeyNotFound;
    *static_cast<Value*>(out) = found->second;
    return tun::PropertyResult_Ok;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::SetValueByKey(tun::IBuiltinModel* component,
                                                     const tov::utf8string& key, const void* value) {
    const Value& entry = *static_cast<const Value*>(value);
    // Tested before the map is indexed, because operator[] would already create an entry for a new
    // key. An existing key is overwritten.
    if (!KeyedValue<Value>::Accepts(entry)) return tun::PropertyResult_TypeMismatch;
    Of(component)[key] = entry;
    return tun::PropertyResult_Ok;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::SetValueFromStringByKey(tun::IBuiltinModel* component,
                                                               const tov::utf8string& key,
                                                               const tov::utf8string& text) {
    Value value;
    if (!KeyedValue<Value>::Parse(text, value)) return tun::PropertyResult_TypeMismatch;
    Of(component)[key] = value;
    return tun::PropertyResult_Ok;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::ResetToDefault(tun::IBuiltinModel* component,
                                                      const tun::PropertyDescriptor& descriptor) {
    MapType& map = Of(component);
    // The map is emptied before the defaults are looked up, so a property without defaults, or one
    // whose keys cannot be listed, ends up empty and still answers Ok.
    map.clear();
    tun::IProperty* defaults = descriptor.GetDefaultValue();
    if (defaults == nullptr) return tun::PropertyResult_Ok;
    tun::PropertyKeyList keys;
    if (defaults->GetKeys(descriptor.GetID(), keys) != tun::PropertyResult_Ok) return tun::PropertyResult_Ok;
    for (const tov::utf8string& key : keys) {
        Value value;
        // A default that cannot be read or is not accepted is left out on its own; the other keys
        // are still taken.
        if (defaults->GetValueByKey(descriptor.GetID(), key, &value) == tun::PropertyResult_Ok &&
            KeyedValue<Value>::Accepts(value)) {
            map[key] = value;
        }
    }
    return tun::PropertyResult_Ok;
}

template <typename Value>
tov::ClassID TQKeyedMapAccessorBase<Value>::GetDataType() const {
    return KeyedValue<Value>::kDataType;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::GetCount(tun::IBuiltinModel* component, uint32_t& count) {
    count = static_cast<uint32_t>(Of(component).size());
    return tun::PropertyResult_Ok;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::GetKeys(tun::IBuiltinModel* component, tun::PropertyKeyList& keys) {
    keys.clear();
    for (const auto& entry : Of(component)) keys.push_back(entry.first);
    return tun::PropertyResult_Ok;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::GetNextKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                                                  tov::utf8string& next) {
    const MapType& map = Of(component);
    // upper_bound finds the first key after the given one even if that key is no longer in the
    // map, so a walk can remove entries as it goes. With keys "a" and "c", both "a" and "b" lead
    // to "c", and "c" leads to the empty string that marks the end.
    const auto found = key.empty() ? map.begin() : map.upper_bound(key);
    next = found != map.end() ? found->first : tov::utf8string();
    return tun::PropertyResult_Ok;
}

template <typename Value>
int32_t TQKeyedMapAccessorBase<Value>::RemoveKey(tun::IBuiltinModel* component, const tov::utf8string& key) {
    return Of(component).erase(key) != 0 ? tun::PropertyResult_Ok : tun::PropertyResult_KeyNotFound;
}

template <typename Value>
void TQKeyedMapAccessorBase<Value>::Write(tun::IBuiltinModel* component, tov::DataStream& stream) {
    // The layout is a count, then each key followed by its value; Read and Skip rely on it.
    // Entries go out in key order, so equal maps write equal bytes.
    const MapType& map = Of(component);
    stream.WriteUInt32(static_cast<uint32_t>(map.size()));
    for (const auto& entry : map) {
        tqcamera::WriteValue(stream, entry.first);
        tqcamera::WriteValue(stream, entry.second);
    }
}

template <typename Value>
bool TQKeyedMapAccessorBase<Value>::Read(tun::IBuiltinModel* component, tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return false;
    // Entries gather in a local map that replaces the component's only after the last one was
    // read, so a broken stream leaves the old content whole. If a key occurs twice, the later
    // value wins.
    MapType read;
    for (uint32_t i = 0; i < count; ++i) {
        tov::utf8string key;
        Value value;
        // A count beyond the bytes stops at the end.
        if (tqcamera::BytesLeft(stream) < KeyedValue<Value>::kLeastEntryBytes || !stream.ReadString(key) ||
            !tqcamera::ReadValue(stream, value)) {
            return false;
        }
        read[key] = value;
    }
    Of(component) = std::move(read);
    return true;
}

template <typename Value>
bool TQKeyedMapAccessorBase<Value>::Skip(tun::IBuiltinModel*, tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return false;
    // Each entry has to be skipped in full or the loop ends with false, so an oversized count
    // stops when the bytes run out. Nothing is decoded or checked for being finite.
    for (uint32_t i = 0; i < count; ++i) {
        if (!stream.SkipString() || !KeyedValue<Value>::SkipValue(stream)) return false;
    }
    return true;
}

// These match the extern template lines in the header. Another value type needs a KeyedValue
// specialization, WriteValue and ReadValue overloads, and a line in both places.
template class TQKeyedMapAccessorBase<tov::utf8string>;
template class TQKeyedMapAccessorBase<tov::Point2>;
template class TQKeyedMapAccessorBase<uint64_t>;

namespace {

// Holds a table without its type; the clear function knows what to cast the pointer back to. The
// table is not owned and must outlive the call that clears it.
struct RegisteredTable {
    void* table;
    TQTableClearFunction clear;
};

// A function-local static is built on first use, so registering works even while other static
// objects are still being constructed.
std::vector<RegisteredTable>& RegisteredTables() {
    static std::vector<RegisteredTable> tables;
    return tables;
}

}  // namespace

void TQRegisterPropertyTable(void* table, TQTableClearFunction clear) {
    if (table == nullptr || clear == nullptr) return;
    // Duplicates are not looked for: a table registered twice is cleared twice.
    RegisteredTables().push_back({table, clear});
}

void TQClearRegisteredPropertyTables() {
    // The list is swapped out before any clear function runs, so it is already empty by then, and
    // a registration made during clearing lands in the fresh list without disturbing this loop.
    std::vector<RegisteredTable> tables;
    tables.swap(RegisteredTables());
    for (const RegisteredTable& entry : tables) entry.clear(entry.table);
}

size_t TQRegisteredPropertyTableCount() {
    return RegisteredTables().size();
}
