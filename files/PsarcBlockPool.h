// Reusable decompression input buffers for the common 64 KiB block size.
#pragma once

#include <cstdint>

class PsarcBlockPool {
public:
    static constexpr uint32_t kPooledBlockSize = 65536;
    static constexpr int kBufferCount = 4;

    // Before the first archive is opened, and at exit.
    static void Init();
    static void Shutdown();

    // Bytes an input buffer for the block size holds (zlib's bound).
    static uint32_t GetCapacity(uint32_t blockSize);

    // Null for any compression code but zlib; a pooled buffer when the block
    // size is 64 KiB and one is free; otherwise a new one.
    static uint8_t* Acquire(uint32_t compression, uint32_t blockSize);
    static void Release(uint8_t* buffer);
};
