// The skinning modifier: its tasks per frame, the kernel its streams
// choose, single-vertex skinning against the task path, the stream checks,
// refused indices, bounds from bones, cloning and the file record.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/main/scene/KyNode.h"
#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/sluiceway/KySluicewayJobList.h"
#include "engine/sluiceway/KySluicewayKernel.h"
#include "engine/sluiceway/KySluicewayManager.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkerPool.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
namespace Sync = KySync;
// The modifier writes its results into the live streams each frame, so they need the mutable write
// bit; a "POSITION" stream with just the static write bit is refused by AreRequirementsMet, as
// StreamChecksFollowThePlatform shows.
constexpr uint8_t kLive = S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ;
constexpr uint8_t kBindPose = S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ;

// What a test may vary in a Skinned. The defaults alone give a skin that attaches: software, float
// positions with one normal, four weights, no palette. Tests fill it with designated initializers,
// which must follow the order of declaration, so moving a member breaks the rows that name
// several.
struct SkinOptions {
    bool software = true;
    // Also the format of the normals and tangents, live and bind pose alike. Binormals have a
    // format of their own below, so that one row can give them a stride unlike the others.
    uint32_t positionFormat = E::F_FLOAT32_3;
    int directions = 1;  // 0 none, 1 normal, 3 normal, binormal and tangent
    bool normalBindPose = true;
    bool tangentBindPose = true;
    uint32_t binormalFormat = E::F_FLOAT32_3;
    uint32_t weightFormat = E::F_FLOAT32_4;
    bool palette = false;
    uint8_t paletteAccess = S::CPU_READ | S::CPU_WRITE_STATIC;
    uint8_t boneIndexBias = 0;  // added to every bone index
    uint32_t vertices = 8;
};

// Two bones under a root; a strip of eight vertices (or more) along x, the
// first four on bone 0, the others shared by both.
struct Skinned {
    static constexpr uint32_t kVertices = 8;
    uint32_t count = kVertices;
    KyPointer<KyNode> root;
    // Plain pointers: the bones are held by the child list of `root`. A test that detaches a bone
    // must hold it in a KyPointer first if it still wants to use it.
    KyNode* bones[2] = {};
    KyPointer<KyMesh> mesh;
    KyPointer<KySkinningMeshModifier> skin;

    // Builds bones, streams and modifier, but leaves the modifier off the mesh. A test can thus
    // swap streams, regions or palette entries before Attach() checks them.
    explicit Skinned(const SkinOptions& options = {}) : count(options.vertices) {
        root = new KyNode();
        for (int b = 0; b < 2; ++b) {
            KyPointer<KyNode> bone(new KyNode());
            // Bone 1 rests at x = 2 and its skin-to-bone transform further down moves by -2, so
            // the two cancel and the rest pose reproduces the bind pose exactly.
            bone->SetTranslate({2.0f * b, 0, 0});
            root->AttachChild(bone);
            bones[b] = bone;
        }
        mesh = new KyMesh();
        mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRISTRIPS);
        // Seed 0 asks AddVectors for positions along the strip. The other seeds ask for
        // directions: normals get (0, 1, 0.25), binormals (0, 1, 0.5) and tangents (0, 1, 0.75),
        // so the streams differ from each other.
        AddVectors(KySemantic::Position(), KySemantic::PositionBP(), options.positionFormat, true,
                   true, 0.0f);
        if (options.directions >= 1)
            AddVectors(KySemantic::Normal(), KySemantic::NormalBP(), options.positionFormat, true,
                       options.normalBindPose, 1.0f);
        if (options.directions == 3) {
            AddVectors(KySemantic::Binormal(), KySemantic::BinormalBP(), options.binormalFormat,
                       true, options.tangentBindPose, 2.0f);
            AddVectors(KySemantic::Tangent(), KySemantic::TangentBP(), options.positionFormat, true,
                       options.tangentBindPose, 3.0f);
        }
        std::vector<float> weights;
        std::vector<uint8_t> indices;
        for (uint32_t v = 0; v < count; ++v) {
            // The first weight runs from 0.25 to 0.85 and repeats every seven vertices: vertex 4
            // has 0.25, vertex 7 has 0.55, vertex 10 has 0.85 and vertex 11 has 0.25 again.
            const float w = v < 4 ? 1.0f : 0.25f + 0.1f * ((v - 4) % 7);
            // The second and third weights are zero, so bone 1 can act through the fourth slot
            // alone. The stored 0.5 there must not simply be added: vertex 0, lifted by 1.5, is
            // expected at y = 1.5, while summing 1.0 and 0.5 would put it at 2.25.
            weights.insert(weights.end(), {w, 0.0f, 0.0f, 0.5f});
            const uint8_t other = v < 4 ? 0 : 1;
            // The bias goes to the first two slots; the last two keep 0 and `other`. With a bias
            // of 1 vertex 4 gets {1, 2, 0, 1}, and 2 lies past the last of two bones even though
            // its weight is zero.
            indices.insert(indices.end(),
                           {static_cast<uint8_t>(0 + options.boneIndexBias),
                            static_cast<uint8_t>(other + options.boneIndexBias), 0, other});
        }
        if (options.weightFormat == E::F_FLOAT32_4) {
            mesh->AddStream(KySemantic::BlendWeight(), 0, E::F_FLOAT32_4, count, kBindPose,
                            S::USAGE_VERTEX, weights.data());
        } else {
            // Copies the first three of each vertex's four weights and drops the fourth, so both
            // formats describe the same skin.
            std::vector<float> three;
            for (uint32_t v = 0; v < count; ++v)
                three.insert(three.end(), weights.begin() + 4 * v, weights.begin() + 4 * v + 3);
            mesh->AddStream(KySemantic::BlendWeight(), 0, E::F_FLOAT32_3, count, kBindPose,
                            S::USAGE_VERTEX, three.data());
        }
        mesh->AddStream(KySemantic::BlendIndices(), 0, E::F_UINT8_4, count, kBindPose,
                        S::USAGE_VERTEX, indices.data());
        if (options.palette) {
            // The palette maps each index to itself, so it changes no bone. Entries are 16 bits
            // wide, which is why a test reaches the second one at byte 2.
            const uint16_t entries[2] = {0, 1};
            mesh->AddStream(KySemantic::BonePalette(), 0, E::F_UINT16_1, 2, options.paletteAccess,
                            options.paletteAccess & S::GPU_READ ? S::USAGE_VERTEX : S::USAGE_USER,
                            entries);
        }
        skin = new KySkinningMeshModifier(2);
        skin->SetSoftwareSkinned(options.software);
        skin->SetRootBoneParent(root);
        for (int b = 0; b < 2; ++b) {
            skin->SetBone(b, bones[b]);
            skin->GetSkinToBoneTransforms()[b].translate = {-2.0f * b, 0, 0};
        }
        // Puts the bones in the rest pose and updates the tree once, so that their transforms are
        // worked out before a test attaches the skin or runs a frame.
        UpdateBones(0.0f);
    }

    // Fills one record per vertex and adds it as the live stream, the bind pose or both, from the
    // same bytes. The live stream therefore starts out equal to the bind pose, and a task that
    // never ran shows up just when a bone has moved.
    void AddVectors(const KyFixedString& live, const KyFixedString& bindPose, uint32_t format,
                    bool addLive, bool addBindPose, float seed) {
        std::vector<uint8_t> bytes(count * KyGetFormatSize(format));
        for (uint32_t v = 0; v < count; ++v) {
            // Positions zigzag: vertex 3 lies at (1.5, 0.1, 0) and vertex 4 at (2, 0, 0). The
            // fourth value, 1, is written where the format has four components.
            const float value[4] = {seed == 0.0f ? 0.5f * v : 0.0f,
                                    seed == 0.0f ? 0.1f * (v % 2) : 1.0f,
                                    seed == 0.0f ? 0.0f : 0.25f * seed, 1.0f};
            for (int c = 0; c < 4 && c < static_cast<int>(KyGetComponentCount(format)); ++c) {
                // The strides are written out as 8 bytes for F_FLOAT16_4 and 12 for F_FLOAT32_3.
                // These are the two formats this helper packs correctly; a new one needs its own
                // stride here.
                if (KyGetComponentSize(format) == 2) {
                    const uint16_t h = KyFloatToHalf(value[c]);
                    std::memcpy(&bytes[v * 8 + 2 * c], &h, 2);
                } else {
                    std::memcpy(&bytes[v * 12 + 4 * c], &value[c], 4);
                }
            }
        }
        if (addLive) mesh->AddStream(live, 0, format, count, kLive, S::USAGE_VERTEX, bytes.data());
        if (addBindPose)
            mesh->AddStream(bindPose, 0, format, count, kBindPose, S::USAGE_VERTEX, bytes.data());
    }

    // Bone 1 turns 90 degrees about z; bone 0 moves up by `lift`.
    void UpdateBones(float lift) {
        bones[0]->SetTranslate({0, lift, 0});
        KyMatrix3 turn;
        turn.MakeIdentity();
        turn.m[0][0] = 0;
        turn.m[0][1] = -1;
        turn.m[1][0] = 1;
        turn.m[1][1] = 0;
        // A lift of exactly 0 means the rest pose, so bone 1 is turned back to identity. Any other
        // lift turns it as well as raising bone 0, which moves the shared vertices too.
        bones[1]->SetRotate(lift == 0.0f ? KyTransform::Identity() : turn);
        KyUpdateProcess process;
        // Carries the new local transforms down the tree. It starts at the root, so a test that
        // moves the root itself can do so first and let this call pick it up.
        root->Update(process);
    }

    // Being added to the mesh is not enough: a skin with unfit streams may sit there inactive, so
    // both are asked. The 0 assumes the skin is the mesh's first modifier.
    bool Attach() { return mesh->AddModifier(skin, true) && mesh->IsModifierActive(0); }

    // Copies three floats per vertex out of the locked stream, stepping by the range's stride. The
    // copy outlives the lock, and the fixture too, which lets a test compare the results of
    // several Skinned objects. It asks for F_FLOAT32_3, so tests on half-float streams don't use
    // it.
    std::vector<float> Floats(const KyFixedString& semantic) const {
        KyDataStreamLock lock(mesh, semantic, 0, E::F_FLOAT32_3, S::LOCK_READ);
        const KyDataStreamLock::Range range = lock.GetElementRange(0);
        std::vector<float> out(range.m_count * 3);
        for (uint32_t v = 0; v < range.m_count; ++v)
            std::memcpy(&out[v * 3], range.m_pointer + v * range.m_stride, 12);
        return out;
    }
};

class SkinningTest : public MeshTest {
protected:
    void TearDown() override {
        // The target platform belongs to the modifier class and not to one object, so a value set
        // by one test would reach the next. TearDown clears it even when an ASSERT has ended the
        // test early.
        KyMeshModifier::ClearTargetPlatform();
        MeshTest::TearDown();
    }
    // A frame's two submissions and completions through one manager.
    void RunFrame(Skinned& skinned, float time) {
        KyUpdateProcess process;
        // The bone task goes once per time, so a caller running a second frame on the same skin
        // must pass a new time or the bones are not worked out again.
        process.m_fTime = time;
        KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
        skinned.skin->SubmitTasks(
            skinned.mesh, {Sync::SYNC_POST_UPDATE, Sync::SYNC_ANY, &process, nullptr}, manager);
        // The tasks are handed to the manager above and sent off here, ahead of the CompleteTasks
        // that waits for them. The bone stage is finished before the skinning stage is submitted.
        manager->SubmitAll(0, 0);
        skinned.skin->CompleteTasks(skinned.mesh,
                                    {Sync::SYNC_ANY, Sync::SYNC_VISIBLE, nullptr, nullptr});
        skinned.skin->SubmitTasks(skinned.mesh,
                                  {Sync::SYNC_VISIBLE, Sync::SYNC_ANY, nullptr, nullptr}, manager);
        manager->SubmitAll(0, 0);
        skinned.skin->CompleteTasks(skinned.mesh,
                                    {Sync::SYNC_ANY, Sync::SYNC_ANY, nullptr, nullptr});
    }
};

TEST_F(SkinningTest, TheBoneTaskGoesOncePerTimeUnlessForced) {
    Skinned skinned;
    ASSERT_TRUE(skinned.Attach());
    KyUpdateProcess process;
    process.m_fTime = 1.0f;
    KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
    // These arguments hold the address of `process`, so the later changes to its force flag and
    // time take effect through the same `postUpdate`.
    const KySyncArgs postUpdate{Sync::SYNC_POST_UPDATE, Sync::SYNC_ANY, &process, nullptr};
    const KySyncArgs visible{Sync::SYNC_VISIBLE, Sync::SYNC_ANY, nullptr, nullptr};
    EXPECT_TRUE(skinned.skin->SubmitTasks(skinned.mesh, postUpdate, manager));
    EXPECT_FALSE(skinned.skin->IsComplete(skinned.mesh, postUpdate));
    EXPECT_FALSE(skinned.skin->SubmitTasks(skinned.mesh, postUpdate, manager))
        << "same time, no force";
    process.m_bForceSubmit = true;
    EXPECT_TRUE(skinned.skin->SubmitTasks(skinned.mesh, postUpdate, manager)) << "forced";
    // The skinning submission is tied to the bone submission and not to a time, as its arguments
    // carry no process. Two bone submissions went before it, yet it is accepted once.
    EXPECT_TRUE(skinned.skin->SubmitTasks(skinned.mesh, visible, manager));
    EXPECT_FALSE(skinned.skin->SubmitTasks(skinned.mesh, visible, manager))
        << "once per bone submission";
    manager->SubmitAll(0, 0);
    EXPECT_TRUE(skinned.skin->CompleteTasks(skinned.mesh, {}));
    EXPECT_TRUE(skinned.skin->IsComplete(skinned.mesh, {}));

    Skinned hardware(SkinOptions{.software = false, .palette = true});
    ASSERT_TRUE(hardware.Attach());
    // The force flag is still set from above. That does no harm, as this part is about the second
    // stage: in hardware mode the bone task still goes, and nothing follows it at SYNC_VISIBLE.
    process.m_fTime = 2.0f;
    EXPECT_TRUE(hardware.skin->SubmitTasks(hardware.mesh, postUpdate, manager));
    EXPECT_FALSE(hardware.skin->SubmitTasks(hardware.mesh, visible, manager))
        << "hardware has no skinning task";
    EXPECT_EQ(hardware.skin->GetSkinningKernel(), nullptr);
    manager->SubmitAll(0, 0);
    hardware.skin->CompleteTasks(hardware.mesh, {});
}

TEST_F(SkinningTest, TheStreamsChooseTheKernel) {
    struct Row {
        const char* name;
        SkinOptions options;
        const char* kernel;  // null: Attach fails
    };
    // A direction counts when its live and bind-pose streams are both there; otherwise the choice
    // falls back to the kernel with fewer streams. The tangent frame without bind poses thus ends
    // at KySkinningKernelPN32, and the normal without one at KySkinningKernelP. The number in the
    // name follows the component size, 32 or 16 bits.
    const Row rows[] = {
        {"positions only", {.directions = 0}, "KySkinningKernelP"},
        {"a normal without its bind pose",
         {.directions = 1, .normalBindPose = false},
         "KySkinningKernelP"},
        {"normals", {.directions = 1}, "KySkinningKernelPN32"},
        {"half normals",
         {.positionFormat = E::F_FLOAT16_4, .directions = 1},
         "KySkinningKernelPN16"},
        {"the whole frame", {.directions = 3}, "KySkinningKernelPNBT32"},
        {"the frame in halves",
         {.positionFormat = E::F_FLOAT16_4, .directions = 3, .binormalFormat = E::F_FLOAT16_4},
         "KySkinningKernelPNBT16"},
        {"no tangent bind pose",
         {.directions = 3, .tangentBindPose = false},
         "KySkinningKernelPN32"},
        {"binormals of another stride",
         {.directions = 3, .binormalFormat = E::F_FLOAT16_4},
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Skinned skinned(row.options);
        // Holds for the row that fails to attach as well: each of its formats is allowed by
        // itself, and it is the mix of 12-byte normals with 8-byte binormals that no kernel takes,
        // which shows at Attach.
        ASSERT_TRUE(skinned.skin->AreRequirementsMet(skinned.mesh, 5));
        if (row.kernel == nullptr) {
            EXPECT_FALSE(skinned.Attach());
            continue;
        }
        ASSERT_TRUE(skinned.Attach());
        ASSERT_NE(skinned.skin->GetSkinningKernel(), nullptr);
        EXPECT_STREQ(skinned.skin->GetSkinningKernel()->GetName(), row.kernel);
    }
    // Without "NORMAL_BP" the key takes a normal of 12 bytes.
    Skinned plain(SkinOptions{.directions = 0, .weightFormat = E::F_FLOAT32_3});
    ASSERT_TRUE(plain.Attach());
    EXPECT_EQ(plain.skin->GetFormatKey(), 0x925u);
}

TEST_F(SkinningTest, TaskSkinningEqualsSingleVertexSkinningOnWorkers) {
    UseWorkers(4);
    for (int directions : {1, 3}) {
        SCOPED_TRACE(directions);
        Skinned skinned(SkinOptions{.directions = directions});
        ASSERT_TRUE(skinned.Attach());
        // The bones must move before the frame. The live streams start as copies of the bind pose,
        // so with resting bones the comparison would pass even if no task had written anything.
        skinned.UpdateBones(1.5f);
        RunFrame(skinned, 1.0f);
        const std::vector<float> positions = skinned.Floats(KySemantic::Position());
        const std::vector<float> normals = skinned.Floats(KySemantic::Normal());
        ASSERT_EQ(positions.size(), Skinned::kVertices * 3);
        for (uint32_t v = 0; v < Skinned::kVertices; ++v) {
            KyPoint3 position, normal;
            // SkinVertex works out one vertex on the calling thread from the bind pose, so it
            // gives a second answer to hold against what the task wrote into the live stream.
            ASSERT_TRUE(skinned.skin->SkinVertex(position, normal, skinned.mesh, 0, v));
            EXPECT_FLOAT_EQ(positions[v * 3 + 0], position.x) << v;
            EXPECT_FLOAT_EQ(positions[v * 3 + 1], position.y) << v;
            EXPECT_FLOAT_EQ(positions[v * 3 + 2], position.z) << v;
            EXPECT_FLOAT_EQ(normals[v * 3 + 1], normal.y) << v;
        }
        // Vertex 0 is all on bone 0, which moved up by 1.5.
        EXPECT_FLOAT_EQ(positions[1], 1.5f);
    }
}

// The blocks of one skinning task are cut for the threads that run it: an
// odd count that is no multiple of a block leaves a short last block, and
// every split must write the same bits as the task run as one block with
// no workers.
TEST_F(SkinningTest, OneToFourWorkersSkinAnOddVertexCountToTheSameBits) {
    // With two threads the blocks hold 576 vertices and the last one 209; with four they hold 640
    // and the last one 401. Both leave a remainder for the kernel to handle.
    constexpr uint32_t kOdd = 10001;
    for (int directions : {0, 1, 3}) {
        SCOPED_TRACE(directions);
        std::vector<std::vector<float>> reference;
        // Zero workers must stay first in this list: that pass fills `reference`, and the later
        // passes compare with it.
        for (uint32_t workers : {0u, 1u, 2u, 3u, 4u}) {
            SCOPED_TRACE(workers);
            UseWorkers(workers);
            Skinned skinned(SkinOptions{.directions = directions, .vertices = kOdd});
            ASSERT_TRUE(skinned.Attach());
            skinned.UpdateBones(1.5f);
            RunFrame(skinned, 1.0f);
            const KySluicewayTask* task = skinned.skin->GetSkinningTask();
            ASSERT_NE(task, nullptr);
            const KySluicewayWorkerPool* pool = KySluicewayManager::Get()->GetWorkerPool();
            // Without workers, or on a machine with one processor, there is nobody to share with,
            // and the task must stay one block.
            if (workers == 0 || pool->GetProcessorCount() < 2) {
                EXPECT_EQ(task->GetBlockSize(), KySluicewayTask::kUnlimitedBlock);
            } else {
                // The client thread skins along with the workers, hence the 1, but no more threads
                // count than there are processors. Four workers on four processors make 4 threads,
                // not 5.
                const uint32_t threads = std::min(workers + 1, pool->GetProcessorCount());
                EXPECT_EQ(task->GetBlockSize(), KySplitBlockSizeFor(kOdd, threads));
                ASSERT_EQ(task->GetJobListCount(), 1u);
                EXPECT_GE(task->GetJobList(0)->GetWorkloadCount(), 2 * threads);
                EXPECT_NE(kOdd % static_cast<uint32_t>(task->GetBlockSize()), 0u);
            }
            std::vector<std::vector<float>> outputs;
            outputs.push_back(skinned.Floats(KySemantic::Position()));
            if (directions >= 1) outputs.push_back(skinned.Floats(KySemantic::Normal()));
            if (directions == 3) {
                outputs.push_back(skinned.Floats(KySemantic::Binormal()));
                outputs.push_back(skinned.Floats(KySemantic::Tangent()));
            }
            ASSERT_EQ(outputs[0].size(), kOdd * 3);
            // Vertex 0 is all on bone 0, which moved up by 1.5: the task ran.
            EXPECT_FLOAT_EQ(outputs[0][1], 1.5f);
            if (workers == 0) {
                reference = outputs;
                continue;
            }
            ASSERT_EQ(outputs.size(), reference.size());
            // Compares bytes and not values, so even a zero of the other sign or a last-digit
            // difference from another grouping of the vertices would show.
            for (size_t o = 0; o < outputs.size(); ++o)
                EXPECT_EQ(std::memcmp(outputs[o].data(), reference[o].data(),
                                      outputs[o].size() * sizeof(float)),
                          0)
                    << "stream " << o;
        }
    }
}

// Workers added between frames: the next frame's blocks are cut for them.
TEST_F(SkinningTest, AChangedWorkerCountCutsTheBlocksAgain) {
    constexpr uint32_t kOdd = 10001;
    UseWorkers(1);
    Skinned skinned(SkinOptions{.vertices = kOdd});
    ASSERT_TRUE(skinned.Attach());
    skinned.UpdateBones(1.5f);
    RunFrame(skinned, 1.0f);
    const std::vector<float> before = skinned.Floats(KySemantic::Position());
    // Changes the count on the running manager while the skin and its task already exist, so the
    // block size chosen in the first frame is out of date.
    ASSERT_TRUE(KySluicewayManager::Get()->SetWorkerCount(3));
    // The bones have not moved, so the positions must come out the same; the new time is there to
    // let the bone task, and the skinning after it, go again.
    RunFrame(skinned, 2.0f);
    const KySluicewayTask* task = skinned.skin->GetSkinningTask();
    const uint32_t processors = KySluicewayManager::Get()->GetWorkerPool()->GetProcessorCount();
    // Three workers and the client make four threads at most, capped by the processors. With four
    // the size is 640, and (10001 + 639) / 640 gives the 16 workloads expected below. With one
    // processor the task stays whole and one workload is expected.
    const int32_t size = KySplitBlockSizeFor(kOdd, std::min(4u, processors));
    EXPECT_EQ(task->GetBlockSize(), size);
    ASSERT_EQ(task->GetJobListCount(), 1u);
    EXPECT_EQ(
        task->GetJobList(0)->GetWorkloadCount(),
        size > 0 ? (kOdd + static_cast<uint32_t>(size) - 1) / static_cast<uint32_t>(size) : 1u);
    const std::vector<float> after = skinned.Floats(KySemantic::Position());
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(float)), 0);
}

// Blocks for the threads: several a thread, 512 elements at least, a
// multiple of 64; one block when there is nothing to share.
TEST(SplitBlockSize, BlocksFitTheThreadsAndTheCacheLines) {
    struct Case {
        uint32_t elements, threads;
        int32_t size;
    };
    constexpr int32_t kOne = KySluicewayTask::kUnlimitedBlock;
    // The sizes can be followed by hand. For 5000 on 4, 5000 / 512 leaves room for 9 blocks, cut
    // to 8 so each thread gets two; 5000 / 8 is 625, rounded up to a multiple of 64 gives 640. For
    // 100000 on 4, 64 blocks of 1562.5 become 1600, and the rounding leaves 63 blocks to run.
    const Case cases[] = {
        {100000, 1, kOne},  // no worker beside the client
        {1023, 4, kOne},    // too few for two blocks of 512
        {1024, 4, 512},     // two blocks
        {5000, 4, 640},     // two a thread: 8 blocks
        {10001, 2, 576},    // nine a thread: 18 blocks
        {10001, 4, 640},    // four a thread
        {100000, 4, 1600},  // 16 a thread: 64 blocks
        {100000, 2, 3136},  // 32 blocks
        {0, 4, kOne},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KySplitBlockSizeFor(c.elements, c.threads), c.size)
            << c.elements << " on " << c.threads;
    for (uint32_t threads = 2; threads <= 16; ++threads) {
        // Starts at the smallest count that splits, two blocks of 512, and grows by a quarter plus
        // 7 (1024, 1287, 1615 and so on), so that most counts tried are no multiple of 64.
        for (uint32_t elements = 1024; elements < 300000; elements = elements * 5 / 4 + 7) {
            const int32_t size = KySplitBlockSizeFor(elements, threads);
            // An ASSERT and not an EXPECT, because the size is divided by on the next line.
            ASSERT_GT(size, 0) << elements << " on " << threads;
            const uint32_t blocks = (elements + size - 1) / size;
            EXPECT_EQ(size % 64, 0) << elements << " on " << threads;
            EXPECT_GE(size, static_cast<int32_t>(kMinimumSplitBlock))
                << elements << " on " << threads;
            EXPECT_GE(blocks, 2u) << elements << " on " << threads;
            EXPECT_LE(blocks, threads * kBlocksPerThread) << elements << " on " << threads;
        }
    }
}

TEST_F(SkinningTest, SingleVertexSkinningLeavesTheNormalWithoutABindPose) {
    Skinned skinned(SkinOptions{.directions = 1, .normalBindPose = false});
    ASSERT_TRUE(skinned.Attach());
    skinned.UpdateBones(1.0f);
    // The sevens mark the normal as untouched: SkinVertex still succeeds without "NORMAL_BP" and
    // must leave the caller's value alone. Vertex 1 starts at (0.5, 0.1, 0) and hangs wholly on
    // bone 0, so a lift of 1 brings it to y = 1.1.
    KyPoint3 position, normal{7, 7, 7};
    ASSERT_TRUE(skinned.skin->SkinVertex(position, normal, skinned.mesh, 0, 1));
    EXPECT_FLOAT_EQ(position.x, 0.5f);
    EXPECT_FLOAT_EQ(position.y, 1.1f);
    EXPECT_EQ(normal.x, 7.0f);
    EXPECT_FALSE(skinned.skin->SkinVertex(position, normal, skinned.mesh, 0, Skinned::kVertices))
        << "a vertex past the submesh";
}

TEST_F(SkinningTest, IndicesOutsideTheBonesKeepTheModifierInactive) {
    struct Row {
        const char* name;
        SkinOptions options;
        bool attaches;
    };
    const Row rows[] = {
        {"indices in range", {}, true},
        {"an index of bone 2 of 2", {.boneIndexBias = 1}, false},
        {"hardware through a palette", {.software = false, .palette = true}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Skinned skinned(row.options);
        EXPECT_EQ(skinned.Attach(), row.attaches);
    }
    // A palette entry past the bones.
    Skinned palette(SkinOptions{.software = false, .palette = true});
    {
        // Overwrites the second entry, 1, with 5, where the skin has two bones. The braces end the
        // lock before Attach reads the palette.
        KyDataStreamLock lock(palette.mesh, KySemantic::BonePalette(), 0, 0,
                              S::LOCK_WRITE | S::LOCK_TOOL_WRITE);
        const uint16_t bad = 5;
        std::memcpy(lock.GetElementRange(0).m_pointer + 2, &bad, 2);
    }
    EXPECT_FALSE(palette.Attach());
}

// The task reads each stream from the first record of its region 0 on, as
// many records as the positions hold: a file's bind-pose normals whose
// region starts at their end (the records themselves all there) were read
// wholly past the stream.
TEST_F(SkinningTest, AStreamRegionEndingBeforeThePositionsKeepsTheModifierInactive) {
    UseWorkers(2);
    struct Row {
        const char* name;
        const KyFixedString& semantic;
        KyDataStreamRegion region;
        bool attaches;
    };
    // A region is a first record and a count. Eight records are read from its start, so a start of
    // 0 just fits, while weights from record 1 would be read up to record 9 of a stream that holds
    // 8. The row for the positions shows that the target stream is held to the same rule.
    const Row rows[] = {
        {"every normal", KySemantic::NormalBP(), {0, Skinned::kVertices}, true},
        {"normals from their end", KySemantic::NormalBP(), {Skinned::kVertices, 0}, false},
        {"weights from the second", KySemantic::BlendWeight(), {1, Skinned::kVertices - 1}, false},
        {"positions from the third", KySemantic::Position(), {2, Skinned::kVertices - 2}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Skinned skinned;
        KyDataStream* stream = KyBoundElement::Find(skinned.mesh, row.semantic, 0).stream;
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->SetRegion(0, row.region));
        const bool attached = skinned.Attach();
        EXPECT_EQ(attached, row.attaches);
        // The row that attaches is also skinned with two workers, so an accepted region is really
        // read by the task.
        if (attached) RunFrame(skinned, 1.0f);
    }
}

TEST_F(SkinningTest, StreamChecksFollowThePlatform) {
    // AreRequirementsMet without a platform argument goes by this setting; the calls further down
    // that pass 2 or 4 name the platform themselves.
    KyMeshModifier::SetTargetPlatform(2);
    Skinned skinned(SkinOptions{.positionFormat = E::F_FLOAT32_3, .directions = 0});
    EXPECT_TRUE(skinned.skin->AreRequirementsMet(skinned.mesh));

    // "POSITION" without a mutable or volatile write bit.
    Skinned staticPositions(SkinOptions{.directions = 0});
    KyDataStreamRef* position = staticPositions.mesh->FindStreamRef(KySemantic::Position(), 0);
    KyPointer<KyDataStream> frozen(KyDataStream::CreateSingleElementStream(
        E::F_FLOAT32_3, Skinned::kVertices, S::CPU_READ | S::CPU_WRITE_STATIC, S::USAGE_VERTEX,
        nullptr, true));
    // The ref keeps its place in the mesh and gets another stream, so its element 0 has to be
    // bound to "POSITION" again before the check can find it.
    position->SetStream(frozen);
    position->BindSemantic(0, KySemantic::Position(), 0);
    EXPECT_FALSE(staticPositions.skin->AreRequirementsMet(staticPositions.mesh));

    // "POSITION" and "NORMAL" interleaved in one stream.
    Skinned interleaved(SkinOptions{.directions = 0});
    KyDataStreamElementSet pair;
    pair.AddElement(E::F_FLOAT32_3);
    pair.AddElement(E::F_FLOAT32_3);
    KyPointer<KyDataStream> both(
        KyDataStream::CreateDataStream(pair, Skinned::kVertices, kLive, S::USAGE_VERTEX));
    // The separate position stream has to go first, or the mesh would hold "POSITION" twice. The
    // new stream then brings positions as element 0 and normals as element 1.
    interleaved.mesh->RemoveStreamRef(interleaved.mesh->FindStreamRef(KySemantic::Position(), 0));
    KyDataStreamRef* ref = interleaved.mesh->AddStreamRef(both, KySemantic::Position(), 0);
    ref->BindSemantic(1, KySemantic::Normal(), 0);
    EXPECT_FALSE(interleaved.skin->AreRequirementsMet(interleaved.mesh, 2));
    // On platform 4 that passes exactly when the bind poses share one too.
    EXPECT_FALSE(interleaved.skin->AreRequirementsMet(interleaved.mesh, 4));

    // Hardware: a palette, readable by the CPU.
    Skinned noPalette(SkinOptions{.software = false});
    EXPECT_FALSE(noPalette.skin->AreRequirementsMet(noPalette.mesh, 2));
    // The palette is there but can be read by the GPU alone; the check needs CPU_READ as well,
    // which the default palette access has.
    Skinned gpuPalette(
        SkinOptions{.software = false, .palette = true, .paletteAccess = S::GPU_READ});
    EXPECT_FALSE(gpuPalette.skin->AreRequirementsMet(gpuPalette.mesh, 2));
    Skinned withPalette(SkinOptions{.software = false, .palette = true});
    EXPECT_TRUE(withPalette.skin->AreRequirementsMet(withPalette.mesh, 2));
}

TEST_F(SkinningTest, RequirementListsOfferTheSetsOfThePlatform) {
    Skinned skinned;
    KyStreamRequirementCollection software(2);
    skinned.skin->RetrieveRequirements(software);
    // The sets run from the richest to the plainest. The counts fit live and bind-pose pairs
    // beside weights and indices: 4 for positions, 2 more for normals makes 6, and 4 more for
    // binormals and tangents makes 10.
    ASSERT_EQ(software.GetSetCount(), 3u);
    EXPECT_EQ(software.GetSet(0).GetCount(), 10u) << "position, normal and the tangent frame";
    EXPECT_EQ(software.GetSet(1).GetCount(), 6u);
    EXPECT_EQ(software.GetSet(2).GetCount(), 4u);
    const KyStreamRequirement* bindPose = software.Find(2, KySemantic::PositionBP(), 0);
    ASSERT_NE(bindPose, nullptr);
    EXPECT_EQ(bindPose->m_streamID, 5u);
    EXPECT_EQ(bindPose->m_formats.size(), 2u);
    KyStreamRequirementCollection platform4(4);
    skinned.skin->RetrieveRequirements(platform4);
    EXPECT_EQ(platform4.GetSetCount(), 5u);
    // The same modifier now gives other lists, since they are built from its current mode at each
    // call; a collection gathered earlier does not follow the switch.
    skinned.skin->SetSoftwareSkinned(false);
    KyStreamRequirementCollection hardware(1);
    skinned.skin->RetrieveRequirements(hardware);
    ASSERT_NE(hardware.Find(2, KySemantic::BonePalette(), 0), nullptr);
    EXPECT_EQ(hardware.Find(0, KySemantic::BlendWeight(), 0)->m_formats.size(), 4u)
        << "F_FLOAT16_3 on platform 1";
}

TEST_F(SkinningTest, MaterialsAskWhetherTheDeviceSkins) {
    for (bool software : {false, true}) {
        Skinned skinned(SkinOptions{.software = software});
        // Starts as the opposite of the expected answer, so the test passes just when
        // GetMaterialOption has written it.
        bool value = software;
        EXPECT_TRUE(skinned.skin->GetMaterialOption("TRANSFORM_SKINNED", value));
        EXPECT_EQ(value, !software);
        EXPECT_FALSE(skinned.skin->GetMaterialOption("MORPHING", value));
    }
}

TEST_F(SkinningTest, BoneBoundsRebuildTheModelBoundInTheSkinsSpace) {
    Skinned skinned;
    skinned.skin->EnableBoneBounds();
    // Each bone has a unit sphere around its own origin. With the bones at x = 0 and x = 2 the
    // merged sphere reaches from -1 to 3, hence centre 1 and radius 2. A bound in world space
    // would have its centre at 11, as the root stands at 10.
    skinned.skin->GetBoneBounds()[0] = {{0, 0, 0}, 1.0f};
    skinned.skin->GetBoneBounds()[1] = {{0, 0, 0}, 1.0f};
    skinned.root->SetTranslate({10, 0, 0});  // the skin's space is the root's
    skinned.UpdateBones(0.0f);
    ASSERT_TRUE(skinned.Attach());
    RunFrame(skinned, 1.0f);
    const KyBound& bound = skinned.mesh->GetModelBound();
    EXPECT_NEAR(bound.center.x, 1.0f, 1e-5);
    EXPECT_NEAR(bound.radius, 2.0f, 1e-5);
}

TEST_F(SkinningTest, TheFileRecordHoldsBoneBoundsOnlyWithTheirFlag) {
    for (bool bounds : {false, true}) {
        SCOPED_TRACE(bounds);
        Skinned skinned;
        if (bounds) {
            skinned.skin->EnableBoneBounds();
            skinned.skin->GetBoneBounds()[1] = {{1, 2, 3}, 4.0f};
        }
        skinned.mesh->AddModifier(skinned.skin, false);
        // The two bones were attached first, so the mesh becomes child 2, the index used to find
        // it after the load.
        skinned.root->AttachChild(skinned.mesh);
        const std::vector<uint8_t> bytes = SaveToBytes({skinned.root});
        ASSERT_TRUE(LoadBytes(bytes));
        auto* root = KyDynamicCast<KyNode>(Top(0));
        ASSERT_NE(root, nullptr);
        auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(2));
        ASSERT_NE(mesh, nullptr);
        auto* skin = KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0));
        ASSERT_NE(skin, nullptr);
        // The bounds add the bit 0x0002 and leave the other as it was.
        EXPECT_EQ(skin->GetFlags(), bounds ? 0x0003 : 0x0001);
        // Compares addresses: the loaded skin must point at the bones and root of the loaded tree,
        // not at separate copies of them.
        EXPECT_EQ(skin->GetBone(1), root->GetAt(1));
        EXPECT_EQ(skin->GetRootBoneParent(), root);
        EXPECT_EQ(skin->GetBoneBounds() != nullptr, bounds);
        if (bounds) {
            EXPECT_EQ(skin->GetBoneBounds()[1], (KyBound{{1, 2, 3}, 4.0f}));
        }
        EXPECT_TRUE(mesh->IsModifierActive(0)) << "linked and attached";
        EXPECT_TRUE(skinned.skin->IsEqual(skin));
    }
}

// A mesh may hang under one of its own bones: comparing that bone whole,
// as a skin compares its bones, meets the mesh and its skin again, and the
// comparison ends there instead of going round until the stack runs out.
TEST_F(SkinningTest, AMeshUnderItsOwnBoneComparesWithItsCopy) {
    Skinned skinned;
    skinned.mesh->AddModifier(skinned.skin, false);
    // Holds bone 1 while it has no parent. The skin does not hold its bones, so without this
    // pointer DetachChild would let go of the last owner.
    KyPointer<KyNode> lower(skinned.bones[1]);
    skinned.root->DetachChild(lower);
    skinned.bones[0]->AttachChild(lower);
    lower->AttachChild(skinned.mesh);
    // Two loads of one file: equal in everything but their addresses.
    const std::vector<uint8_t> bytes = SaveToBytes({skinned.root});
    ASSERT_TRUE(LoadBytes(bytes));
    // A stream of its own, so the second copy lives beside the one the fixture loaded; its objects
    // are held through `second` and must be compared before it goes.
    KyStream second;
    ASSERT_TRUE(second.Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
    auto* first = KyDynamicCast<KyNode>(Top(0));
    auto* copy = KyDynamicCast<KyNode>(second.GetObjectAt(0));
    ASSERT_TRUE(first != nullptr && copy != nullptr);
    EXPECT_TRUE(first->IsEqual(copy));
    EXPECT_TRUE(copy->IsEqual(first));
    // A difference inside the bone that holds the mesh still shows.
    auto* copyBone = KyDynamicCast<KyNode>(KyDynamicCast<KyNode>(copy->GetAt(0))->GetAt(0));
    ASSERT_NE(copyBone, nullptr);
    copyBone->SetTranslate({5, 0, 0});
    EXPECT_FALSE(first->IsEqual(copy));
}

// A stream that saves one more object than its trees hold: a file whose
// skin links to a bone (or root bone parent) no tree of the file holds.
class StrayObjectStream : public KyStream {
public:
    // Keeps a plain pointer: the caller holds the object until the save is done.
    explicit StrayObjectStream(KyObject* stray) : m_stray(stray) {}

protected:
    void RegisterObjects() override {
        // The base class registers the inserted trees first, then the stray object is added. It
        // gets a place in the file, so links to it resolve at load, but no tree and no top-level
        // entry holds it.
        KyStream::RegisterObjects();
        m_stray->RegisterForSave(*this);
    }

private:
    KyObject* m_stray;
};

// Bones are pointed at, not held: a skin whose bone or root bone parent
// hangs in none of the file's trees is refused at load (taken off its
// mesh), so no frame reads the freed object.
TEST_F(SkinningTest, ASkinWhoseBoneNoTreeHoldsIsRefusedAtLoad) {
    for (bool strayRoot : {false, true}) {
        SCOPED_TRACE(strayRoot ? "root bone parent" : "bone 1");
        Skinned skinned;
        skinned.skin->EnableBoneBounds();
        skinned.mesh->AddModifier(skinned.skin, false);
        KyPointer<KyNode> scene(new KyNode());
        // Taken before any detaching, so the stray bone or root stays alive until it has been
        // written.
        KyPointer<KyNode> stray(strayRoot ? skinned.root.Get() : skinned.bones[1]);
        if (strayRoot) {
            // The bones and the mesh hang under the scene, their root parent
            // in no tree.
            for (KyNode* bone : skinned.bones) {
                // DetachChild hands back a pointer that holds the bone until the scene has taken
                // it.
                KyPointer<KyAVObject> kept = skinned.root->DetachChild(bone);
                scene->AttachChild(kept);
            }
        } else {
            scene->AttachChild(skinned.root);
            skinned.root->DetachChild(skinned.bones[1]);
        }
        scene->AttachChild(skinned.mesh);
        StrayObjectStream writer(stray);
        writer.InsertObject(scene);
        char* buffer = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(writer.Save(buffer, size));
        const std::vector<uint8_t> bytes(buffer, buffer + size);
        // Save hands the buffer to the caller, to be given back with tov::Free once its bytes are
        // copied.
        tov::Free(buffer);

        // The file as written links the stray object: loaded without the
        // check, the skin would keep its address after the load frees it.
        ASSERT_TRUE(LoadBytes(bytes));
        auto* root = KyDynamicCast<KyNode>(Top(0));
        ASSERT_NE(root, nullptr);
        KyMesh* mesh = nullptr;
        // The mesh is looked for by type because its place differs: it is child 2 after the two
        // bones when the root is stray, and child 1 after the old root when bone 1 is.
        for (uint32_t c = 0; c < root->GetArrayCount() && mesh == nullptr; ++c)
            mesh = KyDynamicCast<KyMesh>(root->GetAt(c));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI), nullptr);
        EXPECT_EQ(mesh->GetModifierCount(), 0u);
        KyPointer<KyMeshUpdateProcess> process(new KyMeshUpdateProcess());
        // Each frame has another time, so a skin left on the mesh would have its bone task due
        // every time and would read the missing bone.
        for (int frame = 0; frame < 3; ++frame) {
            process->m_fTime = 0.5f * frame;
            root->Update(*process);
            KyMesh::CompleteSceneGraphModifiers(root);
        }
    }
}

// The unharmed file keeps its skin through the same check.
TEST_F(SkinningTest, ASkinWhoseBonesTheTreesHoldLoadsSkinned) {
    Skinned skinned;
    skinned.mesh->AddModifier(skinned.skin, false);
    skinned.root->AttachChild(skinned.mesh);
    ASSERT_TRUE(LoadBytes(SaveToBytes({skinned.root})));
    auto* root = KyDynamicCast<KyNode>(Top(0));
    ASSERT_NE(root, nullptr);
    auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(2));
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(mesh->GetModifierByType(&KySkinningMeshModifier::ms_RTTI), nullptr);
    EXPECT_TRUE(mesh->IsModifierActive(0));
}

// A bone far out overflows the merged bone spheres: the model bound stays
// the last good one, and that is what a save keeps.
TEST_F(SkinningTest, ABoundFromBonesThatIsNotFiniteIsNotKept) {
    // The first value is finite, but the bones end up at -3e38 and 3e38 and their distance, 6e38,
    // is above the largest float of about 3.4e38. The other two are not finite to begin with.
    for (float far : {3.0e38f, std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(far);
        Skinned skinned;
        skinned.skin->EnableBoneBounds();
        skinned.skin->GetBoneBounds()[0] = {{0, 0, 0}, 1.0f};
        skinned.skin->GetBoneBounds()[1] = {{0, 0, 0}, 1.0f};
        ASSERT_TRUE(skinned.Attach());
        skinned.root->AttachChild(skinned.mesh);
        RunFrame(skinned, 1.0f);
        const KyBound good = skinned.mesh->GetModelBound();
        ASSERT_NEAR(good.radius, 2.0f, 1e-5);
        // Set by hand and not through UpdateBones, which would put bone 0 back near the origin.
        // The root is updated below so that the frame sees the far positions.
        skinned.bones[0]->SetTranslate({-far, far, 0});
        skinned.bones[1]->SetTranslate({far, 0, -far});
        KyUpdateProcess update;
        skinned.root->Update(update);
        RunFrame(skinned, 2.0f);
        // Exact equality: the old bound must be kept as it was, not worked out again to something
        // close.
        EXPECT_EQ(skinned.mesh->GetModelBound(), good);

        ASSERT_TRUE(LoadBytes(SaveToBytes({skinned.root})));
        auto* root = KyDynamicCast<KyNode>(Top(0));
        ASSERT_NE(root, nullptr);
        auto* mesh = KyDynamicCast<KyMesh>(root->GetAt(2));
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetModelBound(), good);
    }
}

TEST_F(SkinningTest, ClonesTakeTheClonedBonesOrShareTheSources) {
    Skinned skinned;
    skinned.mesh->AddModifier(skinned.skin, true);
    skinned.root->AttachChild(skinned.mesh);
    KyPointer<KyNode> tree(static_cast<KyNode*>(skinned.root->Clone()));
    auto* mesh = KyDynamicCast<KyMesh>(tree->GetAt(2));
    ASSERT_NE(mesh, nullptr);
    auto* skin = KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(0));
    ASSERT_NE(skin, nullptr);
    // The bones lie inside the cloned tree, so the cloned skin is pointed at their clones, found
    // at the same child places.
    EXPECT_EQ(skin->GetBone(0), tree->GetAt(0));
    EXPECT_EQ(skin->GetRootBoneParent(), tree.Get());

    KyPointer<KyMesh> alone(static_cast<KyMesh*>(skinned.mesh->Clone()));
    auto* aloneSkin = KyDynamicCast<KySkinningMeshModifier>(alone->GetModifierAt(0));
    ASSERT_NE(aloneSkin, nullptr);
    // The mesh alone has no bones below it to clone, so the copy goes on using those of the
    // source. It points at them without holding them, and `skinned`, declared first, outlives the
    // clone.
    EXPECT_EQ(aloneSkin->GetBone(0), skinned.bones[0]);
}

}  // namespace
}  // namespace meshtest

namespace meshtest {
namespace {

TEST_F(SkinningTest, ATurnedSkinRootLeavesTaskAndSingleVertexSkinningEqual) {
    Skinned skinned;
    ASSERT_TRUE(skinned.Attach());
    // The root the skin's space is of, turned 90 degrees about y.
    KyMatrix3 turn;
    turn.MakeIdentity();
    turn.m[0][0] = 0;
    turn.m[0][2] = -1;
    turn.m[2][0] = 1;
    turn.m[2][2] = 0;
    // The root is moved before UpdateBones, whose update starts at the root and so carries both
    // changes to the bones at once.
    skinned.root->SetRotate(turn);
    skinned.root->SetTranslate({1.0f, 2.0f, 3.0f});
    skinned.UpdateBones(1.5f);
    RunFrame(skinned, 1.0f);
    const std::vector<float> positions = skinned.Floats(KySemantic::Position());
    ASSERT_EQ(positions.size(), Skinned::kVertices * 3);
    for (uint32_t v = 0; v < Skinned::kVertices; ++v) {
        KyPoint3 position, normal;
        ASSERT_TRUE(skinned.skin->SkinVertex(position, normal, skinned.mesh, 0, v));
        // A tolerance takes the place of the near-exact comparison used with an unmoved root,
        // since going through the root's turn and back costs some rounding.
        EXPECT_NEAR(positions[v * 3 + 0], position.x, 1e-5f) << v;
        EXPECT_NEAR(positions[v * 3 + 1], position.y, 1e-5f) << v;
        EXPECT_NEAR(positions[v * 3 + 2], position.z, 1e-5f) << v;
    }
    // In the skin's own space vertex 0 still rose by 1.5 with bone 0.
    EXPECT_NEAR(positions[1], 1.5f, 1e-5f);
}

}  // namespace
}  // namespace meshtest
