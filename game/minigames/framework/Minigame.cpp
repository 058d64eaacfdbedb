// The minigame base: driver, screen flow, fade, pause, UI commands, score,
// combo, voice-over, score HUD, noise meters and effect entities.
#include "game/minigames/framework/Minigame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/minigames/common/MinigameConfig.h"
#include "game/minigames/framework/MinigameKeys.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/Streams/DataStream.h"

namespace mp = minigame_property;

namespace {

// Not owned: whoever installs the port keeps it alive for as long as games use it. Null selects
// the empty double in Installed().
ITQMinigameServices* s_services = nullptr;

// Without an installed port the games run against an empty double: nothing
// is loaded, heard or shown.
ITQMinigameServices& Installed() {
    // The double is a function-local static, built on first use and shared by the games that fall
    // back to it.
    if (s_services != nullptr) return *s_services;
    static RecordingMinigameServices empty;
    return empty;
}

// The position in this list is the index into m_tuning, as ReadPlaybackSettings walks both
// together. Reordering the ids would move values into other tuning slots.
constexpr uint32_t kTuningIds[kTuningValueCount] = {
    0x57699F63, 0xAA9BBAB6, 0x75BA75AE, 0xD77A0FC9, 0xC0C881BE, 0xB0D5B5BC,
    0x713902EC, 0x6BD4EBB2, 0x4B2C7C05, 0x4B3A7BFD, 0xEAF925F2, 0xAB6F1E40,
    0xE02E5938, 0x1C465F3A, 0x079DA7CA, 0x18ACECD0, 0x6482504F, 0xA239AFE9,
    0x74EF5E7B, 0x10798FC8, 0xD03406B1, 0x2F3CB022, 0x4909DC18};

// Open-string notes in semitones, lowest string first. IsNotePlayed adds the fret to them, so
// string 0 at fret 3 is note 43.
constexpr int32_t kGuitarOpen[6] = {40, 45, 50, 55, 59, 64};
// Every part of the noteway: strings, frets and the highway's pieces.
constexpr uint32_t kNotewayAllParts = 0x3F3;
constexpr int32_t kBassOpen[4] = {28, 33, 38, 43};
// Indexed by string like the open notes above: the key that stands for string i when a note is
// played on the keyboard.
constexpr int32_t kStringKeys[6] = {KEY_LCONTROL, KEY_LSHIFT, KEY_LMENU,
                                    KEY_RCONTROL, KEY_RSHIFT, KEY_RMENU};

// The process-wide last reported guitar error.
int32_t s_lastGuitarError = 0;

constexpr const char* kFadeModel = "TQMinigameFadeMask";

}  // namespace

// The constructor of TQMinigame picks up the port, so it has to be installed before a game is
// built. Passing null goes back to the empty double.
void SetMinigameServices(ITQMinigameServices* services) {
    s_services = services;
}

ITQMinigameServices* GetMinigameServices() {
    return s_services;
}

// Installed() never yields null, so the settings can be read right here. A guitar class is taken
// over only when the setting exists; otherwise the member keeps its initial value.
TQMinigame::TQMinigame() : m_services(&Installed()) {
    m_defaultTable.columnNames[0] = "Score";
    m_defaultTable.columnNames[2] = "Level";
    m_defaultTable.ResetRows();
    m_guitarSimulated = Services().GetBoolSetting("GuitarSimulated", false);
    int32_t guitarClass = 1;
    if (Services().GetIntSetting("GuitarClass", guitarClass)) m_guitarClass = guitarClass;
}

// The curtain and the effect entities were spawned by this object and are removed with it. The
// services therefore have to outlive the game.
TQMinigame::~TQMinigame() {
    if (m_curtain != kNoMinigameEntity) Services().DespawnEntity(m_curtain);
    for (EffectSlot& slot : m_effects) {
        if (slot.entity != kNoMinigameEntity) Services().DespawnEntity(slot.entity);
    }
}

// ---- Helpers.

void TQMinigame::Hud(const char* function, const char* argument) {
    Services().InvokeHud(m_uiMovie, function, argument);
}

void TQMinigame::HudInt(const char* function, int32_t argument) {
    Services().InvokeHudInt(m_uiMovie, function, argument);
}

void TQMinigame::HudList(const char* function, const std::vector<tov::utf8string>& arguments) {
    Services().InvokeHudList(m_uiMovie, function, arguments);
}

void TQMinigame::Post(const char* event) {
    Services().PostSoundEvent(event);
}

void TQMinigame::PublishState() {
    Services().SetIntProperty(m_gameEntity, mp::kState, m_state);
}

// True just for the frame in which the key changes from up to down, so a held key does not repeat
// its action.
bool TQMinigame::KeyWentDown(int32_t key) {
    return Services().IsKeyDown(key) && !Services().WasKeyDown(key);
}

tov::utf8string TQMinigame::PlayerName() {
    tov::utf8string name;
    if (!Services().GetPlayerName(name)) name = "Nobody";
    return name;
}

int32_t TQMinigame::PlayerChannel() {
    return Services().ChannelOfInputCode(GetInputCode());
}

int32_t TQMinigame::MenuPlayerIndex() const {
    return 0;
}

void TQMinigame::CallGameBehavior(const char* name) {
    Services().SendBehavior(m_gameEntity, name, nullptr);
}

// The slot is passed by reference and keeps the spawned id, so a second call moves the existing
// entity instead of spawning another.
void TQMinigame::PlaceEntity(MinigameEntityId& slot, const char* model, float x, float y,
                             float z) {
    if (slot == kNoMinigameEntity) slot = Services().SpawnEntity(model);
    Services().SetPointProperty(slot, mp::kPosition, x, y, z);
}

// ---- Init and the game interface.

bool TQMinigame::Init() {
    m_gameEntity = GetGameEntityID();
    ITQMinigameServices& s = Services();
    int32_t seed = 0;
    // The generator is seeded only when the setting is present, which makes a run's random
    // sequence repeatable.
    if (s.GetIntSetting("Minigames.RandomSeed", seed)) tov::SRand(uint32_t(seed));
    s.RefreshPlayerInputSlots();
    s.SetWorldTextScale(9.0f / 7.0f);
    int32_t mode = 0;
    if (s.GetIntProperty(m_gameEntity, mp::kModeWord, mode) && mode != m_modeWord) {
        s.SetIntProperty(m_gameEntity, mp::kModeWord, m_modeWord);
    }
    int32_t magic = 2;
    if (s.GetIntProperty(s.GetMusicManagerEntity(), mp::kInitMagic, magic) && magic != 2) {
        // Tolerated: the record's other values are still usable.
        TOV_LOG(tov::kLogErr2, "minigame init record magic %d, expected 2", magic);
    }
    s.GetEntityRefProperty(m_gameEntity, mp::kReferenceA, m_referenceA);
    s.GetEntityRefProperty(m_gameEntity, mp::kReferenceB, m_referenceB);
    s.GetEntityRefProperty(m_gameEntity, mp::kComboEntity, m_comboEntity);
    s.GetEntityRefProperty(m_gameEntity, mp::kScoreBar, m_scoreBar);
    s.GetEntityRefProperty(m_gameEntity, mp::kScoreBar2, m_scoreBar2);
    s.GetEntityRefProperty(m_gameEntity, mp::kUiMovie, m_uiMovie);
    s.GetEntityRefProperty(m_gameEntity, mp::kOverlay, m_overlay);
    m_guitarError = 0;
    SetupBackgroundCamera();
    SetupLeaderboards();
    return true;
}

// The list is rebuilt from scratch, so followers added through AddCameraFollower before this call
// are dropped. Call that method after the scene has been left, when BodyExitScene has run the
// search.
void TQMinigame::DiscoverCameraFollowers() {
    m_followers.clear();
    for (const char* model : {"TQCameraFollower_Mesh", "TQCameraFollower_Actor"}) {
        for (MinigameEntityId entity : Services().FindEntitiesByModel(model)) {
            m_followers.push_back(entity);
        }
    }
}

void TQMinigame::AddCameraFollower(MinigameEntityId entity) {
    if (entity == kNoMinigameEntity ||
        std::find(m_followers.begin(), m_followers.end(), entity) != m_followers.end()) {
        return;
    }
    m_followers.push_back(entity);
}

// A follower flagged as on screen is skipped, as is one without a screen point. The others are
// placed anew each tick from the camera and that point, which is how they keep up with a moving
// camera.
void TQMinigame::PlaceCameraFollowers() {
    const TQMinigameCamera* camera = GetCamera();
    if (camera == nullptr) return;
    for (MinigameEntityId follower : m_followers) {
        bool onScreen = false;
        Services().GetBoolProperty(follower, mp::kFollowerOnScreen, onScreen);
        if (onScreen) continue;
        TQVector3 offset;
        if (!Services().GetPointProperty(follower, mp::kScreenPoint, offset.x, offset.y, offset.z))
            continue;
        PlaceCameraFollower(Services(), *camera, follower, offset);
    }
}

// Without a scene camera, or when its entity has no camera component, nothing is changed and
// m_cameraEntity keeps its former value.
void TQMinigame::SetupBackgroundCamera() {
    ITQMinigameServices& s = Services();
    MinigameEntityId entity = kNoMinigameEntity;
    if (!s.GetEntityRefProperty(m_gameEntity, mp::kSceneCamera, entity) || entity == kNoMinigameEntity ||
        s.GetCameraComponent(entity) == nullptr) {
        return;
    }
    // The game's camera, filming the background; then the same camera
    // switched active (the camera service steps it from then on) and made
    // the frame's current camera.
    m_cameraEntity = entity;
    s.SetBoolProperty(entity, mp::kCameraInUse, true);
    s.SetBackgroundCamera(entity);
    s.SetBoolProperty(entity, mp::kCameraIsBackground, true);
    s.SetCurrentCamera(entity);
}

// ---- Local high scores and the online boards.

void TQMinigame::SetupLeaderboards() {
    // Three tables are kept: the defaults, the loaded one that serves as the ladder of targets,
    // and the working one that receives new local scores. Loaded and working both start as copies
    // of the defaults, so the boards are filled before any saved scores are read.
    m_defaultTable.ResetRows();
    if (!m_configPath.empty()) {
        minigames::ReadDefaultLeaderboard(Services(), m_configPath.c_str(), m_defaultTable,
                                          m_achievementScore);
    }
    m_loadedTable = m_defaultTable;
    m_workingTable = m_defaultTable;
}

// Reads the saved high scores of this game type into the loaded table, with the defaults handed
// along, and copies the outcome to the working table. Scores inserted into the working table but
// not yet saved by PrepareSession are lost by this.
bool TQMinigame::RefreshArrangement() {
    TQMinigameHighScoreStore(Services()).Load(GetGameTypeName(), m_defaultTable, m_loadedTable,
                                              GetHighScoreKeyDecorator());
    m_workingTable = m_loadedTable;
    return true;
}

// Writes the working table under the same type name and key decorator that RefreshArrangement
// reads with; the two have to match for scores to be found again. The result is false however the
// save went.
bool TQMinigame::PrepareSession() {
    TQMinigameHighScoreStore(Services()).Save(GetGameTypeName(), m_workingTable,
                                              GetHighScoreKeyDecorator());
    return false;
}

// Sets two flags besides the numbers: the dirty flag lets RefreshScore send the score to the HUD,
// and m_resultAvailable lets SetLocalLeaderboardData show the player's own row.
void TQMinigame::SetRoundResult(int32_t score, int32_t level, int32_t bestStreak) {
    m_score = ClampScore(score);
    m_scoreDirty = true;
    m_level = level;
    m_bestStreak = bestStreak;
    m_resultAvailable = true;
}

void TQMinigame::InsertLoadedScore(int32_t score, int32_t level, int32_t streak) {
    if (m_attractPlay) return;
    m_loadedTable.Insert(score, level, streak, PlayerName());
}

// Rows run from the lowest score at 0 to the best at 9, so rank is 10 minus row: row 9 is rank 1.
// A score that only equals the lowest row is not entered, and 11 stands for a place outside the
// ten.
void TQMinigame::InsertLocalHighScore(int32_t score, int32_t level, int32_t streak) {
    if (m_attractPlay) return;
    if (score <= m_workingTable.Score(0)) {
        m_localRank = 11;
        return;
    }
    const int32_t row = m_workingTable.Insert(score, level, streak, PlayerName());
    m_localRank = 10 - row;
}

// Sends one flat list of 55 texts: five for the player's own result, then five for each of ten
// ranks. The order within a row is rank, score, name, level, streak, which is why column 2 is
// written before column 1.
void TQMinigame::SetLocalLeaderboardData() {
    std::vector<tov::utf8string> rows;
    rows.reserve(55);
    if (m_attractPlay || !m_resultAvailable) {
        // The five places are sent blank instead of being left out, since the ranks that follow
        // are found by their position in the list.
        rows.resize(5);
    } else {
        char text[24];
        std::snprintf(text, sizeof text, "%d", m_localRank);
        rows.push_back(text);
        rows.push_back(FormatScore(m_score));
        rows.push_back(PlayerName());
        std::snprintf(text, sizeof text, "%d", m_level);
        rows.push_back(text);
        std::snprintf(text, sizeof text, "%d", m_bestStreak);
        rows.push_back(text);
    }
    // Walks from rank 1 down, which reads the ascending table from its end: rank 1 is row 9 and
    // rank 10 is row 0.
    for (int32_t rank = 1; rank <= 10; ++rank) {
        const int32_t row = 10 - rank;
        char text[24];
        std::snprintf(text, sizeof text, "%d", rank);
        rows.push_back(text);
        rows.push_back(FormatScore(m_workingTable.Score(row)));
        rows.push_back(m_workingTable.names[size_t(row)]);
        std::snprintf(text, sizeof text, "%d", m_workingTable.columns[2][size_t(row)]);
        rows.push_back(text);
        std::snprintf(text, sizeof text, "%d", m_workingTable.columns[1][size_t(row)]);
        rows.push_back(text);
    }
    HudList("SetLocalLeadBoardDatas", rows);
}

// Fifty blank texts, the size of ten rows of five, clear the online board.
void TQMinigame::SetLeaderboardData() {
    HudList("SetLeadBoardDatas", std::vector<tov::utf8string>(50));
}

// A null or empty view steps through local, world, friend and back to local. Without a signed-in
// platform user the view is forced to local and no online request is made.
void TQMinigame::SwitchLeaderboard(const char* view, bool withSound) {
    if (!Services().HasSignedInPlatformUser()) {
        Hud("SwitchLeaderboard", "local");
        m_leaderboardView = "local";
    } else {
        if (view == nullptr || view[0] == '\0') {
            const std::string current = m_leaderboardView.c_str();
            m_leaderboardView = current == "friend" ? "local" : current == "world" ? "friend" : "world";
        } else {
            m_leaderboardView = view;
        }
        Hud("SwitchLeaderboard", m_leaderboardView.c_str());
        const std::string chosen = m_leaderboardView.c_str();
        RequestGameLeaderboards(chosen == "friend" ? "Friends" : chosen == "world" ? "World" : "MyScore",
                                true);
    }
    if (withSound) Post("Play_FX_Menu_Up");
}

void TQMinigame::RequestGameLeaderboards(const char* view, bool force) {
    Services().RequestOnlineLeaderboard("game", GetScoreKey(), view, force);
}

// Recording is refused in attract play and when the session entity's property reads 0. A property
// that can't be read does not forbid it.
bool TQMinigame::CanRecordScore() {
    if (m_attractPlay) return false;
    int32_t may = 1;
    return !(Services().GetIntProperty(Services().GetSessionEntity(), mp::kMayRecord, may) &&
             may == 0);
}

void TQMinigame::RecordScore() {
    if (!CanRecordScore()) return;
    Services().RecordOnlineScore("game", GetScoreKey(), m_score, m_level, m_bestStreak);
}

void TQMinigame::ReadPlaybackSettings() {
    for (int32_t i = 0; i < kTuningValueCount; ++i) {
        float value = 0.0f;
        // A missing or non-finite value leaves its slot as it was.
        if (Services().GetFloatProperty(m_gameEntity, kTuningIds[i], value) &&
            std::isfinite(value)) {
            m_tuning[size_t(i)] = value;
        }
    }
}

bool TQMinigame::Start() {
    m_gameClock = 0.0;
    ChangeState(kMinigameLoadingGame, false);
    return true;
}

void TQMinigame::Stop() {
    ResetTitleScreen();
    Services().StopNoteDetection(PlayerChannel() < 0 ? 4 : PlayerChannel());
    Services().DeactivateTones();
    m_toneActive = false;
    m_toneSlot = -1;
    Services().RefreshPlayerInputSlots();
    Post("UnMute_Player1");
    TQGame::Stop();
}

void TQMinigame::Restart() {
    for (EffectSlot& slot : m_effects) {
        if (slot.entity != kNoMinigameEntity) Services().DespawnEntity(slot.entity);
        slot = EffectSlot{};
    }
}

int32_t TQMinigame::UnloadSong() {
    Services().SetWorldTextScale(1.0f);
    ResetTitleScreen();
    return kGameStepDone;
}

// The input state is refreshed before the state step, so screens see this frame's presence. A step
// result of 2 ends the tick early: the HUD, the followers and the base class are not run for that
// frame.
bool TQMinigame::Tick() {
    const float frameTime = Services().GetFrameTime();
    m_gameClock += double(frameTime);
    UpdateInputState();
    if (StepState(frameTime) == 2) return false;
    UpdateFrameHud();
    PlaceCameraFollowers();
    return TQGame::Tick();
}

void TQMinigame::UpdateInputState() {
    m_inputMissing = !Services().IsInputPresent(PlayerChannel());
}

// The input counts as missing until UpdateInputState checks it on a tick. A negative channel is
// replaced by 4, and Stop uses the same substitution so that it addresses the same channel.
void TQMinigame::StartInput() {
    m_inputMissing = true;
    int32_t mode = 1;
    if (m_guitarClass == 2 && !m_guitarSimulated) mode = 2;
    Services().StartNoteDetection(PlayerChannel() < 0 ? 4 : PlayerChannel(), mode);
}

// ---- Instrument and menu input.

int32_t TQMinigame::GetLowestOpenNote() const {
    return m_lowestOpenNote;
}

// A note counts when the detector hears it or when its key pair is held. Strings run from 0 to 5,
// or to 3 for a bass, and frets from 0 to 20; the range tests also protect the table lookups
// below.
bool TQMinigame::IsNotePlayed(int32_t string, int32_t fret) {
    if (string < 0 || string > 5 || fret < 0 || fret > 20) return false;
    const bool bass = m_guitarClass == 2 && !m_guitarSimulated;
    if (bass && string > 3) return false;
    const int32_t note = (bass ? kBassOpen[string] : kGuitarOpen[string]) + fret;
    if (Services().IsNoteHeard(PlayerChannel(), note)) return true;
    // Fret 0 uses the apostrophe key, frets 1 to 10 the digit row and 11 to 20 the row from Q.
    // Fret 12 is the key after Q. The arithmetic relies on consecutive key codes within each row.
    int32_t fretKey = KEY_APOSTROPHE;
    if (fret >= 1 && fret <= 10) fretKey = KEY_1 + (fret - 1);
    if (fret >= 11) fretKey = KEY_Q + (fret - 11);
    return Services().IsKeyDown(fretKey) && Services().IsKeyDown(kStringKeys[string]);
}

bool TQMinigame::IsOpenStrumPlayed() {
    const bool bass = m_guitarClass == 2 && !m_guitarSimulated;
    // The unused places stay at -1 for a bass, and the count passed along limits the call to its
    // four strings.
    int32_t open[6] = {-1, -1, -1, -1, -1, -1};
    const int32_t count = bass ? 4 : 6;
    for (int32_t i = 0; i < count; ++i) open[i] = bass ? kBassOpen[i] : kGuitarOpen[i];
    return Services().StrumOpenStrings(PlayerChannel(), open, count);
}

int32_t TQMinigame::FindRecentNote(int32_t& lastFrameId) {
    return Services().FindRecentMatch(PlayerChannel(), lastFrameId);
}

int32_t TQMinigame::FindMatchedNoteNear(int32_t note) {
    return Services().MatchedNoteNear(PlayerChannel(), note);
}

int32_t TQMinigame::FindLastNoteNear(int32_t note) {
    return Services().LastNoteNear(PlayerChannel(), note);
}

// A UI button press is held in a flag until someone asks, so it is cleared as it is reported;
// otherwise one click would confirm on every later frame. A keyboard press returns first and
// leaves a waiting click for the next call.
bool TQMinigame::IsConfirmPressed() {
    if (Services().HasKeyboard() && (KeyWentDown(KEY_RETURN) || KeyWentDown(KEY_NUMPADENTER))) {
        return true;
    }
    if (m_uiButtons[0]) {
        m_uiButtons[0] = false;
        return true;
    }
    return Services().IsPadButtonPressed(10);
}

bool TQMinigame::IsBackPressed() {
    if (Services().HasKeyboard() && KeyWentDown(KEY_ESCAPE)) return true;
    if (m_uiButtons[1]) {
        m_uiButtons[1] = false;
        return true;
    }
    return Services().IsPadButtonPressed(8);
}

bool TQMinigame::IsSkipPressed() {
    if (Services().HasKeyboard()) {
        return KeyWentDown(KEY_NUMPAD7) || KeyWentDown(KEY_NUMPAD8) || KeyWentDown(KEY_NUMPAD9) ||
               KeyWentDown(KEY_SPACE);
    }
    for (int32_t button : {10, 11, 8, 9, 14}) {
        if (Services().IsPadButtonPressed(button)) return true;
    }
    return false;
}

bool TQMinigame::IsPadActive() {
    for (int32_t button : {0, 1, 2, 3}) {
        if (Services().IsPadButtonPressed(button)) return true;
    }
    return Services().IsPadStickDeflected();
}

bool TQMinigame::IsDirectionPressed() {
    if (Services().HasKeyboard() && (KeyWentDown(KEY_UP) || KeyWentDown(KEY_DOWN) ||
                                     KeyWentDown(KEY_LEFT) || KeyWentDown(KEY_RIGHT))) {
        return true;
    }
    return IsPadActive();
}

bool TQMinigame::IsNoiseSkipPressed() {
    if (Services().HasKeyboard() && KeyWentDown(KEY_SPACE)) return true;
    return Services().IsPadButtonPressed(14);
}

// A key of 0 and a button of -1 mean that the cheat has no such input. Keys count on the frame
// they go down; IsCheatInputHeld takes the same arguments but accepts a key for as long as it is
// held.
bool TQMinigame::IsCheatInputActive(int32_t button, int32_t key) {
    if (!Services().GetBoolSetting("TQ.Minigames.EnableCheatPlay", false)) return false;
    if (key != 0 && KeyWentDown(key)) return true;
    return button != -1 && Services().IsPadButtonPressed(button);
}

bool TQMinigame::IsCheatInputHeld(int32_t button, int32_t key) {
    if (!Services().GetBoolSetting("TQ.Minigames.EnableCheatPlay", false)) return false;
    if (key != 0 && Services().IsKeyDown(key)) return true;
    return button != -1 && Services().IsPadButtonPressed(button);
}

// Safe to call every frame, as BodyUpdateTitle does while the title is ready: an active tone is
// not activated again. A failed activation leaves m_toneActive false, so the next call tries once
// more.
void TQMinigame::ApplyGameTone(bool on) {
    if (on) {
        if (!m_toneActive) m_toneActive = Services().ActivateTone(m_toneSlot, m_toneName.c_str());
        return;
    }
    if (m_toneActive) Services().DeactivateTones();
    m_toneActive = false;
}

// The codes are 2 for two or more connected inputs, 1 when the player's input is absent and 0 for
// no error. During attract play or while exiting, both the member and the process-wide copy are
// cleared, so an error that persists is reported afresh afterwards.
bool TQMinigame::UpdateGuitarError() {
    if (m_attractPlay || m_exiting) {
        m_guitarError = 0;
        s_lastGuitarError = 0;
        return false;
    }
    if (Services().CountConnectedInputs() >= 2) {
        m_guitarError = 2;
    } else {
        m_guitarError = Services().IsInputPresent(PlayerChannel()) ? 0 : 1;
    }
    // Behaviors are sent on a change of the code, not on every frame. A return to 0 is reported
    // too, but the pause menu is opened just for an actual error.
    if (m_guitarError != s_lastGuitarError) {
        s_lastGuitarError = m_guitarError;
        tov::DataStream error;
        error.WriteInt32(m_guitarError);
        Services().SendBehavior(m_gameEntity, "OnShowPauseMenuGuitarError", &error);
        if (m_guitarError != 0) {
            tov::DataStream open;
            open.WriteUInt8(1);
            Services().SendBehavior(m_gameEntity, "OnShowPauseMenu", &open);
        }
    }
    return m_guitarError != 0;
}

// ---- Numbers.

void TQMinigame::SaturatingAdd(int32_t amount, int32_t& score) {
    // Negative amounts are ignored, so this can't lower a score. The sum is formed in 64 bits
    // because two large 32-bit values could overflow before the cap is applied.
    if (amount < 0) return;
    const int64_t sum = int64_t(score) + int64_t(amount);
    score = sum > kMinigameScoreCap ? kMinigameScoreCap : int32_t(sum);
}

int32_t TQMinigame::ClampScore(int32_t value) {
    return value > kMinigameScoreCap ? kMinigameScoreCap : value;
}

bool TQMinigame::IsScaleTone(int32_t note, int32_t root) {
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again. Note 59 over root 60 gives -1, then step 11.
    const int32_t step = ((note - root) % 12 + 12) % 12;
    // Each bit of the mask stands for one semitone step above the root; steps 0, 2, 4, 5, 7, 9 and
    // 10 are set. Note 62 over root 60 is step 2 and belongs to the scale, while step 11 does not.
    return (0x6B5 >> step) & 1;
}

tov::utf8string TQMinigame::FormatScore(int32_t value) {
    char digits[24];
    const int written = std::snprintf(digits, sizeof digits, "%d", value);
    const size_t length = written > 0 ? size_t(written) : 0;
    // Written left to right, a comma before each group of three that
    // follows (inserting into the text made GCC 12 report a false
    // -Wrestrict in optimised builds).
    std::string text;
    size_t i = 0;
    // The sign is copied before the grouping starts, so no comma can follow it directly: -123456
    // becomes -123,456.
    if (length > 0 && digits[0] == '-') text += digits[i++];
    for (; i < length; ++i) {
        text += digits[i];
        const size_t left = length - i - 1;
        if (left > 0 && left % 3 == 0) text += ',';
    }
    return tov::utf8string(text.c_str());
}

// ---- The state machine.

void TQMinigame::ChangeState(uint16_t state, bool withFade) {
    if (state == m_state) return;
    m_previousState = m_state;
    if (withFade) {
        m_state = kMinigameTransition;
        m_pendingState = state;
        StartFade(false, 0.0f);
        PublishState();
        return;
    }
    if (m_state != kMinigameNotStarted) ExitState(m_state);
    // The new state is stored before its entry steps run, so code called from them, such as
    // SetScoreBarActive, already sees the new m_state. The frame counter restarts here as well,
    // for the wait in CanLeaveState.
    m_state = state;
    m_framesInState = 0;
    EnterState(m_previousState, state);
    PublishState();
}

void TQMinigame::StartFade(bool fadeIn, float seconds) {
    // Written as a negated comparison so that NaN also falls back to the default, along with zero
    // and negative durations.
    if (!(seconds > 0.0f)) seconds = kDefaultFadeSeconds;
    m_fadeTotal = seconds;
    m_fadeLeft = seconds;
    m_fadeIn = fadeIn;
    // The timer above runs even when no curtain exists yet, so a transition still completes after
    // the usual time.
    if (m_curtain != kNoMinigameEntity) {
        Services().SetEntityVisible(m_curtain, true);
        Services().SetBoolProperty(m_overlay, mp::kCurtainUp, true);
    }
}

void TQMinigame::AdvanceFade(float frameTime) {
    if (!(m_fadeLeft > 0.0f)) return;
    m_fadeLeft -= frameTime;
    // Below zero means that no fade is running. After a fade-in the curtain is hidden; after a
    // fade-out it stays up, so the old screen does not reappear before HandleTransition swaps the
    // states.
    if (m_fadeLeft <= 0.0f) {
        m_fadeTotal = -1.0f;
        m_fadeLeft = -1.0f;
        if (m_fadeIn && m_curtain != kNoMinigameEntity) {
            Services().SetEntityVisible(m_curtain, false);
            Services().SetBoolProperty(m_overlay, mp::kCurtainUp, false);
        }
        return;
    }
    // The share of time left is the opacity for a fade-in and its complement for a fade-out. With
    // 0.25 of 1.0 seconds left, a fade-in stands at 0.25 and a fade-out at 0.75.
    float alpha = std::clamp(m_fadeLeft / m_fadeTotal, 0.0f, 1.0f);
    if (!m_fadeIn) alpha = 1.0f - alpha;
    Services().SetNodeColor(m_curtain, "Plane01", 0.0f, 0.0f, 0.0f, alpha);
}

// Runs each frame of a transition but acts once the fade-out has finished. The swap then happens
// behind the curtain while the fade-in starts.
void TQMinigame::HandleTransition() {
    if (m_fadeLeft > 0.0f) return;
    StartFade(true, 0.0f);
    // The old state has to be left before ChangeState, which overwrites m_previousState with
    // kMinigameTransition. The ExitState call inside ChangeState then meets the transition state
    // and does nothing.
    ExitState(m_previousState);
    const uint16_t pending = m_pendingState;
    ChangeState(pending, false);
    m_pendingState = 0;
    // Set by the commands that return to the title or the intro. The behavior goes out with 0
    // after the new screen has been entered, and the flag is cleared so that it happens once per
    // request.
    if (m_reopenPauseMenu) {
        tov::DataStream closed;
        closed.WriteUInt8(0);
        Services().SendBehavior(m_gameEntity, "OnShowPauseMenu", &closed);
        m_reopenPauseMenu = false;
    }
}

uint16_t TQMinigame::UpdateState(uint16_t state, float frameTime) {
    switch (state) {
        case kMinigameScene: return UpdateScene(frameTime);
        case kMinigameTitle: return UpdateTitle(frameTime);
        case kMinigameIntro: return UpdateIntro(frameTime);
        case kMinigamePlay: return UpdatePlay(frameTime);
        case kMinigameResults: return UpdateResults(frameTime);
        case kMinigameLeaderboards: return UpdateLeaderboards(frameTime);
        case kMinigameNoisePause: return UpdateNoisePause(frameTime);
        default: return 0;
    }
}

// The fade advances before the state is handled, so a transition can complete in the same frame
// its fade runs out. In general a screen's update returns a code, CanLeaveState decides whether it
// may leave, and ChangeState moves on.
uint16_t TQMinigame::StepState(float frameTime) {
    PreStateStep(frameTime);
    AdvanceFade(frameTime);
    ++m_framesInState;
    uint16_t r = 0;
    switch (m_state) {
        case kMinigameLoadingGame: {
            // Starts as true so that a property that can't be read counts as still loading, and
            // the game waits.
            bool loading = true;
            if (Services().GetBoolProperty(Services().GetSessionEntity(), mp::kStillLoading,
                                           loading) &&
                !loading) {
                ChangeState(kMinigameGameStart, false);
            }
            break;
        }
        case kMinigameGameStart:
            if (CanLeaveState(kMinigameGameStart, r)) ChangeState(kMinigameScene, false);
            break;
        case kMinigameScene:
            r = UpdateState(kMinigameScene, frameTime);
            if (r == 0) ChangeState(kMinigameTitle, true);
            break;
        case kMinigameTitle:
            r = UpdateState(kMinigameTitle, frameTime);
            // HoldTitle may already have switched to the leaderboards. Breaking here keeps the
            // title's own result from starting a second change on top of it.
            if (HoldTitle()) break;
            if (CanLeaveState(kMinigameTitle, r)) ChangeState(kMinigameIntro, true);
            break;
        case kMinigameIntro:
            r = UpdateState(kMinigameIntro, frameTime);
            if (ShowExitConfirm()) break;
            // Code 2 leads back to the title and is tested first, because CanLeaveState does not
            // accept it for the intro.
            if (r == 2) {
                ChangeState(kMinigameTitle, true);
            } else if (CanLeaveState(kMinigameIntro, r)) {
                ChangeState(kMinigamePlay, false);
            }
            break;
        case kMinigamePlay:
            r = UpdateState(kMinigamePlay, frameTime);
            if (ShowExitConfirm()) break;
            // Three codes leave play: 0 for the results, 3 for the title with a fade, and 4 for
            // the noise pause. Another value, such as the 1 from BodyUpdatePlay, keeps the round
            // going.
            if (CanLeaveState(kMinigamePlay, r)) {
                if (r == 0) ChangeState(kMinigameResults, false);
                if (r == 3) ChangeState(kMinigameTitle, true);
                if (r == 4) ChangeState(kMinigameNoisePause, false);
            }
            break;
        case kMinigameResults:
            r = UpdateState(kMinigameResults, frameTime);
            if (CanLeaveState(kMinigameResults, r)) ChangeState(kMinigameLeaderboards, false);
            break;
        case kMinigameLeaderboards:
            r = UpdateState(kMinigameLeaderboards, frameTime);
            if (ShowExitConfirm()) break;
            if (CanLeaveState(kMinigameLeaderboards, r)) ChangeState(kMinigameTitle, true);
            break;
        case kMinigameNoisePause:
            r = UpdateState(kMinigameNoisePause, frameTime);
            if (CanLeaveState(kMinigameNoisePause, r)) ChangeState(kMinigamePlay, false);
            break;
        case kMinigameTransition: HandleTransition(); break;
        default: break;
    }
    return r;
}

void TQMinigame::EnterState(uint16_t previous, uint16_t state) {
    switch (state) {
        case kMinigameLoadingGame: EnterLoadingGame(); break;
        case kMinigameGameStart: EnterGameStart(); break;
        case kMinigameScene: EnterScene(); break;
        case kMinigameTitle: EnterTitle(); break;
        case kMinigameIntro: EnterIntro(); break;
        case kMinigamePlay: EnterPlay(); break;
        case kMinigameResults: EnterResults(); break;
        case kMinigameLeaderboards: EnterLeaderboards(); break;
        case kMinigameNoisePause: EnterNoisePause(); break;
        default: break;
    }
}

void TQMinigame::ExitState(uint16_t state) {
    switch (state) {
        case kMinigameLoadingGame: ExitLoadingGame(); break;
        case kMinigameGameStart: ExitGameStart(); break;
        case kMinigameScene: ExitScene(); break;
        case kMinigameTitle: ExitTitle(); break;
        case kMinigameIntro: ExitIntro(); break;
        case kMinigamePlay: ExitPlay(); break;
        case kMinigameResults: ExitResults(); break;
        case kMinigameLeaderboards: ExitLeaderboards(); break;
        case kMinigameNoisePause: ExitNoisePause(); break;
        default: break;
    }
}

bool TQMinigame::CanLeaveState(uint16_t state, uint16_t& result) {
    switch (state) {
        case kMinigameLoadingGame:
            if (!Services().IsModelLoaded(kFadeModel)) return false;
            return result == 0;
        // The counter is 0 on entry and raised before this test, so the sixth step is the first to
        // pass. The update result plays no part in this state.
        case kMinigameGameStart: return m_framesInState > 5;
        case kMinigameTitle:
        case kMinigameIntro: return result == 3 || result == 0;
        case kMinigamePlay: return result == 3 || result == 4 || result == 0;
        default: return result == 0;
    }
}

// ---- Screen bodies.

void TQMinigame::BodyEnterLoadingGame() {
    CallGameBehavior("OnLoadingGameStart");
    ReadPlaybackSettings();
}

void TQMinigame::BodyExitLoadingGame() {
    // The curtain is spawned once and kept for later fades, hidden until StartFade shows it.
    if (m_curtain == kNoMinigameEntity) m_curtain = Services().SpawnEntity(kFadeModel);
    Services().SetEntityVisible(m_curtain, false);
}

void TQMinigame::BodyEnterGameStart() {
    CallGameBehavior("OnGameStart");
    StartInput();
    ApplyGameTone(false);
}

void TQMinigame::BodyEnterScene() {
    CallGameBehavior("OnSceneStart");
    // The movie sends these positions back as UI commands of the same names, which HandleCommand
    // stores and passes on to the combo entity and the score bars.
    Hud("getComboPosition");
    Hud("getScorebarExplosionPosition");
    ShowExitGameLabel(false);
    ShowLeaderboardLabel(false);
    Hud("showAllInTitle", "false");
    m_exiting = false;
    m_resultAvailable = false;
}

// Returns 1 while there is something to wait for. Once the noteway is loaded, the first call
// prepares the curtain and waits one more frame; on later visits the curtain is ready and 0 comes
// back at once.
uint16_t TQMinigame::BodyUpdateScene(float frameTime) {
    if (Services().IsNotewayLoading()) return 1;
    m_instrumentRecord = true;
    if (!m_curtainPrepared) {
        Services().PrepareFadeCurtain(m_curtain);
        m_curtainPrepared = true;
        return 1;
    }
    return 0;
}

void TQMinigame::BodyExitScene() {
    DiscoverCameraFollowers();
    const bool bass = m_guitarClass == 2 && !m_guitarSimulated;
    m_lowestOpenNote = bass ? kBassOpen[0] : kGuitarOpen[0];
}

// Puts everything a round may have changed back to rest, as the title can be reached from several
// screens and by command: effect entities, music, player input, score bar, labels, tone and noise
// counters.
void TQMinigame::BodyEnterTitle() {
    Services().ShowNotewayParts(kNotewayAllParts);
    Services().HideLoadingEntity();
    ResetPlayVisuals();
    Restart();
    // A null name makes PlaySound post the event that stops the music.
    PlaySound(nullptr);
    MutePlayerInput();
    Services().ResetBackgroundBoards();
    SetScoreBarActive(false);
    Services().SetEntityVisible(m_scoreBar, false);
    ShowExitGameLabel(false);
    ShowLeaderboardLabel(false);
    Hud("showAllInTitle", "false");
    Hud("playGameCountDown", "stop");
    CallGameBehavior("OnStartTitle");
    // Cleared on entry so that BodyUpdateTitle and HoldTitle wait for this title screen and don't
    // act on a flag left from the last one.
    Services().SetBoolProperty(m_uiMovie, mp::kTitleReady, false);
    ApplyGameTone(false);
    m_noiseCooldown = 0.0f;
    m_idleTime = 0.0f;
    m_guitarError = 0;
    m_idleVoiceOverPlayed = false;
    ResetNoiseCounters();
    const int32_t code = GetInputCode();
    Services().AddPointsFromTemplate("PlayStrumfair_FirstTime", code == 0 ? 0 : code == 2 ? 1 : -1);
    ResetMenuShineVolume();
}

uint16_t TQMinigame::BodyUpdateTitle(float frameTime) {
    // The flag limits the line to once per visit; BodyEnterTitle clears both the flag and the idle
    // time.
    if (!m_idleVoiceOverPlayed && m_idleTime > 10.0f) {
        m_idleVoiceOverPlayed = true;
        Post("PE_VO_18021");
    }
    bool ready = false;
    if (Services().GetBoolProperty(m_uiMovie, mp::kTitleReady, ready) && ready) {
        ApplyGameTone(true);
    }
    return 0;
}

void TQMinigame::BodyExitTitle() {
    Services().SetBoolProperty(m_uiMovie, mp::kTitleReady, false);
    Hud("hideTitleScreen");
}

// True means that the state has been changed here and the caller must not change it again. While
// the exit question is open no input is read.
bool TQMinigame::HoldTitle() {
    if (m_exitConfirmShown) return false;
    bool ready = true;
    // Without a movie nobody could report that the title is ready, so it counts as ready. With
    // one, a property that can't be read leaves it not ready.
    if (m_uiMovie != kNoMinigameEntity) {
        ready = false;
        Services().GetBoolProperty(m_uiMovie, mp::kTitleReady, ready);
    }
    bool leaderboardRequest = false;
    // The order matters: the confirm input is not asked for before the title is ready, so a UI
    // click made too early stays stored instead of being used up.
    if (ready && IsConfirmPressed()) leaderboardRequest = true;
    if (!m_exiting && !IsFading() && IsBackPressed()) {
        CallGameBehavior("OnShowExitConfirm");
        m_exitConfirmShown = true;
    }
    if (leaderboardRequest) {
        SetMakeSomeNoiseCover(false);
        ChangeState(kMinigameLeaderboards, false);
        return true;
    }
    if (!ready && IsSkipPressed()) Hud("skipTitleScreen");
    return false;
}

void TQMinigame::BodyEnterIntro() {
    CallGameBehavior("OnIntroStart");
    if (!m_attractPlay) {
        RequestGameLeaderboards("World", true);
        UnmutePlayerInput();
    }
    // The ladder of this round: the local table, or the online board's
    // cached rows when the player is online.
    m_loadedTable = m_workingTable;
    if (Services().IsPlayerOnline()) {
        TQMinigameHighScoreStore(Services()).LoadPreviewCache(GetScoreKey(), m_loadedTable);
    }
    m_roundBest = GetBestScore();
    // Has to follow the choice of ladder above, because the targets are searched in m_loadedTable.
    // A score of 0 picks the lowest target to beat.
    m_targetIndex = FindTargetScore(0);
    m_score = 0;
    m_allTargetsPassed = false;
    SetScoreBarActive(true);
    UpdateScoreHud();
    ShowExitGameLabel(m_attractPlay);
    ShowLeaderboardLabel(m_attractPlay);
    Hud("showAllInTitle", "true");
    Hud("setDemoElementsVisible", m_attractPlay ? "false" : "true");
}

uint16_t TQMinigame::BodyUpdateIntro(float frameTime) {
    if (m_attractPlay && !m_leaderboardsShown && IsConfirmPressed()) ShowLeaderboards(nullptr);
    return 1;
}

void TQMinigame::BodyEnterPlay() {
    // Fills just the empty effect slots, so entering play again after a noise pause reuses the
    // entities already there.
    SpawnEffectEntities();
    SetScoreBarActive(true);
    Hud("playGameCountDown", "stop");
    const int32_t code = GetInputCode();
    Services().ApplyScoreKeyUnlocks(GetScoreKey(), code == 0 ? 0 : code == 2 ? 1 : -1);
    // A nonzero value lets CanRecordScore accept the coming round, unless the property is set to 0
    // in the meantime.
    Services().SetIntProperty(Services().GetSessionEntity(), mp::kMayRecord, 2);
}

uint16_t TQMinigame::BodyUpdatePlay(float frameTime) {
    UpdateEffectEntities(frameTime);
    if (m_leaderboardsShown && KeyWentDown(KEY_TAB)) SwitchLeaderboardView(true);
    UpdateGuitarError();
    if (m_attractPlay && !m_leaderboardsShown && IsConfirmPressed()) ShowLeaderboards(nullptr);
    return 1;
}

void TQMinigame::BodyExitPlay() {
    Hud("playGameCountDown", "stop");
}

void TQMinigame::BodyEnterResults() {
    MutePlayerInput();
    m_resultAvailable = true;
}

void TQMinigame::BodyEnterLeaderboards() {
    ApplyGameTone(true);
    ResetMenuShineVolume();
}

uint16_t TQMinigame::BodyUpdateLeaderboards(float frameTime) {
    if (m_leaderboardsShown) {
        // The click flag is read and cleared before the test, so a click and the Tab key in the
        // same frame cause one switch, not two.
        const bool button = m_uiButtons[3];
        m_uiButtons[3] = false;
        if (button || KeyWentDown(KEY_TAB)) SwitchLeaderboardView(true);
    }
    m_idleTime += frameTime;
    if (m_leaderboardsShown) {
        int32_t request = 0;
        // A view switch can also be requested through a property of the game entity. It is set
        // back to 0 once handled; otherwise the view would change on every frame.
        if (Services().GetIntProperty(m_gameEntity, mp::kViewSwitch, request) && request != 0) {
            SwitchLeaderboardView(true);
            Services().SetIntProperty(m_gameEntity, mp::kViewSwitch, 0);
            m_idleTime = 0.0f;
        }
    }
    if (IsDirectionPressed()) m_idleTime = 0.0f;
    // A fired noise meter is the signal to play: HideMakeSomeNoise ends attract play where the
    // session allows it and fades to the intro.
    if (UpdateNoiseMeter(frameTime, true)) {
        m_idleTime = 0.0f;
        HideMakeSomeNoise();
    }
    return 0;
}

uint16_t TQMinigame::UpdateNoisePause(float frameTime) {
    // Returns 0 once the meter has fired, which sends StepState back to play, and 1 until then.
    // Counting is off here, so the score-table counter is held at 0.
    return UpdateTitleNoiseMeter(frameTime, false) ? 0 : 1;
}

bool TQMinigame::HideMakeSomeNoise() {
    SetMakeSomeNoiseCover(false);
    Hud("HideMakeSomeNoise");
    Hud("HideMakeSomeNoiseMeter");
    if (m_state == kMinigameIntro) {
        // Re-entered through a full fade.
        m_previousState = kMinigameIntro;
        // ChangeState ignores a request for the current state, so the transition from the intro to
        // itself is set up by hand. HandleTransition then leaves and enters the intro like any
        // other pair of states.
        m_pendingState = kMinigameIntro;
        m_state = kMinigameTransition;
        StartFade(false, 0.0f);
        PublishState();
    } else {
        ChangeState(kMinigameIntro, true);
    }
    Post("Stop_VO");
    Post("Stop_Minigames");
    return true;
}

bool TQMinigame::ShowExitConfirm() {
    if (!m_exitConfirmShown && IsBackPressed() && !m_exiting &&
        (m_attractPlay || m_leaderboardsShown) && !IsFading()) {
        CallGameBehavior("OnShowExitConfirm");
        m_exitConfirmShown = true;
    }
    return false;
}

void TQMinigame::ResetTitleScreen() {
    SetScoreBarActive(false);
    Services().SetEntityVisible(m_scoreBar, false);
}

void TQMinigame::SetMakeSomeNoiseCover(bool on) {
    // An automated session refuses to switch the cover off, so attract play, once on, stays on
    // there. Otherwise m_attractPlay, the entity property and the movie change together.
    if (!on && Services().IsAutomatedSession()) return;
    m_attractPlay = on;
    Services().SetBoolProperty(m_gameEntity, mp::kCover, on);
    Hud("setMakeSomeNoiseCover", on ? "true" : "false");
}

void TQMinigame::ShowLeaderboards(const char* voiceOver) {
    SetLocalLeaderboardData();
    SetLeaderboardData();
    Hud("displayLeaderboards", "WIN32");
    // Set before the score bar call below, whose visibility test reads it.
    m_leaderboardsShown = true;
    Hud("setMakeSomeNoiseCover", "false");
    // Only the score-attack games pass an event: their music, for a round
    // that attract play started.
    if (m_attractPlay && voiceOver != nullptr && voiceOver[0] != 0) Post(voiceOver);
    Hud("showAllInTitle", "false");
    SetScoreBarActive(false);
    Services().SetEntityVisible(m_scoreBar, false);
    Hud("HideMakeSomeNoiseMeter");
    Hud("ShowMakeSomeNoise");
    ShowExitGameLabel(true);
    ShowLeaderboardLabel(false);
    // Each showing starts on the local view, without the sound. With a signed-in user this also
    // requests the player's own online scores.
    SwitchLeaderboard("local", false);
    Hud("setLeaderboardLoadingVisible", "false");
}

void TQMinigame::HideLeaderboards() {
    m_leaderboardsShown = false;
    HudInt("hideLeaderboards", 1);
    if (!m_attractPlay) Hud("HideMakeSomeNoiseMeter");
}

void TQMinigame::ShowLeaderboardLabel(bool show) {
    HudList("displayLeaderboardLabel", {show ? "true" : "false", "WIN32"});
}

void TQMinigame::ShowExitGameLabel(bool show) {
    HudList("displayExitGameLabel", {show ? "true" : "false", "WIN32"});
}

void TQMinigame::SetScoreBarActive(bool active) {
    // Remembers the wish apart from what is visible. The bar appears only in play and without
    // leaderboards, so activating it in the intro leaves it hidden, and Resume can work out later
    // whether to show it.
    m_scoreBarActive = active;
    Services().SetEntityVisible(m_scoreBar,
                                active && !m_leaderboardsShown && m_state == kMinigamePlay);
    if (active) Services().RestartAnimation(m_scoreBar);
}

// ---- Pause and resume.

void TQMinigame::Pause() {
    m_paused = true;
    // Hides the bar without touching m_scoreBarActive, which Resume needs to restore it.
    Services().SetEntityVisible(m_scoreBar, false);
    Post("Pause_VO");
    Post("Pause_Minigames");
}

void TQMinigame::Resume() {
    m_paused = false;
    Services().SetEntityVisible(m_scoreBar, m_scoreBarActive && !m_leaderboardsShown &&
                                                m_state == kMinigamePlay);
    // Noise charged before the pause is discarded, so the meter can't fire from it right after
    // resuming.
    ResetNoiseCounters();
    // While the game is being left, the voice-over and the game sounds are not resumed.
    if (m_exiting) return;
    Hud("playGameCountDown", "stop");
    Post("Resume_VO");
    Post("Resume_Minigames");
}

void TQMinigame::UpdateHud() {
    UpdateGuitarError();
    bool requested = false;
    if (!Services().GetBoolProperty(m_gameEntity, mp::kResumeRequest, requested) || !requested) {
        return;
    }
    if (m_state == kMinigameIntro) {
        Services().SetBoolProperty(m_gameEntity, mp::kResumeRequest, false);
        Services().ResumeSession();
        return;
    }
    bool menuOpen = false;
    Services().GetBoolProperty(m_overlay, mp::kPauseMenuOpen, menuOpen);
    if (!menuOpen) {
        if (!m_pauseMenuFlag) {
            m_pauseMenuFlag = true;
            m_resumeTimer = 0.0f;
        }
        UpdateResumeCountDown(false);
    } else if (m_pauseMenuFlag) {
        m_pauseMenuFlag = false;
        UpdateResumeCountDown(true);
    }
}

bool TQMinigame::UpdateResumeCountDown(bool menuClosed) {
    m_pauseMenuFlag = false;
    // The request is cleared before the session resumes, so the next UpdateHud does not act on it
    // again.
    Services().SetBoolProperty(m_gameEntity, mp::kResumeRequest, false);
    Services().ResumeSession();
    return true;
}

// ---- UI commands.

void TQMinigame::HandleNamedCommand(const char* name, int32_t player) {
    if (name == nullptr) return;
    tov::DataStream command;
    command.WriteString(name);
    // Written, the stream stands at its end: a read from there finds no name.
    command.Seek(0);
    HandleCommand(&command, player);
}

// Reads a name and then the arguments that belong to it. The stream is set back to its start on
// each way out once it is known not to be null, so the caller can read it again.
void TQMinigame::HandleCommand(tov::DataStream* arguments, int32_t player) {
    if (arguments == nullptr) return;
    tov::utf8string name;
    // A name announced longer than the bytes left leaves the text empty.
    if (!arguments->ReadString(name) || name.empty()) {
        TOV_LOG(tov::kLogErr2, "minigame UI command without a readable name ignored");
        arguments->Seek(0);
        return;
    }
    const std::string command = name.c_str();
    // Both coordinates are read and checked before the point is written, so a bad command keeps
    // the former position. The third component is not touched.
    auto readPoint = [&](float point[3]) {
        float x = 0.0f;
        float y = 0.0f;
        if (!arguments->ReadFloat32(x) || !arguments->ReadFloat32(y) || !std::isfinite(x) ||
            !std::isfinite(y)) {
            TOV_LOG(tov::kLogErr2, "minigame UI command %s without a finite position ignored",
                    command.c_str());
            return false;
        }
        point[0] = x;
        // The vertical axis is turned over: a y of 0.25 is stored as 0.75.
        point[1] = 1.0f - y;
        return true;
    };
    if (command == "GetComboPosition") {
        if (readPoint(m_comboPoint)) {
            Services().SetPointProperty(m_comboEntity, mp::kScreenPoint, m_comboPoint[0],
                                        m_comboPoint[1], m_comboPoint[2]);
        }
    } else if (command == "GetScorebarExplosionPosition") {
        if (readPoint(m_scoreBarPoint)) {
            for (MinigameEntityId bar : {m_scoreBar, m_scoreBar2}) {
                Services().SetPointProperty(bar, mp::kScreenPoint, m_scoreBarPoint[0],
                                            m_scoreBarPoint[1], m_scoreBarPoint[2]);
            }
        }
    } else if (command == "ReturnToTitle") {
        SetMakeSomeNoiseCover(false);
        // Has HandleTransition send the pause-menu behavior with 0 once the title has been entered
        // behind the curtain.
        m_reopenPauseMenu = true;
        Post("Stop_VO");
        Post("Stop_Minigames");
        ChangeState(kMinigameTitle, true);
    } else if (command == "ReturnToIntro") {
        m_reopenPauseMenu = true;
        HideMakeSomeNoise();
    } else if (command == "ExitGameConfirmed") {
        SetMakeSomeNoiseCover(false);
        CallGameBehavior("OnExitGame");
        // From here on the back input opens no exit question, guitar errors are held at 0 and
        // Resume restarts no sounds. The bar and combo ids are forgotten below, so later calls no
        // longer address those entities.
        m_exiting = true;
        m_scoreBar = kNoMinigameEntity;
        m_scoreBar2 = kNoMinigameEntity;
        m_comboEntity = kNoMinigameEntity;
        m_exitConfirmShown = false;
        ResetNoiseCounters();
        Post("Stop_VO");
        Post("Stop_Minigames");
        Hud("hideTitleScreen");
    } else if (command == "ExitGameCanceled") {
        m_exitConfirmShown = false;
        ResetNoiseCounters();
    } else if (command == "OnLeaderboardClicked") {
        tov::utf8string a;
        tov::utf8string b;
        if (!arguments->ReadString(a) || !arguments->ReadString(b)) {
            TOV_LOG(tov::kLogErr2, "minigame UI command OnLeaderboardClicked without its texts");
        } else if (!m_exitConfirmShown && !(Services().IsPlayerOnline() && !a.empty()) &&
                   b.empty()) {
            Hud("displayLeaderboardErrorMsg");
        }
    } else if (command == "TitleMakeNoise3LoopEnd") {
        SetMenuShineVolume();
    } else if (command == "ButtonPressed") {
        int32_t n = -1;
        if (!arguments->ReadInt32(n)) {
            TOV_LOG(tov::kLogErr2, "minigame UI command ButtonPressed without its number");
        } else if (n >= 0 && n <= 5) {
            m_uiButtons[size_t(n)] = true;
        }
    }
    arguments->Seek(0);
}

// ---- Score, combo and voice-over.

void TQMinigame::ResetNoiseCounters() {
    Services().SetIntProperty(m_gameEntity, mp::kScoreTable, 0);
    m_scoreTableCounter = 0;
    m_noiseCharge = 0.0f;
    m_quietTime = 0.0f;
}

// Null and empty differ: null posts the stop event of the music if there is one, while an empty
// name does nothing.
void TQMinigame::PlaySound(const char* name) {
    if (name == nullptr) {
        if (!m_stopMusicEvent.empty()) Post(m_stopMusicEvent.c_str());
        return;
    }
    if (name[0] != 0) Post(name);
}

void TQMinigame::PlayGameMusic() {
    if (!m_startMusicEvent.empty()) Post(m_startMusicEvent.c_str());
}

// Call once per hit. The streak is compared with the best one here, before a miss can reset it,
// and a hit also ends the run of misses. The number is shown from m_comboThreshold on.
void TQMinigame::ShowComboNumber() {
    ++m_combo;
    m_bestStreak = std::max(m_bestStreak, m_combo);
    m_missesInRow = 0;
    if (m_combo >= m_comboThreshold) {
        m_comboShown = true;
        HudInt("ShowComboNumber", m_combo);
    }
    PlayComboVoiceOver(m_combo);
}

// The event is posted only if the combo had reached the display, so breaking a short streak stays
// silent.
void TQMinigame::EndCombo(const char* event, bool hide) {
    m_combo = 0;
    if (m_comboShown) {
        m_comboShown = false;
        if (m_comboEntity != kNoMinigameEntity && hide) {
            Hud("HideComboNumber");
            Services().ResetAnimation(m_comboEntity);
            Services().RestartAnimation(m_comboEntity);
        }
        if (event != nullptr && event[0] != 0) Post(event);
    }
    Hud("HideComboNumber");
}

// Differs from EndCombo by counting the miss. The run of misses grows until the next
// ShowComboNumber and selects the voice line.
void TQMinigame::BreakCombo(const char* event) {
    EndCombo(event, true);
    ++m_missesInRow;
    m_mostMisses = std::max(m_mostMisses, m_missesInRow);
    PlayMissVoiceOver(m_missesInRow);
}

// Up to 50 there is a line for each fifth hit, from 60 to 200 for each tenth. The numbers join up:
// 5 gives 10008, 50 gives 10017, 60 gives 10018 and 200 gives 10032. A combo of 55 has none.
void TQMinigame::PlayComboVoiceOver(int32_t combo) {
    int32_t line = 0;
    if (combo >= 5 && combo <= 50 && combo % 5 == 0) line = 10007 + combo / 5;
    if (combo >= 60 && combo <= 200 && combo % 10 == 0) line = 10012 + combo / 10;
    if (line == 0) return;
    char event[24];
    std::snprintf(event, sizeof event, "PE_VO_%d", line);
    Post(event);
}

// Misses 1 to 5 in a row map to the events 18000 to 18004; longer runs are silent.
void TQMinigame::PlayMissVoiceOver(int32_t count) {
    if (count < 1 || count > 5) return;
    char event[24];
    std::snprintf(event, sizeof event, "PE_VO_%d", 17999 + count);
    Post(event);
}

void TQMinigame::PlayVoiceOverById(int32_t id) {
    if (id < 1 || id > 85) return;
    char event[24];
    // The ids cover two separate blocks of events: 1 to 35 become 10033 to 10067, and 36 to 85
    // become 11000 to 11049.
    std::snprintf(event, sizeof event, "PE_VO_%d", id < 36 ? id + 10032 : id + 10964);
    Post(event);
}

// ---- Score HUD and target bar.

void TQMinigame::SetLoadedTable(const std::array<int32_t, 10>& scores) {
    m_loadedTable.columns[0] = scores;
    m_workingTable.columns[0] = scores;
}

namespace {
const char* RowName(int32_t index) {
    static const char* kNames[10] = {"Rank10", "Rank9", "Rank8", "Rank7", "Rank6",
                                     "Rank5",  "Rank4", "Rank3", "Rank2", "Rank1"};
    // Row 0 holds the lowest score and is therefore Rank10. An index outside the table, such as
    // the -1 or -2 from FindTargetScore, gives an empty name.
    return index >= 0 && index < 10 ? kNames[index] : "";
}
tov::utf8string Number(int32_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%d", value);
    return tov::utf8string(text);
}
}  // namespace

void TQMinigame::UpdateScoreHud() {
    if (!m_hudStarted) {
        m_hudStarted = true;
        HudList("updateScore", {"0", PlayerName()});
    }
    m_colourStep = 1;
    Hud("scrollScore", "1");
    Hud("removeTargetScores");
    // Shows the first row with a score above zero, which is the lowest real target, and stops
    // there; unfilled rows at the bottom are passed over.
    for (int32_t i = 0; i < 10; ++i) {
        if (m_loadedTable.columns[0][size_t(i)] > 0) {
            HudList("displayTargetScore", {Number(m_loadedTable.columns[0][size_t(i)]), RowName(i), "256"});
            break;
        }
    }
}

void TQMinigame::RefreshScore() {
    if (!m_scoreDirty) return;
    m_roundBest = std::max(m_roundBest, m_score);
    HudList("updateScore", {Number(m_score), PlayerName()});
    m_scoreDirty = false;
}

// Finds the row the score has to beat next and stores the bounds around it. With rows of 100, 200
// and so on to 1000, a score of 150 gives row 1 with bounds 100 and 200. Equalling a target does
// not pass it: 200 is still row 1, 201 is row 2.
int32_t TQMinigame::FindTargetScore(int32_t score) {
    const std::array<int32_t, 10>& a = m_loadedTable.columns[0];
    if (a[0] > 0 && score <= a[0]) {
        m_previousTarget = 0;
        m_nextTarget = a[0];
        return 0;
    }
    // Above the best row there is no next target: -1 is returned and m_nextTarget keeps its old
    // value.
    if (a[9] > 0 && score > a[9]) {
        m_previousTarget = a[9];
        return -1;
    }
    for (size_t i = 0; i < 9; ++i) {
        if (a[i] < score && score <= a[i + 1]) {
            m_previousTarget = a[i];
            m_nextTarget = a[i + 1];
            return int32_t(i + 1);
        }
    }
    // No pair of rows encloses the score, as with an empty table, or a score of 0 when the lowest
    // row is 0. Both bounds are left as they were.
    return -2;
}

// Moves the target's marker down as the score climbs from the previous target to the next. Returns
// false when no target could be determined; allPassed is true just on the call that discovers the
// last one was beaten.
bool TQMinigame::ShowTargetScores(bool& allPassed) {
    allPassed = false;
    if (!m_targetsEnabled || m_allTargetsPassed) return true;
    const int32_t r = FindTargetScore(m_score);
    if (r == -2) return false;
    if (r == -1) {
        m_allTargetsPassed = true;
        allPassed = true;
    }
    // The target changed. FindTargetScore has already moved the bounds, so m_previousTarget is the
    // score just passed, while m_targetIndex still names the old row; it must be updated after the
    // call that uses it.
    if (r != m_targetIndex) {
        if (m_targetIndex >= 0 && m_targetIndex <= 9) {
            HudList("displayTargetScore",
                    {Number(m_previousTarget), RowName(m_targetIndex), "-257"});
        }
        Services().ResetAnimation(m_scoreBar2);
        Services().RestartAnimation(m_scoreBar2);
        m_targetIndex = r;
        return true;
    }
    // Equal bounds (a ladder with one score twice) give no bar.
    const int32_t span = m_nextTarget - m_previousTarget;
    // Also keeps the division below from dividing by zero.
    if (span == 0) return true;
    // Runs linearly from 256 at the previous target to -85 at the next, a way of 341. Halfway it
    // is 85.5, which makes p 170.5 and the colour step 5.
    float t = (-341.0f / float(span)) * float(m_score - m_previousTarget) + 256.0f;
    // At exactly the target, t would be -85 and count as finished below. The added 1 keeps it at
    // -84, so the target stays displayed until it is beaten.
    if (m_score == m_nextTarget) t += 1.0f;
    float p = t + 85.0f;
    if (p >= 272.0f) {
        m_colourStep = 1;
    } else if (p >= 204.0f) {
        m_colourStep = 3;
    } else if (p >= 136.0f) {
        m_colourStep = 5;
    } else if (p >= 68.0f) {
        m_colourStep = 7;
    } else if (p >= 0.0f) {
        m_colourStep = 9;
    }
    if (t <= -85.0f) {
        m_colourStep = 1;
        p = -257.0f;
    }
    if (m_targetIndex >= 0 && m_targetIndex <= 9) {
        HudList("displayTargetScore",
                {Number(m_nextTarget), RowName(m_targetIndex), Number(int32_t(p))});
    }
    return true;
}

// ---- Noise meters.

bool TQMinigame::UpdateTitleNoiseMeter(float frameTime, bool count) {
    static const NoiseMeterNames kTitle = {"ShowTitleMeter",
                                           {"HideTitleMeter", "ShowTitleMakeNoise"},
                                           {"HideTitleMakeNoise", "ShowTitleMeter",
                                            "PlayTitleMeterEffect"},
                                           true};
    return RunNoiseMeter(frameTime, count, kTitle);
}

bool TQMinigame::UpdateNoiseMeter(float frameTime, bool count) {
    static const NoiseMeterNames kInGame = {
        "ShowMakeSomeNoiseMeter",
        {"HideMakeSomeNoiseMeter", "ShowMakeSomeNoise"},
        {"HideMakeSomeNoise", "ShowMakeSomeNoiseMeter", "PlayMakeSomeNoiseMeterEffect"},
        false};
    return RunNoiseMeter(frameTime, count, kInGame);
}

// Shared by the title and in-game meters, which differ in the movie functions they call. Loud
// input charges the meter; past 1.5 seconds of charge, or on the skip input, it fires. True comes
// back once, after the cooldown, not at the moment of firing.
bool TQMinigame::RunNoiseMeter(float frameTime, bool count, const NoiseMeterNames& names) {
    ITQMinigameServices& s = Services();
    if (s.IsAutomatedSession()) return false;
    // Firing leaves the first frame time in the cooldown, which then counts up past 0.7 seconds.
    // With frames of 0.25 seconds it holds 0.25, 0.5 and 0.75, and the third call after the firing
    // one returns true.
    if (m_noiseCooldown > 0.0f) {
        if (m_noiseCooldown <= 0.7f) {
            m_noiseCooldown += frameTime;
            return false;
        }
        m_noiseCooldown = 0.0f;
        if (names.stopVoiceOnCooldown) Post("Stop_VO");
        return true;
    }
    if (count) {
        // The counter is read from the game entity. A 1 is set back to 0 while the exit question
        // is open.
        s.GetIntProperty(m_gameEntity, mp::kScoreTable, m_scoreTableCounter);
        if (m_exitConfirmShown && m_scoreTableCounter == 1) {
            s.SetIntProperty(m_gameEntity, mp::kScoreTable, 0);
            m_scoreTableCounter = 0;
        }
    } else {
        m_scoreTableCounter = 0;
    }
    s.GetEntityRefProperty(m_gameEntity, mp::kUiMovie, m_uiMovie);
    const float level = s.GetInputLevel(PlayerChannel());
    // Levels above 80 charge, levels below 10 drain at the same rate and count as quiet. Between
    // the two both timers hold their values, so a wavering signal does not lose its charge.
    if (level > 80.0f) {
        if (m_noiseCharge < 0.0f) m_noiseCharge = 0.0f;
        m_noiseCharge += frameTime;
        m_idleTime = 0.0f;
        m_quietTime = 0.0f;
    } else if (level < 10.0f) {
        if (m_quietTime < 0.0f) m_quietTime = 0.0f;
        m_noiseCharge = std::max(0.0f, m_noiseCharge - frameTime);
        m_quietTime += frameTime;
    }
    // Short noises up to 0.15 seconds give no sound or display. The flag makes the charging sound
    // start once, not on every loud frame.
    if (m_noiseCharge > 0.15f) {
        if (!m_chargeSoundOn) Post("Play_Mini_generic_charge");
        m_chargeSoundOn = true;
        s.SetRtpc("Charge_Threshold", m_noiseCharge / 1.5f * 100.0f);
        Hud(names.charging);
    } else {
        // Posted every quiet frame, as the sound bank ignores a stop of a
        // sound that does not play.
        Post("Stop_Mini_generic_charge");
        m_chargeSoundOn = false;
        s.SetRtpc("Charge_Threshold", 0.0f);
    }
    // Scales the 1.5 seconds of charge to 50 units, so 0.75 seconds shows 25. The sound parameter
    // above uses 100 for the same span.
    const int32_t meter = int32_t(m_noiseCharge / 1.5f * 50.0f);
    HudInt("SetMeterValue", meter);
    HudInt("SetMakeSomeNoiseMeter", meter);
    // After more than five quiet seconds the prompt to make noise replaces the meter. The timer
    // starts over, so the calls repeat while it stays quiet.
    if (m_quietTime > 5.0f) {
        m_quietTime = 0.0f;
        Hud(names.quiet[0]);
        Hud(names.quiet[1]);
    }
    if (IsNoiseSkipPressed() || m_noiseCharge > 1.5f) {
        Post("Stop_Mini_generic_charge");
        Post("Play_Mini_generic_start");
        s.SetRtpc("Charge_Threshold", 0.0f);
        for (const char* function : names.fired) Hud(function);
        m_chargeSoundOn = false;
        // A cooldown above zero is what marks the meter as fired: later calls stop at the top
        // until it has run out. Charge and quiet time are cleared so that the next round starts
        // from nothing.
        m_noiseCooldown += frameTime;
        m_noiseCharge = 0.0f;
        m_quietTime = 0.0f;
    }
    return false;
}

// ---- Effect entities.

void TQMinigame::SpawnEffectEntities() {
    const char* model = GetEffectEntityModel();
    // A game without an effect model keeps its slots empty, and ShowEffectAt then does nothing.
    if (model == nullptr) return;
    for (EffectSlot& slot : m_effects) {
        if (slot.entity != kNoMinigameEntity) continue;
        PlaceEntity(slot.entity, model, 0.0f, 0.0f, 0.0f);
        Services().SetEntityVisible(slot.entity, false);
        slot.timeLeft = 0.0f;
    }
}

void TQMinigame::SetGeometryPropertyFlag(MinigameEntityId entity, uint8_t flag) {
    if (m_services != nullptr && entity != kNoMinigameEntity)
        m_services->SetGeometryEffectFlag(entity, flag);
}

void TQMinigame::ShowEffectAt(float x, float y, float z) {
    // Slot 0 is the fallback: when all slots are busy, its running effect is cut off and shown
    // again at the new place.
    EffectSlot* chosen = &m_effects[0];
    for (EffectSlot& slot : m_effects) {
        if (slot.timeLeft <= 0.0f) {
            chosen = &slot;
            break;
        }
    }
    if (chosen->entity == kNoMinigameEntity) return;
    Services().SetEntityVisible(chosen->entity, true);
    Services().SetPointProperty(chosen->entity, mp::kPosition, x, y, z);
    // The effect stays for two seconds, counted down by UpdateEffectEntities, which has to run
    // each frame of play for it to disappear.
    chosen->timeLeft = 2.0f;
    Services().RestartAnimation(chosen->entity);
}

void TQMinigame::UpdateEffectEntities(float frameTime) {
    for (EffectSlot& slot : m_effects) {
        if (slot.entity == kNoMinigameEntity) continue;
        const float before = slot.timeLeft;
        slot.timeLeft -= frameTime;
        // Acts on the frame in which the time crosses zero. An idle slot keeps counting below zero
        // without being hidden again and again, and ShowEffectAt takes a time of zero or less as
        // free.
        if (before >= 0.0f && slot.timeLeft < 0.0f) {
            Services().SetEntityVisible(slot.entity, false);
            Services().ResetAnimation(slot.entity);
        }
    }
}
