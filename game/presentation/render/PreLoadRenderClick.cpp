// The loading indicator's quad and its pulse.
#include "game/presentation/render/PreLoadRenderClick.h"

#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/materials/KySingleShaderMaterial.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KySourceTexture.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "engine/mesh/screen/KyMeshScreenElements.h"

// Draws a small quad with two texture maps whose blend weights follow a triangle wave. Each
// Perform moves the wave one step, writes the weights into the extra data attached to the quad,
// and draws only once the shader is known and a render target group is bound. The wave's counter
// and direction belong to the file, not the object, so a new instance carries on from the current
// position until ResetPulse is called.
const KyRTTI TQPreLoadRenderClick::ms_RTTI("TQPreLoadRenderClick", &KyRenderClick::ms_RTTI);

namespace {

int32_t g_pulse = 0;
bool g_falling = false;

KyTexturingProperty::ShaderMap* LoadingMap(const char* path) {
    KyTexture::FormatRequest request;
    KyPointer<KySourceTexture> texture = KySourceTexture::Create(KyFixedString(path), request);
    return new KyTexturingProperty::ShaderMap(texture, 0, KyTexturingProperty::kWrapSWrapT,
                                              KyTexturingProperty::kFilterBilerp, 0);
}

}  // namespace

// The effect library may arrive after the click: it is asked again at each
// turn of the pulse rather than every frame, each miss being reported.
bool TQPreLoadRenderClick::ShaderKnown(bool ask) {
    KyShaderFactory* factory = KyShaderFactory::GetInstance();
    if (factory == nullptr || !ask) return false;
    return factory->RetrieveShader(KyFixedString(kMaterialName), KySingleShaderMaterial::kAnyImplementation) != nullptr;
}

int32_t TQPreLoadRenderClick::GetPulse() { return g_pulse; }

void TQPreLoadRenderClick::ResetPulse() {
    g_pulse = 0;
    g_falling = false;
}

float TQPreLoadRenderClick::StepPulse() {
    // Counts calls, not time, so the pulse speed follows the frame rate. Each end is clamped and
    // flips the direction: after kPulseTop the next call gives kPulseTop - 1, and a full cycle
    // takes 2 * kPulseTop calls.
    g_pulse += g_falling ? -1 : 1;
    if (g_pulse >= kPulseTop) {
        g_pulse = kPulseTop;
        g_falling = true;
    } else if (g_pulse <= 0) {
        g_pulse = 0;
        g_falling = false;
    }
    // Without the casts, integer division would give 0 everywhere below the top.
    return static_cast<float>(g_pulse) / static_cast<float>(kPulseTop);
}

TQPreLoadRenderClick::TQPreLoadRenderClick() {
    SetName(KyFixedString(kName));
    m_spQuad = new KyMeshScreenElements(false, false, 1, 1, 1, 4, 4, 2, 2);
    m_spQuad->SetName(KyFixedString("PreLoad"));
    const int32_t handle = m_spQuad->Insert(4);
    if (handle >= 0) {
        m_spQuad->SetRectangle(handle, 0.879f, 0.782f, 0.1f, 0.178f);
        m_spQuad->SetTextureRectangle(handle, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    KyPointer<KyTexturingProperty> texturing(new KyTexturingProperty());
    texturing->SetShaderMap(0, LoadingMap(kWhiteTexture));
    texturing->SetShaderMap(1, LoadingMap(kBlackTexture));
    m_spQuad->AttachProperty(texturing);
    auto* blend = new KyVectorExtraData();
    blend->SetName(KyFixedString(kBlendFactorName));
    blend->SetValue(1.0f, 1.0f, 0.0f, 0.0f);
    m_spQuad->AddExtraData(blend);
    // Kept so Perform can rewrite the weights in place.
    m_pkBlend = blend;
    KyPointer<KyMaterial> material = KySingleShaderMaterial::Create(KyFixedString(kMaterialName), false);
    if (material) m_spQuad->ApplyMaterialAndActivate(material);
    // Asks regardless of where the shared pulse stands.
    m_shaderKnown = ShaderKnown(true);
    m_spQuad->UpdateProperties();
    m_spQuad->Update(0.0f, false);
}

TQPreLoadRenderClick::~TQPreLoadRenderClick() = default;

const float* TQPreLoadRenderClick::GetBlendFactor() const { return m_pkBlend->GetValue(); }

void TQPreLoadRenderClick::Perform(uint32_t) {
    m_drawn = 0;
    // Stepped before the early return, because the shader retry below depends on the pulse
    // reaching an end even while nothing is drawn.
    const float x = StepPulse();
    // The weights sum to 1: x = 0.25 gives 0.75 and 0.25.
    m_pkBlend->SetValue(1.0f - x, x, 0.0f, 0.0f);
    m_spQuad->UpdateProperties();
    // Once found, the shader is not looked up again.
    if (!m_shaderKnown)
        m_shaderKnown = ShaderKnown(g_pulse == 0 || g_pulse == kPulseTop);
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (!m_shaderKnown || renderer == nullptr || !renderer->IsRenderTargetGroupBound()) return;
    renderer->SetScreenSpaceCameraData(nullptr);
    renderer->RenderMesh(m_spQuad);
    m_drawn = 1;
}
