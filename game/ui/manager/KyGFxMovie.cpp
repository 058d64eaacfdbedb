// Movies of the movie manager: loading, viewport, advance, drawing and the
// handlers, and the movies that draw into textures.
#include "game/ui/manager/KyGFxMovie.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/main/render/KyRenderer.h"
#include "game/ui/kit/KyGFxRenderer.h"
#include "game/ui/manager/KyGFxManager.h"
#include "platform/time/MultimediaTime.h"

namespace {

// The small kit objects the view holds; each forwards to its movie until
// the movie goes.
class ForwardFSCommand final : public uikit::FSCommandHandler {
public:
    // Load gives the new forwarder to the view as a bare pointer and keeps the creating reference
    // in its own slot array.
    explicit ForwardFSCommand(KyGFxMovie* movie) : movie(movie) {}
    void Callback(uikit::MovieView* view, const char* command, const char* arguments) override {
        if (movie != nullptr) movie->OnFSCommand(view, command, arguments);
    }
    // This is an uncounted back pointer. The movie already holds the forwarder, so a counted
    // pointer here would form a cycle and neither would be freed. The movie's destructor sets it
    // to null, which is why Callback tests it first.
    KyGFxMovie* movie;
};
class ForwardExternal final : public uikit::ExternalInterface {
public:
    explicit ForwardExternal(KyGFxMovie* movie) : movie(movie) {}
    void Callback(uikit::MovieView* view, const char* method, const uikit::Value* arguments,
                  uint32_t count) override {
        if (movie != nullptr) movie->OnExternalInterface(view, method, arguments, count);
    }
    KyGFxMovie* movie;
};
class ForwardUserEvent final : public uikit::UserEventHandler {
public:
    explicit ForwardUserEvent(KyGFxMovie* movie) : movie(movie) {}
    void HandleEvent(uikit::MovieView* view, uint32_t eventKind) override {
        if (movie != nullptr) movie->OnUserEvent(view, eventKind);
    }
    KyGFxMovie* movie;
};

// The search resumes after the inserted text, so a replacement that contains the searched text
// cannot loop. The match is case-sensitive and hits every occurrence, folder names included:
// "a.swf/b.swf" becomes "a.gfx/b.gfx".
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

KyGFxMovie::KyGFxMovie(KyGFxManager* manager) : m_pkManager(manager) {}

// The forwarders are cut off before the view is released, because the kit may still hold a
// reference to one and call it later, when the movie is gone. The casts rely on the slot order
// Load uses: 0 command, 1 external, 2 user event. Slots stay null when Load did not get that far.
// The view goes before the definition it was created from.
KyGFxMovie::~KyGFxMovie() {
    if (m_forwarders[0]) static_cast<ForwardFSCommand*>(m_forwarders[0].Get())->movie = nullptr;
    if (m_forwarders[1]) static_cast<ForwardExternal*>(m_forwarders[1].Get())->movie = nullptr;
    if (m_forwarders[2]) static_cast<ForwardUserEvent*>(m_forwarders[2].Get())->movie = nullptr;
    m_view.Reset();
    m_definition.Reset();
}

// Prefers the converted file: for "hud.swf" it asks for "hud.gfx" first and falls back to
// "hud.swf". The first successful GetMovieInfo also fills m_info, which later supplies the default
// sizes and the frame rate. On false there is no usable view, and the other methods test for that.
bool KyGFxMovie::Load(KyGFxRenderer* renderer, bool initFirstFrame, const char* path, uikit::Loader* loader) {
    if (renderer == nullptr || path == nullptr || loader == nullptr) return false;
    m_pkRenderer = renderer;
    m_bInitFirstFrame = initFirstFrame;
    const std::string gfxPath = ReplaceAll(path, ".swf", ".gfx");
    std::string found = gfxPath;
    if (!loader->GetMovieInfo(gfxPath.c_str(), &m_info)) {
        found = path;
        // When the path contains no ".swf" both names are equal, so a second lookup would only
        // repeat the failed one.
        if (found == gfxPath || !loader->GetMovieInfo(path, &m_info)) return false;
    }
    // Adopt takes over the reference the create call returns; sharing it instead would leave one
    // count too many and leak the definition.
    m_definition = uikit::Ptr<uikit::MovieDef>::Adopt(loader->CreateMovie(found.c_str()));
    if (!m_definition) return false;
    m_view = uikit::Ptr<uikit::MovieView>::Adopt(m_definition->CreateInstance(uikit::MemoryParams(), initFirstFrame));
    if (!m_view) return false;
    m_loadedPath = found;
    auto* fsCommand = new ForwardFSCommand(this);
    auto* external = new ForwardExternal(this);
    auto* userEvent = new ForwardUserEvent(this);
    m_forwarders[0] = uikit::Ptr<uikit::State>::Adopt(fsCommand);
    m_forwarders[1] = uikit::Ptr<uikit::State>::Adopt(external);
    m_forwarders[2] = uikit::Ptr<uikit::State>::Adopt(userEvent);
    m_view->SetFSCommandHandler(fsCommand);
    m_view->SetExternalInterface(external);
    m_view->SetUserEventHandler(userEvent);
    m_view->SetMouseCursorCount(1);
    return true;
}

// Zero sizes are filled in order, buffer first and then the view area. For a 1280x720 movie, all
// zeros give 1280x720 in a buffer of the same size, while width 640 with a zero buffer width gives
// 640 within 1280. Without a view nothing changes, not even the stored buffer size.
void KyGFxMovie::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float backgroundAlpha,
                             uint32_t flags, int32_t bufferWidth, int32_t bufferHeight) {
    if (!m_view) return;
    if (bufferWidth == 0) bufferWidth = m_info.width;
    if (bufferHeight == 0) bufferHeight = m_info.height;
    if (width == 0) width = bufferWidth;
    if (height == 0) height = bufferHeight;
    uikit::Viewport viewport;
    viewport.bufferWidth = bufferWidth;
    viewport.bufferHeight = bufferHeight;
    viewport.left = x;
    viewport.top = y;
    viewport.width = width;
    viewport.height = height;
    // Alpha compositing is added just for a background that is not fully opaque: 0.5 sets the
    // flag, 1.0 leaves the caller's flags as they are.
    viewport.flags = flags | (backgroundAlpha < 1.0f ? uikit::Viewport::kAlphaComposite : 0u);
    m_view->SetViewport(viewport);
    m_view->SetBackgroundAlpha(backgroundAlpha);
    // The movie's own script can read the area it is shown in from these two root variables; they
    // carry the resolved size, not the zeros a caller may have passed.
    m_view->SetVariable("_root.KyViewportWidth", uikit::Value(static_cast<double>(width)), uikit::kSetVarSticky);
    m_view->SetVariable("_root.KyViewportHeight", uikit::Value(static_cast<double>(height)), uikit::kSetVarSticky);
    m_iBufferWidth = bufferWidth;
    m_iBufferHeight = bufferHeight;
}

// Records the buffer size even when no view exists, where SetViewport returns early. With a view,
// SetViewport then overwrites zeros with the movie's size.
void KyGFxMovie::SetViewportStored(int32_t x, int32_t y, int32_t width, int32_t height, float backgroundAlpha,
                                   uint32_t flags, int32_t bufferWidth, int32_t bufferHeight) {
    m_iBufferWidth = bufferWidth;
    m_iBufferHeight = bufferHeight;
    SetViewport(x, y, width, height, backgroundAlpha, flags, bufferWidth, bufferHeight);
}

// Passing 0 means the system timer is read. A hidden movie returns before any bookkeeping, so its
// hidden time counts as elapsed on the next visible call, up to the cap below.
void KyGFxMovie::Advance(uint32_t timeMs) {
    if (!m_bVisible) return;
    const uint32_t now = timeMs != 0 ? timeMs : win32::timeGetTime();
    // The first call only sets the starting point, so its elapsed time is 0 rather than the whole
    // clock value.
    if (!m_bAdvanced) {
        m_bAdvanced = true;
        m_uiLastAdvance = now;
    }
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10
    // gives 32.
    const uint32_t elapsed = now - m_uiLastAdvance;
    m_uiLastAdvance = now;
    // A movie whose header gives no frame rate is due every frame; nothing
    // divides by its rate.
    const float rate = m_info.frameRate;
    // With an interval scale of 1 and 25 frames per second, the next advance is due 40 ms from
    // now.
    m_uiNextAdvance = rate > 0.0f && std::isfinite(rate)
                          ? now + static_cast<uint32_t>(m_fFrameIntervalScale * 1000.0f / rate)
                          : now;
    // Tested after the time was recorded, so time spent paused is not made up on resuming.
    if (m_bPaused || !m_view) return;
    if (m_view->HasRootMovie() && m_view->CanAdvance()) {
        // One step covers at most a second before scaling: after a 2500 ms stall at time scale 0.5
        // the movie moves 0.5 seconds, not 1.25.
        const float seconds = std::min(static_cast<float>(elapsed) / 1000.0f, 1.0f) * m_fTimeScale;
        m_view->Advance(seconds, m_uiFrameCatchUp);
        m_bDirty = true;
    }
}

void KyGFxMovie::DrawView() {
    if (m_view) m_view->Display();
}

// Must be entered with the kit drawing open, and leaves it open. For a separate pass the kit
// drawing is closed around RunRedrawStep, since that draws with the engine's renderer.
// m_bPassOrder picks the layering: set, the redraw objects come after the movie and so on top;
// clear, they come first and the movie covers them.
void KyGFxMovie::Display(bool force) {
    if (!m_bVisible && !force) return;
    if (!m_bSeparatePass || m_pkRenderer == nullptr) {
        DrawView();
    } else if (m_bPassOrder) {
        m_pkRenderer->BeginKitDisplay();
        DrawView();
        m_pkRenderer->EndKitDisplay();
        m_pkRenderer->EndKitDraw();
        m_pkManager->RunRedrawStep();
        m_pkRenderer->BeginKitDraw();
    } else {
        m_pkRenderer->EndKitDraw();
        m_pkManager->RunRedrawStep();
        m_pkRenderer->BeginKitDraw();
        m_pkRenderer->BeginKitDisplay();
        DrawView();
        m_pkRenderer->EndKitDisplay();
    }
    m_bDirty = false;
}

// Follows the same order and the same closing and reopening of kit drawing as Display, but tests
// neither visibility nor the dirty flag, and leaves the latter set.
void KyGFxMovie::DisplayPrePass() {
    if (!m_view) return;
    if (!m_bSeparatePass || m_pkRenderer == nullptr) {
        m_view->DisplayPrePass();
    } else if (m_bPassOrder) {
        m_view->DisplayPrePass();
        m_pkRenderer->EndKitDraw();
        m_pkManager->RunRedrawStep();
        m_pkRenderer->BeginKitDraw();
    } else {
        m_pkRenderer->EndKitDraw();
        m_pkManager->RunRedrawStep();
        m_pkRenderer->BeginKitDraw();
        m_view->DisplayPrePass();
    }
}

void KyGFxMovie::Update() {
    if (m_bVisible && !m_bPaused && m_spInputRouter) m_spInputRouter->ProcessInput(this);
}

// The order is stored before sorting so that the manager sorts by the new value.
void KyGFxMovie::SetRenderOrder(int32_t order) {
    m_renderOrder = order;
    if (m_pkManager != nullptr) m_pkManager->SortOverlayMovies();
}

// "SetInputFocus" is consumed here and reaches no handler. Any other command goes to the handler
// registered under its name, if there is one, and then to the default handler as well, so both can
// run for one command.
void KyGFxMovie::OnFSCommand(uikit::MovieView* view, const char* command, const char* arguments) {
    if (command == nullptr) return;
    if (std::strcmp(command, "SetInputFocus") == 0) {
        uikit::Event focus;
        focus.kind = uikit::kEventSetFocus;
        if (view != nullptr) view->HandleEvent(focus);
        return;
    }
    if (uikit::FSCommandHandler* handler = m_handlers.Find(command)) {
        // The extra reference keeps the handler alive through its own callback, even if that
        // callback replaces its entry in the map.
        uikit::Ptr<uikit::FSCommandHandler> held = uikit::Ptr<uikit::FSCommandHandler>::Share(handler);
        held->Callback(view, command, arguments);
    }
    if (uikit::Ptr<uikit::FSCommandHandler> fallback = m_defaultHandler) fallback->Callback(view, command, arguments);
}

void KyGFxMovie::OnExternalInterface(uikit::MovieView* view, const char* method, const uikit::Value* arguments,
                                     uint32_t count) {
    // The local copy holds a reference, so the handler may be exchanged during its call.
    if (uikit::Ptr<uikit::ExternalInterface> handler = m_externalHandler)
        handler->Callback(view, method, arguments, count);
}

void KyGFxMovie::OnUserEvent(uikit::MovieView* view, uint32_t eventKind) {
    if (uikit::UserEventHandler* handler = m_userEvents.Find(eventKind)) handler->HandleEvent(view, eventKind);
}

// Share adds a reference, so the caller keeps its own. Repeated textures are not merged; each call
// appends an entry.
void KyGFxMovie::AddImageSubstitution(KyTexture* texture, uikit::ImageTexture* image) {
    m_substitutions.push_back({texture, uikit::Ptr<uikit::ImageTexture>::Share(image)});
}

void KyGFxMovie::RecreateImageTextures() {
    if (m_pkRenderer == nullptr) return;
    for (ImageSubstitution& substitution : m_substitutions) {
        uikit::Ptr<uikit::ImageTexture> texture =
            uikit::Ptr<uikit::ImageTexture>::Adopt(uikit::CreateImageTexture(m_pkRenderer->GetKitRenderer()));
        // If no new image can be made, the entry keeps the one it has and the loop goes on with
        // the others.
        if (!texture) continue;
        texture->InitTexture(nullptr);
        substitution.image = texture;
    }
}

// ---- Texture movies ----------------------------------------------------------

KyGFxTextureMovie::~KyGFxTextureMovie() = default;

// Sizes of 0 come from the movie, and the scale then applies to either source, truncating: 333 at
// 0.5 gives 166. The viewport covers the whole texture, so the movie is drawn at the scaled
// resolution.
bool KyGFxTextureMovie::Init(KyGFxRenderer* renderer, const char* path, uikit::Loader* loader, uint32_t width,
                             uint32_t height, float backgroundAlpha, float resolutionScale,
                             const KyTexture::FormatRequest* format, KyAVObject* sceneObject) {
    if (!Load(renderer, false, path, loader)) return false;
    // A negative header size is raised to 0 before the cast, which would otherwise turn it into a
    // huge unsigned width.
    if (width == 0) width = static_cast<uint32_t>(std::max(0, GetInfo().width));
    if (height == 0) height = static_cast<uint32_t>(std::max(0, GetInfo().height));
    // NaN needs the isfinite test, because comparing it with 0 is false and would let it through.
    if (!std::isfinite(resolutionScale) || resolutionScale <= 0.0f) return false;
    m_uiTextureWidth = static_cast<uint32_t>(static_cast<float>(width) * resolutionScale);
    m_uiTextureHeight = static_cast<uint32_t>(static_cast<float>(height) * resolutionScale);
    m_bTransparent = backgroundAlpha < 1.0f;
    // Works on a copy, so forcing full alpha for a transparent movie does not alter the caller's
    // request.
    KyTexture::FormatRequest request = format != nullptr ? *format : KyTexture::FormatRequest();
    if (m_bTransparent) request.m_eAlphaFormat = KyTexture::ALPHA_FULL;
    KyDX9Renderer* engine = renderer->GetEngineRenderer();
    if (engine == nullptr) return false;
    m_spTexture = KyRenderedTexture::Create(m_uiTextureWidth, m_uiTextureHeight, engine, request);
    if (!m_spTexture) return false;
    m_spGroup = KyRenderTargetGroup::Create(m_spTexture->GetBuffer(), engine, true, false);
    if (!m_spGroup) return false;
    SetViewport(0, 0, static_cast<int32_t>(m_uiTextureWidth), static_cast<int32_t>(m_uiTextureHeight), backgroundAlpha,
                uikit::Viewport::kRenderTextureAlpha, static_cast<int32_t>(m_uiTextureWidth),
                static_cast<int32_t>(m_uiTextureHeight));
    m_pkSceneObject = sceneObject;
    return true;
}

// Redraws only after an advance has marked the movie dirty and the view reports a change too;
// otherwise the texture keeps its last picture. Force skips these tests and visibility, but not
// the need for a view, renderer and target group.
void KyGFxTextureMovie::Display(bool force) {
    uikit::MovieView* view = GetView();
    if (view == nullptr || m_pkRenderer == nullptr || !m_spGroup) return;
    const bool due = m_bDirty && m_bVisible && view->GetDirtyFlag(true);
    if (!due && !force) return;
    KyRenderer* renderer = m_pkRenderer->GetEngineRenderer();
    KyColorA background;
    renderer->GetBackgroundColor(background);
    uint32_t clear = 0;
    // Clearing to zero alpha keeps the parts the movie does not cover transparent. The background
    // colour belongs to the shared engine renderer, so it is saved above and put back after
    // drawing.
    if (m_bTransparent) {
        renderer->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 0.0f});
        clear = KyRenderer::kClearAll;
    }
    // A group still in use is ended before this one begins. It is not begun again afterwards, so a
    // caller that needs it must do that itself.
    if (renderer->GetCurrentRenderTargetGroup() != nullptr) renderer->EndUsingRenderTargetGroup();
    renderer->BeginUsingRenderTargetGroup(m_spGroup, clear);
    view->Display();
    renderer->EndUsingRenderTargetGroup();
    renderer->SetBackgroundColor(background);
    m_bDirty = false;
}
