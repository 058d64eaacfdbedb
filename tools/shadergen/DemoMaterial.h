// The demo material: a small fragment material with a few fragments per
// stage, for the engine's tests, the benchmark and fv_shadergen (the
// standard material and its library of fragments are built on the same
// base). Every object it draws is described by the features set on the
// material:
//   kVertexColors  the geometry's colours modulate the result
//   kBaseMap       a base texture is sampled through the first UV set
//   kTint          the material's diffuse colour modulates the result
// Its vertex program transforms the position (TransformPosition) and hands
// the UV set and colour through; its pixel program samples the base map
// (SampleTexture) and multiplies colours (MultiplyColors, once per
// modulation), starting from a white literal.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyFragmentMaterial.h"
#include "tools/shadergen/RecordingFragmentShader.h"

namespace shadergen {

class DemoMaterial : public KyFragmentMaterial {
public:
    enum Features : uint32_t {
        kVertexColors = 1,
        kBaseMap = 2,
        kTint = 4,
    };
    // A program's failure bits: 4 for the vertex program, 1 for the pixel one.
    static constexpr uint32_t kVertexMissing = 4;
    static constexpr uint32_t kPixelMissing = 1;

    explicit DemoMaterial(const char* name = "FVDemoMaterial");

    // The library every demo material draws its fragments from.
    static KyMaterialNodeLibrary* CreateLibrary();

    void SetFeatures(uint32_t features) { m_uiFeatures = features; }
    // What new shaders refuse.
    void SetRefusals(const ShaderRefusals& refusals) { m_kRefusals = refusals; }
    uint32_t GetPassGenerationCount() const { return m_uiPassGenerations; }

    bool GenerateDescriptor(const KyRenderObject* geometry, const KyPropertyState* properties,
                            const KyDynamicEffectState* effects,
                            KyMaterialDescriptor& descriptor) const override;
    // One pass: the vertex descriptor's word 0 holds kVertexColors and
    // kBaseMap, the pixel descriptor's all three.
    uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                     KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                     uint32_t& passCount) override;
    uint32_t GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram* geometry,
                                   const KyGPUProgram* pixel) override;
    KyShader* CreateShader(KyMaterialDescriptor* descriptor) override;
    bool CreateShaderDeclaration(KyShader*, KyMaterialDescriptor*,
                                 const KyFragmentMaterialPassArray&, uint32_t) override {
        return true;
    }
    bool GenerateVertexGraph(KyFragmentMaterialContext& context,
                             KyBitfieldDescriptor& descriptor) override;
    bool GeneratePixelGraph(KyFragmentMaterialContext& context,
                            KyBitfieldDescriptor& descriptor) override;

private:
    uint32_t m_uiFeatures = kVertexColors | kBaseMap | kTint;
    ShaderRefusals m_kRefusals;
    uint32_t m_uiPassGenerations = 0;
};

}  // namespace shadergen
