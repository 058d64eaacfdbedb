// The billboard node: orientation towards the camera.
#include "engine/main/scene/nodes/KyBillboardNode.h"

#include <cmath>

#include "engine/main/properties/KyPropertyFields.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/processors/KyCullingProcess.h"
#include "engine/main/stream/KyStream.h"

// Turns a node and its subtree to face the camera during culling, just before the children are
// culled. RotateToCamera rebuilds the unturned world transform, expresses the camera's axes in the
// node's own space, builds a face rotation for the current mode and then refreshes the
// descendants. The update passes run earlier and know no camera, so they widen the world bound to
// cover whatever turn culling may apply later.
KY_IMPLEMENT_RTTI(KyBillboardNode, KyNode)
KY_IMPLEMENT_CLONING(KyBillboardNode)

namespace {

// Indexed by the FaceMode value, so the order must follow the enum.
const char* const kModeNames[] = {"ALWAYS_FACE_CAMERA", "ROTATE_ABOUT_UP", "RIGID_FACE_CAMERA",
                                  "ALWAYS_FACE_CENTER", "RIGID_FACE_CENTER"};

KyPoint3 Column(const KyMatrix3& m, int column) {
    return {m.m[0][column], m.m[1][column], m.m[2][column]};
}

KyPoint3 Scale(const KyPoint3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

KyPoint3 Cross(const KyPoint3& a, const KyPoint3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Rodrigues: v turned by `angle` about the unit axis.
KyPoint3 Rotate(const KyPoint3& v, const KyPoint3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // A quarter turn of (1,0,0) about (0,0,1) has c = 0 and s = 1, which leaves the cross product
    // (0,1,0).
    return KyAdd(KyAdd(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, KyDot(axis, v) * (1.0f - c)));
}

// Every descendant's world transform again, under its parent's new one.
void UpdateWorldDataBelow(KyNode& node) {
    for (uint32_t i = 0; i < node.GetArrayCount(); ++i) {
        KyAVObject* child = node.GetAt(i);
        if (child == nullptr) continue;
        // The child comes before its own children, because their world transforms build on the one
        // computed here.
        child->UpdateWorldData();
        if (auto* group = KyDynamicCast<KyNode>(child)) UpdateWorldDataBelow(*group);
    }
}

}  // namespace

// Each call starts from the unturned transform, so turns from earlier frames do not add up.
void KyBillboardNode::RotateToCamera(const KyCamera& camera) {
    // The unturned world transform, from the parent's and the local one.
    KyAVObject::UpdateWorldData();
    const KyMatrix3 rotation = m_kWorld.rotate;
    const KyPoint3& position = m_kWorld.translate;
    const float scale = m_kWorld.scale;
    const KyPoint3 eye = camera.GetWorldLocation();
    const KyMatrix3& cameraRotation = camera.GetWorldTransform().rotate;
    // Column 0 is the direction the camera looks in, so its negative points back towards the
    // viewer. Right, up and look then form a right-handed frame that matches the model's X, Y and
    // Z.
    KyPoint3 look = Scale(Column(cameraRotation, 0), -1.0f);
    KyPoint3 up = Column(cameraRotation, 1);
    KyPoint3 right = Column(cameraRotation, 2);

    const FaceMode mode = GetMode();
    bool tooClose = false;
    if (mode == kAlwaysFaceCenter || mode == kRigidFaceCenter) {
        const KyPoint3 toEye = KySubtract(eye, position);
        const float lengthSquared = KyDot(toEye, toEye);
        // The limit is on the squared length, so it stands for a distance of about 0.03. Nearer
        // than that, the direction to the eye is not usable and the node stays unturned.
        if (lengthSquared >= 0.001f) {
            const KyPoint3 center = Scale(toEye, 1.0f / std::sqrt(lengthSquared));
            const float cosine = KyDot(look, center);
            // When the two directions already agree, their cross product is close to zero and
            // gives no reliable axis.
            if (cosine < 0.999999f) {
                KyPoint3 axis = Cross(look, center);
                const float axisLength = std::sqrt(KyDot(axis, axis));
                if (axisLength > 0.0f) {
                    axis = Scale(axis, 1.0f / axisLength);
                    // Rounding could push the cosine below -1, where acos gives no number; the
                    // test above already limits the upper end.
                    const float angle = std::acos(std::fmax(-1.0f, cosine));
                    look = Rotate(look, axis, angle);
                    up = Rotate(up, axis, angle);
                    right = Rotate(right, axis, angle);
                }
            }
        } else {
            tooClose = true;
        }
    }

    // The camera's axes in the node's own space.
    const KyMatrix3 inverse = rotation.Transpose();
    const KyPoint3 lookModel = inverse * look;
    const KyPoint3 upModel = inverse * up;
    const KyPoint3 rightModel = inverse * right;

    KyMatrix3 face;
    face.MakeIdentity();
    if (tooClose) {
        // Keeps the identity.
    } else if (mode == kRigidFaceCamera || mode == kRigidFaceCenter) {
        face.SetCols(rightModel, upModel, lookModel);
    } else if (mode == kAlwaysFaceCamera || mode == kAlwaysFaceCenter) {
        const float level = std::sqrt(rightModel.y * rightModel.y + upModel.y * upModel.y);
        // Here the facing direction runs along the model's Y, so neither axis tells which way is
        // upright. Negating both is a half turn about the look axis and keeps the frame
        // right-handed.
        if (level <= 1e-6f) {
            face.SetCols(Scale(rightModel, -1.0f), Scale(upModel, -1.0f), lookModel);
        } else {
            // The model's X stays level, its Y as upright as it can be.
            const float a = upModel.y / level;
            // With rightModel.y = 0.6 and upModel.y = 0.8, level is 1, a is 0.8 and b is -0.6. The
            // new X then has y = 0.48 - 0.48 = 0, and the new Y has y = 0.64 + 0.36 = 1.
            const float b = -rightModel.y / level;
            face.SetCols(KyAdd(Scale(rightModel, a), Scale(upModel, b)),
                         KySubtract(Scale(upModel, a), Scale(rightModel, b)), lookModel);
        }
    } else if (mode == kRotateAboutUp) {
        const KyPoint3 toEye = Scale(inverse * KySubtract(eye, position), scale != 0.0f ? 1.0f / scale : 0.0f);
        const float horizontal = std::sqrt(toEye.x * toEye.x + toEye.z * toEye.z);
        // With the camera straight above or below there is no heading to turn to, so the identity
        // stays.
        if (horizontal >= 1e-12f) {
            const float x = toEye.x / horizontal;
            const float z = toEye.z / horizontal;
            // A turn about Y that takes +Z to (x, 0, z). For a camera on the model's +X side, x =
            // 1 and z = 0, so +Z goes to (1,0,0) and +X to (0,0,-1).
            face.m[0][0] = z;
            face.m[0][2] = x;
            face.m[2][0] = -x;
            face.m[2][2] = z;
        }
    }
    // The face rotation stands on the right because it was built in the node's own space and must
    // apply before the world rotation.
    m_kWorld.rotate = rotation * face;
    UpdateWorldDataBelow(*this);
}

void KyBillboardNode::OnVisible(KyCullingProcess& culler) {
    if (const KyCamera* camera = culler.GetCamera()) RotateToCamera(*camera);
    KyNode::OnVisible(culler);
}

void KyBillboardNode::RecenterWorldBound() {
    if (GetChildCount() == 0) return;
    const KyPoint3 moved = KySubtract(m_kWorldBound.center, m_kWorld.translate);
    // The turn pivots on the node's origin, so a sphere centred there holds the children at any
    // angle. A bound of radius 2 whose centre lies 3 away becomes radius 5.
    m_kWorldBound.radius += std::sqrt(KyDot(moved, moved));
    m_kWorldBound.center = m_kWorld.translate;
}

void KyBillboardNode::UpdateDownward(KyUpdateProcess& process) {
    KyNode::UpdateDownward(process);
    // Must follow the base update, whose bound it widens; the two other passes below keep the same
    // order.
    RecenterWorldBound();
}

void KyBillboardNode::UpdateSelectedDownward(KyUpdateProcess& process) {
    KyNode::UpdateSelectedDownward(process);
    RecenterWorldBound();
}

void KyBillboardNode::UpdateRigidDownwardPass(KyUpdateProcess& process) {
    KyNode::UpdateRigidDownwardPass(process);
    RecenterWorldBound();
}

void KyBillboardNode::CopyMembers(KyBillboardNode* clone, KyCloneContext& context) {
    KyNode::CopyMembers(clone, context);
    clone->m_uBillboardFlags = m_uBillboardFlags;
}

void KyBillboardNode::LoadBinary(KyStream& stream) {
    KyNode::LoadBinary(stream);
    stream.Read(m_uBillboardFlags);
    // A stored value of 1 becomes 9, while the mode in the low three bits is unchanged.
    m_uBillboardFlags |= 8;
}

void KyBillboardNode::SaveBinary(KyStream& stream) {
    KyNode::SaveBinary(stream);
    stream.Write(m_uBillboardFlags);
}

bool KyBillboardNode::IsEqual(const KyObject* other) const {
    // Only the mode bits count, so a difference in the higher bits does not make two nodes
    // unequal.
    return KyNode::IsEqual(other) && static_cast<const KyBillboardNode*>(other)->GetMode() == GetMode();
}

void KyBillboardNode::GetDebugStrings(KyDebugStringArray& strings) const {
    KyNode::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyBillboardNode::ms_RTTI.GetName()));
    strings.Add(KyGetDebugStringEnum("m_eMode", GetMode(), kModeNames));
}
