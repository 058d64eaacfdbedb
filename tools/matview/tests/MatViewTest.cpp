// The standard-material scene on the GL device: the near torus is lit on
// the side facing the sun and dark on the other, the far one lies wholly in
// the fog's colour, the corners keep the clear colour, and the material
// built its one pass without failed descriptors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tools/matview/MatView.h"
#include "tov/System/StaticDataManager.h"

namespace {

class MatView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tov::StaticDataManager::InitLibraries(nullptr); }
    static void TearDownTestSuite() { tov::StaticDataManager::ShutdownLibraries(); }
    static const uint8_t* Pixel(const matview::Result& result, const uint32_t (&at)[2]) {
        return &result.rgba[(static_cast<size_t>(at[1]) * result.size + at[0]) * 4];
    }
    static int Brightness(const uint8_t* rgb) { return rgb[0] + rgb[1] + rgb[2]; }
};

TEST_F(MatView, TheLitSideTheFogFarOffAndTheClearShow) {
    matview::Result result;
    std::string error;
    ASSERT_TRUE(matview::Render("", matview::Options(), &result, &error)) << error;
    EXPECT_EQ(result.failedDescriptors, 0u);
    ASSERT_EQ(result.passKeys.size(), 1u);
    EXPECT_NE(result.descriptor.find("DIRLIGHTCOUNT = 1"), std::string::npos);
    EXPECT_NE(result.descriptor.find("POINTLIGHTCOUNT = 1"), std::string::npos);
    EXPECT_NE(result.descriptor.find("FOGTYPE = 1"), std::string::npos);

    const uint8_t* lit = Pixel(result, result.litPixel);
    const uint8_t* dark = Pixel(result, result.darkPixel);
    EXPECT_GT(Brightness(lit), Brightness(dark) + 150)
        << "lit " << int(lit[0]) << "," << int(lit[1]) << "," << int(lit[2]) << " dark " << int(dark[0]) << ","
        << int(dark[1]) << "," << int(dark[2]);
    // Not the clear colour: the dark side still has the ambient light.
    EXPECT_GT(Brightness(dark), Brightness(result.clearColor));

    const uint8_t* far = Pixel(result, result.farPixel);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(far[c], result.fogColor[c], 3) << c;
    const uint32_t corner[2] = {2, 2};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(Pixel(result, corner)[c], result.clearColor[c]) << c;
}

}  // namespace
