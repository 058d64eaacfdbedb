// The visible array.
#include "engine/main/render/KyVisibleArray.h"

#include "tov/Memory/Memory.h"

// Holds borrowed object pointers in one block that Add extends through Reserve when full; a step
// of 0 becomes 1 because Reserve divides by it.
KyVisibleArray::KyVisibleArray(uint32_t initialSize, uint32_t growBy) : m_uiGrowBy(growBy == 0 ? 1 : growBy) {
    Reserve(initialSize);
}

KyVisibleArray::~KyVisibleArray() {
    Release();
}

bool KyVisibleArray::Reserve(uint32_t size) {
    if (size <= m_uiAllocated) return true;
    // Rounds the shortfall up to whole steps: with 16 allocated, a step of 16 and 33 wanted, (17 +
    // 15) / 16 = 2 steps give 48.
    const uint64_t steps = (uint64_t{size} - m_uiAllocated + m_uiGrowBy - 1) / m_uiGrowBy;
    const uint64_t allocated = m_uiAllocated + steps * m_uiGrowBy;
    if (allocated > 0x3FFFFFFF) return false;
    void* grown = tov::Realloc(m_ppkItems, sizeof(KyRenderObject*) * allocated);
    if (grown == nullptr) return false;
    m_ppkItems = static_cast<KyRenderObject**>(grown);
    m_uiAllocated = static_cast<uint32_t>(allocated);
    return true;
}

bool KyVisibleArray::Add(KyRenderObject* object) {
    if (m_uiCount == m_uiAllocated && !Reserve(m_uiCount + 1)) return false;
    m_ppkItems[m_uiCount++] = object;
    return true;
}

void KyVisibleArray::Release() {
    tov::Free(m_ppkItems);
    m_ppkItems = nullptr;
    m_uiCount = 0;
    m_uiAllocated = 0;
}
