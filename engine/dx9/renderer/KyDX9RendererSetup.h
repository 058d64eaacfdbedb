// KyDX9RendererSetup: the renderer setup of the Direct3D 9 renderer (id 2).
// Its one instance exists while the library "KyDX9RendererSetup" is started
// (it needs "KyDX9Renderer"), so KyCreateRendererFromSettings finds it.
// Main thread.
#pragma once

#include "engine/main/render/KyRendererSettings.h"

class KyDX9RendererOptionsView;

class KyDX9RendererSetup : public KyRendererSetup {
public:
    ~KyDX9RendererSetup() override;
    // A Direct3D 9 options view with a new options model bound to the
    // settings, kept until DeleteOptionsView (or the setup's end), which
    // destroys it. (Made in settings/, the dialog's layer.)
    KyBaseRendererOptionsView* CreateOptionsView(KyRendererSettings& settings) override;
    void DeleteOptionsView() override;
    uint32_t GetRendererID() const override { return KyRendererSettings::kDX9RendererID; }
    KyPointer<KyRenderer> CreateRenderer(const KyRendererSettings& settings,
                                         win32::WindowHandle deviceWindow,
                                         win32::WindowHandle focusWindow) override;

    // Device kind (0 .. 6) and adapter of the settings' switches.
    static void ChooseDevice(const KyRendererSettings& settings, uint32_t& adapter,
                             uint32_t& deviceKind);
    // Creation flags: full screen 0x04, stencil 0x08, 16-bit 0x10, multithreaded 0x20.
    static uint32_t ChooseFlags(const KyRendererSettings& settings);

    // The library's start-up and shutdown (once each).
    static void Init();
    static void Shutdown();

private:
    KyDX9RendererOptionsView* m_pkOptionsView = nullptr;
};
