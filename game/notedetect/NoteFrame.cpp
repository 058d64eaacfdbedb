// Initial values and list look-ups of the frame record.
#include "game/notedetect/NoteFrame.h"

#include <cstring>

// Gives a frame its starting values and searches its peak lists by note. Reset clears the whole
// record first, so unused slots and padding bytes are 0, and then sets the fields whose start
// value is not 0. The look-ups stop at the stored count or at kMaxPeaks, whichever is smaller, so
// a count above 10 cannot lead them past the array.
void TQNoteFrame::Reset() {
    // Must stay first: it overwrites the whole object, so a value set before it would be lost.
    std::memset(this, 0, sizeof(*this));
    tuningPitch = -1.0f;
    tuningPitchCopy = -1.0f;
    stableNote = -1;
    longStableNote = -1;
    loudestNote = -1;
    sustainNote = -1;
    stableSustainNote = -1;
    spectrumPitch = 1;
    quickTuningPitch = -1.0f;
    attackTime = -1.0;
    reserved1540 = -100.0f;
    volume = -100.0f;
    reserved1552 = -1.0f;
    maxSalience = -1.0f;
    reserved1560 = -1.0f;
    meanSalience = -1.0f;
    salienceFlux = -1.0f;
    acpPurity = -1.0f;
    reserved1576 = -1;
    maxSalienceNote = -1;
    gameTime = -1.0;
    centreTime = -1.0;
    inputTime = -1.0;
    startGameTime = -1.0;
    startInputTime = -1.0;
    frameId = -1;
    reserved1628 = -100.0f;
    geeseNote = -1;
    leastQuarterPeak = 999.0f;
    cdThresh = -1.0f;
    volumePercentSideways = -1.0f;
}

bool TQNoteFrame::HasPeak(int32_t note) const {
    for (int32_t i = 0; i < peakCount && i < kMaxPeaks; ++i)
        if (peaks[i].note == note) return true;
    return false;
}

bool TQNoteFrame::HasRisingPeak(int32_t note) const {
    for (int32_t i = 0; i < risingPeakCount && i < kMaxPeaks; ++i)
        if (risingPeaks[i].note == note) return true;
    return false;
}

float TQNoteFrame::PeakLevel(int32_t note) const {
    for (int32_t i = 0; i < peakCount && i < kMaxPeaks; ++i)
        if (peaks[i].note == note) return peaks[i].level;
    return 0.0f;
}
