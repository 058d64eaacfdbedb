// KyTransformData: the three key arrays of an animated local transform:
// rotation (any rotation keys, Euler included), position (point3 keys) and
// uniform scale (float keys). Shared by reference count among the
// interpolators, evaluators and clones that use it. Main thread.
#pragma once

#include "engine/animation/keys/KyKeyDataStore.h"
#include "engine/main/object/KyObject.h"

class KyTransformData : public KyObject {
    KY_DECLARE_RTTI
public:
    KyTransformData() = default;
    ~KyTransformData() override = default;

    // Each takes the array; a null array or a count of 0 clears the channel.
    void SetRotKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type) {
        m_kRot.SetKeys(keys, count, type, false);
        FindSharedKeyTimes();
    }
    void SetPosKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type) {
        m_kPos.SetKeys(keys, count, type, false);
        FindSharedKeyTimes();
    }
    void SetScaleKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type) {
        m_kScale.SetKeys(keys, count, type, false);
        FindSharedKeyTimes();
    }
    KyAnimationKey* GetRotKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                               uint8_t& stride) const {
        return Get(m_kRot, count, type, stride);
    }
    KyAnimationKey* GetPosKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                               uint8_t& stride) const {
        return Get(m_kPos, count, type, stride);
    }
    KyAnimationKey* GetScaleKeys(uint32_t& count, KyAnimationKey::KeyType& type,
                                 uint8_t& stride) const {
        return Get(m_kScale, count, type, stride);
    }
    uint32_t GetNumRotKeys() const { return m_kRot.m_uiNumKeys; }
    uint32_t GetNumPosKeys() const { return m_kPos.m_uiNumKeys; }
    uint32_t GetNumScaleKeys() const { return m_kScale.m_uiNumKeys; }
    // Whether at least two channels have keys and every keyed one has the
    // same count and the same key times, bit for bit, none of them Euler
    // angles: exported motion keys every channel together, and then one key
    // search and one division serve all of them. Found again whenever a
    // channel's keys are set, loaded or given keys at the ends; a caller that
    // edits key times in place through a returned array sets the channel
    // again.
    bool HasSharedKeyTimes() const { return m_bSharedKeyTimes; }
    // Changes whenever HasSharedKeyTimes is found again, that is whenever a
    // channel's keys are set, loaded or given keys at the ends; never 0, and
    // drawn from one sequence for every object, so no two objects' stamps
    // meet. What an interpolator that remembers a segment of these keys
    // compares to know its record still holds.
    uint32_t GetKeyStamp() const { return m_uiKeyStamp; }

    // A new object with each channel's keys of [start, end], times from 0.
    KyPointer<KyTransformData> CopyRange(float start, float end) const;
    void EnsureKeysAtEnds(float start, float end);

    // Rotation, position, scale: each a u32 count and, when not 0, the u32
    // key type and the keys. A channel that cannot be a curve leaves the
    // whole object empty with a log line; the rest of the file loads.
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    static KyAnimationKey* Get(const kykeys::KeyDataStore& store, uint32_t& count,
                               KyAnimationKey::KeyType& type, uint8_t& stride) {
        count = store.m_uiNumKeys;
        type = store.m_eType;
        stride = store.m_ucKeySize;
        return store.m_pkKeys;
    }

    void FindSharedKeyTimes();

    kykeys::KeyDataStore m_kRot{KyAnimationKey::CONTENT_ROTATION};
    kykeys::KeyDataStore m_kPos{KyAnimationKey::CONTENT_POINT3};
    kykeys::KeyDataStore m_kScale{KyAnimationKey::CONTENT_FLOAT};
    bool m_bSharedKeyTimes = false;          // see HasSharedKeyTimes; false without keys
    uint32_t m_uiKeyStamp = NextKeyStamp();  // see GetKeyStamp
    static uint32_t NextKeyStamp();
};
