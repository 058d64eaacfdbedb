// The detector's per-block analysis: features of the window, the salience of
// every note, the peak step and the onset measures.
#include "game/notedetect/NoteDetector.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/Autocorrelator.h"
#include "game/notedetect/DetectionEnvironment.h"
#include "game/notedetect/DetectionRecorder.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteMatcher.h"
#include "game/notedetect/NoteTests.h"
#include "game/notedetect/OnsetSpectrum.h"
#include "game/notedetect/PrecisionTuner.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// -96 dB: the floor of every level, so that no logarithm sees 0.
constexpr float kAmplitudeFloor = 1.5848931e-5f;
constexpr float kQuietVolume = -55.0f;
// The onset's deviation looks at this many stored frames.
constexpr int32_t kOnsetFrames = 5;
// An attack makes a frame's distance jump this many times above the frame
// before it, to at least this share of the largest distance around.
constexpr float kAttackJump = 2.0f;
constexpr float kAttackShare = 0.2f;
// A pitch that rises among the peaks is a new note when one of this many
// windows before held under a quarter of its level.
constexpr int32_t kRiseWindows = 3;
constexpr float kRiseSilence = 4.0f;
// A strum's strings come this far apart at most: a pitch rising that soon
// after the distance jumped is one of them.
constexpr double kStrumSpread = 0.06;
// A quarter of the window holds the attack when its peak is this many times
// above the loudest sample before it (6 dB).
constexpr float kAttackRise = 2.0f;
// The onset threshold's upper statistic halves in about 80 blocks.
const float kStddevDecay = float(std::pow(2.0, -0.0085333334));
// Notes whose 3rd, 5th, 7th and 9th harmonics fall on a note are this far
// below it.
constexpr int32_t kSubharmonicOffsets[4] = {19, 28, 34, 38};
// No chord note lies above fret 24 of the high E string; no note test asks
// for anything above the natural harmonic it knows at 100. Above those, a
// cabinet's resonance puts a bump in the autocorrelation a few lags after
// zero that would otherwise outweigh a low note a few cents sharp.
constexpr int32_t kHighestChordPeak = 88;
constexpr int32_t kHighestPeak = 100;
// A real high note's autocorrelation peaks again at twice its period; the
// resonance bump does not.
constexpr float kRepeatShare = 0.5f;

bool IsSubharmonicOf(int32_t candidate, int32_t note) {
    for (int32_t offset : kSubharmonicOffsets)
        if (note - candidate == offset) return true;
    return false;
}

bool ByDescendingLevel(const TQNotePair& a, const TQNotePair& b) {
    if (a.level != b.level) return a.level > b.level;
    return a.note < b.note;
}

float Decibels(float amplitude) {
    return 20.0f * std::log10(amplitude);
}

bool ParseFloat(const char* text, float& value) {
    if (text == nullptr) return false;
    while (*text == ' ') ++text;
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    return std::from_chars(text, end, value).ec == std::errc();
}

bool ParseInt(const char* text, int32_t& value) {
    float parsed = 0.0f;
    if (!ParseFloat(text, parsed) || !std::isfinite(parsed)) return false;
    value = int32_t(std::clamp(parsed, -2147483520.0f, 2147483520.0f));
    return true;
}

TQNoteFrame MakeResetFrame() {
    TQNoteFrame frame;
    frame.Reset();
    return frame;
}

const TQNoteFrame& ResetFrame() {
    static const TQNoteFrame s_frame = MakeResetFrame();
    return s_frame;
}

}  // namespace

TQNoteDetector::TQNoteDetector(TQNoteDetectionHost* host, float sampleRate, int32_t windowSize)
    : m_host(host), m_sampleRate(sampleRate > 0.0f ? sampleRate : 48000.0f) {
    bool bass = host != nullptr && host->GetMode() == kInstrumentBass;
    m_kind = bass ? kInstrumentBass : kInstrumentGuitar;
    m_lowestNote = bass ? 24 : 31;
    m_highestNote = bass ? 85 : 128;
    m_ringDepth = bass ? 5 : 10;
    m_fluxNoteCount = bass ? 62.0f : 98.0f;
    const size_t notes = size_t(m_highestNote) + 1;
    m_salience.assign(notes, 0.0f);
    m_previousSalience.assign(notes, 0.0f);
    m_averagedSalience.assign(notes, 0.0f);
    m_summedSalience.assign(notes, 0.0f);
    m_publishedSummedSalience.assign(notes, 0.0f);
    m_salienceRing.assign(notes * size_t(m_ringDepth), 0.0f);
    m_sorted.reserve(notes);
    m_frame.Reset();
    m_current.Reset();
    SetWindow(windowSize);
    ClearHistory();
}

TQNoteDetector::~TQNoteDetector() {
    tov::DeleteObject(m_autocorrelator);
    tov::DeleteObject(m_hopTransform);
}

bool TQNoteDetector::IsValid() const {
    return m_autocorrelator != nullptr && m_autocorrelator->IsValid() &&
           (m_kind != kInstrumentBass || (m_hopTransform != nullptr && m_hopTransform->IsValid()));
}

void TQNoteDetector::SetWindow(int32_t windowSize) {
    tov::ScopedLock guard(m_frameLock);
    m_windowSize = windowSize > 4 ? windowSize & ~1 : 2048;
    m_lagCount = m_windowSize / 2;
    m_windowSeconds = float(m_windowSize) / m_sampleRate;
    tov::DeleteObject(m_autocorrelator);
    m_autocorrelator = tov::NewObject<TQAutocorrelator>(m_windowSize);

    m_work.assign(size_t(m_windowSize), 0.0f);
    m_hann.resize(size_t(m_windowSize));
    for (int32_t i = 0; i < m_windowSize; ++i)
        m_hann[size_t(i)] = float(0.5 - 0.5 * std::cos(2.0 * kPi * i / (m_windowSize - 1)));
    m_esacf.assign(size_t(m_lagCount), 0.0f);
    m_clippedAcf.assign(size_t(m_lagCount), 0.0f);
    m_previousClippedAcf.assign(size_t(m_lagCount), 0.0f);
    m_lagToMidi.assign(size_t(m_lagCount), -1.0f);
    m_lagToHz.assign(size_t(m_lagCount), 0.0f);
    for (int32_t i = 1; i < m_lagCount; ++i) {
        m_lagToHz[size_t(i)] = m_sampleRate / float(i);
        m_lagToMidi[size_t(i)] = float(FrequencyToMidi(double(m_sampleRate) / i));
    }
    m_acfLagPeaks.reserve(size_t(m_lagCount));

    // Guitar onsets use the window's spectrum, bass onsets the newest hop's.
    int32_t onsetBins = m_windowSize / 2 + 1;
    if (m_kind == kInstrumentBass) {
        m_hopTransformLength = std::min(m_hop, m_windowSize);
        tov::DeleteObject(m_hopTransform);
        m_hopTransform = tov::NewObject<TQAutocorrelator>(m_hopTransformLength);
        m_hopWork.assign(size_t(m_hopTransformLength), 0.0f);
        onsetBins = m_hopTransformLength / 2 + 1;
    }
    m_magnitude.assign(size_t(onsetBins), 0.0f);
    m_previousMagnitude.assign(size_t(onsetBins), 0.0f);
    m_phasor.assign(2 * size_t(onsetBins), 0.0f);
    m_previousPhasor.assign(2 * size_t(onsetBins), 0.0f);
    m_olderPhasor.assign(2 * size_t(onsetBins), 0.0f);
    m_binDistance.assign(size_t(onsetBins), 0.0f);
    ClearPhasors();

    const int32_t perSecond = int32_t(std::ceil(m_sampleRate / float(m_windowSize)));
    m_history.assign(size_t(std::max(perSecond, 3)), ResetFrame());
    m_quarterRing.assign(size_t(4 * int32_t(std::ceil(2.0f * m_sampleRate / m_windowSize))), 0.0f);
    ResetHistoryRing();
    m_quarterRingFill = 0;
    m_quarterRingWrite = 0;
}

void TQNoteDetector::ResetHistoryRing() {
    tov::ScopedLock guard(m_frameLock);
    for (TQNoteFrame& frame : m_history) frame = ResetFrame();
    m_current = ResetFrame();
    m_historyNewest = -1;
    m_historyCount = 0;
    std::fill(m_publishedSummedSalience.begin(), m_publishedSummedSalience.end(), 0.0f);
}

void TQNoteDetector::ClearHistory() {
    std::fill(m_work.begin(), m_work.end(), 0.0f);
    std::fill(m_hopWork.begin(), m_hopWork.end(), 0.0f);
    for (FloatArray* array :
         {&m_magnitude, &m_previousMagnitude, &m_esacf,
          &m_clippedAcf, &m_previousClippedAcf,
          &m_salience, &m_previousSalience, &m_averagedSalience, &m_summedSalience, &m_salienceRing,
          &m_quarterRing})
        std::fill(array->begin(), array->end(), 0.0f);
    ClearPhasors();
    m_salienceRingCount = 0;
    m_salienceRingNewest = -1;
    m_quarterRingFill = 0;
    m_quarterRingWrite = 0;
    std::fill(std::begin(m_recentDistances), std::end(m_recentDistances), 0.0f);
    m_recentDistanceNext = 0;
    m_frame.Reset();
    ResetHistoryRing();
    m_lastInputTime = 0.0;
    m_sustainClock = 0.0f;
    m_cdStddevHigh.store(-1.0f);
    m_cdStddevLow.store(-1.0f);
}

void TQNoteDetector::ResetForStart() {
    m_highestVolume.store(-96.0f);
    m_lastInputTime = 0.0;
    m_sustainClock = 0.0f;
    m_cdStddevHigh.store(-1.0f);
    m_cdStddevLow.store(-1.0f);
    std::fill(std::begin(m_recentDistances), std::end(m_recentDistances), 0.0f);
    m_recentDistanceNext = 0;
    m_quarterRingFill = 0;
    m_quarterRingWrite = 0;
    m_pumpMeter.Reset();
    ResetHistoryRing();
    m_gradePalmMuteVolume.store(false);
    m_gradeSlapPop.store(false);

    // The player's calibrated noise floor is where the volume range starts.
    float lowest = 0.0f;
    int32_t inputId = m_host != nullptr ? m_host->GetInputId() : -1;
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    bool multiplayer = environment.GetToneMultiplayerSetting() == 1;
    const char* parameter = nullptr;
    if (inputId == 0) parameter = multiplayer ? "Multi_P1_NoiseFloor" : "P1_NoiseFloor";
    if (inputId == 2) parameter = multiplayer ? "Multi_P2_NoiseFloor" : "P2_NoiseFloor";
    float value = 0.0f;
    if (parameter != nullptr && environment.GetGlobalRTPC(parameter, value) && std::isfinite(value))
        lowest = value;
    m_lowestVolume.store(lowest);
}

void TQNoteDetector::ResetTiming() {
    m_lastInputTime = m_host != nullptr ? m_host->GetInputTime() : 0.0;
    m_sustainClock = 0.0f;
}

const TQNoteFrame& TQNoteDetector::GetHistoryFrame(int32_t k) const {
    if (k < 0 || k >= m_historyCount) return ResetFrame();
    int32_t capacity = int32_t(m_history.size());
    int32_t index = ((m_historyNewest - k) % capacity + capacity) % capacity;
    return m_history[size_t(index)];
}

TQNoteFrame TQNoteDetector::CopyCurrentFrame() const {
    tov::ScopedLock guard(m_frameLock);
    return m_current;
}

TQNoteFrame TQNoteDetector::CopyHistoryFrame(int32_t k) const {
    tov::ScopedLock guard(m_frameLock);
    return GetHistoryFrame(k);
}

bool TQNoteDetector::IsFrameQuiet(const TQNoteFrame& frame) const {
    return GetHighestVolume() < kQuietVolume || frame.volPercent < 50.0f;
}

// ---------------------------------------------------------------------------
// Analysis

void TQNoteDetector::Analyse(TQNoteDetectionHost* host) {
    if (host == nullptr || !IsValid()) return;
    IDetectionEnvironment& environment = GetDetectionEnvironment();
    // The frame is stamped with where its window lies on the game's time
    // line, not with when it was analysed: a note is judged when it was
    // played, however long its samples waited.
    const double blockEnd = host->GetBlockInputTime();
    m_frame.Reset();
    m_frame.startGameTime =
        environment.GetSoundTime(host->GetIndex(), blockEnd - double(m_windowSeconds));
    m_frame.startInputTime = host->GetInputTime();

    ComputeFeatures(host);
    ComputeSalience();
    PeakStep(host);
    if (m_frame.sustainNote != -1) ComputeTuningPitch(host);

    m_frame.inputTime = host->GetInputTime();
    m_frame.gameTime = environment.GetSoundTime(host->GetIndex(), blockEnd);
    m_frame.centreTime = m_frame.gameTime + 0.5 * (m_frame.gameTime - Newest(0).gameTime);
    m_frame.frameId = m_historyNewest;
    StoreFrame();

    double now = host->GetInputTime();
    m_sustainClock += float(std::max(0.0, now - m_lastInputTime));
    m_lastInputTime = now;
}

void TQNoteDetector::StoreFrame() {
    tov::ScopedLock guard(m_frameLock);
    m_current = m_frame;
    int32_t capacity = int32_t(m_history.size());
    m_historyNewest = (m_historyNewest + 1) % capacity;
    m_history[size_t(m_historyNewest)] = m_frame;
    m_historyCount = std::min(m_historyCount + 1, capacity);
    std::copy(m_summedSalience.begin(), m_summedSalience.end(), m_publishedSummedSalience.begin());
    m_recentDistances[m_recentDistanceNext] = m_frame.complexDistance;
    m_recentDistanceNext = (m_recentDistanceNext + 1) % 5;
}

void TQNoteDetector::ComputeFeatures(TQNoteDetectionHost* host) {
    TQNoteFrame& f = m_frame;
    const float* window = host->GetWindow();
    const int32_t n = std::min(m_windowSize, host->GetWindowSize());
    if (window == nullptr || n <= 0) return;
    std::copy(window, window + n, m_work.begin());
    std::fill(m_work.begin() + n, m_work.end(), 0.0f);
    if (m_kind == kInstrumentBass)
        for (int32_t i = 0; i < m_windowSize; ++i) m_work[size_t(i)] *= m_hann[size_t(i)];

    double sum = 0.0;
    for (int32_t i = 0; i < m_windowSize; ++i) sum += double(m_work[size_t(i)]) * m_work[size_t(i)];
    f.rms = std::max(float(std::sqrt(sum / m_windowSize)), kAmplitudeFloor);
    f.volume = Decibels(f.rms);

    float peak = 0.0f;
    for (int32_t i = std::max(0, m_windowSize - m_hop); i < m_windowSize; ++i)
        peak = std::max(peak, std::fabs(m_work[size_t(i)]));
    f.peakAmplitude = std::max(peak, kAmplitudeFloor);

    const int32_t quarter = n / 4;
    f.leastQuarterPeak = 999.0f;
    for (int32_t q = 0; q < 4; ++q) {
        float largest = 0.0f;
        for (int32_t i = q * quarter; i < (q + 1) * quarter; ++i)
            largest = std::max(largest, std::fabs(window[i]));
        f.quarterPeaks[q] = largest;
        f.leastQuarterPeak = std::min(f.leastQuarterPeak, largest);
        m_quarterRing[size_t(m_quarterRingWrite)] = largest;
        m_quarterRingWrite = (m_quarterRingWrite + 1) % int32_t(m_quarterRing.size());
        m_quarterRingFill = std::min(m_quarterRingFill + 1, int32_t(m_quarterRing.size()));
    }
    f.volumePercentSideways = VolumePercentSideways();

    // The range between the loudest and the quietest level heard closes by
    // 1 dB per second of input, so the percentages follow the player.
    const TQNoteFrame& prev = Newest(0);
    float highest = GetHighestVolume();
    float lowest = GetLowestVolume();
    double dt = host->GetInputTime() - prev.inputTime;
    if (dt > 0.0 && dt < 1.0) {
        highest -= float(dt);
        lowest += float(dt);
        lowest = std::min(lowest, f.volume);
        highest = std::max(highest, f.volume);
        m_highestVolume.store(highest);
        m_lowestVolume.store(lowest);
    }
    // A closed range gives no percentage; the previous ones stand.
    float range = highest - lowest;
    if (range > 0.0f && std::isfinite(range))
        f.volPercent = (f.volume - lowest) * 100.0f / range;
    else
        f.volPercent = prev.volPercent;
    if (highest >= kQuietVolume) {
        float floor = lowest + range * 0.35f;
        float above = highest - floor;
        if (above > 0.0f && std::isfinite(above))
            f.volPercentAboveFloor = std::clamp((f.volume - floor) * 100.0f / above, 0.0f, 100.0f);
        else
            f.volPercentAboveFloor = prev.volPercentAboveFloor;
    }

    if (m_kind == kInstrumentBass && f.volume > -50.0f) {
        const TQNoteFrame& prev2 = Newest(1);
        float rise = f.peakAmplitude - prev.peakAmplitude;
        float prevRise = prev.peakAmplitude - prev2.peakAmplitude;
        bool big = rise > 0.25f;
        bool fromSilence = false;
        if (prev.volume < -50.0f) {
            fromSilence = true;
            big = big || rise > 0.0f;
        } else if (prevRise < 0.0f || std::fabs(prevRise) < 0.08f) {
            big = big || rise > 0.0f;
        }
        bool flat = prev.bassAttack == 0 && std::fabs(rise) < 0.08f;
        bool attack = (fromSilence && big) ||
                      (!fromSilence && big && !flat &&
                       (prev.peakAmplitude * 1.25f < f.peakAmplitude || f.peakAmplitude > 0.9f));
        if (prev.bassAttack != 0 && f.peakAmplitude > prev.peakAmplitude) attack = true;
        f.bassAttack = attack ? 1 : 0;
    }

    // The autocorrelation always sees a Hann-windowed copy of the window.
    for (int32_t i = 0; i < m_windowSize; ++i)
        m_work[size_t(i)] = (i < n ? window[i] : 0.0f) * m_hann[size_t(i)];
    m_autocorrelator->Compute(m_work.data(), m_esacf.data(), nullptr);
    m_previousClippedAcf.swap(m_clippedAcf);
    std::copy(m_autocorrelator->GetClipped(), m_autocorrelator->GetClipped() + m_lagCount,
              m_clippedAcf.begin());
    if (m_kind == kInstrumentGuitar) AdvancePhaseHistory(*m_autocorrelator);
}

void TQNoteDetector::ClearPhasors() {
    // A phase of 0 before the first block.
    for (FloatArray* array : {&m_phasor, &m_previousPhasor, &m_olderPhasor})
        for (size_t i = 0; i < array->size(); ++i) (*array)[i] = (i & 1) == 0 ? 1.0f : 0.0f;
}

void TQNoteDetector::AdvancePhaseHistory(const TQAutocorrelator& transform) {
    m_olderPhasor.swap(m_previousPhasor);
    m_previousPhasor.swap(m_phasor);
    m_previousMagnitude.swap(m_magnitude);
    const int32_t bins = std::min(transform.GetBinCount(), int32_t(m_magnitude.size()));
    SpectrumToPhasors(transform.GetSpectrum(), bins, m_magnitude.data(), m_phasor.data());
}

void TQNoteDetector::ComputeSalience() {
    TQNoteFrame& f = m_frame;
    const size_t notes = size_t(m_highestNote) + 1;
    for (int32_t m = m_lowestNote; m <= m_highestNote; ++m) {
        m_salience[size_t(m)] =
            TQAutocorrelator::Interpolate(m_esacf.data(), m_lagCount, m_sampleRate / NoteToHz(m));
    }

    std::fill(m_averagedSalience.begin(), m_averagedSalience.end(), 0.0f);
    const int32_t averaged = std::min(m_salienceRingCount, 5);
    for (int32_t r = 0; r < averaged; ++r) {
        int32_t slot = ((m_salienceRingNewest - r) % m_ringDepth + m_ringDepth) % m_ringDepth;
        const float* spectrum = m_salienceRing.data() + size_t(slot) * notes;
        for (size_t m = 0; m < notes; ++m) m_averagedSalience[m] += spectrum[m] / float(averaged);
    }

    m_salienceRingNewest = (m_salienceRingNewest + 1) % m_ringDepth;
    m_salienceRingCount = std::min(m_salienceRingCount + 1, m_ringDepth);
    std::copy(m_salience.begin(), m_salience.end(),
              m_salienceRing.begin() + ptrdiff_t(size_t(m_salienceRingNewest) * notes));

    float largest = -1.0f;
    int32_t largestNote = -1;
    double total = 0.0;
    double flux = 0.0;
    for (int32_t m = m_lowestNote; m <= m_highestNote; ++m) {
        float value = m_salience[size_t(m)];
        if (largestNote < 0 || value > largest) {
            largest = value;
            largestNote = m;
        }
        double change = double(value) - m_previousSalience[size_t(m)];
        flux += change * change;
    }
    for (size_t m = 0; m < notes; ++m) total += m_salience[m];
    f.maxSalience = largest;
    f.maxSalienceNote = largestNote;
    f.meanSalience = float(total / double(notes));
    f.salienceFlux = float(std::sqrt(flux / m_fluxNoteCount));

    // From here on `m_salience` is the previous block's spectrum: the peak
    // step lags one block behind by design.
    m_salience.swap(m_previousSalience);
}

void TQNoteDetector::CollectLocalMaxima(const float* spectrum, int32_t highest, TQNotePair* out,
                                        int32_t& count) const {
    count = 0;
    const int32_t last = std::min(highest, m_highestNote - 1);
    for (int32_t m = m_lowestNote + 1; m <= last; ++m) {
        float value = spectrum[m];
        if (value > spectrum[m - 1] && value > spectrum[m + 1]) out[count++] = {m, value};
    }
    std::sort(out, out + count, ByDescendingLevel);
}

bool TQNoteDetector::RepeatsAtTwicePeriod(int32_t note) const {
    const float period = m_sampleRate / NoteToHz(note);
    if (2.0f * period >= float(m_lagCount - 3)) return true;
    const float* acf = m_previousClippedAcf.data();
    const float once = TQAutocorrelator::Interpolate(acf, m_lagCount, period);
    const float twice = TQAutocorrelator::Interpolate(acf, m_lagCount, 2.0f * period);
    return once > 0.0f && twice >= kRepeatShare * once;
}

void TQNoteDetector::BuildAcfPeaks() {
    m_acfLagPeaks.clear();
    for (int32_t i = 1; i < m_lagCount; ++i) {
        float value = m_esacf[size_t(i)];
        bool last = i == m_lagCount - 1;
        if (value > m_esacf[size_t(i - 1)] && (last || value > m_esacf[size_t(i + 1)]))
            m_acfLagPeaks.push_back({m_lagToMidi[size_t(i)], value, i});
    }
    std::sort(m_acfLagPeaks.begin(), m_acfLagPeaks.end(),
              [](const AcfLagPeak& a, const AcfLagPeak& b) {
                  return a.value != b.value ? a.value > b.value : a.lag < b.lag;
              });
    // Of two peaks less than a semitone apart only the stronger stays.
    size_t kept = 0;
    for (size_t i = 0; i < m_acfLagPeaks.size(); ++i) {
        bool close = false;
        for (size_t j = 0; j < kept && !close; ++j)
            close = std::fabs(m_acfLagPeaks[j].note - m_acfLagPeaks[i].note) < 1.0f;
        if (!close) m_acfLagPeaks[kept++] = m_acfLagPeaks[i];
    }
    m_acfLagPeaks.resize(kept);
}

void TQNoteDetector::PeakStep(TQNoteDetectionHost* host) {
    if (SoundInputMgr::GetInstance().GetSlotDevice(host->GetInputSlot()) == nullptr) return;
    TQNoteFrame& f = m_frame;
    const TQNoteFrame& prev = Newest(0);
    const TQNoteFrame& prev2 = Newest(1);
    const float* salience = m_salience.data();
    const size_t notes = size_t(m_highestNote) + 1;

    // Notes by salience, up to the share that makes up the whole.
    m_sorted.clear();
    double total = 0.0;
    for (int32_t m = m_lowestNote; m <= m_highestNote; ++m) {
        m_sorted.push_back({m, salience[m]});
        total += salience[m];
    }
    std::sort(m_sorted.begin(), m_sorted.end(), ByDescendingLevel);
    double running = 0.0;
    f.salienceListCount = 0;
    for (const TQNotePair& entry : m_sorted) {
        if (entry.level <= 0.0f || running + entry.level >= total) break;
        if (f.salienceListCount >= TQNoteFrame::kMaxSalienceList) break;
        running += entry.level;
        f.salienceList[f.salienceListCount++] = entry;
    }

    // Chord peaks come from the newest spectra summed.
    std::fill(m_summedSalience.begin(), m_summedSalience.end(), 0.0f);
    const int32_t summed = std::min(m_salienceRingCount, 8);
    for (int32_t r = 0; r < summed; ++r) {
        int32_t slot = ((m_salienceRingNewest - r) % m_ringDepth + m_ringDepth) % m_ringDepth;
        const float* spectrum = m_salienceRing.data() + size_t(slot) * notes;
        for (size_t m = 0; m < notes; ++m) m_summedSalience[m] += spectrum[m];
    }
    TQNotePair maxima[TQNoteFrame::kMaxSalienceList];
    int32_t maximaCount = 0;
    CollectLocalMaxima(m_summedSalience.data(), kHighestChordPeak, maxima, maximaCount);
    f.chordPeakCount = std::min(maximaCount, TQNoteFrame::kMaxPeaks);
    std::copy(maxima, maxima + f.chordPeakCount, f.chordPeaks);

    BuildAcfPeaks();

    // Purity weighs every maximum of the whole range; peaks hold notes only.
    CollectLocalMaxima(salience, m_highestNote, maxima, maximaCount);
    f.peakCount = 0;
    for (int32_t i = 0; i < maximaCount && f.peakCount < TQNoteFrame::kMaxPeaks; ++i) {
        const int32_t note = maxima[i].note;
        if (note > kHighestPeak || (note > kHighestChordPeak && !RepeatsAtTwicePeriod(note)))
            continue;
        f.peaks[f.peakCount] = maxima[i];
        f.peakHistory[f.peakCount] = {note, m_averagedSalience[size_t(note)]};
        ++f.peakCount;
    }
    f.peakHistoryCount = f.peakCount;

    const bool quiet = IsFrameQuiet(f);
    if (f.peakCount > 0) {
        f.loudestNote = f.peaks[0].note;
        if (!quiet || (prev.isSustaining != 0 && prev.loudestNote == f.loudestNote)) {
            f.isSustaining = 1;
            f.sustainNote = f.loudestNote;
        }
    }
    if (f.loudestNote == prev.loudestNote && f.loudestNote == prev2.loudestNote)
        f.stableNote = f.loudestNote;
    bool longStable = true;
    for (int32_t k = 0; k < 8 && longStable; ++k)
        longStable = Newest(k).loudestNote == f.loudestNote;
    if (longStable) f.longStableNote = f.loudestNote;
    if (f.sustainNote == prev.sustainNote && f.sustainNote == prev2.sustainNote)
        f.stableSustainNote = f.sustainNote;

    // Purity: the loudest note's share of all peaks that are not its
    // subharmonics.
    const int32_t loudest = f.loudestNote;
    double peakSum = 0.0;
    for (int32_t i = 0; i < maximaCount; ++i)
        if (loudest < 0 || !IsSubharmonicOf(maxima[i].note, loudest)) peakSum += maxima[i].level;
    f.acpPurity = peakSum > 0.0 && loudest >= 0 ? float(salience[loudest] / peakSum) : 0.0f;

    if (!quiet) {
        for (int32_t i = 0; i < std::min(f.peakCount, 2); ++i) {
            int32_t note = f.peaks[i].note;
            if (m_averagedSalience[size_t(note)] < salience[note])
                f.risingPeaks[f.risingPeakCount++] = {note, salience[note]};
        }
    }

    if (m_kind == kInstrumentBass)
        BassOnset(host);
    else
        ComplexDomainOnset();

    if (f.loudestNote == prev.loudestNote && f.loudestNote == prev2.loudestNote &&
        f.FirstPeakRising() && prev.FirstPeakRising() && prev2.FirstPeakRising() &&
        Newest(2).PeakLevel(f.loudestNote) * 5.0f < prev2.PeakLevel(f.loudestNote))
        f.snOnset = 1;

    f.acfPeakCount = std::min(int32_t(m_acfLagPeaks.size()), TQNoteFrame::kMaxPeaks);
    for (int32_t i = 0; i < f.acfPeakCount; ++i)
        f.acfPeaks[i] = {m_acfLagPeaks[size_t(i)].note, m_acfLagPeaks[size_t(i)].value};

    if (f.risingPeakCount > 0 && f.peakCount > 0) {
        const int32_t rising = f.risingPeaks[0].note;
        int32_t strong = 0;
        for (int32_t i = 0; i < f.peakCount; ++i)
            if (!IsSubharmonicOf(f.peaks[i].note, rising) && f.peaks[i].level > 5.0f) ++strong;
        f.manyStrongPeaks = strong > 3 ? 1 : 0;
        f.severalStrongPeaks = strong > 1 ? 1 : 0;
    }

    FindGeeseNote();
    m_pumpMeter.Update(f, prev, m_kind, host->GetInputTime());
}

void TQNoteDetector::FindGeeseNote() {
    TQNoteFrame& f = m_frame;
    const TQNoteFrame& prev = Newest(0);
    const TQNoteFrame& prev2 = Newest(1);
    if (f.onset == 0 && prev.onset == 0 && prev2.onset == 0) return;
    if (f.loudestNote != prev.loudestNote || f.loudestNote != prev2.loudestNote) return;
    if (!f.FirstPeakRising() || !prev.FirstPeakRising() || !prev2.FirstPeakRising()) return;
    if (m_sustainClock <= 0.3f) return;
    const int32_t count = std::min(m_historyCount, 5);
    if (count == 0) return;
    float meanRms = 0.0f;
    for (int32_t k = 0; k < count; ++k) meanRms += Newest(k).rms / float(count);
    if (f.rms <= meanRms) return;
    f.geeseNote = f.loudestNote;
    m_sustainClock = 0.0f;
}

float TQNoteDetector::ComplexDistance(const TQAutocorrelator& transform, int32_t length) {
    // Each bin's distance from where its magnitude and phase were heading;
    // bins above half the length mirror those below, so they count twice.
    // The turn from the predicted phase, the phases' second difference, is
    // the phasor product u(n) * conj(u(n-1))^2 * u(n-2).
    const int32_t bins = std::min(transform.GetBinCount(), int32_t(m_magnitude.size()));
    PredictionDistances(m_phasor.data(), m_previousPhasor.data(), m_olderPhasor.data(),
                        m_magnitude.data(), m_previousMagnitude.data(), bins,
                        m_binDistance.data());
    const float* distance = m_binDistance.data();
    double total = 0.0;
    for (int32_t k = 0; k < bins; ++k)
        total += (k == 0 || 2 * k == length) ? distance[k] : 2.0 * double(distance[k]);
    return float(total);
}

void TQNoteDetector::ComplexDomainOnset() {
    OnsetDecision(ComplexDistance(*m_autocorrelator, m_windowSize));
}

void TQNoteDetector::BassOnset(TQNoteDetectionHost* host) {
    const float* window = host->GetWindow();
    const int32_t n = std::min(m_windowSize, host->GetWindowSize());
    const int32_t start = n - m_hopTransformLength;
    if (window == nullptr || start < 0) return;
    std::copy(window + start, window + n, m_hopWork.begin());
    m_hopTransform->Transform(m_hopWork.data());
    AdvancePhaseHistory(*m_hopTransform);
    OnsetDecision(ComplexDistance(*m_hopTransform, m_hopTransformLength));
}

void TQNoteDetector::OnsetDecision(float distance) {
    TQNoteFrame& f = m_frame;
    f.complexDistance = distance;
    double mean = 0.0;
    for (float value : m_recentDistances) mean += value / 5.0;
    double variance = 0.0;
    for (float value : m_recentDistances) variance += (value - mean) * (value - mean) / 5.0;
    f.cdStddev = float(std::sqrt(variance));

    float high = GetCdStddevHigh();
    float low = GetCdStddevLow();
    high = (high < 0.0f || f.cdStddev > high) ? f.cdStddev : high * kStddevDecay;
    if (low < 0.0f || f.cdStddev < low) low = f.cdStddev;
    m_cdStddevHigh.store(high);
    m_cdStddevLow.store(low);

    if (f.cdStddev <= low + (high - low) * 0.1f || IsFrameQuiet(f)) {
        f.onset = 0;
        return;
    }
    f.onset = 1;
    f.attackTime = FindAttackTime(distance);
    const TQNoteFrame& prev = Newest(0);
    const TQNoteFrame& prev2 = Newest(1);
    if (f.loudestNote == prev.loudestNote && f.loudestNote == prev2.loudestNote) {
        bool prevWasMaximum = f.complexDistance < prev.complexDistance &&
                              prev.complexDistance > prev2.complexDistance;
        f.tremoloCount = prevWasMaximum ? prev.tremoloCount + 1.0f : prev.tremoloCount;
    } else {
        f.tremoloCount = 0.0f;
    }
}

double TQNoteDetector::FindAttackTime(float distance) const {
    bool jumped = false;
    double attack = DistanceAttackTime(distance, jumped);
    if (!m_risingPitchAttacks) return attack;
    // A string struck while others ring on need not make the distance jump
    // (the others keep it up), but its pitch rises among the peaks: the
    // attack is where it came in, unless the distance placed one there, or
    // the distance jumped at a strum whose later strings these are.
    const double rise = NewPitchRise();
    const double hop = Newest(0).gameTime - Newest(1).gameTime;
    const double same = jumped ? kStrumSpread + hop : hop;
    if (rise >= 0.0 && rise > attack + same) attack = rise;
    // While the onset lasts the attack never moves back: a frame hears the
    // notes of the newest attack, never those of an older one.
    const TQNoteFrame& prev = Newest(0);
    if (m_historyCount > 0 && prev.onset != 0 && prev.attackTime > attack) attack = prev.attackTime;
    return attack;
}

double TQNoteDetector::NewPitchRise() const {
    // A fresh string is the loudest over those ringing on. The peaks read
    // the previous block's salience, so the level now is that of the newest
    // stored frame's window, and frame k's peaks are those of the window of
    // frame k + 1. A weaker peak coming and going is no new note.
    const TQNoteFrame& f = m_frame;
    if (m_historyCount < kRiseWindows + 1 || f.risingPeakCount == 0 || f.peakCount == 0) return -1.0;
    const TQNotePair& peak = f.risingPeaks[0];
    if (peak.note != f.peaks[0].note) return -1.0;
    const TQNoteFrame& prev = Newest(0);
    if (prev.loudestNote == peak.note) {
        // The same note struck again: its level jumps with the pick, from
        // what the window before held after it had been dying away; a note
        // still growing (a strum filling in) is its own attack still.
        const float before = prev.PeakLevel(peak.note);
        if (peak.level <= kAttackJump * before || before >= Newest(1).PeakLevel(peak.note) ||
            (prev.onset != 0 && prev.attackTime >= Newest(1).startGameTime))
            return -1.0;
        return Newest(1).gameTime;
    }
    // A note that was not sounding (under a quarter of its level now) in
    // one of the last windows came in at the end of the newest such window.
    for (int32_t k = 1; k <= kRiseWindows; ++k)
        if (Newest(k - 1).PeakLevel(peak.note) * kRiseSilence < peak.level) return Newest(k).gameTime;
    return -1.0;
}

double TQNoteDetector::DistanceAttackTime(float distance, bool& jumped) const {
    // The deviation that raised the onset is that of the newest stored
    // frames. An attack makes the distance jump; the phase prediction keeps
    // it up a frame longer, and a strum's later strings make it jump again:
    // jumps in consecutive frames are one attack, heard first in the oldest.
    // A newer attack hides an older one.
    const int32_t count = std::min(m_historyCount, kOnsetFrames);
    if (count == 0) return m_frame.startGameTime;
    float largest = distance;
    int32_t largestAt = 0;
    for (int32_t k = 0; k < count; ++k) {
        if (Newest(k).complexDistance > largest) {
            largest = Newest(k).complexDistance;
            largestAt = k;
        }
    }
    auto jumps = [&](int32_t k) {
        const float older = k + 1 < m_historyCount ? Newest(k + 1).complexDistance : 0.0f;
        return Newest(k).complexDistance > kAttackJump * older;
    };
    int32_t attack = -1;
    for (int32_t k = 0; k < count; ++k) {
        // An attack late in a window moves that window's distance only a
        // little: it belongs to the chain even when small.
        if (attack < 0 && jumps(k) && Newest(k).complexDistance >= kAttackShare * largest)
            attack = k;
        else if (attack >= 0 && k == attack + 1 && jumps(k))
            attack = k;
    }
    if (attack < 0) {
        // Over strings still ringing from a chord, a new note late in a
        // window raises the distance over two frames, never twice in one:
        // a rise of that much over two frames is a new attack, heard first
        // in the older frame, not more of the chord.
        for (int32_t k = 0; k + 2 < m_historyCount && k < count && attack < 0; ++k) {
            const float newer = Newest(k).complexDistance;
            const float middle = Newest(k + 1).complexDistance;
            const float older = Newest(k + 2).complexDistance;
            if (newer > middle && middle > older && newer > kAttackJump * older &&
                newer >= kAttackShare * largest)
                attack = k + 1;
        }
    }
    if (attack < 0) {
        // The attack has left the frames looked at while its deviation
        // lingers: the onset is still the one it raised.
        if (Newest(0).onset != 0 && Newest(0).attackTime >= 0.0) return Newest(0).attackTime;
        attack = largestAt;
    } else {
        jumped = true;
    }
    return PlaceAttack(attack);
}

double TQNoteDetector::PlaceAttack(int32_t k) const {
    const TQNoteFrame& frame = Newest(k);
    const TQNoteFrame& before = Newest(k + 1);
    // Within the window, the attack starts in the first quarter whose peak
    // jumps above what sounded just before the window (a strum's strings
    // come one after the other: the first one is the attack).
    const double quarter = (frame.gameTime - frame.startGameTime) / 4.0;
    const int32_t quartersPerHop = std::clamp(4 * m_hop / std::max(m_windowSize, 1), 1, 4);
    const float heard = k + 1 < m_historyCount ? before.quarterPeaks[quartersPerHop - 1] : 0.0f;
    for (int32_t q = 0; q < 4; ++q) {
        const float peak = frame.quarterPeaks[q];
        if (peak > kAttackRise * heard && peak > kAmplitudeFloor)
            return frame.startGameTime + (double(q) + 0.5) * quarter;
    }
    // No jump (a note slurred into another, or struck over ringing
    // strings): the middle of the newest hop.
    return frame.gameTime - quarter * double(quartersPerHop) / 2.0;
}

void TQNoteDetector::ComputeTuningPitch(TQNoteDetectionHost* host) {
    TQNoteFrame& f = m_frame;
    if (host->IsTunerFed()) {
        f.spectrumPitch = 0;
        return;
    }
    f.spectrumPitch = 1;
    const float loudest = float(m_current.loudestNote);
    float best = 0.0f;
    int32_t bestLag = -1;
    for (int32_t i = 1; i < m_lagCount - 1; ++i) {
        float note = m_lagToMidi[size_t(i)];
        if (note < loudest - 1.0f || note > loudest + 1.0f) continue;
        float value = m_esacf[size_t(i)];
        if (value > m_esacf[size_t(i - 1)] && value > m_esacf[size_t(i + 1)] &&
            (bestLag < 0 || value > best)) {
            best = value;
            bestLag = i;
        }
    }
    f.tuningPitch = bestLag < 0 ? -1.0f : m_lagToMidi[size_t(bestLag)];
    f.tuningPitchCopy = f.tuningPitch;
    const TQNoteFrame& prev = Newest(0);
    const TQNoteFrame& prev2 = Newest(1);
    if (std::fabs(f.tuningPitch - prev.tuningPitch) <= 0.25f &&
        std::fabs(f.tuningPitch - prev2.tuningPitch) <= 0.25f)
        f.quickTuningPitch = (f.tuningPitch + prev.tuningPitch + prev2.tuningPitch) / 3.0f;
}

float TQNoteDetector::VolumePercentSideways() {
    const int32_t size = int32_t(m_quarterRing.size());
    if (m_quarterRingFill < size || size < 2) return 0.0f;
    // The ring is full: m_quarterRingWrite is its oldest entry.
    const int32_t half = size / 2;
    float low = 0.0f, high = 0.0f;
    for (int32_t i = 0; i < half; ++i) {
        float value = m_quarterRing[size_t((m_quarterRingWrite + size - 1 - i) % size)];
        low = i == 0 ? value : std::min(low, value);
        high = i == 0 ? value : std::max(high, value);
    }
    int32_t inside = 0;
    const int32_t older = size - half;
    for (int32_t i = 0; i < older; ++i) {
        float value = m_quarterRing[size_t((m_quarterRingWrite + i) % size)];
        if (value >= low && value <= high) ++inside;
    }
    return 100.0f * float(inside) / float(older);
}

// ---------------------------------------------------------------------------
// Queries

void TQNoteDetector::LogQuery(bool result, int32_t frameId, int32_t tag) {
    TQDetectionRecorder* recorder = m_host != nullptr ? m_host->GetRecorder() : nullptr;
    if (recorder != nullptr)
        recorder->LogQuery(result, frameId, GetDetectionEnvironment().GetGameTime(), tag);
}

TQNoteDetector* TQNoteDetector::FromInputID(int32_t inputId) {
    TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(inputId);
    return host != nullptr ? host->GetDetector() : nullptr;
}

bool TQNoteDetector::IsQuietLocked(float limit) const {
    return GetHighestVolume() < kQuietVolume || m_current.volPercent < limit;
}

bool TQNoteDetector::IsQuiet(float limit) {
    tov::ScopedLock guard(m_frameLock);
    return IsQuietLocked(limit);
}

int32_t TQNoteDetector::GetLoudestNote() {
    tov::ScopedLock guard(m_frameLock);
    return IsQuietLocked(50.0f) ? -1 : m_current.loudestNote;
}

float TQNoteDetector::GetVolumePercentAboveFloor() {
    tov::ScopedLock guard(m_frameLock);
    return m_current.volPercentAboveFloor;
}

float TQNoteDetector::GetAverageVolume(int32_t start, int32_t count) {
    tov::ScopedLock guard(m_frameLock);
    if (start < 0) start = 0;
    int32_t end = std::min(start + count, m_historyCount);
    if (end <= start) return 0.0f;
    float sum = 0.0f;
    for (int32_t k = start; k < end; ++k) sum += GetHistoryFrame(k).volume;
    return sum / float(end - start);
}

float TQNoteDetector::GetTuningPitch() {
    if (m_host != nullptr && m_host->IsTunerFed() && m_host->GetTuner() != nullptr)
        return m_host->GetTuner()->GetPitch();
    tov::ScopedLock guard(m_frameLock);
    return m_current.tuningPitch;
}

const TQNoteFrame& TQNoteDetector::FindFrameByAge(float seconds, bool& allNotesValid) const {
    tov::ScopedLock guard(m_frameLock);
    allNotesValid = true;
    if (m_historyCount == 0) return ResetFrame();
    const double limit = m_current.gameTime - seconds;
    for (int32_t k = 0; k < m_historyCount; ++k) {
        const TQNoteFrame& frame = GetHistoryFrame(k);
        if (frame.frameId == -1) allNotesValid = false;
        if (frame.gameTime <= limit) return frame;
    }
    return GetHistoryFrame(m_historyCount - 1);
}

float TQNoteDetector::GetProperty(const char* name, const char* argument) {
    if (name == nullptr) return -1.0f;
    // Registration takes the matcher's lock, which is always taken before
    // the frame lock: it must not run under the latter.
    if (std::strcmp(name, "registerTremoloNote") == 0) {
        TQNoteMatcher* matcher = m_host != nullptr ? m_host->GetMatcher() : nullptr;
        if (matcher == nullptr) return -1.0f;
        TQNoteRecord record;
        record.tremolo = 1;
        record.string = 0;
        record.fret = 0;
        record.windowStart = -1.0f;
        record.windowEnd = 1.0f;
        record.DeriveKind();
        return float(matcher->AddRecord(record));
    }
    if (std::strcmp(name, "StartRecording") == 0 || std::strcmp(name, "StopRecording") == 0 ||
        std::strcmp(name, "ToggleRecording") == 0) {
        if (m_host == nullptr) return -1.0f;
        bool start = std::strcmp(name, "StartRecording") == 0 ||
                     (std::strcmp(name, "ToggleRecording") == 0 && !m_host->IsLoggingActive());
        if (start) {
            m_host->SetRecordingAllowed(true);
            m_host->EnsureRecorder();
            m_host->StartLog();
        } else {
            m_host->StopLog();
            m_host->SetRecordingAllowed(false);
        }
        return -1.0f;
    }
    if (std::strcmp(name, "SetGradePalmMuteVolume") == 0 ||
        std::strcmp(name, "SetGradeSlapPop") == 0) {
        int32_t value = 0;
        ParseInt(argument, value);
        bool palmMute = std::strcmp(name, "SetGradePalmMuteVolume") == 0;
        (palmMute ? m_gradePalmMuteVolume : m_gradeSlapPop).store(value != 0);
        return -1.0f;
    }
    if (std::strcmp(name, "areStringsMuted") == 0) return AreStringsMuted(*this) ? 1.0f : -1.0f;
    if (std::strcmp(name, "isPalmMuteBeingPlayed") == 0) {
        int32_t note = -1;
        ParseInt(argument, note);
        return IsPalmMuteBeingPlayed(*this, note) ? 1.0f : -1.0f;
    }

    tov::ScopedLock guard(m_frameLock);
    const TQNoteFrame& f = m_current;
    struct Entry {
        const char* name;
        float value;
    };
    const float highest = GetHighestVolume();
    const float lowest = GetLowestVolume();
    const Entry table[] = {
        {"acpPurity", f.acpPurity},
        {"highestVolume", highest},
        {"lowestVolume", lowest},
        {"noiseFloor", lowest + (highest - lowest) * 0.35f},
        {"loudestNote", float(f.loudestNote)},
        {"sustainNote", float(f.sustainNote)},
        {"isSustaining", f.isSustaining != 0 ? 1.0f : 0.0f},
        {"purePitch", f.purePitch != 0 ? 1.0f : 0.0f},
        {"onset", f.onset != 0 ? 1.0f : -1.0f},
        {"notePeak1", f.risingPeakCount > 0 ? float(f.risingPeaks[0].note) : -1.0f},
        {"notePeak2", f.risingPeakCount > 1 ? float(f.risingPeaks[1].note) : -1.0f},
        {"complexDistance", f.complexDistance},
        {"cdStddevHigh", GetCdStddevHigh()},
        {"cdStddevLow", GetCdStddevLow()},
        {"cdStddev", f.cdStddev},
        {"snOnset", f.snOnset != 0 ? 1.0f : -1.0f},
        {"cdThresh", f.cdThresh},
        {"volPercent", f.volPercent},
        {"geeseNote", float(f.geeseNote)},
        {"tremoloCount", f.tremoloCount},
        {"ringingQuickTuningPitch", f.quickTuningPitch},
        {"volumePercentSideways", f.volumePercentSideways},
    };
    for (const Entry& entry : table)
        if (std::strcmp(name, entry.name) == 0) return entry.value;
    if (std::strcmp(name, "volumeTimeAgo") == 0) {
        float seconds = 0.0f;
        ParseFloat(argument, seconds);
        bool allValid = true;
        return FindFrameByAge(seconds, allValid).volume;
    }
    return -1.0f;
}
