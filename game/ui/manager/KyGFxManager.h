// The movie manager: the engine's bridge to the UI kit. It starts the kit's
// memory system, owns the kit loader with its states and the renderer
// adapter, keeps every movie in one of three lists (overlay movies sorted by
// render order, separate-pass movies, texture movies), advances them, hands
// input events to them and draws them: overlays inside the overlay render
// click, texture movies inside the texture render step.
//
// Thread: the main thread. With the thread-safe flag ("GFx.Multithreading")
// the list changes, input updates, advancing, event dispatch and drawing run
// under the manager's re-entrant lock, so kit tasks on other threads see
// consistent lists; without it no lock is taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "game/ui/kit/KyGFxRenderer.h"
#include "game/ui/manager/KyGFxFontConfig.h"
#include "game/ui/manager/KyGFxHandlerMap.h"
#include "game/ui/manager/KyGFxMovie.h"
#include "platform/uikit/Kit.h"
#include "tov/Threads/CriticalSection.h"

class KyGFxOverlayClick;
class KyGFxTextureStep;

class KyGFxManager final : public KySharedObject {
public:
    static constexpr uint32_t kBaseFolderSize = 260;

    // Constructs and runs Init; null (the manager destroyed) when Init fails.
    // The caller raises the count. No allocator: the C runtime's.
    static KyGFxManager* Create(KyDX9Renderer* renderer, const char* baseFolder, bool threadSafe,
                                uikit::D3D9Renderer* kitRenderer, uikit::SysAllocPaged* allocator,
                                uikit::TaskManager* taskManager);
    explicit KyGFxManager(uikit::SysAllocPaged* allocator);
    ~KyGFxManager() override;
    // False when no renderer adapter could be made.
    bool Init(KyDX9Renderer* renderer, const char* baseFolder, bool threadSafe, uikit::D3D9Renderer* kitRenderer,
              uikit::TaskManager* taskManager);

    // ---- Movies. pathIsFinal: the path as given; else the base folder, a
    // slash and the path, standardised.
    KyGFxMovie* AddOverlayMovie(const char* path, bool initFirstFrame, bool pathIsFinal);
    KyGFxMovie* AddSeparateMovie(const char* path, bool initFirstFrame, bool pathIsFinal);
    KyGFxTextureMovie* AddTextureMovie(const char* path, bool pathIsFinal, uint32_t width, uint32_t height,
                                       float backgroundAlpha, float resolutionScale,
                                       const KyTexture::FormatRequest* textureFormat, KyAVObject* sceneObject);
    // True when found (overlay list first, then texture, then separate-pass)
    // and for a null movie; removing the focused movie clears the focus.
    bool RemoveMovie(KyGFxMovie* movie);
    void SortOverlayMovies();

    // ---- The frame.
    bool UpdateInput();
    void Advance(uint32_t timeMs);
    uint32_t HandleEvent(const uikit::Event& event);
    void SetMousePosition(int16_t x, int16_t y);
    void RenderOverlays();
    void RenderTextures();
    KyGFxOverlayClick* GetOverlayClick();
    KyGFxTextureStep* GetTextureStep();

    // ---- Handlers, paths, states.
    // Inserts or replaces, then copies the whole map into every movie.
    void RegisterFSCommandHandler(const char* name, uikit::FSCommandHandler* handler);
    const KyGFxFSCommandMap& GetHandlerMap() const { return m_handlers; }
    void SetLoaderState23(uikit::TaskManager* taskManager);
    // The font configuration set the movies' languages come from (null: none
    // loaded). ApplyFontConfig answers false without one.
    void SetFontConfigSet(KyGFxFontConfigSet* set) { m_spFontConfig = set; }
    // Reads the base folder's file of that name into a new set (its first
    // configuration applied); false, leaving no set, when the file does not
    // open, is empty or has no section.
    bool LoadFontConfig(const char* fileName);
    // The game's localization of "$[" texts for the sets loaded from now on.
    void SetTextLocalizer(KyGFxTranslator::Localizer localizer) { m_localizer = std::move(localizer); }
    KyGFxFontConfigSet* GetFontConfigSet() const { return m_spFontConfig; }
    bool ApplyFontConfig(const char* name);
    // "%s/%s" of the base folder and the name, standardised; nothing when
    // either pointer is null.
    void MakePath(const char* name, char* out, uint32_t size) const;
    // The device callback's work: the adapter's reset, and on reset the
    // overlay viewports and the image substitutions made again.
    void OnDeviceReset(bool lost);
    void SetOverlayRenderFrame(KyRenderFrame* frame) { m_spOverlayFrame = frame; }
    KyRenderFrame* GetOverlayRenderFrame() const { return m_spOverlayFrame; }
    // The camera the redraw step draws its objects with.
    void SetRedrawCamera(KyCamera* camera) { m_spRedrawCamera = camera; }
    void AddRedrawObject(KyAVObject* object);
    void RemoveRedrawObject(KyAVObject* object);
    size_t GetRedrawObjectCount() const { return m_redrawList.size(); }
    void BeginKitDisplay();
    void EndKitDisplay();
    // Draws the redraw list with the engine's renderer (after kit drawing of
    // a separate-pass movie).
    void RunRedrawStep();

    // ---- Accessors.
    uikit::Loader* GetLoader() const { return m_loader.get(); }
    KyGFxRenderer* GetRendererAdapter() const { return m_spRenderer; }
    const std::vector<KyPointer<KyGFxMovie>>& GetOverlayMovies() const { return m_overlayMovies; }
    const std::vector<KyPointer<KyGFxMovie>>& GetSeparateMovies() const { return m_separateMovies; }
    const std::vector<KyPointer<KyGFxTextureMovie>>& GetTextureMovies() const { return m_textureMovies; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool GetEnabled() const { return m_bEnabled; }
    void SetWireframe(bool wireframe) { m_bWireframe = wireframe; }
    // The kit's render configuration with these flags, handed to the loader
    // again (the movies loaded from then on draw with it).
    void SetRenderFlags(uint32_t flags);
    uint32_t GetRenderFlags() const { return m_renderConfig ? m_renderConfig->GetFlags() : 0; }
    KyGFxMovie* GetFocusedMovie() const { return m_pkFocused; }
    void SetFocusedMovie(KyGFxMovie* movie) { m_pkFocused = movie; }
    uint32_t GetFocusChange() const { return m_uiFocusChange; }
    void SetFocusChange(uint32_t value) { m_uiFocusChange = value; }
    bool IsThreadSafe() const { return m_bThreadSafe; }
    bool IsPrePassPending() const { return m_bPrePassPending; }
    const char* GetBaseFolder() const { return m_acBaseFolder; }
    float GetAdvanceTime() const { return m_fAdvanceTime; }
    float GetTextureTime() const { return m_fTextureTime; }
    float GetOverlayTime() const { return m_fOverlayTime; }
    void SetTextInputWindow(uintptr_t window) { m_uiTextWindow = window; }
    // How often the lock was entered (tests: no lock with the flag off).
    uint32_t GetLockEntries() const { return m_uiLockEntries; }
    tov::CriticalSection& GetLock() { return m_kLock; }

private:
    // Enters the lock only in thread-safe mode, and leaves it on every path.
    class ListLock {
    public:
        explicit ListLock(KyGFxManager& manager);
        ~ListLock();

    private:
        KyGFxManager& m_manager;
    };
    KyGFxMovie* AddMovie(const char* path, bool initFirstFrame, bool pathIsFinal, bool separate);
    std::string FullPath(const char* path, bool pathIsFinal) const;
    static bool DeviceCallback(bool beforeReset, void* data);

    KyGFxFSCommandMap m_handlers;
    bool m_bEnabled = true;
    bool m_bPrePassPending = true;
    KyGFxMovie* m_pkFocused = nullptr;
    char m_acBaseFolder[kBaseFolderSize] = {};
    std::unique_ptr<uikit::Loader> m_loader;
    KyPointer<KyGFxRenderer> m_spRenderer;
    uikit::Ptr<uikit::RenderConfig> m_renderConfig;
    uikit::Ptr<uikit::Log> m_log;
    uikit::Ptr<uikit::RenderStats> m_renderStats;
    uint32_t m_uiFocusChange = 0;
    bool m_bThreadSafe = false;
    bool m_bWireframe = false;
    tov::CriticalSection m_kLock;
    uint32_t m_uiLockEntries = 0;
    std::vector<KyPointer<KyAVObject>> m_redrawList;
    std::vector<KyPointer<KyGFxMovie>> m_overlayMovies;
    std::vector<KyPointer<KyGFxMovie>> m_separateMovies;
    std::vector<KyPointer<KyGFxTextureMovie>> m_textureMovies;
    KyPointer<KyGFxOverlayClick> m_spOverlayClick;
    KyPointer<KyGFxTextureStep> m_spTextureStep;
    KyPointer<KyRenderFrame> m_spOverlayFrame;
    KyPointer<KyCamera> m_spRedrawCamera;
    KyPointer<KyGFxFontConfigSet> m_spFontConfig;
    KyGFxTranslator::Localizer m_localizer;  // empty: "$[" texts stay as they are
    float m_fAdvanceTime = 0.0f, m_fTextureTime = 0.0f, m_fOverlayTime = 0.0f;
    uintptr_t m_uiTextWindow = 0;
    KyPointer<KyDX9Renderer> m_spEngineRenderer;
    bool m_bDeviceCallback = false;
};

// The overlay render click: draws the manager's overlays and reports the
// time it took.
class KyGFxOverlayClick final : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    explicit KyGFxOverlayClick(KyGFxManager* manager) : m_pkManager(manager) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return m_fRenderTime; }
    void Perform(uint32_t frameID) override;

private:
    KyGFxManager* m_pkManager;  // the manager owns the click
    float m_fRenderTime = 0.0f;
};

// The texture render step "KyGFxManager Render Texture Step".
class KyGFxTextureStep final : public KyRenderStep {
public:
    static const KyRTTI ms_RTTI;
    explicit KyGFxTextureStep(KyGFxManager* manager);
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    bool SetOutputRenderTargetGroup(KyRenderTargetGroup*) override { return false; }
    KyRenderTargetGroup* GetOutputRenderTargetGroup() override { return nullptr; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return m_fRenderTime; }
    void Perform() override;
    // The one further object the movie model sets.
    void SetModelObject(void* object) { m_pvModelObject = object; }

private:
    KyGFxManager* m_pkManager;
    void* m_pvModelObject = nullptr;
    float m_fRenderTime = 0.0f;
};
