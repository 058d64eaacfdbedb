// The builds of chord gems (a box over the hand's four frets, repeat ticks,
// one piece a played string and the chord's name in glyph models) and of
// fret-span shapes (a practice zone over frets and a time range).
//
// Index: [SECTION] helpers - chords - string pieces and names - spans.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "game/play/NoteSpawner.h"
#include "game/play/SongData.h"
#include "game/presentation/highway/BeatItem.h"
#include "game/presentation/highway/GemModels.h"
#include "game/presentation/highway/HighwayCommon.h"
#include "game/presentation/highway/HighwayWorld.h"
#include "game/presentation/highway/NotewayLanes.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/highway/StringSet.h"

namespace tqgems {
void PlayOnPart(TQBeatItem& item, TQGemPart& part, const std::string& look, float speed, char channel);
void OffsetPart(TQBeatItem& item, TQGemPart& part);
// The callers below pass a stretch of time divided by highwaySpan as the fraction: 2 seconds on a
// 4 second highway is 0.5.
float DepthLength(TQBeatGame& game, int32_t column, float fraction);
tov::Point3 NearRow(TQBeatGame& game, int32_t column);
bool ValidFret(int32_t fret);
}  // namespace tqgems

using namespace tqgems;

namespace {

constexpr float kTickSpacing = 1.25f;     // seconds between repeat ticks
// Compared with the box's depth length as DepthLength gives it, not with seconds.
constexpr float kShortBox = 0.5f;         // a box this short gets no ticks when the chord changes
constexpr float kCapWidth = 42.0f;        // units of a span's end caps
constexpr float kMiddleSeconds = 20.0f;   // seconds of a span's middle piece
constexpr int32_t kMaxPieces = 512;       // bounds a loop against broken geometry

// Glyph properties (Float32 unless said).
constexpr uint32_t kGlyphSequence = 0x3FF293C8;  // String
constexpr uint32_t kGlyphScale = 0x2D7CAD2D;
constexpr uint32_t kGlyphHeight = 0x1AFC07F3;
constexpr uint32_t kGlyphSpacing = 0x71E50A7D;
constexpr uint32_t kGlyphWidth = 0x47C38DAA;
// The bracket height, spacing and width replace the plain ones from "(" through ")", while the
// bracket scale multiplies the glyph scale instead of replacing it.
constexpr uint32_t kBracketHeight = 0x6518F5A2;
constexpr uint32_t kBracketSpacing = 0x7AA29F41;
constexpr uint32_t kBracketWidth = 0xCF3C21CB;
constexpr uint32_t kBracketScale = 0x5835B0BF;
// Seconds: a name shown for longer than this gets its glyphs clamped. A glyph without the property
// counts as 0.1.
constexpr uint32_t kGlyphMaxSpan = 0x23B74F67;
constexpr uint32_t kGlyphClampMargin = 0x86CC415D;

// Pairs a piece of a chord name's text with the model that draws it.
struct Glyph {
    const char* token;
    const char* model;
};
// The first entry that matches wins, so a token that begins with another one has to stand before
// it; no two entries overlap that way now. Matching is case sensitive: "Maj" is one piece, while
// of "maj" only the m has a model.
const Glyph kGlyphs[] = {
    {"add", "TQLetter_add"},  {"aug", "TQLetter_aug"},       {"Maj", "TQLetter_maj"},
    {"sus", "TQLetter_sus"},  {"dim", "TQLetter_diminished"}, {"#", "TQLetter_sharp"},
    {"/", "TQLetter_slash"},  {"'", "TQLetter_comma"},       {".", "TQLetter_dot"},
    {",", "TQLetter_comma"},  {"A", "TQLetter_A"},           {"B", "TQLetter_B"},
    {"C", "TQLetter_C"},      {"D", "TQLetter_D"},           {"E", "TQLetter_E"},
    {"F", "TQLetter_F"},      {"G", "TQLetter_G"},           {"b", "TQLetter_flat"},
    {"m", "TQLetter_m"},      {"(", "TQLetter_leftparenthesis"}, {")", "TQLetter_rightparenthesis"},
    {"0", "TQLetter_0"},      {"1", "TQLetter_1"},           {"2", "TQLetter_2"},
    {"3", "TQLetter_3"},      {"4", "TQLetter_4"},           {"5", "TQLetter_5"},
    {"6", "TQLetter_6"},      {"7", "TQLetter_7"},           {"8", "TQLetter_8"},
    {"9", "TQLetter_9"},
};


// The fallback also replaces a NaN or infinite value, which would otherwise spread through the
// running glyph offsets to the rest of the name.
float ReadFloatOr(ITQHighwayWorld& world, tun::EntityID entity, uint32_t property, float fallback) {
    float value = fallback;
    if (!world.ReadFloat32(entity, property, value) || !std::isfinite(value)) return fallback;
    return value;
}

// The span frets of an anchor fret by hand.
void SpanFrets(const TQBeatGame& game, int32_t anchor, int32_t& a, int32_t& b) {
    // Four frets from the anchor, cut at the end of the neck: anchor 5 gives 5 and 8, and with 22
    // frets anchor 21 gives 21 and 22. A left-handed layout swaps the two, so a is then the higher
    // fret.
    const int32_t top = std::min<int32_t>(anchor + 3, game.Layout().fretCount);
    const bool left = game.Layout().leftHanded != 0;
    a = left ? top : anchor;
    b = left ? anchor : top;
}

// The two fret bars of the span, relative to the far row of column a.
void SpanPoints(TQBeatGame& game, int32_t a, int32_t b, tov::Point3& h, tov::Point3& g) {
    // The points are taken relative to column a, which is why the parts stretched between them
    // also take a as their fret. Changing one without the other would shift the shape sideways.
    const tov::Point3 l = game.lanes != nullptr ? game.lanes->GetLanePoint(a, TQNotewayLanes::kSpawn) : tov::Point3();
    tov::Point3 first, second;
    // A span cut down to a single fret, as with an anchor on the last one, uses the two bars of
    // that fret so the shape still has a width.
    if (a == b) {
        if (game.strings != nullptr) {
            game.strings->GetFretBarPosition(a, false, first);
            game.strings->GetFretBarPosition(a, true, second);
        }
    } else {
        TQFretBarPair(game, a, first, b, second);
    }
    h = tqhighway::Minus(first, l);
    g = tqhighway::Minus(second, l);
}

// The chart's anchor wins, raised to at least 1. Without one the lowest fret in the chord decides,
// and fretsAboveZero says whether open strings count. For frets 3 2 0 0 0 3 the answer is 2 when
// they are skipped, but 1 when they count, since a smallest fret of 0 becomes 1.
int32_t ChordAnchor(const TQBeatGame& game, int32_t level, const TQChartNote& note, const int32_t* frets,
                    bool fretsAboveZero) {
    int32_t anchor = -1;
    if (game.chart != nullptr && game.chart->FindIndexAtTime(note.time, level, anchor))
        return std::max(game.chart->levels[size_t(level)].anchors[size_t(anchor)].fret, 1);
    int32_t smallest = -1;
    for (int32_t i = 0; frets != nullptr && i < 6; ++i) {
        const int32_t f = frets[i];
        if (f == -1 || (fretsAboveZero && f == 0)) continue;
        if (smallest == -1 || f < smallest) smallest = f;
    }
    return smallest <= 0 ? 1 : smallest;
}

// Has to hold before levels is indexed with the level; the null chart is covered too.
bool ValidLevel(const TQBeatGame& game, int32_t level) {
    return game.chart != nullptr && level >= 0 && size_t(level) < game.chart->levels.size();
}

}  // namespace

//===--- [SECTION] chords -------------------------------------------------===//

bool TQBeatItem::BuildChord(TQBeatGame& game, const TQChordTemplate& chord, int32_t level, int32_t noteIndex,
                            const TQChartNote& chartNote) {
    // Worked out before the set-up because the set-up takes it as the fret. Open strings count
    // here, whereas BuildChordShape skips them, so without a chart anchor the item's fret and the
    // box's column can differ.
    const int32_t anchor = ChordAnchor(game, level, chartNote, chord.frets, false);
    int32_t played = 0, first = -1;
    for (int32_t i = 0; i < 6; ++i) {
        if (chord.frets[i] == -1) continue;
        if (first == -1) first = i;
        ++played;
    }
    SetupNote(game, {chartNote.time, first, anchor, chartNote.chordTemplate, played == 2});
    // The span test is written as a negation so that NaN fails it as well as zero and negative
    // values.
    if (!std::isfinite(chartNote.time) || !std::isfinite(chartNote.sustain) || !(game.highwaySpan > 0.0f)) {
        Warn(kWarnBadInput);
        return false;
    }
    AttachChartNote(&chartNote, chord.frets);
    presentation.level = level;
    const bool full = IsFullChord(noteIndex, level, chartNote);
    // The open string pieces and the name are placed by this fret, so it must be set before the
    // shape is built.
    fret = anchor;
    // The record holds what a later rebuild needs to call BuildChordShape again. It points at the
    // chart note and the template's frets instead of copying them, so both must outlive the item.
    rebuild = std::make_unique<TQItemRebuild>();
    rebuild->kind = TQItemRebuild::kChord;
    rebuild->level = level;
    rebuild->note = &chartNote;
    rebuild->frets = chord.frets;
    rebuild->full = full;
    BuildChordShape(level, full, chartNote, chord.frets, false);
    // Chosen once the shape is built: a full chord has a look of its own.
    looks.ChooseResultLooks(LookView());
    return true;
}

// Answers true whenever it cannot tell: no game or chart, a bad level, the first note, or an index
// out of range. A chord is thus cut down to its repeat form only on proof that the one before it
// was the same.
bool TQBeatItem::IsFullChord(int32_t noteIndex, int32_t level, const TQChartNote& chartNote) const {
    if (m_game == nullptr || !ValidLevel(*m_game, level)) return true;
    const auto& notes = m_game->chart->levels[size_t(level)].notes;
    if (noteIndex <= 0 || notes.size() <= 1 || size_t(noteIndex) > notes.size()) return true;
    const TQChartNote& previous = notes[size_t(noteIndex) - 1];
    // A repeat of the chord just shown shows only its box.
    const bool sameChord = previous.iteration == chartNote.iteration &&
                           previous.chordTemplate == chartNote.chordTemplate;
    // The same chord before it is not enough: if that note's gem is not shown, the player has not
    // seen the strings and name, so this one must show them.
    const bool previousShown = m_game->shownNotes != nullptr && m_game->shownNotes->Contains(&previous);
    return !(sameChord && previousShown);
}

// Serves both the first build and rebuilds. The full argument is a lower limit: the neighbouring
// notes and hand shapes can raise it to true here, but nothing lowers it.
void TQBeatItem::BuildChordShape(int32_t level, bool full, const TQChartNote& chartNote, const int32_t* frets,
                                 bool isRebuild) {
    TQBeatGame& game = *m_game;
    ITQHighwayWorld& world = *game.world;
    const float span = game.highwaySpan;
    presentation.spanCopy = span;
    presentation.level = level;
    if (!(span > 0.0f)) {
        Warn(kWarnBadInput);
        return;
    }
    int32_t anchorCheck = -1;
    // Only a warning, since ChordAnchor falls back to the frets.
    if (game.chart == nullptr || !game.chart->FindIndexAtTime(chartNote.time, level, anchorCheck)) Warn(kWarnAnchor);
    const int32_t anchor = ChordAnchor(game, level, chartNote, frets, true);
    int32_t a = 1, b = 1;
    SpanFrets(game, anchor, a, b);
    int32_t firstPlayed = -1;
    for (int32_t i = 0; frets != nullptr && i < 6 && firstPlayed == -1; ++i)
        if (frets[i] != -1) firstPlayed = i;

    const bool validLevel = ValidLevel(game, level);
    // With no next note these values leave the hand shape's end to decide the length of the box.
    float nextTime = FLT_MAX;
    bool differsAhead = true;
    int32_t index = -1;
    if (validLevel && game.chart->FindNextNote(level, chartNote.iteration, chartNote.time, index)) {
        const TQChartNote& next = game.chart->levels[size_t(level)].notes[size_t(index)];
        nextTime = next.time;
        differsAhead = next.chordTemplate != chartNote.chordTemplate || next.iteration != chartNote.iteration;
    }
    const TQChartNote* previous = nullptr;
    if (validLevel && game.chart->FindPreviousNote(level, chartNote.iteration, chartNote.time, index))
        previous = &game.chart->levels[size_t(level)].notes[size_t(index)];
    // Overrules the caller: a chord is a repeat only if the previous note has the same template in
    // the same phrase iteration. That covers a record whose full flag was false when it was
    // stored.
    if (previous == nullptr || previous->chordTemplate != chartNote.chordTemplate ||
        previous->iteration != chartNote.iteration)
        full = true;

    const TQChartHandShape* shape = nullptr;
    // The second lookup catches a chord that falls up to a tenth of a second before its hand shape
    // begins.
    int32_t found = -1;
    if (validLevel && (game.chart->FindHandShapeAt(chartNote.time, level, found) ||
                       game.chart->FindHandShapeAt(chartNote.time + 0.1f, level, found)))
        shape = &game.chart->levels[size_t(level)].handShapes[size_t(found)];
    // The same chord under a new hand shape counts as a fresh one and is drawn in full.
    if (!full && shape != nullptr && previous != nullptr) {
        int32_t before = -1;
        if (game.chart->FindHandShapeAt(previous->time, level, before) && before != found) full = true;
    }

    bool ticksAllowed = true;
    float boxTime = 0.0f, boxLength = 0.0f, nameEnd = chartNote.time;
    if (shape != nullptr) {
        // The box runs to the next note or the end of the hand shape, whichever comes first. For a
        // chord at 10 with a shape ending at 14 and a next note at 12 it lasts 2 seconds; with the
        // shape ending at 11.5 it lasts 1.5, and the chord counts as changing ahead.
        if (shape->endTime > nextTime) {
            boxTime = nextTime - chartNote.time;
        } else {
            boxTime = shape->endTime - chartNote.time;
            differsAhead = true;
        }
        // The name runs to the end of the shape even where the box stops at the next note.
        nameEnd = shape->endTime;
        // Left alone on a rebuild, because AddChordName may have raised it and a rebuild need not
        // add the name again.
        if (!isRebuild) presentation.partsDuration = boxTime;
        boxLength = DepthLength(game, a, boxTime / span);
        if (differsAhead && boxLength <= kShortBox) ticksAllowed = false;
    }
    tov::Point3 h, g;
    SpanPoints(game, a, b, h, g);
    // The old box and tick pieces are marked before new ones are requested, and RemoveMarkedParts
    // ends each path out of the method from here on. A new early return needs that call too, or
    // stale pieces stay in the list.
    if (!parts.empty()) {
        for (uint32_t model : {kTQChordPieceA, kTQChordTick, kTQChordBox, kTQChordRepeatBox, kTQChordPieceB,
                               kTQChordPieceC})
            MarkPartsOfModel(model);
    }
    if (ticksAllowed && shape != nullptr && boxLength > 0.0f && boxTime > 0.0f) {
        // The depth one tick covers. A box of length 100 lasting 2 seconds gives 62.5, so there
        // are two ticks, at 0 and 1.25 seconds, and the last is cut to the remaining 37.5.
        const float c = boxLength / boxTime * kTickSpacing;
        for (int32_t k = 0; float(k) * c < boxLength && k < kMaxPieces; ++k) {
            TQGemPart& tick = GetOrCreatePart(kTQChordTick, true);
            tick.time = chartNote.time + kTickSpacing * float(k);
            tick.length = kTickSpacing;
            tick.string = firstPlayed;
            tick.fret = a;
            tick.placement = TQGemPart::kLaneOnly;
            if (tick.entity == tun::kInvalidEntityID) continue;
            OffsetPart(*this, tick);
            TQStretchWithWidth(game, h, g, tick.entity, std::min(c, boxLength - float(k) * c));
        }
    }
    {
        // Without a hand shape even a repeat gets the full box, matching the test further down
        // that then adds its strings and name.
        TQGemPart& box = GetOrCreatePart(full || shape == nullptr ? kTQChordBox : kTQChordRepeatBox, true);
        box.time = chartNote.time;
        box.string = firstPlayed;
        box.fret = a;
        box.placement = TQGemPart::kLaneOnly;
        if (box.entity != tun::kInvalidEntityID) {
            OffsetPart(*this, box);
            KyNode* root = TQGetEntityActorRoot(world, box.entity);
            if (root == nullptr) {
                Warn(kWarnActor);
            } else {
                TQStretchBetween(game, h, g, box.entity);
                // The two bones spread the box over the frets: the bars' y positions go in negated
                // as z, so a bar at y 12 puts its bone at z -12.
                TQSetNodeLocalPosition(root, "Bone_Root", {0.0f, 0.0f, -h.y});
                TQSetNodeLocalPosition(root, "Bone_Ctrl", {0.0f, 0.0f, -g.y});
            }
        }
    }
    // A first build of a repeat ends here with only box and ticks. A rebuild with the same
    // fullness keeps its string and name pieces, one that is no longer full drops them, and one
    // that has become full falls through to add them.
    if (isRebuild || (!full && shape != nullptr)) {
        if (fullChord == full) {
            RemoveMarkedParts();
            return;
        }
        if (fullChord) {
            MarkPartsContainingModel(kTQChordNamePieces);
            MarkChordStringParts();
            fullChord = full;
            RemoveMarkedParts();
            return;
        }
    }
    AddChordStringParts(a, b);
    // Without a hand shape the start and end are equal, so the name covers no time.
    AddChordName(chartNote.time, chartNote.time + (nameEnd - chartNote.time));
    // Set after the comparison above, which needs the state of the previous build.
    fullChord = full;
    RemoveMarkedParts();
}

//===--- [SECTION] string pieces and names --------------------------------===//

void TQBeatItem::AddChordStringParts(int32_t first, int32_t second) {
    if (chordFrets == nullptr) return;
    TQBeatGame& game = *m_game;
    tov::Point3 near, far;
    bool spanKnown = false;
    for (int32_t i = 0; i < 6; ++i) {
        int32_t f = chordFrets[i];
        if (f == -1) continue;
        const bool open = f == 0;
        if (open) f = fret;
        if (!ValidFret(f)) Warn(kWarnFret);
        parts.emplace_back();
        // Valid only until the next emplace_back, which may move the vector's storage.
        TQGemPart& part = parts.back();
        part.time = time;
        part.string = i;
        part.fret = f;
        part.placement = TQGemPart::kLaneAndLocator;
        // Keeps the strings' pieces from coinciding: string 5 is shifted 0.05 in x and z, string 0
        // not at all.
        part.offset = {0.01f * float(i), 0.0f, 0.01f * float(i)};
        part.entity = game.world->SpawnFromPool(TQGemModelId(open ? kGemChordOpenString : kGemChordString, i));
        if (part.entity == tun::kInvalidEntityID) {
            Warn(kWarnSpawn);
            continue;
        }
        game.world->PrepareFadeMeshes(part.entity);
        if (open) {
            // The span points are the same for every open string, so they are fetched once, and
            // not at all for a chord without any.
            if (!spanKnown) TQAnchorSpanPoints(game, first, second, near, far);
            spanKnown = true;
            TQStretchBetween(game, near, far, part.entity);
        }
    }
}

// The choice of model per string must match AddChordStringParts, or old string pieces would
// survive when a full chord turns into a repeat. This only marks; the caller removes.
void TQBeatItem::MarkChordStringParts() {
    if (chordFrets == nullptr || m_game == nullptr) return;
    for (int32_t i = 0; i < 6; ++i) {
        if (chordFrets[i] == -1) continue;
        MarkPartsOfModel(TQGemModelId(chordFrets[i] == 0 ? kGemChordOpenString : kGemChordString, i));
    }
}

// Appends (fret, string) pairs without clearing the list first. Open strings are left out.
void TQBeatItem::GetFrettedStrings(std::vector<std::pair<int32_t, int32_t>>& out) const {
    if (chordFrets == nullptr) return;
    for (int32_t i = 0; i < 6; ++i)
        if (chordFrets[i] != -1 && chordFrets[i] != 0) out.emplace_back(chordFrets[i], i);
}

// Lays the name out from left to right through the text with a running advance, then shifts the
// finished row as a whole, since its total width is known only at the end.
void TQBeatItem::AddChordName(float start, float end) {
    TQBeatGame& game = *m_game;
    ITQHighwayWorld& world = *game.world;
    if (note == nullptr || game.chart == nullptr || note->chordTemplate < 0 ||
        size_t(note->chordTemplate) >= game.chart->chordTemplates.size()) {
        Warn(kWarnTemplate);
        return;
    }
    const char* raw = game.chart->chordTemplates[size_t(note->chordTemplate)].name;
    // The length is bounded because a name that fills its whole buffer has no terminator.
    const std::string text(raw, strnlen(raw, kChartNameSize));
    if (text.empty()) return;
    float x = 0.0f, z = 0.0f, previousX = -0.5f, advance = 0.0f;
    bool inBrackets = false, clamped = false;
    const size_t firstGlyph = parts.size();
    for (size_t at = 0; at < text.size();) {
        // Each character steps x and z. For "Am7" the x offsets are -0.5, -0.5 and -1, as a glyph
        // uses the x left by the one before it, and the z steps are 0.05, 0.1 and 0.15.
        x -= 0.5f;
        z += 0.05f;
        // Set before the glyph is placed and cleared after ")" is, so both brackets use the
        // bracket metrics themselves.
        if (text[at] == '(') inBrackets = true;
        const Glyph* glyph = nullptr;
        for (const Glyph& candidate : kGlyphs) {
            if (text.compare(at, std::strlen(candidate.token), candidate.token) == 0) {
                glyph = &candidate;
                break;
            }
        }
        if (glyph == nullptr) {
            Warn(kWarnGlyph);
            // Skips one byte, which keeps the loop moving; a character of several bytes warns once
            // for each. It takes up no width in the row.
            ++at;
            continue;
        }
        at += std::strlen(glyph->token);
        parts.emplace_back();
        TQGemPart& part = parts.back();
        part.time = time;
        part.fret = fret;
        part.placement = TQGemPart::kLaneOnly;
        part.entity = world.HasFlatModel(glyph->model) ? world.SpawnByModelName(glyph->model)
                                                      : world.SpawnFromPool(kTQGlyphFallback);
        if (part.entity == tun::kInvalidEntityID) {
            Warn(kWarnSpawn);
        } else {
            world.PrepareFadeMeshes(part.entity);
            std::string sequence;
            if (world.ReadText(part.entity, kGlyphSequence, sequence) && !sequence.empty())
                TQPlayEntitySequence(world, part.entity, sequence, 1.0f, false);
            OffsetPart(*this, part);
            const float scale = ReadFloatOr(world, part.entity, kGlyphScale, 1.0f);
            float height, spacing, width;
            if (inBrackets) {
                height = ReadFloatOr(world, part.entity, kBracketHeight, 0.0f);
                spacing = ReadFloatOr(world, part.entity, kBracketSpacing, 0.0f);
                width = ReadFloatOr(world, part.entity, kBracketWidth, 0.0f);
                world.WriteFloat32(part.entity, kGlyphScale,
                                 scale * ReadFloatOr(world, part.entity, kBracketScale, 1.0f));
            } else {
                height = ReadFloatOr(world, part.entity, kGlyphHeight, 0.0f);
                spacing = ReadFloatOr(world, part.entity, kGlyphSpacing, 0.0f);
                width = ReadFloatOr(world, part.entity, kGlyphWidth, 0.0f);
            }
            part.offset.x += previousX;
            part.offset.y += advance;
            part.offset.z += height + z;
            // Added after the glyph is placed, so it moves the next one: spacing 1 and width 4 put
            // that 5 units further on.
            advance += spacing + width;
            if (end - start > ReadFloatOr(world, part.entity, kGlyphMaxSpan, 0.1f)) {
                part.clampOn = true;
                part.clampStart = start;
                part.clampEnd = end;
                part.clampMargin = ReadFloatOr(world, part.entity, kGlyphClampMargin, 25.0f);
                part.length = end - start;
                clamped = true;
            }
        }
        previousX = x;
        if (std::strcmp(glyph->token, ")") == 0) inBrackets = false;
    }
    // Keeps the parts playing for as long as the name: a box of 1 second under a shape that ends
    // after 4 gives 4.
    if (clamped) presentation.partsDuration = std::max(presentation.partsDuration, double(end - start));
    // Shift the name across the frets, beside the box.
    tov::Point3 lower, upper, beyond;
    if (game.strings == nullptr) return;
    game.strings->GetFretBarPosition(fret, false, lower);
    game.strings->GetFretBarPosition(fret, true, upper);
    const float centre = (lower.y + upper.y) / 2.0f;
    float shift = upper.y - centre;
    if (game.Layout().leftHanded != 0) {
        game.strings->GetFretBarPosition(fret + 3, true, beyond);
        shift = centre - beyond.y;
    }
    // Taking off the advance makes the row end at the shift instead of starting there. With bars
    // at y 8 and 12 the shift is 2, so a row 15 wide moves by -17 and ends at -2. Starting at
    // firstGlyph leaves the box, ticks and strings where they are.
    for (size_t i = firstGlyph; i < parts.size(); ++i) parts[i].offset.y -= shift + advance;
}

//===--- [SECTION] spans --------------------------------------------------===//

bool TQBeatItem::BuildSpan(TQBeatGame& game, int32_t spanFret, float start, float end) {
    SetupNote(game, {start, -1, spanFret, -1, false});
    // Besides NaN and infinity this turns away an empty or reversed range, which the shape would
    // divide by.
    if (!std::isfinite(start) || !std::isfinite(end) || !(end > start) || !(game.highwaySpan > 0.0f)) {
        Warn(kWarnBadInput);
        return false;
    }
    isSpan = true;
    fret = spanFret;
    // The windows run from the start to the end of the span.
    SetTimeSpan(0.0f, end - start);
    // Holds plain values, so unlike a chord's record it depends on no chart data staying alive.
    rebuild = std::make_unique<TQItemRebuild>();
    rebuild->kind = TQItemRebuild::kSpan;
    rebuild->fret = spanFret;
    rebuild->start = start;
    rebuild->end = end;
    BuildSpanShape(spanFret, start, end);
    return true;
}

void TQBeatItem::BuildSpanShape(int32_t spanFret, float start, float end) {
    TQBeatGame& game = *m_game;
    const float span = game.highwaySpan;
    presentation.spanCopy = span;
    // Checked again because the game's highwaySpan can change between the first build and a
    // rebuild.
    if (!(span > 0.0f) || !(end > start)) {
        Warn(kWarnBadInput);
        return;
    }
    int32_t a = 1, b = 1;
    SpanFrets(game, spanFret, a, b);
    const float duration = end - start;
    const float length = DepthLength(game, a, duration / span);
    tov::Point3 h, g;
    SpanPoints(game, a, b, h, g);
    if (!parts.empty()) {
        MarkPartsOfModel(kTQSpanStart);
        MarkPartsOfModel(kTQSpanEnd);
        MarkPartsOfModel(kTQSpanMiddle);
    }
    // The caps have a fixed width in units, so their time depends on the scale: a span 420 long
    // lasting 10 seconds gives 1 second a cap. A length of zero would divide by zero and gives 0.
    const float capTime = length > 0.0f ? kCapWidth / length * duration : 0.0f;
    // A cap across the span's frets at the time; false when none came.
    auto placeCap = [&](uint32_t model, float capStart) {
        TQGemPart& cap = GetOrCreatePart(model, true);
        if (cap.entity == tun::kInvalidEntityID) return false;
        OffsetPart(*this, cap);
        TQStretchWithWidth(game, h, g, cap.entity, kCapWidth);
        cap.string = -1;
        cap.fret = a;
        cap.placement = TQGemPart::kLaneOnly;
        cap.time = capStart;
        cap.length = capTime;
        return true;
    };
    // The start cap lies wholly before the span and the end cap wholly after it, leaving the range
    // itself to the middle pieces.
    placeCap(kTQSpanStart, start - capTime);
    const float endLength = placeCap(kTQSpanEnd, end) ? capTime : 0.0f;
    // Seconds after the item's time (its start) while the pieces show.
    presentation.partsDuration = double(end - time) + endLength;
    if (length > 0.0f) {
        // The depth of one 20 second piece. A span of 50 seconds and length 2100 gives 840, so the
        // pieces begin at 0, 840 and 1680 and the last is drawn only 420 long.
        const float step = length / duration * kMiddleSeconds;
        for (int32_t k = 0; float(k) * step < length && k < kMaxPieces; ++k) {
            TQGemPart& middle = GetOrCreatePart(kTQSpanMiddle, true);
            middle.fret = a;
            middle.string = -1;
            middle.placement = TQGemPart::kLaneOnly;
            middle.time = start + kMiddleSeconds * float(k);
            middle.length = kMiddleSeconds;
            if (middle.entity == tun::kInvalidEntityID) continue;
            TQStretchWithWidth(game, h, g, middle.entity, std::min(std::max(length - float(k) * step, 0.0f), step));
        }
    }
    RemoveMarkedParts();
}
