// Depth of field, an effect of the post-effect chain: the venue blurred by
// each pixel's distance from a focal point. The scene and the depth pass's
// target (0xECFE0003) go into a quarter-size picture weighted by the
// focus, which is blurred twice by the diamond kernel and blended over the
// sharp picture (four passes). The manager hands the values on every tick.
// Main (drawing) thread only.
#pragma once

#include <array>

#include "game/presentation/render/PostEffects.h"

class KyRenderStep;
struct KyFrustum;

class PostEffectDepthOfField : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectDepthOfField";
    static constexpr const char* kMaterials[5] = {"PostEffectDepthOfField0", "PostEffectDepthOfField1",
                                                  "PostEffectDepthOfField2", "PostEffectDepthOfField6",
                                                  "PostEffectDepthOfFieldDiagnostic"};
    // The background's step, click and view whose camera's frustum the
    // depths are turned back into distances with.
    static constexpr const char* kBackgroundClick = "ClickBackground";
    static constexpr const char* kBackView = "Back";

    PostEffectDepthOfField(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    // Nothing to blur at strength 0 or without a near and a far blur,
    // unless the diagnostic picture is asked for.
    bool IsPassThrough() const override;
    PostEffectDepthOfFieldValues* GetDepthOfFieldValues() override { return &m_kValues; }

    // The inverse of the projection a frustum gives, row-major; the
    // identity when the frustum is flat (r = l, t = b or f = n) or its
    // numbers are not finite.
    static std::array<float, 16> InverseProjection(const KyFrustum& frustum);
    // The frustum of the "Back" view's camera in the step's
    // "ClickBackground"; null when one of them is missing.
    static const KyFrustum* FindBackFrustum(KyRenderStep* background);

private:
    PostEffectDepthOfFieldValues m_kValues;
    std::array<KyPointer<KyMaterial>, 5> m_aspMaterials;
};
