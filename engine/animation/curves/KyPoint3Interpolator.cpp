/*
 * Samples a point over time from shared keys, or answers a constant pose when there are none.
 * Update writes each sample into m_kPoint3Value, which therefore serves as pose value, last result
 * and validity marker at once. Collapse and SetPoseValue drop the data and leave that value to
 * answer alone. The index m_uiLastIdx carries the key search from one call to the next and goes
 * back to 0 when other keys are put in.
 */
#include "engine/animation/curves/KyPoint3Interpolator.h"

#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyPoint3Interpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyPoint3Interpolator)

void KyPoint3Interpolator::CopyMembers(KyPoint3Interpolator* clone, KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_kPoint3Value = m_kPoint3Value;
    clone->m_spPoint3Data = m_spPoint3Data;
    clone->m_uiLastIdx = m_uiLastIdx;
}

// The pose is invalid only when all three components are -FLT_MAX, so (-FLT_MAX, 0, 0) still
// counts as valid. KyQuatTransform differs: it tests x alone.
bool KyPoint3Interpolator::IsPoseValid() const {
    return !(m_kPoint3Value.x == -FLT_MAX && m_kPoint3Value.y == -FLT_MAX &&
             m_kPoint3Value.z == -FLT_MAX);
}

bool KyPoint3Interpolator::Update(float time, KyObjectNET*, KyPoint3& value) {
    // A repeated time answers from the stored value without a key search. In this branch the
    // output is written even when the value is the invalid marker, so callers must go by the
    // result.
    if (time == m_fLastTime) {
        value = m_kPoint3Value;
        return IsPoseValid();
    }
    if (m_spPoint3Data && m_spPoint3Data->GetNumKeys() != 0) {
        m_kPoint3Value = KyPoint3Key::GenInterp(
            time, m_spPoint3Data->GetKeyArray(), m_spPoint3Data->GetKeyType(),
            m_spPoint3Data->GetNumKeys(), m_uiLastIdx, m_spPoint3Data->GetKeyStride());
    }
    // With no keys the stored pose is what gets tested here. On failure neither the output nor the
    // last time changes.
    if (!IsPoseValid()) return false;
    value = m_kPoint3Value;
    m_fLastTime = time;
    return true;
}

void KyPoint3Interpolator::Collapse() {
    if (!m_spPoint3Data) return;
    const uint32_t count = m_spPoint3Data->GetNumKeys();
    if (count == 0) {
        m_spPoint3Data = nullptr;
        m_kPoint3Value = KyPoint3{-FLT_MAX, -FLT_MAX, -FLT_MAX};
        return;
    }
    KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
        KyAnimationKey::CONTENT_POINT3, m_spPoint3Data->GetKeyType());
    if (constant == nullptr || !constant(m_spPoint3Data->GetKeyArray(), count)) return;
    // The value is copied out before the pointer is dropped, since this may be the last reference
    // to the keys. Unlike KyPoint3Evaluator::Collapse, this leaves the shared data unchanged for
    // its other holders.
    m_kPoint3Value = static_cast<const KyPoint3Key*>(m_spPoint3Data->GetKeyArray())->m_value;
    m_spPoint3Data = nullptr;
}

void KyPoint3Interpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spPoint3Data) m_spPoint3Data->EnsureKeysAtEnds(start, end);
}

KyInterpolator* KyPoint3Interpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyPoint3Interpolator*>(Clone());
    if (clone == nullptr || !m_spPoint3Data) return clone;
    // The clone gets its own range of keys in place of the shared data. Its copied search index
    // may lie past the end of that range, for instance 40 where only 5 keys were kept, so it
    // restarts at 0.
    clone->m_spPoint3Data = m_spPoint3Data->CopyRange(start, end);
    clone->m_uiLastIdx = 0;
    return clone;
}

void KyPoint3Interpolator::SetKeys(KyAnimationKey* keys, uint32_t count,
                                   KyAnimationKey::KeyType type) {
    if (keys == nullptr) {
        // The data object stays, only without keys, so Update falls back to the stored value while
        // GetChannelPosed answers false.
        if (m_spPoint3Data) m_spPoint3Data->SetKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
        return;
    }
    if (!m_spPoint3Data) m_spPoint3Data = new (std::nothrow) KyPosData();
    if (!m_spPoint3Data) {
        // The call takes ownership of the array, so when no data object can be made the keys are
        // deleted here with the function for their type.
        KyAnimationKey::GetDeleteFunction(KyAnimationKey::CONTENT_POINT3, type)(keys);
        return;
    }
    m_spPoint3Data->SetKeys(keys, count, type);
    m_uiLastIdx = 0;
}

KyAnimationKey* KyPoint3Interpolator::GetKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                              uint8_t& stride) const {
    if (m_spPoint3Data) return m_spPoint3Data->GetKeys(count, type, stride);
    // Without data the outputs are still set, so a caller can read them without testing the
    // pointer first.
    count = 0;
    type = KyAnimationKey::KEY_NONE;
    stride = 0;
    return nullptr;
}

void KyPoint3Interpolator::SetPoseValue(const KyPoint3& value) {
    m_spPoint3Data = nullptr;
    m_kPoint3Value = value;
}

void KyPoint3Interpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    KyLoad(stream, m_kPoint3Value);
    // The pose value stands between the base's fields and the link, in the order SaveBinary writes
    // them. The data pointer is set only in ResolveLinks.
    stream.ReadLinkID();
}

void KyPoint3Interpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    m_spPoint3Data = KyDynamicCast<KyPosData>(stream.ResolveLinkID());
}

bool KyPoint3Interpolator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    if (m_spPoint3Data) m_spPoint3Data->RegisterForSave(stream);
    return true;
}

void KyPoint3Interpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    KySave(stream, m_kPoint3Value);
    stream.SaveLinkID(m_spPoint3Data);
}

bool KyPoint3Interpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyPoint3Interpolator>(other);
    // The stored value counts even when both have keys, and by then it is the last sample Update
    // made.
    if (interpolator == nullptr || !(interpolator->m_kPoint3Value == m_kPoint3Value)) return false;
    if (!m_spPoint3Data || !interpolator->m_spPoint3Data)
        return !m_spPoint3Data && !interpolator->m_spPoint3Data;
    return m_spPoint3Data->IsEqual(interpolator->m_spPoint3Data);
}

void KyPoint3Interpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPoint3Interpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringPoint3("m_kPoint3Value", m_kPoint3Value));
    strings.Add(KyGetDebugStringPointer("m_spPoint3Data", m_spPoint3Data.Get()));
}
