// The lane dash's configuration file (MST_Config.xml, MST_BassConfig.xml):
// the plain settings, the level list with its obstacle patterns and the
// hint message's layout (TQTrackFieldConfig::Load), and the sections the
// other parts read on their own (mileposts and their digits, water waves,
// meteors). The record also holds the pattern generator that lays out each
// obstacle wave (ChoosePattern).
//
// Every reader opens the file again through the port and keeps what the
// file does not name: a missing file, element or attribute changes
// nothing. Numbers are checked where they are read: a real that is not
// finite keeps its value (one log line), a negative speed, time or length
// reads 0, a divisor that is not positive keeps its value, pool sizes are
// held to 256. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tov/Strings/utf8string.h"

class ITQMinigameServices;

// "Data\TQAssets\TQ_ZazoDoror\TrackField\MST_Config.xml" or the bass file.
tov::utf8string TrackFieldConfigPath(bool bass);

// One "Pattern": its difficulty and which obstacle types 0-3 it may deal.
struct TQTrackFieldPattern {
    int32_t difficulty = 0;
    std::array<bool, 4> obstacleTypes{};  // type 4 or more marks type 3
};

// One "Level": its patterns, the rows to clear before the next level and the
// metres between two obstacle waves.
struct TQTrackFieldLevel {
    std::vector<TQTrackFieldPattern> patterns;
    int32_t comboCount = 0;
    float waveDistance = 0.0f;
};

// One lane of the pattern generator's answer: an obstacle type 0-3 (-1
// none) for an obstacle wave, 1 for a highlighted lane of a gap wave.
struct TQTrackFieldLaneEntry {
    int32_t lane = 0;
    int32_t value = 0;
};

enum TQTrackFieldPatternKind : int32_t {
    kTrackFieldObstacleWave = 0,
    kTrackFieldGapWave = 1,
    kTrackFieldTremoloIntro = 2,
};

// A hand group ("TurnTiltLeftHand", "TurnTiltRightHand"): the camera's turn
// (TurnLeftD, TurnRightD, TurnSpeed, TurnKeepTime) and tilt (TiltLeftD,
// TiltLeftX, TiltLeftT, TiltRightD, TiltRightX, TiltRightT, TiltKeepTime).
struct TQTrackFieldHandGroup {
    std::array<float, 4> turn{};
    std::array<float, 7> tilt{};
};

class TQTrackFieldConfig {
public:
    static constexpr size_t kMaxLevels = 50;
    static constexpr size_t kMaxPatterns = 50;
    // The built-in level's rows to clear and metres between waves.
    static constexpr int32_t kBuiltInComboCount = 4;
    static constexpr float kBuiltInWaveDistance = 8.0f;

    // The defaults of a file that cannot be read; the keys without a
    // default of their own get one (difficulty 4 on every lane, hand groups
    // at zero).
    TQTrackFieldConfig();

    // Reads the file: false (everything kept) when it does not load or has
    // no "song". Levels without patterns are dropped; with no level left,
    // one built-in level stands (one pattern of difficulty 2, types 0-2,
    // 4 rows to clear, 8 metres between waves).
    bool Load(ITQMinigameServices& services, const char* path);

    // The level with that 1-based number; 0 or past the end: the last.
    float GetWaveDistance(int32_t level) const;
    int32_t GetComboCount(int32_t level) const;
    // 4 for a lane outside 0..5.
    float GetTremoloDifficulty(int32_t lane) const;

    // The pattern generator over `laneCount` lanes (1..6).
    void StartTremoloIntro(int32_t laneCount);
    // Fills the answer for the level (below 1 reads 1, past the last the
    // last).
    void ChoosePattern(int32_t level, int32_t laneCount);
    bool IsTremoloIntroOn() const { return tremoloIntro; }

    // ---- The plain settings, in file order.
    float gameTimeLimit = 60.0f;
    float extendedTime = 30.0f;
    float milepostExtTime = 3.0f;
    std::array<float, 6> tremoloDifficulty{4.0f, 4.0f, 4.0f, 4.0f, 4.0f, 4.0f};
    float playerInitialSpeed = 0.0f;
    float playerAcceleration = 5.0f;
    float playerAcceToZero = 50.0f;
    float playerMaxSpeed = 100.0f;
    float playerVerticalSpeed = 60.0f;
    float playerJumpCoolDown = 0.3f;
    int32_t gridsPerMeter = 4;  // above 0
    float visualLaneLength = 1.0f;
    float zoomOutLength = 0.0f;
    float zoomOutSpeed = 0.0f;
    float zoomOutTrigger = 0.0f;
    float sphereLargeSpeed = 0.0f, sphereSmallSpeed = 0.0f;
    float sphereLargeLeftEdge = 0.0f, sphereSmallLeftEdge = 0.0f;
    float sphereLargeRightEdge = 0.0f, sphereSmallRightEdge = 0.0f;
    TQTrackFieldHandGroup leftHand;
    TQTrackFieldHandGroup rightHand;
    float reviewCameraSpeed = 0.0f;
    float tremoloIntroMeter = 0.0f;
    float terrainWidth = 0.0f, terrainHeight = 0.0f;
    float wadeLimit = 200.0f;
    float scoreFactor = 1.0f;
    float angelTime = 0.0f;
    int32_t achieveScoreLimit = 100000;
    float polarLightDelay = 2.0f;
    float polarLightFade = 0.5f;
    float testMin = 40.0f, testMax = 60.0f, testMid = 50.0f;  // testMid above 0
    std::vector<TQTrackFieldLevel> levels;

    // ---- "HintMsgConfig".
    float pauseTime = 0.0f, moveInSpeed = 0.0f, moveOutSpeed = 0.0f;
    float msgHeight = 0.0f, msgSize = 0.0f;
    uint32_t msgColour = 0;  // red in the lowest byte, then green, blue, alpha

    // ---- The pattern generator's answer.
    int32_t tremoloCountdown = 0;
    bool tremoloIntro = false;
    std::array<TQTrackFieldLaneEntry, 6> lanes{};
    int32_t kind = kTrackFieldObstacleWave;
    int32_t firstLane = 0;
    int32_t lastLane = 0;

private:
    void EnsureALevel();
    void GapWave(int32_t difficulty, int32_t laneCount);
    void ObstacleWave(int32_t difficulty, const std::array<bool, 4>& allowed, int32_t laneCount);
};

// ---- The sections of the other readers.

// "MilepostDigit": spacing, scale and width of the signs' digits.
struct TQTrackFieldMilepostDigitConfig {
    bool loaded = false;
    float gap = 0.0f;
    float scale = 1.0f;
    float width = 0.0f;
};
bool ReadMilepostDigitConfig(ITQMinigameServices& services, const char* path,
                             TQTrackFieldMilepostDigitConfig& config);

// "Milepost".
struct TQTrackFieldMilepostSettings {
    static constexpr uint32_t kMaxPool = 256;
    uint32_t initPostCount = 3;
    float posZ = 0.0f;
    float posX = 0.0f;
    float postInterval = 50.0f;  // metres, above 0
    uint32_t postPoolSize = 10;  // at most kMaxPool
    float leftEdge = -200.0f;
    float rightEdge = 300.0f;
    float firstPostOffset = 0.0f;
};
bool ReadMilepostSettings(ITQMinigameServices& services, const char* path,
                          TQTrackFieldMilepostSettings& settings);

// "WaterWave".
struct TQTrackFieldWaterWaveSettings {
    float speedFactor = 0.0f;
    uint32_t poolSize = 0;  // any base, at most 256
    float waveLifeTime = 1.0f;
    float posAdjustFactor = 0.0f;
};
bool ReadWaterWaveSettings(ITQMinigameServices& services, const char* path,
                           TQTrackFieldWaterWaveSettings& settings);

// "Meteor": off (no meteor a shower) until a file names them.
struct TQTrackFieldMeteorSettings {
    uint32_t instanceCount = 0;  // at most 256
    uint32_t maxCount = 0;       // at most 256
    uint32_t maxMul = 0;
    float startX = 0.0f, startY = 0.0f, startYL = 0.0f, startYR = 0.0f, startZ = 0.0f;
    float endX = 0.0f, endY = 0.0f, endZ = 0.0f;
    uint32_t startRange = 0;  // any base; 0 puts every meteor at the start point
    uint32_t endRange = 0;
    float lifeTime = 0.0f, spawnGap = 0.0f, speed = 0.0f;
    uint32_t degree = 0;  // any base; 0 flies every meteor at -70 degrees
};
bool ReadMeteorSettings(ITQMinigameServices& services, const char* path,
                        TQTrackFieldMeteorSettings& settings);
