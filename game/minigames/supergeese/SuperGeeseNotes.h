// The notes the super geese carry: a random walk over the level's fretboard
// grid, steered by its repeat, neighbour and diagonal weights, generated a
// wave ahead into two buffers (the requested wave and the one after it) so
// that consecutive waves join up. The buffers and the walk position are the
// process's: they survive from one game to the next, and a game that starts
// on the wave the previous one ended on replays its notes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "game/minigames/supergeese/SuperGeeseConfig.h"

struct TQSuperGeeseWaveBuffer {
    static constexpr int32_t kNotes = 20;
    std::array<TQSuperGeeseNote, kNotes> notes{};
    int32_t count = 0;
    int32_t level = -1;
    int32_t wave = -1;
};

struct TQSuperGeeseNoteCache {
    std::array<TQSuperGeeseWaveBuffer, 2> buffers{};
    int32_t column = -1;
    int32_t row = -1;
    // The smallest and largest fret of both buffers (-1 before the first
    // wave), which the camera frames.
    int32_t fretMin = -1;
    int32_t fretMax = -1;
};

// The process's cache; ResetSuperGeeseNoteCache empties it (tests).
TQSuperGeeseNoteCache& SuperGeeseNoteCache();
void ResetSuperGeeseNoteCache();

namespace supergeese {

// A draw of 0..32767.
using Draw = std::function<int32_t()>;
// The foundation's one sequence.
int32_t FoundationDraw();

// A random usable cell of the range (column = draw % F, row = draw % S,
// until the cell holds a fret). After 1,000 tries the first usable cell in
// row order is taken; false when the range has none (nothing changes).
bool RandomCell(const TQSuperGeeseNoteRange& range, const Draw& draw, int32_t& row,
                int32_t& column);

// Entry n (0..19) of the wave's notes (0-based level and wave), rebuilding
// the buffers when the wave is not the cached one: the prepared next wave
// continues the walk, any other starts it at a random cell. Without a note
// range the note is fret 1 of string 1.
TQSuperGeeseNote PickWaveNote(TQSuperGeeseNoteCache& cache, const TQSuperGeeseConfig& config,
                              int32_t level, int32_t wave, int32_t n, const Draw& draw);

// The MIDI note of a 1-based string and fret (open strings 40 45 50 55 59
// 64 on guitar, 28 33 38 43 on bass); -1 for a string outside the table.
int32_t PitchOf(bool bass, int32_t string, int32_t fret);

}  // namespace supergeese
