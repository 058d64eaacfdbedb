/*
 * Checks the presentation helpers against a test world: sequence playback on fake actors, node
 * positions in small scene trees, lookups that walk entity references, the loading screen and
 * entity floats. A test first fills the world with entities, references, sequences or nodes, then
 * calls a helper and reads the effect back from the fakes. Failures are also reported through one
 * shared mask of warning bits, which the fixture clears before each test. Scene trees that are
 * asked for world positions need an Update on the root once they are built.
 */
#include "engine/main/render/KyCamera.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/tests/HighwayTestWorld.h"

namespace {

class PresentationHelpersTest : public hwtest::HighwayTest {
protected:
    void SetUp() override {
        HighwayTest::SetUp();
        // The mask is shared by all calls and not tied to a world, so a bit left by an earlier
        // test would satisfy the EXPECT_NE checks or break the exact comparisons.
        TQClearPresentationWarnings();
    }
    hwtest::TestWorld world;
};

TEST_F(PresentationHelpersTest, PlayWithoutActorAnswersNoSequenceAndWarnsOnce) {
    const tun::EntityID bare = world.Add(1);
    EXPECT_EQ(TQPlayEntitySequence(world, bare, "Spin", 1.0f, false), kTQNoSequence);
    EXPECT_NE(TQPresentationWarnings() & kTQWarnPlaySequence, 0u);
    // The mask after the first failure is kept so that the repeat can be compared with it: the
    // same failure again adds no further bit.
    const uint32_t after = TQPresentationWarnings();
    EXPECT_EQ(TQPlayEntitySequence(world, bare, "Spin", 1.0f, false), kTQNoSequence);
    EXPECT_EQ(TQPresentationWarnings(), after);
}

TEST_F(PresentationHelpersTest, PlayRestartsFromTheStartAndBlendKeepsItsWeight) {
    const tun::EntityID id = world.Add(1);
    // The reference is to the actor the world hands to the helpers, so what they do to a sequence
    // can be read back here by its name.
    hwtest::FakeActor& actor = world.GiveActor(id, hwtest::MakeNode("Root"));
    actor.Add("Spin", 3.0f);
    const int32_t spin = TQPlayEntitySequence(world, id, "Spin", 2.0f, false);
    ASSERT_NE(spin, kTQNoSequence);
    EXPECT_TRUE(actor.Named("Spin")->active);
    EXPECT_FLOAT_EQ(actor.Named("Spin")->weight, 1.0f);
    // Blending a sequence that is already active answers the same id and replaces its weight with
    // the last argument: 1.0 becomes 0.25.
    EXPECT_EQ(TQBlendEntitySequence(world, id, "Spin", 1.0f, 0.25f), spin);
    EXPECT_FLOAT_EQ(actor.Named("Spin")->weight, 0.25f);
    // An unknown name on an entity with an actor gives the same answer as having no actor at all.
    EXPECT_EQ(TQPlayEntitySequence(world, id, "Missing", 1.0f, false), kTQNoSequence);
    // Weights do not go below zero: -3.0 is stored as 0.0.
    TQSetEntitySequenceWeight(world, id, "Spin", -3.0f);
    EXPECT_FLOAT_EQ(actor.Named("Spin")->weight, 0.0f);
    TQStopEntitySequence(world, id, spin);
    EXPECT_FALSE(actor.Named("Spin")->active);
}

TEST_F(PresentationHelpersTest, FinishedForNoSequenceAndDurationByFrequency) {
    const tun::EntityID id = world.Add(1);
    hwtest::FakeActor& actor = world.GiveActor(id, hwtest::MakeNode("Root"));
    actor.Add("Spin", 3.0f);
    // Having no sequence counts as finished, so code that waits for the end of a sequence that
    // never started does not wait for ever.
    EXPECT_TRUE(TQIsSequenceFinished(world, id, kTQNoSequence));
    const int32_t spin = TQGetEntitySequenceID(world, id, "Spin");
    // The duration is the sequence's length divided by the frequency: 3.0 / 2.0 = 1.5. A frequency
    // of zero answers 0.0 instead of dividing, and so does a missing sequence.
    EXPECT_FLOAT_EQ(TQSequenceDuration(world, id, spin, 2.0f), 1.5f);
    EXPECT_EQ(TQSequenceDuration(world, id, spin, 0.0f), 0.0f);
    EXPECT_EQ(TQSequenceDuration(world, id, kTQNoSequence, 1.0f), 0.0f);
    EXPECT_EQ(TQGetEntitySequenceID(world, id, ""), kTQNoSequence);
    // The new target counts as the current sequence at once; the actor is not updated between the
    // two checks.
    EXPECT_EQ(TQSetEntityTargetSequence(world, id, "Spin", 2.0f, false), spin);
    EXPECT_TRUE(TQIsCurrentSequence(world, id, spin));
}

TEST_F(PresentationHelpersTest, NodePositionsFollowTheTree) {
    KyPointer<KyNode> root = hwtest::MakeNode("Root", {10.0f, 0.0f, 0.0f});
    KyPointer<KyNode> arm = hwtest::MakeNode("Arm", {1.0f, 2.0f, 0.0f});
    KyPointer<KyNode> tail = hwtest::MakeNode("bone_tail", {0.0f, 0.0f, 5.0f});
    root->AttachChild(arm);
    arm->AttachChild(tail);
    // Update carries the local translations down the tree into the world transforms. For bone_tail
    // that gives (10+1+0, 0+2+0, 0+0+5) = (11, 2, 5).
    root->Update(0.0f, false);
    tov::Point3 at;
    ASSERT_TRUE(TQGetNodeWorldPosition(root, "bone_tail", at));
    EXPECT_FLOAT_EQ(at.x, 11.0f);
    EXPECT_FLOAT_EQ(at.z, 5.0f);
    ASSERT_TRUE(TQGetBoneTailPosition(root, at));
    EXPECT_FLOAT_EQ(at.z, 5.0f);
    // The world position is turned into a translation relative to the parent. Arm stands at world
    // x 11, so a world x of 0 needs a local x of 0 - 11 = -11. The world transform is current
    // again without an Update from the caller.
    ASSERT_TRUE(TQSetNodeWorldPosition(root, "bone_tail", {0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(tail->GetWorldTransform().translate.x, 0.0f);
    EXPECT_FLOAT_EQ(tail->GetTranslate().x, -11.0f);
    EXPECT_FALSE(TQGetNodeWorldPosition(root, "Nowhere", at));
    EXPECT_NE(TQPresentationWarnings() & kTQWarnNodePosition, 0u);
}

TEST_F(PresentationHelpersTest, RootLookupsFollowTheirLinksAndStopAtAMissingOne) {
    world.rootEntity = world.Add(1);
    const tun::EntityID hub = world.Add(2), game = world.Add(3), linked = world.Add(4), target = world.Add(5);
    // Each reference is one hop of the walk: root to hub to game for the game root, then linked
    // and target for the root-linked entity. The keys have to be the ones the helpers look up, or
    // the walk ends early.
    world.At(world.rootEntity).refs[0xCA3B7DBB] = hub;
    world.At(hub).refs[0xF7CA15D4] = game;
    world.At(game).refs[0x10F66433] = linked;
    world.At(linked).refs[0xC56D50BA] = target;
    EXPECT_EQ(TQGetGameRootEntity(world), game);
    EXPECT_EQ(TQGetRootLinkedEntity(world), target);
    // No references were set for these two lookups, so their walks end at a missing link and
    // answer 0.
    EXPECT_EQ(TQGetGameRootReference(world), 0u);
    EXPECT_EQ(TQGetDialogRootEntity(world), 0u);
    EXPECT_FALSE(TQHasRootKeyedEntity(world, ""));
}

TEST_F(PresentationHelpersTest, KeyedRootEntitiesComeFromTheGameRootsKeyedLink) {
    world.rootEntity = world.Add(1);
    const tun::EntityID hub = world.Add(2), game = world.Add(3), stage = world.Add(4);
    world.At(world.rootEntity).refs[0xCA3B7DBB] = hub;
    // Before the game root is there nothing is found, even for a held key.
    world.At(game).keyedRefs[{0xEF6CDD8D, "Stage"}] = stage;
    EXPECT_EQ(TQGetRootKeyedEntity(world, "Stage"), 0u);
    EXPECT_FALSE(TQHasRootKeyedEntity(world, "Stage"));
    // This one link is all that changes between the misses above and the hit for "Stage" in the
    // table.
    world.At(hub).refs[0xF7CA15D4] = game;
    struct Row {
        const char* key;
        tun::EntityID entity;
        bool has;
    };
    // Keys are compared with their case: "Stage" is found and "stage" is not. A miss answers
    // entity 0 and a false Has.
    const Row rows[] = {{"Stage", stage, true}, {"Crowd", 0, false}, {"stage", 0, false}, {"", 0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(TQGetRootKeyedEntity(world, row.key), row.entity);
        EXPECT_EQ(TQHasRootKeyedEntity(world, row.key), row.has);
    }
}

TEST_F(PresentationHelpersTest, ActorLessOperationsWarnOnceEachAndByNameStopsTheNamedSequence) {
    const tun::EntityID bare = world.Add(1);
    EXPECT_FALSE(TQEntityHasActor(world, bare));
    EXPECT_EQ(TQGetEntityActorRoot(world, bare), nullptr);
    TQResetEntityAnimation(world, bare);
    TQStopEntitySequenceByName(world, bare, "Spin");
    TQSetEntitySequenceWeight(world, bare, "Spin", 1.0f);
    // The mask is compared as a whole. Each of the four failing calls has to add its own bit,
    // while TQEntityHasActor, a plain question, must add none.
    const uint32_t expected = kTQWarnActorRoot | kTQWarnResetAnimation | kTQWarnStopByName | kTQWarnSequenceWeight;
    EXPECT_EQ(TQPresentationWarnings(), expected);

    const tun::EntityID id = world.Add(2);
    KyPointer<KyNode> root = hwtest::MakeNode("Root");
    hwtest::FakeActor& actor = world.GiveActor(id, root);
    actor.Add("Idle", 2.0f);
    actor.Add("Spin", 2.0f);
    EXPECT_TRUE(TQEntityHasActor(world, id));
    EXPECT_EQ(TQGetEntityActorRoot(world, id), root.Get());
    ASSERT_NE(TQPlayEntitySequence(world, id, "Idle", 1.0f, false), kTQNoSequence);
    ASSERT_NE(TQPlayEntitySequence(world, id, "Spin", 1.0f, false), kTQNoSequence);
    TQStopEntitySequenceByName(world, id, "Spin");
    EXPECT_FALSE(actor.Named("Spin")->active);
    EXPECT_TRUE(actor.Named("Idle")->active);
    // A name the actor does not know stops nothing, so Idle goes on playing.
    TQStopEntitySequenceByName(world, id, "Missing");
    EXPECT_TRUE(actor.Named("Idle")->active);
    TQResetEntityAnimation(world, id);
    EXPECT_EQ(actor.resets, 1);
    // The calls on the entity that has an actor bring no bit beyond the four already set.
    EXPECT_EQ(TQPresentationWarnings(), expected);
}

TEST_F(PresentationHelpersTest, ALocalPositionKeepsTheNodesRotationAndScale) {
    KyPointer<KyNode> root = hwtest::MakeNode("Root", {10.0f, 0.0f, 0.0f});
    KyPointer<KyNode> arm = hwtest::MakeNode("Arm", {1.0f, 2.0f, 0.0f});
    // A scale other than 1 shows whether setting the position replaces the whole local transform
    // or just its translation.
    arm->SetScale(2.0f);
    root->AttachChild(arm);
    root->Update(0.0f, false);
    // The position is relative to the parent. Root stands at x 10, so local (0, 0, 3) becomes
    // world (10, 0, 3).
    ASSERT_TRUE(TQSetNodeLocalPosition(root, "Arm", {0.0f, 0.0f, 3.0f}));
    EXPECT_FLOAT_EQ(arm->GetTranslate().z, 3.0f);
    EXPECT_FLOAT_EQ(arm->GetTranslate().x, 0.0f);
    EXPECT_FLOAT_EQ(arm->GetScale(), 2.0f);
    // The world transform follows at once.
    EXPECT_FLOAT_EQ(arm->GetWorldTransform().translate.x, 10.0f);
    EXPECT_FLOAT_EQ(arm->GetWorldTransform().translate.z, 3.0f);
    // This has to come before the failing calls below, since the bit stays set once it is raised.
    EXPECT_EQ(TQPresentationWarnings() & kTQWarnSetNodePosition, 0u);
    EXPECT_FALSE(TQSetNodeLocalPosition(root, "Nowhere", {1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(TQSetNodeLocalPosition(nullptr, "Arm", {1.0f, 1.0f, 1.0f}));
    EXPECT_NE(TQPresentationWarnings() & kTQWarnSetNodePosition, 0u);
}

TEST_F(PresentationHelpersTest, TargetByIdSetsFrequencyAndSkipsNoSequenceAndUnknownIds) {
    const tun::EntityID id = world.Add(1);
    hwtest::FakeActor& actor = world.GiveActor(id, hwtest::MakeNode("Root"));
    actor.Add("Idle");
    actor.Add("Spin");
    const int32_t spin = TQGetEntitySequenceID(world, id, "Spin");
    TQSetEntityTargetSequenceById(world, id, spin, 1.5f);
    EXPECT_TRUE(TQIsCurrentSequence(world, id, spin));
    EXPECT_FLOAT_EQ(actor.Named("Spin")->frequency, 1.5f);
    // The reserved id and 40, which belongs to neither of the two sequences, both leave Spin as
    // the current one.
    TQSetEntityTargetSequenceById(world, id, kTQNoSequence, 3.0f);
    TQSetEntityTargetSequenceById(world, id, 40, 3.0f);
    EXPECT_TRUE(TQIsCurrentSequence(world, id, spin));
    // No actor: nothing happens and nothing fails.
    TQSetEntityTargetSequenceById(world, world.Add(2), spin, 1.0f);

    // A null actor is ignored; the single reset counted below comes from the second call.
    TQResetActor(nullptr);
    TQResetActor(&actor);
    EXPECT_EQ(actor.resets, 1);
}

TEST_F(PresentationHelpersTest, SceneCameraIsTheFirstOneDepthFirst) {
    KyPointer<KyNode> root = hwtest::MakeNode("Root");
    KyPointer<KyNode> rig = hwtest::MakeNode("Rig");
    KyPointer<KyCamera> deep = new KyCamera();
    KyPointer<KyCamera> later = new KyCamera();
    rig->AttachChild(deep);
    // Empty is the first child, so a branch without a camera must not end the search. Children are
    // then taken in order: Rig is searched down to deep before later is reached, where a
    // level-by-level search would find later first.
    root->AttachChild(hwtest::MakeNode("Empty"));
    root->AttachChild(rig);
    root->AttachChild(later);
    EXPECT_EQ(TQFindSceneCamera(root), deep.Get());
    // The node passed in is itself a candidate, not just its children.
    EXPECT_EQ(TQFindSceneCamera(later), later.Get());
    KyPointer<KyNode> lone = hwtest::MakeNode("Lone");
    EXPECT_EQ(TQFindSceneCamera(lone), nullptr);
    EXPECT_EQ(TQFindSceneCamera(nullptr), nullptr);
}

TEST_F(PresentationHelpersTest, LoadingScreenNeedsItsMovieReadyAndActiveAndTakesTheFades) {
    world.rootEntity = world.Add(1);
    const tun::EntityID holder = world.Add(2), screen = world.Add(3);
    world.At(world.rootEntity).refs[0x69FF6F94] = holder;
    world.At(holder).refs[0xCE75EE67] = screen;
    world.movies.insert(screen);
    struct Case {
        const char* name;
        bool ready, active;
        bool found;
    };
    const Case cases[] = {
        {"ready and active", true, true, true},
        {"movie not ready", false, true, false},
        {"not active", true, false, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Movie calls pile up in the world, so each row starts from an empty list; otherwise the
        // count of 2 and the empty check would see earlier rows.
        world.movieCalls.clear();
        world.At(screen).bools[0x17AEBA8E] = row.ready;
        world.At(screen).bools[0xF0E8DC8B] = row.active;
        EXPECT_EQ(TQGetLoadingScreenEntity(world), row.found ? screen : tun::kInvalidEntityID);
        // Both fades go through the same condition as the lookup: they answer false and send
        // nothing to the movie unless it is ready and active.
        EXPECT_EQ(TQFadeOutLoadingScreen(world), row.found);
        EXPECT_EQ(TQFadeInLoadingScreen(world), row.found);
        if (row.found) {
            ASSERT_EQ(world.movieCalls.size(), 2u);
            EXPECT_EQ(world.movieCalls[0].second, "FadeOutLoadingScreen()");
            EXPECT_EQ(world.movieCalls[1].second, "FadeInLoadingScreen(DUMMY)");
        } else {
            EXPECT_TRUE(world.movieCalls.empty());
        }
    }
    // A missing link gives no loading screen.
    world.At(holder).refs.erase(0xCE75EE67);
    EXPECT_EQ(TQGetLoadingScreenEntity(world), tun::kInvalidEntityID);
}

TEST_F(PresentationHelpersTest, EntityFloatLeavesTheValueAloneOnAMiss) {
    const tun::EntityID id = world.Add(1);
    world.At(id).floats[0x1234] = 2.5f;
    // The value -1.0 marks the variable as untouched. An unknown key, an unknown entity and the
    // invalid id all answer false and must not write to it.
    float value = -1.0f;
    EXPECT_FALSE(TQGetEntityFloat(world, id, 0x9999, value));
    EXPECT_FLOAT_EQ(value, -1.0f);
    EXPECT_FALSE(TQGetEntityFloat(world, 777, 0x1234, value));
    EXPECT_FALSE(TQGetEntityFloat(world, tun::kInvalidEntityID, 0x1234, value));
    EXPECT_FLOAT_EQ(value, -1.0f);
    EXPECT_TRUE(TQGetEntityFloat(world, id, 0x1234, value));
    EXPECT_FLOAT_EQ(value, 2.5f);
}

}  // namespace
