// A generated asset-web store in a temporary folder, a frame-driven manager
// with the message service, the configuration and the locator, and recording
// stand-ins for a requester and an asset server.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../Support/TempFolder.h"
#include "tov/Assets/AssetConfigService.h"
#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace assettest {

// Ids of the generated assets.
extern const char* const kSong1;
extern const char* const kSong2;
extern const char* const kBass1;

std::string Text(const tov::utf8string& text);

// Records every locator answer it receives on its own response category.
class Requester : public tov::IBase {
    TOV_DECLARE_CLASS(Requester, 0xE0F40001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    struct Answer {
        std::string uri;
        uint64_t category;
        // "id=path" per location in id order.
        std::vector<std::string> locations;
        std::vector<std::string> names;
    };
    void OnResult(tov::AssetLocatorResponse* message, const tov::Category& category);
    tov::Category category = tov::AssetLocatorService::MakeResponseCategory();
    std::vector<Answer> answers;
};

// Stands in for the asset server: records what the locator sends it.
class ServerStandIn : public tov::IBase {
    TOV_DECLARE_CLASS(ServerStandIn, 0xE0F40002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnRequest(tov::AssetLocatorRequest* message, const tov::Category& category);
    void OnAnnounce(tov::AssetLocatorResponse* message, const tov::Category& category);
    void OnValue(tov::AssetServerValue* message, const tov::Category& category);
    // "<type>:<uri>" per message, in arrival order.
    std::vector<std::string> received;
    std::vector<tov::SmartPointer<tov::AssetLocatorRequest>> requests;
};

// Records the configuration messages that go past on InvalidCategory.
class ConfigListener : public tov::IBase {
    TOV_DECLARE_CLASS(ConfigListener, 0xE0F40003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnConfig(tov::AssetConfigurationMessage* message, const tov::Category& category);
    // "<type>:<text>:<source>".
    std::vector<std::string> received;
};

class FrameManager : public tov::ServiceManager {
protected:
    void SystemSleep(uint32_t) override {}
};

// A temporary folder holding the asset root "assets" with its metadata:
// Song1 and Song2 (tags DX9 and Guitar), Bass1 (tag DX9), standard tags DX9,
// Guitar and Bass, an enumeration tag list that is empty.
class AssetFolderTest : public ::TempFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The folder in the program's path form ("\tmp\fv_aloc_...\<name>").
    std::string WindowsPath(const std::string& relative) const;
    std::string NativePath(const std::string& relative) const;
    void WriteFile(const std::string& relative, const std::string& text) const;
    bool Exists(const std::string& relative) const;
    std::string ReadFile(const std::string& relative) const;
    // Writes the metadata of the three assets below "assets".
    void WriteStore() const;

    // Builds the manager with the message service, a configuration from the
    // arguments (none when `withConfig` is false) and the locator, then runs
    // frames until the locator has initialised (or failed).
    void StartServices(std::vector<std::string> settings, bool withConfig = true);
    void RunFrames(int count);
    // Posts a message on a category of the message service; it is delivered
    // at the next frame.
    void Post(tov::IMessage* message, const tov::Category& category);

    tov::AssetConfigService* ConfigService() const;

    tov::SmartPointer<FrameManager> m_manager;
    tov::SmartPointer<tov::MessageService> m_messages;
    tov::SmartPointer<tov::AssetLocatorService> m_locator;
    int m_configuredCalls = 0;
};

}  // namespace assettest
