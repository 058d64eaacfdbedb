// Buffers, depth/stencil buffers and render-target groups.
#include "engine/main/render/Ky2DBuffer.h"

#include "engine/main/render/KyRenderer.h"

// Gives the engine's drawing surfaces a size and a handle to renderer data, and groups them for
// binding. Copies and surface creation are passed to the current renderer, with the needed
// pointers and data checked here first. A group holds its buffers by smart pointer but owns its
// own renderer data through a raw pointer, which is dropped whenever an attachment changes.
// Factories report failure by returning null.
KY_IMPLEMENT_RTTI(Ky2DBuffer, KyObject)
KY_IMPLEMENT_RTTI(KyDepthStencilBuffer, Ky2DBuffer)
KY_IMPLEMENT_RTTI(KyRenderTargetGroup, KyObject)

// ---- Ky2DBuffer

Ky2DBuffer::~Ky2DBuffer() = default;

Ky2DBuffer* Ky2DBuffer::Create(uint32_t width, uint32_t height) {
    Ky2DBuffer* buffer = new (std::nothrow) Ky2DBuffer();
    if (buffer != nullptr) buffer->SetSize(width, height);
    return buffer;
}

// The data is checked before anything is allocated, so a refused call has no buffer to clean up.
Ky2DBuffer* Ky2DBuffer::Create(uint32_t width, uint32_t height, RendererData* data) {
    if (data == nullptr || data->GetPixelFormat() == nullptr) return nullptr;
    Ky2DBuffer* buffer = Create(width, height);
    if (buffer != nullptr) buffer->m_spRendererData = data;
    return buffer;
}

// The rectangle and position go to the renderer as given; only the pointers and the renderer data
// of both buffers are checked here.
bool Ky2DBuffer::FastCopy(Ky2DBuffer* destination, const KyPixelRect* sourceRect, uint32_t left, uint32_t top) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || destination == nullptr || !m_spRendererData || !destination->m_spRendererData)
        return false;
    return renderer->FastCopy(this, destination, sourceRect, left, top);
}

bool Ky2DBuffer::Copy(Ky2DBuffer* destination, const KyPixelRect* sourceRect, const KyPixelRect* destinationRect,
                      uint32_t filter) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr || destination == nullptr || !m_spRendererData || !destination->m_spRendererData)
        return false;
    return renderer->Copy(this, destination, sourceRect, destinationRect, filter);
}

void Ky2DBuffer::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}

// ---- KyDepthStencilBuffer

KyDepthStencilBuffer::~KyDepthStencilBuffer() = default;

KyDepthStencilBuffer* KyDepthStencilBuffer::Create(uint32_t width, uint32_t height, KyRenderer*,
                                                   const KyPixelFormat* format, uint32_t multisample) {
    if (format == nullptr || format->m_kind != KyPixelFormat::KIND_DEPTH_STENCIL) return nullptr;
    KyDepthStencilBuffer* buffer = new (std::nothrow) KyDepthStencilBuffer();
    if (buffer == nullptr) return nullptr;
    buffer->SetSize(width, height);
    // The surface comes from the current renderer. When there is none this step still succeeds,
    // and the caller gets a buffer with a size but no renderer data or pixel format.
    if (!buffer->CreateRendererData(format, multisample)) {
        delete buffer;
        return nullptr;
    }
    return buffer;
}

KyDepthStencilBuffer* KyDepthStencilBuffer::CreateFromRendererData(uint32_t width, uint32_t height,
                                                                   RendererData* data) {
    KyDepthStencilBuffer* buffer = new (std::nothrow) KyDepthStencilBuffer();
    if (buffer == nullptr) return nullptr;
    buffer->SetSize(width, height);
    buffer->m_spRendererData = data;
    return buffer;
}

bool KyDepthStencilBuffer::CreateRendererData(const KyPixelFormat* format, uint32_t multisample) {
    // Existing data is kept whatever format or multisample setting is asked for, so a second call
    // does not replace the surface.
    if (m_spRendererData) return true;
    KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer == nullptr || renderer->CreateDepthStencilRendererData(this, format, multisample);
}

// ---- KyRenderTargetGroup

KyRenderTargetGroup::~KyRenderTargetGroup() {
    delete m_pkRendererData;
}

KyRenderTargetGroup* KyRenderTargetGroup::Create(uint32_t count, KyRenderer* renderer) {
    // Two limits apply, as the slots are a fixed array of 8: a renderer limit of 4 refuses 5
    // buffers, and a limit of 16 still refuses 9. A count of 0 passes and gives a group that can
    // hold only a depth/stencil buffer.
    if (renderer == nullptr || count > renderer->GetMaxBuffersPerRenderTargetGroup() || count > kMaxBuffers)
        return nullptr;
    return new (std::nothrow) KyRenderTargetGroup(count);
}

KyRenderTargetGroup* KyRenderTargetGroup::Create(Ky2DBuffer* buffer, KyRenderer* renderer,
                                                 KyDepthStencilBuffer* depthStencil) {
    if (buffer == nullptr || renderer == nullptr || renderer->GetMaxBuffersPerRenderTargetGroup() == 0)
        return nullptr;
    // A null depth buffer skips the compatibility test, as a group may go without one.
    if (depthStencil != nullptr && !renderer->IsDepthBufferCompatible(buffer, depthStencil)) return nullptr;
    KyRenderTargetGroup* group = new (std::nothrow) KyRenderTargetGroup(1);
    if (group == nullptr) return nullptr;
    group->m_aspBuffers[0] = buffer;
    group->m_spDepthStencil = depthStencil;
    return group;
}

KyRenderTargetGroup* KyRenderTargetGroup::Create(Ky2DBuffer* buffer, KyRenderer* renderer,
                                                 bool useDefaultDepthStencil, bool createDepthStencil) {
    // Held by smart pointer, so that a buffer made below is released if no group comes to hold it.
    KyPointer<KyDepthStencilBuffer> depthStencil;
    if (useDefaultDepthStencil && renderer != nullptr) {
        KyDepthStencilBuffer* standard = renderer->GetDefaultDepthStencilBuffer();
        if (standard != nullptr && renderer->IsDepthBufferCompatible(buffer, standard)) depthStencil = standard;
    }
    // Reached also when the default was asked for but is missing or does not suit the colour
    // buffer. Whichever buffer is chosen, the call below tests it for compatibility again.
    if (!depthStencil && createDepthStencil && renderer != nullptr)
        depthStencil = renderer->CreateDepthStencilBuffer(buffer);
    return Create(buffer, renderer, depthStencil);
}

uint32_t KyRenderTargetGroup::GetWidth(uint32_t index) const {
    // The index is ignored here: with no colour buffers and a depth buffer 512 wide, index 3 also
    // gives 512.
    if (m_uiBufferCount == 0) return GetDepthStencilWidth();
    const Ky2DBuffer* buffer = GetBuffer(index);
    return buffer != nullptr ? buffer->GetWidth() : 0;
}

uint32_t KyRenderTargetGroup::GetHeight(uint32_t index) const {
    if (m_uiBufferCount == 0) return GetDepthStencilHeight();
    const Ky2DBuffer* buffer = GetBuffer(index);
    return buffer != nullptr ? buffer->GetHeight() : 0;
}

uint32_t KyRenderTargetGroup::GetDepthStencilWidth() const {
    return m_spDepthStencil ? m_spDepthStencil->GetWidth() : 0;
}

uint32_t KyRenderTargetGroup::GetDepthStencilHeight() const {
    return m_spDepthStencil ? m_spDepthStencil->GetHeight() : 0;
}

const KyPixelFormat* KyRenderTargetGroup::GetPixelFormat(uint32_t index) const {
    const Ky2DBuffer* buffer = GetBuffer(index);
    return buffer != nullptr ? buffer->GetPixelFormat() : nullptr;
}

const KyPixelFormat* KyRenderTargetGroup::GetDepthStencilPixelFormat() const {
    return m_spDepthStencil ? m_spDepthStencil->GetPixelFormat() : nullptr;
}

bool KyRenderTargetGroup::AttachBuffer(Ky2DBuffer* buffer, uint32_t index) {
    // Cleared before the index is checked, so a call that returns false has dropped the renderer
    // data too. A null buffer with a valid index empties the slot.
    SetRendererData(nullptr);
    if (index >= m_uiBufferCount) return false;
    m_aspBuffers[index] = buffer;
    return true;
}

bool KyRenderTargetGroup::AttachDepthStencilBuffer(KyDepthStencilBuffer* buffer) {
    SetRendererData(nullptr);
    m_spDepthStencil = buffer;
    return true;
}

Ky2DBuffer* KyRenderTargetGroup::GetBuffer(uint32_t index) const {
    // The bound is the group's own count, not the array size: in a group of 2, index 2 gives null.
    return index < m_uiBufferCount ? m_aspBuffers[index].Get() : nullptr;
}

void KyRenderTargetGroup::SetRendererData(RendererData* data) {
    // Setting the same pointer again must do nothing, or the data would be deleted and then kept.
    // Otherwise the group takes ownership, so the caller must not delete what it passes in; null
    // just clears.
    if (data == m_pkRendererData) return;
    delete m_pkRendererData;
    m_pkRendererData = data;
}

Ky2DBuffer::RendererData* KyRenderTargetGroup::GetBufferRendererData(uint32_t index) const {
    const Ky2DBuffer* buffer = GetBuffer(index);
    // Null has three causes here: an index out of range, an empty slot, or a buffer without
    // renderer data.
    return buffer != nullptr ? buffer->GetRendererData() : nullptr;
}

Ky2DBuffer::RendererData* KyRenderTargetGroup::GetDepthStencilBufferRendererData() const {
    return m_spDepthStencil ? m_spDepthStencil->GetRendererData() : nullptr;
}

bool KyRenderTargetGroup::IsValid() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    return renderer != nullptr && renderer->ValidateRenderTargetGroup(this);
}

void KyRenderTargetGroup::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObject::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(ms_RTTI.GetName()));
}
