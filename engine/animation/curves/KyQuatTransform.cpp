// Composition, inversion and the file form of KyQuatTransform.
#include "engine/animation/curves/KyQuatTransform.h"

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/stream/KyStream.h"

// The quaternion must have unit length, because the diagonal terms rely on the squares adding up
// to 1 and nothing is normalised here. For 90 degrees about z, w and z are about 0.7071, so zz and
// wz are 0.5: m[0][0] is 0, m[1][0] is 1 and m[0][1] is -1, which turns the x axis into y.
KyMatrix3 KyRotationFromQuaternion(const tov::Quaternion& q) {
    KyMatrix3 matrix;
    auto& m = matrix.m;
    const float xx = q.x * q.x;
    const float yy = q.y * q.y;
    const float zz = q.z * q.z;
    const float xy = q.x * q.y;
    const float xz = q.x * q.z;
    const float yz = q.y * q.z;
    const float wx = q.w * q.x;
    const float wy = q.w * q.y;
    const float wz = q.w * q.z;
    m[0][0] = 1.0f - 2.0f * (yy + zz);
    m[0][1] = 2.0f * (xy - wz);
    m[0][2] = 2.0f * (xz + wy);
    m[1][0] = 2.0f * (xy + wz);
    m[1][1] = 1.0f - 2.0f * (xx + zz);
    m[1][2] = 2.0f * (yz - wx);
    m[2][0] = 2.0f * (xz - wy);
    m[2][1] = 2.0f * (yz + wx);
    m[2][2] = 1.0f - 2.0f * (xx + yy);
    return matrix;
}

namespace {

// Normalising after each product keeps rounding errors from building up over a chain of
// compositions, as the matrix and the conjugate both need unit length.
tov::Quaternion NormalizedProduct(const tov::Quaternion& a, const tov::Quaternion& b) {
    tov::Quaternion product = a * b;
    product.Normalize();
    return product;
}

// A scale that cannot be inverted counts as none.
bool Invertible(float scale) {
    // The marker has to be ruled out by name: it is not zero, and its reciprocal, about -2.9e-39,
    // would pass for a valid scale.
    return scale != KyQuatTransform::kInvalid && scale != 0.0f;
}

}  // namespace

KyQuatTransform KyQuatTransform::operator*(const KyQuatTransform& other) const {
    KyQuatTransform result;
    // The result starts with all parts invalid, and a part is set only when both sides have it.
    if (IsScaleValid() && other.IsScaleValid()) result.m_fScale = other.m_fScale * m_fScale;
    if (IsRotateValid() && other.IsRotateValid())
        result.m_kRotate = NormalizedProduct(m_kRotate, other.m_kRotate);
    if (!IsTranslateValid() || !other.IsTranslateValid()) return result;
    // An invalid scale counts as 1 and an invalid rotation as none. With this at (1, 0, 0), turned
    // 90 degrees about z and scaled by 2, a translation of (3, 0, 0) turns to (0, 3, 0), scales to
    // (0, 6, 0) and ends at (1, 6, 0).
    const float scale = IsScaleValid() ? m_fScale : 1.0f;
    KyPoint3 moved = other.m_kTranslate;
    if (IsRotateValid()) moved = KyRotationFromQuaternion(m_kRotate) * moved;
    result.m_kTranslate = KyAdd(m_kTranslate, moved * scale);
    return result;
}

void KyQuatTransform::Invert(KyQuatTransform& out) const {
    KyQuatTransform result;
    float k = 1.0f;
    if (Invertible(m_fScale)) {
        result.m_fScale = 1.0f / m_fScale;
        k = result.m_fScale;
    }
    if (IsRotateValid()) result.m_kRotate = m_kRotate.Conjugate();
    if (IsTranslateValid()) {
        // Undoes the steps of the product in reverse: negate, turn back, then scale by k, which
        // stays 1 without a usable scale. For translation (1, 6, 0), 90 degrees about z and scale
        // 2, this gives (-1, -6, 0), then (-6, 1, 0), then (-3, 0.5, 0).
        KyPoint3 back = m_kTranslate * -1.0f;
        if (IsRotateValid()) back = KyRotationFromQuaternion(result.m_kRotate) * back;
        result.m_kTranslate = back * k;
    }
    // Writing the output last lets a caller pass this same transform as the target.
    out = result;
}

// The counterpart of CombineComponents: a scale of 2 gives 0.5 and a translation of (1, 6, 0)
// gives (-1, -6, 0), so combining the two yields scale 1 and no translation.
void KyQuatTransform::InvertComponents(KyQuatTransform& out) const {
    KyQuatTransform result;
    if (Invertible(m_fScale)) result.m_fScale = 1.0f / m_fScale;
    if (IsRotateValid()) result.m_kRotate = m_kRotate.Conjugate();
    if (IsTranslateValid()) result.m_kTranslate = m_kTranslate * -1.0f;
    out = result;
}

KyQuatTransform KyQuatTransform::CombineComponents(const KyQuatTransform& a,
                                                   const KyQuatTransform& b) {
    KyQuatTransform result;
    if (a.IsScaleValid() && b.IsScaleValid()) result.m_fScale = a.m_fScale * b.m_fScale;
    if (a.IsRotateValid() && b.IsRotateValid())
        result.m_kRotate = NormalizedProduct(a.m_kRotate, b.m_kRotate);
    if (a.IsTranslateValid() && b.IsTranslateValid())
        result.m_kTranslate = KyAdd(a.m_kTranslate, b.m_kTranslate);
    return result;
}

// Values are taken as they stand, so invalid markers survive a save and load. The rotation has w
// first, and the order must match SaveBinary.
void KyQuatTransform::LoadBinary(KyStream& stream) {
    stream.Read(m_kTranslate.x);
    stream.Read(m_kTranslate.y);
    stream.Read(m_kTranslate.z);
    stream.Read(m_kRotate.w);
    stream.Read(m_kRotate.x);
    stream.Read(m_kRotate.y);
    stream.Read(m_kRotate.z);
    stream.Read(m_fScale);
}

void KyQuatTransform::SaveBinary(KyStream& stream) const {
    stream.Write(m_kTranslate.x);
    stream.Write(m_kTranslate.y);
    stream.Write(m_kTranslate.z);
    stream.Write(m_kRotate.w);
    stream.Write(m_kRotate.x);
    stream.Write(m_kRotate.y);
    stream.Write(m_kRotate.z);
    stream.Write(m_fScale);
}

void KyQuatTransform::GetDebugStrings(KyDebugStringArray& strings) const {
    strings.Add(KyGetDebugStringHeader("KyQuatTransform"));
    strings.Add(KyGetDebugStringPoint3("m_kTranslate", m_kTranslate));
    strings.Add(KyGetDebugStringFormatted(96, "m_kRotate: (w=%g,x=%g,y=%g,z=%g)", m_kRotate.w,
                                          m_kRotate.x, m_kRotate.y, m_kRotate.z));
    strings.Add(KyGetDebugStringFloat("m_fScale", m_fScale));
}

void KyLoadQuaternion(KyStream& stream, tov::Quaternion& quat) {
    stream.Read(quat.w);
    stream.Read(quat.x);
    stream.Read(quat.y);
    stream.Read(quat.z);
}

// The reference is not const because Snap changes the caller's value. KyQuatTransform::SaveBinary
// writes its rotation without this step.
void KySaveQuaternion(KyStream& stream, tov::Quaternion& quat) {
    quat.Snap();
    stream.Write(quat.w);
    stream.Write(quat.x);
    stream.Write(quat.y);
    stream.Write(quat.z);
}
