// The part of a device both backends share: argument checks, the whole
// pipeline state with Direct3D 9's defaults and Get calls, resource
// creation over memory-owning resources, lost-device bookkeeping, and the
// optional call log and injected failures. A backend supplies what touches
// pixels: clears, draws, copies, presentation and read-backs.
//
// Device thread only (see D3D9Device.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/D3D9.h"
#include "platform/gpu/common/Resources.h"

namespace gpu::detail {

class Direct3DImpl;

struct LightSlot {
    D3DLIGHT9 light;
    bool enabled = false;
};

struct StreamBinding {
    Ref<IDirect3DVertexBuffer9> buffer;
    UINT offset = 0;
    UINT stride = 0;
    UINT frequency = 1;
};

// Everything Set* calls change; Reset and creation restore the defaults.
struct PipelineState {
    std::array<DWORD, kRenderStateCount> renderStates{};
    std::array<std::array<DWORD, kTextureStageStateCount>, kTextureStageCount> stageStates{};
    std::array<std::array<DWORD, kSamplerStateCount>, kSamplerCount> samplerStates{};
    std::array<Ref<IDirect3DBaseTexture9>, kSamplerCount> textures;
    D3DMATRIX view, projection;
    std::vector<D3DMATRIX> world;  // kWorldMatrixCount
    std::array<D3DMATRIX, kTextureStageCount> textureTransforms;
    std::map<DWORD, LightSlot> lights;
    D3DMATERIAL9 material;
    D3DVIEWPORT9 viewport;
    RECT scissor;
    std::array<std::array<float, 4>, kMaxClipPlanes> clipPlanes{};
    std::array<Ref<IDirect3DSurface9>, kMaxRenderTargets> renderTargets;
    Ref<IDirect3DSurface9> depthStencil;
    Ref<IDirect3DVertexDeclaration9> declaration;
    DWORD fvf = 0;
    std::array<StreamBinding, kMaxStreams> streams;
    // One past the last stream holding a buffer: a draw looks no further.
    uint32_t streamsInUse = 0;
    Ref<IDirect3DIndexBuffer9> indices;
    Ref<IDirect3DVertexShader9> vertexShader;
    Ref<IDirect3DPixelShader9> pixelShader;
    std::vector<std::array<float, 4>> vertexFloats, pixelFloats;
    std::vector<std::array<int32_t, 4>> vertexInts, pixelInts;
    std::vector<BOOL> vertexBools, pixelBools;

    // Revisions a backend compares to skip work that nothing changed.
    uint32_t transformRevision = 1;  // view, projection, world, texture matrices
    uint32_t lightRevision = 1;      // lights, material, clip planes
    uint32_t stageRevision = 1;      // texture-stage states
    // Render states, viewport, scissor and depth-stencil surface; moves only
    // when a value changes, so a backend compares one number a draw.
    uint32_t renderStateRevision = 1;
    uint32_t textureRevision = 1;    // which texture each sampler holds
    uint32_t targetRevision = 1;     // which render targets and depth-stencil surface are set
    // Move only when a register's value changes: a draw that sets the
    // constants the last one had uploads nothing.
    uint32_t vertexConstantRevision = 1, pixelConstantRevision = 1;
};

// One recorded call: its name and its arguments as text ("SetRenderState(22, 3)").
struct CallRecord {
    std::string text;
};

// A draw as the backend receives it, its vertices bound through the state.
struct DrawCall {
    D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT vertexCount = 0;     // vertices read (non-indexed) or indices read (indexed)
    bool indexed = false;
    int32_t baseVertex = 0;   // added to every index, or the first vertex when not indexed
    UINT startIndex = 0;
    UINT minVertex = 0, vertexRange = 0;
    UINT instanceCount = 1;
};

class DeviceBase : public IDirect3DDevice9 {
public:
    DeviceBase(Direct3DImpl* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
               const D3DCAPS9& caps);
    ~DeviceBase() override;

    // Builds the implicit swap chain and the default state; false leaves the
    // device unusable (the creator releases it).
    HRESULT Initialize(D3DPRESENT_PARAMETERS* parameters);

    const std::shared_ptr<DeviceLink>& Link() const { return link_; }
    const PipelineState& State() const { return state_; }
    const D3DCAPS9& Caps() const { return caps_; }
    SwapChainImpl* ImplicitSwapChain() const { return swapChains_.empty() ? nullptr : swapChains_[0].Get(); }
    bool Lost() const { return lostState_ != D3D_OK; }

    // -- The call log and injected failures (tests) -----------------------
    void SetCallLogging(bool on) { logging_ = on; }
    const std::vector<CallRecord>& CallLog() const { return callLog_; }
    void ClearCallLog() { callLog_.clear(); }
    // The next `times` calls named `call` fail with `result` (times 0: every call).
    void InjectFailure(const std::string& call, HRESULT result, uint32_t times = 1);
    // TestCooperativeLevel's answer from now on, and the results of the next
    // Reset calls (D3D_OK when the script runs out).
    void SetCooperativeLevel(HRESULT level) { lostState_ = level; }
    void ScriptResetResults(std::vector<HRESULT> results) { resetScript_ = std::move(results); }

    // A swap chain's Present (the chain's own call and the device's).
    HRESULT PresentChain(SwapChainImpl& chain, HWND overrideWindow);

    // -- Backend hooks ------------------------------------------------------
    // Makes the backend's copy of a level readable into its memory.
    virtual void ReadBack(ImageLevel& image, ResourceCore& owner, TextureCore* texture,
                          uint32_t face, uint32_t level) {}
    // A resource's memory was written by the layer itself (copies).
    virtual void MemoryWritten(ImageLevel& image) { image.Written(); }

    // -- IDirect3DDevice9 ----------------------------------------------------
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** direct3d) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* parameters,
                                      IDirect3DSwapChain9** swapChain) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    UINT GetNumberOfSwapChains() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND overrideWindow,
                    const void* dirtyRegion) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** texture) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** texture) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer9** buffer) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer) override;
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format,
                               D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** surface) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, DWORD quality,
                                      BOOL discard, IDirect3DSurface9** surface) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect,
                          IDirect3DSurface9* destination, const POINT* destPoint) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9* source,
                          IDirect3DBaseTexture9* destination) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget,
                                IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect,
                        IDirect3DSurface9* destination, const RECT* destRect,
                        D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetClipPlane(DWORD index, const float* plane) override;
    HRESULT GetClipPlane(DWORD index, float* plane) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(DWORD sampler, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                 DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, IDirect3DStateBlock9** stateBlock) override;
    // The state blocks' two halves: the device's state without its render
    // targets, and setting it back (every revision moves on).
    // Both are logged as calls ("StateBlockCapture()", "StateBlockApply()").
    HRESULT CaptureState(PipelineState& out, const char* call);
    HRESULT ApplyState(const PipelineState& state);
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                            UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                            UINT* stride) override;
    HRESULT SetStreamSourceFreq(UINT stream, UINT setting) override;
    HRESULT GetStreamSourceFreq(UINT stream, UINT* setting) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, UINT minVertex,
                                 UINT vertexCount, UINT startIndex,
                                 UINT primitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                            UINT stride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertex, UINT vertexCount,
                                   UINT primitiveCount, const void* indices,
                                   D3DFORMAT indexFormat, const void* vertices,
                                   UINT stride) override;
    HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT start, const int32_t* data, UINT count) override;
    HRESULT GetVertexShaderConstantI(UINT start, int32_t* data, UINT count) override;
    HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetVertexShaderConstantB(UINT start, BOOL* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT start, const int32_t* data, UINT count) override;
    HRESULT GetPixelShaderConstantI(UINT start, int32_t* data, UINT count) override;
    HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) override;
    HRESULT GetPixelShaderConstantB(UINT start, BOOL* data, UINT count) override;

protected:
    // What a backend implements. Arguments are checked; the device is not lost.
    virtual HRESULT DoClear(const std::vector<RECT>& rects, DWORD flags, D3DCOLOR color, float z,
                            DWORD stencil) = 0;
    // A draw with the vertices of the bound streams (or `userVertices` for the
    // UP forms, through stream 0 with `userStride`) and indices.
    virtual HRESULT DoDraw(const DrawCall& draw, const void* userVertices, UINT userStride,
                           const void* userIndices, D3DFORMAT userIndexFormat) = 0;
    virtual HRESULT DoStretchRect(SurfaceImpl& source, const RECT& sourceRect,
                                  SurfaceImpl& destination, const RECT& destRect,
                                  D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT DoColorFill(SurfaceImpl& surface, const RECT& rect, D3DCOLOR color) = 0;
    virtual HRESULT DoPresent(SwapChainImpl& chain, HWND overrideWindow) = 0;
    // Checks program code (D3DERR_INVALIDCALL refuses it) and may make the
    // backend's program at once.
    virtual HRESULT DoCheckProgram(const std::vector<uint8_t>& code, bool vertex,
                                   std::unique_ptr<BackendObject>* backend) = 0;
    // The device's objects are being torn down (Reset or destruction).
    virtual void DoReleaseBackend() {}
    // After Reset rebuilt the implicit chain.
    virtual void DoAfterReset() {}
    // Runs the work resources released elsewhere left for the device thread
    // (a backend whose work needs its context, or that keeps what it bound,
    // does it around the run).
    virtual void RunDeferredWork() { link_->RunDeferred(); }

    // Records the call (when logging) and answers an injected failure.
    HRESULT Enter(const char* call, const char* format, ...) __attribute__((format(printf, 3, 4)));
    HRESULT Enter(const char* call) { return Record(call, ""); }
    void ResetState();
    // Copies texels between two memory levels (point sampled, converting
    // between colour formats the layer decodes); the simulating device's
    // StretchRect and the shared copies use it.
    static bool CopyTexels(ImageLevel& source, const RECT& sourceRect, ImageLevel& destination,
                           const RECT& destRect);
    // Reads the level's backend copy into memory when that is newer.
    void MakeReadable(SurfaceImpl& surface);

    Direct3DImpl* owner_;  // counted
    D3DDEVICE_CREATION_PARAMETERS creation_;
    D3DCAPS9 caps_;
    std::shared_ptr<DeviceLink> link_;
    PipelineState state_;
    std::vector<Ref<SwapChainImpl>> swapChains_;  // [0] is the implicit chain
    bool inScene_ = false;

private:
    HRESULT Record(const char* call, const char* arguments);
    // After stream `stream`'s buffer was set or dropped.
    void CountStreamsInUse(UINT stream);
    HRESULT CreateSurface(const D3DSURFACE_DESC& desc, bool lockable, IDirect3DSurface9** out);

    HRESULT lostState_ = D3D_OK;
    std::vector<HRESULT> resetScript_;
    bool logging_ = false;
    std::vector<CallRecord> callLog_;
    struct Failure {
        std::string call;
        HRESULT result;
        uint32_t times;  // 0: forever
    };
    std::vector<Failure> failures_;
    // One declaration per FVF set, kept: a draw loop that sets its FVF each
    // time neither allocates nor gives the backend a new layout to cache.
    std::map<DWORD, Ref<IDirect3DVertexDeclaration9>> fvfDeclarations_;
};

}  // namespace gpu::detail
