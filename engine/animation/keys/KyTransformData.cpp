#include "engine/animation/keys/KyTransformData.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyTransformData, KyObject)

KyPointer<KyTransformData> KyTransformData::CopyRange(float start, float end) const {
    KyPointer<KyTransformData> copy = new (std::nothrow) KyTransformData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    m_kRot.CopyRange(start, end, keys, count);
    copy->SetRotKeys(keys, count, m_kRot.m_eType);
    m_kPos.CopyRange(start, end, keys, count);
    copy->SetPosKeys(keys, count, m_kPos.m_eType);
    m_kScale.CopyRange(start, end, keys, count);
    copy->SetScaleKeys(keys, count, m_kScale.m_eType);
    return copy;
}

void KyTransformData::EnsureKeysAtEnds(float start, float end) {
    m_kRot.EnsureKeysAtEnds(start, end);
    m_kPos.EnsureKeysAtEnds(start, end);
    m_kScale.EnsureKeysAtEnds(start, end);
}

void KyTransformData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    if (m_kRot.Load(stream, false, "KyTransformData") &&
        m_kPos.Load(stream, false, "KyTransformData") &&
        m_kScale.Load(stream, false, "KyTransformData"))
        return;
    m_kRot.Release();
    m_kPos.Release();
    m_kScale.Release();
}

void KyTransformData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kRot.Save(stream);
    m_kPos.Save(stream);
    m_kScale.Save(stream);
}

bool KyTransformData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyTransformData>(other);
    return data != nullptr && m_kRot.IsEqual(data->m_kRot) && m_kPos.IsEqual(data->m_kPos) &&
           m_kScale.IsEqual(data->m_kScale);
}

void KyTransformData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyTransformData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiNumRotKeys", m_kRot.m_uiNumKeys));
    strings.Add(KyGetDebugStringUInt("m_uiNumPosKeys", m_kPos.m_uiNumKeys));
    strings.Add(KyGetDebugStringUInt("m_uiNumScaleKeys", m_kScale.m_uiNumKeys));
}
