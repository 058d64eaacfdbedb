// KyLODNode: a switch node whose child its level-of-detail data chooses each
// time it is culled, by the culling process's LOD camera when one is set
// (shadow passes then choose as the main view), else its current camera. A
// chosen child that is empty falls back to the nearest lower child that
// exists. With LOD inactive the node keeps its index.
#pragma once

#include <cstdint>

#include "engine/main/scene/nodes/KyLODData.h"
#include "engine/main/scene/nodes/KySwitchNode.h"

class KyLODNode : public KySwitchNode {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyLODNode)
    // Index 0, LOD active.
    KyLODNode();
    ~KyLODNode() override;

    KyLODData* GetLODData() const { return m_spLODData; }
    void SetLODData(KyLODData* data) { m_spLODData = data; }
    bool GetLODActive() const { return m_bLODActive; }
    void SetLODActive(bool active) { m_bLODActive = active; }

    // The world update, then the LOD data's.
    void UpdateWorldData() override;
    void OnVisible(KyCullingProcess& culler) override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    bool RegisterForSave(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    KyPointer<KyLODData> m_spLODData;
    bool m_bLODActive = true;
};
