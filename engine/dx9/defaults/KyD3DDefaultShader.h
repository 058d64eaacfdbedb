// KyD3DDefaultShader: draws objects with the fixed-function pipeline from
// their rendering properties. It declares the vertex inputs that pipeline
// can take (refusing meshes it cannot draw with a warning), and per object
// builds its passes and texture stages from the texturing property, the
// alpha property and the texture effects on the object: lights, dark,
// base and detail maps and the vertex colour first, then decals, projected
// shadows, the environment map with gloss and bump, the glow map, fog
// maps, and an extra pass that adds the fog colour over passes fogged to
// black. Hardware-skinned meshes are drawn from their bind pose, blended
// by the four world matrices of each submesh's palette bones. The
// renderer's default material uses it on devices whose shader versions are
// too low.
//
// Device thread (inside the renderer's drawing).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dx9/shaders/KyD3DShader.h"

class KyTextureEffect;
class KyTexturingProperty;

// Changes to a texture stage kind's recipe; -1 keeps the recipe's value.
struct KyD3DStageChange {
    int64_t colorOp = -1, colorArg1 = -1, colorArg2 = -1, alphaOp = -1, alphaArg1 = -1,
            alphaArg2 = -1;
};

class KyD3DDefaultShader : public KyD3DShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Name "DX9 Fixed Function Pipeline", implementation 1.
    KyD3DDefaultShader();
    ~KyD3DDefaultShader() override;

    bool Initialize() override;
    // The mesh's inputs into the adapter table; false (with a warning) for
    // a mesh the fixed-function pipeline cannot draw.
    bool CreateSemanticAdapterTable(KyMesh* mesh);
    bool PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) override;
    int32_t PreProcessPipeline(KyShaderCallContext& context) override;
    int32_t UpdateObjectPipeline(KyShaderCallContext& context) override;
    int32_t SetupObjectTransforms(KyShaderCallContext& context) override;
    int32_t PreRenderSubmesh(KyShaderCallContext& context) override;
    int32_t PostProcessPipeline(KyShaderCallContext& context) override;
    // A frame begins: the frame's first object collects its effects afresh.
    void BeginFrame();

    // Whether the last object's pass draws fogged towards black.
    bool GetPassFogFlag(uint32_t pass) const {
        return pass < m_kFogFlags.size() && m_kFogFlags[pass];
    }

    // Stage kinds.
    enum StageKind : uint32_t { kMapStage, kColorStage, kBumpStage, kEffectStage, kClipStage };

private:
    using StageChange = KyD3DStageChange;
    struct Blend {
        uint32_t source, destination;
        bool operator==(const Blend&) const = default;
    };

    void CollectEffects(const KyDynamicEffectState* effects);
    bool EffectUsable(const KyTextureEffect* effect);
    void OpenPass(Blend blend, bool reserve, bool diffuseAlpha);
    void ClosePass(bool withBaseAlpha = true);
    bool Continues(Blend blend) const;
    bool HasRoom(StageKind kind) const;
    // Each places a stage in the open pass when there is room and answers
    // whether it did.
    bool PlaceMap(uint32_t slot, StageKind kind, const StageChange& change = StageChange());
    bool PlaceEffect(const KyTextureEffect* effect, const StageChange& change = StageChange());
    bool PlaceClip(const KyTextureEffect* effect, bool shadow, const StageChange& change);
    bool PlaceColor(const StageChange& change);
    bool AddStage(KyD3DTextureStage* stage, StageKind kind, const StageChange& change);

    // The six effect lists of the current object and the state they came from.
    std::vector<const KyTextureEffect*> m_kClippedLights, m_kLights, m_kClippedShadows, m_kShadows;
    std::vector<const KyTextureEffect*> m_kEnvironmentMaps, m_kFogMaps;
    const KyDynamicEffectState* m_pkEffectState = nullptr;  // identity only
    bool m_bHaveEffectState = false;

    // The pass being built.
    KyD3DRenderPass* m_pkOpenPass = nullptr;
    uint32_t m_uiStagesLeft = 0;
    uint32_t m_uiTexturesLeft = 0;
    uint32_t m_uiStagesInPass = 0;
    bool m_bPassReserve = false;
    bool m_bPassDiffuseAlpha = false;
    uint32_t m_uiClosedPasses = 0;
    std::vector<Blend> m_kPassBlends;  // per pass, as opened
    std::vector<bool> m_kFogFlags;
    const KyTexturingProperty* m_pkTexturing = nullptr;
    uint32_t m_uiHighestCoordinate = 0;
    uint32_t m_uiMaxStages = 0;
    uint32_t m_uiMaxTextures = 0;

    uint32_t m_uiBumpOp = 1;  // D3DTOP_DISABLE
    bool m_bDecalBlending = false;
    uint32_t m_uiSavedLighting = 0;
    bool m_bSkinned = false;  // the object being drawn blends its bones
};
