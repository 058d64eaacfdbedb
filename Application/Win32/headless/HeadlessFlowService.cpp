// The headless run's flow.
#include "Application/Win32/headless/HeadlessFlowService.h"

#include "Application/Win32/content/SongManifestRecords.h"
#include "Application/Win32/headless/HeadlessSongPorts.h"
#include "Application/Win32/headless/HeadlessUI.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/AudioService.h"
#include "Application/Win32/session/MusicService.h"
#include "Application/Win32/session/SessionSongInput.h"
#include "Application/Win32/session/SessionSongTone.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONObject.h"
#include "game/play/Game.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongFlowGame.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/BehaviorDescriptor.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/FlatModelReader.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/SchedulerContext.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// Runs one game from start to quit without a user interface, as a small state machine that moves
// on in OnTick. It makes the script entities from built-in models, adds song records, starts the
// song's bank, waits out the sign-in and the bank, then creates the game and follows it until the
// session reports it stopped. m_step holds the place in that order, and each step relies on what
// the earlier ones left: the entity ids, the arrangement and the bank flags. All of it runs in the
// service's tick except the bank callback, which only raises an atomic flag.
TOV_IMPLEMENT_CLASS(HeadlessFlowService, tov::ISystemService)

namespace {

// The same text stands as the source of the behaviours in kModels. Both must change together,
// since LogEvent is registered under this source and a behaviour's name.
constexpr const char* kBehaviorSource = "HeadlessFlow";
// Frames the end of a run waits for the autosave of its song.
constexpr uint32_t kMaxQuitWait = 600;
// Seconds of the master clock a run waits for its profile's sign-in.
constexpr double kMaxSignInWait = 60.0;
// Music manager: the game plays the arrangement's own input event and tone.
constexpr uint32_t kArrangementToneSetting = 0xC94146B3;

// The scripts' models. Every property the session reads has its id here; the
// behaviours are the events the session and the games raise, answered by
// writing them to the log.
constexpr const char* kModels[] = {
    R"(<model id="0x7E5A0001" name="TQGame">
         <behavior id="0x7E5A1001" name="OnUnitTestEnd" type="C" source="HeadlessFlow"/>
       </model>)",
    R"(<model id="0x7E5A0002" name="TQMusicManager">
         <property id="0x69FF6F94" name="SessionHold" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x89C35E60" name="ShowAllSongs" type="Boolean"><set value="false"/></property>
         <property id="0xD54B3969" name="ArrangementID" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x80E53ECC" name="ChordEarly" type="Float32"><set value="-0.15"/></property>
         <property id="0x789B7336" name="ChordLate" type="Float32"><set value="0.15"/></property>
         <property id="0x78F1843C" name="SingleEarly" type="Float32"><set value="-0.15"/></property>
         <property id="0x84D6B564" name="SingleLate" type="Float32"><set value="0.15"/></property>
         <property id="0xE0632F8B" name="AnchorLead" type="Float32"><set value="0.5"/></property>
         <property id="0xEC1544F0" name="AnchorBlend" type="Float32"><set value="0.5"/></property>
         <property id="0xEDF53E7A" name="DynamicDifficulty" type="Boolean"><set value="true"/></property>
         <property id="0xC94146B3" name="ArrangementTone" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x667F1257" name="LevelUpAccuracy" type="Float32"><set value="1.0"/></property>
         <property id="0x44EE60C3" name="FailAccuracy" type="Float32"><set value="0.5"/></property>
         <property id="0xAD1DD6B6" name="HardFailAccuracy" type="Float32"><set value="0.25"/></property>
         <property id="0x9128EC69" name="ProfileContainer" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0xDD9FFE91" name="Preloader" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <behavior id="0x7E5A1002" name="SelectShippingProfile" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1003" name="OnGameSaveBegin" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1004" name="OnGameSaveEnd" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1005" name="PauseGame" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1006" name="ResumeGame" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1007" name="RefreshUIProfileInfo" type="C" source="HeadlessFlow"/>
         <behavior id="0x7E5A1008" name="AddSong" type="C" source="HeadlessFlow"/>
       </model>)",
    R"(<model id="0x7E5A0003" name="HeadlessSessionHold">
         <property id="0xBC996E25" name="HoldFrame" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x09D1FC6D" name="AdvancedUnitTest" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0x1E47D483" name="PauseReasons" type="SInt32"><set value="0"/></property>
         <property id="0x237130B1" name="TwoPlayerGame" type="Boolean"><set value="false"/></property>
       </model>)",
    // The preloader tells the profiles they may load and save; the profile
    // container and a profile, with the values a profile's save keeps.
    R"(<model id="0x7E5A0005" name="HeadlessPreloader">
         <property id="0xA6669130" name="ProfilesReady" type="Boolean"><set value="true"/></property>
       </model>)",
    R"(<model id="0x40DAB6E4" name="TQProfileContainer">
         <property id="0x7E5A2001" name="Profile1" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x7E5A2002" name="Profile2" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
       </model>)",
    R"(<model id="0xC3B97765" name="TQProfile">
         <property id="0x2950DD03" name="Career" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0xDFE884EA" name="Rewards" type="EntityRef">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x03BD1C9B" name="ProfileName" type="String">
           <set value=""/><trait value="Mutable"/></property>
         <property id="0x7E5A2003" name="SongsPlayed" type="SInt32">
           <set value="0"/><trait value="Mutable"/><trait value="Persisted"/></property>
         <property id="0x7E5A2004" name="LastArrangement" type="String">
           <set value=""/><trait value="Mutable"/><trait value="Persisted"/></property>
       </model>)",
    R"(<model id="0x7E5A0004" name="HeadlessGame">
         <mixin id="0x7E5A0001" name="TQGame"/>
         <property id="0xDE93D2AC" name="SimplePlayLimit" type="Float32"><set value="0"/></property>
         <property id="0x44A57441" name="AdvancedPlayLimit" type="Float32"><set value="0"/></property>
         <property id="0x0D39E47F" name="StartPhaseDuration" type="Float32"><set value="0"/></property>
         <property id="0x1834973E" name="PlayPhaseDuration" type="Float32"><set value="0"/></property>
         <property id="0xF089B3FE" name="TuningFinished" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <property id="0xE3DD653A" name="TuningNeeded" type="Boolean">
           <set value="false"/><trait value="Mutable"/></property>
         <behavior id="0x7E5A1001" name="OnUnitTestEnd" type="C" source="HeadlessFlow"/>
       </model>)",
};

// Each name here gets LogEvent as its native behaviour in MakeEntities. It has to be spelled as in
// kModels, and a behaviour added to a model reaches the log only when its name is added here too.
constexpr const char* kEventNames[] = {"OnUnitTestEnd", "SelectShippingProfile", "OnGameSaveBegin",
                                       "OnGameSaveEnd", "AddSong"};

// One handler serves every registered name, so it learns which event it answers from the behaviour
// the scheduler is running. Outside a running behaviour, or for an entity without a model, the log
// line shows "?" in place of the name.
void LogEvent(tun::Entity* entity, tov::DataStream*) {
    tun::PendingBehavior* running = tun::SchedulerContext::GetRunning();
    const tun::BehaviorDescriptor* behavior =
        running != nullptr ? running->GetCurrentBehavior() : nullptr;
    TOV_LOG(tov::kLogLvl0, "headless: %s heard %s",
            entity != nullptr && entity->GetModel() != nullptr
                ? entity->GetModel()->GetName().c_str()
                : "?",
            behavior != nullptr ? behavior->GetName().c_str() : "?");
}

// Makes an entity of a model that the manager already knows and enters it in the entity manager.
// Null covers both a failed creation and a refused entry, so callers need a single test.
tun::EntityPtr Spawn(tun::FlatModelManager& models, tun::EntityManager& entities,
                     const char* modelName) {
    tun::EntityPtr entity = models.FactoryEntity(modelName, 0, true);
    if (entity == nullptr || !entities.AddEntity(entity, nullptr)) return nullptr;
    return entity;
}

}  // namespace

HeadlessFlowService::HeadlessFlowService(const tov::utf8string& gameType) : m_gameType(gameType) {
    m_priority = kPriority;
}

// Defined here because the classes held by m_songPorts, m_songInput and m_songTone are complete in
// this file, which deleting them needs.
HeadlessFlowService::~HeadlessFlowService() = default;

// Answers pending until the three services this flow works with are initialized, so nothing below
// runs against a half-started one. The configuration is read only after that, on the pass that
// completes.
int32_t HeadlessFlowService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    for (tov::ClassID id : {TQMusicService::kClassID, tun::EntityManager::kClassID,
                            tun::FlatModelManager::kClassID}) {
        const int32_t state = services->GetSystemServiceState(id);
        // State 0 is taken as a service that is not there and is tested before the comparison
        // below, which would otherwise answer pending for a service that never comes.
        if (state == 0) {
            TOV_LOG(tov::kLogErr0, "headless: service 0x%08X is missing", id);
            return tov::kStepFailed;
        }
        if (state < tov::kServiceInitialized) return tov::kStepPending;
    }
    // The configuration is optional: without it both members keep their values. m_instrumentHeard
    // tells only that an input was named, not that its file could be opened.
    if (auto* config = services->GetSystemServiceAs<tov::IConfigManager>()) {
        m_arrangement = config->GetValueString("Headless.Arrangement");
        m_instrumentHeard = !config->GetValueString("Headless.Input").empty();
    }
    // The plain song mode stands in for the game modes' flow.
    TQGame_PlaySong_Flow::Register();
    return tov::kStepComplete;
}

// Runs once, after OnTick has given the session its music manager, because the arrangement and
// tone settings are written to that entity. The bank load begins here, ahead of the sign-in, so
// the two waits overlap.
void HeadlessFlowService::PrepareSong() {
    TQMusicService* session = TQMusicService::GetSession();
    DatabaseService* database = DatabaseService::Find(GetManager());
    TQSongDirectory* directory = session != nullptr ? session->GetSongDirectory() : nullptr;
    // The records go into the directory even when no arrangement is set; only the bank and the
    // music manager's settings depend on one.
    if (database != nullptr && directory != nullptr) {
        JSONObjectPtr songs = database->GetSongs();
        const size_t added = songs != nullptr ? TQAddSongManifestRecords(*directory, *songs) : 0;
        TOV_LOG(tov::kLogLvl0, "headless: %zu song records from the songs manifest", added);
    }
    if (m_arrangement.empty() || session == nullptr) return;
    LoadSongBank(database);
    if (tun::Entity* manager = session->GetMusicManagerEntity()) {
        // A single player reads the arrangement of player index 0.
        manager->SetPropertyValue(songprops::kArrangementIdOthers, &m_arrangement,
                                  tun::StringType::kDataType);
        // An instrument that is heard plays through the arrangement's own
        // tone; without one (auto-play) there is nothing to hear.
        manager->SetPropertyValue(kArrangementToneSetting, &m_instrumentHeard,
                                  tun::BooleanType::kDataType);
    }
}

// Ends in one of three ways: the load has started and OnTick must wait for it, the bank is already
// in, or there is no bank and the song starts without one. Only the first sets m_waitForSongBank.
void HeadlessFlowService::LoadSongBank(DatabaseService* database) {
    // As the scripts do before a song starts: its bank, by the key the
    // songs manifest gives it.
    JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    tov::utf8string key;
    AudioService* audio = TQMusicService::GetAudioService();
    // Without a manifest, an audio service or a key for the arrangement there is no bank to name.
    // The wait flag stays untouched, so the start of the game is not held up.
    if (songs == nullptr || audio == nullptr ||
        !TQFindSongKey(*songs, m_arrangement.c_str(), key)) {
        return;
    }
    // A key of "abc" gives "Song_abc.bnk".
    const tov::utf8string bank(tov::utf8string::kFormatted, "Song_%s.bnk", key.c_str());
    // Cleared before the request, because the callback comes on another thread and may arrive
    // before LoadBank returns. Clearing it afterwards could wipe out that answer and leave OnTick
    // waiting for good.
    m_songBankDone.store(false);
    const int32_t answer = audio->LoadBank(bank.c_str(), &OnSongBankLoaded, this);
    if (answer == kBankLoadStarted) {
        m_waitForSongBank = true;
    } else if (answer != kBankAlreadyLoaded) {
        TOV_LOG(tov::kLogErr0, "headless: no sound bank %s: the song plays silent", bank.c_str());
    }
}

// The engine's bank thread.
void HeadlessFlowService::OnSongBankLoaded(const char*, int32_t, void* cookie) {
    // The result code is ignored, so a load that failed ends the wait as well. The cookie is this
    // service, which therefore has to outlive a load in progress. Touch nothing but the atomic
    // flag here, as the other members belong to the tick.
    static_cast<HeadlessFlowService*>(cookie)->m_songBankDone.store(true);
}

// Called on each tick of the playing step. It steers only games derived from TQGame_PlaySong; for
// another type it returns at once, and the run goes on until that game ends by itself.
void HeadlessFlowService::FollowSongGame() {
    TQMusicService* session = TQMusicService::GetSession();
    auto* song = dynamic_cast<TQGame_PlaySong*>(TQMusicService::GetCurrentGame());
    if (session == nullptr || song == nullptr) return;
    tun::Entity* entity = song->GetGameEntity();
    if (song->GetCurrentState() == kPlayStateTuning && entity != nullptr) {
        // Starts as true so that a failed read counts as tuning needed and the tuning state is
        // left alone. Only an explicit false lets the finished flag be written.
        bool needed = true;
        entity->GetPropertyValue(songprops::kTuningNeeded, &needed, tun::BooleanType::kDataType);
        const bool finished = true;
        if (!needed)
            entity->SetPropertyValue(songprops::kTuningFinished, &finished,
                                     tun::BooleanType::kDataType);
    }
    // Reaching the feature intro is the end of the song for this run. m_stopping latches it, so
    // the profile counts the song once even if the game stays in this state for many ticks.
    if (song->GetCurrentState() == kPlayStateFeatureIntro && !m_stopping) {
        m_stopping = true;
        // Counted before StopGame is called below, so that the save made while the game stops can
        // carry the new values.
        CountSongInProfile();
    }
    // Kept outside the state test: once latched, the stop is asked for on every tick until the
    // session no longer reports a running game, whatever state the song moves to.
    if (m_stopping && session->IsGameRunning()) session->StopGame();
}

// Reads the results from the current game, so it has to run while the session still holds the
// stopped one. Games other than TQGame_PlaySong_Flow print nothing.
void HeadlessFlowService::PrintSongResults() {
    auto* flow = dynamic_cast<TQGame_PlaySong_Flow*>(TQMusicService::GetCurrentGame());
    if (flow == nullptr) return;
    const TQSongResults& results = flow->GetResults();
    // The closing remark needs at least one played note, equal counts and no double booking. With
    // 412 played, 412 booked and 0 doubled it appears; with 411 booked, or with no notes at all,
    // it does not.
    TOV_LOG(tov::kLogLvl0,
            "headless: %d notes at the played levels, %d booked, %d booked more than once, "
            "%.0f hits, %.0f misses, accuracy %.2f, score %.0f%s",
            results.playedNotes, results.bookedNotes, results.doubleBooked,
            static_cast<double>(results.hits), static_cast<double>(results.misses),
            static_cast<double>(results.accuracy), results.score,
            results.playedNotes > 0 && results.bookedNotes == results.playedNotes &&
                    results.doubleBooked == 0
                ? " (every note booked once)"
                : "");
    TOV_LOG(tov::kLogLvl0, "headless: %.0f/%d notes hit, accuracy %.2f, score %.0f",
            static_cast<double>(results.hits), results.playedNotes,
            static_cast<double>(results.accuracy), results.score);
}

// Works in a fixed order: native behaviours, then models, then entities, then the references
// between them. A false return ends the run in OnTick; what was registered or added up to then is
// not taken back.
bool HeadlessFlowService::MakeEntities() {
    tov::ServiceManager* services = GetManager();
    auto* models = services->GetSystemServiceAs<tun::FlatModelManager>();
    auto* entities = services->GetSystemServiceAs<tun::EntityManager>();
    if (models == nullptr || entities == nullptr) return false;
    for (const char* name : kEventNames)
        tun::RegisterNativeBehavior(kBehaviorSource, name, &LogEvent);
    // TQGame comes first in kModels and HeadlessGame, which mixes it in by id, comes last, so the
    // mixin is already with the manager when it is named. Keep a new model behind those it builds
    // on.
    for (const char* text : kModels) {
        tun::FlatModelReader reader(models);
        tun::FlatModelPtr model = reader.LoadText(text, "HeadlessFlow");
        // Content may bring its own model of a name; that one is used.
        if (model == nullptr) return false;
        if (models->FindModel(model->GetName()) == nullptr && !models->AddModel(model)) {
            TOV_LOG(tov::kLogErr1, "headless: model %s refused", model->GetName().c_str());
            return false;
        }
    }
    tun::EntityPtr manager = Spawn(*models, *entities, "TQMusicManager");
    tun::EntityPtr hold = Spawn(*models, *entities, "HeadlessSessionHold");
    tun::EntityPtr game = Spawn(*models, *entities, "HeadlessGame");
    tun::EntityPtr preloader = Spawn(*models, *entities, "HeadlessPreloader");
    if (manager == nullptr || hold == nullptr || game == nullptr || preloader == nullptr)
        return false;
    // References between entities are stored as ids, and SetPropertyValue takes the address of the
    // value, hence the local copies.
    const tun::EntityID holdId = hold->GetID();
    const tun::EntityID preloaderId = preloader->GetID();
    // SetPropertyValue answers 0 on success. The session hold is required, so a music manager
    // model that cannot take it fails the whole setup.
    if (manager->SetPropertyValue(TQMusicService::kSecondEntityProperty, &holdId,
                                  tun::kEntityRefDataType) != 0) {
        return false;
    }
    // A music manager of the content's own may not name a preloader: then
    // the profiles wait for the content's scripts.
    manager->SetPropertyValue(TQSessionProfiles::kPreloaderProperty, &preloaderId,
                              tun::kEntityRefDataType);
    // Ids are kept instead of pointers; OnTick hands the first to the session and StartGame the
    // second to the game's Setup.
    m_musicManagerId = manager->GetID();
    m_gameEntityId = game->GetID();
    return true;
}

void HeadlessFlowService::StartGame() {
    TQMusicService* session = TQMusicService::GetSession();
    // Set ahead of the work so that the early return below leaves the flow finished. Only a game
    // that was created and asked to start moves on to kWaitForStart.
    m_step = Step::kDone;
    session->CreateGame(m_gameType.c_str());
    TQGame* game = TQMusicService::GetCurrentGame();
    if (game == nullptr) {
        TOV_LOG(tov::kLogErr0, "headless: no game of type %s", m_gameType.c_str());
        session->RequestQuit();
        return;
    }
    // The ports carry raw pointers to the input and tone objects, which this service goes on
    // owning, so they must live as long as the game uses them. They are set before Setup, so the
    // game has them from its first step.
    if (auto* song = dynamic_cast<TQGame_PlaySong*>(game)) {
        tov::ServiceManager* services = GetManager();
        m_songPorts = std::make_unique<HeadlessSongPorts>(
            *session,
            services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr,
            DatabaseService::Find(services));
        m_songInput = std::make_unique<TQSessionSongInput>();
        TQSongGamePorts ports = m_songPorts->Ports();
        ports.input = m_songInput.get();
        m_songTone = std::make_unique<TQSessionSongTone>();
        ports.tone = m_songTone.get();
        song->SetPorts(ports);
    }
    // The start is only requested here; kWaitForStart finds out on later ticks whether the session
    // carried it out.
    game->Setup(m_gameEntityId, 0);
    session->RequestGameStart();
    m_step = Step::kWaitForStart;
}

// Adds one to the first player's song count and notes the arrangement. A run without a profile
// entity has nothing to count and returns quietly.
void HeadlessFlowService::CountSongInProfile() {
    TQMusicService* session = TQMusicService::GetSession();
    tun::Entity* profile =
        session != nullptr && session->GetEntityManager() != nullptr
            ? session->GetEntityManager()->LookupEntity(session->GetProfileEntityID(0))
            : nullptr;
    if (profile == nullptr) return;
    // Looked up by name because content may bring its own model of the profile, whose property ids
    // need not be those in kModels.
    const tun::PropertyID songs = profile->GetPropertyIDByName("SongsPlayed");
    int32_t played = 0;
    // An id of 0 means the model has no such property. Returning on that or on a failed read keeps
    // a count of 1 from overwriting a total that could not be read.
    if (songs == 0 ||
        profile->GetPropertyValue(songs, &played, tun::SInt32Type::kDataType) != 0) {
        return;
    }
    ++played;
    profile->SetPropertyValue(songs, &played, tun::SInt32Type::kDataType);
    // Optional: a profile model without this property still gets its count.
    if (const tun::PropertyID last = profile->GetPropertyIDByName("LastArrangement"))
        profile->SetPropertyValue(last, &m_arrangement, tun::StringType::kDataType);
    TOV_LOG(tov::kLogLvl0, "headless: song %d of the first player's profile", played);
}

// Moves the flow on by at most a few steps a tick: the first steps fall through when they have
// nothing to wait for, the later ones take a tick each. The answer is pending even in kDone, as
// the run ends through RequestQuit and not through this value.
int32_t HeadlessFlowService::OnTick() {
    TQMusicService* session = TQMusicService::GetSession();
    if (session == nullptr) return tov::kStepPending;
    switch (m_step) {
        case Step::kAnnounce: {
            // Assumes failure first, so that a setup that breaks off is not tried again on the
            // next tick.
            m_step = Step::kDone;
            if (!MakeEntities()) {
                TOV_LOG(tov::kLogErr0, "headless: the scripts' entities could not be made");
                session->RequestQuit();
                break;
            }
            // Needs the id that MakeEntities stored, and has to precede PrepareSong, which asks
            // the session for this entity.
            session->SetMusicManagerEntity(m_musicManagerId);
            PrepareSong();
            m_step = Step::kSignIn;
            [[fallthrough]];
        }
        case Step::kSignIn: {
            const HeadlessUIService* ui = HeadlessUIService::Find(GetManager());
            const double now = GetManager()->GetMasterClock().GetCurrentTime();
            // A negative start means the wait has not begun. A sign-in first seen at 12.5 s on the
            // master clock is given up at 72.5 s, and the game then starts all the same.
            if (m_signInStart < 0.0) m_signInStart = now;
            if (ui != nullptr && ui->IsSigningIn() && now - m_signInStart < kMaxSignInWait) break;
            // Also reached when the time ran out, so a sign-in that is still open is reported as
            // failed too.
            if (ui != nullptr && ui->WantsProfile() && !ui->DidSignInSucceed())
                TOV_LOG(tov::kLogErr0, "headless: the profile's sign-in failed; playing unsaved");
            m_step = Step::kWaitForSongBank;
            [[fallthrough]];
        }
        case Step::kWaitForSongBank:
            // The song starts once its bank is in (or refused: then silent).
            if (m_waitForSongBank && !m_songBankDone.load()) break;
            // Sets m_step itself, to kWaitForStart or, when no game could be made, to kDone.
            StartGame();
            break;
        case Step::kWaitForStart:
            // The running flag is tested before the pending one. While the start is still pending
            // neither branch is taken and the step waits for another tick.
            if (session->IsGameRunning()) {
                TOV_LOG(tov::kLogLvl0, "headless: game %s started", m_gameType.c_str());
                m_step = Step::kPlaying;
            } else if (!session->IsStartPending()) {
                // The session took the start but the game did not begin.
                TOV_LOG(tov::kLogErr0, "headless: game %s did not start", m_gameType.c_str());
                session->RequestQuit();
                m_step = Step::kDone;
            }
            break;
        case Step::kPlaying:
            FollowSongGame();
            // The session clears its running flag only after the save.
            if (!session->IsGameRunning()) {
                TOV_LOG(tov::kLogLvl0, "headless: game %s stopped and saved", m_gameType.c_str());
                PrintSongResults();
                m_step = Step::kQuit;
            }
            break;
        case Step::kQuit:
            // At least one frame later: the save's end event, sent in the
            // frame that ended the save, has been delivered and answered by
            // now. The autosave the song asked for is waited for, a while.
            if (session->GetSaveCountdown() > 0 && ++m_quitWait < kMaxQuitWait) break;
            // Reached at once when no save is counting down. Otherwise, with the counter starting
            // from 0, 599 ticks break off above and the 600th quits even if the autosave has not
            // come.
            session->RequestQuit();
            m_step = Step::kDone;
            break;
        case Step::kDone:
            break;
    }
    return tov::kStepPending;
}
