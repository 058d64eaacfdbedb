// The background camera's build-up turn: mastery, the run's end, the event
// window, the speed laws and their zero divisors, and the transitions of a
// registered behaviour driven by counted events in song time.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBGBuildUp.h"
#include "tov/Math/Random.h"

namespace {

using namespace cameratest;
using BuildUp = TQCameraBGBehavior_BuildUp;

TEST(BuildUpArithmeticTest, MasteryIsTheLevelOverItsMaximumAtLeastATenth) {
    struct Case {
        int32_t level, maximum;
        float mastery;
    } cases[] = {{2, 8, 0.25f}, {0, 8, 0.1f}, {3, 0, 0.1f}, {8, 8, 1.0f}, {1, -4, 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " of " << c.maximum);
        EXPECT_NEAR(tqbuildup::MasteryOf(c.level, c.maximum), c.mastery, 1e-6f);
    }
}

TEST(BuildUpArithmeticTest, TheRunEndsAtTheNearerDrawPlusMasteryOfTheGap) {
    // The ranges have equal ends, so the 0.3 and 0.9 cannot move the result: 100 + 10 + 0.5 * (20
    // - 10) = 115. Below, the nearer draw comes second and mastery 0 adds nothing of the gap: 110.
    EXPECT_NEAR(tqbuildup::SpanEnd(100.0, {10.0f, 10.0f}, {20.0f, 20.0f}, 0.5f, 0.3f, 0.9f), 115.0, 1e-9);
    EXPECT_NEAR(tqbuildup::SpanEnd(100.0, {20.0f, 20.0f}, {10.0f, 10.0f}, 0.0f, 0.3f, 0.9f), 110.0, 1e-9);
}

TEST(BuildUpArithmeticTest, AnEventExactlyAWindowOldLeaves) {
    tqbuildup::EventWindow window;
    window.Push(1.0f);
    window.Push(2.0f);
    // At 2.5 the events are 1.5 and 0.5 old, both inside the window of 2: 2 / 2 = 1 a second. At
    // 3.0 the first is exactly 2 old and leaves: 1 / 2 = 0.5, while the peak keeps the earlier 1.
    window.Refresh(2.5, 2.0f);
    EXPECT_EQ(window.Count(), 2u);
    EXPECT_NEAR(window.GetRate(), 1.0f, 1e-6f);
    window.Refresh(3.0, 2.0f);
    EXPECT_EQ(window.Count(), 1u);
    EXPECT_NEAR(window.GetRate(), 0.5f, 1e-6f);
    EXPECT_NEAR(window.GetPeak(), 1.0f, 1e-6f);
    // No length: no rate (and no division by it).
    window.Refresh(3.0, 0.0f);
    EXPECT_EQ(window.GetRate(), 0.0f);
}

TEST(BuildUpArithmeticTest, ZeroDivisorsInTheSpeedLawsGiveSpeedZero) {
    EXPECT_EQ(tqbuildup::ReturnLaw(0.3f, 0.5f, 1.0f, 1.0f, 0.0f, 1.0f, 0.05f), 0.0f);  // no ease time
    EXPECT_EQ(tqbuildup::ReturnLaw(0.3f, 0.5f, 0.0f, 1.0f, 1.0f, 1.0f, 0.05f), 0.0f);  // no drive
    EXPECT_EQ(tqbuildup::BuildLaw(0.0f, 0.0f, 1.0f, 5.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.05f), 0.0f);  // no gain
    EXPECT_EQ(tqbuildup::BuildLaw(0.0f, 0.0f, 1.0f, 5.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.05f), 0.0f);  // no ease
    // The build law accelerates toward its target speed, the return law runs backwards.
    const float v = 6.0f * std::min(std::min(1.0f, 1.0f) / 6.0f, 1.0f);
    EXPECT_NEAR(tqbuildup::BuildLaw(0.0f, 0.0f, 1.0f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f, 2.0f, 0.05f), 0.05f * v * 2.0f,
                1e-6f);
    EXPECT_LT(tqbuildup::ReturnLaw(0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.05f), 0.0f);
}

class CameraBGBuildUpTest : public World {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model("Backdrop", 5701, Placement("0 -300 120", "0 0 0")));
        world.AddModel(gameworld::Model(
            "Streak", 5702, Mixin("TQCameraBGBehavior_BuildUp", BuildUp::kModelID) + Placement("0 0 0", "0 0 40")));
        // Level 2 of 8 gives mastery 0.25, the figure that the tests with a game rely on.
        world.AddModel(gameworld::Model("PhraseGame", 5703,
                                        Own(BuildUp::kPhraseLevel, "PhraseLevel", "SInt32", "2") +
                                            Own(BuildUp::kPhraseMaxLevel, "PhraseMaxLevel", "SInt32", "8")));
        camera = Spawn("Backdrop");
        entity = Spawn("Streak");
        ASSERT_NE(entity, nullptr);
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(BuildUp::kClassID);
        up = tov::QueryInterfaceAs<BuildUp>(found.Get());
        ASSERT_NE(up, nullptr);
        up->m_enabled = true;
        up->m_cameraBackground = camera->GetID();
        up->m_eventWindow = 2.0f;
        up->m_startRate = 1.0f;
        up->m_driveLow = up->m_driveHigh = 1.0f;
        up->m_buildGain = up->m_buildEaseTime = 1.0f;
        up->m_buildAcceleration = 10.0f;
        up->m_slackSpeed = up->m_slackEaseTime = up->m_slackAcceleration = 1.0f;
        up->m_returnSpeed = up->m_returnEaseTime = up->m_returnAcceleration = 1.0f;
        // Both run times are 100 with no spread, so a run ends 100 s after its start whatever the
        // mastery. With the hold time also at 100, neither cuts a test short unless the test
        // lowers it.
        up->m_runTimeA = up->m_runTimeB = {100.0f, 100.0f};
        up->m_holdTime = 100.0f;
        session.flow = camera.Get();
        tov::SRand(9);
        up->OnLifecycleEnd(3);
    }
    // Ten events over 8.1 .. 9.0 s: rate 5 a second at 10 s.
    void Streak() {
        for (int i = 1; i <= 10; ++i) {
            // An event is stamped with the song time at the call, so the time is set before
            // counting. At 10 s the oldest event is 1.9 old, inside the window of 2, and 10 / 2 =
            // 5.
            session.songTime = 8.0 + 0.1 * i;
            up->CountRateEvent();
        }
        session.songTime = 10.0;
    }
    tun::EntityPtr camera;
    tun::EntityPtr entity;
    BuildUp* up = nullptr;
};

TEST_F(CameraBGBuildUpTest, ItIsOfferedOnlyAfterTheWindowAboveItsStartRate) {
    EXPECT_FALSE(up->IsAvailable());
    Streak();
    EXPECT_NEAR(up->GetWindowA().GetRate(), 5.0f, 1e-5f);
    EXPECT_TRUE(up->IsAvailable());
    // Each condition is broken and then restored in turn, so a refusal has one cause: rate 5 is
    // not above 6, then the window has no length, then the behaviour is disabled.
    up->m_startRate = 6.0f;
    EXPECT_FALSE(up->IsAvailable());
    up->m_startRate = 1.0f;
    up->m_eventWindow = 0.0f;
    EXPECT_FALSE(up->IsAvailable());
    up->m_eventWindow = 2.0f;
    up->m_enabled = false;
    up->CountRateEvent();  // dropped
    EXPECT_FALSE(up->IsAvailable());
}

TEST_F(CameraBGBuildUpTest, MasteryComesFromTheGamesPhraseAndNoGameGivesNone) {
    Streak();
    up->Activate();
    // 0 lies below the 0.1 that MasteryOf gives at the least, so it can only mean that no game was
    // there to ask.
    EXPECT_EQ(up->GetMastery(), 0.0f);
    up->Step(0.05f);
    EXPECT_EQ(up->GetProgress(), 0.0f);  // no turn at all
    up->Deactivate();
    tun::EntityPtr game = Spawn("PhraseGame");
    // Set before the second Activate, which is where the mastery is taken; the run already under
    // way would not show it.
    session.game = game.Get();
    Streak();
    up->Activate();
    EXPECT_NEAR(up->GetMastery(), 0.25f, 1e-6f);
    EXPECT_NEAR(up->GetEndTime(), 10.0 + 100.0, 1e-4);
}

TEST_F(CameraBGBuildUpTest, AFallingRateSlackensThenPullsBackAndARecoveryResumes) {
    tun::EntityPtr game = Spawn("PhraseGame");
    session.game = game.Get();
    Streak();
    up->Activate();
    up->Step(0.05f);
    EXPECT_GT(up->GetProgress(), 0.0f);
    EXPECT_FALSE(up->IsPullingBack());
    // 7 events left: 3.5 a second, more than 1.1 under the peak of 5: slack.
    // The slack law brakes the turn: the speed falls step by step.
    session.songTime = 10.35;
    float before = up->GetSpeed();
    for (int i = 0; i < 5; ++i) {
        // Step moves the turn but not the song time, so the rate stays at 3.5 through these five
        // steps and the falling speed is the slack law's doing.
        up->Step(0.05f);
        EXPECT_LT(up->GetSpeed(), before);
        before = up->GetSpeed();
    }
    EXPECT_NEAR(up->GetWindowA().GetRate(), 3.5f, 1e-5f);
    EXPECT_FALSE(up->IsPullingBack());
    // 5 left: 2.5, more than 2.2 under: back.
    session.songTime = 10.55;
    up->Step(0.05f);
    EXPECT_TRUE(up->IsPullingBack());
    // Pulling back is not final: as long as the run is not finished, a better rate can turn it
    // round, as happens next.
    EXPECT_FALSE(up->IsFinished());
    // One more event: 3 a second, within 2.2 of the peak: building again, 5 s more.
    const double end = up->GetEndTime();
    up->CountRateEvent();
    up->Step(0.05f);
    EXPECT_FALSE(up->IsPullingBack());
    EXPECT_NEAR(up->GetEndTime(), end + 5.0, 1e-6);
}

TEST_F(CameraBGBuildUpTest, HeldAtTheLimitPastItsHoldTimeItFinishesForGood) {
    // A short hold, with gain and acceleration high enough to reach the limit within the 400 steps
    // allowed. The song time stands still meanwhile, so the rate stays at 5 and the hold does not
    // run out early.
    up->m_holdTime = 1.0f;
    up->m_buildAcceleration = 1000.0f;
    up->m_buildGain = 50.0f;
    up->m_buildEaseTime = 0.1f;
    tun::EntityPtr game = Spawn("PhraseGame");
    session.game = game.Get();
    Streak();
    up->Activate();
    for (int i = 0; i < 400 && !up->IsAtLimit(); ++i) up->Step(0.05f);
    ASSERT_TRUE(up->IsAtLimit());
    // The limit is the mastery, 2 / 8 = 0.25.
    EXPECT_NEAR(up->GetProgress(), 0.25f, 0.011f);
    // 1.5 s exceeds the hold of 1 s, but it also moves the window's start to 9.5 and drops the
    // whole streak. The ten new events bring the rate back to 5, so the pull back must come from
    // the hold and not from a falling rate.
    session.songTime += 1.5;
    for (int i = 1; i <= 10; ++i) {  // keeps the rate up
        up->CountRateEvent();
    }
    up->Step(0.05f);
    EXPECT_TRUE(up->IsPullingBack());
    EXPECT_TRUE(up->IsFinished());
    up->Step(0.05f);
    EXPECT_TRUE(up->IsPullingBack()) << "a finished run never resumes";
}

TEST_F(CameraBGBuildUpTest, AStepTakesAtMostSixHundredthsOfASecond) {
    tun::EntityPtr game = Spawn("PhraseGame");
    session.game = game.Get();
    Streak();
    up->Activate();
    up->Step(0.2f);
    // The expected speed is the build law from rest at mastery 0.25, rate 5 and acceleration 10,
    // with 0.06 s in place of the 0.2 s passed in.
    EXPECT_NEAR(up->GetSpeed(),
                tqbuildup::BuildLaw(0.0f, 0.0f, 0.25f, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f, 10.0f, 0.06f), 1e-6f);
}

TEST_F(CameraBGBuildUpTest, AResetWhileRunningPullsBackAtTheNextUpdate) {
    up->m_arrivalAngle = 0.01f;
    tun::EntityPtr game = Spawn("PhraseGame");
    session.game = game.Get();
    Streak();
    up->Activate();
    up->Step(0.05f);
    // Empties the event window but does not stop the run; the turn back starts with the following
    // Step.
    up->Reset();
    EXPECT_TRUE(up->IsRunning());
    EXPECT_EQ(up->GetWindowA().Count(), 0u);
    up->Step(0.05f);
    EXPECT_TRUE(up->IsPullingBack());
    // Back at the start it is done; the restart waits its delay.
    for (int i = 0; i < 400 && !up->IsDone(); ++i) up->Step(0.05f);
    EXPECT_TRUE(up->IsDone());
    EXPECT_FALSE(up->IsRunning());
    // Set before Deactivate, which fixes the next start: song time 10 plus 30 gives 40, with equal
    // ends leaving nothing to chance.
    up->m_restartDelayA = up->m_restartDelayB = {30.0f, 30.0f};
    up->Deactivate();
    EXPECT_NEAR(up->GetNextActivation(), 40.0, 1e-4);
}

}  // namespace

// The content names the events that count: a "NoteHit" behaviour of the
// rate call's id counts a hit, a "NoteMiss" of the other call's id a miss;
// the event reaches the entity as its own event at the next delivery.
TEST_F(CameraBGBuildUpTest, TheModelsEventNamesCountTheRelayedPerformanceEvents) {
    const char* source = "TQCameraBGBehavior_BuildUp";
    // NoteHit and NoteMiss are names chosen by the model and tied to the two counting calls by id.
    // OnGameEvent is the way in, through which the relay below sends both.
    world.AddModel(gameworld::Model("CountingStreak", 5704,
                                    Mixin(source, BuildUp::kModelID) + Placement() +
                                        BuiltinBehavior(source, "OnGameEvent", BuildUp::kOnGameEvent) +
                                        BuiltinBehavior(source, "NoteHit", BuildUp::kCountRateEvent) +
                                        BuiltinBehavior(source, "NoteMiss", BuildUp::kCountOtherEvent)));
    tun::EntityPtr counting = Spawn("CountingStreak");
    ASSERT_NE(counting, nullptr);
    tov::SmartPointer<tun::IBuiltinModel> found = counting->FindBuiltinModel(BuildUp::kClassID);
    BuildUp* counter = tov::QueryInterfaceAs<BuildUp>(found.Get());
    ASSERT_NE(counter, nullptr);
    counter->m_eventWindow = 2.0f;
    counter->OnLifecycleEnd(3);
    session.songTime = 5.0;
    // Sends one event and returns the total in the first window. The strings are written in order
    // and the stream reset before the call reads it; the Frame then delivers the entity's own
    // event, without which the count would lag behind.
    const auto relay = [&](std::initializer_list<const char*> strings) {
        // Held by the call, as the background camera's copy is.
        tov::SmartPointer<tov::DataStream> stream(new tov::DataStream());
        for (const char* text : strings) stream->WriteString(text);
        stream->Reset();
        counting->CallImmediateBehavior(BuildUp::kOnGameEvent, counting->GetModel()->GetID(), stream.Get(), 0, 0);
        world.Frame();
        return counter->GetWindowA().Count();
    };
    // `counted` is a running total, since the cases share one counter, so their order matters. A
    // repeated 1 means that the row added nothing: the name is looked for in the second string,
    // and a lone "NoteHit" in the first does not count.
    const struct {
        const char* what;
        bool enabled;
        std::initializer_list<const char*> strings;
        size_t counted;
    } cases[] = {
        {"a hit", true, {"Note", "NoteHit"}, 1},
        {"a miss counts elsewhere", true, {"Note", "NoteMiss"}, 1},
        {"a name the model lacks", true, {"Note", "Strum"}, 1},
        {"the name alone", true, {"NoteHit"}, 1},
        {"an empty name", true, {"Note", ""}, 1},
        {"a hit while disabled", false, {"Note", "NoteHit"}, 1},
        {"another hit", true, {"Note", "NoteHit"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set per row, so the last hit also shows that counting resumes after the disabled one:
        // the total goes to 2, not 3.
        counter->m_enabled = c.enabled;
        EXPECT_EQ(relay(c.strings), c.counted);
    }
}
