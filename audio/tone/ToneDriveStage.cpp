// Drive stage of the tone effect.
#include "audio/tone/ToneDriveStage.h"

#include <cmath>

namespace {

// Per drive type: envelope corner at no drive (e), at full drive with the tone
// at 0 % (f) and at 100 % (g), in Hz; fall and rise times in ms as
// base + slope·s; the level offset at full drive in dB.
struct DriveVoicing {
    double noDriveCorner;
    double darkCorner;
    double brightCorner;
    double fallBase;
    double fallSlope;
    double riseBase;
    double riseSlope;
    double levelDb;
};

constexpr DriveVoicing kDriveVoicings[ToneDriveStage::kTypeCount] = {
    {100, 150, 17500, 0.85, -0.5, 4.35, 7.8, -8},
    {100, 300, 20000, 0.25, -0.15, 1.15, 17.1, -7},
    {300, 300, 10000, 0.35, -0.1, 2.35, -0.95, -6},
    {150, 300, 12000, 0.25, -0.15, 0.95, -0.2, -6},
    {100, 200, 14000, 0.25, 0.0, 8.25, -7.9, -6},
    {150, 300, 16000, 0.5, -0.3, 2.15, -1.9, -6},
    {200, 400, 18000, 0.7, -0.55, 0.7, -0.55, -6},
    {100, 1000, 20000, 0.35, -0.25, 0.35, -0.25, -5},
    {200, 2000, 20000, 0.25, -0.2, 0.25, -0.2, -2},
    {150, 1500, 20000, 0.1, -0.09, 0.1, -0.09, 0},
};

// Makeup gain against drive, at 0 %, 5 % ... 100 % and one point more.
constexpr double kMakeupCurve[22] = {
    1.0,    2.2387, 2.0893, 1.4791, 1.0233, 0.7674, 0.5957, 0.4732, 0.3936, 0.335,  0.2884,
    0.2512, 0.2239, 0.1995, 0.1841, 0.1679, 0.1585, 0.1496, 0.1334, 0.1259, 0.1259, 0.1259,
};

// About -48 dB: the rectified level that counts as nothing.
const double kDriveThreshold = std::pow(10.0, -2.4);

double MakeupAt(double x) {
    int32_t i = int32_t(x);
    if (i > 20) i = 20;  // x = 21 is the last point exactly
    return kMakeupCurve[i] + (kMakeupCurve[i + 1] - kMakeupCurve[i]) * (x - i);
}

}  // namespace

void ToneDriveStage::Update(const ToneDriveSettings& settings) {
    const int32_t type =
        settings.type < 0 ? 0 : (settings.type >= kTypeCount ? kTypeCount - 1 : settings.type);
    float amount = settings.amount;
    if (!(amount >= 0.0f)) amount = 0.0f;
    if (amount > kMaxAmount) amount = kMaxAmount;
    const DriveVoicing& voicing = kDriveVoicings[type];
    const double b = amount / 100.0;
    const double s = b > 0.0 ? std::sqrt(b) : b;
    const double t = kDriveThreshold;
    // Steeper compression as the drive rises: the exponent goes from 0 to -0.9.
    const double exponent = 1.0 / (1.0 + 9.0 * b) - 1.0;

    float curve[256];
    for (int32_t i = 0; i < 256; ++i) {
        curve[i] = float(std::pow(1.0 + (i / 256.0) / t, exponent));
    }

    const double corner =
        voicing.noDriveCorner +
        b * (voicing.darkCorner +
             (settings.tone / 100.0) * (voicing.brightCorner - voicing.darkCorner) -
             voicing.noDriveCorner);
    const ToneFilterDesigner designer(m_sampleRate);
    BiquadDesign envelope;
    designer.DesignLowPass1(corner, envelope);

    const ToneTimeConstants times(m_sampleRate);
    const double rise = times.CoefficientForMs(voicing.riseBase + voicing.riseSlope * s);
    const double fall = times.CoefficientForMs(voicing.fallBase + voicing.fallSlope * s);
    const double level = times.CoefficientForMs(0.01) - fall;

    const double fullLevel = std::pow(1.0 / t, exponent);
    const double makeup = (1.0 + (1.0 / fullLevel - 1.0) * b) * MakeupAt(20.0 * b) *
                          std::pow(10.0, voicing.levelDb * b / 20.0);

    BiquadDesign dcBlock;
    designer.DesignHighPass1(20.0, dcBlock);

    for (int32_t c = 0; c < m_channelCount; ++c) {
        ToneDriveChannel& state = m_states[c];
        state.threshold = float(t);
        for (int32_t i = 0; i < 256; ++i) state.curve[i] = curve[i];
        state.envelopeB0 = float(envelope.b0);
        state.envelopeB1 = float(envelope.b1);
        state.envelopeA1 = float(envelope.a1);
        state.rise = float(rise);
        state.fall = float(fall);
        state.level = float(level);
        state.makeup = float(makeup);
        state.asymmetry = -0.02f * settings.asymmetry;
        state.dcBlock.Set(dcBlock);
    }
}

void ToneDriveStage::Process(int32_t channel, float* samples, int32_t frames) {
    ToneDriveChannel& state = m_states[channel];
    const float threshold = state.threshold;
    const float b0 = state.envelopeB0;
    const float b1 = state.envelopeB1;
    const float a1 = state.envelopeA1;
    const float rise = state.rise;
    const float fall = state.fall;
    const float level = state.level;
    const float makeup = state.makeup;
    const float asymmetry = state.asymmetry;
    const float* curve = state.curve;
    float previousRectified = state.previousRectified;
    float envelope = state.envelope;
    float gain = state.gain;
    ToneBiquad dcBlock = state.dcBlock;
    for (int32_t i = 0; i < frames; ++i) {
        const float x = samples[i];
        float rectified = std::fmin(std::fabs(x), 1.0f) - threshold;
        if (!(rectified > 0.0f)) rectified = 0.0f;
        envelope = 0.5f * (b0 * rectified + b1 * previousRectified) - a1 * envelope;
        previousRectified = rectified;
        // A low-pass near the top of the band rings below zero and above its
        // settled half level; the curve is read and the rate taken only
        // within 0..0.5, where the table is defined.
        float held = envelope;
        if (!(held >= 0.0f)) held = 0.0f;
        if (held > 0.5f) held = 0.5f;
        const float position = 255.0f * held;
        const int32_t index = int32_t(position);
        const float fraction = position - float(index);
        const float target = curve[index] * (1.0f - fraction) + curve[index + 1] * fraction;
        const float delta = target - gain;
        gain = gain + delta * (held * level + (delta < 0.0f ? fall : rise));
        float e = gain * x * makeup;
        if (e < 0.0f) e = e + asymmetry * e;
        if (e > 1.0f) e = 1.0f;
        if (e < -1.0f) e = -1.0f;
        samples[i] = dcBlock.Process(e);
    }
    state.previousRectified = previousRectified;
    state.envelope = envelope;
    state.gain = gain;
    state.dcBlock = dcBlock;
}
