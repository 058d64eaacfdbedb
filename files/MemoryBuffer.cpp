// Counted memory blocks.
#include "files/MemoryBuffer.h"

MemoryBuffer* MemoryBuffer::Create(void* data, uint32_t size, uint64_t modificationTime,
                                   MemoryFreeFunction freeFunction, void* context) {
    return new MemoryBuffer(data, size, modificationTime, freeFunction, context);
}

void MemoryBuffer::FreeMallocedData(void* data, void*) {
    tov::Free(data);
}

MemoryBuffer::MemoryBuffer(void* data, uint32_t size, uint64_t modificationTime,
                           MemoryFreeFunction freeFunction, void* context)
    : m_data(static_cast<uint8_t*>(data)),
      m_size(size),
      m_modificationTime(modificationTime),
      m_freeFunction(freeFunction),
      m_context(context) {}

MemoryBuffer::~MemoryBuffer() {
    if (m_freeFunction != nullptr) m_freeFunction(m_data, m_context);
}
