// The practice games' operations that the scripts reach on the current
// game: the script module finds them by dynamic cast, so a game of another
// kind is left untouched.
//
// Main thread only.
#pragma once

#include <cstdint>

// The riff practice games.
class ITQRiffPracticeGame {
public:
    // The mastery option: every iteration of the section to level - 1
    // (0 gives the maximum), then the section restarts.
    virtual void ForceSetDifficulty(uint32_t level) = 0;

protected:
    ~ITQRiffPracticeGame() = default;
};

// The accelerator practice game.
class ITQAcceleratorGame {
public:
    // The speed in percent is kept (never below the lowest starting speed)
    // until ResumeAcceleration.
    virtual void ForceSetSpeed(float percent) = 0;
    // Back to the song intro (unless there) with its try-again sound.
    virtual void ResumeAcceleration() = 0;

protected:
    ~ITQAcceleratorGame() = default;
};
