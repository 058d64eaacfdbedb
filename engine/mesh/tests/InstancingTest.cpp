// Hardware instancing: the transform streams and batches of an instanced
// mesh, the duplicated index form, instance objects and the instancing
// modifier's transforms, bound and per-instance culling on workers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/main/render/KyCamera.h"
#include "engine/main/scene/KyNode.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/mesh/KyMeshProcesses.h"
#include "engine/mesh/modifiers/KyInstancingMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyMeshHWInstance.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/mesh/tests/MeshTestSupport.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

namespace meshtest {
namespace {

using S = KyDataStream;
using E = KyDataStreamElement;
namespace Sync = KySync;
namespace Instancing = KyInstancingUtilities;

// A cube's corners and a plain index list (or the given one).
KyPointer<KyMesh> MakeMesh(std::vector<uint16_t> indices = {},
                           uint32_t type = KyMesh::PRIMITIVE_TRIANGLES,
                           uint32_t indexFormat = E::F_UINT16_1) {
    // The defaults give 8 vertices and 36 indices that merely count 0 to 7 over and over. They do
    // not describe the cube's faces; the tests depend on the number of indices and their values,
    // not on the shape.
    KyPointer<KyMesh> mesh(new KyMesh());
    mesh->SetPrimitiveType(type);
    std::vector<float> corners;
    // Each bit of i picks one axis: i = 5 is binary 101, so x and z are at +0.5 and y at -0.5.
    for (int i = 0; i < 8; ++i)
        corners.insert(corners.end(),
                       {float(i & 1) - 0.5f, float((i >> 1) & 1) - 0.5f, float(i >> 2) - 0.5f});
    mesh->AddStream(KySemantic::Position(), 0, E::F_FLOAT32_3, 8,
                    S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_VERTEX,
                    corners.data());
    if (indices.empty())
        for (int i = 0; i < 36; ++i) indices.push_back(static_cast<uint16_t>(i % 8));
    if (indexFormat == E::F_UINT16_1) {
        mesh->AddStream(
            KySemantic::Index(), 0, E::F_UINT16_1, static_cast<uint32_t>(indices.size()),
            S::CPU_READ | S::CPU_WRITE_STATIC | S::GPU_READ, S::USAGE_INDEX, indices.data());
    }
    // Half the diagonal of a unit cube, sqrt(3) / 2. The expected bounds and the brute-force
    // culling below scale this same radius, so it has to change together with the corners.
    mesh->SetModelBound({{0, 0, 0}, 0.8660254f});
    return mesh;
}

// Returns one transform as 12 floats: three rows of four, with the rotation and scale in the first
// three columns and the translation at 3, 7 and 11. The offset counts in records of 48 bytes
// whatever the stream's own stride is, so the stream must hold at least (index + 1) * 48 bytes.
// The floats are copied out before the unlock, and the unlock repeats the mask of the lock.
std::vector<float> Record(const KyMesh* mesh, const KyDataStreamRef* ref, uint32_t index) {
    KyDataStream* stream = ref->GetDataStream();
    const auto* records = static_cast<const float*>(stream->Lock(S::LOCK_READ | S::LOCK_TOOL_READ));
    std::vector<float> out(records + index * 12, records + index * 12 + 12);
    stream->Unlock(S::LOCK_READ | S::LOCK_TOOL_READ);
    return out;
}

// One region per submesh, in submesh order, which is the order of the batches. The mesh must be
// instanced, since the transform reference is used without a check.
std::vector<KyDataStreamRegion> TransformRegions(const KyMesh* mesh) {
    std::vector<KyDataStreamRegion> out;
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s)
        out.push_back(mesh->GetInstanceTransforms()->GetRegionForSubmesh(s));
    return out;
}

class InstancingTest : public MeshTest {
protected:
    void SetUp() override {
        MeshTest::SetUp();
        // The target platform is static and so shared by all tests. Platform 2 draws all instances
        // in one batch; tests of the duplicated index form switch to 1 themselves, and TearDown
        // clears the value so that it cannot leak into another fixture.
        KyMeshModifier::SetTargetPlatform(2);
    }
    void TearDown() override {
        KyMeshModifier::ClearTargetPlatform();
        MeshTest::TearDown();
    }
};

TEST_F(InstancingTest, APlainTargetDrawsOneBatchAndUnsetRecordsAreIdentities) {
    KyPointer<KyMesh> mesh = MakeMesh();
    KyTransform placed[4];
    for (int i = 0; i < 4; ++i) placed[i].translate = {float(i), 0, 0};
    // Room for 10 instances, of which the first 4 are placed and active. The two counts are
    // reported apart, and the region covers only the active ones.
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 10, placed, 4, 1000, false, false, true));
    EXPECT_TRUE(mesh->GetInstanced());
    EXPECT_EQ(mesh->GetSubmeshCount(), 1);
    EXPECT_EQ(TransformRegions(mesh), (std::vector<KyDataStreamRegion>{{0, 4}}));
    EXPECT_EQ(Instancing::GetActiveInstanceCount(mesh), 4u);
    EXPECT_EQ(Instancing::GetInstanceCapacity(mesh), 10u);
    EXPECT_EQ(Record(mesh, mesh->GetInstanceTransforms(), 3)[3], 3.0f);
    for (uint32_t i = 4; i < 10; ++i)
        EXPECT_EQ(Record(mesh, mesh->GetInstanceTransforms(), i),
                  (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}))
            << i;
    EXPECT_TRUE(mesh->GetMaterialOption("TRANSFORM_INSTANCED"));
    EXPECT_FALSE(Instancing::EnableMeshInstancing(mesh, 10, nullptr, 4, 1000, false, false, true))
        << "already instanced";
    ASSERT_TRUE(Instancing::DisableMeshInstancing(mesh));
    EXPECT_FALSE(mesh->GetInstanced());
    EXPECT_EQ(mesh->GetModifierCount(), 0u);
    EXPECT_FALSE(Instancing::DisableMeshInstancing(mesh)) << "not instanced";
    // The mesh is no longer instanced at this point, so the refusal below can only come from the
    // cleared target and not from the earlier "already instanced" case.
    KyMeshModifier::ClearTargetPlatform();
    EXPECT_FALSE(Instancing::EnableMeshInstancing(mesh, 10, nullptr, 4, 1000, false, false, true))
        << "no target and no renderer that instances";
}

TEST_F(InstancingTest, DuplicatedTargetsSplitInstancesIntoBatchesOfTheBudget) {
    KyMeshModifier::SetTargetPlatform(1);
    KyPointer<KyMesh> mesh = MakeMesh();
    // The budget of 1000 counts indices per batch: 1000 / 36 gives 27 whole instances. 100
    // instances then need four batches, three of 27 and one with the 19 left over.
    ASSERT_TRUE(
        Instancing::EnableMeshInstancing(mesh, 100, nullptr, 100, 1000, false, false, true));
    ASSERT_EQ(mesh->GetSubmeshCount(), 4);
    EXPECT_EQ(TransformRegions(mesh),
              (std::vector<KyDataStreamRegion>{{0, 27}, {27, 27}, {54, 27}, {81, 19}}));
    EXPECT_EQ(Instancing::GetInstancesPerBatch(mesh), 27u);
    EXPECT_EQ(Instancing::GetIndicesPerInstance(mesh), 36u);
    const std::vector<uint32_t> indices = ReadIndices(mesh);
    // The index stream holds just 27 copies, one full batch, and all batches draw from it. What
    // differs between them is the region of transforms.
    ASSERT_EQ(indices.size(), 36u * 27u);
    // A copy's indices are raised by the index count of one instance, 36, and not by the 8
    // vertices. The value 41 thus holds both parts: 41 / 36 is copy 1 and 41 % 36 is vertex 5.
    EXPECT_EQ(indices[36 + 5], 5u + 8 * 0 + 36) << "copy 1 is offset by L";
    // Three full batches draw region 0, the last one its 19 instances.
    KyDataStreamRef* indexRef = mesh->FindStreamRef(KySemantic::Index(), 0);
    EXPECT_EQ(indexRef->GetRegionForSubmesh(0).m_count, 972u);
    EXPECT_EQ(indexRef->GetRegionForSubmesh(3).m_count, 19u * 36u);
    // Lowering the count keeps all four submeshes and the start of each region; only the lengths
    // change. 30 instances fill the first batch, put 3 in the second and leave the last two empty.
    // The index regions must follow, or a batch would draw copies that have no active transform.
    Instancing::SetActiveInstanceCount(mesh, 30);
    EXPECT_EQ(TransformRegions(mesh),
              (std::vector<KyDataStreamRegion>{{0, 27}, {27, 3}, {54, 0}, {81, 0}}));
    EXPECT_EQ(indexRef->GetRegionForSubmesh(1).m_count, 3u * 36u);
    EXPECT_EQ(indexRef->GetRegionForSubmesh(2).m_count, 0u);
}

TEST_F(InstancingTest, StripCopiesAreJoinedAndWideCopiesGoTo32Bits) {
    KyMeshModifier::SetTargetPlatform(1);
    KyPointer<KyMesh> strip = MakeMesh({0, 1, 2, 3}, KyMesh::PRIMITIVE_TRISTRIPS);
    ASSERT_TRUE(Instancing::EnableMeshInstancing(strip, 2, nullptr, 2, 12, false, false, true));
    // Each strip of 4 grows to 6 indices by repeating its last index and then the first one of the
    // next copy, so the triangles between the copies have no area. The last copy repeats its own
    // end, 9, instead. The offset per copy is the grown length: vertex 0 of copy 1 becomes 6.
    EXPECT_EQ(ReadIndices(strip), (std::vector<uint32_t>{0, 1, 2, 3, 3, 6, 6, 7, 8, 9, 9, 9}));

    // Two copies make 70000 indices, more than 16 bits can count, while the largest value stored
    // is only 35007. The switch to 32 bits is therefore not decided by the largest value in the
    // stream.
    std::vector<uint16_t> many(35000);
    for (uint32_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i % 8);
    KyPointer<KyMesh> wide = MakeMesh(many);
    ASSERT_TRUE(Instancing::EnableMeshInstancing(wide, 2, nullptr, 2, 70000, false, false, true));
    const KyDataStream* indices = wide->FindStreamRef(KySemantic::Index(), 0)->GetDataStream();
    EXPECT_EQ(indices->GetElement(0).m_format, E::F_UINT32_1);
    EXPECT_EQ(ReadIndices(wide)[35000 + 7], 7u + 35000u);
    EXPECT_TRUE(Instancing::DisableMeshInstancing(wide));
    EXPECT_EQ(ReadIndices(wide).size(), 35000u) << "one instance's indices again";
}

TEST_F(InstancingTest, InstanceNodesWriteTheirTransformsAndTheBound) {
    KyPointer<KyMesh> mesh = MakeMesh();
    // Starts with room for two and no active instance, so whatever is drawn later comes from the
    // nodes added below.
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 2, nullptr, 0, 1000, false, false, true));
    auto* modifier = static_cast<KyInstancingMeshModifier*>(
        mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
    ASSERT_NE(modifier, nullptr);
    KyPointer<KyNode> scene(new KyNode());
    std::vector<KyPointer<KyMeshHWInstance>> instances;
    for (int i = 0; i < 3; ++i) {
        KyPointer<KyMeshHWInstance> instance(new KyMeshHWInstance(mesh, nullptr));
        EXPECT_TRUE(instance->GetAppCulled()) << "the master mesh draws it";
        // The x positions are 1, 11 and 21, far enough apart that the bound checked below shows
        // which nodes were counted.
        instance->SetTranslate({1.0f + 10 * i, 2, 3});
        instance->SetScale(2.0f);
        scene->AttachChild(instance);
        instances.push_back(instance);
        Instancing::AddInstance(mesh, instance);
    }
    EXPECT_EQ(modifier->GetInstanceNodeCount(), 2u) << "the third does not fit";
    EXPECT_EQ(instances[0]->GetMasterMesh(), mesh.Get());
    EXPECT_EQ(instances[0]->GetInstancingModifier(), modifier);
    KyUpdateProcess process;
    // The nodes' world transforms have to be current before the modifier copies them, so the scene
    // is updated ahead of the modifier's SYNC_UPDATE call.
    scene->Update(process);
    EXPECT_TRUE(modifier->IsDirty());
    // The false result does not mean that nothing was done: the transforms are written within the
    // call, as the cleared dirty flag and the record below show. No workflow manager is needed for
    // this.
    EXPECT_FALSE(modifier->SubmitTasks(mesh, {Sync::SYNC_UPDATE, Sync::SYNC_ANY, &process, nullptr},
                                       nullptr));
    EXPECT_FALSE(modifier->IsDirty());
    EXPECT_EQ(Record(mesh, mesh->GetInstanceTransforms(), 0),
              (std::vector<float>{2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}));
    // Covers the instances at x = 1 and x = 11: the centre is 6, and the radius is half their
    // distance plus the mesh radius at scale 2. Had the rejected third node counted, the centre
    // would have moved to 11.
    const KyBound& bound = mesh->GetWorldBound();
    EXPECT_NEAR(bound.center.x, 6.0f, 1e-4);
    EXPECT_NEAR(bound.radius, 5.0f + 2 * 0.8660254f, 1e-4);
    // Removing the last node switches the modifier back from nodes to plain stream contents, and a
    // removed node forgets its master mesh.
    Instancing::RemoveInstance(mesh, instances[1]);
    Instancing::RemoveInstance(mesh, instances[0]);
    EXPECT_FALSE(modifier->GetUseInstanceNodes()) << "the last one gone";
    EXPECT_EQ(instances[0]->GetMasterMesh(), nullptr);
}

// A stream that can be told to refuse its locks.
class RefusingStream : public KyToolDataStream {
public:
    using KyToolDataStream::KyToolDataStream;
    // A null return is how a stream reports a refused lock. Overriding it here makes the failure
    // repeatable without a second holder of the lock.
    void* LockImpl(uint8_t mask) override {
        return refuse ? nullptr : KyToolDataStream::LockImpl(mask);
    }
    // Refuses from the start; the test clears it to let a later attempt through.
    bool refuse = true;
};

TEST_F(InstancingTest, ARefusedWriteLockKeepsTheTransformsOwed) {
    KyPointer<KyMesh> mesh = MakeMesh();
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 1, nullptr, 0, 1000, false, true, true));
    auto* modifier = static_cast<KyInstancingMeshModifier*>(
        mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
    KyPointer<KyMeshHWInstance> instance(new KyMeshHWInstance(mesh, nullptr));
    modifier->AddInstance(instance);
    KyDataStreamRef* ref = mesh->GetInstanceTransforms();
    KyPointer<RefusingStream> refusing(
        new RefusingStream(ref->GetDataStream()->GetElements(), 1,
                           S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ, S::USAGE_VERTEX));
    ASSERT_TRUE(refusing->Allocate());
    // Only the stream behind the reference is exchanged. The mesh and the modifier keep using the
    // same reference, so the next write meets the refusing stream. It has the same elements, so
    // nothing but the lock can fail.
    ref->SetStream(refusing);
    // Nothing can be written this time. If the dirty flag were cleared anyway, the node's
    // transform would never reach the stream unless the node changed again.
    modifier->UpdateTransformsFromNodes(mesh, false);
    EXPECT_TRUE(modifier->IsDirty()) << "the next SyncUpdate tries again";
    refusing->refuse = false;
    modifier->UpdateTransformsFromNodes(mesh, false);
    EXPECT_FALSE(modifier->IsDirty());
}

// A file's transform stream may be of any stride: one of 16-byte records
// three records long holds one whole transform. The nodes' transforms fill
// only what its bytes hold, and the culling, which copies whole records, is
// refused for it.
TEST_F(InstancingTest, AStreamOfANarrowerStrideHoldsOnlyItsWholeTransforms) {
    KyPointer<KyMesh> mesh = MakeMesh();
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 3, nullptr, 0, 1000, false, true, true));
    auto* modifier = static_cast<KyInstancingMeshModifier*>(
        mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
    KyPointer<KyNode> scene(new KyNode());
    std::vector<KyPointer<KyMeshHWInstance>> instances;
    for (int i = 0; i < 3; ++i) {
        KyPointer<KyMeshHWInstance> instance(new KyMeshHWInstance(mesh, nullptr));
        instance->SetTranslate({1.0f + i, 2, 3});
        scene->AttachChild(instance);
        modifier->AddInstance(instance);
        instances.push_back(instance);
    }
    KyUpdateProcess process;
    scene->Update(process);

    // One transform takes 12 floats or 48 bytes, which here spans three records of 16 bytes.
    // Counting records instead of bytes would allow three transforms and write 144 bytes into a
    // buffer of 48.
    KyDataStreamElementSet narrow;
    narrow.AddElement(E::F_FLOAT32_4);
    ASSERT_EQ(narrow.GetStride(), 16u);
    KyPointer<KyToolDataStream> stream(new KyToolDataStream(
        narrow, 3, S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ, S::USAGE_VERTEX));
    ASSERT_TRUE(stream->Allocate());
    // The file's region claims three transforms: the stream's bytes hold one.
    stream->AddRegion({0, 3});
    mesh->GetInstanceTransforms()->SetStream(stream);
    mesh->GetInstanceTransforms()->SetRegionIndex(0, 0);
    modifier->UpdateTransformsFromNodes(mesh, false);
    EXPECT_FALSE(modifier->IsDirty());
    EXPECT_EQ(Record(mesh, mesh->GetInstanceTransforms(), 0),
              (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}));
    // The region still claims 3 after the update, so its count alone must not be used as the
    // number of transforms to read.
    ASSERT_EQ(mesh->GetInstanceTransforms()->GetRegionForSubmesh(0).m_count, 3u);
    ASSERT_TRUE(Instancing::UpdateInstancedBound(mesh)) << "over the one whole record";
    // Only the node at x = 1 is in the bound. With all three, at 1, 2 and 3, the centre would be 2
    // and the radius a whole unit larger.
    EXPECT_NEAR(mesh->GetWorldBound().center.x, 1.0f, 1e-4);
    EXPECT_NEAR(mesh->GetWorldBound().radius, 0.8660254f, 1e-4);

    KyPointer<KyMesh> culled = MakeMesh();
    ASSERT_TRUE(Instancing::EnableMeshInstancing(culled, 3, nullptr, 0, 1000, true, false, true));
    auto* culling = static_cast<KyInstancingMeshModifier*>(
        culled->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
    ASSERT_TRUE(culling->GetPerInstanceCulling());
    KyPointer<KyToolDataStream> narrowCulled(new KyToolDataStream(
        narrow, 3, S::CPU_READ | S::CPU_WRITE_MUTABLE | S::GPU_READ, S::USAGE_VERTEX));
    ASSERT_TRUE(narrowCulled->Allocate());
    culled->GetInstanceTransforms()->SetStream(narrowCulled);
    // Attaching again makes the modifier check the stream it now finds. With per-instance culling
    // on, a stride that is not a whole transform is refused, whereas the mesh without culling
    // above could go on using such a stream.
    EXPECT_FALSE(culling->Attach(culled)) << "no whole records to copy";
}

TEST_F(InstancingTest, TheBoundOverInstancesTakesTheScaleFromTheRows) {
    KyPointer<KyMesh> mesh = MakeMesh();
    KyTransform placed[2];
    placed[0].scale = 3.0f;
    placed[1].translate = {10, 0, 0};
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 2, placed, 2, 1000, false, true, true));
    const KyBound& bound = mesh->GetWorldBound();
    // A sphere of 3 × 0.866 at the origin and one of 0.866 at x = 10.
    EXPECT_LE(bound.center.x - bound.radius, -3 * 0.8660254f + 1e-4f);
    EXPECT_GE(bound.center.x + bound.radius, 10 + 0.8660254f - 1e-4f);
    auto* modifier = static_cast<KyInstancingMeshModifier*>(
        mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
    bool update = false, transforms = false, rigid = true;
    modifier->GetSelectiveUpdateFlags(update, transforms, rigid);
    EXPECT_FALSE(update) << "a static bound without nodes leaves the flags";
    // A copy, because `bound` is a reference and could change along with the mesh, which would
    // make the comparison after SubmitTasks pass regardless.
    const KyBound before = bound;
    modifier->SubmitTasks(mesh, {Sync::SYNC_UPDATE, Sync::SYNC_ANY, nullptr, nullptr}, nullptr);
    EXPECT_EQ(mesh->GetWorldBound(), before);
}

TEST_F(InstancingTest, ACulledFieldOnFourWorkersDrawsTheBruteForceSet) {
    UseWorkers(4);
    KyPointer<KyMesh> mesh = MakeMesh();
    std::vector<KyTransform> placed(1000);
    for (uint32_t i = 0; i < 1000; ++i) {
        // A 10 x 10 x 10 grid: the last digit of i picks x, the tens y and the hundreds z. For i =
        // 234 that is x = 13.9, y = -4.9, z = -7.9. Scales run from 0.5 to 1.1 in steps that do
        // not line up with the grid.
        placed[i].translate = {1.5f + 3.1f * (i % 10), -14.5f + 3.2f * ((i / 10) % 10),
                               -14.5f + 3.3f * (i / 100)};
        placed[i].scale = 0.5f + 0.1f * (i % 7);
    }
    ASSERT_TRUE(
        Instancing::EnableMeshInstancing(mesh, 1000, placed.data(), 1000, 1000, true, false, true));
    KyPointer<KyNode> root(new KyNode());
    root->AttachChild(mesh);
    KyPointer<KyMeshUpdateProcess> process(new KyMeshUpdateProcess());
    root->Update(*process);
    KyPointer<KyCamera> camera(new KyCamera());
    KyFrustum frustum;
    frustum.Set(-0.5f, 0.5f, 0.5f, -0.5f, 1.0f, 40.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler(new KyMeshCullingProcess(&visible));
    KySceneList scenes;
    scenes.Append(root);
    culler->Cull(camera, scenes, nullptr);
    ASSERT_EQ(visible.GetCount(), 1u);
    // The culling tasks may still be running on the workers when Cull returns. They have to be
    // completed before the rendered count and the drawn transforms are read.
    mesh->CompleteModifierTasks({Sync::SYNC_ANY, Sync::SYNC_RENDER, nullptr, nullptr});

    // The planes come from the culler itself, so the brute-force loop and the workers judge the
    // instances against the same frustum.
    const KyPlane* planes = culler->GetFrustumPlanes().m_akPlanes;
    std::vector<float> expected;
    for (const KyTransform& t : placed) {
        const float radius = 0.8660254f * t.scale;
        bool inside = true;
        // An instance is dropped once its sphere lies wholly behind one plane. At scale 1 that is
        // a signed distance of -0.866 or less; a sphere that crosses the plane stays.
        for (int p = 0; p < 6 && inside; ++p)
            inside = KyDot(planes[p].normal, t.translate) - planes[p].constant > -radius;
        // Folds a position into one sortable number. The weights keep grid places apart: a step in
        // y adds 32, more than the 29.7 that z spans, and a step in x adds 3100. The same formula
        // is applied to the drawn records, so untouched translations compare exactly equal.
        if (inside) expected.push_back(t.translate.x * 1000 + t.translate.y * 10 + t.translate.z);
    }
    // Guards against a hollow pass: the frustum must reject a good part of the field and keep a
    // good part, or the comparison would say little.
    ASSERT_GT(expected.size(), 20u);
    ASSERT_LT(expected.size(), 900u);
    const uint32_t rendered = Instancing::GetRenderedInstanceCount(mesh);
    EXPECT_EQ(rendered, expected.size());
    std::vector<float> got;
    for (uint32_t i = 0; i < rendered; ++i) {
        const std::vector<float> record = Record(mesh, mesh->GetRenderedInstanceTransforms(), i);
        got.push_back(record[3] * 1000 + record[7] * 10 + record[11]);
    }
    // The order of the drawn records is not part of the contract, as several workers produce them,
    // so both sets are sorted first.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);

    // No active instance: nothing runs and nothing is drawn.
    Instancing::SetActiveInstanceCount(mesh, 0);
    auto* modifier = mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI);
    KyPointer<KySluicewayWorkflowManager> manager(new KySluicewayWorkflowManager());
    // A workflow manager is supplied, so work could be queued. The false result and the zero count
    // show that the earlier drawn set is not left standing once no instance is active.
    EXPECT_FALSE(modifier->SubmitTasks(mesh, {Sync::SYNC_VISIBLE, Sync::SYNC_ANY, nullptr, culler},
                                       manager));
    EXPECT_EQ(Instancing::GetRenderedInstanceCount(mesh), 0u);
}

// Two submeshes of a file may map to one instance region: the regions'
// sum then passes the records, and the culling stays within them.
TEST_F(InstancingTest, SubmeshesSharingAnInstanceRegionCullOnlyTheRecords) {
    KyMeshModifier::SetTargetPlatform(1);
    UseWorkers(2);
    KyPointer<KyMesh> mesh = MakeMesh();
    std::vector<KyTransform> placed(100);
    // Every x is different, from 10 to 19.9, so each record can be recognised again in the output.
    for (uint32_t i = 0; i < 100; ++i) placed[i].translate = {10.0f + 0.1f * i, 0, 0};
    ASSERT_TRUE(
        Instancing::EnableMeshInstancing(mesh, 100, placed.data(), 100, 1000, true, true, true));
    ASSERT_EQ(mesh->GetSubmeshCount(), 4);
    // Submesh 3 now points at region {0, 27} instead of its own {81, 19}. The sum over the
    // submeshes becomes 4 * 27 = 108 for a stream of 100 records, so it no longer works as a limit
    // for reading.
    mesh->GetInstanceTransforms()->SetRegionIndex(3, 0);
    ASSERT_EQ(Instancing::GetActiveInstanceCount(mesh), 108u) << "27 counted twice";
    KyPointer<KyNode> root(new KyNode());
    root->AttachChild(mesh);
    KyPointer<KyMeshUpdateProcess> process(new KyMeshUpdateProcess());
    root->Update(*process);
    KyPointer<KyCamera> camera(new KyCamera());
    KyFrustum frustum;
    // Wide and deep enough to keep all instances, so that any deviation from 100 comes from how
    // the records are walked and not from the culling test.
    frustum.Set(-100.0f, 100.0f, 100.0f, -100.0f, 1.0f, 1000.0f, false);
    camera->SetViewFrustum(frustum);
    camera->Update(0.0f);
    KyVisibleArray visible;
    KyPointer<KyMeshCullingProcess> culler(new KyMeshCullingProcess(&visible));
    KySceneList scenes;
    scenes.Append(root);
    culler->Cull(camera, scenes, nullptr);
    mesh->CompleteModifierTasks({Sync::SYNC_ANY, Sync::SYNC_RENDER, nullptr, nullptr});
    ASSERT_EQ(visible.GetCount(), 1u);
    const KyDataStreamRef* drawn = mesh->GetRenderedInstanceTransforms();
    ASSERT_NE(drawn, nullptr);
    uint32_t rendered = 0;
    for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s)
        rendered += drawn->GetRegionForSubmesh(s).m_count;
    EXPECT_EQ(rendered, 100u) << "every record once, none beyond them";
    std::vector<float> xs;
    // The drawn records are read as one run from 0 to 99. After sorting, a record drawn twice or
    // left out would shift its neighbours by 0.1, far beyond the tolerance of 1e-4.
    for (uint32_t i = 0; i < 100; ++i) xs.push_back(Record(mesh, drawn, i)[3]);
    std::sort(xs.begin(), xs.end());
    for (uint32_t i = 0; i < 100; ++i) EXPECT_NEAR(xs[i], 10.0f + 0.1f * i, 1e-4f) << i;
}

TEST_F(InstancingTest, AnInstancedMeshLoadsInstanced) {
    KyPointer<KyMesh> mesh = MakeMesh();
    // Capacity 6 and 5 active differ on purpose, so that a load which restored the capacity as the
    // active count would be noticed.
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 6, nullptr, 5, 1000, true, true, true));
    ASSERT_TRUE(LoadBytes(SaveToBytes({mesh})));
    auto* loaded = KyDynamicCast<KyMesh>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetInstanced());
    auto* modifier = static_cast<KyInstancingMeshModifier*>(
        loaded->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI));
    ASSERT_NE(modifier, nullptr);
    EXPECT_TRUE(modifier->GetPerInstanceCulling());
    EXPECT_TRUE(modifier->GetStaticBounds());
    EXPECT_EQ(modifier->GetMesh(), loaded);
    EXPECT_EQ(Instancing::GetActiveInstanceCount(loaded), 5u);
    ASSERT_NE(loaded->GetRenderedInstanceTransforms(), nullptr) << "the drawn list is made again";
    // With per-instance culling the drawn transforms go to a stream of their own. Sharing the
    // source stream would let the culling overwrite the full set it reads from in the next frame.
    EXPECT_NE(loaded->GetRenderedInstanceTransforms(), loaded->GetInstanceTransforms());
    EXPECT_TRUE(loaded->IsModifierActive(0));
}

// A file may hold an instancing modifier whose mesh does not list it: the
// mesh is not the modifier's, so loading leaves its streams as saved and a
// save of it reads back equal.
TEST_F(InstancingTest, AModifierTheMeshDoesNotHoldLeavesItsStreamsAlone) {
    KyPointer<KyMesh> mesh = MakeMesh();
    ASSERT_TRUE(Instancing::EnableMeshInstancing(mesh, 6, nullptr, 5, 1000, true, true, true));
    // Taking the modifier off the list does not undo the instancing: the mesh keeps its transform
    // stream and its instanced state, which is what the file is to hold.
    ASSERT_TRUE(mesh->RemoveModifier(mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI)));
    // The loose modifier names the mesh, which does not hold it.
    KyPointer<KyInstancingMeshModifier> loose(new KyInstancingMeshModifier());
    loose->SetPerInstanceCulling(true);
    // Attach makes the modifier name the mesh but does not enter it in the mesh's list, as the
    // count of 0 after it confirms. That one-sided link is the state to be saved.
    ASSERT_TRUE(loose->Attach(mesh));
    ASSERT_EQ(mesh->GetModifierCount(), 0u);
    const std::vector<uint8_t> bytes = SaveToBytes({mesh, loose});
    // Done after the bytes are taken, so the file still contains the link while the live objects
    // are separated again.
    loose->Detach(mesh);

    ASSERT_TRUE(LoadBytes(bytes));
    KyPointer<KyMesh> loaded(KyDynamicCast<KyMesh>(Top(0)));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->GetInstanced());
    EXPECT_EQ(loaded->GetModifierCount(), 0u);
    uint32_t unsaved = 0;
    // A drawn list made at load time would show up as a stream reference that is not saved, so
    // counting those references reveals whether one was added.
    for (uint32_t i = 0; i < loaded->GetStreamRefCount(); ++i)
        if (!loaded->GetStreamRefAt(i)->IsStreamable()) ++unsaved;
    EXPECT_EQ(unsaved, 0u) << "no drawn list is made for a mesh the modifier is not on";
    auto* modifier = KyDynamicCast<KyInstancingMeshModifier>(Top(1));
    ASSERT_NE(modifier, nullptr);
    // The modifier gives up the mesh it was saved with, because that mesh does not list it.
    EXPECT_EQ(modifier->GetMesh(), nullptr);

    // A separate stream object receives the second load, so the mesh from the first one stays
    // available to be compared with it.
    KyStream again;
    const std::vector<uint8_t> resaved = SaveToBytes({loaded});
    ASSERT_TRUE(again.Load(resaved.data(), static_cast<uint32_t>(resaved.size())));
    ASSERT_EQ(again.GetObjectCount(), 1u);
    EXPECT_TRUE(loaded->IsEqual(again.GetObjectAt(0)));
}

}  // namespace
}  // namespace meshtest
