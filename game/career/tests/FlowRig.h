// The menu flows' rig: a small entity world whose holder entities carry the
// two flows as built-in models (so each flow has its owning entity), and the
// fake of the rest of the running game.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "FlowTestWorld.h"
#include "data/json/JSONLibrary.h"
#include "game/career/flows/TQRewardFlow.h"
#include "game/career/flows/TQVenueMenuPresentationFlow.h"
#include "game/play/tests/GameWorld.h"
#include "runtime/tun/Entities/Entity.h"

namespace flowtest {

constexpr uint32_t kRewardHolderModel = 0x7E7F001;
constexpr uint32_t kVenueHolderModel = 0x7E7F002;

// Builds the XML of one mutable property with its starting value; source names the built-in model
// that supplies it. The texts go in unescaped, so they must not contain quotes, ampersands or
// angle brackets.
inline std::string FlowProperty(uint32_t id, const char* name, const char* type, const char* source,
                                const char* value) {
    return "<property id=\"" + std::to_string(id) + "\" name=\"" + name + "\" type=\"" + type +
           "\" source=\"" + source + "\"><set value=\"" + value +
           "\"/><trait value=\"Mutable\"/></property>";
}

// A test calls SpawnRewardFlow or SpawnVenueFlow to get a flow that lives inside a holder entity,
// then drives it and looks at what fake recorded. The holder comes from the model text below;
// everything else the flow asks of the game goes to fake.
class FlowRig : public testing::Test {
protected:
    static void SetUpTestSuite() { JSONLibraryStartup(); }
    static void TearDownTestSuite() { JSONLibraryShutdown(); }

    void SetUp() override {
        namespace flowids = tqflowids;
        // The flows are registered before the holder models, whose mixins refer to them by id.
        world.models->RegisterBuiltinModel(tov::utf8string("TQReward_Flow"),
                                           flowids::kRewardFlowModel, &TQReward_Flow::Create);
        world.models->RegisterBuiltinModel(tov::utf8string("TQVenueMenuPresentation_Flow"),
                                           flowids::kVenueFlowModel,
                                           &TQVenueMenuPresentation_Flow::Create);
        const char* reward = "TQReward_Flow";
        // The values here match the ids that SetUp puts in fake.existing. IsPresenting is left out
        // because it is computed and takes no value.
        world.AddModel(gameworld::Model(
            "TestRewardHolder", kRewardHolderModel,
            "<mixin id=\"" + std::to_string(flowids::kRewardFlowModel) +
                "\" name=\"TQReward_Flow\" type=\"BuiltinModel\"/>" +
                FlowProperty(flowids::kEnabled, "Enabled", "Boolean", reward, "true") +
                FlowProperty(flowids::kNotifyEntity, "NotifyEntity", "EntityRef", reward, "100") +
                FlowProperty(flowids::kCameraEntity, "CameraEntity", "EntityRef", reward, "200") +
                FlowProperty(flowids::kAnchorEntity, "AnchorEntity", "EntityRef", reward, "300") +
                FlowProperty(flowids::kMenuName, "MenuName", "String", reward, "Rewards") +
                FlowProperty(flowids::kMovieEntity, "MovieEntity", "EntityRef", reward, "400")));
        const char* venue = "TQVenueMenuPresentation_Flow";
        world.AddModel(gameworld::Model(
            "TestVenueHolder", kVenueHolderModel,
            "<mixin id=\"" + std::to_string(flowids::kVenueFlowModel) +
                "\" name=\"TQVenueMenuPresentation_Flow\" type=\"BuiltinModel\"/>" +
                FlowProperty(flowids::kEnabled, "Enabled", "Boolean", venue, "true") +
                FlowProperty(flowids::kNotifyEntity, "NotifyEntity", "EntityRef", venue, "100") +
                FlowProperty(flowids::kCameraEntity, "CameraEntity", "EntityRef", venue, "200") +
                FlowProperty(flowids::kToggleEntity, "ToggleEntity", "EntityRef", venue, "500")));
        world.Start();
        // These ids are entities only to fake, not to world. Without them AcquireEntity and
        // EntityExists would answer false for everything the flows point at.
        for (uint64_t id : {100u, 200u, 300u, 400u, 500u}) fake.existing.insert(id);
    }

    // Gives null if the holder or its flow can't be made, so tests should check before use. The
    // flow is part of the holder, and rewardHolder keeps that alive; a second call replaces this
    // reference, and the earlier pointer should no longer be relied on.
    TQReward_Flow* SpawnRewardFlow() {
        rewardHolder = world.Spawn("TestRewardHolder");
        if (rewardHolder == nullptr) return nullptr;
        // The cast is unchecked and relies on SetUp having registered TQReward_Flow::Create under
        // this same id.
        auto* flow =
            static_cast<TQReward_Flow*>(rewardHolder->GetBuiltinModel(tqflowids::kRewardFlowModel));
        // The content's entities: notify 100, camera 200, anchor 300, movie 400.
        if (flow != nullptr) {
            flow->m_notifyEntityId = 100;
            flow->m_cameraEntityId = 200;
            flow->m_anchorEntityId = 300;
            flow->m_movieEntityId = 400;
        }
        return flow;
    }
    // Works as SpawnRewardFlow does, but has a toggle entity, 500, in place of the anchor and
    // movie. The two holders are kept apart, so one test can have both flows.
    TQVenueMenuPresentation_Flow* SpawnVenueFlow() {
        venueHolder = world.Spawn("TestVenueHolder");
        if (venueHolder == nullptr) return nullptr;
        auto* flow = static_cast<TQVenueMenuPresentation_Flow*>(
            venueHolder->GetBuiltinModel(tqflowids::kVenueFlowModel));
        if (flow != nullptr) {
            flow->m_notifyEntityId = 100;
            flow->m_cameraEntityId = 200;
            flow->m_toggleEntityId = 500;
        }
        return flow;
    }

    // Members are destroyed in reverse order: the holder references go first, while fake is still
    // installed as the flow world, and world goes last.
    gameworld::World world;
    FakeFlowWorld fake;
    tun::EntityPtr rewardHolder;
    tun::EntityPtr venueHolder;
};

}  // namespace flowtest
