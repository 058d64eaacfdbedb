// Default values and the validity and equality of property descriptors.
#include "runtime/tun/Models/PropertyDescriptor.h"

#include "runtime/tun/Models/ModelTraits.h"

namespace tun {

int32_t PropertyDescriptor::SetDefaultValue(const IProperty* value) {
    if (m_default != nullptr) return DefaultValue_AlreadySet;
    if (value == nullptr || value->GetPropertyClassID() != m_propertyClassId ||
        value->GetDataType(m_id) != m_dataType) {
        return DefaultValue_Mismatch;
    }
    IProperty* copy = value->Clone();
    if (copy == nullptr) return DefaultValue_Mismatch;
    m_default.reset(copy);
    return DefaultValue_Stored;
}

bool PropertyDescriptor::IsValid() const {
    if (m_propertyClassId == 0 || m_dataType == 0 || m_id == 0 || m_name.empty()) return false;
    if (m_default == nullptr || m_default->GetPropertyClassID() != m_propertyClassId ||
        m_default->GetDataType(m_id) != m_dataType) {
        return false;
    }
    const uint32_t builtin = PropertyTrait_FromBuiltinModel | PropertyTrait_FromReplicaBuiltinModel;
    return (m_traits & builtin) == 0 || !m_source.empty();
}

bool PropertyDescriptor::Equals(const PropertyDescriptor* other) const {
    if (other == this) return true;
    if (other == nullptr) return false;
    if (m_propertyClassId != other->m_propertyClassId || m_name != other->m_name ||
        m_dataType != other->m_dataType || m_id != other->m_id || m_typeName != other->m_typeName ||
        m_source != other->m_source || m_traits != other->m_traits ||
        m_replicationGroups != other->m_replicationGroups) {
        return false;
    }
    if (m_default == nullptr || other->m_default == nullptr) {
        return m_default == nullptr && other->m_default == nullptr;
    }
    return m_default->Equals(other->m_default.get());
}

}  // namespace tun
