// fv_gpucheck's scenes draw headless and leave their PNG files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/gpu/DeviceFactory.h"
#include "tools/gpucheck/GpuScenes.h"

namespace {

// Runs the whole scene table on a 64 x 48 device without a window, then looks for one PNG per
// scene. The expected names come from Scenes, so a scene added there is covered without a change
// here.
TEST(GpuScenes, EverySceneDrawsAndLeavesItsPicture) {
    gpu::DeviceChoice choice;
    std::string error;
    gpu::Ref<gpu::IDirect3D9> d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &error));
    ASSERT_TRUE(d3d) << error;
    gpu::D3DPRESENT_PARAMETERS parameters;
    // The back buffer is less high than the 64 x 64 texture of the render-to-texture scene, so
    // that scene runs with a target larger than the depth surface.
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 48;
    parameters.EnableAutoDepthStencil = gpu::TRUE;
    parameters.AutoDepthStencilFormat = gpu::D3DFMT_D24S8;
    gpu::Ref<gpu::IDirect3DDevice9> device;
    ASSERT_EQ(d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, 0, gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                device.Out()),
              gpu::D3D_OK);
    const std::filesystem::path folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "gpucheck-scenes";
    // Pictures from an earlier run would satisfy the checks below, so the folder goes first;
    // RunScenes makes it again.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(gpucheck::RunScenes(device.Get(), folder.string(), nullptr, &error)) << error;
    for (const gpucheck::Scene& scene : gpucheck::Scenes()) {
        SCOPED_TRACE(scene.name);
        const auto path = folder / (std::string(scene.name) + ".png");
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_GT(std::filesystem::file_size(path), 60u);
    }
}

}  // namespace
