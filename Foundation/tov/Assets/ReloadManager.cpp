// Handing the asset server's change notices to the services of each tag.
#include "tov/Assets/ReloadManager.h"

#include <algorithm>

#include "tov/Assets/AssetLocatorMessages.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

namespace tov {

// Tells registered handlers which assets have changed. OnPreInit subscribes to the change
// category, and each notice that arrives is taken apart by location: the tag URN is split into
// tags, the tags select handlers from m_handlers, and each selected handler is called once per
// location. Handlers are kept as plain pointers, so they must unregister before they are
// destroyed.
TOV_IMPLEMENT_CLASS(ReloadManager, ISystemService)

namespace {

const AssetMessageHandler<AssetLocatorResponse, ReloadManager> s_changeNotice(
    kAssetChangeNoticeType, &ReloadManager::HandleAssetChangeNotice);

}  // namespace

ReloadManager::ReloadManager() { m_priority = kPriority; }

ReloadManager::~ReloadManager() = default;

int32_t ReloadManager::OnPreInit() {
    if (m_manager == nullptr) return kStepFailed;
    m_messages = m_manager->GetSystemServiceAs<MessageService>();
    if (m_messages == nullptr) return kStepFailed;
    m_messages->Subscribe(this, &kAssetChangeCategory, 0, false);
    return kPreInitSucceeded;
}

int32_t ReloadManager::OnShutdown() {
    // The message service is still null when OnPreInit failed or never ran, and then there is no
    // subscription to undo.
    if (m_messages != nullptr) m_messages->Unsubscribe(this, &kAssetChangeCategory, false);
    m_messages = nullptr;
    m_handlers.clear();
    return kStepComplete;
}

bool ReloadManager::RegisterHandler(const utf8string& tag, IReloadHandler* handler) {
    if (tag.empty() || handler == nullptr) return false;
    std::vector<IReloadHandler*>& handlers = m_handlers[tag];
    // The same handler is refused twice under one tag but may be registered under several.
    if (std::find(handlers.begin(), handlers.end(), handler) != handlers.end()) return false;
    handlers.push_back(handler);
    return true;
}

bool ReloadManager::UnregisterHandler(const utf8string& tag, IReloadHandler* handler) {
    auto found = m_handlers.find(tag);
    if (found == m_handlers.end()) return false;
    std::vector<IReloadHandler*>& handlers = found->second;
    auto at = std::find(handlers.begin(), handlers.end(), handler);
    if (at == handlers.end()) return false;
    handlers.erase(at);
    // Dropping the empty list keeps the rule that a tag in the map has at least one handler. The
    // reference handlers is dead after this.
    if (handlers.empty()) m_handlers.erase(found);
    return true;
}

size_t ReloadManager::GetHandlerCount() const {
    size_t count = 0;
    // Counts registrations, so a handler under two tags counts twice.
    for (const auto& [tag, handlers] : m_handlers) count += handlers.size();
    return count;
}

bool ReloadManager::IsRegisteredAnywhere(const IReloadHandler* handler) const {
    for (const auto& [tag, handlers] : m_handlers)
        if (std::find(handlers.begin(), handlers.end(), handler) != handlers.end()) return true;
    return false;
}

std::vector<utf8string> ReloadManager::SplitTags(const utf8string& tags) {
    std::vector<utf8string> parts;
    const std::string text = tags.c_str();
    size_t start = 0;
    // The test is <= so that text ending in a colon still yields its empty last part.
    while (start <= text.size()) {
        const size_t colon = text.find(':', start);
        const size_t end = colon == std::string::npos ? text.size() : colon;
        parts.emplace_back(text.substr(start, end - start).c_str());
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // The first part is the "urn" prefix, the last the asset's name.
    if (parts.size() < 3 || parts.front() != "urn") return {};
    // "urn:a:b:name" gives "a" and "b"; "urn:name" has only two parts and was already answered
    // with an empty list.
    return std::vector<utf8string>(parts.begin() + 1, parts.end() - 1);
}

void ReloadManager::HandleAssetChangeNotice(AssetLocatorResponse* notice, const Category&) {
    if (notice == nullptr) return;
    for (const auto& [urn, location] : notice->GetLocations()) {
        // A handler may unregister while it is told: call a copy.
        std::vector<IReloadHandler*> told;
        for (const utf8string& tag : SplitTags(location.tagURN)) {
            auto found = m_handlers.find(tag);
            if (found == m_handlers.end()) continue;
            // Collects each handler once: registered under both "a" and "b", it still gets a
            // single call for "urn:a:b:name".
            for (IReloadHandler* handler : found->second)
                if (std::find(told.begin(), told.end(), handler) == told.end()) told.push_back(handler);
        }
        for (IReloadHandler* handler : told) {
            // An earlier handler in this loop may have unregistered this one, and perhaps
            // destroyed it, so the pointer is looked up by address before it is used.
            if (!IsRegisteredAnywhere(handler)) continue;
            handler->OnAssetChanged(urn, location.tagURN);
        }
    }
}

}  // namespace tov
