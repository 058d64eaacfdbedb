// The colorize material: the standard material with the selected colour
// multiplied into the pixel program's colour inputs.
#include "game/presentation/effects/ColorizeMaterial.h"

#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"

const KyRTTI TQColorizeMaterial::ms_RTTI("TQColorizeMaterial", &KyStandardMaterial::ms_RTTI);

TQColorizeMaterial::TQColorizeMaterial(const KyFixedString& name)
    : KyStandardMaterial(nullptr, name, kVertexVersion, kGeometryVersion, kPixelVersion, true) {
    AddNodeLibrary(KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary());
    AddDefaultFallbacks();
}

bool TQColorizeMaterial::AddPixelLightingInputs(KyFragmentMaterialContext& context,
                                                KyStandardPixelProgramDescriptor& descriptor,
                                                PixelValues& values) {
    if (!KyStandardMaterial::AddPixelLightingInputs(context, descriptor, values)) return false;
    KyMaterialResource* selected = AddAttributeUniform(
        *context.uniforms, KyFixedString(kSelectedColor), GetAttributeTypeFromName("float4"), 1);
    KyMaterialResource* color = nullptr;
    KyMaterialResource* opacity = nullptr;
    if (selected == nullptr || !InsertSplitColorAndOpacity(context, selected, color, opacity))
        return false;
    // The colour the object is drawn in: its diffuse colour, or for an
    // object lit per vertex the vertex program's diffuse sum, or for an
    // unlit one its emissive colour.
    KyMaterialResource** tinted = values.colors.diffuse != nullptr ? &values.colors.diffuse
                                  : values.sums.diffuse != nullptr ? &values.sums.diffuse
                                                                   : &values.colors.emissive;
    if (*tinted == nullptr) {
        // Nothing coloured the object: the selected colour is its colour.
        *tinted = color;
    } else if (!InsertMultiply(context, *tinted, color, *tinted)) {
        return false;
    }
    if (values.colors.opacity == nullptr) {
        values.colors.opacity = opacity;
        return true;
    }
    return InsertMultiply(context, values.colors.opacity, opacity, values.colors.opacity);
}
