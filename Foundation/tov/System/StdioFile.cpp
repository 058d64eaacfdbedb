// The stream file: thin calls into the C runtime.
#include "tov/System/StdioFile.h"

#include <sys/stat.h>

namespace tov {

bool StdioFile::ReadLine(char* buffer, int32_t count) {
    if (m_stream == nullptr || buffer == nullptr || count <= 0) return false;
    // A line longer than count - 1 bytes comes back in pieces over successive calls, and only the
    // last piece carries the newline, which fgets keeps in the buffer.
    return std::fgets(buffer, count, m_stream) != nullptr;
}

bool StdioFile::WriteText(const char* text) {
    if (m_stream == nullptr || text == nullptr) return false;
    return std::fprintf(m_stream, "%s", text) >= 0;
}

bool StdioFile::Flush() {
    return m_stream != nullptr && std::fflush(m_stream) == 0;
}

uint64_t StdioFile::GetSize64() {
    if (m_stream == nullptr) return 0;
    struct stat status;
    // The status describes the open file, not the stream, so bytes still waiting in the stream's
    // write buffer are not counted until Flush.
    if (fstat(fileno(m_stream), &status) != 0 || status.st_size < 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

uint32_t StdioFile::GetSize() {
    uint64_t size = GetSize64();
    // File sizes are 32 bits in the foundation.
    return size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
}

uint32_t StdioFile::RawRead(void* buffer, uint32_t count) {
    if (m_stream == nullptr || buffer == nullptr) return 0;
    // With an item size of 1 the result is a byte count; a short count means end of file or an
    // error, without telling which.
    return static_cast<uint32_t>(std::fread(buffer, 1, count, m_stream));
}

uint32_t StdioFile::RawWrite(const void* buffer, uint32_t count) {
    if (m_stream == nullptr || buffer == nullptr) return 0;
    return static_cast<uint32_t>(std::fwrite(buffer, 1, count, m_stream));
}

}  // namespace tov
