// The scale climber's screens, play step and frame HUD.
#include "game/minigames/climber/ScaleClimberGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/minigames/climber/ScaleClimberNumbers.h"
#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/common/MinigameNumbers.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"
#include "tov/System/XmlText.h"

namespace cp = climber_property;
namespace mp = minigame_property;

namespace {

// Open-string notes by string index, lowest string first. GetPlayHint adds a fret to the entry:
// string 1 at fret 3 is 45 + 3 = 48. The bass row lies 12 below the guitar row. It has six entries
// although a bass plays four strings, because Init copies six in both cases.
constexpr int32_t kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
constexpr int32_t kBassOpen[6] = {28, 33, 38, 43, 47, 52};
// Tuning slots for attract play. The first is the idle time after which UpdatePlay shows the
// leaderboards; the second is added to it to get the time at which attract play ends.
constexpr int32_t kAttractBoardsSlot = 20;
constexpr int32_t kAttractReturnSlot = 21;
constexpr int32_t kComboThreshold = 5;
constexpr float kNoiseHoldSeconds = 0.7f;
// Where the game keeps entities that are not on the stage.
constexpr float kHidden[3] = {0.0f, 0.0f, -10000.0f};
constexpr int32_t kFireworks = 5;
// The index here is also the index into m_fireworks: 0 for the small model, 1 for the big one.
constexpr const char* kFireworkModels[2] = {"TQGame_Ninja_FireWorksSmall", "TQGame_Ninja_FireWorksBig"};
constexpr float kBlurSpread = 0.025f;

std::string PrintInt(const char* pattern, int32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// "ScaleClimber_Key" of a key's offset: the music's keys 1..9 go up from
// the lowest, 10..12 are the three below it.
float KeyParameter(int32_t offset) {
    // Offset 0 gives 1 and 8 gives 9; -3 gives 10 and -1 gives 12. An offset outside -3..8 plays
    // in the same key as offset 0.
    if (offset >= 0 && offset <= 8) return float(offset + 1);
    if (offset >= -3 && offset <= -1) return float(offset + 13);
    return 1.0f;
}

}  // namespace

tov::utf8string ScaleClimberConfigPath(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/Ninjia/",
                                 bass ? "ReredAderez_BassConfig.xml" : "ReredAderez_Config.xml");
}

ScaleClimber::ScaleClimber() : m_ninja(&Services(), GetWall()), m_scaleScores(Services()) {
    m_startMusicEvent = "Play_Scaleclimber_music";
    m_stopMusicEvent = "Stop_Scaleclimber_music";
    m_toneName = IsBassType() ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_ScaleClimber_Bass")
                              : "MiniGame_ScaleClimber";
    m_configFile = ScaleClimberConfigPath(IsBassType());
    m_configPath = m_configFile;
    // These names belong to the score table's columns by position: column 1 holds the best streak
    // and column 2 the level, as SetLocalLeaderboardData prints them.
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "InARow";
    m_defaultTable.columnNames[2] = "Played";
    // The climber's zoom blur spreads wider than the song game's; the
    // chain gets its own back when the game unloads.
    Services().ZoomBlur({MinigameZoomBlurCall::kSpread, false, kBlurSpread});
}

// There are two ways out. While the session's port is still this game's, the fireworks are
// despawned through it. Otherwise the service pointers in the stage, ninja and wall are set to
// null, because member destructors run after this body and would still find the old port in them.
ScaleClimber::~ScaleClimber() {
    // The session takes its port down before it deletes the game: what the
    // game spawned goes with the world, and nothing may reach the old port.
    if (GetMinigameServices() == &Services()) {
        for (std::vector<MinigameEntityId>& list : m_fireworks) {
            for (MinigameEntityId firework : list) Services().DespawnEntity(firework);
        }
    }
    for (std::vector<MinigameEntityId>& list : m_fireworks) list.clear();
    if (GetMinigameServices() != &Services()) {
        if (m_stage != nullptr) m_stage->services = nullptr;
        m_ninja.services = nullptr;
        ScaleClimberWall& wall = GetWall();
        // The wall is reached through GetWall and not owned as a member, so another game may
        // already have given it its own services. It is cleared just when it still points at ours,
        // and the pointer goes first so that Clear finds no port.
        if (wall.services == &Services()) {
            wall.services = nullptr;
            wall.Clear();
        }
    }
}

const char* ScaleClimber::GetScoreKey() {
    return IsBassType() ? "MinigameBassNinja" : "MinigameNinja";
}

// For the guitar this differs from GetScoreKey by an underscore, while for the bass the two are
// equal. The scale scores are loaded under this name, so the two strings are not interchangeable.
const char* ScaleClimber::GetGameTypeName() {
    return IsBassType() ? "MinigameBassNinja" : "Minigame_Ninja";
}

void ScaleClimber::ShowEntity(MinigameEntityId entity, bool shown) {
    if (entity != kNoMinigameEntity) Services().SetEntityVisible(entity, shown);
}

// Builds a fresh view of the game for one selector call. It holds raw pointers to the stage and
// scores and callbacks that capture this, so it must not outlive the game or a replacement of
// m_stage.
ScaleClimberSelector::Scene ScaleClimber::SelectorScene() {
    ScaleClimberSelector::Scene scene;
    scene.services = &Services();
    scene.game = GameEntity();
    scene.movie = UiMovie();
    scene.stage = m_stage.get();
    scene.scores = &m_scaleScores;
    // A missing or empty text group falls back to the group's own name, so the selector has a
    // title even when no messages were loaded.
    const auto title = [this](const char* group) {
        const auto found = m_texts.find(group);
        return found == m_texts.end() || found->second.empty() ? std::string(group)
                                                                : std::string(found->second[0].c_str());
    };
    scene.selectScaleTitle = title("SelectScale");
    scene.showScale = [this](bool withName) { ShowScale(withName); };
    scene.selectKeyTitle = title("SelectKey");
    return scene;
}

// The base result is kept and returned at the end; a failure there does not stop the rest. The
// order matters further down: the stage must exist before the run is built on it, and its table
// before the scale scores are given its scales.
bool ScaleClimber::Init() {
    const bool ok = TQMinigame::Init();
    ITQMinigameServices& s = Services();
    s.GetEntityRefProperty(GameEntity(), cp::kJumpEffect, m_jumpEffect);
    s.GetEntityRefProperty(GameEntity(), cp::kLandingEffect, m_landingEffect);
    for (int i = 0; i < 3; ++i) s.GetEntityRefProperty(GameEntity(), cp::kHudEntities[i], m_hud[i]);
    s.GetEntityRefProperty(GameEntity(), cp::kNinja, m_ninjaEntity);
    s.GetEntityRefProperty(GameEntity(), cp::kSpray, m_sprayEntity);
    s.SetBoolProperty(GameEntity(), ScaleClimberSelector::kListShownProperty, false);
    s.SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    tov::utf8string font;
    s.GetStringProperty(GameEntity(), cp::kFontAsset, font);
    s.InitWorldTexts(font.c_str());
    // Spawns up to five small and five big fireworks ahead of time and parks them off the stage. A
    // failed spawn is skipped, so the lists can be shorter than kFireworks and must be walked by
    // their own size.
    for (int32_t i = 0; i < kFireworks; ++i) {
        for (size_t big = 0; big < 2; ++big) {
            const MinigameEntityId firework = s.SpawnEntity(kFireworkModels[big]);
            if (firework == kNoMinigameEntity) continue;
            s.SetPointProperty(firework, mp::kPosition, kHidden[0], kHidden[1], kHidden[2]);
            m_fireworks[big].push_back(firework);
        }
    }
    for (MinigameEntityId hud : m_hud) ShowEntity(hud, false);
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(GameEntity(), mp::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);

    ScaleClimberWall& wall = GetWall();
    m_stage = std::make_unique<ScaleClimberStage>(&s, wall);
    tov::utf8string text;
    TiXmlDocument document;
    // A file that cannot be read leaves the stage's defaults: the game still
    // loads, with nothing to choose on the selector.
    if (s.ReadTextFile(m_configFile.c_str(), text) &&
        tov::ParseXmlText(document, text.c_str(), m_configFile.c_str())) {
        // The string count makes the reader drop notes on strings the instrument does not have:
        // with 4, strings 0 to 3 remain.
        m_stage->ReadConfig(document, PlaysBass() ? 4 : 6, m_configFile.c_str());
    } else {
        TOV_LOG(tov::kLogErr2, "climber: %s not read, the stage keeps its defaults",
                m_configFile.c_str());
        // An empty table rather than a null one, because the code below and the intro, play and
        // results steps dereference it without a check.
        m_stage->table = std::make_unique<ScaleClimberScaleTable>();
    }
    // This hands over the address of the table's own list. Replacing the table later would need
    // another SetScales call before the scores are used again.
    m_scaleScores.SetScales(&m_stage->table->scales);
    // The base loaded the stored scores before the table had its scales.
    m_scaleScores.Load(GetGameTypeName());
    m_ninja.Init(m_ninjaEntity, m_sprayEntity, kHidden[0], kHidden[1], kHidden[2]);
    wall.Init(&s, GameEntity(), m_stage->GetStageWidth());
    SetTextLayout();
    m_run = std::make_unique<ScaleClimberRun>(*this, *m_stage, m_ninja, wall);
    // ShowScale tests this value against 2 to tell the movie that a bass is shown.
    const int32_t kind = PlaysBass() ? 2 : 1;
    for (size_t string = 0; string < 6; ++string)
        m_run->openNotes[string] = PlaysBass() ? kBassOpen[string] : kGuitarOpen[string];
    m_player.stringCount = PlaysBass() ? 4 : 6;
    m_player.guitarClass = kind;
    m_stage->SetPlayerSettings(&m_player);
    wall.SetScrollSpeed(0.0f);
    wall.SpawnDecorations();
    HudInt("setGameSpeed", 0);
    LoadPlatformNumbers();
    return ok;
}

void ScaleClimber::LoadPlatformNumbers() {
    GetNumberPools().Load(Services());
}

void ScaleClimber::Pause() {
    TQMinigame::Pause();
    Post("Pause_Scaleclimber_music");
    Services().SetWorldTextsPaused(true);
}

void ScaleClimber::Resume() {
    TQMinigame::Resume();
    Services().SetWorldTextsPaused(false);
    if (!IsExiting()) Post("Resume_Scaleclimber_music");
}

// The command name is read first and the stream rewound, so the base class reads the same
// arguments from the start. The state is checked after the base call, which may have changed it.
// Outside the intro, ReturnToIntro is the one command passed on to the selector.
void ScaleClimber::HandleCommand(tov::DataStream* arguments, int32_t player) {
    tov::utf8string command;
    if (arguments != nullptr) {
        arguments->ReadString(command);
        arguments->Seek(0);
    }
    TQMinigame::HandleCommand(arguments, player);
    if (GetState() != kMinigameIntro && command != "ReturnToIntro") return;
    const ScaleClimberSelector::Answer answer =
        m_selector.HandleCommand(SelectorScene(), command.c_str());
    // This can set the flag but not clear it; EnterIntro clears both flags once it has decided
    // whether to keep the selection.
    if (m_selector.returnToIntro) m_returnToIntro = true;
    if (answer == ScaleClimberSelector::kBackToTitle) ChangeState(kMinigameTitle, true);
}

void ScaleClimber::Restart() {
    TQMinigame::Restart();
    ResetStageEntities();
    HideLeaderboards();
    Hud("resetHUD");
}

void ScaleClimber::UpdateHud() {
    TQMinigame::UpdateHud();
    if (m_stage != nullptr) m_stage->UpdatePlatforms(0.0f);
}

// Puts the camera back to its saved home before the base class unloads, and gives back the blur
// spread that the constructor widened.
int32_t ScaleClimber::UnloadSong() {
    if (GetCamera() != nullptr && m_cameraHomeSaved) {
        const MinigameEntityId camera = GetCamera()->GetEntity();
        Services().SetPointProperty(camera, TQMinigameCamera::kPositionProperty, m_cameraHome.x,
                                    m_cameraHome.y, m_cameraHome.z);
        Services().SetPointProperty(camera, TQMinigameCamera::kDirectionProperty,
                                    m_cameraHomeDirection.x, m_cameraHomeDirection.y,
                                    m_cameraHomeDirection.z);
    }
    Services().ZoomBlur({MinigameZoomBlurCall::kSpreadBack, false, 0.0f});
    return TQMinigame::UnloadSong();
}

void ScaleClimber::ResetStageEntities() {
    GetWall().ResetScroll();
    m_ninja.PlaceAtStart();
    // Handles are reset once their entity is gone, so calling this again does not despawn a light
    // twice. It is reached from Restart, ResetPlayVisuals and the end of the results.
    for (MinigameEntityId& light : m_comboLights) {
        if (light != kNoMinigameEntity) Services().DespawnEntity(light);
        light = kNoMinigameEntity;
    }
}

// Brings the screen, scroll, ninja, platforms, lights and combo back to the state before a run. It
// tolerates a missing stage or run, since leaving the game can reach it too. EnterPlay must call
// it before it generates platforms and spawns lights, because both are removed here.
void ScaleClimber::ResetPlayVisuals() {
    HideLeaderboards();
    Hud("resetHUD");
    HudInt("setGameSpeed", 0);
    for (int32_t slot = 0; slot < 64; ++slot) Services().ExpireWorldText(slot);
    GetWall().ResetScroll();
    m_ninja.PlaceAtStart();
    if (m_stage != nullptr) m_stage->Clear();
    ResetStageEntities();
    if (m_run != nullptr) {
        m_run->speedLevel = 1;
        m_run->currentSpeed = m_stage != nullptr ? m_stage->GetSpeed(1) : 1.0f;
    }
    TQMinigame::EndCombo(nullptr, false);
    m_cameraResetRequest = true;
    m_movingTexts.clear();
    m_fadingTexts.clear();
}

// Counts the player back in after a pause, returning true while the count goes on and the base
// class's answer once it ends. Pausing during the start delay takes the other path:
// HideMakeSomeNoise remembers the selection, and m_returnToIntro keeps EnterIntro from clearing
// it.
bool ScaleClimber::UpdateResumeCountDown(bool restart) {
    if (m_run != nullptr && m_run->runState == ScaleClimberRun::kStartDelay) {
        // A pause in the start count-down starts the game again from the
        // selection, with the same scale and key.
        m_returnToIntro = true;
        Services().SetBoolProperty(GameEntity(), mp::kResumeRequest, false);
        HideMakeSomeNoise();
        return TQMinigame::UpdateResumeCountDown(restart);
    }
    if (restart) m_resumeClock = 0.0f;
    // Work is done just when the clock passes a whole second. Going from 0.98 to 1.01 changes was
    // 0 into now 1, which posts the first voice and shows "start3"; 2 shows "start2" and 3 shows
    // "start1".
    const int32_t was = int32_t(m_resumeClock);
    m_resumeClock += Services().GetFrameTime();
    const int32_t now = int32_t(m_resumeClock);
    if (now == was) return true;
    // The resume count gives way when the start count-down is still on screen. The test for more
    // than 3 also keeps now - 1 inside the three voices below, even after a very long frame.
    if (m_startCountDown.onScreen || now > 3) {
        m_resumeClock = 0.0f;
        Hud("playGameCountDown", "stop");
        return TQMinigame::UpdateResumeCountDown(restart);
    }
    static const char* const kVoices[3] = {"PE_VO_10004", "PE_VO_10005", "PE_VO_10006"};
    if (now >= 1) {
        Post(kVoices[now - 1]);
        Hud("playGameCountDown", PrintInt("start%d", 4 - now).c_str());
    }
    return true;
}

// ---- Loading and title.

uint16_t ScaleClimber::UpdateScene(float frameTime) {
    const uint16_t base = BodyUpdateScene(frameTime);
    // A result of 0 means loading has finished, and the stage is then given the player settings
    // again after the first time in Init.
    if (base == 0) m_stage->SetPlayerSettings(&m_player);
    return base;
}

void ScaleClimber::ExitScene() {
    BodyExitScene();
    // The run takes its reference from the lowest open note at the end of loading, and the
    // fireworks are attached to the camera so that they stay in view as the run moves on.
    if (m_run != nullptr) m_run->referenceNote = GetLowestOpenNote();
    for (const std::vector<MinigameEntityId>& list : m_fireworks) {
        for (MinigameEntityId firework : list) AddCameraFollower(firework);
    }
}

void ScaleClimber::EnterTitle() {
    BodyEnterTitle();
    Hud("hideScaleSelector");
    Hud("showTitleScreen", "WIN32");
    Post("Play_scaleclimber_title_new");
    Hud("HideMakeSomeNoise");
    ClearFretboard();
    if (GetCamera() != nullptr && m_cameraHomeSaved) {
        GetCamera()->MoveTo(m_cameraHome);
        GetCamera()->SetRotation(m_cameraHomeDirection);
    }
}

// Returns 1 to stay, 0 once the player has been heard and 3 when the title has been idle too long.
// The idle clock also runs while the movie is not ready, but the noise meter is consulted only
// after the movie reports that it is.
uint16_t ScaleClimber::UpdateTitle(float frameTime) {
    if (m_idleTime > GetTuningValue(kTitleTimeoutSlot)) {
        m_idleTime = 0.0f;
        SetMakeSomeNoiseCover(true);
        return 3;
    }
    m_idleTime += frameTime;
    bool ready = false;
    Services().GetBoolProperty(UiMovie(), mp::kTitleReady, ready);
    if (ready) {
        ApplyGameTone(true);
        if (UpdateTitleNoiseMeter(frameTime, true)) {
            m_idleTime = 0.0f;
            SetMakeSomeNoiseCover(false);
            Hud("HideMakeSomeNoise");
            return 0;
        }
    }
    return 1;
}

// Besides dropping scale and key, this restarts the platform numbering: EnterPlay looks up the
// first platform by id 0.
void ScaleClimber::ClearSelection() {
    if (m_stage == nullptr || m_stage->table == nullptr) return;
    ScaleClimberScaleTable& table = *m_stage->table;
    table.selectedScale = -1;
    table.selectedKey = -1;
    table.step = 1;
    table.nextPlatformId = 0;
}

void ScaleClimber::ExitTitle() {
    BodyExitTitle();
    ClearSelection();
    ClearFretboard();
}

// ---- The scale selection.

void ScaleClimber::EnterIntro() {
    BodyEnterIntro();
    MutePlayerInput();
    if (m_messagesDocument != nullptr) {
        // The messages are read into a copy, so a read that yields nothing leaves the texts loaded
        // earlier in place.
        TQMinigameMessageTable table = m_texts;
        if (m_messagesDocument->ReadMessageTable(table) > 0) m_texts = std::move(table);
    }
    m_endTimer = kEndSeconds;
    m_startCountDown = {};
    SetBestStreak(0);
    TQMinigame::EndCombo(nullptr, false);
    MinigameEntityId camera = kNoMinigameEntity;
    // Whether each value could be read is kept beside it, so that a failed read can be told from a
    // genuine 0.
    if (Services().GetEntityRefProperty(GameEntity(), mp::kSceneCamera, camera)) {
        m_savedCameraHas[0] = Services().GetFloatProperty(camera, cp::kCameraNear, m_savedCamera[0]);
        m_savedCameraHas[1] = Services().GetFloatProperty(camera, cp::kCameraFar, m_savedCamera[1]);
    }
    // A fresh visit starts without a selection. Coming back from a paused start keeps scale and
    // key, and attract play picks its own below. The flag must be tested before the next line
    // clears it.
    if (!m_returnToIntro && !IsAttractPlay()) ClearSelection();
    m_returnToIntro = false;
    m_selector.returnToIntro = false;
    const ScaleClimberSelector::Scene scene = SelectorScene();
    if (IsAttractPlay()) {
        if (m_selector.PickAtRandom(scene)) {
            ShowScale(true);
            Hud("ShowMakeSomeNoise");
        }
    } else {
        m_selector.Enter(scene);
        ShowScale(false);
    }
}

// Returns 1 while the player is still choosing, 2 when attract play found nothing to play and 0
// when the run can start. On the way out it prepares the run's notes and starts the music.
uint16_t ScaleClimber::UpdateIntro(float frameTime) {
    // Attract play without scales or keys has nothing to play: back to the
    // title rather than divide by an empty table.
    if (IsAttractPlay() && !(m_selector.scaleChosen && m_selector.keyChosen)) return 2;
    if (m_selector.Step(SelectorScene()) != 0) return 1;
    m_run->validNotes = m_stage->GetSelectedNotes();
    const int32_t offset = m_stage->table->SelectedKeyOffset();
    // Turns frets relative to the key into frets on the neck: fret 5 with offset 2 becomes 7. Fret
    // 1 with offset -3 would be -2, which wraps to 65534 in an unsigned 16-bit value, so it is
    // held at 0.
    for (ScaleClimberNote& note : m_run->validNotes)
        note.fret = uint16_t(std::max(0, int32_t(note.fret) + offset));
    m_endTimer -= frameTime;
    Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    if (IsAttractPlay() && UpdateNoiseMeter(frameTime, true)) HideMakeSomeNoise();
    ResetNoiseCounters();
    if (!IsAttractPlay()) {
        // The key parameter is set before the start event, so the music begins in the chosen key.
        Services().SetRtpc("ScaleClimber_Key", KeyParameter(offset));
        Post("Play_Scaleclimber_music");
    }
    return 0;
}

// ---- Play.

void ScaleClimber::EnterPlay() {
    // Prepares a run in a fixed order: clear what the last one left, restart the platform
    // sequence, generate the first platforms, then place the ninja on the first of them. Attract
    // play goes the same way, but without the achievement, player input and the bonus from other
    // scales.
    BodyEnterPlay();
    if (!IsAttractPlay()) {
        Services().UnlockAchievement(0, kPlayAchievement);
        UnmutePlayerInput();
    }
    ResetPlayVisuals();
    m_comboThreshold = kComboThreshold;
    Hud("removeTargetScores");
    const int32_t selected = m_stage->GetSelectedScale();
    // The best scores of the other scales, cut to the 32-bit maximum. UpdateFrameHud adds the
    // running score to this when it checks the achievement mark.
    m_bonusTotal = IsAttractPlay() ? 0 : int32_t(std::min<int64_t>(m_scaleScores.OtherBests(selected),
                                                                   INT32_MAX));
    m_resultsDone = false;
    m_speedOfLevel1 = m_stage->GetSpeed(1);
    m_timeTotal = m_timeLeft = m_stage->GetGameTime();
    m_timeVoiceOvers = {};
    ResetCameraForPlay();
    ScaleClimberRun& run = *m_run;
    run.timeUp = run.autoRun = run.endOfScale = false;
    run.speedLevel = 1;
    run.currentSpeed = m_speedOfLevel1;
    run.jumps = 0;
    ScaleClimberWall& wall = GetWall();
    wall.SetScrollSpeed(run.currentSpeed);
    // The sequence must restart before the three GenerateNext calls, or numbering would go on from
    // the previous run and the lookup of id 0 below would find nothing.
    m_stage->table->RestartSequence();
    for (int i = 0; i < 3; ++i) m_stage->GenerateNext();
    m_ninja.level = 1;
    // The start corner is raised by the first platform's height in cells: a height of 2 lifts the
    // ninja by two cell sizes. Without a platform it starts at the corner itself.
    const ClimberPoint start = wall.StartCorner();
    const ScaleClimberPlatform* first = m_stage->FindPlatformById(0);
    const float height = first != nullptr ? float(first->desc.z) : 0.0f;
    m_ninja.SetPosition(start.x, start.y, start.z + wall.CellSize() * height);
    m_ninja.SetVisible(true);
    m_stage->SetLevel(run.speedLevel);
    for (MinigameEntityId& light : m_comboLights) {
        // ResetPlayVisuals despawned the old lights above, so these handles are free to be
        // overwritten. A failed spawn leaves the handle at none, which ShowEntity and
        // ResetStageEntities skip.
        light = Services().SpawnEntity("TQGame_ComboLight");
        if (light != kNoMinigameEntity) {
            Services().SetPointProperty(light, mp::kPosition, kHidden[0], kHidden[1], kHidden[2]);
            ShowEntity(light, false);
        }
    }
    TQMinigame::EndCombo(nullptr, false);
    // With -1 here the run enters kReset from no state at all, not from the one in which the last
    // run ended.
    run.runState = -1;
    run.SetRunState(ScaleClimberRun::kReset);
    m_fireworkTimer = 1.0f;
    m_fireworkCounter = 0;
    m_bigFireworks = false;
    m_newHighScore = false;
    m_textStop = false;
    Services().SetBoolProperty(UiMovie(), cp::kSongStarted, true);
    run.currentPlatform = -1;
    run.timeFrozen = false;
    m_level = 1;
    m_shownSpeed = -1;
    m_lastFrameId = -1;
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    HudInt("setGameSpeed", run.speedLevel);
    m_targetsEnabled = true;
    m_startCountDownOn = true;
    m_startCountDown = {};
    // When the spin values are complete, the judge's queue is emptied and a first play step with
    // no elapsed time runs at once. Its return value is not used; otherwise the first step comes
    // with the next update.
    if (ReadFinalRotate()) {
        m_run->judge.ClearQueue();
        UpdatePlay(0.0f);
    }
}

// Reads the closing spin's values anew at the start of each play. False means that the file, a
// section or a key is missing; values stored before the missing key stay. True says that the three
// keys are present, not that each was a usable number.
bool ScaleClimber::ReadFinalRotate() {
    tov::utf8string text;
    TiXmlDocument document;
    if (!Services().ReadTextFile(m_configFile.c_str(), text) ||
        !tov::ParseXmlText(document, text.c_str(), m_configFile.c_str())) {
        return false;
    }
    const TiXmlElement* root = document.FirstChildElement("ReredAderez");
    const TiXmlElement* config = root != nullptr ? root->FirstChildElement("GameConfig") : nullptr;
    if (config == nullptr) return false;
    // Each key only when the one before it is there; a value that is not a
    // finite number keeps the spin's previous value.
    static const char* const kKeys[3] = {"FinalRotateT1", "FinalRotateA1", "CameraRotateSpeedFactor"};
    // Parallel to kKeys, so an entry added to one needs its partner at the same position in the
    // other.
    float* const fields[3] = {&m_spin.t1, &m_spin.a1, &m_spin.speedFactor};
    for (size_t i = 0; i < 3; ++i) {
        const TiXmlElement* key = config->FirstChildElement(kKeys[i]);
        const char* value = key != nullptr ? key->GetText() : nullptr;
        if (value == nullptr) return false;
        float read = 0.0f;
        if (!minigames::ReadFiniteFloat(value, read)) {
            TOV_LOG(tov::kLogErr2, "climber: %s \"%s\" is no number; the spin keeps %g", kKeys[i],
                    value, double(*fields[i]));
            continue;
        }
        *fields[i] = read;
    }
    return true;
}

int32_t ScaleClimber::HeardNote() {
    // The newest note the detector found since the last frame.
    return FindRecentNote(m_lastFrameId);
}

// Lets held inputs stand in for played notes by writing the judge's target and decision. It does
// nothing unless the setting is on, and it runs before JudgeInput so that the judge sees the
// result in the same frame.
void ScaleClimber::ReadCheatKeys() {
    if (!Services().GetBoolSetting("TQ.Minigames.EnableCheatPlay", false)) return;
    ScaleClimberRun& run = *m_run;
    ScaleClimberJudge& judge = run.judge;
    const std::vector<int32_t>& candidates = run.candidates;
    const auto pick = [&](bool second) {
        if (candidates.empty()) return;
        // The second candidate is used when there is one; with a single candidate both choices
        // lead to the same platform.
        judge.target = candidates[second && candidates.size() > 1 ? 1 : 0];
        judge.decision = ScaleClimberJudge::kJump;
    };
    const auto wrong = [&] {
        judge.target = -1;
        judge.decision = ScaleClimberJudge::kWrongNote;
    };
    // These four tests are independent, so when several inputs are held the later one overrides
    // the decision. The chain after them takes its first match.
    if (IsCheatInputHeld(6, 0)) pick(false);
    if (IsCheatInputHeld(7, 0)) wrong();
    if (IsCheatInputHeld(4, 0)) judge.decision = ScaleClimberJudge::kScaleNote;
    if (IsCheatInputHeld(5, 0)) pick(true);
    if (IsCheatInputHeld(0, 122)) {
        Restore();
    } else if (IsCheatInputHeld(0, 121) && !candidates.empty()) {
        pick(false);
    } else if (IsCheatInputHeld(0, 126)) {
        wrong();
    } else if (IsCheatInputHeld(0, 124)) {
        pick(true);
    } else if (IsCheatInputHeld(0, 123)) {
        judge.decision = ScaleClimberJudge::kScaleNote;
    }
}

// One frame of play. It returns 1 to go on, 0 when time is up and the run has reached the end of
// the scale, and 3 when attract play has been idle for too long. The clock is settled first, then
// the run moves, and input is judged last against the updated run.
uint16_t ScaleClimber::UpdatePlay(float frameTime) {
    BodyUpdatePlay(frameTime);
    ScaleClimberRun& run = *m_run;
    UpdateCamera(frameTime);
    if (run.idleTime >= 5.0f) {
        ShowIdleMessage(GetScore() < 1);
        run.idleTime = 0.0f;
    }
    const float before = m_timeLeft;
    m_inPlay = true;
    if (!run.timeFrozen) m_timeLeft -= frameTime;
    UpdateZoomBlur(frameTime);
    // Flags a new whole second for UpdateFrameHud: going from 10.01 to 9.99 changes the floor from
    // 10 to 9. Nothing is flagged below zero, so the HUD does not show a negative time.
    if (m_timeLeft >= 0.0f && std::floor(m_timeLeft) != std::floor(before)) m_secondChanged = true;
    Services().SetRtpc("scaleclimber_music_stage",
                       climber::MusicStage(run.speedLevel, run.runState == ScaleClimberRun::kEndOfScale));
    int32_t voices = 0;
    const auto lines = m_timeVoiceOvers.Update(m_timeLeft, voices);
    for (int32_t i = 0; i < voices; ++i) Post(lines[size_t(i)]);
    if (m_timeLeft < 0.0f) {
        // This block runs once per play. Setting autoRun also ends scoring, as OnLanding returns
        // early while it is on.
        if (!run.timeUp) {
            run.timeUp = true;
            run.autoRun = true;
            StartEndSpin();
            ShowEntity(m_hud[0], false);
        }
        // The clock stops here, but the run continues by itself until it reaches the end of the
        // scale, and only then does play end.
        run.timeFrozen = true;
        if (run.endOfScale) return 0;
    }
    run.UpdateRun(frameTime);
    FollowStage();
    MoveComboLights(frameTime);
    UpdateFloatingTexts(frameTime);
    UpdateFadingTexts(frameTime);
    ReadCheatKeys();
    // Attract play passes -1 for no note, and the judge is told separately that nobody is playing.
    const int32_t heard = IsAttractPlay() ? -1 : HeardNote();
    run.JudgeInput(heard, IsAttractPlay());
    CallGameBehavior("OnSongUpdate");
    if (!IsAttractPlay()) return 1;
    m_idleTime += frameTime;
    const float boardsAt = GetTuningValue(kAttractBoardsSlot);
    // If the two slots held 30 and 15 seconds, the leaderboards would appear after 30 idle seconds
    // and attract play would end after 45.
    if (m_idleTime > boardsAt && !AreLeaderboardsShown()) ShowLeaderboards(nullptr);
    int32_t view = 0;
    if (AreLeaderboardsShown() && Services().GetIntProperty(GameEntity(), mp::kViewSwitch, view) &&
        view != 0) {
        SwitchLeaderboardView(true);
        Services().SetIntProperty(GameEntity(), mp::kViewSwitch, 0);
        // Switching the view sets the idle clock back to the moment the boards appeared, so the
        // viewer gets the full return time again.
        m_idleTime = boardsAt;
    }
    if (UpdateNoiseMeter(frameTime, true)) HideMakeSomeNoise();
    if (m_idleTime > boardsAt + GetTuningValue(kAttractReturnSlot)) {
        m_idleTime = 0.0f;
        ResetNoiseCounters();
        Post(m_stopMusicEvent.c_str());
        Hud("HideMakeSomeNoiseMeter");
        return 3;
    }
    return 1;
}


void ScaleClimber::ExitPlay() {
    Services().SetRtpc("scaleclimber_music_stage", 0.0f);
    m_targetsEnabled = false;
    // Attract play hands the camera back at once. After a real play it stays where it is, because
    // UpdateResults goes on moving it with the stage.
    if (IsAttractPlay() && GetCamera() != nullptr && m_cameraHomeSaved) {
        GetCamera()->MoveTo(m_cameraHome);
        GetCamera()->SetRotation(m_cameraHomeDirection);
    }
    BodyExitPlay();
    ResetZoomBlur(false);
}

// ---- What the run asks of the game.

void ScaleClimber::PostSound(const char* name) {
    Post(name);
}


// Plays out what the current count-down step asks for; one step can carry a voice, a message and a
// HUD text together. The result tells the run whether the count has finished.
bool ScaleClimber::RunStartCountDown(float dt) {
    const climber::StartCountDown::Step step = m_startCountDown.Run(dt);
    if (step.voiceOver != nullptr) Post(step.voiceOver);
    if (step.gameStartMessage) ShowMessage(0);
    if (!step.hud.empty()) Hud("playGameCountDown", step.hud.c_str());
    if (step.done) m_startCountDownOn = false;
    return step.done;
}

void ScaleClimber::OnGo() {
    SetScoreBarActive(true);
}

void ScaleClimber::OnSpeedLevel(int32_t level, bool raised) {
    HudInt("setGameSpeed", level);
    if (!raised) {
        ShowEntity(m_hud[0], false);
        return;
    }
    Hud("playSpeedEffect", "increase");
    if (const char* voice = climber::SpeedVoiceOver(level)) Post(voice);
    // The effect comes on at the moment level 11 is reached and stays for higher levels. A call
    // that is not a raise hides it, and so does the end of the time.
    if (level == 11) ShowEntity(m_hud[0], true);
}

// The landing effect shows in the automatic run as well, but points, combo number and messages
// stop once time is up or the leaderboards cover the stage.
void ScaleClimber::OnLanding(const ScaleClimberPlatform& target) {
    ShowEntity(m_hud[2], true);
    if (m_run->autoRun || AreLeaderboardsShown()) return;
    const climber::LandingAward award = climber::ScoreLanding(
        int32_t(target.desc.step), m_run->speedLevel, !ScaleClimberStage::IsLongPlatform(target));
    AddPoints(award.points);
    m_scoreText = award.scoreText.c_str();
    m_multiplierText = award.multiplierText.c_str();
    ShowComboNumber();
    const int32_t kind = climber::HitMessageKind(GetCombo(), m_stage->tuning.messageInterval);
    if (kind != 0) ShowMessage(kind);
}

void ScaleClimber::EndCombo() {
    TQMinigame::EndCombo(nullptr, true);
}

bool ScaleClimber::OnEndOfScale() {
    const int32_t target = GetBestScore();
    // Equalling the best score is enough for the big fireworks, while a new high score has to beat
    // it: 500 against 500 gives the first but not the second.
    m_bigFireworks = GetScore() >= target;
    m_newHighScore = !IsAttractPlay() && GetScore() > target;
    return m_bigFireworks;
}

void ScaleClimber::Restore() {
    if (m_run != nullptr) m_run->Restore();
}

// ---- Results and leaderboards.

void ScaleClimber::EnterResults() {
    MutePlayerInput();
    m_endTimer = kEndSeconds;
    BodyEnterResults();
    const int32_t selected = m_stage->GetSelectedScale();
    const ScaleClimberScale* scale = m_stage->table->SelectedScale();
    // The round's score and streak must be read here, before the totals replace them below. From
    // then on GetScore returns the total, and that is what the tables and the record receive. A
    // negative score is raised to 0 so that the unsigned cast cannot wrap.
    const ScaleClimberScaleScores::Totals totals = m_scaleScores.UpdateScaleBests(
        selected, scale != nullptr ? scale->name : tov::utf8string(), uint32_t(std::max(0, GetScore())),
        GetBestStreak());
    SetScore(totals.score);
    SetBestStreak(totals.bestCombo);
    m_level = totals.level;
    // Stops the achievement check in UpdateFrameHud. The score is now the total, and adding
    // m_bonusTotal to it again would count the other scales twice.
    m_resultsDone = true;
    SetRoundResult(totals.score, totals.level, totals.bestCombo);
    InsertLoadedScore(totals.score, totals.level, totals.bestCombo);
    InsertLocalHighScore(totals.score, totals.level, totals.bestCombo);
    RecordScore();
}

// The stage, camera and blur keep running behind the fireworks until the end timer set in
// EnterResults falls below zero.
uint16_t ScaleClimber::UpdateResults(float frameTime) {
    UpdateFireworks(frameTime);
    m_run->UpdateStage(frameTime);
    UpdateCamera(frameTime);
    UpdateZoomBlur(frameTime);
    m_endTimer -= frameTime;
    if (m_endTimer < 0.0f) {
        ResetStageEntities();
        return 0;
    }
    return 1;
}

void ScaleClimber::ExitResults() {
    ResetPlayVisuals();
    Hud("hideScoreTable");
}

void ScaleClimber::EnterLeaderboards() {
    BodyEnterLeaderboards();
    m_idleTime = 0.0f;
    Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    ResetNoiseCounters();
}

uint16_t ScaleClimber::UpdateLeaderboards(float frameTime) {
    BodyUpdateLeaderboards(frameTime);
    // EnterLeaderboards sets the idle time to 0, so the boards open on the first update that finds
    // it above 0. The time is then cleared again, which gives them their full display time.
    if (m_idleTime > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetNoiseCounters();
        m_idleTime = 0.0f;
        ShowLeaderboards(nullptr);
    }
    if (AreLeaderboardsShown() && m_idleTime > GetTuningValue(kBoardsTimeSlot)) {
        ResetNoiseCounters();
        return 0;
    }
    return 1;
}

void ScaleClimber::ExitLeaderboards() {
    Post(m_stopMusicEvent.c_str());
    Restart();
    m_idleTime = 0.0f;
}

bool ScaleClimber::HideMakeSomeNoise() {
    if (m_stage != nullptr && m_stage->table != nullptr) {
        // The selection is remembered before anything is reset, so the selector can offer the same
        // scale and key again.
        m_selector.rememberedScale = m_stage->table->selectedScale;
        m_selector.rememberedKey = m_stage->table->selectedKey;
    }
    ResetPlayVisuals();
    const bool hidden = TQMinigame::HideMakeSomeNoise();
    // The voices and music are silenced just when the base class reports that it hid the prompt.
    if (hidden) {
        Post("Stop_VO");
        Post("Stop_Minigames");
        Post(m_stopMusicEvent.c_str());
    }
    return hidden;
}

void ScaleClimber::ResetTitleScreen() {
    Post(m_stopMusicEvent.c_str());
    Hud("hideTitleScreen");
    Hud("hideScoreTable");
    ResetPlayVisuals();
    // Counterpart of the SpawnDecorations call in Init.
    GetWall().RemoveDecorations();
    TQMinigame::ResetTitleScreen();
    Services().SetWorldTextsPaused(false);
    Services().InitWorldTexts("");
}

// ---- The frame HUD and the targets.

void ScaleClimber::UpdateFrameHud() {
    RefreshScore();
    // The mark doubles as a latch: once the reward is granted it is set to the largest int32,
    // which this test excludes. The sum is taken in 64 bits because the bonus alone can already be
    // the 32-bit maximum.
    const int32_t mark = GetAchievementScore();
    if (!IsAttractPlay() && !m_resultsDone && mark > 0 &&
        mark != std::numeric_limits<int32_t>::max() &&
        int64_t(m_bonusTotal) + GetScore() >= int64_t(mark)) {
        Services().UnlockAchievement(0, kScoreAchievement);
        Services().GrantRewardPreset(kRewardPreset, 0);
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (m_secondChanged) {
        // With 5.3 seconds left n is 5, which turns the timer red, posts the voice for 5 and shows
        // the digit. From 10 down the warning effect plays as well.
        const int32_t n = int32_t(std::floor(m_timeLeft));
        HudInt("setGameTime", n);
        Hud("timerColor", n < 6 ? "FF0000" : "FFFF00");
        if (n < 6) {
            if (const char* voice = climber::CountDownVoiceOver(n)) Post(voice);
            if (n >= 0) ShowCountDownDigit(n, 500.0f);
        }
        if (n <= 10) Hud("playTimeEffect", "warning");
        m_secondChanged = false;
        HudInt("scrollScore", GetScore());
    }
    bool allPassed = false;
    // ShowTargetScores fills allPassed, so it has to stand before the test of that value in this
    // condition.
    if (GetState() == kMinigamePlay && ShowTargetScores(allPassed) && allPassed) {
        const auto found = m_texts.find("NewHighScoreCondition1");
        if (found != m_texts.end() && !found->second.empty()) {
            Hud("PopMsg",
                found->second[size_t(tov::CRand()) % found->second.size()].c_str());
        }
    }
}

void ScaleClimber::PlayComboVoiceOver(int32_t combo) {
    // A combo of 40 or less stays silent; 41 is the first to reach the base class's voices.
    if (combo > 40) TQMinigame::PlayComboVoiceOver(combo);
}

int32_t ScaleClimber::GetBestScore() {
    const int32_t selected = m_stage != nullptr ? m_stage->GetSelectedScale() : -1;
    // Row 9 is the top of the loaded table: rows run from the lowest score upwards, so rank 1 is
    // row 10 - 1 = 9.
    return climber::BestScore(GetLoadedTable().Score(9), m_scaleScores.OtherBests(selected));
}

int32_t ScaleClimber::FindTargetScore(int32_t score) {
    std::array<int32_t, 10> local{};
    for (size_t i = 0; i < local.size(); ++i) local[i] = GetLoadedTable().Score(int32_t(i));
    const int32_t selected = m_stage != nullptr ? m_stage->GetSelectedScale() : -1;
    int32_t lower = 0;
    int32_t upper = 0;
    const int32_t found = climber::FindTargetScore(score, local, m_scaleScores.OtherBests(selected),
                                                   lower, upper);
    // A result of -2 leaves the target bounds as they were.
    if (found != -2) SetTargetBounds(lower, upper);
    return found;
}

void ScaleClimber::SetLocalLeaderboardData() {
    const tov::utf8string last = m_scaleScores.lastPlayedName.empty()
                                     ? Services().Localize("$[18755]None")
                                     : m_scaleScores.lastPlayedName;
    HudList("SetLeadBoardLastPlayed",
            {"true", last,
             FormatScore(int32_t(std::min<uint32_t>(m_scaleScores.lastPlayedScore, INT32_MAX)))});
    std::vector<tov::utf8string> rows;
    // Five cells for the player's own line and five for each of the ten ranks make 55.
    rows.reserve(55);
    if (IsAttractPlay() || !IsResultAvailable()) {
        // Five empty cells take the place of the player's line, so the ranks keep their positions
        // in the list sent to the movie.
        rows.resize(5);
    } else {
        rows.push_back(PrintInt("%d", GetLocalRank()).c_str());
        rows.push_back(FormatScore(GetScore()));
        rows.push_back(PlayerName());
        rows.push_back(PrintInt("%d", m_level).c_str());
        rows.push_back(PrintInt("%d", GetBestStreak()).c_str());
    }
    const TQMinigameScoreTable& table = GetWorkingTable();
    for (int32_t rank = 1; rank <= 10; ++rank) {
        const int32_t row = 10 - rank;
        rows.push_back(PrintInt("%d", rank).c_str());
        rows.push_back(FormatScore(table.Score(row)));
        rows.push_back(table.names[size_t(row)]);
        rows.push_back(PrintInt("%d/11", table.columns[2][size_t(row)]).c_str());
        rows.push_back(PrintInt("%d", table.columns[1][size_t(row)]).c_str());
    }
    HudList("SetLocalLeadBoardDatas", rows);
}

// ---- The headless player's hints.

std::string ScaleClimber::GetSelectorHint(int32_t scale, int32_t key) const {
    // Gives the command that would make the next choice, or an empty string while the list for it
    // is not built. Scale and key share one command: index 2 gives "OnScaleSelect:2" for whichever
    // is being chosen, and the scale comes first.
    if (GetState() != kMinigameIntro || m_stage == nullptr) return "";
    if (!m_selector.scaleChosen) {
        if (!m_selector.scaleListBuilt) return "";
        return "OnScaleSelect:" + std::to_string(scale);
    }
    if (!m_selector.keyChosen && m_selector.keyListBuilt) return "OnScaleSelect:" + std::to_string(key);
    return "";
}

// Gives the note that would reach the first candidate platform, or -1 while the run is not
// listening or has no candidate. String 2 at fret 4 on the guitar is 50 + 4 = 54. A string above 5
// is refused because it would index past the six open notes.
int32_t ScaleClimber::GetPlayHint() const {
    if (m_run == nullptr || m_stage == nullptr || !m_run->listening || m_run->candidates.empty())
        return -1;
    const ScaleClimberPlatform* platform = m_stage->FindPlatformById(m_run->candidates[0]);
    if (platform == nullptr || platform->desc.string > 5) return -1;
    return m_run->openNotes[platform->desc.string] + int32_t(platform->desc.fret);
}
