// Bloom and glow, two effects of the post-effect chain, and the blur
// kernels they share.
//
// PostEffectBloom: the pixels above a threshold at quarter size, reduced to
// an eighth, blurred twice by the diamond kernel and added back scaled
// (five passes). PostEffectGlow: the objects the sort processors flagged
// for glow, drawn with "TQGlowMaterial" into 0xECFE0018, combined with the
// scene, halved and quartered, blurred along lines at quarter and eighth
// size and added with a strength (eight passes after the object pass).
// Main (drawing) thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game/presentation/render/PostEffects.h"

// Kernels of four-float entries for the blur passes.
namespace PostEffectKernel {
constexpr uint32_t kDiamondTaps = 13;
constexpr uint32_t kLineTaps = 9;
// 16 entries (256 bytes) each; the entries after the 13 taps are zero.
struct DiamondKernel {
    std::array<float, 64> offsets{};
    std::array<float, 64> weights{};
};
// For |i| + |j| <= 2, i outer and j inner from -2 to 2: offset (i / width,
// j / height), weight exp(-(i^2 + j^2) / 2) / sqrt(2 pi) in all four
// components, normalised to sum `multiplier`. False, with every offset and
// weight zero, for a width or height of 0 or a strength that is not finite.
bool Diamond(float width, float height, float multiplier, DiamondKernel& kernel);
// 9 entries (144 bytes): (i x texel width, 0) or (0, i x texel height),
// weight exp(-i^2 / 8) / sqrt(8 pi) in the third component, normalised to
// sum 1; the fourth is left as it is. False, with zero offsets and weights,
// for a texel size that is not finite.
bool Line(bool horizontal, float texelWidth, float texelHeight, std::array<float, 36>& kernel);
}  // namespace PostEffectKernel

// The same kernels under the distortion step's names.
inline bool TQBuildDiamondBlurKernel(float width, float height, float strength, PostEffectKernel::DiamondKernel& kernel) {
    return PostEffectKernel::Diamond(width, height, strength, kernel);
}
inline bool TQBuildLineBlurKernel(std::array<float, 36>& kernel, bool horizontal, float texelWidth,
                                  float texelHeight) {
    return PostEffectKernel::Line(horizontal, texelWidth, texelHeight, kernel);
}

class PostEffectBloom : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectBloom";
    static constexpr float kDefaultThreshold = 0.3f;
    static constexpr float kMaxThreshold = 0.99f;
    static constexpr const char* kMaterials[4] = {"PostEffectBloom0", "PostEffectBloom1", "PostEffectBloom2",
                                                  "PostEffectBloom3"};

    PostEffectBloom(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    // Nothing to add at a scale of 0.
    bool IsPassThrough() const override { return m_fScale == 0.0f; }

    // Held to [0, 0.99], so 1 / (1 - threshold) stays finite; NaN is 0.3.
    static float ClampThreshold(float threshold);
    void SetThreshold(float threshold) { m_fThreshold = ClampThreshold(threshold); }
    float GetThreshold() const { return m_fThreshold; }
    void SetScale(float scale) { m_fScale = scale > 0.0f ? scale : 0.0f; }
    float GetScale() const { return m_fScale; }
    // The fades' targets.
    float* GetScaleAddress() { return &m_fScale; }
    float* GetThresholdAddress() { return &m_fThreshold; }

private:
    float m_fThreshold = kDefaultThreshold;
    float m_fScale = 1.0f;
    std::array<KyPointer<KyMaterial>, 4> m_aspMaterials;
};

// Draws the frame's glow objects with the glow material, the depth
// texture in shader map 0 of those that have a texturing property.
class TQGlowObjectRenderer {
public:
    // The objects drawn by the last Render, in order.
    uint32_t Render(KyMaterial* material, float biasStep, KyTexture* depth, TQEffectPasses& passes);
};

class PostEffectGlow : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectGlow";
    static constexpr const char* kObjectMaterial = "TQGlowMaterial";
    static constexpr const char* kMaterials[4] = {"PostEffectGlow_GlowWithScene", "PostEffectGlow_DownSamplePass",
                                                  "PostEffectGlow_BlurOneDirection", "PostEffectGlow_AddOriginal"};
    static constexpr float kBiasStep = 0.0025f;

    PostEffectGlow(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    void OnEnableChanged() override;

    void SetStrength(float strength) { m_fStrength = strength > 0.0f ? strength : 0.0f; }
    float GetStrength() const { return m_fStrength; }
    float* GetStrengthAddress() { return &m_fStrength; }
    uint32_t GetObjectsDrawn() const { return m_uiObjectsDrawn; }

private:
    // A line-blur pass from one target into another.
    void Blur(uint32_t from, uint32_t to, bool horizontal, float texelWidth, float texelHeight);
    void Pass(uint32_t from, uint32_t to, KyMaterial* material);

    KyPointer<KyMaterial> m_spObjectMaterial;
    std::array<KyPointer<KyMaterial>, 4> m_aspMaterials;
    TQGlowObjectRenderer m_kObjects;
    float m_fStrength = 0.0f;
    uint32_t m_uiObjectsDrawn = 0;
    // The combined picture when the glow target cannot be sampled while
    // drawn into: drawn here, then copied back.
    KyPointer<KyTexture> m_spCopy;
    KyPointer<KyRenderTargetGroup> m_spCopyGroup;
};
