// The input system's access to the program's renderer: installed for a
// Direct3D 9 renderer on the simulating device, its full-screen answer, the
// re-creation the device dialog asks for, and its removal.
#include <gtest/gtest.h>

#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9RendererSetup.h"
#include "engine/input/di8/KyDI8InputSystem.h"
#include "engine/main/system/KyMain.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "platform/gpu/SimulatedDevice.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/render/RendererInputAccess.h"
#include "tov/Config/ConfigManager.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Strings/InternedString.h"

namespace {

// Runs the input system's renderer access against a renderer on a simulated Direct3D 9 device.
// Most of the tests make a renderer through the fixture, install the access over it and read it
// back from KyDI8InputSystem, the shared place where it is registered; the last lets a render
// service do both. Because that registration outlives a single call, each test must end with it
// removed, or the next would start with an access to a renderer that is gone.
class RendererInputAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWithWorkers(0);
        KyMeshLibrary::Init();
        KyDX9Direct3D::Init();
        KyDX9Direct3D::UseSimulatedAdapters({gpu::TypicalSimulatedAdapter()});
    }
    // Undoes SetUp in reverse. The access goes first, while the renderer it serves is still held,
    // and the renderer is let go before Direct3D shuts down beneath it.
    void TearDown() override {
        renderer_input_access::Remove(renderer);
        renderer = nullptr;
        KyDX9Direct3D::Shutdown();
        KyDX9Direct3D::ClearDeviceChoice();
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
    // Keeps the renderer in the fixture so that TearDown can remove and release it; the returned
    // pointer adds no reference. Callers check it for null themselves.
    KyDX9Renderer* Make(uint32_t flags) {
        KyDX9CreationParameters settings;
        settings.m_uiWidth = 640;
        settings.m_uiHeight = 480;
        settings.m_uiFlags = flags;
        renderer = KyDX9Renderer::Create(settings);
        return renderer;
    }
    // Stays null in the render service test, which gets its renderer from the service.
    KyPointer<KyDX9Renderer> renderer;
};

TEST_F(RendererInputAccessTest, AWindowedRendererIsNotFullScreenAndIsMadeAgainAtTheSizeAsked) {
    ASSERT_NE(Make(KyDX9Renderer::kFlagStencil), nullptr);
    renderer_input_access::Install(renderer);
    KyInputRendererAccess* access = KyDI8InputSystem::GetRendererAccess();
    ASSERT_NE(access, nullptr);
    // Only the returned answer is tested below; what becomes of these values is left open.
    uint32_t width = 7, height = 7;
    EXPECT_FALSE(access->GetFullScreenSize(width, height));
    // The size goes from 640x480 to 320x240. The flags passed are 0, yet the stencil flag given at
    // creation must still be there afterwards.
    EXPECT_TRUE(access->Recreate2(320, 240, 0));
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, 320u);
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferHeight, 240u);
    EXPECT_EQ(renderer->GetCreationParameters().m_uiFlags, KyDX9Renderer::kFlagStencil)
        << "the device's other settings stay";
    // One reset shows that the existing renderer was changed in place.
    EXPECT_EQ(renderer->GetResetCount(), 1u);
}

TEST_F(RendererInputAccessTest, AFullScreenRendererAnswersItsSizeAndComesBackAfterTheDialog) {
    ASSERT_NE(Make(KyDX9Renderer::kFlagFullscreen), nullptr);
    renderer_input_access::Install(renderer);
    KyInputRendererAccess* access = KyDI8InputSystem::GetRendererAccess();
    ASSERT_NE(access, nullptr);
    uint32_t width = 0, height = 0;
    // The size must be read before the switch to a window, since it is what the last Recreate2
    // passes to return to full screen.
    ASSERT_TRUE(access->GetFullScreenSize(width, height));
    EXPECT_EQ(width, renderer->GetPresentParameters().BackBufferWidth);
    EXPECT_EQ(height, renderer->GetPresentParameters().BackBufferHeight);
    // What ConfigureDevices does around its dialog.
    EXPECT_TRUE(access->Recreate2(640, 480, 0));
    EXPECT_TRUE(renderer->GetPresentParameters().Windowed);
    EXPECT_TRUE(access->Recreate2(width, height, KyDX9Renderer::kFlagFullscreen));
    EXPECT_FALSE(renderer->GetPresentParameters().Windowed);
    EXPECT_EQ(renderer->GetPresentParameters().BackBufferWidth, width);
}

TEST_F(RendererInputAccessTest, OnlyTheRendererItServesTakesTheAccessAway) {
    ASSERT_NE(Make(0), nullptr);
    renderer_input_access::Install(renderer);
    KyDX9Renderer* other = reinterpret_cast<KyDX9Renderer*>(renderer.Get() + 1);
    // Only the address matters here: it differs from the installed renderer's, so the access must
    // stay.
    renderer_input_access::Remove(other);
    EXPECT_NE(KyDI8InputSystem::GetRendererAccess(), nullptr);
    // TearDown calls Remove for this renderer once more, so a repeated removal has to be harmless.
    renderer_input_access::Remove(renderer);
    EXPECT_EQ(KyDI8InputSystem::GetRendererAccess(), nullptr);
}

TEST_F(RendererInputAccessTest, TheRenderServiceInstallsTheAccessOverTheRendererItMakes) {
    KyDX9RendererSetup::Init();
    const win32::ModuleHandle program = win32::GetModuleHandleA(nullptr);
    win32::WindowClassEx windowClass;
    // Windows requires the structure's size to be filled in before the class is registered.
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = &win32::DefWindowProcA;
    windowClass.instance = program;
    windowClass.className = "RendererInputAccess";
    ASSERT_NE(win32::RegisterClassExA(&windowClass), 0);
    const win32::WindowHandle window = win32::CreateWindowExA(
        0, "RendererInputAccess", "main", win32::WS_OVERLAPPED, 0, 0, 320, 240, win32::kNoWindow, 0, program, nullptr);
    ASSERT_NE(window, win32::kNoWindow);
    {
        // The first entry is the program's name and the other three are settings, which makes the
        // count of 4 passed to the ConfigManager.
        const char* arguments[] = {"fretvault", "Renderer.Win32.Fullscreen=0", "Renderer.Win32.ScreenWidth=320",
                                   "Renderer.Win32.ScreenHeight=240"};
        tov::SmartPointer<tov::ServiceManager> services(new tov::ServiceManager());
        tov::SmartPointer<tov::ConfigManager> config(new tov::ConfigManager("", 4, arguments, false));
        services->RegisterSystemService(tov::IConfigManager::kClassID, config, 8000);
        tov::SmartPointer<RenderService> service(new RenderService(window));
        services->RegisterSystemService(RenderService::kClassID, service, 1000);
        // A single pass has to be enough for the service to make its renderer and install the
        // access.
        services->RunOnce();
        ASSERT_NE(service->GetRenderer(), nullptr);
        KyInputRendererAccess* access = KyDI8InputSystem::GetRendererAccess();
        ASSERT_NE(access, nullptr) << "the device dialog reaches the renderer";
        uint32_t width = 0, height = 0;
        EXPECT_FALSE(access->GetFullScreenSize(width, height)) << "a windowed renderer";
        // Both references must go before the check after the block: the manager holds the service
        // as well, so clearing one alone could keep the renderer alive.
        services = nullptr;
        service = nullptr;
    }
    EXPECT_EQ(KyDI8InputSystem::GetRendererAccess(), nullptr) << "gone with the renderer";
    // The window goes before its class, because Windows refuses to unregister a class that still
    // has windows.
    win32::DestroyWindow(window);
    win32::ResetCurrentThread();
    win32::UnregisterClassA("RendererInputAccess", program);
    KyDX9RendererSetup::Shutdown();
}

}  // namespace
