// The block slider board's looks: fades, landing markers, column markers,
// the tutorial message and the drop.
#include <gtest/gtest.h>

#include "game/minigames/tests/SuperSliderFixture.h"

using slidertest::FileParts;
using slidertest::Scene;

// Places cubes on a scene's board, calls board methods directly, and reads the outcome from board
// fields and from the scene's world, which keeps node ratios, marker visibility and positions, and
// a log of HUD and sound calls. Every test builds a fresh Scene and stops there if scene.read is
// false. Drops are driven by hand: held and dropReadiness have to be set before DropHeldCube,
// since nothing else here makes a cube ready.
TEST(SuperSliderLooks, CubeFadesAreClamped) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_CubeRef cube = scene.Put(0, 0, 1);
    const struct {
        float ratio, written;
    } kCases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ratio);
        scene.board().SetCubeFade(cube, c.ratio);
        // The fade goes to two nodes of the same cube, so both are read back: 1.7 has to arrive as
        // 1, -0.2 as 0, and 0.4 unchanged.
        const auto& ratios = scene.world.Find(cube->entity)->nodeRatios;
        EXPECT_FLOAT_EQ(ratios.at("Editable Poly/disappearRatio"), c.written);
        EXPECT_FLOAT_EQ(ratios.at("SuperSlider_Box07/disappearRatio"), c.written);
    }
}

TEST(SuperSliderLooks, TheLandingMarkerStandsOnTheLandingRow) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    board.held = scene.Put(11, 4, 2, 4);
    board.UpdateLandingMarker();
    // The held cube's colour, 2, picks the marker. The cube hangs in row 11, but column 4 is empty
    // below it, so the expected depth is that of row 0.
    const MinigameEntityId marker = scene.slider->effects.landingMarkers[2];
    ASSERT_TRUE(scene.world.Find(marker)->visible);
    const float k = scene.slider->geometry.cubeSize;
    EXPECT_FLOAT_EQ(scene.world.Find(marker)->position.z, 0.0f - (k / 2 - 0.1f));
    EXPECT_FLOAT_EQ(scene.world.Find(marker)->position.y, -4.0f * k);
    // Right above an occupied cell there is nowhere to land lower.
    scene.Put(10, 4, 0);
    // The marker shown by the first update has to be taken away again, so the loop checks the
    // whole set and not just marker 2.
    board.UpdateLandingMarker();
    for (MinigameEntityId landing : scene.slider->effects.landingMarkers) {
        EXPECT_FALSE(scene.world.Find(landing)->visible);
    }
}

TEST(SuperSliderLooks, TheTutorialMessageGoesToTheHeldCubesScreenPoint) {
    for (bool leftHanded : {false, true}) {
        SCOPED_TRACE(leftHanded);
        Scene scene;
        ASSERT_TRUE(scene.read);
        scene.slider->instrument.leftHanded = leftHanded;
        scene.world.screenX = 0.25f;
        scene.world.screenY = 0.6f;
        scene.board().held = scene.Put(8, 2, 0, 4);
        scene.world.log.clear();
        scene.board().SetTutorialMessage(true);
        // Left-handed play mirrors x, 1 - 0.25 = 0.75. The y value is flipped for both hands, 1 -
        // 0.6 = 0.4.
        const std::string x = leftHanded ? "0.750000" : "0.250000";
        EXPECT_EQ(scene.world.CountLog("hud setTutorialMsg \"true\" \"" + x +
                                       "\" \"0.400000\" \"1.0\""),
                  1u);
    }
}

TEST(SuperSliderLooks, OnlyTheFirstDropHidesTheTutorial) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    const std::string hide = "hud setTutorialMsg \"false\" \"0.0\" \"0.0\" \"1.0\"";
    board.held = scene.Put(8, 2, 0, 4);
    board.dropReadiness = 0.5f;
    board.DropHeldCube();
    EXPECT_FALSE(board.dropping);  // not ready yet
    scene.world.log.clear();
    board.dropReadiness = 1.0f;
    board.DropHeldCube();
    EXPECT_TRUE(board.dropping);
    EXPECT_EQ(board.autoPlaceState, 5);
    EXPECT_EQ(scene.world.CountLog(hide), 1u);
    EXPECT_FALSE(board.tutorial);
    scene.world.log.clear();
    // Reset does not bring the tutorial back: the next drop is just as ready, yet logs no hide
    // line.
    board.Reset();
    board.held = scene.Put(8, 3, 0, 4);
    board.dropReadiness = 1.0f;
    board.DropHeldCube();
    EXPECT_EQ(scene.world.CountLog(hide), 0u);
}

TEST(SuperSliderLooks, TheDropPlaysTheNoteOfTheStringAndColumn) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    scene.slider->referenceNote = 40;
    scene.board().held = scene.Put(8, 5, 2, 4);
    scene.board().dropReadiness = 1.0f;
    // The sound's number is the note's distance from referenceNote: 55 - 40 = 15.
    scene.board().DropHeldCube();
    // String 3 of standard tuning is D3 (50); fret 5 is 55.
    EXPECT_EQ(scene.world.CountLog("sound Play_Superslider_down_15"), 1u);
}

TEST(SuperSliderLooks, MarkersAreNotShownInTheTopRows) {
    Scene scene;
    ASSERT_TRUE(scene.read);
    SuperSlider_Board& board = scene.board();
    // Row 10 is the lowest row refused and row 9 the one just under it, so the pair below pins the
    // limit. A refused call leaves highlightedMarker at -1.
    for (int32_t row : {10, 11}) {
        SCOPED_TRACE(row);
        board.ShowMarker(scene.Put(row, 0, 0), 3);
        EXPECT_EQ(board.highlightedMarker, -1);
        EXPECT_FALSE(scene.world.Find(board.markers[3])->visible);
    }
    SuperSlider_CubeRef low = scene.Put(9, 1, 0);
    low->position = scene.slider->geometry.BoardCellPoint(9, 1);
    board.ShowMarker(low, 3);
    EXPECT_EQ(board.highlightedMarker, 3);
    EXPECT_TRUE(scene.world.Find(board.markers[3])->visible);
    EXPECT_FLOAT_EQ(scene.world.Find(board.markers[3])->position.z, 100.0f);
    board.HideMarker();
    EXPECT_FALSE(scene.world.Find(board.markers[3])->visible);
}
