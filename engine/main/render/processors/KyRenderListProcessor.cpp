// The plain processor and the two depth sorters.
#include "engine/main/render/processors/KyRenderListProcessor.h"

#include <algorithm>

#include "engine/main/properties/KyAlphaProperty.h"
#include "engine/main/render/KyRenderer.h"
#include "engine/main/render/processors/KyDepthSort.h"
#include "engine/main/scene/KyRenderObject.h"

// Turns a visible set into draws: the base class draws each object as it comes, while the sorters
// collect objects in the output array and keep one depth per output position in m_pfDepths. A
// sorter's pass has a fixed order: take the view direction, reserve depths, append, then sort the
// appended range. The depths are scratch data of one pass; only the memory is kept for the next.
const KyRTTI KyRenderListProcessor::ms_RTTI("KyRenderListProcessor", nullptr);
const KyRTTI KyBackToFrontSortProcessor::ms_RTTI("KyBackToFrontSortProcessor", &KyRenderListProcessor::ms_RTTI);
const KyRTTI KyAlphaSortProcessor::ms_RTTI("KyAlphaSortProcessor", &KyBackToFrontSortProcessor::ms_RTTI);

namespace {

KyPointer<KyRenderListProcessor> s_defaultProcessor;  // module start-up and shutdown

}  // namespace

// ---- The plain processor

void KyRenderListProcessor::BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void* data) {
    for (uint32_t i = 0; i < visible.GetCount(); ++i) DrawAtOnce(visible.GetAt(i));
}

KyRenderListProcessor* KyRenderListProcessor::GetDefault() {
    return s_defaultProcessor;
}

bool KyRenderListProcessor::CreateDefault() {
    // Assigning over an earlier default gives up the module's reference to it. When the allocation
    // fails the pointer is null and the result is false.
    s_defaultProcessor = new (std::nothrow) KyRenderListProcessor();
    return s_defaultProcessor;
}

void KyRenderListProcessor::ReleaseDefault() {
    s_defaultProcessor = nullptr;
}

void KyRenderListProcessor::DrawAtOnce(KyRenderObject* object) {
    KyRenderer* renderer = KyRenderer::GetRenderer();
    if (renderer != nullptr && object != nullptr) object->RenderImmediate(*renderer);
}

bool KyRenderListProcessor::IsBlendedAndSortable(const KyRenderObject* object, bool observeNoSorter) {
    const KyPropertyState* state = object->GetPropertyState();
    // The cast relies on the alpha slot holding nothing but a KyAlphaProperty. An object with no
    // property state or no alpha property counts as opaque.
    const auto* alpha = state != nullptr ? static_cast<const KyAlphaProperty*>(state->GetAt(KyProperty::kAlpha)) : nullptr;
    if (alpha == nullptr || !alpha->GetAlphaBlending()) return false;
    if (observeNoSorter && alpha->GetNoSorter()) return false;
    return !object->GetFlag(KyAVObject::kNoDepthSort);
}

// ---- Back to front

KyBackToFrontSortProcessor::~KyBackToFrontSortProcessor() {
    tov::Free(m_pfDepths);
}

void KyBackToFrontSortProcessor::ReleaseCaches() {
    tov::Free(m_pfDepths);
    m_pfDepths = nullptr;
    // The capacity must fall together with the pointer: ReserveDepths looks only at the capacity
    // and would otherwise report room in a freed array.
    m_uiDepthCapacity = 0;
}

KyPoint3 KyBackToFrontSortProcessor::GetViewDirection() {
    KyPoint3 location, direction, up, right;
    KyFrustum frustum;
    KyRect viewport;
    if (KyRenderer* renderer = KyRenderer::GetRenderer())
        renderer->GetCameraData(location, direction, up, right, frustum, viewport);
    return direction;
}

float KyBackToFrontSortProcessor::DepthOf(const KyRenderObject* object, const KyPoint3& direction) const {
    const KyBound& bound = object->GetWorldBound();
    // The camera's position is not subtracted, since that would shift every depth by the same
    // amount and leave the order as it is. With direction (0, 1, 0), centre (5, 30, 2) and radius
    // 4 the depth is 30, or 26 by closest point.
    const float depth = KyDot(direction, bound.center);
    return m_bSortByClosestPoint ? depth - bound.radius : depth;
}

bool KyBackToFrontSortProcessor::ReserveDepths(uint32_t count) {
    if (count <= m_uiDepthCapacity) return true;
    void* grown = tov::Realloc(m_pfDepths, sizeof(float) * count);
    // On failure the pointer and the capacity stay as they were, so the two still agree.
    if (grown == nullptr) return false;
    m_pfDepths = static_cast<float*>(grown);
    m_uiDepthCapacity = count;
    return true;
}

void KyBackToFrontSortProcessor::AppendWithDepth(KyVisibleArray& output, KyRenderObject* object,
                                                 const KyPoint3& direction) {
    // The count before Add is the position the object is about to get, which ties its depth to the
    // same index. An object without a reserved depth is not added.
    const uint32_t index = output.GetCount();
    if (index >= m_uiDepthCapacity || !output.Add(object)) return;
    m_pfDepths[index] = DepthOf(object, direction);
}

void KyBackToFrontSortProcessor::SortFarToNear(KyVisibleArray& output, uint32_t first) {
    const uint32_t count = output.GetCount();
    if (count < first + 2) return;
    KySortObjectsByDepth(output.GetBase(), m_pfDepths, static_cast<int32_t>(first), static_cast<int32_t>(count - 1));
    // Only the objects are reversed, so m_pfDepths no longer lines up with the output after this.
    // Depths 5, 20, 12 sort to 5, 12, 20, and the objects end up in the order 20, 12, 5.
    std::reverse(output.GetBase() + first, output.GetBase() + count);
}

void KyBackToFrontSortProcessor::BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void*) {
    const KyPoint3 direction = GetViewDirection();
    // Entries already in the output keep their places and stay out of the sort. Depths are indexed
    // by output position, so 3 old entries and 5 visible objects need room for 8, of which 3 to 7
    // are filled.
    const uint32_t first = output.GetCount();
    if (!ReserveDepths(first + visible.GetCount())) return;
    for (uint32_t i = 0; i < visible.GetCount(); ++i) AppendWithDepth(output, visible.GetAt(i), direction);
    SortFarToNear(output, first);
}

// ---- Alpha sort

void KyAlphaSortProcessor::BeforeProcessList(const KyVisibleArray& visible, KyVisibleArray& output, void*) {
    const KyPoint3 direction = GetViewDirection();
    const uint32_t first = output.GetCount();
    if (!ReserveDepths(first + visible.GetCount())) return;
    for (uint32_t i = 0; i < visible.GetCount(); ++i) {
        KyRenderObject* object = visible.GetAt(i);
        // Opaque objects are drawn during this loop, before the click draws the output, so the
        // blended ones blend over a finished background.
        if (IsBlendedAndSortable(object, m_bObserveNoSortHint)) AppendWithDepth(output, object, direction);
        else DrawAtOnce(object);
    }
    SortFarToNear(output, first);
}
