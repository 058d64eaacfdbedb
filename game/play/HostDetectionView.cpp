// The note queries asked of the detection hosts' matchers and detectors.
#include "game/play/HostDetectionView.h"

#include "game/notedetect/ChordTests.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "game/notedetect/NoteMatcher.h"
#include "game/notedetect/NoteTests.h"

namespace {

// Looked up afresh on each call, so no matcher pointer is kept between queries. Callers test for
// null and then give their own neutral answer.
TQNoteMatcher* MatcherOf(int32_t inputCode) {
    return TQGetNoteMatcherForInput(inputCode);
}

// The host array is checked first, so FromInputID is reached only once the hosts exist. A null
// result stands for an input without audio.
TQNoteDetector* DetectorOf(int32_t inputCode) {
    return TQNoteDetectionHost::HostsExist() ? TQNoteDetector::FromInputID(inputCode) : nullptr;
}

}  // namespace

// ---- The matcher of the input

int32_t TQHostDetectionView::AddNoteRecord(int32_t inputCode, const TQNoteQueryRecord& query) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    // -1 tells the caller that no slot was taken.
    if (matcher == nullptr) return -1;
    TQNoteRecord record;
    record.note = query.expectedNote;
    record.string = query.string;
    record.fret = query.fret;
    record.bend = query.bendAmount;
    record.slideTo = query.slideTarget;
    record.sustain = query.sustain;
    record.noteTime = query.noteTime;
    record.windowStart = query.windowStart;
    record.windowEnd = query.windowEnd;
    record.tremolo = query.tremolo;
    // For a single note the six chord entries keep the defaults of a new TQNoteRecord.
    if (query.isChord != 0)
        for (int32_t s = 0; s < 6; ++s) record.chordNotes[s] = query.chordNotes[s];
    // The instrument is the host's mode, not part of the query; an input without a host counts as
    // a guitar.
    const TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(inputCode);
    record.instrument = host != nullptr ? host->GetMode() : kInstrumentGuitar;
    // Called after the query's fields and the instrument are in place and before the matcher gets
    // the record.
    record.DeriveKind();
    return matcher->AddRecord(record);
}

void TQHostDetectionView::ResetNoteRecord(int32_t inputCode, int32_t record) {
    if (TQNoteMatcher* matcher = MatcherOf(inputCode)) matcher->ReleaseSlot(record);
}

bool TQHostDetectionView::IsRecordActive(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    return matcher != nullptr && matcher->IsSlotActive(record);
}

bool TQHostDetectionView::GetTechniqueFlag(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    return matcher != nullptr && matcher->WasTechniquePassed(record);
}

bool TQHostDetectionView::GetFlagB(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    return matcher != nullptr && matcher->WasTechniqueSeen(record);
}

// ---- The detector of the input

float TQHostDetectionView::GetLevel(int32_t inputCode) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    // Without a detector nothing is heard: far below any quiet limit.
    return detector != nullptr ? detector->GetHighestVolume() : -200.0f;
}

float TQHostDetectionView::GetLoudness(int32_t inputCode) {
    // The same frame copy also feeds GetChordStrength and, through it, GetTechniqueIntensity.
    TQNoteDetector* detector = DetectorOf(inputCode);
    return detector != nullptr ? detector->CopyCurrentFrame().volPercent : 0.0f;
}

// A bound of 0 or more selects the test over a time window, and two negative bounds the test of
// the current frame. So (12.0, 12.3) searches the window, as does (12.0, -1), while (-1, -1) looks
// only at what sounds now.
bool TQHostDetectionView::MatchChord(int32_t inputCode, const int32_t notes[6],
                                     bool singleNoteMode, float start, float end,
                                     const TQRingingNotes& ringing) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    // Cleared before anything can return, so a failed test or one of the current frame never
    // leaves the attack time of an earlier test behind.
    m_matchedAttack = -1.0;
    if (detector == nullptr) return false;
    if (start >= 0.0f || end >= 0.0f) {
        bool anyNote = false;
        double attack = -1.0;
        // One call answers both modes: the return value speaks for the whole chord, anyNote for at
        // least one of its notes. The mode then picks which of the two counts as heard.
        const bool chord = TQNoteDetector::MatchChordInWindow(*detector, notes, 6, start, end,
                                                              anyNote, &ringing, &attack);
        const bool heard = singleNoteMode ? anyNote : chord;
        // The attack is kept only when the chosen answer is yes. A chord with just one note found
        // stays unheard outside single-note mode, and its time is dropped.
        if (heard) m_matchedAttack = attack;
        return heard;
    }
    if (singleNoteMode) {
        // Negative entries are strings the chord leaves out. With notes {40, -1, 47, -1, -1, -1}
        // only 40 and 47 are tested, and the first one heard ends the loop. No attack pointer is
        // passed, so the matched time stays -1.
        for (int32_t s = 0; s < 6; ++s)
            if (notes[s] >= 0 &&
                TQNoteDetector::CheckNoteInWindow(notes[s], *detector, 0, -1.0f, -1.0f))
                return true;
        return false;
    }
    // The call fills anyNote, but only the verdict on the whole chord is returned here.
    bool anyNote = false;
    return TQNoteDetector::MatchChord(*detector, notes, 6, kChordPeakEnergy, anyNote, &ringing);
}

bool TQHostDetectionView::IsPitchDetected(int32_t inputCode, int32_t fret, int32_t string) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    return detector != nullptr &&
           TQNoteDetector::IsHarmonicDetected(fret, string, *detector, kHarmonicRising);
}

bool TQHostDetectionView::IsPalmMuteDetected(int32_t inputCode, int32_t expectedNote) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    return detector != nullptr && IsPalmMuteBeingPlayed(*detector, expectedNote);
}

bool TQHostDetectionView::CheckNoteInWindow(int32_t inputCode, int32_t expectedNote,
                                            int32_t sequenceNumber, float start, float end) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    double attack = -1.0;
    // An attack time is asked for only when a bound is given. Without a window a note can be heard
    // while the matched time stays -1, which means heard at an unknown time.
    const bool heard = detector != nullptr && TQNoteDetector::CheckNoteInWindow(
                                                  expectedNote, *detector, sequenceNumber, start,
                                                  end, start >= 0.0f || end >= 0.0f ? &attack : nullptr);
    m_matchedAttack = heard ? attack : -1.0;
    return heard;
}

bool TQHostDetectionView::IsSlapOrPluckDetected(int32_t inputCode, int32_t string,
                                                int32_t expectedNote) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    return detector != nullptr && IsSlapPopBeingPlayed(*detector, string, expectedNote, false);
}

bool TQHostDetectionView::HeardAttackInWindow(int32_t inputCode, float start, float end) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    double attack = -1.0;
    const bool heard =
        detector != nullptr && TQNoteDetector::HeardAttackInWindow(*detector, start, end, &attack);
    // Written on failure too, so the stored time belongs to this test and not to the one before
    // it.
    m_matchedAttack = heard ? attack : -1.0;
    return heard;
}

// ---- What the judge and the technique events read

double TQHostDetectionView::GetAnalysisClock(int32_t inputCode) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    if (detector == nullptr) return -1.0;
    // One copy serves both reads, so the id and the time belong to the same frame. A negative id
    // means that no frame has been analysed yet, and its time is not used.
    const TQNoteFrame frame = detector->CopyCurrentFrame();
    return frame.frameId < 0 ? -1.0 : frame.gameTime;
}

// The input code is ignored because one value is shared by all inputs. Read it straight after the
// test it belongs to: the next MatchChord, CheckNoteInWindow or HeardAttackInWindow overwrites it,
// even for another input.
double TQHostDetectionView::GetMatchedAttackTime(int32_t /*inputCode*/) {
    return m_matchedAttack;
}

float TQHostDetectionView::GetTechniqueQuality(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    // -1 means that there is no matcher, which keeps it apart from a ratio of 0.
    return matcher != nullptr ? matcher->GetHitRatio(record) : -1.0f;
}

int32_t TQHostDetectionView::GetTremoloCount(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    return matcher != nullptr ? matcher->GetTremoloCount(record) : 0;
}

// Three kinds of answer: -1 without a matcher or an active record, 0 while the technique has not
// been seen, and after that the input's loudness. With the current frame at 40 percent, a seen
// technique gives 40. The loudness is that of the moment of the call, not of the moment the
// technique was seen.
float TQHostDetectionView::GetTechniqueIntensity(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    if (matcher == nullptr || !matcher->IsSlotActive(record)) return -1.0f;
    return matcher->WasTechniqueSeen(record) ? GetChordStrength(inputCode) : 0.0f;
}

float TQHostDetectionView::GetBendProgress(int32_t inputCode, int32_t record) {
    TQNoteMatcher* matcher = MatcherOf(inputCode);
    return matcher != nullptr ? matcher->GetBendProgress(record) : -1.0f;
}

int32_t TQHostDetectionView::GetHeardNote(int32_t inputCode) {
    TQNoteDetector* detector = DetectorOf(inputCode);
    // -1 is no MIDI note, so it can stand for nothing heard.
    return detector != nullptr ? detector->GetLoudestNote() : -1;
}

float TQHostDetectionView::GetChordStrength(int32_t inputCode) {
    return GetLoudness(inputCode);
}

float TQHostDetectionView::GetInputGain(int32_t inputCode) {
    if (!TQNoteDetectionHost::HostsExist()) return -1.0f;
    const TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(inputCode);
    // A negative gain in the host is reported as -1, the same as no host; a gain of 0 is a real
    // value and comes back as 0.0.
    return host != nullptr && host->GetInputGain() >= 0 ? float(host->GetInputGain()) : -1.0f;
}
