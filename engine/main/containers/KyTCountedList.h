// An ordered list of counted engine objects: appended at the end, removed
// without leaving a gap, walked by index. Frames, steps, clicks and views
// keep their parts in these. Up to 65,535 entries.
#pragma once

#include <cstdint>

#include "engine/main/containers/KyTArray.h"
#include "engine/main/object/KySharedObject.h"

template <typename T>
class KyTCountedList {
public:
    uint32_t GetCount() const { return m_kItems.GetSize(); }
    // Through the base: the array's GetAt hands out a counted copy, two
    // atomic counts an entry on every walk (each frame walks its scenes).
    T* GetAt(uint32_t index) const {
        return index < m_kItems.GetSize() ? m_kItems.GetBase()[index].Get() : nullptr;
    }
    T* GetLast() const { return GetCount() > 0 ? GetAt(GetCount() - 1) : nullptr; }
    // False for null, or when the list is full.
    bool Append(T* item) { return item != nullptr && m_kItems.Add(item) != KyTArray<KyPointer<T>>::kMaxSize; }
    int32_t Find(const T* item) const {
        for (uint32_t i = 0; i < GetCount(); ++i)
            if (GetAt(i) == item) return static_cast<int32_t>(i);
        return -1;
    }
    // The later entries move up; false when absent.
    bool Remove(const T* item) {
        const int32_t index = Find(item);
        if (index < 0) return false;
        const uint32_t last = GetCount() - 1;
        for (uint32_t i = static_cast<uint32_t>(index); i < last; ++i) m_kItems.SetAt(i, m_kItems.GetAt(i + 1));
        m_kItems.SetAt(last, nullptr);
        return true;
    }
    void RemoveAll() { m_kItems.RemoveAll(); }

private:
    KyTArray<KyPointer<T>> m_kItems{0, 4};
};
