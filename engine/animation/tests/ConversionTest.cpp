// Conversions after older files load: multi-target controllers removed by
// file version, and the normal-sharing records of one and of two submeshes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/controllers/KyTransformController.h"
#include "engine/animation/conversion/KyLegacyControllerConversion.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

namespace animtest {
namespace {

class ConversionTest : public AnimationTest {};

TEST_F(ConversionTest, MultiTargetControllersLeaveFilesUpTo20500) {
    struct Row {
        uint32_t version;
        bool removed;
    };
    for (const Row row : {Row{0x14050000, true}, Row{0x14050001, false}, Row{0x14030009, true}}) {
        SCOPED_TRACE(row.version);
        KyPointer<KyNode> root = new KyNode();
        KyPointer<KyNode> child = new KyNode();
        root->AttachChild(child);
        (new KyMultiTargetTransformController())->SetTarget(child);
        (new KyTransformController())->SetTarget(child);
        (new KyMultiTargetTransformController())->SetTarget(child);
        std::vector<KyPointer<KyObject>> top = {root};
        KyRemoveMultiTargetControllers(row.version, top);
        EXPECT_EQ(child->GetController(&KyMultiTargetTransformController::ms_RTTI) == nullptr, row.removed);
        EXPECT_NE(child->GetController(&KyTransformController::ms_RTTI), nullptr);
        EXPECT_EQ(KyTimeController::GetChainLength(child->GetControllers()), row.removed ? 1u : 3u);
    }
}

// Vertices by (position, normal) class: equal letters share.
std::vector<float> Positions(const char* classes) {
    std::vector<float> out;
    for (const char* c = classes; *c != '\0'; ++c) out.insert(out.end(), {float(*c - 'a'), 1.0f, 2.0f});
    return out;
}

TEST_F(ConversionTest, OneSubmeshHasOneEmptyRecordThenCountedGroups) {
    // Vertices 0..5: a b a c b a.
    const std::vector<float> positions = Positions("abacba");
    const std::vector<float> normals(positions.size(), 0.5f);
    std::vector<uint32_t> index, groups, starts;
    KyComputeNormalSharing(positions.data(), normals.data(), {6}, index, groups, starts);
    EXPECT_EQ(starts, (std::vector<uint32_t>{0}));
    EXPECT_EQ(groups, (std::vector<uint32_t>{0, 3, 0, 2, 5, 2, 1, 4}));
    EXPECT_EQ(index, (std::vector<uint32_t>{1, 5, 1, 0, 5, 1}));
}

TEST_F(ConversionTest, EachSubmeshHasItsOwnEmptyRecordAndLocalNumbers) {
    // Submesh 0: a a b; submesh 1: c b c b (b equal to submesh 0's b, but
    // sharing never crosses submeshes).
    const std::vector<float> positions = Positions("aabcbcb");
    const std::vector<float> normals(positions.size(), 0.5f);
    std::vector<uint32_t> index, groups, starts;
    KyComputeNormalSharing(positions.data(), normals.data(), {3, 4}, index, groups, starts);
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(groups, (std::vector<uint32_t>{0, 2, 0, 1, /* submesh 1 */ 0, 2, 0, 2, 2, 1, 3}));
    EXPECT_EQ(index, (std::vector<uint32_t>{1, 1, 0, /* submesh 1 */ 1, 4, 1, 4}));
}

TEST_F(ConversionTest, TheSharingStreamsGoOnTheMeshOneRegionPerSubmesh) {
    KyPointer<KyMesh> mesh = new KyMesh();
    const std::vector<float> positions = Positions("abab");
    const std::vector<float> normals(positions.size(), 0.5f);
    mesh->AddStream(KySemantic::Position(), 0, KyDataStreamElement::F_FLOAT32_3, 4,
                    KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_STATIC, KyDataStream::USAGE_VERTEX, positions.data());
    mesh->AddStream(KySemantic::Normal(), 0, KyDataStreamElement::F_FLOAT32_3, 4,
                    KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_STATIC, KyDataStream::USAGE_VERTEX, normals.data());
    ASSERT_TRUE(KyBuildNormalSharing(mesh, KySemantic::Position(), KySemantic::Normal()));
    ASSERT_TRUE(KyBuildNormalSharing(mesh, KySemantic::Position(), KySemantic::Normal()));  // replaces
    const KyDataStreamLock group(mesh, KySemantic::NormalShareGroup(), 0, KyDataStreamElement::F_UINT32_1,
                                 KyDataStream::LOCK_READ);
    ASSERT_TRUE(group.IsLocked());
    const KyDataStreamLock::Range range = group.GetElementRange(0);
    ASSERT_EQ(range.m_count, 7u);
    const uint32_t* values = reinterpret_cast<const uint32_t*>(range.m_pointer);
    EXPECT_EQ(std::vector<uint32_t>(values, values + 7), (std::vector<uint32_t>{0, 2, 0, 2, 2, 1, 3}));
    EXPECT_NE(mesh->FindStreamRef(KySemantic::NormalShareIndex(), 0), nullptr);
    // Positions, normals and one of each sharing stream: the second build
    // replaced the first's.
    EXPECT_EQ(mesh->GetStreamRefCount(), 4u);
}

}  // namespace
}  // namespace animtest
