// Morph-weights, skinning-LOD and multi-target controllers: weights written
// to the mesh free-running and in batches, bounded targets, bone levels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/animation/controllers/KyMeshControllers.h"
#include "engine/animation/curves/KyFloatInterpolator.h"
#include "engine/animation/tests/AnimationTestSupport.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"

namespace animtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;

// A mesh with a weights stream of `elements` floats (all 0.5) and a morph
// modifier of `targets` targets.
struct MorphMesh {
    KyPointer<KyMesh> mesh{new KyMesh()};
    KyPointer<KyMorphMeshModifier> modifier;

    // Every element starts at 0.5, the value tests compare against to tell an untouched stream
    // from a written one. The target count and the element count are separate arguments, because a
    // controller compares the stream's length with its own target count.
    MorphMesh(uint16_t targets, uint32_t elements, uint8_t flags = 0) {
        const std::vector<float> half(elements, 0.5f);
        mesh->AddStream(KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, elements, S::CPU_READ | S::CPU_WRITE_MUTABLE,
                        S::USAGE_USER, half.data());
        modifier = new KyMorphMeshModifier(targets);
        modifier->SetFlag(flags, true);
        mesh->AddModifier(modifier, false);
    }
    // Takes a copy of the stream through a read lock. Each float is fetched by stride with memcpy,
    // so the result does not depend on the elements being packed or aligned, and the copy can be
    // compared after later updates.
    std::vector<float> Weights() const {
        KyDataStreamLock lock(mesh, KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, S::LOCK_READ);
        const KyDataStreamLock::Range range = lock.GetElementRange(0);
        std::vector<float> out(range.m_count);
        for (uint32_t i = 0; i < range.m_count; ++i) std::memcpy(&out[i], range.m_pointer + i * range.m_stride, 4);
        return out;
    }
};

class MeshControllerTest : public AnimationTest {};

// With relative targets, index 0 is not a free weight: whatever its interpolator or caller
// supplies, the mesh receives 1. The other indices pass through unchanged, both from Update and
// from a batch of UpdateValue calls.
TEST_F(MeshControllerTest, RelativeTargetsKeepTheFirstWeightAtOne) {
    MorphMesh morph(3, 3, KyMorphMeshModifier::RELATIVE_TARGETS);
    KyPointer<KyMorphWeightsController> controller = new KyMorphWeightsController(3);
    controller->SetTarget(morph.mesh);
    ASSERT_EQ(controller->GetTarget(), morph.mesh.Get());
    // The constants are 0.25, 0.5 and 0.75. The mesh ends with 1, 0.5 and 0.75, so only the 0.25
    // at index 0 is replaced.
    for (uint16_t i = 0; i < 3; ++i) controller->SetInterpolator(new KyFloatInterpolator(0.25f * (i + 1)), i);
    controller->ResetTimeExtrema();
    controller->Update(0.5f);
    EXPECT_EQ(morph.Weights(), (std::vector<float>{1.0f, 0.5f, 0.75f}));
    EXPECT_TRUE(morph.modifier->GetFlag(KyMorphMeshModifier::UPDATE_PENDING));

    // The same rule by the batch path: 0.125 is offered to all three indices, and index 0 still
    // reads 1.
    for (uint16_t i = 0; i < 3; ++i) controller->UpdateValue(2.0f, 0.125f, i);
    EXPECT_EQ(morph.Weights(), (std::vector<float>{1.0f, 0.125f, 0.125f}));
}

// UpdateValue gathers weights and leaves the mesh alone until all of the batch's indices have
// come. Both orders are run, so neither index 0 nor index 3 can be what triggers the write by
// itself.
TEST_F(MeshControllerTest, ABatchIsWrittenOnceWhenItsLastIndexArrives) {
    struct Row {
        const char* name;
        std::vector<uint16_t> order;
    };
    const Row rows[] = {{"descending", {3, 2, 1, 0}}, {"ascending", {0, 1, 2, 3}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MorphMesh morph(4, 4);
        KyPointer<KyMorphWeightsController> controller = new KyMorphWeightsController(4);
        controller->SetTarget(morph.mesh);
        for (size_t k = 0; k < row.order.size(); ++k) {
            // Taken anew before each call, so that a write in the middle of the batch shows up at
            // the step k that caused it.
            const std::vector<float> before = morph.Weights();
            // The value follows the index and not the order of arrival: index 3 gets 0.4 whether
            // it comes first or last. Both orders must therefore end in the same four weights.
            EXPECT_TRUE(controller->UpdateValue(1.0f, 0.1f * (row.order[k] + 1), row.order[k]));
            // The last call is left out because it is the one that writes; comparing it with the
            // old weights would fail.
            if (k + 1 < row.order.size()) {
                EXPECT_EQ(morph.Weights(), before) << k;
            }
        }
        EXPECT_EQ(morph.Weights(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    }
}

// Index 7 on a controller of two targets still returns true, so a caller can't read the result as
// proof that a weight was taken. The 0.5 of the fresh stream shows that nothing was written.
TEST_F(MeshControllerTest, IndicesPastTheTargetsAreIgnored) {
    MorphMesh morph(2, 2);
    KyPointer<KyMorphWeightsController> controller = new KyMorphWeightsController(2);
    controller->SetTarget(morph.mesh);
    EXPECT_TRUE(controller->UpdateValue(1.0f, 0.9f, 7));
    EXPECT_EQ(morph.Weights(), (std::vector<float>{0.5f, 0.5f}));
}

// A target must be a mesh whose weights stream has as many elements as the controller has targets.
// Five elements against four targets leave the target null, and so does a node, which has no
// stream at all.
TEST_F(MeshControllerTest, AWeightsStreamOfAnotherLengthIsNoTarget) {
    MorphMesh morph(5, 5);
    KyPointer<KyMorphWeightsController> controller = new KyMorphWeightsController(4);
    controller->SetTarget(morph.mesh);
    EXPECT_EQ(controller->GetTarget(), nullptr);
    KyPointer<KyNode> node = new KyNode();
    controller->SetTarget(node);
    EXPECT_EQ(controller->GetTarget(), nullptr);
}

TEST_F(MeshControllerTest, InterpolatorsPastTheTargetCountAreDroppedOnLoad) {
    MorphMesh morph(2, 2);
    KyPointer<KyMorphWeightsController> controller = new KyMorphWeightsController(2);
    // Index 2 is one past the two targets. It is set here on purpose, so that loading has
    // something to drop.
    for (uint16_t i = 0; i < 3; ++i) controller->SetInterpolator(new KyFloatInterpolator(0.5f), i);
    controller->SetTargetName(0, KyFixedString("Smile"));
    controller->SetTarget(morph.mesh);
    // Only the mesh is handed to the save. The controller travels with it as the controller of its
    // target, which is why SetTarget has to come first.
    ASSERT_TRUE(LoadBytes(SaveToBytes({morph.mesh})));
    auto* mesh = KyDynamicCast<KyMesh>(Top(0));
    ASSERT_NE(mesh, nullptr);
    auto* loaded = static_cast<KyMorphWeightsController*>(mesh->GetController(&KyMorphWeightsController::ms_RTTI));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetTargetCount(), 2u);
    EXPECT_NE(loaded->GetInterpolator(1), nullptr);
    EXPECT_EQ(loaded->GetInterpolator(2), nullptr);
    EXPECT_EQ(loaded->GetInterpolatorIndex("Smile"), 0);
    // An unknown name answers kInvalidIndex and not 0, which is the valid index of "Smile".
    EXPECT_EQ(loaded->GetInterpolatorIndex("Frown"), KyInterpController::kInvalidIndex);
}

// Levels 0, 1, 2 updating 12, 8 and 5 bones.
struct Skeleton {
    KyPointer<KyNode> root{new KyNode()};
    std::vector<KyPointer<KyNode>> bones;
    std::vector<KyPointer<KyMesh>> meshes;
    KyPointer<KySkinningLODController> controller{new KySkinningLODController()};

    // Builds twelve bones and one mesh for each level under a common root. The order of the bone
    // list matters: a level that updates n bones uses the first n of them, so bones that coarse
    // levels need must stand first.
    Skeleton() {
        std::vector<KyAVObject*> list;
        for (int i = 0; i < 12; ++i) {
            bones.emplace_back(new KyNode());
            root->AttachChild(bones.back());
            list.push_back(bones.back());
        }
        for (int i = 0; i < 3; ++i) {
            meshes.emplace_back(new KyMesh());
            root->AttachChild(meshes.back());
        }
        controller->AddLevel(0, 12, 1);
        controller->AddLevel(1, 8, 1);
        controller->AddLevel(2, 5, 1);
        for (uint32_t level = 0; level < 3; ++level) controller->AddMeshToLevel(level, meshes[level]);
        controller->SetBones(static_cast<uint32_t>(list.size()), list.data());
        controller->SetTarget(root);
    }
};

// A bone answers the highest level whose bone count still covers its position. Position 6 is under
// 8 but not under 5, so it answers 1; positions 0 to 4 answer 2, and 8 to 11 answer 0.
TEST_F(MeshControllerTest, BonesAnswerTheCoarsestLevelTheyServe) {
    Skeleton skeleton;
    struct Row {
        uint32_t position;
        uint32_t level;
    };
    for (const Row row : {Row{6, 1}, Row{3, 2}, Row{10, 0}, Row{0, 2}, Row{11, 0}}) {
        SCOPED_TRACE(row.position);
        EXPECT_EQ(skeleton.controller->GetBoneLOD(skeleton.bones[row.position]), row.level);
    }
    // A node that is not in the bone list answers the last level, 2, and not an error value.
    KyPointer<KyNode> stranger = new KyNode();
    EXPECT_EQ(skeleton.controller->GetBoneLOD(stranger), 2u);
    EXPECT_EQ(KySkinningLODController::Find(skeleton.root), skeleton.controller.Get());
}

TEST_F(MeshControllerTest, LevelsShowTheirMeshesAndARequestAtTheCountIsIgnored) {
    Skeleton skeleton;
    skeleton.controller->Reset();
    EXPECT_EQ(skeleton.controller->GetCurrentLOD(), 0u);
    EXPECT_FALSE(skeleton.meshes[0]->GetAppCulled());
    EXPECT_TRUE(skeleton.meshes[1]->GetAppCulled());
    // A request only takes effect in the next Update, so both calls are needed before the level is
    // read.
    skeleton.controller->SetRequestedLOD(2);
    skeleton.controller->Update(0.0f);
    EXPECT_EQ(skeleton.controller->GetCurrentLOD(), 2u);
    EXPECT_TRUE(skeleton.meshes[0]->GetAppCulled());
    EXPECT_FALSE(skeleton.meshes[2]->GetAppCulled());
    // Level 2 updates five bones: position 4 is the last one kept and position 5 the first one
    // switched off.
    EXPECT_TRUE(skeleton.bones[4]->GetFlag(KyAVObject::kSelectiveUpdate));
    EXPECT_FALSE(skeleton.bones[5]->GetFlag(KyAVObject::kSelectiveUpdate));
    // The levels are 0 to 2, so 3 equals the count and is the smallest request out of range. The
    // controller stays at 2 and is not clamped or reset.
    skeleton.controller->SetRequestedLOD(3);
    skeleton.controller->Update(1.0f);
    EXPECT_EQ(skeleton.controller->GetCurrentLOD(), 2u);
}

TEST_F(MeshControllerTest, ALoadedSkinningControllerShowsLevelZero) {
    Skeleton skeleton;
    // Level 1 is current when the file is written, so the 0 read after loading can't simply be the
    // saved state.
    skeleton.controller->SetRequestedLOD(1);
    skeleton.controller->Update(0.0f);
    ASSERT_TRUE(LoadBytes(SaveToBytes({skeleton.root})));
    auto* root = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(root, nullptr);
    KySkinningLODController* loaded = KySkinningLODController::Find(root);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetCurrentLOD(), 0u);
    ASSERT_EQ(loaded->GetMeshCount(), 3u);
    EXPECT_FALSE(loaded->GetMesh(0)->GetAppCulled());
    EXPECT_TRUE(loaded->GetMesh(1)->GetAppCulled());
    EXPECT_TRUE(loaded->GetMesh(2)->GetAppCulled());
    // Position 11 is served by level 0 alone, so its flag shows that the bones were switched along
    // with the meshes.
    EXPECT_TRUE(loaded->GetBone(11)->GetFlag(KyAVObject::kSelectiveUpdate));
}

// Reset has no level, bone or target to work on here. The current level reads 0 although the level
// count is 0, so it must not be used as an index without checking the count.
TEST_F(MeshControllerTest, WithoutLevelsTheManagerIsHandedLevelZero) {
    KyPointer<KySkinningLODController> controller = new KySkinningLODController();
    controller->Reset();
    EXPECT_EQ(controller->GetNumberOfBoneLODs(), 0u);
    EXPECT_EQ(controller->GetCurrentLOD(), 0u);
}

}  // namespace
}  // namespace animtest
