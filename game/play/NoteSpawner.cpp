/*
 * Turns the chart into live gems and a current hand anchor for a moving span of song time.
 * SpawnNotes walks the phrase iterations that overlap the span, reads each at its own difficulty
 * level and attaches every new gem to the highway before the note list takes it. UpdateAnchors
 * rebuilds the anchor spans shown on the highway and then chooses the current anchor, with a lead
 * or by nearest start. Both choices search a sorted index that points into the chart's anchor
 * vectors, so those vectors must stay in place while the index is in use.
 */
#include "game/play/NoteSpawner.h"

#include <algorithm>
#include <limits>

#include "game/play/ArrangementProgress.h"
#include "game/play/NoteClassification.h"
#include "game/play/PhraseLevels.h"
#include "game/play/SongData.h"

namespace {

// Bounds the starts ChooseWithLead accepts: the fallback to the earliest anchor may lie exactly on
// the limit, while a next anchor must lie below it.
constexpr float kAnchorSearchLimit = 10000.0f;

}  // namespace

// First of three steps: mark everything stale, Refresh each span still wanted, then RemoveStale
// drops the rest. Entries that survive are updated in place.
void TQAnchorList::MarkAllStale() {
    for (Anchor& anchor : m_anchors) anchor.stale = true;
}

void TQAnchorList::Refresh(const TQAnchorSpan& span) {
    for (Anchor& anchor : m_anchors) {
        // Fret and start time identify an entry, the end does not: a span on fret 5 from 10 to 12
        // that grows to 14 updates its entry and adds no second one. Exact float comparison works
        // because the start is copied unchanged from the chart.
        if (anchor.span.fret == span.fret && anchor.span.startTime == span.startTime) {
            anchor.span = span;
            anchor.stale = false;
            return;
        }
    }
    m_anchors.push_back({span, false});
}

void TQAnchorList::RemoveStale() {
    m_anchors.erase(std::remove_if(m_anchors.begin(), m_anchors.end(),
                                   [](const Anchor& anchor) { return anchor.stale; }),
                    m_anchors.end());
}

// The chart, progress, note list, highway and iteration counter are held by reference and must
// outlive the spawner. The counter is read afresh at each use, so it must be the live variable and
// not a temporary. A null levels pointer is allowed and selects the fallbacks below.
TQNoteSpawner::TQNoteSpawner(const TQSongData& chart, TQArrangementProgress& progress,
                             TQNoteList& notes, ITQHighwayPort& highway,
                             const TQPhraseLevels* levels, const int32_t& currentIteration)
    : m_chart(chart),
      m_progress(progress),
      m_notes(notes),
      m_highway(highway),
      m_levels(levels),
      m_currentIteration(currentIteration) {}

// With starts 0, 10 and 20, t = 15 finds the entry at 20 and steps back to index 1; t = 10 also
// gives 1, and t = -1 gives 0. The starts must be ascending. -1 means the chart has no iterations,
// which callers use to skip their loop.
int32_t TQNoteSpawner::IterationAt(float t) const {
    const auto& iterations = m_chart.phraseIterations;
    if (iterations.empty()) return -1;
    // The last iteration starting at or before t; the first when t is earlier.
    auto after = std::upper_bound(
        iterations.begin(), iterations.end(), t,
        [](float time, const TQChartPhraseIteration& it) { return time < it.startTime; });
    return after == iterations.begin() ? 0 : int32_t(after - iterations.begin()) - 1;
}

int32_t TQNoteSpawner::LevelOfIteration(int32_t i) const {
    const int32_t top = int32_t(m_chart.levels.size()) - 1;
    // A negative i becomes a huge size_t, fails the size test and so takes the fixed level.
    int32_t level = size_t(i) < m_progress.iterationStates.size()
                        ? m_progress.iterationStates[size_t(i)].level
                        : FixedLevel();
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // The result is therefore 0 for a chart without levels, and callers must rule that case out
    // before indexing.
    return std::clamp(level, 0, std::max(top, 0));
}

int32_t TQNoteSpawner::FixedLevel() const {
    return m_levels != nullptr ? m_levels->fixedLevel : 0;
}

// Iterations still to come use their cached level. The current one and all before it use the
// current iteration's level: with iteration 3 at level 2, an anchor of iteration 1 counts only if
// it stands in level 2.
int32_t TQNoteSpawner::PlayLevelForAnchors(int32_t iteration) const {
    if (iteration > m_currentIteration)
        return m_levels != nullptr ? m_levels->CachedLevel(iteration) : LevelOfIteration(iteration);
    return LevelOfIteration(m_currentIteration);
}

// ---- Spawning

TQGem* TQNoteSpawner::CreateNoteGem(int32_t level, int32_t index) {
    const TQChartNote& note = m_chart.levels[size_t(level)].notes[size_t(index)];
    uint32_t model = kChordGemModelId;
    // A chord always takes the chord model; a single note for which no model is selected gets no
    // gem.
    if (note.chordTemplate < 0 && !TQSelectNoteModel(note, model)) return nullptr;
    auto gem = std::make_unique<TQGem>();
    gem->Init(note, offsets, m_chart.tuning, guitarClass, octaveUp);
    // Attaching comes before adding, so a gem the highway refuses is destroyed here and never
    // reaches the judge's list.
    if (!m_highway.AttachGem(*gem, model)) return nullptr;
    return m_notes.Add(std::move(gem));
}

// Spawns the notes of the half-open span from t0 to t1; a note exactly at t1 is left to the next
// span. Notes already in `spawned` are passed over, so overlapping spans do not create a second
// gem.
void TQNoteSpawner::SpawnNotes(float t0, float t1) {
    if (t1 < t0 || m_chart.levels.empty()) return;
    spawned.BeginPass(t0);
    const auto& iterations = m_chart.phraseIterations;
    for (int32_t k = IterationAt(t0); k >= 0 && size_t(k) < iterations.size(); ++k) {
        if (iterations[size_t(k)].startTime > t1) break;
        // Clips the iteration to the span. For 10 to 12 with iterations starting at 8 and 11, the
        // first pass covers 10 to 11 and the second 11 to 12, each at its own level. The last
        // iteration runs to the song's end.
        const float s = std::max(iterations[size_t(k)].startTime, t0);
        const float next = size_t(k + 1) < iterations.size() ? iterations[size_t(k + 1)].startTime
                                                             : m_chart.songLength;
        const float e = std::min(next, t1);
        // Written as a negation so that a NaN bound is skipped as well as an empty range.
        if (!(s < e)) continue;
        const int32_t level = LevelOfIteration(k);
        const auto& notes = m_chart.levels[size_t(level)].notes;
        // The binary search and the loop's stop at e both need the level's notes sorted by time.
        auto first =
            std::lower_bound(notes.begin(), notes.end(), s,
                             [](const TQChartNote& n, float time) { return n.time < time; });
        for (auto it = first; it != notes.end() && it->time < e; ++it) {
            const TQChartNote& note = *it;
            // A note counts only under the iteration it is assigned to, even when its time falls
            // inside another's range.
            if (note.iteration != k || note.time < t0 || !(note.time < t1)) continue;
            if (spawned.Contains(&note)) continue;
            if (!HasOwnGem(note)) continue;
            // A note whose gem could not be made is not recorded, so a later pass covering it
            // tries again.
            if (TQGem* gem = CreateNoteGem(level, int32_t(it - notes.begin())))
                spawned.Add(&note, gem);
        }
    }
    // The early returns all come before BeginPass, so every pass begun is also ended.
    spawned.EndPass();
}

// ---- Anchors

void TQNoteSpawner::BuildAnchorList(float t0, float t1) {
    // Must run first: the walk below reads m_latestAnchorEnd, which has one entry per level only
    // once the index is built.
    EnsureAnchorIndex();
    displayList.clear();
    highwayAnchors.MarkAllStale();
    const auto& iterations = m_chart.phraseIterations;
    for (int32_t k = IterationAt(t0); k >= 0 && size_t(k) < iterations.size(); ++k) {
        const TQChartPhraseIteration& iteration = iterations[size_t(k)];
        if (iteration.startTime > t1) break;
        const float e = std::min(iteration.endTime, t1);
        bool open = false;
        TQAnchorSpan span;
        const size_t level = size_t(LevelOfIteration(k));
        const auto& anchors = m_chart.levels[level].anchors;
        // The walk starts at the first anchor ending after the iteration's
        // start: the first whose running latest end passes it.
        const std::vector<float>& latestEnd = m_latestAnchorEnd[level];
        // A NaN iteration start would make the binary search meaningless, so the walk then begins
        // at the first anchor.
        const size_t first =
            iteration.startTime == iteration.startTime
                ? size_t(std::upper_bound(latestEnd.begin(), latestEnd.end(), iteration.startTime) -
                         latestEnd.begin())
                : 0;
        for (size_t a = first; a < anchors.size(); ++a) {
            const TQChartAnchor& anchor = anchors[a];
            // Still needed after the search, since a short anchor can follow a long one: with ends
            // 4, 9, 6 and an iteration starting at 7, the walk begins at the second anchor and the
            // third is skipped here. The break below relies on anchors being in start order.
            if (anchor.endTime <= iteration.startTime) continue;
            if (anchor.startTime >= e) break;
            // Neighbouring anchors on one fret merge into one span: fret 5 from 1 to 2, fret 5
            // from 2 to 4 and fret 7 from 4 to 6 give 1 to 4 and 4 to 6. Merging stops at the
            // iteration's end, as `open` starts false for each.
            if (open && anchor.fret == span.fret) {
                span.endTime = anchor.endTime;
                continue;
            }
            if (open) displayList.push_back(span);
            span = {anchor.fret, anchor.startTime, anchor.endTime};
            open = true;
        }
        if (open) {
            const bool last = size_t(k) + 1 == iterations.size();
            // When the final iteration ends before the song does, its last span is stretched so
            // the highway shows an anchor up to the end.
            if (last && iteration.endTime < m_chart.songLength) span.endTime = m_chart.songLength;
            displayList.push_back(span);
        }
    }
    for (const TQAnchorSpan& span : displayList) highwayAnchors.Refresh(span);
    highwayAnchors.RemoveStale();
}

void TQNoteSpawner::UpdateAnchors(float t0, float t1) {
    // The level test must stay ahead of BuildAnchorList, which indexes the levels with
    // LevelOfIteration's result, 0 even when there are none.
    if (m_chart.levels.empty() || t1 < t0) return;
    BuildAnchorList(t0, t1);
    if (anchorLead > 0.0f)
        ChooseWithLead(t0);
    else
        ChooseNearest(t0);
}

// Rebuilds the index only when the number of levels or of anchors in a level has changed. An edit
// that keeps these counts is not noticed, and the entries hold copies of the start times.
void TQNoteSpawner::EnsureAnchorIndex() {
    const auto& levels = m_chart.levels;
    bool current = m_indexed && m_indexedCounts.size() == levels.size();
    for (size_t l = 0; current && l < levels.size(); ++l)
        current = m_indexedCounts[l] == levels[l].anchors.size();
    if (current) return;

    auto byStart = [](const IndexedAnchor& a, const IndexedAnchor& b) {
        return a.startTime < b.startTime;
    };
    m_indexedCounts.assign(levels.size(), 0);
    m_levelAnchors.resize(levels.size());
    m_latestAnchorEnd.resize(levels.size());
    m_allAnchors.clear();
    for (size_t l = 0; l < levels.size(); ++l) {
        const auto& anchors = levels[l].anchors;
        m_indexedCounts[l] = anchors.size();
        std::vector<IndexedAnchor>& own = m_levelAnchors[l];
        own.clear();
        // A NaN start compares false with every time: no choice ever takes it.
        for (const TQChartAnchor& anchor : anchors)
            if (anchor.startTime == anchor.startTime) own.push_back({anchor.startTime, int32_t(l), &anchor});
        // Stability keeps equal starts in chart order, which the tie rules of ChooseWithLead
        // depend on.
        std::stable_sort(own.begin(), own.end(), byStart);
        std::vector<float>& latestEnd = m_latestAnchorEnd[l];
        latestEnd.clear();
        // A running maximum never decreases, so it can be binary searched even where the ends
        // themselves are out of order: ends 4, 9, 6 are stored as 4, 9, 9.
        float latest = -std::numeric_limits<float>::infinity();
        for (const TQChartAnchor& anchor : anchors) {
            // A NaN end is never skipped: it passes every start.
            latest = anchor.endTime == anchor.endTime
                         ? std::max(latest, anchor.endTime)
                         : std::numeric_limits<float>::infinity();
            latestEnd.push_back(latest);
        }
        m_allAnchors.insert(m_allAnchors.end(), own.begin(), own.end());
    }
    // Stable over the level-by-level concatenation: equal starts stay in
    // level, then index order.
    std::stable_sort(m_allAnchors.begin(), m_allAnchors.end(), byStart);
    // The old entries point to anchors of the previous index, so the filtered list is emptied and
    // marked invalid. It can never hold more than m_allAnchors, so this reserve spares
    // RefreshCountedAnchors any growth during play.
    m_counted.clear();
    m_counted.reserve(m_allAnchors.size());
    m_countedValid = false;

    const auto& iterations = m_chart.phraseIterations;
    // Lets ChooseNearest stop early. A NaN start fails its comparison and clears the flag; the
    // check after the loop covers a lone iteration, which has no neighbour to be compared with.
    m_iterationsSorted = true;
    for (size_t k = 1; k < iterations.size(); ++k)
        m_iterationsSorted = m_iterationsSorted &&
                             iterations[k - 1].startTime <= iterations[k].startTime;
    m_iterationsSorted = m_iterationsSorted &&
                         (iterations.empty() || iterations[0].startTime == iterations[0].startTime);
    m_indexed = true;
}

// Keeps the list of anchors at the level their iteration is played at, and refilters only when
// something that decides those levels has changed: the current iteration, its level, the fixed
// level or the cache revision.
void TQNoteSpawner::RefreshCountedAnchors() {
    CountedKey key;
    key.current = m_currentIteration;
    key.currentLevel = LevelOfIteration(m_currentIteration);
    key.fixedLevel = FixedLevel();
    key.cacheRevision = m_levels != nullptr ? m_levels->CacheRevision() : 0;
    bool same = m_countedValid && key == m_countedKey;
    if (m_levels == nullptr) {
        // Each iteration's own level: compared one by one (the tests' and
        // tools' configuration; the game has phrase levels).
        const size_t n = m_progress.iterationStates.size();
        same = same && m_countedLevels.size() == n;
        if (m_countedLevels.size() != n) m_countedLevels.assign(n, -1);
        // Runs through every iteration even after a difference is found, because it also stores
        // the levels the next call compares with.
        for (size_t i = 0; i < n; ++i) {
            const int32_t level = LevelOfIteration(int32_t(i));
            same = same && m_countedLevels[i] == level;
            m_countedLevels[i] = level;
        }
    }
    if (same) return;
    // Kept in the index's order, into the capacity reserved with it.
    m_counted.clear();
    // An iteration may have anchors in several levels; only those of its play level pass.
    // Filtering in index order leaves the result sorted, so no new sort is needed.
    for (const IndexedAnchor& entry : m_allAnchors)
        if (PlayLevelForAnchors(entry.anchor->iteration) == entry.level) m_counted.push_back(entry);
    m_countedKey = key;
    m_countedValid = true;
}

void TQNoteSpawner::ChooseWithLead(float t) {
    EnsureAnchorIndex();
    RefreshCountedAnchors();
    const std::vector<IndexedAnchor>& counted = m_counted;
    auto before = [](const IndexedAnchor& a, float time) { return a.startTime < time; };
    auto after = [](float time, const IndexedAnchor& a) { return time < a.startTime; };
    // The latest start at or before t, the first in list order of that
    // start; else the earliest start (within the search limit), the last
    // of that start.
    const TQChartAnchor* cur = nullptr;
    // A NaN time cannot be searched for and is treated as lying before every anchor, which leads
    // to the earliest-start fallback.
    auto upTo = t == t ? std::upper_bound(counted.begin(), counted.end(), t, after)
                       : counted.begin();
    if (upTo != counted.begin()) {
        // Steps back to the first of equal starts: for starts 1, 4, 4, 8 and t = 5 the latest
        // start is 4, and the search returns the second entry, not the third.
        cur = std::lower_bound(counted.begin(), upTo, std::prev(upTo)->startTime, before)->anchor;
    } else if (!counted.empty() && counted.front().startTime <= kAnchorSearchLimit) {
        cur = std::prev(std::upper_bound(counted.begin(), counted.end(),
                                         counted.front().startTime, after))
                  ->anchor;
    }
    if (cur == nullptr) {
        ClearCurrentAnchor();
        return;
    }
    // The earliest later start below the search limit, the first of it.
    const TQChartAnchor* next = nullptr;
    auto later = std::upper_bound(counted.begin(), counted.end(), cur->startTime, after);
    if (later != counted.end() && later->startTime < kAnchorSearchLimit) next = later->anchor;

    const TQChartAnchor* chosen = cur;
    if (next != nullptr) {
        // A switch needs the current anchor to have started and its play time to be over, and the
        // next start to be less than the lead away. An upcoming anchor taken by the fallback fails
        // the first test and stays chosen.
        if (cur->startTime <= t && cur->playEndTime <= t && t > next->startTime - anchorLead) {
            // With a lead of 1, a play end of 10 and a next start of 14, the gap of 4 exceeds the
            // lead and the switch comes at 13. With a next start of 10.5 the gap is 0.5, and a
            // blend of 0.5 puts the switch at 10.25, so it never precedes the play end for a blend
            // of 0 or more.
            const float gap = next->startTime - cur->playEndTime;
            const float switchTime = gap > anchorLead ? next->startTime - anchorLead
                                                      : cur->playEndTime + gap * anchorBlend;
            if (t >= switchTime) chosen = next;
        }
    } else if (!(cur->startTime - anchorLead < t)) {
        // Reached only when no later anchor exists: a sole upcoming start that is still a full
        // lead or more away shows no anchor yet. A NaN time ends here too.
        ClearCurrentAnchor();
        return;
    }
    SetCurrentAnchor(chosen->startTime, chosen->fret);
}

void TQNoteSpawner::ChooseNearest(float t) {
    // A song time is a number; a NaN one keeps the hand where it is.
    if (!(t == t)) return;
    EnsureAnchorIndex();
    // The nearest start at or before t over the anchors of one level at or
    // after `from`: the latest start, and of the starts whose distance to t
    // rounds to the same value the first in the level's list.
    const TQChartAnchor* candidate = nullptr;
    float best = 0.0f;
    auto consider = [&](size_t level, bool limited, float from) {
        const std::vector<IndexedAnchor>& own = m_levelAnchors[level];
        auto upTo = std::upper_bound(
            own.begin(), own.end(), t,
            [](float time, const IndexedAnchor& a) { return time < a.startTime; });
        if (upTo == own.begin()) return;
        auto it = std::prev(upTo);
        // The starts are sorted, so if the latest one lies before `from`, all earlier ones do as
        // well.
        if (limited && !(it->startTime >= from)) return;
        const float distance = t - it->startTime;
        const TQChartAnchor* first = it->anchor;
        while (it != own.begin()) {
            --it;
            if ((limited && !(it->startTime >= from)) || t - it->startTime != distance) break;
            // Entries point into one level's anchor vector, so the lower address is the anchor
            // that comes first in the chart's list.
            first = std::min(first, it->anchor);
        }
        // Only a strictly smaller distance replaces the candidate; on a tie the iteration
        // considered first wins.
        if (candidate != nullptr && !(distance < best)) return;
        candidate = first;
        best = distance;
    };
    const int32_t current = m_currentIteration;
    const auto& iterations = m_chart.phraseIterations;
    // Before any iteration is current, the fixed level is searched whole. It is clamped here
    // because FixedLevel returns the raw setting.
    if (current < 0) {
        const int32_t fixed = std::clamp(FixedLevel(), 0, int32_t(m_chart.levels.size()) - 1);
        consider(size_t(fixed), false, 0.0f);
    } else {
        // The current iteration is searched without a lower limit, so an anchor from before its
        // start can still hold. Later iterations offer only anchors from their own start on.
        for (size_t k = size_t(current); k < iterations.size(); ++k) {
            const float start = iterations[k].startTime;
            // Sorted iterations after the one holding t start after t: none
            // of their anchors lies at or before it.
            if (k != size_t(current) && m_iterationsSorted && start > t) break;
            const int32_t level = m_levels != nullptr ? m_levels->CachedLevel(int32_t(k))
                                                      : LevelOfIteration(int32_t(k));
            // A cached level is not clamped on the way here, so one outside the chart is skipped
            // rather than indexed.
            if (level < 0 || size_t(level) >= m_chart.levels.size()) continue;
            consider(size_t(level), k != size_t(current), start);
        }
    }
    // Without a candidate the present anchor stays. As the candidate starts at or before t, the
    // hold below acts when the present anchor lies ahead of t, as after a jump back: with anchors
    // at 20 and 12 the midpoint is 16, so t = 14 keeps the old one and t = 17 takes the new. A
    // time of -1 means no anchor and skips the hold.
    if (candidate == nullptr) return;
    // Hold the current anchor until half-way to the candidate.
    if (currentAnchorTime > -1.0f && t < (currentAnchorTime + candidate->startTime) * 0.5f) return;
    if (candidate->fret < 0)
        ClearCurrentAnchor();
    else
        SetCurrentAnchor(candidate->startTime, candidate->fret);
}

void TQNoteSpawner::SetCurrentAnchor(float time, int32_t fret) {
    // The highway is told only when the fret differs; another anchor on the same fret just moves
    // the time. previousFret must be saved before currentFret is overwritten.
    if (fret != currentFret) {
        previousFret = currentFret;
        currentFret = fret;
        anchorChanged = true;
        m_highway.OnAnchorChanged(previousFret, currentFret);
    }
    currentAnchor = fret;
    currentAnchorTime = time;
}

// Leaves currentFret as it was, so choosing the same fret again afterwards does not notify the
// highway. ResetAnchors clears it too, and the next anchor is then announced whatever its fret.
void TQNoteSpawner::ClearCurrentAnchor() {
    currentAnchor = -1;
    currentAnchorTime = -1.0f;
}

void TQNoteSpawner::ResetAnchors() {
    // Kept because currentFret is overwritten before the fade, which must name the fret that was
    // showing. With -1 nothing was showing and no fade is sent.
    const int32_t was = currentFret;
    currentAnchor = -1;
    // The time goes with the anchor: kept, it would hold the hand where it
    // was until half-way to the next anchor, which then never shows.
    currentAnchorTime = -1.0f;
    previousFret = currentFret;
    currentFret = -1;
    if (was != -1) m_highway.FadeAnchor(was, 1.0f / 60.0f);
    // Marking everything stale with no Refresh in between makes the removal empty the list.
    highwayAnchors.MarkAllStale();
    highwayAnchors.RemoveStale();
}
