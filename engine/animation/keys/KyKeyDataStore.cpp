/*
 * Owns one key array and reaches its records only through the function table chosen by content and
 * key type. Pointer, count, type and record size change together: Release clears them and SetKeys
 * sets them, so an empty store has a null pointer, count 0 and type KEY_NONE. Loading builds and
 * checks a separate array first and hands it over at the end, so a refused record leaves the store
 * empty.
 */
#include "engine/animation/keys/KyKeyDataStore.h"

#include <cmath>
#include <cstring>

#include "engine/animation/keys/KyRotKey.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Log/Log.h"

namespace kykeys {

void KeyDataStore::Release() {
    if (m_pkKeys != nullptr) {
        // The delete function is looked up by the type still held, so this must come before the
        // fields are reset; the array has to be freed as the record class it was created with.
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
    // The old array goes first, so keys must not be the array this store already holds.
    Release();
    if (keys == nullptr || count == 0 || (needsType && type == KyAnimationKey::KEY_NONE)) {
        // An array handed over without keys is still ours to free.
        if (keys != nullptr) {
            if (KyAnimationKey::DeleteFunction release =
                    KyAnimationKey::GetDeleteFunction(m_content, type)) {
                // Freed by the type passed in, since Release has already set m_eType to KEY_NONE.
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
    // m_content is not compared, so both stores must be of the same content for the function below
    // to fit.
    if (m_uiNumKeys != other.m_uiNumKeys || m_eType != other.m_eType ||
        m_ucKeySize != other.m_ucKeySize)
        return false;
    if (m_uiNumKeys == 0) return true;
    KyAnimationKey::EqualFunction equal = KyAnimationKey::GetEqualFunction(m_content, m_eType);
    // Keys that cannot be compared count as different.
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
    // Both outputs are already null and 0 here, which is the answer for an empty store.
    if (m_uiNumKeys == 0) return;
    KyAnimationKey::CopyKeysInRange(m_content, m_eType, m_pkKeys, m_uiNumKeys, start, end, keys,
                                    count);
}

void KeyDataStore::EnsureKeysAtEnds(float start, float end) {
    if (m_pkKeys == nullptr) return;
    KyAnimationKey::EnsureKeysAtEnds(m_content, m_eType, m_pkKeys, m_uiNumKeys, start, end);
}

namespace {

// What makes a file's keys unusable, or null. Every key record but a bool's
// and an Euler's is floats from its time on; a value that is not a finite
// number, read or derived from what was read, would reach every pose the
// curve gives. A rotation key is a unit quaternion: a file's quaternion far
// from unit length (up to 1e20 seen) overflows the squad and sign-continuity
// arithmetic, and the curve would differ each time it is saved and read.
const char* RefusedKeys(KyAnimationKey::KeyContent content, KyAnimationKey::KeyType type,
                        const KyAnimationKey* keys, uint32_t count, uint8_t stride) {
    if (type == KyAnimationKey::KEY_EULER) return nullptr;
    const bool allFloats = content != KyAnimationKey::CONTENT_BOOL;
    // For bool keys only the time at the start of the record is tested.
    const size_t floats = allFloats ? stride / sizeof(float) : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(KyAnimationKey::GetKeyAt(keys, i, stride));
        for (size_t f = 0; f < floats; ++f) {
            float value;
            // Copied out bytewise, because the record is not an array of floats that could be read
            // through a cast pointer.
            std::memcpy(&value, bytes + f * sizeof(float), sizeof(float));
            if (!std::isfinite(value)) return "a key holds a value that is not a finite number";
        }
        if (content == KyAnimationKey::CONTENT_ROTATION) {
            const tov::Quaternion& q = static_cast<const KyRotKey*>(KyAnimationKey::GetKeyAt(keys, i, stride))->m_quat;
            // Summed in double: a component of 1e20 squares to 1e40, which is beyond float but
            // well within double.
            const double norm = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
            // The limit is on the squared length, so lengths from about 0.995 to 1.005 pass.
            if (std::fabs(norm - 1.0) > 1e-2) return "a rotation key is not a unit quaternion";
        }
    }
    return nullptr;
}

}  // namespace

bool KeyDataStore::Load(KyStream& stream, bool needsType, const char* className) {
    Release();
    uint32_t count = 0;
    stream.Read(count);
    // An empty record ends after its count; reading a type here would take bytes of whatever
    // follows.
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
    // Checked before allocating, so a huge count in a short stream costs no memory. The product is
    // taken in 64 bits, as it would wrap in 32.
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
    const uint8_t stride = KyAnimationKey::GetKeySize(content, keyType);
    // Run before the fill so that derived data is computed from finite values only.
    const char* refused = RefusedKeys(content, keyType, keys, count, stride);
    if (refused == nullptr) {
        if (KyAnimationKey::FillDerivedFunction fill =
                KyAnimationKey::GetFillDerivedFunction(content, keyType)) {
            fill(keys, count, stride);
        }
        // Finite input can still overflow while deriving: neighbouring values of 3e38 and -3e38
        // differ by 6e38, more than a float holds.
        refused = RefusedKeys(content, keyType, keys, count, stride);
    }
    if (refused != nullptr) {
        TOV_LOG(tov::kLogErr2, "%s: %s; the data is left empty", className, refused);
        // The store does not own the array yet, so it must be freed here.
        if (KyAnimationKey::DeleteFunction release = KyAnimationKey::GetDeleteFunction(content, keyType))
            release(keys);
        return false;
    }
    SetKeys(keys, count, keyType, needsType);
    return true;
}

void KeyDataStore::Save(KyStream& stream) const {
    // Mirrors Load: the count always, the type and keys only when there are some.
    stream.Write(m_uiNumKeys);
    if (m_uiNumKeys == 0) return;
    stream.Write(static_cast<uint32_t>(m_eType));
    KyAnimationKey::GetSaveFunction(m_content, m_eType)(stream, m_pkKeys, m_uiNumKeys);
}

}  // namespace kykeys
