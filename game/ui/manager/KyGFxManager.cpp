// The movie manager.
//
// Index:
//   [construction]  memory system, loader and its states, Init, destruction
//   [movies]        adding, removing, sorting
//   [frame]         input, advance, events, drawing, the redraw step
//   [handlers]      FSCommand map, paths, device reset
//   [clicks]        the overlay click and the texture step
#include "game/ui/manager/KyGFxManager.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/main/scene/KyNode.h"
#include "game/ui/kit/KyGFxAllocator.h"
#include "game/ui/kit/KyGFxFile.h"
#include "tov/Files/FilePath.h"
#include "tov/Log/Log.h"

// ---- [construction] ------------------------------------------------------

namespace {

// The kit's messages (the movies' traces among them) are the program's log
// lines.
class ProgramLog final : public uikit::Log {
public:
    // The text is passed as an argument and not as the format, so a percent sign in a movie's
    // trace is printed as it is. A null text gives an empty line.
    void LogMessage(const char* text) override { TOV_LOG(tov::kLogLvl0, "%s", text != nullptr ? text : ""); }
};

// Runs from its construction. The steady clock keeps the measured time free of changes to the
// system clock.
class Stopwatch {
public:
    float Seconds() const {
        return std::chrono::duration<float>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace

// Holds the manager's lock for a scope, and does nothing when the manager was not made thread
// safe. The destructor tests the same flag again, so the flag must not change while a ListLock
// lives, or lock and unlock would no longer pair.
KyGFxManager::ListLock::ListLock(KyGFxManager& manager) : m_manager(manager) {
    if (!m_manager.m_bThreadSafe) return;
    m_manager.m_kLock.Lock();
    // Raised while the lock is held, so the count itself needs no other protection. Leaving the
    // scope does not lower it: it counts entries, not current holders.
    ++m_manager.m_uiLockEntries;
}

KyGFxManager::ListLock::~ListLock() {
    if (m_manager.m_bThreadSafe) m_manager.m_kLock.Unlock();
}

// Answers null when Init fails. The new manager has no counted reference yet, so the failure path
// wraps it in a pointer whose end destroys it.
KyGFxManager* KyGFxManager::Create(KyDX9Renderer* renderer, const char* baseFolder, bool threadSafe,
                                   uikit::D3D9Renderer* kitRenderer, uikit::SysAllocPaged* allocator,
                                   uikit::TaskManager* taskManager) {
    auto* manager = new KyGFxManager(allocator);
    if (!manager->Init(renderer, baseFolder, threadSafe, kitRenderer, taskManager)) {
        KyPointer<KyGFxManager> discard = manager;  // destroyed here
        return nullptr;
    }
    return manager;  // the caller raises the count
}

// The order matters: the kit's memory system is started before the loader and the states, which
// are kit objects. The states set here are those that need no renderer; Init adds the rest.
KyGFxManager::KyGFxManager(uikit::SysAllocPaged* allocator) {
    uikit::HeapDesc root;
    root.minAlign = 16;
    root.granularity = 16 * 1024;
    root.reserve = 16 * 1024;
    root.threshold = 256 * 1024;
    root.heapId = 1;
    // A null allocator selects the default one. The heap sizes above are in bytes: 16 * 1024 is
    // 16384 and 256 * 1024 is 262144.
    uikit::MemorySystem::Init(allocator != nullptr ? allocator : KyGFxDefaultSysAlloc(), root);
    // This holds for the whole process: strcoll then orders text by plain character codes, as
    // strcmp does, whatever the user's language.
    std::setlocale(LC_COLLATE, "C");
    m_loader = std::make_unique<uikit::Loader>();
    uikit::Ptr<uikit::FileOpener> opener = uikit::Ptr<uikit::FileOpener>::Adopt(uikit::CreateDefaultFileOpener());
    m_loader->SetState(uikit::kStateFileOpener, opener.Get());
    uikit::Ptr<uikit::SupportState> zlib =
        uikit::Ptr<uikit::SupportState>::Adopt(uikit::CreateSupportState(uikit::kStateZlibSupport));
    m_loader->SetState(uikit::kStateZlibSupport, zlib.Get());
    uikit::Ptr<uikit::SupportState> jpeg =
        uikit::Ptr<uikit::SupportState>::Adopt(uikit::CreateSupportState(uikit::kStateJpegSupport));
    m_loader->SetState(uikit::kStateJpegSupport, jpeg.Get());
}

bool KyGFxManager::Init(KyDX9Renderer* renderer, const char* baseFolder, bool threadSafe,
                        uikit::D3D9Renderer* kitRenderer, uikit::TaskManager* taskManager) {
    // This is the one step whose failure ends Init, and it comes first because the render
    // configuration below is built on its kit renderer. At that point no device callback has been
    // registered that would have to be undone.
    m_spRenderer = KyGFxRenderer::Create(renderer, kitRenderer);
    if (!m_spRenderer) return false;
    m_spEngineRenderer = renderer;
    m_bThreadSafe = threadSafe;
    // A folder name too long for the array is cut but still ends in a null character; a null
    // folder becomes the empty string.
    std::snprintf(m_acBaseFolder, sizeof(m_acBaseFolder), "%s", baseFolder != nullptr ? baseFolder : "");

    uikit::Ptr<uikit::FileOpener> opener = uikit::Ptr<uikit::FileOpener>::Adopt(new KyGFxFileOpener());
    // Takes the place of the default opener set by the constructor, so it must be done before any
    // movie or font file is loaded.
    m_loader->SetState(uikit::kStateFileOpener, opener.Get());
    // Without a task manager the state is left alone; SetLoaderState23 can set one later.
    if (taskManager != nullptr) m_loader->SetState(uikit::kStateTaskManager, taskManager);
    m_log = uikit::Ptr<uikit::Log>::Adopt(new ProgramLog());
    m_loader->SetState(uikit::kStateLog, m_log.Get());

    m_renderConfig = uikit::Ptr<uikit::RenderConfig>::Adopt(new uikit::RenderConfig(m_spRenderer->GetKitRenderer(), 0));
    m_loader->SetState(uikit::kStateRenderConfig, m_renderConfig.Get());
    m_renderStats = uikit::Ptr<uikit::RenderStats>::Adopt(new uikit::RenderStats());
    m_loader->SetState(uikit::kStateRenderStats, m_renderStats.Get());
    uikit::Ptr<uikit::SupportState> png =
        uikit::Ptr<uikit::SupportState>::Adopt(uikit::CreateSupportState(uikit::kStatePngSupport));
    m_loader->SetState(uikit::kStatePngSupport, png.Get());
    if (uikit::FontCacheManager* fonts = m_loader->GetFontCacheManager()) fonts->SetMaxRasterScale(1.5f);
    // The video player kit's module: movies that ask for a video get none
    // while it has no decoder.
    uikit::Ptr<uikit::VideoModule> video = uikit::Ptr<uikit::VideoModule>::Adopt(uikit::CreateVideoModule());
    m_loader->SetState(uikit::kStateVideo, video.Get());
    if (renderer != nullptr) {
        // The renderer gets the bare address of this manager, so the destructor has to take the
        // callback back. The flag below remembers that there is one to take back.
        renderer->AddResetNotification(&KyGFxManager::DeviceCallback, this);
        m_bDeviceCallback = true;
    }
    return true;
}

// The order of release follows who uses whom: first the movies, then the device callback, then
// what was built on the kit renderer, then that renderer and the loader.
KyGFxManager::~KyGFxManager() {
    {
        // The lock has a block of its own, so it is released before the rest of the manager is
        // taken apart. The movies go while the renderer and loader they were loaded with still
        // exist.
        ListLock lock(*this);
        m_pkFocused = nullptr;
        m_overlayMovies.clear();
        m_textureMovies.clear();
        m_separateMovies.clear();
    }
    // Done before the renderer is let go, so a device reset can no longer call into a manager that
    // is being destroyed.
    if (m_bDeviceCallback && m_spEngineRenderer) m_spEngineRenderer->RemoveResetNotification(&KyGFxManager::DeviceCallback);
    // The loader is told to drop the render configuration before this class lets go of it and,
    // further down, of the renderer it was built on.
    if (m_loader) m_loader->SetState(uikit::kStateRenderConfig, nullptr);
    m_renderConfig.Reset();
    // The font configuration set keeps a plain pointer to the loader, so it has to go before the
    // loader does.
    m_spFontConfig = nullptr;
    m_log.Reset();
    m_spRenderer = nullptr;
    m_loader.reset();
    m_handlers.Clear();
    m_spOverlayClick = nullptr;
    m_spTextureStep = nullptr;
    m_spOverlayFrame = nullptr;
    m_redrawList.clear();
    m_spEngineRenderer = nullptr;
}

// ---- [movies] --------------------------------------------------------------

std::string KyGFxManager::FullPath(const char* path, bool pathIsFinal) const {
    // A final path is used exactly as given: no base folder and no standardizing. Otherwise a
    // folder "ui" and a path "hud.swf" are joined to "ui/hud.swf" first.
    if (pathIsFinal) return path;
    std::string full = std::string(m_acBaseFolder) + "/" + path;
    // Standardize works in place on a null-terminated buffer, hence the copy. The returned string
    // ends at the first null character, so a result that became shorter comes out right.
    std::vector<char> text(full.begin(), full.end());
    text.push_back('\0');
    tov::FilePath::Standardize(text.data());
    return text.data();
}

// The result is borrowed: the list holds the counted reference, and the movie can be gone after
// RemoveMovie. Null means a null path or a failed load, and then nothing was added.
KyGFxMovie* KyGFxManager::AddMovie(const char* path, bool initFirstFrame, bool pathIsFinal, bool separate) {
    if (path == nullptr) return nullptr;
    KyPointer<KyGFxMovie> movie = new KyGFxMovie(this);
    const std::string full = FullPath(path, pathIsFinal);
    // The handlers are copied before the load, so a command that the movie sends while its first
    // frame is set up already finds its handler.
    m_handlers.ForEach([&](const std::string& name, uikit::FSCommandHandler* handler) {
        movie->GetHandlerMap().Set(name, handler);
    });
    if (!movie->Load(m_spRenderer, initFirstFrame, full.c_str(), m_loader.get())) return nullptr;
    // The lock is taken only now, so a slow load does not keep other threads from the lists.
    ListLock lock(*this);
    if (separate) {
        movie->m_bSeparatePass = true;
        m_separateMovies.push_back(movie);
    } else {
        m_overlayMovies.push_back(movie);
        // Insertion sort: only a strictly smaller order moves forward, so
        // equal orders keep the order they were added in.
        for (size_t i = m_overlayMovies.size() - 1; i > 0; --i) {
            // Relies on the rest of the list being sorted. Adding order 2 to 1, 3, 3 gives 1, 3,
            // 3, 2; two swaps make it 1, 2, 3, 3, and the loop stops at 1.
            if (m_overlayMovies[i]->GetRenderOrder() >= m_overlayMovies[i - 1]->GetRenderOrder()) break;
            std::swap(m_overlayMovies[i], m_overlayMovies[i - 1]);
        }
    }
    return movie;
}

KyGFxMovie* KyGFxManager::AddOverlayMovie(const char* path, bool initFirstFrame, bool pathIsFinal) {
    return AddMovie(path, initFirstFrame, pathIsFinal, false);
}

KyGFxMovie* KyGFxManager::AddSeparateMovie(const char* path, bool initFirstFrame, bool pathIsFinal) {
    return AddMovie(path, initFirstFrame, pathIsFinal, true);
}

KyGFxTextureMovie* KyGFxManager::AddTextureMovie(const char* path, bool pathIsFinal, uint32_t width, uint32_t height,
                                                 float backgroundAlpha, float resolutionScale,
                                                 const KyTexture::FormatRequest* textureFormat,
                                                 KyAVObject* sceneObject) {
    if (path == nullptr) return nullptr;
    KyPointer<KyGFxTextureMovie> movie = new KyGFxTextureMovie(this);
    const std::string full = FullPath(path, pathIsFinal);
    // Copied before Init for the same reason as in AddMovie: the movie may send commands while it
    // is being set up.
    m_handlers.ForEach([&](const std::string& name, uikit::FSCommandHandler* handler) {
        movie->GetHandlerMap().Set(name, handler);
    });
    if (!movie->Init(m_spRenderer, full.c_str(), m_loader.get(), width, height, backgroundAlpha, resolutionScale,
                     textureFormat, sceneObject))
        return nullptr;
    ListLock lock(*this);
    // Texture movies keep the order they were added in; the render order is not looked at for
    // them.
    m_textureMovies.push_back(movie);
    return movie;
}

bool KyGFxManager::RemoveMovie(KyGFxMovie* movie) {
    // Null counts as removed, while a movie that is on none of the lists gives false.
    if (movie == nullptr) return true;
    ListLock lock(*this);
    // The caller's movie may be held only by its list: it stays until the
    // focus is cleared.
    KyPointer<KyGFxMovie> keep = movie;
    // A generic lambda, because the lists do not all hold the same pointer type. It returns right
    // after the erase, since the iterator is no longer valid then.
    auto removeFrom = [&](auto& list) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->Get() == movie) {
                list.erase(it);
                return true;
            }
        }
        return false;
    };
    const bool found = removeFrom(m_overlayMovies) || removeFrom(m_textureMovies) || removeFrom(m_separateMovies);
    if (found && m_pkFocused == movie) m_pkFocused = nullptr;
    return found;
}

// For use after a movie's render order has changed. Equal orders keep their places: 2, 1a, 1b
// becomes 1a, 2, 1b and then 1a, 1b, 2.
void KyGFxManager::SortOverlayMovies() {
    ListLock lock(*this);
    for (size_t i = 1; i < m_overlayMovies.size(); ++i)
        for (size_t j = i; j > 0 && m_overlayMovies[j]->GetRenderOrder() < m_overlayMovies[j - 1]->GetRenderOrder();
             --j)
            std::swap(m_overlayMovies[j], m_overlayMovies[j - 1]);
}

// ---- [frame] -----------------------------------------------------------------

void KyGFxManager::SetRenderFlags(uint32_t flags) {
    if (!m_loader || !m_spRenderer) return;
    // The flags are given when a configuration is made, so new flags mean a new object, and the
    // loader has to be handed that object too.
    m_renderConfig = uikit::Ptr<uikit::RenderConfig>::Adopt(new uikit::RenderConfig(m_spRenderer->GetKitRenderer(), flags));
    m_loader->SetState(uikit::kStateRenderConfig, m_renderConfig.Get());
}

bool KyGFxManager::UpdateInput() {
    if (!m_bEnabled) return false;
    // Cleared before the movies run, so that last frame's focus change is not taken for one of
    // this frame. A disabled manager returns earlier and leaves the old value.
    m_uiFocusChange = 0;
    ListLock lock(*this);
    for (auto& movie : m_separateMovies) movie->Update();
    for (auto& movie : m_overlayMovies) movie->Update();
    for (auto& movie : m_textureMovies) movie->Update();
    return true;
}

// While the manager is disabled the time given is dropped, not saved up: the movies go on later
// from where they stopped.
void KyGFxManager::Advance(uint32_t timeMs) {
    if (!m_bEnabled) {
        m_fAdvanceTime = 0.0f;
        return;
    }
    Stopwatch watch;
    {
        ListLock lock(*this);
        for (auto& movie : m_separateMovies) {
            movie->Advance(timeMs);
            // The mark makes the movie due in the next RenderOverlays. Texture movies need none,
            // because RenderTextures draws them on each call.
            movie->m_bDirty = true;
        }
        for (auto& movie : m_overlayMovies) {
            movie->Advance(timeMs);
            movie->m_bDirty = true;
        }
        for (auto& movie : m_textureMovies) movie->Advance(timeMs);
    }
    m_fAdvanceTime = watch.Seconds();
}

// Only movies with both an input router and a view are asked. Each answer replaces the one before
// it, so the result is that of the last movie asked, or 0 when there was none.
uint32_t KyGFxManager::HandleEvent(const uikit::Event& event) {
    ListLock lock(*this);
    uint32_t answer = 0;
    for (auto& movie : m_overlayMovies) {
        if (!movie->GetInputRouter() || movie->GetView() == nullptr) continue;
        answer = movie->GetView()->HandleEvent(event);
        // An input-method event that a movie takes is offered no further (the
        // kit has no input-method state yet to say which movie claims it).
        if (event.kind == uikit::kEventInputMethod && (answer & uikit::kEventHandled) != 0)
            return answer & uikit::kEventHandled;
    }
    for (auto& movie : m_separateMovies)
        if (movie->GetInputRouter() && movie->GetView() != nullptr) answer = movie->GetView()->HandleEvent(event);
    for (auto& movie : m_textureMovies)
        if (movie->GetInputRouter() && movie->GetView() != nullptr) answer = movie->GetView()->HandleEvent(event);
    return answer;
}

void KyGFxManager::SetMousePosition(int16_t x, int16_t y) {
    for (auto& movie : m_overlayMovies) movie->SetMousePosition(x, y);
    for (auto& movie : m_separateMovies) movie->SetMousePosition(x, y);
}

void KyGFxManager::RenderOverlays() {
    bool due = false;
    for (auto& movie : m_overlayMovies) due = due || (movie->m_bVisible && movie->m_bDirty);
    for (auto& movie : m_separateMovies) due = due || (movie->m_bVisible && movie->m_bDirty);
    // One visible movie with its dirty mark set is enough to draw the whole pass. Otherwise
    // nothing is drawn and the time reads 0, not the last pass's value.
    if (!m_bEnabled || !due) {
        m_fOverlayTime = 0.0f;
        return;
    }
    Stopwatch watch;
    m_spRenderer->BeginKitDraw();
    // Wireframe is switched on and off inside this pass, so what is drawn after it is not
    // affected.
    if (m_bWireframe) m_spRenderer->SetWireframe(true);
    {
        ListLock lock(*this);
        // The separate movies are drawn first and outside the display bracket that the overlay
        // movies share.
        for (auto& movie : m_separateMovies) movie->Display(false);
        m_spRenderer->BeginKitDisplay();
        for (auto& movie : m_overlayMovies) {
            if (!movie->m_bVisible) continue;
            movie->Display(false);
            // A hidden movie is skipped above and keeps its mark, so it is due as soon as it
            // becomes visible.
            movie->m_bDirty = false;
        }
        // Tells RenderTextures that the overlays were drawn and that their pre-pass is to be run
        // once.
        m_bPrePassPending = true;
        m_spRenderer->EndKitDisplay();
    }
    if (m_bWireframe) m_spRenderer->SetWireframe(false);
    m_spRenderer->EndKitDraw();
    m_fOverlayTime = watch.Seconds();
}

void KyGFxManager::RenderTextures() {
    Stopwatch watch;
    m_spRenderer->BeginKitDraw();
    {
        ListLock lock(*this);
        for (auto& movie : m_textureMovies) movie->Display(false);
        // The pre-pass runs at most once for each overlay pass: a second RenderTextures with no
        // overlay drawing in between draws only the texture movies.
        if (m_bPrePassPending) {
            m_spRenderer->BeginKitDisplay();
            for (auto& movie : m_overlayMovies)
                if (movie->m_bVisible) movie->DisplayPrePass();
            m_spRenderer->EndKitDisplay();
            m_bPrePassPending = false;
        }
    }
    // Read before EndKitDraw, so the cost of ending the draw is not in this figure; the texture
    // step's own time includes it.
    m_fTextureTime = watch.Seconds();
    m_spRenderer->EndKitDraw();
}

namespace {
template <typename T>
T* KindOf(KyAVObject* object) {
    // The engine's type information decides whether the cast is allowed, and null is the answer
    // for another type. The object itself must not be null.
    return object->GetRTTI()->IsKindOf(&T::ms_RTTI) ? static_cast<T*>(object) : nullptr;
}

// Walks the tree depth first: a mesh is drawn, a node passes the call on to its children, and an
// object of another kind is ignored.
void RedrawObject(KyRenderer* renderer, KyAVObject* object) {
    if (object == nullptr) return;
    if (auto* mesh = KindOf<KyMesh>(object)) {
        if (!mesh->GetAppCulled()) renderer->RenderMesh(mesh);
        return;
    }
    if (auto* node = KindOf<KyNode>(object)) {
        for (uint32_t i = 0; i < node->GetArrayCount(); ++i) {
            KyAVObject* child = node->GetAt(i);
            // A node's array may have empty slots. A culled child is skipped together with
            // everything below it.
            if (child != nullptr && !child->GetAppCulled()) RedrawObject(renderer, child);
        }
    }
}
}  // namespace

void KyGFxManager::RunRedrawStep() {
    if (!m_spEngineRenderer) return;
    for (auto& object : m_redrawList) {
        // Set again before each object, so a camera change made while drawing one does not carry
        // over to the next. Without a redraw camera the renderer keeps the one it has.
        if (m_spRedrawCamera) m_spEngineRenderer->SetCameraData(m_spRedrawCamera);
        RedrawObject(m_spEngineRenderer, object);
    }
}

void KyGFxManager::AddRedrawObject(KyAVObject* object) {
    // The list holds a counted reference and does not look for duplicates: an object added twice
    // is drawn twice and has to be removed twice.
    if (object != nullptr) m_redrawList.push_back(object);
}

void KyGFxManager::RemoveRedrawObject(KyAVObject* object) {
    auto it = std::find_if(m_redrawList.begin(), m_redrawList.end(),
                           [&](const KyPointer<KyAVObject>& held) { return held.Get() == object; });
    // Takes out only the first matching entry; an object that is not in the list changes nothing.
    if (it != m_redrawList.end()) m_redrawList.erase(it);
}

void KyGFxManager::BeginKitDisplay() {
    if (m_spRenderer) m_spRenderer->BeginKitDisplay();
}

void KyGFxManager::EndKitDisplay() {
    if (m_spRenderer) m_spRenderer->EndKitDisplay();
}

// ---- [handlers] ----------------------------------------------------------------

void KyGFxManager::RegisterFSCommandHandler(const char* name, uikit::FSCommandHandler* handler) {
    if (name == nullptr) return;
    // The manager's map is what later movies copy from. The movies already loaded have maps of
    // their own, so the whole map is copied into each below; repeating a name only replaces its
    // handler.
    m_handlers.Set(name, handler);
    auto copyInto = [&](KyGFxMovie* movie) {
        m_handlers.ForEach([&](const std::string& key, uikit::FSCommandHandler* entry) {
            movie->GetHandlerMap().Set(key, entry);
        });
    };
    for (auto& movie : m_overlayMovies) copyInto(movie);
    for (auto& movie : m_textureMovies) copyInto(movie);
    for (auto& movie : m_separateMovies) copyInto(movie);
}

void KyGFxManager::SetLoaderState23(uikit::TaskManager* taskManager) {
    m_loader->SetState(uikit::kStateTaskManager, taskManager);
}

bool KyGFxManager::LoadFontConfig(const char* fileName) {
    // The old set goes first, before the name is even checked. After any failure there is no font
    // configuration, and ApplyFontConfig answers false until a load succeeds.
    m_spFontConfig = nullptr;
    if (fileName == nullptr || !m_loader) return false;
    // Room for the longest base folder and 260 more characters; a longer path is cut by MakePath.
    char path[kBaseFolderSize + 260] = {};
    MakePath(fileName, path, sizeof(path));
    KyPointer<KyGFxFontConfigSet> set = new KyGFxFontConfigSet(m_loader.get());
    // Must come before Load, which already applies the first configuration and its translator.
    set->GetTranslator()->SetLocalizer(m_localizer);
    if (!set->Load(m_loader.get(), path)) return false;
    m_spFontConfig = set;
    return true;
}

bool KyGFxManager::ApplyFontConfig(const char* name) {
    return m_spFontConfig && name != nullptr && m_spFontConfig->Apply(name);
}

// Joins the base folder and the name and cuts the result to the size given. With a null name or no
// room the buffer is not touched, so a caller that reads it anyway must have filled it first.
void KyGFxManager::MakePath(const char* name, char* out, uint32_t size) const {
    if (name == nullptr || out == nullptr || size == 0) return;
    std::snprintf(out, size, "%s/%s", m_acBaseFolder, name);
    tov::FilePath::Standardize(out);
}

bool KyGFxManager::DeviceCallback(bool beforeReset, void* data) {
    // The data is the manager's own address, given to the renderer when Init registered this
    // function.
    static_cast<KyGFxManager*>(data)->OnDeviceReset(beforeReset);
    return true;
}

// Runs twice for one device reset: before it with true, when only the kit renderer is told, and
// after it with false, when sizes and textures are set up again.
void KyGFxManager::OnDeviceReset(bool lost) {
    if (!m_spRenderer) return;
    m_spRenderer->Reset(lost);
    if (lost) return;
    KyRenderTargetGroup* group = m_spEngineRenderer ? m_spEngineRenderer->GetDefaultRenderTargetGroup() : nullptr;
    // The target's size may have changed with the reset, so it is read anew. Without a default
    // target group the viewport becomes 0 by 0.
    const int32_t width = group != nullptr ? static_cast<int32_t>(group->GetWidth(0)) : 0;
    const int32_t height = group != nullptr ? static_cast<int32_t>(group->GetHeight(0)) : 0;
    for (auto& movie : m_overlayMovies) movie->SetViewport(0, 0, width, height, 0.0f, 0, 0, 0);
    // Comes after the renderer's own reset, since the new textures need a working device.
    for (auto& movie : m_overlayMovies) movie->RecreateImageTextures();
    for (auto& movie : m_textureMovies) movie->RecreateImageTextures();
}

// ---- [clicks] --------------------------------------------------------------------

const KyRTTI KyGFxOverlayClick::ms_RTTI("KyGFxOverlayClick", &KyRenderClick::ms_RTTI);
// Naming the base class here lets IsKindOf recognise the step as a KyRenderStep too.
const KyRTTI KyGFxTextureStep::ms_RTTI("KyGFxTextureStep", &KyRenderStep::ms_RTTI);

KyGFxOverlayClick* KyGFxManager::GetOverlayClick() {
    // Made at the first request and then kept, so each caller gets the same object. The manager
    // holds the reference and the caller borrows it.
    if (!m_spOverlayClick) m_spOverlayClick = new KyGFxOverlayClick(this);
    return m_spOverlayClick;
}

KyGFxTextureStep* KyGFxManager::GetTextureStep() {
    if (!m_spTextureStep) m_spTextureStep = new KyGFxTextureStep(this);
    return m_spTextureStep;
}

void KyGFxOverlayClick::Perform(uint32_t) {
    Stopwatch watch;
    // This time also covers a call that finds nothing to draw, for which RenderOverlays sets its
    // own figure to 0.
    m_pkManager->RenderOverlays();
    m_fRenderTime = watch.Seconds();
}

KyGFxTextureStep::KyGFxTextureStep(KyGFxManager* manager) : m_pkManager(manager) {
    SetName(KyFixedString("KyGFxManager Render Texture Step"));
}

void KyGFxTextureStep::Perform() {
    Stopwatch watch;
    // The overlays' pre-pass runs in this call too, when an overlay pass has asked for it since
    // the last one.
    m_pkManager->RenderTextures();
    m_fRenderTime = watch.Seconds();
}
