// Lines of the renderer's message log.
#include "Application/Win32/startup/RendererMessageLog.h"

#include <cstring>

#include "platform/time/MultimediaTime.h"

// Writes timed lines to a file opened on demand: WriteLine trims one line end and passes the text
// to Write, which opens, stamps and flushes.
RendererMessageLog::~RendererMessageLog() {
    if (m_file != nullptr) std::fclose(m_file);
}

RendererMessageLog& RendererMessageLog::Get() {
    static RendererMessageLog log;
    return log;
}

// The next Write opens the new path with "w", which empties an existing file and restarts the
// times at zero.
void RendererMessageLog::SetPath(const char* path) {
    if (m_file != nullptr) std::fclose(m_file);
    m_file = nullptr;
    m_path = path != nullptr ? path : "";
}

void RendererMessageLog::Write(const char* message) {
    if (m_file == nullptr) {
        m_file = std::fopen(m_path.c_str(), "w");
        if (m_file == nullptr) return;
        m_openedAt = win32::timeGetTime();
        m_lastLineAt = m_openedAt;
    }
    const uint32_t now = win32::timeGetTime();
    // Unsigned differences stay right across the timer's 32-bit wrap.
    std::fprintf(m_file, "%08u: %s: %s\n", now - m_openedAt, " ",
                 message != nullptr ? message : "");
    if (now - m_lastLineAt > 1000) std::fflush(m_file);
    m_lastLineAt = now;
}

void RendererMessageLog::WriteLine(const char* line) {
    if (line == nullptr) return;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    Write(text.c_str());
}
