// Effect parameter binding at draw time: per parameter, per pass, per
// submesh, the value for the drawn object (the renderer's matrices, the
// object's properties and lights, global values, the object's extra data,
// textures) set through the effect.
//
// Index: [helpers] [predefined] [textures] [values] [dispatch]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/dx9/effects/KyD3DXEffectParameter.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9SubmeshBones.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/mesh/kernels/KyBoneMatrix.h"
#include "engine/dx9/shaders/KyD3DShader.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyTimeSyncController.h"
#include "engine/dx9/textures/KyDX9TextureManager.h"
#include "engine/main/effects/KyLight.h"
#include "engine/main/extradata/KyExtraData.h"
#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyFogProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/scene/KyDynamicEffectState.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderAttributeDesc.h"
#include "engine/main/shaders/KyShaderFactory.h"
#include "platform/gpu/D3DXMath.h"
#include "platform/gpu/ImageFiles.h"

using namespace gpu;

// ---- [helpers]

namespace {

// Null both when the call carries no property state and when that state has nothing of the type,
// so callers need one test. They then static_cast by the type they asked for.
KyProperty* BoundProperty(const KyShaderCallContext& call, int32_t type) {
    return call.m_pkProperties != nullptr ? call.m_pkProperties->GetAt(type) : nullptr;
}

// The order matters: with row vectors a applies first, so Product(world, view) takes a point
// through the world and then the view.
D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out;
    D3DXMatrixMultiply(&out, &a, &b);
    return out;
}

// Codes 1 to 24: the frame's matrices, every other one inverted; from 13
// on they are set transposed.
D3DMATRIX FrameMatrixOf(uint32_t code, const KyDX9Renderer& renderer) {
    // Consecutive codes pair a matrix with its inverse, and the twelve repeat for the transposed
    // half. Code 16 gives base 15 % 12 = 3; 3 / 2 = 1 picks the view matrix and 3 % 2 = 1 inverts
    // it. Transposing is left to the caller. The code must be 1 to 24, as 0 would wrap around in
    // the subtraction.
    const uint32_t base = (code - 1) % 12;
    D3DMATRIX m;
    switch (base / 2) {
        case 0: m = renderer.GetProjectionMatrix(); break;
        case 1: m = renderer.GetViewMatrix(); break;
        case 2: m = renderer.GetWorldMatrix(); break;
        case 3: m = Product(renderer.GetWorldMatrix(), renderer.GetViewMatrix()); break;
        case 4: m = Product(renderer.GetViewMatrix(), renderer.GetProjectionMatrix()); break;
        default: m = Product(Product(renderer.GetWorldMatrix(), renderer.GetViewMatrix()), renderer.GetProjectionMatrix());
    }
    if (base % 2 == 1) {
        D3DMATRIX inverse;
        D3DXMatrixInverse(&inverse, nullptr, &m);
        m = inverse;
    }
    return m;
}

// The texturing property's map of a size code's slot (decal and shader
// maps by the parameter's extra index).
const KyTexturingProperty::Map* SizeMap(const KyShaderCallContext& call, uint32_t code, uint32_t extra) {
    auto* texturing = static_cast<KyTexturingProperty*>(BoundProperty(call, KyProperty::kTexturing));
    if (texturing == nullptr) return nullptr;
    if (code == 114) return extra < texturing->GetDecalMapCount() ? texturing->GetDecalMap(extra) : nullptr;
    if (code == 115) return extra < texturing->GetShaderMapCount() ? texturing->GetShaderMap(extra) : nullptr;
    // Code 106 is slot 0 and code 113 slot 7. The property may hold fewer maps than that, hence
    // the count test before the slot is read.
    const uint32_t slot = code - 106;  // base, dark, detail, gloss, glow, bump, normal, parallax
    return slot < texturing->GetMapCount() ? texturing->GetMap(slot) : nullptr;
}

// The texture transform of a transform code's map: codes 37 to 68 in
// groups of four base, dark, detail, gloss, glow, bump, decal, shader; 88
// to 95 normal and parallax (decal and shader maps by the extra index).
KyTextureTransform* TransformOf(const KyShaderCallContext& call, uint32_t code, uint32_t extra) {
    auto* texturing =
        static_cast<KyTexturingProperty*>(BoundProperty(call, KyProperty::kTexturing));
    if (texturing == nullptr) return nullptr;
    // Dividing by four drops the variant, which SetPredefined works out itself. Code 63 gives 26 /
    // 4 = 6, a decal map; code 94 gives 8 + 6 / 4 = 9, parallax. The second code range continues
    // at group 8 so that both share kSlots.
    const uint32_t group = code <= 68 ? (code - 37) / 4 : 8 + (code - 88) / 4;
    if (group == 6) {
        const KyTexturingProperty::Map* map =
            extra < texturing->GetDecalMapCount() ? texturing->GetDecalMap(extra) : nullptr;
        return map != nullptr ? map->GetTextureTransform() : nullptr;
    }
    if (group == 7) {
        const KyTexturingProperty::Map* map =
            extra < texturing->GetShaderMapCount() ? texturing->GetShaderMap(extra) : nullptr;
        return map != nullptr ? map->GetTextureTransform() : nullptr;
    }
    static constexpr uint32_t kSlots[10] = {KyTexturingProperty::kBase,
                                            KyTexturingProperty::kDark,
                                            KyTexturingProperty::kDetail,
                                            KyTexturingProperty::kGloss,
                                            KyTexturingProperty::kGlow,
                                            KyTexturingProperty::kBump,
                                            0,
                                            0,  // decal and shader maps, above
                                            KyTexturingProperty::kNormal,
                                            KyTexturingProperty::kParallax};
    const uint32_t slot = kSlots[group];
    const KyTexturingProperty::Map* map =
        slot < texturing->GetMapCount() ? texturing->GetMap(slot) : nullptr;
    return map != nullptr ? map->GetTextureTransform() : nullptr;
}

// Leaves time untouched when it answers false, whether for a missing object, missing extra data or
// data that is not a float. The type check has to precede the static_cast, since the data is found
// by name alone.
bool ObjectTime(const KyShaderCallContext& call, float& time) {
    if (call.m_pkObject == nullptr) return false;
    // The name interned once with the shader library, else made here.
    const KyFixedString& held = KyTimeSyncController::GetTimeExtraDataName();
    KyExtraData* extra = held.Exists() ? call.m_pkObject->GetExtraData(held)
                                       : call.m_pkObject->GetExtraData(KyFixedString(KyTimeSyncController::kTimeExtraDataName));
    if (extra == nullptr || !extra->GetRTTI()->IsKindOf(&KyFloatExtraData::ms_RTTI)) return false;
    time = static_cast<KyFloatExtraData*>(extra)->GetValue();
    return true;
}

}  // namespace

// ---- [predefined]

bool KyD3DXEffectParameter::SetPredefined(KyShaderCallContext& call, ID3DXEffect* effect,
                                          bool passHasVertexShader) {
    // The code ranges are tested one after another. True means the code was dealt with, not that
    // the effect got a value: codes 69 to 72, an empty palette and a missing material write
    // nothing and still answer true. False becomes kNotSet in SetParameter. The renderer may be
    // null, so the codes that need it test for that themselves.
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    const uint32_t code = m_uiPredefinedMapping;
    const D3DXHANDLE handle = Handle();
    if (code >= 1 && code <= 24) {
        if (renderer == nullptr) return false;
        const D3DMATRIX m = FrameMatrixOf(code, *renderer);
        if (code > 12) effect->SetMatrixTranspose(handle, &m);
        else effect->SetMatrix(handle, &m);
        return true;
    }
    if ((code >= 37 && code <= 68) || (code >= 88 && code <= 95)) {
        // A map's texture transform: in the four-coordinate form a vertex
        // program multiplies, else in the fixed-function stage's form.
        const uint32_t variant =
            (code <= 68 ? code - 37 : code - 88) % 4;  // plain, Inv, Transpose, InvTranspose
        // Code 64 has variant (64 - 37) % 4 = 3: inverted while the matrix is built, then
        // transposed on the way into the effect. TransformOf may answer null, which is passed on
        // to the builder, so a matrix is set even for an object without the map.
        D3DMATRIX m;
        KyD3DShaderConstantMap::BuildTextureTransformMatrix(
            m, TransformOf(call, code, m_uiExtraIndex), variant == 1 || variant == 3,
            passHasVertexShader ? 4 : 2);
        if (variant >= 2)
            effect->SetMatrixTranspose(handle, &m);
        else
            effect->SetMatrix(handle, &m);
        return true;
    }
    if (code >= 69 && code <= 72) return true;  // light positions and directions: set by nothing
    if (code == 35) {
        // The submesh's palette, a bone a matrix with (0, 0, 0, 1) below its
        // three rows. A palette longer than the parameter's array sets what
        // fits and says so once.
        const KyDX9SubmeshBones bones(call.m_pkMesh, call.m_uiSubmesh);
        if (!bones.IsValid() || bones.GetCount() == 0) return true;
        // The count comes from the submesh and the limit from the parameter. With 60 bones and
        // room for 50, the first 50 are set, and m_bPaletteReported keeps later draws from
        // repeating the report.
        uint32_t count = bones.GetCount();
        if (count > m_uiRegisterCount) {
            if (!m_bPaletteReported)
                KyShaderFactory::ReportError(1, 1,
                                             "KyD3DXEffectShader - %s - a skin palette of %u bones is longer than "
                                             "the %u of the parameter; the first %u are set\n",
                                             m_kName.GetText(), count, m_uiRegisterCount, m_uiRegisterCount);
            m_bPaletteReported = true;
            count = m_uiRegisterCount;
        }
        static std::vector<D3DMATRIX> s_palette;  // render thread; grows, never shrinks
        if (s_palette.size() < count) s_palette.resize(count);
        const KyBoneMatrix* matrices = bones.GetMatrices();
        for (uint32_t j = 0; j < count; ++j) {
            // The source matrices are not in submesh order: GetBones()[j] names the one for the
            // submesh's bone j, and the result is packed at position j.
            const KyBoneMatrix& bone = matrices[bones.GetBones()[j]];
            // Set transposed: the rows of the bone are the columns here.
            D3DMATRIX& m = s_palette[j];
            // A KyBoneMatrix has three rows of four, so r picks one of its columns and c one of
            // its rows. bone.m[0][3], the end of its first row, lands in m.m[3][0], and the absent
            // fourth row becomes the last column, 0, 0, 0, 1.
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) m.m[r][c] = c < 3 ? bone.m[c][r] : (r == 3 ? 1.0f : 0.0f);
        }
        effect->SetMatrixArray(handle, s_palette.data(), count);
        return true;
    }
    if (code >= 73 && code <= 77) {
        auto* material = static_cast<KyMaterialProperty*>(BoundProperty(call, KyProperty::kMaterial));
        if (material == nullptr) return true;  // the effect's default stays
        if (code == 77) {
            effect->SetFloat(handle, material->GetShineness());
            return true;
        }
        // Listed in code order from 73, so code 75 picks index 2, the specular colour. The
        // material's one alpha goes into w whichever colour is asked for.
        const KyColor colours[4] = {material->GetDiffuseColor(), material->GetAmbientColor(),
                                    material->GetSpecularColor(), material->GetEmittance()};
        const KyColor& c = colours[code - 73];
        const float value[4] = {c.r, c.g, c.b, material->GetAlpha()};
        effect->SetVector(handle, value);
        return true;
    }
    if (code == 78 || code == 79) {
        if (renderer == nullptr) return false;
        // In the inverse of a row-vector view matrix, row 3 is the camera's position in the world
        // and row 2 its z axis, so both come straight out of the matrix. A row is four consecutive
        // floats, the shape SetVector reads.
        const D3DMATRIX& inverseView = renderer->GetInverseViewMatrix();
        effect->SetVector(handle, inverseView.m[code == 78 ? 3 : 2]);
        return true;
    }
    if (code == 80 || code == 81) {
        static const float kSin[4] = {1.0f, -0.16161616f, 0.0083333f, -0.00019841f};
        static const float kCos[4] = {-0.5f, -0.041666664f, -0.0013888889f, 0.000024801588f};
        effect->SetVector(handle, code == 80 ? kSin : kCos);
        return true;
    }
    if (code >= 82 && code <= 86) {
        float t = 0.0f;
        // Without a time value these codes answer false, so the parameter is reported as kNotSet
        // and not given the sine of 0.
        if (!ObjectTime(call, t)) return false;
        if (code == 86) {
            const float value[4] = {t, std::sin(t), std::cos(t), std::tan(t)};
            effect->SetVector(handle, value);
        } else {
            effect->SetFloat(handle, code == 82 ? t : code == 83 ? std::sin(t) : code == 84 ? std::cos(t) : std::tan(t));
        }
        return true;
    }
    if (code == 87) {
        // The sum is not clamped at 1. Red 0.8 at dimmer 0.5 plus red 0.4 at dimmer 1 gives 0.8;
        // without lights or without an effect state the vector stays (0, 0, 0, 1).
        float sum[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (call.m_pkEffects != nullptr)
            for (const KyDynamicEffectState::ListNode* node = call.m_pkEffects->GetLights(); node != nullptr;
                 node = node->next) {
                // The list can mix light types, so the cast picks out the ambient ones; a light
                // that is switched off is passed over in the same way.
                const auto* light = dynamic_cast<const KyAmbientLight*>(node->effect);
                if (light == nullptr || !light->GetSwitch()) continue;
                sum[0] += light->GetAmbientColor().r * light->GetDimmer();
                sum[1] += light->GetAmbientColor().g * light->GetDimmer();
                sum[2] += light->GetAmbientColor().b * light->GetDimmer();
            }
        effect->SetVector(handle, sum);
        return true;
    }
    if (code == 101) {
        auto* fog = static_cast<KyFogProperty*>(BoundProperty(call, KyProperty::kFog));
        if (fog == nullptr || renderer == nullptr) return false;
        // Fog is laid around the far plane. A near distance of 1, a depth range of 999 and a fog
        // depth of 0.5 give a far plane of 1000 and a range of 499.5, so fog starts at 500.5. It
        // ends at 1000 plus the range times the scale, which is 1000 itself when there is no
        // render state.
        const float farPlane = renderer->GetNearDistance() + renderer->GetDepthRange();
        const float range = renderer->GetDepthRange() * fog->GetDepth();
        KyDX9RenderState* state = renderer->GetRenderState();
        const float scale = state != nullptr ? state->GetFogEndScale() : 0.0f;
        const float value[4] = {farPlane - range, farPlane + range * scale, 0.0f, 0.0f};
        effect->SetVector(handle, value);
        return true;
    }
    if (code == 100 || code == 102) {
        auto* fog = static_cast<KyFogProperty*>(BoundProperty(call, KyProperty::kFog));
        if (fog == nullptr || renderer == nullptr) return false;
        if (code == 100) {
            const float range = renderer->GetDepthRange() * fog->GetDepth();
            // The reciprocal of the fog range: a depth range of 1000 and a fog depth of 0.5 give 1
            // / 500 = 0.002. A range of 0 becomes density 0 to avoid the division. A shader may
            // read the number from any of the four components.
            const float density = range != 0.0f ? 1.0f / range : 0.0f;
            const float value[4] = {density, density, density, density};
            effect->SetVector(handle, value);
        } else {
            const KyColor& c = fog->GetFogColor();
            const float value[4] = {c.r, c.g, c.b, 1.0f};
            effect->SetVector(handle, value);
        }
        return true;
    }
    if (code >= 106 && code <= 115) {
        const KyTexturingProperty::Map* map = SizeMap(call, code, m_uiExtraIndex);
        const KyTexture* texture = map != nullptr ? map->GetTexture() : nullptr;
        // A missing property, map or texture gives zeros and not a refusal, so a shader that
        // divides by the size has to allow for 0.
        const float value[4] = {texture != nullptr ? static_cast<float>(texture->GetWidth()) : 0.0f,
                                texture != nullptr ? static_cast<float>(texture->GetHeight()) : 0.0f, 0.0f, 0.0f};
        effect->SetVector(handle, value);
        return true;
    }
    if (code >= 103 && code <= 105) {
        // The bump map's matrix and luma, the parallax map's offset; the
        // values that leave a surface as it is without the map.
        auto* texturing = static_cast<KyTexturingProperty*>(BoundProperty(call, KyProperty::kTexturing));
        const uint32_t slot = code == 105 ? 7 : 5;  // parallax, bump
        const KyTexturingProperty::Map* map =
            texturing != nullptr && slot < texturing->GetMapCount() ? texturing->GetMap(slot) : nullptr;
        if (code == 105) {
            // The map may be null or of another class, and dynamic_cast answers null for both, so
            // one test covers a missing property, a short map list and a map of the wrong type.
            const auto* parallax = dynamic_cast<const KyTexturingProperty::ParallaxMap*>(map);
            effect->SetFloat(handle, parallax != nullptr ? parallax->GetOffset() : 0.0f);
            return true;
        }
        const auto* bump = dynamic_cast<const KyTexturingProperty::BumpMap*>(map);
        float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if (code == 103 && bump != nullptr) std::copy(bump->GetBumpMat(), bump->GetBumpMat() + 4, value);
        if (code == 104) {
            // Offset 0 and scale 1 are the neutral pair: a luminance multiplied by 1 and raised by
            // 0 is unchanged.
            value[0] = bump != nullptr ? bump->GetLumaOffset() : 0.0f;
            value[1] = bump != nullptr ? bump->GetLumaScale() : 1.0f;
            value[2] = value[3] = 0.0f;
        }
        effect->SetVector(handle, value);
        return true;
    }
    if (code == 116 || code == 117) {
        auto* alpha = static_cast<KyAlphaProperty*>(BoundProperty(call, KyProperty::kAlpha));
        // A missing alpha property is refused, where a missing material is not. With one, a
        // reference of 128 reaches the effect as 128 / 255, about 0.502.
        if (alpha == nullptr) return false;
        // The reference is the property's own test reference: the test
        // function's field over 255 would compare against 0 to 7/255.
        if (code == 116) effect->SetInt(handle, static_cast<int32_t>(alpha->GetTestMode()));
        else effect->SetFloat(handle, alpha->GetTestRef() / 255.0f);
        return true;
    }
    return false;
}

// ---- [textures]

uint32_t KyD3DXEffectParameter::SetSceneTexture(KyShaderCallContext& call, ID3DXEffect* effect) {
    // Textures of lights and texture effects come with the object parameters.
    if (m_uiObjectKind != 0) return kNoValue;
    // Goes from m_uiMapCode to a map, from the map to a texture and from that to the device's
    // texture; a gap at any step answers kNoValue and leaves the effect alone.
    auto* texturing = static_cast<KyTexturingProperty*>(BoundProperty(call, KyProperty::kTexturing));
    if (texturing == nullptr) return kNoValue;
    const KyTexturingProperty::Map* map = nullptr;
    // The first two ranges are open upwards, so the order of the tests separates them: shader
    // maps, then decals, then the fixed slots. The distance from a range's start is the index in
    // its list.
    if (m_uiMapCode >= kMapShader) {
        const uint32_t index = m_uiMapCode - kMapShader;
        if (index < texturing->GetShaderMapCount()) map = texturing->GetShaderMap(index);
    } else if (m_uiMapCode >= kMapDecal) {
        const uint32_t index = m_uiMapCode - kMapDecal;
        if (index < texturing->GetDecalMapCount()) map = texturing->GetDecalMap(index);
    } else if (m_uiMapCode >= kMapBase && m_uiMapCode <= kMapParallax) {
        // base, dark, detail, gloss, glow, bump, normal, parallax
        const uint32_t slot = (m_uiMapCode >> 20) - 2;
        if (slot < texturing->GetMapCount()) map = texturing->GetMap(slot);
    }
    KyTexture* texture = map != nullptr ? map->GetTexture() : nullptr;
    KyDX9Renderer* renderer = KyDX9Renderer::GetCurrent();
    if (texture == nullptr || renderer == nullptr || renderer->GetTextureManager() == nullptr) return kNoValue;
    bool created = false, changed = false, recreated = false;
    IDirect3DBaseTexture9* device =
        renderer->GetTextureManager()->PrepareTextureForRendering(texture, created, changed, recreated);
    if (device == nullptr) return kNoValue;
    effect->SetTexture(Handle(), device);
    return kSet;
}

uint32_t KyD3DXEffectParameter::SetFileTexture(ID3DXEffect* effect) {
    // Loads on first use and keeps the result in m_pkTexture, so later draws go straight to
    // SetTexture. A failed load leaves it null, and the next call tries again. A parameter with
    // m_kTarget set is not loaded from its file.
    if (m_pkTexture == nullptr && m_kFileName.Exists() && !m_kTarget.Exists()) {
        IDirect3DDevice9* device = nullptr;
        if (SUCCEEDED(effect->GetDevice(&device)) && device != nullptr) {
            // Dimension 1 is a flat texture, 2 a volume and 3 a cube; another value loads nothing
            // and ends in kNoValue. For the flat one, m_uiMatrixColumns and m_uiMatrixRows serve
            // as the width and height to ask for. The managed pool keeps the texture through a
            // device reset, which matters because it is loaded once.
            if (m_uiDimension == 1) {
                IDirect3DTexture9* texture = nullptr;
                if (SUCCEEDED(D3DXCreateTextureFromFileExA(device, m_kFileName.GetText(), m_uiMatrixColumns,
                                                           m_uiMatrixRows, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                                           D3DPOOL_MANAGED, D3DX_FILTER_DEFAULT,
                                                           D3DX_FILTER_DEFAULT, 0, nullptr, nullptr, &texture)))
                    m_pkTexture = texture;
            } else if (m_uiDimension == 2 || m_uiDimension == 3) {
                // Volume and cube textures are created from memory, so the whole file is read
                // first, 64 KB at a time. A file that is empty or cannot be opened leaves bytes
                // empty, and both creations are skipped.
                std::vector<uint8_t> bytes;
                if (FILE* file = std::fopen(m_kFileName.GetText(), "rb")) {
                    uint8_t chunk[65536];
                    size_t read;
                    while ((read = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
                        bytes.insert(bytes.end(), chunk, chunk + read);
                    std::fclose(file);
                }
                if (!bytes.empty() && m_uiDimension == 2) {
                    IDirect3DVolumeTexture9* texture = nullptr;
                    if (SUCCEEDED(D3DXCreateVolumeTextureFromFileInMemoryEx(
                            device, bytes.data(), static_cast<UINT>(bytes.size()), 0, 0, 0, 1, 0, D3DFMT_UNKNOWN,
                            D3DPOOL_MANAGED, D3DX_FILTER_DEFAULT, D3DX_FILTER_DEFAULT, 0, nullptr, nullptr,
                            &texture)))
                        m_pkTexture = texture;
                } else if (!bytes.empty()) {
                    IDirect3DCubeTexture9* texture = nullptr;
                    if (SUCCEEDED(D3DXCreateCubeTextureFromFileInMemoryEx(
                            device, bytes.data(), static_cast<UINT>(bytes.size()), 0, D3DX_DEFAULT, 0,
                            D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_DEFAULT, D3DX_FILTER_DEFAULT, 0, nullptr,
                            nullptr, &texture)))
                        m_pkTexture = texture;
                }
            }
            // GetDevice added a reference, which has to be given back whether or not a texture was
            // made.
            device->Release();
        }
    }
    if (m_pkTexture == nullptr) return kNoValue;
    effect->SetTexture(Handle(), m_pkTexture);
    return kSet;
}

// ---- [values]

uint32_t KyD3DXEffectParameter::SetValue(KyShaderCallContext& call, ID3DXEffect* effect) {
    // Works in two steps: find the data and describe it by floats, raw and bytes, then let
    // m_uiKind decide whether its size and form fit. The object is required even for a global
    // value.
    if (call.m_pkObject == nullptr) return kNoValue;
    const float* floats = nullptr;
    uint32_t bytes = 0;
    float colour[4];
    bool isColour = false;
    const void* raw = nullptr;
    if (m_bGlobal) {
        uint32_t size = 0;
        void* data = nullptr;
        if (!KyShaderFactory::GetShaderInfo(m_kName, size, data) || data == nullptr) return kNoValue;
        raw = data;
        floats = static_cast<const float*>(data);
        bytes = size;
    } else {
        KyExtraData* extra = call.m_pkObject->GetExtraData(m_kName);
        if (extra == nullptr) return kNoValue;
        if (extra->GetRTTI()->IsKindOf(&KyFloatsExtraData::ms_RTTI)) {
            auto* values = static_cast<KyFloatsExtraData*>(extra);
            floats = values->GetArray();
            raw = floats;
            bytes = 4 * values->GetSize();
        } else if (extra->GetRTTI()->IsKindOf(&KyColorExtraData::ms_RTTI)) {
            const KyColorA& c = static_cast<KyColorExtraData*>(extra)->GetValue();
            colour[0] = c.r;
            colour[1] = c.g;
            colour[2] = c.b;
            colour[3] = m_uiComponentCount == 3 ? 1.0f : c.a;
            // For a colour, floats and raw stay null and bytes 0, so only the kVector case accepts
            // it; a matrix or float array parameter answers kNoValue.
            isColour = true;
        } else if (extra->GetRTTI()->IsKindOf(&KyFloatExtraData::ms_RTTI)) {
            // Borrows colour as storage that outlives this branch. isColour stays false, so this
            // is plain 4-byte data: kFloat takes it, while kVector refuses it because 4 is not one
            // of its sizes.
            colour[0] = static_cast<KyFloatExtraData*>(extra)->GetValue();
            floats = colour;
            raw = colour;
            bytes = 4;
        } else if (extra->GetRTTI()->IsKindOf(&KyBooleanExtraData::ms_RTTI)) {
            // raw is read in the switch below, after this block has ended, so the flag needs
            // storage that lasts; an ordinary local would be gone by then. The integer branch does
            // the same.
            static thread_local uint8_t flag;
            flag = static_cast<KyBooleanExtraData*>(extra)->GetValue() ? 1 : 0;
            raw = &flag;
            bytes = 1;
        } else if (extra->GetRTTI()->IsKindOf(&KyIntegerExtraData::ms_RTTI)) {
            static thread_local int32_t number;
            number = static_cast<KyIntegerExtraData*>(extra)->GetValue();
            raw = &number;
            bytes = 4;
        } else {
            return kNoValue;
        }
    }
    const D3DXHANDLE handle = Handle();
    switch (m_uiKind) {
        case KyD3DXEffectParameterDesc::kMatrix: {
            if (floats == nullptr || bytes < 48) return kNoValue;
            D3DMATRIX m{};
            if (bytes >= 64) {
                std::memcpy(m.m, floats, 64);
            } else if (m_uiMatrixColumns == 3) {
                // Four rows of three: row 2, column 1 is read from floats[7], where the
                // three-by-four layout below takes floats[9]. The fourth column is filled in as 0,
                // 0, 0, 1, and a parameter of three rows drops the last row read. Twelve floats
                // are needed even then.
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < 3; ++c) m.m[r][c] = floats[3 * r + c];
                    m.m[r][3] = r == 3 ? 1.0f : 0.0f;
                }
                if (m_uiMatrixRows == 3) m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
            } else {
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 4; ++c) m.m[r][c] = floats[4 * r + c];
                // m started as zeros, so the last row needs only this 1 to become 0, 0, 0, 1.
                m.m[3][3] = 1.0f;
            }
            effect->SetMatrix(handle, &m);
            return kSet;
        }
        case KyD3DXEffectParameterDesc::kVector: {
            // These defaults fill what short data leaves open: 8 bytes set x and y and keep z at 0
            // and w at 1, and 12 bytes keep w at 1. Longer data gives its first four floats.
            float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            if (isColour) {
                std::memcpy(value, colour, 16);
            } else if (floats != nullptr && (bytes == 8 || bytes == 12 || bytes >= 16)) {
                std::memcpy(value, floats, bytes >= 16 ? 16 : bytes);
            } else {
                return kNoValue;
            }
            effect->SetVector(handle, value);
            return kSet;
        }
        case KyD3DXEffectParameterDesc::kFloat:
            if (raw == nullptr || bytes != 4) return kNoValue;
            effect->SetFloat(handle, *static_cast<const float*>(raw));
            return kSet;
        case KyD3DXEffectParameterDesc::kBool:
            if (raw == nullptr || bytes != 1) return kNoValue;
            effect->SetBool(handle, *static_cast<const uint8_t*>(raw) != 0);
            return kSet;
        case KyD3DXEffectParameterDesc::kUnsignedInt:
            if (raw == nullptr || bytes != 4) return kNoValue;
            effect->SetInt(handle, *static_cast<const int32_t*>(raw));
            return kSet;
        case KyD3DXEffectParameterDesc::kFloatArray: {
            D3DXPARAMETER_DESC desc;
            if (floats == nullptr || FAILED(effect->GetParameterDesc(handle, &desc)) || desc.Type != D3DXPT_FLOAT)
                return kNoValue;
            // Elements is 0 for a parameter that is no array, hence the max. A float3 array of 4
            // has Rows 1, Columns 3 and Elements 4: 12 floats, so at least 48 bytes. Data beyond
            // that is ignored.
            const uint32_t count = desc.Rows * desc.Columns * std::max<uint32_t>(1, desc.Elements);
            if (bytes < 4 * count) return kNoValue;
            if (desc.Class == D3DXPC_SCALAR) {
                effect->SetFloatArray(handle, floats, count);
            } else if (desc.Class == D3DXPC_VECTOR) {
                const uint32_t vectors = std::max<uint32_t>(1, desc.Elements) * desc.Rows;
                // SetVectorArray reads four floats per vector, while the data is packed by column
                // count, so each vector is spread out and padded with 0. In a float3 array,
                // floats[7], the y of vector 2, moves to wide[9].
                std::vector<float> wide(4 * vectors, 0.0f);
                for (uint32_t v = 0; v < vectors; ++v)
                    for (uint32_t c = 0; c < desc.Columns && c < 4; ++c) wide[4 * v + c] = floats[v * desc.Columns + c];
                effect->SetVectorArray(handle, wide.data(), vectors);
            } else {
                return kNoValue;
            }
            return kSet;
        }
        // A kind without a case is kNotSet, unlike a known kind whose data is absent or of the
        // wrong size, which is kNoValue.
        default: return kNotSet;
    }
}

// ---- [dispatch]

uint32_t KyD3DXEffectParameter::SetObjectValue(KyShaderCallContext& call, ID3DXEffect* effect) {
    KyDynamicEffect* dynamic = KyShaderConstantMap::GetDynamicEffect(call.m_pkEffects, m_uiObjectKind, m_uiExtraIndex);
    const uint32_t code = m_uiObjectMapping > 35 ? 35 : m_uiObjectMapping;
    const KyShaderConstantMap::Layout layout = KyShaderConstantMap::GetObjectMappingLayout(code);
    if (layout.attributeType == 0) return kNoValue;
    // The renderer's values of that light or texture effect for the drawn
    // object, as its programs get them; a missing effect writes defaults.
    static std::vector<float> s_objectValues;  // render thread; grows, never shrinks
    const uint32_t elements = std::max<uint32_t>(m_uiRegisterCount, 1);
    const size_t floats = static_cast<size_t>(layout.registerCount) * elements * 4;
    // At least 16 floats even when fewer are computed, because the single-matrix cases below read
    // a whole D3DMATRIX. Four registers and 3 elements need 4 * 3 * 4 = 48. The pointer is taken
    // after the resize, which may move the storage.
    if (s_objectValues.size() < std::max<size_t>(floats, 16)) s_objectValues.resize(std::max<size_t>(floats, 16));
    float* values = s_objectValues.data();
    const bool found = KyD3DShaderConstantMap::ComputeObjectMappingValue(values, static_cast<uint32_t>(floats), code,
                                                                          m_uiObjectKind, dynamic, call);
    // kMissingEffect does not mean that nothing was set: the defaults still go into the effect
    // below, and the result only tells the caller where the values came from.
    const uint32_t result = found ? kSet : kMissingEffect;
    const D3DXHANDLE handle = Handle();
    // Array parameters work for layouts of four and sixteen floats, whose elements lie back to
    // back as the array calls read them; other sizes answer kNotSet.
    if (elements > 1) {
        if (layout.floatCount == 4) {
            effect->SetVectorArray(handle, values, elements);
            return result;
        }
        if (layout.floatCount == 16) {
            effect->SetMatrixArray(handle, reinterpret_cast<const D3DMATRIX*>(values), elements);
            return result;
        }
        return kNotSet;
    }
    switch (layout.floatCount) {
        case 1: effect->SetFloat(handle, values[0]); return result;
        case 4: effect->SetVector(handle, values); return result;
        case 12:
        case 16: effect->SetMatrix(handle, reinterpret_cast<const D3DMATRIX*>(values)); return result;
        default: return kNotSet;
    }
}

uint32_t KyD3DXEffectParameter::SetParameter(KyShaderCallContext& call, ID3DXEffect* effect,
                                             bool passHasVertexShader) {
    if (effect == nullptr) return kNotSet;
    // The first match decides. The object mapping must be tested before m_uiObjectKind, since an
    // object value uses that field too; the other way round it would go to SetSceneTexture, which
    // answers kNoValue for a nonzero kind. A texture reaches SetFileTexture only when it has
    // neither a map code nor an object kind.
    if (m_uiPredefinedMapping != 0) return SetPredefined(call, effect, passHasVertexShader) ? kSet : kNotSet;
    if (m_uiObjectMapping != 0) return SetObjectValue(call, effect);
    if (m_uiObjectKind != 0 || m_uiMapCode != 0) return SetSceneTexture(call, effect);
    if (m_uiKind == KyD3DXEffectParameterDesc::kTexture) return SetFileTexture(effect);
    return SetValue(call, effect);
}
