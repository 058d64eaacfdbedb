// The values of one large parse, taken from a few large chunks instead of one
// heap block each: building the tree bumps a pointer, and its values lie in
// the order they were read, where freeing the tree walks them again. Each
// value is still counted and destroyed on its own; a chunk goes back to the
// allocator once every value made in it is gone and its parse has ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "data/json/JSONValue.h"

// Threads: an arena belongs to the thread of its parse (Make, StorageScope);
// Destroy, FreeStorage and GetLiveChunkCount may run on any thread.
class JSONTreeArena {
public:
    JSONTreeArena() = default;
    ~JSONTreeArena() { Seal(); }
    JSONTreeArena(const JSONTreeArena&) = delete;
    JSONTreeArena& operator=(const JSONTreeArena&) = delete;

    // A new value. The first values of a parse come from the heap as any
    // other: a small document keeps no chunk alive.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        if (m_heapValuesLeft != 0) {
            --m_heapValuesLeft;
            return new T(static_cast<Args&&>(args)...);
        }
        void* place = Allocate(sizeof(T));
        if (place == nullptr) return new T(static_cast<Args&&>(args)...);
        T* value = new (place) T(static_cast<Args&&>(args)...);
        value->m_arenaShift = m_shift;
        return value;
    }

    // Destroys a value made in a chunk and gives its place back.
    static void Destroy(const JSONValue* value);
    // Within a JSONReleaseScope the places given back are counted off their
    // chunk a run at a time; the outermost scope's end counts off what this
    // thread still owes (and frees the chunks that then empty).
    static void PayOwedDrops();

    // While one of these is open on a thread, the storage that containers
    // take (JSONStorageAllocator) comes from the arena's chunks: the parser
    // opens one around handing a closed container its members or elements.
    class StorageScope {
    public:
        explicit StorageScope(JSONTreeArena& arena);
        ~StorageScope();
        StorageScope(const StorageScope&) = delete;
        StorageScope& operator=(const StorageScope&) = delete;

    private:
        JSONTreeArena* m_outer;
    };
    // Blocks of JSONStorageAllocator: from the open scope's arena when there
    // is one and the block is small, else from the heap. Each starts with a
    // word saying which, so it goes back where it came from, whoever frees it.
    static void* AllocateStorage(size_t bytes);
    static void FreeStorage(void* block, size_t bytes);
    static constexpr size_t kLargestStorage = 4096;
    // Chunks of every parse not yet given back.
    static uint32_t GetLiveChunkCount();

    // Values of a parse made on the heap before chunks are used.
    static constexpr uint32_t kHeapValues = 64;
    // Chunks double from the first size up to the last.
    static constexpr uint8_t kFirstShift = 13;
    static constexpr uint8_t kLastShift = 16;

private:
    void* Allocate(size_t size);
    // The parse is done with the current chunk: it may go once its values do.
    void Seal();

    uint8_t* m_chunk = nullptr;
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
    uint32_t m_made = 0;
    uint8_t m_shift = 0;
    uint32_t m_heapValuesLeft = kHeapValues;
};

// The allocator of containers' members and elements (see StorageScope).
template <typename T>
struct JSONStorageAllocator {
    using value_type = T;
    static_assert(alignof(T) <= 8, "storage blocks are aligned to 8 bytes");

    JSONStorageAllocator() noexcept = default;
    template <typename U>
    JSONStorageAllocator(const JSONStorageAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > (static_cast<size_t>(-1) - 16) / sizeof(T)) return nullptr;
        return static_cast<T*>(JSONTreeArena::AllocateStorage(count * sizeof(T)));
    }
    void deallocate(T* pointer, size_t count) noexcept {
        JSONTreeArena::FreeStorage(pointer, count * sizeof(T));
    }
    template <typename U>
    bool operator==(const JSONStorageAllocator<U>&) const noexcept {
        return true;
    }
};
