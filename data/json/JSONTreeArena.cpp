// Chunks of a parse's values: each aligned to its own size, so a value finds
// its chunk's header from its address and the shift it carries, and through
// the header its tree.
#include "data/json/JSONTreeArena.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "data/json/JSONBoolean.h"
#include "data/json/JSONKey.h"
#include "data/json/JSONNumber.h"
#include "tov/Memory/Memory.h"
#include "tov/Memory/Poison.h"
#include "tov/Threads/CriticalSection.h"

namespace {

// At the start of every chunk. `live` counts the things made in the chunk
// and not yet destroyed, plus kOpen while the parse may still make more;
// values are destroyed on any thread, so it falls atomically.
struct ChunkHeader {
    uint32_t live;
    JSONTreeArena::Tree* tree;
};
constexpr size_t kHeaderSize = 16;
static_assert(sizeof(ChunkHeader) <= kHeaderSize, "the header fits before the first value");
constexpr uint32_t kOpen = uint32_t{1} << 30;
std::atomic<uint32_t> s_liveChunks{0};
std::atomic<uint32_t> s_wholeFrees{0};

// The kinds of JSONTreeArena::Tally.
enum SharedKind : uint32_t { kSharedKey = 0, kSharedNumber = 1 };

template <typename T>
using Vector = std::vector<T, tov::StdAllocator<T>>;

}  // namespace

// What a parse's chunks share: the record of its tree, which lives as long as
// one of the chunks does.
struct JSONTreeArena::Tree {
    struct Entry {
        const void* shared;
        uint32_t uses;
        uint32_t kind;
    };
    struct HeapBlock {
        void* block;
        size_t bytes;
    };

    // References to the tree's values beyond the one each has from its
    // holder: the sum over them of their counts less one. Counted while the
    // tree may still go whole.
    std::atomic<int32_t> held{0};
    // Chunks not yet given back (and holds while the tree is freed whole).
    std::atomic<uint32_t> chunks{0};
    // Nothing changed: the tree may be freed whole.
    std::atomic<bool> whole{true};
    // The parse succeeded and returned.
    std::atomic<bool> finished{false};

    // Guards what follows: the tree's held values may go on any thread.
    tov::CriticalSection lock;
    // Values of the tree still held by something that is no value of it.
    uint32_t tops = 0;
    // Those of them let go of since the last settling, not yet destroyed.
    Vector<const JSONValue*> deadTops;
    // On some thread's list of trees to settle.
    bool pending = false;
    Tree* nextPending = nullptr;

    // Each chunk with what of its count leaves with the tree when it is
    // freed whole: all but the numbers, which go by their own counts (so a
    // chunk of numbers alone may go before the tree does, and its header is
    // not read then).
    struct Chunk {
        ChunkHeader* header;
        uint32_t owned;
    };
    Vector<Chunk> chunkList;
    // Blocks of containers' storage too large for a chunk.
    Vector<HeapBlock> heapStorage;
    // What the tree's values hold of shared objects, in blocks that are
    // filled once and never moved (a vector would copy a large ledger
    // again each time it grew).
    struct LedgerBlock {
        static constexpr uint32_t kEntries = 255;
        LedgerBlock* next;
        uint32_t count;
        Entry entries[kEntries];
    };
    LedgerBlock* ledgerFirst = nullptr;
    LedgerBlock* ledgerLast = nullptr;

    // False when there was no memory for it: the tree then goes value by
    // value.
    bool Record(const Entry& entry) {
        if (ledgerLast == nullptr || ledgerLast->count == LedgerBlock::kEntries) {
            auto* block = static_cast<LedgerBlock*>(tov::Malloc(sizeof(LedgerBlock)));
            if (block == nullptr) return false;
            block->next = nullptr;
            block->count = 0;
            (ledgerLast != nullptr ? ledgerLast->next : ledgerFirst) = block;
            ledgerLast = block;
        }
        ledgerLast->entries[ledgerLast->count++] = entry;
        return true;
    }
    void DropLedger() {
        for (LedgerBlock* block = ledgerFirst; block != nullptr;) {
            LedgerBlock* next = block->next;
            tov::Free(block);
            block = next;
        }
        ledgerFirst = ledgerLast = nullptr;
    }
    ~Tree() { DropLedger(); }
    uint32_t trueUses = 0;
    uint32_t falseUses = 0;
};

namespace {

using Tree = JSONTreeArena::Tree;

void ReleaseTree(Tree* tree) {
    if (tree->chunks.fetch_sub(1, std::memory_order_acq_rel) == 1) tov::DeleteObject(tree);
}

void DropLive(ChunkHeader* header, uint32_t count) {
    if (std::atomic_ref<uint32_t>(header->live).fetch_sub(count, std::memory_order_acq_rel) ==
        count) {
        Tree* tree = header->tree;
        tov::AlignedFree(header);
        s_liveChunks.fetch_sub(1, std::memory_order_relaxed);
        if (tree != nullptr) ReleaseTree(tree);
    }
}

// What this thread's frees owe the chunk they last freed in, while a
// JSONReleaseScope is open: a tree's values lie in a few chunks in the order
// it frees them, so its frees drop each chunk's count a run at a time, not
// through one locked instruction each (which would also hold back the loads
// of the values freed after it). Plain data, usable while the thread's other
// objects are destroyed.
struct OwedDrops {
    ChunkHeader* header;
    uint32_t count;
};
thread_local OwedDrops t_owed;

// Trees whose held values went while this thread's outermost scope lasts.
thread_local Tree* t_pendingTrees = nullptr;

void PayOwed() {
    ChunkHeader* header = t_owed.header;
    if (header == nullptr) return;
    const uint32_t count = t_owed.count;
    t_owed = OwedDrops{nullptr, 0};
    DropLive(header, count);
}

// `count` values or storage blocks of the chunk are gone. Outside a scope
// the count drops at once; within one, when the scope ends or another chunk's
// turn comes, so a chunk never goes early, only a little later.
void DropRun(ChunkHeader* header, uint32_t count) {
    if (!JSONReleaseScope::IsOpen()) {
        DropLive(header, count);
        return;
    }
    if (t_owed.header == header) {
        t_owed.count += count;
        return;
    }
    PayOwed();
    t_owed = OwedDrops{header, count};
}

void DropOne(ChunkHeader* header) {
    DropRun(header, 1);
}

ChunkHeader* ChunkOf(const void* place, uint8_t shift) {
    const uintptr_t mask = (uintptr_t{1} << shift) - 1;
    return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(place) & ~mask);
}

// The tree is freed value by value from now on; its ledger is of no use.
void SpoilTree(Tree* tree) {
    if (!tree->whole.load(std::memory_order_relaxed)) return;
    tov::ScopedLock scoped(tree->lock);
    tree->whole.store(false, std::memory_order_relaxed);
    tree->DropLedger();
    Vector<Tree::HeapBlock>().swap(tree->heapStorage);
}

// Every value of the tree is unreachable: every chunk loses what the tree
// made in it, and what the values hold of shared objects goes from the
// ledger.
void FreeWhole(Tree* tree) {
    // Holds the record while its chunks go.
    tree->chunks.fetch_add(1, std::memory_order_relaxed);
    // First every chunk loses what the tree made in it, while the tree's
    // numbers still hold the chunks they lie in: a chunk of numbers alone
    // (a long list of them) has nothing to lose and goes with its last
    // number below.
    Vector<Tree::Chunk> chunkList;
    chunkList.swap(tree->chunkList);
    PayOwed();
    for (const Tree::Chunk& chunk : chunkList) {
        if (chunk.owned != 0) DropLive(chunk.header, chunk.owned);
    }
    // Numbers and names a batch at a time: the last references of a batch
    // fall under one hold of their table's lock (and a batch as long as a
    // release's group of numbers, whose reads ahead start anew with each).
    constexpr size_t kBatch = 1024;
    const JSONNumber* numbers[kBatch];
    uint32_t counts[kBatch];
    size_t batched = 0;
    const JSONKey* keys[kBatch];
    uint32_t keyCounts[kBatch];
    size_t keysBatched = 0;
    for (const Tree::LedgerBlock* block = tree->ledgerFirst; block != nullptr;
         block = block->next) {
        for (uint32_t i = 0; i < block->count; ++i) {
            const Tree::Entry& entry = block->entries[i];
            if (entry.kind == kSharedKey) {
                keys[keysBatched] = static_cast<const JSONKey*>(entry.shared);
                keyCounts[keysBatched++] = entry.uses;
                if (keysBatched == kBatch) {
                    JSONKey::ReleaseCounts(keys, keyCounts, keysBatched);
                    keysBatched = 0;
                }
                continue;
            }
            numbers[batched] = static_cast<const JSONNumber*>(entry.shared);
            counts[batched++] = entry.uses;
            if (batched == kBatch) {
                JSONNumber::ReleaseCounted(numbers, counts, batched);
                batched = 0;
            }
        }
    }
    if (batched != 0) JSONNumber::ReleaseCounted(numbers, counts, batched);
    if (keysBatched != 0) JSONKey::ReleaseCounts(keys, keyCounts, keysBatched);
    if (tree->trueUses != 0) JSONBoolean::Get(true)->ReleaseCount(tree->trueUses);
    if (tree->falseUses != 0) JSONBoolean::Get(false)->ReleaseCount(tree->falseUses);
    tree->DropLedger();
    for (const Tree::HeapBlock& block : tree->heapStorage) {
        tov::AlignedFree(block.block, block.bytes);
    }
    Vector<Tree::HeapBlock>().swap(tree->heapStorage);
    s_wholeFrees.fetch_add(1, std::memory_order_relaxed);
    ReleaseTree(tree);
}

thread_local JSONTreeArena* t_storageArena = nullptr;

// Before every storage block: the shift of its chunk, or 0 for the heap.
constexpr size_t kStoragePrefix = 8;
// Every value starts with these: its table pointer and its count.
constexpr size_t kPoisonedValueBytes = 16;

}  // namespace

JSONTreeArena::StorageScope::StorageScope(JSONTreeArena& arena) : m_outer(t_storageArena) {
    t_storageArena = &arena;
}

JSONTreeArena::StorageScope::~StorageScope() {
    t_storageArena = m_outer;
}

void* JSONTreeArena::AllocateStorage(size_t bytes) {
    JSONTreeArena* arena = t_storageArena;
    uint8_t* block = nullptr;
    uint64_t shift = 0;
    if (arena != nullptr && arena->m_heapValuesLeft == 0 && bytes <= kLargestStorage) {
        block = static_cast<uint8_t*>(arena->Allocate(bytes + kStoragePrefix));
        shift = arena->m_shift;
    }
    if (block == nullptr) {
        block = static_cast<uint8_t*>(tov::AlignedMalloc(
            bytes + kStoragePrefix, tov::kDefaultAlignment, tov::kMemHintSizeKnown));
        if (block == nullptr) return nullptr;
        shift = 0;
        // A chunk container's storage on the heap: a whole free gives it back.
        Tree* tree = arena != nullptr ? arena->m_tree : nullptr;
        if (tree != nullptr && tree->whole.load(std::memory_order_relaxed)) {
            tree->heapStorage.push_back(Tree::HeapBlock{block, bytes + kStoragePrefix});
        }
    }
    std::memcpy(block, &shift, sizeof(shift));
    return block + kStoragePrefix;
}

void JSONTreeArena::FreeStorage(void* pointer, size_t bytes) {
    if (pointer == nullptr) return;
    uint8_t* block = static_cast<uint8_t*>(pointer) - kStoragePrefix;
    uint64_t shift = 0;
    std::memcpy(&shift, block, sizeof(shift));
    if (shift == 0) {
        tov::AlignedFree(block, bytes + kStoragePrefix);
    } else {
        ChunkHeader* header = ChunkOf(block, static_cast<uint8_t>(shift));
        tov::PoisonMemory(block, bytes + kStoragePrefix);
        DropOne(header);
    }
}

void* JSONTreeArena::AllocateInNewChunk(size_t size) {
    const uint8_t shift = m_chunk == nullptr     ? kFirstShift
                          : m_shift < kLastShift ? static_cast<uint8_t>(m_shift + 1)
                                                 : m_shift;
    const size_t bytes = size_t{1} << shift;
    if (size > bytes - kHeaderSize) return nullptr;
    if (m_tree == nullptr) {
        m_tree = tov::NewObject<Tree>();
        if (m_tree == nullptr) return nullptr;
        // The parse's own hold, until it has ended.
        m_tree->chunks.store(1, std::memory_order_relaxed);
    }
    auto* chunk = static_cast<uint8_t*>(tov::AlignedMalloc(bytes, bytes));
    if (chunk == nullptr) return nullptr;
    s_liveChunks.fetch_add(1, std::memory_order_relaxed);
    Seal();
    // Counted while the chunk fills: nothing made here is seen by
    // another thread before the parse returns.
    auto* header = reinterpret_cast<ChunkHeader*>(chunk);
    *header = ChunkHeader{kOpen, m_tree};
    m_tree->chunks.fetch_add(1, std::memory_order_relaxed);
    m_tree->chunkList.push_back(Tree::Chunk{header, 0});
    m_chunk = chunk;
    m_next = chunk + kHeaderSize + size;
    m_end = chunk + bytes;
    m_shift = shift;
    m_made = 1;
    m_madeShared = 0;
    return chunk + kHeaderSize;
}

void JSONTreeArena::Seal() {
    if (m_chunk == nullptr) return;
    auto* header = reinterpret_cast<ChunkHeader*>(m_chunk);
    m_chunk = nullptr;
    m_next = m_end = nullptr;
    // The current chunk is the tree's last.
    if (m_tree != nullptr && !m_tree->chunkList.empty()) {
        m_tree->chunkList.back().owned = m_made - m_madeShared;
    }
    // The opening count goes, less the values made: what is left counts the
    // values still alive.
    DropLive(header, kOpen - m_made);
}

void JSONTreeArena::Spoil() {
    if (m_tree != nullptr) SpoilTree(m_tree);
}

void JSONTreeArena::TallyNew(const void* shared, uint32_t kind, uint32_t uses) {
    if (m_tree == nullptr) return;
    if (m_tally == nullptr) {
        m_tally = static_cast<TallySlot*>(tov::Malloc(sizeof(TallySlot) * kTallySlots));
        if (m_tally == nullptr) {
            Spoil();
            return;
        }
        std::memset(static_cast<void*>(m_tally), 0, sizeof(TallySlot) * kTallySlots);
    }
    TallySlot& slot = m_tally[TallySlotOf(shared)];
    if (slot.shared == shared) {
        slot.uses += uses;
        return;
    }
    if (slot.shared != nullptr && !m_tree->Record(Tree::Entry{slot.shared, slot.uses, slot.kind})) {
        Spoil();
    }
    slot = TallySlot{shared, uses, kind};
}

void JSONTreeArena::TallyKeyUses(const JSONKey* key, uint32_t uses) {
    // Through the recent entries, as single uses go: a place whose name
    // changes often adds to the entry of a name used again soon.
    TallyNew(key, kSharedKey, uses);
}

void JSONTreeArena::TallyNumberUses(const JSONNumber* number, uint32_t uses) {
    if (m_tree == nullptr) return;
    if (!m_tree->Record(Tree::Entry{number, uses, kSharedNumber})) Spoil();
}

void JSONTreeArena::TallyNumberUses(const JSONNumber* const* numbers, const uint32_t* uses,
                                    size_t count) {
    if (m_tree == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        if (uses[i] != 0) TallyNumberUses(numbers[i], uses[i]);
    }
}

void JSONTreeArena::FlushTally() {
    if (m_tally == nullptr) return;
    for (uint32_t i = 0; i < kTallySlots; ++i) {
        const TallySlot& slot = m_tally[i];
        if (slot.shared != nullptr && m_tree != nullptr &&
            !m_tree->Record(Tree::Entry{slot.shared, slot.uses, slot.kind})) {
            Spoil();
        }
    }
    tov::Free(m_tally);
    m_tally = nullptr;
}

void JSONTreeArena::Finish(bool succeeded) {
    if (m_tree == nullptr) {
        FlushTally();
        return;
    }
    if (!succeeded) Spoil();
    FlushTally();
    Tree* tree = m_tree;
    {
        tov::ScopedLock scoped(tree->lock);
        tree->tops = m_tops;
        tree->trueUses = m_trueUses;
        tree->falseUses = m_falseUses;
    }
    tree->finished.store(true, std::memory_order_release);
    // The parse's own hold goes once its last chunk is sealed (the
    // destructor); until then the record stays.
}

JSONTreeArena::~JSONTreeArena() {
    if (m_tree != nullptr && !m_tree->finished.load(std::memory_order_relaxed)) Spoil();
    FlushTally();
    Seal();
    if (m_tree != nullptr) ReleaseTree(m_tree);
}

void JSONTreeArena::NoteHeld(const JSONValue* value) {
    Tree* tree = ChunkOf(value, value->m_arenaShift)->tree;
    if (tree != nullptr && tree->whole.load(std::memory_order_relaxed)) {
        tree->held.fetch_add(1, std::memory_order_relaxed);
    }
}

int32_t JSONTreeArena::ReleaseInChunk(const JSONValue* value) {
    Tree* tree = ChunkOf(value, value->m_arenaShift)->tree;
    const int32_t count = --value->m_refCount;
    const bool whole = tree != nullptr && tree->whole.load(std::memory_order_relaxed);
    if (count != 0) {
        if (whole) tree->held.fetch_sub(1, std::memory_order_relaxed);
        return count;
    }
    if (!whole || !tree->finished.load(std::memory_order_acquire)) {
        value->Destroy();
        return 0;
    }
    // A value of a tree that nothing changed, let go of by what held it:
    // destroyed (or freed with its whole tree) when the outermost release
    // scope ends, which one is opened here for when none is.
    std::optional<JSONReleaseScope> scope;
    if (!JSONReleaseScope::IsOpen()) scope.emplace();
    tov::ScopedLock scoped(tree->lock);
    tree->deadTops.push_back(value);
    --tree->tops;
    if (!tree->pending) {
        tree->pending = true;
        tree->nextPending = t_pendingTrees;
        t_pendingTrees = tree;
    }
    return 0;
}

void JSONTreeArena::NoteChange(const JSONValue* container) {
    if (container->m_arenaShift == 0) return;
    Tree* tree = ChunkOf(container, container->m_arenaShift)->tree;
    if (tree == nullptr || !tree->finished.load(std::memory_order_acquire)) return;
    SpoilTree(tree);
}

void JSONTreeArena::SettleReleasedTrees() {
    while (Tree* tree = t_pendingTrees) {
        t_pendingTrees = tree->nextPending;
        Vector<const JSONValue*> dead;
        bool whole = false;
        {
            tov::ScopedLock scoped(tree->lock);
            tree->pending = false;
            tree->nextPending = nullptr;
            dead.swap(tree->deadTops);
            whole = tree->whole.load(std::memory_order_relaxed) && tree->tops == 0 &&
                    tree->held.load(std::memory_order_acquire) == 0;
        }
        if (whole) {
            FreeWhole(tree);
            continue;
        }
        // Some value of it is still held elsewhere: every value goes as its
        // count says, the ones let go of now first.
        SpoilTree(tree);
        for (const JSONValue* value : dead) value->Destroy();
    }
}

uint32_t JSONTreeArena::GetWholeFreeCount() {
    return s_wholeFrees.load(std::memory_order_relaxed);
}

template <typename Value>
void JSONTreeArena::EndInPlace(const Value* value) {
    value->~Value();
    // A chunk never hands a place out twice: in sanitizer builds a dead
    // value's table pointer and count stay marked, so a late call or release
    // through it is caught where it happens.
    tov::PoisonMemory(value, kPoisonedValueBytes);
}

void JSONTreeArena::Destroy(const JSONValue* value) {
    ChunkHeader* header = ChunkOf(value, value->m_arenaShift);
    EndInPlace(value);
    DropOne(header);
}

void JSONTreeArena::DestroyNumbers(const JSONNumber* const* numbers, size_t count) {
    ChunkHeader* run = nullptr;
    uint32_t runLength = 0;
    for (size_t i = 0; i < count; ++i) {
        const JSONNumber* number = numbers[i];
        if (number->m_arenaShift == 0) {
            delete number;
            continue;
        }
        ChunkHeader* header = ChunkOf(number, number->m_arenaShift);
        EndInPlace(number);
        if (header == run) {
            ++runLength;
            continue;
        }
        if (runLength != 0) DropRun(run, runLength);
        run = header;
        runLength = 1;
    }
    if (runLength != 0) DropRun(run, runLength);
}

void JSONTreeArena::PayOwedDrops() {
    PayOwed();
}

uint32_t JSONTreeArena::GetLiveChunkCount() {
    return s_liveChunks.load(std::memory_order_relaxed);
}
