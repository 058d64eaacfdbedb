// KyInstancingMeshModifier: keeps the per-instance transforms of a
// hardware-instanced mesh current and, with per-instance culling, gathers
// the instances whose bound meets the camera's frustum into the rendered
// stream before they are drawn. With instance nodes (KyMeshHWInstance) it
// writes their world transforms and scales into the instance stream when
// one changed; unless the bound is static it keeps the mesh's world bound
// around every instance. Answers "TRANSFORM_INSTANCED" with true.
//
// Work: SyncUpdate rewrites transforms and bound (nothing submitted); at
// SyncVisible the culling task is submitted; it completes at SyncRender,
// which sets the rendered instance count.
//
// Threads: the scene's thread; the culling task runs on the workers, its
// blocks meeting only in the visible count.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/main/math/KyMath.h"
#include "engine/mesh/kernels/KyInstanceCullingKernel.h"
#include "engine/mesh/mesh/KyMeshModifier.h"
#include "engine/mesh/modifiers/KyModifierSupport.h"
#include "engine/sluiceway/KySluicewayStream.h"

class KyMeshHWInstance;
class KySluicewayTask;

class KyInstancingMeshModifier : public KyMeshModifier {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyInstancingMeshModifier)
public:
    // Instances a culling block tests; several blocks run at once.
    static constexpr int32_t kCullingBlockSize = 64;

    KyInstancingMeshModifier();
    ~KyInstancingMeshModifier() override;

    // Appends the node (counted) unless there is no mesh or the active
    // instances fill the capacity; the node's master becomes the mesh.
    void AddInstance(KyMeshHWInstance* node);
    void RemoveInstance(KyMeshHWInstance* node);
    uint32_t GetInstanceNodeCount() const { return static_cast<uint32_t>(m_nodes.size()); }
    KyMeshHWInstance* GetInstanceNode(uint32_t index) const {
        return index < m_nodes.size() ? m_nodes[index] : nullptr;
    }
    // The mesh's two instance references from its streams (with culling,
    // the drawn list is made when the mesh has none).
    void SetupInstanceStreams(KyMesh* mesh);
    // With nodes and dirty: their transforms into the instance stream (and
    // the world bound around them when asked). A refused write lock leaves
    // dirty set, so the next SyncUpdate tries again.
    void UpdateTransformsFromNodes(KyMesh* mesh, bool computeBound);
    void MarkTransformsChanged() { m_bDirty = true; }
    // Without instance nodes the records are written by their owner: each
    // instance's scale is the length of its record's rows.
    void UpdateScalesFromRecords(KyMesh* mesh);
    bool IsDirty() const { return m_bDirty; }

    KyMesh* GetMesh() const { return m_pkMesh; }
    bool GetUseInstanceNodes() const { return m_bUseInstanceNodes; }
    bool GetPerInstanceCulling() const { return m_bPerInstanceCulling; }
    void SetPerInstanceCulling(bool on) { m_bPerInstanceCulling = on; }
    bool GetStaticBounds() const { return m_bStaticBounds; }
    void SetStaticBounds(bool on) { m_bStaticBounds = on; }
    const KyBound& GetBound() const { return m_kBound; }
    void SetBound(const KyBound& bound) { m_kBound = bound; }

    // ---- Modifier.
    bool Attach(KyMesh* mesh) override;
    bool Detach(KyMesh* mesh) override;
    bool SubmitTasks(KyMesh* mesh, const KySyncArgs& args,
                     KySluicewayWorkflowManager* manager) override;
    bool CompleteTasks(KyMesh* mesh, const KySyncArgs& args) override;
    bool IsComplete(KyMesh* mesh, const KySyncArgs& args) override;
    bool GetMaterialOption(const char* option, bool& value) const override;
    bool AreRequirementsMet(KyMesh* mesh, uint32_t platform) const override;
    void RetrieveRequirements(KyStreamRequirementCollection& collection) const override;
    void GetSelectiveUpdateFlags(bool& needsUpdate, bool& needsTransformUpdate,
                                 bool& isRigid) const override;
    using KyMeshModifier::AreRequirementsMet;

    // ---- Object.
    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void FinishLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;
    void FixUpClone(KyCloneContext& context) override;

private:
    void ReleaseCulling();

    KyMesh* m_pkMesh = nullptr;  // not counted: the mesh holds this modifier
    std::vector<KyMeshHWInstance*, tov::StdAllocator<KyMeshHWInstance*>> m_nodes;  // each counted
    KyInstanceCullingKernel* m_pkKernel = nullptr;                                 // owned
    KySluicewayTask* m_pkTask = nullptr;
    KyHeldWorkflow m_workflow;
    KySluicewayStream m_allInstances{nullptr, 16, 0};
    KySluicewayStream m_scaleStream{nullptr, 16, 0};
    KySluicewayStream m_renderedInstances{nullptr, 16, 0};
    KySluicewayStream m_scratchStream{nullptr, 16, 0};
    KySluicewayStream m_boundStream{nullptr, 16, 1, true};
    KySluicewayStream m_planeStream{nullptr, 16, 6, true};
    KySluicewayStream m_visibleCountStream{nullptr, 4, 1, true};
    std::vector<uint8_t, tov::StdAllocator<uint8_t>> m_scratch;  // the blocks' visible transforms
    std::vector<float, tov::StdAllocator<float>>
        m_scales;  // one per instance slot, 1.0 until written
    uint32_t m_scratchCapacity = 0;
    uint32_t m_visibleCount = 0;  // written by the culling blocks while the task runs
    KyPlane m_planes[6];
    KyBound m_kBound;
    uint32_t m_loadedNodeCount = 0;  // node links a file record holds
    bool m_bUseInstanceNodes = false;
    bool m_bDirty = true;
    bool m_bPerInstanceCulling = false;
    bool m_bStaticBounds = false;
};
