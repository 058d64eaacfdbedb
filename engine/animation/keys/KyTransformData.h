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
    }
    void SetPosKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type) {
        m_kPos.SetKeys(keys, count, type, false);
    }
    void SetScaleKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type) {
        m_kScale.SetKeys(keys, count, type, false);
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

    kykeys::KeyDataStore m_kRot{KyAnimationKey::CONTENT_ROTATION};
    kykeys::KeyDataStore m_kPos{KyAnimationKey::CONTENT_POINT3};
    kykeys::KeyDataStore m_kScale{KyAnimationKey::CONTENT_FLOAT};
};
