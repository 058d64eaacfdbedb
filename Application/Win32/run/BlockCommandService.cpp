// The command-line block load.
#include "Application/Win32/run/BlockCommandService.h"

#include <cstdio>
#include <string>

#include "platform/input/InputHardware.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/World/EntityLoaderService.h"
#include "tov/Log/Log.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "tov/Services/ServiceManager.h"

// Requests the named blocks from the entity loader and follows each one until it is in or refused.
// The constructor splits the names into keys, OnInit subscribes to the report category and
// requests every key, and the loader's reports then arrive in OnResult. That method counts the
// blocks that are in, has LogEntities list their contents, and lets a waiting input script go on
// after the last. A refusal only sets m_failed there; OnTick turns it into a failed step on a
// later frame.
TOV_IMPLEMENT_CLASS(BlockCommandService, tov::ISystemService)

namespace {

// Ties the EntityLoadResult class ID to OnResult; nothing in this class calls that method itself.
const tov::MessageHandler<tun::EntityLoadResult, BlockCommandService> s_blockCommandResult(
    tun::EntityLoadResult::kClassID, &BlockCommandService::OnResult);

// Used for both the log and standard error. An unknown code gives "?", and the log prints the
// number beside it.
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

BlockCommandService::BlockCommandService(const char* blockNames) {
    m_priority = kPriority;
    // Null is treated as an empty list. The loop adds a key before it tests for the end, so m_keys
    // always holds at least one.
    const std::string names = blockNames != nullptr ? blockNames : "";
    size_t begin = 0;
    for (;;) {
        const size_t comma = names.find(',', begin);
        // For "menus,world" the first comma is at 5, giving "menus"; begin becomes 6 and no comma
        // is left, so the oversized count takes the rest, "world". Spaces are kept, and an empty
        // piece becomes a key too.
        m_keys.emplace_back(names.substr(begin, comma - begin).c_str(), 0);
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
}

int32_t BlockCommandService::OnInit() {
    tov::ServiceManager* services = GetManager();
    if (services == nullptr) return tov::kStepFailed;
    const int32_t state = services->GetSystemServiceState(tun::EntityLoaderService::kClassID);
    // State 0 fails the start at once, while a loader that is still starting only makes this step
    // pending.
    if (state == 0) return tov::kStepFailed;
    if (state < tov::kServiceInitialized) return tov::kStepPending;
    auto* messages = services->GetSystemServiceAs<tov::MessageService>();
    auto* loader = services->GetSystemServiceAs<tun::EntityLoaderService>();
    if (messages == nullptr || loader == nullptr) return tov::kStepFailed;
    // Subscribing comes before the first LoadBlock, so a report sent during that call is not
    // missed.
    messages->Subscribe(this, &kReportCategory, 0, false);
    m_subscribed = true;
    tun::BlockLoadParameters parameters;
    parameters.category = kReportCategory;
    for (const tun::EntitySetKey& key : m_keys) {
        TOV_LOG(tov::kLogLvl0, "block %s: load requested", key.asset.urn.c_str());
        // The first request that does not return 1 fails the start; blocks requested before it are
        // not cancelled here.
        if (loader->LoadBlock(key, parameters) != 1) return tov::kStepFailed;
    }
    return tov::kStepComplete;
}

int32_t BlockCommandService::OnShutdown() {
    tov::ServiceManager* services = GetManager();
    auto* messages =
        services != nullptr ? services->GetSystemServiceAs<tov::MessageService>() : nullptr;
    // m_subscribed keeps this from undoing a subscription that OnInit never reached.
    if (messages != nullptr && m_subscribed) messages->Unsubscribe(this, &kReportCategory, false);
    m_subscribed = false;
    return tov::kStepComplete;
}

void BlockCommandService::OnResult(tun::EntityLoadResult* result, const tov::Category&) {
    const tun::EntitySetKey* asked = nullptr;
    for (const tun::EntitySetKey& each : m_keys)
        if (result != nullptr && result->GetKey() == each) asked = &each;
    // Reports without a result, or about a block that was not on the list, are ignored. The
    // pointer into m_keys stays valid because the list does not change after construction.
    if (asked == nullptr) return;
    const tun::EntitySetKey& key = *asked;
    const int32_t code = result->GetCode();
    // The array keeps the first 16 codes of all blocks together; later ones are not stored but are
    // still logged and acted on.
    if (m_codeCount < sizeof(m_codes) / sizeof(m_codes[0])) m_codes[m_codeCount++] = code;
    TOV_LOG(tov::kLogLvl0, "block %s: code %d (%s)", key.asset.urn.c_str(), code,
            CodeMeaning(code));
    // Only these two codes count a block as in. Earlier ones such as kBlockCreationStarted are
    // just logged, as the entities are not all added yet.
    if (code == tun::kBlockAllAdded || code == tun::kBlockAlreadyLoaded) {
        ++m_loaded;
        LogEntities(key);
        // A key script waiting for the blocks (the menus a person signs in
        // through) goes on now, however many frames their loading took.
        if (m_loaded == m_keys.size()) {
            if (inputlayer::InputSource* source = inputlayer::Hardware::Get().GetSource()) source->GoOn();
        }
    }
    // The block the command asked for is not there: the run did not do what
    // it was asked, and says so whatever the log's destinations.
    if (code == tun::kBlockServicesMissing || code == tun::kBlockFileNotLoaded ||
        code == tun::kBlockCreationFailed || code == tun::kBlockLoadCancelled) {
        std::fprintf(stderr, "fretvault: --load-block %s: %s\n", key.asset.urn.c_str(),
                     CodeMeaning(code));
        // Also makes IsLoading return false, so nobody goes on waiting for a block that was
        // refused.
        m_failed = true;
    }
}

BlockCommandService* BlockCommandService::Find(const tov::ServiceManager* manager) {
    return manager != nullptr ? manager->GetSystemServiceAs<BlockCommandService>() : nullptr;
}

int32_t BlockCommandService::OnTick() {
    // Never complete, even with every block in, so a later refusal can still fail the run.
    return m_failed ? tov::kStepFailed : tov::kStepPending;
}

void BlockCommandService::LogEntities(const tun::EntitySetKey& key) {
    tov::ServiceManager* services = GetManager();
    auto* loader =
        services != nullptr ? services->GetSystemServiceAs<tun::EntityLoaderService>() : nullptr;
    auto* entities =
        services != nullptr ? services->GetSystemServiceAs<tun::EntityManager>() : nullptr;
    const tun::EntityIDSet* ids = loader != nullptr ? loader->GetLoadedEntities(key) : nullptr;
    if (ids == nullptr || entities == nullptr) return;
    for (tun::EntityID id : *ids) {
        tun::Entity* entity = entities->LookupEntity(id);
        // An entity that cannot be found gets no line but is still part of the total below, which
        // is the size of the ID set.
        if (entity == nullptr) continue;
        TOV_LOG(tov::kLogLvl0, "block %s: entity 0x%016llX %s data id %s", key.asset.urn.c_str(),
                static_cast<unsigned long long>(id),
                entity->GetModel() != nullptr ? entity->GetModel()->GetName().c_str() : "?",
                entity->GetDataID().ToString().c_str());
    }
    TOV_LOG(tov::kLogLvl0, "block %s: %zu entities built", key.asset.urn.c_str(), ids->size());
    std::printf("block %s: %zu entities built\n", key.asset.urn.c_str(), ids->size());
    // Flushed at once so that a program reading the output through a pipe sees the count while the
    // run goes on.
    std::fflush(stdout);
}
