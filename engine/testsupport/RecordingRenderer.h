// RecordingRenderer: a test double of KyRenderer. It draws nothing; it logs
// every device half the framework calls (frames, group binds, clears,
// camera data) in order, answers with failures a test injects, and counts
// the lock hooks. Render-target groups do not exist yet as engine objects:
// the double hands out stand-in handles (GetGroup) that only it reads.
// Benchmarks derive from it to make the same calls on a device.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/render/KyRenderer.h"

namespace kytest {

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
    };
    // One call as the double saw it.
    struct Record {
        Record(Call kind = Call::kBeginFrame) : call(kind) {}  // NOLINT: a call converts to its record
        Call call;
        int32_t group = -1;       // kBeginGroup: the handle's number
        uint32_t clearMode = 0;   // kBeginGroup, kClear
        bool hasRect = false;     // kClear, kScissor, kScreenSpaceCamera
        KyRect rect;
        KyPoint3 location, direction, up, right;  // kSetCamera
        KyFrustum frustum;
        KyRect viewport;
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
    // Stand-in handles: 0 is the default group.
    KyRenderTargetGroup* GetGroup(uint32_t index);
    int32_t GroupNumber(const KyRenderTargetGroup* group) const;
    uint32_t GetFirstLockCount() const { return m_firstLocks; }
    uint32_t GetLastUnlockCount() const { return m_lastUnlocks; }

    // ---- The renderer's device operations.
    const char* GetDriverInfo() const override { return "recording renderer"; }
    uint32_t GetFlags() const override { return 0; }
    uint32_t GetRendererID() const override { return kRendererID; }
    void SetDepthClear(float depth) override { m_depthClear = depth; }
    float GetDepthClear() const override { return m_depthClear; }
    void SetBackgroundColor(const KyColorA& color) override { m_background = color; }
    void SetBackgroundColor(const KyColor& color) override { m_background = {color.r, color.g, color.b, 1.0f}; }
    void GetBackgroundColor(KyColorA& color) const override { color = m_background; }
    void SetStencilClear(uint32_t stencil) override { m_stencilClear = stencil; }
    uint32_t GetStencilClear() const override { return m_stencilClear; }
    bool ValidateRenderTargetGroup(KyRenderTargetGroup* group) override { return GroupNumber(group) >= 0; }
    bool IsDepthBufferCompatible(Ky2DBuffer*, KyDepthStencilBuffer*) override { return false; }
    KyRenderTargetGroup* GetDefaultRenderTargetGroup() const override;
    const KyRenderTargetGroup* GetCurrentRenderTargetGroup() const override { return m_current; }
    const KyRenderTargetGroup* GetLastRenderTargetGroup() const override { return m_last; }
    void SetLastRenderTargetGroup(const KyRenderTargetGroup* group) override { m_last = group; }
    KyDepthStencilBuffer* GetDefaultDepthStencilBuffer() const override { return nullptr; }
    Ky2DBuffer* GetDefaultBackBuffer() override { return nullptr; }
    const KyPixelFormat* FindClosestDepthStencilFormat(const KyPixelFormat*, uint32_t, uint32_t) const override {
        return nullptr;
    }
    uint32_t GetMaxBuffersPerRenderTargetGroup() const override { return 1; }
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
    bool ReleaseTextureRendererData(KyTexture*) override { return true; }
    bool ReleaseAllTextureRendererData() override { return true; }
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
    bool CreateSourceTextureRendererData(KyTexture*) override { return false; }
    bool CreateRenderedTextureRendererData(KyTexture*) override { return false; }
    bool CreateSourceCubeMapRendererData(KyTexture*) override { return false; }
    bool CreateRenderedCubeMapRendererData(KyTexture*) override { return false; }
    bool CreateDynamicTextureRendererData(KyTexture*) override { return false; }
    void CreatePaletteRendererData(KyPalette*) override {}
    bool CreateDepthStencilRendererData(KyDepthStencilBuffer*) override { return false; }
    void* LockDynamicTexture(KyTexture*, int32_t&) override { return nullptr; }
    bool UnLockDynamicTexture(KyTexture*) override { return false; }
    KyShader* CreateFragmentShader(KyShaderDesc*) override { return nullptr; }
    bool CreateGPUProgramCache(KyMaterial*, bool autoSave, bool, bool, bool, const char* directory) override;
    KyShader* CreateShadowWriteShader(KyShaderDesc*) override { return nullptr; }
    void SetShadowWriteCulling(bool) override {}

    // What the last CreateGPUProgramCache was given.
    bool lastCacheAutoSave = false;
    const char* lastCacheDirectory = nullptr;
    uint32_t releasedProperties = 0;
    uint32_t releasedEffects = 0;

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

    std::vector<Record> m_log;
    bool m_recording = true;
    uint32_t m_failures[10] = {};
    // Stand-in handles are addresses inside this array.
    char m_groups[kGroupCount] = {};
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
};

}  // namespace kytest
