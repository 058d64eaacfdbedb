// The animation behaviour functions over a stand-in animation service.
#include <gtest/gtest.h>

#include <map>

#include "runtime/tun/Animation/AnimationBindings.h"
#include "runtime/tun/tests/World/WorldHarness.h"

namespace {

using namespace tukAnimationBindings;
using tun::kNoSequence;

// Checks the animation behaviour functions against an AnimationDouble registered in a test world.
// The double records activations and text-key listens as strings and has an actor for entity 42
// alone, an ActorDouble whose members the tests read and change directly. That actor knows two
// names, Walk as 7 and Idle as 3, but has a sequence object for 7 only. The last test runs in a
// bare world without the service and expects default answers.
class SequenceDouble : public tun::IAnimationSequence {
public:
    float GetFrequency() const override { return frequency; }
    void SetFrequency(float value) override { frequency = value; }
    float GetWeight() const override { return weight; }
    void SetWeight(float value) override { weight = value; }
    float GetDuration() const override { return duration; }
    float frequency = 1.0f;
    float weight = 1.0f;
    float duration = 2.5f;
};

class ActorDouble : public tun::IActorAnimation {
public:
    uint32_t GetSequenceID(const tov::utf8string& name) const override {
        auto found = ids.find(name.c_str());
        return found != ids.end() ? found->second : kNoSequence;
    }
    bool GetSequenceName(uint32_t id, tov::utf8string& name) const override {
        for (const auto& [text, known] : ids) {
            if (known == id) {
                name = text.c_str();
                return true;
            }
        }
        return false;
    }
    uint32_t GetCurrentSequenceID() const override { return current; }
    uint32_t GetNextSequenceID() const override { return kNoSequence; }
    uint32_t GetTargetSequenceID() const override { return target; }
    int32_t GetTransitionState() const override { return 3; }
    void SetTargetAnimation(uint32_t id) override { target = id; }
    // The one method here that changes current, so the kNoSequence expected after
    // DeactivateAllLayeredSequences can only come from this call.
    void Reset() override { current = target = kNoSequence; }
    // Idle has an id but no sequence: 3 gives null just as an unknown id does.
    tun::IAnimationSequence* GetActiveSequence(uint32_t id) override {
        return id == 7 ? &walk : nullptr;
    }
    tun::IAnimationSequence* GetSequence(uint32_t id) override { return id == 7 ? &walk : nullptr; }
    void ClearTextKeyCallbacks() override { ++cleared; }
    void GetActiveSequenceNames(tun::TextList& names) const override { names = {"Walk", "Wave"}; }
    bool IsControllerPaused() const override { return paused; }
    void SetControllerPaused(bool value) override { paused = value; }
    double GetLastUpdateTime() const override { return lastUpdate; }
    // Counts the calls besides keeping the time, so even a second write of the same time would
    // show.
    void SetPauseTime(double time) override {
        pauseTime = time;
        ++pauseTimes;
    }
    void MarkControllerForUpdate() override { ++updates; }

    std::map<std::string, uint32_t> ids{{"Walk", 7}, {"Idle", 3}};
    uint32_t current = 7;
    uint32_t target = kNoSequence;
    SequenceDouble walk;
    bool paused = false;
    double lastUpdate = 4.0;
    double pauseTime = 0.0;
    int pauseTimes = 0;
    int updates = 0;
    int cleared = 0;
};

// An animation service with one actor, for the entity 42.
class AnimationDouble : public tov::ISystemService, public tun::IAnimationService {
    TOV_DECLARE_CLASS(AnimationDouble, 0xE0F31401)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    tun::IActorAnimation* GetActorAnimation(tun::EntityID entity) override {
        return entity == 42 ? &actor : nullptr;
    }
    // Joins the arguments into one string for comparison; the unnamed ones are left out.
    // std::to_string prints floats with six decimals, so a weight of 1 reads 1.000000.
    bool ActivateSequence(tun::EntityID, uint32_t sequence, bool endFlag, int32_t priority,
                          float weight, float easeIn, float easeOut, uint32_t timeSync,
                          float frequency, float, bool, float) override {
        activation = std::to_string(sequence) + " " + (endFlag ? "end" : "-") + " " +
                     std::to_string(priority) + " " + std::to_string(weight) + " " +
                     std::to_string(easeIn) + " " + std::to_string(easeOut) + " " +
                     std::to_string(timeSync) + " " + std::to_string(frequency);
        return sequence != kNoSequence;
    }
    bool DeactivateSequence(tun::EntityID, uint32_t sequence, float) override {
        return sequence == 7;
    }
    // A null behavior is recorded as "-", which keeps it apart from an empty name.
    bool ListenForTextKey(tun::EntityID, const tov::utf8string& key,
                          const tov::utf8string* behavior, uint32_t sequence) override {
        listens.push_back(std::string(key.c_str()) + ":" +
                          (behavior != nullptr ? behavior->c_str() : "-") + ":" +
                          std::to_string(sequence));
        return true;
    }
    ActorDouble actor;
    std::string activation;
    std::vector<std::string> listens;
};

}  // namespace

TOV_IMPLEMENT_CLASS(AnimationDouble, tov::ISystemService)

namespace {

class AnimationBindings : public testing::Test {
protected:
    void SetUp() override {
        world.Services().RegisterSystemService(tun::kAnimationServiceClassID, animation, 1800);
        world.Frame();
    }
    worldtest::World world;
    tov::SmartPointer<AnimationDouble> animation{new AnimationDouble()};
};

TEST_F(AnimationBindings, NamesIdsAndStatesOfAnActor) {
    EXPECT_EQ(GetCurrentAnimationId(42), 7u);
    EXPECT_EQ(GetCurrentAnimationName(42), "Walk");
    EXPECT_EQ(GetAnimationIdFromName(42, "Idle"), 3u);
    EXPECT_EQ(GetAnimationIdFromName(42, "Fly"), kNoSequence);
    EXPECT_EQ(GetAnimationNameFromId(42, kNoSequence), "");
    EXPECT_EQ(GetTransitionState(42), 3);
    // The actor stores just the id: Idle becomes 3 on the way in and is looked up again as a name
    // on the way out.
    SetTargetAnimationByName(42, "Idle");
    EXPECT_EQ(GetTargetAnimationName(42), "Idle");
    SetTargetAnimationByName(42, "Fly");  // unknown: the target is cleared
    EXPECT_EQ(GetTargetAnimationId(42), kNoSequence);
    tun::TextList active;
    GetActiveSequences(42, active);
    EXPECT_EQ(active.size(), 2u);
    EXPECT_TRUE(DeactivateAllLayeredSequences(42));
    EXPECT_EQ(GetCurrentAnimationId(42), kNoSequence);

    // An entity without actor: the answers of nothing, nothing faults.
    EXPECT_EQ(GetCurrentAnimationId(5), 4294967294u);
    EXPECT_EQ(GetCurrentAnimationName(5), "");
    EXPECT_FALSE(DeactivateAllLayeredSequences(5));
    EXPECT_FALSE(IsPaused(5));
    // The list still holds the two names of entity 42, so an empty list shows that it is cleared
    // even without an actor.
    GetActiveSequences(5, active);
    EXPECT_TRUE(active.empty());
}

TEST_F(AnimationBindings, SequencesTheirSettingsAndTextKeys) {
    EXPECT_TRUE(ActivateLayeredSequence(42, "Walk", true));
    // Sequence 7 and the end flag come from the call. The rest, from priority 0 and weight 1 to
    // frequency -1, is filled in for the arguments it leaves out.
    EXPECT_EQ(animation->activation, "7 end 0 1.000000 0.000000 0.000000 4294967294 -1.000000");
    EXPECT_FALSE(ActivateLayeredSequence(42, "Fly", false));
    EXPECT_TRUE(DeactivateLayeredSequence(42, "Walk"));
    // The double deactivates sequence 7 alone, so id 3 reports false.
    EXPECT_FALSE(DeactivateLayeredSequenceById(42, 3));

    // The double stores weights as given, so reading 0 after -0.5 means the binding raised the
    // value. The start value 9 and the default 5 both differ from 0, so neither can pass for it.
    EXPECT_TRUE(SetSequenceWeightById(42, 7, -0.5f));
    float value = 9.0f;
    EXPECT_TRUE(GetSequenceWeightById(42, 7, 5.0f, value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_TRUE(SetSequenceFrequency(42, "Walk", 2.0f));
    EXPECT_TRUE(GetSequenceFrequency(42, "Walk", 5.0f, value));
    EXPECT_EQ(value, 2.0f);
    EXPECT_TRUE(GetSequenceDuration(42, "Walk", 5.0f, value));
    EXPECT_EQ(value, 2.5f);
    // On failure the default is written: 5 replaces the 2.5 left by the call before.
    EXPECT_FALSE(GetSequenceDuration(42, "Fly", 5.0f, value));
    EXPECT_EQ(value, 5.0f);

    const tov::utf8string behavior = "OnKey";
    const tov::utf8string walk = "Walk";
    const tov::utf8string fly = "Fly";
    EXPECT_TRUE(ListenForTextKeyEvents(42, "step", &behavior, &walk));
    EXPECT_TRUE(ListenForTextKeyEvents(42, "any"));
    EXPECT_FALSE(ListenForTextKeyEvents(42, "step", &behavior, &fly));
    // Walk arrives as 7; the call without behavior and sequence arrives as "-" and 4294967295. The
    // refused Fly call adds no entry.
    EXPECT_EQ(animation->listens, (std::vector<std::string>{"step:OnKey:7", "any:-:4294967295"}));
    EXPECT_TRUE(ClearRegisteredTextKeys(42));
    EXPECT_EQ(animation->actor.cleared, 1);
}

TEST_F(AnimationBindings, PausingRemembersTheTimeOnce) {
    // The first pause stores the update time 4. The second comes after that time has moved to 9,
    // and the count of 1 and the kept 4 show that pausing a paused actor stores nothing new.
    SetPaused(42, true);
    animation->actor.lastUpdate = 9.0;
    SetPaused(42, true);
    EXPECT_TRUE(IsPaused(42));
    EXPECT_EQ(animation->actor.pauseTimes, 1);
    EXPECT_EQ(animation->actor.pauseTime, 4.0);
    SetPaused(42, false);
    EXPECT_FALSE(IsPaused(42));
    // One mark in total over the three SetPaused calls.
    EXPECT_EQ(animation->actor.updates, 1);
}

// Uses TEST instead of the fixture, so no animation service is registered. Outputs must still be
// written: value goes from 0 to the default 1.5.
TEST(AnimationBindingsWithoutService, AnswerNothingAndDoNotFault) {
    worldtest::World world;
    float value = 0.0f;
    EXPECT_EQ(GetCurrentAnimationId(42), kNoSequence);
    EXPECT_FALSE(ActivateLayeredSequenceById(42, 7, true));
    EXPECT_FALSE(GetSequenceWeightById(42, 7, 1.5f, value));
    EXPECT_EQ(value, 1.5f);
    SetPaused(42, true);
    EXPECT_FALSE(IsPaused(42));
}

}  // namespace
