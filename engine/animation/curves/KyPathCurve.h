// The arithmetic a path animation shares between its interpolator and its
// evaluator: arc lengths by five-point Gauss–Legendre quadrature, the
// constant-velocity lookup by Newton iteration, and the frame that follows
// the path (tangent, normal or world-z built axes, smoothing across
// segments, flip, follow axis and banking), and the frame's record and
// comparisons both keep. Any thread; pure functions but SaveFrame.
#pragma once

#include <cstdint>

#include "engine/animation/keys/KyAnimationKey.h"
#include "engine/main/math/KyMath.h"

class KyStream;

// Path flag bits; others are cleared where they enter.
enum KyPathFlags : uint16_t {
    PATH_LENGTHS_DIRTY = 0x0001,
    PATH_OPEN_CURVE = 0x0002,
    PATH_ALLOW_FLIP = 0x0004,
    PATH_BANK = 0x0008,
    PATH_CONSTANT_VELOCITY = 0x0010,
    PATH_FOLLOW = 0x0020,
    PATH_FLIP = 0x0040,
    PATH_FLAG_MASK = 0x007F,
};

// A path's point3 keys as they are walked.
struct KyPathKeys {
    const KyAnimationKey* m_pkKeys = nullptr;
    uint32_t m_uiCount = 0;
    KyAnimationKey::KeyType m_eType = KyAnimationKey::KEY_NONE;
    uint8_t m_ucStride = 0;

    const KyAnimationKey* At(uint32_t index) const {
        return KyAnimationKey::GetKeyAt(m_pkKeys, index, m_ucStride);
    }
    float TimeAt(uint32_t index) const { return At(index)->m_time; }
    bool IsUsable() const { return m_pkKeys != nullptr && m_uiCount != 0; }
};

// What shapes the followed frame.
struct KyPathFrameParameters {
    uint16_t m_usFlags = PATH_LENGTHS_DIRTY | PATH_OPEN_CURVE;
    uint16_t m_usFollowAxis = 0;
    float m_fMaxBankAngle = 0.0f;
    float m_fSmoothing = 0.0f;
    float m_fMaxCurvature = 0.0f;
    int32_t m_iBankDirection = 1;
};

namespace KyPathCurve {

// |first derivative| between keys i0 and i1 at u.
float SegmentSpeed(const KyPathKeys& keys, uint32_t i0, uint32_t i1, float u);
// The arc length of the segment from 0 to x.
float SegmentArcLength(const KyPathKeys& keys, uint32_t i0, uint32_t i1, float x);
// table[0] = 0, table[i + 1] = table[i] + the length of segment i; answers
// the total. `table` holds the key count.
float FillArcLengths(const KyPathKeys& keys, float* table);
// p wrapped into [0, 1]: below 0 fmod(p, 1) + 1, above 1 fmod(p, 1).
float Wrap(float p);
// The segment (i0, i0 + 1) and parameter u at the fraction p of the arc
// length (p already wrapped, 0 < p < 1 or the ends).
void ConstantVelocity(const KyPathKeys& keys, const float* table, float total, float p,
                      uint32_t& i0, float& u);
// The frame whose columns are the local axes (identity below two keys).
KyMatrix3 Rotation(const KyPathKeys& keys, const KyPathFrameParameters& parameters, uint32_t i0,
                   uint32_t i1, float u);
// The rotation by `angle` about the unit axis, for column vectors.
KyMatrix3 AxisRotation(const KyPoint3& axis, float angle);

// What one key channel of a path holds: channel 0 its positions, channel 1
// the percentages along it; another channel, or one without data, holds
// nothing. The interpolator and its evaluator answer their key queries
// from it.
struct KyPathChannel {
    uint32_t numKeys = 0;
    KyAnimationKey::KeyType type = KyAnimationKey::KEY_NONE;
    KyAnimationKey* keys = nullptr;
    uint8_t stride = 0;
};

template <class PathData, class PercentData>
KyPathChannel Channel(const PathData* path, const PercentData* percent, uint16_t channel) {
    auto of = [](const auto* data) {
        return data == nullptr ? KyPathChannel{}
                               : KyPathChannel{data->GetNumKeys(), data->GetKeyType(),
                                               data->GetKeyArray(), data->GetKeyStride()};
    };
    if (channel == 0) return of(path);
    if (channel == 1) return of(percent);
    return KyPathChannel{};
}
// Positions on channel 0, percentages on channel 1, none (6) beyond.
inline KyAnimationKey::KeyContent ChannelContent(uint16_t channel) {
    if (channel == 0) return KyAnimationKey::CONTENT_POINT3;
    if (channel == 1) return KyAnimationKey::CONTENT_FLOAT;
    return static_cast<KyAnimationKey::KeyContent>(6);
}

// Writes the frame record: flags, bank direction, max bank angle, smoothing,
// follow axis.
void SaveFrame(KyStream& stream, const KyPathFrameParameters& frame);
// Both arc-length tables absent, or both present with the same `count` values.
bool SameArcLengths(const float* a, const float* b, uint32_t count);

}  // namespace KyPathCurve
