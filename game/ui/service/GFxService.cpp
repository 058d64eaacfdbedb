// The Flash UI service: set-up, the frame, shutdown and the overlay step.
#include "game/ui/service/GFxService.h"

#include <cstring>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "game/ui/service/GFxModels.h"
#include "game/ui/service/GFxValueWrapper.h"
#include "runtime/tiv/input/InputService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Messages/EntityChangeMessage.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "tov/Assets/Loading/AssetFactoryManager.h"
#include "tov/Messages/MessageHandlerRecord.h"
#include "tov/Messages/MessageService.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "runtime/tiv/render/SceneGraphClick.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"
#include "tov/System/PreciseTimer.h"

namespace {

constexpr tov::ClassID kRenderServiceID = 0x07002001;
constexpr tov::ClassID kEntityManagerID = 0x07001000;
constexpr tov::ClassID kFlatModelManagerID = 0x07001001;
// OnPreInit subscribes and OnShutdown unsubscribes with the address of this one object, so both
// calls name the same category.
const tov::Category kEntityChangeCategory(0, 0xFFF, 0x07F00004);

const tov::MessageHandler<tun::EntityChangeMessage, GFxService> s_addedHandler(tun::kEntityAddedMessage,
                                                                               &GFxService::HandleEntityAdded);
const tov::MessageHandler<tun::EntityChangeMessage, GFxService> s_removedHandler(tun::kEntityRemovedMessage,
                                                                                 &GFxService::HandleEntityRemoved);

}  // namespace

TOV_IMPLEMENT_CLASS(GFxService, tov::ISystemService)

GFxService::GFxService(uikit::SysAllocPaged* allocator) : m_pkAllocator(allocator) { m_priority = kOwnPriority; }

// The window procedure is reset only while it still points at this service, so destroying an old
// instance does not cut off a newer one that has registered since.
GFxService::~GFxService() {
    if (GFxWindowProcService() == this) GFxWindowProcReset();
    // A service that never shut down leaves no factory registered for good.
    if (m_spTaskFactory) tov::AssetFactoryManager::UnregisterAssetFactory(m_spTaskFactory->GetCategory());
}

tov::IConfigManager* GFxService::Config() const {
    return GetManager() != nullptr ? GetManager()->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
}

// Null without a service manager, without a render service, or when that service does not
// implement IRenderStepHost. Callers have to check, since each of these can be the case during
// start-up and shutdown.
IRenderStepHost* GFxService::RenderHost() const {
    if (GetManager() == nullptr) return nullptr;
    return dynamic_cast<IRenderStepHost*>(GetManager()->GetSystemService(kRenderServiceID));
}

// A clock set in m_clock replaces the system time. Times that get compared with each other should
// all come from here, or the two sources would mix.
double GFxService::Now() const { return m_clock ? m_clock() : tov::GetCurrentTimeInSec(); }

// Compares without regard to case by setting bit 0x20: 'T' is 0x54 and becomes 0x74, 't'. So
// "TRUE" and "True" count, while "1", "yes" and the empty text do not. A shorter text such as
// "tru" returns at its terminator, before any byte behind it is read.
bool GFxService::SettingIsTrue(const tov::utf8string& text) {
    const char* value = text.c_str();
    static constexpr char kTrue[] = "true";
    for (size_t i = 0; i < 4; ++i) {
        const char c = value[i];
        if (c == '\0' || (c | 0x20) != kTrue[i]) return false;
    }
    // The text must end here too: "true " with a trailing space or "trues" is refused.
    return value[4] == '\0';
}

// Each setting adds its own bit and none excludes another. With GFx.EdgeAA and GFx.StrokeMask both
// "true" the result is kFlagEdgeAA | kFlagStrokeMask; with nothing set it is 0.
uint32_t GFxService::RenderFlagsOf(const tov::IConfigManager& config) {
    uint32_t flags = 0;
    if (SettingIsTrue(config.GetValueString("GFx.EdgeAA"))) flags |= kFlagEdgeAA;
    // "GFx.StrokeCorrect" is the kit's default stroke: no bit of its own.
    if (SettingIsTrue(config.GetValueString("GFx.StrokeNormal"))) flags |= kFlagStrokeNormal;
    if (SettingIsTrue(config.GetValueString("GFx.StrokeHairline"))) flags |= kFlagStrokeHairline;
    if (SettingIsTrue(config.GetValueString("GFx.StrokeMask"))) flags |= kFlagStrokeMask;
    if (SettingIsTrue(config.GetValueString("GFx.OptimizeTriangles"))) flags |= kFlagOptimizeTriangles;
    if (SettingIsTrue(config.GetValueString("GFx.NoViewCull"))) flags |= kFlagNoViewCull;
    return flags;
}

// Succeeds even without a message service; the subscriptions are then skipped and m_pkMessages
// stays null, which the later uses have to allow for.
int32_t GFxService::OnPreInit() {
    m_spKeyMapping = new KeyMappingManager();
    m_pkMessages = GetManager() != nullptr ? GetManager()->GetSystemServiceAs<tov::MessageService>() : nullptr;
    if (m_pkMessages != nullptr) {
        m_pkMessages->Subscribe(this, &kEntityChangeCategory, 0, false);
        m_bSubscribed = true;
    }
    // The kit's tasks come back as requests on the factory's own category.
    if (!m_spTaskFactory) {
        // Made once and kept until OnShutdown. The task manager built in SetUpMovieManager is
        // given this factory's category, the same one subscribed to just below, so the factory has
        // to exist first.
        m_spTaskFactory = new GFxAssetTaskAssetFactory();
        tov::AssetFactoryManager::RegisterAssetFactory(m_spTaskFactory->GetCategory(), m_spTaskFactory);
        if (m_pkMessages != nullptr) m_pkMessages->Subscribe(this, &m_spTaskFactory->GetCategory(), 0, false);
    }
    return tov::kPreInitSucceeded;
}

// Can run several times: it returns pending until the render and model services are initialized
// and the main window exists. A service state of 0 or a missing render host fails the step at once
// instead of waiting. What an earlier pass finished is guarded, so a repeat picks up where it
// stopped.
int32_t GFxService::OnInit() {
    tov::ServiceManager* manager = GetManager();
    if (manager == nullptr) return tov::kStepFailed;
    const int32_t renderState = manager->GetSystemServiceState(kRenderServiceID);
    IRenderStepHost* host = RenderHost();
    const int32_t modelState = manager->GetSystemServiceState(kFlatModelManagerID);
    if (renderState == 0 || host == nullptr || modelState == 0) return tov::kStepFailed;
    if (renderState < tov::kServiceInitialized || modelState < tov::kServiceInitialized) return tov::kStepPending;
    // Without the flag, each pending pass would add the service to the host as a delegate again.
    if (!m_bDelegateAdded) {
        host->AddRenderDelegate(this);
        m_bDelegateAdded = true;
    }
    if (!SetUpMovieManager()) return tov::kStepPending;
    // The frame may not exist yet. OnSceneGraphClickAdded then attaches the overlay once a click
    // for the main window arrives.
    if (KyRenderFrame* frame = host->GetMainRenderFrame()) AttachRenderFrame(frame);
    RegisterBuiltinModels();
    m_dLastMouseMove = Now();
    return tov::kStepComplete;
}

// True only with both a main window and a movie manager. The movie manager and the task manager
// are created at most once, even while the window is still missing; flags, fonts and translator
// follow on the pass that finds the window.
bool GFxService::SetUpMovieManager() {
    tov::IConfigManager* config = Config();
    IRenderStepHost* host = RenderHost();
    if (host == nullptr) return false;
    if (!m_spManager) {
        // Without a config manager the path is empty, threading is off and, further down, the
        // render flags are 0.
        const tov::utf8string path = config != nullptr ? config->GetValueString("GFx.Path") : tov::utf8string();
        const bool threadSafe = config != nullptr && SettingIsTrue(config->GetValueString("GFx.Multithreading"));
        auto* renderer = dynamic_cast<KyDX9Renderer*>(host->GetHostRenderer());
        // Without a Direct3D 9 renderer the kit's own renderer stands in: the
        // movies play, load and run their scripts, and nothing is drawn.
        uikit::Ptr<uikit::D3D9Renderer> kit;
        if (renderer == nullptr) kit = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
        m_spManager = KyGFxManager::Create(renderer, path.c_str(), threadSafe, kit.Get(), m_pkAllocator, nullptr);
    }
    if (m_spManager && m_spTaskFactory && !m_spTaskManager) {
        m_spTaskManager = uikit::Ptr<GFxTaskManager>::Adopt(
            new GFxTaskManager(m_pkMessages, m_spTaskFactory->GetCategory()));
        m_spManager->SetLoaderState23(m_spTaskManager.Get());
    }
    const win32::WindowHandle window = host->GetMainRenderWindow();
    if (window == win32::kNoWindow) return false;
    // Hands the window procedure this service through the LParam. From here on it holds a plain
    // pointer, which is why OnShutdown and the destructor reset it.
    GFxWindowProc(window, kRegisterMessage, 0, reinterpret_cast<win32::LParam>(this));
    if (!m_spManager) return false;
    m_uiRenderFlags = config != nullptr ? RenderFlagsOf(*config) : 0;
    m_spManager->SetRenderFlags(m_uiRenderFlags);
    LoadFontConfiguration();
    InstallTranslator();
    m_spManager->SetTextInputWindow(static_cast<uintptr_t>(window));
    return true;
}

// The result tells whether a font configuration was loaded; SetUpMovieManager ignores it, so
// movies also run without one. An empty current language still returns true, with the
// configuration loaded but no language applied.
bool GFxService::LoadFontConfiguration() {
    tov::IConfigManager* config = Config();
    if (!m_spManager || config == nullptr) return false;
    const tov::utf8string name = config->GetValueString("GFx.LocalizationConfig");
    if (name.empty()) return false;
    m_spManager->SetTextLocalizer(m_language.localize);
    if (!m_spManager->LoadFontConfig(name.c_str())) return false;
    const std::string language = m_language.currentLanguage ? m_language.currentLanguage() : std::string();
    if (!language.empty()) m_spManager->ApplyFontConfig(language.c_str());
    return true;
}

// Called at set-up and again on every tick, so the installTranslator hook must tolerate repeated
// calls with the same loader.
bool GFxService::InstallTranslator() {
    if (!m_spManager || !m_language.installTranslator) return false;
    return m_language.installTranslator(m_spManager->GetLoader());
}

// Reloads run before input and advance, so a movie loaded again in this tick is already the one in
// place for both. The step stays pending on every call, as ticking has no end of its own.
int32_t GFxService::OnTick() {
    InstallTranslator();
    RunReloads();
    if (m_spManager) {
        m_spManager->UpdateInput();
        m_spManager->Advance(0);
    }
    CheckIdleCursor();
    return tov::kStepPending;
}

// Waits, still pending, until the entity manager is shutting down or absent (state 0), because its
// entities may still own movies. m_bSuspended is set on the first call, before that wait.
int32_t GFxService::OnShutdown() {
    m_bSuspended = true;
    tov::ServiceManager* manager = GetManager();
    if (manager == nullptr) return tov::kStepFailed;
    const int32_t entities = manager->GetSystemServiceState(kEntityManagerID);
    if (entities != 0 && entities < tov::kServiceShuttingDown) return tov::kStepPending;
    if (m_bDelegateAdded) {
        if (IRenderStepHost* host = RenderHost()) host->RemoveRenderDelegate(this);
        m_bDelegateAdded = false;
    }
    if (GFxWindowProcService() == this) GFxWindowProcReset();
    // The scripts' wrappers let go of their values before the movies go.
    GFxValues().ReleaseAll();
    // Entity references go before the manager, so this service keeps no movie entity alive past
    // it.
    m_movieEntities.clear();
    m_reloadQueue.clear();
    // Released before the task manager, which it was given as loader state in SetUpMovieManager.
    m_spManager = nullptr;
    m_spTaskManager.Reset();
    m_spKeyMapping = nullptr;
    if (m_bSubscribed) {
        if (auto* messages = manager->GetSystemServiceAs<tov::MessageService>())
            messages->Unsubscribe(this, &kEntityChangeCategory, false);
        m_bSubscribed = false;
    }
    // The category is read from the factory for both calls, so the factory itself is let go last.
    // Clearing the pointer also keeps the destructor from unregistering a second time.
    if (m_spTaskFactory) {
        tov::AssetFactoryManager::UnregisterAssetFactory(m_spTaskFactory->GetCategory());
        if (auto* messages = manager->GetSystemServiceAs<tov::MessageService>())
            messages->Unsubscribe(this, &m_spTaskFactory->GetCategory(), false);
        m_spTaskFactory = nullptr;
    }
    return tov::kStepComplete;
}

// True only when the overlay click was put into a step. An empty GFx.OverlayRenderStep appends a
// step of the service's own to the frame; a name picks an existing step instead.
bool GFxService::AttachRenderFrame(KyRenderFrame* frame) {
    if (frame == nullptr || !m_spManager) return false;
    m_spManager->SetOverlayRenderFrame(frame);
    tov::IConfigManager* config = Config();
    const tov::utf8string stepName =
        config != nullptr ? config->GetValueString("GFx.OverlayRenderStep") : tov::utf8string();
    KyClickRenderStep* step = nullptr;
    if (stepName.empty()) {
        KyPointer<KyDefaultClickRenderStep> own = new KyDefaultClickRenderStep();
        own->SetName(KyFixedString(tov::InternedString(kOverlayStepName)));
        frame->AppendRenderStep(own);
        // A plain pointer: once `own` leaves this block, the step lives on only through the
        // frame's list.
        step = own;
    } else {
        KyTCountedList<KyRenderStep>& steps = frame->GetRenderSteps();
        // Stops at the first step that has both the name and the click-step type. A step of that
        // name but another type gives null from the cast, and the search goes on.
        for (uint32_t i = 0; i < steps.GetCount() && step == nullptr; ++i) {
            KyRenderStep* candidate = steps.GetAt(i);
            if (candidate != nullptr && candidate->GetName().Equals(stepName.c_str()))
                step = dynamic_cast<KyClickRenderStep*>(candidate);
        }
    }
    // Reached with null when the configured name matches no suitable step. The overlay frame is
    // set by then, but the click is added nowhere.
    if (step == nullptr) return false;
    KyGFxOverlayClick* click = m_spManager->GetOverlayClick();
    click->SetName(KyFixedString(tov::InternedString(kOverlayClickName)));
    step->GetRenderClicks().Append(click);
    return true;
}

// Clicks of other windows are passed over, so the overlay is only attached to the main window's
// step sequence.
void GFxService::OnSceneGraphClickAdded(RenderService*, SceneGraphClick* click) {
    IRenderStepHost* host = RenderHost();
    if (click == nullptr || host == nullptr || click->GetWindow() != host->GetMainRenderWindow()) return;
    AttachRenderFrame(click->GetRenderStepSequence());
}

// The render service is going away by itself; with the flag cleared, OnShutdown does not try to
// remove the delegate from it.
void GFxService::OnRenderServiceShutdown(RenderService*) { m_bDelegateAdded = false; }

// ---- Movie entities -----------------------------------------------------------

void GFxService::RegisterBuiltinModels() {
    tov::ServiceManager* manager = GetManager();
    auto* models = manager != nullptr ? dynamic_cast<tun::FlatModelManager*>(manager->GetSystemService(kFlatModelManagerID))
                                      : nullptr;
    if (models == nullptr) return;
    models->RegisterBuiltinModel(tov::utf8string(GFxMovieModel::kModelName), GFxMovieModel::kModelID,
                                 &GFxMovieModel::Create);
    models->RegisterBuiltinModel(tov::utf8string(GFxInputRouterModel::kModelName), GFxInputRouterModel::kModelID,
                                 &GFxInputRouterModel::Create);
}

void GFxService::HandleEntityAdded(tun::EntityChangeMessage* message, const tov::Category&) {
    if (message != nullptr) OnMovieEntityAdded(message->GetEntity());
}

void GFxService::HandleEntityRemoved(tun::EntityChangeMessage* message, const tov::Category&) {
    if (message != nullptr) OnMovieEntityRemoved(message->GetEntity());
}

// Only entities whose model contains the movie model are listed; GFxInputRouter entities without
// it are not.
void GFxService::OnMovieEntityAdded(tun::Entity* entity) {
    if (entity == nullptr || entity->GetModel() == nullptr || !entity->GetModel()->ContainsModel(GFxMovieModel::kModelID))
        return;
    m_movieEntities.emplace_back(entity);
}

void GFxService::OnMovieEntityRemoved(tun::Entity* entity) {
    // Ends at the first match, as erase invalidates the iterator.
    for (auto it = m_movieEntities.begin(); it != m_movieEntities.end(); ++it) {
        if (it->Get() == entity) {
            m_movieEntities.erase(it);
            break;
        }
    }
    // A removed entity's reload is dropped with it.
    for (auto it = m_reloadQueue.begin(); it != m_reloadQueue.end();) {
        it = it->Get() == entity ? m_reloadQueue.erase(it) : it + 1;
    }
}

namespace {
// Null for a null entity as well as for one without the movie model, so callers need a single
// check.
GFxMovieModel* MovieModelOf(tun::Entity* entity) {
    return entity != nullptr ? dynamic_cast<GFxMovieModel*>(entity->GetBuiltinModel(GFxMovieModel::kModelID)) : nullptr;
}
}  // namespace

KyGFxMovie* GFxService::GetMovieOfEntity(tun::Entity* entity) const {
    GFxMovieModel* model = MovieModelOf(entity);
    return model != nullptr ? model->GetMovie() : nullptr;
}

KyGFxInputRouter* GFxService::GetInputRouterOfEntity(tun::Entity* entity) const {
    auto* model = entity != nullptr ? dynamic_cast<GFxInputRouterModel*>(
                                          entity->GetBuiltinModel(GFxInputRouterModel::kModelID))
                                    : nullptr;
    return model != nullptr ? model->GetRouter() : nullptr;
}

void GFxService::SetInputFocus(tun::Entity* entity, bool focused) {
    if (GFxMovieModel* model = MovieModelOf(entity)) model->SetFocus(focused);
}

// Only queues; the load happens in RunReloads on the next tick. The queue holds a reference to the
// entity until then. An entity without a movie model is accepted here and skipped there.
void GFxService::Reload(tun::Entity* entity) {
    if (entity == nullptr) return;
    m_reloadQueue.emplace_back(entity);
    m_bReloadPending = true;
}

void GFxService::RunReloads() {
    if (!m_bReloadPending) return;
    // Cleared before the loads, so a Reload made by a behaviour during LoadMovie sets it again and
    // is served on the next tick.
    m_bReloadPending = false;
    // Emptied after the pass, so a later Reload loads only its own entity.
    std::vector<tov::SmartPointer<tun::Entity>> queue;
    // The loop walks a local list, since a Reload or an entity removal during a load changes
    // m_reloadQueue and would invalidate iterators into it.
    queue.swap(m_reloadQueue);
    for (const auto& entity : queue)
        if (GFxMovieModel* model = MovieModelOf(entity.Get())) model->LoadMovie();
}

// Looked up on each call rather than stored, and null while there is no input service.
KyInputSystem* GFxService::GetInputDevices() const {
    tov::ServiceManager* manager = GetManager();
    auto* input = manager != nullptr ? dynamic_cast<InputService*>(manager->GetSystemService(InputService::kClassID)) : nullptr;
    return input != nullptr ? input->GetInputSystem() : nullptr;
}
