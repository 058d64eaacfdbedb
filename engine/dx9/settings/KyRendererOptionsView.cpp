// The options views' page, its updates and its commands.
#include "engine/dx9/settings/KyRendererOptionsView.h"

#include <cstdio>

#include "platform/dialog/Dialog.h"
#include "platform/sync/NamedEvent.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

// Shows a renderer's options model on a dialog page and feeds the user's commands back into it.
// Windows messages reach DialogProcedure, which finds the view through the window's user data;
// OnCommand then changes the model and refreshes the controls that hang on that choice. The
// refreshes cascade: adapter controls update device controls, which update the advanced ones.
// InitDialog must succeed before the other calls, since they work on the window it makes. The last
// failure's text is kept in one string shared by all views.
enum : uint32_t {
    kTemplate = 106,
    kResolution = 1003,
    kAdapter = 1007,
    kPerfHud = 1008,
    kMultisample = 1009,
    kPureDevice = 1013,
    kHal = 1014,
    kRef = 1015,
    kHardware = 1016,
    kMixed = 1017,
    kSoftware = 1018,
    kFullscreen = 1019,
    kRenderTarget = 1021,
    kDepth = 1022,
    kVSync = 1023,
    kAny = 1026,
    kNormal = 1027,
    kWidescreen = 1028,
    kAdvancedGroup = 1029,
};

std::string s_lastDiagnostic;

}  // namespace

// Call this straight after the failing call: the text is built from the thread's last error, which
// a later Windows call may overwrite. For the one skipped code, the diagnostic kept from before
// stays in place.
void KySettingsFormatDiagnostic(const char* message) {
    const uint32_t code = win32::GetLastError();
    if (code == win32::ERROR_RESOURCE_TYPE_NOT_FOUND) return;
    // Starts empty so that the text still ends cleanly when Windows has no message for the code.
    // IGNORE_INSERTS is needed because no insert arguments are passed.
    char system[256] = "";
    win32::FormatMessageA(win32::FORMAT_MESSAGE_FROM_SYSTEM | win32::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                          system, sizeof(system), nullptr);
    char text[768];
    std::snprintf(text, sizeof(text), "%s\nWindows reports error 0x%x:\n%s", message, code, system);
    s_lastDiagnostic = text;
}

const std::string& KySettingsLastDiagnostic() { return s_lastDiagnostic; }

KyBaseRendererOptionsView::~KyBaseRendererOptionsView() {
    // The window may already be gone, because destroying a parent window destroys its children
    // too.
    if (win32::IsWindow(m_hWindow)) win32::DestroyWindow(m_hWindow);
    delete m_pkModel;
}

// Messages sent while the dialog is being created find no user data and are ignored by
// DialogProcedure; commands arrive only once the pointer is stored. The model must be ready by
// then, as the controls are filled from it here.
bool KyBaseRendererOptionsView::InitDialog(win32::WindowHandle parent) {
    m_hWindow = win32::CreateDialogParamA(win32::GetModuleHandleA(nullptr), kTemplate, parent, &DialogProcedure, 0);
    if (m_hWindow == win32::kNoWindow) {
        KySettingsFormatDiagnostic("Error in KyBaseRendererOptionsView::InitDialog()\nCannot create a dialog.");
        return false;
    }
    // SetWindowLongPtr returns the previous value, which is 0 for a new window as well as on
    // failure. Clearing the last error first lets the two be told apart.
    win32::SetLastError(0);
    if (win32::SetWindowLongPtrA(m_hWindow, win32::GWLP_USERDATA, reinterpret_cast<intptr_t>(this)) == 0 &&
        win32::GetLastError() != 0) {
        // Formatted before DestroyWindow, which could replace the error code.
        KySettingsFormatDiagnostic(
            "Error in KyBaseRendererOptionsView::InitDialog()\nUnable to save class pointer using SetWindowLongPtr().");
        win32::DestroyWindow(m_hWindow);
        m_hWindow = win32::kNoWindow;
        return false;
    }
    // The group box around the advanced controls gives both page heights. If it runs from y 180 to
    // 320, the basic page is 180 high, cutting the group off, and the advanced page is 320.
    win32::Rect group;
    win32::GetChildRect(win32::GetDlgItem(m_hWindow, kAdvancedGroup), &group);
    m_iBasicHeight = group.top;
    m_iAdvancedHeight = group.bottom;
    UpdateAdapterControls();
    // Matches the model's initial aspect filter of 0, which is what kAny maps to in OnCommand.
    Check(kAny, true);
    return true;
}

// The pages work on one settings record, so the controls are filled again on each showing, after
// the model has applied its renderer.
void KyBaseRendererOptionsView::Show() {
    win32::ShowWindow(m_hWindow, win32::SW_SHOW);
    m_pkModel->ApplyRendererID();
    UpdateAdapterControls();
}

void KyBaseRendererOptionsView::Hide() { win32::ShowWindow(m_hWindow, win32::SW_HIDE); }

void KyBaseRendererOptionsView::Resize(int32_t height) {
    win32::Rect rect;
    if (!win32::GetChildRect(m_hWindow, &rect)) return;
    win32::MoveWindow(m_hWindow, rect.left, rect.top, rect.Width(), height, true);
}

int32_t KyBaseRendererOptionsView::GetBasicHeight() {
    Resize(m_iBasicHeight);
    return m_iBasicHeight;
}

int32_t KyBaseRendererOptionsView::GetAdvancedHeight() {
    Resize(m_iAdvancedHeight);
    return m_iAdvancedHeight;
}

// The index is clamped to the last entry: with three names, index 7 selects entry 2. Setting the
// selection by message sends no CBN_SELCHANGE, so filling a list does not run OnCommand.
void KyBaseRendererOptionsView::FillCombo(uint32_t id, const std::vector<std::string>& names, uint32_t index) {
    const win32::WindowHandle combo = win32::GetDlgItem(m_hWindow, id);
    win32::SendMessageA(combo, win32::CB_RESETCONTENT, 0, 0);
    if (names.empty()) {
        win32::SendMessageA(combo, win32::CB_ADDSTRING, 0, reinterpret_cast<win32::LParam>("(Empty)"));
        win32::SendMessageA(combo, win32::CB_SETCURSEL, 0, 0);
        win32::EnableWindow(combo, false);
        return;
    }
    win32::EnableWindow(combo, true);
    for (const std::string& name : names)
        win32::SendMessageA(combo, win32::CB_ADDSTRING, 0, reinterpret_cast<win32::LParam>(name.c_str()));
    const uint32_t last = static_cast<uint32_t>(names.size()) - 1;
    win32::SendMessageA(combo, win32::CB_SETCURSEL, index < last ? index : last, 0);
}

void KyBaseRendererOptionsView::Check(uint32_t id, bool on) {
    win32::SendDlgItemMessageA(m_hWindow, id, win32::BM_SETCHECK, on ? win32::BST_CHECKED : win32::BST_UNCHECKED, 0);
}

bool KyBaseRendererOptionsView::IsChecked(uint32_t id) const {
    return win32::SendDlgItemMessageA(m_hWindow, id, win32::BM_GETCHECK, 0, 0) == win32::BST_CHECKED;
}

void KyBaseRendererOptionsView::Enable(uint32_t id, bool on) { win32::EnableWindow(win32::GetDlgItem(m_hWindow, id), on); }

void KyBaseRendererOptionsView::UpdateAdapterControls() {
    Check(kPerfHud, m_pkModel->IsPerfHudSelected());
    Enable(kPerfHud, m_pkModel->IsPerfHudAvailable());
    // Setting a check mark by message sends no click, so the command is run by hand to take the
    // same path as a real one.
    if (m_pkModel->IsPerfHudAvailable()) OnCommand(kPerfHud, win32::BN_CLICKED);
    FillCombo(kAdapter, m_pkModel->GetAdapterNames(), m_pkModel->GetAdapterIndex());
    // FillCombo has just enabled the list again, so it has to be disabled after the fill and not
    // before.
    if (m_pkModel->IsPerfHudSelected()) Enable(kAdapter, false);
    Check(kVSync, m_pkModel->GetVSync());
    UpdateDeviceControls();
}

void KyBaseRendererOptionsView::UpdateDeviceControls() {
    if (m_pkModel->IsPerfHudSelected()) {
        Enable(kHal, false);
        Enable(kRef, false);
    } else {
        const bool ref = m_pkModel->GetSettings()->refRast != 0;
        const bool both = m_pkModel->HasDevice(false) && m_pkModel->HasDevice(true);
        // The kind in use stays enabled, and the other one is enabled only if the adapter has
        // both. With HAL alone, HAL is enabled and REF is greyed.
        Enable(ref ? kRef : kHal, true);
        Enable(ref ? kHal : kRef, both);
        Check(kHal, !ref);
        Check(kRef, ref);
    }
    // Chosen before the list is filled, because the answer is the entry to select; the advanced
    // controls come last since their formats depend on the mode.
    const uint32_t mode = m_pkModel->SelectNearestMode();
    FillCombo(kResolution, m_pkModel->GetModeNames(), mode);
    UpdateAdvancedControls();
}

void KyBaseRendererOptionsView::UpdateAdvancedControls() {
    Enable(kPureDevice, m_pkModel->CanUsePureDevice());
    Check(kPureDevice, m_pkModel->GetPureDevice());
    const bool choosable = m_pkModel->CanChooseVertexProcessing();
    const uint32_t processing = m_pkModel->GetVertexProcessing();
    const uint32_t radios[] = {kHardware, kMixed, kSoftware};
    for (uint32_t i = 0; i < 3; ++i) {
        Enable(radios[i], choosable);
        // The model counts kinds from 1 in the order of the array: 1 hardware, 2 mixed, 3
        // software. Any other value leaves all three unchecked.
        Check(radios[i], processing == i + 1);
    }
    FillCombo(kRenderTarget, m_pkModel->GetRenderTargetFormatNames(), m_pkModel->GetRenderTargetFormatIndex());
    FillCombo(kDepth, m_pkModel->GetDepthFormatNames(), m_pkModel->GetDepthFormatIndex());
    Check(kFullscreen, m_pkModel->GetSettings()->fullscreen != 0);
    Enable(kFullscreen, m_pkModel->CanRunWindowed());
    FillCombo(kMultisample, m_pkModel->GetMultisampleNames(), m_pkModel->GetMultisampleIndex());
}

// Each case refreshes only what follows from the choice. An adapter or aspect change starts at the
// device controls, which also refill the modes; a mode or format change starts at the advanced
// controls.
void KyBaseRendererOptionsView::OnCommand(uint32_t id, uint32_t code) {
    const auto selection = [this](uint32_t control) {
        return static_cast<uint32_t>(win32::SendDlgItemMessageA(m_hWindow, control, win32::CB_GETCURSEL, 0, 0));
    };
    const bool list = id == kResolution || id == kAdapter || id == kMultisample || id == kRenderTarget || id == kDepth;
    // Drop-down lists act on a new selection only; buttons on a click.
    if (list ? code != win32::CBN_SELCHANGE : code != win32::BN_CLICKED) return;
    switch (id) {
        case kResolution:
            m_pkModel->SelectMode(selection(id));
            UpdateAdvancedControls();
            break;
        case kAdapter:
            m_pkModel->SelectAdapter(selection(id));
            UpdateDeviceControls();
            break;
        case kPerfHud:
            if (IsChecked(kPerfHud)) {
                // Without a PerfHUD adapter to select, the user's check mark is taken back.
                if (!m_pkModel->SelectPerfHudAdapter()) Check(kPerfHud, false);
                UpdateDeviceControls();
                Enable(kAdapter, false);
            } else {
                m_pkModel->SelectAdapter(selection(kAdapter));
                Enable(kAdapter, true);
            }
            break;
        case kMultisample:
            m_pkModel->SelectMultisample(selection(id));
            break;
        case kPureDevice:
            m_pkModel->SetPureDevice(IsChecked(id));
            UpdateAdvancedControls();
            break;
        case kHal:
        case kRef:
            Check(id == kHal ? kRef : kHal, false);
            m_pkModel->SetDeviceType(id == kRef);
            UpdateAdvancedControls();
            break;
        case kHardware:
        case kMixed:
        case kSoftware:
            for (uint32_t other : {kHardware, kMixed, kSoftware})
                if (other != id) Check(other, false);
            // Relies on the three ids being consecutive: kMixed gives 1017 - 1016 + 1 = 2, the
            // same numbering that UpdateAdvancedControls reads back.
            m_pkModel->SetVertexProcessing(id - kHardware + 1);
            break;
        case kFullscreen:
            m_pkModel->SetFullscreen(IsChecked(id));
            break;
        case kRenderTarget:
            m_pkModel->SelectRenderTargetFormat(selection(id));
            UpdateAdvancedControls();
            break;
        case kDepth:
            m_pkModel->SelectDepthFormat(selection(id));
            UpdateAdvancedControls();
            break;
        case kVSync:
            m_pkModel->SetVSync(IsChecked(id));
            break;
        case kAny:
        case kNormal:
        case kWidescreen:
            for (uint32_t other : {kAny, kNormal, kWidescreen})
                if (other != id) Check(other, false);
            // Also relies on consecutive ids: kAny gives 0, kNormal 1 and kWidescreen 2. The
            // filter affects the modes offered, so the resolution list is refilled.
            m_pkModel->SetAspectFilter(id - kAny);
            UpdateDeviceControls();
            break;
        default:
            break;
    }
}

// Reports every WM_COMMAND as handled, even one whose id or code OnCommand ignores; other messages
// are left to the default dialog handling.
intptr_t KyBaseRendererOptionsView::DialogProcedure(win32::WindowHandle window, uint32_t message,
                                                    win32::WParam wParam, win32::LParam /*lParam*/) {
    auto* view = reinterpret_cast<KyBaseRendererOptionsView*>(win32::GetWindowLongPtrA(window, win32::GWLP_USERDATA));
    if (view == nullptr || message != win32::WM_COMMAND) return 0;
    view->OnCommand(win32::CommandId(wParam), win32::CommandCode(wParam));
    return 1;
}

bool KyDX9RendererOptionsView::InitDialog(win32::WindowHandle parent) {
    // Init has to come first because the base class fills its controls from the model's lists.
    if (m_pkModel == nullptr || !m_pkModel->Init()) return false;
    return KyBaseRendererOptionsView::InitDialog(parent);
}
