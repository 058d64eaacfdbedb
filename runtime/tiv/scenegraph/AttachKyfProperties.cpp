// The attachment property types.
#include "runtime/tiv/scenegraph/AttachKyfProperties.h"

#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyValueRules.h"
#include "tov/Streams/DataStream.h"

namespace rules = tun::property_rules;
using tun::AttachKyfData;

void WriteAttachKyfData(tov::DataStream& stream, const AttachKyfData& value) {
    rules::ValueRules<tun::StringType>::Write(stream, value.attachPoint);
    rules::ValueRules<tun::AssetIDType>::Write(stream, value.asset);
    rules::ValueRules<tun::Point3Type>::Write(stream, value.offset);
    rules::ValueRules<tun::Point3Type>::Write(stream, value.rotation);
    stream.WriteFloat32(value.scale);
}

bool ReadAttachKyfData(tov::DataStream& stream, AttachKyfData& value) {
    AttachKyfData read;
    if (!rules::ValueRules<tun::StringType>::Read(stream, read.attachPoint) ||
        !rules::ValueRules<tun::AssetIDType>::Read(stream, read.asset) ||
        !rules::ValueRules<tun::Point3Type>::Read(stream, read.offset) ||
        !rules::ValueRules<tun::Point3Type>::Read(stream, read.rotation) ||
        !stream.ReadFloat32(read.scale)) {
        return false;
    }
    value = read;
    return true;
}

bool SkipAttachKyfData(tov::DataStream& stream) {
    AttachKyfData ignored;
    return ReadAttachKyfData(stream, ignored);
}

//===--- The scalar property --------------------------------------------===//

tun::IProperty* AttachedKyfAssetProperty::Create() {
    return tov::NewObject<AttachedKyfAssetProperty>();
}

int32_t AttachedKyfAssetProperty::GetValue(tun::PropertyID, void* out) {
    *static_cast<AttachKyfData*>(out) = m_value;
    return tun::PropertyResult_Ok;
}

int32_t AttachedKyfAssetProperty::SetValue(tun::PropertyID, const void* value) {
    const auto& given = *static_cast<const AttachKyfData*>(value);
    if (given.IsEqual(m_value)) return tun::PropertyResult_Unchanged;
    m_value = given;
    return tun::PropertyResult_Ok;
}

int32_t AttachedKyfAssetProperty::SetValueFromString(tun::PropertyID id,
                                                     const tov::utf8string& text) {
    AttachKyfData parsed;
    if (!parsed.FromString(text)) return tun::PropertyResult_TypeMismatch;
    SetValue(id, &parsed);
    return tun::PropertyResult_Ok;
}

tun::IProperty* AttachedKyfAssetProperty::Clone() const {
    return tov::NewObject<AttachedKyfAssetProperty>(m_value);
}

void AttachedKyfAssetProperty::Write(tun::PropertyID, tov::DataStream& stream) {
    WriteAttachKyfData(stream, m_value);
}

bool AttachedKyfAssetProperty::Read(tun::PropertyID, tov::DataStream& stream) {
    ReadAttachKyfData(stream, m_value);
    return true;
}

bool AttachedKyfAssetProperty::SkipValue(tun::PropertyID, tov::DataStream& stream) {
    SkipAttachKyfData(stream);
    return true;
}

bool AttachedKyfAssetProperty::Equals(const tun::IProperty* other) const {
    if (other == this) return true;
    if (other == nullptr || other->GetPropertyClassID() != kClassID) return false;
    return static_cast<const AttachedKyfAssetProperty*>(other)->m_value.IsEqual(m_value);
}

//===--- The keyed property ---------------------------------------------===//

tun::IProperty* AssocAttachedKyfAssetProperty::Create() {
    return tov::NewObject<AssocAttachedKyfAssetProperty>();
}

int32_t AssocAttachedKyfAssetProperty::GetValueByKey(tun::PropertyID, const tov::utf8string& key,
                                                     void* out) {
    auto found = m_values.find(key);
    if (found == m_values.end()) return tun::PropertyResult_KeyNotFound;
    *static_cast<AttachKyfData*>(out) = found->second;
    return tun::PropertyResult_Ok;
}

int32_t AssocAttachedKyfAssetProperty::SetValueByKey(tun::PropertyID, const tov::utf8string& key,
                                                     const void* value) {
    const auto& given = *static_cast<const AttachKyfData*>(value);
    auto found = m_values.find(key);
    if (found != m_values.end() && found->second.IsEqual(given))
        return tun::PropertyResult_Unchanged;
    m_values[key] = given;
    return tun::PropertyResult_Ok;
}

int32_t AssocAttachedKyfAssetProperty::SetValueFromStringByKey(tun::PropertyID id,
                                                               const tov::utf8string& key,
                                                               const tov::utf8string& text) {
    AttachKyfData parsed;
    if (!parsed.FromString(text)) return tun::PropertyResult_TypeMismatch;
    SetValueByKey(id, key, &parsed);
    return tun::PropertyResult_Ok;
}

int32_t AssocAttachedKyfAssetProperty::GetCount(tun::PropertyID, uint32_t& count) {
    count = static_cast<uint32_t>(m_values.size());
    return tun::PropertyResult_Ok;
}

int32_t AssocAttachedKyfAssetProperty::GetKeys(tun::PropertyID, tun::PropertyKeyList& keys) {
    keys.clear();
    for (const auto& [key, value] : m_values) keys.push_back(key);
    return tun::PropertyResult_Ok;
}

int32_t AssocAttachedKyfAssetProperty::GetNextKey(tun::PropertyID, const tov::utf8string& key,
                                                  tov::utf8string& next) {
    if (key.empty()) {
        next = m_values.empty() ? tov::utf8string() : m_values.begin()->first;
        return tun::PropertyResult_Ok;
    }
    auto found = m_values.find(key);
    if (found == m_values.end()) return tun::PropertyResult_KeyNotFound;
    ++found;
    next = found != m_values.end() ? found->first : tov::utf8string();
    return tun::PropertyResult_Ok;
}

int32_t AssocAttachedKyfAssetProperty::RemoveKey(tun::PropertyID, const tov::utf8string& key) {
    return m_values.erase(key) != 0 ? tun::PropertyResult_Ok : tun::PropertyResult_KeyNotFound;
}

tun::IProperty* AssocAttachedKyfAssetProperty::Clone() const {
    auto* copy = tov::NewObject<AssocAttachedKyfAssetProperty>();
    if (copy != nullptr) copy->m_values = m_values;
    return copy;
}

void AssocAttachedKyfAssetProperty::Write(tun::PropertyID, tov::DataStream& stream) {
    stream.WriteUInt32(static_cast<uint32_t>(m_values.size()));
    for (const auto& [key, value] : m_values) {
        rules::ValueRules<tun::StringType>::Write(stream, key);
        WriteAttachKyfData(stream, value);
    }
}

bool AssocAttachedKyfAssetProperty::Read(tun::PropertyID, tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        tov::utf8string key;
        AttachKyfData value;
        if (!rules::ValueRules<tun::StringType>::Read(stream, key) ||
            !ReadAttachKyfData(stream, value))
            break;
        m_values[key] = value;
    }
    return true;
}

bool AssocAttachedKyfAssetProperty::SkipValue(tun::PropertyID, tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return true;
    for (uint32_t i = 0; i < count; ++i)
        if (!rules::ValueRules<tun::StringType>::Skip(stream) || !SkipAttachKyfData(stream)) break;
    return true;
}

bool AssocAttachedKyfAssetProperty::Equals(const tun::IProperty* other) const {
    if (other == this) return true;
    if (other == nullptr || other->GetPropertyClassID() != kClassID) return false;
    const auto& theirs = static_cast<const AssocAttachedKyfAssetProperty*>(other)->m_values;
    if (theirs.size() != m_values.size()) return false;
    auto a = m_values.begin();
    for (auto b = theirs.begin(); b != theirs.end(); ++a, ++b)
        if (a->first != b->first || !a->second.IsEqual(b->second)) return false;
    return true;
}

bool RegisterAttachKyfPropertyTypes(tun::FlatModelManager& models) {
    const bool scalar = models.RegisterPropertyType(AttachedKyfAssetProperty::kTypeName,
                                                    AttachedKyfAssetProperty::kClassID,
                                                    &AttachedKyfAssetProperty::Create);
    const bool keyed = models.RegisterPropertyType(AssocAttachedKyfAssetProperty::kTypeName,
                                                   AssocAttachedKyfAssetProperty::kClassID,
                                                   &AssocAttachedKyfAssetProperty::Create);
    return scalar && keyed;
}
