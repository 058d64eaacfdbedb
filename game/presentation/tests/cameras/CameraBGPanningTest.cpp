// The background camera's panning behaviour: the move's length, the ease, the
// pause and its falloff, the range lists' picks, and whole swings of a
// registered behaviour turning a camera entity (seeded draws).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBGPanning.h"
#include "tov/Math/Random.h"

namespace {

using namespace cameratest;
using Panning = TQCameraBGBehavior_Panning;

TEST(PanningArithmeticTest, AMovesLengthIsItsAngleOverTheSpeedAtMostTwoMinutes) {
    struct Case {
        float angle, speed, seconds;
    } cases[] = {{45.0f, 10.0f, 4.5f}, {45.0f, -10.0f, 4.5f}, {45.0f, 0.1f, 120.0f},
                 {45.0f, 0.0f, 1.0f},  {0.0f, 10.0f, 0.0f},   {0.0f, 0.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " degrees at " << c.speed);
        EXPECT_NEAR(tqpanning::MoveDuration(c.angle, c.speed), c.seconds, 1e-4f);
    }
}

TEST(PanningArithmeticTest, TheArrivalBandAnswersAsTheAngleForEveryDotNearItsBounds) {
    // The x axis (d, sqrt(1 - d*d), 0) against (1, 0, 0): their dot is d.
    auto axes = [](float dot) {
        tov::Matrix3 m;
        m.MakeIdentity();
        m.m[0][0] = dot;
        m.m[1][0] = dot >= -1.0f && dot <= 1.0f ? std::sqrt(1.0f - dot * dot) : 0.0f;
        m.m[2][0] = 0.0f;
        return m;
    };
    tov::Matrix3 x;
    x.MakeIdentity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    for (const float degrees : {0.0f, -0.0f, 1e-5f, 0.05f, 0.5f, 1.0f, 10.0f, 90.0f, 179.8f, 180.0f, 180.5f, 200.0f,
                                -1.0f, nan, infinity}) {
        SCOPED_TRACE(testing::Message() << degrees << " degrees");
        const tqpanning::ArrivalBand band = tqpanning::ArrivalBandOf(degrees);
        std::vector<float> dots{-1.5f, -1.0f, 0.0f, 1.0f, 1.5f, nan, infinity, -infinity};
        for (int i = -1000; i <= 1000; ++i) dots.push_back(static_cast<float>(i) / 1000.0f);
        // Every float for some hundred steps either side of the angle's
        // cosine and of the band's two bounds.
        for (float centre : {std::cos(degrees / 57.2957764f), band.apartBelow, band.closeAbove}) {
            if (!std::isfinite(centre)) continue;
            float below = centre, above = centre;
            for (int i = 0; i < 300; ++i) {
                dots.push_back(below = std::nextafter(below, -2.0f));
                dots.push_back(above = std::nextafter(above, 2.0f));
            }
        }
        for (const float dot : dots) {
            const tov::Matrix3 a = axes(dot);
            ASSERT_EQ(tqpanning::XAxesApart(a, x, band), tqpanning::AngleBetweenXAxes(a, x) > degrees) << "dot " << dot;
        }
    }
}

TEST(PanningArithmeticTest, TheEaseRunsFromZeroToOneAlongACosine) {
    EXPECT_NEAR(tqpanning::EaseBlend(0.0f, 4.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(tqpanning::EaseBlend(1.0f, 4.0f), 0.5f * (1.0f - std::cos(0.25f * 3.14159265f)), 1e-5f);
    EXPECT_NEAR(tqpanning::EaseBlend(2.0f, 4.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(tqpanning::EaseBlend(4.0f, 4.0f), 1.0f, 1e-6f);
    // No length: no blend (and no 0/0).
    EXPECT_EQ(tqpanning::EaseBlend(0.0f, 0.0f), 0.0f);
}

TEST(PanningArithmeticTest, ThePauseShrinksWithTheSwingOverItsFalloff) {
    struct Case {
        tov::Point2 range;
        float falloff, offset, w, pause;
    } cases[] = {
        {{2.0f, 6.0f}, 0.0f, 5.0f, 1.0f, 6.0f},    // no falloff: the whole draw
        {{2.0f, 6.0f}, 10.0f, 5.0f, 1.0f, 4.0f},   // half the falloff: half above the low end
        {{2.0f, 6.0f}, 10.0f, -5.0f, 1.0f, 4.0f},  // the swing's size counts
        {{2.0f, 6.0f}, 10.0f, 10.0f, 1.0f, 2.0f},  // the whole falloff: the low end
        {{2.0f, 6.0f}, 10.0f, 15.0f, 0.5f, 2.0f},
        {{6.0f, 2.0f}, 10.0f, 5.0f, 0.5f, 3.0f},   // either order
        {{2.0f, 6.0f}, 0.0f, 0.0f, 0.25f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "falloff " << c.falloff << " offset " << c.offset << " w " << c.w);
        EXPECT_NEAR(tqpanning::PauseOf(c.range, c.falloff, c.offset, c.w), c.pause, 1e-5f);
    }
}

TEST(PanningArithmeticTest, SmallSwingsAreTheLikeliest) {
    EXPECT_NEAR(tqpanning::SwingFraction(1.0f), 0.0f, 1e-3f);
    EXPECT_NEAR(tqpanning::SwingFraction(0.0f), 1.0f, 1e-6f);  // ln(0.0001) / -2e is above 1
    EXPECT_NEAR(tqpanning::SwingFraction(std::exp(-5.436563491821289f * 0.5f) - 0.0001f), 0.5f, 1e-4f);
}

TEST(PanningArithmeticTest, OneZEntryRepeatsItsKeyAndTwoAlternate) {
    tov::SRand(7);
    tqpanning::ListPick one;
    for (int i = 0; i < 5; ++i) {
        tqpanning::PickBouncing(one, 1);
        EXPECT_EQ(one.key, "0");
    }
    tqpanning::ListPick two;
    tqpanning::PickBouncing(two, 2);
    for (int i = 0; i < 8; ++i) {
        const tov::utf8string previous = two.key;
        tqpanning::PickBouncing(two, 2);
        SCOPED_TRACE(i);
        EXPECT_NE(two.key, previous);
    }
    // Four entries: never the same twice running, and more than two keys seen.
    tqpanning::ListPick four;
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i) {
        const int32_t previous = four.index;
        tqpanning::PickBouncing(four, 4);
        EXPECT_NE(four.index, previous);
        seen.insert(four.key.c_str());
    }
    EXPECT_GT(seen.size(), 2u);
}

TEST(PanningArithmeticTest, AnEmptiedListGivesNoKeyAndLongListsStopAtFifty) {
    tov::SRand(3);
    tqpanning::ListPick xy;
    tqpanning::PickAny(xy, 3);
    ASSERT_FALSE(xy.key.empty());
    // Emptied after its first pick: no draw (the count would divide it), no key.
    tqpanning::PickAny(xy, 0);
    EXPECT_TRUE(xy.key.empty());
    tqpanning::ListPick z;
    tqpanning::PickBouncing(z, 2);
    tqpanning::PickBouncing(z, 0);
    EXPECT_TRUE(z.key.empty());
    TQRangeMap list{{"0", {5.0f, 9.0f}}};
    EXPECT_EQ(tqpanning::RangeOf(list, z), (tov::Point2{0.0f, 0.0f}));
    // 80 entries: only the keys "0" to "50" are drawn.
    for (int i = 0; i < 300; ++i) {
        tqpanning::PickAny(xy, 80);
        tqpanning::PickBouncing(z, 80);
        ASSERT_LE(xy.index, 50);
        ASSERT_LE(z.index, 50);
    }
}

TEST(PanningArithmeticTest, AKeyWithoutAnEntryReadsAsNoRangeAndCreatesIt) {
    TQRangeMap list;
    tqpanning::ListPick pick;
    pick.key = "2";
    EXPECT_EQ(tqpanning::RangeOf(list, pick), (tov::Point2{0.0f, 0.0f}));
    EXPECT_EQ(list.count("2"), 1u);
}

class CameraBGPanningTest : public World {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model("Backdrop", 5401, Placement("0 -300 120", "0 0 0")));
        world.AddModel(gameworld::Model("Swing", 5402,
                                        Mixin("TQCameraBGBehavior_Panning", Panning::kModelID) +
                                            Placement("0 0 0", "0 0 0")));
        camera = Spawn("Backdrop");
        ASSERT_NE(camera, nullptr);
        entity = Spawn("Swing");
        ASSERT_NE(entity, nullptr);
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Panning::kClassID);
        panning = tov::QueryInterfaceAs<Panning>(found.Get());
        ASSERT_NE(panning, nullptr);
        panning->m_enabled = true;
        panning->m_cameraBackground = camera->GetID();
        panning->m_rotationSpeed = 10.0f;
        tov::SRand(11);
    }
    void Register() { panning->OnLifecycleEnd(3); }
    // Steps until the move ends; the number of steps.
    int RunMove(float dt, int limit = 5000) {
        int steps = 0;
        do {
            panning->Step(dt);
            ++steps;
        } while (panning->IsMoving() && steps < limit);
        return steps;
    }
    tov::Matrix3 CameraRotation() const { return TQDirectionToRotation(Read(camera, kTQDirectionProperty)); }

    tun::EntityPtr camera;
    tun::EntityPtr entity;
    Panning* panning = nullptr;
};

TEST_F(CameraBGPanningTest, ASwingOfFortyFiveDegreesAtTenASecondTakesFourAndAHalfSeconds) {
    constexpr float kStep = 1.0f / 32.0f;  // exact sums: 4.5 s is 144 steps
    panning->m_zAngleRanges["0"] = {45.0f, 45.0f};
    Register();
    ASSERT_TRUE(panning->IsReady());
    panning->Activate();
    ASSERT_TRUE(panning->IsRunning());
    EXPECT_NEAR(panning->GetPickedAngles().z, 45.0f, 1e-4f);
    const tov::Matrix3 target = panning->GetTargetRotation();
    panning->Step(kStep);
    EXPECT_NEAR(panning->GetDuration(), 4.5f, 1e-3f);
    EXPECT_NEAR(panning->GetBlend(), tqpanning::EaseBlend(kStep, 4.5f), 1e-5f);
    // Half way the camera is half way round.
    for (int i = 1; i < 72; ++i) panning->Step(kStep);
    EXPECT_NEAR(tqpanning::AngleBetweenXAxes(CameraRotation(), target), 22.5f, 0.5f);
    // With arrival angle 0 it runs to the blend's end (the last few steps
    // are within a float's reach of the target).
    const int steps = RunMove(kStep) + 72;
    EXPECT_GE(steps, 140);
    EXPECT_LE(steps, 144);
    EXPECT_LT(tqpanning::AngleBetweenXAxes(CameraRotation(), target), 0.05f);
    // The position never changes.
    ExpectNear(Read(camera, kTQPositionProperty), {0.0f, -300.0f, 120.0f});
}

TEST_F(CameraBGPanningTest, AStepTakesAtMostSixHundredthsOfASecond) {
    panning->m_zAngleRanges["0"] = {45.0f, 45.0f};
    Register();
    panning->Activate();
    panning->Step(0.2f);
    EXPECT_NEAR(panning->GetBlend(), tqpanning::EaseBlend(0.06f, 4.5f), 1e-6f);
}

TEST_F(CameraBGPanningTest, TheArrivalAngleEndsTheMoveEarly) {
    panning->m_zAngleRanges["0"] = {45.0f, 45.0f};
    panning->m_arrivalAngle = 5.0f;
    Register();
    panning->Activate();
    const tov::Matrix3 target = panning->GetTargetRotation();
    const int steps = RunMove(1.0f / 32.0f);
    EXPECT_LT(steps, 120);
    const float left = tqpanning::AngleBetweenXAxes(CameraRotation(), target);
    EXPECT_LE(left, 5.0f);
    EXPECT_GT(left, 2.0f);
    // A negative arrival angle counts as 0.
    tov::SRand(11);
    panning->Deactivate();
    panning->m_arrivalAngle = -30.0f;
    Write(camera, kTQDirectionProperty, tov::Point3());
    panning->Activate();
    EXPECT_GE(RunMove(1.0f / 32.0f), 140);
}

TEST_F(CameraBGPanningTest, TheSecondAngleTurnsAboutXOrAboutY) {
    panning->m_xyAngleRanges["0"] = {30.0f, 30.0f};
    Register();
    panning->Activate();
    ExpectNear(panning->GetPickedAngles(), {30.0f, 0.0f, 0.0f});
    panning->Deactivate();
    panning->m_xyAngleOnY = true;
    panning->Activate();
    ExpectNear(panning->GetPickedAngles(), {0.0f, 30.0f, 0.0f});
    // About y the first column leaves the x axis by the whole angle.
    tov::Matrix3 identity;
    identity.MakeIdentity();
    EXPECT_NEAR(tqpanning::AngleBetweenXAxes(identity, panning->GetTargetRotation()), 30.0f, 1e-2f);
}

TEST_F(CameraBGPanningTest, AZeroAngleMoveEndsAfterOneUpdateAndKeepsTheRotation) {
    // Empty lists: the target is the reference orientation the camera
    // already has. A pause keeps the next pick away.
    panning->m_pauseRangeA = {5.0f, 5.0f};
    panning->m_pauseRangeB = {5.0f, 5.0f};
    for (float arrival : {0.0f, 1.0f}) {
        SCOPED_TRACE(arrival);
        panning->Deactivate();
        panning->m_arrivalAngle = arrival;
        Register();
        panning->Activate();
        ASSERT_TRUE(panning->IsTargetReady());
        panning->Step(0.016f);
        EXPECT_FALSE(panning->IsMoving());
        EXPECT_FALSE(panning->IsTargetReady());
        EXPECT_LT(tqpanning::AngleBetweenXAxes(CameraRotation(), panning->GetTargetRotation()), 1e-2f);
    }
}

TEST_F(CameraBGPanningTest, PausesAlternateBetweenTheirPhasesAndCountDownToTheNextPick) {
    panning->m_initialPauseB = 1.5f;
    panning->m_pauseRangeA = {2.0f, 2.0f};
    panning->m_pauseRangeB = {7.0f, 7.0f};
    panning->m_rotationSpeed = 0.0f;  // every move one second
    panning->m_zAngleRanges["0"] = {20.0f, 20.0f};
    Register();
    EXPECT_NEAR(panning->GetPause(), 1.5, 1e-9);  // phase flag clear: pause B
    panning->Activate();
    EXPECT_TRUE(panning->InPhaseA());
    EXPECT_NEAR(panning->GetPause(), 2.0, 1e-6);
    const int moveSteps = RunMove(1.0f / 32.0f);  // one second, less the last float-close steps
    EXPECT_GE(moveSteps, 30);
    EXPECT_LE(moveSteps, 32);
    // The pause counts down from the move's last step; below 0 (the 65th
    // count) comes the next pick, phase B.
    int steps = 0;
    while (panning->InPhaseA() && steps < 1000) {
        panning->Step(1.0f / 32.0f);
        ++steps;
    }
    EXPECT_EQ(steps, 64);
    EXPECT_FALSE(panning->InPhaseA());
    EXPECT_NEAR(panning->GetPause(), 7.0, 1e-6);
}

TEST_F(CameraBGPanningTest, ItWaitsForTheSongAndAFlowAndCannotStartWithoutItsCamera) {
    Register();
    session.songTime = 0.0;
    session.flow = camera.Get();
    EXPECT_FALSE(panning->IsAvailable());
    session.songTime = 0.5;
    EXPECT_TRUE(panning->IsAvailable());
    panning->m_enabled = false;
    EXPECT_FALSE(panning->IsAvailable());
    panning->m_enabled = true;
    session.flow = nullptr;
    EXPECT_FALSE(panning->IsAvailable());

    panning->m_cameraBackground = 0;
    Register();
    EXPECT_FALSE(panning->IsReady());
    panning->Activate();
    EXPECT_FALSE(panning->IsRunning());
}

}  // namespace
