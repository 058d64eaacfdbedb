// A byte stream over memory: a read-only stream over the caller's buffer, or
// a growing write stream that owns its buffer until it is handed out.
#pragma once

#include <cstdint>
#include <cstring>

#include "tov/Files/File.h"

class KyMemStream final : public tov::File {
public:
    static constexpr uint32_t kInitialCapacity = 1024;
    // Past this a growth adds 32 MiB at a time.
    static constexpr uint32_t kLargeGrowth = 0x2000000;

    // An empty write stream owning a 1024-byte buffer.
    KyMemStream();
    // A read stream over the caller's bytes, which must outlive it.
    KyMemStream(const void* buffer, uint32_t size);
    ~KyMemStream() override;

    bool IsGood() const override { return true; }
    // From the current position (origin 1) or the start (0) or the end (2):
    // refused when the new position is negative or not below the capacity.
    bool Seek(int64_t offset, int32_t origin) override;
    uint32_t GetSize() override { return m_end; }
    uint32_t RawRead(void* buffer, uint32_t count) override;
    // Reads `count` bytes that lie before `limit` and the end, without a swap
    // or a call through the file's tables; false, with nothing read, where
    // fewer are left.
    bool ReadWithin(void* buffer, uint32_t count, uint32_t limit) {
        const uint32_t position = static_cast<uint32_t>(m_position);
        const uint32_t end = limit < m_end ? limit : m_end;
        if (m_position < 0 || position > end || count > end - position) return false;
        // No copy of nothing: an empty read may come with no buffer at all.
        if (count > 0) std::memcpy(buffer, m_data + position, count);
        m_position += static_cast<int32_t>(count);
        return true;
    }
    // Nothing is written into a caller's buffer.
    uint32_t RawWrite(const void* buffer, uint32_t count) override;

    uint32_t GetCapacity() const { return m_capacity; }
    // The buffer, from now on the caller's to free with tov::Free.
    char* GetBuffer();
    const char* GetData() const { return m_data; }
    bool IsReadOnly() const { return m_readOnly; }

private:
    bool GrowFor(uint32_t count);

    char* m_data = nullptr;
    uint32_t m_end = 0;
    uint32_t m_capacity = 0;
    bool m_readOnly = false;
    bool m_handedOut = false;
};
