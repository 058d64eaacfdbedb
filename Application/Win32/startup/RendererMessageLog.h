// The renderer's message log "Videodump.txt" in the working folder: one
// line per message with the milliseconds since the file was opened. Main
// thread (the renderer reports on it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class RendererMessageLog {
public:
    RendererMessageLog() = default;
    // Closes the file.
    ~RendererMessageLog();
    RendererMessageLog(const RendererMessageLog&) = delete;
    RendererMessageLog& operator=(const RendererMessageLog&) = delete;

    // Opens the file on the first write (and again after a failed open);
    // lines are flushed once more than a second has passed since the
    // previous one, so a crash loses at most that second.
    void Write(const char* message);

    // The process's one log, made on first use and closed at exit.
    static RendererMessageLog& Get();
    // The sink the renderer reports to: null until the application installs
    // the log (main thread).
    static RendererMessageLog* GetSink();
    static void InstallSink(RendererMessageLog* sink);

    // Where the file goes; "Videodump.txt" unless a test chose another.
    void SetPath(const char* path);

private:
    FILE* m_file = nullptr;
    // The system heap's string: the process's log outlives the foundation's
    // memory manager.
    std::string m_path = "Videodump.txt";
    uint32_t m_openedAt = 0;
    uint32_t m_lastLineAt = 0;
};
