// The block slider's board step: the held cube on the beat, rolling, the
// drop, closing gaps, the level-change sweep and the new row from below.
#include <gtest/gtest.h>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::FileParts;
using slidertest::Scene;

namespace {

// The cube is put down in state 4 and board.held is pointed at it, as if the board had dealt it.
// The caller keeps its own reference, so the drop test can still read the cube once the board's
// held has become null.
SuperSlider_CubeRef HoldAt(Scene& scene, int32_t row, int32_t column, int32_t colour) {
    SuperSlider_CubeRef cube = scene.Put(row, column, colour, 4);
    scene.board().held = cube;
    return cube;
}

}  // namespace

TEST(SuperSliderStep, WithoutABeatTheHeldCubeNeverStepsDown) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    SuperSlider_CubeRef held = HoldAt(scene, 11, 2, 0);
    // 300 frames of 1/60 make five seconds, and time alone moves neither the row nor the state.
    for (int i = 0; i < 300; ++i) board.Update(1.0f / 60.0f);
    EXPECT_EQ(held->row, 11);
    EXPECT_EQ(held->state, 4);
    // The beat must be set before the Update that is to see it. That one frame takes the cube from
    // state 4 to 7 and logs the roll sound once; half a second later it is one row down and back
    // in 4.
    board.beat = true;
    board.Update(1.0f / 60.0f);
    EXPECT_EQ(held->state, 7);
    EXPECT_EQ(scene.world.CountLog("sound Play_SFX_Sslider_roll_s108"), 1u);
    for (int i = 0; i < 30; ++i) board.Update(1.0f / 60.0f);
    EXPECT_EQ(held->row, 10);
    EXPECT_EQ(held->state, 4);
}

TEST(SuperSliderStep, AShortRollStepMovesWithoutTheRollAnimation) {
    // A step of 0.25 s is animated at 1/60. The other two rows are not: 0.08 s is too short a
    // step, and 0.1 s is shorter than the frame of 0.2 s itself.
    const struct {
        float stepTime;
        float dt;
        bool animated;
    } kCases[] = {{0.25f, 1.0f / 60.0f, true}, {0.08f, 1.0f / 60.0f, false}, {0.1f, 0.2f, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stepTime);
        Scene scene;
        ASSERT_TRUE(scene.read);
        SuperSlider_Board& board = scene.board();
        SuperSlider_CubeRef held = HoldAt(scene, 11, 2, 0);
        // Position and target start on the same point, so a change in x or z after the Update can
        // come from nothing but the roll.
        held->position = held->targetPosition = scene.slider->geometry.BoardCellPoint(11, 2);
        board.rollStepTime = c.stepTime;
        held->state = 7;
        const SliderPoint before = held->position;
        board.Update(c.dt);
        const bool rolled = held->position.x != before.x || held->position.z != before.z;
        EXPECT_EQ(rolled, c.animated);
    }
}

TEST(SuperSliderStep, ADroppedCubeFallsOneRowAFrame) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    SuperSlider_CubeRef held = HoldAt(scene, 11, 4, 1);
    board.dropReadiness = 1.0f;
    board.DropHeldCube();
    ASSERT_TRUE(board.dropping);
    // The frames last a millisecond, so the fall is counted in calls and not in time: frame 1
    // gives row 10, frame 11 gives row 0. Landing and fixing then take one more call each.
    for (int frame = 1; frame <= 11; ++frame) {
        board.Update(0.001f);
        ASSERT_EQ(held->row, 11 - frame) << "frame " << frame;
    }
    board.Update(0.001f);  // touches down on the floor
    EXPECT_EQ(held->state, 5);
    board.Update(0.001f);  // dropped: fixed at once
    EXPECT_EQ(held->state, 2);
    EXPECT_EQ(board.phase, 2);
    EXPECT_EQ(board.held, nullptr);
}

TEST(SuperSliderStep, GapsCloseTowardTheMiddle) {
    // The middle of seven columns is 3. A gap there is filled from the left (2 to 3), and a gap at
    // 5 from the outer side (6 to 5).
    const struct {
        int32_t emptyColumn;
        int32_t movedFrom, movedTo;
    } kCases[] = {{3, 2, 3}, {5, 6, 5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.emptyColumn);
        FileParts parts;
        parts.settings["GridInitWidth"] = "7";
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        SuperSlider_Board& board = scene.board();
        ASSERT_EQ(board.Width(), 7);
        std::vector<SuperSlider_CubeRef> placed(7);
        for (int32_t column = 0; column < 7; ++column) {
            // Colours repeat as 0, 1, 2, so no neighbours match along the row.
            if (column != c.emptyColumn) placed[size_t(column)] = scene.Put(0, column, column % 3);
        }
        board.EnterPhase(5);
        // The first Update moves the column and stays in phase 5; the second finds nothing left to
        // close and goes to 2. One sound is logged for both.
        board.Update(0.01f);
        EXPECT_EQ(placed[size_t(c.movedFrom)]->column, c.movedTo);
        EXPECT_FALSE(board.IsColumnEmpty(c.emptyColumn));
        EXPECT_EQ(board.phase, 5);
        board.Update(0.01f);
        EXPECT_EQ(board.phase, 2);
        EXPECT_EQ(scene.world.CountLog("sound Play_Superslider_grab_01"), 1u);
    }
}

TEST(SuperSliderStep, TheSweepTakesItsTimeAColumnAndHalfASecondToWiden) {
    // Eight columns at 0.08 s take 0.64 s, about 640 frames. Widening from 8 to 10, which fits
    // into the 12 columns, adds half a second: 1.14 s.
    const struct {
        const char* increase;
        float seconds;
    } kCases[] = {{"0", 8 * 0.08f}, {"2", 8 * 0.08f + 0.5f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.increase);
        FileParts parts;
        parts.settings["GridInitWidth"] = "8";
        parts.settings["ColumnNumber"] = "12";
        parts.settings["GridLevelUpNeed"] = "1";
        parts.settings["GridLevelUpIncreasement"] = c.increase;
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        SuperSlider_Board& board = scene.board();
        board.level = 1;
        board.EnterPhase(7);
        const float dt = 0.001f;
        int32_t frames = 0;
        // The frame limit ends the loop if phase 7 is never left; the time check then fails
        // instead of the test hanging.
        while (board.phase == 7 && frames < 10000) {
            board.Update(dt);
            ++frames;
        }
        EXPECT_NEAR(float(frames) * dt, c.seconds, 0.01f);
        EXPECT_EQ(board.gridLevel, std::string(c.increase) == "0" ? 0 : 1);
    }
}

TEST(SuperSliderStep, ANewRowIsPushedOnlyFromTheSettlingPhase) {
    FileParts parts;
    parts.growUp = "<Time time=\"0.5\"/>";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.active = true;
    SuperSlider_CubeRef falling = scene.Put(5, 1, 0, 1);
    board.newRowTimer = 0.6f;  // past the grow-up time all along
    board.EnterPhase(3);
    // The row is due from the first frame, so the phase alone holds it back while the cube falls
    // from row 5.
    for (int i = 0; i < 120; ++i) {
        board.Update(1.0f / 60.0f);
        ASSERT_NE(board.phase, 6) << "frame " << i;
        if (board.phase == 2) break;
    }
    EXPECT_EQ(falling->row, 0);
    while (board.phase == 2 || board.phase == 4 || board.phase == 5) board.Update(1.0f / 60.0f);
    EXPECT_EQ(board.phase, 6);
}

TEST(SuperSliderStep, APushedRowRaisesTheCubesAndBringsTheBottomBlocksIn) {
    FileParts parts;
    // The one string on offer is 5, which is colour 4, since strings count from 1 and colours from
    // 0. Positions 1 to 8 cover columns 0 to 7.
    parts.levels =
        "<Level level=\"1\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
        "bottom_blocks_interval=\"1\" bottom_spawn=\"1\" bottom_duplicate=\"0\" "
        "colorful_interval=\"100\" score=\"0\" available_string=\"5\" "
        "bottom_available_position=\"1,8\"/>";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    // The bottom rows are filled before phase 6 starts, as these are the blocks it lifts into row
    // 0.
    board.FillBottomRows();
    SuperSlider_CubeRef cube = scene.Put(0, 3, 2);
    board.EnterPhase6();
    for (int i = 0; i < 200 && board.phase == 6; ++i) board.Update(1.0f / 60.0f);
    EXPECT_EQ(board.phase, 0);
    EXPECT_EQ(cube->row, 1);
    for (int32_t column = 0; column < 8; ++column) {
        SCOPED_TRACE(column);
        ASSERT_NE(board.Cell(0, column).cube, nullptr);
        EXPECT_EQ(board.Cell(0, column).cube->colour, 4);
    }
    // Eight cubes came in from below and the one already there moved up: nine.
    EXPECT_EQ(board.cubes.size(), 9u);
}
