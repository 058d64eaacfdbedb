// The geese game's configuration file: the clock's start and limit, how a
// goose that reached the end of its flight waits and escapes, the combo
// display threshold, the fret lists of each level and the music-dynamics
// thresholds. Read through the port's file system at the start of every
// game; a file that does not load or has no "root" changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// One "level" element: the game levels (1-based) it applies to and the
// frets (1..20) its geese may appear on.
struct TQGeeseLevelEntry {
    int32_t musicLevel = 0;
    std::vector<int32_t> extendLevels;
    std::vector<int32_t> availableFrets;
};

struct TQGeeseConfig {
    // At most this many level entries, and pieces in one list.
    static constexpr size_t kMaxEntries = 64;

    float gameTimeInit = 0.0f;
    float gameTimeLimit = 0.0f;
    float gooseEscapeTime = 0.0f;
    float gooseEscapeSpeed = 0.0f;
    int32_t minimumChainDisplayed = 0;
    std::vector<TQGeeseLevelEntry> levels;
    // Remaining-time thresholds T1..T3 (s) and combo thresholds C1..C3.
    std::array<float, 3> dynamicTimes{};
    std::array<float, 3> highCombos{};
};

// "Data\TQAssets\TQ_ZazoDoror\Geese\Geese_Config.xml" (guitar and bass).
tov::utf8string GeeseConfigPath();

// Applies the file to the configuration: true when it loaded and has a
// "root". Times and speeds that are not finite or are negative keep their
// previous values (one log line each); frets outside 1..20 and levels
// below 1 are dropped from their lists; entries and list pieces past 64 are
// dropped; thresholds the file does not name keep their values.
bool ReadGeeseConfig(ITQMinigameServices& services, const char* path, TQGeeseConfig& config);
