// The shadow-write fragment libraries (order, sockets, texts byte for
// byte) and the technique lookups a write pass makes, with what they answer
// for an empty slot, an id no technique holds and a writer no library has.
#include <string>
#include <vector>

#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyShadowWriteFragments.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"

namespace kytest {
namespace {

// Both overloads turn a null text into an empty string, because building a std::string from a null
// pointer is undefined. A missing text then shows up as a failed comparison and not as a crash.
// The result is a copy, independent of the library it came from.
std::string Text(const KyString& text) { return text.GetText() != nullptr ? text.GetText() : ""; }
// Fixed strings need the same null check; types, variables, semantics and labels are compared
// through one of these two overloads.
std::string Text(const KyFixedString& text) { return text.GetText() != nullptr ? text.GetText() : ""; }

// Null covers two cases, a name the library lacks and a node that is no fragment, so callers
// assert on the result before using it. The pointer is borrowed: the library must stay alive while
// it is in use.
const KyMaterialFragmentNode* Fragment(const KyMaterialNodeLibrary& library, const char* name) {
    return dynamic_cast<const KyMaterialFragmentNode*>(library.GetFragmentNode(KyFixedString(name), false));
}

// Fragment names and texts are interned: the engine runs.
class ShadowWriteFragmentsTest : public EngineTest {};

// Each library is checked against the expected names twice, once through its nodes and once
// through the static name table, so the two cannot drift apart in content or order.
TEST_F(ShadowWriteFragmentsTest, EachKindsLibraryHoldsItsFragmentsInOrder) {
    struct Row {
        uint32_t kind;
        std::vector<std::string> names;
    };
    // The point row has two names where the others have three: there is no separate variance
    // writer for point lights.
    const Row rows[] = {
        {KyShadowTechnique::kDirectional, {"WriteDepthToColor", "WriteVSMDepthToColor", "TeeFloat4"}},
        {KyShadowTechnique::kPoint, {"WriteDepthToColor", "TeeFloat4"}},
        {KyShadowTechnique::kSpot, {"WriteDepthToColor", "WriteVSMDepthToColor", "TeeFloat4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        KyPointer<KyMaterialNodeLibrary> library = KyShadowWriteFragments::CreateLibrary(row.kind);
        ASSERT_TRUE(library);
        EXPECT_EQ(library->GetVersion(), 2);
        // Both counts are asserted before the loop, which uses the expected size as its bound for
        // indexing the library and the name table.
        ASSERT_EQ(library->GetNodeCount(), row.names.size());
        ASSERT_EQ(KyShadowWriteFragments::GetFragmentCount(row.kind), row.names.size());
        for (uint32_t i = 0; i < row.names.size(); ++i) {
            EXPECT_EQ(Text(library->GetNodeAt(i)->GetName()), row.names[i]);
            EXPECT_EQ(KyShadowWriteFragments::GetFragmentName(row.kind, i), row.names[i]);
        }
        // The index one past the last name, 3 for directional and 2 for point, answers null, so
        // the table can be walked without knowing its length.
        EXPECT_EQ(KyShadowWriteFragments::GetFragmentName(row.kind, static_cast<uint32_t>(row.names.size())),
                  nullptr);
    }
    // The kinds run from 0 to 2. Kind 3 gives no library and a count of 0.
    EXPECT_EQ(KyShadowWriteFragments::CreateLibrary(3), nullptr);
    EXPECT_EQ(KyShadowWriteFragments::GetFragmentCount(3), 0u);
}

// Whitespace counts in these comparisons: line breaks, indentation and trailing blanks are part of
// the expected strings, so reformatting a fragment's source makes this test fail.
TEST_F(ShadowWriteFragmentsTest, TextsAreByteExact) {
    const std::string depthText =
        "\n    This fragment writes projected depth to all color component outputs.\n    ";
    // The three libraries are held until the end of the test, since the fragment pointers taken
    // below belong to them.
    KyPointer<KyMaterialNodeLibrary> point = KyShadowWriteFragments::CreateLibrary(KyShadowTechnique::kPoint);
    KyPointer<KyMaterialNodeLibrary> directional =
        KyShadowWriteFragments::CreateLibrary(KyShadowTechnique::kDirectional);
    KyPointer<KyMaterialNodeLibrary> spot = KyShadowWriteFragments::CreateLibrary(KyShadowTechnique::kSpot);
    ASSERT_TRUE(point && directional && spot);

    // The point writer: the distance from the light.
    const KyMaterialFragmentNode* distance = Fragment(*point, "WriteDepthToColor");
    ASSERT_NE(distance, nullptr);
    EXPECT_EQ(Text(distance->GetType()), "Pixel");
    EXPECT_EQ(Text(distance->GetDescription()), depthText);
    // Counts are asserted before the indexed reads, so a missing socket ends the test instead of
    // reading past the end.
    ASSERT_EQ(distance->GetInputResourceCount(), 1u);
    const KyMaterialResource* vector = distance->GetInputResource(0);
    EXPECT_EQ(Text(vector->GetType()), "float3");
    EXPECT_EQ(Text(vector->GetVariable()), "WorldViewVector");
    EXPECT_EQ(Text(vector->GetSemantic()), "ViewVector");
    EXPECT_EQ(Text(vector->GetLabel()), "World");
    ASSERT_EQ(distance->GetOutputResourceCount(), 1u);
    EXPECT_EQ(Text(distance->GetOutputResource(0)->GetVariable()), "OutputColor");
    EXPECT_EQ(Text(distance->GetOutputResource(0)->GetSemantic()), "Color");
    ASSERT_EQ(distance->GetCodeBlockCount(), 1u);
    EXPECT_EQ(Text(distance->GetCodeBlockAt(0)->GetLanguage()), "hlsl/Cg");
    EXPECT_EQ(Text(distance->GetCodeBlockAt(0)->GetPlatforms()), "D3D11/D3D10/DX9/Xenon/PS3/OpenGL");
    EXPECT_EQ(Text(distance->GetCodeBlockAt(0)->GetTargets()), "ps_2_0/ps_4_0/ps_5_0");
    // The dot product of the vector with itself is its squared length and the root brings back the
    // length: (3, 4, 0) gives 25 and then 5. The other three channels are filled with 1.
    EXPECT_EQ(Text(distance->GetCodeBlockAt(0)->GetText()),
              "\n    float Depth = dot(WorldViewVector, WorldViewVector);\n    OutputColor.x = sqrt(Depth);\n"
              "    OutputColor.yzw = 1.0f;\n    ");

    // The directional variance writer: z / w and its square as they stand.
    const KyMaterialFragmentNode* variance = Fragment(*directional, "WriteVSMDepthToColor");
    ASSERT_NE(variance, nullptr);
    ASSERT_EQ(variance->GetCodeBlockCount(), 1u);
    EXPECT_EQ(Text(variance->GetInputResource(0)->GetVariable()), "WorldPosProjected");
    EXPECT_EQ(Text(variance->GetInputResource(0)->GetSemantic()), "Position");
    EXPECT_EQ(Text(variance->GetInputResource(0)->GetLabel()), "Proj");
    // For z = 5 and w = 10 the depth is 0.5, so x gets 0.5 and y gets 0.25. The last two channels
    // are filled with 1.
    EXPECT_EQ(Text(variance->GetCodeBlockAt(0)->GetText()),
              "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    OutputColor.x = Depth;\n"
              "    OutputColor.y = Depth * Depth;\n    OutputColor.zw = 1.0;\n    ");

    // The spot writer per platform: rescaled to 0..1 where clip depth
    // runs from -1.
    const KyMaterialFragmentNode* spotDepth = Fragment(*spot, "WriteDepthToColor");
    ASSERT_NE(spotDepth, nullptr);
    ASSERT_EQ(spotDepth->GetCodeBlockCount(), 3u);
    // The expected content of one code block of the spot writer; the array order is the order in
    // the fragment.
    struct Block {
        const char* platforms;
        const char* targets;
        const char* text;
    };
    // The rescaling maps -1 to 0, 0 to 0.5 and 1 to 1. OpenGL and PS3 have the same text but stay
    // separate blocks, and the leading blanks differ from those of the first block.
    const Block blocks[] = {
        {"D3D11/D3D10/DX9/Xenon", "ps_2_0/ps_4_0/ps_5_0",
         "\n        \n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    OutputColor.x = Depth;\n"
         "    OutputColor.yzw = 1.0f;\n    "},
        {"OpenGL", "ps_3_0",
         "       \n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    Depth = Depth * 0.5 + 0.5;\n"
         "    OutputColor.x = Depth;\n    OutputColor.yzw = 1.0f;\n    "},
        {"PS3", "ps_3_0",
         "       \n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    Depth = Depth * 0.5 + 0.5;\n"
         "    OutputColor.x = Depth;\n    OutputColor.yzw = 1.0f;\n    "},
    };
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Text(spotDepth->GetCodeBlockAt(i)->GetPlatforms()), blocks[i].platforms);
        EXPECT_EQ(Text(spotDepth->GetCodeBlockAt(i)->GetTargets()), blocks[i].targets);
        EXPECT_EQ(Text(spotDepth->GetCodeBlockAt(i)->GetText()), blocks[i].text);
    }
    const KyMaterialFragmentNode* spotVariance = Fragment(*spot, "WriteVSMDepthToColor");
    ASSERT_NE(spotVariance, nullptr);
    ASSERT_EQ(spotVariance->GetCodeBlockCount(), 3u);
    // The rescaling has to come before the squaring: a clip depth of 0 becomes 0.5 and its square
    // 0.25. Squaring first would store a second value that does not belong to the depth in x.
    EXPECT_EQ(Text(spotVariance->GetCodeBlockAt(1)->GetText()),
              "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    Depth = Depth * 0.5 + 0.5;\n"
              "    OutputColor.x = Depth;\n    OutputColor.y = Depth * Depth;\n    OutputColor.zw = 1.0;\n    ");

    // The two tees: one code, two layouts.
    const KyMaterialFragmentNode* teeA = Fragment(*directional, "TeeFloat4");
    const KyMaterialFragmentNode* teeB = Fragment(*spot, "TeeFloat4");
    ASSERT_TRUE(teeA != nullptr && teeB != nullptr);
    EXPECT_EQ(Text(teeA->GetType()), "Vertex/Pixel");
    EXPECT_EQ(Text(teeA->GetDescription()),
              "\n    This fragment splits and passes through a single float4 input into two \n    float4 outputs.\n    ");
    EXPECT_EQ(Text(teeB->GetDescription()),
              "\n      This fragment splits and passes through a single float4 input into two\n"
              "      float4 outputs.\n    ");
    EXPECT_EQ(Text(teeA->GetCodeBlockAt(0)->GetTargets()), "vs_1_1/ps_2_0/vs_4_0/ps_4_0/vs_5_0/ps_5_0");
    EXPECT_EQ(Text(teeA->GetCodeBlockAt(0)->GetText()), "\n    Output1 = Input;\n    Output2 = Input;\n    ");
    EXPECT_EQ(Text(teeB->GetCodeBlockAt(0)->GetText()), "\n      Output1 = Input;\n      Output2 = Input;\n    ");
    ASSERT_EQ(teeA->GetOutputResourceCount(), 2u);
    EXPECT_EQ(Text(teeA->GetOutputResource(1)->GetVariable()), "Output2");
}

// The lookups need a running shadow manager with its start-up techniques, so this fixture adds one
// to the engine. It starts afresh for each test, so a technique registered in one does not show up
// in another.
class ShadowWriteLookupTest : public EngineTest {
protected:
    // The order is engine, renderer, manager. If the manager fails to start, the fatal assertion
    // keeps the test body from running with a null manager.
    void SetUp() override {
        EngineTest::SetUp();
        renderer = new RecordingRenderer();
        ASSERT_TRUE(KyShadowManager::Initialize());
        manager = KyShadowManager::Get();
    }
    // Taken down in the reverse order of SetUp: manager, renderer, engine.
    void TearDown() override {
        KyShadowManager::Shutdown();
        renderer = nullptr;
        EngineTest::TearDown();
    }
    KyPointer<RecordingRenderer> renderer;
    // Borrowed: the object belongs to the manager's own Initialize and Shutdown pair.
    KyShadowManager* manager = nullptr;
};

TEST_F(ShadowWriteLookupTest, ActiveSlotGivesItsTechniquesIDAndAnEmptySlotFails) {
    // 99 is an id no answer here gives, so the 2 that follows must have been written by the call.
    uint32_t id = 99;
    ASSERT_TRUE(KyShadowWriteFragments::GetActiveTechniqueID(manager, 2, id));
    EXPECT_EQ(id, 2u);
    // Slot 3 holds no technique at start-up: the pass cannot name its writer.
    id = 99;
    EXPECT_FALSE(KyShadowWriteFragments::GetActiveTechniqueID(manager, 3, id));
    // A failed lookup also writes the id, setting it to 0. Since 0 is a real technique's id too,
    // callers must look at the return value and not at the id.
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(KyShadowWriteFragments::GetActiveTechniqueID(manager, 4, id));
    // A missing manager is reported like an empty slot, by returning false.
    EXPECT_FALSE(KyShadowWriteFragments::GetActiveTechniqueID(nullptr, 0, id));
}

TEST_F(ShadowWriteLookupTest, WriteFragmentComesFromTheFirstLibraryHoldingItOrNotAtAll) {
    // The three writer names stand in the order directional, point, spot. One is held by no
    // library, one exists and one is empty, so a single technique covers three outcomes in the
    // rows below.
    KyPointer<KyShadowTechnique> strange =
        new KyShadowTechnique("Strange", "ShadowMap", "ShadowCubeMap", "SpotShadowMap", "NoSuchWriter",
                              "WriteDepthToColor", "", true, false);
    // Registered in slot 3, which is empty at start-up, under id 6. The rows look it up by the id.
    ASSERT_TRUE(manager->RegisterTechnique(strange, 3, 6));
    // One lookup with its outcome. The input is the variable the copied fragment must have, and is
    // null along with the expected name.
    struct Row {
        const char* what;
        uint32_t id;
        uint32_t kind;
        const char* expected;  // null: no fragment
        const char* input;
    };
    // The fallible ids take two forms: 7 lies within the table but is not taken, 16 lies past its
    // end. Both must answer null. The variance technique under a point light still names the plain
    // depth writer.
    const Row rows[] = {
        {"variance, directional", 2, KyShadowTechnique::kDirectional, "WriteVSMDepthToColor", "WorldPosProjected"},
        {"variance, point", 2, KyShadowTechnique::kPoint, "WriteDepthToColor", "WorldViewVector"},
        {"standard, spot", 0, KyShadowTechnique::kSpot, "WriteDepthToColor", "WorldPosProjected"},
        {"an id no technique holds", 7, KyShadowTechnique::kDirectional, nullptr, nullptr},
        {"an id past the table", 16, KyShadowTechnique::kDirectional, nullptr, nullptr},
        {"a writer no library has", 6, KyShadowTechnique::kDirectional, nullptr, nullptr},
        {"an empty writer name", 6, KyShadowTechnique::kSpot, nullptr, nullptr},
        {"the strange one's point writer", 6, KyShadowTechnique::kPoint, "WriteDepthToColor", "WorldViewVector"},
        {"no light kind", 0, 3, nullptr, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Kind 3 has no library, so that row borrows the one for kind 0 to get past the assertion.
        // The bad kind itself still goes to the call under test.
        KyPointer<KyMaterialNodeLibrary> own =
            KyShadowWriteFragments::CreateLibrary(row.kind < 3 ? row.kind : 0);
        KyPointer<KyMaterialNodeLibrary> standard = KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
        ASSERT_TRUE(own && standard);
        // The order of this array is the order of the search: the light kind's own library first,
        // then the standard one. The array holds plain pointers, and the two counted pointers
        // above keep the libraries alive.
        KyMaterialNodeLibrary* const libraries[] = {own, standard};
        KyPointer<KyMaterialNode> copy =
            KyShadowWriteFragments::CopyWriteFragment(manager, row.id, row.kind, libraries, 2);
        if (row.expected == nullptr) {
            EXPECT_FALSE(copy);
            continue;
        }
        ASSERT_TRUE(copy);
        EXPECT_EQ(Text(copy->GetName()), row.expected);
        // A copy: the graph may bind it without touching the library.
        EXPECT_NE(copy.Get(), own->GetFragmentNode(KyFixedString(row.expected), false));
        // The name alone cannot tell the point and spot writers apart, as both are
        // WriteDepthToColor. The input can: WorldViewVector belongs to the point writer,
        // WorldPosProjected to the spot writer.
        EXPECT_NE(copy->GetInputResourceByVariableName(KyFixedString(row.input)), nullptr);
    }
    // A null entry in the array is passed over. The technique and kind are valid here, so the
    // failure comes from having no library to search.
    KyMaterialNodeLibrary* const none[] = {nullptr};
    EXPECT_FALSE(KyPointer<KyMaterialNode>(
        KyShadowWriteFragments::CopyWriteFragment(manager, 0, KyShadowTechnique::kPoint, none, 1)));
    // With no manager there is no technique to ask, and the library count is 0 as well. Wrapping
    // the result in a counted pointer releases it should a copy be returned after all.
    EXPECT_FALSE(KyPointer<KyMaterialNode>(
        KyShadowWriteFragments::CopyWriteFragment(nullptr, 0, KyShadowTechnique::kPoint, none, 0)));
}

}  // namespace
}  // namespace kytest
