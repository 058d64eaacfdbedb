// The scale climber's wall: cells from the wall entity's size, the scroll
// with its whole tiles, the looping decorations, the conversions between
// cells and world points and the stored scroll.
#include <gtest/gtest.h>

#include <array>

#include "game/minigames/climber/ScaleClimberWall.h"
#include "game/minigames/framework/RecordingMinigameServices.h"

namespace {

// Runs the climber's wall against a recorded services object, so the tests can read back what the
// wall wrote to its entity. The wall comes from GetWall() and is shared by the tests, so the scene
// clears it on entry and again on exit. The destructor body runs before the members are destroyed,
// so the wall is cleared while the services it was given still exist. Most tests then call Init,
// which reaches the wall entity through the game entity, and move the scroll with Update.
struct WallScene {
    RecordingMinigameServices services;
    MinigameEntityId game = 0;
    MinigameEntityId wallEntity = 0;
    ScaleClimberWall& wall = GetWall();

    WallScene() {
        wall.Clear();
        game = services.AddEntity("game");
        wallEntity = services.AddEntity("wall");
        // Init is handed only the game entity, so this reference is how it finds the wall whose
        // position and size are set below.
        services.Find(game)->refs[ScaleClimberWall::kWallProperty] = wallEntity;
        services.Find(wallEntity)->points[ScaleClimberWall::kPositionProperty] = {10.0f, 20.0f, 5.0f};
        services.Find(wallEntity)->floats[ScaleClimberWall::kSizeProperty] = 1.0f;
        services.loadedModels.insert(ScaleClimberWall::kDecorationModel);
    }
    ~WallScene() { wall.Clear(); }
};

}  // namespace

TEST(ScaleClimberWall, CellsComeFromTheWallSizeAndColumns) {
    WallScene scene;
    ASSERT_TRUE(scene.wall.Init(&scene.services, scene.game, 20));
    EXPECT_FLOAT_EQ(scene.wall.CellSize(), 200.0f);
    EXPECT_FLOAT_EQ(scene.wall.tileLength, 800.0f);
    // The origin is half the wall away from the entity: 20 columns of 200 make 4000, so x is 10 +
    // 2000 and y is 20 - 2000.
    EXPECT_FLOAT_EQ(scene.wall.origin.x, 10.0f + 2000.0f);
    EXPECT_FLOAT_EQ(scene.wall.origin.y, 20.0f - 2000.0f);
    EXPECT_FLOAT_EQ(scene.wall.origin.z, 5.0f);
    EXPECT_EQ(scene.services.Find(scene.wallEntity)->nodeMaterials["background:2"],
              "NinjaWallEffect");
    // No column is refused and the count before it stays.
    EXPECT_TRUE(scene.wall.Init(&scene.services, scene.game, 0));
    EXPECT_EQ(scene.wall.columnCount, 20);
    scene.wall.Clear();
    // After a Clear, a negative count leaves 23 columns, which keeps the cell size above zero.
    scene.wall.Setup({}, 1.0f, -4);
    EXPECT_EQ(scene.wall.columnCount, 23);
    EXPECT_GT(scene.wall.CellSize(), 0.0f);
}

TEST(ScaleClimberWall, ScrollCountsWholeTilesAndTheShaderTimeGrowsPerFrame) {
    WallScene scene;
    ASSERT_TRUE(scene.wall.Init(&scene.services, scene.game, 20));
    // Set after Init, which would put 800 back. A tile of 100 splits a scroll of 250 into two
    // whole tiles and 50 over.
    scene.wall.tileLength = 100.0f;
    scene.wall.SetScrollSpeed(250.0f);
    scene.wall.Update(1.0f, 0.5f);
    EXPECT_EQ(scene.wall.scrolledTiles, 2);
    EXPECT_FLOAT_EQ(scene.wall.tileFraction, 50.0f);
    EXPECT_FLOAT_EQ(scene.wall.scrollOffset, 250.0f);
    // The second argument is added once per call and is not scaled by the first: 0.5 + 0.5 gives
    // 1.0, although this frame lasts only 0.01.
    scene.wall.Update(0.01f, 0.5f);
    EXPECT_FLOAT_EQ(scene.wall.shaderTime, 1.0f);
    EXPECT_FLOAT_EQ(
        scene.services.Find(scene.wallEntity)->nodeFloats["background:1"]["timeDelta"], 1.0f);
    EXPECT_FLOAT_EQ(scene.wall.layerScroll[2].light, -(250.0f + 2.5f) / 2000.0f);
}

TEST(ScaleClimberWall, DecorationsLoopWithoutAGap) {
    WallScene scene;
    ASSERT_TRUE(scene.wall.Init(&scene.services, scene.game, 20));
    scene.wall.SetScrollSpeedAndSpawn(100.0f);
    ASSERT_EQ(scene.wall.decorations.size(), 10u);
    const float w = 200.0f * 20.0f;
    // With w at 4000 and the origin at 2010, wrapX is 10 and lastX is -35990, nine widths further
    // back.
    EXPECT_FLOAT_EQ(scene.wall.wrapX, scene.wall.origin.x - w * 0.5f);
    EXPECT_FLOAT_EQ(scene.wall.lastX, scene.wall.origin.x - w * 9.5f);
    // One unit past the wrap line must become one unit past lastX. Dropping that overshoot would
    // shift the spacing a little at each loop. The Update of zero time adds no scroll, so only the
    // wrap moves the decoration.
    scene.wall.decorationPositions[0].x = scene.wall.wrapX + 1.0f;
    scene.wall.Update(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(scene.wall.decorationPositions[0].x, scene.wall.lastX + 1.0f);
    const std::vector<float>& shown =
        scene.services.Find(scene.wall.decorations[0])->points[ScaleClimberWall::kPositionProperty];
    EXPECT_FLOAT_EQ(shown[0], scene.wall.lastX + 1.0f);
    // The ten old decorations are despawned, yet ten are still held afterwards, so a reset
    // replaces the set and does not empty it.
    scene.wall.ResetScroll();
    EXPECT_EQ(scene.wall.decorations.size(), 10u);
    EXPECT_EQ(scene.services.CountLog("despawn ScaleClimber_Decoration"), 10u);
}

TEST(ScaleClimberWall, ConversionsAndTheStoredScroll) {
    WallScene scene;
    scene.wall.Setup({0.0f, 0.0f, 0.0f}, 1.0f, 20);
    scene.wall.scrollOffset = 500.0f;
    int32_t i = 0, j = 0, k = 0, l = 0;
    scene.wall.WorldToCell(scene.wall.origin.x + 450.0f, 300.0f - 2000.0f, i, j);
    // Mirrored about the origin, this x gives the same column, because the distance is taken
    // without its sign.
    scene.wall.WorldToCell(scene.wall.origin.x - 450.0f, 300.0f - 2000.0f, k, l);
    EXPECT_EQ(i, 4);  // (450 + 500) / 200
    EXPECT_EQ(k, i);
    EXPECT_EQ(j, 1);
    const ClimberPoint cell = scene.wall.CellToWorld(3, 2);
    // Columns run towards smaller x and the scroll pushes them back: 500 - 600 + 2000 is 1900.
    EXPECT_FLOAT_EQ(cell.x, 500.0f - 600.0f + scene.wall.origin.x);
    EXPECT_FLOAT_EQ(cell.y, scene.wall.origin.y + 400.0f);
    EXPECT_FLOAT_EQ(scene.wall.ToStage(scene.wall.ToWorld({7.0f, 1.0f, 2.0f})).x, 7.0f);
    EXPECT_FLOAT_EQ(scene.wall.LeaveLine(), 1000.0f + scene.wall.origin.x - 20 * 200.0f * 1.5f);
    // Stores the scroll less the argument, 500 - 30. Restore then brings back 470 over the 900 set
    // in between.
    scene.wall.StoreScroll(30.0f);
    scene.wall.scrollOffset = 900.0f;
    scene.wall.Restore();
    EXPECT_FLOAT_EQ(scene.wall.scrollOffset, 470.0f);
}

TEST(ScaleClimberWall, TheLayersTexturesRepeatPerCellAndScrollAlongV) {
    WallScene scene;
    auto& layers = scene.services.Find(scene.wallEntity)->nodeUvs;
    // The coordinates must be there before Init, which scales what it finds. The first set carries
    // the repeating texture and the second the light, which keeps its 0 to 1 range.
    for (const char* layer : ScaleClimberWall::kLayers) {
        layers[layer].sets = {{{0.0f, 0.0f}, {1.0f, 1.0f}}, {{0.0f, 0.0f}, {1.0f, 1.0f}}};
    }
    ASSERT_TRUE(scene.wall.Init(&scene.services, scene.game, 20));
    // 20 columns over 4 rows a tile: u repeats 20 times, v 5 times.
    EXPECT_EQ(layers["background:1"].sets[0][1], (std::array<float, 2>{20.0f, 5.0f}));
    EXPECT_EQ(layers["background:1"].sets[1][1], (std::array<float, 2>{1.0f, 1.0f}));
    scene.wall.SetScrollSpeed(400.0f);
    scene.wall.Update(1.0f, 0.01f);
    scene.wall.Update(1.0f, 0.01f);
    // Two seconds at 400 over a tile of 800: one tile back along v; the
    // light set moves by 800 / 1500 (800 / 2000 on the third layer).
    EXPECT_FLOAT_EQ(layers["background:0"].sets[0][1][1], 5.0f - 1.0f);
    EXPECT_FLOAT_EQ(layers["background:0"].sets[0][1][0], 20.0f);
    EXPECT_FLOAT_EQ(layers["background:0"].sets[1][1][1], 1.0f - 800.0f / 1500.0f);
    EXPECT_FLOAT_EQ(layers["background:2"].sets[1][1][1], 1.0f - 800.0f / 2000.0f);
    // Always from the first coordinates: a second set-up does not scale twice.
    ASSERT_TRUE(scene.wall.Init(&scene.services, scene.game, 20));
    EXPECT_EQ(layers["background:0"].sets[0][1], (std::array<float, 2>{20.0f, 5.0f}));
}
