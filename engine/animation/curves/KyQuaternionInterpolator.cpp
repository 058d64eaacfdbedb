/*
 * Samples a rotation from keys, or from a stored quaternion when there are none. Update writes
 * each new sample into the same member that holds the constant pose, so with keys that member is
 * the latest sample. All four components at -FLT_MAX mark it invalid. A search index is kept
 * between samples and has to restart when the keys are replaced. KyRotationTimeRange is a free
 * function that KyQuaternionEvaluator calls too.
 */
#include "engine/animation/curves/KyQuaternionInterpolator.h"

#include <algorithm>

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyRotKey.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyQuaternionInterpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyQuaternionInterpolator)

void KyQuaternionInterpolator::CopyMembers(KyQuaternionInterpolator* clone,
                                           KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_kQuaternionValue = m_kQuaternionValue;
    clone->m_spQuaternionData = m_spQuaternionData;
    clone->m_uiLastIdx = m_uiLastIdx;
}

bool KyQuaternionInterpolator::IsPoseValid() const {
    // One component that differs from -FLT_MAX is enough to count as valid. Exact comparison works
    // because the marker is assigned, not computed.
    return !(m_kQuaternionValue.w == -FLT_MAX && m_kQuaternionValue.x == -FLT_MAX &&
             m_kQuaternionValue.y == -FLT_MAX && m_kQuaternionValue.z == -FLT_MAX);
}

bool KyQuaternionInterpolator::Update(float time, KyObjectNET*, tov::Quaternion& value) {
    // A repeated time skips the key search and returns the stored value. The caller's value is
    // written here even when the result is false, unlike the failure path below.
    if (time == m_fLastTime) {
        value = m_kQuaternionValue;
        return IsPoseValid();
    }
    if (m_spQuaternionData && m_spQuaternionData->GetNumKeys() != 0) {
        m_kQuaternionValue = KyRotKey::GenInterp(
            time, m_spQuaternionData->GetKeyArray(), m_spQuaternionData->GetKeyType(),
            m_spQuaternionData->GetNumKeys(), m_uiLastIdx, m_spQuaternionData->GetKeyStride());
    }
    // An invalid result leaves both value and m_fLastTime untouched, so a later call at this time
    // samples again.
    if (!IsPoseValid()) return false;
    value = m_kQuaternionValue;
    m_fLastTime = time;
    return true;
}

void KyQuaternionInterpolator::Collapse() {
    if (!m_spQuaternionData) return;
    const uint32_t count = m_spQuaternionData->GetNumKeys();
    if (count == 0) {
        m_spQuaternionData = nullptr;
        m_kQuaternionValue = tov::Quaternion{-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
        return;
    }
    KyAnimationKey::IsConstantFunction constant = KyAnimationKey::GetIsConstantFunction(
        KyAnimationKey::CONTENT_ROTATION, m_spQuaternionData->GetKeyType());
    if (constant == nullptr || !constant(m_spQuaternionData->GetKeyArray(), count)) return;
    const KyAnimationKey* keys = m_spQuaternionData->GetKeyArray();
    // The value is copied out before the pointer is dropped, since that may release the keys.
    // Unlike the evaluator's Collapse, this leaves the shared data unmodified and gives up just
    // this interpolator's hold on it.
    m_kQuaternionValue = m_spQuaternionData->GetKeyType() == KyAnimationKey::KEY_EULER
                             ? static_cast<const KyRotKeyEuler*>(keys)->Evaluate(0.0f)
                             : static_cast<const KyRotKey*>(keys)->m_quat;
    m_spQuaternionData = nullptr;
}

void KyQuaternionInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    KyRotationTimeRange(m_spQuaternionData, begin, end);
}

void KyRotationTimeRange(const KyRotData* data, float& begin, float& end) {
    begin = end = 0.0f;
    if (data == nullptr || data->GetNumKeys() == 0) return;
    const KyAnimationKey* keys = data->GetKeyArray();
    if (data->GetKeyType() != KyAnimationKey::KEY_EULER) {
        begin = keys->m_time;
        // Key types differ in size, so the last key is reached through the stride. Taking the
        // first and last keys as the span relies on the array being in time order.
        end = KyAnimationKey::GetKeyAt(keys, data->GetNumKeys() - 1, data->GetKeyStride())->m_time;
        return;
    }
    const auto& euler = *static_cast<const KyRotKeyEuler*>(keys);
    // The limits start inverted so that the first axis with keys replaces both. With X keys from
    // 0.5 to 2.0, Y keys from 0.0 to 1.5 and no Z keys, the result is 0.0 to 2.0.
    float first = FLT_MAX;
    float last = -FLT_MAX;
    for (uint32_t axis = 0; axis < KyRotKeyEuler::kAxes; ++axis) {
        if (euler.m_numKeys[axis] == 0 || euler.m_keys[axis] == nullptr) continue;
        first = std::min(first, euler.m_keys[axis]->m_time);
        last =
            std::max(last, KyAnimationKey::GetKeyAt(euler.m_keys[axis], euler.m_numKeys[axis] - 1,
                                                    euler.m_keySize[axis])
                               ->m_time);
    }
    // No axis had keys, so the (0, 0) set at the top stands instead of the inverted limits.
    if (first == FLT_MAX && last == -FLT_MAX) return;
    begin = first;
    end = last;
}

void KyQuaternionInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spQuaternionData) m_spQuaternionData->EnsureKeysAtEnds(start, end);
}

KyInterpolator* KyQuaternionInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyQuaternionInterpolator*>(Clone());
    if (clone == nullptr || !m_spQuaternionData) return clone;
    clone->m_spQuaternionData = m_spQuaternionData->CopyRange(start, end);
    // The clone inherits the search position, which may lie past the end of the shorter copy:
    // index 40 means nothing in a range of 10 keys.
    clone->m_uiLastIdx = 0;
    return clone;
}

void KyQuaternionInterpolator::SetKeys(KyAnimationKey* keys, uint32_t count,
                                       KyAnimationKey::KeyType type) {
    if (keys == nullptr) {
        // The data object stays in place with no keys, so Update falls back to the stored value.
        if (m_spQuaternionData) m_spQuaternionData->SetKeys(nullptr, 0, KyAnimationKey::KEY_NONE);
        return;
    }
    if (!m_spQuaternionData) m_spQuaternionData = new (std::nothrow) KyRotData();
    if (!m_spQuaternionData) {
        // The caller hands over the array, so it is deleted here when there is no data object to
        // take it, using the function that matches its key type.
        KyAnimationKey::GetDeleteFunction(KyAnimationKey::CONTENT_ROTATION, type)(keys);
        return;
    }
    m_spQuaternionData->SetKeys(keys, count, type);
    m_uiLastIdx = 0;
}

KyAnimationKey* KyQuaternionInterpolator::GetKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                                  uint8_t& stride) const {
    if (m_spQuaternionData) return m_spQuaternionData->GetKeys(count, type, stride);
    count = 0;
    type = KyAnimationKey::KEY_NONE;
    stride = 0;
    return nullptr;
}

void KyQuaternionInterpolator::SetPoseValue(const tov::Quaternion& value) {
    // Without this, Update would go on sampling the keys and overwrite the new pose.
    m_spQuaternionData = nullptr;
    m_kQuaternionValue = value;
}

void KyQuaternionInterpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    KyLoadQuaternion(stream, m_kQuaternionValue);
    stream.ReadLinkID();
}

void KyQuaternionInterpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    m_spQuaternionData = KyDynamicCast<KyRotData>(stream.ResolveLinkID());
}

bool KyQuaternionInterpolator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    if (m_spQuaternionData) m_spQuaternionData->RegisterForSave(stream);
    return true;
}

void KyQuaternionInterpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    // The quaternion goes between the base part and the link, the order in which LoadBinary reads
    // them back.
    KySaveQuaternion(stream, m_kQuaternionValue);
    stream.SaveLinkID(m_spQuaternionData);
}

bool KyQuaternionInterpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyQuaternionInterpolator>(other);
    if (interpolator == nullptr || !(interpolator->m_kQuaternionValue == m_kQuaternionValue))
        return false;
    if (!m_spQuaternionData || !interpolator->m_spQuaternionData)
        return !m_spQuaternionData && !interpolator->m_spQuaternionData;
    return m_spQuaternionData->IsEqual(interpolator->m_spQuaternionData);
}

void KyQuaternionInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyQuaternionInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFormatted(96, "m_kQuaternionValue: (w=%g,x=%g,y=%g,z=%g)",
                                          m_kQuaternionValue.w, m_kQuaternionValue.x,
                                          m_kQuaternionValue.y, m_kQuaternionValue.z));
    strings.Add(KyGetDebugStringPointer("m_spQuaternionData", m_spQuaternionData.Get()));
}
