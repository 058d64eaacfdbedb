// The memory reports: their heads, one element per block, the summary and the
// two stylesheets.
#include "tov/Memory/MemoryReportWriter.h"

#include <cstdarg>
#include <cstring>
#include <ctime>

#include "tov/Files/File.h"
#include "tov/Files/FilePath.h"
#include "tov/Memory/MemoryTracker.h"
#include "tov/System/PreciseTimer.h"
#include "tov/System/TextHelpers.h"

namespace tov {

// Writes two XML files side by side: blocks as they are released go into the overview file, blocks
// still alive at the end go into the leaks file. BeginReport opens both files and writes their
// heads, ReportReleasedUnit then adds elements one at a time, and EndReport sweeps the tracker for
// live blocks, adds the totals and closes everything. Both kinds of block pass through WriteUnit,
// so their elements carry the same attributes, which the two stylesheets below select by name. A
// file that could not be opened is a null member, and writing to it does nothing, so one report
// can go on without the other.
TOV_IMPLEMENT_CLASS(MemoryReportWriter, IBase)

namespace {

// Limit for one WritePiece call, terminator included. Elements are therefore written attribute by
// attribute rather than with one long format.
constexpr uint32_t kPieceSize = 1024;
// Counts characters of the source text, not of the escaped result, which can be up to five times
// as long.
constexpr uint32_t kMaxEscapedFunction = 1279;
constexpr uint32_t kReportBufferSize = 0x8000;
// A folder path with its terminator. Callers add 32 bytes for the file name, of which the longest
// here, Memory-Overview.xml, needs 19.
constexpr uint32_t kFolderSize = File::kMaxPath + 1;

// Page for the leaks file, largest block first; data-type number makes 1000 sort above 900, which
// a text sort would not. The attribute names must match those WriteUnit writes: a renamed
// attribute leaves its column empty without any error.
constexpr const char* kLeakStylesheet =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:template match=\"/memory_log\">\n"
    "<html><head><title>Memory Leak Report</title></head><body>\n"
    "<h1>Memory Leak Report</h1>\n"
    "<p>Date: <xsl:value-of select=\"@date\"/></p>\n"
    "<p>Total active size: <xsl:value-of "
    "select=\"sum(active_memory_dump/alloc_unit/@size)\"/> bytes in <xsl:value-of "
    "select=\"count(active_memory_dump/alloc_unit)\"/> allocations</p>\n"
    "<table border=\"1\"><tr><th>id</th><th>size</th><th>requested</th><th>type</th>"
    "<th>thread</th><th>time</th><th>file</th><th>line</th><th>function</th></tr>\n"
    "<xsl:for-each select=\"active_memory_dump/alloc_unit\">\n"
    "<xsl:sort select=\"@size\" data-type=\"number\" order=\"descending\"/>\n"
    "<tr><td><xsl:value-of select=\"@id\"/></td><td><xsl:value-of select=\"@size\"/></td>"
    "<td><xsl:value-of select=\"@size_requested\"/></td>"
    "<td><xsl:value-of select=\"@alloc_type\"/></td>"
    "<td><xsl:value-of select=\"@alloc_thread_id\"/></td>"
    "<td><xsl:value-of select=\"@alloc_time\"/></td>"
    "<td><xsl:value-of select=\"@file\"/></td><td><xsl:value-of select=\"@line\"/></td>"
    "<td><xsl:value-of select=\"@func\"/></td></tr>\n"
    "</xsl:for-each>\n"
    "</table></body></html>\n"
    "</xsl:template>\n"
    "</xsl:stylesheet>\n";

// Page for the overview file. XSLT 1.0 has no grouping, so each table visits just the first
// element that its key lists for a value: with sizes 16, 16, 32 the size table has two rows,
// counting 2 and 1. The lifetime is the timestamp EndReport writes minus the one BeginReport
// writes. The summary table lists whatever attributes it finds, so a new total needs no change
// here.
constexpr const char* kReportStylesheet =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "<xsl:key name=\"by-size\" match=\"alloc_unit\" use=\"@size\"/>\n"
    "<xsl:key name=\"by-file\" match=\"alloc_unit\" use=\"@file\"/>\n"
    "<xsl:key name=\"by-func\" match=\"alloc_unit\" use=\"@func\"/>\n"
    "<xsl:template match=\"/memory_log\">\n"
    "<html><head><title>Memory Report</title></head><body>\n"
    "<h1>Memory Report</h1>\n"
    "<p>Date: <xsl:value-of select=\"@date\"/></p>\n"
    "<p>Lifetime: <xsl:value-of select=\"memory_summary/@timestamp - "
    "memory_dump/@timestamp\"/> seconds</p>\n"
    "<table border=\"1\"><xsl:for-each select=\"memory_summary/@*\">\n"
    "<tr><td><xsl:value-of select=\"name()\"/></td><td><xsl:value-of select=\".\"/></td></tr>\n"
    "</xsl:for-each></table>\n"
    "<h2>Released allocations by size</h2>\n"
    "<table border=\"1\"><tr><th>size</th><th>count</th></tr>\n"
    "<xsl:for-each select=\"memory_dump/alloc_unit[generate-id() = "
    "generate-id(key('by-size', @size)[1])]\">\n"
    "<xsl:sort select=\"@size\" data-type=\"number\"/>\n"
    "<tr><td><xsl:value-of select=\"@size\"/></td>"
    "<td><xsl:value-of select=\"count(key('by-size', @size))\"/></td></tr>\n"
    "</xsl:for-each></table>\n"
    "<h2>Released allocations by file</h2>\n"
    "<table border=\"1\"><tr><th>file</th><th>count</th><th>bytes</th></tr>\n"
    "<xsl:for-each select=\"memory_dump/alloc_unit[generate-id() = "
    "generate-id(key('by-file', @file)[1])]\">\n"
    "<xsl:sort select=\"@file\"/>\n"
    "<tr><td><xsl:value-of select=\"@file\"/></td>"
    "<td><xsl:value-of select=\"count(key('by-file', @file))\"/></td>"
    "<td><xsl:value-of select=\"sum(key('by-file', @file)/@size)\"/></td></tr>\n"
    "</xsl:for-each></table>\n"
    "<h2>Released allocations by function</h2>\n"
    "<table border=\"1\"><tr><th>function</th><th>count</th><th>bytes</th></tr>\n"
    "<xsl:for-each select=\"memory_dump/alloc_unit[generate-id() = "
    "generate-id(key('by-func', @func)[1])]\">\n"
    "<xsl:sort select=\"@func\"/>\n"
    "<tr><td><xsl:value-of select=\"@func\"/></td>"
    "<td><xsl:value-of select=\"count(key('by-func', @func))\"/></td>"
    "<td><xsl:value-of select=\"sum(key('by-func', @func)/@size)\"/></td></tr>\n"
    "</xsl:for-each></table>\n"
    "</body></html>\n"
    "</xsl:template>\n"
    "</xsl:stylesheet>\n";

// "%02d/%02d/%04d - %2d:%02d:%02d UTC (%2d:%02d:%02d local)" of now.
void FormatReportDate(char* out, size_t size) {
    // Both clock times come from one reading, so they describe the same instant. The date is the
    // UTC one, month first; near midnight the local day can differ. The tm fields count months
    // from 0 and years from 1900, hence the additions.
    const time_t now = std::time(nullptr);
    struct tm utc = {};
    struct tm local = {};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    Snprintf(out, size, "%02d/%02d/%04d - %2d:%02d:%02d UTC (%2d:%02d:%02d local)", utc.tm_mon + 1,
             utc.tm_mday, utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec, local.tm_hour,
             local.tm_min, local.tm_sec);
}

// The part of a source path after its last separator.
const char* ShortFileName(const char* path) {
    // An empty string rather than null, since the result goes to a %s. Both separators count:
    // "src/a\b.cpp" gives "b.cpp". The result points into path and lives no longer than it does.
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* cursor = path; *cursor != '\0'; ++cursor) {
        if (*cursor == '\\' || *cursor == '/') name = cursor + 1;
    }
    return name;
}

// An existing stylesheet is left as it is, so changes to the texts above do not reach a folder
// that already holds one. Failing to write it is silent: the report data does not depend on it.
void WriteStylesheetIfMissing(const char* folder, const char* name, const char* text) {
    char path[kFolderSize + 32];
    Snprintf(path, sizeof(path), "%s%s", folder, name);
    if (File::Access(path, 0)) return;
    File* file = File::GetFile(path, kFileWriteBinary, kReportBufferSize, false);
    if (file == nullptr) return;
    if (file->IsGood()) file->Write(text, static_cast<uint32_t>(std::strlen(text)));
    delete file;
}

// Adapts the tracker's plain callback to a member call; userData is the writer EndReport passes to
// Sweep.
void SweepLiveUnit(const AllocationUnit& unit, void* userData) {
    static_cast<MemoryReportWriter*>(userData)->ReportLiveUnit(unit, "\t");
}

}  // namespace

// Makes text fit for an attribute in single quotes. The output is terminated whenever outSize is
// at least 1, and null text gives an empty string.
void EscapeMemoryReportText(const char* text, char* out, uint32_t outSize) {
    if (out == nullptr || outSize == 0) return;
    uint32_t written = 0;
    uint32_t characters = 0;
    const uint32_t limit = outSize - 1;
    for (const char* cursor = text != nullptr ? text : "";
         *cursor != '\0' && characters < kMaxEscapedFunction; ++cursor, ++characters) {
        const char* replacement = nullptr;
        char single[2] = {*cursor, '\0'};
        switch (*cursor) {
            case '&':
                replacement = "&amp;";
                break;
            case '<':
                replacement = "&lt;";
                break;
            case '>':
                replacement = "&gt;";
                break;
            // An apostrophe would end the attribute, so it becomes a space, as does a backquote:
            // `x' comes out as x between two spaces. Double quotes may stay, because the func
            // attribute is delimited by single ones.
            case '\'':
            case '`':
                single[0] = ' ';
                break;
            default:
                break;
        }
        const char* piece = replacement != nullptr ? replacement : single;
        const uint32_t length = static_cast<uint32_t>(std::strlen(piece));
        // Stops before a piece that does not fit whole, since half an entity would be malformed
        // XML. With outSize 8 the limit is 7: "a<b&" gives "a&lt;b", 6 characters, and the 5 of
        // "&amp;" no longer fit.
        if (written + length > limit) break;
        std::memcpy(out + written, piece, length);
        written += length;
    }
    out[written] = '\0';
}

MemoryReportWriter::MemoryReportWriter(MemoryTracker* tracker) : m_tracker(tracker) {}

// Only closes the files. The closing elements and the list of live blocks come from EndReport,
// which has to run first for complete reports.
MemoryReportWriter::~MemoryReportWriter() {
    CloseFile(m_overview);
    CloseFile(m_leaks);
}

// Takes the pointer by reference to null the member itself, which is how the other methods
// recognise a closed file. Calling it again is harmless, as deleting null does nothing.
void MemoryReportWriter::CloseFile(File*& file) {
    delete file;
    file = nullptr;
}

void MemoryReportWriter::WritePiece(File* file, const char* format, ...) {
    if (file == nullptr) return;
    char piece[kPieceSize];
    va_list arguments;
    va_start(arguments, format);
    Vsnprintf(piece, sizeof(piece), format, arguments);
    va_end(arguments);
    // The length is measured in the buffer, because a formatted length may also count text that
    // was cut off.
    file->Write(piece, static_cast<uint32_t>(std::strlen(piece)));
}

// Without a log directory the folder is empty and the files land in the working directory. No
// separator is inserted between folder and name. Files left open by an earlier report are closed
// before their paths are opened again.
bool MemoryReportWriter::BeginReport() {
    char folder[kFolderSize];
    if (!FilePath::GetLogDirectory(folder, sizeof(folder))) folder[0] = '\0';
    char path[kFolderSize + 32];
    Snprintf(path, sizeof(path), "%sMemory-Overview.xml", folder);
    CloseFile(m_overview);
    m_overview = File::GetFile(path, kFileWriteBinary, kReportBufferSize, false);
    Snprintf(path, sizeof(path), "%sMemory-Leaks.xml", folder);
    CloseFile(m_leaks);
    m_leaks = File::GetFile(path, kFileWriteBinary, kReportBufferSize, false);
    if (m_overview != nullptr && !m_overview->IsGood()) CloseFile(m_overview);
    if (m_leaks != nullptr && !m_leaks->IsGood()) CloseFile(m_leaks);

    char date[128];
    FormatReportDate(date, sizeof(date));
    const char* stylesheets[2] = {"memoryreport.xsl", "memoryleak.xsl"};
    // Copied only after the checks above, which may delete a file and null its member; an earlier
    // copy would dangle. The order must match that of the stylesheets.
    File* files[2] = {m_overview, m_leaks};
    for (int32_t i = 0; i < 2; ++i) {
        WritePiece(files[i], "<?xml version=\"1.0\"?>\n");
        WritePiece(files[i], "<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>\n", stylesheets[i]);
        WritePiece(files[i], "<memory_log date=\"%s\">\n", date);
    }
    WritePiece(m_overview, "<memory_dump timestamp='%f' >\n", GetCurrentTimeInSec());

    WriteStylesheetIfMissing(folder, "memoryleak.xsl", kLeakStylesheet);
    WriteStylesheetIfMissing(folder, "memoryreport.xsl", kReportStylesheet);
    m_active = true;
    return true;
}

// Completes what BeginReport left open: memory_dump is closed first, so that memory_summary
// becomes its sibling under memory_log, where the stylesheet looks for it.
void MemoryReportWriter::EndReport() {
    WritePiece(m_overview, "</memory_dump>\n");

    WritePiece(m_leaks, "<active_memory_dump timestamp='%f' >\n", GetCurrentTimeInSec());
    // Each live unit comes back through SweepLiveUnit into ReportLiveUnit while this call runs, so
    // m_leaks has to stay open until it returns.
    if (m_tracker != nullptr && m_leaks != nullptr) m_tracker->Sweep(&SweepLiveUnit, this);
    WritePiece(m_leaks, "</active_memory_dump>\n");

    if (m_overview != nullptr) {
        WritePiece(m_overview, "\t<memory_summary timestamp='%f' ", GetCurrentTimeInSec());
        // Each total's name becomes an attribute name, so it must be a valid XML name and differ
        // from the others and from timestamp.
        for (int32_t total = 0; total < kMemoryTotalCount; ++total) {
            WritePiece(m_overview, "%s='%d' ", MemoryTotalName(total),
                       m_tracker != nullptr ? m_tracker->GetTotal(total) : 0);
        }
        WritePiece(m_overview, "></memory_summary>\n");
    }
    WritePiece(m_overview, "</memory_log>\n");
    WritePiece(m_leaks, "</memory_log>\n");
    m_active = false;
    CloseFile(m_overview);
    CloseFile(m_leaks);
}

// Release kind 0 is KQ_MET_UNKNOWN, the value live units are written with; such a release is left
// out.
void MemoryReportWriter::ReportReleasedUnit(const AllocationUnit& unit, const char* indent,
                                            uint32_t releaseKind, float releaseTime,
                                            uint32_t releaseThread, uint32_t unusedSize) {
    if (m_overview == nullptr || releaseKind == 0) return;
    WriteUnit(m_overview, unit, indent, releaseKind, releaseTime, releaseThread, unusedSize);
}

// Live units have no release, so they get kind 0, printed as KQ_MET_UNKNOWN, thread 0 and the
// kNeverReleased time.
void MemoryReportWriter::ReportLiveUnit(const AllocationUnit& unit, const char* indent) {
    if (m_leaks == nullptr) return;
    WriteUnit(m_leaks, unit, indent, 0, kNeverReleased, 0, 0);
}

void MemoryReportWriter::WriteUnit(File* file, const AllocationUnit& unit, const char* indent,
                                   uint32_t releaseKind, float releaseTime, uint32_t releaseThread,
                                   uint32_t unusedSize) {
    // Room for the worst case: 1279 characters that each become the five of "&amp;", plus the
    // terminator, 6396 bytes on the stack.
    char function[kMaxEscapedFunction * 5 + 1];
    EscapeMemoryReportText(unit.function, function, sizeof(function));
    WritePiece(file, "%s<alloc_unit ", indent != nullptr ? indent : "");
    WritePiece(file, "id='%d' ", static_cast<int32_t>(unit.id));
    WritePiece(file, "alloc_thread_id='%lX' ", static_cast<unsigned long>(unit.allocThread));
    WritePiece(file, "dealloc_thread_id='%lX' ", static_cast<unsigned long>(releaseThread));
    WritePiece(file, "alloc_time='%08f' ", static_cast<double>(unit.allocTime));
    WritePiece(file, "dealloc_time='%08f' ", static_cast<double>(releaseTime));
    WritePiece(file, "life_span='%08f' ", static_cast<double>(releaseTime - unit.allocTime));
    // The address as the Windows runtime's %p writes it (upper-case hex digits
    // behind the literal "0x"), not glibc's own "0x..." form.
    WritePiece(file, "addr='0x%016llX' ",
               static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(unit.address)));
    WritePiece(file, "size='%d' ", static_cast<int32_t>(unit.size));
    WritePiece(file, "size_requested='%d' ", static_cast<int32_t>(unit.sizeRequested));
    WritePiece(file, "size_unused='%d' ", static_cast<int32_t>(unusedSize));
    WritePiece(file, "alignment='%d' ", static_cast<int32_t>(unit.alignment));
    WritePiece(file, "alloc_type='%s' ", MemoryEventKindName(unit.allocType));
    WritePiece(file, "dealloc_type='%s' ", MemoryEventKindName(releaseKind));
    WritePiece(file, "mem_hint='%d' ", static_cast<int32_t>(unit.hint));
    WritePiece(file, "file='%s' ", ShortFileName(unit.file));
    WritePiece(file, "line='%d' ", unit.line);
    WritePiece(file, "func='%s' ", function);
    WritePiece(file, "long_file='%s' ", unit.file != nullptr ? unit.file : "");
    WritePiece(file, ">");
    WritePiece(file, "</alloc_unit>\n");
}

}  // namespace tov
