/*
 * Moves an object along a path in two steps: percentage keys turn a time into a place on the path,
 * and the path's own keys turn that place into a point and, while following, a rotation. The
 * setters keep the arc-length table, the maximum curvature and the channel type bytes in step with
 * the data. For playback, GetChannelScratchPadInfo must size the pad first,
 * InitChannelScratchPadData then copies settings and table into it, and UpdateChannel calls Fill
 * when the stored value belongs to another time. Fill is static and works from the pad alone, so
 * both channels can share one computation per time.
 */
#include "engine/animation/curves/KyPathEvaluator.h"

#include <cmath>
#include <cstring>

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

KY_IMPLEMENT_RTTI(KyPathEvaluator, KyKeyBasedEvaluator)
KY_IMPLEMENT_CLONING(KyPathEvaluator)

KyPathEvaluator::KyPathEvaluator() {
    m_aiEvalChannelTypes[EVALFLAGINDEX] |= EVAL_FLAG_TRANSFORM;
}

KyPathEvaluator::KyPathEvaluator(KyPosData* pathData, KyFloatData* percentData)
    : KyPathEvaluator() {
    // Stored directly, because SetPathData ends by setting the channel types and must find both
    // data objects in place.
    m_spPercentData = percentData;
    SetPathData(pathData);
}

KyPathEvaluator::~KyPathEvaluator() {
    FreeArcLengths();
}

// Pointer and length change together: -1 means that no length is known, and ComputeArcLengths
// builds a table only while the length is negative.
void KyPathEvaluator::FreeArcLengths() {
    tov::Free(m_pfArcLengths);
    m_pfArcLengths = nullptr;
    m_fTotalLength = -1.0f;
}

// The clone points at the same key data but gets a table of its own, since the destructor frees
// the table.
void KyPathEvaluator::CopyMembers(KyPathEvaluator* clone, KyCloneContext& context) {
    KyKeyBasedEvaluator::CopyMembers(clone, context);
    clone->m_kFrame = m_kFrame;
    clone->m_spPathData = m_spPathData;
    clone->m_spPercentData = m_spPercentData;
    const KyPathKeys keys = GetPathKeys();
    // The table holds one float per path key, so 5 keys take 20 bytes.
    if (m_pfArcLengths != nullptr && keys.m_uiCount != 0) {
        clone->m_pfArcLengths =
            static_cast<float*>(tov::Malloc(size_t{keys.m_uiCount} * sizeof(float)));
        if (clone->m_pfArcLengths != nullptr) {
            std::memcpy(clone->m_pfArcLengths, m_pfArcLengths, keys.m_uiCount * sizeof(float));
            clone->m_fTotalLength = m_fTotalLength;
        }
    } else if (GetConstantVelocity()) {
        clone->ComputeArcLengths();
        clone->m_kFrame.m_usFlags &= ~PATH_LENGTHS_DIRTY;
    }
    // Runs last because it reads the clone's data pointers and follow flag.
    clone->SetEvalChannelTypes();
}

// Without path data the record keeps its defaults. With data but no key array the count is forced
// to 0, so a caller that checks the count does not read through the null pointer.
KyPathKeys KyPathEvaluator::GetPathKeys() const {
    KyPathKeys keys;
    if (!m_spPathData) return keys;
    keys.m_pkKeys = m_spPathData->GetKeyArray();
    keys.m_uiCount = keys.m_pkKeys != nullptr ? m_spPathData->GetNumKeys() : 0;
    keys.m_eType = m_spPathData->GetKeyType();
    keys.m_ucStride = m_spPathData->GetKeyStride();
    return keys;
}

// Both data objects need at least one key before either channel is announced, and rotation also
// needs the follow flag. A keyed path that does not follow gives CHANNEL_POINT3, 0, 0. Must run
// after a change to the path data, the percentage data or the follow flag.
void KyPathEvaluator::SetEvalChannelTypes() {
    const bool keyed = m_spPathData && m_spPathData->GetNumKeys() != 0 && m_spPercentData &&
                       m_spPercentData->GetNumKeys() != 0;
    m_aiEvalChannelTypes[0] = keyed ? CHANNEL_POINT3 : 0;
    m_aiEvalChannelTypes[1] = keyed && GetFollow() ? CHANNEL_ROTATION : 0;
    m_aiEvalChannelTypes[2] = 0;
}

void KyPathEvaluator::RefreshPathDerived() {
    // Must be read before FreeArcLengths clears the pointer. A table that existed is rebuilt even
    // with constant velocity off.
    const bool hadTable = m_pfArcLengths != nullptr;
    // ComputeArcLengths returns a known length without looking at the path, so the old length has
    // to go first.
    FreeArcLengths();
    const KyPathKeys keys = GetPathKeys();
    // Stays 0 when the path is unusable or its key type has no curvature function.
    m_kFrame.m_fMaxCurvature = 0.0f;
    if (keys.IsUsable()) {
        if (auto curvature = KyAnimationKey::GetMaxCurvatureFunction(KyAnimationKey::CONTENT_POINT3,
                                                                     keys.m_eType))
            m_kFrame.m_fMaxCurvature = curvature(keys.m_pkKeys, keys.m_uiCount);
    }
    if (hadTable || GetConstantVelocity()) {
        ComputeArcLengths();
        m_kFrame.m_usFlags &= ~PATH_LENGTHS_DIRTY;
    }
    SetEvalChannelTypes();
}

void KyPathEvaluator::SetPathData(KyPosData* data) {
    m_spPathData = data;
    // A table of the old path would be copied for the new key count.
    RefreshPathDerived();
}

void KyPathEvaluator::SetPercentData(KyFloatData* data) {
    m_spPercentData = data;
    SetEvalChannelTypes();
}

void KyPathEvaluator::SetFollow(bool follow) {
    if (follow)
        m_kFrame.m_usFlags |= PATH_FOLLOW;
    else
        m_kFrame.m_usFlags &= ~PATH_FOLLOW;
    SetEvalChannelTypes();
}

void KyPathEvaluator::SetConstantVelocity(bool constant) {
    if (constant) {
        m_kFrame.m_usFlags |= PATH_CONSTANT_VELOCITY;
        // A pad reserves room for the table: it must exist from now on.
        ComputeArcLengths();
        m_kFrame.m_usFlags &= ~PATH_LENGTHS_DIRTY;
    } else {
        // The table is kept, so switching constant velocity on again needs no new computation.
        m_kFrame.m_usFlags &= ~PATH_CONSTANT_VELOCITY;
    }
}

void KyPathEvaluator::SetFlags(uint16_t flags) {
    m_kFrame.m_usFlags = flags & PATH_FLAG_MASK;
    // The flag word is already in place; this call is for its side effects, building the table if
    // needed and clearing the dirty bit.
    if (GetConstantVelocity()) SetConstantVelocity(true);
    SetEvalChannelTypes();
}

// Builds the table on the first successful call and answers from m_fTotalLength afterwards. An
// unusable path or a failed allocation returns -1 and leaves no table, so a later call tries
// again.
float KyPathEvaluator::ComputeArcLengths() {
    if (!(m_fTotalLength < 0.0f)) return m_fTotalLength;
    FreeArcLengths();
    const KyPathKeys keys = GetPathKeys();
    if (!keys.IsUsable()) return m_fTotalLength;
    m_pfArcLengths = static_cast<float*>(tov::Malloc(size_t{keys.m_uiCount} * sizeof(float)));
    if (m_pfArcLengths == nullptr) return m_fTotalLength;
    m_fTotalLength = KyPathCurve::FillArcLengths(keys, m_pfArcLengths);
    return m_fTotalLength;
}

// The dirty bit alone does not force a new computation, because ComputeArcLengths still returns a
// length it already knows. New path data therefore has to go through RefreshPathDerived, which
// drops the old table.
void KyPathEvaluator::UpdateArcLengths() {
    if ((m_kFrame.m_usFlags & PATH_LENGTHS_DIRTY) == 0) return;
    ComputeArcLengths();
    m_kFrame.m_usFlags &= ~PATH_LENGTHS_DIRTY;
}

bool KyPathEvaluator::GetChannelScratchPadInfo(uint32_t channel, bool, KyAVObjectPalette*,
                                               uint32_t& fillSize, bool& sharedFillData,
                                               KyScratchPad::SegmentType& segmentType,
                                               KyBSplineBasisData*& basisData) const {
    if (GetRawEvalChannelType(channel) == 0) return false;
    fillSize = sizeof(KyPathFillData);
    // Room is added whenever the table exists, even with constant velocity off; 5 path keys add 20
    // bytes. InitChannelScratchPadData fills this room later, so the table must not appear, nor
    // the key count grow, between the two calls.
    if (m_pfArcLengths != nullptr) fillSize += GetPathKeys().m_uiCount * sizeof(float);
    sharedFillData = true;
    segmentType = channel == 0 ? KyScratchPad::SP_POINT3_CUBIC : KyScratchPad::SP_ROTATION_SLERP;
    basisData = nullptr;
    return true;
}

bool KyPathEvaluator::InitChannelScratchPadData(uint32_t channel,
                                                KyScratchPad::SegmentHeader* header,
                                                KyBSplineBasisData*, bool initSharedData,
                                                KyAVObjectPalette*,
                                                KyPoseBufferHandle handle) const {
    if (header == nullptr || header->m_pvSegmentData == nullptr || channel > 1) return false;
    // The cast relies on both segment types starting with a SegmentHead.
    auto* head = static_cast<KyScratchPad::SegmentHead*>(header->m_pvSegmentData);
    head->m_sLOD = header->m_sLOD;
    head->m_usOutputIndex = OutputIndex(handle);
    if (channel == 0) {
        auto* segment = static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData);
        segment->m_fStartTime = FLT_MAX;
        // A zero inverse duration holds the cubic at its start, so it yields m_kValue0, where Fill
        // puts the finished point.
        segment->m_fInvDeltaTime = 0.0f;
        segment->m_kValue0 = segment->m_kOutTangent0 = segment->m_kA0 = segment->m_kB0 = KyPoint3();
    }
    // Constructing the block a second time would throw away the cached segments and the last time,
    // so it happens only on request.
    if (initSharedData && header->m_pvFillData != nullptr) {
        auto* fill = ::new (header->m_pvFillData) KyPathFillData();
        if (m_spPercentData) {
            fill->m_kPercentKeys.m_uiNumKeys = m_spPercentData->GetNumKeys();
            // Only the pointer is stored, so the key array must stay alive and in place while the
            // pad is in use. The same holds for the path keys below.
            fill->m_kPercentKeys.m_pkKeys = m_spPercentData->GetKeyArray();
            fill->m_kPercentKeys.m_eType = m_spPercentData->GetKeyType();
            fill->m_kPercentKeys.m_ucKeySize = m_spPercentData->GetKeyStride();
        }
        fill->m_kPercentSegment.m_kHead.m_sLOD = header->m_sLOD;
        // This segment and the path segment below are working storage for Fill; results leave
        // through the channel's own segment.
        fill->m_kPercentSegment.m_kHead.m_usOutputIndex = KyScratchPad::kNoOutput;
        const KyPathKeys keys = GetPathKeys();
        fill->m_kPathKeys.m_uiNumKeys = keys.m_uiCount;
        fill->m_kPathKeys.m_pkKeys = keys.m_pkKeys;
        fill->m_kPathKeys.m_eType = keys.m_eType;
        fill->m_kPathKeys.m_ucKeySize = keys.m_ucStride;
        fill->m_kPathSegment.m_kHead.m_sLOD = header->m_sLOD;
        fill->m_kPathSegment.m_kHead.m_usOutputIndex = KyScratchPad::kNoOutput;
        // This is a snapshot: flags, bank or smoothing set on the evaluator later do not reach
        // this block.
        fill->m_kFrame = m_kFrame;
        fill->m_fTotalLength = m_fTotalLength;
        if (GetConstantVelocity() && m_pfArcLengths != nullptr) {
            // The table starts directly behind the block, in the bytes that
            // GetChannelScratchPadInfo added to fillSize.
            auto* table = reinterpret_cast<float*>(fill + 1);
            std::memcpy(table, m_pfArcLengths, keys.m_uiCount * sizeof(float));
            fill->m_pfArcLengths = table;
        }
    }
    header->m_pfnFill = &KyPathEvaluator::Fill;
    return true;
}

// Computes the shared result for a new time, then hands the calling channel its part. A failure
// returns before m_fLastTime is set, so the failed time is not recorded as done.
bool KyPathEvaluator::Fill(float time, KyScratchPad::SegmentHeader* header) {
    if (header->m_ucChannel > 1 || header->m_pvFillData == nullptr) return false;
    auto* fill = static_cast<KyPathFillData*>(header->m_pvFillData);
    // The second channel asking for the same time skips straight to the copy at the end.
    if (time != fill->m_fLastTime) {
        const KyKeyFillData& percentKeys = fill->m_kPercentKeys;
        const KyKeyFillData& pathKeyRecord = fill->m_kPathKeys;
        if (percentKeys.m_pkKeys == nullptr || percentKeys.m_uiNumKeys == 0 ||
            pathKeyRecord.m_pkKeys == nullptr || pathKeyRecord.m_uiNumKeys == 0)
            return false;
        KyScratchPad::FloatCubicSegment& percent = fill->m_kPercentSegment;
        // The window starts inverted, from FLT_MAX to -FLT_MAX, so the first time triggers a
        // lookup. Later times inside the found segment reuse its coefficients.
        if (time > fill->m_fPercentEnd || time < fill->m_fPercentStart) {
            float start = 0.0f;
            float end = 0.0f;
            if (!KyFloatKey::FindCubicSegment(
                    time, static_cast<const KyAnimationKey*>(percentKeys.m_pkKeys),
                    static_cast<KyAnimationKey::KeyType>(percentKeys.m_eType),
                    percentKeys.m_uiNumKeys, fill->m_kPercentKeys.m_uiLastIndex,
                    percentKeys.m_ucKeySize, start, end, percent.m_fValue0, percent.m_fOutTangent0,
                    percent.m_fA0, percent.m_fB0))
                return false;
            percent.m_fStartTime = start;
            percent.m_fInvDeltaTime = KyScratchPad::InverseDuration(start, end);
            fill->m_fPercentStart = start;
            fill->m_fPercentEnd = end;
        }
        // v is the fraction of the segment, and the cubic is evaluated in nested form. With start
        // 2, inverse duration 0.5 and time 3, v is 0.5; a value of 0.2, a tangent of 0.6 and zeros
        // for the rest give p = 0.2 + 0.5 * 0.6 = 0.5.
        const float v = (time - percent.m_fStartTime) * percent.m_fInvDeltaTime;
        float p = percent.m_fValue0 +
                  v * (percent.m_fOutTangent0 + v * (percent.m_fA0 + v * percent.m_fB0));
        KyPathKeys keys;
        keys.m_pkKeys = static_cast<const KyAnimationKey*>(pathKeyRecord.m_pkKeys);
        keys.m_uiCount = pathKeyRecord.m_uiNumKeys;
        keys.m_eType = static_cast<KyAnimationKey::KeyType>(pathKeyRecord.m_eType);
        keys.m_ucStride = pathKeyRecord.m_ucKeySize;
        if ((fill->m_kFrame.m_usFlags & PATH_CONSTANT_VELOCITY) != 0 &&
            fill->m_pfArcLengths != nullptr && keys.m_uiCount >= 2) {
            p = KyPathCurve::Wrap(p);
            // With constant velocity, p is a share of the path's length rather than a key time.
            // The exact ends 0 and 1 need no conversion.
            if (p > 0.0f && p < 1.0f) {
                uint32_t i = 0;
                float u = 0.0f;
                KyPathCurve::ConstantVelocity(keys, fill->m_pfArcLengths, fill->m_fTotalLength, p,
                                              i, u);
                const float t0 = keys.TimeAt(i);
                // Turns the segment and its fraction back into a key time, so the lookup below
                // serves both modes. Keys at 0.25 and 0.75 with u = 0.5 give p = 0.5.
                p = t0 + (keys.TimeAt(i + 1) - t0) * u;
            }
        }
        p = KyPathCurve::Wrap(p);
        KyScratchPad::Point3CubicSegment& path = fill->m_kPathSegment;
        // When p wraps from near 1 to near 0 it leaves the cached segment, which forces a new
        // lookup.
        if (p > fill->m_fPathEnd || p < fill->m_fPathStart) {
            float start = 0.0f;
            float end = 0.0f;
            if (!KyPoint3Key::FindCubicSegment(p, keys.m_pkKeys, keys.m_eType, keys.m_uiCount,
                                               fill->m_kPathKeys.m_uiLastIndex, keys.m_ucStride,
                                               start, end, path.m_kValue0, path.m_kOutTangent0,
                                               path.m_kA0, path.m_kB0))
                return false;
            path.m_fStartTime = start;
            path.m_fInvDeltaTime = KyScratchPad::InverseDuration(start, end);
            fill->m_fPathStart = start;
            fill->m_fPathEnd = end;
        }
        const float w = (p - path.m_fStartTime) * path.m_fInvDeltaTime;
        fill->m_kPosition = KyAdd(
            path.m_kValue0, KyAdd(path.m_kOutTangent0, KyAdd(path.m_kA0, path.m_kB0 * w) * w) * w);
        if ((fill->m_kFrame.m_usFlags & PATH_FOLLOW) != 0) {
            // The index changes only together with the cached segment, so it still names the right
            // keys when the lookup was skipped.
            const uint32_t i0 = fill->m_kPathKeys.m_uiLastIndex;
            fill->m_kRotation.FromRotation(
                KyPathCurve::Rotation(keys, fill->m_kFrame, i0, i0 + 1, w));
        }
        fill->m_fLastTime = time;
    }
    if (header->m_ucChannel == 0) {
        static_cast<KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData)->m_kValue0 =
            fill->m_kPosition;
    } else {
        auto* segment = static_cast<KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData);
        // Two equal ends keep the slerp constant.
        segment->m_akQuat[0] = segment->m_akQuat[1] = fill->m_kRotation;
        segment->m_fStartTime = 0.0f;
        segment->m_fInvDeltaTime = 0.0f;
    }
    // The window is a single instant, so UpdateChannel calls Fill again for any other time.
    header->m_fWindowStart = header->m_fWindowEnd = time;
    return true;
}

// A failure leaves value untouched. A time equal to the window's instant is answered from the
// stored segment without calling Fill.
bool KyPathEvaluator::UpdateChannel(float time, uint32_t channel,
                                    KyScratchPad::SegmentHeader* header, void* value) const {
    if (channel > 1 || GetRawEvalChannelType(channel) == 0 || header == nullptr ||
        header->m_pvSegmentData == nullptr || value == nullptr)
        return false;
    if (time < header->m_fWindowStart || time > header->m_fWindowEnd) {
        if (header->m_pfnFill == nullptr || !header->m_pfnFill(time, header)) return false;
    }
    if (channel == 0) {
        *static_cast<KyPoint3*>(value) =
            static_cast<const KyScratchPad::Point3CubicSegment*>(header->m_pvSegmentData)
                ->m_kValue0;
    } else {
        *static_cast<tov::Quaternion*>(value) =
            static_cast<const KyScratchPad::RotationSlerpSegment*>(header->m_pvSegmentData)
                ->m_akQuat[0];
    }
    return true;
}

// The range comes from the percentage keys, since path keys are placed by percentage and not by
// animation time. Keys at 0, 1.5 and 4 give 0 to 4; no keys give 0 to 0.
void KyPathEvaluator::GetActiveTimeRange(float& begin, float& end) const {
    begin = end = 0.0f;
    if (!m_spPercentData || m_spPercentData->GetNumKeys() == 0) return;
    const uint32_t count = m_spPercentData->GetNumKeys();
    begin = m_spPercentData->GetKeyArray()->m_time;
    end = KyAnimationKey::GetKeyAt(m_spPercentData->GetKeyArray(), count - 1,
                                   m_spPercentData->GetKeyStride())
              ->m_time;
}

// Works on the data object itself, which clones made by CopyMembers also point at.
void KyPathEvaluator::GuaranteeTimeRange(float start, float end) {
    if (m_spPercentData) m_spPercentData->EnsureKeysAtEnds(start, end);
}

KyEvaluator* KyPathEvaluator::GetSequenceEvaluator(float start, float end) {
    auto* clone = static_cast<KyPathEvaluator*>(Clone());
    if (clone == nullptr || !m_spPercentData) return clone;
    // Only the percentage keys are cut to the range; the path stays whole and shared. The setter
    // also refreshes the clone's channel types.
    clone->SetPercentData(m_spPercentData->CopyRange(start, end));
    return clone;
}

// Count, type, array and stride come from the same lookup, so they agree for a given channel.
uint32_t KyPathEvaluator::GetKeyCount(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).numKeys;
}

KyAnimationKey::KeyType KyPathEvaluator::GetKeyType(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).type;
}

KyAnimationKey::KeyContent KyPathEvaluator::GetKeyContent(uint16_t channel) const {
    return KyPathCurve::ChannelContent(channel);
}

KyAnimationKey* KyPathEvaluator::GetKeyArray(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).keys;
}

uint8_t KyPathEvaluator::GetKeyStride(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).stride;
}

void KyPathEvaluator::LoadBinary(KyStream& stream) {
    KyKeyBasedEvaluator::LoadBinary(stream);
    uint16_t flags = 0;
    stream.Read(flags);
    // Stored directly because SetFlags would recompute the channel bytes while the data links are
    // still unresolved, losing the bytes just loaded.
    m_kFrame.m_usFlags = flags & PATH_FLAG_MASK;
    int32_t direction = 1;
    stream.Read(direction);
    SetBankDirection(direction);
    stream.Read(m_kFrame.m_fMaxBankAngle);
    stream.Read(m_kFrame.m_fSmoothing);
    uint16_t axis = 0;
    stream.Read(axis);
    SetFollowAxis(axis);
    // Two link IDs follow, the path and then the percentage data; ResolveLinks must take them in
    // that order.
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyPathEvaluator::ResolveLinks(KyStream& stream) {
    KyKeyBasedEvaluator::ResolveLinks(stream);
    // The channel bytes come with the base record; only the derived values
    // are made here.
    uint8_t bytes[3];
    // RefreshPathDerived overwrites these bytes, so the loaded ones are set aside. A loaded byte
    // returns only where the computed one is also nonzero: a rotation byte is dropped when the
    // follow flag is off.
    std::memcpy(bytes, m_aiEvalChannelTypes, 3);
    m_spPathData = KyDynamicCast<KyPosData>(stream.ResolveLinkID());
    m_spPercentData = KyDynamicCast<KyFloatData>(stream.ResolveLinkID());
    // The table is not read from the stream. With constant velocity on, the refresh clears this
    // bit again; otherwise it can stay set until UpdateArcLengths runs.
    m_kFrame.m_usFlags |= PATH_LENGTHS_DIRTY;
    RefreshPathDerived();
    // A byte may only say what the data can give.
    for (int c = 0; c < 3; ++c)
        if (bytes[c] != 0 && m_aiEvalChannelTypes[c] != 0) m_aiEvalChannelTypes[c] = bytes[c];
}

bool KyPathEvaluator::RegisterForSave(KyStream& stream) {
    if (!KyKeyBasedEvaluator::RegisterForSave(stream)) return false;
    if (m_spPathData) m_spPathData->RegisterForSave(stream);
    if (m_spPercentData) m_spPercentData->RegisterForSave(stream);
    return true;
}

// The order of fields and links must match what LoadBinary and ResolveLinks read.
void KyPathEvaluator::SaveBinary(KyStream& stream) {
    KyKeyBasedEvaluator::SaveBinary(stream);
    KyPathCurve::SaveFrame(stream, m_kFrame);
    stream.SaveLinkID(m_spPathData);
    stream.SaveLinkID(m_spPercentData);
}

bool KyPathEvaluator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedEvaluator::IsEqual(other)) return false;
    const auto* path = KyDynamicCast<KyPathEvaluator>(other);
    if (path == nullptr || !KyBothAbsentOrEqual<KyPosData>(m_spPathData, path->m_spPathData) ||
        !KyBothAbsentOrEqual<KyFloatData>(m_spPercentData, path->m_spPercentData))
        return false;
    // The path data has already compared equal, so this object's key count serves for both tables.
    if (!KyPathCurve::SameArcLengths(m_pfArcLengths, path->m_pfArcLengths, GetPathKeys().m_uiCount))
        return false;
    const KyPathFrameParameters& a = m_kFrame;
    const KyPathFrameParameters& b = path->m_kFrame;
    // Lengths are compared exactly, so an evaluator with a known length of 12 differs from one
    // still at -1, even on the same path.
    return m_fTotalLength == path->m_fTotalLength &&
           (a.m_usFlags & ~PATH_LENGTHS_DIRTY) == (b.m_usFlags & ~PATH_LENGTHS_DIRTY) &&
           a.m_iBankDirection == b.m_iBankDirection && a.m_fMaxBankAngle == b.m_fMaxBankAngle &&
           a.m_fSmoothing == b.m_fSmoothing && a.m_usFollowAxis == b.m_usFollowAxis;
}

void KyPathEvaluator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedEvaluator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPathEvaluator::ms_RTTI.GetName()));
}
