// Drawing particle frames on the GL device.
#include "tools/particlegen/ParticleDraw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/main/render/KyFrustum.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/particles/core/KyPSMeshParticleSystem.h"
#include "tools/matview/MatViewDevice.h"

namespace particlegen {

using namespace gpu;

namespace {

// Texels along each side of the dot texture. The size is even, so the dot's centre falls between
// texels and the four middle ones reach alpha 233, not 255.
constexpr uint32_t kDotSize = 32;
constexpr uint8_t kToolRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;

// The member order is the one D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 prescribes, and
// sizeof(Vertex) is passed as the stride. A change here needs the same change in both SetFVF
// calls.
struct Vertex {
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
};

// The records of the stream bound to the semantic (its drawn range).
template <typename T>
std::vector<T> Read(const KyMesh& mesh, const KyFixedString& semantic) {
    std::vector<T> out;
    const KyDataStreamLock lock(&mesh, semantic, 0, 0, kToolRead);
    // A stream that cannot be locked gives an empty vector, which the callers take as "not there".
    if (!lock.IsLocked()) return out;
    const KyDataStreamLock::Range range = lock.GetElementRange(0);
    out.resize(range.m_count);
    // Records are copied one by one because the stream's stride may be larger than T. Nothing is
    // converted, so T must be the element's stored format.
    for (uint32_t i = 0; i < range.m_count; ++i)
        std::memcpy(&out[i], range.m_pointer + static_cast<size_t>(i) * range.m_stride, sizeof(T));
    return out;
}

// A white dot whose alpha falls off smoothly to the rim.
Ref<IDirect3DTexture9> SoftDot(IDirect3DDevice9* device) {
    Ref<IDirect3DTexture9> texture;
    // A failure here or at the lock returns a null reference, which Open turns into its error.
    if (FAILED(device->CreateTexture(kDotSize, kDotSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture.Out())))
        return texture;
    D3DLOCKED_RECT locked;
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return {};
    for (uint32_t y = 0; y < kDotSize; ++y)
        for (uint32_t x = 0; x < kDotSize; ++x) {
            // Texel centres are mapped to -1..1: x = 0 gives -0.96875 and x = 31 gives 0.96875.
            const float dx = (x + 0.5f) / kDotSize * 2.0f - 1.0f;
            const float dy = (y + 0.5f) / kDotSize * 2.0f - 1.0f;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Beyond the rim the value must be forced to zero, since the square would rise again:
            // a corner texel has d = 1.37 and would get alpha 35.
            const float falloff = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
            const auto alpha = static_cast<uint32_t>(falloff * 255.0f + 0.5f);
            const D3DCOLOR colour = (alpha << 24) | 0x00FFFFFF;
            // Rows are stepped by Pitch, which may be more than kDotSize * 4 bytes.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &colour, 4);
        }
    texture->UnlockRect(0);
    return texture;
}

// The view and projection the Direct3D 9 renderer makes of a camera.
void CameraMatrices(const KyCamera& camera, D3DMATRIX* view, D3DMATRIX* projection) {
    *view = matview::Identity();
    const KyPoint3 location = camera.GetWorldLocation();
    const KyPoint3 axes[3] = {camera.GetWorldRightVector(), camera.GetWorldUpVector(), camera.GetWorldDirection()};
    // Direct3D multiplies row vectors, so the camera's axes fill the columns and the last row
    // moves the camera to the origin. A camera at (0, 0, -5) looking along +z gets m[3][2] = 5:
    // the world's origin lies 5 in front of it.
    for (int c = 0; c < 3; ++c) {
        view->m[0][c] = axes[c].x;
        view->m[1][c] = axes[c].y;
        view->m[2][c] = axes[c].z;
        view->m[3][c] = -KyDot(location, axes[c]);
    }
    const KyFrustum& frustum = camera.GetViewFrustum();
    const float l = frustum.m_fLeft, r = frustum.m_fRight, t = frustum.m_fTop, b = frustum.m_fBottom,
                n = frustum.m_fNear, f = frustum.m_fFar;
    *projection = {};
    // The frustum's sides are taken as extents at depth 1, because w is the view depth. Left -0.5
    // and right 0.5 give a scale of 2 and no shift; unequal sides move the centre through m[2][0]
    // and m[2][1].
    projection->m[0][0] = 2.0f / (r - l);
    projection->m[1][1] = 2.0f / (t - b);
    projection->m[2][0] = -(r + l) / (r - l);
    projection->m[2][1] = -(t + b) / (t - b);
    // Depth runs from 0 at the near plane to 1 at the far one. With n = 1 and f = 101 the terms
    // are 1.01 and -1.01: z = 101 gives 101, divided by w = 101.
    projection->m[2][2] = f / (f - n);
    projection->m[3][2] = -f * n / (f - n);
    projection->m[2][3] = 1.0f;
}

D3DMATRIX WorldOf(const KyTransform& t) {
    D3DMATRIX m = matview::Identity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] = t.scale * t.rotate.m[j][i];
    m.m[3][0] = t.translate.x;
    m.m[3][1] = t.translate.y;
    m.m[3][2] = t.translate.z;
    return m;
}

}  // namespace

struct FrameDrawer::State {
    matview::Device device;
    Ref<IDirect3DTexture9> dot;
};

FrameDrawer::FrameDrawer() : m_state(std::make_unique<State>()) {}
// Defined here, where State is a complete type, as the unique_ptr needs to delete it.
FrameDrawer::~FrameDrawer() = default;

// Must succeed before Draw or Save, which use the device without a test. The error pointer must
// not be null.
bool FrameDrawer::Open(bool window, std::string* error) {
    m_state->device = matview::OpenDevice(kPictureWidth, kPictureHeight, window, "fv_particlegen", error);
    if (!m_state->device) return false;
    m_state->dot = SoftDot(m_state->device.Get());
    if (!m_state->dot) {
        *error = "the dot texture cannot be made";
        return false;
    }
    return true;
}

bool FrameDrawer::Draw(const Scene& scene, bool present, std::string* error) {
    IDirect3DDevice9* device = m_state->device.Get();
    D3DMATRIX view, projection;
    CameraMatrices(*scene.camera, &view, &projection);
    // Cleared before the system is looked at, so that a scene without one still shows the
    // background.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    if (!scene.system) {
        // A scene of older systems that were not converted: the background.
        if (present) device->Present(nullptr, nullptr, 0, nullptr);
        return true;
    }
    const KyPSParticleSystem& system = *scene.system;
    device->BeginScene();
    // Without shaders the fixed-function pipeline runs, and the transforms and texture stage
    // states below take effect.
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    const D3DMATRIX world = WorldOf(system.GetWorldTransform());
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Adding gives the same sum in whatever order the sprites come, so they need neither depth
    // test nor sorting.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    // Added onto what is there, weighted by the sprite's alpha.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetTexture(0, m_state->dot.Get());
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    // The dot is white, so the colour stays the particle's own, while the alpha is the particle's
    // times the dot's.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    bool ok = true;
    const auto positions = Read<KyPoint3>(system, KySemantic::Position());
    const auto colours = Read<uint32_t>(system, KySemantic::Color());
    const auto coords = Read<KyPoint2>(system, KySemantic::TexCoord());
    const auto indices = Read<uint16_t>(system, KySemantic::Index());
    // Six indices are one sprite's two triangles. Coordinates must cover every position because
    // the loop reads them unchecked; colours may be short.
    if (system.GetNumParticles() > 0 && !positions.empty() && indices.size() >= 6 && coords.size() >= positions.size()) {
        std::vector<Vertex> vertices(positions.size());
        for (size_t v = 0; v < positions.size(); ++v) {
            // The stream is r, g, b, a in memory; the device's colour a, r, g, b.
            const KyRGBA c = KyRGBA::Unpack(v < colours.size() ? colours[v] : 0xFFFFFFFF);
            vertices[v] = {positions[v].x, positions[v].y, positions[v].z,
                           (D3DCOLOR{c.a} << 24) | (D3DCOLOR{c.r} << 16) | (D3DCOLOR{c.g} << 8) | c.b, coords[v].x,
                           coords[v].y};
        }
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        ok = matview::Check(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                                           static_cast<UINT>(indices.size() / 3), indices.data(),
                                                           D3DFMT_INDEX16, vertices.data(), sizeof(Vertex)),
                            "DrawIndexedPrimitiveUP", error);
    }
    if (const auto* meshes = KyDynamicCast<KyPSMeshParticleSystem>(&system);
        meshes != nullptr && ok) {
        // Each particle's object: its triangles in flat light, placed by
        // the object's transform under the system.
        device->SetTexture(0, nullptr);
        // The second argument is still the diffuse colour set above, so the unbound texture plays
        // no part. The next Draw sets both operations back to modulate.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        std::vector<Vertex> vertices;
        for (uint32_t i = 0; i < meshes->GetNumParticles(); ++i) {
            const auto* object = KyDynamicCast<KyMesh>(meshes->GetParticleObject(i));
            if (object == nullptr) continue;
            const auto points = Read<KyPoint3>(*object, KySemantic::Position());
            const auto normals = Read<KyPoint3>(*object, KySemantic::Normal());
            const auto order = Read<uint16_t>(*object, KySemantic::Index());
            const KyTransform& t = object->GetLocalTransform();
            for (uint16_t k : order) {
                if (k >= points.size()) continue;
                // Only the object's local transform is applied here; the device's world matrix
                // still holds the system's.
                const KyPoint3 p = KyAdd((t.rotate * points[k]) * t.scale, t.translate);
                const KyPoint3 n = k < normals.size() ? t.rotate * normals[k] : KyPoint3{0, 0, 1};
                // The absolute value lights both sides of a face alike, which suits drawing
                // without culling. The substitute normal (0, 0, 1) gives 0.35 + 0.65 * 0.6 = 0.74,
                // a level of 188 and the colour (188, 141, 94).
                const float light =
                    0.35f + 0.65f * std::fabs(n.z * 0.6f + n.x * 0.3f + n.y * 0.74f);
                const auto level = static_cast<D3DCOLOR>(light > 1.0f ? 255.0f : light * 255.0f);
                vertices.push_back(
                    {p.x, p.y, p.z,
                     (D3DCOLOR{200} << 24) | (level << 16) | (level * 3 / 4 << 8) | (level / 2),
                     0.0f, 0.0f});
            }
        }
        if (!vertices.empty()) {
            device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            ok = matview::Check(
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(vertices.size() / 3),
                                        vertices.data(), sizeof(Vertex)),
                "DrawPrimitiveUP", error);
        }
    }
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Reached after a failed draw too, so that each BeginScene has its EndScene; only the Present
    // is left out then.
    device->EndScene();
    if (ok && present) device->Present(nullptr, nullptr, 0, nullptr);
    return ok;
}

// Takes what the last Draw left in the back buffer. Drawing with `present` false keeps the frame
// there, whereas after a Present its contents depend on the swap effect.
bool FrameDrawer::Save(const std::string& path, std::string* error) {
    return matview::SaveBackBuffer(m_state->device.Get(), path, error);
}

}  // namespace particlegen
