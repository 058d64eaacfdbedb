/*
 * Samples a colour over time and stores the result in m_kColorValue, which is also the constant
 * pose when there are no keys. A red component of -FLT_MAX marks the value as invalid. Update
 * samples at most once for a given time and then answers from the stored colour; Collapse and
 * SetPoseValue drop the key data and leave the colour alone. The data object may be shared with
 * clones, but the search index is kept per interpolator.
 */
#include "engine/animation/curves/KyColorInterpolator.h"

#include "engine/animation/keys/KyColorKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyColorInterpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyColorInterpolator)

void KyColorInterpolator::CopyMembers(KyColorInterpolator* clone, KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_kColorValue = m_kColorValue;
    clone->m_spColorData = m_spColorData;
    clone->m_uiLastIdx = m_uiLastIdx;
}

// Red alone decides, so a colour with -FLT_MAX in another component still counts as valid.
bool KyColorInterpolator::IsPoseValid() const {
    return m_kColorValue.r != -FLT_MAX;
}

bool KyColorInterpolator::Update(float time, KyObjectNET*, KyColorA& value) {
    if (time == m_fLastTime) {
        // Written even if the stored colour is the invalid marker, so callers must go by the
        // return value. The path below leaves value untouched in that case.
        value = m_kColorValue;
        return IsPoseValid();
    }
    // Without keys the stored colour stands, be it a pose or the last sample from keys since
    // cleared.
    if (m_spColorData && m_spColorData->GetNumKeys() != 0) {
        m_kColorValue = KyColorKey::GenInterp(
            time, m_spColorData->GetKeyArray(), m_spColorData->GetKeyType(),
            m_spColorData->GetNumKeys(), m_uiLastIdx, m_spColorData->GetKeyStride());
    }
    if (!IsPoseValid()) return false;
    value = m_kColorValue;
    // Reached only with a valid colour, so a failed query does not block a new attempt at the same
    // time.
    m_fLastTime = time;
    return true;
}

void KyColorInterpolator::Collapse() {
    if (!m_spColorData) return;
    const uint32_t count = m_spColorData->GetNumKeys();
    if (count == 0) {
        m_spColorData = nullptr;
        // Data without keys ends as no value at all, even if a pose or an older sample was stored.
        m_kColorValue = KyColorA{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        return;
    }
    KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
        KyAnimationKey::CONTENT_COLOR, m_spColorData->GetKeyType());
    if (constant == nullptr || !constant(m_spColorData->GetKeyArray(), count)) return;
    // Copied out before the pointer is released, which may free the array.
    m_kColorValue = static_cast<const KyColorKey*>(m_spColorData->GetKeyArray())->m_color;
    m_spColorData = nullptr;
}

void KyColorInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spColorData) m_spColorData->EnsureKeysAtEnds(start, end);
}

KyInterpolator* KyColorInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyColorInterpolator*>(Clone());
    if (clone == nullptr || !m_spColorData) return clone;
    clone->m_spColorData = m_spColorData->CopyRange(start, end);
    // The clone starts with an index into the full array, which need not fit the copied range.
    clone->m_uiLastIdx = 0;
    return clone;
}

void KyColorInterpolator::SetKeys(KyAnimationKey* keys, uint32_t count,
                                  KyAnimationKey::KeyType type) {
    if (keys == nullptr) {
        if (m_spColorData) m_spColorData->SetKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
        return;
    }
    // Existing data is refilled in place, so clones that share it get the new keys as well.
    if (!m_spColorData) m_spColorData = new (std::nothrow) KyColorData();
    if (!m_spColorData) {
        // The caller has handed the array over, so it is freed here when no data object could be
        // made.
        KyAnimationKey::GetDeleteFunction(KyAnimationKey::CONTENT_COLOR, type)(keys);
        return;
    }
    m_spColorData->SetKeys(keys, count, type);
    m_uiLastIdx = 0;
}

KyAnimationKey* KyColorInterpolator::GetKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                             uint8_t& stride) const {
    if (m_spColorData) return m_spColorData->GetKeys(count, type, stride);
    count = 0;
    type = KyAnimationKey::KEY_NONE;
    stride = 0;
    return nullptr;
}

void KyColorInterpolator::SetPoseValue(const KyColorA& value) {
    // If the keys stayed, the next sampled time would replace the pose.
    m_spColorData = nullptr;
    m_kColorValue = value;
}

void KyColorInterpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    KyLoad(stream, m_kColorValue);
    stream.ReadLinkID();
}

void KyColorInterpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    m_spColorData = KyDynamicCast<KyColorData>(stream.ResolveLinkID());
}

bool KyColorInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    // Registered along with this object, as SaveBinary stores just a link to it.
    if (m_spColorData) m_spColorData->RegisterForSave(stream);
    return true;
}

void KyColorInterpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    KySave(stream, m_kColorValue);
    stream.SaveLinkID(m_spColorData);
}

bool KyColorInterpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyColorInterpolator>(other);
    // The stored colour counts even when keys exist, so the latest sample takes part in the
    // comparison.
    if (interpolator == nullptr || !(interpolator->m_kColorValue == m_kColorValue)) return false;
    if (!m_spColorData || !interpolator->m_spColorData)
        return !m_spColorData && !interpolator->m_spColorData;
    return m_spColorData->IsEqual(interpolator->m_spColorData);
}

void KyColorInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyColorInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringColorA("m_kColorValue", m_kColorValue));
    strings.Add(KyGetDebugStringPointer("m_spColorData", m_spColorData.Get()));
}
