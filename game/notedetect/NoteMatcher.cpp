// Registration, the per-block tests, classification and the reference tone
// of the note matcher.
#include "game/notedetect/NoteMatcher.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "game/notedetect/NoteDetectionHost.h"
#include "game/notedetect/NoteDetector.h"
#include "game/notedetect/NoteMapping.h"
#include "tov/Log/Log.h"

namespace {

// Judges expected notes against what the detector hears. DetectChord turns a note into a record
// and puts it in a free slot of the matcher that belongs to the input; ReleaseNote gives the slot
// back. Between the two, Update runs once per analysed block, tests the active records for
// technique and hold, and builds a reference tone for the earliest note that is due. Queries read
// the results by slot number. The records are shared between these calls and guarded by m_lock.
constexpr double kTwoPi = 6.283185307179586;
std::atomic<bool> g_slotReRegistered{false};

}  // namespace

TQNoteMatcher* TQGetNoteMatcherForInput(int32_t inputId) {
    // Tested before the look-up, so a caller gets null both when there are no hosts and when the
    // id matches none.
    if (!TQNoteDetectionHost::HostsExist()) return nullptr;
    TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(inputId);
    return host != nullptr ? host->GetMatcher() : nullptr;
}

TQNoteMatcher::TQNoteMatcher(TQNoteDetectionHost* host) : m_host(host) {
    // -1 marks a note without samples left over from the previous window, and in the next array a
    // note without a quietest level yet. Both arrays are indexed by MIDI note.
    std::fill(std::begin(m_tremoloStart), std::end(m_tremoloStart), -1);
    std::fill(std::begin(m_tremoloLeast), std::end(m_tremoloLeast), -1.0f);
    std::fill(std::begin(m_tremoloLastAnswer), std::end(m_tremoloLastAnswer), uint8_t(0));
    // The reference tone has the length of the analysis window, at least 1 sample, or 2048 when
    // there is no host.
    size_t length = host != nullptr ? size_t(std::max(host->GetWindowSize(), 1)) : 2048;
    m_syntheticSignal.assign(length, 0.0f);
}

// ---------------------------------------------------------------------------
// Registration

TQNoteRecord TQNoteMatcher::RecordFromNote(const TQJudgeNote& note) {
    TQNoteRecord record;
    record.note = note.expectedNote;
    record.fret = note.noFret ? 0 : note.fret;
    // Without a technique these fields keep the defaults of a fresh record.
    if (note.hasTechnique) {
        record.string = note.technique.string;
        record.bend = note.technique.bend;
        record.slideTo = note.technique.slideTo;
        record.sustain = note.technique.sustain;
        record.tremolo = note.technique.tremolo ? 1 : 0;
        record.secondTechniqueFlag = note.technique.secondTechnique ? 1 : 0;
    }
    record.noteTime = note.noteTime;
    record.windowStart = note.windowStart;
    record.windowEnd = note.windowEnd;
    record.instrument = GetInstrumentKind(note.arrangement);
    // Called after the fields are filled: it takes no arguments, so it can see the technique only
    // in what the record already holds.
    record.DeriveKind();
    return record;
}

TQNoteRecord TQNoteMatcher::MakeCueRecord(float time, int32_t note, float sustain) {
    TQNoteRecord record;
    record.cueFlag = 1;
    record.noteTime = time;
    record.note = note;
    record.sustain = sustain;
    // A cue at time 10 has a window from 9.875 to 10.25.
    record.windowStart = -0.125f;
    record.windowEnd = 0.25f;
    record.DeriveKind();
    return record;
}

TQNoteRecord TQNoteMatcher::MakeTremoloRecord(float now, int32_t note, int32_t string) {
    TQNoteRecord record;
    record.note = note;
    record.string = string;
    record.fret = 0;
    record.tremolo = 1;
    // The window is open from the start and stays open for long: with now at 100 it runs from 98
    // to 118. holdAlways makes the hold test run at once instead of after the window has ended.
    record.noteTime = now - 2.0f;
    record.windowStart = 0.0f;
    record.windowEnd = 20.0f;
    record.holdAlways = 1;
    record.DeriveKind();
    return record;
}

int32_t TQNoteMatcher::DetectSingleNote(TQJudgeNote& note, int32_t inputId) {
    return DetectChord(note, inputId, nullptr);
}

// Returns the slot, or -1 when the input has no matcher or the slots are full. In the first case
// the note is left as it was; in the second it stores slot -1, which makes a later ReleaseNote do
// nothing.
int32_t TQNoteMatcher::DetectChord(TQJudgeNote& note, int32_t inputId,
                                   const int32_t chordNotes[6]) {
    TQNoteMatcher* matcher = TQGetNoteMatcherForInput(inputId);
    if (matcher == nullptr) return -1;
    // A second registration would otherwise leave the first record active
    // for good, and dead records would fill the slots.
    if (note.matcherSlot >= 0) {
        if (!g_slotReRegistered.exchange(true))
            TOV_LOG(tov::kLogLvl0, "a note holding matcher slot %d was registered again",
                    note.matcherSlot);
        // Must come before inputId is overwritten below, because the release finds the old matcher
        // through the id still stored in the note.
        ReleaseNote(note);
    }
    TQNoteRecord record = RecordFromNote(note);
    if (chordNotes != nullptr)
        for (int32_t s = 0; s < 6; ++s) record.chordNotes[s] = chordNotes[s];
    int32_t slot = matcher->AddRecord(record);
    note.inputId = inputId;
    note.matcherSlot = slot;
    return slot;
}

void TQNoteMatcher::ReleaseNote(TQJudgeNote& note) {
    if (note.matcherSlot < 0) return;
    TQNoteMatcher* matcher = TQGetNoteMatcherForInput(note.inputId);
    if (matcher != nullptr) matcher->ReleaseSlot(note.matcherSlot);
    // Cleared even when the matcher is gone, so a second release has no effect and cannot free a
    // slot that has since gone to another note.
    note.matcherSlot = -1;
}

bool TQNoteMatcher::WasSlotReRegistered() {
    return g_slotReRegistered.load();
}

int32_t TQNoteMatcher::AddRecord(const TQNoteRecord& record) {
    const double now = m_host != nullptr ? m_host->GetInputTime() : 0.0;
    tov::ScopedLock guard(m_lock);
    m_lastSlot = -1;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (m_records[slot].active != 0) continue;
        // The copy replaces the whole slot, so registeredAt and active are set after it. The lock
        // keeps Update from seeing the record in between.
        m_records[slot] = record;
        m_records[slot].registeredAt = now;
        m_records[slot].active = 1;
        // Stays -1 if the loop finds no free slot.
        m_lastSlot = slot;
        break;
    }
    return m_lastSlot;
}

int32_t TQNoteMatcher::ReleaseSlot(int32_t slot) {
    if (IsValidSlot(slot)) {
        tov::ScopedLock guard(m_lock);
        m_records[slot].Reset();
    }
    // Always -1, so a caller can assign the result to its own slot variable and clear it in one
    // step.
    return -1;
}

void TQNoteMatcher::ResetAllRecords() {
    tov::ScopedLock guard(m_lock);
    for (TQNoteRecord& record : m_records) record.Reset();
}

void TQNoteMatcher::SetLateTest(int32_t slot) {
    if (!IsValidSlot(slot)) return;
    tov::ScopedLock guard(m_lock);
    // Registration overwrites the slot, flags included, so this has to be called after the note
    // was registered.
    if (m_records[slot].active != 0) m_records[slot].lateTest = 1;
}

void TQNoteMatcher::SetHoldAlways(int32_t slot) {
    if (!IsValidSlot(slot)) return;
    tov::ScopedLock guard(m_lock);
    if (m_records[slot].active != 0) m_records[slot].holdAlways = 1;
}

// ---------------------------------------------------------------------------
// Queries

bool TQNoteMatcher::GetRecord(int32_t slot, TQNoteRecord& out) {
    if (!IsValidSlot(slot)) return false;
    tov::ScopedLock guard(m_lock);
    // Copies an empty slot too and still returns true, which is why the queries below test active
    // themselves. Working on a copy lets them calculate without holding the lock.
    out = m_records[slot];
    return true;
}

bool TQNoteMatcher::IsSlotActive(int32_t slot) {
    TQNoteRecord record;
    return GetRecord(slot, record) && record.active != 0;
}

bool TQNoteMatcher::IsHeld(int32_t slot) {
    TQNoteRecord record;
    return GetRecord(slot, record) && record.active != 0 && record.isHeld != 0;
}

bool TQNoteMatcher::WasTechniqueSeen(int32_t slot) {
    TQNoteRecord record;
    return GetRecord(slot, record) && record.active != 0 && record.techniqueSeen != 0;
}

bool TQNoteMatcher::WasTechniquePassed(int32_t slot) {
    TQNoteRecord record;
    return GetRecord(slot, record) && record.active != 0 && record.techniquePassed != 0;
}

// -1 for a slot not in use, 0 before the first tested block. The held count includes the grace
// blocks that Update grants, so a short dropout does not lower the ratio.
float TQNoteMatcher::GetHitRatio(int32_t slot) {
    TQNoteRecord record;
    if (!GetRecord(slot, record) || record.active == 0) return -1.0f;
    if (record.testedBlocks == 0) return 0.0f;
    return float(record.heldBlocks) / float(record.testedBlocks);
}

// -1 for a plain record, which has no hold test, and 0 while the note is not held. Otherwise the
// value is the detector's current volume, not one stored at the time of the hold.
float TQNoteMatcher::GetHeldVolume(int32_t slot) {
    TQNoteRecord record;
    if (!GetRecord(slot, record) || record.active == 0 || record.kind == kRecordPlain) return -1.0f;
    if (record.isHeld == 0) return 0.0f;
    TQNoteDetector* detector = m_host != nullptr ? m_host->GetDetector() : nullptr;
    return detector != nullptr ? detector->GetVolumePercentAboveFloor() : 0.0f;
}

int32_t TQNoteMatcher::GetTremoloCount(int32_t slot) {
    TQNoteRecord record;
    if (!GetRecord(slot, record) || record.active == 0 || record.kind != kRecordTremolo) return 0;
    return record.tremoloAttacks;
}

// Note 60 with a bend of 2 and a heard pitch of 61 gives 0.5. The result is not clamped: a pitch
// of 63 gives 1.5, and a pitch below the note gives a negative value.
float TQNoteMatcher::GetBendProgress(int32_t slot) {
    TQNoteRecord record;
    if (!GetRecord(slot, record) || record.active == 0 || record.kind != kRecordBend) return -1.0f;
    TQNoteDetector* detector = m_host != nullptr ? m_host->GetDetector() : nullptr;
    if (detector == nullptr) return -1.0f;
    // The frame's own pitch, whether or not the precision tuner is fed.
    return (detector->CopyCurrentFrame().tuningPitch - float(record.note)) / float(record.bend);
}

int32_t TQNoteMatcher::GetClassification(int32_t slot, int32_t& fret, int32_t& string) {
    fret = -1;
    string = -1;
    if (!IsValidSlot(slot)) return -1;
    tov::ScopedLock guard(m_lock);
    TQNoteRecord& record = m_records[slot];
    if (record.active == 0) return -1;
    // Runs on the first request and looks back to the registration. Later requests return the
    // stored answer, even if other notes have been played since.
    if (record.classification == kPlayedUnclassified) Classify(-1.0f, record);
    fret = record.playedFret;
    string = record.playedString;
    return record.classification;
}

int32_t TQNoteMatcher::ClassifyPlayedNote(float seconds, int32_t slot) {
    if (!IsValidSlot(slot)) return kPlayedUnclassified;
    tov::ScopedLock guard(m_lock);
    TQNoteRecord& record = m_records[slot];
    if (record.active == 0) return kPlayedUnclassified;
    // Unlike GetClassification this judges anew on each call and replaces the stored answer. A
    // negative time span reaches back to the registration.
    return Classify(seconds, record);
}

int32_t TQNoteMatcher::GetLastSlot() {
    tov::ScopedLock guard(m_lock);
    return m_lastSlot;
}

int32_t TQNoteMatcher::SlideTargetNote(const TQNoteRecord& record) const {
    int32_t tuning = m_host != nullptr ? m_host->GetTuningCode() : 0;
    return MidiOf(record.instrument, record.string, record.slideTo, tuning);
}

int32_t TQNoteMatcher::Classify(float seconds, TQNoteRecord& record) {
    TQNoteDetector* detector = m_host != nullptr ? m_host->GetDetector() : nullptr;
    if (detector == nullptr) return kPlayedUnclassified;
    const double end = m_host->GetInputTime();
    const double start = seconds < 0.0f ? record.registeredAt : end - seconds;

    // The onset notes ("geese") of the frames heard in [start, end].
    int32_t played[10];
    int32_t playedCount = 0;
    {
        // m_lock is already held when the frame lock is taken, here and in TremoloAttacks. Code
        // that needs both must keep this order, or two threads can block each other.
        tov::ScopedLock guard(detector->GetFrameLock());
        const int32_t count = detector->GetHistoryCount();
        int32_t endIndex = -1, startIndex = -1;
        // History index 0 is the newest frame, so both searches walk back in time and startIndex
        // is the larger of the two. If no frame is older than start, nothing is collected.
        for (int32_t k = 0; k < count && endIndex < 0; ++k)
            if (detector->GetHistoryFrame(k).inputTime < end) endIndex = k;
        for (int32_t k = 0; k < count && startIndex < 0; ++k)
            if (detector->GetHistoryFrame(k).inputTime < start) startIndex = k;
        if (endIndex >= 0 && startIndex >= 0) {
            // Begins one frame newer than the first one before end, and leaves startIndex itself
            // out.
            for (int32_t k = std::max(0, endIndex - 1); k < startIndex && playedCount < 10; ++k) {
                int32_t note = detector->GetHistoryFrame(k).geeseNote;
                if (note == -1) continue;
                if (std::find(played, played + playedCount, note) == played + playedCount)
                    played[playedCount++] = note;
            }
        }
    }
    // The first entry is the newest onset note in the span.
    const int32_t playedNote = playedCount > 0 ? played[0] : -1;
    int32_t expected = record.note;
    // Once the start of a slide was heard, the note to expect is its target.
    if (record.kind == kRecordSlide && record.techniqueSeen != 0)
        expected = SlideTargetNote(record);

    int32_t code;
    if (playedNote < 0) {
        // A chord's expected note is -1 too: nothing played is never it.
        code = kPlayedNothing;
    } else if (std::abs(expected - playedNote) <= 2) {
        // Within two semitones the note is taken as a wrong fret on the right string. Expected 45
        // on guitar string 0 and played 47 gives fret 47 - 40 = 7.
        record.playedString = record.string;
        record.playedFret = FretOnStringOf(record.instrument, playedNote, record.string);
        code = kPlayedNear;
    } else {
        code = kPlayedUnclassified;
        for (int32_t s = 0; s < 6; ++s) {
            if (s == record.string) continue;
            const int32_t open = OpenNoteOfString(record.instrument, s);
            // Zero means the right fret on another string. For guitar string 0, fret 5, a played
            // 50 gives 50 - 45 - 5 = 0 on string 1.
            const int32_t difference = playedNote - open - record.fret;
            if (difference == 0) {
                code = kPlayedOtherString;
                record.playedFret = record.fret;
                record.playedString = s;
                break;
            }
            if (std::abs(difference) <= 2) {
                // Guitar strings 3 and 4 are four semitones apart, so two too high on one is two
                // too low on the other: for fret 5, a played 62 gives 62 - 55 - 5 = 2 and 62 - 59
                // - 5 = -2. The note fits both equally well and is reported as kPlayedOther.
                code = (s == 3 && difference == 2) ? kPlayedOther : kPlayedNear;
                record.playedFret = playedNote - open;
                record.playedString = s;
                break;
            }
        }
    }
    // The order of these three lines matters. An exact match overrides kPlayedNear, and a bend or
    // second technique then overrides whatever was found. kPlayedUnclassified is never stored
    // here, because GetClassification reads it as not yet classified.
    if (playedNote >= 0 && playedNote == expected) code = kPlayedExpected;
    if (code == kPlayedUnclassified) code = kPlayedOther;
    if (record.kind == kRecordBend || record.secondTechniqueFlag != 0) code = kPlayedOther;
    record.classification = code;
    record.playedNote = playedNote;
    return code;
}

// ---------------------------------------------------------------------------
// The per-block update

void TQNoteMatcher::Update() {
    TQNoteDetector* detector = m_host != nullptr ? m_host->GetDetector() : nullptr;
    if (detector == nullptr) return;
    // The windows are judged at the time of the sound just analysed.
    const TQNoteFrame frame = detector->CopyCurrentFrame();
    const float now = float(frame.gameTime);
    // Kept across blocks, since later frames can still hear the note without carrying an onset. A
    // negative attackTime means the frame has none.
    if (frame.onset != 0 && frame.attackTime >= 0.0) m_lastAttackTime = frame.attackTime;
    tov::ScopedLock guard(m_lock);
    for (TQNoteRecord& record : m_records) {
        if (record.active == 0) continue;
        // With a note at 10, a window of -0.125 to 0.25 and a sustain of 1, the technique is
        // tested after 9.875 and before 11.25. lateTest lifts the upper limit but not the lower
        // one.
        const bool early = now <= record.noteTime + record.windowStart;
        const bool inWindow = !early && now < record.noteTime + record.windowEnd + record.sustain;
        if (inWindow || (record.lateTest != 0 && !early)) TechniqueTest(record, *detector, now);
        if ((record.holdAlways != 0 || now > record.noteTime + record.windowEnd) &&
            record.kind != kRecordPlain) {
            // A note that has not been held yet gets no grace, so misses before the first hit do
            // not count as held.
            if (record.holdAlways == 0 && record.heldBlocks == 0) record.holdGrace = 0;
            ++record.testedBlocks;
            // One hit followed by three misses gives held counts of 1, 2, 3, 3. isHeld drops to 0
            // on the third miss, and the hit ratio is then 3 / 4.
            if (HoldTest(record, *detector)) {
                ++record.heldBlocks;
                record.holdGrace = 2;
                record.isHeld = 1;
            } else if (record.holdGrace >= 1) {
                // A held note survives two failed blocks.
                ++record.heldBlocks;
                --record.holdGrace;
            } else {
                record.isHeld = 0;
            }
        }
    }
    // Still under m_lock, which the function relies on because it reads and marks the records.
    BuildReferenceTone(now);
    m_lastFrameId = detector->CopyCurrentFrame().frameId;
}

bool TQNoteMatcher::StruckInWindow(const TQNoteRecord& record, float now) const {
    // A note is struck when its attack was, however many frames after it
    // still hear it; before any attack, at the frame's time.
    const double struck = m_lastAttackTime >= 0.0 && m_lastAttackTime <= double(now)
                              ? m_lastAttackTime
                              : double(now);
    // Sustain plays no part here. With a window from 9.875 to 10.25, an attack at 10.2 still
    // counts when the frame being judged is at 10.4.
    return struck >= double(record.noteTime + record.windowStart) &&
           struck <= double(record.noteTime + record.windowEnd);
}

void TQNoteMatcher::TechniqueTest(TQNoteRecord& record, TQNoteDetector& detector, float now) {
    // A passed technique stays passed; the assignments below can therefore set the flags back to 0
    // only until the first success.
    if (record.techniquePassed != 0) return;
    switch (record.kind) {
        case kRecordSustain:
        case kRecordTremolo: {
            // The sustain is held for as long as it lasts, but its note must be
            // struck inside the note's window.
            bool rising = detector.CopyCurrentFrame().HasRisingPeak(record.note) &&
                          (record.lateTest != 0 || StruckInWindow(record, now));
            record.techniquePassed = record.techniqueSeen = rising ? 1 : 0;
            break;
        }
        case kRecordBend: {
            const int32_t target = record.note + record.bend;
            if (record.lateTest == 0) {
                bool seen = TQNoteDetector::CheckNoteInWindow(target, detector, 0, -1.0f, -1.0f);
                record.techniquePassed = record.techniqueSeen = seen ? 1 : 0;
                break;
            }
            // The late test wants the bend to be heard on its way up. For note 60 and bend 2,
            // hearing 60 or 61 sets bendStarted, and a rising 62 then passes. bendStarted stays
            // set, so the two may fall in different blocks.
            for (int32_t n = record.note; n < target; ++n) {
                if (TQNoteDetector::CheckNoteInWindow(n, detector, 0, -1.0f, -1.0f)) {
                    record.bendStarted = 1;
                    record.techniqueSeen = 1;
                    break;
                }
            }
            if (record.bendStarted != 0 && detector.CopyCurrentFrame().HasRisingPeak(target))
                record.techniquePassed = 1;
            break;
        }
        case kRecordSlide: {
            const int32_t loudest = detector.GetLoudestNote();
            const float windowStart = record.noteTime + record.windowStart;
            const float windowEnd = record.noteTime + record.windowEnd;
            bool starts = loudest == record.note &&
                          (record.lateTest != 0 || StruckInWindow(record, now));
            if (starts) {
                record.slideStarted = 1;
                record.techniqueSeen = 1;
            }
            // The target does not count until the start note has been heard; slideStarted carries
            // that over to later blocks.
            if (record.slideStarted == 0) break;
            // The target is due at the end of the slide, so the window is moved by the sustain: a
            // note at 10 with a window of -0.125 to 0.25 and a sustain of 1 must arrive between
            // 10.875 and 11.25.
            if (record.lateTest == 0 &&
                (now < windowStart + record.sustain || now > windowEnd + record.sustain))
                break;
            if (loudest == SlideTargetNote(record)) record.techniquePassed = 1;
            break;
        }
        default:
            break;
    }
}

bool TQNoteMatcher::HoldTest(TQNoteRecord& record, TQNoteDetector& detector) {
    const TQNoteFrame frame = detector.CopyCurrentFrame();
    const int32_t sustain = frame.sustainNote;
    switch (record.kind) {
        case kRecordSustain:
            return sustain == record.note;
        case kRecordBend:
            // Allows one semitone above the target: note 60 with bend 2 is held from 60 to 63.
            return sustain >= record.note && sustain <= record.note + record.bend + 1;
        case kRecordSlide: {
            const int32_t target = SlideTargetNote(record);
            // min and max let the slide go up or down.
            return sustain >= std::min(record.note, target) &&
                   sustain <= std::max(record.note, target) + 1;
        }
        case kRecordTremolo: {
            const double now = m_host->GetInputTime();
            // Changes the per-note tremolo state, so it must not be called a second time for the
            // same block just to look at the result.
            const int32_t attacks = TremoloAttacks(record.note, detector);
            if (attacks > 0) {
                record.tremoloAttacks += attacks;
                record.lastTremoloTime = now;
                return true;
            }
            // Between picks, a late-tested tremolo counts as held for up to a quarter of a second
            // after the last attack.
            return record.lateTest != 0 && record.lastTremoloTime >= 0.0 &&
                   now - record.lastTremoloTime < 0.25;
        }
        case kRecordCue: {
            // For such low cue notes the pitch is ignored and any frame that is not quiet will do.
            if (record.note <= 24) return !detector.IsFrameQuiet(frame);
            // Any octave of the expected pitch class counts.
            for (int32_t m = record.note % 12; m <= 128; m += 12)
                if (m >= 31 && frame.loudestNote >= 0 && std::abs(m - frame.loudestNote) <= 2)
                    return true;
            return false;
        }
        default:
            return false;
    }
}

int32_t TQNoteMatcher::TremoloAttacks(int32_t note, TQNoteDetector& detector) {
    if (note < 0 || note > 127) return 0;
    TQNoteFrame frame;
    bool fresh;
    {
        tov::ScopedLock guard(detector.GetFrameLock());
        frame = detector.GetCurrentFrame();
        const TQNoteFrame& older = detector.GetHistoryFrame(1);
        // An onset of the same note in the frame before is the same pick still being heard, not a
        // new one.
        fresh = !(older.onset != 0 && older.loudestNote == note);
    }
    if (frame.onset == 0 || frame.loudestNote != note || detector.IsFrameQuiet(frame)) {
        // Forgets the quietest level, so the next pick is not measured against a level from before
        // the break.
        m_tremoloLeast[note] = -1.0f;
        return 0;
    }
    // One period of the note in samples: note 45 is 110 Hz, which at 48000 samples per second
    // gives 436.
    const int32_t period = std::max(1, int32_t(detector.GetSampleRate() / NoteToHz(note)));
    const float rise = detector.GetKind() == kInstrumentBass ? 1.75f : 1.2f;
    const float* window = m_host->GetWindow();
    const float* previous = m_host->GetPreviousWindow();
    const int32_t length = m_host->GetWindowSize();
    float least = m_tremoloLeast[note];
    int32_t counted = 0;
    // The level of each period-long chunk; a jump above the quietest chunk
    // since the last attack is a new pick.
    double sumOfSquares = 0.0;
    int32_t collected = 0;
    auto feed = [&](float sample) {
        sumOfSquares += double(sample) * sample;
        if (++collected < period) return;
        float level = float(std::sqrt(sumOfSquares / collected));
        least = least < 0.0f ? level : std::min(least, level);
        // With a rise of 1.2, chunk levels 0.5, 0.4, 0.45, 0.5 count one pick: the quietest is
        // 0.4, and 0.5 is the first level above 0.48. The quietest level then starts afresh.
        if (level > least * rise) {
            ++counted;
            least = -1.0f;
        }
        sumOfSquares = 0.0;
        collected = 0;
    };
    // Samples that did not fill a chunk last time are fed first, so chunks run on across the
    // border between windows.
    if (m_tremoloStart[note] != -1)
        for (int32_t i = std::max(0, m_tremoloStart[note]); i < length; ++i) feed(previous[i]);
    for (int32_t i = 0; i < length; ++i) feed(window[i]);
    // With 2048 samples and a period of 436, four chunks use 1744 and the other 304 wait for the
    // next call, starting at index 1744.
    m_tremoloStart[note] = std::max(0, length - collected);
    m_tremoloLeast[note] = least;

    const int32_t attacks = (fresh ? 1 : 0) + counted;
    // Answers 0 or 1 however many picks were counted, and not 1 twice running: three calls in a
    // row that find attacks return 1, 0, 1.
    const uint8_t answer = attacks > 0 && m_tremoloLastAnswer[note] == 0 ? 1 : 0;
    m_tremoloLastAnswer[note] = answer;
    return answer;
}

void TQNoteMatcher::BuildReferenceTone(float now) {
    TQNoteRecord* chosen = nullptr;
    for (TQNoteRecord& record : m_records) {
        if (record.active == 0) continue;
        const float from = record.noteTime + record.windowStart;
        const float to = record.noteTime + std::max(record.windowEnd, record.sustain);
        if (now < from || now > to) continue;
        // The earliest note wins; on equal times the lower slot keeps its place.
        if (chosen == nullptr || record.noteTime < chosen->noteTime) chosen = &record;
    }
    if (chosen == nullptr) {
        std::fill(m_syntheticSignal.begin(), m_syntheticSignal.end(), 0.0f);
        return;
    }
    int32_t notes[10];
    int32_t noteCount = 0;
    if (chosen->note == -1) {
        // Unused chord strings hold -1 and are skipped.
        for (int32_t s = 0; s < 6; ++s)
            if (chosen->chordNotes[s] != -1) notes[noteCount++] = chosen->chordNotes[s];
    } else if (chosen->kind == kRecordBend || chosen->kind == kRecordSlide) {
        // Runs from 0 at the note time to 1 at the end of the sustain. Without a sustain the tone
        // goes straight to the target.
        const float progress =
            chosen->sustain > 0.0f
                ? std::clamp((now - chosen->noteTime) / chosen->sustain, 0.0f, 1.0f)
                : 1.0f;
        const int32_t target =
            chosen->kind == kRecordBend ? chosen->note + chosen->bend : SlideTargetNote(*chosen);
        // Rounds to the nearest semitone, halves upwards: from 60 to 62, a progress of 0.25 gives
        // 60.5 and so 61.
        notes[noteCount++] =
            int32_t(std::floor(chosen->note + (target - chosen->note) * progress + 0.50001f));
    } else {
        notes[noteCount++] = chosen->note;
    }

    const float rate = m_host->GetSampleRate() > 0 ? float(m_host->GetSampleRate()) : 48000.0f;
    for (int32_t i = 0; i < noteCount; ++i) {
        const float hz = NoteToHz(notes[i]);
        // NoteToHz returns -1 outside its table, so such notes add no sound.
        if (hz <= 0.0f) continue;
        // A sine at twice the pitch with every other half-cycle silenced and
        // every second remaining one inverted repeats at the pitch itself.
        int32_t changes = 0;
        float last = 0.0f;
        for (size_t j = 0; j < m_syntheticSignal.size(); ++j) {
            float value = float(std::sin(kTwoPi * 2.0 * hz * double(j) / rate));
            // Counts half-cycles from 0 to 3: kept, silent, inverted, silent. At 110 Hz the sine
            // runs at 220 Hz, and four of its half-cycles fill one period of 110 Hz. The first
            // sample has no predecessor to compare with.
            if (j > 0 && (value < 0.0f) != (last < 0.0f)) changes = (changes + 1) % 4;
            // Stores the plain sine value before it is silenced or inverted, because the sign test
            // needs the unaltered wave.
            last = value;
            if (changes == 1 || changes == 3) value = 0.0f;
            if (changes == 2) value = -value;
            m_syntheticSignal[j] += value;
        }
    }
    const float largest = *std::max_element(m_syntheticSignal.begin(), m_syntheticSignal.end());
    // Scales the highest sample to 1, and avoids a division by zero when the signal is silent.
    if (largest > 0.0f)
        for (float& value : m_syntheticSignal) value /= largest;
    chosen->synthesised = 1;
}
