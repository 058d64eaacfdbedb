// The kinds of game that some built-ins act on, as small interfaces the games
// implement; a built-in finds them on the current game by dynamic cast, so a
// game of another kind is left untouched.
#pragma once

#include <cstdint>

// The practice games' kinds live with the games.
#include "game/play/PracticeGameKinds.h"

class TQGame;

// A game of two halves, each a song game with its own entity.
class ITQSplitGame {
public:
    // 0 the first half, 1 the second; null when missing.
    virtual TQGame* GetHalfGame(int32_t index) = 0;

protected:
    ~ITQSplitGame() = default;
};
