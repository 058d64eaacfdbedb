// KyD3DXEffectStateManager: what the effects set goes through the
// renderer's state cache instead of straight to the device, so a state
// already in place costs no device call: render, texture-stage and sampler
// states, textures, the FVF and the programs are compared with the cache,
// constants go into the renderer's constant register cache (sent before
// each draw). One process-wide instance, made for the renderer on first
// request. Render thread only; shared by every effect shader unlocked.
#pragma once

#include <cstdint>

#include "engine/dx9/state/KyDX9RenderState.h"
#include "platform/gpu/D3DXEffect.h"

class KyDX9Renderer;

class KyD3DXEffectStateManager final : public gpu::ID3DXEffectStateManager {
public:
    // The instance for the renderer's state cache and device, made when
    // there is none or the one there serves another cache; null when the
    // renderer has no cache or device.
    static KyD3DXEffectStateManager* GetEffectStateManager(KyDX9Renderer* renderer);
    // Lets the process-wide instance go (the effect library's shutdown, and
    // tests); it holds the cache and the device until then.
    static void DestroyEffectStateManager();

    // The highest texture stage set since the last reset, -1 for none.
    int32_t GetHighestTextureStage() const { return m_iHighestStage; }
    void ResetHighestTextureStage() { m_iHighestStage = -1; }

    gpu::HRESULT QueryInterface(gpu::REFIID id, void** object) override;
    gpu::HRESULT SetTransform(gpu::D3DTRANSFORMSTATETYPE state, const gpu::D3DMATRIX* matrix) override;
    gpu::HRESULT SetMaterial(const gpu::D3DMATERIAL9* material) override;
    gpu::HRESULT SetLight(gpu::DWORD index, const gpu::D3DLIGHT9* light) override;
    gpu::HRESULT LightEnable(gpu::DWORD index, gpu::BOOL enable) override;
    gpu::HRESULT SetRenderState(gpu::D3DRENDERSTATETYPE state, gpu::DWORD value) override;
    gpu::HRESULT SetTexture(gpu::DWORD stage, gpu::IDirect3DBaseTexture9* texture) override;
    gpu::HRESULT SetTextureStageState(gpu::DWORD stage, gpu::D3DTEXTURESTAGESTATETYPE type,
                                      gpu::DWORD value) override;
    gpu::HRESULT SetSamplerState(gpu::DWORD sampler, gpu::D3DSAMPLERSTATETYPE type, gpu::DWORD value) override;
    gpu::HRESULT SetNPatchMode(float segments) override;
    gpu::HRESULT SetFVF(gpu::DWORD fvf) override;
    gpu::HRESULT SetVertexShader(gpu::IDirect3DVertexShader9* shader) override;
    gpu::HRESULT SetVertexShaderConstantF(gpu::UINT start, const float* data, gpu::UINT count) override;
    gpu::HRESULT SetVertexShaderConstantI(gpu::UINT start, const int32_t* data, gpu::UINT count) override;
    gpu::HRESULT SetVertexShaderConstantB(gpu::UINT start, const gpu::BOOL* data, gpu::UINT count) override;
    gpu::HRESULT SetPixelShader(gpu::IDirect3DPixelShader9* shader) override;
    gpu::HRESULT SetPixelShaderConstantF(gpu::UINT start, const float* data, gpu::UINT count) override;
    gpu::HRESULT SetPixelShaderConstantI(gpu::UINT start, const int32_t* data, gpu::UINT count) override;
    gpu::HRESULT SetPixelShaderConstantB(gpu::UINT start, const gpu::BOOL* data, gpu::UINT count) override;

private:
    KyD3DXEffectStateManager(KyDX9RenderState* state, gpu::IDirect3DDevice9* device);
    ~KyD3DXEffectStateManager() override;

    int32_t m_iHighestStage = -1;
    KyPointer<KyDX9RenderState> m_pkState;  // the renderer's cache, held while served
    gpu::IDirect3DDevice9* m_pkDevice;  // a reference held
    gpu::DWORD m_uiFVF = 0;
    bool m_bFVFInvalid = true;  // nothing set through here yet
};
