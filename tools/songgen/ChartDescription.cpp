// Chart comparison and dump.
#include "tools/songgen/ChartDescription.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace songgen {
namespace {

// Turns charts into text in two ways: a comparison that names the first mismatch, and a dump that
// prints counts, notes, lyric lines and scalars. Both build their lines with one printf-style
// helper. The comparison walks the lists, then the font, the levels and the scalars, and keeps
// only the first message it meets, so an empty string means no difference was found. The dump
// needs a chart's lyric font to lay out its lyric lines and leaves them out when there is none.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // One call yields at most 511 characters, since vsnprintf cuts the rest and still terminates
    // the buffer. Lists of unknown length are therefore appended item by item, with one call each.
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return buffer;
}

// Records are plain bytes with no padding, so equal records are equal bytes.
template <typename T>
std::string CompareRecords(const char* name, const TQArray<T>& expected, const TQArray<T>& actual) {
    // The sizes must match before the loop, which uses one index for both arrays.
    if (expected.size() != actual.size())
        return Format("%s: %zu records, expected %zu", name, actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The test is on bits, not values: 0.0f and -0.0f count as different, and two NaNs with
        // the same bits count as equal.
        if (std::memcmp(&expected[i], &actual[i], sizeof(T)) != 0)
            return Format("%s: record %zu differs", name, i);
    }
    return {};
}

// Returns the first mismatch in the order presence, spacings, pages, glyphs, or an empty string.
// Each list has its count checked before its elements, because the loops index both fonts by the
// same i.
std::string CompareFont(const TQLyricsFont* expected, const TQLyricsFont* actual) {
    if ((expected == nullptr) != (actual == nullptr))
        return expected == nullptr ? "lyric font: present, expected none"
                                   : "lyric font: none, expected one";
    // The test above has returned if just one font is missing, so a null here means both are null,
    // which counts as equal. Past this line both pointers can be followed.
    if (expected == nullptr) return {};
    if (expected->spacings.size() != actual->spacings.size())
        return "lyric font: spacing count differs";
    for (size_t i = 0; i < expected->spacings.size(); ++i) {
        if (expected->spacings[i].pageId != actual->spacings[i].pageId ||
            expected->spacings[i].spacing != actual->spacings[i].spacing)
            return Format("lyric font: spacing %zu differs", i);
    }
    if (expected->pages.size() != actual->pages.size()) return "lyric font: page count differs";
    for (size_t i = 0; i < expected->pages.size(); ++i) {
        const TQLyricsFontPage& a = expected->pages[i];
        const TQLyricsFontPage& b = actual->pages[i];
        if (a.pageId != b.pageId || a.width != b.width || a.height != b.height ||
            a.textureNames != b.textureNames)
            return Format("lyric font: page %zu differs", i);
    }
    if (expected->glyphs.size() != actual->glyphs.size()) return "lyric font: glyph count differs";
    for (size_t i = 0; i < expected->glyphs.size(); ++i) {
        const TQLyricsGlyph& a = expected->glyphs[i];
        const TQLyricsGlyph& b = actual->glyphs[i];
        // The character goes through its own equality operator, while the two rectangles are
        // compared as raw bytes.
        if (!(a.character == b.character) || a.pageId != b.pageId ||
            std::memcmp(a.glowRect, b.glowRect, sizeof(a.glowRect)) != 0 ||
            std::memcmp(a.bodyRect, b.bodyRect, sizeof(a.bodyRect)) != 0)
            return Format("lyric font: glyph %zu differs", i);
    }
    return {};
}

// One played note of a level: its time, string and fret (-1 for a chord),
// sustain and chord name ("-" for a single note), and what the judge makes
// of it besides (a muted single note has no gem of its own; an uncounted
// one is judged but left out of the accuracy).
std::string DumpNote(const TQSongData& chart, const TQChartNote& note) {
    std::string chord = "-";
    // A negative template index marks a single note, which keeps the "-". An index past the
    // template list is printed as such instead of being used, so a chart with bad references can
    // still be dumped.
    if (note.chordTemplate >= 0) {
        // The name is a fixed-size field that may fill its whole array with no terminator, so
        // strnlen bounds the length by the field's size.
        chord = size_t(note.chordTemplate) < chart.chordTemplates.size()
                    ? std::string(chart.chordTemplates[size_t(note.chordTemplate)].name,
                                  strnlen(chart.chordTemplates[size_t(note.chordTemplate)].name,
                                          sizeof(TQChordTemplate::name)))
                    : Format("#%d (no such template)", note.chordTemplate);
        // A template without a name is shown by its index, so template 3 prints as "#3".
        if (chord.empty()) chord = Format("#%d", note.chordTemplate);
    }
    // The muted mark needs both a negative template and a fretHandMute other than -1; a chord
    // never gets it here, whatever its fretHandMute holds.
    return Format("    note %.3f string %d fret %d sustain %.3f chord %s%s%s\n", double(note.time),
                  note.string, note.fret, double(note.sustain), chord.c_str(),
                  note.chordTemplate < 0 && note.fretHandMute != -1 ? " (muted, no gem)" : "",
                  note.uncounted != 0 ? " (uncounted)" : "");
}

}  // namespace

// The lyric lines as the font lays them out: a syllable ending in "+" ends
// its line, one ending in "-" runs on into the next syllable of its word;
// the markers are not drawn. Each line lists the glyph indices of the
// characters the font has and each glyph's quad in pixels.
std::string DumpLyricLines(const TQSongData& chart) {
    // The chart must have a lyric font, because flush follows the pointer without a test;
    // DumpChart calls this only after checking it. As an example, the syllables "Hel-", "lo" and
    // "world+" build "Hel", then "Hello ", then "Hello world", which is flushed as one line.
    std::string out;
    std::string text;
    std::vector<TQLyricsGlyphQuad> quads;
    float start = 0.0f;
    size_t line = 0;
    auto flush = [&]() {
        // Empty text prints nothing and uses up no line number, so the printed lines stay numbered
        // 0, 1, 2 without gaps.
        if (text.empty()) return;
        // The vector is shared by all lines, so it is emptied before each layout.
        quads.clear();
        chart.lyricFont->LayoutText(text.c_str(), quads);
        out += Format("lyric line %zu at %.3f \"%s\": glyphs", line++, double(start), text.c_str());
        for (const TQLyricsGlyphQuad& quad : quads) out += Format(" %d", quad.glyph);
        out += "; quads";
        for (const TQLyricsGlyphQuad& quad : quads) out += Format(" %gx%g", double(quad.width), double(quad.height));
        out += "\n";
        // Clearing the text also makes the next syllable set a new start time.
        text.clear();
    };
    for (const TQChartVocal& vocal : chart.vocals) {
        // This is a copy, since the marker is removed below and the chart must stay unchanged.
        std::string syllable = vocal.lyric.c_str();
        // Only a syllable that meets empty text sets the start, so the line carries the time of
        // its first syllable and not of its last.
        if (text.empty()) start = vocal.time;
        // The empty test must come first, as back() on an empty string is undefined.
        const bool endsLine = !syllable.empty() && syllable.back() == '+';
        const bool joins = !syllable.empty() && syllable.back() == '-';
        if (endsLine || joins) syllable.pop_back();
        text += syllable;
        // A line end adds no space, so the flushed text closes on its last syllable. Any other
        // syllable without "-" ends a word and gets a space after it.
        if (endsLine) flush();
        else if (!joins) text += ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Prints a last line that had no "+" to end it; if the final syllable had one, the text is
    // already empty and this does nothing.
    flush();
    return out;
}

std::string FirstDifference(const TQSongData& expected, const TQSongData& actual) {
    std::string difference;
    // Keeps the first non-empty message and drops later ones, so the order of the calls below
    // decides which difference is reported. An empty result from a comparison leaves the state as
    // it was.
    auto check = [&difference](std::string found) {
        if (difference.empty()) difference = std::move(found);
    };
    check(CompareRecords("beats", expected.beats, actual.beats));
    check(CompareRecords("phrases", expected.phrases, actual.phrases));
    check(CompareRecords("phrase iterations", expected.phraseIterations, actual.phraseIterations));
    check(CompareRecords("phrase level flags", expected.phraseLevelFlags, actual.phraseLevelFlags));
    check(CompareRecords("phrase links", expected.keyedValues, actual.keyedValues));
    check(CompareRecords("chord templates", expected.chordTemplates, actual.chordTemplates));
    check(CompareRecords("pairs", expected.pairs, actual.pairs));
    check(CompareRecords("control actions", expected.controlActions, actual.controlActions));
    check(CompareRecords("crowd cues", expected.crowdCues, actual.crowdCues));
    check(CompareRecords("sections", expected.sections, actual.sections));
    // Vocals are compared field by field: the two floats by their bits, the note and lyric by
    // their own comparison. The count is settled first so that the loop can index both lists.
    if (expected.vocals.size() != actual.vocals.size()) {
        check(Format("vocals: %zu, expected %zu", actual.vocals.size(), expected.vocals.size()));
    } else {
        for (size_t i = 0; i < expected.vocals.size(); ++i) {
            const TQChartVocal& a = expected.vocals[i];
            const TQChartVocal& b = actual.vocals[i];
            if (std::memcmp(&a.time, &b.time, sizeof(float)) != 0 || a.note != b.note ||
                std::memcmp(&a.length, &b.length, sizeof(float)) != 0 || a.lyric != b.lyric)
                check(Format("vocal %zu differs", i));
        }
    }
    check(CompareFont(expected.lyricFont.get(), actual.lyricFont.get()));
    if (expected.levels.size() != actual.levels.size()) {
        check(Format("levels: %zu, expected %zu", actual.levels.size(), expected.levels.size()));
    } else {
        // The loop is skipped if anything above differed, and stops after the first level that
        // differs.
        for (size_t l = 0; l < expected.levels.size() && difference.empty(); ++l) {
            const TQChartLevel& a = expected.levels[l];
            const TQChartLevel& b = actual.levels[l];
            // The prefix places a list in its level, giving messages such as "level 2 notes:
            // record 5 differs".
            const std::string prefix = Format("level %zu ", l);
            check(CompareRecords((prefix + "anchors").c_str(), a.anchors, b.anchors));
            check(CompareRecords((prefix + "slide extensions").c_str(), a.slideExtensions,
                                 b.slideExtensions));
            check(CompareRecords((prefix + "hand shapes").c_str(), a.handShapes, b.handShapes));
            check(CompareRecords((prefix + "notes").c_str(), a.notes, b.notes));
            check(CompareRecords((prefix + "notes per phrase").c_str(), a.notesPerPhrase,
                                 b.notesPerPhrase));
            check(CompareRecords((prefix + "counted notes").c_str(), a.countedNotesPerIteration,
                                 b.countedNotesPerIteration));
            check(CompareRecords((prefix + "notes per iteration").c_str(), a.notesPerIteration,
                                 b.notesPerIteration));
            if (a.levelValue != b.levelValue) check(prefix + "value differs");
        }
    }
    // The pointers carry no type, so the size passed in must be that of the field itself: too
    // small would miss part of the value, too large would read into whatever follows it. Like the
    // records, scalars are compared bit for bit.
    auto scalar = [&check](const char* name, const void* a, const void* b, size_t size) {
        if (std::memcmp(a, b, size) != 0) check(Format("%s differs", name));
    };
    scalar("maximum score", &expected.maxScore, &actual.maxScore, sizeof(double));
    scalar("note total", &expected.noteTotal, &actual.noteTotal, sizeof(double));
    scalar("score per note", &expected.scorePerNote, &actual.scorePerNote, sizeof(double));
    scalar("beat length", &expected.beatLength, &actual.beatLength, sizeof(float));
    scalar("first beat time", &expected.firstBeatTime, &actual.firstBeatTime, sizeof(float));
    scalar("value D", &expected.valueD, &actual.valueD, sizeof(uint16_t));
    scalar("song length", &expected.songLength, &actual.songLength, sizeof(float));
    scalar("tuning", &expected.tuning, &actual.tuning, sizeof(int32_t));
    scalar("average difficulty", &expected.averageDifficulty, &actual.averageDifficulty,
           sizeof(float));
    scalar("first note time", &expected.firstNoteTime, &actual.firstNoteTime, sizeof(float));
    scalar("last note end", &expected.lastNoteEnd, &actual.lastNoteEnd, sizeof(float));
    scalar("highest difficulty", &expected.maxDifficulty, &actual.maxDifficulty, sizeof(uint32_t));
    if (expected.textA != actual.textA) check("text A differs");
    if (expected.textB != actual.textB) check("text B differs");
    if (expected.textC != actual.textC) check("text C differs");
    if (expected.arrangementType != actual.arrangementType) check("arrangement type differs");
    return difference;
}

// Floats are printed with a fixed number of decimals, so two charts can give the same dump while
// FirstDifference still tells them apart.
std::string DumpChart(const TQSongData& chart) {
    size_t notes = 0;
    size_t anchors = 0;
    size_t handShapes = 0;
    size_t slides = 0;
    // The totals run over all levels and are printed after the per-level lines: levels with 100
    // and 250 notes give "notes 350".
    for (const TQChartLevel& level : chart.levels) {
        notes += level.notes.size();
        anchors += level.anchors.size();
        handShapes += level.handShapes.size();
        slides += level.slideExtensions.size();
    }
    std::string out;
    out += Format("beats %zu\nphrases %zu\nphrase iterations %zu\nphrase level flags %zu\n",
                  chart.beats.size(), chart.phrases.size(), chart.phraseIterations.size(),
                  chart.phraseLevelFlags.size());
    out += Format("phrase links %zu\nchord templates %zu\npairs %zu\nvocals %zu\n",
                  chart.keyedValues.size(), chart.chordTemplates.size(), chart.pairs.size(),
                  chart.vocals.size());
    out += Format("control actions %zu\ncrowd cues %zu\nsections %zu\nlevels %zu\n",
                  chart.controlActions.size(), chart.crowdCues.size(), chart.sections.size(),
                  chart.levels.size());
    for (size_t l = 0; l < chart.levels.size(); ++l) {
        const TQChartLevel& level = chart.levels[l];
        out += Format(
            "  level %zu: value %u, notes %zu, anchors %zu, hand shapes %zu, "
            "slide extensions %zu\n",
            l, level.levelValue, level.notes.size(), level.anchors.size(), level.handShapes.size(),
            level.slideExtensions.size());
        for (const TQChartNote& note : level.notes) out += DumpNote(chart, note);
    }
    out += Format("notes %zu\nanchors %zu\nhand shapes %zu\nslide extensions %zu\n", notes, anchors,
                  handShapes, slides);
    // Lyric lines are printed only with a font present; without one, the vocals appear just as the
    // count above.
    if (chart.lyricFont != nullptr) {
        out += Format("lyric font: %zu spacings, %zu pages, %zu glyphs%s\n",
                      chart.lyricFont->spacings.size(), chart.lyricFont->pages.size(),
                      chart.lyricFont->glyphs.size(),
                      chart.lyricFont->IsDefault() ? " (built-in)" : "");
        out += DumpLyricLines(chart);
    } else {
        out += "lyric font: none\n";
    }
    out += Format("maximum score %.3f\nnote total %.3f\nscore per note %.6f\n", chart.maxScore,
                  chart.noteTotal, chart.scorePerNote);
    out += Format("beat length %.6f\nfirst beat time %.6f\n", double(chart.beatLength),
                  double(chart.firstBeatTime));
    out += Format("text A \"%s\"\ntext B \"%s\"\narrangement type \"%s\"\ntext C \"%s\"\n",
                  chart.textA.c_str(), chart.textB.c_str(), chart.arrangementType.c_str(),
                  chart.textC.c_str());
    // Printed as at least four hex digits, so a value of 65 reads U+0041.
    out += Format("value D U+%04X\nsong length %.6f\ntuning %d\n", unsigned(chart.valueD),
                  double(chart.songLength), chart.tuning);
    out += Format("average difficulty %.6f\nfirst note time %.6f\nlast note end %.6f\n",
                  double(chart.averageDifficulty), double(chart.firstNoteTime),
                  double(chart.lastNoteEnd));
    out += Format("highest difficulty %u\n", chart.maxDifficulty);
    return out;
}

}  // namespace songgen
