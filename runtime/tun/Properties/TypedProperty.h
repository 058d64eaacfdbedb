// The scalar property classes: one value of one of the eighteen value types.
#pragma once

#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace tun {

// Implements the scalar and class operations; the keyed operations keep the
// shared bodies (answer 8).
template <typename Tag>
class TypedProperty final : public IProperty {
public:
    using Value = typename Tag::Value;

    // Holding the type's default value.
    TypedProperty();
    explicit TypedProperty(const Value& value) : m_value(value) {}

    // The creation function kept by type name; null when memory is exhausted.
    static IProperty* Create();

    int32_t GetValue(PropertyID id, void* out) override;
    // AssetID: an equal URN answers 14 and keeps the stored flag and value.
    int32_t SetValue(PropertyID id, const void* value) override;
    int32_t SetValueFromString(PropertyID id, const tov::utf8string& text) override;
    tov::ClassID GetPropertyClassID() const override { return Tag::kClassID; }
    tov::ClassID GetDataType(PropertyID) const override { return Tag::kDataType; }
    IProperty* Clone() const override;
    void Write(PropertyID id, tov::DataStream& stream) override;
    bool Read(PropertyID id, tov::DataStream& stream) override;
    bool SkipValue(PropertyID id, tov::DataStream& stream) override;
    bool Equals(const IProperty* other) const override;
    bool AssignValue(const IProperty* other) override;
    void* GetValueStorage(tov::ClassID dataType) override {
        return dataType == Tag::kDataType ? &m_value : nullptr;
    }

    // Typed access for native code that knows the class.
    const Value& Get() const { return m_value; }

private:
    Value m_value;
};

// The value types whose stored value an owner may compare and assign in
// place of SetValue: their rule's equality is the value's operator==
// (component by component, IEEE), so a write in place answers as SetValue.
template <typename Tag>
inline constexpr bool kPlainStoredValue = false;
template <>
inline constexpr bool kPlainStoredValue<Point3Type> = true;

extern template class TypedProperty<BooleanType>;
extern template class TypedProperty<CharType>;
extern template class TypedProperty<SInt16Type>;
extern template class TypedProperty<UInt16Type>;
extern template class TypedProperty<SInt32Type>;
extern template class TypedProperty<UInt32Type>;
extern template class TypedProperty<SInt64Type>;
extern template class TypedProperty<UInt64Type>;
extern template class TypedProperty<Float32Type>;
extern template class TypedProperty<Float64Type>;
extern template class TypedProperty<StringType>;
extern template class TypedProperty<EntityRefType>;
extern template class TypedProperty<Point2Type>;
extern template class TypedProperty<Point3Type>;
extern template class TypedProperty<Matrix3Type>;
extern template class TypedProperty<ColorType>;
extern template class TypedProperty<ColorAType>;
extern template class TypedProperty<AssetIDType>;

}  // namespace tun
