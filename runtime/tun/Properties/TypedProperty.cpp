// The scalar property classes over the value rules of their type.
#include "runtime/tun/Properties/TypedProperty.h"

#include "runtime/tun/Properties/PropertyValueRules.h"

namespace tun {

// The default comes from the type's rule and not from Value(), because an EntityRef starts at
// 0xF000000000000000 and not at 0.
template <typename Tag>
TypedProperty<Tag>::TypedProperty() : m_value(property_rules::ValueRules<Tag>::Default()) {}

template <typename Tag>
IProperty* TypedProperty<Tag>::Create() {
    return tov::NewObject<TypedProperty<Tag>>();
}

// The value is assigned, not constructed, so out must point to a live object of the type, such as
// an existing utf8string for String.
template <typename Tag>
int32_t TypedProperty<Tag>::GetValue(PropertyID, void* out) {
    *static_cast<Value*>(out) = m_value;
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t TypedProperty<Tag>::SetValue(PropertyID, const void* value) {
    // Nothing checks the pointed-to type; the caller must pass exactly the tag's Value.
    const Value& given = *static_cast<const Value*>(value);
    if (property_rules::ValueRules<Tag>::Equal(given, m_value)) return PropertyResult_Unchanged;
    m_value = given;
    return PropertyResult_Ok;
}

// The text is converted into a local copy, so a refused text leaves the stored value alone. For an
// AssetID, a text equal to the stored URN answers Ok while the old flag and value stay.
template <typename Tag>
int32_t TypedProperty<Tag>::SetValueFromString(PropertyID id, const tov::utf8string& text) {
    Value converted = m_value;
    if (!property_rules::ValueRules<Tag>::FromText(text, converted)) {
        return PropertyResult_TypeMismatch;
    }
    // A text that gives the stored value still counts as written.
    SetValue(id, &converted);
    return PropertyResult_Ok;
}

template <typename Tag>
IProperty* TypedProperty<Tag>::Clone() const {
    return tov::NewObject<TypedProperty<Tag>>(m_value);
}

template <typename Tag>
void TypedProperty<Tag>::Write(PropertyID, tov::DataStream& stream) {
    property_rules::ValueRules<Tag>::Write(stream, m_value);
}

template <typename Tag>
bool TypedProperty<Tag>::Read(PropertyID, tov::DataStream& stream) {
    // The rule's answer is dropped, so a short stream also gives true: an SInt32 keeps its value,
    // while a Point3 with 8 bytes left takes two components and keeps the third.
    property_rules::ValueRules<Tag>::Read(stream, m_value);
    return true;
}

template <typename Tag>
bool TypedProperty<Tag>::SkipValue(PropertyID, tov::DataStream& stream) {
    // Must pass over exactly what Write produces, or the next property would be read from the
    // wrong position.
    property_rules::ValueRules<Tag>::Skip(stream);
    return true;
}

template <typename Tag>
bool TypedProperty<Tag>::Equals(const IProperty* other) const {
    // A property holding NaN equals itself through this test, but not its own clone.
    if (other == this) return true;
    if (other == nullptr || other->GetPropertyClassID() != Tag::kClassID) return false;
    // Only this class reports this property class id.
    const auto* typed = static_cast<const TypedProperty<Tag>*>(other);
    return property_rules::ValueRules<Tag>::Equal(m_value, typed->m_value);
}

template <typename Tag>
bool TypedProperty<Tag>::AssignValue(const IProperty* other) {
    if (other == nullptr || other->GetPropertyClassID() != Tag::kClassID) return false;
    // Copies without asking the equality rule, so an AssetID with the same URN still takes over
    // the other flag and value, unlike in SetValue.
    if (other != this) m_value = static_cast<const TypedProperty<Tag>*>(other)->m_value;
    return true;
}

// The bodies live in this source, so each type needs a line here, its extern twin in the header
// and a ValueRules specialization.
template class TypedProperty<BooleanType>;
template class TypedProperty<CharType>;
template class TypedProperty<SInt16Type>;
template class TypedProperty<UInt16Type>;
template class TypedProperty<SInt32Type>;
template class TypedProperty<UInt32Type>;
template class TypedProperty<SInt64Type>;
template class TypedProperty<UInt64Type>;
template class TypedProperty<Float32Type>;
template class TypedProperty<Float64Type>;
template class TypedProperty<StringType>;
template class TypedProperty<EntityRefType>;
template class TypedProperty<Point2Type>;
template class TypedProperty<Point3Type>;
template class TypedProperty<Matrix3Type>;
template class TypedProperty<ColorType>;
template class TypedProperty<ColorAType>;
template class TypedProperty<AssetIDType>;

}  // namespace tun
