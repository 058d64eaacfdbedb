// The floating messages and the score table of the two geese games: the
// sixteen message kinds with their conditions, styles and sounds, the
// text a kind makes at the game's anchor (or, for the hit kinds, at the
// goose), and the end-of-game score-table text. Each game keeps its own
// message tables and its own depth counter: every text lifts the counter
// by 0.031 and stands (counter mod 0.21) + 0.01 higher, so that texts made
// one after another never share a depth.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/minigames/common/ConditionalMessages.h"
#include "game/minigames/framework/MinigameServices.h"

namespace minigames {

constexpr int32_t kGeeseMessageKinds = 16;

// Kind 0 "GameStart" .. 15 "NewHighScoreCondition1"; null outside.
const char* GeeseMessageCondition(int32_t kind);
// The kind of a condition; -1 for one that is not a message kind.
int32_t GeeseMessageKindOf(const char* condition);

struct GeeseTextStyle {
    float startScale = 1.0f;
    float infoScale = 1.0f;
    float idleScale = 1.0f;
    float hitScale = 1.0f;
    float missScale = 1.0f;
    float hitDrift = -20.0f;
    float missDrift = -20.0f;
};

// Raises the counter by 0.031 and answers the lift of the text made now.
float NextTextLift(float& depthCounter);

// The world text of a message of the kind: at `point` for the hit kinds,
// else half a unit above the anchor; the style's colours, times and drift.
// Answers the sound the kind plays: null for the condition's own audio
// entry, "" for none.
const char* StyleGeeseMessage(int32_t kind, const GeeseTextStyle& style,
                              const std::array<float, 3>& anchor,
                              const std::array<float, 3>& point, float& depthCounter,
                              MinigameWorldText& text);

// The sound a shown message plays: the style's own (StyleGeeseMessage's
// answer), else the condition's audio entry of the same index when the
// table has one; null for none.
const char* GeeseMessageSound(const char* styled, const TQMinigameMessageTable& audio,
                              const std::string& condition, size_t index);

// A fret's number as the lanes show it: a two-digit fret's digits stacked.
std::string FretNumberText(int32_t fret);

// "Minigame Geese|quack|Score: <score>|quack|HighScore: <true|false>|quack".
std::string GeeseScoreTableText(const char* formattedScore, bool newHighScore);

}  // namespace minigames
