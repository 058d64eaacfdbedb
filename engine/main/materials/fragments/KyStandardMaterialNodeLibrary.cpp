// The standard fragment library: the order of its fragments and the
// builder of each from its family's record.
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"

#include <cstring>

#include "engine/main/materials/fragments/KyFragmentSpec.h"

namespace {

// The order in which fragments join the library; a material asking for a
// name takes the first of that name, so the order is part of the contract.
constexpr const char* kOrder[KyStandardMaterialNodeLibrary::kFragmentCount] = {
    "TransformNormal", "TransformNBT", "TransformPosition", "WorldToTangent",
    "TransformSkinnedPosition", "ProjectPositionWorldToProj", "ProjectPositionWorldToViewToProj",
    "9thOrderSphericalHarmonicLighting",
    "CalculateNormalFromColor", "CalculateParallaxOffset", "CalculateBumpOffset", "OffsetUVFloat2",
    "OffsetUVFloat3", "OffsetUVFloat4", "TexTransformApply", "ProjectTextureCoordinates",
    "TextureRGBSample", "TextureRGBASample", "TextureRGBProjectSample", "TextureRGBCubeSample",
    "CalculateFog",
    "WorldReflect", "CalculateViewVector",
    "ClippingPlaneTest", "Light", "ApplyFog", "ApplyAlphaTest", "ComputeShadingCoefficients",
    "SplitColorAndOpacity", "SplitRGBA", "CompositeFinalRGBColor", "CompositeFinalRGBAColor",
    "AddFloat4", "AddFloat3", "AddFloat2", "AddFloat", "MultiplyFloat4", "MultiplyFloat3",
    "MultiplyFloat2", "MultiplyFloat", "ScaleFloat4", "ScaleFloat3", "ScaleFloat2",
    "SaturateFloat4", "SaturateFloat3", "SaturateFloat2", "SaturateFloat", "LerpFloat4",
    "LerpFloat3", "LerpFloat2", "LerpFloat", "NormalizeFloat4", "NormalizeFloat3",
    "NormalizeFloat2", "MultiplyScalarSatAddFloat3", "MultiplyAddFloat3", "FloatToFloat3",
    "FloatToFloat4", "Float4ToFloat", "Float3ToFloat",
    "ShadowMap", "VSMShadowMap", "PSSMCamDistance", "PSSMCamDistanceWithTransition",
    "PSSMChooseSliceArray", "PSSMChooseSlice", "PSSMTransform", "PCFShadowMap", "SpotShadowMap",
    "SpotVSMShadowMap", "ShadowCubeMap", "SpotPCFShadowMap",
    "ConstructInstanceTransform",
    "ClipFadeEffect",
    "ProjectPositionWorldToProjTex", "ProjectPositionWorldToViewToProjTex",
    "TQAlphaTestFade", "TQBackGroundBoardAlphaCalculate",
    "ComputePlanarCoordinates",
    "MultiplyAlphaMask",
    "TQGlowDepthTest",
};

}  // namespace

// Compares names with strcmp, so a match is exact and case-sensitive, and name must not be null.
// The result points into a family's table, not into the local array, so it outlives this call.
const KyFragmentSpec* KyFindStandardFragmentSpec(const char* name) {
    const KyFragmentFamily families[] = {
        KyFragmentFamilies::Transform(), KyFragmentFamilies::Texturing(),
        KyFragmentFamilies::Lighting(),  KyFragmentFamilies::Shadow(),
        KyFragmentFamilies::Arithmetic(), KyFragmentFamilies::Venue(),
    };
    // The families are searched in the order listed, so a name present in two of them resolves to
    // the earlier one and the later record is never returned.
    for (const KyFragmentFamily& family : families)
        for (uint32_t i = 0; i < family.count; ++i)
            if (std::strcmp(family.fragments[i].name, name) == 0) return &family.fragments[i];
    // CreateMaterialNodeLibrary treats this null as a failure, so a misspelt entry in kOrder
    // yields no library at all instead of a shorter one.
    return nullptr;
}

// Copies a record into a new node: description, inputs, outputs, then code blocks. Any refused
// step ends in null, so a caller never sees a half-built node.
KyMaterialFragmentNode* KyBuildFragment(const KyFragmentSpec& spec) {
    auto* node = new (std::nothrow) KyMaterialFragmentNode(spec.stage, spec.name);
    if (node == nullptr) return nullptr;
    // Handed out uncounted; a failure deletes it through a passing count.
    auto fail = [node]() -> KyMaterialFragmentNode* {
        // The node is gone once this pointer leaves scope, so a caller of fail must return at once
        // and not touch node again.
        KyPointer<KyMaterialFragmentNode> discard(node);
        return nullptr;
    };
    node->SetDescription(spec.description);
    auto add = [&](const KyFragmentSocketSpec& socket, bool input) {
        KyMaterialResource* resource =
            input ? node->AddInputResource(socket.type, socket.semantic, socket.label,
                                           socket.variable, socket.count)
                  : node->AddOutputResource(socket.type, socket.semantic, socket.label,
                                            socket.variable, socket.count);
        // The first character is read unconditionally, so defaultValue may be empty but not null.
        // "(0.05)" on OffsetScale is set; an empty string leaves the resource without a default.
        if (resource != nullptr && socket.defaultValue[0] != '\0')
            resource->SetDefaultValue(socket.defaultValue);
        return resource != nullptr;
    };
    // A null type marks an unfilled slot. It is skipped and does not end the loop, so sockets
    // after a gap are still added, in record order.
    for (const KyFragmentSocketSpec& input : spec.inputs)
        if (input.type != nullptr && !add(input, true)) return fail();
    for (const KyFragmentSocketSpec& output : spec.outputs)
        if (output.type != nullptr && !add(output, false)) return fail();
    for (const KyFragmentBlockSpec& blockSpec : spec.blocks) {
        // A record may carry one text or several by platform, as TransformSkinnedPosition does
        // with three; slots without a language are unused.
        if (blockSpec.language == nullptr) continue;
        KyPointer<KyCodeBlock> block = new (std::nothrow) KyCodeBlock();
        if (!block) return fail();
        block->SetLanguage(blockSpec.language);
        block->SetPlatforms(blockSpec.platforms);
        block->SetTargets(blockSpec.targets);
        block->SetText(blockSpec.text);
        if (!node->AddCodeBlock(block)) return fail();
    }
    return node;
}

KyMaterialNodeLibrary* KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary() {
    auto* library = new (std::nothrow) KyMaterialNodeLibrary(kVersion);
    if (library == nullptr) return nullptr;
    // kFragmentCount must equal the number of names in kOrder: with a larger count the trailing
    // entries would be null and reach strcmp.
    for (const char* name : kOrder) {
        const KyFragmentSpec* spec = KyFindStandardFragmentSpec(name);
        // Takes the first reference on the uncounted node, so a fragment the library refuses is
        // released when this pointer goes out of scope.
        KyPointer<KyMaterialFragmentNode> fragment =
            spec != nullptr ? KyBuildFragment(*spec) : nullptr;
        // One test covers an unknown name, a failed build and a refused add. The passing count
        // then deletes the partly filled library.
        if (!fragment || !library->AddNode(fragment)) {
            KyPointer<KyMaterialNodeLibrary> discard(library);
            return nullptr;
        }
    }
    return library;
}

// Valid indices run from 0 to 80; 81 and above give null, so a caller can walk the names until
// null.
const char* KyStandardMaterialNodeLibrary::GetFragmentName(uint32_t index) {
    return index < kFragmentCount ? kOrder[index] : nullptr;
}
