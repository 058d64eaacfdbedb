// Reading a technique's description from its effect.
#include "engine/dx9/effects/KyD3DXEffectTechniqueDesc.h"

#include <strings.h>

#include <algorithm>

#include "engine/dx9/shaders/KyShaderSupport.h"
#include "engine/main/shaders/KyShaderFactory.h"

using namespace gpu;

namespace {

// Reads what one technique of a D3DX effect says about itself into a plain description.
// ParseTechnique first puts the settings back to their defaults, then walks the annotations,
// matching names without regard to case, and last looks at the passes for their shader versions.
// Choices that depend on the whole set of annotations, the tangent-frame method and the fallback
// shader name, wait until that walk is over. A missing technique gives false, while a bad
// annotation is passed over or reported and the technique is still described.
bool SameIgnoringCase(const char* a, const char* b) { return a != nullptr && b != nullptr && strcasecmp(a, b) == 0; }

}  // namespace

bool ParseTechnique(ID3DXEffect* effect, uint32_t index, KyD3DXEffectTechniqueDesc& desc) {
    desc.shaderName = KyFixedString();
    desc.description = KyFixedString();
    desc.implementation = desc.pixelShaderVersion = desc.vertexShaderVersion = 0;
    desc.userVersion = desc.bonesPerPartition = 0;
    desc.nbtMethod = KyD3DXEffectTechniqueDesc::kNbtNone;
    desc.nbtSourceSet = KyD3DXEffectTechniqueDesc::kNbtDefaultSet;
    desc.usesEngineRenderState = desc.usesEngineLightState = desc.blendIndicesAsD3DColor = false;
    desc.softwareVertexProcessingRequired = desc.softwareVertexProcessingFallback = false;
    desc.hasSemanticAdapterTable = false;
    desc.semanticAdapterTable.SetNumEntries(0);
    // The resets stand before this first return, so a caller that reuses one description for
    // several techniques keeps no implementation number or flag from the previous one, even when
    // the call fails.
    if (effect == nullptr) return false;
    D3DXHANDLE technique = effect->GetTechnique(index);
    D3DXTECHNIQUE_DESC techniqueDesc;
    if (technique == nullptr || FAILED(effect->GetTechniqueDesc(technique, &techniqueDesc))) return false;
    desc.techniqueName = KyFixedString(techniqueDesc.Name);
    // Kept until all annotations are read: the last nbtmethod text counts, and a deprecated value
    // warns at most once.
    const char* nbtMethod = nullptr;
    for (uint32_t i = 0; i < techniqueDesc.Annotations; ++i) {
        D3DXHANDLE annotation = effect->GetAnnotation(technique, i);
        D3DXPARAMETER_DESC a;
        if (annotation == nullptr || FAILED(effect->GetParameterDesc(annotation, &a))) continue;
        const char* name = a.Name;
        const char* text = nullptr;
        // The type is found by trying the getters. Text rules out the other two, but number and
        // flag are tried independently, so one annotation may count as both and the name decides
        // which is used. A value of the wrong type leaves the default in place.
        const bool isText = SUCCEEDED(effect->GetString(annotation, &text));
        int32_t number = 0;
        const bool isNumber = !isText && SUCCEEDED(effect->GetInt(annotation, &number));
        BOOL flag = FALSE;
        const bool isFlag = !isText && SUCCEEDED(effect->GetBool(annotation, &flag));
        if (SameIgnoringCase(name, "desc") || SameIgnoringCase(name, "description") || SameIgnoringCase(name, "uihelp")) {
            if (isText) desc.description = KyFixedString(text);
        } else if (SameIgnoringCase(name, "shadername")) {
            if (isText) desc.shaderName = KyFixedString(text);
        } else if (SameIgnoringCase(name, "implementation")) {
            if (isNumber) desc.implementation = static_cast<uint32_t>(number);
        } else if (SameIgnoringCase(name, "userversion")) {
            if (isNumber) desc.userVersion = static_cast<uint32_t>(number);
        } else if (SameIgnoringCase(name, "bonesperpartition")) {
            if (isNumber) desc.bonesPerPartition = static_cast<uint32_t>(number);
        } else if (SameIgnoringCase(name, "nbtmethod")) {
            if (isText) nbtMethod = text;
        } else if (SameIgnoringCase(name, "nbtsourceuv")) {
            // The text "nbtuvdefault" selects the default set (0xFFFF) and a number selects that
            // set, so 1 gives set 1. Other text changes nothing.
            if (isText && SameIgnoringCase(text, "nbtuvdefault")) desc.nbtSourceSet = KyD3DXEffectTechniqueDesc::kNbtDefaultSet;
            else if (isNumber) desc.nbtSourceSet = static_cast<uint32_t>(number);
        } else if (SameIgnoringCase(name, "useskyrenderstate")) {
            if (isFlag) desc.usesEngineRenderState = flag != FALSE;
        } else if (SameIgnoringCase(name, "useskylightstate")) {
            if (isFlag) desc.usesEngineLightState = flag != FALSE;
        } else if (SameIgnoringCase(name, "blendindicesasd3dcolor")) {
            if (isFlag) desc.blendIndicesAsD3DColor = flag != FALSE;
        } else if (SameIgnoringCase(name, "softwarevprequired")) {
            if (isFlag) desc.softwareVertexProcessingRequired = flag != FALSE;
        } else if (SameIgnoringCase(name, "softwarevpfallback")) {
            if (isFlag) desc.softwareVertexProcessingFallback = flag != FALSE;
        } else if (SameIgnoringCase(name, "semanticadaptertable")) {
            if (!isText) continue;
            // The flag follows the parse result, so the table is to be read only when it is true.
            // A failed parse costs a warning, not the technique.
            desc.hasSemanticAdapterTable = ParseSemanticAdapterTable(text, desc.semanticAdapterTable);
            if (!desc.hasSemanticAdapterTable)
                KyShaderFactory::ReportError(1, 1,
                                             "KyD3DXEffectParser Warning: Invalid SemanticAdapterTable annotation "
                                             "specified on the\"%s\" technique",
                                             techniqueDesc.Name);
        }
    }
    // Both "ZQL" and the deprecated "MAX" give kNbtEngine. An unknown method leaves kNbtNone,
    // without a warning.
    if (nbtMethod != nullptr) {
        if (SameIgnoringCase(nbtMethod, "ZQL")) {
            desc.nbtMethod = KyD3DXEffectTechniqueDesc::kNbtEngine;
        } else if (SameIgnoringCase(nbtMethod, "MAX")) {
            desc.nbtMethod = KyD3DXEffectTechniqueDesc::kNbtEngine;
            KyShaderFactory::ReportError(1, 1,
                                         "KyD3DXEffectParser Warning: deprecated \"MAX\" value assigned to the "
                                         "\"NBTMethod\" annotation specified on \"%s\" technique",
                                         techniqueDesc.Name);
        } else if (SameIgnoringCase(nbtMethod, "ATI")) {
            desc.nbtMethod = KyD3DXEffectTechniqueDesc::kNbtAti;
        }
    }
    // Has to follow the loop, since the shadername annotation may come at any position.
    if (!desc.shaderName.Exists()) desc.shaderName = desc.techniqueName;
    for (uint32_t p = 0; p < techniqueDesc.Passes; ++p) {
        D3DXPASS_DESC pass;
        if (FAILED(effect->GetPassDesc(effect->GetPass(technique, p), &pass))) continue;
        // A null function means that the pass has no program of this kind. Version tokens of one
        // kind carry the same upper half, so the plain maximum finds the highest model: vs_1_1
        // (0xFFFE0101) and vs_2_0 (0xFFFE0200) give 0xFFFE0200. With no program in any pass the
        // version stays 0.
        if (pass.pVertexShaderFunction != nullptr)
            desc.vertexShaderVersion = std::max<uint32_t>(desc.vertexShaderVersion,
                                                          D3DXGetShaderVersion(pass.pVertexShaderFunction));
        if (pass.pPixelShaderFunction != nullptr)
            desc.pixelShaderVersion =
                std::max<uint32_t>(desc.pixelShaderVersion, D3DXGetShaderVersion(pass.pPixelShaderFunction));
    }
    return true;
}
