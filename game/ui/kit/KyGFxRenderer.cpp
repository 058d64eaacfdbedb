// The renderer adapter.
#include "game/ui/kit/KyGFxRenderer.h"

#include "engine/main/render/Ky2DBuffer.h"

// Joins the kit's Direct3D 9 renderer to the engine's device and restores the engine's state after
// the kit has drawn. When Create makes the kit renderer itself, it runs Initialize, which ends in
// Reset(false) and so makes the state block. A renderer handed in is only wrapped: there is no
// block, and the BeginKitDraw and EndKitDraw pair does nothing, until Reset(false) succeeds in
// making one. Around a device loss, Reset(true) drops the block and Reset(false) makes a new one.
KyGFxRenderer* KyGFxRenderer::Create(KyDX9Renderer* engineRenderer, uikit::D3D9Renderer* kitRenderer) {
    auto* adapter = new KyGFxRenderer();
    adapter->m_spEngineRenderer = engineRenderer;
    if (kitRenderer != nullptr) {
        adapter->m_kitRenderer = uikit::Ptr<uikit::D3D9Renderer>::Share(kitRenderer);
        return adapter;
    }
    adapter->m_kitRenderer = uikit::Ptr<uikit::D3D9Renderer>::Adopt(uikit::CreateD3D9Renderer());
    if (engineRenderer == nullptr || !adapter->Initialize()) {
        KyPointer<KyGFxRenderer> discard = adapter;  // destroyed here
        return nullptr;
    }
    return adapter;
}

bool KyGFxRenderer::Initialize() {
    gpu::IDirect3DDevice9* device = m_spEngineRenderer->GetD3DDevice();
    if (device == nullptr || !m_kitRenderer) return false;
    m_window = reinterpret_cast<void*>(static_cast<uintptr_t>(m_spEngineRenderer->GetPresentParameters().hDeviceWindow));
    gpu::Ref<gpu::IDirect3DSurface9> target, depth;
    // The surfaces bound on the device at this moment become the kit's display target, and Reset
    // does not fetch them again.
    device->GetRenderTarget(0, target.Out());
    device->GetDepthStencilSurface(depth.Out());
    m_kitRenderer->SetDisplayRenderTarget(target.Get(), depth.Get());
    return Reset(false);
}

KyGFxRenderer::~KyGFxRenderer() {
    if (m_kitRenderer) m_kitRenderer->ResetVideoMode();
    m_stateBlock = {};
    m_kitRenderer.Reset();
    // Let go last, so the engine renderer is still held while the state block and the kit's
    // renderer are released.
    m_spEngineRenderer = nullptr;
}

bool KyGFxRenderer::Reset(bool lost) {
    if (lost) {
        if (!m_stateBlock) return true;
        // Direct3D 9 refuses to reset a device while state blocks on it are still alive, so the
        // block goes at the loss.
        m_stateBlock = {};
        if (m_kitRenderer) m_kitRenderer->ResetVideoMode();
        return false;
    }
    if (!m_spEngineRenderer || !m_kitRenderer) return false;
    gpu::IDirect3DDevice9* device = m_spEngineRenderer->GetD3DDevice();
    if (device == nullptr) return false;
    gpu::Ref<gpu::IDirect3DStateBlock9> block;
    if (device->CreateStateBlock(gpu::D3DSBT_ALL, block.Out()) != gpu::D3D_OK) return false;
    // Stored only after the creation succeeded; a failure above leaves the member as it was.
    m_stateBlock = block;
    gpu::D3DPRESENT_PARAMETERS presentation = m_spEngineRenderer->GetPresentParameters();
    const bool videoMode = m_kitRenderer->SetDependentVideoMode(device, &presentation, 1, m_window);
    KyRenderTargetGroup* group = m_spEngineRenderer->GetDefaultRenderTargetGroup();
    if (group != nullptr && group->GetBufferCount() > 0 && group->GetBuffer(0) != nullptr)
        m_kitRenderer->SetDisplaySize(group->GetWidth(0), group->GetHeight(0));
    // A false answer still leaves the new state block in place. Initialize passes it on, and
    // Create then discards the whole adapter.
    return videoMode;
}

void KyGFxRenderer::BeginKitDraw() {
    if (!m_stateBlock) return;
    // The capture has to come before the textures are cleared, or EndKitDraw would put back empty
    // stages instead of the engine's textures.
    m_stateBlock->Capture();
    gpu::IDirect3DDevice9* device = m_spEngineRenderer->GetD3DDevice();
    const uint32_t stages = m_spEngineRenderer->GetSamplerCount();
    for (uint32_t stage = 0; stage < stages; ++stage) device->SetTexture(stage, nullptr);
}

void KyGFxRenderer::EndKitDraw() {
    if (m_stateBlock) m_stateBlock->Apply();
}

void KyGFxRenderer::BeginKitDisplay() {
    if (m_kitRenderer) m_kitRenderer->BeginDisplay();
}

void KyGFxRenderer::EndKitDisplay() {
    if (m_kitRenderer) m_kitRenderer->EndDisplay();
}

void KyGFxRenderer::SetWireframe(bool on) {
    if (!m_spEngineRenderer || m_spEngineRenderer->GetD3DDevice() == nullptr) return;
    m_spEngineRenderer->GetD3DDevice()->SetRenderState(gpu::D3DRS_FILLMODE,
                                                       on ? gpu::D3DFILL_WIREFRAME : gpu::D3DFILL_SOLID);
}
