// The deterministic song generator.
#include "tools/songgen/SongGenerator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace songgen {
namespace {

// SplitMix64: the same song on every run and every machine.
class SongRandom {
public:
    // The seed is the whole starting state, and each draw moves that state on. The order and
    // number of draws are therefore part of the result: an extra draw in the middle changes
    // everything drawn after it, even with the same seed.
    explicit SongRandom(uint64_t seed) : m_state(seed) {}
    uint64_t Next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to bound - 1. A bound of zero or less returns 0 without drawing, so it leaves the
    // sequence where it was.
    int32_t Below(int32_t bound) { return bound <= 0 ? 0 : int32_t(Next() % uint64_t(bound)); }

private:
    uint64_t m_state;
};

// Zeroes the whole field first, so no stale bytes stay behind the text, and copies at most size -
// 1 bytes, so a terminator remains. The size must be at least 1, because size - 1 would wrap
// around at zero. Longer text is cut by bytes, not by characters.
void CopyName(char* field, size_t size, const char* text) {
    std::memset(field, 0, size);
    std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

// One chord shape: frets from the lowest string, -1 for an unplayed string.
struct ChordShape {
    const char* name;
    int32_t frets[6];
};

// A shape's position here becomes its index in the chart's chord templates, which is what a chord
// note stores.
constexpr ChordShape kGuitarChords[] = {
    {"E5", {0, 2, 2, -1, -1, -1}},
    {"A5", {-1, 0, 2, 2, -1, -1}},
    {"G", {3, 2, 0, 0, 0, 3}},
    {"Am7", {-1, 0, 2, 0, 1, 0}},
};
constexpr ChordShape kBassChords[] = {
    {"E5", {0, 2, -1, -1, -1, -1}},
    {"A5", {-1, 0, 2, -1, -1, -1}},
};

// The techniques a note can carry, taken in turn.
enum GeneratedTechnique {
    // The order is the order of the turns. A plain note falls through to the default case and
    // stays unchanged.
    kGenPlain,
    kGenFretHandMute,
    kGenTremolo,
    kGenHarmonic,
    kGenPalmMute,
    kGenSlide,
    kGenBend,
    kGenSustain,
    kGenHammerOn,
    kGenPullOff,
    kGenSlap,
    kGenPluck,
    // Must stay last, since it is the modulus that brings the turn back to the first technique.
    kGenTechniqueCount,
};

// Needs the note's fret set beforehand, as the harmonic and the slide derive from it. The caller
// passes the spacing between two notes as `beat`, so the sustains are measured in note steps.
void ApplyTechnique(TQChartNote& note, int32_t technique, float beat) {
    switch (technique) {
        case kGenFretHandMute:
            // A muted single note is only ever drawn with its chord; alone it
            // could never be played, so the chords carry the mute instead.
            break;
        case kGenTremolo:
            note.tremolo = 1;
            note.sustain = beat;
            break;
        case kGenHarmonic:
            // A natural harmonic sounds only over the frets that divide the
            // string evenly; the nearest of the usual three is taken.
            note.harmonic = 1;
            // Frets 0 to 5 become 5, 6 to 9 become 7, and 10 or more become 12.
            note.fret = note.fret <= 5 ? 5 : note.fret <= 9 ? 7 : 12;
            break;
        case kGenPalmMute:
            note.palmMute = 1;
            break;
        case kGenSlide:
            // The slide goes two frets up, so fret 3 slides to 5. Drawn frets end at 12, which
            // keeps the targets at 14 or below, under the cap.
            note.slideTarget = std::min(note.fret + 2, 22);
            note.sustain = beat / 2;
            break;
        case kGenBend:
            note.bend = 1;
            note.sustain = beat / 2;
            break;
        case kGenSustain:
            note.sustain = beat;
            break;
        case kGenHammerOn:
            note.hammerOn = 1;
            break;
        case kGenPullOff:
            note.pullOff = 1;
            break;
        case kGenSlap:
            note.slap = 1;
            break;
        case kGenPluck:
            note.pluck = 1;
            break;
        default:
            break;
    }
}

// Gives each note a fixed rank from 0 to levelCount - 1 and keeps it from that level upwards; as
// the rank ignores the level, the subsets nest. With 4 levels, notes 0, 1, 2 and 3 rank 0, 3, 2
// and 1, so level 0 keeps notes 0, 4, 8 and so on. The level count must be at least 1.
bool KeptAtLevel(size_t noteIndex, int32_t level, int32_t levelCount) {
    // The top level keeps every note; each level below keeps a subset of the
    // one above it.
    return int32_t((noteIndex * 7919u) % uint32_t(levelCount)) <= level;
}

void AddLyricFont(TQSongData& chart) {
    chart.lyricFont.reset(new TQLyricsFont());
    TQLyricsFont& font = *chart.lyricFont;
    for (int32_t pageId = 0; pageId < 2; ++pageId) {
        font.spacings.push_back({pageId, 3});
        TQLyricsFontPage page;
        page.pageId = pageId;
        page.width = 256;
        page.height = 256;
        char name[64];
        for (int32_t t = 0; t < 3; ++t) {
            std::snprintf(name, sizeof(name), "Songs\\Lyrics\\font_p%d_t%d.dds", pageId, t);
            page.textureNames.emplace_back(name);
        }
        font.pages.push_back(std::move(page));
    }
    const char* characters[] = {"a", "e", "l", "o", " ", "\xC3\xA9", "\xE2\x99\xAA"};
    int32_t index = 0;
    for (const char* character : characters) {
        TQLyricsGlyph glyph;
        glyph.character = tov::utf8char_t(character);
        glyph.pageId = index % 2;
        for (int32_t c = 0; c < 4; ++c) {
            // The numbers run on from glyph to glyph, and the body's are one step of 1/64 ahead of
            // the glow's: glyph 1 has a glow from 4/64 to 7/64 and a body from 5/64 to 8/64. The
            // seventh glyph ends at 28/64, so all stay below 1.
            glyph.glowRect[c] = float(index * 4 + c) / 64.0f;
            glyph.bodyRect[c] = float(index * 4 + c + 1) / 64.0f;
        }
        font.glyphs.push_back(glyph);
        ++index;
    }
}

}  // namespace

GeneratedSong GenerateSong(const SongSettings& settings) {
    SongRandom random(settings.seed);
    GeneratedSong song;
    song.chart = new TQSongData();
    TQSongData& chart = *song.chart;

    const bool bass =
        settings.arrangementType == "Bass" || settings.arrangementType == "ArticulationBass";
    const int32_t strings = bass ? 4 : 6;
    // Seconds per beat: tempo 120 gives 0.5, and a bar of four beats then lasts 2 seconds. A tempo
    // below 1 counts as 1, which keeps the division away from zero.
    const float beat = 60.0f / std::max(settings.tempo, 1.0f);
    const float bar = beat * float(settings.beatsPerBar);
    const float start = 1.0f;
    const int32_t bars = std::max(settings.bars, 1);
    // Zero levels are allowed, unlike zero bars or phrases, and give a chart whose level list is
    // empty.
    const int32_t levelCount = std::max(settings.levels, 0);
    const int32_t phraseCount = std::max(settings.phrases, 1);

    chart.arrangementType = settings.arrangementType.c_str();
    chart.tuning = settings.tuning;
    // One second of lead-in, the bars, and two seconds after them: 8 bars of 2 seconds make 19
    // seconds.
    chart.songLength = start + bar * float(bars) + 2.0f;
    char text[64];
    std::snprintf(text, sizeof(text), "Generated %u", settings.seed);
    chart.textA = text;
    chart.textB = "Fretvault generated song";
    chart.textC = "songgen";
    chart.valueD = uint16_t('A' + settings.seed % 26);

    // Beats: the first beat of each bar carries its measure number.
    for (int32_t b = 0; b < bars; ++b) {
        for (int32_t k = 0; k < settings.beatsPerBar; ++k) {
            TQChartBeat record;
            record.time = start + bar * float(b) + beat * float(k);
            record.measure = k == 0 ? int16_t(b + 1) : int16_t(-1);
            chart.beats.push_back(record);
        }
    }

    for (int32_t p = 0; p < phraseCount; ++p) {
        TQChartPhrase phrase;
        // Odd phrases stop one level below the top: with 4 levels the phrases get 3, 2, 3, 2. With
        // one level or none the floor of 0 applies.
        phrase.maxDifficulty = std::max(levelCount - 1 - (p % 2), 0);
        // Only the last phrase is fixed, and a sole phrase never is.
        phrase.fixedDifficulty = uint8_t(p == phraseCount - 1 && phraseCount > 1);
        phrase.raiseToStartLevel = uint8_t(p == 0);
        std::snprintf(text, sizeof(text), "phrase%d", p);
        CopyName(phrase.name, sizeof(phrase.name), text);
        chart.phrases.push_back(phrase);
    }
    const int32_t barsPerIteration = std::max(settings.barsPerIteration, 1);
    // Iterations take the phrases in rotation, and the last one may be shorter. With 10 bars, 4
    // bars per iteration and 2 phrases, they start at bars 0, 4 and 8 with phrases 0, 1 and 0.
    for (int32_t b = 0, u = 0; b < bars; b += barsPerIteration, ++u) {
        TQChartPhraseIteration iteration;
        iteration.phrase = u % phraseCount;
        iteration.startTime = start + bar * float(b);
        chart.phraseIterations.push_back(iteration);
    }
    const char* sectionNames[] = {"intro", "verse", "chorus", "solo", "outro"};
    for (int32_t b = 0, s = 0; b < bars; b += 4, ++s) {
        TQChartSection section;
        CopyName(section.name, sizeof(section.name), sectionNames[s % 5]);
        // Numbers run through the whole song, not per name: the sixth section is "intro" again,
        // with number 6.
        section.number = s + 1;
        section.startTime = start + bar * float(b);
        chart.sections.push_back(section);
    }

    // The templates have to exist before the notes are made, because each chord note draws its
    // index from their count.
    if (settings.chords) {
        const ChordShape* shapes = bass ? kBassChords : kGuitarChords;
        const size_t shapeCount = bass ? std::size(kBassChords) : std::size(kGuitarChords);
        for (size_t c = 0; c < shapeCount; ++c) {
            TQChordTemplate chord;
            for (int32_t j = 0; j < kChartStringCount; ++j) {
                chord.frets[j] = j < strings ? shapes[c].frets[j] : -1;
                // The finger is the fret number, at most 4; open and unplayed strings get -1. The
                // G shape 3 2 0 0 0 3 gives 3 2 -1 -1 -1 3.
                chord.fingers[j] = chord.frets[j] > 0 ? std::min(chord.frets[j], 4) : -1;
            }
            CopyName(chord.name, sizeof(chord.name), shapes[c].name);
            chart.chordTemplates.push_back(chord);
        }
    }

    // The top level's notes; every level keeps a subset of them.
    TQArray<TQChartNote> topNotes;
    const int32_t notesPerBar = std::max(settings.notesPerBar, 1);
    const float step = bar / float(notesPerBar);
    int32_t techniqueTurn = 0;
    for (int32_t b = 0; b < bars; ++b) {
        for (int32_t n = 0; n < notesPerBar; ++n) {
            TQChartNote note;
            note.time = start + bar * float(b) + step * float(n);
            // Chords fall on the first note of each bar, or on every note with chordsOnly. Without
            // the chords setting, chordsOnly has no effect.
            const bool chord = settings.chords && !chart.chordTemplates.empty() &&
                               (n == 0 || settings.chordsOnly);
            if (chord) {
                // A chord takes one draw and a single note five, so changing where chords fall
                // shifts all later notes.
                note.chordTemplate = random.Below(int32_t(chart.chordTemplates.size()));
                // A song of chords only is there to test the chord test:
                // every chord asks for all its strings.
                note.anyNoteChord = uint8_t(b % 3 == 0 && !settings.chordsOnly);
                if (settings.techniques && b % 2 == 1) note.fretHandMute = 1;
            } else {
                note.string = random.Below(strings);
                note.fret = random.Below(13);
                if (settings.techniques) {
                    // Techniques use a counter and no random draw, so switching them on leaves
                    // strings, frets and flags as they were. The counter skips chords and runs on
                    // across bars.
                    ApplyTechnique(note, techniqueTurn % kGenTechniqueCount, step);
                    ++techniqueTurn;
                }
                note.uncounted = uint8_t(random.Below(16) == 0);
                note.flagG = uint8_t(random.Below(8) == 0);
                note.flagH = uint8_t(random.Below(8) == 0);
            }
            // Sustains end before the next note starts.
            note.sustain = std::min(note.sustain, step * 0.9f);
            topNotes.push_back(note);
        }
    }

    chart.levels.resize(size_t(levelCount));
    for (int32_t l = 0; l < levelCount; ++l) {
        TQChartLevel& level = chart.levels[size_t(l)];
        level.levelValue = uint32_t(l);
        for (size_t i = 0; i < topNotes.size(); ++i) {
            // Notes are added in the order of the top list, so each level stays sorted by time.
            if (KeptAtLevel(i, l, levelCount)) level.notes.push_back(topNotes[i]);
        }
        for (int32_t b = 0; b < bars; ++b) {
            TQChartAnchor anchor;
            anchor.startTime = start + bar * float(b);
            // Frets cycle from 1 to 8 and shift by one per level: bar 0 has fret 1 on level 0 and
            // fret 2 on level 1.
            anchor.fret = 1 + (b + l) % 8;
            level.anchors.push_back(anchor);
        }
        for (const TQChartNote& note : level.notes) {
            // Single notes keep the template value they were created with; -1 marks them as having
            // no chord and so no hand shape.
            if (note.chordTemplate == -1) continue;
            TQChartHandShape shape;
            shape.startTime = note.time;
            shape.endTime = note.time + step * 0.8f;
            shape.chordTemplate = note.chordTemplate;
            level.handShapes.push_back(shape);
        }
        // These three lists are sized by the phrases and iterations, which must be complete by
        // now.
        level.notesPerPhrase.assign(chart.phrases.size(), 0.0f);
        level.countedNotesPerIteration.assign(chart.phraseIterations.size(), 0);
        level.notesPerIteration.assign(chart.phraseIterations.size(), 0);
    }

    for (int32_t p = 0; p < phraseCount; ++p) {
        for (int32_t l = 0; l < levelCount; l += 2) {
            TQChartPhraseLevelFlags flags;
            flags.phrase = p;
            flags.level = l;
            flags.flagX = uint8_t(p % 2);
            flags.flagY = uint8_t(l % 4 == 0);
            flags.flagZ = uint8_t((p + l) % 3 == 0);
            chart.phraseLevelFlags.push_back(flags);
        }
        // Each odd phrase is paired with the one before it: phrase 1 adds 0, 1, 0.
        if (p % 2 == 1) chart.keyedValues.push_back({p - 1, p, 0});
    }
    chart.pairs.push_back({1, 2});
    chart.pairs.push_back({settings.seed, uint32_t(bars)});

    TQChartAction count;
    count.time = start - beat;
    CopyName(count.text, sizeof(count.text), "SoundNotify(Play_CountIn)");
    chart.controlActions.push_back(count);
    TQChartAction ending;
    // The end of the last bar, two seconds before the song length runs out.
    ending.time = start + bar * float(bars);
    CopyName(ending.text, sizeof(ending.text), "SoundNotify(Play_SongEnd)");
    chart.controlActions.push_back(ending);
    const char* cues[] = {"E0", "A1", "D2", "G3", "B0", "e1"};
    for (int32_t c = 0; c < 6; ++c) {
        TQChartAction cue;
        // Six cues split the bars evenly from the first beat: over 16 seconds of bars, the fourth
        // comes at 9 seconds.
        cue.time = start + bar * float(bars) * float(c) / 6.0f;
        CopyName(cue.text, sizeof(cue.text), cues[c]);
        chart.crowdCues.push_back(cue);
    }

    // Vocals draw only after all notes are made, so turning them on leaves the notes of a seed
    // unchanged.
    if (settings.vocals) {
        const char* syllables[] = {"la",  "lo",  "le",          "na",
                                   "no-", "ne+", "fre\xC3\xA9", "\xE2\x99\xAA"};
        for (int32_t b = 0; b < bars; ++b) {
            for (int32_t k = 0; k < settings.beatsPerBar; ++k) {
                TQChartVocal vocal;
                vocal.time = start + bar * float(b) + beat * float(k);
                // Gives 60 to 71. This draw comes before the syllable's, and swapping the two
                // would change the song.
                vocal.note = 60 + random.Below(12);
                vocal.length = beat * 0.75f;
                // The bound must match the number of syllables above.
                vocal.lyric = syllables[random.Below(8)];
                chart.vocals.push_back(vocal);
            }
        }
        // Without a font of its own a version 51 chart with vocals still
        // carries the three font lists, empty.
        if (settings.lyricFont)
            AddLyricFont(chart);
        else
            chart.lyricFont.reset(new TQLyricsFont());
    }

    for (int32_t r = 0; r < settings.poolRequests; ++r) {
        TQPoolRequestById byId;
        // The product wraps in 32 bits; as the multiplier is odd, different requests still get
        // different ids.
        byId.modelId = 0x10B7476Du + uint32_t(r) * 0x01000193u;
        byId.instanceCount = uint32_t(4 + r);
        song.pools.byId.push_back(byId);
        TQPoolRequestByName byName;
        std::snprintf(byName.modelName, sizeof(byName.modelName), "TQNoteGem_%d", r);
        byName.instanceCount = uint32_t(8 + r);
        song.pools.byName.push_back(byName);
    }

    // Comes last, once every list of the chart is filled.
    chart.Finalize();
    return song;
}

// Counts a note once for each level that keeps it, and a chord as one note. Eight top notes over 4
// levels give 2 + 4 + 6 + 8 = 20.
size_t CountNotes(const TQSongData& chart) {
    size_t count = 0;
    for (const TQChartLevel& level : chart.levels) count += level.notes.size();
    return count;
}

}  // namespace songgen
