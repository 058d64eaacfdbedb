// KyBSPNode: two children on either side of a plane, culled in the order
// that draws the camera's side last: child 1 first when the camera is on
// the plane's negative side, else child 0 first.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyNode.h"

class KyBSPNode : public KyNode {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBSPNode)
    KyBSPNode();

    const KyPlane& GetModelPlane() const { return m_kModelPlane; }
    void SetModelPlane(const KyPlane& plane) { m_kModelPlane = plane; }
    // 0 on the plane, 1 on its positive side, 2 on its negative side.
    int32_t WhichSide(const KyPoint3& point) const;

    // The world update, then the world plane.
    void UpdateWorldData() override;
    void OnVisible(KyCullingProcess& culler) override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPlane m_kModelPlane;
    KyPlane m_kWorldPlane;
};
