// The standard-material scene on the GL device: the near torus is lit on
// the side facing the sun and dark on the other, the far one lies wholly in
// the fog's colour, the corners keep the clear colour, and the material
// built its one pass without failed descriptors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "tools/matview/MatView.h"
#include "tools/matview/MatViewDevice.h"
#include "tools/matview/ModifierView.h"
#include "tools/meshgen/ModifierScenes.h"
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

// The hardware arm skinned by the standard material's vertex program (its
// bone palette three rows a bone) covers the pixels the fixed-function
// pipeline's blending of the same bones covers, and not those of its bind
// pose: the program draws on the GL device and bends the arm as it should.
TEST_F(MatView, TheStandardMaterialSkinsTheHardwareArmAsTheDevicesBlendingDoes) {
    KyMeshModifier::SetTargetPlatform(2);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fv_matview_arm_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    struct Cleanup {
        std::filesystem::path folder;
        ~Cleanup() {
            std::filesystem::remove_all(folder);
            KyMeshModifier::ClearTargetPlatform();
        }
    } cleanup{folder};
    auto save = [&](const char* name, KyObject* top) {
        KyStream stream;
        stream.InsertObject(top);
        return stream.Save((folder / name).string().c_str());
    };
    ASSERT_TRUE(save("arm.kyf", meshgen::BuildArms()));
    ASSERT_TRUE(save("morph.kyf", meshgen::BuildMorphGrids()));
    ASSERT_TRUE(save("field.kyf", meshgen::BuildCubeField()));
    const std::vector<uint8_t> old = meshgen::BuildOldGeometry();
    FILE* file = std::fopen((folder / "old.kyf").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(old.data(), 1, old.size(), file), old.size());
    std::fclose(file);
    meshgen::ModifierPlayer player;
    std::string error;
    ASSERT_TRUE(player.Load(folder.string(), error)) << error;
    // By frame 20 the arm is well bent.
    for (uint32_t f = 1; f <= 20; ++f) player.Step(f);

    constexpr uint32_t kWidth = 160, kHeight = 120;
    const matview::Device device = matview::OpenDevice(kWidth, kHeight, false, "matview_tests", &error);
    if (!device) GTEST_SKIP() << "skipped: the GL device cannot start headless through EGL: " << error;
    // The pixels an arm drawn by a road covers (anything but the clear).
    auto covered = [&](matview::ArmRoad road) {
        std::vector<bool> mask;
        std::string why;
        EXPECT_TRUE(matview::DrawHardwareArmAlone(device.Get(), player, road, &why)) << why;
        gpu::Ref<gpu::IDirect3DSurface9> back, copy;
        device->GetBackBuffer(0, 0, gpu::D3DBACKBUFFER_TYPE_MONO, back.Out());
        EXPECT_EQ(device->CreateOffscreenPlainSurface(kWidth, kHeight, gpu::D3DFMT_X8R8G8B8, gpu::D3DPOOL_SYSTEMMEM,
                                                      copy.Out()),
                  gpu::D3D_OK);
        if (!back || !copy || gpu::FAILED(device->GetRenderTargetData(back.Get(), copy.Get()))) return mask;
        gpu::D3DLOCKED_RECT locked;
        if (gpu::FAILED(copy->LockRect(&locked, nullptr, gpu::D3DLOCK_READONLY))) return mask;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint32_t texel;
                std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                mask.push_back((texel & 0xFFFFFF) != 0x101418);
            }
        copy->UnlockRect();
        return mask;
    };
    const std::vector<bool> standard = covered(matview::ArmRoad::kStandardMaterial);
    const std::vector<bool> blended = covered(matview::ArmRoad::kFixedFunction);
    const std::vector<bool> bindPose = covered(matview::ArmRoad::kBindPose);
    ASSERT_EQ(standard.size(), size_t{kWidth} * kHeight);
    ASSERT_EQ(blended.size(), standard.size());
    ASSERT_EQ(bindPose.size(), standard.size());
    // Shared pixels over the pixels either covers.
    auto overlap = [](const std::vector<bool>& a, const std::vector<bool>& b) {
        size_t both = 0, either = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            both += a[i] && b[i];
            either += a[i] || b[i];
        }
        return either == 0 ? 0.0 : static_cast<double>(both) / static_cast<double>(either);
    };
    const size_t drawn = static_cast<size_t>(std::count(standard.begin(), standard.end(), true));
    EXPECT_GT(drawn, standard.size() / 100) << "the standard material drew the arm";
    EXPECT_GT(overlap(standard, blended), 0.9);
    EXPECT_LT(overlap(standard, bindPose), 0.7);
}

}  // namespace
