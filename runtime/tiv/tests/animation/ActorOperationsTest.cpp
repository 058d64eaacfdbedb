// The operations on an entity's actor: layered sequences that end
// themselves at their "end" key, text-key listeners, weights, pausing, and
// the refusals of what is not finite or not there.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "runtime/tiv/tests/animation/AnimationWorld.h"

namespace {

using animworld::AnimationWorld;
using animworld::kOwnActorModel;

// Runs an actor operation through the animation service, then checks its effect on the actor
// manager that the service holds for one entity. The fixture brings that entity to a loaded state
// first: files written, actor located and loaded, model arrived, one frame run. The tests share
// its entity, id and actor, and play the wave clip as a layered sequence over the default idle.
const std::string kOperationsUrn = "urn:uuid:00000000-0000-0000-0000-000000000a12";

class ActorOperationsTest : public AnimationWorld {
protected:
    // The order matters: the locator can only be answered after the spawn has asked, and the actor
    // manager is fetched only once the loads are done and the model has arrived.
    void SetUp() override {
        AnimationWorld::SetUp();
        const std::string kfm = WriteArm();
        AddActorModel(kOwnActorModel, kOperationsUrn, false, "idle");
        entity = Spawn(kOwnActorModel);
        AnswerLocate(kOperationsUrn, kOperationsUrn, kfm);
        ASSERT_TRUE(WaitForLoads());
        ModelArrives(entity);
        actor = service->GetActorManager(entity->GetID());
        ASSERT_NE(actor, nullptr);
        id = entity->GetID();
        Frames(1);
    }
    // Both handles are dropped before the base fixture tears down the world and the service they
    // came from.
    void TearDown() override {
        actor = nullptr;
        entity = nullptr;
        AnimationWorld::TearDown();
    }
    // Starts wave at priority 5. The ease-out of 0.25 s leaves a window after the end key in which
    // a sequence that is stopping can still be told from one that has stopped.
    bool Activate(bool autoDeactivate, float weight = 1.0f, float easeOut = 0.25f) {
        return service->ActivateLayeredSequence(id, animgen::kWaveID, autoDeactivate, 5, weight, 0.0f,
                                                easeOut, AnimationService::kNoSequence, 1.0f, 0.0f,
                                                false, 0.0f);
    }

    // The wave clip's state past its "end" key at 1 s, not past an ease-out
    // of 0.25 s.
    KyControllerSequence::AnimState PlayPastTheEndKey() {
        KyControllerSequence* wave = actor->GetActiveSequence(animgen::kWaveID, true, false);
        // Neither caller expects INACTIVE, so a wave that never started fails the test instead of
        // dereferencing null.
        if (wave == nullptr) return KyControllerSequence::INACTIVE;
        // The 36 frames must add up to more than 1 s and less than 1.25 s. At 30 frames a second,
        // for example, they make 1.2 s: past the key, with 0.05 s of the ease-out left.
        for (int frame = 0; frame < 36; ++frame) {
            Frames(1);
            actor->GetControllerManager()->Update(actor->GetCurrentTime());
        }
        return wave->GetState();
    }

    tun::EntityPtr entity;
    tun::EntityID id = 0;
    // Borrowed from the service; the fixture does not own it.
    KyActorManager* actor = nullptr;
};

TEST_F(ActorOperationsTest, AutoDeactivationEasesOutAtTheEndKeyWithTheStoredTime) {
    ASSERT_TRUE(Activate(true));
    EXPECT_EQ(PlayPastTheEndKey(), KyControllerSequence::EASEOUT);
}

// Differs from the test above only in the flag, so the end key itself is shown to have no effect
// on a sequence started without it.
TEST_F(ActorOperationsTest, WithoutAutoDeactivationTheEndKeyStopsNothing) {
    ASSERT_TRUE(Activate(false));
    EXPECT_EQ(PlayPastTheEndKey(), KyControllerSequence::ANIMATING);
}

TEST_F(ActorOperationsTest, AWeightBelowZeroIsStoredAsZeroAndWhatIsNotFiniteIsRefused) {
    ASSERT_TRUE(Activate(false));
    // Starting at 7 shows that the 0 read below was written by the getter and was not there
    // before.
    float weight = 7.0f;
    EXPECT_TRUE(service->SetSequenceWeightById(id, animgen::kWaveID, -0.5f));
    EXPECT_TRUE(service->GetSequenceWeightById(id, animgen::kWaveID, weight));
    EXPECT_EQ(weight, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(service->SetSequenceWeightById(id, animgen::kWaveID, nan));
    EXPECT_FALSE(service->SetSequenceFrequencyById(id, animgen::kWaveID, inf));
    EXPECT_FALSE(service->DeactivateLayeredSequence(id, animgen::kWaveID, nan));
    // The refused call must also leave bend stopped, because the weight query for bend further
    // down relies on it.
    EXPECT_FALSE(service->ActivateLayeredSequence(id, animgen::kBendID, false, 5, nan, 0.0f, 0.0f,
                                                  AnimationService::kNoSequence, 1.0f, 0.0f, false,
                                                  0.0f));
    // A sequence that is not playing leaves the out value alone.
    weight = 7.0f;
    EXPECT_FALSE(service->GetSequenceWeightById(id, animgen::kBendID, weight));
    EXPECT_EQ(weight, 7.0f);
}

TEST_F(ActorOperationsTest, ListenersNameTheirSequenceOrHearEveryOne) {
    const uint32_t before = actor->GetCallbackRecordCount();
    EXPECT_TRUE(service->ListenForTextKeyEvents(id, "OnKey", "hit", "wave"));
    EXPECT_TRUE(service->ListenForTextKeyEvents(id, "OnAnyKey", nullptr, nullptr));
    EXPECT_FALSE(service->ListenForTextKeyEvents(id, "OnKey", "hit", "no such clip"));
    // Two of the three calls above succeeded, so exactly two records are added; the unknown clip
    // name leaves none behind.
    EXPECT_EQ(actor->GetCallbackRecordCount(), before + 2);
    EXPECT_FALSE(service->ListenForTextKeyEvents(id + 999, "OnKey", nullptr, nullptr));
}

TEST_F(ActorOperationsTest, NamesAndPausingReachTheActor) {
    EXPECT_EQ(service->GetSequenceID(id, "wave"), animgen::kWaveID);
    EXPECT_EQ(service->GetSequenceID(id, "none"), AnimationService::kNoSequence);
    EXPECT_EQ(service->GetAnimationNameFromId(id, animgen::kBendID), "bend");
    EXPECT_EQ(service->GetAnimationNameFromId(id, AnimationService::kNoSequence), "");
    EXPECT_EQ(service->GetTargetAnimationName(id), "idle");
    EXPECT_TRUE(service->SetTargetAnimationByName(id, "wave"));
    EXPECT_EQ(service->GetTargetAnimationName(id), "wave");
    service->SetAllPaused(true);
    // Pausing twice and resuming once ends unpaused, so the pause is a state and not a count.
    service->SetAllPaused(true);
    EXPECT_TRUE(actor->IsPaused());
    service->SetAllPaused(false);
    EXPECT_FALSE(actor->IsPaused());
}

}  // namespace
