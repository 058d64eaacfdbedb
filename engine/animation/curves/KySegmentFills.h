// The segment fill routines every point3 and rotation evaluator shares
// (point3 cubic, rotation slerp and squad, Euler rotation), the Euler fill
// record, and the evaluation of their records at a time. A fill recomputes a
// header's segment record and window for the time and answers true.
#pragma once

#include "engine/animation/curves/KyScratchPadSegments.h"

class KyRotKeyEuler;

// Header flag bit of rotation channels whose records are squad segments;
// only the point3/rotation/transform evaluators set and read it.
constexpr uint8_t kKySegmentFlagSquad = 0x04;

// The fill data of an Euler rotation channel: each axis's current float
// segment and where its search stands.
struct KyEulerFillData {
    float m_afStart[3] = {FLT_MAX, FLT_MAX, FLT_MAX};  // empty windows refill first
    float m_afEnd[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    KyKeyFillData m_akKeys[3];
    KyScratchPad::FloatCubicSegment m_akSegments[3];
};

// Per axis the record's curve, the windows empty.
void KyInitEulerFill(KyEulerFillData& fill, const KyRotKeyEuler& euler, int16_t lod);
void KyInitKeyFill(KyKeyFillData& fill, const void* keys, uint32_t count, uint32_t type,
                   uint8_t stride);

bool KyFillPoint3Cubic(float time, KyScratchPad::SegmentHeader* header);
bool KyFillRotationSlerp(float time, KyScratchPad::SegmentHeader* header);
bool KyFillRotationSquad(float time, KyScratchPad::SegmentHeader* header);
// Rebuilds the rotation at exactly the time: the window becomes [time, time].
bool KyFillEuler(float time, KyScratchPad::SegmentHeader* header);

// Values of the records at a time: u = (time − start) × inverse duration.
KyPoint3 KyEvaluatePoint3Segment(float time, const KyScratchPad::Point3CubicSegment& segment);
float KyEvaluateFloatSegment(float time, const KyScratchPad::FloatCubicSegment& segment);
// A squad record when the header has kKySegmentFlagSquad, else a slerp
// record; either gives q0 itself at u = 0.
tov::Quaternion KyEvaluateRotationSegment(float time, const KyScratchPad::SegmentHeader& header);
