// TQColorizeMaterial: the standard material for objects tinted one by one
// at run time. The object's "SelectedColor" colour (extra data, four
// components) multiplies its diffuse colour and opacity in the pixel
// program; the normal step leaves out the standard material's last
// optional step. Trails draw with it, as do game objects that carry the
// colour. Built on the thread that prepares shaders, one at a time.
#pragma once

#include "engine/main/materials/KyStandardMaterial.h"

class TQColorizeMaterial : public KyStandardMaterial {
public:
    static const KyRTTI ms_RTTI;
    static constexpr const char* kMaterialName = "TQColorizeMaterial";
    static constexpr const char* kSelectedColor = "SelectedColor";
    // Program versions: its own, so its programs never mix with the
    // standard material's in a cache.
    static constexpr uint16_t kVertexVersion = 0x1C0B;
    static constexpr uint16_t kGeometryVersion = 10;
    static constexpr uint16_t kPixelVersion = 0x230B;

    // Registered under the name (the trail's material shares the class
    // under its own name); the standard fragments and fallbacks added.
    explicit TQColorizeMaterial(const KyFixedString& name = KyFixedString(kMaterialName));
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // The standard colour inputs, then the selected colour multiplied in:
    // its colour into the diffuse colour (the vertex-lit diffuse sum for
    // objects lit per vertex, the emissive colour for unlit ones), its
    // alpha into the opacity.
    bool AddPixelLightingInputs(KyFragmentMaterialContext& context,
                                KyStandardPixelProgramDescriptor& descriptor,
                                PixelValues& values) override;
};
