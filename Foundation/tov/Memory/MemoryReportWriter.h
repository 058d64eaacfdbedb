// The writer of the two memory reports, "Memory-Overview.xml" (every released
// block and a summary of the tracker's counters) and "Memory-Leaks.xml" (every
// block still alive at the end), each with the XSLT stylesheet that renders
// it, in the log folder.
#pragma once

#include <cstdint>

#include "tov/Object/IBase.h"

namespace tov {

class File;
class MemoryTracker;
struct AllocationUnit;

// Driven from the main thread at start-up and shutdown; the tracker calls
// ReportReleasedUnit from whichever thread releases a block, under its lock.
class MemoryReportWriter : public IBase {
    TOV_DECLARE_CLASS(MemoryReportWriter, 0xE0000040)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Release time written for blocks that were never released.
    static constexpr float kNeverReleased = 3.4028234663852886e38f;

    // The tracker whose counters and live blocks EndReport writes.
    explicit MemoryReportWriter(MemoryTracker* tracker);
    ~MemoryReportWriter() override;
    MemoryReportWriter(const MemoryReportWriter&) = delete;
    MemoryReportWriter& operator=(const MemoryReportWriter&) = delete;

    // Opens both reports in the log folder, writes their heads and the
    // stylesheets that are missing; the writer becomes active.
    virtual bool BeginReport();
    // Closes the overview's dump, writes the live blocks into the leak report
    // and the summary into the overview, ends and closes both files.
    virtual void EndReport();
    virtual bool IsActive() const { return m_active; }
    // A release of kind 0 is not written.
    virtual void ReportReleasedUnit(const AllocationUnit& unit, const char* indent,
                                    uint32_t releaseKind, float releaseTime, uint32_t releaseThread,
                                    uint32_t unusedSize);
    virtual void ReportLiveUnit(const AllocationUnit& unit, const char* indent);

private:
    // Formats one piece of at most 1024 characters into the file.
    static void WritePiece(File* file, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void WriteUnit(File* file, const AllocationUnit& unit, const char* indent,
                          uint32_t releaseKind, float releaseTime, uint32_t releaseThread,
                          uint32_t unusedSize);
    static void CloseFile(File*& file);

    MemoryTracker* m_tracker;
    File* m_overview = nullptr;
    File* m_leaks = nullptr;
    bool m_active = false;
};

// The name made safe for an XML attribute in single quotes: '&', '<' and '>'
// become entities, '\'' and '`' blanks; at most 1279 characters are kept.
void EscapeMemoryReportText(const char* text, char* out, uint32_t outSize);

}  // namespace tov
