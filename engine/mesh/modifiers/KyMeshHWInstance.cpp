// Instance objects: their master mesh, the flag that keeps them from being
// drawn themselves, and the marking of the modifier when they move.
#include "engine/mesh/modifiers/KyMeshHWInstance.h"

#include "engine/main/stream/KyStream.h"
#include "engine/mesh/mesh/KyMesh.h"
#include "engine/mesh/modifiers/KyInstancingMeshModifier.h"
#include "engine/mesh/modifiers/KyInstancingUtilities.h"

// Ties a scene object to the mesh that draws it through two uncounted pointers, the master mesh
// and its modifier, which SetMasterMesh, link resolving and clone fix-up set together. The three
// update passes run the base class first and mark the modifier afterwards, so the mark follows the
// new world transform. The destructor leaves the master mesh before it lets the instance node be
// drawn again.
KY_IMPLEMENT_RTTI(KyMeshHWInstance, KyAVObject)
KY_IMPLEMENT_CLONING(KyMeshHWInstance)

KyMeshHWInstance::KyMeshHWInstance() {
    SetAppCulled(true);
}

KyMeshHWInstance::KyMeshHWInstance(KyMesh* mesh, KyAVObject* instanceNode)
    : m_pkOwnerMesh(mesh), m_spInstanceNode(instanceNode) {
    SetAppCulled(true);
}

KyMeshHWInstance::~KyMeshHWInstance() {
    // Must come while the master pointer is still set; an instance that never got a master has
    // nothing to leave.
    if (m_pkMasterMesh != nullptr) KyInstancingUtilities::RemoveInstance(m_pkMasterMesh, this);
    m_pkMasterMesh = nullptr;
    m_pkOwnerMesh = nullptr;
    // The node this instance stood for is drawn by itself again.
    if (m_spInstanceNode) m_spInstanceNode->SetAppCulled(false);
}

// Sets the pointers only: the object is not added to the mesh's instances here. The modifier is
// looked up once, so one attached to the mesh later is not seen until this is called again.
void KyMeshHWInstance::SetMasterMesh(KyMesh* mesh) {
    m_pkMasterMesh = mesh;
    m_pkModifier =
        mesh != nullptr ? mesh->GetModifierByType(&KyInstancingMeshModifier::ms_RTTI) : nullptr;
}

void KyMeshHWInstance::MarkTransformsChanged() {
    if (m_pkModifier != nullptr)
        static_cast<KyInstancingMeshModifier*>(m_pkModifier)->MarkTransformsChanged();
}

void KyMeshHWInstance::UpdateDownward(KyUpdateProcess& process) {
    KyAVObject::UpdateDownward(process);
    MarkTransformsChanged();
}

void KyMeshHWInstance::UpdateSelectedDownward(KyUpdateProcess& process) {
    KyAVObject::UpdateSelectedDownward(process);
    MarkTransformsChanged();
}

void KyMeshHWInstance::UpdateRigidDownwardPass(KyUpdateProcess& process) {
    KyAVObject::UpdateRigidDownwardPass(process);
    MarkTransformsChanged();
}

void KyMeshHWInstance::UpdateWorldBound() {
    // Without a master mesh the bound keeps its last value.
    if (m_pkMasterMesh != nullptr) m_kWorldBound.Update(m_pkMasterMesh->GetModelBound(), m_kWorld);
}

void KyMeshHWInstance::LoadBinary(KyStream& stream) {
    KyAVObject::LoadBinary(stream);
    // The two IDs are the mesh and then the modifier, as SaveBinary writes them; ResolveLinks has
    // to ask for them in the same order.
    stream.ReadLinkID();
    stream.ReadLinkID();
}

void KyMeshHWInstance::ResolveLinks(KyStream& stream) {
    KyAVObject::ResolveLinks(stream);
    m_pkMasterMesh = KyDynamicCast<KyMesh>(stream.ResolveLinkID());
    m_pkModifier = KyDynamicCast<KyMeshModifier>(stream.ResolveLinkID());
}

void KyMeshHWInstance::SaveBinary(KyStream& stream) {
    KyAVObject::SaveBinary(stream);
    stream.SaveLinkID(m_pkMasterMesh);
    stream.SaveLinkID(m_pkModifier);
}

void KyMeshHWInstance::CopyMembers(KyMeshHWInstance* clone, KyCloneContext& context) {
    KyAVObject::CopyMembers(clone, context);
}

void KyMeshHWInstance::FixUpClone(KyCloneContext& context) {
    KyAVObject::FixUpClone(context);
    KyObject* found = nullptr;
    // No entry in the map means this object was not cloned, so there is nothing to fix.
    if (!context.m_cloneMap.GetAt(this, found)) return;
    auto* clone = KyDynamicCast<KyMeshHWInstance>(found);
    if (clone == nullptr) return;
    // A master or modifier that was not cloned with it leaves the clone
    // outside any mesh.
    KyObject* mesh = nullptr;
    KyObject* modifier = nullptr;
    clone->m_pkMasterMesh =
        m_pkMasterMesh != nullptr && context.m_cloneMap.GetAt(m_pkMasterMesh, mesh)
            ? KyDynamicCast<KyMesh>(mesh)
            : nullptr;
    clone->m_pkModifier =
        m_pkModifier != nullptr && context.m_cloneMap.GetAt(m_pkModifier, modifier)
            ? KyDynamicCast<KyMeshModifier>(modifier)
            : nullptr;
}
