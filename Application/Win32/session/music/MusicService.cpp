// The session service: start-up, the frame tick and the current game.
//
// Index:
//   [Session]    the process-wide pointers and the tick clock
//   [Start-up]   OnInit, OnShutdown, the initial world
//   [Frame]      OnTick and the frame time
//   [Game]       creation, start, pause, stop and the save wait
//   [Scripts]    the music-manager entity and its events
//   [Audio]      songs, previews and audio parameters
//   [Accessors]
#include "Application/Win32/session/career/SessionCareer.h"
#include "Application/Win32/session/career/SessionFlowWorld.h"
#include "game/career/stats/TQStats.h"
#include "Application/Win32/session/music/BombDefuserWorld.h"
#include "Application/Win32/session/music/SuperSliderWorld.h"
#include "game/minigames/slider/SuperSlider.h"
#include "Application/Win32/session/music/MinigameServices.h"
#include "game/minigames/MinigameTypes.h"
#include "game/minigames/bomb/BombDefuserGame.h"
#include "Application/Win32/session/commands/SessionDisplayDevice.h"
#include "Application/Win32/session/commands/SessionModulePort.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/PreloadHelper.h"
#include "Application/Win32/session/music/SessionDisplayRatioDevice.h"
#include "Application/Win32/session/music/SessionPostEffectDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/content/FileSystemSetup.h"
#include "Application/Win32/content/ReplayFiles.h"
#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/audio/AudioParameterRamps.h"
#include "Application/Win32/session/audio/AudioService.h"
#include "Application/Win32/session/audio/SessionAudio.h"
#include "Application/Win32/session/audio/SoundEngineService.h"
#include "Application/Win32/session/audio/SoundMediaPaths.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/commands/SessionRegistries.h"
#include "Application/Win32/session/commands/SessionWorldTexts.h"
#include "Application/Win32/session/entities/EntityPools.h"
#include "Application/Win32/session/entities/EntityServices.h"
#include "Application/Win32/session/entities/SessionInstancing.h"
#include "Application/Win32/session/inputs/GuitarInputSelection.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/inputs/SessionInputSelection.h"
#include "Application/Win32/session/inputs/SessionInputServices.h"
#include "Application/Win32/session/music/CurrentGameObserver.h"
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"
#include "Application/Win32/session/music/SessionClipFade.h"
#include "Application/Win32/session/music/SessionCrowd.h"
#include "Application/Win32/session/music/SessionShowLights.h"
#include "Application/Win32/session/music/SessionSceneRecords.h"
#include "Application/Win32/session/songs/SessionRecording.h"
#include "Application/Win32/session/songs/SongPreview.h"
#include "Application/Win32/startup/NativePaths.h"
#include "audio/engine/core/LowerEngine.h"
#include "audio/input/SoundInputMgr.h"
#include "data/modules/TQRewards.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONObject.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/ArrangementReaders.h"
#include "game/play/Game.h"
#include "game/play/GameRegistry.h"
#include "game/play/HostDetectionView.h"
#include "game/play/Replay.h"
#include "game/play/SongDirectory.h"
#include "game/play/SongGame.h"
#include "game/play/SplitGame.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "game/presentation/render/RenderFrame.h"
#include "game/presentation/texts/WorldTextManager.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "game/presentation/effects/EffectWorld.h"
#include "game/presentation/localization/Localization.h"
#include "platform/time/MultimediaTime.h"
#include "runtime/tun/Animation/AnimationServices.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModel.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "tov/Streams/DataStream.h"
#include "tov/Assert/Assert.h"
#include "tov/Assets/AssetLocationMap.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Assets/Loading/GenericAssetFactory.h"
#include "Application/Win32/session/music/SessionFrameEffects.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Math/Random.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

// Runs the game session as one system service: a start-up that waits for its neighbours, a frame
// tick and a shutdown, each answering with a step code. CreateGame makes the current game,
// RequestGameStart only raises a flag, and the tick starts the game once its song data is ready,
// then ticks it until it reports its end. StopGame is then called on successive frames until the
// save is over. The session and current game are file-level pointers read by the static accessors,
// so only one service can exist at a time. Scripts are reached by events sent to the music-manager
// entity, and most of the tick waits until that entity and its second entity are found.
TOV_IMPLEMENT_CLASS(TQMusicService, tov::ISystemService)

//===-- [Session] --------------------------------------------------------===//

namespace {

// Set by the constructor and cleared by the destructor. The static accessors test it first, so
// they answer null outside the service's lifetime.
TQMusicService* s_session = nullptr;
// Owned; one at a time.
TQGame* s_currentGame = nullptr;
// The Flash UI service (GFxService), whose overlay step the render frame
// places its own steps around.
constexpr tov::ClassID kFlashServiceClassID = 0x00A13100;

// Replays kept in the temporary folder across sessions, newest first.
constexpr int32_t kKeptReplays = 5;

// The services the session cannot start without, in the order it asks.
constexpr tov::ClassID kRequiredServices[] = {
    tov::kAssetLocatorServiceClassID,     tun::EntityLoaderService::kClassID,
    TQMusicService::kLightServiceClassID, tun::kAnimationServiceClassID,
    tun::EntityManager::kClassID,         tun::FlatModelManager::kClassID,
};


// Answers to requests arrive under the result type; the response type is the
// form the asset factory manager builds.
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQMusicService> s_locatedAssets(
    tov::kAssetLocatorResponseType, &TQMusicService::HandleAssetLocatorResponse);
const tov::AssetMessageHandler<tov::AssetLocatorResponse, TQMusicService> s_locatorResults(
    tov::kAssetLocatorResultType, &TQMusicService::HandleAssetLocatorResponse);
// Its messages arrive through the InvalidCategory subscription that OnInit takes; without that
// one, new ramp entities would not be registered.
const tov::MessageHandler<tun::EntityChangeMessage, TQMusicService> s_entityAdded(
    tun::kEntityAddedMessage, &TQMusicService::OnEntityAdded);

// Entities of this model carry an audio parameter's ramp.
constexpr uint32_t kRampModel = 0x0C9202D3;

// 0 fails the start-up, 1 waits, 2 goes on.
int32_t WaitFor(const tov::ServiceManager& services, tov::ClassID id) {
    const int32_t state = services.GetSystemServiceState(id);
    if (state == 0) return tov::kStepFailed;
    // An ordered comparison: any non-zero state below kServiceInitialized waits, and any state at
    // or above it goes on. Zero is taken as a service that is not there, which waiting would not
    // cure.
    if (state < tov::kServiceInitialized) return tov::kStepPending;
    return tov::kStepComplete;
}

// The dynamic_cast gives null both for a service that is absent and for one that does not
// implement Interface, so callers cannot tell the two apart and treat them alike.
template <typename Interface>
Interface* FindNeighbour(tov::ServiceManager* services, tov::ClassID id) {
    return services != nullptr ? dynamic_cast<Interface*>(services->GetSystemService(id)) : nullptr;
}

// False stands for three cases: no entity, a property that could not be read, and a property that
// is false. GetPropertyValue answers 0 on success, and the value is looked at only after that.
bool ReadBoolean(tun::Entity* entity, uint32_t propertyId) {
    bool value = false;
    return entity != nullptr &&
           entity->GetPropertyValue(propertyId, &value, tun::BooleanType::kDataType) == 0 && value;
}

}  // namespace

// Members are initialised in the order the class declares them, not in the order listed here.
// Several take a reference to an earlier one, as m_instanceGroups does to *m_instancingWorld and
// m_playerInputs to *m_inputServices, so the declarations must keep the same order or a null
// pointer is dereferenced.
TQMusicService::TQMusicService()
    : m_instancingWorld(new TQSceneInstancingWorld()),
      m_instanceGroups(new TQInstanceGroups(*m_instancingWorld)),
      m_entityServices(new TQInstancingEntityServices(*m_instanceGroups)),
      m_registries(new TQSessionRegistries(m_entityServices.get())),
      m_inputServices(new TQSessionInputServices(*this)),
      m_playerInputs(new TQPlayerInputs(*m_inputServices)),
      m_detectionView(new TQHostDetectionView()),
      m_tones(new TQToneSystem()),
      m_selectionServices(new TQSessionInputSelection(*this)),
      m_inputSelection(new TQGuitarInputSelection(*m_selectionServices)),
      m_profileSaves(new TQProfileSaveSlots(TQSessionProfiles::Get())),
      m_previewServices(new TQSessionPreviewServices()),
      m_preview(new TQSongPreview(*m_previewServices)),
      m_ramps(new TQAudioParameterRamps(&TQMusicService::SetRTPCValue)),
      m_localization(new TQLocalization()) {
    m_priority = kPriority;
    m_songDirectory = new TQSongDirectory(nullptr);
    TOV_ASSERT_MSG(s_session == nullptr, "one music service per process");
    // From here the static accessors find this object. The setters that follow register this
    // service, its members or session singletons with other modules, and the destructor takes them
    // back; a registration added here needs its counterpart there.
    s_session = this;
    SetGameSession(this);
    SetPlaySession(this);
    TQPlayerInputs::SetCurrent(m_playerInputs.get());
    SetDetectionEnvironment(&TQSessionDetectionEnvironment::Get());
    SetNoteDetectionView(m_detectionView.get());
    TQSetDialogDatabase(&TQSessionProfiles::Get());
    TQSetEffectSessionServices(&TQMusicService::GetServiceManager);
    TQSetSessionPort(&TQGetSessionModulePort());
    TQRewards::SetMenus(&TQGetSessionRewardsMenus());
    TQSetOnlinePort(&TQGetSessionOnlinePort());
    TQInstallSessionCareer();
    TQInstallSessionFlowWorld();
    TQDisplaySettings::SetDevice(&TQGetSessionDisplayDevice());
    // The Flash UI service installs this object's translator.
    TQLocalization::SetGlobal(m_localization.Get());
}

TQMusicService::~TQMusicService() {
    // OnShutdown already detaches and frees the scenes, so this matters for a service destroyed
    // without that step. The effect was given a bare pointer, which must not outlast
    // m_clipFadeScenes.
    if (m_clipFadeScenes != nullptr && TQClipFadeEffect::Exists())
        TQClipFadeEffect::Get().SetScenes(nullptr);
    // One test stands for all three pointers because OnInit installs them together. If someone has
    // since installed other minigame services, all three are left alone.
    if (m_minigameServices != nullptr && GetMinigameServices() == m_minigameServices.get()) {
        SetMinigameServices(nullptr);
        SetBombDefuserWorld(nullptr);
        SetSuperSliderWorld(nullptr);
    }
    // The registrations are process-wide, so they are withdrawn only by the instance that
    // s_session still names. Another instance being destroyed must not cut off the current one.
    if (s_session == this) {
        s_session = nullptr;
        TQLocalization::SetGlobal(nullptr);
        TQSetSessionPort(nullptr);
        TQRewards::SetMenus(nullptr);
        TQSetOnlinePort(nullptr);
        TQRemoveSessionCareer();
        TQRemoveSessionFlowWorld();
        TQDisplaySettings::SetDevice(nullptr);
        TQSetEffectSessionServices(nullptr);
        SetGameSession(nullptr);
        SetPlaySession(nullptr);
        TQPlayerInputs::SetCurrent(nullptr);
        // The detection environment, the detection view and the dialog database are cleared only
        // while they are still the ones installed by the constructor, so a replacement made by
        // someone else stays in place.
        if (&GetDetectionEnvironment() == &TQSessionDetectionEnvironment::Get())
            SetDetectionEnvironment(nullptr);
        if (GetNoteDetectionView() == m_detectionView.get()) SetNoteDetectionView(nullptr);
        if (TQGetDialogDatabase() == &TQSessionProfiles::Get()) TQSetDialogDatabase(nullptr);
        // The current game belongs to the session instance.
        delete s_currentGame;
        // OnShutdown unloads the song but leaves the game object, so after an ordinary shutdown
        // the deletion happens here.
        s_currentGame = nullptr;
    }
    DestroyDetectionHosts();
    // The pools destroy what they hold through the services they were given.
    m_pools.reset();
    // The registries hold m_entityServices and the player inputs hold m_inputServices. Resetting
    // the users by hand, before the members are destroyed, keeps those services alive while their
    // users are torn down.
    m_registries.reset();
    m_playerInputs.reset();
}

TQMusicService* TQMusicService::GetSession() {
    return s_session;
}

TQGame* TQMusicService::GetCurrentGame() {
    return s_session != nullptr ? s_currentGame : nullptr;
}

tov::ServiceManager* TQMusicService::GetServiceManager() {
    return s_session != nullptr ? s_session->GetManager() : nullptr;
}

// Looked up on each call rather than cached, so the answer follows the state of the service
// manager. It can be null, and the audio methods here test for that before use.
AudioService* TQMusicService::GetAudioService() {
    tov::ServiceManager* services = GetServiceManager();
    return services != nullptr ? services->GetSystemServiceAs<AudioService>() : nullptr;
}

bool TQMusicService::GetSongPlayPosition(int32_t& milliseconds) {
    auto* song = TQSongGameOf(GetCurrentGame());
    // A negative playing id means there is no position to ask for. It has to be tested before the
    // cast, because -1 as uint32_t would be 4294967295 and be passed on as an id. On a false
    // answer the caller must not rely on the milliseconds.
    AudioService* audio = GetAudioService();
    return song != nullptr && audio != nullptr && song->GetSongPlayingId() >= 0 &&
           audio->GetPlayPosition(uint32_t(song->GetSongPlayingId()), milliseconds);
}

float TQMusicService::GetDetectionTime() const {
    // The matcher and the window tests compare the stamps with note times,
    // so while a song game runs they are on the song's time line: where the
    // audio is, else where the game holds its song (the count-in, a song
    // that has not started). Elsewhere only differences between stamps
    // matter, and the frame's wall time keeps them moving.
    auto* song = TQSongGameOf(s_currentGame);
    // A game that exists but has not started still uses wall time. Pausing leaves m_gameRunning
    // set, so the stamps stay on the song's time line through a pause and through the save wait of
    // StopGame.
    if (song == nullptr || !m_gameRunning) return m_now;
    int32_t milliseconds = 0;
    // The audio position is in milliseconds and the stamps in seconds: 12345 becomes 12.345.
    if (GetSongPlayPosition(milliseconds)) return float(milliseconds) / 1000.0f;
    return song->GetSongTime();
}

//===-- [Start-up] -------------------------------------------------------===//

int32_t TQMusicService::OnInit() {
    // A pending answer ends this pass and the next one begins again at the top. Steps with a
    // lasting effect are therefore guarded by a flag or a null test, and any step added here needs
    // the same. Past the database wait there is no pending answer left, only failure or
    // completion.
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    for (tov::ClassID id : kRequiredServices) {
        const int32_t answer = WaitFor(*services, id);
        // The first service that is not ready ends the pass, so later ones are not asked about
        // yet. A missing service is logged, since it ends the start-up, while one that is still
        // starting stays quiet because this may repeat many times.
        if (answer != tov::kStepComplete) {
            if (answer == tov::kStepFailed) {
                TOV_LOG(tov::kLogErr0, "session: required service 0x%08X is missing", id);
            }
            return answer;
        }
    }
    auto* render = FindNeighbour<ISessionRender>(services, kRenderServiceClassID);
    // Unlike the required services, a render service that is not there yet makes the start-up wait
    // rather than fail. The same goes for one whose renderer has not been made.
    if (render == nullptr || !render->HasRenderer()) return tov::kStepPending;
    // False comes back only while the Flash service is still starting. A frame that could not be
    // made answers true, so the start-up goes on without one.
    if (!CreateRenderFrame()) return tov::kStepPending;

    if (!m_inputsPrepared) {
        // The session's detection environment is in place since its
        // construction, before any host exists.
        if (!TQNoteDetectionHost::HostsExist()) {
            TQCreateNoteDetectionHosts();
            // Reads the result back instead of assuming success. The flag marks the hosts as this
            // service's own, and DestroyDetectionHosts acts only when it is set; hosts found
            // already in place leave it false.
            m_hostsCreated = TQNoteDetectionHost::HostsExist();
        }
        // The cables plugged in now take their slots before the table is made.
        (void)SoundInputMgr::GetInstance().Rescan(nullptr, nullptr);
        m_playerInputs->RefreshSlots();
        m_inputsPrepared = true;
    }
    // The required services have passed their wait by now, so their pointers can be kept. Doing
    // this again would replace m_pools and destroy whatever the first set had already taken in.
    if (!m_servicesCached) {
        m_entityManager = services->GetSystemServiceAs<tun::EntityManager>();
        m_flatModelManager = services->GetSystemServiceAs<tun::FlatModelManager>();
        m_animation = FindNeighbour<ISessionAnimation>(services, tun::kAnimationServiceClassID);
        m_pools.reset(new TQEntityPools(m_flatModelManager, m_entityManager,
                                        services->GetSystemServiceAs<tun::Scheduler>(),
                                        m_entityServices.get()));
        m_servicesCached = true;
    }
    // Subscriptions are counted by the message service: taking them again on
    // a repeated pass would deliver every message twice.
    if (!m_subscribed) {
        auto* messages = services->GetSystemServiceAs<tov::MessageService>();
        // Nothing has been subscribed at this point, so waiting here leaves no half-done set
        // behind and the next pass takes all the subscriptions.
        if (messages == nullptr) return tov::kStepPending;
        messages->Subscribe(this, &kSessionCategory, 0, false);
        // The entity manager's announcements go to every subscriber.
        messages->Subscribe(this, &tov::InvalidCategory, 0, false);
        // Each category is made fresh for this run. Slot 0 marks the answers that
        // HandleAssetLocatorResponse passes to the current game, and slot 2 is the one the generic
        // asset factory is registered under.
        for (tov::Category& category : m_responseCategories) {
            category = tov::AssetLocatorService::MakeResponseCategory();
            messages->Subscribe(this, &category, 0, false);
        }
        // The directory hears entity removals and block results from here on;
        // its shutdown step unsubscribes it.
        m_songDirectory->Subscribe(*messages);
        m_subscribed = true;
    }

    // Passes that wait here repeat only the checks above, because the input, cache and
    // subscription steps have already set their flags.
    const int32_t database = WaitFor(*services, kDatabaseServiceClassID);
    if (database != tov::kStepComplete) {
        if (database == tov::kStepFailed) {
            TOV_LOG(tov::kLogErr0, "session: the database service is missing");
        }
        return database;
    }
    m_initDone = true;
    // The null test makes these objects once. The slider world takes a reference to the minigame
    // services, so those must be made first and live at least as long.
    if (m_minigameServices == nullptr) {
        m_minigameServices = std::make_unique<TQSessionMinigameServices>(*this);
        SetMinigameServices(m_minigameServices.get());
        m_bombDefuserWorld = std::make_unique<TQSessionBombDefuserWorld>(*this);
        SetBombDefuserWorld(m_bombDefuserWorld.get());
        m_superSliderWorld =
            std::make_unique<TQSessionSuperSliderWorld>(*this, *m_minigameServices);
        SetSuperSliderWorld(m_superSliderWorld.get());
        TQRegisterMinigameTypes();
    }
    StartLocalization();
    // A test run without the limit it was given could run for ever.
    if (const auto* config = services->GetSystemServiceAs<tov::IConfigManager>();
        config != nullptr && !ReadUnitTestSettings(*config))
        return tov::kStepFailed;
    if (!m_assetFactoryRegistered) {
        m_assetFactory =
            new tov::GenericAssetFactory(true, tov::GenericAssetFactory::kReadWholeFile);
        if (!tov::AssetFactoryManager::RegisterAssetFactory(m_responseCategories[2],
                                                            m_assetFactory.Get())) {
            TOV_LOG(tov::kLogErr1, "session: the generic asset factory was refused");
            // The null pointer tells OnShutdown that there is nothing to unregister. The flag
            // below is set all the same, so a refusal is logged once and not tried again.
            m_assetFactory = nullptr;
        }
        m_assetFactoryRegistered = true;
    }
    if (AudioService* audio = GetAudioService()) audio->SetGlobalRTPC("Instrument_Mode", 0.0f);
    // The sound engine finds song media through the content mounts, unless
    // someone installed their own way.
    if (GetSoundMediaPathHook() == nullptr) SetSoundMediaPathHook(&TQResolveMediaPath);
    // The player's recording is kept in the file system's memory layer.
    TQSessionRecorder::Get().SetPublisher(&SetMemoryLayerFile);
    // The audio service and the database run: the tone bank can come.
    m_tones->Start();
    // Also done in OnShutdown. Pruning here as well covers replays left by a run that ended before
    // reaching its shutdown step.
    TQPruneReplays(kKeptReplays);
    TOV_LOG(tov::kLogLvl0, "session: music service ready (class id 0x%08X, priority %d)", kClassID,
            m_priority);
    return tov::kStepComplete;
}

int32_t TQMusicService::OnShutdown() {
    // While the game has not finished unloading, this method answers pending and is entered again
    // from the top. The steps from here to UnloadSong can therefore run many times and must bear
    // repetition; those below it run after the game is done.
    SavePendingAtShutdown();
    TQAlphaSortingComponent::ClearPending();
    m_preview->Stop();
    // Removes the hook only if it is the one OnInit installed. A hook set by someone else was left
    // alone there and is left alone here.
    if (GetSoundMediaPathHook() == &TQResolveMediaPath) SetSoundMediaPathHook(nullptr);
    TQClearSessionRecording();
    TQSessionRecorder::Get().SetPublisher(nullptr);
    m_tones->Stop();
    if (s_currentGame != nullptr) {
        // Any answer but done keeps the shutdown waiting for the game.
        if (s_currentGame->UnloadSong() != kGameStepDone) return tov::kStepPending;
    }
    ReleasePreloadHelper();
    StopLocalization();
    m_worldTexts.reset();
    // The render service keeps drawing the frame it holds until it goes:
    // it no longer reaches into the session.
    if (TQRenderFrame* frame = GetRenderFrame()) {
        // The draw function set in CreateRenderFrame captured this service, and the scene records
        // belong to m_renderFrame. Both links must be cut here, because the frame may still be
        // drawn after the service has gone.
        frame->SetWorldTextDraw(nullptr);
        frame->SetSceneRecords(nullptr);
    }
    // The effect is shut down while its scenes still exist, then loses its pointer to them, and
    // only after that is m_clipFadeScenes freed. Freeing first would leave the effect with a
    // dangling pointer.
    if (TQClipFadeEffect::Exists()) {
        TQClipFadeEffect::Get().Shutdown();
        TQClipFadeEffect::Get().SetScenes(nullptr);
    }
    m_clipFadeScenes.reset();
    TQDestroySessionShowLights();
    TQDestroySessionCrowd();
    TQPruneReplays(kKeptReplays);
    // Held for the step: the directory's shutdown may drop the last other use.
    if (const tov::SmartPointer<TQSongDirectory> directory = m_songDirectory; directory != nullptr)
        directory->Shutdown();
    // Empties the pools but keeps the m_pools object, which the destructor frees later.
    ReleasePools();
    DestroyDetectionHosts();
    if (m_assetFactory != nullptr) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_responseCategories[2]);
        m_assetFactory = nullptr;
    }
    // Must mirror the subscriptions in OnInit, category for category. The flag is lowered even
    // when the message service can no longer be found, so another pass does not try again.
    if (m_subscribed) {
        if (auto* messages = GetManager() != nullptr
                                 ? GetManager()->GetSystemServiceAs<tov::MessageService>()
                                 : nullptr) {
            messages->Unsubscribe(this, &kSessionCategory, false);
            messages->Unsubscribe(this, &tov::InvalidCategory, false);
            for (const tov::Category& category : m_responseCategories) {
                messages->Unsubscribe(this, &category, false);
            }
        }
        m_subscribed = false;
    }
    return tov::kStepComplete;
}

void TQMusicService::RequestInitialWorld() {
    // Raised before anything can fail. OnTick calls this while the flag is down, so a world that
    // is absent or refused is logged once instead of being asked for again every frame.
    m_initialWorldRequested = true;
    tov::ServiceManager* services = GetManager();
    auto* config = services->GetSystemServiceAs<tov::IConfigManager>();
    auto* loader = services->GetSystemServiceAs<tun::EntityLoaderService>();
    const tov::utf8string world =
        config != nullptr ? config->GetValueString("Game.InitialWorld") : tov::utf8string();
    if (world.empty() || loader == nullptr) {
        TOV_LOG(tov::kLogLvl0, "session: no initial world");
        return;
    }
    tun::BlockLoadParameters parameters;
    // An answer of 1 means the request was accepted, not that the block is loaded. OnTick does the
    // waiting: it goes no further until the script entities can be found.
    if (loader->LoadBlock(tun::EntitySetKey(world, 0), parameters) != 1) {
        TOV_LOG(tov::kLogErr1, "session: the initial world %s was refused", world.c_str());
        return;
    }
    TOV_LOG(tov::kLogLvl0, "session: initial world %s requested", world.c_str());
}

void TQMusicService::DestroyDetectionHosts() {
    // Hosts made by someone else (tests, tools) stay theirs.
    if (!m_hostsCreated) return;
    TQDestroyNoteDetectionHosts();
    // Lowered so that a second call does nothing: OnShutdown normally destroys the hosts, and the
    // destructor calls this again.
    m_hostsCreated = false;
}

void TQMusicService::ReleasePools() {
    // The pool object survives, so StopGame can empty it after one game and the next can fill it
    // again. Before OnInit there are no pools and the call does nothing.
    if (m_pools != nullptr) m_pools->ReleasePools();
}

void TQMusicService::HandleAssetLocatorResponse(tov::AssetLocatorResponse* message,
                                                const tov::Category& category) {
    // This handler is registered for two message types and the service listens to several
    // categories, so the category decides. Only slot 0 is meant for the game; answers under the
    // other slots, or arriving when there is no game, are dropped.
    if (message == nullptr || category != m_responseCategories[0] || s_currentGame == nullptr) {
        return;
    }
    // Only the first entry of the map is used, both for the path and for the asset id.
    tov::AssetLocationMapPtr map = tov::AssetLocationMap::FromMessage(message);
    if (map == nullptr || map->GetCount() == 0) return;
    // The name is the path after its first backslash without the extension;
    // a path too short to hold both names nothing.
    const tov::utf8string& path = map->GetPath(0);
    const std::string_view text(path.c_str(), path.size());
    const size_t slash = text.find('\\');
    // Counts the dot and three letters. For gfx\logo.dds the backslash is at 3 and 8 characters
    // follow it, so the name is the first 4 of them, logo. Further backslashes stay in the name:
    // a\b\c.dds gives b\c. With a\.dds only 4 characters follow, so nothing is reported.
    constexpr size_t kExtensionLength = 4;
    if (slash == std::string_view::npos || text.size() - slash - 1 <= kExtensionLength) return;
    const tov::utf8string name(text.data() + slash + 1, text.size() - slash - 1 - kExtensionLength);
    s_currentGame->OnAssetLocated(tov::AssetID(map->GetEntry(0).assetId), name);
}

//===-- [Frame] ----------------------------------------------------------===//

void TQMusicService::MeasureFrame() {
    const uint32_t tick = win32::timeGetTime();
    // Unsigned: a clock that wrapped since the last frame still gives its step.
    const uint32_t deltaMs = tick - m_lastTickTime;
    // Milliseconds to seconds: a step of 16 ms gives a delta of 0.016 and a rate of 62.5 frames a
    // second.
    m_frameDelta = static_cast<float>(deltaMs) / 1000.0f;
    m_now = static_cast<float>(tick) / 1000.0f;
    m_lastTickTime = tick;
    // Two frames can fall within the same clock millisecond. The step is then 0, and a rate of
    // 1000 stands in for a division by zero.
    m_fps = deltaMs != 0 ? 1.0f / m_frameDelta : 1000.0f;
    m_minimumFps = std::min(m_minimumFps, m_fps);
    m_frameCount += 1.0f;
    m_fpsSum += m_fps;
    // This is the mean of the per-frame rates, not frames divided by elapsed time. Frames of 10 ms
    // and 40 ms have rates of 100 and 25 and so average 62.5, although two frames in 50 ms make 40
    // a second.
    m_averageFps = m_fpsSum / m_frameCount;
    // Zero marks a start that has not been taken yet. The test run in OnTick measures its limit
    // from this value.
    if (m_runStart == 0.0f) m_runStart = m_now;
}

// After the entity manager and the Flash service's start (its overlay step
// is in the main window's sequence by then), once.
bool TQMusicService::CreateRenderFrame() {
    // False means only "ask again later". True covers a frame that exists, one that cannot be made
    // for want of a service, and one whose creation failed, so users must go through
    // GetRenderFrame and test for null.
    if (m_renderFrame != nullptr) return true;
    tov::ServiceManager* services = GetManager();
    auto* render = FindNeighbour<RenderService>(services, kRenderServiceClassID);
    auto* entities = services->GetSystemServiceAs<tun::EntityManager>();
    if (render == nullptr || entities == nullptr) return true;
    const int32_t flash = services->GetSystemServiceState(kFlashServiceClassID);
    // A state of 0 means there is no Flash service, and the frame is then made without its
    // overlay. A service that exists but is not yet initialised holds the frame back, as its
    // overlay step would otherwise be missing from the sequence.
    if (flash != 0 && flash < tov::kServiceInitialized) return false;
    m_renderFrame = std::make_unique<TQSessionRenderFrame>(entities);
    PostEffectTargets::SetDevice(&TQSessionPostEffectDevice::Get());
    TQDisplayRatioAdjuster::SetDevice(&TQSessionDisplayRatioDevice::Get());
    // The holder is assigned before this call and keeps both the records and the frame, so the
    // address passed in stays good while the holder lives. If creation fails the holder remains
    // with a null frame, and the early return at the top keeps later calls from trying again.
    m_renderFrame->frame = TQRenderFrame::Create(render, &m_renderFrame->records);
    if (!m_renderFrame->frame) {
        TOV_LOG(tov::kLogErr0, "session: the render frame could not be made");
        return true;
    }
    // The first block's entities are set up before the frame is made: a
    // background camera bound then (the venue's binds at set-up) reaches it
    // now, where its id was dropped for want of a frame.
    if (auto* cameras = services->GetSystemServiceAs<TQCameraService>();
        cameras != nullptr && cameras->GetBackgroundCamera() != 0)
        m_renderFrame->frame->SetCameraBackground(cameras->GetBackgroundCamera());
    // So do the scene graphs of entities drawn before it (the venue block's
    // stage): the render service hands them only to the contexts it has.
    if (auto* scenes = services->GetSystemServiceAs<SceneGraphService>()) {
        TQRenderFrame* frame = m_renderFrame->frame;
        scenes->ForEachRenderedEntitySceneGraph(
            [frame](tun::EntityID entity, KyAVObject* root) { frame->AddEntitySceneRoot(entity, root); });
    }
    TQInstallFrameEffectHooks(*m_renderFrame->frame, services);
    // The text manager is looked up at each draw rather than captured. The frame is made during
    // start-up, while m_worldTexts comes with the first tick and goes at shutdown, so it can be
    // null on either side.
    m_renderFrame->frame->SetWorldTextDraw([this] {
        if (TQWorldTextManager* texts = GetWorldTextManager()) texts->Draw();
    });
    // Builds one line of quoted names: steps A and B are logged as "A", "B". A null name appears
    // as an empty pair of quotes.
    std::string steps;
    for (const char* name : m_renderFrame->frame->GetStepNames())
        steps += std::string(steps.empty() ? "\"" : ", \"") + (name != nullptr ? name : "") + "\"";
    TOV_LOG(tov::kLogLvl0, "render frame: steps %s", steps.c_str());
    return true;
}

// The clip fades advance on the frame time, at most 1/15 s a frame.
void TQMusicService::TickClipFade() {
    TQClipFadeEffect& fade = TQClipFadeEffect::Get();
    // Made on first use. From then on the effect holds a bare pointer to the scenes, which
    // OnShutdown and the destructor take back before freeing them.
    if (m_clipFadeScenes == nullptr) {
        m_clipFadeScenes = std::make_unique<TQSessionClipFadeScenes>(GetManager());
        fade.SetScenes(m_clipFadeScenes.get());
    }
    fade.UpdateSlots();
    fade.Tick(std::min(m_frameDelta, kMaxGameDelta));
}

TQRenderFrame* TQMusicService::GetRenderFrame() const {
    // Null both before the frame is made and when its creation failed.
    return m_renderFrame != nullptr ? m_renderFrame->frame.Get() : nullptr;
}

void TQMusicService::SetSceneRenderGroup(tun::EntityID entity, uint32_t group) {
    // A group set before the holder exists is dropped, not remembered, so the caller has to set it
    // again later.
    if (m_renderFrame != nullptr) m_renderFrame->records.SetRenderGroup(entity, group);
}

TQWorldTextManager* TQMusicService::GetWorldTextManager() const {
    return m_worldTexts != nullptr ? &m_worldTexts->GetManager() : nullptr;
}

int32_t TQMusicService::OnTick() {
    // Zeroed first because many paths below leave early. A frame that is waiting, paused or
    // counting down thus reports no game time, and only one that reaches the game's own step sets
    // it.
    m_gameDelta = 0.0f;
    if (m_worldTexts == nullptr) m_worldTexts = std::make_unique<TQSessionWorldTexts>(GetManager());
    m_tones->Tick();
    ExpireArchives();
    if (!m_initialWorldRequested) RequestInitialWorld();
    StepLocalization();

    // Until the scripts announce their entities, nothing below runs.
    if (GetMusicManagerEntity() == nullptr || GetSecondEntity() == nullptr) {
        // Pending is the ordinary answer of the tick and asks for another frame. Complete is
        // returned in a single place, after a test run has used up its time and asked the manager
        // to shut down.
        return tov::kStepPending;
    }
    if (s_currentGame != nullptr) s_currentGame->ReadPlaybackSettings();
    // Sent once, on the first tick that finds both entities. The flag is raised whether or not the
    // event went out, so a failure is logged and not repeated.
    if (!m_shippingProfileSent) {
        SendMusicManagerEvent(GetMusicManagerEntity(), kMusicManagerOwner, "SelectShippingProfile");
        m_shippingProfileSent = true;
    }
    // A script can hold the session through this property. The exit comes before MeasureFrame, so
    // the first frame after a hold measures the whole of it: two seconds held gives a delta of
    // about 2.0. The game and the clip fades are shielded from that by kMaxGameDelta.
    if (ReadBoolean(GetSecondEntity(), kHoldFrameProperty)) return tov::kStepPending;

    // Must come before the steps below, which work from m_frameDelta and m_now.
    MeasureFrame();
    m_worldTexts->GetManager().Update(m_frameDelta);
    TickClipFade();
    TQAlphaSortingComponent::RetryPending();
    UpdateOverlayAndInputs();
    RegisterSongs();
    UpdateAudioPreview(m_frameDelta);
    UpdateRTPCRamps(m_frameDelta);
    DeliverSoundNotices();
    UpdateListedEntities();
    TQSessionDetectionEnvironment::Get().SetOutputLatency(CAuLowerEngine::GetOutputLatency());
    // Placed after the clock is read and before the game ticks further down, so detection and game
    // work with the stamp of the same frame. The output latency is handed over just before it for
    // the same reason.
    TQSessionDetectionEnvironment::Get().PublishFrame(GetDetectionTime(), s_currentGame != nullptr);
    m_registries->Tick();
    // Two separate tests instead of an else: should the first step set the countdown, the second
    // already acts on it in this frame.
    if (m_saveCountdown == 0) SaveIfCaptured();
    if (m_saveCountdown > 0) UpdateSaveCountdown();
    StepInputSelection();

    if (m_titlePending) RunTitleStep();
    if (m_simpleUnitTest || m_advancedUnitTest) {
        // Asks for the title step once per test run. It was raised too late for the call above, so
        // the step runs from the next frame on, and the test goes no further while m_titlePending
        // stays set.
        if (!m_titleOnce) {
            m_titleOnce = true;
            m_titlePending = true;
        }
        if (m_titlePending) return tov::kStepPending;
        if (m_runLimitEnabled) {
            // Until ArmTestTiming is called, the start is moved along with every frame, so loading
            // and waiting do not use up the test's time.
            if (!m_testTimingArmed) {
                m_runStart = m_now;
            } else {
                // With both test modes on, the advanced limit applies. The comparison is strict: a
                // start of 100 and a limit of 30 end the run on the first frame whose time is
                // above 130 seconds.
                const float limit = m_advancedUnitTest ? m_advancedRunLimit : m_simpleRunLimit;
                if (m_now - m_runStart > limit) {
                    TOV_LOG(tov::kLogLvl0, "session: the test run's time is over");
                    GetManager()->Shutdown(0);
                    return tov::kStepComplete;
                }
            }
        }
    }

    // The request stays raised until the song data is ready and the observer, if there is one,
    // agrees, so this is asked again every frame. No observer counts as consent.
    if (m_startPending && s_currentGame != nullptr && s_currentGame->IsSongDataReady() &&
        (m_gameObserver == nullptr || m_gameObserver->IsCurrentGameStartAllowed(*s_currentGame))) {
        // Lowered before the attempt. If StartGame declines, because a game already runs or the
        // new one is not initialised, another RequestGameStart is needed.
        m_startPending = false;
        StartGame();
        return tov::kStepPending;
    }
    if (!m_gameRunning) return tov::kStepPending;
    // Comes before the pause test so that a pause takes effect in this very frame, and so that a
    // paused game still gets the chance to be resumed.
    m_playerInputs->UpdatePauseRequests();
    if (m_paused) {
        // The HUD is the one part of the game that still advances during a pause. Play time,
        // countdown, lights, crowd and the game's own tick all stand still below.
        if (s_currentGame != nullptr) s_currentGame->UpdateHud();
        return tov::kStepPending;
    }
    m_playTime += m_frameDelta;
    // Counts frames, not seconds. With a countdown of 3, two frames return early; the third brings
    // it to 0, resets the play time, refreshes the game and goes on to the first real tick in the
    // same frame.
    if (m_startCountdown > 0) {
        if (--m_startCountdown > 0) return tov::kStepPending;
        m_playTime = 0.0f;
        if (s_currentGame != nullptr) s_currentGame->Refresh();
    }
    // Long frames are cut so the game does not jump. With the cap at 1/15 s, a frame of 0.25 s
    // advances the game by about 0.067 s, while m_playTime above has taken the full 0.25.
    m_gameDelta = std::min(m_frameDelta, kMaxGameDelta);
    TQTickSessionShowLights(m_paused, GetManager(), m_entityManager, s_currentGame,
                            GetRenderFrame() != nullptr ? GetRenderFrame()->GetCameraBackground() : 0, m_gameDelta);
    TQTickSessionCrowd(m_paused, GetManager(), m_gameDelta);
    // A false answer from the game's Tick means it has ended, and control falls through to
    // StopGame. Once m_stopping is set the game is no longer ticked, so each later frame goes
    // straight to StopGame until its save is finished. A missing game takes the same way out.
    if (!m_stopping && s_currentGame != nullptr && s_currentGame->Tick()) {
        if (m_updatePeriod > 0.0f) {
            // Zero marks a timer that has not started, so the first frame sets it to the whole
            // period and later ones add to it. With a period of 0.5 and frames of 0.1 it reads
            // 0.5, 0.6, 0.7.
            if (m_updateTimer == 0.0f) {
                m_updateTimer = m_updatePeriod;
                m_lastTimedUpdate = m_now;
            } else {
                m_updateTimer += m_frameDelta;
            }
        }
        return tov::kStepPending;
    }
    m_updateTimer = 0.0f;
    m_updatePeriod = 0.0f;
    TQResetInputTimes();
    StopGame();
    return tov::kStepPending;
}

void TQMusicService::StepInputSelection() {
    // This record is shared with the player inputs: they raise active and may clear state, and
    // this step writes the state back at its end. A zero found here while the selection has moved
    // on can therefore only mean a reset from their side.
    TQInputSelection& request = m_playerInputs->GetInputSelection();
    // The inputs reset the selection (a sign-out) between frames.
    if (request.state == 0 && m_inputSelection->GetState() != 0) m_inputSelection->Reset();
    if (request.active) {
        // Lowered before Start, so one request starts the selection once and a request raised
        // during the start is kept for the next frame.
        request.active = false;
        m_inputSelection->Start();
    }
    m_inputSelection->Update();
    // Must be the last step: the reset test at the top of the next frame compares against what is
    // written here.
    request.state = m_inputSelection->GetState();
}

ITQPlayerInputServices& TQMusicService::GetPlayerInputServices() const {
    return *m_inputServices;
}

//===-- [Game] -----------------------------------------------------------===//

void TQMusicService::UnloadCurrentGame() {
    if (s_currentGame == nullptr) return;
    s_currentGame->UnloadSong();
    delete s_currentGame;
    s_currentGame = nullptr;
}

void TQMusicService::CreateGame(const char* typeName) {
    // The old game goes before the new type is looked up, so an unknown type name leaves the
    // session with no current game at all.
    UnloadCurrentGame();
    s_currentGame = TQCreateGame(typeName);
    if (s_currentGame == nullptr) {
        TOV_LOG(tov::kLogErr1, "session: no game type %s", typeName != nullptr ? typeName : "");
        return;
    }
    s_currentGame->ResetVisuals();
    TOV_LOG(tov::kLogLvl0, "session: game %s created", typeName);
    // Told last, when the new game is already the current one and its visuals are reset, so the
    // observer can use it through the session.
    if (m_gameObserver != nullptr) m_gameObserver->OnCurrentGameCreated(*s_currentGame, typeName);
}

void TQMusicService::DestroyGame() {
    UnloadCurrentGame();
    if (m_paused) {
        // A tick that finds m_paused set returns before it can reach StopGame. With the pause
        // lifted and the game gone, a session still marked as running falls through to StopGame
        // and is closed there.
        m_paused = false;
        if (m_animationsFrozen) UnfreezeAnimations();
    }
}

void TQMusicService::RequestGameStart() {
    // The arrangement is refreshed only once a music manager is known. The start itself is left to
    // OnTick, which waits for the song data.
    if (m_musicManagerId != 0 && s_currentGame != nullptr) s_currentGame->RefreshArrangement();
    m_startPending = true;
}

void TQMusicService::StartGame() {
    if (m_gameRunning) return;
    if (s_currentGame != nullptr && !s_currentGame->IsInitialized()) return;
    // The song data is loaded before the game is asked to start. If Start then refuses, or there
    // is no game, m_gameRunning stays false and the play timer is not started.
    if (s_currentGame != nullptr) s_currentGame->LoadSongData();
    m_startCountdown = kStartCountdownFrames;
    m_gameRunning = false;
    m_paused = false;
    if (s_currentGame != nullptr && s_currentGame->Start()) m_gameRunning = true;
    if (m_gameRunning) TQStats::StartPlayTimer(TQGetSessionCareerWorld());
    // Clears a freeze left over from a pause in the game before, so the new one does not begin
    // with its animations held.
    if (m_frozenByPause) UnfreezeAnimations();
}

void TQMusicService::Pause() {
    if (!m_gameRunning || m_paused) return;
    m_paused = true;
    // Animations that something else has already frozen are left out of the pause's account.
    // m_frozenByPause then stays false and Resume does not release a freeze it did not cause.
    if (!m_animationsFrozen) {
        m_frozenByPause = true;
        // Minigames keep their animations running through a pause, though m_frozenByPause is set
        // for them too. Resume skips the release for them, and the flag is cleared by the next
        // UnfreezeAnimations, in StopGame or StartGame.
        if (s_currentGame != nullptr && !s_currentGame->IsMinigame()) FreezeAnimations();
    }
    if (s_currentGame != nullptr) s_currentGame->Pause();
    // Keeps paused time out of the play-time statistics; Resume starts the timer again.
    TQStats::StopPlayTimer(TQGetSessionCareerWorld());
}

void TQMusicService::Resume() {
    if (!m_gameRunning || !m_paused) return;
    m_paused = false;
    if (m_frozenByPause && s_currentGame != nullptr && !s_currentGame->IsMinigame()) {
        UnfreezeAnimations();
    }
    if (s_currentGame != nullptr) s_currentGame->Resume();
    TQStats::StartPlayTimer(TQGetSessionCareerWorld());
}

void TQMusicService::TogglePause() {
    if (m_paused) {
        Resume();
    } else {
        Pause();
    }
}

bool TQMusicService::StopGame() {
    // True means the save is still going on and the method must be called again; false means that
    // the stop is finished or nothing was running. The block below is the one-off part, so
    // repeated calls while m_stopping is set go straight to the save.
    if (!m_stopping) {
        if (!m_gameRunning) return false;
        if (s_currentGame != nullptr) s_currentGame->Stop();
        TQStats::StopPlayTimer(TQGetSessionCareerWorld());
        UnfreezeAnimations();
        m_updateTimer = 0.0f;
        m_updatePeriod = 0.0f;
        TQResetInputTimes();
        m_stopping = true;
    }
    if (tun::Entity* manager = GetMusicManagerEntity()) {
        const tov::utf8string owner =
            manager->GetModel() != nullptr ? manager->GetModel()->GetName() : tov::utf8string();
        // The begin event is sent once for a save of any length. If PrepareSession answers true,
        // true, false over three calls, the first sends OnGameSaveBegin, the first two return
        // true, and the third sends OnGameSaveEnd and finishes. If it answers false at once, both
        // events go out in the same call.
        if (!m_saveBegun) SendMusicManagerEvent(manager, owner, "OnGameSaveBegin");
        if (s_currentGame != nullptr && s_currentGame->PrepareSession()) {
            m_saveBegun = true;
            return true;
        }
        m_saveBegun = false;
        SendMusicManagerEvent(manager, owner, "OnGameSaveEnd");
    }
    // Reached when the save is over, or straight away when there is no music manager to report to.
    // m_gameRunning drops only here, so the tick keeps calling this method for as long as the save
    // lasts.
    m_stopping = false;
    m_gameRunning = false;
    if (s_currentGame != nullptr) s_currentGame->Restart();
    ReleasePools();
    return false;
}

void TQMusicService::FreezeAnimations() {
    m_animationsFrozen = true;
    if (m_animation != nullptr) m_animation->PauseAllAnimations();
    m_registries->ApplyAnimationFreeze(true);
}

void TQMusicService::UnfreezeAnimations() {
    // Both flags are cleared here so that callers need not do it. StopGame calls this without
    // asking whether anything was frozen, so it must also do no harm with nothing to release.
    m_animationsFrozen = false;
    m_frozenByPause = false;
    if (m_animation != nullptr) m_animation->ResumeAllAnimations();
    m_registries->SetAnimationsFrozenFlag(false);
}

void TQMusicService::RequestQuit() {
    if (GetManager() != nullptr) GetManager()->Shutdown(0);
}

void TQMusicService::OnWindowFocus(bool active) {
    m_audioFocus = active;
    SoundFollowsWindowFocus(active);
}

//===-- [Scripts] --------------------------------------------------------===//

tun::Entity* TQMusicService::LookupEntity(tun::EntityID id) const {
    // Id 0 stands for no entity. m_entityManager is null until OnInit caches it, so lookups made
    // earlier answer null instead of failing.
    return id != 0 && m_entityManager != nullptr ? m_entityManager->LookupEntity(id) : nullptr;
}

void TQMusicService::SendMusicManagerEvent(tun::Entity* entity, const tov::utf8string& owner,
                                           const char* name) {
    if (entity == nullptr) return;
    // An answer of 0 is taken as an event that was not sent. It is logged and otherwise ignored,
    // and the callers are not told.
    if (entity->SendEvent(entity->GetID(), owner, name, nullptr, tov::utf8string(), 0.0) == 0) {
        TOV_LOG(tov::kLogErr2, "session: event %s of %s not sent", name, owner.c_str());
    }
}

void TQMusicService::SetMusicManagerEntity(tun::EntityID entityId) {
    m_musicManagerId = entityId;
    tun::Entity* manager = GetMusicManagerEntity();
    tun::EntityID second = 0;
    // The second entity is named by a reference property on the manager. If that cannot be read,
    // the id known so far is kept. Both entities must be found before OnTick gets past its gate.
    if (manager != nullptr &&
        manager->GetPropertyValue(kSecondEntityProperty, &second, tun::kEntityRefDataType) == 0) {
        m_secondEntityId = second;
    }
    if (m_simpleUnitTest || m_advancedUnitTest) {
        if (tun::Entity* secondEntity = GetSecondEntity()) {
            const bool advanced = m_advancedUnitTest;
            secondEntity->SetPropertyValue(kAdvancedTestProperty, &advanced,
                                           tun::BooleanType::kDataType);
        }
    }
    // Each input code's host is ready before a game asks it.
    for (int32_t code = 0; code < 4; ++code) {
        TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code);
        // A code may have no host, and a host may be initialised already; both are skipped, so
        // setting a new manager entity does not initialise a host twice.
        if (host != nullptr && !host->IsInitialised()) host->Init();
    }
    m_songDirectory->SetFlag(ReadBoolean(manager, kShowAllSongsProperty) ? 1 : 0);
    TOV_LOG(tov::kLogLvl0, "session: music manager 0x%016llX, second entity 0x%016llX",
            static_cast<unsigned long long>(m_musicManagerId),
            static_cast<unsigned long long>(m_secondEntityId));
}

//===-- [Audio] ----------------------------------------------------------===//

void TQMusicService::RegisterSongs() {
    if (m_songsRegistered || GetMusicManagerEntity() == nullptr) return;
    // Raised before the loop because AddSong ignores every call while the flag is down; set
    // afterwards, none of the songs would be sent.
    m_songsRegistered = true;
    for (auto it = m_songDirectory->RecordsBegin(); it != m_songDirectory->RecordsEnd(); ++it)
        AddSong(it->second.displayName, it->second.persistentId);
}

void TQMusicService::AddSong(const tov::utf8string& displayName, const tov::ID128& persistentId) {
    // Calls made before RegisterSongs has run do nothing, since that method walks the directory's
    // records itself. Songs with a zero id or an empty name are not announced.
    tun::Entity* manager = GetMusicManagerEntity();
    if (!m_songsRegistered || manager == nullptr || persistentId.IsZero() || displayName.empty())
        return;
    // The event keeps its own reference to the stream until delivered.
    tov::DataStreamPtr arguments(new tov::DataStream(1024));
    // The receiver reads in the order written: the name, then the 16 raw bytes of the id. Writing
    // leaves the position at the end, so the stream is rewound before it is sent.
    arguments->WriteString(std::string_view(displayName.c_str(), displayName.size()));
    arguments->WriteRawBuffer(persistentId.bytes, 16);
    arguments->Seek(0);
    if (manager->SendEvent(manager->GetID(), tov::utf8string(kMusicManagerOwner), "AddSong",
                           arguments, tov::utf8string(), 0.0) == 0) {
        TOV_LOG(tov::kLogErr2, "session: AddSong of %s not sent", displayName.c_str());
    }
}

void TQMusicService::RequestPreview(const tov::utf8string& songKey,
                                    const tov::utf8string& arrangementId, int32_t startPhrase,
                                    int32_t endPhrase) {
    m_preview->Request(songKey, arrangementId, startPhrase, endPhrase);
}

void TQMusicService::StopPreview() {
    m_preview->Stop();
}

void TQMusicService::UpdateAudioPreview(float frameDelta) {
    m_preview->Update(frameDelta);
}

void TQMusicService::RegisterRampEntity(tun::Entity& entity) {
    if (!m_ramps->RegisterRampEntity(entity))
        TOV_LOG(tov::kLogErr2, "session: entity 0x%016llX names no whole ramp",
                static_cast<unsigned long long>(entity.GetID()));
}

void TQMusicService::SetEntityShown(tun::EntityID entityId, bool shown) {
    // The entity manager is null until OnInit caches it; requests before then are dropped, not
    // kept for later.
    if (m_entityManager != nullptr && m_entityServices != nullptr)
        TQShowEntityById(*m_entityServices, *m_entityManager, entityId, shown);
}

void TQMusicService::AddEntityToList(tun::EntityID entityId) {
    // Refusing 0 and duplicates keeps each entity to one update a frame, and lets
    // RemoveEntityFromList undo any number of additions with one call.
    if (entityId == 0 || IsEntityListed(entityId)) return;
    m_listedEntities.push_back(entityId);
}

void TQMusicService::RemoveEntityFromList(tun::EntityID entityId) {
    std::erase(m_listedEntities, entityId);
}

bool TQMusicService::IsEntityListed(tun::EntityID entityId) const {
    return std::find(m_listedEntities.begin(), m_listedEntities.end(), entityId) !=
           m_listedEntities.end();
}

void TQMusicService::UpdateListedEntities() {
    constexpr tun::BehaviorID kUpdateBehavior = 0x45A3D847;
    // An update may list or unlist entities: walk a copy.
    const std::vector<tun::EntityID> listed = m_listedEntities;
    // Because a copy is walked, an entity listed during the walk gets its first update in the next
    // frame, and one unlisted during it may still get this one. An id that no longer leads to an
    // entity is skipped but stays listed.
    for (tun::EntityID id : listed) {
        if (tun::Entity* entity = LookupEntity(id))
            entity->CallImmediateBehavior(kUpdateBehavior, 0, nullptr, 0, 0);
    }
}

void TQMusicService::DeliverSoundNotices() {
    AudioService* audio = GetAudioService();
    if (audio == nullptr) return;
    // The far end of PostSoundEventForEntity: the notice name and flag given there come back once
    // the sound has ended and go to the entity as an event. The model's name serves as the event's
    // owner, so an entity without a model is skipped, as is an empty notice name.
    for (const AudioService::EventNotice& notice : audio->TakeEndedNotices()) {
        tun::Entity* entity = LookupEntity(notice.entity);
        const tun::FlatModel* model = entity != nullptr ? entity->GetModel() : nullptr;
        if (model == nullptr || notice.notice.empty()) continue;
        tov::DataStreamPtr arguments(new tov::DataStream(16));
        arguments->WriteBool(notice.flag);
        arguments->Seek(0);
        entity->SendEvent(entity->GetID(), model->GetName(), tov::utf8string(notice.notice.c_str()),
                          arguments.Get(), tov::utf8string(), 0.0);
    }
}

void TQMusicService::SetStoredRTPCValue(const char* name, float value) {
    m_ramps->SetStoredValue(name, value);
}

void TQMusicService::ResetRTPCRamp(const char* name) {
    m_ramps->Reset(name);
}

void TQMusicService::UpdateRTPCRamps(float frameDelta) {
    m_ramps->Update(frameDelta);
}

void TQMusicService::SetRTPCValue(const char* name, float value) {
    // Static because the constructor gives this function to the ramps as their way of setting a
    // value. It sets the parameter both globally and through SetRTPC, so a change here reaches
    // every ramp too.
    AudioService* audio = GetAudioService();
    if (audio == nullptr || name == nullptr) return;
    (void)audio->SetGlobalRTPC(name, value);
    (void)audio->SetRTPC(name, value);
}

float TQMusicService::GetRTPCValue(const char* name) {
    AudioService* audio = GetAudioService();
    float value = 0.0f;
    // Without audio or a name the answer is 0, which a caller cannot tell from a parameter that
    // really is 0.
    if (audio == nullptr || name == nullptr) return value;
    (void)audio->GetGlobalRTPC(name, value);
    return value;
}

bool TQMusicService::PostSoundEventForEntity(const char* eventName, const char* notice, bool flag,
                                             tun::EntityID entity) {
    AudioService* audio = GetAudioService();
    if (audio == nullptr || eventName == nullptr) return false;
    // A null notice becomes an empty one, which DeliverSoundNotices skips: the sound plays and the
    // entity hears nothing of its end. A non-zero answer from the audio service counts as posted.
    return audio->PostEventWithNotice(eventName, entity, notice != nullptr ? notice : "", flag) != 0;
}

void TQMusicService::SendCrowdMinimumDensity(int32_t value) {
    tun::Entity* manager = GetMusicManagerEntity();
    if (manager == nullptr) return;
    // The event message keeps the stream until it is delivered: a counted one.
    tov::DataStreamPtr arguments(new tov::DataStream(16));
    // One 32-bit integer is the event's only argument, and the stream is rewound so the receiver
    // reads it from the start.
    arguments->WriteInt32(value);
    arguments->Seek(0);
    if (manager->SendEvent(manager->GetID(), tov::utf8string(kMusicManagerOwner),
                           tov::utf8string("UpdateCrowdMinimumDensity"), arguments.Get(),
                           tov::utf8string(), 0.0) == 0) {
        TOV_LOG(tov::kLogErr2, "session: event UpdateCrowdMinimumDensity of %s not sent",
                kMusicManagerOwner);
    }
}

void TQMusicService::PostAudioEvent(const char* name) {
    if (AudioService* audio = GetAudioService()) (void)audio->PostEvent(name, 0, nullptr, nullptr);
}

void TQMusicService::NotifySongAdded(const tov::utf8string& displayName, const tov::ID128& id) {
    // Writes to the log and nothing more; AddSong is what tells the scripts about a song.
    TOV_LOG(tov::kLogLvl1, "songs: \"%s\" (%s) is listed", displayName.c_str(),
            id.ToString().c_str());
}

void TQMusicService::SetSongAlbumArtPath(const tov::ID128& id, const tov::utf8string& path) {
    DatabaseService* database = DatabaseService::Find(GetManager());
    const JSONObjectPtr attributes =
        database != nullptr ? database->GetSongAttributes(id) : JSONObjectPtr();
    if (attributes != nullptr)
        attributes->SetStringMember(JSONKey::Intern("AlbumArtPath"), path.c_str());
}

JSONValuePtr TQMusicService::GetSongEntry(const tov::ID128& id) {
    DatabaseService* database = DatabaseService::Find(GetManager());
    const JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    JSONPtr<JSONObject> entries;
    // Null covers a missing database, an empty song list and a list without an Entries object, so
    // callers have a single case to handle.
    if (songs == nullptr || !songs->GetObjectMember(JSONKey::Intern("Entries"), entries) ||
        entries == nullptr)
        return nullptr;
    // The members of Entries are keyed by the text form of the song's id, not by its bytes.
    const tov::utf8string key = id.ToString();
    return entries->GetMember(JSONKey::Find(key.c_str(), key.size()));
}

bool TQMusicService::RequestSongBlockLoad(const tov::AssetID& block, const tov::Category& answers) {
    auto* loader = GetManager() != nullptr
                       ? GetManager()->GetSystemServiceAs<tun::EntityLoaderService>()
                       : nullptr;
    if (loader == nullptr) return false;
    tun::BlockLoadParameters parameters;
    // The loader's results come back under the caller's category, so the caller must be subscribed
    // to it beforehand. The return value says only that the request was accepted.
    parameters.category = answers;
    return loader->LoadBlock(tun::EntitySetKey(block.urn, 0), parameters) == 1;
}

void TQMusicService::UnloadSongBlock(const TQArrangementInfo& arrangement) {
    auto* loader = GetManager() != nullptr
                       ? GetManager()->GetSystemServiceAs<tun::EntityLoaderService>()
                       : nullptr;
    // The block to unload is not in the arrangement itself but is read from the song's database
    // entry. A song without an entry or without that attribute is left alone.
    tov::AssetID block;
    if (loader == nullptr || m_songDirectory == nullptr ||
        !TQReadAssetIDAttribute(block, GetSongEntry(arrangement.persistentId),
                                "Attributes.BlockAsset"))
        return;
    loader->UnloadBlock(tun::EntitySetKey(block.urn, 0),
                        m_songDirectory->GetCategory(TQSongDirectory::kBlockSlot), 0, 0);
}

tov::utf8string TQMusicService::GetNativeExecutablePath() {
    // The answer is the folder of the executable, not a path to the file, and an empty string when
    // the folder is not known.
    const char* folder = GetExecutableFolder();
    return tov::utf8string(folder != nullptr ? folder : "");
}

void TQMusicService::StartRandomEncoreDemo() {
    DatabaseService* database = DatabaseService::Find(GetManager());
    const JSONObjectPtr songs = database != nullptr ? database->GetSongs() : JSONObjectPtr();
    JSONPtr<JSONObject> entries;
    tun::Entity* manager = GetMusicManagerEntity();
    if (songs == nullptr || manager == nullptr ||
        !songs->GetObjectMember(JSONKey::Intern("Entries"), entries) || entries == nullptr) {
        return;
    }
    // Gathers the display names of the songs marked as encores. An entry that is not an object,
    // lacks its attributes or has an empty name is passed over, so one incomplete entry does not
    // stop the demo.
    std::vector<tov::utf8string> names;
    for (const JSONObject::Member& member : entries->GetMembers()) {
        const JSONObject* entry = member.value != nullptr ? member.value->AsObject() : nullptr;
        JSONPtr<JSONObject> attributes;
        bool encore = false;
        tov::utf8string name;
        if (entry != nullptr && entry->GetObjectMember(JSONKey::Intern("Attributes"), attributes) &&
            attributes != nullptr &&
            attributes->GetBoolMember(JSONKey::Intern("IsEncoreSong"), encore) && encore &&
            attributes->GetStringMember(JSONKey::Intern("DisplayName"), name) && !name.empty()) {
            names.push_back(name);
        }
    }
    if (names.empty()) return;
    // The return just above guarantees at least one name, which the remainder needs to avoid
    // dividing by zero. With three names, a random value of 7 picks index 1, the second.
    const tov::utf8string& name = names[size_t(tov::Rand()) % names.size()];
    // Only names were gathered, so the id comes from the directory by display name. The event then
    // carries the same arguments as AddSong: the name, then the 16 bytes of the id.
    const tov::ID128 id = m_songDirectory->GetArrangementIDByDisplayName(name.c_str());
    tov::DataStreamPtr arguments(new tov::DataStream(1024));
    arguments->WriteString(std::string_view(name.c_str(), name.size()));
    arguments->WriteRawBuffer(id.bytes, 16);
    arguments->Seek(0);
    manager->SendEvent(manager->GetID(), tov::utf8string(kMusicManagerOwner), "StartDLCSongDemo",
                       arguments, tov::utf8string(), 0.0);
}

void TQMusicService::OnEntityAdded(tun::EntityChangeMessage* message, const tov::Category&) {
    tun::Entity* entity = message != nullptr ? message->GetEntity() : nullptr;
    // ContainsModel is asked rather than comparing the entity's own model, so an entity whose
    // model includes the ramp model among others is registered too.
    if (entity != nullptr && entity->GetModel() != nullptr &&
        entity->GetModel()->ContainsModel(kRampModel)) {
        RegisterRampEntity(*entity);
    }
    m_instanceGroups->OnEntityAdded(entity);
    OnLocalizationEntity(entity, true);
}

//===-- [Accessors] ------------------------------------------------------===//

double TQMusicService::GetMasterTime() const {
    return m_manager != nullptr ? m_manager->GetMasterClock().GetCurrentTime() : 0.0;
}

const tov::Category& TQMusicService::GetResponseCategory(int32_t index) const {
    TOV_ASSERT_MSG(index >= 0 && index < 3, "response categories 0 to 2");
    // The clamp still holds the index inside the array in a build where the assert does nothing:
    // -1 gives slot 0 and 5 gives slot 2.
    return m_responseCategories[std::clamp(index, 0, 2)];
}

void TQMusicService::AddPoolRequests(const TQPoolRequestById* byId, size_t byIdCount,
                                     const TQPoolRequestByName* byName, size_t byNameCount) {
    // The pools are made in OnInit; requests that come earlier are dropped.
    if (m_pools == nullptr) return;
    // A null list is skipped whatever its count says, so either list can be left out.
    for (size_t i = 0; byId != nullptr && i < byIdCount; ++i) {
        m_pools->AddSpawnRequest(byId[i].modelId, byId[i].reserved, byId[i].instanceCount);
    }
    for (size_t i = 0; byName != nullptr && i < byNameCount; ++i) {
        // The name field need not end inside the record.
        const char* text = byName[i].modelName;
        // The length is bounded by the size of the field, so a name that fills it without a
        // closing zero is not read past its end.
        const size_t length = strnlen(text, kPoolModelNameSize);
        m_pools->AddSpawnRequestByName(tov::utf8string(text, length), byName[i].instanceCount);
    }
}

bool TQMusicService::GetGameEntityFloat64(uint32_t propertyId, double& value) {
    tun::Entity* entity = s_currentGame != nullptr ? s_currentGame->GetGameEntity() : nullptr;
    // Read into a local first, so the caller's value is left as it was when there is no game
    // entity or the read fails.
    double read = 0.0;
    if (entity == nullptr ||
        entity->GetPropertyValue(propertyId, &read, tun::Float64Type::kDataType) != 0) {
        return false;
    }
    value = read;
    return true;
}

bool TQMusicService::IsInputMissing() const {
    return s_currentGame != nullptr && s_currentGame->GameIsAskingInGameMenu();
}

void TQMusicService::SetCurrentPlayerSlot(int32_t slot) {
    m_currentPlayerSlot = slot;
    // Only slots 1 and 2 stand for a half of the split screen; any other value, such as 0, 3 or
    // -1, becomes 0. The slot itself is stored unchanged above.
    const int32_t half = slot == 1 || slot == 2 ? slot : 0;
    if (m_pools != nullptr) m_pools->SetSplitHalf(half);
    if (m_registries != nullptr) m_registries->SetSplitHalf(half);
}

void TQMusicService::ArmTestTiming(float simplePlayLimit, float advancedPlayLimit) {
    m_simplePlayLimit = simplePlayLimit;
    m_advancedPlayLimit = advancedPlayLimit;
    // Stops OnTick from moving the start time along with each frame, so the run limit counts from
    // about this moment.
    m_testTimingArmed = true;
}

void TQMusicService::SetUnitTestModes(bool simple, bool advanced) {
    m_simpleUnitTest = simple;
    m_advancedUnitTest = advanced;
}

void TQMusicService::SetRunLimits(float simple, float advanced) {
    // In seconds, as OnTick compares them with differences of m_now. They are separate from the
    // play limits that ArmTestTiming stores.
    m_simpleRunLimit = simple;
    m_advancedRunLimit = advanced;
}

void TQMusicService::SetSongDataSlot(int32_t index, TQRefObject* songData) {
    if (index < 0 || index > 1) return;
    // Stored before the replay check, so the slot changes for any kind of song data, null
    // included, and even when writing the file fails below.
    m_songDataSlots[index] = songData;
    // A song's replay is kept on disk too, among the newest the session
    // keeps.
    const auto* replay = dynamic_cast<const TQReplay*>(songData);
    // Without a temporary folder there is nowhere to keep the file; the replay then lives only in
    // its slot, and this is not reported as a failure.
    if (replay == nullptr || GetTemporaryFolder()[0] == '\0') return;
    std::string failure;
    const tov::utf8string path = TQWriteReplayFile(*replay, TQGetReplayFolder(), &failure);
    // An empty path is how the writer reports failure, with the reason left in the failure text.
    if (path.empty()) {
        // A replay asked for and not written fails the run, saying which
        // file and why.
        TOV_LOG(tov::kLogErr1, "session: the replay of %s could not be written: %s",
                replay->GetName().c_str(), failure.c_str());
        std::fprintf(stderr, "fretvault: the replay %s cannot be written\n", failure.c_str());
        if (GetManager() != nullptr) GetManager()->ReportFailure();
    } else
        TOV_LOG(tov::kLogLvl0, "session: replay written to %s", path.c_str());
}

TQRefObjectPtr TQMusicService::GetSongDataSlot(int32_t index) const {
    // The same two slots as in SetSongDataSlot. An index outside them gives null, just as a slot
    // that was never filled may.
    if (index < 0 || index > 1) return nullptr;
    return m_songDataSlots[index];
}
