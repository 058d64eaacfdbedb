// Fault handlers over POSIX signals and the headless crash note.
#include "platform/system/CrashReport.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace win32 {
namespace {

// Turns a fatal signal into a call of a stored filter, and formats the note that can be written
// for a fault. SetUnhandledExceptionFilter stores the filter and installs the handlers once;
// OnFaultSignal then fills a fault record on its own stack, calls the filter and raises the signal
// again. The comment has to be set before SteamAPI_WriteMiniDump runs to appear in the note. The
// note is built in fixed buffers, without heap or stdio, because it may be written inside a
// handler.
std::atomic<UnhandledExceptionFilter> s_faultFilter{nullptr};
// Written by the main thread before any fault; read inside the handler.
char s_dumpComment[256] = {};

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(FV_SANITIZE)
constexpr bool kHandlersAvailable = false;
#else
constexpr bool kHandlersAvailable = true;
#endif

// SIGBUS shares its code with SIGSEGV, so only signalNumber tells them apart; SIGABRT takes the
// default branch.
uint32_t FaultCode(int signalNumber) {
    switch (signalNumber) {
        case SIGSEGV:
        case SIGBUS:
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGFPE:
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case SIGILL:
            return EXCEPTION_ILLEGAL_INSTRUCTION;
        default:
            return STATUS_FATAL_APP_EXIT;
    }
}

void OnFaultSignal(int signalNumber) {
    ExceptionPointers pointers;
    pointers.exceptionCode = FaultCode(signalNumber);
    pointers.signalNumber = signalNumber;
    // Loaded once, so the test and the call see the same pointer. The filter's answer is not used:
    // the signal is raised again whatever it returns.
    if (UnhandledExceptionFilter filter = s_faultFilter.load()) filter(&pointers);
    // SA_RESETHAND put the default action back: the fault ends the process
    // as it would have without us.
    raise(signalNumber);
}

void InstallHandlers() {
    static std::atomic<bool> installed{false};
    // Only the first caller gets past this; later calls swap the filter pointer alone.
    if (installed.exchange(true)) return;
    // A stack overflow leaves no stack for the handler.
    static char alternateStack[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof(alternateStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = &OnFaultSignal;
    // SA_NODEFER leaves the signal unblocked inside its handler, so the raise() there acts at
    // once.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kFaultSignals) sigaction(signalNumber, &action, nullptr);
}

// Appends text, never past the end; answers the new length.
size_t AppendNoteText(char* buffer, size_t size, size_t length, const char* text) {
    while (*text != '\0' && length + 1 < size) buffer[length++] = *text++;
    return length;
}

size_t AppendNoteNumber(char* buffer, size_t size, size_t length, uint32_t value, uint32_t base,
                        int minimumDigits) {
    // Digits are collected lowest first and copied out in reverse: 0x1F in base 16 with eight
    // digits gives F, 1 and six zeros, written as 0000001F. minimumDigits must not exceed 16.
    char digits[16];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value % base];
        value /= base;
    } while (value != 0 || count < minimumDigits);
    while (count > 0 && length + 1 < size) buffer[length++] = digits[--count];
    return length;
}

}  // namespace

UnhandledExceptionFilter SetUnhandledExceptionFilter(UnhandledExceptionFilter filter) {
    // Stored before the handlers go in, so their first fault already finds it. A null filter
    // leaves installed handlers in place, and they then skip the call.
    UnhandledExceptionFilter previous = s_faultFilter.exchange(filter);
    if (kHandlersAvailable && filter != nullptr) InstallHandlers();
    return previous;
}

bool AreFaultHandlersAvailable() {
    return kHandlersAvailable;
}

size_t FormatMiniDumpNote(char* buffer, size_t size, const char* comment, uint32_t exceptionCode,
                          uint32_t buildId) {
    if (buffer == nullptr || size == 0) return 0;
    size_t length = 0;
    length = AppendNoteText(buffer, size, length, comment != nullptr ? comment : "");
    length = AppendNoteText(buffer, size, length, "fault 0x");
    length = AppendNoteNumber(buffer, size, length, exceptionCode, 16, 8);
    length = AppendNoteText(buffer, size, length, ", build ");
    length = AppendNoteNumber(buffer, size, length, buildId, 10, 1);
    length = AppendNoteText(buffer, size, length, "\n");
    // The appenders stop at size - 1, which keeps this index inside the buffer; a size of 1 gives
    // an empty note.
    buffer[length] = '\0';
    return length;
}

}  // namespace win32

void SteamAPI_SetMiniDumpComment(const char* comment) {
    size_t length = 0;
    if (comment != nullptr) {
        while (comment[length] != '\0' && length + 1 < sizeof(win32::s_dumpComment)) {
            win32::s_dumpComment[length] = comment[length];
            ++length;
        }
    }
    win32::s_dumpComment[length] = '\0';
}

void SteamAPI_WriteMiniDump(uint32_t exceptionCode, void* /*exceptionInfo*/, uint32_t buildId) {
    char note[512];
    const size_t length =
        win32::FormatMiniDumpNote(note, sizeof(note), win32::s_dumpComment, exceptionCode, buildId);
    size_t written = 0;
    // write() may take fewer bytes than asked, so each round continues after those already
    // written.
    while (written < length) {
        const ssize_t result = write(STDERR_FILENO, note + written, length - written);
        if (result <= 0) break;
        written += static_cast<size_t>(result);
    }
}
