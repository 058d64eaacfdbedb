// The chord shooter's graveyard grid and what a chord lights on it.
#include <gtest/gtest.h>

#include <cmath>

#include "game/minigames/chordshooter/ChordTapperGrid.h"

namespace {

using namespace chordshooter;

// Checks how grid columns and rows become world points under a scale and mirroring, where the view
// ray meets the grid's plane, and which strings and stones a chord lights. The position tests
// build a grid from a reference point and compare all three coordinates through one shared
// tolerance helper. The chord and colour tests call free functions and need no grid.
void ExpectPoint(const GridVector& point, float x, float y, float z) {
    EXPECT_NEAR(point.x, x, 1e-4f);
    EXPECT_NEAR(point.y, y, 1e-4f);
    EXPECT_NEAR(point.z, z, 1e-4f);
}

TEST(ChordTapperGrid, PointsFollowScaleAndMirrors) {
    const GridVector reference{100.0f, 200.0f, 30.0f};
    const ChordTapperGrid grid(reference, 0.05f, false, false);
    EXPECT_FLOAT_EQ(grid.Scale(), 5.0f);
    // The reference sits at column 2.5, row 10.5, and one cell is 5 units, so column 0, row 1 lies
    // at 100 - 2.5 * 5 = 87.5 and 200 - 9.5 * 5 = 152.5.
    ExpectPoint(grid.GridPoint(0.0f, 1.0f), 87.5f, 152.5f, 30.0f);
    ExpectPoint(grid.GridPoint(2.5f, 10.5f), 100.0f, 200.0f, 30.0f);  // the reference
    ExpectPoint(grid.GunPoint(), 87.5f + 8.5f * 5.0f, 152.5f - 5.0f, 30.0f);
    EXPECT_FLOAT_EQ(grid.StoneColumn(), -0.7f);

    const ChordTapperGrid mirrored(reference, 0.05f, true, true);
    ExpectPoint(mirrored.GridPoint(2.5f, 10.5f), 100.0f, 200.0f, 30.0f);
    ExpectPoint(mirrored.GridPoint(0.0f, 1.0f), 112.5f, 247.5f, 30.0f);
    // Mirroring negates the offsets from the reference, yet the gun keeps x = 130 in both grids:
    // its column goes from 8.5 to -3.5, each 6 cells from 2.5. The stone column does the same,
    // -0.7 and 5.7 both giving x = 84.
    ExpectPoint(mirrored.GunPoint(), 112.5f + 3.5f * 5.0f, 252.5f, 30.0f);
    EXPECT_FLOAT_EQ(mirrored.StoneColumn(), 5.7f);
}

TEST(ChordTapperGrid, ViewPointMeetsThePlane) {
    const ChordTapperGrid grid({0.0f, 0.0f, 0.0f}, 0.05f, false, false);
    // Looking 45 degrees down from 100 above: 100 along x.
    ExpectPoint(grid.ViewPoint({10.0f, 5.0f, 100.0f}, 135.0f), 10.0f - 100.0f, 5.0f, 0.0f);
    ExpectPoint(grid.ViewPoint({10.0f, 5.0f, 100.0f}, 90.0f), 10.0f, 5.0f, 0.0f);
    // Along the plane: no meeting point, the camera's own x.
    ExpectPoint(grid.ViewPoint({10.0f, 5.0f, 100.0f}, 180.0f), 10.0f, 5.0f, 0.0f);
}

TEST(ChordTapperGrid, AChordLightsItsOpenLinesAndHandWindow) {
    ChordTapper_Chord c;
    // Pairs are string and fret: -1 is a string that is not played, 0 an open one. Neither counts
    // for the hand window, which starts at the lowest fretted note, here 1, and spans four frets,
    // so its middle is 2.5 and stone 4 lights although no note uses it.
    c.notes = {{0, -1}, {1, 3}, {2, 2}, {3, 0}, {4, 1}, {5, 0}};
    std::vector<int32_t> stones;
    for (int32_t n = 1; n <= 20; ++n) stones.push_back(n);
    const ChordLights lights = LightsOfChord(c, stones);
    EXPECT_EQ(lights.openStrings, (std::vector<int32_t>{3, 5}));
    EXPECT_FLOAT_EQ(lights.handPosition, 2.5f);
    EXPECT_EQ(lights.litStones, (std::vector<int32_t>{1, 2, 3, 4}));
    // Stone 20 has no highlight texture: never lit.
    ChordTapper_Chord high;
    high.notes = {{0, 17}, {1, 19}, {2, -1}, {3, -1}, {4, -1}, {5, -1}};
    EXPECT_EQ(LightsOfChord(high, stones).litStones, (std::vector<int32_t>{17, 18, 19}));
}

TEST(ChordTapperGrid, StringColours) {
    const StringColour first = ColourOfString(0);
    EXPECT_FLOAT_EQ(first.r, 0.8745f);
    EXPECT_FLOAT_EQ(first.b, 0.1373f);
    const StringColour last = ColourOfString(5);
    // Indices past the last string fall back to a fixed colour instead of failing; the zombie
    // fallback differs from the line's.
    for (int32_t string : {6, 9, 100}) {
        SCOPED_TRACE(string);
        EXPECT_FLOAT_EQ(ColourOfString(string).r, last.r);
        EXPECT_FLOAT_EQ(ColourOfString(string).g, last.g);
        EXPECT_FLOAT_EQ(ColourOfString(string).b, last.b);
        EXPECT_FLOAT_EQ(ZombieColourOfString(string).r, 0.6392157f);
        EXPECT_FLOAT_EQ(ZombieColourOfString(string).b, 1.0f);
    }
    const StringColour blue = ZombieColourOfString(2);
    EXPECT_FLOAT_EQ(blue.r, 0.0f);
    EXPECT_FLOAT_EQ(blue.g, 0.6588235f);
    EXPECT_FLOAT_EQ(blue.b, 0.9215686f);
    EXPECT_FLOAT_EQ(ZombieColourOfString(3).g, 0.5098040f);  // the line's is 0.6118
    EXPECT_FLOAT_EQ(ColourOfString(3).g, 0.6118f);
    // A negative index must not share the past-the-end colour, whose red is 0.6392157.
    EXPECT_FLOAT_EQ(ZombieColourOfString(-1).r, 0.8745098f);
}

}  // namespace
