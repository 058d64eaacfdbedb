// Single-note questions about the detector's frames.
#include "game/notedetect/NoteTests.h"

#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"

bool HasNoteInFrame(int32_t k, TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const TQNoteFrame& frame = detector.GetHistoryFrame(k);
    if (!frame.HasRisingPeak(note)) return false;
    if (detector.GetKind() == kInstrumentBass) return frame.onset != 0;
    return frame.onset != 0 || detector.GetHistoryFrame(k + 1).onset != 0;
}

bool TQNoteDetector::CheckNoteInWindow(int32_t note, TQNoteDetector& detector, int32_t tag,
                                       float start, float end) {
    (void)tag;  // identifies the query in recordings
    tov::ScopedLock guard(detector.GetFrameLock());
    if (start < 0.0f && end < 0.0f) return HasNoteInFrame(0, detector, note);
    for (int32_t k = 0; k < detector.GetHistoryCount(); ++k) {
        const TQNoteFrame& frame = detector.GetHistoryFrame(k);
        if (frame.gameTime >= start && frame.gameTime <= end && HasNoteInFrame(k, detector, note))
            return true;
        if (frame.gameTime <= start) break;
    }
    return false;
}

bool AreStringsMuted(TQNoteDetector& detector) {
    tov::ScopedLock guard(detector.GetFrameLock());
    bool allValid = true;
    const TQNoteFrame& older = detector.FindFrameByAge(1.0f, allValid);
    if (!allValid) return false;
    if (detector.GetHighestVolume() >= -55.0f &&
        (older.volPercent >= 35.0f || detector.GetCurrentFrame().volPercent >= 35.0f))
        return false;
    for (int32_t k = 0; k <= 5; ++k)
        if (detector.GetHistoryFrame(k).volumePercentSideways < 90.0f) return false;
    return true;
}

bool IsPalmMuteBeingPlayed(TQNoteDetector& detector, int32_t note) {
    if (!detector.IsGradingPalmMuteVolume())
        return TQNoteDetector::CheckNoteInWindow(note, detector, 0, -1.0f, -1.0f);
    tov::ScopedLock guard(detector.GetFrameLock());
    bool found = false;
    int32_t loudestOnset = -1;
    float loudestVolume = 0.0f;
    for (int32_t k = 0; k <= 6; ++k) {
        const TQNoteFrame& frame = detector.GetHistoryFrame(k);
        found = found || frame.HasRisingPeak(note);
        if (frame.onset != 0 && (loudestOnset < 0 || frame.volume > loudestVolume)) {
            loudestOnset = k;
            loudestVolume = frame.volume;
        }
    }
    if (!found || loudestOnset <= 0) return false;
    // A palm mute dies quickly: a newer frame is already 6 dB down.
    for (int32_t k = 0; k < loudestOnset; ++k)
        if (detector.GetHistoryFrame(k).volume < loudestVolume - 6.0f) return true;
    return false;
}
