// The debug overlay's text.
#include "game/notedetect/DebugOverlay.h"

#include <cstdio>

#include "game/notedetect/InputCalibrator.h"
#include "game/notedetect/NoteDetector.h"
#include "tov/System/TextHelpers.h"

// Turns the newest frame into the overlay's text. Rebuild feeds the rolling note lines, formats
// the whole text into a local buffer and copies it into m_text under m_lock; GetText copies it out
// under the same lock, so a reader gets one whole rebuild or the one before. The note lines and
// m_lastStable are used outside the lock and rely on Rebuild and Clear never overlapping.
void TQDebugOverlay::NoteLine::Add(int32_t note) {
    if (count == kNotesPerLine) count = 0;  // emptied before an eighth
    notes[count++] = note;
}

void TQDebugOverlay::NoteLine::Format(char* out, size_t capacity) const {
    size_t used = 0;
    out[0] = '\0';
    // Stops once only the terminator would fit. If the returned length exceeds the room left,
    // `used` passes the capacity and the loop ends before `out + used` is used again.
    for (int32_t i = 0; i < count && used + 1 < capacity; ++i) {
        const int32_t written = tov::Snprintf(out + used, capacity - used, "%d ", notes[i]);
        if (written < 0) break;
        used += size_t(written);
    }
}

void TQDebugOverlay::Rebuild(const TQNoteFrame& frame, TQNoteDetector& detector,
                             const TQInputCalibrator* calibrator) {
    if (frame.loudestNote != -1) m_loudest.Add(frame.loudestNote);
    // A held note is listed once. Blocks with -1 leave m_lastStable alone, so 40, -1, 40, 45, 40
    // adds 40, 45, 40.
    if (frame.stableNote != -1 && frame.stableNote != m_lastStable) {
        m_stable.Add(frame.stableNote);
        m_lastStable = frame.stableNote;
    }
    // Seven int32 values of at most eleven characters, each with its space, need 84 bytes and a
    // terminator, so 96 holds a full line.
    char loudest[96], stable[96], other[96];
    m_loudest.Format(loudest, sizeof(loudest));
    m_stable.Format(stable, sizeof(stable));
    m_other.Format(other, sizeof(other));
    const float pitch = detector.GetAverageTuningPitch(10, 0, true, true);
    const float thresh = calibrator != nullptr ? calibrator->GetThresh() : 0.0f;
    const float thresh2 = calibrator != nullptr ? calibrator->GetThresh2() : 0.0f;

    char text[kTextCapacity];
    tov::Snprintf(text, sizeof(text),
                  "Max AC: %.2f\n"
                  "Vol (db): %.2f\n"
                  "Vol (%%): %.0f\n"
                  "DropD 38\nE 40, A 45, D 50, \nG 55, B 59, E 64\n"
                  "NotePitch %.2f\n"
                  "%.2f, %.2f\n"
                  "L: %s\nN: %s\nO: %s\n"
                  "Thresh: %.2f\nThresh2: %.2f\n",
                  frame.maxSalience, frame.volume, frame.volPercentAboveFloor, pitch,
                  detector.GetHighestVolume(), detector.GetLowestVolume(), loudest, stable, other,
                  thresh, thresh2);
    tov::ScopedLock guard(m_lock);
    std::snprintf(m_text, sizeof(m_text), "%s", text);
}

void TQDebugOverlay::Clear() {
    m_loudest = NoteLine();
    m_stable = NoteLine();
    m_other = NoteLine();
    m_lastStable = -1;
    tov::ScopedLock guard(m_lock);
    m_text[0] = '\0';
}

void TQDebugOverlay::GetText(char* out, size_t capacity) const {
    if (out == nullptr || capacity == 0) return;
    tov::ScopedLock guard(m_lock);
    std::snprintf(out, capacity, "%s", m_text);
}
