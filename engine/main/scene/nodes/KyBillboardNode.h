// KyBillboardNode: turns its subtree towards the camera each time it is
// culled. The model's +Z faces the camera, +Y is up and +X right; the face
// mode decides how freely (always, about the up axis, rigidly, or towards
// the camera's position rather than along its view). Its world bound holds
// the children in every orientation.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyNode.h"

class KyBillboardNode : public KyNode {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBillboardNode)
    enum FaceMode : uint16_t {
        kAlwaysFaceCamera = 0, kRotateAboutUp = 1, kRigidFaceCamera = 2, kAlwaysFaceCenter = 3,
        kRigidFaceCenter = 4,
    };
    // Rotate about up, and bit 3 (which loading sets).
    static constexpr uint16_t kDefaultFlags = 9;

    KyBillboardNode() = default;

    FaceMode GetMode() const { return static_cast<FaceMode>(m_uBillboardFlags & 7); }
    void SetMode(FaceMode mode) { m_uBillboardFlags = static_cast<uint16_t>((m_uBillboardFlags & ~7) | (mode & 7)); }

    // Orients the subtree for a camera: the node's world rotation becomes
    // its unturned one times the face rotation, and every descendant's
    // world data follows.
    void RotateToCamera(const KyCamera& camera);

    void OnVisible(KyCullingProcess& culler) override;
    void UpdateDownward(KyUpdateProcess& process) override;
    void UpdateSelectedDownward(KyUpdateProcess& process) override;
    void UpdateRigidDownwardPass(KyUpdateProcess& process) override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    // The children's bound re-centred on the node, grown by the move.
    void RecenterWorldBound();

    uint16_t m_uBillboardFlags = kDefaultFlags;
};
