// The reload manager: services that hold assets in memory register a
// handler per asset tag; when the asset server reports a changed asset (the
// locator re-posts its change notice on the asset change category), every
// handler registered under one of the asset's tags is told its URN and tag
// list. Main thread, like the message service that delivers the notices.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tov/Assets/AssetID.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {

class AssetLocatorResponse;
class Category;
class MessageService;

// What a service implements to hear of its changed assets.
class IReloadHandler {
public:
    virtual ~IReloadHandler() = default;
    // `urn` is the changed asset's id, `tags` its tag list
    // ("urn:<tag>:...:<name>").
    virtual void OnAssetChanged(const utf8string& urn, const utf8string& tags) = 0;
};

class ReloadManager : public ISystemService {
    TOV_DECLARE_CLASS(ReloadManager, kReloadManagerClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 2125;

    ReloadManager();
    ~ReloadManager() override;
    ReloadManager(const ReloadManager&) = delete;
    ReloadManager& operator=(const ReloadManager&) = delete;

    int32_t OnPreInit() override;
    int32_t OnTick() override { return kStepPending; }
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "Reload Manager"; }

    // Once per tag and handler: false for an empty tag, a null handler or a
    // pair already registered. The handler is not owned; it unregisters
    // before it goes.
    bool RegisterHandler(const utf8string& tag, IReloadHandler* handler);
    // False when the pair was not registered.
    bool UnregisterHandler(const utf8string& tag, IReloadHandler* handler);
    size_t GetHandlerCount() const;

    // Calls, for each changed asset of the notice, the handlers of every
    // tag in its tag list (each handler once per asset).
    void HandleAssetChangeNotice(AssetLocatorResponse* notice, const Category& category);
    // The tags of a tag list "urn:<tag>:...:<name>": the texts between the
    // "urn" prefix and the name.
    static std::vector<utf8string> SplitTags(const utf8string& tags);

private:
    bool IsRegisteredAnywhere(const IReloadHandler* handler) const;

    std::map<utf8string, std::vector<IReloadHandler*>> m_handlers;
    MessageService* m_messages = nullptr;
};

}  // namespace tov
