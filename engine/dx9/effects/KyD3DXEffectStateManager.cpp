// The effects' state manager over the renderer's caches.
#include "engine/dx9/effects/KyD3DXEffectStateManager.h"

#include <algorithm>

#include "engine/dx9/renderer/KyDX9Renderer.h"
#include "engine/dx9/state/KyD3DConstantRegisterCache.h"
#include "engine/dx9/state/KyDX9RenderState.h"

using namespace gpu;
using Registers = KyD3DConstantRegisterCache;

namespace {
// Receives the state calls an effect makes and sends them to the renderer's state cache, its
// constant register cache or the device. GetEffectStateManager hands out one shared instance, tied
// to one state cache and replaced when the renderer presents another. Render, stage and sampler
// states, textures and programs go to the cache; transforms, material, lights and the FVF go to
// the device. The two statics change together, and the instance holds references to both the cache
// and the device for its whole life.
KyD3DXEffectStateManager* s_manager = nullptr;  // render thread
const KyDX9RenderState* s_managerState = nullptr;  // the cache s_manager serves (it holds it)
}  // namespace

// The pointer returned carries no added reference; a caller that keeps it has to take its own.
KyD3DXEffectStateManager* KyD3DXEffectStateManager::GetEffectStateManager(KyDX9Renderer* renderer) {
    if (renderer == nullptr || renderer->GetRenderState() == nullptr || renderer->GetD3DDevice() == nullptr)
        return nullptr;
    // The instance holds its cache, so while it lives no new cache can appear at the same address,
    // and comparing pointers is enough.
    if (s_manager != nullptr && s_managerState == renderer->GetRenderState()) return s_manager;
    DestroyEffectStateManager();
    s_manager = new KyD3DXEffectStateManager(renderer->GetRenderState(), renderer->GetD3DDevice());
    s_managerState = renderer->GetRenderState();
    return s_manager;
}

// Lets go of the process-wide reference only. An effect that still holds the manager keeps it
// alive, while the next request makes a new one.
void KyD3DXEffectStateManager::DestroyEffectStateManager() {
    // The statics are cleared before Release, so nobody can be handed the old instance while it is
    // being destroyed.
    KyD3DXEffectStateManager* manager = s_manager;
    s_manager = nullptr;
    s_managerState = nullptr;
    if (manager != nullptr) manager->Release();
}

KyD3DXEffectStateManager::KyD3DXEffectStateManager(KyDX9RenderState* state, IDirect3DDevice9* device)
    : m_pkState(state), m_pkDevice(device) {
    // The device is a plain pointer, so its reference is counted by hand here and in the
    // destructor; the cache's is handled by KyPointer.
    m_pkDevice->AddRef();
}

KyD3DXEffectStateManager::~KyD3DXEffectStateManager() {
    m_pkDevice->Release();
    // Covers an instance whose last reference goes some other way than DestroyEffectStateManager.
    // A newer instance in s_manager is left alone.
    if (s_manager == this) {
        s_manager = nullptr;
        s_managerState = nullptr;
    }
}

HRESULT KyD3DXEffectStateManager::QueryInterface(REFIID id, void** object) {
    if (object == nullptr) return D3DERR_INVALIDCALL;
    if (id == IID_IUnknown || id == IID_ID3DXEffectStateManager) {
        // By COM rules the caller receives a reference of its own and has to release it.
        AddRef();
        *object = this;
        return D3D_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// Transforms, like the material and lights below, bypass the state cache: each call reaches the
// device, and the device's result is returned.
HRESULT KyD3DXEffectStateManager::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return m_pkDevice->SetTransform(state, matrix);
}
HRESULT KyD3DXEffectStateManager::SetMaterial(const D3DMATERIAL9* material) { return m_pkDevice->SetMaterial(material); }
HRESULT KyD3DXEffectStateManager::SetLight(DWORD index, const D3DLIGHT9* light) {
    return m_pkDevice->SetLight(index, light);
}
HRESULT KyD3DXEffectStateManager::LightEnable(DWORD index, BOOL enable) { return m_pkDevice->LightEnable(index, enable); }
// N-patches are not drawn by the device layer: nothing to pass on.
HRESULT KyD3DXEffectStateManager::SetNPatchMode(float) { return D3D_OK; }

// The states passed to the cache answer D3D_OK in every case, so the effect gets no error from
// them.
HRESULT KyD3DXEffectStateManager::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    m_pkState->SetRenderState(state, value);  // a value already there sends nothing
    return D3D_OK;
}
HRESULT KyD3DXEffectStateManager::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    m_pkState->SetTextureStageState(stage, type, value);
    return D3D_OK;
}
HRESULT KyD3DXEffectStateManager::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    m_pkState->SetSamplerState(sampler, type, value);
    return D3D_OK;
}
HRESULT KyD3DXEffectStateManager::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    m_pkState->SetTexture(stage, texture);
    // Raised for a null texture too, and lowered only by ResetHighestTextureStage: stages 0, 2, 1
    // leave 2. The cast keeps the comparison signed, so the starting value -1 loses to stage 0.
    m_iHighestStage = std::max(m_iHighestStage, static_cast<int32_t>(stage));
    return D3D_OK;
}
// Repeats are filtered against the last FVF set through this object, not against the renderer's
// cache. An FVF set on the device by other code is not noticed here. Zero is ignored and leaves
// the remembered value as it is.
HRESULT KyD3DXEffectStateManager::SetFVF(DWORD fvf) {
    if (fvf == 0 || (fvf == m_uiFVF && !m_bFVFInvalid)) return D3D_OK;
    m_uiFVF = fvf;
    m_bFVFInvalid = false;
    return m_pkDevice->SetFVF(fvf);
}
HRESULT KyD3DXEffectStateManager::SetVertexShader(IDirect3DVertexShader9* shader) {
    m_pkState->SetVertexShader(shader);
    return D3D_OK;
}
HRESULT KyD3DXEffectStateManager::SetPixelShader(IDirect3DPixelShader9* shader) {
    m_pkState->SetPixelShader(shader);
    return D3D_OK;
}

// Constants go into the register cache; what does not fit its register
// file is refused whole, as the device refuses it.
HRESULT KyD3DXEffectStateManager::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    // Without a register cache the call answers D3DERR_INVALIDCALL, as it does when the cache
    // refuses the range; the same holds for the five constant setters below.
    Registers* registers = m_pkState->GetConstantRegisterCache();
    return registers != nullptr && registers->WriteFloat(Registers::kVertex, start, data, count) ? D3D_OK
                                                                                              : D3DERR_INVALIDCALL;
}
HRESULT KyD3DXEffectStateManager::SetVertexShaderConstantI(UINT start, const int32_t* data, UINT count) {
    Registers* registers = m_pkState->GetConstantRegisterCache();
    return registers != nullptr && registers->WriteInteger(Registers::kVertex, start, data, count)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}
HRESULT KyD3DXEffectStateManager::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    Registers* registers = m_pkState->GetConstantRegisterCache();
    return registers != nullptr && registers->WriteBoolean(Registers::kVertex, start, data, count)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}
// Same path as for vertex constants, but kPixel selects the pixel program's registers, so equal
// register numbers of the two programs do not collide.
HRESULT KyD3DXEffectStateManager::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    Registers* registers = m_pkState->GetConstantRegisterCache();
    return registers != nullptr && registers->WriteFloat(Registers::kPixel, start, data, count) ? D3D_OK
                                                                                             : D3DERR_INVALIDCALL;
}
HRESULT KyD3DXEffectStateManager::SetPixelShaderConstantI(UINT start, const int32_t* data, UINT count) {
    Registers* registers = m_pkState->GetConstantRegisterCache();
    return registers != nullptr && registers->WriteInteger(Registers::kPixel, start, data, count)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}
HRESULT KyD3DXEffectStateManager::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    Registers* registers = m_pkState->GetConstantRegisterCache();
    return registers != nullptr && registers->WriteBoolean(Registers::kPixel, start, data, count)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}
