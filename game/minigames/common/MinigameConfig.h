// The minigames' configuration files: where a game's file lies and which of
// its two files and tones a player gets, the "GameConfig" reader and the
// "DefaultLeaderboard" reader. A file is read through the port's file
// system and parsed with tov::ParseXmlText; each reader reads what it needs
// and drops the document.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;
struct TQMinigameScoreTable;

namespace minigames {

// "Data\<folder><file>" with native separators.
tov::utf8string ConfigPath(const char* folder, const char* file);

struct ConfigChoice {
    bool bassFile = false;
    tov::utf8string toneName;
};
// The file and tone for a guitar class (2 = bass) and "GuitarSimulated";
// `gameName` is the tone's part ("SuperSlider").
ConfigChoice ChooseConfig(int32_t guitarClass, bool guitarSimulated, const char* gameName);

// One key of "GameConfig": an integer or a real slot with its default.
struct ConfigKey {
    const char* name;
    int32_t* integer = nullptr;
    float* real = nullptr;
};

// Reads the keys in order from <section>/GameConfig; the first key that is
// missing ends the reading (it and the later keys keep their defaults).
// Answers the number of keys read. A file that is missing, does not parse
// or lacks the section keeps every default, with one log line naming the
// file and the key.
int32_t ReadGameConfig(ITQMinigameServices& services, const char* path, const char* section,
                       const std::vector<ConfigKey>& keys);

// Fills the default high-score table from "DefaultLeaderboard": "Rank<n>"
// is row 10 - n (so "Rank1" is row 9, the best), its "Name" and one
// attribute per named column; an absent attribute (also "Name") keeps the
// row's value. The table's rows start as "InvalidPlayer%d" with zeros; the
// achievement score is kept when the attribute is absent. False when the
// file or the element is missing.
bool ReadDefaultLeaderboard(ITQMinigameServices& services, const char* path,
                            TQMinigameScoreTable& table, int32_t& achievementScore);

}  // namespace minigames
