// Reading a chart file into a chart, checking it, and resolving the lyric
// textures.
//
// A chart file is outside input: every count is bounded by the bytes left
// before anything is sized from it, a file that ends early is refused rather
// than read as defaults, fixed texts are cut at their field's end, and the
// indexes between lists are checked once the whole chart is in.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/play/ArrangementInfo.h"
#include "game/play/ChartFileFormat.h"
#include "game/play/GameplayHelpers.h"
#include "game/play/PlaySession.h"
#include "game/play/SongData.h"
#include "tov/Files/File.h"
#include "tov/Log/Log.h"

namespace {

constexpr uint32_t kChartReadBufferSize = 32768;
// Long lists are read in pieces of this size, small enough for the cache.
constexpr size_t kListPieceBytes = 65536;
// The smallest level block: the level value and seven empty counts.
constexpr uint64_t kSmallestLevelBytes = 8 * sizeof(uint32_t);

// Reads a chart stream; the first failure is kept in `problem`.
class ChartStreamReader {
public:
    // The size is taken once here and the file is used without a null test, so Read turns a null
    // stream away before building a reader.
    explicit ChartStreamReader(tov::File* file) : m_file(file), m_size(file->GetSize64()) {}

    uint64_t Remaining() const {
        // A negative position counts as 0 before the widening cast, and a position at or past the
        // end answers 0 instead of wrapping to a huge remainder.
        const uint64_t position = uint64_t(std::max<int32_t>(m_file->Tell(), 0));
        return m_size > position ? m_size - position : 0;
    }

    // Keeps the first problem only: later steps never run after it.
    bool Fail(const char* format, const char* what) {
        // `format` takes exactly one %s, filled by `what`. The answer is false in every case, so a
        // step can report and leave in one return statement.
        if (problem.empty()) problem = tov::utf8string(tov::utf8string::kFormatted, format, what);
        return false;
    }

    bool ReadBytes(void* out, uint64_t count, const char* what) {
        // The bound is tested before the stream is touched, so an oversized count neither reads
        // nor moves the position. A count of 0 succeeds without a read.
        if (count > Remaining()) return Fail("the file ends inside its %s", what);
        if (count == 0) return true;
        if (m_file->Read(out, uint32_t(count)) != count)
            return Fail("the file ends inside its %s", what);
        return true;
    }

    template <typename T>
    bool ReadValue(T& value, const char* what) {
        // The bytes go straight into the value, so T must be a plain type whose size and byte
        // order in memory are those of the file.
        return ReadBytes(&value, sizeof(T), what);
    }

    // A count, checked against the bytes its records need.
    bool ReadCount(uint32_t& count, uint64_t recordSize, const char* what) {
        count = 0;
        if (!ReadValue(count, what)) return false;
        // The product is made in 64 bits: 1073741824 records of 4 bytes need 4294967296 bytes,
        // which would wrap to 0 in 32 bits and pass. A refused count is set back to 0 so that
        // nothing gets sized from it.
        if (uint64_t(count) * recordSize > Remaining()) {
            count = 0;
            return Fail("the %s count runs past the end of the file", what);
        }
        return true;
    }

    // A counted list of file-layout records, read in one block straight
    // into records that were not defaulted first; the storage then moves to
    // the list.
    template <typename T>
    bool ReadList(TQArray<T>& list, const char* what) {
        return ReadList(list, what, [](const T*, size_t) { return true; });
    }

    // The same, read in pieces that `check` sees while they are still in the
    // cache; false from it ends the read.
    template <typename T, typename Check>
    bool ReadList(TQArray<T>& list, const char* what, Check check) {
        static_assert(std::is_trivially_copyable_v<T>);
        // The list is emptied first and gets its records only after the last piece was read and
        // accepted, so a failed read leaves it empty, never half filled.
        list.clear();
        uint32_t count = 0;
        if (!ReadCount(count, sizeof(T), what)) return false;
        if (count == 0) return true;
        TQArray<T> read{TQArrayAllocator<T>(true)};
        read.resize(count);
        // For records of 100 bytes a piece holds 655 of them. The lower limit of 1 keeps a record
        // larger than a piece from giving a step of 0, with which the loop would never end.
        constexpr size_t kPiece = std::max<size_t>(kListPieceBytes / sizeof(T), 1);
        for (size_t done = 0; done < count;) {
            const size_t step = std::min(kPiece, size_t(count) - done);
            if (!ReadBytes(read.data() + done, uint64_t(step) * sizeof(T), what)) return false;
            if (!check(read.data() + done, step)) return false;
            done += step;
        }
        list = TQArray<T>(std::move(read), TQArrayAllocator<T>());
        return true;
    }

    tov::utf8string problem;

private:
    tov::File* m_file;
    uint64_t m_size;
};

// A fixed text field up to its NUL, at most size - 1 bytes.
tov::utf8string TextOfField(const char* field, size_t size) {
    // A field of 32 bytes filled to the end yields 31 bytes of text. `size` must be at least 1,
    // since size - 1 would wrap.
    return tov::utf8string(field, strnlen(field, size - 1));
}

// A fixed name inside a record ends at the field's last byte at the latest.
void TerminateField(char* field, size_t size) {
    field[size - 1] = '\0';
}

// `name` has to be an array inside the record; for a pointer, sizeof would give the pointer's size
// and the NUL would land in the wrong place.
template <typename T>
void TerminateNames(TQArray<T>& list) {
    for (T& record : list) TerminateField(record.name, sizeof(record.name));
}

// Both versions' vocals are built from version-51 records; a version-49
// list is widened first.
void BuildVocals(const TQArray<TQChartVocalRecord51>& records, TQSongData& chart) {
    chart.vocals.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        chart.vocals[i] = {records[i].time, records[i].note, records[i].length,
                           TextOfField(records[i].lyric, sizeof(records[i].lyric))};
    }
}

bool ReadVocals(ChartStreamReader& reader, uint32_t version, TQSongData& chart) {
    // This is the first step in Read's chain that looks at the version. An unknown one fails here,
    // so the steps after it only meet 49 or 51.
    chart.vocals.clear();
    TQArray<TQChartVocalRecord51> records;
    if (version == kChartVersion51) {
        if (!reader.ReadList(records, "vocals")) return false;
        BuildVocals(records, chart);
        return true;
    }
    if (version == kChartVersion49) {
        TQArray<TQChartVocalRecord49> narrow;
        if (!reader.ReadList(narrow, "vocals")) return false;
        TQWidenVocalRecords(narrow, records);
        BuildVocals(records, chart);
        return true;
    }
    // Fail fills a single %s, so the number becomes text first; the temporary lives until Fail has
    // copied it into `problem`.
    return reader.Fail("version %s is neither 49 nor 51",
                       tov::utf8string(tov::utf8string::kFormatted, "%u", version).c_str());
}

// A glyph coordinate of the file: the quad sizes and the pen are made from
// it, so one that is not a finite number counts as 0.
float FiniteCoordinate(float value) { return std::isfinite(value) ? value : 0.0f; }

bool ReadLyricFont(ChartStreamReader& reader, uint32_t version, TQSongData& chart) {
    // Without vocals no font block is read and not one byte is consumed, so the vocals must
    // already be in the chart when this runs.
    if (chart.vocals.empty()) return true;
    if (version == kChartVersion49) {
        if (chart.lyricFont == nullptr) {
            chart.lyricFont.reset(new TQLyricsFont());
            chart.lyricFont->BuildDefault();
        }
        return true;
    }
    // Anything else is version 51 here, as ReadVocals refused the rest. The new font hangs on the
    // chart at once, so a failure further down leaves it partly filled until the caller releases
    // the chart.
    chart.lyricFont.reset(new TQLyricsFont());
    TQLyricsFont& font = *chart.lyricFont;

    TQArray<TQLyricFontHeaderRecord> headers;
    if (!reader.ReadList(headers, "lyric font headers")) return false;
    for (const TQLyricFontHeaderRecord& header : headers)
        font.spacings.push_back({header.pageId, header.spacing});

    TQArray<TQLyricFontPageRecord> pages;
    if (!reader.ReadList(pages, "lyric font pages")) return false;
    for (const TQLyricFontPageRecord& record : pages) {
        TQLyricsFontPage page;
        page.pageId = record.pageId;
        page.width = record.width;
        page.height = record.height;
        for (uint32_t i = 0; i < kLyricTexturesPerPage; ++i) {
            // A length past the field is cut to it; the name ends at a NUL.
            const size_t length = std::min<size_t>(record.nameLengths[i], kLyricTextureNameSize);
            page.textureNames.emplace_back(record.textureNames[i],
                                           strnlen(record.textureNames[i], length));
        }
        font.pages.push_back(std::move(page));
    }

    TQArray<TQLyricGlyphRecord> glyphs;
    if (!reader.ReadList(glyphs, "lyric glyphs")) return false;
    font.glyphs.resize(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // One byte longer than the record's field and zeroed, so a character that fills the whole
        // field still ends in a NUL.
        char character[sizeof(glyphs[i].character) + 1] = {};
        std::memcpy(character, glyphs[i].character, sizeof(glyphs[i].character));
        TQLyricsGlyph& glyph = font.glyphs[i];
        glyph.character = tov::utf8char_t(character);
        glyph.pageId = glyphs[i].pageId;
        std::memcpy(glyph.glowRect, glyphs[i].glowRect, sizeof(glyph.glowRect));
        std::memcpy(glyph.bodyRect, glyphs[i].bodyRect, sizeof(glyph.bodyRect));
        // The rectangles were copied as raw bytes, so each of their four values is filtered one by
        // one before anything is laid out from them.
        for (int c = 0; c < 4; ++c) {
            glyph.glowRect[c] = FiniteCoordinate(glyph.glowRect[c]);
            glyph.bodyRect[c] = FiniteCoordinate(glyph.bodyRect[c]);
        }
    }
    return true;
}

// ---- Index checks

// Index in [-1, size) when -1 means none, else in [0, size); branch-free so
// that the long note lists are checked at memory speed.
bool InList(int32_t index, size_t size, bool allowNone) {
    // When -1 is allowed it becomes 0 and passes even for an empty list, while an index equal to
    // `size` becomes size + 1 and fails. A negative index that is not allowed turns into a huge
    // unsigned number and fails the same single comparison.
    return allowNone ? uint64_t(int64_t(index) + 1) <= uint64_t(size)
                     : uint64_t(int64_t(index)) < uint64_t(size);
}

bool CheckProblem(bool holds, tov::utf8string& problem, const char* text, size_t where) {
    // `text` needs exactly one %zu for `where`. The message is built only on failure, so passing
    // checks cost no formatting.
    if (!holds) problem = tov::utf8string(tov::utf8string::kFormatted, text, where);
    return holds;
}

// Everything but the levels.
bool CheckListIndexes(const TQSongData& chart, tov::utf8string& problem) {
    const size_t phraseCount = chart.phrases.size();
    const size_t iterationCount = chart.phraseIterations.size();
    for (size_t i = 0; i < phraseCount; ++i) {
        if (!CheckProblem(chart.phrases[i].maxDifficulty >= 0, problem,
                          "phrase %zu has a negative maximum difficulty", i))
            return false;
    }
    for (size_t i = 0; i < iterationCount; ++i) {
        // An iteration must name a real phrase, so -1 is refused here, whereas the links and
        // section bounds below may use it for none.
        if (!CheckProblem(InList(chart.phraseIterations[i].phrase, phraseCount, false), problem,
                          "phrase iteration %zu names no phrase", i))
            return false;
    }
    for (size_t i = 0; i < chart.keyedValues.size(); ++i) {
        if (!CheckProblem(InList(chart.keyedValues[i].linkedPhrase, phraseCount, true), problem,
                          "phrase link %zu names no phrase", i))
            return false;
    }
    for (size_t i = 0; i < chart.sections.size(); ++i) {
        if (!CheckProblem(InList(chart.sections[i].firstIteration, iterationCount, true) &&
                              InList(chart.sections[i].lastIteration, iterationCount, true),
                          problem, "section %zu names no phrase iteration", i))
            return false;
    }
    return true;
}

// Answers for the whole run of notes without saying which one failed. It needs the phrases, phrase
// iterations and chord templates in place, which Read's order gives: levels come after all three.
bool NoteIndexesHold(const TQSongData& chart, const TQChartNote* notes, size_t count) {
    // Lists are counted in 32 bits, so index + 1 (with -1 wrapping to 0)
    // compares unsigned against the count.
    const uint32_t phraseCount = uint32_t(chart.phrases.size());
    const uint32_t iterationCount = uint32_t(chart.phraseIterations.size());
    const uint32_t chordCount = uint32_t(chart.chordTemplates.size());
    // The loop has no early exit: results are gathered with & instead of && so that each note
    // costs the same four comparisons. With 10 chord templates, index 9 gives 10 and holds, 10
    // gives 11 and fails, -2 wraps to 4294967295 and fails.
    uint32_t holds = 1;
    for (const TQChartNote* note = notes; note != notes + count; ++note) {
        holds &= uint32_t(uint32_t(note->chordTemplate) + 1u <= chordCount) &
                 uint32_t(uint32_t(note->string) + 1u <= uint32_t(kChartStringCount)) &
                 uint32_t(uint32_t(note->iteration) + 1u <= iterationCount) &
                 uint32_t(uint32_t(note->phrase) + 1u <= phraseCount);
    }
    return holds != 0;
}

// One level against the chart's phrases, iterations and chord templates; its
// notes only when the reader has not checked them as they came in.
bool CheckLevelIndexes(const TQSongData& chart, size_t l, bool checkNotes,
                       tov::utf8string& problem) {
    const TQChartLevel& level = chart.levels[l];
    const size_t phraseCount = chart.phrases.size();
    const size_t iterationCount = chart.phraseIterations.size();
    const size_t chordCount = chart.chordTemplates.size();
    // The three count lists are indexed by phrase or iteration number, so each needs exactly one
    // entry per phrase or iteration, even for those with no notes on this level.
    if (!CheckProblem(level.notesPerPhrase.size() == phraseCount &&
                          level.countedNotesPerIteration.size() == iterationCount &&
                          level.notesPerIteration.size() == iterationCount,
                      problem, "level %zu does not count every phrase and iteration", l))
        return false;
    bool holds = true;
    for (const TQChartAnchor& anchor : level.anchors)
        holds &= InList(anchor.iteration, iterationCount, true);
    if (!CheckProblem(holds, problem, "an anchor of level %zu names no phrase iteration", l))
        return false;
    for (const TQChartHandShape& shape : level.handShapes)
        holds &= InList(shape.chordTemplate, chordCount, true);
    if (!CheckProblem(holds, problem, "a hand shape of level %zu names no chord template", l))
        return false;
    // When the notes are skipped, `holds` is still true and the last check passes.
    if (checkNotes) holds &= NoteIndexesHold(chart, level.notes.data(), level.notes.size());
    return CheckProblem(holds, problem, "a note of level %zu names no such record", l);
}

bool ReadLevelNotes(ChartStreamReader& reader, uint32_t version, const TQSongData& chart,
                    TQChartLevel& level) {
    if (version == kChartVersion51) {
        // The lambda's Fail answers false, which ends ReadList at the piece with the bad note,
        // before the remaining notes are read.
        return reader.ReadList(level.notes, "notes", [&](const TQChartNote* notes, size_t count) {
            return NoteIndexesHold(chart, notes, count) ||
                   reader.Fail("%s", "a note names no such record");
        });
    }
    // Version 49 notes have another layout and are copied field by field. Their indexes are not
    // tested here; ReadLevels has CheckLevelIndexes do it through `checkNotes`.
    TQArray<TQChartNoteV49> records;
    if (!reader.ReadList(records, "notes")) return false;
    level.notes.resize(records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const TQChartNoteV49& from = records[i];
        TQChartNote& to = level.notes[i];
        to.time = from.time;
        to.string = from.string;
        to.fret = from.fret;
        to.chordTemplate = from.chordTemplate;
        to.fretHandMute = from.fretHandMute;
        to.sustain = from.sustain;
        to.bend = from.bend;
        to.slideTarget = from.slideTarget;
        to.tremolo = from.tremolo;
        to.harmonic = from.harmonic;
        to.palmMute = from.palmMute;
        to.flagG = from.flagG;
        to.hammerOn = from.hammerOn;
        to.pullOff = from.pullOff;
        to.uncounted = from.uncounted;
        to.anyNoteChord = from.anyNoteChord;
        to.flagH = from.flagH;
        to.iteration = from.iteration;
        to.phrase = from.phrase;
    }
    return true;
}

bool ReadLevels(ChartStreamReader& reader, uint32_t version, TQSongData& chart) {
    chart.levels.clear();
    uint32_t count = 0;
    // A level takes at least 32 bytes, so 320 bytes left admit 10 levels at most and the resize
    // below stays in proportion to the file.
    if (!reader.ReadCount(count, kSmallestLevelBytes, "levels")) return false;
    chart.levels.resize(count);
    for (TQChartLevel& level : chart.levels) {
        // The lists stand in the file in this order, and each read starts where the one before
        // stopped, so the calls cannot be swapped.
        if (!reader.ReadValue(level.levelValue, "level value") ||
            !reader.ReadList(level.anchors, "anchors") ||
            !reader.ReadList(level.slideExtensions, "slide extensions") ||
            !reader.ReadList(level.handShapes, "hand shapes") ||
            !ReadLevelNotes(reader, version, chart, level) ||
            !reader.ReadList(level.notesPerPhrase, "notes per phrase") ||
            !reader.ReadList(level.countedNotesPerIteration, "counted notes per iteration") ||
            !reader.ReadList(level.notesPerIteration, "notes per iteration"))
            return false;
        // Checked while the level is still in the cache.
        tov::utf8string problem;
        // The level's index is its distance from the start of the storage, which holds because
        // `levels` is not resized inside the loop. Version 51 notes were checked piece by piece,
        // so only version 49 asks for them here.
        if (!CheckLevelIndexes(chart, size_t(&level - chart.levels.data()),
                               version != kChartVersion51, problem))
            return reader.Fail("%s", problem.c_str());
    }
    return true;
}

bool ReadText(ChartStreamReader& reader, uint32_t size, tov::utf8string& text, const char* what) {
    // The buffer is sized for text B, so a caller may not pass a larger `size`. The whole field is
    // consumed however short its text is, which leaves the stream at the start of the next field.
    char field[kChartTextBSize] = {};
    if (!reader.ReadBytes(field, size, what)) return false;
    text = TextOfField(field, size);
    return true;
}

bool ReadScalars(ChartStreamReader& reader, TQSongData& chart) {
    // Text C comes before value D in the file although it follows it in memory.
    return reader.ReadValue(chart.maxScore, "maximum score") &&
           reader.ReadValue(chart.noteTotal, "note total") &&
           reader.ReadValue(chart.scorePerNote, "score per note") &&
           reader.ReadValue(chart.beatLength, "beat length") &&
           reader.ReadValue(chart.firstBeatTime, "first beat time") &&
           ReadText(reader, kChartTextASize, chart.textA, "text A") &&
           ReadText(reader, kChartTextBSize, chart.textB, "text B") &&
           ReadText(reader, kChartArrangementTypeSize, chart.arrangementType, "arrangement type") &&
           ReadText(reader, kChartTextCSize, chart.textC, "text C") &&
           reader.ReadValue(chart.valueD, "value D") &&
           reader.ReadValue(chart.songLength, "song length") &&
           reader.ReadValue(chart.tuning, "tuning") &&
           reader.ReadValue(chart.averageDifficulty, "average difficulty") &&
           reader.ReadValue(chart.firstNoteTime, "first note time") &&
           reader.ReadValue(chart.lastNoteEnd, "last note end") &&
           reader.ReadValue(chart.maxDifficulty, "highest difficulty");
}

// ---- Times: every time and length a chart gives is a finite number within
// the song's length (at most a day), and lengths are not negative. A time
// that is no number compares false with everything: a song whose length is
// one never ends, a note whose time is one is never reached.

template <typename Record, typename Check>
bool EveryRecord(const TQArray<Record>& records, Check check, tov::utf8string& problem,
                 const char* what) {
    for (size_t i = 0; i < records.size(); ++i) {
        if (!check(records[i])) {
            problem = tov::utf8string(tov::utf8string::kFormatted,
                                      "%s %zu has a time or length that is no number or lies "
                                      "outside the song",
                                      what, i);
            return false;
        }
    }
    return true;
}

bool CheckTimes(const TQSongData& chart, tov::utf8string& problem) {
    // The song's length is at most a day, and every time and length of the
    // chart lies within it (before or after the start), so each one converts
    // to whole milliseconds without leaving the 32-bit range.
    if (!TQIsLength(chart.songLength) || chart.songLength > kMaxChartSeconds) {
        problem = "the song length is no usable number (at most a day)";
        return false;
    }
    // The length is checked first because every later test is bounded by it; as a number of
    // milliseconds a full day is 86400000, far below 2147483647.
    const float bound = chart.songLength;
    // In a song of 200 seconds a time of -3 or 200 passes and 200.5 fails.
    const auto time = [bound](float t) { return TQIsTime(t) && std::fabs(t) <= bound; };
    const auto length = [bound](float l) { return TQIsLength(l) && l <= bound; };
    // The `length` flag picks which of the two tests applies, so a new scalar only needs a row
    // here.
    const struct {
        float value;
        bool length;
        const char* what;
    } scalars[] = {{chart.songLength, true, "song length"},
                   {chart.beatLength, true, "beat length"},
                   {chart.firstBeatTime, false, "first beat time"},
                   {chart.firstNoteTime, false, "first note time"},
                   {chart.lastNoteEnd, false, "last note end"}};
    for (const auto& scalar : scalars) {
        if (!(scalar.length ? length(scalar.value) : time(scalar.value))) {
            problem = tov::utf8string(tov::utf8string::kFormatted, "the %s is no usable number",
                                      scalar.what);
            return false;
        }
    }
    if (!EveryRecord(chart.beats, [&](const TQChartBeat& b) { return time(b.time); }, problem,
                     "beat") ||
        !EveryRecord(chart.vocals,
                     [&](const TQChartVocal& v) { return time(v.time) && length(v.length); },
                     problem, "vocal") ||
        !EveryRecord(chart.phraseIterations,
                     [&](const TQChartPhraseIteration& i) {
                         return time(i.startTime) && time(i.endTime);
                     },
                     problem, "phrase iteration") ||
        !EveryRecord(chart.controlActions, [&](const TQChartAction& a) { return time(a.time); },
                     problem, "control action") ||
        !EveryRecord(chart.crowdCues, [&](const TQChartAction& a) { return time(a.time); },
                     problem, "crowd cue") ||
        !EveryRecord(chart.sections,
                     [&](const TQChartSection& s) { return time(s.startTime) && time(s.endTime); },
                     problem, "section"))
        return false;
    // The level lists are tested after the chart-wide ones, with a message that gives the record's
    // index in its list but not the level.
    for (const TQChartLevel& level : chart.levels) {
        if (!EveryRecord(level.anchors,
                         [&](const TQChartAnchor& a) {
                             return time(a.startTime) && time(a.endTime) &&
                                    time(a.playEndTime);
                         },
                         problem, "anchor") ||
            !EveryRecord(level.slideExtensions,
                         [&](const TQChartSlideExtension& e) { return time(e.time); }, problem,
                         "slide extension") ||
            !EveryRecord(level.handShapes,
                         [&](const TQChartHandShape& h) {
                             return time(h.startTime) && time(h.endTime) &&
                                    time(h.firstNoteTime) && time(h.lastNoteEnd);
                         },
                         problem, "hand shape") ||
            !EveryRecord(level.notes,
                         [&](const TQChartNote& n) { return time(n.time) && length(n.sustain); },
                         problem, "note"))
            return false;
    }
    return true;
}

void LogRefusal(const char* sourceName, const char* problem) {
    // A null name is printed as "(stream)", since %s must not be given a null pointer.
    TOV_LOG(tov::kLogErr1, "chart %s refused: %s", sourceName != nullptr ? sourceName : "(stream)",
            problem);
}

}  // namespace

TQSongData::TQSongData() = default;
TQSongData::~TQSongData() = default;

bool TQSongData::Read(tov::File* stream, const char* sourceName) {
    if (stream == nullptr) {
        LogRefusal(sourceName, "no file");
        return false;
    }
    ChartStreamReader reader(stream);
    uint32_t version = 0;
    TQArray<TQPoolRequestById> poolById;
    TQArray<TQPoolRequestByName> poolByName;
    // The chain follows the file's order and stops at the first failure. Later steps also lean on
    // earlier ones: the vocals decide whether a font block is read, and the levels are checked
    // against the phrases, chord templates and phrase iterations, so those have to be in first.
    bool complete =
        reader.ReadValue(version, "version") && reader.ReadList(beats, "beats") &&
        reader.ReadList(phrases, "phrases") && reader.ReadList(chordTemplates, "chord templates") &&
        reader.ReadList(pairs, "pair list") && ReadVocals(reader, version, *this) &&
        ReadLyricFont(reader, version, *this) &&
        reader.ReadList(phraseIterations, "phrase iterations") &&
        reader.ReadList(phraseLevelFlags, "phrase level flags") &&
        reader.ReadList(keyedValues, "phrase links") &&
        reader.ReadList(controlActions, "control actions") &&
        reader.ReadList(crowdCues, "crowd cues") && reader.ReadList(sections, "sections") &&
        ReadLevels(reader, version, *this) && ReadScalars(reader, *this) &&
        reader.ReadList(poolById, "pool requests by id") &&
        reader.ReadList(poolByName, "pool requests by name");
    if (!complete) {
        LogRefusal(sourceName, reader.problem.c_str());
        return false;
    }

    // These fixed fields came in as raw bytes and may have no NUL, so they are closed before
    // anything treats them as text; a name that is already shorter is unchanged.
    TerminateNames(phrases);
    TerminateNames(chordTemplates);
    TerminateNames(sections);
    for (TQChartAction& action : controlActions) TerminateField(action.text, sizeof(action.text));
    for (TQChartAction& cue : crowdCues) TerminateField(cue.text, sizeof(cue.text));
    for (TQPoolRequestByName& request : poolByName)
        TerminateField(request.modelName, sizeof(request.modelName));

    tov::utf8string problem;
    // The levels' indexes were tested while they were read, so only the other lists and all times
    // are left. The index check may run this late because nothing before it follows those indexes.
    if (!CheckListIndexes(*this, problem) || !CheckTimes(*this, problem)) {
        LogRefusal(sourceName, problem.c_str());
        return false;
    }
    // Without a session the requests are dropped with the local lists and the chart still counts
    // as read.
    if (IPlaySession* session = GetPlaySession()) {
        session->AddPoolRequests(poolById.data(), poolById.size(), poolByName.data(),
                                 poolByName.size());
    }
    return true;
}

bool TQSongData::ReadFromFile(const char* path) {
    tov::File* file = tov::File::GetFile(path, tov::kFileReadBinary, kChartReadBufferSize, false);
    if (file == nullptr) {
        LogRefusal(path, "the file does not open");
        return false;
    }
    // The result is kept so that the file, owned here, is deleted on success and on failure alike;
    // the chart holds no pointer to it afterwards.
    const bool read = Read(file, path);
    delete file;
    return read;
}

bool TQSongData::Validate(tov::utf8string& problem) const {
    if (!CheckListIndexes(*this, problem) || !CheckTimes(*this, problem)) return false;
    for (size_t l = 0; l < levels.size(); ++l) {
        // Notes are always checked here, unlike in Read, because a chart built in memory never
        // passed through ReadLevelNotes. The message is left in `problem` for the caller and
        // nothing is logged.
        if (!CheckLevelIndexes(*this, l, true, problem)) return false;
    }
    return true;
}

void TQSongData::ResolveLyricTextures(const TQArrangementInfo& arrangement) {
    if (lyricFont == nullptr) return;
    tov::utf8string mountName;
    bool hasMount = false;
    if (IPlaySession* session = GetPlaySession())
        hasMount = session->GetSongContentMountName(arrangement, mountName);
    for (TQLyricsFontPage& page : lyricFont->pages) {
        // Clearing first lets the function run again without doubling the list; afterwards entry k
        // is the path for texture name k.
        page.resolvedPaths.clear();
        for (const tov::utf8string& name : page.textureNames) {
            tov::utf8string candidates[3] = {
                name,
                tov::utf8string("Data\\") + name,
                hasMount ? tov::utf8string(tov::utf8string::kFormatted, "Data/ContentMounts/%s/%s",
                                           mountName.c_str(), name.c_str())
                         : tov::utf8string(),
            };
            // The name itself stays the answer when no candidate is found; the third candidate is
            // empty when there is no mount and is then skipped.
            tov::utf8string resolved = name;
            for (const tov::utf8string& candidate : candidates) {
                if (!candidate.empty() &&
                    tov::File::Access(candidate.c_str(), tov::kFileReadBinary)) {
                    resolved = candidate;
                    break;
                }
            }
            page.resolvedPaths.push_back(std::move(resolved));
        }
    }
}

void TQWidenVocalRecords(const TQArray<TQChartVocalRecord49>& source,
                         TQArray<TQChartVocalRecord51>& destination) {
    // Every record starts zeroed, so the part of the wide lyric past the narrow one reads as NULs.
    destination.assign(source.size(), TQChartVocalRecord51{});
    for (size_t i = 0; i < source.size(); ++i) {
        TQChartVocalRecord51& wide = destination[i];
        std::memset(wide.lyric, 0, sizeof(wide.lyric));
        wide.time = source[i].time;
        wide.note = source[i].note;
        wide.length = source[i].length;
        // The last byte of the narrow field is left out, so a lyric that fills it is cut there and
        // the zero already in the wide field ends it.
        std::memcpy(wide.lyric, source[i].lyric, kVocalLyricSize49 - 1);
    }
}
