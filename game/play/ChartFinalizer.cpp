// Completing a chart built in memory: the per-string pitches of its chord
// templates and every derived field a chart file stores already computed.
#include <algorithm>
#include <limits>

#include "game/notedetect/NoteMapping.h"
#include "game/play/PlaySession.h"
#include "game/play/SongData.h"

namespace {

constexpr float kFinalizerTimeBound = 10000.0f;
constexpr float kAnchorPlayTail = 0.1f;
constexpr double kDefaultMaxScore = 100000.0;
constexpr uint32_t kMaxScoreProperty = 0x64085AAA;
constexpr int32_t kBeatLengthWindow = 4;

// The builder only makes indexes inside their lists; one that is not is
// reported and skipped rather than followed.
template <typename T>
T* FinalizerAt(TQArray<T>& list, int64_t index, const char* name) {
    if (index < 0 || uint64_t(index) >= list.size()) {
        TQReportChartIndexError(name, index, list.size());
        return nullptr;
    }
    return &list[size_t(index)];
}

int32_t InstrumentKindOf(const tov::utf8string& arrangementType) {
    return arrangementType == "Bass" || arrangementType == "ArticulationBass" ? kInstrumentBass
                                                                              : kInstrumentGuitar;
}

// The iteration u with start(u) <= t < start(u + 1), the bound after the
// last being kFinalizerTimeBound; -1 when none.
int32_t IterationHolding(const TQArray<TQChartPhraseIteration>& iterations, float t) {
    for (size_t u = 0; u < iterations.size(); ++u) {
        const float next =
            u + 1 < iterations.size() ? iterations[u + 1].startTime : kFinalizerTimeBound;
        if (iterations[u].startTime <= t && t < next) return int32_t(u);
    }
    return -1;
}

void FinalizeAnchors(TQSongData& chart, TQChartLevel& level) {
    for (TQChartAnchor& anchor : level.anchors) {
        float end = std::numeric_limits<float>::max();
        for (const TQChartAnchor& other : level.anchors) {
            if (other.startTime > anchor.startTime && other.startTime < kFinalizerTimeBound)
                end = std::min(end, other.startTime);
        }
        if (end == std::numeric_limits<float>::max()) end = chart.songLength;
        anchor.endTime = end;

        float playEnd = 0.0f;
        bool anyNote = false;
        for (const TQChartNote& note : level.notes) {
            if (note.time >= anchor.startTime && note.time < end) {
                const float noteEnd = note.time + note.sustain + kAnchorPlayTail;
                playEnd = anyNote ? std::max(playEnd, noteEnd) : noteEnd;
                anyNote = true;
            }
        }
        playEnd = std::min(playEnd, end);
        anchor.playEndTime = anyNote && playEnd > 0.0f ? playEnd : end;

        const int32_t iteration = IterationHolding(chart.phraseIterations, anchor.startTime);
        if (iteration != -1) anchor.iteration = iteration;
    }
}

void CountLevelNotes(TQSongData& chart, TQChartLevel& level) {
    for (TQChartNote& note : level.notes) {
        const int32_t u = IterationHolding(chart.phraseIterations, note.time);
        if (u == -1) continue;
        note.iteration = u;
        note.phrase = chart.phraseIterations[size_t(u)].phrase;
        if (float* perPhrase = FinalizerAt(level.notesPerPhrase, note.phrase, "notes per phrase"))
            *perPhrase += 1.0f;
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
        section.endTime = i + 1 < sections.size() ? sections[i + 1].startTime : chart.songLength;
        section.firstIteration = -1;
        section.lastIteration = -1;
        for (size_t u = 0; u < chart.phraseIterations.size(); ++u) {
            const float start = chart.phraseIterations[u].startTime;
            if (start >= section.startTime && start < section.endTime) {
                if (section.firstIteration == -1) section.firstIteration = int32_t(u);
                section.lastIteration = int32_t(u);
            }
        }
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
                    if (chord->frets[j] != -1) section.stringsUsed[j] = 1;
                }
            }
        }
    }
    // A string shows one section ahead of its first use there, no further.
    for (int32_t j = 0; j < kChartStringCount; ++j) {
        int64_t i = int64_t(sections.size()) - 1;
        while (i >= 1) {
            if (sections[size_t(i)].stringsUsed[j] != 0 &&
                sections[size_t(i - 1)].stringsUsed[j] == 0) {
                sections[size_t(i - 1)].stringsUsed[j] = 1;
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
    if (chart.beats.size() >= 2) {
        const size_t used = std::min<size_t>(chart.beats.size(), kBeatLengthWindow);
        float sum = 0.0f;
        for (size_t i = 1; i < used; ++i) sum += chart.beats[i].time - chart.beats[i - 1].time;
        chart.beatLength = sum / float(used - 1);
        chart.firstBeatTime = chart.beats[0].time;
    }
}

void FinalizeHandShapes(TQChartLevel& level) {
    size_t next = 0;
    for (TQChartHandShape& shape : level.handShapes) {
        while (next < level.notes.size() && level.notes[next].time < shape.startTime) ++next;
        bool any = false;
        float first = 0.0f;
        float last = 0.0f;
        for (; next < level.notes.size(); ++next) {
            const TQChartNote& note = level.notes[next];
            if (note.time > shape.endTime) break;
            if (note.time + note.sustain > shape.endTime) continue;
            first = any ? std::min(first, note.time) : note.time;
            last = any ? std::max(last, note.time + note.sustain) : note.time + note.sustain;
            any = true;
        }
        shape.firstNoteTime = any ? first : shape.endTime;
        shape.lastNoteEnd = any ? last : shape.startTime;
    }
}

}  // namespace

bool TQSongData::Finalize() {
    const int32_t kind = InstrumentKindOf(arrangementType);
    for (TQChordTemplate& chord : chordTemplates) {
        for (int32_t j = 0; j < kChartStringCount; ++j)
            chord.midiNotes[j] =
                chord.frets[j] == -1 ? -1 : MidiOf(kind, j, chord.frets[j], tuning);
    }

    for (size_t i = 0; i < phraseIterations.size(); ++i) {
        TQChartPhraseIteration& iteration = phraseIterations[i];
        iteration.endTime = i + 1 < phraseIterations.size()
                                ? phraseIterations[i + 1].startTime
                                : std::max(iteration.startTime, songLength);
    }

    for (TQChartLevel& level : levels) FinalizeAnchors(*this, level);
    for (TQChartLevel& level : levels) CountLevelNotes(*this, level);

    firstNoteTime = 0.0f;
    lastNoteEnd = 0.0f;
    bool anyNote = false;
    for (const TQChartLevel& level : levels) {
        if (level.notes.empty()) continue;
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
            if (phrases[p].iterationCount != 0)
                level.notesPerPhrase[p] /= float(phrases[p].iterationCount);
        }
    }

    FinalizeSections(*this);

    maxScore = kDefaultMaxScore;
    if (IPlaySession* session = GetPlaySession()) {
        double property = 0.0;
        if (session->GetGameEntityFloat64(kMaxScoreProperty, property)) maxScore = property;
    }

    noteTotal = 0.0;
    if (levels.empty()) return false;
    const int32_t lastLevel = int32_t(levels.size()) - 1;
    for (size_t u = 0; u < phraseIterations.size(); ++u) {
        const TQChartPhrase* phrase = FinalizerAt(phrases, phraseIterations[u].phrase, "phrases");
        if (phrase == nullptr) continue;
        const int32_t level = std::clamp(phrase->maxDifficulty, 0, lastLevel);
        if (const int32_t* notes = FinalizerAt(levels[size_t(level)].notesPerIteration, int64_t(u),
                                               "notes per iteration"))
            noteTotal += *notes;
    }
    if (noteTotal > 0.0) scorePerNote = maxScore / noteTotal;

    FinalizeBeats(*this);

    int64_t difficultySum = 0;
    for (const TQChartPhraseIteration& iteration : phraseIterations) {
        if (const TQChartPhrase* phrase = FinalizerAt(phrases, iteration.phrase, "phrases"))
            difficultySum += phrase->maxDifficulty;
    }
    if (difficultySum != 0)
        averageDifficulty = float(difficultySum) / float(phraseIterations.size());

    for (TQChartLevel& level : levels) FinalizeHandShapes(level);
    return true;
}
