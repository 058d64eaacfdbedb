// KyVSMBlurMaterial: what the variance technique's two screen-filling blur
// passes draw with. Its vertex program places the quad (rigid or skinned)
// and hands its texture coordinate on, through the base map's texture
// transform when it has one; its pixel program is one blur sampler of the
// blur fragment library over the quad's base map: horizontal when the
// quad's texturing property has apply mode 0, vertical for any other mode,
// with the kernel size of the registered variance technique.
//
// Descriptor words (class "KyVSMBlurMaterialDescriptor"):
//   0  bits 0-1 transform (0 rigid, 1 skinned), bit 9 vertical
//   1  bits 4-7 kernel size - 1
//   2  bits 8-10 the base map's coordinate set (always 0), bit 11 its
//      texture transform
//   3  bits 28-29 the active technique slot the pixel program names
// The vertex program descriptor keeps the transform in word 0 bits 0-1,
// the coordinate set in bits 28-30 and the transform flag in bit 31; the
// pixel one the direction in word 0 bit 0, the kernel in word 2 bits 28-31
// and the slot's technique id in word 3 bits 24-27.
//
// Made by the technique the first time it blurs (set-up false; the
// technique sets its program caches up itself). One thread builds graphs
// at a time, as for every fragment material.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyFragmentMaterial.h"

class KyShaderDeclaration;

class KyVSMBlurMaterial : public KyFragmentMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kMaterialName = "KyVSMBlurMaterial";
    static constexpr const char* kDescriptorName = "KyVSMBlurMaterialDescriptor";
    static constexpr const char* kVertexDescriptorName = "KyVSMBlurVertexProgramDescriptor";
    static constexpr const char* kPixelDescriptorName = "KyVSMBlurPixelProgramDescriptor";
    // The kernel a technique that is not registered stands for.
    static constexpr uint32_t kDefaultKernelSize = 4;
    // The kernel field of the precached and fallback descriptors (a size of
    // 5; no technique blurs with it, their options are never on).
    static constexpr uint32_t kPrecacheKernelField = 4;
    static constexpr uint32_t kForeignDescriptor = 8;

    // Descriptor fields: word, first bit, width.
    struct Field {
        uint32_t word, shift, width;
    };
    static constexpr Field TRANSFORM{0, 0, 2};
    static constexpr Field VERTICAL{0, 9, 1};
    static constexpr Field KERNEL{1, 4, 4};
    static constexpr Field UVSET{2, 8, 3};
    static constexpr Field TEXTRANSFORM{2, 11, 1};
    static constexpr Field TECHNIQUESLOT{3, 28, 2};
    static constexpr Field V_TRANSFORM{0, 0, 2};
    static constexpr Field V_UVSET{0, 28, 3};
    static constexpr Field V_TEXTRANSFORM{0, 31, 1};
    static constexpr Field P_VERTICAL{0, 0, 1};
    static constexpr Field P_UVSET{1, 12, 4};
    static constexpr Field P_KERNEL{2, 28, 4};
    static constexpr Field P_TECHNIQUE{3, 24, 4};
    static uint32_t GetField(const KyBitfieldDescriptor& descriptor, Field field);
    static void SetField(KyBitfieldDescriptor& descriptor, Field field, uint32_t value);

    KyVSMBlurMaterial(KyMaterialNodeLibrary* library, bool setUpCaches);
    ~KyVSMBlurMaterial() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // False without a property state; the effect state is not read.
    bool GenerateDescriptor(const KyRenderObject* geometry, const KyPropertyState* properties,
                            const KyDynamicEffectState* effects, KyMaterialDescriptor& descriptor) const override;
    // 0 with one pass; 8 (no pass) for a descriptor of another class.
    uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor, KyFragmentMaterialPassArray& passes,
                                     uint32_t maxPasses, uint32_t& passCount) override;
    // 4 without a vertex program, plus 1 without a pixel program.
    uint32_t GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram* geometry,
                                   const KyGPUProgram* pixel) override;
    // The current renderer's shadow-write shader; null without a renderer.
    KyShader* CreateShader(KyMaterialDescriptor* descriptor) override;
    // Positions, blend weights and indices when skinned, one coordinate set.
    bool CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                 const KyFragmentMaterialPassArray& passes, uint32_t passCount) override;
    KyShaderDeclaration* BuildDeclaration(const KyMaterialDescriptor& descriptor) const;
    void AddDefaultFallbacks() override;
    // The rigid horizontal and vertical passes of kernel field 4.
    void PrecacheCommonPrograms() override;

    bool GenerateVertexGraph(KyFragmentMaterialContext& context, KyBitfieldDescriptor& descriptor) override;
    bool GeneratePixelGraph(KyFragmentMaterialContext& context, KyBitfieldDescriptor& descriptor) override;

    // With the program-cache lock on and first tried: the precached pass of
    // the failed descriptor's direction, from the registered blur material.
    static bool BlurFallback(KyMaterialDescriptor* descriptor, uint32_t error, uint32_t passIndex,
                             KyFragmentMaterialPassArray& passes, uint32_t capacity, uint32_t& passCount,
                             uint32_t& state);

protected:
    // The graph steps; each false when a fragment, a uniform or a binding
    // is refused.
    virtual bool HandleBlurSample(KyFragmentMaterialContext& context, KyMaterialResource* texCoord,
                                  KyMaterialResource*& colorOut, KyMaterialNode*& fragmentOut, const char* fragmentName,
                                  uint32_t kernelSize);
    virtual bool HandleTextureTransform(KyFragmentMaterialContext& context, KyMaterialResource* texCoord,
                                        KyMaterialResource*& texCoordOut, const char* mapName, uint32_t unused,
                                        bool apply);
    virtual bool HandleTransformPosition(KyFragmentMaterialContext& context, uint32_t transform,
                                         KyMaterialResource*& worldPosition, KyMaterialResource*& worldMatrix);
    virtual bool HandleViewProjection(KyFragmentMaterialContext& context, bool viewSpace,
                                      KyMaterialResource* worldPosition, KyMaterialResource*& projected,
                                      KyMaterialResource*& viewPosition);
    virtual bool HandleVertexPosition(KyFragmentMaterialContext& context, KyMaterialResource* target,
                                      const KyBitfieldDescriptor& vertex, KyMaterialResource*& worldPosition,
                                      KyMaterialResource*& worldMatrix, KyMaterialResource*& projected,
                                      KyMaterialResource*& viewPosition);

private:
    KyMaterialNode* AddFragment(KyFragmentMaterialContext& context, const char* name);
    // A matrix selector of 3 names the 4 x 3 bone rows.
    KyMaterialResource* Predefined(KyFragmentMaterialContext& context, const char* mapping, uint32_t count = 1,
                                   uint32_t matrixSelector = 0);
    bool Bind(KyFragmentMaterialContext& context, KyMaterialResource* source, KyMaterialNode* node,
              const char* input);

    KyFixedString m_kDescriptorClassName{kDescriptorName};
};
