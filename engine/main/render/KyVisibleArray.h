// KyVisibleArray: the render objects a cull found, and the arrays render-list
// processors fill from them. Plain pointers (the scenes keep the objects
// alive), a 32-bit count, grown by a fixed step and never shrunk until
// Release, so that frames after the first allocate nothing.
#pragma once

#include <cstdint>

class KyRenderObject;

class KyVisibleArray {
public:
    explicit KyVisibleArray(uint32_t initialSize = 16, uint32_t growBy = 16);
    ~KyVisibleArray();
    KyVisibleArray(const KyVisibleArray&) = delete;
    KyVisibleArray& operator=(const KyVisibleArray&) = delete;

    uint32_t GetCount() const { return m_uiCount; }
    uint32_t GetAllocatedSize() const { return m_uiAllocated; }
    KyRenderObject* GetAt(uint32_t index) const { return index < m_uiCount ? m_ppkItems[index] : nullptr; }
    KyRenderObject* const* GetBase() const { return m_ppkItems; }
    KyRenderObject** GetBase() { return m_ppkItems; }

    // False, adding nothing, when no room can be had.
    bool Add(KyRenderObject* object);
    // Room for at least `size` entries, in whole steps.
    bool Reserve(uint32_t size);
    // Keeps the first `count` entries (never more than there are).
    void Truncate(uint32_t count) {
        if (count < m_uiCount) m_uiCount = count;
    }
    void RemoveAll() { m_uiCount = 0; }
    // Frees the storage.
    void Release();

private:
    KyRenderObject** m_ppkItems = nullptr;
    uint32_t m_uiCount = 0;
    uint32_t m_uiAllocated = 0;
    uint32_t m_uiGrowBy;
};
