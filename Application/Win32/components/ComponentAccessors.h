// The property accessors of the game's components: a scalar accessor over a
// member field (Bool, UInt8, UInt16, SInt32, UInt32, Point3, text) and the sort-table
// accessor over a member map from scene-node name to a UInt16 sort value.
// One accessor object per property serves every component of its class; the
// facade of the entity framework hands each operation the component.
//
// Text goes through the foundation's value text, selected by data type; the
// stream forms are the entity framework's (multi-byte values in the stream's
// byte order). A stream is outside input: every length is checked against
// what the stream still holds, and a value that is not all there reads as a
// failure and changes nothing.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "tov/Math/Point3.h"
#include "tov/Math/ValueText.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/utf8string.h"

// Sort values by scene-node name, keys in byte order.
using TQSortTable = std::map<tov::utf8string, uint16_t>;

namespace tqcomponents {

// ---- The stream form of one value of each field type.
bool WriteField(tov::DataStream& stream, bool value);
bool WriteField(tov::DataStream& stream, uint8_t value);
bool WriteField(tov::DataStream& stream, uint16_t value);
bool WriteField(tov::DataStream& stream, int32_t value);
bool WriteField(tov::DataStream& stream, uint32_t value);
bool WriteField(tov::DataStream& stream, const tov::Point3& value);
bool WriteField(tov::DataStream& stream, const tov::utf8string& value);
// Any nonzero byte is true. A text of length 0 leaves the field as it was.
bool ReadField(tov::DataStream& stream, bool& value);
bool ReadField(tov::DataStream& stream, uint8_t& value);
bool ReadField(tov::DataStream& stream, uint16_t& value);
bool ReadField(tov::DataStream& stream, int32_t& value);
bool ReadField(tov::DataStream& stream, uint32_t& value);
bool ReadField(tov::DataStream& stream, tov::Point3& value);
bool ReadField(tov::DataStream& stream, tov::utf8string& value);
// Pass over one value only when the stream holds it whole.
bool SkipBytes(tov::DataStream& stream, uint32_t count);
bool SkipText(tov::DataStream& stream);
template <typename T>
bool SkipBytesOf(tov::DataStream& stream, const T&) {
    return SkipBytes(stream, sizeof(T));
}
inline bool SkipBytesOf(tov::DataStream& stream, const bool&) {
    return SkipBytes(stream, 1);
}
inline bool SkipBytesOf(tov::DataStream& stream, const tov::Point3&) {
    return SkipBytes(stream, 12);
}
inline bool SkipBytesOf(tov::DataStream& stream, const tov::utf8string&) {
    return SkipText(stream);
}

// The data-type code of each field type.
template <typename T>
constexpr uint32_t kDataTypeOf = 0;
template <>
inline constexpr uint32_t kDataTypeOf<bool> = 0xF0000001;
template <>
inline constexpr uint32_t kDataTypeOf<uint8_t> = 0xF0000004;
template <>
inline constexpr uint32_t kDataTypeOf<uint16_t> = 0xF0000006;
template <>
inline constexpr uint32_t kDataTypeOf<int32_t> = 0xF0000007;
template <>
inline constexpr uint32_t kDataTypeOf<uint32_t> = 0xF0000008;
template <>
inline constexpr uint32_t kDataTypeOf<tov::Point3> = 0xF000000F;
template <>
inline constexpr uint32_t kDataTypeOf<tov::utf8string> = 0xF000000D;

// ---- The sort table's operations, shared by the accessor and the lookup.
int32_t SortTableGet(const TQSortTable& table, const tov::utf8string& key, uint16_t& value);
// An existing key keeps its value.
int32_t SortTableSet(TQSortTable& table, const tov::utf8string& key, uint16_t value);
int32_t SortTableSetFromString(TQSortTable& table, const tov::utf8string& key,
                               const tov::utf8string& text);
// The empty key gives the first key; the last key gives the empty key; an
// absent key leaves `next` as it was.
void SortTableNextKey(const TQSortTable& table, const tov::utf8string& key, tov::utf8string& next);
int32_t SortTableRemove(TQSortTable& table, const tov::utf8string& key);
void SortTableWrite(const TQSortTable& table, tov::DataStream& stream);
// Empties the table first; false (the table holding what was whole) when
// the stream ends inside an entry.
bool SortTableRead(TQSortTable& table, tov::DataStream& stream);
bool SortTableSkip(tov::DataStream& stream);

}  // namespace tqcomponents

// A scalar property held in a field of the component.
template <typename Component, typename T>
class TQFieldAccessor final : public tun::PropertyAccessor {
public:
    using Field = T Component::*;
    explicit TQFieldAccessor(Field field) : m_field(field) {}

    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<T*>(out) = Of(component);
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        Of(component) = *static_cast<const T*>(value);
        return tun::PropertyResult_Ok;
    }
    // The field is stored exactly as the text's parser stores it.
    int32_t SetValueFromString(tun::IBuiltinModel* component,
                               const tov::utf8string& text) override {
        return tov::ParseValueOfType(kType, text, &Of(component)) ? tun::PropertyResult_Ok
                                                                   : tun::PropertyResult_TypeMismatch;
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr || defaults->GetDataType(descriptor.GetID()) != kType) {
            return tun::PropertyResult_TypeMismatch;
        }
        return defaults->GetValue(descriptor.GetID(), &Of(component));
    }
    tov::ClassID GetDataType() const override { return kType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        tqcomponents::WriteField(stream, Of(component));
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        return tqcomponents::ReadField(stream, Of(component));
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcomponents::SkipBytesOf(stream, T{});
    }

private:
    static constexpr uint32_t kType = tqcomponents::kDataTypeOf<T>;
    T& Of(tun::IBuiltinModel* component) { return static_cast<Component*>(component)->*m_field; }
    Field m_field;
};

// An associative UInt16 property held in a sort table of the component.
template <typename Component>
class TQSortTableAccessor final : public tun::PropertyAccessor {
public:
    using Field = TQSortTable Component::*;
    explicit TQSortTableAccessor(Field field) : m_field(field) {}

    int32_t GetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                          void* out) override {
        return tqcomponents::SortTableGet(Of(component), key, *static_cast<uint16_t*>(out));
    }
    int32_t SetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                          const void* value) override {
        return tqcomponents::SortTableSet(Of(component), key, *static_cast<const uint16_t*>(value));
    }
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                                    const tov::utf8string& text) override {
        return tqcomponents::SortTableSetFromString(Of(component), key, text);
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        TQSortTable& table = Of(component);
        table.clear();
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr) return tun::PropertyResult_Ok;
        tov::utf8string key;
        for (;;) {
            tov::utf8string next;
            if (defaults->GetNextKey(descriptor.GetID(), key, next) != 0 || next.empty()) break;
            uint16_t value = 0;
            if (defaults->GetValueByKey(descriptor.GetID(), next, &value) == 0) {
                tqcomponents::SortTableSet(table, next, value);
            }
            key = next;
        }
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return 0xF0000006; }
    int32_t GetCount(tun::IBuiltinModel* component, uint32_t& count) override {
        count = static_cast<uint32_t>(Of(component).size());
        return tun::PropertyResult_Ok;
    }
    int32_t GetKeys(tun::IBuiltinModel* component, tun::PropertyKeyList& keys) override {
        keys.clear();
        tov::utf8string key;
        for (;;) {
            tov::utf8string next;
            tqcomponents::SortTableNextKey(Of(component), key, next);
            if (next.empty()) break;
            keys.push_back(next);
            key = next;
        }
        return tun::PropertyResult_Ok;
    }
    int32_t GetNextKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                       tov::utf8string& next) override {
        tqcomponents::SortTableNextKey(Of(component), key, next);
        return tun::PropertyResult_Ok;
    }
    int32_t RemoveKey(tun::IBuiltinModel* component, const tov::utf8string& key) override {
        return tqcomponents::SortTableRemove(Of(component), key);
    }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        tqcomponents::SortTableWrite(Of(component), stream);
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        return tqcomponents::SortTableRead(Of(component), stream);
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcomponents::SortTableSkip(stream);
    }

private:
    TQSortTable& Of(tun::IBuiltinModel* component) {
        return static_cast<Component*>(component)->*m_field;
    }
    Field m_field;
};

// Puts the accessor under its id, releasing one the slot held, and registers
// the table with the framework (which empties it at shutdown) once it holds
// entries.
void TQAddAccessor(tun::PropertyAccessorMap& table, tun::PropertyID id,
                   tun::PropertyAccessor* accessor);
void TQRegisterAccessorTable(tun::PropertyAccessorMap& table);

// The sort value of the nearest named node, from the node up to the root,
// that the table holds; false when none does.
template <typename Node>
bool TQFindSortValue(const TQSortTable& table, const Node* node, uint16_t& value) {
    for (; node != nullptr; node = node->GetParent()) {
        const char* name = node->GetName();
        if (name == nullptr || name[0] == '\0') continue;
        const auto found = table.find(tov::utf8string(name));
        if (found != table.end()) {
            value = found->second;
            return true;
        }
    }
    return false;
}
