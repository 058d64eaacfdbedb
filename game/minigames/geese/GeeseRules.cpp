// The rules of geese play.
#include "game/minigames/geese/GeeseRules.h"

#include <algorithm>
#include <cmath>

#include "tov/Math/Random.h"

namespace geese {

// Each cosine term is cut to a whole number before the sum, so the centre moves in whole frets:
// wave 0 gives 0 + 0 + 3 = 3. Both periods are odd, so no whole wave lands on a peak and each term
// reaches at most 7.
int32_t WaveCentreFret(int32_t wave) {
    constexpr double kTwoPi = 6.283185307179586;
    const double n = double(wave);
    return int32_t(4.0 - 4.0 * std::cos(kTwoPi * n / 37.0)) +
           int32_t(4.0 - 4.0 * std::cos(kTwoPi * n / 53.0)) + 3;
}

namespace {

bool Contains(const std::vector<int32_t>& values, int32_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool Applies(const std::vector<TQGeeseLevelEntry>& entries, size_t index, int32_t level,
             int32_t currentEntry) {
    const TQGeeseLevelEntry& entry = entries[index];
    if (Contains(entry.extendLevels, level)) return true;
    // Only the last entry can go on past its listed levels, and only once it is current: with 10
    // listed it still applies at level 12.
    if (index + 1 != entries.size() || int32_t(index) != currentEntry) return false;
    return std::any_of(entry.extendLevels.begin(), entry.extendLevels.end(),
                       [level](int32_t listed) { return listed <= level; });
}

}  // namespace

// The scan starts at currentEntry and never turns back, so the caller must keep that value between
// calls and reset it for a new game.
int32_t NextFret(const std::vector<TQGeeseLevelEntry>& entries, int32_t level,
                 int32_t& currentEntry, int32_t previous) {
    for (size_t index = size_t(std::max(currentEntry, 0)); index < entries.size(); ++index) {
        if (!Applies(entries, index, level, currentEntry)) continue;
        currentEntry = int32_t(index);
        const std::vector<int32_t>& f = entries[index].availableFrets;
        if (f.empty()) return kLowestFret;
        const int32_t n = int32_t(f.size());
        // Trimming from both ends relies on an ascending list. With 1, 3, 5, 7, 9, 12, 15 and
        // previous 9, the candidates left are 5 to 12. At least one entry stays.
        int32_t lo = 0;
        while (lo < n - 1 && previous - f[size_t(lo)] > 5) ++lo;
        int32_t hi = n - 1;
        while (hi > lo && f[size_t(hi)] - previous > 5) --hi;
        // Another candidate than the previous fret must be there before the
        // draw repeats; else the previous fret it is.
        bool other = false;
        for (int32_t i = lo; i <= hi && !other; ++i) other = f[size_t(i)] != previous;
        if (!other) return f[size_t(lo)];
        int32_t i = lo + tov::CRand() % (hi - lo + 1);
        while (lo != hi && f[size_t(i)] == previous) i = lo + tov::CRand() % (hi - lo + 1);
        return f[size_t(i)];
    }
    return kLowestFret;
}

int32_t HitPoints(float distance, int32_t basePoints, double multiplier) {
    // The value falls in twentieths: at distance 75 the step is floor(16.27) = 16, so base 100
    // with multiplier 1.5 gives 120. The extra 0.001 keeps distance 0 at the full 20 steps.
    const double step = std::floor((1.001 - 0.0025 * double(distance)) * 20.0);
    const double points = std::trunc(step * double(basePoints) * 0.05 * multiplier);
    // This must come before the clamp, which lets NaN through to an integer conversion that is
    // undefined for it.
    if (!std::isfinite(points)) return 0;
    return int32_t(std::clamp(points, 0.0, double(kScoreCap)));
}

int32_t ExplosionSize(int32_t kills) {
    if (kills == 0) return 2;
    return kills == 4 || kills == 5 ? 1 : 0;
}

const char* ExplosionSound(int32_t size) {
    return size == 2 ? "Play_Ingamexplo_big" : size == 1 ? "Play_Ingamexplo_mid"
                                                         : "Play_Ingamexplo_small";
}

// Time goes first: the combo counts only once the clock has reached the third time threshold.
float MusicDynamics(float clock, int32_t combo, const TQGeeseConfig& config) {
    const auto& t = config.dynamicTimes;
    const auto& c = config.highCombos;
    if (clock < t[0]) return 1.5f;
    if (clock < t[1]) return 2.5f;
    if (clock < t[2]) return 3.5f;
    const float hits = float(combo);
    if (hits < c[0]) return 4.5f;
    if (hits < c[1]) return 5.5f;
    if (hits < c[2]) return 6.5f;
    return 7.0f;
}

const char* MissCondition(int32_t level, int32_t combo) {
    if (level >= 1 && level <= 3) return "MissCondition1";
    return combo == 5 ? "MissCondition3" : "MissCondition2";
}

// Level 10 and levels 15 to 24 have no praise, so callers must expect null.
const char* HitCondition(int32_t level) {
    if (level >= 1 && level <= 9) return "HitCondition1";
    if (level >= 11 && level <= 14) return "HitCondition2";
    if (level >= 25) return "HitCondition3";
    return nullptr;
}

const char* TimeExtendCondition(float clock) {
    if (clock > 20.0f) return "TimeExtendCondition1";
    if (clock > 10.0f) return "TimeExtendCondition2";
    if (clock > 3.0f) return "TimeExtendCondition3";
    return nullptr;
}

int32_t FretOfNote(int32_t note, bool bass) {
    return note - (bass ? 28 : 40);
}

int32_t WrongShotFret(int32_t gooseFret, bool up) {
    if (gooseFret <= kLowestFret) return gooseFret + 1;
    if (gooseFret >= kHighestFret) return gooseFret - 1;
    return up ? gooseFret + 1 : gooseFret - 1;
}

}  // namespace geese
