// The update processes that carry a workflow manager for mesh modifier
// work. KyMeshUpdateProcess submits every group of mesh work after each
// object it updates; KyBatchedUpdateProcess leaves it queued until its
// owner calls SubmitBatchedTasks, once per frame.
//
// Threads: the scene's thread.
#pragma once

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
