// The headless highway's camera placement.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Application/Win32/run/HeadlessHighway.h"

namespace {

std::vector<uint8_t> Markers(const std::vector<float>& floats) {
    std::vector<uint8_t> bytes(floats.size() * 4);
    std::memcpy(bytes.data(), floats.data(), bytes.size());
    bytes.push_back(0);
    return bytes;
}

TEST(HeadlessHighwayTest, TheCameraStandsOnTheFirstMarkersSideAboveAndInFrontFacingTheCentre) {
    // Centre, first (the tip), second (the tail), third.
    // The neck along y, the markers on its +x side at its height.
    const std::vector<uint8_t> stream = Markers({20, 40, 0, 20, 75, 0, 20, 5, 0, 0, 0, 0});
    float eye[3], target[3], up[3];
    ASSERT_TRUE(HeadlessHighwayWorld::CameraFromMarkers(stream, eye, target, up));
    EXPECT_FLOAT_EQ(target[1], 40.0f);
    EXPECT_FLOAT_EQ(target[0], 20.0f);
    EXPECT_GT(eye[1], 40.0f);  // towards the first marker
    EXPECT_GT(eye[2], 0.0f);   // above the neck
    EXPECT_GT(eye[0], 20.0f);  // in front of the markers
    EXPECT_FLOAT_EQ(up[2], 1.0f);
}

TEST(HeadlessHighwayTest, MarkersTooShortOrOnOnePointPlaceNoCamera) {
    float eye[3], target[3], up[3];
    EXPECT_FALSE(HeadlessHighwayWorld::CameraFromMarkers(std::vector<uint8_t>(47), eye, target, up));
    EXPECT_FALSE(HeadlessHighwayWorld::CameraFromMarkers(Markers({1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}), eye,
                                                         target, up));
    // Outside numbers count as the origin: two markers at it place nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(HeadlessHighwayWorld::CameraFromMarkers(Markers({0, 0, 0, nan, nan, nan, 0, 0, 0, 0, 0, 0}), eye,
                                                         target, up));
}

// A short neck with its centre far out: the eye's offsets vanish under the
// float spacing there and the eye would sit on its target.
TEST(HeadlessHighwayTest, MarkersWhoseEyeFallsOnTheTargetPlaceNoCamera) {
    const struct {
        const char* name;
        float centre;  // x, y and z of the centre marker
        float length;  // the neck from the first marker (the origin) along x
        bool placed;
    } cases[] = {{"near and long", 40.0f, 35.0f, true},
                 {"far and long", 9.9e5f, 1.0e3f, true},
                 {"far and short", 9.9e5f, 1.0e-2f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float eye[3], target[3], up[3];
        EXPECT_EQ(HeadlessHighwayWorld::CameraFromMarkers(
                      Markers({c.centre, c.centre, c.centre, 0, 0, 0, c.length, 0, 0, 0, 0, 0}),
                      eye, target, up),
                  c.placed);
    }
}

}  // namespace
