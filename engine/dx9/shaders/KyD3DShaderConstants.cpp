// The values of predefined constants (the frame's matrices, the material,
// fog, time, alpha test...) and of object constants (a light's or texture
// effect's values), computed for the drawn object and sent through the
// program.
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9SubmeshBones.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/effects/KyTextureEffect.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shadows/KyShadowGenerator.h"
#include "engine/main/shadows/KyShadowMap.h"
#include "platform/gpu/D3DXMath.h"

using namespace gpu;
using Entry = KyShaderConstantMapEntry;

namespace {

// Directional lights stand this far away along their direction.
constexpr float kFarDistance = 1048576.0f;

// Scratch of 1024 floats, room for 64 matrices of 16 floats or 256 four-float registers.
// SetPredefinedConstant and SetObjectConstant both build their value here, so a value must go to
// the program before either runs again.
float s_values[64 * 16];

// Answers null for a drawn object without a property state. Callers cast the result statically by
// slot, so the type asked for must match the class they cast to, and they must test for null
// first.
KyProperty* PropertyOf(const KyShaderCallContext& context, int32_t type) {
    return context.m_pkProperties != nullptr ? context.m_pkProperties->GetAt(type) : nullptr;
}

// Writes 16 floats: 64 bytes cleared, then the diagonal at 0, 5, 10 and 15.
void Identity(float* m) {
    std::memset(m, 0, 64);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// With row vectors the left operand applies first, so Multiply(view, projection) takes a point
// through the view and then the projection. The result comes last here, while the library call
// takes it first.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) { D3DXMatrixMultiply(&out, &a, &b); }

// Matrices 1 .. 24: World, View, Projection and their products, inverted
// for the even codes of each twelve, transposed from 13 on.
void FrameMatrix(uint32_t code, const KyDX9Renderer& renderer, float* out) {
    // Code 16 gives base 3: odd, so inverted; 3 / 2 = 1, so the view matrix; and above 12, so
    // transposed. The result is the transposed inverse view. Codes outside 1 to 24 must be kept
    // out by the caller.
    const uint32_t base = (code - 1) % 12;  // 0 Proj, 2 View, 4 World, 6 WorldView, 8 ViewProj, 10 WorldViewProj
    const bool inverse = (base % 2) == 1;
    const bool transpose = code > 12;
    D3DMATRIX m;
    switch (base / 2) {
        case 0: m = renderer.GetProjectionMatrix(); break;
        case 1: m = renderer.GetViewMatrix(); break;
        case 2: m = renderer.GetWorldMatrix(); break;
        case 3: m = renderer.GetWorldViewMatrix(); break;
        // View times projection is the one product formed here; the other cases copy a matrix the
        // renderer hands out.
        case 4: Multiply(renderer.GetViewMatrix(), renderer.GetProjectionMatrix(), m); break;
        default: m = renderer.GetWorldViewProjectionMatrix(); break;
    }
    if (inverse) {
        D3DMATRIX inv;
        D3DXMatrixInverse(&inv, nullptr, &m);
        m = inv;
    }
    // After the transpose each register holds a column of the matrix, so a program can transform a
    // row vector with four dot products.
    if (transpose) {
        D3DMATRIX t;
        D3DXMatrixTranspose(&t, &m);
        m = t;
    }
    std::memcpy(out, m.m, 64);
}

void Four(float* out, float a, float b, float c, float d) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
    out[3] = d;
}

// The texturing property's map of a texture-transform or size code.
const KyTexturingProperty::Map* MapOf(const KyShaderCallContext& context, uint32_t slot, uint32_t extra) {
    // Null means there is no texturing property, or the slot or shader map index lies past the
    // property's count. The extra value picks the map within slots 8 and 9 and is ignored for the
    // other slots.
    auto* texturing = static_cast<KyTexturingProperty*>(PropertyOf(context, KyProperty::kTexturing));
    if (texturing == nullptr) return nullptr;
    if (slot == 8) return texturing->GetDecalMap(extra);
    if (slot == 9) return extra < texturing->GetShaderMapCount() ? texturing->GetShaderMap(extra) : nullptr;
    return slot < texturing->GetMapCount() ? texturing->GetMap(slot) : nullptr;
}

// Slots of codes 37-68 and 88-95, in the order base, dark, detail, gloss,
// glow, bump, decal, shader, normal, parallax (decal 8, shader 9 here).
constexpr uint32_t kTransformSlots[10] = {0, 1, 2, 3, 4, 5, 8, 9, 6, 7};

bool TextureTransform(const KyShaderCallContext& context, uint32_t code, uint32_t extra, float* out) {
    // Codes 37 to 68 make groups 0 to 7 and codes 88 to 95 make groups 8 and 9, four variants
    // each. Code 66 gives 29 / 4 = 7, slot 9 (shader), with variant 29 % 4 = 1, the inverse. Code
    // 94 gives group 9, slot 7 (parallax), with variant 2, the transpose.
    const uint32_t group = code <= 68 ? (code - 37) / 4 : 8 + (code - 88) / 4;
    const uint32_t variant =
        code <= 68 ? (code - 37) % 4 : (code - 88) % 4;  // plain, Inv, Transpose, InvTranspose
    const KyTexturingProperty::Map* map = MapOf(context, kTransformSlots[group], extra);
    D3DMATRIX matrix;
    // Size 4 puts the translation in the fourth row. A missing map is passed on as a null
    // transform, which yields the identity.
    KyD3DShaderConstantMap::BuildTextureTransformMatrix(
        matrix, map != nullptr ? map->GetTextureTransform() : nullptr, variant == 1 || variant == 3,
        4);
    if (variant >= 2) {
        D3DMATRIX t;
        D3DXMatrixTranspose(&t, &matrix);
        matrix = t;
    }
    std::memcpy(out, matrix.m, 64);
    // There is no failing case: a missing property, map or transform has already become the
    // identity, so the program still gets a usable matrix.
    return true;
}

// The float value the object's time controller keeps.
bool UpdateTime(const KyShaderCallContext& context, float& time) {
    // Made per call: interned strings live with the table, not the process.
    const KyFixedString kName(KyTimeSyncController::kTimeExtraDataName);
    KyExtraData* extra = context.m_pkObject != nullptr ? context.m_pkObject->GetExtraData(kName) : nullptr;
    // The class test must come before the static cast, since extra data is found by name alone and
    // could be of another class. False here ends as kUnknownEntry for codes 82 to 86 in
    // SetPredefinedConstant.
    if (extra == nullptr || !extra->GetRTTI()->IsKindOf(&KyFloatExtraData::ms_RTTI)) return false;
    time = static_cast<KyFloatExtraData*>(extra)->GetValue();
    return true;
}

// The row is picked by a three-bit field of the alpha property's flags, so eight rows cover each
// possible index and the lookups need no range check. The three numbers of a row go to x, y and z
// of the register.
constexpr float kAlphaTests[8][3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 0}, {1, 0, 0},
                                     {0, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 1, 1}};

// The effect kinds of the object types: 0 ambient, 2 point, 3
// directional, 4 spot, 5-7 their shadow-casting forms.
bool IsDirectional(uint32_t objectType) { return objectType == 3 || objectType == 6; }
bool IsPoint(uint32_t objectType) { return objectType == 2 || objectType == 5; }
bool IsSpot(uint32_t objectType) { return objectType == 4 || objectType == 7; }

// An effect that is neither a spot nor a directional light gets the x axis, so callers have a unit
// vector to work with in that case too.
KyPoint3 LightDirection(const KyDynamicEffect* effect) {
    if (const KySpotLight* spot = KyDynamicCast<KySpotLight>(effect)) return spot->GetWorldDirection();
    if (const KyDirectionalLight* directional = KyDynamicCast<KyDirectionalLight>(effect)) return directional->GetWorldDirection();
    return {1.0f, 0.0f, 0.0f};
}

// The camera a shadow map is rendered from: its click's first 3D view.
const KyCamera* ShadowMapCamera(const KyShadowMap& map) {
    // The result is null when the map has no click or the click has no 3D view, and it may also be
    // the view's own null camera. The caller tests once for all of these.
    KyShadowRenderClick* click = map.GetRenderClick();
    if (click == nullptr) return nullptr;
    for (uint32_t i = 0; i < click->GetRenderViews().GetCount(); ++i) {
        KyRenderView* view = click->GetRenderViews().GetAt(i);
        // The class test also accepts classes derived from Ky3DRenderView, and it is what makes
        // the static cast below valid.
        if (view != nullptr && view->GetRTTI()->IsKindOf(&Ky3DRenderView::ms_RTTI))
            return static_cast<Ky3DRenderView*>(view)->GetCamera();
    }
    return nullptr;
}

// What a shadowed light's generator tells a receiver: its map's camera
// matrix and size, and the technique's values through the generator's
// hook. Anything the generator cannot give stays zero.
void ShadowConstant(const KyShaderCallContext& context, uint32_t code, const KyDynamicEffect* effect, float* out,
                    uint32_t floats) {
    // The effect must not be null here. The caller has already zeroed the output, so each early
    // return below simply leaves zeros behind.
    KyShadowGenerator* generator = effect->GetShadowGenerator();
    if (generator == nullptr) return;
    // The object's address serves as its key, both for finding the shadow map and for the
    // technique's hook.
    const uintptr_t object = reinterpret_cast<uintptr_t>(context.m_pkObject);
    if (code == KyD3DShaderConstantMap::kWorldToShadowMapMatrix || code == KyD3DShaderConstantMap::kTexSizeShadow) {
        const KyShadowMap* map = generator->RetrieveShadowMap(object, KyShadowGenerator::kAnySlot);
        if (map == nullptr) return;
        // Only the texture's width and height are needed for the size code, so it is answered
        // before a camera is looked for. A 1024 x 512 map gives (1024, 512, 0, 0).
        if (code == KyD3DShaderConstantMap::kTexSizeShadow) {
            if (const KyTexture* texture = map->GetTexture())
                Four(out, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()), 0, 0);
            return;
        }
        const KyCamera* camera = ShadowMapCamera(*map);
        if (camera == nullptr) return;
        // The matrix is copied transposed: element [0][3] of the camera's matrix lands in out[12].
        // This writes 16 floats, which ComputeObjectMappingValue guarantees by switching to its
        // scratch array for smaller requests.
        const float(&m)[4][4] = camera->GetWorldToCameraMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) out[r * 4 + c] = m[c][r];
        return;
    }
    // The remaining codes belong to the shadow technique. The hook is told the output's size in
    // bytes, not in floats.
    const KyShadowGenerator::ShaderValueHook hook = generator->GetHooks().shaderValue;
    if (hook == nullptr || !hook(out, floats * sizeof(float), generator, object, KyShadowGenerator::kAnySlot, code,
                                 context.m_pkProperties, reinterpret_cast<uintptr_t>(context.m_pkEffects), 0, 0, 0)) {
        // A hook that answers false may already have written part of its value, so the output is
        // cleared again to keep the promise of zeros.
        std::memset(out, 0, floats * sizeof(float));
        return;
    }
    if (code != KyD3DShaderConstantMap::kShadowPSSMSplitMatrices) return;
    // One slice's matrix at a time into the registers' row order.
    for (uint32_t first = 0; first + 16 <= floats; first += 16)
        for (int r = 0; r < 4; ++r)
            for (int c = r + 1; c < 4; ++c) std::swap(out[first + r * 4 + c], out[first + c * 4 + r]);
}

void TransformToMatrix(const KyTransform& t, float* out) {
    const D3DMATRIX m = KyDX9Renderer::MatrixFromTransform(t);
    std::memcpy(out, m.m, 64);
}

}  // namespace

void KyD3DShaderConstantMap::BuildTextureTransformMatrix(D3DMATRIX& out,
                                                         KyTextureTransform* transform,
                                                         bool inverse, uint32_t size) {
    D3DMATRIX matrix{};
    for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
    // The identity is stored before anything can go wrong, so the null return just below and a
    // failed inverse at the end both leave a valid matrix.
    out = matrix;
    if (transform == nullptr) return;
    // The cached matrix must be brought up to date before it is read, otherwise the program gets
    // the transform from before the last change. This is why the transform is not const.
    if (transform->IsMatrixDirty()) transform->UpdateMatrix();
    // The cached rows apply to (u, v, 1); here the coordinates are a row
    // vector on the left, so its columns become these rows.
    const float(&m)[3][3] = transform->GetMatrix();
    // For size 4, a translation of (0.25, 0.5) goes to the fourth row and (u, v, 0, 1) becomes (u
    // + 0.25, v + 0.5, 0, 1). For size 2 it goes to the third row, where a third coordinate of 1
    // picks it up.
    const int translation = size == 4 ? 3 : 2;
    matrix.m[0][0] = m[0][0];
    matrix.m[0][1] = m[1][0];
    matrix.m[1][0] = m[0][1];
    matrix.m[1][1] = m[1][1];
    matrix.m[translation][0] = m[0][2];
    matrix.m[translation][1] = m[1][2];
    if (!inverse) {
        out = matrix;
        return;
    }
    D3DMATRIX inverted;
    // The library answers null for a matrix without an inverse, for example one that scales u by
    // 0; the output then keeps the identity stored above.
    if (D3DXMatrixInverse(&inverted, nullptr, &matrix) != nullptr) out = inverted;
}

// =====================================================================
// [SECTION] Predefined constants
// =====================================================================

bool KyD3DShaderConstantMap::ComputePredefinedOperand(KyShaderCallContext& context, Entry* entry, float* out,
                                                      uint32_t& type) {
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    return renderer != nullptr && ComputePredefinedOperand(context, entry, out, type, *renderer);
}

// The output is zeroed and the type set to kPoint4 before the code is examined, so a false return
// leaves 16 zeros and that type. False covers both a code with no case here and a property, data
// source or time value the object lacks; the caller decides whether that is an error.
bool KyD3DShaderConstantMap::ComputePredefinedOperand(KyShaderCallContext& context, Entry* entry, float* out,
                                                      uint32_t& type, KyDX9Renderer& current) {
    KyDX9Renderer* renderer = &current;
    const uint32_t code = entry->m_uiCode;
    std::memset(out, 0, 64);
    type = Entry::kPoint4;
    if (code >= 1 && code <= 24) {
        FrameMatrix(code, *renderer, out);
        type = Entry::kMatrix4;
        return true;
    }
    if (code >= 37 && code <= 68) {
        type = Entry::kMatrix4;
        return TextureTransform(context, code, entry->m_uiExtra, out);
    }
    if (code >= 73 && code <= 77) {
        auto* material = static_cast<KyMaterialProperty*>(PropertyOf(context, KyProperty::kMaterial));
        if (material == nullptr) return false;
        const float alpha = material->GetAlpha();
        const KyColor colors[4] = {material->GetDiffuseColor(), material->GetAmbientColor(),
                                   material->GetSpecularColor(), material->GetEmittance()};
        // This code must be split off before the table is indexed: 77 - 73 = 4 is one past the
        // last colour.
        if (code == 77) {
            const float s = material->GetShineness();
            Four(out, s, s, s, s);
        } else {
            // Codes 73 to 76 select diffuse, ambient, specular and emittance in table order. Each
            // carries the material's alpha in w.
            const KyColor& c = colors[code - 73];
            Four(out, c.r, c.g, c.b, alpha);
        }
        return true;
    }
    // With row vectors the inverse view matrix holds the camera in world space: its fourth row is
    // the position and its third row the viewing axis. Codes 78 and 79 read those rows directly.
    const D3DMATRIX& inverseView = renderer->GetInverseViewMatrix();
    if (code == 78) {
        Four(out, inverseView.m[3][0], inverseView.m[3][1], inverseView.m[3][2], inverseView.m[3][3]);
        return true;
    }
    if (code == 79) {
        Four(out, inverseView.m[2][0], inverseView.m[2][1], inverseView.m[2][2], inverseView.m[2][3]);
        return true;
    }
    if (code == 80 || code == 81) {
        if (entry->m_pvDataSource == nullptr) return false;
        // Copies four floats from the entry's own source, which must therefore hold at least 16
        // bytes.
        std::memcpy(out, entry->m_pvDataSource, 16);
        return true;
    }
    if (code >= 82 && code <= 86) {
        float t = 0.0f;
        if (!UpdateTime(context, t)) return false;
        // The time is taken as radians. Code 86 packs all four values into one register, so a time
        // of 0 gives (0, 0, 1, 0).
        const float s = std::sin(t), c = std::cos(t), n = std::tan(t);
        switch (code) {
            case 82: Four(out, t, t, t, t); break;
            case 83: Four(out, s, s, s, s); break;
            case 84: Four(out, c, c, c, c); break;
            case 85: Four(out, n, n, n, n); break;
            default: Four(out, t, s, c, n); break;
        }
        return true;
    }
    if (code == 87) {
        float r = 0, g = 0, b = 0;
        // Without an effect state the sum stays black, and the code still succeeds with (0, 0, 0,
        // 1).
        if (context.m_pkEffects != nullptr)
            for (const KyDynamicEffectState::ListNode* node = context.m_pkEffects->GetLights(); node != nullptr;
                 node = node->next) {
                const auto* light = dynamic_cast<const KyAmbientLight*>(node->effect);
                // The list holds lights of other kinds too; these and ambient lights that are
                // switched off add nothing. The sum is not clamped: reds of 0.4 at dimmer 0.5 and
                // 0.2 at dimmer 1 add up to 0.4.
                if (light == nullptr || !light->GetSwitch()) continue;
                r += light->GetAmbientColor().r * light->GetDimmer();
                g += light->GetAmbientColor().g * light->GetDimmer();
                b += light->GetAmbientColor().b * light->GetDimmer();
            }
        Four(out, r, g, b, 1.0f);
        return true;
    }
    if (code >= 100 && code <= 102) {
        auto* fog = static_cast<KyFogProperty*>(PropertyOf(context, KyProperty::kFog));
        if (fog == nullptr) return false;
        const float nearPlane = renderer->GetNearDistance();
        const float range = renderer->GetDepthRange();
        const float farPlane = nearPlane + range;
        // The fog's depth is a fraction of the depth range. A range of 999 and a depth of 0.5 give
        // 499.5, so code 100 answers a density of about 0.002.
        const float f = range * fog->GetDepth();
        if (code == 100) {
            // A zero depth or range would divide by zero; density 0 is given instead.
            const float density = f != 0.0f ? 1.0f / f : 0.0f;
            Four(out, density, density, density, density);
        } else if (code == 101) {
            // As an operand the near and far planes themselves.
            Four(out, nearPlane, farPlane, 0.0f, 0.0f);
        } else {
            const KyColor& c = fog->GetFogColor();
            // The fog property has no alpha: the register's w is 1.
            Four(out, c.r, c.g, c.b, 1.0f);
        }
        return true;
    }
    if (code == 116 || code == 117) {
        auto* alpha = static_cast<KyAlphaProperty*>(PropertyOf(context, KyProperty::kAlpha));
        if (alpha == nullptr) return false;
        if (code == 116) {
            // Bits 10 to 12 of the flags hold the index. Flags of 0x1000 give 4, the row (0, 1,
            // 1).
            const float* row = kAlphaTests[(alpha->GetFlags() >> 10) & 7];
            Four(out, row[0], row[1], row[2], 1.0f);
        } else {
            // The reference is a byte-scaled number and the program gets it as a fraction: 128
            // becomes about 0.502.
            const float ref = alpha->GetTestRef() / 255.0f;
            Four(out, ref, ref, ref, ref);
        }
        return true;
    }
    return false;
}

uint32_t KyD3DShaderConstantMap::SetPredefinedConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                                       Entry* entry) {
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    // Without a current renderer no constant is sent, and the result is still success, so nothing
    // is reported.
    return renderer != nullptr ? SetPredefinedConstant(context, program, entry, *renderer) : kSuccess;
}

// Builds the value in s_values and sends it with the single call at the end; the bone palette is
// the exception and goes out from its own storage. When the material, fog or alpha property is
// missing, the call returns success without writing the entry's registers.
uint32_t KyD3DShaderConstantMap::SetPredefinedConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                                       Entry* entry, KyDX9Renderer& current) {
    KyDX9Renderer* renderer = &current;
    const uint32_t code = entry->m_uiCode;
    float* out = s_values;
    // Clears one matrix, the most this method sends from the buffer. Later branches rely on it:
    // codes 119 and 120, and a texture size without a texture, send these zeros as their value.
    std::memset(out, 0, 64);
    uint32_t registers = 1;
    bool have = true;
    // These codes succeed without sending anything. The gap at 35 between the first two tests is
    // deliberate in effect: it is the bone palette, handled next.
    if ((code >= 25 && code <= 34) || code == 36 || (code >= 96 && code <= 99) || (code >= 69 && code <= 72) ||
        code == 118)
        return kSuccess;
    if (code == kSkinBoneMatrix3) {
        // Three rows a bone, in the order the submesh's palette lists them.
        const KyDX9SubmeshBones bones(context.m_pkMesh, context.m_uiSubmesh);
        if (!bones.IsValid() || program == nullptr) return kProgramRefused;
        // A valid submesh that lists no bones has nothing to send, which is not a failure.
        if (bones.GetCount() == 0) return kSuccess;
        // Each bone takes three registers, so a palette of 20 bones fills 60.
        return program->SetShaderConstantArray(entry, bones.GetMatrices(), bones.GetCount(), 3,
                                               bones.GetBones())
                   ? kSuccess
                   : kProgramRefused;
    }
    if ((code >= 1 && code <= 24) || (code >= 37 && code <= 68) || (code >= 88 && code <= 95)) {
        // The frame's matrices straight from the renderer in hand: each
        // draw's pass sends two or three of them.
        if (code <= 24)
            FrameMatrix(code, *renderer, out);
        else if (code >= 88)
            TextureTransform(context, code, entry->m_uiExtra, out);
        else
            ComputePredefinedOperand(context, entry, out, registers, *renderer);
        // This must follow the branches above: ComputePredefinedOperand uses the same variable for
        // its type result and would leave a type there instead of a count. A kMatrix3 entry sends
        // the first three rows, 12 floats; other types send all 16.
        registers = entry->GetAttributeType() == Entry::kMatrix3 ? 3 : 4;
    } else if (code == 101) {
        auto* fog = static_cast<KyFogProperty*>(PropertyOf(context, KyProperty::kFog));
        if (fog == nullptr) return kSuccess;
        const float farPlane = renderer->GetNearDistance() + renderer->GetDepthRange();
        const float f = renderer->GetDepthRange() * fog->GetDepth();
        KyDX9RenderState* state = renderer->GetRenderState();
        // Without a render state the scale is 0 and the second value is the far plane itself. With
        // near 1, range 999 and depth 0.5 the register is then (500.5, 1000, 0, 0). The operand
        // form of code 101 gives the plain near and far distances instead.
        const float endScale = state != nullptr ? state->GetFogEndScale() : 0.0f;
        Four(out, farPlane - f, farPlane + f * endScale, 0.0f, 0.0f);
    } else if (code == 116) {
        auto* alpha = static_cast<KyAlphaProperty*>(PropertyOf(context, KyProperty::kAlpha));
        if (alpha == nullptr) return kSuccess;
        const float* row = kAlphaTests[(alpha->GetFlags() >> 10) & 7];
        // The row is the same as in the operand form, but w is 0 here and 1 there, so the code is
        // not passed on to ComputePredefinedOperand.
        Four(out, row[0], row[1], row[2], 0.0f);
    } else if ((code >= 73 && code <= 87) || code == 100 || code == 102 || code == 117) {
        uint32_t type = 0;
        have = ComputePredefinedOperand(context, entry, out, type, *renderer);
        // A missing time value is reported as an unknown entry, while a missing material, fog or
        // alpha property, or an entry without a data source, is passed over silently.
        if (!have) return code >= 82 && code <= 86 ? kUnknownEntry : kSuccess;
    } else if (code == 103 || code == 104 || code == 105) {
        // Codes 103 and 104 read the bump slot and 105 the parallax slot. The casts below turn
        // both an absent map and a map of another class into null, so either way the defaults are
        // sent.
        const KyTexturingProperty::Map* map = MapOf(context, code == 105 ? 7 : 5, 0);
        if (code == 103) {
            const auto* bump = dynamic_cast<const KyTexturingProperty::BumpMap*>(map);
            if (bump != nullptr)
                Four(out, bump->GetBumpMat()[0], bump->GetBumpMat()[1], bump->GetBumpMat()[2], bump->GetBumpMat()[3]);
            else
                Four(out, 1, 1, 1, 1);
        } else if (code == 104) {
            const auto* bump = dynamic_cast<const KyTexturingProperty::BumpMap*>(map);
            Four(out, bump != nullptr ? bump->GetLumaOffset() : 0.0f, bump != nullptr ? bump->GetLumaScale() : 1.0f, 0,
                 0);
        } else {
            const auto* parallax = dynamic_cast<const KyTexturingProperty::ParallaxMap*>(map);
            Four(out, parallax != nullptr ? parallax->GetOffset() : 0.0f, 0, 0, 0);
        }
    } else if (code >= 106 && code <= 115) {
        // No texturing property means nothing is sent. A property whose map or texture is missing
        // behaves differently: the zeros from the start are sent as the size.
        if (PropertyOf(context, KyProperty::kTexturing) == nullptr) return kSuccess;
        // Size codes follow MapOf's slot numbers directly, unlike the transform codes: 112 is slot
        // 6 (normal), and 114 is slot 8, the decal chosen by the entry's extra value.
        constexpr uint32_t kSizeSlots[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
        const KyTexturingProperty::Map* map = MapOf(context, kSizeSlots[code - 106], entry->m_uiExtra);
        const KyTexture* texture = map != nullptr ? map->GetTexture() : nullptr;
        if (texture != nullptr)
            Four(out, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()), 0, 0);
    } else if (code == 119 || code == 120) {
        // No clip-fade record is kept on objects yet: zeros.
    } else {
        return kSuccess;
    }
    if (!have) return kSuccess;
    return program->SetShaderConstant(entry, out, registers) ? kSuccess : kProgramRefused;
}

// =====================================================================
// [SECTION] Object constants
// =====================================================================

uint32_t KyD3DShaderConstantMap::SetObjectConstant(KyShaderCallContext& context, KyD3DShaderProgram* program,
                                                   Entry* entry, KyDynamicEffect* effect) {
    // The entry's code packs two numbers: the mapping in the low 16 bits and an element count in
    // the high 16. 0x0004001F is four elements of mapping 31.
    uint32_t code = entry->m_uiCode & 0xFFFF;
    if (code > 34) code = 35;
    const Layout layout = GetObjectMappingLayout(code);
    // A layout of no registers marks a mapping this map cannot send, so it is refused before any
    // value is computed.
    if (layout.registerCount == 0) return kUnknownEntry;
    // A count of 0 stands for a single value.
    const uint32_t count = std::max<uint32_t>(entry->m_uiCode >> 16, 1);
    // Four elements of a four-register layout ask for 4 * 4 * 4 = 64 floats. The limit keeps the
    // computation below from writing past the 1024 floats of the scratch buffer.
    const uint32_t floats = std::min<uint32_t>(count * layout.registerCount * 4, sizeof(s_values) / sizeof(float));
    const bool found = ComputeObjectMappingValue(s_values, floats, code, entry->GetObjectType(), effect, context);
    // Arrays repeat their first element's layout (each light of an array is
    // its own entry in this renderer).
    const bool sent = program->SetShaderConstant(entry, s_values, layout.registerCount * count);
    if (!sent) return kProgramRefused;
    // A missing effect is reported only after the defaults have been sent, so the program does not
    // go on with the previous object's light. A refusal by the program takes precedence over this
    // code.
    return found ? kSuccess : kMissingEffect;
}

// Zeros the output, then writes the value of one mapping at its start. Apart from the shadow hook,
// which is given the whole length, the cases fill at most 16 floats, so the rest of a longer
// output stays zero.
bool KyD3DShaderConstantMap::ComputeObjectMappingValue(float* out, uint32_t floats, uint32_t code,
                                                       uint32_t objectType, KyDynamicEffect* effect,
                                                       KyShaderCallContext& context) {
    if (out == nullptr || floats == 0) return effect != nullptr;
    std::memset(out, 0, floats * sizeof(float));
    // Every value below writes up to one 4 x 4 matrix.
    float scratch[16] = {};
    float* const given = out;
    const uint32_t givenFloats = floats;
    // The cases below write whole registers or matrices without checking the length, so a request
    // under 16 floats is computed in the scratch array and cut to size at the end.
    if (floats < 16) {
        out = scratch;
        floats = 16;
    }
    // The engine's own class test: a C++ cast compared type names here on
    // every bound value. The object's inverse only for the values given in
    // object space.
    const KyLight* light = KyDynamicCast<KyLight>(effect);
    const KyTextureEffect* textureEffect = KyDynamicCast<KyTextureEffect>(effect);
    const KyTransform& objectWorld = context.m_kWorld;
    KyTransform objectInverse;
    // The inverse is left unset for other codes; a new object-space case must be added to this
    // test before it uses objectInverse.
    if (code == 9 || code == 11 || code == 13) objectWorld.Invert(objectInverse);
    // Missing means a null effect, not an unsuitable one: an effect of the wrong class gets the
    // case's default values and the answer is still true.
    bool missing = effect == nullptr;

    // Needs a non-null effect. A directional light has no useful position, so one is placed far
    // back against its direction: (0, 0, -1) puts it at z = 1048576.
    auto worldPosition = [&](KyPoint3& p) {
        if (IsDirectional(objectType)) {
            const KyPoint3 d = LightDirection(effect);
            p = {d.x * -kFarDistance, d.y * -kFarDistance, d.z * -kFarDistance};
        } else {
            p = effect->GetWorldTransform().translate;
        }
    };
    // A point light has no direction of its own, so the one from the light to the object's origin
    // is used: a light at (0, 0, 10) and an object at the origin give (0, 0, -1). When the two
    // coincide the length is 0, and the x axis avoids the division.
    auto worldDirection = [&](KyPoint3& d) {
        if (IsPoint(objectType)) {
            const KyPoint3 from = effect->GetWorldTransform().translate;
            KyPoint3 diff{objectWorld.translate.x - from.x, objectWorld.translate.y - from.y,
                          objectWorld.translate.z - from.z};
            const float length = std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
            d = length > 0.0f ? KyPoint3{diff.x / length, diff.y / length, diff.z / length} : KyPoint3{1, 0, 0};
        } else {
            d = LightDirection(effect);
        }
    };
    // Works on a copy, so the effect's own transform keeps its translation when a directional
    // light is given its far position.
    auto effectTransform = [&]() {
        KyTransform t = effect->GetWorldTransform();
        if (IsDirectional(objectType)) worldPosition(t.translate);
        return t;
    };

    switch (code) {
        case 1:
            if (light != nullptr) Four(out, light->GetDimmer(), 0, 0, 0);
            break;
        case 2: case 3: case 4: case 5: case 6: case 7: {
            if (light == nullptr) {
                Four(out, 0, 0, 0, 1);
                break;
            }
            const KyColor colors[3] = {light->GetAmbientColor(), light->GetDiffuseColor(), light->GetSpecularColor()};
            // Codes 2 to 4 are ambient, diffuse and specular as stored, and 5 to 7 the same
            // multiplied by the dimmer. Code 6 gives (6 - 2) % 3 = 1, the dimmed diffuse colour.
            const KyColor& c = colors[(code - 2) % 3];
            const float scale = code >= 5 ? light->GetDimmer() : 1.0f;
            Four(out, c.r * scale, c.g * scale, c.b * scale, 1.0f);
            break;
        }
        case 8: case 9: {
            if (effect == nullptr) {
                Four(out, 0, 0, 0, 1);
                break;
            }
            KyPoint3 p;
            worldPosition(p);
            // Takes the world position into the object's space: rotation, then scale, then
            // translation of the inverse, the order in which such a transform applies to a point.
            if (code == 9) {
                const KyMatrix3& R = objectInverse.rotate;
                const KyPoint3 r = R * p;
                p = {r.x * objectInverse.scale + objectInverse.translate.x,
                     r.y * objectInverse.scale + objectInverse.translate.y,
                     r.z * objectInverse.scale + objectInverse.translate.z};
            }
            Four(out, p.x, p.y, p.z, 1.0f);
            break;
        }
        case 10: case 11: {
            if (effect == nullptr) {
                Four(out, 1, 0, 0, 1);
                break;
            }
            KyPoint3 d;
            worldDirection(d);
            // A direction is only rotated. Adding the inverse's translation or scale would bend it
            // or change its length.
            if (code == 11) d = objectInverse.rotate * d;
            Four(out, d.x, d.y, d.z, 1.0f);
            break;
        }
        case 12: case 13: {
            if (effect == nullptr) {
                Identity(out);
                break;
            }
            KyTransform t = effectTransform();
            // The order of the product matters: the effect's transform leads to world space, and
            // the object's inverse leads on from there to object space.
            if (code == 13) t = objectInverse * t;
            TransformToMatrix(t, out);
            break;
        }
        case 14: {
            const KySpotLight* spot = KyDynamicCast<KySpotLight>(effect);
            // Both the effect's class and the entry's object type must say spot. Otherwise x is
            // -1, which a program can tell apart from the exponent of a real spot light.
            if (spot != nullptr && IsSpot(objectType))
                Four(out, spot->GetSpotExponent(), spot->GetInnerSpotAngleCos(), spot->GetSpotAngleCos(), 0.0f);
            else
                Four(out, -1, 0, 0, 0);
            break;
        }
        case 15: {
            const KyPointLight* point = KyDynamicCast<KyPointLight>(effect);
            // Spot entries are accepted along with point entries. The default (1, 0, 0) is
            // constant attenuation alone, so such a light does not fade with distance.
            if (point != nullptr && (IsPoint(objectType) || IsSpot(objectType)))
                Four(out, point->GetConstantAttenuation(), point->GetLinearAttenuation(),
                     point->GetQuadraticAttenuation(), 0.0f);
            else
                Four(out, 1, 0, 0, 0);
            break;
        }
        case 16: case 17: case 23: case 24: {
            // The identity comes first because the loops fill only the upper 3 x 3 part; the
            // fourth row and column must already be valid. It is also the answer for an effect
            // that is not a texture effect.
            Identity(out);
            if (textureEffect == nullptr) break;
            KyMatrix3 m = textureEffect->GetWorldProjectionMatrix();
            KyPoint3 t = textureEffect->GetWorldProjectionTranslation();
            if (code == 17 || code == 24) {
                // Puts the object's rotation in front of the projection, so the matrix accepts
                // directions in object space.
                m = m * objectWorld.rotate;
                if (code == 24) t = {t.x + 0.0f, t.y, t.z};
            }
            // Rows of the device form: the columns of the 3 x 3.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) out[r * 4 + c] = m.m[c][r];
            // Codes 23 and 24 put the translation in the fourth row, floats 12 to 15. Codes 16 and
            // 17 keep the identity's (0, 0, 0, 1) there.
            if (code >= 23) Four(out + 12, t.x, t.y, t.z, 1.0f);
            break;
        }
        case 18: case 19:
            if (textureEffect != nullptr) {
                const KyPoint3& t = textureEffect->GetWorldProjectionTranslation();
                Four(out, t.x, t.y, t.z, 1.0f);
            } else {
                Four(out, 0, 0, 0, 1);
            }
            break;
        case 20: case 21:
            // There are three outcomes: no texture effect gives (1, 0, 0, 0), an enabled plane
            // gives its normal and constant, and a disabled plane leaves the zeros from the start.
            if (textureEffect == nullptr) {
                Four(out, 1, 0, 0, 0);
            } else if (textureEffect->GetClippingPlaneEnable()) {
                const KyPlane& plane =
                    code == 20 ? textureEffect->GetWorldClippingPlane() : textureEffect->GetModelClippingPlane();
                Four(out, plane.normal.x, plane.normal.y, plane.normal.z, plane.constant);
            }
            break;
        case 22:
            // Without a texture effect the value stays 0, the same number that types above 4
            // receive.
            if (textureEffect != nullptr) {
                const uint32_t type = textureEffect->GetCoordinateGenerationType();
                const float value = type <= 1 ? 2.0f : type <= 3 ? 3.0f : type == 4 ? 1.0f : 0.0f;
                Four(out, value, 0, 0, 0);
            }
            break;
        case kWorldToShadowMapMatrix: case kTexSizeShadow: case kShadowBias: case kShadowVSMPowerEpsilon:
        case kShadowPSSMSplitDistances: case kShadowPSSMSplitMatrices: case kShadowPSSMTransitionMatrix:
        case kShadowPSSMTransitionSize: case kShadowPSSMAtlasViewports:
            // ShadowConstant reads through the effect, so null must be stopped here. An effect
            // without a shadow generator yields zeros but still counts as found.
            if (effect != nullptr) ShadowConstant(context, code, effect, out, floats);
            break;
        // Codes without a case answer false even when an effect is given.
        default:
            // ShadowMap is sampled, never sent: zeros.
            missing = true;
            break;
    }
    // Hands back only as much as was asked for: 12 floats of a matrix are its first three rows.
    if (out != given) std::memcpy(given, out, givenFloats * sizeof(float));
    return !missing;
}
