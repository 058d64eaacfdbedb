// The instancing modifier: instance nodes, the transforms written from
// them, the culling task, checks, cloning and the file record.
#include "engine/mesh/modifiers/KyInstancingMeshModifier.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/main/object/KyDebugStrings.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyNode.h"
#include "engine/main/stream/KyStream.h"
#include "engine/mesh/geometry/KyStreamRequirements.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"
#include "engine/mesh/modifiers/KyMeshHWInstance.h"
#include "engine/sluiceway/KySluicewayTask.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

// Draws one mesh many times from a stream of transform records, optionally written from instance
// nodes and optionally culled per instance by a task. Attach binds the mesh's streams to the task.
// At SYNC_UPDATE, SubmitTasks refreshes records and bounds inline; at SYNC_VISIBLE it queues the
// culling, and CompleteTasks waits for it and passes the visible count to the mesh. The task works
// on members of the modifier, so a held workflow has to end before those members are changed or
// released. Loading and cloning restore the mesh and node links in later passes, once the other
// objects exist.
KY_IMPLEMENT_RTTI(KyInstancingMeshModifier, KyMeshModifier)
KY_IMPLEMENT_CLONING(KyInstancingMeshModifier)

namespace {
namespace Sync = KySync;
using E = KyDataStreamElement;
using S = KyDataStream;
// Works out to 0x80308040: 0x8030 in the high half and 0x8040 in the low half. Bit 15 of the low
// half is what lets the culling process's PostCull select this group.
constexpr uint32_t kCullingKey = Sync::GroupKey(Sync::SYNC_VISIBLE, Sync::SYNC_RENDER);

// A missing reference or stream counts as 0 records, which brings CulledInstanceCount to 0 as
// well.
uint32_t RecordsOf(const KyDataStreamRef* ref) {
    const KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    return stream != nullptr ? stream->GetRecordCount() : 0;
}

// The instances the culling task runs over. The active count sums the
// submeshes' regions, and submeshes of a file may share one region, so the
// sum is held to the records both transform streams have.
uint32_t CulledInstanceCount(const KyMesh* mesh) {
    // With two submeshes sharing one region of 100 instances the active count is 200, but both
    // streams hold 100 records, so the task gets 100.
    const uint32_t active = KyInstancingUtilities::GetActiveInstanceCount(mesh);
    const uint32_t all = RecordsOf(mesh->GetInstanceTransforms());
    const uint32_t drawn = RecordsOf(mesh->GetRenderedInstanceTransforms());
    return std::min({active, all, drawn});
}
}  // namespace

KyInstancingMeshModifier::KyInstancingMeshModifier() = default;

KyInstancingMeshModifier::~KyInstancingMeshModifier() {
    // The culling still running on the workers reads the nodes and records
    // released here: it ends first.
    m_workflow.WaitAndDrop();
    for (KyMeshHWInstance* node : m_nodes) {
        // The modifier's own reference keeps the node alive while it is unlinked from the mesh and
        // its parent, so it is given up last.
        node->SetMasterMesh(nullptr);
        if (KyNode* parent = node->GetParent()) parent->DetachChild(node);
        node->DecRefCount();
    }
    m_nodes.clear();
    ReleaseCulling();
}

namespace {

// How many whole transform records a stream's bytes hold. Its stride comes
// from the file and need not be a record's, so the records are counted by
// bytes: stepping by records through a narrower stride read past its end.
uint32_t WholeTransformRecords(const KyDataStream& stream) {
    // The division drops a partial record at the end: with 48-byte records, a 100-byte stream
    // holds 2.
    return stream.GetSize() / static_cast<uint32_t>(KyInstancingUtilities::kTransformRecordFloats * sizeof(float));
}

}  // namespace

// The wait comes first because workers may still be using the task and its kernel, and the task
// goes before the kernel it points to. Attach calls this too, so attaching again does not leak the
// earlier pair.
void KyInstancingMeshModifier::ReleaseCulling() {
    m_workflow.WaitAndDrop();
    KyReleaseTask(m_pkTask);
    delete m_pkKernel;
    m_pkKernel = nullptr;
}

// ---- Instance nodes

void KyInstancingMeshModifier::AddInstance(KyMeshHWInstance* node) {
    // The request is dropped silently when there is no mesh or node, or when the active count has
    // reached the capacity.
    if (m_pkMesh == nullptr || node == nullptr) return;
    if (KyInstancingUtilities::GetActiveInstanceCount(m_pkMesh) >=
        KyInstancingUtilities::GetInstanceCapacity(m_pkMesh))
        return;
    node->IncRefCount();
    m_nodes.push_back(node);
    node->SetMasterMesh(m_pkMesh);
    m_bUseInstanceNodes = true;
    // From the first node on, the nodes alone decide the count: a mesh that drew 10 instances from
    // its records draws 1 after one AddInstance.
    KyInstancingUtilities::SetActiveInstanceCount(m_pkMesh, static_cast<uint32_t>(m_nodes.size()));
    m_bDirty = true;
}

// The last node moves into the freed slot, so its record index changes; the dirty flag makes the
// next update rewrite the records. An unknown node changes nothing.
void KyInstancingMeshModifier::RemoveInstance(KyMeshHWInstance* node) {
    if (m_pkMesh == nullptr) return;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i] != node) continue;
        m_nodes[i] = m_nodes.back();
        m_nodes.pop_back();
        node->SetMasterMesh(nullptr);
        // With no nodes left, the next update takes its bound from the records again instead of
        // from nodes.
        if (m_nodes.empty()) m_bUseInstanceNodes = false;
        KyInstancingUtilities::SetActiveInstanceCount(m_pkMesh,
                                                      static_cast<uint32_t>(m_nodes.size()));
        m_bDirty = true;
        // This may destroy the node, so it comes after the last use of it.
        node->DecRefCount();
        return;
    }
}

// Chooses which stream holds all instances and which one is drawn. Without culling, one stream
// plays both parts; with culling, the Transforms stream is the source and the InstanceTransforms
// stream receives the visible records.
void KyInstancingMeshModifier::SetupInstanceStreams(KyMesh* mesh) {
    if (mesh == nullptr) return;
    KyDataStreamRef* instances = mesh->FindStreamRef(KySemantic::InstanceTransforms(), 0);
    if (!m_bPerInstanceCulling) {
        mesh->SetInstanceTransforms(instances);
        mesh->SetRenderedInstanceTransforms(instances);
        return;
    }
    KyDataStreamRef* all = mesh->FindStreamRef(KySemantic::Transforms(), 0);
    mesh->SetInstanceTransforms(all);
    // A drawn stream is made only if the mesh has none, so running this after a load and again in
    // Attach reuses the first one.
    if (instances == nullptr && all != nullptr && all->GetDataStream() != nullptr) {
        // The drawn list: as many records, one batch region per submesh as
        // the instance stream has.
        const KyDataStream* source = all->GetDataStream();
        KyPointer<KyDataStream> drawn(
            KyDataStream::CreateDataStream(source->GetElements(), source->GetRecordCount(),
                                           S::GPU_READ | S::CPU_WRITE_VOLATILE, S::USAGE_VERTEX));
        if (drawn) {
            drawn->SetStreamable(false);
            instances = mesh->AddStreamRef(drawn, KySemantic::InstanceTransforms(), 0, true);
            if (instances != nullptr) {
                // Element 0 got its semantic from AddStreamRef above, so binding starts at 1.
                for (uint32_t e = 1; e < drawn->GetElementCount(); ++e)
                    instances->BindSemantic(e, KySemantic::InstanceTransforms(), e);
                // BindRegion appends a region to the new stream, so the index wanted is the last
                // one, count - 1. Submeshes that share a region in the source each get their own
                // here. A failed bind is recorded as kNoRegion.
                for (uint16_t s = 0; s < mesh->GetSubmeshCount(); ++s)
                    instances->SetRegionIndex(
                        s, instances->BindRegion(s, all->GetRegionForSubmesh(s)) ==
                                   KyDataStreamRef::kNoRegion
                               ? KyDataStreamRef::kNoRegion
                               : static_cast<uint16_t>(drawn->GetRegionCount() - 1));
            }
        }
    }
    // Null if the drawn stream could not be made; Attach then fails on it.
    mesh->SetRenderedInstanceTransforms(instances);
}

void KyInstancingMeshModifier::UpdateTransformsFromNodes(KyMesh* mesh, bool computeBound) {
    // The node check also guards the bound below, which starts from node 0.
    if (mesh == nullptr || m_nodes.empty() || !m_bDirty) return;
    KyDataStreamRef* ref = mesh->GetInstanceTransforms();
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr) return;
    auto* records = static_cast<float*>(stream->Lock(S::LOCK_WRITE));
    // A refused lock writes nothing and keeps the transforms owed.
    if (records == nullptr) return;
    const uint32_t capacity = WholeTransformRecords(*stream);
    // Nodes beyond the stream's whole records are not written.
    for (uint32_t i = 0; i < m_nodes.size() && i < capacity; ++i) {
        const KyTransform& world = m_nodes[i]->GetWorldTransform();
        const KyPoint3& axes = m_nodes[i]->GetInstanceScale();
        const float axis[3] = {axes.x, axes.y, axes.z};
        float* record =
            records + static_cast<size_t>(i) * KyInstancingUtilities::kTransformRecordFloats;
        KyInstancingUtilities::WriteTransformRecord(record, world);
        // Scales each row of the 3x3 part by its own axis and leaves the fourth float of the row
        // alone. With axes (2, 1, 1), floats 0 to 2 double and float 3 stays.
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) record[j * 4 + k] *= axis[j];
        if (i < m_scales.size()) m_scales[i] = world.scale;
    }
    if (computeBound) {
        KyBound bound;
        bound.Update(mesh->GetModelBound(), m_nodes[0]->GetWorldTransform());
        // Bounds of radius 0 are not merged, so an empty one does not stretch the result towards
        // its centre.
        for (size_t i = 1; i < m_nodes.size(); ++i) {
            KyBound moved;
            moved.Update(mesh->GetModelBound(), m_nodes[i]->GetWorldTransform());
            if (moved.radius != 0.0f) bound.Merge(moved);
        }
        mesh->SetWorldBound(bound);
    }
    stream->Unlock(S::LOCK_WRITE);
    // Cleared only after the records are written, so the early returns above leave the update
    // owed.
    m_bDirty = false;
    mesh->UpdateCachedPrimitiveCount();
}

// Fills the scales the culling task reads when the transforms come from records and not from
// nodes. Entries without a whole record behind them keep the 1.0 given by Attach.
void KyInstancingMeshModifier::UpdateScalesFromRecords(KyMesh* mesh) {
    KyDataStreamRef* ref = mesh != nullptr ? mesh->GetInstanceTransforms() : nullptr;
    KyDataStream* stream = ref != nullptr ? ref->GetDataStream() : nullptr;
    if (stream == nullptr || m_scales.empty()) return;
    constexpr uint8_t kRead = S::LOCK_READ | S::LOCK_TOOL_READ;
    const auto* records = static_cast<const float*>(stream->Lock(kRead));
    if (records == nullptr) return;
    const uint32_t count = WholeTransformRecords(*stream) < m_scales.size()
                               ? WholeTransformRecords(*stream)
                               : static_cast<uint32_t>(m_scales.size());
    for (uint32_t i = 0; i < count; ++i)
        m_scales[i] = KyInstancingUtilities::RecordScale(
            records + static_cast<size_t>(i) * KyInstancingUtilities::kTransformRecordFloats);
    stream->Unlock(kRead);
}

// ---- Modifier

bool KyInstancingMeshModifier::Attach(KyMesh* mesh) {
    // AddPoint skips points already present, so loaded points or an earlier Attach are not
    // doubled.
    AddSubmitSyncPoint(Sync::SYNC_UPDATE);
    AddSubmitSyncPoint(Sync::SYNC_VISIBLE);
    AddCompleteSyncPoint(Sync::SYNC_RENDER);
    m_pkMesh = mesh;
    SetupInstanceStreams(mesh);
    if (!m_bPerInstanceCulling) return true;
    // Ends and frees what an earlier Attach left, including one that failed halfway: the failures
    // below return without cleaning up, and the next ReleaseCulling does it.
    ReleaseCulling();
    KyDataStreamRef* all = mesh->GetInstanceTransforms();
    KyDataStream* source = all != nullptr ? all->GetDataStream() : nullptr;
    if (source == nullptr) return false;
    // The culling kernel copies whole transform records: a stream of another
    // stride (a file's) holds no such records, and is not culled.
    if (source->GetStride() != KyInstancingUtilities::kTransformRecordFloats * sizeof(float)) return false;
    const uint32_t active = CulledInstanceCount(mesh);
    // Five inputs and two outputs, matching the AddInput and AddOutput calls at the end; a further
    // stream needs these numbers raised.
    m_pkTask = KySluicewayTask::GetFreeTask(5, 2);
    m_pkKernel = new (std::nothrow) KyInstanceCullingKernel();
    if (m_pkTask == nullptr || m_pkKernel == nullptr) return false;
    m_pkTask->SetKernel(m_pkKernel);
    m_pkTask->SetBlockSize(kCullingBlockSize);
    KyDataStreamRef* drawn = mesh->GetRenderedInstanceTransforms();
    if (drawn == nullptr || drawn->GetDataStream() == nullptr) return false;
    const uint16_t stride = static_cast<uint16_t>(source->GetStride());
    m_renderedInstances.SetDataSource(drawn->GetDataStream(), false, 0, 0);
    m_renderedInstances.SetStride(stride);
    m_renderedInstances.SetElementCount(active);
    m_scratchStream.SetStride(stride);
    m_allInstances.SetDataSource(source, false, 0, 0);
    m_boundStream.SetStride(16);
    m_planeStream.SetStride(16);
    // Points at the member that SubmitTasks resets to 0 and CompleteTasks reads after the wait.
    m_visibleCountStream.SetData(&m_visibleCount);
    // One scale per record of the whole stream, not just the active ones, so the active count can
    // rise later without a resize.
    m_scales.assign(stride == 0 ? 0 : source->GetSize() / stride, 1.0f);
    m_scaleStream.SetStride(4);
    // The stream keeps this raw pointer, so m_scales must not be reallocated while the modifier is
    // attached.
    m_scaleStream.SetData(m_scales.data());
    m_scaleStream.SetElementCount(static_cast<uint32_t>(m_scales.size()));
    if (!m_bUseInstanceNodes) UpdateScalesFromRecords(mesh);
    // Stops at the first stream the task refuses, and Attach then reports failure.
    return m_pkTask->AddOutput(&m_renderedInstances) && m_pkTask->AddOutput(&m_scratchStream) &&
           m_pkTask->AddInput(&m_allInstances) && m_pkTask->AddInput(&m_boundStream) &&
           m_pkTask->AddInput(&m_planeStream) && m_pkTask->AddInput(&m_visibleCountStream) &&
           m_pkTask->AddInput(&m_scaleStream);
}

bool KyInstancingMeshModifier::Detach(KyMesh* mesh) {
    if (!m_bPerInstanceCulling) return true;
    // Waits for the workers before the streams they use are emptied below.
    ReleaseCulling();
    m_pkMesh = nullptr;
    for (KySluicewayStream* stream : {&m_allInstances, &m_renderedInstances})
        stream->SetDataSource(nullptr, false, 0, 0);
    // Leaves no stream pointing at the mesh's data or at this modifier's vectors and members, and
    // only then is m_scales cleared.
    for (KySluicewayStream* stream :
         {&m_allInstances, &m_scaleStream, &m_renderedInstances, &m_scratchStream, &m_boundStream,
          &m_planeStream, &m_visibleCountStream}) {
        stream->SetData(nullptr);
        stream->SetElementCount(0);
    }
    m_scales.clear();
    return true;
}

bool KyInstancingMeshModifier::SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                                           KySluicewayWorkflowManager* manager) {
    // A cull still held from an earlier submit is finished first, because the code below
    // overwrites the counts, planes and scratch memory it works on.
    if (m_workflow.IsHeld())
        CompleteTasks(mesh, {Sync::SYNC_VISIBLE, Sync::SYNC_RENDER, nullptr, nullptr});
    if (mesh == nullptr) return false;
    // Update work is done here on the calling thread; nothing is queued, hence false. With static
    // bounds, node transforms are still written but the bound is left alone.
    if (args.m_submitPoint == Sync::SYNC_UPDATE) {
        if (m_bUseInstanceNodes)
            UpdateTransformsFromNodes(mesh, !m_bStaticBounds);
        else if (!m_bStaticBounds)
            KyInstancingUtilities::UpdateInstancedBound(mesh);
        return false;
    }
    // The point has to be SYNC_VISIBLE itself; SYNC_ANY queues nothing here. The culling process
    // is required because the frustum comes from it.
    if (args.m_submitPoint != Sync::SYNC_VISIBLE || !m_bPerInstanceCulling || m_pkTask == nullptr ||
        manager == nullptr || args.m_pkCullingProcess == nullptr)
        return false;
    const uint32_t active = CulledInstanceCount(mesh);
    if (active == 0) {
        // No task will run, so CompleteTasks would not set the count, and the one from the
        // previous cull would stay in force.
        KyInstancingUtilities::SetRenderedInstanceCount(mesh, 0);
        return false;
    }
    m_allInstances.SetElementCount(active);
    // Never more than the scales at hand: 50 active instances with 40 scales give 40.
    m_scaleStream.SetElementCount(
        active < m_scales.size() ? active : static_cast<uint32_t>(m_scales.size()));
    m_renderedInstances.SetElementCount(active);
    m_visibleCount = 0;
    // The bound and the six planes are copied into members so that the task reads memory which
    // lasts until it is completed.
    m_kBound = mesh->GetModelBound();
    m_boundStream.SetData(&m_kBound);
    const KyFrustumPlanes& frustum = args.m_pkCullingProcess->GetFrustumPlanes();
    for (uint32_t p = 0; p < 6; ++p) m_planes[p] = frustum.m_akPlanes[p];
    m_planeStream.SetData(m_planes);
    m_visibleCountStream.SetData(&m_visibleCount);
    const uint32_t stride = m_renderedInstances.GetStride();
    // The buffer only grows: after 100 instances, a cull of 60 reuses it. The resize may move the
    // memory, so the stream gets its pointer again afterwards.
    if (m_scratchCapacity < active) {
        m_scratch.resize(static_cast<size_t>(active) * stride);
        m_scratchCapacity = active;
    }
    m_scratchStream.SetData(m_scratch.data());
    m_scratchStream.SetElementCount(active);
    KySluicewayWorkflow* workflow = manager->AddTask(m_pkTask, kCullingKey, false);
    if (workflow == nullptr) return false;
    // Holding the workflow is what makes CompleteTasks, Detach and the destructor wait for it.
    m_workflow.Hold(workflow);
    return true;
}

// The args are ignored, so whichever point is asked for finishes the one workflow. Repeated calls
// return true and do nothing.
bool KyInstancingMeshModifier::CompleteTasks(KyMesh* mesh, const KySyncArgs&) {
    if (!m_workflow.IsHeld()) return true;
    // The kernel may be running until this returns, so m_visibleCount is read only afterwards.
    m_workflow.WaitAndDrop();
    if (m_bPerInstanceCulling)
        KyInstancingUtilities::SetRenderedInstanceCount(mesh, m_visibleCount);
    return true;
}

bool KyInstancingMeshModifier::IsComplete(KyMesh*, const KySyncArgs&) {
    // Update work never shows up here, since SubmitTasks has done it by the time it returns.
    return !m_workflow.IsHeld();
}

bool KyInstancingMeshModifier::GetMaterialOption(const char* option, bool& value) const {
    // The comparison is case-sensitive, and value stays untouched for other options.
    if (option == nullptr || std::strcmp(option, "TRANSFORM_INSTANCED") != 0) return false;
    value = true;
    return true;
}

void KyInstancingMeshModifier::GetSelectiveUpdateFlags(bool& needsUpdate,
                                                       bool& needsTransformUpdate,
                                                       bool& isRigid) const {
    // Returns without touching the flags, so the caller's values stand; the base version would
    // overwrite them.
    if (m_bStaticBounds && !m_bUseInstanceNodes) return;
    needsUpdate = true;
    needsTransformUpdate = true;
    isRigid = false;
}

bool KyInstancingMeshModifier::AreRequirementsMet(KyMesh* mesh, uint32_t) const {
    if (mesh == nullptr || !mesh->GetInstanced()) return false;
    auto has = [mesh](const KyFixedString& semantic, uint8_t bits) {
        const KyBoundElement found = KyBoundElement::Find(mesh, semantic, 0);
        // One matching access bit is enough: with culling, a Transforms stream that has only
        // CPU_READ passes. Element 0 alone is looked up.
        return found && found.GetFormat() == E::F_FLOAT32_4 &&
               (found.stream->GetAccessMask() & bits) != 0;
    };
    if (m_bPerInstanceCulling)
        return has(KySemantic::Transforms(), S::CPU_READ | S::CPU_WRITE_MUTABLE) &&
               has(KySemantic::InstanceTransforms(), S::CPU_WRITE_VOLATILE | S::GPU_READ);
    return has(KySemantic::InstanceTransforms(), S::CPU_WRITE_MUTABLE | S::GPU_READ);
}

void KyInstancingMeshModifier::RetrieveRequirements(
    KyStreamRequirementCollection& collection) const {
    const uint32_t set = collection.AddSet();
    // The flag in the loop condition leaves the Transforms elements out without culling. A
    // transform is asked for as three elements of four floats each.
    for (uint32_t i = 0; i < 3 && m_bPerInstanceCulling; ++i)
        collection.AddRequirement(set, KySemantic::Transforms(), i, 2, 0, 3, 0x05, E::F_FLOAT32_4);
    for (uint32_t i = 0; i < 3; ++i)
        collection.AddRequirement(set, KySemantic::InstanceTransforms(), i, 0, 1, 1,
                                  m_bPerInstanceCulling ? 0x18 : 0x14, E::F_FLOAT32_4);
}

// ---- File record

void KyInstancingMeshModifier::LoadBinary(KyStream& stream) {
    // Reads in the order SaveBinary writes. The bound is in the record only with static bounds,
    // and the node list only with instance nodes. Links are read mesh first, then nodes, and
    // ResolveLinks takes them in that order.
    KyMeshModifier::LoadBinary(stream);
    stream.Read(m_bUseInstanceNodes);
    stream.Read(m_bPerInstanceCulling);
    stream.Read(m_bStaticBounds);
    stream.ReadLinkID();
    if (m_bStaticBounds) KyLoad(stream, m_kBound);
    m_loadedNodeCount = 0;
    if (m_bUseInstanceNodes) {
        m_loadedNodeCount = stream.ReadCount(4);
        for (uint32_t i = 0; i < m_loadedNodeCount; ++i) stream.ReadLinkID();
        // The records are rewritten from the loaded nodes at the next update.
        m_bDirty = true;
    }
}

void KyInstancingMeshModifier::ResolveLinks(KyStream& stream) {
    KyMeshModifier::ResolveLinks(stream);
    m_pkMesh = KyDynamicCast<KyMesh>(stream.ResolveLinkID());
    for (uint32_t i = 0; i < m_loadedNodeCount; ++i) {
        // Each link read has to be resolved, even if it yields no instance node, or later links
        // would be taken out of step. Such entries are skipped, so m_nodes can end up shorter than
        // the loaded count.
        auto* node = KyDynamicCast<KyMeshHWInstance>(stream.ResolveLinkID());
        if (node == nullptr) continue;
        node->IncRefCount();
        m_nodes.push_back(node);
        node->SetMasterMesh(m_pkMesh);
    }
    m_loadedNodeCount = 0;
}

void KyInstancingMeshModifier::FinishLinks(KyStream& stream) {
    KyMeshModifier::FinishLinks(stream);
    // The mesh holds its modifiers only once every object is linked. A mesh
    // that does not hold this modifier is not its: its streams stay as the
    // file has them (a drawn list made for it would not come back when its
    // save, which leaves the modifier out, is loaded).
    if (m_pkMesh != nullptr && m_pkMesh->FindModifier(this) < 0) m_pkMesh = nullptr;
    SetupInstanceStreams(m_pkMesh);
    // Repeated because the check above may have cleared the mesh that ResolveLinks gave the nodes.
    for (KyMeshHWInstance* node : m_nodes) node->SetMasterMesh(m_pkMesh);
    // Counts the nodes that were found, not the number in the file.
    if (m_bUseInstanceNodes && m_pkMesh != nullptr)
        KyInstancingUtilities::SetActiveInstanceCount(m_pkMesh,
                                                      static_cast<uint32_t>(m_nodes.size()));
}

bool KyInstancingMeshModifier::RegisterForSave(KyStream& stream) {
    if (!KyMeshModifier::RegisterForSave(stream)) return false;
    // Nodes are registered so that the links SaveBinary writes refer to saved objects. The mesh is
    // not registered here.
    for (KyMeshHWInstance* node : m_nodes) node->RegisterForSave(stream);
    return true;
}

void KyInstancingMeshModifier::SaveBinary(KyStream& stream) {
    KyMeshModifier::SaveBinary(stream);
    stream.Write(m_bUseInstanceNodes);
    stream.Write(m_bPerInstanceCulling);
    stream.Write(m_bStaticBounds);
    stream.SaveLinkID(m_pkMesh);
    if (m_bStaticBounds) KySave(stream, m_kBound);
    if (m_bUseInstanceNodes) {
        stream.Write(static_cast<uint32_t>(m_nodes.size()));
        for (KyMeshHWInstance* node : m_nodes) stream.SaveLinkID(node);
    }
}

// ---- Cloning, equality, debug strings

void KyInstancingMeshModifier::CopyMembers(KyInstancingMeshModifier* clone,
                                           KyCloneContext& context) {
    KyMeshModifier::CopyMembers(clone, context);
    // Mesh and nodes are left out on purpose of order: their clones may not exist yet, so
    // FixUpClone links them through the clone map.
    clone->m_bUseInstanceNodes = m_bUseInstanceNodes;
    clone->m_bPerInstanceCulling = m_bPerInstanceCulling;
    clone->m_bStaticBounds = m_bStaticBounds;
    clone->m_kBound = m_kBound;
}

void KyInstancingMeshModifier::FixUpClone(KyCloneContext& context) {
    KyMeshModifier::FixUpClone(context);
    KyObject* found = nullptr;
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = KyDynamicCast<KyInstancingMeshModifier>(found);
    if (clone == nullptr) return;
    KyObject* mesh = nullptr;
    // If the mesh was not cloned too, the clone is given no mesh and takes no nodes.
    if (m_pkMesh != nullptr && context.m_cloneMap.GetAt(m_pkMesh, mesh))
        clone->m_pkMesh = KyDynamicCast<KyMesh>(mesh);
    clone->SetupInstanceStreams(clone->m_pkMesh);
    if (!m_bUseInstanceNodes || clone->m_pkMesh == nullptr) return;
    // AddInstance refuses a node once the active count reaches capacity. A cloned mesh still
    // marked 8 of 8 would refuse them all, so the count starts again from 0.
    KyInstancingUtilities::SetActiveInstanceCount(clone->m_pkMesh, 0);
    m_bDirty = true;
    // Nodes without a clone in the process are skipped.
    for (KyMeshHWInstance* node : m_nodes) {
        KyObject* copy = nullptr;
        if (context.m_cloneMap.GetAt(node, copy))
            clone->AddInstance(KyDynamicCast<KyMeshHWInstance>(copy));
    }
}

bool KyInstancingMeshModifier::IsEqual(const KyObject* other) const {
    // Nodes are compared pairwise by position, so the same nodes in another order can compare
    // unequal. The mesh and the stored bound take no part.
    if (!KyMeshModifier::IsEqual(other)) return false;
    const auto* instancing = KyDynamicCast<KyInstancingMeshModifier>(other);
    if (instancing == nullptr || m_bUseInstanceNodes != instancing->m_bUseInstanceNodes ||
        m_bPerInstanceCulling != instancing->m_bPerInstanceCulling ||
        m_bStaticBounds != instancing->m_bStaticBounds ||
        m_nodes.size() != instancing->m_nodes.size())
        return false;
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (!m_nodes[i]->IsEqual(instancing->m_nodes[i])) return false;
    return true;
}

void KyInstancingMeshModifier::GetDebugStrings(KyDebugStringArray& strings) const {
    KyMeshModifier::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader("KyInstancingMeshModifier"));
    char text[64];
    auto line = [&](const char* format, int32_t value) {
        // snprintf cuts text at 63 characters, so a longer label is shortened, not written past
        // the buffer.
        snprintf(text, sizeof(text), format, value);
        strings.Add(KyGetDebugStringHeader(text));
    };
    line("Use Instance Nodes = %d", m_bUseInstanceNodes);
    line("Per Instance Culling = %d", m_bPerInstanceCulling);
    line("Static Bounds = %d", m_bStaticBounds);
    line("Max Instances = %d",
         static_cast<int32_t>(KyInstancingUtilities::GetInstanceCapacity(m_pkMesh)));
    line("Active Instances = %d",
         static_cast<int32_t>(KyInstancingUtilities::GetActiveInstanceCount(m_pkMesh)));
    if (!m_bUseInstanceNodes) return;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        snprintf(text, sizeof(text), "Instance node[%d]", static_cast<int32_t>(i));
        strings.Add(KyGetDebugStringPointer(text, m_nodes[i]));
    }
}
