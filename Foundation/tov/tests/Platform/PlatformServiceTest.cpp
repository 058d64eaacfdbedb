// The platform window service over the headless window layer: class and
// window set-up, the tick's cases, the default procedure, and how quit,
// activation and Escape reach the application and the service manager.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/window/Desktop.h"
#include "platform/window/ExecutionState.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"

namespace {

using tov::SmartPointer;
using tov::Win32PlatformService;
using Events = std::vector<std::string>;

// Drives the platform service against a simulated window layer whose windows, message queue and
// execution state the tests can inspect. Messages are posted or simulated, a tick takes one out,
// and the effect shows as events in RecordingApplication, as calls of the window procedure or as a
// change of the manager's state. Tests that use Ready make the window without running a frame and
// then call the service directly. Others go through the manager's frames, where the first
// pre-initialises, the second initialises and ticks follow. Queue and window classes outlive a
// fixture, so SetUp and TearDown clear them.
constexpr const char* kClassName = "PlatformServiceTest";
// A null name asks for the module of the running program. Class registration, lookup and removal
// have to use this same handle to find each other.
const win32::ModuleHandle kProgram = win32::GetModuleHandleA(nullptr);

class RecordingApplication : public tov::IPlatformApplication {
public:
    void HandleFocus(bool active) override { events.push_back(active ? "focus:on" : "focus:off"); }
    // The event is recorded before the manager is told to shut down. With no manager set, the
    // event is all that happens.
    void RequestQuit() override {
        events.push_back("quit");
        if (manager != nullptr) manager->Shutdown(0);
    }
    Events events;
    tov::ServiceManager* manager = nullptr;
};

// Never pauses between frames. A run that never ends is a fault: it stops the
// test program rather than hang it.
class FrameManager : public tov::ServiceManager {
public:
    static constexpr int kRunawayFrames = 1000;

    void RunOnce() override {
        // The count covers the manager's whole life and not a single Run: 1000 frames pass and the
        // next one aborts.
        if (++m_frames > kRunawayFrames) {
            std::fprintf(stderr, "runaway frame loop\n");
            std::abort();
        }
        ServiceManager::RunOnce();
    }

protected:
    void SystemSleep(uint32_t) override {}

private:
    int m_frames = 0;
};

// Messages that reached the application's own window procedure.
std::vector<uint32_t> g_procedureMessages;

// Hands messages on to the system default and not to the service's DefaultWindowProcedure, so
// Escape and activation are not turned into posts while this procedure is in use. A window
// procedure has no parameter for test data, hence the global record.
win32::LResult OwnProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                            win32::LParam lParam) {
    g_procedureMessages.push_back(message);
    return win32::DefWindowProcA(window, message, wParam, lParam);
}

class PlatformService : public testing::Test {
protected:
    void SetUp() override {
        win32::ResetCurrentThread();
        g_procedureMessages.clear();
        service->SetTitle("Fretvault");
        service->SetClassName(kClassName);
        service->SetApplication(&application);
        application.manager = manager.Get();
    }
    void TearDown() override {
        // Win32 refuses to unregister a class that still has a window, so the thread is reset
        // first.
        win32::ResetCurrentThread();
        // The result is ignored, because some tests end without the class being registered.
        win32::UnregisterClassA(kClassName, kProgram);
    }
    // Registered with the manager, class and window made, no frame run.
    void Ready() {
        ASSERT_EQ(manager->RegisterSystemServiceDefault(Win32PlatformService::kClassID, service),
                  2);
        // Called directly, so the window exists although the manager has run no frame.
        ASSERT_EQ(service->OnPreInit(), tov::kPreInitSucceeded);
        window = service->GetWindow();
        ASSERT_NE(window, win32::kNoWindow);
    }
    Events TakeEvents() {
        Events taken;
        taken.swap(application.events);
        return taken;
    }
    uint32_t MoveCount() const {
        win32::WindowState state;
        // The ASSERT macros return without a value and so cannot be used in a function that
        // returns one.
        EXPECT_TRUE(win32::GetWindowState(window, &state));
        return state.moveCount;
    }

    SmartPointer<FrameManager> manager{new FrameManager()};
    SmartPointer<Win32PlatformService> service{
        new Win32PlatformService(kProgram, 0, 0, win32::SW_SHOWNORMAL)};
    RecordingApplication application;
    win32::WindowHandle window = win32::kNoWindow;
};

TEST_F(PlatformService, ConstructionSetsPriorityAndDefaults) {
    SmartPointer<Win32PlatformService> fresh(new Win32PlatformService(kProgram, 7, 8, 3));
    EXPECT_EQ(fresh->GetPriority(), 6500);
    EXPECT_STREQ(fresh->GetDisplayName(), "Win32PlatformService");
    EXPECT_EQ(fresh->GetStartArgument1(), 7);
    EXPECT_EQ(fresh->GetStartArgument2(), 8);
    EXPECT_EQ(fresh->GetWindow(), win32::kNoWindow);
    EXPECT_FALSE(fresh->IsMovePending());
    // Initialisation and shutdown have nothing to wait for, even when no window was ever made.
    EXPECT_EQ(fresh->OnInit(), tov::kStepComplete);
    EXPECT_EQ(fresh->OnShutdown(), tov::kStepComplete);
}

TEST_F(PlatformService, PreInitRegistersTheClassAndShowsACaptionedWindow) {
    // Must come before Ready, because the icons are read when the class is registered.
    service->SetIcons(109, 0);
    Ready();
    win32::WindowClassEx windowClass;
    ASSERT_TRUE(win32::GetClassInfoExA(kProgram, kClassName, &windowClass));
    EXPECT_EQ(windowClass.style, win32::CS_HREDRAW | win32::CS_VREDRAW);
    EXPECT_EQ(windowClass.windowProcedure, &Win32PlatformService::DefaultWindowProcedure);
    EXPECT_EQ(windowClass.icon, (win32::IconHandle{kProgram, 109}));
    EXPECT_EQ(windowClass.smallIcon, (win32::IconHandle{kProgram, 109}));
    EXPECT_EQ(windowClass.cursor, win32::LoadCursorA(win32::kSystemModule, win32::IDC_ARROW));
    // Win32 takes a system colour as a background brush in the form of its index plus one, so that
    // 0 can mean no brush.
    EXPECT_EQ(windowClass.background, win32::COLOR_WINDOW + 1);

    win32::WindowState state;
    ASSERT_TRUE(win32::GetWindowState(window, &state));
    EXPECT_EQ(state.title, "Fretvault");
    EXPECT_EQ(state.style, Win32PlatformService::kWindowStyle);
    EXPECT_TRUE(state.visible);
    EXPECT_EQ(state.lastShowCommand, win32::SW_SHOWNORMAL);
    EXPECT_EQ(state.updateCount, 1u);
    win32::Rect rect;
    ASSERT_TRUE(win32::GetClientRect(window, &rect));
    // The default size is that of the client area; caption and borders lie outside it.
    EXPECT_EQ(rect, (win32::Rect{0, 0, 1024, 768}));
    ASSERT_TRUE(win32::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
}

TEST_F(PlatformService, IconsFallBackToTheLargeOneAndThenToTheSystemIcon) {
    struct Case {
        uint32_t large, small;
        win32::IconHandle expectedLarge, expectedSmall;
    };
    const win32::IconHandle system{win32::kSystemModule, win32::IDI_APPLICATION};
    // The fallback runs one way. With 109 and 0 the small icon borrows 109, but with 0 and 110 the
    // large icon becomes the system icon and does not borrow 110.
    const Case cases[] = {
        {0, 0, system, system},
        {109, 0, {kProgram, 109}, {kProgram, 109}},
        {109, 110, {kProgram, 109}, {kProgram, 110}},
        {0, 110, system, {kProgram, 110}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.large << "/" << c.small);
        service->SetIcons(c.large, c.small);
        ASSERT_NE(service->RegisterWindowClass(kProgram), 0);
        win32::WindowClassEx windowClass;
        ASSERT_TRUE(win32::GetClassInfoExA(kProgram, kClassName, &windowClass));
        EXPECT_EQ(windowClass.icon, c.expectedLarge);
        EXPECT_EQ(windowClass.smallIcon, c.expectedSmall);
        // A class name can be registered only once at a time, so the next case would fail without
        // this.
        ASSERT_TRUE(win32::UnregisterClassA(kClassName, kProgram));
    }
}

TEST_F(PlatformService, AWindowThatCannotBeCreatedFailsThePreInitAndStopsTheProgram) {
    // No class name: the registration is refused, so the creation fails too.
    service->SetClassName("");
    ASSERT_EQ(manager->RegisterSystemServiceDefault(Win32PlatformService::kClassID, service), 2);
    EXPECT_EQ(service->RegisterWindowClass(kProgram), 0);
    EXPECT_EQ(service->CreateMainWindow(kProgram, win32::SW_SHOWNORMAL), 0);
    // The first frame runs the pre-initialisation. Its failure is kept by the manager and sends it
    // into shutdown at once, without an application asking for it.
    manager->RunOnce();
    EXPECT_TRUE(manager->HasFailure());
    EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
}

// One tick over a window made by PreInit; each case prepares the queue.
TEST_F(PlatformService, TickHandlesAtMostOneMessageAndAnswersByItsKind) {
    struct Case {
        const char* name;
        std::function<void(win32::WindowHandle)> arrange;
        int32_t answer;
        Events events;
        std::vector<uint32_t> procedureMessages;
        // Read after the tick, so it also counts messages that the tick itself has added.
        uint32_t left;  // messages still queued after the tick
    };
    // In the key case the press queues WM_KEYDOWN and WM_KEYUP. The tick takes the first, and
    // translating it adds a WM_CHAR, which leaves two in the queue. Only WM_KEYDOWN has reached
    // the procedure by then.
    const Case cases[] = {
        {"nothing", [](win32::WindowHandle) {}, tov::kStepPending, {}, {}, 0},
        {"quit",
         [](win32::WindowHandle) { win32::PostQuitMessage(0); },
         tov::kStepComplete,
         {"quit"},
         {},
         0},
        {"activated",
         [](win32::WindowHandle w) {
             win32::PostMessageA(w, Win32PlatformService::kActivatedMessage, 0, 0);
         },
         tov::kStepPending,
         {"focus:on"},
         {},
         0},
        {"deactivated",
         [](win32::WindowHandle w) {
             win32::PostMessageA(w, Win32PlatformService::kDeactivatedMessage, 0, 0);
         },
         tov::kStepPending,
         {"focus:off"},
         {},
         0},
        {"other messages go to the procedure",
         [](win32::WindowHandle w) { win32::PostMessageA(w, win32::WM_USER, 0, 0); },
         tov::kStepPending,
         {},
         {win32::WM_USER},
         0},
        {"a key is translated before dispatch",
         [](win32::WindowHandle w) { win32::SimulateKeyPress(w, 'A'); },
         tov::kStepPending,
         {},
         {win32::WM_KEYDOWN},
         2 /* WM_CHAR, WM_KEYUP */},
        {"one per frame",
         [](win32::WindowHandle w) {
             win32::PostMessageA(w, win32::WM_USER, 0, 0);
             // Win32 reports a quit request only once no posted message is waiting, so WM_USER
             // comes out first whatever the order of these two calls.
             win32::PostQuitMessage(0);
         },
         tov::kStepPending,
         {},
         {win32::WM_USER},
         0 /* the quit request is not counted */},
    };
    // The class is registered with the procedure during Ready, so it has to be set beforehand.
    service->SetWindowProcedure(&OwnProcedure);
    Ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win32::Message drop;
        // Takes out what earlier cases left, such as the WM_CHAR and WM_KEYUP of the key case. The
        // messages are dropped without being dispatched, so they do not show up in the procedure's
        // record.
        while (win32::PeekMessageA(&drop, win32::kNoWindow, 0, 0, win32::PM_REMOVE)) {
        }
        g_procedureMessages.clear();
        // Set again for each case, so that a cleared flag can only come from this case's tick.
        manager->SetDeactivated(true);
        // One window serves the whole table, so moves and execution-state calls are compared with
        // their counts before the tick and not with fixed numbers.
        const uint32_t movesBefore = MoveCount();
        const uint32_t awakeCalls = win32::GetExecutionStateRecord().callCount;

        c.arrange(window);
        EXPECT_EQ(service->OnTick(), c.answer);
        EXPECT_EQ(TakeEvents(), c.events);
        EXPECT_EQ(g_procedureMessages, c.procedureMessages);
        EXPECT_EQ(win32::GetQueuedMessageCount(), c.left);
        // Only the activation clears the manager's deactivated flag.
        EXPECT_EQ(manager->IsDeactivated(), c.events != Events{"focus:on"});
        // The display is kept awake every frame; nothing moves without a setter.
        EXPECT_EQ(win32::GetExecutionStateRecord().callCount, awakeCalls + 1);
        EXPECT_EQ(win32::GetExecutionStateRecord().lastFlags, win32::ES_DISPLAY_REQUIRED);
        EXPECT_EQ(MoveCount(), movesBefore);
        // The window outlives even the quit case: ending the service's ticks does not destroy it.
        EXPECT_TRUE(win32::IsWindow(window));
    }
}

TEST_F(PlatformService, ASizeChangeMovesTheWindowOnceOnTheNextTick) {
    Ready();
    service->SetX(40);
    service->SetY(30);
    service->SetWidth(1280);
    service->SetHeight(720);
    EXPECT_TRUE(service->IsMovePending());
    // The setters only note the change. Four of them lead to one move in the next tick, so the
    // window never passes through half-changed positions.
    EXPECT_EQ(MoveCount(), 0u);

    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_FALSE(service->IsMovePending());
    EXPECT_EQ(MoveCount(), 1u);
    win32::Rect rect;
    ASSERT_TRUE(win32::GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 40);
    EXPECT_EQ(rect.top, 30);
    ASSERT_TRUE(win32::GetClientRect(window, &rect));
    // Width and height are those of the client area, while x and y place the outer window, so the
    // two are read from different rectangles.
    EXPECT_EQ(rect, (win32::Rect{0, 0, 1280, 720}));

    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    // The first tick cleared the pending move, so a further tick leaves the window alone.
    EXPECT_EQ(MoveCount(), 1u);
}

TEST_F(PlatformService, TwoActivationChangesInOneFrameAreHandledInTwoFrames) {
    Ready();
    // Both changes reach the service's own window procedure at once, and it posts one message for
    // each. A tick takes a single message, so the application hears of them in their order over
    // two ticks, and the third tick finds nothing.
    EXPECT_EQ(win32::SimulateActivateApp(false), 1u);
    EXPECT_EQ(win32::SimulateActivateApp(true), 1u);
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_EQ(TakeEvents(), Events{"focus:off"});
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_EQ(TakeEvents(), Events{"focus:on"});
    EXPECT_EQ(service->OnTick(), tov::kStepPending);
    EXPECT_EQ(TakeEvents(), Events{});
}

TEST_F(PlatformService, DefaultProcedureTurnsEscapeDestroyAndActivationIntoPosts) {
    Ready();
    struct Case {
        const char* name;
        uint32_t message;
        win32::WParam wParam;
        std::vector<uint32_t> posted;  // WM_QUIT stands for the quit request
    };
    // Only the low byte of the character is compared: 0x100 | 27 is 0x11B, whose low byte is 27
    // again. Escape merely posts WM_DESTROY, and handling WM_DESTROY merely requests the quit, so
    // reaching the quit message takes a further step through the queue.
    const Case cases[] = {
        {"Escape", win32::WM_CHAR, 27, {win32::WM_DESTROY}},
        {"Escape by its low byte", win32::WM_CHAR, 0x100 | 27, {win32::WM_DESTROY}},
        {"another character", win32::WM_CHAR, 'a', {}},
        {"destroy", win32::WM_DESTROY, 0, {win32::WM_QUIT}},
        {"activated", win32::WM_ACTIVATEAPP, 1, {Win32PlatformService::kActivatedMessage}},
        {"deactivated", win32::WM_ACTIVATEAPP, 0, {Win32PlatformService::kDeactivatedMessage}},
        {"anything else", win32::WM_USER, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called directly and not by dispatching, so what the loop below finds in the queue was
        // posted by the procedure itself.
        EXPECT_EQ(Win32PlatformService::DefaultWindowProcedure(window, c.message, c.wParam, 0), 0);
        std::vector<uint32_t> posted;
        win32::Message message;
        while (win32::PeekMessageA(&message, win32::kNoWindow, 0, 0, win32::PM_REMOVE)) {
            // A quit request belongs to the thread and not to a window, so its window handle is
            // not compared.
            if (message.message != win32::WM_QUIT) {
                EXPECT_EQ(message.window, window);
            }
            posted.push_back(message.message);
        }
        EXPECT_EQ(posted, c.posted);
        // Holds for the Escape and destroy cases too, since neither calls for the window's actual
        // destruction.
        EXPECT_TRUE(win32::IsWindow(window));
    }
}

// Through the manager's frames: the service is never ticked again after the
// quit message, and the program shuts down.
TEST_F(PlatformService, QuitMessageEndsTheServicesTicksAndShutsTheProgramDown) {
    for (bool withApplication : {true, false}) {
        SCOPED_TRACE(withApplication);
        // Each round runs its manager through to the end, so it gets a manager and a service of
        // its own in place of the fixture's.
        SmartPointer<FrameManager> frames(new FrameManager());
        SmartPointer<Win32PlatformService> pump(
            new Win32PlatformService(kProgram, 0, 0, win32::SW_SHOWNORMAL));
        pump->SetClassName(kClassName);
        // RequestQuit has to shut down this round's manager and not the one that SetUp stored.
        application.manager = frames.Get();
        pump->SetApplication(withApplication ? &application : nullptr);
        ASSERT_EQ(frames->RegisterSystemServiceDefault(Win32PlatformService::kClassID, pump), 2);
        frames->RunOnce();  // pre-initialise
        frames->RunOnce();  // initialise
        frames->RunOnce();  // first tick
        const uint32_t awakeCalls = win32::GetExecutionStateRecord().callCount;
        // Three frames but one call: the display is kept awake by ticks, and only the third frame
        // had one.
        EXPECT_EQ(awakeCalls, 1u);

        win32::PostQuitMessage(0);
        frames->RunOnce();
        EXPECT_EQ(TakeEvents(), withApplication ? Events{"quit"} : Events{});
        // Reached in both rounds. Without an application no event is recorded, and the program
        // still has to stop.
        EXPECT_EQ(frames->GetState(), tov::kManagerShuttingDown);
        EXPECT_FALSE(frames->HasFailure());
        frames->Run();
        EXPECT_EQ(frames->GetState(), tov::kManagerDone);
        // The one additional call belongs to the tick that took the quit message. The shutdown
        // frames run afterwards add none.
        EXPECT_EQ(win32::GetExecutionStateRecord().callCount, awakeCalls + 1);
        // The next round expects the call count to start from zero and registers the same class
        // name again, so both are cleared here.
        win32::ResetCurrentThread();
        ASSERT_TRUE(win32::UnregisterClassA(kClassName, kProgram));
    }
}

TEST_F(PlatformService, EscapeShutsTheProgramDownWithoutDestroyingTheWindow) {
    ASSERT_EQ(manager->RegisterSystemServiceDefault(Win32PlatformService::kClassID, service), 2);
    manager->RunOnce();  // pre-initialise: the window exists from here on
    window = service->GetWindow();
    // The key is queued before the service is initialised and waits there, as the initialising
    // frame takes no message. The next four frames take the key down, the character, the destroy
    // request and the quit message. The key-up is not among them, because the posted messages and
    // the quit request come before it.
    ASSERT_TRUE(win32::SimulateKeyPress(window, win32::VK_ESCAPE));
    manager->RunOnce();  // initialise
    // Key down (translated to Escape), the character, the destroy request.
    for (int frame = 0; frame < 3; ++frame) {
        manager->RunOnce();
        EXPECT_EQ(manager->GetState(), tov::kManagerRunning) << frame;
    }
    manager->RunOnce();  // the quit message
    EXPECT_EQ(TakeEvents(), Events{"quit"});
    EXPECT_EQ(manager->GetState(), tov::kManagerShuttingDown);
    // Runs the remaining shutdown frames until the manager is done.
    manager->Run();
    EXPECT_EQ(manager->GetState(), tov::kManagerDone);
    // WM_DESTROY arrived here as an ordinary posted message, with no call that destroys the
    // window, so the window still exists after the shutdown.
    EXPECT_TRUE(win32::IsWindow(window));
}

}  // namespace
