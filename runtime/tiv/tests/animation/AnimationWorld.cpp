// The animation tests' world.
#include "runtime/tiv/tests/animation/AnimationWorld.h"

#include <chrono>
#include <thread>

#include "runtime/tiv/scenegraph/SceneGraphMessages.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Assets/AssetLocatorResponse.h"
#include "tov/Assets/IAssetLocatorService.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Services/GameClock.h"

namespace animworld {

namespace {

std::vector<std::string>* g_locates = nullptr;
std::vector<std::string>* g_heard = nullptr;

class CountingLocator : public tov::IAssetLocatorService {
    TOV_DECLARE_CLASS(CountingLocator, tov::kAssetLocatorServiceClassID)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
    bool IsAssetServerConnected() const override { return false; }
    bool Locate(tov::utf8string uri, tov::Category, int32_t) override {
        if (g_locates != nullptr) g_locates->push_back(uri.c_str());
        return true;
    }
    bool IsReady() const override { return true; }
    bool SendDetailRequest(const tov::utf8string&, const tov::utf8string&) override { return false; }
    bool SendValue(uint32_t) override { return false; }
    void HandleConnect(tov::StreamMessage*, const tov::Category&) override {}
    int32_t HandleDisconnect(tov::StreamMessage*, const tov::Category&) override { return 0; }
    void HandleAssetConfigMsg(tov::AssetConfigurationMessage*, const tov::Category&) override {}
    void HandleResponse(tov::AssetLocatorResponse*, const tov::Category&) override {}
    void HandleTagsInfoResponse(tov::AssetTagsInfoResponse*, const tov::Category&) override {}
    void SendToAssetServer(tov::IMessage*, const tov::Category&) override {}
};
TOV_IMPLEMENT_CLASS(CountingLocator, tov::IAssetLocatorService)

// Answers the scene-graph service's id for the service's start-up; the
// model host stands in for its work.
class NoSceneGraphs : public tov::ISystemService {
    TOV_DECLARE_CLASS(NoSceneGraphs, 0xE0F3A201)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    int32_t OnTick() override { return tov::kStepPending; }
};
TOV_IMPLEMENT_CLASS(NoSceneGraphs, tov::ISystemService)

class ActorNews : public tov::IBase {
    TOV_DECLARE_CLASS(ActorNews, 0xE0F3A202)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnAdded(ActorAddedMessage* message, const tov::Category&) {
        Hear("added ", message->GetEntity());
    }
    void OnRemoved(ActorRemovedMessage* message, const tov::Category&) {
        Hear("removed ", message->GetEntity());
    }
    static void Hear(const char* what, tun::Entity* entity) {
        if (g_heard != nullptr)
            g_heard->push_back(what + (entity != nullptr ? std::to_string(entity->GetID()) : "null"));
    }
};
TOV_IMPLEMENT_CLASS(ActorNews, tov::IBase)
const tov::MessageHandler<ActorAddedMessage, ActorNews> s_added(ActorAddedMessage::kClassID,
                                                                &ActorNews::OnAdded);
const tov::MessageHandler<ActorRemovedMessage, ActorNews> s_removed(ActorRemovedMessage::kClassID,
                                                                    &ActorNews::OnRemoved);

}  // namespace

bool ModelHost::AttachModelFile(tun::Entity* entity, const tov::utf8string& path, bool, bool) {
    calls.push_back("attach " + std::to_string(entity->GetID()));
    KyStream stream;
    if (!stream.Load(path.c_str())) return false;
    KyAVObject* root = KyDynamicCast<KyAVObject>(stream.GetObjectAt(0));
    if (root == nullptr) return false;
    roots[entity->GetID()] = root;
    return true;
}

void ModelHost::DropModel(tun::Entity* entity) {
    calls.push_back("drop " + std::to_string(entity->GetID()));
    roots.erase(entity->GetID());
}

KyAVObject* ModelHost::GetModelRoot(tun::EntityID entity) {
    auto found = roots.find(entity);
    return found != roots.end() ? found->second.Get() : nullptr;
}

bool ModelHost::CacheModelFile(const tov::utf8string& path, int32_t context,
                               const tov::Category& reply, SceneGraphCache::DataList& out) {
    if (atOnce != nullptr) {
        out.push_back(atOnce);
        return true;
    }
    cacheAsks.push_back({path.c_str(), context, reply});
    return false;
}

void ModelHost::ReleaseCachedModel(const SceneGraphCache::DataPointer& model) {
    released.push_back(model != nullptr ? model->path.c_str() : "");
}

void ModelHost::PreloadEntity(tun::Entity* entity, const tov::utf8string&, const tov::Category&) {
    preloaded.push_back(entity->GetID());
}

void AnimationWorld::SetUp() {
    ActorFiles::SetUp();
    g_locates = &locates;
    g_heard = &heard;
    world = std::make_unique<entityworld::EntityWorld>();
    tov::ServiceManager& services = world->Services();
    services.RegisterSystemService(tov::kAssetLocatorServiceClassID,
                                   tov::SmartPointer<CountingLocator>(new CountingLocator()), 2110);
    services.RegisterSystemService(
        tov::AssetFactoryManager::kClassID,
        tov::SmartPointer<tov::AssetFactoryManager>(new tov::AssetFactoryManager(16, 0, nullptr)),
        tov::AssetFactoryManager::kPriority);
    services.RegisterSystemService(SceneGraphService::kClassID,
                                   tov::SmartPointer<NoSceneGraphs>(new NoSceneGraphs()), 1700);
    reloads = new tov::ReloadManager();
    services.RegisterSystemService(tov::ReloadManager::kClassID, reloads, tov::ReloadManager::kPriority);
    service = new AnimationService();
    service->SetModelHost(&host);
    services.RegisterSystemService(AnimationService::kClassID, service, AnimationService::kPriority);
    services.RunUntilInitialized(AnimationService::kClassID);
    if (auto* scheduler = services.GetSystemServiceAs<tun::Scheduler>()) {
        if (tov::GameClock* clock = scheduler->GetClock()) {
            clock->SetFixedStepMode(true);
            clock->SetFixedStep(1.0 / 32.0);
        }
    }
    recorder = new ActorNews();
    world->Messages().Subscribe(recorder, &kActorMessageCategory, 0, false);
    world->AddModel("Actor", AnimationService::kActorModel, "");
}

void AnimationWorld::TearDown() {
    world->Messages().Unsubscribe(recorder, &kActorMessageCategory, false);
    recorder = nullptr;
    world.reset();
    service = nullptr;
    reloads = nullptr;
    // The models go before the engine libraries they were made in.
    host.roots.clear();
    host.atOnce = nullptr;
    g_locates = nullptr;
    g_heard = nullptr;
    ActorFiles::TearDown();
}

void AnimationWorld::AddActorModel(uint32_t id, const std::string& asset, bool share,
                                   const std::string& defaultSequence) {
    std::string body = entityworld::Mixin(AnimationService::kActorModel) +
                       entityworld::Property(AnimationService::kAssetProperty, "String", asset) +
                       entityworld::Property(AnimationService::kShareProperty, "Boolean",
                                             share ? "true" : "false");
    if (!defaultSequence.empty())
        body += entityworld::Property(AnimationService::kDefaultSequenceProperty, "String",
                                      defaultSequence);
    world->AddModel("ActorModel" + std::to_string(id), id, body);
}

tun::EntityPtr AnimationWorld::Spawn(uint32_t model) {
    tun::EntityPtr entity = world->Spawn(("ActorModel" + std::to_string(model)).c_str());
    Frames(1);
    return entity;
}

void AnimationWorld::Frames(int count) {
    for (int i = 0; i < count; ++i) world->Frame();
}

tov::SmartPointer<tov::AssetLocatorResponse> AnimationWorld::LocatorAnswer() {
    // The locator's answers travel as its result type, not as the class's
    // default type.
    return new tov::AssetLocatorResponse(tov::kAssetLocatorResultType);
}

void AnimationWorld::AnswerLocate(const std::string& query, const std::string& urn,
                                  const std::string& path) {
    tov::SmartPointer<tov::AssetLocatorResponse> response = LocatorAnswer();
    response->SetURI(query.c_str());
    tov::AssetLocation location;
    location.path = path.c_str();
    response->AddLocation(urn.c_str(), location);
    world->Messages().DeliverToSubscribers(response, service->GetLocateCategory(), false);
}

bool AnimationWorld::WaitForLoads() {
    for (int i = 0; i < 2000 && service->GetInFlightCount() != 0; ++i) {
        world->Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return service->GetInFlightCount() == 0;
}

void AnimationWorld::ModelArrives(tun::Entity* entity) {
    tov::SmartPointer<SceneGraphAddedMessage> message(new SceneGraphAddedMessage());
    message->SetEntity(entity);
    world->Messages().DeliverToSubscribers(message, kActorMessageCategory, false);
}

}  // namespace animworld
