// KyQuatTransform: translation, rotation quaternion and uniform scale, each
// of which may be invalid (not animated) on its own: −FLT_MAX in the
// translation's x, the rotation's x or the scale marks that part invalid.
// A plain value; any thread.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

#include "engine/main/math/KyMath.h"
#include "tov/Math/Quaternion.h"

class KyStream;
class KyDebugStringArray;

// The rotation matrix of a unit quaternion: row-major, its columns the
// rotated x, y and z axes.
KyMatrix3 KyRotationFromQuaternion(const tov::Quaternion& quat);

// A quaternion's file form, w, x, y, z. The save first sets components
// within 1e-8 of 0 to 0 in the value itself, so what is kept is what is written.
void KyLoadQuaternion(KyStream& stream, tov::Quaternion& quat);
void KySaveQuaternion(KyStream& stream, tov::Quaternion& quat);

class KyQuatTransform {
public:
    static constexpr float kInvalid = -FLT_MAX;
    static constexpr uint32_t kInvalidBits = std::bit_cast<uint32_t>(kInvalid);

    KyPoint3 m_kTranslate{kInvalid, kInvalid, kInvalid};
    tov::Quaternion m_kRotate{kInvalid, kInvalid, kInvalid, kInvalid};
    float m_fScale = kInvalid;

    KyQuatTransform() = default;
    KyQuatTransform(const KyPoint3& translate, const tov::Quaternion& rotate, float scale)
        : m_kTranslate(translate), m_kRotate(rotate), m_fScale(scale) {}

    // By the marker's bits, which is the same test as comparing the floats
    // (one value has them; a NaN is not the marker either way) without the
    // second branch a float comparison takes for NaNs.
    bool IsTranslateValid() const {
        return std::bit_cast<uint32_t>(m_kTranslate.x) != kInvalidBits;
    }
    bool IsRotateValid() const { return std::bit_cast<uint32_t>(m_kRotate.x) != kInvalidBits; }
    bool IsScaleValid() const { return std::bit_cast<uint32_t>(m_fScale) != kInvalidBits; }
    bool IsInvalid() const { return !IsTranslateValid() && !IsRotateValid() && !IsScaleValid(); }
    void SetTranslate(const KyPoint3& translate) { m_kTranslate = translate; }
    void SetRotate(const tov::Quaternion& rotate) { m_kRotate = rotate; }
    void SetScale(float scale) { m_fScale = scale; }
    void InvalidateTranslate() { m_kTranslate = {kInvalid, kInvalid, kInvalid}; }
    void InvalidateRotate() { m_kRotate = {kInvalid, kInvalid, kInvalid, kInvalid}; }
    void InvalidateScale() { m_fScale = kInvalid; }
    void MakeInvalid() { *this = KyQuatTransform(); }

    bool operator==(const KyQuatTransform& other) const {
        return m_kTranslate == other.m_kTranslate && m_kRotate == other.m_kRotate &&
               m_fScale == other.m_fScale;
    }
    // this ∘ other: other applied first. A part invalid in either is
    // invalid; the translation is carried by this transform's valid scale
    // and rotation even where the result's are invalid.
    KyQuatTransform operator*(const KyQuatTransform& other) const;
    // The full inverse. A zero scale has no inverse: it and an invalid scale
    // give an invalid scale, and the translation is then not scaled.
    void Invert(KyQuatTransform& out) const;
    // Part by part: 1/scale, the conjugate, −translation (neither rotated nor
    // scaled). A zero scale gives an invalid scale.
    void InvertComponents(KyQuatTransform& out) const;
    // Part by part: product of scales, normalised product of rotations, sum
    // of translations; invalid where either part is.
    static KyQuatTransform CombineComponents(const KyQuatTransform& a, const KyQuatTransform& b);

    // Translation x, y, z; rotation w, x, y, z; scale: eight Float32.
    void LoadBinary(KyStream& stream);
    void SaveBinary(KyStream& stream) const;
    void GetDebugStrings(KyDebugStringArray& strings) const;
};
