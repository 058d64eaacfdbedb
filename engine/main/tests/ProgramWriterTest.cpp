// The HLSL program writer: the text of a test graph to the character, what
// it does with graphs it cannot write, and programs that compile through
// the device layer with constant tables of exactly the writer's uniforms.
#include <set>
#include <string>

#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/shadergen/DemoMaterial.h"
#include "tools/shadergen/DeviceProgramCache.h"

namespace {

// Adds nothing to the base fixture. Each test builds its own graphs, because Generate changes the
// graph it writes: it removes bindings and gives the remaining ones their variable names.
class ProgramWriterTest : public kytest::EngineTest {};

// Passed on as a bare pointer with no length, so the trailing nullptr marks the end. A fragment
// can be written only if one of its code blocks names a target from this list.
const char* const kVertexTargets[] = {"vs_3_0", "vs_2_a", "vs_2_0", "vs_1_1", nullptr};

// Makes a fragment with a single code block and no resources. The code is pasted as the function
// body under a signature built from the resources the caller adds later, so the variables it uses
// must be spelled exactly like those resources.
KyPointer<KyMaterialFragmentNode> Fragment(const char* name, const char* code) {
    KyPointer<KyMaterialFragmentNode> fragment = new KyMaterialFragmentNode("Vertex", name);
    KyPointer<KyCodeBlock> block = new KyCodeBlock();
    block->SetLanguage("hlsl/Cg");
    // The lists are separated by slashes. The graphs here ask for "DX9" and "hlsl", so both must
    // occur among the entries for the block to be chosen.
    block->SetPlatforms("D3D11/D3D10/DX9/Xenon/PS3/OpenGL");
    block->SetTargets("vs_2_0/vs_3_0");
    block->SetText(code);
    fragment->AddCodeBlock(block);
    return fragment;
}

// The test graph of a vertex program: a position transformed straight into
// Out.Position; two clones of one fragment scaling the colour, the first by
// a float4 literal, its result a local of the second; two texture
// coordinates combined by a fragment whose call passes column 80; and a
// chain of two fragments that feeds nothing.
struct TestGraph {
    KyPointer<KyMaterialConfigurator> graph =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    // Outputs of this node become members of the Input struct and are read as In.<variable> in the
    // calls.
    KyPointer<KyMaterialResourceProducerNode> inputs =
        new KyMaterialResourceProducerNode("VertexIn", "Vertex");
    // Outputs of this node become global declarations and, after Generate, entries of the uniform
    // list.
    KyPointer<KyMaterialResourceProducerNode> uniforms =
        new KyMaterialResourceProducerNode("Uniforms", "Uniform");
    // Outputs of this node are neither declared nor listed as uniforms; their value is written as
    // a literal into the call that uses them.
    KyPointer<KyMaterialResourceProducerNode> statics =
        new KyMaterialResourceProducerNode("Statics", "Static");
    // The consuming end: its inputs become members of the Output struct. What leads to none of
    // them is pruned.
    KyPointer<KyMaterialResourceConsumerNode> outputs =
        new KyMaterialResourceConsumerNode("VertexOut", "Vertex");
    KyPointer<KyMaterialFragmentNode> transform =
        Fragment("TransformPosition", "    ProjPos = mul(float4(Position, 1.0), WorldViewProj);");
    KyPointer<KyMaterialFragmentNode> scale = Fragment("ScaleColor", "    Result = Color * Scale;");
    // Stays null until the constructor clones scale, which has to wait until scale has its
    // resources.
    KyPointer<KyMaterialNode> scaleAgain;
    KyPointer<KyMaterialFragmentNode> combine =
        Fragment("CombineCoordinates", "    CombinedCoordinates = First * 0.5 + Second * 0.5;");
    KyPointer<KyMaterialFragmentNode> unused = Fragment("Unused", "    Doubled = UV * 2.0;");
    KyPointer<KyMaterialFragmentNode> unusedToo =
        Fragment("UnusedToo", "    Halved = Doubled * 0.5;");

    // Works in three stages: resources on the fragments, nodes into the graph, then bindings.
    // Bindings come last because they look up resources by variable name on nodes that must
    // already have them.
    TestGraph() {
        // Appears in the comment block above the written function. The other fragments have no
        // description and get an empty line there instead.
        transform->SetDescription("Projects the position.");
        // The first string is the type, the second the semantic and the last the variable. The
        // order of these calls is the order of the written parameters, inputs before outputs.
        transform->AddInputResource("float3", "Position", "", "Position");
        // The semantic here is Matrix, while the uniform bound to it below has WorldViewProj.
        // Bindings pair the two by variable name, so the semantics need not agree.
        transform->AddInputResource("float4x4", "Matrix", "", "WorldViewProj");
        transform->AddOutputResource("float4", "Position", "", "ProjPos");
        scale->AddInputResource("float4", "Color", "", "Color");
        scale->AddInputResource("float4", "Color", "", "Scale");
        scale->AddOutputResource("float4", "Color", "", "Result");
        // Cloned only after all three resources are in place, since the bindings below look up
        // Color, Scale and Result on the clone too.
        scaleAgain = scale->Clone();
        combine->AddInputResource("float2", "TexCoord", "", "First");
        combine->AddInputResource("float2", "TexCoord", "", "Second");
        combine->AddOutputResource("float2", "TexCoord", "", "CombinedCoordinates");
        unused->AddInputResource("float2", "TexCoord", "", "UV");
        unused->AddOutputResource("float2", "TexCoord", "", "Doubled");
        unusedToo->AddInputResource("float2", "TexCoord", "", "Doubled");
        unusedToo->AddOutputResource("float2", "TexCoord", "", "Halved");

        // The casts give the braced list one element type; with four or six different pointer
        // types the loop would not compile.
        for (KyMaterialNode* node : {static_cast<KyMaterialNode*>(inputs.Get()),
                                     static_cast<KyMaterialNode*>(uniforms.Get()),
                                     static_cast<KyMaterialNode*>(statics.Get()),
                                     static_cast<KyMaterialNode*>(outputs.Get())})
            graph->AddNode(node);
        // The colour fragments come before what feeds them, so ordering
        // takes more than one pass.
        for (KyMaterialNode* node : {static_cast<KyMaterialNode*>(scaleAgain.Get()),
                                     static_cast<KyMaterialNode*>(scale.Get()),
                                     static_cast<KyMaterialNode*>(transform.Get()),
                                     static_cast<KyMaterialNode*>(unusedToo.Get()),
                                     static_cast<KyMaterialNode*>(unused.Get()),
                                     static_cast<KyMaterialNode*>(combine.Get())})
            graph->AddNode(node);
        // The line break is kept, so the text fills two lines of the header comment.
        graph->SetDescription("TEST = 1\nSTAGE = vertex");

        KyMaterialResource* position =
            inputs->AddOutputResource("float3", "Position", "", "Position");
        // Added before both texture coordinates, yet the expected Input struct lists it after
        // them: members are not written in the order they were added.
        KyMaterialResource* color = inputs->AddOutputResource("float4", "Color", "", "Color");
        // Two outputs share the TexCoord semantic. They are numbered in the order added, so this
        // one becomes TEXCOORD0 and the detail coordinates TEXCOORD1.
        KyMaterialResource* base =
            inputs->AddOutputResource("float2", "TexCoord", "", "BaseTextureCoordinates");
        KyMaterialResource* detail =
            inputs->AddOutputResource("float2", "TexCoord", "", "DetailTextureCoordinates");
        KyMaterialResource* worldViewProj =
            uniforms->AddOutputResource("float4x4", "WorldViewProj", "", "g_WorldViewProj", 1, 2);
        KyMaterialResource* tint =
            uniforms->AddOutputResource("float4", "MaterialDiffuse", "", "g_MaterialDiffuse", 1, 2);
        // A constant has no variable name. Type and value are joined in the call, giving
        // float4(0.5, 0.5, 0.5, 1.0).
        KyMaterialResource* half = statics->AddOutputConstant("float4", "(0.5, 0.5, 0.5, 1.0)");

        Bind(graph->AddBindingToInputName(position, "Position", transform));
        Bind(graph->AddBindingToInputName(worldViewProj, "WorldViewProj", transform));
        // The consumer's input is created inside the call, so the order of these bindings also
        // fixes its resource indices: Position is 0, which a later test relies on.
        Bind(graph->AddBindingFromOutputName(
            "ProjPos", transform, outputs->AddInputResource("float4", "Position", "", "Position")));
        Bind(graph->AddBindingToInputName(color, "Color", scale));
        Bind(graph->AddBindingToInputName(half, "Scale", scale));
        // This Result feeds another fragment and so needs a local variable. The clone's own Result
        // is bound to an output below and goes straight into Out.Color.
        Bind(graph->AddBindingByName("Result", scale, "Color", scaleAgain));
        Bind(graph->AddBindingToInputName(tint, "Scale", scaleAgain));
        Bind(graph->AddBindingFromOutputName(
            "Result", scaleAgain, outputs->AddInputResource("float4", "Color", "", "Color")));
        Bind(graph->AddBindingToInputName(base, "First", combine));
        Bind(graph->AddBindingToInputName(detail, "Second", combine));
        Bind(graph->AddBindingFromOutputName(
            "CombinedCoordinates", combine,
            outputs->AddInputResource("float2", "TexCoord", "", "CombinedCoordinates")));
        // base already feeds First, so pruning this chain must drop the binding but keep the input
        // member. These two bindings bring the graph to 13; 11 remain after Generate.
        Bind(graph->AddBindingToInputName(base, "UV", unused));
        Bind(graph->AddBindingByName("Doubled", unused, "Doubled", unusedToo));
    }
    // A refused binding is reported as a failure of the running test, but construction goes on. A
    // text mismatch that follows may only be its consequence.
    void Bind(bool bound) { EXPECT_TRUE(bound); }
};

// Note the Types block, the banners, the TEXCOORD0, TEXCOORD1 and COLOR0
// members (texture coordinates first), the position written straight into
// Out.Position, the local of the first colour call, one ScaleColor function
// for its two calls, the float4 literal, the pruned chain (neither written
// nor called) and the wrapped call.
constexpr const char* kGoldenText = R"golden(/*
Shader description:
TEST = 1
STAGE = vertex
*/

//---------------------------------------------------------------------------
// Types:
#if defined(DIRECT3D)
#define BONEMATRIX_TYPE float4x3
#else
#define BONEMATRIX_TYPE float3x4
#endif
//---------------------------------------------------------------------------

//---------------------------------------------------------------------------
// Constant variables:
//---------------------------------------------------------------------------

float4x4 g_WorldViewProj;
float4 g_MaterialDiffuse;
//---------------------------------------------------------------------------
// Functions:
//---------------------------------------------------------------------------

/*

*/

void ScaleColor(float4 Color,
    float4 Scale,
    out float4 Result)
{
    Result = Color * Scale;
}
//---------------------------------------------------------------------------
/*
Projects the position.
*/

void TransformPosition(float3 Position,
    float4x4 WorldViewProj,
    out float4 ProjPos)
{
    ProjPos = mul(float4(Position, 1.0), WorldViewProj);
}
//---------------------------------------------------------------------------
/*

*/

void CombineCoordinates(float2 First,
    float2 Second,
    out float2 CombinedCoordinates)
{
    CombinedCoordinates = First * 0.5 + Second * 0.5;
}
//---------------------------------------------------------------------------
//---------------------------------------------------------------------------
// Input:
//---------------------------------------------------------------------------

struct Input
{
    float3 Position : POSITION0;
    float2 BaseTextureCoordinates : TEXCOORD0;
    float2 DetailTextureCoordinates : TEXCOORD1;
    float4 Color : COLOR0;

};

//---------------------------------------------------------------------------
// Output:
//---------------------------------------------------------------------------

struct Output
{
    float4 Position : POSITION0;
    float2 CombinedCoordinates : TEXCOORD0;
    float4 Color : COLOR0;

};

//---------------------------------------------------------------------------
// Main():
//---------------------------------------------------------------------------

Output Main(Input In)
{
    Output Out;
	// Function call #0
    float4 Result_CallOut0;
    ScaleColor(In.Color, float4(0.5, 0.5, 0.5, 1.0), Result_CallOut0);

	// Function call #1
    ScaleColor(Result_CallOut0, g_MaterialDiffuse, Out.Color);

	// Function call #2
    TransformPosition(In.Position, g_WorldViewProj, Out.Position);

	// Function call #3
    CombineCoordinates(In.BaseTextureCoordinates, In.DetailTextureCoordinates, 
        Out.CombinedCoordinates);

    return Out;
}

)golden";

// The two ScaleColor clones were added in reverse order of their dependency, yet the expected
// calls put the one that supplies the colour first, as call #0, and its user second.
TEST_F(ProgramWriterTest, TheTestGraphIsWrittenToTheCharacter) {
    TestGraph test;
    KyString text;
    KyMaterialResourceArray uniforms{0, 1};
    // The third argument is the program type: 0 for this vertex graph, 1 for the pixel graph
    // further down.
    ASSERT_TRUE(test.graph->Generate(text, "key", 0, uniforms));
    // Blanks count too: each "Function call" line starts with a tab, and the wrapped
    // CombineCoordinates line ends in a space. An editor that strips trailing blanks from the
    // literal breaks this comparison.
    EXPECT_EQ(std::string(text.GetText()), kGoldenText);
    // The list follows the order in which the uniforms were added to their node, not the order of
    // use: the tint is used in call #1, the matrix only in call #2.
    ASSERT_EQ(uniforms.GetSize(), 2u);
    EXPECT_STREQ(uniforms.GetAt(0)->GetVariable().GetText(), "g_WorldViewProj");
    EXPECT_STREQ(uniforms.GetAt(1)->GetVariable().GetText(), "g_MaterialDiffuse");
    // The pruned chain's input bindings are gone; the rest carry their names.
    EXPECT_EQ(test.graph->GetBindingCount(), 11u);
    EXPECT_EQ(test.graph->GetBindingToInput(test.unused->GetInputResource(0)), nullptr);
    // Generate stores the chosen name in the binding itself, so the clone's Color input can be
    // asked which variable supplies it.
    EXPECT_STREQ(test.graph->GetBindingToInput(test.scaleAgain->GetInputResource(0))
                     ->GetVariableName()
                     .GetText(),
                 "Result_CallOut0");
}

}  // namespace

namespace {

// Having nothing to write counts as success: Generate returns true, clears the old text and leaves
// the caller's uniforms alone.
TEST_F(ProgramWriterTest, AGraphWithoutBindingsGivesNoTextAndKeepsTheUniformList) {
    TestGraph test;
    KyPointer<KyMaterialConfigurator> empty =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    // The fragment comes from the other graph but brings no bindings along, since those belong to
    // the graph and not to the node.
    empty->AddNode(test.transform);
    KyMaterialResourceArray uniforms{0, 1};
    KyPointer<KyMaterialResource> kept = new KyMaterialResource();
    uniforms.Add(kept);
    KyString text("stale");
    EXPECT_TRUE(empty->Generate(text, "key", 0, uniforms));
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_EQ(uniforms.GetSize(), 1u);
    // Compares pointers, so an equal but newly made resource would not pass.
    EXPECT_EQ(uniforms.GetAt(0), kept.Get());
}

TEST_F(ProgramWriterTest, GraphsThatCannotBeWrittenFailWithNoText) {
    // A cycle: neither fragment is ever ready.
    TestGraph cycle;
    KyPointer<KyMaterialFragmentNode> back = Fragment("Back", "    Out2 = In2;");
    back->AddInputResource("float4", "Color", "", "In2");
    back->AddOutputResource("float4", "Color", "", "Out2");
    cycle.graph->AddNode(back);
    ASSERT_TRUE(cycle.graph->AddBindingByName("Result", cycle.scaleAgain, "In2", back));
    // The first clone's colour now comes from the second, through Back.
    cycle.graph->RemoveBinding(cycle.graph->GetBindingToInput(cycle.scale->GetInputResource(0)));
    // Closes the loop: scale feeds scaleAgain, scaleAgain feeds Back, and Back feeds scale. The
    // position and coordinate fragments could still be called, but one unresolved loop fails the
    // whole graph.
    ASSERT_TRUE(cycle.graph->AddBindingByName("Out2", back, "Color", cycle.scale));
    KyString text("stale");
    KyMaterialResourceArray uniforms{0, 1};
    EXPECT_FALSE(cycle.graph->Generate(text, "key", 0, uniforms));
    // The text began as "stale", so this shows that a failed Generate clears it and leaves no
    // partial program.
    EXPECT_TRUE(text.IsEmpty());

    // A fragment without code for any of the targets.
    TestGraph missing;
    // Language and platform match the graph; only ps_2_0 is absent from the vertex targets. The
    // failure therefore rests on the target alone.
    KyPointer<KyMaterialFragmentNode> pixelOnly = new KyMaterialFragmentNode("Vertex", "PixelOnly");
    KyPointer<KyCodeBlock> block = new KyCodeBlock();
    block->SetLanguage("hlsl");
    block->SetPlatforms("DX9");
    block->SetTargets("ps_2_0");
    pixelOnly->AddCodeBlock(block);
    pixelOnly->AddInputResource("float3", "Position", "", "Position");
    pixelOnly->AddOutputResource("float4", "Position", "", "Moved");
    missing.graph->AddNode(pixelOnly);
    // Frees the position output, index 0 in the order the constructor created them, so that
    // PixelOnly can take it over from the transform.
    missing.graph->RemoveBinding(
        missing.graph->GetBindingToInput(missing.outputs->GetInputResource(0)));
    ASSERT_TRUE(missing.graph->AddBindingToInputName(missing.inputs->GetOutputResource(0),
                                                     "Position", pixelOnly));
    // Ties PixelOnly to an output. Left unbound, it would feed nothing, like the chain that is
    // pruned, and its lack of code might never matter.
    ASSERT_TRUE(missing.graph->AddBindingFromOutputName("Moved", pixelOnly,
                                                        missing.outputs->GetInputResource(0)));
    EXPECT_FALSE(missing.graph->Generate(text, "key", 0, uniforms));
    EXPECT_TRUE(text.IsEmpty());
}

// A set ignores order and repeats, so the caller compares the list sizes separately.
std::set<std::string> UniformNames(const KyMaterialResourceArray& uniforms) {
    std::set<std::string> names;
    for (uint32_t i = 0; i < uniforms.GetSize(); ++i)
        names.insert(uniforms.GetAt(i)->GetVariable().GetText());
    return names;
}

std::set<std::string> TableNames(gpu::ID3DXConstantTable* table) {
    std::set<std::string> names;
    for (const auto& [name, reg] : shadergen::ListConstants(table)) names.insert(name);
    return names;
}

// Compiles a written program through the device layer as the renderer's
// cache does, and compares its constant table with the writer's uniforms.
void ExpectCompilesWithTheWritersUniforms(const KyString& text,
                                          const KyMaterialResourceArray& written,
                                          uint32_t programType, const char* profile) {
    // Names the profile in each failure message, as this helper runs for four combinations of
    // program and profile.
    SCOPED_TRACE(profile);
    KyPointer<shadergen::DeviceProgramCache> cache =
        new shadergen::DeviceProgramCache(programType, profile);
    // The cache gets a copy, so the size check at the end can tell whether compiling added or
    // removed entries.
    KyMaterialResourceArray uniforms{0, 1};
    for (uint32_t i = 0; i < written.GetSize(); ++i) uniforms.Add(written.GetAt(i));
    auto* program = static_cast<shadergen::DeviceProgram*>(
        cache->GenerateProgram("key", text.GetText(), uniforms));
    // Also guards the uses of program below. ASSERT_NE leaves only this helper, so the calling
    // test goes on to the next profile.
    ASSERT_NE(program, nullptr) << cache->GetLastError();
    // Checks both directions: a constant the writer did not list fails, and so does a listed
    // uniform that the compiler dropped as unused.
    EXPECT_EQ(TableNames(program->GetConstantTable()), UniformNames(written));
    EXPECT_EQ(uniforms.GetSize(), written.GetSize());
}

TEST_F(ProgramWriterTest, WrittenProgramsCompileWithExactlyTheWritersUniforms) {
    TestGraph test;
    KyString vertexText;
    KyMaterialResourceArray vertexUniforms{0, 1};
    ASSERT_TRUE(test.graph->Generate(vertexText, "key", 0, vertexUniforms));

    // The demo material's pixel graph with every feature: a sampler and a
    // constant.
    KyPointer<shadergen::DemoMaterial> material = new shadergen::DemoMaterial();
    // Plays the part kVertexTargets plays for vertex graphs: the list of targets the configurator
    // may write for.
    const char* const* pixelTargets = KyGPUProgramCache::GetValidProfiles("ps_3_0");
    KyFragmentMaterialContext context;
    // Set before GeneratePixelGraph runs, because the material builds its graph in this
    // configurator and Generate is then called on it.
    context.configurator = new KyMaterialConfigurator("DX9", "hlsl", pixelTargets);
    KyBitfieldDescriptor pixelDescriptor(KyFixedString(), 4);
    pixelDescriptor.GetWords()[0] = shadergen::DemoMaterial::kBaseMap |
                                    shadergen::DemoMaterial::kVertexColors |
                                    shadergen::DemoMaterial::kTint;
    ASSERT_TRUE(material->GeneratePixelGraph(context, pixelDescriptor));
    KyString pixelText;
    KyMaterialResourceArray pixelUniforms{0, 1};
    ASSERT_TRUE(context.configurator->Generate(pixelText, "key", 1, pixelUniforms));
    // Three features are switched on, but only two uniforms are expected: not every feature needs
    // one.
    EXPECT_EQ(UniformNames(pixelUniforms), (std::set<std::string>{"Base", "g_MaterialDiffuse"}));

    // Each text is generated once and compiled under both shader models, so it must be valid in
    // either.
    for (const auto& [vertexProfile, pixelProfile] :
         {std::pair{"vs_2_0", "ps_2_0"}, std::pair{"vs_3_0", "ps_3_0"}}) {
        ExpectCompilesWithTheWritersUniforms(vertexText, vertexUniforms, 0, vertexProfile);
        ExpectCompilesWithTheWritersUniforms(pixelText, pixelUniforms, 1, pixelProfile);
    }
}

}  // namespace

namespace {

TEST_F(ProgramWriterTest, SemanticsThatShareAPlatformSemanticNeverShareItsNumber) {
    // TexCoord (slot 5) and an unknown semantic (slot 6, TEXCOORD) with a
    // tangent between them: the unknown one is TEXCOORD1, not a second
    // TEXCOORD0.
    KyPointer<KyMaterialConfigurator> graph =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    // The graph has no fragments at all. Inputs bound directly to outputs are written as plain
    // assignments in Main.
    KyPointer<KyMaterialResourceProducerNode> inputs =
        new KyMaterialResourceProducerNode("VertexIn", "Vertex");
    KyPointer<KyMaterialResourceConsumerNode> outputs =
        new KyMaterialResourceConsumerNode("VertexOut", "Vertex");
    graph->AddNode(inputs);
    graph->AddNode(outputs);
    // Added in a different order from the one expected below, where TexCoord comes first, so the
    // test also shows that members are sorted by semantic.
    for (const char* semantic : {"Tangent", "WorldView", "TexCoord"}) {
        ASSERT_TRUE(graph->AddBinding(inputs->AddOutputResource("float3", semantic, "", semantic),
                                      outputs->AddInputResource("float3", semantic, "", semantic)));
    }
    KyString text;
    KyMaterialResourceArray uniforms{0, 1};
    ASSERT_TRUE(graph->Generate(text, "key", 0, uniforms));
    const std::string written = text.GetText();
    // One search string spans three whole lines, so it checks the order and adjacency of the
    // members as well as their numbers.
    EXPECT_NE(written.find("    float3 TexCoord : TEXCOORD0;\n    float3 Tangent : TANGENT0;\n"
                           "    float3 WorldView : TEXCOORD1;\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("    Out.Tangent = In.Tangent;\n"), std::string::npos);
}

}  // namespace
