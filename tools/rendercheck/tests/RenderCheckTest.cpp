// fv_rendercheck's frame on the GL device, headless: every rectangle lands
// where its fractions say and the picture is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/rendercheck/RenderCheck.h"
#include "tov/Strings/InternedString.h"

namespace {

TEST(RenderCheck, TheFrameOfClearsIsWhereItsFractionsSay) {
    ASSERT_TRUE(tov::InternedStringTable::Init());
    KyMainInit();
    KySluicewayLibrary::InitWithWorkers(0);
    KyMeshLibrary::Init();
    KyDX9Direct3D::Init();
    KyDX9Direct3D::SetDeviceChoice(gpu::DeviceChoice());
    {
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 320;
        settings.m_uiHeight = 200;
        settings.m_uiDeviceKind = 1;
        KyPointer<KyDX9Renderer> renderer = KyDX9Renderer::Create(settings);
        ASSERT_TRUE(renderer) << KyDX9Direct3D::GetLastFailure();
        const std::vector<std::string> description = rendercheck::Describe(*renderer);
        ASSERT_GE(description.size(), 4u);
        EXPECT_EQ(description[0].rfind("adapter 0: ", 0), 0u);
        const std::filesystem::path folder = std::filesystem::path(FV_TEST_BINARY_DIR) / "rendercheck";
        std::filesystem::remove_all(folder);
        std::vector<std::string> report;
        std::string error;
        EXPECT_TRUE(rendercheck::DrawFrame(*renderer, folder.string(), &report, &error)) << error;
        EXPECT_EQ(report.size(), 4u);
        EXPECT_GT(std::filesystem::file_size(folder / "frame.png"), 100u);
    }
    KyDX9Direct3D::Shutdown();
    KyMeshLibrary::Shutdown();
    KySluicewayLibrary::Shutdown();
    KyMainShutdown();
    tov::InternedStringTable::Shutdown();
}

}  // namespace
