// The chart of one arrangement: beats, phrases and their iterations, chord
// templates, sections, vocals, timed actions and the difficulty levels with
// their notes, anchors and hand shapes. Read from a chart file (versions 49
// and 51) or built in memory and finalised, then shared read-only through
// counted references; what changes during play lives in the arrangement
// progress.
//
// Threads: reading and finalising happen before the chart is shared; after
// that any thread may read it. The queries take no lock.
//
// Index:
//   reading          SongDataReader.cpp
//   finalising       ChartFinalizer.cpp
//   queries          ChartQueries.cpp
#pragma once

#include <cstdint>
#include <memory>

#include "game/play/ChartRecords.h"
#include "game/play/LyricsFont.h"
#include "game/play/RefObject.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class File;
}
struct TQArrangementInfo;

class TQSongData : public TQRefObject {
public:
    TQSongData();
    ~TQSongData() override;

    // ---- Reading (SongDataReader.cpp)

    // Fills the chart from the stream's position. False for a null stream, a
    // version other than 49 and 51 (the beats, phrases, chord templates and
    // pair list before the version's first use stay filled), a file that
    // ends early or whose counts run past its end, and a chart whose indexes
    // between lists do not hold. Every failure writes one log line naming
    // `sourceName`. The chart's pool requests reach the session only when the
    // whole chart was accepted. On false the caller releases the chart.
    [[nodiscard]] bool Read(tov::File* stream, const char* sourceName = nullptr);
    // Opens the path through tov::File::GetFile and reads it.
    [[nodiscard]] bool ReadFromFile(const char* path);
    // Checks every index a list holds into another list, and the per-level
    // count lists against the phrases and iterations; false with the first
    // problem in `problem`.
    [[nodiscard]] bool Validate(tov::utf8string& problem) const;
    // Gives every texture name of the lyric font a resolved path: the name,
    // "Data\" + name, or the song's content mount folder, whichever exists
    // first; the name itself when none does.
    void ResolveLyricTextures(const TQArrangementInfo& arrangement);

    // ---- Finalising a chart built in memory (ChartFinalizer.cpp)

    // Computes the derived fields from the authored ones. False when the
    // chart has no level (the steps up to the note total have then run).
    bool Finalize();

    // ---- Queries (ChartQueries.cpp)

    // Element access; the caller passes a valid index.
    const TQChartBeat& GetBeat(int32_t index) const;
    const TQChartLevel& GetLevel(int32_t index) const;
    const TQChartPhrase& GetPhrase(int32_t index) const;
    const TQChartPhraseIteration& GetPhraseIteration(int32_t index) const;
    const TQChartVocal& GetVocal(int32_t index) const;
    const TQChordTemplate& GetChordTemplate(int32_t index) const;
    // Bound-tested: an index outside the list is reported and answers an
    // empty section record.
    const TQChartSection& GetSection(int32_t index) const;

    // The first section with start <= t < end.
    bool FindSectionAt(float t, int32_t& section) const;
    // The first section holding the iteration's start; false for -1; an
    // index outside the iterations is reported.
    bool FindSectionOfPhraseIteration(int32_t iteration, int32_t& section) const;
    // The anchor of the level with start <= t < end.
    bool FindIndexAtTime(float t, int32_t level, int32_t& anchor) const;
    // The hand shape of the level with start <= t <= end.
    bool FindHandShapeAt(float t, int32_t level, int32_t& handShape) const;
    // The first record of the pair; a shared record {-1, -1, -1, 0, 0, 0} when none.
    const TQChartPhraseLevelFlags& FindPhraseLevelFlags(int32_t level, int32_t phrase) const;
    // The phrase linked to `phrase`; -1 when none.
    int32_t FindKeyedValue(int32_t phrase) const;
    // The iteration of the level's first note of the phrase.
    bool FindIterationOfPhraseInLevel(int32_t level, int32_t phrase, int32_t& iteration) const;
    bool PhraseHasNotesInLevel(int32_t level, int32_t phrase) const;
    // The first vocal with a <= time < b.
    bool FindVocalIn(float a, float b, int32_t& vocal) const;
    // Whole-text comparisons.
    bool FindChordTemplateByName(const char* name, int32_t& chordTemplate) const;
    bool FindPhraseByName(const char* name, int32_t& phrase) const;
    // The latest note of the level before x that does not start inside the
    // sustain of the note taken before it, walking from iteration k's start.
    bool FindPreviousNote(int32_t level, int32_t iteration, float x, int32_t& note) const;
    // The first note after x, passing over notes of iteration k at or before x.
    bool FindNextNote(int32_t level, int32_t iteration, float x, int32_t& note) const;
    // The first section whose [start, end) holds phrase iteration k's start
    // time; false for an index outside the iterations or no such section.
    bool FindPhraseIterationAt(int32_t iteration, int32_t& section) const;
    // Section k's record; null outside the sections.
    const TQChartSection* GetSectionRecord(int32_t section) const;

    // ---- The chart

    double maxScore = 0.0;
    double noteTotal = 0.0;  // notes of every iteration at its phrase's top level
    double scorePerNote = 0.0;
    float beatLength = 0.0f;  // seconds per beat
    float firstBeatTime = 0.0f;
    TQArray<TQChartBeat> beats;
    TQArray<TQChartLevel> levels;
    TQArray<TQChartPhrase> phrases;
    TQArray<TQChartPhraseIteration> phraseIterations;
    TQArray<TQChartPhraseLevelFlags> phraseLevelFlags;
    TQArray<TQChartKeyedValue> keyedValues;
    TQArray<TQChordTemplate> chordTemplates;
    TQArray<TQChartPair> pairs;
    TQArray<TQChartVocal> vocals;
    TQArray<TQChartAction> controlActions;
    TQArray<TQChartAction> crowdCues;
    TQArray<TQChartSection> sections;
    std::unique_ptr<TQLyricsFont> lyricFont;  // null when the chart has none
    tov::utf8string textA;                       // published at song start
    tov::utf8string textB;                       // published at song start
    tov::utf8string arrangementType;             // "Bass" and "ArticulationBass" mark bass
    uint16_t valueD = 0;                         // one UTF-16 unit, published at song start
    tov::utf8string textC;
    float songLength = 0.0f;
    int32_t tuning = 0;  // tuning code
    float averageDifficulty = 0.0f;
    float firstNoteTime = 0.0f;
    float lastNoteEnd = 0.0f;
    uint32_t maxDifficulty = 0;
};

using TQSongDataPtr = tov::CountedPointer<TQSongData, tov::IncDecCounting>;

// Reports an index outside a chart list (a log line, and the count below).
void TQReportChartIndexError(const char* list, int64_t index, size_t size);
// How many index errors were reported so far in the process.
uint32_t TQGetChartIndexErrorCount();
