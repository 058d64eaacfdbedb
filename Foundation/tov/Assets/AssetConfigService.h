// The asset-web settings of the configuration: where the metadata lives and
// whether its tag tables are read at once. Hands the path to the asset
// locator when it starts and answers configuration messages.
#pragma once

#include <cstdint>

#include "tov/Assets/AssetID.h"
#include "tov/Assets/AssetURIParser.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class AssetConfigurationMessage;
class AssetLocatorService;
class MessageService;

// Created and registered by the asset locator; initialises after the
// configuration manager and reads the section "AssetWeb" once. Main thread.
class AssetConfigService : public ISystemService {
    TOV_DECLARE_CLASS(AssetConfigService, kAssetConfigServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2140;

    AssetConfigService();
    ~AssetConfigService() override;
    AssetConfigService(const AssetConfigService&) = delete;
    AssetConfigService& operator=(const AssetConfigService&) = delete;

    // Pending until the configuration manager has initialised; failed when
    // there is none.
    int32_t OnInit() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "Asset Config Service"; }

    // Sends the path at once to the asset server (AssetConfigForward).
    virtual void ForwardPathToAssetServer();
    // Stores both; with a locator and a path, configures the locator's
    // metadata on the path (shutting the program down when that fails) and
    // posts the configuration.
    virtual void SetPaths(const utf8string& path, const utf8string& rapidPath);

    // Answers an AssetServerConfig that reached the service with its text
    // and source 1.
    void HandleConfigResponse(AssetConfigurationMessage* message, const Category& category);

    const utf8string& GetPath() const { return m_path; }
    const utf8string& GetRapidPath() const { return m_rapidPath; }
    // False until the configuration has been read.
    bool GetPreloadGraphs() const { return m_preloadGraphs; }
    // Read and kept; nothing reads them afterwards.
    const AssetURITextList& GetQueryTests() const { return m_queryTests; }
    const AssetURITextList& GetQueryTestResults() const { return m_queryTestResults; }

private:
    void ReadConfiguration();
    // Posts an AssetServerConfig for the next tick: the answer to `received`
    // (its text, source 1), or the service's path (source 0) when null.
    void SendConfiguration(AssetConfigurationMessage* received);

    utf8string m_path;
    utf8string m_rapidPath;
    bool m_preloadGraphs = false;
    AssetURITextList m_queryTests;
    AssetURITextList m_queryTestResults;
    SmartPointer<MessageService> m_messageService;
    // A networked message service when one is registered, else the message
    // service itself.
    SmartPointer<MessageService> m_subscriptionService;
    // Not counted: the locator owns this service's registration.
    AssetLocatorService* m_locator = nullptr;
};

}  // namespace tov
