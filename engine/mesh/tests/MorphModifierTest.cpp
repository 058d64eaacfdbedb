// The morph modifier: the active targets it picks, the tasks that blend
// them into the mesh, its checks, the bound over the targets, its sync
// points and its file record.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KyMorphMeshModifier.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
namespace Sync = KySync;
constexpr uint32_t kVertices = 4;

// A mesh of four positions with `targets` morph targets; target t moves
// every coordinate to t + 1.
struct Morphed {
    KyPointer<KyMesh> mesh{new KyMesh()};
    KyPointer<KyMorphMeshModifier> morph;

    explicit Morphed(uint16_t targets, bool weights = true,
                     uint32_t targetFormat = E::F_FLOAT32_3) {
        // The mesh's own positions start at zero, so whatever a test reads back later comes from
        // the blend alone.
        const std::vector<float> zero(kVertices * 3, 0.0f);
        mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, kVertices,
                        S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ, S::USAGE_VERTEX,
                        zero.data());
        const KyFixedString semantic = KyMorphTargetSemantic(KySemantic::Position());
        for (uint16_t t = 0; t < targets; ++t) {
            // Target t gets x = t + 1 and y and z at half of that, the same for all four vertices:
            // target 2 is (3, 1.5, 1.5). Halving y and z lets a test notice swapped components.
            std::vector<float> values(kVertices * 3);
            for (uint32_t i = 0; i < values.size(); ++i)
                values[i] = static_cast<float>(t + 1) * (i % 3 == 0 ? 1.0f : 0.5f);
            if (targetFormat == E::F_FLOAT32_3) {
                mesh->AddStream(semantic, t, targetFormat, kVertices,
                                S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_VERTEX, values.data());
            } else {
                // The half format has four slots for each vertex but the values have three, so
                // value 4 (vertex 1, y) goes to slot 1 * 4 + 1 = 5. The fourth slot of each vertex
                // stays 0.
                std::vector<uint16_t> halves(kVertices * 4, 0);
                for (uint32_t i = 0; i < values.size(); ++i)
                    halves[(i / 3) * 4 + i % 3] = KyFloatToHalf(values[i]);
                mesh->AddStream(semantic, t, targetFormat, kVertices,
                                S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_VERTEX, halves.data());
            }
        }
        // Leaving the weights out gives a mesh whose targets are complete but which the modifier
        // can't drive. The weights otherwise start at zero, one record for each target.
        if (weights) {
            const std::vector<float> none(targets, 0.0f);
            mesh->AddStream(KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, targets,
                            S::CPU_READ | S::CPU_WRITE_MUTABLE, S::USAGE_USER, none.data());
        }
        morph = new KyMorphMeshModifier(targets);
        morph->AddMorphElement(KySemantic::Position(), 0);
    }
    // Writes the weights through a lock and then tells the modifier about them. Both parts matter:
    // without the pending mark the next Frame would submit nothing, whatever the stream holds.
    void SetWeights(const std::vector<float>& weights) {
        KyDataStreamLock lock(mesh, KySemantic::MorphWeights(), 0, E::F_FLOAT32_1, S::LOCK_WRITE);
        const KyDataStreamLock::Range range = lock.GetElementRange(0);
        // The lock's own count also limits the loop, so a list longer than the stream doesn't
        // write past its end.
        for (uint32_t t = 0; t < weights.size() && t < range.m_count; ++t)
            std::memcpy(range.m_pointer + t * range.m_stride, &weights[t], 4);
        morph->MarkUpdatePending();
    }
    // Only queues the tasks in the manager. The caller still has to call SubmitAll and then
    // CompleteTasks before the positions can be read.
    bool Submit(KySluicewayWorkflowManager* manager) {
        return morph->SubmitTasks(mesh, {Sync::SYNC_VISIBLE, Sync::SYNC_ANY, nullptr, nullptr},
                                  manager);
    }
    // Submits, runs and completes one update.
    bool Frame() {
        // A new manager for each update means that no tasks of an earlier frame are handed over
        // again.
        KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
        const bool submitted = Submit(manager);
        manager->SubmitAll(0, 0);
        // Completion comes after SubmitAll, because the tasks have to be handed over before they
        // can be finished. It is called even if nothing was submitted, so Frame can also be used
        // to show that an update was skipped.
        morph->CompleteTasks(mesh, {});
        return submitted;
    }
    std::vector<float> Positions() const {
        KyDataStreamLock lock(mesh, KySemantic::Position(), 0, E::F_FLOAT32_3, S::LOCK_READ);
        const KyDataStreamLock::Range range = lock.GetElementRange(0);
        std::vector<float> out(range.m_count * 3);
        // One copy for all vertices works because the positions are the only element of their
        // stream and so lie packed, 12 bytes each.
        std::memcpy(out.data(), range.m_pointer, out.size() * 4);
        return out;
    }
    // Lists the targets in the modifier's own order, which the tests compare as it stands, without
    // sorting.
    std::vector<uint16_t> Chosen() const {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < morph->GetActiveTargetCount(); ++i)
            out.push_back(morph->GetActiveTarget(i));
        return out;
    }
};

using MorphTest = MeshTest;

TEST_F(MorphTest, TargetsAreChosenLargestFirstWithTiesInOrderPosition) {
    struct Row {
        const char* name;
        uint16_t targets;
        std::vector<float> weights;
        std::vector<uint16_t> chosen;
    };
    // In the first row targets 0 and 1 tie at 0.5 and the later one comes first, giving 2, 1, 0.
    // The second row puts the threshold at 0.001: that weight is taken and 0.0009 is not. In the
    // last row infinity is dropped along with NaN, so it doesn't win as the largest weight.
    const Row rows[] = {
        {"0.5, 0.5, 0.9", 3, {0.5f, 0.5f, 0.9f}, {2, 1, 0}},
        {"the threshold itself is taken", 3, {0.0009f, 0.001f, 0.2f}, {2, 1}},
        {"all below the threshold", 3, {0.0009f, 0.0f, -1.0f}, {}},
        {"a weight that is no number counts as 0", 3, {NAN, 0.3f, INFINITY}, {1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Morphed morphed(row.targets);
        ASSERT_TRUE(morphed.mesh->AddModifier(morphed.morph, true));
        morphed.SetWeights(row.weights);
        // The row that chooses no target must submit too: new weights were set, and the mesh has
        // to be brought back to zeros.
        ASSERT_TRUE(morphed.Frame());
        EXPECT_EQ(morphed.Chosen(), row.chosen);
    }
}

TEST_F(MorphTest, OnlyThe128LargestOf130TargetsBlend) {
    Morphed morphed(130);
    ASSERT_TRUE(morphed.mesh->AddModifier(morphed.morph, true));
    std::vector<float> weights(130);
    // The weights rise from 0.002 to 0.0149, so all 130 are above the threshold and only the limit
    // of 128 can leave one out. As they rise with the index, the order from the largest down is
    // 129, 128 and so on to 2.
    for (uint32_t t = 0; t < 130; ++t) weights[t] = 0.002f + 0.0001f * t;
    morphed.SetWeights(weights);
    ASSERT_TRUE(morphed.Frame());
    const std::vector<uint16_t> chosen = morphed.Chosen();
    ASSERT_EQ(chosen.size(), 128u);
    EXPECT_EQ(chosen.front(), 129);
    EXPECT_EQ(chosen.back(), 2) << "targets 0 and 1, the smallest, are left out";
    // Target t has x = t + 1, so the first x must be the sum of weight * (t + 1) over the chosen
    // targets. The terms are added from the largest weight down, since the rounding of a float sum
    // depends on the order.
    float expected = 0.0f;
    for (uint32_t k = 0; k < 128; ++k)
        expected += weights[chosen[k]] * static_cast<float>(chosen[k] + 1);
    EXPECT_FLOAT_EQ(morphed.Positions()[0], expected);
}

TEST_F(MorphTest, WeightsBlendTheTargetsIntoTheMesh) {
    // The task system is restarted before anything is submitted, so no task is pending when it
    // shuts down. The blend then runs with worker threads instead of none.
    UseWorkers(2);
    Morphed morphed(2);
    ASSERT_TRUE(morphed.mesh->AddModifier(morphed.morph, true));
    morphed.SetWeights({0.25f, 0.75f});
    ASSERT_TRUE(morphed.Frame());
    // x is 0.75 * 2 + 0.25 * 1 = 1.75, and y is half of that, 0.875.
    EXPECT_FLOAT_EQ(morphed.Positions()[0], 0.75f * 2 + 0.25f * 1);
    EXPECT_FLOAT_EQ(morphed.Positions()[1], 0.75f * 1 + 0.25f * 0.5f);
    EXPECT_FALSE(morphed.Frame()) << "no new weights, nothing submitted";
    // Both weights are below the threshold, yet the update must run: skipping it would leave the
    // 1.75 of the last blend in the mesh.
    morphed.SetWeights({0.0f, 0.0005f});
    ASSERT_TRUE(morphed.Frame());
    EXPECT_EQ(morphed.Positions(), std::vector<float>(kVertices * 3, 0.0f)) << "no target: zeros";
}

TEST_F(MorphTest, ASubmissionCompletesThePendingOneFirst) {
    Morphed morphed(2);
    ASSERT_TRUE(morphed.mesh->AddModifier(morphed.morph, true));
    KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
    morphed.SetWeights({1.0f, 0.0f});
    ASSERT_TRUE(morphed.Submit(manager));
    // An update counts as incomplete as soon as it is queued, even before the manager has handed
    // its tasks over.
    EXPECT_FALSE(morphed.morph->IsComplete(morphed.mesh, {}));
    // The first update's tasks are handed over but not completed here. That is left to the second
    // Submit, which has to finish them before it queues its own.
    manager->SubmitAll(0, 0);
    morphed.SetWeights({0.0f, 1.0f});
    ASSERT_TRUE(morphed.Submit(manager));
    manager->SubmitAll(0, 0);
    morphed.morph->CompleteTasks(morphed.mesh, {});
    EXPECT_TRUE(morphed.morph->IsComplete(morphed.mesh, {}));
    // Only the second weights count: 0 * 1 + 1 * 2 = 2. Adding to the first result would give 3.
    EXPECT_FLOAT_EQ(morphed.Positions()[0], 2.0f);
}

TEST_F(MorphTest, WithoutWeightsNothingIsSubmitted) {
    Morphed morphed(2, false);
    EXPECT_FALSE(morphed.morph->AreRequirementsMet(morphed.mesh, 2));
    // Attach is called directly, so that Submit is tried even though the check above has failed.
    morphed.morph->Attach(morphed.mesh);
    KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
    EXPECT_FALSE(morphed.Submit(manager));
    morphed.morph->Detach(morphed.mesh);
}

TEST_F(MorphTest, ChecksAskForEveryTargetInOneFormat) {
    Morphed good(3);
    EXPECT_TRUE(good.morph->AreRequirementsMet(good.mesh, 2));
    // Any one format shared by the targets is enough: half floats pass although the mesh's
    // positions are full floats.
    Morphed halves(3, true, E::F_FLOAT16_4);
    EXPECT_TRUE(halves.morph->AreRequirementsMet(halves.mesh, 2));
    Morphed extra(3);
    // A target past the count.
    extra.mesh->AddStream(KyMorphTargetSemantic(KySemantic::Position()), 3, E::F_FLOAT32_3,
                          kVertices, S::CPU_READ, S::USAGE_VERTEX);
    EXPECT_FALSE(extra.morph->AreRequirementsMet(extra.mesh, 2));
    Morphed mixed(2);
    // The old reference to target 1 is removed first, so the half-float stream takes its place
    // instead of standing beside it. Target 0 keeps full floats, and that difference alone must
    // fail the check.
    mixed.mesh->RemoveStreamRef(
        mixed.mesh->FindStreamRef(KyMorphTargetSemantic(KySemantic::Position()), 1));
    mixed.mesh->AddStream(KyMorphTargetSemantic(KySemantic::Position()), 1, E::F_FLOAT16_4,
                          kVertices, S::CPU_READ, S::USAGE_VERTEX);
    EXPECT_FALSE(mixed.morph->AreRequirementsMet(mixed.mesh, 2));
    Morphed normals(2);
    // The same mesh passes without this flag; asking for normals adds needs of its own.
    normals.morph->SetFlag(KyMorphMeshModifier::UPDATE_NORMALS, true);
    EXPECT_FALSE(normals.morph->AreRequirementsMet(normals.mesh, 2))
        << "no index and no normal stream";
}

TEST_F(MorphTest, TheMorphedBoundCoversEveryTarget) {
    for (bool relative : {false, true}) {
        SCOPED_TRACE(relative);
        Morphed morphed(3);
        // The flag has to be set before the bound is computed, because it decides whether targets
        // replace the positions or add to each other.
        morphed.morph->SetFlag(KyMorphMeshModifier::RELATIVE_TARGETS, relative);
        morphed.morph->ComputeMorphedBound(morphed.mesh);
        // Absolute: the farthest shape is target 2 at (3, 1.5, 1.5); relative:
        // target 0 + target 2 at (4, 2, 2). All points of a shape coincide.
        const float far = relative ? 4.0f : 3.0f;
        const KyBound& bound = morphed.mesh->GetModelBound();
        // Only coverage is tested, not tightness: the point's distance from the center may not
        // exceed the radius, with 1e-4 allowed for rounding.
        const KyPoint3 d = KySubtract({far, far / 2, far / 2}, bound.center);
        EXPECT_LE(std::sqrt(KyDot(d, d)), bound.radius + 1e-4f);
        // Target 0 alone, at (1, 0.5, 0.5), is the shape nearest the origin. Checking it as well
        // catches a bound drawn around the farthest shape only.
        const KyPoint3 n = KySubtract({1.0f, 0.5f, 0.5f}, bound.center);
        EXPECT_LE(std::sqrt(KyDot(n, n)), bound.radius + 1e-4f);
    }
}

TEST_F(MorphTest, TargetNamesHaveNoLengthLimit) {
    // With the six characters of the prefix the result is 306 long, so a fixed buffer of 256 would
    // cut it.
    const std::string name(300, 'Q');
    const KyFixedString semantic(name.c_str());
    EXPECT_EQ(std::string(KyMorphTargetSemantic(semantic).GetText()), "MORPH_" + name);
}

TEST_F(MorphTest, SyncPointsFollowTheFlags) {
    struct Row {
        const char* name;
        uint8_t flags;
        uint16_t submit;
        uint16_t complete;
    };
    const Row rows[] = {
        {"plain", 0, Sync::SYNC_VISIBLE, Sync::SYNC_RENDER},
        {"skinned on the CPU", KyMorphMeshModifier::CPU_SKINNED, Sync::SYNC_POST_UPDATE,
         Sync::SYNC_VISIBLE},
        {"always updated", KyMorphMeshModifier::ALWAYS_UPDATE, Sync::SYNC_UPDATE,
         Sync::SYNC_RENDER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        KyMorphMeshModifier morph(1);
        morph.SetFlag(row.flags, true);
        morph.ResetSyncPoints();
        // The second reset is deliberate: resetting must replace the sync points, not append to
        // them, so the count below stays 1.
        morph.ResetSyncPoints();
        ASSERT_EQ(morph.GetSubmitSyncPointCount(), 1u);
        EXPECT_EQ(morph.GetSubmitSyncPoint(0), row.submit);
        EXPECT_EQ(morph.GetCompleteSyncPoint(0), row.complete);
    }
    // Starts as true, so that reading false afterwards proves the call wrote its answer.
    bool value = true;
    KyMorphMeshModifier morph(1);
    EXPECT_TRUE(morph.GetMaterialOption("MORPHING", value));
    EXPECT_FALSE(value);
}

TEST_F(MorphTest, TheFileRecordKeepsFlagsTargetsAndElements) {
    Morphed morphed(2);
    morphed.morph->SetFlag(KyMorphMeshModifier::RELATIVE_TARGETS, true);
    // The constructor of Morphed already added the positions as element 0, so the normals become
    // element 1. They are expected to come back with normalize set.
    morphed.morph->AddMorphElement(KySemantic::Normal(), 0);
    morphed.mesh->AddModifier(morphed.morph, false);
    // The modifier isn't saved by itself: it travels as part of the mesh, and the loaded copy is
    // reached through that mesh.
    ASSERT_TRUE(LoadBytes(SaveToBytes({morphed.mesh})));
    auto* mesh = KyDynamicCast<KyMesh>(Top(0));
    ASSERT_NE(mesh, nullptr);
    auto* morph = KyDynamicCast<KyMorphMeshModifier>(mesh->GetModifierAt(0));
    ASSERT_NE(morph, nullptr);
    EXPECT_TRUE(morph->IsEqual(morphed.morph));
    ASSERT_EQ(morph->GetElementCount(), 2u);
    EXPECT_EQ(morph->GetElement(1)->normalize, 1u);
    EXPECT_EQ(morph->GetTargetCount(), 2);
    KyPointer<KyObject> clone(morphed.morph->Clone());
    EXPECT_TRUE(clone->IsEqual(morphed.morph));
}

}  // namespace
}  // namespace meshtest
