// The game's fragment materials: standard materials that replace a few
// generation steps each to add one effect. AlphaMaskMaterial masks the
// guitar's opacity by a screen-space map; CrowdMaterial blends the crowd's
// cards by their decals and soft edges; TQGlowMaterial draws only the glow
// map (the glow post effect's object pass); TQAlphaTestFadeMaterial
// dissolves by the dark map's red channel; TQBackGroundBoardMaterial reveals
// the background board from a corner by two ratios. The colorize material
// lives with the effects (ColorizeMaterial.h). Built on the thread that
// prepares shaders, one at a time.
#pragma once

#include <cstdint>

#include "engine/main/materials/KyStandardMaterial.h"

class AlphaMaskMaterial : public KyStandardMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "AlphaMaskMaterial";
    AlphaMaskMaterial();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The standard coordinates, then the planar coordinates.
    bool AddPixelTexCoordInputs(KyFragmentMaterialContext& context,
                                KyStandardPixelProgramDescriptor& descriptor,
                                PixelValues& values) override;
    bool BuildVertexOutputs(KyFragmentMaterialContext& context,
                            KyStandardVertexProgramDescriptor& descriptor,
                            VertexValues& values) override;
    // In place of the horizontal fade: the first shader map, sampled at the
    // planar coordinates, masks the opacity by its red channel.
    bool AddHorizontalFade(KyFragmentMaterialContext& context,
                           KyStandardPixelProgramDescriptor& descriptor, PixelValues& values) override;
};

class CrowdMaterial : public KyStandardMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "CrowdMaterial";
    CrowdMaterial();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The standard pass, alpha-blended by source alpha.
    uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                     KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                     uint32_t& passCount) override;
    // Base map, the decal blended over it by the second coordinate set (or
    // the base opacity faded by it), and the normal map; fails without a
    // base map.
    bool AddTextureMaps(KyFragmentMaterialContext& context,
                        KyStandardPixelProgramDescriptor& descriptor, PixelValues& values) override;
};

class TQGlowMaterial : public KyStandardMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "TQGlowMaterial";
    TQGlowMaterial();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The standard pass, with the world position always handed to the
    // pixel program.
    uint32_t GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                     KyFragmentMaterialPassArray& passes, uint32_t maxPasses,
                                     uint32_t& passCount) override;
    // Position transform, projection and coordinates only.
    bool GenerateVertexGraph(KyFragmentMaterialContext& context,
                             KyBitfieldDescriptor& descriptor) override;
    // The glow map through the depth test, with the base map's opacity.
    bool GeneratePixelGraph(KyFragmentMaterialContext& context,
                            KyBitfieldDescriptor& descriptor) override;
};

class TQAlphaTestFadeMaterial : public KyStandardMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "TQAlphaTestFadeMaterial";
    static constexpr const char* kSelectedColor = "SelectedColor";
    static constexpr const char* kDisappearRatio = "disappearRatio";
    TQAlphaTestFadeMaterial();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The dark map serves the dissolve, not the lighting.
    bool AddDarkMapStep(KyFragmentMaterialContext&, KyStandardPixelProgramDescriptor&,
                        PixelValues&) override {
        return true;
    }
    bool AddTextureMaps(KyFragmentMaterialContext& context,
                        KyStandardPixelProgramDescriptor& descriptor, PixelValues& values) override;
};

class TQBackGroundBoardMaterial : public KyStandardMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kName = "TQBackGrdBoardMaterial";
    static constexpr const char* kVerticalRatio = "currVerticalRatio";
    static constexpr const char* kHorizontalRatio = "currHorizontalRatio";
    TQBackGroundBoardMaterial();
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The detail map as it stands (no doubling).
    bool AddDetailMap(KyFragmentMaterialContext& context,
                      KyStandardPixelProgramDescriptor& descriptor, PixelValues& values) override;
    // The standard maps without the detail map.
    bool AddTextureMaps(KyFragmentMaterialContext& context,
                        KyStandardPixelProgramDescriptor& descriptor, PixelValues& values) override;
    // Bump and environment as standard; the detail map's reveal in place
    // of the glow map.
    bool AddLateTextureMaps(KyFragmentMaterialContext& context,
                            KyStandardPixelProgramDescriptor& descriptor,
                            PixelValues& values) override;
};
