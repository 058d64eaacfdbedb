// Plucked strings as sums of decaying partials. Each partial keeps its own
// phase so that bends and slides glide without clicks; the upper partials die
// faster than the fundamental, as on a real string.
#include "audio/input/synth/GuitarSynth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int32_t kMaxPartials = 40;
// ln(1000): the decay constant that takes a level down by 60 dB.
constexpr double kSixtyDb = 6.907755278982137;
// -120 dB of full scale: a partial below it adds nothing a test could hear,
// so it is no longer computed.
constexpr double kInaudible = 1e-6;

}  // namespace

GuitarSynth::GuitarSynth(int32_t sampleRate, uint32_t seed)
    : m_rate(sampleRate > 0 ? sampleRate : kDefaultRate), m_state(seed != 0 ? seed : 1) {}

double GuitarSynth::NoteToHz(double midi, double cents) {
    return 440.0 * std::pow(2.0, (midi - 69.0 + cents / 100.0) / 12.0);
}

void GuitarSynth::GuitarChord(const int32_t frets[6], int32_t notes[6]) {
    for (int32_t s = 0; s < 6; ++s) notes[s] = frets[s] < 0 ? -1 : kGuitarOpen[s] + frets[s];
}

size_t GuitarSynth::SampleAt(double seconds) const {
    return seconds <= 0.0 ? 0 : size_t(std::llround(seconds * m_rate));
}

void GuitarSynth::EnsureLength(Signal& out, double seconds) const {
    size_t needed = SampleAt(seconds);
    if (out.size() < needed) out.resize(needed, 0.0f);
}

float GuitarSynth::NextNoise() {
    // xorshift32: the same stream on every machine.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return float(double(m_state) / 2147483648.0 - 1.0);
}

void GuitarSynth::Pluck(Signal& out, double start, float midi, const PluckOptions& options) {
    const double duration = std::max(0.01, double(options.duration));
    EnsureLength(out, start + duration);
    const size_t first = SampleAt(start);
    const size_t length = std::min(SampleAt(duration), out.size() - first);
    float* target = out.data() + first;
    const double rate = m_rate;

    if (options.deadNote) {
        // A dull thump: low-passed noise that is gone within a few tens of ms.
        float lowPassed = 0.0f;
        const double decay = std::exp(-1.0 / (0.025 * rate));
        double envelope = options.amplitude * 2.0;
        for (size_t i = 0; i < length && envelope >= kInaudible; ++i) {
            lowPassed += 0.15f * (NextNoise() - lowPassed);
            target[i] += float(envelope) * lowPassed;
            envelope *= decay;
        }
        return;
    }

    const double f0 = NoteToHz(midi, options.centsOffset);
    double ringTime = options.ringTime > 0.0f ? options.ringTime : NaturalRingTime(midi);
    double brightness = std::clamp(double(options.brightness), 0.0, 1.0);
    double upperDamping = 0.12;
    if (options.palmMute) {
        ringTime = 0.2;
        brightness *= 0.3;
        upperDamping = 0.6;
    }
    const double inharmonicity = std::max(0.0, double(options.inharmonicity));
    const int32_t harmonic = options.harmonic > 1 ? options.harmonic : 1;

    // Semitone offset over time, for bends and slides.
    std::vector<float> shift;
    const bool gliding = options.bendSemitones != 0.0f || options.slideTarget >= 0;
    if (gliding) {
        shift.resize(length);
        for (size_t i = 0; i < length; ++i) {
            double t = double(i) / rate;
            double semitones = 0.0;
            if (options.bendSemitones != 0.0f && t > options.bendStart) {
                double progress = std::min(
                    1.0, (t - options.bendStart) / std::max(1e-3, double(options.bendTime)));
                // A smooth push of the string rather than a linear ramp.
                semitones += options.bendSemitones * (0.5 - 0.5 * std::cos(progress * kTwoPi / 2));
            }
            if (options.slideTarget >= 0 && t > options.slideStart) {
                double progress = std::min(
                    1.0, (t - options.slideStart) / std::max(1e-3, double(options.slideTime)));
                // Fret by fret: the pitch moves in semitone steps.
                semitones += std::trunc((options.slideTarget - midi) * progress);
            }
            shift[i] = float(std::pow(2.0, semitones / 12.0));
        }
    }

    double amplitudes[kMaxPartials + 1] = {};
    double sum = 0.0;
    int32_t partials = 0;
    const double ceiling = std::min(12000.0, 0.45 * rate);
    for (int32_t k = 1; k <= kMaxPartials; ++k) {
        double frequency = k * f0 * std::sqrt(1.0 + inharmonicity * k * k);
        if (frequency * (gliding ? 1.5 : 1.0) >= ceiling) break;
        partials = k;
        if (k % harmonic != 0) continue;
        double shape = std::fabs(std::sin(kTwoPi / 2 * k * options.pluckPosition));
        amplitudes[k] = (0.15 + shape) / std::pow(double(k), 1.6 - 0.8 * brightness);
        sum += amplitudes[k];
    }
    if (sum <= 0.0) return;
    const double scale = options.amplitude / sum;
    const size_t attack = std::min(length, SampleAt(0.0015));
    const size_t release = std::min(length, SampleAt(0.01));

    for (int32_t k = 1; k <= partials; ++k) {
        if (amplitudes[k] == 0.0) continue;
        const double step = kTwoPi * k * f0 * std::sqrt(1.0 + inharmonicity * k * k) / rate;
        const double alpha = kSixtyDb / ringTime * (1.0 + upperDamping * (k - 1));
        const double decay = std::exp(-alpha / rate);
        double envelope = amplitudes[k] * scale;
        if (gliding) {
            double phase = 0.0;
            for (size_t i = 0; i < length && envelope >= kInaudible; ++i) {
                target[i] += float(envelope * std::sin(phase));
                phase += step * shift[i];
                if (phase > kTwoPi) phase -= kTwoPi;
                envelope *= decay;
            }
            continue;
        }
        // A steady partial is a damped sine, y(n) = A·r^n·sin(n·w), which
        // its own two-term recurrence gives without a sine per sample.
        const double pull = 2.0 * decay * std::cos(step);
        const double squared = decay * decay;
        double previous = 0.0;
        double current = envelope * decay * std::sin(step);
        envelope *= decay;
        for (size_t i = 1; i < length && envelope >= kInaudible; ++i) {
            target[i] += float(current);
            const double next = pull * current - squared * previous;
            previous = current;
            current = next;
            envelope *= decay;
        }
    }
    // The pick's own click, then the shaping of the ends.
    const size_t click = std::min(length, SampleAt(0.004));
    for (size_t i = 0; i < click; ++i)
        target[i] += 0.12f * options.amplitude * NextNoise() * float(click - i) / float(click);
    for (size_t i = 0; i < attack; ++i) target[i] *= float(i) / float(attack);
    for (size_t i = 0; i < release; ++i) target[length - 1 - i] *= float(i) / float(release);
}

float GuitarSynth::NaturalRingTime(float midi) {
    return float(std::clamp(4.0 * std::pow(0.5, (double(midi) - 40.0) / 24.0), 0.8, 6.0));
}

void GuitarSynth::Strum(Signal& out, double start, const int32_t* notes, int32_t stringCount,
                        bool downstroke, float spread, const PluckOptions& options,
                        const float* durations) {
    int32_t played = 0;
    for (int32_t s = 0; s < stringCount; ++s) played += notes[s] >= 0 ? 1 : 0;
    if (played == 0) return;
    PluckOptions each = options;
    each.amplitude = options.amplitude / std::sqrt(float(played));
    int32_t order = 0;
    for (int32_t i = 0; i < stringCount; ++i) {
        int32_t s = downstroke ? i : stringCount - 1 - i;
        if (notes[s] < 0) continue;
        if (durations != nullptr) each.duration = durations[s];
        Pluck(out, start + order * double(spread), float(notes[s]), each);
        ++order;
    }
}

void GuitarSynth::TremoloPick(Signal& out, double start, float midi, int32_t count, float interval,
                              const PluckOptions& options) {
    PluckOptions each = options;
    for (int32_t i = 0; i < count; ++i) {
        // A new pick stops the string's previous vibration.
        each.duration = i + 1 < count ? interval : options.duration;
        Pluck(out, start + i * double(interval), midi, each);
    }
}

void GuitarSynth::AddSine(Signal& out, double start, double duration, double hz, float amplitude) {
    EnsureLength(out, start + duration);
    const size_t first = SampleAt(start);
    const size_t length = std::min(SampleAt(duration), out.size() - first);
    const double step = kTwoPi * hz / m_rate;
    for (size_t i = 0; i < length; ++i)
        out[first + i] += float(amplitude * std::sin(step * double(i)));
}

void GuitarSynth::AddNoise(Signal& out, double start, double duration, float rms) {
    EnsureLength(out, start + duration);
    const size_t first = SampleAt(start);
    const size_t length = std::min(SampleAt(duration), out.size() - first);
    // Uniform noise in [-1, 1) has an RMS of 1/sqrt(3).
    const float scale = rms * 1.7320508f;
    for (size_t i = 0; i < length; ++i) out[first + i] += scale * NextNoise();
}

void GuitarSynth::ApplyAmp(Signal& signal, const AmpOptions& options) const {
    if (options.driveDb > 0.0f) {
        // tanh: smooth compression of the peaks, the odd harmonics of an
        // overdriven valve stage; unity slope for small signals before the gain.
        const double gain = std::pow(10.0, options.driveDb / 20.0);
        for (float& sample : signal) sample = float(std::tanh(gain * sample));
    }
    if (options.resonanceHz > 0.0f && options.resonanceDb != 0.0f && options.resonanceQ > 0.0f &&
        options.resonanceHz < 0.5f * m_rate) {
        // A peaking biquad (the usual audio-EQ form), run in double.
        const double a = std::pow(10.0, options.resonanceDb / 40.0);
        const double w = kTwoPi * options.resonanceHz / m_rate;
        const double alpha = std::sin(w) / (2.0 * options.resonanceQ);
        const double a0 = 1.0 + alpha / a;
        const double b0 = (1.0 + alpha * a) / a0, b1 = -2.0 * std::cos(w) / a0,
                     b2 = (1.0 - alpha * a) / a0, a1 = b1, a2 = (1.0 - alpha / a) / a0;
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (float& sample : signal) {
            const double x = sample;
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            sample = float(y);
        }
    }
    if (options.outputLevel != 1.0f)
        for (float& sample : signal) sample *= options.outputLevel;
}
