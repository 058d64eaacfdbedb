// The bomb defuser game: its screens, play step, judging, camera zoom,
// bomb light, alarm filter and scoring.
#include "game/minigames/bomb/BombDefuserGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace bp = bomb_property;

namespace {

// Runs a timed round in which the player cuts a bomb's wires one after another by playing
// harmonics, and turns each cut into points. The framework calls an Enter, Update and Exit method
// per screen; an Update returns 1 to stay, and other values to leave. UpdateSong is the hub: it
// moves camera and light, runs the clock, lets UpdateInput judge the player, and feeds CutWire's
// results through UpdateScoreSequence into the score. EnterIntro must come before EnterSong, since
// it reads the configuration and sets the clock. Some counters live in
// BombDefuser_GameProcessState, outside the game object, and so carry over between rounds.
IBombDefuserWorld* g_world = nullptr;

// How long a completed bomb's clock keeps running, slowing, before the level
// rises, when more than that is left.
constexpr float kSettleTime = 2.0f;
// Below these two times the clock brings in the heartbeat and then the breath. UpdateSong looks
// for the frame that crosses them, while StartNextLevel checks whether a bomb starts below them.
constexpr float kLowTime = 10.0f;
constexpr float kBreathTime = 5.0f;
// The tuning values of attract play: the boards' time, then their stay.
constexpr int32_t kAttractBoardsSlot = 20;
// Counted on top of the boards' time: attract play returns to the title at the sum of both values.
constexpr int32_t kAttractReturnSlot = 21;

// The pattern must take exactly one double. A result longer than 63 characters is cut off, not
// overrun.
std::string Printf(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The counterpart for one int32_t; a floating-point pattern here would be undefined behaviour.
std::string PrintInt(const char* pattern, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The title screen goes up on the frame the title timer passes 0.01 s.
bool Crosses01(float timer, float dt) { return timer <= 0.01f && timer + dt > 0.01f; }

// Gives a + b * k, so a negative k moves against b; the camera zoom uses that to back away.
TQVector3 Add(const TQVector3& a, const TQVector3& b, float k) {
    return {a.x + b.x * k, a.y + b.y * k, a.z + b.z * k};
}

}  // namespace

// Stores the bare pointer and takes no ownership. The game's constructor asks for the world when
// it builds m_holder, so set it before a game is created.
void SetBombDefuserWorld(IBombDefuserWorld* world) { g_world = world; }

IBombDefuserWorld& GetBombDefuserWorld() {
    // Without a world the bomb builds nothing and plays on.
    static RecordingBombDefuserWorld empty;
    return g_world != nullptr ? *g_world : empty;
}

// One instance for the whole process, built at first use. Nothing resets it as a whole; each user
// clears the fields it depends on.
BombDefuser_GameProcessState& BombDefuser_GameProcessState::Get() {
    static BombDefuser_GameProcessState state;
    return state;
}

TQMinigame_BombDefuser::TQMinigame_BombDefuser() : m_holder(GetBombDefuserWorld()) {
    m_startMusicEvent = "Play_Mus_bomb";
    m_stopMusicEvent = "Stop_Mus_bomb";
    m_toneName = IsBassType() ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_DefusalOvertones_Bass")
                              : "MiniGame_DefusalOvertones";
    // Guitar and bass games read different files. The path is fixed here, and EnterIntro reads the
    // file itself at each count-down.
    m_configFile = BombDefuserConfigPath(IsBassType());
    m_configPath = m_configFile;
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "Perfect";
    m_defaultTable.columnNames[2] = "Level";
    m_targetsEnabled = true;
}

const char* TQMinigame_BombDefuser::GetScoreKey() {
    return IsBassType() ? "MinigameBassBombDefuser" : "MinigameBombDefuser";
}

const char* TQMinigame_BombDefuser::GetGameTypeName() {
    return IsBassType() ? "MinigameBassBombDefuser" : "Minigame_BombDefuser";
}

void TQMinigame_BombDefuser::ShowEntity(MinigameEntityId entity, bool shown) {
    Services().SetEntityVisible(entity, shown);
}

// Moves the side entity along x alone, with y and z held at 0, and remembers the x it was given.
void TQMinigame_BombDefuser::PlaceSide(float x) {
    m_sideX = x;
    Services().SetPointProperty(m_side, minigame_property::kPosition, x, 0.0f, 0.0f);
}

bool TQMinigame_BombDefuser::Init() {
    // The base's result is kept and returned at the end; the rest of the setup runs even when it
    // is false.
    const bool ok = TQScoreAttackMinigame::Init();
    ITQMinigameServices& s = Services();
    s.GetEntityRefProperty(GameEntity(), bp::kMarker, m_marker);
    s.GetEntityRefProperty(GameEntity(), bp::kSide, m_side);
    ShowEntity(m_marker, true);
    PlaceSide(-120.0f);
    s.SetIntProperty(GameEntity(), bp::kCountDown, 0);
    tov::utf8string fontAsset;
    s.GetStringProperty(GameEntity(), minigame_property::kWorldTextAsset, fontAsset);
    s.InitWorldTexts(fontAsset.c_str());
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(GameEntity(), minigame_property::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);
    m_newHighScore = false;
    SetMakeSomeNoiseCover(true);
    Bomb().SetInstrument(IsBass() ? 4 : 6, false);
    // The bomb light and the camera's home: the scene is in by now.
    FindBombLight();
    if (const TQMinigameCamera* camera = GetCamera()) {
        // All three positions start equal, so no zoom is under way. The home position is what
        // ResetCamera later returns to.
        m_cameraHome = m_cameraCurrent = m_cameraTarget = camera->GetPosition();
    }
    m_zoomState = 0;
    return ok;
}

void TQMinigame_BombDefuser::Pause() {
    TQScoreAttackMinigame::Pause();
    for (const char* event :
         {"Pause_Mus_bomb", "Pause_Bomb_heartbeat", "Pause_Bomb_breath", "Pause_Bomb_aring"}) {
        Post(event);
    }
    Hud("PauseScoreBar");
}

// The base goes first because resuming can turn out to be an exit; in that case the paused sounds
// and score bar are not started again.
void TQMinigame_BombDefuser::Resume() {
    TQScoreAttackMinigame::Resume();
    if (IsExiting()) return;
    for (const char* event :
         {"Resume_Mus_bomb", "Resume_Bomb_heartbeat", "Resume_Bomb_breath", "Resume_Bomb_aring"}) {
        Post(event);
    }
    Hud("ResumeScoreBar");
}

// Returns true while the count goes on. The number changes when the accumulated time passes a
// whole second: second 1 posts PE_VO_10004 and shows start3, second 2 gives 10005 and start2,
// second 3 gives 10006 and start1. At second 4 the display stops and the base decides the result.
bool TQMinigame_BombDefuser::UpdateResumeCountDown(bool restart) {
    BombDefuser_GameProcessState& shared = BombDefuser_GameProcessState::Get();
    if (restart) shared.resumeAccumulator = 0.0f;
    // The session is paused: the count follows the music service's frame
    // time, held to 0..0.25 s.
    float frameTime = Services().GetFrameTime();
    // The finite test comes first because clamp would let a NaN through, and the accumulator would
    // never recover from it. With at most 0.25 s a frame, no number of the count can be jumped
    // over.
    frameTime = std::isfinite(frameTime) ? std::clamp(frameTime, 0.0f, 0.25f) : 0.0f;
    const int32_t before = int32_t(shared.resumeAccumulator);
    shared.resumeAccumulator += frameTime;
    const int32_t second = int32_t(shared.resumeAccumulator);
    if (second == before) return true;
    if (second > 3) {
        shared.resumeAccumulator = 0.0f;
        Hud("playGameCountDown", "stop");
        return TQScoreAttackMinigame::UpdateResumeCountDown(false);
    }
    Post(PrintInt("PE_VO_%d", 10003 + second).c_str());
    Hud("playGameCountDown", PrintInt("start%d", 4 - second).c_str());
    return true;
}

// ---- Camera, light and filter.

void TQMinigame_BombDefuser::ResetCamera() {
    // Also drops a zoom in progress: with current and target both at home and the state at 0,
    // UpdateCameraZoom has nothing left to travel.
    m_cameraCurrent = m_cameraTarget = m_cameraHome;
    m_zoomState = 0;
    if (TQMinigameCamera* camera = GetCamera()) camera->MoveTo(m_cameraHome);
}

void TQMinigame_BombDefuser::FindBombLight() {
    Services().GetEntityRefProperty(GameEntity(), bp::kBombLight, m_lightEntity);
    float intensity = 0.0f;
    // The intensity found in the scene is taken as full brightness, and ResetLight then turns the
    // light down to 0. Calling this again after that would read the dimmed value as full, which is
    // why later resets use ResetLight alone.
    m_lightFound = Services().GetLightIntensity(m_lightEntity, intensity);
    if (!m_lightFound) return;
    m_lightFull = intensity;
    ResetLight();
}

void TQMinigame_BombDefuser::ResetLight() {
    m_lightCurrent = m_lightTarget = 0.0f;
    // A direction of 0 keeps UpdateBombLight from moving the light until the next zoom request.
    m_lightDirection = 0;
    if (m_lightFound) Services().SetLightIntensity(m_lightEntity, 0.0f);
}

// Carries out the bomb's zoom requests: 1 moves in and brightens the light, -1 moves out and
// darkens it. A request is read while the camera rests; one made during a move stays with the bomb
// until the move is over.
void TQMinigame_BombDefuser::UpdateCameraZoom(float frameTime) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    if (m_zoomState == 0) {
        const int32_t request = Bomb().GetZoomRequest();
        const TQVector3& forward = camera->Forward();
        if (request == 1) {
            // The player's input is tied to the zoom: it opens as the camera starts to move in and
            // closes as it starts to move out.
            UnmutePlayerInput();
            m_cameraTarget = Add(m_cameraCurrent, forward, m_zoomDistance);
            m_cameraTarget.z -= m_config.zoomOffsetZ;
            m_lightTarget = m_lightFull;
            m_lightDirection = 1;
            m_zoomState = 1;
        } else if (request == -1) {
            MutePlayerInput();
            // Mirrors the move in, with both the forward step and the z offset reversed, so that
            // with an unchanged forward vector the camera ends where it came from.
            m_cameraTarget = Add(m_cameraCurrent, forward, -m_zoomDistance);
            m_cameraTarget.z += m_config.zoomOffsetZ;
            m_lightTarget = 0.0f;
            m_lightDirection = -1;
            m_zoomState = -1;
        }
        // Cleared once it has been taken over into m_zoomState; otherwise the same request would
        // start another move as soon as this one ended.
        Bomb().ClearZoomRequest();
        if (m_zoomState == 0) return;
    }
    const TQVector3 way = {m_cameraTarget.x - m_cameraCurrent.x, m_cameraTarget.y - m_cameraCurrent.y,
                           m_cameraTarget.z - m_cameraCurrent.z};
    const float distance = std::sqrt(way.x * way.x + way.y * way.y + way.z * way.z);
    const float step = m_cameraSpeed * frameTime;
    // A step that would overshoot lands exactly on the target. The distance test also covers a
    // target equal to the current position, where the division below would be by zero.
    if (step > distance || distance <= 0.0f) {
        m_cameraCurrent = m_cameraTarget;
        m_zoomState = 0;
    } else {
        // Scaling the whole way by step / distance moves the camera by exactly one step: with 10
        // units to go and a step of 2, it covers a fifth of the way.
        m_cameraCurrent = Add(m_cameraCurrent, way, step / distance);
    }
    camera->MoveTo(m_cameraCurrent);
}

// Moves the light at a steady rate towards its target. The last bit is snapped, so the light
// neither overshoots nor swings around the target: at 1.9 of 2.0 with a step of 0.2 it is set to
// 2.0 and the direction cleared.
void TQMinigame_BombDefuser::UpdateBombLight(float frameTime) {
    if (m_lightDirection == 0) return;
    const float step = m_lightRate * frameTime;
    if (std::fabs(m_lightTarget - m_lightCurrent) < step) {
        m_lightDirection = 0;
        m_lightCurrent = m_lightTarget;
    } else {
        m_lightCurrent += step * float(m_lightDirection);
    }
    if (m_lightFound) Services().SetLightIntensity(m_lightEntity, m_lightCurrent);
}

// Switches the filter on as red with zero alpha, so nothing shows until PulseAlarmFilter raises
// the alpha.
void TQMinigame_BombDefuser::SetAlarmFilter(bool on) {
    Services().SetCameraFilter(on, 1.0f, 0.0f, 0.0f, 0.0f);
}

// Setting a colour also switches the filter on; turning it off takes SetAlarmFilter(false).
void TQMinigame_BombDefuser::SetAlarmFilterColor(float r, float g, float b, float a) {
    Services().SetCameraFilter(true, r, g, b, a);
}

// A triangle wave between 0 and 1 that turns round at each end, one second up and one second down.
// The red's alpha is 0.3 of it, so a pulse of 0.5 gives 0.15. The phase lives in the shared state
// and continues from bomb to bomb.
void TQMinigame_BombDefuser::PulseAlarmFilter(float frameTime) {
    BombDefuser_GameProcessState& shared = BombDefuser_GameProcessState::Get();
    shared.pulse += shared.pulseDirection * frameTime;
    if (shared.pulse >= 1.0f) {
        shared.pulse = 1.0f;
        shared.pulseDirection = -1.0f;
    } else if (shared.pulse <= 0.0f) {
        shared.pulse = 0.0f;
        shared.pulseDirection = 1.0f;
    }
    SetAlarmFilterColor(1.0f, 0.0f, 0.0f, shared.pulse * 0.3f);
}

void TQMinigame_BombDefuser::UpdateLevelAudio() {
    // Two levels share one step: levels 1 and 2 give 1, levels 3 and 4 give 2, and from level 15
    // on it stays at 8.
    Services().SetRtpc("Bomb_level", float(std::clamp((m_level + 1) / 2, 1, 8)));
}

void TQMinigame_BombDefuser::HideEffectEntities() {
    MinigameEntityId entity = kNoMinigameEntity;
    if (Services().GetEntityRefProperty(GameEntity(), bp::kResultsEffect, entity))
        ShowEntity(entity, false);
    entity = kNoMinigameEntity;
    if (Services().GetEntityRefProperty(GameEntity(), bp::kHighScoreEffect, entity))
        ShowEntity(entity, false);
}

// ---- Title and count-down.

void TQMinigame_BombDefuser::EnterTitle() {
    TQScoreAttackMinigame::EnterTitle();
    // Making the camera's own position its target leaves it no distance to travel.
    if (TQMinigameCamera* camera = GetCamera()) camera->SetTarget(camera->GetPosition());
    SetAlarmFilter(false);
    HideEffectEntities();
    ShowEntity(m_marker, true);
    Services().ResetAnimation(m_marker);
    PlaceSide(-120.0f);
    for (const char* event : {"Stop_Bomb_heartbeat", "Stop_Bomb_breath", "Reset_LPF_Mus_bomb",
                              "Stop_Bomb_aring", "Stop_Mus_bomb_L8"}) {
        Post(event);
    }
    // The results music has just been stopped, so the flag must follow; left true, EnterResults
    // would not start it again.
    BombDefuser_GameProcessState::Get().resultsMusic = false;
    Post("Play_Bomb_title");
    Hud("HideMakeSomeNoise");
    Hud("resetAllScores");
    m_titleTimer = 0.0f;
}

// Returns 1 while the title stays, 0 when the noise meter reports that a game should start, and 3
// when nobody has started one within the title's time.
uint16_t TQMinigame_BombDefuser::UpdateTitle(float frameTime) {
    TQScoreAttackMinigame::UpdateTitle(frameTime);
    if (m_titleTimer > GetTuningValue(kTitleTimeoutSlot)) {
        Hud("HideCountDownNumber");
        m_titleTimer = 0.0f;
        SetMakeSomeNoiseCover(true);
        return 3;
    }
    bool meterOn = false;
    const bool ready =
        Services().GetBoolProperty(UiMovie(), minigame_property::kTitleReady, meterOn) && meterOn;
    // The base's title hold skips a title still coming up; this one one
    // that is up, so that each press skips once.
    if (ready && IsSkipPressed()) Hud("skipTitleScreen");
    if (ready) {
        if (UpdateTitleNoiseMeter(frameTime, true)) {
            m_titleTimer = 0.0f;
            SetMakeSomeNoiseCover(false);
            Hud("HideMakeSomeNoise");
            return 0;
        }
    } else if (Crosses01(m_titleTimer, frameTime)) {
        Hud("showTitleScreen", "WIN32");
    }
    m_titleTimer += frameTime;
    return 1;
}

void TQMinigame_BombDefuser::EnterIntro() {
    TQScoreAttackMinigame::EnterIntro();
    ResetCamera();
    ResetLight();
    SetAlarmFilter(false);
    HideEffectEntities();
    // The result can be ignored: after a failed read the fields keep their values, and
    // SelectBombForLevel supplies a default bomb for an empty table.
    m_config.Read(Services(), m_configFile.c_str());
    // These working copies are what the zoom and light updates use, so they have to be refreshed
    // after each read.
    m_cameraSpeed = m_config.cameraSpeed;
    m_zoomDistance = m_config.cameraDistance;
    m_lightRate = m_config.lightUpdateRate;
    MinigameEntityId bombModel = kNoMinigameEntity;
    Services().GetEntityRefProperty(GameEntity(), bp::kBombModel, bombModel);
    Bomb().Setup({m_config.bombPosX, m_config.bombPosY, m_config.bombPosZ}, bombModel);
    Bomb().ShowBomb();
    ShowEntity(bombModel, true);
    Services().SetPointProperty(bombModel, bp::kDirection, 0.0f, 0.0f, 0.0f);
    if (m_messagesDocument != nullptr) {
        // Read into a local table first, so a document that yields no texts leaves the earlier
        // ones in place.
        TQMinigameMessageTable texts;
        if (m_messagesDocument->ReadMessageTable(texts) > 0) m_texts = std::move(texts);
    }
    auto found = m_texts.find("NewHighScoreCondition1");
    m_highScoreTexts = found != m_texts.end() ? found->second.size() : 0;
    ShowEntity(m_marker, true);
    PlaceSide(-120.0f);
    m_stateTimer = 4.0f;
    SetBestStreak(0);
    m_level = 1;
    m_countDown = 0.0f;
    UpdateLevelAudio();
    m_perfectBombs = 0;
    EndCombo(nullptr, true);
    m_comboThreshold = 1000;
    // The bomb has to be chosen before the clock is set, since the clock takes the chosen bomb's
    // time. EnterSong then starts this same bomb without selecting again.
    m_config.SelectBombForLevel(1);
    m_clock = m_config.currentBomb.time;
    if (IsAttractPlay()) {
        Hud("HideMakeSomeNoiseMeter");
        Hud("ShowMakeSomeNoise");
    }
    Hud("HideComboNumber");
    Hud("resetAllScores");
    Hud("setGameTime", PrintInt("%d", int32_t(m_clock)).c_str());
    Hud("setLevelText", "1");
    Hud("setScore", "0");
    for (const char* event : {"Stop_Bomb_heartbeat", "Stop_Bomb_breath", "Reset_LPF_Mus_bomb",
                              "Stop_Bomb_aring", "Stop_Bomb_title", "Stop_Mus_bomb_L8"}) {
        Post(event);
    }
    BombDefuser_GameProcessState::Get().resultsMusic = false;
    if (!IsAttractPlay()) PlayGameMusic();
    Services().SetRtpc("MST_speed_level", 0.0f);
}

// Returns 0 when the count-down is finished, which starts play, and 1 while it runs. In attract
// play a run-out state timer gives 3 instead.
uint16_t TQMinigame_BombDefuser::UpdateIntro(float frameTime) {
    const float before = m_stateTimer;
    m_stateTimer -= frameTime;
    // Comparing the timer before and after the frame makes this fire on the one frame where it
    // goes below 0.
    if (before >= 0.0f && m_stateTimer < 0.0f) Services().SetIntProperty(GameEntity(), bp::kCountDown, 0);
    if (IsAttractPlay() && UpdateNoiseMeter(frameTime, true)) HideMakeSomeNoise();
    if (m_stateTimer < 4.0f && StepCountDown(frameTime)) {
        ResetScoreTable();
        return 0;
    }
    return IsAttractPlay() && m_stateTimer < 0.0f ? 3 : 1;
}

// Returns true once, when the count reaches 4 s. Work is done when the whole second changes: 1, 2
// and 3 show start3, start2 and start1, and anything later stops the display. The counter is then
// set to 0, ready for the next count-down.
bool TQMinigame_BombDefuser::StepCountDown(float frameTime) {
    const int32_t before = int32_t(m_countDown);
    m_countDown += frameTime;
    const int32_t now = int32_t(m_countDown);
    if (now == before) return false;
    if (now == 1) Post("PE_VO_17000");
    if (now >= 1 && now <= 3) {
        Hud("playGameCountDown", PrintInt("start%d", 4 - now).c_str());
        return false;
    }
    m_countDown = 0.0f;
    Hud("playGameCountDown", "stop");
    return true;
}

// ---- Play.

void TQMinigame_BombDefuser::EnterSong() {
    // Everything a former round could have left running is cleared here: delays, flags, and the
    // pending and queued points. The clock is not touched, since EnterIntro has set it.
    TQScoreAttackMinigame::EnterSong();
    Services().SetBoolProperty(UiMovie(), bp::kSongStarted, true);
    m_level = 1;
    UpdateLevelAudio();
    EndCombo(nullptr, true);
    m_levelUpDelay = m_wireDelay = m_noiseTime = m_settleTime = 0.0f;
    // kNoTimer parks a timer. UpdateScoreSequence adds frame time to all five without asking
    // whether they run, so a running timer is started by setting it to 0.
    m_bonusTimer = m_timeTimer = m_perfectTimer = kNoTimer;
    m_wireToTimeTimer = m_timeToPerfectTimer = kNoTimer;
    m_comboThreshold = 1000;
    m_perfect = true;
    m_levelUpPending = m_nextWireAfterLevelUp = m_wireDelayRunning = m_nextWirePending = false;
    m_noisy = m_settling = false;
    m_timeLeftValue = 0.0f;
    m_pendingWire = m_pendingTime = m_pendingPerfect = 0;
    m_queuedBase = m_queuedTime = m_queuedPerfect = 0;
    m_perfectBombs = 0;
    HudInt("setLevelBarShowNumber", 1);
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    m_inPlay = true;
    // A bomb shorter than the red time starts below it, and UpdateSong's crossing test would not
    // see that on its own.
    SetAlarmFilter(m_config.redTime > m_clock);
    // AdvanceWire reads the bomb's challenge list, so the bomb has to be started first.
    Bomb().StartLevel(m_config.currentBomb, 1);
    AdvanceWire();
    // Heard only once the camera has zoomed in on the open bomb.
    MutePlayerInput();
}

// Steps the bomb to its next challenge and copies it into m_wire, which JudgeInput listens for.
// Past the end of the list m_wire keeps its old value. The noise count starts anew, so noise made
// during one wire does not count against the next.
void TQMinigame_BombDefuser::AdvanceWire() {
    BombDefuser_Bomb& bomb = Bomb();
    const int32_t index = bomb.GetChallengeIndex() + 1;
    bomb.SetChallengeIndex(index);
    if (index >= 0 && index < bomb.GetChallengeCount()) m_wire = bomb.GetChallenges()[size_t(index)];
    m_noiseTime = 0.0f;
    m_noisy = false;
}

// One frame of play. Returns 1 to go on, 0 when the time is up or the bomb has exploded, and 3
// when attract play gives way to the title.
uint16_t TQMinigame_BombDefuser::UpdateSong(float frameTime) {
    BombDefuser_Bomb& bomb = Bomb();
    BombDefuser_GameProcessState& shared = BombDefuser_GameProcessState::Get();
    const float dt = frameTime;
    UpdateCameraZoom(dt);
    UpdateBombLight(dt);
    float step = dt;
    const float previous = m_clock;
    bool settledThisFrame = false;
    // After a completed bomb the clock runs on for a moment, ever slower: with 1.5 s of settling
    // left and a 0.02 s frame it loses 0.02 * 1.5 / 30 = 0.001 s. When the settling ends, the wait
    // for the next level begins.
    if (m_settling) {
        if (m_settleTime > 0.0f) {
            m_settleTime -= dt;
            step = dt * std::max(0.0f, m_settleTime) / 30.0f;
            settledThisFrame = true;
        }
        if (m_settleTime <= 0.0f) {
            m_settleTime = 0.0f;
            m_settling = false;
            m_levelUpPending = true;
            m_levelUpDelay = m_config.delayToLevelUp;
        }
    }
    const bool detonation = bomb.IsExplosionPending();
    // The clock runs and input counts only while the bomb is in state 5 and neither a level change
    // nor the pause after a cut is under way. It is computed after the settling block so that a
    // level-up set there already counts in this frame.
    const bool ticking = !m_levelUpPending && !m_wireDelayRunning && bomb.GetState() == 5;
    // A pending explosion holds the clock still, while the settling time may still use up its
    // small step.
    if (settledThisFrame || (ticking && !detonation)) m_clock -= step;
    // Switched on once, when the red time is crossed or when an explosion becomes pending. Doing
    // it each frame would set the filter's alpha back to 0 against the pulse.
    if ((previous >= m_config.redTime && m_clock < m_config.redTime) ||
        (detonation && !shared.detonationBefore)) {
        SetAlarmFilter(true);
    }
    shared.detonationBefore = detonation;
    if (m_clock >= 0.0f) {
        m_secondChanged = std::floor(m_clock) != std::floor(previous);
    } else {
        // Held at exactly 0, which is what the test for the end of the round further down compares
        // with.
        m_clock = 0.0f;
    }
    // The bomb gets the new time before its update, so both work with the same frame's clock.
    bomb.SetTimeLeft(m_clock);
    bomb.Update(dt);
    if (ticking) {
        if (m_clock < m_config.redTime && m_clock + dt >= m_config.redTime)
            bomb.SetTimerColour({1.0f, 0.0f, 0.0f, 1.0f});
        // True on the one frame that takes the clock from 10 s or more to below 10 s, so the sound
        // is started once per bomb.
        if (previous >= kLowTime && m_clock < kLowTime) {
            Post("Play_Bomb_heartbeat");
            Post("Set_LPF_Mus_bomb");
        }
        if (previous >= kBreathTime && m_clock < kBreathTime) Post("Play_Bomb_breath");
        if (m_clock < kLowTime || detonation) PulseAlarmFilter(dt);
    }
    PlaceSide(m_clock > kLowTime && !detonation ? -120.0f : -420.0f);
    // Input is judged before the score sequence runs, so points from a cut show up in the same
    // frame.
    if (ticking) UpdateInput(dt);
    UpdateScoreSequence(dt);
    if (m_levelUpPending) {
        if (m_levelUpDelay > 0.0f) m_levelUpDelay -= dt;
        if (m_levelUpDelay <= 0.0f) {
            m_levelUpDelay = 0.0f;
            m_levelUpPending = false;
            // Starting the level replaces the bomb's challenges; the flag then lets the block
            // below advance to a wire of the new bomb in this same frame.
            StartNextLevel();
            m_nextWireAfterLevelUp = true;
        }
    }
    if (m_nextWireAfterLevelUp) {
        m_nextWireAfterLevelUp = false;
        AdvanceWire();
    }
    if (m_wireDelayRunning) {
        if (m_wireDelay > 0.0f) m_wireDelay -= dt;
        if (m_wireDelay <= 0.0f) {
            m_wireDelay = 0.0f;
            m_wireDelayRunning = false;
            m_nextWirePending = true;
        }
    }
    // Even after the delay the next wire waits until the bomb is back in state 5.
    if (m_nextWirePending && bomb.GetState() == 5) {
        m_nextWirePending = false;
        AdvanceWire();
    }
    if (m_clock == 0.0f || bomb.IsExploded()) {
        if (bomb.IsExploded()) TOV_LOG(tov::kLogLvl0, "bomb defuser: the bomb exploded at level %d", m_level);
        if (const TQMinigameCamera* camera = GetCamera())
            Services().PlaySequence(camera->GetEntity(), "CameraShake", 1.0f);
        PlaySound(nullptr);
        for (const char* event :
             {"Stop_Bomb_heartbeat", "Stop_Bomb_breath", "Reset_LPF_Mus_bomb", "Stop_Bomb_aring"}) {
            Post(event);
        }
        return 0;
    }
    CallGameBehavior("OnSongUpdate");
    if (IsAttractPlay()) {
        // The boards come up after a while of attract play, switch their
        // view on request and give way to the title after their time.
        m_titleTimer += dt;
        const float boardsAt = GetTuningValue(kAttractBoardsSlot);
        if (m_titleTimer > boardsAt && !AreLeaderboardsShown()) ShowLeaderboards("");
        int32_t switchRequest = 0;
        if (AreLeaderboardsShown() &&
            Services().GetIntProperty(GameEntity(), minigame_property::kViewSwitch, switchRequest) &&
            switchRequest != 0) {
            SwitchLeaderboard("", true);
            Services().SetIntProperty(GameEntity(), minigame_property::kViewSwitch, 0);
            // Set back to the moment the boards came up, so that a switched view gets the full
            // stay again.
            m_titleTimer = boardsAt;
        }
        if (UpdateNoiseMeter(dt, true)) HideMakeSomeNoise();
        if (m_titleTimer > boardsAt + GetTuningValue(kAttractReturnSlot)) {
            m_titleTimer = 0.0f;
            ResetScoreTable();
            EndCombo(nullptr, true);
            PlaySound(nullptr);
            Hud("HideMakeSomeNoise");
            Hud("HideComboNumber");
            return 3;
        }
    }
    return 1;
}

void TQMinigame_BombDefuser::DrawAttractDelay() {
    BombDefuser_GameProcessState& shared = BombDefuser_GameProcessState::Get();
    const float span = m_config.autoPlayDelayMax - m_config.autoPlayDelayMin;
    // The random part runs from 0.01 to 1.00 of the span. With limits of 1 and 3 s, the lowest
    // draw gives 1.02 s and the highest 3 s.
    shared.attractDelay = m_config.autoPlayDelayMin +
                          span * float((tov::CRand() % 100) + 1) / 100.0f;
    shared.attractDelayDrawn = true;
}

void TQMinigame_BombDefuser::UpdateInput(float frameTime) {
    // Tested again because the caller's ticking flag was computed before the bomb's own update,
    // which may have changed the state.
    if (Bomb().GetState() != 5) return;
    if (!IsAttractPlay()) {
        if (IsCheatInputActive(7, 57)) CutWire();
        if (IsCheatInputActive(6, 25)) {
            m_perfect = false;
            Bomb().RaiseAlarm();
            EndCombo(nullptr, true);
        }
        JudgeInput(frameTime);
        return;
    }
    // Attract play cuts a wire each time the drawn delay has passed and then draws a new one. The
    // accumulator is tested before this frame's time is added, so a cut comes on the frame after
    // the delay is exceeded.
    BombDefuser_GameProcessState& shared = BombDefuser_GameProcessState::Get();
    if (!shared.attractDelayDrawn) DrawAttractDelay();
    if (shared.attractAccumulator > shared.attractDelay) {
        shared.attractAccumulator = 0.0f;
        DrawAttractDelay();
        CutWire();
    }
    shared.attractAccumulator += frameTime;
}

// The right harmonic wins over noise: when it is heard, the wire is cut and the noise count
// cleared, however loud the input is.
void TQMinigame_BombDefuser::JudgeInput(float frameTime) {
    ITQMinigameServices& s = Services();
    const int32_t channel = PlayerInputChannel();
    if (s.IsHarmonicHeard(channel, m_wire.string, m_wire.fret)) {
        CutWire();
        m_noiseTime = 0.0f;
        m_noisy = false;
        return;
    }
    // Only unbroken noise adds up, since a single frame at or below the accepted volume sets the
    // count back to 0. With a period of 0.5 s, two bursts of 0.3 s with a quiet frame between them
    // raise no alarm.
    if (s.GetInputLevel(channel) > m_config.acceptableNoiseVolume) {
        m_noisy = true;
        m_noiseTime += frameTime;
    } else {
        m_noisy = false;
        m_noiseTime = 0.0f;
    }
    // Noise that lasts too long costs the bomb its perfect bonus, raises the alarm and ends the
    // combo. The count restarts, so a further alarm takes another full period.
    if (m_noiseTime > m_config.acceptableNoisePeriod) {
        m_perfect = false;
        Bomb().RaiseAlarm();
        EndCombo(nullptr, true);
        m_noiseTime = 0.0f;
        m_noisy = false;
    }
}

// Cuts the current wire and decides what follows: after the last one the bonus is computed and the
// level-up prepared, otherwise a short pause leads to the next wire. Points are left as pending
// for UpdateScoreSequence to present.
void TQMinigame_BombDefuser::CutWire() {
    BombDefuser_Bomb& bomb = Bomb();
    bomb.CutWire();
    SetAlarmFilterColor(0.0f, 0.0f, 0.0f, 0.0f);
    ShowComboNumber();
    // A wire is worth 100 points times the level, so 300 at level 3. The product is taken in 64
    // bits and capped before it is narrowed.
    m_pendingWire = int32_t(std::min<int64_t>(int64_t(m_level) * 100, kScoreCap));
    // Signed: a bomb without wires is complete, and the index never runs
    // past the list.
    if (bomb.GetChallengeIndex() >= bomb.GetChallengeCount() - 1) {
        // With 2 s or less left there is no slowing phase, and the wait for the next level begins
        // at once.
        if (m_clock > kSettleTime) {
            m_settleTime = kSettleTime;
            m_settling = true;
        } else {
            m_levelUpPending = true;
            m_levelUpDelay = m_config.delayToLevelUp;
        }
        for (const char* event :
             {"Stop_Bomb_explo_3", "Stop_Bomb_heartbeat", "Stop_Bomb_breath", "Reset_LPF_Mus_bomb"}) {
            Post(event);
        }
        if (m_perfect) {
            Post("PE_VO_17029");
            ++m_perfectBombs;
        } else {
            Post("PE_VO_17030");
        }
        // Has to happen now, while the clock, the combo and m_perfect still belong to this bomb;
        // StartNextLevel replaces the clock and sets m_perfect again.
        ComputeBombBonus();
        SetAlarmFilter(false);
    } else {
        // The clock does not tick and input is not judged during this 0.1 s, so one ringing
        // harmonic cannot be judged for the next wire straight away.
        m_wireDelayRunning = true;
        m_wireDelay = 0.1f;
    }
}

// The level is raised first, because the audio step, the bomb choice and the texts all read it.
// The clock is set after the selection, from the new bomb's time.
void TQMinigame_BombDefuser::StartNextLevel() {
    ++m_level;
    UpdateLevelAudio();
    m_config.SelectBombForLevel(m_level);
    Bomb().StartLevel(m_config.currentBomb, m_level);
    Hud("setLevelText", PrintInt("%d", m_level).c_str());
    if (const char* text = FirstText("LevelMsg")) {
        char line[160];
        std::snprintf(line, sizeof line, "%s %d", text, m_level);
        Hud("displayLevel", line);
    } else {
        Hud("displayLevel", PrintInt("Level %d", m_level).c_str());
    }
    m_clock = m_config.currentBomb.time;
    m_perfect = true;
    // A bomb shorter than these limits never crosses them in UpdateSong, so its sounds are started
    // here.
    if (m_clock < kLowTime) {
        Post("Play_Bomb_heartbeat");
        Post("Set_LPF_Mus_bomb");
    }
    if (m_clock < kBreathTime) Post("Play_Bomb_breath");
}

void TQMinigame_BombDefuser::ClearPlayfield() {
    HideLeaderboards();
    Hud("resetHUD");
    Hud("ResumeScoreBar");
    for (int32_t slot = 0; slot < kWorldTextSlots; ++slot) Services().ExpireWorldText(slot);
    Bomb().Teardown();
}

void TQMinigame_BombDefuser::DestroyEntities() {
    TQScoreAttackMinigame::DestroyEntities();
    Bomb().Teardown();
    HideLeaderboards();
    Hud("resetHUD");
    Hud("ResumeScoreBar");
}

void TQMinigame_BombDefuser::ResetPresentation() {
    TQScoreAttackMinigame::ResetPresentation();
    PlaySound(nullptr);
    Post("Stop_Bomb_title");
    SetAlarmFilter(false);
    Hud("showAllInTitle", "false");
    Hud("hideTitleScreen");
    Hud("hideScoreTable");
    tov::utf8string fontAsset;
    Services().GetStringProperty(GameEntity(), minigame_property::kWorldTextAsset, fontAsset);
    Services().InitWorldTexts(fontAsset.c_str());
}

void TQMinigame_BombDefuser::ExitSong() {
    ClearPlayfield();
    // The round may end while zoomed in or in the middle of a zoom, so camera and light are put
    // back instead of waiting for a zoom out.
    ResetCamera();
    ResetLight();
    Hud("resetAllScores");
    PlaceSide(-120.0f);
    SetAlarmFilter(false);
    MutePlayerInput();
    PlaySound(nullptr);
    for (const char* event :
         {"Stop_Bomb_title", "Stop_Bomb_heartbeat", "Stop_Bomb_breath", "Reset_LPF_Mus_bomb"}) {
        Post(event);
    }
    m_inPlay = false;
    TQScoreAttackMinigame::ExitSong();
}

// ---- Game over and results.

void TQMinigame_BombDefuser::EnterGameOver() {
    TQScoreAttackMinigame::EnterGameOver();
    MutePlayerInput();
    if (TQMinigameCamera* camera = GetCamera()) camera->SetTarget(camera->GetPosition());
    // Points still waiting in the queues are added before the results are shown, since the song's
    // score sequence no longer runs.
    FinishScore();
    m_stateTimer = 10.0f;
    MinigameEntityId effect = kNoMinigameEntity;
    if (Services().GetEntityRefProperty(GameEntity(), bp::kResultsEffect, effect)) {
        Services().SetPointProperty(effect, minigame_property::kPosition, m_config.bombPosX,
                                    m_config.bombPosY, m_config.bombPosZ);
        ShowEntity(effect, true);
        Services().ResetAnimation(effect);
    }
    ShowEntity(m_marker, false);
}

// Settles the final score. Queued points are summed in 64 bits and capped before they are added,
// then the queues are zeroed so that nothing is added twice. The score tables are filled after
// that and so get the full amount.
void TQMinigame_BombDefuser::FinishScore() {
    const int64_t queued = int64_t(m_queuedBase) + m_queuedTime + m_queuedPerfect;
    if (queued > 0) {
        AddPoints(int32_t(std::min<int64_t>(queued, kScoreCap)));
        if (GetScore() > kScoreCap) SetScore(kScoreCap);
        m_queuedBase = m_queuedTime = m_queuedPerfect = 0;
    }
    SetRoundResult(GetScore(), m_level, GetBestStreak());
    InsertLoadedScore(GetScore(), m_level, GetBestStreak());
    InsertLocalHighScore(GetScore(), m_level, GetBestStreak());
    SetBestStreak(m_perfectBombs);
    RecordScore();
}

// The timer starts at 10 s: the score table appears after 4 s, when it passes 6, and the state
// ends when it falls below 0.
uint16_t TQMinigame_BombDefuser::UpdateGameOver(float frameTime) {
    const float before = m_stateTimer;
    m_stateTimer -= frameTime;
    if (before > 6.0f && m_stateTimer <= 6.0f) {
        ShowScoreTable(GetScore());
        if (m_newHighScore) ShowHighScoreEffect();
        Post("Stop_Bomb_title");
        Post("Stop_Mus_bomb_L8");
        Post("Play_Mus_bomb_L8");
        // Tells EnterResults that this music is already playing, so it is not started a second
        // time.
        BombDefuser_GameProcessState::Get().resultsMusic = true;
    }
    if (m_stateTimer < 0.0f) {
        Bomb().Teardown();
        return 0;
    }
    return 1;
}

void TQMinigame_BombDefuser::ExitGameOver() { Hud("hideScoreTable"); }

void TQMinigame_BombDefuser::EnterResults() {
    BeginResults();
    m_titleTimer = 0.0f;
    Services().SetIntProperty(GameEntity(), bp::kCountDown, 0);
    if (!BombDefuser_GameProcessState::Get().resultsMusic) {
        Post("Stop_Bomb_title");
        Post("Play_Mus_bomb_L8");
    }
}

// The boards appear once the timer has moved above 0, and the timer restarts with them, so they
// get their whole time. Returns 0 when that time is over, and 1 until then.
uint16_t TQMinigame_BombDefuser::UpdateResults(float frameTime) {
    TQScoreAttackMinigame::UpdateResults(frameTime);
    if (m_titleTimer > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetScoreTable();
        m_titleTimer = 0.0f;
        ShowLeaderboards("");
    } else if (AreLeaderboardsShown() && m_titleTimer > GetTuningValue(kBoardsTimeSlot)) {
        ResetScoreTable();
        return 0;
    }
    m_titleTimer += frameTime;
    return 1;
}

void TQMinigame_BombDefuser::ExitResults() {
    DestroyEntities();
    m_titleTimer = 0.0f;
    Post("Stop_Mus_bomb_L8");
    BombDefuser_GameProcessState::Get().resultsMusic = false;
}

void TQMinigame_BombDefuser::ShowScoreTable(int32_t score) {
    char text[160];
    std::snprintf(text, sizeof text, "Minigame Geese|quack|Score: %s|quack|HighScore: %s|quack",
                  FormatScore(score).c_str(), m_newHighScore ? "true" : "false");
    Hud("showScoreTable", text);
}

void TQMinigame_BombDefuser::ShowHighScoreEffect() {
    MinigameEntityId effect = kNoMinigameEntity;
    if (!Services().GetEntityRefProperty(GameEntity(), bp::kHighScoreEffect, effect)) return;
    // Placed before it is shown, 20 units further along z than the bomb.
    Services().SetPointProperty(effect, minigame_property::kPosition, m_config.bombPosX,
                                m_config.bombPosY, m_config.bombPosZ + 20.0f);
    ShowEntity(effect, true);
    Services().ResetAnimation(effect);
}

// ---- Scoring.

void TQMinigame_BombDefuser::ComputeBombBonus() {
    // The time is kept aside because the clock runs on and is later set for the next bomb, while
    // the bonus text appears after a delay.
    m_timeLeftValue = m_clock;
    const int64_t level = m_level;
    // The extra factor is the level rounded down to tens, but at least 1. With 12.5 s left, level
    // 3 gives 12.5 * 100 * 3 * 1 = 3750 and level 12 gives 12.5 * 100 * 12 * 10 = 150000.
    const int64_t m = (level / 10) * 10 == 0 ? 1 : (level / 10) * 10;
    // 64-bit and saturated: the factors grow with the level without bound.
    const double time = double(m_clock) * 100.0 * double(level) * double(m);
    // The clamp is done on the double, since converting a value outside the int32_t range would be
    // undefined behaviour.
    m_pendingTime = int32_t(std::clamp(time, 0.0, double(kScoreCap)));
    if (m_perfect) {
        // A combo of 8 at level 3 with a bonus factor of 2 gives 8 * 3 * 100 * 2 = 4800.
        const double perfect = double(GetCombo()) * double(level) * 100.0 * double(m_config.perfectBonus);
        m_pendingPerfect = int32_t(std::clamp(perfect, 0.0, double(kScoreCap)));
    } else {
        m_pendingPerfect = 0;
    }
}

// Moves a queue into the score. It is passed by reference and set to 0, so a second call adds
// nothing.
void TQMinigame_BombDefuser::AddNow(int32_t& queued) {
    if (queued <= 0) return;
    AddPoints(queued);
    if (GetScore() > kScoreCap) SetScore(kScoreCap);
    queued = 0;
}

// The pointer leads into m_texts and is good until EnterIntro replaces the table. Null covers both
// an unknown key and an empty list.
const char* TQMinigame_BombDefuser::FirstText(const char* key) const {
    auto found = m_texts.find(key);
    if (found == m_texts.end() || found->second.empty()) return nullptr;
    return found->second.front().c_str();
}

// Takes points through three stages: pending as computed, queued while the bonus is on show, then
// added to the score after a delay. The wire's bonus comes first, and each bonus starts the timer
// that lets the next one follow.
void TQMinigame_BombDefuser::UpdateScoreSequence(float frameTime) {
    BombDefuser_GameProcessState& shared = BombDefuser_GameProcessState::Get();
    // The members are references, so the copies made by the loop still change the game's own
    // queues and accumulators.
    struct Kind {
        int32_t& queued;
        float& accumulator;
        float delay;
    };
    for (Kind kind : {Kind{m_queuedBase, shared.addBase, m_config.scoreAddDelayBaseScore},
                      Kind{m_queuedTime, shared.addTime, m_config.scoreAddDelayTimeLeft},
                      Kind{m_queuedPerfect, shared.addPerfect, m_config.scoreAddDelayPerfectBonus}}) {
        if (kind.queued <= 0) continue;
        kind.accumulator += frameTime;
        if (kind.accumulator > kind.delay) {
            AddNow(kind.queued);
            kind.accumulator = 0.0f;
        }
    }
    for (float* timer : {&m_bonusTimer, &m_timeTimer, &m_perfectTimer, &m_wireToTimeTimer,
                         &m_timeToPerfectTimer}) {
        *timer += frameTime;
    }
    if (m_pendingWire > 0) {
        // A former amount may still be waiting in the queue; adding it now keeps the assignment
        // below from losing it.
        AddNow(m_queuedBase);
        m_queuedBase = m_pendingWire;
        shared.addBase = 0.0f;
        // The bonus floats where the bomb is on the screen; without a
        // camera (or the bomb behind it), at the screen's upper middle.
        float x = 0.5f, y = 0.3f;
        if (const TQMinigameCamera* camera = GetCamera()) {
            const BombPoint& at = GetBomb().GetPosition();
            float screenX = 0.0f, screenY = 0.0f;
            if (Services().ProjectToScreen(camera->GetEntity(), at.x, at.y, at.z, screenX,
                                           screenY)) {
                x = screenX;
                y = screenY;
            }
        }
        // The y value is turned upside down and scaled by 0.9, so 0.3 becomes 0.63. The temporary
        // strings last until the call has returned, which keeps their c_str pointers valid.
        HudList("setBonusScore", {FormatScore(m_queuedBase), Printf("%f", double(x)).c_str(),
                                  Printf("%f", double((1.0f - y) * 0.9f)).c_str(), "1.5", "true"});
        m_bonusTimer = 0.0f;
        if (m_pendingTime > 0) m_wireToTimeTimer = 0.0f;
        m_pendingWire = 0;
    }
    if (m_pendingTime > 0 && m_wireToTimeTimer > m_config.cutWireLeftTimeInterval) {
        AddNow(m_queuedTime);
        m_queuedTime = m_pendingTime;
        shared.addTime = 0.0f;
        const char* text = FirstText("TimeLeft");
        // The time is split into seconds and hundredths: 12.5 s gives 12 and 1250 % 100 = 50,
        // shown as 12:50.
        const int32_t whole = int32_t(m_timeLeftValue);
        const int32_t hundredths = int32_t(m_timeLeftValue * 100.0f) % 100;
        char line[160];
        std::snprintf(line, sizeof line, "%s %d:%d", text != nullptr ? text : "", whole,
                      hundredths);
        HudList("setTimeScore", {line, FormatScore(m_queuedTime), "0.5", "0.5", "1.6", "true"});
        m_timeLeftValue = 0.0f;
        m_timeTimer = 0.0f;
        // Parked again, so the next bomb's time bonus has to wait for its own wire bonus.
        m_wireToTimeTimer = kNoTimer;
        if (m_pendingPerfect > 0) m_timeToPerfectTimer = 0.0f;
        m_pendingTime = 0;
    }
    if (m_pendingPerfect > 0 && m_timeToPerfectTimer > m_config.leftTimePerfectInterval) {
        AddNow(m_queuedPerfect);
        m_queuedPerfect = m_pendingPerfect;
        shared.addPerfect = 0.0f;
        HudList("setPerfectScore", {FormatScore(m_queuedPerfect), "0.5", "0.5", "2.4", "true"});
        m_perfectTimer = 0.0f;
        m_pendingPerfect = 0;
        m_timeToPerfectTimer = kNoTimer;
    }
    struct Shown {
        float& timer;
        float delay;
        const char* function;
    };
    for (Shown shown : {Shown{m_bonusTimer, m_config.cutWireScoreDelay, "setBonusScore"},
                        Shown{m_timeTimer, m_config.leftTimeScoreDelay, "setTimeScore"},
                        Shown{m_perfectTimer, m_config.perfectScoreDelay, "setPerfectScore"}}) {
        // When a bonus has been up for its delay, its HUD function is called with zeros and
        // "false". Parking the timer keeps the call from repeating each frame.
        if (shown.timer > shown.delay) {
            HudList(shown.function, {"0", "0", "0", "0", "false"});
            shown.timer = kNoTimer;
        }
    }
}

void TQMinigame_BombDefuser::UpdateFrameHud() {
    RefreshScore();
    if (!IsAttractPlay() && GetScore() >= GetAchievementScore()) {
        Services().GrantRewardPreset(kRewardPreset, 0);
        // With the threshold at the largest int32_t, the reward is not granted again on the
        // following frames.
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (m_secondChanged) {
        const std::string clock = Printf("%0.3f", double(m_clock));
        const int32_t n = int32_t(m_clock);
        // The last five seconds are spoken: 5 posts PE_VO_17003, and so on down to 1 with
        // PE_VO_17007.
        if (n >= 1 && n <= 5) Post(PrintInt("PE_VO_%d", 17008 - n).c_str());
        if (!IsAttractPlay()) {
            Hud("setGameTime", clock.c_str());
            Hud("timerColor", n > 5 ? "FFFF00" : "FF0000");
        }
        // Cleared once used, because UpdateSong sets it anew each frame but does not run in the
        // other states.
        m_secondChanged = false;
        HudInt("scrollScore", GetColourStep());
    }
    // The target ladder moves only with the song's score.
    if (GetState() != kMinigamePlay) return;
    bool passedBest = false;
    ShowTargetScores(passedBest);
    if (passedBest) PopNewHighScore();
}

void TQMinigame_BombDefuser::PopNewHighScore() {
    auto texts = m_texts.find("NewHighScoreCondition1");
    // The count taken at the intro is limited to what the table holds now. Zero returns early,
    // which also keeps the modulo below from dividing by zero.
    const size_t count = std::min(m_highScoreTexts, texts != m_texts.end() ? texts->second.size() : 0);
    if (count == 0) return;
    Hud("PopMsg", texts->second[size_t(tov::CRand()) % count].c_str());
}

BombDefuser_Challenge TQMinigame_BombDefuser::GetPlayHint() const {
    const BombDefuser_Bomb& bomb = GetBomb();
    // No hint is given while a cut would not count: outside state 5, in the pause after a cut, or
    // before the next level. A string of -1 marks that case.
    if (bomb.GetState() != 5 || m_wireDelayRunning || m_levelUpPending) {
        return {-1, 0};
    }
    return m_wire;
}
