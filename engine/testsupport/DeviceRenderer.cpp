// The recording renderer's draws on a device.
#include "engine/testsupport/DeviceRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/properties/KyZBufferProperty.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "tools/kyf/FVBox.h"

namespace kytest {

using namespace gpu;

namespace {

constexpr UINT kTargetSize = 64;

// The engine's blend factors and test functions in the device's terms.
constexpr DWORD kBlend[] = {D3DBLEND_ONE,        D3DBLEND_ZERO,        D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR,
                            D3DBLEND_DESTCOLOR,  D3DBLEND_INVDESTCOLOR, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                            D3DBLEND_DESTALPHA,  D3DBLEND_INVDESTALPHA, D3DBLEND_SRCALPHASAT};
// Indexed by the engine's test number, so the order must stay: 3 gives D3DCMP_LESSEQUAL. Exactly
// eight entries let DrawBox mask the number with 7 instead of checking it.
constexpr DWORD kCompare[] = {D3DCMP_ALWAYS,  D3DCMP_LESS,     D3DCMP_EQUAL,        D3DCMP_LESSEQUAL,
                              D3DCMP_GREATER, D3DCMP_NOTEQUAL, D3DCMP_GREATEREQUAL, D3DCMP_NEVER};

// Indexes kBlend by the engine's factor number, so 6 gives D3DBLEND_SRCALPHA. A number past the
// table falls back to D3DBLEND_ONE.
DWORD Blend(uint32_t factor) {
    return factor < std::size(kBlend) ? kBlend[factor] : D3DBLEND_ONE;
}

// Clamps first, because a value above 1 would not fit the eight bits a packed colour has for it.
// lround takes halves away from zero: 0.5 becomes 127.5 and then 128.
DWORD Channel(float value) {
    return static_cast<DWORD>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

D3DMATRIX Identity() {
    D3DMATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    return m;
}

// Field order and sizes mirror the FVF code DrawBox sets: position, diffuse colour, one pair of
// texture coordinates. The device reads the array by that code, so a field added or moved here
// needs the code changed too.
struct Vertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};

}  // namespace

DeviceRenderer::DeviceRenderer(IDirect3DDevice9* device)
    : m_device(Ref<IDirect3DDevice9>::Share(device)), m_maker(device) {
    SetTextureMaker(&m_maker);
}

// The maker is a member and is destroyed before the base class part, so the base's pointer to it
// has to be cleared first.
DeviceRenderer::~DeviceRenderer() {
    SetTextureMaker(nullptr);
}

// Maps a group to its surface by GroupNumber: 0 is the back buffer, 1 and up are this renderer's
// own targets, and -1 is null or a group made elsewhere. Surfaces for numbered groups are obtained
// at first use and kept in m_targets.
IDirect3DSurface9* DeviceRenderer::TargetOf(const KyRenderTargetGroup* group) {
    const int32_t number = GroupNumber(group);
    if (number == 0) {
        if (!m_targets[0]) m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, m_targets[0].Out());
        return m_targets[0].Get();
    }
    if (number > 0) {
        if (!m_targets[number])
            m_device->CreateRenderTarget(kTargetSize, kTargetSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE,
                                         m_targets[number].Out());
        return m_targets[number].Get();
    }
    if (group == nullptr || group->GetBufferCount() == 0) return nullptr;
    // The dynamic_cast rejects renderer data without a device surface, such as the plain data made
    // when no texture maker is set. BeginUsingRenderTargetGroupImpl then refuses the group.
    auto* data = dynamic_cast<DeviceSurfaceData*>(group->GetBufferRendererData(0));
    return data != nullptr ? data->GetSurface() : nullptr;
}

bool DeviceRenderer::BeginFrameImpl() {
    // The base logs the call and takes any injected failure first; the && then skips BeginScene,
    // so a failure requested by a test opens no scene. Ending and displaying a frame work the same
    // way.
    return RecordingRenderer::BeginFrameImpl() && SUCCEEDED(m_device->BeginScene());
}

bool DeviceRenderer::EndFrameImpl() {
    return RecordingRenderer::EndFrameImpl() && SUCCEEDED(m_device->EndScene());
}

bool DeviceRenderer::DisplayFrameImpl() {
    return RecordingRenderer::DisplayFrameImpl() && SUCCEEDED(m_device->Present(nullptr, nullptr, 0, nullptr));
}

bool DeviceRenderer::BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) {
    if (!RecordingRenderer::BeginUsingRenderTargetGroupImpl(group, clearMode)) return false;
    m_pkTarget = TargetOf(group);
    if (m_pkTarget == nullptr || FAILED(m_device->SetRenderTarget(0, m_pkTarget))) return false;
    // m_pkTarget has to be set by now, because ClearBufferImpl measures its rectangle on it and
    // leaves the device alone without it. The clear gets a log record of its own after the
    // group's.
    if (clearMode != 0) ClearBufferImpl(nullptr, clearMode);
    return true;
}

void DeviceRenderer::ClearBufferImpl(const KyRect* rect, uint32_t clearMode) {
    RecordingRenderer::ClearBufferImpl(rect, clearMode);
    if (m_pkTarget == nullptr) return;
    D3DSURFACE_DESC desc;
    m_pkTarget->GetDesc(&desc);
    D3DRECT pixels;
    // Engine rectangles are fractions of the target with y up, device rectangles are pixels with y
    // down, hence 1 - y. On a target 64 pixels high, a top of 0.75 and a bottom of 0.25 become
    // rows 16 and 48.
    if (rect != nullptr) {
        pixels.left = static_cast<int32_t>(rect->m_left * static_cast<float>(desc.Width));
        pixels.right = static_cast<int32_t>(rect->m_right * static_cast<float>(desc.Width));
        pixels.top = static_cast<int32_t>((1.0f - rect->m_top) * static_cast<float>(desc.Height));
        pixels.bottom = static_cast<int32_t>((1.0f - rect->m_bottom) * static_cast<float>(desc.Height));
    }
    DWORD flags = 0;
    if (clearMode & KyRenderer::kClearBackBuffer) flags |= D3DCLEAR_TARGET;
    if (clearMode & KyRenderer::kClearZBuffer) flags |= D3DCLEAR_ZBUFFER;
    if (clearMode & KyRenderer::kClearStencil) flags |= D3DCLEAR_STENCIL;
    KyColorA color;
    GetBackgroundColor(color);
    // A count of 0 with a null pointer makes Direct3D clear the whole viewport; pixels is unset in
    // that case and goes unread.
    m_device->Clear(rect != nullptr ? 1 : 0, rect != nullptr ? &pixels : nullptr, flags,
                    D3DCOLOR_ARGB(Channel(color.a), Channel(color.r), Channel(color.g), Channel(color.b)),
                    GetDepthClear(), GetStencilClear());
}

// Flips y as ClearBufferImpl does, since the device wants the top left corner. On a 64 x 64
// target, left 0.5, right 1, top 1 and bottom 0.5 give X 32, Y 0 and a size of 32 x 32.
void DeviceRenderer::SetViewport(const KyRect& viewport) {
    if (m_pkTarget == nullptr) return;
    D3DSURFACE_DESC desc;
    m_pkTarget->GetDesc(&desc);
    const float width = static_cast<float>(desc.Width), height = static_cast<float>(desc.Height);
    D3DVIEWPORT9 port;
    port.X = static_cast<DWORD>(std::clamp(viewport.m_left, 0.0f, 1.0f) * width);
    port.Y = static_cast<DWORD>(std::clamp(1.0f - viewport.m_top, 0.0f, 1.0f) * height);
    port.Width = static_cast<DWORD>(std::clamp(viewport.m_right - viewport.m_left, 0.0f, 1.0f) * width);
    port.Height = static_cast<DWORD>(std::clamp(viewport.m_top - viewport.m_bottom, 0.0f, 1.0f) * height);
    m_device->SetViewport(&port);
}

// The view: x right, y up, z along the view. The projection of an
// off-centre frustum (sides at unit distance) into Direct3D's depth range.
void DeviceRenderer::SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                                       const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) {
    RecordingRenderer::SetCameraDataImpl(location, direction, up, right, frustum, viewport);
    D3DMATRIX view = Identity();
    // Direct3D multiplies row vectors from the left, so each camera axis fills a column and the
    // translation sits in row 3. A camera at (0, 0, -5) looking along +z gets 5 in m[3][2], which
    // puts the world origin five units ahead.
    const KyPoint3 axes[3] = {right, up, direction};
    for (int c = 0; c < 3; ++c) {
        view.m[0][c] = axes[c].x;
        view.m[1][c] = axes[c].y;
        view.m[2][c] = axes[c].z;
        view.m[3][c] = -KyDot(axes[c], location);
    }
    const float l = frustum.m_fLeft, r = frustum.m_fRight, t = frustum.m_fTop, b = frustum.m_fBottom;
    const float n = frustum.m_fNear, f = frustum.m_fFar;
    D3DMATRIX projection = {};
    if (r != l && t != b && f != n) {
        projection.m[0][0] = 2.0f / (r - l);
        projection.m[1][1] = 2.0f / (t - b);
        if (frustum.m_bOrtho) {
            // Depth maps straight to 0..1: z = n gives n / (f - n) + n / (n - f) = 0, and z = f
            // gives 1. w stays 1, so distance does not shrink anything.
            projection.m[2][2] = 1.0f / (f - n);
            projection.m[3][0] = (l + r) / (l - r);
            projection.m[3][1] = (t + b) / (b - t);
            projection.m[3][2] = n / (n - f);
            projection.m[3][3] = 1.0f;
        } else {
            // The side terms multiply z because the frustum widens with distance: at z = 1, x = r
            // gives 2r / (r - l) - (l + r) / (r - l) = 1. m[2][3] copies z into w for the
            // perspective division. The depth terms send z = n to 0 and z = f to f, which is 1
            // once divided by w.
            projection.m[2][0] = (l + r) / (l - r);
            projection.m[2][1] = (t + b) / (b - t);
            projection.m[2][2] = f / (f - n);
            projection.m[2][3] = 1.0f;
            projection.m[3][2] = n * f / (n - f);
        }
    }
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &projection);
    SetViewport(viewport);
}

void DeviceRenderer::SetScreenSpaceCameraDataImpl(const KyRect* viewport) {
    RecordingRenderer::SetScreenSpaceCameraDataImpl(viewport);
    const D3DMATRIX identity = Identity();
    m_device->SetTransform(D3DTS_VIEW, &identity);
    m_device->SetTransform(D3DTS_PROJECTION, &identity);
    SetViewport(viewport != nullptr ? *viewport : KyRect{0, 1, 1, 0});
}

void DeviceRenderer::RenderBatch(const KyShader* shader, KyRenderObject* const* objects, uint32_t count) {
    RecordingRenderer::RenderBatch(shader, objects, count);
    // Draws whether or not the base logged the batch, so turning recording off does not stop the
    // drawing.
    for (uint32_t i = 0; i < count; ++i) DrawBox(objects[i]);
}

void DeviceRenderer::RenderMeshImpl(KyRenderObject* renderObject) {
    RecordingRenderer::RenderMeshImpl(renderObject);
    DrawBox(renderObject);
}

void DeviceRenderer::DrawBox(KyRenderObject* object) {
    auto* box = KyDynamicCast<FVBox>(object);
    if (!m_draw || box == nullptr) return;
    const KyPropertyState* state = box->GetPropertyState();
    auto property = [state](int32_t type) { return state != nullptr ? state->GetAt(type) : KyProperty::GetDefault(type); };

    // Colour: the material's diffuse colour and alpha.
    KyColor diffuse{1, 1, 1};
    float alpha = 1.0f;
    if (const auto* material = static_cast<const KyMaterialProperty*>(property(KyProperty::kMaterial))) {
        diffuse = material->GetDiffuseColor();
        alpha = material->GetAlpha();
    }
    const D3DCOLOR color = D3DCOLOR_ARGB(Channel(alpha), Channel(diffuse.r), Channel(diffuse.g), Channel(diffuse.b));
    // With lighting off the device takes the vertex colours as they are, which is how the
    // material's colour arrives. With culling off the winding of kIndices does not matter.
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const auto* blend = static_cast<const KyAlphaProperty*>(property(KyProperty::kAlpha));
    const bool blending = blend != nullptr && blend->GetAlphaBlending();
    m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, blending ? TRUE : FALSE);
    // The first stage's alpha is the texture's alone unless asked: the
    // material's alpha must reach the blend, with or without a base map.
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    if (blending) {
        m_device->SetRenderState(D3DRS_SRCBLEND, Blend(blend->GetSrcBlendMode()));
        m_device->SetRenderState(D3DRS_DESTBLEND, Blend(blend->GetDestBlendMode()));
    }
    const auto* depth = static_cast<const KyZBufferProperty*>(property(KyProperty::kZBuffer));
    m_device->SetRenderState(D3DRS_ZENABLE, depth == nullptr || depth->GetZBufferTest() ? TRUE : FALSE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, depth == nullptr || depth->GetZBufferWrite() ? TRUE : FALSE);
    if (depth != nullptr) m_device->SetRenderState(D3DRS_ZFUNC, kCompare[depth->GetTestFunction() & 7]);
    // The base map, when its texture is on this device.
    IDirect3DBaseTexture9* texture = nullptr;
    if (const auto* texturing = static_cast<const KyTexturingProperty*>(property(KyProperty::kTexturing))) {
        const KyTexturingProperty::Map* base = texturing->GetBaseMap();
        if (base != nullptr && base->GetTexture() != nullptr)
            if (auto* data = dynamic_cast<DeviceTextureData*>(base->GetTexture()->GetRendererData()))
                texture = data->GetDeviceTexture();
    }
    // Set even when null, so that the previous box's map does not stay bound.
    m_device->SetTexture(0, texture);

    const KyTransform& world = box->GetWorldTransform();
    D3DMATRIX matrix = Identity();
    // The rotation is transposed as it is copied, to suit Direct3D's row vectors, and the uniform
    // scale is folded into the same 3 x 3 block.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix.m[r][c] = world.rotate.m[c][r] * world.scale;
    matrix.m[3][0] = world.translate.x;
    matrix.m[3][1] = world.translate.y;
    matrix.m[3][2] = world.translate.z;
    m_device->SetTransform(D3DTS_WORLD, &matrix);

    const KyPoint3& h = box->GetHalfExtents();
    Vertex corners[8];
    // The bits of i choose the corner: 1 for +x, 2 for +y, 4 for +z. Corner 5 is (h.x, -h.y, h.z)
    // with u = 1 and v = 1. v falls as y rises, so the top row of the map lies at +y.
    for (int i = 0; i < 8; ++i)
        corners[i] = {i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z, color,
                      i & 1 ? 1.0f : 0.0f, i & 2 ? 0.0f : 1.0f};
    // Six indices for each face, in the order -z, +z, -y, +y, -x, +x.
    static const uint16_t kIndices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    m_device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    m_device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 12, kIndices, D3DFMT_INDEX16, corners, sizeof(Vertex));
}

}  // namespace kytest
