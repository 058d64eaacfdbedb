// Queries on a chart: elements by index, records by time and by name.
// Searches by time in a level halve to the first candidate, then walk.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

#include "game/play/SongData.h"
#include "tov/Assert/Assert.h"
#include "tov/Log/Log.h"

namespace {

// Answers read-only questions about a chart: which element sits at an index, which record covers a
// time, which one bears a name. The Find methods that return bool write their output only on
// success, so a caller's value survives a miss. A bad index is met in two ways: the getters built
// on ElementAt assert, while the section lookups answer with a default record, null or false.
// TQReportChartIndexError logs a bad index and adds it to one atomic tally, which
// TQGetChartIndexErrorCount reads.
std::atomic<uint32_t> g_chartIndexErrors{0};

// These two live as long as the program, so a reference handed out on a miss stays valid.
const TQChartPhraseLevelFlags kNoPhraseLevelFlags{};
const TQChartSection kNoSection{};

// min() is the smallest normal value above zero, not the most negative float.
constexpr float kSmallestPositiveFloat = std::numeric_limits<float>::min();
constexpr float kLargestFloat = std::numeric_limits<float>::max();

bool QueryIndexValid(int64_t index, size_t size) {
    // The cast happens only once the sign is known, so -1 is refused before it could turn into a
    // huge number. An empty list refuses every index.
    return index >= 0 && uint64_t(index) < size;
}

// The reference points into the list itself, so it must not be kept across a change that moves the
// list's storage.
template <typename T>
const T& ElementAt(const TQArray<T>& list, int32_t index, const char* name) {
    TOV_ASSERT_MSG(QueryIndexValid(index, list.size()), "%s index %d of %zu", name, index,
                   list.size());
    return list[size_t(index)];
}

// The first note of the level at or after t.
size_t FirstNoteFrom(const TQChartLevel& level, float t) {
    return size_t(std::partition_point(level.notes.begin(), level.notes.end(),
                                       [t](const TQChartNote& note) { return note.time < t; }) -
                  level.notes.begin());
}

}  // namespace

void TQReportChartIndexError(const char* list, int64_t index, size_t size) {
    // Relaxed order is enough: the tally guards no other data and only has to lose no increment.
    g_chartIndexErrors.fetch_add(1, std::memory_order_relaxed);
    TOV_LOG(tov::kLogErr1, "chart index %lld is outside the %zu %s", static_cast<long long>(index),
            size, list);
}

uint32_t TQGetChartIndexErrorCount() {
    return g_chartIndexErrors.load(std::memory_order_relaxed);
}

const TQChartBeat& TQSongData::GetBeat(int32_t index) const {
    return ElementAt(beats, index, "beat");
}

const TQChartLevel& TQSongData::GetLevel(int32_t index) const {
    return ElementAt(levels, index, "level");
}

const TQChartPhrase& TQSongData::GetPhrase(int32_t index) const {
    return ElementAt(phrases, index, "phrase");
}

const TQChartPhraseIteration& TQSongData::GetPhraseIteration(int32_t index) const {
    return ElementAt(phraseIterations, index, "phrase iteration");
}

const TQChartVocal& TQSongData::GetVocal(int32_t index) const {
    return ElementAt(vocals, index, "vocal");
}

const TQChordTemplate& TQSongData::GetChordTemplate(int32_t index) const {
    return ElementAt(chordTemplates, index, "chord template");
}

// A bad index still yields a usable record here: an empty name, 0 to 0 seconds and firstIteration
// -1.
const TQChartSection& TQSongData::GetSection(int32_t index) const {
    if (!QueryIndexValid(index, sections.size())) {
        TQReportChartIndexError("sections", index, sections.size());
        return kNoSection;
    }
    return sections[size_t(index)];
}

bool TQSongData::FindSectionAt(float t, int32_t& section) const {
    for (size_t i = 0; i < sections.size(); ++i) {
        // The end is exclusive. Where one section ends at 10 s and the next starts there, t = 10
        // gives the later one.
        if (sections[i].startTime <= t && t < sections[i].endTime) {
            section = int32_t(i);
            return true;
        }
    }
    return false;
}

bool TQSongData::FindSectionOfPhraseIteration(int32_t iteration, int32_t& section) const {
    // -1 is the records' default for "no iteration", so it is an ordinary miss and does not count
    // as an error.
    if (iteration == -1) return false;
    if (!QueryIndexValid(iteration, phraseIterations.size())) {
        TQReportChartIndexError("phrase iterations", iteration, phraseIterations.size());
        return false;
    }
    return FindSectionAt(phraseIterations[size_t(iteration)].startTime, section);
}

// Needs a valid level and anchors sorted by time. With anchors 0 to 4 and 4 to 8 and t = 4, the
// halving stops at the first, whose end is not below 4; the walk refuses it, because an anchor
// excludes its end, and returns index 1.
bool TQSongData::FindIndexAtTime(float t, int32_t level, int32_t& anchor) const {
    const auto& anchors = GetLevel(level).anchors;
    auto first = std::partition_point(anchors.begin(), anchors.end(), [t](const TQChartAnchor& a) {
        return a.startTime < t && a.endTime < t;
    });
    for (auto it = first; it != anchors.end(); ++it) {
        if (it->startTime <= t && t < it->endTime) {
            anchor = int32_t(it - anchors.begin());
            return true;
        }
    }
    return false;
}

// Unlike an anchor, a hand shape includes its end: with shapes 1 to 2 and 2 to 3, t = 2 gives the
// first. A time in a gap between shapes gives false.
bool TQSongData::FindHandShapeAt(float t, int32_t level, int32_t& handShape) const {
    const auto& shapes = GetLevel(level).handShapes;
    auto first = std::partition_point(shapes.begin(), shapes.end(), [t](const TQChartHandShape& s) {
        return s.startTime <= t && s.endTime < t;
    });
    for (auto it = first; it != shapes.end(); ++it) {
        if (it->startTime <= t && t <= it->endTime) {
            handShape = int32_t(it - shapes.begin());
            return true;
        }
    }
    return false;
}

const TQChartPhraseLevelFlags& TQSongData::FindPhraseLevelFlags(int32_t level,
                                                                int32_t phrase) const {
    for (const TQChartPhraseLevelFlags& flags : phraseLevelFlags) {
        if (flags.level == level && flags.phrase == phrase) return flags;
    }
    // A caller can tell this record from a match by its phrase and level, which are both -1.
    return kNoPhraseLevelFlags;
}

// The first link for the phrase wins if there are several; -1 means it has none.
int32_t TQSongData::FindKeyedValue(int32_t phrase) const {
    for (const TQChartKeyedValue& link : keyedValues) {
        if (link.phrase == phrase) return link.linkedPhrase;
    }
    return -1;
}

// Takes the iteration of the first note stored for the phrase and looks at no later iteration. An
// invalid level is a plain miss.
bool TQSongData::FindIterationOfPhraseInLevel(int32_t level, int32_t phrase,
                                              int32_t& iteration) const {
    if (!QueryIndexValid(level, levels.size())) return false;
    for (const TQChartNote& note : levels[size_t(level)].notes) {
        if (note.phrase == phrase) {
            iteration = note.iteration;
            return true;
        }
    }
    return false;
}

bool TQSongData::PhraseHasNotesInLevel(int32_t level, int32_t phrase) const {
    int32_t iteration = -1;
    if (!FindIterationOfPhraseInLevel(level, phrase, iteration)) return false;
    const auto& notesPerIteration = levels[size_t(level)].notesPerIteration;
    // The iteration was read from a note, so it is checked against this list too. The level needs
    // no second check: the search above succeeded with it.
    return QueryIndexValid(iteration, notesPerIteration.size()) &&
           notesPerIteration[size_t(iteration)] > 0;
}

bool TQSongData::FindVocalIn(float a, float b, int32_t& vocal) const {
    for (size_t i = 0; i < vocals.size(); ++i) {
        // Stopping here relies on vocals in time order. A vocal at exactly b does not stop the
        // loop but is refused below, since the range excludes b.
        if (vocals[i].time > b) break;
        if (a <= vocals[i].time && vocals[i].time < b) {
            vocal = int32_t(i);
            return true;
        }
    }
    return false;
}

bool TQSongData::FindChordTemplateByName(const char* name, int32_t& chordTemplate) const {
    if (name == nullptr) return false;
    for (size_t i = 0; i < chordTemplates.size(); ++i) {
        // The match is exact, case included, and the first of equal names wins.
        if (std::strcmp(chordTemplates[i].name, name) == 0) {
            chordTemplate = int32_t(i);
            return true;
        }
    }
    return false;
}

bool TQSongData::FindPhraseByName(const char* name, int32_t& phrase) const {
    if (name == nullptr) return false;
    for (size_t i = 0; i < phrases.size(); ++i) {
        if (std::strcmp(phrases[i].name, name) == 0) {
            phrase = int32_t(i);
            return true;
        }
    }
    return false;
}

bool TQSongData::FindPreviousNote(int32_t level, int32_t iteration, float x, int32_t& note) const {
    // A note's iteration comes from the file: one the chart lacks has no
    // start to search from.
    if (!QueryIndexValid(level, levels.size()) || !QueryIndexValid(iteration, phraseIterations.size())) return false;
    const auto& notes = GetLevel(level).notes;
    const TQChartPhraseIteration& from = GetPhraseIteration(iteration);
    // The bound is the end of the last note taken. With x = 5 and notes at 1 (sustain 2), 2 and 4,
    // the first moves the bound to 3, the second lies under that sustain and is skipped, and the
    // third is the answer.
    float bound = kSmallestPositiveFloat;
    bool found = false;
    for (size_t i = FirstNoteFrom(GetLevel(level), from.startTime); i < notes.size(); ++i) {
        // Notes are sorted: nothing after this one lies before x.
        if (notes[i].time >= x) break;
        if (notes[i].time > bound) {
            note = int32_t(i);
            found = true;
            bound = notes[i].time + notes[i].sustain;
            // The first note taken from another iteration ends the search and is itself the
            // answer.
            if (notes[i].iteration != iteration) break;
        }
    }
    return found;
}

bool TQSongData::FindNextNote(int32_t level, int32_t iteration, float x, int32_t& note) const {
    const auto& notes = GetLevel(level).notes;
    for (size_t i = FirstNoteFrom(GetLevel(level), x); i < notes.size(); ++i) {
        if (notes[i].time > x) {
            // A note timed at the largest float or at infinity is passed over as if it were not
            // there.
            if (notes[i].time < kLargestFloat) {
                note = int32_t(i);
                return true;
            }
            continue;
        }
        // Only notes at exactly x get here. One of the same iteration is stepped over, one of
        // another iteration ends the search; a note after x is returned whatever its iteration.
        if (notes[i].iteration != iteration) return false;
    }
    return false;
}

bool TQSongData::FindPhraseIterationAt(int32_t iteration, int32_t& section) const {
    // Gives the same answer as FindSectionOfPhraseIteration, but a bad iteration is neither logged
    // nor counted.
    if (iteration < 0 || static_cast<size_t>(iteration) >= phraseIterations.size()) return false;
    const float t = phraseIterations[static_cast<size_t>(iteration)].startTime;
    for (size_t k = 0; k < sections.size(); ++k) {
        if (sections[k].startTime <= t && t < sections[k].endTime) {
            section = static_cast<int32_t>(k);
            return true;
        }
    }
    return false;
}

const TQChartSection* TQSongData::GetSectionRecord(int32_t section) const {
    // A bad index gives null here, where GetSection gives a default record. The pointer is good
    // until the section list changes.
    if (section < 0 || static_cast<size_t>(section) >= sections.size()) return nullptr;
    return &sections[static_cast<size_t>(section)];
}
