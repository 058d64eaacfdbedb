// The background camera's animated behaviour: the actors in key order, the
// first playing one followed through its camera node, the switch when it
// stops, no actor playing, the records a missing actor leaves unresolved
// and the program's animation service without actors.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "CameraTestWorld.h"
#include "engine/main/scene/KyNode.h"
#include "game/presentation/cameras/CameraBGAnimated.h"
#include "runtime/tun/Animation/AnimationServices.h"

namespace {

using namespace cameratest;
using Animated = TQCameraBGBehavior_Animated;

// An actor that plays sequence 7 while `playing`.
class Actor final : public tun::IActorAnimation {
public:
    uint32_t GetSequenceID(const tov::utf8string&) const override { return tun::kNoSequence; }
    bool GetSequenceName(uint32_t, tov::utf8string&) const override { return false; }
    uint32_t GetCurrentSequenceID() const override { return playing ? 7u : tun::kNoSequence; }
    uint32_t GetNextSequenceID() const override { return tun::kNoSequence; }
    uint32_t GetTargetSequenceID() const override { return tun::kNoSequence; }
    int32_t GetTransitionState() const override { return 0; }
    void SetTargetAnimation(uint32_t) override {}
    void Reset() override { playing = false; }
    // Agrees with GetCurrentSequenceID: while playing, the reported id 7 leads to the sequence
    // here; once stopped the id is kNoSequence and the lookup gives null for 7 as well. Both must
    // change together, so both read `playing`.
    tun::IAnimationSequence* GetActiveSequence(uint32_t id) override {
        return playing && id == 7u ? &sequence : nullptr;
    }
    tun::IAnimationSequence* GetSequence(uint32_t) override { return nullptr; }
    void ClearTextKeyCallbacks() override {}
    void GetActiveSequenceNames(tun::TextList&) const override {}
    bool IsControllerPaused() const override { return false; }
    void SetControllerPaused(bool) override {}
    double GetLastUpdateTime() const override { return 0.0; }
    void SetPauseTime(double) override {}
    void MarkControllerForUpdate() override {}

    // Held by value in the actor, so the pointer GetActiveSequence hands out stays good as long as
    // the actor lives.
    struct Sequence final : tun::IAnimationSequence {
        float GetFrequency() const override { return 1.0f; }
        void SetFrequency(float) override {}
        float GetWeight() const override { return 1.0f; }
        void SetWeight(float) override {}
        float GetDuration() const override { return 1.0f; }
    } sequence;
    // The tests flip this directly between updates; it takes no call on the behaviour, which has
    // to notice the change itself at its next query.
    bool playing = false;
    KyPointer<KyNode> root;  // its scene graph; null for none
};

// Maps entity ids to the fixture's actors. An unlisted entity gives null from both lookups, which
// is how the tests stand for an entity whose actor has not appeared yet.
class Actors final : public ITQCameraActors {
public:
    tun::IActorAnimation* GetActor(tun::EntityID entity) override {
        const auto found = actors.find(entity);
        return found != actors.end() ? found->second : nullptr;
    }
    KyAVObject* GetActorRoot(tun::EntityID entity) override {
        const auto found = actors.find(entity);
        // Null has two causes here: no entry for the entity, or an actor whose `root` is unset.
        return found != actors.end() ? found->second->root.Get() : nullptr;
    }
    // Borrowed pointers: erasing an entry takes the actor out of sight without destroying it, so
    // the same actor can be put back later.
    std::map<tun::EntityID, Actor*> actors;
};

// A scene graph whose camera node stands at `at`, under a plain node.
KyPointer<KyNode> CameraRig(const tov::Point3& at) {
    KyPointer<KyNode> root(new KyNode());
    KyPointer<KyNode> arm(new KyNode());
    KyPointer<KyCamera> camera(new KyCamera());
    camera->SetTranslate(at);
    arm->AttachChild(camera.Get());
    root->AttachChild(arm.Get());
    // Runs after the graph is joined and the camera placed, so the pose is brought up to date
    // before the behaviour samples it. A test that moves the node later has to repeat this call.
    root->Update(*KyPointer<KyUpdateProcess>(new KyUpdateProcess()));
    return root;
}

// Two actors with cameras at (10, 0, 0) and (0, 20, 0): the position read from the background
// camera tells which actor was followed.
class CameraBGAnimatedTest : public World {
protected:
    void SetUp() override {
        // The models come before the Spawn calls that name them. Backdrop serves twice, as the
        // background camera and as a plain entity in the flow's role.
        world.AddModel(gameworld::Model("Backdrop", 5801, Placement("0 0 0", "0 0 0")));
        world.AddModel(gameworld::Model("Player", 5802, Placement()));
        world.AddModel(gameworld::Model(
            "Filmed", 5803, Mixin("TQCameraBGBehavior_Animated", Animated::kModelID) + Placement()));
        camera = Spawn("Backdrop");
        flowEntity = Spawn("Backdrop");
        e1 = Spawn("Player");
        e2 = Spawn("Player");
        first.root = CameraRig({10.0f, 0.0f, 0.0f});
        second.root = CameraRig({0.0f, 20.0f, 0.0f});
        // Keyed by entity id, so this has to follow the two Player spawns.
        actors.actors = {{e1->GetID(), &first}, {e2->GetID(), &second}};
        entity = Spawn("Filmed");
        ASSERT_NE(entity, nullptr);
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Animated::kClassID);
        // A borrowed pointer: `found` goes at the end of SetUp, and the `entity` member is what
        // keeps the behaviour in place for the test.
        animated = tov::QueryInterfaceAs<Animated>(found.Get());
        ASSERT_NE(animated, nullptr);
        animated->SetActors(&actors);
        animated->m_enabled = true;
        animated->m_cameraBackground = camera->GetID();
        // "b" names E2 and "a" E1: key order puts E1 first.
        animated->m_actorEntities = {{"b", e2->GetID()}, {"a", e1->GetID()}};
        // Comes after the fields are set, so the behaviour starts from the finished configuration.
        animated->OnLifecycleEnd(3);
        session.flow = flowEntity.Get();
    }
    // Prepare resolves the listed entities to actors, and Activate needs that readiness. The
    // ASSERTs here leave only this helper when they fail; the calling test runs on.
    void Start() {
        animated->Prepare();
        ASSERT_TRUE(animated->IsReady());
        animated->Activate();
        ASSERT_TRUE(animated->IsRunning());
    }

    Actor first, second;
    Actors actors;
    tun::EntityPtr camera, flowEntity, e1, e2, entity;
    Animated* animated = nullptr;
};

TEST_F(CameraBGAnimatedTest, TheFirstPlayingActorInKeyOrderIsFollowedThenTheOther) {
    Start();
    EXPECT_FALSE(animated->IsAvailable()) << "no actor plays yet";
    // Both play at once, so the key order alone decides: "a" is E1 at index 0, which gives x = 10
    // although "b" was listed first.
    first.playing = second.playing = true;
    EXPECT_TRUE(animated->IsAvailable());
    animated->Update();
    EXPECT_EQ(animated->GetFollowedIndex(), 0);
    ExpectNear(Read(camera, kTQPositionProperty), {10.0f, 0.0f, 0.0f});
    // The second actor is still playing, so one Update both drops the first and takes up index 1;
    // there is no idle update in between.
    first.playing = false;
    animated->Update();
    EXPECT_EQ(animated->GetFollowedIndex(), 1);
    ExpectNear(Read(camera, kTQPositionProperty), {0.0f, 20.0f, 0.0f});
    // The followed node moves: so does the camera.
    KyAVObject* node = TQFindFirstCamera(second.root.Get());
    ASSERT_NE(node, nullptr);
    node->SetTranslate({0.0f, 25.0f, 5.0f});
    // Without this update the moved node's new pose has not been worked through the graph when the
    // behaviour samples it.
    second.root->Update(*KyPointer<KyUpdateProcess>(new KyUpdateProcess()));
    animated->Update();
    ExpectNear(Read(camera, kTQPositionProperty), {0.0f, 25.0f, 5.0f});
}

TEST_F(CameraBGAnimatedTest, NoActorPlayingReleasesTheNodeAndLeavesTheCameraWhereItWas) {
    Start();
    first.playing = true;
    animated->Update();
    ASSERT_NE(animated->GetFollowedNode(), nullptr);
    // The first actor was followed for one update, so there is a node to release and a sampled
    // pose to keep. The camera must stay at (10, 0, 0) and not fall back to its spawn position (0,
    // 0, 0).
    first.playing = false;
    animated->Update();
    EXPECT_EQ(animated->GetFollowedNode(), nullptr);
    EXPECT_EQ(animated->GetFollowedIndex(), Animated::kNone);
    EXPECT_FALSE(animated->IsAvailable());
    ExpectNear(Read(camera, kTQPositionProperty), {10.0f, 0.0f, 0.0f});
}

TEST_F(CameraBGAnimatedTest, AnActorWithoutACameraNodeGetsTheLastSampledPose) {
    Start();
    first.playing = true;
    animated->Update();
    first.playing = false;
    second.playing = true;
    // Swapped after Start, so the search for the node has to look at the graph as it is when the
    // actor is taken up. A node found during Prepare would still be the old rig's camera and would
    // move the view to (0, 20, 0).
    second.root = new KyNode();  // no camera in its graph
    animated->Update();
    // Index and node are separate answers: the index names the playing actor, the node is null
    // where its graph has no camera. The pose stays the one sampled from the first actor.
    EXPECT_EQ(animated->GetFollowedIndex(), 1);
    EXPECT_EQ(animated->GetFollowedNode(), nullptr);
    ExpectNear(Read(camera, kTQPositionProperty), {10.0f, 0.0f, 0.0f});
}

TEST_F(CameraBGAnimatedTest, AListedEntityWithoutAnActorKeepsItUnready) {
    // Removed before Prepare, so E2 is listed but has nothing to resolve to.
    actors.actors.erase(e2->GetID());
    animated->Prepare();
    EXPECT_FALSE(animated->IsReady());
    // The records exist even though the behaviour is not ready: one for each of the two entries,
    // in key order, so index 0 is "a" and index 1 is "b". One unresolved record is enough to
    // withhold readiness.
    ASSERT_EQ(animated->GetRecords().size(), 2u);
    EXPECT_TRUE(animated->GetRecords()[0].resolved) << "E1 under \"a\"";
    EXPECT_FALSE(animated->GetRecords()[1].resolved);
    // Its actor appears: the next Prepare resolves the rest.
    actors.actors[e2->GetID()] = &second;
    animated->Prepare();
    EXPECT_TRUE(animated->IsReady());
}

TEST_F(CameraBGAnimatedTest, EmptyActorEntitiesIsReadyAndNeverAvailable) {
    // With nothing to resolve, readiness holds at once and Start passes. The first actor plays
    // below but is no longer listed, so it cannot make the behaviour available.
    animated->m_actorEntities.clear();
    Start();
    first.playing = true;
    EXPECT_FALSE(animated->IsAvailable());
}

TEST_F(CameraBGAnimatedTest, WithoutAFlowOrWithAnotherFlowsNameItIsNotAvailable) {
    Start();
    first.playing = true;
    // The baseline: a flow is set, an actor plays and `m_availableFor` is empty, so an empty list
    // does not restrict the flow.
    ASSERT_TRUE(animated->IsAvailable());
    animated->m_availableFor = {{"0", "Elsewhere"}};
    EXPECT_FALSE(animated->IsAvailable());
    // Cleared before the flow is taken away, so the last check fails for the missing flow and not
    // for the name.
    animated->m_availableFor.clear();
    session.flow = nullptr;
    EXPECT_FALSE(animated->IsAvailable());
}

// The background camera leaves out a Prepare while the follower says it
// would change nothing: the answer is true only where a Prepare leaves the
// follower as it was (its readiness and its records), and true for the
// follower that waits without actors with its records made (the venue's).
TEST_F(CameraBGAnimatedTest, PrepareChangesNothingOnlyWhereAPrepareLeavesItAsItWas) {
    // One starting state and what is expected of it. `answer` and `changes` are not opposites: a
    // true answer promises that Prepare alters nothing, while a false one merely lets it run. The
    // "no camera" row has both false.
    struct Case {
        const char* name;
        bool camera, actors, listed, recordsMade, prepared;
        bool answer;   // PrepareChangesNothing
        bool changes;  // a Prepare then changes its readiness or records
    };
    const Case cases[] = {
        {"waiting without actors, records made", true, false, true, true, false, true, false},
        {"without actors, records not made yet", true, false, true, false, false, false, true},
        {"with its actors to find", true, true, true, true, false, false, true},
        {"prepared", true, true, true, true, true, true, false},
        {"nothing listed, no actors", true, false, false, false, false, true, false},
        {"no camera", false, false, true, true, false, false, false},
    };
    using Records = std::vector<std::pair<bool, tun::EntityID>>;
    // Copies the values out, so a snapshot taken before Prepare is not altered by it. It reads
    // `animated` through `this` and so follows the pointer as the loop reassigns it.
    auto records = [this] {
        Records out;
        for (const Animated::ActorRecord& record : animated->GetRecords()) out.emplace_back(record.resolved, record.entity);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new entity per case, because records and readiness from an earlier Prepare would carry
        // over into the next row.
        tun::EntityPtr fresh = Spawn("Filmed");
        tov::SmartPointer<tun::IBuiltinModel> found = fresh->FindBuiltinModel(Animated::kClassID);
        animated = tov::QueryInterfaceAs<Animated>(found.Get());
        ASSERT_NE(animated, nullptr);
        animated->m_enabled = true;
        animated->m_cameraBackground = camera->GetID();
        if (c.listed) animated->m_actorEntities = {{"b", e2->GetID()}, {"a", e1->GetID()}};
        animated->OnLifecycleEnd(3);
        if (c.recordsMade) animated->Prepare();  // no actors yet: only the records
        // This row gets a second Prepare, now with actors, so its records are resolved and it is
        // ready before the question is put.
        if (c.prepared) {
            animated->SetActors(&actors);
            animated->Prepare();
            ASSERT_TRUE(animated->IsReady());
        }
        // Set last, after the preparing steps: in the "with its actors to find" row the records
        // were made without actors, and the actors turn up just before the question.
        animated->SetActors(c.actors ? &actors : nullptr);
        // The camera is taken away after the records are made. Clearing the id is not enough by
        // itself; HandleEntitySetFinished has the behaviour look the camera up again, and the
        // ASSERT confirms that it is gone.
        if (!c.camera) {
            animated->m_cameraBackground = 0;
            animated->HandleEntitySetFinished();
            ASSERT_EQ(animated->GetCameraEntity(), nullptr);
        }
        // Asked before the snapshot and the Prepare, since the answer is a forecast about the
        // state as it stands now.
        EXPECT_EQ(animated->PrepareChangesNothing(), c.answer);
        const bool readyBefore = animated->IsReady();
        const Records before = records();
        animated->Prepare();
        // Readiness alone would miss a case: without actors the behaviour stays unready, yet its
        // first Prepare makes the records.
        const bool changed = animated->IsReady() != readyBefore || records() != before;
        EXPECT_EQ(changed, c.changes);
        if (c.answer) {
            EXPECT_TRUE(animated->PrepareChangesNothing()) << "and still so after it";
        }
        // `animated` points into this entity, so it is not used again until the next pass sets it.
        world.entities->RemoveEntity(fresh);
    }
}

TEST(CameraBGAnimatedSearchTest, TheFirstCameraIsFoundDepthFirst) {
    KyPointer<KyNode> root(new KyNode());
    KyPointer<KyNode> left(new KyNode());
    KyPointer<KyCamera> deep(new KyCamera());
    KyPointer<KyCamera> right(new KyCamera());
    left->AttachChild(deep.Get());
    root->AttachChild(left.Get());
    root->AttachChild(right.Get());
    // `deep` lies two levels down under the first child and `right` one level down under the root.
    // A search level by level would return `right`.
    EXPECT_EQ(TQFindFirstCamera(root.Get()), deep.Get());
    EXPECT_EQ(TQFindFirstCamera(nullptr), nullptr);
    // A null root and a graph without a camera both give null, so a caller needs one check for
    // either.
    EXPECT_EQ(TQFindFirstCamera(KyPointer<KyNode>(new KyNode()).Get()), nullptr);
}

}  // namespace
