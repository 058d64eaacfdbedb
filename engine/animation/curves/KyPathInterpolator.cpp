/*
 * Gives a transform's position on a path, and its rotation while following, for one time at a
 * time. Update turns the time into a percentage, FindPathSegment turns that into two neighbouring
 * path keys and a fraction between them, and GetPathPosition and ComputePathRotation evaluate that
 * pair. The object remembers the last result and the last key indices, so even reading it changes
 * its state. RefreshPathDerived must follow each change of path data, because the arc-length table
 * and the curvature belong to one particular path.
 */
#include "engine/animation/curves/KyPathInterpolator.h"

#include <cmath>
#include <cstring>

#include "engine/animation/keys/KyFloatKey.h"
#include "engine/animation/keys/KyPoint3Key.h"
#include "engine/main/stream/KyStream.h"
#include "tov/Memory/Memory.h"

KY_IMPLEMENT_RTTI(KyPathInterpolator, KyKeyBasedInterpolator)
KY_IMPLEMENT_CLONING(KyPathInterpolator)

KyPathInterpolator::KyPathInterpolator(KyPosData* pathData, KyFloatData* percentData)
    : m_spPathData(pathData), m_spPercentData(percentData) {
    RefreshPathDerived();
}

KyPathInterpolator::~KyPathInterpolator() {
    FreeArcLengths();
}

// Resetting the length to -1 is what lets ComputeArcLengths build a table again.
void KyPathInterpolator::FreeArcLengths() {
    tov::Free(m_pfArcLengths);
    m_pfArcLengths = nullptr;
    m_fTotalLength = -1.0f;
}

// The key data is shared with the clone, while the table is duplicated because the destructor
// frees it. The remembered indices and the last result are not copied here.
void KyPathInterpolator::CopyMembers(KyPathInterpolator* clone, KyCloneContext& context) {
    KyKeyBasedInterpolator::CopyMembers(clone, context);
    clone->m_kFrame = m_kFrame;
    clone->m_spPathData = m_spPathData;
    clone->m_spPercentData = m_spPercentData;
    const KyPathKeys keys = GetPathKeys();
    if (m_pfArcLengths != nullptr && keys.m_uiCount != 0) {
        clone->m_pfArcLengths =
            static_cast<float*>(tov::Malloc(size_t{keys.m_uiCount} * sizeof(float)));
        // The length is copied only along with its table, so a failed allocation does not give the
        // clone a length without one.
        if (clone->m_pfArcLengths != nullptr) {
            std::memcpy(clone->m_pfArcLengths, m_pfArcLengths, keys.m_uiCount * sizeof(float));
            clone->m_fTotalLength = m_fTotalLength;
        }
    } else if (GetConstantVelocity() && (GetFlags() & PATH_LENGTHS_DIRTY) != 0) {
        clone->ComputeArcLengths();
        clone->m_kFrame.m_usFlags &= ~PATH_LENGTHS_DIRTY;
    }
}

KyPathKeys KyPathInterpolator::GetPathKeys() const {
    KyPathKeys keys;
    if (!m_spPathData) return keys;
    keys.m_pkKeys = m_spPathData->GetKeyArray();
    keys.m_uiCount = keys.m_pkKeys != nullptr ? m_spPathData->GetNumKeys() : 0;
    keys.m_eType = m_spPathData->GetKeyType();
    keys.m_ucStride = m_spPathData->GetKeyStride();
    return keys;
}

void KyPathInterpolator::RefreshPathDerived() {
    // Noted before the table is freed, so that a path that had a table gets a new one even with
    // constant velocity off.
    const bool hadTable = m_pfArcLengths != nullptr;
    FreeArcLengths();
    // The remembered segment belongs to the old path.
    m_uiLastPathIdx = 0;
    const KyPathKeys keys = GetPathKeys();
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
}

void KyPathInterpolator::SetPathData(KyPosData* data) {
    m_spPathData = data;
    // A table of the old path would be read with the new key count.
    RefreshPathDerived();
}

float KyPathInterpolator::ComputeArcLengths() {
    // A length of 0 or more counts as known and is returned at once; only a negative one leads to
    // a computation.
    if (!(m_fTotalLength < 0.0f)) return m_fTotalLength;
    FreeArcLengths();
    const KyPathKeys keys = GetPathKeys();
    if (!keys.IsUsable()) return m_fTotalLength;
    m_pfArcLengths = static_cast<float*>(tov::Malloc(size_t{keys.m_uiCount} * sizeof(float)));
    if (m_pfArcLengths == nullptr) return m_fTotalLength;
    m_fTotalLength = KyPathCurve::FillArcLengths(keys, m_pfArcLengths);
    return m_fTotalLength;
}

// Finds the keys i0 and i1 around percent and the fraction u between them. Fewer than two keys
// give 0, 0 and 0, which GetPathPosition answers with the single key's value.
void KyPathInterpolator::FindPathSegment(float percent, uint32_t& i0, uint32_t& i1, float& u) {
    const KyPathKeys keys = GetPathKeys();
    const uint32_t n = keys.m_uiCount;
    i0 = i1 = 0;
    u = 0.0f;
    if (n < 2) return;
    // Here percent is a share of the path's length and is wrapped. Without a table the code below
    // treats it as a key time and clamps it to the first and last keys.
    if (GetConstantVelocity() && m_pfArcLengths != nullptr) {
        KyPathCurve::ConstantVelocity(keys, m_pfArcLengths, m_fTotalLength,
                                      KyPathCurve::Wrap(percent), i0, u);
        i1 = i0 + 1;
        m_uiLastPathIdx = i0;
        return;
    }
    // The negated test also catches NaN, which ends up at the start of the path.
    if (!(percent > keys.TimeAt(0))) {
        i1 = 1;
        return;
    }
    if (!(percent < keys.TimeAt(n - 1))) {
        // The end of the path is expressed as the last segment with u = 1, so i1 remains a valid
        // key.
        i0 = n - 2;
        i1 = n - 1;
        u = 1.0f;
        return;
    }
    // Starts at the segment found last time, which is quick when time moves in small steps. An
    // index too large for the present keys falls back to 0.
    uint32_t i = m_uiLastPathIdx < n - 1 ? m_uiLastPathIdx : 0;
    bool restarted = false;
    bool found = false;
    // Walks forward and restarts once from the front. With keys at 0, 0.25, 0.5, 0.75 and 1, a
    // remembered index of 3 and percent 0.3, it rejects segment 3, restarts at 0 and stops at
    // segment 1, where u becomes 0.05 / 0.25 = 0.2.
    for (uint32_t steps = 0; steps < 2 * n; ++steps) {
        const float start = keys.TimeAt(i);
        // The equality test also accepts a key that shares its time with the next one, where the
        // interval would be empty.
        if (start == percent || (start < percent && percent < keys.TimeAt(i + 1))) {
            found = true;
            break;
        }
        // i is now the last segment, n - 2. Going further would read past the last key through i +
        // 1.
        if (i + 2 >= n) {
            if (restarted) break;
            restarted = true;
            i = 0;
        } else {
            ++i;
        }
    }
    if (!found) {
        // Keys out of order: the nearer end.
        const bool nearStart =
            std::fabs(percent - keys.TimeAt(0)) <= std::fabs(percent - keys.TimeAt(n - 1));
        i0 = nearStart ? 0 : n - 2;
        i1 = i0 + 1;
        u = nearStart ? 0.0f : 1.0f;
        m_uiLastPathIdx = i0;
        return;
    }
    m_uiLastPathIdx = i;
    i0 = i;
    i1 = i + 1;
    const float span = keys.TimeAt(i1) - keys.TimeAt(i0);
    // Keys with equal times have no span to divide by, so u stays at the first of them.
    u = span > 0.0f ? (percent - keys.TimeAt(i0)) / span : 0.0f;
}

KyMatrix3 KyPathInterpolator::ComputePathRotation(uint32_t i0, uint32_t i1, float u) const {
    return KyPathCurve::Rotation(GetPathKeys(), m_kFrame, i0, i1, u);
}

KyPoint3 KyPathInterpolator::GetPathPosition(uint32_t i0, uint32_t i1, float u) const {
    const KyPathKeys keys = GetPathKeys();
    if (!keys.IsUsable()) return {};
    // Interpolation needs two keys, so a single key is returned as it is.
    if (keys.m_uiCount < 2) return static_cast<const KyPoint3Key*>(keys.At(0))->m_value;
    KyPoint3 position;
    // A key type with no interpolation function leaves the position at its default.
    if (auto interpolate =
            KyAnimationKey::GetInterpolateFunction(KyAnimationKey::CONTENT_POINT3, keys.m_eType))
        interpolate(u, keys.At(i0), keys.At(i1), &position);
    return position;
}

// Success writes the translation, and the rotation only while following; scale is not set. Failure
// for missing keys returns early, leaving value, the last time and the last result as they were.
bool KyPathInterpolator::Update(float time, KyObjectNET*, KyQuatTransform& value) {
    if (time == m_fLastTime) {
        // An x of -FLT_MAX marks a last result that holds no position, so all three parts are
        // invalidated.
        if (m_kPosition.x == -FLT_MAX) {
            value.InvalidateTranslate();
            value.InvalidateRotate();
            value.InvalidateScale();
            return false;
        }
        value.SetTranslate(m_kPosition);
        if (GetFollow()) value.SetRotate(m_kRotation);
        return true;
    }
    if (!m_spPercentData || m_spPercentData->GetKeyArray() == nullptr ||
        m_spPercentData->GetNumKeys() == 0)
        return false;
    const KyPathKeys keys = GetPathKeys();
    if (!keys.IsUsable()) return false;
    // The last percentage index is handed in so that the key search can carry on from it.
    const float percent = KyFloatKey::GenInterp(
        time, m_spPercentData->GetKeyArray(), m_spPercentData->GetKeyType(),
        m_spPercentData->GetNumKeys(), m_uiLastPercentIdx, m_spPercentData->GetKeyStride());
    uint32_t i0 = 0;
    uint32_t i1 = 0;
    float u = 0.0f;
    FindPathSegment(percent, i0, i1, u);
    if (GetFollow()) m_kRotation.FromRotation(ComputePathRotation(i0, i1, u));
    m_kPosition = GetPathPosition(i0, i1, u);
    value.SetTranslate(m_kPosition);
    if (GetFollow()) value.SetRotate(m_kRotation);
    m_fLastTime = time;
    return true;
}

// Path keys are placed by percentage, so the animation's time range is that of the percentage
// keys. A single key at 2 gives 2 to 2.
void KyPathInterpolator::GetActiveTimeRange(float& begin, float& end) const {
    begin = end = 0.0f;
    if (!m_spPercentData || m_spPercentData->GetNumKeys() == 0) return;
    const uint32_t count = m_spPercentData->GetNumKeys();
    begin = m_spPercentData->GetKeyArray()->m_time;
    end = KyAnimationKey::GetKeyAt(m_spPercentData->GetKeyArray(), count - 1,
                                   m_spPercentData->GetKeyStride())
              ->m_time;
}

void KyPathInterpolator::GuaranteeTimeRange(float start, float end) {
    if (m_spPercentData) m_spPercentData->EnsureKeysAtEnds(start, end);
}

KyInterpolator* KyPathInterpolator::GetSequenceInterpolator(float start, float end) {
    auto* clone = static_cast<KyPathInterpolator*>(Clone());
    if (clone == nullptr || !m_spPercentData) return clone;
    // Assigned on the clone alone, so this object keeps its full range of percentage keys.
    clone->m_spPercentData = m_spPercentData->CopyRange(start, end);
    // The index refers to a key list that has just been replaced, so the search starts from the
    // front.
    clone->m_uiLastPercentIdx = 0;
    return clone;
}

// The key queries share one lookup per channel, which keeps the count in line with the array and
// stride a caller steps through.
uint32_t KyPathInterpolator::GetKeyCount(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).numKeys;
}

KyAnimationKey::KeyType KyPathInterpolator::GetKeyType(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).type;
}

KyAnimationKey::KeyContent KyPathInterpolator::GetKeyContent(uint16_t channel) const {
    return KyPathCurve::ChannelContent(channel);
}

KyAnimationKey* KyPathInterpolator::GetKeyArray(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).keys;
}

uint8_t KyPathInterpolator::GetKeyStride(uint16_t channel) const {
    return KyPathCurve::Channel(GetPathData(), GetPercentData(), channel).stride;
}

void KyPathInterpolator::LoadBinary(KyStream& stream) {
    KyKeyBasedInterpolator::LoadBinary(stream);
    uint16_t flags = 0;
    stream.Read(flags);
    SetFlags(flags);
    int32_t direction = 1;
    stream.Read(direction);
    // A negative number is stored as -1 and the rest, 0 included, as 1. The axis read below
    // becomes 0 if it is above 2.
    SetBankDirection(direction);
    stream.Read(m_kFrame.m_fMaxBankAngle);
    stream.Read(m_kFrame.m_fSmoothing);
    uint16_t axis = 0;
    stream.Read(axis);
    SetFollowAxis(axis);
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyPathInterpolator::ResolveLinks(KyStream& stream) {
    KyKeyBasedInterpolator::ResolveLinks(stream);
    // The path link comes first, as SaveBinary writes it; swapped, both casts would meet the wrong
    // type.
    m_spPathData = KyDynamicCast<KyPosData>(stream.ResolveLinkID());
    m_spPercentData = KyDynamicCast<KyFloatData>(stream.ResolveLinkID());
    // Marks the table as still to be built, since the stream does not carry it. The refresh clears
    // the bit if constant velocity is on.
    m_kFrame.m_usFlags |= PATH_LENGTHS_DIRTY;
    RefreshPathDerived();
}

bool KyPathInterpolator::RegisterForSave(KyStream& stream) {
    // If the base class declines, the key data is not registered from here either.
    if (!KyKeyBasedInterpolator::RegisterForSave(stream)) return false;
    if (m_spPathData) m_spPathData->RegisterForSave(stream);
    if (m_spPercentData) m_spPercentData->RegisterForSave(stream);
    return true;
}

void KyPathInterpolator::SaveBinary(KyStream& stream) {
    KyKeyBasedInterpolator::SaveBinary(stream);
    KyPathCurve::SaveFrame(stream, m_kFrame);
    stream.SaveLinkID(m_spPathData);
    stream.SaveLinkID(m_spPercentData);
}

bool KyPathInterpolator::IsEqual(const KyObject* other) const {
    if (!KyKeyBasedInterpolator::IsEqual(other)) return false;
    const auto* path = KyDynamicCast<KyPathInterpolator>(other);
    if (path == nullptr || !KyBothAbsentOrEqual<KyPosData>(m_spPathData, path->m_spPathData) ||
        !KyBothAbsentOrEqual<KyFloatData>(m_spPercentData, path->m_spPercentData))
        return false;
    // Relies on the path data having compared equal, so that one key count fits both tables.
    if (!KyPathCurve::SameArcLengths(m_pfArcLengths, path->m_pfArcLengths, GetPathKeys().m_uiCount))
        return false;
    const KyPathFrameParameters& a = m_kFrame;
    const KyPathFrameParameters& b = path->m_kFrame;
    // The dirty bit is bookkeeping of the table, compared above.
    return m_fTotalLength == path->m_fTotalLength && a.m_fMaxCurvature == b.m_fMaxCurvature &&
           (a.m_usFlags & ~PATH_LENGTHS_DIRTY) == (b.m_usFlags & ~PATH_LENGTHS_DIRTY) &&
           a.m_iBankDirection == b.m_iBankDirection && a.m_fMaxBankAngle == b.m_fMaxBankAngle &&
           a.m_fSmoothing == b.m_fSmoothing && a.m_usFollowAxis == b.m_usFollowAxis;
}

void KyPathInterpolator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyKeyBasedInterpolator::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyPathInterpolator::ms_RTTI.GetName()));
}
