// The settings window, its renderer page and their message loop.
#include "engine/dx9/settings/KySettingsDialog.h"

#include "engine/dx9/settings/KyRendererOptionsView.h"
#include "platform/sync/NamedEvent.h"
#include "platform/window/Focus.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"

namespace {

// Runs the settings window: InitDialog builds it with its tab pages, ShowDialog lays it out and
// pumps messages until the window is gone, and the result tells whether OK closed it. The renderer
// page asks each renderer setup for an options view, keeps those that start, and shows one at a
// time below its selection box. Both window procedures reach their object through the window's
// user data. The user's choices go straight into the settings record that the dialog and the views
// share. InitDialog must succeed before ShowDialog will run.
enum : uint32_t {
    kSettingsTemplate = 101,
    kPageTemplate = 105,
    kOk = 1,
    kCancel = 2,
    kAdvanced = 3,
    kTabs = 1001,
    kRendererBox = 1002,
    kSaveSettings = 1011,
    kDoNotShow = 1022,
};

// The call returns the old value, and 0 can mean either failure or an empty slot. With the last
// error cleared beforehand, a 0 counts as failure only if an error was set.
bool SaveUserData(win32::WindowHandle window, void* object) {
    win32::SetLastError(0);
    return win32::SetWindowLongPtrA(window, win32::GWLP_USERDATA, reinterpret_cast<intptr_t>(object)) != 0 ||
           win32::GetLastError() == 0;
}

}  // namespace

// ---- The renderer page.

KyRendererTabController::~KyRendererTabController() {
    // The views belong to their setups, so each is deleted through its setup, which also clears
    // the setup's own pointer. Deleting entry.view directly would leave that pointer dangling.
    for (const Entry& entry : m_kViews) entry.setup->DeleteOptionsView();
}

KyBaseRendererOptionsView* KyRendererTabController::GetSelectedView() const {
    return m_uiSelected < m_kViews.size() ? m_kViews[m_uiSelected].view : nullptr;
}

// Fails when no renderer can offer a view. A setup that makes none, or whose view cannot start, is
// skipped so that the others still appear.
bool KyRendererTabController::InitDialog(KyRendererSettings* settings, win32::WindowHandle parent) {
    m_hWindow = win32::CreateDialogParamA(win32::GetModuleHandleA(nullptr), kPageTemplate, parent, &DialogProcedure, 0);
    if (m_hWindow == win32::kNoWindow) {
        KySettingsFormatDiagnostic("Error in KyRendererTabController::InitDialog()\nCannot create a dialog.");
        return false;
    }
    if (!SaveUserData(m_hWindow, this)) {
        KySettingsFormatDiagnostic(
            "Error in KyRendererTabController::InitDialog()\nUnable to save class pointer using SetWindowLongPtr().");
        win32::DestroyWindow(m_hWindow);
        m_hWindow = win32::kNoWindow;
        return false;
    }
    win32::Rect box;
    win32::GetChildRect(win32::GetDlgItem(m_hWindow, kRendererBox), &box);
    // The bottom edge of the renderer box: views are placed from here down, and Resize adds it to
    // their height.
    m_iAnchorY = box.bottom;
    m_uiSelected = 0;
    for (KyRendererSetup* setup : KyGetRendererSetups()) {
        KyBaseRendererOptionsView* view = setup->CreateOptionsView(*settings);
        if (view == nullptr) continue;
        if (!view->InitDialog(m_hWindow)) {
            setup->DeleteOptionsView();
            continue;
        }
        win32::Rect rect;
        win32::GetChildRect(view->GetWindow(), &rect);
        win32::MoveWindow(view->GetWindow(), 0, m_iAnchorY, rect.Width(), rect.Height(), true);
        view->Hide();
        // The view is not in the list yet, so the current size is the index it is about to get. If
        // no view matches the settings' renderer, the first one stays selected.
        if (view->GetRendererID() == settings->rendererId) m_uiSelected = static_cast<uint32_t>(m_kViews.size());
        m_kViews.push_back({setup, view});
    }
    if (m_kViews.empty()) {
        win32::DestroyWindow(m_hWindow);
        m_hWindow = win32::kNoWindow;
        return false;
    }
    const win32::WindowHandle combo = win32::GetDlgItem(m_hWindow, kRendererBox);
    win32::SendMessageA(combo, win32::CB_RESETCONTENT, 0, 0);
    // Entries are added in the order of m_kViews, because the window procedure uses the box's
    // selection directly as an index into it. This holds only while the box does not sort its
    // entries.
    for (const Entry& entry : m_kViews)
        win32::SendMessageA(combo, win32::CB_ADDSTRING, 0, reinterpret_cast<win32::LParam>(entry.view->GetName()));
    win32::SendMessageA(combo, win32::CB_SETCURSEL, m_uiSelected, 0);
    m_kViews[m_uiSelected].view->Show();
    return true;
}

// Sizes every view, not just the visible one, and takes the tallest, so switching renderers needs
// no new layout. With views of 200 and 260 and an anchor at 40, the page becomes 300 high.
int32_t KyRendererTabController::Resize(bool advanced) {
    int32_t largest = 0;
    for (const Entry& entry : m_kViews) {
        const int32_t height = advanced ? entry.view->GetAdvancedHeight() : entry.view->GetBasicHeight();
        largest = height > largest ? height : largest;
    }
    const int32_t height = largest + m_iAnchorY;
    win32::Rect rect;
    if (win32::GetChildRect(m_hWindow, &rect))
        win32::MoveWindow(m_hWindow, rect.left, rect.top, rect.Width(), height, true);
    return height;
}

int32_t KyRendererTabController::GetBasicHeight() { return Resize(false); }

int32_t KyRendererTabController::GetAdvancedHeight() { return Resize(true); }

intptr_t KyRendererTabController::DialogProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                                                  win32::LParam /*lParam*/) {
    auto* page = reinterpret_cast<KyRendererTabController*>(win32::GetWindowLongPtrA(window, win32::GWLP_USERDATA));
    if (page == nullptr || message != win32::WM_COMMAND) return 0;
    if (win32::CommandId(wParam) != kRendererBox || win32::CommandCode(wParam) != win32::CBN_SELCHANGE) return 0;
    const auto chosen = static_cast<uint32_t>(win32::SendDlgItemMessageA(window, kRendererBox, win32::CB_GETCURSEL, 0, 0));
    // No selection comes back as -1, which turns into a huge unsigned number and is caught by the
    // range test. Choosing the current renderer again does nothing.
    if (chosen >= page->m_kViews.size() || chosen == page->m_uiSelected) return 1;
    page->m_kViews[page->m_uiSelected].view->Hide();
    page->m_uiSelected = chosen;
    page->m_kViews[chosen].view->Show();
    return 1;
}

// ---- The settings window.

KySettingsDialog::~KySettingsDialog() {
    // The window goes first, while the pages its child windows point to are still alive. Its
    // children are destroyed with it, so the views deleted afterwards find their windows gone and
    // skip destroying them.
    if (win32::IsWindow(m_hWindow)) win32::DestroyWindow(m_hWindow);
    for (KyRendererTabController* page : m_kPages) delete page;
}

// On failure the window is destroyed and ShowDialog will refuse to run, as the initialised flag is
// set only at the very end.
bool KySettingsDialog::InitDialog(win32::ModuleHandle instance, win32::WindowHandle parent) {
    m_hWindow = win32::CreateDialogParamA(instance, kSettingsTemplate, parent, &DialogProcedure, 0);
    if (m_hWindow == win32::kNoWindow) {
        KySettingsFormatDiagnostic("Error in KySettingsDialog::InitDialog()\nCannot create KyRendererTabController dialog.");
        return false;
    }
    const auto fail = [this] {
        win32::DestroyWindow(m_hWindow);
        m_hWindow = win32::kNoWindow;
        return false;
    };
    if (!SaveUserData(m_hWindow, this)) {
        KySettingsFormatDiagnostic(
            "Error in KySettingsDialog::InitDialog()\nUnable to save class pointer using SetWindowLongPtr().");
        return fail();
    }
    Centre();
    m_kPages.push_back(new KyRendererTabController());
    const win32::WindowHandle tabs = win32::GetDlgItem(m_hWindow, kTabs);
    win32::SendMessageA(tabs, win32::TCM_DELETEALLITEMS, 0, 0);
    win32::Rect area;
    win32::GetChildRect(tabs, &area);
    // With 0 as its second argument, TCM_ADJUSTRECT turns the tab control's rectangle into the
    // display area inside it, where the pages go.
    win32::SendMessageA(tabs, win32::TCM_ADJUSTRECT, 0, reinterpret_cast<win32::LParam>(&area));
    for (size_t i = 0; i < m_kPages.size(); ++i) {
        KyRendererTabController* page = m_kPages[i];
        // A page fails when no renderer is usable, and the whole dialog then fails with it.
        if (!page->InitDialog(m_pkSettings, m_hWindow)) return fail();
        win32::TabItem item;
        item.mask = win32::TCIF_TEXT | win32::TCIF_PARAM;
        item.text = page->GetName();
        item.param = static_cast<win32::LParam>(page->GetWindow());
        win32::SendMessageA(tabs, win32::TCM_INSERTITEMA, i, reinterpret_cast<win32::LParam>(&item));
        win32::Rect rect;
        win32::GetChildRect(page->GetWindow(), &rect);
        win32::MoveWindow(page->GetWindow(), area.left, area.top, rect.Width(), rect.Height(), true);
    }
    win32::ShowWindow(m_kPages[0]->GetWindow(), win32::SW_SHOW);
    win32::SendMessageA(tabs, win32::TCM_SETCURSEL, 0, 0);
    const bool doNotShow = m_pkSettings->showDialog == 0;
    win32::SendDlgItemMessageA(m_hWindow, kDoNotShow, win32::BM_SETCHECK, doNotShow ? win32::BST_CHECKED : 0, 0);
    // While the dialog is set not to show again, the save box appears checked and locked whatever
    // the record says.
    win32::SendDlgItemMessageA(m_hWindow, kSaveSettings, win32::BM_SETCHECK,
                               doNotShow || m_pkSettings->saveSettings ? win32::BST_CHECKED : 0, 0);
    win32::EnableWindow(win32::GetDlgItem(m_hWindow, kSaveSettings), !doNotShow);
    win32::SetFocus(win32::GetDlgItem(m_hWindow, kOk));
    m_bAccepted = false;
    m_bInitialised = true;
    return true;
}

// Splits the spare room evenly: a window 400 wide on a desktop 1920 wide starts 760 from the
// desktop's left edge. Does nothing if the window's rectangle cannot be read.
void KySettingsDialog::Centre() {
    win32::Rect rect;
    if (!win32::GetWindowRect(m_hWindow, &rect)) return;
    const win32::Rect desktop = win32::GetDesktopRect();
    win32::MoveWindow(m_hWindow, desktop.left + (desktop.Width() - rect.Width()) / 2,
                      desktop.top + (desktop.Height() - rect.Height()) / 2, rect.Width(), rect.Height(), true);
}

// Fits the tab control to the current page, then moves the controls below it and resizes the
// window by the same amount. The difference is taken from the present sizes, so repeating the call
// at an unchanged height changes nothing.
void KySettingsDialog::Layout() {
    const win32::WindowHandle tabs = win32::GetDlgItem(m_hWindow, kTabs);
    const auto current = static_cast<size_t>(win32::SendMessageA(tabs, win32::TCM_GETCURSEL, 0, 0));
    // Also covers no selected tab, as -1 becomes the largest size_t.
    if (current >= m_kPages.size()) return;
    KyRendererTabController* page = m_kPages[current];
    const int32_t height = m_bAdvanced ? page->GetAdvancedHeight() : page->GetBasicHeight();
    win32::Rect old;
    win32::GetChildRect(tabs, &old);
    win32::Rect display = old;
    win32::SendMessageA(tabs, win32::TCM_ADJUSTRECT, 0, reinterpret_cast<win32::LParam>(&display));
    // Converts to the display area, sets its height, and converts back with 1 to get the outer
    // size. For example, a tab control from 0 to 300 with a 24 pixel header and a 4 pixel border
    // displays 24 to 296; a page of 400 makes that 24 to 424, the control 0 to 428, and the change
    // 128.
    display.bottom = display.top + height;
    win32::SendMessageA(tabs, win32::TCM_ADJUSTRECT, 1, reinterpret_cast<win32::LParam>(&display));
    const int32_t change = display.Height() - old.Height();
    win32::MoveWindow(tabs, old.left, old.top, old.Width(), display.Height(), true);
    for (uint32_t id : {kDoNotShow, kSaveSettings, kOk, kCancel, kAdvanced}) {
        const win32::WindowHandle control = win32::GetDlgItem(m_hWindow, id);
        win32::Rect rect;
        if (win32::GetChildRect(control, &rect))
            win32::MoveWindow(control, rect.left, rect.top + change, rect.Width(), rect.Height(), true);
    }
    win32::Rect outer;
    win32::GetWindowRect(m_hWindow, &outer);
    // The change is negative when going back to the basic height, so the same steps also shrink
    // the window.
    win32::MoveWindow(m_hWindow, outer.left, outer.top, outer.Width(), outer.Height() + change, true);
    Centre();
}

// Destroying the window sends WM_DESTROY, which clears m_hWindow and so ends the loop in
// ShowDialog. The dialog object itself lives on, and ShowDialog still reads the flag from it.
void KySettingsDialog::Close(bool accepted) {
    if (accepted) m_bAccepted = true;
    win32::DestroyWindow(m_hWindow);
}

intptr_t KySettingsDialog::OnCommand(uint32_t id, uint32_t code) {
    if (code != win32::BN_CLICKED) return 0;
    switch (id) {
        case kOk:
            Close(true);
            return 1;
        // Nothing is restored here: choices were written to the record as they were made, and the
        // caller learns of the cancel from ShowDialog's result.
        case kCancel:
            Close(false);
            return 1;
        case kAdvanced:
            m_bAdvanced = !m_bAdvanced;
            win32::SetWindowTextA(win32::GetDlgItem(m_hWindow, kAdvanced), m_bAdvanced ? "Advanced <<" : "Advanced >>");
            Layout();
            return 1;
        case kDoNotShow:
        case kSaveSettings: {
            const bool doNotShow =
                win32::SendDlgItemMessageA(m_hWindow, kDoNotShow, win32::BM_GETCHECK, 0, 0) == win32::BST_CHECKED;
            // Checking this box only changes how the save box looks. saveSettings keeps the user's
            // own choice, so unchecking it brings back the earlier state of the save box.
            if (id == kDoNotShow) {
                m_pkSettings->showDialog = doNotShow ? 0 : 1;
                win32::SendDlgItemMessageA(m_hWindow, kSaveSettings, win32::BM_SETCHECK,
                                           doNotShow || m_pkSettings->saveSettings ? win32::BST_CHECKED : 0, 0);
                win32::EnableWindow(win32::GetDlgItem(m_hWindow, kSaveSettings), !doNotShow);
            } else {
                m_pkSettings->saveSettings =
                    win32::SendDlgItemMessageA(m_hWindow, kSaveSettings, win32::BM_GETCHECK, 0, 0) == win32::BST_CHECKED;
            }
            return 1;
        }
        default:
            return 0;
    }
}

intptr_t KySettingsDialog::DialogProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                                           win32::LParam lParam) {
    auto* dialog = reinterpret_cast<KySettingsDialog*>(win32::GetWindowLongPtrA(window, win32::GWLP_USERDATA));
    // Messages that arrive during creation, before the pointer is stored, get the default
    // handling.
    if (dialog == nullptr) return 0;
    if (message == win32::WM_COMMAND) return dialog->OnCommand(win32::CommandId(wParam), win32::CommandCode(wParam));
    if (message == win32::WM_NOTIFY) {
        const auto* header = reinterpret_cast<const win32::NotifyHeader*>(lParam);
        // Notifications from other controls are ignored; the header is checked before its id is
        // read.
        if (header == nullptr || header->id != kTabs) return 0;
        const win32::WindowHandle tabs = win32::GetDlgItem(window, kTabs);
        const auto current = static_cast<size_t>(win32::SendMessageA(tabs, win32::TCM_GETCURSEL, 0, 0));
        if (current >= dialog->m_kPages.size()) return 0;
        // The same query serves both notifications: while the selection is changing the tab
        // control still reports the old tab, whose page is hidden, and after the change it reports
        // the new one, whose page is shown and fitted.
        if (header->code == win32::TCN_SELCHANGING) {
            win32::ShowWindow(dialog->m_kPages[current]->GetWindow(), win32::SW_HIDE);
        } else if (header->code == win32::TCN_SELCHANGE) {
            win32::ShowWindow(dialog->m_kPages[current]->GetWindow(), win32::SW_SHOW);
            dialog->Layout();
        }
        return 1;
    }
    // Clearing the handle keeps the destructor and the message loop from using a window that is
    // gone, whichever way it was destroyed.
    if (message == win32::WM_DESTROY) dialog->m_hWindow = win32::kNoWindow;
    return 0;
}

// Blocks until the window is gone and returns true only after OK. A dialog that was never
// initialised, or has already been closed, returns false at once.
bool KySettingsDialog::ShowDialog(win32::WindowHandle acceleratorWindow, win32::AcceleratorHandle acceleratorTable) {
    if (!m_bInitialised || !win32::IsWindow(m_hWindow)) return false;
    // Laid out while still hidden, so the window appears at its final size and position.
    Layout();
    win32::ShowWindow(m_hWindow, win32::SW_SHOW);
    while (win32::IsWindow(m_hWindow)) {
        win32::Message message;
        const int32_t got = win32::GetDialogMessageA(m_hWindow, &message);
        // A result of 0 means WM_QUIT: the dialog is closed without being accepted, so the result
        // is false.
        if (got == 0) {
            win32::DestroyWindow(m_hWindow);
            break;
        }
        if (got < 0) {
            KySettingsFormatDiagnostic("Error in KySettingsDialog::ShowDialog()\nUnable to get Windows message.");
            // After an error the loop goes on only while the window still exists.
            if (!win32::IsWindow(m_hWindow)) break;
            continue;
        }
        // Dialog keys such as Tab, Enter and Escape are handled first, then the accelerators of
        // the given window; only what neither takes is translated and dispatched. A message must
        // not be dispatched again once IsDialogMessage has processed it.
        if (win32::IsDialogMessageA(m_hWindow, &message)) continue;
        if (win32::TranslateAcceleratorA(acceleratorWindow, acceleratorTable, &message) != 0) continue;
        win32::TranslateMessage(&message);
        win32::DispatchMessageA(&message);
    }
    return m_bAccepted;
}
