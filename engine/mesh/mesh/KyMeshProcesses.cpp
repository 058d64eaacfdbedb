// Update and culling processes of mesh work.
#include "engine/mesh/mesh/KyMeshProcesses.h"

#include "engine/mesh/mesh/KySync.h"
#include "engine/sluiceway/KySluicewayWorkflowManager.h"

namespace {

// Both kinds of process hold a counted reference to their manager.
void HoldManager(KySluicewayWorkflowManager*& held, KySluicewayWorkflowManager* manager) {
    // The new reference is taken before the old one is dropped, so setting the manager already
    // held cannot destroy it on the way.
    if (manager != nullptr) manager->IncRefCount();
    if (held != nullptr) held->DecRefCount();
    held = manager;
}

// Gives null when the allocation fails; HoldManager accepts that, and SubmitMeshGroups then
// returns false.
KySluicewayWorkflowManager* ManagerOrNew(KySluicewayWorkflowManager* manager) {
    return manager != nullptr ? manager : new (std::nothrow) KySluicewayWorkflowManager();
}

// Every group of mesh work: each key with bit 15 set, which the complete
// points (0x8000 and above) give every group.
bool SubmitMeshGroups(KySluicewayWorkflowManager* manager, uint16_t point) {
    // SYNC_ANY serves here as the bit mask 0x8000. A key such as 0x80308040 (visible to render)
    // has that bit set in its low half, so it is included.
    return manager != nullptr && manager->SubmitAll(point, KySync::SYNC_ANY);
}

}  // namespace

KyMeshUpdateProcess::KyMeshUpdateProcess(KySluicewayWorkflowManager* manager) {
    SetWorkflowManager(ManagerOrNew(manager));
}

KyMeshUpdateProcess::~KyMeshUpdateProcess() {
    SetWorkflowManager(nullptr);
}

// The member is not declared in this class but inherited, unlike the culling process, which has
// its own.
void KyMeshUpdateProcess::SetWorkflowManager(KySluicewayWorkflowManager* manager) {
    HoldManager(m_pkWorkflowManager, manager);
}

bool KyMeshUpdateProcess::SubmitMeshWork() {
    return SubmitMeshGroups(m_pkWorkflowManager, KySync::SYNC_ANY);
}

void KyMeshUpdateProcess::PostUpdate(KyAVObject*) {
    SubmitMeshWork();
}

const KyRTTI KyMeshCullingProcess::ms_RTTI("KyMeshCullingProcess", &KyFrustumCullingProcess::ms_RTTI);

KyMeshCullingProcess::KyMeshCullingProcess(KyVisibleArray* visible, KySluicewayWorkflowManager* manager)
    : KyFrustumCullingProcess(visible) {
    SetWorkflowManager(ManagerOrNew(manager));
}

KyMeshCullingProcess::~KyMeshCullingProcess() {
    SetWorkflowManager(nullptr);
}

KyCullingProcess* KyMeshCullingProcess::Create() {
    return new (std::nothrow) KyMeshCullingProcess();
}

void KyMeshCullingProcess::SetWorkflowManager(KySluicewayWorkflowManager* manager) {
    HoldManager(m_pkWorkflowManager, manager);
}

// Runs once the cull is over, so the work of all visible meshes goes out together. Until then,
// tasks added by SubmitTasks only wait in the manager.
void KyMeshCullingProcess::PostCull() {
    SubmitMeshGroups(m_pkWorkflowManager, KySync::SYNC_VISIBLE);
}
