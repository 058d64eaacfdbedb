// The default file: a runtime-library stream behind a buffer of our own.
#include "tov/Files/Win32File.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "tov/Files/NativePath.h"

namespace tov {
namespace {

// "e": the descriptor does not leak into child processes. Linux has no share
// modes, so the Windows "deny other writers" has no counterpart here.
const char* ModeOfKind(int32_t kind) {
    switch (kind) {
        case kFileReadBinary:
            return "rbe";
        case kFileWriteBinary:
            return "wbe";
        case kFileReadText:
            return "re";
        case kFileWriteText:
            return "we";
        case kFileAppendText:
            return "ae";
        // Append-binary and any kind without a case of its own land here. IsReadingKind counts
        // them as writing kinds, and "a" leaves existing contents in place.
        default:
            return "abe";
    }
}

}  // namespace

Win32File::~Win32File() {
    if (m_stream != nullptr) {
        // After a failure the pending bytes are given up instead of being sent to a stream that
        // already refused data.
        if (m_good) Flush();
        // Closed even after a failed write, or the stream would leak.
        fclose(m_stream);
    }
    Free(m_buffer);
}

bool Win32File::IsReadingKind() const {
    // Both read kinds buffer read-ahead: text reading is as binary here.
    return m_kind == kFileReadBinary || m_kind == kFileReadText;
}

bool Win32File::Open(const char* path, int32_t kind, uint32_t bufferSize, bool flushEachWrite) {
    // A second Open is refused before any member changes, so the stream and buffer in use stay
    // intact.
    if (m_stream != nullptr) return false;
    m_kind = kind;
    m_bufferSize = bufferSize;
    m_flushEachWrite = flushEachWrite;
    m_good = false;

    utf8string expanded;
    if (path == nullptr || !ExpandPathVariables(path, kMaxPath - 1, expanded)) return false;
    utf8string native = ToNativePath(expanded.c_str());
    m_stream = fopen(native.c_str(), ModeOfKind(kind));
    if (m_stream == nullptr) return false;
    struct stat status;
    // On Linux fopen can open a directory for reading, and only the reads then fail; directories
    // are turned away here instead.
    if (fstat(fileno(m_stream), &status) != 0 || S_ISDIR(status.st_mode)) {
        fclose(m_stream);
        m_stream = nullptr;
        return false;
    }
    if (bufferSize != 0) {
        m_buffer = static_cast<uint8_t*>(Malloc(bufferSize));
        if (m_buffer == nullptr) {
            fclose(m_stream);
            m_stream = nullptr;
            return false;
        }
    }
    // Set last, because the read, write and seek methods take a true m_good to mean that the
    // stream and any requested buffer are in place.
    m_good = true;
    return true;
}

bool Win32File::Flush() {
    if (m_stream == nullptr) return false;
    if (IsReadingKind()) {
        // Dropping the read-ahead moves the stream back to what the caller has
        // read, so the next read continues where the last one stopped.
        uint32_t unread = m_fill - m_bufferPosition;
        m_fill = 0;
        m_bufferPosition = 0;
        // With m_fill 16 and m_bufferPosition 10 the stream stands 6 bytes ahead of the caller, so
        // it is moved back by 6.
        if (unread != 0 && fseeko(m_stream, -static_cast<off_t>(unread), SEEK_CUR) != 0) {
            m_good = false;
            return false;
        }
        return true;
    }
    uint32_t pending = m_bufferPosition;
    // Cleared before the write, so that a later Flush does not send the same bytes again after a
    // partial or failed write.
    m_bufferPosition = 0;
    if (pending != 0 && fwrite(m_buffer, 1, pending, m_stream) < pending) {
        m_good = false;
        return false;
    }
    // The stream's own buffer is where a full disk shows.
    if (fflush(m_stream) != 0) {
        m_good = false;
        return false;
    }
    return true;
}

bool Win32File::Seek(int64_t offset, int32_t origin) {
    if (!m_good) return false;
    if (origin == SEEK_CUR && IsReadingKind()) {
        // A relative move inside the read-ahead leaves the stream alone. With 16 bytes buffered
        // and position 10, an offset of 3 only sets the position to 13; an offset of 20 gives 30,
        // outside the buffer, and takes the slow way below.
        int64_t target = static_cast<int64_t>(m_bufferPosition) + offset;
        if (target >= 0 && target <= static_cast<int64_t>(m_fill)) {
            m_bufferPosition = static_cast<uint32_t>(target);
            m_position += static_cast<int32_t>(offset);
            return true;
        }
    }
    // Must come before fseeko: pending writes belong at the old place, and for reading kinds
    // SEEK_CUR would otherwise count from the end of the read-ahead instead of from the caller's
    // position.
    if (!Flush()) return false;
    if (fseeko(m_stream, static_cast<off_t>(offset), origin) != 0) {
        m_good = false;
        return false;
    }
    m_position = static_cast<int32_t>(ftello(m_stream));
    return true;
}

uint32_t Win32File::GetSize() {
    if (!m_good) return 0;
    // Bytes still in our buffer belong to the file too.
    if (!IsReadingKind() && !Flush()) return 0;
    // For reading kinds this is the position behind the read-ahead. Restoring exactly it keeps the
    // buffered bytes and the stream in step, so no Flush is needed.
    off_t current = ftello(m_stream);
    if (current < 0 || fseeko(m_stream, 0, SEEK_END) != 0) return 0;
    off_t end = ftello(m_stream);
    fseeko(m_stream, current, SEEK_SET);
    if (end < 0) return 0;
    // Sizes that do not fit 32 bits are reported as 4294967295; GetSize64 gives the full value.
    return static_cast<uint32_t>(std::min<off_t>(end, UINT32_MAX));
}

uint64_t Win32File::GetSize64() {
    if (m_stream == nullptr) return 0;
    // fstat sees only what has reached the system, so pending writes go out first. After a failure
    // the size is still answered, without another attempt to write.
    if (m_good && !IsReadingKind()) Flush();
    struct stat status;
    if (fstat(fileno(m_stream), &status) != 0) return 0;
    return static_cast<uint64_t>(status.st_size);
}

uint32_t Win32File::RawRead(void* buffer, uint32_t count) {
    if (!m_good || !IsReadingKind() || count == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t available = m_fill - m_bufferPosition;
    if (available >= count) {
        std::memcpy(out, m_buffer + m_bufferPosition, count);
        m_bufferPosition += count;
        return count;
    }
    if (available != 0) std::memcpy(out, m_buffer + m_bufferPosition, available);
    m_fill = 0;
    m_bufferPosition = 0;
    uint32_t rest = count - available;
    // A rest larger than the buffer is read straight into the caller's memory. This also covers a
    // buffer size of 0, where any rest is larger and m_buffer is never touched.
    if (rest > m_bufferSize) {
        return available + static_cast<uint32_t>(fread(out + available, 1, rest, m_stream));
    }
    m_fill = static_cast<uint32_t>(fread(m_buffer, 1, m_bufferSize, m_stream));
    // With 6 bytes left and 8 asked for, rest is 2: the buffer is refilled, 2 bytes are taken and
    // the next read starts at position 2. Near the end of the file m_fill may be smaller than
    // rest, and the answer is then short.
    uint32_t taken = std::min(rest, m_fill);
    std::memcpy(out + available, m_buffer, taken);
    m_bufferPosition = taken;
    return available + taken;
}

uint32_t Win32File::RawWrite(const void* buffer, uint32_t count) {
    if (!m_good || IsReadingKind() || count == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // Nothing is ever left in m_buffer on this path, so direct writes cannot overtake buffered
    // ones.
    if (m_flushEachWrite || m_bufferSize == 0) {
        uint32_t written = static_cast<uint32_t>(fwrite(bytes, 1, count, m_stream));
        if (written < count) m_good = false;
        if (m_flushEachWrite && fflush(m_stream) != 0) m_good = false;
        return written;
    }
    uint32_t taken = std::min(count, m_bufferSize - m_bufferPosition);
    std::memcpy(m_buffer + m_bufferPosition, bytes, taken);
    m_bufferPosition += taken;
    if (m_bufferPosition == m_bufferSize && !Flush()) return 0;
    uint32_t rest = count - taken;
    if (rest == 0) return count;
    // A rest above 0 means the buffer was filled and has just been flushed, so writing directly
    // keeps the byte order. With a buffer of 8 holding 5, a write of 20 buffers 3, flushes and
    // writes 17 directly; a write of 6 buffers 3, flushes and keeps the last 3.
    if (rest >= m_bufferSize) {
        uint32_t written = static_cast<uint32_t>(fwrite(bytes + taken, 1, rest, m_stream));
        if (written < rest) m_good = false;
        return taken + written;
    }
    std::memcpy(m_buffer, bytes + taken, rest);
    m_bufferPosition = rest;
    return count;
}

}  // namespace tov
