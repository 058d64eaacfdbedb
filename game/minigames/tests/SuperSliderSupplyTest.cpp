// The block slider's cube supply: colours of new cubes, previews, the
// colour maps of a level change, the music parameter, widening and the
// closing fill.
#include <gtest/gtest.h>

#include <set>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::FileParts;
using slidertest::Scene;

namespace {

// Everything but the strings is fixed. Results can be joined into a table, where the place in the
// text counts and not the level attribute: every entry says 1, yet SetLevel(1) picks the second.
// Bottom positions go up to 12 so that widened grids are covered too.
std::string SupplyLevel(const std::string& strings) {
    return "<Level level=\"1\" speed=\"1\" position_start=\"1\" position_end=\"8\" "
           "bottom_blocks_interval=\"1\" bottom_spawn=\"1\" bottom_duplicate=\"0\" "
           "colorful_interval=\"100\" score=\"0\" available_string=\"" + strings +
           "\" bottom_available_position=\"1,12\"/>";
}

}  // namespace

TEST(SuperSliderSupply, TheMostFrequentColourWinsWithTheLowerOnATie) {
    FileParts parts;
    parts.settings["SpawnMostColorCubePossibility"] = "1";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    // Nothing in play: the given colour stays (the chance 1 still beats
    // every draw but the one of exactly 1).
    EXPECT_EQ(board.MakeCube(3)->colour, 3);
    // Colours 2 and 5 both lie twice on the board, so the tie has to go to 2, although 0 is what
    // MakeCube is given.
    scene.Put(0, 0, 2);
    scene.Put(0, 1, 5);
    scene.Put(0, 2, 5);
    scene.Put(0, 3, 2);
    for (int i = 0; i < 20; ++i) {
        SuperSlider_CubeRef cube = board.MakeCube(0);
        if (cube->colour != 2) {
            // Only a draw of exactly 1 keeps the colour.
            EXPECT_EQ(cube->colour, 0);
        }
    }
}

TEST(SuperSliderSupply, ALevelWithoutStringsDealsEveryStringOfTheInstrument) {
    // Class 2 has four strings and so colours 0 to 3; class 0 has six and colours 0 to 5.
    for (int32_t guitarClass : {0, 2}) {
        SCOPED_TRACE(guitarClass);
        FileParts parts;
        parts.levels = SupplyLevel("");
        Scene scene(parts, guitarClass);
        ASSERT_TRUE(scene.read);
        std::set<int32_t> colours;
        // With 400 draws a missing colour is practically ruled out, as long as the draws are
        // roughly even.
        for (int i = 0; i < 400; ++i) colours.insert(scene.board().DrawLevelColour(true));
        EXPECT_EQ(colours.size(), guitarClass == 2 ? 4u : 6u);
        // The set is sorted, so its last element is the highest colour. The count and the highest
        // together show that the range starts at 0 and has no holes, given that no colour is
        // negative.
        EXPECT_EQ(*colours.rbegin(), guitarClass == 2 ? 3 : 5);
    }
}

TEST(SuperSliderSupply, AClosingFillWithoutStringsStillDealsColours) {
    FileParts parts;
    parts.levels = SupplyLevel("");
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.BeginClosingFill();
    // The count includes the top row, which the fill does not walk: 96 cells less 88 cubes leaves
    // the 8 of that row.
    EXPECT_EQ(board.emptyCellCount, 96);
    board.StepClosingFill(2.0f);
    // One call with the whole time fills every counted cell of the rows it
    // walks (all but the top one).
    EXPECT_EQ(board.cubes.size(), 88u);
    for (const SuperSlider_CubeRef& cube : board.cubes) {
        ASSERT_GE(cube->colour, 0);
        ASSERT_LT(cube->colour, 6);
    }
}

TEST(SuperSliderSupply, AFillWhoseTimeHasRunOutFillsTheRestAtOnce) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.BeginClosingFill();
    board.StepClosingFill(1.0f);
    const size_t half = board.cubes.size();
    // The share is taken from all 96 counted cells and not from the 88 that get filled: one second
    // out of two gives 48.
    EXPECT_EQ(half, 48u);
    // Now 2.5 seconds have gone by, past the two of the fill, so the 40 cubes still lacking come
    // in this single call.
    board.StepClosingFill(1.5f);
    EXPECT_EQ(board.cubes.size(), 88u);
}

TEST(SuperSliderSupply, ALevelChangeMapsTheColours) {
    {
        SCOPED_TRACE("1,2,3 to 1,2,4");
        FileParts parts;
        parts.levels = SupplyLevel("1,2,3") + SupplyLevel("1,2,4");
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        scene.board().SetLevel(1);
        // In colours the change is from 0, 1, 2 to 0, 1, 3. The two that both levels share swap
        // places, and 2, which is gone, becomes the new 3, so no colour maps to itself.
        EXPECT_EQ(scene.board().colourMap, (std::map<int32_t, int32_t>{{0, 1}, {1, 0}, {2, 3}}));
    }
    {
        SCOPED_TRACE("1,2,3 to 4,5,6");
        FileParts parts;
        parts.levels = SupplyLevel("1,2,3") + SupplyLevel("4,5,6");
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        scene.board().SetLevel(1);
        const std::map<int32_t, int32_t>& map = scene.board().colourMap;
        // The levels share no colour here and the test leaves the pairing open. It asks that each
        // of the three old colours gets a new one and, through the set, that no two get the same.
        ASSERT_EQ(map.size(), 3u);
        std::set<int32_t> taken;
        for (const auto& [from, to] : map) {
            EXPECT_LT(from, 3);
            EXPECT_GE(to, 3);
            taken.insert(to);
        }
        EXPECT_EQ(taken.size(), 3u);
    }
}

TEST(SuperSliderSupply, RecolouringAColumnUsesTheMap) {
    FileParts parts;
    parts.levels = SupplyLevel("1,2,3") + SupplyLevel("1,2,4");
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    SuperSlider_CubeRef a = scene.Put(0, 2, 0);
    SuperSlider_CubeRef b = scene.Put(1, 2, 2);
    SuperSlider_CubeRef other = scene.Put(0, 3, 0);
    // SetLevel comes first because it builds the map that RecolourColumn reads. The cubes keep
    // their old colours until their column is recoloured.
    board.SetLevel(1);
    board.RecolourColumn(2);
    EXPECT_EQ(a->colour, 1);
    EXPECT_EQ(b->colour, 3);
    // This cube has colour 0 as well, which the map would turn into 1, but it lies in column 3.
    EXPECT_EQ(other->colour, 0);
    EXPECT_EQ(board.recoloured.size(), 2u);
}

TEST(SuperSliderSupply, TheMusicParameterFollowsEveryThirdLevel) {
    FileParts parts;
    parts.levels.clear();
    // Eight entries keep level 7 inside the table, so no case runs into the dealing of new strings
    // past its end.
    for (int i = 0; i < 8; ++i) parts.levels += SupplyLevel("1,2,3");
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    // The value is a third of the level plus one: 6 gives 3 and 3 gives 2. Level 7 is no multiple
    // of three and logs nothing.
    const struct {
        int32_t level;
        const char* line;
    } kCases[] = {{6, "parameter superslider 3"}, {7, nullptr}, {3, "parameter superslider 2"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        // The cases share one scene, so lines of the case before would be counted without this.
        scene.world.log.clear();
        scene.board().level = c.level - 1;
        scene.board().SetLevel(c.level);
        if (c.line != nullptr) {
            EXPECT_EQ(scene.world.CountLog(c.line), 1u);
        } else {
            EXPECT_EQ(scene.world.CountLogPrefix("parameter"), 0u);
        }
    }
}

TEST(SuperSliderSupply, BeyondTheLastLevelANewTripleIsDealt) {
    FileParts parts;
    parts.levels = SupplyLevel("1,2,3");
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    // Levels count from 0, so with one entry in the table level 1 is already past the end. The
    // strings dealt for it are found in the table's last entry, and the colour map is built for
    // them as for a written level.
    scene.board().SetLevel(1);
    const std::vector<int32_t>& last = scene.board().levelTable.levels.back().availableStrings;
    EXPECT_EQ(last.size(), 3u);
    EXPECT_NE(last, (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(scene.board().colourMap.size(), 3u);
}

TEST(SuperSliderSupply, WideningStopsWhenTheColumnsAreUsed) {
    FileParts parts;
    parts.levels = SupplyLevel("1,2,3");
    parts.settings["GridInitWidth"] = "6";
    parts.settings["GridLevelUpIncreasement"] = "2";
    parts.settings["ColumnNumber"] = "12";
    Scene scene(parts);
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    // The width is 6 plus 2 for each grid level: 8, 10, then 12, which uses up all columns.
    // Further calls leave the grid level at 3.
    for (int32_t expected : {1, 2, 3, 3, 3}) {
        board.WidenGrid();
        EXPECT_EQ(board.gridLevel, expected);
    }
    EXPECT_EQ(board.Width(), 12);
    EXPECT_EQ(scene.slider->geometry.playableColumns, 12);
    // Each widening put bottom blocks into the first new column.
    EXPECT_NE(board.BottomCell(1, 6).block, nullptr);
}

TEST(SuperSliderSupply, WithoutAnIncreaseOrRoomTheGridNeverWidens) {
    // The first row has no increase, the third is full and the fourth starts wider than its
    // columns. The second would have room, with 22 of 30, and still does not widen, so the column
    // number is not the sole limit.
    const struct {
        const char* initWidth;
        const char* increase;
        const char* columns;
    } kCases[] = {{"6", "0", "12"}, {"20", "2", "30"}, {"12", "2", "12"}, {"14", "2", "12"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.initWidth << " + " << c.increase << " of " << c.columns);
        FileParts parts;
        parts.settings["GridLevelUpIncreasement"] = c.increase;
        parts.settings["GridInitWidth"] = c.initWidth;
        parts.settings["ColumnNumber"] = c.columns;
        Scene scene(parts);
        ASSERT_TRUE(scene.read);
        scene.board().WidenGrid();
        EXPECT_EQ(scene.board().gridLevel, 0);
    }
}

TEST(SuperSliderSupply, PreviewsMoveOnWhenTheNextIsTaken) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.SetupPreviews();
    SuperSlider_CubeRef newest = board.previews[0];
    SuperSlider_CubeRef middle = board.previews[1];
    // Emptying slot 2 stands for taking the next cube. The others then move up one slot each and a
    // new cube appears in slot 0.
    board.previews[2].reset();
    // Forty frames, two thirds of a second, give the slide time to end before positions are
    // compared.
    for (int i = 0; i < 40; ++i) board.AdvancePreviews(1.0f / 60.0f);
    EXPECT_EQ(board.previews[2], middle);
    EXPECT_EQ(board.previews[1], newest);
    ASSERT_NE(board.previews[0], nullptr);
    EXPECT_NE(board.previews[0], newest);
    const SliderPoint place = scene.slider->geometry.PreviewPlace(2);
    EXPECT_FLOAT_EQ(middle->position.z, place.z);
    // The cube's own position and that of its entity in the world are kept separately, and both
    // must arrive.
    EXPECT_FLOAT_EQ(scene.world.Find(middle->entity)->position.z, place.z);
}
