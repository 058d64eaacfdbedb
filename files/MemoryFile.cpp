// Files over memory buffers.
#include "files/MemoryFile.h"

#include <cstring>

MemoryFile* MemoryFile::Create(MemoryBuffer* buffer) {
    if (buffer == nullptr) return nullptr;
    return new MemoryFile(buffer);
}

uint32_t MemoryFile::Read(void* destination, uint32_t count) {
    if (!m_buffer || m_position >= m_buffer->GetSize()) return 0;
    uint32_t available = m_buffer->GetSize() - m_position;
    if (count > available) count = available;
    if (count == 0) return 0;
    std::memcpy(destination, m_buffer->GetData() + m_position, count);
    m_position += count;
    return count;
}

uint32_t MemoryFile::GetSize() {
    return m_buffer ? m_buffer->GetSize() : 0;
}

uint32_t MemoryFile::Tell() {
    return m_buffer ? m_position : 0;
}

bool MemoryFile::Seek(uint32_t position) {
    if (!m_buffer || position > m_buffer->GetSize()) return false;
    m_position = position;
    return true;
}

uint64_t MemoryFile::GetModificationTime() {
    return m_buffer ? m_buffer->GetModificationTime() : 0;
}
