// The host's debug overlay: a few lines of text about the newest frame
// (salience, volume, the tuning pitch, the loudest and stable notes heard
// lately, the calibration's thresholds) rebuilt after every block.
//
// Threads: Rebuild and Clear run on the detection thread (Clear also on the
// main thread while the detection thread is stopped); GetText on any
// thread. The text is guarded by m_lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Threads/CriticalSection.h"

class TQNoteDetector;
class TQInputCalibrator;
struct TQNoteFrame;

class TQDebugOverlay {
public:
    static constexpr size_t kTextCapacity = 1024;
    static constexpr int32_t kNotesPerLine = 7;

    void Rebuild(const TQNoteFrame& frame, TQNoteDetector& detector,
                 const TQInputCalibrator* calibrator);
    void Clear();
    void GetText(char* out, size_t capacity) const;

private:
    // A rolling line of up to seven notes, "%d " each.
    struct NoteLine {
        int32_t notes[kNotesPerLine] = {};
        int32_t count = 0;
        void Add(int32_t note);
        void Format(char* out, size_t capacity) const;
    };

    NoteLine m_loudest;  // L: every loudest note heard
    NoteLine m_stable;   // N: each new stable note
    NoteLine m_other;    // O: kept empty
    int32_t m_lastStable = -1;

    mutable tov::CriticalSection m_lock;
    char m_text[kTextCapacity] = {};  // m_lock
};
