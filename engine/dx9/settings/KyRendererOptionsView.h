// The options views of the settings dialog: one page per renderer setup,
// made from dialog 106 as a child of the renderer tab page, showing what its
// options model offers and passing the user's commands to it. The base view
// holds the page's controls and commands; the Direct3D 9 view runs its
// model's Init first and names itself. A view owns its model.
// Main thread (the dialog's).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dx9/settings/KyDX9RendererOptions.h"
#include "platform/window/WindowTypes.h"

class KyBaseRendererOptionsView {
public:
    explicit KyBaseRendererOptionsView(KyDX9RendererOptions* model) : m_pkModel(model) {}
    virtual ~KyBaseRendererOptionsView();
    KyBaseRendererOptionsView(const KyBaseRendererOptionsView&) = delete;
    KyBaseRendererOptionsView& operator=(const KyBaseRendererOptionsView&) = delete;

    // Makes the page as a child of the parent; false (nothing made) when the
    // page or its user data cannot be set up.
    virtual bool InitDialog(win32::WindowHandle parent);
    virtual const char* GetName() const = 0;
    virtual void Show();
    virtual void Hide();
    // Each also resizes the page to that height, keeping its width.
    virtual int32_t GetBasicHeight();
    virtual int32_t GetAdvancedHeight();
    virtual uint32_t GetRendererID() const = 0;
    virtual void UpdateAdapterControls();
    virtual void UpdateDeviceControls();
    virtual void UpdateAdvancedControls();
    virtual KyDX9RendererOptions* GetModel() const { return m_pkModel; }

    win32::WindowHandle GetWindow() const { return m_hWindow; }

protected:
    static intptr_t DialogProcedure(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                                    win32::LParam lParam);
    void OnCommand(uint32_t id, uint32_t code);
    void Resize(int32_t height);
    // A drop-down list emptied and filled, or "(Empty)" and disabled.
    void FillCombo(uint32_t id, const std::vector<std::string>& names, uint32_t index);
    void Check(uint32_t id, bool on);
    bool IsChecked(uint32_t id) const;
    void Enable(uint32_t id, bool on);

    win32::WindowHandle m_hWindow = win32::kNoWindow;
    int32_t m_iBasicHeight = 0;
    int32_t m_iAdvancedHeight = 0;
    KyDX9RendererOptions* m_pkModel;
};

class KyDX9RendererOptionsView : public KyBaseRendererOptionsView {
public:
    explicit KyDX9RendererOptionsView(KyDX9RendererOptions* model) : KyBaseRendererOptionsView(model) {}

    // The model's Init first: nothing is made when it fails.
    bool InitDialog(win32::WindowHandle parent) override;
    const char* GetName() const override { return "Direct3D 9"; }
    uint32_t GetRendererID() const override { return KyRendererSettings::kDX9RendererID; }
};

// The settings dialog's diagnostic of a failure: the message, the Windows
// error code and the system's text for it (none for 1813). Formatted only:
// nothing shows or logs it; the last one is kept for whoever asks.
void KySettingsFormatDiagnostic(const char* message);
const std::string& KySettingsLastDiagnostic();
