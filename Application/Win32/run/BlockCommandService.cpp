// The command-line block load.
#include "Application/Win32/run/BlockCommandService.h"

#include <cstdio>

#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(BlockCommandService, tov::ISystemService)

namespace {

const tov::MessageHandler<tun::EntityLoadResult, BlockCommandService> s_blockCommandResult(
    tun::EntityLoadResult::kClassID, &BlockCommandService::OnResult);

const char* CodeMeaning(int32_t code) {
    switch (code) {
        case tun::kBlockCreationStarted:
            return "creation started";
        case tun::kBlockCreated:
            return "every entity made";
        case tun::kBlockAlreadyLoaded:
            return "already loaded";
        case tun::kBlockAllAdded:
            return "every entity added";
        case tun::kBlockLoadCancelled:
            return "cancelled";
        case tun::kBlockUnloadRequested:
            return "unload asked";
        case tun::kBlockUnloaded:
            return "unloaded";
        case tun::kBlockServicesMissing:
            return "services missing";
        case tun::kBlockFileNotLoaded:
            return "block file not loaded";
        case tun::kBlockCreationFailed:
            return "not readable XML";
        default:
            return "?";
    }
}

}  // namespace

BlockCommandService::BlockCommandService(const char* blockName)
    : m_key(blockName != nullptr ? blockName : "", 0) {
    m_priority = kPriority;
}

int32_t BlockCommandService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    const int32_t state = services->GetSystemServiceState(tun::EntityLoaderService::kClassID);
    if (state == 0) return tov::kStepFailed;
    if (state < tov::kServiceInitialized) return tov::kStepPending;
    auto* messages = services->GetSystemServiceAs<tov::MessageService>();
    auto* loader = services->GetSystemServiceAs<tun::EntityLoaderService>();
    if (messages == nullptr || loader == nullptr) return tov::kStepFailed;
    messages->Subscribe(this, &kReportCategory, 0, false);
    m_subscribed = true;
    tun::BlockLoadParameters parameters;
    parameters.category = kReportCategory;
    TOV_LOG(tov::kLogLvl0, "block %s: load requested", m_key.asset.urn.c_str());
    return loader->LoadBlock(m_key, parameters) == 1 ? tov::kStepComplete : tov::kStepFailed;
}

int32_t BlockCommandService::OnShutdown() {
    tov::ServiceManager* services = GetManager();
    auto* messages =
        services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (messages != nullptr && m_subscribed) messages->Unsubscribe(this, &kReportCategory, false);
    m_subscribed = false;
    return tov::kStepComplete;
}

void BlockCommandService::OnResult(tun::EntityLoadResult* result, const tov::Category&) {
    if (result == nullptr || !(result->GetKey() == m_key)) return;
    const int32_t code = result->GetCode();
    if (m_codeCount < sizeof(m_codes) / sizeof(m_codes[0])) m_codes[m_codeCount++] = code;
    TOV_LOG(tov::kLogLvl0, "block %s: code %d (%s)", m_key.asset.urn.c_str(), code,
            CodeMeaning(code));
    if (code == tun::kBlockAllAdded || code == tun::kBlockAlreadyLoaded) LogEntities();
    // The block the command asked for is not there: the run did not do what
    // it was asked, and says so whatever the log's destinations.
    if (code == tun::kBlockServicesMissing || code == tun::kBlockFileNotLoaded ||
        code == tun::kBlockCreationFailed || code == tun::kBlockLoadCancelled) {
        std::fprintf(stderr, "fretvault: --load-block %s: %s\n", m_key.asset.urn.c_str(),
                     CodeMeaning(code));
        m_failed = true;
    }
}

int32_t BlockCommandService::OnTick() {
    return m_failed ? tov::kStepFailed : tov::kStepPending;
}

void BlockCommandService::LogEntities() {
    tov::ServiceManager* services = GetManager();
    auto* loader =
        services != nullptr ? services->GetSystemServiceAs<tun::EntityLoaderService>() : nullptr;
    auto* entities =
        services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    const tun::EntityIDSet* ids = loader != nullptr ? loader->GetLoadedEntities(m_key) : nullptr;
    if (ids == nullptr || entities == nullptr) return;
    for (tun::EntityID id : *ids) {
        tun::Entity* entity = entities->LookupEntity(id);
        if (entity == nullptr) continue;
        TOV_LOG(tov::kLogLvl0, "block %s: entity 0x%016llX %s data id %s", m_key.asset.urn.c_str(),
                static_cast<unsigned long long>(id),
                entity->GetModel() != nullptr ? entity->GetModel()->GetName().c_str() : "?",
                entity->GetDataID().ToString().c_str());
    }
    TOV_LOG(tov::kLogLvl0, "block %s: %zu entities built", m_key.asset.urn.c_str(), ids->size());
    std::printf("block %s: %zu entities built\n", m_key.asset.urn.c_str(), ids->size());
    std::fflush(stdout);
}
