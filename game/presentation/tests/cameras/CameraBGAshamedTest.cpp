// The background camera's look-aways: side A first then B, the ranges in
// either order, the y turn from both ranges, the end test on wrapped
// directions, and whole turns and holds of a registered behaviour.
#include <gtest/gtest.h>

#include "CameraTestWorld.h"
#include "game/presentation/cameras/CameraBGAshamed.h"
#include "tov/Math/Random.h"

namespace {

using namespace cameratest;
using Ashamed = TQCameraBGBehavior_Ashamed;

TEST(AshamedArithmeticTest, NegativeComponentsCompareAsTheirTurnPast360) {
    // -30 becomes 330 and -0.5 becomes 359.5, while 10 is already positive and stays.
    ExpectNear(tqashamed::WrapNegative({-30.0f, 10.0f, -0.5f}), {330.0f, 10.0f, 359.5f});
    // -30 and 330 are the same direction; compared without wrapping they would seem 360 apart. The
    // next check is the length of the difference: 3 and 4 on two axes give 5.
    EXPECT_NEAR(tqashamed::DirectionChange({-30.0f, 0.0f, 0.0f}, {330.0f, 0.0f, 0.0f}), 0.0f, 1e-4f);
    EXPECT_NEAR(tqashamed::DirectionChange({0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 4.0f}), 5.0f, 1e-4f);
}

TEST(AshamedArithmeticTest, TheYTurnSpansBothRanges) {
    // The lower bound is the smaller of 0 and -15, the upper the larger of 5 and 2, so each bound
    // comes from a different range.
    const tov::Point2 range = tqashamed::YRangeOf({0.0f, 5.0f}, {-15.0f, 2.0f});
    EXPECT_EQ(range.x, -15.0f);
    EXPECT_EQ(range.y, 5.0f);
}

class CameraBGAshamedTest : public World {
protected:
    void SetUp() override {
        world.AddModel(gameworld::Model("Backdrop", 5601, Placement("0 -300 120", "0 0 0")));
        world.AddModel(gameworld::Model(
            "LookAway", 5602, Mixin("TQCameraBGBehavior_Ashamed", Ashamed::kModelID) + Placement("0 0 0", "0 0 0")));
        camera = Spawn("Backdrop");
        entity = Spawn("LookAway");
        ASSERT_NE(entity, nullptr);
        tov::SmartPointer<tun::IBuiltinModel> found = entity->FindBuiltinModel(Ashamed::kClassID);
        shy = tov::QueryInterfaceAs<Ashamed>(found.Get());
        ASSERT_NE(shy, nullptr);
        shy->m_enabled = true;
        shy->m_cameraBackground = camera->GetID();
        // Ranges with equal ends make the draws certain: side A is z 20 held for 1 s, side B z -10
        // held for 7 s. The values differ, so either one tells which side was picked.
        shy->m_turnZRangeA = {20.0f, 20.0f};
        shy->m_turnZRangeB = {-10.0f, -10.0f};
        shy->m_holdTimeA = {1.0f, 1.0f};
        shy->m_holdTimeB = {7.0f, 7.0f};
        shy->m_rotationSpeed = 2.0f;
        tov::SRand(5);
        shy->OnLifecycleEnd(3);
    }
    // Steps first and asks afterwards, so it takes at least one step and the count includes the
    // one that ended the turn. The limit keeps a turn that never ends from hanging the test.
    int RunTurn(int limit = 1000) {
        int steps = 0;
        do {
            shy->Step(1.0f / 32.0f);
            ++steps;
        } while (shy->IsTurning() && steps < limit);
        return steps;
    }
    tun::EntityPtr camera;
    tun::EntityPtr entity;
    Ashamed* shy = nullptr;
};

TEST_F(CameraBGAshamedTest, SideAComesFirstThenAfterItsHoldSideB) {
    shy->Activate();
    ASSERT_TRUE(shy->IsRunning());
    EXPECT_TRUE(shy->OnSideA());
    EXPECT_NEAR(shy->GetPickedZ(), 20.0f, 1e-4f);
    EXPECT_NEAR(shy->GetHoldLeft(), 1.0, 1e-6);
    // Read before the turn, because the pick for side B replaces it.
    const tov::Point3 target = shy->GetPickedDirection();
    RunTurn();
    EXPECT_LT(tqashamed::DirectionChange(Read(camera, kTQDirectionProperty), target), 0.05f);
    // The hold (1 s) counts down from the turn's last step: below 0 at the
    // 33rd count comes side B.
    int steps = 0;
    // 1/32 is exact in binary, so no rounding shifts the count: 32 counts bring the hold from 1 to
    // exactly 0, which is not yet below 0. RunTurn's last step took the first of the 33, which
    // leaves 32 for this loop.
    while (shy->OnSideA() && steps < 1000) {
        shy->Step(1.0f / 32.0f);
        ++steps;
    }
    EXPECT_EQ(steps, 32);
    EXPECT_NEAR(shy->GetPickedZ(), -10.0f, 1e-4f);
    EXPECT_NEAR(shy->GetHoldLeft(), 7.0, 1e-6);
}

TEST_F(CameraBGAshamedTest, ARangeInEitherOrderSpansBothEnds) {
    // Both sides get the reversed range, so it does not matter which side a Pick draws for.
    shy->m_turnZRangeA = {20.0f, -10.0f};
    shy->m_turnZRangeB = {20.0f, -10.0f};
    float low = 100.0f, high = -100.0f;
    for (int i = 0; i < 40; ++i) {
        shy->Pick();
        low = std::min(low, shy->GetPickedZ());
        high = std::max(high, shy->GetPickedZ());
    }
    EXPECT_GE(low, -10.0f);
    EXPECT_LE(high, 20.0f);
    // The bounds above would also hold for a draw that never varies; these two require the picks
    // to reach into both parts of the range.
    EXPECT_LT(low, 0.0f);
    EXPECT_GT(high, 10.0f);
}

TEST_F(CameraBGAshamedTest, SpeedZeroEndsTheTurnAtOnceAndLeavesTheCamera) {
    shy->m_rotationSpeed = 0.0f;
    shy->m_arrivalAngle = 0.01f;
    shy->Activate();
    shy->Step(1.0f / 32.0f);
    // One step ends the turn although the picked z is 20 and the camera still looks along 0, so an
    // ended turn does not mean the target was reached.
    EXPECT_FALSE(shy->IsTurning());
    EXPECT_LT(tqashamed::DirectionChange(Read(camera, kTQDirectionProperty), {0.0f, 0.0f, 0.0f}), 0.01f);
}

TEST_F(CameraBGAshamedTest, ArrivalAngleZeroEndsAStepAfterProgressOne) {
    shy->m_rotationSpeed = 4.0f;  // progress 1 after 8 steps of 1/32 s
    shy->Activate();
    const int steps = RunTurn();
    // Speed 4 over 8 steps of 1/32 s makes 4 * 8 / 32 = 1. The turn may then need one more step to
    // see that the direction no longer changes.
    EXPECT_GE(steps, 8);
    EXPECT_LE(steps, 9);
}

TEST_F(CameraBGAshamedTest, WithoutTheSongOrItsCameraItIsNotOffered) {
    session.flow = camera.Get();
    EXPECT_FALSE(shy->IsAvailable());
    // The flow is already set, so the song time is the one thing that was lacking.
    session.songTime = 1.0;
    EXPECT_TRUE(shy->IsAvailable());
    shy->m_cameraBackground = 0;
    // Run again so that the cleared camera id is taken up; the Activate below must then leave the
    // unready behaviour stopped.
    shy->OnLifecycleEnd(3);
    EXPECT_FALSE(shy->IsReady());
    shy->Activate();
    EXPECT_FALSE(shy->IsRunning());
}

}  // namespace
