// The timed judge, the waiting judge and their matcher queries.
//
// Index:
//   queries        BuildQuery, Register, DetectNote
//   ringing        RememberPlayed, CollectRingingNotes
//   timed judge    JudgeFrame, IsLateDetectionOpen, FailNotesInWindow
//   waiting judge  JudgeNotes, PickCurrentNote, BuildStepQueue, JudgeStep
#include "game/play/NoteJudge.h"

#include <algorithm>

#include "game/play/NoteClassification.h"
#include "game/play/NoteDetectionView.h"
#include "game/play/SongData.h"

namespace {

int32_t TechniqueOf(const TQGem& gem) {
    return gem.noteRecord != nullptr ? TQClassifyTechnique(*gem.noteRecord) : kTechniqueNone;
}

// False without a view or before the gem was registered. It asks the input the record was
// registered under, not the current setting, since an index only has a meaning in its own matcher.
bool RecordActive(INoteDetectionView* view, const TQGem& gem) {
    return view != nullptr && gem.matcherRecordIndex >= 0 &&
           view->IsRecordActive(gem.matcherInput, gem.matcherRecordIndex);
}

}  // namespace

TQNoteJudge::TQNoteJudge(TQNoteList& notes, const TQSongData& chart, ITQJudgeHooks& hooks)
    : m_notes(notes), m_chart(chart), m_hooks(hooks) {}

void TQNoteJudge::Reset() {
    m_playedCount = 0;
    m_playedNext = 0;
    m_lastJudgedTime = -1.0f;
    m_inWindow = false;
    m_lastResult = false;
    m_earliestPassedNoteTime = -1.0f;
    skipRequest = false;
    audioFrozen = false;
}

// ---- Queries

void TQNoteJudge::BuildQuery(const TQGem& gem, TQNoteQuery& query) const {
    TQFillNoteQuery(gem, settings.inputCode, query);
    query.matcherRecord = gem.matcherRecordIndex;
    if (gem.isChord) CollectRingingNotes(gem, query.ringing);
}

// ---- What rings into a chord

void TQNoteJudge::RememberPlayed(const TQGem& gem) {
    PlayedNote played;
    played.time = gem.noteTime;
    const TQChartNote* note = gem.noteRecord;
    // A negative template turns into a huge size_t and fails the bound, so one comparison covers
    // both ends. A chord without a usable template and an "other" gem are not remembered.
    if (gem.isChord && note != nullptr &&
        size_t(note->chordTemplate) < m_chart.chordTemplates.size())
        TQChordPitches(m_chart.chordTemplates[size_t(note->chordTemplate)], settings.instrument,
                       played.pitches);
    else if (gem.isSingleNote)
        played.pitches[0] = gem.expectedNote;
    else
        return;
    m_played[m_playedNext] = played;
    m_playedNext = (m_playedNext + 1) % kPlayedKept;
    m_playedCount = std::min(m_playedCount + 1, kPlayedKept);
}

void TQNoteJudge::CollectRingingNotes(const TQGem& gem, TQRingingNotes& ringing) const {
    ringing = TQRingingNotes();
    // The newest notes before the gem, whatever order they were judged in.
    const PlayedNote* before[kPlayedKept] = {};
    int32_t found = 0;
    for (int32_t i = 0; i < m_playedCount; ++i) {
        const PlayedNote& played = m_played[i];
        if (played.time < gem.noteTime && played.time >= gem.noteTime - kRingingSeconds)
            before[found++] = &played;
    }
    // Newest first; an insertion sort over at most kPlayedKept (std::sort's
    // own for so few, whose unrolled tail GCC 12 took for a read past the
    // array in optimised builds).
    for (int32_t i = 1; i < found; ++i) {
        const PlayedNote* note = before[i];
        int32_t at = i;
        // Shifts earlier times back: 9.2, 9.6, 9.4 becomes 9.6, 9.2, 9.4 and then 9.6, 9.4, 9.2.
        // Only the first kRingingNotesBack of them reach the ringing set.
        for (; at > 0 && before[at - 1]->time < note->time; --at) before[at] = before[at - 1];
        before[at] = note;
    }
    for (int32_t i = 0; i < std::min(found, kRingingNotesBack); ++i)
        for (int32_t pitch : before[i]->pitches) ringing.Add(pitch);
}

void TQNoteJudge::Register(TQGem& gem) {
    TQNoteQuery query;
    BuildQuery(gem, query);
    // An inactive record may already serve another gem: never reset it.
    query.matcherRecord = -1;
    if (gem.isChord && gem.noteRecord != nullptr &&
        size_t(gem.noteRecord->chordTemplate) < m_chart.chordTemplates.size()) {
        query.RegisterChord(settings.instrument,
                            m_chart.chordTemplates[size_t(gem.noteRecord->chordTemplate)]);
    } else {
        query.isChord = 0;
        query.RegisterSingle();
    }
    // If the index is still -1 here, RecordActive keeps answering false and the next DetectNote
    // registers the gem again.
    gem.matcherRecordIndex = query.matcherRecord;
    gem.matcherInput = settings.inputCode;
}

// The hook may settle the answer without audio: a negative value means ask the detector, 1 is a
// hit and any other value is no hit. Registration happens on demand and again once the record has
// gone inactive. The query is built after it so that it carries the new record index.
bool TQNoteJudge::DetectNote(TQGem& gem) {
    const int32_t known = m_hooks.DetectWithoutDetector(gem);
    if (known >= 0) return known == 1;
    if (!RecordActive(GetNoteDetectionView(), gem)) Register(gem);
    TQNoteQuery query;
    BuildQuery(gem, query);
    return query.Evaluate(settings.instrument, m_chart);
}

// ---- Timed judge

bool TQNoteJudge::IsLateDetectionOpen(const TQGem& gem, float t) const {
    if (gem.isDone || gem.isHit || settings.autoPlay || !(t > gem.expireTime)) return false;
    if (t > gem.expireTime + kLateDetectionLimit) return false;
    // An attack late in the window shows in the frames analysed after it:
    // the gem waits until the detector has heard that far past its end.
    INoteDetectionView* view = GetNoteDetectionView();
    // With expiry at 10.15 and the clock at 10.12, a late attack may still turn up, so the gem
    // stays open. A view that answers -1 holds it open up to kLateDetectionLimit; without a view
    // it closes at expiry.
    return view != nullptr && view->GetAnalysisClock(settings.inputCode) <
                                  double(gem.expireTime) + double(kAttackConfirmation);
}

void TQNoteJudge::MarkHit(TQGem& gem, float t, bool result) {
    // Remembered only on the first mark, before isHit is set: a skip can mark a gem that was
    // already hit, which would otherwise enter the played notes twice.
    if (!gem.isHit) RememberPlayed(gem);
    gem.isHit = true;
    gem.isJudged = true;
    gem.hitTime = t;
    gem.hitResult = result;
}

// isDone is what keeps JudgeFrame from booking the gem again while it stays in its window: a plain
// sustain of 2 seconds is booked near its start, but its technique events run on to its end. Only
// a miss starts the late-play watch.
void TQNoteJudge::FinishGem(TQGem& gem, bool hit) {
    gem.isDone = true;
    if (hit) {
        m_hooks.ShowHitNote(gem);
        m_hooks.BookNoteResult(true, gem);
        m_lastResult = true;
    } else {
        m_hooks.ShowMissedNote(gem);
        m_hooks.BookNoteResult(false, gem);
        m_lastResult = false;
        m_hooks.StartLatePlayWatch(gem);
    }
}

// Takes each gem through detection, technique events and booking in this order, so a hit found in
// a frame can be booked in the same frame. lateOpen is read once per gem and serves both the
// detection and the expiry test, so the two agree.
void TQNoteJudge::JudgeFrame(float t) {
    if (settings.dynamicDifficulty && !settings.autoPlay) m_hooks.ProbeDifficulty(t);
    INoteDetectionView* view = GetNoteDetectionView();
    m_inWindow = false;
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        TQGem* gem = m_notes.At(slot);
        if (gem == nullptr || !gem->IsJudgeable() || gem->isSkipped) continue;
        const bool lateOpen = IsLateDetectionOpen(*gem, t);
        if (gem->IsInWindow(t) || lateOpen) {
            m_inWindow = true;
            if (!gem->isHit && (gem->IsInDetectRange(t) || lateOpen)) {
                // Under auto-play no matcher is asked at all.
                const bool detected = !settings.autoPlay && DetectNote(*gem);
                ++gem->detectAttempts;
                if (detected || (settings.autoPlay && t >= gem->noteTime)) {
                    MarkHit(*gem, t, true);
                    if (RecordActive(view, *gem))
                        view->MarkRecordJudged(gem->matcherInput, gem->matcherRecordIndex);
                    m_hooks.RecordHit(*gem);
                }
            }
            m_hooks.UpdateTechniqueEvents(*gem);
        } else {
            m_hooks.EndTechniqueEvents(*gem);
        }
        // A gem whose late detection is still open waits for the detector;
        // booking it on expiry would miss a note that is only being analysed.
        if (!gem->isDone &&
            ((t >= gem->holdUntilTime && gem->isHit) || (t > gem->expireTime && !lateOpen))) {
            // An early hit waits for holdUntilTime: struck at 9.92, a note at 10.0 is booked in
            // the first frame from 10.0 on. Auto-play counts an expired gem as hit too, for a
            // frame step that jumped over the whole window; MarkHit then fills the hit fields
            // before the booking.
            const bool hit = gem->isHit || settings.autoPlay;
            if (hit && !gem->isHit) MarkHit(*gem, t, true);
            FinishGem(*gem, hit);
        }
    }
    m_lastJudgedTime = t;
}

// Books a miss at once for the unhit gems whose detection range holds t. It does not go through
// FinishGem, so m_lastResult stays as it was and no late-play watch starts.
void TQNoteJudge::FailNotesInWindow(float t) {
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        TQGem* gem = m_notes.At(slot);
        if (gem == nullptr || !gem->IsJudgeable() || gem->isSkipped || gem->isHit || gem->isDone)
            continue;
        if (!gem->IsInDetectRange(t)) continue;
        gem->isDone = true;
        m_hooks.ShowMissedNote(*gem);
        m_hooks.BookNoteResult(false, *gem);
    }
}

// ---- Waiting judge

TQGem* TQNoteJudge::PickCurrentNote() const {
    TQGem* earliest = nullptr;
    float earliestTime = 10000.0f;
    for (size_t slot = 0; slot < m_notes.SlotCount(); ++slot) {
        TQGem* gem = m_notes.At(slot);
        if (gem == nullptr || !gem->IsJudgeable() || gem->isSkipped) continue;
        // A forced gem wins at once, whatever its time. Otherwise the earliest note wins, and of
        // equal times the lower slot. isDone plays no part: a booked gem stays a candidate until
        // its technique has ended.
        if (gem->isForcedCurrent) return gem;
        if (!gem->techniqueEnded && gem->noteTime < earliestTime) {
            earliest = gem;
            earliestTime = gem->noteTime;
        }
    }
    return earliest;
}

// The judge tries the steps front to back, so the attack must come before the bend or slide. Plain
// notes, chords without a technique, slaps, plucks and "other" gems take the default, a single
// check.
void TQNoteJudge::BuildStepQueue(TQGem& gem) {
    gem.sustainEffectActive = false;
    gem.stepQueue.clear();
    const bool sustained = gem.noteRecord != nullptr && gem.noteRecord->sustain > 0.0f;
    switch (TechniqueOf(gem)) {
        case kTechniqueSlide:
            gem.stepQueue = {kStepAttackAndSustain, kStepSlide};
            break;
        case kTechniqueBend:
            gem.stepQueue = {kStepAttackAndSustain, kStepBend};
            break;
        case kTechniqueTremolo:
        case kTechniqueSustain:
            gem.stepQueue = {kStepAttackAndSustain};
            break;
        case kTechniqueFretHandMute:
        case kTechniqueHarmonic:
        case kTechniquePalmMute:
        case kTechniqueHammerOn:
        case kTechniquePullOff:
            gem.stepQueue = {sustained ? kStepAttackAndSustain : kStepSingleCheck};
            break;
        default:
            gem.stepQueue = {kStepSingleCheck};
            break;
    }
}

// For the same chord as last time, a detection counts only if its strength reaches the threshold
// left by the last accepted one. After a match of strength 80, that chord is turned down below 80
// times kRestrikeFactor, less the decay since. A different chord is accepted at any strength and
// becomes the new reference; if it is not detected, the threshold is cleared.
bool TQNoteJudge::CheckChordRestrike(const TQGem& gem, bool detected) {
    if (!m_restrikeEnabled) return detected;
    const int32_t chord = gem.noteRecord != nullptr ? gem.noteRecord->chordTemplate : -1;
    INoteDetectionView* view = GetNoteDetectionView();
    const float strength = view != nullptr ? view->GetChordStrength(settings.inputCode) : 0.0f;
    if (chord == m_restrikeChord) {
        if (detected && m_restrikeThreshold > strength) detected = false;
    } else if (!detected) {
        m_restrikeThreshold = 0.0f;
    } else {
        m_restrikeChord = chord;
    }
    if (detected) m_restrikeThreshold = strength * kRestrikeFactor;
    return detected;
}

void TQNoteJudge::EnableRestrikeGuard() {
    m_restrikeEnabled = true;
    m_restrikeChord = -1;
    m_restrikeThreshold = 0.0f;
}

bool TQNoteJudge::PassesTechniqueTest(TQGem& gem, int32_t step, bool waiting) {
    INoteDetectionView* view = GetNoteDetectionView();
    if (view == nullptr) return false;
    const int32_t input = settings.inputCode;
    const int32_t record = gem.matcherRecordIndex;
    const bool active = RecordActive(view, gem);
    const bool flagA = active && view->GetTechniqueFlag(input, record);
    const bool flagB = active && view->GetFlagB(input, record);
    const TQChartNote* note = gem.noteRecord;
    auto plainSingle = [&] {
        // While waiting, the note heard right now decides, whatever the window. Otherwise it must
        // be heard in the attack window, which leaves the sustain out.
        if (waiting) return view->GetHeardNote(input) == gem.expectedNote;
        return view->CheckNoteInWindow(input, gem.expectedNote, gem.sequenceNumber,
                                       gem.noteTime + gem.earlyOffset,
                                       gem.noteTime + gem.lateOffset);
    };
    switch (TechniqueOf(gem)) {
        case kTechniqueNone:
            if (gem.isChord && note != nullptr &&
                size_t(note->chordTemplate) < m_chart.chordTemplates.size()) {
                int32_t pitches[kChartStringCount];
                TQChordPitches(m_chart.chordTemplates[size_t(note->chordTemplate)],
                               settings.instrument, pitches);
                TQRingingNotes ringing;
                CollectRingingNotes(gem, ringing);
                return CheckChordRestrike(gem, view->MatchChord(input, pitches,
                                                                note->anyNoteChord != 0, -1.0f,
                                                                -1.0f, ringing));
            }
            if (gem.isOtherGem) return true;
            return plainSingle();
        case kTechniqueFretHandMute:
            return true;
        case kTechniqueTremolo:
        case kTechniqueSustain:
            return step != kStepAttackAndSustain || flagB;
        case kTechniqueHarmonic:
            return step != kStepSingleCheck ||
                   view->IsPitchDetected(input, gem.isOpenString ? 0 : gem.fret, note->string);
        case kTechniquePalmMute:
            return step != kStepSingleCheck || view->IsPalmMuteDetected(input, gem.expectedNote);
        case kTechniqueSlide:
            // For slides and bends the first flag answers the attack step and the second flag the
            // step that follows.
            if (step == kStepAttackAndSustain) return flagA;
            if (step == kStepSlide) return flagB;
            return true;
        case kTechniqueBend:
            if (step == kStepAttackAndSustain) return flagA;
            if (step == kStepBend) return flagB;
            return true;
        case kTechniqueHammerOn:
        case kTechniquePullOff:
            if (step == kStepAttackAndSustain || step == kStepBend) return flagB;
            if (step == kStepSingleCheck) return plainSingle();
            return true;
        case kTechniqueSlap:
        case kTechniquePluck:
            return step != kStepSingleCheck ||
                   view->IsSlapOrPluckDetected(input, note->string, gem.expectedNote);
        default:
            return false;
    }
}

void TQNoteJudge::JudgeStep(TQGem& gem, float t, bool waiting) {
    if (gem.stepQueue.empty()) return;
    INoteDetectionView* view = GetNoteDetectionView();
    if (!gem.isOtherGem && !RecordActive(view, gem)) {
        Register(gem);
        if (RecordActive(view, gem))
            view->MarkRecordInUse(gem.matcherInput, gem.matcherRecordIndex);
    }
    const int32_t step = gem.stepQueue.front();
    const bool expired = t > gem.expireTime;
    // A slide step waits until the gem has expired: for a note at 10.0 with sustain 2.0 and
    // offsets of 0.15, the attack can pass from 9.85 but the slide only after 12.15. The other
    // steps open with the window and are open again after expiry, so a waiting song can still be
    // answered.
    const bool eligible =
        step == kStepSlide ? expired : (gem.IsInWindow(t) && gem.IsInDetectRange(t)) || expired;
    if (!eligible) return;
    // Noted before the technique test, so the gem counts whether or not it passes. A negative
    // value means none yet and has to be replaced, since min() would keep it.
    if (audioFrozen) {
        m_earliestPassedNoteTime = m_earliestPassedNoteTime < 0.0f
                                       ? gem.noteTime
                                       : std::min(m_earliestPassedNoteTime, gem.noteTime);
    }
    if (!settings.waitingAutoPlay && !PassesTechniqueTest(gem, step, waiting)) return;
    gem.stepQueue.erase(gem.stepQueue.begin());
    if (gem.stepQueue.empty()) MarkHit(gem, t, true);
    if (RecordActive(view, gem)) view->MarkRecordJudged(gem.matcherInput, gem.matcherRecordIndex);
}

// An attack step stalls from the end of the attack window, at 10.15 for a note at 10.0 with late
// offset 0.15; any other step stalls only after expireTime. Even with no step left, a sustained
// note stalls between the end of the attack window and the end of its sustain while
// sustainEffectActive is off.
bool TQNoteJudge::Stalls(const TQGem& gem, float t) const {
    const float lateEnd = gem.noteTime + gem.lateOffset;
    if (!gem.stepQueue.empty()) {
        const int32_t front = gem.stepQueue.front();
        if (front == kStepAttackAndSustain && t >= lateEnd) return true;
        if (front != kStepAttackAndSustain && t > gem.expireTime) return true;
    }
    const float sustain = gem.Sustain();
    return sustain > 0.0f && lateEnd <= t && t < gem.noteTime + sustain && !gem.sustainEffectActive;
}

void TQNoteJudge::JudgeNotes(float t, bool& waiting, int32_t& unfreeze, float frameDelta) {
    const bool wasWaiting = waiting;
    bool stall = false;
    // Another pass follows only when a forced gem lost that mark during the pass while the audio
    // was frozen, so that the next gem is looked at in the same frame.
    for (int32_t iteration = 0; iteration < kMaxWaitingIterations; ++iteration) {
        stall = false;
        TQGem* current = PickCurrentNote();
        if (current == nullptr) break;
        const bool repeatable = audioFrozen && current->isForcedCurrent;
        // An unforced gem gets its steps afresh on each pass; a forced one keeps those it has
        // left, so its progress lasts from frame to frame.
        if (!current->techniqueEnded && !current->isForcedCurrent) BuildStepQueue(*current);
        JudgeStep(*current, t, wasWaiting);
        stall = Stalls(*current, t);
        if (stall && skipRequest) {
            // A skipped note is let go without a booking: it changes no
            // counter, accuracy or score.
            current->isDone = true;
            MarkHit(*current, t, current->hitResult);
            current->isHit = true;
            if (!current->stepQueue.empty()) {
                current->stepQueue.clear();
                current->hitResult = false;
            }
            current->techniqueEnded = true;
            skipRequest = false;
            stall = false;
        }
        const bool forcedLive = current->isForcedCurrent && !current->techniqueEnded;
        if (forcedLive && audioFrozen) m_hooks.ShowFretHint(*current);
        if (forcedLive && current->windowOpenTime < t) {
            // An empty queue means that no step is left to pass; isDone then holds the booking to
            // one while the gem stays current.
            if (current->stepQueue.empty() && !current->isDone) {
                current->isDone = true;
                m_hooks.ShowHitNote(*current);
                m_hooks.BookNoteResult(true, *current);
            }
            m_hooks.UpdateTechniqueEvents(*current);
            const bool unsustainedAhead = current->Sustain() <= 0.0f && t < current->noteTime;
            if (current->stepQueue.empty() && !current->IsInWindow(t) && !unsustainedAhead)
                m_hooks.EndTechniqueEvents(*current);
        }
        if (m_restrikeEnabled && m_restrikeThreshold > 0.0f)
            m_restrikeThreshold -= kRestrikeDecayPerSecond * frameDelta;
        if (current->isForcedCurrent && current->techniqueEnded && !stall) {
            current->sustainEffectActive = false;
            TQNoteQuery query;
            query.matcherRecord = current->matcherRecordIndex;
            query.inputCode = current->matcherInput;
            query.ReleaseMatcherRecord();
            // The record has been given back, so the index is dropped with it and the gem no
            // longer asks that record.
            current->matcherRecordIndex = -1;
        }
        if (!(repeatable && !current->isForcedCurrent)) break;
    }
    // Only a change of state acts: the first stalling frame freezes the audio, and the first one
    // without a stall ends the wait. audioFrozen is left set at that point, and unfreeze carries
    // the deferred request to the caller. Having no current gem counts as no stall.
    if (!wasWaiting && stall) {
        waiting = true;
        audioFrozen = true;
        m_hooks.FreezeSongAudio();
    } else if (wasWaiting && !stall) {
        waiting = false;
        unfreeze = kDeferredUnfreeze;
    }
}
