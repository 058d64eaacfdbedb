// The running world of the entity loader's tests.
#include "LoadingWorld.h"

#include <gtest/gtest.h>

#include "runtime/tun/Lua/SchedulerLua.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Models/ModelTraits.h"

// Wires a message service, an asset locator, an asset factory manager and the entity services into
// one frame manager, then steps them by hand. Messages reach the report listener and the change
// counter through static handler records plus the subscriptions made once the services are
// initialised; the destructor takes those back before it shuts the services down. Test content
// goes in through the Add functions, each of which writes a file and tells the locator which URI
// it answers to.
TOV_IMPLEMENT_CLASS(loadtest::ReportListener, tov::IBase)

namespace loadtest {

// The totals only grow. Frame turns them into per-frame numbers by subtracting what it read before
// the step.
class LoadingWorld::ChangeCounter : public tov::IBase {
    TOV_DECLARE_CLASS(ChangeCounter, 0xE0F31202)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnChange(tun::EntityChangeMessage* message, const tov::Category&) {
        if (message->GetClassID() == tun::kEntityAddedMessage) ++added;
        if (message->GetClassID() == tun::kEntityRemovedMessage) ++removed;
    }
    size_t added = 0;
    size_t removed = 0;
};

}  // namespace loadtest

TOV_IMPLEMENT_CLASS(loadtest::LoadingWorld::ChangeCounter, tov::IBase)

namespace loadtest {

namespace {

// These records sit at namespace scope, so they are constructed before a test builds its world and
// subscribes.
const tov::MessageHandler<tun::EntityLoadResult, ReportListener> s_reportHeard(
    tun::EntityLoadResult::kClassID, &ReportListener::OnResult);
const tov::MessageHandler<tun::EntityChangeMessage, LoadingWorld::ChangeCounter> s_addedCounted(
    tun::kEntityAddedMessage, &LoadingWorld::ChangeCounter::OnChange);
const tov::MessageHandler<tun::EntityChangeMessage, LoadingWorld::ChangeCounter> s_removedCounted(
    tun::kEntityRemovedMessage, &LoadingWorld::ChangeCounter::OnChange);

}  // namespace

// Both lists grow together, so the same index in codes and contexts belongs to the same report.
void ReportListener::OnResult(tun::EntityLoadResult* result, const tov::Category&) {
    codes.push_back(result->GetCode());
    contexts.push_back(result->GetContext());
}

LoadingWorld::LoadingWorld(bool withLua)
    : services(new assetloadtest::FrameManager()),
      messages(new tov::MessageService()),
      locator(new assetloadtest::ScriptedLocator()),
      entities(new tun::EntityManager()),
      scheduler(new tun::Scheduler()),
      models(new tun::FlatModelManager()),
      loader(new tun::EntityLoaderService()),
      listener(new ReportListener()),
      m_counter(new ChangeCounter()) {
    services->SetFlags(tun::kRoleClient, true);
    services->RegisterSystemServiceDefault(tov::MessageService::kClassID, messages);
    services->RegisterSystemService(assetloadtest::kLocatorID, locator, 2110);
    // Created here and not in the initialiser list, after the message service and the locator have
    // been registered.
    assets = new tov::AssetFactoryManager(16, 0, nullptr);
    // An EXPECT, because gtest's fatal ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(assets->HasLoaderThread());
    services->RegisterSystemService(tov::AssetFactoryManager::kClassID, assets,
                                    tov::AssetFactoryManager::kPriority);
    if (withLua) {
        scheduler->RegisterScriptRuntime("Lua", tun::BehaviorType_Lua, new tun::SchedulerLua());
    }
    services->RegisterSystemServiceDefault(tun::EntityManager::kClassID, entities);
    services->RegisterSystemServiceDefault(tun::Scheduler::kClassID, scheduler);
    services->RegisterSystemServiceDefault(tun::FlatModelManager::kClassID, models);
    services->RegisterSystemServiceDefault(tun::EntityLoaderService::kClassID, loader);
    services->RunUntilAllInitialized();
    messages->Subscribe(listener, &kReports, 0, false);
    messages->Subscribe(listener, &kOtherReports, 0, false);
    messages->Subscribe(m_counter, &tov::InvalidCategory, 0, false);
}

LoadingWorld::~LoadingWorld() {
    messages->Unsubscribe(listener, &kReports, false);
    messages->Unsubscribe(listener, &kOtherReports, false);
    messages->Unsubscribe(m_counter, &tov::InvalidCategory, false);
    // Shutdown needs further frames to finish, so the loop keeps stepping until the manager
    // reports done. The cap keeps a service that never finishes from hanging the whole test run.
    services->Shutdown(0);
    for (int frame = 0; frame < 100000 && services->GetState() != tov::kManagerDone; ++frame) {
        services->RunOnce();
    }
}

void LoadingWorld::AddAsset(const std::string& uri, const std::string& fileName,
                            const std::string& text) {
    // The identifier is derived from the URI, so the same URI gets the same one throughout a run.
    locator->Add(uri, "urn:uuid:" + std::to_string(std::hash<std::string>{}(uri)),
                 files.Write(fileName, text));
}

void LoadingWorld::AddModel(const std::string& name, const std::string& text) {
    AddAsset("urn:corvanta-flat-model:" + name, name + ".flat", text);
}

void LoadingWorld::AddScript(const std::string& module, const std::string& text) {
    AddAsset("urn:lua-behavior:" + module, module + ".lua", text);
}

void LoadingWorld::AddBlock(const std::string& name, const std::string& text) {
    AddAsset(name, name + ".xblock", text);
}

tun::BlockLoadParameters LoadingWorld::Reporting(uint32_t context) const {
    tun::BlockLoadParameters parameters;
    parameters.category = kReports;
    parameters.context = context;
    return parameters;
}

void LoadingWorld::Frame() {
    const size_t added = m_counter->added;
    const size_t removed = m_counter->removed;
    // The clock moves before the services run, so they see this frame's time.
    m_now += 1.0 / 60.0;
    time.Set(m_now);
    services->RunOnce();
    std::this_thread::yield();
    // With totals of 40 before the step and 80 after it, 40 is stored. Both lists get one entry
    // per frame, so an index means the same frame in each.
    m_addedPerFrame.push_back(m_counter->added - added);
    m_removedPerFrame.push_back(m_counter->removed - removed);
}

// Searches everything heard so far: a code that arrived before the call returns true without
// running a frame.
bool LoadingWorld::RunUntilReported(int32_t code, int cap) {
    return RunUntil(
        [&] {
            return std::find(listener->codes.begin(), listener->codes.end(), code) !=
                   listener->codes.end();
        },
        cap);
}

}  // namespace loadtest
