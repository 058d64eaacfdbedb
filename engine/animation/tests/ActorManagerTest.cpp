// The actor manager: the target line (activation, blends at their keys,
// morphs, cross-fades, chains), the sound forms of its failures, layered
// sequences, registrations and their events, pausing, unloading, cloning,
// and the event predictions checked against what then happens.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/actors/KyActorManager.h"
#include "engine/animation/curves/KyConstTransformEvaluator.h"
#include "engine/animation/system/KyAnimationLibrary.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"

namespace animtest {
namespace {

// The answer the prediction calls give when they foresee no event. It is compared with EXPECT_EQ
// and not with a tolerance, since it is an exact marker and not a computed time.
constexpr float INV = -FLT_MAX;
// These ids turn up as plain numbers in the recorded events: "activated 2" speaks of kB and
// "activated 3" of kX. MakeActor gives them to its clips in this order, so the first clip is kA.
constexpr uint32_t kA = 1, kB = 2, kX = 3, kY = 4;

KyFixedString S(const char* text) {
    return KyFixedString(text);
}

// A clip of a duration with text keys at clip times, holding the hand.
KyPointer<KySequenceData> Clip(const char* name, float duration, std::vector<std::pair<const char*, float>> keys,
                               float frequency = 1.0f) {
    // The clip exists only in memory. The caller gets the counted pointer and passes it on to
    // MakeActor, which puts it under one of the ids.
    KyPointer<KySequenceData> data = new KySequenceData(S(name));
    data->SetDuration(duration);
    data->SetFrequency(frequency);
    std::vector<KyTextKey> texts;
    // The keys go in as listed and are not sorted by time. One case of the blend-pair test relies
    // on that freedom: it lists a key at 2.0 ahead of one at 1.5.
    for (const auto& [text, time] : keys) texts.push_back(KyTextKey{time, S(text)});
    KyPointer<KyTextKeyExtraData> extra = new KyTextKeyExtraData();
    extra->SetKeys(texts.data(), static_cast<uint32_t>(texts.size()));
    data->SetTextKeys(extra);
    // Holds the translation (1, 0, 0) for the whole clip. A hand starts out at the origin, so its
    // position tells whether a clip has driven it.
    KyPointer<KyEvaluator> evaluator =
        new KyConstTransformEvaluator(KyQuatTransform({1.0f, 0.0f, 0.0f}, tov::Quaternion{}, 1.0f));
    // "Hand" has to be the name of the node that MakeActor hangs below the arm; the tag is what
    // ties the evaluator to that node and to its transform controller.
    evaluator->SetIDTag(S("Hand"), KyFixedString(), S("KyTransformController"), KyFixedString(), KyFixedString());
    data->AddEvaluator(evaluator);
    return data;
}

// Turns each callback into one line of text, in the order of arrival. Comparing the whole vector
// therefore checks the kind, id, time, order and number of events at once. The sequence and
// manager pointers are ignored.
struct Listener : KyActorManager::CallbackObject {
    std::vector<std::string> events;
    // Writes the kind, the id, the text if there is one, and the time to three decimals.
    // Add("key", 2, 13.5f, "hit") gives "key 2 hit @13.500", and without a text the result looks
    // like "activated 1 @0.000". Expected strings in the tests have to match this form to the
    // character.
    void Add(const char* kind, uint32_t id, float time, const char* text = nullptr) {
        // A longer line would be cut off at 95 characters by snprintf and not overrun the buffer;
        // the texts used in these tests stay far below that.
        char line[96];
        std::snprintf(line, sizeof(line), "%s %u%s%s @%.3f", kind, id, text ? " " : "", text ? text : "", time);
        events.push_back(line);
    }
    void AnimActivated(KyActorManager*, uint32_t id, KyControllerSequence*, float time) override {
        Add("activated", id, time);
    }
    void AnimDeactivated(KyActorManager*, uint32_t id, KyControllerSequence*, float time) override {
        Add("deactivated", id, time);
    }
    void AnimCompleted(KyActorManager*, uint32_t id, KyControllerSequence*, float time) override {
        Add("completed", id, time);
    }
    void TextKeyEvent(KyActorManager*, uint32_t id, const KyFixedString& text, KyTextKeyMatch*,
                      KyControllerSequence*, float time) override {
        Add("key", id, time, text.GetText());
    }
    // Recorded as "end" and not as "key", so the end of a sequence can be told from an ordinary
    // text key even though a key named "end" brings it about.
    void EndOfSequence(KyActorManager*, uint32_t id, KyControllerSequence*, float time) override {
        Add("end", id, time);
    }
    // Looks for one exact line wherever it stands. It serves the tests in which other events may
    // come in between and only the presence of this one matters.
    bool Has(const std::string& event) const {
        for (const auto& e : events)
            if (e == event) return true;
        return false;
    }
};

// Holds one tool, one scene and one actor for a test. A test calls MakeActor with its clips, sets
// transitions on the tool, registers the events it wants to hear, and then drives time by Frame
// and Play. A failed ASSERT inside SetUp or MakeActor leaves only that helper and does not by
// itself stop the test body.
class ActorManagerTest : public AnimationTest {
protected:
    void SetUp() override {
        AnimationTest::SetUp();
        m_listener.events.clear();
        m_spTool = new KyKFMTool();
        // "Arm" is the name of the node that MakeActor puts below the scene root, and the two must
        // agree for the actor to find its model.
        m_spTool->SetModelRoot(S("Arm"));
        // All four ids are known to the tool from the start, even when a test supplies fewer
        // clips. Setting transitions between them therefore works before or after MakeActor.
        for (uint32_t id : {kA, kB, kX, kY}) ASSERT_EQ(m_spTool->AddSequence(id, S("clips.kf"), 0), 0u);
    }
    void TearDown() override {
        // The actor goes first, while the tool and the scene it works on are still held here. The
        // base class is torn down last, after the fixture's objects have been given up.
        m_spActor = nullptr;
        m_spTool = nullptr;
        m_spScene = nullptr;
        AnimationTest::TearDown();
    }
    // The events an actor raises playing clip a, then b from 1 s, to 3 s.
    std::vector<std::string> PlayAThenB(KyActorManager& actor) {
        // Lines left by an earlier run would otherwise be counted with this one. The clone tests
        // call this twice and compare the two results.
        m_listener.events.clear();
        actor.SetTargetAnimation(kA);
        // A step of 0.125 has an exact binary form, so the sum reaches 1.0 without rounding error
        // and the comparison in the loop is met. With a step such as 0.1 the change of target
        // could be missed.
        for (float t = 0.0f; t <= 3.0f; t += 0.125f) {
            // The target changes ahead of the update for the same time, so the transition can
            // begin at 1.0 and not one step later.
            if (t == 1.0f) actor.SetTargetAnimation(kB);
            actor.Update(t);
            actor.GetControllerManager()->Update(t);
        }
        return m_listener.events;
    }
    // The actor on a small scene with the clips of `clips` (ids in order).
    void MakeActor(std::vector<KyPointer<KySequenceData>> clips) {
        // Builds Scene, Arm below it and Hand below that. The names are the links: the tool asks
        // for "Arm" and the clips' evaluators ask for "Hand".
        m_spScene = new KyNode();
        m_spScene->SetName(S("Scene"));
        KyPointer<KyNode> arm = new KyNode();
        arm->SetName(S("Arm"));
        m_spScene->AttachChild(arm);
        KyPointer<KyNode> hand = new KyNode();
        hand->SetName(S("Hand"));
        arm->AttachChild(hand);
        m_spActor = KyActorManager::Create(m_spTool, "actors\\arm.kfm", false, false);
        ASSERT_NE(m_spActor, nullptr);
        // The actor is given the scene root and not the arm; it finds the arm below by the tool's
        // model root name.
        ASSERT_TRUE(m_spActor->ChangeModelRoot(m_spScene));
        const uint32_t ids[] = {kA, kB, kX, kY};
        // Pairs clips with ids by position and leaves ids without a clip empty. There are four
        // ids, so a test may pass four clips at most.
        for (size_t i = 0; i < clips.size(); ++i) ASSERT_TRUE(m_spActor->ChangeSequence(ids[i], clips[i]));
        // The actor is given the address of a fixture member, which outlives it because TearDown
        // releases the actor first. Setting the listener is not enough to hear anything; a test
        // must also register the kinds and ids it wants.
        m_spActor->SetCallbackObject(&m_listener);
    }
    // One frame: the actor, then the scene's controller pass.
    void Frame(float t) {
        m_spActor->Update(t);
        m_spActor->GetControllerManager()->Update(t);
    }
    void Play(float from, float to, float step = 1.0f / 32.0f) {
        // Plays both ends of the range: Play(1.25f, 2.25f, 0.25f) makes 5 frames. The small margin
        // keeps the last frame if the summed steps land a little above the end. The steps used
        // here are powers of two, so frames fall exactly on the event times the tests name.
        for (float t = from; t <= to + 1e-6f; t += step) Frame(t);
    }

    KyPointer<KyKFMTool> m_spTool;
    KyPointer<KyNode> m_spScene;
    KyPointer<KyActorManager> m_spActor;
    Listener m_listener;
};

TEST_F(ActorManagerTest, TheFirstUpdateActivatesTheTargetAndTellsOnlyRegistrationsNamingIt) {
    MakeActor({Clip("a", 1.0f, {}), Clip("b", 1.0f, {})});
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, kA));
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, KyActorManager::ANY_SEQUENCE_ID));
    EXPECT_FALSE(m_spActor->RegisterCallback(KyActorManager::TEXT_KEY_EVENT, kA));  // no match object
    // 99 was not added to the tool, so it is refused and the actor is free to take kA next.
    EXPECT_FALSE(m_spActor->SetTargetAnimation(99));
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Frame(0.0f);
    EXPECT_EQ(m_spActor->GetCurrentSequenceID(), kA);
    // Two registrations would fit this activation, yet only one line arrives. On the target line
    // an activation is told to the registration naming the id and not to the one for any id.
    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"activated 1 @0.000"}));

    // A layered id is heard by the −1 registration.
    m_listener.events.clear();
    ASSERT_NE(m_spActor->ActivateSequence(kB, 1, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, -1.0f, 0.0f),
              nullptr);
    // No frame runs between the call and this check: with an ease-in of 0 the activation is told
    // inside ActivateSequence, stamped with the time of the last update.
    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"activated 2 @0.000"}));
}

// Sets the target to none and checks what each kind of registration hears. Four are made, for both
// kinds by id and by any id, but only three lines come back.
TEST_F(ActorManagerTest, TargetNoneDeactivatesThenCompletesAndLeavesTheActorIdle) {
    MakeActor({Clip("a", 1.0f, {})});
    for (uint32_t kind : {KyActorManager::ANIM_DEACTIVATED, KyActorManager::ANIM_COMPLETED})
        ASSERT_TRUE(m_spActor->RegisterCallback(kind, kA));
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_COMPLETED, KyActorManager::ANY_SEQUENCE_ID));
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_DEACTIVATED, KyActorManager::ANY_SEQUENCE_ID));
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Play(0.0f, 0.5f);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(KyActorManager::INVALID_SEQUENCE_ID));
    Frame(0.75f);
    // The deactivation reaches the registration by id alone, while the completion reaches both
    // that one and the one for any id, hence the repeated line. All three carry the time of the
    // first update after the target changed.
    EXPECT_EQ(m_listener.events,
              (std::vector<std::string>{"deactivated 1 @0.750", "completed 1 @0.750", "completed 1 @0.750"}));
    EXPECT_EQ(m_spActor->GetCurrentSequenceID(), KyActorManager::INVALID_SEQUENCE_ID);
    EXPECT_EQ(m_spActor->GetCurrentSequence(), nullptr);
    Frame(1.0f);
    EXPECT_EQ(m_spActor->GetControllerManager()->GetActiveSequenceCount(), 0u);
}

// Both pairs are open to the blend, and the test checks which one is taken. Clip b has its keys at
// different times, 0.5 and 1.0, so its position after the blend gives the chosen pair away.
TEST_F(ActorManagerTest, ABlendStartsAtTheSoonestPairsKeyTheFirstWinningATie) {
    struct Case {
        const char* name;
        // The times of the two source keys in clip a. The pairs are added in the order first,
        // second, and that order decides a tie.
        float first, second;
        const char* chosenTarget;
        float start;
    };
    const Case cases[] = {
        {"the second pair's key comes first", 2.0f, 1.5f, "two", 1.5f},
        {"a tie keeps the first pair", 1.5f, 1.5f, "one", 1.5f},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        MakeActor({Clip("a", 4.0f, {{"first", row.first}, {"second", row.second}}),
                   Clip("b", 4.0f, {{"one", 0.5f}, {"two", 1.0f}})});
        ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_BLEND, 0.5f), 0u);
        ASSERT_EQ(m_spTool->AddBlendPair(kA, kB, S("first"), S("one")), 0u);
        ASSERT_EQ(m_spTool->AddBlendPair(kA, kB, S("second"), S("two")), 0u);
        ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_DEACTIVATED, kA));
        ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, kB));
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
        Play(0.0f, 1.0f, 0.25f);
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
        // Plays the time 1.0 a second time, now with the new target. Both source keys still lie
        // ahead, so the blend is set for the sooner one and has to wait.
        Frame(1.0f);
        EXPECT_TRUE(m_spActor->IsBlendStartPending());
        EXPECT_FLOAT_EQ(m_spActor->GetTransitionStartTime(), row.start);
        EXPECT_TRUE(m_listener.events.empty());
        Play(1.25f, 2.25f, 0.25f);
        // A delayed blend tells the source's deactivation when it starts.
        EXPECT_EQ(m_listener.events, (std::vector<std::string>{"deactivated 1 @1.500", "activated 2 @2.000"}));
        EXPECT_EQ(m_spActor->GetCurrentSequenceID(), kB);
        // The destination held the chosen pair's target key through the
        // blend and has played on for 0.25 s since.
        const float expected = KyFixedString(row.chosenTarget) == S("one") ? 0.5f : 1.0f;
        // Seen at 2.25, a quarter of a second after the blend ended: the pair to "two" gives 1.0 +
        // 0.25 = 1.25, and the pair to "one" gives 0.5 + 0.25 = 0.75.
        EXPECT_NEAR(m_spActor->GetCurrentSequence()->GetLastScaledTime(), expected + 0.25f, 1e-4f);
        // Starts the next row with a new tool and actor, so that pairs and registrations do not
        // pile up. After the last row this leaves a fresh fixture, which the framework then tears
        // down as usual.
        TearDown();
        SetUp();
    }
}

// Clip a has no key "never", so the blend has no moment to begin. Playing to 5.0 goes five times
// through the length of the one-second clip, which shows that passing its end does not release the
// blend either.
TEST_F(ActorManagerTest, ABlendWhoseKeysAreNeverReachedStaysPendingOnTheSource) {
    MakeActor({Clip("a", 1.0f, {}), Clip("b", 1.0f, {})});
    ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_BLEND, 0.5f), 0u);
    ASSERT_EQ(m_spTool->AddBlendPair(kA, kB, S("never"), S("start")), 0u);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Frame(0.0f);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
    Play(0.25f, 5.0f, 0.25f);
    EXPECT_TRUE(m_spActor->IsBlendStartPending());
    EXPECT_EQ(m_spActor->GetCurrentSequenceID(), kA);
    EXPECT_EQ(m_spActor->GetCurrentSequence()->GetState(), KyControllerSequence::ANIMATING);
    // The destination is not taken up as the next sequence while the blend is only waiting.
    EXPECT_EQ(m_spActor->GetNextSequence(), nullptr);
}

// Runs three kinds of transition over the same clips and times. All last from 1.0 to 1.5 and end
// with the same activation; they differ in what is told at the start and in the state reported
// meanwhile.
TEST_F(ActorManagerTest, MorphAndCrossFadeTellTheSourcesDeactivationAtTheirStartAnImmediateBlendNothing) {
    struct Case {
        const char* name;
        uint32_t type;
        // The events expected from the starting frame alone. The list is empty for the blend,
        // because one without pairs begins at once and does not tell the source's deactivation,
        // unlike the delayed blend tested above.
        std::vector<std::string> atStart;
        uint32_t state;
    };
    const Case cases[] = {
        {"morph", KyKFMTool::TRANSITION_MORPH, {"deactivated 1 @1.000"}, KyActorManager::MORPHING},
        {"cross-fade", KyKFMTool::TRANSITION_CROSSFADE, {"deactivated 1 @1.000"}, KyActorManager::CROSSFADING},
        {"blend without pairs", KyKFMTool::TRANSITION_BLEND, {}, KyActorManager::BLENDING},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Both clips carry the same morph keys at the same times, which gives the morph something
        // to match; the other two kinds do not need them.
        MakeActor({Clip("a", 2.0f, {{"morph:x", 0.0f}, {"morph:y", 1.0f}}),
                   Clip("b", 2.0f, {{"morph:x", 0.0f}, {"morph:y", 1.0f}})});
        ASSERT_EQ(m_spTool->SetTransition(kA, kB, row.type, 0.5f), 0u);
        ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_DEACTIVATED, kA));
        ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, kB));
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
        Play(0.0f, 0.75f, 0.25f);
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
        Frame(1.0f);
        EXPECT_EQ(m_listener.events, row.atStart);
        EXPECT_EQ(m_spActor->GetTransitionState(), row.state);
        EXPECT_FLOAT_EQ(m_spActor->GetTransitionEndTime(), 1.5f);
        // Emptied so that the second comparison sees only what the end of the transition brings.
        m_listener.events.clear();
        Play(1.25f, 1.5f, 0.25f);
        EXPECT_EQ(m_listener.events, (std::vector<std::string>{"activated 2 @1.500"}));
        EXPECT_EQ(m_spActor->GetCurrentSequenceID(), kB);
        EXPECT_EQ(m_spActor->GetTransitionState(), KyActorManager::NO_TRANSITION);
        TearDown();
        SetUp();
    }
}

// Goes from a to b by way of x and y, with a cross-fade of 0.25 for each hop. It covers both ways
// of leaving a chain member: after a set time and at its "end" key.
TEST_F(ActorManagerTest, AChainPlaysItsSequencesInTurnADefaultHopWaitingForEnd) {
    MakeActor({Clip("a", 4.0f, {{"end", 4.0f}}), Clip("b", 4.0f, {{"end", 4.0f}}), Clip("x", 4.0f, {{"end", 4.0f}}),
               Clip("y", 1.0f, {{"end", 0.75f}})});
    // Each hop needs a transition of its own, including the last one into b. The chain only lists
    // the sequences in between.
    for (auto [from, to] : {std::pair{kA, kX}, {kX, kY}, {kY, kB}})
        ASSERT_EQ(m_spTool->SetTransition(from, to, KyKFMTool::TRANSITION_CROSSFADE, 0.25f), 0u);
    ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CHAIN, 0.0f), 0u);
    // x is left 0.5 after its fade-in is done, and not at its "end" key, which lies far off at
    // 4.0.
    ASSERT_EQ(m_spTool->AddChainSequence(kA, kB, kX, 0.5f), 0u);
    // A negative duration means waiting for "end". The fade into y begins at 1.75 with y at clip
    // time 0, so y stands at 0.25 when the fade is done at 2.0 and reaches its key at 1.75 + 0.75
    // = 2.5.
    ASSERT_EQ(m_spTool->AddChainSequence(kA, kB, kY, -1.0f), 0u);
    for (uint32_t id : {kA, kB, kX, kY}) ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, id));
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Frame(0.0f);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
    Play(1.0f, 4.0f, 0.125f);
    // X at 1.25, hop after 0.5 → 1.75, Y at 2.0; Y starts at clip time 0.25
    // and its "end" (0.75) comes at 2.5; B at 2.75.
    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"activated 1 @0.000", "activated 3 @1.250",
                                                             "activated 4 @2.000", "activated 2 @2.750"}));
    EXPECT_EQ(m_spActor->GetCurrentSequenceID(), kB);
    EXPECT_FALSE(m_spActor->IsChainActive());
}

// In each row the target is accepted but the transition cannot begin, and the actor must stay on
// the running source with nothing half started.
TEST_F(ActorManagerTest, FailuresOnTheTargetLineLeaveTheActorWhereItIs) {
    // A blend whose destination the controller manager no longer holds,
    // a cross-fade likewise, a chain whose first hop has no transition, a
    // transition of a type that starts nothing.
    struct Case {
        const char* name;
        uint32_t type;
        bool pairs;
    };
    const Case cases[] = {
        {"a delayed blend that cannot start", KyKFMTool::TRANSITION_BLEND, true},
        {"an immediate blend that cannot start", KyKFMTool::TRANSITION_BLEND, false},
        {"a cross-fade that cannot start", KyKFMTool::TRANSITION_CROSSFADE, false},
        {"a chain without its first hop", KyKFMTool::TRANSITION_CHAIN, false},
        {"a type that starts nothing", 9, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        MakeActor({Clip("a", 1.0f, {{"go", 0.5f}}), Clip("b", 1.0f, {}), Clip("x", 1.0f, {})});
        ASSERT_EQ(m_spTool->SetTransition(kA, kB, row.type, 0.25f), 0u);
        if (row.pairs) {
            ASSERT_EQ(m_spTool->AddBlendPair(kA, kB, S("go"), S("start")), 0u);
        }
        if (row.type == KyKFMTool::TRANSITION_CHAIN) {
            ASSERT_EQ(m_spTool->AddChainSequence(kA, kB, kX, 0.0f), 0u);
        } else {
            // Takes b out of the controller manager only. The actor still knows the id, so
            // SetTargetAnimation accepts it and the failure comes later, when an update tries to
            // start b.
            m_spActor->GetControllerManager()->RemoveSequenceData(m_spActor->GetSequence(kB));
        }
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
        Frame(0.0f);
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
        // Runs past the key "go" at 0.5 and on to 2.0, so the delayed blend gets its chance to
        // start, and the actor has many updates in which a wrong state could show.
        Play(0.125f, 2.0f, 0.125f);
        EXPECT_EQ(m_spActor->GetCurrentSequenceID(), kA);
        ASSERT_NE(m_spActor->GetCurrentSequence(), nullptr);
        // Asks only that the source is not inactive, which leaves the exact state of the surviving
        // sequence open.
        EXPECT_NE(m_spActor->GetCurrentSequence()->GetState(), KyControllerSequence::INACTIVE);
        // A delayed blend waits for its key again; nothing was started.
        EXPECT_EQ(m_spActor->GetNextSequence(), nullptr);
        EXPECT_FALSE(m_spActor->IsChainActive());
        TearDown();
        SetUp();
    }
    // An idle actor whose target cannot be activated stays idle.
    MakeActor({Clip("a", 1.0f, {})});
    m_spActor->GetControllerManager()->RemoveSequenceData(m_spActor->GetSequence(kA));
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Play(0.0f, 0.5f);
    // With no source to fall back on, the actor reports no current sequence, even though the
    // target itself was accepted.
    EXPECT_EQ(m_spActor->GetCurrentSequenceID(), KyActorManager::INVALID_SEQUENCE_ID);
}

// Follows one layered sequence through refusal, ease-out, return and removal. The call gives back
// the sequence when it starts or revives it and null when it refuses.
TEST_F(ActorManagerTest, ALayeredSequenceAlreadyPlayingIsRefusedOneEasingOutComesBack) {
    MakeActor({Clip("a", 1.0f, {}), Clip("b", 1.0f, {})});
    Frame(0.0f);
    KyControllerSequence* layered =
        m_spActor->ActivateSequence(kB, 1, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, -1.0f, 0.0f);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(m_spActor->ActivateSequence(kB, 1, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, -1.0f, 0.0f),
              nullptr);
    EXPECT_EQ(m_spActor->ActivateSequence(kB, 1, 1.0f, 0.0f, kA, -1.0f, 0.0f), nullptr);  // no such sync
    ASSERT_TRUE(m_spActor->DeactivateSequence(kB, 1.0f));
    Frame(0.25f);
    EXPECT_EQ(layered->GetState(), KyControllerSequence::EASEOUT);
    // The ease-out asked for at 0.0 lasts 1.0, so at 0.25 the sequence is still easing. Activating
    // it now returns the same object, and with an ease-in of 0 it is at full animation at once.
    EXPECT_EQ(m_spActor->ActivateSequence(kB, 1, 1.0f, 0.0f, KyActorManager::INVALID_SEQUENCE_ID, -1.0f, 0.0f),
              layered);
    EXPECT_EQ(layered->GetState(), KyControllerSequence::ANIMATING);
    // a is loaded but not playing as a layer, so there is nothing to deactivate.
    EXPECT_FALSE(m_spActor->DeactivateSequence(kA, 0.0f));
    ASSERT_TRUE(m_spActor->DeactivateSequence(kB, 0.0f));
    // An ease-out of 0 removes the layer within the call; no frame is needed before it is gone.
    EXPECT_EQ(m_spActor->GetLayeredSequence(kB), nullptr);
}

// Unloads the sequence while it plays. The actor must drop its current and target ids with it and
// leave nothing active in the controller manager.
TEST_F(ActorManagerTest, UnloadingTheCurrentIdResetsTheActor) {
    MakeActor({Clip("a", 1.0f, {}), Clip("b", 1.0f, {})});
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Play(0.0f, 0.25f);
    ASSERT_NE(m_spActor->GetCurrentSequence(), nullptr);
    m_spActor->UnloadSequence(kA);
    EXPECT_EQ(m_spActor->GetCurrentSequenceID(), KyActorManager::INVALID_SEQUENCE_ID);
    EXPECT_EQ(m_spActor->GetTargetAnimation(), KyActorManager::INVALID_SEQUENCE_ID);
    EXPECT_EQ(m_spActor->GetSequence(kA), nullptr);
    EXPECT_EQ(m_spActor->GetControllerManager()->GetActiveSequenceCount(), 0u);
    // The tool still lists this id, but the actor no longer has a sequence for it and refuses the
    // target. That differs from the failure test above, where the data was missing only from the
    // controller manager.
    EXPECT_FALSE(m_spActor->SetTargetAnimation(kA));
}

// A cross-fade of 2.0 runs from 3.0 and should end at 5.0. The pause follows the frame at 4.0 and
// the actor resumes at 7.0, so the end moves by 7.0 - 4.0 = 3.0 to 8.0.
TEST_F(ActorManagerTest, PausingFreezesTheActorAndShiftsARunningTransitionByThePause) {
    MakeActor({Clip("a", 8.0f, {}), Clip("b", 8.0f, {})});
    ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CROSSFADE, 2.0f), 0u);
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, kB));
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Play(0.0f, 2.75f, 0.25f);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
    Play(3.0f, 4.0f, 0.25f);
    ASSERT_FLOAT_EQ(m_spActor->GetTransitionEndTime(), 5.0f);
    m_spActor->SetPaused(true);
    Play(4.25f, 6.75f, 0.25f);
    // If this second call took a new reference at 6.75, the shift on resuming would be only 0.25
    // and the fade would end at 5.25.
    m_spActor->SetPaused(true);  // keeps the first reference
    Play(6.75f, 6.75f);
    EXPECT_TRUE(m_listener.events.empty());
    // The end time is not moved while paused, although the frames have long passed 5.0. The whole
    // shift is made in the first update after resuming.
    EXPECT_FLOAT_EQ(m_spActor->GetTransitionEndTime(), 5.0f);
    m_spActor->SetPaused(false);
    Frame(7.0f);
    EXPECT_FLOAT_EQ(m_spActor->GetTransitionEndTime(), 8.0f);
    Play(7.25f, 8.0f, 0.25f);
    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"activated 2 @8.000"}));
}

// The clone gets a model built by hand that has an arm but no hand. The events must still come out
// the same, since they follow the sequences and their keys and not the nodes being moved.
TEST_F(ActorManagerTest, ACloneOnAClonedModelPlaysLikeItsTemplate) {
    MakeActor({Clip("a", 2.0f, {{"hit", 0.5f}}), Clip("b", 2.0f, {{"hit", 1.0f}})});
    ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
    ASSERT_TRUE(m_spActor->RegisterCallbackByText(KyActorManager::TEXT_KEY_EVENT, KyActorManager::ANY_SEQUENCE_ID,
                                                  S("hit")));
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, kB));
    KyPointer<KyNode> copy = new KyNode();
    copy->SetName(S("Scene"));
    KyPointer<KyNode> arm = new KyNode();
    arm->SetName(S("Arm"));
    copy->AttachChild(arm);
    KyPointer<KyActorManager> clone = m_spActor->Clone(copy, false);
    ASSERT_NE(clone, nullptr);
    // Both registrations, the one by text and the one by id, are carried over to the clone.
    EXPECT_EQ(clone->GetCallbackRecordCount(), 2u);
    EXPECT_NE(clone->GetSequence(kB), nullptr);

    std::vector<std::string> original = PlayAThenB(*m_spActor);
    // The lines are read from the fixture's listener whichever actor plays, and the test does not
    // set one on the clone. The two lists can therefore agree only if the clone reports to the
    // same listener.
    std::vector<std::string> cloned = PlayAThenB(*clone);
    EXPECT_EQ(cloned, original);
    // Keeps two empty lists from passing as equal. Three lines are due: "hit" in a at 0.5, b
    // activated at 1.5, and "hit" in b at 2.0, as b runs from the start of the fade at 1.0.
    EXPECT_GE(original.size(), 3u);
    clone = nullptr;
}

// A model cloned from the actor's own carries a clone of its controller
// manager: the actor's clone takes that one over, so the cloned nodes are
// driven by one manager, and it moves the cloned hand, not the template's.
TEST_F(ActorManagerTest, ACloneOnTheTemplatesClonedModelDrivesItWithOneManager) {
    MakeActor({Clip("a", 2.0f, {{"hit", 0.5f}}), Clip("b", 2.0f, {{"hit", 1.0f}})});
    ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
    ASSERT_TRUE(m_spActor->RegisterCallbackByText(KyActorManager::TEXT_KEY_EVENT,
                                                  KyActorManager::ANY_SEQUENCE_ID, S("hit")));
    KyCloneContext context;
    // The copied nodes are looked up below as "Arm" and "Hand", so the copy has to keep their
    // names unchanged.
    context.m_copyType = KyCloneContext::kCopyExact;
    KyPointer<KyObject> copy = m_spScene->CloneWithProcess(context);
    auto* scene = KyDynamicCast<KyAVObject>(copy.Get());
    ASSERT_NE(scene, nullptr);
    KyPointer<KyActorManager> clone = m_spActor->Clone(scene, false);
    ASSERT_NE(clone, nullptr);
    KyAVObject* arm = scene->GetObjectByName(S("Arm"));
    ASSERT_NE(arm, nullptr);
    std::vector<KyControllerManager*> managers;
    // Counts the managers in the arm's controller list. A second one would mean that the clone had
    // added its own beside the copied one, and both would drive the same nodes.
    for (KyTimeController* walk = arm->GetControllers(); walk != nullptr; walk = walk->GetNext())
        if (auto* manager = KyDynamicCast<KyControllerManager>(walk)) managers.push_back(manager);
    ASSERT_EQ(managers.size(), 1u);
    EXPECT_EQ(managers[0], clone->GetControllerManager());
    EXPECT_EQ(clone->GetControllerManager()->GetTarget(), arm);
    EXPECT_NE(clone->GetSequence(kB), nullptr);

    // The clone plays first on purpose. The template's hand can then be checked at its starting
    // place before the template's own run moves it.
    std::vector<std::string> cloned = PlayAThenB(*clone);
    const KyAVObject* clonedHand = scene->GetObjectByName(S("Hand"));
    const KyAVObject* templateHand = m_spScene->GetObjectByName(S("Hand"));
    ASSERT_NE(clonedHand, nullptr);
    ASSERT_NE(templateHand, nullptr);
    // The clips hold the hand at (1, 0, 0), so this shows that the clone's evaluators found the
    // copied hand. The template's hand, still at the origin, shows that they did not reach across.
    EXPECT_EQ(clonedHand->GetTranslate(), (KyPoint3{1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(templateHand->GetTranslate(), (KyPoint3{0.0f, 0.0f, 0.0f}));
    std::vector<std::string> original = PlayAThenB(*m_spActor);
    EXPECT_EQ(cloned, original);
    // Only the text key is registered here, so two lines are enough: "hit" in a at 0.5 and in b at
    // 2.0.
    EXPECT_GE(original.size(), 2u);
    clone = nullptr;
}

// ---- Predictions.

TEST_F(ActorManagerTest, TheCurrentEndIsPredictedUntilATransitionStartsBeforeIt) {
    // The key "end" at 2.0 in clip a is what the first prediction is about. b has no such key.
    MakeActor({Clip("a", 2.0f, {{"end", 2.0f}}), Clip("b", 2.0f, {})});
    ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Play(0.0f, 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::END_OF_SEQUENCE, kA), 2.0f);
    // a is already the current sequence, so no further activation of it lies ahead.
    EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kA), INV);
    EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_COMPLETED, kA), INV);
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
    Frame(0.75f);
    // The fade starts at 0.75 and is over at 1.25, well before the key at 2.0, so a will not reach
    // its end any more.
    EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::END_OF_SEQUENCE, kA), INV);
    // The source counts as deactivated when the transition starts, so this is the time of the
    // present frame and not the end of the fade.
    EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kA), 0.75f);
    // The next sequence comes at the transition's end; nothing follows it.
    EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kB), 1.25f);
    EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kB), INV);
    EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kY), INV);
}

TEST_F(ActorManagerTest, LayeredSequencesPredictTheirEaseEnds) {
    MakeActor({Clip("a", 2.0f, {}), Clip("b", 2.0f, {{"hit", 1.5f}})});
    Frame(1.0f);
    // Started at 1.0 with an ease-in of 0.5, so the activation is due at 1.5, when the easing is
    // done.
    ASSERT_NE(m_spActor->ActivateSequence(kB, 1, 1.0f, 0.5f, KyActorManager::INVALID_SEQUENCE_ID, -1.0f, 0.0f),
              nullptr);
    EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kB), 1.5f);
    EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kB), INV);
    KyPointer<KyTextKeyMatch> hit = new KyTextKeyMatch(S("hit"));
    // The clip starts running at 1.0 together with its ease-in, so its key at 1.5 falls at 1.0 +
    // 1.5 = 2.5.
    EXPECT_FLOAT_EQ(m_spActor->GetNextTextKeyTime(kB, *hit), 2.5f);
    Play(1.25f, 2.0f, 0.25f);
    ASSERT_TRUE(m_spActor->DeactivateSequence(kB, 0.25f));
    // Deactivated at 2.0 with an ease-out of 0.25, which puts the event at 2.25. Until then no
    // deactivation was planned and the same question gave no time.
    EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kB), 2.25f);
    // The key at 2.5 lies past the ease-out's end.
    EXPECT_EQ(m_spActor->GetNextTextKeyTime(kB, *hit), INV);
}

TEST_F(ActorManagerTest, AChainsLaterEventsArePredictedThroughItsHops) {
    // A → B through X (2.0 s): a cross-fade of 0.5 into X ending at 10.0,
    // one of 0.5 from X into B; at X's frequency 1 and 2 alike.
    for (float frequency : {1.0f, 2.0f}) {
        SCOPED_TRACE(frequency);
        // Only x takes the frequency. The 2.0 that the chain gives it is counted in seconds and
        // not in clip time, so both rows expect the same times.
        MakeActor({Clip("a", 20.0f, {}), Clip("b", 20.0f, {{"hit", 1.5f}}), Clip("x", 20.0f, {}, frequency)});
        ASSERT_EQ(m_spTool->SetTransition(kA, kX, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
        ASSERT_EQ(m_spTool->SetTransition(kX, kB, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
        ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CHAIN, 0.0f), 0u);
        ASSERT_EQ(m_spTool->AddChainSequence(kA, kB, kX, 2.0f), 0u);
        for (uint32_t id : {kB, kX}) {
            ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_ACTIVATED, id));
            ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::ANIM_DEACTIVATED, id));
        }
        ASSERT_TRUE(m_spActor->RegisterCallbackByText(KyActorManager::TEXT_KEY_EVENT, kB, S("hit")));
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
        // The clips are 20 long, so playing to 14.0 does not wrap any of them round and each key
        // can come only once.
        Play(0.0f, 9.25f, 0.25f);
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
        Frame(9.5f);
        KyPointer<KyTextKeyMatch> hit = new KyTextKeyMatch(S("hit"));
        EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kX), 10.0f);
        // x is active at 10.0 and plays for 2.0; the hop into b then begins at 12.0 and takes 0.5,
        // which gives 12.5.
        EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kB), 12.5f);
        EXPECT_FLOAT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kX), 12.0f);
        // b starts running when its fade begins at 12.0, so the key at 1.5 comes at 13.5 and not
        // 1.5 after the activation.
        EXPECT_FLOAT_EQ(m_spActor->GetNextTextKeyTime(kB, *hit), 13.5f);
        EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kB), INV);
        // Between the hops nothing further is predicted.
        Play(10.0f, 10.5f, 0.25f);
        // x has become the current sequence and the hop into b has not begun, so neither b's
        // activation nor its key can be dated yet.
        EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kB), INV);
        EXPECT_EQ(m_spActor->GetNextTextKeyTime(kB, *hit), INV);
        // What was predicted happens.
        Play(10.75f, 14.0f, 0.25f);
        EXPECT_TRUE(m_listener.Has("activated 3 @10.000"));
        EXPECT_TRUE(m_listener.Has("deactivated 3 @12.000"));
        EXPECT_TRUE(m_listener.Has("activated 2 @12.500"));
        EXPECT_TRUE(m_listener.Has("key 2 hit @13.500"));
        TearDown();
        SetUp();
    }
}

// The chain runs through x, which is left at its "end" key. With a frequency of 0 or a length of 0
// the time of that key cannot be worked out, so nothing behind it can be predicted either.
TEST_F(ActorManagerTest, AClipOfNoSpeedOrLengthPredictsNothing) {
    struct Case {
        const char* name;
        float frequency, duration;
    };
    const Case cases[] = {{"frequency 0", 0.0f, 20.0f}, {"duration 0", 1.0f, 0.0f}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        MakeActor({Clip("a", 20.0f, {{"go", 1.0f}}), Clip("b", 20.0f, {{"hit", 1.5f}}),
                   Clip("x", row.duration, {{"end", 0.0f}}, row.frequency)});
        ASSERT_EQ(m_spTool->SetTransition(kA, kX, KyKFMTool::TRANSITION_CROSSFADE, 0.5f), 0u);
        ASSERT_EQ(m_spTool->SetTransition(kX, kB, KyKFMTool::TRANSITION_BLEND, 0.5f), 0u);
        // Makes the hop out of x wait for a key, so the prediction has to turn a clip time of x
        // into a real time.
        ASSERT_EQ(m_spTool->AddBlendPair(kX, kB, S("end"), S("start")), 0u);
        ASSERT_EQ(m_spTool->SetTransition(kA, kB, KyKFMTool::TRANSITION_CHAIN, 0.0f), 0u);
        ASSERT_EQ(m_spTool->AddChainSequence(kA, kB, kX, 2.0f), 0u);
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
        Play(0.0f, 9.25f, 0.25f);
        ASSERT_TRUE(m_spActor->SetTargetAnimation(kB));
        Frame(9.5f);
        KyPointer<KyTextKeyMatch> hit = new KyTextKeyMatch(S("hit"));
        EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_ACTIVATED, kB), INV);
        EXPECT_EQ(m_spActor->GetNextEventTime(KyActorManager::ANIM_DEACTIVATED, kX), INV);
        EXPECT_EQ(m_spActor->GetNextTextKeyTime(kB, *hit), INV);
        float key = 0.0f;
        // The search for a pair treats the two rows differently. It works on clip time, so x
        // standing still but 20 long still yields a pair, while x of length 0 yields none.
        EXPECT_EQ(m_spActor->FindBlendPair(kX, m_spTool->GetTransition(kX, kB), 3.0f, key) != nullptr,
                  row.duration > 0.0f);
        TearDown();
        SetUp();
    }
}

TEST_F(ActorManagerTest, TheLibrarysEndMatchIsTheOneTheActorUses) {
    // A match object is present only between Init and Shutdown, so this also shows that the
    // library has been started by the time a test body runs.
    ASSERT_NE(KyAnimation::EndKeyMatch(), nullptr);
    EXPECT_EQ(KyAnimation::EndKeyMatch()->GetMatchText(), KyAnimation::EndKey());
    EXPECT_STREQ(KyAnimation::NonAccumSuffix().GetText(), " NonAccum");
    EXPECT_EQ(KyAnimation::NonAccumSuffixLength(), 9u);
    EXPECT_EQ(KyAnimation::MorphPrefixLength(), 6u);
    MakeActor({Clip("a", 1.0f, {{"end", 1.0f}})});
    // Unlike a text key registration, this kind is accepted without a match object from the
    // caller.
    ASSERT_TRUE(m_spActor->RegisterCallback(KyActorManager::END_OF_SEQUENCE, kA));
    ASSERT_TRUE(m_spActor->SetTargetAnimation(kA));
    Play(0.0f, 1.5f, 0.25f);
    // The clip is 1.0 long with its key on the very last moment; the event must still be told, and
    // at that time.
    EXPECT_TRUE(m_listener.Has("end 1 @1.000"));
}

}  // namespace
}  // namespace animtest
