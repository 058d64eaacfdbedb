// The rules of geese play that do not touch the scene: where the next goose
// appears, what a hit is worth, which explosion and message a moment gets,
// the music's dynamics and how a played note becomes a fret. The game class
// runs them each frame; random choices come from the foundation's sequence.
#pragma once

#include <cstdint>
#include <vector>

#include "game/minigames/geese/GeeseConfig.h"

namespace geese {

constexpr int32_t kLowestFret = 1;
constexpr int32_t kHighestFret = 20;
constexpr float kFlightDistance = 75.0f;
constexpr int32_t kScoreCap = 999999999;

// trunc(4 - 4 cos(2 pi n / 37)) + trunc(4 - 4 cos(2 pi n / 53)) + 3: a fret
// of 3..19 that wanders with two periods.
int32_t WaveCentreFret(int32_t wave);

// The fret of the next goose from the first level entry at or after
// `currentEntry` that applies to the level (the last entry also applies
// once it is the current one and one of its levels is at or below the
// level); `currentEntry` moves to it. Frets more than 5 away from the
// previous one are left out at both ends of the list, and the previous fret
// is not drawn again while another candidate is left. When every candidate
// is the previous fret that fret is answered; no entry that applies, or an
// entry without frets, answers fret 1.
int32_t NextFret(const std::vector<TQGeeseLevelEntry>& entries, int32_t level,
                 int32_t& currentEntry, int32_t previous);

// Points of a hit at `distance` units into the flight:
// floor((1.001 - 0.0025 d) x 20) x base x 0.05 x multiplier, truncated, in
// double and clamped to 0..999,999,999.
int32_t HitPoints(float distance, int32_t basePoints, double multiplier);

// The explosion size of the hit that made `kills` this level: 0 small,
// 1 medium, 2 big (kills 0: the hit that levelled up).
int32_t ExplosionSize(int32_t kills);
const char* ExplosionSound(int32_t size);

// "Geese_Dynamics": 1.5, 2.5, 3.5 below the time thresholds, else by the
// combo 4.5, 5.5, 6.5 below the combo thresholds, else 7.
float MusicDynamics(float clock, int32_t combo, const TQGeeseConfig& config);

// The message conditions of a missed goose, a praised hit (null: none at
// that level) and a level's time bonus (null: none).
const char* MissCondition(int32_t level, int32_t combo);
const char* HitCondition(int32_t level);
const char* TimeExtendCondition(float clock);

// The fret a played note stands for on the lowest string (guitar: note -
// 40, bass: note - 28); negative below the open string.
int32_t FretOfNote(int32_t note, bool bass);

// The target of a wrong cheat or automatic shot: one fret off the goose's
// (up from fret 1, down from fret 20, else either way by `up`).
int32_t WrongShotFret(int32_t gooseFret, bool up);

}  // namespace geese
