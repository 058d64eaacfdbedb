/*
 * Evaluates animation channels stored as B-splines, through segments in a scratch pad.
 * SetEvalChannelTypes first sorts the channels into absent, posed (constant) and keyed;
 * GetChannelScratchPadInfo then tells which segment a channel needs, and InitChannelScratchPadData
 * prepares it. UpdateChannel calls Fill when the time leaves the segment's window, then blends the
 * four points in the segment with the weights in its basis. Weights and points thus live apart:
 * Fill brings both up to date, reading points from the shared data only when the span changes.
 * Posed segments have no fill and hold one value.
 */
#include "engine/animation/curves/KyBSplineEvaluator.h"

#include <cstddef>
#include <cstring>

#include "engine/animation/curves/KyDecompressShorts.h"
#include "engine/main/stream/KyStream.h"

KY_IMPLEMENT_RTTI(KyBSplineEvaluator, KyEvaluator)

namespace {

using Pad = KyScratchPad;

// Every B-spline segment is the head, the basis pointer and four control
// points of d floats each; one fill serves them all per dimension.
static_assert(offsetof(Pad::FloatBSplineSegment, m_pkBasisData) ==
              offsetof(Pad::Point3BSplineSegment, m_pkBasisData));
static_assert(offsetof(Pad::FloatBSplineSegment, m_pkBasisData) ==
              offsetof(Pad::RotationBSplineSegment, m_pkBasisData));
static_assert(offsetof(Pad::FloatBSplineSegment, m_pkBasisData) ==
              offsetof(Pad::ColorBSplineSegment, m_pkBasisData));
static_assert(offsetof(Pad::FloatBSplineSegment, m_afControl) ==
              offsetof(Pad::Point3BSplineSegment, m_akControl));
static_assert(offsetof(Pad::FloatBSplineSegment, m_afControl) ==
              offsetof(Pad::RotationBSplineSegment, m_akControl));
static_assert(offsetof(Pad::FloatBSplineSegment, m_afControl) ==
              offsetof(Pad::ColorBSplineSegment, m_akControl));
// Points are copied and blended as packed floats, so these types must have no padding.
static_assert(sizeof(KyPoint3) == 3 * sizeof(float) && sizeof(KyColorA) == 4 * sizeof(float) &&
              sizeof(tov::Quaternion) == 4 * sizeof(float));

// Head and basis pointer of a B-spline segment; its points follow.
struct BSplineHead {
    // The asserts on m_pkBasisData let this one view stand for the float, point, rotation and
    // colour segments alike.
    Pad::SegmentHead m_kHead;
    KyBSplineBasisData* m_pkBasisData;
};

// The float segment's offset serves the other kinds too, as asserted above. The result points at 4
// · d floats, point after point.
float* Controls(void* segment) {
    return reinterpret_cast<float*>(static_cast<unsigned char*>(segment) +
                                    offsetof(Pad::FloatBSplineSegment, m_afControl));
}

bool IsRotation(uint8_t typeCode) {
    return typeCode == KyEvaluator::CHANNEL_ROTATION;
}

// Rotations travel through the float arrays in the order w, x, y, z, here and in the posed segment
// functions.
void Normalize(float* values) {
    tov::Quaternion quat;
    quat.w = values[0];
    quat.x = values[1];
    quat.y = values[2];
    quat.z = values[3];
    quat.FastNormalize();
    values[0] = quat.w;
    values[1] = quat.x;
    values[2] = quat.y;
    values[3] = quat.z;
}

Pad::SegmentType KeyedType(uint8_t typeCode) {
    switch (typeCode) {
        case KyEvaluator::CHANNEL_POINT3:
            return Pad::SP_POINT3_BSPLINE;
        case KyEvaluator::CHANNEL_ROTATION:
            return Pad::SP_ROTATION_BSPLINE;
        case KyEvaluator::CHANNEL_FLOAT:
            return Pad::SP_FLOAT_BSPLINE;
        // Codes other than the three above are taken as colour; PosedType and the posed segment
        // functions do the same, and they must agree on the record's layout.
        default:
            return Pad::SP_COLOR_BSPLINE;
    }
}

// A constant needs no basis, so it goes into a simpler segment kind whose coefficients
// FillPosedSegment sets to hold still.
Pad::SegmentType PosedType(uint8_t typeCode) {
    switch (typeCode) {
        case KyEvaluator::CHANNEL_POINT3:
            return Pad::SP_POINT3_CUBIC;
        case KyEvaluator::CHANNEL_ROTATION:
            return Pad::SP_ROTATION_SLERP;
        case KyEvaluator::CHANNEL_FLOAT:
            return Pad::SP_FLOAT_CUBIC;
        default:
            return Pad::SP_COLOR_LINEAR;
    }
}

// The posed segment of the channel's kind, holding `values`.
void FillPosedSegment(uint8_t typeCode, void* record, const float* values) {
    switch (typeCode) {
        case KyEvaluator::CHANNEL_POINT3: {
            auto* segment = static_cast<Pad::Point3CubicSegment*>(record);
            // With a zero inverse duration, tangent and coefficients, the value is the only term
            // left, whatever the time.
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            segment->m_kValue0 = {values[0], values[1], values[2]};
            segment->m_kOutTangent0 = segment->m_kA0 = segment->m_kB0 = {0.0f, 0.0f, 0.0f};
            break;
        }
        case KyEvaluator::CHANNEL_ROTATION: {
            auto* segment = static_cast<Pad::RotationSlerpSegment*>(record);
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            segment->m_akQuat[0].w = values[0];
            segment->m_akQuat[0].x = values[1];
            segment->m_akQuat[0].y = values[2];
            segment->m_akQuat[0].z = values[3];
            // Both ends are the same quaternion, so interpolating between them goes nowhere.
            segment->m_akQuat[1] = segment->m_akQuat[0];
            break;
        }
        case KyEvaluator::CHANNEL_FLOAT: {
            auto* segment = static_cast<Pad::FloatCubicSegment*>(record);
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            segment->m_fValue0 = values[0];
            segment->m_fOutTangent0 = segment->m_fA0 = segment->m_fB0 = 0.0f;
            break;
        }
        default: {
            auto* segment = static_cast<Pad::ColorLinearSegment*>(record);
            segment->m_fStartTime = segment->m_fInvDeltaTime = 0.0f;
            segment->m_kValue0 = {values[0], values[1], values[2], values[3]};
            segment->m_kOutTangent = {0.0f, 0.0f, 0.0f, 0.0f};
            break;
        }
    }
}

// The value a of a posed segment.
void PosedSegmentValue(uint8_t typeCode, const void* record, float* values) {
    // Reads back what FillPosedSegment stored; the type code must be the one the record was filled
    // with, since the cast depends on it.
    switch (typeCode) {
        case KyEvaluator::CHANNEL_POINT3: {
            const KyPoint3& value = static_cast<const Pad::Point3CubicSegment*>(record)->m_kValue0;
            values[0] = value.x;
            values[1] = value.y;
            values[2] = value.z;
            break;
        }
        case KyEvaluator::CHANNEL_ROTATION: {
            const tov::Quaternion& quat =
                static_cast<const Pad::RotationSlerpSegment*>(record)->m_akQuat[0];
            values[0] = quat.w;
            values[1] = quat.x;
            values[2] = quat.y;
            values[3] = quat.z;
            break;
        }
        case KyEvaluator::CHANNEL_FLOAT:
            values[0] = static_cast<const Pad::FloatCubicSegment*>(record)->m_fValue0;
            break;
        default: {
            const KyColorA& value = static_cast<const Pad::ColorLinearSegment*>(record)->m_kValue0;
            values[0] = value.r;
            values[1] = value.g;
            values[2] = value.b;
            values[3] = value.a;
            break;
        }
    }
}

}  // namespace

template <uint32_t kDimension, bool kCompact>
bool KyBSplineEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    // Brings a keyed segment to the given time: the basis gets the weights, the segment its four
    // points. On failure the window stays as it was, so the time is not taken as done.
    auto* fill = static_cast<KyBSplineFillData*>(header->m_pvFillData);
    auto* head = static_cast<BSplineHead*>(header->m_pvSegmentData);
    if (fill == nullptr || head == nullptr || head->m_pkBasisData == nullptr ||
        fill->m_pkData == nullptr)
        return false;
    KyBSplineBasis& basis = head->m_pkBasisData->GetBasis();
    if (basis.m_uiControlPointCount < 4) return false;
    // With a start of 2 and an inverse duration of 0.25, the time 3 gives t = 0.25. A range of no
    // length has an inverse of 0 and stays at t = 0.
    float t = (time - fill->m_fStartTime) * fill->m_fInvDuration;
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    int32_t min = 0;
    int32_t max = 0;
    // This also leaves the four weights in the basis, where UpdateChannel picks them up. Segments
    // sharing the basis at the same t get the cached answer.
    basis.Compute(t, min, max);
    // The points in the segment stay valid while the span is the same; only the weights move. With
    // seven points, t = 0.25 gives min = 1, and t = 0.3 keeps it, so nothing is copied.
    if (min != fill->m_iLastMin) {
        // The pad's basis copy must describe as many points as the data
        // holds; checked only when new points are read, not every fill.
        if (!fill->m_pkData->HoldsChannel(fill->m_uiHandle, basis.m_uiControlPointCount,
                                          kDimension, kCompact))
            return false;
        const auto first = static_cast<uint32_t>(min);
        if (kCompact) {
            // Decoding happens once per span, so the blend afterwards works on floats for both
            // storage forms. In dimension 3 this is 12 values.
            KyDecompressShorts(
                fill->m_pkData->GetCompactControlPoint(fill->m_uiHandle, first, kDimension),
                fill->m_fOffset, fill->m_fHalfRange, Controls(head), 4 * kDimension);
        } else {
            std::memcpy(Controls(head),
                        fill->m_pkData->GetControlPoint(fill->m_uiHandle, first, kDimension),
                        4 * kDimension * sizeof(float));
        }
        // Set only after the points are in place; a refused handle is therefore tested again at
        // the next fill.
        fill->m_iLastMin = min;
    }
    // The window shrinks to this one instant, because the weights hold for no other. A repeated
    // time skips the fill, and a different one causes it.
    header->m_fWindowStart = header->m_fWindowEnd = time;
    return true;
}

// Dimensions 1, 3 and 4, each plain and compact: the set that InitChannelScratchPadData chooses
// from. A new dimension needs a line here and a case there.
template bool KyBSplineEvaluator::Fill<1, false>(float, KyScratchPad::SegmentHeader*);
template bool KyBSplineEvaluator::Fill<3, false>(float, KyScratchPad::SegmentHeader*);
template bool KyBSplineEvaluator::Fill<4, false>(float, KyScratchPad::SegmentHeader*);
template bool KyBSplineEvaluator::Fill<1, true>(float, KyScratchPad::SegmentHeader*);
template bool KyBSplineEvaluator::Fill<3, true>(float, KyScratchPad::SegmentHeader*);
template bool KyBSplineEvaluator::Fill<4, true>(float, KyScratchPad::SegmentHeader*);

void KyBSplineEvaluator::CopyMembers(KyBSplineEvaluator* clone, KyCloneContext& context) {
    KyEvaluator::CopyMembers(clone, context);
    clone->m_fStartTime = m_fStartTime;
    clone->m_fEndTime = m_fEndTime;
    // The control points stay shared with the clone, while the basis, which changes with
    // evaluation, is cloned through the context.
    clone->m_spData = m_spData;
    if (m_spBasisData)
        clone->m_spBasisData = static_cast<KyBSplineBasisData*>(m_spBasisData->Clone(context));
}

uint32_t KyBSplineEvaluator::GetControlPointCount(uint16_t channel) const {
    // A non-zero answer promises that both objects exist and that all the channel's points lie
    // inside the array. ControlPoint, PosedValue and SetEvalChannelTypes rely on this before they
    // read directly.
    if (channel >= GetChannelCount() || !m_spData || !m_spBasisData) return 0;
    const uint32_t count = m_spBasisData->GetBasis().m_uiControlPointCount;
    if (!m_spData->HoldsChannel(GetControlHandle(channel), count, GetDimension(channel),
                                UsesCompactControlPoints()))
        return 0;
    return count;
}

void KyBSplineEvaluator::SetControlHandle(uint32_t handle, uint16_t channel) {
    if (channel >= GetChannelCount()) return;
    StoreHandle(handle, channel);
    // A channel's type depends on the points its handle names, so the types are worked out again
    // after each change of handle or data.
    SetEvalChannelTypes();
}

void KyBSplineEvaluator::SetData(KyBSplineData* data, KyBSplineBasisData* basisData) {
    m_spData = data;
    m_spBasisData = basisData;
    SetEvalChannelTypes();
}

void KyBSplineEvaluator::ControlPoint(uint16_t channel, uint32_t index, float* values) const {
    // Reads without a bounds check: the channel's GetControlPointCount must be greater than index.
    // Values receives as many floats as the channel has dimensions.
    const uint32_t dimension = GetDimension(channel);
    const uint32_t handle = GetControlHandle(channel);
    float offset = 0.0f;
    float halfRange = 0.0f;
    if (UsesCompactControlPoints() && GetCompactScalars(channel, offset, halfRange)) {
        KyDecompressShorts(m_spData->GetCompactControlPoint(handle, index, dimension), offset,
                           halfRange, values, dimension);
    } else {
        std::memcpy(values, m_spData->GetControlPoint(handle, index, dimension),
                    dimension * sizeof(float));
    }
}

void KyBSplineEvaluator::SetEvalChannelTypes() {
    // Three channels are taken as a transform. Its channels stay keyed with four or more points
    // even when these are all equal; other evaluators get such channels marked as posed.
    const bool transform = GetChannelCount() == 3;
    for (uint16_t channel = 0; channel < MAXEVALCHANNELS; ++channel) {
        if (channel >= GetChannelCount()) {
            // Zero marks a channel with nothing to evaluate, which the scratch pad methods below
            // refuse.
            m_aiEvalChannelTypes[channel] = 0;
            continue;
        }
        const uint32_t count = GetControlPointCount(channel);
        const uint8_t code = GetChannelTypeCode(channel);
        float pose[4];
        if (count == 0) {
            // Only whether a pose exists matters here; the value itself is fetched later by
            // PosedValue.
            m_aiEvalChannelTypes[channel] =
                GetPosePart(channel, pose) ? static_cast<uint8_t>(code | CHANNEL_POSED_FLAG) : 0;
            continue;
        }
        // Fewer than four points have no span: held at the first.
        bool posed = count < 4;
        if (!posed && !transform) {
            const uint32_t dimension = GetDimension(channel);
            const uint32_t handle = GetControlHandle(channel);
            const uint32_t elements = count * dimension;
            posed = true;
            // Every point equal to the first, component by component.
            if (UsesCompactControlPoints()) {
                const int16_t* points = m_spData->GetCompactControlPoint(handle, 0, dimension);
                // The stored shorts are compared undecoded, which is enough because one offset and
                // half range serve the whole channel. In dimension 3, element 7 is compared with
                // element 1, and the first difference ends the loop.
                for (uint32_t e = dimension; e < elements && posed; ++e)
                    posed = points[e] == points[e % dimension];
            } else {
                const float* points = m_spData->GetControlPoint(handle, 0, dimension);
                // A NaN differs even from itself, so a channel with one beyond its first point
                // stays keyed.
                for (uint32_t e = dimension; e < elements && posed; ++e)
                    posed = points[e] == points[e % dimension];
            }
        }
        m_aiEvalChannelTypes[channel] =
            static_cast<uint8_t>(code | (posed ? CHANNEL_POSED_FLAG : 0));
    }
}

bool KyBSplineEvaluator::PosedValue(uint16_t channel, float* values) const {
    const uint32_t count = GetControlPointCount(channel);
    // The sources are tried in the same order as in SetEvalChannelTypes: control points first, the
    // pose only without them.
    if (count == 0) return GetPosePart(channel, values);
    ControlPoint(channel, 0, values);
    // Too few points for a span means the stored rotation is used directly, so it is brought to
    // unit length here as UpdateChannel does for blended ones.
    if (count < 4 && IsRotation(GetChannelTypeCode(channel))) Normalize(values);
    return true;
}

bool KyBSplineEvaluator::GetChannelPosedValue(uint32_t channel, void* value) const {
    if (channel >= GetChannelCount() || !IsEvalChannelPosed(channel) || value == nullptr)
        return false;
    // The value goes through a local array so that a failure leaves the caller's memory untouched.
    // The caller needs room for the channel's dimension in floats: one for a float, three for a
    // point, four otherwise.
    float values[4];
    const auto c = static_cast<uint16_t>(channel);
    if (!PosedValue(c, values)) return false;
    std::memcpy(value, values, GetDimension(c) * sizeof(float));
    return true;
}

bool KyBSplineEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool forceAlwaysUpdate,
                                                  KyAVObjectPalette*, uint32_t& fillSize,
                                                  bool& sharedFillData,
                                                  KyScratchPad::SegmentType& segmentType,
                                                  KyBSplineBasisData*& basisData) const {
    const uint8_t byte = GetRawEvalChannelType(channel);
    if (channel >= GetChannelCount() || byte == 0) return false;
    const uint8_t code = GetChannelTypeCode(static_cast<uint16_t>(channel));
    // Each channel has its own handle and last span, so fill data cannot be shared between
    // channels.
    sharedFillData = false;
    if ((byte & CHANNEL_POSED_FLAG) == 0) {
        fillSize = UsesCompactControlPoints() ? kCompactFillSize : kPlainFillSize;
        segmentType = KeyedType(code);
        // This names the basis the segment needs; the one to evaluate with comes back as an
        // argument of InitChannelScratchPadData.
        basisData = m_spBasisData;
        return true;
    }
    // A constant channel normally takes no segment, and its value is had from
    // GetChannelPosedValue. It gets one only when an update is forced or the evaluator always
    // updates.
    if (!forceAlwaysUpdate && !AlwaysUpdate()) return false;
    // Nothing is refilled for a constant, hence no fill data and no basis.
    fillSize = 0;
    segmentType = PosedType(code);
    basisData = nullptr;
    return true;
}

bool KyBSplineEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                   KyScratchPad::SegmentHeader* header,
                                                   KyBSplineBasisData* basisData, bool,
                                                   KyAVObjectPalette*,
                                                   KyPoseBufferHandle handle) const {
    if (channel >= GetChannelCount() || header == nullptr || header->m_pvSegmentData == nullptr ||
        GetRawEvalChannelType(channel) == 0)
        return false;
    const auto c = static_cast<uint16_t>(channel);
    const uint8_t code = GetChannelTypeCode(c);
    auto* head = static_cast<KyScratchPad::SegmentHead*>(header->m_pvSegmentData);
    // The segment's own head repeats the level of detail and output index, for both posed and
    // keyed segments.
    head->m_sLOD = header->m_sLOD;
    head->m_usOutputIndex = OutputIndex(handle);
    if (IsEvalChannelPosed(channel)) {
        header->m_fWindowStart = 0.0f;
        // The window reaches to FLT_MAX and there is no fill function, so the value written now
        // serves for the segment's life.
        header->m_fWindowEnd = FLT_MAX;
        header->m_pfnFill = nullptr;
        // Should PosedValue find nothing, the segment holds zeros instead of stray memory.
        float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        PosedValue(c, values);
        FillPosedSegment(code, header->m_pvSegmentData, values);
        return true;
    }
    auto* segment = static_cast<BSplineHead*>(header->m_pvSegmentData);
    // The basis passed in is used, not m_spBasisData, so evaluation writes its weights into the
    // caller's copy.
    segment->m_pkBasisData = basisData;
    std::memset(Controls(segment), 0, 4 * GetDimension(c) * sizeof(float));
    // Tested only here, because posed segments ask for a fill size of 0 and have returned already.
    if (header->m_pvFillData == nullptr) return false;
    auto* fill = static_cast<KyBSplineFillData*>(header->m_pvFillData);
    fill->m_uiHandle = GetControlHandle(c);
    fill->m_fStartTime = m_fStartTime;
    // The division is made once here, and the zero for a range of no length keeps Fill at the
    // start of the curve.
    fill->m_fInvDuration = m_fEndTime != m_fStartTime ? 1.0f / (m_fEndTime - m_fStartTime) : 0.0f;
    // No real span matches this mark, so the first fill always reads points.
    fill->m_iLastMin = KyBSplineFillData::kNoSpan;
    fill->m_pkData = m_spData;
    const bool compact = UsesCompactControlPoints();
    // The offset and half range are copied into the fill data, so Fill can decode without going
    // back to the evaluator.
    if (compact) GetCompactScalars(c, fill->m_fOffset, fill->m_fHalfRange);
    // Dimension and storage form are settled here once, so Fill tests neither at run time.
    // Rotations and colours both take the default of four components.
    switch (GetDimension(c)) {
        case 1:
            header->m_pfnFill = compact ? &Fill<1, true> : &Fill<1, false>;
            break;
        case 3:
            header->m_pfnFill = compact ? &Fill<3, true> : &Fill<3, false>;
            break;
        default:
            header->m_pfnFill = compact ? &Fill<4, true> : &Fill<4, false>;
            break;
    }
    return true;
}

bool KyBSplineEvaluator::UpdateChannel(float time, uint32_t channel,
                                       KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel >= GetChannelCount() || GetRawEvalChannelType(channel) == 0 || header == nullptr ||
        header->m_pvSegmentData == nullptr || value == nullptr)
        return false;
    // Inside the window the segment is used as it stands. After a fill at 1.5 the window is [1.5,
    // 1.5], so asking for 1.6 fills again.
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    const auto c = static_cast<uint16_t>(channel);
    const uint8_t code = GetChannelTypeCode(c);
    const uint32_t dimension = GetDimension(c);
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (IsEvalChannelPosed(channel)) {
        PosedSegmentValue(code, header->m_pvSegmentData, values);
    } else {
        auto* segment = static_cast<BSplineHead*>(header->m_pvSegmentData);
        if (segment->m_pkBasisData == nullptr) return false;
        // The weights are read from the basis, not the segment: they are those of its latest
        // Compute, which for this segment runs in Fill.
        const float* weights = segment->m_pkBasisData->GetBasis().m_afValues;
        const float* points = Controls(segment);
        // The order the interpolators add in: the first term, then the rest.
        for (uint32_t j = 0; j < dimension; ++j) {
            float sum = weights[0] * points[j];
            sum += weights[1] * points[dimension + j];
            sum += weights[2] * points[2 * dimension + j];
            sum += weights[3] * points[3 * dimension + j];
            values[j] = sum;
        }
        // A weighted sum of unit quaternions is in general shorter than unit length.
        if (IsRotation(code)) Normalize(values);
    }
    std::memcpy(value, values, dimension * sizeof(float));
    return true;
}

void KyBSplineEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    // A start of FLT_MAX with an end of -FLT_MAX is an inverted, unset range; it is reported as
    // [0, 0] so that callers do not get the extremes.
    if (m_fStartTime == FLT_MAX && m_fEndTime == -FLT_MAX) {
        begin = end = 0.0f;
        return;
    }
    begin = m_fStartTime;
    end = m_fEndTime;
}

void KyBSplineEvaluator::LoadBinary(KyStream& stream) {
    KyEvaluator::LoadBinary(stream);
    stream.Read(m_fStartTime);
    stream.Read(m_fEndTime);
    // Two links are read, the data's and then the basis's. ResolveLinks and SaveBinary must keep
    // this order, since nothing but position tells them apart.
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyBSplineEvaluator::ResolveLinks(KyStream& stream) {
    KyEvaluator::ResolveLinks(stream);
    // A link to an object of another type ends as null, and GetControlPointCount then answers 0.
    m_spData = KyDynamicCast<KyBSplineData>(stream.ResolveLinkID());
    m_spBasisData = KyDynamicCast<KyBSplineBasisData>(stream.ResolveLinkID());
    // A file's keyed byte over points the data does not hold would send the
    // fill past the data: such channels are described again.
    for (uint16_t channel = 0; channel < GetChannelCount(); ++channel) {
        const uint8_t byte = GetRawEvalChannelType(channel);
        // Fewer than four covers missing objects and handles out of range as well, which count as
        // 0. One such channel is enough to have all of them typed again, so the loop can stop.
        if (byte != 0 && (byte & CHANNEL_POSED_FLAG) == 0 && GetControlPointCount(channel) < 4) {
            SetEvalChannelTypes();
            break;
        }
    }
}

bool KyBSplineEvaluator::RegisterForSave(KyStream& stream) {
    if (!KyEvaluator::RegisterForSave(stream)) return false;
    // Both linked objects join the save here, so that the link IDs written by SaveBinary have
    // something to refer to.
    if (m_spData) m_spData->RegisterForSave(stream);
    if (m_spBasisData) m_spBasisData->RegisterForSave(stream);
    return true;
}

void KyBSplineEvaluator::SaveBinary(KyStream& stream) {
    KyEvaluator::SaveBinary(stream);
    stream.Write(m_fStartTime);
    stream.Write(m_fEndTime);
    stream.SaveLinkID(m_spData);
    stream.SaveLinkID(m_spBasisData);
}

bool KyBSplineEvaluator::IsEqual(const KyObject* other) const {
    if (!KyEvaluator::IsEqual(other)) return false;
    const auto* evaluator = KyDynamicCast<KyBSplineEvaluator>(other);
    // Times are compared exactly, with no tolerance.
    return evaluator != nullptr && evaluator->m_fStartTime == m_fStartTime &&
           evaluator->m_fEndTime == m_fEndTime &&
           KyBothAbsentOrEqual<KyBSplineData>(m_spData, evaluator->m_spData) &&
           KyBothAbsentOrEqual<KyBSplineBasisData>(m_spBasisData, evaluator->m_spBasisData);
}

void KyBSplineEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSplineEvaluator::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringFloat("m_fStartTime", m_fStartTime));
    strings.Add(KyGetDebugStringFloat("m_fEndTime", m_fEndTime));
    if (m_spData) m_spData->GetDebugStrings(strings);
    if (m_spBasisData) m_spBasisData->GetDebugStrings(strings);
}
