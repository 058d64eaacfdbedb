// KyColorData: the shared, reference-counted colour key array of colour
// interpolators and evaluators (colour keys: linear, step). Clones of its
// users share it; only SetKeys, CopyRange and EnsureKeysAtEnds change what
// they see. Main thread.
#pragma once

#include "engine/animation/keys/KyKeyDataStore.h"
#include "engine/main/object/KyObject.h"

class KyColorData : public KyObject {
    KY_DECLARE_RTTI
public:
    KyColorData() = default;
    ~KyColorData() override = default;

    // Takes the array. Nothing is kept (and the array is freed) for a null array or a
    // count of 0.
    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type) {
        m_kStore.SetKeys(keys, count, type, false);
    }
    KyAnimationKey* GetKeys(uint32_t& count, KyAnimationKey::KeyType& type, uint8_t& stride) const {
        count = m_kStore.m_uiNumKeys;
        type = m_kStore.m_eType;
        stride = m_kStore.m_ucKeySize;
        return m_kStore.m_pkKeys;
    }
    uint32_t GetNumKeys() const { return m_kStore.m_uiNumKeys; }
    KyAnimationKey::KeyType GetKeyType() const { return m_kStore.m_eType; }
    uint8_t GetKeyStride() const { return m_kStore.m_ucKeySize; }
    KyAnimationKey* GetKeyArray() const { return m_kStore.m_pkKeys; }
    // A new object with the keys of [start, end], their times from 0 (none
    // when no key lies in the range); null when it cannot be made.
    KyPointer<KyColorData> CopyRange(float start, float end) const;
    // Keys at both times (the array may be replaced).
    void EnsureKeysAtEnds(float start, float end) { m_kStore.EnsureKeysAtEnds(start, end); }

    // u32 count; when not 0 the u32 key type and the keys. A key type that
    // is not one of its keys, or keys out of order, leave it empty with a
    // log line; the rest of the file loads.
    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    kykeys::KeyDataStore m_kStore{KyAnimationKey::CONTENT_COLOR};
};
