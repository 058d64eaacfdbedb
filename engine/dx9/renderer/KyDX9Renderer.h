// KyDX9Renderer: the engine's renderer on Direct3D 9 (through the graphics
// device layer). Index of what it does, by source file:
//
//   KyDX9RendererCreate.cpp    Create with its fall-backs (smaller sizes,
//                              then windowed), Initialize, the presentation
//                              parameters, the device's caps and defaults,
//                              destruction
//   KyDX9RendererFrame.cpp     the frame (begin, clear, end, display), the
//                              binding and validation of render-target
//                              groups, swap-chain groups of other windows,
//                              immediate drawing, the deferred releases
//   KyDX9RendererServices.cpp  camera, scissor and screen-space matrices,
//                              model transforms, clear values, fog,
//                              anisotropy, format searches, macros, markers,
//                              the operations parts still to come answer
//
// Threads: the thread that creates the renderer is its device thread; every
// device call, frame and binding belongs to it. Other threads release
// device objects through ReleaseResource (queued for the device thread's
// next frame) and lock data streams.
#pragma once

#include <cstdint>
#include <map>

#include "engine/dx9/device/KyDX9AdapterList.h"
#include "engine/dx9/device/KyDX9Direct3D.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderer.h"
#include "platform/gpu/D3D9.h"

class KyDX9DataStream;
class KyDX9FixedLightManager;
class KyDX9TextureManager;
class KyMesh;
class KyDX9DataStreamFactory;
class KyDX9OnscreenBufferData;
class KyDX9RenderState;
class KyDX9StreamBuffer;
class KyDataStreamFactory;

// The creation settings, in the order the creation-parameter accessor
// gives them.
struct KyDX9CreationParameters {
    uint32_t m_uiWidth = 0;
    uint32_t m_uiHeight = 0;
    uint32_t m_uiFlags = 0;                   // KyDX9Renderer::kFlag...
    win32::WindowHandle m_hDeviceWindow = win32::kNoWindow;  // of the window layer
    win32::WindowHandle m_hFocusWindow = win32::kNoWindow;
    uint32_t m_uiAdapter = 0;
    uint32_t m_uiDeviceKind = 0;              // 0 .. 6, see KyDX9Renderer::MapDeviceKind
    uint32_t m_uiFrameBufferFormat = 0;       // code 1 .. 17, 0: choose
    uint32_t m_uiDepthStencilFormat = 0;      // a D3DFORMAT, 0: choose
    uint32_t m_uiPresentationInterval = 0;    // 0 immediate, 1 .. 4, else default
    uint32_t m_uiSwapEffect = 0;              // 2 flip, 3 copy, else discard
    uint32_t m_uiMultisample = 0;             // 0 none, 1 lockable, n << 16 | quality ...
    uint32_t m_uiBackBufferCount = 1;
    uint32_t m_uiRefreshRate = 0;
};

class KyDX9Renderer : public KyRenderer {
    KY_DECLARE_RTTI
public:
    // Creation flags.
    static constexpr uint32_t kFlagNoAutoDepthStencil = 0x01;
    static constexpr uint32_t kFlagFullscreen = 0x04;
    static constexpr uint32_t kFlagStencil = 0x08;
    static constexpr uint32_t kFlag16BitFrameBuffer = 0x10;
    static constexpr uint32_t kFlagMultithreaded = 0x20;
    static constexpr uint32_t kFlagFPUPreserve = 0x40;
    // Capability flags (GetFlags).
    static constexpr uint32_t kCapVertexBlend = 0x02;
    static constexpr uint32_t kCapNonPow2Conditional = 0x04;
    static constexpr uint32_t kCapNonPow2 = 0x08;
    static constexpr uint32_t kCapInstancing = 0x20;
    static constexpr uint32_t kCapAnisotropic = 0x40;
    static constexpr uint32_t kRendererID = 2;
    static constexpr uint32_t kDeviceKindCount = 7;
    // The texture format tables: (texture, cube) x (no usage, render target).
    enum TextureTable : uint32_t { kTableTexture = 0, kTableRenderedTexture = 1, kTableCube = 2, kTableRenderedCube = 3 };
    static constexpr uint32_t kTextureTableCount = 4;
    // Per-frame streams of this size or more get a buffer of their own.
    static constexpr uint32_t kStreamShareLimit = 1u << 20;

    // The device thread's; null when no attempt succeeds (the last failure
    // text says why). The caller raises the reference count.
    static KyDX9Renderer* Create(uint32_t width, uint32_t height, uint32_t flags, win32::WindowHandle deviceWindow,
                                 win32::WindowHandle focusWindow, uint32_t adapter, uint32_t deviceKind,
                                 uint32_t frameBufferFormat, uint32_t depthStencilFormat,
                                 uint32_t presentationInterval, uint32_t swapEffect, uint32_t multisample,
                                 uint32_t backBufferCount, uint32_t refreshRate);
    static KyDX9Renderer* Create(const KyDX9CreationParameters& parameters);
    ~KyDX9Renderer() override;

    // Device type and behaviour flags of a device kind (0 .. 6); false for
    // any other kind. The four vertex-processing bits are replaced, the
    // other bits kept.
    static bool MapDeviceKind(uint32_t kind, gpu::D3DDEVTYPE& type, uint32_t& behaviorFlags);
    // The name every renderer message prints for a result ("UNKNOWN!").
    static const char* GetResultName(gpu::HRESULT result);
    // Releases a device object now on the device thread of the current
    // Direct3D 9 renderer (answering Release's count); anywhere else queues
    // it for that thread's next frame and answers 1. 0 for null.
    static uint32_t ReleaseResource(gpu::IUnknown* object, KyDX9Direct3D::ReleaseKind kind);
    // The current renderer when it is this one; else null.
    static KyDX9Renderer* GetCurrent();

    // ---- Device and settings.
    gpu::IDirect3DDevice9* GetD3DDevice() const { return m_spDevice.Get(); }
    bool IsDeviceThread() const;
    bool IsDeviceLost() const { return m_bDeviceLost; }
    // The device-reset seam of the renderer: frames do nothing while lost.
    void SetDeviceLost(bool lost) { m_bDeviceLost = lost; }
    // Whether a shader constant that names a dynamic effect the drawn
    // object lacks is reported as a warning (its defaults are sent either
    // way); off unless the application asks. Device thread.
    void SetWarnMissingDynamicEffects(bool warn) { m_bWarnMissingDynamicEffects = warn; }
    bool GetWarnMissingDynamicEffects() const { return m_bWarnMissingDynamicEffects; }
    uint32_t GetResetCount() const { return m_uiResetCount; }
    const KyDX9CreationParameters& GetCreationParameters() const { return m_kSettings; }
    void SetQualitySetting(uint32_t value) { m_uiQualitySetting = value; }
    uint32_t GetQualitySetting() const { return m_uiQualitySetting; }
    const gpu::D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_kPresent; }
    const gpu::D3DCAPS9& GetDeviceCaps() const { return m_kCaps; }
    uint32_t GetAdapter() const { return m_kSettings.m_uiAdapter; }
    gpu::D3DDEVTYPE GetDeviceType() const { return m_eDeviceType; }
    // The display format of the default back buffer.
    gpu::D3DFORMAT GetAdapterFormat() const { return m_eDisplayFormat; }
    KyDX9RenderState* GetRenderState() const { return m_spRenderState; }

    // ---- What the caps gave.
    uint16_t GetMaxAnisotropy() const { return m_usMaxAnisotropy; }
    uint16_t GetDeviceMaxAnisotropy() const { return m_usDeviceMaxAnisotropy; }
    uint32_t GetTextureBlendStageCount() const { return m_kCaps.MaxTextureBlendStages; }
    uint32_t GetSimultaneousTextureCount() const { return m_kCaps.MaxSimultaneousTextures; }
    // The blend-stage count below pixel shader 2.0, else 16.
    uint32_t GetSamplerCount() const { return m_uiSamplerCount; }
    bool GetDynamicTextures() const { return m_bDynamicTextures; }
    bool GetMipmappedCubeMaps() const { return m_bMipCubeMaps; }
    // Texture-stage tables: (min, mag, mip) of filter modes 0 .. 6,
    // (U, V) of clamp modes 0 .. 3, the projected-transform flags.
    static const uint32_t* GetFilterModes(uint32_t mode);
    static const uint32_t* GetClampModes(uint32_t mode);
    static uint32_t GetProjectedTextureFlags();
    // A slot of a texture format table; null when the device lacks it.
    const KyPixelFormat* GetTextureFormat(uint32_t table, uint32_t slot) const;
    // The first filled slot in the order 1, 0, 2, 4, 3, 5; -1 for none.
    int32_t GetDefaultTextureSlot(uint32_t table) const;

    // ---- Matrices and camera (device thread).
    const gpu::D3DMATRIX& GetViewMatrix() const { return m_kView; }
    const gpu::D3DMATRIX& GetInverseViewMatrix() const { return m_kInverseView; }
    const gpu::D3DMATRIX& GetProjectionMatrix() const { return m_kProjection; }
    const gpu::D3DMATRIX& GetWorldMatrix() const { return m_kWorld; }
    // World x view and (world x view) x projection, made once after the
    // matrices change: every pass of an object asks for them again.
    const gpu::D3DMATRIX& GetWorldViewMatrix() const;
    const gpu::D3DMATRIX& GetWorldViewProjectionMatrix() const;
    float GetNearDistance() const { return m_fNear; }
    float GetDepthRange() const { return m_fDepthRange; }
    // The world matrix of a transform (the device's row-vector form); sent
    // when `apply`; also the render state's normalisation and the camera's
    // model-space axes.
    void SetModelTransform(const KyTransform& transform, bool apply);
    static gpu::D3DMATRIX MatrixFromTransform(const KyTransform& transform);
    // The blend matrices of a hardware-skinned submesh for the fixed-function
    // pipeline: world matrix i is the bone of the submesh's i-th palette
    // entry. Nothing without a skinning modifier or palette, or for a
    // submesh of more than four bones.
    void SetSkinningMatrices(KyMesh* mesh, uint32_t submesh);
    // Engine primitive types 0, 1, 2, 3 and 5; false for quads and others.
    static bool GetD3DPrimitiveType(uint32_t engineType, gpu::D3DPRIMITIVETYPE& type);
    // The given (name, value) pairs, ended by a null name or value, merged
    // with the renderer's global macros and those of the shader's file type
    // (the explicit ones win). Valid until the next call.
    const char* const* GetShaderMacros(const char* fileType, const char* const* macros);

    // ---- Groups by window.
    bool CreateSwapChainRenderTargetGroup(win32::WindowHandle window) override;
    bool RecreateSwapChainRenderTargetGroup(win32::WindowHandle window) override;
    void DestroySwapChainRenderTargetGroup(win32::WindowHandle window) override;
    KyRenderTargetGroup* GetSwapChainRenderTargetGroup(win32::WindowHandle window) const override;
    uint32_t GetOnscreenQueueLength() const { return static_cast<uint32_t>(m_kOnscreenQueue.size()); }

    // ---- Data streams: the stride maps of shared per-frame buffers
    // (under the stream-buffer lock) and the list of per-frame streams
    // (under the reset lock).
    tov::CriticalSection& GetStreamBufferLock() { return m_kStreamBufferLock; }
    std::map<uint32_t, KyDX9StreamBuffer*>& GetStreamBufferMap(bool index) {
        return index ? m_kIndexBuffers : m_kVertexBuffers;
    }
    tov::CriticalSection& GetResetLock() { return m_kResetLock; }
    void AddPerFrameStream(KyDX9DataStream* stream);
    void RemovePerFrameStream(KyDX9DataStream* stream);
    uint32_t GetPerFrameStreamCount() const;

    // ---- Textures, lights and the precache (KyDX9RendererTextures.cpp).
    // The texture manager and the light manager the defaults make; null
    // until then.
    KyDX9TextureManager* GetTextureManager() const { return m_spTextureManager; }
    void SetTextureManager(KyDX9TextureManager* manager);
    KyDX9FixedLightManager* GetLightManager() const { return m_spLightManager; }
    void SetLightManager(KyDX9FixedLightManager* manager);
    // The closest format of one of the four texture tables.
    const KyPixelFormat* FindClosestTableFormat(const KyTexture::FormatRequest& preferences,
                                                uint32_t table) const;
    // Data that goes away leaves the maps the device reset walks.
    void RemoveRenderedTextureData(KyTexture* texture);
    void RemoveRenderedCubeMapData(KyTexture* texture);
    void RemoveDynamicTextureData(KyTexture* texture);
    uint32_t GetRenderedTextureCount() const {
        return static_cast<uint32_t>(m_kRenderedTextures.size());
    }
    uint32_t GetDynamicTextureCount() const {
        return static_cast<uint32_t>(m_kDynamicTextures.size());
    }
    uint32_t GetPrecacheQueueLength() const;
    // What the defaults made and the renderer keeps until it goes.
    enum KeptDefault : uint32_t {
        kKeptDefaultTexture = 0,
        kKeptDefaultShader = 1,
        kKeptDefaultMaterial = 2
    };
    void KeepDefault(KeptDefault slot, KySharedObject* object) { m_aspKeptDefaults[slot] = object; }
    KySharedObject* GetKeptDefault(KeptDefault slot) const { return m_aspKeptDefaults[slot]; }

    // ---- The device reset (KyDX9RendererReset.cpp). Device thread.
    // Called with true before and false after a reset; false fails it.
    using ResetNotification = bool (*)(bool beforeReset, void* data);
    // Called once when the device is lost; false stops the calls.
    using LostDeviceNotification = bool (*)(void* data);
    uint32_t AddResetNotification(ResetNotification function, void* data);
    bool RemoveResetNotification(ResetNotification function);
    uint32_t AddLostDeviceNotification(LostDeviceNotification function, void* data);
    bool RemoveLostDeviceNotification(LostDeviceNotification function);
    int32_t FindLostDeviceNotification(LostDeviceNotification function) const;
    // True when drawing may go on; a device that asks for a reset is reset.
    bool LostDeviceRestore();
    // Releases what the device loses, resets it and makes it all again.
    bool Recreate();
    // Recreate2's answers.
    static constexpr uint32_t kRecreateFailed = 0, kRecreateRestored = 1, kRecreateApplied = 2;
    // New presentation settings (a window of kNoWindow keeps the device's).
    [[nodiscard]] uint32_t Recreate2(uint32_t width, uint32_t height, uint32_t flags,
                                     win32::WindowHandle window, uint32_t frameBufferFormat,
                                     uint32_t depthStencilFormat, uint32_t presentationInterval,
                                     uint32_t swapEffect, uint32_t multisample,
                                     uint32_t backBufferCount, uint32_t refreshRate);
    // Whether the device's resources are in place (false between a reset's
    // release and its success).
    static bool GetResourcesInPlace();
    // The shaders whose device objects follow the device.
    void AddShader(KyShader* shader);
    void RemoveShader(KyShader* shader);
    void ReleaseAllShaders();
    // Whether the renderer exists and is not being destroyed (a shader that
    // outlives its renderer must not reach it).
    static bool IsLive(const KyDX9Renderer* renderer);
    // How the reset asks whether stream tasks are still running (tests
    // replace it; null restores the task system's own answer).
    using TaskActivityQuery = uint32_t (*)();
    static void SetTaskActivityQuery(TaskActivityQuery query);
    // Seconds the reset waits for running stream tasks.
    static constexpr double kTaskWaitSeconds = 2.0;

    // ---- The renderer's operations.
    const char* GetDriverInfo() const override { return m_acDriverInfo; }
    uint32_t GetFlags() const override { return m_uiCapabilityFlags; }
    uint32_t GetRendererID() const override { return kRendererID; }
    void SetDepthClear(float depth) override { m_fClearDepth = depth; }
    float GetDepthClear() const override { return m_fClearDepth; }
    void SetBackgroundColor(const KyColorA& color) override;
    void SetBackgroundColor(const KyColor& color) override;
    void GetBackgroundColor(KyColorA& color) const override;
    uint32_t GetBackgroundColorWord() const { return m_uiClearColor; }
    void SetStencilClear(uint32_t stencil) override { m_uiClearStencil = stencil; }
    uint32_t GetStencilClear() const override { return m_uiClearStencil; }
    bool ValidateRenderTargetGroup(KyRenderTargetGroup* group) override;
    bool IsDepthBufferCompatible(Ky2DBuffer* buffer, KyDepthStencilBuffer* depthBuffer) override;
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override { return m_spDefaultGroup; }
    const KyRenderTargetGroup* GetCurrentRenderTargetGroup() const override { return m_pkCurrentGroup; }
    const KyRenderTargetGroup* GetLastRenderTargetGroup() const override { return m_pkLastGroup; }
    void SetLastRenderTargetGroup(const KyRenderTargetGroup* group) override { m_pkLastGroup = group; }
    KyDepthStencilBuffer* GetDefaultDepthStencilBuffer() const override;
    Ky2DBuffer* GetDefaultBackBuffer() override;
    const KyPixelFormat* FindClosestPixelFormat(const KyTexture::FormatRequest& preferences) const override;
    const KyPixelFormat* FindClosestDepthStencilFormat(const KyPixelFormat* format, uint32_t depthBits,
                                                       uint32_t stencilBits) const override;
    uint32_t GetMaxBuffersPerRenderTargetGroup() const override { return m_kCaps.NumSimultaneousRTs; }
    bool GetIndependentBufferBitDepths() const override { return m_bIndependentBitDepths; }
    void RestoreDefaultRenderTargetGroup() override {}
    bool PrecacheTexture(KyTexture* texture) override;
    bool PrecacheMesh(KyMesh* mesh, bool releaseLocal) override;
    bool PrecacheShader(KyRenderObject* renderObject) override;
    bool PerformPrecache() override;
    bool SetMipmapSkipLevel(uint16_t levels) override;
    uint16_t GetMipmapSkipLevel() const override;
    bool ReleasePropertyRendererData(KyProperty* property) override;
    bool ReleaseEffectRendererData(KyDynamicEffect* effect) override;
    bool ReleaseTextureRendererData(KyTexture* texture) override;
    bool ReleaseAllTextureRendererData() override;
    KyPixelData* TakeScreenShot(const KyPixelRect* rect, const KyRenderTargetGroup* group) override;
    bool SaveScreenShot(const char* path, uint32_t format) override;
    bool FastCopy(const Ky2DBuffer* source, Ky2DBuffer* destination, const KyPixelRect* sourceRect,
                  uint32_t x, uint32_t y) override;
    bool Copy(const Ky2DBuffer* source, Ky2DBuffer* destination, const KyPixelRect* sourceRect,
              const KyPixelRect* destinationRect, uint32_t filter) override;
    bool GetCullModeSwap() const override;
    bool SetCullModeSwap(bool swap) override;
    float GetMaxFogValue() const override;
    void SetMaxFogValue(float value) override;
    void SetMaxAnisotropy(uint16_t value) override;
    void BeginPerformanceEvent(const char* name) override;
    void EndPerformanceEvent() override;
    bool CreateSourceTextureRendererData(KyTexture* texture) override;
    bool CreateRenderedTextureRendererData(KyTexture* texture, uint32_t multisample) override;
    bool CreateSourceCubeMapRendererData(KyTexture* texture) override;
    bool CreateRenderedCubeMapRendererData(KyTexture* texture) override;
    bool CreateDynamicTextureRendererData(KyTexture* texture) override;
    void CreatePaletteRendererData(KyPalette*) override {}
    bool CreateDepthStencilRendererData(KyDepthStencilBuffer* buffer, const KyPixelFormat* format,
                                        uint32_t multisample) override;
    void* LockDynamicTexture(KyTexture* texture, int32_t& pitch) override;
    bool UnLockDynamicTexture(KyTexture* texture) override;
    // The shader system's objects (through its seam).
    KyShader* CreateFragmentShader(KyShaderDesc* description) override;
    bool CreateGPUProgramCache(KyMaterial* material, bool autoSave, bool writeProgramText, bool loadOnCreate,
                               bool lock, const char* directory) override;
    KyShader* CreateShadowWriteShader(KyShaderDesc* description) override;
    void SetShadowWriteCulling(bool cull) override;
    static bool GetShadowWriteCulling();

protected:
    bool BeginFrameImpl() override;
    bool EndFrameImpl() override;
    bool DisplayFrameImpl() override;
    void ClearBufferImpl(const KyRect* rect, uint32_t clearMode) override;
    void SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                           const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) override;
    void SetScissorRectImpl(const KyRect* rect) override;
    void SetScreenSpaceCameraDataImpl(const KyRect* viewport) override;
    void GetCameraDataImpl(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                           KyFrustum& frustum, KyRect& viewport) override;
    bool BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) override;
    bool EndUsingRenderTargetGroupImpl(bool value1, uint32_t value2) override;
    void RenderMeshImpl(KyRenderObject* renderObject) override;

private:
    KyDX9Renderer();
    bool Initialize(const KyDX9CreationParameters& settings);
    bool InitializePresentParams(win32::WindowHandle window, uint32_t width, uint32_t height,
                                 gpu::D3DPRESENT_PARAMETERS& parameters);
    bool InitializeRendererFromDevice();
    void InitializeTextureDefaults();
    void PlaceWindow();
    void BuildDriverInfo();
    // Whether the device's shader versions are below what the shader
    // factory requires (the neighbours seam answers for it).
    bool IsBelowShaderFactory() const;
    // The current default material for this device: the fixed-function
    // one below the shader factory's versions, else the standard material
    // with its program caches set up.
    void ChooseDefaultMaterial();
    // Binding fell through: the default group is bound in its place.
    bool FallBackToDefaultGroup(uint32_t clearMode, const char* reason);
    void ApplyCameraData(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                         const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport);
    void SetPixelViewport(const KyRect* viewport, uint32_t width, uint32_t height);
    // Width and height of the current group's buffer 0 (of its depth
    // buffer when it has none); false without a current group.
    bool GetCurrentTargetSize(uint32_t& width, uint32_t& height, bool depthWhenEmpty) const;

    KyDX9CreationParameters m_kSettings;
    uint32_t m_uiQualitySetting = 4;
    gpu::Ref<gpu::IDirect3DDevice9> m_spDevice;
    uint32_t m_uiDeviceThread = 0;
    bool m_bDeviceLost = false;
    bool m_bWarnMissingDynamicEffects = false;
    uint32_t m_uiResetCount = 0;
    gpu::D3DDEVTYPE m_eDeviceType = gpu::D3DDEVTYPE_HAL;
    uint32_t m_uiBehaviorFlags = 0;
    const KyDX9AdapterDesc* m_pkAdapterDesc = nullptr;
    gpu::D3DPRESENT_PARAMETERS m_kPresent;
    gpu::D3DFORMAT m_eDisplayFormat = gpu::D3DFMT_UNKNOWN;
    char m_acDriverInfo[640] = {};

    // From the caps.
    gpu::D3DCAPS9 m_kCaps;
    uint32_t m_uiCapabilityFlags = 0;
    uint16_t m_usMaxAnisotropy = 16;
    uint16_t m_usDeviceMaxAnisotropy = 16;
    uint32_t m_uiSamplerCount = 0;
    bool m_bIndependentBitDepths = false;
    bool m_bDynamicTextures = false;
    bool m_bMipCubeMaps = false;
    bool m_bProfiler = false;
    const KyPixelFormat* m_apkTextureFormats[kTextureTableCount][22] = {};
    KyPointer<KyPixelData> m_aspDefaultPixelData[kTextureTableCount];
    int32_t m_iDefaultTextureSlot = -1;

    // Groups and the frame.
    KyPointer<KyRenderTargetGroup> m_spDefaultGroup;
    KyRenderTargetGroup* m_pkCurrentGroup = nullptr;
    const KyRenderTargetGroup* m_pkLastGroup = nullptr;
    const KyRenderTargetGroup* m_pkCurrentOnscreen = nullptr;
    std::map<win32::WindowHandle, KyPointer<KyRenderTargetGroup>> m_kWindowGroups;
    KyDX9Vector<KyPointer<KyDX9OnscreenBufferData>> m_kOnscreenQueue;
    uint32_t m_uiClearColor = 0xFF808080;
    float m_fClearDepth = 1.0f;
    uint32_t m_uiClearStencil = 0;

    // Camera and matrices.
    gpu::D3DMATRIX m_kView = gpu::IdentityMatrix();
    gpu::D3DMATRIX m_kInverseView = gpu::IdentityMatrix();
    gpu::D3DMATRIX m_kProjection = gpu::IdentityMatrix();
    gpu::D3DMATRIX m_kWorld = gpu::IdentityMatrix();
    // Cleared whenever world, view or projection is set.
    mutable bool m_bProductsValid = false;
    mutable gpu::D3DMATRIX m_kWorldView = gpu::IdentityMatrix();
    mutable gpu::D3DMATRIX m_kWorldViewProjection = gpu::IdentityMatrix();
    KyFrustum m_kFrustum;
    gpu::D3DVIEWPORT9 m_kDeviceViewport;
    KyRect m_kViewport{0.0f, 1.0f, 1.0f, 0.0f};
    KyPoint3 m_kCameraRight{0.0f, 0.0f, 1.0f}, m_kCameraUp{0.0f, 1.0f, 0.0f};
    KyPoint3 m_kModelRight{0.0f, 0.0f, 1.0f}, m_kModelUp{0.0f, 1.0f, 0.0f};
    float m_fNear = 0.1f;
    float m_fDepthRange = 100.0f;
    mutable std::map<uint32_t, KyPixelFormat> m_kDepthFormatCache;
    KyDX9Vector<const char*> m_kMacroArray;
    KyShaderMacroMap m_kMacroScratch;

    KyPointer<KyDX9RenderState> m_spRenderState;
    KyDX9DataStreamFactory* m_pkStreamFactory = nullptr;
    KyDataStreamFactory* m_pkFormerStreamFactory = nullptr;

    // Data streams.
    tov::CriticalSection m_kStreamBufferLock;
    std::map<uint32_t, KyDX9StreamBuffer*> m_kVertexBuffers;
    std::map<uint32_t, KyDX9StreamBuffer*> m_kIndexBuffers;
    mutable tov::CriticalSection m_kResetLock;
    KyDX9Vector<KyDX9DataStream*> m_kPerFrameStreams;

    // Textures, lights, the precache (under the precache lock).
    KyPointer<KyDX9TextureManager> m_spTextureManager;
    KyPointer<KyDX9FixedLightManager> m_spLightManager;
    KyPointer<KySharedObject> m_aspKeptDefaults[3];
    std::map<KyTexture*, KyTextureRendererData*> m_kRenderedTextures;
    std::map<KyTexture*, KyTextureRendererData*> m_kRenderedCubeMaps;
    std::map<KyTexture*, KyTextureRendererData*> m_kDynamicTextures;
    struct PrecacheMeshEntry {
        KyPointer<KyMesh> mesh;
        bool releaseLocal = false;
    };
    struct PrecacheTextureEntry {
        KyPointer<KyTexture> texture;
        KyPointer<KyPixelData> pixels;
    };
    KyDX9Vector<PrecacheMeshEntry> m_kPrecacheMeshes;
    KyDX9Vector<PrecacheTextureEntry> m_kPrecacheTextures;

    // The device reset.
    struct ResetEntry {
        ResetNotification function;
        void* data;
    };
    struct LostEntry {
        LostDeviceNotification function;
        void* data;
    };
    KyDX9Vector<ResetEntry> m_kResetNotifications;
    KyDX9Vector<LostEntry> m_kLostNotifications;
    KyDX9Vector<KyShader*> m_kShaders;  // identities; a shader leaves before it goes
    // What phase 1 keeps alive until phase 3.
    KyDX9Vector<KyPointer<KyObject>> m_kResetKept;
    KyDX9Vector<KyPointer<KyTexture>> m_kResetTextures;
    bool m_bResetLocksHeld = false;
    void MarkLive(bool live);
    bool ReleaseForReset();
    bool RestoreAfterReset();
    void ReleaseResetLocks();
};
