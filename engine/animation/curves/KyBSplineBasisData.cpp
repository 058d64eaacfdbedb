/*
 * Finds the span of a cubic B-spline that a parameter t falls in, with the weights of its four
 * control points, and keeps the answer so that a repeated t costs one comparison.
 * KyBSplineBasisData wraps that record as an object that can be cloned, streamed and compared.
 * Only the control-point count is saved and compared, since span and weights follow from it and t.
 */
#include "engine/animation/curves/KyBSplineBasisData.h"

#include <cmath>

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBSplineBasisData, KyObject)
KY_IMPLEMENT_CLONING(KyBSplineBasisData)

void KyBSplineBasis::Compute(float t, int32_t& min, int32_t& max) {
    // The cache is keyed by t alone, so a changed count needs a fresh record. NaN never equals
    // itself and is computed anew.
    if (t == m_fLastTime) {
        min = m_iLastMin;
        max = m_iLastMax;
        return;
    }
    m_fLastTime = t;
    const uint32_t n = m_uiControlPointCount;
    if (n < 4) {
        // No cubic span: the curve holds its first control point.
        m_iLastMin = m_iLastMax = min = max = 0;
        m_afValues[0] = 1.0f;
        m_afValues[1] = m_afValues[2] = m_afValues[3] = 0.0f;
        return;
    }
    const float last = static_cast<float>(n - 3);
    if (!(t > 0.0f)) t = 0.0f;  // below the range (and NaN) starts it
    const float u = t < 1.0f ? t * last : last;
    int32_t span = static_cast<int32_t>(n) - 1;
    if (t < 1.0f) {
        // With six points last is 3: t = 0.5 gives u = 1.5, span 4 and control points 1 .. 4.
        span = static_cast<int32_t>(std::trunc(u)) + 3;
        // t just below 1 can round u up to the last knot.
        if (span > static_cast<int32_t>(n) - 1) span = static_cast<int32_t>(n) - 1;
    }
    // Cox–de Boor in its triangular form over the knots around the span.
    auto knot = [last](int32_t j) {
        const float k = static_cast<float>(j - 3);
        return k < 0.0f ? 0.0f : (k > last ? last : k);
    };
    float left[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float right[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float values[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    // Each pass raises the degree by one. For u = 1.5 with six points the weights end as 0.03125,
    // 0.46875, 0.46875, 0.03125, which sum to 1.
    for (int32_t j = 1; j <= 3; ++j) {
        left[j] = u - knot(span + 1 - j);
        right[j] = knot(span + j) - u;
        float saved = 0.0f;
        for (int32_t r = 0; r < j; ++r) {
            // The divisor is the distance between two knots that enclose the span, at least 1, so
            // it cannot be zero.
            const float temp = values[r] / (right[r + 1] + left[j - r]);
            values[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        values[j] = saved;
    }
    for (int32_t k = 0; k < 4; ++k) m_afValues[k] = values[k];
    m_iLastMin = min = span - 3;
    m_iLastMax = max = span;
}

void KyBSplineBasisData::CopyMembers(KyBSplineBasisData* clone, KyCloneContext& context) {
    KyObject::CopyMembers(clone, context);
    clone->m_kBasis = m_kBasis;
}

void KyBSplineBasisData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    // Resetting first drops a span cached for the old count.
    m_kBasis = KyBSplineBasis();
    stream.Read(m_kBasis.m_uiControlPointCount);
}

void KyBSplineBasisData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    stream.Write(m_kBasis.m_uiControlPointCount);
}

bool KyBSplineBasisData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* basis = KyDynamicCast<KyBSplineBasisData>(other);
    return basis != nullptr &&
           basis->m_kBasis.m_uiControlPointCount == m_kBasis.m_uiControlPointCount;
}

void KyBSplineBasisData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSplineBasisData::ms_RTTI.GetName()));
}
