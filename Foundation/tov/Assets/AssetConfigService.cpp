// Reading the asset-web settings and handing them to the asset locator.
#include "tov/Assets/AssetConfigService.h"

#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorService.h"
#include "tov/Config/ConfigSection.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

// Reads the "AssetWeb" settings once at start-up and passes them on along two routes: directly to
// the locator, which is configured with the path, and as messages to whoever listens. OnInit waits
// for the configuration manager, fetches the services, reads the settings, subscribes and then
// publishes. Later configuration messages come in through the static handler and are answered by
// SendConfiguration, which also announces the service's own path. The service pointers are set in
// OnInit and cleared in OnShutdown, so the senders check them first.
TOV_IMPLEMENT_CLASS(AssetConfigService, ISystemService)

namespace {

// The value exceeds the int32_t range, so the cast makes it negative: -2147483641.
constexpr int32_t kSendQos = static_cast<int32_t>(0x80000007u);

const AssetMessageHandler<AssetConfigurationMessage, AssetConfigService>
    AssetConfigServiceHandleConfigResponse(kAssetServerConfigType,
                                           &AssetConfigService::HandleConfigResponse);

// Values "<prefix>1", "<prefix>2", ... up to the first that is empty or missing.
void ReadNumberedValues(const ConfigSection& section, const char* prefix, AssetURITextList& out) {
    // Numbering starts at 1 and a gap ends the list: with QueryTest1, QueryTest2 and QueryTest4
    // set, two values are read and the fourth is never looked up.
    for (uint32_t number = 1;; ++number) {
        const utf8string text =
            section.GetValueString(utf8string(utf8string::kFormatted, "%s%u", prefix, number));
        if (text.empty()) return;
        out.push_back(text);
    }
}

}  // namespace

AssetConfigService::AssetConfigService() {
    m_priority = kPriority;
}

AssetConfigService::~AssetConfigService() = default;

int32_t AssetConfigService::OnInit() {
    if (m_manager == nullptr) return kStepFailed;
    const int32_t configState = m_manager->GetSystemServiceState(kConfigManagerInterfaceID);
    if (configState == 0) return kStepFailed;
    // Nothing has been stored or subscribed yet, so a pending answer leaves no half-finished state
    // behind.
    if (configState == kServiceRegistered || configState == kServicePreInitialized) {
        return kStepPending;
    }

    m_messageService = m_manager->GetSystemServiceAs<MessageService>();
    m_subscriptionService =
        QueryInterfaceAs<MessageService>(m_manager->GetSystemService(kNetMessageServiceClassID));
    // Messages still arrive through the plain service when no networked one is found.
    if (m_subscriptionService == nullptr) m_subscriptionService = m_messageService;
    m_locator = m_manager->GetSystemServiceAs<AssetLocatorService>();

    ReadConfiguration();

    if (m_locator != nullptr && m_subscriptionService != nullptr) {
        m_subscriptionService->Subscribe(this, &kAssetLocatorRequestCategory, kSendQos, false);
    }
    // Passes the members as their own new values; the call is made for its effects, configuring
    // the locator and posting the path.
    SetPaths(m_path, m_rapidPath);

    if (m_messageService != nullptr) {
        // Posted even when the path is empty or there is no locator, unlike the configuration sent
        // by SetPaths.
        SmartPointer<AssetConfigurationMessage> pathMessage(
            new AssetConfigurationMessage(kAssetConfigPathType));
        pathMessage->SetText(m_path);
        m_messageService->PostNextTick(pathMessage.Get(), pathMessage->GetDestinationCategory(),
                                       false);
    }
    return kStepComplete;
}

void AssetConfigService::ReadConfiguration() {
    const IConfigManager* config = m_manager->GetSystemServiceAs<IConfigManager>();
    const ConfigSection* root = config != nullptr ? config->GetRoot() : nullptr;
    const ConfigSection* section = root != nullptr ? root->FindSection("AssetWeb") : nullptr;
    // Without the section the members keep their initial values: empty paths and no preloading.
    if (section == nullptr) return;
    m_preloadGraphs = section->IsTrue("PreloadGraphs", true);
    m_path = section->GetValueString("Path");
    m_rapidPath = section->GetValueString("RapidPath");
    // The fallback is settled here only; SetPaths stores an empty rapid path as it is given.
    if (m_rapidPath.empty()) m_rapidPath = m_path;
    ReadNumberedValues(*section, "QueryTest", m_queryTests);
    ReadNumberedValues(*section, "QTestResult", m_queryTestResults);
}

int32_t AssetConfigService::OnShutdown() {
    // The same condition as for subscribing in OnInit, tested before the pointers are cleared
    // because both are needed to unsubscribe.
    if (m_locator != nullptr && m_subscriptionService != nullptr) {
        m_subscriptionService->Unsubscribe(this, &kAssetLocatorRequestCategory, false);
    }
    m_locator = nullptr;
    m_subscriptionService = nullptr;
    m_messageService = nullptr;
    return kStepComplete;
}

void AssetConfigService::ForwardPathToAssetServer() {
    if (m_messageService == nullptr) return;
    SmartPointer<AssetConfigurationMessage> forward(
        new AssetConfigurationMessage(kAssetConfigForwardType));
    forward->SetText(m_path);
    forward->SetFlag(true);
    m_messageService->Send(forward.Get(), &kAssetServerCategory, kSendQos);
}

void AssetConfigService::SetPaths(const utf8string& path, const utf8string& rapidPath) {
    m_path = path;
    m_rapidPath = rapidPath;
    if (m_locator == nullptr || m_path.empty()) return;
    // The locator gets the path for both arguments; the rapid path is only stored. A failure
    // requests shutdown, yet the configuration is still posted.
    if (!m_locator->Configure(m_path, m_path) && m_manager != nullptr) m_manager->Shutdown(0);
    SendConfiguration(nullptr);
}

void AssetConfigService::HandleConfigResponse(AssetConfigurationMessage* message, const Category&) {
    SendConfiguration(message);
}

void AssetConfigService::SendConfiguration(AssetConfigurationMessage* received) {
    if (m_messageService == nullptr) return;
    SmartPointer<AssetConfigurationMessage> config(
        new AssetConfigurationMessage(kAssetServerConfigType));
    // An answer echoes the sender's text, not m_path, and source 1 tells it apart from the
    // service's own announcement.
    if (received != nullptr) {
        config->SetText(received->GetText());
        config->SetSource(1);
    } else {
        config->SetText(m_path);
    }
    m_messageService->PostNextTick(config.Get(), config->GetDestinationCategory(), false);
}

}  // namespace tov
