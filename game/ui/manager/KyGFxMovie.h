// One loaded movie of the movie manager, and a movie that draws into a
// scene texture.
//
// Thread: the main thread (the manager's lock guards the lists that hold
// movies, not the movies).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/scene/KyAVObject.h"
#include "game/ui/manager/KyGFxHandlerMap.h"
#include "game/ui/manager/KyGFxInputRouter.h"
#include "platform/uikit/Kit.h"

class KyGFxManager;
class KyGFxRenderer;

class KyGFxMovie : public KySharedObject {
public:
    explicit KyGFxMovie(KyGFxManager* manager);
    ~KyGFxMovie() override;

    // Loads through the loader: the ".gfx" variant of the path first (every
    // ".swf" replaced), then the path itself. False for a null adapter or
    // path, or when neither file reads.
    bool Load(KyGFxRenderer* renderer, bool initFirstFrame, const char* path, uikit::Loader* loader);

    // A buffer width or height of 0 means the movie's own; a width or
    // height of 0 the buffer's.
    virtual void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float backgroundAlpha,
                             uint32_t flags, int32_t bufferWidth, int32_t bufferHeight);
    void SetViewportStored(int32_t x, int32_t y, int32_t width, int32_t height, float backgroundAlpha,
                           uint32_t flags, int32_t bufferWidth, int32_t bufferHeight);
    // 0: now. The next advance time is now + frame-interval scale x 1000 /
    // frame rate; a movie of no frame rate is due every frame.
    virtual void Advance(uint32_t timeMs);
    virtual void Display(bool force);
    virtual void Update();
    // The kit's pre-pass drawing, with the separate-pass handling of Display.
    void DisplayPrePass();

    // The overlay list's order (lower first); re-sorts the list.
    void SetRenderOrder(int32_t order);
    int32_t GetRenderOrder() const { return m_renderOrder; }

    // FSCommands and the other handlers.
    void OnFSCommand(uikit::MovieView* view, const char* command, const char* arguments);
    void OnExternalInterface(uikit::MovieView* view, const char* method, const uikit::Value* arguments,
                             uint32_t count);
    void OnUserEvent(uikit::MovieView* view, uint32_t eventKind);
    KyGFxFSCommandMap& GetHandlerMap() { return m_handlers; }
    KyGFxUserEventMap& GetUserEventMap() { return m_userEvents; }
    void SetDefaultFSCommandHandler(uikit::FSCommandHandler* handler) {
        m_defaultHandler = uikit::Ptr<uikit::FSCommandHandler>::Share(handler);
    }
    void SetExternalInterfaceHandler(uikit::ExternalInterface* handler) {
        m_externalHandler = uikit::Ptr<uikit::ExternalInterface>::Share(handler);
    }

    // Image substitutions: engine textures that stand for kit images.
    void AddImageSubstitution(KyTexture* texture, uikit::ImageTexture* image);
    void RecreateImageTextures();

    void SetInputRouter(KyGFxInputRouter* router) { m_spInputRouter = router; }
    KyGFxInputRouter* GetInputRouter() const { return m_spInputRouter; }
    void SetMousePosition(int16_t x, int16_t y) {
        m_fMouseX = x;
        m_fMouseY = y;
    }

    // ---- State (fields in the order of the design).
    float m_fMouseX = 0.0f, m_fMouseY = 0.0f;
    int32_t m_iBufferWidth = 0, m_iBufferHeight = 0;
    bool m_bVisible = true;
    bool m_bPaused = false;
    bool m_bDirty = true;
    bool m_bInitFirstFrame = false;
    float m_fTimeScale = 1.0f;
    float m_fFrameIntervalScale = 1.0f;
    bool m_bSeparatePass = false;
    bool m_bPassOrder = false;  // true: drawn before the redraw step
    uint32_t m_uiFrameCatchUp = 0;
    uint32_t m_uiLastAdvance = 0, m_uiNextAdvance = 0;  // milliseconds of the system timer
    bool m_bAdvanced = false;                           // the first advance set the last time

    uikit::MovieView* GetView() const { return m_view.Get(); }
    uikit::MovieDef* GetDefinition() const { return m_definition.Get(); }
    const uikit::MovieInfo& GetInfo() const { return m_info; }
    KyGFxManager* GetManager() const { return m_pkManager; }
    // The file that was loaded (the ".gfx" variant when it was found).
    const std::string& GetLoadedPath() const { return m_loadedPath; }

protected:
    KyGFxRenderer* m_pkRenderer = nullptr;

private:
    void DrawView();

    int32_t m_renderOrder = 0;
    KyPointer<KyGFxInputRouter> m_spInputRouter;
    KyGFxFSCommandMap m_handlers;
    uikit::Ptr<uikit::FSCommandHandler> m_defaultHandler;
    uikit::Ptr<uikit::ExternalInterface> m_externalHandler;
    KyGFxUserEventMap m_userEvents;
    struct ImageSubstitution {
        KyPointer<KyTexture> texture;           // the engine's
        uikit::Ptr<uikit::ImageTexture> image;  // the kit's resource
    };
    std::vector<ImageSubstitution> m_substitutions;
    uikit::MovieInfo m_info;
    std::string m_loadedPath;
    uikit::Ptr<uikit::MovieDef> m_definition;
    uikit::Ptr<uikit::MovieView> m_view;
    // The three forwarders the view holds; they lose the movie when it goes.
    uikit::Ptr<uikit::State> m_forwarders[3];
    KyGFxManager* m_pkManager;
};

class KyGFxTextureMovie final : public KyGFxMovie {
public:
    explicit KyGFxTextureMovie(KyGFxManager* manager) : KyGFxMovie(manager) {}
    ~KyGFxTextureMovie() override;

    // Loads (without the first frame), makes the texture of (width, height)
    // x scale (0: the movie's own size) and its render-target group, and
    // sets the viewport to it. False when anything fails.
    bool Init(KyGFxRenderer* renderer, const char* path, uikit::Loader* loader, uint32_t width, uint32_t height,
              float backgroundAlpha, float resolutionScale, const KyTexture::FormatRequest* format,
              KyAVObject* sceneObject);
    // Draws when dirty, visible and changed, or when forced.
    void Display(bool force) override;
    KyRenderedTexture* GetTexture() const { return m_spTexture; }
    KyRenderTargetGroup* GetRenderTargetGroup() const { return m_spGroup; }
    uint32_t GetTextureWidth() const { return m_uiTextureWidth; }
    uint32_t GetTextureHeight() const { return m_uiTextureHeight; }
    bool IsTransparent() const { return m_bTransparent; }

private:
    KyPointer<KyRenderedTexture> m_spTexture;
    KyPointer<KyRenderTargetGroup> m_spGroup;
    KyAVObject* m_pkSceneObject = nullptr;
    bool m_bTransparent = false;
    uint32_t m_uiTextureWidth = 0, m_uiTextureHeight = 0;
};
