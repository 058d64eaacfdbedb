// What a screen desktop reports of the keyboard, the typed text and the
// pointer, as the window layer turns it into messages and keyboard state;
// the characters of keys made by the message loop; the cursor handed on to
// the screen. A recording desktop stands in for the screen's.
#include <gtest/gtest.h>

#include <iterator>
#include <thread>
#include <vector>

#include "platform/window/Focus.h"
#include "platform/window/Keyboard.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/NativeDesktop.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace win32;

// Answers 0 to whatever it is sent. The tests look at queued messages and at keyboard and cursor
// state, so the window's own procedure has nothing to add.
LResult Quiet(WindowHandle, uint32_t, WParam, LParam) { return 0; }

// Gives every window a screen window (its own address) and records the
// cursor calls that reach it.
class RecordingDesktop final : public NativeDesktop {
public:
    // Only a non-null answer matters: the text test requires GetNativeWindow to be set before it
    // sends keys. Windows share this one pointer, so the desktop cannot tell them apart.
    void* Create(WindowHandle, const char*, int32_t, int32_t, uint32_t) override { return this; }
    void Destroy(void*) override {}
    void Show(void*, bool) override {}
    void Resize(void*, int32_t, int32_t) override {}
    void SetTitle(void*, const char*) override {}
    void Pump() override {}
    void ShowCursor(bool shown) override { shows.push_back(shown); }
    void SetCursor(uint32_t systemCursor) override { cursors.push_back(systemCursor); }

    // Both lists keep the order of the calls and are compared whole, so one call too many fails a
    // test just as a missing one does.
    std::vector<bool> shows;
    std::vector<uint32_t> cursors;
};

class DesktopInput : public testing::Test {
protected:
    // Keyboard and cursor state live outside the fixture object, so they are cleared here as well
    // as in TearDown. A test then starts with no key held, Caps Lock off and the cursor count at
    // 0, whatever ran before it.
    void SetUp() override {
        ResetCurrentThread();
        ResetKeyboardState();
        ResetCursorState();
        WindowClassEx windowClass;
        windowClass.size = sizeof(WindowClassEx);
        windowClass.windowProcedure = &Quiet;
        windowClass.className = "DesktopInputTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
    }
    void TearDown() override {
        // Runs for tests that installed no desktop too. It has to happen here, because the desktop
        // member is destroyed with the fixture soon after TearDown.
        SetNativeDesktop(nullptr);
        ResetCurrentThread();
        ResetKeyboardState();
        ResetCursorState();
        // Each SetUp registers this name again and insists on success, so the name has to be given
        // back after every test.
        UnregisterClassA("DesktopInputTest", kSystemModule);
    }
    static WindowHandle Create() {
        return CreateWindowExA(0, "DesktopInputTest", "w", WS_OVERLAPPED, 0, 0, 100, 50, kNoWindow, 0,
                               kSystemModule, nullptr);
    }
    // What the thread's queue hands out, translated as the program's message
    // loop translates it, until it is empty.
    static std::vector<Message> Pump() {
        std::vector<Message> taken;
        Message message;
        // No window and the range 0 to 0 mean no filter. TranslateMessage puts the character it
        // makes into the same queue, so a later turn of this loop picks it up and it stands after
        // its key in the result.
        while (PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE)) {
            taken.push_back(message);
            TranslateMessage(&message);
        }
        return taken;
    }
    // Installed by the tests that need a screen; taken away before it goes.
    RecordingDesktop desktop;

    // Keeps the order of arrival, which lets a test tell the first key press from its repeat by
    // index.
    static std::vector<Message> Only(const std::vector<Message>& messages, uint32_t number) {
        std::vector<Message> kept;
        for (const Message& message : messages)
            if (message.message == number) kept.push_back(message);
        return kept;
    }
};

TEST_F(DesktopInput, KeysOfTheScreenMoveTheKeyboardStateAndAltMakesSystemKeys) {
    const WindowHandle window = Create();
    struct Step {
        const char* name;
        uint32_t key;
        bool down;
        uint32_t message;
        WParam posted;
        LParam bits;  // bits 29-31
    };
    constexpr LParam kContext = LParam{1} << 29;
    // A release sets both bits: 30 because the key was down before, 31 because it is now going up.
    constexpr LParam kUp = (LParam{1} << 30) | (LParam{1} << 31);
    // The rows depend on their order, since each runs on the keyboard state the earlier ones left.
    // F4 is a system key only because it lies between right Alt down and right Alt up, and the
    // release of Alt itself still carries bit 29. F10 is a system key without Alt, so its bit 29
    // stays clear.
    const Step steps[] = {
        {"left shift down", 0xA0, true, WM_KEYDOWN, VK_SHIFT, 0},
        {"A with shift", 'A', true, WM_KEYDOWN, 'A', 0},
        {"A up", 'A', false, WM_KEYUP, 'A', kUp},
        {"left shift up", 0xA0, false, WM_KEYUP, VK_SHIFT, kUp},
        {"right alt down", 0xA5, true, WM_SYSKEYDOWN, VK_MENU, kContext},
        {"F4 with alt", 0x73, true, WM_SYSKEYDOWN, 0x73, kContext},
        {"F4 up with alt", 0x73, false, WM_SYSKEYUP, 0x73, kContext | kUp},
        {"right alt up", 0xA5, false, WM_SYSKEYUP, VK_MENU, kContext | kUp},
        {"F10 alone", VK_F10, true, WM_SYSKEYDOWN, VK_F10, 0},
        {"F10 up", VK_F10, false, WM_SYSKEYUP, VK_F10, kUp},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The fourth argument says whether this is a repeat. The same scan code serves every key,
        // as only its way into the message is tested, not its match with the key.
        ASSERT_TRUE(DesktopKey(window, step.key, step.down, false, 0x1E));
        // A key of one side must move two states: its own and that of the key without a side. Here
        // 0xA0 also moves VK_SHIFT, and below 0xA5 also moves VK_MENU.
        if (step.key == 0xA0) {
            EXPECT_EQ(GetKeyState(VK_SHIFT) < 0, step.down);
        }
        if (step.key == 0xA5) {
            EXPECT_EQ(GetKeyState(VK_MENU) < 0, step.down);
        }
        // GetKeyState sets the top bit of its signed result while a key is down, so a negative
        // value means down.
        EXPECT_EQ(GetKeyState(static_cast<int32_t>(step.key)) < 0, step.down);
        Message message;
        // Taken without TranslateMessage, so no character enters the queue and the next step finds
        // its own key message at the front.
        ASSERT_TRUE(PeekMessageA(&message, kNoWindow, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.window, window);
        EXPECT_EQ(message.message, step.message);
        EXPECT_EQ(message.wParam, step.posted);
        // The mask 7 << 29 keeps bits 29, 30 and 31. For "F4 up with alt" all three are set; for
        // "A with shift" none is.
        EXPECT_EQ(message.lParam & (LParam{7} << 29), step.bits);
        EXPECT_EQ((message.lParam >> 16) & 0xFF, 0x1E) << "the scan code";
    }
    // A held key's repeat says the key was down before.
    ASSERT_TRUE(DesktopKey(window, 'B', true));
    // The second press comes with no release between, marked as a repeat. Pump also translates, so
    // the filter leaves just the two key messages: bit 30 is clear in the first and set in the
    // second.
    ASSERT_TRUE(DesktopKey(window, 'B', true, true));
    const std::vector<Message> repeat = Only(Pump(), WM_KEYDOWN);
    ASSERT_EQ(repeat.size(), 2u);
    EXPECT_EQ(repeat[0].lParam & (LParam{1} << 30), 0);
    EXPECT_NE(repeat[1].lParam & (LParam{1} << 30), 0);
    EXPECT_FALSE(DesktopKey(static_cast<WindowHandle>(0xFFFFFF), 'C', true));
}

TEST_F(DesktopInput, AScreenWindowsTextIsTheScreensAndItsKeysMakeNoCharacters) {
    // Installed before the window is made, because the screen window is asked for during creation;
    // the check on GetNativeWindow confirms it.
    ASSERT_TRUE(SetNativeDesktop(&desktop));
    const WindowHandle window = Create();
    ASSERT_NE(GetNativeWindow(window), nullptr);
    ASSERT_TRUE(DesktopKey(window, 'E', true));
    ASSERT_TRUE(DesktopText(window, 0xE9));  // what the layout made of it
    ASSERT_TRUE(DesktopKey(window, 'E', false));
    const std::vector<Message> characters = Only(Pump(), WM_CHAR);
    ASSERT_EQ(characters.size(), 1u) << "the key itself gives no second character";
    EXPECT_EQ(characters[0].wParam, WParam{0xE9});
    EXPECT_EQ(characters[0].window, window);
    // 0x110000 is one past the last Unicode code point, 0x10FFFF, so it is refused.
    EXPECT_FALSE(DesktopText(window, 0x110000));
    EXPECT_FALSE(DesktopText(static_cast<WindowHandle>(0xFFFFFF), 'a'));
}

// The scripted keyboard posts only the key: the loop's translation gives one
// character, after Shift and Caps Lock.
TEST_F(DesktopInput, AScriptedKeyGivesOneCharacterThroughTheMessageLoop) {
    const WindowHandle window = Create();
    // SimulateScanCode names no window, so the scripted keys need one that has the focus. Showing
    // the window gives it the focus, which the next line makes sure of.
    ShowWindow(window, SW_SHOW);
    ASSERT_EQ(GetFocus(), window);
    struct Case {
        const char* name;
        bool shift;
        bool capsLock;
        WParam character;
    };
    constexpr uint32_t kScanA = 0x1E, kScanShift = 0x2A, kScanCaps = 0x3A;
    // Shift and Caps Lock cancel each other for a letter: either alone gives 'A', both together
    // give 'a' again.
    for (const Case& c : {Case{"plain", false, false, 'a'}, Case{"shift", true, false, 'A'},
                          Case{"caps lock", false, true, 'A'}, Case{"both", true, true, 'a'}}) {
        SCOPED_TRACE(c.name);
        // Caps Lock outlasts its key press. Left on by the "caps lock" case, it would be switched
        // off by the press in the "both" case, and Shift alone would then give 'A' instead of 'a'.
        ResetKeyboardState();
        if (c.capsLock) {
            ASSERT_TRUE(SimulateScanCode(kScanCaps, true));
            ASSERT_TRUE(SimulateScanCode(kScanCaps, false));
        }
        if (c.shift) {
            ASSERT_TRUE(SimulateScanCode(kScanShift, true));
        }
        // Translated while the key is down, as the loop takes it at once.
        ASSERT_TRUE(SimulateScanCode(kScanA, true));
        std::vector<Message> taken = Pump();
        ASSERT_TRUE(SimulateScanCode(kScanA, false));
        if (c.shift) {
            ASSERT_TRUE(SimulateScanCode(kScanShift, false));
        }
        // The releases are pumped and joined to the first batch, so a character wrongly made by a
        // key going up would raise the count above one.
        const std::vector<Message> rest = Pump();
        taken.insert(taken.end(), rest.begin(), rest.end());
        const std::vector<Message> characters = Only(taken, WM_CHAR);
        ASSERT_EQ(characters.size(), 1u);
        EXPECT_EQ(characters[0].wParam, c.character);
        EXPECT_EQ((characters[0].lParam >> 16) & 0xFF, LParam{kScanA});
    }
}

TEST_F(DesktopInput, ThePointerMovesAsSignedWordsAndABurstCostsOneMove) {
    const WindowHandle window = Create();
    ASSERT_TRUE(DesktopMouseMove(window, 10, 20));
    // The first move has not been taken yet, so this one replaces its position: one WM_MOUSEMOVE
    // comes out, with (-5, 30), after a single WM_SETCURSOR.
    ASSERT_TRUE(DesktopMouseMove(window, -5, 30));  // held outside, left of the client area
    std::vector<Message> taken = Pump();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].message, WM_SETCURSOR);
    EXPECT_EQ(taken[0].wParam, static_cast<WParam>(window));
    EXPECT_EQ(taken[0].lParam, static_cast<LParam>(HTCLIENT | (WM_MOUSEMOVE << 16)));
    EXPECT_EQ(taken[1].message, WM_MOUSEMOVE);
    // In the low word -5 is 0xFFFB. Without the cast to a signed 16-bit type it would read as
    // 65531.
    EXPECT_EQ(static_cast<int16_t>(taken[1].lParam & 0xFFFF), -5);
    EXPECT_EQ(static_cast<int16_t>((taken[1].lParam >> 16) & 0xFFFF), 30);
    EXPECT_EQ(taken[1].wParam, 0u);

    // Buttons: their keys follow, the moves and clicks after carry their bits.
    ASSERT_TRUE(DesktopMouseButton(window, VK_LBUTTON, true, 40, 41));
    // The button's state changes when the desktop reports it, before any message has been taken
    // from the queue.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    ASSERT_TRUE(DesktopMouseMove(window, 42, 43));
    ASSERT_TRUE(DesktopMouseButton(window, VK_RBUTTON, true, 42, 43));
    ASSERT_TRUE(DesktopMouseButton(window, VK_RBUTTON, false, 42, 43));
    ASSERT_TRUE(DesktopMouseButton(window, VK_LBUTTON, false, 44, 45));
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    // 'A' is a key but no mouse button. The refused call must also post nothing, or the count of
    // six below would not hold.
    EXPECT_FALSE(DesktopMouseButton(window, 'A', true, 0, 0));
    taken = Pump();
    struct Expected {
        uint32_t message;
        WParam buttons;
        LParam position;
    };
    // The button bits describe the state after the event: the right button's press carries both
    // bits, its release only the left one's, and the left button's release carries 0. Positions
    // hold x in the low word and y in the high word. In the WM_SETCURSOR row the second field
    // holds the window, not buttons.
    const Expected expected[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, 40 | (41 << 16)},
        {WM_SETCURSOR, static_cast<WParam>(window), HTCLIENT | (WM_MOUSEMOVE << 16)},
        {WM_MOUSEMOVE, MK_LBUTTON, 42 | (43 << 16)},
        {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 42 | (43 << 16)},
        {WM_RBUTTONUP, MK_LBUTTON, 42 | (43 << 16)},
        {WM_LBUTTONUP, 0, 44 | (45 << 16)},
    };
    // Has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(taken.size(), std::size(expected));
    for (size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(taken[i].message, expected[i].message);
        EXPECT_EQ(taken[i].wParam, expected[i].buttons);
        EXPECT_EQ(taken[i].lParam, expected[i].position);
    }
    EXPECT_FALSE(DesktopMouseMove(static_cast<WindowHandle>(0xFFFFFF), 1, 1));
}

TEST_F(DesktopInput, TheCursorReachesTheScreenOfTheThreadThatOwnsIt) {
    ASSERT_TRUE(SetNativeDesktop(&desktop));
    // Only a step across 0 shows or hides it.
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
    EXPECT_EQ(ShowCursor(true), 1);
    EXPECT_EQ(desktop.shows, (std::vector<bool>{false, true}));
    SetCursor(LoadSystemCursor(IDC_HAND));
    SetCursor(LoadSystemCursor(IDC_ARROW));
    SetCursor(LoadSystemCursor(12345));  // no such cursor: nothing to show
    EXPECT_EQ(desktop.cursors, (std::vector<uint32_t>{IDC_HAND, IDC_ARROW}));
    // Another thread's calls change the layer's state, not the screen's.
    std::thread other([] {
        // The count stands at 1, so it takes two calls to reach -1 and cross the border that would
        // hide the cursor if the owning thread made them.
        ShowCursor(false);
        ShowCursor(false);
        SetCursor(LoadSystemCursor(IDC_HAND));
    });
    // Joined before the lists are read, so the other thread's calls are finished and cannot run
    // alongside the checks.
    other.join();
    EXPECT_EQ(desktop.shows.size(), 2u);
    EXPECT_EQ(desktop.cursors.size(), 2u);
    // The cursor set by the other thread is the current one here as well, although the screen's
    // last record is still the arrow.
    EXPECT_EQ(GetCursor(), LoadSystemCursor(IDC_HAND));
}

}  // namespace
