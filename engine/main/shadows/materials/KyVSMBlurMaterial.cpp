// The variance blur material: descriptors, the pass, the declaration, the
// two graphs and the fallback.
//
// Index:
//   [SECTION] Fields and life
//   [SECTION] Descriptors and the pass
//   [SECTION] Graphs
#include "engine/main/shadows/materials/KyVSMBlurMaterial.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/scene/KyProperty.h"
#include "engine/main/shaders/KyShader.h"
#include "engine/main/shaders/KyShaderConstantMap.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shaders/KyShaderDesc.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowTechnique.h"

// Blurs a variance shadow map along one direction per draw. The direction arrives as the apply
// mode of the texturing property and the kernel size comes from the shadow technique; both are
// packed into bit fields of a four-word material descriptor, copied into the descriptors of a
// single pass and read back when the two program graphs are assembled. The vertex graph places the
// geometry and forwards one coordinate set, and the pixel graph feeds that set and the base map to
// one blur fragment. When the program cache is locked, a fallback can switch to the fixed kernel
// that is also precached.
const KyRTTI KyVSMBlurMaterial::ms_RTTI("KyVSMBlurMaterial", &KyFragmentMaterial::ms_RTTI);

// =====================================================================
// [SECTION] Fields and life
// =====================================================================

uint32_t KyVSMBlurMaterial::GetField(const KyBitfieldDescriptor& descriptor, Field field) {
    // A field beyond the descriptor's words reads as 0. The width test is needed because shifting
    // a 32-bit value by 32 is undefined. With shift 4 and width 4, a word of 0xA5 gives (0xA5 >>
    // 4) & 15 = 10.
    if (field.word >= descriptor.GetWordCount()) return 0;
    const uint32_t mask = field.width >= 32 ? 0xFFFFFFFFu : ((1u << field.width) - 1u);
    return (descriptor.GetWords()[field.word] >> field.shift) & mask;
}

// Replaces the field's bits and keeps the rest of the word; a field beyond the descriptor is
// ignored. Values too large for the field lose their upper bits without notice: 16 written to a
// field of width 4 is stored as 0, so callers have to limit the range first.
void KyVSMBlurMaterial::SetField(KyBitfieldDescriptor& descriptor, Field field, uint32_t value) {
    if (field.word >= descriptor.GetWordCount()) return;
    const uint32_t mask = field.width >= 32 ? 0xFFFFFFFFu : ((1u << field.width) - 1u);
    uint32_t& word = descriptor.GetWords()[field.word];
    word = (word & ~(mask << field.shift)) | ((value & mask) << field.shift);
}

KyVSMBlurMaterial::KyVSMBlurMaterial(KyMaterialNodeLibrary* library, bool setUpCaches)
    : KyFragmentMaterial(library, KyFixedString(kMaterialName), 3, 0, 1, setUpCaches) {}

KyVSMBlurMaterial::~KyVSMBlurMaterial() = default;

// =====================================================================
// [SECTION] Descriptors and the pass
// =====================================================================

bool KyVSMBlurMaterial::GenerateDescriptor(const KyRenderObject* geometry, const KyPropertyState* properties,
                                           const KyDynamicEffectState*, KyMaterialDescriptor& descriptor) const {
    if (properties == nullptr || descriptor.GetWordCount() < 4) return false;
    descriptor.SetName(m_kDescriptorClassName);
    SetField(descriptor, TRANSFORM, KyMaterialGeometryQueries::RequiresOption(geometry, "TRANSFORM_SKINNED") ? 1 : 0);
    KyProperty* property = properties->GetAt(KyProperty::kTexturing);
    if (property != nullptr && property->GetRTTI()->IsKindOf(&KyTexturingProperty::ms_RTTI)) {
        const auto* texturing = static_cast<const KyTexturingProperty*>(property);
        // The apply mode is used here as the blur direction: 0 is horizontal, anything else
        // vertical. GeneratePixelGraph later picks HorzBlurSample or VertBlurSample from it.
        SetField(descriptor, VERTICAL, texturing->GetApplyMode() != 0 ? 1 : 0);
        const KyTexturingProperty::Map* base = texturing->GetBaseMap();
        // The graphs work with a single coordinate set, and the declaration supplies it as the
        // first texture coordinate.
        SetField(descriptor, UVSET, 0);
        SetField(descriptor, TEXTRANSFORM, base != nullptr && base->GetTextureTransform() != nullptr ? 1 : 0);
    }
    // The default stands when there is no manager, when the technique is not known to it, or when
    // the object found is of another class.
    uint32_t kernel = kDefaultKernelSize;
    if (const KyShadowManager* manager = KyShadowManager::Get()) {
        const auto* technique = dynamic_cast<const KyVSMShadowTechnique*>(
            manager->GetKnownTechnique(KyFixedString("KyVSMShadowTechnique")));
        if (technique != nullptr) kernel = technique->GetBlurKernelSize();
    }
    // The technique's size is 0 or 2-16 and it never blurs with 0; the
    // field cannot hold more than 16.
    kernel = std::clamp(kernel, 1u, 16u);
    // Stored one lower, so that sizes 1 to 16 fit as 0 to 15. Size 5 is stored as 4 and
    // GeneratePixelGraph adds the 1 back; a size of 0 was raised to 1 above and is stored as 0.
    SetField(descriptor, KERNEL, kernel - 1);
    return true;
}

uint32_t KyVSMBlurMaterial::GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                                    KyFragmentMaterialPassArray& passes, uint32_t,
                                                    uint32_t& passCount) {
    passCount = 0;
    // Refuses descriptors of another class, whose words would be read with the wrong layout.
    // passCount is already 0 at this point, so no pass is reported.
    if (descriptor == nullptr || !(descriptor->GetName() == m_kDescriptorClassName) ||
        descriptor->GetWordCount() < 4 || passes.empty())
        return kForeignDescriptor;
    KyFragmentMaterialPass& pass = passes[0];
    pass.shaderOption = true;
    // The blurred moments have to replace what the target holds. Blending them with the old
    // contents would change the filtered result.
    pass.overrideBlending = true;
    pass.blendingEnabled = false;
    pass.resetObjectOffsets = true;
    pass.vertexDescriptor.SetName(KyFixedString(kVertexDescriptorName));
    pass.pixelDescriptor.SetName(KyFixedString(kPixelDescriptorName));
    SetField(pass.vertexDescriptor, V_TRANSFORM, GetField(*descriptor, TRANSFORM));
    SetField(pass.vertexDescriptor, V_UVSET, GetField(*descriptor, UVSET));
    SetField(pass.vertexDescriptor, V_TEXTRANSFORM, GetField(*descriptor, TEXTRANSFORM));
    SetField(pass.pixelDescriptor, P_VERTICAL, GetField(*descriptor, VERTICAL));
    SetField(pass.pixelDescriptor, P_KERNEL, GetField(*descriptor, KERNEL));
    SetField(pass.pixelDescriptor, P_UVSET, 0);
    // Stays 0 when there is no manager or the slot is empty. Unlike in the shadow-write materials,
    // a missing technique does not stop the pass here.
    uint32_t techniqueID = 0;
    if (const KyShadowManager* manager = KyShadowManager::Get()) {
        const KyShadowTechnique* technique =
            manager->GetActiveTechnique(static_cast<uint16_t>(GetField(*descriptor, TECHNIQUESLOT)));
        if (technique != nullptr) techniqueID = technique->GetKnownID();
    }
    SetField(pass.pixelDescriptor, P_TECHNIQUE, techniqueID);
    passCount = 1;
    return 0;
}

// One bit per missing program: 4 for the vertex program, 1 for the pixel program, so 5 means both
// and 0 means neither. The middle program is not looked at, as its absence is no failure for this
// material.
uint32_t KyVSMBlurMaterial::GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram*,
                                                  const KyGPUProgram* pixel) {
    return (vertex == nullptr ? 4u : 0u) | (pixel == nullptr ? 1u : 0u);
}

KyShader* KyVSMBlurMaterial::CreateShader(KyMaterialDescriptor* descriptor) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return nullptr;
    KyPointer<KyShaderDesc> description = new (std::nothrow) KyShaderDesc();
    if (!description || !description->AddDescription(descriptor)) return nullptr;
    return renderer->CreateShadowWriteShader(description);
}

// Describes one vertex stream with position, optional skinning data and one coordinate set. The
// caller owns the returned reference; if an entry is refused, the local pointer releases the
// declaration and null is returned.
KyShaderDeclaration* KyVSMBlurMaterial::BuildDeclaration(const KyMaterialDescriptor& descriptor) const {
    KyPointer<KyShaderDeclaration> declaration = KyShaderDeclaration::Create(15, 1);
    if (!declaration) return nullptr;
    // Direct3D 9's declaration types; the parameter kinds of the engine.
    enum : uint32_t { kTwoFloats = 1, kThreeFloats = 2, kFourFloats = 3, kFourBytes = 5 };
    enum : int32_t { kPosition = 0, kBlendWeight = 8, kBlendIndices = 9, kTexCoord0 = 12 };
    const bool skinned = GetField(descriptor, TRANSFORM) == 1;
    bool ok = declaration->SetEntryByKind(0, kPosition, kThreeFloats, 0);
    if (skinned)
        ok = ok && declaration->SetEntryByKind(1, kBlendWeight, kFourFloats, 0) &&
             declaration->SetEntryByKind(2, kBlendIndices, kFourBytes, 0);
    // Entries are numbered without a gap: the coordinate is entry 1 after a lone position, and
    // entry 3 when weights and indices hold 1 and 2.
    ok = ok && declaration->SetEntryByKind(skinned ? 3 : 1, kTexCoord0, kTwoFloats, 0);
    return ok ? declaration.Detach() : nullptr;
}

bool KyVSMBlurMaterial::CreateShaderDeclaration(KyShader* shader, KyMaterialDescriptor* descriptor,
                                                const KyFragmentMaterialPassArray&, uint32_t) {
    if (shader == nullptr || descriptor == nullptr) return false;
    // Adopt takes over the reference that BuildDeclaration detached. Adding a second reference
    // instead would keep the declaration alive for good.
    KyPointer<KyShaderDeclaration> declaration =
        KyPointer<KyShaderDeclaration>::Adopt(BuildDeclaration(*descriptor));
    return declaration && shader->CreateSemanticAdapterTable(declaration, false);
}

bool KyVSMBlurMaterial::BlurFallback(KyMaterialDescriptor* descriptor, uint32_t, uint32_t passIndex,
                                     KyFragmentMaterialPassArray& passes, uint32_t, uint32_t& passCount,
                                     uint32_t& state) {
    // Acts just while the program cache is locked and no earlier attempt has been made. The index
    // test protects the access to passes below.
    if (!KyFragmentMaterial::GetLockProgramCache() || state != 0 || descriptor == nullptr ||
        passIndex >= passes.size())
        return false;
    // Marked before the allocation and the lookup, which can fail, so that there is one attempt
    // whatever its outcome.
    state = 1;
    KyFragmentMaterialPass& failed = passes[passIndex];
    std::fill_n(failed.vertexDescriptor.GetWords(), failed.vertexDescriptor.GetWordCount(), 0u);
    std::fill_n(failed.pixelDescriptor.GetWords(), failed.pixelDescriptor.GetWordCount(), 0u);
    KyPointer<KyMaterialDescriptor> plain = new (std::nothrow) KyMaterialDescriptor(4);
    if (!plain) return false;
    plain->SetName(KyFixedString(kDescriptorName));
    // The direction has to survive. Without it a failed vertical pass would blur horizontally a
    // second time and leave the other axis unfiltered.
    SetField(*plain, VERTICAL, GetField(*descriptor, VERTICAL));
    // The failed kernel size is dropped for the one PrecacheCommonPrograms uses, so the rebuilt
    // pass asks for a kernel that was requested ahead of time. The blur may be wider or narrower
    // than the technique wanted.
    SetField(*plain, KERNEL, kPrecacheKernelField);
    auto* material = dynamic_cast<KyVSMBlurMaterial*>(KyMaterial::GetMaterial(kMaterialName));
    if (material == nullptr) return false;
    uint32_t generated = 0;
    material->GeneratePassDescriptors(plain, passes, 1, generated);
    passCount = generated;
    return true;
}

void KyVSMBlurMaterial::AddDefaultFallbacks() { AddFallback(&BlurFallback); }

void KyVSMBlurMaterial::PrecacheCommonPrograms() {
    // One descriptor per direction, both with the fixed kernel that BlurFallback depends on. A
    // failed allocation ends the loop.
    for (uint32_t vertical : {0u, 1u}) {
        KyPointer<KyMaterialDescriptor> descriptor = new (std::nothrow) KyMaterialDescriptor(4);
        if (!descriptor) return;
        descriptor->SetName(m_kDescriptorClassName);
        SetField(*descriptor, VERTICAL, vertical);
        SetField(*descriptor, KERNEL, kPrecacheKernelField);
        GetShaderForDescriptor(descriptor);
    }
}

// =====================================================================
// [SECTION] Graphs
// =====================================================================

KyMaterialNode* KyVSMBlurMaterial::AddFragment(KyFragmentMaterialContext& context, const char* name) {
    // Null covers both a fragment missing from the libraries and one the configurator refuses. The
    // returned pointer holds no reference: the local one is released on return, so the node stays
    // alive through the configurator it was added to.
    KyPointer<KyMaterialNode> fragment = GetLibraryFragment(KyFixedString(name));
    if (!fragment || !context.configurator->AddNode(fragment)) return nullptr;
    return fragment;
}

KyMaterialResource* KyVSMBlurMaterial::Predefined(KyFragmentMaterialContext& context, const char* mapping,
                                                  uint32_t count, uint32_t matrixSelector) {
    uint32_t code = 0, index = 0;
    // CreateNodes has to run first, because it makes the uniforms node. An unknown mapping name
    // gives null, which Bind turns into a failure. Note that count and matrixSelector change
    // places in the call below.
    if (!context.uniforms || !KyShaderConstantMap::LookUpPredefinedMapping(mapping, code, index)) return nullptr;
    return AddPredefinedUniform(*context.uniforms, code, matrixSelector, count, 0);
}

// Accepts a null source or node and reports failure, so callers can nest a lookup in the call and
// test just the final result.
bool KyVSMBlurMaterial::Bind(KyFragmentMaterialContext& context, KyMaterialResource* source, KyMaterialNode* node,
                             const char* input) {
    return source != nullptr && node != nullptr &&
           context.configurator->AddBindingToInputName(source, KyFixedString(input), node);
}

namespace {

// The four interface nodes, in the order the programs list them: vertex
// programs input first, pixel programs uniforms first.
bool CreateNodes(KyFragmentMaterialContext& context, bool vertex) {
    if (!context.configurator) return false;
    const char* stage = vertex ? "Vertex" : "Pixel";
    context.inputs = new (std::nothrow) KyMaterialResourceProducerNode(vertex ? "VertexIn" : "PixelIn", stage);
    context.uniforms = new (std::nothrow) KyMaterialResourceProducerNode("Uniforms", "Uniform");
    context.statics = new (std::nothrow) KyMaterialResourceProducerNode("Statics", "Static");
    context.outputs = new (std::nothrow) KyMaterialResourceConsumerNode(vertex ? "VertexOut" : "PixelOut", stage);
    if (!context.inputs || !context.uniforms || !context.statics || !context.outputs) return false;
    KyMaterialConfigurator& c = *context.configurator;
    // The && chain adds the nodes strictly from left to right and stops at the first refusal.
    // Since the order of addition is the listing order, rearranging the operands would change the
    // generated program.
    if (vertex)
        return c.AddNode(context.inputs) && c.AddNode(context.uniforms) && c.AddNode(context.statics) &&
               c.AddNode(context.outputs);
    return c.AddNode(context.uniforms) && c.AddNode(context.statics) && c.AddNode(context.inputs) &&
           c.AddNode(context.outputs);
}

}  // namespace

bool KyVSMBlurMaterial::GenerateVertexGraph(KyFragmentMaterialContext& context, KyBitfieldDescriptor& descriptor) {
    if (descriptor.GetWordCount() < 1 || !CreateNodes(context, true)) return false;
    KyMaterialResource* projectedOut = context.outputs->AddInputResource("float4", "Position", "World", "PosProjected");
    KyMaterialResource* uvIn = context.inputs->AddOutputResource("float2", "TexCoord", "", "UVSet0");
    KyMaterialResource* uvOut = context.outputs->AddInputResource("float2", "TexCoord", "", "UVSet0");
    if (projectedOut == nullptr || uvIn == nullptr || uvOut == nullptr) return false;
    KyMaterialResource* coordinate = nullptr;
    // Without a texture transform, coordinate is uvIn itself and the input is bound straight to
    // the output. With one, it is the output of the transform fragment.
    if (!HandleTextureTransform(context, uvIn, coordinate, "Base", 0, GetField(descriptor, V_TEXTRANSFORM) == 1) ||
        !context.configurator->AddBinding(coordinate, uvOut))
        return false;
    // HandleVertexPosition binds the projected position itself, so these four results are needed
    // just to satisfy its reference parameters.
    KyMaterialResource *world = nullptr, *matrix = nullptr, *projected = nullptr, *view = nullptr;
    return HandleVertexPosition(context, projectedOut, descriptor, world, matrix, projected, view);
}

bool KyVSMBlurMaterial::HandleVertexPosition(KyFragmentMaterialContext& context, KyMaterialResource* target,
                                             const KyBitfieldDescriptor& vertex, KyMaterialResource*& worldPosition,
                                             KyMaterialResource*& worldMatrix, KyMaterialResource*& projected,
                                             KyMaterialResource*& viewPosition) {
    // All four results are cleared first, so a failure part way does not leave the caller with old
    // pointers.
    worldPosition = worldMatrix = projected = viewPosition = nullptr;
    if (!HandleTransformPosition(context, GetField(vertex, V_TRANSFORM), worldPosition, worldMatrix)) return false;
    if (!HandleViewProjection(context, false, worldPosition, projected, viewPosition) || projected == nullptr ||
        target == nullptr)
        return false;
    return context.configurator->AddBinding(projected, target);
}

bool KyVSMBlurMaterial::HandleTransformPosition(KyFragmentMaterialContext& context, uint32_t transform,
                                                KyMaterialResource*& worldPosition,
                                                KyMaterialResource*& worldMatrix) {
    worldPosition = worldMatrix = nullptr;
    if (transform == 0) {
        KyMaterialNode* fragment = AddFragment(context, "TransformPosition");
        KyMaterialResource* position = context.inputs->AddOutputResource("float3", "Position", "Local", "Position");
        KyMaterialResource* world = Predefined(context, "World");
        if (fragment == nullptr || !Bind(context, position, fragment, "Position") ||
            !Bind(context, world, fragment, "World"))
            return false;
        worldPosition = fragment->GetOutputResourceByVariableName(KyFixedString("WorldPos"));
        // The world matrix handed back is the uniform itself; in the skinned case below it is an
        // output of the fragment instead.
        worldMatrix = world;
        return worldPosition != nullptr;
    }
    if (transform == 1) {
        KyMaterialNode* fragment = AddFragment(context, "TransformSkinnedPosition");
        KyMaterialResource* position = context.inputs->AddOutputResource("float3", "Position", "Local", "Position");
        KyMaterialResource* weights =
            context.inputs->AddOutputResource("float3", "BlendWeight", "Local", "BlendWeights");
        KyMaterialResource* indices =
            context.inputs->AddOutputResource("int4", "BlendIndices", "Local", "BlendIndices");
        // Requests 30 bones with matrix selector 3. The indices in the vertices have to stay below
        // 30, since they address this array.
        KyMaterialResource* bones = Predefined(context, "SkinBoneMatrix3", 30, 3);
        if (fragment == nullptr || !Bind(context, position, fragment, "Position") ||
            !Bind(context, weights, fragment, "BlendWeights") || !Bind(context, indices, fragment, "BlendIndices") ||
            !Bind(context, bones, fragment, "Bones"))
            return false;
        worldPosition = fragment->GetOutputResourceByVariableName(KyFixedString("WorldPos"));
        worldMatrix = fragment->GetOutputResourceByVariableName(KyFixedString("SkinBoneTransform"));
        return worldPosition != nullptr;
    }
    // Other transform values are refused, and that fails the whole vertex graph. The value 3,
    // which the shadow-write materials use for instancing, ends up here.
    return false;
}

bool KyVSMBlurMaterial::HandleViewProjection(KyFragmentMaterialContext& context, bool viewSpace,
                                             KyMaterialResource* worldPosition, KyMaterialResource*& projected,
                                             KyMaterialResource*& viewPosition) {
    projected = viewPosition = nullptr;
    // World to projection in one step, with a single combined matrix. The other branch goes
    // through view space and so needs two matrices, but it also yields viewPosition, which stays
    // null here.
    if (!viewSpace) {
        KyMaterialNode* fragment = AddFragment(context, "ProjectPositionWorldToProj");
        if (fragment == nullptr || !Bind(context, Predefined(context, "ViewProj"), fragment, "ViewProjection") ||
            !Bind(context, worldPosition, fragment, "WorldPosition"))
            return false;
        // The output may be null even though true is returned, so the caller has to test
        // projected, as HandleVertexPosition does.
        projected = fragment->GetOutputResourceByVariableName(KyFixedString("ProjPos"));
        return true;
    }
    KyMaterialNode* fragment = AddFragment(context, "ProjectPositionWorldToViewToProj");
    if (fragment == nullptr || !Bind(context, Predefined(context, "View"), fragment, "ViewTransform") ||
        !Bind(context, Predefined(context, "Proj"), fragment, "ProjTransform") ||
        !Bind(context, worldPosition, fragment, "WorldPosition"))
        return false;
    viewPosition = fragment->GetOutputResourceByVariableName(KyFixedString("ViewPos"));
    projected = fragment->GetOutputResourceByVariableName(KyFixedString("ProjPos"));
    return true;
}

bool KyVSMBlurMaterial::HandleTextureTransform(KyFragmentMaterialContext& context, KyMaterialResource* texCoord,
                                               KyMaterialResource*& texCoordOut, const char*, uint32_t,
                                               bool apply) {
    // The input is the default result, so without a transform no node is added and the caller can
    // bind texCoordOut in both cases.
    texCoordOut = texCoord;
    if (texCoord == nullptr) return false;
    if (!apply) return true;
    KyMaterialNode* fragment = AddFragment(context, "TexTransformApply");
    if (fragment == nullptr || !Bind(context, texCoord, fragment, "TexCoord") ||
        !Bind(context, Predefined(context, "TexTransformBase"), fragment, "TexTransform"))
        return false;
    texCoordOut = fragment->GetOutputResourceByVariableName(KyFixedString("TexCoordOut"));
    return texCoordOut != nullptr;
}

bool KyVSMBlurMaterial::GeneratePixelGraph(KyFragmentMaterialContext& context, KyBitfieldDescriptor& descriptor) {
    if (descriptor.GetWordCount() < 4 || !CreateNodes(context, false)) return false;
    // The vertex program's projected position is not declared here: the
    // blur never reads it and a Direct3D 9 pixel program cannot take a
    // POSITION input.
    KyMaterialResource* uv = context.inputs->AddOutputResource("float2", "TexCoord", "", "UVSet0");
    KyMaterialResource* color = context.outputs->AddInputResource("float4", "Color", "", "Color");
    if (uv == nullptr || color == nullptr) return false;
    const char* name = GetField(descriptor, P_VERTICAL) != 0 ? "VertBlurSample" : "HorzBlurSample";
    KyMaterialResource* blurred = nullptr;
    KyMaterialNode* fragment = nullptr;
    // Undoes the offset applied when the kernel was stored: a field of 4 becomes a kernel of 5,
    // and the result is at least 1.
    if (!HandleBlurSample(context, uv, blurred, fragment, name, GetField(descriptor, P_KERNEL) + 1)) return false;
    return context.configurator->AddBinding(blurred, color);
}

bool KyVSMBlurMaterial::HandleBlurSample(KyFragmentMaterialContext& context, KyMaterialResource* texCoord,
                                         KyMaterialResource*& colorOut, KyMaterialNode*& fragmentOut,
                                         const char* fragmentName, uint32_t kernelSize) {
    colorOut = nullptr;
    fragmentOut = nullptr;
    KyPointer<KyMaterialNode> fragment = GetLibraryFragment(KyFixedString(fragmentName));
    KyMaterialResource* sampler = AddTextureSampler(context, KyFixedString("Base"), 0, 0, 0);
    if (!fragment || sampler == nullptr || !context.configurator->AddNode(fragment)) return false;
    // These two results are kept and tested further down, after the remaining inputs are bound. A
    // failure in either still fails the method.
    const bool coordinateBound = Bind(context, texCoord, fragment, "TexCoord");
    const bool samplerBound = Bind(context, sampler, fragment, "Sampler");
    if (!Bind(context, context.statics->AddOutputConstant("bool", "(false)"), fragment, "Saturate") ||
        !Bind(context, Predefined(context, "TexSizeBase"), fragment, "MapSize"))
        return false;
    char literal[32];
    // The size is written into the program text as a constant, so 16 becomes "(16.0)" and a
    // different size means a different program. The ".0" makes it a float literal. Even the
    // largest 32-bit value takes 14 characters, well within the buffer.
    std::snprintf(literal, sizeof(literal), "(%u.0)", kernelSize);
    if (!Bind(context, context.statics->AddOutputConstant("float", literal), fragment, "KernelSize") ||
        !coordinateBound || !samplerBound)
        return false;
    // Both results point into a node that the configurator now holds; the local reference ends
    // with this method.
    fragmentOut = fragment;
    colorOut = fragment->GetOutputResourceByVariableName(KyFixedString("ColorOut"));
    return colorOut != nullptr;
}
