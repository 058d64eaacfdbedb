/*
 * Wraps one float key store as an engine object: loading, saving, comparing and debug output run
 * the base class's part first and then the store's.
 */
#include "engine/animation/keys/KyFloatData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyFloatData, KyObject)

KyPointer<KyFloatData> KyFloatData::CopyRange(float start, float end) const {
    // The object is allocated before the keys are cut, so a failed allocation leaves no key array
    // without an owner. An empty store gives an object without keys.
    KyPointer<KyFloatData> copy = new (std::nothrow) KyFloatData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    m_kStore.CopyRange(start, end, keys, count);
    copy->SetKeys(keys, count, m_kStore.m_eType);
    return copy;
}

void KyFloatData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // A refused record leaves the store empty, and the object then simply has no keys.
    m_kStore.Load(stream, true, "KyFloatData");
}

void KyFloatData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kStore.Save(stream);
}

bool KyFloatData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyFloatData>(other);
    return data != nullptr && m_kStore.IsEqual(data->m_kStore);
}

void KyFloatData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyFloatData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumKeys", m_kStore.m_uiNumKeys));
}
