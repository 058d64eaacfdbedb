// A file over a memory buffer.
#pragma once

#include <cstdint>

#include "files/IFile.h"
#include "files/MemoryBuffer.h"

// Keeps a read position over a counted reference to a MemoryBuffer, so the bytes stay valid until
// Close drops that reference or the file is destroyed; IsOpen simply tells whether the reference
// is still held.
class MemoryFile : public IFile {
public:
    static MemoryFile* Create(MemoryBuffer* buffer);

    uint32_t Read(void* destination, uint32_t count) override;
    uint32_t GetSize() override;
    uint32_t Tell() override;
    // Seeking to exactly the end succeeds.
    bool Seek(uint32_t position) override;
    uint64_t GetModificationTime() override;
    bool IsOpen() override { return static_cast<bool>(m_buffer); }
    // Drops the reference only; the position keeps its value.
    void Close() override { m_buffer = nullptr; }
    bool Write(const void*, uint32_t) override { return false; }

    MemoryBuffer* GetBuffer() const { return m_buffer.Get(); }

protected:
    explicit MemoryFile(MemoryBuffer* buffer) : m_buffer(buffer) {}

private:
    MemoryBufferPtr m_buffer;
    uint32_t m_position = 0;
};
