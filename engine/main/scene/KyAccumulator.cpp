// The back-to-front and alpha accumulators.
#include "engine/main/scene/KyAccumulator.h"

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/render/KyCamera.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/KyVisibleArray.h"
#include "engine/main/render/processors/KyDepthSort.h"
#include "engine/main/scene/KyRenderObject.h"

// Gathers render objects in a list, copies the list into parallel arrays of pointers and depths,
// sorts those and draws from the last entry back to the first. A frame sets the camera, collects,
// then ends the accumulation; sorting needs the camera, so it is cleared last. The alpha variant
// filters while collecting and chooses the depth measure through the virtual Sort; the rest of the
// path is shared.
KY_IMPLEMENT_RTTI(KyAccumulator, KyObject)
KY_IMPLEMENT_RTTI(KyBackToFrontAccumulator, KyAccumulator)
KY_IMPLEMENT_CLONING(KyBackToFrontAccumulator)
KY_IMPLEMENT_RTTI(KyAlphaAccumulator, KyBackToFrontAccumulator)
KY_IMPLEMENT_CLONING(KyAlphaAccumulator)

KyBackToFrontAccumulator::~KyBackToFrontAccumulator() {
    tov::Free(m_ppkObjects);
    tov::Free(m_pfDepths);
}

void KyBackToFrontAccumulator::CopyMembers(KyBackToFrontAccumulator* clone, KyCloneContext& context) {
    KyAccumulator::CopyMembers(clone, context);
}

void KyAlphaAccumulator::CopyMembers(KyAlphaAccumulator* clone, KyCloneContext& context) {
    KyBackToFrontAccumulator::CopyMembers(clone, context);
    clone->m_bObserveNoSortHint = m_bObserveNoSortHint;
    clone->m_bSortByClosestPoint = m_bSortByClosestPoint;
}

void KyBackToFrontAccumulator::CollectObjects(const KyVisibleArray& visible) {
    for (uint32_t i = 0; i < visible.GetCount(); ++i) Append(visible.GetAt(i));
}

void KyBackToFrontAccumulator::Sort() {
    SortByDepth(false);
}

void KyBackToFrontAccumulator::SortByDepth(bool closestPoint) {
    m_uiSortedCount = m_kItems.GetSize();
    if (m_uiSortedCount == 0) return;
    // The arrays are refilled from the list below, so the old contents need no copying and can be
    // freed before the larger blocks are requested.
    if (m_uiSortedCount > m_uiCapacity) {
        tov::Free(m_ppkObjects);
        tov::Free(m_pfDepths);
        m_ppkObjects = static_cast<KyRenderObject**>(tov::Malloc(sizeof(KyRenderObject*) * m_uiSortedCount));
        m_pfDepths = static_cast<float*>(tov::Malloc(sizeof(float) * m_uiSortedCount));
        if (m_ppkObjects == nullptr || m_pfDepths == nullptr) {
            // One of the two requests may have succeeded, so both are released. Zero capacity
            // makes the next sort allocate again, and zero count keeps the draw loop from touching
            // the null arrays.
            tov::Free(m_ppkObjects);
            tov::Free(m_pfDepths);
            m_ppkObjects = nullptr;
            m_pfDepths = nullptr;
            m_uiCapacity = 0;
            m_uiSortedCount = 0;
            return;
        }
        m_uiCapacity = m_uiSortedCount;
    }
    // Without a camera every depth is 0: the order is then arbitrary.
    const KyCamera* camera = GetCamera();
    const KyPoint3 direction = camera != nullptr ? camera->GetWorldDirection() : KyPoint3();
    uint32_t i = 0;
    for (auto* node = m_kItems.GetHead(); node != nullptr; node = node->next, ++i) {
        const KyBound& bound = node->item->GetWorldBound();
        m_ppkObjects[i] = node->item;
        // With direction (0, 0, 1), centre z 10 and radius 3, the depth is 10, or 7 by closest
        // point.
        m_pfDepths[i] = KyDot(direction, bound.center) - (closestPoint ? bound.radius : 0.0f);
    }
    // The early return on an empty list keeps count - 1 from wrapping.
    KySortObjectsByDepth(m_ppkObjects, m_pfDepths, 0, static_cast<int32_t>(m_uiSortedCount - 1));
}

void KyBackToFrontAccumulator::EndAccumulation() {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer == nullptr) return;
    Sort();
    // Depths ascend, so 2, 5, 9 are drawn as 9, 5, 2. The index is signed so that the loop can end
    // below zero.
    for (int32_t i = static_cast<int32_t>(m_uiSortedCount) - 1; i >= 0; --i) {
        m_ppkObjects[i]->RenderImmediate(*renderer);
    }
    m_kItems.RemoveAll();
    ClearCamera();
}

void KyAlphaAccumulator::CollectObjects(const KyVisibleArray& visible) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        const KyPropertyState* state = object->GetPropertyState();
        const auto* alpha =
            state != nullptr ? static_cast<const KyAlphaProperty*>(state->GetAt(KyProperty::kAlpha)) : nullptr;
        // A blending object with the no-sort hint is drawn here while hints are observed and
        // queued otherwise; kNoDepthSort applies either way.
        const bool atOnce = alpha == nullptr || !alpha->GetAlphaBlending() ||
                            (m_bObserveNoSortHint && alpha->GetNoSorter()) ||
                            object->GetFlag(KyAVObject::kNoDepthSort);
        if (!atOnce) Append(object);
        else if (renderer != nullptr) object->RenderImmediate(*renderer);
    }
}

void KyAlphaAccumulator::Sort() {
    SortByDepth(m_bSortByClosestPoint);
}
