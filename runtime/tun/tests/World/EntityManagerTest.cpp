// The entity manager: its table and indexes, creation answers, the preload
// exchange and the added, updated and removed announcements.
#include <gtest/gtest.h>

#include <set>

#include "WorldHarness.h"
#include "runtime/tun/Messages/EntityPreloadMessages.h"
#include "runtime/tun/Messages/FactoryMessages.h"
#include "runtime/tun/Properties/PropertyTypes.h"

namespace {

using namespace tun;
using worldtest::Behavior;
using worldtest::ChangeListener;
using worldtest::Property;
using worldtest::World;

std::string Heard(const char* kind, const Entity* entity) {
    return std::string(kind) + ":" + std::to_string(static_cast<uint32_t>(entity->GetID()));
}

class EntityManagement : public testing::Test {
protected:
    void SetUp() override {
        world.AddModel(worldtest::ModelXml("Crate", 90,
                                           Behavior("OnCreate", 1, "NoBlock") +
                                               Property("Weight", 501, "SInt32", "5") +
                                               Property("Color", 502, "Color", "1 0 0")));
        listener = new ChangeListener(world.Messages());
        world.Frame();
    }

    World world;
    tov::SmartPointer<ChangeListener> listener;
};

TEST_F(EntityManagement, AnnouncesAddedOnceReadyAndUpdatesOncePerFrame) {
    EntityPtr crate = world.Spawn("Crate");
    // Changed while being created: never announced as an update.
    crate->SetPropertyValueFromString(501, "6");
    EXPECT_TRUE(listener->heard.empty());
    // OnCreate runs in the scheduler's tick; with no OnAssetsLoaded the
    // entity is ready right after it.
    world.Frame();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{Heard("added", crate)}));
    world.Frame();
    EXPECT_EQ(listener->heard.size(), 1u);
    crate->SetPropertyValueFromString(501, "7");
    crate->SetPropertyValueFromString(502, "0 1 0");
    world.Frame();
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{Heard("added", crate), Heard("updated", crate)}));
    EXPECT_TRUE(crate->GetChangedProperties().empty());
    world.Frame();
    EXPECT_EQ(listener->heard.size(), 2u);
    EXPECT_TRUE(world.Entities().RemoveEntity(crate));
    EXPECT_EQ(listener->heard.back(), Heard("removed", crate));
    EXPECT_FALSE(world.Entities().RemoveEntity(crate));
    EXPECT_EQ(world.Entities().GetEntityCount(), 0u);
}

TEST_F(EntityManagement, AWriteAfterBecomingReadyIsAnnouncedThoughOneWhileCreatingWasDropped) {
    EntityPtr crate = world.Spawn("Crate");
    crate->SetPropertyValueFromString(501, "6");
    // Only the scheduler ticks: OnCreate runs and the crate becomes ready,
    // dropping the write made while it was created, with no tick of the
    // manager between that and the next write.
    world.Scheduler().OnTick();
    ASSERT_FALSE(world.Entities().IsCreating(crate));
    EXPECT_EQ(listener->heard, (std::vector<std::string>{Heard("added", crate)}));
    crate->SetPropertyValueFromString(501, "7");
    world.Frame();
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{Heard("added", crate), Heard("updated", crate)}));
}

TEST_F(EntityManagement, AChangeMadeWhileUpdatesAreAnnouncedIsAnnouncedTheNextFrame) {
    EntityPtr crate = world.Spawn("Crate");
    EntityPtr other = world.Spawn("Crate");
    world.Frame();
    listener->heard.clear();
    // Hearing of an update, the listener writes both crates again, and once
    // ticks the manager itself from inside the announcement.
    int writes = 2;
    bool tickInside = true;
    listener->onHeard = [&](EntityChangeMessage* message) {
        if (message->GetClassID() != kEntityUpdatedMessage || writes == 0) return;
        --writes;
        crate->SetPropertyValueFromString(501, std::to_string(10 + writes).c_str());
        other->SetPropertyValueFromString(501, std::to_string(20 + writes).c_str());
        if (tickInside) {
            tickInside = false;
            world.Entities().OnTick();
        }
    };
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        if (frame == 0) crate->SetPropertyValueFromString(501, "8");
        const size_t before = listener->heard.size();
        world.Frame();
        std::multiset<std::string> heard(listener->heard.begin() + static_cast<std::ptrdiff_t>(before),
                                         listener->heard.end());
        // Frame 0: the crate, then (inside, from the nested tick) both as the
        // listener wrote them; frame 1: both from the second write; then
        // nothing is left to announce.
        const std::multiset<std::string> expected =
            frame == 0   ? std::multiset<std::string>{Heard("updated", crate), Heard("updated", crate),
                                                    Heard("updated", other)}
            : frame == 1 ? std::multiset<std::string>{Heard("updated", crate), Heard("updated", other)}
                         : std::multiset<std::string>{};
        EXPECT_EQ(heard, expected);
    }
    int32_t weight = 0;
    ASSERT_EQ(crate->GetPropertyValue(501, &weight, SInt32Type::kDataType), PropertyResult_Ok);
    EXPECT_EQ(weight, 10);
    listener->onHeard = nullptr;
}

TEST_F(EntityManagement, ListenersJoiningAndLeavingDuringABatchHearEachChangeInOrder) {
    // A model with no lifecycle behaviours: each entity is ready, and
    // announced, inside its own AddEntity, as when a document is read.
    world.AddModel(worldtest::ModelXml("Pebble", 91, Property("Size", 503, "SInt32", "1")));
    world.Frame();
    listener->heard.clear();
    tov::SmartPointer<ChangeListener> late;
    std::vector<EntityPtr> pebbles;
    // Hearing of the second pebble, the first listener brings in another:
    // that one joins after the announcement under way, so it hears from the
    // third on. Hearing of the fourth, the first listener removes the first
    // pebble from inside the announcement.
    int added = 0;
    listener->onHeard = [&](EntityChangeMessage* message) {
        if (message->GetClassID() != kEntityAddedMessage) return;
        ++added;
        if (added == 2) late = new ChangeListener(world.Messages());
        if (added == 4) world.Entities().RemoveEntity(pebbles[0]);
    };
    for (int i = 0; i < 6; ++i) {
        pebbles.push_back(world.Spawn("Pebble"));
        // The newcomer leaves before the sixth pebble.
        if (i == 4) world.Messages().Unsubscribe(late, &tov::InvalidCategory, false);
    }
    ASSERT_NE(late, nullptr);
    std::vector<std::string> all;
    for (int i = 0; i < 4; ++i) all.push_back(Heard("added", pebbles[size_t(i)]));
    all.push_back(Heard("removed", pebbles[0]));
    all.push_back(Heard("added", pebbles[4]));
    all.push_back(Heard("added", pebbles[5]));
    EXPECT_EQ(listener->heard, all);
    // The removal is announced from inside the fourth's announcement: the
    // newcomer hears it before or after the fourth, by the subscribers'
    // order, but hears each change once.
    ASSERT_EQ(late->heard.size(), 4u);
    EXPECT_EQ(late->heard.front(), Heard("added", pebbles[2]));
    EXPECT_EQ(late->heard.back(), Heard("added", pebbles[4]));
    EXPECT_EQ(std::set<std::string>(late->heard.begin() + 1, late->heard.end() - 1),
              (std::set<std::string>{Heard("added", pebbles[3]), Heard("removed", pebbles[0])}));
    EXPECT_EQ(world.Entities().LookupEntity(pebbles[0]->GetID()), nullptr);
    EXPECT_EQ(world.Entities().GetEntityCount(), 5u);
}

TEST_F(EntityManagement, AnEntityRemovedBeforeItIsReadyIsNeverAnnouncedAsAdded) {
    EntityPtr crate = world.Spawn("Crate");
    ASSERT_TRUE(world.Entities().IsCreating(crate));
    EXPECT_TRUE(world.Entities().RemoveEntity(crate));
    world.Frames(3);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{Heard("removed", crate)}));
}

TEST_F(EntityManagement, OnlyAManagedEntityOnItsWayToReadyIsCreating) {
    EntityPtr crate = world.Spawn("Crate");
    // A namesake refused for the crate's id is not the crate being made.
    EntityPtr twin(new Entity(crate->GetModel(), crate->GetID(), true));
    ASSERT_FALSE(world.Entities().AddEntity(twin, nullptr));
    EXPECT_TRUE(world.Entities().IsCreating(crate));
    EXPECT_FALSE(world.Entities().IsCreating(twin));
    // Removed before it was ready, then added again: made ready afresh and
    // announced as added once, after its removal.
    ASSERT_TRUE(world.Entities().RemoveEntity(crate));
    EXPECT_FALSE(world.Entities().IsCreating(crate));
    ASSERT_TRUE(world.Entities().AddEntity(crate, nullptr));
    EXPECT_TRUE(world.Entities().IsCreating(crate));
    crate->SetPropertyValueFromString(501, "6");
    world.Frames(2);
    EXPECT_FALSE(world.Entities().IsCreating(crate));
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{Heard("removed", crate), Heard("added", crate)}));
    // Shutting the manager down leaves no entity marked as being made.
    EntityPtr late = world.Spawn("Crate");
    ASSERT_TRUE(world.Entities().IsCreating(late));
    world.Entities().OnShutdown();
    EXPECT_FALSE(world.Entities().IsCreating(late));
}

TEST_F(EntityManagement, AnEntityInTwoManagersTablesStaysEachOnesUntilEachRemovesIt) {
    world.AddModel(worldtest::ModelXml("Pebble", 91, Property("Size", 503, "SInt32", "1")));
    world.Frame();
    EntityPtr pebble = world.Spawn("Pebble");
    world.Frame();
    listener->heard.clear();
    // A second manager, not a service, takes the pebble in too: the pebble
    // now names it, yet the first table still holds the pebble, and a mark
    // from the first manager enters it for the first one's next tick.
    tov::SmartPointer<EntityManager> other(new EntityManager());
    ASSERT_TRUE(other->AddEntity(pebble, nullptr));
    ASSERT_EQ(pebble->GetEntityManager(), other.Get());
    ASSERT_EQ(world.Entities().LookupEntity(pebble->GetID()), pebble.Get());
    world.Entities().MarkUpdated(pebble);
    world.Frame();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{Heard("updated", pebble)}));
    // The second lets it go; the first still holds it.
    ASSERT_TRUE(other->RemoveEntity(pebble));
    world.Entities().MarkUpdated(pebble);
    world.Frame();
    EXPECT_EQ(listener->heard,
              (std::vector<std::string>{Heard("updated", pebble), Heard("updated", pebble)}));
    // Once the first removes it too, a mark enters nothing.
    ASSERT_TRUE(world.Entities().RemoveEntity(pebble));
    world.Entities().MarkUpdated(pebble);
    world.Frame();
    EXPECT_EQ(listener->heard.back(), Heard("removed", pebble));
    EXPECT_EQ(listener->heard.size(), 3u);
    // Added again to the first alone, it is the first's again.
    ASSERT_TRUE(world.Entities().AddEntity(pebble, nullptr));
    listener->heard.clear();
    pebble->SetPropertyValueFromString(503, "4");
    world.Frame();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{Heard("updated", pebble)}));
}

TEST_F(EntityManagement, KnownIdsAreRefusedAndDataIdsFindEveryNamesake) {
    EntityPtr first = world.Spawn("Crate");
    EntityPtr twin(new Entity(first->GetModel(), first->GetID(), true));
    EXPECT_FALSE(world.Entities().AddEntity(twin, nullptr));
    EXPECT_EQ(world.Entities().LookupEntity(first->GetID()), first.Get());
    EXPECT_FALSE(world.Entities().AddEntity(nullptr, nullptr));

    tov::ID128 dataId;
    ASSERT_TRUE(dataId.FromGUIDString("00112233445566778899AABBCCDDEEFF"));
    EntityPtr a(new Entity(first->GetModel(), 0, true));
    EntityPtr b(new Entity(first->GetModel(), 0, true));
    a->SetDataID(dataId);
    b->SetDataID(dataId);
    ASSERT_TRUE(world.Entities().AddEntity(a, nullptr));
    ASSERT_TRUE(world.Entities().AddEntity(b, nullptr));
    std::set<Entity*> found;
    EXPECT_EQ(world.Entities().FindEntitiesByDataID(dataId, found), 2u);
    EXPECT_EQ(found, (std::set<Entity*>{a.Get(), b.Get()}));
    EXPECT_EQ(world.Entities().FindEntityByDataID(dataId), b.Get());
    // Removing one leaves its namesake findable.
    world.Entities().RemoveEntity(a);
    found.clear();
    EXPECT_EQ(world.Entities().FindEntitiesByDataID(dataId, found), 1u);
    EXPECT_EQ(world.Entities().FindEntityByDataID(dataId), b.Get());
    world.Entities().RemoveEntity(b);
    EXPECT_EQ(world.Entities().FindEntityByDataID(dataId), nullptr);
}

TEST_F(EntityManagement, AnEntityRefusedForItsKnownIdIsLeftToItsCaller) {
    EntityPtr first = world.Spawn("Crate");
    // Not held by anyone yet: the refusal must not take and drop a hold.
    Entity* twin = new Entity(first->GetModel(), first->GetID(), true);
    EXPECT_FALSE(world.Entities().AddEntity(twin, nullptr));
    EntityPtr held(twin);
    EXPECT_EQ(held->GetID(), first->GetID());
    EXPECT_EQ(world.Entities().LookupEntity(first->GetID()), first.Get());
}

TEST_F(EntityManagement, IteratesEveryEntityWithAndWithoutAFilter) {
    EntityPtr owned = world.Spawn("Crate");
    EntityPtr replica = world.Spawn("Crate", false);
    std::set<Entity*> all;
    for (Entity* e = world.Entities().GetFirstEntity(); e; e = world.Entities().GetNextEntity(e)) {
        all.insert(e);
    }
    EXPECT_EQ(all, (std::set<Entity*>{owned.Get(), replica.Get()}));
    auto onlyReplicas = [](Entity* e, void*) { return !e->IsOwned(); };
    Entity* filtered = world.Entities().GetFirstEntity(onlyReplicas, nullptr);
    EXPECT_EQ(filtered, replica.Get());
    EXPECT_EQ(world.Entities().GetNextEntity(filtered, onlyReplicas, nullptr), nullptr);
}

TEST_F(EntityManagement, CreateEntityAnswersTheCallbackCategoryOrRefuses) {
    const tov::Category callback(tov::Category::kUsagePrivate, 0, 0x07011234);
    world.Messages().Subscribe(listener, &callback, 0, false);
    EXPECT_EQ(world.Entities().CreateEntity("Crate", tov::InvalidCategory, nullptr, 0, true),
              kInvalidEntityID);

    const EntityID made = world.Entities().CreateEntity("Crate", callback, nullptr, 0, true);
    ASSERT_NE(made, kInvalidEntityID);
    ASSERT_NE(world.Entities().LookupEntity(made), nullptr);
    world.Frames(2);
    EXPECT_EQ(listener->factoryResults, (std::vector<int32_t>{tov::kAssetLoadLoaded}));

    // A model that cannot be made: no id, and the requester hears of it.
    listener->factoryResults.clear();
    const size_t before = world.Entities().GetEntityCount();
    EXPECT_EQ(world.Entities().CreateEntity("Missing", callback, nullptr, 0, true),
              kInvalidEntityID);
    EXPECT_EQ(world.Entities().GetEntityCount(), before);
    world.Frame();
    EXPECT_EQ(listener->factoryResults, (std::vector<int32_t>{tov::kAssetLoadParseFailed}));
    // A requested id is used as it is; a taken one fails the same way.
    EXPECT_EQ(
        world.Entities().CreateEntity("Crate", callback, nullptr, 0xF000000000000999ull, true),
        0xF000000000000999ull);
    EXPECT_EQ(
        world.Entities().CreateEntity("Crate", callback, nullptr, 0xF000000000000999ull, true),
        kInvalidEntityID);
}

// Answers every preload request on its own category.
class PreloadParticipant : public tov::IBase {
    TOV_DECLARE_CLASS(PreloadParticipant, 0xE0F31002)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    void OnRequest(EntityPreloadRequest* request, const tov::Category&) {
        requests.emplace_back(request->GetEntity());
    }
    std::vector<EntityPtr> requests;
};

}  // namespace

TOV_IMPLEMENT_CLASS(PreloadParticipant, tov::IBase)

namespace {

const tov::MessageHandler<EntityPreloadRequest, PreloadParticipant> s_preloadRequests(
    EntityPreloadRequest::kClassID, &PreloadParticipant::OnRequest);

TEST(EntityPreload, AssetsAreLoadedOnlyAfterEveryParticipantAnswered) {
    World world;
    world.AddModel(worldtest::ModelXml("Preloadable", 95, ""));
    world.AddModel("<model id=\"96\" name=\"Statue\"><mixin id=\"95\" name=\"Preloadable\"/>" +
                   Property("Preload", 0x710A7FA3, "Boolean", "true") +
                   Behavior("OnAssetsLoaded", 2, "NoBlock") + "</model>");
    tov::SmartPointer<PreloadParticipant> participant(new PreloadParticipant());
    const tov::Category requests = EntityManager::GetPreloadRequestCategory();
    world.Messages().Subscribe(participant, &requests, 0, false);
    const tov::Category first(tov::Category::kUsagePrivate, 0, 0x07012001);
    const tov::Category second(tov::Category::kUsagePrivate, 0, 0x07012002);
    world.Entities().RegisterPreloadParticipant(first);
    world.Entities().RegisterPreloadParticipant(second);
    world.Frame();

    EntityPtr statue = world.Spawn("Statue");
    world.Frames(2);
    ASSERT_EQ(participant->requests.size(), 1u);
    EXPECT_EQ(participant->requests[0], statue);
    auto answer = [&](const tov::Category& category) {
        tov::SmartPointer<EntityPreloadResponse> response(new EntityPreloadResponse());
        response->SetEntity(statue);
        world.Messages().DeliverToSubscribers(response, category, false);
        world.Frames(2);
    };
    answer(first);
    answer(first);  // a second answer on one category changes nothing
    EXPECT_TRUE(worldtest::Ran().empty());
    answer(second);
    EXPECT_EQ(worldtest::Ran(),
              (std::vector<std::string>{worldtest::Label(statue, "OnAssetsLoaded")}));
    EXPECT_FALSE(world.Entities().IsCreating(statue));
}

}  // namespace
