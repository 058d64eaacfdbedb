/*
 * Yields a float for a given time, either from shared key data or from a stored pose value, where
 * -FLT_MAX stands for no value. Update also writes each keyed result to the pose value, which thus
 * serves as the cache for a repeated time. Collapse and SetPoseValue make the interpolator
 * constant by dropping its data. The last key index belongs to one key array and returns to 0 when
 * SetKeys or GetSequenceInterpolator installs another.
 */
#include "engine/animation/curves/KyFloatInterpolator.h"

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyFloatInterpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyFloatInterpolator)

void KyFloatInterpolator::CopyMembers(KyFloatInterpolator* clone, KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_fFloatValue = m_fFloatValue;
    // The key data are shared with the clone, while the pose value and key index are its own from
    // here on.
    clone->m_spFloatData = m_spFloatData;
    clone->m_uiLastIdx = m_uiLastIdx;
}

bool KyFloatInterpolator::IsPoseValid() const {
    return m_fFloatValue != -FLT_MAX;
}

bool KyFloatInterpolator::Update(float time, KyObjectNET*, float& value) {
    // The exact comparison is enough, as it only has to catch the same time being asked for again.
    if (time == m_fLastTime) {
        value = m_fFloatValue;
        return IsPoseValid();
    }
    // Without keys the stored pose value is left alone and becomes the result for any time.
    if (m_spFloatData && m_spFloatData->GetNumKeys() != 0) {
        m_fFloatValue = KyFloatKey::GenInterp(
            time, m_spFloatData->GetKeyArray(), m_spFloatData->GetKeyType(),
            m_spFloatData->GetNumKeys(), m_uiLastIdx, m_spFloatData->GetKeyStride());
    }
    // Returns before the time is recorded, so a failed update does not count as cached.
    if (!IsPoseValid()) return false;
    value = m_fFloatValue;
    m_fLastTime = time;
    return true;
}

void KyFloatInterpolator::Collapse() {
    if (!m_spFloatData) return;
    const uint32_t count = m_spFloatData->GetNumKeys();
    if (count == 0) {
        m_spFloatData = nullptr;
        // With neither keys nor a value left, IsPoseValid has to report false.
        m_fFloatValue = float{-FLT_MAX};
        return;
    }
    KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
        KyAnimationKey::CONTENT_FLOAT, m_spFloatData->GetKeyType());
    if (constant == nullptr || !constant(m_spFloatData->GetKeyArray(), count)) return;
    // The value is read before the data are dropped, since this may be their last holder. Unlike
    // KyFloatEvaluator, the shared keys are not rewritten, so other holders keep them.
    m_fFloatValue = static_cast<const KyFloatKey*>(m_spFloatData->GetKeyArray())->m_value;
    m_spFloatData = nullptr;
}

void KyFloatInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spFloatData) m_spFloatData->EnsureKeysAtEnds(start, end);
}

KyInterpolator* KyFloatInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyFloatInterpolator*>(Clone());
    if (clone == nullptr || !m_spFloatData) return clone;
    clone->m_spFloatData = m_spFloatData->CopyRange(start, end);
    // The copied index refers to the full array and may lie outside the shorter copy.
    clone->m_uiLastIdx = 0;
    return clone;
}

void KyFloatInterpolator::SetKeys(KyAnimationKey* keys, uint32_t count,
                                  KyAnimationKey::KeyType type) {
    // Null keys empty the data object but keep it, so its other holders lose their keys too.
    if (keys == nullptr) {
        if (m_spFloatData) m_spFloatData->SetKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
        return;
    }
    if (!m_spFloatData) m_spFloatData = new (std::nothrow) KyFloatData();
    if (!m_spFloatData) {
        // The keys belong to this object once passed in, so they are freed if there is no data
        // object to take them. The delete function has to match the key type.
        KyAnimationKey::GetDeleteFunction(KyAnimationKey::CONTENT_FLOAT, type)(keys);
        return;
    }
    m_spFloatData->SetKeys(keys, count, type);
    m_uiLastIdx = 0;
}

KyAnimationKey* KyFloatInterpolator::GetKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                             uint8_t& stride) const {
    if (m_spFloatData) return m_spFloatData->GetKeys(count, type, stride);
    // Without data all three outputs are still set, so the caller can rely on a count of 0.
    count = 0;
    type = KyAnimationKey::KEY_NONE;
    stride = 0;
    return nullptr;
}

void KyFloatInterpolator::SetPoseValue(const float& value) {
    // With the data left in place, the next Update would overwrite the new value from the keys.
    m_spFloatData = nullptr;
    m_fFloatValue = value;
}

void KyFloatInterpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    // The value comes before the link, as SaveBinary writes them; the data pointer is set later,
    // in ResolveLinks.
    stream.Read(m_fFloatValue);
    stream.ReadLinkID();
}

void KyFloatInterpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    m_spFloatData = KyDynamicCast<KyFloatData>(stream.ResolveLinkID());
}

bool KyFloatInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    if (m_spFloatData) m_spFloatData->RegisterForSave(stream);
    return true;
}

void KyFloatInterpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    stream.Write(m_fFloatValue);
    stream.SaveLinkID(m_spFloatData);
}

bool KyFloatInterpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyFloatInterpolator>(other);
    if (interpolator == nullptr || !(interpolator->m_fFloatValue == m_fFloatValue)) return false;
    // Missing data match only missing data; otherwise the contents are compared, not the pointers.
    if (!m_spFloatData || !interpolator->m_spFloatData)
        return !m_spFloatData && !interpolator->m_spFloatData;
    return m_spFloatData->IsEqual(interpolator->m_spFloatData);
}

void KyFloatInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyFloatInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fFloatValue", m_fFloatValue));
    strings.Add(KyGetDebugStringPointer("m_spFloatData", m_spFloatData.Get()));
}
