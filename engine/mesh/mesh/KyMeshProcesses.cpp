// Update processes of mesh work.
#include "engine/mesh/mesh/KyMeshProcesses.h"

#include "engine/mesh/mesh/KySync.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

KyMeshUpdateProcess::KyMeshUpdateProcess(KySluicewayWorkflowManager* manager) {
    SetWorkflowManager(manager != nullptr ? manager : new (std::nothrow) KySluicewayWorkflowManager());
}

KyMeshUpdateProcess::~KyMeshUpdateProcess() {
    SetWorkflowManager(nullptr);
}

void KyMeshUpdateProcess::SetWorkflowManager(KySluicewayWorkflowManager* manager) {
    if (manager != nullptr) manager->IncRefCount();
    if (m_pkWorkflowManager != nullptr) m_pkWorkflowManager->DecRefCount();
    m_pkWorkflowManager = manager;
}

bool KyMeshUpdateProcess::SubmitMeshWork() {
    return m_pkWorkflowManager != nullptr && m_pkWorkflowManager->SubmitAll(KySync::SYNC_ANY, KySync::SYNC_ANY);
}

void KyMeshUpdateProcess::PostUpdate(KyAVObject*) {
    SubmitMeshWork();
}
