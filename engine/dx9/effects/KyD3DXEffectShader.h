// KyD3DXEffectShader: the renderer shader made from one effect technique.
// The draw loop of the Direct3D shader base calls its steps per mesh; it
// answers them with the effect's technique, Begin, BeginPass,
// CommitChanges, EndPass and End, and binds the technique's parameters
// before each pass. What the effect sets goes through the renderer's state
// cache (the effect state manager).
//
// The technique makes the shader and holds it, but shader caches may hold
// it longer: a technique going away detaches its shader, which then draws
// nothing and answers every pass query false. Render thread.
#pragma once

#include <cstdint>

#include "engine/dx9/shaders/KyD3DShader.h"
#include "platform/gpu/D3DXEffect.h"

class KyD3DXEffectTechnique;

class KyD3DXEffectShader : public KyD3DShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    KyD3DXEffectShader() = default;
    ~KyD3DXEffectShader() override;

    void SetTechnique(KyD3DXEffectTechnique* technique) { m_pkTechnique = technique; }
    KyD3DXEffectTechnique* GetTechnique() const { return m_pkTechnique; }
    // The technique is going away: forget it and its effect.
    void DetachTechnique();
    // Registers a bone takes (3 or 4), and whether the palette is of bone
    // matrices rather than skin bone matrices.
    void SetBoneRegisters(uint32_t registers, bool boneMatrices) {
        m_uiBoneRegisters = registers;
        m_bBoneMatrices = boneMatrices;
    }
    uint32_t GetBoneRegisters() const { return m_uiBoneRegisters; }
    bool GetBoneMatrices() const { return m_bBoneMatrices; }
    bool GetUsesRenderState() const { return m_bUsesRenderState; }
    void SetUsesEngineLightState(bool uses) { m_bUsesEffects = uses; }
    bool GetUsesEngineLightState() const { return m_bUsesEffects; }
    bool GetConvertBlendIndices() const { return m_bConvertBlendIndices; }
    gpu::ID3DXEffect* GetEffect() const { return m_pkEffect; }

    bool Initialize() override;
    // Takes the technique's effect (one reference) and handle; without an
    // effect the shader stays unlinked.
    void RelinkEffectData();
    // Gives the effect reference back; the shader re-links before it draws.
    void ReleaseEffectData();

    // Passed on to the effect factory with the renderer's reset count, so
    // each loss and reset reaches every effect once.
    void OnDeviceLost() override;
    void OnDeviceReset() override;

    // A technique that reads time gives the object a time controller.
    bool PrepareGeometry(KyRenderObject* object, KyMaterialInstance* instance) override;
    int32_t PreProcessPipeline(KyShaderCallContext& context) override;
    int32_t UpdateObjectPipeline(KyShaderCallContext&) override { return 0; }
    // Begin; a failed Begin draws no pass and calls no End.
    uint32_t FirstPass() override;
    int32_t ApplyPassState(KyShaderCallContext&) override { return 0; }
    int32_t SetupObjectTransforms(KyShaderCallContext& context) override;
    int32_t SetupShaderPrograms(KyShaderCallContext& context) override;
    int32_t PostRenderSubmesh(KyShaderCallContext& context) override;
    int32_t EndPass(KyShaderCallContext&) override { return 0; }
    // The passes left; End after the last.
    uint32_t NextPass() override;

    bool VertexProgramInAllPasses() const override;
    bool VertexProgramInAnyPass() const override;
    bool PixelProgramInAllPasses() const override;
    bool PixelProgramInAnyPass() const override;

private:
    bool CurrentPassHasVertexShader() const;
    const char* NameText() const;
    void DropEffect();
    // Without a table of its own the technique's shader adapts the streams
    // to what its vertex programs read.
    void BuildAdapterTableFromPasses();
    // The engine's input register and data type of a Direct3D usage; false
    // for usages the engine does not feed.
    static bool EngineInput(uint32_t usage, uint32_t index, int32_t& engineRegister, uint32_t& dataType);

    KyD3DXEffectTechnique* m_pkTechnique = nullptr;  // not held: the technique holds the shader
    gpu::D3DXHANDLE m_hTechnique = nullptr;
    gpu::ID3DXEffect* m_pkEffect = nullptr;  // one reference held while linked
    uint32_t m_uiBoneRegisters = 0;
    bool m_bBoneMatrices = false;
};
