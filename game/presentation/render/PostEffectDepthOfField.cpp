// Depth of field.
#include "game/presentation/render/PostEffectDepthOfField.h"

#include <cmath>

#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/frame/KyRenderStep.h"
#include "engine/main/render/frame/KyRenderView.h"
#include "engine/main/render/frame/KyViewRenderClick.h"
#include "game/presentation/render/PostEffectBloomGlow.h"

using namespace post_effect_ids;

namespace {

// Works out the constants for depth of field and runs its passes. Apply takes the frustum of the
// background camera from the depth source step, inverts the projection it gives and hands the
// matrix, the range and the strength to the first material. The quarter targets then carry the
// picture: kQuarterA is filled, blurred into kQuarterB and back, and read by the last pass beside
// the untouched input. When the frustum is missing or cannot be inverted, this identity stands in
// for the matrix, so the passes still run.
constexpr std::array<float, 16> kDepthOfFieldIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A general 4 x 4 inverse by cofactors; false when the determinant is 0
// or not finite.
bool InvertProjection(const std::array<double, 16>& m, std::array<double, 16>& inverse) {
    // c is the transposed cofactor matrix, so dividing it by the determinant gives the inverse
    // directly: c[4], in row 1 and column 0, is the cofactor of m[1], in row 0 and column 1. The
    // signs alternate with row plus column, which is why every second entry begins with a minus.
    std::array<double, 16> c{};
    c[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    c[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    c[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    c[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    c[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    c[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    c[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    c[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    c[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    c[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    c[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    c[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    c[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    c[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    c[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    c[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row with the cofactors already at hand: row 0 of m times column 0 of
    // c.
    const double determinant = m[0] * c[0] + m[1] * c[4] + m[2] * c[8] + m[3] * c[12];
    // Only an exact 0 is refused here. A tiny determinant passes and can give huge entries, which
    // InverseProjection checks again after narrowing to float. On false the caller's inverse is
    // left untouched.
    if (determinant == 0.0 || !std::isfinite(determinant)) return false;
    for (size_t i = 0; i < 16; ++i) inverse[i] = c[i] / determinant;
    return true;
}

}  // namespace

PostEffectDepthOfField::PostEffectDepthOfField(PostEffectsStep* step, PostEffectTargets* targets)
    : PostEffect(step, targets) {
    SetName(kName);
    // The index ties each name to its pass in Apply: 0 weights by focus, 1 and 2 blur, 3 blends
    // and 4 draws the diagnostic picture. One missing material makes the whole effect unusable,
    // even if it is the diagnostic one.
    for (size_t i = 0; i < m_aspMaterials.size(); ++i) {
        m_aspMaterials[i] = KySingleShaderMaterial::Create(KyFixedString(kMaterials[i]), true);
        if (!m_aspMaterials[i]) SetUnusable();
    }
    if (targets == nullptr || targets->GetGroup(kQuarterA) == nullptr || targets->GetGroup(kQuarterB) == nullptr)
        SetUnusable();
}

bool PostEffectDepthOfField::IsPassThrough() const {
    // Comes first because Apply forces the strength to 1 for the diagnostic picture, whatever the
    // stored strength and blurs are.
    if (m_kValues.diagnostic) return false;
    // One blur that is not 0 is enough to keep the effect running. The visual quality is not asked
    // here: at the lowest one Apply still draws its passes, with a strength of 0.
    return m_kValues.strength == 0.0f || (m_kValues.nearBlur == 0.0f && m_kValues.farBlur == 0.0f);
}

std::array<float, 16> PostEffectDepthOfField::InverseProjection(const KyFrustum& frustum) {
    // Worked in double, since the cofactors multiply three entries each and subtract the products,
    // which would lose digits in float when near and far lie far apart.
    const double l = frustum.m_fLeft, r = frustum.m_fRight, t = frustum.m_fTop, b = frustum.m_fBottom;
    const double n = frustum.m_fNear, f = frustum.m_fFar;
    // Guards the three divisions below. NaN passes these comparisons but ends up in the
    // determinant, where InvertProjection refuses it.
    if (r == l || t == b || f == n) return kDepthOfFieldIdentity;
    // Laid out for row vectors: the last row is the translation, and the 1.0 copies the view
    // distance into w. Depth runs from 0 at the near plane to 1 at the far one. With n = 1 and f =
    // 3 the third column holds 1.5 and -1.5, so distance 1 gives 0 / 1 = 0 and distance 3 gives 3
    // / 3 = 1.
    const std::array<double, 16> projection = {
        2.0 / (r - l),      0.0,                0.0,               0.0,  //
        0.0,                2.0 / (t - b),      0.0,               0.0,  //
        -(l + r) / (r - l), -(t + b) / (t - b), f / (f - n),       1.0,  //
        0.0,                0.0,                -f * n / (f - n),  0.0,
    };
    std::array<double, 16> inverse{};
    // A near or far distance of 0 also ends here: f * n is then 0, and the determinant with it.
    if (!InvertProjection(projection, inverse)) return kDepthOfFieldIdentity;
    std::array<float, 16> result{};
    for (size_t i = 0; i < 16; ++i) {
        result[i] = static_cast<float>(inverse[i]);
        // A finite double can still overflow to infinity as a float, so the check follows the
        // cast. One bad entry drops the whole matrix.
        if (!std::isfinite(result[i])) return kDepthOfFieldIdentity;
    }
    return result;
}

const KyFrustum* PostEffectDepthOfField::FindBackFrustum(KyRenderStep* background) {
    // The cast also covers a null step, for which it gives null.
    auto* clickStep = dynamic_cast<KyClickRenderStep*>(background);
    if (clickStep == nullptr) return nullptr;
    KyRenderClickList& clicks = clickStep->GetRenderClicks();
    for (uint32_t i = 0; i < clicks.GetCount(); ++i) {
        auto* click = dynamic_cast<KyViewRenderClick*>(clicks.GetAt(i));
        if (click == nullptr || click->GetName() != KyFixedString(kBackgroundClick)) continue;
        KyTCountedList<KyRenderView>& views = click->GetRenderViews();
        for (uint32_t v = 0; v < views.GetCount(); ++v) {
            auto* view = dynamic_cast<Ky3DRenderView*>(views.GetAt(v));
            if (view == nullptr || view->GetName() != KyFixedString(kBackView)) continue;
            KyCamera* camera = view->GetCamera();
            // The first matching view decides: if it has no camera, the search ends with null and
            // later clicks are not tried. The pointer refers to the camera's own frustum, so use
            // it at once and do not keep it.
            return camera != nullptr ? &camera->GetViewFrustum() : nullptr;
        }
    }
    return nullptr;
}

void PostEffectDepthOfField::Apply(KyTexture* input) {
    KyTexture* depth = m_pkTargets->GetTexture(kDepth);
    const float range[4] = {m_kValues.focalPoint, m_kValues.nearPlane, m_kValues.farFade, m_kValues.rangeW};
    SetConstant("gfRange", range, sizeof(range));
    // The lowest visual quality has no depth effects: nothing is blurred.
    const float s = m_kValues.diagnostic                        ? 1.0f
                    : PostEffectTargets::AreDepthEffectsEnabled() ? m_kValues.strength
                                                                  : 0.0f;
    const float strength[2] = {s, s};
    SetConstant("gfStrength", strength, sizeof(strength));
    const KyFrustum* frustum = FindBackFrustum(m_pkTargets->GetDepthSource());
    const std::array<float, 16> inverse = frustum != nullptr ? InverseProjection(*frustum) : kDepthOfFieldIdentity;
    SetConstant("gfInvProjMatrix", inverse.data(), sizeof(inverse));
    KyTexture* scene = m_pkTargets->GetTexture(kPingPongA);
    PostEffectKernel::DiamondKernel kernel;
    // The offsets are steps of one texel in the quarter picture: a scene of 1280 x 720 gives a
    // kernel for 320 x 180, where the neighbouring tap lies 1 / 320 away. kPingPongA serves only
    // for its size here. A missing scene leaves built false, and the blur is skipped.
    const bool built = scene != nullptr && PostEffectKernel::Diamond(static_cast<float>(scene->GetWidth()) / 4.0f,
                                                                     static_cast<float>(scene->GetHeight()) / 4.0f,
                                                                     1.0f, kernel);
    // The focus-weighted quarter picture.
    if (BeginTarget(kQuarterA)) {
        SetTexture(0, input);
        SetTexture(1, depth);
        ApplyMaterial(m_aspMaterials[0]);
        // The same three arrays as were set before the pass, given again once the material is
        // applied. A change to one of them has to reach both places.
        SetConstant("gfRange", range, sizeof(range));
        SetConstant("gfStrength", strength, sizeof(strength));
        SetConstant("gfInvProjMatrix", inverse.data(), sizeof(inverse));
        Draw();
    }
    // The blur passes read slot 0 only, so the depth texture is taken out of slot 1 first.
    SetTexture(1, nullptr);
    // Blurred there and back (a kernel of no size blurs nothing: skipped).
    if (built) {
        SetConstant("gfOffsets", kernel.offsets.data(), sizeof(kernel.offsets));
        SetConstant("gfWeights", kernel.weights.data(), sizeof(kernel.weights));
        // Each row is source, target and material index. The second pass ends in kQuarterA, which
        // the last pass reads; with the blur skipped, it finds the unblurred focus picture in the
        // same place.
        const uint32_t passes[2][3] = {{kQuarterA, kQuarterB, 1}, {kQuarterB, kQuarterA, 2}};
        for (const auto& pass : passes) {
            if (!BeginTarget(pass[1])) continue;
            SetTexture(0, m_pkTargets->GetTexture(pass[0]));
            ApplyMaterial(m_aspMaterials[pass[2]]);
            Draw();
        }
    }
    // Over the sharp picture, or the diagnostic picture of the focus.
    if (BeginNextTarget()) {
        SetTexture(0, m_pkTargets->GetTexture(kQuarterA));
        SetTexture(1, input);
        ApplyMaterial(m_aspMaterials[m_kValues.diagnostic ? 4 : 3]);
        Draw();
    }
    // Unbinds the input, so that the next effect does not inherit it in slot 1.
    SetTexture(1, nullptr);
}
