// The precision tuner: while the host feeds it, a longer analysis of 8192
// samples finds the note with the strongest salience and refines it to a
// fractional MIDI pitch from the plain autocorrelation peak near that note.
//
// Threads: SetSize and SetInstrument (main thread) and the detection
// thread's filling of the input and Analyse all hold the tuner's lock; the
// pitch is an atomic that any thread may read.
#pragma once

#include <atomic>
#include <cstdint>

#include "game/notedetect/FloatArray.h"
#include "tov/Memory/Memory.h"
#include "tov/Threads/CriticalSection.h"

class TQAutocorrelator;
class TQNoteDetectionHost;

class TQPrecisionTuner {
public:
    static constexpr int32_t kFedSize = 8192;

    explicit TQPrecisionTuner(TQNoteDetectionHost* host);
    ~TQPrecisionTuner();
    TQPrecisionTuner(const TQPrecisionTuner&) = delete;
    TQPrecisionTuner& operator=(const TQPrecisionTuner&) = delete;

    TOV_DECLARE_ALLOCATION

    // The analysis length: 8192 while fed, 0 when switched off.
    void SetSize(int32_t size);
    int32_t GetSize();
    void SetInstrument(int32_t kind);
    // The input buffer, to be filled and analysed under GetLock().
    tov::CriticalSection& GetLock() { return m_lock; }
    float* GetInput() { return m_input.data(); }
    void Analyse();

    float GetPitch() const { return m_pitch.load(std::memory_order_relaxed); }
    // 0 the pitch, 1 to 3 the earlier ones; -1 for other indexes.
    float GetHistory(int32_t index) const;
    float GetVolume() const { return m_volume.load(std::memory_order_relaxed); }
    // Analyses run so far, for readers that wait for the next answer.
    uint32_t GetAnalysisCount() const { return m_analyses.load(std::memory_order_acquire); }

private:
    TQNoteDetectionHost* m_host;
    tov::CriticalSection m_lock;
    int32_t m_size = -1;                           // m_lock
    int32_t m_lowestNote = 31;                     // m_lock
    int32_t m_highestNote = 128;                   // m_lock
    int32_t m_kind = 1;                            // m_lock
    FloatArray m_input;                            // m_lock
    FloatArray m_acf;                              // m_lock
    FloatArray m_esacf;                            // m_lock
    TQAutocorrelator* m_autocorrelator = nullptr;  // m_lock
    std::atomic<float> m_pitch{-1.0f};
    std::atomic<float> m_history[3] = {-1.0f, -1.0f, -1.0f};
    std::atomic<float> m_volume{-96.0f};
    std::atomic<uint32_t> m_analyses{0};
};
