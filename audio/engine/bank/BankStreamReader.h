// The bank loader's source of bytes: a bank file read through a standard
// stream of the stream manager, in whole transfer blocks through one reusable
// buffer, or a bank image that the game holds in memory.
//
// Thread safety: the bank thread only, but for SetIOSettings (any thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/engine/core/AuTypes.h"

namespace AU {
class StdStream;
struct AuFileSystemFlags;
}  // namespace AU

class CAuBankStreamReader {
public:
    static constexpr uint32_t kMinimumBuffer = 0x8000;
    static constexpr float kDefaultThroughput = 1048.576f;  // bytes per millisecond
    static constexpr uint8_t kDefaultPriority = 50;

    CAuBankStreamReader() = default;
    ~CAuBankStreamReader() { Term(); }
    CAuBankStreamReader(const CAuBankStreamReader&) = delete;
    CAuBankStreamReader& operator=(const CAuBankStreamReader&) = delete;

    // AU_Fail when already initialised.
    AURESULT Init();
    // Closes any stream and frees the buffer.
    void Term();
    // AU_InvalidParameter for a negative throughput or a priority above 100.
    AURESULT SetIOSettings(float throughput, uint8_t priority);
    float GetThroughput() const { return m_throughput.load(); }
    uint8_t GetPriority() const { return m_priority.load(); }

    // Opens the bank file, first asking with the flag byte set, then without
    // it; then moves to `startOffset`. The stream's result on failure, AU_Fail
    // for a stream without a block size or one that ends before the offset,
    // AU_InsufficientMemory when the buffer cannot grow.
    AURESULT OpenByName(const char* name, uint32_t recordValue, uint32_t startOffset);
    // As OpenByName, by file id; the retry without the flag byte happens only
    // when the caller set it.
    AURESULT OpenById(uint32_t fileId, uint32_t firstValue, uint32_t secondValue, bool flag,
                      uint32_t startOffset);
    // The bank is read from this image from now on.
    void SetMemoryBank(const void* image, uint32_t size);
    void Reset();
    // Destroys the stream, forgets the image.
    void Close();

    // Up to `size` bytes; AU_Success with fewer at the end of the bank.
    AURESULT Read(void* destination, uint32_t size, uint32_t& bytesRead);
    // AU_BankReadShort when fewer than `size` bytes arrive.
    AURESULT ReadExact(void* destination, uint32_t size);
    // AU_Success with the bytes skipped, fewer at the end of the bank.
    AURESULT Skip(uint32_t size, uint32_t& bytesSkipped);
    // The next `size` bytes: in place when the image or the buffer holds them,
    // else in a copy that FreeCopy releases. Null when fewer than `size` bytes
    // remain (*result AU_InvalidFile) or the copy cannot be allocated
    // (*result AU_InsufficientMemory).
    const uint8_t* GetData(uint32_t size, AURESULT* result = nullptr);
    void FreeCopy();

    bool IsMemoryBank() const { return m_memory != nullptr; }
    uint32_t GetCapacity() const { return m_capacity; }

private:
    AURESULT PrepareStream(AU::StdStream* stream, uint32_t startOffset);
    // Reads whole blocks into `destination`; the stream's answer.
    AURESULT ReadBlocks(void* destination, uint32_t size, uint32_t& bytesRead);
    // Fills the empty buffer; AU_Success with 0 bytes at the end of the file.
    AURESULT FillBuffer(uint32_t& bytesRead);

    uint8_t* m_buffer = nullptr;  // 32-byte aligned, default pool
    uint8_t* m_readPointer = nullptr;
    uint32_t m_remaining = 0;  // unread bytes of the buffer, or of the image
    uint32_t m_capacity = 0;
    uint32_t m_blockSize = 0;
    uint8_t* m_copy = nullptr;  // a block handed out by GetData
    const uint8_t* m_memory = nullptr;
    AU::StdStream* m_stream = nullptr;
    // Set by game threads, read by the bank thread.
    std::atomic<float> m_throughput{kDefaultThroughput};
    std::atomic<uint8_t> m_priority{kDefaultPriority};
    bool m_initialised = false;
};
