/*
 * Stores the control points of B-spline channels in two owned arrays, one of floats and one of
 * shorts, and evaluates a channel from either. An evaluation asks the caller's basis for the span
 * and weights at t, finds the first of four neighbouring points through the handle and blends
 * them. The basis is changed by each evaluation, the points are not. HoldsChannel is the bounds
 * check to make beforehand, as the evaluation itself does not test handles.
 */
#include "engine/animation/curves/KyBSplineData.h"

#include "engine/animation/curves/KyBSplineBasisData.h"
#include "engine/animation/curves/KyDecompressShorts.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

KY_IMPLEMENT_RTTI(KyBSplineData, KyObject)

float KyBSplineParameter(float time, float start, float end) {
    if (!(end != start)) return 0.0f;
    // Over [2, 6] the time 3 gives 0.25, and 7 gives 1.25, which is held at 1. The negated test
    // below also turns NaN into 0.
    const float t = (time - start) / (end - start);
    if (!(t > 0.0f)) return 0.0f;
    return t < 1.0f ? t : 1.0f;
}

KyBSplineData::~KyBSplineData() {
    FreeArrays();
}

void KyBSplineData::FreeArrays() {
    tov::Free(m_pfControlPoints);
    tov::Free(m_psCompactControlPoints);
    // Pointers and counts are cleared together, so a load that fails afterwards leaves an empty
    // object.
    m_pfControlPoints = nullptr;
    m_psCompactControlPoints = nullptr;
    m_uiControlPointCount = m_uiCompactControlPointCount = 0;
}

bool KyBSplineData::HoldsChannel(uint32_t handle, uint32_t points, uint32_t dimension,
                                 bool compact) const {
    if (handle == kInvalidHandle || points == 0 || dimension == 0) return false;
    const uint64_t count = compact ? m_uiCompactControlPointCount : m_uiControlPointCount;
    // The sum is taken in 64 bits so that a large handle or count cannot wrap round and pass. Five
    // points of dimension 3 at handle 6 need 21 elements.
    return uint64_t{handle} + uint64_t{points} * dimension <= count;
}

void KyBSplineData::SetControlPoints(float* points, uint32_t count) {
    // The old array is freed before the new one is taken over, so the pointer passed in must not
    // be the one already held.
    tov::Free(m_pfControlPoints);
    m_pfControlPoints = points;
    m_uiControlPointCount = points != nullptr ? count : 0;
}

void KyBSplineData::SetCompactControlPoints(int16_t* points, uint32_t count) {
    tov::Free(m_psCompactControlPoints);
    m_psCompactControlPoints = points;
    m_uiCompactControlPointCount = points != nullptr ? count : 0;
}

namespace {

// Σ weight_k · point_k, the first term assigned and the next three added.
void Blend(const float* weights, const float* points, float* values, uint32_t dimension) {
    // Points lie one after another, so in dimension 3 component 1 is read from elements 1, 4, 7
    // and 10.
    for (uint32_t j = 0; j < dimension; ++j) {
        float sum = weights[0] * points[j];
        sum += weights[1] * points[dimension + j];
        sum += weights[2] * points[2 * dimension + j];
        sum += weights[3] * points[3 * dimension + j];
        values[j] = sum;
    }
}

}  // namespace

void KyBSplineData::GetValue(float t, float* values, uint32_t dimension,
                             KyBSplineBasisData* basisData, uint32_t handle) const {
    KyBSplineBasis& basis = basisData->GetBasis();
    int32_t min = 0;
    int32_t max = 0;
    basis.Compute(t, min, max);
    const float* first = GetControlPoint(handle, static_cast<uint32_t>(min), dimension);
    // Such a channel may hold fewer than the four points that Blend reads, so only the first is
    // touched.
    if (basis.m_uiControlPointCount < 4) {
        for (uint32_t j = 0; j < dimension; ++j) values[j] = first[j];
        return;
    }
    Blend(basis.m_afValues, first, values, dimension);
}

void KyBSplineData::GetCompactValue(float t, float* values, uint32_t dimension,
                                    KyBSplineBasisData* basisData, uint32_t handle, float offset,
                                    float halfRange) const {
    KyBSplineBasis& basis = basisData->GetBasis();
    int32_t min = 0;
    int32_t max = 0;
    basis.Compute(t, min, max);
    const int16_t* first = GetCompactControlPoint(handle, static_cast<uint32_t>(min), dimension);
    // Room for four points of up to four components; a larger dimension would overrun it.
    float decoded[16];
    if (basis.m_uiControlPointCount < 4) {
        KyDecompressShorts(first, offset, halfRange, values, dimension);
        return;
    }
    KyDecompressShorts(first, offset, halfRange, decoded, 4 * dimension);
    Blend(basis.m_afValues, decoded, values, dimension);
}

void KyBSplineData::LoadBinary(KyStream& stream) {
    KyObject::LoadBinary(stream);
    FreeArrays();
    const uint32_t count = stream.ReadCount(sizeof(float));
    if (count > 0) {
        auto* points = static_cast<float*>(tov::Malloc(size_t{count} * sizeof(float)));
        if (points == nullptr) {
            // The elements are skipped even when they cannot be stored, so that the compact count
            // is read from its right place.
            stream.Skip(count * sizeof(float));
        } else {
            stream.ReadFloats(points, count);
            SetControlPoints(points, count);
        }
    }
    const uint32_t compactCount = stream.ReadCount(sizeof(int16_t));
    if (compactCount > 0) {
        auto* points = static_cast<int16_t*>(tov::Malloc(size_t{compactCount} * sizeof(int16_t)));
        if (points == nullptr) {
            stream.Skip(compactCount * sizeof(int16_t));
        } else {
            for (uint32_t i = 0; i < compactCount; ++i) stream.Read(points[i]);
            SetCompactControlPoints(points, compactCount);
        }
    }
}

void KyBSplineData::SaveBinary(KyStream& stream) {
    KyObject::SaveBinary(stream);
    // Both counts are written even when zero, because the loader expects each of them.
    stream.Write(m_uiControlPointCount);
    if (m_uiControlPointCount > 0) stream.WriteFloats(m_pfControlPoints, m_uiControlPointCount);
    stream.Write(m_uiCompactControlPointCount);
    for (uint32_t i = 0; i < m_uiCompactControlPointCount; ++i)
        stream.Write(m_psCompactControlPoints[i]);
}

bool KyBSplineData::IsEqual(const KyObject* other) const {
    if (!KyObject::IsEqual(other)) return false;
    const auto* data = KyDynamicCast<KyBSplineData>(other);
    return data != nullptr && data->m_uiControlPointCount == m_uiControlPointCount &&
           data->m_uiCompactControlPointCount == m_uiCompactControlPointCount;
}

void KyBSplineData::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSplineData::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_uiControlPointCount", m_uiControlPointCount));
    strings.Add(KyGetDebugStringUInt("m_uiCompactControlPointCount", m_uiCompactControlPointCount));
}
