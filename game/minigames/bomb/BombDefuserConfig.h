// The bomb defuser's configuration file: the game's root values (red time,
// bonuses, delays, the noise limits and the attract play's delays), the
// bomb table (each bomb's highest level, time limit and ball timings), the
// camera's speed, distance and the bomb's place, and the HUD's bonus
// timings. Read through the port's file system at every count-down; a file
// that does not load or has no "root" changes nothing but the bomb table,
// which is emptied first.
#pragma once

#include <cstdint>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// One "Bomb" element, and the current bomb the level selection copies.
struct BombDefuser_BombLevel {
    int32_t harmonicFret = 0;  // 7 in the current bomb; never read from the file
    int32_t maxLevel = 1;
    float time = 60.0f;
    float ballMoveInSpeed = 0.0f;
    float ballMoveInTime = 0.0f;
    float ballMoveOutSpeed = 0.0f;
};

struct BombDefuser_Config {
    // More bombs than this are dropped with a log line.
    static constexpr size_t kMaxBombs = 64;
    // The display shows two digits of seconds.
    static constexpr float kMaxTime = 99.99f;
    // The fret of every harmonic the bombs ask for.
    static constexpr int32_t kHarmonicFret = 7;

    // Root values.
    float redTime = 10.0f;
    float perfectBonus = 2.0f;
    float delayToLevelUp = 1.0f;
    float autoPlayDelayMin = 0.0f;
    float autoPlayDelayMax = 0.0f;
    float lightUpdateRate = 0.0f;
    float acceptableNoiseVolume = 0.0f;
    float acceptableNoisePeriod = 0.0f;
    std::vector<BombDefuser_BombLevel> bombs;
    BombDefuser_BombLevel currentBomb;
    // CameraConfig.
    float cameraSpeed = 0.0f;
    float cameraDistance = 0.0f;
    float bombPosX = 0.0f;
    float bombPosY = 0.0f;
    float bombPosZ = 0.0f;
    float zoomOffsetZ = 0.0f;
    // ScoreUIConfig.
    float cutWireScoreDelay = 0.0f;
    float leftTimeScoreDelay = 0.0f;
    float perfectScoreDelay = 0.0f;
    float cutWireLeftTimeInterval = 0.0f;
    float leftTimePerfectInterval = 0.0f;
    float scoreAddDelayBaseScore = 0.0f;
    float scoreAddDelayTimeLeft = 0.0f;
    float scoreAddDelayPerfectBonus = 0.0f;

    // Reads the file at `path` (the game's configuration path). The bomb
    // table is emptied first; false, every other value kept, when the file
    // does not load or has no "root". A missing key keeps its value with
    // one log line naming it; times, speeds and delays that are not finite
    // or are negative are refused (value kept, one log line); a bomb's Time
    // above 99.99 s reads 99.99 and a MaxLevel below 1 reads 1; bombs past
    // 64 are dropped with one log line. A file without any bomb fails too
    // (one log line): the selection then plays a default 60 s bomb.
    bool Read(ITQMinigameServices& services, const char* path);

    // Makes the bomb of a game level current: the first bomb whose highest
    // level is at least the level (below 1 counts as 1), else the first
    // bomb; an empty table gives a default 60 s bomb. The
    // current bomb's harmonic fret is always 7.
    void SelectBombForLevel(int32_t level);
};

// "Data\TQAssets\TQ_ZazoDoror\BombDefuser\BombDefuser_Config.xml", or the
// bass file "BombDefuser_BassConfig.xml" beside it.
tov::utf8string BombDefuserConfigPath(bool bass);
