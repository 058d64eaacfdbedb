// The switch node.
#include "engine/main/scene/nodes/KySwitchNode.h"

#include "engine/main/stream/KyStream.h"

// Narrows a node's culling to the child its index names. SetIndex stores a value unchecked, so
// drawing and validation both go through GetActiveChild, which finds the child at the time of use.
// The detach methods remove first and validate afterwards.
KY_IMPLEMENT_RTTI(KySwitchNode, KyNode)
KY_IMPLEMENT_CLONING(KySwitchNode)

KySwitchNode::KySwitchNode() = default;

KyAVObject* KySwitchNode::GetActiveChild() const {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    return m_iIndex >= 0 ? GetAt(static_cast<uint32_t>(m_iIndex)) : nullptr;
}

void KySwitchNode::ValidateIndex() {
    // Once reset, the index stays -1 until it is set again, even if the slot is refilled.
    if (GetActiveChild() == nullptr) m_iIndex = -1;
}

KyPointer<KyAVObject> KySwitchNode::DetachChild(KyAVObject* child) {
    KyPointer<KyAVObject> detached = KyNode::DetachChild(child);
    // Must follow the removal: before it, the child would still be found and the index kept.
    ValidateIndex();
    return detached;
}

KyPointer<KyAVObject> KySwitchNode::DetachChildAt(uint32_t index) {
    KyPointer<KyAVObject> detached = KyNode::DetachChildAt(index);
    ValidateIndex();
    return detached;
}

void KySwitchNode::OnVisible(KyCullingProcess& culler) {
    if (KyAVObject* child = GetActiveChild()) child->Cull(culler);
}

void KySwitchNode::CopyMembers(KySwitchNode* clone, KyCloneContext& context) {
    KyNode::CopyMembers(clone, context);
    clone->m_uSwitchFlags = m_uSwitchFlags;
    clone->m_iIndex = m_iIndex;
}

void KySwitchNode::LoadBinary(KyStream& stream) {
    KyNode::LoadBinary(stream);
    // Flags (16 bits), then index (32 bits): the order SaveBinary writes.
    stream.Read(m_uSwitchFlags);
    stream.Read(m_iIndex);
}

void KySwitchNode::SaveBinary(KyStream& stream) {
    KyNode::SaveBinary(stream);
    stream.Write(m_uSwitchFlags);
    stream.Write(m_iIndex);
}

bool KySwitchNode::IsEqual(const KyObject* other) const {
    // Switch flags take no part in the comparison.
    return KyNode::IsEqual(other) && static_cast<const KySwitchNode*>(other)->m_iIndex == m_iIndex;
}

void KySwitchNode::GetDebugStrings(KyDebugStringArray& strings) const {
    KyNode::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySwitchNode::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringInt("m_iIndex", m_iIndex));
}
