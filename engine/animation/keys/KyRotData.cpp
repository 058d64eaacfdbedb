/*
 * Wraps m_kStore as an engine object: range copies, loading, saving and comparison go to the
 * store, and the base class part goes first wherever KyObject has one.
 */
#include "engine/animation/keys/KyRotData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyRotData, KyObject)

KyPointer<KyRotData> KyRotData::CopyRange(float start, float end) const {
    KyPointer<KyRotData> copy = new (std::nothrow) KyRotData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    m_kStore.CopyRange(start, end, keys, count);
    copy->SetKeys(keys, count, m_kStore.m_eType);
    return copy;
}

void KyRotData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    m_kStore.Load(stream, false, "KyRotData");
}

void KyRotData::SaveBinary(KyStream& stream) {
    // The base part is written first because LoadBinary reads it first; swapping either order
    // alone would misread the stream.
    KyObject::SaveBinary(stream);
    m_kStore.Save(stream);
}

bool KyRotData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyRotData>(other);
    // A null cast result stops the test before the store is read.
    return data != nullptr && m_kStore.IsEqual(data->m_kStore);
}

void KyRotData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyRotData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumKeys", m_kStore.m_uiNumKeys));
}
