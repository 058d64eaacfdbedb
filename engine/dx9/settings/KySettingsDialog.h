// The renderer settings dialog: the "Settings" window (dialog 101) with its
// tab control, its check boxes and buttons, and its one page, the
// "Renderer" tab (KyRendererTabController, dialog 105), which holds one
// options view per renderer setup that offers one and the combo box that
// chooses among them. ShowDialog runs the dialog's own message loop until
// it closes and answers whether OK closed it; the choices are in the
// settings record by then. The game never opens it; tools and tests do.
// Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KyRendererSettings.h"
#include "platform/dialog/Dialog.h"

class KyBaseRendererOptionsView;

class KyRendererTabController {
public:
    KyRendererTabController() = default;
    // Hands every view back to the setup that made it.
    virtual ~KyRendererTabController();
    KyRendererTabController(const KyRendererTabController&) = delete;
    KyRendererTabController& operator=(const KyRendererTabController&) = delete;

    // Makes the page and a view of every setup that offers one; false (the
    // page destroyed) when the page cannot be made or no view can.
    virtual bool InitDialog(KyRendererSettings* settings, win32::WindowHandle parent);
    virtual const char* GetName() const { return "Renderer"; }
    // The largest height of the views plus the renderer box's bottom; the
    // page is resized to it.
    virtual int32_t GetBasicHeight();
    virtual int32_t GetAdvancedHeight();

    win32::WindowHandle GetWindow() const { return m_hWindow; }
    KyBaseRendererOptionsView* GetSelectedView() const;

private:
    struct Entry {
        KyRendererSetup* setup;
        KyBaseRendererOptionsView* view;
    };
    static intptr_t DialogProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                                    win32::LParam lParam);
    int32_t Resize(bool advanced);

    std::vector<Entry> m_kViews;
    uint32_t m_uiSelected = 0;
    int32_t m_iAnchorY = 0;
    win32::WindowHandle m_hWindow = win32::kNoWindow;
};

class KySettingsDialog : public KySharedObject {
public:
    explicit KySettingsDialog(KyRendererSettings* settings) : m_pkSettings(settings) {}
    ~KySettingsDialog() override;

    // Makes the window and its page; false (nothing left) on any failure.
    bool InitDialog(win32::ModuleHandle instance, win32::WindowHandle parent);
    // False unless initialised; runs the loop until the window is gone and
    // answers whether OK closed it.
    bool ShowDialog(win32::WindowHandle acceleratorWindow, win32::AcceleratorHandle acceleratorTable);

    win32::WindowHandle GetWindow() const { return m_hWindow; }
    bool IsAdvanced() const { return m_bAdvanced; }

private:
    static intptr_t DialogProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                                    win32::LParam lParam);
    intptr_t OnCommand(uint32_t id, uint32_t code);
    void Layout();
    void Centre();
    void Close(bool accepted);

    win32::WindowHandle m_hWindow = win32::kNoWindow;
    std::vector<KyRendererTabController*> m_kPages;
    KyRendererSettings* m_pkSettings;
    bool m_bAdvanced = false;
    bool m_bInitialised = false;
    bool m_bAccepted = false;
};
