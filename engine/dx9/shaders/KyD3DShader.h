// KyD3DShader: the Direct3D 9 base of every shader the renderer draws
// with. A shader owns an ordered list of render passes; each pass carries
// its render-state group, texture stages, a vertex and a pixel program and
// a constant map for each. RenderMeshes draws each visible object once per
// pass and submesh, calling the shader's steps in a fixed order (pre-
// process, object pipeline, per pass: pass state, transforms, per submesh:
// programs and constants, the register flush, streams, the draw, after the
// draw; then the end of the pass, the next pass; post-process), so that
// subclasses can change any step. KyD3DShaderInterface binds a shader to
// the renderer's device.
//
// Drawing runs on the device thread. Passes come from a locked pool (shaders
// may load elsewhere).
#pragma once

#include <cstdint>

#include "engine/dx9/programs/KyD3DShaderProgram.h"
#include "engine/dx9/shaders/KyD3DRenderStateGroup.h"
#include "engine/dx9/shaders/KyD3DShaderConstantMap.h"
#include "engine/dx9/shaders/KyDX9MeshMaterialBinding.h"
#include "engine/main/containers/KyTArray.h"
#include "engine/main/math/KyMath.h"
#include "engine/main/shaders/KyShader.h"
#include "platform/gpu/D3D9.h"

class KyDX9Renderer;
class KyDX9RenderState;
class KyDynamicEffectState;
class KyMesh;
class KyPropertyState;
class KyRenderObject;

// What every step of a draw sees.
struct KyShaderCallContext {
    KyRenderObject* m_pkObject = nullptr;
    KyMesh* m_pkMesh = nullptr;                        // the object's mesh (the object itself for meshes)
    KyDynamicEffectState* m_pkEffects = nullptr;
    KyPropertyState* m_pkProperties = nullptr;
    KyTransform m_kWorld;                              // a copy of the object's world transform
    KyDX9MeshMaterialBinding* m_pkBinding = nullptr;
    uint32_t m_uiPass = 0;                             // 0 .. passes - 1; part of the attribute cache keys
    uint32_t m_uiSubmesh = 0;
    uint32_t m_uiFlags = 7;                            // bits 1, 2, 4: the constant lists to update
    gpu::D3DPRIMITIVETYPE m_ePrimitiveType = gpu::D3DPT_TRIANGLELIST;
    uint32_t m_uiRegionStart = 0;                      // the current submesh's region
    uint32_t m_uiRegionCount = 0;
};

class KyD3DRenderPass : public KySharedObject {
public:
    KyD3DRenderPass();
    ~KyD3DRenderPass() override;
    // A pooled pass is cleared and goes back to its pool.
    void DeleteThis() override;

    // The pixel program and its map, then the vertex program and its map
    // (or the binding's declaration without one), and the stages'
    // coordinate indexes.
    virtual uint32_t SetupShaderPrograms(KyShaderCallContext& context);
    // The render-state group, the stages up to the first empty one, the
    // stages after them disabled.
    virtual uint32_t ApplyPass(KyShaderCallContext& context);
    virtual uint32_t RestorePass(KyShaderCallContext& context);

    // ---- Stages: false at or past the device's sampler count.
    bool SetStage(uint32_t index, KyD3DTextureStage* stage);
    KyD3DTextureStage* GetStage(uint32_t index) const;
    uint32_t GetStagesSet() const { return m_uiStagesSet; }
    // Stages after the applied ones off: no texture, colour and alpha
    // operations disabled, no transform; samplers past the blend stages no
    // texture.
    static void DisableStagesFrom(uint32_t first);

    KyD3DRenderStateGroup* GetRenderStateGroup() const { return m_pkGroup; }
    // The group, made from its pool when missing; null when it cannot be.
    KyD3DRenderStateGroup* GetOrCreateRenderStateGroup();
    KyD3DPixelShader* GetPixelShader() const { return m_spPixel; }
    void SetPixelShader(KyD3DPixelShader* program) { m_spPixel = program; }
    KyD3DVertexShader* GetVertexShader() const { return m_spVertex; }
    void SetVertexShader(KyD3DVertexShader* program) { m_spVertex = program; }
    KyD3DShaderConstantMap* GetPixelConstantMap() const { return m_spPixelMap; }
    void SetPixelConstantMap(KyD3DShaderConstantMap* map) { m_spPixelMap = map; }
    KyD3DShaderConstantMap* GetVertexConstantMap() const { return m_spVertexMap; }
    void SetVertexConstantMap(KyD3DShaderConstantMap* map) { m_spVertexMap = map; }

    bool IsPooled() const { return m_bPooled; }
    void SetPooled(bool pooled) { m_bPooled = pooled; }
    // From the pool (reference count 0); null when it cannot grow.
    static KyD3DRenderPass* Acquire();

private:
    void Clear();

    uint32_t m_uiStageCount = 0;
    uint32_t m_uiStagesSet = 0;
    uint32_t m_uiStagesWithTexture = 0;
    KyTArray<KyPointer<KyD3DTextureStage>> m_kStages{8, 4};
    KyD3DRenderStateGroup* m_pkGroup = nullptr;
    KyPointer<KyD3DShaderConstantMap> m_spPixelMap;
    KyPointer<KyD3DPixelShader> m_spPixel;
    KyPointer<KyD3DShaderConstantMap> m_spVertexMap;
    KyPointer<KyD3DVertexShader> m_spVertex;
    bool m_bPooled = false;
};

class KyD3DShaderInterface : public KyShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    ~KyD3DShaderInterface() override;

    // True when a Direct3D 9 renderer exists.
    bool Initialize() override;
    // The binding a material instance keeps is counted by its holders.
    void AddObjectReference(void* shaderData) override;
    void ReleaseObjectReference(void* shaderData) override;

    // Takes the renderer's device (one reference) and render state; null
    // lets them go.
    void SetRenderer(KyDX9Renderer* renderer);
    KyDX9Renderer* GetRenderer() const { return m_pkRenderer; }

    // ---- What the renderer calls around a device reset.
    virtual void OnDeviceLost() {}
    virtual void OnDeviceReset() {}
    virtual void ReleaseDeviceObjects() {}
    virtual bool RecreateDeviceObjects() { return false; }
    virtual bool VertexProgramInAllPasses() const { return false; }
    virtual bool VertexProgramInAnyPass() const { return false; }
    virtual bool PixelProgramInAllPasses() const { return false; }
    virtual bool PixelProgramInAnyPass() const { return false; }

    // The binding of the shader system.
    static void BindShaderSystem(KyDX9Renderer* renderer);
    static void UnbindShaderSystem();

protected:
    gpu::Ref<gpu::IDirect3DDevice9> m_spDevice;
    KyDX9Renderer* m_pkRenderer = nullptr;
    KyDX9RenderState* m_pkRenderState = nullptr;
    bool m_bInitializedFlag = false;
};

class KyD3DShader : public KyD3DShaderInterface {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    KyD3DShader();
    ~KyD3DShader() override;

    bool IsInitialized() const override { return m_bInitializedFlag; }
    bool Initialize() override;
    // The object's "__ZUR_SCMData", the mesh-material binding (kept as the
    // instance's shader data); false without an object or a binding.
    bool PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) override;
    bool SetUsesRenderState(bool uses) override {
        m_bUsesRenderState = uses;
        return true;
    }
    void RenderMeshes(KyRenderObject* const* objects, uint32_t count) override;

    // ---- The steps, in the order RenderMeshes calls them.
    virtual int32_t PreProcessPipeline(KyShaderCallContext& context);
    virtual int32_t UpdateObjectPipeline(KyShaderCallContext& context) { return 0; }
    virtual uint32_t FirstPass();
    virtual int32_t ApplyPassState(KyShaderCallContext& context);
    virtual int32_t SetupObjectTransforms(KyShaderCallContext& context);
    virtual int32_t SetupShaderPrograms(KyShaderCallContext& context);
    virtual int32_t PreRenderSubmesh(KyShaderCallContext& context);
    virtual int32_t PostRenderSubmesh(KyShaderCallContext& context);
    virtual int32_t EndPass(KyShaderCallContext& context) { return 0; }
    virtual uint32_t NextPass();
    virtual int32_t PostProcessPipeline(KyShaderCallContext& context);

    void ReleaseDeviceObjects() override;
    bool RecreateDeviceObjects() override;
    bool VertexProgramInAllPasses() const override;
    bool VertexProgramInAnyPass() const override;
    bool PixelProgramInAllPasses() const override;
    bool PixelProgramInAnyPass() const override;
    void RemoveAllPasses();

    // ---- Passes and shader-wide state (for subclasses and shader builders).
    // False when the pass cannot be stored.
    bool AddPass(KyD3DRenderPass* pass);
    uint32_t GetPassCount() const { return m_uiPassCount; }
    KyD3DRenderPass* GetPass(uint32_t index) const;
    uint32_t GetCurrentPassIndex() const { return m_uiCurrentPass; }
    void SetConvertBlendIndices(bool convert) { m_bConvertBlendIndices = convert; }
    void SetRenderStateGroup(KyD3DRenderStateGroup* group);
    KyD3DRenderStateGroup* GetRenderStateGroup() const { return m_pkGroup; }
    // The mesh an object draws: the object itself when it is a mesh. A shader
    // that draws other objects (tools' boxes) answers its own.
    virtual KyMesh* GetRenderMesh(KyRenderObject* object, KyTransform& world);
    // The binding of an object whose material instance holds none (drawn by
    // a shader that was not its material's choice); null skips it.
    virtual KyDX9MeshMaterialBinding* GetFallbackBinding(KyRenderObject* object, KyMesh* mesh) { return nullptr; }

protected:
    // Builds the object's attribute cache from the maps' attribute entries.
    void BuildAttributeCache(KyRenderObject* object);

    bool m_bUsesRenderState = false;
    bool m_bUsesEffects = false;
    bool m_bConvertBlendIndices = false;
    KyD3DRenderStateGroup* m_pkGroup = nullptr;
    KyPointer<KyD3DShaderConstantMap> m_spPixelMap;
    KyPointer<KyD3DShaderConstantMap> m_spVertexMap;
    uint32_t m_uiCurrentPass = 0;
    uint32_t m_uiPassCount = 0;
    KyPointer<KyD3DRenderPass> m_spCurrentPass;
    KyTArray<KyPointer<KyD3DRenderPass>> m_kPasses{2, 2};
};
