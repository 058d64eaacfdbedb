// KySwitchNode: a node that draws only one child, chosen by index (-1:
// none). Detaching the chosen child resets the index.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyNode.h"

class KySwitchNode : public KyNode {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySwitchNode)
    KySwitchNode();

    int32_t GetIndex() const { return m_iIndex; }
    void SetIndex(int32_t index) { m_iIndex = index; }
    // Stored and copied; nothing in the engine reads them.
    uint16_t GetSwitchFlags() const { return m_uSwitchFlags; }
    void SetSwitchFlags(uint16_t flags) { m_uSwitchFlags = flags; }
    // The child the index names, when it exists.
    KyAVObject* GetActiveChild() const;

    KyPointer<KyAVObject> DetachChild(KyAVObject* child) override;
    KyPointer<KyAVObject> DetachChildAt(uint32_t index) override;
    // Only the active child is offered to the culler.
    void OnVisible(KyCullingProcess& culler) override;

    void LoadBinary(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

protected:
    // -1 when the index no longer names a child.
    void ValidateIndex();

    uint16_t m_uSwitchFlags = 0;
    int32_t m_iIndex = -1;
};
