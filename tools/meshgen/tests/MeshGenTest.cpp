// fv_meshgen's meshes and workflow run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/main/stream/KyStream.h"
#include "tools/meshgen/MeshGen.h"
#include "tools/meshgen/ModifierScenes.h"
#include "tov/Strings/InternedString.h"

namespace {

// Runs the tool's mesh scene, workflows and modifier scenes with the engine's libraries started
// and stopped around each test. The last test goes the whole way: it builds the modifier scenes,
// saves them to a temporary folder, plays them back through Play and compares each frame's report
// with the expected counts and tolerances.
class MeshGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
    }
    void TearDown() override {
        // Shuts down in the reverse order of SetUp, so each library goes before those started
        // ahead of it.
        KyMeshLibrary::Shutdown();
        KySluicewayLibrary::Shutdown();
        KyMainShutdown();
        tov::InternedStringTable::Shutdown();
    }
};

TEST_F(MeshGenTest, TheSceneHoldsEveryTypeInFloatsAndHalvesAndSurvivesTheRoundTrip) {
    KyPointer<KyNode> scene = meshgen::BuildScene();
    ASSERT_EQ(scene->GetChildCount(), 13u);
    for (uint32_t i = 0; i < 12; ++i) {
        const auto* mesh = KyDynamicCast<KyMesh>(scene->GetAt(i));
        ASSERT_NE(mesh, nullptr);
        SCOPED_TRACE(mesh->GetName().GetText());
        // The first twelve meshes come in pairs that share a primitive type, in the order of the
        // type numbers: meshes 6 and 7 both have type 3. Reordering the scene breaks this even if
        // every mesh is right.
        EXPECT_EQ(mesh->GetPrimitiveType(), i / 2);
        EXPECT_GT(mesh->GetCachedPrimitiveCount(), 0u);
        EXPECT_GT(mesh->GetModelBound().radius, 0.0f);
    }
    const meshgen::CheckResult check = meshgen::Check();
    EXPECT_TRUE(check.error.empty()) << check.error;
    EXPECT_TRUE(check.equal);
    EXPECT_EQ(check.meshes, 13u);
    EXPECT_EQ(check.boundsEqual, 13u);
    EXPECT_EQ(check.normalMeshes, 6u);
    EXPECT_EQ(check.normalsEqual, 6u);
}

// Colours follow the texture coordinates, held to a byte's range: the
// helix's coordinates below 0 give 0, not a wrapped value.
TEST_F(MeshGenTest, ColoursAreTheTextureCoordinatesHeldToAByte) {
    KyPointer<KyNode> scene = meshgen::BuildScene();
    uint32_t negative = 0;
    for (uint32_t i = 0; i < scene->GetArrayCount(); ++i) {
        auto* mesh = KyDynamicCast<KyMesh>(scene->GetAt(i));
        // The screen elements' colours are their own.
        if (mesh == nullptr || mesh->FindStreamRef(KySemantic::Color(), 0) == nullptr ||
            std::strcmp(mesh->GetName().GetText(), "screen_elements") == 0)
            continue;
        SCOPED_TRACE(mesh->GetName().GetText());
        KyDataStreamLock uvs(mesh, KySemantic::TexCoord(), 0, 0, KyDataStream::LOCK_READ);
        KyDataStreamLock colours(mesh, KySemantic::Color(), 0, 0, KyDataStream::LOCK_READ);
        ASSERT_TRUE(uvs.IsLocked());
        ASSERT_TRUE(colours.IsLocked());
        const KyDataStreamLock::Range uv = uvs.GetElementRange(0);
        const KyDataStreamLock::Range colour = colours.GetElementRange(0);
        ASSERT_EQ(uv.m_count, colour.m_count);
        const bool halves = uv.m_stride == 4;  // two halves, else two floats
        for (uint32_t v = 0; v < uv.m_count; ++v) {
            float st[2];
            if (halves) {
                uint16_t h[2];
                std::memcpy(h, uv.m_pointer + v * uv.m_stride, sizeof(h));
                st[0] = KyHalfToFloat(h[0]);
                st[1] = KyHalfToFloat(h[1]);
            } else {
                std::memcpy(st, uv.m_pointer + v * uv.m_stride, sizeof(st));
            }
            const uint8_t* rgba = colour.m_pointer + v * colour.m_stride;
            // The first two channels follow the two coordinates. A coordinate of 0.5 becomes
            // 127.5, and the tolerance of 1 accepts either 127 or 128; -0.25 is held to 0.
            for (int c = 0; c < 2; ++c) {
                if (st[c] < 0.0f) ++negative;
                const float held = std::min(std::max(st[c], 0.0f), 1.0f);
                EXPECT_NEAR(rgba[c], held * 255.0f, 1.0f) << "vertex " << v << " channel " << c;
            }
        }
    }
    // Without a coordinate below 0 somewhere, the lower limit would never have been exercised and
    // the loop above would prove less than it claims.
    EXPECT_GT(negative, 0u) << "the helix reaches below 0";
}

TEST_F(MeshGenTest, WorkflowsOnWorkersKeepTheirStageOrder) {
    // Runs once with no workers and once with three, and expects the same stage order from both.
    for (const uint32_t workers : {0u, 3u}) {
        SCOPED_TRACE(workers);
        const meshgen::TaskRunResult run = meshgen::RunWorkflows(workers, 40, 16);
        EXPECT_EQ(run.workflows, 40u);
        EXPECT_EQ(run.inOrder, 40u);
    }
}

TEST_F(MeshGenTest, TheModifierScenesPlayInAgreementWithPlainComputations) {
    // Instancing needs a target platform or a renderer that instances, so this comes before
    // BuildCubeField. The setting is static and outlives the scenes, hence the clearing further
    // down.
    KyMeshModifier::SetTargetPlatform(2);
    // The process number in the name keeps test runs going on at the same time out of each other's
    // files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("fv_meshgen_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto save = [&](const char* name, KyObject* top) {
        KyStream stream;
        stream.InsertObject(top);
        return stream.Save((folder / name).string().c_str());
    };
    KyPointer<KyNode> field = meshgen::BuildCubeField();
    // An empty root is how BuildCubeField reports that instancing could not be set up.
    ASSERT_EQ(field->GetArrayCount(), 1u);
    ASSERT_TRUE(save("arm.kyf", meshgen::BuildArms()));
    ASSERT_TRUE(save("morph.kyf", meshgen::BuildMorphGrids()));
    ASSERT_TRUE(save("field.kyf", field));
    const std::vector<uint8_t> old = meshgen::BuildOldGeometry();
    FILE* file = std::fopen((folder / "old.kyf").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(old.data(), 1, old.size(), file), old.size());
    // Closing flushes the buffered bytes, which Play needs to find when it loads old.kyf.
    std::fclose(file);

    const meshgen::PlayResult result = meshgen::Play(folder.string(), 12);
    // Removing the folder and clearing the platform come before the assertions on the result,
    // since a failed ASSERT returns at once and would leave both behind.
    std::filesystem::remove_all(folder);
    KyMeshModifier::ClearTargetPlatform();
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_GT(result.convertedMeshes, 0u);
    ASSERT_EQ(result.frames.size(), 12u);
    for (const meshgen::FrameReport& frame : result.frames) {
        SCOPED_TRACE(frame.frame);
        // All six software arms must be in view and bent in every frame, because Step skips an arm
        // that was culled.
        EXPECT_EQ(frame.armsSkinned, 6u);
        EXPECT_LT(frame.armError, 1e-4f);
        EXPECT_EQ(frame.hardwareBones, 4u);
        EXPECT_EQ(frame.morphActive, 8u);
        EXPECT_LT(frame.morphError, 1e-4f);
        EXPECT_EQ(frame.instances, 1000u);
        // The counts must agree exactly, and the two limits below rule out a cull that keeps
        // everything or nothing.
        EXPECT_EQ(frame.rendered, frame.bruteForce);
        EXPECT_GT(frame.rendered, 0u);
        EXPECT_LT(frame.rendered, 1000u);
    }
}

}  // namespace
