// The application object: itself a service, it owns the one service manager
// and the process logger, and its Init creates and registers every service
// of the running system in a fixed order (MainService.cpp, "Init").
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/sync/NamedEvent.h"
#include "platform/window/WindowTypes.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Platform/IPlatformApplication.h"
#include "tov/Services/ISystemService.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/utf8string.h"

class IDatabaseEnvironment;
class InputEventLog;
namespace tov {
class AssetLocatorService;
class IConfigManager;
}

class MainService : public tov::ISystemService, public tov::IPlatformApplication {
    TOV_DECLARE_CLASS(MainService, 0x01000600)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The run-mode flag the application sets once its first services are in.
    static constexpr uint32_t kApplicationFlag = 1;

    // How one service is created: kept per class id, consulted before the
    // service is made. Nothing fills the map in the game; tests do.
    struct ServiceSetting {
        bool enabled = true;    // false: the service is not created
        int32_t priority = -1;  // -1: the service's own priority
    };

    // Installs FVLogger as the process logger, creates the service manager
    // and becomes the current application.
    MainService();
    ~MainService() override;
    MainService(const MainService&) = delete;
    MainService& operator=(const MainService&) = delete;

    // The current application, or null (main thread).
    static MainService* GetCurrent();

    // Creates and registers the services. The argument vector is the
    // configuration manager's command-line source and must outlive it.
    // False only without a service manager or when called twice.
    virtual bool Init(win32::ModuleHandle instance, win32::ModuleHandle previousInstance,
                      int32_t argumentCount, const char* const* arguments);
    // Releases the service manager, which in turn releases its reference to
    // every service, this one included: the two hold each other until then.
    // Then the JSON library's tables go.
    virtual void Shutdown();
    // The asset locator's platform variant.
    virtual tov::utf8string GetRendererTag() const { return "urn:Generic"; }
    // The game's own script modules and built-in models.
    virtual void RegisterLuaModules();
    // The render service (the renderer's or the stand-in) and the
    // scene-graph service; false for an unknown "Headless.Renderer".
    bool RegisterRenderServices(tov::IConfigManager* config);

    const char* GetDisplayName() const override { return "Unknown_Service"; }

    tov::ServiceManager* GetServiceManager() const { return m_serviceManager.Get(); }

    // Takes the first free instance number n of "<base>_<n>", counting from
    // 1, and holds its marker until the application goes.
    bool MakeInstanceMarker(const char* baseName);
    int32_t GetInstanceNumber() const { return m_instanceNumber; }
    const tov::utf8string& GetInstanceName() const { return m_instanceName; }

    void SetServiceSetting(tov::ClassID id, const ServiceSetting& setting);
    // The class ids of the services Init registered, in registration order.
    const std::vector<tov::ClassID>& GetRegistrationOrder() const { return m_registrationOrder; }

    // The focus handler: the window service reports activation changes here.
    void HandleFocus(bool active) override;
    // The window's quit message: the manager shuts the program down.
    void RequestQuit() override;
    bool HasFocus() const { return m_hasFocus; }

protected:
    // Registers a service made by the caller under its class id and the
    // priority its settings give (the service's own when there is none) and
    // logs it; a refusal is logged and Init goes on. A disabled service is
    // not made at all: see CreateService.
    bool RegisterService(tov::ClassID id, tov::ISystemService* service, int32_t defaultPriority,
                         bool useSettings);
    // False when the settings say the service is not to be made.
    bool IsServiceEnabled(tov::ClassID id, bool useSettings) const;

private:
    // Called by the asset locator each time it has loaded its metadata.
    static void OnAssetMetadataLoaded(tov::AssetLocatorService* locator, void* user);

    tov::SmartPointer<tov::ServiceManager> m_serviceManager;
    win32::EventHandle m_instanceMarker = win32::kNoEvent;
    int32_t m_instanceNumber = 0;
    tov::utf8string m_instanceName;
    std::map<tov::ClassID, ServiceSetting> m_serviceSettings;
    std::vector<tov::ClassID> m_registrationOrder;
    bool m_initialised = false;
    bool m_commandLineSettings = false;  // they stand above the settings file's
    bool m_hasFocus = true;
    // The JSON library's tables were started by Init.
    bool m_jsonStarted = false;
    // The database's view of the session; outlives the database service.
    std::unique_ptr<IDatabaseEnvironment> m_databaseEnvironment;

protected:
    // With "InputService.LogEvents": the input service's events in the log.
    tov::SmartPointer<InputEventLog> m_inputLog;
};
