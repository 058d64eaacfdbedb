// KyRendererSettings: everything a renderer is made from (screen size,
// adapter, device kind, formats, multisampling, switches), with fixed
// defaults, read from section [Renderer.Win32] of the settings file and from
// the configuration's section of that name. KyRendererSetup turns a record
// into a renderer: every setup joins one process-wide list when it is made,
// and KyCreateRendererFromSettings asks the first whose id is the record's.
// Main thread, at start-up (and in the display options).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "platform/window/WindowTypes.h"

namespace tov {
class IConfigManager;
}
class KyRenderer;
class KyBaseRendererOptionsView;

struct KyRendererSettings {
    static constexpr const char* kSection = "Renderer.Win32";
    // RendererID's value for "not given" in the settings file.
    static constexpr uint32_t kRendererIDNotGiven = 8;
    static constexpr uint32_t kDX9RendererID = 2;
    static constexpr uint32_t kD3D10RendererID = 3;

    uint32_t screenWidth = 1280;            // "ScreenWidth"
    uint32_t screenHeight = 720;            // "ScreenHeight"
    uint32_t minScreenWidth = 640;          // "MinScreenWidth"
    uint32_t minScreenHeight = 480;         // "MinScreenHeight"
    uint32_t adapter = 0;                   // no key
    uint32_t perfHudAdapter = 0;            // no key
    uint32_t rendererId = kDX9RendererID;   // "RendererID"; 3 names a Direct3D 10 renderer
    uint8_t fullscreen = 1;                 // "Fullscreen"
    uint8_t nvPerfHud = 0;                  // "NVPerfHUD"
    uint8_t refRast = 0;                    // "RefRast"
    uint8_t use16Bit = 0;                   // "Use16Bit"
    uint8_t pureDevice = 1;                 // "PureDevice"
    uint8_t vsync = 0;                      // "VSync"
    uint8_t stencil = 0;                    // no key
    uint8_t multiThread = 0;                // "MultiThread"
    uint8_t showDialog = 1;                 // "RendererDialog"
    uint8_t saveSettings = 0;               // no key; 0 after every load
    uint32_t vertexProcessing = 1;          // "VertexProcessing": 1 hardware, 2 mixed, 3 software
    uint32_t renderTargetFormat = 3;        // "DX9RenderTargetMode" (X8R8G8B8)
    uint32_t depthStencilFormat = 75;       // "DX9DepthSurfaceMode" (D24S8)
    uint32_t multisample = 0;               // "DX9FrameBufferMode"; 0 none
    uint32_t d3d10OutputIndex = 0;          // "D3D10OutputIdx"
    uint32_t d3d10MultisampleCount = 1;     // "D3D10MultisampleCount"
    uint32_t d3d10MultisampleQuality = 0;   // "D3D10MultisampleQuality"
    uint32_t d3d10DepthStencilFormat = 45;  // "D3D10DSFormat"
    uint32_t d3d10RenderTargetFormat = 28;  // "D3D10RTFormat"
    uint32_t d3d11OutputIndex = 0;          // "D3D11OutputIdx"
    uint32_t d3d11MultisampleCount = 1;     // "D3D11MultisampleCount"
    uint32_t d3d11MultisampleQuality = 0;   // "D3D11MultisampleQuality"
    uint32_t d3d11DepthStencilFormat = 45;  // "D3D11DSFormat"
    uint32_t d3d11RenderTargetFormat = 28;  // "D3D11RTFormat"
    uint8_t d3d11FeatureLevels[6] = {1, 1, 1, 1, 1, 1};  // "D3D11FeatureLevel9_1" ... "11_0"
    uint32_t visualQuality = 4;                          // "VisualQuality"

    // Every key from [Renderer.Win32] of the file, the current values as
    // defaults (a byte is 1 for any non-zero number). RendererID 8 (or
    // absent) keeps the current id unless UseD3D10Renderer is non-zero,
    // which selects 3.
    void LoadFromIni(const char* path);
    // Overrides from the configuration's section: numbers with base
    // detection ("0x", leading "0"), taken only when the whole text parses;
    // booleans by the configuration's rules. Without RendererID a true
    // UseD3D10Renderer selects 3. Nothing changes without the section.
    void LoadFromConfig(const tov::IConfigManager* configuration);
    // Writes the six values the display options change (screen size, the
    // minimum size, full screen, visual quality) with "%i".
    bool SaveToIni(const char* path) const;
};

// Turns settings into a renderer of one kind.
class KyRendererSetup {
public:
    KyRendererSetup();
    virtual ~KyRendererSetup();
    KyRendererSetup(const KyRendererSetup&) = delete;
    KyRendererSetup& operator=(const KyRendererSetup&) = delete;

    // The settings dialog's page for this kind of renderer, bound to the
    // settings (kept by the setup until DeleteOptionsView); null for a setup
    // that offers none.
    virtual KyBaseRendererOptionsView* CreateOptionsView(KyRendererSettings& settings);
    virtual void DeleteOptionsView();
    virtual uint32_t GetRendererID() const = 0;
    // A new renderer holding one reference for the caller; null when none
    // can be made.
    virtual KyPointer<KyRenderer> CreateRenderer(const KyRendererSettings& settings,
                                                 win32::WindowHandle deviceWindow,
                                                 win32::WindowHandle focusWindow) = 0;
};

// Every setup alive, in the order they were made.
const std::vector<KyRendererSetup*>& KyGetRendererSetups();

// The renderer of the first setup whose id is the settings' rendererId;
// null when no setup has that id or its creation fails.
KyPointer<KyRenderer> KyCreateRendererFromSettings(const KyRendererSettings& settings,
                                                   win32::WindowHandle deviceWindow,
                                                   win32::WindowHandle focusWindow);
