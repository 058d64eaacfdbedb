// Reading bytes in memory through the foundation's file interface.
#include "tools/songgen/ChartBytesFile.h"

#include <algorithm>
#include <cstring>

namespace songgen {

// Serves reads from a byte vector: Seek moves the inherited position and refuses targets outside 0
// to the size, while RawRead copies from that position and leaves it where it was.
bool ChartBytesFile::Seek(int64_t offset, int32_t origin) {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : int64_t(m_bytes.size());
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t(m_bytes.size())) return false;
    m_position = int32_t(target);
    return true;
}

uint32_t ChartBytesFile::RawRead(void* buffer, uint32_t count) {
    const size_t position = size_t(std::max(m_position, 0));
    if (position >= m_bytes.size()) return 0;
    // With 10 bytes and position 8, a count of 4 copies 2.
    const uint32_t taken = uint32_t(std::min<size_t>(count, m_bytes.size() - position));
    std::memcpy(buffer, m_bytes.data() + position, taken);
    return taken;
}

}  // namespace songgen
