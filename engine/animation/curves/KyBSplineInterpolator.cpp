/*
 * Evaluates a channel's curve at a time and keeps the state its interpolators share: the time
 * range, the control-point data and the basis. GetControlPointCount decides whether a channel is
 * usable, and both the size and the value go through it. Loading takes two steps, as the links
 * read by LoadBinary become pointers only in ResolveLinks; until then every channel counts 0
 * points.
 */
#include "engine/animation/curves/KyBSplineInterpolator.h"

#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBSplineInterpolator, KyInterpolator)

void KyBSplineInterpolator::CopyMembers(KyBSplineInterpolator* clone, KyCloneContext& context) {
    KyInterpolator::CopyMembers(clone, context);
    clone->m_fStartTime = m_fStartTime;
    clone->m_fEndTime = m_fEndTime;
    // The same data block is used, so handles copied by a derived class still point at the right
    // control points.
    clone->m_spData = m_spData;
    if (m_spBasisData)
        clone->m_spBasisData = static_cast<KyBSplineBasisData*>(m_spBasisData->Clone(context));
}

void KyBSplineInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    // The unset range is inverted, with the start above the end, and is reported as (0, 0). Both
    // ends must still be unset; a range with one end set is returned as it stands.
    if (m_fStartTime == FLT_MAX && m_fEndTime == -FLT_MAX) {
        begin = end = 0.0f;
        return;
    }
    begin = m_fStartTime;
    end = m_fEndTime;
}

uint32_t KyBSplineInterpolator::GetControlPointCount(uint16_t channel) const {
    if (channel >= GetChannelCount() || !m_spData || !m_spBasisData) return 0;
    const uint32_t handle = GetControlHandle(channel);
    const uint32_t count = m_spBasisData->GetBasis().m_uiControlPointCount;
    // It is all or nothing: 20 points of dimension 3 need 60 components from the handle on, and if
    // only 50 are left the result is 0, not 16.
    if (!m_spData->HoldsChannel(handle, count, GetDimension(channel), UsesCompactControlPoints()))
        return 0;
    return count;
}

uint32_t KyBSplineInterpolator::GetAllocatedSize(uint16_t channel) const {
    return GetDimension(channel) * GetControlPointCount(channel) *
           (UsesCompactControlPoints() ? 2u : 4u);
}

bool KyBSplineInterpolator::ChannelValue(uint16_t channel, float time, float* values) const {
    // A count above 0 also proves that the data and basis are present, so they are used below
    // without a check.
    if (GetControlPointCount(channel) == 0) return false;
    // With a range of 2 to 6, time 5 gives 0.75 and time 9 is clamped to 1.
    const float t = KyBSplineParameter(time, m_fStartTime, m_fEndTime);
    const uint32_t dimension = GetDimension(channel);
    const uint32_t handle = GetControlHandle(channel);
    float offset = 0.0f;
    float halfRange = 0.0f;
    if (UsesCompactControlPoints()) {
        // Checked before decoding, so that a false result leaves `values` untouched.
        if (!GetCompactScalars(channel, offset, halfRange)) return false;
        m_spData->GetCompactValue(t, values, dimension, m_spBasisData, handle, offset, halfRange);
    } else {
        m_spData->GetValue(t, values, dimension, m_spBasisData, handle);
    }
    return true;
}

void KyBSplineInterpolator::LoadBinary(KyStream& stream) {
    KyInterpolator::LoadBinary(stream);
    stream.Read(m_fStartTime);
    stream.Read(m_fEndTime);
    // The data's link comes first, then the basis's. ResolveLinks takes them in the same order;
    // swapped, each cast would meet the wrong type.
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyBSplineInterpolator::ResolveLinks(KyStream& stream) {
    KyInterpolator::ResolveLinks(stream);
    m_spData = KyDynamicCast<KyBSplineData>(stream.ResolveLinkID());
    m_spBasisData = KyDynamicCast<KyBSplineBasisData>(stream.ResolveLinkID());
}

bool KyBSplineInterpolator::RegisterForSave(KyStream& stream) {
    // If the base returns false, the linked objects are not visited from here.
    if (!KyInterpolator::RegisterForSave(stream)) return false;
    if (m_spData) m_spData->RegisterForSave(stream);
    if (m_spBasisData) m_spBasisData->RegisterForSave(stream);
    return true;
}

void KyBSplineInterpolator::SaveBinary(KyStream& stream) {
    KyInterpolator::SaveBinary(stream);
    stream.Write(m_fStartTime);
    stream.Write(m_fEndTime);
    // Both links are written even when a pointer is null, because LoadBinary always reads two.
    stream.SaveLinkID(m_spData);
    stream.SaveLinkID(m_spBasisData);
}

bool KyBSplineInterpolator::IsEqual(const KyObject* other) const {
    if (!KyInterpolator::IsEqual(other)) return false;
    const auto* interpolator = KyDynamicCast<KyBSplineInterpolator>(other);
    // Times are compared exactly, and two ranges that were never set are equal.
    return interpolator != nullptr && interpolator->m_fStartTime == m_fStartTime &&
           interpolator->m_fEndTime == m_fEndTime &&
           KyBothAbsentOrEqual<KyBSplineData>(m_spData, interpolator->m_spData) &&
           KyBothAbsentOrEqual<KyBSplineBasisData>(m_spBasisData, interpolator->m_spBasisData);
}

void KyBSplineInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSplineInterpolator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fStartTime", m_fStartTime));
    strings.Add(KyGetDebugStringFloat("m_fEndTime", m_fEndTime));
    if (m_spData) m_spData->GetDebugStrings(strings);
    if (m_spBasisData) m_spBasisData->GetDebugStrings(strings);
}
