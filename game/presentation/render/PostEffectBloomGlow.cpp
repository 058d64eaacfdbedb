// Bloom, glow and their kernels.
#include "game/presentation/render/PostEffectBloomGlow.h"

#include <cmath>
#include <new>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyMaterialInstance.h"
#include "engine/main/scene/KyRenderObject.h"
#include "game/presentation/materials/MaterialLibrary.h"

using namespace post_effect_ids;

// ===========================================================================
// Kernels
// ===========================================================================

namespace {

// The diamond's 13 weights normalised to sum 1, in tap order. They depend on
// nothing a call passes, so the exponentials, their sum and the divisions by
// it are made once (made per call they were three quarters of a build), by
// the same expressions in the same order, so each weight times the strength
// is the float a build of its own would give.
struct DiamondUnitWeights {
    // Filled in the order of the loops below, i outermost. Diamond pairs unit[n] with the nth
    // offset it writes by hand, so changing either order alone puts weights on the wrong taps.
    std::array<float, PostEffectKernel::kDiamondTaps> unit{};
    DiamondUnitWeights() {
        std::array<float, PostEffectKernel::kDiamondTaps> weight{};
        float sum = 0.0f;
        uint32_t tap = 0;
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j) {
                // Keeps the grid points within two steps of the centre, counted along the axes: 12
                // of the 25 drop out and 13 remain. That number has to equal kDiamondTaps, since
                // tap indexes the array without a check.
                if (std::abs(i) + std::abs(j) > 2) continue;
                weight[tap] = std::exp(-0.5f * static_cast<float>(i * i + j * j)) / std::sqrt(6.28318f);
                sum += weight[tap];
                ++tap;
            }
        // The weights before division are about 0.399 at the centre, 0.242 beside it, 0.147 on the
        // diagonals and 0.054 at the tips, summing to about 2.170. Divided, they become about
        // 0.184, 0.112, 0.068 and 0.025.
        for (tap = 0; tap < PostEffectKernel::kDiamondTaps; ++tap) unit[tap] = weight[tap] / sum;
    }
};

// The static is built on the first call and handed out by reference afterwards; the language makes
// that first construction happen once even if several threads arrive together.
const DiamondUnitWeights& DiamondUnit() {
    static const DiamondUnitWeights weights;
    return weights;
}

// The line's nine weights normalised to sum 1, made once for the same
// reason and by the same expressions in the same order (four line blurs a
// frame made them each time).
struct LineUnitWeights {
    std::array<float, PostEffectKernel::kLineTaps> unit{};
    LineUnitWeights() {
        float sum = 0.0f;
        for (int i = -4; i <= 4; ++i) {
            // Index i + 4 maps -4..4 onto 0..8. The curve is wider than the diamond's: the end
            // taps keep exp(-2), about 0.135 of the centre, and after division the centre is about
            // 0.204 and each end about 0.028.
            unit[static_cast<size_t>(i + 4)] = std::exp(-0.125f * static_cast<float>(i * i)) / std::sqrt(25.13272f);
            sum += unit[static_cast<size_t>(i + 4)];
        }
        for (float& weight : unit) weight /= sum;
    }
};

const LineUnitWeights& LineUnit() {
    static const LineUnitWeights weights;
    return weights;
}

// One four-float entry.
inline void PutKernelEntry(float* entry, float x, float y, float z, float w) {
    entry[0] = x;
    entry[1] = y;
    entry[2] = z;
    entry[3] = w;
}

}  // namespace

// Fills offsets in texture coordinates and weights for a target of width by height pixels. The
// size tests are written as !(x > 0) so that NaN, for which every comparison is false, is refused
// together with zero and negative sizes; infinity needs the separate isfinite tests.
bool PostEffectKernel::Diamond(float width, float height, float multiplier, DiamondKernel& kernel) {
    // A refused size or strength leaves a kernel that blurs nothing rather
    // than the previous frame's taps.
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height) ||
        !std::isfinite(multiplier)) {
        kernel = DiamondKernel();
        return false;
    }
    // Offsets i / width and j / height for i, j in -2..2: a negated quotient
    // is the quotient of the negated numerator, and 0 / size is +0, so four
    // divisions give all of them.
    const float x1 = 1.0f / width;
    // For a width of 256, x1 is 0.00390625 and x2 is 0.0078125, one and two texels.
    const float x2 = 2.0f / width;
    const float y1 = 1.0f / height;
    const float y2 = 2.0f / height;
    // Taps in order: (-2,0) (-1,-1) (-1,0) (-1,1) (0,-2) (0,-1) (0,0) (0,1)
    // (0,2) (1,-1) (1,0) (1,1) (2,0).
    float* offset = kernel.offsets.data();
    PutKernelEntry(offset + 0, -x2, 0.0f, 0.0f, 0.0f);
    PutKernelEntry(offset + 4, -x1, -y1, 0.0f, 0.0f);
    PutKernelEntry(offset + 8, -x1, 0.0f, 0.0f, 0.0f);
    PutKernelEntry(offset + 12, -x1, y1, 0.0f, 0.0f);
    PutKernelEntry(offset + 16, 0.0f, -y2, 0.0f, 0.0f);
    PutKernelEntry(offset + 20, 0.0f, -y1, 0.0f, 0.0f);
    PutKernelEntry(offset + 24, 0.0f, 0.0f, 0.0f, 0.0f);
    PutKernelEntry(offset + 28, 0.0f, y1, 0.0f, 0.0f);
    PutKernelEntry(offset + 32, 0.0f, y2, 0.0f, 0.0f);
    PutKernelEntry(offset + 36, x1, -y1, 0.0f, 0.0f);
    PutKernelEntry(offset + 40, x1, 0.0f, 0.0f, 0.0f);
    PutKernelEntry(offset + 44, x1, y1, 0.0f, 0.0f);
    PutKernelEntry(offset + 48, x2, 0.0f, 0.0f, 0.0f);
    const DiamondUnitWeights& unit = DiamondUnit();
    for (uint32_t tap = 0; tap < kDiamondTaps; ++tap) {
        // The unit weights sum to 1, so the scaled ones sum to the multiplier: 1 keeps the overall
        // brightness, 2 doubles it.
        const float weight = unit.unit[tap] * multiplier;
        PutKernelEntry(&kernel.weights[tap * 4], weight, weight, weight, weight);
    }
    // The arrays have 16 entries and the diamond uses 13. The rest are zeroed so that a reused
    // kernel carries nothing over and the extra entries add nothing to a weighted sum.
    for (uint32_t tap = kDiamondTaps; tap < 16; ++tap) {
        PutKernelEntry(&kernel.offsets[tap * 4], 0.0f, 0.0f, 0.0f, 0.0f);
        PutKernelEntry(&kernel.weights[tap * 4], 0.0f, 0.0f, 0.0f, 0.0f);
    }
    return true;
}

// Builds nine entries of four floats: x offset, y offset, weight, and a last float that is left as
// the caller had it. Both texel sizes must be finite, even the one the chosen direction does not
// use.
bool PostEffectKernel::Line(bool horizontal, float texelWidth, float texelHeight, std::array<float, 36>& kernel) {
    if (!std::isfinite(texelWidth) || !std::isfinite(texelHeight)) {
        // Offsets and weights are cleared on refusal, so a caller that ignores the result does not
        // blur with old taps.
        for (uint32_t n = 0; n < kLineTaps; ++n) kernel[n * 4] = kernel[n * 4 + 1] = kernel[n * 4 + 2] = 0.0f;
        return false;
    }
    const LineUnitWeights& unit = LineUnit();
    for (int i = -4; i <= 4; ++i) {
        float* entry = &kernel[static_cast<size_t>(i + 4) * 4];
        // With a horizontal line and a texel width of 1/480, the first entry's x is -4/480, about
        // -0.0083, the middle one's is 0 and the last one's is +4/480; y stays 0 throughout.
        entry[0] = horizontal ? static_cast<float>(i) * texelWidth : 0.0f;
        entry[1] = horizontal ? 0.0f : static_cast<float>(i) * texelHeight;
        entry[2] = unit.unit[static_cast<size_t>(i + 4)];
    }
    return true;
}

// ===========================================================================
// Bloom
// ===========================================================================

float PostEffectBloom::ClampThreshold(float threshold) {
    // Has to come before the range test: NaN fails both comparisons there and would be returned
    // unchanged. Infinity also gives the default here, not the maximum.
    if (!std::isfinite(threshold)) return kDefaultThreshold;
    return threshold < 0.0f ? 0.0f : threshold > kMaxThreshold ? kMaxThreshold : threshold;
}

PostEffectBloom::PostEffectBloom(PostEffectsStep* step, PostEffectTargets* targets) : PostEffect(step, targets) {
    SetName(kName);
    for (size_t i = 0; i < m_aspMaterials.size(); ++i) {
        m_aspMaterials[i] = KySingleShaderMaterial::Create(KyFixedString(kMaterials[i]), true);
        // One missing material marks the whole effect unusable, because Apply uses all four by
        // fixed index without testing them.
        if (!m_aspMaterials[i]) SetUnusable();
    }
    if (targets == nullptr || targets->GetGroup(kQuarterA) == nullptr || targets->GetGroup(kEighthA) == nullptr ||
        targets->GetGroup(kEighthB) == nullptr)
        SetUnusable();
}

void PostEffectBloom::Apply(KyTexture* input) {
    const float bias = -m_fThreshold;
    // Needs a threshold below 1, or the division breaks down. A threshold of 0.5 gives a bias of
    // -0.5 and a scale of 2; adding the bias and then scaling takes 0.5 to 0 and leaves 1 at 1.
    const float brightScale = 1.0f / (1.0f - m_fThreshold);
    SetConstant("gfBrightBias", bias);
    SetConstant("gfBrightScale", brightScale);
    SetConstant("gfBloomScale", m_fScale);
    // The shaders' sampling steps: a texel of the picture for the bright
    // pass, four of the quarter for the down-sample.
    KyTexture* quarter = m_pkTargets->GetTexture(kQuarterA);
    if (input != nullptr && input->GetWidth() > 0 && input->GetHeight() > 0) {
        // Reached with a non-empty picture, so neither division is by zero. A picture 1920 wide
        // gives a horizontal step of 1/1920.
        const float texel[4] = {1.0f / static_cast<float>(input->GetWidth()),
                                1.0f / static_cast<float>(input->GetHeight()), 0.0f, 0.0f};
        SetConstant("gfBrightTexel", texel, sizeof(texel));
    }
    if (quarter != nullptr && quarter->GetWidth() > 0 && quarter->GetHeight() > 0) {
        // A quarter target 480 wide gives 4/480, about 0.0083.
        const float texel[4] = {4.0f / static_cast<float>(quarter->GetWidth()),
                                4.0f / static_cast<float>(quarter->GetHeight()), 0.0f, 0.0f};
        SetConstant("gfTexel", texel, sizeof(texel));
    }
    // Bright pass at a quarter.
    if (BeginTarget(kQuarterA)) {
        SetTexture(0, input);
        ApplyMaterial(m_aspMaterials[0]);
        Draw();
    }
    // Down to an eighth.
    if (BeginTarget(kEighthA)) {
        SetTexture(0, m_pkTargets->GetTexture(kQuarterA));
        ApplyMaterial(m_aspMaterials[1]);
        Draw();
    }
    // Two diamond blurs, there and back.
    PostEffectKernel::DiamondKernel kernel;
    KyTexture* eighth = m_pkTargets->GetTexture(kEighthA);
    // The kernel is sized from the eighth target, the one being read and written, so its offsets
    // are whole texels there. The null test comes first because the size is read through the
    // pointer.
    const bool built = eighth != nullptr && PostEffectKernel::Diamond(static_cast<float>(eighth->GetWidth()),
                                                                      static_cast<float>(eighth->GetHeight()), 1.0f,
                                                                      kernel);
    if (built) {
        SetConstant("gfOffsets", kernel.offsets.data(), sizeof(kernel.offsets));
        SetConstant("gfWeights", kernel.weights.data(), sizeof(kernel.weights));
        // Each row is source, then destination. A target cannot be sampled while it is drawn into,
        // hence the swap through kEighthB; the even number of passes brings the result back to
        // kEighthA, where the final step reads it.
        const uint32_t passes[2][2] = {{kEighthA, kEighthB}, {kEighthB, kEighthA}};
        for (const auto& pass : passes) {
            if (!BeginTarget(pass[1])) continue;
            SetTexture(0, m_pkTargets->GetTexture(pass[0]));
            ApplyMaterial(m_aspMaterials[2]);
            Draw();
        }
    }
    // Added back to the picture.
    if (BeginNextTarget()) {
        // If the kernel was not built, this is still the unblurred down-sample, and it is added as
        // it stands.
        SetTexture(0, m_pkTargets->GetTexture(kEighthA));
        SetTexture(1, input);
        ApplyMaterial(m_aspMaterials[3]);
        SetConstant("gfBloomScale", m_fScale);
        Draw();
    }
    // Outside the test, so slot 1 lets go of the picture whether or not the last draw took place.
    SetTexture(1, nullptr);
}

// ===========================================================================
// Glow
// ===========================================================================

uint32_t TQGlowObjectRenderer::Render(KyMaterial* material, float biasStep, KyTexture* depth,
                                      TQEffectPasses& passes) {
    // Draws the glow objects of every pass record with the given material and the depth texture in
    // shader map 0, putting each object's own material and map back before moving to the next. The
    // result counts draws, so an object listed in two records counts twice.
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || material == nullptr) return 0;
    uint32_t drawn = 0;
    for (uint32_t r = 0; r < passes.GetCount(); ++r) {
        const TQEffectPassRecord& record = passes.GetAt(r);
        // A copy, so the offsets below shift this draw's camera and leave the record as it was. A
        // bias step of 0.001 moves X by 0.001 and Y by 0.002.
        KyFrustum frustum = record.frustum;
        frustum.m_fOffsetX += biasStep;
        frustum.m_fOffsetY += 2.0f * biasStep;
        if (renderer->GetFrameState() == KyRenderer::kFrameOpen)
            renderer->SetCameraData(record.location, record.direction, record.up, record.right, frustum,
                                    record.viewport);
        for (const KyPointer<KyRenderObject>& object : record.glow) {
            if (!object) continue;
            const KyMaterialInstance* active = object->GetActiveMaterialInstance();
            // Held in a smart pointer so that the object's own material stays alive while the glow
            // material has taken its place. It is null when the object had no active material.
            KyPointer<KyMaterial> former = active != nullptr ? active->GetMaterial() : nullptr;
            object->ApplyMaterialAndActivate(material);
            KyPropertyState* state = object->GetPropertyState();
            auto* texturing =
                state != nullptr ? static_cast<KyTexturingProperty*>(state->GetAt(KyProperty::kTexturing)) : nullptr;
            KyPointer<KyTexture> formerTexture;
            uint16_t formerFlags = 0;
            bool madeMap = false;
            KyTexturingProperty::ShaderMap* map = nullptr;
            if (texturing != nullptr) {
                map = texturing->GetShaderMap(0);
                if (map == nullptr) {
                    // The allocation gives null on failure instead of throwing. Reading the map
                    // back afterwards covers that case: map stays null, madeMap stays false and
                    // the object is drawn without the depth texture.
                    texturing->SetShaderMap(0, new (std::nothrow) KyTexturingProperty::ShaderMap());
                    map = texturing->GetShaderMap(0);
                    madeMap = map != nullptr;
                }
                if (map != nullptr) {
                    formerTexture = map->GetTexture();
                    formerFlags = map->GetFlags();
                    map->SetTexture(depth);
                    // Clears bits 8 to 13 and keeps the others: 0xFF21 becomes 0xC021. The full
                    // former value is kept for the restore.
                    map->SetFlags(static_cast<uint16_t>(formerFlags & ~0x3F00u));
                }
            }
            object->UpdateProperties();
            object->RenderImmediate(*renderer);
            ++drawn;
            object->SetActiveMaterial(former);
            // A map that was already there gets its texture and flags back. One made here stays on
            // the object but gives up the depth texture; the next call finds it in place and
            // treats it as the object's own.
            if (map != nullptr && !madeMap) {
                map->SetTexture(formerTexture);
                map->SetFlags(formerFlags);
            } else if (madeMap) {
                map->SetTexture(nullptr);
            }
        }
    }
    return drawn;
}

PostEffectGlow::PostEffectGlow(PostEffectsStep* step, PostEffectTargets* targets) : PostEffect(step, targets) {
    SetName(kName);
    if (TQMaterialLibrary* library = TQMaterialLibrary::Get())
        m_spObjectMaterial = library->CreateMaterial(KyFixedString(kObjectMaterial));
    for (size_t i = 0; i < m_aspMaterials.size(); ++i) {
        m_aspMaterials[i] = KySingleShaderMaterial::Create(KyFixedString(kMaterials[i]), true);
        if (!m_aspMaterials[i]) SetUnusable();
    }
    // These are the targets Apply draws into by id. kDepth is not among them, so a missing depth
    // texture does not disable the effect.
    for (uint32_t id : {kGlow, kGlowHalf, kQuarterA, kQuarterB, kEighthA, kEighthB})
        if (targets == nullptr || targets->GetGroup(id) == nullptr) SetUnusable();
    // Also covers a missing material library, since the pointer then stays null.
    if (!m_spObjectMaterial) SetUnusable();
}

// Passes the switch on to the effect passes, the same object whose records the glow renderer walks
// in Apply.
void PostEffectGlow::OnEnableChanged() { m_pkTargets->GetEffectPasses().SetGlowEnabled(IsEnabled()); }

// One full draw from one target to another. The two ids must differ, as the source is sampled
// while the destination is written. If the destination cannot be begun, nothing is bound or drawn.
void PostEffectGlow::Pass(uint32_t from, uint32_t to, KyMaterial* material) {
    if (!BeginTarget(to)) return;
    SetTexture(0, m_pkTargets->GetTexture(from));
    ApplyMaterial(material);
    Draw();
}

// Blurs along one axis. A horizontal call followed by a vertical one gives a two-dimensional blur
// from 9 + 9 samples per pixel instead of 81.
void PostEffectGlow::Blur(uint32_t from, uint32_t to, bool horizontal, float texelWidth, float texelHeight) {
    // Zeroed at the start because Line leaves the fourth float of each entry alone, and all 36 are
    // sent to the shader.
    std::array<float, 36> kernel{};
    if (!PostEffectKernel::Line(horizontal, texelWidth, texelHeight, kernel)) return;
    SetConstant("blurKernel", kernel.data(), sizeof(kernel));
    Pass(from, to, m_aspMaterials[2]);
}

void PostEffectGlow::Apply(KyTexture* input) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return;
    // 1. The glow objects into the full-size glow target.
    KyTexture* depth = m_pkTargets->GetTexture(kDepth);
    // Reset first, so the count reads 0 when the glow target cannot be begun.
    m_uiObjectsDrawn = 0;
    if (BeginTarget(m_pkTargets->GetGroup(kGlow), 7)) {
        m_uiObjectsDrawn = m_kObjects.Render(m_spObjectMaterial, kBiasStep, depth, m_pkTargets->GetEffectPasses());
        renderer->EndUsingRenderTargetGroup();
    }
    // 2. Combined with the scene. The glow target is read while the
    // combination is written, so it is drawn into a copy and copied back:
    // the down-sample reads the result from the glow target.
    const uint32_t width = m_pkTargets->GetWidth(), height = m_pkTargets->GetHeight();
    // The copy is kept between calls and remade when the size differs or when the last attempt
    // failed.
    if (!m_spCopy || m_spCopy->GetWidth() != width || m_spCopy->GetHeight() != height) {
        KyTexture::FormatRequest request;
        request.m_ePixelLayout = KyTexture::LAYOUT_COLOR_32;
        request.m_eAlphaFormat = KyTexture::ALPHA_FULL;
        request.m_eMipMapped = KyTexture::MIPMAP_OFF;
        KyPointer<KyRenderedTexture> copy = KyRenderedTexture::Create(width, height, renderer, request);
        m_spCopy = copy.Get();
        // Replaced together with the texture: if creation fails, the group becomes null too, so no
        // group for the old size survives and the combination below is skipped.
        m_spCopyGroup = copy ? KyRenderTargetGroup::Create(copy->GetBuffer(), renderer, false, false) : nullptr;
    }
    // Both casts give null for a null texture or one of another type; the buffers needed for the
    // copy come from the rendered type.
    auto* glowTexture = dynamic_cast<KyRenderedTexture*>(m_pkTargets->GetTexture(kGlow));
    auto* copyTexture = dynamic_cast<KyRenderedTexture*>(m_spCopy.Get());
    if (m_spCopyGroup && glowTexture != nullptr && copyTexture != nullptr && BeginTarget(m_spCopyGroup)) {
        ApplyMaterial(m_aspMaterials[0]);
        SetTexture(0, input);
        SetTexture(1, glowTexture);
        Draw();
        // The glow texture leaves its sampling slot before the next line copies into its buffer.
        SetTexture(1, nullptr);
        renderer->Copy(copyTexture->GetBuffer(), glowTexture->GetBuffer(), nullptr, nullptr, 0);
    }
    // 3. Half, then quarter.
    Pass(kGlow, kGlowHalf, m_aspMaterials[1]);
    Pass(kGlowHalf, kQuarterA, m_aspMaterials[1]);
    // 4.-5. Line blurs at a quarter and an eighth.
    const float quarterW = 1.0f / (0.25f * static_cast<float>(width));
    const float quarterH = 1.0f / (0.25f * static_cast<float>(height));
    Blur(kQuarterA, kQuarterB, true, quarterW, quarterH);
    // The second direction writes back to kQuarterA, which then holds the finished quarter blur
    // for both the eighth blur and the final draw.
    Blur(kQuarterB, kQuarterA, false, quarterW, quarterH);
    const float eighthW = 1.0f / (0.125f * static_cast<float>(width));
    const float eighthH = 1.0f / (0.125f * static_cast<float>(height));
    // Reads the blurred quarter with steps of an eighth's texel, so the nine taps reach twice as
    // far: at a width of 1920, 4/240 to each side instead of 4/480. It also does the down-sample,
    // as no separate pass fills the eighth.
    Blur(kQuarterA, kEighthB, true, eighthW, eighthH);
    Blur(kEighthB, kEighthA, false, eighthW, eighthH);
    // 6. Added to the picture.
    if (BeginNextTarget()) {
        SetTexture(0, input);
        SetTexture(1, m_pkTargets->GetTexture(kEighthA));
        SetTexture(2, m_pkTargets->GetTexture(kQuarterA));
        ApplyMaterial(m_aspMaterials[3]);
        SetConstant("g_GlowStrength", m_fStrength);
        Draw();
        // Slots 1 and 2 are emptied so that the glow targets are not still bound for sampling when
        // they are next drawn into.
        SetTexture(1, nullptr);
        SetTexture(2, nullptr);
    }
}
