// PostEffectDistortion, the venue's distortion step: the frame's distorting
// objects (the sort processors' distortion lists) are drawn with the mask
// material into the full-size target 0xECFE0018, then the picture is drawn
// through the distortion material with the mask as its second input. A
// step whose either material has no shader never draws.
// Main (drawing) thread only.
#pragma once

#include <cstdint>

#include "game/presentation/render/PostEffects.h"

class TQEffectPasses;

class TQDistortionStep : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectDistortion";
    static constexpr const char* kMaskMaterial = "PostEffectDistortion_Mask";
    static constexpr const char* kMaterial = "PostEffectDistortion";

    TQDistortionStep(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    void OnEnableChanged() override;
    // Nothing to distort while no record of the frame has a distortion
    // object.
    bool IsPassThrough() const override;

    // The mask pass: every distortion object of the records, through its
    // record's camera, drawn with the material, each getting its own
    // material back. Answers the objects drawn.
    static uint32_t DrawMaskObjects(KyMaterial* material, TQEffectPasses& passes);
    uint32_t GetMaskObjectsDrawn() const { return m_uiMaskObjects; }

private:
    void RenderMask();

    KyPointer<KyMaterial> m_spMaskMaterial;
    KyPointer<KyMaterial> m_spMaterial;
    uint32_t m_uiMaskObjects = 0;
};
