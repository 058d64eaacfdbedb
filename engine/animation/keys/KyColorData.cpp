/*
 * Implements the copy, file, comparison and debug side of a colour key array on top of m_kStore.
 * Loading and saving both handle the KyObject part before the store, and the two orders must stay
 * matched.
 */
#include "engine/animation/keys/KyColorData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyColorData, KyObject)

KyPointer<KyColorData> KyColorData::CopyRange(float start, float end) const {
    KyPointer<KyColorData> copy = new (std::nothrow) KyColorData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    m_kStore.CopyRange(start, end, keys, count);
    // SetKeys takes the array over, so it is not freed here; the key type must go along, since it
    // decides how the records are read.
    copy->SetKeys(keys, count, m_kStore.m_eType);
    return copy;
}

void KyColorData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    m_kStore.Load(stream, false, "KyColorData");
}

void KyColorData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kStore.Save(stream);
}

bool KyColorData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyColorData>(other);
    // The cast gives null for an object of another class, so the test must precede the access to
    // its store.
    return data != nullptr && m_kStore.IsEqual(data->m_kStore);
}

void KyColorData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyColorData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumKeys", m_kStore.m_uiNumKeys));
}
