// KyDX9FragmentShader: the shader fragment materials configure. It starts
// empty; the material appends passes, sets their blending and programs,
// fills the programs' constant maps and assigns texture samplers, each
// sampler becoming a texture stage that finds its texture on every drawn
// object (a texturing-property map, a texture effect, a shadow map).
// KyDX9ShadowWriteShader draws shadow maps and only adds a cull-mode rule.
//
// Configuration runs where the material builds its shaders (the pass and
// stage pools are locked); drawing on the device thread.
#pragma once

#include <cstdint>

#include "engine/dx9/shaders/KyD3DShader.h"

class KyShaderDesc;
class KyTextureEffect;

class KyDX9FragmentShader : public KyD3DShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // Object-texture selector bits of a stage.
    static constexpr uint32_t kSelectorUVFromMap = 0x10000000;
    // Shader-map type kinds (high byte).
    enum ShaderMapKind : uint32_t {
        kEnvironmentMap = 8,
        kProjectedShadow = 9,
        kProjectedLight = 10,
        kFogMap = 11,
        kPointShadowMap = 12,
        kDirectionalShadowMap = 13,
        kSpotShadowMap = 14,
        kShadowTechniqueMap = 15,
    };

    // The material descriptor the shader is built for (what the material
    // compares objects against) and the shader description, both counted;
    // either may be null.
    KyDX9FragmentShader(KyMaterialDescriptor* descriptor, KyShaderDesc* description);
    ~KyDX9FragmentShader() override;

    bool IsConfigurable() const override { return true; }
    bool AppendPass(uint32_t& passIndex) override;
    bool SetPassAlphaBlend(uint32_t pass, bool enable, bool keepSource, uint32_t sourceBlend, bool keepDestination,
                           uint32_t destinationBlend) override;
    bool SetPassProgram(uint32_t pass, KyGPUProgram* program, uint32_t& programType) override;
    // Made on first request; the same map afterwards.
    KyShaderConstantMap* GetPassConstantMap(uint32_t pass, uint32_t programType) override;
    // A stage for the sampler: its source by the map's name ("Base" ...
    // "Shader" of the texturing property, the texture effects' type names)
    // and index.
    bool AssignTextureSampler(uint32_t pass, int32_t& samplerIndex, const KyFixedString& mapName,
                              const KyFixedString& variableName, uint32_t mapIndex) override;
    KyShaderInstanceDescriptor* GetInstanceDescriptor() const override {
        return const_cast<KyFragmentShaderInstanceDescriptor*>(&m_kDescriptor);
    }
    // Resolves every stage's texture for the object.
    int32_t UpdateObjectPipeline(KyShaderCallContext& context) override;
    bool EnsureInitialized() { return IsInitialized() || Initialize(); }

    // A stage's generated coordinates for a texture effect of the five
    // coordinate-generation types.
    static void SetupTextureEffectCoordinates(const KyTextureEffect* effect, KyD3DTextureStage* stage, bool save,
                                              KyDX9Renderer* renderer);

private:
    KyFragmentShaderInstanceDescriptor m_kDescriptor;
    KyPointer<KySharedObject> m_spDescription;
};

class KyDX9ShadowWriteShader : public KyDX9FragmentShader {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }
    KyDX9ShadowWriteShader(KyMaterialDescriptor* descriptor, KyShaderDesc* description)
        : KyDX9FragmentShader(descriptor, description) {}
    // With the renderer's shadow-write culling on, the cull mode follows the
    // stencil property's draw mode and the cull swap.
    int32_t PreProcessPipeline(KyShaderCallContext& context) override;
};
