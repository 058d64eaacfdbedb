// The chart file writer, field by field in file order.

#include "tools/songgen/ChartWriter.h"

#include "tools/common/ToolCli.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace songgen {
namespace {

// Serialises a chart into one flat byte vector. WriteChart puts the version first and then each
// part in a fixed order, with no tags or offsets between them, so moving one line shifts
// everything after it. ByteSink does the appending: plain values as they lie in memory, lists as a
// 32-bit count and their records, texts as fixed fields. The Write helpers handle parts whose
// layout depends on the version or whose records differ from the types in memory, and they share
// the one sink so that their output lands in sequence.
class ByteSink {
public:
    // Holds a reference only, so the vector must outlive the sink.
    explicit ByteSink(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    void Raw(const void* data, size_t size) {
        const auto* from = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), from, from + size);
    }
    // Copies the value's memory image, so the argument's type decides how many bytes the file
    // gets. Sizes are therefore cast to uint32_t at the calls: a bare size_t would write eight
    // bytes on a 64-bit build.
    template <typename T>
    void Value(const T& value) {
        Raw(&value, sizeof(T));
    }
    // An empty list is still written, as a zero count of four bytes. The elements go out as one
    // block, so T must be a plain record whose memory layout is the file's.
    template <typename T>
    void List(const TQArray<T>& list) {
        Value(uint32_t(list.size()));
        if (!list.empty()) Raw(list.data(), list.size() * sizeof(T));
    }
    // A fixed field: the text's bytes, cut to the field, NUL-padded.
    void Text(const tov::utf8string& text, size_t size) {
        // A text that fills the field gets no terminator: in a field of 4, "ABCDE" becomes "ABCD",
        // while "AB" is followed by two NULs.
        std::vector<char> field(size, '\0');
        std::memcpy(field.data(), text.data(), std::min(text.size(), size));
        Raw(field.data(), size);
    }

private:
    std::vector<uint8_t>& m_bytes;
};

// Unlike ByteSink::Text this keeps the last byte NUL, so a lyric that is too long loses its end
// but stays terminated. In a field of 8, ten letters become seven and a NUL.
template <typename Record>
void CopyLyric(Record& record, const tov::utf8string& lyric) {
    std::memset(record.lyric, 0, sizeof(record.lyric));
    std::memcpy(record.lyric, lyric.data(), std::min(lyric.size(), sizeof(record.lyric) - 1));
}

void WriteVocals(ByteSink& sink, const TQSongData& chart, uint32_t version) {
    sink.Value(uint32_t(chart.vocals.size()));
    for (const TQChartVocal& vocal : chart.vocals) {
        if (version == kChartVersion49) {
            TQChartVocalRecord49 record{vocal.time, vocal.note, vocal.length, {}};
            CopyLyric(record, vocal.lyric);
            sink.Value(record);
        } else {
            // Any version other than 49 comes here, including the invalid numbers the malformed
            // charts use.
            TQChartVocalRecord51 record{vocal.time, vocal.note, vocal.length, {}};
            CopyLyric(record, vocal.lyric);
            sink.Value(record);
        }
    }
}

// A chart without a font still gets the three lists, each with a count of zero, because their
// place in the file follows from there being vocals.
void WriteLyricFont(ByteSink& sink, const TQSongData& chart) {
    const TQLyricsFont empty;
    const TQLyricsFont& font = chart.lyricFont != nullptr ? *chart.lyricFont : empty;
    sink.Value(uint32_t(font.spacings.size()));
    for (const TQLyricsPageSpacing& spacing : font.spacings) {
        TQLyricFontHeaderRecord record{};
        record.pageId = spacing.pageId;
        record.spacing = spacing.spacing;
        sink.Value(record);
    }
    sink.Value(uint32_t(font.pages.size()));
    for (const TQLyricsFontPage& page : font.pages) {
        TQLyricFontPageRecord record{};
        // Names beyond the page's slots are dropped; slots without a name keep the zero length set
        // by the initialiser.
        for (uint32_t i = 0; i < kLyricTexturesPerPage && i < page.textureNames.size(); ++i) {
            const tov::utf8string& name = page.textureNames[i];
            // The stored length is the one after cutting, so it never exceeds the field. A name
            // that fills the field has no NUL, and only this length tells where it ends.
            const size_t length = std::min<size_t>(name.size(), kLyricTextureNameSize);
            std::memcpy(record.textureNames[i], name.data(), length);
            record.nameLengths[i] = uint32_t(length);
        }
        record.pageId = page.pageId;
        record.width = page.width;
        record.height = page.height;
        sink.Value(record);
    }
    sink.Value(uint32_t(font.glyphs.size()));
    for (const TQLyricsGlyph& glyph : font.glyphs) {
        TQLyricGlyphRecord record{};
        std::memcpy(record.character, glyph.character.c_str(), glyph.character.size());
        record.pageId = glyph.pageId;
        std::memcpy(record.glowRect, glyph.glowRect, sizeof(record.glowRect));
        std::memcpy(record.bodyRect, glyph.bodyRect, sizeof(record.bodyRect));
        sink.Value(record);
    }
}

// The notes in memory already have the newer layout and go out as one block. Version 49 has a
// record of its own, so each note is copied across field by field; a field added to that record
// must be added here too.
void WriteNotes(ByteSink& sink, const TQChartLevel& level, uint32_t version) {
    if (version != kChartVersion49) {
        sink.List(level.notes);
        return;
    }
    sink.Value(uint32_t(level.notes.size()));
    for (const TQChartNote& note : level.notes) {
        TQChartNoteV49 record{};
        record.time = note.time;
        record.string = note.string;
        record.fret = note.fret;
        record.chordTemplate = note.chordTemplate;
        record.fretHandMute = note.fretHandMute;
        record.sustain = note.sustain;
        record.bend = note.bend;
        record.slideTarget = note.slideTarget;
        record.tremolo = note.tremolo;
        record.harmonic = note.harmonic;
        record.palmMute = note.palmMute;
        record.flagG = note.flagG;
        record.hammerOn = note.hammerOn;
        record.pullOff = note.pullOff;
        record.uncounted = note.uncounted;
        record.anyNoteChord = note.anyNoteChord;
        record.flagH = note.flagH;
        record.iteration = note.iteration;
        record.phrase = note.phrase;
        sink.Value(record);
    }
}

}  // namespace

std::vector<uint8_t> WriteChart(const TQSongData& chart, uint32_t version,
                                const PoolRequests& pools) {
    std::vector<uint8_t> bytes;
    ByteSink sink(bytes);
    sink.Value(version);
    sink.List(chart.beats);
    sink.List(chart.phrases);
    sink.List(chart.chordTemplates);
    sink.List(chart.pairs);
    WriteVocals(sink, chart, version);
    // Nothing in the file announces the font lists: the version and the vocal count written just
    // before imply them.
    if (!chart.vocals.empty() && version != kChartVersion49) WriteLyricFont(sink, chart);
    sink.List(chart.phraseIterations);
    sink.List(chart.phraseLevelFlags);
    sink.List(chart.keyedValues);
    sink.List(chart.controlActions);
    sink.List(chart.crowdCues);
    sink.List(chart.sections);
    // A level holds lists of its own, so only the count is written here and each level follows
    // piece by piece.
    sink.Value(uint32_t(chart.levels.size()));
    for (const TQChartLevel& level : chart.levels) {
        sink.Value(level.levelValue);
        sink.List(level.anchors);
        sink.List(level.slideExtensions);
        sink.List(level.handShapes);
        WriteNotes(sink, level, version);
        sink.List(level.notesPerPhrase);
        sink.List(level.countedNotesPerIteration);
        sink.List(level.notesPerIteration);
    }
    sink.Value(chart.maxScore);
    sink.Value(chart.noteTotal);
    sink.Value(chart.scorePerNote);
    sink.Value(chart.beatLength);
    sink.Value(chart.firstBeatTime);
    sink.Text(chart.textA, kChartTextASize);
    sink.Text(chart.textB, kChartTextBSize);
    sink.Text(chart.arrangementType, kChartArrangementTypeSize);
    sink.Text(chart.textC, kChartTextCSize);
    sink.Value(chart.valueD);
    sink.Value(chart.songLength);
    sink.Value(chart.tuning);
    sink.Value(chart.averageDifficulty);
    sink.Value(chart.firstNoteTime);
    sink.Value(chart.lastNoteEnd);
    sink.Value(chart.maxDifficulty);
    // The pool requests close the file. With the default argument they are two zero counts, eight
    // bytes.
    sink.List(pools.byId);
    sink.List(pools.byName);
    return bytes;
}

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    return toolcli::WriteFile(path, bytes, nullptr);
}

}  // namespace songgen
