// The standard error stream sent to a temporary file for a while.
#include "platform/system/QuietStandardError.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace win32 {
namespace {

// Points the standard error descriptor at a temporary file on construction; Release points it back
// and returns what the file holds.
constexpr size_t kMostKept = 64 * 1024;

}  // namespace

QuietStandardError::QuietStandardError() {
    char name[] = "/tmp/fv_stderr_XXXXXX";
    const int capture = mkstemp(name);
    if (capture < 0) return;
    // The open descriptor keeps the file usable without its name, and closing it frees the space.
    unlink(name);
    // Text buffered before the capture belongs to the old stream.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    if (saved < 0 || dup2(capture, STDERR_FILENO) < 0) {
        if (saved >= 0) close(saved);
        close(capture);
        return;
    }
    m_saved = saved;
    m_capture = capture;
}

QuietStandardError::~QuietStandardError() {
    Release();
}

std::string QuietStandardError::Release() {
    std::string text;
    // m_saved is -1 if the capture never began or has ended, so the destructor does nothing after
    // an explicit Release.
    if (m_saved < 0) return text;
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
    if (lseek(m_capture, 0, SEEK_SET) == 0) {
        char buffer[4096];
        ssize_t read = 0;
        while (text.size() < kMostKept && (read = ::read(m_capture, buffer, sizeof(buffer))) > 0)
            text.append(buffer, size_t(read));
    }
    close(m_capture);
    m_capture = -1;
    if (text.size() > kMostKept) text.resize(kMostKept);
    return text;
}

}  // namespace win32
