// The variance blur material: descriptors from the quad's texturing
// property, the mesh and the registered technique; its one pass; the
// vertex declaration; the two graphs (and that their programs compile);
// and a foreign descriptor refused.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/main/materials/KyMaterialGeometryQueries.h"
#include "engine/main/properties/KyTexturingProperty.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/shaders/KyShaderDeclaration.h"
#include "engine/main/shadows/KyShadowManager.h"
#include "engine/main/shadows/KyShadowTechnique.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterial.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterialNodeLibrary.h"
#include "engine/main/tests/KyTestSupport.h"
#include "engine/testsupport/RecordingRenderer.h"
#include "tools/shadergen/FragmentPrograms.h"

namespace kytest {
namespace {

using M = KyVSMBlurMaterial;

class Quad : public KyRenderObject {
public:
    void RenderImmediate(KyRenderer&) override {}
    bool skinned = false;
};

// Answers true for one option alone, and then only for a skinned quad. The cast is unchecked, so
// the geometry handed to the material in these tests must be a Quad.
bool QuadRequires(const KyRenderObject* geometry, const char* option) {
    return std::string(option) == "TRANSFORM_SKINNED" && static_cast<const Quad*>(geometry)->skinned;
}
// Claims every stream is present, so a missing vertex stream cannot influence the results.
bool QuadHasStream(const KyRenderObject*, const KyFixedString&, uint32_t) { return true; }

class VSMBlurMaterialTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The material asks its questions about geometry through these functions, so they are in
        // place before any descriptor is generated.
        KyMaterialGeometryQueries::Install({&QuadRequires, &QuadHasStream});
        renderer = new RecordingRenderer();
        KyPointer<KyMaterialNodeLibrary> library = KyVSMBlurMaterialNodeLibrary::CreateMaterialNodeLibrary();
        material = new KyVSMBlurMaterial(library, false);
        properties = new KyPropertyState();
        texturing = new KyTexturingProperty();
        // The property state and the fixture share one texturing object, so a test can change it
        // later without setting it again.
        properties->SetAt(KyProperty::kTexturing, texturing);
        quad = new Quad();
    }
    void TearDown() override {
        // Runs for tests that did not start the shadow manager as well. It comes first, so a
        // kernel size set in one test cannot reach the next.
        KyShadowManager::Shutdown();
        material = nullptr;
        properties = nullptr;
        texturing = nullptr;
        quad = nullptr;
        // Clears the query functions, which would otherwise stay installed after the quads are
        // gone.
        KyMaterialGeometryQueries::Install({});
        renderer = nullptr;
        EngineTest::TearDown();
    }
    // Builds a new descriptor on each call, so it reflects the technique, texturing and quad as
    // they are at that moment.
    KyPointer<KyMaterialDescriptor> Describe() {
        KyPointer<KyMaterialDescriptor> descriptor = new KyMaterialDescriptor(4);
        EXPECT_TRUE(material->GenerateDescriptor(quad, properties, nullptr, *descriptor));
        return descriptor;
    }
    // Starts from one fresh pass and sets the count to 7, a value no test expects, so a count of 1
    // or 0 must have been written by the material. Returns the material's own result, 0 on
    // success.
    uint32_t Pass(KyMaterialDescriptor* descriptor) {
        passes.clear();
        passes.emplace_back(4, 4, 4);
        passCount = 7;
        return material->GeneratePassDescriptors(descriptor, passes, 1, passCount);
    }
    // The fragments of a built graph and its program text; it must compile.
    std::vector<std::string> Graph(uint32_t programType, std::string* text) {
        // Program type 0 is the vertex program and 1 the pixel program. Pass must have run before,
        // as this refers to its first entry.
        KyBitfieldDescriptor& descriptor = programType == 0 ? passes[0].vertexDescriptor : passes[0].pixelDescriptor;
        const char* profile = programType == 0 ? "vs_3_0" : "ps_3_0";
        KyFragmentMaterialContext context;
        context.configurator = new KyMaterialConfigurator("DX9", "hlsl", KyGPUProgramCache::GetValidProfiles(profile));
        const bool built = programType == 0 ? material->GenerateVertexGraph(context, descriptor)
                                            : material->GeneratePixelGraph(context, descriptor);
        std::vector<std::string> names;
        EXPECT_TRUE(built);
        // The steps below need a complete graph; the failure is already recorded, and the empty
        // list makes the caller's checks fail too.
        if (!built) return names;
        KyString written;
        KyMaterialResourceArray uniforms{0, 1};
        EXPECT_TRUE(context.configurator->Generate(written, "TEST", programType, uniforms));
        for (uint32_t i = 0; i < context.configurator->GetNodeCount(); ++i) {
            KyMaterialNode* node = context.configurator->GetNodeAt(i);
            // The graph holds other nodes besides fragments; the type test keeps those out of the
            // names.
            if (node->GetRTTI()->IsKindOf(&KyMaterialFragmentNode::ms_RTTI)) names.push_back(node->GetName().GetText());
        }
        *text = written.GetText();
        shadergen::CompiledProgram program;
        std::string error;
        EXPECT_TRUE(shadergen::CompileHlsl(written.GetText(), profile, &program, &error)) << error << *text;
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    KyPointer<RecordingRenderer> renderer;
    KyPointer<KyVSMBlurMaterial> material;
    KyPointer<KyPropertyState> properties;
    KyPointer<KyTexturingProperty> texturing;
    KyPointer<Quad> quad;
    KyFragmentMaterialPassArray passes;
    uint32_t passCount = 0;
};

TEST_F(VSMBlurMaterialTest, TheKernelIsTheRegisteredTechniquesOrFour) {
    // No shadow manager, so no technique: a kernel of 4.
    EXPECT_EQ(M::GetField(*Describe(), M::KERNEL), 3u);
    // Started after the first check on purpose of order: the fallback can be seen only while no
    // manager exists.
    ASSERT_TRUE(KyShadowManager::Initialize());
    auto* technique = dynamic_cast<KyVSMShadowTechnique*>(
        KyShadowManager::Get()->GetKnownTechnique(KyFixedString("KyVSMShadowTechnique")));
    ASSERT_NE(technique, nullptr);
    // The descriptor stores the size minus one, so 4 becomes 3 and 16 becomes 15. The row {7, 7}
    // departs from that: its field is the one a size of 8 would give.
    const uint32_t sizes[][2] = {{4, 3}, {16, 15}, {2, 1}, {7, 7}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        technique->SetBlurKernelSize(size[0]);
        EXPECT_EQ(M::GetField(*Describe(), M::KERNEL), size[1]);
    }
    // Without a property state there is no texturing to read, and the material reports failure.
    EXPECT_FALSE(material->GenerateDescriptor(quad, nullptr, nullptr, *Describe()));
}

TEST_F(VSMBlurMaterialTest, TheApplyModeChoosesTheDirectionAndTheMeshTheTransform) {
    struct Row {
        uint32_t applyMode;
        bool skinned;
        bool transformed;
        const char* sampler;
        uint32_t declarationEntries;
    };
    // Mode 0 blurs horizontally, and both 2 and 5 vertically. A skinned quad needs two more
    // declaration entries than a rigid one. Skinning and the texture transform are crossed so that
    // neither can stand in for the other.
    const Row rows[] = {
        {0, false, false, "HorzBlurSample", 2},
        {2, false, true, "VertBlurSample", 2},
        {5, true, false, "VertBlurSample", 4},
        {0, true, true, "HorzBlurSample", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.applyMode) + (row.skinned ? " skinned" : " rigid") +
                     (row.transformed ? " transformed" : ""));
        texturing->SetApplyMode(row.applyMode);
        // The rows share one texturing property. A fresh base map replaces the one that got a
        // transform in the row before, so the third row really starts without it.
        if (row.transformed)
            ASSERT_TRUE(texturing->SetBaseTextureTransform(new KyTextureTransform()));
        else
            texturing->SetMap(KyTexturingProperty::kBase, new KyTexturingProperty::Map());
        quad->skinned = row.skinned;
        KyPointer<KyMaterialDescriptor> descriptor = Describe();
        EXPECT_STREQ(descriptor->GetName().GetText(), "KyVSMBlurMaterialDescriptor");
        EXPECT_EQ(M::GetField(*descriptor, M::TRANSFORM), row.skinned ? 1u : 0u);
        EXPECT_EQ(M::GetField(*descriptor, M::TEXTRANSFORM), row.transformed ? 1u : 0u);
        ASSERT_EQ(Pass(descriptor), 0u);
        ASSERT_EQ(passCount, 1u);
        const KyFragmentMaterialPass& pass = passes[0];
        // The pass takes over the blend state and turns blending off, so the blurred values
        // replace what is in the target.
        EXPECT_TRUE(pass.shaderOption && pass.overrideBlending && !pass.blendingEnabled && pass.resetObjectOffsets);
        EXPECT_STREQ(pass.vertexDescriptor.GetName().GetText(), "KyVSMBlurVertexProgramDescriptor");
        EXPECT_STREQ(pass.pixelDescriptor.GetName().GetText(), "KyVSMBlurPixelProgramDescriptor");
        EXPECT_EQ(M::GetField(pass.vertexDescriptor, M::V_TEXTRANSFORM), row.transformed ? 1u : 0u);
        EXPECT_EQ(M::GetField(pass.pixelDescriptor, M::P_KERNEL), 3u);

        std::string vertexText, pixelText;
        const std::vector<std::string> vertex = Graph(0, &vertexText);
        EXPECT_EQ(Has(vertex, "TransformSkinnedPosition"), row.skinned);
        EXPECT_EQ(Has(vertex, "TransformPosition"), !row.skinned);
        EXPECT_TRUE(Has(vertex, "ProjectPositionWorldToProj"));
        EXPECT_EQ(Has(vertex, "TexTransformApply"), row.transformed);
        // The transform constant may appear in the text just when the fragment using it is in the
        // graph.
        EXPECT_EQ(vertexText.find("g_TexTransformBase") != std::string::npos, row.transformed);
        const std::vector<std::string> pixel = Graph(1, &pixelText);
        // Equality, not a search: the sampler is the sole fragment of the pixel graph.
        EXPECT_EQ(pixel, (std::vector<std::string>{row.sampler}));
        // The stored 3 is written out as the real kernel size, 3 + 1.
        EXPECT_NE(pixelText.find("(4.0)"), std::string::npos);
        EXPECT_NE(pixelText.find("g_TexSizeBase"), std::string::npos);

        // Adopt takes over the reference that BuildDeclaration returns, so the declaration is
        // released at the end of each row.
        KyPointer<KyShaderDeclaration> declaration =
            KyPointer<KyShaderDeclaration>::Adopt(material->BuildDeclaration(*descriptor));
        ASSERT_TRUE(declaration);
        EXPECT_EQ(declaration->GetEntryCount(0), row.declarationEntries);
    }
}

TEST_F(VSMBlurMaterialTest, AKernelOfSixteenIsWrittenIntoThePixelProgram) {
    ASSERT_TRUE(KyShadowManager::Initialize());
    auto* technique = dynamic_cast<KyVSMShadowTechnique*>(
        KyShadowManager::Get()->GetKnownTechnique(KyFixedString("KyVSMShadowTechnique")));
    ASSERT_NE(technique, nullptr);
    // Set before Describe runs, since the size is read when the descriptor is generated. It
    // travels as 15 in the pixel descriptor and comes out as 16.0 in the program text.
    technique->SetBlurKernelSize(16);
    ASSERT_EQ(Pass(Describe()), 0u);
    EXPECT_EQ(M::GetField(passes[0].pixelDescriptor, M::P_KERNEL), 15u);
    std::string text;
    Graph(1, &text);
    EXPECT_NE(text.find("(16.0)"), std::string::npos);
}

TEST_F(VSMBlurMaterialTest, ADescriptorOfAnotherClassGivesNoPass) {
    KyPointer<KyMaterialDescriptor> foreign = new KyMaterialDescriptor(4);
    // The name is what marks the descriptor as belonging to another material.
    foreign->SetName(KyFixedString("KyStandardMaterialDescriptor"));
    // A refusal returns 8, and the count drops from the preset 7 to 0, so a caller that looks at
    // the count alone draws nothing.
    EXPECT_EQ(Pass(foreign), 8u);
    EXPECT_EQ(passCount, 0u);
    EXPECT_EQ(material->GetProgramFailureMask(nullptr, nullptr, nullptr), 5u);
}

}  // namespace
}  // namespace kytest
