// The song flow mode.
//
// [SECTION] the flow's companions and hosts
// [SECTION] construction, initialisation and restart
// [SECTION] state handlers
// [SECTION] the song state
// [SECTION] results
#include "game/play/SongFlowGame.h"

#include <cstring>
#include <string>

#include "data/json/JSONKey.h"
#include "game/play/ArrangementProgress.h"
#include "game/play/GameSession.h"
#include "game/play/NoteBook.h"
#include "game/play/PhraseStatsReport.h"
#include "game/play/SongData.h"
#include "game/play/PlaySession.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongSaves.h"
#include "runtime/tun/Entities/Entity.h"

namespace {

// Session state entity: two players share the screen.
constexpr uint32_t kTwoPlayerGameProperty = 0x237130B1;

}  // namespace

//===--- [SECTION] the flow's companions and hosts ----------------------===//

class TQGame_PlaySong_Flow::ActionHost : public ITQActionControlHost {
public:
    explicit ActionHost(TQGame_PlaySong_Flow& game) : m_game(game) {}

    // This goes through the virtual CallActionBehavior, so a mode derived from the flow can
    // redirect the control's behaviours by overriding that one method.
    void CallBehavior(const char* name, const tov::DataStream* arguments) override {
        m_game.CallActionBehavior(name, arguments);
    }
    const TQSongData* GetChart() override { return m_game.GetChart(); }
    TQArrangementProgress* GetRuntime() override { return m_game.GetProgress(); }
    float GetSongTime() override { return m_game.GetSongTime(); }
    float GetSongEndTime() override { return m_game.SongEndTime(); }
    float GetNoteAccuracy() override {
        const TQNoteBook* book = m_game.GetBook();
        if (book == nullptr) return 0.0f;
        // Hits as a share of the notes judged so far: 30 hits and 10 misses give 30 / 40 = 0.75.
        // Before the first judged note the sum is 0, and the test below answers 0 instead of
        // dividing by it.
        const float judged = book->allHits + book->allMisses;
        return judged > 0.0f ? book->allHits / judged : 0.0f;
    }
    void ReactToChartEvent(const TQChartAction& event) override {
        // The text is a fixed-size field that may be full to its last byte without a terminator.
        // strnlen stops at the field's size, and the string made here supplies the terminator that
        // c_str() needs.
        const std::string name(event.text, strnlen(event.text, sizeof(event.text)));
        m_game.m_flowPorts.crowd->ReactToChartEvent(name.c_str());
    }

private:
    TQGame_PlaySong_Flow& m_game;
};

// Gives the presentation steps the flow's ports, looked up in the game at each call, so a later
// SetFlowPorts reaches the steps without rebuilding this host. The ports are dereferenced
// untested; that holds only while m_flowPorts goes through TQCompleteFlowPorts.
class TQGame_PlaySong_Flow::PresentationHost : public ITQPresentationHost {
public:
    explicit PresentationHost(TQGame_PlaySong_Flow& game) : m_game(game) {}

    ITQPresentationWorld& World() override { return *m_game.m_flowPorts.presentation; }
    ITQNotewayVisuals& Noteway() override { return *m_game.m_flowPorts.noteway; }
    ITQCrowd& Crowd() override { return *m_game.m_flowPorts.crowd; }
    ITQCareer& Career() override { return *m_game.m_flowPorts.career; }
    double GetFrameTime() override { return m_game.m_frameDelta; }
    bool IsUnplugged() override { return m_game.m_unplugged; }
    bool HasChart() override { return m_game.GetChart() != nullptr; }
    int32_t GetPlayerIndex() override { return m_game.GetPlayerIndex(); }
    int32_t GetGuitarClass() override {
        return m_game.m_flowPorts.results->GetGuitarClass(m_game.GetPlayerIndex());
    }
    void ShowEventSongPopup() override {
        if (TQSongPopup* popup = m_game.GetSongPopup())
            popup->ShowForEvent(Career(), m_game.GetArrangementId(), m_game.GetPlayerIndex());
    }
    void ShowSongPopupOnce() override {
        // The constructor makes a popup for player number 1 only; in another player's game this
        // returns before the session state is read.
        TQSongPopup* popup = m_game.GetSongPopup();
        if (popup == nullptr) return;
        bool twoPlayer = false;
        m_game.Scripts().ReadBool(TQScriptEntity::kSecond, kTwoPlayerGameProperty, twoPlayer);
        popup->Show(Career(), twoPlayer, m_game.GetArrangementId());
    }
    void ClearNoteEntities() override { m_game.ClearNoteLists(); }

private:
    TQGame_PlaySong_Flow& m_game;
};

// Gives the rewind two clocks: the session's master time, and the song time, which it can move
// through SetSongPosition.
class TQGame_PlaySong_Flow::RewindHost : public ITQRewindHost {
public:
    explicit RewindHost(TQGame_PlaySong_Flow& game) : m_game(game) {}
    double GetSessionClock() override { return m_game.Scripts().GetMasterTime(); }
    float GetSongTime() override { return m_game.GetSongTime(); }
    void SetSongPosition(float songTime) override { m_game.SetSongPosition(songTime); }
    void UpdateSmoothedTime() override { m_game.UpdateSmoothedTime(); }

private:
    TQGame_PlaySong_Flow& m_game;
};

// The song game's companions in this mode: the action control, the
// presentation steps; vocals, tracker and hints are not part of it.
class TQGame_PlaySong_Flow::Companions : public ITQModeCompanions {
public:
    explicit Companions(TQGame_PlaySong_Flow& game) : m_game(game) {}

    // The song game announces its moments by name, and each known name is turned into one call of
    // the action control. The match is exact, and a name outside this chain does nothing.
    void NotifyActions(const char* name) override {
        TQActionControl& control = m_game.m_actionControl;
        if (std::strcmp(name, "OnActionsGameStart") == 0)
            control.OnGameStart();
        else if (std::strcmp(name, "OnGameSongStart") == 0)
            control.OnSongStart();
        else if (std::strcmp(name, "OnGameTick") == 0)
            control.OnTick();
        else if (std::strcmp(name, "OnGamePausedTick") == 0)
            control.OnPausedTick();
        else if (std::strcmp(name, "OnActionsGameEnd") == 0)
            control.OnGameEnd();
        else if (std::strcmp(name, "OnActionsGameStop") == 0)
            control.OnStop();
    }
    void UpdateActions(float, float) override { m_game.m_actionControl.Update(); }
    void SeekActions(float songTime, bool back) override {
        if (back)
            m_game.m_actionControl.SeekBack(songTime);
        else
            m_game.m_actionControl.SeekForward(songTime);
    }
    bool StepPresentation(TQPresentation which) override {
        TQGamePresentation* step = m_game.GetPresentation(which);
        // A game without a step for the state leaves it at once.
        return step != nullptr && step->Execute(*m_game.m_presentationHost);
    }

    // ---- The vocals: the arrangement the song's record names, its chart
    // read through the song directory like the game's own.
    void SetVocalsAsset(const char* assetId) override {
        tov::ID128 id;
        // A null or unreadable id ends as a default ID128, whatever the parse left behind.
        // HasVocals then answers false for the song.
        if (assetId == nullptr || !id.FromGUIDString(assetId)) id = tov::ID128();
        m_game.m_vocals.SetVocalsArrangement(id);
    }
    bool HasVocals() override { return !m_game.m_vocals.GetVocalsArrangement().IsZero(); }
    void StartVocalsLoad() override {
        // The id is copied first because UnloadVocals releases m_vocals; it is set again once the
        // new record is held.
        const tov::ID128 id = m_game.m_vocals.GetVocalsArrangement();
        // The directory reference is taken once per arrangement: asking again for the held one
        // changes nothing. A song without vocals also returns here when nothing is held, since
        // both ids are then the default one.
        if (id == m_game.m_heldVocals) return;
        UnloadVocals();
        TQArrangementInfo* song = TQSongDirectory::AddSongDataRef(id);
        if (song == nullptr) return;
        m_game.m_heldVocals = id;
        m_game.m_vocals.SetVocalsArrangement(id);
        // A read is started only when the record has no chart, none is under way and none has
        // failed, so a record shared with another holder is not read twice. A record with its own
        // asset path is read from there; otherwise the session's song directory loads the block,
        // if there is one.
        if (song->chartData == nullptr && song->loadPending == 0 && song->loadFailed == 0) {
            if (!song->songAssetPath.empty()) {
                // Raised before the read is asked for, so AreVocalsLoaded waits from this moment
                // on.
                song->loadPending = 1;
                TQLoadArrangementChart(*song, song->songAssetPath.c_str());
            } else if (IPlaySession* session = GetPlaySession();
                       session != nullptr && session->GetSongDirectory() != nullptr) {
                session->GetSongDirectory()->LoadSongBlock(*song);
            }
        }
    }
    // True without a record to wait for, or once its read has ended.
    bool AreVocalsLoaded() override {
        const TQArrangementInfo* song = TQSongDirectory::FindSong(m_game.m_heldVocals);
        return song == nullptr || song->chartData != nullptr || song->loadPending == 0;
    }
    void TakeVocalsData() override {
        const TQArrangementInfo* song = TQSongDirectory::FindSong(m_game.m_heldVocals);
        // A read can end without a chart, and there may be no record at all. In both cases the
        // vocals receive an empty pointer, so LoadVocals has to accept one.
        m_game.m_vocals.LoadVocals(song != nullptr ? song->chartData : TQSongDataPtr());
    }
    void PrepareVocals() override {
        m_game.m_vocals.Prepare();
        m_game.m_vocals.LoadSavedPhraseValues(*m_game.m_flowPorts.results, PlayerCode());
    }
    // After the song the vocals' phrase levels are saved as the
    // instrument's are.
    void StoreVocalsResults() override {
        m_game.m_vocals.ReportPhrases(*m_game.m_flowPorts.results, PlayerCode());
    }
    void InitVocals() override { m_game.m_vocals.Init(); }
    bool IsVocalsActive() override { return m_game.m_vocals.IsActive(); }
    void StartVocals() override {
        m_game.m_vocals.StartMicrophones();
        m_game.m_vocals.OnSongStart();
    }
    void UpdateVocals(float) override { m_game.m_vocals.Update(); }
    void StopVocals() override { m_game.m_vocals.StopMicrophones(); }
    // The feature intro asks for the statistics timeline's commit while the
    // flow's flag is on.
    bool IsTimelineOn() override { return m_game.m_timelineCommit; }
    // The full play listens on after a miss (the late-hit feedback).
    bool IsLatePlayWatchOn() override { return true; }
    // The vocals let go of their data before the directory reference behind it is given back.
    // Clearing m_heldVocals afterwards makes a second call harmless to the reference count: the
    // destructor can run this after an earlier unload without releasing twice.
    void UnloadVocals() override {
        m_game.m_vocals.Release();
        if (!m_game.m_heldVocals.IsZero()) TQSongDirectory::ReleaseSongData(m_game.m_heldVocals);
        m_game.m_heldVocals = tov::ID128();
    }

private:
    // The saves' player code: 1 for the first player, 2 the second.
    int32_t PlayerCode() const {
        const int32_t index = m_game.GetPlayerIndex();
        return index == 0 ? 1 : index == 1 ? 2 : -1;
    }

    TQGame_PlaySong_Flow& m_game;
};

//===--- [SECTION] construction, initialisation and restart -------------===//

TQGame_PlaySong_Flow::TQGame_PlaySong_Flow(uint16_t playerNumber)
    : TQGame_PlaySong(playerNumber),
      m_flowPorts(TQCompleteFlowPorts(TQFlowPorts())),
      m_actionHost(std::make_unique<ActionHost>(*this)),
      m_presentationHost(std::make_unique<PresentationHost>(*this)),
      m_rewindHost(std::make_unique<RewindHost>(*this)),
      m_companions(std::make_unique<Companions>(*this)),
      m_actionControl(*m_actionHost),
      m_action(std::make_unique<TQResultsAction>(m_flowPorts)),
      m_vocalsOn(true),
      m_timelineCommit(true) {
    // Code that uses the popup has to test for null, as both popup calls of the presentation host
    // do.
    if (playerNumber == 1) m_popup = std::make_unique<TQSongPopup>();
    // The flow (and so the replay) plays a song's vocals when it has them.
    m_vocals.SetRequested(true);
    // The base receives a plain pointer while m_companions keeps the ownership, so the destructor
    // has to take the pointer back.
    SetModeCompanions(m_companions.get());
}

// Members of this class are destroyed before the base's destructor runs, so a companions pointer
// left in the base would dangle there. The vocals are unloaded first, while the companions and
// m_vocals still exist.
TQGame_PlaySong_Flow::~TQGame_PlaySong_Flow() {
    m_companions->UnloadVocals();
    // The base's destructor must not reach the companions any more.
    SetModeCompanions(nullptr);
}

void TQGame_PlaySong_Flow::SetFlowPorts(const TQFlowPorts& ports) {
    m_flowPorts = TQCompleteFlowPorts(ports);
    // The results action was built with the do-nothing ports and is given the new set here. The
    // hosts need no such call, as they read m_flowPorts through the game.
    m_action->SetPorts(m_flowPorts);
}

// Null means either an empty slot or a state that has no slot; StepPresentation turns both into an
// immediate false.
TQGamePresentation* TQGame_PlaySong_Flow::GetPresentation(TQPresentation which) const {
    switch (which) {
        case TQPresentation::kIntro:
            return m_introStep.get();
        case TQPresentation::kSongIntro:
            return m_songIntroStep.get();
        case TQPresentation::kOutro:
            return m_outroStep.get();
    }
    return nullptr;
}

// Picks the presentation steps by whether a career event is being played. A slot that is already
// filled is left alone, which is how an outro set earlier through SetOutroStep stays in place.
// Outside an event no intro step is made here, so that state has nothing to wait for.
bool TQGame_PlaySong_Flow::Init() {
    m_vocalsOn = true;
    m_flowPorts.career->EnablePlayNext(GetPlayerIndex(), true);
    if (m_flowPorts.career->IsPlayingEvent()) {
        if (m_introStep == nullptr)
            m_introStep = std::make_unique<TQGamePresentationFlowEventIntro>();
        if (m_songIntroStep == nullptr)
            m_songIntroStep = std::make_unique<TQGamePresentationFlowEventSongIntro>();
        if (m_outroStep == nullptr)
            m_outroStep = std::make_unique<TQGamePresentationFlowEventOutro>();
    } else {
        if (m_songIntroStep == nullptr)
            m_songIntroStep = std::make_unique<TQGamePresentationFlowSongIntro>();
        if (m_outroStep == nullptr) m_outroStep = std::make_unique<TQGamePresentationFlowOutro>();
    }
    // Settles the unplugged flag and the forced level before the base's Init runs.
    ResetSessionFlags();
    TQGame_PlaySong::Init();
    // No anchor of an earlier song stays on the highway.
    ResetAnchors();
    return true;
}

void TQGame_PlaySong_Flow::ResetSessionFlags() {
    // The base clears the HUD flags and takes the scripts' hide request.
    TQGame_PlaySong::ResetSessionFlags();
    // The configuration can switch unplugged on but not off: a mode that called SetUnplugged(true)
    // keeps its choice, and the flag survives later resets. Level 128 is forced when it is set,
    // and -1 is passed otherwise.
    if (!m_unplugged) m_unplugged = Scripts().IsConfigTrue("TQ.Profile.ForceUnplugged", false);
    SetForcedLevel(m_unplugged ? kUnpluggedLevel : -1);
}

// A free play or an event song names no activity of its own.
void TQGame_PlaySong_Flow::UpdateRichPresence() {}

void TQGame_PlaySong_Flow::Restart() {
    TQGame_PlaySong::Restart();
    ResetSessionFlags();
    m_reported = false;
}

// A restart is offered only during the song state and never for an event's song.
bool TQGame_PlaySong_Flow::DoGameSupportRestart() {
    return GetCurrentState() == kPlayStateSong && !m_flowPorts.career->IsPlayingEvent();
}

// Starts the current song over from its intro; in any other state it does nothing. The order of
// the steps matters, as the notes between them tell.
void TQGame_PlaySong_Flow::UpdatePresentation() {
    if (GetCurrentState() != kPlayStateSong) return;
    ResetPhraseLevels();
    // What the session recorded of the play so far is no replay's sound;
    // dropped before the song state's end would keep it.
    RestartRecording();
    // The song state is left before the restart: its end books what is
    // still on the highway, which the restart then forgets, and the restart
    // does not begin as a finished song.
    RequestState(kPlayStateSongIntro);
    // The base's Restart is named explicitly, which passes over the flow's own version. The
    // reported flag is cleared by OnSongStart when the new play begins.
    TQGame_PlaySong::Restart();
    // The song starts over: its control actions are to play again (the
    // progress's own reset keeps which ran).
    if (TQArrangementProgress* progress = GetProgress())
        for (TQActionState& action : progress->actionStates) action.fired = 0;
    m_flowPorts.crowd->Reset();
    Scripts().SendGameEvent("OnRefreshScore");
    ApplyDynamicDifficulty();
    // The phrases start at their fixed levels where no dynamic one runs.
    PreparePhrases();
    Camera().Reset();
}

void TQGame_PlaySong_Flow::LoadSongData() {
    TQGame_PlaySong::LoadSongData();
    // The scale is written after the base's load, to the book that exists then: 2.0 unplugged, 1.0
    // otherwise.
    if (TQNoteBook* book = GetBook()) book->scoreScale = GetScoreScale();
    // Empties the player's last-song record, so that the results written at the feature intro do
    // not mix with those of an earlier song.
    if (JSONObjectPtr last = m_flowPorts.results->GetLastSongData(GetPlayerIndex())) last->Clear();
}

void TQGame_PlaySong_Flow::Pause() {
    TQGame_PlaySong::Pause();
    m_actionControl.OnPause();
}

void TQGame_PlaySong_Flow::Resume() {
    TQGame_PlaySong::Resume();
    m_actionControl.OnResume();
    PostCrowdSound();
}

bool TQGame_PlaySong_Flow::Tick() {
    // The frame's time for the presentation steps and the state timer, on
    // the session's clock; a clock that goes back counts as no time.
    const double now = Scripts().GetFrameTime();
    // Going from 10.000 to 10.016 gives 0.016 seconds. The first tick gives 0 because the clock
    // starts at -1. After a step back from 10 to 4 the result is 0 as well, and 4 becomes the base
    // for the next tick.
    m_frameDelta = m_frameClock >= 0.0 && now > m_frameClock ? now - m_frameClock : 0.0;
    m_frameClock = now;
    // The delta is stored before this call, so whatever the base runs reads the current frame's
    // time. Input state is updated only when the base's tick succeeds.
    if (!TQGame_PlaySong::Tick()) return false;
    UpdateInputState();
    return true;
}

int32_t TQGame_PlaySong_Flow::UnloadSong() {
    if (IGameSession* session = GetGameSession()) session->SetSelectedRangeStart(-1);
    // Clears a crowd that OnGameEnd kept for an event. If it was cleared there already, the flag
    // is false and nothing happens.
    if (m_crowdSpawned) {
        m_flowPorts.crowd->Clear();
        m_crowdSpawned = false;
    }
    return TQGame_PlaySong::UnloadSong();
}

bool TQGame_PlaySong_Flow::RefreshArrangement() {
    // The base's answer is kept while the arrangement is loaded, so the load takes place even when
    // the base says no. The result is true only when both succeed.
    const bool allowed = TQGame_PlaySong::RefreshArrangement();
    if (!LoadArrangement()) return false;
    return allowed;
}

void TQGame_PlaySong_Flow::CallActionBehavior(const char* name, const tov::DataStream* arguments) {
    if (arguments != nullptr)
        SendModelEventWithArgs(kActionControlOwner, name, *arguments);
    else
        SendModelEvent(kActionControlOwner, name);
}

void TQGame_PlaySong_Flow::PostCrowdSound() {
    if (!IsSecondHalf()) Audio().PostEvent("Play_Crowd", false);
}

//===--- [SECTION] state handlers ---------------------------------------===//

void TQGame_PlaySong_Flow::EnterState(uint16_t previous, uint16_t state) {
    TQGame_PlaySong::EnterState(previous, state);
}

void TQGame_PlaySong_Flow::OnGameStart() {
    if (!m_crowdSpawned) {
        m_flowPorts.crowd->Spawn();
        m_crowdSpawned = true;
    }
    TQGame_PlaySong::OnGameStart();
}

void TQGame_PlaySong_Flow::OnGameEnd() {
    bool keptForEvent = false;
    // A crowd kept for the event leaves m_crowdSpawned true. The next OnGameStart then does not
    // spawn a second one, and UnloadSong can still clear it.
    Scripts().ReadBool(TQScriptEntity::kGame, presentationids::kCrowdKeptForEvent, keptForEvent);
    if (m_crowdSpawned && !keptForEvent) {
        m_flowPorts.crowd->Clear();
        m_crowdSpawned = false;
    }
    if (IsSplitChild()) {
        const int32_t index = GetPlayerIndex();
        // For guitar class 2 the player's option chooses between the emulated and the bass stop
        // event. Index 0 takes the P1 name and any other index the P2 name.
        if (m_flowPorts.results->GetGuitarClass(index) == 2) {
            bool simulated = false;
            Input().ReadPlayerOptionBool(index, "GuitarSimulated", simulated);
            if (simulated)
                Audio().PostEvent(index == 0 ? "Stop_Multi_P1_Emulated" : "Stop_Multi_P2_Emulated",
                                  false);
            else
                Audio().PostEvent(index == 0 ? "Stop_Multi_P1_Bass" : "Stop_Multi_P2_Bass", false);
        }
    }
    TQGame_PlaySong::OnGameEnd();
}

void TQGame_PlaySong_Flow::OnLoadingCompletedEnd() {
    if (!IsSplitChild()) {
        ITQPresentationWorld& world = *m_flowPorts.presentation;
        // An id of 0 means there is no root entity, and the behaviour is skipped.
        if (const tun::EntityID root = world.GetGameRootEntity(); root != 0)
            world.CallImmediateBehavior(root, kLoadedRootBehavior);
    }
    TQGame_PlaySong::OnLoadingCompletedEnd();
}

void TQGame_PlaySong_Flow::OnTuningStart() {
    PostCrowdSound();
    TQGame_PlaySong::OnTuningStart();
}

void TQGame_PlaySong_Flow::OnIntroStart() {
    TQGame_PlaySong::OnIntroStart();
    // The info bar is shown for a plugged play and hidden again by OnSongEnd. A split child leaves
    // it as it is here.
    if (!IsSplitChild()) m_flowPorts.renderFrame->SetPhraseInfoBarShown(!m_unplugged);
    if (const TQSongData* chart = GetChart(); chart != nullptr && GetProgress() != nullptr) {
        bool barWanted = false;
        Scripts().ReadBool(TQScriptEntity::kGame, kPhraseBarWantedProperty, barWanted);
        m_banner.BuildPhraseBar(*chart, *GetProgress(), barWanted, *m_flowPorts.banner);
    }
}

void TQGame_PlaySong_Flow::OnSongStart() {
    // Cleared at each song start, so a song that was started over can report its statistics as
    // well.
    m_reported = false;
    TQGame_PlaySong::OnSongStart();
    if (const TQSongData* chart = GetChart()) m_banner.Reset(*chart);
    PostCrowdSound();
}

void TQGame_PlaySong_Flow::SyncAudioPosition() {
    // Starts as true because an absent property means that the play is kept. The choice is made
    // before the base starts the audio.
    bool wanted = true;
    Scripts().ReadBool(TQScriptEntity::kGame, kReplayWantedProperty, wanted);
    // A full play is kept: its hits, progress and sound go into a replay.
    SetOverlayActive(wanted);
    TQGame_PlaySong::SyncAudioPosition();
}

void TQGame_PlaySong_Flow::OnSongEnd() {
    TQGame_PlaySong::OnSongEnd();
    m_flowPorts.renderFrame->SetPhraseInfoBarShown(false);
}

void TQGame_PlaySong_Flow::OnPresentOutroEnd() {
    Scripts().SendEvent("OnEndOfSong");
    TQGame_PlaySong::OnPresentOutroEnd();
}

//===--- [SECTION] the song state ---------------------------------------===//

float TQGame_PlaySong_Flow::SongEndTime() const {
    const TQSongData* chart = GetChart();
    // A non-negative m_endTime overrides the chart. With a negative one, a chart of 215 seconds
    // ends at 215; without a chart the end is 0.
    if (m_endTime >= 0.0f) return m_endTime;
    return chart != nullptr ? chart->songLength : 0.0f;
}

int32_t TQGame_PlaySong_Flow::UpdateSong() {
    const TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    // Everything below needs the chart, the progress and a judging road; lacking one of them, the
    // base's update handles the frame alone.
    if (chart == nullptr || progress == nullptr || !HasJudgingRoad())
        return TQGame_PlaySong::UpdateSong();
    // The song time and the beats around it; the road then tracks the
    // phrase iteration (its events), the levels, anchors, gems and judge.
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    UpdateNoteRoad(TQJudgeStyle::kTimed);
    const float windowStart = m_songTime;
    const float end = SongEndTime();
    // The visuals get the stretch from now to the song's end. At time 201 with an end of 200 there
    // is no such stretch, and both updates are skipped.
    if (end >= windowStart) {
        m_flowPorts.noteway->UpdateForTimeWindow(windowStart, end);
        m_levelMarkers.Update(*chart, GetCurrentLevel() >= 0 ? GetCurrentLevel() : DefaultLevel(),
                              windowStart, end, *m_flowPorts.markers);
    }
    bool followTime = false;
    Scripts().ReadBool(TQScriptEntity::kGame, kBannerFollowsTimeProperty, followTime);
    const TQNoteBook* book = GetBook();
    // Without a book there is no current iteration, and the banner is given -1.
    m_banner.Update(*chart, *progress, book != nullptr ? book->currentIteration : -1, m_songTime,
                    IsFrozen(), followTime, *m_flowPorts.banner);
    // Runs after the visuals, since it may move the song position through its host.
    m_rewind.Update(IsFrozen(), *m_rewindHost);
    // Tested last, so the finishing frame is still judged and shown. kDone ends the song state
    // without the base's update.
    if (IsSongFinished()) return kDone;
    return TQGame_PlaySong::UpdateSong();
}

//===--- [SECTION] results ----------------------------------------------===//

void TQGame_PlaySong_Flow::OnFeatureIntroStart() {
    // These switches tell the results action what to store, and the same object goes to the report
    // in ReportSessionStats. An event's song stores no high score.
    m_action->recordResults = true;
    m_action->updateMastery = true;
    m_action->countTechniques = true;
    m_action->storeHighScore = !m_flowPorts.career->IsPlayingEvent();
    StorePhrasesSaveData();
    // The results read the song's longest streak from the last song record.
    if (JSONObjectPtr last = m_flowPorts.results->GetLastSongData(GetPlayerIndex()))
        if (const TQNoteBook* book = GetBook())
            last->SetNumberMember(JSONKey::Intern("LongestStreak"), book->longestStreak);
    TQGame_PlaySong::OnFeatureIntroStart();
}

void TQGame_PlaySong_Flow::StorePhrasesSaveData() {
    JSONObjectPtr last = m_flowPorts.results->GetLastSongData(GetPlayerIndex());
    const TQSongData* chart = GetChart();
    const TQArrangementProgress* progress = GetProgress();
    if (last == nullptr) return;
    // The array is created before the chart is tested, so a record without a chart holds an empty
    // list.
    JSONArrayPtr phrases = last->SetNewArrayMember(JSONKey::Intern("PhrasesSaveData"));
    if (chart == nullptr || progress == nullptr) return;
    // One entry is written per iteration, not per phrase: a phrase played three times gives three
    // entries. An iteration whose phrase index is out of range is skipped, so an entry's position
    // can differ from its iteration's index.
    for (size_t k = 0; k < chart->phraseIterations.size(); ++k) {
        const int32_t p = chart->phraseIterations[k].phrase;
        if (p < 0 || size_t(p) >= chart->phrases.size()) continue;
        const TQChartPhrase& phrase = chart->phrases[size_t(p)];
        JSONObjectPtr entry = new JSONObject();
        const std::string name(phrase.name, strnlen(phrase.name, sizeof(phrase.name)));
        entry->SetStringMember(JSONKey::Intern("Name"), name.c_str());
        // Iteration states share the index k with the chart's iterations; one without a state is
        // stored with level -1.
        const int32_t level =
            k < progress->iterationStates.size() ? progress->iterationStates[k].level : -1;
        entry->SetNumberMember(JSONKey::Intern("Difficulty"), level);
        entry->SetNumberMember(JSONKey::Intern("MaxDifficulty"), phrase.maxDifficulty);
        phrases->Append(JSONValuePtr(entry.Get()));
    }
}

void TQGame_PlaySong_Flow::LoadSavedPhraseLevels() {
    TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    if (chart == nullptr || progress == nullptr || m_flowPorts.results == nullptr) return;
    // The saves count players from 1: index 0 becomes 1, index 1 becomes 2, and any other index is
    // passed as -1.
    const int32_t index = GetPlayerIndex();
    TQSongSaves(*m_flowPorts.results)
        .LoadPhraseLevels(index == 0   ? 1
                          : index == 1 ? 2
                                       : -1,
                          *chart, *progress, GetArrangementId());
}

bool TQGame_PlaySong_Flow::ReportSessionStats() {
    TQSongData* chart = GetChart();
    TQArrangementProgress* progress = GetProgress();
    // The report goes out at most once per song, and not before chart and progress exist. A call
    // that comes too early leaves the flag unset, so a later one can still report.
    if (m_reported || chart == nullptr || progress == nullptr) return false;
    m_reported = true;
    const int32_t index = GetPlayerIndex();
    TQReportPhraseStats(*m_flowPorts.results, *chart, *progress,
                        index == 0   ? 1
                        : index == 1 ? 2
                                     : -1,
                        GetGameEntity(), GetArrangementId(), m_action.get());
    // False is returned on each path, so the result does not tell whether a report was made.
    return false;
}
