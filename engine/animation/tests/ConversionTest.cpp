// Conversions after older files load: multi-target controllers removed by
// file version, and the normal-sharing records of one and of two submeshes.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/conversion/KyBoneLODController.h"
#include "engine/animation/conversion/KyGeomMorpherController.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"
#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/controllers/KyTransformController.h"
#include "engine/animation/conversion/KyLegacyControllerConversion.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/geometry/KyTriShape.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"

namespace animtest {
namespace {

// Builds small scenes and meshes in memory, puts controllers of older files on them, runs a
// conversion for a chosen file version and checks what is left on the objects. The version decides
// whether anything happens, so the converted and the untouched outcome are tested on either side
// of each limit. The normal-sharing tests compare raw record arrays first, then the streams a mesh
// receives. Two helper structs build the older bone-level and morph controllers, and a test makes
// its own instance because a conversion changes the scene it is given. A scene is handed over as a
// list of top objects that holds just the root, so the controllers must be found from there.
class ConversionTest : public AnimationTest {};

// The limit is inclusive: 0x14050000 still loses the controllers, and 0x14050001, the next
// possible value, keeps them.
TEST_F(ConversionTest, MultiTargetControllersLeaveFilesUpTo20500) {
    struct Row {
        uint32_t version;
        bool removed;
    };
    // The last row, well below the limit, shows that the test is an ordering and not a match on
    // one version.
    for (const Row row : {Row{0x14050000, true}, Row{0x14050001, false}, Row{0x14030009, true}}) {
        SCOPED_TRACE(row.version);
        KyPointer<KyNode> root = new KyNode();
        KyPointer<KyNode> child = new KyNode();
        root->AttachChild(child);
        (new KyMultiTargetTransformController())->SetTarget(child);
        (new KyTransformController())->SetTarget(child);
        (new KyMultiTargetTransformController())->SetTarget(child);
        // Only the root is listed, while the controllers sit on its child, so the removal has to
        // walk down the scene.
        std::vector<KyPointer<KyObject>> top = {root};
        KyRemoveMultiTargetControllers(row.version, top);
        EXPECT_EQ(child->GetController(&KyMultiTargetTransformController::ms_RTTI) == nullptr, row.removed);
        EXPECT_NE(child->GetController(&KyTransformController::ms_RTTI), nullptr);
        // The plain transform controller was attached between the two multi-target ones, so the
        // removal has to unlink on both sides of it and leave a chain of one. A version above the
        // limit leaves all three.
        EXPECT_EQ(KyTimeController::GetChainLength(child->GetControllers()), row.removed ? 1u : 3u);
    }
}

// Vertices by (position, normal) class: equal letters share.
std::vector<float> Positions(const char* classes) {
    // Each letter becomes one vertex whose x is its distance from 'a', with y and z fixed at 1 and
    // 2. "ab" gives {0, 1, 2, 1, 1, 2}, so equal letters are equal in every bit and different
    // letters differ in x alone.
    std::vector<float> out;
    for (const char* c = classes; *c != '\0'; ++c) out.insert(out.end(), {float(*c - 'a'), 1.0f, 2.0f});
    return out;
}

TEST_F(ConversionTest, OneSubmeshHasOneEmptyRecordThenCountedGroups) {
    // Vertices 0..5: a b a c b a.
    const std::vector<float> positions = Positions("abacba");
    // All normals are the same, which leaves the position as the only thing that can separate two
    // vertices.
    const std::vector<float> normals(positions.size(), 0.5f);
    std::vector<uint32_t> index, groups, starts;
    KyComputeNormalSharing(positions.data(), normals.data(), {6}, index, groups, starts);
    // One start per submesh, as an offset into groups; a single submesh begins at 0.
    EXPECT_EQ(starts, (std::vector<uint32_t>{0}));
    // A record is a count followed by that many vertex numbers. Offset 0 holds the empty record, a
    // lone count of 0. Offset 1 holds 3 and the a vertices 0, 2, 5; offset 5 holds 2 and the b
    // vertices 1, 4.
    EXPECT_EQ(groups, (std::vector<uint32_t>{0, 3, 0, 2, 5, 2, 1, 4}));
    // Each vertex stores the offset of its record, not a running group number: the a vertices say
    // 1, the b vertices say 5, and vertex 3, the only c, points at the empty record at 0.
    EXPECT_EQ(index, (std::vector<uint32_t>{1, 5, 1, 0, 5, 1}));
}

TEST_F(ConversionTest, EachSubmeshHasItsOwnEmptyRecordAndLocalNumbers) {
    // Submesh 0: a a b; submesh 1: c b c b (b equal to submesh 0's b, but
    // sharing never crosses submeshes).
    const std::vector<float> positions = Positions("aabcbcb");
    const std::vector<float> normals(positions.size(), 0.5f);
    std::vector<uint32_t> index, groups, starts;
    // The counts 3 and 4 cut the seven vertices into submeshes, and they must add up to the
    // vertices supplied.
    KyComputeNormalSharing(positions.data(), normals.data(), {3, 4}, index, groups, starts);
    // Submesh 0 fills four values, its empty record and one group of two, so submesh 1 starts at
    // 4.
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 4}));
    // Vertex numbers restart at 0 in each submesh: the second part's c vertices are 0 and 2 and
    // its b vertices 1 and 3, although they are vertices 3 to 6 of the whole array.
    EXPECT_EQ(groups, (std::vector<uint32_t>{0, 2, 0, 1, /* submesh 1 */ 0, 2, 0, 2, 2, 1, 3}));
    // Offsets count from the submesh's own start. The 4 of a b vertex in submesh 1 means position
    // 4 + 4 = 8 of the whole groups array. The b of submesh 0 has no partner within its submesh
    // and gets 0.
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
    // The streams named by the two semantics must already be on the mesh, since the sharing is
    // worked out from their contents.
    ASSERT_TRUE(KyBuildNormalSharing(mesh, KySemantic::Position(), KySemantic::Normal()));
    ASSERT_TRUE(KyBuildNormalSharing(mesh, KySemantic::Position(), KySemantic::Normal()));  // replaces
    // The group stream is as long as its records need, not one element per vertex, so its length
    // has to be read from the locked range.
    const KyDataStreamLock group(mesh, KySemantic::NormalShareGroup(), 0, KyDataStreamElement::F_UINT32_1,
                                 KyDataStream::LOCK_READ);
    ASSERT_TRUE(group.IsLocked());
    const KyDataStreamLock::Range range = group.GetElementRange(0);
    // The empty record takes one value and the two groups of two take three each: 1 + 3 + 3 = 7.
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

namespace animtest {
namespace {

// Makes the smallest shape the conversion can turn into a mesh: three positions, no normals,
// colours or texture coordinates, and one triangle. The result is a raw pointer that nobody owns
// yet, so the caller should put it in a KyPointer or attach it at once.
KyTriShape* Triangle() {
    KyPointer<KyTriShapeData> data = new KyTriShapeData();
    const KyPoint3 vertices[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    data->SetData(3, vertices, nullptr, nullptr, nullptr, 0);
    const uint16_t triangle[3] = {0, 1, 2};
    data->SetTriList(triangle, 3);
    auto* shape = new KyTriShape();
    shape->SetModelData(data);
    return shape;
}

// A root with four bones as its children and an older controller of three levels: a and b at level
// 0, c at level 1, d at level 2. The uneven split lets a test tell the order of levels from the
// order of bones within one.
struct BoneLevels {
    KyPointer<KyNode> root{new KyNode()};
    KyPointer<KyNode> a{new KyNode()}, b{new KyNode()}, c{new KyNode()}, d{new KyNode()};
    KyPointer<KyBoneLODController> old{new KyBoneLODController()};

    BoneLevels() {
        for (KyNode* bone : {a.Get(), b.Get(), c.Get(), d.Get()}) root->AttachChild(bone);
        // The number of levels is set before bones are filed under level numbers 0 to 2.
        old->SetLevels(3);
        old->AddBone(0, a);
        old->AddBone(0, b);
        old->AddBone(1, c);
        old->AddBone(2, d);
        // The controller goes on the root, which is where the conversion looks for it and where
        // the new controller is searched for.
        old->SetTarget(root);
    }
};

TEST_F(ConversionTest, BoneLevelsBecomeOneListCoarsestFirst) {
    BoneLevels levels;
    std::vector<KyPointer<KyObject>> top = {levels.root};
    KyBoneLODController::ConvertAll(0x14030009, top);
    EXPECT_EQ(levels.root->GetController(&KyBoneLODController::ms_RTTI), nullptr);
    // The new controller is found through the same root that carried the old one.
    KySkinningLODController* converted = KySkinningLODController::Find(levels.root);
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetBoneCount(), 4u);
    // Levels are appended from the last to the first, d, then c, then a and b, while bones of one
    // level keep the order in which they were added.
    EXPECT_EQ(converted->GetBone(0), levels.d.Get());
    EXPECT_EQ(converted->GetBone(1), levels.c.Get());
    EXPECT_EQ(converted->GetBone(2), levels.a.Get());
    EXPECT_EQ(converted->GetBone(3), levels.b.Get());
    ASSERT_EQ(converted->GetNumberOfBoneLODs(), 3u);
    // With the coarsest bones first, a level needs only a prefix length: level 2 uses d, level 1
    // uses d and c, level 0 uses all four. Reordering the list would break these counts.
    EXPECT_EQ(converted->GetLevel(0)->m_uiActiveBones, 4u);
    EXPECT_EQ(converted->GetLevel(1)->m_uiActiveBones, 2u);
    EXPECT_EQ(converted->GetLevel(2)->m_uiActiveBones, 1u);
}

TEST_F(ConversionTest, A20310FileKeepsItsBoneLevels) {
    BoneLevels levels;
    std::vector<KyPointer<KyObject>> top = {levels.root};
    // 0x1403000A is one above the 0x14030009 that the neighbouring tests convert, so this pins the
    // upper end of the range.
    KyBoneLODController::ConvertAll(0x1403000A, top);
    EXPECT_NE(levels.root->GetController(&KyBoneLODController::ms_RTTI), nullptr);
    EXPECT_EQ(KySkinningLODController::Find(levels.root), nullptr);
}

TEST_F(ConversionTest, AShapeAtTwoLevelsIsCopiedUnderItsParentAndBothBecomeMeshes) {
    BoneLevels levels;
    // The pointer is held for the whole test, because the conversion replaces the shape in the
    // scene.
    KyPointer<KyTriShape> shape = Triangle();
    levels.root->AttachChild(shape);
    levels.old->AddSkinPair(0, shape, nullptr);
    levels.old->AddSkinPair(1, shape, nullptr);
    // The shape is also listed outside the levels, yet the mesh count below stays at 2, so this
    // entry adds no third mesh.
    levels.old->AddShape(shape);
    std::vector<KyPointer<KyObject>> top = {levels.root};
    KyBoneLODController::ConvertAll(0x14030009, top);
    KySkinningLODController* converted = KySkinningLODController::Find(levels.root);
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->GetMeshCount(), 2u);
    // A mesh belongs to one level here, so that hiding one level's mesh cannot hide another's.
    // That is why the shape in two levels must give two objects.
    EXPECT_NE(converted->GetMesh(0), converted->GetMesh(1));
    EXPECT_EQ(converted->GetMesh(0)->GetParent(), levels.root.Get());
    EXPECT_EQ(converted->GetMesh(1)->GetParent(), levels.root.Get());
    EXPECT_EQ(converted->GetLevel(0)->m_kMeshIndices, (std::vector<uint32_t>{0}));
    EXPECT_EQ(converted->GetLevel(1)->m_kMeshIndices, (std::vector<uint32_t>{1}));
    // Level 0 applied: its mesh shown, the copy hidden.
    EXPECT_FALSE(converted->GetMesh(0)->GetAppCulled());
    EXPECT_TRUE(converted->GetMesh(1)->GetAppCulled());
}

TEST_F(ConversionTest, SetLODRefusesTheLevelCountAndTheCurrentLevel) {
    BoneLevels levels;
    // Valid levels are 0 to 2. Changing to 1 succeeds, asking for 1 again reports false because
    // nothing changes, and 3 equals the level count and is out of range.
    EXPECT_TRUE(levels.old->SetLOD(1));
    EXPECT_FALSE(levels.old->SetLOD(1));
    EXPECT_FALSE(levels.old->SetLOD(3));
    // The refused calls must leave the current level as it was.
    EXPECT_EQ(levels.old->GetLOD(), 1);
    // Levels 1 and 2 update their bones, level 0's are left out.
    EXPECT_FALSE(levels.a->GetFlag(KyAVObject::kSelectiveUpdate));
    EXPECT_TRUE(levels.c->GetFlag(KyAVObject::kSelectiveUpdate));
    EXPECT_TRUE(levels.d->GetFlag(KyAVObject::kSelectiveUpdate));
    // −1 is accepted although it is no level index, and afterwards even the bone of the coarsest
    // level is no longer updated.
    EXPECT_TRUE(levels.old->SetLOD(-1));
    EXPECT_FALSE(levels.d->GetFlag(KyAVObject::kSelectiveUpdate));
}

}  // namespace
}  // namespace animtest


namespace animtest {
namespace {

// A mesh of four vertices (two pairs share position and normal) carrying
// an older morph controller of two targets.
struct OldMorph {
    KyPointer<KyNode> root{new KyNode()};
    KyPointer<KyMesh> mesh{new KyMesh()};
    KyPointer<KyGeomMorpherController> old{new KyGeomMorpherController()};

    // Vertices 0 and 2 lie at the origin and 1 and 3 at (1, 0, 0), all with one normal, so sharing
    // has two groups to find. The flags are the only thing that differs between tests.
    explicit OldMorph(uint16_t flags) {
        const float positions[12] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
        const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
        mesh->AddStream(KySemantic::Position(), 0, KyDataStreamElement::F_FLOAT32_3, 4,
                        KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_STATIC, KyDataStream::USAGE_VERTEX, positions);
        mesh->AddStream(KySemantic::Normal(), 0, KyDataStreamElement::F_FLOAT32_3, 4,
                        KyDataStream::CPU_READ | KyDataStream::CPU_WRITE_STATIC, KyDataStream::USAGE_VERTEX, normals);
        root->AttachChild(mesh);
        KyPointer<KyMorphData> data = new KyMorphData();
        data->SetTargets(2, 4, true);
        for (uint32_t j = 0; j < 2; ++j) {
            KyMorphData::MorphTarget* target = data->GetTargetForWrite(j);
            target->m_kName = KyFixedString(j == 0 ? "Base" : "Smile");
            // Each value names its own source: x is the target and y the vertex, so vertex 2 of
            // "Smile" is (1, 2, 0) and a mix-up of either index shows.
            for (uint32_t v = 0; v < 4; ++v) target->m_pkTargetVerts[v] = {float(j), float(v), 0};
        }
        old->SetMorpherFlags(flags);
        old->SetMorphData(data);
        // Only target 1 has an interpolator. Its pose of 0.25 differs from the stored weight of
        // 0.75, so a test can tell which of the two was copied.
        old->SetInterpolator(new KyFloatInterpolator(0.25f), 1);
        old->SetWeight(1, 0.75f);
        old->SetAlwaysUpdate(true);
        old->SetTarget(mesh);
    }
    std::vector<KyPointer<KyObject>> Top() { return {root}; }
};

TEST_F(ConversionTest, AMorpherBecomesStreamsAModifierAndAWeightsController) {
    OldMorph morph(0);
    std::vector<KyPointer<KyObject>> top = morph.Top();
    KyGeomMorpherController::ConvertAll(0x14030009, top);
    EXPECT_EQ(morph.mesh->GetController(&KyGeomMorpherController::ms_RTTI), nullptr);
    auto* weights = static_cast<KyMorphWeightsController*>(morph.mesh->GetController(&KyMorphWeightsController::ms_RTTI));
    ASSERT_NE(weights, nullptr);
    EXPECT_EQ(weights->GetTarget(), morph.mesh.Get());
    // Interpolators are found by target name and keep the target's number, "Base" being 0 and
    // "Smile" 1.
    EXPECT_EQ(weights->GetInterpolatorIndex("Smile"), 1);
    EXPECT_NE(weights->GetInterpolator(1), nullptr);
    auto* modifier = KyDynamicCast<KyMorphMeshModifier>(morph.mesh->GetModifierAt(0));
    ASSERT_NE(modifier, nullptr);
    EXPECT_TRUE(modifier->GetFlag(KyMorphMeshModifier::RELATIVE_TARGETS));
    // Carried over from SetAlwaysUpdate on the old controller.
    EXPECT_TRUE(modifier->GetFlag(KyMorphMeshModifier::ALWAYS_UPDATE));
    EXPECT_FALSE(modifier->GetFlag(KyMorphMeshModifier::UPDATE_NORMALS));
    // Without the normals bit no sharing streams are built, as nothing would read them.
    EXPECT_EQ(morph.mesh->FindStreamRef(KySemantic::NormalShareGroup(), 0), nullptr);
    const KyFixedString target = KyMorphTargetSemantic(KySemantic::Position());
    // Targets share one semantic and are told apart by the semantic index, so 1 selects "Smile".
    const KyDataStreamLock smile(morph.mesh, target, 1, KyDataStreamElement::F_FLOAT32_3, KyDataStream::LOCK_READ);
    ASSERT_TRUE(smile.IsLocked());
    // Three floats take 12 bytes, so vertex 2 begins at byte 24.
    const float* third = reinterpret_cast<const float*>(smile.GetElementRange(0).m_pointer + 2 * 12);
    EXPECT_EQ(third[0], 1.0f);
    EXPECT_EQ(third[1], 2.0f);
    const KyDataStreamLock stored(morph.mesh, KySemantic::MorphWeights(), 0, KyDataStreamElement::F_FLOAT32_1,
                                  KyDataStream::LOCK_READ);
    ASSERT_TRUE(stored.IsLocked());
    // The stream holds one float per target, and entry 1 is the controller's weight, not the
    // interpolator's pose.
    EXPECT_EQ(reinterpret_cast<const float*>(stored.GetElementRange(0).m_pointer)[1], 0.75f);
}

TEST_F(ConversionTest, TheNormalsBitGivesSharingStreamsAndUpdateNormals) {
    OldMorph morph(KyGeomMorpherController::kUpdateNormals);
    std::vector<KyPointer<KyObject>> top = morph.Top();
    KyGeomMorpherController::ConvertAll(0x14030009, top);
    auto* modifier = KyDynamicCast<KyMorphMeshModifier>(morph.mesh->GetModifierAt(0));
    ASSERT_NE(modifier, nullptr);
    EXPECT_TRUE(modifier->GetFlag(KyMorphMeshModifier::UPDATE_NORMALS));
    // The mesh had no such stream before, so the conversion must have built it from the positions
    // and normals.
    EXPECT_NE(morph.mesh->FindStreamRef(KySemantic::NormalShareGroup(), 0), nullptr);
}

TEST_F(ConversionTest, A20310FileKeepsItsMorpher) {
    OldMorph morph(0);
    std::vector<KyPointer<KyObject>> top = morph.Top();
    KyGeomMorpherController::ConvertAll(0x1403000A, top);
    EXPECT_NE(morph.mesh->GetController(&KyGeomMorpherController::ms_RTTI), nullptr);
    // An untouched file must not be half converted: the old controller stays and no modifier
    // appears beside it.
    EXPECT_EQ(morph.mesh->GetModifierCount(), 0u);
}

}  // namespace
}  // namespace animtest
