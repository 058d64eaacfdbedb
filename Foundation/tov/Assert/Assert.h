// Assert and verify checks and their reports: a failed check is written to the
// process logger and shown through one replaceable report handler, whose
// answer decides whether to break into the debugger, go on, or stop reporting
// that check for the rest of the run.
#pragma once

#include <atomic>
#include <cstdint>

namespace tov {

// Answers of a report handler.
enum AssertAnswer : int32_t {
    kAssertDebug = 0,
    kAssertIgnoreOnce = 1,
    // Never given for a verify.
    kAssertIgnoreAlways = 2,
};

// A caller without a message of its own passes the predicate itself as the
// message; file, function, predicate and stackTrace may be null.
using AssertHandler = int32_t (*)(const char* file, int32_t line, const char* function,
                                  const char* predicate, const char* message,
                                  const char* stackTrace, bool isVerify);

// Stores the handler and answers the previous one (null until one is set).
AssertHandler SetAssertHandler(AssertHandler handler);
AssertHandler GetAssertHandler();
// For the foundation's start-up: ShowAssertDialog, unless a handler is in place.
void InstallDefaultAssertHandler();

// The foundation's handler: builds the report box's caption and text and
// asks the report box.
int32_t ShowAssertDialog(const char* file, int32_t line, const char* function,
                         const char* predicate, const char* message, const char* stackTrace,
                         bool isVerify);

// Buttons of the report box.
enum AssertBoxButton : int32_t {
    kAssertBoxYes = 0,
    kAssertBoxNo = 1,
    kAssertBoxCancel = 2,
};

// Shows a report and answers the button chosen; offersCancel is false for a
// verify, which has only Yes and No.
using AssertBox = int32_t (*)(const char* caption, const char* text, bool offersCancel);

// Replaces the report box and answers the previous one; null restores the
// default, which writes caption and text to the standard error stream and
// answers No: nothing ever waits for a person.
AssertBox SetAssertBox(AssertBox box);

// Writes the calling thread's stack, one frame a line, skipping the innermost
// `skipFrames`; the text is cut to fit and always terminated.
void CaptureStackTrace(char* buffer, uint32_t size, int32_t skipFrames);

// Reports a failed check: the logger's report, then the handler (the
// foundation's when none is set). An answer of 2 sets *ignoreAlways for an
// assert; a verify never takes it. Answers the handler's answer, 2 turned to
// 1 for a verify.
int32_t ReportFailedCheck(const char* file, int32_t line, const char* function,
                          const char* predicate, const char* message, bool isVerify,
                          std::atomic<bool>* ignoreAlways);
// The same with a printf-style message.
int32_t ReportFailedCheckFormat(const char* file, int32_t line, const char* function,
                                const char* predicate, bool isVerify,
                                std::atomic<bool>* ignoreAlways, const char* format, ...)
    __attribute__((format(printf, 7, 8)));

}  // namespace tov

#if !defined(TOV_ASSERTS_ENABLED)
#if defined(NDEBUG)
#define TOV_ASSERTS_ENABLED 0
#else
#define TOV_ASSERTS_ENABLED 1
#endif
#endif

#if TOV_ASSERTS_ENABLED

// TOV_ASSERT(count < limit): each check site can be ignored for good.
#define TOV_ASSERT(predicate)                                                                      \
    do {                                                                                           \
        static std::atomic<bool> tovIgnoreAlways{false};                                           \
        if (!(predicate) && !tovIgnoreAlways.load(std::memory_order_relaxed)) {                    \
            ::tov::ReportFailedCheck(__FILE__, __LINE__, __PRETTY_FUNCTION__, #predicate, nullptr, \
                                     false, &tovIgnoreAlways);                                     \
        }                                                                                          \
    } while (0)

// TOV_ASSERT_MSG(count < limit, "count %d", count)
#define TOV_ASSERT_MSG(predicate, ...)                                                          \
    do {                                                                                        \
        static std::atomic<bool> tovIgnoreAlways{false};                                        \
        if (!(predicate) && !tovIgnoreAlways.load(std::memory_order_relaxed)) {                 \
            ::tov::ReportFailedCheckFormat(__FILE__, __LINE__, __PRETTY_FUNCTION__, #predicate, \
                                           false, &tovIgnoreAlways, __VA_ARGS__);               \
        }                                                                                       \
    } while (0)

// The expression is evaluated in every build; a failure is reported each time.
#define TOV_VERIFY(expression)                                                             \
    do {                                                                                   \
        if (!(expression)) {                                                               \
            ::tov::ReportFailedCheck(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expression, \
                                     nullptr, true, nullptr);                              \
        }                                                                                  \
    } while (0)

#define TOV_VERIFY_MSG(expression, ...)                                                          \
    do {                                                                                         \
        if (!(expression)) {                                                                     \
            ::tov::ReportFailedCheckFormat(__FILE__, __LINE__, __PRETTY_FUNCTION__, #expression, \
                                           true, nullptr, __VA_ARGS__);                          \
        }                                                                                        \
    } while (0)

#else

#define TOV_ASSERT(predicate) ((void)sizeof(!(predicate)))
#define TOV_ASSERT_MSG(predicate, ...) ((void)sizeof(!(predicate)))
#define TOV_VERIFY(expression) ((void)(expression))
#define TOV_VERIFY_MSG(expression, ...) ((void)(expression))

#endif
