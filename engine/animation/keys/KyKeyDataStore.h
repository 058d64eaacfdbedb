// The key array that KyFloatData, KyColorData and KyBoolData each hold, with
// what the three do alike: setting, freeing, comparing, cutting and the file
// record (u32 count; when not 0 the u32 key type and the keys). Not for use
// outside the data classes.
#pragma once

#include <cstdint>

#include "engine/animation/keys/KyAnimationKey.h"

class KyStream;

namespace kykeys {

class KeyDataStore {
public:
    explicit KeyDataStore(KyAnimationKey::KeyContent content) : m_content(content) {}
    ~KeyDataStore() { Release(); }
    KeyDataStore(const KeyDataStore&) = delete;
    KeyDataStore& operator=(const KeyDataStore&) = delete;

    // Takes the array; `needsType` refuses key type 0 (floats).
    void SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type,
                 bool needsType);
    void Release();
    bool IsEqual(const KeyDataStore& other) const;
    // New keys for [start, end] with times from 0; null and 0 when none.
    void CopyRange(float start, float end, KyAnimationKey*& keys, uint32_t& count) const;
    void EnsureKeysAtEnds(float start, float end);
    // False (the store left empty) when the record cannot be a curve; the
    // caller logs its class. `className` names it in the log line.
    bool Load(KyStream& stream, bool needsType, const char* className);
    void Save(KyStream& stream) const;

    KyAnimationKey::KeyContent m_content;
    uint32_t m_uiNumKeys = 0;
    KyAnimationKey* m_pkKeys = nullptr;
    KyAnimationKey::KeyType m_eType = KyAnimationKey::KEY_NONE;
    uint8_t m_ucKeySize = 0;
};

}  // namespace kykeys
