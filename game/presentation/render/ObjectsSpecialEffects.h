// TQObjectsSpecialEffects: the glow and fade effects of a player's note
// highway and instrument during a song. Per player: a glow around the six
// highway strings in their colours, a blurred glow around the pegs of the
// string being played, a band of the fade mask that bounds the visible
// stretch of the highway, and a fade of the instrument's meshes by that
// mask. Two clicks of the frame run it: "Objects Glow Effect" (step
// "Objects Special Effect Render", after "Background Step") draws the
// sources into the post-effect targets, "Objects Glow Effect Apply" (step
// "Objects Special Effect Apply", before "Render Step") updates the screen
// quads that lay the peg glow over the frame; the quads are scenes drawn
// with the foreground.
//
// Targets: 0xECFE0016 the string glow, 0xECFE0017 the fade mask (red), and
// the peg glow's own pair, 0xECFE001C (blurred, sampled by the peg quads)
// and 0xECFE001D (sources and blur work): the distortion and the glow of
// the post-effect chain clear and draw over 0x18 and 0x19 between this
// render click and the frame's foreground, so the peg glow keeps targets
// nothing else writes. The blur never reads the target it draws into.
//
// The mask is read by the highway's parts: those prepared as they are set
// up draw with "ObjectFadeMasked" (see PrepareFadeMeshes), which takes the
// mask's red at the pixel's place as their alpha; the "Fade Mask Clear"
// click keeps it "no fade" in frames whose fades are not drawn.
//
// The gameplay core enables it at song start, adds each player with its
// records and clears it at song end; the highway feeds the fade points
// every frame. The records are the highway's and must outlive the player's
// effects.
//
// Main (drawing) thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/main/render/frame/KyRenderClick.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/scene/KyRenderObject.h"
#include "game/presentation/render/PostEffectTargets.h"
#include "tov/Math/Point3.h"

class KyAlphaProperty;
class KyAVObject;
class KyCamera;
class KyMaterial;
class KyMeshScreenElements;
class KyRenderFrame;
class KyTexture;
class KyTexturingProperty;
class TQObjectsSpecialEffects;

constexpr uint32_t kTQEffectStrings = 6;

// One string of the instrument as the highway keeps it: whether it is
// played, the scene of its peg, its glow colour, its glow state (0 and 1
// are the quiet states) and the two alphas of the peg apply quads.
struct TQStringStateRecord {
    bool active = false;
    KyAVObject* scene = nullptr;
    float glowColor[3] = {0.0f, 0.0f, 0.0f};
    uint32_t glowState = 0;
    float pegApplyAlpha[2] = {0.0f, 0.0f};
};

struct TQStringStateRecords {
    uint16_t count = 0;  // at most kTQEffectStrings are read
    TQStringStateRecord records[kTQEffectStrings];
};

// One string of the highway: shown, its scene, glow off, and an optional
// curve the glow follows instead of rising.
struct TQHighwayStringRecord {
    bool shown = false;
    KyAVObject* scene = nullptr;
    bool glowOff = false;
    std::function<float(float)> fadeCurve;
};

// The highway's record of a player: its instrument's scene and its strings.
struct TQHighwayPlayerRecord {
    KyAVObject* instrument = nullptr;
    TQHighwayStringRecord strings[kTQEffectStrings];
};

// What the instrument data tells the fade: the first-fret locator, if any.
struct TQEffectInstrumentData {
    bool hasFirstFret = false;
    tov::Point3 firstFret;
};

// What the effects reach outside the renderer; each answers "nothing" by
// default.
class ITQObjectsEffectsHost {
public:
    virtual ~ITQObjectsEffectsHost() = default;
    virtual bool IsSplitScreen() { return false; }
    // The game entity's Boolean 0x6C5D34EC, or "TQ.Profile.ForceUnplugged".
    virtual bool IsUnplugged() { return false; }
    // A float of the venue's clip-fade settings entity; false without the
    // entity or the property.
    virtual bool ReadClipFadeFloat(uint32_t /*property*/, float& /*value*/) { return false; }
    // The quads join and leave the foreground scenes; false when the host
    // has no scene for them: then the apply click draws them itself, over
    // what the frame drew before the foreground.
    virtual bool AddScene(KyAVObject* /*root*/) { return false; }
    virtual void RemoveScene(KyAVObject* /*root*/) {}
    // The camera a player added without one is drawn through, asked each
    // frame (the frame's foreground camera changes with the stage
    // cameras); null: the renderer's camera as it is.
    virtual KyCamera* GetCurrentCamera() { return nullptr; }
    // The device's colour write mask (render state 168): 1 red only, 15 all.
    virtual void SetColorWriteMask(uint32_t /*mask*/) {}
    // The texture of a target; null when there is none.
    virtual KyTexture* GetTargetTexture(uint32_t id);
    virtual KyRenderTargetGroup* GetTargetGroup(uint32_t id);
};

// The string colours, lowest string first.
extern const float kTQStringGlowColors[kTQEffectStrings][4];

// The clip-fade settings' floats the fades read.
constexpr uint32_t kTQFadeSpeedProperty = 0x6530CABF;
constexpr uint32_t kTQFadeMarginProperty = 0x1279F7A0;
constexpr uint32_t kTQGuitarFadeDistanceProperty = 0x2FA243F9;
constexpr uint32_t kTQGuitarFadeWidthProperty = 0x110C0DBE;

// The effects' clicks each perform one of the owner's steps; their other
// operations report nothing.
class TQObjectsSpecialEffectsStepClick : public KyRenderClick {
public:
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }

protected:
    explicit TQObjectsSpecialEffectsStepClick(TQObjectsSpecialEffects* owner) : m_pkOwner(owner) {}
    TQObjectsSpecialEffects* m_pkOwner;
};

class TQObjectsSepcialEffectRenderClick : public TQObjectsSpecialEffectsStepClick {
public:
    static const KyRTTI ms_RTTI;
    explicit TQObjectsSepcialEffectRenderClick(TQObjectsSpecialEffects* owner)
        : TQObjectsSpecialEffectsStepClick(owner) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    void Perform(uint32_t frameID) override;
};

// In "Render Step", after the main scene's click: draws the apply step's
// screen quads over the highway, as a scene holding them would.
class TQObjectsSpecialEffectQuadsClick : public TQObjectsSpecialEffectsStepClick {
public:
    static const KyRTTI ms_RTTI;
    explicit TQObjectsSpecialEffectQuadsClick(TQObjectsSpecialEffects* owner)
        : TQObjectsSpecialEffectsStepClick(owner) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    void Perform(uint32_t frameID) override;
};

class TQObjectsSepcialEffectApplyClick : public TQObjectsSpecialEffectsStepClick {
public:
    static const KyRTTI ms_RTTI;
    explicit TQObjectsSepcialEffectApplyClick(TQObjectsSpecialEffects* owner)
        : TQObjectsSpecialEffectsStepClick(owner) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    void Perform(uint32_t frameID) override;
};

// After the render click, in its step, on whether or not a player is
// added: keeps the fade mask "no fade" (red 1 everywhere) in every frame
// whose fades were not drawn, so that parts drawn with the mask material
// are never hidden by a mask nobody drew (see
// TQObjectsSpecialEffects::KeepMaskClearOfFades).
class TQFadeMaskClearClick : public TQObjectsSpecialEffectsStepClick {
public:
    static const KyRTTI ms_RTTI;
    explicit TQFadeMaskClearClick(TQObjectsSpecialEffects* owner)
        : TQObjectsSpecialEffectsStepClick(owner) {}
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    void Perform(uint32_t frameID) override;
};

// Clears its target's colour and draws nothing.
class TQClearRenderClick : public KyRenderClick {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    uint32_t GetNumObjectsDrawn() const override { return 0; }
    float GetCullTime() const override { return 0.0f; }
    float GetRenderTime() const override { return 0.0f; }
    void Perform(uint32_t) override {}
};

class TQStringGlowEffect {
public:
    static constexpr float kIntensityStep = 0.05f;

    TQStringGlowEffect(const TQHighwayPlayerRecord* highway, const TQStringStateRecords* states,
                       KyCamera* camera, ITQObjectsEffectsHost& host);
    ~TQStringGlowEffect();

    // Draws the peg sources into the work target (clearing it when asked).
    void RenderPegSources(bool clear);
    // The blur into the peg glow target; false while no string is active.
    bool RenderPegBlur();
    // Advances the six intensities by one frame's step, then draws the
    // strings' glow.
    void RenderStringGlow(bool clear);
    // The intensities' advance alone: one frame's step.
    void StepIntensities();
    void UpdateApplyQuads();
    // The quads the update left shown, unless a scene holds them.
    void DrawApplyQuads();
    // Points the quads at the targets' textures again.
    void RebindTargets();

    int32_t GetActiveString() const { return m_iActiveString; }
    float GetIntensity(uint32_t string) const { return m_afIntensity[string]; }
    uint32_t GetPegCount() const { return static_cast<uint32_t>(m_kPegs.size()); }
    uint32_t GetStringMeshCount() const { return static_cast<uint32_t>(m_kStrings.size()); }
    KyMeshScreenElements* GetGlowQuad() const { return m_aspQuads[0]; }
    KyMeshScreenElements* GetPegApplyQuad() const { return m_aspQuads[1]; }
    KyMeshScreenElements* GetPegApplyMulQuad() const { return m_aspQuads[2]; }

private:
    // A peg mesh with the record of the string it was collected for.
    struct Peg {
        KyPointer<KyRenderObject> mesh;
        uint32_t string = 0;
    };
    struct StringMesh {
        KyPointer<KyRenderObject> mesh;
        uint32_t string = 0;  // the highway string it belongs to, at most 5
    };
    static bool OnDeviceReset(bool before, void* data);
    // Collect again the meshes of each string whose scene changed.
    void CollectPegs();
    void CollectStrings();
    KyPointer<KyMeshScreenElements> MakeQuad(const char* name, uint16_t sortValue, KyMaterial* material,
                                             KyTexturingProperty* texturing);
    void BeginPass(uint32_t target, bool clear);
    void DrawQuad(KyMaterial* material);
    void DrawBatch(const std::vector<KyRenderObject*>& meshes, const std::vector<KyPointer<KyMaterial>>& former);

    const TQHighwayPlayerRecord* m_pkHighway;
    const TQStringStateRecords* m_pkStates;
    ITQObjectsEffectsHost& m_host;
    std::vector<StringMesh> m_kStrings;
    std::vector<Peg> m_kPegs;
    // The scenes the meshes above were collected from (a peg's while its
    // string is active), to see a model that came in later.
    std::array<KyAVObject*, kTQEffectStrings> m_apPegScenes{};
    std::array<KyAVObject*, kTQEffectStrings> m_apStringScenes{};
    std::array<KyPointer<KyMeshScreenElements>, 3> m_aspQuads;  // glow, peg apply, peg apply mul
    KyPointer<KyTexturingProperty> m_spPegTexturing;
    KyPointer<KyTexturingProperty> m_spGlowTexturing;
    KyPointer<KyAlphaProperty> m_spAlpha;
    // ObjectGlow, PostEffectDepthOfField1, ObjectGlowApply, ObjectPegGlow,
    // ObjectPegGlowApply, ObjectPegGlowApplyMul.
    std::array<KyPointer<KyMaterial>, 6> m_aspMaterials;
    KyPointer<KyCamera> m_spCamera;
    std::array<float, kTQEffectStrings> m_afIntensity{};
    int32_t m_iActiveString = -1;
    bool m_bQuadsInScene = false;
};

class TQHorizontalFadeEffect {
public:
    TQHorizontalFadeEffect(KyCamera* camera, ITQObjectsEffectsHost& host);

    // The new points and flags; points that are not finite leave the fade
    // as it was.
    void Update(const tov::Point3& a, const tov::Point3& b, bool active, bool hidden);
    void Render(bool clear);
    // The highway's own axes in the world (identity at first): the band
    // lies along the frame's y, and the points come in the frame's terms.
    void SetFrame(const KyMatrix3& rotate);

    float GetBand() const { return m_fBand; }
    float GetCenterY() const { return m_kCenter.y; }
    bool IsHidden() const { return m_bHidden; }
    KyMeshScreenElements* GetQuad() const { return m_spQuad; }
    // The quad's four corners.
    std::array<tov::Point3, 4> GetCorners() const;

private:
    void ReadSettings(float& speed, float& margin) const;

    ITQObjectsEffectsHost& m_host;
    KyPointer<KyMaterial> m_spMaterial;
    KyPointer<KyMeshScreenElements> m_spQuad;
    tov::Point3 m_kA, m_kB;
    float m_fBand = 0.0f, m_fTargetBand = 0.0f;
    tov::Point3 m_kCenter, m_kTargetCenter;
    KyPointer<KyCamera> m_spCamera;
    bool m_bFirstUpdate = true;
    bool m_bActive = false;
    bool m_bHidden = false;
};

class TQGuitarFadeEffect {
public:
    TQGuitarFadeEffect(const TQHighwayPlayerRecord* highway, const TQEffectInstrumentData* instrument,
                       KyCamera* camera, bool fadeEnabled, ITQObjectsEffectsHost& host);

    void SetPoints(const tov::Point3& a, const tov::Point3& b, const tov::Point3& firstFret);
    void ReadFadeSettings();
    // True when it drew into the mask.
    bool Render(bool clear);
    // Its meshes' first shader maps take the mask's texture again.
    void RebindMask(KyTexture* mask);

    uint32_t GetMeshCount() const { return static_cast<uint32_t>(m_kMeshes.size()); }
    float GetFadeDistance() const { return m_fFadeDistance; }
    float GetFadeWidth() const { return m_fFadeWidth; }
    const tov::Point3& GetFirstFret() const { return m_kFirstFret; }

private:
    ITQObjectsEffectsHost& m_host;
    KyPointer<KyMaterial> m_spMaterial;
    std::vector<KyPointer<KyRenderObject>> m_kMeshes;
    tov::Point3 m_kA, m_kB, m_kFirstFret;
    float m_fFadeDistance = 0.3f;
    float m_fFadeWidth = 15.0f;
    KyPointer<KyCamera> m_spCamera;
    bool m_bReady = false;
    bool m_bFadeEnabled = false;
};

// The per-mesh part of the instrument fade on a scene: every mesh of a
// non-zero bound gets "FadeArea" and "FirstFretPos" (zeroed), blending of
// source alpha over its inverse without alpha test, and the fade mask in
// its first shader map. Nothing for a null scene.
void TQPrepareFadeMeshes(KyAVObject* scene, KyTexture* fadeMask);

class TQObjectsSpecialEffects {
public:
    static constexpr const char* kRenderStep = "Objects Special Effect Render";
    static constexpr const char* kApplyStep = "Objects Special Effect Apply";
    static constexpr const char* kRenderClick = "Objects Glow Effect";
    static constexpr const char* kApplyClick = "Objects Glow Effect Apply";
    static constexpr const char* kClearClick = "Glow Objects Clear";
    static constexpr const char* kQuadsClick = "Objects Glow Quads";
    static constexpr const char* kMaskClearClick = "Fade Mask Clear";
    // The material that draws a prepared highway part faded by the mask.
    static constexpr const char* kFadeMaterial = "ObjectFadeMasked";

    // Adds the two steps to the sequence when it has "PostEffectsStep";
    // without one the effects have no steps and draw nothing. The host
    // must outlive the manager (null: a do-nothing host).
    TQObjectsSpecialEffects(KyRenderFrame* sequence, ITQObjectsEffectsHost* host);
    ~TQObjectsSpecialEffects();

    void Enable(bool enabled) { m_bEnabled = enabled; }
    bool IsEnabled() const { return m_bEnabled; }
    // One player's effects under the key (its camera, as the gameplay core
    // passes it). Logs "objects special effects: player <n> with <s>
    // strings and <p> pegs".
    void AddPlayer(const void* key, const TQStringStateRecords* stringStates, const TQHighwayPlayerRecord* highway,
                   const TQEffectInstrumentData* instrument, KyCamera* camera, bool fadeEnabled);
    void ClearAll();
    void SetPassesEnabled(bool glow, bool horizontalFade, bool guitarFade);
    // The highway's fade points for the player under the key.
    void UpdateFades(const void* key, const tov::Point3& a, const tov::Point3& b, bool active, bool hidden,
                     const tov::Point3& firstFret);
    // The axes of the highway under the key, whose fade points come in its
    // terms (see TQHorizontalFadeEffect::SetFrame).
    void SetFadeFrame(const void* key, const KyMatrix3& rotate);
    void RebindPegTargets();
    static bool OnDeviceReset(bool before, void* data);
    // A highway part's meshes, as the part is set up, take the fade mask
    // (see TQPrepareFadeMeshes); nothing for a null scene. Those drawn by
    // the fixed-function default material (no texture of their own, no
    // vertex colours) are drawn by the fade material from then on, when
    // the frame has the mask and the material's shader exists; others, and
    // every part of a frame without them, keep their look.
    void PrepareFadeMeshes(KyAVObject* scene);
    // The fade-mask clear click's work: a frame whose fades were not drawn
    // (unplugged, one player of a split frame, no player, the passes off)
    // leaves the mask "no fade"; it is cleared so once, and again after a
    // device reset or a frame that drew fades.
    void KeepMaskClearOfFades();

    // The clicks' work (skipped while the host says unplugged).
    void RenderSources();
    // A frame the display does not draw (its steps sat out: a headless run
    // that draws only the frames before its pictures) still advances what
    // the render click advances once a frame, the string glow's
    // intensities, where that click would have run; so the next frame
    // drawn shows the glow as it would be had every frame been drawn.
    void PassUndrawnFrame();
    void UpdateApplyQuads();
    void DrawApplyQuads();
    bool ShouldSkip();

    uint32_t GetPlayerCount() const { return static_cast<uint32_t>(m_kGlow.size()); }
    TQStringGlowEffect* GetStringGlow(uint32_t i) const { return m_kGlow[i].second.get(); }
    TQHorizontalFadeEffect* GetHorizontalFade(uint32_t i) const { return m_kHorizontal[i].second.get(); }
    TQGuitarFadeEffect* GetGuitarFade(uint32_t i) const { return m_kGuitar[i].second.get(); }
    TQObjectsSepcialEffectRenderClick* GetRenderClick() const { return m_spRenderClick; }
    TQObjectsSepcialEffectApplyClick* GetApplyClick() const { return m_spApplyClick; }
    TQObjectsSpecialEffectQuadsClick* GetQuadsClick() const { return m_spQuadsClick; }
    TQClearRenderClick* GetClearClick() const { return m_spClearClick; }
    TQFadeMaskClearClick* GetMaskClearClick() const { return m_spMaskClearClick; }
    // Null until a preparation found the material (see PrepareFadeMeshes).
    KyMaterial* GetFadeMaterial() const { return m_spFadeMaterial; }
    // The meshes the fade material draws, kept for the reset's rebinding
    // (those only the list held are let go at each preparation and reset).
    uint32_t GetFadedMeshCount() const { return static_cast<uint32_t>(m_kFadedMeshes.size()); }

private:
    void InsertStep(KyRenderStep* step, const char* neighbour, bool after);
    KyRenderStep* FindStep(const char* name) const;
    void RebindClickTargets();
    // The prepared meshes (and the instrument's) take the new mask's
    // texture; meshes nobody else holds any more are let go.
    void RebindFadeMask();
    KyMaterial* FindFadeMaterial();

    KyRenderFrame* m_pkSequence;  // not owned
    ITQObjectsEffectsHost* m_pkHost;
    KyPointer<TQObjectsSepcialEffectRenderClick> m_spRenderClick;
    KyPointer<TQObjectsSepcialEffectApplyClick> m_spApplyClick;
    KyPointer<TQObjectsSpecialEffectQuadsClick> m_spQuadsClick;
    KyPointer<TQClearRenderClick> m_spClearClick;
    KyPointer<TQFadeMaskClearClick> m_spMaskClearClick;
    KyPointer<KyMaterial> m_spFadeMaterial;
    // The meshes the fade material draws, for the reset's rebinding.
    std::vector<KyPointer<KyRenderObject>> m_kFadedMeshes;
    KyPointer<KyRenderStep> m_spRenderStep, m_spApplyStep;
    std::vector<std::pair<const void*, std::unique_ptr<TQStringGlowEffect>>> m_kGlow;
    std::vector<std::pair<const void*, std::unique_ptr<TQHorizontalFadeEffect>>> m_kHorizontal;
    std::vector<std::pair<const void*, std::unique_ptr<TQGuitarFadeEffect>>> m_kGuitar;
    bool m_bEnabled = false;
    bool m_bCleared = true;
    bool m_bGlowPass = true, m_bHorizontalPass = true, m_bGuitarPass = true;
    bool m_bSkipToggle = false;
    bool m_bResetRegistered = false;
    bool m_bFadeMaterialSought = false;
    // This frame's render click drew fades into the mask; the mask holds
    // "no fade" (both written by the main thread's clicks).
    bool m_bFadesDrawn = false;
    bool m_bMaskClearOfFades = false;
};
