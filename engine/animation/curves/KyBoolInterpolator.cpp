/*
 * Samples an on/off value over time and keeps the latest result in m_bBoolValue, which doubles as
 * the constant pose when there are no keys. Update answers a repeated time from that field and
 * otherwise calls the virtual SampleKeys, which the timeline class overrides to catch pulses
 * between two samples. The keys sit in a data object that clones share, while the search index
 * m_uiLastIdx belongs to one interpolator. Loading takes two passes: LoadBinary reads the value
 * and a link, then ResolveLinks turns the link into the data pointer.
 */
#include "engine/animation/curves/KyBoolInterpolator.h"

#include "engine/animation/keys/KyBoolKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBoolInterpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyBoolInterpolator)
KY_IMPLEMENT_RTTI(KyBoolTimelineInterpolator, KyBoolInterpolator)
KY_IMPLEMENT_CLONING(KyBoolTimelineInterpolator)

void KyBoolInterpolator::CopyMembers(KyBoolInterpolator* clone, KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_bBoolValue = m_bBoolValue;
    // The clone points at the same data object instead of getting its own keys, so the copied
    // search index still fits the array.
    clone->m_spBoolData = m_spBoolData;
    clone->m_uiLastIdx = m_uiLastIdx;
}

void KyBoolTimelineInterpolator::CopyMembers(KyBoolTimelineInterpolator* clone,
                                             KyCloneContext& context) {
    // The clone's previous index and value start afresh.
    KyBoolInterpolator::CopyMembers(clone, context);
}

// Needs data with at least one key, which Update checks before the call. m_uiLastIdx goes in as
// the place of the last search and comes back as the new one.
void KyBoolInterpolator::SampleKeys(float time) {
    m_bBoolValue =
        KyBoolKey::GenInterp(time, m_spBoolData->GetKeyArray(), m_spBoolData->GetKeyType(),
                             m_spBoolData->GetNumKeys(), m_uiLastIdx, m_spBoolData->GetKeyStride())
            ? 1
            : 0;
}

bool KyBoolInterpolator::Update(float time, KyObjectNET*, bool& value) {
    // A repeated time must not reach SampleKeys again: in the timeline class a second search would
    // pass no keys, and a pulse reported to the first caller would be gone for the second.
    if (time == m_fLastTime) {
        value = m_bBoolValue == 1;
        return m_bBoolValue != kInvalidBool;
    }
    // Missing or empty data leaves m_bBoolValue as it was, so a pose, or the last sample taken
    // before the keys were cleared, is still reported.
    if (m_spBoolData && m_spBoolData->GetNumKeys() != 0) SampleKeys(time);
    if (m_bBoolValue == kInvalidBool) {
        value = false;
        return false;
    }
    value = m_bBoolValue == 1;
    // Stored only after a valid result, so a query that found no value is tried in full again at
    // the same time.
    m_fLastTime = time;
    return true;
}

void KyBoolInterpolator::Collapse() {
    if (!m_spBoolData) return;
    const uint32_t count = m_spBoolData->GetNumKeys();
    if (count == 0) {
        m_spBoolData = nullptr;
        m_bBoolValue = kInvalidBool;
        return;
    }
    KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
        KyAnimationKey::CONTENT_BOOL, m_spBoolData->GetKeyType());
    // Keys that vary, or a key type with no constancy test, stay as they are.
    if (constant == nullptr || !constant(m_spBoolData->GetKeyArray(), count)) return;
    // The first key stands for them all. It has to be read before the pointer is dropped, since
    // that may release the array.
    m_bBoolValue = static_cast<const KyBoolKey*>(m_spBoolData->GetKeyArray())->m_bValue ? 1 : 0;
    m_spBoolData = nullptr;
}

void KyBoolInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spBoolData) m_spBoolData->EnsureKeysAtEnds(start, end);
}

KyInterpolator* KyBoolInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyBoolInterpolator*>(Clone());
    if (clone == nullptr || !m_spBoolData) return clone;
    clone->m_spBoolData = m_spBoolData->CopyRange(start, end);
    // The index copied from this object refers to the full key array, not to the cut range.
    clone->m_uiLastIdx = 0;
    return clone;
}

// Takes over the key array. Null clears the keys of existing data, ignoring count and type, and
// creates nothing.
void KyBoolInterpolator::SetKeys(KyAnimationKey* keys, uint32_t count,
                                 KyAnimationKey::KeyType type) {
    if (keys == nullptr) {
        if (m_spBoolData) m_spBoolData->SetKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
        return;
    }
    if (!m_spBoolData) m_spBoolData = new (std::nothrow) KyBoolData();
    if (!m_spBoolData) {
        // With no data object to own the array, it is freed here by the delete function that
        // matches its key type.
        KyAnimationKey::GetDeleteFunction(KyAnimationKey::CONTENT_BOOL, type)(keys);
        return;
    }
    m_spBoolData->SetKeys(keys, count, type);
    m_uiLastIdx = 0;
}

KyAnimationKey* KyBoolInterpolator::GetKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                            uint8_t& stride) const {
    if (m_spBoolData) return m_spBoolData->GetKeys(count, type, stride);
    count = 0;
    type = KyAnimationKey::KEY_NONE;
    stride = 0;
    return nullptr;
}

void KyBoolInterpolator::SetPoseValue(bool value) {
    // Keys left in place would overwrite the pose at the next sampled time.
    m_spBoolData = nullptr;
    m_bBoolValue = value ? 1 : 0;
}

void KyBoolInterpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    stream.Read(m_bBoolValue);
    // Any byte but 0 and 1 means no value.
    if (m_bBoolValue > 1) m_bBoolValue = kInvalidBool;
    stream.ReadLinkID();
}

void KyBoolInterpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    m_spBoolData = KyDynamicCast<KyBoolData>(stream.ResolveLinkID());
}

bool KyBoolInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    // SaveBinary writes a link and not the keys, so the data object has to be registered as well.
    if (m_spBoolData) m_spBoolData->RegisterForSave(stream);
    return true;
}

void KyBoolInterpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    stream.Write(m_bBoolValue);
    stream.SaveLinkID(m_spBoolData);
}

bool KyBoolInterpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyBoolInterpolator>(other);
    if (interpolator == nullptr || interpolator->m_bBoolValue != m_bBoolValue) return false;
    // Two interpolators without data match, one with and one without do not. Otherwise the data
    // objects compare themselves, so separate objects can still be equal.
    if (!m_spBoolData || !interpolator->m_spBoolData)
        return !m_spBoolData && !interpolator->m_spBoolData;
    return m_spBoolData->IsEqual(interpolator->m_spBoolData);
}

void KyBoolInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBoolInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt8("m_bBoolValue", m_bBoolValue));
    strings.Add(KyGetDebugStringPointer("m_spBoolData", m_spBoolData.Get()));
}

// ---- Timeline.

bool KyBoolTimelineInterpolator::FindOppositeKey(const KyAnimationKey* keys, uint32_t count,
                                                 uint8_t stride, uint32_t from, uint32_t to,
                                                 bool sampled) {
    auto opposite = [&](uint32_t index) {
        return static_cast<const KyBoolKey*>(KyAnimationKey::GetKeyAt(keys, index, stride))
                   ->m_bValue != sampled;
    };
    // Equal indices mean that the search passed no key.
    if (from == to) return false;
    if (from < to) {
        for (uint32_t i = from + 1; i < to && i < count; ++i) {
            if (opposite(i)) return true;
        }
        return false;
    }
    // The search went backwards, as when time loops: with 5 keys, from 3 and to 1, this checks key
    // 4 and then key 0.
    for (uint32_t i = from + 1; i < count; ++i) {
        if (opposite(i)) return true;
    }
    for (uint32_t i = 0; i < to && i < count; ++i) {
        if (opposite(i)) return true;
    }
    return false;
}

void KyBoolTimelineInterpolator::SampleKeys(float time) {
    // Saved before GenInterp moves m_uiLastIdx, as both ends of the passed range are needed below.
    m_uiPreviousIdx = m_uiLastIdx;
    const bool sampled =
        KyBoolKey::GenInterp(time, m_spBoolData->GetKeyArray(), m_spBoolData->GetKeyType(),
                             m_spBoolData->GetNumKeys(), m_uiLastIdx, m_spBoolData->GetKeyStride());
    bool result = sampled;
    // Example: keys 0, 1, 2 hold false, true, false. Going from index 0 to 2 samples false twice,
    // but key 1 is true, so true is reported once. If the sample differs from the previous one,
    // the change shows by itself and no search is needed.
    if (sampled == m_bPreviousValue &&
        FindOppositeKey(m_spBoolData->GetKeyArray(), m_spBoolData->GetNumKeys(),
                        m_spBoolData->GetKeyStride(), m_uiPreviousIdx, m_uiLastIdx, sampled)) {
        result = !sampled;
    }
    m_bBoolValue = result ? 1 : 0;
    // Keeps what the keys gave, not the reported pulse; otherwise the next comparison would see a
    // change that the samples did not have.
    m_bPreviousValue = sampled;
}

void KyBoolTimelineInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyBoolInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBoolTimelineInterpolator::ms_RTTI.GetName()));
}
