// The application object's construction, its services and its instance
// marker.
//
// Index: construction and lifetime; Init (the services, in the order they
// are created); registration and settings; focus and quit.
#include "Application/Win32/startup/MainService.h"

#include <cstdio>
#include <string>
#include <vector>

#include "game/career/flows/TQFlowBindings.h"
#include "Application/Win32/components/GameComponents.h"
#include "Application/Win32/content/ContentMounts.h"
#include "Application/Win32/headless/HeadlessDisplayPace.h"
#include "Application/Win32/headless/HeadlessInput.h"
#include "Application/Win32/headless/HeadlessMix.h"
#include "Application/Win32/headless/HeadlessRenderDriver.h"
#include "Application/Win32/headless/HeadlessRenderService.h"
#include "Application/Win32/headless/HeadlessTone.h"
#include "Application/Win32/headless/SongPlayerAudioService.h"
#include "Application/Win32/lights/GameLightService.h"
#include "Application/Win32/run/HeadlessCommandService.h"
#include "Application/Win32/run/InputEventLog.h"
#include "Application/Win32/script/TourStageModule.h"
#include "Application/Win32/session/animation/SessionAnimationService.h"
#include "Application/Win32/session/audio/AudioSettings.h"
#include "Application/Win32/session/audio/EngineAudioService.h"
#include "Application/Win32/session/audio/SoundEngineService.h"
#include "Application/Win32/session/audio/SoundScriptModule.h"
#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionCameraPort.h"
#include "Application/Win32/session/music/SessionDatabaseEnvironment.h"
#include "Application/Win32/session/music/SessionDetectionEnvironment.h"
#include "Application/Win32/session/music/SessionMessagingHost.h"
#include "Application/Win32/session/music/SessionMinigameCamera.h"
#include "Application/Win32/session/online/SessionOnlinePort.h"
#include "Application/Win32/standins/HeadlessFlowService.h"
#include "Application/Win32/startup/FVLogger.h"
#include "Application/Win32/startup/RendererMessageLog.h"
#include "Application/Win32/startup/SettingsFile.h"
#include "Application/Win32/startup/StartUpFailure.h"
#include "audio/input/PortAudioCapture.h"
#include "audio/input/SoundInputMgr.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONLibrary.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "game/online/platform/SteamService.h"
#include "game/presentation/cameras/CameraModels.h"
#include "game/presentation/showlights/ShowLightModels.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/effects/BackgroundService.h"
#include "game/presentation/render/PostEffects.h"
#include "runtime/tiv/render/VisualQuality.h"
#include "platform/gpu/DeviceFactory.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/animation/AnimationScriptModule.h"
#include "runtime/tiv/input/InputScriptModule.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tiv/shaders/ShaderService.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/FrameworkLibrary.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/ReloadManager.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"

TOV_IMPLEMENT_CLASS(MainService, tov::ISystemService)

namespace {

constexpr const char* kGameName = "Fretvault";
// "none": the run hears nothing; its songs play on the clock.
constexpr const char* kHeadlessAudioSetting = "Headless.Audio";
constexpr const char* kHeadlessRendererSetting = "Headless.Renderer";

// The machine's capture devices, for the process's one sound-input manager.
PortAudioDeviceSource& MachineCaptureDevices() {
    static PortAudioDeviceSource s_devices;
    return s_devices;
}

// Main thread only: set by the constructor, cleared by the destructor.
MainService* s_currentApplication = nullptr;

// Every headless setting the program reads.
constexpr const char* kHeadlessSettings[] = {
    "Game",      "Arrangement", "Input",         "Input2",       "Command", "Tone",  "ToneCapture", "Report",
    "Tuner",     "FrameRate",   "Capture",     "Audio", "InputScript", "Results",
    "Renderer",  "Camera",      "CameraFar",     "ScreenShot",    "ScreenShotFrames", "ScreenShotTimes", "Mic", "StartCommand",
    "TunerSeconds", "Player",    "PlayerSeconds", "PlayerTake",  "HudLog",    "MinigameRounds", "MinigameChoice",
    "DrawShotsOnly"};

bool IsHeadlessSetting(const tov::utf8string& name) {
    for (const char* known : kHeadlessSettings)
        if (name == known) return true;
    return false;
}

// False, after a line on standard error for each, when a "Headless." setting
// is none the program reads.
bool CheckHeadlessSettings(tov::IConfigManager& config) {
    const tov::ConfigSection* root = config.GetRoot();
    const tov::ConfigSection* section = root != nullptr ? root->FindSection("Headless") : nullptr;
    if (section == nullptr) return true;
    std::vector<tov::utf8string> unknown;
    for (auto value = section->BeginValues(); value != section->EndValues(); ++value)
        if (!IsHeadlessSetting(value->first)) unknown.push_back(value->first);
    // "Headless.Option.<name>" sets a player option of any name.
    for (auto child = section->BeginSections(); child != section->EndSections(); ++child)
        if (child->first != "Option") unknown.push_back(child->first + ".*");
    tov::utf8string known;
    for (const char* setting : kHeadlessSettings) known.sprintf_append(" Headless.%s", setting);
    known.sprintf_append(" Headless.Option.<name>");
    for (const tov::utf8string& name : unknown) {
        SayStartUpFailure("unknown setting Headless.%s; the headless settings are%s", name.c_str(),
                          known.c_str());
    }
    return unknown.empty();
}

}  // namespace

//===--- Construction and lifetime ------------------------------------===//

MainService::MainService() {
    // Before anything logs, and before the manager exists; it takes over the
    // module names and filter words of any logger used until now.
    // The program installs it first of all (Main.cpp), holding the
    // start-up's entries for the configuration; otherwise it is made here.
    auto* current = dynamic_cast<FVLogger*>(tov::GetLogger());
    if (current == nullptr || !current->IsHoldingStartUpEntries())
        tov::SetLogger(tov::SmartPointer<FVLogger>(new FVLogger()));
    m_serviceManager = new tov::ServiceManager();
    m_priority = tov::kDefaultServicePriority;
    m_manager = m_serviceManager.Get();
    s_currentApplication = this;
}

// The logger it installed stays until the foundation's library shutdown,
// which releases it before the memory manager goes.
MainService::~MainService() {
    if (s_currentApplication == this) s_currentApplication = nullptr;
    TQSetCameraSession(nullptr);
    if (m_commandLineSettings) InstallCommandLineSettings(nullptr);
    m_serviceSettings.clear();
    if (m_instanceMarker != win32::kNoEvent) win32::CloseHandle(m_instanceMarker);
}

MainService* MainService::GetCurrent() {
    return s_currentApplication;
}

//===--- Init ---------------------------------------------------------===//

// Every service is made, registered under its class id and left to the
// manager, which keeps its own reference. The order is the order of
// creation; each frame the manager steps them by priority, so the
// configuration manager (8000) still goes first.
bool MainService::Init(win32::ModuleHandle /*instance*/, win32::ModuleHandle /*previousInstance*/,
                       int32_t argumentCount, const char* const* arguments) {
    if (m_serviceManager == nullptr || m_initialised) return false;
    m_initialised = true;
    tov::ServiceManager* manager = m_serviceManager.Get();

    // The marker's name tells running copies apart.
    if (MakeInstanceMarker(kGameName)) manager->SetApplicationName(m_instanceName.c_str());
    const bool marked = !m_instanceName.empty();

    // The renderer's messages go to "Videodump.txt"; one log per process.
    // The scene-graph library's shutdown takes the hook away again.
    KyRenderer::SetReportHook(&RendererMessageLog::Get());

    // First, so that every later service finds its settings.
    tov::SmartPointer<tov::ConfigManager> config;
    if (IsServiceEnabled(tov::IConfigManager::kClassID, true)) {
        config = new tov::ConfigManager("Config.ini", arguments != nullptr ? argumentCount : 0,
                                        arguments, false);
        // The "Log" section, when there is one, gives the logger its destinations.
        if (tov::Logger* logger = tov::GetLogger()) logger->Configure(config, nullptr);
        // The command line's settings reach the settings file's readers too.
        InstallCommandLineSettings(config->GetRoot());
        m_commandLineSettings = true;
        RegisterService(tov::IConfigManager::kClassID, config, config->GetPriority(), true);
    }
    if (marked) {
        TOV_LOG(tov::kLogLvl0, "instance %d (%s)", m_instanceNumber, m_instanceName.c_str());
    } else {
        TOV_LOG(tov::kLogErr2, "no instance marker: running copies cannot be told apart");
    }
    if (IsServiceEnabled(tov::MessageService::kClassID, true)) {
        tov::SmartPointer<tov::MessageService> messages(new tov::MessageService());
        RegisterService(tov::MessageService::kClassID, messages, messages->GetPriority(), true);
    }
    // The locator registers its asset config service itself.
    if (IsServiceEnabled(tov::kAssetLocatorServiceClassID, true)) {
        tov::SmartPointer<tov::AssetLocatorService> locator(new tov::AssetLocatorService(
            manager, GetRendererTag(), &MainService::OnAssetMetadataLoaded, this));
        RegisterService(tov::kAssetLocatorServiceClassID, locator, locator->GetPriority(), true);
    }
    // Hands the asset server's change notices to the services of each tag.
    if (IsServiceEnabled(tov::ReloadManager::kClassID, true)) {
        tov::SmartPointer<tov::ReloadManager> reloads(new tov::ReloadManager());
        RegisterService(tov::ReloadManager::kClassID, reloads, reloads->GetPriority(), true);
    }
    // Starts the loader thread; 16 queue nodes, idle sleep 8 ms.
    if (IsServiceEnabled(tov::AssetFactoryManager::kClassID, true)) {
        tov::SmartPointer<tov::AssetFactoryManager> factories(
            new tov::AssetFactoryManager(16, 8, nullptr));
        RegisterService(tov::AssetFactoryManager::kClassID, factories, factories->GetPriority(),
                        true);
    }
    RegisterService(kClassID, this, m_priority, true);
    // The entity framework: entities (5450), their behaviours (5500), the
    // flat models they are made from (2300) and the loader of entity sets (2200).
    tun::InitFrameworkLibrary();
    tov::SmartPointer<tun::Scheduler> scheduler;
    tov::SmartPointer<tun::FlatModelManager> models;
    if (IsServiceEnabled(tun::EntityManager::kClassID, true)) {
        tov::SmartPointer<tun::EntityManager> entities(new tun::EntityManager());
        RegisterService(tun::EntityManager::kClassID, entities, entities->GetPriority(), true);
    }
    if (IsServiceEnabled(tun::Scheduler::kClassID, true)) {
        scheduler = new tun::Scheduler();
        RegisterService(tun::Scheduler::kClassID, scheduler, scheduler->GetPriority(), true);
    }
    if (IsServiceEnabled(tun::FlatModelManager::kClassID, true)) {
        models = new tun::FlatModelManager();
        RegisterService(tun::FlatModelManager::kClassID, models, models->GetPriority(), true);
    }
    if (IsServiceEnabled(tun::EntityLoaderService::kClassID, true)) {
        tov::SmartPointer<tun::EntityLoaderService> loader(new tun::EntityLoaderService());
        RegisterService(tun::EntityLoaderService::kClassID, loader, loader->GetPriority(), true);
    }
    manager->SetFlags(kApplicationFlag, true);

    // Sound: the engine with the program, stopped at the end.
    {
        tov::SmartPointer<SoundEngineService> sound(new SoundEngineService());
        RegisterService(SoundEngineService::kClassID, sound, sound->GetPriority(), false);
    }
    // The audio service plays through the engine; a run that asks for no
    // sound ("Headless.Audio=none") hears nothing and plays its songs on the
    // clock.
    const bool silent =
        config != nullptr && config->GetValueString(kHeadlessAudioSetting) == "none";
    if (silent) {
        tov::SmartPointer<SongPlayerAudioService> audio(new SongPlayerAudioService());
        RegisterService(AudioService::kClassID, audio, audio->GetPriority(), false);
    } else {
        tov::SmartPointer<EngineAudioService> audio(new EngineAudioService());
        RegisterService(AudioService::kClassID, audio, audio->GetPriority(), false);
    }
    // Its script module opens with the Lua state.
    tun::RegisterLuaModuleOpener(&luaopen_toskSound);
    // The visual quality switches the game's depth effects and crowd depth
    // (quality 2 off, 4 and 8 on) once the render service applies it.
    visual_quality::SetPresentationSwitchesHook(&PostEffectTargets::SetQualitySwitches);
    // The post effects exist only when the settings ask for them (the
    // venue's content does); the render frame adds its steps when it finds
    // the service's manager.
    if (config != nullptr && config->IsTrue(PostEffectsService::kEnableSetting, false)) {
        tov::SmartPointer<PostEffectsService> effects(new PostEffectsService());
        RegisterService(PostEffectsService::kClassID, effects, effects->GetPriority(), false);
    }
    // A misspelt headless setting would be ignored without a word, and the
    // run would do something else than asked.
    if (config != nullptr && !CheckHeadlessSettings(*config)) return false;
    // A headless run may name a game for the stand-in of the flow scripts.
    const tov::utf8string headlessGame =
        config != nullptr ? config->GetValueString("Headless.Game") : tov::utf8string();
    const tov::utf8string headlessCommand =
        config != nullptr ? config->GetValueString("Headless.Command") : tov::utf8string();
    const tov::utf8string headlessInput =
        config != nullptr ? config->GetValueString("Headless.Input") : tov::utf8string();
    const tov::utf8string headlessInput2 =
        config != nullptr ? config->GetValueString("Headless.Input2") : tov::utf8string();
    const tov::utf8string headlessMic =
        config != nullptr ? config->GetValueString("Headless.Mic") : tov::utf8string();
    // The synthesised minigame player is the first instrument's take.
    const tov::utf8string headlessPlayer =
        config != nullptr ? config->GetValueString("Headless.Player") : tov::utf8string();
    const bool headlessTone =
        config != nullptr && !config->GetValueString(TQToneSystem::kHeadlessToneSetting).empty();
    tov::utf8string toneCapture =
        config != nullptr ? config->GetValueString(HeadlessToneService::kCaptureSetting)
                          : tov::utf8string();
    if (toneCapture.empty()) toneCapture = HeadlessToneService::kDefaultCapture;
    const tov::utf8string mixCapture =
        config != nullptr ? config->GetValueString(HeadlessMixService::kCaptureSetting)
                          : tov::utf8string();
    const bool takes = !headlessInput.empty() || !headlessInput2.empty() || !headlessMic.empty() ||
                       !headlessPlayer.empty();
    const bool stepped = !takes && !headlessTone && config != nullptr &&
                         config->GetValueString(HeadlessDisplayPace::kFrameRateSetting) == "0" &&
                         (!headlessGame.empty() || config->IsTrue("TQ.EnableAutoPlay", false));
    config = nullptr;

    // The JSON tables exist before the first value; the database loads the
    // content folder's load lists in its initialisation.
    if (!m_jsonStarted) {
        JSONLibraryStartup();
        m_jsonStarted = true;
    }
    // Its script table goes to the Lua runtime.
    if (m_databaseEnvironment == nullptr) {
        m_databaseEnvironment.reset(
            new SessionDatabaseEnvironment(&tun::RegisterLuaModuleOpener));
    }
    {
        tov::SmartPointer<TQMusicService> session(new TQMusicService());
        RegisterService(TQMusicService::kClassID, session, session->GetPriority(), false);
    }
    // The stand-in of the flow scripts plays the game a headless run names;
    // without one it follows the game the content's own scripts start.
    {
        tov::SmartPointer<HeadlessFlowService> flow(new HeadlessFlowService(headlessGame));
        RegisterService(HeadlessFlowService::kClassID, flow, flow->GetPriority(), false);
    }
    if (!headlessCommand.empty()) {
        tov::SmartPointer<HeadlessCommandService> command(
            new HeadlessCommandService(headlessCommand));
        RegisterService(HeadlessCommandService::kClassID, command, command->GetPriority(), false);
    }
    // The instruments come from cables among the machine's capture devices,
    // or from WAV files fed at the game's pace on a stepped clock.
    // What the latency reports miss is the machine's own: a value that is no
    // offset is refused rather than guessed at, as the score hangs on it.
    const TQAudioSettings audioSettings = ReadProgramAudioSettings();
    if (!audioSettings.latencyOffsetError.empty()) {
        TOV_LOG(tov::kLogErr0, "%s", audioSettings.latencyOffsetError.c_str());
        SayStartUpFailure("%s", audioSettings.latencyOffsetError.c_str());
        return false;
    }
    TQSessionDetectionEnvironment::Get().SetLatencyOffset(audioSettings.latencyOffsetMs / 1000.0);
    if (!takes) {
        SoundInputMgr::GetInstance().SetDeviceSource(&MachineCaptureDevices());
        const tov::utf8string& cable = audioSettings.instrumentDevice;
        SoundInputMgr::GetInstance().SetInstrumentDeviceName(cable.c_str());
        if (!cable.empty())
            TOV_LOG(tov::kLogLvl0, "audio input: capture devices whose name holds \"%s\" are "
                    "instrument cables (InstrumentDevice)", cable.c_str());
    } else {
        const struct {
            const char* setting;
            const tov::utf8string& path;
        } files[] = {{"Headless.Input", headlessInput},
                     {"Headless.Input2", headlessInput2},
                     {"Headless.Mic", headlessMic}};
        for (int32_t slot = 0; slot < kHeadlessInputSlots; ++slot) {
            if (files[slot].path.empty()) continue;
            tov::utf8string error;
            std::vector<std::string> notices;
            const bool installed = InstallHeadlessInput(
                files[slot].setting, files[slot].path.c_str(), slot, error, notices);
            // Said on the console too, whatever the log's destinations: a run
            // given the wrong file must say why, and one whose take was
            // changed to be played says how, as the score depends on it.
            for (const std::string& notice : notices) {
                TOV_LOG(tov::kLogErr2, "%s", notice.c_str());
                std::fprintf(stderr, "fretvault: %s\n", notice.c_str());
            }
            if (installed) continue;
            TOV_LOG(tov::kLogErr0, "%s", error.c_str());
            SayStartUpFailure("%s", error.c_str());
            return false;
        }
        // A take named on the command line keeps the slot; the flow then
        // refuses the pair.
        if (!headlessPlayer.empty() && headlessInput.empty()) {
            tov::utf8string error;
            if (!InstallHeadlessPlayerInput(0, error)) {
                TOV_LOG(tov::kLogErr0, "%s", error.c_str());
                SayStartUpFailure("%s", error.c_str());
                return false;
            }
        }
        tov::SmartPointer<HeadlessInputService> input(new HeadlessInputService());
        RegisterService(HeadlessInputService::kClassID, input, input->GetPriority(), false);
    }
    // A headless game whose display does not wait ("Headless.FrameRate=0")
    // and that has no take to step the clock: the clock steps with the
    // frames all the same, so that its song plays as fast as the frames
    // come, on one core, and scores as it would at the display's pace.
    if (stepped) {
        tov::SmartPointer<HeadlessInputService> clock(new HeadlessInputService(false));
        RegisterService(HeadlessInputService::kClassID, clock, clock->GetPriority(), false);
        TOV_LOG(tov::kLogLvl0, "headless: the display does not wait: the clock steps %u ms a frame",
                HeadlessInputService::kFrameMs);
    }
    // The instrument through its tone, rendered into a WAV file.
    if (headlessTone) {
        tov::SmartPointer<HeadlessToneService> tone(new HeadlessToneService(toneCapture));
        RegisterService(HeadlessToneService::kClassID, tone, tone->GetPriority(), false);
    } else if (!silent && (takes || stepped || !mixCapture.empty())) {
        // On the stepped clock the engine renders in step with the frames,
        // and the mix may go to a file.
        // A live run's mix goes on to the device too: the player hears it.
        const bool onDevice = !takes && !stepped;
        tov::SmartPointer<HeadlessMixService> mix(new HeadlessMixService(mixCapture, onDevice));
        RegisterService(HeadlessMixService::kClassID, mix, mix->GetPriority(), false);
    }
    {
        tov::SmartPointer<DatabaseService> database(
            new DatabaseService(m_databaseEnvironment.get()));
        RegisterService(DatabaseService::kClassID, database, database->GetPriority(), false);
    }
    // The minigames' background boards.
    {
        tov::SmartPointer<TQBackgroundService> boards(new TQBackgroundService());
        RegisterService(TQBackgroundService::kClassID, boards, boards->GetPriority(), false);
    }
    // The online service: signed-in players, leaderboard pages and their
    // cache, stacked achievements, feeds and keyboard entry, its work on
    // the "Online Task Scheduler" thread; right before the platform.
    {
        tov::SmartPointer<TQOnlineService_General> online(new TQOnlineService_General());
        online->AdoptPort(new TQSessionOnlinePort(online.Get()));
        RegisterService(TQOnlineService_General::kClassID, online, online->GetPriority(), false);
    }
    // The online platform: its user, achievements, leaderboards and the
    // cloud files where the saves go.
    // Registered here rather than through TQCreateSteamService so that it
    // takes its place in the registration order and log like the others.
    {
        tov::SmartPointer<TQSteamService_Win32> steam(new TQSteamService_Win32());
        RegisterService(TQSteamService::kClassID, steam, steam->GetPriority(), false);
    }
    // The game's light service, then the renderer's services and the
    // animations' stand-in: the session waits for these before it starts.
    {
        tov::SmartPointer<TQLightService> lights(new TQLightService());
        RegisterService(TQLightService::kClassID, lights, lights->GetPriority(), false);
        if (!RegisterRenderServices(manager->GetSystemServiceAs<tov::IConfigManager>())) return false;
        if (IsServiceEnabled(CameraService::kClassID, true)) {
            tov::SmartPointer<CameraService> cameras(new CameraService());
            RegisterService(CameraService::kClassID, cameras, cameras->GetPriority(), true);
        }
        // The stage cameras over the core cameras, answered by the session.
        if (IsServiceEnabled(TQCameraService::kClassID, true)) {
            static TQSessionCameraPort s_cameraPort;
            TQSetCameraSession(&s_cameraPort);
            tov::SmartPointer<TQCameraService> stage(new TQCameraService());
            RegisterService(TQCameraService::kClassID, stage, stage->GetPriority(), false);
        }
        // Made at start-up over the renderer's shader factory (made by the
        // renderer library's start-up); with no shader library creators
        // registered it is done in its first initialisation. A test run's
        // title step makes one when none was started here.
        if (KyShaderFactory::GetInstance() != nullptr &&
            IsServiceEnabled(ShaderService::kClassID, true)) {
            tov::SmartPointer<ShaderService> shaders(new ShaderService(true));
            RegisterService(ShaderService::kClassID, shaders, shaders->GetPriority(), true);
        }
        tov::SmartPointer<SessionAnimationService> animation(new SessionAnimationService());
        RegisterService(AnimationService::kClassID, animation, animation->GetPriority(), false);
    }
    // Behaviours written in Lua run through the scheduler's Lua runtime,
    // which it initialises with itself.
    if (scheduler != nullptr) {
        scheduler->RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, new tun::SchedulerLua());
    }
    // The game's built-in models, by name and id, once the services are in;
    // the script module follows its component factories.
    if (models != nullptr) {
        TQMusicService::RegisterBuiltinModels(*models);
        TQRegisterGameComponents(*models);
        if (!TQRegisterCameraModels(*models))
            TOV_LOG(tov::kLogErr0, "start-up: a stage camera model could not be registered");
        if (!TQRegisterMinigameCameraModel(*models))
            TOV_LOG(tov::kLogErr0, "start-up: the minigame camera model could not be registered");
        if (!TQRegisterShowLightModels(*models))
            TOV_LOG(tov::kLogErr0, "start-up: a show-light model could not be registered");
        TQNotewayMessaging::Register(*models);
        static TQSessionMessagingHost s_messagingHost;
        TQNotewayMessaging::SetHost(&s_messagingHost);
    }
    RegisterLuaModules();
    return true;
}

// The core runtime's render (1000) and scene-graph (1500) services. With
// "Headless.Renderer" ("gl", "gl-window" or "simulated") the Direct3D 9
// renderer draws on that device, set up by the headless render driver;
// without it (or with "none") the stand-in counts frames.
bool MainService::RegisterRenderServices(tov::IConfigManager* config) {
    const tov::utf8string device =
        config != nullptr ? config->GetValueString(kHeadlessRendererSetting) : tov::utf8string();
    if (device.empty() || device == "none") {
        tov::SmartPointer<HeadlessRenderService> render(new HeadlessRenderService());
        RegisterService(HeadlessRenderService::kClassID, render, render->GetPriority(), false);
    } else {
        gpu::DeviceChoice choice;
        if (!gpu::ParseDeviceKind(device.c_str(), &choice)) {
            SayStartUpFailure("%s=%s is none of none, gl, gl-window and simulated",
                              kHeadlessRendererSetting, device.c_str());
            return false;
        }
        KyDX9Direct3D::SetDeviceChoice(choice);
        tov::SmartPointer<SessionRenderService> render(new SessionRenderService());
        RegisterService(RenderService::kClassID, render, render->GetPriority(), false);
        tov::SmartPointer<HeadlessRenderDriver> driver(new HeadlessRenderDriver());
        RegisterService(HeadlessRenderDriver::kClassID, driver, driver->GetPriority(), false);
    }
    if (IsServiceEnabled(SceneGraphService::kClassID, true)) {
        tov::SmartPointer<SceneGraphService> scenes(new SceneGraphService(nullptr, nullptr, false));
        RegisterService(SceneGraphService::kClassID, scenes, scenes->GetPriority(), true);
    }
    return true;
}

// The engine's input module and the game's script module.
void MainService::RegisterLuaModules() {
    tun::RegisterLuaModuleOpener(&luaopen_tivInput);
    tun::RegisterLuaModuleOpener(&luaopen_tukAnimation);
    tun::RegisterLuaModuleOpener(&luaopen_TourStage);
}

void MainService::OnAssetMetadataLoaded(tov::AssetLocatorService* locator, void* user) {
    auto* application = static_cast<MainService*>(user);
    TOV_LOG(tov::kLogLvl1, "asset metadata loaded for %s", application->GetRendererTag().c_str());
    // The content mounts made at start-up bring their own graphs.
    LoadPendingAssetGraphs(locator);
}

//===--- Registration and settings ------------------------------------===//

bool MainService::IsServiceEnabled(tov::ClassID id, bool useSettings) const {
    if (!useSettings) return true;
    auto found = m_serviceSettings.find(id);
    return found == m_serviceSettings.end() || found->second.enabled;
}

bool MainService::RegisterService(tov::ClassID id, tov::ISystemService* service,
                                  int32_t defaultPriority, bool useSettings) {
    int32_t priority = defaultPriority;
    if (useSettings) {
        auto found = m_serviceSettings.find(id);
        if (found != m_serviceSettings.end() && found->second.priority != -1) {
            priority = found->second.priority;
        }
    }
    // The class record's name: display names are often the default one.
    const tov::ClassInfo* record = service != nullptr ? service->GetClassDesc() : nullptr;
    const char* name =
        record != nullptr && record->GetCount() > 0 ? record->GetEntry(0).name : "(none)";
    if (m_serviceManager->RegisterSystemService(id, service, priority) == 0) {
        TOV_LOG(tov::kLogErr1, "service %s (0x%08X) refused", name, id);
        return false;
    }
    TOV_LOG(tov::kLogLvl0, "service %s (0x%08X) registered at priority %d", name, id, priority);
    m_registrationOrder.push_back(id);
    return true;
}

void MainService::SetServiceSetting(tov::ClassID id, const ServiceSetting& setting) {
    m_serviceSettings[id] = setting;
}

bool MainService::MakeInstanceMarker(const char* baseName) {
    if (m_instanceMarker != win32::kNoEvent) win32::CloseHandle(m_instanceMarker);
    m_instanceMarker = win32::kNoEvent;
    m_instanceNumber = 0;
    m_instanceName.clear();
    // Each running copy holds one number; a crashed copy's number is free
    // again at once. The bound only stops a loop on a broken system.
    constexpr int32_t kMaxInstances = 1000;
    for (int32_t number = 1; number <= kMaxInstances; ++number) {
        const tov::utf8string name(tov::utf8string::kFormatted, "%s_%d", baseName, number);
        const win32::EventHandle marker = win32::CreateEventA(nullptr, false, true, name.c_str());
        if (marker == win32::kNoEvent) return false;
        if (win32::GetLastError() == win32::ERROR_ALREADY_EXISTS) {
            win32::CloseHandle(marker);
            continue;
        }
        m_instanceMarker = marker;
        m_instanceNumber = number;
        m_instanceName = name;
        return true;
    }
    return false;
}

//===--- Focus, quit and shutdown -------------------------------------===//

void MainService::HandleFocus(bool active) {
    m_hasFocus = active;
    if (TQMusicService* session = TQMusicService::GetSession()) {
        session->OnWindowFocus(active);
        return;
    }
    // The sound output follows the focus once the sound engine exists.
    SoundFollowsWindowFocus(active);
}

void MainService::RequestQuit() {
    if (TQMusicService* session = TQMusicService::GetSession()) {
        session->RequestQuit();
        return;
    }
    if (m_serviceManager != nullptr) m_serviceManager->Shutdown(0);
}

void MainService::Shutdown() {
    // The configuration goes with the manager.
    if (m_commandLineSettings) InstallCommandLineSettings(nullptr);
    m_commandLineSettings = false;
    // It observes the input service, which goes with the manager.
    if (m_inputLog != nullptr) {
        m_inputLog->Detach();
        m_inputLog = nullptr;
    }
    m_serviceManager = nullptr;
    // The cables' streams close before the libraries go.
    SoundInputMgr::GetInstance().SetDeviceSource(nullptr);
    SoundInputMgr::GetInstance().Shutdown();
    // After the services: their components' accessor maps are no longer used.
    // The components' behaviour handlers go with the session.
    TQReleaseBehaviorTables();
    TQReleaseFlowBehaviorTables();
    tun::ShutdownFrameworkLibrary();
    // After the services, and with them every JSON tree, have gone.
    if (m_jsonStarted) {
        JSONLibraryShutdown();
        m_jsonStarted = false;
    }
}
