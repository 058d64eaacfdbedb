// The facing quad generator: its mesh streams, the frame's task and the
// kernel.
#include "engine/particles/core/KyPSFacingQuadGenerator.h"

#include <cmath>
#include <cstring>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/particles/core/KyPSParticleSystem.h"
#include "engine/particles/core/KyPSQuadStreams.h"
#include "engine/particles/core/KyPSSimulator.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

// Turns each live particle into a camera-facing quad of four vertices and six indices. Attach
// finds or creates the mesh streams and wires them, with the particle system's arrays, to one
// task. Each frame SubmitTasks sets the counts, stores the camera axes in model space and queues
// the task. The kernel then writes the corners and colors block by block, and CompleteTasks waits
// for it before rendering. Indices and texture coordinates depend only on the corner order, so
// they are built once in Attach. The task must be waited for before its streams, counts or camera
// change.
KY_IMPLEMENT_RTTI(KyPSFacingQuadGenerator, KyMeshModifier)
KY_IMPLEMENT_CLONING(KyPSFacingQuadGenerator)

namespace {

using E = KyDataStreamElement;
using S = KyDataStream;
using namespace KyPSQuadStreams;

KyPoint3 Add(const KyPoint3& a, const KyPoint3& b) { return KyAdd(a, b); }
KyPoint3 Sub(const KyPoint3& a, const KyPoint3& b) { return KySubtract(a, b); }

}  // namespace

// r is half the edge, so a quad is 2r wide. Corners run upper left, lower left, lower right, upper
// right, an order the fixed indices and texture coordinates rely on.
void KyPSFacingQuadGeneratorKernel::Corners(const Camera& c, const KyPoint3& centre, float r, bool rotated,
                                            float angle, KyPoint3* out) {
    if (!rotated) {
        out[0] = Add(centre, Sub(c.up, c.right) * r);
        out[1] = Sub(centre, Add(c.up, c.right) * r);
        out[2] = Add(centre, Sub(c.right, c.up) * r);
        out[3] = Add(centre, Add(c.up, c.right) * r);
        return;
    }
    const float cs = std::cos(angle);
    const float sn = std::sin(angle);
    // The rotated corner offsets reduce to these two factors, which saves rotating the axes first.
    // At angle 0 both equal r and the result matches the unrotated branch. At 90 degrees plus is r
    // and minus is -r, so corner 0 moves from upper left to upper right: positive angles turn the
    // quad clockwise with right to the right and up upwards.
    const float plus = (cs + sn) * r;
    const float minus = (cs - sn) * r;
    out[0] = Sub(Add(centre, c.up * plus), c.right * minus);
    out[1] = Sub(Sub(centre, c.right * plus), c.up * minus);
    out[2] = Add(Sub(centre, c.up * plus), c.right * minus);
    out[3] = Add(Add(centre, c.right * plus), c.up * minus);
}

void KyPSFacingQuadGeneratorKernel::Execute(KySluicewayWorkload& workload) {
    // The input and output numbers follow the order of the AddInput and AddOutput calls in Attach;
    // change both together.
    const Camera& camera = *workload.GetInput(0).Element<const Camera>(0);
    const KySluicewayStreamBlock& positions = workload.GetInput(1);
    const KySluicewayStreamBlock& initial = workload.GetInput(2);
    const KySluicewayStreamBlock& sizes = workload.GetInput(3);
    const KySluicewayStreamBlock& colors = workload.GetInput(4);
    const KySluicewayStreamBlock& angles = workload.GetInput(5);
    const KySluicewayStreamBlock& vertices = workload.GetOutput(0);
    const KySluicewayStreamBlock& vertexColors = workload.GetOutput(1);
    // Colors and angles are optional: a null base means the stream has no data, so it must be
    // tested before any element is read.
    const bool withColors = colors.m_base != nullptr && vertexColors.m_base != nullptr;
    const bool rotated = angles.m_base != nullptr;
    for (uint32_t i = 0; i < workload.m_elementCount; ++i) {
        // The current size scales the initial size: 0.5 times 4 gives r = 2, a quad 4 units wide.
        const float r = *sizes.Element<const float>(i) * *initial.Element<const float>(i);
        Corners(camera, *positions.Element<const KyPoint3>(i), r, rotated,
                rotated ? *angles.Element<const float>(i) : 0.0f, vertices.Element<KyPoint3>(i));
        if (withColors) {
            const uint32_t color = *colors.Element<const uint32_t>(i);
            // One output element spans four vertices, so the particle's packed color is repeated
            // for each corner.
            uint32_t* out = vertexColors.Element<uint32_t>(i);
            out[0] = out[1] = out[2] = out[3] = color;
        }
    }
}

KyPSFacingQuadGenerator::KyPSFacingQuadGenerator() = default;

KyPSFacingQuadGenerator::~KyPSFacingQuadGenerator() {
    // A queued task may still be using the streams and kernel held by this object, so the wait
    // comes before the release.
    m_workflow.WaitAndDrop();
    KyReleaseTask(m_task);
}

// The task, streams and flags are not copied; a clone gets its own when it is attached.
void KyPSFacingQuadGenerator::CopyMembers(KyPSFacingQuadGenerator* clone, KyCloneContext& context) {
    KyMeshModifier::CopyMembers(clone, context);
}

bool KyPSFacingQuadGenerator::AreRequirementsMet(KyMesh* mesh, uint32_t) const {
    const auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr) return false;
    // Must use the same threshold as Attach, or a mesh would be accepted with indices of the wrong
    // width.
    const uint32_t index =
        system->GetMaxNumParticles() <= kMax16BitParticles ? E::F_UINT16_1 : E::F_UINT32_1;
    // Clones can share indices and texture coordinates because these do not change after creation.
    // Positions, normals and colors are rewritten per frame, so a clone gets blank ones. Either
    // byte order is accepted for colors.
    return Compatible(mesh, KySemantic::Index(), S::USAGE_INDEX, kOnce, index, index, S::CLONE_SHARE) &&
           Compatible(mesh, KySemantic::Position(), S::USAGE_VERTEX, kPerFrame, E::F_FLOAT32_3, E::F_FLOAT32_3,
                      S::CLONE_BLANK) &&
           Compatible(mesh, KySemantic::Normal(), S::USAGE_VERTEX, kPerFrame, E::F_FLOAT32_3, E::F_FLOAT32_3,
                      S::CLONE_BLANK) &&
           Compatible(mesh, KySemantic::TexCoord(), S::USAGE_VERTEX, kOnce, E::F_FLOAT32_2, E::F_FLOAT32_2,
                      S::CLONE_SHARE) &&
           Compatible(mesh, KySemantic::Color(), S::USAGE_VERTEX, kPerFrame, E::F_NORMUINT8_4,
                      E::F_NORMUINT8_4_BGRA, S::CLONE_BLANK);
}

void KyPSFacingQuadGenerator::RetrieveRequirements(KyStreamRequirementCollection& collection) const {
    AddRequirements(collection, m_b32BitIndices);
}

bool KyPSFacingQuadGenerator::Attach(KyMesh* mesh) {
    // The work starts at the visible point, where the culling process supplies a camera, and must
    // be finished by render. Detach removes the same pair.
    AddSubmitSyncPoint(KySync::SYNC_VISIBLE);
    AddCompleteSyncPoint(KySync::SYNC_RENDER);
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr) return false;
    const uint32_t capacity = system->GetMaxNumParticles();
    if (capacity == 0 || capacity > kMaxParticles) return false;
    // Attaching again reuses this object, so a task from an earlier attachment is finished and
    // released first.
    m_workflow.WaitAndDrop();
    KyReleaseTask(m_task);
    mesh->SetPrimitiveType(KyMesh::PRIMITIVE_TRIANGLES);

    KyDataStream* positions = FindOrCreate(mesh, KySemantic::Position(), E::F_FLOAT32_3, 4 * capacity, kPerFrame,
                                           S::USAGE_VERTEX, nullptr);
    // Indices reach 4 * capacity - 1, so the width is chosen from the capacity and not from the
    // current particle count.
    m_b32BitIndices = capacity > kMax16BitParticles;
    if (!CreateQuadIndices(mesh, capacity, m_b32BitIndices)) return false;
    KyDataStream* normal =
        FindOrCreate(mesh, KySemantic::Normal(), E::F_FLOAT32_3, 1, kPerFrame, S::USAGE_VERTEX, nullptr);
    // All quads face the same way, so a single normal serves every vertex.
    if (normal != nullptr) normal->SetSharedData(true);
    if (!CreateCornerTexCoords(mesh, capacity)) return false;
    KyDataStream* colors = nullptr;
    m_bHasColors = system->HasColors();
    if (m_bHasColors)
        colors = FindOrCreate(mesh, KySemantic::Color(), E::F_NORMUINT8_4, 4 * capacity, kPerFrame, S::USAGE_VERTEX,
                              nullptr);
    mesh->SetSubmeshCount(1, 0);
    for (uint32_t r = 0; r < mesh->GetStreamRefCount(); ++r) mesh->GetStreamRefAt(r)->SetSubmeshCount(1, 0);

    m_task = KySluicewayTask::GetFreeTask(6, 2);
    if (m_task == nullptr || positions == nullptr) return false;
    m_task->SetKernel(&m_kernel);
    m_task->SetBlockSize(KyPSSimulator::kBlockSize);
    for (KySluicewayStream* input : {&m_cameraStream, &m_positions, &m_initialSizes, &m_sizes, &m_colors, &m_angles})
        m_task->AddInput(input);
    // Both outputs are added even without colors; the kernel skips the color output when its base
    // is null.
    m_task->AddOutput(&m_vertexPositions);
    m_task->AddOutput(&m_vertexColors);
    m_vertexPositions.SetDataSource(positions, false, 0, 0);
    // One stream element is a whole quad: four positions of 12 bytes make 48, and four colors of 4
    // bytes make 16 below. Element counts are therefore particles, not vertices.
    m_vertexPositions.SetStride(48);
    m_vertexPositions.SetElementCount(0);
    if (colors != nullptr) {
        m_vertexColors.SetDataSource(colors, false, 0, 0);
        m_vertexColors.SetStride(16);
        m_vertexColors.SetElementCount(0);
    }
    // These pointers are taken once, so the system's arrays must stay in place while attached.
    // Colors and angles may be null.
    m_positions.SetData(system->GetPositions());
    m_initialSizes.SetData(system->GetInitialSizes());
    m_sizes.SetData(system->GetSizes());
    m_colors.SetData(system->GetColors());
    m_angles.SetData(system->GetRotationAngles());
    m_bAttached = true;
    mesh->UpdateCachedPrimitiveCount();
    return true;
}

bool KyPSFacingQuadGenerator::Detach(KyMesh*) {
    m_workflow.WaitAndDrop();
    KyReleaseTask(m_task);
    for (KySluicewayStream* stream : {&m_vertexPositions, &m_vertexColors}) {
        stream->SetDataSource(nullptr, false, 0, 0);
        stream->SetData(nullptr);
        stream->SetElementCount(0);
    }
    // The camera stream is left alone, as Attach does not set its data either.
    for (KySluicewayStream* stream : {&m_positions, &m_initialSizes, &m_sizes, &m_colors, &m_angles}) {
        stream->SetData(nullptr);
        stream->SetElementCount(0);
    }
    m_b32BitIndices = false;
    m_bHasColors = false;
    m_bAttached = false;
    RemoveSubmitSyncPoint(KySync::SYNC_VISIBLE);
    RemoveCompleteSyncPoint(KySync::SYNC_RENDER);
    return true;
}

bool KyPSFacingQuadGenerator::SubmitTasks(KyMesh* mesh, const KySyncArgs& args, KySluicewayWorkflowManager* manager) {
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    if (system == nullptr || m_task == nullptr || manager == nullptr) return false;
    // The previous task must end before the counts and camera vectors it reads are overwritten.
    if (m_workflow.IsHeld()) CompleteTasks(mesh, {});
    const uint32_t n = system->GetNumParticles();
    if (n == 0) return false;
    const KyCamera* camera = args.m_pkCullingProcess != nullptr ? args.m_pkCullingProcess->GetCamera() : nullptr;
    if (camera == nullptr) return false;

    for (KySluicewayStream* stream : {&m_positions, &m_initialSizes, &m_sizes})
        stream->SetElementCount(n);
    // Optional inputs keep a count of 0 when they have no data, matching the kernel's null tests.
    m_colors.SetElementCount(m_colors.GetData() != nullptr ? n : 0);
    m_angles.SetElementCount(m_angles.GetData() != nullptr ? n : 0);
    m_vertexPositions.SetElementCount(n);
    m_vertexColors.SetElementCount(m_bHasColors ? n : 0);
    // Streams are sized for the capacity, but only live particles are drawn: 100 particles use 400
    // vertices and 600 indices.
    SetDrawnCount(mesh, KySemantic::Position(), 4 * n);
    SetDrawnCount(mesh, KySemantic::TexCoord(), 4 * n);
    if (m_bHasColors) SetDrawnCount(mesh, KySemantic::Color(), 4 * n);
    SetDrawnCount(mesh, KySemantic::Index(), 6 * n);
    mesh->UpdateCachedPrimitiveCount();

    const KyMatrix3& view = camera->GetWorldTransform().rotate;
    // Columns 1 and 2 of the camera's world rotation are its up and right axes. The transposed
    // system rotation is its inverse and brings them into model space, so the quads face the
    // camera once the system's own rotation is applied. With both rotations identity, up is
    // (0,1,0), right is (0,0,1) and the normal is (-1,0,0).
    const KyPoint3 up{view.m[0][1], view.m[1][1], view.m[2][1]};
    const KyPoint3 right{view.m[0][2], view.m[1][2], view.m[2][2]};
    const KyMatrix3 toModel = system->GetWorldTransform().rotate.Transpose();
    m_camera.up = toModel * up;
    m_camera.right = toModel * right;
    m_camera.normal = KyPoint3::Cross(m_camera.right, m_camera.up);
    m_workflow.Hold(manager->AddTask(m_task, KySync::GroupKey(KySync::SYNC_VISIBLE, KySync::SYNC_RENDER), false));

    KyDataStreamRef* ref = mesh->FindStreamRef(KySemantic::Normal(), 0);
    KyDataStream* normal = ref != nullptr ? ref->GetDataStream() : nullptr;
    // The task does not write this stream, so it can be filled here while the kernel runs.
    if (normal != nullptr) {
        if (auto* out = static_cast<KyPoint3*>(normal->Lock(S::LOCK_WRITE))) {
            *out = m_camera.normal;
            normal->Unlock(S::LOCK_WRITE);
        }
    }
    return true;
}

bool KyPSFacingQuadGenerator::CompleteTasks(KyMesh* mesh, const KySyncArgs& args) {
    m_workflow.WaitAndDrop();
    auto* system = KyDynamicCast<KyPSParticleSystem>(mesh);
    // The counts are taken again from the system, so a frame whose submission stopped early for
    // lack of particles draws 0 indices instead of the last frame's.
    if (system != nullptr && args.m_completePoint == KySync::SYNC_RENDER) {
        SetDrawnCount(mesh, KySemantic::Index(), 6 * system->GetNumParticles());
        SetDrawnCount(mesh, KySemantic::TexCoord(), 4 * system->GetNumParticles());
    }
    return true;
}

bool KyPSFacingQuadGenerator::IsComplete(KyMesh*, const KySyncArgs&) {
    // True once CompleteTasks has dropped the workflow, or when nothing was submitted; it does not
    // poll the running task.
    return !m_workflow.IsHeld();
}

void KyPSFacingQuadGenerator::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMeshModifier::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyPSFacingQuadGenerator"));
}
