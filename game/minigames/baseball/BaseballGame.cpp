// The baseball minigame's construction, scene gathering, screens, pause and
// resume.
#include "game/minigames/baseball/BaseballGame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/minigames/baseball/BaseballColours.h"
#include "game/minigames/baseball/BaseballMarkers.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace bp = baseball_property;
namespace mp = minigame_property;

// Takes the baseball minigame through its screens: title, intro, song, game over and results. Most
// screen methods call the framework's version first and then add the stadium's part; the Update
// methods answer 1 to stay, 0 when the screen is done and 3 after an idle timeout. Init loads the
// configuration and gathers the entities on which the later screens work. EnterSong clears the
// round's counters and starts the music with its markers, UpdateSong plays until three outs, and
// EnterGameOver copies the result for the score tables. Pause, resume and the per-frame HUD work
// alongside this on the same state.
TQMinigame_Baseball::TQMinigame_Baseball() {
    // The music is posted by the song itself, with the marker callback.
    m_stopMusicEvent = "Stop_BB_music";
    m_toneName = m_guitarClass == 2
                     ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_SlugfestDiamond_Bass")
                     : "MiniGame_SlugfestDiamond";
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "InARow";
    m_defaultTable.columnNames[2] = "HomeRun";
    m_targetsEnabled = true;
}

// Marker listening is stopped before the services check, so it ends even when the services are
// already gone. Everything after the check needs them, and the runners are destroyed only if Init
// got as far as creating them.
TQMinigame_Baseball::~TQMinigame_Baseball() {
    baseball_markers::StopListening();
    if (GetMinigameServices() == nullptr) return;
    ReleaseBendTarget();
    DestroyCelebrationEffects();
    if (m_runnersReady) {
        for (TQBaseballRunner& runner : m_runners) runner.Destroy();
    }
}

const char* TQMinigame_Baseball::GetScoreKey() {
    return m_guitarClass == 2 ? "MinigameBassBaseball" : "MinigameBaseball";
}

void TQMinigame_Baseball::Show(MinigameEntityId entity, bool shown) {
    Services().SetEntityVisible(entity, shown);
}

void TQMinigame_Baseball::PlayOn(MinigameEntityId entity, const char* sequence, bool reset) {
    if (reset) Services().ResetAnimation(entity);
    Services().PlaySequence(entity, sequence, 1.0f);
}

// The playback speed is the inverse of the tempo ratio, so the animation keeps up with the beat:
// 1.0 at tempo level 1 and about 2.03 at level 19. tempoRatio must not be zero here.
void TQMinigame_Baseball::PlayPitcher(const char* flagSet, const char* flagClear) {
    Services().PlaySequence(m_pitcher, m_handed ? flagSet : flagClear, 1.0f / tempoRatio);
}

// ---- Init: the stadium's entities.

void TQMinigame_Baseball::ReadEntities() {
    ITQMinigameServices& s = Services();
    const MinigameEntityId game = GameEntity();
    auto ref = [&](uint32_t property) {
        MinigameEntityId entity = kNoMinigameEntity;
        s.GetEntityRefProperty(game, property, entity);
        return entity;
    };
    // Entities of a keyed list by the index each one tells; an index off
    // the table leaves that entity out.
    auto indexed = [&](uint32_t list, uint32_t indexProperty, auto& slots, const char* what) {
        std::vector<MinigameEntityId> entities;
        if (!s.GetEntityListProperty(game, list, entities)) return;
        for (MinigameEntityId entity : entities) {
            // An entity for which no index is written stays at -1, fails the range check and is
            // logged and left out, instead of landing in slot 0.
            int32_t index = -1;
            s.GetIntProperty(entity, indexProperty, index);
            if (index < 0 || index >= int32_t(slots.size())) {
                TOV_LOG(tov::kLogErr2, "baseball: %s index %d is off the table, ignored", what,
                        index);
                continue;
            }
            // If two entities tell the same index, the later one in the list takes the slot.
            slots[size_t(index)] = entity;
        }
    };
    m_titlePrompt = ref(bp::kTitlePrompt);
    m_pitcher = ref(bp::kPitcher);
    m_crowd = ref(bp::kCrowd);
    m_ball.Init(s, ref(bp::kBall), ref(bp::kHomeRunBall), ref(bp::kTripleBall),
                ref(bp::kGroundHit));
    m_hitFlash = ref(bp::kHitFlash);
    std::array<MinigameEntityId, TQBaseballFielders::kFielders> fielders{};
    for (size_t i = 0; i < fielders.size(); ++i) fielders[i] = ref(bp::kFielders[i]);
    m_fielders.Init(s, fielders);
    m_stringPanel = ref(bp::kStringPanel);
    m_stringPanelBack = ref(bp::kStringPanelBack);
    // The tables are emptied before they are filled, so that a repeated Init cannot keep handles
    // from an earlier scene in slots the new lists do not fill.
    m_lanes = {};
    indexed(bp::kStringLanes, bp::kLaneIndex, m_lanes, "string lane");
    for (size_t i = 0; i < m_lanes.size(); ++i) {
        TQBaseballPoint& p = m_lanePositions[i];
        s.GetPointProperty(m_lanes[i], mp::kPosition, p.x, p.y, p.z);
        s.SetNodeColor(m_lanes[i], "NONE", kBaseballStringColours[i][0],
                       kBaseballStringColours[i][1], kBaseballStringColours[i][2], 1.0f);
    }
    m_spotlights = {};
    indexed(bp::kSpotlights, bp::kSpotlightIndex, m_spotlights, "spotlight");
    CollectSpotlights();
    m_cones = {};
    indexed(bp::kSpotlightCones, bp::kConeIndex, m_cones, "spotlight cone");
    m_stringMarker = ref(bp::kStringMarker);
    m_hitSign = ref(bp::kHitSign);
    m_scoreboard = ref(bp::kScoreboard);
    m_topScoreboard = ref(bp::kTopScoreboard);
    m_baseBoards = {};
    indexed(bp::kBaseBoards, bp::kBaseBoardIndex, m_baseBoards, "base board");
    std::vector<MinigameEntityId> lights;
    m_stadiumLightCount = 0;
    if (s.GetEntityListProperty(game, bp::kStadiumLights, lights)) {
        for (MinigameEntityId light : lights) {
            // Lights beyond the size of the table are left out. The count is shared by both
            // arrays, so each light and its original intensity sit at the same index.
            if (m_stadiumLightCount == int32_t(m_stadiumLights.size())) break;
            float intensity = 1.0f;
            s.GetLightIntensity(light, intensity);
            m_stadiumLights[size_t(m_stadiumLightCount)] = light;
            m_stadiumIntensities[size_t(m_stadiumLightCount)] = intensity;
            ++m_stadiumLightCount;
        }
    }
    m_grandSlam = {ref(bp::kGrandSlamA), ref(bp::kGrandSlamB)};
    // The loader is created once and kept over repeated calls, while its four asset names are set
    // anew each time. RequestPaths comes after the loop so that all four are in place when it
    // runs.
    if (!m_textureLoader) m_textureLoader = std::make_unique<Baseball_TextureLoader>(s);
    for (size_t i = 0; i < 4; ++i) {
        tov::utf8string name;
        s.GetStringProperty(game, bp::kTextureNames[i], name);
        m_textureLoader->SetAssetName(i, name.c_str());
    }
    m_textureLoader->RequestPaths();
    m_hitSignUnlitKept = m_hitSignTextured = false;
}

bool TQMinigame_Baseball::Init() {
    // The framework's result is only kept and returned at the end; the baseball setup below runs
    // whatever it was.
    const bool ok = TQScoreAttackMinigame::Init();
    ITQMinigameServices& s = Services();
    s.SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    tov::utf8string fontAsset;
    s.GetStringProperty(GameEntity(), mp::kWorldTextAsset, fontAsset);
    s.InitWorldTexts(fontAsset.c_str());
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(GameEntity(), mp::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);
    m_newHighScore = false;
    SetMakeSomeNoiseCover(true);
    m_recordScore = 0;
    m_recordLevel = 1;
    // The result can be ignored because Load leaves at least one playable range even when it
    // fails.
    m_config.Load(s, TQBaseballConfig::Path(m_guitarClass == 2).c_str());
    ReleaseBendTarget();
    // The flags are read before the runners are created, because runner.Init takes the handedness.
    ReadInstrumentFlags();
    // The runners are created only once. On a later Init they get a changed handedness through
    // ReadInstrumentFlags alone.
    if (!m_runnersReady) {
        for (TQBaseballRunner& runner : m_runners) runner.Init(s, m_handed);
        m_runnersReady = true;
    }
    ReadEntities();
    ResetSpotlights();
    CreateCelebrationEffects();
    return ok;
}

// ---- Screens.

uint16_t TQMinigame_Baseball::UpdatePrepare(float frameTime) {
    const uint16_t ready = TQScoreAttackMinigame::UpdatePrepare(frameTime);
    if (ready != 0) return ready;
    // The options are read again once the framework has finished preparing, so a change made since
    // Init reaches the lanes before they are laid out.
    ReadInstrumentFlags();
    LayOutStringLanes();
    return 0;
}

void TQMinigame_Baseball::ReadInstrumentFlags() {
    m_handed = Services().GetPlayerBoolOption(0, "LeftHandGuitar", false);
    m_invertedStrings = Services().GetPlayerBoolOption(0, "InvertGuitarStrings", false);
    // The runners have to be told along with m_handed, or their side would no longer match the
    // pitcher's, whose sequences PlayPitcher chooses by the same flag.
    for (TQBaseballRunner& runner : m_runners) runner.SetHanded(m_handed);
}

// This resets more than the HUD: the ball, scoreboards and spotlights go back too. EnterTitle and
// EnterSong both rely on it for their starting state.
void TQMinigame_Baseball::ResetHud() {
    Hud("setScore", "0");
    Hud("setScorebarVisible", "false");
    Hud("playFretCountDown", "stop");
    Hud("setCenterScoreVisible", "false");
    SetOverlayShown(false);
    m_ball.Reset();
    HideScoreboards();
    Post("Stop_Baseball_end_music");
    ResetSpotlights();
}

// The title can follow a round, so this undoes what play leaves behind: running sounds, the ball's
// trail, the runners' places, the visible lanes and marker, and the crowd lights.
void TQMinigame_Baseball::EnterTitle() {
    TQScoreAttackMinigame::EnterTitle();
    Hud("showTitleScreen", "WIN32");
    HudInt("setLevelBarShowNumber", 0);
    Hud("displayLevel", "reset");
    Hud("playFretCountDown", "stop");
    Post("Play_Baseball_title");
    Post("Play_Mus_Baseball_title");
    Post("Stop_BB_tone");
    Post("Stop_Baseball_run");
    MoveCameraToView(bp::kFieldView);
    Hud("HideMakeSomeNoise");
    Show(m_pitcher, false);
    Services().TrailNode(m_ball.ball, "NONE", MinigameTrailCall{MinigameTrailCall::kStop});
    for (TQBaseballRunner& runner : m_runners) runner.Reset();
    Show(m_stringPanel, false);
    ShowStringLanes(false);
    Show(m_stringMarker, false);
    SetCrowdLightLevel(1.0f);
    ResetHud();
}

uint16_t TQMinigame_Baseball::UpdateTitle(float frameTime) {
    TQScoreAttackMinigame::UpdateTitle(frameTime);
    MoveCameraToView(bp::kFieldView);
    // The idle clock is also advanced while the title movie is not ready, since the increment
    // comes before that check. A movie that never gets ready therefore still ends in the timeout.
    if (m_idleTime > GetTuningValue(kTitleTimeoutSlot)) {
        Hud("ShowMakeSomeNoise");
        Hud("HideCountDownNumber");
        SetMakeSomeNoiseCover(true);
        m_idleTime = 0.0f;
        return 3;
    }
    m_idleTime += frameTime;
    bool ready = false;
    if (!Services().GetBoolProperty(UiMovie(), mp::kTitleReady, ready) || !ready) return 1;
    Post("Play_BB_tone");
    // The prompt is hidden while the exit confirmation is open, so the two are not shown together.
    Show(m_titlePrompt, !m_exitConfirmShown);
    if (UpdateTitleNoiseMeter(frameTime, true)) {
        m_idleTime = 0.0f;
        SetMakeSomeNoiseCover(false);
        Hud("HideMakeSomeNoise");
        return 0;
    }
    return 1;
}

void TQMinigame_Baseball::ExitTitle() {
    TQScoreAttackMinigame::ExitTitle();
    Services().ResetAnimation(m_stringPanel);
    Show(m_titlePrompt, false);
    Post("Stop_Mus_Baseball_title");
}

void TQMinigame_Baseball::EnterIntro() {
    TQScoreAttackMinigame::EnterIntro();
    m_comboThreshold = 5;
    // PopNewHighScore picks its messages from m_texts, so the table is read here, before the song
    // can ask for one.
    if (m_messagesDocument != nullptr) m_messagesDocument->ReadMessageTable(m_texts);
    m_introTimer = 4.0f;
    m_resumeTimer = 0.0f;
    streak = 0;
    StopCelebration();
    Hud("HideComboNumber");
    Post("Play_Mini_camera_move");
    Show(m_pitcher, true);
}

uint16_t TQMinigame_Baseball::UpdateIntro(float frameTime) {
    TQScoreAttackMinigame::UpdateIntro(frameTime);
    m_introTimer -= frameTime;
    if (IsAttractPlay() && UpdateNoiseMeter(frameTime, true)) HideNoisePrompt();
    if (m_introTimer < 4.0f) {
        Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
        ResetNoiseCounters();
        return 0;
    }
    return 1;
}

void TQMinigame_Baseball::EnterSong() {
    TQScoreAttackMinigame::EnterSong();
    if (!IsAttractPlay()) Services().UnlockAchievement(0, kPlayAchievement);
    m_newHighScore = false;
    m_gameEnded = false;
    level = 1;
    homeRuns = 0;
    streak = 0;
    grandSlamCheat = false;
    Post("Stop_BB_music");
    Post("Stop_Baseball_run");
    Post("Play_Baseball_crowd");
    // Listening starts before the music is posted, so that its first markers already find a
    // listener. ExitSong ends the listening.
    baseball_markers::StartListening();
    Services().PostSoundEventWithMarkers("Play_BB_music", &TQBaseballMusicMarkerCallback);
    Services().SetRtpc("Baseball_level", 1.0f);
    Post("Mute_BB_music");
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    atBatState = 0;
    atBatTimer = 0.0f;
    outs = 0;
    currentBatter = 0;
    // The tempo is drawn here because PlayPitcher, called further down, divides by tempoRatio.
    tempoLevel = m_config.PickTempoLevel(1);
    tempoRatio = BaseballTempoRatio(tempoLevel);
    beatHintCounter = m_config.beatHintTimes;
    atBatPoints = 0;
    totalScore = 0;
    SetScore(0);
    m_level = level;
    hitKind = 0;
    countDown = -1;
    markerWait = 0.0f;
    markerWaitLogged = false;
    m_lastFrameId = -1;
    for (TQBaseballRunner& runner : m_runners) runner.Reset();
    LoadHitSignTextures();
    Show(m_stringPanel, false);
    ShowStringLanes(false);
    Show(m_stringMarker, false);
    PlayCrowdAnimation("Audience_Slow_02");
    SetCrowdLightLevel(1.0f);
    PlayPitcher("BaseBall_Pitcher_Idle_01", "BaseBall_Pitcher_Idle_01_L");
    Services().TrailNode(m_ball.ball, "NONE", MinigameTrailCall{MinigameTrailCall::kStop});
    m_ball.HideExtraBalls();
    lightOff = {};
    UpdateCountLights();
    ResetHud();
    // The first batter steps up only after all runners were reset above; in the reverse order the
    // reset would undo it.
    m_runners[size_t(currentBatter)].EnterBatterBox();
}

uint16_t TQMinigame_Baseball::UpdateSong(float frameTime) {
    TQScoreAttackMinigame::UpdateSong(frameTime);
    const float before = m_secondsCounter;
    m_secondsCounter -= frameTime;
    // A tick is a change of the whole second: going from 12.02 to 11.99 changes the floor from 12
    // to 11. A long frame that crosses several seconds still gives one tick, and below zero there
    // are none. UpdateFrameHud uses the flag up.
    m_secondTick = m_secondsCounter >= 0.0f && std::floor(before) != std::floor(m_secondsCounter);
    Services().SetRtpc("Baseball_level", float(tempoLevel));
    // The crowd level is 1 with no hit and 2 to 5 for a single to a home run. It is sent before
    // UpdateAtBat, so it reflects the state at the start of the frame.
    Services().SetRtpc("Baseball_crowd_level", hitKind != 0 ? float(hitKind + 1) : 1.0f);
    if (IsAttractPlay()) m_secondsCounter = 30.0f;
    UpdateAtBat(frameTime);
    UpdateCelebration(frameTime);
    ToggleGrandSlamCheat();
    BlinkHitSign(frameTime);
    CallGameBehavior("OnSongUpdate");
    if (IsAttractPlay()) {
        m_idleTime += frameTime;
        // Both limits run on the same idle clock. With tuning values of 30 and 10, the
        // leaderboards appear after 30 s and the demonstration leaves after 40 s.
        if (m_idleTime > GetTuningValue(20) && !AreLeaderboardsShown()) ShowLeaderboards(nullptr);
        if (m_idleTime > GetTuningValue(20) + GetTuningValue(21)) {
            m_idleTime = 0.0f;
            ResetScoreTable();
            Hud("HideMakeSomeNoiseMeter");
            Hud("HideComboNumber");
            return 3;
        }
        if (UpdateNoiseMeter(frameTime, true)) HideNoisePrompt();
    }
    // The framework's round result reads its own level.
    m_level = level;
    // Checked after UpdateAtBat, so a third out ends the song in the frame in which it is counted.
    if (outs >= 3) {
        PlayPitcher("BaseBall_Pitcher_Out_01", "BaseBall_Pitcher_Out_01_L");
        return 0;
    }
    return 1;
}

void TQMinigame_Baseball::ExitSong() {
    TQScoreAttackMinigame::ExitSong();
    // The sound engine's later markers reach nothing.
    baseball_markers::StopListening();
    ReleaseBendTarget();
    HideLeaderboards();
    Post("Stop_BB_music");
    Post("Stop_Baseball_crowd");
}

void TQMinigame_Baseball::EnterGameOver() {
    TQScoreAttackMinigame::EnterGameOver();
    m_gameEnded = true;
    // The record fields are copies for the leaderboard, because EnterSong sets the live counters
    // back for the next round.
    m_recordScore = totalScore;
    m_recordLevel = level;
    m_recordHomeRuns = homeRuns;
    SaveCameraValues();
    SetRoundResult(totalScore, level, GetBestStreak());
    // The comparison must come before the two inserts below, which may add this very score to the
    // tables. A score equal to the best is not a new record.
    m_newHighScore = !IsAttractPlay() && totalScore > GetBestScore();
    // The tables' columns: score, in a row, home runs (the level's column).
    InsertLoadedScore(totalScore, homeRuns, GetBestStreak());
    InsertLocalHighScore(totalScore, homeRuns, GetBestStreak());
    m_gameOverTimer = 9.6f;
    lightsOffTimer = 2.4f;
    RecordScore();
}

// Comparing the timer before and after the frame makes each step happen once, even when a long
// frame jumps over the threshold. From 9.6 s the boards fade after 0.6 s and the score table
// follows after 1.6 s. Without a new high score the timer is then cut to 2 s, so the screen lasts
// about 3.6 s instead of 9.6 s.
uint16_t TQMinigame_Baseball::UpdateGameOver(float frameTime) {
    UpdateLightsOff(frameTime);
    const float before = m_gameOverTimer;
    m_gameOverTimer -= frameTime;
    if (before > 9.0f && m_gameOverTimer <= 9.0f) {
        PlaySound(nullptr);
        Services().FadeOutBackgroundBoards();
    }
    if (before > 8.0f && m_gameOverTimer <= 8.0f) {
        ShowScoreTable(totalScore);
        Post("PE_VO_13022");
        if (!m_newHighScore) m_gameOverTimer = 2.0f;
        PlayScoreboards();
    }
    if (m_gameOverTimer >= 0.0f) return 1;
    RestoreCameraValues();
    return 0;
}

void TQMinigame_Baseball::SaveCameraValues() {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    static constexpr uint32_t kValues[2] = {bp::kCameraValueA, bp::kCameraValueB};
    static constexpr float kEndValues[2] = {300.0f, 400.0f};
    for (size_t i = 0; i < 2; ++i) {
        // The old value is read before it is overwritten, and whether the read succeeded is
        // remembered for each value, so that RestoreCameraValues never writes back something that
        // was not read.
        m_cameraValuesSaved[i] =
            Services().GetFloatProperty(camera->GetEntity(), kValues[i], m_savedCameraValues[i]);
        Services().SetFloatProperty(camera->GetEntity(), kValues[i], kEndValues[i]);
    }
    camera->StorePosition();
}

void TQMinigame_Baseball::RestoreCameraValues() {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    static constexpr uint32_t kValues[2] = {bp::kCameraValueA, bp::kCameraValueB};
    for (size_t i = 0; i < 2; ++i) {
        if (m_cameraValuesSaved[i])
            Services().SetFloatProperty(camera->GetEntity(), kValues[i], m_savedCameraValues[i]);
        // Clearing the flag makes a second restore without a new save leave the values alone.
        m_cameraValuesSaved[i] = false;
    }
    camera->RestorePosition();
}

void TQMinigame_Baseball::ExitGameOver() {
    Hud("hideScoreTable");
}

void TQMinigame_Baseball::ShowScoreTable(int32_t score) {
    const tov::utf8string formatted = FormatScore(score);
    char text[160];
    // The HighScore field carries true or false, not a number, so m_newHighScore must already be
    // decided; EnterGameOver does that. A text longer than the buffer is cut off by snprintf.
    std::snprintf(text, sizeof text, "Minigame Geese|quack|Score: %s|quack|HighScore: %s|quack",
                  formatted.c_str(), m_newHighScore ? "true" : "false");
    Hud("showScoreTable", text);
}

void TQMinigame_Baseball::EnterResults() {
    BeginResults();
    m_idleTime = 0.0f;
    Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    ResetScoreTable();
}

uint16_t TQMinigame_Baseball::UpdateResults(float frameTime) {
    TQScoreAttackMinigame::UpdateResults(frameTime);
    m_idleTime += frameTime;
    // The boards are opened on the first frame with time on the clock, and the clock restarts
    // there. The display time checked below therefore counts from their opening, not from the
    // start of the screen.
    if (m_idleTime > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetScoreTable();
        m_idleTime = 0.0f;
        ShowLeaderboards(nullptr);
        return 1;
    }
    if (AreLeaderboardsShown() && m_idleTime > GetTuningValue(kBoardsTimeSlot)) {
        ResetScoreTable();
        return 0;
    }
    return 1;
}

void TQMinigame_Baseball::ExitResults() {
    HideScoreboards();
    PlaySound(nullptr);
    HideLeaderboards();
    Hud("resetHUD");
    Hud("ResumeScoreBar");
    Hud("playHitCountDown", "stop");
    Hud("setScorebarVisible", "false");
    SetOverlayShown(false);
    // The board starts over: the framework's effect entities go.
    Restart();
    level = 1;
    m_idleTime = 0.0f;
}

void TQMinigame_Baseball::RecordScore() {
    if (!CanRecordScore()) return;
    Services().RecordOnlineScore("game", GetScoreKey(), totalScore, level, homeRuns);
}

void TQMinigame_Baseball::SetLocalLeaderboardData() {
    std::vector<tov::utf8string> rows;
    char text[32];
    if (IsAttractPlay() || !m_gameEnded) {
        // The list is flat: five cells for the player, then ten rows of five, 55 in all. Blank
        // cells stand in when there is no finished round to show, so that the table rows keep
        // their places.
        for (int i = 0; i < 5; ++i) rows.emplace_back("");
    } else {
        std::snprintf(text, sizeof text, "%d", GetLocalRank());
        rows.emplace_back(text);
        rows.push_back(FormatScore(m_recordScore));
        rows.push_back(PlayerName());
        std::snprintf(text, sizeof text, "%d", GetBestStreak());
        rows.emplace_back(text);
        std::snprintf(text, sizeof text, "%d", m_recordHomeRuns);
        rows.emplace_back(text);
    }
    const TQMinigameScoreTable& table = GetWorkingTable();
    for (int32_t place = 1; place <= 10; ++place) {
        // The working table is read from its end: place 1 is row 9 and place 10 is row 0. Each row
        // gives place, score, name, streak and home runs, in the same order as the player's own
        // cells.
        const int32_t row = 10 - place;
        std::snprintf(text, sizeof text, "%d", place);
        rows.emplace_back(text);
        rows.push_back(FormatScore(table.Score(row)));
        rows.push_back(table.names[size_t(row)]);
        std::snprintf(text, sizeof text, "%d", table.columns[1][size_t(row)]);
        rows.emplace_back(text);
        std::snprintf(text, sizeof text, "%d", table.columns[2][size_t(row)]);
        rows.emplace_back(text);
    }
    HudList("SetLocalLeadBoardDatas", rows);
}

void TQMinigame_Baseball::UpdateFrameHud() {
    RefreshScore();
    if (!IsAttractPlay() && totalScore >= GetAchievementScore()) {
        Services().UnlockAchievement(0, kScoreAchievement);
        Services().GrantRewardPreset(kRewardPreset, 0);
        // Raising the threshold to the largest integer keeps the reward from being granted again
        // on each following frame, as totalScore stays above the old threshold.
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (m_secondTick) {
        // The flag is cleared as it is used, so one tick of UpdateSong scrolls the score once.
        m_secondTick = false;
        HudInt("scrollScore", GetColourStep());
    }
    if (GetState() != kMinigamePlay) return;
    bool passedBest = false;
    if (ShowTargetScores(passedBest) && passedBest) PopNewHighScore();
}

void TQMinigame_Baseball::PopNewHighScore() {
    auto texts = m_texts.find("NewHighScoreCondition1");
    // No texts under the key: no pop-up.
    if (texts == m_texts.end() || texts->second.empty()) return;
    // The empty check above also protects this remainder from a division by zero. The random
    // number is made unsigned first, so the index always falls inside the list.
    Hud("PopMsg", texts->second[size_t(tov::CRand()) % texts->second.size()].c_str());
}

// ---- Pause and resume.

void TQMinigame_Baseball::Pause() {
    TQScoreAttackMinigame::Pause();
    Post("Pause_BB_music");
    Post("Pause_Baseball_crowd");
    Post("Pause_Baseball_run");
    Hud("PauseScoreBar");
    Hud("setCenterScoreVisible", "false");
}

void TQMinigame_Baseball::Resume() {
    TQScoreAttackMinigame::Resume();
    // While the exit confirmation is still open, the sounds and the score bar stay paused; they
    // resume only on a call made after it has closed.
    if (m_exitConfirmShown) return;
    Post("Resume_BB_music");
    Post("Resume_Baseball_crowd");
    Post("Resume_Baseball_run");
    Hud("ResumeScoreBar");
    Hud("setCenterScoreVisible", "true");
}

// Answers true while the countdown holds the game and false when play may go on. The timer is not
// cleared at the end, so each new countdown must begin with a call that has restart set.
bool TQMinigame_Baseball::UpdateResumeCountDown(bool restart) {
    if (restart) m_resumeTimer = 0.0f;
    // Before the first pitch of the game the play goes on at once.
    if (atBatState == 0) {
        TQScoreAttackMinigame::UpdateResumeCountDown(restart);
        HideNoisePrompt();
        return false;
    }
    const int32_t before = int32_t(m_resumeTimer);
    m_resumeTimer += Services().GetFrameTime();
    const int32_t now = int32_t(m_resumeTimer);
    // Something happens only when the whole second changes. Second 1 shows "start3" with the first
    // voice, 2 shows "start2", 3 shows "start1", and at 4 the display stops and play resumes, so
    // the hold lasts about four seconds.
    if (now == before) return true;
    static constexpr const char* kVoices[3] = {"PE_VO_10004", "PE_VO_10005", "PE_VO_10006"};
    if (now >= 1 && now <= 3) Post(kVoices[now - 1]);
    if (now <= 3) {
        char text[16];
        std::snprintf(text, sizeof text, "start%d", 4 - now);
        Hud("playGameCountDown", text);
        return true;
    }
    Hud("playGameCountDown", "stop");
    TQScoreAttackMinigame::UpdateResumeCountDown(restart);
    return false;
}
