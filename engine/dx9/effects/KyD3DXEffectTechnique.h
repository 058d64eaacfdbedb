// Effect techniques and technique sets. Every technique of an effect file
// is one implementation of a named shader; the techniques of one file that
// implement the same shader form a set indexed by implementation number.
// A request for a shader picks a technique of the set, validates it on the
// device and makes (once) the effect shader that draws with it. Main
// thread (effects load where the renderer draws).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/dx9/effects/KyD3DXEffectTechniqueDesc.h"
#include "engine/main/object/KySharedObject.h"
#include "engine/main/shaders/KySemanticAdapterTable.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "platform/gpu/D3DXEffect.h"
#include "tov/Strings/InternedString.h"

class KyD3DXEffectAttributeList;
class KyD3DXEffectFile;
class KyD3DXEffectParameter;
class KyD3DXEffectShader;
class KyDX9Renderer;

class KyD3DXEffectTechnique : public KySharedObject {
public:
    // Requirement ranges of the implementation description.
    static constexpr uint32_t kVertexRange = 0;
    static constexpr uint32_t kPixelRange = 2;
    static constexpr uint32_t kUserRange = 5;

    KyD3DXEffectTechnique() = default;
    ~KyD3DXEffectTechnique() override;

    void InitFromDesc(const KyD3DXEffectTechniqueDesc& desc);
    // The file the technique came from (it owns the technique's set); its
    // shader asks it to make the effect again after a device change.
    void SetFile(KyD3DXEffectFile* file) { m_pkFile = file; }
    KyD3DXEffectFile* GetFile() const { return m_pkFile; }
    // Adds the parameter at the front of the list (the file owns it); a
    // time parameter makes the technique's shader keep a time controller.
    void AttachParameter(KyD3DXEffectParameter* parameter);
    // The file is going with the parameters it owns.
    void DetachParameters() { m_kParameters.clear(); }
    uint32_t GetParameterCount() const { return static_cast<uint32_t>(m_kParameters.size()); }
    KyD3DXEffectParameter* GetParameterAt(uint32_t index) const {
        return index < m_kParameters.size() ? m_kParameters[index] : nullptr;
    }

    // Looks the technique up in the file's (new) effect and reads which
    // passes have programs. The effect is the file's; the technique keeps
    // it, unreferenced, until ReleaseHandle.
    void BindHandle(gpu::ID3DXEffect* effect);
    // The file lets its effect go: the handle is forgotten and the shader
    // drops its effect data.
    void ReleaseHandle();
    gpu::D3DXHANDLE GetHandle() const { return m_hTechnique; }
    gpu::ID3DXEffect* GetEffect() const { return m_pkEffect; }

    // The shader drawing with this technique, made on the first request
    // that validates; null without a handle or when the device cannot run
    // the technique (a later request validates again).
    KyD3DXEffectShader* GetShader(KyDX9Renderer* renderer);
    KyD3DXEffectShader* GetMadeShader() const { return m_spShader; }
    // Lets the shader go (a cache may still hold it); whether there was one.
    bool ReleaseShader();

    bool PassHasVertexShader(uint32_t pass) const;
    bool PassHasPixelShader(uint32_t pass) const;
    bool AllPassesHaveVertexShader() const { return AllSet(m_kVertexPasses); }
    bool AnyPassHasVertexShader() const { return AnySet(m_kVertexPasses); }
    bool AllPassesHavePixelShader() const { return AllSet(m_kPixelPasses); }
    bool AnyPassHasPixelShader() const { return AnySet(m_kPixelPasses); }

    const KyFixedString& GetName() const { return m_kName; }
    uint32_t GetImplementation() const { return m_uiImplementation; }
    bool UsesTime() const { return m_bUsesTime; }
    bool UsesEngineRenderState() const { return m_bUsesEngineRenderState; }
    bool UsesEngineLightState() const { return m_bUsesEngineLightState; }
    bool BlendIndicesAsD3DColor() const { return m_bBlendIndicesAsD3DColor; }
    uint32_t GetBonesPerPartition() const { return m_uiBonesPerPartition; }
    uint32_t GetNbtMethod() const { return m_uiNbtMethod; }
    KyShaderRequirementDesc* GetImplementationDesc() const { return m_spImplementationDesc; }
    bool HasSemanticAdapterTable() const { return m_bHasAdapterTable; }
    const KySemanticAdapterTable& GetSemanticAdapterTable() const { return m_kAdapterTable; }

private:
    static bool AllSet(const std::vector<uint8_t>& passes);
    static bool AnySet(const std::vector<uint8_t>& passes);

    KyFixedString m_kName;
    uint32_t m_uiImplementation = 0;
    KyD3DXEffectFile* m_pkFile = nullptr;
    gpu::D3DXHANDLE m_hTechnique = nullptr;
    gpu::ID3DXEffect* m_pkEffect = nullptr;
    KyPointer<KyD3DXEffectShader> m_spShader;
    std::vector<KyD3DXEffectParameter*> m_kParameters;
    // One byte a pass; they grow to the largest pass count seen and never
    // shrink.
    std::vector<uint8_t> m_kVertexPasses;
    std::vector<uint8_t> m_kPixelPasses;
    bool m_bUsesTime = false;
    bool m_bUsesEngineRenderState = false;
    bool m_bUsesEngineLightState = false;
    bool m_bBlendIndicesAsD3DColor = false;
    bool m_bSoftwareVertexProcessingRequired = false;
    bool m_bSoftwareVertexProcessingFallback = false;
    uint32_t m_uiBonesPerPartition = 0;
    uint32_t m_uiNbtMethod = 0;
    KyPointer<KyShaderRequirementDesc> m_spImplementationDesc;
    bool m_bHasAdapterTable = false;
    KySemanticAdapterTable m_kAdapterTable;
};

class KyD3DXEffectTechniqueSet : public KySharedObject {
public:
    KyD3DXEffectTechniqueSet() = default;
    ~KyD3DXEffectTechniqueSet() override;

    void SetName(const KyFixedString& name) { m_kName = name; }
    const KyFixedString& GetName() const { return m_kName; }
    // Into the slot of its implementation number; a technique already
    // there is replaced.
    void AddTechnique(KyD3DXEffectTechnique* technique);
    // The slots: the highest implementation plus one, and the filled ones.
    uint32_t GetSize() const { return static_cast<uint32_t>(m_kTechniques.size()); }
    uint32_t GetTechniqueCount() const;
    KyD3DXEffectTechnique* GetTechnique(uint32_t implementation) const {
        return implementation < m_kTechniques.size() ? m_kTechniques[implementation].Get() : nullptr;
    }

    // The shader of that implementation (null when it cannot run, with no
    // fall-back); an implementation the set does not hold asks for the best.
    KyD3DXEffectShader* GetShader(KyDX9Renderer* renderer, uint32_t implementation);
    // The first implementation, in ascending order, that runs; once found it
    // stays the best for the set's life.
    KyD3DXEffectShader* GetBestShader(KyDX9Renderer* renderer);
    KyD3DXEffectTechnique* GetBestTechnique() const { return m_pkBest; }
    void ReleaseHandles();
    // The shader's description for the library's summary, built on the
    // first request: the file's attributes and every implementation's
    // requirements. Null when memory is out.
    KyShaderDesc* GetShaderDesc(const KyD3DXEffectAttributeList& attributes);

private:
    KyFixedString m_kName;
    std::vector<KyPointer<KyD3DXEffectTechnique>> m_kTechniques;
    KyD3DXEffectTechnique* m_pkBest = nullptr;  // one of the held techniques
    KyPointer<KyShaderDesc> m_spShaderDesc;
};
