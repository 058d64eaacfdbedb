// The application object: the services it registers, in order and at their
// priorities, the settings that leave services out, the renderer tag, the
// instance numbers and the frame limit of the program's command line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Application/Win32/headless/HeadlessRenderService.h"
#include "Application/Win32/run/FrameLimitService.h"
#include "Application/Win32/session/animation/SessionAnimationService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/standins/HeadlessFlowService.h"
#include "Application/Win32/startup/MainService_Win32.h"
#include "game/presentation/cameras/Camera.h"
#include "game/presentation/cameras/CameraBackground.h"
#include "game/presentation/cameras/CameraBot.h"
#include "game/presentation/cameras/CameraDebug.h"
#include "game/presentation/cameras/CameraService.h"
#include "game/presentation/cameras/CameraSession.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "runtime/tiv/render/VisualQuality.h"
#include "runtime/tun/Entities/BuiltinModel.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "platform/sync/NamedEvent.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/WindowClass.h"

namespace {

// The markers of these tests live in a folder of their own, so copies of
// the program running elsewhere on the machine do not change the numbers.
class MarkerFolder {
public:
    MarkerFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fv-markers-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
        win32::SetNamedObjectFolder(path_.c_str());
    }
    ~MarkerFolder() {
        win32::SetNamedObjectFolder(nullptr);
        std::filesystem::remove_all(path_);
    }

private:
    std::string path_;
};

bool InitApplication(MainService* application, std::vector<const char*> arguments = {}) {
    arguments.insert(arguments.begin(), "fretvault");
    // The vector must outlive the configuration manager's source: keep it.
    static std::vector<std::vector<const char*>> kept;
    kept.push_back(arguments);
    return application->Init(win32::GetModuleHandleA(nullptr), {},
                             static_cast<int32_t>(kept.back().size()), kept.back().data());
}

TEST(MainService, RegistersTheServicesInOrderAtTheirPriorities) {
    MarkerFolder markers;
    tov::SmartPointer<MainService> application(new MainService_Win32());
    tov::ServiceManager* manager = application->GetServiceManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(application->GetManager(), manager);
    EXPECT_EQ(MainService::GetCurrent(), application.Get());
    ASSERT_TRUE(InitApplication(application));

    struct Expected {
        tov::ClassID id;
        int32_t priority;
    };
    const Expected expected[] = {
        {0x07000005, 8000},  // configuration manager
        {0x07000003, 6000},  // message service
        {0x0700000E, 2110},  // asset locator
        {0x07000013, 2125},  // reload manager
        {0x07000023, 900},   // asset factory manager
        {0x01000600, 2000},  // the application
        {0x07001000, 5450},  // entity manager
        {0x07001002, 5500},  // scheduler
        {0x07001001, 2300},  // flat-model manager
        {0x07001004, 2200},  // entity loader
        {0x0100FFF1, 2000},  // sound engine
        {0x01000506, 2000},  // audio service (through the sound engine)
        {0x01000607, 1000},  // music service
        {0x0100FFF3, 950},   // the headless flow, following the scripts' game
        {0x0100060F, 2000},  // database
        {0x01000614, 2000},  // the minigames' background boards
        {0x0100060D, 2000},  // the online service, right before the platform
        {0x01000616, 2000},  // the online platform
        {0x01000615, 1480},  // light service stand-in
        {0x07002001, 1000},  // render service stand-in
        {0x07002000, 1500},  // scene-graph service
        {0x07002002, 4000},  // camera service
        {0x01000608, 2000},  // the stage cameras
        {0x0700200E, 1800},  // animation service stand-in
        {0x00A13100, 1150},  // the Flash UI service
        {0x0700000C, 4500},  // input service
        {0x0700001A, 6500},  // platform service with the window
        {0x0100060E, 2000},  // profile service
        {0x01000613, 2000},  // downloadable content
    };
    const std::vector<tov::ClassID>& order = application->GetRegistrationOrder();
    ASSERT_EQ(order.size(), std::size(expected));
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(order[i], expected[i].id);
        const tov::ServiceRecord* record = manager->FindServiceRecord(expected[i].id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->priority, expected[i].priority);
    }
    EXPECT_EQ(manager->GetSystemServiceAs<MainService>(), application.Get());
    EXPECT_EQ(application->GetClassID(), 0x01000601u);
    EXPECT_STREQ(application->GetDisplayName(), "MainService_Win32");
    EXPECT_TRUE(manager->TestFlags(MainService::kApplicationFlag));
    // No post-effects service without the setting.
    EXPECT_EQ(manager->GetSystemService(0x01009816), nullptr);
    // A second initialisation is refused rather than registering twice.
    EXPECT_FALSE(InitApplication(application));
    EXPECT_EQ(application->GetRefCount(), 2);  // ours and the manager's

    manager->ShutdownAndWait();
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    application->Shutdown();
    EXPECT_EQ(application->GetServiceManager(), nullptr);
    EXPECT_EQ(application->GetRefCount(), 1);
    application = nullptr;
    EXPECT_EQ(MainService::GetCurrent(), nullptr);
    win32::ResetCurrentThread();
}

// The stage cameras are a service of the program, their builtin models are
// known by id, and the session port they ask is installed for the
// application's lifetime.
TEST(MainService, RegistersTheStageCamerasTheirModelsAndTheirSessionPort) {
    MarkerFolder markers;
    tov::SmartPointer<MainService> application(new MainService_Win32());
    tov::ServiceManager* manager = application->GetServiceManager();
    ASSERT_TRUE(InitApplication(application));
    EXPECT_NE(manager->GetSystemServiceAs<TQCameraService>(), nullptr);
    auto* models = manager->GetSystemServiceAs<tun::FlatModelManager>();
    ASSERT_NE(models, nullptr);
    for (const tun::FlatModelID id : {TQCamera::kModelID, TQCameraBot::kModelID,
                                      TQCameraDebug::kModelID, TQCameraBackground::kModelID}) {
        SCOPED_TRACE(id);
        tov::SmartPointer<tun::IBuiltinModel> component(models->CreateBuiltinModelComponent(id));
        EXPECT_NE(component.Get(), nullptr);
    }
    ITQCameraSession* port = TQGetCameraSession();
    ASSERT_NE(port, nullptr);
    // The stand-in render service has no target to bind a view camera to.
    EXPECT_FALSE(port->HasMainRenderTarget());
    EXPECT_EQ(port->BindViewCamera(1), nullptr);

    manager->ShutdownAndWait();
    application->Shutdown();
    application = nullptr;
    EXPECT_EQ(TQGetCameraSession(), nullptr);
    win32::ResetCurrentThread();
}

TEST(MainService, SettingsLeaveServicesOutOrMoveThem) {
    MarkerFolder markers;
    tov::SmartPointer<MainService> application(new MainService());
    application->SetServiceSetting(0x07000003, {false, -1});  // no message service
    application->SetServiceSetting(0x07001001, {true, 3000});
    application->SetServiceSetting(0x07001000, {true, -1});
    // Services outside the framework steps do not consult the map.
    application->SetServiceSetting(0x0100060F, {false, -1});
    ASSERT_TRUE(InitApplication(application));
    tov::ServiceManager* manager = application->GetServiceManager();
    EXPECT_EQ(manager->GetSystemService(0x07000003), nullptr);
    EXPECT_EQ(manager->FindServiceRecord(0x07001001)->priority, 3000);
    EXPECT_EQ(manager->FindServiceRecord(0x07001000)->priority, 5450);
    EXPECT_NE(manager->GetSystemService(0x0100060F), nullptr);
    EXPECT_EQ(manager->GetSystemService(0x0700001A), nullptr);  // the base makes no window
    application->Shutdown();
}

TEST(MainService, RendererTagFollowsTheD3D10Setting) {
    struct Case {
        const char* setting;
        const char* tag;
    };
    const Case cases[] = {
        {nullptr, "urn:DX9"},
        {"Renderer.Win32.VSync=1", "urn:DX9"},
        {"Renderer.Win32.UseD3D10Renderer=true", "urn:D3D10"},
        {"Renderer.Win32.UseD3D10Renderer=1", "urn:D3D10"},
        {"Renderer.Win32.UseD3D10Renderer=false", "urn:DX9"},
        {"Renderer.Win32.UseD3D10Renderer=maybe", "urn:DX9"},
    };
    MarkerFolder markers;
    for (const Case& row : cases) {
        SCOPED_TRACE(row.setting != nullptr ? row.setting : "(none)");
        tov::SmartPointer<MainService> application(new MainService_Win32());
        // Before Init there is no configuration to read.
        EXPECT_EQ(application->GetRendererTag(), "urn:DX9");
        std::vector<const char*> arguments;
        if (row.setting != nullptr) arguments.push_back(row.setting);
        ASSERT_TRUE(InitApplication(application, arguments));
        EXPECT_EQ(application->GetRendererTag(), row.tag);
        application->Shutdown();
    }
    tov::SmartPointer<MainService> generic(new MainService());
    EXPECT_EQ(generic->GetRendererTag(), "urn:Generic");
    win32::ResetCurrentThread();
}

TEST(MainService, RunningCopiesTakeTheNextInstanceNumber) {
    MarkerFolder markers;
    tov::SmartPointer<MainService> first(new MainService());
    tov::SmartPointer<MainService> second(new MainService());
    ASSERT_TRUE(InitApplication(first));
    ASSERT_TRUE(InitApplication(second));
    EXPECT_EQ(first->GetInstanceNumber(), 1);
    EXPECT_EQ(second->GetInstanceNumber(), 2);
    EXPECT_EQ(first->GetInstanceName(), "Fretvault_1");
    EXPECT_STREQ(second->GetServiceManager()->GetApplicationName(), "Fretvault_2");
    first->Shutdown();
    second->Shutdown();
    // The first copy's number is free once it has gone.
    first = nullptr;
    tov::SmartPointer<MainService> third(new MainService());
    EXPECT_TRUE(third->MakeInstanceMarker("Fretvault"));
    EXPECT_EQ(third->GetInstanceNumber(), 1);
}

TEST(MainService, ThePostEffectsServiceIsMadeOnlyWhenTheSettingAsks) {
    for (const char* setting : {"PostEffect.PostEffect=true", "PostEffect.PostEffect=false", ""}) {
        SCOPED_TRACE(setting);
        MarkerFolder markers;
        tov::SmartPointer<MainService> application(new MainService());
        std::vector<const char*> settings;
        if (setting[0] != '\0') settings.push_back(setting);
        ASSERT_TRUE(InitApplication(application, settings));
        const bool wanted = std::string(setting) == "PostEffect.PostEffect=true";
        EXPECT_EQ(application->GetServiceManager()->GetSystemService(0x01009816) != nullptr, wanted);
        application->Shutdown();
    }
}

// The visual quality's presentation switches reach the post effects' depth
// effects and crowd depth once the application has started.
TEST(MainService, TheVisualQualitySwitchesTheDepthEffectsAndCrowdDepth) {
    MarkerFolder markers;
    tov::SmartPointer<MainService> application(new MainService());
    ASSERT_TRUE(InitApplication(application, {}));
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        visual_quality::SetPresentationSwitches(on);
        EXPECT_EQ(PostEffectTargets::AreDepthEffectsEnabled(), on);
        EXPECT_EQ(PostEffectTargets::IsCrowdDepthEnabled(), on);
    }
    application->Shutdown();
}

TEST(MainService, ForwardsFocusAndQuitToTheSessionAndStartsTheHeadlessFlowOnRequest) {
    MarkerFolder markers;
    tov::SmartPointer<MainService> application(new MainService_Win32());
    ASSERT_TRUE(InitApplication(application, {"Headless.Game=TQGame_Tuner"}));
    tov::ServiceManager* manager = application->GetServiceManager();
    TQMusicService* session = TQMusicService::GetSession();
    ASSERT_NE(session, nullptr);
    EXPECT_NE(manager->GetSystemService(HeadlessFlowService::kClassID), nullptr);
    application->HandleFocus(false);
    EXPECT_FALSE(session->HasAudioFocus());
    application->HandleFocus(true);
    EXPECT_TRUE(session->HasAudioFocus());
    application->RequestQuit();
    EXPECT_TRUE(manager->IsQuitRequested());
    application->Shutdown();
    EXPECT_EQ(TQMusicService::GetSession(), nullptr);
}

TEST(FrameLimitService, RunEndsCleanlyAfterTheGivenFrames) {
    MarkerFolder markers;
    for (uint32_t limit : {1u, 2u, 5u}) {
        SCOPED_TRACE(limit);
        tov::SmartPointer<MainService> application(new MainService());
        tov::ServiceManager* manager = application->GetServiceManager();
        ASSERT_TRUE(InitApplication(application));
        manager->ApplySleepSettings("-1", nullptr);
        tov::SmartPointer<FrameLimitService> limiter(new FrameLimitService(limit));
        ASSERT_EQ(manager->RegisterSystemServiceDefault(FrameLimitService::kClassID, limiter), 2);
        manager->Run();
        EXPECT_EQ(limiter->GetFrameCount(), limit);
        EXPECT_EQ(manager->GetSystemServiceState(MainService::kClassID), tov::kServiceShutDown);
        EXPECT_EQ(manager->GetSystemServiceState(FrameLimitService::kClassID),
                  tov::kServiceShutDown);
        EXPECT_FALSE(manager->HasFailure());
        application->Shutdown();
    }
}

TEST(HeadlessStandIns, RenderDrawsAFramePerTickAndKeepsTheGameFrame) {
    tov::SmartPointer<HeadlessRenderService> render(new HeadlessRenderService());
    EXPECT_FALSE(render->HasRenderer());
    EXPECT_EQ(render->OnInit(), tov::kStepComplete);
    EXPECT_TRUE(render->HasRenderer());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(render->OnTick(), tov::kStepPending);
    EXPECT_EQ(render->GetDisplayedFrameCount(), 3u);
    // Any counted object stands for the game's frame.
    tov::SmartPointer<SessionAnimationService> frame(new SessionAnimationService());
    render->SetGameRenderFrame(frame);
    EXPECT_EQ(frame->GetRefCount(), 2);
    EXPECT_EQ(render->OnShutdown(), tov::kStepComplete);
    EXPECT_EQ(frame->GetRefCount(), 1);
    EXPECT_FALSE(render->HasRenderer());

    // The program's animation service answers the framework's and the
    // session's seams; an entity it does not know has no actor.
    tov::SmartPointer<SessionAnimationService> animation(new SessionAnimationService());
    tov::ISystemService* asService = animation;
    EXPECT_NE(dynamic_cast<tun::IAnimationService*>(asService), nullptr);
    EXPECT_NE(dynamic_cast<ISessionAnimation*>(asService), nullptr);
    EXPECT_EQ(animation->GetPriority(), 1800);
    EXPECT_EQ(animation->GetActorAnimation(7), nullptr);
    EXPECT_EQ(animation->GetActorManager(7), nullptr);
    EXPECT_FALSE(animation->DeactivateSequence(7, 1, 0.0f));
}

}  // namespace
