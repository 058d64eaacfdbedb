// The game's session service: the process-wide owner of the current game.
// Each frame it measures the frame time, keeps frame-rate statistics and
// ticks the current game with a delta clamped to 1/15 s; it starts, pauses,
// resumes, stops and replaces the game, and waits for the save at the end of
// play. The rest of the game reaches it through the session pointer
// (GetSession), which is null outside its lifetime.
//
// The current game's road, one call per frame at most:
//   CreateGame     -> ResetVisuals; the observer hears the new game
//   RequestGameStart -> RefreshArrangement; start pending
//   OnTick         -> IsSongDataReady (and the observer's leave) until true
//                     -> StartGame: LoadSongData,
//                     Start; 5 frames of countdown -> Refresh; then Tick
//                     (UpdateHud while paused) until Tick answers false
//   StopGame       -> Stop; PrepareSession between "OnGameSaveBegin" and
//                     "OnGameSaveEnd"; Restart
//   DestroyGame, OnShutdown -> UnloadSong until it answers 2
//
// Nothing runs before the scripts announce the music-manager entity
// (SetMusicManagerEntity). Main thread only, focus and quit included.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/session/music/SessionNeighbours.h"
#include "game/play/GameSession.h"
#include "game/play/PlaySession.h"
#include "game/play/RefObject.h"
#include "runtime/tun/Ids.h"
#include "tov/Math/ID128.h"
#include "tov/Messages/Category.h"
#include "tov/Object/CountedPointer.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

using TQRefObjectPtr = tov::CountedPointer<TQRefObject, tov::IncDecCounting>;

class AudioService;
class ITQCurrentGameObserver;
class ITQEntityServices;
class ITQInstancingWorld;
class KyMesh;
class SceneGraphAddedMessage;
class SceneGraphsUpdatedMessage;
class TQInstanceGroups;
class KyMemStream;
class TQAudioTextMessage;
class TQLocalization;
class TQAudioParameterRamps;
class TQSessionPreviewServices;
class TQSongPreview;
class TQHostDetectionView;
class TQPlayerInputs;
class TQProfileSaveSlots;
class TQGuitarInputSelection;
class TQSessionInputSelection;
class ITQPlayerInputServices;
class TQSessionInputServices;
class TQEntityPools;
class TQSessionBombDefuserWorld;
class TQSessionSuperSliderWorld;
class TQSessionMinigameServices;
class TQSessionRegistries;
class TQSessionWorldTexts;
struct TQSessionRenderFrame;
class TQSessionClipFadeScenes;
class TQRenderFrame;
class TQWorldTextManager;
class TQGame;
class TQSongDirectory;
class TQToneSystem;
namespace tov {
class AssetLoadResponse;
class AssetLocatorResponse;
class DataStream;
class GenericAssetFactory;
class IConfigManager;
}  // namespace tov
namespace tun {
class Entity;
class EntityChangeMessage;
class FlatModelManager;
class SchedulerClearedMessage;
}  // namespace tun
struct TQArrangementInfo;

// The process's working set in bytes; 0 when it cannot be read.
double TQGetWorkingSetSize();

class TQMusicService : public tov::ISystemService, public IGameSession, public IPlaySession {
    TOV_DECLARE_CLASS(TQMusicService, 0x01000607)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1000;
    // Frames between a start and the first tick of the game.
    static constexpr uint32_t kStartCountdownFrames = 5;
    // The game never moves more than 1/15 s in one frame.
    static constexpr float kMaxGameDelta = 0.06666667f;

    // Services the session waits for in OnInit, beside the entity framework's.
    static constexpr tov::ClassID kRenderServiceClassID = 0x07002001;
    static constexpr tov::ClassID kLightServiceClassID = 0x01000615;
    static constexpr tov::ClassID kDatabaseServiceClassID = 0x0100060F;
    // Where the session's own messages arrive.
    static constexpr tov::Category kSessionCategory{tov::Category::kUsagePublic, 0xFFF, 0x07F00004};

    // Properties of the scripts' entities.
    static constexpr uint32_t kSecondEntityProperty = 0x69FF6F94;  // EntityRef
    static constexpr uint32_t kHoldFrameProperty = 0xBC996E25;     // Boolean, second entity
    static constexpr uint32_t kAdvancedTestProperty = 0x09D1FC6D;  // Boolean, second entity
    static constexpr uint32_t kShowAllSongsProperty = 0x89C35E60;  // Boolean, music manager

    // The behaviour owner of the music manager's own events.
    static constexpr const char* kMusicManagerOwner = "TQMusicManager";

    TQMusicService();
    // Deletes the current game and clears the session pointer.
    ~TQMusicService() override;
    TQMusicService(const TQMusicService&) = delete;
    TQMusicService& operator=(const TQMusicService&) = delete;

    // ---- Service steps.

    // Called every frame until it answers 2; each step runs once however
    // often the steps before a pending answer are repeated.
    int32_t OnInit() override;
    // 1, or 2 when a unit-test run reaches its run limit.
    int32_t OnTick() override;
    // 1 while the current game is still unloading, else 2.
    int32_t OnShutdown() override;
    // Located assets of response category 1 go to the current game.
    virtual void HandleAssetLocatorResponse(tov::AssetLocatorResponse* message,
                                            const tov::Category& category);

    // ---- The current game.

    // Replaces the current game; an unlisted type name leaves none. The
    // observer hears a new game before this returns.
    void CreateGame(const char* typeName);
    // What plays the current game around the session (the headless run's
    // flow); null for none. It must outlive the session or be cleared.
    void SetCurrentGameObserver(ITQCurrentGameObserver* observer) { m_gameObserver = observer; }
    // Unloads and deletes the current game; ends a session pause.
    void DestroyGame();
    void RequestGameStart();
    // Only when no game runs, and the game (if any) is initialised.
    void StartGame();
    void Pause();
    void Resume();
    void TogglePause();
    // Called each frame until it answers false; true while the save runs.
    bool StopGame();
    void FreezeAnimations();
    void UnfreezeAnimations();
    // The window's quit message: the service manager shuts down.
    void RequestQuit();
    // The window gained or lost the focus: the sound output follows.
    void OnWindowFocus(bool active);
    // The scripts announce their music-manager entity.
    void SetMusicManagerEntity(tun::EntityID entityId);
    // Shows or hides an entity through its presentation component, else its
    // visibility; nothing for an unknown entity.
    void SetEntityShown(tun::EntityID entityId, bool shown);
    // The render group of an entity whose presentation component has none
    // yet (the highway's scene groups); answers the group in force.
    uint32_t SetEntityRenderGroup(tun::EntityID entityId, uint32_t group);
    // The current split half's group for an entity of the default or a
    // split group; nothing outside split play.
    void AssignSplitRenderGroup(tun::EntityID entityId);
    // 10 while the split game works on half 1, 11 on half 2, else 0.
    uint32_t GetSplitRenderGroup() const;
    // Listed entities get their Update behaviour (0x45A3D847) once a frame,
    // in the order they were listed; an entity is listed once.
    void AddEntityToList(tun::EntityID entityId);
    void RemoveEntityFromList(tun::EntityID entityId);
    bool IsEntityListed(tun::EntityID entityId) const;
    void UpdateListedEntities();
    // The audio service's ended end-notices reach their entities (the
    // notice as a behaviour of the entity's model, the flag its argument).
    void DeliverSoundNotices();

    // ---- Songs, previews and audio parameters.

    // Once, after the music-manager entity exists: every record of the song
    // directory, in its key order, announced with AddSong.
    void RegisterSongs();
    // "AddSong" to the scripts with the name and the 16 id bytes; nothing
    // before RegisterSongs, for a zero id or an empty name.
    void AddSong(const tov::utf8string& displayName, const tov::ID128& persistentId);
    // The menus' 30-second preview (SongPreview.h); updated each frame.
    void RequestPreview(const tov::utf8string& songKey, const tov::utf8string& arrangementId,
                        int32_t startPhrase, int32_t endPhrase);
    void StopPreview();
    void UpdateAudioPreview(float frameDelta);
    // A scripts' entity that names a parameter and its ramp.
    void RegisterRampEntity(tun::Entity& entity);
    // Moves to the value along its ramp, or sets it at once without one.
    void SetStoredRTPCValue(const char* name, float value);
    void ResetRTPCRamp(const char* name);
    void UpdateRTPCRamps(float frameDelta);
    // For every game object and on the audio service's own; nothing
    // without an audio service.
    static void SetRTPCValue(const char* name, float value);
    // The parameter's global value; 0 without an audio service (or value).
    static float GetRTPCValue(const char* name);
    // Posts the event on the audio service's own game object; when it ends
    // the entity gets the notice (a behaviour of that name with the flag).
    // False without an audio service or when nothing was posted.
    static bool PostSoundEventForEntity(const char* eventName, const char* notice, bool flag,
                                        tun::EntityID entity);
    // The music manager entity hears "UpdateCrowdMinimumDensity" (owner
    // "TQMusicManager") with the one 32-bit value.
    void SendCrowdMinimumDensity(int32_t value);
    // On the audio service's own game object.
    static void PostAudioEvent(const char* name);
    // "StartDLCSongDemo" to the scripts with one encore song picked by rand.
    void StartRandomEncoreDemo();
    // Ramp entities announce themselves as they are added.
    void OnEntityAdded(tun::EntityChangeMessage* message, const tov::Category& category);
    // The instancing steps of flagged entities (SessionInstancing.cpp).
    void OnEntityUpdated(tun::EntityChangeMessage* message, const tov::Category& category);
    void OnEntityRemoved(tun::EntityChangeMessage* message, const tov::Category& category);
    void OnSceneGraphAdded(SceneGraphAddedMessage* message, const tov::Category& category);
    void OnSceneGraphsUpdated(SceneGraphsUpdatedMessage* message, const tov::Category& category);

    // ---- Hardware instancing of flagged entities (SessionInstancing.cpp).
    void AddInstancing(tun::Entity* entity);
    void RemoveInstancing(tun::Entity* entity);
    void ShowInstances(tun::Entity* entity);
    void HideInstances(tun::Entity* entity);
    void UpdateInstanceTransforms(tun::Entity* entity);
    KyMesh* FindOrCreateInstanceGroup(tun::Entity* entity, KyMesh* mesh);
    void RefreshInstanceGroups();

    // ---- Session accessors; null, 0 or false without a session.

    static TQMusicService* GetSession();
    static TQGame* GetCurrentGame();
    static tov::ServiceManager* GetServiceManager();
    static AudioService* GetAudioService();
    // The current song game's play position as the audio service reports
    // it; false while no song plays or before the engine knows a position.
    static bool GetSongPlayPosition(int32_t& milliseconds);

    tun::EntityManager* GetEntityManager() const override { return m_entityManager; }
    tun::FlatModelManager* GetFlatModelManager() const { return m_flatModelManager; }
    float GetNow() const override { return m_now; }
    // The time note detection stamps this frame's analyses with (seconds).
    float GetDetectionTime() const;
    double GetMasterTime() const override;
    float GetFrameDelta() const { return m_frameDelta; }
    float GetGameDelta() const { return m_gameDelta; }
    float GetPlayTime() const { return m_playTime; }
    float GetFps() const { return m_fps; }
    float GetMinimumFps() const { return m_minimumFps; }
    bool IsGameRunning() const { return m_gameRunning; }
    bool IsPaused() const { return m_paused; }
    bool IsStartPending() const { return m_startPending; }
    // The game is being stopped or its save has begun.
    bool IsQuitRequested() const { return m_stopping || m_saveBegun; }
    bool AreAnimationsFrozen() const { return m_animationsFrozen; }
    bool HasAudioFocus() const { return m_audioFocus; }
    bool IsInitDone() const { return m_initDone; }
    uint32_t GetStartCountdown() const { return m_startCountdown; }
    tun::EntityID GetMusicManagerEntityID() const { return m_musicManagerId; }
    tun::EntityID GetSecondEntityID() const { return m_secondEntityId; }
    const tov::Category& GetResponseCategory(int32_t index) const;
    // The profile service's pause request is not consulted yet: the game's
    // own request decides.
    bool IsInputMissing() const;

    // ---- What the chart code asks of the session.

    TQSongDirectory* GetSongDirectory() override { return m_songDirectory.Get(); }
    tov::ServiceManager* GetSessionServices() override { return GetManager(); }
    // Appended to the pools' pre-warm lists; dropped before the pools exist.
    void AddPoolRequests(const TQPoolRequestById* byId, size_t byIdCount,
                         const TQPoolRequestByName* byName, size_t byNameCount) override;
    // A Float64 property of the current game's entity.
    bool GetGameEntityFloat64(uint32_t propertyId, double& value) override;
    // The song records do not say which content mount holds a song yet: no
    // mount is named, and the chart's textures are looked for in "Data\".
    bool GetSongContentMountName(const TQArrangementInfo&, tov::utf8string&) override {
        return false;
    }
    // Song blocks go through the entity loader, named by the song's
    // "Attributes.BlockAsset"; the directory hears the results on its block
    // category.
    void UnloadSongBlock(const TQArrangementInfo& arrangement) override;
    JSONValuePtr GetSongEntry(const tov::ID128& id) override;
    bool RequestSongBlockLoad(const tov::AssetID& block, const tov::Category& answers) override;
    // Logged: no screen lists songs in this program yet.
    void NotifySongAdded(const tov::utf8string& displayName, const tov::ID128& id) override;
    // Into the database's song attributes, where the screens read it.
    void SetSongAlbumArtPath(const tov::ID128& id, const tov::utf8string& path) override;
    tov::utf8string GetNativeExecutablePath() override;

    // Song data of the players' games: index 0 or 1; other indices are ignored.
    void SetSongDataSlot(int32_t index, TQRefObject* songData) override;
    TQRefObjectPtr GetSongDataSlot(int32_t index) const;
    TQRefObject* FindSongData(int32_t index) override {
        return index == 0 || index == 1 ? m_songDataSlots[index].Get() : nullptr;
    }

    // ---- Unit-test runs, version and overlay, recorder (SessionUnitTests.cpp).
    //
    // A test run holds at the title until the shader service runs, then
    // plays until the game's play limit (the game stops; the scripts answer
    // "OnUnitTestEnd" with EndUnitTest) or the run limit (the program ends
    // without a result file).

    // Result files, beside the executable.
    static constexpr const char* kUnitTestFile = "UnitTest.xml";
    static constexpr const char* kAdvancedUnitTestFile = "AdvancedUnitTest.xml";
    static constexpr const char* kBinarizedUnitTestFile = "BinarizedUnitTest.xml";

    bool IsSimpleUnitTest() const override { return m_simpleUnitTest; }
    bool IsAdvancedUnitTest() const override { return m_advancedUnitTest; }
    bool IsBinarizedUnitTest() const { return m_binarizedUnitTest; }
    void ArmTestTiming(float simplePlayLimit, float advancedPlayLimit) override;
    // The master clock has run past the play limit of the running test kind
    // since startTime.
    bool IsUnitTestPlayOver(double startTime) const override;
    // The split game sets 1 or 2 while it works on a half, then 0: the
    // pools and the recent gems take it as the split half (what the pools
    // make meanwhile asks for that half's render group, 10 or 11).
    void SetCurrentPlayerSlot(int32_t slot) override;
    int32_t GetCurrentPlayerSlot() const override { return m_currentPlayerSlot; }
    void SetSelectedRangeStart(int32_t index) override { m_selectedRangeStart = index; }
    void SetUnitTestModes(bool simple, bool advanced);
    void SetBinarizedUnitTest(bool binarized) { m_binarizedUnitTest = binarized; }
    void SetRunLimits(float simple, float advanced);
    void EnableRunLimit(bool enabled) { m_runLimitEnabled = enabled; }
    bool IsRunLimitEnabled() const { return m_runLimitEnabled; }
    // What the configuration asks of a test run started from the command
    // line: "UnitTest.Simple", "UnitTest.Advanced", "UnitTest.Binarized"
    // (true adds the kind) and "UnitTest.RunLimit" (seconds; enables the run
    // limit of both kinds). A run limit that is no finite number of
    // seconds from 0 to 1e6 is refused with a line saying so; false then,
    // and the session does not start.
    bool ReadUnitTestSettings(const tov::IConfigManager& config);
    void RequestTitleStep() { m_titlePending = true; }
    bool IsTitlePending() const { return m_titlePending; }
    // Each frame while the title waits: makes the shader service when it is
    // missing; once it runs and the renderer is not busy, enters the title.
    void RunTitleStep();
    // The scripts hear "OnTitleScreenEntered_Ready"; new program caches
    // load their files at once from now on.
    void EnterTitleScreen();
    // The result file of the run's kind (none outside a test run), then the
    // program ends.
    void EndUnitTest();
    // "SetVersion" with the version text and "SetupMemoryOverlay" with
    // whether the overlay is on, to the entity (owner: its model's name).
    void PublishVersion(tun::EntityID entityId);
    static tov::utf8string GetVersionText();
    // Each frame: the capture devices are listed again once a second, the
    // sound-input manager updated, and the overlay refreshed once a second
    // while it is on.
    void UpdateOverlayAndInputs();
    // The recorder on the audio service's own game object.
    static void ResumeRecording();
    static void PauseRecording();
    void ClearRecorderEffect();
    void StartRecorderReplay();

    // ---- Profile saves (MusicServiceSaves.cpp): the two players' records,
    // the autosave countdown and the menus' readiness.

    TQProfileSaveSlots& GetProfileSaveSlots() const { return *m_profileSaves; }
    // The UI's "NotifyMenuIsInitialized", and the scripts' clearing of it.
    void SetMenuInitialized(bool initialized) { m_menuInitialized = initialized; }
    bool IsMenuInitialized() const { return m_menuInitialized; }
    // A signed-in player's record has saving enabled.
    bool IsAnyProfileSaveBusy() const;
    // Starts the indicator and the 30-frame countdown to the save.
    void RequestProfileSave();
    // A capture waits: the save is requested. False when none waited.
    bool SaveIfCaptured();
    void RebindProfileEntities();
    // The player's persistent data, profile sub-entities and record start
    // over, and the game hears of it.
    void ResetPlayerProfile(int32_t player);
    // Each frame: the countdown holds while the menus are not up or the
    // indicator is not on screen; at 0 both players are saved.
    void UpdateSaveCountdown();
    uint32_t GetSaveCountdown() const { return m_saveCountdown; }
    // 0 without a profile entity.
    tun::EntityID GetProfileEntityID(int32_t player) const;
    // No capture waits, no sign-in runs and the indicator is idle.
    bool IsSaveAllowed() const;
    // The dialog table's, for the session's helpers.
    TQDialogHandlePtr ShowDialog(const char* id) { return TQShowDialog(id); }
    void HideDialog(const char* id) { TQHideDialog(id); }
    // The profile service's news of players.
    void OnPlayerSignedOut(int32_t player);
    void RefreshProfiles();

    // ---- Messages, asset loads, built-in models and helpers
    // (SessionMessages.cpp).

    // A world load's end: the loaded bytes and the caller's value.
    using AssetLoadCompletion = void (*)(KyMemStream& stream, uint32_t userValue);
    // Asks for the asset; its bytes reach the completion once, when they
    // come loaded. An empty URN or tag matches any answer.
    void RequestAssetLoad(const tov::utf8string& urn, const tov::utf8string& tag,
                          AssetLoadCompletion completion, uint32_t userValue);
    size_t GetPendingAssetLoadCount() const { return m_worldLoads.size(); }
    void OnAssetLoaded(tov::AssetLoadResponse* message, const tov::Category& category);
    void OnSchedulerCleared(tun::SchedulerClearedMessage* message, const tov::Category& category);
    // Mounts "<world>.7z" from the data folder in memory for a while.
    static bool OnWorldArchiveNeeded(const char* worldName);
    // Records the game's built-in models by name and id with the flat-model
    // manager (their components come with their subsystems); once, by the
    // application after the services are registered.
    static void RegisterBuiltinModels(tun::FlatModelManager& models);
    // The preloader entity the music manager names; null without one.
    tun::Entity* GetPreloaderEntity() const;
    // "OnPreloadComplete" to the preloader.
    void NotifyPreloadComplete();
    bool IsPreloaderIdle() const;
    bool GetArrangementInfo(const tov::ID128& persistentId, TQArrangementInfo& out) const;
    bool FindArrangementByName(const char* name, TQArrangementInfo& out) const;
    void PreloadArrangement(const char* name) const;

    // ---- Texts and subtitles (SessionTexts.cpp). Without a localisation
    // the localised forms answer "$".

    TQLocalization* GetLocalization() const { return m_localization.Get(); }
    // The localization's ports and services; then its Init, once a frame
    // until it is done. Its tables follow the table entities.
    void StartLocalization();
    void StepLocalization();
    void StopLocalization();
    void OnLocalizationEntity(tun::Entity* entity, bool added);
    tov::utf8string GetLocalizationText();
    // texts[0] is the key, the others its arguments; a key that does not
    // begin with '$' comes back as it is.
    tov::utf8string LocalizeFormat(std::span<const tov::utf8string> texts);
    // A key and then arguments until the stream ends or one is empty.
    tov::utf8string LocalizeFromStream(tov::DataStream& stream);
    // "SetSubtitle" to the music manager, unless the first player switched
    // subtitles off.
    void SetSubtitle(const tov::utf8string& text);
    void ClearSubtitle();
    // The voice-over's subtitle, then the event; false when it was not posted.
    bool PlayVoiceOver(const char* key, tun::EntityID entityId);
    void OnAudioTextMessage(TQAudioTextMessage* message, const tov::Category& category);

    // ---- Neighbours; null uninstalls.

    TQPlayerInputs& GetPlayerInputs() const { return *m_playerInputs; }
    // What the inputs ask of the session, for the session's other helpers.
    ITQPlayerInputServices& GetPlayerInputServices() const;
    // The two-player guitar input selection, stepped each frame.
    TQGuitarInputSelection& GetInputSelection() const { return *m_inputSelection; }
    // The pools exist once the start-up has found the entity framework.
    TQEntityPools* GetEntityPools() const { return m_pools.get(); }
    TQSessionRegistries& GetRegistries() const { return *m_registries; }
    // The world texts, made on the session's first frame; null before and
    // after the shutdown.
    TQWorldTextManager* GetWorldTextManager() const;
    // The game's render frame, made once the real render service has its
    // renderer (none with the stand-in render service); null before.
    TQRenderFrame* GetRenderFrame() const;
    // The render group (the split halves' 10 and 11) the frame routes the
    // entity's scene by from its next attach; nothing before the frame is
    // made (its record then takes the group from the entity's component).
    void SetSceneRenderGroup(tun::EntityID entity, uint32_t group);

    // The music-manager entity and the entity it names, or null.
    tun::Entity* GetMusicManagerEntity() const { return LookupEntity(m_musicManagerId); }
    tun::Entity* GetSecondEntity() const { return LookupEntity(m_secondEntityId); }

private:
    tun::Entity* LookupEntity(tun::EntityID id) const;
    void SendMusicManagerEvent(tun::Entity* entity, const tov::utf8string& owner, const char* name);
    // The event to the entity under its model's name, with a copy of the
    // arguments (none when null); 0 when it was not sent.
    uint64_t SendModelEvent(tun::Entity* entity, const char* name,
                            const tov::DataStream* arguments);
    void RequestInitialWorld();
    void MeasureFrame();
    void ReleasePools();
    // Destroys the five detection hosts when the session made them.
    void DestroyDetectionHosts();
    void UnloadCurrentGame();

    // ---- Frame time, seconds unless said.
    uint32_t m_lastTickTime = 0;  // ms, of the previous measured frame
    float m_now = 0.0f;
    float m_frameDelta = 0.0f;  // unclamped
    float m_gameDelta = 0.0f;   // 0 on frames that do not tick the game
    float m_playTime = 0.0f;    // running, unpaused play since the countdown ended
    float m_runStart = 0.0f;    // reference of the unit-test run limit
    float m_lastTimedUpdate = 0.0f;
    float m_updateTimer = 0.0f;
    float m_updatePeriod = 0.0f;  // 0: off
    float m_fps = 0.0f;
    float m_minimumFps = 1000.0f;
    float m_averageFps = 1000.0f;
    float m_frameCount = 0.0f;
    float m_fpsSum = 0.0f;
    float m_memoryLast = 0.0f;       // working set at the last overlay, bytes
    float m_memoryDelta = 0.0f;      // its change since the one before, KB
    double m_lastInputPoll = 0.0;    // master clock, seconds
    double m_lastOverlayTime = 0.0;  // master clock, seconds
    bool m_overlayEnabled = false;

    // ---- Start-up: each step is done once.
    bool m_inputsPrepared = false;
    bool m_servicesCached = false;
    bool m_subscribed = false;
    bool m_initDone = false;
    bool m_localizationDone = false;
    bool m_assetFactoryRegistered = false;
    bool m_initialWorldRequested = false;

    // ---- Play.
    bool m_gameRunning = false;
    uint32_t m_startCountdown = 0;  // frames
    bool m_startPending = false;
    ITQCurrentGameObserver* m_gameObserver = nullptr;  // may hold a pending start
    bool m_paused = false;
    bool m_audioFocus = true;
    bool m_animationsFrozen = false;
    bool m_stopping = false;
    bool m_saveBegun = false;
    bool m_frozenByPause = false;

    // ---- Unit-test runs.
    bool m_simpleUnitTest = false;
    bool m_advancedUnitTest = false;
    bool m_binarizedUnitTest = false;
    float m_simplePlayLimit = 0.0f;  // written by the game
    float m_advancedPlayLimit = 0.0f;
    float m_simpleRunLimit = 0.0f;
    float m_advancedRunLimit = 0.0f;
    bool m_testTimingArmed = false;
    bool m_runLimitEnabled = false;
    bool m_titlePending = false;
    bool m_titleOnce = false;
    bool m_shippingProfileSent = false;

    // ---- Scripts' entities, looked up each time they are used.
    tun::EntityID m_musicManagerId = 0;
    tun::EntityID m_secondEntityId = 0;

    // ---- Services cached at start-up; the manager keeps them alive.
    tun::EntityManager* m_entityManager = nullptr;
    tun::FlatModelManager* m_flatModelManager = nullptr;
    ISessionAnimation* m_animation = nullptr;

    tov::Category m_responseCategories[3];
    tov::SmartPointer<tov::GenericAssetFactory> m_assetFactory;
    tov::SmartPointer<TQSongDirectory> m_songDirectory;
    TQRefObjectPtr m_songDataSlots[2];
    // 1 or 2 while a split game forwards to its first or second half.
    int32_t m_currentPlayerSlot = 0;
    int32_t m_selectedRangeStart = -1;

    // The instance groups of flagged entities, before the entity services
    // that release them with the pools.
    std::unique_ptr<ITQInstancingWorld> m_instancingWorld;
    std::unique_ptr<TQInstanceGroups> m_instanceGroups;
    // No scene, light, animation or highway services exist yet to act on
    // pooled and registered entities.
    std::unique_ptr<ITQEntityServices> m_entityServices;
    std::unique_ptr<TQEntityPools> m_pools;
    // The minigames' port, installed while the service is up.
    std::unique_ptr<TQSessionMinigameServices> m_minigameServices;
    std::unique_ptr<TQSessionBombDefuserWorld> m_bombDefuserWorld;
    std::unique_ptr<TQSessionSuperSliderWorld> m_superSliderWorld;
    std::unique_ptr<TQSessionRegistries> m_registries;
    std::unique_ptr<TQSessionWorldTexts> m_worldTexts;
    std::unique_ptr<TQSessionRenderFrame> m_renderFrame;
    std::unique_ptr<TQSessionClipFadeScenes> m_clipFadeScenes;
    void TickClipFade();
    // Makes the render frame once (false until the render service can).
    bool CreateRenderFrame();
    // The session made the five detection hosts (and so destroys them).
    bool m_hostsCreated = false;
    // The inputs ask their neighbours through the session's answers.
    std::unique_ptr<TQSessionInputServices> m_inputServices;
    std::unique_ptr<TQPlayerInputs> m_playerInputs;
    // The games' note queries ask the detection hosts through it.
    std::unique_ptr<TQHostDetectionView> m_detectionView;
    // The tone manager and its adapters, for the service's whole life.
    std::unique_ptr<TQToneSystem> m_tones;

    // The guitar input selection and its answers.
    std::unique_ptr<TQSessionInputSelection> m_selectionServices;
    std::unique_ptr<TQGuitarInputSelection> m_inputSelection;
    // Follows the inputs' start and reset requests, then steps the selection.
    void StepInputSelection();

    // ---- Profile saves.
    std::unique_ptr<TQProfileSaveSlots> m_profileSaves;
    uint32_t m_saveCountdown = 0;  // frames to the autosave; 0: none waits
    bool m_menuInitialized = false;
    // The pending autosave written at shutdown, once.
    void SavePendingAtShutdown();

    // ---- Songs, previews and audio parameters.
    bool m_songsRegistered = false;
    std::unique_ptr<TQSessionPreviewServices> m_previewServices;
    std::unique_ptr<TQSongPreview> m_preview;
    std::unique_ptr<TQAudioParameterRamps> m_ramps;
    std::vector<tun::EntityID> m_listedEntities;  // UpdateListedEntities' list

    // ---- Asset loads and texts.
    struct WorldLoad {
        tov::utf8string urn;  // empty: any
        tov::utf8string tag;  // the requested path; empty: any
        AssetLoadCompletion completion = nullptr;
        uint32_t userValue = 0;
    };
    std::vector<WorldLoad> m_worldLoads;
    tov::SmartPointer<TQLocalization> m_localization;
};
