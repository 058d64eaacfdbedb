// The animation service's road from an entity to its actor: locating and
// loading once for sharing entities, template then clones, records before
// their data, rediscovery, replacement on update, URN forms, failed loads,
// the tick moving the model, and the operations on actors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "engine/main/scene/KyNode.h"
#include "runtime/tiv/tests/animation/AnimationWorld.h"

namespace {

using animworld::AnimationWorld;
using animworld::kOwnActorModel;
using animworld::kSharedActorModel;

// Drives the service step by step: spawn an entity, answer the locate query by hand, run frames
// until the load has landed, then announce that the model is attached. The actor manager appears
// after that last step, so several tests stop in between to look at the half-finished states.
// Results are read back through the service's getters, through host.calls (the requests made of
// the model host) and through heard (the added and removed announcements).
const std::string kUrn = "urn:uuid:00000000-0000-0000-0000-000000000a11";

std::string Id(const tun::EntityPtr& entity) { return std::to_string(entity->GetID()); }

class AnimationServiceTest : public AnimationWorld {
protected:
    // Two sharing entities of one asset, both animated.
    void TwoSharingActors(tun::EntityPtr& first, tun::EntityPtr& second) {
        const std::string kfm = WriteArm();
        AddActorModel(kSharedActorModel, kUrn, true);
        first = Spawn(kSharedActorModel);
        second = Spawn(kSharedActorModel);
        // One query for two entities: the second joined the request already pending, although
        // nothing had been answered yet.
        ASSERT_EQ(locator->uris.size(), 1u);
        AnswerLocate(kUrn, kUrn, kfm);
        ASSERT_TRUE(WaitForLoads());
        // The order decides the roles: the first model to arrive takes the template, the second
        // gets a clone.
        ModelArrives(first);
        ModelArrives(second);
    }
};

TEST_F(AnimationServiceTest, TwoSharingEntitiesLoadOnceTheFirstAnimatesTheTemplateTheSecondAClone) {
    tun::EntityPtr first, second;
    TwoSharingActors(first, second);
    EXPECT_EQ(locator->uris, std::vector<std::string>{kUrn});
    EXPECT_EQ(service->GetActorDataCount(), 1u);
    KyActorManager* a = service->GetActorManager(first->GetID());
    KyActorManager* b = service->GetActorManager(second->GetID());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Sharing covers the loaded data; the two entities still animate separate models through
    // separate managers.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetModelRoot(), host.GetModelRoot(first->GetID()));
    EXPECT_EQ(b->GetModelRoot(), host.GetModelRoot(second->GetID()));
    EXPECT_TRUE(service->IsTemplateInUse(kUrn.c_str()));
    EXPECT_EQ(heard, (std::vector<std::string>{"added " + Id(first), "added " + Id(second)}));

    world->Entities().RemoveEntity(first);
    Frames(2);
    // The template is free again, yet the clone made from it must survive, so a clone may not
    // depend on the entity that held the template.
    EXPECT_FALSE(service->IsTemplateInUse(kUrn.c_str()));
    EXPECT_EQ(service->GetActorManager(second->GetID()), b);
}

TEST_F(AnimationServiceTest, AnEntityDiscoveredBeforeItsDataWaitsWithoutAnActor) {
    const std::string kfm = WriteArm();
    AddActorModel(kSharedActorModel, kUrn, true);
    tun::EntityPtr entity = Spawn(kSharedActorModel);
    // The record exists from discovery on, so the count is 1 while the manager is still null. A
    // null manager does not mean an unknown entity.
    EXPECT_EQ(service->GetActorCount(), 1u);
    EXPECT_EQ(service->GetActorManager(entity->GetID()), nullptr);
    AnswerLocate(kUrn, kUrn, kfm);
    ASSERT_TRUE(WaitForLoads());
    // Loaded and its model asked for, but not yet attached.
    EXPECT_EQ(host.calls, std::vector<std::string>{"attach " + Id(entity)});
    EXPECT_EQ(service->GetActorManager(entity->GetID()), nullptr);
    ModelArrives(entity);
    EXPECT_NE(service->GetActorManager(entity->GetID()), nullptr);
}

TEST_F(AnimationServiceTest, AModelShownBeforeItsDataAndThenReplacedLeavesTheActorItsTemplateAndNames) {
    // The entity's own model is drawn before its actor file has loaded; the
    // actor's model then takes its place: the first one removed, the second
    // one added. The removal finds a record with data but no actor yet.
    const std::string kfm = WriteArm();
    AddActorModel(kSharedActorModel, kUrn, true);
    tun::EntityPtr entity = Spawn(kSharedActorModel);
    ModelArrives(entity);
    AnswerLocate(kUrn, kUrn, kfm);
    ASSERT_TRUE(WaitForLoads());
    ASSERT_EQ(service->GetActorManager(entity->GetID()), nullptr);
    // This removal must not mark the template as used nor lose the loaded data, or the second
    // arrival would have nothing to build the actor from.
    ModelLeaves(entity);
    EXPECT_FALSE(service->IsTemplateInUse(kUrn.c_str()));
    ModelArrives(entity);
    KyActorManager* actor = service->GetActorManager(entity->GetID());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetModelRoot(), host.GetModelRoot(entity->GetID()));
    EXPECT_TRUE(service->IsTemplateInUse(kUrn.c_str()));
    EXPECT_EQ(service->GetSequenceID(entity->GetID(), "wave"), animgen::kWaveID);
    EXPECT_EQ(service->GetAnimationNameFromId(entity->GetID(), animgen::kWaveID), "wave");
}

TEST_F(AnimationServiceTest, URNsOfFortyFiveCharactersResolveThemselvesOthersGoToTheTagMap) {
    // The prefix urn:uuid: has 9 characters, so 36 more make 45 and pass, while 35 give 44 and 37
    // give 46. The urn:other: case is 45 long too (10 + 35) and fails on its prefix alone.
    const struct {
        std::string id;
        bool own;
    } cases[] = {
        {"urn:uuid:" + std::string(36, 'a'), true},
        {"urn:uuid:" + std::string(35, 'a'), false},
        {"urn:uuid:" + std::string(37, 'a'), false},
        {"urn:other:" + std::string(35, 'a'), false},
        {"arm-actor", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AnimationService::IsOwnURN(c.id.c_str()), c.own);
    }
    // A tag learns its URN from the locator's answer.
    const std::string kfm = WriteArm();
    AddActorModel(kSharedActorModel, "arm-actor", true);
    tun::EntityPtr entity = Spawn(kSharedActorModel);
    AnswerLocate("arm-actor", kUrn, kfm);
    ASSERT_NE(service->FindTagURN("arm-actor"), nullptr);
    EXPECT_EQ(*service->FindTagURN("arm-actor"), kUrn.c_str());
    ASSERT_TRUE(WaitForLoads());
    ModelArrives(entity);
    EXPECT_NE(service->GetActorManager(entity->GetID()), nullptr);
}

TEST_F(AnimationServiceTest, ARediscoveredURNKeepsItsActorATagLosesIt) {
    tun::EntityPtr first, second;
    TwoSharingActors(first, second);
    KyActorManager* kept = service->GetActorManager(first->GetID());
    // Rediscovery is the entity manager announcing the entity again.
    tov::SmartPointer<tun::EntityChangeMessage> again(new tun::EntityChangeMessage());
    again->SetEntity(first);
    service->HandleEntityDiscoverMessage(again, kActorMessageCategory);
    EXPECT_EQ(service->GetActorManager(first->GetID()), kept);
    // The asset still resolves to the URN in use, so the same manager stays and the host is asked
    // once to synchronize it.
    EXPECT_EQ(host.synchronized, std::vector<tun::EntityID>{first->GetID()});

    const tov::utf8string tag("arm-actor");
    // No locator answer for this tag has been delivered, so it has no URN to match with the one in
    // use, and the actor is given up.
    ASSERT_EQ(second->SetPropertyValue(AnimationService::kAssetProperty, &tag, tun::StringType::kDataType), 0);
    heard.clear();
    again->SetEntity(second);
    service->HandleEntityDiscoverMessage(again, kActorMessageCategory);
    EXPECT_EQ(service->GetActorManager(second->GetID()), nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"removed " + Id(second)});
    EXPECT_EQ(host.calls.back(), "drop " + Id(second));
}

TEST_F(AnimationServiceTest, AnUpdatedAssetOnASharingEntityStillReplacesItsActor) {
    tun::EntityPtr first, second;
    TwoSharingActors(first, second);
    heard.clear();
    // A tag of the same asset: the actor data stays the one in use.
    AnswerLocate("arm-actor", kUrn, Path("arm.kfm"));
    const tov::utf8string same("arm-actor");
    ASSERT_EQ(second->SetPropertyValue(AnimationService::kAssetProperty, &same, tun::StringType::kDataType), 0);
    ASSERT_EQ(second->GetChangedProperties().count(AnimationService::kAssetProperty), 1u);
    tov::SmartPointer<tun::EntityChangeMessage> updated(
        new tun::EntityChangeMessage(tun::kEntityUpdatedMessage));
    updated->SetEntity(second);
    service->HandleEntityUpdatedMessage(updated, kActorMessageCategory);
    EXPECT_EQ(heard, std::vector<std::string>{"removed " + Id(second)});
    // Dropping must come before attaching: the entry before the last is the old model going, the
    // last one the new request. Both happen inside the handler, with no wait, because the data is
    // already loaded.
    EXPECT_EQ(host.calls[host.calls.size() - 2], "drop " + Id(second));
    EXPECT_EQ(host.calls.back(), "attach " + Id(second));
    ModelArrives(second);
    EXPECT_EQ(heard, (std::vector<std::string>{"removed " + Id(second), "added " + Id(second)}));
    EXPECT_NE(service->GetActorManager(second->GetID()), nullptr);
}

TEST_F(AnimationServiceTest, AFailedActorFileLeavesItsEntitiesWithoutActor) {
    WriteBytes("junk.kfm", {'n', 'o'});
    AddActorModel(kSharedActorModel, kUrn, true);
    tun::EntityPtr entity = Spawn(kSharedActorModel);
    AnswerLocate(kUrn, kUrn, Path("junk.kfm"));
    // A failed load also stops being in flight, so this returns true. The failure shows in the
    // empty data count and in the host not having been asked for a model.
    ASSERT_TRUE(WaitForLoads());
    EXPECT_EQ(service->GetActorDataCount(), 0u);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(service->GetActorManager(entity->GetID()), nullptr);
}

TEST_F(AnimationServiceTest, TicksMoveTheActorsBones) {
    const std::string kfm = WriteArm();
    AddActorModel(kOwnActorModel, kUrn, false, "wave");
    tun::EntityPtr entity = Spawn(kOwnActorModel);
    AnswerLocate(kUrn, kUrn, kfm);
    ASSERT_TRUE(WaitForLoads());
    ModelArrives(entity);
    KyActorManager* actor = service->GetActorManager(entity->GetID());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->GetTargetAnimation(), animgen::kWaveID);
    KyAVObject* root = host.GetModelRoot(entity->GetID());
    ASSERT_NE(root, nullptr);
    KyAVObject* hand = root->GetObjectByName(KyFixedString("arm_bone1"));
    ASSERT_NE(hand, nullptr);
    const KyMatrix3 before = hand->GetRotate();
    // Twelve fixed steps of 1/32 s make 0.375 s of game time.
    for (int frame = 0; frame < 12; ++frame) {
        Frames(1);
        // The frame advances the actor's time; the controllers are evaluated here at that time, so
        // that the bones hold the matching pose when they are read.
        actor->GetControllerManager()->Update(actor->GetCurrentTime());
    }
    const KyMatrix3 after = hand->GetRotate();
    EXPECT_NE(std::memcmp(&before, &after, sizeof(KyMatrix3)), 0);

    // Suspended, the actor keeps its pose.
    service->SetActorUpdateSuspended(entity->GetID(), true);
    // Read after suspending. Four frames are 0.125 s of game time, so exact equality shows that
    // the actor's time stood still.
    const float time = actor->GetCurrentTime();
    Frames(4);
    EXPECT_EQ(actor->GetCurrentTime(), time);
}

}  // namespace

namespace {

TEST_F(AnimationServiceTest, AnAnswerOfAnotherClassOnTheFactoryCategoryIsAFailedLoad) {
    const std::string kfm = WriteArm();
    AddActorModel(kSharedActorModel, kUrn, true);
    tun::EntityPtr entity = Spawn(kSharedActorModel);
    AnswerLocate(kUrn, kUrn, kfm);
    ASSERT_EQ(service->GetInFlightCount(), 1u);
    // Right URN, right category and a loaded status: the class alone is wrong. The service has to
    // look at the class before it takes a template from the message.
    tov::SmartPointer<tov::AssetLoadResponse> plain(new tov::AssetLoadResponse(
        kUrn.c_str(), service->GetKFMResponseCategory(), tov::kAssetLoadLoaded, kfm.c_str(), false));
    world->Messages().DeliverToSubscribers(plain, service->GetKFMResponseCategory(), false);
    // The load is settled although it failed. A count left at 1 would keep WaitForLoads running to
    // its limit.
    EXPECT_EQ(service->GetInFlightCount(), 0u);
    EXPECT_EQ(service->GetActorDataCount(), 0u);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(service->GetActorManager(entity->GetID()), nullptr);
}

}  // namespace
