// The default file: a buffered runtime-library stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "tov/Files/File.h"

namespace tov {

class Win32File : public File {
public:
    Win32File() = default;
    ~Win32File() override;

    // %VAR% references are expanded and the path reaches the operating system
    // as described in tov/Files/NativePath.h. Answers whether the file is good;
    // the buffer is taken only then, and only for a size above 0.
    bool Open(const char* path, int32_t kind, uint32_t bufferSize, bool flushEachWrite);

    bool IsGood() const override { return m_good; }
    bool Flush() override;
    bool Seek(int64_t offset, int32_t origin) override;
    uint32_t GetSize() override;
    uint64_t GetSize64() override;
    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void* buffer, uint32_t count) override;

private:
    bool IsReadingKind() const;

    bool m_good = false;
    int32_t m_kind = 0;
    uint32_t m_bufferSize = 0;
    // Bytes of read data in the buffer.
    uint32_t m_fill = 0;
    // Next byte in the buffer: the next to read, or the end of pending writes.
    uint32_t m_bufferPosition = 0;
    uint8_t* m_buffer = nullptr;
    FILE* m_stream = nullptr;
    bool m_flushEachWrite = false;
};

}  // namespace tov
