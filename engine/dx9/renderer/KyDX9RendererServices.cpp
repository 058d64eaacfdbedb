// The renderer's services: cameras, scissors and screen space; model
// transforms; clear values and settings; format searches; macros;
// performance markers; the per-frame stream list.
//
// [SECTION] Cameras
// [SECTION] Model transforms and primitives
// [SECTION] Clear values and settings
// [SECTION] Format searches
// [SECTION] Macros, markers and streams
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/device/KyDX9Formats.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/dx9/state/KyDX9RenderState.h"
#include "engine/dx9/streams/KyDX9DataStream.h"
#include "engine/main/properties/KyMaterialProperty.h"
#include "engine/main/render/KyRenderedTexture.h"
#include "platform/gpu/D3DXMath.h"

using namespace gpu;

namespace {

// Turns engine cameras, model transforms, scissors and clear colours into Direct3D 9 matrices,
// pixel rectangles and packed values, and answers format and shader macro queries. The camera
// setters write the view and projection, SetModelTransform writes the world matrix, and each
// clears one validity flag so that the combined products are rebuilt on the next request. A camera
// has to be set before the model transform, because the model-space camera axes are derived from
// the stored camera axes. Most state lives in renderer members, so a pointer or reference returned
// here can change content on a later call. The per-frame stream list is guarded by the lock that a
// device reset also holds.
uint16_t s_mipmapSkipLevel = 0;
bool s_shadowWriteCulling = false;

uint32_t Truncate(float value) {
    // Negative and NaN sizes become 0 rather than wrapping.
    return value > 0.0f ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

// =====================================================================
// [SECTION] Cameras
// =====================================================================

void KyDX9Renderer::SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                                      const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) {
    // Camera calls are dropped while the device is lost, so the stored camera stays the last
    // accepted one. ApplyCameraData has no such test and needs only a device.
    if (m_bDeviceLost) return;
    ApplyCameraData(location, direction, up, right, frustum, viewport);
}

void KyDX9Renderer::ApplyCameraData(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                                    const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) {
    if (!m_spDevice) return;
    // 1. The view: rows applied to a world point give (right, up, direction).
    D3DMATRIX view = IdentityMatrix();
    // Vectors are rows multiplied from the left, so each axis fills a column and the last row
    // holds the negated location measured along that axis. With location (0, 0, -5) and direction
    // (0, 0, 1), m[3][2] is 5, and the world origin lands at view depth 5.
    const KyPoint3 axes[3] = {right, up, direction};
    for (int c = 0; c < 3; ++c) {
        view.m[0][c] = axes[c].x;
        view.m[1][c] = axes[c].y;
        view.m[2][c] = axes[c].z;
        view.m[3][c] = -KyDot(location, axes[c]);
    }
    m_kView = view;
    m_bProductsValid = false;
    m_spDevice->SetTransform(D3DTS_VIEW, &m_kView);
    // The inverse is written directly instead of computed: for perpendicular unit axes the inverse
    // rotation is the transpose, so the axes become rows and the location the last row. Axes that
    // are scaled or skewed would make this matrix wrong. GetCameraDataImpl reads the camera back
    // from these rows.
    m_kInverseView = IdentityMatrix();
    for (int r = 0; r < 3; ++r) {
        m_kInverseView.m[r][0] = axes[r].x;
        m_kInverseView.m[r][1] = axes[r].y;
        m_kInverseView.m[r][2] = axes[r].z;
    }
    m_kInverseView.m[3][0] = location.x;
    m_kInverseView.m[3][1] = location.y;
    m_kInverseView.m[3][2] = location.z;
    // The model-space axes start equal to the camera's, as for a model without rotation or scale,
    // until SetModelTransform derives them again.
    m_kCameraRight = m_kModelRight = right;
    m_kCameraUp = m_kModelUp = up;
    m_fNear = frustum.m_fNear;
    m_fDepthRange = frustum.m_fFar - frustum.m_fNear;

    // 2. The projection of the frustum; an empty extent gives zeros rather
    // than infinities.
    const float l = frustum.m_fLeft, r = frustum.m_fRight, t = frustum.m_fTop, b = frustum.m_fBottom;
    const float n = frustum.m_fNear, f = frustum.m_fFar;
    const bool swap = m_spRenderState && m_spRenderState->GetCullSwap();
    D3DMATRIX projection;
    if (r != l && t != b && f != n) {
        // With the cull swap on, scale and offset in x both change sign, which mirrors the picture
        // left to right; flipping only one would also shift an off-centre frustum. The extents are
        // taken at depth 1, not at the near plane, so no factor n appears: with l = -0.5 and r =
        // 0.5, sx is 2, and a point at x = 1, z = 2 gets clip x 2 and w 2, the right edge.
        const float sx = swap ? -2.0f / (r - l) : 2.0f / (r - l);
        const float ox = swap ? (r + l) / (r - l) : -(r + l) / (r - l);
        const float sy = 2.0f / (t - b);
        const float oy = -(t + b) / (t - b);
        projection.m[0][0] = sx;
        projection.m[1][1] = sy;
        if (frustum.m_bOrtho) {
            projection.m[3][0] = ox;
            projection.m[3][1] = oy;
            // Orthographic depth is linear, 0 at the near plane and 1 at the far plane, and w
            // stays 1.
            projection.m[2][2] = 1.0f / (f - n);
            projection.m[3][2] = -n / (f - n);
            projection.m[3][3] = 1.0f;
        } else {
            projection.m[2][0] = ox;
            projection.m[2][1] = oy;
            // Copies view depth into w through m[2][3] and maps near to 0 and far to 1 after the
            // divide. With n = 1 and f = 101 the terms are 1.01 and -1.01: z = 1 gives 0, and z =
            // 101 gives 101 / 101 = 1.
            projection.m[2][2] = f / (f - n);
            projection.m[3][2] = -f * n / (f - n);
            projection.m[2][3] = 1.0f;
            projection.m[3][3] = 0.0f;
        }
        // The offsets sit in the row multiplied by view z. In perspective w equals z, so after the
        // divide they are a constant shift of the picture; in the orthographic case the shift
        // grows with depth.
        projection.m[2][0] += frustum.m_fOffsetX;
        projection.m[2][1] += frustum.m_fOffsetY;
        // The frustum's sub-rectangle of the viewport (left, right, top,
        // bottom, as fractions): the whole picture lands inside it, as a
        // split-screen half draws its player's camera. An empty or inverted
        // rectangle (a frustum never set) and the whole one change nothing.
        const float* sub = frustum.m_afFurther;
        const bool whole = sub[0] == 0.0f && sub[1] == 1.0f && sub[2] == 1.0f && sub[3] == 0.0f;
        if (!whole && std::isfinite(sub[0] + sub[1] + sub[2] + sub[3]) && sub[1] > sub[0] && sub[2] > sub[3]) {
            // Scales and shifts the result in clip space; the shift is multiplied by the w column
            // so that it survives the divide unchanged. For the left half, sub is 0, 0.5, 1, 0, so
            // ax is 0.5 and cx is -0.5: x = -1 stays at -1 and x = 1 moves to 0, while y keeps its
            // range.
            const float ax = sub[1] - sub[0], cx = sub[1] + sub[0] - 1.0f;
            const float ay = sub[2] - sub[3], cy = sub[2] + sub[3] - 1.0f;
            for (int row = 0; row < 4; ++row) {
                projection.m[row][0] = ax * projection.m[row][0] + cx * projection.m[row][3];
                projection.m[row][1] = ay * projection.m[row][1] + cy * projection.m[row][3];
            }
        }
    }
    m_kProjection = projection;
    m_bProductsValid = false;
    m_spDevice->SetTransform(D3DTS_PROJECTION, &m_kProjection);

    // 3.
    uint32_t width = 0, height = 0;
    GetCurrentTargetSize(width, height, false);
    SetPixelViewport(&viewport, width, height);

    // 4.
    if (m_spRenderState) m_spRenderState->SetCameraDepths(n, f, f - n);
    m_kFrustum = frustum;
    m_kViewport = viewport;
}

// Converts a viewport in fractions, with y pointing up, to device pixels, with y pointing down;
// null means the whole target. On a 640 by 480 target, left 0.5, right 1, top 0.5, bottom 0 gives
// X 320, Y 240, Width 320 and Height 240.
void KyDX9Renderer::SetPixelViewport(const KyRect* viewport, uint32_t width, uint32_t height) {
    const KyRect whole{0.0f, 1.0f, 1.0f, 0.0f};
    const KyRect& port = viewport != nullptr ? *viewport : whole;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    m_kDeviceViewport.X = Truncate(port.m_left * w);
    m_kDeviceViewport.Y = Truncate((1.0f - port.m_top) * h);
    m_kDeviceViewport.Width = Truncate((port.m_right - port.m_left) * w);
    m_kDeviceViewport.Height = Truncate((port.m_top - port.m_bottom) * h);
    m_kDeviceViewport.MinZ = 0.0f;
    m_kDeviceViewport.MaxZ = 1.0f;
    // A viewport from outside is held inside the target.
    m_kDeviceViewport.X = std::min(m_kDeviceViewport.X, width);
    // X and Y must be held before the sizes: the subtractions below are unsigned, and an origin
    // beyond the target would wrap them to huge values that limit nothing.
    m_kDeviceViewport.Y = std::min(m_kDeviceViewport.Y, height);
    m_kDeviceViewport.Width = std::min(m_kDeviceViewport.Width, width - m_kDeviceViewport.X);
    m_kDeviceViewport.Height = std::min(m_kDeviceViewport.Height, height - m_kDeviceViewport.Y);
    if (m_spDevice) m_spDevice->SetViewport(&m_kDeviceViewport);
}

// Rebuilds the axes and location from the rows of the inverse view. While the device is lost the
// outputs keep whatever the caller had in them.
void KyDX9Renderer::GetCameraDataImpl(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                                      KyFrustum& frustum, KyRect& viewport) {
    if (m_bDeviceLost) return;
    right = KyPoint3{m_kInverseView.m[0][0], m_kInverseView.m[0][1], m_kInverseView.m[0][2]};
    up = KyPoint3{m_kInverseView.m[1][0], m_kInverseView.m[1][1], m_kInverseView.m[1][2]};
    direction = KyPoint3{m_kInverseView.m[2][0], m_kInverseView.m[2][1], m_kInverseView.m[2][2]};
    location = KyPoint3{m_kInverseView.m[3][0], m_kInverseView.m[3][1], m_kInverseView.m[3][2]};
    frustum = m_kFrustum;
    viewport = m_kViewport;
}

// Takes fractions with y pointing up, as viewports do. A null rectangle returns early and leaves
// the scissor test as it was; it does not switch it off.
void KyDX9Renderer::SetScissorRectImpl(const KyRect* rect) {
    if (m_pkCurrentGroup == nullptr || !m_spDevice || rect == nullptr) return;
    uint32_t width = 0, height = 0;
    GetCurrentTargetSize(width, height, true);
    auto pixel = [](float fraction, uint32_t size) {
        // The first comparison is false for NaN, so NaN becomes 0 and the conversion to an integer
        // stays in range.
        const float held = fraction >= 0.0f ? (fraction <= 1.0f ? fraction : 1.0f) : 0.0f;
        return static_cast<int32_t>(held * static_cast<float>(size));
    };
    const RECT scissor{pixel(rect->m_left, width), pixel(1.0f - rect->m_top, height), pixel(rect->m_right, width),
                       pixel(1.0f - rect->m_bottom, height)};
    if (m_spRenderState) m_spRenderState->SetRenderState(D3DRS_SCISSORTESTENABLE, static_cast<uint32_t>(TRUE));
    m_spDevice->SetScissorRect(&scissor);
}

void KyDX9Renderer::SetScreenSpaceCameraDataImpl(const KyRect* viewport) {
    if (m_bDeviceLost || !m_spDevice) return;
    uint32_t width = 0, height = 0;
    GetCurrentTargetSize(width, height, false);
    // A target size of 0 is replaced by 1 here only to keep the half-pixel divisions below finite;
    // the viewport still gets the real size.
    const float w = width > 0 ? static_cast<float>(width) : 1.0f;
    const float h = height > 0 ? static_cast<float>(height) : 1.0f;
    // 1. Screen coordinates 0 .. 1, y downward, one unit in front.
    D3DMATRIX view;
    // Maps x to x - 0.5, y to 0.5 - y and z to z + 1, so the screen's top left corner (0, 0, 0)
    // becomes (-0.5, 0.5, 1), on the near plane.
    view.m[0][0] = 1.0f;
    view.m[1][1] = -1.0f;
    view.m[2][2] = 1.0f;
    view.m[3][0] = -0.5f;
    view.m[3][1] = 0.5f;
    view.m[3][2] = 1.0f;
    view.m[3][3] = 1.0f;
    m_kView = view;
    m_bProductsValid = false;
    m_spDevice->SetTransform(D3DTS_VIEW, &m_kView);
    m_kCameraRight = m_kModelRight = KyPoint3{1.0f, 0.0f, 0.0f};
    // Screen y grows downward, so up is negative y in these coordinates.
    m_kCameraUp = m_kModelUp = KyPoint3{0.0f, -1.0f, 0.0f};
    m_fNear = 1.0f;
    m_fDepthRange = 9999.0f;
    // 2. Half a pixel to the pixel centres.
    D3DMATRIX projection;
    projection.m[0][0] = 2.0f;
    projection.m[1][1] = 2.0f;
    // One pixel spans 2 / w in clip space, so 1 / w is half a pixel; on a 640 wide target x moves
    // by -1 / 640. Direct3D 9 puts pixel centres at whole coordinates, and without this shift
    // texels would be sampled between pixels.
    projection.m[3][0] = -1.0f / w;
    projection.m[3][1] = 1.0f / h;
    projection.m[2][2] = 1.0f / 9999.0f;
    projection.m[3][2] = -1.0f / 9999.0f;
    projection.m[3][3] = 1.0f;
    m_kProjection = projection;
    m_bProductsValid = false;
    m_spDevice->SetTransform(D3DTS_PROJECTION, &m_kProjection);
    // 3.
    SetPixelViewport(viewport, width, height);
    m_kViewport = viewport != nullptr ? *viewport : KyRect{0.0f, 1.0f, 1.0f, 0.0f};
    // 4.
    if (m_spRenderState) m_spRenderState->SetCameraDepths(1.0f, 10000.0f, 9999.0f);
    // These extents describe the same projection as the matrix above: their width and height are
    // 1, which gives the scale 2, and their off-centre parts give the offsets -1 / w and 1 / h in
    // ApplyCameraData's orthographic branch when the cull swap is off. Change the two together.
    m_kFrustum.Set(1.0f / (2.0f * w) - 0.5f, 1.0f / (2.0f * w) + 0.5f, 0.5f - 1.0f / (2.0f * h),
                   -0.5f - 1.0f / (2.0f * h), 1.0f, 10000.0f, true);
}

// =====================================================================
// [SECTION] Model transforms and primitives
// =====================================================================

D3DMATRIX KyDX9Renderer::MatrixFromTransform(const KyTransform& transform) {
    // The engine's rotation multiplies column vectors and the device's matrix row vectors, so the
    // indices are swapped. The uniform scale goes into the rotation part only; the translation is
    // not scaled.
    D3DMATRIX matrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) matrix.m[r][c] = transform.rotate.m[c][r] * transform.scale;
    matrix.m[3][0] = transform.translate.x;
    matrix.m[3][1] = transform.translate.y;
    matrix.m[3][2] = transform.translate.z;
    matrix.m[3][3] = 1.0f;
    return matrix;
}

const D3DMATRIX& KyDX9Renderer::GetWorldViewMatrix() const {
    // Called for its side effect: it refreshes both products when they are stale.
    GetWorldViewProjectionMatrix();
    return m_kWorldView;
}

const D3DMATRIX& KyDX9Renderer::GetWorldViewProjectionMatrix() const {
    // The products are computed on demand, so several matrix changes in a row cost one pair of
    // multiplications. Code that writes the world, view or projection must clear the flag, or
    // shaders get stale matrices. The world-view product comes first because the second
    // multiplication uses it.
    if (!m_bProductsValid) {
        D3DXMatrixMultiply(&m_kWorldView, &m_kWorld, &m_kView);
        D3DXMatrixMultiply(&m_kWorldViewProjection, &m_kWorldView, &m_kProjection);
        m_bProductsValid = true;
    }
    return m_kWorldViewProjection;
}

void KyDX9Renderer::SetModelTransform(const KyTransform& transform, bool apply) {
    m_kWorld = MatrixFromTransform(transform);
    m_bProductsValid = false;
    // Without apply the world matrix is kept for the products but the device's own transform is
    // left alone.
    if (apply && m_spDevice) m_spDevice->SetTransform(D3DTS_WORLD, &m_kWorld);
    if (m_spRenderState) m_spRenderState->UpdateNormalization(transform);
    // r' = (R s)^T r: the camera's axes in the model's space.
    auto toModel = [&transform](const KyPoint3& v) {
        const KyMatrix3& R = transform.rotate;
        const float s = transform.scale;
        return KyPoint3{(R.m[0][0] * v.x + R.m[1][0] * v.y + R.m[2][0] * v.z) * s,
                        (R.m[0][1] * v.x + R.m[1][1] * v.y + R.m[2][1] * v.z) * s,
                        (R.m[0][2] * v.x + R.m[1][2] * v.y + R.m[2][2] * v.z) * s};
    };
    // The transposed rotation undoes the model's turn, and the scale is multiplied in, so unit
    // camera axes come out with the length of the scale: with no rotation and scale 2, right (1,
    // 0, 0) becomes (2, 0, 0).
    m_kModelRight = toModel(m_kCameraRight);
    m_kModelUp = toModel(m_kCameraUp);
}

// Code 4 and codes above 5 have no device type here: the answer is false and the output stays
// unwritten, so callers must test the result first.
bool KyDX9Renderer::GetD3DPrimitiveType(uint32_t engineType, D3DPRIMITIVETYPE& type) {
    switch (engineType) {
        case 0: type = D3DPT_TRIANGLELIST; return true;
        case 1: type = D3DPT_TRIANGLESTRIP; return true;
        case 2: type = D3DPT_LINELIST; return true;
        case 3: type = D3DPT_LINESTRIP; return true;
        case 5: type = D3DPT_POINTLIST; return true;
        default: return false;
    }
}

// =====================================================================
// [SECTION] Clear values and settings
// =====================================================================

namespace {

// Each component times 255, truncated; outside 0 .. 1 (and NaN) held.
uint32_t Byte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 1.0f) return 255;
    return static_cast<uint32_t>(value * 255.0f);
}

}  // namespace

void KyDX9Renderer::SetBackgroundColor(const KyColorA& color) {
    // Packed as alpha, red, green, blue from the top byte down, the order of a D3DCOLOR. Red 1,
    // green 0.5, blue 0 and alpha 1 give 0xFFFF7F00, as 0.5 * 255 = 127.5 is truncated to 127.
    m_uiClearColor = Byte(color.a) << 24 | Byte(color.r) << 16 | Byte(color.g) << 8 | Byte(color.b);
}

void KyDX9Renderer::SetBackgroundColor(const KyColor& color) {
    SetBackgroundColor(KyColorA{color.r, color.g, color.b, 1.0f});
}

void KyDX9Renderer::GetBackgroundColor(KyColorA& color) const {
    // Reads back the packed bytes, so a colour returns in steps of 1 / 255: a component set to 0.5
    // comes back as 127 / 255, about 0.498.
    constexpr float kScale = 1.0f / 255.0f;
    color.a = static_cast<float>((m_uiClearColor >> 24) & 0xFF) * kScale;
    color.r = static_cast<float>((m_uiClearColor >> 16) & 0xFF) * kScale;
    color.g = static_cast<float>((m_uiClearColor >> 8) & 0xFF) * kScale;
    color.b = static_cast<float>(m_uiClearColor & 0xFF) * kScale;
}

bool KyDX9Renderer::SetMipmapSkipLevel(uint16_t levels) {
    // Held in a file variable, so one level serves all renderers in the process. This call only
    // stores it.
    s_mipmapSkipLevel = levels;
    return true;
}

uint16_t KyDX9Renderer::GetMipmapSkipLevel() const {
    return s_mipmapSkipLevel;
}

bool KyDX9Renderer::ReleasePropertyRendererData(KyProperty* property) {
    auto* material = KyDynamicCast<KyMaterialProperty>(property);
    // Only a material property that already has renderer data is handled; for other properties the
    // answer is false and nothing is dropped.
    if (material == nullptr || material->GetRendererData() == nullptr) return false;
    if (m_spRenderState) m_spRenderState->ForgetMaterial(material);
    return true;
}

bool KyDX9Renderer::GetCullModeSwap() const {
    return m_spRenderState && m_spRenderState->GetCullSwap();
}

bool KyDX9Renderer::SetCullModeSwap(bool swap) {
    // ApplyCameraData reads the swap while it builds the projection, so set it before the camera
    // whose picture should be mirrored.
    if (m_spRenderState) m_spRenderState->SetCullSwap(swap);
    return true;
}

float KyDX9Renderer::GetMaxFogValue() const {
    return m_spRenderState ? m_spRenderState->GetMaxFogValue() : 1.0f;
}

void KyDX9Renderer::SetMaxFogValue(float value) {
    if (m_spRenderState) m_spRenderState->SetMaxFogValue(value);
}

void KyDX9Renderer::SetMaxAnisotropy(uint16_t value) {
    // 0 and 1 both mean no anisotropy and become 1; larger values are capped by the device. With a
    // device maximum of 16, 0 gives 1, 8 gives 8 and 32 gives 16.
    if (value < 2) value = 1;
    m_usMaxAnisotropy = std::min(value, m_usDeviceMaxAnisotropy);
}

void KyDX9Renderer::SetShadowWriteCulling(bool cull) {
    s_shadowWriteCulling = cull;
}

bool KyDX9Renderer::GetShadowWriteCulling() {
    return s_shadowWriteCulling;
}

KyShader* KyDX9Renderer::CreateFragmentShader(KyShaderDesc* description) {
    return KyDX9Seams::GetShaderSystem().CreateFragmentShader(*this, description);
}

KyShader* KyDX9Renderer::CreateShadowWriteShader(KyShaderDesc* description) {
    return KyDX9Seams::GetShaderSystem().CreateShadowWriteShader(*this, description);
}

bool KyDX9Renderer::CreateGPUProgramCache(KyMaterial* material, bool autoSave, bool writeProgramText,
                                          bool loadOnCreate, bool lock, const char* directory) {
    return KyDX9Seams::GetShaderSystem().CreateGPUProgramCache(*this, material, autoSave, writeProgramText,
                                                                loadOnCreate, lock, directory);
}

bool KyDX9Renderer::CreateDepthStencilRendererData(KyDepthStencilBuffer* buffer, const KyPixelFormat* format,
                                                   uint32_t multisample) {
    if (buffer == nullptr || !m_spDevice) return false;
    return KyDX9AdditionalDepthStencilBufferData::Create(m_spDevice.Get(), buffer, format, multisample) != nullptr;
}

// =====================================================================
// [SECTION] Format searches
// =====================================================================

const KyPixelFormat* KyDX9Renderer::FindClosestPixelFormat(const KyTexture::FormatRequest& preferences) const {
    uint32_t layout = preferences.m_ePixelLayout;
    uint32_t alpha = preferences.m_eAlphaFormat;
    // Automatic or out-of-range alpha is treated as none, which also keeps the index into the
    // three lists valid.
    if (alpha == KyTexture::ALPHA_AUTO || alpha > KyTexture::ALPHA_FULL) alpha = KyTexture::ALPHA_NONE;
    if (layout == KyTexture::LAYOUT_AUTO) layout = KyTexture::LAYOUT_COLOR_32;
    // Slots to try, per layout code and alpha use; -1 ends a list, and rows
    // that do not depend on alpha repeat.
    struct Row {
        // Elements after the written ones are filled with 0, which is a real slot number, so every
        // list needs its -1; the longest one fills all ten places.
        int8_t lists[3][10];
    };
    static constexpr Row kNone = {{{-1}, {-1}, {-1}}};
    static constexpr Row kRows[15] = {
        {{{6, 8, 1, 0, 2, 5, 3, 4, -1}, {7, 8, 3, 4, 5, -1}, {7, 9, 4, 5, -1}}},
        {{{1, 0, 2, 5, 3, 4, -1}, {3, 4, 5, -1}, {4, 5, -1}}},
        {{{2, 5, 1, 0, 3, 4, -1}, {5, 3, 4, -1}, {5, 4, -1}}},
        {{{8, 1, 0, 2, 5, 3, 4, -1}, {8, 3, 4, 5, -1}, {9, 4, 5, -1}}},
        {{{13, 11, 12, 2, 5, 1, 0, 3, 4, -1}, {13, 12, 11, 5, 3, 4, -1}, {13, 12, 11, 5, 4, -1}}},
        {{{6, 8, 1, 0, 2, 5, 3, 4, -1}, {7, 8, 3, 4, 5, -1}, {7, 9, 4, 5, -1}}},
        kNone,
        {{{14, 1, 0, 2, 5, 3, 4, -1}, {15, 3, 4, 5, -1}, {15, 3, 4, 5, -1}}},
        {{{16, 19, 17, 20, 18, 21, -1}, {16, 19, 17, 20, 18, 21, -1}, {16, 19, 17, 20, 18, 21, -1}}},
        {{{19, 20, 21, 16, 17, 18, -1}, {19, 20, 21, 16, 17, 18, -1}, {19, 20, 21, 16, 17, 18, -1}}},
        {{{17, 20, 18, 21, -1}, {17, 20, 18, 21, -1}, {17, 20, 18, 21, -1}}},
        {{{20, 21, 17, 18, -1}, {20, 21, 17, 18, -1}, {20, 21, 17, 18, -1}}},
        {{{18, 21, -1}, {18, 21, -1}, {18, 21, -1}}},
        {{{18, 21, -1}, {18, 21, -1}, {18, 21, -1}}},
        {{{21, 18, -1}, {21, 18, -1}, {21, 18, -1}}},
    };
    // Layout codes from 15 up have no row, and the row for code 6 is empty, so both give null.
    // Otherwise the first slot the device's texture table has filled wins: for code 1 the middle
    // list tries slot 3, then 4, then 5.
    if (layout >= 15) return nullptr;
    const int8_t* slots = kRows[layout].lists[alpha];
    for (uint32_t i = 0; i < 10 && slots[i] >= 0; ++i)
        if (const KyPixelFormat* format = m_apkTextureFormats[kTableTexture][slots[i]]) return format;
    return nullptr;
}

const KyPixelFormat* KyDX9Renderer::FindClosestDepthStencilFormat(const KyPixelFormat* format, uint32_t depthBits,
                                                                  uint32_t stencilBits) const {
    const KyDX9DeviceTypeDesc* typeDesc = m_pkAdapterDesc != nullptr ? m_pkAdapterDesc->GetDeviceType(m_eDeviceType)
                                                                     : nullptr;
    if (typeDesc == nullptr || format == nullptr) return nullptr;
    const D3DFORMAT displayFormat = KyDX9Formats::DisplayFormatOf(m_kPresent.BackBufferFormat);
    // The search knows three stencil requests: none, one bit, eight bits.
    const uint32_t request = stencilBits == 0 ? 0 : stencilBits == 1 ? 1 : 8;
    const D3DFORMAT depth =
        typeDesc->FindClosestDepthFormat(displayFormat, KyDX9Formats::ToDevice(*format), depthBits, request);
    if (depth == D3DFMT_UNKNOWN) return nullptr;
    // Each depth format is converted once and kept. Callers receive a pointer into this cache, so
    // its entries must not be removed or moved while such a pointer is in use.
    auto found = m_kDepthFormatCache.find(depth);
    if (found == m_kDepthFormatCache.end())
        found = m_kDepthFormatCache.emplace(depth, KyDX9Formats::FromDevice(depth)).first;
    return &found->second;
}

// =====================================================================
// [SECTION] Macros, markers and streams
// =====================================================================

const char* const* KyDX9Renderer::GetShaderMacros(const char* fileType, const char* const* macros) {
    const KyFixedString type(fileType != nullptr ? fileType : "");
    const KyShaderMacroMap* typeMacros = GetShaderMacroMap(type, false);
    const bool noGlobal = (GetGlobalShaderMacros().GetCount() == 0);
    // With no global macros and none for this file type there is nothing to merge, and the caller
    // gets its own array back, even a null one.
    if (noGlobal && (typeMacros == nullptr || typeMacros->GetCount() == 0)) return macros;
    KyShaderMacroMap given;
    // The caller's array is a flat list of name and value pairs that ends at the first null in
    // either place.
    for (const char* const* pair = macros; pair != nullptr && pair[0] != nullptr && pair[1] != nullptr; pair += 2)
        given.Insert(KyFixedString(pair[0]), KyFixedString(pair[1]));
    // The scratch map and the array are members because the result points into them. The next call
    // that merges rewrites both, so use or copy the result before then, and do not let two threads
    // call this at once.
    m_kMacroScratch.RemoveAll();
    KyRenderer::GetShaderMacros(type, &given, m_kMacroScratch);
    m_kMacroArray.clear();
    m_kMacroScratch.ForEach([this](const KyFixedString& name, const KyFixedString& value) {
        m_kMacroArray.push_back(name.GetText());
        m_kMacroArray.push_back(value.GetText());
    });
    // Two nulls close the list as an empty pair, so a reader stepping by pairs sees both a null
    // name and a null value.
    m_kMacroArray.push_back(nullptr);
    m_kMacroArray.push_back(nullptr);
    return m_kMacroArray.data();
}

void KyDX9Renderer::BeginPerformanceEvent(const char* name) {
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    if (!m_bProfiler || d3d == nullptr || name == nullptr) return;
    // Zero-filled with one place more than the 256 characters copied, so a longer name is cut and
    // still terminated. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended: 0xE9 becomes 0x00E9. A null name opens no event, so it must not be paired
    // with EndPerformanceEvent.
    wchar_t wide[257] = {};
    for (uint32_t i = 0; i < 256 && name[i] != '\0'; ++i) wide[i] = static_cast<unsigned char>(name[i]);
    d3d->PerfBeginEvent(0xFFA08080, wide);
}

void KyDX9Renderer::EndPerformanceEvent() {
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    if (m_bProfiler && d3d != nullptr) d3d->PerfEndEvent();
}

void KyDX9Renderer::AddPerFrameStream(KyDX9DataStream* stream) {
    // Recreate holds this lock from the release until the streams are back, so other threads wait
    // here during a reset. The reset code also takes it again on the thread that already holds it,
    // so the lock must stay re-entrant.
    tov::ScopedLock guard(m_kResetLock);
    m_kPerFrameStreams.push_back(stream);
}

void KyDX9Renderer::RemovePerFrameStream(KyDX9DataStream* stream) {
    tov::ScopedLock guard(m_kResetLock);
    // Adding does not look for duplicates, but this erases each copy of the pointer, and a stream
    // that is not listed changes nothing.
    m_kPerFrameStreams.erase(std::remove(m_kPerFrameStreams.begin(), m_kPerFrameStreams.end(), stream),
                             m_kPerFrameStreams.end());
}

uint32_t KyDX9Renderer::GetPerFrameStreamCount() const {
    tov::ScopedLock guard(m_kResetLock);
    return static_cast<uint32_t>(m_kPerFrameStreams.size());
}
