// KyShader: the base every renderer shader derives from, as the framework
// sees it: a name and implementation number, the shader's description
// records, its semantic adapter table and its initialised state. A renderer's
// shaders decide what drawing with them means.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "engine/main/shaders/KyShaderDescEntry.h"
#include "tov/Strings/InternedString.h"

class KyGPUProgram;
class KyMaterialInstance;
class KyRenderObject;
class KyShaderConstantMap;
class KyShaderDeclaration;
class KyMaterialDescriptor;

class KyShader : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    // Vertex inputs a table is built from at most.
    static constexpr uint32_t kMaxInputs = 15;

    // What a shader instance was made for; renderers derive their own.
    class KyShaderInstanceDescriptor {
    public:
        static const KyRTTI ms_RTTI;
        TOV_DECLARE_ALLOCATION
        virtual ~KyShaderInstanceDescriptor() = default;
        virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    };

    KyShader() = default;
    ~KyShader() override = default;

    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
    virtual bool IsInitialized() const { return m_bInitialized; }
    virtual bool Initialize() {
        m_bInitialized = true;
        return true;
    }
    // Sets a render object up to draw with this shader once a material chose
    // it; false (the base) refuses, and the material's choice is dropped.
    virtual bool PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) { return false; }
    // The data a shader keeps per object (a material instance's shader data)
    // gained a holder, or lost one; nothing in the base.
    virtual void AddObjectReference(void* shaderData) {}
    virtual void ReleaseObjectReference(void* shaderData) {}
    // Draws a batch of objects that share this shader.
    virtual void RenderMeshes(KyRenderObject* const* objects, uint32_t count) {}

    // ---- Configuration by a fragment material, which builds a shader pass
    // by pass. A shader that is not configurable (the base) refuses every
    // call: false or null.
    // Whether the shader takes passes and GPU programs.
    virtual bool IsConfigurable() const { return false; }
    // A new pass at the end; its index in `passIndex`.
    virtual bool AppendPass(uint32_t& passIndex) { return false; }
    // The pass's own alpha blending; the factors are alpha-property blend
    // codes, and a kept factor is the one in force when drawing.
    virtual bool SetPassAlphaBlend(uint32_t pass, bool enable, bool keepSource, uint32_t sourceBlend,
                                   bool keepDestination, uint32_t destinationBlend) {
        return false;
    }
    // Whether drawing applies the object's property state (the fragment
    // material hands over the first pass's shader option).
    virtual bool SetUsesRenderState(bool uses) { return false; }
    // The program becomes the pass's program of its type, which is written
    // to `programType`.
    virtual bool SetPassProgram(uint32_t pass, KyGPUProgram* program, uint32_t& programType) { return false; }
    // The constant map of the pass's program of that type, made on first
    // request; null when there is none.
    virtual KyShaderConstantMap* GetPassConstantMap(uint32_t pass, uint32_t programType) { return nullptr; }
    // A texture stage of the pass for a sampler uniform: the map it samples
    // (a texturing-property map, a texture effect, a shadow map), the
    // variable the program names it by and the map's index. `samplerIndex`
    // comes in as -1 and leaves as the stage's number.
    virtual bool AssignTextureSampler(uint32_t pass, int32_t& samplerIndex, const KyFixedString& mapName,
                                      const KyFixedString& variableName, uint32_t mapIndex) {
        return false;
    }
    // What the shader was made for (a fragment shader's holds its material
    // descriptor); null in the base.
    virtual KyShaderInstanceDescriptor* GetInstanceDescriptor() const { return nullptr; }

    const KyFixedString& GetName() const { return m_kName; }
    void SetName(const KyFixedString& name) { m_kName = name; }
    uint32_t GetImplementation() const { return m_uiImplementation; }
    void SetImplementation(uint32_t implementation) { m_uiImplementation = implementation; }
    bool GetBestImplementation() const { return m_bBestImplementation; }
    void SetBestImplementation(bool best) { m_bBestImplementation = best; }

    KySemanticAdapterTable& GetSemanticAdapterTable() { return m_kAdapterTable; }
    const KySemanticAdapterTable& GetSemanticAdapterTable() const { return m_kAdapterTable; }
    // The table from the declaration's inputs (at most 15), or POSITION 0 as
    // three floats without a declaration.
    // With bindPose (a shader that skins on the device) positions, normals,
    // binormals and tangents come from the mesh's bind-pose streams.
    bool CreateSemanticAdapterTable(const KyShaderDeclaration* declaration, bool bindPose = false);

private:
    KyFixedString m_kName;
    uint32_t m_uiImplementation = 0;
    KySemanticAdapterTable m_kAdapterTable;
    bool m_bInitialized = false;
    bool m_bBestImplementation = false;
};

// The instance descriptor of a fragment shader: the material descriptor the
// shader was made for, counted.
class KyFragmentShaderInstanceDescriptor : public KyShader::KyShaderInstanceDescriptor {
public:
    static const KyRTTI ms_RTTI;
    explicit KyFragmentShaderInstanceDescriptor(KyMaterialDescriptor* descriptor);
    ~KyFragmentShaderInstanceDescriptor() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    KyMaterialDescriptor* GetDescriptor() const { return m_spDescriptor; }

private:
    KyPointer<KyMaterialDescriptor> m_spDescriptor;
};
