// The input calibration of one host: a timed sequence on a thread of its own
// walks the player through setting the input gain (strum until the input no
// longer clips), then measures the salience of silence, of the lowest string
// and of all strings, and keeps them as calibration values.
//
// Threads: the calibration thread runs the sequence and publishes `step`,
// the gain and the status text; the detection thread measures every block
// (MeasureBlock) and alone touches the collected values until they are
// published; the main thread starts, aborts and reads. Values and texts that
// cross threads are atomics or guarded by m_lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

namespace tov {
class Thread;
}
class TQNoteDetectionHost;

// What a calibration measured; the defaults stand until one completes a step.
struct TQCalibrationValues {
    float quietMeanSalience = 0.564983f;       // mean salience of silence
    float quietSalienceDeviation = 1.454458f;  // its standard deviation
    float lowStringPeakSalience = 60.385761f;  // the largest salience of the low E string
    float allStringsPeakSalience = 72.792046f; // the largest salience of a strum
    float thresh = 40.0f;                      // "Thresh"
    float thresh2 = 5.0f;                      // "Thresh2"
    // Kept with the values for their readers elsewhere.
    float stored[8] = {-75.409492f, 1.499109f,  0.000172f,   0.000031f,
                       0.000034f,   0.000007f, -89.581367f, 1.713858f};
};

class TQInputCalibrator {
public:
    static constexpr int32_t kStartGain = 50;
    static constexpr int32_t kGainDecrement = 10;
    static constexpr double kStepSeconds = 5.0;
    static constexpr int32_t kLastStep = 10;
    static constexpr size_t kStatusCapacity = 512;

    explicit TQInputCalibrator(TQNoteDetectionHost* host);
    // Aborts a running sequence and waits for its thread.
    ~TQInputCalibrator();
    TQInputCalibrator(const TQInputCalibrator&) = delete;
    TQInputCalibrator& operator=(const TQInputCalibrator&) = delete;

    TOV_DECLARE_ALLOCATION

    // Main thread: starts the sequence unless one completed or one still
    // runs; false when refused or when the thread cannot start.
    bool Start();
    // Main thread: a running sequence ends at its next check of the clock.
    void Abort() { m_abort.store(true); }
    // The idle text with gain -1 (every host start).
    void ResetStatus();
    // Detection thread, once per block after the detector's analysis.
    void MeasureBlock();

    int32_t GetStep() const { return m_step.load(); }
    bool IsDone() const { return m_done.load(); }
    bool IsRunning() const;
    int32_t GetGain() const { return m_gain.load(); }
    // Copies the status text into `out` (always terminated).
    void GetStatusText(char* out, size_t capacity) const;
    TQCalibrationValues GetValues() const;
    float GetThresh() const;
    float GetThresh2() const;

private:
    class Runnable;

    // The calibration thread's sequence.
    void RunSequence();
    // Waits kStepSeconds of master clock; false when aborted meanwhile.
    bool WaitStep();
    void SetStatus(const char* text);
    void SetIdleStatus(int32_t gain);
    void ApplyGain(int32_t gain);

    TQNoteDetectionHost* m_host;
    Runnable* m_runnable = nullptr;
    tov::Thread* m_thread = nullptr;  // main thread

    std::atomic<int32_t> m_step{0};
    std::atomic<int32_t> m_gain{-1};
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_abort{false};

    mutable tov::CriticalSection m_lock;
    char m_status[kStatusCapacity] = {};  // m_lock
    TQCalibrationValues m_values;         // m_lock

    // Detection thread only.
    static constexpr int32_t kQuietCapacity = 1024;
    int32_t m_previousStep = 0;
    float m_quiet[kQuietCapacity] = {};
    int32_t m_quietCount = 0;
    float m_runningMax = kUnmeasured;
    static constexpr float kUnmeasured = -1e10f;
};
