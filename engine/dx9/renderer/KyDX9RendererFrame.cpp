// The device side of the frame: begin, clear, end and display; binding,
// unbinding and validating render-target groups; the groups of other
// windows; immediate drawing.
//
// [SECTION] The frame
// [SECTION] Binding groups
// [SECTION] Validation
// [SECTION] Groups of other windows
// [SECTION] Immediate drawing
#include <algorithm>

#include "engine/dx9/buffers/KyDX92DBufferData.h"
#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/renderer/KyDX9Seams.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShader.h"

using namespace gpu;

namespace {

KyDX92DBufferData* DataOf(const Ky2DBuffer* buffer) {
    // Folds three cases into one null result: no buffer, no renderer data, and renderer data of
    // another class. dynamic_cast turns a null pointer into null, so callers need just one test
    // before they use the result.
    return buffer != nullptr ? dynamic_cast<KyDX92DBufferData*>(buffer->GetRendererData()) : nullptr;
}

KyDX9DepthStencilBufferData* DepthDataOf(const Ky2DBuffer* buffer) {
    // Same contract as DataOf, but for the depth class, which is needed where depth bits, stencil
    // bits or SetDepthTarget are used.
    return buffer != nullptr ? dynamic_cast<KyDX9DepthStencilBufferData*>(buffer->GetRendererData()) : nullptr;
}

}  // namespace

// =====================================================================
// [SECTION] The frame
// =====================================================================

bool KyDX9Renderer::BeginFrameImpl() {
    // 1. A lost device is reset when it can be; until then the frame
    // succeeds without drawing.
    if (!m_spDevice) return true;
    // The order matters: the restore attempt runs first and the flag is read after it, so the flag
    // reflects the outcome of that attempt.
    if (!LostDeviceRestore() || m_bDeviceLost) return true;
    // 2.
    PerformPrecache();
    // 3.
    if (IsDeviceThread()) KyDX9Direct3D::FlushReleases();
    // 4.
    KyDX9Seams::GetDefaults().OnBeginFrame(*this);
    // 5.
    if (FAILED(m_spDevice->BeginScene())) return false;
    // 6.
    m_kOnscreenQueue.clear();
    return true;
}

bool KyDX9Renderer::EndFrameImpl() {
    // BeginFrameImpl reports success without opening a scene when the device is missing or lost,
    // so the same two conditions skip EndScene here and keep the pair balanced.
    if (m_bDeviceLost || !m_spDevice) return true;
    return SUCCEEDED(m_spDevice->EndScene());
}

bool KyDX9Renderer::DisplayFrameImpl() {
    // The queue is left filled on this path; the next BeginFrameImpl that opens a scene empties
    // it, so stale entries are not presented later.
    if (m_bDeviceLost) return true;
    // A failed present is the device-reset part's to notice.
    for (KyPointer<KyDX9OnscreenBufferData>& data : m_kOnscreenQueue) data->DisplayFrame();
    // Emptying the queue drops its pointers to the buffer data and keeps a second call in the same
    // frame from presenting the same buffers again.
    m_kOnscreenQueue.clear();
    return true;
}

// Returns false only when no group is bound. True does not promise a usable size: a group without
// a first colour buffer yields 0 by 0 unless depthWhenEmpty is set, in which case the depth
// buffer's size is given.
bool KyDX9Renderer::GetCurrentTargetSize(uint32_t& width, uint32_t& height, bool depthWhenEmpty) const {
    width = height = 0;
    if (m_pkCurrentGroup == nullptr) return false;
    if (m_pkCurrentGroup->GetBufferCount() > 0 && m_pkCurrentGroup->GetBuffer(0) != nullptr) {
        width = m_pkCurrentGroup->GetWidth(0);
        height = m_pkCurrentGroup->GetHeight(0);
    } else if (depthWhenEmpty) {
        width = m_pkCurrentGroup->GetDepthStencilWidth();
        height = m_pkCurrentGroup->GetDepthStencilHeight();
    }
    return true;
}

namespace {

// A fraction of a side as a pixel position: truncated, and held to the
// side so that a rectangle from outside never reaches past the target.
// In float, as the fractions are: 0.45 of 640 is pixel 288, where double
// arithmetic on the float 0.45 would give 287.99... and so 287.
int32_t Pixel(float fraction, uint32_t size) {
    // Holds the fraction to 0..1 before scaling: 1.25 of 640 gives 640 and -0.2 gives 0. A NaN
    // fails the first comparison and also becomes 0, so the cast to an integer gets a value within
    // the side.
    const float held = fraction >= 0.0f ? (fraction <= 1.0f ? fraction : 1.0f) : 0.0f;
    return static_cast<int32_t>(held * static_cast<float>(size));
}

}  // namespace

void KyDX9Renderer::ClearBufferImpl(const KyRect* rect, uint32_t clearMode) {
    // 1.
    if (clearMode == 0 || m_bDeviceLost || !m_spDevice) return;
    // 2.
    uint32_t width = 0, height = 0;
    // Besides fetching the size, this guarantees that m_pkCurrentGroup is not null, which the
    // depth lookup below relies on.
    if (!GetCurrentTargetSize(width, height, false)) return;
    RECT pixels{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    if (rect != nullptr) {
        pixels.left = Pixel(rect->m_left, width);
        // The rectangle's vertical axis runs upwards while Direct3D's runs downwards, hence the 1
        // - y. With a height of 480, a top of 1.0 and a bottom of 0.5 become pixel rows 0 and 240,
        // the upper half of the target.
        pixels.top = Pixel(1.0f - rect->m_top, height);
        pixels.right = Pixel(rect->m_right, width);
        pixels.bottom = Pixel(1.0f - rect->m_bottom, height);
    }
    // 3.
    DWORD flags = 0;
    if ((clearMode & kClearBackBuffer) != 0) flags |= D3DCLEAR_TARGET;
    if (KyDX9DepthStencilBufferData* depth = DepthDataOf(m_pkCurrentGroup->GetDepthStencilBuffer())) {
        // Depth and stencil are requested only if the bound buffer has bits for them. Direct3D 9
        // fails the whole Clear, colour included, when asked for a plane that is not there.
        if ((clearMode & kClearZBuffer) != 0 && depth->GetDepthBits() > 0) flags |= D3DCLEAR_ZBUFFER;
        if ((clearMode & kClearStencil) != 0 && depth->GetStencilBits() > 0) flags |= D3DCLEAR_STENCIL;
    }
    if (flags == 0) return;
    // 4.
    m_kDeviceViewport = D3DVIEWPORT9{0, 0, width, height, 0.0f, 1.0f};
    // Clear is clipped to the viewport, so a smaller one left from earlier drawing would cut the
    // cleared area. The viewport is therefore opened to the full target first, and it stays that
    // way afterwards; m_kDeviceViewport records the same value.
    m_spDevice->SetViewport(&m_kDeviceViewport);
    m_spDevice->Clear(1, &pixels, flags, m_uiClearColor, m_fClearDepth, m_uiClearStencil);
}

// =====================================================================
// [SECTION] Binding groups
// =====================================================================

bool KyDX9Renderer::FallBackToDefaultGroup(uint32_t clearMode, const char* reason) {
    // This calls back into the binding code one level deep at most: when the default group itself
    // fails, that code returns false instead of coming here again. The result is ignored, since
    // the caller's own group was not bound either way.
    if (m_spDefaultGroup) BeginUsingRenderTargetGroupImpl(m_spDefaultGroup, clearMode);
    Warning("KyDX9Renderer::BeginUsingRenderTargetGroup> Failed - %s", reason);
    return false;
}

// Binds the device first and records the group as current only once each step has succeeded. False
// means the requested group is not bound, though the default group may be. On a missing or lost
// device it returns true and leaves the current group as it was.
bool KyDX9Renderer::BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) {
    // 1.
    if (m_bDeviceLost || !m_spDevice) return true;
    if (group == nullptr) return false;
    // 2.
    for (uint32_t i = 1; i < KyDX9BoundTargets::kMaxTargets; ++i) {
        if (KyDX9BoundTargets::GetRenderTarget(i) == nullptr) continue;
        // Slots left over from a wider group must be emptied: after a group of three, a group of
        // one would still write to slots 1 and 2. Slot 0 is left out because Direct3D 9 does not
        // accept a null target there. KyDX9BoundTargets is updated along with the device so that
        // the two agree.
        m_spDevice->SetRenderTarget(i, nullptr);
        KyDX9BoundTargets::SetRenderTarget(i, nullptr);
    }
    // 3.
    const bool isDefault = group == m_spDefaultGroup.Get();
    for (uint32_t i = 0; i < group->GetBufferCount(); ++i) {
        KyDX92DBufferData* data = DataOf(group->GetBuffer(i));
        if (data == nullptr) continue;
        if (!data->SetRenderTarget(m_spDevice.Get(), i)) {
            if (isDefault) return false;
            // Some slots may already hold this group's targets at this point. Binding the default
            // group starts again from emptying the upper slots, so none of those stay bound there.
            return FallBackToDefaultGroup(clearMode, "Setting an output target failed. Resetting to default target.");
        }
    }
    // 4.
    KyDX9DepthStencilBufferData* depth = DepthDataOf(group->GetDepthStencilBuffer());
    if (depth != nullptr) {
        if (!depth->SetDepthTarget(m_spDevice.Get())) {
            if (isDefault) return false;
            return FallBackToDefaultGroup(clearMode,
                                          "Setting the depth/stencil buffer failed. Resetting to default target.");
        }
    } else if (KyDX9BoundTargets::GetDepthStencil() != nullptr) {
        // A group without depth must not inherit the previous group's depth surface, which could
        // be smaller than the new target or differ in multisampling. The call is made only if a
        // depth surface is recorded as bound.
        if (FAILED(m_spDevice->SetDepthStencilSurface(nullptr))) {
            if (isDefault) return false;
            return FallBackToDefaultGroup(
                clearMode, "Setting the depth/stencil buffer to NULL failed. Resetting to default target.");
        }
        KyDX9BoundTargets::SetDepthStencil(nullptr);
    }
    // 5.
    m_pkCurrentGroup = group;
    KyDX92DBufferData* first = group->GetBufferCount() > 0 ? DataOf(group->GetBuffer(0)) : nullptr;
    // Only buffer 0 decides whether the group counts as onscreen.
    // DestroySwapChainRenderTargetGroup reads this pointer to refuse removing a group in use; an
    // offscreen group leaves it unchanged.
    if (first != nullptr && first->IsOnscreen()) m_pkCurrentOnscreen = group;
    // 6.
    ClearBufferImpl(nullptr, clearMode);
    return true;
}

// Presents nothing and unbinds nothing on the device. It queues the group's onscreen buffers for
// DisplayFrameImpl and forgets the current group; both parameters are unused.
bool KyDX9Renderer::EndUsingRenderTargetGroupImpl(bool, uint32_t) {
    if (m_bDeviceLost) return true;
    if (m_pkCurrentGroup != nullptr) {
        for (uint32_t i = 0; i < m_pkCurrentGroup->GetBufferCount(); ++i) {
            auto* data = dynamic_cast<KyDX9OnscreenBufferData*>(DataOf(m_pkCurrentGroup->GetBuffer(i)));
            if (data == nullptr || !data->IsOnscreen()) continue;
            // A group may be bound and ended several times in one frame. Its buffer is queued on
            // the first occasion only, so it is presented once.
            const bool queued = std::any_of(m_kOnscreenQueue.begin(), m_kOnscreenQueue.end(),
                                            [data](const KyPointer<KyDX9OnscreenBufferData>& entry) {
                                                return entry.Get() == data;
                                            });
            if (!queued) m_kOnscreenQueue.push_back(KyPointer<KyDX9OnscreenBufferData>(data));
        }
    }
    m_pkLastGroup = m_pkCurrentGroup;
    m_pkCurrentGroup = nullptr;
    m_pkCurrentOnscreen = nullptr;
    return true;
}

// =====================================================================
// [SECTION] Validation
// =====================================================================

bool KyDX9Renderer::ValidateRenderTargetGroup(KyRenderTargetGroup* group) {
    if (group == nullptr) return false;
    // 1.
    const uint32_t count = group->GetBufferCount();
    // The device limit is tested before any buffer is looked at.
    if (count > GetMaxBuffersPerRenderTargetGroup()) return false;
    // 2, 3.
    for (uint32_t i = 0; i < count; ++i) {
        Ky2DBuffer* buffer = group->GetBuffer(i);
        KyDX92DBufferData* data = DataOf(buffer);
        if (data == nullptr || data->GetSurface() == nullptr) return false;
        // Compares this buffer with those before it, so each pair is seen once. A lone buffer
        // never enters the loop, which is why a single multisampled target can pass. The earlier
        // buffers' data and surface are known to be non-null, as previous rounds would have
        // returned false.
        for (uint32_t j = 0; j < i; ++j) {
            KyDX92DBufferData* earlier = DataOf(group->GetBuffer(j));
            D3DSURFACE_DESC desc;
            if (FAILED(earlier->GetSurface()->GetDesc(&desc))) return false;
            if (desc.MultiSampleType != D3DMULTISAMPLE_NONE) return false;
            if (desc.Width != buffer->GetWidth() || desc.Height != buffer->GetHeight()) return false;
            // Without support for independent bit depths, targets bound together must have equal
            // bits per pixel: a 32-bit and a 64-bit target are refused, while two different 32-bit
            // formats pass.
            if (!GetIndependentBufferBitDepths() && FormatBitsPerPixel(desc.Format) != data->GetFormat().m_bitsPerPixel)
                return false;
        }
        if (!IsDepthBufferCompatible(buffer, group->GetDepthStencilBuffer())) return false;
    }
    // 4.
    KyDX9DepthStencilBufferData* depth = DepthDataOf(group->GetDepthStencilBuffer());
    // No depth buffer is fine, but one that is attached must have a surface. For a group without
    // colour buffers this is the only test beyond the count.
    return depth == nullptr || depth->GetSurface() != nullptr;
}

bool KyDX9Renderer::IsDepthBufferCompatible(Ky2DBuffer* buffer, KyDepthStencilBuffer* depthBuffer) {
    if (buffer == nullptr) return false;
    if (depthBuffer == nullptr) return true;
    // Depth may be larger than colour but not smaller in either direction: 1024 by 768 depth
    // serves an 800 by 600 target, 1024 by 512 does not.
    if (depthBuffer->GetWidth() < buffer->GetWidth() || depthBuffer->GetHeight() < buffer->GetHeight()) return false;
    KyDX92DBufferData* colour = DataOf(buffer);
    KyDX92DBufferData* depth = DataOf(depthBuffer);
    if (colour == nullptr || depth == nullptr || colour->GetSurface() == nullptr || depth->GetSurface() == nullptr)
        return false;
    D3DSURFACE_DESC colourDesc, depthDesc;
    if (FAILED(colour->GetSurface()->GetDesc(&colourDesc)) || FAILED(depth->GetSurface()->GetDesc(&depthDesc)))
        return false;
    // Direct3D 9 needs the same multisampling on both surfaces, so type and quality level must
    // each be equal.
    if (colourDesc.MultiSampleType != depthDesc.MultiSampleType ||
        colourDesc.MultiSampleQuality != depthDesc.MultiSampleQuality)
        return false;
    IDirect3D9* d3d = KyDX9Direct3D::GetDirect3D();
    // Equal sizes and sampling do not settle it: the adapter may still reject the pair of formats,
    // so Direct3D is asked for this device type and display format.
    return d3d != nullptr && SUCCEEDED(d3d->CheckDepthStencilMatch(GetAdapter(), m_eDeviceType, m_eDisplayFormat,
                                                                   colourDesc.Format, depthDesc.Format));
}

KyDepthStencilBuffer* KyDX9Renderer::GetDefaultDepthStencilBuffer() const {
    return m_spDefaultGroup ? m_spDefaultGroup->GetDepthStencilBuffer() : nullptr;
}

Ky2DBuffer* KyDX9Renderer::GetDefaultBackBuffer() {
    return m_spDefaultGroup ? m_spDefaultGroup->GetBuffer(0) : nullptr;
}

// =====================================================================
// [SECTION] Groups of other windows
// =====================================================================

bool KyDX9Renderer::CreateSwapChainRenderTargetGroup(win32::WindowHandle window) {
    // A window that already has a group counts as success and its group is kept, so repeated calls
    // do no harm.
    if (window == win32::kNoWindow || m_kWindowGroups.count(window) != 0) return true;
    D3DPRESENT_PARAMETERS parameters;
    if (!m_spDevice || !InitializePresentParams(window, 0, 0, parameters)) return false;
    KyDX9SwapChainBufferData* chain = KyDX9SwapChainBufferData::Create(m_spDevice.Get(), parameters, nullptr);
    if (chain == nullptr) return false;
    KyPointer<Ky2DBuffer> buffer = chain->GetBuffer();
    KyPointer<KyRenderTargetGroup> group = KyRenderTargetGroup::Create(1, this);
    if (!group) return false;
    group->AttachBuffer(buffer, 0);
    // The group is registered before depth is tried. If creating the depth buffer fails, the
    // window still has a usable colour-only group and the result is true.
    m_kWindowGroups[window] = group;
    if (KyDX9SwapChainDepthStencilBufferData* depth =
            KyDX9SwapChainDepthStencilBufferData::Create(m_spDevice.Get(), chain, nullptr)) {
        KyPointer<Ky2DBuffer> depthBuffer = depth->GetBuffer();
        group->AttachDepthStencilBuffer(static_cast<KyDepthStencilBuffer*>(depthBuffer.Get()));
    }
    return true;
}

bool KyDX9Renderer::RecreateSwapChainRenderTargetGroup(win32::WindowHandle window) {
    if (window == win32::kNoWindow) return true;
    const auto found = m_kWindowGroups.find(window);
    if (found == m_kWindowGroups.end() || !found->second || !m_spDevice) return false;
    KyRenderTargetGroup* group = found->second;
    // The group object itself is kept and only its buffers are replaced, so pointers obtained from
    // GetSwapChainRenderTargetGroup stay valid. The old buffers are detached before anything new
    // is made; if a later step fails, the group remains registered with no colour buffer.
    group->AttachBuffer(nullptr, 0);
    group->AttachDepthStencilBuffer(nullptr);
    D3DPRESENT_PARAMETERS parameters;
    if (!InitializePresentParams(window, 0, 0, parameters)) return false;
    KyDX9SwapChainBufferData* chain = KyDX9SwapChainBufferData::Create(m_spDevice.Get(), parameters, nullptr);
    if (chain == nullptr) return false;
    KyPointer<Ky2DBuffer> buffer = chain->GetBuffer();
    group->AttachBuffer(buffer, 0);
    KyDX9SwapChainDepthStencilBufferData* depth =
        KyDX9SwapChainDepthStencilBufferData::Create(m_spDevice.Get(), chain, nullptr);
    // Stricter than creation: a missing depth buffer is reported as failure here, although the new
    // colour buffer is already attached and stays so.
    if (depth == nullptr) return false;
    KyPointer<Ky2DBuffer> depthBuffer = depth->GetBuffer();
    group->AttachDepthStencilBuffer(static_cast<KyDepthStencilBuffer*>(depthBuffer.Get()));
    return true;
}

void KyDX9Renderer::DestroySwapChainRenderTargetGroup(win32::WindowHandle window) {
    const auto found = m_kWindowGroups.find(window);
    if (found == m_kWindowGroups.end()) return;
    // A group still bound is refused with an error and stays registered.
    // EndUsingRenderTargetGroupImpl clears m_pkCurrentOnscreen, so usage must end before the group
    // can be destroyed.
    if (found->second.Get() == m_pkCurrentOnscreen) {
        Error("KyDX9Renderer::DestroyWindowedFramebuffer - destroying swap chain that is a current render target\n");
        return;
    }
    // The default group may also be listed under a window; it is left in place because the
    // fallback binding and the default buffer getters depend on it.
    if (found->second.Get() == m_spDefaultGroup.Get()) return;
    m_kWindowGroups.erase(found);
}

KyRenderTargetGroup* KyDX9Renderer::GetSwapChainRenderTargetGroup(win32::WindowHandle window) const {
    const auto found = m_kWindowGroups.find(window);
    // Hands out a plain pointer while the map keeps its own; the caller must not use it after the
    // window's group is destroyed. An unknown window gives null.
    return found != m_kWindowGroups.end() ? found->second.Get() : nullptr;
}

// =====================================================================
// [SECTION] Immediate drawing
// =====================================================================

void KyDX9Renderer::RenderMeshImpl(KyRenderObject* renderObject) {
    if (m_bDeviceLost || renderObject == nullptr) return;
    // The object's shader, else the error shader; the mesh-material binding
    // comes with the shader system.
    KyShader* shader = renderObject->GetActiveShader();
    if (shader == nullptr) shader = GetErrorShader();
    // With neither shader available the object is skipped silently.
    if (shader == nullptr) return;
    // RenderMeshes takes an array and a count, so the single object is wrapped in an array of one
    // that lives for the duration of the call.
    KyRenderObject* const objects[1] = {renderObject};
    shader->RenderMeshes(objects, 1);
}
