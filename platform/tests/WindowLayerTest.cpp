// The headless window layer: classes, windows, the per-thread queue's order
// and filters, translation, dispatch and the desktop's injected events.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/window/Desktop.h"
#include "platform/window/ExecutionState.h"
#include "platform/window/Focus.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace win32;

// What the recording procedure saw, in order.
std::vector<Message> g_seen;
// WM_CREATE answer of the recording procedure.
LResult g_createAnswer = 0;

LResult Recording(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    g_seen.push_back(Message{window, message, wParam, lParam});
    if (message == WM_CREATE) return g_createAnswer;
    if (message == WM_DESTROY) return DestroyWindow(window) ? 1 : 0;  // re-entry is refused
    return static_cast<LResult>(message) + 1000;
}

const ModuleHandle kProgram = GetModuleHandleA(nullptr);

class WindowLayer : public testing::Test {
protected:
    void SetUp() override {
        ResetCurrentThread();
        g_seen.clear();
        g_createAnswer = 0;
    }
    void TearDown() override {
        ResetCurrentThread();
        UnregisterClassA("LayerTest", kProgram);
    }
    static WindowClassEx MakeClass(const char* name = "LayerTest") {
        WindowClassEx windowClass;
        windowClass.size = sizeof(WindowClassEx);
        windowClass.windowProcedure = &Recording;
        windowClass.instance = kProgram;
        windowClass.className = name;
        return windowClass;
    }
    WindowHandle Create(const char* title = "w") {
        return CreateWindowExA(0, "LayerTest", title, WS_OVERLAPPED, 0, 0, 100, 50, kNoWindow, 0,
                               kProgram, nullptr);
    }
    void SetUpClass() {
        const WindowClassEx windowClass = MakeClass();
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
    }
    // Every message the thread's queue hands out, in order, until it is empty.
    std::vector<uint32_t> Drain(WindowHandle filter = kNoWindow, uint32_t first = 0,
                                uint32_t last = 0) {
        std::vector<uint32_t> numbers;
        Message message;
        while (PeekMessageA(&message, filter, first, last, PM_REMOVE)) {
            numbers.push_back(message.message);
        }
        return numbers;
    }
};

TEST_F(WindowLayer, ClassRegistrationRefusesDuplicatesAndMalformedRecords) {
    const WindowClassEx good = MakeClass();
    const Atom atom = RegisterClassExA(&good);
    EXPECT_NE(atom, 0);
    const WindowClassEx otherCase = MakeClass("LAYERTEST");
    EXPECT_EQ(RegisterClassExA(&otherCase), 0);

    WindowClassEx wrongSize = MakeClass("Other");
    wrongSize.size = 48;
    WindowClassEx noProcedure = MakeClass("Other");
    noProcedure.windowProcedure = nullptr;
    WindowClassEx noName = MakeClass("");
    for (const WindowClassEx* bad : {&wrongSize, &noProcedure, &noName}) {
        EXPECT_EQ(RegisterClassExA(bad), 0);
    }
    EXPECT_EQ(RegisterClassExA(nullptr), 0);

    WindowClassEx copy;
    ASSERT_TRUE(GetClassInfoExA(kProgram, "layertest", &copy));
    EXPECT_STREQ(copy.className, "LayerTest");
    EXPECT_EQ(copy.windowProcedure, &Recording);
    EXPECT_FALSE(GetClassInfoExA(kSystemModule, "LayerTest", &copy));

    // A class with a live window stays.
    const WindowHandle window = Create();
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(UnregisterClassA("LayerTest", kProgram));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("LayerTest", kProgram));
    EXPECT_FALSE(UnregisterClassA("LayerTest", kProgram));
}

TEST_F(WindowLayer, ResourcesExistForTheProgramAndTheSystemsOwnIds) {
    struct Case {
        ModuleHandle module;
        uint32_t id;
        bool exists;
    };
    for (const Case& c :
         {Case{kProgram, 109, true}, Case{kProgram, 0, false},
          Case{kSystemModule, IDI_APPLICATION, true}, Case{kSystemModule, 109, false}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LoadIconA(c.module, c.id).IsNull(), !c.exists);
        EXPECT_EQ(LoadCursorA(c.module, c.id).IsNull(), !c.exists);
    }
    EXPECT_EQ(LoadIconA(kProgram, 109), (IconHandle{kProgram, 109}));
    EXPECT_NE(kProgram, kSystemModule);
    EXPECT_EQ(GetModuleHandleA("other.dll"), kSystemModule);
}

TEST_F(WindowLayer, CreationSendsCreateAndCanBeRefusedByTheProcedure) {
    SetUpClass();
    EXPECT_EQ(CreateWindowExA(0, "Missing", "", 0, 0, 0, 1, 1, kNoWindow, 0, kProgram, nullptr),
              kNoWindow);
    // The class belongs to the program's module, not to the system.
    EXPECT_EQ(
        CreateWindowExA(0, "LayerTest", "", 0, 0, 0, 1, 1, kNoWindow, 0, kSystemModule, nullptr),
        kNoWindow);

    int parameter = 0;
    const WindowHandle window = CreateWindowExA(7, "LayerTest", "Title", WS_CAPTION, 10, 20, 300,
                                                200, kNoWindow, 0, kProgram, &parameter);
    ASSERT_NE(window, kNoWindow);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_CREATE);
    EXPECT_EQ(g_seen[0].lParam, reinterpret_cast<LParam>(&parameter));
    WindowState state;
    ASSERT_TRUE(GetWindowState(window, &state));
    EXPECT_EQ(state.title, "Title");
    EXPECT_EQ(state.className, "LayerTest");
    EXPECT_EQ(state.extendedStyle, 7u);
    EXPECT_FALSE(state.visible);
    Rect rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect, (Rect{10, 20, 310, 220}));

    g_createAnswer = -1;
    EXPECT_EQ(Create(), kNoWindow);
    EXPECT_EQ(GetQueuedMessageCount(), 0u);
}

TEST_F(WindowLayer, DestroyingSendsDestroyOnceAndDropsTheWindowsMessages) {
    SetUpClass();
    const WindowHandle doomed = Create();
    const WindowHandle kept = Create();
    ASSERT_TRUE(PostMessageA(doomed, WM_USER, 1, 0));
    ASSERT_TRUE(PostMessageA(kept, WM_USER, 2, 0));
    ASSERT_TRUE(SimulateKeyPress(doomed, 'A'));
    g_seen.clear();

    EXPECT_TRUE(DestroyWindow(doomed));
    // The procedure tried to destroy the window again from WM_DESTROY: refused.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(doomed));
    EXPECT_FALSE(DestroyWindow(doomed));
    EXPECT_FALSE(PostMessageA(doomed, WM_USER, 0, 0));
    Message message;
    ASSERT_TRUE(PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.window, kept);
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE));
    // A new window never gets the old handle.
    EXPECT_NE(Create(), doomed);
}

TEST_F(WindowLayer, QueueHandsOutSentThenPostedThenQuitThenInput) {
    SetUpClass();
    const WindowHandle window = Create();
    g_seen.clear();
    ASSERT_TRUE(SimulateKeyPress(window, VK_SPACE));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(kNoWindow, WM_USER + 2, 0, 0));
    EXPECT_EQ(SimulateActivateApp(true), 1u);

    Message message;
    ASSERT_TRUE(PeekMessageA(&message, kNoWindow, 0, 0, PM_NOREMOVE));
    // The sent message went straight to the procedure inside the query.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(g_seen[0].wParam, 1u);
    EXPECT_EQ(message.message, WM_USER + 1);  // not removed

    ASSERT_TRUE(PeekMessageA(&message, kNoWindow, WM_QUIT, WM_QUIT, PM_NOREMOVE));
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_EQ(message.window, kNoWindow);
    EXPECT_EQ(Drain(),
              (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_KEYDOWN, WM_KEYUP}));
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(WindowLayer, FiltersSelectByWindowAndRange) {
    SetUpClass();
    const WindowHandle first = Create();
    const WindowHandle second = Create();
    struct Case {
        const char* name;
        WindowHandle filter;
        uint32_t firstMessage, lastMessage;
        std::vector<uint32_t> taken;
    };
    const Case cases[] = {
        {"all", kNoWindow, 0, 0, {WM_USER, WM_USER + 5, WM_USER + 9, WM_QUIT}},
        {"one window, never quit", second, 0, 0, {WM_USER + 5}},
        {"range", kNoWindow, WM_USER + 1, WM_USER + 9, {WM_USER + 5, WM_USER + 9}},
        {"range holding quit", kNoWindow, WM_QUIT, WM_USER, {WM_USER, WM_QUIT}},
        {"unknown window", static_cast<WindowHandle>(0xFFFFFF), 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostMessageA(first, WM_USER, 0, 0);
        PostMessageA(second, WM_USER + 5, 0, 0);
        PostMessageA(kNoWindow, WM_USER + 9, 0, 0);
        PostQuitMessage(0);
        EXPECT_EQ(Drain(c.filter, c.firstMessage, c.lastMessage), c.taken);
        Drain();
    }
}

TEST_F(WindowLayer, TranslationTurnsKeysWithCharactersIntoCharMessages) {
    SetUpClass();
    const WindowHandle window = Create();
    struct Case {
        uint32_t key;
        uint32_t character;  // 0: none
    };
    for (const Case& c :
         {Case{VK_ESCAPE, 27}, Case{VK_RETURN, 13}, Case{VK_SPACE, ' '}, Case{'Q', 'q'},
          Case{'7', '7'}, Case{0x70 /* F1 */, 0}, Case{0x10 /* shift */, 0}}) {
        SCOPED_TRACE(c.key);
        const Message down{window, WM_KEYDOWN, c.key, 1};
        EXPECT_EQ(TranslateMessage(&down), c.character != 0);
        Message message;
        if (c.character == 0) {
            EXPECT_FALSE(PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE));
            continue;
        }
        ASSERT_TRUE(PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, WM_CHAR);
        EXPECT_EQ(message.window, window);
        EXPECT_EQ(message.wParam, c.character);
    }
    const Message up{window, WM_KEYUP, VK_ESCAPE, 1};
    EXPECT_FALSE(TranslateMessage(&up));
}

TEST_F(WindowLayer, DispatchCallsTheProcedureOfTheMessagesWindowOnly) {
    SetUpClass();
    const WindowHandle window = Create();
    g_seen.clear();
    const Message message{window, WM_USER, 4, 5};
    EXPECT_EQ(DispatchMessageA(&message), static_cast<LResult>(WM_USER) + 1000);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].wParam, 4u);
    EXPECT_EQ(g_seen[0].lParam, 5);

    const Message threadMessage{kNoWindow, WM_USER, 0, 0};
    EXPECT_EQ(DispatchMessageA(&threadMessage), 0);
    LResult fromOtherThread = -1;
    std::thread([&] { fromOtherThread = DispatchMessageA(&message); }).join();
    EXPECT_EQ(fromOtherThread, 0);
    EXPECT_EQ(g_seen.size(), 1u);
}

TEST_F(WindowLayer, DefaultProcedureClosesByDestroying) {
    WindowClassEx windowClass = MakeClass();
    windowClass.windowProcedure = &DefWindowProcA;
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    const WindowHandle window = Create();
    ASSERT_NE(window, kNoWindow);
    EXPECT_EQ(DefWindowProcA(window, WM_USER, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowLayer, PostsFromOtherThreadsWakeAWaitingGetMessage) {
    SetUpClass();
    const WindowHandle window = Create();
    // The posts land before or while the main thread waits: either way it
    // wakes and takes them in order.
    std::thread poster([window] {
        PostMessageA(window, WM_USER, 1, 0);
        PostMessageA(window, WM_USER, 2, 0);
    });
    Message message;
    EXPECT_EQ(GetMessageA(&message, kNoWindow, 0, 0), 1);
    EXPECT_EQ(message.wParam, 1u);
    EXPECT_EQ(GetMessageA(&message, window, 0, 0), 1);
    EXPECT_EQ(message.wParam, 2u);
    poster.join();

    PostQuitMessage(9);
    EXPECT_EQ(GetMessageA(&message, kNoWindow, 0, 0), 0);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 9u);
    EXPECT_EQ(GetMessageA(&message, static_cast<WindowHandle>(0xFFFFFF), 0, 0), -1);
    EXPECT_EQ(GetMessageA(nullptr, kNoWindow, 0, 0), -1);
}

TEST_F(WindowLayer, PlacementShowAndUpdateAreRecorded) {
    SetUpClass();
    const WindowHandle window = CreateWindowExA(0, "LayerTest", "", WS_CAPTION | WS_SYSMENU, 0, 0,
                                                200, 100, kNoWindow, 0, kProgram, nullptr);
    EXPECT_FALSE(ShowWindow(window, SW_SHOWNORMAL));
    EXPECT_TRUE(ShowWindow(window, SW_HIDE));
    EXPECT_TRUE(UpdateWindow(window));
    const int32_t frameWidth = 2 * kFixedFrameWidth;
    const int32_t frameHeight = 2 * kFixedFrameWidth + kCaptionHeight;
    ASSERT_TRUE(MoveWindow(window, 5, 6, 200 + frameWidth, 100 + frameHeight, true));
    WindowState state;
    ASSERT_TRUE(GetWindowState(window, &state));
    EXPECT_FALSE(state.visible);
    EXPECT_EQ(state.lastShowCommand, SW_HIDE);
    EXPECT_EQ(state.updateCount, 1u);
    EXPECT_EQ(state.moveCount, 1u);
    Rect rect;
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect, (Rect{5, 6, 205 + frameWidth, 106 + frameHeight}));
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect, (Rect{0, 0, 200, 100}));

    const WindowHandle stale = static_cast<WindowHandle>(0xFFFFFF);
    EXPECT_FALSE(ShowWindow(stale, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(stale));
    EXPECT_FALSE(MoveWindow(stale, 0, 0, 1, 1, false));
    EXPECT_FALSE(GetClientRect(stale, &rect));
}

TEST_F(WindowLayer, TheShownWindowTakesTheKeyboardUntilTheProgramGoesToTheBackground) {
    SetUpClass();
    const WindowHandle first = Create("first");
    const WindowHandle second = Create("second");
    EXPECT_EQ(GetFocus(), kNoWindow);
    ShowWindow(first, SW_SHOWNORMAL);
    ShowWindow(second, SW_SHOWNORMAL);
    EXPECT_EQ(GetFocus(), first);
    EXPECT_EQ(SetFocus(second), first);
    EXPECT_EQ(SimulateActivateApp(false), 2u);
    EXPECT_EQ(GetFocus(), kNoWindow);
    SimulateActivateApp(true);
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(SetFocus(static_cast<WindowHandle>(0xFFFFFF)), kNoWindow);
    EXPECT_EQ(GetFocus(), second);
    ShowWindow(second, SW_HIDE);
    EXPECT_EQ(GetFocus(), kNoWindow);
    SetFocus(first);
    ASSERT_TRUE(DestroyWindow(first));
    EXPECT_EQ(GetFocus(), kNoWindow);
}

TEST_F(WindowLayer, AdjustWindowRectAddsTheFrameOfTheStyle) {
    struct Case {
        const char* name;
        uint32_t style;
        bool menu;
        Rect expected;
    };
    const int32_t f = kFixedFrameWidth;
    const int32_t s = kSizingFrameWidth;
    const Case cases[] = {
        {"no frame", WS_OVERLAPPED, false, {10, 20, 110, 70}},
        {"border", WS_BORDER, false, {9, 19, 111, 71}},
        {"caption, menu box, minimise",
         0x00CA0000,
         false,
         {10 - f, 20 - f - kCaptionHeight, 110 + f, 70 + f}},
        {"sizing frame and menu",
         WS_CAPTION | WS_THICKFRAME,
         true,
         {10 - s, 20 - s - kCaptionHeight - kMenuHeight, 110 + s, 70 + s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rect rect{10, 20, 110, 70};
        ASSERT_TRUE(AdjustWindowRect(&rect, c.style, c.menu));
        EXPECT_EQ(rect, c.expected);
    }
    EXPECT_FALSE(AdjustWindowRect(nullptr, 0, false));
}

TEST_F(WindowLayer, ExecutionStateIsRecordedPerThread) {
    EXPECT_EQ(GetExecutionStateRecord().callCount, 0u);
    EXPECT_EQ(SetThreadExecutionState(ES_DISPLAY_REQUIRED), ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_DISPLAY_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    const ExecutionStateRecord record = GetExecutionStateRecord();
    EXPECT_EQ(record.callCount, 3u);
    EXPECT_EQ(record.lastFlags, ES_DISPLAY_REQUIRED);
    EXPECT_EQ(record.continuousFlags, ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    uint32_t otherThreadCalls = 1;
    std::thread([&] { otherThreadCalls = GetExecutionStateRecord().callCount; }).join();
    EXPECT_EQ(otherThreadCalls, 0u);
    ResetCurrentThread();
    EXPECT_EQ(GetExecutionStateRecord().callCount, 0u);
}

TEST_F(WindowLayer, AThreadsWindowsEndWithIt) {
    SetUpClass();
    WindowHandle window = kNoWindow;
    std::thread([&] { window = Create(); }).join();
    ASSERT_NE(window, kNoWindow);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    EXPECT_TRUE(UnregisterClassA("LayerTest", kProgram));
}

}  // namespace
