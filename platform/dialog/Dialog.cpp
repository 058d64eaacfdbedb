// Dialogs and their controls as windows of the window layer, with the
// records the window layer does not keep (parent, id, kind, enabled, user
// data, check state, lists, tab items) and the scripted input of their loops.
#include "platform/dialog/Dialog.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/dialog/MessageBox.h"
#include "platform/sync/NamedEvent.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace win32 {
namespace {

// A posted step of the script, to the control it acts on (wParam = the
// step's kind, lParam = its value).
constexpr uint32_t kScriptStepMessage = 0x8000 + 0x0D1A;

constexpr const char* kDialogClass = "#32770";

struct Tab {
    std::string text;
    LParam param = 0;
};

struct Record {
    WindowHandle parent = kNoWindow;
    uint32_t id = 0;
    bool dialog = false;
    ControlKind kind = ControlKind::Label;
    DialogProcedure procedure = nullptr;  // dialogs only
    uint32_t templateId = 0;
    std::string caption;  // a dialog's title as its template gives it
    bool enabled = true;
    intptr_t userData = 0;
    uint32_t checked = BST_UNCHECKED;
    std::vector<std::string> items;
    int32_t selection = -1;
    std::vector<Tab> tabs;
    int32_t tabSelection = -1;
    std::vector<WindowHandle> children;
    bool described = false;
};

std::mutex s_lock;
std::map<uint32_t, Record> s_records;  // guarded by s_lock
DialogObserver s_observer = nullptr;

thread_local std::vector<DialogStep> t_script;
thread_local size_t t_nextStep = 0;
thread_local std::string t_scriptError;
thread_local std::string t_lastDescription;

uint32_t Key(WindowHandle window) { return static_cast<uint32_t>(window); }

// A copy of the record; false when the window has none.
bool Find(WindowHandle window, Record* out) {
    const std::lock_guard<std::mutex> lock(s_lock);
    const auto found = s_records.find(Key(window));
    if (found == s_records.end()) return false;
    if (out != nullptr) *out = found->second;
    return true;
}

template <typename Change>
bool Update(WindowHandle window, Change change) {
    const std::lock_guard<std::mutex> lock(s_lock);
    const auto found = s_records.find(Key(window));
    if (found == s_records.end()) return false;
    change(found->second);
    return true;
}

const char* ClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return "Static";
        case ControlKind::ComboBox:
            return "ComboBox";
        case ControlKind::TabControl:
            return "SysTabControl32";
        default:
            return "Button";
    }
}

const char* KindName(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label:
            return "label";
        case ControlKind::PushButton:
            return "button";
        case ControlKind::DefaultPushButton:
            return "default button";
        case ControlKind::CheckBox:
            return "check box";
        case ControlKind::RadioButton:
            return "radio button";
        case ControlKind::GroupBox:
            return "group box";
        case ControlKind::ComboBox:
            return "combo box";
        case ControlKind::TabControl:
            return "tab control";
    }
    return "control";
}

void Notify(WindowHandle control, const Record& record, uint32_t code) {
    SendMessageA(record.parent, WM_COMMAND, MakeCommand(record.id, code), static_cast<LParam>(Key(control)));
}

LResult TabNotify(WindowHandle control, const Record& record, int32_t code) {
    NotifyHeader header{control, record.id, code};
    return SendMessageA(record.parent, WM_NOTIFY, record.id, reinterpret_cast<LParam>(&header));
}

// The tab control's display area inside its window rectangle (one row of tabs).
constexpr int32_t kTabInset = 4;
constexpr int32_t kTabRowHeight = 21;

LResult ControlProcedure(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    Record record;
    if (message == WM_DESTROY) {
        const std::lock_guard<std::mutex> lock(s_lock);
        s_records.erase(Key(window));
        return 0;
    }
    if (!Find(window, &record)) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case WM_SETTEXT:
            return SetWindowTextA(window, reinterpret_cast<const char*>(lParam)) ? 1 : 0;
        case BM_GETCHECK:
            return record.checked;
        case BM_SETCHECK:
            Update(window, [&](Record& r) { r.checked = wParam == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED; });
            return 0;
        case BM_CLICK:
            if (!record.enabled) return 0;
            if (record.kind == ControlKind::CheckBox)
                Update(window, [](Record& r) { r.checked = r.checked == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; });
            if (record.kind == ControlKind::RadioButton) Update(window, [](Record& r) { r.checked = BST_CHECKED; });
            Notify(window, record, BN_CLICKED);
            return 0;
        case CB_RESETCONTENT:
            Update(window, [](Record& r) {
                r.items.clear();
                r.selection = -1;
            });
            return 0;
        case CB_ADDSTRING: {
            const char* text = reinterpret_cast<const char*>(lParam);
            LResult index = 0;
            Update(window, [&](Record& r) {
                r.items.emplace_back(text != nullptr ? text : "");
                index = static_cast<LResult>(r.items.size()) - 1;
            });
            return index;
        }
        case CB_GETCOUNT:
            return static_cast<LResult>(record.items.size());
        case CB_GETCURSEL:
            return record.selection;
        case CB_SETCURSEL: {
            const intptr_t index = static_cast<intptr_t>(wParam);
            const bool inside = index >= 0 && index < static_cast<intptr_t>(record.items.size());
            Update(window, [&](Record& r) { r.selection = inside ? static_cast<int32_t>(index) : -1; });
            return inside ? index : CB_ERR;
        }
        case CB_GETLBTEXTLEN:
        case CB_GETLBTEXT: {
            if (wParam >= record.items.size()) return CB_ERR;
            const std::string& text = record.items[wParam];
            if (message == CB_GETLBTEXT && lParam != 0)
                std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
            return static_cast<LResult>(text.size());
        }
        case TCM_GETITEMCOUNT:
            return static_cast<LResult>(record.tabs.size());
        case TCM_DELETEALLITEMS:
            Update(window, [](Record& r) {
                r.tabs.clear();
                r.tabSelection = -1;
            });
            return 1;
        case TCM_INSERTITEMA: {
            const TabItem* item = reinterpret_cast<const TabItem*>(lParam);
            if (item == nullptr) return -1;
            LResult at = -1;
            Update(window, [&](Record& r) {
                Tab tab;
                if ((item->mask & TCIF_TEXT) != 0 && item->text != nullptr) tab.text = item->text;
                if ((item->mask & TCIF_PARAM) != 0) tab.param = item->param;
                const size_t index = wParam < r.tabs.size() ? wParam : r.tabs.size();
                r.tabs.insert(r.tabs.begin() + static_cast<std::ptrdiff_t>(index), tab);
                if (r.tabSelection < 0) r.tabSelection = 0;
                at = static_cast<LResult>(index);
            });
            return at;
        }
        case TCM_GETITEMA: {
            TabItem* item = reinterpret_cast<TabItem*>(lParam);
            if (item == nullptr || wParam >= record.tabs.size()) return 0;
            item->param = record.tabs[wParam].param;
            return 1;
        }
        case TCM_GETCURSEL:
            return record.tabSelection;
        case TCM_SETCURSEL: {
            const LResult previous = record.tabSelection;
            if (wParam >= record.tabs.size()) return -1;
            Update(window, [&](Record& r) { r.tabSelection = static_cast<int32_t>(wParam); });
            return previous;
        }
        case TCM_ADJUSTRECT: {
            Rect* rect = reinterpret_cast<Rect*>(lParam);
            if (rect == nullptr) return 0;
            const int32_t sign = wParam != 0 ? -1 : 1;  // TRUE: display area to window rectangle
            rect->left += sign * kTabInset;
            rect->right -= sign * kTabInset;
            rect->top += sign * (kTabInset + kTabRowHeight);
            rect->bottom -= sign * kTabInset;
            return 0;
        }
        case kScriptStepMessage: {
            const auto kind = static_cast<DialogStep::Kind>(wParam);
            const int32_t value = static_cast<int32_t>(lParam);
            if (kind == DialogStep::Select && record.kind == ControlKind::ComboBox) {
                SendMessageA(window, CB_SETCURSEL, static_cast<WParam>(value), 0);
                Notify(window, record, CBN_SELCHANGE);
            } else if (kind == DialogStep::Select && record.kind == ControlKind::TabControl) {
                TabNotify(window, record, TCN_SELCHANGING);
                SendMessageA(window, TCM_SETCURSEL, static_cast<WParam>(value), 0);
                TabNotify(window, record, TCN_SELCHANGE);
            } else if (kind == DialogStep::Check) {
                const uint32_t wanted = value != 0 ? BST_CHECKED : BST_UNCHECKED;
                if (record.checked != wanted) {
                    if (record.kind == ControlKind::RadioButton && wanted == BST_UNCHECKED)
                        SendMessageA(window, BM_SETCHECK, BST_UNCHECKED, 0);
                    else
                        SendMessageA(window, BM_CLICK, 0, 0);
                }
            } else {
                SendMessageA(window, BM_CLICK, 0, 0);
            }
            return 0;
        }
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

void DestroyChildren(WindowHandle window) {
    Record record;
    if (!Find(window, &record)) return;
    for (WindowHandle child : record.children) DestroyWindow(child);
}

LResult DialogWindowProcedure(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    Record record;
    if (!Find(window, &record)) return message == WM_CLOSE ? 0 : DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_DESTROY) {
        if (record.parent == kNoWindow) t_lastDescription = DescribeDialog(window);
        if (record.procedure != nullptr) record.procedure(window, message, wParam, lParam);
        DestroyChildren(window);
        const std::lock_guard<std::mutex> lock(s_lock);
        s_records.erase(Key(window));
        if (record.parent != kNoWindow) {
            const auto parent = s_records.find(Key(record.parent));
            if (parent != s_records.end()) std::erase(parent->second.children, window);
        }
        return 0;
    }
    if (record.procedure != nullptr && record.procedure(window, message, wParam, lParam) != 0) return 1;
    // What the default dialog procedure does with a close: cancel.
    if (message == WM_CLOSE) SendMessageA(window, WM_COMMAND, MakeCommand(IDCANCEL, BN_CLICKED), 0);
    return 0;
}

void RegisterClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        const struct {
            const char* name;
            WindowProcedure procedure;
        } classes[] = {{kDialogClass, DialogWindowProcedure},
                       {"Button", ControlProcedure},
                       {"ComboBox", ControlProcedure},
                       {"SysTabControl32", ControlProcedure},
                       {"Static", ControlProcedure}};
        for (const auto& entry : classes) {
            WindowClassEx windowClass;
            windowClass.size = sizeof(windowClass);
            windowClass.style = CS_HEADLESS_ONLY;
            windowClass.windowProcedure = entry.procedure;
            windowClass.className = entry.name;
            RegisterClassExA(&windowClass);
        }
    });
}

void AddChild(WindowHandle parent, WindowHandle child) {
    Update(parent, [child](Record& r) { r.children.push_back(child); });
}

// Depth first, the dialog's own controls before its pages'; the first of
// that id whose kind fits.
WindowHandle FindControl(WindowHandle dialog, uint32_t id, bool (*fits)(const Record&)) {
    Record record;
    if (!Find(dialog, &record)) return kNoWindow;
    for (WindowHandle child : record.children) {
        Record control;
        if (Find(child, &control) && !control.dialog && control.id == id && fits(control)) return child;
    }
    for (WindowHandle child : record.children) {
        Record control;
        if (!Find(child, &control) || !control.dialog) continue;
        if (const WindowHandle found = FindControl(child, id, fits); found != kNoWindow) return found;
    }
    return kNoWindow;
}

bool IsDefaultButton(const Record& r) { return r.kind == ControlKind::DefaultPushButton; }

void Describe(WindowHandle window, int depth, std::string& out) {
    Record record;
    if (!Find(window, &record)) return;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    WindowState state;
    // A dialog being destroyed is no window any more: its template's
    // caption stands for its title.
    const bool known = GetWindowState(window, &state);
    if (!known) state.title = record.caption;
    char line[160];
    if (record.dialog) {
        std::snprintf(line, sizeof(line), "%sdialog %u \"%s\"%s\n", indent.c_str(), record.templateId,
                      state.title.c_str(), known && !state.visible ? " (hidden)" : "");
        out += line;
        for (WindowHandle child : record.children) Describe(child, depth + 1, out);
        return;
    }
    if (record.kind == ControlKind::Label || record.kind == ControlKind::GroupBox) return;
    std::snprintf(line, sizeof(line), "%s%u %s \"%s\"", indent.c_str(), record.id, KindName(record.kind),
                  state.title.c_str());
    out += line;
    if (record.kind == ControlKind::ComboBox) {
        out += " items [";
        for (size_t i = 0; i < record.items.size(); ++i) out += (i != 0 ? " | " : "") + record.items[i];
        out += "] selection " + std::to_string(record.selection);
    } else if (record.kind == ControlKind::TabControl) {
        out += " tabs [";
        for (size_t i = 0; i < record.tabs.size(); ++i) out += (i != 0 ? " | " : "") + record.tabs[i].text;
        out += "] selection " + std::to_string(record.tabSelection);
    } else if (record.kind == ControlKind::CheckBox || record.kind == ControlKind::RadioButton) {
        out += record.checked == BST_CHECKED ? " checked" : " unchecked";
    }
    out += record.enabled ? " enabled\n" : " disabled\n";
}

}  // namespace

bool MapDialogRect(Rect* rect) {
    if (rect == nullptr) return false;
    rect->left = rect->left * 6 / 4;
    rect->right = rect->right * 6 / 4;
    rect->top = rect->top * 13 / 8;
    rect->bottom = rect->bottom * 13 / 8;
    return true;
}

WindowHandle CreateDialogParamA(ModuleHandle instance, uint32_t templateId, WindowHandle parent,
                                DialogProcedure procedure, LParam initParameter) {
    RegisterClasses();
    const DialogTemplate* found = FindDialogTemplate(instance, templateId);
    if (found == nullptr) {
        SetLastError(instance == GetModuleHandleA(nullptr) ? ERROR_RESOURCE_NAME_NOT_FOUND
                                                          : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return kNoWindow;
    }
    if (found->child && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return kNoWindow;
    }
    Rect client{0, 0, found->width, found->height};
    MapDialogRect(&client);
    constexpr uint32_t kTopStyle = WS_CAPTION | WS_SYSMENU;
    Rect outer = client;
    if (!found->child) AdjustWindowRect(&outer, kTopStyle, false);
    const WindowHandle dialog =
        CreateWindowExA(0, kDialogClass, found->caption, found->child ? 0 : kTopStyle, 0, 0, outer.Width(),
                        outer.Height(), parent, 0, kSystemModule, nullptr);
    if (dialog == kNoWindow) return kNoWindow;
    {
        Record record;
        record.parent = found->child ? parent : kNoWindow;
        record.dialog = true;
        record.procedure = procedure;
        record.templateId = templateId;
        record.caption = found->caption;
        const std::lock_guard<std::mutex> lock(s_lock);
        s_records[Key(dialog)] = record;
    }
    if (found->child) AddChild(parent, dialog);
    WindowHandle firstButton = kNoWindow;
    for (const ControlTemplate& control : found->controls) {
        Rect rect = control.units;
        MapDialogRect(&rect);
        const WindowHandle window = CreateWindowExA(0, ClassOf(control.kind), control.text, 0, rect.left, rect.top,
                                                    rect.Width(), rect.Height(), dialog, 0, kSystemModule, nullptr);
        if (window == kNoWindow) continue;
        Record record;
        record.parent = dialog;
        record.id = control.id;
        record.kind = control.kind;
        for (const char* item : control.items) record.items.emplace_back(item);
        {
            const std::lock_guard<std::mutex> lock(s_lock);
            s_records[Key(window)] = record;
        }
        AddChild(dialog, window);
        ShowWindow(window, SW_SHOW);
        if (firstButton == kNoWindow && control.kind == ControlKind::DefaultPushButton) firstButton = window;
    }
    if (procedure != nullptr) procedure(dialog, WM_INITDIALOG, static_cast<WParam>(Key(firstButton)), initParameter);
    if (!IsWindow(dialog)) return kNoWindow;
    return dialog;
}

WindowHandle GetDlgItem(WindowHandle dialog, uint32_t id) {
    Record record;
    if (!Find(dialog, &record)) return kNoWindow;
    for (WindowHandle child : record.children) {
        Record control;
        if (Find(child, &control) && !control.dialog && control.id == id) return child;
    }
    return kNoWindow;
}

uint32_t GetDlgCtrlID(WindowHandle window) {
    Record record;
    return Find(window, &record) ? record.id : 0;
}

WindowHandle GetParent(WindowHandle window) {
    Record record;
    return Find(window, &record) ? record.parent : kNoWindow;
}

bool GetChildRect(WindowHandle window, Rect* out) { return GetWindowRect(window, out); }

Rect GetDesktopRect() { return Rect{0, 0, 1920, 1080}; }

LResult SendMessageA(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    const Message sent{window, message, wParam, lParam};
    return DispatchMessageA(&sent);
}

LResult SendDlgItemMessageA(WindowHandle dialog, uint32_t id, uint32_t message, WParam wParam, LParam lParam) {
    const WindowHandle control = GetDlgItem(dialog, id);
    return control != kNoWindow ? SendMessageA(control, message, wParam, lParam) : 0;
}

bool EnableWindow(WindowHandle window, bool enable) {
    bool wasDisabled = false;
    Update(window, [&](Record& r) {
        wasDisabled = !r.enabled;
        r.enabled = enable;
    });
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle window) {
    Record record;
    return Find(window, &record) ? record.enabled : IsWindow(window);
}

std::string GetWindowTextA(WindowHandle window) {
    WindowState state;
    return GetWindowState(window, &state) ? state.title : std::string();
}

intptr_t SetWindowLongPtrA(WindowHandle window, int32_t index, intptr_t value) {
    intptr_t previous = 0;
    if (index != GWLP_USERDATA || !IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const std::lock_guard<std::mutex> lock(s_lock);
    Record& record = s_records[Key(window)];
    previous = record.userData;
    record.userData = value;
    SetLastError(0);
    return previous;
}

intptr_t GetWindowLongPtrA(WindowHandle window, int32_t index) {
    Record record;
    if (index != GWLP_USERDATA || !Find(window, &record)) return 0;
    return record.userData;
}

bool IsDialogMessageA(WindowHandle dialog, const Message* message) {
    if (message == nullptr || message->window == kNoWindow) return false;
    bool ours = false;
    for (WindowHandle window = message->window; window != kNoWindow; window = GetParent(window))
        if (window == dialog) ours = true;
    if (!ours) return false;
    if (message->message == WM_KEYDOWN && message->wParam == VK_RETURN) {
        const WindowHandle button = FindControl(dialog, 1, IsDefaultButton);
        SendMessageA(dialog, WM_COMMAND, MakeCommand(IDOK, BN_CLICKED), static_cast<LParam>(Key(button)));
    } else if (message->message == WM_KEYDOWN && message->wParam == VK_ESCAPE) {
        SendMessageA(dialog, WM_COMMAND, MakeCommand(IDCANCEL, BN_CLICKED), 0);
    } else if (message->message != WM_KEYUP) {
        DispatchMessageA(message);
    }
    return true;
}

int32_t TranslateAcceleratorA(WindowHandle /*window*/, AcceleratorHandle /*table*/, const Message* /*message*/) {
    return 0;
}

void SetDialogScript(std::vector<DialogStep> steps) {
    t_script = std::move(steps);
    t_nextStep = 0;
    t_scriptError.clear();
}

const std::string& GetDialogScriptError() { return t_scriptError; }

int32_t GetDialogMessageA(WindowHandle dialog, Message* out) {
    Record record;
    if (out == nullptr || !Find(dialog, &record)) return -1;
    if (!record.described) {
        Update(dialog, [](Record& r) { r.described = true; });
        const std::string pages = DescribeDialog(dialog);
        if (s_observer != nullptr)
            s_observer(pages.c_str());
        else
            std::fputs(pages.c_str(), stderr);
    }
    Message waiting;
    if (!PeekMessageA(&waiting, kNoWindow, 0, 0, PM_NOREMOVE)) {
        if (t_nextStep < t_script.size() && t_scriptError.empty()) {
            const DialogStep step = t_script[t_nextStep++];
            bool (*fits)(const Record&) = nullptr;
            if (step.kind == DialogStep::Select)
                fits = [](const Record& r) {
                    return r.kind == ControlKind::ComboBox || r.kind == ControlKind::TabControl;
                };
            else if (step.kind == DialogStep::Check)
                fits = [](const Record& r) {
                    return r.kind == ControlKind::CheckBox || r.kind == ControlKind::RadioButton;
                };
            else
                fits = [](const Record& r) {
                    return r.kind != ControlKind::Label && r.kind != ControlKind::GroupBox &&
                           r.kind != ControlKind::ComboBox && r.kind != ControlKind::TabControl;
                };
            const WindowHandle control = FindControl(dialog, step.id, fits);
            Record target;
            char reason[128] = "";
            if (control == kNoWindow || !Find(control, &target)) {
                std::snprintf(reason, sizeof(reason), "the dialog has no control %u that takes this step", step.id);
            } else if (!target.enabled) {
                std::snprintf(reason, sizeof(reason), "control %u is disabled", step.id);
            } else if (step.kind == DialogStep::Select) {
                const size_t count = target.kind == ControlKind::TabControl ? target.tabs.size() : target.items.size();
                if (step.value < 0 || static_cast<size_t>(step.value) >= count)
                    std::snprintf(reason, sizeof(reason), "control %u has %zu items, no item %d", step.id, count,
                                  step.value);
            }
            if (reason[0] != '\0') {
                t_scriptError = reason;
                PostMessageA(dialog, WM_COMMAND, MakeCommand(IDCANCEL, BN_CLICKED), 0);
            } else {
                PostMessageA(control, kScriptStepMessage, step.kind, step.value);
            }
        } else {
            const WindowHandle button = FindControl(dialog, 1, IsDefaultButton);
            if (button != kNoWindow)
                PostMessageA(button, BM_CLICK, 0, 0);
            else
                PostMessageA(dialog, WM_COMMAND, MakeCommand(IDCANCEL, BN_CLICKED), 0);
        }
    }
    return GetMessageA(out, kNoWindow, 0, 0);
}

std::string DescribeDialog(WindowHandle dialog) {
    std::string out;
    Describe(dialog, 0, out);
    return out;
}

const std::string& GetLastDialogDescription() { return t_lastDescription; }

void SetDialogObserver(DialogObserver observer) {
    const std::lock_guard<std::mutex> lock(s_lock);
    s_observer = observer;
}

uint32_t FormatMessageA(uint32_t flags, const void* /*source*/, uint32_t code, uint32_t /*language*/, char* buffer,
                        uint32_t size, void* /*arguments*/) {
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr || size == 0) return 0;
    const char* text = nullptr;
    switch (code) {
        case 0:
            text = "The operation completed successfully.\r\n";
            break;
        case ERROR_INVALID_WINDOW_HANDLE:
            text = "Invalid window handle.\r\n";
            break;
        case ERROR_RESOURCE_TYPE_NOT_FOUND:
            text = "The specified resource type cannot be found in the image file.\r\n";
            break;
        case ERROR_RESOURCE_NAME_NOT_FOUND:
            text = "The specified resource name cannot be found in the image file.\r\n";
            break;
        default:
            return 0;
    }
    const size_t length = std::strlen(text);
    if (length + 1 > size) return 0;
    std::memcpy(buffer, text, length + 1);
    return static_cast<uint32_t>(length);
}

}  // namespace win32
