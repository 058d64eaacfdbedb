// The storage of one stage of the tone effect: one zero-filled block from the
// engine's plug-in allocator, handed out front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "audio/engine/plugin/AuPlugin.h"

class ToneStageArena {
public:
    // Takes `size` zero-filled bytes from the allocator; false when it has
    // none. An arena reserves once; Release gives the block back.
    [[nodiscard]] bool Reserve(AU::IAuPluginMemAlloc* allocator, size_t size) {
        m_base = static_cast<uint8_t*>(allocator->Malloc(size));
        if (m_base == nullptr) return false;
        std::memset(m_base, 0, size);
        m_size = size;
        m_cursor = m_base;
        m_end = m_base + size;
        return true;
    }

    // `count` objects of T from the block, or null when they do not fit.
    template <class T>
    T* Take(size_t count) {
        const uintptr_t aligned =
            (reinterpret_cast<uintptr_t>(m_cursor) + alignof(T) - 1) & ~uintptr_t(alignof(T) - 1);
        uint8_t* start = reinterpret_cast<uint8_t*>(aligned);
        if (m_base == nullptr || start > m_end || size_t(m_end - start) < count * sizeof(T)) {
            return nullptr;
        }
        m_cursor = start + count * sizeof(T);
        return reinterpret_cast<T*>(start);
    }

    void Release(AU::IAuPluginMemAlloc* allocator) {
        if (m_base != nullptr) allocator->Free(m_base);
        m_base = m_cursor = m_end = nullptr;
        m_size = 0;
    }

    // Room for `count` objects of T whatever the block's alignment.
    template <class T>
    static size_t SizeFor(size_t count) {
        return count * sizeof(T) + alignof(T);
    }

private:
    size_t m_size = 0;            // bytes reserved
    uint8_t* m_base = nullptr;    // the block
    uint8_t* m_cursor = nullptr;  // first byte not handed out
    uint8_t* m_end = nullptr;     // one past the block
};
