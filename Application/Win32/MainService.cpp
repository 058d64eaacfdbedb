// The application object's construction and initialisation.
#include "Application/Win32/MainService.h"

#include "Application/Win32/FVLogger.h"
#include "Application/Win32/SoundEngineService.h"
#include "audio/engine/core/SoundEngine.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONLibrary.h"
#include "platform/window/WindowClass.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/FrameworkLibrary.h"
#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Models/ModelTraits.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageService.h"
#include "tov/Platform/Win32PlatformService.h"

TOV_IMPLEMENT_CLASS(MainService, tov::ISystemService)

namespace {

constexpr const char* kGameName = "Fretvault";
constexpr uint32_t kIconResource = 109;

}  // namespace

MainService::MainService() {
    // Before anything logs, and before the manager exists; it takes over the
    // module names and filter words of any logger used until now.
    tov::SetLogger(tov::SmartPointer<FVLogger>(new FVLogger()));
    m_serviceManager = new tov::ServiceManager();
    m_priority = tov::kDefaultServicePriority;
    m_manager = m_serviceManager.Get();
}

// The logger it installed stays until the foundation's library shutdown,
// which releases it before the memory manager goes.
MainService::~MainService() = default;

void MainService::SetCommandLine(int32_t argumentCount, const char* const* arguments) {
    m_argumentCount = arguments != nullptr ? argumentCount : 0;
    m_arguments = arguments;
}

bool MainService::Init() {
    if (m_serviceManager == nullptr) return false;
    // First, so that every later service finds its settings; the manager
    // reads everything here and picks its own priority (8000).
    tov::SmartPointer<tov::ConfigManager> config(
        new tov::ConfigManager("Config.ini", m_argumentCount, m_arguments, false));
    if (m_serviceManager->RegisterSystemServiceDefault(tov::IConfigManager::kClassID, config) ==
        0) {
        return false;
    }
    // The "Log" section, when there is one, gives the logger its destinations.
    if (tov::Logger* logger = tov::GetLogger()) logger->Configure(config, nullptr);
    // The message service picks its own priority (6000) in its constructor.
    if (m_serviceManager->RegisterSystemServiceDefault(tov::MessageService::kClassID,
                                                       new tov::MessageService()) == 0) {
        return false;
    }
    // The locator registers its asset config service itself. No renderer
    // setting asks for Direct3D 10, so the platform tag is DX9; no content
    // package is mounted yet, so there are no package graphs to load.
    tov::SmartPointer<tov::AssetLocatorService> locator(
        new tov::AssetLocatorService(m_serviceManager.Get(), "urn:DX9", nullptr, nullptr));
    if (m_serviceManager->RegisterSystemServiceDefault(tov::kAssetLocatorServiceClassID, locator) ==
        0) {
        return false;
    }
    // Starts the loader thread; priority 900, idle sleep 8 ms, 16 queue nodes.
    if (m_serviceManager->RegisterSystemServiceDefault(
            tov::AssetFactoryManager::kClassID, new tov::AssetFactoryManager(16, 8, nullptr)) ==
        0) {
        return false;
    }
    // The window and its message pump, at the service's own priority (6500).
    tov::SmartPointer<tov::Win32PlatformService> platform(new tov::Win32PlatformService(
        win32::GetModuleHandleA(nullptr), 0, 0, win32::SW_SHOWNORMAL));
    platform->SetTitle(kGameName);
    platform->SetClassName(kGameName);
    platform->SetIcons(kIconResource, kIconResource);
    platform->SetApplication(this);
    if (m_serviceManager->RegisterSystemService(tov::Win32PlatformService::kClassID, platform,
                                                platform->GetPriority()) == 0) {
        return false;
    }
    if (m_serviceManager->RegisterSystemServiceDefault(kClassID, this) == 0) return false;
    // The entity framework: entities (5450), their behaviours (5500), the
    // flat models they are made from (2300) and the loader of entity sets (2200).
    tun::InitFrameworkLibrary();
    // Behaviours written in Lua run through the scheduler's Lua runtime,
    // which it initialises with itself.
    tov::SmartPointer<tun::Scheduler> scheduler(new tun::Scheduler());
    scheduler->RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, new tun::SchedulerLua());
    if (m_serviceManager->RegisterSystemServiceDefault(tun::EntityManager::kClassID,
                                                       new tun::EntityManager()) == 0 ||
        m_serviceManager->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler) == 0 ||
        m_serviceManager->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID,
                                                       new tun::FlatModelManager()) == 0 ||
        m_serviceManager->RegisterSystemServiceDefault(tun::EntityLoaderService::kClassID,
                                                       new tun::EntityLoaderService()) == 0) {
        return false;
    }
    if (m_serviceManager->RegisterSystemServiceDefault(SoundEngineService::kClassID,
                                                       new SoundEngineService()) == 0) {
        return false;
    }
    // The JSON tables exist before the first value; the database loads the
    // content folder's load lists in its initialisation.
    if (!m_jsonStarted) {
        JSONLibraryStartup();
        m_jsonStarted = true;
    }
    // Its script table goes to the Lua runtime.
    if (m_databaseEnvironment == nullptr) {
        m_databaseEnvironment.reset(
            new StandaloneDatabaseEnvironment(&tun::RegisterLuaModuleOpener));
    }
    if (m_serviceManager->RegisterSystemServiceDefault(
            DatabaseService::kClassID, new DatabaseService(m_databaseEnvironment.get())) == 0) {
        return false;
    }
    m_serviceManager->SetFlags(kApplicationFlag, true);
    return true;
}

void MainService::HandleFocus(bool active) {
    m_hasFocus = active;
    // The sound output follows the focus once the sound engine exists.
    if (active) {
        AU::RestoreAudioSink();
        TOV_LOG(tov::kLogLvl0, "AU::RestoreAudioSink WMFocusCallback");
    } else {
        AU::ReleaseAudioSink();
        TOV_LOG(tov::kLogLvl0, "AU::ReleaseAudioSink WMFocusCallback");
    }
}

void MainService::RequestQuit() {
    if (m_serviceManager != nullptr) m_serviceManager->Shutdown(0);
}

void MainService::Shutdown() {
    m_serviceManager = nullptr;
    // After the services: their components' accessor maps are no longer used.
    tun::ShutdownFrameworkLibrary();
    // After the services, and with them every JSON tree, have gone.
    if (m_jsonStarted) {
        JSONLibraryShutdown();
        m_jsonStarted = false;
    }
}
