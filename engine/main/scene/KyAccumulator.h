// Accumulators: collect render objects during a frame and draw them after
// the rest, in an order of their own.
//
//   KyBackToFrontAccumulator  sorts everything it is given along the
//                             camera's view direction and draws far to near
//   KyAlphaAccumulator        draws what does not blend (or is not to be
//                             sorted) at once and sorts only the rest
//
// Nothing of an accumulator is stored in files beyond its class; a clone
// starts empty. The arrays of a sort live as long as the accumulator and
// only grow to the largest frame; the list's nodes go back to the engine's
// block pool at the end of each frame. The drawing thread.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyPointerList.h"
#include "engine/main/object/KyObject.h"

class KyCamera;
class KyRenderObject;
class KyVisibleArray;

class KyAccumulator : public KyObject {
    KY_DECLARE_RTTI
public:
    // Remembers the camera whose view orders the frame.
    virtual void BeginAccumulation(KyCamera* camera) { m_pkCamera = camera; }
    // Sorts and draws what was collected, then forgets it and the camera;
    // nothing at all without a renderer.
    virtual void EndAccumulation() = 0;
    virtual void CollectObjects(const KyVisibleArray& visible) = 0;

    KyCamera* GetCamera() const { return m_pkCamera; }

protected:
    void ClearCamera() { m_pkCamera = nullptr; }

private:
    KyCamera* m_pkCamera = nullptr;
};

class KyBackToFrontAccumulator : public KyAccumulator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyBackToFrontAccumulator)
    KyBackToFrontAccumulator() = default;
    ~KyBackToFrontAccumulator() override;

    void EndAccumulation() override;
    // Every object joins the list.
    void CollectObjects(const KyVisibleArray& visible) override;
    // Fills the arrays from the list (regrown to exactly the count when it
    // outgrew them) and sorts them by ascending depth.
    virtual void Sort();

    uint32_t GetCapacity() const { return m_uiCapacity; }

protected:
    void Append(KyRenderObject* object) { m_kItems.AddTail(object); }
    // Sort with depth = direction · bound centre, less the radius when
    // `closestPoint`.
    void SortByDepth(bool closestPoint);

private:
    KyPointerList<KyRenderObject*> m_kItems;
    uint32_t m_uiSortedCount = 0;
    uint32_t m_uiCapacity = 0;
    KyRenderObject** m_ppkObjects = nullptr;
    float* m_pfDepths = nullptr;
};

class KyAlphaAccumulator : public KyBackToFrontAccumulator {
    KY_DECLARE_RTTI
    KY_DECLARE_CLONING(KyAlphaAccumulator)
    KyAlphaAccumulator() = default;

    // Objects that do not blend, carry the no-sort hint (while observed) or
    // are flagged not to be sorted are drawn at once; the rest join the list.
    void CollectObjects(const KyVisibleArray& visible) override;
    void Sort() override;

    void SetObserveNoSortHint(bool observe) { m_bObserveNoSortHint = observe; }
    void SetSortByClosestPoint(bool closest) { m_bSortByClosestPoint = closest; }

private:
    bool m_bObserveNoSortHint = true;
    bool m_bSortByClosestPoint = false;
};
