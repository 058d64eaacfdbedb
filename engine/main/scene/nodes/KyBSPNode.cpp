// The BSP node.
#include "engine/main/scene/nodes/KyBSPNode.h"

#include <cstring>

#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/stream/KyStream.h"

// Keeps a plane in model space, carries it into world space at each world update, and uses it
// during culling to choose which of two children goes first. UpdateWorldData must run before
// WhichSide or OnVisible, as both rely on the world plane. Only the model plane is saved, loaded
// and compared, because the world plane is derived from it.
KY_IMPLEMENT_RTTI(KyBSPNode, KyNode)
KY_IMPLEMENT_CLONING(KyBSPNode)

namespace {

char* PlaneLine(const char* label, const KyPlane& plane) {
    return KyGetDebugStringFormatted(static_cast<uint32_t>(std::strlen(label)) + 120, "%s = (%g,%g,%g), %g", label,
                                     double{plane.normal.x}, double{plane.normal.y}, double{plane.normal.z},
                                     double{plane.constant});
}

}  // namespace

KyBSPNode::KyBSPNode() : KyNode(2) {}

int32_t KyBSPNode::WhichSide(const KyPoint3& point) const {
    // This is the signed distance for a unit normal: normal (0,0,1) with constant 5 and a point at
    // z = 3 give -2, hence side 2.
    const float side = KyDot(m_kWorldPlane.normal, point) - m_kWorldPlane.constant;
    return side < 0.0f ? 2 : side > 0.0f ? 1 : 0;
}

void KyBSPNode::UpdateWorldData() {
    KyNode::UpdateWorldData();
    m_kWorldPlane.normal = m_kWorld.rotate * m_kModelPlane.normal;
    // Uses the normal already turned above. Constant 2, scale 3 and a translation of 10 along the
    // normal give 2 * 3 + 10 = 16.
    m_kWorldPlane.constant = m_kModelPlane.constant * m_kWorld.scale + KyDot(m_kWorld.translate, m_kWorldPlane.normal);
}

void KyBSPNode::OnVisible(KyCullingProcess& culler) {
    const KyCamera* camera = culler.GetCamera();
    int32_t side = 0;
    if (camera != nullptr) {
        side = WhichSide(camera->GetWorldLocation());
        if (side == 0) side = WhichSide(camera->GetWorldDirection());
    }
    const uint32_t first = side == 2 ? 1 : 0;
    // Side 2 gives the order 1, 0; an empty slot is skipped.
    for (uint32_t child : {first, 1 - first})
        if (KyAVObject* object = GetAt(child)) object->Cull(culler);
}

void KyBSPNode::CopyMembers(KyBSPNode* clone, KyCloneContext& context) {
    KyNode::CopyMembers(clone, context);
    clone->m_kModelPlane = m_kModelPlane;
    clone->m_kWorldPlane = m_kWorldPlane;
}

void KyBSPNode::LoadBinary(KyStream& stream) {
    KyNode::LoadBinary(stream);
    KyLoad(stream, m_kModelPlane);
}

void KyBSPNode::SaveBinary(KyStream& stream) {
    KyNode::SaveBinary(stream);
    KySave(stream, m_kModelPlane);
}

bool KyBSPNode::IsEqual(const KyObject* other) const {
    return KyNode::IsEqual(other) && static_cast<const KyBSPNode*>(other)->m_kModelPlane == m_kModelPlane;
}

void KyBSPNode::GetDebugStrings(KyDebugStringArray& strings) const {
    KyNode::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBSPNode::ms_RTTI.GetName()));
    strings.Add(PlaneLine("m_kModelPlane", m_kModelPlane));
    strings.Add(PlaneLine("m_kWorldPlane", m_kWorldPlane));
}
