// The block slider's configuration file: the game settings (a record of the
// game object), the board's tuning lists and the level table with its
// fixed-colour rule that deals random three-string sets to later levels.
// One reader serves the guitar and the bass file. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tov/Strings/utf8string.h"

class TiXmlElement;

// The settings under "GameConfig", in file order. Integers are the file's
// values taken modulo 65536; the board's sizes are then bounded (columns 30,
// rows 20, bottom rows 9) and a file past them is refused.
struct SuperSlider_GameConfig {
    static constexpr int32_t kMaxColumns = 30;
    static constexpr int32_t kMaxRows = 20;
    static constexpr int32_t kMaxPreRows = 9;

    int32_t columnNumber = 0;
    int32_t rowNumber = 0;
    int32_t preRowNumber = 0;
    int32_t gameTime = 0;
    int32_t explodeNumber = 0;
    float cubeScale = 0.0f;
    float cubeDropSpeed = 0.0f;     // copied into the board; no rule reads it
    float cubeDropMaxSpeed = 0.0f;  // copied into the board; no rule reads it
    float cubeGrowUpTime = 0.0f;    // stored; no rule reads it
    float timeBeforeFalling = 0.0f;
    float timeAfterFixed = 0.0f;
    float timeHesitate = 0.0f;
    float timeExploding = 0.0f;     // copied into the board; no rule reads it
    int32_t levelUpNeedExplosion = 0;
    int32_t maxLevel = 0;
    int32_t gridInitWidth = 0;
    int32_t gridLevelUpNeed = 0;
    int32_t gridLevelUpIncreasement = 0;
    float comboLastTime = 0.0f;     // copied into the board; no rule reads it
};

// One "Level" of "LevelGeneration". Strings are numbered from 1; string n
// deals cubes of colour n - 1.
struct SuperSlider_LevelSetting {
    int32_t level = 0;
    float speed = 0.0f;
    int32_t positionStart = 0;
    int32_t positionEnd = 0;
    float bottomBlocksInterval = 0.0f;
    float bottomSpawn = 0.0f;      // 0..1: chance a bottom cell gets a block
    float bottomDuplicate = 0.0f;  // 0..1: chance a block repeats the one below
    float colorfulInterval = 0.0f; // seconds between two colourful cubes
    int32_t score = 0;
    std::vector<int32_t> availableStrings;
    int32_t bottomPositionFirst = 0;  // 1-based column range of bottom blocks
    int32_t bottomPositionLast = 0;
    std::vector<int32_t> bottomAvailableStrings;  // stored; no rule reads it
};

// The two constant tables of string triples, in lexicographic order.
const std::array<std::array<int32_t, 3>, 20>& SuperSliderGuitarTriples();
const std::array<std::array<int32_t, 3>, 4>& SuperSliderBassTriples();
// A triple for the instrument: the bass table (CRand() AND 3) for guitar
// class 2, the guitar table (CRand() mod 20) otherwise.
std::vector<int32_t> SuperSliderDrawTriple(int32_t guitarClass);

class SuperSlider_LevelTable {
public:
    static constexpr size_t kMaxLevels = 64;

    std::vector<SuperSlider_LevelSetting> levels;
    int32_t currentLevel = 0;
    bool fixedColoursEnabled = false;
    int32_t fixedColoursBeginLevel = 0;  // first level (from 1) whose strings are dealt
    int32_t colourNumber = 0;            // stored; no rule reads it
    bool changeCubeToAvailableColour = false;  // stored; no rule reads it

    // Reads "LevelGeneration" and "FixedColorNumberSystem" under the root
    // "SuperSlider". `stringCount` bounds "available_string" (6 guitar, 4
    // bass). False without the root or "LevelGeneration", or at the first
    // level missing a required attribute (the levels before it stay).
    bool Read(const TiXmlElement* root, const char* path, int32_t guitarClass,
              int32_t stringCount);
    // -1 is the current level; past the end the last one. Empty without levels.
    const std::vector<int32_t>& GetAvailableStrings(int32_t index) const;
    void SetLastAvailableStrings(const std::vector<int32_t>& strings);
    // The setting of a level clamped into the table, or a zero setting.
    const SuperSlider_LevelSetting& Setting(int32_t index) const;
};

// The board's tuning read beside the level table.
struct SuperSlider_BoardTuning {
    static constexpr size_t kMaxEntries = 64;
    float spawnMostColourProbability = 0.0f;  // 0..1
    float newArrivalIdleTime = 0.0f;
    std::vector<int32_t> bubbleLevels;
    std::vector<int32_t> distortionLevels;
    std::vector<float> growUpTimes;

    // Reads the two "GameConfig" values and the three lists (cleared first);
    // false, with one log line, for a value that is not a finite number.
    bool Read(const TiXmlElement* root, const char* path);
};

namespace superslider {

// Reads the game settings and "CenterScoreDisappearTime" under
// "SuperSlider"/"GameConfig". False at the first missing setting (the ones
// before it keep their new values), for a real that is not finite, and for
// sizes past the board's limits, each with one log line naming the key.
bool ReadGameSettings(const TiXmlElement* root, const char* path, SuperSlider_GameConfig& config,
                      float& centerScoreDisappearTime);

// "Data\TQAssets\TQ_ZazoDoror\SuperSlider\SuperSlider_Config.xml", or the
// bass file "SuperSlider_BassConfig.xml" beside it.
tov::utf8string ConfigPath(bool bass);

// A comma-separated list of integers.
std::vector<int32_t> ReadIntegerList(const char* text);

}  // namespace superslider
