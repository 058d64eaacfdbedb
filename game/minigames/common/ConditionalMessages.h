// The condition tables of a minigame's configuration file: "messages"
// (texts shown on screen) and "VOs" (voice-over sound events) under the
// first top-level "root", each keyed by its "condition". Which condition
// holds and which entry is used is the game's own business; these readers
// only deliver the lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// Condition → texts in file order.
using TQMinigameMessageTable = std::map<std::string, std::vector<std::string>>;

namespace TQConditionalMessages {

// Reads every "messages" child of "root" into the table (a repeated
// condition replaces the earlier list) and answers how many were stored;
// a text with "$(GAMERTAG)" gets the player's name, any other goes through
// the string table. A file that cannot be read or parsed, or has no
// "root", answers 0 and leaves the table as it was.
int32_t LoadFromXml(ITQMinigameServices& services, const char* path, TQMinigameMessageTable& table);
// The same over "VOs" and "VO"; the names are stored exactly as read.
int32_t LoadVOsFromXml(ITQMinigameServices& services, const char* path,
                       TQMinigameMessageTable& table);
// Every "$(GAMERTAG)" of the text, left to right, becomes player 0's name,
// or "Nobody" without a profile.
std::string ReplaceGamertag(ITQMinigameServices& services, const std::string& text);

}  // namespace TQConditionalMessages
