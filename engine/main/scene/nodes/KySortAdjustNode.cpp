// The sort-adjust node.
#include "engine/main/scene/nodes/KySortAdjustNode.h"

#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/scene/KyRenderObject.h"
#include "engine/main/stream/KyFileVersions.h"
#include "engine/main/stream/KyStream.h"

// Marks render objects by their position in the visible set: OnVisible notes the set's size, lets
// KyNode cull the children, then flags whatever was added behind that mark. The mode is the node's
// only own state, and it travels through cloning and the stream.
KY_IMPLEMENT_RTTI(KySortAdjustNode, KyNode)
KY_IMPLEMENT_CLONING(KySortAdjustNode)

namespace {

// Files up to this version also name an accumulator, which is dropped.
constexpr uint32_t kLastVersionWithAccumulator = KyMakeVersion(20, 0, 0, 3);

}  // namespace

void KySortAdjustNode::OnVisible(KyCullingProcess& culler) {
    KyVisibleArray* visible = culler.GetVisibleSet();
    // With 5 objects before the children are culled and 8 after, entries 5, 6 and 7 are this
    // node's.
    const uint32_t first = visible != nullptr ? visible->GetCount() : 0;
    KyNode::OnVisible(culler);
    // The children are culled even without a visible set; only the marking is skipped.
    if (visible == nullptr) return;
    // A nested sort-adjust node has marked its objects by now, so the outer node's mode is the one
    // they keep.
    for (uint32_t i = first; i < visible->GetCount(); ++i)
        visible->GetAt(i)->SetFlag(KyAVObject::kNoDepthSort, m_eSortingMode == kSortingOff);
}

void KySortAdjustNode::CopyMembers(KySortAdjustNode* clone, KyCloneContext& context) {
    KyNode::CopyMembers(clone, context);
    clone->m_eSortingMode = m_eSortingMode;
}

void KySortAdjustNode::LoadBinary(KyStream& stream) {
    KyNode::LoadBinary(stream);
    uint32_t mode = 0;
    stream.Read(mode);
    // A stored 7, say, loads as kSortingInherit, so the enum holds only its declared values.
    m_eSortingMode = mode == kSortingOff ? kSortingOff : kSortingInherit;
    // The ID must still be consumed, or the reads that follow would start at the wrong place.
    if (stream.GetFileVersion() <= kLastVersionWithAccumulator) stream.ReadLinkID();
}

void KySortAdjustNode::ResolveLinks(KyStream& stream) {
    KyNode::ResolveLinks(stream);
    // Takes the ID read above under the same version test, keeping later links in step.
    if (stream.GetFileVersion() <= kLastVersionWithAccumulator) stream.ResolveLinkID();
}

void KySortAdjustNode::SaveBinary(KyStream& stream) {
    KyNode::SaveBinary(stream);
    stream.Write(static_cast<uint32_t>(m_eSortingMode));
}

bool KySortAdjustNode::IsEqual(const KyObject* other) const {
    return KyNode::IsEqual(other) && static_cast<const KySortAdjustNode*>(other)->m_eSortingMode == m_eSortingMode;
}

void KySortAdjustNode::GetDebugStrings(KyDebugStringArray& strings) const {
    KyNode::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KySortAdjustNode::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringUInt("m_eSortingMode", m_eSortingMode));
}
