// Keeps what a library writes straight to the standard error stream (a
// sound system's device probe, for one) off the terminal while a call runs,
// and gives it back as text for the log.
//
// The stream is the process's: output of other threads during the capture
// is taken too. Keep the captured calls short.
#pragma once

#include <string>

namespace win32 {

class QuietStandardError {
public:
    // From here on the stream goes to a temporary file; when that cannot be
    // made, nothing changes.
    QuietStandardError();
    // The stream goes back if Release has not run.
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

    // The stream goes back; answers what was written meanwhile (at most the
    // first 64 KiB).
    std::string Release();

private:
    int m_saved = -1;
    int m_capture = -1;
};

}  // namespace win32
