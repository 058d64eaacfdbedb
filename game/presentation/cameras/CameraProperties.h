// The property accessors and behaviour tables of the camera classes: one
// stateless accessor per property id, bound to one field of the component
// (Boolean, UInt16, UInt32, Float32, Point3, String), optionally through a
// setter, and per class a table from behaviour id to handler.
//
// Text is read in the C locale whatever the process locale is. Integers
// take base 0 (0x prefix: hex, leading 0: octal) and are refused with a
// sign, trailing characters or a value beyond the type; Float32 and Point3
// refuse trailing characters and values that are not finite. Streams are
// the entity framework's (values in the stream's byte order); a value that
// is not all there, or not finite, is refused and changes nothing.
//
// Main thread only.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "tov/Math/Point2.h"
#include "tov/Math/Point3.h"
#include "tov/Streams/DataStream.h"
#include "tov/Strings/utf8string.h"

namespace tqcamera {

// ---- Text, one parser per kind of number.
bool ParseUInt16(const tov::utf8string& text, uint16_t& value);
bool ParseUInt32(const tov::utf8string& text, uint32_t& value);
bool ParseFloat32(const tov::utf8string& text, float& value);
bool ParsePoint3(const tov::utf8string& text, tov::Point3& value);
bool ParsePoint2(const tov::utf8string& text, tov::Point2& value);
bool ParseText(const tov::utf8string& text, bool& value);
inline bool ParseText(const tov::utf8string& text, uint16_t& value) { return tqcamera::ParseUInt16(text, value); }
inline bool ParseText(const tov::utf8string& text, uint32_t& value) { return tqcamera::ParseUInt32(text, value); }
inline bool ParseText(const tov::utf8string& text, float& value) { return tqcamera::ParseFloat32(text, value); }
inline bool ParseText(const tov::utf8string& text, tov::Point3& value) { return tqcamera::ParsePoint3(text, value); }
inline bool ParseText(const tov::utf8string& text, tov::Point2& value) { return tqcamera::ParsePoint2(text, value); }
bool ParseText(const tov::utf8string& text, uint64_t& value);
inline bool ParseText(const tov::utf8string& text, tov::utf8string& value) {
    value = text;
    return true;
}

// Inline: the cameras test every point they write, several a frame. A
// point's test is one sum with no branch per coordinate: v - v is +0 for
// every finite v and NaN for an infinity or a NaN, which the sum carries
// (the same answers as three std::isfinite tests).
inline bool IsFinite(float value) { return std::isfinite(value); }
inline bool IsFinite(const tov::Point3& value) {
    return (value.x - value.x) + (value.y - value.y) + (value.z - value.z) == 0.0f;
}
inline bool IsFinite(const tov::Point2& value) { return (value.x - value.x) + (value.y - value.y) == 0.0f; }

// ---- Streams.
void WriteValue(tov::DataStream& stream, bool value);
void WriteValue(tov::DataStream& stream, uint16_t value);
void WriteValue(tov::DataStream& stream, uint32_t value);
void WriteValue(tov::DataStream& stream, float value);
void WriteValue(tov::DataStream& stream, const tov::Point3& value);
void WriteValue(tov::DataStream& stream, const tov::Point2& value);
void WriteValue(tov::DataStream& stream, const tov::utf8string& value);
void WriteValue(tov::DataStream& stream, uint64_t value);
bool ReadValue(tov::DataStream& stream, uint64_t& value);
bool ReadValue(tov::DataStream& stream, bool& value);
bool ReadValue(tov::DataStream& stream, uint16_t& value);
bool ReadValue(tov::DataStream& stream, uint32_t& value);
bool ReadValue(tov::DataStream& stream, float& value);
bool ReadValue(tov::DataStream& stream, tov::Point3& value);
bool ReadValue(tov::DataStream& stream, tov::Point2& value);
bool ReadValue(tov::DataStream& stream, tov::utf8string& value);
// Bytes left between the position and the written size.
uint32_t BytesLeft(const tov::DataStream& stream);
bool SkipBytes(tov::DataStream& stream, uint32_t count);
inline bool SkipValue(tov::DataStream& stream, const bool&) { return SkipBytes(stream, 1); }
inline bool SkipValue(tov::DataStream& stream, const uint16_t&) { return SkipBytes(stream, 2); }
inline bool SkipValue(tov::DataStream& stream, const uint32_t&) { return SkipBytes(stream, 4); }
inline bool SkipValue(tov::DataStream& stream, const float&) { return SkipBytes(stream, 4); }
inline bool SkipValue(tov::DataStream& stream, const tov::Point3&) { return SkipBytes(stream, 12); }
inline bool SkipValue(tov::DataStream& stream, const tov::Point2&) { return SkipBytes(stream, 8); }
inline bool SkipValue(tov::DataStream& stream, const tov::utf8string&) { return stream.SkipString(); }
inline bool SkipValue(tov::DataStream& stream, const uint64_t&) { return SkipBytes(stream, 8); }

template <typename T>
constexpr uint32_t kDataTypeOf = 0;
template <>
inline constexpr uint32_t kDataTypeOf<bool> = 0xF0000001;
template <>
inline constexpr uint32_t kDataTypeOf<uint16_t> = 0xF0000006;
template <>
inline constexpr uint32_t kDataTypeOf<uint32_t> = 0xF0000008;
template <>
inline constexpr uint32_t kDataTypeOf<float> = 0xF000000B;
template <>
inline constexpr uint32_t kDataTypeOf<tov::Point3> = 0xF000000F;
template <>
inline constexpr uint32_t kDataTypeOf<tov::Point2> = 0xF000000E;
template <>
inline constexpr uint32_t kDataTypeOf<tov::utf8string> = 0xF000000D;
// Entity references (tun::EntityID).
template <>
inline constexpr uint32_t kDataTypeOf<uint64_t> = 0x00004BA1;

}  // namespace tqcamera

// A scalar property held in a field of the component; with a setter, every
// store (value, text, default, stream) goes through it.
template <typename Component, typename T>
class TQCameraFieldAccessor final : public tun::PropertyAccessor {
public:
    using Field = T Component::*;
    using Setter = void (Component::*)(T);
    explicit TQCameraFieldAccessor(Field field, Setter setter = nullptr)
        : m_field(field), m_setter(setter) {}

    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<T*>(out) = Of(component).*m_field;
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        Store(component, *static_cast<const T*>(value));
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* component,
                               const tov::utf8string& text) override {
        T value{};
        if (!tqcamera::ParseText(text, value)) return tun::PropertyResult_TypeMismatch;
        Store(component, value);
        return tun::PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr || defaults->GetDataType(descriptor.GetID()) != kType) {
            return tun::PropertyResult_TypeMismatch;
        }
        T value{};
        const int32_t result = defaults->GetValue(descriptor.GetID(), &value);
        if (result == tun::PropertyResult_Ok) Store(component, value);
        return result;
    }
    tov::ClassID GetDataType() const override { return kType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        tqcamera::WriteValue(stream, Of(component).*m_field);
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        T value{};
        if (!tqcamera::ReadValue(stream, value)) return false;
        Store(component, value);
        return true;
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcamera::SkipValue(stream, T{});
    }

private:
    static constexpr uint32_t kType = tqcamera::kDataTypeOf<T>;
    static Component& Of(tun::IBuiltinModel* component) { return *static_cast<Component*>(component); }
    void Store(tun::IBuiltinModel* component, const T& value) {
        if (m_setter != nullptr) {
            (Of(component).*m_setter)(value);
        } else {
            Of(component).*m_field = value;
        }
    }
    Field m_field;
    Setter m_setter;
};

// Puts an accessor under its id (an id already there keeps its accessor).
template <typename Component, typename T>
void TQAddCameraField(tun::PropertyAccessorMap& table, tun::PropertyID id, T Component::*field,
                      void (Component::*setter)(T) = nullptr) {
    table.emplace(id, tun::PropertyAccessorPtr(new TQCameraFieldAccessor<Component, T>(field, setter)));
}

// An associative property held in a map of the component (key to value,
// keys in byte order), for String values, Point2 ranges and entity ids. Scalar reads
// and writes are refused; a Point2 that is not finite is refused where it
// enters.
template <typename Value>
class TQKeyedMapAccessorBase : public tun::PropertyAccessor {
public:
    using MapType = std::map<tov::utf8string, Value>;
    int32_t GetValue(tun::IBuiltinModel*, void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_NotScalar; }
    int32_t SetValueFromString(tun::IBuiltinModel*, const tov::utf8string&) override {
        return tun::PropertyResult_NotScalar;
    }
    int32_t GetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key, void* out) override;
    int32_t SetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                          const void* value) override;
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                                    const tov::utf8string& text) override;
    int32_t ResetToDefault(tun::IBuiltinModel* component, const tun::PropertyDescriptor& descriptor) override;
    tov::ClassID GetDataType() const override;
    int32_t GetCount(tun::IBuiltinModel* component, uint32_t& count) override;
    int32_t GetKeys(tun::IBuiltinModel* component, tun::PropertyKeyList& keys) override;
    int32_t GetNextKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                       tov::utf8string& next) override;
    int32_t RemoveKey(tun::IBuiltinModel* component, const tov::utf8string& key) override;
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override;
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override;
    bool Skip(tun::IBuiltinModel* component, tov::DataStream& stream) override;

protected:
    virtual MapType& Of(tun::IBuiltinModel* component) = 0;
};

extern template class TQKeyedMapAccessorBase<tov::utf8string>;
extern template class TQKeyedMapAccessorBase<tov::Point2>;
extern template class TQKeyedMapAccessorBase<uint64_t>;

template <typename Component, typename Value>
class TQKeyedMapAccessor final : public TQKeyedMapAccessorBase<Value> {
public:
    using Field = typename TQKeyedMapAccessorBase<Value>::MapType Component::*;
    explicit TQKeyedMapAccessor(Field field) : m_field(field) {}

private:
    typename TQKeyedMapAccessorBase<Value>::MapType& Of(tun::IBuiltinModel* component) override {
        return static_cast<Component*>(component)->*m_field;
    }
    Field m_field;
};

using TQTextMap = std::map<tov::utf8string, tov::utf8string>;
template <typename Component>
using TQTextMapAccessor = TQKeyedMapAccessor<Component, tov::utf8string>;
using TQRangeMap = std::map<tov::utf8string, tov::Point2>;
template <typename Component>
using TQRangeMapAccessor = TQKeyedMapAccessor<Component, tov::Point2>;
using TQEntityMap = std::map<tov::utf8string, uint64_t>;
template <typename Component>
using TQEntityMapAccessor = TQKeyedMapAccessor<Component, uint64_t>;

// ---- Tables released at shutdown.
// Files a clear function for a process-wide table; the music service's
// shutdown runs them all in registration order and forgets them.
using TQTableClearFunction = void (*)(void* table);
void TQRegisterPropertyTable(void* table, TQTableClearFunction clear);
template <typename Map>
void TQRegisterPropertyTable(Map& table) {
    TQRegisterPropertyTable(&table, [](void* map) { static_cast<Map*>(map)->clear(); });
}
void TQClearRegisteredPropertyTables();
size_t TQRegisteredPropertyTableCount();

// A class's behaviour handlers by behaviour id.
template <typename Component>
using TQCameraBehaviorTable = std::map<tun::BehaviorID, void (Component::*)(tov::DataStream*)>;

// Runs the handler of the descriptor's id; false when the table has none.
template <typename Component>
bool TQInvokeBehavior(Component& component, const TQCameraBehaviorTable<Component>& table,
                      const tun::BehaviorDescriptor* descriptor, tov::DataStream* arguments) {
    if (descriptor == nullptr) return false;
    const auto found = table.find(descriptor->GetID());
    if (found == table.end()) return false;
    (component.*(found->second))(arguments);
    return true;
}
