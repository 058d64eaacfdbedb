// What the chord shooter hands its HUD movie: the four-fret fingering
// diagram of a chord (as the player holds the instrument: labels mirrored
// for a left hand, frets reversed when the player reads them so), the
// chord's shown name and the score table's text. The game sends the calls
// through the port; they are built here so they can be read whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/minigames/chordshooter/ChordTapperConfig.h"
#include "game/minigames/common/ConditionalMessages.h"

namespace chordshooter {

struct HudCall {
    std::string function;
    std::vector<std::string> arguments;
    bool operator==(const HudCall&) const = default;
};

// "setChordMapFret", then per note a "setChordMapDotLight" (fretted, with
// the first alternative of that string as a second position) or a
// "setChordMapLineVisible" (open), then "setChordMapVisible".
std::vector<HudCall> ChordMapCalls(const ChordTapper_Chord& chord, bool leftHanded,
                                   bool reversedFrets);

// The name up to its first "(".
std::string ShownChordName(const tov::utf8string& name);

// "Minigame Geese|quack|Score: <score>|quack|HighScore: <true|false>|quack",
// true unless the score is below the best.
std::string ScoreTableText(int32_t score, int32_t best);

// A text of the category drawn from the foundation's sequence ("LevelUp
// Condition", "NewHighScoreCondition1"); null, with no draw, for a category
// the content left empty or out, so the game shows no message then.
const std::string* RandomMessage(const TQMinigameMessageTable& table, const char* category);

}  // namespace chordshooter
