// PostEffectTargets: the off-screen pictures of the post effects. One
// registry a process of render-target textures and their groups by 32-bit
// id, the full-screen quad every effect pass draws, the scene and depth
// targets the venue draws into, the multisample resolve of those, their
// remaking after a device reset, and the depth pass ("DepthStep" with
// PostEffectDepthListProcessor) that writes the venue's depth for the
// depth-based effects.
//
// Sizes: W x H is the default group's; derived targets are W and H shifted
// right (at least 1 x 1, so a tiny window still has every target).
//
// Main (drawing) thread only.
#pragma once

#include <cstdint>
#include <map>

#include "engine/main/materials/KyMaterialSwapProcessor.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "game/presentation/render/ShaderSortDirectionProcessor.h"

class KyAlphaProperty;
class KyDefaultClickRenderStep;
class KyMaterialInstance;
class KyMeshScreenElements;
class KyRenderer;
class KyRenderStep;
class KyTexturingProperty;
class KyZBufferProperty;
namespace tov {
class ServiceManager;
}

namespace post_effect_ids {
constexpr uint32_t kPingPongA = 0xECFE0000;  // its texture is the scene texture
constexpr uint32_t kPingPongB = 0xECFE0001;
constexpr uint32_t kScene = 0xECFE0002;  // the venue's group, texture of A
constexpr uint32_t kDepth = 0xECFE0003;
constexpr uint32_t kQuarterA = 0xECFE0012;
constexpr uint32_t kQuarterB = 0xECFE0013;
constexpr uint32_t kEighthA = 0xECFE0014;
constexpr uint32_t kEighthB = 0xECFE0015;
constexpr uint32_t kObjectsHalf = 0xECFE0016;
constexpr uint32_t kObjectsQuarter = 0xECFE0017;
constexpr uint32_t kGlow = 0xECFE0018;
constexpr uint32_t kGlowHalf = 0xECFE0019;
constexpr uint32_t kStripA = 0xECFE001A;
constexpr uint32_t kStripB = 0xECFE001B;
// The objects special effects' peg glow: blurred (full size) and its work
// target (half size); nothing else draws into them.
constexpr uint32_t kPegGlow = 0xECFE001C;
constexpr uint32_t kPegGlowWork = 0xECFE001D;
}  // namespace post_effect_ids

// Draws a view's depth with "Depth_RT_Only_Pass": only opaque objects that
// write depth (crowd cards without depth writing or blending), and crowd
// meshes only while the visual quality allows crowd depth.
class PostEffectDepthListProcessor : public KyMaterialSwapProcessor {
public:
    static const KyRTTI ms_RTTI;
    // The class name a crowd mesh answers.
    static constexpr const char* kCrowdMeshClass = "TQCrowdMesh";

    PostEffectDepthListProcessor(KyMaterial* material, uint32_t materialExtraData, bool onlyDepthWriters,
                                 bool forceDepthWrite);
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    void BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) override;

    bool GetOnlyDepthWriters() const { return m_bOnlyDepthWriters; }
    bool GetForceDepthWrite() const { return m_bForceDepthWrite; }

    // What the list's rules keep of an object, and how it draws; for tests.
    struct Decision {
        bool draw = false;
        bool depthWriteOff = false;  // a crowd mesh, or force-depth-write off
        bool depthWriteOn = false;   // force-depth-write
        bool blendingOff = false;    // a blended crowd mesh
    };
    Decision Decide(KyRenderObject* object) const;

private:
    // With the object's class (a crowd mesh or not) and its depth and alpha
    // properties already looked up.
    Decision Decide(bool crowd, const KyZBufferProperty* depth, const KyAlphaProperty* alpha) const;
    // Draws the object at once with the depth material active, its former
    // active material made active again after.
    void DrawWithDepthMaterial(KyRenderObject* object, KyRenderer* renderer);

    bool m_bOnlyDepthWriters;
    bool m_bForceDepthWrite;
};

// What the targets need of the device layer, which the presentation does
// not reach itself: the session installs the Direct3D 9 renderer's form.
// Without one there are no reset notifications, a multisampled scene keeps
// its setting on a buffer without a surface, and the depth test stays as
// the renderer has it.
class ITQPostEffectDevice {
public:
    using ResetNotification = bool (*)(bool before, void* data);
    virtual ~ITQPostEffectDevice() = default;
    virtual void AddResetNotification(ResetNotification notification, void* data) = 0;
    virtual void RemoveResetNotification(ResetNotification notification) = 0;
    // A render-target surface of the texture's size and format with the
    // multisample word; null when the device cannot make one.
    virtual KyPointer<Ky2DBuffer> CreateMultisampledBuffer(KyTexture* texture, uint32_t multisample) = 0;
    // Depth comparison less-or-equal, for the depth pass.
    virtual void SetDepthLessEqual() = 0;
};

class PostEffectTargets {
public:
    static constexpr const char* kDepthStep = "DepthStep";
    static constexpr const char* kDepthClick = "DepthClick";
    static constexpr const char* kDepthMaterial = "Depth_RT_Only_Pass";
    static constexpr uint32_t kStripHeight = 30;

    // Makes and sets up the one instance when there is none; false (and no
    // instance) when its targets cannot be made.
    static bool Create(bool depthEffect, tov::ServiceManager* services);
    static PostEffectTargets* Get();
    static void Destroy();

    KyRenderTargetGroup* GetGroup(uint32_t id) const;
    KyTexture* GetTexture(uint32_t id) const;
    // The step the depth pass lists the views of (the frame's background).
    KyRenderStep* GetDepthSource() const { return m_pkDepthSource; }
    void Register(uint32_t id, KyTexture* texture, KyRenderTargetGroup* group);
    void Release(uint32_t id);
    // Makes 0xECFE0012-0x1D again at their sizes (0x19 and 0x1B only when
    // absent); false when one cannot be made.
    bool CreateEffectTargets();
    // The scene, ping-pong and (with the depth effect) depth targets.
    bool CreateMainTargets(bool depthEffect);

    // The effect pass records of the frame (the sort processors fill them,
    // the frame empties them first thing each frame).
    TQEffectPasses& GetEffectPasses() { return m_kPasses; }
    KyMeshScreenElements* GetQuad() const { return m_spQuad; }
    // Readies the quad for a pass of the chain. Its properties are pushed
    // down again only when that would give it other properties than it
    // holds (a property attached or taken off, a parent, another default).
    // Its materials choose their shaders again, as after a push, unless the
    // pass draws with the single-shader material of the pass before it in
    // the same run of the chain (BeginQuadPasses starts a run): that choice
    // was made at the last draw and nothing it reads (the material's name
    // and the shader factory) changes between two passes.
    void PrepareQuad();
    void BeginQuadPasses() { m_pkLastPassInstance = nullptr; }
    // Whether a push of the quad's properties would leave its state as it
    // is; for tests.
    bool IsQuadStateCurrent() const;
    KyTexturingProperty* GetQuadTexturing() const { return m_spQuadTexturing; }
    bool IsMultisampled() const { return m_bMultisampled; }
    bool GetDepthEffect() const { return m_bDepthEffect; }
    uint32_t GetWidth() const { return m_uiWidth; }
    uint32_t GetHeight() const { return m_uiHeight; }

    // The pre-callback of the post-effects step: copies the multisampled
    // scene and depth surfaces into their textures; always lets the step run.
    static bool ResolveMultisample(KyRenderStep* step, void* data);
    // The device-reset notification: before, lets the main targets go;
    // after, makes them again with the depth flag they were made with and
    // lists the venue views again.
    static bool OnDeviceReset(bool before, void* data);
    bool HandleDeviceReset(bool before);

    // "DepthStep" over "DepthClick" drawing into 0xECFE0003; null when it
    // cannot be made (or without the depth target).
    KyDefaultClickRenderStep* CreateDepthStep(KyRenderStep* source);
    // The depth click's views: every 3D view of every view click of the
    // source step, when the visual quality allows depth effects.
    void RebuildDepthViews(KyRenderStep* source);
    KyViewRenderClick* GetDepthClick() const { return m_spDepthClick; }

    // The visual-quality switches (on at qualities 4 and 8); the game
    // installs SetQualitySwitches as the presentation-switches hook.
    static void SetQualitySwitches(bool on);
    static bool AreDepthEffectsEnabled();
    static bool IsCrowdDepthEnabled();

    // The device layer's part (not owned; null: none).
    static void SetDevice(ITQPostEffectDevice* device);
    static ITQPostEffectDevice* GetDevice();

    // Derived sizes: `size` >> `shift`, at least 1.
    static uint32_t Shifted(uint32_t size, uint32_t shift);

private:
    struct Target {
        KyPointer<KyTexture> texture;
        KyPointer<KyRenderTargetGroup> group;
    };
    PostEffectTargets(bool depthEffect, tov::ServiceManager* services);
    ~PostEffectTargets();
    bool Initialise();
    // A render-target texture and a group over its buffer (no depth).
    bool MakePlain(uint32_t id, uint32_t width, uint32_t height);
    // The colour buffer of a scene group: the texture's, or a new
    // multisampled surface of its size and format.
    KyPointer<Ky2DBuffer> SceneColorBuffer(KyTexture* texture, uint32_t multisample);

    std::map<uint32_t, Target> m_kTargets;
    TQEffectPasses m_kPasses;
    tov::ServiceManager* m_pkServices;
    KyPointer<KyMeshScreenElements> m_spQuad;
    KyPointer<KyTexturingProperty> m_spQuadTexturing;
    KyPointer<KyViewRenderClick> m_spDepthClick;
    KyRenderStep* m_pkDepthSource = nullptr;  // not owned: the frame's step
    // The quad's active material at the last pass of this run (compared
    // only, never followed).
    const KyMaterialInstance* m_pkLastPassInstance = nullptr;
    const KyMaterial* m_pkLastPassMaterial = nullptr;
    bool m_bMultisampled = false;
    bool m_bDepthEffect;
    bool m_bResetRegistered = false;
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
};
