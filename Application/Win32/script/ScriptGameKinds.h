// The kinds of game that some built-ins act on, as small interfaces the games
// implement; a built-in finds them on the current game by dynamic cast, so a
// game of another kind is left untouched.
#pragma once

#include <cstdint>

class TQGame;

// A game of two halves, each a song game with its own entity.
class ITQSplitGame {
public:
    // 0 the first half, 1 the second; null when missing.
    virtual TQGame* GetHalfGame(int32_t index) = 0;

protected:
    ~ITQSplitGame() = default;
};

// The riff practice games.
class ITQRiffPracticeGame {
public:
    virtual void ForceSetDifficulty(uint32_t level) = 0;

protected:
    ~ITQRiffPracticeGame() = default;
};

// The accelerator practice game.
class ITQAcceleratorGame {
public:
    virtual void ForceSetSpeed(float percent) = 0;
    // Back to the song intro (unless there) with its try-again sound.
    virtual void ResumeAcceleration() = 0;

protected:
    ~ITQAcceleratorGame() = default;
};
