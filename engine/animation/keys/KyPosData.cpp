/*
 * Copies, streams, compares and describes keyed data by leaving the key work to m_kStore, with the
 * KyObject step run first in the stream, equality and debug methods so that saving and loading
 * keep one order.
 */
#include "engine/animation/keys/KyPosData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyPosData, KyObject)

KyPointer<KyPosData> KyPosData::CopyRange(float start, float end) const {
    KyPointer<KyPosData> copy = new (std::nothrow) KyPosData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    // The store reports its keys through these two variables; SetKeys then gets them with the
    // source's key type, which the copy needs to read them.
    m_kStore.CopyRange(start, end, keys, count);
    copy->SetKeys(keys, count, m_kStore.m_eType);
    return copy;
}

void KyPosData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    m_kStore.Load(stream, false, "KyPosData");
}

void KyPosData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kStore.Save(stream);
}

bool KyPosData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyPosData>(other);
    return data != nullptr && m_kStore.IsEqual(data->m_kStore);
}

void KyPosData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPosData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumKeys", m_kStore.m_uiNumKeys));
}
