// The level-of-detail node.
#include "engine/main/scene/nodes/KyLODNode.h"

#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/stream/KyStream.h"

// Chooses a child during culling and leaves the drawing to KySwitchNode. OnVisible turns the
// data's level into a child index and stores it in the inherited m_iIndex, which the switch's own
// OnVisible then reads. The index therefore outlasts the cull and is saved and copied with the
// switch. The LOD data depends on UpdateWorldData having run first, since its world values are
// refreshed there.
KY_IMPLEMENT_RTTI(KyLODNode, KySwitchNode)
KY_IMPLEMENT_CLONING(KyLODNode)

KyLODNode::KyLODNode() {
    // Replaces the switch's default of -1, so a node without LOD data starts on its first child.
    m_iIndex = 0;
}

KyLODNode::~KyLODNode() = default;

void KyLODNode::UpdateWorldData() {
    KySwitchNode::UpdateWorldData();
    // After the base update, because the data works from this node's updated world values.
    if (m_spLODData) m_spLODData->UpdateWorldData(this);
}

void KyLODNode::OnVisible(KyCullingProcess& culler) {
    if (m_bLODActive && m_spLODData)
        m_iIndex = m_spLODData->GetLODIndex(m_spLODData->GetLODLevel(culler.GetDecisionCamera(), this));
    // An empty slot falls back to the nearest lower child.
    while (m_iIndex >= 0 && GetAt(static_cast<uint32_t>(m_iIndex)) == nullptr) --m_iIndex;
    // With children only in slots 0 and 1, index 3 has dropped to 1 here; at -1 the switch draws
    // nothing.
    KySwitchNode::OnVisible(culler);
}

void KyLODNode::CopyMembers(KyLODNode* clone, KyCloneContext& context) {
    KySwitchNode::CopyMembers(clone, context);
    clone->m_bLODActive = m_bLODActive;
    // The clone gets its own data, so new ranges set on one node do not reach the other.
    if (m_spLODData) clone->m_spLODData = m_spLODData->Duplicate();
}

void KyLODNode::LoadBinary(KyStream& stream) {
    KySwitchNode::LoadBinary(stream);
    stream.ReadLinkID();
}

void KyLODNode::ResolveLinks(KyStream& stream) {
    KySwitchNode::ResolveLinks(stream);
    // The base takes its link IDs first, in the order LoadBinary read them.
    m_spLODData = KyDynamicCast<KyLODData>(stream.ResolveLinkID());
}

bool KyLODNode::RegisterForSave(KyStream& stream) {
    if (!KySwitchNode::RegisterForSave(stream)) return false;
    if (m_spLODData) m_spLODData->RegisterForSave(stream);
    return true;
}

void KyLODNode::SaveBinary(KyStream& stream) {
    KySwitchNode::SaveBinary(stream);
    stream.SaveLinkID(m_spLODData);
}

bool KyLODNode::IsEqual(const KyObject* other) const {
    if (!KySwitchNode::IsEqual(other)) return false;
    const auto* node = static_cast<const KyLODNode*>(other);
    // Two nodes without data match; one with and one without do not.
    if (!m_spLODData || !node->m_spLODData) return !m_spLODData && !node->m_spLODData;
    // Data of different classes are not compared.
    if (m_spLODData->GetRTTI() != node->m_spLODData->GetRTTI()) return true;
    return m_spLODData->IsEqual(node->m_spLODData);
}

void KyLODNode::GetDebugStrings(KyDebugStringArray& strings) const {
    KySwitchNode::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyLODNode::ms_RTTI.GetName()));
    if (m_spLODData) m_spLODData->GetDebugStrings(strings);
    else strings.Add(KyGetDebugStringFormatted(16, "NULL LOD Data"));
}
