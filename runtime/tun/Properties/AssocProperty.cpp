// The associative property classes: ordered maps whose values follow the
// rules of the scalar twin.
#include "runtime/tun/Properties/AssocProperty.h"

#include <iterator>

#include "runtime/tun/Properties/PropertyValueRules.h"

namespace tun {

template <typename Tag>
IProperty* AssocProperty<Tag>::Create() {
    return tov::NewObject<AssocProperty<Tag>>();
}

template <typename Tag>
int32_t AssocProperty<Tag>::GetValueByKey(PropertyID, const tov::utf8string& key, void* out) {
    auto found = m_map.find(key);
    if (found == m_map.end()) return PropertyResult_KeyNotFound;
    *static_cast<Value*>(out) = found->second;
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t AssocProperty<Tag>::SetValueByKey(PropertyID, const tov::utf8string& key,
                                          const void* value) {
    const Value& given = *static_cast<const Value*>(value);
    // Keys often come in their own order (a saved set read back, a set
    // filled by a counting loop): one past the last goes at the end at
    // once, where the search would compare texts down the whole tree.
    if (m_map.empty() || m_map.key_comp()(std::prev(m_map.end())->first, key)) {
        m_map.emplace_hint(m_map.end(), key, given);
        return PropertyResult_Ok;
    }
    auto found = m_map.lower_bound(key);
    if (found == m_map.end() || found->first != key) {
        m_map.emplace_hint(found, key, given);
        return PropertyResult_Ok;
    }
    if (property_rules::ValueRules<Tag>::Equal(given, found->second)) {
        return PropertyResult_Unchanged;
    }
    found->second = given;
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t AssocProperty<Tag>::SetValueFromStringByKey(PropertyID id, const tov::utf8string& key,
                                                    const tov::utf8string& text) {
    auto found = m_map.find(key);
    Value converted =
        found != m_map.end() ? found->second : property_rules::ValueRules<Tag>::Default();
    if (!property_rules::ValueRules<Tag>::FromText(text, converted)) {
        return PropertyResult_TypeMismatch;
    }
    SetValueByKey(id, key, &converted);
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t AssocProperty<Tag>::GetCount(PropertyID, uint32_t& count) {
    count = static_cast<uint32_t>(m_map.size());
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t AssocProperty<Tag>::GetKeys(PropertyID, PropertyKeyList& keys) {
    keys.clear();
    keys.reserve(m_map.size());
    for (const auto& entry : m_map) keys.push_back(entry.first);
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t AssocProperty<Tag>::GetNextKey(PropertyID, const tov::utf8string& key,
                                       tov::utf8string& next) {
    // Looked up afresh on every call: there is no iterator state to go stale.
    typename Map::const_iterator following;
    if (key.empty()) {
        following = m_map.begin();
    } else {
        auto found = m_map.find(key);
        if (found == m_map.end()) return PropertyResult_KeyNotFound;
        following = std::next(found);
    }
    if (following == m_map.end()) {
        next.clear();
    } else {
        next = following->first;
    }
    return PropertyResult_Ok;
}

template <typename Tag>
int32_t AssocProperty<Tag>::RemoveKey(PropertyID, const tov::utf8string& key) {
    return m_map.erase(key) != 0 ? PropertyResult_Ok : PropertyResult_KeyNotFound;
}

template <typename Tag>
IProperty* AssocProperty<Tag>::Clone() const {
    AssocProperty<Tag>* copy = tov::NewObject<AssocProperty<Tag>>();
    if (copy != nullptr) copy->m_map = m_map;
    return copy;
}

template <typename Tag>
void AssocProperty<Tag>::Write(PropertyID, tov::DataStream& stream) {
    stream.WriteUInt32(static_cast<uint32_t>(m_map.size()));
    for (const auto& entry : m_map) {
        stream.WriteString(entry.first);
        property_rules::ValueRules<Tag>::Write(stream, entry.second);
    }
}

template <typename Tag>
bool AssocProperty<Tag>::Read(PropertyID, tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return true;
    // The count is outside input: the loop ends at the first entry that is
    // not all there, however large the count claims to be.
    for (uint32_t i = 0; i < count; ++i) {
        tov::utf8string key;
        if (!property_rules::ReadText(stream, key)) break;
        Value value = property_rules::ValueRules<Tag>::Default();
        if (!property_rules::ValueRules<Tag>::Read(stream, value)) break;
        m_map.insert_or_assign(std::move(key), std::move(value));
    }
    return true;
}

template <typename Tag>
bool AssocProperty<Tag>::SkipValue(PropertyID, tov::DataStream& stream) {
    uint32_t count = 0;
    if (!stream.ReadUInt32(count)) return true;
    for (uint32_t i = 0; i < count; ++i) {
        if (!property_rules::SkipText(stream) || !property_rules::ValueRules<Tag>::Skip(stream)) {
            break;
        }
    }
    return true;
}

template <typename Tag>
bool AssocProperty<Tag>::Equals(const IProperty* other) const {
    if (other == this) return true;
    if (other == nullptr || other->GetPropertyClassID() != Tag::kAssocClassID) return false;
    const Map& theirs = static_cast<const AssocProperty<Tag>*>(other)->m_map;
    if (theirs.size() != m_map.size()) return false;
    auto mine = m_map.begin();
    for (auto it = theirs.begin(); it != theirs.end(); ++it, ++mine) {
        if (it->first != mine->first) return false;
        if (!property_rules::ValueRules<Tag>::Equal(mine->second, it->second)) return false;
    }
    return true;
}

template <typename Tag>
bool AssocProperty<Tag>::AssignValue(const IProperty* other) {
    if (other == nullptr || other->GetPropertyClassID() != Tag::kAssocClassID) return false;
    if (other != this) m_map = static_cast<const AssocProperty<Tag>*>(other)->m_map;
    return true;
}

template class AssocProperty<BooleanType>;
template class AssocProperty<CharType>;
template class AssocProperty<SInt16Type>;
template class AssocProperty<UInt16Type>;
template class AssocProperty<SInt32Type>;
template class AssocProperty<UInt32Type>;
template class AssocProperty<SInt64Type>;
template class AssocProperty<UInt64Type>;
template class AssocProperty<Float32Type>;
template class AssocProperty<Float64Type>;
template class AssocProperty<StringType>;
template class AssocProperty<EntityRefType>;
template class AssocProperty<Point2Type>;
template class AssocProperty<Point3Type>;
template class AssocProperty<Matrix3Type>;
template class AssocProperty<ColorType>;
template class AssocProperty<ColorAType>;
template class AssocProperty<AssetIDType>;

}  // namespace tun
