// The game's render frame: its views, clicks and steps, the routing of
// scenes by layer and the cameras of each click.
#include "game/presentation/render/RenderFrame.h"

#include <new>
#include <vector>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/frame/KyRenderFrame.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "game/presentation/render/DisplayRatioAdjuster.h"
#include "game/presentation/render/FrameEffectsHost.h"
#include "game/presentation/render/BannerRenderer.h"
#include "game/presentation/render/LyricsRenderer.h"
#include "game/presentation/render/ObjectsSpecialEffects.h"
#include "game/presentation/render/PostEffects.h"
#include "game/presentation/render/RenderLayers.h"
#include "runtime/tiv/camera/CameraService.h"
#include "runtime/tiv/lights/LightService.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tiv/render/RenderService.h"
#include "runtime/tiv/scenegraph/SceneGraphService.h"
#include "tov/Services/ServiceManager.h"

// The second argument names the direct base, which is what lets IsKindOf answer along the class
// chain. Both clicks hang off KyRenderClick and not KyViewRenderClick, so the cast guarded by that
// test in AimClicks does not apply to them.
const KyRTTI KyWorldTextRenderClick::ms_RTTI("KyWorldTextRenderClick", &KyRenderClick::ms_RTTI);
const KyRTTI TQDrawResolveMSAABufferRenderClick::ms_RTTI("TQDrawResolveMSAABufferRenderClick",
                                                         &KyRenderClick::ms_RTTI);

namespace {

// Starts false and is shared by every frame of the process. Attach and Detach raise it, and so can
// outside callers through SetDepthListDirty; Draw lowers it after giving the targets the chance to
// rebuild.
bool g_depthListDirty = false;

constexpr uint32_t kClearColour = KyRenderer::kClearBackBuffer;

// Changes the colour bit alone and keeps the click's other clear bits. A click on kClearAll that
// is called with false still clears whatever else kClearAll covers, so foreground depth can start
// fresh over a background whose colours stay. Calling it twice with the same value changes nothing
// more.
void SetColourClear(KyRenderClick* click, bool clear) {
    const uint32_t mode = click->GetClearMode();
    click->SetClearMode(clear ? (mode | kClearColour) : (mode & ~kClearColour));
}

bool NameIs(const KyFixedString& name, const char* wanted) { return name.Equals(wanted); }

}  // namespace

TQDrawResolveMSAABufferRenderClick::TQDrawResolveMSAABufferRenderClick() {
    m_spMaterial = KySingleShaderMaterial::Create(KyFixedString("PostEffectBloom4"), true);
}

bool TQRenderFrame::IsDepthListDirty() { return g_depthListDirty; }
void TQRenderFrame::SetDepthListDirty(bool dirty) { g_depthListDirty = dirty; }

TQRenderFrame::TQRenderFrame(RenderService* service, const ITQSceneRecords* records)
    : RenderContext(service), m_pkRecords(records) {}

TQRenderFrame::~TQRenderFrame() {
    // These three were built on the record's sequence, and the lyrics and the objects' effects on
    // m_effectsHost as well, so they go first, while the sequence, the host and the post-effects
    // step all still exist.
    m_banner.reset();
    m_lyrics.reset();
    m_objectsEffects.reset();
    // The manager's effects live on the step this frame owns.
    PostEffectManager* manager = PostEffectManager::Get();
    // The manager is reached through a process-wide getter and may by now serve the step of
    // another frame. Comparing the steps keeps this destructor from releasing effects that belong
    // to that frame.
    if (manager != nullptr && m_spPostEffectsStep && manager->GetStep() == m_spPostEffectsStep.Get())
        manager->ReleaseEffects();
    m_spPreLoadClick = nullptr;
    m_spTextClick = nullptr;
    if (m_spAdjuster) {
        // The sequence was given the adjuster's bare address, which holds no reference. The
        // callback has to be cleared while m_spAdjuster still keeps the object alive, because a
        // sequence that outlives this frame would go on calling into it.
        if (KyRenderFrame* sequence = Sequence()) sequence->SetPostProcessingCallback(nullptr, nullptr);
        m_spAdjuster->Unsubscribe();
    }
}

KyPointer<TQRenderFrame> TQRenderFrame::Create(RenderService* service,
                                               const ITQSceneRecords* records) {
    if (service == nullptr) return nullptr;
    KyPointer<TQRenderFrame> frame = new TQRenderFrame(service, records);
    service->AddRenderContext(frame);
    frame->SetBackgroundColor(KyColorA{0.0f, 0.0f, 0.0f, 1.0f});
    // A click that already exists for the window is taken over rather than doubled. Attach then
    // removes it from the context that held it, so the window has one click and one step sequence.
    SceneGraphClick* held = service->FindSceneGraphClick(service->GetWindow());
    KyPointer<SceneGraphClick> record =
        held != nullptr ? KyPointer<SceneGraphClick>(held)
                        : service->CreateSceneGraphClick(service->GetWindow());
    if (!record || !frame->Attach(record)) return nullptr;
    frame->Build();
    return frame;
}

bool TQRenderFrame::Attach(SceneGraphClick* record) {
    // Sequence(), Build and the camera methods all go through m_spRecord, so it is set before
    // anything else here. Until then Sequence() answers null.
    m_spRecord = record;
    m_spProcessor0 = new KyShaderSortDirectionProcessor();
    // A click another context held draws this frame's view instead.
    if (RenderContext* owner = record->GetRenderContext(); owner != nullptr && owner != this)
        owner->RemoveSceneGraphClick(record);
    // The processor has to exist before this call, since it is handed over together with the
    // click. The frame keeps its own pointer because AddPostEffectsStep later gives the same
    // processor the effect-pass records.
    AddSceneGraphClick(record, m_spProcessor0);
    m_pkRenderService->SetActiveSceneGraphClick(record);
    return true;
}

Ky3DRenderView* TQRenderFrame::NewView(const char* name) {
    tov::ServiceManager* manager = m_pkRenderService->GetManager();
    // Without a manager or a scene graph service the view is still made; its culling process then
    // gets a null workflow manager.
    SceneGraphService* scenes =
        manager != nullptr ? manager->GetSystemServiceAs<SceneGraphService>() : nullptr;
    // Returned as a bare pointer with no owner yet: the caller must store it in a KyPointer, as
    // Build does with each view. The same holds for what NewClick and NewStep return.
    auto* view = new Ky3DRenderView(nullptr, nullptr, true);
    view->SetName(KyFixedString(name));
    // Each view culls into an array of its own.
    view->SetCullingProcess(
        new KyMeshCullingProcess(nullptr, scenes != nullptr ? scenes->GetWorkflowManager() : nullptr));
    return view;
}

KyViewRenderClick* TQRenderFrame::NewClick(const char* name, const KyRect& viewport,
                                           uint32_t clearMode,
                                           KyShaderSortDirectionProcessor* processor) {
    auto* click = new KyViewRenderClick();
    click->SetName(KyFixedString(name));
    click->SetViewport(viewport);
    click->SetClearMode(clearMode);
    click->SetBackgroundColor(GetBackgroundColor());
    // The fixed-camera and post-UI clicks pass null and keep whatever processor a new click has.
    // They are therefore not among the four processors that AddPostEffectsStep connects to the
    // effect-pass records.
    if (processor != nullptr) click->SetProcessor(processor, nullptr);
    return click;
}

KyDefaultClickRenderStep* TQRenderFrame::NewStep(const char* name, KyRenderClick* click) {
    auto* step = new KyDefaultClickRenderStep();
    step->SetName(KyFixedString(name));
    step->SetActive(true);
    if (click != nullptr) step->AppendRenderClick(click);
    return step;
}

KyRenderFrame* TQRenderFrame::Sequence() const {
    return m_spRecord ? m_spRecord->GetRenderStepSequence() : nullptr;
}

KyRenderStep* TQRenderFrame::FindStep(const char* name) const {
    KyRenderFrame* sequence = Sequence();
    if (sequence == nullptr) return nullptr;
    KyTCountedList<KyRenderStep>& steps = sequence->GetRenderSteps();
    // The first step with the name wins, so a second step of the same name could not be reached
    // here or used as a neighbour by name in InsertStep.
    for (uint32_t i = 0; i < steps.GetCount(); ++i)
        if (NameIs(steps.GetAt(i)->GetName(), name)) return steps.GetAt(i);
    return nullptr;
}

// Before or after the named step; at the end when it is missing.
void TQRenderFrame::InsertStep(KyRenderStep* step, const char* neighbour, bool after) {
    // Rebuilds the whole list, since the step may belong in the middle. Placing "Text Step" before
    // "Background Step" turns (Background, Render) into (Text, Background, Render). The step must
    // not be in the sequence already, or it would be listed twice.
    KyRenderFrame* sequence = Sequence();
    if (sequence == nullptr || step == nullptr) return;
    KyTCountedList<KyRenderStep>& steps = sequence->GetRenderSteps();
    std::vector<KyPointer<KyRenderStep>> order;
    bool placed = false;
    for (uint32_t i = 0; i < steps.GetCount(); ++i) {
        KyRenderStep* existing = steps.GetAt(i);
        // Once placed is true no later step matches, so a name that occurs twice still gets the
        // new step once, beside its first occurrence.
        const bool here = !placed && NameIs(existing->GetName(), neighbour);
        if (here && !after) order.push_back(step);
        order.push_back(existing);
        if (here && after) order.push_back(step);
        placed = placed || here;
    }
    if (!placed) order.push_back(step);
    // The pointers in order hold references, which keep the steps alive between emptying the list
    // and filling it again.
    steps.RemoveAll();
    for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
}

void TQRenderFrame::Build() {
    KyRenderStep* renderStep = m_spRecord->GetRenderStep();
    // The render step's own output serves as the shared target: the background, fixed-camera and
    // post-UI steps get the same group, so their pictures land on one another in step order. With
    // post effects the background step is redirected to the scene target further down.
    KyRenderTargetGroup* mainOutput = renderStep->GetOutputRenderTargetGroup();
    // 1. The views.
    m_spBack = NewView("Back");
    m_spBackPCB = NewView("BackPCB");
    *m_spBackPCB->GetProcessorFlagAddress() = 1;
    m_spPostUI = NewView("PostUI");
    m_spUpper = NewView("Upper");
    m_spLower = NewView("Lower");
    // 2. Click0 is the record's view click.
    m_spClick0 = m_spRecord->GetViewClick();
    m_spClick0->SetClearMode(KyRenderer::kClearAll);
    m_spClick0->SetName(KyFixedString("Click0"));
    // 3.-5. The background click, the players' clicks, the text click.
    m_spBackgroundProcessor = new KyShaderSortDirectionProcessor();
    m_spBackgroundClick = NewClick("ClickBackground", kFull, 0, m_spBackgroundProcessor);
    m_spBackgroundClick->AppendRenderView(m_spBackPCB);
    m_spBackgroundClick->AppendRenderView(m_spBack);
    m_spProcessor1 = new KyShaderSortDirectionProcessor();
    m_spClick1 = NewClick("Click1", kFull, KyRenderer::kClearAll, m_spProcessor1);
    // The viewport stays full and the scissor alone limits Click1 to the upper half, from 0.5 to
    // 1. Click2 gets 0 to 0.5 in the same way. AimClick sets both scissors again on each
    // split-screen frame.
    m_spClick1->SetScissorRect(kTopHalf);
    m_spClick1->AppendRenderView(m_spUpper);
    m_spProcessor2 = new KyShaderSortDirectionProcessor();
    m_spClick2 = NewClick("Click2", kFull, KyRenderer::kClearAll, m_spProcessor2);
    m_spClick2->SetScissorRect(kBottomHalf);
    m_spClick2->AppendRenderView(m_spLower);
    m_spTextClick = new KyWorldTextRenderClick();
    m_spTextClick->SetName(KyFixedString("TextClick"));
    m_spTextClick->SetViewport(kFull);
    m_spTextClick->SetClearMode(0);
    // 6. Click2, Click1, Click0 in "Render Step".
    {
        KyRenderClickList& clicks = m_spRecord->GetRenderStep()->GetRenderClicks();
        // The clicks already in the step are copied behind the two new ones, so Click0 keeps its
        // place relative to them. The vector's references keep them alive through RemoveAll.
        std::vector<KyPointer<KyRenderClick>> order{m_spClick2.Get(), m_spClick1.Get()};
        for (uint32_t i = 0; i < clicks.GetCount(); ++i) order.push_back(clicks.GetAt(i));
        clicks.RemoveAll();
        for (const KyPointer<KyRenderClick>& click : order) clicks.Append(click);
    }
    // 7.-8. "Background Step" with a hook that does nothing yet, "Text Step"
    // before it.
    m_spBackgroundStep = NewStep(kBackgroundStep, m_spBackgroundClick);
    m_spBackgroundStep->SetOutputRenderTargetGroup(mainOutput);
    // The hook is fetched back from this processor by SetBackgroundHookOff and
    // SetBackgroundHookOn, which change its mode; the frame keeps no pointer of its own to it.
    m_spBackgroundProcessor->SetHook(new TQRenderListHook());
    m_spTextStep = NewStep(kTextStep, m_spTextClick);
    // The order of these two calls matters: "Text Step" looks for "Background Step" as its
    // neighbour and would land at the end of the sequence if that step were not in yet.
    InsertStep(m_spBackgroundStep, kRenderStep, false);
    InsertStep(m_spTextStep, kBackgroundStep, false);
    // 9. Active flags.
    m_spClick0->SetActive(true);
    // A first value from the camera alone. The SetCameraBackground call below decides again once
    // it is known whether a post-effects step exists.
    m_spBackgroundClick->SetActive(m_backgroundCamera != tun::kInvalidEntityID);
    m_spClick1->SetActive(false);
    m_spClick2->SetActive(false);
    m_spTextClick->SetActive(true);
    // 10. The post effects, when their service exists; their picture is
    // then the background of every frame.
    AddPostEffectsStep(mainOutput);
    // Passes the current id back in to work out the clear modes and the background click's state
    // again. It has to follow AddPostEffectsStep, because HasBackgroundPicture looks at
    // m_spPostEffectsStep.
    SetCameraBackground(m_backgroundCamera);
    // 11.-13. The fixed-camera steps and the post-UI step.
    m_spFixed = NewView("Fixed Camera View");
    m_spFixedClick = NewClick("Fixed Camera Click", kFull, 0, nullptr);
    m_spFixedClick->AppendRenderView(m_spFixed);
    m_spFixedStep = NewStep(kFixedCameraStep, m_spFixedClick);
    m_spFixedStep->SetOutputRenderTargetGroup(mainOutput);
    // Goes directly before "Render Step" and so behind the steps placed there earlier. With post
    // effects the sequence then runs Background, PostEffects, Fixed Camera, Render.
    InsertStep(m_spFixedStep, kRenderStep, false);
    m_spFixedPostUI = NewView("Fixed Camera View Post UI");
    m_spFixedPostUIClick = NewClick("Fixed Camera Post UI Click", kFull, 0, nullptr);
    m_spFixedPostUIClick->AppendRenderView(m_spFixedPostUI);
    m_spFixedPostUIStep = NewStep(kFixedCameraPostUIStep, m_spFixedPostUIClick);
    m_spFixedPostUIStep->SetOutputRenderTargetGroup(mainOutput);
    // Both post-UI steps are appended, not inserted, so they draw after everything the sequence
    // holds at this moment. The fixed-camera one goes first and the "post GFx Step" draws over it.
    Sequence()->AppendRenderStep(m_spFixedPostUIStep);
    m_spPostUIClick = NewClick("post GFx Click", kFull, 0, nullptr);
    m_spPostUIClick->AppendRenderView(m_spPostUI);
    m_spPostUIStep = NewStep(kPostUIStep, m_spPostUIClick);
    m_spPostUIStep->SetOutputRenderTargetGroup(mainOutput);
    Sequence()->AppendRenderStep(m_spPostUIStep);
    // 14. The resolve step before the fixed camera.
    KyPointer<TQDrawResolveMSAABufferRenderClick> resolve = new TQDrawResolveMSAABufferRenderClick();
    resolve->SetViewport(kFull);
    m_spResolveStep = NewStep(kResolveStep, resolve);
    // Needs the fixed-camera step inserted above; with that neighbour missing, InsertStep would
    // put the resolve step at the very end.
    InsertStep(m_spResolveStep, kFixedCameraStep, false);
    // 15. The loading indicator last in "Render Step".
    m_spPreLoadClick = new TQPreLoadRenderClick();
    // Appended behind Click0, so the indicator is drawn over the scene and not under it.
    m_spRecord->GetRenderStep()->AppendRenderClick(m_spPreLoadClick);
    m_spPreLoadClick->SetActive(!m_preLoadFinished);
    // The light service appended its shadow step when the record came, which
    // would draw this frame's shadow maps after the scenes that read them:
    // it goes first, before any step draws a venue or the highway.
    MoveStepToFront(LightService::kShadowStepName);
    // 16. The highway's glow and fades around the post effects' step, and
    // the lyrics line (its steps come with a song's vocals).
    m_effectsHost = std::make_unique<TQFrameEffectsHost>(*this);
    if (m_spPostEffectsStep)
        m_objectsEffects = std::make_unique<TQObjectsSpecialEffects>(Sequence(), m_effectsHost.get());
    m_lyrics = std::make_unique<TQLyricsRenderer>(Sequence(), m_effectsHost.get());
    // The phrase banner, before the Flash UI's overlay step.
    m_banner = std::make_unique<TQBannerRenderer>(Sequence());
    m_banner->Setup();
    // 17. The squeeze into 16:9 once every step has drawn.
    AddDisplayRatioAdjuster();
}

void TQRenderFrame::AddDisplayRatioAdjuster() {
    KyRenderFrame* sequence = Sequence();
    if (sequence == nullptr) return;
    m_spAdjuster = new TQDisplayRatioAdjuster();
    if (!m_spAdjuster) return;
    m_spAdjuster->Init();
    // The sequence gets the static callback and a bare pointer as its argument; m_spAdjuster is
    // what keeps the object alive, and the destructor takes the callback away again.
    sequence->SetPostProcessingCallback(&TQDisplayRatioAdjuster::PostCallback, m_spAdjuster.Get());
}

void TQRenderFrame::MoveStepToFront(const char* name) {
    KyRenderFrame* sequence = Sequence();
    // The sequence is rebuilt with this step in front and the others in their old order: (Text,
    // Background, ShadowStep, Render) becomes (ShadowStep, Text, Background, Render). The
    // references held here and in order carry the steps over RemoveAll.
    KyPointer<KyRenderStep> step = FindStep(name);
    if (sequence == nullptr || !step) return;
    KyTCountedList<KyRenderStep>& steps = sequence->GetRenderSteps();
    std::vector<KyPointer<KyRenderStep>> order{step};
    for (uint32_t i = 0; i < steps.GetCount(); ++i)
        if (steps.GetAt(i) != step.Get()) order.push_back(steps.GetAt(i));
    steps.RemoveAll();
    for (const KyPointer<KyRenderStep>& entry : order) steps.Append(entry);
}

std::vector<const char*> TQRenderFrame::GetStepNames() const {
    std::vector<const char*> names;
    KyRenderFrame* sequence = Sequence();
    if (sequence == nullptr) return names;
    KyTCountedList<KyRenderStep>& steps = sequence->GetRenderSteps();
    // The texts are not copied here: the pointers come straight from the steps' names, so read
    // them while the sequence is unchanged.
    for (uint32_t i = 0; i < steps.GetCount(); ++i) names.push_back(steps.GetAt(i)->GetName().GetText());
    return names;
}

// ---- Scenes --------------------------------------------------------------

void TQRenderFrame::Attach(Ky3DRenderView* view, KyAVObject* root) {
    if (view == nullptr || root == nullptr) return;
    view->AppendScene(root);
    if (view == m_spBack || view == m_spBackPCB) g_depthListDirty = true;
}

void TQRenderFrame::Detach(Ky3DRenderView* view, KyAVObject* root) {
    if (view == nullptr || root == nullptr) return;
    view->RemoveScene(root);
    if (view == m_spBack || view == m_spBackPCB) g_depthListDirty = true;
}

bool TQRenderFrame::ViewsOfLayer(tun::EntityID entity, std::vector<Ky3DRenderView*>& views) const {
    uint32_t layer = 0;
    // False and an empty list mean different things. False says that no layer is known, and the
    // callers fall back to a fixed set of views. True with no views is the hidden layer: the
    // entity is attached nowhere.
    if (m_pkRecords == nullptr || !m_pkRecords->FindRenderLayer(entity, layer)) return false;
    switch (layer) {
    case kTQLayerMain: views.push_back(m_spView); break;
    case kTQLayerPostUI: views.push_back(m_spPostUI); break;
    case kTQLayerFixedCamera: views.push_back(m_spFixed); break;
    case kTQLayerFixedCameraPostUI: views.push_back(m_spFixedPostUI); break;
    case kTQLayerBackPCB: views.push_back(m_spBackPCB); break;
    case kTQLayerUpper: views.push_back(m_spUpper); break;
    case kTQLayerLower: views.push_back(m_spLower); break;
    case kTQLayerHidden: break;
    // A layer value without a case of its own counts as background and goes to Back.
    default: views.push_back(m_spBack); break;
    }
    return true;
}

void TQRenderFrame::AddEntitySceneRoot(tun::EntityID entity, KyAVObject* root) {
    std::vector<Ky3DRenderView*> views;
    // Without a layer the root goes to Back and to the three foreground views. Click0 is off in
    // split screen and Click1 and Click2 are off outside it, so the entity shows in either mode.
    if (!ViewsOfLayer(entity, views)) views = {m_spBack, m_spView, m_spUpper, m_spLower};
    for (Ky3DRenderView* view : views) Attach(view, root);
}

void TQRenderFrame::RemoveEntitySceneRoot(tun::EntityID entity, KyAVObject* root) {
    std::vector<Ky3DRenderView*> views;
    // The layer is asked for again at removal, not remembered from the attach. An entity that
    // changes layer has to be removed while the old layer is still recorded, or its root stays in
    // the old view. Without a record BackPCB is tried too, although the fallback of
    // AddEntitySceneRoot leaves it out.
    if (!ViewsOfLayer(entity, views)) views = {m_spBack, m_spBackPCB, m_spView, m_spUpper, m_spLower};
    for (Ky3DRenderView* view : views) Detach(view, root);
}

void TQRenderFrame::AddHandleSceneRoot(uint32_t, KyAVObject* root, bool foreground, bool upper,
                                       bool lower) {
    if (!foreground) {
        Attach(m_spBack, root);
        return;
    }
    // Upper and Lower come on top of the main view, not instead of it: Click0 shows the one,
    // Click1 and Click2 the others.
    Attach(m_spView, root);
    if (upper) Attach(m_spUpper, root);
    if (lower) Attach(m_spLower, root);
}

void TQRenderFrame::AddHandleSceneRootPlain(uint32_t, KyAVObject* root) { Attach(m_spBack, root); }

void TQRenderFrame::RemoveHandleSceneRoot(uint32_t, KyAVObject* root) {
    // Nothing notes which views a handle's root went to, so the removal runs over all five. As
    // Back and BackPCB are among them, any non-null root marks the depth list dirty.
    for (Ky3DRenderView* view : {m_spBack.Get(), m_spBackPCB.Get(), m_spView.Get(), m_spUpper.Get(),
                                 m_spLower.Get()})
        Detach(view, root);
}

// ---- Cameras -------------------------------------------------------------

void TQRenderFrame::SetPlayerCamera(int32_t player, tun::EntityID camera) {
    if (player == 1) m_player1Camera = camera;
    else if (player == 2) m_player2Camera = camera;
}

tun::EntityID TQRenderFrame::GetPlayerCamera(int32_t player) const {
    return player == 1 ? m_player1Camera : player == 2 ? m_player2Camera : tun::kInvalidEntityID;
}

bool TQRenderFrame::HasBackgroundPicture() const {
    return m_backgroundCamera != tun::kInvalidEntityID || m_spPostEffectsStep.Get() != nullptr;
}

void TQRenderFrame::SetCameraBackground(tun::EntityID camera) {
    m_backgroundCamera = camera;
    // The post effects' picture lies under the foreground whether or not a
    // background camera films the venue: the chain reads what the
    // background click drew into the scene target, so without a background
    // camera that click draws Back through the main camera, and a colour
    // clear of Click0 or Click2 would wipe the chain's output. The scene
    // target is no back buffer that a frame starts on cleared: the
    // background click clears it, camera or not, or last frames' pixels
    // (and depths, which hide what is drawn again at the same depth) show
    // wherever the venue draws nothing.
    const bool under = HasBackgroundPicture();
    // Follows the same test as the background click's activity below, so that either the
    // background supplies the colours or Click0 and Click2 clear them.
    SetColourClear(m_spClick0, !under);
    SetColourClear(m_spClick1, false);
    SetColourClear(m_spClick2, !under);
    m_spBackgroundClick->SetActive(under);
    // Without post effects, a background filmed by a camera is the frame's
    // first draw into the back buffer, and nothing after it clears colour:
    // it starts from a cleared target, or a background that does not cover
    // the picture (a minigame's sky) keeps last frames' pixels under
    // whatever changes over it, and against the last frame's depth the stage
    // fails its test and what blends over it piles up.
    if (m_spPostEffectsStep.Get() != nullptr || camera != tun::kInvalidEntityID)
        m_spBackgroundClick->SetClearMode(KyRenderer::kClearAll);
}

void TQRenderFrame::SwitchSplitScreenEffect(bool on) {
    // Only the manager of this frame's chain; without post effects there
    // is nothing to switch.
    PostEffectManager* manager = PostEffectManager::Get();
    if (manager == nullptr || !m_spPostEffectsStep || manager->GetStep() != m_spPostEffectsStep.Get()) return;
    if (PostEffect* effect = manager->GetEffect(PostEffectManager::kSplitScreen)) effect->SetEnabled(on);
}

void TQRenderFrame::SetDepthScissor(const KyRect& rect) {
    // Only the depth pass of this frame's chain; without the depth effect
    // there is none.
    PostEffectTargets* targets = PostEffectTargets::Get();
    // The targets are process-wide, so their presence alone says nothing about this frame;
    // m_spDepthStep is set just when this frame made the depth pass.
    if (targets == nullptr || !m_spDepthStep) return;
    if (KyViewRenderClick* depth = targets->GetDepthClick()) depth->SetScissorRect(rect);
}

void TQRenderFrame::EnterSplitScreen() {
    m_split = true;
    UpdateCameras();
    m_spClick0->SetActive(false);
    m_spClick1->SetActive(true);
    m_spClick2->SetActive(true);
    if (HasBackgroundPicture()) {
        m_spBackgroundClick->SetActive(true);
        m_spBackgroundClick->SetViewport(kFull);
        // The band from 0.25 to 0.75 is the middle half of the screen's height and straddles the
        // border between the two players at 0.5.
        m_spBackgroundClick->SetScissorRect(kMiddleBand);
        SetDepthScissor(kBottomHalf);
        SwitchSplitScreenEffect(true);
    } else {
        m_spBackgroundClick->SetActive(false);
    }
}

void TQRenderFrame::LeaveSplitScreen() {
    m_split = false;
    m_spClick0->SetActive(true);
    m_spClick1->SetActive(false);
    m_spClick2->SetActive(false);
    if (HasBackgroundPicture()) {
        m_spBackgroundClick->SetActive(true);
        m_spBackgroundClick->SetScissorRect(kFull);
        SetDepthScissor(kFull);
        SwitchSplitScreenEffect(false);
    } else {
        m_spBackgroundClick->SetActive(false);
    }
}

void TQRenderFrame::UpdateCameras() {
    tov::ServiceManager* manager = m_pkRenderService->GetManager();
    auto* cameras = manager != nullptr
                        ? dynamic_cast<CameraService*>(manager->GetSystemService(CameraService::kClassID))
                        : nullptr;
    if (cameras == nullptr || !m_spRecord) return;
    cameras->RefreshSceneCamera(m_player1Camera, m_spRecord);
    cameras->RefreshSceneCamera(m_player2Camera, m_spRecord);
    if (m_backgroundCamera != tun::kInvalidEntityID)
        cameras->RefreshSceneCamera(m_backgroundCamera, m_spRecord);
    // With one entity as both main and background camera the refresh above has already covered it,
    // so it is not done twice.
    if (m_mainCamera != tun::kInvalidEntityID && m_mainCamera != m_backgroundCamera)
        cameras->RefreshSceneCamera(m_mainCamera, m_spRecord);
}

KyCamera* TQRenderFrame::SceneCameraOf(tun::EntityID entity) const {
    if (entity == tun::kInvalidEntityID) return nullptr;
    tov::ServiceManager* manager = m_pkRenderService->GetManager();
    auto* cameras = manager != nullptr
                        ? dynamic_cast<CameraService*>(manager->GetSystemService(CameraService::kClassID))
                        : nullptr;
    if (cameras == nullptr) return nullptr;
    CameraService::CameraDataPointer record = cameras->FindCameraData(entity);
    return record != nullptr ? record->GetCamera() : nullptr;
}

// No minigame camera exists yet: the entity's own scene camera.
KyCamera* TQRenderFrame::FixedCameraOf(tun::EntityID entity) const { return SceneCameraOf(entity); }

void TQRenderFrame::AimClick(KyViewRenderClick* click, KyCamera* recordCamera) {
    // The record's camera and viewport are the starting values, and each branch replaces what it
    // can. A camera that is not found therefore leaves the click on the record's camera. In split
    // screen Click0 matches no branch and keeps both values.
    KyCamera* camera = recordCamera;
    KyRect viewport = recordCamera->GetViewPort();
    const bool background = m_backgroundCamera != tun::kInvalidEntityID;
    if (click == m_spBackgroundClick || click == m_spPostUIClick) {
        if (background) {
            viewport = kFull;
            if (KyCamera* found = SceneCameraOf(m_backgroundCamera)) camera = found;
        }
    } else if (click == m_spFixedClick || click == m_spFixedPostUIClick) {
        if (background)
            if (KyCamera* found = FixedCameraOf(m_backgroundCamera)) camera = found;
    } else if (m_split) {
        if (click == m_spClick1 || click == m_spClick2) {
            const bool first = click == m_spClick1;
            const KyRect& half = first ? kTopHalf : kBottomHalf;
            viewport = kFull;
            if (KyCamera* found = SceneCameraOf(first ? m_player1Camera : m_player2Camera)) {
                // The half is set through the frustum's further rectangle and the scissor, while
                // the viewport stays full. The order is left, right, top, bottom, so Click2 gets
                // 0, 1, 0.5, 0. The frustum is a local copy and takes effect through
                // SetViewFrustum.
                KyFrustum frustum = found->GetViewFrustum();
                frustum.m_afFurther[0] = half.m_left;
                frustum.m_afFurther[1] = half.m_right;
                frustum.m_afFurther[2] = half.m_top;
                frustum.m_afFurther[3] = half.m_bottom;
                found->SetViewFrustum(frustum);
                camera = found;
            }
            // Outside the camera test on purpose of the split: even a player without a known
            // camera draws into their own half and not over the other's.
            click->SetScissorRect(half);
        }
    } else {
        viewport = kFull;
        if (KyCamera* found = SceneCameraOf(m_mainCamera)) camera = found;
    }
    camera->SetViewPort(viewport);
    click->SetViewport(viewport);
    KyTCountedList<KyRenderView>& views = click->GetRenderViews();
    for (uint32_t v = 0; v < views.GetCount(); ++v) {
        KyRenderView* view = views.GetAt(v);
        // A click may hold views of other kinds; the type is checked before the cast, and those
        // views keep their camera.
        if (view->GetRTTI()->IsKindOf(&Ky3DRenderView::ms_RTTI))
            static_cast<Ky3DRenderView*>(view)->SetCamera(camera);
    }
}

void TQRenderFrame::AimClicks(KyCamera* recordCamera) {
    for (const char* name : {kRenderStep, kBackgroundStep, kFixedCameraStep, kPostUIStep,
                             kFixedCameraPostUIStep}) {
        KyRenderStep* step = NameIs(m_spRecord->GetRenderStep()->GetName(), name)
                                 ? m_spRecord->GetRenderStep()
                                 : FindStep(name);
        // Steps that are missing or hold no clicks are passed over, so the loop also works on a
        // sequence that is not complete.
        if (step == nullptr || !step->GetRTTI()->IsKindOf(&KyClickRenderStep::ms_RTTI)) continue;
        KyRenderClickList& clicks = static_cast<KyClickRenderStep*>(step)->GetRenderClicks();
        for (uint32_t c = 0; c < clicks.GetCount(); ++c) {
            KyRenderClick* click = clicks.GetAt(c);
            if (click->GetRTTI()->IsKindOf(&KyViewRenderClick::ms_RTTI))
                AimClick(static_cast<KyViewRenderClick*>(click), recordCamera);
        }
    }
}

// ---- Other operations ----------------------------------------------------

void TQRenderFrame::EnableObjectsSpecialEffectApply() {
    m_spClick0->SetActive(true);
    if (KyRenderStep* step = FindStep(kObjectsEffectApplyStep)) step->SetActive(true);
}

void TQRenderFrame::SetBackgroundHookOff() {
    if (FindStep(kBackgroundStep) == nullptr) return;
    if (TQRenderListHook* hook = m_spBackgroundProcessor->GetHook())
        hook->SetMode(TQRenderListHook::kOff);
}

void TQRenderFrame::SetBackgroundHookOn(bool gameRootAllows) {
    if (!gameRootAllows || FindStep(kBackgroundStep) == nullptr) return;
    if (TQRenderListHook* hook = m_spBackgroundProcessor->GetHook())
        hook->SetMode(TQRenderListHook::kNotify);
}

void TQRenderFrame::SetPreLoadFinished(bool finished) {
    // The click is switched off on the change from false to true. Passing false later just resets
    // the flag. If the click is not built yet, the flag is still kept and Build reads it when it
    // creates the indicator.
    if (finished && !m_preLoadFinished && m_spPreLoadClick) m_spPreLoadClick->SetActive(false);
    m_preLoadFinished = finished;
}

// ---- Drawing -------------------------------------------------------------

PostEffectsStep* TQRenderFrame::GetPostEffectsStep() const {
    // The member has the base type, but AddPostEffectsStep is the one place that fills it, with a
    // PostEffectsStep, so the static cast holds.
    return static_cast<PostEffectsStep*>(m_spPostEffectsStep.Get());
}

void TQRenderFrame::AddPostEffectsStep(KyRenderTargetGroup* mainOutput) {
    PostEffectManager* manager = PostEffectManager::Get();
    if (manager == nullptr) return;
    const bool depthEffect = manager->ReadBool(kDepthEffectSetting, true);
    // On failure m_spPostEffectsStep stays null, and the rest of the frame treats that as having
    // no post effects: HasBackgroundPicture, the split-screen switch and the objects' effects all
    // test it.
    if (!PostEffectTargets::Create(depthEffect, nullptr)) return;
    PostEffectTargets* targets = PostEffectTargets::Get();
    KyPointer<PostEffectsStep> step = new PostEffectsStep(targets);
    step->SetActive(true);
    step->SetPreProcessingCallback(&PostEffectTargets::ResolveMultisample, targets);
    step->SetOutputRenderTargetGroup(mainOutput);
    m_spPostEffectsStep = step.Get();
    manager->SetStep(step);
    InsertStep(step, kBackgroundStep, true);
    // The background now draws into the scene target, so nothing of it reaches the main output
    // until the post-effects step, placed right behind it, has run.
    m_spBackgroundStep->SetOutputRenderTargetGroup(targets->GetGroup(post_effect_ids::kScene));
    // Build creates these processors before it calls this method. One made later would not record
    // its glow and distortion objects.
    for (KyShaderSortDirectionProcessor* processor :
         {m_spProcessor0.Get(), m_spProcessor1.Get(), m_spProcessor2.Get(), m_spBackgroundProcessor.Get()})
        if (processor != nullptr) processor->SetEffectPasses(&targets->GetEffectPasses());
    if (!depthEffect) return;
    m_spDepthStep = targets->CreateDepthStep(m_spBackgroundStep);
    if (m_spDepthStep) InsertStep(m_spDepthStep, kBackgroundStep, false);
}

bool TQRenderFrame::Draw(float time) {
    // Last frame's glow and distortion objects go before anything is
    // sorted again, or they would pile up frame after frame.
    if (PostEffectTargets* targets = PostEffectTargets::Get()) {
        targets->GetEffectPasses().Clear();
        if (g_depthListDirty) targets->RebuildDepthViews(m_spBackgroundStep);
    }
    g_depthListDirty = false;
    // An on-demand frame without a request ends here, after the old effect passes were emptied and
    // the depth views rebuilt, so neither is left over for the next call.
    if (m_bDrawOnlyOnRequest && !m_bRedrawRequested) return false;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || renderer->GetFrameState() != KyRenderer::kFrameIdle) return false;
    if (!renderer->BeginFrame()) return false;
    UpdateCameras();
    // Lowered once BeginFrame has succeeded: a request survives the early returns above and is
    // served by a later call.
    m_bRedrawRequested = false;
    if (m_spRecord && m_spRecord->GetCamera() != nullptr) {
        KyCamera* camera = m_spRecord->GetCamera();
        // The record's camera is brought up to date first, since the shadow manager and AimClicks
        // both take it from here, and AimClicks must have set each click's camera before the
        // record draws.
        camera->Update(time, true);
        if (KyShadowManager* shadows = KyShadowManager::Get()) shadows->SetSceneCamera(camera);
        AimClicks(camera);
        m_spRecord->Draw(time);
    }
    // Runs with or without a record camera, so each successful BeginFrame gets its EndFrame. The
    // result is that of DisplayFrame.
    renderer->EndFrame();
    return renderer->DisplayFrame();
}
