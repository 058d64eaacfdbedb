// Dialog boxes of a headless desktop. A dialog is made from one of the
// program's dialog templates (a table of controls: id, kind, text and a
// rectangle in dialog units of the 8-point font) as a window of the window
// layer whose controls are child windows of the layer too: combo boxes
// (drop-down lists), check boxes, radio buttons, push buttons, group boxes,
// labels and tab controls, each answering the messages a dialog's code sends
// them. Nothing draws a dialog: with or without a screen desktop it is only
// records, which DescribeDialog writes out.
//
// Nobody can click either, so a dialog's message loop (GetDialogMessageA)
// runs over scripted input: each step of the script (a selection, a check, a
// click) reaches its control as a posted message once the queue is empty,
// and when the script is spent the loop presses the dialog's default button,
// as message boxes answer "continue". The first time a loop asks for a
// message the dialog's pages are written to standard error (or to the
// observer a test installs).
//
// Child windows keep their rectangles in their parent's client coordinates
// (GetChildRect); a dialog's top-level window keeps screen coordinates.
// Main thread: a dialog and its controls belong to the thread that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/WindowTypes.h"

namespace win32 {

// ---- Messages and notifications.
inline constexpr uint32_t WM_SETTEXT = 0x000C;
inline constexpr uint32_t WM_NOTIFY = 0x004E;
inline constexpr uint32_t WM_INITDIALOG = 0x0110;
inline constexpr uint32_t WM_COMMAND = 0x0111;

inline constexpr uint32_t BM_GETCHECK = 0x00F0;
inline constexpr uint32_t BM_SETCHECK = 0x00F1;
inline constexpr uint32_t BM_CLICK = 0x00F5;
inline constexpr uint32_t BST_UNCHECKED = 0;
inline constexpr uint32_t BST_CHECKED = 1;
inline constexpr uint32_t BN_CLICKED = 0;

inline constexpr uint32_t CB_ADDSTRING = 0x0143;
inline constexpr uint32_t CB_GETCOUNT = 0x0146;
inline constexpr uint32_t CB_GETCURSEL = 0x0147;
inline constexpr uint32_t CB_GETLBTEXT = 0x0148;
inline constexpr uint32_t CB_GETLBTEXTLEN = 0x0149;
inline constexpr uint32_t CB_RESETCONTENT = 0x014B;
inline constexpr uint32_t CB_SETCURSEL = 0x014E;
inline constexpr intptr_t CB_ERR = -1;
inline constexpr uint32_t CBN_SELCHANGE = 1;

inline constexpr uint32_t TCM_GETITEMCOUNT = 0x1304;
inline constexpr uint32_t TCM_GETITEMA = 0x1305;
inline constexpr uint32_t TCM_INSERTITEMA = 0x1307;
inline constexpr uint32_t TCM_DELETEALLITEMS = 0x1309;
inline constexpr uint32_t TCM_GETCURSEL = 0x130B;
inline constexpr uint32_t TCM_SETCURSEL = 0x130C;
inline constexpr uint32_t TCM_ADJUSTRECT = 0x1328;
inline constexpr int32_t TCN_SELCHANGE = -551;
inline constexpr int32_t TCN_SELCHANGING = -552;
inline constexpr uint32_t TCIF_TEXT = 0x0001;
inline constexpr uint32_t TCIF_PARAM = 0x0008;

inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t GWLP_USERDATA = -21;

// WM_COMMAND's wParam: the control id low, the notification high.
inline constexpr WParam MakeCommand(uint32_t id, uint32_t notification) {
    return static_cast<WParam>((id & 0xFFFF) | ((notification & 0xFFFF) << 16));
}
inline constexpr uint32_t CommandId(WParam wParam) { return static_cast<uint32_t>(wParam & 0xFFFF); }
inline constexpr uint32_t CommandCode(WParam wParam) { return static_cast<uint32_t>((wParam >> 16) & 0xFFFF); }

// WM_NOTIFY's lParam points at one.
struct NotifyHeader {
    WindowHandle from = kNoWindow;
    uintptr_t id = 0;
    int32_t code = 0;
};

// TCM_INSERTITEMA's and TCM_GETITEMA's item.
struct TabItem {
    uint32_t mask = 0;
    const char* text = nullptr;  // copied on insertion
    LParam param = 0;
};

// ---- Templates.
enum class ControlKind : uint8_t {
    Label,
    PushButton,
    DefaultPushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    ComboBox,  // a drop-down list
    TabControl,
};

struct ControlTemplate {
    uint32_t id = 0;
    ControlKind kind = ControlKind::Label;
    const char* text = "";
    Rect units;  // dialog units, in the dialog's client area
    std::vector<const char*> items;  // a combo box's list as the template gives it
};

struct DialogTemplate {
    uint32_t id = 0;
    const char* caption = "";  // empty for child pages
    bool child = false;        // a page inside another window
    int32_t width = 0;         // dialog units
    int32_t height = 0;
    std::vector<ControlTemplate> controls;
};

// The program module's dialog resources (101, 105, 106, 108); null for any
// other module or id.
const DialogTemplate* FindDialogTemplate(ModuleHandle instance, uint32_t templateId);

// Dialog units of the 8-point font to pixels (6 x 13 pixel base units).
bool MapDialogRect(Rect* rect);

// ---- Dialogs.
// TRUE when the procedure handled the message.
using DialogProcedure = intptr_t (*)(WindowHandle dialog, uint32_t message, WParam wParam, LParam lParam);

// Makes the dialog hidden, its controls, then sends WM_INITDIALOG (lParam =
// initParameter). Null with the thread's last error 1813 (no dialog
// resources in that module) or 1814 (no such template); a child template
// needs a parent (1400 otherwise).
WindowHandle CreateDialogParamA(ModuleHandle instance, uint32_t templateId, WindowHandle parent,
                                DialogProcedure procedure, LParam initParameter);

// The control (or child page) of a dialog with that id, or kNoWindow.
WindowHandle GetDlgItem(WindowHandle dialog, uint32_t id);
uint32_t GetDlgCtrlID(WindowHandle window);
WindowHandle GetParent(WindowHandle window);
// The rectangle of a child window in its parent's client coordinates, or of
// a top-level window on the screen.
bool GetChildRect(WindowHandle window, Rect* out);
// The headless screen's rectangle: what dialogs centre on.
Rect GetDesktopRect();

// Calls the window's procedure at once (the calling thread's windows only).
LResult SendMessageA(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);
LResult SendDlgItemMessageA(WindowHandle dialog, uint32_t id, uint32_t message, WParam wParam, LParam lParam);

// A disabled control takes no scripted input. Answers whether it was disabled.
bool EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);
// The window's title or a control's text (SetWindowTextA of the window layer sets it).
std::string GetWindowTextA(WindowHandle window);

// GWLP_USERDATA only: answers the previous value (0 with last error 1400 for
// an unknown window).
intptr_t SetWindowLongPtrA(WindowHandle window, int32_t index, intptr_t value);
intptr_t GetWindowLongPtrA(WindowHandle window, int32_t index);

// Takes the messages of a dialog and its controls: Return presses the
// default button, Escape sends IDCANCEL, everything else is dispatched.
// False for messages of other windows, which the caller handles.
bool IsDialogMessageA(WindowHandle dialog, const Message* message);

// Accelerator tables are resources this program has none of: a null table,
// which translates nothing (0).
enum class AcceleratorHandle : uintptr_t {};
int32_t TranslateAcceleratorA(WindowHandle window, AcceleratorHandle table, const Message* message);

// ---- Scripted input.
struct DialogStep {
    enum Kind : uint8_t { Select, Check, Click } kind = Click;
    uint32_t id = 0;
    int32_t value = 0;  // the item (Select) or 1/0 (Check)
};
// Replaces the calling thread's script.
void SetDialogScript(std::vector<DialogStep> steps);
// The first step that named no fitting control, an item past the list or a
// disabled control; empty when none failed. A failed step ends the script
// and cancels the dialog.
const std::string& GetDialogScriptError();

// GetMessageA for a dialog's loop: when the queue is empty the next step of
// the script is posted, or, with none left, the default button pressed.
// The first call for a dialog writes DescribeDialog to standard error (or
// the observer). 1, 0 for WM_QUIT, -1 when the dialog is no window.
int32_t GetDialogMessageA(WindowHandle dialog, Message* out);

// Every control of the dialog and its pages, one a line: id, kind, text,
// items, selection, enabled, checked.
std::string DescribeDialog(WindowHandle dialog);
// The description of the last top-level dialog of the thread destroyed,
// taken as it went.
const std::string& GetLastDialogDescription();

using DialogObserver = void (*)(const char* description);
void SetDialogObserver(DialogObserver observer);

// ---- Error texts.
inline constexpr uint32_t FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr uint32_t FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr uint32_t ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr uint32_t ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
// The system's text of an error code into the buffer; the length written,
// 0 for codes it has no text for (or without FORMAT_MESSAGE_FROM_SYSTEM).
uint32_t FormatMessageA(uint32_t flags, const void* source, uint32_t code, uint32_t language, char* buffer,
                        uint32_t size, void* arguments);

}  // namespace win32
