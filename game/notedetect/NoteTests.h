// Questions about the detector's frames that the matcher and the named
// queries ask: was a note attacked, are the strings muted, is a palm mute
// being played. They read the current frame and the history under the
// detector's frame lock.
#pragma once

#include <cstdint>

class TQNoteDetector;

// History frame k (0 = newest) has the note among its rising peaks with an
// onset (for guitar, the onset may be in the frame before it).
bool HasNoteInFrame(int32_t k, TQNoteDetector& detector, int32_t note);
bool AreStringsMuted(TQNoteDetector& detector);
bool IsPalmMuteBeingPlayed(TQNoteDetector& detector, int32_t note);
