// The dialog layer: templates made into windows and controls, the messages
// the controls answer, the keys and scripted steps of a dialog's loop, and
// the error codes and texts of its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog/Dialog.h"
#include "platform/sync/NamedEvent.h"
#include "platform/window/Desktop.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/NativeDesktop.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

using namespace win32;

// What the dialog procedure heard: (message, wParam) pairs.
std::vector<std::pair<uint32_t, WParam>> g_heard;
bool g_closeOnCommand = true;

// Serves the dialogs and their pages alike. A command is recorded before it may destroy the
// dialog, so the tests can still read which button ended it. Destroying the dialog is also what
// ends the loop in Run.
intptr_t Procedure(WindowHandle dialog, uint32_t message, WParam wParam, LParam /*lParam*/) {
    if (message == WM_INITDIALOG || message == WM_COMMAND || message == WM_NOTIFY) g_heard.push_back({message, wParam});
    if (message == WM_COMMAND && g_closeOnCommand &&
        (CommandId(wParam) == 1 || CommandId(wParam) == static_cast<uint32_t>(IDCANCEL))) {
        DestroyWindow(dialog);
        return 1;
    }
    // 1 marks a command as handled; other messages get 0 and are left to the dialog layer.
    return message == WM_COMMAND ? 1 : 0;
}

class DialogLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_heard.clear();
        g_closeOnCommand = true;
        // An observer that does nothing keeps the dialog descriptions out of the test output.
        // Tests that want the text install their own.
        SetDialogObserver([](const char*) {});
    }
    void TearDown() override {
        SetDialogObserver(nullptr);
        // Script and observer belong to the layer, not to the fixture, so steps left over would be
        // played into the next test's dialog.
        SetDialogScript({});
        ResetCurrentThread();
    }
    static WindowHandle Settings() {
        return CreateDialogParamA(GetModuleHandleA(nullptr), 101, kNoWindow, &Procedure, 42);
    }
    // Runs the dialog's loop until it is gone.
    static void Run(WindowHandle dialog) {
        Message message;
        // The guard ends the loop after 100 messages, so a dialog that never closes fails a check
        // instead of hanging the test. Callers therefore test IsWindow afterwards.
        for (int guard = 0; guard < 100 && IsWindow(dialog); ++guard) {
            if (GetDialogMessageA(dialog, &message) <= 0) break;
            // IsDialogMessageA goes first because it turns keys such as Return and Escape into
            // commands. What it has consumed must not be dispatched a second time.
            if (!IsDialogMessageA(dialog, &message)) DispatchMessageA(&message);
        }
    }
};

TEST_F(DialogLayerTest, ATemplateBecomesADialogWithItsControlsAndHearsInitDialogLast) {
    const WindowHandle dialog = Settings();
    ASSERT_NE(dialog, kNoWindow);
    ASSERT_FALSE(g_heard.empty());
    // Looking at the last entry proves the order: whatever the controls reported while being made
    // must come before WM_INITDIALOG.
    EXPECT_EQ(g_heard.back().first, WM_INITDIALOG);
    EXPECT_EQ(GetWindowTextA(dialog), "Settings");
    const struct Case {
        uint32_t id;
        const char* text;
    } cases[] = {{1, "OK"}, {2, "Cancel"}, {3, "Advanced >>"}, {1022, "Do not show this dialog again"},
                 {1011, "Save settings"}, {1001, ""}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.id);
        const WindowHandle control = GetDlgItem(dialog, row.id);
        ASSERT_NE(control, kNoWindow);
        EXPECT_EQ(GetDlgCtrlID(control), row.id);
        EXPECT_EQ(GetParent(control), dialog);
        EXPECT_EQ(GetWindowTextA(control), row.text);
    }
    EXPECT_EQ(GetDlgItem(dialog, 1003), kNoWindow);
    // 231 x 112 dialog units of the 8-point font, framed and captioned.
    Rect client{0, 0, 231, 112};
    // Dialog units become pixels first and the frame is added second. The other way round, the
    // frame's pixels would be scaled as if they were dialog units.
    MapDialogRect(&client);
    AdjustWindowRect(&client, WS_CAPTION | WS_SYSMENU, false);
    Rect window;
    GetWindowRect(dialog, &window);
    EXPECT_EQ(window.Width(), client.Width());
    EXPECT_EQ(window.Height(), client.Height());
    // Destroying the dialog takes its controls with it.
    const WindowHandle ok = GetDlgItem(dialog, 1);
    EXPECT_TRUE(DestroyWindow(dialog));
    EXPECT_FALSE(IsWindow(ok));
}

TEST_F(DialogLayerTest, MissingTemplatesAndParentsFailWithTheirErrorCodes) {
    const struct Case {
        // Each row fails for its own reason: the system module has no dialog templates at all, the
        // program has templates but none numbered 999, and template 106 exists but cannot be made
        // without a parent.
        ModuleHandle module;
        uint32_t id;
        WindowHandle parent;
        uint32_t error;
    } cases[] = {
        {kSystemModule, 101, kNoWindow, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {GetModuleHandleA(nullptr), 999, kNoWindow, ERROR_RESOURCE_NAME_NOT_FOUND},
        {GetModuleHandleA(nullptr), 106, kNoWindow, ERROR_INVALID_WINDOW_HANDLE},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.error);
        // Cleared so that the code read below comes from this call and not from the row before.
        SetLastError(0);
        EXPECT_EQ(CreateDialogParamA(row.module, row.id, row.parent, &Procedure, 0), kNoWindow);
        EXPECT_EQ(GetLastError(), row.error);
        char text[256];
        EXPECT_GT(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, row.error, 0, text, sizeof(text), nullptr), 0u);
    }
    char text[8];
    // The text for 1400 does not fit into 8 bytes. The answer is then 0, a failure, rather than a
    // shortened text.
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 1400, 0, text, sizeof(text), nullptr), 0u);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 123456, 0, nullptr, 0, nullptr), 0u);
}

TEST_F(DialogLayerTest, ControlsAnswerTheComboButtonAndTabMessages) {
    const WindowHandle dialog = Settings();
    // The page is a child of the dialog, so destroying the dialog at the end of this test must
    // take the page and the page's own combo box along.
    const WindowHandle page = CreateDialogParamA(GetModuleHandleA(nullptr), 105, dialog, &Procedure, 0);
    ASSERT_NE(page, kNoWindow);
    EXPECT_EQ(GetParent(page), dialog);
    const WindowHandle combo = GetDlgItem(page, 1002);
    // The template's list, then a list of our own.
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    // Emptying the list also drops the selection, which is why CB_GETCURSEL answers CB_ERR next.
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // The answer is the index of the new entry: 0 for "first", 1 for "second".
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>("first")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LParam>("second")), 1);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    // An index past the end does more than fail: it clears the selection. The query that follows
    // gives CB_ERR, not the 1 chosen before.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    char text[16];
    // Answers the length without the terminator, 6 for "second". The buffer must have room for one
    // byte more.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LParam>(text)), 6);
    EXPECT_STREQ(text, "second");

    const WindowHandle box = GetDlgItem(dialog, 1022);
    // Drops what the creation of dialog and page recorded, so the count of one below belongs to
    // the click alone.
    g_heard.clear();
    SendMessageA(box, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].second, MakeCommand(1022, BN_CLICKED));
    // A disabled control is not clicked.
    EXPECT_FALSE(EnableWindow(box, false));
    SendMessageA(box, BM_CLICK, 0, 0);
    // Still checked: had the click been taken, it would have switched the box off.
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(EnableWindow(box, true));

    const WindowHandle tabs = GetDlgItem(dialog, 1001);
    TabItem item;
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.text = "Renderer";
    item.param = 7;
    EXPECT_EQ(SendMessageA(tabs, TCM_INSERTITEMA, 0, reinterpret_cast<LParam>(&item)), 0);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 1);
    TabItem read;
    EXPECT_EQ(SendMessageA(tabs, TCM_GETITEMA, 0, reinterpret_cast<LParam>(&read)), 1);
    EXPECT_EQ(read.param, 7);
    Rect area{0, 0, 100, 100};
    // With 0 the message turns the control's rectangle into the area left for a page, with 1 it
    // goes the other way. The row of tabs costs height, and the way back must restore exactly 100
    // by 100.
    SendMessageA(tabs, TCM_ADJUSTRECT, 0, reinterpret_cast<LParam>(&area));
    Rect back = area;
    SendMessageA(tabs, TCM_ADJUSTRECT, 1, reinterpret_cast<LParam>(&back));
    EXPECT_LT(area.Height(), 100);
    EXPECT_EQ(back, (Rect{0, 0, 100, 100}));

    // The answer is the former value, so 0 here means nothing was stored yet. A bad handle also
    // answers 0, and only the last error tells the two apart.
    EXPECT_EQ(SetWindowLongPtrA(page, GWLP_USERDATA, 99), 0);
    EXPECT_EQ(GetWindowLongPtrA(page, GWLP_USERDATA), 99);
    EXPECT_EQ(SetWindowLongPtrA(static_cast<WindowHandle>(0xFFFFFF), GWLP_USERDATA, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    DestroyWindow(dialog);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(IsWindow(combo));
}

TEST_F(DialogLayerTest, ReturnPressesTheDefaultButtonAndEscapeCancels) {
    const struct Case {
        uint32_t key;
        uint32_t command;
    } cases[] = {{VK_RETURN, 1}, {VK_ESCAPE, static_cast<uint32_t>(IDCANCEL)}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.key);
        const WindowHandle dialog = Settings();
        g_heard.clear();
        // The key is sent to a check box, not to OK or Cancel, so the command has to come from the
        // dialog's own handling of the key.
        ASSERT_TRUE(SimulateKeyPress(GetDlgItem(dialog, 1011), row.key));
        Run(dialog);
        EXPECT_FALSE(IsWindow(dialog));
        ASSERT_FALSE(g_heard.empty());
        EXPECT_EQ(CommandId(g_heard[0].second), row.command);
    }
}

TEST_F(DialogLayerTest, TheLoopPlaysTheScriptThenPressesTheDefaultButton) {
    const WindowHandle dialog = Settings();
    const WindowHandle page = CreateDialogParamA(GetModuleHandleA(nullptr), 105, dialog, &Procedure, 0);
    ASSERT_NE(page, kNoWindow);
    // The observer lambda captures nothing, so it can write only to something that is not a local
    // of the test. Being static, the string keeps its text between runs of the test and is cleared
    // first.
    static std::string s_pages;
    s_pages.clear();
    SetDialogObserver([](const char* text) { s_pages += text; });
    // 1022 is a check box of the dialog and not the page's combo box: the
    // step's kind picks the control.
    SetDialogScript({{DialogStep::Select, 1002, 1}, {DialogStep::Check, 1022, 1}, {DialogStep::Check, 1022, 1}});
    g_heard.clear();
    Run(dialog);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(GetDialogScriptError().empty());
    std::vector<WParam> commands;
    for (const auto& [message, wParam] : g_heard)
        if (message == WM_COMMAND) commands.push_back(wParam);
    // The page's selection, one click of the box (the second step finds it
    // checked already), then OK.
    EXPECT_EQ(commands, (std::vector<WParam>{MakeCommand(1002, CBN_SELCHANGE), MakeCommand(1022, BN_CLICKED),
                                             MakeCommand(1, BN_CLICKED)}));
    // The observer's text gathers every description, so it still holds the state before the script
    // with selection -1. The last description below shows the state after it: selection 1 and the
    // box checked.
    EXPECT_NE(s_pages.find("dialog 101 \"Settings\""), std::string::npos);
    EXPECT_NE(s_pages.find("1002 combo box \"\" items [DirectX 10 | DirectX 9] selection -1 enabled"),
              std::string::npos);
    const std::string& last = GetLastDialogDescription();
    EXPECT_NE(last.find("1002 combo box \"\" items [DirectX 10 | DirectX 9] selection 1 enabled"), std::string::npos);
    EXPECT_NE(last.find("1022 check box \"Do not show this dialog again\" checked enabled"), std::string::npos);
}

TEST_F(DialogLayerTest, AStepTheDialogCannotTakeCancelsItWithTheReason) {
    // 4444 does not exist, while 1022 and 1001 do but are of the wrong kind: a check box has no
    // list to select from, and the tab control cannot be clicked as a button. All three give the
    // same wording.
    const struct Case {
        DialogStep step;
        const char* error;
    } cases[] = {
        {{DialogStep::Select, 4444, 0}, "the dialog has no control 4444 that takes this step"},
        {{DialogStep::Select, 1022, 0}, "the dialog has no control 1022 that takes this step"},
        {{DialogStep::Click, 1001, 0}, "the dialog has no control 1001 that takes this step"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.error);
        const WindowHandle dialog = Settings();
        SetDialogScript({row.step});
        g_heard.clear();
        Run(dialog);
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(GetDialogScriptError(), row.error);
        ASSERT_FALSE(g_heard.empty());
        // The dialog is closed through its Cancel command, so the dialog procedure hears of it as
        // it would from a user.
        EXPECT_EQ(g_heard.back().second, MakeCommand(static_cast<uint32_t>(IDCANCEL), BN_CLICKED));
    }
    const WindowHandle dialog = Settings();
    // A control that exists and fits the step but is disabled gets its own message, different from
    // the one for a missing control.
    EnableWindow(GetDlgItem(dialog, 1011), false);
    SetDialogScript({{DialogStep::Check, 1011, 1}});
    Run(dialog);
    EXPECT_EQ(GetDialogScriptError(), "control 1011 is disabled");
}

// Counts the screen windows it is asked for.
class CountingDesktop : public NativeDesktop {
public:
    void* Create(WindowHandle, const char*, int32_t, int32_t, uint32_t) override {
        ++created;
        // Any non-null pointer will do as the screen window; only the number of calls is checked.
        return this;
    }
    void Destroy(void*) override {}
    void Show(void*, bool) override {}
    void Resize(void*, int32_t, int32_t) override {}
    void SetTitle(void*, const char*) override {}
    void Pump() override {}
    int created = 0;
};

TEST_F(DialogLayerTest, AScreenDesktopMakesNoWindowForADialogOrItsControls) {
    CountingDesktop desktop;
    ASSERT_TRUE(SetNativeDesktop(&desktop));
    const WindowHandle dialog = Settings();
    ASSERT_NE(dialog, kNoWindow);
    // 106 needs a parent. It stands for the pages inside a dialog, which must not get a screen
    // window either.
    ASSERT_NE(CreateDialogParamA(GetModuleHandleA(nullptr), 106, dialog, &Procedure, 0), kNoWindow);
    ShowWindow(dialog, SW_SHOW);
    EXPECT_EQ(desktop.created, 0);
    EXPECT_EQ(GetNativeWindow(dialog), nullptr);
    // Another window of the thread still gets its screen window.
    WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = DefWindowProcA;
    windowClass.className = "DialogLayerScreenWindow";
    RegisterClassExA(&windowClass);
    const WindowHandle plain =
        CreateWindowExA(0, "DialogLayerScreenWindow", "", 0, 0, 0, 10, 10, kNoWindow, 0, kSystemModule, nullptr);
    // The count was 0 up to here, so the 1 belongs to the plain window alone.
    EXPECT_EQ(desktop.created, 1);
    DestroyWindow(plain);
    DestroyWindow(dialog);
    // The desktop is a local of this test and the fixture does not remove it, so it is taken out
    // here before it goes out of scope. Both windows are destroyed first, while their desktop is
    // still in place.
    SetNativeDesktop(nullptr);
    UnregisterClassA("DialogLayerScreenWindow", kSystemModule);
}

}  // namespace
