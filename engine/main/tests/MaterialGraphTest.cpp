// Material graphs: sockets, type compatibility, code-block choice, node
// libraries and the configurator's bindings.
#include <string>

#include "engine/main/materials/KyMaterialConfigurator.h"
#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/materials/KyMaterialNodeLibrary.h"
#include "engine/main/tests/KyTestSupport.h"

namespace {

// Builds small material graphs in memory and checks what nodes, libraries and the configurator
// accept, choose and hand back. A node makes its own sockets and returns them as plain pointers;
// once the configurator has been given the nodes, it can link an output socket to an input socket
// as a binding. A fragment picks among its code blocks by language, platform and target, and a
// library answers a name with a clone or with the stored node itself. The tests make their own
// graphs and have only the target list and the block helper in common.
class MaterialGraphTest : public kytest::EngineTest {};

// The order is the order of preference. The null ends the list, since no count is passed along
// with it; without it a reader would run past the array.
const char* const kVertexTargets[] = {"vs_3_0", "vs_2_a", nullptr};

// Language and platform strings hold several names split by a slash, so a block made with the
// default answers a request for "DX9" alone. Tests about platforms pass their own.
KyPointer<KyCodeBlock> Block(const char* targets, const char* text,
                             const char* platforms = "DX9/OpenGL") {
    KyPointer<KyCodeBlock> block = new KyCodeBlock();
    block->SetLanguage("hlsl/Cg");
    block->SetPlatforms(platforms);
    block->SetTargets(targets);
    block->SetText(text);
    return block;
}

TEST_F(MaterialGraphTest, AnOutputOfOneVariableIsAddedOnce) {
    KyPointer<KyMaterialNode> node = new KyMaterialNode("Vertex", "Node");
    KyMaterialResource* first = node->AddOutputResource("float4", "Color", "", "Result");
    // Type, semantic and last argument all differ from the first call; only the variable repeats,
    // which shows that the variable alone is the key.
    KyMaterialResource* again = node->AddOutputResource("float2", "TexCoord", "", "Result", 3);
    EXPECT_EQ(first, again);
    EXPECT_EQ(node->GetOutputResourceCount(), 1u);
    // The socket keeps the type of the first call: the float2 asked for second is dropped, not
    // merged in.
    EXPECT_STREQ(again->GetType().GetText(), "float4");
    // Inputs are not checked: two of one variable are two sockets.
    node->AddInputResource("float4", "Color", "", "A");
    node->AddInputResource("float4", "Color", "", "A");
    EXPECT_EQ(node->GetInputResourceCount(), 2u);
}

TEST_F(MaterialGraphTest, WiderFloatVectorsFeedNarrowerOnes) {
    KyPointer<KyMaterialConfigurator> graph =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    // The rule runs one way. A float4 can feed a float3 by dropping a component, but a float3
    // lacks the fourth that a float4 needs. Matrices and samplers match only their own type here,
    // and int and float do not convert in either direction.
    struct Row {
        const char* output;
        const char* input;
        bool compatible;
    } rows[] = {
        {"float4", "float3", true},
        {"float4", "float", true},
        {"float3", "float2", true},
        {"float2", "float", true},
        {"float3", "float4", false},
        {"float", "float2", false},
        {"float4x4", "float4x4", true},
        {"float4x4", "float4", false},
        {"sampler2D", "samplerCUBE", false},
        {"int", "float", false},
        {"float", "int", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.output) + " -> " + row.input);
        EXPECT_EQ(graph->AreTypesCompatible(row.output, row.input), row.compatible);
    }

    KyPointer<KyMaterialNode> from = new KyMaterialNode("Vertex", "From");
    KyPointer<KyMaterialNode> to = new KyMaterialNode("Vertex", "To");
    // Both nodes join the graph before any binding is made, because a socket of a node the graph
    // does not hold is refused whatever its type.
    graph->AddNode(from);
    graph->AddNode(to);
    KyMaterialResource* wide = from->AddOutputResource("float4", "Color", "", "Wide");
    KyMaterialResource* narrow = from->AddOutputResource("float3", "Color", "", "Narrow");
    EXPECT_TRUE(graph->AddBinding(wide, to->AddInputResource("float3", "Color", "", "Three")));
    // AddBinding applies the same width rule as the table above. The refused pair leaves nothing
    // behind, so the count below is 1 and not 2.
    EXPECT_FALSE(graph->AddBinding(narrow, to->AddInputResource("float4", "Color", "", "Four")));
    EXPECT_EQ(graph->GetBindingCount(), 1u);
}

TEST_F(MaterialGraphTest, BindingsOfSocketsOutsideTheGraphAreRefused) {
    KyPointer<KyMaterialConfigurator> graph =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    KyPointer<KyMaterialNode> inside = new KyMaterialNode("Vertex", "Inside");
    KyPointer<KyMaterialNode> outside = new KyMaterialNode("Vertex", "Outside");
    graph->AddNode(inside);
    KyMaterialResource* in = inside->AddInputResource("float4", "Color", "", "In");
    // The type equals that of the input, so a refusal can only come from the node being outside
    // the graph.
    KyMaterialResource* out = outside->AddOutputResource("float4", "Color", "", "Out");
    EXPECT_FALSE(graph->AddBinding(out, in));
    EXPECT_FALSE(graph->AddBindingByName("Out", outside, "In", inside));
    // Here the node is in the graph but has no output of that name.
    EXPECT_FALSE(graph->AddBindingByName("Missing", inside, "In", inside));
    EXPECT_FALSE(graph->AddBinding(nullptr, in));
    EXPECT_EQ(graph->GetBindingCount(), 0u);
}

TEST_F(MaterialGraphTest, CodeBlocksAreChosenTargetByTarget) {
    KyPointer<KyMaterialFragmentNode> fragment = new KyMaterialFragmentNode("Vertex", "Fragment");
    KyPointer<KyCodeBlock> older = Block("vs_2_a", "older");
    // The upper-case target must still match the lower-case list; language and platform ignore
    // case as well, as the later lookup shows.
    KyPointer<KyCodeBlock> newer = Block("VS_3_0", "newer");
    // The right target for the wrong platform. If platforms were ignored, this block would win the
    // first lookup, since its target is tried before vs_2_a.
    KyPointer<KyCodeBlock> otherPlatform = Block("vs_3_0", "elsewhere", "Xenon");
    fragment->AddCodeBlock(older);
    fragment->AddCodeBlock(otherPlatform);
    // Only a block for vs_2_a: it is taken though vs_3_0 is tried first.
    EXPECT_EQ(fragment->GetCodeBlock("hlsl", "DX9", kVertexTargets), older.Get());
    fragment->AddCodeBlock(newer);
    // The block added last wins, because the target list decides and not the order in which blocks
    // were added.
    EXPECT_EQ(fragment->GetCodeBlock("HLSL", "dx9", kVertexTargets), newer.Get());
    EXPECT_EQ(fragment->GetCodeBlock("hlsl", "", kVertexTargets), nullptr);
    EXPECT_EQ(fragment->GetCodeBlock("glsl", "DX9", kVertexTargets), nullptr);
    EXPECT_EQ(fragment->GetCodeBlock("hlsl", "DX9", nullptr), nullptr);
}

TEST_F(MaterialGraphTest, LibraryClonesAreTheGraphsOwn) {
    KyPointer<KyMaterialNodeLibrary> library = new KyMaterialNodeLibrary(3);
    KyPointer<KyMaterialFragmentNode> fragment = new KyMaterialFragmentNode("Pixel", "Tint");
    fragment->AddInputResource("float4", "Color", "", "Color");
    fragment->AddCodeBlock(Block("ps_2_0", "Result = Color;"));
    fragment->SetDescription("A tint.");
    library->AddNode(fragment);

    // True asks for a clone, and each call makes a new one.
    KyPointer<KyMaterialNode> first = library->GetFragmentNode("Tint", true);
    KyPointer<KyMaterialNode> second = library->GetFragmentNode("Tint", true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_NE(first.Get(), fragment.Get());
    // The library returns the base type, so the class is checked before the cast; the clone must
    // have kept the derived class.
    ASSERT_TRUE(first->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI));
    auto* clone = static_cast<KyMaterialFragmentNode*>(first.Get());
    EXPECT_STREQ(clone->GetDescription().GetText(), "A tint.");
    EXPECT_EQ(clone->GetCodeBlockAt(0), fragment->GetCodeBlockAt(0));  // blocks are shared
    EXPECT_NE(clone->GetInputResource(0), fragment->GetInputResource(0));
    // Changes to the clone's sockets must not show in the library's node, which is read again
    // below.
    clone->GetInputResource(0)->SetType("float3");
    clone->AddOutputResource("float4", "Color", "", "Result");
    EXPECT_STREQ(fragment->GetInputResource(0)->GetType().GetText(), "float4");
    EXPECT_EQ(fragment->GetOutputResourceCount(), 0u);
    // False hands out the stored node itself, so a change made through that pointer would reach
    // the library.
    EXPECT_EQ(library->GetFragmentNode("Tint", false), fragment.Get());
    EXPECT_EQ(library->GetFragmentNode("Absent", true), nullptr);
}

TEST_F(MaterialGraphTest, RemovingABindingMovesTheLastIntoItsPlace) {
    KyPointer<KyMaterialConfigurator> graph =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    KyPointer<KyMaterialNode> from = new KyMaterialNode("Vertex", "From");
    KyPointer<KyMaterialNode> to = new KyMaterialNode("Vertex", "To");
    graph->AddNode(from);
    graph->AddNode(to);
    KyMaterialResource* out = from->AddOutputResource("float4", "Color", "", "Out");
    to->AddInputResource("float4", "Color", "", "A");
    to->AddInputResource("float4", "Color", "", "B");
    to->AddInputResource("float4", "Color", "", "C");
    for (const char* name : {"A", "B", "C"})
        ASSERT_TRUE(graph->AddBindingToInputName(out, name, to));
    ASSERT_EQ(graph->GetBindingCount(), 3u);
    KyMaterialResourceBinding* first = graph->GetBindingAt(0);
    KyMaterialResourceBinding* third = graph->GetBindingAt(2);
    // The index counts among the bindings of this output, from 0, so 2 is the third.
    EXPECT_EQ(graph->GetBindingFromOutput(out, 2), third);
    EXPECT_TRUE(graph->RemoveBinding(first));
    EXPECT_EQ(graph->GetBindingCount(), 2u);
    // The list A, B, C becomes C, B: the last fills the gap and nothing else shifts. An index
    // taken before a removal may therefore name another binding after it.
    EXPECT_EQ(graph->GetBindingAt(0), third);
    EXPECT_FALSE(graph->RemoveBinding(first));
    // Names go to every binding of a socket, or only to unnamed ones.
    graph->SetBindingNamesFromOutput(out, "x", true);
    // The binding is already named "x", and false spares named bindings, so "y" is not taken until
    // the call with true.
    graph->SetBindingNamesToInput(third->GetInputResource(), "y", false);
    EXPECT_STREQ(third->GetVariableName().GetText(), "x");
    graph->SetBindingNamesToInput(third->GetInputResource(), "y", true);
    EXPECT_STREQ(third->GetVariableName().GetText(), "y");
}

TEST_F(MaterialGraphTest, SemanticsSortAndNameByTheirTable) {
    KyPointer<KyMaterialConfigurator> graph =
        new KyMaterialConfigurator("DX9", "hlsl", kVertexTargets);
    EXPECT_STREQ(graph->GetPlatformSemantic("TexCoord"), "TEXCOORD");
    EXPECT_EQ(graph->GetSemanticSlot("TexCoord"), 5u);
    EXPECT_STREQ(graph->GetPlatformSemantic("Color"), "COLOR");
    EXPECT_EQ(graph->GetSemanticSlot("Sample"), 13u);
    // Two semantics may share a platform name, here with TexCoord, yet each has its own slot: 5
    // for TexCoord and 6 for WorldView. The platform name alone cannot tell them apart.
    EXPECT_STREQ(graph->GetPlatformSemantic("WorldView"), "TEXCOORD");
    EXPECT_EQ(graph->GetSemanticSlot("WorldView"), 6u);
    EXPECT_EQ(graph->GetLastSemanticSlot(), 13u);
}

}  // namespace
