// The scale climber's rules of score, speed and time: what a landing is
// worth, the forty speed levels with their voice-overs, the start
// count-down, the music stage and the time voice-overs, and the target
// scores that take the bests of the other scales into account. The game
// posts and shows what these rules answer. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace climber {

struct LandingAward {
    int32_t points = 0;
    std::string scoreText;       // "%d" of step x 10
    std::string multiplierText;  // "%2.0f!" of (level x 0.1 + 1) x 10
};

// A landing on the platform at `step` at speed `level`; a step platform
// (none of the long types) earns the second award as well.
LandingAward ScoreLanding(int32_t step, int32_t level, bool stepPlatform);

// The hit message kind of a combo: 3, 4 or 5 when combo mod interval is 1,
// 0 (no message) otherwise and for an interval of 0.
int32_t HitMessageKind(int32_t combo, int32_t interval);

// The voice-over of reaching a speed level, or none.
const char* SpeedVoiceOver(int32_t level);

// "scaleclimber_music_stage": 40 at the end of the scale, else by level band.
float MusicStage(int32_t level, bool endOfScale);

// The voice-over of a second of the last five, or none.
const char* CountDownVoiceOver(int32_t seconds);

// The voice-overs of the game's combos above 40.
const char* ComboVoiceOver(int32_t combo);

// The three time voice-overs, each once until the time is back above its bound.
struct TimeVoiceOvers {
    bool said[3] = {false, false, false};  // below 11, 21, 31
    // The lines to post this frame, in order; up to three.
    std::array<const char*, 3> Update(float timeLeft, int32_t& count);
};

// The start count-down clock: false until its fourth second.
struct StartCountDown {
    float clock = 0.0f;
    bool onScreen = false;
    // What one step asks for: a HUD argument ("start3" .. "start1", "stop")
    // and a voice-over, each empty when there is none.
    struct Step {
        bool done = false;
        std::string hud;
        const char* voiceOver = nullptr;
        bool gameStartMessage = false;
    };
    Step Run(float dt);
};

// The speed level, 1 to 40; it only falls back to 1.
struct SpeedLevel {
    static constexpr int32_t kTop = 40;
    int32_t level = 1;
    void Reset() { level = 1; }
    // False (nothing changes) during auto run or at the top.
    bool SpeedUp(bool autoRun);
};

// max(0, best local score - the other scales' bests).
int32_t BestScore(int32_t bestLocal, int64_t others);
// The bar of the target scores over the ten local scores (index 9 the
// best), each less the other scales' bests. Returns the index of the next
// target, 9 when every score is 0 and so is `score`, -1 past the best,
// -2 when no bar fits.
int32_t FindTargetScore(int32_t score, const std::array<int32_t, 10>& localScores, int64_t others,
                        int32_t& lower, int32_t& upper);

}  // namespace climber
