// The lane dash ("Mesa Stampede!"): a runner on a track of one lane per
// string. The string picked most moves the runner into its lane and the
// picking rate sets its speed; rows of obstacles and stretches of
// highlighted lanes come toward it; a row passed without a crash raises the
// combo, the speed level and, every few rows, the level, which adds time to
// the clock; each milepost pays a distance bonus. The game ends when the
// clock runs out. Nobody playing, it runs itself behind the make-some-noise
// cover. A score-attack game: the framework's machine runs its screens.
//
// The picking measure is each string's open note expected as a tremolo on
// the player's note matcher: the picks it counted since the game's last
// analysis frame, averaged over twenty frames. Everything goes through the
// minigame port. Main thread only.
//
// Index of TrackFieldGame.cpp: [Construction], [Screens], [Input],
// [Distance and levels], [Obstacles and gaps], [Looks], [Texts].
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/minigames/framework/MessageFactory.h"
#include "game/minigames/framework/ScoreAttackMinigame.h"
#include "game/minigames/lanedash/TrackFieldConfig.h"
#include "game/minigames/lanedash/TrackFieldMeteors.h"
#include "game/minigames/lanedash/TrackFieldMileposts.h"
#include "game/minigames/lanedash/TrackFieldRunner.h"
#include "game/minigames/lanedash/TrackFieldTrack.h"

namespace trackfield_property {
constexpr uint32_t kRunner = 0x90F3F8C3;       // EntityRef, game entity
constexpr uint32_t kTrackHeld = 0xCCAD86E9;    // EntityRef, game entity
constexpr uint32_t kTrackExtra = 0xBF3017BC;   // EntityRef, game entity
constexpr uint32_t kTileA = 0x69635D21;        // EntityRef, game entity
constexpr uint32_t kTileB = 0xA31D5D21;        // EntityRef, game entity
constexpr uint32_t kFarRight = 0xA927AF33;     // EntityRef, game entity
constexpr uint32_t kFarLeft = 0xEBAD38CB;      // EntityRef, game entity
constexpr std::array<uint32_t, 4> kMarkers = {0x72852DEB, 0x1D4C590F, 0x8C785F6B, 0xA43931DB};
constexpr uint32_t kSky = 0x990DB2AF;          // EntityRef, game entity
constexpr uint32_t kLogo = 0x380411E8;         // EntityRef, game entity
constexpr uint32_t kStarLight1 = 0xA8763761;   // EntityRef, game entity
constexpr uint32_t kStarLight2 = 0x05CEC2C6;   // EntityRef, game entity
constexpr uint32_t kEndGood = 0x4852BD5A;      // EntityRef, game entity
constexpr uint32_t kEndNormal = 0xFE343B3F;    // EntityRef, game entity
constexpr uint32_t kMarkerPost = 0xBEBD999A;   // EntityRef, game entity
constexpr uint32_t kTinted = 0xE4400C40;       // keyed entity list, game entity
constexpr std::array<uint32_t, 3> kTextures = {0xAB8336AB, 0x2C7706F5, 0x202F8C7B};  // String
constexpr uint32_t kObstacleFlag = 0xBDE6F124;  // Boolean, obstacle
}  // namespace trackfield_property

// One obstacle of the pool: records 0..29 low, 30..59 high. A record is
// active (state 1 or 2) exactly while a row holds it, so a frame's motion
// walks the pool in order and not the rows; it keeps its lane's x across
// the track. Its place along the track is the game's (GetObstacleY): a
// frame's motion moves the whole pool's in a dense array beside it and
// writes each moved one once more, into its place for the port.
struct TQTrackFieldObstacleRecord {
    MinigameEntityId entity = kNoMinigameEntity;
    int32_t kind = 1;     // 1 low, 2 high
    int32_t lane = -1;
    int32_t state = 0;    // 0 free, 1 active, 2 collapsed
    bool facing = false;  // the left-handed flag it was turned for
    float x = 0.0f;       // its lane's x, as the lanes lie now
};

// A row: per lane the obstacle kind (1, 2, -1 none) and its record within
// the kind's half (-1 none).
struct TQTrackFieldRow {
    std::array<int32_t, 6> kinds{-1, -1, -1, -1, -1, -1};
    std::array<int32_t, 6> records{-1, -1, -1, -1, -1, -1};
    TQTrackFieldPoint position;
    int32_t state = 0;  // 0 coming, 1 cleared, 2 crashed, 3 passed out of view
};

struct TQTrackFieldGapRun {
    TQTrackFieldGap gap;
    int32_t state = 0;  // 0 coming, 1 passed, 2 failed
};

// The distance voice-overs: 200 m to 3000 m.
class TQTrackFieldVoiceCues {
public:
    TQTrackFieldVoiceCues();
    bool Next(float metres, std::string& event);
    void Clear() { m_lastPassed = m_nextCue = 0.0f; }

private:
    struct Cue {
        float metres;
        std::string event;
    };
    float m_lastPassed = 0.0f;
    float m_nextCue = 0.0f;
    std::vector<Cue> m_cues;
};

class TQMinigame_TrackField : public TQScoreAttackMinigame {
public:
    static constexpr int32_t kPoolSize = 60;
    static constexpr int32_t kPlayAchievement = 13;
    static constexpr int32_t kScoreAchievement = 14;
    static constexpr const char* kRewardPreset = "Preset_MiniGame_MesaStampede";
    static constexpr int32_t kNoRow = 255;

    // Per string: the picks of the last twenty analysis frames.
    struct StringInput {
        std::array<int32_t, 20> ring{};
        int32_t position = 0;
        int32_t previousCount = 0;
        float average = 0.0f;
        int32_t slot = -1;  // its tremolo record on the matcher, -1 none
    };
    // The nearest thing coming: a row (1), a gap run (0) or none (-1).
    struct NearestTarget {
        int32_t kind = -1;
        TQTrackFieldRow row;
        TQTrackFieldGapRun run;
    };

    TQMinigame_TrackField();
    ~TQMinigame_TrackField() override;

    const char* GetScoreKey() override;
    const char* GetGameTypeName() override;
    bool Init() override;
    void Pause() override;
    void Resume() override;

    // ---- Screens.
    uint16_t UpdatePrepare(float frameTime) override;
    void EnterTitle() override;
    uint16_t UpdateTitle(float frameTime) override;
    void EnterIntro() override;
    uint16_t UpdateIntro(float frameTime) override;
    void EnterSong() override;
    uint16_t UpdateSong(float frameTime) override;
    void ExitSong() override;
    void EnterGameOver() override;
    uint16_t UpdateGameOver(float frameTime) override;
    void ExitGameOver() override;
    void EnterResults() override;
    uint16_t UpdateResults(float frameTime) override;
    void ExitResults() override;
    void UpdateFrameHud() override;
    void ClearPlayfield() override;
    // Stopping and unloading give back everything the play spawned.
    void Stop() override;
    int32_t UnloadSong() override;
    void ResetPresentation() override;

    // ---- Input.
    void UpdateInput(float dt);
    void UpdatePickingInput(float dt);
    void UpdateCheatInput();
    bool IsLaneBlocked(int32_t lane) const;
    void CreateStringNoteRecord(int32_t string);
    void ReleaseStringNoteRecords();
    // The string that leads the picking now, -1 when none.
    int32_t GetLeadingString() const { return m_leadingString; }

    // ---- Distance, rows and levels.
    void UpdateDistance(float dt);
    void OnRowCleared();
    void OnCrash();
    void AddMilepostTime();
    void RaiseSpeedLevel();
    void LowerSpeedLevel();
    void UpdateAudioParameters();
    void UpdateRowHighlight();

    // ---- Obstacles and gaps.
    void CreateObstaclePool();
    void SpawnNextPattern(float distance);
    void UpdateSpawnTimer(float dt);
    void UpdateRows(float dt);
    void UpdateGapRuns(float dt);
    void FindNearestTarget();
    void HighlightLanes();
    void UpdateCurrentGap();
    bool CheckObstacleCrash(TQTrackFieldObstacleRecord& record, float oldY, float newY);
    // An obstacle that crossed the runner this frame: a crash when the
    // runner is on its lane and not jumping over a low one.
    bool CrashIfInLane(TQTrackFieldObstacleRecord& record);
    void PlayObstacleCollapse(TQTrackFieldObstacleRecord& record);
    TQTrackFieldPoint GetSpawnPosition(int32_t lane) const;
    TQTrackFieldPoint GetLastGapEnd() const;
    void AddTremoloIntroGap();
    void SetupLanes();
    void SetupRunner();
    void ResetPlay();
    bool IsBehindTrack(float centre, float halfLength) const;
    bool IsPassedByRunner(float centre, float halfLength) const;
    int32_t MirrorLane(int32_t lane) const;

    // ---- Looks.
    void SetupTint();
    void ApplyTint(const std::array<float, 4>& colour);
    void SetTintTarget(int32_t lane);
    void UpdateTintFade(float dt);
    std::array<float, 4> GetLaneColour(int32_t lane) const;
    void PrepareSpheres();
    void RestoreSpheres();
    void UpdateSpheres(float dt);
    void PrepareStarLights();
    void HideStarLights();
    void ShowStarLights();
    void UpdateStarLights();
    void SkyFollowCamera();
    void SaveCameraPose();
    void RestoreCameraPose();
    void UpdateCameraZoom(float dt);
    void UpdateReviewCamera(float dt);
    void ResetSceneVisuals();
    void ChooseCameraMove();
    void UpdateCameraTurn(float dt);
    void UpdateCameraTilt(float dt);
    void ShowEndCelebration();
    void HideEndCelebrations();

    // ---- Texts.
    void ShowConditionalMessage(int32_t key);
    void ShowLaneHint();
    void ShowGapHint();
    void UpdateGapHint(float dt);
    // The message conditions' tables (from the messages document at each
    // intro).
    void SetMessageTable(TQMinigameMessageTable texts) { m_texts = std::move(texts); }

    // ---- The play hint of a headless player: the string a good player
    // picks now (the lane the cover's steering would run on), -1 when none;
    // the MIDI note of its open string.
    int32_t GetPlayHintString() const;
    int32_t GetOpenNote(int32_t string) const;

    // ---- Reading.
    TQTrackFieldConfig& Config() { return m_config; }
    const TQTrackFieldConfig& GetConfig() const { return m_config; }
    TQTrackFieldRunner& Runner() { return m_runner; }
    TrackField_StringLane& Track() { return m_track; }
    TQTrackFieldMileposts& Mileposts() { return m_mileposts; }
    TQTrackFieldMeteors& Meteors() { return m_meteors; }
    const std::vector<TQTrackFieldRow>& GetRows() const { return m_rows; }
    std::vector<TQTrackFieldRow>& Rows() { return m_rows; }
    const std::vector<TQTrackFieldGapRun>& GetGapRuns() const { return m_gapRuns; }
    std::vector<TQTrackFieldGapRun>& GapRuns() { return m_gapRuns; }
    const std::array<TQTrackFieldObstacleRecord, kPoolSize>& GetPool() const { return m_pool; }
    // Whoever takes the pool to write may set a record's lane, entity,
    // state or place: the records' x and places are taken again at the next
    // motion.
    std::array<TQTrackFieldObstacleRecord, kPoolSize>& Pool() {
        m_placesStale = true;
        return m_pool;
    }
    // A record's place along the track (0 for an index out of the pool);
    // a place set is the record's from the next motion.
    float GetObstacleY(size_t index) const {
        return index < m_motionY.size() ? m_motionY[index] : 0.0f;
    }
    void SetObstacleY(size_t index, float y) {
        if (index >= m_motionY.size()) return;
        m_motionY[index] = y;
        m_placesStale = true;
    }
    const std::array<StringInput, 6>& GetStringInputs() const { return m_strings; }
    const NearestTarget& GetNearestTarget() const { return m_nearest; }
    const TQTrackFieldGap& GetCurrentGap() const { return m_currentGap; }
    float GetTimeLeft() const { return m_timeLeft; }
    void SetTimeLeft(float time) { m_timeLeft = time; }
    float GetGridDistance() const { return m_gridDistance; }
    void SetGridDistance(float distance) { m_gridDistance = distance; }
    float GetMetres() const;
    float GetSpeedLevel() const { return m_speedLevel; }
    int32_t GetRowsClearedThisLevel() const { return m_rowsCleared; }
    int32_t GetRowsSpawned() const { return m_rowsSpawned; }
    float GetSpawnDistance() const { return m_spawnDistance; }
    int32_t GetMilepostsRewarded() const { return m_milepostsRewarded; }
    int32_t GetPendingBonus() const { return m_pendingBonus; }
    float GetIdleInputTimer() const { return m_idleInput; }
    int32_t GetLaneCount() const { return IsBassType() ? 4 : 6; }
    bool IsLeftHanded() const { return m_leftHanded; }
    bool IsMirrored() const { return m_mirrored; }
    void SetPlayerHands(bool leftHanded, bool mirrored);
    int32_t GetTintTarget() const { return m_tintTarget; }
    const std::array<float, 4>& GetTintColour() const { return m_tintCurrent; }
    int32_t GetCameraMoveTarget() const { return m_cameraMoveTarget; }
    int32_t GetCameraMoveState() const { return m_cameraMoveState; }
    float GetTurnAngle() const { return m_turnAngle; }
    float GetZoom() const { return m_zoom; }
    bool IsScenePrepared() const { return m_scenePrepared; }
    bool IsStarLightHeld(int32_t k) const { return m_starLightHeld[size_t(k & 1)]; }
    bool IsLogoShown() const { return m_logoShown; }
    const TQAnimationMatchListener& GetLogoListener() const { return m_logoListener; }
    float GetEndTimer() const { return m_endTimer; }
    bool IsTremoloIntroDone() const { return m_tremoloIntroDone; }
    int32_t GetLaneHintSlot() const { return m_laneHintSlot; }
    int32_t GetGapHintSlot() const { return m_gapHintSlot; }
    const TQTrackFieldPoint& GetGapHintPosition() const { return m_gapHintPosition; }
    TQTrackFieldPoint Anchor(int32_t k) const;
    bool IsNewHighScore() const { return m_newHighScore; }
    void SetNewHighScore(bool on) { m_newHighScore = on; }

private:
    bool IsBassType() const { return m_guitarClass == 2; }
    int32_t LaneOfString(int32_t string) const;
    void RefreshPicture();
    void RunCountdownStep(float frameTime, bool& ended);
    void Crash(TQTrackFieldObstacleRecord& record);
    const char* FirstText(const char* key) const;
    const char* RandomText(const char* key) const;
    MinigameEntityId Ref(uint32_t property) const;

    tov::utf8string m_configFile;
    TQTrackFieldConfig m_config;
    TQTrackFieldMilepostDigitConfig m_digits;
    TrackField_StringLane m_track;
    TQTrackFieldRunner m_runner;
    TQTrackFieldMileposts m_mileposts;
    TQTrackFieldMeteors m_meteors;
    TQTrackFieldVoiceCues m_voiceCues;
    bool m_leftHanded = false;
    bool m_mirrored = false;

    float m_timeLeft = 0.0f;
    bool m_secondTick = false;
    float m_gridDistance = 0.0f;
    int32_t m_milepostsRewarded = 0;
    int32_t m_pendingBonus = 0;
    float m_bonusTimer = 0.0f;
    int32_t m_rowsCleared = 0;
    int32_t m_rowsSpawned = 0;
    float m_speedLevel = 0.0f;
    float m_spawnDistance = 0.0f;
    bool m_tremoloIntroDone = false;
    bool m_lastNearestWasTremolo = false;
    std::array<TQTrackFieldPoint, 27> m_points{};
    std::array<TQTrackFieldObstacleRecord, kPoolSize> m_pool{};
    bool m_poolCreated = false;
    // Each record's place as the port takes it (entity, lane x, y, 0), so
    // that a frame's moves go to the port as runs of it, copied nowhere;
    // and the lanes' x the records' x were taken from. Stale when the pool
    // was made, given back or handed out to write.
    alignas(64) std::array<MinigamePointWrite, kPoolSize> m_places{};
    std::array<float, 6> m_placesLaneX{};
    bool m_placesStale = true;
    void TakeRecordPlaces();
    // The motion's working set beside the pool, dense: each record's y
    // along the track (its place takes it after the move) and whether it
    // moves (an active record: -1, else 0), as a mask too. Whole cache
    // lines from a line's start, so that the pass's 16-byte reads and
    // writes never split a line. The y are set by the pool's making, the
    // spawns and SetObstacleY; the flags are taken from the records' states
    // with the places and kept by the spawns and departures.
    static constexpr size_t kMotionSlots = 64;
    alignas(64) std::array<float, kMotionSlots> m_motionY{};
    alignas(64) std::array<int32_t, kMotionSlots> m_motionMoving{};
    uint64_t m_movingMask = 0;
    void MarkMoving(size_t i, bool on);
    std::vector<TQTrackFieldRow> m_rows;
    std::vector<TQTrackFieldGapRun> m_gapRuns;
    std::array<StringInput, 6> m_strings{};
    int32_t m_lastAnalysisFrame = -1;
    int32_t m_leadingString = -1;
    TQTrackFieldGap m_currentGap;
    NearestTarget m_nearest;
    float m_idleInput = 0.0f;
    int32_t m_pendingHighlightRow = kNoRow;

    // Looks.
    std::vector<MinigameEntityId> m_tinted;
    int32_t m_tintTarget = 0xFFFF;
    float m_tintDelay = 0.0f;
    float m_tintFade = 0.0f;
    bool m_tintFading = false;
    std::array<float, 4> m_tintFrom{}, m_tintTo{}, m_tintCurrent{};
    int32_t m_cameraMoveTarget = 0;
    int32_t m_cameraMoveState = 0;
    float m_turnAngle = 0.0f;
    float m_turnHold = 0.0f;
    float m_tiltTimer = 0.0f;
    std::array<bool, 5> m_cameraMovesUsed{};
    TQVector3 m_cameraAngles{};  // the turn (x) and tilt (y) on the camera
    TQVector3 m_cameraPosition{};
    TQVector3 m_savedCameraAngles{};
    TQVector3 m_savedCameraPosition{};
    TQVector3 m_savedView{0.0f, 1.0f, 0.0f};  // unit length
    float m_zoom = 0.0f;
    float m_zoomLimit = 0.0f;
    float m_zoomTrigger = 0.0f;
    bool m_scenePrepared = false;
    // The sky's spheres ("Sphere01" large, "Sphere02" small) as found.
    std::array<MinigameNodePlacement, 2> m_sphereStart{};
    std::array<MinigameNodePlacement, 2> m_sphere{};
    std::array<bool, 2> m_sphereFound{};
    std::array<bool, 2> m_starLightHeld{};

    // The title's logo: its "match" key brings the title screen up, its
    // sequence's end takes the logo down.
    TQAnimationMatchListener m_logoListener;
    MinigameEntityId m_logo = kNoMinigameEntity;
    bool m_logoShown = false;
    bool m_logoListening = false;
    void StopListeningToLogo();
    void EndLogo(bool skipped);

    // Screens.
    float m_introTimer = 0.0f;
    float m_countdownTimer = 0.0f;
    float m_endTimer = 0.0f;
    float m_coverTimer = 0.0f;
    bool m_newHighScore = false;
    bool m_awarded = false;

    // Texts.
    TQMinigameMessageTable m_texts;
    std::unique_ptr<TQMinigame_MessageFactory> m_messagesDocument;
    int32_t m_laneHintSlot = -1;
    int32_t m_gapHintSlot = -1;
    float m_gapHintPause = 0.0f;
    TQTrackFieldPoint m_gapHintPosition;
    float m_depthCounter = 0.0f;
};
