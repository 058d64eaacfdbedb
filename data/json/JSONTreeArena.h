// The values of one large parse, taken from a few large chunks instead of one
// heap block each: building the tree bumps a pointer, and its values lie in
// the order they were read. Each value is still counted on its own; a chunk
// goes back to the allocator once every value made in it is gone and its
// parse has ended.
//
// The values made in the chunks form the parse's tree. While nothing has
// changed a container of it or listened to one, the tree is freed whole:
// once every value of it that something outside held has been let go
// within one release (see JSONReleaseScope) and none of its values is held
// by anything else, the names, numbers and booleans its values hold are
// released from a ledger kept at the parse (one entry per shared object and
// run of uses, not per use) and its chunks go, without visiting a value.
// Otherwise the values are destroyed one by one, as any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "data/json/JSONValue.h"

class JSONKey;
class JSONNumber;

// Threads: an arena belongs to the thread of its parse (Make, StorageScope);
// Destroy, FreeStorage and GetLiveChunkCount may run on any thread.
class JSONTreeArena {
public:
    JSONTreeArena() = default;
    ~JSONTreeArena();
    JSONTreeArena(const JSONTreeArena&) = delete;
    JSONTreeArena& operator=(const JSONTreeArena&) = delete;

    // A new value. The first values of a parse come from the heap as any
    // other: a small document keeps no chunk alive.
    template <typename T, typename... Args>
    T* Make(Args&&... args) {
        static_assert(alignof(T) <= 8, "chunk places are aligned to 8 bytes");
        if (m_heapValuesLeft != 0) {
            --m_heapValuesLeft;
            return new T(static_cast<Args&&>(args)...);
        }
        void* place = Allocate(sizeof(T));
        if (place == nullptr) {
            // A tree value outside the chunks would be missed by a whole
            // free: this tree is freed value by value.
            Spoil();
            return new T(static_cast<Args&&>(args)...);
        }
        T* value = new (place) T(static_cast<Args&&>(args)...);
        value->m_arenaShift = m_shift;
        // Numbers are shared: each leaves by its own count, not with the tree.
        if constexpr (std::is_same_v<T, JSONNumber>) ++m_madeShared;
        return value;
    }

    // Whether the value lies in a parse's chunk.
    static bool InChunk(const JSONValue* value) { return value->m_arenaShift != 0; }

    // The parse's ledger of what its chunk values hold: a name or a string's
    // key, a number, a boolean (each use once).
    void TallyKey(const JSONKey* key) { Tally(key, 0); }
    // `uses` uses of the name at once (counted by the parse at the name's place).
    void TallyKeyUses(const JSONKey* key, uint32_t uses);
    void TallyNumber(const JSONNumber* number) { Tally(number, 1); }
    void TallyBoolean(bool value) { ++(value ? m_trueUses : m_falseUses); }
    // `uses` uses of the number at once (counted by the parse's own cache).
    void TallyNumberUses(const JSONNumber* number, uint32_t uses);
    // uses[i] uses of each numbers[i] (none where it is 0), in one call.
    void TallyNumberUses(const JSONNumber* const* numbers, const uint32_t* uses, size_t count);
    // A chunk value held by something that is no chunk value (a container
    // the parse made on the heap): the tree is whole again only once every
    // such value has gone.
    void AddTop() { ++m_tops; }
    // The parse has ended, well or not: a failed parse's tree is freed value
    // by value as its parse unwinds, a finished one may go whole.
    void Finish(bool succeeded);

    // Hooks of the values (JSONValue): a count rising above one, the release
    // of a chunk value, a change to or a listener on a chunk container.
    static void NoteHeld(const JSONValue* value);
    static int32_t ReleaseInChunk(const JSONValue* value);
    static void NoteChange(const JSONValue* container);
    // At the end of the outermost JSONReleaseScope: the trees whose held
    // values went in it are freed, whole where they can be.
    static void SettleReleasedTrees();
    // Trees freed whole so far (for the tests).
    static uint32_t GetWholeFreeCount();

    // Destroys a value made in a chunk and gives its place back.
    static void Destroy(const JSONValue* value);
    // Destroys numbers whose last reference went (made in chunks or on the
    // heap), a chunk's places given back a run at a time: a tree freed
    // whole lets go of its numbers in the order they were made.
    static void DestroyNumbers(const JSONNumber* const* numbers, size_t count);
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

    struct Tree;

private:
    // Ends a chunk value where it lies (its place is not given back here).
    // Through the value's static class: a number's end (a final class)
    // needs no call through its table.
    template <typename Value>
    static void EndInPlace(const Value* value);
    // A place of `size` bytes (rounded up to 8) in the current chunk, or in
    // a new one when it is full. Drawn into Make and AllocateStorage: a
    // parse takes one for every value and every container's storage.
    void* Allocate(size_t size) {
        // Eight bytes is all any value or storage block needs (numbers and
        // strings are 24 bytes: rounding them to 16 would leave a quarter of
        // their chunks unused and the tree's lines that much further apart).
        size = (size + 7) & ~size_t{7};
        if (static_cast<size_t>(m_end - m_next) < size) return AllocateInNewChunk(size);
        void* place = m_next;
        m_next += size;
        ++m_made;
        return place;
    }
    void* AllocateInNewChunk(size_t size);
    // The parse is done with the current chunk: it may go once its values do.
    void Seal();
    // This tree is freed value by value.
    void Spoil();
    // A use of a shared object: inline while it adds to the entry of a
    // recent one (a document's names, its repeated numbers).
    void Tally(const void* shared, uint32_t kind) {
        if (m_tally != nullptr) {
            TallySlot& slot = m_tally[TallySlotOf(shared)];
            if (slot.shared == shared) {
                ++slot.uses;
                return;
            }
        }
        TallyNew(shared, kind);
    }
    void TallyNew(const void* shared, uint32_t kind, uint32_t uses = 1);
    static uint32_t TallySlotOf(const void* shared) {
        const auto address = reinterpret_cast<uintptr_t>(shared);
        return static_cast<uint32_t>((address >> 4) ^ (address >> 12)) & (kTallySlots - 1);
    }
    void FlushTally();

    uint8_t* m_chunk = nullptr;
    uint8_t* m_next = nullptr;
    uint8_t* m_end = nullptr;
    uint32_t m_made = 0;
    // Of m_made, the numbers (which leave by their own counts).
    uint32_t m_madeShared = 0;
    uint8_t m_shift = 0;
    uint32_t m_heapValuesLeft = kHeapValues;
    // Made with the first chunk.
    Tree* m_tree = nullptr;
    uint32_t m_tops = 0;
    // Recent ledger entries, direct-mapped by address: a name or number
    // used again soon adds to its entry.
    struct TallySlot {
        const void* shared;
        uint32_t uses;
        uint32_t kind;
    };
    static constexpr uint32_t kTallySlots = 1024;
    TallySlot* m_tally = nullptr;
    uint32_t m_trueUses = 0;
    uint32_t m_falseUses = 0;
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
