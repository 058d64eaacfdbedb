// The shared bodies of the scalar and keyed operations: each answers the code
// of the wrong kind of operation.
#include "runtime/tun/Properties/IProperty.h"

namespace tun {

int32_t IProperty::GetValueByKey(PropertyID, const tov::utf8string&, void*) {
    return PropertyResult_NotAssociative;
}

int32_t IProperty::GetValue(PropertyID, void*) {
    return PropertyResult_NotScalar;
}

int32_t IProperty::SetValueByKey(PropertyID, const tov::utf8string&, const void*) {
    return PropertyResult_NotAssociative;
}

int32_t IProperty::SetValue(PropertyID, const void*) {
    return PropertyResult_NotScalar;
}

int32_t IProperty::SetValueFromStringByKey(PropertyID, const tov::utf8string&,
                                           const tov::utf8string&) {
    return PropertyResult_NotAssociative;
}

int32_t IProperty::SetValueFromString(PropertyID, const tov::utf8string&) {
    return PropertyResult_NotScalar;
}

int32_t IProperty::GetCount(PropertyID, uint32_t& count) {
    count = 0;
    return PropertyResult_NotAssociative;
}

int32_t IProperty::GetKeys(PropertyID, PropertyKeyList& keys) {
    keys.clear();
    return PropertyResult_NotAssociative;
}

int32_t IProperty::GetNextKey(PropertyID, const tov::utf8string&, tov::utf8string& next) {
    next.clear();
    return PropertyResult_NotAssociative;
}

int32_t IProperty::RemoveKey(PropertyID, const tov::utf8string&) {
    return PropertyResult_NotAssociative;
}

bool IProperty::AssignValue(const IProperty*) {
    return false;
}

void* IProperty::GetValueStorage(tov::ClassID) {
    return nullptr;
}

}  // namespace tun
