// The rules of super-geese play that do not touch the scene: what a kill is
// worth, the music's dynamics, which message a moment gets, the combo
// sound's number and how a played note lands on a string.
#pragma once

#include <cstdint>

#include "game/minigames/supergeese/SuperGeeseConfig.h"

namespace supergeese {

// trunc(floor(20 (1.001 - 0.0025 d)) x base x 0.05 x (streak + 1) x
// multiplier), worked in double and held to +-999,999,999 (negative far
// past the flight).
int32_t KillPoints(float distance, float basePoints, int32_t streak, double multiplier);

// "Supergeese_Dynamics": 1.5, 2.5, 3.5 at or below the lives thresholds,
// else by the combo 4.5, 5.5, 6.5 below the combo thresholds, else 7.
float MusicDynamics(int32_t lives, int32_t combo, const TQSuperGeeseConfig& config);

// The message kinds: a praised hit (-1 at level 10 and levels 15..24), an
// escape, a level's time bonus (-1 at 3 s or less).
int32_t HitMessageKind(int32_t level);
int32_t MissMessageKind(int32_t level, int32_t combo);
int32_t TimeExtendMessageKind(float timeLeft);

// min(combo - least, 35).
int32_t ComboSoundNumber(int32_t combo, int32_t least);

// The fret of the note on the 1-based string; -1 for a string the
// instrument lacks.
int32_t FretOfNote(bool bass, int32_t note, int32_t string);

}  // namespace supergeese
