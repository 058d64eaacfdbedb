// Stream forms and sort-table operations of the components' accessors.
#include "Application/Win32/components/ComponentAccessors.h"

namespace tqcomponents {

namespace {

// Turns property values into their stream form and back, and does the lookups and edits on the
// sort tables that the accessors share. Each WriteField overload has a ReadField of the same
// layout, and the table's write, read and skip functions follow one entry layout, so a change to
// one form has to be made in all of them. Reads go through a local value or the stream's own typed
// read, with lengths compared to the bytes that remain before a buffer is sized or a position
// moved.
uint32_t Remaining(const tov::DataStream& stream) {
    return stream.GetSize() - stream.GetPosition();
}

// A text: its UInt32 byte length and the bytes, believed only as far as the
// stream holds them.
bool ReadText(tov::DataStream& stream, tov::utf8string& text) {
    // The position is taken before the length word, so a refused text rewinds to its start and not
    // to a point behind the length.
    const uint32_t start = stream.GetPosition();
    uint32_t length = 0;
    if (!stream.ReadUInt32(length)) return false;
    if (length > Remaining(stream)) {
        stream.Seek(start);
        return false;
    }
    // The bytes go into a local string, so the caller's text stays unchanged if the raw read
    // fails.
    tov::utf8string bytes;
    bytes.resize(length);
    if (length > 0 && !stream.ReadRawBuffer(bytes.data(), length)) {
        stream.Seek(start);
        return false;
    }
    text = bytes;
    return true;
}

// An empty text is the length word alone, 4 bytes; "abc" takes 4 + 3 = 7 bytes.
bool WriteText(tov::DataStream& stream, const tov::utf8string& text) {
    return stream.WriteUInt32(static_cast<uint32_t>(text.size())) &&
           (text.empty() || stream.WriteRawBuffer(text.data(), static_cast<uint32_t>(text.size())));
}

}  // namespace

bool WriteField(tov::DataStream& stream, bool value) {
    return stream.WriteUInt8(value ? 1 : 0);
}
bool WriteField(tov::DataStream& stream, uint8_t value) {
    return stream.WriteUInt8(value);
}
bool WriteField(tov::DataStream& stream, uint16_t value) {
    return stream.WriteUInt16(value);
}
bool WriteField(tov::DataStream& stream, int32_t value) {
    return stream.WriteInt32(value);
}
bool WriteField(tov::DataStream& stream, uint32_t value) {
    return stream.WriteUInt32(value);
}
bool WriteField(tov::DataStream& stream, const tov::Point3& value) {
    return stream.WriteFloat32(value.x) && stream.WriteFloat32(value.y) &&
           stream.WriteFloat32(value.z);
}
bool WriteField(tov::DataStream& stream, const tov::utf8string& value) {
    return WriteText(stream, value);
}

bool ReadField(tov::DataStream& stream, bool& value) {
    uint8_t byte = 0;
    if (!stream.ReadUInt8(byte)) return false;
    value = byte != 0;
    return true;
}
bool ReadField(tov::DataStream& stream, uint8_t& value) {
    return stream.ReadUInt8(value);
}
bool ReadField(tov::DataStream& stream, uint16_t& value) {
    return stream.ReadUInt16(value);
}
bool ReadField(tov::DataStream& stream, int32_t& value) {
    return stream.ReadInt32(value);
}
bool ReadField(tov::DataStream& stream, uint32_t& value) {
    return stream.ReadUInt32(value);
}
bool ReadField(tov::DataStream& stream, tov::Point3& value) {
    // Three 4-byte floats are needed. Checking all 12 bytes first means a point cut short consumes
    // nothing, and the caller's value is set only after the three reads.
    if (Remaining(stream) < 12) return false;
    tov::Point3 read;
    stream.ReadFloat32(read.x);
    stream.ReadFloat32(read.y);
    stream.ReadFloat32(read.z);
    value = read;
    return true;
}
bool ReadField(tov::DataStream& stream, tov::utf8string& value) {
    tov::utf8string text;
    if (!ReadText(stream, text)) return false;
    if (!text.empty()) value = text;
    return true;
}

bool SkipBytes(tov::DataStream& stream, uint32_t count) {
    // The count is compared before it is added to the position, so the sum cannot pass the
    // stream's end or wrap around.
    if (Remaining(stream) < count) return false;
    return stream.Seek(stream.GetPosition() + count);
}

bool SkipText(tov::DataStream& stream) {
    const uint32_t start = stream.GetPosition();
    uint32_t length = 0;
    if (!stream.ReadUInt32(length)) return false;
    if (SkipBytes(stream, length)) return true;
    // The length word was already consumed, so the stream goes back in front of it.
    stream.Seek(start);
    return false;
}

int32_t SortTableGet(const TQSortTable& table, const tov::utf8string& key, uint16_t& value) {
    const auto found = table.find(key);
    if (found == table.end()) return tun::PropertyResult_KeyNotFound;
    value = found->second;
    return tun::PropertyResult_Ok;
}

int32_t SortTableSet(TQSortTable& table, const tov::utf8string& key, uint16_t value) {
    // The emplace does nothing for a key that is present, yet the result is still Ok: setting "a"
    // to 5 while it holds 3 leaves 3. Replacing a value takes SortTableRemove first.
    table.emplace(key, value);
    return tun::PropertyResult_Ok;
}

int32_t SortTableSetFromString(TQSortTable& table, const tov::utf8string& key,
                               const tov::utf8string& text) {
    uint16_t value = 0;
    // Text that does not parse is refused before the table is touched.
    if (!tov::ParseUInt16(text, value)) return tun::PropertyResult_TypeMismatch;
    return SortTableSet(table, key, value);
}

// Steps through the keys in map order. With the keys "a" and "c", the empty key gives "a", "a"
// gives "c", and "c" gives the empty text that ends a walk.
void SortTableNextKey(const TQSortTable& table, const tov::utf8string& key, tov::utf8string& next) {
    if (key.empty()) {
        next = table.empty() ? tov::utf8string() : table.begin()->first;
        return;
    }
    auto found = table.find(key);
    if (found == table.end()) return;
    ++found;
    next = found != table.end() ? found->first : tov::utf8string();
}

int32_t SortTableRemove(TQSortTable& table, const tov::utf8string& key) {
    return table.erase(key) != 0 ? tun::PropertyResult_Ok : tun::PropertyResult_KeyNotFound;
}

// Layout: a UInt32 count, then for each entry the key as a text and a UInt16 value. A table
// holding only "ab" takes 4 + (4 + 2) + 2 = 12 bytes.
void SortTableWrite(const TQSortTable& table, tov::DataStream& stream) {
    stream.WriteUInt32(static_cast<uint32_t>(table.size()));
    for (const auto& [key, value] : table) {
        WriteText(stream, key);
        stream.WriteUInt16(value);
    }
}

bool SortTableRead(TQSortTable& table, tov::DataStream& stream) {
    // Since SortTableSet keeps the value of a present key, entries left from before would win over
    // those read here. For the same reason the first of two equal keys in the stream counts.
    table.clear();
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return false;
    // Each entry takes at least its length word and its value.
    if (count > Remaining(stream) / 6) return false;
    for (uint32_t i = 0; i < count; ++i) {
        tov::utf8string key;
        uint16_t value = 0;
        if (!ReadText(stream, key) || !stream.ReadUInt16(value)) return false;
        SortTableSet(table, key, value);
    }
    return true;
}

bool SortTableSkip(tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!SkipText(stream) || !SkipBytes(stream, 2)) return false;
    }
    return true;
}

}  // namespace tqcomponents

void TQAddAccessor(tun::PropertyAccessorMap& table, tun::PropertyID id,
                   tun::PropertyAccessor* accessor) {
    // The smart pointer releases an accessor the slot held before.
    table[id] = accessor;
}

// The framework is given the address of the table, so the table has to outlive the call; the
// callers pass function-local statics. An empty table is not registered, so it must be filled
// first.
void TQRegisterAccessorTable(tun::PropertyAccessorMap& table) {
    if (!table.empty()) tun::RegisterBuiltinModelPropertyMap(&table);
}
