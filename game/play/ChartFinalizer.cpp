// Completing a chart built in memory: the per-string pitches of its chord
// templates and every derived field a chart file stores already computed.
#include <algorithm>
#include <vector>

#include "game/notedetect/NoteMapping.h"
#include "game/play/PlaySession.h"
#include "game/play/SongData.h"

namespace {

// Serves as the start that follows the last iteration; an anchor starting at or after it does not
// end an earlier anchor.
constexpr float kFinalizerTimeBound = 10000.0f;
constexpr float kAnchorPlayTail = 0.1f;
constexpr double kDefaultMaxScore = 100000.0;
constexpr uint32_t kMaxScoreProperty = 0x64085AAA;
// At most this many beats, so three intervals, enter the average beat length.
constexpr int32_t kBeatLengthWindow = 4;

// The builder only makes indexes inside their lists; one that is not is
// reported and skipped rather than followed.
template <typename T>
T* FinalizerAt(TQArray<T>& list, int64_t index, const char* name) {
    // The index is 64 bits wide so that both signed 32-bit indexes and list positions fit. Callers
    // must handle the null result.
    if (index < 0 || uint64_t(index) >= list.size()) {
        TQReportChartIndexError(name, index, list.size());
        return nullptr;
    }
    return &list[size_t(index)];
}

int32_t InstrumentKindOf(const tov::utf8string& arrangementType) {
    // Any type other than these two exact names, an empty one included, counts as guitar.
    return arrangementType == "Bass" || arrangementType == "ArticulationBass" ? kInstrumentBass
                                                                              : kInstrumentGuitar;
}

// The iteration u with start(u) <= t < start(u + 1), the bound after the
// last being kFinalizerTimeBound; -1 when none. The first such u in list
// order: on a list sorted by start time that is a binary search, otherwise
// the list is walked.
int32_t IterationHolding(const TQArray<TQChartPhraseIteration>& iterations, bool sorted, float t) {
    auto nextStart = [&](size_t u) {
        return u + 1 < iterations.size() ? iterations[u + 1].startTime : kFinalizerTimeBound;
    };
    if (sorted) {
        // With starts 0, 4, 4, 8 and t = 4, the first later start is 8 at index 3, so u is 2. A
        // NaN time gets the last iteration here and is then turned away by the bound test below.
        auto after = std::upper_bound(
            iterations.begin(), iterations.end(), t,
            [](float time, const TQChartPhraseIteration& it) { return time < it.startTime; });
        // Either the list is empty or t lies before the first start.
        if (after == iterations.begin()) return -1;
        const size_t u = size_t(after - iterations.begin()) - 1;
        // Iterations of one start: the first of them holds nothing (its
        // next start is its own), the last holds t when any does.
        return t < nextStart(u) ? int32_t(u) : -1;
    }
    for (size_t u = 0; u < iterations.size(); ++u) {
        if (iterations[u].startTime <= t && t < nextStart(u)) return int32_t(u);
    }
    return -1;
}

bool IterationsSorted(const TQArray<TQChartPhraseIteration>& iterations) {
    for (size_t u = 1; u < iterations.size(); ++u) {
        // A NaN start breaks the binary search's order: walk instead.
        if (!(iterations[u - 1].startTime <= iterations[u].startTime)) return false;
    }
    // A single iteration never enters the loop, so its start is tested for NaN by comparing it
    // with itself.
    return iterations.empty() || iterations[0].startTime == iterations[0].startTime;
}

// The latest note end over a time range of the level's notes: the notes in
// time order with a max tree over their ends, so each anchor asks in
// O(log notes) whatever the list's order.
class NoteEndTree {
public:
    // Builds the tree once per level. The entries are copies, so the level's own note order is
    // untouched.
    explicit NoteEndTree(const TQArray<TQChartNote>& notes) {
        m_byTime.reserve(notes.size());
        for (const TQChartNote& note : notes) {
            // A NaN time lies in no range.
            if (note.time == note.time)
                m_byTime.push_back({note.time, note.time + note.sustain + kAnchorPlayTail});
        }
        std::stable_sort(m_byTime.begin(), m_byTime.end(),
                         [](const Entry& a, const Entry& b) { return a.time < b.time; });
        m_size = m_byTime.size();
        // A flat tree: the leaves take m_size to 2 * m_size - 1, node i covers 2i and 2i + 1, and
        // slot 0 is unused.
        m_tree.assign(2 * m_size, 0.0f);
        for (size_t i = 0; i < m_size; ++i) m_tree[m_size + i] = m_byTime[i].end;
        // The start index is guarded because m_size - 1 would wrap around for an empty level.
        for (size_t i = m_size - (m_size > 0 ? 1 : 0); i > 0; --i)
            m_tree[i] = std::max(m_tree[2 * i], m_tree[2 * i + 1]);
    }
    // The latest end of the notes with from <= time < to; false when none.
    bool LatestEnd(float from, float to, float& latest) const {
        // A NaN bound would make the searches below return the front of the list instead of an
        // empty range.
        if (!(from == from) || !(to == to)) return false;
        auto lower = [](const Entry& e, float time) { return e.time < time; };
        // Both bounds use the first entry not before the time, which makes the range include
        // `from` and exclude `to`.
        size_t lo = size_t(std::lower_bound(m_byTime.begin(), m_byTime.end(), from, lower) -
                           m_byTime.begin());
        size_t hi = size_t(std::lower_bound(m_byTime.begin(), m_byTime.end(), to, lower) -
                           m_byTime.begin());
        if (lo >= hi) return false;
        // Seeded from a real entry rather than 0, so the result is right even when the ends are
        // negative.
        float best = m_byTime[lo].end;
        // Climbs from the leaves, taking a node whenever the range's edge cuts its parent. With
        // four notes and the range [1, 3), lo is 5 and hi is 7: nodes 5 and 6 are taken, both
        // edges meet at 6, and the loop ends.
        for (lo += m_size, hi += m_size; lo < hi; lo /= 2, hi /= 2) {
            if (lo & 1) best = std::max(best, m_tree[lo++]);
            if (hi & 1) best = std::max(best, m_tree[--hi]);
        }
        latest = best;
        return true;
    }

private:
    struct Entry {
        float time;
        float end;
    };
    std::vector<Entry> m_byTime;
    std::vector<float> m_tree;
    size_t m_size = 0;
};

// Each anchor ends at the next later start below the time bound (the song's
// end when none) and plays until its latest note end plus a tail: the
// starts sorted once, so a chart of any size finalizes in O(n log n) even
// when its anchors are out of order.
void FinalizeAnchors(TQSongData& chart, TQChartLevel& level, bool iterationsSorted) {
    // NaN starts are left out because they would break the ordering that the sort and the search
    // rely on.
    std::vector<float> starts;
    starts.reserve(level.anchors.size());
    for (const TQChartAnchor& anchor : level.anchors) {
        if (anchor.startTime == anchor.startTime) starts.push_back(anchor.startTime);
    }
    std::sort(starts.begin(), starts.end());
    const NoteEndTree noteEnds(level.notes);
    for (TQChartAnchor& anchor : level.anchors) {
        float end = chart.songLength;
        if (anchor.startTime == anchor.startTime) {
            // Strictly later, so anchors sharing a start share an end. Starts 0, 4, 4, 9 in a song
            // of length 20 give the ends 4, 9, 9, 20.
            auto later = std::upper_bound(starts.begin(), starts.end(), anchor.startTime);
            if (later != starts.end() && *later < kFinalizerTimeBound) end = *later;
        }
        anchor.endTime = end;

        float playEnd = 0.0f;
        // For an anchor over [0, 4), a note at 2.0 with sustain 0.5 gives a play end of 2.6. With
        // sustain 3.0 it would be 5.1 and is cut to 4. Without a note, the anchor plays to its
        // end.
        const bool anyNote = noteEnds.LatestEnd(anchor.startTime, end, playEnd);
        playEnd = std::min(playEnd, end);
        anchor.playEndTime = anyNote && playEnd > 0.0f ? playEnd : end;

        const int32_t iteration =
            IterationHolding(chart.phraseIterations, iterationsSorted, anchor.startTime);
        // An anchor that no iteration covers keeps the index it had.
        if (iteration != -1) anchor.iteration = iteration;
    }
}

// Assigns each note its iteration and phrase and adds it to the level's counts. It adds to what is
// there, so the arrays must arrive zeroed, with one slot per phrase and iteration.
void CountLevelNotes(TQSongData& chart, TQChartLevel& level, bool iterationsSorted) {
    for (TQChartNote& note : level.notes) {
        const int32_t u = IterationHolding(chart.phraseIterations, iterationsSorted, note.time);
        // A note before the first iteration enters none of the counts.
        if (u == -1) continue;
        note.iteration = u;
        note.phrase = chart.phraseIterations[size_t(u)].phrase;
        // This is a sum over all uses of the phrase; `Finalize` divides it by the iteration count
        // later.
        if (float* perPhrase = FinalizerAt(level.notesPerPhrase, note.phrase, "notes per phrase"))
            *perPhrase += 1.0f;
        // Uncounted notes are missing from this count only; the totals above and below include
        // them.
        if (note.uncounted == 0) {
            if (int32_t* counted =
                    FinalizerAt(level.countedNotesPerIteration, u, "counted notes per iteration"))
                ++*counted;
        }
        if (int32_t* all = FinalizerAt(level.notesPerIteration, u, "notes per iteration")) ++*all;
    }
}

void FinalizeSections(TQSongData& chart) {
    auto& sections = chart.sections;
    for (size_t i = 0; i < sections.size(); ++i) {
        TQChartSection& section = sections[i];
        // The end comes from the next section in list order, and iterations and notes are matched
        // against the half-open span from start to end.
        section.endTime = i + 1 < sections.size() ? sections[i + 1].startTime : chart.songLength;
        section.firstIteration = -1;
        section.lastIteration = -1;
        for (size_t u = 0; u < chart.phraseIterations.size(); ++u) {
            const float start = chart.phraseIterations[u].startTime;
            // An iteration belongs to the section it starts in, even if it runs on into the next.
            // Both indexes stay -1 when none starts here.
            if (start >= section.startTime && start < section.endTime) {
                if (section.firstIteration == -1) section.firstIteration = int32_t(u);
                section.lastIteration = int32_t(u);
            }
        }
        // Notes of every level count, so a string used only at a high difficulty is still marked.
        for (const TQChartLevel& level : chart.levels) {
            for (const TQChartNote& note : level.notes) {
                if (note.time < section.startTime || note.time >= section.endTime) continue;
                if (note.chordTemplate == -1) {
                    if (note.string >= 0 && note.string < kChartStringCount)
                        section.stringsUsed[note.string] = 1;
                    continue;
                }
                const TQChordTemplate* chord =
                    FinalizerAt(chart.chordTemplates, note.chordTemplate, "chord templates");
                if (chord == nullptr) continue;
                for (int32_t j = 0; j < kChartStringCount; ++j) {
                    // A fret of -1 means the chord leaves the string out.
                    if (chord->frets[j] != -1) section.stringsUsed[j] = 1;
                }
            }
        }
    }
    // A string shows one section ahead of its first use there, no further.
    for (int32_t j = 0; j < kChartStringCount; ++j) {
        // Signed, so that an empty section list starts at -1 and skips the loop.
        int64_t i = int64_t(sections.size()) - 1;
        while (i >= 1) {
            if (sections[size_t(i)].stringsUsed[j] != 0 &&
                sections[size_t(i - 1)].stringsUsed[j] == 0) {
                sections[size_t(i - 1)].stringsUsed[j] = 1;
                // Steps over the section just marked, or its new mark would spread further towards
                // the start. Uses of 0, 0, 1 become 0, 1, 1 and not 1, 1, 1.
                i -= 2;
            } else {
                i -= 1;
            }
        }
    }
}

void FinalizeBeats(TQSongData& chart) {
    int16_t measure = 0;
    int16_t beatInMeasure = 0;
    for (TQChartBeat& beat : chart.beats) {
        // On entry a measure of 0 or more marks a measure's first beat. Measures 0, -1, -1, -1, 1
        // become 0, 0, 0, 0, 1 with beats in measure 0, 1, 2, 3, 0. The marks are overwritten, so
        // this pass must run only once per chart.
        if (beat.measure >= 0) {
            beat.measureStart = 1;
            measure = beat.measure;
            beatInMeasure = 0;
        }
        beat.measure = measure;
        beat.beatInMeasure = beatInMeasure;
        ++beatInMeasure;
    }
    chart.beatLength = 0.0f;
    chart.firstBeatTime = 0.0f;
    // An average needs at least one interval; with fewer beats both fields stay 0. Beats at 0,
    // 0.5, 1.0 and 1.5 give 1.5 / 3 = 0.5.
    if (chart.beats.size() >= 2) {
        const size_t used = std::min<size_t>(chart.beats.size(), kBeatLengthWindow);
        float sum = 0.0f;
        for (size_t i = 1; i < used; ++i) sum += chart.beats[i].time - chart.beats[i - 1].time;
        chart.beatLength = sum / float(used - 1);
        chart.firstBeatTime = chart.beats[0].time;
    }
}

void FinalizeHandShapes(TQChartLevel& level) {
    // The cursor is shared by all shapes and never moves back, so shapes and notes must both be in
    // time order, and a note passed by one shape is not offered to a later one.
    size_t next = 0;
    for (TQChartHandShape& shape : level.handShapes) {
        while (next < level.notes.size() && level.notes[next].time < shape.startTime) ++next;
        bool any = false;
        float first = 0.0f;
        float last = 0.0f;
        for (; next < level.notes.size(); ++next) {
            const TQChartNote& note = level.notes[next];
            // The cursor stays on this note, which may belong to the next shape.
            if (note.time > shape.endTime) break;
            // A note ringing past the shape's end is left out. For a shape over [2, 4], a note at
            // 2.0 with sustain 0.5 counts, while one at 3.5 with sustain 1.0 does not, giving 2.0
            // and 2.5.
            if (note.time + note.sustain > shape.endTime) continue;
            first = any ? std::min(first, note.time) : note.time;
            last = any ? std::max(last, note.time + note.sustain) : note.time + note.sustain;
            any = true;
        }
        // Without a note the two times are swapped, first at the end and last at the start, so a
        // shape of positive length shows as empty.
        shape.firstNoteTime = any ? first : shape.endTime;
        shape.lastNoteEnd = any ? last : shape.startTime;
    }
}

}  // namespace

// Fills the derived fields in an order where later steps read earlier results: note counts before
// averages and score, iteration counts before the division. Run it once per chart, since the
// counts are added to and not reset.
bool TQSongData::Finalize() {
    const int32_t kind = InstrumentKindOf(arrangementType);
    for (TQChordTemplate& chord : chordTemplates) {
        for (int32_t j = 0; j < kChartStringCount; ++j)
            chord.midiNotes[j] =
                chord.frets[j] == -1 ? -1 : MidiOf(kind, j, chord.frets[j], tuning);
    }

    for (size_t i = 0; i < phraseIterations.size(); ++i) {
        TQChartPhraseIteration& iteration = phraseIterations[i];
        // The last iteration runs to the song's end, but never ends before its own start.
        iteration.endTime = i + 1 < phraseIterations.size()
                                ? phraseIterations[i + 1].startTime
                                : std::max(iteration.startTime, songLength);
    }

    // The iteration starts do not change below, so one check serves all levels.
    const bool iterationsSorted = IterationsSorted(phraseIterations);
    for (TQChartLevel& level : levels) FinalizeAnchors(*this, level, iterationsSorted);
    for (TQChartLevel& level : levels) CountLevelNotes(*this, level, iterationsSorted);

    firstNoteTime = 0.0f;
    lastNoteEnd = 0.0f;
    bool anyNote = false;
    for (const TQChartLevel& level : levels) {
        if (level.notes.empty()) continue;
        // Only the ends of the list are read, which relies on each level's notes being in time
        // order.
        const TQChartNote& first = level.notes.front();
        const TQChartNote& last = level.notes.back();
        firstNoteTime = anyNote ? std::min(firstNoteTime, first.time) : first.time;
        lastNoteEnd =
            anyNote ? std::max(lastNoteEnd, last.time + last.sustain) : last.time + last.sustain;
        anyNote = true;
    }

    maxDifficulty = 0;
    for (const TQChartPhrase& phrase : phrases)
        maxDifficulty = std::max(maxDifficulty, uint32_t(std::max(phrase.maxDifficulty, 0)));

    for (TQChartLevel& level : levels) {
        level.slideExtensions.clear();
        for (const TQChartNote& note : level.notes) {
            // Targets of -1 and 0 add nothing. A note at 3.0 with sustain 0.5 and target 7 adds
            // the entry 3.5, 7.
            if (note.slideTarget != -1 && note.slideTarget != 0)
                level.slideExtensions.push_back({note.time + note.sustain, note.slideTarget});
        }
    }

    for (const TQChartPhraseIteration& iteration : phraseIterations) {
        if (TQChartPhrase* phrase = FinalizerAt(phrases, iteration.phrase, "phrases"))
            ++phrase->iterationCount;
    }
    for (TQChartLevel& level : levels) {
        const size_t count = std::min(level.notesPerPhrase.size(), phrases.size());
        for (size_t p = 0; p < count; ++p) {
            // Turns the sum into an average: 12 notes over 3 iterations become 4. A phrase without
            // iterations is skipped to avoid dividing by zero.
            if (phrases[p].iterationCount != 0)
                level.notesPerPhrase[p] /= float(phrases[p].iterationCount);
        }
    }

    FinalizeSections(*this);

    maxScore = kDefaultMaxScore;
    if (IPlaySession* session = GetPlaySession()) {
        double property = 0.0;
        // The default stays when there is no session or it does not supply the property.
        if (session->GetGameEntityFloat64(kMaxScoreProperty, property)) maxScore = property;
    }

    noteTotal = 0.0;
    // The steps above have already written to the chart by now, but the score per note, beats,
    // average difficulty and hand shapes are left undone on this path.
    if (levels.empty()) return false;
    const int32_t lastLevel = int32_t(levels.size()) - 1;
    for (size_t u = 0; u < phraseIterations.size(); ++u) {
        const TQChartPhrase* phrase = FinalizerAt(phrases, phraseIterations[u].phrase, "phrases");
        if (phrase == nullptr) continue;
        // The total counts each iteration at its phrase's hardest level, limited to the levels
        // that exist: a difficulty of 5 with three levels reads level 2.
        const int32_t level = std::clamp(phrase->maxDifficulty, 0, lastLevel);
        if (const int32_t* notes = FinalizerAt(levels[size_t(level)].notesPerIteration, int64_t(u),
                                               "notes per iteration"))
            noteTotal += *notes;
    }
    // A maximum of 100000 over 400 notes gives 250 per note. Without notes the field keeps its
    // value.
    if (noteTotal > 0.0) scorePerNote = maxScore / noteTotal;

    FinalizeBeats(*this);

    int64_t difficultySum = 0;
    for (const TQChartPhraseIteration& iteration : phraseIterations) {
        if (const TQChartPhrase* phrase = FinalizerAt(phrases, iteration.phrase, "phrases"))
            difficultySum += phrase->maxDifficulty;
    }
    // The average is weighted by use: difficulty 2 played three times and 4 once give 10 / 4 =
    // 2.5. A sum of 0 also covers a chart without iterations, so the division never meets a zero
    // count.
    if (difficultySum != 0)
        averageDifficulty = float(difficultySum) / float(phraseIterations.size());

    for (TQChartLevel& level : levels) FinalizeHandShapes(level);
    return true;
}
