// One property of a flat model: its name, id, type, traits, replication
// groups and the default value that entities copy on their first write.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/tun/Ids.h"
#include "runtime/tun/Properties/IProperty.h"
#include "runtime/tun/RefCounted.h"
#include "tov/Object/SmartPointer.h"

namespace tun {

// Answers of PropertyDescriptor::SetDefaultValue.
enum DefaultValueResult : int32_t {
    DefaultValue_Stored = 0,
    DefaultValue_Mismatch = 1,  // another property class or data type
    DefaultValue_AlreadySet = 4,
};

class PropertyDescriptor : public RefCounted {
public:
    PropertyDescriptor(const tov::utf8string& name, PropertyID id, tov::ClassID propertyClassId)
        : m_name(name), m_propertyClassId(propertyClassId), m_id(id) {}

    const tov::utf8string& GetName() const { return m_name; }
    PropertyID GetID() const { return m_id; }
    // The model (usually a builtin model) that contributed the property; may
    // be empty.
    const tov::utf8string& GetSource() const { return m_source; }
    void SetSource(const tov::utf8string& source) { m_source = source; }
    // The file's type text, kept only for unregistered types in a tool process.
    const tov::utf8string& GetTypeName() const { return m_typeName; }
    void SetTypeName(const tov::utf8string& typeName) { m_typeName = typeName; }
    tov::ClassID GetDataType() const { return m_dataType; }
    void SetDataType(tov::ClassID dataType) { m_dataType = dataType; }
    tov::ClassID GetPropertyClassID() const { return m_propertyClassId; }
    uint32_t GetTraits() const { return m_traits; }
    void SetTraits(uint32_t traits) { m_traits = traits; }
    bool HasTrait(uint32_t mask) const { return (m_traits & mask) == mask; }
    void SetTrait(uint32_t mask, bool on) {
        m_traits = on ? (m_traits | mask) : (m_traits & ~mask);
    }
    // Bit n: ReplicationGroup n; bit 31 also for Persisted.
    uint32_t GetReplicationGroups() const { return m_replicationGroups; }
    void SetReplicationGroups(uint32_t groups) { m_replicationGroups = groups; }

    // A clone of the value is stored, once; the value must report this
    // descriptor's property class and data type.
    [[nodiscard]] int32_t SetDefaultValue(const IProperty* value);
    // The descriptor's own copy; null until set. Never written through.
    IProperty* GetDefaultValue() const { return m_default.get(); }

    // Ids, name and default present and consistent; a builtin-backed
    // property needs a source.
    bool IsValid() const;
    // Every field equal, defaults by the value's own Equals.
    bool Equals(const PropertyDescriptor* other) const;

private:
    tov::utf8string m_name;
    tov::utf8string m_source;
    tov::utf8string m_typeName;
    tov::ClassID m_dataType = 0;
    tov::ClassID m_propertyClassId = 0;
    PropertyID m_id = 0;
    uint32_t m_traits = 0;
    uint32_t m_replicationGroups = 0;
    std::unique_ptr<IProperty> m_default;
};

using PropertyDescriptorPtr = tov::SmartPointer<PropertyDescriptor>;

}  // namespace tun
