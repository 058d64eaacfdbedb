// Reports of failed asserts and verifies: the handler, the report box's text,
// stack traces and what an answer does.
#include "tov/Assert/Assert.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tov/Log/Logger.h"
#include "tov/Strings/utf8string.h"
#include "tov/System/TextHelpers.h"

namespace tov {
namespace {

constexpr uint32_t kReportTextReserve = 1024;
constexpr size_t kMessageSize = 1024;
constexpr size_t kStackTraceSize = 4096;
constexpr int kMaxFrames = 64;

// Written by whoever installs a handler, read by any thread whose check fails.
std::atomic<AssertHandler> s_handler{nullptr};
std::atomic<AssertBox> s_box{nullptr};

// A check that fails while its own thread is reporting (in the logger, the
// handler or the box) would report forever.
thread_local bool t_reporting = false;

int32_t WriteBoxToStandardError(const char* caption, const char* text, bool) {
    std::fprintf(stderr, "%s\n%s\n", caption, text);
    std::fflush(stderr);
    return kAssertBoxNo;
}

// Linux stops at a breakpoint only under a debugger; without one the trap
// would end the program, so the check goes on instead.
bool IsDebuggerAttached() {
    const int descriptor = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    char status[4096];
    const ssize_t length = read(descriptor, status, sizeof(status) - 1);
    close(descriptor);
    if (length <= 0) return false;
    status[length] = '\0';
    const char* tracer = std::strstr(status, "TracerPid:");
    return tracer != nullptr && std::atoi(tracer + std::strlen("TracerPid:")) != 0;
}

void BreakIntoDebugger() {
    if (IsDebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace

AssertHandler SetAssertHandler(AssertHandler handler) {
    return s_handler.exchange(handler);
}

AssertHandler GetAssertHandler() {
    return s_handler.load();
}

void InstallDefaultAssertHandler() {
    AssertHandler none = nullptr;
    s_handler.compare_exchange_strong(none, &ShowAssertDialog);
}

AssertBox SetAssertBox(AssertBox box) {
    AssertBox previous = s_box.exchange(box);
    return previous != nullptr ? previous : &WriteBoxToStandardError;
}

int32_t ShowAssertDialog(const char* file, int32_t line, const char* function,
                         const char* predicate, const char* message, const char* stackTrace,
                         bool isVerify) {
    const char* caption = isVerify ? "Verify Failed" : "Assert Failed";
    utf8string text;
    text.reserve(kReportTextReserve);
    // Identity, not equality: a caller without a message passes the predicate.
    if (predicate != nullptr && predicate != message) {
        text += "Predicate: ";
        text += predicate;
        text += "\n";
    }
    text += "Message: ";
    text += message != nullptr ? message : "";
    if (file != nullptr) {
        text.sprintf_append("\nLocation: %s(%d)\n", file, line);
        if (function != nullptr) text.sprintf_append("\nFunction: %s\n", function);
    }
    if (stackTrace != nullptr) {
        text += "\nStackTrace:\n";
        text += stackTrace;
        text += "\n";
    }
    text += isVerify ? "\nYes to debug, No to ignore once."
                     : "\nYes to debug, No to ignore once, Cancel to ignore always.";
    AssertBox box = s_box.load();
    const int32_t button =
        (box != nullptr ? box : &WriteBoxToStandardError)(caption, text.c_str(), !isVerify);
    if (button == kAssertBoxCancel) return isVerify ? kAssertIgnoreOnce : kAssertIgnoreAlways;
    if (button == kAssertBoxNo) return kAssertIgnoreOnce;
    return kAssertDebug;
}

void CaptureStackTrace(char* buffer, uint32_t size, int32_t skipFrames) {
    if (buffer == nullptr || size == 0) return;
    buffer[0] = '\0';
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // The runtime library's own allocation, given back with free.
    char** symbols = backtrace_symbols(frames, count);
    size_t used = 0;
    for (int frame = skipFrames < 0 ? 0 : skipFrames; frame < count && used + 1 < size; ++frame) {
        char address[32];
        const char* name = symbols != nullptr ? symbols[frame] : nullptr;
        if (name == nullptr) {
            std::snprintf(address, sizeof(address), "%p", frames[frame]);
            name = address;
        }
        const int written = std::snprintf(buffer + used, size - used, "%s\n", name);
        if (written < 0) break;
        used += static_cast<size_t>(written);
    }
    if (used >= size) used = size - 1;
    // One line a frame, without a newline after the last.
    if (used > 0 && buffer[used - 1] == '\n') --used;
    buffer[used] = '\0';
    std::free(symbols);
}

int32_t ReportFailedCheck(const char* file, int32_t line, const char* function,
                          const char* predicate, const char* message, bool isVerify,
                          std::atomic<bool>* ignoreAlways) {
    if (message == nullptr) message = predicate;
    if (t_reporting) {
        std::fprintf(stderr, "%s failed while reporting: %s\n", isVerify ? "Verify" : "Assert",
                     message != nullptr ? message : "");
        return kAssertIgnoreOnce;
    }
    t_reporting = true;
    char stackTrace[kStackTraceSize];
    // This function and the capture itself are not of interest.
    CaptureStackTrace(stackTrace, sizeof(stackTrace), 2);
    if (Logger* logger = GetLogger()) {
        logger->AssertMessage(file, line, function, predicate, message, stackTrace);
    }
    AssertHandler handler = s_handler.load();
    int32_t answer = (handler != nullptr ? handler : &ShowAssertDialog)(
        file, line, function, predicate, message, stackTrace, isVerify);
    t_reporting = false;
    if (answer == kAssertIgnoreAlways && isVerify) answer = kAssertIgnoreOnce;
    if (answer == kAssertIgnoreAlways && ignoreAlways != nullptr) ignoreAlways->store(true);
    if (answer == kAssertDebug) BreakIntoDebugger();
    return answer;
}

int32_t ReportFailedCheckFormat(const char* file, int32_t line, const char* function,
                                const char* predicate, bool isVerify,
                                std::atomic<bool>* ignoreAlways, const char* format, ...) {
    char message[kMessageSize];
    va_list arguments;
    va_start(arguments, format);
    Vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    return ReportFailedCheck(file, line, function, predicate, message, isVerify, ignoreAlways);
}

}  // namespace tov
