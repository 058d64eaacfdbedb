/*
 * Checks how TQHighwayPresentationWorld turns the requests of presentation steps into entity
 * lookups, property writes, animations and movie calls. The fixture lays out linked entities in a
 * TestWorld, and the tests change those records or read back the calls it noted. Host puts the
 * same adapter behind the interface the steps run on, so one test can drive a whole step frame by
 * frame. Links have to be in place before a lookup, and a change to them shows at the next one.
 */
#include "game/play/GamePresentation.h"
#include "game/presentation/highway/HighwayPresentationWorld.h"
#include "game/presentation/highway/PresentationHelpers.h"
#include "game/presentation/tests/HighwayTestWorld.h"

namespace {

// A property id: the intro step turns this bool on for the background entity and off again at its
// end.
constexpr uint32_t kBehaviorActive = 0x2683E9EC;
// A behaviour id, looked up in the world's noted calls and not among its properties.
constexpr uint32_t kSceneEndBehavior = 0x849FD69C;
// SetUp starts it as true on the scripted camera, so the false that the intro leaves behind is a
// real change.
constexpr uint32_t kCameraFollows = 0x4853FB20;

// Agrees to every show and hide without noting it, so a step never stalls on the noteway.
struct OnlyHighwayParts : ITQNotewayVisuals {
    bool ShowParts(uint32_t, float) override { return true; }
    bool HideParts(uint32_t, float) override { return true; }
};

// The steps run over the highway's world, a quarter second a frame.
class Host : public ITQPresentationHost {
public:
    // Keeps a reference, so the world has to outlive the host.
    explicit Host(ITQPresentationWorld& world) : m_world(world) {}
    ITQPresentationWorld& World() override { return m_world; }
    ITQNotewayVisuals& Noteway() override { return noteway; }
    ITQCrowd& Crowd() override { return crowd; }
    ITQCareer& Career() override { return career; }
    // Fixed, so waits can be counted in frames: half a second is two frames.
    double GetFrameTime() override { return 0.25; }
    void ClearNoteEntities() override { ++clears; }
    OnlyHighwayParts noteway;
    ITQCrowd crowd;
    ITQCareer career;
    int clears = 0;

private:
    ITQPresentationWorld& m_world;
};

class HighwayPresentationWorldTest : public hwtest::HighwayTest {
protected:
    // The music service's root → 0xCA3B7DBB → the game root, whose keyed
    // map holds the game-control background and the video screen, whose
    // 0xE5B6F215 names its linked entity and whose 0x10F66433 → 0xC56D50BA
    // its scene; the game entity keys its scripted camera.
    void SetUp() override {
        // The base set-up comes first, since it starts the engine libraries that the actors' scene
        // nodes need.
        HighwayTest::SetUp();
        world.rootEntity = world.Add(1);
        const tun::EntityID hub = world.Add(2);
        gameRoot = world.Add(3);
        // Each link is one property on one entity. Removing any of them cuts off what lies behind
        // it.
        world.At(world.rootEntity).refs[0xCA3B7DBB] = hub;
        world.At(hub).refs[0xF7CA15D4] = gameRoot;
        behavior = world.Add(4);
        animation = world.Add(5);
        video = world.Add(6);
        linked = world.Add(7);
        const tun::EntityID sceneHolder = world.Add(8);
        scene = world.Add(9);
        // Keyed links need both the property id and the name to match, so the three entries below
        // share an id and differ by name.
        world.At(gameRoot).keyedRefs[{0xEF6CDD8D, "CameraBGBehavior_Animated_GameControl"}] =
            behavior;
        world.At(gameRoot).keyedRefs[{0xEF6CDD8D, "CameraBG_Animation"}] = animation;
        world.At(gameRoot).keyedRefs[{0xEF6CDD8D, "VideoScreen"}] = video;
        world.At(gameRoot).refs[0xE5B6F215] = linked;
        world.At(gameRoot).refs[0x10F66433] = sceneHolder;
        world.At(sceneHolder).refs[0xC56D50BA] = scene;
        // Being in this set is what makes the entity accept Actionscript calls.
        world.movies.insert(video);
        game = world.Add(10);
        camera = world.Add(11);
        world.At(game).keyedRefs[{0xAAD2819D, "ScriptedCamera"}] = camera;
        world.At(camera).bools[kCameraFollows] = true;
    }
    // Tells whether the call was made at all, not how often or in which order.
    bool Called(tun::EntityID entity, uint32_t behaviorId) const {
        for (const hwtest::TestWorld::Call& call : world.calls)
            if (call.entity == entity && call.behavior == behaviorId) return true;
        return false;
    }

    hwtest::TestWorld world;
    tun::EntityID gameRoot = 0, behavior = 0, animation = 0, video = 0, linked = 0, scene = 0;
    tun::EntityID game = 0, camera = 0;
    // Declared after the world it is built on. The lambda reads `game` when it is called, so the
    // id that SetUp fills in later is the one used.
    TQHighwayPresentationWorld presentation{world, [this] { return game; }};
};

TEST_F(HighwayPresentationWorldTest, TheRootsEntitiesAreFoundAlongTheirLinks) {
    EXPECT_TRUE(presentation.HasGameRoot());
    EXPECT_EQ(presentation.GetGameRootEntity(), gameRoot);
    EXPECT_EQ(presentation.FindRootEntityByName("VideoScreen"), video);
    EXPECT_EQ(presentation.FindRootEntityByName("Nobody"), tun::kInvalidEntityID);
    // An empty name, like an unknown one, gives the invalid id, and so does a null name below.
    EXPECT_EQ(presentation.FindRootEntityByName(""), tun::kInvalidEntityID);
    EXPECT_EQ(presentation.GetRootLinkedEntity(), linked);
    EXPECT_EQ(presentation.GetPresentationSceneEntity(), scene);
    EXPECT_EQ(presentation.GetGameEntity(), game);
    EXPECT_EQ(presentation.FindGameEntityKeyed("ScriptedCamera"), camera);
    EXPECT_EQ(presentation.FindGameEntityKeyed(nullptr), tun::kInvalidEntityID);
    // Without the root's link nothing is reached, and the steps see no root.
    world.At(world.rootEntity).refs.clear();
    // The answer changes at once after the link is removed, so the root is looked up afresh and
    // not remembered.
    EXPECT_FALSE(presentation.HasGameRoot());
    EXPECT_EQ(presentation.FindRootEntityByName("VideoScreen"), tun::kInvalidEntityID);
    EXPECT_EQ(presentation.GetPresentationSceneEntity(), tun::kInvalidEntityID);
}

TEST_F(HighwayPresentationWorldTest, AnAnimationIsDoneOnlyOnceTheActorHasFinishedIt) {
    hwtest::FakeActor& actor = world.GiveActor(animation, hwtest::MakeNode("Background"));
    actor.Add("riff_intro", 2.0f);
    EXPECT_TRUE(presentation.HasAnimationSequence(animation, "riff_intro"));
    EXPECT_FALSE(presentation.HasAnimationSequence(animation, "intro_01"));
    EXPECT_FALSE(presentation.HasAnimationSequence(behavior, "riff_intro"));  // no actor
    const int32_t sequence = presentation.PlayAnimation(animation, "riff_intro", 1.0f, true);
    ASSERT_NE(sequence, kTQNoSequence);
    EXPECT_TRUE(actor.Named("riff_intro")->active);
    EXPECT_EQ(actor.Named("riff_intro")->starts, 1);
    // While `holds` is set, the world reports an end at 1.0 with the actor at 0.0.
    actor.Named("riff_intro")->holds = true;  // its end event is still ahead
    EXPECT_FALSE(presentation.IsAnimationDone(animation, sequence));
    actor.Named("riff_intro")->holds = false;
    // The sequence is still active here; the world just has no end to report any more, and that
    // counts as finished.
    EXPECT_TRUE(presentation.IsAnimationDone(animation, sequence));
    // No sequence counts as done, so a step that could not start its animation does not wait for
    // it.
    EXPECT_TRUE(presentation.IsAnimationDone(animation, kTQNoSequence));
    // Neither a missing sequence nor an entity without an actor is an error: both give
    // kTQNoSequence.
    EXPECT_EQ(presentation.PlayAnimation(animation, "intro_01", 1.0f, true), kTQNoSequence);
    EXPECT_EQ(presentation.PlayAnimation(behavior, "riff_intro", 1.0f, true), kTQNoSequence);
    presentation.ResetAnimation(animation);
    EXPECT_EQ(actor.resets, 1);
    EXPECT_FALSE(actor.Named("riff_intro")->active);
}

TEST_F(HighwayPresentationWorldTest, TheChordTeacherIntroWaitsForItsBackgroundAnimationToEnd) {
    hwtest::FakeActor& actor = world.GiveActor(animation, hwtest::MakeNode("Background"));
    actor.Add("riff_intro", 2.0f);
    Host host(presentation);
    auto step = std::make_unique<TQGamePresentationChordTeacherIntro>();
    ASSERT_TRUE(step->Execute(host));  // the background and the screen are held
    ASSERT_TRUE(step->Execute(host));  // riff_intro starts, 0.5 s wait
    ASSERT_TRUE(actor.Named("riff_intro")->active);
    EXPECT_EQ(world.At(behavior).bools[kBehaviorActive], true);
    actor.Named("riff_intro")->holds = true;
    // 20 frames of 0.25 s make 5 s, well past the 0.5 s wait and the 2 s length, so the actor
    // alone is what holds the step back.
    for (int frame = 0; frame < 20; ++frame) ASSERT_TRUE(step->Execute(host));
    EXPECT_EQ(step->GetState(), 2);  // still waiting for the actor
    actor.Named("riff_intro")->holds = false;
    // The limit of 100 turns a step that never ends into a failed test instead of a hang.
    int calls = 0;
    while (step->Execute(host) && calls < 100) ++calls;
    ASSERT_LT(calls, 100);
    EXPECT_EQ(step->GetState(), 6);
    ASSERT_EQ(world.movieCalls.size(), 1u);
    EXPECT_EQ(world.movieCalls[0].first, video);
    EXPECT_EQ(world.movieCalls[0].second, "ExecuteFunction(ShowPage(riff_fade_out))");
    EXPECT_EQ(world.At(camera).bools[kCameraFollows], false);
    EXPECT_EQ(world.At(behavior).bools[kBehaviorActive], false);
    EXPECT_TRUE(Called(scene, kSceneEndBehavior));
    // Letting go of the step resets the background's animation.
    step.reset();
    // Exactly one: nothing has reset the animation while the step was running.
    EXPECT_EQ(actor.resets, 1);
}

TEST_F(HighwayPresentationWorldTest, LoadingScreenFadesReachItsMovieOnlyWhileItIsReadyAndActive) {
    const tun::EntityID holder = world.Add(20), screen = world.Add(21);
    world.At(world.rootEntity).refs[0x69FF6F94] = holder;
    world.At(holder).refs[0xCE75EE67] = screen;
    world.movies.insert(screen);
    // The call is dropped and not kept for later: once the screen is ready, the two calls below
    // are all that arrive.
    presentation.FadeInLoadingScreen();
    EXPECT_TRUE(world.movieCalls.empty());  // not ready, not active
    // Both flags are needed, this one and the next.
    world.At(screen).bools[0x17AEBA8E] = true;
    world.At(screen).bools[0xF0E8DC8B] = true;
    presentation.FadeInLoadingScreen();
    presentation.FadeOutLoadingScreen();
    ASSERT_EQ(world.movieCalls.size(), 2u);
    EXPECT_EQ(world.movieCalls[0].second, "FadeInLoadingScreen(DUMMY)");
    // The fade-out passes an empty argument, hence the empty brackets.
    EXPECT_EQ(world.movieCalls[1].second, "FadeOutLoadingScreen()");
    EXPECT_EQ(world.movieCalls[1].first, screen);
}

TEST_F(HighwayPresentationWorldTest, ClipEffectsFadeOutEverySlotAndNothingWithoutTheEffect) {
    presentation.FadeClipEffects(1.5f);  // no effect: nothing to reach
    hwtest::FakeClipFade fade;
    world.clipFade = &fade;
    presentation.FadeClipEffects(1.5f);
    // All 19 slots get a fade-out, and a fade-in that may be running is cancelled in each.
    EXPECT_EQ(fade.Count("slot-out"), 19);
    EXPECT_EQ(fade.Count("slot-cancel-in"), 19);
    EXPECT_EQ(fade.Count("slot-in"), 0);
}

TEST_F(HighwayPresentationWorldTest, PropertiesAndBehavioursGoToTheEntityAndNothingToNone) {
    presentation.WriteBool(linked, 0x480E3C81, true);
    bool value = false;
    EXPECT_TRUE(presentation.ReadBool(linked, 0x480E3C81, value));
    EXPECT_TRUE(value);
    EXPECT_FALSE(presentation.ReadBool(tun::kInvalidEntityID, 0x480E3C81, value));
    presentation.CallImmediateBehavior(linked, 0x5EA89425);
    // TestWorld notes a behaviour call for any id, so the single call counted below shows that the
    // adapter itself drops the invalid one.
    presentation.CallImmediateBehavior(tun::kInvalidEntityID, 0x5EA89425);
    ASSERT_EQ(world.calls.size(), 1u);
    EXPECT_TRUE(Called(linked, 0x5EA89425));
    // The entity exists but is not among the world's movies.
    EXPECT_FALSE(presentation.InvokeActionscript(linked, "ExecuteFunction", "x"));  // no movie
}

}  // namespace
