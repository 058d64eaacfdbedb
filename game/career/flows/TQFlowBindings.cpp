// The flows' text forms, stream forms, default values and tables.
#include "game/career/flows/TQFlowBindings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "game/career/flows/TQFlowWorld.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"

namespace {

// Supplies the conversions behind the flows' property accessors and keeps their behaviour tables.
// Text, stream bytes and descriptor defaults each pass through a helper that writes the member
// only after a successful conversion; the accessor templates reach these helpers through
// tqflowbind. Behaviour tables are filled entry by entry, registered, looked up by descriptor id
// to run, and emptied together on release. The process-wide state is the current world pointer,
// the table lock and the list of registered tables.
bool EqualsNoCase(const tov::utf8string& text, const char* word) {
    size_t i = 0;
    for (; word[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        // Only the text is lowered, so the word must be given in lower case. The cast keeps bytes
        // above 127 from reaching tolower as negative values.
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    }
    // A text longer than the word is no match: "true1" passes the loop but fails here.
    return i == text.size();
}

// Value must be the C++ type that dataType stands for, since the default is read straight into
// one. The three callers below pair them: bool, uint64_t and utf8string.
template <typename Value>
int32_t FromDefault(Value& member, const tun::PropertyDescriptor& descriptor,
                    tov::ClassID dataType) {
    tun::IProperty* value = descriptor.GetDefaultValue();
    if (value == nullptr || value->GetDataType(descriptor.GetID()) != dataType)
        return tun::PropertyResult_TypeMismatch;
    // Reads into a local first, so a failed read leaves the member as it was.
    Value read{};
    if (value->GetValue(descriptor.GetID(), &read) != tun::PropertyResult_Ok)
        return tun::PropertyResult_TypeMismatch;
    member = read;
    return tun::PropertyResult_Ok;
}

// The do-nothing world of a game without a session.
ITQFlowWorld g_noWorld;
// Not owned, and never null, so callers can use the world without a check.
ITQFlowWorld* g_world = &g_noWorld;

}  // namespace

ITQFlowWorld& TQFlowWorld() {
    return *g_world;
}
// Null goes back to the do-nothing world instead of being stored, which is what lets TQFlowWorld
// dereference freely.
void TQSetFlowWorld(ITQFlowWorld* world) {
    g_world = world != nullptr ? world : &g_noWorld;
}

bool TQParseFlowBool(const tov::utf8string& text, bool& value) {
    if (EqualsNoCase(text, "1") || EqualsNoCase(text, "true")) {
        value = true;
        return true;
    }
    if (EqualsNoCase(text, "0") || EqualsNoCase(text, "false")) {
        value = false;
        return true;
    }
    return false;
}

// The value is written only at the end, so a refused text leaves it alone.
bool TQParseFlowEntityRef(const tov::utf8string& text, uint64_t& value) {
    size_t i = 0;
    uint32_t base = 10;
    // The prefix needs two characters, so a lone "0" stays decimal and parses as zero.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    } else if (text.size() >= 2 && text[0] == '0') {
        base = 8;
        i = 1;
    }
    // Refuses an empty text and a bare "0x", which have no digits left.
    if (i >= text.size()) return false;
    uint64_t result = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return false;
        // Letters are decoded whatever the base, so this is what refuses "1f" in decimal and "08"
        // in octal.
        if (digit >= base) return false;
        // Tests before multiplying, as the product itself would wrap. In decimal,
        // 1844674407370955161 followed by 5 gives exactly UINT64_MAX and passes; followed by 6 the
        // limit drops to 1844674407370955160 and it is refused.
        if (result > (UINT64_MAX - digit) / base) return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

// Example: "Shot_%03d" with index 7 gives "Shot_007". The name is assigned only on success.
bool TQFormatSequenceName(const tov::utf8string& pattern, int32_t index, tov::utf8string& name) {
    tov::utf8string out;
    int conversions = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        ++i;
        if (i < pattern.size() && pattern[i] == '%') {
            out += '%';
            continue;
        }
        bool zero = false;
        bool left = false;
        // Zeros are taken as flags before the width is read, so "%05d" sets zero and leaves a
        // width of 5 with one digit.
        for (; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '-'); ++i)
            (pattern[i] == '0' ? zero : left) = true;
        int width = 0;
        int digits = 0;
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i, ++digits)
            width = width * 10 + (pattern[i] - '0');
        // Also refuses a pattern that ends inside a conversion, such as "Shot_%" or "Shot_%3".
        if (digits > 2 || i >= pattern.size()) return false;
        const char kind = pattern[i];
        if (kind != 'd' && kind != 'i' && kind != 'u') return false;
        if (++conversions > 1) return false;
        // The one conversion is ours: the caller's text never becomes a format.
        char number[48];
        // With "u" a negative index shows as its unsigned value: -1 becomes 4294967295.
        if (kind == 'u')
            std::snprintf(number, sizeof(number), "%u", static_cast<uint32_t>(index));
        else
            std::snprintf(number, sizeof(number), "%d", index);
        std::string digitsText(number);
        const bool negative = !digitsText.empty() && digitsText[0] == '-';
        // The width is applied by hand because the formats above are fixed. Left alignment wins
        // over zero, as in printf, and zeros go after a minus sign: -5 under "%03d" becomes "-05".
        while (static_cast<int>(digitsText.size()) < width) {
            if (left)
                digitsText += ' ';
            else if (zero)
                digitsText.insert(negative ? 1u : 0u, 1, '0');
            else
                digitsText.insert(0u, 1, ' ');
        }
        out += digitsText.c_str();
    }
    if (conversions != 1) return false;
    name = out;
    return true;
}

// ---- TQFlowPropertyAccessor

int32_t TQFlowPropertyAccessor::GetValueByKey(tun::IBuiltinModel*, const tov::utf8string&, void*) {
    return tun::PropertyResult_NotAssociative;
}
int32_t TQFlowPropertyAccessor::SetValueByKey(tun::IBuiltinModel*, const tov::utf8string&,
                                              const void*) {
    return tun::PropertyResult_NotAssociative;
}
int32_t TQFlowPropertyAccessor::SetValueFromStringByKey(tun::IBuiltinModel*, const tov::utf8string&,
                                                        const tov::utf8string&) {
    return tun::PropertyResult_NotAssociative;
}
int32_t TQFlowPropertyAccessor::GetCount(tun::IBuiltinModel*, uint32_t&) {
    return tun::PropertyResult_NotAssociative;
}
int32_t TQFlowPropertyAccessor::GetKeys(tun::IBuiltinModel*, tun::PropertyKeyList&) {
    return tun::PropertyResult_NotAssociative;
}
int32_t TQFlowPropertyAccessor::GetNextKey(tun::IBuiltinModel*, const tov::utf8string&,
                                           tov::utf8string&) {
    return tun::PropertyResult_NotAssociative;
}
int32_t TQFlowPropertyAccessor::RemoveKey(tun::IBuiltinModel*, const tov::utf8string&) {
    return tun::PropertyResult_NotAssociative;
}

// These are the same type ids that the FromDefault helpers require of a default value.
tov::ClassID TQFlowPropertyAccessor::GetDataType() const {
    switch (m_kind) {
        case TQFlowValueKind::kBoolean:
            return tun::BooleanType::kDataType;
        case TQFlowValueKind::kEntityRef:
            return tun::EntityRefType::kDataType;
        case TQFlowValueKind::kString:
            return tun::StringType::kDataType;
    }
    return 0;
}

// Must consume exactly what the matching Write helper produces: one byte, eight bytes, or a length
// and its characters. Otherwise the properties after it would be read from the wrong position.
bool TQFlowPropertyAccessor::Skip(tun::IBuiltinModel*, tov::DataStream& stream) {
    switch (m_kind) {
        case TQFlowValueKind::kBoolean: {
            uint8_t byte = 0;
            return stream.ReadUInt8(byte);
        }
        case TQFlowValueKind::kEntityRef: {
            uint64_t id = 0;
            return stream.ReadUInt64(id);
        }
        case TQFlowValueKind::kString: {
            // The length is read only when the bytes it names are there.
            const uint32_t start = stream.GetPosition();
            if (stream.SkipString()) return true;
            stream.Seek(start);
            return false;
        }
    }
    return false;
}

// ---- The accessors' shared pieces

namespace tqflowbind {

// The member can be handed to the parser directly because the parser leaves it untouched on
// failure.
int32_t BoolFromText(bool& member, const tov::utf8string& text) {
    return TQParseFlowBool(text, member) ? tun::PropertyResult_Ok
                                         : tun::PropertyResult_TypeMismatch;
}
int32_t EntityRefFromText(uint64_t& member, const tov::utf8string& text) {
    return TQParseFlowEntityRef(text, member) ? tun::PropertyResult_Ok
                                              : tun::PropertyResult_TypeMismatch;
}
int32_t BoolFromDefault(bool& member, const tun::PropertyDescriptor& descriptor) {
    return FromDefault(member, descriptor, tun::BooleanType::kDataType);
}
int32_t EntityRefFromDefault(uint64_t& member, const tun::PropertyDescriptor& descriptor) {
    return FromDefault(member, descriptor, tun::EntityRefType::kDataType);
}
int32_t StringFromDefault(tov::utf8string& member, const tun::PropertyDescriptor& descriptor) {
    return FromDefault(member, descriptor, tun::StringType::kDataType);
}
void WriteBool(tov::DataStream& stream, bool value) {
    stream.WriteUInt8(value ? 1 : 0);
}
bool ReadBool(tov::DataStream& stream, bool& value) {
    uint8_t byte = 0;
    if (!stream.ReadUInt8(byte)) return false;
    // Any non-zero byte counts as true, though WriteBool only produces 0 and 1.
    value = byte != 0;
    return true;
}
void WriteEntityRef(tov::DataStream& stream, uint64_t value) {
    stream.WriteUInt64(value);
}
bool ReadEntityRef(tov::DataStream& stream, uint64_t& value) {
    return stream.ReadUInt64(value);
}
void WriteString(tov::DataStream& stream, const tov::utf8string& value) {
    stream.WriteString(std::string_view(value.c_str(), value.size()));
}
bool ReadString(tov::DataStream& stream, tov::utf8string& value) {
    // A length beyond what remains is refused whole: the position goes back
    // to the length, so the stream is never read past.
    const uint32_t start = stream.GetPosition();
    uint32_t length = 0;
    if (!stream.ReadUInt32(length)) return false;
    // Compares with the bytes remaining rather than adding the length to the position, since that
    // 32-bit sum could wrap for a huge length.
    if (length > stream.GetSize() - stream.GetPosition()) {
        stream.Seek(start);
        return false;
    }
    // ReadString takes the length itself, so the stream returns to it after the check.
    stream.Seek(start);
    return stream.ReadString(value);
}

}  // namespace tqflowbind

// ---- Tables

std::mutex& TQFlowTableLock() {
    // Being local, the mutex is built on first use, and the language makes that safe between
    // threads. The table functions below do not take it; that is left to their callers.
    static std::mutex lock;
    return lock;
}

void TQAddFlowAccessor(tun::PropertyAccessorMap& table, tun::PropertyID id,
                       tun::PropertyAccessor* accessor) {
    table[id] = tun::PropertyAccessorPtr(accessor);
}

void TQAddFlowBehavior(TQFlowBehaviorTable& table, tun::BehaviorID id,
                       TQFlowBehavior::Operation operation) {
    // A new behaviour starts with a count of 0, so the table's smart pointer is its first holder.
    table[id] = tov::SmartPointer<TQFlowBehavior>(new TQFlowBehavior(operation));
}

namespace {
std::vector<TQFlowBehaviorTable*>& FlowBehaviorTables() {
    static std::vector<TQFlowBehaviorTable*> tables;
    return tables;
}
}  // namespace

// Stores a bare pointer, so the table object must live until the release. Null and repeated
// registrations are ignored.
void TQRegisterFlowBehaviorTable(TQFlowBehaviorTable* table) {
    auto& tables = FlowBehaviorTables();
    if (table == nullptr || std::find(tables.begin(), tables.end(), table) != tables.end()) return;
    tables.push_back(table);
}

void TQReleaseFlowBehaviorTables() {
    // Empties the tables but does not delete them. The list is then cleared too, so a rebuilt
    // table has to be registered again to be released next time.
    for (TQFlowBehaviorTable* table : FlowBehaviorTables()) table->clear();
    FlowBehaviorTables().clear();
}

// True means that a behaviour was found and run, not that it succeeded: operations return nothing.
// A null descriptor counts as not found.
bool TQRunFlowBehavior(const TQFlowBehaviorTable& table, tun::IBuiltinModel* component,
                       tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    if (descriptor == nullptr) return false;
    const auto found = table.find(descriptor->GetID());
    if (found == table.end()) return false;
    found->second->Run(component, arguments);
    return true;
}
