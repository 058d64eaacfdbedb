// The full lights' actor animation: the sequence a light's record asks for
// is played on its actor through the animation service, the one it replaces
// stopped, and the sequence names of the animation behaviour are the
// actor's own.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ShowLightsTestWorld.h"
#include "runtime/tun/Animation/AnimationServices.h"

namespace {

using namespace showlighttest;

// An actor whose sequences are "idle" 7 and "spin" 9.
class Actor : public tun::IActorAnimation {
public:
    // The lookup uses find, so an unknown name gives kNoSequence and adds nothing to the map.
    uint32_t GetSequenceID(const tov::utf8string& name) const override {
        const auto found = ids.find(name.c_str());
        return found != ids.end() ? found->second : tun::kNoSequence;
    }
    // From here to MarkControllerForUpdate the interface gets neutral answers: no sequence, no
    // name, no callback. Only GetSequenceID carries meaning, so a test that needs more of the
    // actor has to fill in the method concerned first.
    bool GetSequenceName(uint32_t, tov::utf8string&) const override { return false; }
    uint32_t GetCurrentSequenceID() const override { return tun::kNoSequence; }
    uint32_t GetNextSequenceID() const override { return tun::kNoSequence; }
    uint32_t GetTargetSequenceID() const override { return tun::kNoSequence; }
    int32_t GetTransitionState() const override { return 0; }
    void SetTargetAnimation(uint32_t) override {}
    void Reset() override {}
    tun::IAnimationSequence* GetActiveSequence(uint32_t) override { return nullptr; }
    tun::IAnimationSequence* GetSequence(uint32_t) override { return nullptr; }
    void ClearTextKeyCallbacks() override {}
    void GetActiveSequenceNames(tun::TextList&) const override {}
    bool IsControllerPaused() const override { return false; }
    void SetControllerPaused(bool) override {}
    double GetLastUpdateTime() const override { return 0.0; }
    void SetPauseTime(double) override {}
    void MarkControllerForUpdate() override {}

    // Public, so that a test can give the actor other names and ids before the show asks for them.
    std::map<std::string, uint32_t> ids{{"idle", 7u}, {"spin", 9u}};
};

// Records what is played on which light; only the lights in `actors` have
// an actor.
class Animation : public tun::IAnimationService {
public:
    // The request is counted before the lookup, so one that ends in nullptr counts too; a test
    // relies on this to see how often a light without an actor is asked for. All lights listed in
    // `actors` share the one Actor and with it the same sequence ids.
    tun::IActorAnimation* GetActorAnimation(tun::EntityID entity) override {
        ++actorRequests;
        return actors.count(entity) != 0 ? &actor : nullptr;
    }
    bool ActivateSequence(tun::EntityID entity, uint32_t sequence, bool endFlag, int32_t priority, float weight,
                          float easeIn, float easeOut, uint32_t timeSync, float frequency, float startA, bool startB,
                          float startC) override {
        // These checks pin the arguments that each activation has to carry, whichever test runs.
        // They are EXPECT and not ASSERT because gtest's ASSERT macros return without a value and
        // cannot stand in a function returning bool.
        EXPECT_FALSE(endFlag);
        EXPECT_EQ(priority, 0);
        EXPECT_EQ(weight, 1.0f);
        EXPECT_EQ(easeIn, 0.0f);
        EXPECT_EQ(easeOut, 0.0f);
        EXPECT_EQ(timeSync, tun::kNoSequence);
        EXPECT_EQ(frequency, 1.0f);
        EXPECT_EQ(startA, 0.0f);
        EXPECT_FALSE(startB);
        EXPECT_EQ(startC, 0.0f);
        // The text has the same form as the one On() builds, for instance "on 12 7" for sequence 7
        // on entity 12. Both must change together.
        calls.push_back("on " + std::to_string(entity) + " " + std::to_string(sequence));
        return true;
    }
    bool DeactivateSequence(tun::EntityID entity, uint32_t sequence, float easeOut) override {
        EXPECT_EQ(easeOut, 0.0f);
        // Stops go into the same list as starts, so comparing the list also checks that the old
        // sequence stops before the new one plays.
        calls.push_back("off " + std::to_string(entity) + " " + std::to_string(sequence));
        return true;
    }
    bool ListenForTextKey(tun::EntityID, const tov::utf8string&, const tov::utf8string*, uint32_t) override {
        return false;
    }
    std::set<tun::EntityID> actors;
    Actor actor;
    std::vector<std::string> calls;
    int actorRequests = 0;
};

// The session as the program's is: sequence ids come from the actors of
// the animation service.
class ActorSession : public ITQShowLightsSession {
public:
    bool IsPaused() const override { return false; }
    tun::EntityManager* GetEntityManager() const override { return entities; }
    tun::IAnimationService* GetAnimationService() const override { return animation; }
    // Both pointers are borrowed and stay null until the fixture's SetUp fills them.
    tun::EntityManager* entities = nullptr;
    tun::IAnimationService* animation = nullptr;
};

class ShowLightAnimationTest : public World {
public:
    void SetUp() override {
        // The session is filled before the system gets it, so the system never sees it with null
        // pointers.
        actorSession.entities = world->entities;
        actorSession.animation = &animation;
        system->SetSession(&actorSession);
        game.Sections({"verse"});
    }
    // Gives a light whose property already names a sequence and which the service knows an actor
    // for. Call it before Init, as the tests do, so that the light is loaded with that sequence.
    // Passing kTQNoAnimationSequence gives a light with an actor but nothing to play yet.
    tun::EntityPtr AnimatedLight(uint32_t sequence) {
        tun::EntityPtr light = Light("left");
        Set(light, kTQLightAnimationSequenceProperty, sequence, tun::UInt32Type::kDataType);
        animation.actors.insert(light->GetID());
        return light;
    }
    std::string On(const tun::EntityPtr& light, uint32_t sequence) const {
        return "on " + std::to_string(light->GetID()) + " " + std::to_string(sequence);
    }
    std::string Off(const tun::EntityPtr& light, uint32_t sequence) const {
        return "off " + std::to_string(light->GetID()) + " " + std::to_string(sequence);
    }
    void Frame() { system->Update(1.0f / 60.0f); }

    Animation animation;
    ActorSession actorSession;
};

// The calls grow step by step: on 7, nothing, then off 7 and on 9, and at last off 9 alone, which
// makes four in all.
TEST_F(ShowLightAnimationTest, TheInitialSequencePlaysOnTheFirstFrameAndAChangeReplacesIt) {
    tun::EntityPtr light = AnimatedLight(7u);
    system->Init();
    ASSERT_EQ(system->GetAnimatedLights().size(), 1u);
    Frame();
    EXPECT_EQ(animation.calls, (std::vector<std::string>{On(light, 7u)}));
    Frame();  // nothing changed, nothing is asked
    EXPECT_EQ(animation.calls.size(), 1u);
    // Writing the record directly takes the place of a behaviour; the next Update compares it with
    // what was applied last.
    system->GetRecord(0)->animationSequence = 9u;
    Frame();
    EXPECT_EQ(animation.calls, (std::vector<std::string>{On(light, 7u), Off(light, 7u), On(light, 9u)}));
    // Asking for no sequence only stops the one playing; no activation may follow, which is why a
    // single call is added.
    system->GetRecord(0)->animationSequence = kTQNoAnimationSequence;
    Frame();
    ASSERT_EQ(animation.calls.size(), 4u);
    EXPECT_EQ(animation.calls.back(), Off(light, 9u));
    EXPECT_EQ(system->GetAnimatedLights()[0].appliedSequence, kTQNoAnimationSequence);
    EXPECT_EQ(system->GetAnimatedLights()[0].appliedFrequency, 1.0f);
}

TEST_F(ShowLightAnimationTest, ALightWithoutAnActorOrAPlainLightPlaysNothing) {
    tun::EntityPtr bare = Light("left");
    // This light asks for sequence 7 but is left out of `actors`, so the service answers nullptr
    // for it.
    Set(bare, kTQLightAnimationSequenceProperty, 7u, tun::UInt32Type::kDataType);
    tun::EntityPtr plain = Light("left", "PlainLight");
    // The plain light does get an actor, so its missing entry can only come from the light itself
    // and not from the service.
    animation.actors.insert(plain->GetID());
    system->Init();
    // The plain light has no entry; the bare one is asked for its actor once.
    ASSERT_EQ(system->GetAnimatedLights().size(), 1u);
    Frame();
    Frame();
    EXPECT_TRUE(animation.calls.empty());
    // Two frames ran but only one request was made: a light found without an actor is not asked
    // for again.
    EXPECT_EQ(animation.actorRequests, 1);
    // The sequence counts as applied although nothing was played.
    EXPECT_EQ(system->GetAnimatedLights()[0].appliedSequence, 7u);
}

TEST_F(ShowLightAnimationTest, TheAnimationBehaviourPlaysTheActorsOwnSequences) {
    // The light starts without a sequence, so the first recorded call must come from the
    // behaviour.
    tun::EntityPtr light = AnimatedLight(kTQNoAnimationSequence);
    // The default ids are replaced before Init. The expected 21 and 22 can then only come from
    // asking the actor for these names.
    animation.actor.ids = {{"ShowLight_Sway", 21u}, {"ShowLight_Spin", 22u}};
    tun::EntityPtr behavior = Spawn("AnimationShow");
    // The values are how long each entry plays, in seconds; the names are the keys.
    const float sway = 0.5f, spin = 0.25f;
    behavior->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "ShowLight_Sway", &sway,
                                    tun::Float32Type::kDataType);
    behavior->SetPropertyValueByKey(TQSLBehaviorAnimation::kAnimationSequences, "ShowLight_Spin", &spin,
                                    tun::Float32Type::kDataType);
    tun::EntityPtr sequence = Sequence({"left"}, {behavior->GetID()});
    Resolve(sequence);
    SectionSet("verse moves", "verse", {sequence->GetID()});
    system->Init();
    system->StartShow();
    // 60 updates of 0.05 s make 3 s, well past the 0.5 s of sway. Further calls may follow the
    // first three, so only a minimum count is asserted.
    for (int i = 0; i < 60; ++i) system->Update(0.05f);
    // Sway first, then spin after half a second.
    ASSERT_GE(animation.calls.size(), 3u);
    EXPECT_EQ(animation.calls[0], On(light, 21u));
    EXPECT_EQ(animation.calls[1], Off(light, 21u));
    EXPECT_EQ(animation.calls[2], On(light, 22u));
}

}  // namespace
