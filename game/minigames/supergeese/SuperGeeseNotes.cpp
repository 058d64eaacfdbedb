// The super-geese note walk.
#include "game/minigames/supergeese/SuperGeeseNotes.h"

#include <algorithm>

#include "tov/Math/Random.h"

// Picks the string and fret of a note by walking over a level's fretboard grid and keeping the
// results for two waves. PickWaveNote is the entry: it fills or shifts the buffers when the
// requested wave is not in the first one, then reads one entry. Generate fills a buffer, choosing
// for each note between staying, stepping and taking a fresh random cell, with the walk's row and
// column held in the cache between notes. Randomness comes in through the Draw argument, so equal
// draws, configuration and cache state give equal notes.
TQSuperGeeseNoteCache& SuperGeeseNoteCache() {
    static TQSuperGeeseNoteCache cache;
    return cache;
}

void ResetSuperGeeseNoteCache() {
    // Assigns over the one static object, so references handed out earlier stay valid and see the
    // emptied cache.
    SuperGeeseNoteCache() = TQSuperGeeseNoteCache{};
}

namespace supergeese {
namespace {

constexpr int32_t kMaxPlacementTries = 1000;

bool Usable(const TQSuperGeeseNoteRange& range, int32_t row, int32_t column) {
    // The bounds are tested before the table is read, so callers may pass cells off the grid, such
    // as row -1 after a step up from row 0.
    return row >= 0 && row < range.stringCount && column >= 0 && column < range.fretListLength &&
           range.frets[size_t(row)][size_t(column)] >= 1;
}

// One step of the walk among the candidates in their order; false when none
// is usable.
bool Step(const TQSuperGeeseNoteRange& range, const std::array<std::array<int32_t, 2>, 4>& moves,
          const Draw& draw, int32_t& row, int32_t& column) {
    std::array<std::array<int32_t, 2>, 4> valid{};
    int32_t count = 0;
    for (const auto& move : moves) {
        const int32_t r = row + move[0], c = column + move[1];
        if (Usable(range, r, c)) valid[size_t(count++)] = {r, c};
    }
    // Returns before drawing, so a stuck walk uses up no random number and leaves row and column
    // as they were.
    if (count == 0) return false;
    // With three candidates a draw of 7 picks index 1. A negative draw would index outside the
    // array, so a Draw must not return one.
    const auto& pick = valid[size_t(draw() % count)];
    row = pick[0];
    column = pick[1];
    return true;
}

void Generate(TQSuperGeeseNoteCache& cache, const TQSuperGeeseConfig& config,
              TQSuperGeeseWaveBuffer& buffer, const Draw& draw) {
    const TQSuperGeeseLevel& level = config.LevelAt(buffer.level);
    const TQSuperGeeseNoteRange* range = config.RangeOf(level);
    static constexpr std::array<std::array<int32_t, 2>, 4> kNeighbours = {
        {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    static constexpr std::array<std::array<int32_t, 2>, 4> kDiagonals = {
        {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};
    const float total = level.R + level.N + level.J;
    for (int32_t k = 0; k < TQSuperGeeseWaveBuffer::kNotes; ++k) {
        TQSuperGeeseNote note{1, 1, 0};
        if (range != nullptr) {
            bool placed = false;
            if (cache.row >= 0 && cache.column >= 0) {
                // Scales the draw to 0..total and cuts that span into R, N and J. With weights 1,
                // 2 and 1 a mid-range draw gives v near 2, which is past R but below R + N = 3, so
                // a neighbour is taken. A v equal to total falls to the diagonals.
                const float v = float(draw()) / float(tov::kRandMax) * total;
                if (level.R > v) {
                    placed = Usable(*range, cache.row, cache.column);
                } else if (v < level.R + level.N) {
                    placed = Step(*range, kNeighbours, draw, cache.row, cache.column);
                } else {
                    placed = Step(*range, kDiagonals, draw, cache.row, cache.column);
                }
            }
            // Serves both a walk that has no position yet and a move that found no usable cell. If
            // the whole grid has none, the position returns to -1 and the note keeps its starting
            // value.
            if (!placed && !RandomCell(*range, draw, cache.row, cache.column)) {
                cache.row = cache.column = -1;
            }
            if (cache.row >= 0) {
                note.fret = range->frets[size_t(cache.row)][size_t(cache.column)];
                note.string = cache.row + 1;
            }
        }
        buffer.notes[size_t(k)] = note;
        buffer.count = k + 1;
    }
}

}  // namespace

int32_t FoundationDraw() {
    return tov::CRand();
}

bool RandomCell(const TQSuperGeeseNoteRange& range, const Draw& draw, int32_t& row,
                int32_t& column) {
    // Keeps the remainders below from dividing by zero.
    if (range.stringCount <= 0 || range.fretListLength <= 0) return false;
    for (int32_t tries = 0; tries < kMaxPlacementTries; ++tries) {
        // The column is drawn before the row; swapping the two would give other cells for the same
        // sequence of draws.
        const int32_t c = draw() % range.fretListLength;
        const int32_t r = draw() % range.stringCount;
        if (Usable(range, r, c)) {
            row = r;
            column = c;
            return true;
        }
    }
    // A sparse grid the draw keeps missing: its first fret.
    for (int32_t r = 0; r < range.stringCount; ++r) {
        for (int32_t c = 0; c < range.fretListLength; ++c) {
            if (Usable(range, r, c)) {
                row = r;
                column = c;
                return true;
            }
        }
    }
    return false;
}

TQSuperGeeseNote PickWaveNote(TQSuperGeeseNoteCache& cache, const TQSuperGeeseConfig& config,
                              int32_t level, int32_t wave, int32_t n, const Draw& draw) {
    const int32_t waves = int32_t(config.LevelAt(level).waves.size());
    int32_t nextLevel = level, nextWave = wave + 1;
    if (nextWave >= waves) {
        nextLevel = level + 1;
        nextWave = 0;
    }
    TQSuperGeeseWaveBuffer& first = cache.buffers[0];
    TQSuperGeeseWaveBuffer& second = cache.buffers[1];
    // Worked out before either buffer is written, since the shift below overwrites the level and
    // wave compared here. With waves 0 and 1 buffered, a request for wave 1 moves the second
    // buffer into the first and generates only the wave after it.
    const bool reuse = second.level == level && second.wave == wave;
    if (!reuse) cache.row = cache.column = -1;
    if (first.level != level || first.wave != wave) {
        if (reuse) {
            first = second;
            second.level = -1;
        } else {
            first.level = level;
            first.wave = wave;
            first.count = 0;
            Generate(cache, config, first, draw);
        }
        second.level = nextLevel;
        second.wave = nextWave;
        second.count = 0;
        Generate(cache, config, second, draw);
        // Seeded from a real note, because the minimum could never rise above an initial -1.
        cache.fretMin = cache.fretMax = first.notes[0].fret;
        for (const TQSuperGeeseWaveBuffer* buffer : {&first, &second}) {
            for (int32_t k = 0; k < buffer->count; ++k) {
                cache.fretMin = std::min(cache.fretMin, buffer->notes[size_t(k)].fret);
                cache.fretMax = std::max(cache.fretMax, buffer->notes[size_t(k)].fret);
            }
        }
    }
    return first.notes[size_t(std::clamp(n, 0, TQSuperGeeseWaveBuffer::kNotes - 1))];
}

int32_t PitchOf(bool bass, int32_t string, int32_t fret) {
    static constexpr int32_t kGuitar[6] = {40, 45, 50, 55, 59, 64};
    static constexpr int32_t kBass[4] = {28, 33, 38, 43};
    if (bass) return string >= 1 && string <= 4 ? kBass[string - 1] + fret : -1;
    return string >= 1 && string <= 6 ? kGuitar[string - 1] + fret : -1;
}

}  // namespace supergeese
