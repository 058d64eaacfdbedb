// The renderer's message log "Videodump.txt" in the working folder: one
// line per message with the milliseconds since the file was opened. It is
// the game's renderer report hook: messages and errors are written, warnings
// dropped. Main thread (the renderer reports on it).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/main/render/KyRenderer.h"

class RendererMessageLog : public KyRendererReportHook {
public:
    RendererMessageLog() = default;
    // Closes the file.
    ~RendererMessageLog() override;
    RendererMessageLog(const RendererMessageLog&) = delete;
    RendererMessageLog& operator=(const RendererMessageLog&) = delete;

    // Opens the file on the first write (and again after a failed open);
    // lines are flushed once more than a second has passed since the
    // previous one, so a crash loses at most that second.
    void Write(const char* message);

    // The renderer's finished lines, without their own line end (the log
    // ends each line itself).
    void ReportMessage(const char* line) override { WriteLine(line); }
    void ReportWarning(const char* line) override {}
    void ReportError(const char* line) override { WriteLine(line); }

    // The process's one log, made on first use and closed at exit; the
    // application installs it as the renderer's report hook.
    static RendererMessageLog& Get();

    // Where the file goes; "Videodump.txt" unless a test chose another.
    void SetPath(const char* path);

private:
    void WriteLine(const char* line);

    FILE* m_file = nullptr;
    // The system heap's string: the process's log outlives the foundation's
    // memory manager.
    std::string m_path = "Videodump.txt";
    uint32_t m_openedAt = 0;
    uint32_t m_lastLineAt = 0;
};
