// The standard fragment library: its 81 fragments in their order, copies
// that leave the library alone, block selection by platform and target,
// and every Direct3D 9 block compiling alone for each target it lists.
#include <set>
#include <string>

#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/shadergen/FragmentPrograms.h"

namespace {

// Checks the standard fragment library first as data and then as shader source. SetUp builds a
// library afresh for each test, and Fragment looks nodes up in it by name. The tests walk the
// nodes by index, compare copies and a second library with the first, and ask GetCodeBlock for
// blocks by language, platform and target list. The last test isolates the Direct3D 9 blocks,
// writes a program around each of them and hands it to the HLSL compiler.
class StandardFragmentLibrary : public kytest::EngineTest {
protected:
    void SetUp() override {
        kytest::EngineTest::SetUp();
        library = KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use library without checking it again.
        ASSERT_TRUE(library);
    }
    // Passes false where the copy test passes true to get nodes of its own. The cast is unchecked
    // and rests on the kind check in the first test. Callers use the result at once, so the name
    // must exist: an unknown one has no node to return.
    KyMaterialFragmentNode* Fragment(const char* name) const {
        return static_cast<KyMaterialFragmentNode*>(library->GetFragmentNode(name, false));
    }
    KyPointer<KyMaterialNodeLibrary> library;
};

// Cuts a target list at its slashes: "ps_2_0/ps_3_0" gives two names. Empty parts are dropped, so
// a leading, trailing or doubled slash adds nothing, and an empty list gives an empty vector. The
// list must be a zero-terminated string, not null.
std::vector<std::string> Split(const char* list) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = list; *c != '\0'; ++c) {
        if (*c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    // No slash follows the last name, so the loop leaves it in part; without this push
    // "ps_2_0/ps_3_0" would lose ps_3_0.
    if (!part.empty()) parts.push_back(part);
    return parts;
}

TEST_F(StandardFragmentLibrary, HoldsTheEightyOneFragmentsInTheirOrder) {
    EXPECT_EQ(library->GetVersion(), 2);
    // Fatal because the next lines read nodes 0 and 80, the first and last valid index of 81.
    ASSERT_EQ(library->GetNodeCount(), 81u);
    EXPECT_STREQ(library->GetNodeAt(0)->GetName().GetText(), "TransformNormal");
    EXPECT_STREQ(library->GetNodeAt(80)->GetName().GetText(), "TQGlowDepthTest");
    std::set<std::string> names;
    for (uint32_t i = 0; i < library->GetNodeCount(); ++i) {
        const auto* fragment = static_cast<const KyMaterialFragmentNode*>(library->GetNodeAt(i));
        SCOPED_TRACE(fragment->GetName().GetText());
        // static_cast checks nothing at run time. This is the check that the nodes really are
        // fragments, on which the casts in the other tests depend.
        EXPECT_TRUE(fragment->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI));
        EXPECT_STREQ(fragment->GetName().GetText(), KyStandardMaterialNodeLibrary::GetFragmentName(i));
        // CopiesAndLibrariesAreIndependent reads block 0 of each fragment without asking, which
        // needs at least one block.
        EXPECT_GE(fragment->GetCodeBlockCount(), 1u);
        EXPECT_FALSE(fragment->GetDescription().IsEmpty());
        // insert reports false in second for a name already there, so two fragments sharing a name
        // fail here; lookup by name could reach just one of them.
        EXPECT_TRUE(names.insert(fragment->GetName().GetText()).second);
        // A variable names one socket only.
        std::set<std::string> variables;
        // Both loops fill the same set, so an input and an output sharing a variable fail too. The
        // set is new for each fragment, and different fragments may reuse a name.
        for (uint32_t s = 0; s < fragment->GetInputResourceCount(); ++s)
            EXPECT_TRUE(variables.insert(fragment->GetInputResource(s)->GetVariable().GetText()).second);
        for (uint32_t s = 0; s < fragment->GetOutputResourceCount(); ++s)
            EXPECT_TRUE(variables.insert(fragment->GetOutputResource(s)->GetVariable().GetText()).second);
    }
}

TEST_F(StandardFragmentLibrary, CopiesAndLibrariesAreIndependent) {
    KyPointer<KyMaterialNode> first = library->GetFragmentNode("Light", true);
    KyPointer<KyMaterialNode> second = library->GetFragmentNode("Light", true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.Get(), second.Get());
    // If copies shared their resources, the count of 4 would show up in the second copy or in the
    // library's own node; both must still say 1.
    first->GetInputResourceByVariableName("LightAttenuation")->SetCount(4);
    EXPECT_EQ(second->GetInputResourceByVariableName("LightAttenuation")->GetCount(), 1u);
    EXPECT_EQ(Fragment("Light")->GetInputResourceByVariableName("LightAttenuation")->GetCount(), 1u);
    EXPECT_EQ(library->GetFragmentNode("NoSuchFragment", true), nullptr);

    KyPointer<KyMaterialNodeLibrary> other = KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
    // Fatal because the loop uses one index for both libraries.
    ASSERT_EQ(other->GetNodeCount(), library->GetNodeCount());
    for (uint32_t i = 0; i < other->GetNodeCount(); ++i) {
        const auto* a = static_cast<const KyMaterialFragmentNode*>(library->GetNodeAt(i));
        const auto* b = static_cast<const KyMaterialFragmentNode*>(other->GetNodeAt(i));
        EXPECT_NE(a, b);
        EXPECT_EQ(a->GetName(), b->GetName());
        EXPECT_EQ(a->GetInputResourceCount(), b->GetInputResourceCount());
        ASSERT_EQ(a->GetCodeBlockCount(), b->GetCodeBlockCount());
        EXPECT_STREQ(a->GetCodeBlockAt(0)->GetText().GetText(), b->GetCodeBlockAt(0)->GetText().GetText());
    }
}

// GetCodeBlock returns null when no block fits the language, platform and target list. Comparing
// its result with GetCodeBlockAt pins down which block was chosen, not merely that one was found.
TEST_F(StandardFragmentLibrary, BlocksAreChosenByPlatformAndTargetOrder) {
    const char* const vertexOnly[] = {"vs_1_1", nullptr};
    const char* const pixelOnly[] = {"ps_2_0", nullptr};
    EXPECT_EQ(Fragment("TextureRGBSample")->GetCodeBlock("hlsl", "DX9", vertexOnly), nullptr);
    EXPECT_NE(Fragment("TextureRGBSample")->GetCodeBlock("hlsl", "DX9", pixelOnly), nullptr);
    EXPECT_NE(Fragment("Light")->GetCodeBlock("hlsl", "DX9", vertexOnly), nullptr);
    EXPECT_NE(Fragment("Light")->GetCodeBlock("hlsl", "DX9", pixelOnly), nullptr);

    // The target loop is the outer one: a request preferring ps_2_0 gets
    // the 2 x 2 filter, one preferring ps_3_0 the 4 x 4 filter.
    const KyMaterialFragmentNode* spotPCF = Fragment("SpotPCFShadowMap");
    // Both lists hold the same two targets, so a different answer can come from their order alone.
    const char* const prefers20[] = {"ps_2_0", "ps_3_0", nullptr};
    const char* const prefers30[] = {"ps_3_0", "ps_2_0", nullptr};
    EXPECT_EQ(spotPCF->GetCodeBlock("hlsl", "DX9", prefers20), spotPCF->GetCodeBlockAt(0));
    EXPECT_EQ(spotPCF->GetCodeBlock("hlsl", "DX9", prefers30), spotPCF->GetCodeBlockAt(1));
    EXPECT_EQ(spotPCF->GetCodeBlock("hlsl", "OpenGL", prefers30), spotPCF->GetCodeBlockAt(2));
    EXPECT_EQ(spotPCF->GetCodeBlock("hlsl", "PS3", prefers30), spotPCF->GetCodeBlockAt(3));
    // Block 2 was found above with a list holding ps_3_0 and ps_2_0; with ps_2_0 alone it is not,
    // so ps_3_0 made that match.
    EXPECT_EQ(spotPCF->GetCodeBlock("hlsl", "OpenGL", pixelOnly), nullptr);

    // The other platforms' blocks are found for their own names only.
    const KyMaterialFragmentNode* skinned = Fragment("TransformSkinnedPosition");
    EXPECT_EQ(skinned->GetCodeBlock("hlsl", "OpenGL", vertexOnly), skinned->GetCodeBlockAt(1));
    EXPECT_EQ(skinned->GetCodeBlock("Cg", "PS3", vertexOnly), skinned->GetCodeBlockAt(2));
    EXPECT_EQ(skinned->GetCodeBlock("hlsl", "DX9", vertexOnly), skinned->GetCodeBlockAt(0));
    const KyMaterialFragmentNode* transform = Fragment("PSSMTransform");
    EXPECT_EQ(transform->GetCodeBlock("Cg", "OpenGL", prefers30), transform->GetCodeBlockAt(1));
    // Platform and targets are those of the line above; the language alone turns the match into
    // null.
    EXPECT_EQ(transform->GetCodeBlock("hlsl", "OpenGL", prefers30), nullptr);
    // No block of the glow's depth test serves the newer platforms.
    const char* const newer[] = {"ps_4_0", "ps_3_0", nullptr};
    for (const char* platform : {"D3D10", "D3D11", "OpenGL"})
        EXPECT_EQ(Fragment("TQGlowDepthTest")->GetCodeBlock("hlsl", platform, newer), nullptr);
}

// Each block written for Direct3D 9, alone in a program (its inputs from
// uniforms), compiles for every Direct3D 9 target its list names. The
// split-shadow arrays get the sizes the standard material gives them.
TEST_F(StandardFragmentLibrary, EveryDirect3D9BlockCompilesForEachTargetItLists) {
    uint32_t compiled = 0;
    for (uint32_t i = 0; i < library->GetNodeCount(); ++i) {
        const auto* fragment = static_cast<const KyMaterialFragmentNode*>(library->GetNodeAt(i));
        for (uint32_t b = 0; b < fragment->GetCodeBlockCount(); ++b) {
            KyCodeBlock* block = fragment->GetCodeBlockAt(b);
            if (std::string(block->GetPlatforms().GetText()).find("DX9") == std::string::npos)
                continue;
            // With a single block left, the writer cannot pick a sibling block for the target. The
            // array counts below are set on this node and not on the library's fragment.
            KyPointer<KyMaterialFragmentNode> alone = shadergen::WithOnlyBlock(*fragment, block);
            // PSSMChooseSlice has a SplitDistances input too, so finding the variable is not
            // enough; the name check confines the count of 2 to the array fragment.
            if (KyMaterialResource* splits = alone->GetInputResourceByVariableName("SplitDistances"))
                if (fragment->GetName().Equals("PSSMChooseSliceArray")) splits->SetCount(2);
            if (fragment->GetName().Equals("PSSMTransform")) {
                alone->GetInputResourceByVariableName("SplitMatrices")->SetCount(4);
                alone->GetInputResourceByVariableName("ShadowMapViewports")->SetCount(4);
            }
            for (const std::string& target : Split(block->GetTargets().GetText())) {
                if (!shadergen::IsDirect3D9Profile(target)) continue;
                SCOPED_TRACE(std::string(fragment->GetName().GetText()) + " block " +
                             std::to_string(b) + " " + target);
                std::string error;
                const std::string text = shadergen::WriteAloneProgram(*alone, target.c_str(), &error);
                // Ends the whole test, not just this target, so the first program that cannot be
                // written is the last one tried.
                ASSERT_FALSE(text.empty()) << error;
                // Written once as a function and called once from Main.
                const std::string head = std::string(fragment->GetName().GetText()) + "(";
                // The first hit is taken as the definition; searching on from one character later
                // must find a second hit, the call. The bracket in head keeps "Light(" from
                // matching a longer name that merely begins with Light.
                const size_t defined = text.find(head);
                ASSERT_NE(defined, std::string::npos);
                EXPECT_NE(text.find(head, defined + 1), std::string::npos) << "not called";
                shadergen::CompiledProgram program;
                EXPECT_TRUE(shadergen::CompileHlsl(text, target.c_str(), &program, &error))
                    << error << "\n" << text;
                ++compiled;
            }
        }
    }
    // Guards against an empty run: if the platform or profile filter matched nothing, the loops
    // would compile nothing and every check inside them would pass unseen.
    EXPECT_GT(compiled, 140u);
}

}  // namespace
