// The scale climber's rules of score, speed and time.
#include "game/minigames/climber/ScaleClimberScoring.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace climber {

namespace {

// Turns landings, combos, speed levels and clock times into points, texts and voice-over names,
// and leaves posting them to the caller. The free functions depend on their arguments alone, while
// TimeVoiceOvers, StartCountDown and SpeedLevel keep state between calls and have to be stepped in
// frame order. ScoreLanding passes both of its awards through CapScore, which holds points between
// 0 and 999999999, and FindTargetScore takes the other scales' bests off with BestScore before it
// compares.
int32_t CapScore(double value) {
    if (!(value > 0.0)) return 0;
    return int32_t(std::min(value, 999999999.0));
}

}  // namespace

// Step 3 at level 5 gives a base of 30 x 0.5 x 10 = 150. A step platform adds 1.5 x 30 x 10 = 450,
// so the landing is worth 600 and the multiplier text reads "15!".
LandingAward ScoreLanding(int32_t step, int32_t level, bool stepPlatform) {
    LandingAward award;
    // The float 0.1 is slightly more than a tenth, so the products end just above the whole number
    // and trunc does not drop a point.
    const double tenth = double(0.1f);
    const double base = std::trunc(double(step * 10) * (double(level) * tenth) * 10.0);
    award.points = CapScore(base);
    char text[32];
    std::snprintf(text, sizeof text, "%d", step * 10);
    award.scoreText = text;
    const double multiplier = double(level) * tenth + 1.0;
    std::snprintf(text, sizeof text, "%2.0f!", multiplier * 10.0);
    award.multiplierText = text;
    if (stepPlatform) {
        award.points =
            CapScore(double(award.points) + std::trunc(multiplier * double(step * 10) * 10.0));
    }
    return award;
}

// With an interval of 3 the combos 1, 4 and 7 answer 3, 4 and 5. An interval of 1 gives no
// message, as the remainder is then 0.
int32_t HitMessageKind(int32_t combo, int32_t interval) {
    // An interval of 0 would divide by zero: no hit messages then.
    if (interval <= 0 || combo % interval != 1) return 0;
    if (combo <= 3) return 3;
    if (combo <= 6) return 4;
    return 5;
}

const char* SpeedVoiceOver(int32_t level) {
    static constexpr const char* kLines[8] = {"PE_VO_14009", "PE_VO_14010", "PE_VO_14011",
                                              "PE_VO_14012", "PE_VO_14013", "PE_VO_14014",
                                              "PE_VO_14015", "PE_VO_14016"};
    if (level < 5 || level > 40 || level % 5 != 0) return nullptr;
    return kLines[level / 5 - 1];
}

float MusicStage(int32_t level, bool endOfScale) {
    if (endOfScale) return 40.0f;
    // The integer division makes bands of eight levels: 1 to 8 give 20, 9 to 16 give 40, and 33 to
    // 40 give 100.
    return float(((std::max(level, 1) - 1) / 8) * 20 + 20);
}

const char* CountDownVoiceOver(int32_t seconds) {
    static constexpr const char* kLines[6] = {"PE_VO_14008", "PE_VO_17007", "PE_VO_17006",
                                              "PE_VO_17005", "PE_VO_17004", "PE_VO_17003"};
    return seconds >= 0 && seconds < 6 ? kLines[seconds] : nullptr;
}

const char* ComboVoiceOver(int32_t combo) {
    if (combo == 45) return "PE_VO_10016";
    if (combo == 50) return "PE_VO_10017";
    if (combo >= 60 && combo <= 200 && combo % 10 == 0) {
        static constexpr const char* kLines[15] = {
            "PE_VO_10018", "PE_VO_10019", "PE_VO_10020", "PE_VO_10021", "PE_VO_10022",
            "PE_VO_10023", "PE_VO_10024", "PE_VO_10025", "PE_VO_10026", "PE_VO_10027",
            "PE_VO_10028", "PE_VO_10029", "PE_VO_10030", "PE_VO_10031", "PE_VO_10032"};
        return kLines[(combo - 60) / 10];
    }
    return nullptr;
}

std::array<const char*, 3> TimeVoiceOvers::Update(float timeLeft, int32_t& count) {
    static constexpr float kBounds[3] = {11.0f, 21.0f, 31.0f};
    static constexpr const char* kLines[3] = {"PE_VO_12005", "PE_VO_12004", "PE_VO_12003"};
    std::array<const char*, 3> lines{nullptr, nullptr, nullptr};
    count = 0;
    for (int32_t i = 0; i < 3; ++i) {
        // A first call at 15 seconds is below two bounds and returns two lines, the one for 21
        // before the one for 31.
        if (timeLeft < kBounds[i]) {
            if (!said[i]) {
                said[i] = true;
                lines[size_t(count++)] = kLines[i];
            }
        } else {
            said[i] = false;
        }
    }
    return lines;
}

StartCountDown::Step StartCountDown::Run(float dt) {
    Step step;
    const int32_t before = int32_t(clock);
    clock += dt;
    const int32_t seconds = int32_t(clock);
    // Work is done only when the whole second changes. A long frame from 0.5 to 2.5 goes straight
    // to "start2" and skips the voice-over of second 1.
    if (seconds == before) return step;
    if (seconds == 1) step.voiceOver = "PE_VO_11050";
    if (seconds >= 4) {
        // Back to zero, so that the next Run begins a new count-down.
        clock = 0.0f;
        step.gameStartMessage = true;
        step.hud = "stop";
        onScreen = false;
        step.done = true;
        return step;
    }
    onScreen = true;
    step.hud = "start" + std::to_string(4 - seconds);
    return step;
}

bool SpeedLevel::SpeedUp(bool autoRun) {
    if (autoRun || level >= kTop) return false;
    ++level;
    return true;
}

int32_t BestScore(int32_t bestLocal, int64_t others) {
    // The subtraction is done in 64 bits because the sum over the other scales can exceed 32. A
    // local best of 900 with 600 from the others leaves 300.
    return int32_t(std::max<int64_t>(0, int64_t(bestLocal) - others));
}

int32_t FindTargetScore(int32_t score, const std::array<int32_t, 10>& localScores, int64_t others,
                        int32_t& lower, int32_t& upper) {
    std::array<int32_t, 10> v{};
    for (size_t i = 0; i < 10; ++i) v[i] = BestScore(localScores[i], others);
    if (v[9] == 0 && score == 0) {
        lower = upper = 0;
        return 9;
    }
    if (v[0] >= score && v[0] > 0) {
        lower = 0;
        upper = v[0];
        return 0;
    }
    // Past the best there is no upper end: `upper` keeps the caller's value.
    if (v[9] < score && v[9] > 0) {
        lower = v[9];
        return -1;
    }
    for (int32_t j = 0; j < 9; ++j) {
        // Empty places sort to the front. With 0, 100, 200, 300 at the end of the table, a score
        // of 0 skips to the bar 0 to 100 and returns 7, while 150 gets 100 to 200 and returns 8.
        if (v[size_t(j) + 1] == 0) continue;
        if ((v[size_t(j)] < score && v[size_t(j) + 1] >= score) ||
            (score == 0 && v[size_t(j)] == 0)) {
            lower = v[size_t(j)];
            upper = v[size_t(j) + 1];
            return j + 1;
        }
    }
    // Reached by a score above 0 against ten zeros; neither bound is written.
    return -2;
}

}  // namespace climber
