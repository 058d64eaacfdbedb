// A counted block of bytes that knows how to free itself; one buffer may back
// files on several threads.
#pragma once

#include <cstdint>

#include "files/CountedPtr.h"
#include "files/FileObjectBase.h"

// Called with the data and the context when the buffer dies.
using MemoryFreeFunction = void (*)(void* data, void* context);

class MemoryBuffer : public FileObjectBase {
public:
    static MemoryBuffer* Create(void* data, uint32_t size, uint64_t modificationTime,
                                MemoryFreeFunction freeFunction, void* context);

    // A free function for data taken with tov::Malloc.
    static void FreeMallocedData(void* data, void* context);

    uint8_t* GetData() const { return m_data; }
    uint32_t GetSize() const { return m_size; }
    uint64_t GetModificationTime() const { return m_modificationTime; }

private:
    MemoryBuffer(void* data, uint32_t size, uint64_t modificationTime,
                 MemoryFreeFunction freeFunction, void* context);
    ~MemoryBuffer() override;

    uint8_t* m_data;
    uint32_t m_size;
    uint64_t m_modificationTime;
    MemoryFreeFunction m_freeFunction;
    void* m_context;
};

using MemoryBufferPtr = CountedPtr<MemoryBuffer>;
