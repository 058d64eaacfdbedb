// The baseball game's batters running the bases, the ball's flights and
// the fielders.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/minigames/baseball/BaseballBall.h"
#include "game/minigames/baseball/BaseballRunner.h"
#include "game/minigames/framework/RecordingMinigameServices.h"
#include "tov/Math/Random.h"

namespace {

// Steps the baseball runners, ball and fielders on their own, without the game around them,
// against recording services that keep positions, visibility and played sequences for the checks.
// One small scene places four runners on bases and steps them until they stand; the other moves
// the ball along pitches, hits and bounces. Time passes in fixed steps handed to the step methods,
// so a flight or a run covers a known number of frames. The triple and fielder tests seed the
// random generator first, which keeps their draws repeatable.
constexpr uint32_t kPosition = 0xFD95CA52;

// The services are declared before the runners, so they are built first and destroyed last; the
// runners are initialised on them.
struct BaseballDiamond {
    RecordingMinigameServices services;
    TQBaseballRunner runners[4];

    BaseballDiamond() {
        services.loadedModels = {"TQGame_BaseballBatter", "TQGame_BaseballDustFX"};
        for (TQBaseballRunner& r : runners) r.Init(services, false);
    }
    // Puts runner i on base b, standing.
    void Stand(int i, int b) {
        // EnterBatterBox has to come first: it puts the runner in the box beside home, and the
        // base and position written afterwards replace that.
        runners[i].EnterBatterBox();
        runners[i].base = runners[i].target = b;
        const TQBaseballPoint p = TQBaseballRunner::BasePosition(b);
        runners[i].position = p;
    }
    // Steps every runner until all stand still; the bases reached, in order,
    // per runner.
    std::vector<std::vector<int32_t>> RunAll(float dt = 1.0f / 60.0f) {
        std::vector<std::vector<int32_t>> reached(4);
        // At the default step 1200 frames are 20 seconds, a limit that ends the loop with short
        // lists if a runner does not arrive.
        for (int frame = 0; frame < 60 * 20; ++frame) {
            bool all = true;
            for (int i = 0; i < 4; ++i) {
                const int32_t b = runners[i].StepRun(dt);
                if (b > 0) reached[size_t(i)].push_back(b);
                all = all && runners[i].arrived;
            }
            if (all) break;
        }
        return reached;
    }
};

TEST(BaseballRunner, ASingleWithTwoOnMovesEveryoneOneBase) {
    BaseballDiamond d;
    d.Stand(0, 1);
    d.Stand(1, 2);
    d.Stand(2, 0);
    for (TQBaseballRunner& r : d.runners) r.Advance(1);
    const auto reached = d.RunAll();
    EXPECT_EQ(reached[0], std::vector<int32_t>({2}));
    EXPECT_EQ(reached[1], std::vector<int32_t>({3}));
    EXPECT_EQ(reached[2], std::vector<int32_t>({1}));
    EXPECT_TRUE(reached[3].empty());  // off the field: nothing
    EXPECT_EQ(d.runners[0].base, 2);
    EXPECT_EQ(d.runners[1].base, 3);
    EXPECT_EQ(d.runners[2].base, 1);
    EXPECT_EQ(d.runners[3].base, -1);
    EXPECT_FLOAT_EQ(d.runners[2].position.x, -2040.0f);
    EXPECT_FLOAT_EQ(d.runners[2].position.y, -2040.0f);
}

TEST(BaseballRunner, AHomeRunScoresEveryBaseOnTheWayAndOnceMoreAtTheTrotsEnd) {
    BaseballDiamond d;
    d.Stand(0, 2);
    d.Stand(1, 0);
    // Advance takes the size of the hit, not the base to reach, so the runner from second passes
    // two bases and the batter four.
    d.runners[0].Advance(4);
    d.runners[1].Advance(4);
    const auto reached = d.RunAll();
    EXPECT_EQ(reached[0], std::vector<int32_t>({3, 4}));
    EXPECT_EQ(reached[1], std::vector<int32_t>({1, 2, 3, 4}));
    // A scored runner is free again, hidden and off the field.
    EXPECT_EQ(d.runners[1].base, -1);
    EXPECT_EQ(d.runners[1].state, 0);
    EXPECT_FALSE(d.services.Find(d.runners[1].runner)->visible);
}

TEST(BaseballRunner, ADoubleFromThirdScores) {
    BaseballDiamond d;
    d.Stand(0, 3);
    d.runners[0].Advance(2);
    // The target is held to home: 3 + 2 would give 5, and 4 is kept.
    EXPECT_EQ(d.runners[0].target, 4);
    EXPECT_EQ(d.RunAll()[0], std::vector<int32_t>({4}));
}

TEST(BaseballRunner, AResetBatterIsFreeWithoutStrikes) {
    BaseballDiamond d;
    d.Stand(0, 0);
    d.runners[0].strikes = 3;
    d.runners[0].Reset();
    EXPECT_EQ(d.runners[0].strikes, 0);
    EXPECT_EQ(d.runners[0].base, -1);
    EXPECT_EQ(d.runners[0].state, 0);
    d.Stand(1, 0);
    d.runners[1].strikes = 2;
    d.runners[1].Advance(1);
    EXPECT_EQ(d.runners[1].strikes, 0);  // a hit clears the batter's strikes
}

TEST(BaseballRunner, TheBatterSequencesFollowTheHandedness) {
    for (bool handed : {false, true}) {
        SCOPED_TRACE(handed);
        BaseballDiamond d;
        d.runners[0].SetHanded(handed);
        EXPECT_FLOAT_EQ(d.runners[0].PlaySwing(false), 1.1f);
        EXPECT_FLOAT_EQ(d.runners[0].PlaySwing(true), 2.1f);
        // Swings are recorded in order, so the last entry belongs to the second call, the one made
        // with true.
        const auto& played = d.services.Find(d.runners[0].runner)->sequencesPlayed;
        EXPECT_EQ(played.back(),
                  handed ? "BaseBall_Batter_StrikeOut_01_L" : "BaseBall_Batter_StrikeOut_01");
        d.runners[0].EnterBatterBox();
        EXPECT_FLOAT_EQ(d.runners[0].position.x, handed ? -200.0f : 200.0f);
    }
}

struct BaseballBallScene {
    RecordingMinigameServices services;
    TQBaseballBall ball;
    MinigameEntityId entity, homeRun, triple, ground;
    BaseballBallScene() {
        entity = services.AddEntity("ball");
        homeRun = services.AddEntity("homerun");
        triple = services.AddEntity("triple");
        ground = services.AddEntity("ground");
        ball.Init(services, entity, homeRun, triple, ground);
    }
    TQBaseballPoint At(MinigameEntityId e) {
        TQBaseballPoint p;
        services.GetPointProperty(e, kPosition, p.x, p.y, p.z);
        return p;
    }
};

TEST(BaseballBall, APitchEndsOnTheHitPointWhateverItsCurve) {
    for (bool curve : {false, true}) {
        for (bool handed : {false, true}) {
            SCOPED_TRACE(testing::Message() << "curve " << curve << " handed " << handed);
            BaseballBallScene s;
            // The start has to be set before StartPitch, because the flight begins where the ball
            // entity is.
            s.services.SetPointProperty(s.entity, kPosition, 0.0f, -4000.0f, 300.0f);
            const TQBaseballPoint hit{150.0f, -20.0f, 90.0f};
            s.ball.StartPitch(hit, 1.5f, curve, handed);
            float largestSide = 0.0f;
            for (int i = 0; i < 90; ++i) {
                s.ball.Step(1.5f / 90.0f, false);
                // Where a straight pitch would be after this step: x goes from 0 to 150, so step
                // 45 of 90 expects 75. The distance from it is taken without its sign, so a curve
                // to either side counts.
                const float line = 0.0f + (150.0f - 0.0f) * float(i + 1) / 90.0f;
                largestSide = std::max(largestSide, std::abs(s.At(s.entity).x - line));
            }
            const TQBaseballPoint end = s.At(s.entity);
            EXPECT_NEAR(end.x, hit.x, 1.0f);
            EXPECT_NEAR(end.y, hit.y, 1.0f);
            EXPECT_NEAR(end.z, hit.z, 1.0f);
            // 400 x time / 4 at half time for a curve ball.
            EXPECT_NEAR(largestSide, curve ? 150.0f : 0.0f, 3.0f);
        }
    }
}

TEST(BaseballBall, AHomeRunFliesTheHomeRunBallAndRisesBeforeItLands) {
    BaseballBallScene s;
    s.services.SetPointProperty(s.entity, kPosition, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE(s.ball.StartHit({0.0f, -7900.0f, 480.0f}, 2.0f, 4));
    EXPECT_FALSE(s.services.Find(s.entity)->visible);
    EXPECT_TRUE(s.services.Find(s.homeRun)->visible);
    float highest = 0.0f;
    for (int i = 0; i < 120; ++i) {
        s.ball.Step(2.0f / 120.0f, false);
        highest = std::max(highest, s.At(s.homeRun).z);
    }
    EXPECT_NEAR(s.At(s.homeRun).y, -7900.0f, 2.0f);
    EXPECT_NEAR(s.At(s.homeRun).z, 480.0f, 1.0f);
    // 3600 x 2 / 4 is 1800, far above both the start at 0 and the landing at 480, so a flat path
    // fails.
    EXPECT_GT(highest, 3600.0f * 2.0f / 4.0f);
    EXPECT_FALSE(s.ball.StartHit({100.0f, -2000.0f, 0.0f}, 1.0f, 1));
    EXPECT_EQ(s.ball.extra, 0);
}

TEST(BaseballBall, ATripleFliesTheTripleBallAboutHalfOfTheTime) {
    BaseballBallScene s;
    tov::SRand(7);
    int extra = 0;
    // A true from StartHit adds 1. Of 400 even draws about 200 are expected with a spread near 10,
    // so 150 and 250 leave wide room yet still fail a one-sided choice.
    for (int i = 0; i < 400; ++i) extra += s.ball.StartHit({0.0f, -4000.0f, 0.0f}, 1.0f, 3);
    EXPECT_GT(extra, 150);
    EXPECT_LT(extra, 250);
}

TEST(BaseballBall, OnlyAFastBouncePlaysTheGroundHit) {
    struct Case {
        float speed;
        bool effect;
    };
    for (const Case c : {Case{900.0f, false}, Case{1200.0f, true}}) {
        SCOPED_TRACE(c.speed);
        BaseballBallScene s;
        s.services.SetPointProperty(s.entity, kPosition, 0.0f, 0.0f, 1.0f);
        s.ball.velocity = {0.0f, -c.speed, -100.0f};
        // Falling 100 a second for 0.02 s takes the ball from height 1 to about -1, so this step
        // crosses the ground and has to put it back on 0.
        s.ball.Step(0.02f, true);
        EXPECT_EQ(s.At(s.entity).z, 0.0f);
        EXPECT_FLOAT_EQ(s.ball.velocity.y, -c.speed / 2.0f);
        const auto& played = s.services.Find(s.ground)->sequencesPlayed;
        EXPECT_EQ(!played.empty(), c.effect);
    }
}

TEST(BaseballFielders, TheLandingPointLiesOnTheArcOfTheKindsTable) {
    RecordingMinigameServices services;
    std::array<MinigameEntityId, 7> entities{};
    for (auto& e : entities) {
        e = services.AddEntity("fielder");
        services.SetPointProperty(e, kPosition, 10.0f, -3000.0f, 0.0f);
    }
    TQBaseballFielders fielders;
    fielders.Init(services, entities);
    tov::SRand(3);
    for (int i = 0; i < 50; ++i) {
        const TQBaseballPoint t = fielders.ChooseTarget(4);
        const float r = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
        ASSERT_GE(fielders.running, 0);
        // running is an index into the fielders. A home run sends one of the first four, a single
        // just 0 or 2.
        ASSERT_LE(fielders.running, 3);
        EXPECT_GT(r, 6000.0f);
        EXPECT_LT(r, 8400.0f);
        const TQBaseballPoint s = fielders.ChooseTarget(1);
        const float rs = std::sqrt(s.x * s.x + s.y * s.y);
        // 0.8 x 2600 is 2080, the limit for a single's distance from the origin.
        EXPECT_LT(rs, 0.8f * 2600.0f);
        EXPECT_TRUE(fielders.running == 0 || fielders.running == 2);
    }
    // The runner covers the way from home to the target in 3 s.
    fielders.ChooseTarget(2);
    // Kept in a local so that the same fielder is looked at after the steps and after Reset.
    const int32_t who = fielders.running;
    for (int i = 0; i < 180; ++i) fielders.Step(1.0f / 60.0f);
    TQBaseballPoint p;
    services.GetPointProperty(entities[size_t(who)], kPosition, p.x, p.y, p.z);
    EXPECT_NEAR(p.x, fielders.target.x, 1.0f);
    EXPECT_NEAR(p.y, fielders.target.y, 1.0f);
    fielders.Reset();
    services.GetPointProperty(entities[size_t(who)], kPosition, p.x, p.y, p.z);
    EXPECT_FLOAT_EQ(p.x, 10.0f);
}

}  // namespace
