// KyRenderer: the engine's abstract renderer, the one object through which
// scene objects, render clicks and the render service draw, make device
// resources and present frames. The base keeps what every renderer shares:
//
//   frames     BeginFrame -> (bind a render-target group, clear, camera,
//              draw, unbind)* -> EndFrame -> DisplayFrame; or a render-only
//              frame (BeginRenderOnlyFrame ... EndRenderOnlyFrame) that draws
//              into targets and is never displayed or counted.
//   guard      clears and camera calls reach the device only inside a frame
//              with a group bound.
//   lock       the recursive renderer lock, held by the drawing thread from
//              binding a group until unbinding it; threads that make device
//              resources take it too, then the precache or source-texture
//              lock (always in that order).
//   reports    Message, Warning and Error lines to the installed report hook.
//   also       shader macros, the registry of GPU program caches, the default
//              material and the error shader.
//
// Every device operation is pure here; a concrete renderer implements them
// all. Exactly one renderer exists at a time: construction publishes it as
// the current renderer, destruction withdraws it. Frame state, the bound
// flag and the frame counter belong to the drawing thread; the report hook
// and the current renderer change only at start-up and shutdown.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/object/KyObject.h"
#include "engine/main/render/KyFrustum.h"
#include "engine/main/render/KyShaderMacroMap.h"
#include "engine/main/render/KyTexture.h"
#include "platform/window/WindowTypes.h"
#include "tov/Threads/CriticalSection.h"

class Ky2DBuffer;
class KyCamera;
class KyDepthStencilBuffer;
class KyDynamicEffect;
class KyGPUProgramCache;
class KyMaterial;
class KyMesh;
class KyPixelData;
class KyPixelFormat;
class KyProperty;
class KyRenderObject;
class KyRenderTargetGroup;
class KyShader;
class KyShaderDesc;
class KyStandardMaterial;
class KyTexture;
class KyPalette;

// Where renderer reports go: one finished line each, newline-terminated.
class KyRendererReportHook {
public:
    virtual ~KyRendererReportHook() = default;
    virtual void ReportMessage(const char* line) {}
    virtual void ReportWarning(const char* line) {}
    virtual void ReportError(const char* line) {}
};

class KyRenderer : public KyObject {
    KY_DECLARE_RTTI
public:
    // Clear-mode bits; a stencil or depth bit counts only when the bound
    // depth/stencil buffer has such bits.
    static constexpr uint32_t kClearBackBuffer = 1;
    static constexpr uint32_t kClearStencil = 2;
    static constexpr uint32_t kClearZBuffer = 4;
    static constexpr uint32_t kClearAll = 7;

    enum FrameState : int32_t {
        kFrameIdle = 0,
        kFrameOpen = 1,
        kFrameRenderOnly = 2,
        kFrameEnded = 3,
    };

    // A report line holds at most this many characters before its newline.
    static constexpr uint32_t kMaxReportLine = 1022;

    // Becomes the current renderer; makes the initial default material.
    KyRenderer();
    ~KyRenderer() override;

    // ---- Frames (the drawing thread). Each answers false, calling nothing,
    // in the wrong state.
    bool BeginFrame();
    bool EndFrame();
    bool DisplayFrame();
    bool BeginRenderOnlyFrame();
    bool EndRenderOnlyFrame();
    FrameState GetFrameState() const { return m_eFrameState; }
    // Frames displayed successfully.
    uint32_t GetFrameID() const { return m_uiFrameID; }

    // ---- Render-target groups. Binding takes the renderer lock and keeps
    // it until the group is unbound.
    bool BeginUsingRenderTargetGroup(KyRenderTargetGroup* group, uint32_t clearMode);
    bool BeginUsingDefaultRenderTargetGroup(uint32_t clearMode);
    // Callers pass true and 0; both reach the renderer's half unchanged.
    bool EndUsingRenderTargetGroup(bool value1 = true, uint32_t value2 = 0);
    bool IsRenderTargetGroupBound() const { return m_bRenderTargetGroupBound; }

    // ---- Guarded drawing calls: inside a frame with a group bound only.
    void ClearBuffer(const KyRect* rect, uint32_t clearMode);
    void SetCameraData(const KyCamera* camera);
    void SetCameraData(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                       const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport);
    void GetCameraData(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                       KyFrustum& frustum, KyRect& viewport);
    // Null: the whole target.
    void SetScreenSpaceCameraData(const KyRect* viewport = nullptr);
    // The scissor rectangle in 0..1 units of the target (render clicks set
    // their own for each view they draw).
    void SetScissorRect(const KyRect* rect);
    // Draws one render object at once with its own shader (render objects'
    // RenderImmediate). Null is ignored.
    void RenderMesh(KyRenderObject* renderObject);

    // x and y in 0..1 of the default back buffer become its pixel position,
    // truncated toward zero; numbers outside 0..1 (or not numbers) are held
    // to its edges, and without a back buffer the position is (0, 0).
    void ConvertFromNormalizedToPixels(float x, float y, uint32_t& pixelX, uint32_t& pixelY);

    // ---- The recursive renderer lock (any thread).
    void LockRenderer();
    void UnlockRenderer();
    tov::CriticalSection& GetPrecacheLock() { return m_kPrecacheLock; }
    tov::CriticalSection& GetSourceTextureLock() { return m_kSourceTextureLock; }
    uint32_t GetRendererLockOwner() const { return m_kRendererLock.GetOwnerThreadID(); }
    int32_t GetRendererLockDepth() const { return m_kRendererLock.GetLockCount(); }

    // ---- Reports: "KyRenderer MESSAGE: ", "KyRenderer WARNING: " or
    // "KyRenderer ERROR: " and the text, cut to kMaxReportLine characters,
    // ending in a newline. Silent, formatting nothing, without a hook.
    static void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Start-up and shutdown only; the hook stays the caller's.
    static void SetReportHook(KyRendererReportHook* hook);
    static void ClearReportHook();

    // The current renderer, or null.
    static KyRenderer* GetRenderer();
    // Module shutdown forgets a renderer that is still alive.
    static void ClearRenderer();
    // Properties and effects drop their renderer data through these; nothing
    // happens without a renderer.
    static void ReleasePropertyData(KyProperty* property);
    static void ReleaseEffectData(KyDynamicEffect* effect);

    // ---- Shader macros.
    // The map of a file type ("hlsl", "fx"); null for an empty type, and
    // when none exists unless `create`.
    KyShaderMacroMap* GetShaderMacroMap(const KyFixedString& fileType, bool create);
    // A global macro for an empty file type. Ignores an empty name.
    void AddShaderMacro(const KyFixedString& name, const KyFixedString& value, const KyFixedString& fileType);
    // An explicit macro overrides a file-type macro of its name, which
    // overrides a global one.
    void GetShaderMacros(const KyFixedString& fileType, const KyShaderMacroMap* explicitMacros,
                         KyShaderMacroMap& result);
    KyShaderMacroMap& GetGlobalShaderMacros() { return m_kGlobalMacros; }

    // ---- GPU program caches, by name.
    bool RegisterGPUProgramCache(const KyFixedString& name, KyGPUProgramCache* cache);
    KyGPUProgramCache* FindGPUProgramCache(const KyFixedString& name) const;
    void GetGPUProgramCacheNames(KyTArray<KyFixedString>& names) const;

    KyMaterial* GetDefaultMaterial() const { return m_spDefaultMaterial; }

    void GetDebugStrings(KyDebugStringArray& strings) const override;

    // ---- Device operations.
    virtual const char* GetDriverInfo() const = 0;
    virtual uint32_t GetFlags() const = 0;
    virtual uint32_t GetRendererID() const = 0;
    virtual void SetDepthClear(float depth) = 0;
    virtual float GetDepthClear() const = 0;
    virtual void SetBackgroundColor(const KyColorA& color) = 0;
    virtual void SetBackgroundColor(const KyColor& color) = 0;
    virtual void GetBackgroundColor(KyColorA& color) const = 0;
    virtual void SetStencilClear(uint32_t stencil) = 0;
    virtual uint32_t GetStencilClear() const = 0;
    virtual bool ValidateRenderTargetGroup(KyRenderTargetGroup* group) = 0;
    virtual bool IsDepthBufferCompatible(Ky2DBuffer* buffer, KyDepthStencilBuffer* depthBuffer) = 0;
    virtual KyRenderTargetGroup* GetDefaultRenderTargetGroup() const = 0;
    virtual const KyRenderTargetGroup* GetCurrentRenderTargetGroup() const = 0;
    // The group the renderer's EndUsingRenderTargetGroupImpl ended last.
    virtual const KyRenderTargetGroup* GetLastRenderTargetGroup() const = 0;
    virtual void SetLastRenderTargetGroup(const KyRenderTargetGroup* group) = 0;
    virtual KyDepthStencilBuffer* GetDefaultDepthStencilBuffer() const = 0;
    virtual Ky2DBuffer* GetDefaultBackBuffer() = 0;
    // The device format closest to a texture's format preferences; null when
    // the device has none.
    virtual const KyPixelFormat* FindClosestPixelFormat(const KyTexture::FormatRequest& preferences) const = 0;
    virtual const KyPixelFormat* FindClosestDepthStencilFormat(const KyPixelFormat* format, uint32_t depthBits,
                                                               uint32_t stencilBits) const = 0;
    // FindClosestDepthStencilFormat (format, 24, 8).
    virtual const KyPixelFormat* FindDefaultDepthStencilFormat(const KyPixelFormat* format) const;
    virtual uint32_t GetMaxBuffersPerRenderTargetGroup() const = 0;
    virtual bool GetIndependentBufferBitDepths() const = 0;
    virtual void RestoreDefaultRenderTargetGroup() = 0;
    // Puts the default material on the object and makes it active, without
    // material extra data.
    virtual void ApplyDefaultMaterial(KyRenderObject* renderObject);
    virtual bool PrecacheTexture(KyTexture* texture) = 0;
    virtual bool SetMipmapSkipLevel(uint16_t levels) = 0;
    virtual uint16_t GetMipmapSkipLevel() const = 0;
    virtual bool PrecacheMesh(KyMesh* mesh, bool releaseLocal) { return true; }
    virtual bool PrecacheShader(KyRenderObject* renderObject) { return true; }
    virtual bool PerformPrecache() { return true; }
    virtual bool ReleasePropertyRendererData(KyProperty* property) = 0;
    virtual bool ReleaseEffectRendererData(KyDynamicEffect* effect) = 0;
    virtual bool ReleaseTextureRendererData(KyTexture* texture) = 0;
    virtual bool ReleaseAllTextureRendererData() = 0;
    // New pixel data of a rectangle of the group's buffer 0 (the default
    // group when null).
    virtual KyPixelData* TakeScreenShot(const KyPixelRect* rect, const KyRenderTargetGroup* group) = 0;
    // Format 1 PNG, 2 JPEG.
    virtual bool SaveScreenShot(const char* path, uint32_t format) { return false; }
    virtual bool FastCopy(const Ky2DBuffer* source, Ky2DBuffer* destination, const KyPixelRect* sourceRect,
                          uint32_t x, uint32_t y) = 0;
    virtual bool Copy(const Ky2DBuffer* source, Ky2DBuffer* destination, const KyPixelRect* sourceRect,
                      const KyPixelRect* destinationRect, uint32_t filter) = 0;
    // A depth/stencil buffer of the colour buffer's size and multisample
    // setting in the renderer's default depth format for it; null for a null
    // buffer or when there is no such format.
    virtual KyDepthStencilBuffer* CreateDepthStencilBuffer(Ky2DBuffer* colorBuffer);
    virtual bool GetCullModeSwap() const = 0;
    virtual bool SetCullModeSwap(bool swap) = 0;
    virtual float GetMaxFogValue() const = 0;
    virtual void SetMaxFogValue(float value) = 0;
    virtual void SetMaxAnisotropy(uint16_t value) = 0;
    virtual KyShader* GetErrorShader() const { return m_spErrorShader; }
    // Null, or the shader held already, changes nothing.
    virtual void SetErrorShader(KyShader* shader);
    // Lets the cache registered under `name` take over what a companion
    // cache made for `argument` holds; nothing for an unknown name.
    virtual void LookUpRendererResource(const KyFixedString& name, const char* argument);
    // Loads up to `count` entries of the first cache with work left; true
    // while any is left. Call again (once a frame) until false.
    virtual bool LoadGPUProgramCaches(uint32_t count);
    virtual void BeginPerformanceEvent(const char* name) {}
    virtual void EndPerformanceEvent() {}
    virtual bool CreateSwapChainRenderTargetGroup(win32::WindowHandle window) { return false; }
    virtual bool RecreateSwapChainRenderTargetGroup(win32::WindowHandle window) { return false; }
    virtual void DestroySwapChainRenderTargetGroup(win32::WindowHandle window) {}
    virtual KyRenderTargetGroup* GetSwapChainRenderTargetGroup(win32::WindowHandle window) const {
        return nullptr;
    }
    virtual bool QueryCapability(uint32_t value) const { return true; }
    virtual bool CreateSourceTextureRendererData(KyTexture* texture) = 0;
    virtual bool CreateRenderedTextureRendererData(KyTexture* texture, uint32_t multisample) = 0;
    virtual bool CreateSourceCubeMapRendererData(KyTexture* texture) = 0;
    virtual bool CreateRenderedCubeMapRendererData(KyTexture* texture) = 0;
    virtual bool CreateDynamicTextureRendererData(KyTexture* texture) = 0;
    virtual void CreatePaletteRendererData(KyPalette* palette) = 0;
    // Makes the buffer's renderer data in that format.
    virtual bool CreateDepthStencilRendererData(KyDepthStencilBuffer* buffer, const KyPixelFormat* format,
                                                uint32_t multisample) = 0;
    virtual void* LockDynamicTexture(KyTexture* texture, int32_t& pitch) = 0;
    virtual bool UnLockDynamicTexture(KyTexture* texture) = 0;
    virtual KyShader* CreateFragmentShader(KyShaderDesc* description) = 0;
    virtual bool CreateGPUProgramCache(KyMaterial* material, bool autoSave, bool writeProgramText,
                                       bool loadOnCreate, bool lock, const char* directory) = 0;
    // Clears the caches' auto-save setting, then makes the material's caches
    // with the current settings and folder.
    virtual bool SetUpProgramCache(KyMaterial* material);
    virtual KyShader* CreateShadowWriteShader(KyShaderDesc* description) = 0;
    virtual void SetShadowWriteCulling(bool cull) = 0;
    virtual void SetShadowWriteParameter(uint32_t value) {}
    virtual uint32_t GetReservedWord() const { return m_uiReservedWord; }

protected:
    // Depth 0 -> 1 of the renderer lock, and 1 -> 0.
    virtual void OnFirstLock() {}
    virtual void OnLastUnlock() {}

    // ---- The device halves. Each answers whether it succeeded.
    virtual bool BeginFrameImpl() = 0;
    virtual bool EndFrameImpl() = 0;
    virtual bool DisplayFrameImpl() = 0;
    virtual void ClearBufferImpl(const KyRect* rect, uint32_t clearMode) = 0;
    virtual void SetCameraDataImpl(const KyPoint3& location, const KyPoint3& direction, const KyPoint3& up,
                                   const KyPoint3& right, const KyFrustum& frustum, const KyRect& viewport) = 0;
    virtual void SetScissorRectImpl(const KyRect* rect) = 0;
    virtual void SetScreenSpaceCameraDataImpl(const KyRect* viewport) = 0;
    virtual void GetCameraDataImpl(KyPoint3& location, KyPoint3& direction, KyPoint3& up, KyPoint3& right,
                                   KyFrustum& frustum, KyRect& viewport) = 0;
    virtual bool BeginUsingRenderTargetGroupImpl(KyRenderTargetGroup* group, uint32_t clearMode) = 0;
    virtual bool EndUsingRenderTargetGroupImpl(bool value1, uint32_t value2) = 0;
    virtual void RenderMeshImpl(KyRenderObject* renderObject) = 0;

    // The material objects without one get: a concrete renderer chooses
    // (for instance a fixed-function one on a device too old for generated
    // programs); null restores the standard material made with the base.
    void SetCurrentDefaultMaterial(KyMaterial* material);

private:
    bool CanDraw() const {
        return (m_eFrameState == kFrameOpen || m_eFrameState == kFrameRenderOnly) && m_bRenderTargetGroupBound;
    }
    // A frame that ends with a group still bound lets it go (with a
    // warning), so the lock and the next frame's binds are free again.
    void ReleaseBoundGroup(const char* caller);

    KyRenderTargetGroup* m_pkBindingGroup = nullptr;
    KyPointer<KyStandardMaterial> m_spInitialDefaultMaterial;
    KyPointer<KyMaterial> m_spDefaultMaterial;
    KyPointer<KyShader> m_spErrorShader;
    tov::CriticalSection m_kRendererLock;
    tov::CriticalSection m_kPrecacheLock;
    tov::CriticalSection m_kSourceTextureLock;
    bool m_bRenderTargetGroupBound = false;
    FrameState m_eFrameState = kFrameIdle;
    uint32_t m_uiFrameID = 0;
    KyShaderMacroMap m_kGlobalMacros;
    // Per file type: the array owns the maps, the map names them.
    KyTArray<KyShaderMacroMap*> m_kTypeMacroMaps{0, 1};
    KyTHashMap<KyFixedString, KyShaderMacroMap*, KyHandleHashTraits> m_kTypeMacros{37};
    KyTHashMap<KyFixedString, KyPointer<KyGPUProgramCache>, KyHandleHashTraits> m_kProgramCaches{37};
    uint32_t m_uiReservedWord = 0;
};
