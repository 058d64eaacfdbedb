// Point-source, spread and 2-D panners.
#include "audio/engine/core/SpeakerPan.h"

#include <cmath>
#include <cstring>

#include "audio/engine/core/AuMath.h"

namespace {

// Turns a direction, a spread or a pan and fade setting into speaker levels. The panning laws
// split a power of 1 into shares and take square roots to get gains; the point-source and spread
// panners then convert to decibels. PanSpread samples an arc of the circle, sums the power of its
// samples through AccumulatePower, and leaves a spread of 0 to PanPointSource. Pan2DMatrix builds
// a plain routing and scales it by Pan2D or Pan2DThreeFront. The sine-squared table is the shared
// state, and Init has to fill it before a non-zero spread is panned.
constexpr float kPanSilence = -97.0f;
constexpr float kPanPi = 3.14159265358979f;
// Angles of the spread panner: 512 units per turn.
constexpr float kUnitsPerRadian = 81.48733f;

float g_sineSquared[CAuSpeakerPan::kTableSize];

float PanDecibels(float gain) {
    return 20.0f * AuMath::FastLog10(gain);
}

void ClearSpeakerVector(AuSpeakerVector& vector) {
    std::memset(vector.values, 0, sizeof(vector.values));
}

// The table read over two half turns.
float SpreadTable(uint32_t index) {
    // Sine squared repeats every half turn, so 256 entries serve all 512 angles: index 384 reads
    // entry 128, which is 1.
    return g_sineSquared[index < 256 ? index : index - 256];
}

// Which output vector takes the i-th angular position, left to right.
uint32_t SpreadSpeaker(uint32_t channels, uint32_t position) {
    // Rows are picked by channel count, and vectors follow mask order while positions run around
    // the circle. With five channels, position 0 is rear left and lands in vector 3, position 2 is
    // the centre in vector 2.
    static const uint32_t kMapping[5][5] = {{0}, {0, 1}, {0, 2, 1}, {2, 0, 1, 3}, {3, 0, 2, 1, 4}};
    return channels >= 1 && channels <= 5 ? kMapping[channels - 1][position] : position;
}

// Adds a power of 1 in total, split between the speakers next to the angle. The angle must be
// below 512; 0, 128, 256 and 384 fall exactly on front right, front left, rear left and rear
// right.
void AccumulatePower(uint32_t angle, float center, AuSpeakerVector& vector) {
    float* v = vector.values;
    const float b = SpreadTable(angle);
    if (angle >= 256 && angle < 384) {
        v[AuSpeaker_RearLeft] += 1.0f - b;
        v[AuSpeaker_RearRight] += b;
    } else if (angle >= 384) {
        v[AuSpeaker_FrontRight] += 1.0f - b;
        v[AuSpeaker_RearRight] += b;
    } else if (angle >= 128) {
        v[AuSpeaker_RearLeft] += 1.0f - b;
        v[AuSpeaker_FrontLeft] += b;
    } else if (center > 0.0f) {
        // The doubled angle makes the centre's part peak at 64, straight ahead, and vanish at both
        // front corners. It stays below 256 because this branch only sees angles under 128. At
        // angle 32 with center 1, the centre and front right get 0.5 each.
        const float c2 = g_sineSquared[2 * angle];
        v[AuSpeaker_Center] += center * c2;
        v[AuSpeaker_FrontLeft] += (1.0f - center) * b;
        v[AuSpeaker_FrontRight] += (1.0f - center) * (1.0f - b);
        v[angle >= 64 ? AuSpeaker_FrontLeft : AuSpeaker_FrontRight] += center * (1.0f - c2);
    } else {
        v[AuSpeaker_FrontRight] += 1.0f - b;
        v[AuSpeaker_FrontLeft] += b;
    }
}

// Shares that cancel out can land a rounding step below 0, and a pan or fade
// a rounding step outside 0..1 makes one negative: no share is below 0.
float SquareRootOfShare(float share) {
    return std::sqrt(share > 0.0f ? share : 0.0f);
}

// A speaker at 0 in the row stays at 0, so a law can only scale the routing and never sends a
// channel to a new speaker.
void MultiplySpeakerVector(AuSpeakerVector& row, const AuSpeakerVector& by) {
    for (uint32_t i = 0; i < AuNumSpeakerLanes; ++i) row.values[i] *= by.values[i];
}

}  // namespace

void CAuSpeakerPan::Init() {
    for (uint32_t i = 0; i < kTableSize; ++i) {
        // The entries span half a turn: entry 0 is 0, entry 64 is 0.5 and entry 128 is 1.
        const double s = std::sin(i * 3.14159265358979323846 / 256.0);
        g_sineSquared[i] = static_cast<float>(s * s);
    }
}

void CAuSpeakerPan::PanPointSource(float x, float y, float center, AuSpeakerVector& out) {
    ClearSpeakerVector(out);
    float* v = out.values;
    const float d = std::sqrt(x * x + y * y);
    // There is no direction to normalise, and dividing by d would fail. Four corners at -6 dB
    // carry about a quarter of the power each.
    if (d == 0.0f) {
        v[AuSpeaker_Center] = kPanSilence;
        v[AuSpeaker_FrontLeft] = v[AuSpeaker_FrontRight] = -6.0f;
        v[AuSpeaker_RearLeft] = v[AuSpeaker_RearRight] = -6.0f;
        return;
    }
    const float cx = x / d;
    const float sy = y / d;
    v[AuSpeaker_Center] = kPanSilence;
    if (x > 0.0f && y > 0.0f) {
        if (center > 0.0f) {
            // With cx the cosine of the angle, k is the cosine of twice the angle, so 1 - k * k
            // peaks midway between the front corners. For x equal to y and center 0.5, the centre
            // gets half the power (-3 dB) and each front corner a quarter (-6 dB).
            const float k = 2.0f * cx * cx - 1.0f;
            v[AuSpeaker_Center] = PanDecibels(std::sqrt(1.0f - k * k) * std::sqrt(center));
            if (x > y) {
                v[AuSpeaker_FrontLeft] = PanDecibels(std::sqrt(1.0f - center) * sy);
                v[AuSpeaker_FrontRight] =
                    PanDecibels(std::sqrt((1.0f - center) * cx * cx + center * k * k));
            } else {
                v[AuSpeaker_FrontLeft] =
                    PanDecibels(std::sqrt(center * k * k + (1.0f - center) * sy * sy));
                v[AuSpeaker_FrontRight] = PanDecibels(std::sqrt(1.0f - center) * cx);
            }
        } else {
            v[AuSpeaker_FrontLeft] = PanDecibels(sy);
            v[AuSpeaker_FrontRight] = PanDecibels(cx);
        }
        v[AuSpeaker_RearLeft] = v[AuSpeaker_RearRight] = kPanSilence;
    } else if (x > 0.0f) {
        v[AuSpeaker_FrontLeft] = kPanSilence;
        v[AuSpeaker_FrontRight] = PanDecibels(cx);
        v[AuSpeaker_RearLeft] = kPanSilence;
        v[AuSpeaker_RearRight] = PanDecibels(-sy);
    } else if (y > 0.0f) {
        v[AuSpeaker_FrontLeft] = PanDecibels(sy);
        v[AuSpeaker_FrontRight] = kPanSilence;
        v[AuSpeaker_RearLeft] = PanDecibels(-cx);
        v[AuSpeaker_RearRight] = kPanSilence;
    } else {
        v[AuSpeaker_FrontLeft] = v[AuSpeaker_FrontRight] = kPanSilence;
        v[AuSpeaker_RearLeft] = PanDecibels(-cx);
        v[AuSpeaker_RearRight] = PanDecibels(-sy);
    }
}

void CAuSpeakerPan::PanSpread(float x, float y, float center, float spread, AuSpeakerVector* out,
                              uint32_t channels) {
    // Both the power share and the step below divide by the channel count.
    if (channels == 0) return;
    if (spread == 0.0f) {
        PanPointSource(x, y, center, out[0]);
        if (channels >= 2) {
            // Each channel carries its share of the power.
            const float share = 10.0f * AuMath::FastLog10(1.0f / static_cast<float>(channels));
            for (float& value : out[0].values) value += share;
            for (uint32_t i = 1; i < channels; ++i) out[i] = out[0];
        }
        return;
    }
    float angle;
    if (x == 0.0f) {
        // Equal to what atan2 would give on the axis, except that an emitter on the listener
        // counts as straight ahead, at 45 degrees.
        angle = y > 0.0f ? kPanPi / 2.0f : (y == 0.0f ? kPanPi / 4.0f : 3.0f * kPanPi / 2.0f);
    } else {
        angle = std::atan2(y, x);
        if (angle < 0.0f) angle += 2.0f * kPanPi;
    }
    // The width of one channel's arc, as 100 percent is 512 units. Two channels at 50 percent get
    // 128 each.
    const float step = spread * 5.12f / static_cast<float>(channels);
    // The middle of the leftmost channel's arc; larger angles lie further left. With two channels,
    // a step of 128 and a source at 64, the middles are 128 and 0, exactly front left and front
    // right.
    float g = static_cast<float>(channels / 2) * step + angle * kUnitsPerRadian;
    if (channels % 2 == 0) g -= step / 2.0f;
    // One sample per started quarter turn (128 units) plus one, so neighbouring samples are less
    // than a quarter turn apart and no speaker inside the arc is skipped.
    const uint32_t positions = static_cast<uint32_t>(std::ceil(step * 0.0078125f)) + 1;
    const float sub = step / static_cast<float>(positions);
    if (positions % 2 == 0) g -= sub / 2.0f;
    const float lead = sub * static_cast<float>(positions / 2);
    // Each sample added a power of 1, so this division leaves 1 / channels per channel, the same
    // share the branch for spread 0 applies in decibels.
    const float normaliser = static_cast<float>(channels * positions);
    for (uint32_t i = 0; i < channels; ++i) {
        AuSpeakerVector& vector = out[SpreadSpeaker(channels, i)];
        ClearSpeakerVector(vector);
        float w = g + lead;
        for (uint32_t p = 0; p < positions; ++p) {
            // Two's complement keeps negative angles on the circle.
            const auto whole = static_cast<int32_t>(std::trunc(w + 0.5f));
            AccumulatePower(static_cast<uint32_t>(whole) & 511u, center, vector);
            w -= sub;
        }
        for (uint32_t lane = 0; lane < AuNumSpeakerLanes; ++lane) {
            vector.values[lane] = std::sqrt(vector.values[lane] / normaliser);
            // The spare lanes hold 0 and are left out of the conversion.
            if (lane <= AuSpeaker_Lfe) vector.values[lane] = PanDecibels(vector.values[lane]);
        }
        g -= step;
    }
}

void CAuSpeakerPan::Pan2D(float pan, float fade, float center, AuSpeakerVector& out) {
    ClearSpeakerVector(out);
    float left = (1.0f - pan) * fade;
    float right = pan * fade;
    float middle = 0.0f;
    if (center > 0.0f) {
        // The centre's share comes from a second pan between the centre and the nearer side. The
        // three front shares still add up to fade: pan 0.75 with fade 1 and center 1 gives right
        // 0.5, middle 0.5 and left 0.
        if (pan >= 0.5f) {
            right = 2.0f * (pan - 0.5f) * fade * center + (1.0f - center) * pan * fade;
            middle = 2.0f * center * (1.0f - pan) * fade;
            left = (1.0f - center) * (1.0f - pan) * fade;
        } else {
            left = (1.0f - 2.0f * pan) * fade * center + (1.0f - center) * (1.0f - pan) * fade;
            middle = 2.0f * center * pan * fade;
            right = (1.0f - center) * pan * fade;
        }
    }
    out.values[AuSpeaker_FrontLeft] = SquareRootOfShare(left);
    out.values[AuSpeaker_FrontRight] = SquareRootOfShare(right);
    out.values[AuSpeaker_Center] = SquareRootOfShare(middle);
    out.values[AuSpeaker_RearLeft] = SquareRootOfShare((1.0f - fade) * (1.0f - pan));
    out.values[AuSpeaker_RearRight] = SquareRootOfShare((1.0f - fade) * pan);
}

void CAuSpeakerPan::Pan2DThreeFront(float pan, float fade, AuSpeakerVector& out) {
    ClearSpeakerVector(out);
    // The two slopes meet at fade 0.5, where rear is 0.4. With pan 0.5, each of the five speakers
    // then gets a share of 0.2.
    const float rear = fade >= 0.5f ? (4.0f - 4.0f * fade) * 0.2f : 1.0f - 1.2f * fade;
    // The centre keeps a third of the front at any pan, while left and right divide the other two
    // thirds; q is the left part, from 2/3 down to 0.
    const float q = (2.0f - 2.0f * pan) * 0.33333334f;
    out.values[AuSpeaker_Center] = SquareRootOfShare((1.0f - rear) * 0.33333334f);
    out.values[AuSpeaker_FrontLeft] = SquareRootOfShare(q * (1.0f - rear));
    out.values[AuSpeaker_FrontRight] =
        SquareRootOfShare((1.0f - (q + 0.33333334f)) * (1.0f - rear));
    out.values[AuSpeaker_RearLeft] = SquareRootOfShare(rear * (1.0f - pan));
    out.values[AuSpeaker_RearRight] = SquareRootOfShare(pan * rear);
}

void CAuSpeakerPan::Pan2DMatrix(float pan, float fade, float center, bool panning,
                                AuChannelMask channelMask, AuSpeakerVector* rows) {
    const AuChannelMask mask = channelMask & ~AuChannelMask{8};
    if (mask == 4) {
        Pan2D(pan, fade, center, rows[0]);
        return;
    }
    if (mask != 3 && mask != 7 && mask != 0x33 && mask != 0x37) return;
    // The plain routing: each channel on its own speaker, in mask order.
    static const struct {
        AuChannelMask bit;
        AuSpeaker speaker;
    } kChannels[] = {{1, AuSpeaker_FrontLeft},
                     {2, AuSpeaker_FrontRight},
                     {4, AuSpeaker_Center},
                     {0x10, AuSpeaker_RearLeft},
                     {0x20, AuSpeaker_RearRight}};
    uint32_t count = 0;
    for (const auto& channel : kChannels) {
        if ((mask & channel.bit) == 0) continue;
        ClearSpeakerVector(rows[count]);
        rows[count].values[channel.speaker] = 1.0f;
        ++count;
    }
    // Without panning, the rows keep the plain routing at gain 1. The lone centre channel handled
    // above is panned regardless of this flag.
    if (!panning) return;
    AuSpeakerVector law;
    if (mask == 3 || mask == 7) {
        // The front pair also feeds its rear side, so a fade can move it back.
        rows[0].values[AuSpeaker_RearLeft] = 1.0f;
        rows[1].values[AuSpeaker_RearRight] = 1.0f;
    }
    if (mask == 7) {
        rows[2].values[AuSpeaker_RearLeft] = 0.5f;
        rows[2].values[AuSpeaker_RearRight] = 0.5f;
    }
    if (mask == 3 || mask == 0x33)
        Pan2D(pan, fade, 0.0f, law);
    else
        Pan2DThreeFront(pan, fade, law);
    for (uint32_t row = 0; row < count; ++row) MultiplySpeakerVector(rows[row], law);
}
