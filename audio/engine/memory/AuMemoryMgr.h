// The sound engine's memory manager: a table of pools, each a region of its
// own served by a first-fit allocator (or split into equal blocks), with the
// bytes in use counted per pool.
//
// Thread safety: Malloc, Malign, Free and Falign take the pool's own lock and
// may be called from any thread. GetBlock and ReleaseBlock take no lock; the
// owner of a fixed-block pool serialises them. Pools are created and
// destroyed by the engine's start-up and shutdown (and the bank thread for a
// bank's pool); Init and Term run before and after every other call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "audio/engine/core/AuTypes.h"

namespace AU::MemoryMgr {

// Bits 0 and 1 say where a pool's memory comes from.
constexpr uint32_t AuMemAttrSourceMask = 0x3;
constexpr uint32_t AuMemAttrCallerMemory = 0x0;  // the caller hands in the region
constexpr uint32_t AuMemAttrAllocated = 0x1;     // the manager allocates it
constexpr uint32_t AuMemAttrFixedBlocks = 0x8;   // equal blocks from GetBlock

struct MemSettings {
    uint32_t maxNumPools = 32;  // slots of the pool table
};

// What GetPoolMemoryUsed reports.
struct PoolMemInfo {
    uint32_t reservedBytes = 0;  // the pool's size
    uint32_t usedBytes = 0;      // sum of size + 8 of every live block
};

// Creates the pool table. AU_Fail when it exists already or cannot be made.
AURESULT Init(const MemSettings* settings = nullptr);
// Destroys every pool still alive and the table.
void Term();
bool IsInitialized();

// (memory address or null, size in bytes, block size, attributes, block
// alignment) -> pool id, or -1. A pool of caller memory needs an address; an
// allocated pool ignores it. Fixed-block pools split the region into blocks
// of the block size; other pools serve any size up to what is free.
AuMemPoolId CreatePool(void* address, uint32_t size, uint32_t blockSize, uint32_t attributes,
                       uint32_t blockAlign = 0);
// Frees the memory when the manager allocated it, and the slot.
AURESULT DestroyPool(AuMemPoolId poolId);
// AU_Success when the id names a pool in use, else AU_InvalidID.
AURESULT CheckPoolId(AuMemPoolId poolId);
uint32_t GetPoolAttributes(AuMemPoolId poolId);
uint32_t GetMaxPools();
uint32_t GetNumPools();

// Null for size 0 or when the pool cannot serve the request. Blocks are
// aligned to the pool's block alignment (16 at least).
void* Malloc(AuMemPoolId poolId, size_t size);
void* Malign(AuMemPoolId poolId, size_t size, uint32_t alignment);
// Null blocks are accepted. Always AU_Success for a block of that pool.
AURESULT Free(AuMemPoolId poolId, void* block);
AURESULT Falign(AuMemPoolId poolId, void* block);

// Fixed-block pools only; no lock.
void* GetBlock(AuMemPoolId poolId);
AURESULT ReleaseBlock(AuMemPoolId poolId, void* block);
uint32_t GetBlockSize(AuMemPoolId poolId);

void GetPoolMemoryUsed(AuMemPoolId poolId, PoolMemInfo& info);

}  // namespace AU::MemoryMgr
