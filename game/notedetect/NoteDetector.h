// The frame analysis of one instrument input: once per hop it turns the
// host's analysis window into a TQNoteFrame (loudness, a pitch salience for
// every playable note from the enhanced autocorrelation, spectral peaks, the
// loudest, stable and sustained notes, onsets, tremolo and a fractional
// tuning pitch) and appends it to a history ring.
//
// Threads: Analyse runs on the host's detection thread, which alone writes
// the analysis state. The current frame and the history ring are published
// under m_frameLock; every public query takes it, so a reader on the main
// thread never sees a frame half copied. The volume range and the onset
// statistics are atomics for the same reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "game/notedetect/FloatArray.h"
#include "game/notedetect/NoteFrame.h"
#include "game/notedetect/PumpMeter.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

class TQAutocorrelator;
class TQNoteDetectionHost;
struct TQRingingNotes;

class TQNoteDetector {
public:
    TQNoteDetector(TQNoteDetectionHost* host, float sampleRate, int32_t windowSize);
    virtual ~TQNoteDetector();
    TQNoteDetector(const TQNoteDetector&) = delete;
    TQNoteDetector& operator=(const TQNoteDetector&) = delete;

    TOV_DECLARE_ALLOCATION

    // The per-block analysis of the host's current window.
    virtual void Analyse(TQNoteDetectionHost* host);

    // The detector of the host that serves the input id; the host array must
    // exist.
    static TQNoteDetector* FromInputID(int32_t inputId);

    // False when a transform could not be allocated: Analyse then does
    // nothing.
    bool IsValid() const;
    void SetWindow(int32_t windowSize);
    void SetHop(int32_t hop) { m_hop = hop; }
    // At every host start: volume range, noise floor, grading switches and
    // an empty history.
    void ResetForStart();
    // When the host stops: every work array, ring and frame back to empty.
    void ClearHistory();
    void ResetTiming();
    // Attacks of pitches that rise over ringing strings (on unless turned
    // off): off, a frame's attack comes from the onset distance alone, for
    // weighing what the rule costs. Detection thread, or while none runs.
    void SetRisingPitchAttacks(bool on) { m_risingPitchAttacks = on; }

    // Named queries of the current frame (the script built-in's names).
    float GetProperty(const char* name, const char* argument);
    // The current loudest note, -1 when quiet.
    int32_t GetLoudestNote();
    bool IsQuiet(float limit);
    float GetVolumePercentAboveFloor();
    float GetAverageVolume(int32_t start, int32_t count);
    // The precision tuner's pitch while it is fed, else the frame's.
    float GetTuningPitch();
    // The mean positive pitch of the tuner's last min(n, 3) answers while it
    // is fed, else of history frames start to start + n - 1 (0 when none).
    // -2 when requireAll and one is missing, or when requireStable and they
    // spread more than half a semitone.
    float GetAverageTuningPitch(int32_t n, int32_t start, bool requireAll, bool requireStable);
    // The current frame's pitch is known and within 0.3 of the MIDI note.
    bool IsInTune(float target);
    // Detection thread: recomputes from the quarter-peak ring; other threads
    // read the frame's volumePercentSideways.
    float VolumePercentSideways();

    // Frame access. The references stay valid while the caller holds the
    // frame lock (the detection thread may read without it).
    tov::CriticalSection& GetFrameLock() const { return m_frameLock; }
    const TQNoteFrame& GetCurrentFrame() const { return m_current; }
    // k = 0 is the newest stored frame; beyond the count, a reset frame.
    const TQNoteFrame& GetHistoryFrame(int32_t k) const;
    int32_t GetHistoryCount() const { return m_historyCount; }
    int32_t GetHistoryCapacity() const { return int32_t(m_history.size()); }
    // The newest history frame at least `seconds` older (by game time) than
    // the current one, else the oldest; allNotesValid turns false when a
    // walked frame has no frame id.
    const TQNoteFrame& FindFrameByAge(float seconds, bool& allNotesValid) const;
    // Copies under the frame lock.
    TQNoteFrame CopyCurrentFrame() const;
    TQNoteFrame CopyHistoryFrame(int32_t k) const;

    float GetHighestVolume() const { return m_highestVolume.load(std::memory_order_relaxed); }
    float GetLowestVolume() const { return m_lowestVolume.load(std::memory_order_relaxed); }
    float GetCdStddevHigh() const { return m_cdStddevHigh.load(std::memory_order_relaxed); }
    float GetCdStddevLow() const { return m_cdStddevLow.load(std::memory_order_relaxed); }
    bool IsGradingPalmMuteVolume() const { return m_gradePalmMuteVolume.load(); }
    bool IsGradingSlapPop() const { return m_gradeSlapPop.load(); }

    int32_t GetKind() const { return m_kind; }
    int32_t GetLowestNote() const { return m_lowestNote; }
    int32_t GetHighestNote() const { return m_highestNote; }
    int32_t GetWindowSize() const { return m_windowSize; }
    int32_t GetHop() const { return m_hop; }
    float GetSampleRate() const { return m_sampleRate; }
    TQNoteDetectionHost* GetHost() const { return m_host; }
    TQPumpMeter& GetPumpMeter() { return m_pumpMeter; }

    // Was the note attacked in the newest frame (start and end both
    // negative) or in a frame whose game time lies in [start, end]? The tag
    // identifies the caller's query in recordings. A window found gives its
    // attack's game time in `attackTime` when asked (untouched otherwise).
    static bool CheckNoteInWindow(int32_t note, TQNoteDetector& detector, int32_t tag, float start,
                                  float end, double* attackTime = nullptr);
    // Did a frame carry an attack whose own time lies in [start, end]? Its
    // time goes to `attackTime` as above.
    static bool HeardAttackInWindow(TQNoteDetector& detector, float start, float end,
                                    double* attackTime = nullptr);

    // Natural harmonic of (string, fret): mode 0 (kHarmonicRising) asks
    // whether it rises now, mode 10000 (kHarmonicSteady) whether it has led
    // the peaks for the last frames.
    static bool IsHarmonicDetected(int32_t fret, int32_t string, TQNoteDetector& detector,
                                   int32_t mode);
    // The newest onset note ("geese" note) since the caller's last look;
    // -1 when none or when the caller already saw this frame.
    int32_t FindRecentMatch(int32_t& lastFrameId);
    // Is the chord (notes per string, -1 not played; `count` strings) being
    // played by criterion `kind` (TQChordKind)? `anyNote` tells whether any
    // of its notes was attacked. Peaks of the `ringing` notes (those played
    // just before, null for none) are no contradiction.
    static bool MatchChord(TQNoteDetector& detector, const int32_t notes[6], int32_t count,
                           int32_t kind, bool& anyNote,
                           const TQRingingNotes* ringing = nullptr);
    // The judge's chord test (the peak-energy criterion) over the frames
    // that stand on an attack whose game time lies in [start, end]; anyNote
    // tells whether a note of the chord was attacked there. `attackTime`
    // (when asked) gets the attack the chord stands on, or the note's when
    // only anyNote holds.
    static bool MatchChordInWindow(TQNoteDetector& detector, const int32_t notes[6], int32_t count,
                                   float start, float end, bool& anyNote,
                                   const TQRingingNotes* ringing = nullptr,
                                   double* attackTime = nullptr);
    // The chord measures of the script built-in; -1 for an unknown name.
    float GetChordProperty(const char* name, const int32_t notes[6]);
    // Hands a note test's answer to the host's recorder, when it has one.
    void LogQuery(bool result, int32_t frameId, int32_t tag);
    // Detection thread: the spectra of the last analysis (highest note + 1
    // entries) as the peak step read them, for the recorder.
    const float* GetPeakStepSalience() const { return m_salience.data(); }
    const float* GetAveragedSalience() const { return m_averagedSalience.data(); }
    const float* GetSummedSalience() const { return m_summedSalience.data(); }
    // The summed salience stored with the current frame (read it under the
    // frame lock); highest note + 1 entries.
    const float* GetPublishedSummedSalience() const { return m_publishedSummedSalience.data(); }

    // Quiet: highestVolume < -55 dB or the frame's volPercent below 50.
    bool IsFrameQuiet(const TQNoteFrame& frame) const;

private:
    struct AcfLagPeak {
        float note;
        float value;
        int32_t lag;
    };

    bool IsQuietLocked(float limit) const;
    const TQNoteFrame& Newest(int32_t k) const { return GetHistoryFrame(k); }
    void ComputeFeatures(TQNoteDetectionHost* host);
    void ComputeSalience();
    void PeakStep(TQNoteDetectionHost* host);
    // Local maxima of a note spectrum up to `highest`, strongest first.
    void CollectLocalMaxima(const float* spectrum, int32_t highest, TQNotePair* out,
                            int32_t& count) const;
    // Above the highest chord note a salience peak is a note only when the
    // clipped autocorrelation repeats at twice its period.
    bool RepeatsAtTwicePeriod(int32_t note) const;
    void BuildAcfPeaks();
    void ComplexDomainOnset();
    void BassOnset(TQNoteDetectionHost* host);
    void OnsetDecision(float distance);
    // The game time of the attack behind an onset decided with `distance`:
    // where the distance jumped, or where a new pitch rose among the peaks,
    // whichever is newer, and never older than the previous frame's.
    double FindAttackTime(float distance) const;
    // jumped tells whether the distance jumped in the frames looked at (else
    // the attack is the one the onset continues).
    double DistanceAttackTime(float distance, bool& jumped) const;
    // When the loudest note of the frame being built came in, if it is a
    // pitch that was not sounding a few windows back; -1 when none.
    double NewPitchRise() const;
    // The attack's time within the window of history frame k.
    double PlaceAttack(int32_t k) const;
    float ComplexDistance(const TQAutocorrelator& transform, int32_t length);
    void AdvancePhaseHistory(const TQAutocorrelator& transform);
    void ClearPhasors();
    void FindGeeseNote();
    void ComputeTuningPitch(TQNoteDetectionHost* host);
    void StoreFrame();
    void ResetHistoryRing();

    TQNoteDetectionHost* m_host;
    int32_t m_kind;
    int32_t m_lowestNote;
    int32_t m_highestNote;
    int32_t m_ringDepth;
    float m_fluxNoteCount;
    float m_sampleRate;
    int32_t m_windowSize = 0;
    int32_t m_hop = 2048;
    int32_t m_lagCount = 0;
    float m_windowSeconds = 0.0f;

    // Analysis state: detection thread only.
    TQAutocorrelator* m_autocorrelator = nullptr;
    TQAutocorrelator* m_hopTransform = nullptr;  // bass onsets
    int32_t m_hopTransformLength = 0;
    FloatArray m_work;
    FloatArray m_hann;
    FloatArray m_hopWork;
    FloatArray m_magnitude;
    FloatArray m_previousMagnitude;
    // Each bin's phase as a unit phasor, interleaved cosine and sine, of this
    // block and the two before: the onset distance needs only the phases'
    // second difference, which phasor products give without trigonometry.
    FloatArray m_phasor;
    FloatArray m_previousPhasor;
    FloatArray m_olderPhasor;
    FloatArray m_binDistance;  // each bin's onset distance, summed in bin order
    FloatArray m_esacf;
    // The clipped autocorrelation of this block and of the one before, which
    // the peak step's salience comes from.
    FloatArray m_clippedAcf;
    FloatArray m_previousClippedAcf;
    FloatArray m_lagToMidi;
    FloatArray m_lagToHz;
    FloatArray m_salience;
    FloatArray m_previousSalience;
    FloatArray m_averagedSalience;
    FloatArray m_summedSalience;
    FloatArray m_salienceRing;  // m_ringDepth spectra of highest + 1 notes
    int32_t m_salienceRingCount = 0;
    int32_t m_salienceRingNewest = -1;
    FloatArray m_quarterRing;
    int32_t m_quarterRingFill = 0;
    int32_t m_quarterRingWrite = 0;
    std::vector<TQNotePair, tov::StdAllocator<TQNotePair>> m_sorted;
    std::vector<AcfLagPeak, tov::StdAllocator<AcfLagPeak>> m_acfLagPeaks;
    float m_recentDistances[5] = {};
    int32_t m_recentDistanceNext = 0;
    double m_lastInputTime = 0.0;
    float m_sustainClock = 0.0f;
    bool m_risingPitchAttacks = true;
    TQNoteFrame m_frame;  // the frame being built
    TQPumpMeter m_pumpMeter;

    // Published state.
    mutable tov::CriticalSection m_frameLock;
    TQNoteFrame m_current;                                               // m_frameLock
    std::vector<TQNoteFrame, tov::StdAllocator<TQNoteFrame>> m_history;  // m_frameLock
    int32_t m_historyNewest = -1;                                        // m_frameLock
    int32_t m_historyCount = 0;                                          // m_frameLock
    FloatArray m_publishedSummedSalience;                                // m_frameLock
    std::atomic<float> m_highestVolume{-96.0f};
    std::atomic<float> m_lowestVolume{0.0f};
    std::atomic<float> m_cdStddevHigh{-1.0f};
    std::atomic<float> m_cdStddevLow{-1.0f};
    std::atomic<bool> m_gradePalmMuteVolume{false};
    std::atomic<bool> m_gradeSlapPop{false};
};
