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

// Builds a running entity world around the animation service, takes it down again, and supplies
// the steps that tests drive it with. SetUp registers the neighbouring services, gives the
// animation service its model host and then runs initialization. A subscribed recorder turns actor
// messages into lines of heard through this global pointer, because its handlers are bound to the
// class and not to a fixture. The Answer and Model helpers deliver straight to the subscribers, so
// their effects show on return, while discovery and loading need frames.
std::vector<std::string>* g_heard = nullptr;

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
        // The conditional yields a std::string either way, which makes the plus join text instead
        // of moving a char pointer. Without a target the news is dropped.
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

void AnimationWorld::SetUp() {
    ActorFiles::SetUp();
    g_heard = &heard;
    world = std::make_unique<entityworld::EntityWorld>();
    tov::ServiceManager& services = world->Services();
    locator = new testworld::RecordingLocator();
    services.RegisterSystemService(tov::kAssetLocatorServiceClassID, locator, 2110);
    services.RegisterSystemService(
        tov::AssetFactoryManager::kClassID,
        tov::SmartPointer<tov::AssetFactoryManager>(new tov::AssetFactoryManager(16, 0, nullptr)),
        tov::AssetFactoryManager::kPriority);
    services.RegisterSystemService(SceneGraphService::kClassID,
                                   tov::SmartPointer<testworld::SceneGraphStandIn>(new testworld::SceneGraphStandIn()), 1700);
    reloads = new tov::ReloadManager();
    services.RegisterSystemService(tov::ReloadManager::kClassID, reloads, tov::ReloadManager::kPriority);
    service = new AnimationService();
    service->SetModelHost(&host);
    services.RegisterSystemService(AnimationService::kClassID, service, AnimationService::kPriority);
    // Comes after the registrations above, so that the service finds its neighbours, and after
    // SetModelHost, so that it has a host from the start.
    services.RunUntilInitialized(AnimationService::kClassID);
    if (auto* scheduler = services.GetSystemServiceAs<tun::Scheduler>()) {
        if (tov::GameClock* clock = scheduler->GetClock()) {
            clock->SetFixedStepMode(true);
            // 1/32 is exact in binary, so game time adds up without rounding, whatever the speed
            // of the test: 32 frames make one second.
            clock->SetFixedStep(1.0 / 32.0);
        }
    }
    recorder = new ActorNews();
    world->Messages().Subscribe(recorder, &kActorMessageCategory, 0, false);
    world->AddModel("Actor", AnimationService::kActorModel, "");
}

void AnimationWorld::TearDown() {
    // Needs the message service, so it must precede the reset of the world.
    world->Messages().Unsubscribe(recorder, &kActorMessageCategory, false);
    recorder = nullptr;
    world.reset();
    // Members are destroyed in reverse order, which would end host before service, although the
    // service was given its address. Letting go here keeps the order right.
    service = nullptr;
    reloads = nullptr;
    // The models go before the engine libraries they were made in.
    host.roots.clear();
    host.atOnce = nullptr;
    locator = nullptr;
    g_heard = nullptr;
    ActorFiles::TearDown();
}

void AnimationWorld::AddActorModel(uint32_t id, const std::string& asset, bool share,
                                   const std::string& defaultSequence) {
    std::string body = entityworld::Mixin(AnimationService::kActorModel) +
                       entityworld::Property(AnimationService::kAssetProperty, "String", asset) +
                       entityworld::Property(AnimationService::kShareProperty, "Boolean",
                                             share ? "true" : "false");
    // An empty name leaves the property out altogether instead of writing an empty value.
    if (!defaultSequence.empty())
        body += entityworld::Property(AnimationService::kDefaultSequenceProperty, "String",
                                      defaultSequence);
    // Spawn rebuilds this name from the id in decimal, so the two must agree: 0xA11A0001 gives
    // ActorModel2702835713.
    world->AddModel("ActorModel" + std::to_string(id), id, body);
}

tun::EntityPtr AnimationWorld::Spawn(uint32_t model) {
    tun::EntityPtr entity = world->Spawn(("ActorModel" + std::to_string(model)).c_str());
    // One frame lets the service discover the entity before the caller goes on.
    Frames(1);
    return entity;
}

void AnimationWorld::Frames(int count) {
    for (int i = 0; i < count; ++i) world->Frame();
}

void AnimationWorld::AnswerLocate(const std::string& query, const std::string& urn,
                                  const std::string& path) {
    tov::SmartPointer<tov::AssetLocatorResponse> response = testworld::LocatorAnswer(query, urn, path);
    world->Messages().DeliverToSubscribers(response, service->GetLocateCategory(), false);
}

bool AnimationWorld::WaitForLoads() {
    // Frames bring in the loader thread's answers, and the sleep gives that thread time to work.
    // With nothing in flight no frame runs; after 2000 rounds, at least 2 seconds, the caller gets
    // false instead of a hang.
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

void AnimationWorld::ModelLeaves(tun::Entity* entity) {
    tov::SmartPointer<SceneGraphRemovedMessage> message(new SceneGraphRemovedMessage());
    message->SetEntity(entity);
    world->Messages().DeliverToSubscribers(message, kActorMessageCategory, false);
}

}  // namespace animworld
