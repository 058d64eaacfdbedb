// Memory streams: reads over a caller's buffer, writes into a growing one.
#include "engine/main/stream/KyMemStream.h"

#include <algorithm>
#include <cstring>

#include "tov/Memory/Memory.h"

// Keeps a byte buffer with a position, an end of the data and a capacity: reads stop at the end,
// while writes first enlarge the buffer through GrowFor. A read-only stream borrows its bytes, so
// its destructor frees nothing and its writes answer 0. RawRead and RawWrite leave m_position as
// it is.
KyMemStream::KyMemStream() {
    m_data = static_cast<char*>(tov::Malloc(kInitialCapacity));
    if (m_data != nullptr) m_capacity = kInitialCapacity;
}

KyMemStream::KyMemStream(const void* buffer, uint32_t size)
    : m_data(static_cast<char*>(const_cast<void*>(buffer))),
      m_end(buffer != nullptr ? size : 0),
      m_capacity(m_end),
      m_readOnly(true) {}

KyMemStream::~KyMemStream() {
    if (!m_readOnly && !m_handedOut) tov::Free(m_data);
}

bool KyMemStream::Seek(int64_t offset, int32_t origin) {
    int64_t base = m_position;
    if (origin == 0) base = 0;
    else if (origin == 2) base = m_end;
    const int64_t target = base + offset;
    if (target < 0 || target >= static_cast<int64_t>(m_capacity)) return false;
    m_position = static_cast<int32_t>(target);
    return true;
}

uint32_t KyMemStream::RawRead(void* buffer, uint32_t count) {
    const uint32_t position = static_cast<uint32_t>(m_position);
    // A position past the end, which Seek permits below the capacity, gives 0 here rather than a
    // wrapped difference.
    const uint32_t available = position < m_end ? m_end - position : 0;
    const uint32_t read = std::min(count, available);
    if (read > 0) std::memcpy(buffer, m_data + position, read);
    return read;
}

bool KyMemStream::GrowFor(uint32_t count) {
    const uint32_t position = static_cast<uint32_t>(m_position);
    const uint32_t free = m_capacity - position;
    if (free >= count) return true;
    const uint64_t missing = uint64_t{count} - free;
    // Doubles where that is enough, else grows by exactly what is missing: at position 1000 of
    // 1024, 100 bytes lead to 2048 and 5000 bytes to 6000.
    uint64_t growth = count <= uint64_t{m_capacity} + free ? m_capacity : missing;
    if (growth > kLargeGrowth && missing < kLargeGrowth) growth = kLargeGrowth;
    const uint64_t capacity = uint64_t{m_capacity} + growth;
    if (capacity > 0x7FFFFFFF) return false;
    char* data = static_cast<char*>(tov::Malloc(static_cast<size_t>(capacity)));
    if (data == nullptr) return false;
    if (m_end > 0) std::memcpy(data, m_data, m_end);
    tov::Free(m_data);
    m_data = data;
    m_capacity = static_cast<uint32_t>(capacity);
    return true;
}

uint32_t KyMemStream::RawWrite(const void* buffer, uint32_t count) {
    if (m_readOnly || m_handedOut || !GrowFor(count)) return 0;
    const uint32_t position = static_cast<uint32_t>(m_position);
    std::memcpy(m_data + position, buffer, count);
    m_end = std::max(m_end, position + count);
    return count;
}

char* KyMemStream::GetBuffer() {
    // From here on the destructor leaves the buffer alone and RawWrite refuses, since the caller
    // may free it.
    m_handedOut = true;
    return m_data;
}
