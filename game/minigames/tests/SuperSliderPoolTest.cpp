// The block slider's cube pool and cube records.
#include <gtest/gtest.h>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::Scene;

// Checks how the cube pool hands out and takes back entities from two separate sets, moving and
// grid, and how a cube gets its material, texture and tint. Acquiring shows a cube and releasing
// hides it but keeps it for reuse, whereas ReleaseAll despawns the cubes and leaves the pool empty
// until Init runs. Tests that depend on which slots are free therefore call ReleaseAll and then
// Init, in that order, to begin with full sets.
TEST(SuperSliderCubePool, TheSetsRunOutSeparately) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_CubePool& pool = *scene.board().pool;
    pool.ReleaseAll();
    pool.Init();
    for (size_t i = 0; i < SuperSlider_CubePool::kMovingCubes; ++i) {
        ASSERT_NE(pool.AcquireMovingCube(0), kNoMinigameEntity) << i;
    }
    // An exhausted set answers with kNoMinigameEntity and does not borrow from the other: the grid
    // set still has a cube to give.
    EXPECT_EQ(pool.AcquireMovingCube(0), kNoMinigameEntity);
    EXPECT_NE(pool.AcquireGridCube(0), kNoMinigameEntity);
}

TEST(SuperSliderCubePool, TheLowestFreeSlotIsHandedOutAgain) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_CubePool& pool = *scene.board().pool;
    pool.ReleaseAll();
    pool.Init();
    const MinigameEntityId first = pool.AcquireMovingCube(1);
    const MinigameEntityId second = pool.AcquireMovingCube(1);
    EXPECT_TRUE(scene.world.Find(first)->visible);
    EXPECT_TRUE(pool.ReleaseMovingCube(first));
    EXPECT_FALSE(scene.world.Find(first)->visible);
    // The colour asked for plays no part in the choice of slot: an entity first taken as colour 1
    // comes back as colour 2. The second cube is still held, so the next request must not return
    // it.
    EXPECT_EQ(pool.AcquireMovingCube(2), first);
    EXPECT_NE(pool.AcquireMovingCube(2), second);
}

TEST(SuperSliderCubePool, ReleasingIntoTheWrongSetChangesNothing) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_CubePool& pool = *scene.board().pool;
    pool.ReleaseAll();
    pool.Init();
    const MinigameEntityId moving = pool.AcquireMovingCube(0);
    EXPECT_FALSE(pool.ReleaseGridCube(moving));
    EXPECT_TRUE(scene.world.Find(moving)->visible);
    // The refused release must not free the slot in the moving set either; if it did, this call
    // would hand out the same entity while it is still in use.
    EXPECT_NE(pool.AcquireMovingCube(0), moving);
}

TEST(SuperSliderCubePool, EveryCubeGetsTheFadeMaterialAndItsData) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    const MinigameEntityId cube = scene.board().pool->AcquireGridCube(0);
    const auto& record = *scene.world.Find(cube);
    EXPECT_EQ(record.materials.at("Editable Poly"), "TQAlphaTestFadeMaterial");
    EXPECT_FLOAT_EQ(record.nodeColours.at("Editable Poly").g, 1.0f);
    EXPECT_FLOAT_EQ(record.nodeRatios.at("Editable Poly/disappearRatio"), 0.0f);
}

TEST(SuperSliderCubePool, TheLaterHolderOfAColourIsItsRequest) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    // Adds a texture holder to the game's list. The order of the calls matters, because the later
    // of two holders with the same colour wins.
    auto holder = [&](uint32_t colour, const char* asset) {
        const MinigameEntityId e = scene.world.AddEntity("SuperSlider_TextureHolder");
        scene.world.Find(e)->uints[slider::kIndexProperty] = colour;
        scene.world.Find(e)->strings[slider::kTextureAssetProperty] = asset;
        scene.world.Find(scene.game)->lists[slider::kTextureHoldersProperty].push_back(e);
    };
    holder(3, "urn:a");
    holder(3, "urn:b");
    holder(9, "urn:c");  // not a cube colour
    SuperSlider_CubePool& pool = *scene.board().pool;
    pool.RequestTextures();
    // Both holders of colour 3 are requested, even though one is superseded; the holder for colour
    // 9 asks for nothing.
    EXPECT_EQ(scene.services.locateRequests.size(), 2u);
    const uint64_t later = pool.RequestCategory(3);
    // Categories are consecutive, so later - 1 belongs to the first holder of colour 3. Its answer
    // is dropped although it arrives first, and the colour stays without a texture until the later
    // category is delivered.
    scene.services.Deliver(later - 1, {"first.dds"});
    EXPECT_EQ(pool.GetColorTexture(3), "");
    scene.services.Deliver(12345, {"stranger.dds"});  // a category never asked on
    scene.services.Deliver(later, {"second.dds"});
    EXPECT_EQ(pool.GetColorTexture(3), "second.dds");
    const MinigameEntityId cube = pool.AcquireMovingCube(3);
    EXPECT_EQ(scene.world.Find(cube)->textures.at("Editable Poly"), "second.dds");
}

TEST(SuperSliderCubePool, TintsComeFromTheTableAndWhitePastIt) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Cube cube(scene.board().pool->AcquireMovingCube(0));
    scene.world.SetNodeColour(cube.entity, "ChamferBox01", slider::kWhite, true);
    const struct {
        int32_t colour;
        SliderColour tint;
    } kCases[] = {{1, {0.67f, 0.67f, 0.0f, 1.0f}}, {6, {1, 1, 1, 1}}, {9, {1, 1, 1, 1}},
                  {-1, {1, 1, 1, 1}}, {3, {1.0f, 0.43f, 0.0f, 1.0f}}};
    // The order of the cases matters: colour 6 follows the yellow of colour 1, so white has to be
    // written, not merely left in place. The requested number is stored in cube.colour even when
    // the tint falls back to white, as with -1.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.colour);
        cube.SetColor(scene.world, c.colour);
        const SliderColour& written = scene.world.Find(cube.entity)->nodeColours.at("ChamferBox01");
        EXPECT_FLOAT_EQ(written.r, c.tint.r);
        EXPECT_FLOAT_EQ(written.g, c.tint.g);
        EXPECT_FLOAT_EQ(written.b, c.tint.b);
        EXPECT_EQ(cube.colour, c.colour);
    }
}

TEST(SuperSliderCubePool, AfterReleasingAllNothingIsHandedOut) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_CubePool& pool = *scene.board().pool;
    const MinigameEntityId taken = pool.AcquireMovingCube(0);
    pool.ReleaseAll();
    // The world still finds the entity after the release, so its despawned flag can be read.
    EXPECT_TRUE(scene.world.Find(taken)->despawned);
    EXPECT_EQ(pool.AcquireMovingCube(0), kNoMinigameEntity);
    EXPECT_EQ(pool.AcquireGridCube(0), kNoMinigameEntity);
}

// Every cube of both sets goes back to its own slot (the entity index grows
// several times while the pool is made); an entity the set never made is
// refused; a second Init starts the index again.
TEST(SuperSliderCubePool, EveryCubeReleasesIntoItsOwnSlot) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_CubePool& pool = *scene.board().pool;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pool.ReleaseAll();
        pool.Init();
        std::vector<MinigameEntityId> moving, grid;
        for (size_t i = 0; i < SuperSlider_CubePool::kMovingCubes; ++i)
            moving.push_back(pool.AcquireMovingCube(0));
        for (size_t i = 0; i < SuperSlider_CubePool::kGridCubes; ++i)
            grid.push_back(pool.AcquireGridCube(0));
        // Back in an order of their own: each frees its slot, and the lowest
        // freed is handed out next.
        for (size_t i = 0; i < moving.size(); i += 7)
            EXPECT_TRUE(pool.ReleaseMovingCube(moving[i])) << i;
        // Both sets were emptied first, so the only free moving slots are 0, 7, 14 and so on, and
        // they must come back in that order.
        EXPECT_EQ(pool.AcquireMovingCube(0), moving[0]);
        EXPECT_EQ(pool.AcquireMovingCube(0), moving[7]);
        for (size_t i = 1; i < grid.size(); i += 3) EXPECT_TRUE(pool.ReleaseGridCube(grid[i])) << i;
        EXPECT_EQ(pool.AcquireGridCube(0), grid[1]);
        // This grid cube has already been released to its own set; the moving set refuses it
        // because it never made it.
        EXPECT_FALSE(pool.ReleaseMovingCube(grid[4]));
        EXPECT_FALSE(pool.ReleaseMovingCube(kNoMinigameEntity));
        EXPECT_FALSE(pool.ReleaseGridCube(moving.back() + 100000));
    }
}
