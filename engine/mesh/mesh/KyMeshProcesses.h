// The processes that carry a workflow manager for mesh modifier work.
// KyMeshUpdateProcess submits every group of mesh work after each object it
// updates; KyBatchedUpdateProcess leaves it queued until its owner calls
// SubmitBatchedTasks, once per frame; KyMeshCullingProcess culls as the
// plain frustum walk does, lets the visible meshes add their SyncVisible
// work, and submits it once the whole cull is done.
//
// Threads: the scene's thread.
#pragma once

#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyAVObject.h"

class KySluicewayWorkflowManager;

class KyMeshUpdateProcess : public KyUpdateProcess {
public:
    // Without a manager, one of 64 tasks per workflow, priority 1 and three
    // buckets is made. The process holds a reference to its manager.
    explicit KyMeshUpdateProcess(KySluicewayWorkflowManager* manager = nullptr);
    ~KyMeshUpdateProcess() override;

    void PostUpdate(KyAVObject* object) override;
    KySluicewayWorkflowManager* GetWorkflowManager() const { return m_pkWorkflowManager; }
    void SetWorkflowManager(KySluicewayWorkflowManager* manager);
    // Submits every group of mesh work (keys with bit 15 set); true when any
    // group had work.
    bool SubmitMeshWork();
};

class KyBatchedUpdateProcess : public KyMeshUpdateProcess {
public:
    explicit KyBatchedUpdateProcess(KySluicewayWorkflowManager* manager = nullptr)
        : KyMeshUpdateProcess(manager) {}
    // Work stays queued.
    void PostUpdate(KyAVObject*) override {}
    bool SubmitBatchedTasks() { return SubmitMeshWork(); }
};

class KyMeshCullingProcess : public KyFrustumCullingProcess {
public:
    static const KyRTTI ms_RTTI;
    // Without a manager, one as KyMeshUpdateProcess makes. The process holds
    // a reference to its manager.
    explicit KyMeshCullingProcess(KyVisibleArray* visible = nullptr, KySluicewayWorkflowManager* manager = nullptr);
    ~KyMeshCullingProcess() override;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    // A process with no visible array of its own and its own manager; the
    // creator the library installs for the shadow manager.
    static KyCullingProcess* Create();

    // Submits every group of mesh work the cull added.
    void PostCull() override;

    KySluicewayWorkflowManager* GetWorkflowManager() const { return m_pkWorkflowManager; }
    void SetWorkflowManager(KySluicewayWorkflowManager* manager);
    // Whether visible meshes submit their SyncVisible work (on at start).
    bool GetSubmitModifiers() const { return m_bSubmitModifiers; }
    void SetSubmitModifiers(bool submit) { m_bSubmitModifiers = submit; }

private:
    KySluicewayWorkflowManager* m_pkWorkflowManager = nullptr;
    bool m_bSubmitModifiers = true;
};
