// The demo material's fragments, passes and graphs.
#include "tools/shadergen/DemoMaterial.h"

#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/shaders/KyShaderConstantMap.h"

namespace shadergen {

namespace {

// Language and platforms are the same for each fragment built by Fragment; the targets are passed
// in, since they depend on the stage.
constexpr const char* kLanguage = "hlsl/Cg";
constexpr const char* kPlatforms = "D3D11/D3D10/DX9/Xenon/PS3/OpenGL";
// Compiler targets joined by slashes, one list per stage. MultiplyColors brings its own list, as
// it names targets of both stages.
constexpr const char* kVertexTargets = "vs_1_1/vs_2_0/vs_2_a/vs_3_0";
constexpr const char* kPixelTargets = "ps_2_0/ps_2_a/ps_2_b/ps_3_0";

// Makes a fragment node with a single code block, or returns null if either allocation fails. The
// node has no inputs or outputs yet: the caller adds them, and their variable names must be the
// ones the code text uses.
KyPointer<KyMaterialFragmentNode> Fragment(const char* type, const char* name,
                                           const char* description, const char* targets,
                                           const char* code) {
    KyPointer<KyMaterialFragmentNode> fragment =
        new (std::nothrow) KyMaterialFragmentNode(type, name);
    KyPointer<KyCodeBlock> block = new (std::nothrow) KyCodeBlock();
    if (!fragment || !block) return nullptr;
    fragment->SetDescription(description);
    block->SetLanguage(kLanguage);
    block->SetPlatforms(kPlatforms);
    block->SetTargets(targets);
    block->SetText(code);
    fragment->AddCodeBlock(block);
    return fragment;
}

// Both results start at 0, so a name for which the lookup sets nothing yields code 0. The index is
// there because the call requires it and is dropped.
uint32_t PredefinedCode(const char* name) {
    uint32_t code = 0, index = 0;
    KyShaderConstantMap::LookUpPredefinedMapping(name, code, index);
    return code;
}

}  // namespace

// Returns null if the library itself cannot be allocated. A fragment that cannot be made is just
// left out, which is why the graph methods test what GetLibraryFragment gives them.
KyMaterialNodeLibrary* DemoMaterial::CreateLibrary() {
    auto* library = new (std::nothrow) KyMaterialNodeLibrary(1);
    if (library == nullptr) return nullptr;
    if (KyPointer<KyMaterialFragmentNode> transform =
            Fragment("Vertex", "TransformPosition", "The object's position, projected.",
                     kVertexTargets, "    ProjPos = mul(float4(Position, 1.0), WorldViewProj);")) {
        // The last argument is the variable name in the fragment's code and the name by which the
        // graph methods bind. Renaming WorldViewProj here means renaming it in the code text and
        // in GenerateVertexGraph as well.
        transform->AddInputResource("float3", "Position", "", "Position");
        transform->AddInputResource("float4x4", "Matrix", "", "WorldViewProj");
        transform->AddOutputResource("float4", "Position", "", "ProjPos");
        library->AddNode(transform);
    }
    if (KyPointer<KyMaterialFragmentNode> sample =
            Fragment("Pixel", "SampleTexture", "A texel of a 2D map.", kPixelTargets,
                     "    Color = tex2D(Sampler, UV);")) {
        sample->AddInputResource("sampler2D", "Sampler", "", "Sampler");
        sample->AddInputResource("float2", "TexCoord", "", "UV");
        sample->AddOutputResource("float4", "Color", "", "Color");
        library->AddNode(sample);
    }
    // Lists vertex targets too, though in this material it is the pixel graph that asks for it.
    if (KyPointer<KyMaterialFragmentNode> multiply =
            Fragment("Pixel", "MultiplyColors", "The product of two colours.",
                     "ps_2_0/ps_2_a/ps_2_b/ps_3_0/vs_2_0/vs_3_0", "    Result = A * B;")) {
        // A and B agree in everything but the variable name, so a binding has to pick its input by
        // that name.
        multiply->AddInputResource("float4", "Color", "", "A");
        multiply->AddInputResource("float4", "Color", "", "B");
        multiply->AddOutputResource("float4", "Color", "", "Result");
        library->AddNode(multiply);
    }
    return library;
}

// Each material builds a library of its own. It is added during construction, so the fragments can
// be found by name before the first graph is generated.
DemoMaterial::DemoMaterial(const char* name) : KyFragmentMaterial(nullptr, name, 1, 0, 1, false) {
    KyPointer<KyMaterialNodeLibrary> library = CreateLibrary();
    AddNodeLibrary(library);
}

// The object, its properties and its effects are ignored, so everything drawn with the material
// gets the same descriptor. False means the descriptor has no word to hold the features.
bool DemoMaterial::GenerateDescriptor(const KyRenderObject*, const KyPropertyState*,
                                      const KyDynamicEffectState*,
                                      KyMaterialDescriptor& descriptor) const {
    if (descriptor.GetWordCount() == 0) return false;
    descriptor.SetName("FVDemoMaterialDescriptor");
    // Word 0 carries the features on: GeneratePassDescriptors splits it into the stages'
    // descriptors, and the graph methods read those and not the member.
    descriptor.GetWords()[0] = m_uiFeatures;
    return true;
}

// Returns 0 for success and 1 for failure, the reverse of the bool methods here. The counter rises
// before the checks, so it counts failed calls too. On failure passCount and the passes are left
// as they were; the caller has to supply at least one pass to fill.
uint32_t DemoMaterial::GeneratePassDescriptors(KyMaterialDescriptor* descriptor,
                                               KyFragmentMaterialPassArray& passes,
                                               uint32_t maxPasses, uint32_t& passCount) {
    ++m_uiPassGenerations;
    if (descriptor == nullptr || descriptor->GetWordCount() == 0 || maxPasses == 0 ||
        passes.empty())
        return 1;
    const uint32_t features = descriptor->GetWords()[0];
    // The vertex program does nothing with the tint, so its bit is dropped: features 7 gives 3 for
    // the vertex stage and 7 for the pixel stage. Materials that differ just in kTint thus have
    // equal vertex descriptors. Bits beyond the three features are masked out of both.
    passes[0].vertexDescriptor.GetWords()[0] = features & (kVertexColors | kBaseMap);
    passes[0].pixelDescriptor.GetWords()[0] = features & (kVertexColors | kBaseMap | kTint);
    passCount = 1;
    return 0;
}

// Gives 0 when both programs are there and 4 + 1 = 5 when both are missing. The geometry program
// is not looked at, since the material has none.
uint32_t DemoMaterial::GetProgramFailureMask(const KyGPUProgram* vertex, const KyGPUProgram*,
                                             const KyGPUProgram* pixel) {
    return (vertex == nullptr ? kVertexMissing : 0) + (pixel == nullptr ? kPixelMissing : 0);
}

KyShader* DemoMaterial::CreateShader(KyMaterialDescriptor* descriptor) {
    return new (std::nothrow) RecordingFragmentShader(descriptor, m_kRefusals);
}

bool DemoMaterial::GenerateVertexGraph(KyFragmentMaterialContext& context,
                                       KyBitfieldDescriptor& descriptor) {
    // Has to succeed first: the configurator, inputs, outputs and uniforms of the context are
    // dereferenced from here on.
    if (!CreateContextNodes(context, KyGPUProgram::kVertexProgram)) return false;
    const uint32_t features = descriptor.GetWords()[0];
    KyMaterialConfigurator& graph = *context.configurator;
    KyPointer<KyMaterialNode> transform = GetLibraryFragment("TransformPosition");
    KyMaterialResource* worldViewProj =
        AddPredefinedUniform(*context.uniforms, PredefinedCode("WorldViewProj"), 0, 1, 0);
    KyMaterialResource* position =
        context.inputs->AddOutputResource("float3", "Position", "", "Position");
    KyMaterialResource* projected =
        context.outputs->AddInputResource("float4", "Position", "", "Position");
    // All four are tested before the graph is touched, so nothing is bound if one is missing.
    if (!transform || worldViewProj == nullptr || position == nullptr || projected == nullptr)
        return false;
    graph.AddNode(transform);
    // The chain stops at the first binding that fails, and bound then keeps the later steps from
    // adding or binding anything more.
    bool bound = graph.AddBindingToInputName(position, "Position", transform) &&
                 graph.AddBindingToInputName(worldViewProj, "WorldViewProj", transform) &&
                 graph.AddBindingFromOutputName("ProjPos", transform, projected);
    // The UV set goes straight from input to output without a fragment. GeneratePixelGraph
    // declares its matching input under the same bit, so the two stages must keep testing the same
    // features or the pixel program would read a value that is not written.
    if (features & kBaseMap) {
        bound = bound &&
                graph.AddBinding(context.inputs->AddOutputResource("float2", "TexCoord", "", "UV"),
                                 context.outputs->AddInputResource("float2", "TexCoord", "", "UV"));
    }
    if (features & kVertexColors) {
        bound = bound &&
                graph.AddBinding(context.inputs->AddOutputResource("float4", "Color", "", "Color"),
                                 context.outputs->AddInputResource("float4", "Color", "", "Color"));
    }
    return bound;
}

bool DemoMaterial::GeneratePixelGraph(KyFragmentMaterialContext& context,
                                      KyBitfieldDescriptor& descriptor) {
    if (!CreateContextNodes(context, KyGPUProgram::kPixelProgram)) return false;
    const uint32_t features = descriptor.GetWords()[0];
    KyMaterialConfigurator& graph = *context.configurator;
    // The neutral start for the products. With no features set it is bound straight to the output,
    // and with a base map the sampled colour takes its place.
    KyMaterialResource* color =
        context.statics->AddOutputConstant("float4", "(1.0, 1.0, 1.0, 1.0)");
    bool bound = color != nullptr;
    // Each modulation multiplies what came so far by one more colour.
    auto multiply = [&](KyMaterialResource* by) {
        KyPointer<KyMaterialNode> product = GetLibraryFragment("MultiplyColors");
        if (!product || by == nullptr || !bound) return false;
        graph.AddNode(product);
        // The colour so far must be bound to A before the variable moves on to the product's
        // Result. With all three features it runs from the sampled texel to texel times vertex
        // colour, then to that times the diffuse colour.
        bound = graph.AddBindingToInputName(color, "A", product) &&
                graph.AddBindingToInputName(by, "B", product);
        color = product->GetOutputResourceByVariableName("Result");
        return bound;
    };
    // Comes before the modulations because it replaces the colour and does not multiply it; placed
    // later, it would throw away the products made so far.
    if (features & kBaseMap) {
        KyPointer<KyMaterialNode> sample = GetLibraryFragment("SampleTexture");
        KyMaterialResource* sampler = AddTextureSampler(context, "Base", 0, 0, 0);
        KyMaterialResource* uv = context.inputs->AddOutputResource("float2", "TexCoord", "", "UV");
        if (!sample || sampler == nullptr || uv == nullptr) return false;
        graph.AddNode(sample);
        bound = bound && graph.AddBindingToInputName(sampler, "Sampler", sample) &&
                graph.AddBindingToInputName(uv, "UV", sample);
        color = sample->GetOutputResourceByVariableName("Color");
    }
    if (features & kVertexColors)
        multiply(context.inputs->AddOutputResource("float4", "Color", "", "Color"));
    if (features & kTint)
        multiply(
            AddPredefinedUniform(*context.uniforms, PredefinedCode("MaterialDiffuse"), 0, 1, 0));
    // Whatever colour the steps above ended with is bound to the program's one output.
    KyMaterialResource* result = context.outputs->AddInputResource("float4", "Color", "", "Color");
    return bound && graph.AddBinding(color, result);
}

}  // namespace shadergen
