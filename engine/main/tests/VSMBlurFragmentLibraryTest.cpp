// The variance blur's fragment library: its 44 fragments in their order
// (the shared ones built from the standard and spot write records), its
// texts where the programs depend on them, every Direct3D 9 block compiling
// alone, and the tent the blur samplers draw, read back from the GL device.
#include <cstring>
#include <string>
#include <vector>

#include "engine/main/materials/KyMaterialFragmentNode.h"
#include "engine/main/materials/fragments/KyStandardMaterialNodeLibrary.h"
#include "engine/main/shadows/materials/KyVSMBlurMaterialNodeLibrary.h"
#include "engine/main/tests/KyTestSupport.h"
#include "platform/gpu/DeviceFactory.h"
#include "tools/shadergen/FragmentPrograms.h"

namespace {

using namespace gpu;
using Input = shadergen::FragmentProbe::Input;

// Holds the blur library to its contract at three depths: the names and texts of its nodes, the
// compilation of its shader blocks, and the values those shaders produce. This fixture builds a
// fresh library for each test and offers lookups that turn a missing fragment into a readable
// string. The compile test walks every node, block and target, isolating one block at a time. A
// derived fixture adds a GL device and draws a sampler over a texture with a single lit texel, so
// each reading gives the weight of one tap.
class VSMBlurFragmentLibrary : public kytest::EngineTest {
protected:
    void SetUp() override {
        // The engine base has to be up before the library is created. A failed assertion here
        // makes the framework skip the test body, so the tests may use library unchecked.
        kytest::EngineTest::SetUp();
        library = KyVSMBlurMaterialNodeLibrary::CreateMaterialNodeLibrary();
        ASSERT_TRUE(library);
    }
    void TearDown() override {
        // The nodes are released while the engine is still running, before the base takes it down.
        library = nullptr;
        kytest::EngineTest::TearDown();
    }
    // The cast is unchecked and relies on the library holding fragment nodes. An unknown name
    // stays null through it, so callers that may miss must test the result.
    KyMaterialFragmentNode* Fragment(const char* name) const {
        return static_cast<KyMaterialFragmentNode*>(library->GetFragmentNode(name, false));
    }
    // A missing fragment gives a marker string, so a comparison fails with a clear message and
    // does not dereference null.
    std::string Description(const char* name) const {
        KyMaterialFragmentNode* fragment = Fragment(name);
        return fragment != nullptr ? fragment->GetDescription().GetText() : std::string("<missing>");
    }
    // Gives the same marker for a block index at or past the fragment's block count.
    std::string Code(const char* name, uint32_t block = 0) const {
        KyMaterialFragmentNode* fragment = Fragment(name);
        if (fragment == nullptr || block >= fragment->GetCodeBlockCount()) return "<missing>";
        return fragment->GetCodeBlockAt(block)->GetText().GetText();
    }
    KyPointer<KyMaterialNodeLibrary> library;
};

// Cuts a slash-separated list and drops empty parts: "a//b/" gives "a" and "b". The list must not
// be null.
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
    // The last part has no slash after it, so the loop leaves it pending.
    if (!part.empty()) parts.push_back(part);
    return parts;
}

TEST_F(VSMBlurFragmentLibrary, HoldsTheFortyFourFragmentsInTheirOrder) {
    EXPECT_EQ(library->GetVersion(), 2);
    ASSERT_EQ(library->GetNodeCount(), 44u);
    // Hand-written positions, independent of the library's own name table. Without them, a
    // reordering of both the nodes and the table would pass the loop further down. The index is
    // kept as text to fit the string pairs and converted by stoi.
    const char* const some[][2] = {{"0", "TransformPosition"}, {"4", "CalculateViewVector"},
                                   {"23", "LerpFloat"},        {"25", "NormalizeFloat2"},
                                   {"35", "TeeFloat4"},        {"41", "ProjectTextureCoordinates"},
                                   {"42", "HorzBlurSample"},   {"43", "VertBlurSample"}};
    for (const auto& row : some) {
        SCOPED_TRACE(row[1]);
        EXPECT_STREQ(library->GetNodeAt(static_cast<uint32_t>(std::stoi(row[0])))->GetName().GetText(), row[1]);
    }
    for (uint32_t i = 0; i < 44; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(library->GetNodeAt(i)->GetName().GetText(), KyVSMBlurMaterialNodeLibrary::GetFragmentName(i));
    }
    // One past the last index answers null, and so does a lookup by a name the library does not
    // hold.
    EXPECT_EQ(KyVSMBlurMaterialNodeLibrary::GetFragmentName(44), nullptr);
    EXPECT_EQ(library->GetFragmentNode("ShadowMap", false), nullptr);
    // Two calls build separate nodes.
    KyPointer<KyMaterialNodeLibrary> other = KyVSMBlurMaterialNodeLibrary::CreateMaterialNodeLibrary();
    ASSERT_TRUE(other);
    EXPECT_NE(other->GetNodeAt(42), library->GetNodeAt(42));
}

TEST_F(VSMBlurFragmentLibrary, SharedFragmentsAreTheirOwnersRecords) {
    KyPointer<KyMaterialNodeLibrary> standard = KyStandardMaterialNodeLibrary::CreateMaterialNodeLibrary();
    ASSERT_TRUE(standard);
    // Compares texts and not node addresses, since each library builds its own nodes.
    for (const char* name : {"TransformPosition", "CalculateViewVector", "LerpFloat", "NormalizeFloat2",
                             "NormalizeFloat3", "ProjectTextureCoordinates"}) {
        SCOPED_TRACE(name);
        auto* mine = static_cast<KyMaterialFragmentNode*>(library->GetFragmentNode(name, false));
        auto* theirs = static_cast<KyMaterialFragmentNode*>(standard->GetFragmentNode(name, false));
        // Both lookups must succeed before the lines below dereference them; an assertion stops
        // the test here.
        ASSERT_TRUE(mine != nullptr && theirs != nullptr);
        EXPECT_STREQ(mine->GetDescription().GetText(), theirs->GetDescription().GetText());
        EXPECT_STREQ(mine->GetCodeBlockAt(0)->GetText().GetText(), theirs->GetCodeBlockAt(0)->GetText().GetText());
    }
    // The spot write library's tee, its text indented by six.
    EXPECT_EQ(Description("TeeFloat4"),
              "\n      This fragment splits and passes through a single float4 input into two\n"
              "      float4 outputs.\n    ");
}

TEST_F(VSMBlurFragmentLibrary, TextsKeepTheirFraming) {
    // Blanks at line ends and the indented last line are part of the expected text. ScaleFloat3
    // even starts with four blanks before its first newline, so tidying these literals breaks the
    // match.
    const std::pair<std::string, std::string> descriptions[] = {
        {Description("AddFloat4"), "\n    This fragment is responsible for adding two float4's.   \n    "},
        {Description("AddFloat"), "\n    This fragment is responsible for adding two floats.   \n    "},
        {Description("MultiplyFloat2"), "\n    This fragment is responsible for multiplying two float2's.   \n    "},
        {Description("ScaleFloat4"), "\n    This fragment is responsible for scaling a float4 by a constant.     \n    "},
        {Description("ScaleFloat3"),
         "    \n    This fragment is responsible for scaling a float3 by a constant.   \n    "},
        {Description("SaturateFloat"), "\n    This fragment is responsible for saturating a float.   \n    "},
        {Description("LerpFloat3"),
         "\n    This fragment is responsible for linearly interpolating two float3's.   \n    "},
        {Description("MultiplyAddFloat3"), "\n    This fragment implements the equation:\n    Output = (V1 * V2) + V3\n    "},
        {Description("HorzBlurSample"),
         "\n    This fragment is responsible for sampling a texture and returning its value\n    as a RGB value.\n    "},
    };
    for (const auto& [actual, expected] : descriptions) EXPECT_EQ(actual, expected);
    EXPECT_EQ(Code("TexTransformApply"),
              "\n    \n      TexCoordOut = mul(float4(TexCoord.x, TexCoord.y, 0.0, 1.0), TexTransform);\n    ");
    EXPECT_EQ(Code("ProjectPositionWorldToProj"), "\n    ProjPos = mul(WorldPosition, ViewProjection );\n    ");
    // This library's depth writer writes z / w, not a distance.
    EXPECT_EQ(Code("WriteDepthToColor"),
              "\n    float Depth = WorldPosProjected.z / WorldPosProjected.w;\n    OutputColor = Depth;\n    ");
    // rfind with position 0 can match at the start alone, so a result of 0 means "begins with".
    EXPECT_EQ(Code("HorzBlurSample").rfind("\n\n    // Blurs the texel at vTexCoord in the X direction.\n", 0), 0u);
    EXPECT_EQ(Code("VertBlurSample").rfind("\n\n    // Blurs the texel at vTexCoord in the Y direction.\n", 0), 0u);
    // The ending is a newline and two blanks, three characters. The marker for a missing fragment
    // is longer than that, so the subtraction cannot wrap around.
    const std::string skinned = Code("TransformSkinnedPosition");
    EXPECT_EQ(skinned.substr(skinned.size() - 3), "\n  ");
    EXPECT_EQ(Fragment("TransformSkinnedPosition")->GetCodeBlockCount(), 3u);
    EXPECT_NE(Code("TransformSkinnedPosition", 1).find("transpose(float4x4("), std::string::npos);
}

TEST_F(VSMBlurFragmentLibrary, EveryDirect3D9BlockCompilesForEachTargetItLists) {
    // Counts compile attempts, failed ones included, because EXPECT lets the loop go on.
    uint32_t compiled = 0;
    for (uint32_t i = 0; i < library->GetNodeCount(); ++i) {
        const auto* fragment = static_cast<const KyMaterialFragmentNode*>(library->GetNodeAt(i));
        for (uint32_t b = 0; b < fragment->GetCodeBlockCount(); ++b) {
            KyCodeBlock* block = fragment->GetCodeBlockAt(b);
            // The platform list is searched as plain text; a block that does not mention DX9 is
            // passed over.
            if (std::string(block->GetPlatforms().GetText()).find("DX9") == std::string::npos) continue;
            // A fragment reduced to this one block, so the program written from it cannot pick up
            // a sibling block for the same target.
            KyPointer<KyMaterialFragmentNode> alone = shadergen::WithOnlyBlock(*fragment, block);
            for (const std::string& target : Split(block->GetTargets().GetText())) {
                // A block may also list targets that are not Direct3D 9 profiles; those are left
                // out of the count.
                if (!shadergen::IsDirect3D9Profile(target)) continue;
                SCOPED_TRACE(std::string(fragment->GetName().GetText()) + " block " + std::to_string(b) + " " +
                             target);
                std::string error;
                const std::string text = shadergen::WriteAloneProgram(*alone, target.c_str(), &error);
                // Without a program text there is nothing to compile, so this ends the test, while
                // a compile error is recorded and the walk continues.
                ASSERT_FALSE(text.empty()) << error;
                shadergen::CompiledProgram program;
                EXPECT_TRUE(shadergen::CompileHlsl(text, target.c_str(), &program, &error)) << error << "\n" << text;
                ++compiled;
            }
        }
    }
    // Guards against an empty success: if the filters above rejected nearly everything, no compile
    // would fail and the test would prove nothing.
    EXPECT_GT(compiled, 60u);
}

// The samplers drawn on the GL device over one-hot rows of texels.
class VSMBlurReadBack : public VSMBlurFragmentLibrary {
protected:
    // Runs the library setup first, then opens the device the draws need.
    void SetUp() override {
        VSMBlurFragmentLibrary::SetUp();
        DeviceChoice choice;
        choice.kind = DeviceKind::GL;
        std::string error;
        d3d = Ref<IDirect3D9>::Adopt(OpenDirect3D(choice, &error));
        // A machine without a GL device skips these tests and does not fail them. The framework
        // still calls TearDown after a skip, so that must cope with empty handles.
        if (!d3d) GTEST_SKIP() << "skipped: no GL device: " << error;
        D3DPRESENT_PARAMETERS parameters;
        parameters.BackBufferWidth = 4;
        parameters.BackBufferHeight = 4;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters,
                                    device.Out()),
                  D3D_OK);
    }
    void TearDown() override {
        // The device goes before the Direct3D object that created it, and both go before the
        // library and engine.
        device = {};
        d3d = {};
        VSMBlurFragmentLibrary::TearDown();
    }
    // The blurred value at texel 4 of an 8-texel row (or column) that holds
    // 1 at `hot` and 0 elsewhere.
    float Blur(const char* fragment, bool vertical, uint32_t hot, const char* kernel) {
        // The fill callback is a plain function pointer, so the lambda captures nothing and
        // receives these values through the data pointer.
        struct Fill {
            uint32_t hot;
            bool vertical;
        } fill{hot, vertical};
        // One texel wide across the blur direction and eight along it, so the same steps serve
        // both samplers.
        Ref<IDirect3DTexture9> row = shadergen::FloatTexture(
            device.Get(), vertical ? 1 : 8, vertical ? 8 : 1,
            [](uint32_t x, uint32_t y, float out[4], void* data) {
                const auto* f = static_cast<const Fill*>(data);
                // The first channel alone carries the signal, and it is the one returned at the
                // end.
                out[0] = (f->vertical ? y : x) == f->hot ? 1.0f : 0.0f;
            },
            &fill);
        EXPECT_TRUE(row);
        shadergen::FragmentProbe probe(device.Get());
        // NaN compares unequal to everything, so a probe that writes nothing cannot pass as a
        // weight of 0.
        float value[4] = {NAN, NAN, NAN, NAN};
        std::string error;
        KyMaterialNode* node = library->GetFragmentNode(fragment, false);
        EXPECT_NE(node, nullptr);
        // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
        // above and NaN makes the caller's comparison fail too.
        if (node == nullptr || !row) return NAN;
        // 0.5625 is 4.5 / 8, the centre of texel 4; 0.5 is the centre of the single texel on the
        // other axis. Sampling off centre could mix neighbours and blur the weights being
        // measured.
        EXPECT_TRUE(probe.Probe(*node,
                                {{"TexCoord", vertical ? "(0.5, 0.5625)" : "(0.5625, 0.5)"},
                                 {"Sampler", nullptr, row.Get()},
                                 {"Saturate", "(false)"},
                                 {"MapSize", vertical ? "(1.0, 8.0)" : "(8.0, 1.0)"},
                                 {"KernelSize", kernel}},
                                "ColorOut", value, &error))
            << error << "\n" << probe.GetLastProgram();
        return value[0];
    }

    Ref<IDirect3D9> d3d;
    Ref<IDirect3DDevice9> device;
};

TEST_F(VSMBlurReadBack, AKernelOfFourIsTheTentTwoSixSixTwoOverSixteen) {
    // Taps at -2, -1, 0 and +1 texels from texel 4.
    const std::pair<uint32_t, float> weights[] = {{1, 0.0f},         {2, 2.0f / 16}, {3, 6.0f / 16}, {4, 6.0f / 16},
                                                  {5, 2.0f / 16},    {6, 0.0f}};
    // The lit texel moves from 1 to 6 while the sample point stays at 4. Texels 2 to 5 are hit by
    // the taps at -2 to +1, and 1 and 6 show that nothing beyond them is read. The weights add up
    // to 16 / 16, so a flat area keeps its value.
    for (const char* fragment : {"HorzBlurSample", "VertBlurSample"})
        for (const auto& [hot, weight] : weights) {
            SCOPED_TRACE(std::string(fragment) + " texel " + std::to_string(hot));
            // The first letter of the sampler's name selects the row or the column layout.
            EXPECT_NEAR(Blur(fragment, fragment[0] == 'V', hot, "(4.0)"), weight, 1e-6);
        }
}

TEST_F(VSMBlurReadBack, KernelsOfTwoAndOneTakeTheirTaps) {
    // K = 2: taps at -1 and 0, each 2 / 4; K = 1 takes no tap at all.
    EXPECT_NEAR(Blur("HorzBlurSample", false, 3, "(2.0)"), 0.5f, 1e-6);
    EXPECT_NEAR(Blur("HorzBlurSample", false, 4, "(2.0)"), 0.5f, 1e-6);
    // Texel 5 would be the tap at +1, which a kernel of 2 does not take.
    EXPECT_NEAR(Blur("HorzBlurSample", false, 5, "(2.0)"), 0.0f, 1e-6);
    // The sampled texel itself holds 1 here, yet the result is exactly 0, as nothing is added up.
    EXPECT_EQ(Blur("HorzBlurSample", false, 4, "(1.0)"), 0.0f);
}

}  // namespace
