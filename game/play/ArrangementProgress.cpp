// The arrangement progress of one play.
#include "game/play/ArrangementProgress.h"

#include <algorithm>
#include <atomic>

#include "game/play/SongData.h"
#include "tov/Assert/Assert.h"

namespace {

// The bounds check shared by the counters and the iteration calls. A bad index is reported under
// the list's name and gives null, which callers take as "do nothing". The pointer goes into the
// list itself, so it holds only until that list is resized.
template <typename T>
T* ProgressEntry(TQArray<T>& list, int32_t index, const char* name) {
    if (index < 0 || size_t(index) >= list.size()) {
        TQReportChartIndexError(name, index, list.size());
        return nullptr;
    }
    return &list[size_t(index)];
}

}  // namespace

uint64_t TQArrangementProgress::NextLevelRevision() {
    // One counter for every progress: a value names one state of one
    // progress, so a reader handed another progress (or one made anew at
    // the same address) never takes it for the one it read.
    static std::atomic<uint64_t> counter{0};
    // Adding 1 makes the first value handed out 1, so 0 never names a state. Relaxed order is
    // enough: the number only has to be unique and publishes no other data.
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Each list is sized from its chart counterpart, so one index names the same phrase, iteration,
// beat or cue in both. The technique list alone has a fixed size. Calling it again drops all
// earlier progress, start levels included, and invalidates pointers into the lists.
void TQArrangementProgress::Init(const TQSongData& songData) {
    chart = &songData;
    m_levelRevision = NextLevelRevision();
    phraseStates.assign(songData.phrases.size(), TQPhraseState());
    iterationStates.assign(songData.phraseIterations.size(), TQPhraseIterationState());
    handShapeMarks.clear();
    // Hand shapes are numbered within their level, so each level gets its own list of marks,
    // possibly an empty one.
    for (const TQChartLevel& level : songData.levels)
        handShapeMarks.emplace_back(level.handShapes.size(), TQHandShapeMark());
    beatMarks.assign(songData.beats.size(), 0);
    vocalStates.assign(songData.vocals.size(), TQVocalState());
    chordStats.assign(songData.chordTemplates.size(), TQHitMissCount());
    techniqueStats.assign(kTechniqueKindCount, TQHitMissCount());
    actionStates.assign(songData.controlActions.size(), TQActionState());
    cueStates.assign(songData.crowdCues.size(), 0);
}

// Works on the sizes Init gave and reallocates nothing. Start levels are the input here: they have
// to be set before this call to take effect in the phrases' current levels.
void TQArrangementProgress::Reset() {
    ClearPresentationMarks();
    for (TQPhraseState& phrase : phraseStates) {
        phrase.currentLevel = phrase.startLevel;
        phrase.highestLevel = phrase.startLevel;
        // Only the lowest level is raised to 0. A phrase with start level -1 ends with current and
        // highest -1 but lowest 0; one with start level 3 has 3 in all three.
        phrase.lowestLevel = std::max(phrase.startLevel, 0);
    }
    std::fill(iterationStates.begin(), iterationStates.end(), TQPhraseIterationState());
    m_levelRevision = NextLevelRevision();
    std::fill(chordStats.begin(), chordStats.end(), TQHitMissCount());
    std::fill(techniqueStats.begin(), techniqueStats.end(), TQHitMissCount());
    std::fill(cueStates.begin(), cueStates.end(), 0);
    for (auto& marks : handShapeMarks) std::fill(marks.begin(), marks.end(), TQHandShapeMark());
}

void TQArrangementProgress::ClearPresentationMarks() {
    for (auto& marks : handShapeMarks) {
        for (TQHandShapeMark& mark : marks) mark.shown = 0;
    }
    std::fill(beatMarks.begin(), beatMarks.end(), 0);
    for (TQVocalState& vocal : vocalStates) vocal.shown = 0;
}

void TQArrangementProgress::ClearStartLevels() {
    for (TQPhraseState& phrase : phraseStates) {
        // 0 is a real level, the easiest, whereas ForgetStartLevels writes -1 for "none". In both,
        // the current level stays as it is until Reset copies the start level over.
        phrase.startLevel = 0;
        phrase.startingRepetitions = 0;
    }
}

void TQArrangementProgress::ForgetStartLevels() {
    for (TQPhraseState& phrase : phraseStates) {
        phrase.startLevel = -1;
        phrase.startingRepetitions = 0;
    }
}

void TQArrangementProgress::CountChordHit(int32_t chordTemplate) {
    if (TQHitMissCount* count = ProgressEntry(chordStats, chordTemplate, "chord statistics"))
        ++count->hits;
}

void TQArrangementProgress::CountChordMiss(int32_t chordTemplate) {
    if (TQHitMissCount* count = ProgressEntry(chordStats, chordTemplate, "chord statistics"))
        ++count->misses;
}

void TQArrangementProgress::CountTechniqueHit(int32_t kind) {
    if (TQHitMissCount* count = ProgressEntry(techniqueStats, kind, "technique statistics"))
        ++count->hits;
}

void TQArrangementProgress::CountTechniqueMiss(int32_t kind) {
    if (TQHitMissCount* count = ProgressEntry(techniqueStats, kind, "technique statistics"))
        ++count->misses;
}

void TQArrangementProgress::SetIterationLevel(int32_t iteration, int32_t level) {
    // The whole level doubles as the value asked for: level 3 is kept with 3.0.
    SetIterationLevel(iteration, level, float(level));
}

void TQArrangementProgress::SetIterationLevel(int32_t iteration, int32_t level,
                                              float levelValue) {
    TOV_ASSERT_MSG(chart != nullptr, "progress used before Init");
    TQPhraseIterationState* state = ProgressEntry(iterationStates, iteration, "iteration states");
    if (state == nullptr || chart == nullptr) return;
    // Checked before anything is written, so a refused level leaves the iteration and the revision
    // as they were.
    if (level < 0 || size_t(level) >= chart->levels.size()) {
        TQReportChartIndexError("levels", level, chart->levels.size());
        return;
    }
    const TQChartLevel& record = chart->levels[size_t(level)];
    // A loaded chart counts every iteration in every level; a built one may not.
    const size_t i = size_t(iteration);
    const int32_t noteCount =
        i < record.countedNotesPerIteration.size() ? record.countedNotesPerIteration[i] : 0;
    const int32_t levelNoteIndex =
        i < record.notesPerIteration.size() ? record.notesPerIteration[i] : 0;
    // Setting what is there already is no change (the levels are set again
    // every frame); a NaN value is always one.
    if (state->level == level && state->levelValue == levelValue &&
        state->noteCount == noteCount && state->levelNoteIndex == levelNoteIndex)
        return;
    state->level = level;
    state->levelValue = levelValue;
    state->noteCount = noteCount;
    state->levelNoteIndex = levelNoteIndex;
    // Drawn once all four fields are in place, so the new value stands for the complete change.
    m_levelRevision = NextLevelRevision();
}

void TQArrangementProgress::SettleIteration(int32_t iteration) {
    TQPhraseIterationState* state = ProgressEntry(iterationStates, iteration, "iteration states");
    // Settling twice is no change and keeps the revision, so readers need not derive their data
    // anew.
    if (state == nullptr || state->settled) return;
    state->settled = true;
    m_levelRevision = NextLevelRevision();
}

int32_t TQArrangementProgress::GetHighestIterationLevel(int32_t n) const {
    // A negative n takes the whole list, and an n beyond its end is cut to its size.
    const size_t count =
        n < 0 ? iterationStates.size() : std::min(size_t(n), iterationStates.size());
    int32_t highest = 0;
    for (size_t i = 0; i < count; ++i) {
        int32_t level = iterationStates[i].level;
        // Iterations not yet given a level borrow their phrase's start level. With levels 2 and
        // -1, the second in a phrase that starts at 4, the result is 4. A phrase index outside the
        // list counts as 0.
        if (level < 0 && chart != nullptr) {
            const int32_t phrase = chart->phraseIterations[i].phrase;
            level = phrase >= 0 && size_t(phrase) < phraseStates.size()
                        ? phraseStates[size_t(phrase)].startLevel
                        : 0;
        }
        highest = std::max(highest, std::max(level, 0));
    }
    return highest;
}

// Turns a section into its iteration range, both ends included. False means the range must not be
// used: there is no chart, the section index is bad (reported), or the chart's own range is
// negative, reversed or past the iteration list (not reported).
bool TQArrangementProgress::SectionIterations(int32_t section, int32_t& first,
                                              int32_t& last) const {
    if (chart == nullptr) return false;
    if (section < 0 || size_t(section) >= chart->sections.size()) {
        TQReportChartIndexError("sections", section, chart->sections.size());
        return false;
    }
    first = chart->sections[size_t(section)].firstIteration;
    last = chart->sections[size_t(section)].lastIteration;
    return first >= 0 && last >= first && size_t(last) < iterationStates.size();
}

TQArray<int32_t> TQArrangementProgress::SectionPhraseLevels(int32_t section, bool highest) const {
    TQArray<int32_t> levels;
    int32_t first = -1;
    int32_t last = -1;
    // An unusable section gives an empty list, which callers can tell from a list of zeros.
    if (!SectionIterations(section, first, last)) return levels;
    for (int32_t i = first; i <= last; ++i) {
        const int32_t phrase = chart->phraseIterations[size_t(i)].phrase;
        const TQPhraseState& state = phraseStates[size_t(phrase)];
        // One value per iteration, so a phrase played twice in the section appears twice. The
        // clamp turns -1 into 0, and likewise the hugely negative highest level a phrase has
        // before its first Reset.
        levels.push_back(std::max(highest ? state.highestLevel : state.currentLevel, 0));
    }
    return levels;
}

TQArray<int32_t> TQArrangementProgress::GetSectionLevels(int32_t section) const {
    return SectionPhraseLevels(section, false);
}

TQArray<int32_t> TQArrangementProgress::GetSectionHighestLevels(int32_t section) const {
    return SectionPhraseLevels(section, true);
}

// A phrase weighs in once per iteration. Two iterations of a phrase at level 2 of 4 and one of a
// phrase at -1 of 2 give reached 2 + 2 = 4 and possible 4 + 4 + 2 = 10, hence 40.
float TQArrangementProgress::GetSectionMastery(int32_t section) const {
    int32_t first = -1;
    int32_t last = -1;
    if (!SectionIterations(section, first, last)) return 0.0f;
    int64_t reached = 0;
    int64_t possible = 0;
    for (int32_t i = first; i <= last; ++i) {
        const int32_t phrase = chart->phraseIterations[size_t(i)].phrase;
        const int32_t level = phraseStates[size_t(phrase)].currentLevel;
        if (level >= 1) reached += level;
        possible += chart->phrases[size_t(phrase)].maxDifficulty;
    }
    // Phrases that have only level 0 add nothing to possible; a section made of them gives 0
    // instead of a division by zero.
    return possible == 0 ? 0.0f : 100.0f * float(reached) / float(possible);
}
