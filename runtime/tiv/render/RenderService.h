// RenderService: the core runtime's service that owns the renderer and
// draws. At start-up it prepares the program caches' folder, the image
// converter, the texture default and the shadow manager and creates the
// renderer from the settings file and the configuration (a failure ends the
// start-up with the localized "Unable to initialize graphics system." box).
// Each frame it draws every render context as one renderer frame. It makes
// the scene-graph clicks, keeps one as the active click, forwards the
// scene-graph service's reports to the contexts and tells its delegates.
//
// Main thread only. The active click and the delegates are not counted:
// a click leaving its render context stops being the active click, and a
// delegate removed during a notification is not called again by it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KyRendererSettings.h"
#include "runtime/tiv/render/IRenderServiceDelegate.h"
#include "runtime/tiv/render/IRenderStepHost.h"
#include "runtime/tiv/render/RenderContext.h"
#include "runtime/tun/Ids.h"
#include "tov/Services/ISystemService.h"

class RenderService : public tov::ISystemService, public IRenderStepHost {
    TOV_DECLARE_CLASS(RenderService, 0x07002001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 1000;
    static constexpr const char* kShaderCacheSetting = "RenderService.ShaderCachePath";
    static constexpr const char* kDefaultShaderCachePath = "Data/Shaders/Generated";
    static constexpr const char* kSettingsFileName = "Fretvault.ini";

    // The window is the main window; none is taken from the platform service
    // when the renderer is created.
    explicit RenderService(win32::WindowHandle window = win32::kNoWindow);
    ~RenderService() override;
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The renderer start-up; 1 with a renderer, else 0 after the box.
    int32_t OnPreInit() override;
    int32_t OnInit() override { return tov::kStepComplete; }
    // Draws every render context at the game clock's time; 1.
    int32_t OnTick() override;
    // Tells the delegates; releases nothing.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "RenderService"; }

    // Settings file and configuration, the window's client size, the
    // renderer of the settings' RendererID. False without one.
    virtual bool CreateRenderer();
    // A click for the window (0: the main window) on the main window's
    // default group or a swap chain of its own; null when the swap chain
    // cannot be made. The first click becomes the active one.
    virtual KyPointer<SceneGraphClick> CreateSceneGraphClick(win32::WindowHandle window);
    virtual bool DestroySceneGraphClickSurface(SceneGraphClick* click);
    // After a device reset: the swap chain again, the camera fitted to the
    // target's aspect, the delegates told. False, telling none, when the
    // swap chain cannot be made.
    virtual bool RecreateSceneGraphClickSurface(SceneGraphClick* click);
    virtual void AddEntitySceneGraph(tun::EntityID entity, KyAVObject* root);
    virtual void RemoveEntitySceneGraph(tun::EntityID entity, KyAVObject* root);
    virtual void AddHandleSceneGraph(uint32_t handle, KyAVObject* root, bool option1, bool option2,
                                     bool option3);
    virtual void AddHandleSceneGraphRoot(uint32_t handle, KyAVObject* root);
    virtual void RemoveHandleSceneGraph(uint32_t handle, KyAVObject* root);

    // What AddRenderContext answers for a context it refuses.
    static constexpr uint32_t kNoRenderContext = 0xFFFFFFFF;
    // Index of the new context. Contexts stay until the service goes. A
    // null context is refused (kNoRenderContext): every frame draws each
    // context held.
    uint32_t AddRenderContext(RenderContext* context);
    uint32_t GetRenderContextCount() const { return static_cast<uint32_t>(m_kContexts.size()); }
    RenderContext* GetRenderContext(uint32_t index) const;
    // The first click of any context for the window; clicks no context
    // holds are not found.
    SceneGraphClick* FindSceneGraphClick(win32::WindowHandle window) const;
    void SetActiveSceneGraphClick(SceneGraphClick* click);
    void ActivateSceneGraphClick(win32::WindowHandle window);
    SceneGraphClick* GetActiveSceneGraphClick() const { return m_pkActiveClick; }
    KyRenderer* GetRenderer() const { return m_spRenderer; }
    // Tests give the service a renderer of their own.
    void SetRenderer(KyRenderer* renderer) { m_spRenderer = renderer; }
    win32::WindowHandle GetWindow() const { return m_window; }

    // No entry twice; removing an absent one does nothing.
    void AddDelegate(IRenderServiceDelegate* delegate);
    void RemoveDelegate(IRenderServiceDelegate* delegate);
    uint32_t GetDelegateCount() const { return static_cast<uint32_t>(m_kDelegates.size()); }

    // ---- IRenderStepHost.
    KyRenderer* GetHostRenderer() const override { return m_spRenderer; }
    win32::WindowHandle GetMainRenderWindow() const override { return m_window; }
    void AddRenderDelegate(IRenderServiceDelegate* delegate) override { AddDelegate(delegate); }
    void RemoveRenderDelegate(IRenderServiceDelegate* delegate) override { RemoveDelegate(delegate); }
    // The main window's click's sequence, when a context holds that click.
    KyRenderFrame* GetMainRenderFrame() const override;

    // The device notifications: a lost device changes nothing; after a
    // reset every click of every context is made again, in order.
    static bool OnDeviceLost(void* data);
    static bool OnDeviceReset(bool beforeReset, void* data);
    // Takes both notifications off a Direct3D 9 renderer; the destructor's.
    void UnregisterDeviceNotifications();

    // What the contexts and clicks tell the delegates through.
    void NotifyClickAdded(SceneGraphClick* click);
    void NotifyClickRemoved(SceneGraphClick* click);
    void NotifyClickPreDraw(SceneGraphClick* click);
    void NotifyClickPostDraw(SceneGraphClick* click);

private:
    // Calls `call` on every delegate, over a copy of the list, skipping
    // those removed meanwhile.
    template <typename Call>
    void ForEachDelegate(Call call);
    // Makes the window's client area the settings' size.
    void SizeWindow(uint32_t width, uint32_t height);

    win32::WindowHandle m_window;
    KyPointer<KyRenderer> m_spRenderer;
    std::vector<KyPointer<RenderContext>> m_kContexts;
    SceneGraphClick* m_pkActiveClick = nullptr;
    std::vector<IRenderServiceDelegate*> m_kDelegates;
    KyRendererSettings m_kLastSettings;
    bool m_bShadowManagerMade = false;
};
