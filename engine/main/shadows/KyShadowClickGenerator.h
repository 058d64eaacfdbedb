// Shadow click generators: what turns the shadow generators into this
// frame's shadow render clicks. The shadow manager keeps them by name and
// asks the active one each frame. The parallel-split generator keeps a
// configuration per shadow generator that uses split shadow maps (slices
// along the view, their blend and distances); the values are records the
// light service fills from entity properties and the split-map renderer
// reads. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/main/object/KyRTTI.h"
#include "engine/main/containers/KyPointerList.h"
#include "engine/main/containers/KyTArray.h"
#include "engine/main/containers/KyTCountedList.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/frame/KyViewRenderClick.h"

class KyAVObject;
class KyDynamicEffect;
class KyMaterial;
class KyRenderTargetGroup;
class KyShadowCubeMap;
class KyShadowGenerator;
class KyTexture;
class KyNoiseMap;
class KyShadowMap;
class KyPropertyState;

// The settings of one split-shadow set: how the scene camera's depth range
// is cut into slices, where each slice sits in the shared map (the atlas)
// and the values the receivers' shaders read. Counted.
class KyPSSMSplitSettings : public KySharedObject {
public:
    static constexpr uint8_t FIT_TO_CASTERS = 0x01;
    static constexpr uint8_t STABILIZE = 0x02;
    static constexpr uint8_t ATLAS_VIEWPORTS = 0x04;
    static constexpr uint8_t SLICE_TRANSITIONS = 0x08;
    static constexpr uint8_t SLICES_CHANGED = 0x10;
    static constexpr uint8_t CUSTOM_FRUSTUM = 0x20;
    static constexpr uint8_t CUSTOM_FAR = 0x80;
    static constexpr uint8_t kDefaultFlags = 0x16;
    // The standard material reads its slices in seven groups of four.
    static constexpr uint8_t kMaxSliceCount = 28;

    // 4 slices, STABILIZE and ATLAS_VIEWPORTS on, SLICES_CHANGED set.
    KyPSSMSplitSettings();
    // A generator's own copy: the values and flags, a fresh camera and
    // frustum, no atlas padding.
    KyPSSMSplitSettings(const KyPSSMSplitSettings& other);
    KyPSSMSplitSettings& operator=(const KyPSSMSplitSettings&) = delete;
    ~KyPSSMSplitSettings() override;

    uint8_t GetFlags() const { return m_ucFlags; }
    bool GetFlag(uint8_t bit) const { return (m_ucFlags & bit) != 0; }
    // Reallocates every per-slice array (0 reads 1, above 28 reads 28) and
    // marks the slices changed.
    void SetSliceCount(uint32_t count);
    uint8_t GetSliceCount() const { return m_ucSliceCount; }
    void SetTransitionsEnabled(bool enabled);
    bool GetTransitionsEnabled() const { return GetFlag(SLICE_TRANSITIONS); }
    void SetCustomFar(bool enabled);
    void SetCustomFrustumEnabled(bool enabled) { SetBit(CUSTOM_FRUSTUM, enabled); }
    void SetFitToCasters(bool enabled) { SetBit(FIT_TO_CASTERS, enabled); }
    void SetStabilize(bool enabled) { SetBit(STABILIZE, enabled); }
    void SetAtlasViewports(bool enabled) { SetBit(ATLAS_VIEWPORTS, enabled); }
    void SetSlicesChanged(bool changed) { SetBit(SLICES_CHANGED, changed); }
    bool GetSlicesChanged() const { return GetFlag(SLICES_CHANGED); }

    // Between uniform (0) and logarithmic (1) split distances; clamped.
    void SetSplitBlend(float blend);
    float GetSplitBlend() const { return m_fSplitBlend; }
    // The three below keep the old value for a non-finite or non-positive one.
    void SetTransitionSize(float size);
    float GetTransitionSize() const { return m_fTransitionSize; }
    void SetNoiseScale(float scale);
    float GetNoiseScale() const { return m_fNoiseScale; }
    void SetCameraDistanceFactor(float factor);
    float GetCameraDistanceFactor() const { return m_fCameraDistanceFactor; }
    void SetAtlasPadding(uint32_t texels) { m_uiAtlasPadding = texels; }
    uint32_t GetAtlasPadding() const { return m_uiAtlasPadding; }

    KyFrustum& GetCustomFrustum() { return m_kCustomFrustum; }
    const KyFrustum& GetCustomFrustum() const { return m_kCustomFrustum; }
    KyCamera* GetTransitionCamera() const { return m_spTransitionCamera; }
    // The generator's casters, made empty on first use.
    KyPointerList<KyAVObject*>& GetCasterList();

    // count + 1 distances: entry 0 near, entry count far.
    std::vector<float>& GetSplitDistances() { return m_kSplitDistances; }
    const std::vector<float>& GetSplitDistances() const { return m_kSplitDistances; }
    // count rectangles in 0..1 of the map.
    std::vector<KyRect>& GetAtlasViewports() { return m_kAtlasViewports; }
    const std::vector<KyRect>& GetAtlasViewports() const { return m_kAtlasViewports; }
    // The shader data: count x 16, 4 x ceil(count / 4), count x 4 and 16
    // floats (the last empty until transitions are first enabled).
    const std::vector<float>& GetSplitMatrices() const { return m_kSplitMatrices; }
    const std::vector<float>& GetPaddedSplitDistances() const { return m_kPaddedSplitDistances; }
    const std::vector<float>& GetAtlasTransforms() const { return m_kAtlasTransforms; }
    const std::vector<float>& GetTransitionMatrix() const { return m_kTransitionMatrix; }

    // Fills the shader data from the slices' cameras (one per slice; a
    // missing camera leaves its slice's matrix as it was).
    void UpdateShaderData(const KyCamera* const* sliceCameras, uint32_t cameraCount);

private:
    void SetBit(uint8_t bit, bool on) {
        m_ucFlags = static_cast<uint8_t>(on ? (m_ucFlags | bit) : (m_ucFlags & ~bit));
    }

    uint8_t m_ucFlags = kDefaultFlags;
    KyPointer<KyCamera> m_spTransitionCamera;
    KyFrustum m_kCustomFrustum{false};
    std::vector<KyRect> m_kAtlasViewports;
    std::unique_ptr<KyPointerList<KyAVObject*>> m_pkCasterList;
    std::vector<float> m_kSplitDistances;
    std::vector<float> m_kSplitMatrices;
    std::vector<float> m_kPaddedSplitDistances;
    std::vector<float> m_kAtlasTransforms;
    std::vector<float> m_kTransitionMatrix;
    float m_fSplitBlend = 0.5f;
    float m_fTransitionSize = 300.0f;
    float m_fNoiseScale = 0.05f;
    float m_fCameraDistanceFactor = 4.0f;
    uint32_t m_uiAtlasPadding = 0;
    uint8_t m_ucSliceCount = 4;
};

class KyShadowClickGenerator : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    using GeneratorList = KyTCountedList<KyShadowGenerator>;

    explicit KyShadowClickGenerator(const KyFixedString& name);
    ~KyShadowClickGenerator() override;
    const KyFixedString& GetName() const { return m_kName; }
    // Installs the generator's hooks for this click generator's layout of
    // maps, by its light's kind; other effects are left alone.
    void PrepareShadowGenerator(KyShadowGenerator* generator);
    void PrepareShadowGenerators(const GeneratorList& generators);
    virtual bool PrepareSpotShadowGenerator(KyShadowGenerator* generator) { return false; }
    virtual bool PreparePointShadowGenerator(KyShadowGenerator* generator) { return false; }
    virtual bool PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) { return false; }
    // The clicks of the last frame may be reused from here on: every pooled
    // screen-filling click lets its target go and the pool hands out from
    // its first click again.
    virtual void ResetPooledClicks();
    // A click with one screen-filling view that draws `source` as its base
    // map with `material` into `group`, clearing all buffers: the pool's
    // next click, or a new one the pool keeps (with its view, texturing
    // property and base map) for later frames. Clicks come out in the same
    // order every frame. Null when the renderer framework has no
    // screen-filling views or memory is out.
    KyViewRenderClick* AcquireScreenFillingClick(KyTexture* source, KyRenderTargetGroup* group,
                                                 KyMaterial* material);
    uint32_t GetPooledClickCount() const;
    uint32_t GetPooledClicksInUse() const { return m_uiPooledClicksInUse; }
    // This frame's shadow clicks for the active generators, handed to the
    // shadow manager (AddRenderClick). Under the manager's lock.
    virtual bool GenerateRenderClicks(GeneratorList& activeGenerators) { return true; }
    // Orders the active list; this class keeps it as it is.
    virtual void ReorganizeActiveGenerators(GeneratorList& activeGenerators, const GeneratorList& generators) {}
    // The generator is going away: nothing may point to it any more.
    virtual void OnShadowGeneratorDeleted(KyShadowGenerator* generator) {}

private:
    KyFixedString m_kName;
    KyTArray<KyPointer<KyViewRenderClick>> m_kPooledClicks{0, 4};
    uint32_t m_uiPooledClicksInUse = 0;
};

// The standard click generator: one map per directional or spot light, a
// cube map per point light, each light camera fitted to the casters.
class KyDefaultShadowClickGenerator : public KyShadowClickGenerator {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    static constexpr const char* kName = "KyDefaultShadowClickGenerator";
    // The outer angle a spot camera is made with stays in this range.
    static constexpr float kMinSpotAngle = 0.5f;
    static constexpr float kMaxSpotAngle = 89.0f;

    KyDefaultShadowClickGenerator();
    explicit KyDefaultShadowClickGenerator(const KyFixedString& name);
    ~KyDefaultShadowClickGenerator() override;

    // The one-map hooks; the point form answers false (callers ignore it).
    bool PrepareSpotShadowGenerator(KyShadowGenerator* generator) override;
    bool PreparePointShadowGenerator(KyShadowGenerator* generator) override;
    bool PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) override;
    bool GenerateRenderClicks(GeneratorList& activeGenerators) override;
    // With more generators than the manager's maximum and a scene camera:
    // directional lights first, then by distance from the camera (ties keep
    // their order); the nearest ones are active.
    void ReorganizeActiveGenerators(GeneratorList& activeGenerators, const GeneratorList& generators) override;
    void OnShadowGeneratorDeleted(KyShadowGenerator* generator) override;

    // Each true at once, doing nothing, when called again in the frame the
    // last GenerateRenderClicks ended in; false without a map.
    virtual bool GenerateSpotShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light, bool updateCasters,
                                          bool addClicks);
    virtual bool GeneratePointShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light, bool updateCasters,
                                           bool addClicks);
    virtual bool GenerateDirectionalShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light,
                                                 bool updateCasters, bool addClicks);
    // The generator's map, else one of the pool's (exact size, or the
    // closest unless STRICT_SIZE), else a new one; null when none can be had.
    virtual KyShadowMap* AcquireShadowMap(KyShadowGenerator* generator, uint32_t index, uintptr_t renderObject);
    virtual KyShadowCubeMap* AcquireShadowCubeMap(KyShadowGenerator* generator, uint32_t index,
                                                  uintptr_t renderObject);

    // The direction and up vector of a point light's cube face camera.
    static KyPoint3 GetFaceDirection(uint32_t face);
    static KyPoint3 GetFaceUp(uint32_t face);

protected:
    bool CalledAgainThisFrame() const;

private:
    KyPointerList<KyAVObject*> m_kCasters;                  // scratch of one generator
    KyTArray<KyPointer<KyShadowGenerator>> m_kWalk{0, 8};  // scratch of one frame
    std::map<const KyDynamicEffect*, float> m_kDirectionSignatures;
    uint32_t m_uiLastFrameID = 0xFFFFFFFF;
};

class KyPSSMShadowClickGenerator : public KyDefaultShadowClickGenerator {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    static constexpr const char* kName = "KyPSSMShadowClickGenerator";
    // The shader-constant kinds the split hook answers.
    static constexpr uint32_t kSplitDistances = 30;
    static constexpr uint32_t kSplitMatrices = 31;
    static constexpr uint32_t kTransitionMatrix = 32;
    static constexpr uint32_t kTransitionSize = 33;
    static constexpr uint32_t kAtlasViewports = 34;
    static constexpr uint32_t kNoiseMapSize = 128;

    // New per-generator settings start as copies of `defaults` (of the
    // class defaults when null).
    explicit KyPSSMShadowClickGenerator(const KyPSSMSplitSettings* defaults);
    ~KyPSSMShadowClickGenerator() override;

    // The one shadow generator that gets split maps; null for none.
    static void SetPSSMGenerator(KyShadowGenerator* generator) { ms_pkPSSMGenerator = generator; }
    static KyShadowGenerator* GetPSSMGenerator() { return ms_pkPSSMGenerator; }
    // The designated generator on a shadowed directional light (type 6).
    static bool IsPSSMGenerator(const KyShadowGenerator* generator, const KyDynamicEffect* light);

    // The generator's settings, copied from the defaults when absent and
    // asked for; null for a null generator.
    KyPSSMSplitSettings* GetSettings(KyShadowGenerator* generator, bool create);
    // Null removes the generator's settings.
    void SetSettings(KyShadowGenerator* generator, KyPSSMSplitSettings* settings);
    KyPSSMSplitSettings& GetDefaultSettings() { return m_kDefaults; }
    const KyPSSMSplitSettings& GetDefaultSettings() const { return m_kDefaults; }
    size_t GetSettingsCount() const { return m_kSettings.size(); }
    void OnShadowGeneratorDeleted(KyShadowGenerator* generator) override;
    // The transition noise (128 x 128, seed 0, nearest, wrapped), made the
    // first time a slice transition is drawn; null before.
    KyNoiseMap* GetNoiseMap() const { return m_spNoiseMap; }

    // The default hooks, with the split constants answered here.
    bool PrepareDirectionalShadowGenerator(KyShadowGenerator* generator) override;
    // The designated generator on a shadowed directional light with more
    // than one slice gets split clicks; any other is drawn as by the
    // default generator, its map's click back to one full-map view after
    // its slices changed. A designated generator without a scene camera
    // (and no custom frustum) has nothing to split: it too is drawn as an
    // ordinary directional one.
    bool GenerateDirectionalShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light, bool updateCasters,
                                         bool addClicks) override;
    // One render view per slice in the map's click, each camera fitted to
    // its part of the view frustum and drawn into its atlas rectangle.
    virtual bool GenerateSplitShadowClicks(KyShadowGenerator* generator, KyDynamicEffect* light,
                                           bool updateCasters, bool addClicks, KyPSSMSplitSettings* settings);

    // Distances along the view from near to far, blending uniform and
    // logarithmic splits by the settings' split blend.
    virtual void ComputeSplitDistances(KyShadowGenerator* generator, float nearPlane, float farPlane);
    // Each slice's rectangle in the map: rows from the bottom, the last
    // slice first, `padding` texels left between neighbours.
    virtual void ComputeAtlasViewports(KyShadowGenerator* generator, uint32_t mapWidth, uint32_t mapHeight,
                                       uint32_t padding);

    // Moves an orthographic slice camera so that the world origin projects
    // onto a texel corner of a map of the given size: the slices keep their
    // texels in place while the view moves, instead of crawling.
    static void SnapToTexels(KyCamera* camera, uint32_t mapWidth, uint32_t mapHeight);

    // The split hook: kinds 30-34 from the designated settings, the rest
    // to the standard hook. Never writes more than `bufferSize` bytes;
    // what the settings lack is zeros.
    static bool SplitShaderValue(void* buffer, uint32_t bufferSize, KyShadowGenerator* generator,
                                 uintptr_t value0, uintptr_t value1, uint32_t mappingCode,
                                 const KyPropertyState* properties, uintptr_t value2, uintptr_t value3,
                                 uintptr_t value4, uintptr_t value5);

private:
    static KyShadowGenerator* ms_pkPSSMGenerator;
    KyPSSMSplitSettings m_kDefaults;
    std::map<uintptr_t, KyPointer<KyPSSMSplitSettings>> m_kSettings;
    KyPointer<KyNoiseMap> m_spNoiseMap;
};
