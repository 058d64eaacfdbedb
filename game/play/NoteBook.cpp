/*
 * Books each judged note of a song into running totals, the state of its phrase iteration, the
 * score, the streak and the chord and technique tallies, and publishes the results as properties
 * and events on a game entity. BookNoteResult drives this for one note and reaches AddNoteScore
 * through a hook, so the hook's implementation decides how a note scores. UpdatePhraseInstance
 * follows the song time and moves the current iteration forward, while DisplayScore collects bonus
 * points requested through an entity property. The chart and the per-iteration states live in the
 * shared progress object, not in the book.
 */
#include "game/play/NoteBook.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteClassification.h"
#include "game/play/PlayPorts.h"
#include "game/play/SongData.h"

namespace {

// Accuracies are floored to hundredths, never rounded.
float FloorHundredths(float value) {
    // Two hits out of three give 0.66, and 0.999 gives 0.99, so 1.00 appears only when nothing was
    // missed.
    return std::floor(value * 100.0f) / 100.0f;
}

}  // namespace

void TQMarkPhraseIterationSettled(TQArrangementProgress& progress, int32_t iteration) {
    progress.SettleIteration(iteration);
}

TQNoteBook::TQNoteBook(TQArrangementProgress& progress, ITQGameEntityPort& entity,
                       ITQBookingHooks& hooks)
    : m_progress(progress), m_entity(entity), m_hooks(hooks) {}

// The iteration goes to -1 so that the next UpdatePhraseInstance looks at iteration 0. The
// progress object's states are not touched, and nothing is published.
void TQNoteBook::Reset() {
    countedHits = countedMisses = countedAccuracy = 0.0f;
    allHits = allMisses = allAccuracy = 0.0f;
    rawNoteScore = hitNoteCount = shownNoteScore = bonusScore = totalScore = 0.0;
    streak = longestStreak = 0;
    currentIteration = currentPhrase = -1;
}

// The current iteration and phrase are not copied, so the book keeps its own place in the song.
// The entity's properties are not updated either.
void TQNoteBook::CopyCountersFrom(const TQNoteBook& other) {
    countedHits = other.countedHits;
    countedMisses = other.countedMisses;
    countedAccuracy = other.countedAccuracy;
    allHits = other.allHits;
    allMisses = other.allMisses;
    allAccuracy = other.allAccuracy;
    rawNoteScore = other.rawNoteScore;
    hitNoteCount = other.hitNoteCount;
    shownNoteScore = other.shownNoteScore;
    bonusScore = other.bonusScore;
    totalScore = other.totalScore;
    streak = other.streak;
    longestStreak = other.longestStreak;
}

// Runs from -100 at the early edge of the window through 0 on time to 100 at the late edge. With
// an early offset of -0.05, a hit 0.025 early gives -50.
float TQNoteBook::TimingPercent(const TQGem& gem) {
    // The min and max keep the lower bound at or below zero and the upper at or above it, since
    // std::clamp needs ordered bounds. A negative d therefore implies a nonzero early offset to
    // divide by.
    const float d = std::clamp(gem.hitTime - gem.noteTime, std::min(gem.earlyOffset, 0.0f),
                               std::max(gem.lateOffset, 0.0f));
    if (d < 0.0f) return std::max(100.0f * d / std::fabs(gem.earlyOffset), -100.0f);
    // A window without a late side puts every hit on time.
    if (gem.lateOffset == 0.0f) return 0.0f;
    return std::min(100.0f * d / std::fabs(gem.lateOffset), 100.0f);
}

void TQNoteBook::BookNoteResult(bool hit, const TQGem& gem) {
    const TQChartNote* note = gem.noteRecord;
    // A note without a record or a valid iteration is dropped before any counter changes, so it
    // affects neither score nor streak and sends no event.
    if (note == nullptr || note->iteration < 0 ||
        size_t(note->iteration) >= m_progress.iterationStates.size())
        return;
    const int32_t i = note->iteration;
    TQPhraseIterationState& s = m_progress.iterationStates[size_t(i)];
    const bool counted = note->uncounted == 0;
    if (hit) {
        if (counted) {
            ++s.countedHits;
            countedHits += 1.0f;
        }
        ++s.allHits;
        allHits += 1.0f;
    } else {
        if (counted) {
            ++s.countedMisses;
            countedMisses += 1.0f;
        }
        ++s.allMisses;
        allMisses += 1.0f;
    }
    // Only uncounted notes booked so far: nothing to divide yet.
    if (countedHits + countedMisses > 0.0f)
        countedAccuracy = countedHits / (countedHits + countedMisses);
    // Needs no guard: one of the two counts was raised just above.
    allAccuracy = allHits / (allHits + allMisses);

    const uint32_t judged = s.countedHits + s.countedMisses;
    // Capped at the iteration's note count, so surplus results cannot push the best case below
    // what is reachable.
    const uint32_t f = s.noteCount > 0 ? std::min(judged, uint32_t(s.noteCount)) : 0;
    // With nothing judged, the bounds span the whole range from 0 to 1 and can only close in from
    // there.
    if (f == 0) {
        s.accuracy = 1.0f;
        s.bestAccuracy = 1.0f;
        s.worstAccuracy = 0.0f;
    } else {
        const float h = float(s.countedHits);
        const float n = float(s.noteCount);
        // With 8 notes, 3 hits and 1 miss, accuracy is 3/4 = 0.75. The best case, all remaining
        // notes hit, is 7/8, stored as 0.87; the worst, all missed, is 3/8, stored as 0.37.
        s.accuracy = FloorHundredths(h / float(f));
        const float best = (h + n - float(f)) / n;
        if (best < s.bestAccuracy) s.bestAccuracy = FloorHundredths(best);
        const float worst = h / n;
        if (worst > s.worstAccuracy) s.worstAccuracy = FloorHundredths(worst);
    }

    m_hooks.ApplyFixedLevel();
    m_hooks.UpdatePhraseLevels(i);
    // The bounds meet at the latest when all the iteration's notes are judged, as both are then
    // hits over notes. This test follows the level hooks, which run after the new accuracies are
    // stored.
    if (!m_hooks.IsDynamicDifficultyEnabled() && s.worstAccuracy == s.bestAccuracy)
        TQMarkPhraseIterationSettled(m_progress, i);

    m_entity.SetFloatProperty(kIterationAccuracyProperty, s.accuracy);
    m_entity.SetFloatProperty(kIterationBestAccuracyProperty, s.bestAccuracy);
    m_entity.SetFloatProperty(kIterationWorstAccuracyProperty, s.worstAccuracy);

    // Runs before the streak is updated, so the hook sees the streak as it stood before this note.
    m_hooks.UpdateNoteState(*this, hit, gem);
    m_hooks.RecordReplayProgress(songTime);

    // The streak counts what the player sees as notes: single notes and
    // chords, counted for accuracy or not.
    if (gem.isChord || gem.isSingleNote) {
        streak = hit ? streak + 1 : 0;
        longestStreak = std::max(longestStreak, streak);
    }

    // Outside the song state only the events are held back; the counts, score and streak above
    // have already changed.
    if (inSongState && (gem.isChord || gem.isSingleNote)) {
        TQEventArgs arguments;
        if (gem.isChord && hit) {
            // A chord hit sends two arguments, or four when judged. The order matters, as the
            // values carry no names here.
            arguments.Bool(gem.isJudged).Bool(gem.chordVariant);
            if (gem.isJudged) arguments.Float(TimingPercent(gem)).Bool(false);
            m_entity.SendEvent("OnChordSuccess", &arguments);
        } else if (hit) {
            arguments.Bool(gem.isJudged);
            if (gem.isJudged) arguments.Float(TimingPercent(gem)).Bool(TQHasTechnique(*note));
            m_entity.SendEvent("OnNoteSuccess", &arguments);
        } else {
            m_entity.SendEvent(gem.isChord ? "OnChordFail" : "OnNoteFail", nullptr);
        }
    }

    if (gem.isChord) {
        if (hit)
            m_progress.CountChordHit(note->chordTemplate);
        else
            m_progress.CountChordMiss(note->chordTemplate);
    }
    // Separate from the chord tally, so a chord with a technique counts in both.
    if (TQHasTechnique(*note)) {
        const int32_t kind = TQClassifyTechnique(*note);
        if (hit)
            m_progress.CountTechniqueHit(kind);
        else
            m_progress.CountTechniqueMiss(kind);
    }
}

void ITQBookingHooks::UpdateNoteState(TQNoteBook& book, bool hit, const TQGem& gem) {
    book.AddNoteScore(hit, gem);
}

// Also runs on a miss, which adds nothing but still recomputes and publishes the total.
void TQNoteBook::AddNoteScore(bool hit, const TQGem& gem) {
    const TQSongData& chart = *m_progress.chart;
    if (hit && gem.noteRecord != nullptr) {
        const int32_t p = gem.noteRecord->phrase;
        if (p >= 0 && size_t(p) < chart.phrases.size() &&
            size_t(p) < m_progress.phraseStates.size()) {
            // Levels count from 0, hence the added ones: level 1 in a phrase whose top is 3 earns
            // 2/4, half of the chart's score per note.
            const double level = m_progress.phraseStates[size_t(p)].currentLevel;
            const double top = chart.phrases[size_t(p)].maxDifficulty;
            rawNoteScore += scoreScale * ((level + 1.0) / (top + 1.0) * chart.scorePerNote);
        }
        // Counted even when the phrase index is out of range and no score was added.
        hitNoteCount += 1.0;
    }
    // The shown score is worked in single precision, as the UI has always
    // shown it: a partial point counts as a whole one, up to the cap.
    const float raw = float(rawNoteScore);
    // 12 stays 12, while 12.25 becomes floor(13.25) = 13. The cap below limits only the shown
    // score, and the bonus is added on top of it.
    const float whole = raw == std::floor(raw) ? raw : std::floor(float(raw + 1.0f));
    const float cap = float(scoreScale * chart.maxScore);
    shownNoteScore = double(std::min(whole, cap));
    totalScore = shownNoteScore + bonusScore;
    m_entity.SetDoubleProperty(kTotalScoreProperty, totalScore);
}

// The property acts as a request slot in which zero means no request. It is reset before the event
// goes out, so one request is paid once.
void TQNoteBook::DisplayScore() {
    const double value = m_entity.ReadDoubleProperty(kBonusRequestProperty);
    if (value == 0.0) return;
    m_entity.ResetProperty(kBonusRequestProperty);
    bonusScore += scoreScale * value;
    totalScore = bonusScore + shownNoteScore;
    m_entity.SetDoubleProperty(kTotalScoreProperty, totalScore);
    m_entity.SendEvent("DisplayScore", nullptr);
}

// Moves on by one iteration per call at most, so after a jump in time it takes several calls to
// catch up. Once the last iteration is current, it returns without publishing.
void TQNoteBook::UpdatePhraseInstance(float t) {
    const TQSongData& chart = *m_progress.chart;
    const int32_t n = currentIteration + 1;
    if (size_t(n) >= chart.phraseIterations.size()) return;
    const bool advance = t >= chart.phraseIterations[size_t(n)].startTime;
    if (advance) {
        // Sent before the new values are published, so a listener still reads the old iteration's
        // properties. The start event follows the publishing and finds the new ones. The end event
        // also precedes iteration 0.
        m_entity.SendEvent("OnEndOfPhraseInstance", nullptr);
        currentIteration = n;
        currentPhrase = chart.phraseIterations[size_t(n)].phrase;
    }
    PublishIteration();
    if (advance) m_entity.SendEvent("OnStartOfPhraseInstance", nullptr);
}

void TQNoteBook::PublishIteration() {
    const TQSongData& chart = *m_progress.chart;
    m_entity.SetIntProperty(kCurrentIterationProperty, currentIteration);
    m_entity.SetIntProperty(kCurrentPhraseProperty, currentPhrase);
    if (currentPhrase >= 0 && size_t(currentPhrase) < chart.phrases.size()) {
        // The length is bounded because a name may fill its whole field without a terminator; the
        // string copy supplies one.
        const char* name = chart.phrases[size_t(currentPhrase)].name;
        m_entity.SetStringProperty(kCurrentPhraseNameProperty,
                                   std::string(name, strnlen(name, kChartNameSize)).c_str());
    }
    if (currentIteration >= 0 && size_t(currentIteration) < m_progress.iterationStates.size()) {
        m_entity.SetIntProperty(kCurrentIterationLevelProperty,
                                m_progress.iterationStates[size_t(currentIteration)].level);
        if (currentPhrase >= 0 && size_t(currentPhrase) < chart.phrases.size())
            m_entity.SetIntProperty(kCurrentPhraseMaxLevelProperty,
                                    chart.phrases[size_t(currentPhrase)].maxDifficulty);
    }
    // The first iteration has no predecessor, so -1 is published in place of a level.
    const int32_t previous =
        currentIteration >= 1 ? m_progress.iterationStates[size_t(currentIteration - 1)].level : -1;
    m_entity.SetIntProperty(kPreviousIterationLevelProperty, previous);
}
