/*
 * Finds the key segment around a time, writes it as a ready-to-evaluate record and evaluates such
 * records. The init functions describe a key array in the fill data; a fill then searches those
 * keys, stores start time, inverse duration and values in the header's segment record, and sets
 * the header's window to the segment's time range. The evaluate functions read the record alone,
 * so while the time stays in the window no search is needed. Euler rotations keep three float
 * curves in their fill data and yield one quaternion for the exact time asked.
 */
#include "engine/animation/curves/KySegmentFills.h"

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/animation/keys/KyRotKey.h"

namespace {

float InverseDuration(float start, float end) {
    return KyScratchPad::InverseDuration(start, end);
}

KyAnimationKey::KeyType TypeOf(const KyKeyFillData& fill) {
    return static_cast<KyAnimationKey::KeyType>(fill.m_eType);
}
const KyAnimationKey* KeysOf(const KyKeyFillData& fill) {
    return static_cast<const KyAnimationKey*>(fill.m_pkKeys);
}

// The quaternion segment of the fill data's keys; the controls only for
// squad records.
bool FillRotation(float time, KyScratchPad::SegmentHeader* header, bool squad) {
    // Fill data and record are untyped in the header, so they must have been set up for this kind
    // of channel. The squad argument alone chooses the record cast below and has to agree with the
    // record type that was allocated.
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    float start = 0.0f;
    float end = 0.0f;
    tov::Quaternion q0, q1, a, b;
    // The results go to locals first, so a failed search leaves the record and the window as they
    // were.
    if (!KyRotKey::FindCubicSegment(time, KeysOf(*fill), TypeOf(*fill), fill->m_uiNumKeys,
                                    fill->m_uiLastIndex, fill->m_ucKeySize, start, end, q0, q1, a,
                                    b))
        return false;
    if (squad) {
        auto* segment = static_cast<KyScratchPad::RotationSquadSegment*>(header->m_pvSegmentData);
        segment->m_fStartTime = start;
        segment->m_fInvDeltaTime = InverseDuration(start, end);
        segment->m_kQuat0 = q0;
        segment->m_kQuat1 = q1;
        segment->m_kOutQuat0 = a;
        segment->m_kInQuat1 = b;
    } else {
        auto* segment = static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
        segment->m_fStartTime = start;
        segment->m_fInvDeltaTime = InverseDuration(start, end);
        segment->m_akQuat[0] = q0;
        segment->m_akQuat[1] = q1;
    }
    // The window gets the same times as the record: a caller may reuse the record for as long as
    // its time lies between them.
    header->m_fWindowStart = start;
    header->m_fWindowEnd = end;
    return true;
}

}  // namespace

// Assigning a default fill first also resets the search index left by an earlier key array. The
// keys are borrowed, not copied: they must outlive the fill data, and count, type and stride must
// describe that same array.
void KyInitKeyFill(KyKeyFillData& fill, const void* keys, uint32_t count, uint32_t type,
                   uint8_t stride) {
    fill = KyKeyFillData();
    fill.m_uiNumKeys = count;
    fill.m_pkKeys = keys;
    fill.m_eType = type;
    fill.m_ucKeySize = stride;
}

// Resetting the record empties the three windows, so the first KyFillEuler call searches each
// keyed axis.
void KyInitEulerFill(KyEulerFillData& fill, const KyRotKeyEuler& euler, int16_t lod) {
    fill = KyEulerFillData();
    for (uint32_t axis = 0; axis < 3; ++axis) {
        KyInitKeyFill(fill.m_akKeys[axis], euler.m_keys[axis], euler.m_numKeys[axis],
                      euler.m_keyType[axis], euler.m_keySize[axis]);
        fill.m_akSegments[axis].m_kHead.m_sLOD = lod;
        // An axis angle is only an intermediate result. KyFillEuler joins the three into one
        // quaternion, and that goes to the header's own record.
        fill.m_akSegments[axis].m_kHead.m_usOutputIndex = KyScratchPad::kNoOutput;
    }
}

// The search writes the value and the three higher coefficients straight into the record. On
// failure the window keeps its old times, so a caller has to heed the false and not evaluate.
bool KyFillPoint3Cubic(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<KyKeyFillData*>(header->m_pvFillData);
    auto* segment = static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData);
    float start = 0.0f;
    float end = 0.0f;
    if (!KyPoint3Key::FindCubicSegment(time, KeysOf(*fill), TypeOf(*fill), fill->m_uiNumKeys,
                                       fill->m_uiLastIndex, fill->m_ucKeySize, start, end,
                                       segment->m_kValue0, segment->m_kOutTangent0, segment->m_kA0,
                                       segment->m_kB0))
        return false;
    segment->m_fStartTime = start;
    segment->m_fInvDeltaTime = InverseDuration(start, end);
    header->m_fWindowStart = start;
    header->m_fWindowEnd = end;
    return true;
}

bool KyFillRotationSlerp(float time, KyScratchPad::SegmentHeader* header) {
    return FillRotation(time, header, false);
}

bool KyFillRotationSquad(float time, KyScratchPad::SegmentHeader* header) {
    return FillRotation(time, header, true);
}

// Axes may have keys at different times, so each keeps its own window and is searched again only
// when the time leaves it. An axis without keys adds an angle of 0. If one axis fails, those
// before it stay refilled but the header's record and window are unchanged.
bool KyFillEuler(float time, KyScratchPad::SegmentHeader* header) {
    auto* fill = static_cast<KyEulerFillData*>(header->m_pvFillData);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        KyKeyFillData& keys = fill->m_akKeys[axis];
        if (keys.m_uiNumKeys == 0) continue;
        KyScratchPad::FloatCubicSegment& segment = fill->m_akSegments[axis];
        // Both ends count as inside. An empty window has start FLT_MAX and end -FLT_MAX, so a time
        // such as 0.5 fails the test on both sides and is searched.
        if (time > fill->m_afEnd[axis] || time < fill->m_afStart[axis]) {
            float start = 0.0f;
            float end = 0.0f;
            if (!KyFloatKey::FindCubicSegment(time, KeysOf(keys), TypeOf(keys), keys.m_uiNumKeys,
                                              keys.m_uiLastIndex, keys.m_ucKeySize, start, end,
                                              segment.m_fValue0, segment.m_fOutTangent0,
                                              segment.m_fA0, segment.m_fB0))
                return false;
            segment.m_fStartTime = start;
            segment.m_fInvDeltaTime = InverseDuration(start, end);
            fill->m_afStart[axis] = start;
            fill->m_afEnd[axis] = end;
        }
        angles[axis] = KyEvaluateFloatSegment(time, segment);
    }
    auto* segment = static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
    segment->m_fStartTime = time;
    // With an inverse duration of 0, u is 0, and the two quaternions are equal as well, so
    // KyEvaluateRotationSegment returns this rotation without a slerp.
    segment->m_fInvDeltaTime = 0.0f;
    segment->m_akQuat[0] = KyRotKeyEuler::FromAngles(angles[0], angles[1], angles[2]);
    segment->m_akQuat[1] = segment->m_akQuat[0];
    header->m_fWindowStart = time;
    header->m_fWindowEnd = time;
    return true;
}

// The four points are the coefficients of a cubic in u, evaluated by nested multiplication. With
// start 2, inverse duration 0.5 and time 3, u is 0.5; coefficients 1, 2, 3, 4 then give 1 + 0.5 *
// (2 + 0.5 * (3 + 0.5 * 4)) = 3.25.
KyPoint3 KyEvaluatePoint3Segment(float time, const KyScratchPad::Point3CubicSegment& segment) {
    const float u = (time - segment.m_fStartTime) * segment.m_fInvDeltaTime;
    const KyPoint3& a = segment.m_kValue0;
    const KyPoint3& b = segment.m_kOutTangent0;
    const KyPoint3& c = segment.m_kA0;
    const KyPoint3& d = segment.m_kB0;
    return {a.x + u * (b.x + u * (c.x + u * d.x)), a.y + u * (b.y + u * (c.y + u * d.y)),
            a.z + u * (b.z + u * (c.z + u * d.z))};
}

// The scalar form of the same cubic. A record with inverse duration 0 yields m_fValue0 at whatever
// finite time, which is how a constant is held.
float KyEvaluateFloatSegment(float time, const KyScratchPad::FloatCubicSegment& segment) {
    const float u = (time - segment.m_fStartTime) * segment.m_fInvDeltaTime;
    return segment.m_fValue0 +
           u * (segment.m_fOutTangent0 + u * (segment.m_fA0 + u * segment.m_fB0));
}

tov::Quaternion KyEvaluateRotationSegment(float time, const KyScratchPad::SegmentHeader& header) {
    // The flag is the only sign of which record lies behind the untyped pointer, so whoever sets
    // up the header must raise it exactly when the record is a squad segment.
    if ((header.m_ucFlags & kKySegmentFlagSquad) != 0) {
        const auto& segment =
            *static_cast<const KyScratchPad::RotationSquadSegment*>(header.m_pvSegmentData);
        const float u = (time - segment.m_fStartTime) * segment.m_fInvDeltaTime;
        // At its start a squad is q0: held values come back as they were.
        if (u == 0.0f) return segment.m_kQuat0;
        tov::Quaternion out;
        return tov::Quaternion::Squad(out, u, segment.m_kQuat0, segment.m_kOutQuat0,
                                      segment.m_kInQuat1, segment.m_kQuat1);
    }
    const auto& segment =
        *static_cast<const KyScratchPad::RotationSlerpSegment*>(header.m_pvSegmentData);
    const float u = (time - segment.m_fStartTime) * segment.m_fInvDeltaTime;
    // Held values (both ends the same) come back exactly, not renormalised.
    if (u == 0.0f || segment.m_akQuat[0] == segment.m_akQuat[1]) return segment.m_akQuat[0];
    return tov::Quaternion::Slerp(u, segment.m_akQuat[0], segment.m_akQuat[1]);
}
