// The block slider's screens, play step, instrument input and floating
// texts.
#include "game/minigames/slider/SuperSliderGame.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/slider/SuperSliderBoard.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

namespace sp = slider_property;
namespace mp = minigame_property;

namespace {

// Where the camera rests before the board widens and once fully widened.
constexpr TQVector3 kCameraStart{-326.8776f, -51.2682f, 110.4942f};
// The two rest points differ in y alone, by 60 units. StepCamera blends between them, so a
// widening progress of 0.5 aims at y = -81.2682.
constexpr TQVector3 kCameraWide{-326.8776f, -111.2682f, 110.4942f};
constexpr int32_t kSpeedUpLevel = 40;
// Multiplied into the beat interval at each level change noticed above kSpeedUpLevel. From 1
// second the interval goes to 0.8 at level 41, 0.64 at level 42 and 0.512 at level 43.
constexpr float kSpeedUpFactor = 0.8f;
// Seconds between beats in attract play. The intro starts no music there, so no marker can supply
// the beat.
constexpr float kCoverBeat = 1.5f;
constexpr float kBubbleInterval = 5.0f;
// Two slots for GetTuningValue. The first holds the idle time at which attract play opens the
// leaderboards, the second the further time until it returns; the two are added, not compared
// separately.
constexpr int32_t kAttractBoardsSlot = 20;
constexpr int32_t kAttractReturnSlot = 21;
constexpr int32_t kMarkerCallback = 4;
// Note numbers of the open strings, lowest first. One fret adds one, so string 2 at fret 3 is 50 +
// 3 = 53.
constexpr int32_t kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
// The -1 entries stand for strings a bass lacks. NoteOf passes them on as -1, whatever the fret.
constexpr int32_t kBassOpen[6] = {28, 33, 38, 43, -1, -1};
// The play hint strums this long after letting the note go.
constexpr float kStrumAfterRelease = 0.3f;

// The one place where the sound engine's thread meets the game: the music's
// marker callback raises the flag while a game listens, the play step takes
// it on the main thread. Both are atomics, and the callback reaches no game
// object, so a marker that comes after the game is gone touches nothing.
std::atomic<bool> s_markerListening{false};
std::atomic<bool> s_musicMarker{false};

// The pattern must hold exactly one int conversion. The text is cut at 95 characters plus the
// terminator.
std::string PrintInt(const char* pattern, int32_t value) {
    char text[96];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Takes ints so that callers can write plain literals. Values must lie in 0 to 255, as the cast
// keeps only the low eight bits: 256 would become 0.
std::array<uint8_t, 4> Rgba(int r, int g, int b, int a) {
    return {uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
}

}  // namespace

// The texts picked further down spell two of these names, GameStart and NewHighScoreCondition1, as
// literals of their own. Rename one here and the literal has to follow.
const char* const TQMinigame_SuperSlider::kConditionNames[22] = {
    "GameStart",         "IdleCondition1",         "IdleCondition2",
    "HitCondition1",     "HitCondition2",          "HitCondition3",
    "TimeExtendCondition1", "TimeExtendCondition2", "TimeExtendCondition3",
    "MissCondition1",    "MissCondition2",         "MissCondition3",
    "GameOverCondition1", "GameOverCondition2",    "GameOverCondition3",
    "NewHighScoreCondition1", "NewHighScoreCondition2", "FailureCondition1",
    "FailureCondition2", "FailureCondition3",      "ClearCondition",
    "LevelUpCondition"};

tov::utf8string SuperSliderConfigPath(bool bass) {
    return minigames::ConfigPath("TQAssets/TQ_ZazoDoror/SuperSlider/",
                                 bass ? "SuperSlider_BassConfig.xml" : "SuperSlider_Config.xml");
}

TQMinigame_SuperSlider::TQMinigame_SuperSlider() {
    m_startMusicEvent = "Play_Mus_superslider";
    m_stopMusicEvent = "Stop_Mus_superslider";
    // A bass game has two tones, chosen by m_guitarSimulated, yet both use the bass configuration
    // file below. The number of strings is decided separately, in Init.
    m_toneName = IsBassType() ? (m_guitarSimulated ? "Emulated_Bass" : "MiniGame_SuperSlider_Bass")
                              : "MiniGame_SuperSlider";
    m_configFile = SuperSliderConfigPath(IsBassType());
    m_configPath = m_configFile;
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[1] = "Chains";
    m_defaultTable.columnNames[2] = "Level";
    m_targetsEnabled = true;
}

TQMinigame_SuperSlider::~TQMinigame_SuperSlider() {
    s_markerListening.store(false);
    // No port call here: the program deletes its game after the session's
    // port may have gone. The title's exit and the unloading stopped the
    // listening.
    // The background goes first (it was made after the record).
    if (m_slider != nullptr) m_slider->background = nullptr;
}

const char* TQMinigame_SuperSlider::GetScoreKey() {
    return IsBassType() ? "MinigameBassSuperSlider" : "MinigameSuperSlider";
}

// Not interchangeable with the score key: the guitar name carries an underscore here that the key
// lacks, while the two bass names are equal.
const char* TQMinigame_SuperSlider::GetGameTypeName() {
    return IsBassType() ? "MinigameBassSuperSlider" : "Minigame_SuperSlider";
}

// Strings count from 0 and the fret is not checked. The answer is -1 before Init has made the
// slider, for a string outside 0 to 5 and for a string the instrument lacks, so callers must test
// for a negative note before they use it as a pitch.
int32_t TQMinigame_SuperSlider::NoteOf(int32_t string, int32_t fret) const {
    if (m_slider == nullptr || string < 0 || string > 5) return -1;
    const int32_t open = m_slider->instrument.openNotes[size_t(string)];
    return open < 0 ? -1 : open + fret;
}

// True from a level change in UpdatePlay until StepCamera finds the camera within kGlideTolerance
// of its target.
bool TQMinigame_SuperSlider::IsCameraMovePending() const {
    return m_slider != nullptr && m_slider->cameraMovePending;
}

// Accepts kNoMinigameEntity and does nothing then, so callers can pass a logo or bubble the
// content never set.
void TQMinigame_SuperSlider::ShowEntity(MinigameEntityId entity, bool shown) {
    if (entity != kNoMinigameEntity) Services().SetEntityVisible(entity, shown);
}

// The reset comes before the play call, so a sequence does not carry on from the state the last
// one left. An absent entity is skipped, as in ShowEntity.
void TQMinigame_SuperSlider::StartSequence(MinigameEntityId entity, const char* sequence) {
    if (entity == kNoMinigameEntity) return;
    Services().ResetAnimation(entity);
    Services().PlaySequence(entity, sequence, 1.0f);
}

// The return values are ignored on purpose of simplicity at the call: code that uses these
// references tests for kNoMinigameEntity instead.
void TQMinigame_SuperSlider::ReadEntityRefs() {
    ITQMinigameServices& s = Services();
    s.GetEntityRefProperty(GameEntity(), sp::kTitleLogo, m_logo);
    s.GetEntityRefProperty(GameEntity(), sp::kBubbleBig, m_bubbles[0]);
    s.GetEntityRefProperty(GameEntity(), sp::kBubbleSmall, m_bubbles[1]);
    s.GetEntityRefProperty(GameEntity(), sp::kBubbleScore, m_bubbleScore);
    s.GetEntityRefProperty(GameEntity(), sp::kBubbleTopScore, m_bubbleTopScore);
}

// The base's answer is kept for the return, but everything below is built even when it is false.
// The slider comes first because the instrument, the background link and the later screens all
// hang on it.
bool TQMinigame_SuperSlider::Init() {
    const bool ok = TQMinigame::Init();
    ISuperSliderWorld& world = GetSuperSliderWorld();
    m_slider = std::make_unique<SuperSlider>(world, &Services(), GameEntity(), UiMovie());
    SuperSlider_Instrument& instrument = m_slider->instrument;
    // A bass game with m_guitarSimulated set counts as a guitar here: six strings, guitar tuning,
    // class 1. Only a bass game without it gets four strings.
    const bool bass = IsBassType() && !m_guitarSimulated;
    instrument.guitarClass = bass ? 2 : 1;
    instrument.stringCount = bass ? 4 : 6;
    for (size_t i = 0; i < 6; ++i) instrument.openNotes[i] = bass ? kBassOpen[i] : kGuitarOpen[i];
    m_background = std::make_unique<SuperSlider_Background>(world);
    // The slider merely borrows this pointer; m_background owns the object. That is why the
    // destructor clears it.
    m_slider->background = m_background.get();
    ReadEntityRefs();
    ITQMinigameServices& s = Services();
    s.SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    tov::utf8string font;
    s.GetStringProperty(GameEntity(), sp::kFontAsset, font);
    s.InitWorldTexts(font.c_str());
    m_messagesDocument = std::make_unique<TQMinigame_MessageFactory>(s);
    tov::utf8string messagesAsset;
    if (s.GetStringProperty(GameEntity(), mp::kMessagesAsset, messagesAsset))
        m_messagesDocument->Register(messagesAsset.c_str(), false, 0);
    return ok;
}

void TQMinigame_SuperSlider::Pause() {
    TQMinigame::Pause();
    Post("Pause_Mus_superslider");
    // The floating texts stand still with the game.
    Services().SetWorldTextsPaused(true);
}

void TQMinigame_SuperSlider::Resume() {
    TQMinigame::Resume();
    Services().SetWorldTextsPaused(false);
    // While the game is exiting the music stays paused; resuming it would let it sound again on
    // the way out.
    if (!IsExiting()) Post("Resume_Mus_superslider");
}

// Withdraws the listener by registering null for the same entity and sequence, so m_logo must
// still hold the logo at this point. The flag makes repeated calls harmless, which matters because
// the title's exit, a confirmed exit and the unloading may each come through here.
void TQMinigame_SuperSlider::StopListeningToLogo() {
    if (m_listeningToLogo) Services().ListenForSequenceEnd(m_logo, kTitleFall, nullptr);
    m_listeningToLogo = false;
}

void TQMinigame_SuperSlider::DropTitleLogo() {
    // Has to run before m_logo is cleared, as it needs the entity to withdraw the listener.
    // Afterwards ShowEntity and StartSequence ignore the logo.
    StopListeningToLogo();
    m_titleFallDone = false;
    m_logo = kNoMinigameEntity;
}

// Just notes that the fall has ended; UpdateTitle acts on it in its own step. The entity and name
// are both checked because the logo plays other sequences too, and their end must not count as the
// fall's.
void TQMinigame_SuperSlider::OnSequenceEnd(MinigameEntityId entity, const char* sequence) {
    if (entity == m_logo && m_logo != kNoMinigameEntity && sequence != nullptr &&
        std::strcmp(sequence, kTitleFall) == 0)
        m_titleFallDone = true;
}

void TQMinigame_SuperSlider::HandleCommand(tov::DataStream* arguments, int32_t player) {
    tov::utf8string command;
    if (arguments != nullptr) {
        arguments->ReadString(command);
        // Rewinds the stream so the base reads the command from the start. Without this it would
        // begin behind the string just read.
        arguments->Seek(0);
    }
    TQMinigame::HandleCommand(arguments, player);
    // The state is read after the base has handled the command, so the logo returns only if the
    // game is still on its title. HoldTitle hid it while the exit question was up.
    if (command == "ExitGameCanceled" && GetState() == kMinigameTitle) {
        ShowEntity(m_logo, true);
    } else if (command == "ExitGameConfirmed") {
        DropTitleLogo();
    }
}

void TQMinigame_SuperSlider::Restart() {
    TQMinigame::Restart();
    Post("Stop_TMusic");
    HideLeaderboards();
    Hud("resetHUD");
    // Puts the camera back at its narrow rest point at once, undoing any glide of the last round.
    if (TQMinigameCamera* camera = GetCamera()) camera->MoveTo(kCameraStart);
}

void TQMinigame_SuperSlider::UpdateHud() {
    if (SuperSlider_Board* board = Board()) board->UpdateDropGuide();
    TQMinigame::UpdateHud();
}

// The listener goes first, while the logo is still known, then the board, then the effects, and
// the base last. The slider itself stays alive, so code that runs later must test Board() for
// null.
int32_t TQMinigame_SuperSlider::UnloadSong() {
    StopListeningToLogo();
    if (m_slider != nullptr) {
        if (m_slider->board != nullptr) {
            m_slider->board->Release();
            m_slider->board.reset();
        }
        m_slider->effects.Release();
    }
    return TQMinigame::UnloadSong();
}

void TQMinigame_SuperSlider::ResetPlayVisuals() {
    HideLeaderboards();
    Hud("resetHUD");
    for (int32_t slot = 0; slot < kWorldTextSlots; ++slot) Services().ExpireWorldText(slot);
    // The loop above has already expired the prompt with all other slots. Forgetting its number
    // keeps ExpireNoiseText from later ending some other text that has been given the same slot.
    m_noiseSlot = -1;
    if (SuperSlider_Board* board = Board()) board->Reset();
    if (m_background != nullptr) m_background->Reset();
    EndCombo(nullptr, false);
}

// Answers true while the count still runs. Steps happen when the timer crosses a whole second: a
// frame from 0.98 to 1.01 shows start3. A long frame from 0.9 to 2.1 shows start2 and skips
// start3. At 4 or more the timer is cleared for the next pause and the base gives the answer.
bool TQMinigame_SuperSlider::UpdateResumeCountDown(bool menuClosed) {
    // With the menu still open the timer stands still, so the count begins only after it has
    // closed.
    if (!menuClosed) return true;
    const float before = m_resumeTimer;
    m_resumeTimer += Services().GetFrameTime();
    const int32_t was = int32_t(std::floor(before));
    const int32_t now = int32_t(std::floor(m_resumeTimer));
    if (now == was) return true;
    if (now == 1) {
        Hud("playGameCountDown", "start3");
        Post("PE_VO_10004");
    } else if (now == 2) {
        Hud("playGameCountDown", "start2");
        Post("PE_VO_10005");
    } else if (now == 3) {
        Hud("playGameCountDown", "start1");
        Post("PE_VO_10006");
    } else if (now >= 4) {
        m_resumeTimer = 0.0f;
        return TQMinigame::UpdateResumeCountDown(menuClosed);
    }
    return true;
}

void TQMinigame_SuperSlider::PreStateStep(float frameTime) {
    // UpdatePlay no longer runs in the transition after play, so the board is stepped from here to
    // keep it moving until the next screen takes over.
    if (GetPreviousState() == kMinigamePlay && GetState() == kMinigameTransition) {
        if (SuperSlider_Board* board = Board()) board->Update(frameTime);
    }
}

// ---- Loading.

uint16_t TQMinigame_SuperSlider::UpdateScene(float frameTime) {
    const uint16_t base = BodyUpdateScene(frameTime);
    // A nonzero answer of the base goes straight back; the board is set up only once the base
    // reports 0. This method uses the same codes: 0 to move on, 2 to end the game.
    if (base != 0) return base;
    if (m_slider == nullptr) return 2;
    // The file is read once per game object. The flag goes up only after a successful read that
    // also produced a board.
    if (!m_configRead) {
        // Without its configuration the game has no board: it ends at once
        // rather than play on nothing.
        if (!m_slider->ReadConfig(m_configFile.c_str()) || m_slider->board == nullptr) {
            TOV_LOG(tov::kLogErr2, "block slider: %s gives no board, the game ends",
                    m_configFile.c_str());
            return 2;
        }
        m_configRead = true;
    }
    // ReadConfig must have run before this: the background, effects and board below take their
    // sizes and times from the configuration and geometry.
    SuperSlider_BoardGeometry& geometry = m_slider->geometry;
    m_background->Setup(GameEntity(), m_slider->config.cubeScale, geometry);
    m_slider->effects.Load(GameEntity(), UiMovie(), m_slider->centerScoreDisappearTime,
                           geometry.cubeSize, geometry.origin);
    m_slider->board->ApplyGameConfig(m_slider->config);
    // In seconds. UpdatePlay takes each frame's time off this value.
    m_timeLeft = float(m_slider->config.gameTime);
    // Comes after the configuration because the anchors depend on the cube size, the origin and
    // the board's rows and width.
    LayOutTexts();
    return 0;
}

void TQMinigame_SuperSlider::LayOutTexts() {
    // Beside the board's top row, one cube size out on either side, facing
    // the camera on -x; the noise prompt at the board's centre.
    const SuperSlider_BoardGeometry& g = m_slider->geometry;
    // Without a board the layout assumes 12 rows by 8 columns, and a count of zero is raised to 1
    // so that rows - 1 stays a valid row.
    const int32_t rows = Board() != nullptr ? std::max(1, Board()->rows) : 12;
    const int32_t width = Board() != nullptr ? std::max(1, Board()->Width()) : 8;
    const SliderPoint top = g.BoardCellPoint(rows - 1, 0);
    // Columns run toward -y. With origin y at 0, cube size 2 and width 8, the anchors lie at y = 2
    // and y = -16, and the noise prompt in the middle at y = -8.
    popUpAnchor[0] = {top.x, g.origin.y + g.cubeSize, top.z};
    popUpAnchor[1] = {top.x, g.origin.y - float(width) * g.cubeSize, top.z};
    popUpDirection[0] = popUpDirection[1] = {1.0f, 0.0f, 0.0f};
    textUp = {0.0f, 0.0f, 1.0f};
    noiseAnchor = {g.origin.x, g.origin.y - float(width) * g.cubeSize / 2.0f,
                   g.origin.z + float(rows) * g.cubeSize / 2.0f};
    textDuration = 2.0f;
}

void TQMinigame_SuperSlider::ExitScene() {
    BodyExitScene();
    // The reference ApplyInput subtracts to turn a cube's note into the number of a note sound.
    if (m_slider != nullptr) m_slider->referenceNote = GetLowestOpenNote();
    ReadInput();
    Services().SetNotewayHighwayShown(false);
}

// ---- Title.

void TQMinigame_SuperSlider::EnterTitle() {
    // Stops taking markers before the music is stopped, so a late one from the old round raises no
    // beat.
    s_markerListening.store(false);
    Post("Stop_Mus_superslider");
    BodyEnterTitle();
    const bool left = m_slider != nullptr && m_slider->instrument.leftHanded;
    SuperSlider_Board* board = Board();
    if (board != nullptr) board->AttachOverlays();
    if (UiMovie() != kNoMinigameEntity) {
        if (board != nullptr) board->MoveStringMap(left, m_slider->secondHand);
        // The block slider plays without the note highway.
        Services().HideNoteway();
    }
    Hud("showTitleScreen", "WIN32");
    Hud("setLevelText", "1");
    m_titleFallDone = false;
    if (m_logo != kNoMinigameEntity) {
        ShowEntity(m_logo, true);
        Services().ResetAnimation(m_logo);
        Services().PlaySequence(m_logo, kTitleFall, 1.0f);
        // Keeps whether the listener was accepted, so StopListeningToLogo withdraws only a
        // registration that exists. m_titleFallDone was cleared above, before the sequence could
        // end.
        m_listeningToLogo = Services().ListenForSequenceEnd(m_logo, kTitleFall, this);
    }
    Post("Stop_Mus_superslider_S92");
    Post("Play_superslider_title");
    Hud("HideMakeSomeNoiseMeter");
    Hud("HideMakeSomeNoise");
    if (m_background != nullptr) m_background->Reset();
    Hud("setLefthandStringMap", left ? "true" : "false");
    const int32_t n = m_slider != nullptr ? m_slider->instrument.stringCount : 6;
    for (int32_t i = 1; i <= 6; ++i) {
        // The strings are numbered 1 to 6, mirrored for left-handed players. With four strings, 1
        // to 4 show for right-handed players and 3 to 6 for left-handed ones; with six, all show.
        const bool shown = left ? i >= 7 - n : i <= n;
        char call[64];
        std::snprintf(call, sizeof call, "setStringMapIndividualStringVisible(%d,%s)", i,
                      shown ? "true" : "false");
        Hud("ExecuteFunction", call);
    }
    Hud("setStringMapVisible", "false");
}

void TQMinigame_SuperSlider::StepBoardAndBackground(float frameTime) {
    if (m_background != nullptr) m_background->Update(frameTime);
    if (SuperSlider_Board* board = Board()) board->Update(frameTime);
}

// Answers 1 to stay, 0 when the player has filled the noise meter and 3 when the title has stood
// idle too long. The make-some-noise cover is switched on for 3 and off for 0, so the rounds that
// follow differ.
uint16_t TQMinigame_SuperSlider::UpdateTitle(float frameTime) {
    BodyUpdateTitle(frameTime);
    m_idleTime += frameTime;
    StepBoardAndBackground(frameTime);
    if (m_idleTime > GetTuningValue(kTitleTimeoutSlot)) {
        SetMakeSomeNoiseCover(true);
        m_idleTime = 0.0f;
        return 3;
    }
    // Starts false, so a movie without the property counts as not ready. The value is kept on the
    // movie, not in this class.
    bool ready = false;
    Services().GetBoolProperty(UiMovie(), mp::kTitleReady, ready);
    if (!ready) {
        // Either a skip or the end of the fall makes the title ready. The noise meter sits in the
        // other branch, so it is first polled in the next frame.
        if (IsSkipPressed() || m_titleFallDone) {
            m_titleFallDone = false;
            StartSequence(m_logo, "SuperSlider_Title_Fall_End");
            Hud("skipTitleScreen");
            Hud("ShowTitleMakeNoise");
            Services().SetBoolProperty(UiMovie(), mp::kTitleReady, true);
        }
    } else if (UpdateTitleNoiseMeter(frameTime, true)) {
        SetMakeSomeNoiseCover(false);
        m_idleTime = 0.0f;
        Hud("hideTitleScreen");
        Hud("HideMakeSomeNoiseMeter");
        return 0;
    }
    return 1;
}

// The logo is an entity of its own, so it is hidden here while the exit question shows.
// HandleCommand brings it back when the exit is cancelled.
bool TQMinigame_SuperSlider::HoldTitle() {
    const bool hold = TQMinigame::HoldTitle();
    if (m_exitConfirmShown) ShowEntity(m_logo, false);
    return hold;
}

void TQMinigame_SuperSlider::ExitTitle() {
    // The fall is the title's: the next title listens again.
    StopListeningToLogo();
    ShowEntity(m_logo, false);
    StartSequence(m_logo, "SuperSlider_Title_Start");
    Hud("hideTitleScreen");
    Post("Stop_Level_1_mid");
    Post("Stop_Mus_superslider");
    Post("Stop_superslider_title");
}

// ---- Intro.

void TQMinigame_SuperSlider::SetCameraProperties(bool intro) {
    // The camera entity's two float properties are the content's: saved
    // and set for the intro, restored after it. One the camera lacks (or
    // holds no number in) is neither saved, set nor restored.
    MinigameEntityId camera = kNoMinigameEntity;
    if (!Services().GetEntityRefProperty(GameEntity(), mp::kSceneCamera, camera)) return;
    const uint32_t properties[2] = {sp::kCameraNear, sp::kCameraFar};
    constexpr float kIntroValues[2] = {250.0f, 350.0f};
    for (size_t i = 0; i < 2; ++i) {
        // Every intro call needs its restoring call before the next one. Two saves in a row would
        // take 250 and 350 for the camera's own values and lose the real ones.
        if (intro) {
            m_savedCameraHas[i] = Services().GetFloatProperty(camera, properties[i], m_savedCamera[i]) &&
                                  std::isfinite(m_savedCamera[i]);
            if (m_savedCameraHas[i]) Services().SetFloatProperty(camera, properties[i], kIntroValues[i]);
        } else if (m_savedCameraHas[i]) {
            Services().SetFloatProperty(camera, properties[i], m_savedCamera[i]);
            // Marks the value as restored, so a second restoring call writes nothing.
            m_savedCameraHas[i] = false;
        }
    }
}

// Takes the table by value and moves it in after trimming. Lists over the limit lose their tail
// and are logged with their full size before the cut. Pointers handed out earlier by PickText do
// not survive this call.
void TQMinigame_SuperSlider::SetMessageTable(TQMinigameMessageTable texts) {
    for (auto& [condition, list] : texts) {
        if (list.size() > kMaxConditionTexts) {
            TOV_LOG(tov::kLogErr2, "block slider: condition %s keeps the first %zu of %zu texts",
                    condition.c_str(), kMaxConditionTexts, list.size());
            list.resize(kMaxConditionTexts);
        }
    }
    m_texts = std::move(texts);
}

// Picks at random from the condition's list and answers null for an unknown condition, so callers
// must test it. The pointer leads into m_texts: use it at once and don't keep it past the next
// SetMessageTable.
const char* TQMinigame_SuperSlider::PickText(const char* condition) {
    const auto found = m_texts.find(condition);
    // An empty list has nothing to pick from.
    if (found == m_texts.end() || found->second.empty()) return nullptr;
    return found->second[size_t(tov::CRand()) % found->second.size()].c_str();
}

// Brings board and background back to grid level 0 in one go, so a round begins at the initial
// width however far the last one widened.
void TQMinigame_SuperSlider::ApplyGridLevelAtOnce() {
    SuperSlider_Board* board = Board();
    if (board == nullptr) return;
    board->SetGridLevel(0);
    if (m_background != nullptr) {
        m_background->SetWanted(12, board->gridInitWidth);
        m_background->ShowWantedColumns();
    }
}

// The order matters because markers arrive on another thread. The old flag is cleared first, then
// listening starts, then the music: a marker at the very start is neither dropped nor wiped.
void TQMinigame_SuperSlider::PostMusicWithMarkers() {
    s_musicMarker.store(false);
    s_markerListening.store(true);
    Services().PostSoundEventWithMarkers("Play_Mus_superslider", &TQMinigame_SuperSlider::OnMusicMarker);
}

void TQMinigame_SuperSlider::OnMusicMarker(int32_t callbackType) {
    // The flag does not count. Two markers that arrive before the play step looks become a single
    // beat.
    if (callbackType == kMarkerCallback && s_markerListening.load()) s_musicMarker.store(true);
}

// Looks without taking the marker, unlike the exchange in UpdatePlay, so asking here costs the
// board no beat.
bool TQMinigame_SuperSlider::IsMusicMarkerRaised() {
    return s_musicMarker.load();
}

void TQMinigame_SuperSlider::EnterIntro() {
    BodyEnterIntro();
    if (m_messagesDocument != nullptr) {
        TQMinigameMessageTable table = m_texts;
        // Reads into a copy, so a document that yields nothing leaves the current texts in place.
        if (m_messagesDocument->ReadMessageTable(table) > 0) SetMessageTable(std::move(table));
    }
    // Shared with the results screen; here it limits the attract intro to 4 seconds.
    m_resultsTimer = 4.0f;
    m_countDown = 0.0f;
    SetBestStreak(0);
    SetCameraProperties(true);
    // Attract play shows the prompt and starts no music. A real round posts the music already
    // here, with markers, so it is running by the time play begins.
    if (IsAttractPlay()) {
        Hud("ShowMakeSomeNoise");
    } else {
        Post("Stop_Mus_superslider");
        PostMusicWithMarkers();
    }
    Hud("setLevelText", "1");
    ApplyGridLevelAtOnce();
    Post("Stop_Mus_superslider_S92");
}

void TQMinigame_SuperSlider::ExpireNoiseText() {
    if (m_noiseSlot >= 0) Services().ExpireWorldText(m_noiseSlot);
    m_noiseSlot = -1;
}

uint16_t TQMinigame_SuperSlider::UpdateIntro(float frameTime) {
    BodyUpdateIntro(frameTime);
    m_resultsTimer -= frameTime;
    Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    if (IsAttractPlay()) {
        MinigameWorldText text;
        text.text = "Make\nSome Noise";
        text.position = {noiseAnchor.x - 10.0f, noiseAnchor.y, noiseAnchor.z + 0.5f};
        text.direction = {0.0f, 0.0f, 1.0f};
        text.up = {-1.0f, 0.0f, 0.0f};
        text.scale = 20.0f;
        const auto colour = Rgba(255, 255, 0, 200);
        text.colours = {colour, colour, colour};
        // Endless life leaves the removal to ExpireNoiseText at the end of this same call. If the
        // noise meter fills in between, ResetPlayVisuals has already expired it and set the slot
        // to -1.
        text.life = std::numeric_limits<float>::max();
        m_noiseSlot = Services().AddWorldText(text);
    }
    StepBoardAndBackground(frameTime);
    if (IsAttractPlay() && UpdateNoiseMeter(frameTime, true)) HideMakeSomeNoise();
    const bool done = RunStartCountDown(frameTime);
    uint16_t answer = 1;
    // The count-down ends at about the same moment as the 4-second limit and is tested first, so a
    // finished count leads to play (0) rather than to the timeout (3). Both ways out restore the
    // camera.
    if (done) {
        SetCameraProperties(false);
        ResetNoiseCounters();
        answer = 0;
    } else if (IsAttractPlay() && m_resultsTimer < 0.0f) {
        SetCameraProperties(false);
        answer = 3;
    }
    // The prompt lives one frame; the next frame writes it again.
    ExpireNoiseText();
    return answer;
}

// Acts on whole-second crossings like UpdateResumeCountDown, but true here means finished, the
// reverse of that method. It runs in attract play as well.
bool TQMinigame_SuperSlider::RunStartCountDown(float frameTime) {
    const int32_t was = int32_t(std::floor(m_countDown));
    m_countDown += frameTime;
    const int32_t now = int32_t(std::floor(m_countDown));
    if (now == was) return false;
    if (now == 1) {
        Hud("playGameCountDown", "start3");
        Post("PE_VO_15000");
    } else if (now == 2) {
        Hud("playGameCountDown", "start2");
    } else if (now == 3) {
        Hud("playGameCountDown", "start1");
    } else if (now >= 4) {
        m_countDown = 0.0f;
        ShowStartMessage();
        return true;
    }
    return false;
}

// ---- Play.

void TQMinigame_SuperSlider::EnterPlay() {
    BodyEnterPlay();
    if (!IsAttractPlay()) Services().UnlockAchievement(0, 11);
    SuperSlider_Board* board = Board();
    if (board != nullptr) {
        // BringNextCube takes its cubes from the previews, so they must be set up before the first
        // play step.
        board->FillBottomRows();
        board->SetupPreviews();
    }
    ShowStartMessage();
    Services().SetBoolProperty(UiMovie(), sp::kSongStarted, true);
    m_coverBeatTimer = 0.0f;
    // Seconds between beats once the speed-up is on. It restarts at 1 each round, since level
    // changes only ever shrink it.
    m_speedUpInterval = 1.0f;
    m_speedUpTimer = 0.0f;
    m_playRunning = false;
    m_timeUp = false;
    m_lastFrameId = -1;
    // Levels shown to the player start at 1, the board's at 0; UpdatePlay compares board->level +
    // 1 with this.
    m_level = 1;
    m_speedUp = false;
    m_command = 0;
    m_caughtNote = m_followedNote = -1;
    m_sliding = false;
    // The music has been running since the intro and may have raised markers during the
    // count-down. Dropping them keeps the first play step from starting on a stale beat.
    s_musicMarker.store(false);
    CallGameBehavior("OnSongStart");
    Hud("resetHUD");
    Hud("setStringMapVisible", "true");
    // Gates the board part of UpdatePlay; ExitPlay lowers it together with the board's own flag.
    m_playActive = true;
    if (board != nullptr) {
        board->active = true;
        const SuperSlider_BoardGeometry& g = m_slider->geometry;
        const SliderPoint top{g.origin.x, g.origin.y + 30.0f,
                              g.origin.z + 0.5f * g.cubeSize + 23.0f};
        m_slider->world.SetPosition(m_slider->effects.referenceA, top);
        if (IsAttractPlay()) {
            board->autoPlaceState = 0;
            board->targetColumn = 0;
        }
    }
}

void TQMinigame_SuperSlider::StepCamera(float frameTime) {
    TQMinigameCamera* camera = GetCamera();
    SuperSlider_Board* board = Board();
    if (camera == nullptr || board == nullptr || !m_slider->cameraMovePending) return;
    // The target itself moves while the board widens, so the camera follows the widening rather
    // than running ahead. Clamping keeps it between the two rest points.
    const float t = std::clamp(board->GetWideningProgress(), 0.0f, 1.0f);
    const TQVector3 target{kCameraStart.x + (kCameraWide.x - kCameraStart.x) * t,
                           kCameraStart.y + (kCameraWide.y - kCameraStart.y) * t,
                           kCameraStart.z + (kCameraWide.z - kCameraStart.z) * t};
    const TQVector3 at = camera->GetPosition();
    const float dx = target.x - at.x, dy = target.y - at.y, dz = target.z - at.z;
    // The glide only approaches its target: it ends once close enough.
    if (std::sqrt(dx * dx + dy * dy + dz * dz) <= kGlideTolerance) {
        m_slider->cameraMovePending = false;
        return;
    }
    // A weighted mean of the present place and the target: each frame covers frameTime /
    // (frameTime + 0.5) of the way left. At 0.1 seconds that is a sixth, and even a very long
    // frame cannot overshoot.
    const float w = frameTime + 0.5f;
    camera->MoveTo({(at.x * 0.5f + target.x * frameTime) / w, (at.y * 0.5f + target.y * frameTime) / w,
                    (at.z * 0.5f + target.z * frameTime) / w});
}

void TQMinigame_SuperSlider::PlaceBubbles() {
    if (m_bubbles[0] == kNoMinigameEntity || m_bubbles[1] == kNoMinigameEntity) return;
    static const char* const kSequences[2] = {"bubblecolour_big", "bubblecolour"};
    const SuperSlider_BoardGeometry& g = m_slider->geometry;
    for (int i = 0; i < 2; ++i) {
        // Lifts each bubble by a random share of 20 cube sizes above the first cell of the bottom
        // row. With cube size 2 and a draw of 0.5 it rises by 20 units.
        const float r = tov::RandomUnit() * 20.0f * g.cubeSize;
        SliderPoint at = g.BoardCellPoint(0, 0);
        at.z += r;
        m_slider->world.SetPosition(m_bubbles[i], at);
        ShowEntity(m_bubbles[i], true);
        StartSequence(m_bubbles[i], kSequences[i]);
    }
}

// Answers 1 while play goes on, 0 when the board overflows and 3 when attract play has run its
// time. The order within the step matters: last frame's command is applied, new input is read, a
// beat is set, the board is updated, and only then are score and level taken from it.
uint16_t TQMinigame_SuperSlider::UpdatePlay(float frameTime) {
    BodyUpdatePlay(frameTime);
    m_playRunning = true;
    if (!m_timeUp) {
        const float before = m_timeLeft;
        m_timeLeft -= frameTime;
        // Marks a new whole second for UpdateFrameHud: going from 5.01 to 4.99 sets it, and 4 is
        // shown. The test for zero keeps a negative second off the display.
        if (m_timeLeft >= 0.0f && std::floor(m_timeLeft) != std::floor(before))
            m_secondChanged = true;
    }
    m_slider->world.SetGlobalParameter("scaleclimber_music_stage", 0.0f);
    // Stops the clock but does not end the round; the answer 0 comes from the overflow test below.
    if (m_timeLeft < 0.0f) m_timeUp = true;
    // Carries out the command read in the previous step. ReadInput below then stores the one for
    // the next.
    ApplyInput();
    m_slider->effects.UpdateMessages(frameTime);
    if (m_background != nullptr) m_background->Update(frameTime);
    ReadInput();
    SuperSlider_Board* board = Board();
    if (m_playActive && board != nullptr) {
        // The beat has two sources. Up to kSpeedUpLevel the music's marker gives it, and exchange
        // takes each raised flag once. Above that level a timer takes over, because its interval
        // can shrink while the music's cannot from here.
        if (m_speedUp) {
            m_speedUpTimer += frameTime;
            if (m_speedUpTimer > m_speedUpInterval) {
                m_speedUpTimer = 0.0f;
                board->beat = true;
            }
        } else if (s_musicMarker.exchange(false)) {
            board->beat = true;
        }
        board->Update(frameTime);
        // A new cube comes only when the board is at rest, has been calm for 1.5 seconds, is not
        // overflowing and holds no cube. It enters in the middle of the second row from the top:
        // column 4, row 10 on a board 8 wide and 12 high.
        if (board->phase == 0 && board->IsBoardSettled() && board->calmTimer >= 1.5f &&
            !board->IsOverflowing() && board->held == nullptr) {
            BringNextCube(board->Width() / 2, board->rows - 2);
            board->arrivalTimer = 0.0f;
        }
        // The board banks points during its update. They are zeroed once taken, so a later frame
        // cannot add them again.
        if (board->bankedScore >= 1) {
            AddExplosionScore(board->bankedScore);
            board->bankedScore = 0;
        }
        // Several levels gained within one update count as one change: one voice-over, one camera
        // move and one shrinking of the interval.
        if (board->level + 1 > m_level) {
            m_level = board->level + 1;
            PlayVoiceOverById(m_level);
            Hud("setAndPlayLevel", PrintInt("%d", m_level).c_str());
            m_slider->cameraMovePending = true;
            if (m_level > kSpeedUpLevel) {
                m_speedUpTimer = 0.0f;
                m_speedUp = true;
                m_speedUpInterval *= kSpeedUpFactor;
                // Caps the roll step at the beat interval, so a roll step never lasts longer than
                // a beat.
                board->rollStepTime = std::min(board->rollStepTime, m_speedUpInterval);
            }
        }
        StepCamera(frameTime);
        if (board->IsOverflowing()) {
            HudList("playRightMsg", {"", "false"});
            Post("PE_VO_15007");
            return 0;
        }
        // A beat lasts one board update. Attract play may raise it again further down, and that
        // one is seen by the next frame's update.
        board->beat = false;
        m_bubbleTimer += frameTime;
        if (m_bubbleTimer > kBubbleInterval && m_bubbles[0] != kNoMinigameEntity &&
            m_bubbles[1] != kNoMinigameEntity) {
            m_bubbleTimer = 0.0f;
            PlaceBubbles();
        }
    }
    CallGameBehavior("OnSongUpdate");
    if (IsAttractPlay()) {
        m_idleTime += frameTime;
        m_coverBeatTimer += frameTime;
        if (board != nullptr) {
            if (m_coverBeatTimer > kCoverBeat) {
                m_coverBeatTimer = 0.0f;
                board->beat = true;
            } else {
                board->beat = false;
            }
        }
        // With 30 and 15 in the two slots, the leaderboards open after 30 idle seconds and attract
        // play ends after 45.
        const float boardsAt = GetTuningValue(kAttractBoardsSlot);
        if (m_idleTime > boardsAt && !AreLeaderboardsShown()) ShowLeaderboards(nullptr);
        int32_t view = 0;
        if (AreLeaderboardsShown() &&
            Services().GetIntProperty(GameEntity(), mp::kViewSwitch, view) && view != 0) {
            SwitchLeaderboardView(true);
            Services().SetIntProperty(GameEntity(), mp::kViewSwitch, 0);
            // Turns the idle time back to the moment the boards opened, so a switched view gets
            // the full second interval again.
            m_idleTime = boardsAt;
        }
        if (m_idleTime > boardsAt + GetTuningValue(kAttractReturnSlot)) {
            m_idleTime = 0.0f;
            ResetNoiseCounters();
            Hud("HideMakeSomeNoiseMeter");
            return 3;
        }
        if (UpdateNoiseMeter(frameTime, true)) {
            HideLeaderboards();
            HideMakeSomeNoise();
        }
    }
    return 1;
}

void TQMinigame_SuperSlider::AddExplosionScore(int32_t points) {
    SuperSlider_Board* board = Board();
    // Chains below 3 leave the best streak alone. The streak is handled before the points are
    // tested, so it can rise even when the points are negative and get dropped.
    if (board != nullptr && board->combo > 2) {
        const int32_t combo = GetCombo() + 1;
        // The base's combo follows the board's chains: its best follows.
        if (combo > GetBestStreak()) SetBestStreak(combo);
    }
    if (points < 0) return;
    AddPoints(points);
}

void TQMinigame_SuperSlider::BringNextCube(int32_t column, int32_t row) {
    SuperSlider_Board* board = Board();
    if (board == nullptr || !board->InRange(row, column)) return;
    // A cube in the entry cell means there is no room for the next one. The board is told so, and
    // the waiting preview is left where it is.
    if (board->IsCellOccupied(row, column)) {
        board->gameOverForced = true;
        return;
    }
    // This reference keeps the cube alive while the preview slot is emptied, until the board's
    // list, cell and held cube share it.
    SuperSlider_CubeRef cube = board->previews[2];
    if (cube == nullptr) return;
    board->previews[2].reset();
    ISuperSliderWorld& world = m_slider->world;
    cube->Show(world);
    cube->SetScale(world, m_slider->geometry.cubeScale);
    world.SetDirection(cube->entity, {0.0f, 0.0f, 0.0f});
    cube->row = row;
    cube->column = column;
    // Position and target are equal, so the cube stands still in its cell instead of gliding there
    // from its preview place.
    cube->position = cube->targetPosition = m_slider->geometry.BoardCellPoint(row, column);
    cube->state = 3;
    cube->Place(world);
    // The list, the cell and the held cube must all name the same cube, and its row and column
    // must match the cell. Change one of them alone and the board disagrees with itself.
    board->cubes.push_back(cube);
    board->Cell(row, column).cube = cube;
    board->Cell(row, column).empty = false;
    board->held = cube;
    board->moved = true;
    m_slider->effects.PlayBlockSpawning(cube->position);
    board->UpdateLandingMarker();
    board->dropReadiness = 0.0f;
    board->runningScore = 0;
    // The HUD counts strings from 1, mirrored for left-handed players: colour 0 is string 1, or 6
    // when left-handed. This matches the numbering EnterTitle uses to show the strings.
    const int32_t string = m_slider->instrument.leftHanded ? 6 - cube->colour : cube->colour + 1;
    world.InvokeHud(UiMovie(), "setStringMapHighlight", {PrintInt("%d", string)});
    ++board->tutorialCounter;
    board->autoPlaceState = 0;
}

void TQMinigame_SuperSlider::ExitPlay() {
    Hud("setStringMapVisible", "false");
    m_playActive = false;
    if (SuperSlider_Board* board = Board()) board->active = false;
    BodyExitPlay();
}

// ---- Instrument.

void TQMinigame_SuperSlider::ReadInput() {
    // Command 1 moves the cube one column down in number, 2 one column up, and 5 drops it; 0 does
    // nothing. ApplyInput carries it out in the next play step.
    int32_t command = 0;
    if (Services().GetBoolSetting("TQ.Minigames.EnableCheatPlay", false)) {
        if (IsCheatInputActive(2, 0)) command = 1;
        if (IsCheatInputActive(3, 0)) command = 2;
        if (IsCheatInputActive(1, 0) || IsCheatInputActive(9, 0)) command = 5;
        // Tested after the single presses, so a held input overrides them, and the last match
        // wins.
        if (IsCheatInputHeld(5, 0)) command = 1;
        if (IsCheatInputHeld(7, 0)) command = 2;
    }
    SuperSlider_Board* board = Board();
    if (board == nullptr || board->held == nullptr) return;
    const SuperSlider_CubeRef& cube = board->held;
    // Column 0 is played at fret 1, hence the + 1. On a guitar, a cube of colour 2 in column 3
    // wants note 50 + 4 = 54.
    const int32_t target = NoteOf(cube->colour, cube->column + 1);
    if (!board->catching) {
        const int32_t heard = FindRecentNote(m_lastFrameId);
        // A note outside the instrument's range never matches a string.
        if (heard >= 0 && heard == target) {
            m_caughtNote = m_followedNote = heard;
            m_sliding = false;
            board->StartCatch();
        }
        if (!board->catching && IsOpenStrumPlayed()) command = 5;
    } else {
        m_followedNote = m_followedNote >= 0 ? FindMatchedNoteNear(m_followedNote) : -1;
        // Ends a catch in one place, so that the board's state and the three fields here are
        // always cleared together. A leftover note would be followed into the next catch.
        auto release = [&] {
            board->StopCatch();
            m_caughtNote = -1;
            m_followedNote = -1;
            m_sliding = false;
        };
        if (m_followedNote < 0) {
            release();
        } else {
            // The flag stays up once the player has left the caught note, so sliding back to that
            // note still moves the cube back.
            if (m_followedNote != m_caughtNote) m_sliding = true;
            if (m_sliding) {
                // The fret is the distance from the open string. With open note 50 and a followed
                // note of 56 the fret is 6; a cube in column 3 stands at fret 4, so it gets
                // command 2. One command moves one column, and later steps bring it to column 5.
                const int32_t fret = m_followedNote - NoteOf(cube->colour, 0);
                if (cube->column + 1 < fret) command = 2;
                if (fret < cube->column + 1) command = 1;
                // A fresh pluck near the followed note lets the cube go.
                int32_t frame = m_lastFrameId;
                const int32_t plucked = FindRecentNote(frame);
                // A move chosen just above still stands after the release, as the command is not
                // cleared.
                if (plucked >= 0 && std::abs(plucked - m_followedNote) <= 1) release();
                m_lastFrameId = frame;
            }
        }
    }
    // Attract play replaces whatever was heard with the board's own player.
    m_command = IsAttractPlay() ? board->StepAutoPlace() : command;
}

void TQMinigame_SuperSlider::ApplyInput() {
    SuperSlider_Board* board = Board();
    const bool held = board != nullptr && board->held != nullptr;
    switch (m_command) {
        case 1:
        case 2: {
            if (!held) {
                // A move without a cube is discarded, so it cannot wait and act on the next one.
                m_command = 0;
                return;
            }
            // A reference of its own, so the cube stays valid below even if the move changes what
            // the board holds.
            const SuperSlider_CubeRef cube = board->held;
            board->HideDropGuide();
            board->HideLandingMarkers();
            const int32_t column = cube->column + (m_command == 1 ? -1 : 1);
            board->MoveCubeUnlessHesitating(cube, column, cube->row);
            board->UpdateLandingMarker();
            const size_t string = size_t(std::clamp(cube->colour, 0, 5));
            ISuperSliderWorld& world = m_slider->world;
            // The effects come in pairs, two per string: string 3 uses entries 6 and 7. A move
            // down in column plays the first and hides the second, a move up the reverse.
            const MinigameEntityId first = m_slider->effects.pairedEntities[2 * string];
            const MinigameEntityId second = m_slider->effects.pairedEntities[2 * string + 1];
            const MinigameEntityId start = m_command == 1 ? first : second;
            const MinigameEntityId hide = m_command == 1 ? second : first;
            world.SetPosition(start, cube->position);
            world.PlaySequence(start, nullptr);
            world.SetVisible(hide, false);
            // Taken after the move, so the sound belongs to the new column. With reference note
            // 40, colour 2 in column 3 gives 50 + 3 - 40 = 13, which posts
            // Play_superslider_notes_13.
            const int32_t note = NoteOf(cube->colour, cube->column) - m_slider->referenceNote;
            world.PostSound(PrintInt("Play_superslider_notes_%d", note).c_str());
            board->MoveTutorialMessage();
            m_command = 0;
            return;
        }
        case 5:
            // Read again every frame until the board takes it.
            if (held) board->DropHeldCube();
            return;
        case 0:
        case 3:
        case 4:
            return;
        default:
            m_command = 0;
            return;
    }
}

// Walks through three stages for each cube: play the note under it, slide to the target column,
// then let go and strum. It keeps its own state and a release timer, so it should be called once
// per frame.
TQMinigame_SuperSlider::PlayHint TQMinigame_SuperSlider::GetPlayHint() {
    PlayHint hint;
    SuperSlider_Board* board = Board();
    if (board == nullptr || board->held == nullptr) {
        m_hintCube = nullptr;
        return hint;
    }
    const SuperSlider_CubeRef& cube = board->held;
    // The stored pointer serves only to recognise a new cube and is never followed. The target
    // column is chosen once per cube, so the hint does not wander while the player slides.
    if (cube.get() != m_hintCube) {
        m_hintCube = cube.get();
        m_hintTarget = board->ChooseTargetColumn();
        m_hintCaught = false;
        m_releaseTimer = 0.0f;
    }
    hint.string = cube->colour;
    if (board->catching) m_hintCaught = true;
    // A cube let go short of its column (the heard slide lost on the way) is
    // caught again where it stands and slid on, as a player would.
    if (m_hintCaught && !board->catching && cube->column != m_hintTarget) m_hintCaught = false;
    // Caught before, no longer catching and in the target column: the player has let go, and only
    // the strum is left.
    if (m_hintCaught && !board->catching) {
        // Adds a frame's time on each call; asking twice in a frame would bring the strum early.
        m_releaseTimer += Services().GetFrameTime();
        hint.strum = m_releaseTimer >= kStrumAfterRelease;
        return hint;
    }
    // Once caught, the hint stays on the note where the slide began, not on the column the cube
    // has reached by now.
    hint.note = m_hintCaught ? m_caughtNote : NoteOf(cube->colour, cube->column + 1);
    hint.slideTo = NoteOf(cube->colour, m_hintTarget + 1);
    return hint;
}

// ---- Results and leaderboards.

void TQMinigame_SuperSlider::EnterResults() {
    BodyEnterResults();
    // The score table opens when 10 seconds are left, so the first 2 show the closing fill alone.
    m_resultsTimer = 12.0f;
    m_recordedScore = GetScore();
    m_recordedLevel = m_level;
    // A score equal to the best is a new best; the table is read before
    // this round joins it.
    m_newBest = GetScore() >= GetBestScore();
    SetRoundResult(GetScore(), m_level, GetBestStreak());
    InsertLoadedScore(GetScore(), m_level, GetBestStreak());
    InsertLocalHighScore(GetScore(), m_level, GetBestStreak());
    RecordScore();
    if (SuperSlider_Board* board = Board()) board->BeginClosingFill();
    Post("Stop_Mus_superslider");
    Post("Play_superslider_fail");
    Post("Play_Mus_superslider_S92");
}

void TQMinigame_SuperSlider::ShowScoreTable() {
    const bool best = m_newBest;
    // One string carries all the fields to the movie, split by the |quack| mark: a title, the
    // score and whether it is a new best.
    const std::string text = std::string("Minigame Geese|quack|Score: ") +
                             FormatScore(GetScore()).c_str() + "|quack|HighScore: " +
                             (best ? "true" : "false") + "|quack";
    Hud("showScoreTable", text.c_str());
}

uint16_t TQMinigame_SuperSlider::UpdateResults(float frameTime) {
    if (SuperSlider_Board* board = Board()) {
        board->StepClosingFill(frameTime);
        board->UpdateDropGuide();
    }
    const float before = m_resultsTimer;
    m_resultsTimer -= frameTime;
    // True in the one frame that crosses 10, such as 10.01 to 9.99, so table and bubble start
    // once.
    if (before > 10.0f && m_resultsTimer <= 10.0f) {
        ShowScoreTable();
        const bool best = m_newBest;
        const MinigameEntityId bubble = best ? m_bubbleTopScore : m_bubbleScore;
        ShowEntity(bubble, true);
        StartSequence(bubble, best ? "bubbletopscore" : "bubblescore");
    }
    return m_resultsTimer >= 0.0f ? 1 : 0;
}

void TQMinigame_SuperSlider::ExitResults() {
    ResetPlayVisuals();
    Hud("hideScoreTable");
}

void TQMinigame_SuperSlider::EnterLeaderboards() {
    BodyEnterLeaderboards();
    m_idleTime = 0.0f;
    Services().SetIntProperty(GameEntity(), mp::kScoreTable, 0);
    ResetNoiseCounters();
}

uint16_t TQMinigame_SuperSlider::UpdateLeaderboards(float frameTime) {
    if (SuperSlider_Board* board = Board()) board->UpdateDropGuide();
    BodyUpdateLeaderboards(frameTime);
    // EnterLeaderboards sets the idle time to 0, so the boards open only after some time has been
    // counted, and the score table is hidden just before.
    if (m_idleTime > 0.0f && !AreLeaderboardsShown()) {
        Hud("hideScoreTable");
        ResetNoiseCounters();
        ShowLeaderboards(nullptr);
    }
    if (AreLeaderboardsShown() && m_idleTime > GetTuningValue(kBoardsTimeSlot)) {
        HideLeaderboards();
        ResetNoiseCounters();
        return 0;
    }
    return 1;
}

void TQMinigame_SuperSlider::ExitLeaderboards() {
    Post("Stop_Level_1_mid");
    Restart();
    m_idleTime = 0.0f;
}

// Called when noise is made during attract play: the board, texts and camera go back to their
// start before the base gives its answer.
bool TQMinigame_SuperSlider::HideMakeSomeNoise() {
    ResetPlayVisuals();
    Restart();
    return TQMinigame::HideMakeSomeNoise();
}

void TQMinigame_SuperSlider::ResetTitleScreen() {
    Post("Stop_Mus_superslider");
    Hud("hideTitleScreen");
    Hud("hideScoreTable");
    ResetPlayVisuals();
    TQMinigame::ResetTitleScreen();
    // A game left while paused would otherwise leave the world texts standing still for the next
    // one.
    Services().SetWorldTextsPaused(false);
    Services().InitWorldTexts("");
    if (SuperSlider_Board* board = Board()) {
        board->MoveStringMap(false, false);
        board->fadeFlag = false;
        board->overlaysAttached = false;
        m_slider->world.SetFadeOverlay(false);
    }
}

// ---- The frame HUD and the floating texts.

void TQMinigame_SuperSlider::UpdateFrameHud() {
    RefreshScore();
    if (!IsAttractPlay() && GetScore() >= GetAchievementScore()) {
        Services().UnlockAchievement(0, 12);
        Services().GrantRewardPreset(kRewardPreset, 0);
        // Raises the threshold out of reach, so the achievement and the reward are not given again
        // in the next frame.
        SetAchievementScore(std::numeric_limits<int32_t>::max());
    }
    if (m_secondChanged) {
        const int32_t s = int32_t(std::floor(m_timeLeft));
        if (s <= 5) {
            // The digits grow as time runs out: size 40 at 5 seconds, 104 at 3 and 200 at 0.
            ShowTimeWarning(s, 200.0f - 160.0f * std::clamp(float(s) / 5.0f, 0.0f, 1.0f));
            Post("Play_Geese_upcount_01");
        }
        HudInt("setGameTime", s);
        m_secondChanged = false;
    }
    // The base answers true for any frame it showed the targets; the text
    // is for the frame the best score is passed, once.
    bool allPassed = false;
    if (GetState() == kMinigamePlay && ShowTargetScores(allPassed) && allPassed) {
        if (const char* text = PickText("NewHighScoreCondition1")) Hud("PopMsg", text);
    }
}

void TQMinigame_SuperSlider::ShowStartMessage() {
    // UpdatePlay raises this flag, so the start message does not appear over a running round.
    if (m_playRunning) return;
    const char* text = PickText("GameStart");
    if (text == nullptr) return;
    SliderPoint p;
    if (TQMinigameCamera* camera = GetCamera()) {
        const TQVector3& at = camera->GetPosition();
        p = {at.x, at.y, at.z};
    } else if (m_slider != nullptr) {
        m_slider->world.CameraPosition(p);
    }
    MinigameWorldText message;
    message.text = text;
    message.position = {p.x - 400.0f, p.y, p.z};
    message.direction = {1.0f, 0.0f, 0.0f};
    message.up = {0.0f, 0.0f, 1.0f};
    message.scale = 100.0f;
    // The first and last colours are fully transparent, so the text fades in and out through the
    // one in the middle.
    message.colours = {Rgba(0, 120, 180, 0), Rgba(0, 120, 180, 192), Rgba(0, 120, 180, 0)};
    message.fadeIn = 2.0f;
    message.fadeOut = 2.5f;
    message.life = textDuration;
    Services().AddWorldText(message);
}

// Writes the same number twice, at the anchors LayOutTexts placed on either side of the board.
void TQMinigame_SuperSlider::ShowTimeWarning(int32_t seconds, float size) {
    for (int i = 0; i < 2; ++i) {
        MinigameWorldText text;
        text.text = PrintInt("%d", seconds).c_str();
        text.position = {popUpAnchor[i].x, popUpAnchor[i].y, popUpAnchor[i].z};
        text.direction = {popUpDirection[i].x, popUpDirection[i].y, popUpDirection[i].z};
        text.up = {textUp.x, textUp.y, textUp.z};
        text.scale = size;
        text.colours = {Rgba(150, 40, 55, 0), Rgba(150, 40, 55, 192), Rgba(150, 40, 55, 0)};
        text.fadeIn = 0.0f;
        text.fadeOut = 1.5f;
        text.life = textDuration;
        Services().AddWorldText(text);
    }
}
