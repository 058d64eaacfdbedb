// The screen desktop over SDL2, on SDL's offscreen driver (no display is
// needed): the window layer's windows on the screen, the screen's events as
// messages, and a GL device drawing into a window of the layer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/gpu/DeviceFactory.h"
#include "platform/sdl/SdlDesktop.h"
#include "platform/window/Desktop.h"
#include "platform/window/Keyboard.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/NativeDesktop.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace win32;

constexpr uint32_t kStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

std::vector<Message> g_handled;

LResult RecordingProcedure(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    g_handled.push_back(Message{window, message, wParam, lParam});
    return DefWindowProcA(window, message, wParam, lParam);
}

class SdlDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        desktop_ = SdlDesktop::Open(&error);
        ASSERT_NE(desktop_, nullptr) << error;
        WindowClassEx windowClass;
        windowClass.size = sizeof(windowClass);
        windowClass.windowProcedure = RecordingProcedure;
        windowClass.className = "ScreenTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
        g_handled.clear();
    }
    void TearDown() override {
        // A test's GL device may load more of the driver after its window
        // was made: pinned too, whatever test runs next.
        KeepGlDriverModulesLoaded();
        desktop_.reset();
        ResetCurrentThread();
        ResetKeyboardState();
        UnregisterClassA("ScreenTest", kSystemModule);
    }

    // A window whose client area is width x height.
    static WindowHandle MakeWindow(int32_t width, int32_t height) {
        Rect rect{0, 0, width, height};
        AdjustWindowRect(&rect, kStyle, false);
        const WindowHandle window = CreateWindowExA(0, "ScreenTest", "Fretvault", kStyle, 0, 0, rect.Width(),
                                                    rect.Height(), kNoWindow, 0, kSystemModule, nullptr);
        KeepGlDriverModulesLoaded();
        return window;
    }
    // Takes what the screen said so far, so that a test sees only its own events.
    static void Drain() {
        Message message;
        while (PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        g_handled.clear();
    }
    static void PushWindowEvent(SDL_Window* window, uint8_t what, int32_t data1 = 0, int32_t data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(window);
        event.window.event = what;
        event.window.data1 = data1;
        event.window.data2 = data2;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    static void PushKey(SDL_Window* window, bool down, SDL_Keycode key) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = SDL_GetWindowID(window);
        event.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }

    std::unique_ptr<SdlDesktop> desktop_;
};

TEST_F(SdlDesktopTest, AWindowOfTheLayerIsAWindowOnTheScreen) {
    const WindowHandle window = MakeWindow(320, 200);
    ASSERT_NE(window, kNoWindow);
    auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
    ASSERT_NE(native, nullptr);
    const uint32_t id = SDL_GetWindowID(native);
    EXPECT_STREQ(SDL_GetWindowTitle(native), "Fretvault");
    int width = 0, height = 0;
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN, 0u) << "made hidden, as the layer's windows are";

    ShowWindow(window, SW_SHOW);
    EXPECT_EQ(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN, 0u);
    ShowWindow(window, SW_HIDE);
    EXPECT_NE(SDL_GetWindowFlags(native) & SDL_WINDOW_HIDDEN, 0u);

    Rect rect{0, 0, 400, 300};
    AdjustWindowRect(&rect, kStyle, false);
    MoveWindow(window, 10, 10, rect.Width(), rect.Height(), true);
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
    EXPECT_EQ(GetNativeWindow(window), nullptr);
}

TEST_F(SdlDesktopTest, WhatThePersonDoesOnTheScreenComesAsMessages) {
    const WindowHandle window = MakeWindow(320, 200);
    auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
    ASSERT_NE(native, nullptr);
    ShowWindow(window, SW_SHOW);
    Drain();

    PushKey(native, true, SDLK_ESCAPE);
    PushKey(native, false, SDLK_a);
    PushKey(native, true, SDLK_AUDIOMUTE);  // no virtual key of ours: dropped
    PushWindowEvent(native, SDL_WINDOWEVENT_SIZE_CHANGED, 500, 250);
    PushWindowEvent(native, SDL_WINDOWEVENT_FOCUS_LOST);
    Message message;
    std::vector<Message> taken;
    while (PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE)) taken.push_back(message);
    ASSERT_EQ(taken.size(), 3u);
    // Posted messages come before input.
    EXPECT_EQ(taken[0].message, WM_SIZE);
    EXPECT_EQ(taken[0].lParam, LParam{500 | (250 << 16)});
    EXPECT_EQ(taken[1].message, WM_KEYDOWN);
    EXPECT_EQ(taken[1].wParam, VK_ESCAPE);
    EXPECT_EQ(taken[2].message, WM_KEYUP);
    EXPECT_EQ(taken[2].wParam, WParam{'A'});
    Rect client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client, (Rect{0, 0, 500, 250}));
    // Activation is sent: the procedure had it inside the query.
    ASSERT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(g_handled[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(g_handled[0].wParam, 0u);

    // Closing: the default procedure destroys the window, screen and all.
    const uint32_t id = SDL_GetWindowID(native);
    PushWindowEvent(native, SDL_WINDOWEVENT_CLOSE);
    ASSERT_TRUE(PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CLOSE);
    EXPECT_EQ(message.window, window);
    DispatchMessageA(&message);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST_F(SdlDesktopTest, TheTitleReachesTheScreen) {
    const WindowHandle window = MakeWindow(64, 64);
    auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(SetWindowTextA(window, "Fretvault - Song (paused)"));
    EXPECT_STREQ(SDL_GetWindowTitle(native), "Fretvault - Song (paused)");
    WindowState state;
    ASSERT_TRUE(GetWindowState(window, &state));
    EXPECT_EQ(state.title, "Fretvault - Song (paused)");
    EXPECT_FALSE(SetWindowTextA(kNoWindow, "x"));
}

// A window the display took away: its owner hears a close, once, and stays a
// window of the layer; a GL device presenting into it draws nothing there.
TEST_F(SdlDesktopTest, AWindowTakenAwayIsClosedOnceAndNoLongerDrawnInto) {
    const WindowHandle window = MakeWindow(96, 48);
    auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
    ASSERT_NE(native, nullptr);
    ShowWindow(window, SW_SHOW);
    Drain();
    EXPECT_FALSE(SdlDesktop::IsLost(native));
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    choice.window = true;
    std::string error;
    auto d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &error));
    ASSERT_TRUE(d3d) << error;
    gpu::D3DPRESENT_PARAMETERS parameters;
    gpu::Ref<gpu::IDirect3DDevice9> device;
    ASSERT_EQ(
        d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, static_cast<gpu::HWND>(window),
                          gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
        gpu::D3D_OK);

    desktop_->WindowLost(native);
    desktop_->WindowLost(native);  // said twice by the display: one close
    EXPECT_TRUE(SdlDesktop::IsLost(native));
    Message message;
    std::vector<Message> taken;
    while (PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE)) taken.push_back(message);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].message, WM_CLOSE);
    EXPECT_EQ(taken[0].window, window);
    EXPECT_TRUE(IsWindow(window)) << "what the close does is the owner's to say";
    // The title no longer goes to a window that is not there.
    EXPECT_TRUE(SetWindowTextA(window, "Fretvault - after"));
    EXPECT_STRNE(SDL_GetWindowTitle(native), "Fretvault - after");
    // The frame is still made and presented; only the swap is left out.
    ASSERT_EQ(device->Clear(0, nullptr, gpu::D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), gpu::D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), gpu::D3D_OK);
    device.Reset();
    EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(SdlDesktopTest, OnlyTheScreensThreadPutsWindowsOnIt) {
    WindowHandle fromThread = kNoWindow;
    void* nativeOfThread = &fromThread;
    std::string error;
    bool secondDesktop = true;
    std::thread other([&] {
        fromThread = MakeWindow(64, 64);
        nativeOfThread = GetNativeWindow(fromThread);
        secondDesktop = SdlDesktop::Open(&error) != nullptr;
    });
    other.join();
    EXPECT_NE(fromThread, kNoWindow);
    EXPECT_EQ(nativeOfThread, nullptr);
    EXPECT_FALSE(secondDesktop);
    EXPECT_NE(error.find("already"), std::string::npos) << error;

    // Taken away, the desktop's windows leave the screen and stay in the layer.
    const WindowHandle window = MakeWindow(64, 64);
    const uint32_t id = SDL_GetWindowID(static_cast<SDL_Window*>(GetNativeWindow(window)));
    desktop_.reset();
    EXPECT_FALSE(HasNativeDesktop());
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(GetNativeWindow(window), nullptr);
    EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

TEST_F(SdlDesktopTest, AGlDeviceDrawsIntoTheWindowItIsGiven) {
    const WindowHandle window = MakeWindow(96, 48);
    auto* native = static_cast<SDL_Window*>(GetNativeWindow(window));
    ASSERT_NE(native, nullptr);
    gpu::DeviceChoice choice;
    choice.kind = gpu::DeviceKind::GL;
    choice.window = true;
    std::string error;
    auto d3d = gpu::Ref<gpu::IDirect3D9>::Adopt(gpu::OpenDirect3D(choice, &error));
    ASSERT_TRUE(d3d) << error;
    {
        gpu::D3DPRESENT_PARAMETERS parameters;  // windowed, no size: the client area's
        gpu::Ref<gpu::IDirect3DDevice9> device;
        ASSERT_EQ(d3d->CreateDevice(0, gpu::D3DDEVTYPE_HAL, static_cast<gpu::HWND>(window),
                                    gpu::D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, device.Out()),
                  gpu::D3D_OK);
        EXPECT_EQ(parameters.BackBufferWidth, 96u);
        EXPECT_EQ(parameters.BackBufferHeight, 48u);
        EXPECT_EQ(SDL_GL_GetCurrentWindow(), native);
        ASSERT_EQ(device->Clear(0, nullptr, gpu::D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), gpu::D3D_OK);
        // Read between the stretch into the window and the swap.
        EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), gpu::D3D_OK);
    }
    // With the device gone the context leaves the window to its owner.
    EXPECT_NE(SDL_GL_GetCurrentWindow(), native);
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
