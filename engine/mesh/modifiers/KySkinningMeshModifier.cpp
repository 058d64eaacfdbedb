// The skinning modifier: attaching, the two tasks per frame, the model
// bound from the bones, cloning, equality and the file record. The stream
// checks and single-vertex skinning are in KySkinningRequirements.cpp.
#include "engine/mesh/modifiers/KySkinningMeshModifier.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/kernels/KySkinningKernels.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"
#include "tov/Log/Log.h"

// Skins a mesh by its bones with up to two tasks a frame, one turning bone world transforms into
// matrices and, when skinning in software, one blending vertices with them. Attach checks the
// streams and indices, sizes the arrays and builds the tasks around pointers to those arrays, so
// bones, flags and sizes have to be settled before it runs. Each frame SubmitTasks sends the bone
// task at SYNC_POST_UPDATE and the vertex task at SYNC_VISIBLE, with m_boneTaskPending linking the
// two, and CompleteTasks waits for them at the matching sync points. ReleaseAttachment undoes
// Attach and is shared by Attach, Detach and the destructor. Loading and cloning both set the bone
// pointers in a second pass, once the objects they refer to exist.
KY_IMPLEMENT_RTTI(KySkinningMeshModifier, KyMeshModifier)
KY_IMPLEMENT_CLONING(KySkinningMeshModifier)

namespace {

namespace Sync = KySync;
// These values index both the found array in BuildSkinningTask and m_vertexStreams. The
// initialiser of found lists its lookups in exactly this order, so a change here has to be made
// there too.
enum VertexStream : uint32_t {
    kPositionBP,
    kNormalBP,
    kBinormalBP,
    kTangentBP,
    kBlendWeight,
    kBlendIndices,
    kPosition,
    kNormal,
    kBinormal,
    kTangent,
    kVertexStreamCount
};

// The bone task's keys: to SyncVisible (software), to SyncRender (hardware).
constexpr uint32_t kBoneKeySoftware = Sync::GroupKey(Sync::SYNC_POST_UPDATE, Sync::SYNC_VISIBLE);
// Hardware skinning needs the matrices no sooner than drawing, so the task may run until
// SYNC_RENDER. In software mode the vertex task reads them, which is why the other key ends at
// SYNC_VISIBLE, where that task is submitted.
constexpr uint32_t kBoneKeyHardware = Sync::GroupKey(Sync::SYNC_POST_UPDATE, Sync::SYNC_RENDER);
// CompleteTasks tests for this same pair of points before it waits for the vertex task; the key
// and that test have to change together.
constexpr uint32_t kSkinningKey = Sync::GroupKey(Sync::SYNC_VISIBLE, Sync::SYNC_RENDER);

}  // namespace

KySkinningMeshModifier::KySkinningMeshModifier() = default;

KySkinningMeshModifier::KySkinningMeshModifier(uint32_t boneCount) {
    Resize(boneCount);
}

KySkinningMeshModifier::~KySkinningMeshModifier() {
    ReleaseAttachment();
}

// Discards all bones and transforms, even when the count stays the same, so the caller sets them
// again afterwards. A built bone task holds the address of m_skinToBone's storage, which assign
// may move, so this belongs before Attach.
void KySkinningMeshModifier::Resize(uint32_t boneCount) {
    m_boneCount = boneCount;
    m_bones.assign(boneCount, nullptr);
    m_skinToBone.assign(boneCount, KyTransform());
    // Bounds are optional: an empty array means they are not in use, and a resize does not create
    // them.
    if (!m_boneBounds.empty()) m_boneBounds.assign(boneCount, KyBound());
}

// The array is replaced only when its size differs from the bone count, so bounds already stored
// survive a second call.
void KySkinningMeshModifier::EnableBoneBounds() {
    if (m_boneBounds.size() != m_boneCount) m_boneBounds.assign(m_boneCount, KyBound());
    m_flags |= RECOMPUTE_BOUNDS;
}

// Changes the flag and nothing else. Attach decides from it which tasks and sync points exist, and
// BuildBoneTask copies it into the task's parameters, so a switch takes full effect only with the
// next Attach.
void KySkinningMeshModifier::SetSoftwareSkinned(bool software) {
    m_flags = static_cast<uint16_t>(software ? (m_flags | SOFTWARE_SKINNED)
                                             : (m_flags & ~SOFTWARE_SKINNED));
}

// An index past the end is ignored. Attach collects the addresses of the bones' world transforms,
// so a bone set later reaches the bone task only after another Attach.
void KySkinningMeshModifier::SetBone(uint32_t index, KyAVObject* bone) {
    if (index < m_boneCount) m_bones[index] = bone;
}

// The product applies the inverse of the root parent's world transform first, then
// m_rootParentToSkin, taking a world position into the skin's space. Without a root parent the
// inverse keeps its default-constructed value.
void KySkinningMeshModifier::ComputeWorldToSkin(KyTransform& out) const {
    KyTransform inverse;
    if (m_rootBoneParent != nullptr) m_rootBoneParent->GetWorldTransform().Invert(inverse);
    out = m_rootParentToSkin * inverse;
}

// ---- Attaching

bool KySkinningMeshModifier::IndicesFitBones(const KyMesh* mesh) const {
    constexpr uint8_t kRead = KyDataStream::LOCK_READ | KyDataStream::LOCK_TOOL_READ;
    // A palette maps each submesh's indices to bones: its entries must name
    // bones. Hardware skinning reads the indices themselves on the device,
    // against the palette's part of the drawn submesh.
    const KyBoundElement palette = KyBoundElement::Find(mesh, KySemantic::BonePalette(), 0);
    if (palette) {
        // Entries are read below as 16-bit values, so a palette of another format is refused
        // rather than misread.
        if (palette.GetFormat() != KyDataStreamElement::F_UINT16_1) return false;
        KyDataStreamLock lock(mesh, KySemantic::BonePalette(), 0, 0, kRead);
        if (!lock.IsLocked()) return false;
        for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s) {
            const KyDataStreamLock::Range range = lock.GetElementRange(s);
            for (uint32_t e = 0; e < range.m_count; ++e) {
                uint16_t entry;
                // The stride may place an entry at any byte, so it is copied out instead of being
                // read through a uint16_t pointer that might be misaligned.
                std::memcpy(&entry, range.m_pointer + static_cast<size_t>(e) * range.m_stride,
                            sizeof(entry));
                // Entries are unsigned, so the upper limit is the only test: with 20 bones, 19
                // passes and 20 fails the attach.
                if (entry >= m_boneCount) return false;
            }
        }
    }
    if (!GetSoftwareSkinned()) return true;
    // Software skinning indexes the bone matrices directly: every record of
    // the stream, whatever the submeshes draw.
    const KyBoundElement indices = KyBoundElement::Find(mesh, KySemantic::BlendIndices(), 0);
    const uint32_t format = indices.GetFormat();
    const bool wide = format == KyDataStreamElement::F_INT16_4;
    // Two layouts are accepted: four 16-bit integers, or four components of one byte each.
    if (!wide && !(KyGetComponentSize(format) == 1 && KyGetComponentCount(format) == 4))
        return false;
    const auto* base = static_cast<const uint8_t*>(indices.stream->Lock(kRead));
    if (base == nullptr) return false;
    const uint32_t stride = indices.stream->GetStride();
    const uint32_t records = indices.stream->GetRecordCount();
    bool fits = true;
    // A bad index ends the loop through the flag instead of a return, because the stream is locked
    // and has to reach the Unlock below.
    for (uint32_t r = 0; r < records && fits; ++r) {
        const uint8_t* element = base + static_cast<size_t>(r) * stride + indices.element.m_offset;
        // All four indices have to name bones, even one whose weight is zero, since the weights
        // are not looked at here.
        for (int k = 0; k < 4; ++k) {
            int32_t index;
            if (wide) {
                int16_t value;
                std::memcpy(&value, element + 2 * k, sizeof(value));
                index = value;
            } else {
                index = element[k];
            }
            // Only the 16-bit form can be negative. The sign is tested before the cast, as -1
            // would otherwise turn into a huge unsigned number.
            if (index < 0 || static_cast<uint32_t>(index) >= m_boneCount) fits = false;
        }
    }
    indices.stream->Unlock(kRead);
    return fits;
}

// Returns false if the root parent, a bone or a needed stream is absent. A failure further down
// leaves half-built tasks in the members; the next Attach, Detach or the destructor releases them.
bool KySkinningMeshModifier::Attach(KyMesh* mesh) {
    // A retry after a failed attach starts from nothing.
    ReleaseAttachment();
    if (mesh == nullptr || m_rootBoneParent == nullptr) return false;
    for (KyAVObject* bone : m_bones)
        if (bone == nullptr) return false;
    const KyBoundElement positionBP = KyBoundElement::Find(mesh, KySemantic::PositionBP(), 0);
    const KyBoundElement indices = KyBoundElement::Find(mesh, KySemantic::BlendIndices(), 0);
    const KyBoundElement weights = KyBoundElement::Find(mesh, KySemantic::BlendWeight(), 0);
    if (!positionBP || !indices || !weights) return false;
    const KyBoundElement normalBP = KyBoundElement::Find(mesh, KySemantic::NormalBP(), 0);
    // Position, weight and index sizes come from the streams. Without bind-pose normals the key is
    // given 12, the size of three floats.
    m_formatKey = KySkinningFormatKey::Make(KyGetComponentCount(weights.GetFormat()),
                                            indices.GetElementSize(), weights.GetElementSize(),
                                            positionBP.GetElementSize(),
                                            normalBP ? normalBP.GetElementSize() : 12);
    if (!IndicesFitBones(mesh)) return false;

    AddSubmitSyncPoint(Sync::SYNC_POST_UPDATE);
    AddCompleteSyncPoint(Sync::SYNC_RENDER);
    // Both arrays get their final size before the tasks are built, because the streams keep the
    // pointers returned by data(). Growing either one later could leave the tasks with addresses
    // of freed memory.
    m_boneMatrices.assign(m_boneCount, KyBoneMatrix());
    m_boneWorlds.resize(m_boneCount);
    // Pointers to the transforms are stored, not copies, so the list stays valid from frame to
    // frame as the bones move. The bones have to outlive the attachment for the same reason.
    for (uint32_t i = 0; i < m_boneCount; ++i) m_boneWorlds[i] = &m_bones[i]->GetWorldTransform();
    if (!BuildBoneTask()) return false;
    if (GetSoftwareSkinned()) {
        AddSubmitSyncPoint(Sync::SYNC_VISIBLE);
        AddCompleteSyncPoint(Sync::SYNC_VISIBLE);
        if (!BuildSkinningTask(mesh)) return false;
    }
    // A negative time differs from an update at time 0, so the first submission after attaching is
    // not mistaken for a repeat.
    m_lastSubmitTime = -1.0f;
    return true;
}

bool KySkinningMeshModifier::BuildBoneTask() {
    m_boneTask = KySluicewayTask::GetFreeTask(3, 1);
    if (m_boneTask == nullptr) return false;
    m_boneKernel = new (std::nothrow) KyCalculateBoneMatricesKernel();
    if (m_boneKernel == nullptr) return false;
    m_boneTask->SetKernel(m_boneKernel);
    m_parameters.softwareSkinned = GetSoftwareSkinned() ? 1 : 0;
    // The completion point is stored along with the built task, so CompleteTasks goes by the mode
    // that was in force at Attach even if the flag changes later.
    m_boneTaskComplete = GetSoftwareSkinned() ? Sync::SYNC_VISIBLE : Sync::SYNC_RENDER;
    m_parameterStream.SetData(&m_parameters);
    m_parameterStream.SetElementCount(1);
    m_worldStream.SetData(m_boneWorlds.data());
    m_worldStream.SetElementCount(m_boneCount);
    m_skinToBoneStream.SetData(m_skinToBone.data());
    m_skinToBoneStream.SetElementCount(m_boneCount);
    m_matrixOutputStream.SetData(m_boneMatrices.data());
    m_matrixOutputStream.SetElementCount(m_boneCount);
    // The kernel receives its inputs by position: parameters, world transforms, skin-to-bone
    // transforms. They have to be added in that order.
    return m_boneTask->AddInput(&m_parameterStream) && m_boneTask->AddInput(&m_worldStream) &&
           m_boneTask->AddInput(&m_skinToBoneStream) &&
           m_boneTask->AddOutput(&m_matrixOutputStream);
}

bool KySkinningMeshModifier::BuildSkinningTask(KyMesh* mesh) {
    const KyBoundElement found[kVertexStreamCount] = {
        KyBoundElement::Find(mesh, KySemantic::PositionBP(), 0),
        KyBoundElement::Find(mesh, KySemantic::NormalBP(), 0),
        KyBoundElement::Find(mesh, KySemantic::BinormalBP(), 0),
        KyBoundElement::Find(mesh, KySemantic::TangentBP(), 0),
        KyBoundElement::Find(mesh, KySemantic::BlendWeight(), 0),
        KyBoundElement::Find(mesh, KySemantic::BlendIndices(), 0),
        KyBoundElement::Find(mesh, KySemantic::Position(), 0),
        KyBoundElement::Find(mesh, KySemantic::Normal(), 0),
        KyBoundElement::Find(mesh, KySemantic::Binormal(), 0),
        KyBoundElement::Find(mesh, KySemantic::Tangent(), 0),
    };
    // These four streams are the minimum. Normals, binormals and tangents are added further down
    // only when both their source and their output are present.
    if (!found[kPosition] || !found[kPositionBP] || !found[kBlendIndices] || !found[kBlendWeight])
        return false;
    const uint32_t vertices = found[kPosition].GetRecordCount();
    m_skinningTask = KySluicewayTask::GetFreeTask(1, 1);
    if (m_skinningTask == nullptr) return false;
    m_formatKeyStream.SetData(&m_formatKey);
    m_formatKeyStream.SetElementCount(1);
    m_boneMatrixStream.SetData(m_boneMatrices.data());
    m_boneMatrixStream.SetElementCount(m_boneCount);
    bool bound = m_skinningTask->AddInput(&m_formatKeyStream) &&
                 m_skinningTask->AddInput(&m_boneMatrixStream);
    // Each stream over its element inside its records, so interleaved
    // streams skin in place. The task reads every stream from the first
    // record of its region 0 on, as many records as the positions hold: a
    // stream (a file's) whose records end sooner, or whose region 0 starts
    // too late, would be read or written past its end.
    auto add = [&](uint32_t which, bool input) {
        // The 64-bit sum cannot wrap. If the positions hold 500 records and a stream's region 0
        // starts at record 20, that stream needs 520. For the position stream itself the limit
        // equals the vertex count, so its region 0 has to start at record 0.
        const uint64_t first = found[which].stream->GetRegion(0).m_first;
        if (first + vertices > found[which].GetRecordCount()) {
            bound = false;
            return;
        }
        KySluicewayStream& stream = m_vertexStreams[which];
        stream.SetDataSource(found[which].stream, false, 0, found[which].element.m_offset);
        stream.SetStride(static_cast<uint16_t>(found[which].stream->GetStride()));
        stream.SetElementCount(vertices);
        bound = bound &&
                (input ? m_skinningTask->AddInput(&stream) : m_skinningTask->AddOutput(&stream));
    };
    // Inputs are numbered in the order of these calls, after the format key and the matrices.
    // Weights, indices and bind-pose positions are therefore inputs 2, 3 and 4, and the optional
    // streams follow.
    add(kBlendWeight, true);
    add(kBlendIndices, true);
    add(kPositionBP, true);
    add(kPosition, false);
    if (found[kNormal] && found[kNormalBP]) {
        add(kNormalBP, true);
        add(kNormal, false);
        // Binormals and tangents are skinned only as a complete set and only together with
        // normals. If one of the four streams is missing, the mesh falls back to positions and
        // normals.
        if (found[kBinormal] && found[kTangent] && found[kBinormalBP] && found[kTangentBP]) {
            add(kBinormalBP, true);
            add(kBinormal, false);
            add(kTangentBP, true);
            add(kTangent, false);
            // The three output streams have to share one stride; otherwise the attach fails
            // instead of dropping the binormals and tangents.
            const uint32_t stride = found[kNormal].stream->GetStride();
            if (found[kBinormal].stream->GetStride() != stride ||
                found[kTangent].stream->GetStride() != stride)
                return false;
        }
    }
    if (!bound) return false;
    // The 32 kernels take float positions: chosen by the element the kernel
    // reads (for packed streams, the stride).
    const bool floats = found[kPosition].GetElementSize() == 12;
    // The input count tells which streams were bound. Format key, matrices, weights, indices and
    // bind-pose positions make 5; normals make 6; binormals and tangents together make 8. A new
    // input changes these numbers and needs its own case.
    switch (m_skinningTask->GetInputCount()) {
        case 5:
            m_skinningKernel = new (std::nothrow) KySkinningKernelP();
            break;
        case 6:
            m_skinningKernel =
                floats ? static_cast<KySluicewayKernel*>(new (std::nothrow) KySkinningKernelPN32())
                       : new (std::nothrow) KySkinningKernelPN16();
            break;
        case 8:
            m_skinningKernel =
                floats
                    ? static_cast<KySluicewayKernel*>(new (std::nothrow) KySkinningKernelPNBT32())
                    : new (std::nothrow) KySkinningKernelPNBT16();
            break;
        default:
            return false;
    }
    if (m_skinningKernel == nullptr) return false;
    m_skinningTask->SetKernel(m_skinningKernel);
    m_skinningTask->SetBlockSize(KySplitBlockSize(vertices));
    return true;
}

// May be called with nothing attached or twice in a row, as Attach does on first use: the kernel
// pointers are nulled after deletion, and deleting null does nothing.
void KySkinningMeshModifier::ReleaseAttachment() {
    // Work still running on the workers reads the kernels, parameters and
    // matrices released here: it ends first.
    m_skinningWorkflow.WaitAndDrop();
    m_boneWorkflow.WaitAndDrop();
    // Each task goes before its kernel, so no task is left pointing at a deleted kernel.
    KyReleaseTask(m_skinningTask);
    delete m_skinningKernel;
    m_skinningKernel = nullptr;
    KyReleaseTask(m_boneTask);
    delete m_boneKernel;
    m_boneKernel = nullptr;
    m_boneWorlds.clear();
    m_boneMatrices.clear();
    m_boneTaskPending = false;
    for (KySluicewayStream& stream : m_vertexStreams) stream.ReleaseBindings();
}

bool KySkinningMeshModifier::Detach(KyMesh* mesh) {
    ReleaseAttachment();
    // Streams unbind from every task that still lists them.
    for (KySluicewayStream* stream : {&m_boneMatrixStream, &m_formatKeyStream, &m_parameterStream,
                                      &m_worldStream, &m_skinToBoneStream, &m_matrixOutputStream}) {
        // These streams still hold the addresses of arrays that ReleaseAttachment has just
        // emptied, so the pointers and counts are cleared as well.
        stream->SetData(nullptr);
        stream->SetElementCount(0);
    }
    for (KySluicewayStream& stream : m_vertexStreams) {
        stream.SetDataSource(nullptr, false, 0, 0);
        stream.SetData(nullptr);
        stream.SetElementCount(0);
    }
    RemoveAllSyncPoints();
    return true;
}

// ---- Frames

void KySkinningMeshModifier::RebuildModelBound(KyMesh* mesh, const KyTransform& worldToSkin) const {
    // Without one bound per bone the mesh keeps its model bound unchanged.
    if (m_boneCount == 0 || m_boneBounds.size() != m_boneCount) return;
    KyBound bound;
    // Starting from bone 0 rather than an empty bound keeps a default sphere out of the merge. The
    // bones are merged in world space and the result moves into the skin's space once, at the end.
    bound.Update(m_boneBounds[0], m_bones[0]->GetWorldTransform());
    for (uint32_t i = 1; i < m_boneCount; ++i) {
        KyBound moved;
        moved.Update(m_boneBounds[i], m_bones[i]->GetWorldTransform());
        bound.Merge(moved);
    }
    KyBound model;
    model.Update(bound, worldToSkin);
    // Bones far out (a huge value in a file or an animation) overflow the
    // merged spheres: the mesh keeps the bound it has, the last good one or
    // the bind pose's, and culls and saves by that.
    if (!std::isfinite(model.center.x) || !std::isfinite(model.center.y) ||
        !std::isfinite(model.center.z) || !std::isfinite(model.radius) || model.radius < 0.0f)
        return;
    mesh->SetModelBound(model);
}

bool KySkinningMeshModifier::SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                                         KySluicewayWorkflowManager* manager) {
    if (mesh == nullptr || manager == nullptr) return false;
    if (args.m_submitPoint == Sync::SYNC_POST_UPDATE) {
        if (m_boneTask == nullptr || args.m_pkUpdateProcess == nullptr) return false;
        const float time = args.m_pkUpdateProcess->m_fTime;
        // Several updates at the same time value submit once: a second call with time 2.5 returns
        // false unless m_bForceSubmit is set.
        if (time == m_lastSubmitTime && !args.m_pkUpdateProcess->m_bForceSubmit) return false;
        m_lastSubmitTime = time;
        // The last frame's tasks may still be reading the parameters and matrices. Both are waited
        // for here, before m_parameters.reference is overwritten.
        if (m_boneWorkflow.IsHeld() || m_skinningWorkflow.IsHeld())
            CompleteTasks(mesh, {Sync::SYNC_ANY, Sync::SYNC_ANY, args.m_pkUpdateProcess, nullptr});
        KyTransform worldToSkin;
        ComputeWorldToSkin(worldToSkin);
        uint32_t key = kBoneKeySoftware;
        if (GetSoftwareSkinned()) {
            // In software mode the matrices end in the skin's space, and the mesh's own transform
            // still applies when it is drawn.
            m_parameters.reference = worldToSkin;
        } else {
            // In hardware mode the mesh's placement is multiplied in, so the matrices lead on to
            // world space. The placement is built from the parent's world transform and the local
            // transform, or from the local one alone when there is no parent.
            const KyTransform placed =
                mesh->GetParent() != nullptr
                    ? mesh->GetParent()->GetWorldTransform() * mesh->GetLocalTransform()
                    : mesh->GetLocalTransform();
            m_parameters.reference = placed * worldToSkin;
            key = kBoneKeyHardware;
        }
        if (m_flags & RECOMPUTE_BOUNDS) RebuildModelBound(mesh, worldToSkin);
        KySluicewayWorkflow* workflow = manager->AddTask(m_boneTask, key, true);
        if (workflow == nullptr) return false;
        m_boneWorkflow.Hold(workflow);
        // Set only after the manager has accepted the task, so the vertex task is not submitted
        // for matrices that were never queued.
        m_boneTaskPending = true;
        return true;
    }
    if (args.m_submitPoint == Sync::SYNC_VISIBLE) {
        // The vertex task runs at most once per bone submission. The flag is cleared below, so a
        // second SYNC_VISIBLE in the same frame returns false, and a mesh that never becomes
        // visible is not skinned at all.
        if (m_skinningTask == nullptr || !m_boneTaskPending) return false;
        // The split follows the workers: a count changed since the last
        // frame cuts the blocks again (the task is not running: the frame's
        // bone submission completed the last skinning).
        const int32_t blockSize = KySplitBlockSize(m_vertexStreams[kPosition].GetElementCount());
        if (blockSize != m_skinningTask->GetBlockSize()) {
            m_skinningTask->SetBlockSize(blockSize);
            m_skinningTask->Unanalyse();
        }
        KySluicewayWorkflow* workflow = manager->AddTask(m_skinningTask, kSkinningKey, false);
        if (workflow == nullptr) return false;
        m_skinningWorkflow.Hold(workflow);
        m_boneTaskPending = false;
        return true;
    }
    return false;
}

// Each wait needs both points to match, with SYNC_ANY matching everything. In software mode submit
// SYNC_POST_UPDATE with complete SYNC_VISIBLE ends the bone task, while SYNC_VISIBLE with
// SYNC_RENDER ends the vertex task. The result is true even if nothing was held.
bool KySkinningMeshModifier::CompleteTasks(KyMesh* mesh, const KySyncArgs& args) {
    const uint16_t submit = args.m_submitPoint;
    const uint16_t complete = args.m_completePoint;
    if (m_boneWorkflow.IsHeld() && (submit == Sync::SYNC_POST_UPDATE || submit == Sync::SYNC_ANY) &&
        (complete == m_boneTaskComplete || complete == Sync::SYNC_ANY))
        m_boneWorkflow.WaitAndDrop();
    if (m_skinningWorkflow.IsHeld() && (submit == Sync::SYNC_VISIBLE || submit == Sync::SYNC_ANY) &&
        (complete == Sync::SYNC_RENDER || complete == Sync::SYNC_ANY))
        m_skinningWorkflow.WaitAndDrop();
    return true;
}

bool KySkinningMeshModifier::IsComplete(KyMesh*, const KySyncArgs&) {
    return !m_boneWorkflow.IsHeld() && !m_skinningWorkflow.IsHeld();
}

bool KySkinningMeshModifier::GetMaterialOption(const char* option, bool& value) const {
    // For any other option value is left untouched, and false tells the caller that this modifier
    // has no answer.
    if (option == nullptr || std::strcmp(option, "TRANSFORM_SKINNED") != 0) return false;
    value = !GetSoftwareSkinned();
    return true;
}

void KySkinningMeshModifier::GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate,
                                                     bool& isRigid) const {
    needsUpdate = true;
    needsTransformUpdate = true;
    isRigid = false;
}

// ---- File record

void KySkinningMeshModifier::LoadBinary(KyStream& stream) {
    KyMeshModifier::LoadBinary(stream);
    stream.Read(m_flags);
    stream.ReadLinkID();
    KyLoad(stream, m_rootParentToSkin);
    // Bytes per bone in the record: a link of 4 and a transform of 52 make 56, and a bound of 16
    // brings it to 72. The flags are read first because they decide which size applies.
    const uint32_t perBone = 4 + 13 * 4 + ((m_flags & RECOMPUTE_BOUNDS) ? 16 : 0);
    const uint32_t count = stream.ReadCount(perBone);
    // Cleared first so that Resize does not fill bounds left from before; EnableBoneBounds makes
    // them again if the record holds any.
    m_boneBounds.clear();
    Resize(count);
    // Only the link numbers are read here. The bones stay null until ResolveLinks.
    for (uint32_t i = 0; i < count; ++i) stream.ReadLinkID();
    for (uint32_t i = 0; i < count; ++i) KyLoad(stream, m_skinToBone[i]);
    if (m_flags & RECOMPUTE_BOUNDS) {
        EnableBoneBounds();
        for (uint32_t i = 0; i < count; ++i) KyLoad(stream, m_boneBounds[i]);
    }
}

// A skin is kept only if its root parent and all its bones lie in trees topped by one of
// topObjects. Null pointers pass this test.
void KySkinningMeshModifier::RefuseBonesOutsideTrees(KyStream&,
                                                     std::vector<KyPointer<KyObject>>& topObjects) {
    std::unordered_set<const KyObject*> tops;
    for (const KyPointer<KyObject>& object : topObjects) tops.insert(object.Get());
    auto inTrees = [&tops](const KyAVObject* object) {
        const KyAVObject* top = KyTopOfTree(object);
        return top != nullptr && tops.count(top) != 0;
    };
    // Every mesh of the trees.
    for (KyAVObject* object : KyObjectsOfTrees(topObjects)) {
        auto* mesh = KyDynamicCast<KyMesh>(object);
        if (mesh == nullptr) continue;
        // Counting down lets RemoveModifierAt take out entry m without shifting the entries still
        // to be visited.
        for (uint32_t m = mesh->GetModifierCount(); m-- > 0;) {
            auto* skin = KyDynamicCast<KySkinningMeshModifier>(mesh->GetModifierAt(m));
            if (skin == nullptr) continue;
            bool held = skin->m_rootBoneParent == nullptr || inTrees(skin->m_rootBoneParent);
            for (uint32_t b = 0; b < skin->m_boneCount && held; ++b)
                held = skin->m_bones[b] == nullptr || inTrees(skin->m_bones[b]);
            if (held) continue;
            TOV_LOG(tov::kLogErr1,
                    "KySkinningMeshModifier: mesh \"%s\" refuses a skin whose bones hang in "
                    "none of the file's trees",
                    mesh->GetName().GetText() != nullptr ? mesh->GetName().GetText() : "");
            mesh->RemoveModifierAt(m);
        }
    }
}

// Links resolve in the order in which LoadBinary read them, root parent first and then the bones.
// Swapping the two would give each pointer the wrong object.
void KySkinningMeshModifier::ResolveLinks(KyStream& stream) {
    KyMeshModifier::ResolveLinks(stream);
    m_rootBoneParent = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
    for (uint32_t i = 0; i < m_boneCount; ++i)
        m_bones[i] = KyDynamicCast<KyAVObject>(stream.ResolveLinkID());
}

// Fields go out in the order LoadBinary reads them, and the flags decide in both whether bounds
// follow.
void KySkinningMeshModifier::SaveBinary(KyStream& stream) {
    KyMeshModifier::SaveBinary(stream);
    stream.Write(m_flags);
    stream.SaveLinkID(m_rootBoneParent);
    KySave(stream, m_rootParentToSkin);
    stream.Write(m_boneCount);
    for (KyAVObject* bone : m_bones) stream.SaveLinkID(bone);
    for (KyTransform& transform : m_skinToBone) KySave(stream, transform);
    if (m_flags & RECOMPUTE_BOUNDS)
        for (const KyBound& bound : m_boneBounds) KySave(stream, bound);
}

// ---- Cloning, equality, debug strings

void KySkinningMeshModifier::CopyMembers(KySkinningMeshModifier* clone, KyCloneContext& context) {
    KyMeshModifier::CopyMembers(clone, context);
    clone->m_flags = m_flags;
    clone->m_boneCount = m_boneCount;
    clone->m_rootBoneParent = m_rootBoneParent;
    clone->m_rootParentToSkin = m_rootParentToSkin;
    clone->m_bones = m_bones;
    clone->m_skinToBone = m_skinToBone;
    if (m_flags & RECOMPUTE_BOUNDS) clone->m_boneBounds = m_boneBounds;
}

// Runs on the original and looks its clone up in the map, returning quietly if there is none.
void KySkinningMeshModifier::FixUpClone(KyCloneContext& context) {
    KyMeshModifier::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = KyDynamicCast<KySkinningMeshModifier>(found);
    if (clone == nullptr) return;
    // Bones cloned in the same process are the clone's; the others stay shared.
    auto cloneOf = [&context](KyAVObject* object) {
        KyObject* copy = nullptr;
        if (object != nullptr && context.m_cloneMap.GetAt(object, copy))
            if (auto* placed = KyDynamicCast<KyAVObject>(copy)) return placed;
        return object;
    };
    clone->m_rootBoneParent = cloneOf(m_rootBoneParent);
    for (uint32_t i = 0; i < clone->m_boneCount && i < m_boneCount; ++i)
        clone->m_bones[i] = cloneOf(m_bones[i]);
}

namespace {

// The pairs of skins being compared on this thread. A bone compared whole
// may hold the very mesh of the skin (a mesh hung under one of its own
// bones), whose comparison meets this pair again: it counts as equal there,
// and the comparison already under way decides, so that the walk ends.
thread_local std::vector<std::pair<const void*, const void*>> t_comparing;

// Registers a pair for as long as the object lives, so every return from IsEqual removes it again.
// Copying is disabled because a copy's destructor would pop an entry it never pushed.
struct ComparingPair {
    ComparingPair(const void* a, const void* b) { t_comparing.emplace_back(a, b); }
    ~ComparingPair() { t_comparing.pop_back(); }
    ComparingPair(const ComparingPair&) = delete;
    ComparingPair& operator=(const ComparingPair&) = delete;
    static bool Under(const void* a, const void* b) {
        for (const auto& pair : t_comparing)
            if (pair.first == a && pair.second == b) return true;
        return false;
    }
};

}  // namespace

bool KySkinningMeshModifier::IsEqual(const KyObject* other) const {
    if (ComparingPair::Under(this, other)) return true;
    if (!KyMeshModifier::IsEqual(other)) return false;
    const auto* skin = KyDynamicCast<KySkinningMeshModifier>(other);
    if (skin == nullptr || m_flags != skin->m_flags || m_boneCount != skin->m_boneCount ||
        !(m_rootParentToSkin == skin->m_rootParentToSkin))
        return false;
    // Registered only once the plain members match, just before the bones are walked, since that
    // walk is what can lead back to this skin.
    const ComparingPair comparing(this, other);
    for (uint32_t i = 0; i < m_boneCount; ++i) {
        const KyAVObject* mine = m_bones[i];
        const KyAVObject* theirs = skin->m_bones[i];
        if (mine != nullptr && mine->GetParent() != nullptr &&
            mine->GetParent() == m_rootBoneParent) {
            if (theirs == nullptr || theirs->GetParent() == nullptr ||
                theirs->GetParent() != skin->m_rootBoneParent)
                return false;
            continue;
        }
        if ((mine == nullptr) != (theirs == nullptr)) return false;
        if (mine != nullptr && !mine->IsEqual(theirs)) return false;
        if (!(m_skinToBone[i] == skin->m_skinToBone[i])) return false;
        if ((m_flags & RECOMPUTE_BOUNDS) && !(m_boneBounds[i] == skin->m_boneBounds[i]))
            return false;
    }
    return true;
}

void KySkinningMeshModifier::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMeshModifier::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KySkinningMeshModifier"));
    strings.Add(KyGetDebugStringBool("Software Skinned", GetSoftwareSkinned()));
    strings.Add(KyGetDebugStringBool("Recompute Bounds", (m_flags & RECOMPUTE_BOUNDS) != 0));
    const char* root =
        m_rootBoneParent != nullptr ? m_rootBoneParent->GetName().GetText() : nullptr;
    strings.Add(KyGetDebugStringText("Root Bone Parent",
                                     m_rootBoneParent != nullptr ? (root ? root : "") : "(null)"));
    strings.Add(KyGetDebugStringUInt("Bone Count", m_boneCount));
    for (uint32_t i = 0; i < m_boneCount; ++i) {
        char label[16];
        // The label fits: two spaces, at most ten digits and the terminator take 13 of the 16
        // bytes.
        snprintf(label, sizeof(label), "  %3u", i);
        const char* name = m_bones[i] != nullptr ? m_bones[i]->GetName().GetText() : nullptr;
        strings.Add(
            KyGetDebugStringText(label, name != nullptr && name[0] != 0 ? name : "<noname>"));
    }
}
