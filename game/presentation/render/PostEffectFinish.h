// The picture's finishing effects of the post-effect chain: colour
// correction (kept for its values; the chain never draws it), zoom-in blur,
// crowd blur, camera filter, split screen and inverse screen. Each is one
// or two passes over the full-screen quad; the distortion effect lives in
// PostEffectDistortion.h.
// Main (drawing) thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game/presentation/render/PostEffects.h"

// Holds the saturation and the two colours the manager fades; the display
// ratio adjuster reads whether it is on. Drawn, it is a plain copy.
class PostEffectColorCorrect : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectColorCorrect";
    static constexpr const char* kMaterial = "PostEffectGlow_DownSamplePass";

    PostEffectColorCorrect(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    PostEffectColorCorrectValues* GetColorCorrectValues() override { return &m_kValues; }

private:
    PostEffectColorCorrectValues m_kValues;
    KyPointer<KyMaterial> m_spMaterial;
};

// A blur toward a centre. It draws nothing while its pass-through flag is
// set, which it is from construction on; the scripts' values are kept.
class PostEffectZoomInBlur : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectZoomInBlur";
    static constexpr const char* kMaterial = "PostEffectZoomInBlur";

    struct Parameters {
        float a = 0.0f, b = 0.0f, c = 0.0f, d = 0.0f;
    };

    PostEffectZoomInBlur(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    bool IsPassThrough() const override { return m_bPassThrough; }

    // The drawn values and the stored copy of a and b; false (nothing kept)
    // when one is not finite.
    bool SetParameters(const Parameters& values);
    const Parameters& GetParameters() const { return m_kDrawn; }
    const Parameters& GetStored() const { return m_kStored; }
    // What the minigames write: the drawn copy of b alone, the drawn a and
    // b together (not finite: refused), the pass-through flag, and the
    // spread: the stored and drawn a.
    bool SetDrawnB(float b);
    bool SetDrawn(const Parameters& values);
    void SetPassThrough(bool on) { m_bPassThrough = on; }
    bool SetSpread(float a);

private:
    KyPointer<KyMaterial> m_spMaterial;
    Parameters m_kDrawn;
    Parameters m_kStored;  // a and b only
    bool m_bPassThrough = true;
};

// The crowd's depth-weighted blur. Without a crowd in the venue it never
// answers enabled, so the chain never draws it; its passes are there for
// when one is.
class PostEffectCrowdBlur : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectCrowdBlur";
    static constexpr const char* kMaterials[3] = {"PostEffectCrowdDownSample", "PostEffectCrowdBlur",
                                                  "PostEffectCrowdBlend"};
    static constexpr float kKernelWidth = 1280.0f;
    static constexpr float kKernelHeight = 720.0f;

    PostEffectCrowdBlur(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    bool IsEnabled() const override { return false; }

    void SetStrength(float strength);
    float GetStrength() const { return m_fStrength; }

private:
    std::array<KyPointer<KyMaterial>, 3> m_aspMaterials;
    float m_fStrength = 0.0f;
};

// A colour filter, a saturation change or both, by the mode's bits.
class PostEffectCameraFilter : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectCameraFilter";
    static constexpr uint32_t kColorBit = 0x001;
    static constexpr uint32_t kSaturationBit = 0x100;
    static constexpr const char* kMaterials[3] = {"PostEffectCameraFilter_Color", "PostEffectCameraFilter_Saturation",
                                                  "PostEffectCameraFilter_ColorAndSaturation"};

    PostEffectCameraFilter(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;
    bool IsPassThrough() const override { return m_uiMode == 0; }

    // Each held to 0..1 (not finite: 0); adds the saturation bit.
    void SetSaturation(float saturation, float luminance);
    // Each component held to 0..1 (not finite: 0).
    void SetColor(const std::array<float, 4>& color);
    void SetMode(uint32_t mode) { m_uiMode = mode; }
    uint32_t GetMode() const { return m_uiMode; }
    float GetSaturationRatio() const { return m_fSaturation; }
    float GetLuminanceRatio() const { return m_fLuminance; }
    const std::array<float, 4>& GetColor() const { return m_afColor; }
    // The options' switch: on, the colour bit with red and the effect on;
    // off, no mode and the effect off.
    void SwitchFromOptions(bool on);

private:
    std::array<KyPointer<KyMaterial>, 3> m_aspMaterials;
    uint32_t m_uiMode = 0;
    float m_fSaturation = 0.0f;
    float m_fLuminance = 0.0f;
    std::array<float, 4> m_afColor{};
};

// The two players' halves put together; the render frame's split-screen
// switch turns it on and off.
class PostEffectSplitScreen : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectSplitScreenEffect";
    static constexpr const char* kMaterial = "SplitScreen";

    PostEffectSplitScreen(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;

private:
    KyPointer<KyMaterial> m_spMaterial;
};

// The picture's colours inverted.
class PostEffectInverseScreen : public PostEffect {
public:
    static constexpr const char* kName = "PostEffectInverseScreen";
    static constexpr const char* kMaterial = "PostEffectInverseScreen";

    PostEffectInverseScreen(PostEffectsStep* step, PostEffectTargets* targets);
    void Apply(KyTexture* input) override;

private:
    KyPointer<KyMaterial> m_spMaterial;
};
