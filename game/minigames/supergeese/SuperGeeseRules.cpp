// The super-geese rules.
#include "game/minigames/supergeese/SuperGeeseRules.h"

#include <algorithm>
#include <cmath>

#include "game/minigames/supergeese/SuperGeeseNotes.h"

namespace supergeese {

// Turns game state into points, music levels, message kinds, sound numbers and frets. The
// functions depend only on their arguments and keep no state, so they can be called in any order.
// FretOfNote takes its open strings from PitchOf, which keeps the tuning in one table.
int32_t KillPoints(float distance, float basePoints, int32_t streak, double multiplier) {
    // Every 20 units of distance cost one step of 20: distance 100 gives floor(15.02) = 15. The
    // 0.001 holds exact multiples just above the whole number, so rounding cannot drop them a
    // step.
    const double factor = std::floor(20.0 * (1.001 - 0.0025 * double(distance)));
    double points = factor * double(basePoints) * 0.05 * double(streak + 1) * multiplier;
    // NaN would pass through clamp, and converting it to an integer is undefined.
    if (!std::isfinite(points)) points = 0.0;
    points = std::clamp(std::trunc(points), -999999999.0, 999999999.0);
    return int32_t(points);
}

float MusicDynamics(int32_t lives, int32_t combo, const TQSuperGeeseConfig& config) {
    const float l = float(lives), c = float(combo);
    // Lives are tested first, so the combo counts only above the last life threshold.
    if (l <= config.DynamicLife[0]) return 1.5f;
    if (l <= config.DynamicLife[1]) return 2.5f;
    if (l <= config.DynamicLife[2]) return 3.5f;
    if (c < config.HighCombo[0]) return 4.5f;
    if (c < config.HighCombo[1]) return 5.5f;
    if (c < config.HighCombo[2]) return 6.5f;
    return 7.0f;
}

int32_t HitMessageKind(int32_t level) {
    if (level <= 9) return 3;
    if (level >= 11 && level <= 14) return 4;
    if (level >= 25) return 5;
    return -1;
}

int32_t MissMessageKind(int32_t level, int32_t combo) {
    if (level <= 3) return 9;
    return combo == 5 ? 11 : 10;
}

int32_t TimeExtendMessageKind(float timeLeft) {
    if (timeLeft > 20.0f) return 6;
    if (timeLeft > 10.0f) return 7;
    if (timeLeft > 3.0f) return 8;
    return -1;
}

int32_t ComboSoundNumber(int32_t combo, int32_t least) {
    return std::min(combo - least, 35);
}

int32_t FretOfNote(bool bass, int32_t note, int32_t string) {
    const int32_t open = PitchOf(bass, string, 0);
    // Note 45 on guitar string 1, open at 40, gives fret 5.
    return open < 0 ? -1 : note - open;
}

}  // namespace supergeese
