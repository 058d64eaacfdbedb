// The application's window service: how the application sets it up, and how
// activation and the window's quit message reach the application.
#include <gtest/gtest.h>

#include "Application/Win32/startup/MainService_Win32.h"
#include "platform/window/Desktop.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tov/Platform/Win32PlatformService.h"

namespace {

using tov::Win32PlatformService;

// Steps the application's service manager by hand, one RunOnce at a time, and checks what each
// pass makes visible. The first pass creates the window and the second initialises; after that,
// activation changes and the quit message each take effect in the pass that follows them. The
// thread's window state is reset before and after, so nothing carries over between tests.
TEST(ApplicationWindow, FocusAndQuitReachTheApplication) {
    win32::ResetCurrentThread();
    tov::SmartPointer<MainService> application(new MainService_Win32());
    tov::ServiceManager* manager = application->GetServiceManager();
    ASSERT_TRUE(application->Init(win32::GetModuleHandleA(nullptr), {}, 0, nullptr));
    Win32PlatformService* platform = manager->GetSystemServiceAs<Win32PlatformService>();
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(manager->FindServiceRecord(Win32PlatformService::kClassID)->priority, 6500);

    manager->RunOnce();  // pre-initialise: the window exists
    const win32::WindowHandle window = platform->GetWindow();
    win32::WindowState state;
    ASSERT_TRUE(win32::GetWindowState(window, &state));
    EXPECT_EQ(state.title, "Fretvault");
    EXPECT_EQ(state.className, "Fretvault");
    EXPECT_EQ(state.lastShowCommand, win32::SW_SHOWNORMAL);
    win32::WindowClassEx windowClass;
    ASSERT_TRUE(
        win32::GetClassInfoExA(win32::GetModuleHandleA(nullptr), "Fretvault", &windowClass));
    EXPECT_EQ(windowClass.icon.resourceId, 109u);
    EXPECT_EQ(windowClass.smallIcon.resourceId, 109u);
    manager->RunOnce();  // initialise
    EXPECT_TRUE(application->HasFocus());

    // The simulated change alone is not enough: the application's focus is read only after another
    // pass of the manager.
    win32::SimulateActivateApp(false);
    manager->RunOnce();
    EXPECT_FALSE(application->HasFocus());
    win32::SimulateActivateApp(true);
    manager->RunOnce();
    EXPECT_TRUE(application->HasFocus());

    win32::PostQuitMessage(0);
    // One pass only moves the manager to shutting down; the Run below carries it on to done.
    manager->RunOnce();
    EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
    manager->Run();
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    EXPECT_FALSE(manager->HasFailure());
    application->Shutdown();
    win32::ResetCurrentThread();
}

}  // namespace
