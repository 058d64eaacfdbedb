// The finishing effects of the post-effect chain.
#include "game/presentation/render/PostEffectFinish.h"

#include <cmath>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "game/presentation/render/PostEffectBloomGlow.h"

using namespace post_effect_ids;

namespace {

// Draws the finishing looks of the chain, from colour correction and radial blur to the split and
// inverse screens. The constructors load their materials through this helper and mark the effect
// unusable when one is missing. Apply binds the input, chooses the material, sets its constants
// and draws into the next target, or draws nothing there if that target cannot be begun. The crowd
// blur alone has an extra pass, into kQuarterB, which its second pass reads. Parameters are only
// stored by the setters and reach the shader in Apply.
KyPointer<KyMaterial> FinishMaterial(const char* name) {
    return KySingleShaderMaterial::Create(KyFixedString(name), true);
}

// Outside input (scripts, options): held to 0..1, and what is no number
// counts as 0.
float FinishUnit(float value) {
    // Infinity is caught here too and gives 0, not 1, because the finite test comes before the
    // upper limit: 1.7 becomes 1, -0.2 becomes 0 and +infinity becomes 0.
    if (!std::isfinite(value) || value < 0.0f) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

// ===========================================================================
// PostEffectColorCorrect
// ===========================================================================

PostEffectColorCorrect::PostEffectColorCorrect(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets), m_spMaterial(FinishMaterial(kMaterial)) {
    SetName(kName);
    if (!m_spMaterial) SetUnusable();
}

void PostEffectColorCorrect::Apply(KyTexture* input) {
    if (!BeginNextTarget()) return;
    SetTexture(0, input);
    ApplyMaterial(m_spMaterial);
    Draw();
}

// ===========================================================================
// PostEffectZoomInBlur
// ===========================================================================

PostEffectZoomInBlur::PostEffectZoomInBlur(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets), m_spMaterial(FinishMaterial(kMaterial)) {
    SetName(kName);
    if (!m_spMaterial) SetUnusable();
}

bool PostEffectZoomInBlur::SetParameters(const Parameters& values) {
    // All four values are checked before the first is written, so a refused call changes neither
    // the drawn nor the stored set.
    for (float v : {values.a, values.b, values.c, values.d})
        if (!std::isfinite(v)) return false;
    m_kDrawn = values;
    // Only a and b are kept in the stored set; c and d go to the drawn one alone. SetDrawn and
    // SetDrawnB leave the stored set as it is: after b = 2 here and SetDrawnB(5), the picture uses
    // 5 while the stored b is still 2.
    m_kStored.a = values.a;
    m_kStored.b = values.b;
    return true;
}

bool PostEffectZoomInBlur::SetDrawnB(float b) {
    if (!std::isfinite(b)) return false;
    m_kDrawn.b = b;
    return true;
}

bool PostEffectZoomInBlur::SetDrawn(const Parameters& values) {
    for (float v : {values.a, values.b, values.c, values.d})
        if (!std::isfinite(v)) return false;
    m_kDrawn = values;
    return true;
}

bool PostEffectZoomInBlur::SetSpread(float a) {
    if (!std::isfinite(a)) return false;
    m_kDrawn.a = a;
    // Unlike SetDrawnB, this writes both sets, so the drawn and the stored a agree afterwards.
    m_kStored.a = a;
    return true;
}

void PostEffectZoomInBlur::Apply(KyTexture* input) {
    if (!BeginNextTarget()) return;
    SetTexture(0, input);
    ApplyMaterial(m_spMaterial);
    // The shader's order is c, d, a, b and not that of the struct: a = 1, b = 2, c = 3, d = 4 is
    // sent as {3, 4, 1, 2}.
    const float radial[4] = {m_kDrawn.c, m_kDrawn.d, m_kDrawn.a, m_kDrawn.b};
    SetConstant("radialBlurParam", radial, sizeof(radial));
    Draw();
}

// ===========================================================================
// PostEffectCrowdBlur
// ===========================================================================

PostEffectCrowdBlur::PostEffectCrowdBlur(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets) {
    SetName(kName);
    for (size_t i = 0; i < m_aspMaterials.size(); ++i) {
        m_aspMaterials[i] = FinishMaterial(kMaterials[i]);
        if (!m_aspMaterials[i]) SetUnusable();
    }
    if (targets == nullptr || targets->GetGroup(kQuarterB) == nullptr) SetUnusable();
}

void PostEffectCrowdBlur::SetStrength(float strength) {
    // A value that is not finite is ignored and the former strength stays, while a negative one
    // becomes 0. There is no upper limit, unlike the values that go through FinishUnit.
    if (std::isfinite(strength)) m_fStrength = strength > 0.0f ? strength : 0.0f;
}

void PostEffectCrowdBlur::Apply(KyTexture* input) {
    KyTexture* depth = m_pkTargets->GetTexture(kDepth);
    // kQuarterB is scratch space that the depth of field also blurs through. Nothing else may draw
    // into it between this pass and the next, which reads it.
    if (BeginTarget(kQuarterB)) {
        SetTexture(0, input);
        SetTexture(1, depth);
        ApplyMaterial(m_aspMaterials[1]);
        PostEffectKernel::DiamondKernel kernel;
        // The size comes from fixed constants and not from the target, so the taps span the same
        // share of the picture at every resolution.
        PostEffectKernel::Diamond(kKernelWidth, kKernelHeight, 1.0f, kernel);
        SetConstant("gfOffsets", kernel.offsets.data(), sizeof(kernel.offsets));
        SetConstant("gfWeights", kernel.weights.data(), sizeof(kernel.weights));
        Draw();
    }
    if (BeginNextTarget()) {
        SetTexture(0, input);
        SetTexture(1, depth);
        SetTexture(2, m_pkTargets->GetTexture(kQuarterB));
        ApplyMaterial(m_aspMaterials[2]);
        SetConstant("gfBlurStrength", m_fStrength);
        Draw();
    }
    // Slot 2 holds kQuarterB, which later becomes a render target again, so both extra inputs are
    // released.
    SetTexture(1, nullptr);
    SetTexture(2, nullptr);
}

// ===========================================================================
// PostEffectCameraFilter
// ===========================================================================

PostEffectCameraFilter::PostEffectCameraFilter(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets) {
    SetName(kName);
    for (size_t i = 0; i < m_aspMaterials.size(); ++i) {
        m_aspMaterials[i] = FinishMaterial(kMaterials[i]);
        if (!m_aspMaterials[i]) SetUnusable();
    }
}

void PostEffectCameraFilter::SetSaturation(float saturation, float luminance) {
    m_fSaturation = FinishUnit(saturation);
    m_fLuminance = FinishUnit(luminance);
    // Adds the saturation to the mode but does not enable the effect. A colour bit already set
    // stays, and both are then drawn together.
    m_uiMode |= kSaturationBit;
}

void PostEffectCameraFilter::SetColor(const std::array<float, 4>& color) {
    // Stores the colour only. The mode is left alone, so the colour does not show until the colour
    // bit is set.
    for (size_t i = 0; i < color.size(); ++i) m_afColor[i] = FinishUnit(color[i]);
}

void PostEffectCameraFilter::SwitchFromOptions(bool on) {
    if (on) {
        // A saturation bit set earlier survives, and Apply then picks the combined material. The
        // colour is overwritten on the next line, so a caller wanting another one must call
        // SetColor after this.
        m_uiMode |= kColorBit;
        m_afColor = {1.0f, 0.0f, 0.0f, 0.0f};
    } else {
        // Clears the saturation bit as well, so switching on again starts with the colour alone.
        m_uiMode = 0;
    }
    SetEnabled(on);
}

void PostEffectCameraFilter::Apply(KyTexture* input) {
    if (!BeginNextTarget()) return;
    SetTexture(0, input);
    const bool color = (m_uiMode & kColorBit) != 0, saturation = (m_uiMode & kSaturationBit) != 0;
    // Only the three known modes choose a material; any other keeps the
    // quad's.
    if (m_uiMode == kColorBit) ApplyMaterial(m_aspMaterials[0]);
    if (m_uiMode == kSaturationBit) ApplyMaterial(m_aspMaterials[1]);
    if (m_uiMode == (kColorBit | kSaturationBit)) ApplyMaterial(m_aspMaterials[2]);
    // Constants are set only when one of the three materials was applied. A mode of 0, or one with
    // a further bit, still draws the input, but with the quad's own material and no constants.
    const bool known = m_uiMode == kColorBit || m_uiMode == kSaturationBit || m_uiMode == (kColorBit | kSaturationBit);
    if (known && color) SetConstant("colorFilter", m_afColor.data(), sizeof(m_afColor));
    if (known && saturation) {
        SetConstant("saturationRatio", m_fSaturation);
        SetConstant("luminanceRatio", m_fLuminance);
    }
    Draw();
}

// ===========================================================================
// PostEffectSplitScreen and PostEffectInverseScreen
// ===========================================================================

PostEffectSplitScreen::PostEffectSplitScreen(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets), m_spMaterial(FinishMaterial(kMaterial)) {
    SetName(kName);
    if (!m_spMaterial) SetUnusable();
}

// No constants are passed: the material gets the input picture and nothing else, so the look is
// decided entirely by its shader.
void PostEffectSplitScreen::Apply(KyTexture* input) {
    if (!BeginNextTarget()) return;
    SetTexture(0, input);
    ApplyMaterial(m_spMaterial);
    Draw();
}

PostEffectInverseScreen::PostEffectInverseScreen(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets), m_spMaterial(FinishMaterial(kMaterial)) {
    SetName(kName);
    if (!m_spMaterial) SetUnusable();
}

// The same steps as for the split screen; only the material differs.
void PostEffectInverseScreen::Apply(KyTexture* input) {
    if (!BeginNextTarget()) return;
    SetTexture(0, input);
    ApplyMaterial(m_spMaterial);
    Draw();
}
