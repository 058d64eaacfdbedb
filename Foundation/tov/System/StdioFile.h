// A tov::File over a C stream that is already open, such as the standard
// streams that the script language's io library hands out.
#pragma once

#include <cstdio>

#include "tov/Files/File.h"

namespace tov {

// Does not close its stream. Seeking does nothing and the position reads 0:
// the standard streams have neither.
class StdioFile : public File {
public:
    explicit StdioFile(FILE* stream) : m_stream(stream) {}

    // fgets: at most count - 1 bytes and the terminator; false at the end.
    bool ReadLine(char* buffer, int32_t count);
    // fprintf with "%s"; false when the stream reports an error.
    bool WriteText(const char* text);

    bool IsGood() const override { return true; }
    bool IsOpen() const { return true; }
    int32_t Tell() const override { return 0; }
    bool SeekRelative(int32_t) override { return true; }
    bool Seek(int64_t, int32_t) override { return true; }
    bool Flush() override;
    // The file size from the stream's file status; 0 when it has none.
    uint32_t GetSize() override;
    uint64_t GetSize64() override;
    uint32_t RawRead(void* buffer, uint32_t count) override;
    uint32_t RawWrite(const void* buffer, uint32_t count) override;

    FILE* GetStream() const { return m_stream; }

private:
    FILE* m_stream;
};

}  // namespace tov
