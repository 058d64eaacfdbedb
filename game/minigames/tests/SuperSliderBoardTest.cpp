// The block slider's board: cell queries, overflow, group walks and
// explosions pending, column shifts, combo waits, free rows, widening and
// the automatic placement.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::FileParts;
using slidertest::Scene;

TEST(SuperSliderBoard, OverflowNeedsAFixedCubeOnTop) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    ASSERT_EQ(board.rows, 12);
    scene.Put(10, 3, 0);
    SuperSlider_CubeRef top = scene.Put(11, 3, 1, 1);
    EXPECT_FALSE(board.IsOverflowing());
    top->state = 2;
    EXPECT_TRUE(board.IsOverflowing());
    board.gameOverForced = true;
    top->state = 1;
    EXPECT_TRUE(board.IsOverflowing());
}

TEST(SuperSliderBoard, QueriesOutOfRangeAnswerNeitherEmptyNorOccupied) {
    FileParts parts;
    parts.settings["GridInitWidth"] = "6";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    const struct {
        int32_t row, column;
        bool empty;
    } kCases[] = {{0, 0, true}, {11, 5, true}, {0, 6, false}, {0, 7, false},
                  {12, 0, false}, {-1, 0, false}, {0, -1, false}, {20, 0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
        EXPECT_EQ(board.IsCellEmpty(c.row, c.column), c.empty);
        EXPECT_FALSE(board.IsCellOccupied(c.row, c.column));
    }
}

TEST(SuperSliderBoard, AFixedCubeCompletingAGroupSetsTheExplosionByTheExplodeNumber) {
    for (const char* explodeNumber : {"3", "4"}) {
        SCOPED_TRACE(explodeNumber);
        FileParts parts;
        parts.settings["ExplodeNumber"] = explodeNumber;
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        SuperSlider_Board& board = scene.board();
        SuperSlider_CubeRef a = scene.Put(0, 0, 2);
        SuperSlider_CubeRef b = scene.Put(0, 1, 2);
        scene.Put(0, 3, 2);  // not touching
        SuperSlider_CubeRef c = scene.Fix(1, 1, 2);
        EXPECT_EQ(board.explosionPending, std::string(explodeNumber) == "3");
        EXPECT_EQ(a->groupSize, 3);
        EXPECT_EQ(b->groupSize, 3);
        EXPECT_EQ(c->groupSize, 3);
        EXPECT_EQ(c->state, 2);
    }
}

TEST(SuperSliderBoard, GroupWalksStayBelowTheRowCount) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    scene.Put(10, 0, 4);
    scene.Put(11, 0, 4);
    // A cube left in the first row past the board (the pushed row's cells)
    // belongs to no group.
    auto outside = std::make_shared<SuperSlider_Cube>(kNoMinigameEntity);
    outside->colour = 4;
    board.Cell(12, 0).cube = outside;
    board.Cell(12, 0).empty = false;
    board.groupCount = 0;
    board.MeasureGroup(11, 0);
    board.ClearVisitMarks();
    EXPECT_EQ(board.groupCount, 2);
    board.SetGroupSize(11, 0, 7);
    board.ClearVisitMarks();
    EXPECT_EQ(outside->groupSize, 0);
}

TEST(SuperSliderBoard, AWholeBoardOfOneColourIsOneGroup) {
    FileParts parts;
    parts.settings["RowNumber"] = "20";
    parts.settings["ColumnNumber"] = "30";
    parts.settings["GridInitWidth"] = "30";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    for (int32_t row = 0; row < 20; ++row)
        for (int32_t column = 0; column < 30; ++column) scene.Put(row, column, 1);
    board.groupCount = 0;
    board.MeasureGroup(0, 0);
    board.ClearVisitMarks();
    EXPECT_EQ(board.groupCount, 600);
}

TEST(SuperSliderBoard, ShiftingLeftClosesAnEmptyColumn) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    scene.Put(0, 0, 0);
    SuperSlider_CubeRef c3 = scene.Put(0, 3, 1);
    SuperSlider_CubeRef c4 = scene.Put(1, 4, 2);
    scene.Put(0, 4, 2);
    c3->inert = true;
    EXPECT_TRUE(board.ShiftColumnsLeft(2));
    EXPECT_EQ(c3->column, 2);
    EXPECT_EQ(c4->column, 3);
    EXPECT_EQ(c4->row, 1);
    EXPECT_FALSE(c3->inert);
    EXPECT_TRUE(c3->moved);
    EXPECT_TRUE(board.IsColumnEmpty(4));
    EXPECT_FALSE(board.ShiftColumnsLeft(4));
}

TEST(SuperSliderBoard, WaitsAreShortenedByTheComboButNeverBelowZero) {
    FileParts parts;
    parts.settings["TimeBeforeFalling"] = "1.0";
    parts.settings["TimeAfterFixed"] = "0.25";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    const struct {
        int32_t combo;
        float before, after;
    } kCases[] = {{1, 0.9f, 0.15f}, {4, 0.8f, 0.05f}, {5, 0.7f, 0.0f}, {9, 0.6f, 0.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.combo);
        board.combo = c.combo;
        EXPECT_NEAR(board.GetWaitBeforeFalling(), c.before, 1e-6);
        EXPECT_NEAR(board.GetWaitAfterFixed(), c.after, 1e-6);
    }
}

TEST(SuperSliderBoard, FreeRowsAtTopChooseTheGrowUpTime) {
    FileParts parts;
    parts.growUp = "<Time time=\"9\"/><Time time=\"8\"/><Time time=\"7\"/>";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    EXPECT_EQ(board.CountFreeRowsAtTop(), 12);
    EXPECT_FLOAT_EQ(board.GetGrowUpTime(), 7.0f);
    for (int32_t row = 0; row < 11; ++row) scene.Put(row, 2, row % 3);
    EXPECT_EQ(board.CountFreeRowsAtTop(), 1);
    EXPECT_FLOAT_EQ(board.GetGrowUpTime(), 8.0f);
    scene.Put(11, 2, 0);
    EXPECT_EQ(board.CountFreeRowsAtTop(), 0);
    EXPECT_FLOAT_EQ(board.GetGrowUpTime(), 9.0f);
}

TEST(SuperSliderBoard, WideningProgressNeedsRoomAndAnIncrease) {
    const struct {
        const char* initWidth;
        const char* increase;
        int32_t gridLevel;
        float progress;
    } kCases[] = {{"6", "2", 2, 4.0f / 14.0f}, {"20", "2", 1, 1.0f}, {"25", "2", 0, 1.0f},
                  {"6", "0", 3, 0.0f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.initWidth << " + " << c.increase);
        FileParts parts;
        parts.settings["ColumnNumber"] = "30";
        parts.settings["GridInitWidth"] = c.initWidth;
        parts.settings["GridLevelUpIncreasement"] = c.increase;
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        scene.board().SetGridLevel(c.gridLevel);
        EXPECT_NEAR(scene.board().GetWideningProgress(), c.progress, 1e-6);
    }
}

TEST(SuperSliderBoard, AutoPlaceDropsOnTheFifthCallInTheTargetColumn) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    // Every column but 5 is full to the top row, so column 5 is the target.
    for (int32_t column = 0; column < 8; ++column) {
        if (column == 5) continue;
        for (int32_t row = 0; row < 11; ++row) scene.Put(row, column, 2 + 3 * (row % 2));
    }
    SuperSlider_CubeRef held = scene.Put(11, 5, 1, 4);
    board.held = held;
    const int32_t kExpected[] = {0, 0, 0, 0, SuperSlider_Board::kCommandDrop};
    for (int32_t call = 0; call < 5; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(board.StepAutoPlace(), kExpected[call]);
    }
    EXPECT_EQ(board.targetColumn, 5);
}

TEST(SuperSliderBoard, TheTargetColumnPrefersTheHeldColourBelow) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    scene.Put(0, 6, 2);
    scene.Put(0, 1, 0);
    scene.Put(1, 1, 0);
    board.held = scene.Put(11, 3, 2, 4);
    EXPECT_EQ(board.ChooseTargetColumn(), 6);
    board.held->colour = 4;  // nothing of it: the lowest free cell wins
    const int32_t column = board.ChooseTargetColumn();
    EXPECT_NE(column, 1);
    EXPECT_NE(column, 6);
}

TEST(SuperSliderBoard, CollectingTakesEveryGroupAtTheExplodeNumber) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    for (int32_t column = 0; column < 4; ++column) scene.Put(0, column, 3);
    scene.Put(1, 0, 1);
    SuperSlider_CubeRef last = scene.Fix(1, 3, 3);
    board.SetInert();
    ASSERT_TRUE(board.explosionPending);
    // Inert everywhere: only the fixed group's... none starts; clear inert
    // on the landing cube as the board step does.
    last->inert = false;
    const std::vector<SuperSlider_CubeRef> group = board.CollectExplodingCubes(false);
    EXPECT_EQ(group.size(), 5u);
    EXPECT_FALSE(board.explosionPending);
    EXPECT_TRUE(board.CollectExplodingCubes(false).empty());
}

// Two groups of one colour apart, each woken by one cube: both walks mark
// their whole group, neither is cut short by the other's marks, and the
// cubes the marking woke follow in the order of the scan.
TEST(SuperSliderBoard, CollectingWakesEachGroupOfOneColourApart) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    std::map<std::pair<int32_t, int32_t>, SuperSlider_CubeRef> placed;
    for (const int32_t column : {0, 5}) {
        for (int32_t row = 0; row < 4; ++row) placed[{row, column}] = scene.Put(row, column, 2);
        board.FixCube(placed[{3, column}], 3, column);
    }
    scene.Put(0, 2, 2);  // alone: never explodes
    board.FixCube(board.Cell(0, 2).cube, 0, 2);
    board.SetInert();
    ASSERT_TRUE(board.explosionPending);
    placed[{3, 0}]->inert = false;
    placed[{3, 5}]->inert = false;
    const std::vector<SuperSlider_CubeRef> group = board.CollectExplodingCubes(false);
    const std::pair<int32_t, int32_t> kOrder[] = {{3, 0}, {3, 5}, {0, 0}, {0, 5},
                                                  {1, 0}, {1, 5}, {2, 0}, {2, 5}};
    ASSERT_EQ(group.size(), std::size(kOrder));
    for (size_t i = 0; i < group.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(group[i], placed[kOrder[i]]);
        EXPECT_FALSE(group[i]->inert);
    }
    EXPECT_TRUE(board.Cell(0, 2).cube->inert);
    // No walk leaves a mark behind.
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 8; ++column) EXPECT_FALSE(board.Cell(row, column).visitMark);
}

// A fixed cube sizes every cube of its group (flagging them when the board
// flags groups), leaves other groups alone, and leaves no walk marks behind
// for the next fix.
TEST(SuperSliderBoard, AFixedCubeSizesItsWholeGroupAndLeavesNoMarks) {
    for (const bool flagging : {false, true}) {
        SCOPED_TRACE(flagging);
        Scene scene;
        ASSERT_TRUE(scene.read);
        SuperSlider_Board& board = scene.board();
        board.groupFlag = flagging;
        // An L of colour 1 with a notch, a colour-1 cube apart and a
        // colour-2 cube touching the L.
        std::vector<SuperSlider_CubeRef> group;
        for (const auto& [row, column] :
             std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {2, 0}})
            group.push_back(scene.Put(row, column, 1));
        SuperSlider_CubeRef apart = scene.Put(0, 5, 1);
        apart->groupSize = 9;
        SuperSlider_CubeRef other = scene.Put(1, 1, 2);
        other->groupSize = 8;
        SuperSlider_CubeRef joining = scene.Fix(1, 2, 1);  // beside (0, 2)
        group.push_back(joining);
        for (const SuperSlider_CubeRef& cube : group) {
            EXPECT_EQ(cube->groupSize, 6);
            EXPECT_EQ(cube->flagged, flagging);
        }
        EXPECT_EQ(apart->groupSize, 9);
        EXPECT_FALSE(apart->flagged);
        EXPECT_EQ(other->groupSize, 8);
        EXPECT_FALSE(other->flagged);
        EXPECT_TRUE(board.explosionPending);
        for (int32_t row = 0; row < board.rows; ++row)
            for (int32_t column = 0; column < board.Width(); ++column)
                EXPECT_FALSE(board.Cell(row, column).visitMark) << row << "," << column;
        // The next fix walks the grown group whole; a lone cube is one.
        SuperSlider_CubeRef next = scene.Fix(3, 0, 1);  // above (2, 0)
        group.push_back(next);
        for (const SuperSlider_CubeRef& cube : group) EXPECT_EQ(cube->groupSize, 7);
        SuperSlider_CubeRef lone = scene.Fix(0, 7, 3);
        EXPECT_EQ(lone->groupSize, 1);
        EXPECT_FALSE(lone->flagged);
    }
}

// A ring of one colour around another: the walk reaches the ring's far
// cells by two ways at once and must count each of them once, and leaves the
// centre and its own group alone.
TEST(SuperSliderBoard, AGroupWalkCountsACellReachedTwoWaysOnce) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    std::vector<SuperSlider_CubeRef> ring;
    for (const auto& [row, column] : std::vector<std::pair<int32_t, int32_t>>{
             {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}})
        ring.push_back(scene.Put(row, column, 3));
    SuperSlider_CubeRef centre = scene.Put(1, 1, 4);
    centre->groupSize = 5;
    // The same colour as the ring, touching it only at a corner.
    SuperSlider_CubeRef corner = scene.Put(3, 3, 3);
    corner->groupSize = 2;
    SuperSlider_CubeRef closing = scene.Fix(2, 2, 3);
    ring.push_back(closing);
    for (const SuperSlider_CubeRef& cube : ring) EXPECT_EQ(cube->groupSize, 8);
    EXPECT_EQ(centre->groupSize, 5);
    EXPECT_EQ(corner->groupSize, 2);
    board.groupCount = 0;
    board.MeasureGroup(2, 2);
    EXPECT_EQ(board.groupCount, 8);
    board.ClearVisitMarks();
    for (int32_t row = 0; row < board.rows; ++row)
        for (int32_t column = 0; column < board.Width(); ++column)
            EXPECT_FALSE(board.Cell(row, column).visitMark) << row << "," << column;
}
