// The precision tuner's analysis.
#include "game/notedetect/PrecisionTuner.h"

#include <algorithm>
#include <cmath>

#include "game/notedetect/Autocorrelator.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"

// Finds the pitch of one block of input in two stages and answers the detector's tuning queries.
// SetSize prepares the buffers, the detection thread fills the input and calls Analyse under the
// same lock, and Analyse publishes its results as atomics that readers take without it. Analyse
// first picks the whole note with the strongest salience, then looks for a plain autocorrelation
// peak within a semitone of it. The TQNoteDetector queries at the end read those atomics while the
// tuner is fed, and the detector's own frames otherwise.
TQPrecisionTuner::TQPrecisionTuner(TQNoteDetectionHost* host) : m_host(host) {
    SetInstrument(host != nullptr ? host->GetMode() : kInstrumentGuitar);
}

TQPrecisionTuner::~TQPrecisionTuner() {
    tov::DeleteObject(m_autocorrelator);
}

void TQPrecisionTuner::SetInstrument(int32_t kind) {
    // The note range is read by Analyse on the detection thread.
    tov::ScopedLock guard(m_lock);
    // Kinds other than bass fall back to guitar, so the note range is valid whatever is passed.
    m_kind = kind == kInstrumentBass ? kInstrumentBass : kInstrumentGuitar;
    m_lowestNote = m_kind == kInstrumentBass ? 24 : 31;
    m_highestNote = m_kind == kInstrumentBass ? 85 : 128;
}

void TQPrecisionTuner::SetSize(int32_t size) {
    tov::ScopedLock guard(m_lock);
    if (size == m_size) return;
    if (size < 0) size = 0;
    m_input.assign(size_t(size), 0.0f);
    tov::DeleteObject(m_autocorrelator);
    // Below 4 samples there is no autocorrelator, and Analyse then returns without touching its
    // results.
    m_autocorrelator = size >= 4 ? tov::NewObject<TQAutocorrelator>(size) : nullptr;
    // Lags run to half the input: 8192 samples give 4096 lags.
    m_acf.assign(size_t(size / 2), 0.0f);
    m_esacf.assign(size_t(size / 2), 0.0f);
    m_size = size;
}

int32_t TQPrecisionTuner::GetSize() {
    tov::ScopedLock guard(m_lock);
    return m_size;
}

float TQPrecisionTuner::GetHistory(int32_t index) const {
    if (index == 0) return GetPitch();
    if (index >= 1 && index <= 3) return m_history[index - 1].load(std::memory_order_relaxed);
    return -1.0f;
}

void TQPrecisionTuner::Analyse() {
    tov::ScopedLock guard(m_lock);
    // Returning here leaves pitch, history and count as they were, so switching the tuner off does
    // not clear its last answer.
    if (m_size <= 0 || m_autocorrelator == nullptr || !m_autocorrelator->IsValid()) return;
    const float previous = GetPitch();
    for (std::atomic<float>& value : m_history) value.store(previous, std::memory_order_relaxed);

    double sum = 0.0;
    for (float sample : m_input) sum += double(sample) * sample;
    const float rms = float(std::sqrt(sum / double(m_size)));
    // The floor on the level keeps log10 away from zero: silence reads -96 dB, the same as the
    // initial volume.
    const float volume = 20.0f * std::log10(std::max(rms, 1.5848931e-5f));
    m_volume.store(volume, std::memory_order_relaxed);

    m_autocorrelator->Compute(m_input.data(), m_esacf.data(), m_acf.data());
    const float rate = m_host != nullptr ? float(m_host->GetSampleRate()) : 48000.0f;
    const int32_t lagCount = m_size / 2;

    int32_t best = -1;
    float bestSalience = 0.0f;
    for (int32_t m = m_lowestNote; m <= m_highestNote; ++m) {
        // A note's period is rarely a whole number of lags, so its salience is interpolated: at
        // 48000 Hz, 110 Hz falls on lag 436.36.
        float salience =
            TQAutocorrelator::Interpolate(m_esacf.data(), lagCount, rate / NoteToHz(m));
        if (best < 0 || salience > bestSalience) {
            best = m;
            bestSalience = salience;
        }
    }

    float pitch = -1.0f;
    float bestValue = -1e10f;
    // The bounds keep both neighbours j - 1 and j + 1 inside the array.
    for (int32_t j = 1; j <= lagCount - 2; ++j) {
        // Each whole lag stands for one fractional pitch: lag 436 at 48000 Hz is 110.09 Hz, about
        // 45.01.
        float t = float(FrequencyToMidi(double(rate) / j));
        if (t < best - 1.0f || t > best + 1.0f) continue;
        if (m_acf[size_t(j)] > m_acf[size_t(j - 1)] && m_acf[size_t(j)] > m_acf[size_t(j + 1)] &&
            m_acf[size_t(j)] > bestValue) {
            bestValue = m_acf[size_t(j)];
            pitch = t;
        }
    }
    // A quiet input keeps a pitch only while it stays near the last one.
    if (volume < -55.0f && std::fabs(pitch - previous) >= 0.5f) pitch = -1.0f;
    // With no previous pitch (-1) a quiet input cannot start one, since a real note is far more
    // than 0.5 away from -1.
    m_pitch.store(pitch, std::memory_order_relaxed);
    // The release follows the pitch's store, so a reader that sees the new count also sees a pitch
    // at least that recent.
    m_analyses.fetch_add(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// The detector's tuning queries, which answer from the tuner while it is fed

namespace {

// Two readings further apart than this are no steady pitch.
constexpr float kSteadyPitchSpread = 0.5f;
constexpr float kNotSteady = -2.0f;

}  // namespace

// Answers 0 when there is no positive reading and kNotSteady when a requirement fails. The tuner
// path ignores start.
float TQNoteDetector::GetAverageTuningPitch(int32_t n, int32_t start, bool requireAll,
                                            bool requireStable) {
    TQNoteDetectionHost* host = GetHost();
    if (host != nullptr && host->IsTunerFed() && host->GetTuner() != nullptr) {
        const TQPrecisionTuner& tuner = *host->GetTuner();
        const int32_t count = std::clamp(n, 0, 3);
        float sum = 0.0f;
        int32_t positive = 0;
        float previous = -1.0f;
        for (int32_t i = 0; i < count; ++i) {
            const float value = tuner.GetHistory(i);
            if (value <= 0.0f) {
                if (requireAll) return kNotSteady;
                // A gap breaks the chain: readings on either side of it are not compared.
                previous = -1.0f;
                continue;
            }
            if (requireStable && previous > 0.0f && std::fabs(value - previous) > kSteadyPitchSpread)
                return kNotSteady;
            previous = value;
            sum += value;
            ++positive;
        }
        return positive > 0 ? sum / float(positive) : 0.0f;
    }

    // One lock spans both passes, so the mean and the check against it use the same frames.
    tov::ScopedLock guard(GetFrameLock());
    const int32_t first = std::max(start, 0);
    const int32_t end = std::min(first + std::max(n, 0), GetHistoryCount());
    float sum = 0.0f;
    int32_t positive = 0;
    for (int32_t k = first; k < end; ++k) {
        const float value = GetHistoryFrame(k).tuningPitch;
        if (value > 0.0f) {
            sum += value;
            ++positive;
        } else if (requireAll) {
            return kNotSteady;
        }
    }
    if (positive == 0) return 0.0f;
    // Here steadiness is distance from the mean, not from the neighbour: 45.0, 45.6, 45.3 passes
    // (mean 45.3) but fails in the tuner path.
    const float mean = sum / float(positive);
    if (requireStable)
        for (int32_t k = first; k < end; ++k) {
            const float value = GetHistoryFrame(k).tuningPitch;
            if (value > 0.0f && std::fabs(value - mean) > kSteadyPitchSpread) return kNotSteady;
        }
    return mean;
}

bool TQNoteDetector::IsInTune(float target) {
    tov::ScopedLock guard(GetFrameLock());
    const float pitch = GetCurrentFrame().tuningPitch;
    return pitch >= 0.0f && std::fabs(pitch - target) <= 0.3f;
}
