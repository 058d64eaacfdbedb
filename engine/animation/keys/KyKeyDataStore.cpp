#include "engine/animation/keys/KyKeyDataStore.h"

#include "engine/main/stream/KyStream.h"
#include "tov/Log/Log.h"

namespace kykeys {

void KeyDataStore::Release() {
    if (m_pkKeys != nullptr) {
        if (KyAnimationKey::DeleteFunction release =
                KyAnimationKey::GetDeleteFunction(m_content, m_eType)) {
            release(m_pkKeys);
        }
    }
    m_pkKeys = nullptr;
    m_uiNumKeys = 0;
    m_eType = KyAnimationKey::KEY_NONE;
    m_ucKeySize = 0;
}

void KeyDataStore::SetKeys(KyAnimationKey* keys, uint32_t count, KyAnimationKey::KeyType type,
                           bool needsType) {
    Release();
    if (keys == nullptr || count == 0 || (needsType && type == KyAnimationKey::KEY_NONE)) {
        // An array handed over without keys is still ours to free.
        if (keys != nullptr) {
            if (KyAnimationKey::DeleteFunction release =
                    KyAnimationKey::GetDeleteFunction(m_content, type)) {
                release(keys);
            }
        }
        return;
    }
    m_pkKeys = keys;
    m_uiNumKeys = count;
    m_eType = type;
    m_ucKeySize = KyAnimationKey::GetKeySize(m_content, type);
}

bool KeyDataStore::IsEqual(const KeyDataStore& other) const {
    if (m_uiNumKeys != other.m_uiNumKeys || m_eType != other.m_eType ||
        m_ucKeySize != other.m_ucKeySize)
        return false;
    if (m_uiNumKeys == 0) return true;
    KyAnimationKey::EqualFunction equal = KyAnimationKey::GetEqualFunction(m_content, m_eType);
    if (equal == nullptr) return false;
    for (uint32_t i = 0; i < m_uiNumKeys; ++i) {
        if (!equal(*KyAnimationKey::GetKeyAt(m_pkKeys, i, m_ucKeySize),
                   *KyAnimationKey::GetKeyAt(other.m_pkKeys, i, m_ucKeySize)))
            return false;
    }
    return true;
}

void KeyDataStore::CopyRange(float start, float end, KyAnimationKey*& keys, uint32_t& count) const {
    keys = nullptr;
    count = 0;
    if (m_uiNumKeys == 0) return;
    KyAnimationKey::CopyKeysInRange(m_content, m_eType, m_pkKeys, m_uiNumKeys, start, end, keys,
                                    count);
}

void KeyDataStore::EnsureKeysAtEnds(float start, float end) {
    if (m_pkKeys == nullptr) return;
    KyAnimationKey::EnsureKeysAtEnds(m_content, m_eType, m_pkKeys, m_uiNumKeys, start, end);
}

bool KeyDataStore::Load(KyStream& stream, bool needsType, const char* className) {
    Release();
    uint32_t count = 0;
    stream.Read(count);
    if (count == 0) return true;
    uint32_t type = 0;
    stream.Read(type);
    if (stream.IsDamaged()) return false;
    const auto content = m_content;
    if (!KyAnimationKey::IsKeyTypeValid(content, type)) {
        TOV_LOG(tov::kLogErr2, "%s: key type %u is not one of its keys; the data is left empty",
                className, type);
        return false;
    }
    if (uint64_t{count} * KyAnimationKey::GetStoredKeySize(content, type) > stream.BytesLeft()) {
        stream.MarkDamaged("a key count exceeds its record");
        return false;
    }
    const auto keyType = static_cast<KyAnimationKey::KeyType>(type);
    KyAnimationKey* keys = KyAnimationKey::GetLoadFunction(content, keyType)(stream, count);
    if (keys == nullptr) {
        if (!stream.IsDamaged()) {
            TOV_LOG(tov::kLogErr2,
                    "%s: its keys are not a curve (times not increasing); the data is left empty",
                    className);
        }
        return false;
    }
    // An Euler array is one record whatever count the file gave.
    if (keyType == KyAnimationKey::KEY_EULER) count = 1;
    if (KyAnimationKey::FillDerivedFunction fill =
            KyAnimationKey::GetFillDerivedFunction(content, keyType)) {
        fill(keys, count, KyAnimationKey::GetKeySize(content, keyType));
    }
    SetKeys(keys, count, keyType, needsType);
    return true;
}

void KeyDataStore::Save(KyStream& stream) const {
    stream.Write(m_uiNumKeys);
    if (m_uiNumKeys == 0) return;
    stream.Write(static_cast<uint32_t>(m_eType));
    KyAnimationKey::GetSaveFunction(m_content, m_eType)(stream, m_pkKeys, m_uiNumKeys);
}

}  // namespace kykeys
