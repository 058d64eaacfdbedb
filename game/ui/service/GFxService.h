// The Flash UI service: the engine service that plays the game's Flash
// movies. It owns the movie manager, reads the "GFx." settings into it,
// adds the overlay render step to the main window's frame, hands window
// input to the movies (GFxWindowProc), runs the input routers and advances
// the movies each frame, and hides an idle mouse cursor.
//
// Registered first by the application, at priority 1150 (its own field
// holds 2000): it ticks after the game light service and before the music
// and render services.
//
// Thread: the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/main/render/frame/KyRenderFrame.h"
#include "game/ui/manager/KyGFxManager.h"
#include "game/ui/service/GFxAssetTasks.h"
#include "game/ui/service/KeyMapping.h"
#include "platform/uikit/Kit.h"
#include "platform/window/WindowTypes.h"
#include "runtime/tiv/render/IRenderServiceDelegate.h"
#include "runtime/tiv/render/IRenderStepHost.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"

namespace tov {
class IConfigManager;
class MessageService;
}
namespace tun {
class Entity;
class EntityChangeMessage;
}
class GFxMovieModel;
class KyGFxInputRouter;
class KyGFxPadPolicy;
class KyInputSystem;

// Moves window coordinates into the picture the movies see; false keeps the
// position from the movies.
class GFxMouseFilter {
public:
    virtual ~GFxMouseFilter() = default;
    virtual bool Filter(int32_t& x, int32_t& y) = 0;
};

class GFxService : public tov::ISystemService, public IRenderServiceDelegate {
    TOV_DECLARE_CLASS(GFxService, 0x00A13100)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kOwnPriority = 2000;
    // The priority the application registers the service with.
    static constexpr int32_t kApplicationPriority = 1150;
    // The window message that names the service to GFxWindowProc (wParam 0,
    // lParam the service).
    static constexpr uint32_t kRegisterMessage = 0x8001;
    static constexpr double kIdleCursorSeconds = 10.0;
    static constexpr const char* kOverlayStepName = "GFx Overlay Movie Step";
    static constexpr const char* kOverlayClickName = "GfxRenderClick";

    // Render-configuration flags of the settings.
    static constexpr uint32_t kFlagStrokeNormal = 0x1;
    static constexpr uint32_t kFlagStrokeHairline = 0x2;
    static constexpr uint32_t kFlagStrokeMask = 0x3;
    static constexpr uint32_t kFlagEdgeAA = 0x10;
    static constexpr uint32_t kFlagOptimizeTriangles = 0x20;
    static constexpr uint32_t kFlagNoViewCull = 0x100;

    // No allocator: the movie manager's default.
    explicit GFxService(uikit::SysAllocPaged* allocator = nullptr);
    ~GFxService() override;
    GFxService(const GFxService&) = delete;
    GFxService& operator=(const GFxService&) = delete;

    // The key mapping names; the render service and the configuration.
    int32_t OnPreInit() override;
    // Waits for the render host; sets the manager up (retried each frame).
    int32_t OnInit() override;
    // Input routers, then every movie advanced; the idle cursor. Always 1.
    int32_t OnTick() override;
    // Input stops at once; the manager and names go when the entity manager
    // shuts down.
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "GFxService"; }

    // The render frame of the main window: the overlay click goes into the
    // step "GFx.OverlayRenderStep" names, or into a step of its own.
    bool AttachRenderFrame(KyRenderFrame* frame);
    // The main window's click's sequence is the frame to attach.
    void OnSceneGraphClickAdded(RenderService* service, SceneGraphClick* click) override;
    void OnRenderServiceShutdown(RenderService* service) override;

    // The settings read (true only for "true" in any case; missing: false).
    static bool SettingIsTrue(const tov::utf8string& text);
    // The render-configuration flags of the "GFx." settings.
    static uint32_t RenderFlagsOf(const tov::IConfigManager& config);

    // ---- Window input and the cursor (GFxWindowProc.cpp).
    void UseHandCursor(bool wanted) { m_bHandCursorWanted = wanted; }
    void SetMouseFilter(GFxMouseFilter* filter) { m_pkMouseFilter = filter; }
    // The window's mouse move: the cursor shown, the position (filtered) to
    // the movies.
    void OnMouseMove(int32_t x, int32_t y);
    // Hides the cursor once after kIdleCursorSeconds without a move.
    void CheckIdleCursor();
    // Kit events go to the manager unless suspended or there is none.
    void SendEvent(const uikit::Event& event);
    bool IsCursorShown() const { return m_bCursorShown; }
    bool IsHandCursorShown() const { return m_bHandCursorShown; }
    bool IsHandCursorWanted() const { return m_bHandCursorWanted; }
    void MarkHandCursorShown(bool shown) { m_bHandCursorShown = shown; }
    bool IsSuspended() const { return m_bSuspended; }
    // The clock the cursor reads (seconds); tests give their own.
    void SetClock(std::function<double()> clock) { m_clock = std::move(clock); }
    double Now() const;
    void SetLastMouseMoveTime(double seconds) { m_dLastMouseMove = seconds; }

    // ---- Movie entities.
    // The factories of "GFxMovie" and "GFxInputRouter" with the flat-model
    // manager.
    void RegisterBuiltinModels();
    void HandleEntityAdded(tun::EntityChangeMessage* message, const tov::Category& category);
    void HandleEntityRemoved(tun::EntityChangeMessage* message, const tov::Category& category);
    // An entity with a "GFxMovie" model joins the list.
    void OnMovieEntityAdded(tun::Entity* entity);
    void OnMovieEntityRemoved(tun::Entity* entity);
    void OnMovieModelActive(GFxMovieModel*) {}
    KyGFxMovie* GetMovieOfEntity(tun::Entity* entity) const;
    KyGFxInputRouter* GetInputRouterOfEntity(tun::Entity* entity) const;
    void SetInputFocus(tun::Entity* entity, bool focused);
    // The entity's movie is loaded again at the next tick.
    void Reload(tun::Entity* entity);
    // The queued reloads, each once; the queue is empty afterwards.
    void RunReloads();
    size_t GetReloadQueueSize() const { return m_reloadQueue.size(); }
    size_t GetMovieEntityCount() const { return m_movieEntities.size(); }

    // The input service's devices the routers read (null without one).
    KyInputSystem* GetInputDevices() const;
    // Which pads reach the movies; null: none.
    void SetPadPolicy(const KyGFxPadPolicy* policy) { m_pkPadPolicy = policy; }
    const KyGFxPadPolicy* GetPadPolicy() const { return m_pkPadPolicy; }

    // ---- Fonts. The game's localization as the fonts see it: the interface
    // language (its name picks the configuration applied at set-up) and the
    // display text of a "$[" text. Without it no language is applied at
    // set-up and "$[" texts reach the movies as they are.
    struct LanguagePort {
        std::function<std::string()> currentLanguage;  // empty name: none chosen
        KyGFxTranslator::Localizer localize;
        // Installs the game's translator into the loader over the one
        // installed there (which then answers the keys the game's does not);
        // false while the game has none or it is installed already.
        std::function<bool(uikit::Loader* loader)> installTranslator;
    };
    void SetLanguagePort(LanguagePort port) { m_language = std::move(port); }
    // "GFx.LocalizationConfig" read into the manager's font configuration set
    // and the current language applied; false when no set was read.
    bool LoadFontConfiguration();
    // The game's translator installed into the movie manager's loader; run
    // after set-up and every tick, so a translator that comes later, or a
    // font configuration applied over it, still ends with it installed.
    bool InstallTranslator();

    KyGFxManager* GetMovieManager() const { return m_spManager; }
    // Tests and tools run the service's parts with a manager of their own.
    void SetMovieManager(KyGFxManager* manager) { m_spManager = manager; }
    KeyMappingManager* GetKeyMappingManager() const { return m_spKeyMapping; }
    uint32_t GetRenderFlags() const { return m_uiRenderFlags; }
    // The factory that runs the kit's tasks on the loader thread (null before
    // pre-initialisation and after shutdown), and the task manager the movie
    // manager's loader holds.
    GFxAssetTaskAssetFactory* GetTaskFactory() const { return m_spTaskFactory; }
    GFxTaskManager* GetTaskManager() const { return m_spTaskManager.Get(); }

private:
    bool SetUpMovieManager();
    tov::IConfigManager* Config() const;
    IRenderStepHost* RenderHost() const;

    uikit::SysAllocPaged* m_pkAllocator;
    KyPointer<KyGFxManager> m_spManager;
    KyPointer<KeyMappingManager> m_spKeyMapping;
    tov::MessageService* m_pkMessages = nullptr;
    tov::SmartPointer<GFxAssetTaskAssetFactory> m_spTaskFactory;
    uikit::Ptr<GFxTaskManager> m_spTaskManager;
    std::vector<tov::SmartPointer<tun::Entity>> m_movieEntities;
    std::vector<tov::SmartPointer<tun::Entity>> m_reloadQueue;
    bool m_bReloadPending = false;
    bool m_bSubscribed = false;
    const KyGFxPadPolicy* m_pkPadPolicy = nullptr;
    bool m_bDelegateAdded = false;
    bool m_bSuspended = false;
    uint32_t m_uiRenderFlags = 0;
    GFxMouseFilter* m_pkMouseFilter = nullptr;  // the installer's
    double m_dLastMouseMove = 0.0;
    bool m_bCursorShown = true;
    bool m_bHandCursorWanted = false;
    bool m_bHandCursorShown = false;
    std::function<double()> m_clock;
    LanguagePort m_language;
};

// The hook of the game's window procedure: every message the game does not
// handle itself. Before the service named itself (kRegisterMessage) every
// message goes to DefWindowProcA.
win32::LResult GFxWindowProc(win32::WindowHandle window, uint32_t message, win32::WParam wParam,
                             win32::LParam lParam);
// The Flash key code of a virtual key (0 for a key the movies do not know).
uint32_t GFxTranslateKey(uint32_t virtualKey);
// The service the hook serves (null before the registration message).
GFxService* GFxWindowProcService();
// Forgets the served service (its shutdown, and tests).
void GFxWindowProcReset();
