// The application object: itself a service, it creates the one service
// manager and registers the services of the running system.
#pragma once

#include <memory>

#include "tov/Object/SmartPointer.h"
#include "tov/Platform/IPlatformApplication.h"
#include "tov/Services/ISystemService.h"
#include "tov/Services/ServiceManager.h"

class IDatabaseEnvironment;

class MainService : public tov::ISystemService, public tov::IPlatformApplication {
    TOV_DECLARE_CLASS(MainService, 0x01000600)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // The run-mode flag the application sets once its first services are in.
    static constexpr uint32_t kApplicationFlag = 1;

    MainService();
    ~MainService() override;
    MainService(const MainService&) = delete;
    MainService& operator=(const MainService&) = delete;

    const char* GetDisplayName() const override { return "MainService"; }

    // The program's arguments, which Init hands to the configuration manager
    // as its command-line source; the vector must outlive Init.
    void SetCommandLine(int32_t argumentCount, const char* const* arguments);

    // Registers the services of the running system; false when one is refused.
    virtual bool Init();
    // Releases the service manager, which in turn releases its reference to
    // every service, this one included: the two hold each other until then.
    virtual void Shutdown();

    tov::ServiceManager* GetServiceManager() const { return m_serviceManager.Get(); }

    // The focus handler: the window service reports activation changes here.
    void HandleFocus(bool active) override;
    // The window's quit message: the manager shuts the program down.
    void RequestQuit() override;
    bool HasFocus() const { return m_hasFocus; }

private:
    tov::SmartPointer<tov::ServiceManager> m_serviceManager;
    int32_t m_argumentCount = 0;
    const char* const* m_arguments = nullptr;
    bool m_hasFocus = true;
    // The JSON library's tables were started by Init.
    bool m_jsonStarted = false;
    // The database's view of the session; outlives the database service.
    std::unique_ptr<IDatabaseEnvironment> m_databaseEnvironment;
};
