// The block slider's background: its setup of the board geometry, the
// board area growing step by step, the ratios it hands the backdrop and
// the numbered planes of either hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "game/minigames/slider/SuperSlider.h"
#include "game/minigames/slider/SuperSliderBackground.h"

namespace {

// A game entity holding a background (its backdrop nodes, both plane sets
// and the twenty numbers) and an anchor.
struct BackgroundScene {
    // Members are initialised in declaration order, so the world has to come first: the three
    // entities are created in it and the background is built on it.
    RecordingSuperSliderWorld world;
    MinigameEntityId game = world.AddEntity("SuperSlider_Game");
    MinigameEntityId backdrop = world.AddEntity("SuperSlider_Background");
    MinigameEntityId anchor = world.AddEntity("SuperSlider_Anchor");
    SuperSlider_Background background{world};
    SuperSlider_BoardGeometry geometry;

    BackgroundScene() {
        // Setup is given just the game entity, so these two references are its way to the backdrop
        // and the anchor.
        world.Find(game)->refs[SuperSlider_Background::kBackgroundProperty] = backdrop;
        world.Find(game)->refs[SuperSlider_Background::kAnchorProperty] = anchor;
        RecordingSuperSliderWorld::Entity& scene = *world.Find(backdrop);
        scene.nodes = {"bg01:0", "bg01:3"};
        // Labels count from 01 with two digits while planes count from 0, so i = 3 adds "04",
        // "Plane03:3" and "Plane04:3".
        for (int32_t i = 0; i < 20; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%02d", i + 1);
            scene.nodes.insert(number);
            scene.nodes.insert("Plane03:" + std::to_string(i));
            scene.nodes.insert("Plane04:" + std::to_string(i));
        }
        // Starts hidden, so that a visible backdrop after Setup proves that Setup showed it.
        scene.visible = false;
        world.Find(anchor)->position = {10.0f, 20.0f, 30.0f};
    }
    // A node that was never switched counts as hidden, the same as one switched off.
    bool Shown(const std::string& node) {
        const auto& shown = world.Find(backdrop)->nodeShown;
        const auto found = shown.find(node);
        return found != shown.end() && found->second;
    }
    // Ratios are keyed by node and name joined with a slash, for example
    // "bg01:0/currHorizontalRatio".
    float Ratio(const char* node, const char* name) {
        return world.Find(backdrop)->nodeRatios[std::string(node) + "/" + name];
    }
    // Counts the labels "01" to "20" alone; the planes behind them have to be checked separately.
    int32_t NumbersShown() {
        int32_t count = 0;
        for (int32_t i = 1; i <= 20; ++i) {
            char number[8];
            std::snprintf(number, sizeof number, "%02d", i);
            if (Shown(number)) ++count;
        }
        return count;
    }
};

TEST(SuperSliderBackground, SetupPlacesTheBoardAtTheAnchorAndDressesTheBackdrop) {
    BackgroundScene scene;
    ASSERT_TRUE(scene.background.Setup(scene.game, 0.1f, scene.geometry));
    EXPECT_FLOAT_EQ(scene.geometry.cubeSize, 10.0f);
    EXPECT_FLOAT_EQ(scene.geometry.cubeScale, 0.1f);
    // The origin is the anchor moved by half a cube: with a cube size of 10, (10, 20, 30) becomes
    // (5, 15, 35), down in x and y but up in z.
    EXPECT_FLOAT_EQ(scene.geometry.origin.x, 5.0f);
    EXPECT_FLOAT_EQ(scene.geometry.origin.y, 15.0f);
    EXPECT_FLOAT_EQ(scene.geometry.origin.z, 35.0f);
    const RecordingSuperSliderWorld::Entity& backdrop = *scene.world.Find(scene.backdrop);
    EXPECT_TRUE(backdrop.visible);
    EXPECT_EQ(backdrop.materials.at("bg01:0"), "TQBackGrdBoardMaterial");
    EXPECT_EQ(backdrop.materials.at("bg01:3"), "TQBackGrdBoardMaterial");
    EXPECT_EQ(backdrop.alphaSorting.at("bg01:0"), 1005);
    // Both nodes get the material, but only the first gets a sorting value.
    EXPECT_EQ(backdrop.alphaSorting.count("bg01:3"), 0u);
    EXPECT_EQ(scene.Ratio("bg01:3", "currHorizontalRatio"), 0.0f);
    EXPECT_EQ(scene.NumbersShown(), 0);
}

TEST(SuperSliderBackground, ANonFinitePositionRefusesTheSetupAndKeepsTheGeometry) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        bool onAnchor;
        SliderPoint at;
    } kCases[] = {{"anchor NaN", true, {nan, 0.0f, 0.0f}},
                  {"anchor infinite", true, {0.0f, 0.0f, -inf}},
                  {"background NaN", false, {0.0f, nan, 0.0f}}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BackgroundScene scene;
        scene.world.Find(c.onAnchor ? scene.anchor : scene.backdrop)->position = c.at;
        // Recognisable values, so that a refused Setup writing to the geometry would show up
        // below.
        scene.geometry.cubeSize = 7.0f;
        scene.geometry.origin = {1.0f, 2.0f, 3.0f};
        EXPECT_FALSE(scene.background.Setup(scene.game, 0.1f, scene.geometry));
        EXPECT_EQ(scene.geometry.cubeSize, 7.0f);
        EXPECT_EQ(scene.geometry.origin.z, 3.0f);
        // The refusal must also come before the backdrop is made visible.
        EXPECT_FALSE(scene.world.Find(scene.backdrop)->visible);
    }
    // A game without an anchor reference is refused as well, even though the anchor entity still
    // exists.
    BackgroundScene missing;
    missing.world.Find(missing.game)->refs.erase(SuperSlider_Background::kAnchorProperty);
    EXPECT_FALSE(missing.background.Setup(missing.game, 0.1f, missing.geometry));
}

TEST(SuperSliderBackground, TheAreaGrowsOneStepEveryFifthOfASecondToTheWantedArea) {
    BackgroundScene scene;
    ASSERT_TRUE(scene.background.Setup(scene.game, 0.1f, scene.geometry));
    scene.background.SetWanted(12, 8);
    // Half an interval is not enough for a step, so nothing has grown yet.
    scene.background.Update(0.1f);
    EXPECT_EQ(scene.background.rowsShown, 0);
    for (int32_t step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        scene.background.Update(0.2f);
        EXPECT_EQ(scene.background.rowsShown, step);
        // Rows and columns grow together, one each per step, until the columns stop at the wanted
        // 8 while the rows go on to 12.
        EXPECT_EQ(scene.background.columnsShown, std::min(step, 8));
    }
    // The horizontal ratio is taken over 20 columns, not over the wanted 8, whereas the vertical
    // one is taken over the wanted rows: 12 of 12 gives 1.
    EXPECT_FLOAT_EQ(scene.Ratio("bg01:0", "currHorizontalRatio"), 8.0f / 20.0f);
    EXPECT_FLOAT_EQ(scene.Ratio("bg01:3", "currVerticalRatio"), 1.0f);
    // The numbers follow once the rows are all there, and then nothing grows.
    EXPECT_EQ(scene.NumbersShown(), 0);
    // The thirteenth step shows the numbers, one for each of the 8 columns, so plane index 7 is
    // the last one visible.
    scene.background.Update(0.2f);
    EXPECT_EQ(scene.NumbersShown(), 8);
    EXPECT_TRUE(scene.Shown("Plane03:7"));
    EXPECT_FALSE(scene.Shown("Plane03:8"));
    EXPECT_EQ(scene.background.rowsShown, 12);
}

TEST(SuperSliderBackground, WithTheWidthSetAtOnceOnlyTheRowsGrow) {
    BackgroundScene scene;
    ASSERT_TRUE(scene.background.Setup(scene.game, 0.1f, scene.geometry));
    scene.background.SetWanted(12, 8);
    // Brings the columns to 8 without waiting for steps; the single update after it then adds just
    // the first row, giving a vertical ratio of 1/12.
    scene.background.ShowWantedColumns();
    scene.background.Update(0.2f);
    EXPECT_EQ(scene.background.columnsShown, 8);
    EXPECT_EQ(scene.background.rowsShown, 1);
    EXPECT_FLOAT_EQ(scene.Ratio("bg01:0", "currHorizontalRatio"), 8.0f / 20.0f);
    EXPECT_FLOAT_EQ(scene.Ratio("bg01:0", "currVerticalRatio"), 1.0f / 12.0f);
}

TEST(SuperSliderBackground, AWidthOfNothingHidesEveryNumberedPlane) {
    BackgroundScene scene;
    ASSERT_TRUE(scene.background.Setup(scene.game, 0.1f, scene.geometry));
    // Everything is shown first, so the final zero can only come from the background hiding the
    // numbers itself.
    for (int32_t i = 0; i < 20; ++i) scene.background.ShowNumberedPlane(i, true);
    ASSERT_EQ(scene.NumbersShown(), 20);
    scene.background.SetWanted(12, 0);
    // Twelve steps bring in the rows and the thirteenth applies the width to the numbers, here 0.
    for (int32_t step = 0; step < 13; ++step) scene.background.Update(0.2f);
    EXPECT_EQ(scene.background.rowsShown, 12);
    EXPECT_EQ(scene.NumbersShown(), 0);
    EXPECT_FALSE(scene.Shown("Plane03:0"));
}

TEST(SuperSliderBackground, ThePlaneSetFollowsTheHandAndNumbersStayInRange) {
    BackgroundScene scene;
    ASSERT_TRUE(scene.background.Setup(scene.game, 0.1f, scene.geometry));
    // The first argument selects the set: true shows the Plane04 nodes and hides the Plane03 ones,
    // false does the reverse.
    scene.background.ShowPlaneSet(true, false);
    EXPECT_TRUE(scene.Shown("Plane04:19"));
    EXPECT_FALSE(scene.Shown("Plane03:19"));
    // The index counts from 0, so 3 switches label "04" and, in the set now in use, "Plane04:3".
    scene.background.ShowNumberedPlane(3, true);
    EXPECT_TRUE(scene.Shown("04"));
    scene.background.ShowNumberedPlane(3, false);
    EXPECT_FALSE(scene.Shown("Plane04:3"));
    // The record gains an entry when a new node is switched, so an unchanged size shows that
    // indices 20 and -1 reached no new node.
    const size_t before = scene.world.Find(scene.backdrop)->nodeShown.size();
    scene.background.ShowNumberedPlane(20, true);
    scene.background.ShowNumberedPlane(-1, true);
    EXPECT_EQ(scene.world.Find(scene.backdrop)->nodeShown.size(), before);
    // Index 20 would have given the label "21", one past the last.
    EXPECT_FALSE(scene.Shown("21"));
    scene.background.ShowPlaneSet(false, false);
    EXPECT_TRUE(scene.Shown("Plane03:0"));
    EXPECT_FALSE(scene.Shown("Plane04:0"));
}

}  // namespace
