// fv_meshgen's meshes and workflow run.
#include <gtest/gtest.h>

#include "engine/main/system/KyMain.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/system/KyMeshLibrary.h"
#include "engine/sluiceway/KySluicewayLibrary.h"
#include "tools/meshgen/MeshGen.h"
#include "tov/Strings/InternedString.h"

namespace {

class MeshGenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tov::InternedStringTable::Init());
        KyMainInit();
        KySluicewayLibrary::InitWith(nullptr);
        KyMeshLibrary::Init();
    }
    void TearDown() override {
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

TEST_F(MeshGenTest, WorkflowsOnWorkersKeepTheirStageOrder) {
    for (const uint32_t workers : {0u, 3u}) {
        SCOPED_TRACE(workers);
        const meshgen::TaskRunResult run = meshgen::RunWorkflows(workers, 40, 16);
        EXPECT_EQ(run.workflows, 40u);
        EXPECT_EQ(run.inOrder, 40u);
    }
}

}  // namespace
