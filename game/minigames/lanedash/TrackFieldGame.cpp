// The lane dash.
#include "game/minigames/lanedash/TrackFieldGame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "game/minigames/framework/MinigameKeys.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"

namespace tp = trackfield_property;
namespace mp = minigame_property;

namespace {

// Both slots are read through GetTuningValue and measured on m_coverTimer during attract play. The
// second value is counted from the first: with 10 and 15 the leaderboards come up after 10 seconds
// and the attract run ends after 25.
constexpr int32_t kAttractBoardsSlot = 20;
constexpr int32_t kAttractReturnSlot = 21;
// Seconds that m_endTimer counts down from, so the marks in UpdateGameOver are times left: slowing
// down ends at 14.6 (2 seconds in), the celebration starts at 14.0 (2.6 in), its sound at 13.0 and
// the score table at 12.0. A change here shifts all of these against the start.
constexpr float kEndSequence = 16.6f;
constexpr const char* kLaneUnitModel = "TQGame_TrackField_LaneUnit";
constexpr const char* kLowModel = "TQGame_TrackField_LowObstacle";
constexpr const char* kHighModel = "TQGame_TrackField_HighObstacle";
// Indexed by string, not by lane: GetLaneColour turns the lane into its string first, so a string
// keeps its colour when the lanes are mirrored.
constexpr std::array<std::array<float, 4>, 6> kLaneColours = {{{0.8745f, 0.0f, 0.1373f, 1.0f},
                                                               {0.9765f, 0.8571f, 0.0f, 1.0f},
                                                               {0.0f, 0.6588f, 0.9216f, 1.0f},
                                                               {0.9333f, 0.6118f, 0.0f, 1.0f},
                                                               {0.0902f, 0.9098f, 0.0902f, 1.0f},
                                                               {0.6392f, 0.0f, 1.0f, 1.0f}}};
// SetupTint gives its material, and ApplyTint the colour, to these same node names on every tinted
// entity, so a name added here gets both.
constexpr std::array<const char*, 3> kTintNodes = {"Editable Poly", "Editable Mesh", "Editable Mesh@#0"};
constexpr std::array<const char*, 2> kSpheres = {"Sphere01", "Sphere02"};
// MIDI note numbers of the open strings in standard tuning, lowest string first: 40 is E2 for the
// guitar, 28 is E1 for the bass.
constexpr int32_t kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
constexpr int32_t kBassOpen[4] = {28, 33, 38, 43};

// The format must take exactly one int. The buffer holds 31 characters and a terminator; snprintf
// cuts a longer result instead of writing past it.
std::string Formatted(const char* format, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

//===-- [Construction] ----------------------------------------------------===//

TQTrackFieldVoiceCues::TQTrackFieldVoiceCues() {
    // Fifteen cues, 200 metres apart: PE_VO_12012 at 200 up to PE_VO_12026 at 3000. They must stay
    // in rising order, since Next stops at the first one that lies ahead.
    for (int32_t k = 0; k < 15; ++k) m_cues.push_back({200.0f * float(k + 1), "PE_VO_" + std::to_string(12012 + k)});
}

// Gives at most one cue a call. Below m_nextCue it returns without a search. At 200.4 metres the
// cue at 200 is handed out; the next call finds nothing new up to the one at 400, notes 400 as the
// next distance and is cheap again until then.
bool TQTrackFieldVoiceCues::Next(float metres, std::string& event) {
    if (metres < m_nextCue) return false;
    for (const Cue& cue : m_cues) {
        // A cue landed on exactly is passed too, not skipped.
        if (cue.metres > m_lastPassed && cue.metres <= metres) {
            // The distance run is kept, not the cue's own, so a step that passes two cues at once
            // gives the nearer one and drops the other.
            m_lastPassed = metres;
            event = cue.event;
            return true;
        }
        if (cue.metres > metres) {
            m_nextCue = cue.metres;
            return false;
        }
    }
    // All cues are behind: a distance no ordinary run reaches keeps later calls on the early
    // return.
    m_nextCue = 10000000.0f;
    return false;
}

// Members are initialised in the order the class declares them, not the order written here, so
// m_configFile has to stay declared ahead of the parts that are given its c_str().
TQMinigame_TrackField::TQMinigame_TrackField()
    : m_configFile(TrackFieldConfigPath(m_guitarClass == 2)),
      m_track(Services()),
      m_runner(Services(), m_configFile.c_str()),
      m_mileposts(Services(), m_configFile.c_str(), m_digits),
      m_meteors(Services(), m_configFile.c_str()) {
    m_startMusicEvent = "Play_MST";
    m_stopMusicEvent = "Stop_MST_silence";
    m_toneName = IsBassType() ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_MesaStampede_Bass")
                              : "MiniGame_MesaStampede";
    m_configPath = m_configFile;
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[2] = "Level";
    m_targetsEnabled = true;
    ReadMilepostDigitConfig(Services(), m_configFile.c_str(), m_digits);
    // The callback runs for marker posts and plain posts alike. Both start a meteor shower, with a
    // negative number read as 0, but a marker adds no time to the clock.
    m_mileposts.SetOnScored([this](int32_t number, bool marker) {
        // The camera's tilt picks the side the shower comes from.
        const int32_t side = m_cameraMoveTarget == 6 ? 2 : (m_cameraMoveTarget == 8 ? 1 : 0);
        m_meteors.Spawn(uint32_t(std::max(0, number)), side, GetMetres());
        if (!marker) AddMilepostTime();
    });
    // The first 30 records are low obstacles (kind 1), the rest high ones (kind 2). The rows store
    // an index within the kind, and the pool slot is that index plus 30 for kind 2, so the split
    // must match in CreateObstaclePool, SpawnNextPattern, UpdateRowHighlight and UpdateRows.
    for (size_t i = 0; i < m_pool.size(); ++i) m_pool[i].kind = i < 30 ? 1 : 2;
}

// The session destroys its game after its own services: whatever the game
// spawned was given back when it stopped, and the pools release the rest.
TQMinigame_TrackField::~TQMinigame_TrackField() { StopListeningToLogo(); }

// The flag makes repeated calls harmless: after Stop or UnloadSong has dropped the listeners, the
// destructor's call does nothing and leaves the services alone.
void TQMinigame_TrackField::StopListeningToLogo() {
    if (m_logoListening) {
        Services().ListenForSequenceEnd(m_logo, "Logo", nullptr);
        Services().ListenForTextKey(m_logo, "Logo", "match", nullptr);
    }
    m_logoListening = false;
}

// The logo's listener goes with the rest: a game destroyed with the
// session after its services (a run cut short on the title, the logo
// still playing) then asks nothing of them.
void TQMinigame_TrackField::Stop() {
    StopListeningToLogo();
    ResetPlay();
    m_mileposts.Deactivate();
    TQScoreAttackMinigame::Stop();
}

int32_t TQMinigame_TrackField::UnloadSong() {
    StopListeningToLogo();
    // Obstacles and expected notes are given back before the base unloads the song.
    ResetPlay();
    return TQScoreAttackMinigame::UnloadSong();
}

void TQMinigame_TrackField::ResetPresentation() {
    Post("Stop_MST_silence");
    for (const char* event : {"Stop_MST_title", "Stop_MST_end_good", "Stop_MST_end_normal"}) Post(event);
    Hud("showAllInTitle", "false");
    Hud("hideTitleScreen");
    Hud("hideScoreTable");
    Hud("setDistanceVisible", "false");
    TQScoreAttackMinigame::ResetPresentation();
}

// The guitar's key has no underscore while GetGameTypeName's has one; for the bass the two are
// equal. They go to different users, so one must not be replaced by the other.
const char* TQMinigame_TrackField::GetScoreKey() {
    return IsBassType() ? "MinigameBassTrackField" : "MinigameTrackField";
}

const char* TQMinigame_TrackField::GetGameTypeName() {
    return IsBassType() ? "MinigameBassTrackField" : "Minigame_TrackField";
}

// The property is looked up anew on each call. When the service does not fill it in, the result
// stays kNoMinigameEntity, which callers such as SetupLanes and PrepareStarLights test for.
MinigameEntityId TQMinigame_TrackField::Ref(uint32_t property) const {
    MinigameEntityId entity = kNoMinigameEntity;
    Services().GetEntityRefProperty(GameEntity(), property, entity);
    return entity;
}

// The track, mileposts and meteors each hold their own copy of the hand settings, so a change has
// to go through here to reach them all; the runner gets its copy later, in SetupRunner. Mind the
// argument order: the track takes lane count, left-handed, mirrored, and the meteors take
// mirrored, left-handed, lane count.
void TQMinigame_TrackField::SetPlayerHands(bool leftHanded, bool mirrored) {
    m_leftHanded = leftHanded;
    m_mirrored = mirrored;
    m_track.SetPlayer(GetLaneCount(), leftHanded, mirrored);
    m_mileposts.SetLeftHanded(leftHanded);
    m_meteors.SetPlayer(mirrored, leftHanded, GetLaneCount());
}

// The base's result is what the caller gets, but the set-up below it runs even when that result is
// false.
bool TQMinigame_TrackField::Init() {
    const bool ok = TQScoreAttackMinigame::Init();
    ITQMinigameServices& s = Services();
    SetPlayerHands(s.GetPlayerBoolOption(0, "LeftHandGuitar", false),
                   s.GetPlayerBoolOption(0, "InvertGuitarStrings", false));
    s.SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    tov::utf8string fontAsset;
    s.GetStringProperty(GameEntity(), mp::kWorldTextAsset, fontAsset);
    s.InitWorldTexts(fontAsset.c_str());
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(GameEntity(), mp::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);
    // The game entity's three texture properties fill the track's texture places 0, 4 and 5, in
    // that order. A property that cannot be read leaves the track's own name, and the names have
    // to be set before RequestTextures asks for them.
    const int32_t references[3] = {0, 4, 5};
    for (size_t i = 0; i < 3; ++i) {
        tov::utf8string name;
        if (s.GetStringProperty(GameEntity(), tp::kTextures[i], name)) m_track.SetTextureName(references[i], name.c_str());
    }
    m_track.RequestTextures();
    m_mileposts.SetMarkerEntity(Ref(tp::kMarkerPost));
    m_newHighScore = false;
    SetMakeSomeNoiseCover(true);
    return ok;
}

void TQMinigame_TrackField::Pause() {
    TQScoreAttackMinigame::Pause();
    Post("Pause_MST");
    // The ending's music is chosen by m_newHighScore here, in Resume and in UpdateGameOver. The
    // three have to agree, or a pause would address another piece than the one playing.
    Post(m_newHighScore ? "Pause_MST_end_good" : "Pause_MST_end_normal");
    Services().SetWorldTextsPaused(true);
    Hud("PauseScoreBar");
}

void TQMinigame_TrackField::Resume() {
    TQScoreAttackMinigame::Resume();
    Services().SetWorldTextsPaused(false);
    // While the game is being left, the world texts run on but the music and the score bar stay
    // paused.
    if (IsExiting()) return;
    Post("Resume_MST");
    Post(m_newHighScore ? "Resume_MST_end_good" : "Resume_MST_end_normal");
    Hud("ResumeScoreBar");
}

// The middle between two neighbouring points. EnterTitle sets the points 10 apart along y, so
// Anchor(2).y is (20 + 30) / 2 = 25 and Anchor(8).y is 85. Clamping k to 25 keeps the second index
// at 26 or less, so m_points needs at least 27 entries.
TQTrackFieldPoint TQMinigame_TrackField::Anchor(int32_t k) const {
    const TQTrackFieldPoint& a = m_points[size_t(std::clamp(k, 0, 25))];
    const TQTrackFieldPoint& b = m_points[size_t(std::clamp(k, 0, 25) + 1)];
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

// A grid is 5 units long, so with 4 grids to the metre a metre is 20 units and a distance of 2000
// units reads 100 metres. The divisor relies on gridsPerMeter staying above 0.
float TQMinigame_TrackField::GetMetres() const {
    return m_gridDistance / (float(m_config.gridsPerMeter) * 5.0f);
}

// Its own inverse, so it serves for string to lane and for lane to string: with six mirrored lanes
// 0 gives 5 and 5 gives 0. The range is not checked: -1 gives 6 there.
int32_t TQMinigame_TrackField::LaneOfString(int32_t string) const {
    return m_mirrored ? GetLaneCount() - 1 - string : string;
}

int32_t TQMinigame_TrackField::MirrorLane(int32_t lane) const {
    return LaneOfString(lane);
}

// The check goes by the lane count, so that count must not be above 4 for a bass, whose table has
// four entries.
int32_t TQMinigame_TrackField::GetOpenNote(int32_t string) const {
    if (string < 0 || string >= GetLaneCount()) return -1;
    return IsBassType() ? kBassOpen[string] : kGuitarOpen[string];
}

//===-- [Screens] ---------------------------------------------------------===//

void TQMinigame_TrackField::RefreshPicture() {
    // Speeds are kept positive and the hand gives the direction: a left-handed player's track
    // scrolls with a negative speed. The updates below take a frame time of 0, so they pass the
    // present state on without moving the game along.
    m_track.SetScrollSpeed(m_leftHanded ? -m_runner.GetSpeed() : m_runner.GetSpeed());
    m_runner.Update(0.0f);
    m_track.SetRunnerPosition(m_runner.GetPosition());
    m_track.Update(0.0f);
}

uint16_t TQMinigame_TrackField::UpdatePrepare(float frameTime) {
    const uint16_t result = TQScoreAttackMinigame::UpdatePrepare(frameTime);
    // Nothing is read until the base has finished preparing and returns 0. The state methods share
    // this convention: 0 ends the state, 1 stays in it, and the timeouts of the title and of
    // attract play return 3.
    if (result != 0) return result;
    m_config.Load(Services(), m_configFile.c_str());
    TQTrackFieldPoint runner;
    Services().GetPointProperty(Ref(tp::kRunner), tp::kPosition, runner.x, runner.y, runner.z);
    m_mileposts.Start(runner);
    m_meteors.SetPlayer(m_mirrored, m_leftHanded, GetLaneCount());
    m_meteors.Load();
    SetupTint();
    return 0;
}

void TQMinigame_TrackField::EnterTitle() {
    // The camera and sky go back to their saved places first. Before the first intro nothing has
    // been saved, and the call returns at once.
    ResetSceneVisuals();
    TQScoreAttackMinigame::EnterTitle();
    Hud("showAllInTitle", "false");
    Hud("setDistanceVisible", "false");
    // The points behind Anchor: every later placement of the track, the runner and the hint texts
    // is derived from them, so they must be set before EnterIntro runs SetupLanes and SetupRunner.
    for (size_t i = 0; i < m_points.size(); ++i) m_points[i] = {0.0f, 10.0f * float(i), 0.0f};
    Services().HideNoteway();
    HideEndCelebrations();
    // The title screen comes up at the logo's "match" key (or a skip); the
    // logo goes at its sequence's end.
    StopListeningToLogo();
    // Kept as a member so that StopListeningToLogo and EndLogo address the very entity the
    // listeners were set on.
    m_logo = Ref(tp::kLogo);
    m_logoListener.Clear();
    m_logoListening = Services().ListenForTextKey(m_logo, "Logo", "match", &m_logoListener);
    // The call stands to the left of && so that it is made even when the first one failed. The
    // flag holds only if both succeeded; otherwise the title screen is put up below without
    // waiting.
    m_logoListening = Services().ListenForSequenceEnd(m_logo, "Logo", &m_logoListener) && m_logoListening;
    Services().SetEntityVisible(m_logo, true);
    Services().PlaySequence(m_logo, "Logo", 1.0f);
    m_logoShown = true;
    const MinigameEntityId sky = Ref(tp::kSky);
    Services().ResetAnimation(sky);
    Services().RestartAnimation(sky);
    for (const char* event : {"Stop_MST_title", "Stop_MST_end_good", "Stop_MST_end_normal", "Play_MST_title"})
        Post(event);
    Hud("HideMakeSomeNoise");
    // Without a logo sequence to wait for, the title screen is up at once.
    if (!m_logoListening) {
        Hud("showTitleScreen", "WIN32");
        EndLogo(false);
    }
}

// Reached in three ways: the sequence ended, the player skipped it, or there was nothing to wait
// for. Only a skip also tells the title screen to cut its own opening short.
void TQMinigame_TrackField::EndLogo(bool skipped) {
    StopListeningToLogo();
    m_logoListener.Clear();
    m_logoShown = false;
    Services().SetEntityVisible(m_logo, false);
    Services().ResetAnimation(m_logo);
    if (skipped) Hud("skipTitleScreen");
}

uint16_t TQMinigame_TrackField::UpdateTitle(float frameTime) {
    TQScoreAttackMinigame::UpdateTitle(frameTime);
    SkyFollowCamera();
    if (m_logoShown) {
        // Read once and used for both tests, so a skip shows the title screen and ends the logo in
        // the same frame, in that order: EndLogo's skipTitleScreen has to find the screen already
        // up.
        const bool skipped = IsSkipPressed();
        if (skipped || m_logoListener.IsMatched()) Hud("showTitleScreen", "WIN32");
        if (skipped || m_logoListener.IsEnded()) EndLogo(skipped);
    }
    if (m_coverTimer > GetTuningValue(kTitleTimeoutSlot)) {
        Hud("HideCountDownNumber");
        // The title, attract play and the results all measure with this one timer, so whoever
        // leaves on it sets it back to 0 for the next.
        m_coverTimer = 0.0f;
        SetMakeSomeNoiseCover(true);
        return 3;
    }
    m_coverTimer += frameTime;
    bool meterOn = false;
    // The tests run from left to right: the noise meter is not updated until the movie's property
    // could be read and is true.
    if (Services().GetBoolProperty(UiMovie(), mp::kTitleReady, meterOn) && meterOn &&
        UpdateTitleNoiseMeter(frameTime, false)) {
        m_coverTimer = 0.0f;
        SetMakeSomeNoiseCover(false);
        Hud("HideMakeSomeNoiseMeter");
        return 0;
    }
    return 1;
}

void TQMinigame_TrackField::EnterIntro() {
    TQScoreAttackMinigame::EnterIntro();
    ITQMinigameServices& s = Services();
    m_config.Load(s, m_configFile.c_str());
    HideEndCelebrations();
    // Gives back whatever the last run still holds before SetupLanes and SetupRunner build the new
    // one; called after them it would clear the fresh track and shut the runner down.
    ResetPlay();
    Hud("displayBonusScore", "reset");
    Hud("setDistanceVisible", "true");
    Hud("setAndPlayDistance", "0");
    if (m_messagesDocument != nullptr) {
        TQMinigameMessageTable texts;
        // A document that yields no messages leaves the texts read earlier in place.
        if (m_messagesDocument->ReadMessageTable(texts) > 0) m_texts = std::move(texts);
    }
    // The start value is below the 4.1 that UpdateIntro tests, so the countdown begins with the
    // first frame.
    m_introTimer = 4.0f;
    m_countdownTimer = 0.0f;
    m_gridDistance = 0.0f;
    SetBestStreak(0);
    m_rowsCleared = 0;
    m_level = 1;
    EndCombo("", true);
    m_comboThreshold = 1;
    m_speedLevel = 0.0f;
    m_rows.clear();
    m_gapRuns.clear();
    if (IsAttractPlay()) {
        Hud("HideMakeSomeNoiseMeter");
        Hud("ShowMakeSomeNoise");
    }
    Hud("HideComboNumber");
    Hud("setGameTime", Formatted("%d", int32_t(m_config.gameTimeLimit)).c_str());
    Hud("setLevelText", "1");
    Hud("setScore", "0");
    Post("Stop_MST_silence");
    for (const char* event : {"Stop_MST_title", "Stop_MST_end_good", "Stop_MST_end_normal"}) Post(event);
    if (!IsAttractPlay()) Post("Play_MST");
    s.SetRtpc("MST_speed_level", 0.0f);
    s.SetRtpc("MST_bird_speed", 0.0f);
    SetupLanes();
    SetupRunner();
    m_track.SetRunnerPosition(m_runner.GetPosition());
    for (int32_t string = 0; string < GetLaneCount(); ++string) CreateStringNoteRecord(string);
    // Done once for the game's life: the present camera pose and sphere places are stored as the
    // ones to return to. Run again after a song had moved them, it would store the moved ones.
    if (!m_scenePrepared) {
        PrepareSpheres();
        PrepareStarLights();
        SaveCameraPose();
        m_scenePrepared = true;
    }
    ResetSceneVisuals();
    // Started at loading; a game that skipped it reads its posts now.
    m_mileposts.Activate();
    m_mileposts.Reset(m_runner.GetPosition());
    m_mileposts.PlaceInitialPosts();
    AddTremoloIntroGap();
    // From, to and current colour are made equal, so a fade left over from the last run has no
    // distance left to go.
    const std::array<float, 4> first = GetLaneColour(LaneOfString(0));
    m_tintFrom = m_tintTo = m_tintCurrent = first;
    ApplyTint(first);
    if (const char* hint = FirstText("TremoloHint")) m_track.ShowLaneText(hint);
}

// Acts only when the timer passes a whole second. Going from 0.99 to 1.01 turns 0 into 1, which
// posts the voice and shows "start3"; 2 and 3 show "start2" and "start1", and 4 stops the display,
// clears the timer and sets ended. The intro therefore lasts four seconds.
void TQMinigame_TrackField::RunCountdownStep(float frameTime, bool& ended) {
    m_depthCounter += 0.031f;
    const int32_t before = int32_t(m_countdownTimer);
    m_countdownTimer += frameTime;
    const int32_t n = int32_t(m_countdownTimer);
    ended = false;
    if (n == before) return;
    if (n == 1) Post("PE_VO_12000");
    static constexpr const char* kSteps[3] = {"start3", "start2", "start1"};
    if (n >= 1 && n <= 3) Hud("playGameCountDown", kSteps[n - 1]);
    if (n > 3) {
        m_countdownTimer = 0.0f;
        Hud("playGameCountDown", "stop");
        ended = true;
    }
}

uint16_t TQMinigame_TrackField::UpdateIntro(float frameTime) {
    TQScoreAttackMinigame::UpdateIntro(frameTime);
    m_runner.Update(frameTime);
    m_track.SetRunnerPosition(m_runner.GetPosition());
    m_track.Update(frameTime);
    const float before = m_introTimer;
    m_introTimer -= frameTime;
    // Comparing the values before and after the step makes this happen once, on the frame that
    // crosses zero, however long that frame is.
    if (before >= 0.0f && m_introTimer < 0.0f) Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    if (IsAttractPlay() && UpdateNoiseMeter(frameTime, true)) HideMakeSomeNoise();
    if (m_introTimer < 4.1f) {
        bool ended = false;
        RunCountdownStep(frameTime, ended);
        if (ended) {
            ResetScoreTable();
            return 0;
        }
    }
    if (IsAttractPlay() && m_introTimer < 0.0f) return 3;
    return 1;
}

void TQMinigame_TrackField::EnterSong() {
    TQScoreAttackMinigame::EnterSong();
    if (!IsAttractPlay() && !IsExiting()) Services().UnlockAchievement(0, kPlayAchievement);
    m_timeLeft = m_config.gameTimeLimit;
    m_spawnDistance = m_gridDistance = m_idleInput = 0.0f;
    m_milepostsRewarded = 0;
    m_pendingBonus = 0;
    m_bonusTimer = 0.0f;
    m_speedLevel = 0.0f;
    m_level = 1;
    EndCombo("", true);
    m_rowsCleared = 0;
    m_comboThreshold = 1;
    m_rows.clear();
    // The first run is the stretch that AddTremoloIntroGap laid in the intro. It stays, since
    // SpawnNextPattern below places the next stretch at the end of the last one kept.
    if (m_gapRuns.size() > 1) m_gapRuns.resize(1);
    m_rowsSpawned = 0;
    HudInt("setLevelBarShowNumber", 1);
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    // Only the twenty-frame window starts over. The expected notes made in EnterIntro stay in use,
    // along with their slots and previous counts.
    for (StringInput& input : m_strings) {
        input.ring = {};
        input.position = 0;
        input.average = 0.0f;
    }
    m_currentGap = TQTrackFieldGap{};
    m_laneHintSlot = m_gapHintSlot = -1;
    m_gapHintPause = 0.0f;
    m_awarded = false;
    m_newHighScore = false;
    ShowLaneHint();
    // Has to come before SpawnNextPattern, which places records of this pool and expects their
    // entities to exist.
    CreateObstaclePool();
    m_cameraMoveTarget = m_cameraMoveState = 0;
    m_turnAngle = m_turnHold = m_tiltTimer = 0.0f;
    m_meteors.Clear();
    m_mileposts.Reset(m_runner.GetPosition());
    m_mileposts.PlaceInitialPosts();
    SpawnNextPattern(0.0f);
    m_voiceCues.Clear();
}

uint16_t TQMinigame_TrackField::UpdateSong(float frameTime) {
    TQScoreAttackMinigame::UpdateSong(frameTime);
    const float dt = frameTime;
    const float before = m_timeLeft;
    m_timeLeft -= dt;
    // Set when the clock passes a whole second and used up by UpdateFrameHud. From 42.01 to 41.99
    // the floor drops from 42 to 41, and the HUD then shows 41 + 1 = 42, the second just begun.
    if (m_timeLeft >= 0.0f && std::floor(m_timeLeft) != std::floor(before)) m_secondTick = true;
    UpdateAudioParameters();
    // The last frame stops here: the clock is held at 0 and neither the runner nor the obstacles
    // move any more.
    if (m_timeLeft < 0.0f) {
        m_timeLeft = 0.0f;
        ShowConditionalMessage(m_newHighScore ? 13 : 12);
        return 0;
    }
    // The order matters. The current gap tells the input which lanes are blocked and whether the
    // runner wades; the input sets the speed that the runner, track, gaps and rows then move by;
    // the nearest target is sought after they have moved, and HighlightLanes works from that
    // target.
    UpdateCurrentGap();
    UpdateInput(dt);
    m_runner.Update(dt);
    if (m_runner.GetSpeed() > 0.0f && m_track.GetLaneTextSlot() >= 0) m_track.HideLaneText();
    m_track.SetScrollSpeed(m_leftHanded ? -m_runner.GetSpeed() : m_runner.GetSpeed());
    m_track.SetRunnerPosition(m_runner.GetPosition());
    m_track.Update(dt);
    UpdateGapRuns(dt);
    UpdateDistance(dt);
    UpdateSpawnTimer(dt);
    UpdateRows(dt);
    FindNearestTarget();
    HighlightLanes();
    UpdateGapHint(dt);
    // Attract play has no time limit: the clock is held at 30 and the state is left by the timer
    // below.
    if (IsAttractPlay()) m_timeLeft = 30.0f;
    CallGameBehavior("OnSongUpdate");
    if (IsAttractPlay()) {
        m_coverTimer += dt;
        if (m_coverTimer > GetTuningValue(kAttractBoardsSlot) && !AreLeaderboardsShown())
            ShowLeaderboards("");
        if (UpdateNoiseMeter(dt, true)) HideMakeSomeNoise();
        if (m_coverTimer > GetTuningValue(kAttractBoardsSlot) + GetTuningValue(kAttractReturnSlot)) {
            m_coverTimer = 0.0f;
            ResetScoreTable();
            Post("Stop_MST");
            Hud("HideMakeSomeNoise");
            Hud("HideComboNumber");
            return 3;
        }
    }
    UpdateStarLights();
    UpdateCameraZoom(dt);
    UpdateSpheres(dt);
    UpdateCameraTurn(dt);
    UpdateCameraTilt(dt);
    UpdateTintFade(dt);
    m_mileposts.Update(m_runner.GetSpeed(), dt);
    m_meteors.Update(dt);
    UpdateRowHighlight();
    return 1;
}

void TQMinigame_TrackField::ExitSong() {
    TQScoreAttackMinigame::ExitSong();
    ClearPlayfield();
    Hud("setDistanceVisible", "false");
    Post("Stop_MST");
    for (const char* event : {"Stop_MST_title", "Stop_MST_end_good", "Stop_MST_end_normal"}) Post(event);
}

void TQMinigame_TrackField::ClearPlayfield() {
    HideLeaderboards();
    Hud("resetHUD");
    EndCombo("", true);
    m_speedLevel = 0.0f;
}

void TQMinigame_TrackField::EnterGameOver() {
    TQScoreAttackMinigame::EnterGameOver();
    MutePlayerInput();
    SetRoundResult(GetScore(), m_level, GetBestStreak());
    InsertLoadedScore(GetScore(), m_level, GetBestStreak());
    InsertLocalHighScore(GetScore(), m_level, GetBestStreak());
    m_endTimer = kEndSequence;
    // Lane 3 of six or 2 of four. The runner changes over to it for the ending while keeping its
    // place along the track.
    const int32_t middle = GetLaneCount() / 2;
    const TQTrackFieldPoint lane = m_track.GetLanePosition(middle);
    m_runner.StartLaneChange(middle, {lane.x, m_runner.GetPosition().y, m_runner.GetPosition().z});
    SetTintTarget(middle);
    // Target 0 is the straight view: a turn or tilt under way or held finishes through its return,
    // which UpdateGameOver keeps running.
    m_cameraMoveTarget = 0;
    Hud("hideScoreTable");
    RecordScore();
    Post("PE_VO_12011");
    Hud("setGameTime", "0");
}

uint16_t TQMinigame_TrackField::UpdateGameOver(float frameTime) {
    const float dt = frameTime;
    const float before = m_endTimer;
    m_endTimer -= dt;
    const float t = m_endTimer;
    m_track.SetScrollSpeed(0.0f);
    if (t >= 14.6f && t < kEndSequence) {
        // Two seconds of slowing down, the world still scrolling past.
        m_runner.sprintStopEnabled = true;
        // Falls in a straight line from 15 at the start through 7.5 after one second to 0 at 14.6.
        m_runner.SetSpeed((t - 14.6f) * 15.0f * 0.5f);
        m_runner.Update(dt);
        m_track.SetScrollSpeed(m_leftHanded ? -m_runner.GetSpeed() : m_runner.GetSpeed());
        UpdateRows(dt);
        UpdateGapRuns(dt);
        m_mileposts.Update(m_runner.GetSpeed(), dt);
        m_runner.HideParts();
    }
    // This mark and the two below compare the time before and after the step, so each fires once
    // and none is missed when a frame jumps over it.
    if (before > 14.0f && t <= 14.0f) {
        m_runner.Celebrate(m_newHighScore);
        Services().SetEntityVisible(m_runner.GetPart(TQTrackFieldRunner::kSprintStopDust), false);
    }
    if (before > 13.0f && t <= 13.0f) Post(m_newHighScore ? "Play_MST_end_good" : "Play_MST_end_normal");
    if (before > 12.0f && t <= 12.0f) {
        std::string text = "Minigame Geese|quack|Score: ";
        text += FormatScore(GetScore()).c_str();
        text += m_newHighScore ? "|quack|HighScore: true|quack" : "|quack|HighScore: false|quack";
        Hud("showScoreTable", text.c_str());
        ShowEndCelebration();
    }
    if (t < 0.0f) {
        RestoreCameraPose();
        ResetPlay();
        return 0;
    }
    m_track.SetRunnerPosition(m_runner.GetPosition());
    m_track.Update(dt);
    // The runner is no longer moved by this. UpdateCameraZoom below compares the speed with its
    // trigger: a trigger under 15 goes on drawing the camera back, any other lets it come in
    // again.
    m_runner.SetSpeed(15.0f);
    m_meteors.Update(dt);
    // The camera draws back over the end's first two seconds.
    if (t >= kEndSequence - 2.0f) UpdateReviewCamera(dt);
    UpdateCameraZoom(dt);
    UpdateCameraTurn(dt);
    UpdateCameraTilt(dt);
    return 1;
}

void TQMinigame_TrackField::ExitGameOver() {
    Hud("hideScoreTable");
}

void TQMinigame_TrackField::EnterResults() {
    BeginResults();
    m_coverTimer = 0.0f;
    Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    ResetScoreTable();
}

uint16_t TQMinigame_TrackField::UpdateResults(float frameTime) {
    TQScoreAttackMinigame::UpdateResults(frameTime);
    m_track.Update(frameTime);
    m_coverTimer += frameTime;
    // The first frame with time on the timer opens the leaderboards and sets it to 0, so that the
    // display time tested below is counted from their opening.
    if (m_coverTimer > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetScoreTable();
        m_coverTimer = 0.0f;
        ShowLeaderboards("");
        return 1;
    }
    if (AreLeaderboardsShown() && m_coverTimer > GetTuningValue(kBoardsTimeSlot)) {
        ResetScoreTable();
        return 0;
    }
    return 1;
}

void TQMinigame_TrackField::ExitResults() {
    HideLeaderboards();
    Hud("resetHUD");
    Hud("ResumeScoreBar");
}

void TQMinigame_TrackField::UpdateFrameHud() {
    RefreshScore();
    // The unlock score, reached in a player's game, gives the achievement
    // and the reward preset once.
    if (!IsAttractPlay() && !IsExiting() && GetState() == kMinigamePlay && !m_awarded &&
        GetScore() >= GetAchievementScore()) {
        Services().UnlockAchievement(0, kScoreAchievement);
        Services().GrantRewardPreset(kRewardPreset, 0);
        // With the threshold at the largest int the test above practically cannot pass again, even
        // after EnterSong has cleared m_awarded for another run.
        SetAchievementScore(std::numeric_limits<int32_t>::max());
        m_awarded = true;
    }
    if (m_secondTick) {
        m_secondTick = false;
        // The second just begun, counted from 1: 4.99 left gives 5. From 5 down the warning shows
        // and a voice counts, 17008 - 5 = 17003 for five up to 17007 for one.
        const int32_t n = int32_t(m_timeLeft) + 1;
        if (n > 5) {
            Hud("playTimeEffect", "stop");
        } else {
            Hud("playTimeEffect", "warning");
            if (n >= 1) Post(Formatted("PE_VO_%d", 17008 - n).c_str());
        }
        if (!IsAttractPlay()) Hud("setGameTime", Formatted("%d", n).c_str());
        Hud("scrollScore", Formatted("%d", GetScore()).c_str());
    }
    // The clock above is served in any state, but the best score is compared only during play.
    if (GetState() != kMinigamePlay) return;
    // The base answers true for any frame it showed the targets; the text
    // is for the frame the best score is passed, once.
    bool passed = false;
    if (ShowTargetScores(passed) && passed) {
        if (const char* text = RandomText("NewHighScoreCondition1")) Hud("PopMsg", text);
    }
    if (passed) m_newHighScore = true;
}

//===-- [Input] -----------------------------------------------------------===//

void TQMinigame_TrackField::UpdateInput(float dt) {
    if (IsAttractPlay()) {
        // Attract play asks for full speed throughout; its lane changes and jumps are made in
        // HighlightLanes.
        m_runner.SetTargetSpeed(m_config.playerAcceleration, m_runner.GetMaximumSpeed());
        return;
    }
    if (!Services().IsInputPresent(PlayerInputChannel())) {
        UpdateCheatInput();
        return;
    }
    UpdatePickingInput(dt);
}

void TQMinigame_TrackField::CreateStringNoteRecord(int32_t string) {
    if (string < 0 || string >= 6) return;
    StringInput& input = m_strings[size_t(string)];
    // The old slot is handed in and replaced by the answer. A negative answer means no record, and
    // UpdatePickingInput asks again on its next frame. With previousCount back at 0 the next count
    // read is taken in full.
    input.slot = Services().ExpectTremolo(PlayerInputChannel(), input.slot, GetOpenNote(string), string);
    input.ring = {};
    input.position = 0;
    input.previousCount = 0;
    input.average = 0.0f;
}

void TQMinigame_TrackField::ReleaseStringNoteRecords() {
    for (StringInput& input : m_strings) {
        if (input.slot >= 0) Services().ReleaseExpectedNote(PlayerInputChannel(), input.slot);
        // Marks the note as given back, so a second call releases nothing twice.
        input.slot = -1;
    }
}

// Only stretches of kind 2 block lanes. UpdateCurrentGap has already mirrored the lanes, which
// turns their order round: strings 1 to 2 of six become first lane 4 and last lane 3, hence the
// reversed comparison for a mirrored player.
bool TQMinigame_TrackField::IsLaneBlocked(int32_t string) const {
    if (m_currentGap.kind != 2 || m_currentGap.firstLane < 0) return false;
    const int32_t lane = LaneOfString(string);
    if (!m_mirrored) return lane < m_currentGap.firstLane || lane > m_currentGap.lastLane;
    return lane > m_currentGap.firstLane || lane < m_currentGap.lastLane;
}

void TQMinigame_TrackField::UpdatePickingInput(float dt) {
    ITQMinigameServices& s = Services();
    const int32_t channel = PlayerInputChannel();
    const int32_t frame = s.GetAnalysisFrame(channel);
    const bool angelOver = m_runner.GetTimeSinceLaneChange() > m_config.angelTime;
    // Without a new analysis frame there is nothing to count, and counting the same one twice
    // would fill the window with false zeros. The runner is set to slow down in the meantime.
    if (frame < 0 || frame == m_lastAnalysisFrame) {
        m_runner.SetTargetSpeed(m_config.playerAcceToZero, 0.0f);
        return;
    }
    m_lastAnalysisFrame = frame;
    float best = -1.0f, second = -1.0f;
    int32_t bestString = -1, secondString = -1;
    int32_t bestDropped = -1, secondDropped = -1;
    for (int32_t i = 0; i < GetLaneCount(); ++i) {
        StringInput& input = m_strings[size_t(i)];
        if (input.slot < 0) CreateStringNoteRecord(i);
        if (input.slot < 0) continue;
        const int32_t count = s.GetTremoloCount(channel, input.slot);
        // The service's count is a running total, so the difference to the last one is this
        // frame's picks. A total that started over gives 0, not a negative number.
        const int32_t picks = std::max(0, count - input.previousCount);
        input.previousCount = count;
        const int32_t dropped = input.ring[size_t(input.position)];
        // A mean over the last 20 analysis frames, kept without summing the ring: take out the
        // entry about to be overwritten, add the new one. With a mean of 0.25 (5 picks), 1 leaving
        // and 0 arriving it becomes (5 - 1 + 0) / 20 = 0.2.
        input.average = (input.average * 20.0f - float(dropped) + float(picks)) / 20.0f;
        input.ring[size_t(input.position)] = picks;
        input.position = (input.position + 1) % 20;
        // Keeps the two fastest strings in one pass. The comparison is strict, so of equal strings
        // the lower one stays in front. The entry each lost this frame is kept for the tie-break
        // below.
        if (input.average > best) {
            second = best;
            secondString = bestString;
            secondDropped = bestDropped;
            best = input.average;
            bestString = i;
            bestDropped = dropped;
        } else if (input.average > second) {
            second = input.average;
            secondString = i;
            secondDropped = dropped;
        }
    }
    const auto idle = [&]() {
        m_idleInput += dt;
        // Short breaks in the picking are forgiven: the slowing starts once 0.3 seconds have gone
        // by without usable input and the grace time after a lane change is over.
        if (m_idleInput > 0.3f && angelOver) m_runner.SetTargetSpeed(m_config.playerAcceToZero, 0.0f);
    };
    // One pick in the window already gives 0.05, so anything up to 0.01 is silence plus the
    // rounding left by the running mean.
    if (best <= 0.01f) {
        m_leadingString = -1;
        idle();
        return;
    }
    // Two strings as fast: the one that is picking up wins.
    if (second > 0.01f && best - second < 0.01f && secondString >= 0) {
        // The position has moved on by now, so it points at the entry that will leave next.
        // Comparing it with the one that just left shows whether a string's picks were rising at
        // the old end of the window.
        const StringInput& b = m_strings[size_t(bestString)];
        const StringInput& c = m_strings[size_t(secondString)];
        const int32_t oldestSecond = c.ring[size_t(c.position)];
        const int32_t oldestBest = b.ring[size_t(b.position)];
        if (oldestSecond > secondDropped && !(oldestBest > bestDropped)) {
            std::swap(best, second);
            std::swap(bestString, secondString);
        }
    }
    // Noted before the blocked test, so it names the fastest string even when its lane cannot be
    // entered.
    m_leadingString = bestString;
    if (IsLaneBlocked(bestString)) {
        idle();
        return;
    }
    m_idleInput = 0.0f;
    const int32_t lane = LaneOfString(bestString);
    if (lane != m_runner.GetLane()) {
        const TQTrackFieldPoint at = m_track.GetLanePosition(lane);
        const TQTrackFieldPoint anchor = Anchor(m_leftHanded ? 8 : 2);
        m_runner.StartLaneChange(lane, {at.x, anchor.y, anchor.z});
    }
    // Taken by string, not by lane. The speed asked for is the maximum times the mean over the
    // difficulty: with 100, 0.2 and 4 that is 5, and wading doubles the divisor and so halves it
    // to 2.5.
    float difficulty = m_config.GetTremoloDifficulty(bestString);
    if (m_runner.IsWading()) difficulty *= 2.0f;
    // Written as a negation so that a value that is not a number is caught along with 0 and less;
    // the division below needs a positive divisor.
    if (!(difficulty > 0.0f)) difficulty = 0.1f;
    const float target = m_runner.GetMaximumSpeed() * best / difficulty;
    // A speed at or above the present one (less 0.1) is taken at once. A lower one counts only
    // after the grace time; until then the runner holds its speed, since the window of a newly
    // picked string is still filling.
    if (m_runner.GetSpeed() - 0.1f <= target) {
        m_runner.SetSpeed(target);
    } else if (angelOver) {
        m_runner.SetSpeed(target);
    } else {
        m_runner.SetTargetSpeed(0.0f, m_runner.GetSpeed());
    }
}

void TQMinigame_TrackField::UpdateCheatInput() {
    ITQMinigameServices& s = Services();
    const float speed = m_runner.GetSpeed();
    const auto slowDown = [&]() {
        m_runner.SetTargetSpeed(m_config.playerAcceleration,
                                std::max(speed - 5.0f, m_runner.GetMinimumSpeed()));
    };
    if (!s.GetBoolSetting("TQ.Minigames.EnableCheatPlay", false) || !s.HasKeyboard()) {
        slowDown();
        return;
    }
    // True only on the frame the key goes down, so holding it does not repeat the action.
    auto pressed = [&](int32_t key) { return s.IsKeyDown(key) && !s.WasKeyDown(key); };
    const int32_t n = GetLaneCount();
    auto goTo = [&](int32_t lane) {
        const TQTrackFieldPoint at = m_track.GetLanePosition(lane);
        const TQTrackFieldPoint anchor = Anchor(m_leftHanded ? 8 : 2);
        m_runner.StartLaneChange(lane, {at.x, anchor.y, anchor.z});
    };
    if (!m_runner.IsChangingLanes()) {
        for (int32_t k = 0; k < 6 && k < n; ++k) {
            if (pressed(KEY_1 + k)) {
                // The number keys name strings, so they go through LaneOfString; the arrow keys
                // below step through lanes as they lie. Counting up from KEY_1 relies on the digit
                // keys having consecutive codes.
                goTo(LaneOfString(k));
                break;
            }
        }
    }
    if (pressed(KEY_SPACE) && m_runner.GetState() != TQTrackFieldRunner::kJump) m_runner.Jump();
    if (!m_runner.IsChangingLanes()) {
        const int32_t lane = m_runner.GetLane();
        // IsLaneBlocked expects a string, so the neighbouring lane is converted for the question
        // and used as it is for the move.
        if (s.IsKeyDown(KEY_DOWN) && lane < n - 1 && !IsLaneBlocked(LaneOfString(lane + 1))) {
            goTo(lane + 1);
        } else if (s.IsKeyDown(KEY_UP) && lane > 0 && !IsLaneBlocked(LaneOfString(lane - 1))) {
            goTo(lane - 1);
        }
    }
    const bool angelOver = m_runner.GetTimeSinceLaneChange() > m_config.angelTime;
    // The key that points along the track speeds up, and a left-handed track runs the other way.
    if (s.IsKeyDown(m_leftHanded ? KEY_LEFT : KEY_RIGHT)) {
        m_runner.SetTargetSpeed(m_config.playerAcceleration, std::min(speed + 2.0f, m_runner.GetMaximumSpeed()));
    } else if (angelOver) {
        m_runner.SetTargetSpeed(m_config.playerAcceleration, std::max(speed - 2.0f, m_runner.GetMinimumSpeed()));
    }
    if (pressed(KEY_F7)) {
        const std::array<float, 4> c = GetLaneColour(tov::CRand() % 6);
        s.SetCameraFilter(true, c[0], c[1], c[2], c[3]);
    } else if (pressed(KEY_F6)) {
        s.SetCameraFilter(false, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

//===-- [Distance and levels] ---------------------------------------------===//

void TQMinigame_TrackField::UpdateDistance(float dt) {
    // GridsPerMeter and the post interval are above 0 (their readers
    // refuse less), so the metres and the post number are finite.
    const float perMetre = float(m_config.gridsPerMeter) * 5.0f;
    const float oldMetres = m_gridDistance / perMetre;
    m_gridDistance += dt * m_runner.GetSpeed();
    const float metres = m_gridDistance / perMetre;
    const std::string text = FormatScore(int32_t(metres)).c_str();
    const float interval = m_mileposts.GetPostInterval();
    const int32_t n = int32_t(metres / interval);
    // Works once for each new milepost number. With posts every 50 metres, 101 metres give n = 2,
    // and the bonus is 100 * 2 * factor * (combo + 1): 200 at factor 1 without a combo, 800 with a
    // combo of 3.
    if (n > m_milepostsRewarded) {
        if (m_runner.IsSprinting()) Post("Play_MST_orstrich");
        // A bonus still waiting from the post before is paid now; it would otherwise be
        // overwritten by the new one.
        if (m_pendingBonus > 0) AddPoints(m_pendingBonus);
        const int32_t distance = int32_t(interval * float(n));
        const double bonus =
            double(distance) * double(n) * double(m_config.scoreFactor) * double(GetCombo() + 1);
        // Worked out in double and clamped before the cast: the product can exceed an int, and
        // converting a value out of range is undefined.
        m_pendingBonus = int32_t(std::clamp(bonus, 0.0, double(kMinigameScoreCap)));
        m_bonusTimer = 0.0f;
        m_milepostsRewarded = n;
        Hud("displayBonusScore", FormatScore(m_pendingBonus).c_str());
        Hud("setAndPlayDistance", text.c_str());
    } else if (int32_t(metres) >= int32_t(oldMetres) + 1) {
        Hud("setDistance", text.c_str());
    }
    if (m_pendingBonus > 0) {
        m_bonusTimer += dt;
        // The bonus stays on display for a second before it joins the score.
        if (m_bonusTimer > 1.0f) {
            AddPoints(m_pendingBonus);
            m_pendingBonus = 0;
            m_bonusTimer = 0.0f;
        }
    }
    std::string event;
    if (m_voiceCues.Next(metres, event)) Post(event.c_str());
    if (oldMetres < 160.0f && metres > 160.0f) ShowGapHint();
}

// Reached from rows and from gap stretches alike, so both count towards the level. With a count of
// 4 the fourth clear in a row raises it, provided OnCrash has not set the count back.
void TQMinigame_TrackField::OnRowCleared() {
    ++m_rowsCleared;
    ShowComboNumber();
    m_runner.SetSpeed(m_runner.GetSpeed() + 1.0f);
    RaiseSpeedLevel();
    if (m_rowsCleared < m_config.GetComboCount(m_level)) return;
    // The level may rise past the last one in the file; the settings' getters then go on giving
    // the last.
    ++m_level;
    m_rowsCleared = 0;
    Hud("setLevelText", Formatted("%d", m_level).c_str());
    const char* prefix = FirstText("LevelMsg");
    const std::string level = prefix != nullptr ? std::string(prefix) + " " + std::to_string(m_level)
                                                : "Level " + std::to_string(m_level);
    Hud("displayLevel", level.c_str());
    // Cut to whole seconds first so that the clock gains what the HUD announces: 2.9 adds 2. The
    // clock is also held to the time limit: 45 seconds left plus 30 become 60 when the limit is
    // 60.
    const int32_t extra = int32_t(m_config.extendedTime);
    Hud("displayBonusTime", Formatted("%d", extra).c_str());
    m_timeLeft = std::min(m_timeLeft + float(extra), m_config.gameTimeLimit);
    ShowStarLights();
    ChooseCameraMove();
}

void TQMinigame_TrackField::OnCrash() {
    // A level asks for unbroken clears, so a crash starts the count again; the level itself is
    // kept.
    m_rowsCleared = 0;
    EndCombo("", false);
    LowerSpeedLevel();
}

void TQMinigame_TrackField::AddMilepostTime() {
    const int32_t extra = int32_t(m_config.milepostExtTime);
    Hud("displayBonusTime", Formatted("%d", extra).c_str());
    m_timeLeft = std::min(m_timeLeft + float(extra), m_config.gameTimeLimit);
}

void TQMinigame_TrackField::RaiseSpeedLevel() {
    // The audio gets the level rounded down, so two clears raise it by one: 2 * 0.5001 = 1.0002
    // reads 1. The small excess keeps rounding errors from leaving a sum just under a whole
    // number, and the cap of 9.0001 reads 9.
    m_speedLevel = std::min(m_speedLevel + 0.5001f, 9.0001f);
}

void TQMinigame_TrackField::LowerSpeedLevel() {
    m_speedLevel = std::max(m_speedLevel - 1.0f, 0.0f);
}

void TQMinigame_TrackField::UpdateAudioParameters() {
    Services().SetRtpc("MST_speed_level", std::floor(m_speedLevel));
    const float top = m_runner.GetMaximumSpeed();
    // The speed as a percentage of the maximum; a maximum of 0 reads as standing still instead of
    // dividing by it.
    Services().SetRtpc("MST_bird_speed", top > 0.0f ? m_runner.GetSpeed() / top * 100.0f : 0.0f);
}

void TQMinigame_TrackField::UpdateRowHighlight() {
    // The index points into m_rows, which shrinks as rows leave, so it is checked against the size
    // before use. Spawning or removing a row sets it back to 0, the oldest row.
    if (m_pendingHighlightRow == kNoRow || m_pendingHighlightRow >= int32_t(m_rows.size())) return;
    const TQTrackFieldRow& row = m_rows[size_t(m_pendingHighlightRow)];
    // The row waits for its highlight until it is within 200 units of the runner; the request
    // stays pending till then.
    if (std::fabs(row.position.y - m_runner.GetPosition().y) > 200.0f) return;
    for (size_t j = 0; j < 6; ++j) {
        if (row.records[j] < 0 || row.records[j] > 29) continue;
        const size_t index = size_t(row.records[j] + (row.kinds[j] == 2 ? 30 : 0));
        Services().SetBoolProperty(m_pool[index].entity, tp::kHighlight, true);
    }
    m_pendingHighlightRow = kNoRow;
}

//===-- [Obstacles and gaps] ----------------------------------------------===//

bool TQMinigame_TrackField::IsBehindTrack(float centre, float halfLength) const {
    // The object counts as gone when its whole length, not just its centre, is 100 units beyond
    // the end the track runs towards: the low end in y for a right-handed player, the high end for
    // a left-handed one.
    if (!m_leftHanded) return m_track.GetLanePosition(0).y - 100.0f >= centre + halfLength;
    return m_track.GetFarPoint().y + 100.0f <= centre - halfLength;
}

bool TQMinigame_TrackField::IsPassedByRunner(float centre, float halfLength) const {
    const float y = m_runner.GetPosition().y;
    return m_leftHanded ? y <= centre - halfLength : y >= centre + halfLength;
}

void TQMinigame_TrackField::CreateObstaclePool() {
    ITQMinigameServices& s = Services();
    const TQTrackFieldPoint at = GetSpawnPosition(0);
    for (size_t i = 0; i < m_pool.size(); ++i) {
        TQTrackFieldObstacleRecord& record = m_pool[i];
        // Entities that still exist are used again; ResetPlay clears the field when it gives them
        // back, which makes this line spawn new ones.
        if (record.entity == kNoMinigameEntity) record.entity = s.SpawnEntity(i < 30 ? kLowModel : kHighModel);
        record.kind = i < 30 ? 1 : 2;
        record.lane = -1;
        record.state = 0;
        record.facing = false;
        m_motionY[i] = at.y;
        record.x = at.x;
        s.SetPointProperty(record.entity, tp::kPosition, at.x, at.y, at.z);
        s.SetEntityVisible(record.entity, false);
        s.SetBoolProperty(record.entity, tp::kObstacleFlag, true);
        s.SetNodeColor(record.entity, "Mesh", 1.0f, 1.0f, 1.0f, 1.0f);
    }
    m_poolCreated = true;
    // The records were changed here without touching m_places or the moving flags. This makes
    // TakeRecordPlaces rebuild both at the next UpdateRows.
    m_placesStale = true;
}

// How far ahead a wave appears. At 20 units a metre and 8 metres between waves d is 160: waves
// stand 320 ahead, but the first one d plus the intro's length. SpawnNextPattern must have counted
// the row already, since the first is recognised by a count of 1.
TQTrackFieldPoint TQMinigame_TrackField::GetSpawnPosition(int32_t lane) const {
    const float perMetre = float(m_config.gridsPerMeter) * 5.0f;
    const float d = m_config.GetWaveDistance(m_level) * perMetre;
    const float ahead = m_rowsSpawned == 1 ? d + m_config.tremoloIntroMeter * perMetre : 2.0f * d;
    const TQTrackFieldPoint runner = m_runner.GetPosition();
    return {m_track.GetLanePosition(lane).x, runner.y + (m_leftHanded ? -ahead : ahead), 0.0f};
}

// Where the next intro stretch starts. A gap reaches from start.y upwards by its length, whichever
// hand is playing. For right-handed players the next one starts at the last one's end; for
// left-handed ones it lies below, so its own length a is taken off. With no stretch yet and a =
// 100 they cover 100 to 200 or -200 to -100 from the runner.
TQTrackFieldPoint TQMinigame_TrackField::GetLastGapEnd() const {
    const float a = m_config.tremoloIntroMeter * float(m_config.gridsPerMeter) * 5.0f;
    if (!m_gapRuns.empty()) {
        TQTrackFieldPoint p = m_gapRuns.back().gap.start;
        p.y += m_leftHanded ? -a : m_gapRuns.back().gap.length;
        return p;
    }
    const TQTrackFieldPoint runner = m_runner.GetPosition();
    return {m_track.GetLanePosition(0).x, runner.y + (m_leftHanded ? -2.0f * a : a), 0.0f};
}

// Lays the first intro stretch while the countdown still runs, so the lanes are there before the
// song. Like every gap it is held twice: the track gets one copy, and m_gapRuns another that
// UpdateGapRuns moves and judges.
void TQMinigame_TrackField::AddTremoloIntroGap() {
    m_tremoloIntroDone = false;
    m_config.StartTremoloIntro(GetLaneCount());
    m_config.ChoosePattern(m_level, GetLaneCount());
    TQTrackFieldGap gap;
    gap.kind = 2;
    gap.firstLane = m_config.firstLane;
    gap.lastLane = m_config.lastLane;
    gap.start = GetLastGapEnd();
    gap.length = float(m_config.gridsPerMeter) * m_config.tremoloIntroMeter * 5.0f;
    m_track.AddGap(gap);
    m_gapRuns.push_back({gap, 0});
    m_spawnDistance = -gap.length;
    m_tremoloIntroDone = !m_config.IsTremoloIntroOn();
}

void TQMinigame_TrackField::SpawnNextPattern(float distance) {
    const int32_t n = GetLaneCount();
    m_config.ChoosePattern(m_level, n);
    const float perMetre = float(m_config.gridsPerMeter) * 5.0f;
    if (m_config.kind == kTrackFieldGapWave || m_config.kind == kTrackFieldTremoloIntro) {
        const bool tremolo = m_config.kind == kTrackFieldTremoloIntro;
        TQTrackFieldGap gap;
        gap.kind = tremolo ? 2 : 1;
        gap.firstLane = m_config.firstLane;
        gap.lastLane = m_config.lastLane;
        gap.start = tremolo ? GetLastGapEnd() : GetSpawnPosition(0);
        gap.length = perMetre * (tremolo ? m_config.tremoloIntroMeter : m_config.visualLaneLength);
        m_track.AddGap(gap);
        m_gapRuns.push_back({gap, 0});
        // The counter starts below zero by the stretch's length. An intro stretch also carries
        // over how far the last one was overshot, so stretches stay joined: an overshoot of 3 with
        // a length of 200 starts at -197.
        m_spawnDistance = tremolo ? distance - gap.length : -gap.length;
        if (tremolo) m_tremoloIntroDone = !m_config.IsTremoloIntroOn();
        return;
    }
    if (m_config.kind != kTrackFieldObstacleWave) return;
    // Counted before any position is asked for, because GetSpawnPosition tells the first row by
    // this number.
    ++m_rowsSpawned;
    ITQMinigameServices& s = Services();
    TQTrackFieldRow row;
    bool placed = false;
    for (int32_t d = 0; d < n && d < 6; ++d) {
        const int32_t type = m_config.lanes[size_t(d)].value;
        // Only types 1 and 2 have a model in the pool; any other value leaves the lane without an
        // obstacle.
        if (type != 1 && type != 2) continue;
        const size_t base = type == 1 ? 0 : 30;
        int32_t index = -1;
        for (int32_t k = 0; k < 30; ++k) {
            if (m_pool[base + size_t(k)].state == 0) {
                index = k;
                break;
            }
        }
        // Every record of the kind is in use: the lane stays open.
        if (index < 0) continue;
        TQTrackFieldObstacleRecord& record = m_pool[base + size_t(index)];
        const TQTrackFieldPoint at = GetSpawnPosition(d);
        s.SetPointProperty(record.entity, tp::kPosition, at.x, at.y, at.z);
        record.x = at.x;
        record.lane = d;
        m_places[base + size_t(index)] = {record.entity, at.x, at.y, 0.0f};
        m_motionY[base + size_t(index)] = at.y;
        // The direction is turned by 180 degrees only when it does not suit the hand, and facing
        // remembers it. A record used again for the same hand is not turned back.
        if (record.facing != m_leftHanded) {
            float x = 0.0f, y = 0.0f, z = 0.0f;
            s.GetPointProperty(record.entity, tp::kDirection, x, y, z);
            s.SetPointProperty(record.entity, tp::kDirection, x, y, z + 180.0f);
            record.facing = m_leftHanded;
        }
        s.PlaySequence(record.entity, type == 1 ? "CactusS" : "CactusL", 1.0f);
        s.SetEntityVisible(record.entity, true);
        s.SetBoolProperty(record.entity, tp::kHighlight, false);
        record.state = 1;
        // Without this the new record would stay put: UpdateRows moves only the slots marked here,
        // whatever the record's state says.
        MarkMoving(base + size_t(index), true);
        row.kinds[size_t(d)] = type;
        row.records[size_t(d)] = index;
        const std::array<float, 4> c = GetLaneColour(d);
        s.SetNodeColor(record.entity, "Mesh", c[0], c[1], c[2], c[3]);
        row.position = at;
        placed = true;
    }
    // A row with no obstacle still needs a place along the track, since it is cleared and counted
    // like the others.
    if (!placed) row.position = GetSpawnPosition(0);
    m_rows.push_back(row);
    m_pendingHighlightRow = 0;
}

// Three phases share the counter. In the intro a new stretch comes each time it reaches 0. Then
// the first wave after the last stretch also waits for 0 and sets the counter back by that
// stretch's length. From then on a wave comes every d units. The nearest target used here is the
// one found in the frame before.
void TQMinigame_TrackField::UpdateSpawnTimer(float dt) {
    const float d = m_config.GetWaveDistance(m_level) * float(m_config.gridsPerMeter) * 5.0f;
    m_spawnDistance += m_runner.GetSpeed() * dt;
    if (!m_tremoloIntroDone) {
        if (m_spawnDistance >= 0.0f) {
            SpawnNextPattern(m_spawnDistance);
            if (m_tremoloIntroDone) m_spawnDistance += d;
        }
    } else if (m_nearest.kind == 1 && m_lastNearestWasTremolo) {
        // The first wave after the intro follows the intro's last stretch.
        if (m_spawnDistance >= 0.0f) {
            // m_nearest.run still holds the last gap although a row is the nearest target now:
            // FindNearestTarget overwrites the run only when it chooses a gap.
            const float length = m_nearest.run.gap.length;
            SpawnNextPattern(m_spawnDistance);
            m_spawnDistance = -length;
            m_lastNearestWasTremolo = false;
        }
    } else if (m_spawnDistance >= d) {
        m_spawnDistance = 0.0f;
        SpawnNextPattern(0.0f);
    }
}

void TQMinigame_TrackField::Crash(TQTrackFieldObstacleRecord& record) {
    PlayObstacleCollapse(record);
    Post("Play_MST_crash");
    // The lane hint is not removed but set far below the scene, at a height of -1985, so its slot
    // stays valid.
    if (m_laneHintSlot >= 0) Services().SetWorldTextPosition(m_laneHintSlot, 0.0f, 0.0f, -2000.0f + 15.0f);
    m_runner.SetSpeed(m_runner.GetSpeed() * 0.5f);
    m_runner.Trip();
}

// One side of the test includes equality and the other does not, so an obstacle that lands exactly
// on the runner counts in that frame and not again in the next.
bool TQMinigame_TrackField::CheckObstacleCrash(TQTrackFieldObstacleRecord& record, float oldY, float newY) {
    const TQTrackFieldPoint& runner = m_runner.GetPosition();
    // The crossing first: it rules out nearly every obstacle of a frame
    // before the lane's search.
    const bool crossed = m_leftHanded ? (oldY < runner.y && runner.y <= newY) : (oldY > runner.y && runner.y >= newY);
    return crossed && CrashIfInLane(record);
}

bool TQMinigame_TrackField::CrashIfInLane(TQTrackFieldObstacleRecord& record) {
    if (m_track.LaneAtPosition(m_runner.GetPosition().x) != record.lane) return false;
    // A jump clears low obstacles only; a high one is hit in the air too.
    if (record.kind == 1 && m_runner.GetState() == TQTrackFieldRunner::kJump) return false;
    Crash(record);
    return true;
}

void TQMinigame_TrackField::PlayObstacleCollapse(TQTrackFieldObstacleRecord& record) {
    const bool low = record.kind == 1;
    const char* sequence = low ? "CactusS_Collapse_01" : "CactusL_Collapse_01";
    // In the outer lanes the obstacle falls outwards. Right-handed, lane 0 plays the L sequence
    // and the last lane the R one; left-handed it is the reverse. The lanes between use the plain
    // collapse.
    const bool left = record.lane == 0 ? !m_leftHanded : (record.lane == GetLaneCount() - 1 ? m_leftHanded : false);
    const bool edge = record.lane == 0 || record.lane == GetLaneCount() - 1;
    if (edge) {
        sequence = left ? (low ? "CactusS_Collapse_L_01" : "CactusL_Collapse_L_01")
                        : (low ? "CactusS_Collapse_R_01" : "CactusL_Collapse_R_01");
    }
    Services().PlaySequence(record.entity, sequence, 1.0f);
    // State 2 means struck: the record goes on moving with the track until it is behind, but
    // UpdateRows tests crashes on state 1 only, so it cannot be hit twice.
    record.state = 2;
}

// Keeps the records' x and their copies in m_places in step with the lanes. On most frames the
// lanes have not moved and nothing is stale, so it ends after comparing six numbers.
void TQMinigame_TrackField::TakeRecordPlaces() {
    const std::array<TQTrackFieldPoint, 6>& lanes = m_track.GetLanePositions();
    bool same = !m_placesStale;
    for (size_t j = 0; j < lanes.size(); ++j) same = same && m_placesLaneX[j] == lanes[j].x;
    if (same) return;
    for (size_t j = 0; j < lanes.size(); ++j) m_placesLaneX[j] = lanes[j].x;
    // Handed out to write (or made anew), the records' states may have
    // changed too.
    for (size_t i = 0; i < m_pool.size(); ++i) {
        TQTrackFieldObstacleRecord& record = m_pool[i];
        // An idle record has lane -1, which the clamp turns into lane 0, so the index is valid for
        // it as well.
        record.x = lanes[size_t(std::clamp(record.lane, 0, 5))].x;
        if (m_placesStale) MarkMoving(i, record.state != 0);
        m_places[i] = {record.entity, record.x, m_motionY[i], 0.0f};
    }
    m_placesStale = false;
}

// Holds the same fact in two forms that must not drift apart: a word of all ones or all zeros for
// masking the step, and a bit for finding the runs of moving slots. The shift needs i below 64.
void TQMinigame_TrackField::MarkMoving(size_t i, bool on) {
    const uint64_t bit = uint64_t(1) << i;
    m_motionMoving[i] = on ? -1 : 0;
    m_movingMask = on ? m_movingMask | bit : m_movingMask & ~bit;
}

void TQMinigame_TrackField::UpdateRows(float dt) {
    static_assert(kPoolSize <= 64 && size_t(kPoolSize) <= kMotionSlots,
                  "a frame's crossings and departures are kept as bits, one a slot");
    const float step = (m_leftHanded ? -m_runner.GetSpeed() : m_runner.GetSpeed()) * dt;
    const float runnerY = m_runner.GetPosition().y;
    const bool left = m_leftHanded;
    // Ahead of the runner is +y on a right-handed track and -y on a
    // left-handed one.
    const float sign = left ? -1.0f : 1.0f;
    const float end = left ? m_track.GetFarPoint().y + 100.0f : m_track.GetLanePosition(0).y - 100.0f;
    const float endAlong = sign * end;
    // The lanes moved (or the pool was changed): the records' x and places
    // again.
    TakeRecordPlaces();

    // Every active record moves by the frame's step, in one pass over the
    // dense places along the track that does the same sums for every slot
    // (an idle one moves by 0) and flags, per slot, a crossing of the
    // runner, a departure behind the track and a place left unchanged. It
    // is written without a branch (the step masked by the slot's flag, the
    // tests as numbers), so that it runs a few slots at a time, and out for
    // each hand, so that it multiplies by no sign.
    alignas(64) std::array<int32_t, kMotionSlots> flags;
    const auto advance = [&]<bool Left>() {
        float* ys = m_motionY.data();
        const int32_t* moving = m_motionMoving.data();
        const int32_t stepBits = std::bit_cast<int32_t>(step);
        int32_t any = 0;
        for (size_t i = 0; i < kMotionSlots; ++i) {
            const float oldY = ys[i];
            // An all-ones word passes the step's bits unchanged, and an all-zeros word leaves the
            // bit pattern of 0.0f, so an idle slot keeps its place without a branch.
            const float newY = oldY - std::bit_cast<float>(stepBits & moving[i]);
            ys[i] = newY;
            const bool crossing =
                Left ? (oldY < runnerY) & (runnerY <= newY) : (oldY > runnerY) & (runnerY >= newY);
            const bool behind = Left ? newY >= end : end >= newY;
            const int32_t flag =
                int32_t(crossing) | (int32_t(behind) << 1) | (int32_t(newY == oldY) << 2);
            // Masked again, because an idle slot has by definition not changed its place and would
            // otherwise raise a flag on every frame.
            flags[i] = flag & moving[i];
            any |= flags[i];
        }
        return any;
    };
    const int32_t any = left ? advance.operator()<true>() : advance.operator()<false>();
    // The rare frame with a flag: the flags as bits.
    uint64_t crossed = 0, gone = 0, unchanged = 0;
    if (any != 0) [[unlikely]] {
        for (size_t i = 0; i < m_pool.size(); ++i) {
            crossed |= uint64_t(flags[i] & 1) << i;
            gone |= uint64_t((flags[i] >> 1) & 1) << i;
            unchanged |= uint64_t((flags[i] >> 2) & 1) << i;
        }
    }
    // Each run of moved records takes its new y into its places and goes
    // to the port in one call (a standing runner writes no place
    // unchanged). Nothing of a crash or a cleared row places an obstacle,
    // so the frame's moves go to the port before them; the rows' pass then
    // runs the game's steps for the marked records in the rows' order.
    ITQMinigameServices& port = Services();
    const float* ys = m_motionY.data();
    // Walks the runs of set bits. For bits 2, 3, 5 and 6 the first round finds first = 2 and stop
    // = 4 and sends slots 2 and 3; the mask then drops everything below 4, and the second round
    // sends 5 and 6.
    for (uint64_t send = m_movingMask & ~unchanged; send != 0;) {
        const size_t first = size_t(std::countr_zero(send));
        const size_t stop = first + size_t(std::countr_one(send >> first));
        for (size_t i = first; i < stop; ++i) m_places[i].y = ys[i];
        port.SetPointProperties(tp::kPosition,
                                std::span<const MinigamePointWrite>(&m_places[first], stop - first));
        // Shifting a 64-bit value by 64 is undefined, so a run that reaches the top ends the loop
        // here instead.
        send = stop < 64 ? send & (~uint64_t(0) << stop) : 0;
    }

    // The rows move; the rare frame where one goes out of view, is
    // cleared or holds a marked record runs the rows' pass in their order.
    // Nothing there reads a row's place, so all of them move first.
    bool rowsToRun = (crossed | gone) != 0;
    TQTrackFieldRow* const rows = m_rows.data();
    const size_t rowCount = m_rows.size();
    for (size_t r = 0; r < rowCount; ++r) {
        const float y = rows[r].position.y - step;
        rows[r].position.y = y;
        const bool cleared = left ? y - 5.0f >= runnerY : y + 5.0f <= runnerY;
        // Bitwise operators on purpose: both tests are evaluated for each row and the loop needs
        // no branch.
        rowsToRun |= (sign * y <= endAlong) | ((rows[r].state == 0) & cleared);
    }
    if (!rowsToRun) return;
    const size_t lanes = size_t(std::clamp(GetLaneCount(), 0, 6));
    // No step in the loop's head: after an erase the next row has moved into place r, so r goes up
    // only for a row that stays. The reference to the row must not be used past the erase.
    for (size_t r = 0; r < m_rows.size();) {
        TQTrackFieldRow& row = m_rows[r];
        for (size_t j = 0; (crossed | gone) != 0 && j < lanes; ++j) {
            const int32_t kind = row.kinds[j], index = row.records[j];
            if (index < 0 || index >= 30 || (kind != 1 && kind != 2)) continue;
            const size_t i = size_t(index + (kind == 2 ? 30 : 0));
            const uint64_t bit = uint64_t(1) << i;
            if (((crossed | gone) & bit) == 0) continue;
            TQTrackFieldObstacleRecord& record = m_pool[i];
            if ((crossed & bit) != 0 && record.state == 1) CrashIfInLane(record);
            crossed &= ~bit;
            // A row starts at 0 and turns 1 when cleared or 2 when crashed into. It leaves 0 once,
            // so several struck obstacles cost one crash, and a row that was hit is not cleared
            // afterwards.
            if (record.state == 2 && row.state == 0) {
                row.state = 2;
                OnCrash();
            }
            if ((gone & bit) != 0) {
                Services().SetEntityVisible(record.entity, false);
                record.state = 0;
                MarkMoving(i, false);
                gone &= ~bit;
            }
        }
        if (sign * row.position.y <= endAlong) {
            row.state = 3;
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(r));
            // Removing a row shifts the indices, so the highlight request goes back to the row now
            // in front.
            if (!m_rows.empty()) m_pendingHighlightRow = 0;
            continue;
        }
        if (row.state == 0 &&
            (left ? row.position.y - 5.0f >= runnerY : row.position.y + 5.0f <= runnerY)) {
            row.state = 1;
            OnRowCleared();
        }
        ++r;
    }
    // A record no row holds (none in play) still leaves when it is behind.
    for (size_t i = 0; gone != 0 && i < m_pool.size(); ++i) {
        if ((gone & (uint64_t(1) << i)) == 0) continue;
        Services().SetEntityVisible(m_pool[i].entity, false);
        m_pool[i].state = 0;
        MarkMoving(i, false);
        gone &= ~(uint64_t(1) << i);
    }
}

void TQMinigame_TrackField::UpdateGapRuns(float dt) {
    const float signed_ = m_leftHanded ? -m_runner.GetSpeed() : m_runner.GetSpeed();
    const float y = m_runner.GetPosition().y;
    for (TQTrackFieldGapRun& run : m_gapRuns) {
        run.gap.start.y -= signed_ * dt;
        const float start = run.gap.start.y, end = start + run.gap.length;
        // The two differences have opposite signs only between the ends, so the product is
        // negative inside the stretch and 0 exactly on an end, which counts as outside.
        const bool inside = (y - end) * (y - start) < 0.0f;
        if (inside && m_currentGap.firstLane >= 0) {
            // The lanes of a gap are numbered like strings, so the runner's lane is converted
            // before the comparison. The smaller and larger bound are taken in case the two are
            // given in falling order.
            const int32_t lane = LaneOfString(m_track.LaneAtPosition(m_runner.GetPosition().x));
            const int32_t first = std::min(run.gap.firstLane, run.gap.lastLane);
            const int32_t last = std::max(run.gap.firstLane, run.gap.lastLane);
            if ((lane < first || lane > last) && run.state == 0) {
                run.state = 2;
                OnCrash();
            }
        } else if (!inside && (m_leftHanded ? y < start : y > end)) {
            // A stretch left behind counts as cleared unless the runner strayed off it, which set
            // its state to 2. Either way it becomes 1, the mark for removal below.
            if (run.state == 0) OnRowCleared();
            if (run.state != 1 && run.state != 3) run.state = 1;
        }
    }
    // At most one passed run goes a frame.
    for (size_t i = m_gapRuns.size(); i-- > 0;) {
        if (m_gapRuns[i].state == 1) {
            m_gapRuns.erase(m_gapRuns.begin() + std::ptrdiff_t(i));
            break;
        }
    }
}

void TQMinigame_TrackField::FindNearestTarget() {
    // Only the kind is reset. The row and run are copies kept from earlier frames, so they outlive
    // the erasing of the originals, and UpdateSpawnTimer reads the run.
    m_nearest.kind = -1;
    float nearest = 0.0f;
    for (const TQTrackFieldRow& row : m_rows) {
        if (row.state != 0) continue;
        const bool nearer = m_leftHanded ? row.position.y > nearest : row.position.y < nearest;
        // Rows already cleared or struck were passed over above. The first one left is taken
        // whatever its place, so the start value of 0 in nearest is not compared with anything
        // real.
        if (m_nearest.kind < 0 || nearer) {
            m_nearest.kind = 1;
            m_nearest.row = row;
            nearest = row.position.y;
        }
    }
    const bool rowFound = m_nearest.kind == 1;
    for (const TQTrackFieldGapRun& run : m_gapRuns) {
        if (run.state == 1) continue;
        const bool nearer = m_leftHanded ? run.gap.start.y > nearest : run.gap.start.y < nearest;
        // With no row found the first stretch not yet passed is taken. With a row, a stretch has
        // to lie nearer than it.
        if ((!rowFound && m_nearest.kind != 0) || (rowFound && nearer)) {
            m_nearest.kind = 0;
            m_nearest.run = run;
            m_lastNearestWasTremolo = run.gap.kind == 2;
            break;
        }
    }
}

void TQMinigame_TrackField::HighlightLanes() {
    std::vector<int32_t> lanes;
    std::array<float, 4> jumps{};
    const int32_t n = GetLaneCount();
    if (m_nearest.kind == 1) {
        bool lowActive = false;
        for (int32_t j = 0; j < n; ++j) {
            const int32_t kind = m_nearest.row.kinds[size_t(j)];
            if (kind == 1) lowActive = true;
            // Open lanes and lanes with a low obstacle can be run on, the latter with a jump; a
            // high obstacle's lane is left dark. The list holds strings, as the gap lanes below
            // do.
            if (kind == 1 || kind == -1) lanes.push_back(LaneOfString(j));
        }
        if (lowActive) {
            const float y = m_nearest.row.position.y;
            const float f = y - 5.0f;
            // The zone to jump in ends 5 units before the obstacle's middle and is at least 15
            // long. For y = 320 and a scaled speed of 60 it runs from min(265, 300) = 265 to 315;
            // at a speed of 10 it starts at 300. It goes to the track in grids of 5 units from
            // lane 0's start.
            const float a = std::min(y + 5.0f - m_runner.ScaledSpeed(), f - 15.0f);
            const float y0 = m_track.GetLanePosition(0).y;
            jumps = {(a - y0) / 5.0f, (f - y0) / 5.0f, 0.0f, 0.0f};
            if (IsAttractPlay() && (a + f) / 2.0f < m_runner.GetPosition().y &&
                m_runner.GetState() != TQTrackFieldRunner::kJump)
                m_runner.Jump();
        }
    } else if (m_nearest.kind == 0) {
        const TQTrackFieldGap& gap = m_nearest.run.gap;
        if (gap.kind == 2) {
            if (gap.lastLane >= gap.firstLane && gap.firstLane >= 0) lanes.push_back(gap.lastLane);
        } else {
            for (int32_t lane = gap.firstLane; lane <= gap.lastLane && lane < n; ++lane)
                if (lane >= 0) lanes.push_back(lane);
        }
    }
    m_track.SetHighlightLanes(lanes, jumps);
    if (lanes.empty()) return;
    // The list held strings, so the smallest is turned back into a lane for the tint and for
    // attract play's steering.
    const int32_t lowest = LaneOfString(*std::min_element(lanes.begin(), lanes.end()));
    SetTintTarget(lowest);
    if (IsAttractPlay() && !m_runner.IsChangingLanes()) {
        const TQTrackFieldPoint at = m_track.GetLanePosition(lowest);
        const TQTrackFieldPoint runner = m_runner.GetPosition();
        m_runner.StartLaneChange(lowest, {at.x, runner.y, runner.z});
    }
}

void TQMinigame_TrackField::UpdateCurrentGap() {
    const TQTrackFieldGap& gap = m_track.GetCurrentGap();
    if (gap.firstLane < 0) {
        m_currentGap = TQTrackFieldGap{};
    } else {
        m_currentGap = gap;
        // Mirroring swaps the order of the bounds: of six lanes, 1 to 2 become 4 and 3.
        // IsLaneBlocked and the wading test below count on the first being the larger one then.
        if (m_mirrored) {
            m_currentGap.firstLane = GetLaneCount() - 1 - gap.firstLane;
            m_currentGap.lastLane = GetLaneCount() - 1 - gap.lastLane;
        }
    }
    bool wading = false;
    if (m_currentGap.firstLane >= 0) {
        const int32_t lane = m_track.LaneAtPosition(m_runner.GetPosition().x);
        wading = m_mirrored ? (lane > m_currentGap.firstLane || lane < m_currentGap.lastLane)
                            : (lane < m_currentGap.firstLane || lane > m_currentGap.lastLane);
    }
    // Wading means running beside the open lanes of the current stretch. UpdatePickingInput then
    // doubles the difficulty.
    m_runner.SetWading(wading);
}

// Answers with a string number, or -1 when the time is up or no usable lane is found, for instance
// when high obstacles fill the whole row.
int32_t TQMinigame_TrackField::GetPlayHintString() const {
    if (m_timeLeft <= 0.0f) return -1;
    // The lane the cover's steering would run on; in a row, an open lane
    // before a low obstacle, since picking cannot jump.
    int32_t lane = -1;
    if (m_nearest.kind == 1) {
        for (int32_t j = 0; j < GetLaneCount() && lane < 0; ++j)
            if (m_nearest.row.kinds[size_t(j)] == -1) lane = j;
        for (int32_t j = 0; j < GetLaneCount() && lane < 0; ++j)
            if (m_nearest.row.kinds[size_t(j)] == 1) lane = j;
    } else if (m_nearest.kind == 0) {
        const TQTrackFieldGap& gap = m_nearest.run.gap;
        lane = gap.kind == 2 ? gap.lastLane : gap.firstLane;
    } else {
        lane = m_runner.GetLane();
    }
    if (lane < 0 || lane >= GetLaneCount()) return -1;
    return LaneOfString(lane);
}

void TQMinigame_TrackField::SetupLanes() {
    ITQMinigameServices& s = Services();
    m_track.SetPlayer(GetLaneCount(), m_leftHanded, m_mirrored);
    m_track.Reset(s.FindEntitiesByModel(kLaneUnitModel));
    m_track.SetMarkerEntities({Ref(tp::kMarkers[0]), Ref(tp::kMarkers[1]), Ref(tp::kMarkers[2]), Ref(tp::kMarkers[3])});
    const MinigameEntityId held = Ref(tp::kTrackHeld);
    if (held != kNoMinigameEntity) m_track.SetTrackEntity(held);
    const bool right = !m_leftHanded;
    // Left-handed and mirrored cancel out in the choice: right-handed plain and left-handed
    // mirrored take kFarRight, the other two kFarLeft. The direction set below goes by the hand
    // alone.
    const MinigameEntityId far = Ref(right == !m_mirrored ? tp::kFarRight : tp::kFarLeft);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    s.GetPointProperty(far, tp::kDirection, x, y, z);
    s.SetPointProperty(far, tp::kDirection, x, y, right ? 90.0f : 270.0f);
    m_track.SetSceneryEntities(Ref(tp::kTileA), Ref(tp::kTileB), far, m_config.terrainWidth, m_config.terrainHeight);
    m_track.SetExtraEntity(Ref(tp::kTrackExtra));
    // With EnterTitle's points and six lanes the track is set up at x = -120 and y = 5 - 300 =
    // -295, and its far point at y = 205 + 200 = 405.
    const float across = 20.0f * float(GetLaneCount());
    const TQTrackFieldPoint a0 = Anchor(0), a20 = Anchor(20);
    m_track.Setup({a0.x - across, a0.y - 300.0f, a0.z});
    m_track.SetFarPoint({a20.x - across, a20.y + 200.0f, a20.z});
}

void TQMinigame_TrackField::SetupRunner() {
    const MinigameEntityId runner = Ref(tp::kRunner);
    // The run starts on the lane of string 0, which is the last lane for a mirrored player.
    const TQTrackFieldPoint lane = m_track.GetLanePosition(m_mirrored ? GetLaneCount() - 1 : 0);
    const TQTrackFieldPoint anchor = Anchor(m_leftHanded ? 8 : 2);
    m_runner.Init(runner, {lane.x, anchor.y, anchor.z}, m_leftHanded, m_mirrored, GetLaneCount());
    // These are copies: the settings have to be loaded before this method runs, as EnterIntro
    // does, and a later reload does not reach the runner until it is set up again.
    m_runner.acceleration = m_config.playerAcceleration;
    m_runner.SetSpeedRange(0.0f, m_config.playerMaxSpeed);
    m_runner.sidewaysSpeed = m_config.playerVerticalSpeed;
    m_runner.jumpCoolDown = m_config.playerJumpCoolDown;
    m_runner.wadeLimit = m_config.wadeLimit;
    m_runner.testMin = m_config.testMin;
    m_runner.testMax = m_config.testMax;
    m_runner.testMid = m_config.testMid;
    Services().SetEntityVisible(runner, true);
}

// Gives back what a run took: track, runner, expected notes and obstacle entities. Stop,
// UnloadSong, a new intro and the end of the game-over sequence call it, so it must cope with
// being run twice. The rows hold indices into the pool and are dropped together with its entities.
void TQMinigame_TrackField::ResetPlay() {
    m_track.Clear();
    m_runner.Shutdown();
    ReleaseStringNoteRecords();
    m_mileposts.Reset(m_runner.GetPosition());
    m_meteors.SetPlayer(m_mirrored, m_leftHanded, GetLaneCount());
    m_meteors.Clear();
    for (TQTrackFieldObstacleRecord& record : m_pool) {
        Services().SetEntityVisible(record.entity, false);
        Services().DespawnEntity(record.entity);
        record.entity = kNoMinigameEntity;
        record.lane = -1;
        record.state = 0;
        record.facing = false;
    }
    m_poolCreated = false;
    m_placesStale = true;
    m_rows.clear();
    m_gapRuns.clear();
    m_lastNearestWasTremolo = false;
    m_nearest = NearestTarget{};
}

//===-- [Looks] -----------------------------------------------------------===//

std::array<float, 4> TQMinigame_TrackField::GetLaneColour(int32_t lane) const {
    // Clamped twice: the lane to those in play, then the string to the colour table. Mirrored with
    // six lanes, lane 0 is string 5 and takes the last colour.
    const int32_t string = std::clamp(LaneOfString(std::clamp(lane, 0, GetLaneCount() - 1)), 0, 5);
    return kLaneColours[size_t(string)];
}

void TQMinigame_TrackField::SetupTint() {
    m_tinted.clear();
    ITQMinigameServices& s = Services();
    s.GetEntityListProperty(GameEntity(), tp::kTinted, m_tinted);
    for (MinigameEntityId entity : m_tinted)
        for (const char* node : kTintNodes) s.ApplyNodeMaterial(entity, node, "TQColorizeMaterial");
    // 0xFFFF stands for no target: UpdateTintFade does nothing until SetTintTarget names a lane.
    m_tintTarget = 0xFFFF;
    m_tintDelay = m_tintFade = 0.0f;
    m_tintFading = false;
    m_tintFrom = m_tintCurrent = GetLaneColour(tov::CRand() % GetLaneCount());
    ApplyTint(m_tintFrom);
}

void TQMinigame_TrackField::ApplyTint(const std::array<float, 4>& c) {
    m_tintCurrent = c;
    for (MinigameEntityId entity : m_tinted)
        for (const char* node : kTintNodes) Services().SetNodeColor(entity, node, c[0], c[1], c[2], c[3]);
}

void TQMinigame_TrackField::SetTintTarget(int32_t lane) {
    // HighlightLanes calls this each frame; without the early return the delay would start over
    // every time and the fade would never begin.
    if (lane == m_tintTarget) return;
    // Starts from the colour on screen, so a change in the middle of a fade goes on from there
    // without a jump.
    m_tintFrom = m_tintCurrent;
    m_tintDelay = m_tintFade = 0.0f;
    m_tintFading = false;
    m_tintTarget = lane;
    m_tintTo = GetLaneColour(lane);
}

void TQMinigame_TrackField::UpdateTintFade(float dt) {
    if (m_tintTarget == 0xFFFF) return;
    // The fade ends one frame after its time is exceeded, when the full colour has been applied.
    // With a delay of 2 and a fade of 0.5 seconds the colour begins to change after 2 seconds and
    // arrives after 2.5.
    if (m_tintFading && m_tintFade > m_config.polarLightFade) return;
    m_tintDelay += dt;
    if (m_tintDelay <= m_config.polarLightDelay) return;
    m_tintFade += dt;
    m_tintFading = true;
    // A fade of no length is done at once.
    const float g = m_config.polarLightFade > 0.0f ? std::min(1.0f, m_tintFade / m_config.polarLightFade) : 1.0f;
    std::array<float, 4> c = m_tintFrom;
    // Three components only: the alpha stays that of the starting colour.
    for (size_t k = 0; k < 3; ++k) c[k] = m_tintFrom[k] + (m_tintTo[k] - m_tintFrom[k]) * g;
    ApplyTint(c);
}

void TQMinigame_TrackField::PrepareSpheres() {
    const MinigameEntityId sky = Ref(tp::kSky);
    for (size_t k = 0; k < 2; ++k) {
        // Keeps the untouched placement so that RestoreSpheres can return to it after
        // UpdateSpheres has moved the node.
        m_sphereFound[k] = Services().GetNodePlacement(sky, kSpheres[k], m_sphereStart[k]);
        m_sphere[k] = m_sphereStart[k];
        // The spheres are drawn after the sky's other see-through parts.
        if (m_sphereFound[k]) Services().SetNodeAlphaSorting(sky, kSpheres[k], 1005);
    }
}

void TQMinigame_TrackField::RestoreSpheres() {
    const MinigameEntityId sky = Ref(tp::kSky);
    for (size_t k = 0; k < 2; ++k) {
        if (!m_sphereFound[k]) continue;
        m_sphere[k] = m_sphereStart[k];
        Services().PlaceNode(sky, kSpheres[k], m_sphere[k]);
    }
}

void TQMinigame_TrackField::UpdateSpheres(float dt) {
    if (!m_sphereFound[0] || !m_sphereFound[1]) return;
    const TQTrackFieldConfig& c = m_config;
    const float top = m_runner.GetMaximumSpeed();
    const float ratio = top > 0.0f ? m_runner.GetSpeed() / top : 0.0f;
    if (ratio == 0.0f) return;  // a runner standing still leaves the sky as it is
    const float way = m_leftHanded ? 1.0f : -1.0f;
    float& large = m_sphere[0].translation[0];
    float& small = m_sphere[1].translation[0];
    small += way * ratio * c.sphereSmallSpeed * dt;
    large += way * ratio * c.sphereLargeSpeed * dt;
    // The one that leaves wraps round only while the other is well inside,
    // so the two never come back together.
    if (small <= c.sphereSmallLeftEdge && large <= 0.6f * c.sphereLargeLeftEdge + 0.4f * c.sphereLargeRightEdge)
        small = c.sphereSmallRightEdge;
    // With edges at -100 and 200 the other sphere has to be at 0.6 * -100 + 0.4 * 200 = 20 or
    // lower. If the small one was wrapped just above, it stands at its right edge and the large
    // one waits.
    if (large <= c.sphereLargeLeftEdge && small <= 0.6f * c.sphereSmallLeftEdge + 0.4f * c.sphereSmallRightEdge)
        large = c.sphereLargeRightEdge;
    const MinigameEntityId sky = Ref(tp::kSky);
    for (size_t k = 0; k < 2; ++k) Services().PlaceNode(sky, kSpheres[k], m_sphere[k]);
}

void TQMinigame_TrackField::PrepareStarLights() {
    static constexpr const char* kStarNodes[] = {"Editable Poly",    "Editable Poly@#0", "Editable Poly@#1",
                                                 "Editable Poly@#2", "Editable Poly@#3", "Editable Poly@#4",
                                                 "Editable Poly@#5", "Editable Poly@#6"};
    HideStarLights();
    // The star lights' glows sort among the scene's see-through parts.
    for (uint32_t property : {tp::kStarLight1, tp::kStarLight2}) {
        const MinigameEntityId light = Ref(property);
        if (light == kNoMinigameEntity) continue;
        for (const char* node : kStarNodes) Services().SetNodeAlphaSorting(light, node, 101);
    }
}

void TQMinigame_TrackField::HideStarLights() {
    Services().SetEntityVisible(Ref(tp::kStarLight1), false);
    Services().SetEntityVisible(Ref(tp::kStarLight2), false);
    // Also stops UpdateStarLights from moving the hidden lights.
    m_starLightHeld = {};
}

void TQMinigame_TrackField::ShowStarLights() {
    static constexpr std::array<std::array<float, 3>, 2> kOffsets = {{{0.0f, 0.0f, 0.0f}, {80.0f, 0.0f, 20.0f}}};
    const MinigameEntityId sky = Ref(tp::kSky);
    for (size_t k = 0; k < 2; ++k) {
        const MinigameEntityId light = Ref(k == 0 ? tp::kStarLight1 : tp::kStarLight2);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (Services().GetNodeWorldPosition(sky, kSpheres[k], x, y, z))
            Services().SetPointProperty(light, tp::kPosition, x + kOffsets[k][0], y + kOffsets[k][1], z + kOffsets[k][2]);
        Services().SetEntityVisible(light, true);
        Services().ResetAnimation(light);
        Services().RestartAnimation(light);
        // Held lights follow their spheres from the next update on, with the offsets given there
        // instead of these; a light the scene does not have is left out.
        m_starLightHeld[k] = light != kNoMinigameEntity;
    }
    Post("Play_MST_star_light");
}

void TQMinigame_TrackField::UpdateStarLights() {
    static constexpr std::array<float, 2> kAhead = {100.0f, 70.0f};
    const MinigameEntityId sky = Ref(tp::kSky);
    for (size_t k = 0; k < 2; ++k) {
        if (!m_starLightHeld[k]) continue;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (!Services().GetNodeWorldPosition(sky, kSpheres[k], x, y, z)) continue;
        Services().SetPointProperty(Ref(k == 0 ? tp::kStarLight1 : tp::kStarLight2), tp::kPosition,
                                    x + kAhead[k], y, z);
    }
}

void TQMinigame_TrackField::SkyFollowCamera() {
    MinigameNodePlacement camera;
    if (!Services().GetNodePlacement(GetCameraEntity(), "", camera)) return;
    const MinigameEntityId sky = Ref(tp::kSky);
    // The sky's placement is read before it is written so that its position stays; only rotation
    // and scale are replaced.
    MinigameNodePlacement place;
    if (!Services().GetNodePlacement(sky, "", place)) return;
    // Taken three at a time, each group of the result is one column of the camera's values with
    // its first two entries swapped: 3, 0, 6, then 4, 1, 7, then 5, 2, 8.
    const std::array<float, 9>& c = camera.rotation;
    // The sky's axes are the camera's in another order.
    place.rotation = {c[3], c[0], c[6], c[4], c[1], c[7], c[5], c[2], c[8]};
    place.scale = 1.0f;
    Services().PlaceNode(sky, "", place);
}

void TQMinigame_TrackField::SaveCameraPose() {
    TQMinigameCamera* camera = GetCamera();
    if (camera != nullptr) {
        m_savedCameraPosition = camera->GetPosition();
        m_savedCameraAngles = camera->GetRotation();
        const TQVector3 f = camera->Forward();
        const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        // The view direction is stored at length 1, since the zoom multiplies it by distances. A
        // zero or non-finite vector keeps the direction held before.
        if (length > 0.0f && std::isfinite(length)) m_savedView = {f.x / length, f.y / length, f.z / length};
    }
    m_cameraPosition = m_savedCameraPosition;
    m_cameraAngles = m_savedCameraAngles;
    m_zoomLimit = m_config.zoomOutLength;
    m_zoom = 0.0f;
    m_zoomTrigger = m_config.zoomOutTrigger;
    m_cameraMoveTarget = 0;
}

void TQMinigame_TrackField::RestoreCameraPose() {
    m_zoom = 0.0f;
    m_cameraPosition = m_savedCameraPosition;
    m_cameraAngles = m_savedCameraAngles;
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    camera->MoveTo(m_savedCameraPosition);
    camera->SetRotation(m_savedCameraAngles);
    camera->Step(0.0f);
}

void TQMinigame_TrackField::UpdateCameraZoom(float dt) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    const float step = m_config.zoomOutSpeed * dt;
    float along = 0.0f;
    TQVector3 way = m_savedView;
    // Faster than the trigger, the camera backs away along its present view until the limit;
    // otherwise it comes in along the saved view until at most 0.1 of the zoom is left.
    if (m_zoomTrigger < m_runner.GetSpeed()) {
        if (m_zoom >= m_zoomLimit) return;
        m_zoom = std::min(m_zoom + step, m_zoomLimit);
        const TQVector3 f = camera->Forward();
        const float length = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
        if (length > 0.0f && std::isfinite(length)) way = {f.x / length, f.y / length, f.z / length};
        along = -step;
    } else {
        if (m_zoom <= 0.1f) return;
        const float before = m_zoom;
        m_zoom -= step;
        // The last step inwards covers just what was left: with 0.3 out and a step of 0.5 the
        // camera moves 0.3 and does not pass its starting place.
        along = m_zoom < 0.0f ? before : step;
    }
    if (along == 0.0f) return;
    m_cameraPosition = {m_cameraPosition.x + way.x * along, m_cameraPosition.y + way.y * along,
                        m_cameraPosition.z + way.z * along};
    camera->MoveTo(m_cameraPosition);
}

void TQMinigame_TrackField::UpdateReviewCamera(float dt) {
    TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    // This way is not entered in m_zoom, so the zoom cannot undo it; RestoreCameraPose does, from
    // the saved position.
    const float along = 0.5f * dt * m_config.reviewCameraSpeed;
    m_cameraPosition = {m_cameraPosition.x + m_savedView.x * along, m_cameraPosition.y + m_savedView.y * along,
                        m_cameraPosition.z + m_savedView.z * along};
    camera->MoveTo(m_cameraPosition);
}

void TQMinigame_TrackField::ResetSceneVisuals() {
    // Until the first intro has saved the poses there is nothing to restore, and the camera would
    // be moved to unset values.
    if (!m_scenePrepared) return;
    RestoreCameraPose();
    RestoreSpheres();
    HideStarLights();
    m_cameraMoveTarget = m_cameraMoveState = 0;
    m_turnAngle = m_turnHold = m_tiltTimer = 0.0f;
    m_mileposts.Reset(m_runner.GetPosition());
    m_meteors.SetPlayer(m_mirrored, m_leftHanded, GetLaneCount());
    m_meteors.Clear();
}

// Deals the five moves so that none comes twice before all have been used: from a random start it
// takes the first unused one. With a start of 3 and moves 3 and 4 used, it takes number 0. When
// all are used, the marks are cleared and a fresh one is drawn and marked.
void TQMinigame_TrackField::ChooseCameraMove() {
    static constexpr int32_t kMoves[5] = {0, 2, 4, 6, 8};
    const int32_t start = tov::CRand() % 5;
    for (int32_t k = 0; k < 5; ++k) {
        const int32_t i = (start + k) % 5;
        if (m_cameraMovesUsed[size_t(i)]) continue;
        m_cameraMovesUsed[size_t(i)] = true;
        m_cameraMoveTarget = kMoves[i];
        return;
    }
    m_cameraMovesUsed = {};
    const int32_t pick = tov::CRand() % 5;
    m_cameraMovesUsed[size_t(pick)] = true;
    m_cameraMoveTarget = kMoves[pick];
}

// Turn and tilt share one state. Odd states are on the way out and even ones are poses: 0
// straight, 2 and 4 turned, 6 and 8 tilted. A pose is held while it equals the target. When the
// target changes, the camera first goes back to 0 and starts the next move from there.
void TQMinigame_TrackField::UpdateCameraTurn(float dt) {
    if (m_cameraMoveState == m_cameraMoveTarget) return;
    const TQTrackFieldHandGroup& hand = m_leftHanded ? m_config.leftHand : m_config.rightHand;
    const float c = hand.turn[2] * dt;
    float change = 0.0f;
    switch (m_cameraMoveState) {
        case 0:
            if (m_cameraMoveTarget == 2) m_cameraMoveState = 1;
            if (m_cameraMoveTarget == 4) m_cameraMoveState = 3;
            if (m_cameraMoveState == 1 || m_cameraMoveState == 3) m_turnAngle = 0.0f;
            break;
        case 1:
            if (m_turnAngle < hand.turn[0]) {
                m_turnAngle += c;
                change = -c;
            } else {
                m_turnHold += dt;
                // The full turn is held for the configured time before the pose counts as reached,
                // which delays the way back if the target has changed meanwhile.
                if (m_turnHold > hand.turn[3]) m_cameraMoveState = 2;
            }
            break;
        case 2:
        case 4: {
            if (m_turnAngle <= 0.0f) {
                m_cameraMoveState = 0;
                break;
            }
            // The last step is cut to what is left, so the angle returns to exactly 0: with 0.3
            // left and a step of 0.5 it turns 0.3.
            const float step = std::min(c, m_turnAngle);
            m_turnAngle -= step;
            change = m_cameraMoveState == 2 ? step : -step;
            break;
        }
        case 3:
            m_turnAngle += c;
            if (m_turnAngle >= hand.turn[1]) {
                m_cameraMoveState = 4;
            } else {
                change = c;
            }
            break;
        default: return;  // a tilt is running
    }
    if (change != 0.0f) {
        m_cameraAngles.x += change;
        if (TQMinigameCamera* camera = GetCamera()) camera->SetRotation(m_cameraAngles);
    }
}

// Takes up from state 0 the targets 6 and 8, which UpdateCameraTurn leaves alone. Out and back
// take the same time and undo each other in angle and in height.
void TQMinigame_TrackField::UpdateCameraTilt(float dt) {
    if (m_cameraMoveState == m_cameraMoveTarget) return;
    const TQTrackFieldHandGroup& hand = m_leftHanded ? m_config.leftHand : m_config.rightHand;
    const auto& k = hand.tilt;
    if (m_cameraMoveState == 0) {
        if (m_cameraMoveTarget == 6) m_cameraMoveState = 5;
        if (m_cameraMoveTarget == 8) m_cameraMoveState = 7;
        m_tiltTimer = 0.0f;
        return;
    }
    if (m_cameraMoveState < 5) return;  // a turn is running
    const bool leftTilt = m_cameraMoveState == 5 || m_cameraMoveState == 6;
    const float length = leftTilt ? k[2] : k[5];
    const float angle = leftTilt ? k[0] : -k[3];
    const float height = leftTilt ? k[1] : -k[4];
    const float sign = (m_cameraMoveState == 5 || m_cameraMoveState == 7) ? 1.0f : -1.0f;
    float step = dt;
    m_tiltTimer += dt;
    if (m_tiltTimer >= length) {
        // Only the part of the frame within the tilt's length counts, so the steps add up to the
        // full angle. With length 1, the timer going from 0.99 to 1.01 and a frame of 0.02, the
        // last step is 0.01.
        step = dt - (m_tiltTimer - length);
        m_tiltTimer = 0.0f;
        m_cameraMoveState = m_cameraMoveState == 5 ? 6 : (m_cameraMoveState == 7 ? 8 : 0);
    }
    // A tilt without a length moves nothing and is not divided by, but the state has already gone
    // on above, so the sequence does not stall.
    if (!(length > 0.0f)) return;
    m_cameraAngles.y += sign * angle * step / length;
    m_cameraPosition.y += sign * height * step / length;
    if (TQMinigameCamera* camera = GetCamera()) {
        camera->SetRotation(m_cameraAngles);
        camera->MoveTo(m_cameraPosition);
    }
}

void TQMinigame_TrackField::ShowEndCelebration() {
    const MinigameEntityId entity = Ref(m_newHighScore ? tp::kEndGood : tp::kEndNormal);
    const TQTrackFieldPoint r = m_runner.GetPosition();
    const TQTrackFieldPoint off = m_newHighScore ? TQTrackFieldPoint{1000.0f, 0.0f, 75.0f}
                                                 : TQTrackFieldPoint{500.0f, 0.0f, 50.0f};
    Services().SetPointProperty(entity, tp::kPosition, r.x - off.x, r.y - off.y, r.z - off.z);
    Services().SetEntityVisible(entity, true);
    Services().ResetAnimation(entity);
    Services().RestartAnimation(entity);
}

void TQMinigame_TrackField::HideEndCelebrations() {
    Services().SetEntityVisible(Ref(tp::kEndGood), false);
    Services().SetEntityVisible(Ref(tp::kEndNormal), false);
}

//===-- [Texts] -----------------------------------------------------------===//

const char* TQMinigame_TrackField::FirstText(const char* key) const {
    // The pointer leads into m_texts and is good until EnterIntro replaces the table, so use it at
    // once and do not keep it. An unknown key and an empty list both give null.
    const auto found = m_texts.find(key);
    return found == m_texts.end() || found->second.empty() ? nullptr : found->second.front().c_str();
}

const char* TQMinigame_TrackField::RandomText(const char* key) const {
    const auto found = m_texts.find(key);
    if (found == m_texts.end() || found->second.empty()) return nullptr;
    return found->second[size_t(tov::CRand()) % found->second.size()].c_str();
}

void TQMinigame_TrackField::ShowConditionalMessage(int32_t key) {
    const char* text = RandomText(key == 13 ? "GameOverCondition2" : "GameOverCondition1");
    if (text == nullptr) return;
    m_depthCounter += 0.031f;
    const TQTrackFieldPoint at = Anchor(5);
    MinigameWorldText popup;
    popup.text = text;
    // The counter lifts each text by a slightly different amount, from 0.01 to just under 0.22, so
    // that texts shown together do not share one depth.
    popup.position = {at.x, at.y, at.z + 30.0f + std::fmod(m_depthCounter, 0.21f) + 0.01f};
    popup.colours = {{{0, 120, 180, 0}, {0, 120, 180, 192}, {0, 120, 180, 0}}};
    popup.fadeOut = 1.5f;
    popup.life = 2.0f;
    popup.drift = {-20.0f, 0.0f, 0.0f};
    Services().AddWorldText(popup);
}

namespace {

// Lowest byte first: 0x80FF4020 gives red 0x20, green 0x40, blue 0xFF and alpha 0x80.
std::array<uint8_t, 4> ColourBytes(uint32_t packed) {
    return {uint8_t(packed & 0xFF), uint8_t(packed >> 8 & 0xFF), uint8_t(packed >> 16 & 0xFF),
            uint8_t(packed >> 24 & 0xFF)};
}

}  // namespace

void TQMinigame_TrackField::ShowLaneHint() {
    if (m_laneHintSlot >= 0) return;
    MinigameWorldText hint;
    hint.text = "Run on the highlighted lane";
    // Created out of sight, 2000 below the scene. Its life is the largest float, so it does not
    // run out in a game.
    hint.position = {0.0f, 0.0f, -2000.0f};
    hint.direction = {1.0f, 0.0f, 0.0f};
    hint.up = {0.0f, 0.0f, 1.0f};
    hint.scale = m_config.msgSize;
    const std::array<uint8_t, 4> c = ColourBytes(m_config.msgColour);
    hint.colours = {c, c, c};
    hint.life = std::numeric_limits<float>::max();
    m_laneHintSlot = Services().AddWorldText(hint);
}

void TQMinigame_TrackField::ShowGapHint() {
    const char* text = FirstText("ChangeLane");
    if (text == nullptr || m_gapHintSlot >= 0) return;
    const TQTrackFieldPoint lane = m_track.GetLanePosition(0);
    const float e = std::fabs(Anchor(6).y - lane.y);
    const float in = m_config.moveInSpeed, out = m_config.moveOutSpeed;
    // Long enough for the way in, the pause and the way out. With e = 300, speeds of 150 in and
    // 100 out and a pause of 2 it is 3 + 2 + 2 = 7 seconds. A speed of 0 adds no time instead of
    // dividing by it.
    const float duration = (out > 0.0f ? e / out : 0.0f) + (in > 0.0f ? e / in : 0.0f) + m_config.pauseTime;
    MinigameWorldText hint;
    hint.text = text;
    hint.position = {lane.x, lane.y, m_config.msgHeight};
    hint.direction = {1.0f, 0.0f, 0.0f};
    hint.up = {0.0f, 0.0f, 1.0f};
    hint.scale = 12.0f;
    const std::array<uint8_t, 4> c = ColourBytes(m_config.msgColour);
    hint.colours = {c, c, c};
    hint.fadeOut = 1.5f;
    hint.life = duration;
    m_gapHintSlot = Services().AddWorldText(hint);
    m_gapHintPosition = {lane.x, lane.y, m_config.msgHeight};
}

void TQMinigame_TrackField::UpdateGapHint(float dt) {
    if (m_gapHintSlot < 0) return;
    const float target = Anchor(6).y;
    float& y = m_gapHintPosition.y;
    const float speed = target > y ? m_config.moveInSpeed : m_config.moveOutSpeed;
    const float next = y + speed * dt;
    // True when this step would reach or pass the target, or leave it from exactly there. While
    // the pause lasts y is not changed, so the test comes out true again on following frames until
    // the pause is used up.
    const bool crossing = (y <= target && target < next) || (y < target && target <= next);
    if (crossing && m_gapHintPause < m_config.pauseTime) {
        m_gapHintPause += dt;
    } else {
        y = next;
    }
    Services().SetWorldTextPosition(m_gapHintSlot, m_gapHintPosition.x, y, m_gapHintPosition.z);
    // A text that never moves (no speed) is let go with its life.
    if (y >= m_track.GetLanePosition(0).y + 3500.0f || !(speed > 0.0f)) m_gapHintSlot = -1;
}
