// TQRenderFrame: the game's one render context. It owns the game's views
// (where entity scenes are attached by render layer), the clicks that draw
// them and the steps that hold the clicks, and splices those steps into the
// main window's sequence around the steps of the Flash overlay:
//
//   "Text Step" (world texts), "DepthStep" (with post effects and the
//   depth effect), "Background Step" (BackPCB then Back), "Objects Special
//   Effect Render" (with post effects), "PostEffectsStep" (with post
//   effects), "Draw Resolve MSAA Step", "Fixed Camera Step", "Objects
//   Special Effect Apply" (with post effects), "Render Step" (Click2,
//   Click1, Click0, "PreLoading click"), "GFx Overlay Movie Step",
//   "Fixed Camera Post UI Step", "post GFx Step".
//
// The light service's "ShadowStep", which it appends to every click as the
// click comes, is moved ahead of them all: the shadow maps of a frame are
// drawn before the scenes that read them.
//
// Each frame every view click of the record's five steps gets a camera and
// a viewport: the background and post-UI clicks the background camera's,
// the fixed-camera clicks the background entity's camera, Click1 and Click2
// the players' halves in split screen, every other click the main camera
// (or the record's camera while none is set or found). A camera id whose
// entity the camera service does not know keeps the record's camera.
//
// With the post-effect manager present (the service exists when
// "PostEffect.PostEffect" is true) the background draws into the scene target
// and "PostEffectsStep" turns it into the main output, which lies under the
// foreground with or without a background camera; every sort processor
// records its glow and distortion objects into the targets' effect-pass
// records, which each Draw empties first.
//
// Attaching to or detaching from Back or BackPCB marks the depth list dirty
// (a process-wide flag that the next Draw clears, listing the depth pass's
// views again).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "game/presentation/render/PreLoadRenderClick.h"
#include "game/presentation/render/ShaderSortDirectionProcessor.h"
#include "runtime/tiv/render/RenderContext.h"
#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"

class KyCamera;
class KyDefaultClickRenderStep;
class PostEffectsStep;
class TQDisplayRatioAdjuster;
class TQFrameEffectsHost;
class TQBannerRenderer;
class TQLyricsRenderer;
class TQObjectsSpecialEffects;

// The session's per-entity scene records, as the frame asks them: the
// entity's layer (override when non-zero, else base); false without a
// record.
class ITQSceneRecords {
public:
    virtual ~ITQSceneRecords() = default;
    virtual bool FindRenderLayer(tun::EntityID entity, uint32_t& layer) const = 0;
};

// "TextClick": runs the world texts' draw, which prepares their quads
// before the views collect their geometry.
class KyWorldTextRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }
    void Perform(uint32_t) override {
        if (m_draw) m_draw();
    }
    void SetDraw(std::function<void()> draw) { m_draw = std::move(draw); }

private:
    std::function<void()> m_draw;
};

// Loads "PostEffectBloom4" and draws nothing: drawing it binds the main
// output again after the steps that drew elsewhere.
class TQDrawResolveMSAABufferRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    TQDrawResolveMSAABufferRenderClick();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }
    void Perform(uint32_t) override {}
    KyMaterial* GetMaterial() const { return m_spMaterial; }

private:
    KyPointer<KyMaterial> m_spMaterial;
};

class TQRenderFrame : public RenderContext {
public:
    static constexpr const char* kTextStep = "Text Step";
    static constexpr const char* kBackgroundStep = "Background Step";
    static constexpr const char* kResolveStep = "Draw Resolve MSAA Step";
    static constexpr const char* kFixedCameraStep = "Fixed Camera Step";
    static constexpr const char* kRenderStep = "Render Step";
    static constexpr const char* kOverlayStep = "GFx Overlay Movie Step";
    static constexpr const char* kFixedCameraPostUIStep = "Fixed Camera Post UI Step";
    static constexpr const char* kPostUIStep = "post GFx Step";
    static constexpr const char* kObjectsEffectApplyStep = "Objects Special Effect Apply";
    static constexpr const char* kPostEffectsStep = "PostEffectsStep";
    static constexpr const char* kDepthStep = "DepthStep";
    static constexpr const char* kDepthEffectSetting = "PostEffect.DepthEffect";
    // The game root's Boolean that lets the background hook on (true when
    // absent).
    static constexpr uint32_t kBackgroundHookProperty = 0xaf53a7e0;

    // Rectangles (left, right, top, bottom; top 1).
    static constexpr KyRect kFull{0.0f, 1.0f, 1.0f, 0.0f};     // R0, R1, R2
    static constexpr KyRect kTopHalf{0.0f, 1.0f, 1.0f, 0.5f};  // R5
    static constexpr KyRect kBottomHalf{0.0f, 1.0f, 0.5f, 0.0f};  // R6
    static constexpr KyRect kMiddleBand{0.0f, 1.0f, 0.75f, 0.25f};  // R9

    // Registers the frame with the service, takes the main window's click
    // (made when no context holds one) as its record and builds. Null
    // without a service or when no click can be made. The records may be
    // null: then no entity has a layer.
    static KyPointer<TQRenderFrame> Create(RenderService* service, const ITQSceneRecords* records);
    ~TQRenderFrame() override;

    bool Draw(float time) override;
    void AddEntitySceneRoot(tun::EntityID entity, KyAVObject* root) override;
    void RemoveEntitySceneRoot(tun::EntityID entity, KyAVObject* root) override;
    // AddScene: foreground to the main view (and Upper, Lower as asked),
    // else to Back.
    void AddHandleSceneRoot(uint32_t handle, KyAVObject* root, bool foreground, bool upper,
                            bool lower) override;
    // AddBackgroundScene.
    void AddHandleSceneRootPlain(uint32_t handle, KyAVObject* root) override;
    // RemoveScene: from Back, BackPCB, main, Upper and Lower.
    void RemoveHandleSceneRoot(uint32_t handle, KyAVObject* root) override;

    // Player 1 or 2; other players are ignored.
    void SetPlayerCamera(int32_t player, tun::EntityID camera);
    void SetMainCamera(tun::EntityID camera) { m_mainCamera = camera; }
    // A valid id puts the background under the foreground: Click0-2 stop
    // clearing colour and the background click draws. The invalid id: Click0
    // and Click2 clear colour, Click1 does not (Click2 draws first and clears
    // the whole target in split screen), the background click is off. With
    // the post effects the chain's picture is always under the foreground:
    // without a background camera the background click still draws (through
    // the main camera, clearing the scene target first) and no click clears
    // colour.
    void SetCameraBackground(tun::EntityID camera);
    tun::EntityID GetCameraBackground() const { return m_backgroundCamera; }
    tun::EntityID GetMainCamera() const { return m_mainCamera; }
    tun::EntityID GetPlayerCamera(int32_t player) const;
    // Split screen: Click1 and Click2 draw the halves in place of Click0;
    // with a background picture the background click draws the middle band
    // (kMiddleBand), the depth pass the bottom half and the post effects'
    // split-screen effect is on. Leaving gives the background and the depth
    // pass the full screen again and switches the effect off.
    void EnterSplitScreen();
    void LeaveSplitScreen();
    bool IsSplitScreen() const { return m_split; }
    // Refreshes the cameras of the set ids for the record.
    void UpdateCameras();

    void EnableObjectsSpecialEffectApply();
    void SetBackgroundHookOff();
    // Only when the game root allows it (its Boolean 0xaf53a7e0).
    void SetBackgroundHookOn(bool gameRootAllows);

    // True while set the first time deactivates the loading indicator; it
    // never comes back.
    void SetPreLoadFinished(bool finished);
    bool GetPreLoadFinished() const { return m_preLoadFinished; }

    // The records routed by from now on (null: no entity has a layer).
    void SetSceneRecords(const ITQSceneRecords* records) { m_pkRecords = records; }
    // The world texts' draw of the text click.
    void SetWorldTextDraw(std::function<void()> draw) { m_spTextClick->SetDraw(std::move(draw)); }

    static bool IsDepthListDirty();
    static void SetDepthListDirty(bool dirty);

    // ---- Parts, for the session and tests.
    SceneGraphClick* GetRecord() const { return m_spRecord; }
    Ky3DRenderView* GetMainView() const { return m_spView; }
    Ky3DRenderView* GetBackView() const { return m_spBack; }
    Ky3DRenderView* GetBackPCBView() const { return m_spBackPCB; }
    Ky3DRenderView* GetUpperView() const { return m_spUpper; }
    Ky3DRenderView* GetLowerView() const { return m_spLower; }
    Ky3DRenderView* GetPostUIView() const { return m_spPostUI; }
    Ky3DRenderView* GetFixedCameraView() const { return m_spFixed; }
    Ky3DRenderView* GetFixedCameraPostUIView() const { return m_spFixedPostUI; }
    KyViewRenderClick* GetClick0() const { return m_spClick0; }
    KyViewRenderClick* GetClick1() const { return m_spClick1; }
    KyViewRenderClick* GetClick2() const { return m_spClick2; }
    KyViewRenderClick* GetBackgroundClick() const { return m_spBackgroundClick; }
    KyViewRenderClick* GetPostUIClick() const { return m_spPostUIClick; }
    KyViewRenderClick* GetFixedCameraClick() const { return m_spFixedClick; }
    KyViewRenderClick* GetFixedCameraPostUIClick() const { return m_spFixedPostUIClick; }
    TQPreLoadRenderClick* GetPreLoadClick() const { return m_spPreLoadClick; }
    KyShaderSortDirectionProcessor* GetBackgroundProcessor() const { return m_spBackgroundProcessor; }
    // Null without post effects.
    PostEffectsStep* GetPostEffectsStep() const;
    KyRenderStep* GetDepthStep() const { return m_spDepthStep; }
    // The frame's squeeze into 16:9 (its post-callback); null when it could
    // not be made.
    TQDisplayRatioAdjuster* GetDisplayRatioAdjuster() const { return m_spAdjuster.Get(); }
    // The highway's glow and fades (with post effects; null without) and
    // the lyrics line, and the host the session fills their hooks of.
    TQObjectsSpecialEffects* GetObjectsSpecialEffects() const { return m_objectsEffects.get(); }
    TQLyricsRenderer* GetLyrics() const { return m_lyrics.get(); }
    TQBannerRenderer* GetBanner() const { return m_banner.get(); }
    TQFrameEffectsHost* GetEffectsHost() const { return m_effectsHost.get(); }
    // The names of the record's sequence, in order.
    std::vector<const char*> GetStepNames() const;

private:
    TQRenderFrame(RenderService* service, const ITQSceneRecords* records);
    bool Attach(SceneGraphClick* record);
    void Build();
    // The post-effects step after "Background Step" and, with the depth
    // effect, the depth step before it; nothing without the manager or
    // when the targets cannot be made.
    void AddPostEffectsStep(KyRenderTargetGroup* mainOutput);
    Ky3DRenderView* NewView(const char* name);
    KyViewRenderClick* NewClick(const char* name, const KyRect& viewport, uint32_t clearMode,
                                KyShaderSortDirectionProcessor* processor);
    KyDefaultClickRenderStep* NewStep(const char* name, KyRenderClick* click);
    KyRenderFrame* Sequence() const;
    void InsertStep(KyRenderStep* step, const char* neighbour, bool after);
    // The named step first in the sequence; nothing when it is missing.
    void MoveStepToFront(const char* name);
    KyRenderStep* FindStep(const char* name) const;
    // The routing of an entity's layer: the views, in order; false when the
    // entity has no layer.
    bool ViewsOfLayer(tun::EntityID entity, std::vector<Ky3DRenderView*>& views) const;
    void Attach(Ky3DRenderView* view, KyAVObject* root);
    void Detach(Ky3DRenderView* view, KyAVObject* root);
    // The scene camera of a camera entity, or null.
    KyCamera* SceneCameraOf(tun::EntityID entity) const;
    // A background camera is set, or the post effects draw the venue.
    bool HasBackgroundPicture() const;
    KyCamera* FixedCameraOf(tun::EntityID entity) const;
    void AimClicks(KyCamera* recordCamera);
    void AddDisplayRatioAdjuster();
    // The post effects' split-screen pass, with the split.
    void SwitchSplitScreenEffect(bool on);
    // The scissor of the post effects' depth pass (bottom half in split
    // screen, else the full screen); nothing without the depth step.
    void SetDepthScissor(const KyRect& rect);
    void AimClick(KyViewRenderClick* click, KyCamera* recordCamera);

    const ITQSceneRecords* m_pkRecords;  // not owned
    bool m_split = false;
    KyPointer<Ky3DRenderView> m_spBackPCB, m_spBack, m_spUpper, m_spLower, m_spPostUI;
    KyPointer<Ky3DRenderView> m_spFixed, m_spFixedPostUI;
    KyPointer<KyViewRenderClick> m_spClick0, m_spClick1, m_spClick2;
    KyPointer<KyWorldTextRenderClick> m_spTextClick;
    KyPointer<KyViewRenderClick> m_spBackgroundClick, m_spPostUIClick;
    KyPointer<KyViewRenderClick> m_spFixedClick, m_spFixedPostUIClick;
    KyPointer<TQPreLoadRenderClick> m_spPreLoadClick;
    KyPointer<KyRenderStep> m_spBackgroundStep, m_spPostUIStep, m_spFixedStep, m_spFixedPostUIStep;
    KyPointer<KyRenderStep> m_spTextStep, m_spResolveStep;
    KyPointer<KyRenderStep> m_spPostEffectsStep, m_spDepthStep;
    KyPointer<KyShaderSortDirectionProcessor> m_spProcessor0, m_spProcessor1, m_spProcessor2;
    KyPointer<KyShaderSortDirectionProcessor> m_spBackgroundProcessor;
    KyPointer<SceneGraphClick> m_spRecord;
    tun::EntityID m_player1Camera = tun::kInvalidEntityID;
    tun::EntityID m_player2Camera = tun::kInvalidEntityID;
    tun::EntityID m_backgroundCamera = tun::kInvalidEntityID;
    tun::EntityID m_mainCamera = tun::kInvalidEntityID;
    bool m_preLoadFinished = false;
    tov::SmartPointer<TQDisplayRatioAdjuster> m_spAdjuster;
    std::unique_ptr<TQFrameEffectsHost> m_effectsHost;
    std::unique_ptr<TQObjectsSpecialEffects> m_objectsEffects;
    std::unique_ptr<TQLyricsRenderer> m_lyrics;
    std::unique_ptr<TQBannerRenderer> m_banner;
};
