// The song game's construction, its play states and their handlers up to
// the song, the frame tick, pause, resume, freeze, stop and restart, and the
// road of the arrangement from the music manager's choice to the loaded
// chart.
//
// [SECTION] ports and construction
// [SECTION] state machine
// [SECTION] state handlers
// [SECTION] tick, pause, resume, stop, restart
// [SECTION] arrangement and chart
#include "game/play/SongGame.h"

#include <cmath>

#include "game/play/AnchorZoneMarkers.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/DynamicDifficulty.h"
#include "game/play/GameSession.h"
#include "game/play/GameplayHelpers.h"
#include "game/play/NoteBook.h"
#include "game/play/NoteJudge.h"
#include "game/play/NoteSpawner.h"
#include "game/play/PhraseLevels.h"
#include "game/play/PlayPorts.h"
#include "game/play/PlaySession.h"
#include "game/play/Replay.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGameRoadPorts.h"
#include "game/play/TechniqueEvents.h"
#include "game/play/TunerString.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Log/Log.h"
#include "tov/Streams/DataStream.h"

//===--- [SECTION] ports and construction -------------------------------===//

namespace {

// One shared do-nothing object per port. SetPorts puts these in wherever a caller leaves a port
// null, so the handlers call Highway(), Camera(), Venue() and the rest without testing for null.
// They are shared by every game in the process, so they must hold no per-game state.
ITQSongAudio g_nullAudio;
ITQHighway g_nullHighway;
ITQCameraDirector g_nullCamera;
ITQVenue g_nullVenue;
ITQHud g_nullHud;
ITQModeCompanions g_nullCompanions;
ITQZoneMarkerHost g_nullZoneMarkers;
ITQHighwayPort g_nullNoteHighway;
ITQDifficultyPort g_nullDifficulty;
ITQGameTone g_nullTone;
ITQPlayerInputPort g_nullInput;

// Camera director behaviours by id.
constexpr uint32_t kCameraStop = 0x35D8C9C8;
constexpr uint32_t kCameraEnd = 0xC2526943;
constexpr uint32_t kCameraPause = 0xFFB61AA3;
constexpr uint32_t kCameraResume = 0x498F383F;
constexpr uint32_t kCameraPausedFrame = 0xB2237F0F;
constexpr uint32_t kCameraGameStart = 0x6CE0D0DF;
constexpr uint32_t kCameraSceneStart = 0x72A7E093;
constexpr uint32_t kCameraSceneEnd = 0x237E0D08;
constexpr uint32_t kCameraSongIntro = 0x99A96021;
constexpr uint32_t kCameraTuningDone = 0xAF798EF1;
constexpr uint32_t kCameraTuningPrompt = 0x6F7958EB;

// Second entity: a script-held wait of the loading state, and the tuning
// values per player.
constexpr uint32_t kSecondLoadingHold = 0x825139D5;
constexpr uint32_t kGameScriptWait = 0x97384D0D;
constexpr uint32_t kGameScriptWaitOver = 0xE78629A8;
constexpr uint32_t kGameHudHidden = 0xC8932E20;
constexpr uint32_t kSecondHudHidden = 0x6C5D34EC;
constexpr uint32_t kSecondHudHideRequest = 0x7F087B79;
constexpr uint32_t kGamePresentBehavior = 0x9F55C0C8;
constexpr uint32_t kGameLevelHoldsBack = 0xC79BAEC6;
// "First" is player index 0 and "Other" is everything else, including the index -1 that
// GetPlayerIndex gives for an unknown player number.
constexpr uint32_t kStoredTuningFirst = 0xC43DF107;
constexpr uint32_t kStoredTuningOther = 0x4FA2F107;
constexpr uint32_t kChartTuningFirst = 0x3D4B849C;
constexpr uint32_t kChartTuningOther = 0xDFF2F937;
// The two masks differ in one bit: 0x3F3 without 0x40 is 0x3B3. OnTuningStart shows the smaller
// set and OnIntroEnd the full one, so a part added to the gameplay mask needs a decision for
// tuning as well.
constexpr uint32_t kGameplayPartsMask = 0x3F3;
constexpr uint32_t kTuningPartsMask = 0x3B3;

// Measured on the clock of GetFrameTime and compared in step 3 of UpdateScene. It bounds only the
// crowd; the model and tuner string steps there have no limit.
constexpr double kCrowdWaitLimit = 5.0;

// Music manager: the highway values read at ResetVisuals.
constexpr uint32_t kManagerHighwayValueA = 0xD68D177D;
constexpr uint32_t kManagerHighwayValueB = 0x987B3DF8;
// Music manager: the behaviour run when the loading-completed state ends
// while the game entity names no level that holds it back.
constexpr uint32_t kManagerLoadingDone = 0xCAD00509;
// Game entity: the arrangement's plucking, the tone name, the camera the
// scripts want after tuning, the player number of the scripted camera and
// whether the practice sections are built.
constexpr uint32_t kGamePluckedType = 0xC03C4B96;
constexpr uint32_t kGameToneName = 0x2ABBDADF;
constexpr uint32_t kGameCameraAfterTuning = 0x3C551D82;
constexpr uint32_t kGameCameraPlayer = 0xBCEFD851;
constexpr uint32_t kGamePracticeSections = 0x9C49D247;
// Second entity: the vocals are heard unless it says otherwise.
constexpr uint32_t kSecondVocalsOn = 0x237130B1;

// Music manager: the name of the replay written for player index 1, and for
// the others.
constexpr uint32_t kReplayNameIndexOne = 0x87B4041F;
constexpr uint32_t kReplayNameOthers = 0x8785041F;

}  // namespace

// Without an installed world the tuner strings make no entity and are done
// at once, so a game without a presentation passes its scene.
class TQGame_PlaySong::NullTunerWorld : public ITQTunerStringWorld {
public:
    bool HasModel(const char*) override { return true; }
};

// The default script port: events through the game's own entity and the
// game entity's properties; the music manager and the second entity are the
// session's, which installs a port of its own that reaches them.
class TQGame_PlaySong::EntityScripts : public ITQSongScripts {
public:
    explicit EntityScripts(TQGame_PlaySong& game) : m_game(game) {}

    // Only the game entity is known here. UpdateLoadingGame asks for the second entity and stays
    // while it is absent, so with this port alone the loading state does not end.
    bool HasEntity(TQScriptEntity entity) override {
        return entity == TQScriptEntity::kGame && m_game.GetGameEntity() != nullptr;
    }
    void SendGameEvent(const char* name) override { m_game.SendGameEvent(name); }
    // With neither argument the event goes out plain. Otherwise the integer is written first and
    // the text second, and an argument that is null is left out altogether, so a handler must know
    // which of the two to expect.
    void SendEvent(const char* name, const int32_t* intArgument, const char* text) override {
        if (intArgument == nullptr && text == nullptr) {
            m_game.SendEvent(name);
            return;
        }
        tov::DataStream arguments;
        if (intArgument != nullptr) arguments.WriteInt32(*intArgument);
        if (text != nullptr) arguments.WriteString(tov::utf8string(text));
        // Writing leaves the stream at its end; it is rewound so that the receiver reads from the
        // first argument.
        arguments.Seek(0);
        m_game.SendEventWithArgs(name, arguments);
    }
    // The owner decides the route: game-owned events go out under the "TQGame" model name, the
    // others through the same call as SendEvent with arguments.
    void SendEventWithArguments(const char* name, const tov::DataStream& arguments,
                                bool gameOwner) override {
        if (gameOwner)
            m_game.SendModelEventWithArgs("TQGame", name, arguments);
        else
            m_game.SendEventWithArgs(name, arguments);
    }
    bool ReadBool(TQScriptEntity entity, uint32_t id, bool& value) override {
        return Read<tun::BooleanType>(entity, id, value);
    }
    bool ReadInt(TQScriptEntity entity, uint32_t id, int32_t& value) override {
        return Read<tun::SInt32Type>(entity, id, value);
    }
    bool ReadFloat(TQScriptEntity entity, uint32_t id, float& value) override {
        return Read<tun::Float32Type>(entity, id, value);
    }
    bool ReadDouble(TQScriptEntity entity, uint32_t id, double& value) override {
        return Read<tun::Float64Type>(entity, id, value);
    }
    bool ReadText(TQScriptEntity entity, uint32_t id, tov::utf8string& value) override {
        return Read<tun::StringType>(entity, id, value);
    }
    void WriteBool(TQScriptEntity entity, uint32_t id, bool value) override {
        Write<tun::BooleanType>(entity, id, value);
    }
    void WriteInt(TQScriptEntity entity, uint32_t id, int32_t value) override {
        Write<tun::SInt32Type>(entity, id, value);
    }
    void WriteFloat(TQScriptEntity entity, uint32_t id, float value) override {
        Write<tun::Float32Type>(entity, id, value);
    }
    void WriteDouble(TQScriptEntity entity, uint32_t id, double value) override {
        Write<tun::Float64Type>(entity, id, value);
    }
    void WriteText(TQScriptEntity entity, uint32_t id, const char* value) override {
        Write<tun::StringType>(entity, id, tov::utf8string(value));
    }
    bool ReadUInt16(TQScriptEntity entity, uint32_t id, uint16_t& value) override {
        return Read<tun::UInt16Type>(entity, id, value);
    }
    void WriteUInt16(TQScriptEntity entity, uint32_t id, uint16_t value) override {
        Write<tun::UInt16Type>(entity, id, value);
    }
    // Removing means resetting the property on the entity. For an entity this port does not reach
    // it does nothing, like the writes.
    void RemoveProperty(TQScriptEntity entity, uint32_t id) override {
        if (tun::Entity* target = Find(entity)) target->ResetProperty(id);
    }
    // Both clocks give 0.0 while no game session exists, so a wait measured with them makes no
    // progress until there is one.
    double GetMasterTime() override {
        IGameSession* session = GetGameSession();
        return session != nullptr ? session->GetMasterTime() : 0.0;
    }
    double GetFrameTime() override {
        IGameSession* session = GetGameSession();
        return session != nullptr ? session->GetNow() : 0.0;
    }

private:
    // The one place that maps a script entity to an object. Null for everything but the game
    // entity makes every read below report failure and every write vanish without notice.
    tun::Entity* Find(TQScriptEntity entity) const {
        return entity == TQScriptEntity::kGame ? m_game.GetGameEntity() : nullptr;
    }
    // Reads into a temporary and copies only when the property call returns 0. On failure the
    // caller's variable keeps what it held, and the handlers depend on that: they set the default
    // first and often ignore the result.
    template <typename Type, typename Value>
    bool Read(TQScriptEntity entity, uint32_t id, Value& value) {
        tun::Entity* target = Find(entity);
        typename Type::Value read{};
        if (target == nullptr || target->GetPropertyValue(id, &read, Type::kDataType) != 0)
            return false;
        value = read;
        return true;
    }
    template <typename Type>
    void Write(TQScriptEntity entity, uint32_t id, const typename Type::Value& value) {
        if (tun::Entity* target = Find(entity)) target->SetPropertyValue(id, &value, Type::kDataType);
    }

    TQGame_PlaySong& m_game;
};

// The entity scripts and the null tuner world have to exist before the body runs, because SetPorts
// with an empty set falls back to them. That call also makes the tuner strings, so m_tunerStrings
// is never null afterwards and the handlers use it unchecked.
TQGame_PlaySong::TQGame_PlaySong(uint16_t playerNumber)
    : m_playerNumber(playerNumber),
      m_entityScripts(std::make_unique<EntityScripts>(*this)),
      m_nullTunerWorld(std::make_unique<NullTunerWorld>()),
      m_zoneMarkers(std::make_unique<TQAnchorZoneMarkerList>()),
      m_gameView(std::make_unique<TQGameView>(this)) {
    m_roadPorts = std::make_unique<RoadPorts>(*this);
    SetPorts(TQSongGamePorts());
}

// The replay reference goes first, then the chart with all that was built on it, and last the
// reference on the directory's song data. A zero m_heldSong means that Stop or LoadSongData has
// already given that reference back.
TQGame_PlaySong::~TQGame_PlaySong() {
    SetOverlayActive(false);
    // The road points into the progress and gives the gems' matcher records
    // back: it goes with the chart.
    ReleaseChart();
    if (!m_heldSong.IsZero()) TQSongDirectory::ReleaseSongData(m_heldSong);
}

// Replaces the whole set, not single ports: a member left null goes back to its default even if an
// earlier call had installed something there. It can be called again at any time to swap
// presentations.
void TQGame_PlaySong::SetPorts(const TQSongGamePorts& ports) {
    m_ports.scripts = ports.scripts != nullptr ? ports.scripts : m_entityScripts.get();
    m_ports.audio = ports.audio != nullptr ? ports.audio : &g_nullAudio;
    m_ports.highway = ports.highway != nullptr ? ports.highway : &g_nullHighway;
    m_ports.camera = ports.camera != nullptr ? ports.camera : &g_nullCamera;
    m_ports.venue = ports.venue != nullptr ? ports.venue : &g_nullVenue;
    m_ports.hud = ports.hud != nullptr ? ports.hud : &g_nullHud;
    // Kept apart from the port in use so that SetModeCompanions can tell an installed port from a
    // fallback. The order of choice is the installed companions, then those of the mode, then the
    // null object.
    m_installedCompanions = ports.companions;
    m_ports.companions = ports.companions != nullptr   ? ports.companions
                         : m_modeCompanions != nullptr ? m_modeCompanions
                                                       : &g_nullCompanions;
    m_ports.notes = ports.notes != nullptr ? ports.notes : &g_nullNoteHighway;
    m_ports.strings = ports.strings != nullptr ? ports.strings : &TQNullStringEffectsPort();
    m_ports.difficulty = ports.difficulty != nullptr ? ports.difficulty : &g_nullDifficulty;
    m_ports.tone = ports.tone != nullptr ? ports.tone : &g_nullTone;
    m_ports.input = ports.input != nullptr ? ports.input : &g_nullInput;
    // The markers of the old host go back to it.
    ITQZoneMarkerHost* markers = ports.zoneMarkers != nullptr ? ports.zoneMarkers : &g_nullZoneMarkers;
    if (m_ports.zoneMarkers != nullptr && markers != m_ports.zoneMarkers)
        m_zoneMarkers->Clear(*m_ports.zoneMarkers);
    m_ports.zoneMarkers = markers;
    ITQTunerStringWorld* world =
        ports.tunerStrings != nullptr ? ports.tunerStrings : m_nullTunerWorld.get();
    // The strings are remade only for a different world, so installing the same world again keeps
    // their progress. The first call comes from the constructor, where there are none yet.
    if (m_tunerStrings == nullptr || world != m_ports.tunerStrings) {
        // The strings of the old world stay with it.
        m_ports.tunerStrings = world;
        m_tunerStrings = std::make_unique<TQTunerString>(*world, GetPlayerIndex());
    }
}

// The mode's companions are remembered even when an installed port outranks them; a later SetPorts
// without companions then picks them up. Passing null falls back to the null object.
void TQGame_PlaySong::SetModeCompanions(ITQModeCompanions* companions) {
    m_modeCompanions = companions;
    if (m_installedCompanions == nullptr)
        m_ports.companions = companions != nullptr ? companions : &g_nullCompanions;
}

// Only the second half keeps a link to the other game; for the first half the linked argument is
// dropped. PrepareSession uses the link to end the second half's replay within the shorter of the
// two songs.
void TQGame_PlaySong::SetSplitParent(ITQSplitParent* parent, bool secondHalf,
                                     TQGame_PlaySong* linked) {
    m_splitParent = parent;
    m_secondHalf = secondHalf;
    m_linkedGame = secondHalf ? linked : nullptr;
    SetSplitChild(parent != nullptr);
}

// Player numbers count from 1 and indices from 0: number 1 gives 0, number 2 gives 1, and any
// other number gives -1. Callers compare with one index, so -1 lands in their "others" branch.
int32_t TQGame_PlaySong::GetPlayerIndex() const {
    if (m_playerNumber == 1) return 0;
    if (m_playerNumber == 2) return 1;
    return -1;
}

//===--- [SECTION] state machine ----------------------------------------===//

void TQGame_PlaySong::ChangeState(uint16_t state) {
    // Asking for the current state does nothing: neither handler runs and the frame count goes on.
    // A state cannot be restarted this way.
    if (state == m_currentState) return;
    // The exit handler runs while m_currentState still names the old state. The members are
    // switched and the frame count cleared before the enter handler, so that handler already sees
    // the new state.
    if (m_currentState != kPlayStateNone) ExitState(m_currentState);
    const uint16_t previous = m_currentState;
    m_previousState = previous;
    m_currentState = state;
    m_framesInState = 0;
    EnterState(previous, state);
}

// The pending request is dropped only if it names the state just entered. A different request, for
// instance one made by the enter handler, stays for the next step.
void TQGame_PlaySong::ChangeStateClearPending(uint16_t state) {
    ChangeState(state);
    if (m_pendingState == state) m_pendingState = kPlayStateNone;
}

// In a split game the change belongs to the parent: the half only files the request and gets
// false, meaning the state has not been changed by this call. A game on its own changes at once
// and returns true. Halves are numbered 0 for the first and 1 for the second.
bool TQGame_PlaySong::RequestState(uint16_t state) {
    if (m_splitParent != nullptr) {
        m_splitParent->RequestHalfState(m_secondHalf ? 1 : 0, state);
        return false;
    }
    ChangeState(state);
    return true;
}

void TQGame_PlaySong::StepStateMachine() {
    // Counted before the update, so the first update after ChangeState sees 1, not 0.
    // UpdateLoadingCompleted relies on it.
    ++m_framesInState;
    // A pending request outranks the state's own update, which is skipped for this tick.
    if (m_pendingState != kPlayStateNone) {
        if (m_splitParent != nullptr) {
            // The request is not cleared here but in ChangeStateClearPending, once the half enters
            // the state. Until then the parent is asked again on each step.
            m_splitParent->RequestHalfState(m_secondHalf ? 1 : 0, m_pendingState);
        } else {
            const uint16_t pending = m_pendingState;
            // Cleared before the change, so that a new request made by an exit or enter handler is
            // not lost.
            m_pendingState = kPlayStateNone;
            ChangeState(pending);
        }
        return;
    }
    if (m_currentState == kPlayStateSong && m_chart == nullptr) {
        RequestState(kPlayStateOutroPresentation);
        return;
    }
    // Outside the range from loading to outro nothing advances by itself; such a state is left
    // only by a request or by Start.
    if (m_currentState < kPlayStateLoadingGame || m_currentState > kPlayStateOutroPresentation)
        return;
    if (UpdateState(m_currentState) != kDone) return;
    // The numeric order of the states is the order of play, so done simply means plus one. A state
    // inserted in or moved within the enumeration changes the course of the game, and the range
    // check above with it.
    RequestState(static_cast<uint16_t>(m_currentState + 1));
}

int32_t TQGame_PlaySong::UpdateState(uint16_t state) {
    switch (state) {
        case kPlayStateLoadingGame: return UpdateLoadingGame();
        case kPlayStateGame: return UpdateGame();
        case kPlayStateScene: return UpdateScene();
        case kPlayStateLoadingCompleted: return UpdateLoadingCompleted();
        case kPlayStateIntroPresentation: return UpdatePresentIntro();
        case kPlayStateIdle: return UpdateIdle();
        case kPlayStateTuning: return UpdateTuning();
        case kPlayStateSongIntro: return UpdateIntro();
        case kPlayStateSong: return UpdateSong();
        case kPlayStateOutroPresentation: return UpdatePresentOutro();
        default: return kStay;
    }
}

// The previous state is passed but not used. The idle state has no enter handler, and a state
// added here without a case is entered silently.
void TQGame_PlaySong::EnterState(uint16_t, uint16_t state) {
    switch (state) {
        case kPlayStateLoadingGame: OnLoadingGameStart(); break;
        case kPlayStateGame: OnGameStart(); break;
        case kPlayStateScene: OnSceneStart(); break;
        case kPlayStateLoadingCompleted: OnLoadingCompletedStart(); break;
        case kPlayStateIntroPresentation: OnPresentIntroStart(); break;
        case kPlayStateTuning: OnTuningStart(); break;
        case kPlayStateSongIntro: OnIntroStart(); break;
        case kPlayStateSong: OnSongStart(); break;
        case kPlayStateOutroPresentation: OnPresentOutroStart(); break;
        case kPlayStateFeatureIntro: OnFeatureIntroStart(); break;
        default: break;
    }
}

// Loading, game, idle and feature intro have no exit work. Start also comes through here when it
// leaves another state, so these handlers must cope with a state that is cut short, not only with
// one that finished.
void TQGame_PlaySong::ExitState(uint16_t state) {
    switch (state) {
        case kPlayStateScene: OnSceneEnd(); break;
        case kPlayStateLoadingCompleted: OnLoadingCompletedEnd(); break;
        case kPlayStateIntroPresentation: OnPresentIntroEnd(); break;
        case kPlayStateTuning: OnTuningEnd(); break;
        case kPlayStateSongIntro: OnIntroEnd(); break;
        case kPlayStateSong: OnSongEnd(); break;
        case kPlayStateOutroPresentation: OnPresentOutroEnd(); break;
        default: break;
    }
}

//===--- [SECTION] state handlers ---------------------------------------===//

void TQGame_PlaySong::OnLoadingGameStart() {
    Scripts().SendGameEvent("OnLoadingGameStart");
    ResetAnchors();
}

// Passes only when every gate is open: the second entity exists, its hold is off, the game
// script's wait is absent or over, and the arrangement has its chart. A property that cannot be
// read counts as false, so a missing hold or wait does not block. With the wait set and its end
// not yet reported, for example, the state stays.
int32_t TQGame_PlaySong::UpdateLoadingGame() {
    if (!Scripts().HasEntity(TQScriptEntity::kSecond)) return kStay;
    bool held = false;
    Scripts().ReadBool(TQScriptEntity::kSecond, kSecondLoadingHold, held);
    if (held) return kStay;
    bool wait = false;
    bool waitOver = false;
    Scripts().ReadBool(TQScriptEntity::kGame, kGameScriptWait, wait);
    Scripts().ReadBool(TQScriptEntity::kGame, kGameScriptWaitOver, waitOver);
    if (wait && !waitOver) return kStay;
    // Looks at the game's own copy of the record. LoadSongData refreshes that copy once the chart
    // is read, and UnloadSong empties it.
    return m_arrangement.chartData != nullptr ? kDone : kStay;
}

void TQGame_PlaySong::OnGameStart() {
    // Cleared first because ResetSessionFlags only adds to the request. After the two lines the
    // flag is exactly what the second entity asks for.
    m_hudHideRequested = false;
    ResetSessionFlags();
    if (m_hudHideRequested) {
        OnHideHudMenu();
        m_hudHiddenMark = true;
    } else if (m_hudHiddenMark) {
        OnShowHudMenu();
        m_hudHiddenMark = false;
    } else {
        // The mark is set here although nothing was hidden, as OnTuningEnd and OnIntroStart also
        // do, so it cannot be read as the HUD's visibility. It decides whether the next
        // OnGameStart without a hide request shows the HUD again.
        m_hudHiddenMark = true;
    }
    Scripts().SendEvent("OnGameStart");
    Camera().SendBehavior(kCameraGameStart);
    Venue().StartBackgroundCamera();
    UpdateRichPresence();
}

void TQGame_PlaySong::ResetSessionFlags() {
    Scripts().WriteBool(TQScriptEntity::kGame, kGameHudHidden, false);
    Scripts().WriteBool(TQScriptEntity::kSecond, kSecondHudHidden, false);
    bool hideRequest = false;
    Scripts().ReadBool(TQScriptEntity::kSecond, kSecondHudHideRequest, hideRequest);
    // A request that already stands survives even if the script's property is false; only the
    // caller can withdraw it.
    m_hudHideRequested = m_hudHideRequested || hideRequest;
}

void TQGame_PlaySong::OnShowHudMenu() {
    ShowHudMenu(true);
}

void TQGame_PlaySong::OnHideHudMenu() {
    ShowHudMenu(false);
}

void TQGame_PlaySong::ShowHudMenu(bool shown) {
    // Show and hide are mirror images; the lanes flag is cleared by both.
    Scripts().WriteBool(TQScriptEntity::kSecond, kSecondHudHidden, !shown);
    Highway().ShowHudParts(shown);
    Highway().SetLanesFlag(false);
    Scripts().WriteBool(TQScriptEntity::kGame, kGameHudHidden, !shown);
    Hud().SetHidden(!shown);
    Scripts().SendGameEvent(shown ? "OnShowHudMenu" : "OnHideHudMenu");
}

int32_t TQGame_PlaySong::UpdateGame() {
    return kDone;
}

void TQGame_PlaySong::OnSceneStart() {
    m_sceneStep = 0;
    // Negative means the crowd has not been started. A start at time 0.0 is valid, so zero could
    // not serve as the mark.
    m_crowdWaitStart = -1.0;
    Scripts().SendGameEvent("OnSceneStart");
    Highway().ResetMarkers();
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Venue().SetSceneBackground(black);
    Highway().SetPresentationValues(2.0f, 0.5f, 3.0f);
    ApplyDynamicDifficulty();
    PreparePhrases();
    Camera().SendBehavior(kCameraSceneStart);
}

// A small machine inside the scene state: m_sceneStep says what to wait for next, and at most one
// step passes per tick. With nothing to wait for, no crowd and no models, the steps run 0, 1, 2,
// 3, 4, 6, 7, so the state still takes seven ticks. OnSceneStart sets the step back to 0.
int32_t TQGame_PlaySong::UpdateScene() {
    switch (m_sceneStep) {
        case 0:
            // StepLoading both drives the loading and answers true while there is more to do, so
            // it has to be called on every tick of this step.
            if (Highway().StepLoading()) return kStay;
            if (GetGameEntity() != nullptr || Scripts().HasEntity(TQScriptEntity::kGame))
                PublishGuitarClass();
            m_sceneStep = 1;
            return kStay;
        case 1:
            if (Highway().IsBusy()) return kStay;
            m_sceneStep = 2;
            return kStay;
        case 2:
            Highway().AttachToInstrument();
            if (Camera().HasEntity()) Highway().AttachCameraEntity();
            m_sceneStep = 3;
            return kStay;
        case 3:
            if (Venue().HasCrowd()) {
                const double now = Scripts().GetFrameTime();
                // The first tick notes the time and starts the crowd, the later ones only wait.
                // Started at 12.0 and still not ready, the crowd holds the scene at 16.9 (4.9 is
                // under the limit) and no longer at 17.0 (5.0 is not).
                if (m_crowdWaitStart < 0.0) {
                    m_crowdWaitStart = now;
                    Venue().StartCrowd();
                    return kStay;
                }
                if (!Venue().IsCrowdReady() && now - m_crowdWaitStart < kCrowdWaitLimit)
                    return kStay;
            }
            m_sceneStep = 4;
            return kStay;
        case 4:
            m_preloadModels = GetPreloadModels();
            // With nothing to preload, step 5 is jumped over. Otherwise the highway gets the set
            // before the models are requested one by one.
            if (m_preloadModels.empty()) {
                m_sceneStep = 6;
                return kStay;
            }
            Highway().SetModelSet(m_preloadModels);
            for (const tov::utf8string& model : m_preloadModels)
                Scripts().RequestModel(model.c_str());
            m_sceneStep = 5;
            return kStay;
        case 5:
            // The first model that is not loaded ends the check for this tick, so the step passes
            // only when a single tick finds all of them loaded.
            for (const tov::utf8string& model : m_preloadModels)
                if (!Scripts().IsModelLoaded(model.c_str())) return kStay;
            m_sceneStep = 6;
            return kStay;
        case 6:
            // A game that was never initialised has not asked for the
            // strings' model yet; the strings would wait for ever.
            if (m_tunerStrings->GetState() == 1) m_tunerStrings->RequestModel();
            // Step returns something other than 0 while the strings are unfinished, and like the
            // highway's loading it advances only by being called.
            if (m_tunerStrings->Step() != 0) return kStay;
            m_sceneStep = 7;
            return kStay;
        default:
            return kDone;
    }
}

void TQGame_PlaySong::OnSceneEnd() {
    // Only the halves of a split game get a player name here. The phrases are prepared a second
    // time, after the scene's loading has ended.
    if (m_splitParent != nullptr) SetPlayerName();
    PreparePhrases();
    Camera().SendBehavior(kCameraSceneEnd);
}

void TQGame_PlaySong::OnLoadingCompletedStart() {
    UpdateVenueReaction();
    Camera().SetShown(true);
    UpdateCameraTarget();
    Highway().ShowGameplayParts(kGameplayPartsMask, 0.0f, false);
    if (Highway().HasStrings()) Highway().PrepareStringLayer();
    Scripts().SendGameEvent("OnLoadingCompletedStart");
}

int32_t TQGame_PlaySong::UpdateLoadingCompleted() {
    // Counted before the update: the state passes on the tenth tick after
    // the one that entered it, whatever the presentation does meanwhile.
    return m_framesInState <= kLoadingCompletedFrames ? kStay : kDone;
}

void TQGame_PlaySong::OnLoadingCompletedEnd() {
    // Minus one stands for "no level named", and also for a property that cannot be read, so the
    // manager's behaviour runs by default. A value of 0 or more holds it back.
    int32_t holdsBack = -1;
    Scripts().ReadInt(TQScriptEntity::kGame, kGameLevelHoldsBack, holdsBack);
    if (holdsBack < 0) {
        tov::DataStream arguments;
        // The behaviour gets the game entity's id, 0 if there is none, and then a true. Stream
        // arguments carry no names, so the order and the widths are part of the contract.
        arguments.WriteUInt64(GetGameEntity() != nullptr ? GetGameEntity()->GetID() : 0);
        arguments.WriteBool(true);
        arguments.Seek(0);
        Scripts().RunImmediateBehavior(TQScriptEntity::kMusicManager, kManagerLoadingDone,
                                       arguments);
    }
    SetMusicVolume(100.0f);
    Scripts().SendGameEvent("OnLoadingCompletedEnd");
    // Told last, when the volume is set and the scripts have heard of the end, so the parent sees
    // a half that has finished its loading.
    if (m_splitParent != nullptr) m_splitParent->OnHalfLoaded(m_secondHalf ? 1 : 0);
}

void TQGame_PlaySong::OnPresentIntroStart() {
    // The events go out only if the game entity has the present behaviour. OnPresentIntroEnd makes
    // the same test again, so the start and end events match as long as the behaviour stays in
    // place.
    if (Scripts().HasBehavior(TQScriptEntity::kGame, kGamePresentBehavior))
        Scripts().SendEvent("OnPresentStart", nullptr, "BackgroundCameraProxy");
}

int32_t TQGame_PlaySong::UpdatePresentIntro() {
    // StepPresentation advances the presentation and returns true while it runs. The song intro
    // and the outro are driven the same way, which leaves the length of these states to the
    // companions.
    return Companions().StepPresentation(TQPresentation::kIntro) ? kStay : kDone;
}

void TQGame_PlaySong::OnPresentIntroEnd() {
    if (Scripts().HasBehavior(TQScriptEntity::kGame, kGamePresentBehavior))
        Scripts().SendEvent("OnPresentEnd", nullptr, "BackgroundCameraProxy");
    Venue().SetCrowdPlaying(true);
    // Input starts before the tuning state, not with the song. Stop and UnloadSong end it again.
    StartInput();
}

void TQGame_PlaySong::OnTuningStart() {
    // Without a chart there is no tuning to compare, and the state is entered without an event or
    // any camera change.
    if (m_chart == nullptr) return;
    const bool first = GetPlayerIndex() == 0;
    int32_t stored = -1;
    Scripts().ReadInt(TQScriptEntity::kSecond, first ? kStoredTuningFirst : kStoredTuningOther,
                      stored);
    int32_t chartTuning = m_chart->tuning;
    const uint32_t chartProperty = first ? kChartTuningFirst : kChartTuningOther;
    // A chart tuning of 5 is replaced by the value the second entity holds, and stays 5 if that
    // cannot be read. Any other value goes the opposite way and is written to the entity: with 2
    // in the chart, 2 is published and used.
    if (chartTuning == 5)
        Scripts().ReadInt(TQScriptEntity::kSecond, chartProperty, chartTuning);
    else
        Scripts().WriteInt(TQScriptEntity::kSecond, chartProperty, chartTuning);

    bool needed = false;
    // These two arrangement types skip the whole block: the HUD is left as it is, the tuner
    // setting is not asked, and the needed flag stays false.
    const bool articulation = m_chart->arrangementType == "Articulation" ||
                              m_chart->arrangementType == "ArticulationBass";
    if (!articulation) {
        if (m_hudHideRequested && !m_hudHiddenMark) OnShowHudMenu();
        m_hudHiddenMark = false;
        const bool preSongTuner = Scripts().IsConfigTrue("Tuner.PreSongTuner", true);
        bool finished = false;
        Scripts().ReadBool(TQScriptEntity::kGame, songprops::kTuningFinished, finished);
        // The tuner runs only if the setting is on, real input is present, the game does not play
        // itself and the scripts have not already reported the tuning finished. One failed
        // condition is enough to make it unneeded.
        needed = preSongTuner && !m_inputAbsent && !m_autoPlay && !finished;
        if (stored != chartTuning)
            Scripts().WriteBool(TQScriptEntity::kGame, songprops::kTuningFinished, false);
    }
    // Written in both cases, so that a true from an earlier song does not linger. The plucked type
    // below is removed for the same reason when the arrangement names none.
    Scripts().WriteBool(TQScriptEntity::kGame, songprops::kTuningNeeded, needed);
    tov::utf8string plucked;
    if (Scripts().ReadArrangementText(m_arrangementId, "PluckedType", plucked))
        Scripts().WriteText(TQScriptEntity::kGame, kGamePluckedType, plucked.c_str());
    else
        Scripts().RemoveProperty(TQScriptEntity::kGame, kGamePluckedType);
    // Tuning needs the scripted camera set up for this player; without tuning, a bot camera gets
    // its presentation updated instead. Any other pairing of need and camera kind leaves the
    // camera alone.
    const tov::utf8string kind = Camera().GetCameraKind();
    if (needed && kind == "ScriptedCamera") {
        // The game's own player number is the default; the entity's property, when present, takes
        // its place.
        uint16_t player = m_playerNumber;
        Scripts().ReadUInt16(TQScriptEntity::kGame, kGameCameraPlayer, player);
        Camera().SwitchToScripted(player);
    } else if (!needed && kind == "BotCamera") {
        UpdatePresentation();
    }
    Camera().SetShown(true);
    if (needed) {
        Highway().ShowGameplayParts(kTuningPartsMask, 1.0f, true);
        Venue().FadePostEffects(1.0f, true);
    }
    Scripts().SendGameEvent("OnTuningStart");
    RestartClipFade();
    UpdateCameraTarget();
}

// Runs in two phases. Until the scripts set the finished flag, the strings on the highway and the
// tuner strings are stepped; afterwards the state waits only for the camera, and the tuner strings
// get no more updates.
int32_t TQGame_PlaySong::UpdateTuning() {
    bool finished = false;
    Scripts().ReadBool(TQScriptEntity::kGame, songprops::kTuningFinished, finished);
    if (!finished) {
        Highway().StepStrings();
        m_tunerStrings->Update();
        return kStay;
    }
    tov::utf8string wanted;
    // Checked on every tick of the camera phase, but the switch is made only while the current
    // camera has a different name, so once the wanted camera is in place it is not made again. An
    // empty name means no wish.
    if (Scripts().ReadText(TQScriptEntity::kGame, kGameCameraAfterTuning, wanted) &&
        !wanted.empty() && wanted != Camera().GetCameraName()) {
        Camera().SetShown(false);
        Camera().SwitchToCamera(wanted.c_str());
        Camera().SetShown(true);
    }
    if (Camera().IsCameraReady()) {
        Camera().SendBehavior(kCameraTuningDone);
        m_tuningPrompt = false;
        return kDone;
    }
    // The latch makes the prompt go out once and not on every tick of the wait. It is cleared when
    // the camera is ready, so the next tuning can prompt again.
    if (!m_tuningPrompt) {
        m_tuningPrompt = true;
        Camera().SendBehavior(kCameraTuningPrompt);
    }
    return kStay;
}

void TQGame_PlaySong::OnTuningEnd() {
    Highway().ShowLanes();
    if (m_hudHideRequested) OnHideHudMenu();
    m_hudHiddenMark = true;
    // The tuner strings are not needed beyond tuning. Stop releases them too, for a game that ends
    // without coming through here.
    m_tunerStrings->Release();
    Scripts().SendGameEvent("OnTuningEnd");
    RestartClipFade();
    UpdateCameraTarget();
    bool vocalsOn = false;
    Scripts().ReadBool(TQScriptEntity::kSecond, kSecondVocalsOn, vocalsOn);
    Companions().SetVocalsMuted(!vocalsOn);
    if (Companions().IsVocalsActive()) Companions().ApplyVocalsMute();
}

void TQGame_PlaySong::OnIntroStart() {
    // Repeats the lanes and HUD work of OnTuningEnd, because a requested state change can enter
    // the intro without passing through tuning.
    Highway().ShowLanes();
    if (m_hudHideRequested) OnHideHudMenu();
    m_hudHiddenMark = true;
    Camera().SendBehavior(kCameraSongIntro);
    ResetAnchors();
    m_crowdState = -1;
    if (Highway().HasStrings()) Highway().ResetStringLayerForPlay();
    bool sections = false;
    Scripts().ReadBool(TQScriptEntity::kGame, kGamePracticeSections, sections);
    // The practice sections are made from the chart, so the script's wish for them counts only
    // once a chart is there.
    if (sections && m_chart != nullptr) Companions().BuildSections(*m_chart);
    Scripts().SendEvent("OnIntroStart");
}

int32_t TQGame_PlaySong::UpdateIntro() {
    return Companions().StepPresentation(TQPresentation::kSongIntro) ? kStay : kDone;
}

void TQGame_PlaySong::OnIntroEnd() {
    m_introDone = true;
    Scripts().SendGameEvent("OnIntroEnd");
    // With a hide request standing, the gameplay parts stay as they are; fading them in here would
    // undo OnHideHudMenu from OnIntroStart.
    if (!m_hudHideRequested) {
        Highway().ShowGameplayParts(kGameplayPartsMask, 1.0f, true);
        Venue().FadePostEffects(1.0f, true);
    }
    // The timer armed in Start covers the time up to the song; from here the play timer takes
    // over. Both are armed from the frame clock.
    DisarmStartPhaseTimer();
    ArmPlayPhaseTimer(Scripts().GetFrameTime());
}

void TQGame_PlaySong::OnPresentOutroStart() {
    if (Scripts().HasBehavior(TQScriptEntity::kGame, kGamePresentBehavior))
        Scripts().SendEvent("OnPresentStart", nullptr, "BackgroundCameraProxy");
}

int32_t TQGame_PlaySong::UpdatePresentOutro() {
    return Companions().StepPresentation(TQPresentation::kOutro) ? kStay : kDone;
}

void TQGame_PlaySong::OnPresentOutroEnd() {
    m_outroDone = true;
    if (Scripts().HasBehavior(TQScriptEntity::kGame, kGamePresentBehavior))
        Scripts().SendEvent("OnPresentEnd", nullptr, "BackgroundCameraProxy");
}

void TQGame_PlaySong::OnFeatureIntroStart() {
    Highway().ShowGameplayParts(kGameplayPartsMask, 1.0f, false);
    Venue().FadePostEffects(1.0f, false);
    tov::utf8string context;
    if (Scripts().ReadTransientText("UI.Temp.MenuContextOnSongSuccess", context) &&
        !context.empty())
        Scripts().WriteTransientText("MenuContext", context.c_str());
    const int32_t instrumentClass = Highway().GetInstrument().guitarClass;
    // One statistics entry is not enough: with 1 nothing is unlocked, with 2 or more the
    // voice-over is. Instrument class 2 gets the bass variant.
    if (Scripts().CountStatisticsEntries(GetPlayerIndex(), instrumentClass) > 1)
        Scripts().Unlock(instrumentClass == 2 ? "BassPlayNextFeatureIntroVO"
                                              : "PlayNextFeatureIntroVO");
    if (Companions().IsTimelineOn()) Scripts().AskTimelineCommit(GetPlayerIndex(), instrumentClass);
    Scripts().StepOnlinePlayer();
}

// Called from Stop and not from the state machine. It takes back a HUD hide, so that the HUD is
// not left hidden after the game.
void TQGame_PlaySong::OnGameEnd() {
    Scripts().SendEvent("OnGameEnd");
    Camera().SendBehavior(kCameraEnd);
    Companions().NotifyActions("OnActionsGameEnd");
    Companions().ClearHints();
    ResetAnchors();
    if (m_hudHideRequested) OnShowHudMenu();
    m_hudHiddenMark = false;
}

//===--- [SECTION] tick, pause, resume, stop, restart -------------------===//

bool TQGame_PlaySong::Start() {
    ArmStartPhaseTimer(Scripts().GetFrameTime());
    if (m_currentState != kPlayStateLoadingGame) {
        if (m_currentState != kPlayStateNone) ExitState(m_currentState);
        const uint16_t previous = m_currentState;
        m_previousState = previous;
        m_currentState = kPlayStateLoadingGame;
        m_framesInState = 0;
        EnterState(previous, kPlayStateLoadingGame);
    }
    Highway().Start();
    return true;
}

bool TQGame_PlaySong::Tick() {
    // Without a chart nothing runs and false is returned. This is how a game whose chart could not
    // be read comes to its end, since LoadSongData then leaves m_chart null.
    if (m_chart == nullptr) return false;
    Companions().NotifyActions("OnGameTick");
    Camera().Update();
    StepStateMachine();
    // ResumeSongAudio only asks for the unfreeze; it happens here, after the state machine has
    // stepped. The base class's tick is left out for that one tick.
    if (m_deferredUnfreeze != 0) {
        m_deferredUnfreeze = 0;
        UnfreezeSongAudio(true);
        return true;
    }
    return TQGame::Tick();
}

// The tick of a paused game: the actions hear of it, and a paused camera gets its behaviour on
// each call. The state machine is not stepped, so no play state advances.
void TQGame_PlaySong::UpdateHud() {
    Companions().NotifyActions("OnGamePausedTick");
    if (Camera().IsPaused()) Camera().SendBehavior(kCameraPausedFrame);
}

void TQGame_PlaySong::Pause() {
    // The late window hears of it at its next step, and ends unheard.
    m_pausedSinceLateStep = true;
    PauseSongAudio();
}

void TQGame_PlaySong::Resume() { ResumeSongAudio(); }

void TQGame_PlaySong::PauseSongAudio() {
    SetMusicVolume(0.0f);
    // The notes still open at the moment of the pause are settled against the song time before any
    // of the marks change.
    FailNotesInWindow(m_songTime);
    // The mark records the furthest point paused at and does not move back until Restart sets it
    // to -1. A frozen game counts with its freeze time: with a mark of 30.0, a freeze at 41.5
    // gives 41.5. A pause at 25.0 leaves 30.0. The test for above zero leaves out the -1 that an
    // unfrozen game carries.
    if (m_frozen && m_freezeTime > 0.0f)
        m_pauseMark = std::max(m_pauseMark, m_freezeTime);
    else
        m_pauseMark = std::max(m_pauseMark, m_songTime);
    Audio().PostEvent("Stop_TMusic", false);
    Audio().PostEvent("Pause_TMusic", false);
    Camera().SendBehavior(kCameraPause);
    m_tunerStrings->SetPaused(true);
}

void TQGame_PlaySong::ResumeSongAudio() {
    m_tunerStrings->SetPaused(false);
    if (m_frozen) m_deferredUnfreeze = 1;
    // Zero means no mark yet. After the three branches the mark and the song time are equal, at
    // the later of the two: mark 60 with song time 58 moves the song to 60, song time 65 moves the
    // mark to 65. The first branch matters for a negative song time: at -2 with no mark, the mark
    // becomes -2, and the song is not pushed to 0.
    if (m_resumeMark == 0.0f) {
        m_resumeMark = m_songTime;
    } else if (m_resumeMark > m_songTime) {
        m_songTime = m_resumeMark;
    } else {
        m_resumeMark = m_songTime;
    }
    // The song time is final by now. Markers, strings, note lists and count-in are set up after
    // it, and the music is resumed last.
    Highway().ResetMarkers();
    Highway().ResetStrings();
    RebuildNoteLists();
    UpdateCountIn(true, true);
    Camera().SendBehavior(kCameraResume);
    // A negative restart phrase means none is set, and then the difficulty is left as it is.
    if (m_restartPhrase >= 0) ApplyDynamicDifficulty();
    Audio().PostEvent("Resume_TMusic", false);
}

// With post false the game is marked frozen and the animations stop, but the audio engine hears
// nothing. The freeze time is not set here.
void TQGame_PlaySong::FreezeSongAudio(bool post) {
    m_frozen = true;
    Scripts().FreezeAnimations();
    if (post) Audio().PostEvent("Freeze_TMusic", false);
}

void TQGame_PlaySong::UnfreezeSongAudio(bool post) {
    Scripts().UnfreezeAnimations();
    if (post) Audio().PostEvent("UnFreeze_TMusic", false);
    m_frozen = false;
    // Minus one marks the freeze time as unset, which PauseSongAudio tests for.
    m_freezeTime = -1.0f;
}

// OnGameEnd comes first, while highway, vocals and input are still running, and the base class
// stops only after the game's own parts. The chart is not released here; UnloadSong, the next load
// or the destructor does that.
void TQGame_PlaySong::Stop() {
    OnGameEnd();
    Highway().ResetStrings();
    StopRecording();
    StopInput();
    SetMusicVolume(0.0f);
    Scripts().SendGameEvent("OnPlaySongStop");
    Camera().SendBehavior(kCameraStop);
    Camera().SetShown(false);
    Companions().StopVocals();
    m_tunerStrings->Release();
    Companions().NotifyActions("OnActionsGameStop");
    ResetAnchors();
    TQGame::Stop();
    ResetDynamicDifficulty();
    if (!m_heldSong.IsZero()) TQSongDirectory::ReleaseSongData(m_heldSong);
    // The zero id records that the reference is gone. Without it the destructor or the next
    // LoadArrangement would release the same song again.
    m_heldSong = tov::ID128();
}

// Puts the run back to its beginning with the chart still loaded. The play state is not changed
// here. Progress, judge, book and levels exist only with a chart, hence the tests.
void TQGame_PlaySong::Restart() {
    if (m_progress != nullptr) m_progress->Reset();
    ClearNoteLists();
    if (m_judge != nullptr) m_judge->Reset();
    if (m_book != nullptr) m_book->Reset();
    m_bookings.clear();
    m_songTime = 0.0f;
    m_smoothedSongTime = 0.0f;
    m_audioStartPosition = 0.0f;
    m_startPosition = 0.0f;
    // Each mark goes back to its own unset value: -1 for the pause mark, which only grows, and 0
    // for the resume mark, where ResumeSongAudio tests for zero.
    m_pauseMark = -1.0f;
    m_resumeMark = 0.0f;
    m_currentLevel = m_requestedLevel;
    m_frozen = false;
    m_deferredUnfreeze = 0;
    m_skipFreeze = false;
    m_countInPrepared = false;
    m_countInStart = 0.0f;
    m_countInLastClick = 0.0f;
    m_countInLength = 0.0f;
    m_count = -1.0f;
    m_countInFadesMusic = false;
    m_restartPhrase = -1;
    m_songEndReached = false;
    m_introDone = false;
    m_outroDone = false;
    m_audioStarted = false;
    m_nextBeatIndex = -1;
    m_songPlayingId = -1;
    m_averageBeatLength = 1.0f;
    // The phrases are prepared and the spawning restarted only after the song time and level above
    // are reset.
    if (m_levels != nullptr) PreparePhrases();
    RestartSpawning();
    Audio().PostEvent("Stop_TMusic", false);
}

int32_t TQGame_PlaySong::ResetVisuals() {
    Camera().ClearFlags();
    Highway().NeedSetUp();
    Highway().ResetMarkers();
    Companions().ResetFeedback(2.0f);
    if (Scripts().HasEntity(TQScriptEntity::kMusicManager)) {
        // Outside input: a value that is not finite keeps its default.
        float value = 0.0f;
        // The first value feeds both A and C, the second only B. If one is missing or not finite,
        // the other is still taken.
        if (Scripts().ReadFloat(TQScriptEntity::kMusicManager, kManagerHighwayValueA, value) &&
            std::isfinite(value)) {
            m_highwayValueA = value;
            m_highwayValueC = value;
        }
        if (Scripts().ReadFloat(TQScriptEntity::kMusicManager, kManagerHighwayValueB, value) &&
            std::isfinite(value))
            m_highwayValueB = value;
    }
    return kGameStepDone;
}

int32_t TQGame_PlaySong::UnloadSong() {
    Companions().ClearHints();
    StopInput();
    ResetAnchors();
    ClearNoteLists();
    // The hide message goes out only for a popup that is armed and showing. Clearing the flag
    // keeps a second unload from sending it again.
    if (TQSongPopupMarker* popup = GetSongPopupMarker();
        popup != nullptr && popup->armed && popup->shown) {
        Scripts().SendDatabaseMessage("HUD", "HideSongPopup");
        popup->shown = false;
    }
    Highway().Unload();
    Highway().ClearLanes();
    // The chart goes after the note lists and the highway have let go of it. The directory's
    // reference in m_heldSong stays until Stop, the next load or the destructor.
    ReleaseChart();
    m_arrangement.chartData = nullptr;
    Venue().SetCrowdPresenting(false);
    Venue().ReleasePostEffectEntities();
    Venue().StopBackgroundCamera();
    Companions().UnloadVocals();
    Venue().StopVocalsBanner();
    UpdateVenueEffects();
    return kGameStepDone;
}

// True means the session still has work and the caller has to ask again; false means it is
// finished or there is nothing to do. A recorded replay takes the path twice: it is submitted
// first, then its name is published and the replay is dropped.
bool TQGame_PlaySong::PrepareSession() {
    if (m_chart == nullptr || !m_songPositionKnown) return false;
    if (m_replayWritten) {
        const tov::utf8string name = m_replay != nullptr ? m_replay->GetName() : tov::utf8string();
        Scripts().WriteText(TQScriptEntity::kMusicManager,
                            GetPlayerIndex() == 1 ? kReplayNameIndexOne : kReplayNameOthers,
                            name.c_str());
        SetOverlayActive(false);
        m_replayWritten = false;
        return false;
    }
    // After a run at a forced level or a fixed speed the phrase levels go back to their starts,
    // before the difficulty profile is saved below.
    if (m_forcedLevel >= 0 || m_fixedSpeed >= 0) ResetPhraseLevels();
    // Nothing below runs until the report is complete, so the saving waits for it over as many
    // calls as it takes.
    if (ReportSessionStats()) return true;
    Companions().StoreVocalsResults();
    SaveDifficultyProfile();
    Scripts().CaptureProfilesForSave();
    Scripts().RebindPlayerProfile(GetPlayerIndex());
    if (m_replay == nullptr) {
        // No replay was recorded: no name may be left from an earlier song.
        Scripts().RemoveProperty(TQScriptEntity::kMusicManager, kReplayNameIndexOne);
        Scripts().RemoveProperty(TQScriptEntity::kMusicManager, kReplayNameOthers);
        return false;
    }
    // The second half of a split game ends with the shorter chart, since both halves play
    // together: lengths of 200 and 190 give 190.
    float length = m_chart->songLength;
    if (m_splitParent != nullptr && m_linkedGame != nullptr && m_linkedGame->GetChart() != nullptr)
        length = std::min(length, m_linkedGame->GetChart()->songLength);
    // A song time past the end would place the last samples after the song.
    const float endTime = m_songTime > length ? length - 1.0f / 15.0f : m_songTime;
    m_replay->SetEndValues(m_seekTarget, endTime);
    TQReplay::Submit(m_replay, GetPlayerIndex(), m_arrangementId);
    m_replayWritten = true;
    // One level deep: the flag just set sends the inner call into the branch above, which
    // publishes the name, drops the replay and returns false.
    return PrepareSession();
}

// Works on the replay: off drops this game's reference, on makes a new replay and starts
// recording. One that is already recording is kept, while one that has stopped is replaced.
void TQGame_PlaySong::SetOverlayActive(bool on) {
    if (!on) {
        TQCountedAssign<TQReplay>(m_replay, nullptr);
        return;
    }
    if (m_replay != nullptr && m_replay->IsRecording()) return;
    TQCountedAssign<TQReplay>(m_replay, new TQReplay());
    m_replay->BeginRecording();
}

void TQGame_PlaySong::ResetPhraseLevels() {
    if (m_progress == nullptr) return;
    for (TQPhraseState& phrase : m_progress->phraseStates) {
        phrase.currentLevel = phrase.startLevel;
        phrase.highestLevel = phrase.startLevel;
        // The lowest level is not allowed below 0, though the other two may be. A start level of
        // -1 gives current -1, highest -1 and lowest 0.
        phrase.lowestLevel = phrase.startLevel < 0 ? 0 : phrase.startLevel;
    }
}

//===--- [SECTION] arrangement and chart --------------------------------===//

bool TQGame_PlaySong::RefreshArrangement() {
    // True here for player index 1, whereas the flag of the same name in OnTuningStart is true for
    // index 0.
    const bool first = GetPlayerIndex() == 1;
    const uint32_t idProperty =
        first ? songprops::kArrangementIdIndexOne : songprops::kArrangementIdOthers;
    const uint32_t keyProperty =
        first ? songprops::kArrangementKeyIndexOne : songprops::kArrangementKeyOthers;
    tov::utf8string text;
    tov::ID128 id;
    // The id is taken first, and only if it is missing or no valid GUID does the key decide. An
    // unchanged id does no work, and if both ways fail the old arrangement stays.
    if (Scripts().ReadText(TQScriptEntity::kMusicManager, idProperty, text) &&
        id.FromGUIDString(text)) {
        if (!(id == m_arrangementId)) {
            // The vocals are handed the new id while m_arrangementId still holds the old one.
            HandVocalsAsset(id);
            m_arrangementId = id;
            return IsStartAllowed();
        }
    } else {
        tov::utf8string key;
        TQArrangementInfo record;
        IPlaySession* session = GetPlaySession();
        TQSongDirectory* directory = session != nullptr ? session->GetSongDirectory() : nullptr;
        // The key is looked up as a display name in the song directory. The id found is written
        // back to the manager, so the next refresh takes the shorter way through the GUID.
        if (Scripts().ReadText(TQScriptEntity::kMusicManager, keyProperty, key) &&
            !key.empty() && directory != nullptr &&
            directory->CopyArrangementByDisplayName(key.c_str(), record)) {
            HandVocalsAsset(record.persistentId);
            m_arrangementId = record.persistentId;
            Scripts().WriteText(TQScriptEntity::kMusicManager, idProperty,
                                m_arrangementId.ToString().c_str());
        }
    }
    return IsStartAllowed();
}

// Drops the old chart, copies the directory's record and takes a reference on the song data. False
// means there is no record or no reference. True does not mean the chart is there yet;
// IsSongDataReady and LoadSongData follow.
bool TQGame_PlaySong::LoadArrangement() {
    ReleaseChart();
    m_arrangement = TQArrangementInfo();
    IPlaySession* session = GetPlaySession();
    TQSongDirectory* directory = session != nullptr ? session->GetSongDirectory() : nullptr;
    if (directory == nullptr || !directory->CopyRecord(m_arrangementId, m_arrangement)) {
        TOV_LOG(tov::kLogErr1, "song game: arrangement %s is not in the song directory",
                m_arrangementId.ToString().c_str());
        return false;
    }
    if (!m_heldSong.IsZero()) TQSongDirectory::ReleaseSongData(m_heldSong);
    m_heldSong = tov::ID128();
    TQArrangementInfo* song = TQSongDirectory::AddSongDataRef(m_arrangementId);
    if (song == nullptr) return false;
    // Noted only once the reference is really held, because every release in the class goes by
    // this id and zeroes or replaces it afterwards.
    m_heldSong = m_arrangementId;
    // The directory reads a chart the first time a game asks for it: from
    // the file the content names, else through the song's block.
    if (song->chartData == nullptr && song->loadPending == 0 && song->loadFailed == 0) {
        if (!song->songAssetPath.empty()) {
            // Marked before the read starts, so that another game asking for the same song does
            // not start a second one.
            song->loadPending = 1;
            TQLoadArrangementChart(*song, song->songAssetPath.c_str());
        } else {
            directory->LoadSongBlock(*song);
        }
    }
    if (Companions().HasVocals()) Companions().StartVocalsLoad();
    return true;
}

bool TQGame_PlaySong::IsSongDataReady() {
    TQArrangementInfo* song = TQSongDirectory::FindSong(m_heldSong);
    // With no song held there is nothing to wait for; LoadSongData then finds none either and
    // returns.
    if (song == nullptr) return true;
    // A failed read is final: the game goes on without a chart and ends.
    if (song->chartData == nullptr && song->loadPending == 0 && song->loadFailed == 0) return false;
    return !Companions().HasVocals() || Companions().AreVocalsLoaded();
}

void TQGame_PlaySong::LoadSongData() {
    TQArrangementInfo* song = TQSongDirectory::FindSong(m_heldSong);
    if (song == nullptr) return;
    // No chart came of it, so the reference is given back at once. The game goes on with m_chart
    // null.
    if (song->chartData == nullptr) {
        TQSongDirectory::ReleaseSongData(m_heldSong);
        m_heldSong = tov::ID128();
        return;
    }
    // The copy from LoadArrangement was made before the chart was read. Copying again brings in
    // the chart that UpdateLoadingGame waits for.
    m_arrangement = *song;
    m_songEventName = song->songEvent;
    SetChart(song->chartData.Get());
    if (Companions().HasVocals()) Companions().TakeVocalsData();
    if (m_chart == nullptr) return;
    LoadSavedPhraseLevels();
    // The progress is complete once it is made from the chart; the player's
    // settings of the arrangement apply to it before the road reads it.
    Scripts().ApplyPlayerSettings(*m_progress, m_arrangementId);
    // The road is built on the progress, so it comes after the saved levels and the player's
    // settings are in. Built earlier, it would read values that then change.
    BuildJudgingRoad();
    Companions().PrepareVocals();
    Scripts().WriteText(TQScriptEntity::kGame, kGameToneName, GetToneName().c_str());
    LoadDifficultyProfile();
}

void TQGame_PlaySong::SetChart(TQSongData* chart) {
    // The same chart again keeps its progress and everything built on it. Another chart, or null,
    // takes all of that down first.
    if (chart == m_chart.Get()) return;
    ReleaseChart();
    m_chart = chart;
    if (m_chart == nullptr) return;
    m_progress = std::make_unique<TQArrangementProgress>();
    m_progress->Init(*m_chart);
}

void TQGame_PlaySong::ReleaseChart() {
    // The road points into the progress.
    ClearNoteLists();
    // The users of the progress go before the progress itself. A new object that points into it
    // has to be reset here too, ahead of that. With no chart loaded the resets do nothing, so
    // callers need not test first.
    m_techniques.reset();
    m_judge.reset();
    m_spawner.reset();
    m_book.reset();
    m_levels.reset();
    if (m_progress != nullptr) {
        m_progress->chart = nullptr;
        m_progress.reset();
    }
    m_chart = nullptr;
}
