// The super-geese game's configuration file: its tunables, the fretboard
// grids ("NoteRange") the geese' notes are drawn from, the levels with their
// waves, a spawn table and the music-dynamics thresholds. One file for
// guitar, one for bass, read through the port's file system when the game
// is set up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// One note of a goose: its fret and its 1-based string (1 the lowest).
struct TQSuperGeeseNote {
    int32_t fret = 0;
    int32_t string = 0;
    int32_t spare = 0;
    bool operator==(const TQSuperGeeseNote&) const = default;
};

struct TQSuperGeeseWave {
    std::vector<TQSuperGeeseNote> notes;  // empty as read
    int32_t noteCount = 1;
    std::string pattern;  // at most 6 characters
};

struct TQSuperGeeseLevel {
    // The walk's weights of repeat, neighbour step and diagonal jump, each
    // over their sum.
    float R = 1.0f / 3.0f, N = 1.0f / 3.0f, J = 1.0f / 3.0f;
    int32_t difficulty = 0;
    int32_t levelUpCount = 0;
    float waveInterval = 1.0f;
    float noteInterval = 1.0f;
    float noteSpeed = 10.0f;
    int32_t noteRangeIndex = 0;
    float noteEnterSpeed = 10.0f;
    int32_t waveMaxLimit = 1;
    std::vector<TQSuperGeeseWave> waves;
};

// A fretboard grid: row r is string r + 1, column c the c-th fret of that
// string's list; a cell of 0 is empty.
struct TQSuperGeeseNoteRange {
    static constexpr int32_t kStrings = 6;
    static constexpr int32_t kColumns = 22;
    int32_t maxLevel = -1;
    int32_t stringCount = 0;
    int32_t fretListLength = 0;
    std::array<std::array<int32_t, kColumns>, kStrings> frets{};
    // Some cell of the first stringCount rows and fretListLength columns
    // holds a fret.
    bool HasUsableCell() const;
};

struct TQSuperGeeseConfig {
    static constexpr int32_t kMaxRanges = 30;
    static constexpr size_t kMaxLevels = 100;
    static constexpr size_t kMaxWaves = 50;
    static constexpr size_t kMaxSpawnRows = 100;

    std::string name = "none";
    std::string artist = "none";
    std::vector<TQSuperGeeseLevel> levels;
    std::array<TQSuperGeeseNoteRange, kMaxRanges> noteRanges{};
    int32_t noteRangeCount = 0;
    float ExtendedTimePerWave = 5.0f;
    float GooseKillDist = 100.0f;
    float GooseEscapeSpeed = 60.0f;
    float GooseAppearCursorInSpawningFx = 0.5f;
    int32_t MinimumChainDisplayed = 3;
    float GameTimeInit = 0.0f;
    float GameTimeLimit = 0.0f;
    float RocketCoolDownTime = 0.2f;
    float RocketSpeed = 400.0f;
    std::array<float, 3> DynamicLife{};
    std::array<float, 3> HighCombo{};
    float GooseRotateStartLine = 20.0f;
    float GooseQueueDistance = 8.0f;
    float FastShootingTimeOut = 1.0f;
    float ExplosiveGooseSpawnTime = 30.0f;
    int32_t ExplosiveGooseSpawnCount = 10;

    // The level record of a 0-based level index: past the last, the last
    // (the built-in level when there is none).
    const TQSuperGeeseLevel& LevelAt(int32_t index) const;
    // The level's grid: an index at or past the range count is the last
    // range; null without ranges.
    const TQSuperGeeseNoteRange* RangeOf(const TQSuperGeeseLevel& level) const;
};

struct TQSuperGeeseSpawnRow {
    int32_t spawnPercent = 0, sustainPercent = 0, slidePercent = 0, bendPercent = 0,
            tremoloPercent = 0;
};

struct TQSuperGeeseSpawnTable {
    int32_t levelPeriod = 0, timeInterval = 0, comboInterval = 0;
    std::vector<TQSuperGeeseSpawnRow> rows;
};

// The level a game plays when its file gives none: one wave of one goose.
TQSuperGeeseLevel SuperGeeseBuiltInLevel();

class TQSuperGeeseConfigFile {
public:
    // "Data\TQAssets\TQ_ZazoDoror\SuperGeese\SuperGeeseEXP_Config.xml", or
    // "..._BassConfig.xml" for instrument mode 2.
    static tov::utf8string GetPath(int32_t mode);

    // Reads the mode's file: true when it loaded, has a "song" and names at
    // least one level. Every list is cleared first. Times, speeds and
    // distances that are not finite or are negative keep their values;
    // negative probabilities read 0 and three zeros read 1, 1, 1; a
    // "Pattern" is cut to 6 characters; frets outside 1..20 are dropped and
    // a list keeps at most 22; a range without a usable cell is dropped;
    // ranges past 30, levels past 100, waves past 50 a level and spawn rows
    // past 100 are ignored; a noteCount below 1 reads 1 and a level without
    // waves gets one of one goose. Each refusal writes a log line. A file
    // without levels answers false and the configuration keeps one built-in
    // level.
    bool Load(ITQMinigameServices& services, int32_t mode);
    // The same from a named file (the kit's dump and the tests).
    bool LoadFile(ITQMinigameServices& services, const char* path);

    TQSuperGeeseConfig GetConfig() const { return m_config; }
    const TQSuperGeeseConfig& Config() const { return m_config; }
    const TQSuperGeeseSpawnTable& GetSpawnTable() const { return m_spawnTable; }

private:
    TQSuperGeeseConfig m_config;
    TQSuperGeeseSpawnTable m_spawnTable;
};
