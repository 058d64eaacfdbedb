// KySortAdjustNode: switches depth sorting off (mode 1) or back on (mode 0)
// for the render objects below it, by marking each one its cull delivers.
#pragma once

#include <cstdint>

#include "engine/main/scene/KyNode.h"

class KySortAdjustNode : public KyNode {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KySortAdjustNode)
    enum SortingMode : uint32_t { kSortingInherit = 0, kSortingOff = 1 };

    KySortAdjustNode() = default;

    SortingMode GetSortingMode() const { return m_eSortingMode; }
    void SetSortingMode(SortingMode mode) { m_eSortingMode = mode; }

    void OnVisible(KyCullingProcess& culler) override;

    void LoadBinary(KyStream& stream) override;
    void ResolveLinks(KyStream& stream) override;
    void SaveBinary(KyStream& stream) override;
    bool IsEqual(const KyObject* other) const override;
    void GetDebugStrings(KyDebugStringArray& strings) const override;

private:
    SortingMode m_eSortingMode = kSortingInherit;
};
