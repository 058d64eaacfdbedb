// The process's last word on a fatal fault: the unhandled-fault filter and
// the crash-dump calls of the online client, both headless. A fault becomes a
// short note on standard error instead of a dump file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win32 {

// What the filter learns of the fault: a Windows-style fault code (an access
// violation for SIGSEGV and SIGBUS, and so on) and the signal behind it.
struct ExceptionPointers {
    uint32_t exceptionCode = 0;
    int32_t signalNumber = 0;
};

// The filter's answer: 0 goes on searching, so the process ends.
inline constexpr int32_t EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
inline constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
inline constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
inline constexpr uint32_t STATUS_FATAL_APP_EXIT = 0x40000015u;

using UnhandledExceptionFilter = int32_t (*)(ExceptionPointers* pointers);

// Installs the filter for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and
// answers the previous one. The filter runs inside the signal handler (on an
// alternate stack), so it may only do what a handler may; afterwards the
// signal ends the process as it would have. Sanitizer builds keep their own
// reports: the filter is stored but no handler is installed.
UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter);

// True when this build installs the fault handlers at all.
bool AreFaultHandlersAvailable();

}  // namespace win32

// The online client's crash-dump calls. The comment is kept (up to 255
// bytes); the dump is a note written with write(2) to standard error, so both
// are safe inside a signal handler.
void SteamAPI_SetMiniDumpComment(const char* comment);
void SteamAPI_WriteMiniDump(uint32_t exceptionCode, void* exceptionInfo, uint32_t buildId);

namespace win32 {

// The note's text for a fault code and build ("<comment>fault 0x..., build N\n"),
// cut to the buffer; answers the bytes written (without a terminator).
size_t FormatMiniDumpNote(char* buffer, size_t size, const char* comment, uint32_t exceptionCode,
                          uint32_t buildId);

}  // namespace win32
