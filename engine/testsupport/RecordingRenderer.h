// RecordingRenderer: a test double of KyRenderer. It draws nothing; it logs
// every device half the framework calls (frames, group binds, clears,
// camera data, scissors, single draws) in order, answers with failures a
// test injects, and counts the lock hooks. Besides the render-target
// groups of rendered textures it made, the double hands out numbered groups
// of no buffers (GetGroup) that it binds without checking.
//
// Drawing: the renderer's default material is a RecordingMaterial that
// chooses the renderer's RecordingShader, whose batches the log records too
// (kRenderBatch), so render objects without a material of their own draw
// through it. An object can be drawn when its active material gives a
// shader (PrecacheShader). Benchmarks derive from it to make the same calls
// on a device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/main/materials/KyMaterial.h"
#include "engine/main/render/Ky2DBuffer.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KyTexture.h"
#include "engine/main/shaders/KyShader.h"

namespace kytest {

// Makes the device half of textures and buffers for a recording renderer.
// The texels given are what the renderer chose to upload (already in the
// device format); each call answers what it made, or null.
class TextureMaker {
public:
    virtual ~TextureMaker() = default;
    virtual KyTextureRendererData* MakeTexture(KyTexture* texture, KyPixelData& texels, bool cube) = 0;
    // A texture that is drawn into: `faces` (1 or 6) buffers of its faces
    // receive their surfaces.
    virtual KyTextureRendererData* MakeRenderedTexture(KyTexture* texture, uint32_t edgeX, uint32_t edgeY,
                                                       const KyPixelFormat* format, uint32_t multisample,
                                                       Ky2DBuffer* const* buffers, uint32_t faces) = 0;
    virtual Ky2DBuffer::RendererData* MakeDepthStencil(uint32_t width, uint32_t height, const KyPixelFormat* format,
                                                       uint32_t multisample) = 0;
};

class RecordingRenderer;

// A shader that accepts every object and logs its batches with the renderer
// that made it. Counts the holders of its per-object data.
class RecordingShader : public KyShader {
public:
    RecordingShader(RecordingRenderer* renderer, const char* name);
    bool PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) override;
    void AddObjectReference(void* shaderData) override { ++dataHolders; }
    void ReleaseObjectReference(void* shaderData) override { --dataHolders; }
    void RenderMeshes(KyRenderObject* const* objects, uint32_t count) override;

    // Refuse PrepareGeometry while set.
    bool refuse = false;
    uint32_t prepared = 0;
    int32_t dataHolders = 0;

private:
    RecordingRenderer* m_pkRenderer;
};

// A material that always chooses its shader, and counts its choices.
class RecordingMaterial : public KyMaterial {
public:
    RecordingMaterial(const char* name, KyShader* shader);
    bool IsShaderUpToDate(const KyShader* shader, const KyRenderObject*, const KyPropertyState*,
                          const KyDynamicEffectState*, uint32_t) const override {
        return shader == m_spShader;
    }
    KyShader* GetShaderForObject(const KyRenderObject*, const KyPropertyState*,
                                 const KyDynamicEffectState*, uint32_t) override {
        ++choices;
        return m_spShader;
    }
    void ReleaseShaders() override {}
    void SetShader(KyShader* shader) { m_spShader = shader; }
    uint32_t choices = 0;

private:
    KyPointer<KyShader> m_spShader;
};

class RecordingRenderer : public KyRenderer {
public:
    enum class Call {
        kBeginFrame,
        kEndFrame,
        kDisplayFrame,
        kBeginGroup,
        kEndGroup,
        kClear,
        kSetCamera,
        kScreenSpaceCamera,
        kScissor,
        kRenderMesh,
        kRenderBatch,
    };
    // One call as the double saw it.
    struct Record {
        Record(Call kind = Call::kBeginFrame) : call(kind) {}  // NOLINT: a call converts to its record
        Call call;
        int32_t group = -1;       // kBeginGroup: the handle's number, -1 for a real group
        const KyRenderTargetGroup* target = nullptr;  // kBeginGroup: what was bound
        uint32_t clearMode = 0;   // kBeginGroup, kClear
        KyColorA color;           // kBeginGroup, kClear: the background colour then
        bool hasRect = false;     // kClear, kScissor, kScreenSpaceCamera
        KyRect rect;
        KyPoint3 location, direction, up, right;  // kSetCamera
        KyFrustum frustum;
        KyRect viewport;
        // kRenderMesh: the object; kRenderBatch: the batch, and its shader.
        std::vector<const KyRenderObject*> objects;
        const KyShader* shader = nullptr;
        bool succeeded = true;
    };
    static constexpr uint32_t kGroupCount = 16;

    RecordingRenderer();
    ~RecordingRenderer() override;

    const std::vector<Record>& GetLog() const { return m_log; }
    // Off: calls are no longer logged (failures still apply).
    void SetRecording(bool on) { m_recording = on; }
    void ClearLog() { m_log.clear(); }
    // The records of one kind, in order.
    std::vector<Record> Find(Call call) const;
    // The next `times` calls of that device half fail (begin, end and display
    // of frames, begin and end of groups).
    void FailNext(Call call, uint32_t times = 1);
    // Numbered groups of no buffers: 0 is the default group.
    KyRenderTargetGroup* GetGroup(uint32_t index);
    int32_t GroupNumber(const KyRenderTargetGroup* group) const;
    // The names of the objects drawn, one by one or in batches, in order.
    std::vector<std::string> DrawnNames() const;
    // Called by recording shaders: logs the batch. Subclasses that drive a
    // device draw it there too.
    virtual void RenderBatch(const KyShader* shader, KyRenderObject* const* objects, uint32_t count);
    RecordingShader* GetShader() const { return m_spShader; }
    RecordingMaterial* GetMaterial() const { return m_spMaterial; }
    // The next `times` PrecacheShader calls answer false.
    void FailPrecache(uint32_t times) { m_precacheFailures += times; }
    uint32_t GetFirstLockCount() const { return m_firstLocks; }
    uint32_t GetLastUnlockCount() const { return m_lastUnlocks; }

    // ---- The renderer's device operations.
    const char* GetDriverInfo() const override { return "recording renderer"; }
    uint32_t GetFlags() const override { return flags; }
    uint32_t GetRendererID() const override { return kRendererID; }
    void SetDepthClear(float depth) override { m_depthClear = depth; }
    float GetDepthClear() const override { return m_depthClear; }
    void SetBackgroundColor(const KyColorA& color) override { m_background = color; }
    void SetBackgroundColor(const KyColor& color) override { m_background = {color.r, color.g, color.b, 1.0f}; }
    void GetBackgroundColor(KyColorA& color) const override { color = m_background; }
    void SetStencilClear(uint32_t stencil) override { m_stencilClear = stencil; }
    uint32_t GetStencilClear() const override { return m_stencilClear; }
    // A stand-in handle, or a real group whose buffers this renderer made.
    bool ValidateRenderTargetGroup(KyRenderTargetGroup* group) override;
    // Of one size.
    bool IsDepthBufferCompatible(Ky2DBuffer* buffer, KyDepthStencilBuffer* depthBuffer) override;
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override;
    const KyRenderTargetGroup* GetCurrentRenderTargetGroup() const override { return m_current; }
    const KyRenderTargetGroup* GetLastRenderTargetGroup() const override { return m_last; }
    void SetLastRenderTargetGroup(const KyRenderTargetGroup* group) override { m_last = group; }
    KyDepthStencilBuffer* GetDefaultDepthStencilBuffer() const override { return defaultDepthStencil; }
    Ky2DBuffer* GetDefaultBackBuffer() override { return defaultBackBuffer; }
    // kTargetFormat for every request unless hasColorFormat is off.
    const KyPixelFormat* FindClosestPixelFormat(const KyTexture::FormatRequest&) const override {
        return hasColorFormat ? &kTargetFormat : nullptr;
    }
    // kDepthFormat unless hasDepthFormat is off.
    const KyPixelFormat* FindClosestDepthStencilFormat(const KyPixelFormat*, uint32_t, uint32_t) const override {
        return hasDepthFormat ? &kDepthFormat : nullptr;
    }
    uint32_t GetMaxBuffersPerRenderTargetGroup() const override { return maxBuffers; }
    bool GetIndependentBufferBitDepths() const override { return false; }
    void RestoreDefaultRenderTargetGroup() override {}
    bool PrecacheTexture(KyTexture*) override { return false; }
    bool SetMipmapSkipLevel(uint16_t levels) override {
        m_skipLevels = levels;
        return true;
    }
    uint16_t GetMipmapSkipLevel() const override { return m_skipLevels; }
    bool ReleasePropertyRendererData(KyProperty* property) override;
    bool ReleaseEffectRendererData(KyDynamicEffect* effect) override;
    bool ReleaseTextureRendererData(KyTexture* texture) override;
    bool ReleaseAllTextureRendererData() override;
    KyPixelData* TakeScreenShot(const KyPixelRect*, const KyRenderTargetGroup*) override { return nullptr; }
    bool FastCopy(const Ky2DBuffer*, Ky2DBuffer*, const KyPixelRect*, uint32_t, uint32_t) override { return false; }
    bool Copy(const Ky2DBuffer*, Ky2DBuffer*, const KyPixelRect*, const KyPixelRect*, uint32_t) override {
        return false;
    }
    bool GetCullModeSwap() const override { return m_cullSwap; }
    bool SetCullModeSwap(bool swap) override {
        m_cullSwap = swap;
        return true;
    }
    float GetMaxFogValue() const override { return m_maxFog; }
    void SetMaxFogValue(float value) override { m_maxFog = value; }
    void SetMaxAnisotropy(uint16_t) override {}
    // Texture creation (see TextureMaker): each answers false while
    // failTextures counts down.
    bool CreateSourceTextureRendererData(KyTexture* texture) override;
    bool CreateRenderedTextureRendererData(KyTexture* texture, uint32_t multisample) override;
    bool CreateSourceCubeMapRendererData(KyTexture* texture) override;
    bool CreateRenderedCubeMapRendererData(KyTexture* texture) override;
    bool CreateDynamicTextureRendererData(KyTexture*) override { return false; }
    void CreatePaletteRendererData(KyPalette*) override {}
    bool CreateDepthStencilRendererData(KyDepthStencilBuffer* buffer, const KyPixelFormat* format,
                                        uint32_t multisample) override;
    void* LockDynamicTexture(KyTexture*, int32_t&) override { return nullptr; }
    bool UnLockDynamicTexture(KyTexture*) override { return false; }
    KyShader* CreateFragmentShader(KyShaderDesc*) override { return nullptr; }
    bool CreateGPUProgramCache(KyMaterial*, bool autoSave, bool, bool, bool, const char* directory) override;
    KyShader* CreateShadowWriteShader(KyShaderDesc*) override { return nullptr; }
    void SetShadowWriteCulling(bool cull) override { shadowWriteCulling = cull; }
    void SetShadowWriteParameter(uint32_t value) override { shadowWriteParameter = value; }
    void ApplyDefaultMaterial(KyRenderObject* renderObject) override;
    bool PrecacheShader(KyRenderObject* renderObject) override;

    // What the last CreateGPUProgramCache was given.
    bool lastCacheAutoSave = false;
    const char* lastCacheDirectory = nullptr;
    // The materials whose program caches were made, in order.
    std::vector<const KyMaterial*> cachedMaterials;
    uint32_t releasedProperties = 0;
    uint32_t releasedEffects = 0;
    bool shadowWriteCulling = false;
    uint32_t shadowWriteParameter = 0;

    // ---- Textures and buffers.
    // The renderer's flag word (0x4 or 0x8: targets of any size).
    uint32_t flags = 0;
    uint32_t maxBuffers = 1;
    bool hasDepthFormat = true;
    bool hasColorFormat = true;
    KyDepthStencilBuffer* defaultDepthStencil = nullptr;
    Ky2DBuffer* defaultBackBuffer = nullptr;
    // The next this many texture creations fail.
    uint32_t failTextures = 0;
    uint32_t texturesMade = 0;
    // Error kinds substituted, in order.
    std::vector<uint32_t> errorKinds;
    // Where the texels of the textures come from and go: a maker that puts
    // them on a device, or null for renderer data without a device object.
    void SetTextureMaker(TextureMaker* maker) { m_pkMaker = maker; }
    // Colour buffers are in this format, depth buffers in kDepthFormat.
    static const KyPixelFormat kTargetFormat;
    static const KyPixelFormat kDepthFormat;

    static constexpr uint32_t kRendererID = 0x7E57;

protected:
    void OnFirstLock() override { ++m_firstLocks; }
    void OnLastUnlock() override { ++m_lastUnlocks; }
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
    // Records the call; answers false when a failure was injected for it.
    bool Log(Record record);
    // Answers false when a failure was injected for the call (using it up).
    // The hot halves (frames, groups, clears) take their failure with it and
    // fill a record in the log only while recording, so a renderer that
    // drives a device with the log off makes no record a call.
    bool Pass(Call call);
    // Log for a call that has nothing but its kind.
    bool LogPlain(Call call);

    std::vector<Record> m_log;
    bool m_recording = true;
    uint32_t m_failures[11] = {};
    uint32_t m_precacheFailures = 0;
    KyPointer<RecordingShader> m_spShader;
    KyPointer<RecordingMaterial> m_spMaterial;
    // The numbered groups, made when first asked for (clicks hold them).
    KyPointer<KyRenderTargetGroup> m_groups[kGroupCount];
    const KyRenderTargetGroup* m_current = nullptr;
    const KyRenderTargetGroup* m_last = nullptr;
    Record m_camera{Call::kSetCamera};
    float m_depthClear = 1.0f;
    KyColorA m_background;
    uint32_t m_stencilClear = 0;
    uint16_t m_skipLevels = 0;
    bool m_cullSwap = false;
    float m_maxFog = 1.0f;
    uint32_t m_firstLocks = 0;
    uint32_t m_lastUnlocks = 0;
    TextureMaker* m_pkMaker = nullptr;

    // The texels a source texture or cube is made from: its pixel data (read
    // from its file when needed) or its stored data; else an error kind.
    KyPointer<KyPixelData> ChooseTexels(KyTexture* texture, bool cube, uint32_t& errorKind);
    bool MakeTextureData(KyTexture* texture, bool cube);
    bool MakeRenderedData(KyTexture* texture, Ky2DBuffer* const* buffers, uint32_t faces, uint32_t multisample);
    bool TakeFailure();
};

}  // namespace kytest
