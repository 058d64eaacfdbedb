/*
 * Implements the copy, file, comparison and debug side of a bool key array, leaving the work on
 * the keys to m_kStore. The overrides run the KyObject part first and the store second, and
 * loading must keep the order of saving or the store would start reading at the wrong byte.
 */
#include "engine/animation/keys/KyBoolData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBoolData, KyObject)

KyPointer<KyBoolData> KyBoolData::CopyRange(float start, float end) const {
    // Made before the keys are cut out, so a failed allocation returns with no key array left to
    // free.
    KyPointer<KyBoolData> copy = new (std::nothrow) KyBoolData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    m_kStore.CopyRange(start, end, keys, count);
    copy->SetKeys(keys, count, m_kStore.m_eType);
    return copy;
}

void KyBoolData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    m_kStore.Load(stream, false, "KyBoolData");
}

void KyBoolData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kStore.Save(stream);
}

bool KyBoolData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyBoolData>(other);
    return data != nullptr && m_kStore.IsEqual(data->m_kStore);
}

void KyBoolData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBoolData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumKeys", m_kStore.m_uiNumKeys));
}
