// Single-note and technique questions about the detector's frames.
#include "game/notedetect/NoteTests.h"

#include <algorithm>
#include <cstdlib>

#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"

// Answers questions about notes and techniques by reading the detector's current frame and its
// history, where a larger index means an older frame. HasNoteInFrame and AttackBehindFrame are the
// building blocks of CheckNoteInWindow, which the palm mute and slap tests fall back on when their
// grading is off. With grading on, those two look for an attack and then for a fall in the frames
// after it, at smaller indices. Functions that call each other take the frame lock again while
// holding it, so it has to be re-entrant.
bool HasNoteInFrame(int32_t k, TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const TQNoteFrame& frame = detector.GetHistoryFrame(k);
    if (!frame.HasRisingPeak(note)) return false;
    if (detector.GetKind() == kInstrumentBass) return frame.onset != 0;
    // Outside bass, a peak may rise one frame after its onset: with the onset in frame 3 and the
    // peak in frame 2, k = 2 still counts.
    return frame.onset != 0 || detector.GetHistoryFrame(k + 1).onset != 0;
}

double AttackBehindFrame(int32_t k, TQNoteDetector& detector) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const TQNoteFrame& frame = detector.GetHistoryFrame(k);
    // Picks the frame by the same rule as HasNoteInFrame. CheckNoteInWindow pairs this time with
    // that answer, so the two rules must change together.
    if (frame.onset != 0 || detector.GetKind() == kInstrumentBass) return frame.attackTime;
    return detector.GetHistoryFrame(k + 1).attackTime;
}

bool TQNoteDetector::CheckNoteInWindow(int32_t note, TQNoteDetector& detector, int32_t tag,
                                       float start, float end, double* attackTime) {
    bool found = false;
    int32_t frameId = -1;
    {
        tov::ScopedLock guard(detector.GetFrameLock());
        frameId = detector.GetCurrentFrame().frameId;
        // Two negative bounds mean "now": only the newest history frame is tested, its attack time
        // is not looked at, and attackTime stays unwritten.
        if (start < 0.0f && end < 0.0f) {
            found = HasNoteInFrame(0, detector, note);
        } else {
            // An onset flag stays up for several frames after its attack:
            // the attack's own time decides, so a note played early or late
            // is not found inside the window by the frames that follow it.
            for (int32_t k = 0; k < detector.GetHistoryCount() && !found; ++k) {
                const double attack = AttackBehindFrame(k, detector);
                if (attack >= double(start) && attack <= double(end))
                    found = HasNoteInFrame(k, detector, note);
                // Written only on a hit, so the caller's value survives a miss. The scan runs from
                // newest to oldest, so this is the latest matching attack.
                if (found && attackTime != nullptr) *attackTime = attack;
                // Checked after the frame's own test, so the first frame older than the window is
                // still examined before the scan ends.
                if (detector.GetHistoryFrame(k).gameTime < double(start)) break;
            }
        }
    }
    // Logged after the lock is released, with the frame id read under it, so the entry names the
    // frame that was current during the test.
    detector.LogQuery(found, frameId, tag);
    return found;
}

// Asks for an attack of whatever pitch. Both window ends are inclusive and the newest fitting
// onset wins; on false, attackTime is left untouched. Only a frame's own onset counts here, since
// the loop reaches the frame before it anyway.
bool TQNoteDetector::HeardAttackInWindow(TQNoteDetector& detector, float start, float end,
                                         double* attackTime) {
    tov::ScopedLock guard(detector.GetFrameLock());
    for (int32_t k = 0; k < detector.GetHistoryCount(); ++k) {
        const TQNoteFrame& frame = detector.GetHistoryFrame(k);
        if (frame.onset != 0 && frame.attackTime >= double(start) &&
            frame.attackTime <= double(end)) {
            if (attackTime != nullptr) *attackTime = frame.attackTime;
            return true;
        }
        if (frame.gameTime < double(start)) break;
    }
    return false;
}

bool NoteIsRisingPeak(TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    return detector.GetCurrentFrame().HasRisingPeak(note);
}

int32_t NearLongStableNote(TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const int32_t stable = detector.GetCurrentFrame().longStableNote;
    // The -1 test is needed because "no note" lies within one semitone of note 0 and would
    // otherwise match it.
    return stable != -1 && std::abs(stable - note) <= 1 ? stable : -1;
}

// Peak order decides, not closeness: for note 50 with peaks 52 and 50, the answer is 52.
int32_t NearTopPeaks(TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    for (int32_t i = 0; i < std::min(frame.peakCount, 2); ++i)
        if (std::abs(frame.peaks[i].note - note) <= 2) return frame.peaks[i].note;
    return -1;
}

int32_t MatchedNoteNear(TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const TQNoteFrame& frame = detector.GetCurrentFrame();
    for (int32_t i = 0; i < std::min(frame.risingPeakCount, 2); ++i)
        if (std::abs(frame.risingPeaks[i].note - note) <= 3) return frame.risingPeaks[i].note;
    return -1;
}

int32_t LastNoteNear(TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    const int32_t onsetNote = detector.GetCurrentFrame().geeseNote;
    return onsetNote != -1 && std::abs(onsetNote - note) <= 1 ? onsetNote : -1;
}

bool IsStableNote(TQNoteDetector& detector, int32_t note) {
    tov::ScopedLock guard(detector.GetFrameLock());
    return detector.GetCurrentFrame().stableNote == note;
}

int32_t GetSustainNote(TQNoteDetector& detector) {
    tov::ScopedLock guard(detector.GetFrameLock());
    return detector.GetCurrentFrame().sustainNote;
}

bool IsTwoNoteChord(TQNoteDetector& detector, int32_t a, int32_t b) {
    tov::ScopedLock guard(detector.GetFrameLock());
    return IsTwoNoteChordIn(detector.GetCurrentFrame(), a, b);
}

// Takes no lock, so a caller passing a live detector frame must hold the frame lock, as
// IsTwoNoteChord does. With peaks 40, 47, 52, 55 the pair 40 and 52 passes, while 40 and 55 fails
// because 55 is fourth.
bool IsTwoNoteChordIn(const TQNoteFrame& frame, int32_t a, int32_t b) {
    if (frame.onset == 0 || frame.peakCount < 2) return false;
    const int32_t top = std::min(frame.peakCount, 3);
    auto inTop = [&](int32_t note) {
        for (int32_t i = 0; i < top; ++i)
            if (frame.peaks[i].note == note) return true;
        return false;
    };
    return inTop(a) && inTop(b);
}

int32_t OctaveMatch(int32_t note, TQNoteDetector& detector) {
    const int32_t loudest = detector.GetLoudestNote();
    if (loudest < 0 || note < 0) return -1;
    // Steps through the octaves of the pitch class, so the octave of the note asked for does not
    // matter. For note 64 and loudest 51 it starts at 4, skips 16 and 28 as too low, rejects 40
    // and returns 52.
    for (int32_t m = note % 12; m <= 128; m += 12)
        if (m > 30 && std::abs(m - loudest) <= 2) return m;
    return -1;
}

bool AreStringsMuted(TQNoteDetector& detector) {
    tov::ScopedLock guard(detector.GetFrameLock());
    bool allValid = true;
    const TQNoteFrame& older = detector.FindFrameByAge(1.0f, allValid);
    if (!allValid) return false;
    // The volume percentages matter only once the highest volume reaches -55; then both the older
    // and the current frame must be below 35. Below -55 the decision rests on the six frames that
    // follow.
    if (detector.GetHighestVolume() >= -55.0f &&
        (older.volPercent >= 35.0f || detector.GetCurrentFrame().volPercent >= 35.0f))
        return false;
    for (int32_t k = 0; k <= 5; ++k)
        if (detector.GetHistoryFrame(k).volumePercentSideways < 90.0f) return false;
    return true;
}

// With grading on, the note may rise in one of the seven newest frames, not necessarily in the
// onset's. The loudest onset is the reference, and on equal volume the newer one stays.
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
    // An onset in frame 0 fails too: no newer frame exists yet to show the decay, so the answer
    // can turn true only on a later call.
    if (!found || loudestOnset <= 0) return false;
    // A palm mute dies quickly: a newer frame is already 6 dB down.
    for (int32_t k = 0; k < loudestOnset; ++k)
        if (detector.GetHistoryFrame(k).volume < loudestVolume - 6.0f) return true;
    return false;
}

bool IsSlapPopBeingPlayed(TQNoteDetector& detector, int32_t variant, int32_t note, bool flag) {
    if (!detector.IsGradingSlapPop() || detector.GetKind() != kInstrumentBass)
        return TQNoteDetector::CheckNoteInWindow(note, detector, 0, -1.0f, -1.0f);
    // How many newer frames may show the fall, and how far the peak must
    // fall: a slap dies faster than a pop.
    int32_t depth = 3;
    float factor = 0.75f;
    if (flag) {
        if (variant == 0) {
            depth = 4;
            factor = 0.55f;
        } else if (variant == 2) {
            factor = 0.65f;
        }
    } else if (variant == 0) {
        factor = 0.7f;
    } else if (variant == 1 || variant == 2) {
        factor = 0.65f;
    }
    tov::ScopedLock guard(detector.GetFrameLock());
    int32_t attack = -1;
    float attackPeak = 0.0f;
    bool found = false;
    for (int32_t k = 0; k <= 6; ++k) {
        const TQNoteFrame& frame = detector.GetHistoryFrame(k);
        // Keeps the newest attack, since the scan starts at frame 0 and later hits are ignored.
        if (attack < 0 && frame.bassAttack != 0) {
            attack = k;
            attackPeak = frame.peakAmplitude;
        }
        found = found || frame.HasRisingPeak(note);
    }
    if (attack < 0 || !found) return false;
    // Walks from the frame after the attack towards the newest. With the attack in frame 5, depth
    // 4, factor 0.55 and peak 0.8, frames 4 to 1 are read and one below 0.44 is enough. The min
    // stops at frame 0; an attack in frame 0 leaves nothing to read and gives false.
    for (int32_t k = attack - 1; k >= attack - std::min(attack, depth); --k)
        if (detector.GetHistoryFrame(k).peakAmplitude < factor * attackPeak) return true;
    return false;
}

// Fret plus offset is the harmonic's height above the open string: 5 + 19 = 24, two octaves, while
// 7 + 12 and 19 + 0 both give 19. Since 0 is a valid offset, callers must test for a negative
// result.
int32_t NaturalHarmonicOffset(int32_t fret) {
    switch (fret) {
        case 4:
            return 24;
        case 5:
        case 9:
        case 17:
            return 19;
        case 7:
        case 16:
            return 12;
        case 12:
        case 19:
            return 0;
        default:
            return -1;
    }
}

bool TQNoteDetector::IsHarmonicDetected(int32_t fret, int32_t string, TQNoteDetector& detector,
                                        int32_t mode) {
    const int32_t offset = NaturalHarmonicOffset(fret);
    if (offset < 0) return false;
    const int32_t tuning = detector.GetHost() != nullptr ? detector.GetHost()->GetTuningCode() : 0;
    const int32_t fretted = MidiOf(detector.GetKind(), string, fret, tuning);
    if (fretted < 0) return false;
    const int32_t harmonic = fretted + offset;

    tov::ScopedLock guard(detector.GetFrameLock());
    if (mode == kHarmonicRising) {
        const TQNoteFrame& frame = detector.GetCurrentFrame();
        if (frame.HasRisingPeak(harmonic)) return true;
        // A bass's upper harmonics are weak: a strong peak near it will do.
        if (detector.GetKind() != kInstrumentBass || harmonic < fretted + 12) return false;
        if (frame.peakCount == 0) return false;
        const float floor = 0.4f * frame.peaks[0].level;
        // Stops at the first peak at or below 40% of the first one's level, so it relies on the
        // peaks being ordered loudest first.
        for (int32_t i = 0; i < frame.peakCount && frame.peaks[i].level > floor; ++i)
            if (std::abs(frame.peaks[i].note - harmonic) <= 2) return true;
        return false;
    }
    if (mode == kHarmonicSteady) {
        const int32_t leaders = string >= 5 ? 2 : 1;
        // Index -1 stands for the current frame. The harmonic must lead in it and in history
        // frames 0 to 2; one miss fails the test. From string index 5 up, second place also counts
        // as leading.
        for (int32_t k = -1; k <= 2; ++k) {
            const TQNoteFrame& frame =
                k < 0 ? detector.GetCurrentFrame() : detector.GetHistoryFrame(k);
            bool leads = false;
            for (int32_t i = 0; i < std::min(frame.peakCount, leaders); ++i)
                leads = leads || frame.peaks[i].note == harmonic;
            if (!leads) return false;
        }
        return true;
    }
    return false;
}

// The caller keeps lastFrameId between calls, starting at -1. It advances on each new frame, so a
// second call on the same frame returns -1 and an onset note is not reported twice.
int32_t TQNoteDetector::FindRecentMatch(int32_t& lastFrameId) {
    tov::ScopedLock guard(GetFrameLock());
    const TQNoteFrame& current = GetCurrentFrame();
    if (lastFrameId == current.frameId) return -1;
    const int32_t previous = lastFrameId;
    lastFrameId = current.frameId;
    if (current.geeseNote != -1 || previous == -1) return current.geeseNote;
    for (int32_t k = 0; k <= 5 && k < GetHistoryCount(); ++k) {
        const TQNoteFrame& frame = GetHistoryFrame(k);
        // Stops at the frame handled last time: with previous 10 and current 13, frames 12 and 11
        // are searched for notes that arrived between calls.
        if (frame.frameId == previous) break;
        if (frame.geeseNote != -1) return frame.geeseNote;
    }
    return -1;
}
