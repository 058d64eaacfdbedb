/*
 * Keeps the rotation, position and scale keys of one animated transform and passes loading,
 * saving, copying and comparing on to each channel's store. CopyRange through the setters,
 * EnsureKeysAtEnds and LoadBinary all end in FindSharedKeyTimes, which draws a fresh stamp and
 * tests whether the channels share their key times. A new path that changes keys must end there
 * too, or a remembered segment would still look current.
 */
#include "engine/animation/keys/KyTransformData.h"

#include <atomic>
#include <bit>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyTransformData, KyObject)

KyPointer<KyTransformData> KyTransformData::CopyRange(float start, float end) const {
    KyPointer<KyTransformData> copy = new (std::nothrow) KyTransformData();
    if (copy == nullptr) return nullptr;
    KyAnimationKey* keys = nullptr;
    uint32_t count = 0;
    m_kRot.CopyRange(start, end, keys, count);
    // The setter takes the array, so nothing is freed here and the same two locals serve the next
    // channel.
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
    FindSharedKeyTimes();
}

uint32_t KyTransformData::NextKeyStamp() {
    // Objects may be made on loader threads; the sequence is the only state
    // they share here.
    static std::atomic<uint32_t> sequence{0};
    uint32_t stamp = sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    // At the wrap, 4,294,967,295 plus 1 gives 0, which is skipped: the second draw returns 0 and
    // makes the stamp 1.
    if (stamp == 0) stamp = sequence.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp;
}

void KyTransformData::FindSharedKeyTimes() {
    // Drawn before the first early return, so the stamp changes even when the times turn out not
    // to match.
    m_uiKeyStamp = NextKeyStamp();
    m_bSharedKeyTimes = false;
    const kykeys::KeyDataStore* keyed[3] = {};
    uint32_t channels = 0;
    for (const kykeys::KeyDataStore* store : {&m_kPos, &m_kRot, &m_kScale}) {
        if (store->m_uiNumKeys == 0) continue;
        if (store->m_pkKeys == nullptr || store->m_ucKeySize == 0) return;
        keyed[channels++] = store;
    }
    if (channels < 2) return;
    // An Euler array is a single record whose axes carry their own keys, so its count of 1 could
    // match a one-key position channel without any key times being shared.
    if (m_kRot.m_uiNumKeys != 0 && m_kRot.m_eType == KyAnimationKey::KEY_EULER) return;
    const uint32_t count = keyed[0]->m_uiNumKeys;
    for (uint32_t c = 1; c < channels; ++c) {
        if (keyed[c]->m_uiNumKeys != count) return;
    }
    // The same bits, not merely equal values: -0 and +0 compare equal yet
    // can give segment parameters of opposite signs.
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t time = std::bit_cast<uint32_t>(
            KyAnimationKey::GetKeyAt(keyed[0]->m_pkKeys, i, keyed[0]->m_ucKeySize)->m_time);
        for (uint32_t c = 1; c < channels; ++c) {
            const float other =
                KyAnimationKey::GetKeyAt(keyed[c]->m_pkKeys, i, keyed[c]->m_ucKeySize)->m_time;
            if (std::bit_cast<uint32_t>(other) != time) return;
        }
    }
    m_bSharedKeyTimes = true;
}

void KyTransformData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    if (m_kRot.Load(stream, false, "KyTransformData") &&
        m_kPos.Load(stream, false, "KyTransformData") &&
        m_kScale.Load(stream, false, "KyTransformData")) {
        FindSharedKeyTimes();
        return;
    }
    m_kRot.Release();
    m_kPos.Release();
    m_kScale.Release();
    // Needed on this path as well: the flag must drop with the keys just released.
    FindSharedKeyTimes();
}

void KyTransformData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    m_kRot.Save(stream);
    m_kPos.Save(stream);
    m_kScale.Save(stream);
}

bool KyTransformData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    // The stamp is left out of the comparison, since two objects with equal keys still have
    // different stamps.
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
