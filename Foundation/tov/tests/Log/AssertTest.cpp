// Assert and verify reports: the report box's exact text, answers, the
// handler, what the check sites do with an answer, and the logger's report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// The check sites are tested whatever the build type.
#define TOV_ASSERTS_ENABLED 1

#include "LogTestSupport.h"
#include "tov/Assert/Assert.h"
#include "tov/Log/Logger.h"

namespace {

using logtest::kFixedStamp;
using tov::SmartPointer;

// What the report box was shown, and the button it answers.
struct BoxCall {
    // Both texts are copied, so they can be examined after the call whatever becomes of the
    // caller's buffers.
    std::string caption;
    std::string text;
    bool offersCancel;
};
// The box is installed as a plain function pointer and has no object to store into. These records
// therefore live at file scope, and SetUp clears them.
std::vector<BoxCall> s_boxCalls;
int32_t s_button = tov::kAssertBoxNo;

int32_t RecordingBox(const char* caption, const char* text, bool offersCancel) {
    // Records first, then returns whatever button the test chose beforehand.
    s_boxCalls.push_back({caption, text, offersCancel});
    return s_button;
}

// What the handler was given, and the answer it gives.
struct HandlerCall {
    std::string file;
    int32_t line;
    std::string function;
    std::string predicate;
    std::string message;
    // Set when message and predicate were the same pointer. It has to be noted during the call,
    // since the copied strings no longer show it.
    bool messageIsPredicate;
    std::string stackTrace;
    bool isVerify;
};
std::vector<HandlerCall> s_handlerCalls;
int32_t s_answer = tov::kAssertIgnoreOnce;

int32_t RecordingHandler(const char* file, int32_t line, const char* function,
                         const char* predicate, const char* message, const char* stackTrace,
                         bool isVerify) {
    // Building a std::string from a null pointer is undefined, so null is recorded as a visible
    // marker that tests can compare with.
    auto text = [](const char* t) { return std::string(t != nullptr ? t : "<null>"); };
    // The comparison of message and predicate is one of addresses. Two separate objects with equal
    // text count as different.
    s_handlerCalls.push_back({text(file), line, text(function), text(predicate), text(message),
                              message == predicate, text(stackTrace), isVerify});
    return s_answer;
}

class AssertReports : public logtest::FixedClockTest {
protected:
    void SetUp() override {
        logtest::FixedClockTest::SetUp();
        // The recorders outlive each test, so calls and answers left by the previous one are
        // dropped here before anything new is installed.
        s_boxCalls.clear();
        s_handlerCalls.clear();
        s_button = tov::kAssertBoxNo;
        s_answer = tov::kAssertIgnoreOnce;
        // The previous box and handler are kept so that TearDown can put them back for tests
        // outside this fixture.
        m_previousBox = tov::SetAssertBox(&RecordingBox);
        m_previousHandler = tov::SetAssertHandler(&RecordingHandler);
        // A logger without destinations would print each report to standard error.
        m_logger = new tov::Logger();
        m_logger->AddDestination(m_sink.destination, true, false);
        tov::SetLogger(m_logger);
    }
    void TearDown() override {
        // Puts the process-wide handler and box back and removes the logger before the base class
        // undoes its own set-up.
        tov::SetAssertHandler(m_previousHandler);
        tov::SetAssertBox(m_previousBox);
        tov::DestroyLogger();
        logtest::FixedClockTest::TearDown();
    }

    logtest::Sink m_sink{"reports", true, false, true};
    SmartPointer<tov::Logger> m_logger;

private:
    tov::AssertBox m_previousBox = nullptr;
    tov::AssertHandler m_previousHandler = nullptr;
};

struct DialogCase {
    // Becomes part of the generated test's name, so it must be unique within the table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* file;
    const char* function;
    const char* predicate;
    const char* message;  // "=" stands for the predicate itself
    const char* trace;
    bool isVerify;
    const char* caption;
    const char* text;
};

// Test names and failure messages show the case by its name.
void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

// Inherits the recording box from the fixture. The tests call ShowAssertDialog directly, so the
// recording handler plays no part in them.
class DialogText : public AssertReports, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogText, IsExactlyTheReportsParts) {
    const DialogCase& c = GetParam();
    // Passes the predicate's own pointer on as the message. The dialog tells the two apart by
    // address, so an equal literal would not do reliably.
    const char* message = std::strcmp(c.message, "=") == 0 ? c.predicate : c.message;
    // The line number is fixed at 12, which is where the "(12)" in the expected locations comes
    // from.
    tov::ShowAssertDialog(c.file, 12, c.function, c.predicate, message, c.trace, c.isVerify);
    ASSERT_EQ(s_boxCalls.size(), 1u);
    EXPECT_EQ(s_boxCalls[0].caption, c.caption);
    EXPECT_EQ(s_boxCalls[0].text, c.text);
    EXPECT_EQ(s_boxCalls[0].offersCancel, !c.isVerify);
}

// An equal text in another object than the predicate.
const char kEqualCopy[] = "n > 0";

// The first two cases differ in identity, not in text. When the message is the predicate itself
// the dialog prints it once, under Message. kEqualCopy is a named array with its own address, so
// the same text is printed under both headings. The third case passes a function but no file, and
// both lines disappear. Verify cases have their own caption and offer no Cancel.
INSTANTIATE_TEST_SUITE_P(
    ShowAssertDialog, DialogText,
    ::testing::Values(
        DialogCase{"PredicateAsMessage", "a.cpp", "Fn", "n > 0", "=", "t0\nt1", false,
                   "Assert Failed",
                   "Message: n > 0\nLocation: a.cpp(12)\n\nFunction: Fn\n\nStackTrace:\nt0\nt1\n"
                   "\nYes to debug, No to ignore once, Cancel to ignore always."},
        DialogCase{"EqualButSeparateMessage", "a.cpp", nullptr, "n > 0", kEqualCopy, nullptr, false,
                   "Assert Failed",
                   "Predicate: n > 0\nMessage: n > 0\nLocation: a.cpp(12)\n"
                   "\nYes to debug, No to ignore once, Cancel to ignore always."},
        DialogCase{"NoFileHidesLocationAndFunction", nullptr, "Fn", "ok", "bad state", nullptr,
                   false, "Assert Failed",
                   "Predicate: ok\nMessage: bad state"
                   "\nYes to debug, No to ignore once, Cancel to ignore always."},
        DialogCase{"Verify", "v.cpp", "Run", "open()", "=", nullptr, true, "Verify Failed",
                   "Message: open()\nLocation: v.cpp(12)\n\nFunction: Run\n"
                   "\nYes to debug, No to ignore once."},
        DialogCase{"NoPredicate", nullptr, nullptr, nullptr, "plain", nullptr, true,
                   "Verify Failed", "Message: plain\nYes to debug, No to ignore once."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssertReports, ButtonsGiveAnswersAndAVerifyNeverIgnoresForGood) {
    // Cancel is the one button whose answer depends on the kind of check: an assert is ignored for
    // good, a verify only this once.
    struct Case {
        int32_t button;
        bool isVerify;
        int32_t answer;
    } cases[] = {
        {tov::kAssertBoxYes, false, tov::kAssertDebug},
        {tov::kAssertBoxNo, false, tov::kAssertIgnoreOnce},
        {tov::kAssertBoxCancel, false, tov::kAssertIgnoreAlways},
        {tov::kAssertBoxYes, true, tov::kAssertDebug},
        {tov::kAssertBoxNo, true, tov::kAssertIgnoreOnce},
        {tov::kAssertBoxCancel, true, tov::kAssertIgnoreOnce},
    };
    for (const Case& c : cases) {
        s_button = c.button;
        EXPECT_EQ(tov::ShowAssertDialog("f", 1, nullptr, "p", "p", nullptr, c.isVerify), c.answer)
            << c.button << " " << c.isVerify;
    }
}

TEST_F(AssertReports, AFailedAssertReachesTheHandlerWithItsSite) {
    int value = 1;
    // Must stay directly above the assert, since the expected line is computed as the one after
    // this.
    const int line = __LINE__ + 1;
    TOV_ASSERT(value == 2);
    ASSERT_EQ(s_handlerCalls.size(), 1u);
    const HandlerCall& call = s_handlerCalls[0];
    EXPECT_EQ(call.file, __FILE__);
    EXPECT_EQ(call.line, line);
    // Searches for the test's name instead of comparing the whole text, because the form of a
    // function name, with class and signature, varies between compilers.
    EXPECT_NE(call.function.find("AFailedAssertReachesTheHandlerWithItsSite"), std::string::npos)
        << call.function;
    EXPECT_EQ(call.predicate, "value == 2");
    EXPECT_TRUE(call.messageIsPredicate);
    EXPECT_NE(call.stackTrace, "<null>");
    EXPECT_FALSE(call.stackTrace.empty());
    EXPECT_FALSE(call.isVerify);

    TOV_ASSERT(value == 1);  // holds: nothing reported
    // The message is formatted into text of its own, so it arrives beside the predicate instead of
    // being the same pointer.
    TOV_ASSERT_MSG(value > 5, "value %d of %s", value, "five");
    ASSERT_EQ(s_handlerCalls.size(), 2u);
    EXPECT_EQ(s_handlerCalls[1].predicate, "value > 5");
    EXPECT_EQ(s_handlerCalls[1].message, "value 1 of five");
    EXPECT_FALSE(s_handlerCalls[1].messageIsPredicate);
}

void FailingSite(int* evaluations) {
    // The counter starts at zero and only grows, so the check fails on each call, and the
    // increment shows whether the predicate was evaluated. Repeated calls reach the same check
    // site, which is what the silencing test needs.
    TOV_ASSERT(++*evaluations < 0);
}
void OtherFailingSite() {
    // A second site, separate from FailingSite, to show that silencing one leaves the other
    // reporting.
    TOV_ASSERT(false);
}
void FailingVerify(int* evaluations) {
    TOV_VERIFY(++*evaluations < 0);
}

// Runs in a forked child: a silenced site stays silent for the rest of its
// process, so this one's must never be silenced in the test process itself.
[[noreturn]] void SilenceOneSite() {
    // Two calls answered with ignore once give 2 reports. The third is reported and answered with
    // ignore always, giving 3, and the next two stay silent. The other site then makes 4. The
    // predicate was evaluated in all five calls, so a silenced assert still runs its expression.
    int evaluations = 0;
    s_answer = tov::kAssertIgnoreOnce;
    FailingSite(&evaluations);
    FailingSite(&evaluations);
    const size_t ignoredOnce = s_handlerCalls.size();
    s_answer = tov::kAssertIgnoreAlways;
    FailingSite(&evaluations);
    FailingSite(&evaluations);
    FailingSite(&evaluations);
    const size_t ignoredAlways = s_handlerCalls.size();
    OtherFailingSite();
    // The death test matches its pattern against the child's standard error, so the counts are
    // handed to the parent this way.
    std::fprintf(stderr, "reports %zu %zu %zu, evaluations %d\n", ignoredOnce, ignoredAlways,
                 s_handlerCalls.size(), evaluations);
    std::_Exit(0);
}

TEST_F(AssertReports, IgnoreAlwaysSilencesOnlyThatAssertSite) {
    EXPECT_EXIT(SilenceOneSite(), ::testing::ExitedWithCode(0), "reports 2 3 4, evaluations 5");
}

TEST_F(AssertReports, AVerifyEvaluatesOnceAndIsReportedEveryTime) {
    int evaluations = 0;
    // Even with this answer from the handler, both failures of the same verify must be reported.
    s_answer = tov::kAssertIgnoreAlways;
    FailingVerify(&evaluations);
    FailingVerify(&evaluations);
    EXPECT_EQ(evaluations, 2);
    ASSERT_EQ(s_handlerCalls.size(), 2u);
    EXPECT_TRUE(s_handlerCalls[1].isVerify);
    // The handler still answers ignore always, but for a verify the caller gets ignore once. The
    // null flag is accepted, as there is nothing to silence.
    EXPECT_EQ(tov::ReportFailedCheck("f", 1, nullptr, "p", nullptr, true, nullptr),
              tov::kAssertIgnoreOnce);
}

TEST_F(AssertReports, ADebugAnswerWithoutADebuggerCarriesOn) {
    s_answer = tov::kAssertDebug;
    // Stands for the flag a check site keeps. Only an ignore-always answer may set it, so a debug
    // answer has to leave it false.
    std::atomic<bool> ignore{false};
    EXPECT_EQ(tov::ReportFailedCheck("f", 1, nullptr, "p", nullptr, false, &ignore),
              tov::kAssertDebug);
    EXPECT_FALSE(ignore.load());
}

TEST_F(AssertReports, TheLoggerKeepsItsOwnFormOfTheReport) {
    const int line = __LINE__ + 1;
    tov::ReportFailedCheck("r.cpp", line, "Caller", "ready", "not ready", false, nullptr);
    const std::string head = std::string(kFixedStamp) + "|Err0|Assert|r.cpp|" +
                             std::to_string(line) +
                             "|\nFunction:Caller\nPredicate: ready\nMessage: not ready"
                             "\nStack Trace:\n";
    const std::string text = m_sink.Text();
    // The substr calls below subtract from unsigned sizes. Stopping here when the text is too
    // short keeps those subtractions from wrapping around.
    ASSERT_GT(text.size(), head.size() + 3);
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - 2), "|\n");
    // The handler got the same trace.
    ASSERT_EQ(s_handlerCalls.size(), 1u);
    // Between the head and the closing two characters lies the stack trace, which must be exactly
    // the text the handler was given.
    EXPECT_EQ(text.substr(head.size(), text.size() - head.size() - 2),
              s_handlerCalls[0].stackTrace);
}

TEST_F(AssertReports, WithNoHandlerTheDefaultBoxWritesToStandardErrorAndIgnoresOnce) {
    // Null handler and null box together leave only the built-in behaviour: the default box, which
    // prints its text instead of asking.
    tov::SetAssertHandler(nullptr);
    tov::SetAssertBox(nullptr);
    // A logger without destinations falls back to standard error as well.
    tov::SetLogger(SmartPointer<tov::Logger>(new tov::Logger()));
    // Capturing starts only after the handler, box and logger are replaced, so the captured text
    // belongs to this one report.
    testing::internal::CaptureStderr();
    const int32_t answer = tov::ReportFailedCheck(nullptr, 0, nullptr, "p", "lost", false, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, tov::kAssertIgnoreOnce);
    // rfind with position 0 can match only at the very start, so this checks a prefix: the
    // logger's output comes before the box's.
    EXPECT_EQ(printed.rfind("\nLogger Assert: lost\nStack Trace:\n", 0), 0u) << printed;
    const std::string box = "Assert Failed\nPredicate: p\nMessage: lost\nStackTrace:\n";
    // No file was passed, so the box text goes from the message straight to the stack trace
    // without a location.
    EXPECT_NE(printed.find(box), std::string::npos) << printed;
    const std::string closing = "\nYes to debug, No to ignore once, Cancel to ignore always.\n";
    // Guards the subtraction in the next check, which would wrap around for a shorter text.
    ASSERT_GT(printed.size(), closing.size());
    EXPECT_EQ(printed.substr(printed.size() - closing.size()), closing);
}

TEST_F(AssertReports, InstallingTheDefaultKeepsAHandlerAlreadyInPlace) {
    // Setting a handler returns the one it replaces, which here is the handler installed by SetUp.
    EXPECT_EQ(tov::SetAssertHandler(nullptr), &RecordingHandler);
    tov::InstallDefaultAssertHandler();
    EXPECT_EQ(tov::GetAssertHandler(), &tov::ShowAssertDialog);
    // With a handler in place again, the second install must leave it there. The first one, above,
    // found none and put in ShowAssertDialog.
    tov::SetAssertHandler(&RecordingHandler);
    tov::InstallDefaultAssertHandler();
    EXPECT_EQ(tov::GetAssertHandler(), &RecordingHandler);
}

int32_t ReenteringHandler(const char*, int32_t, const char*, const char*, const char*, const char*,
                          bool) {
    // An empty record is enough, since the test only counts how often the handler was entered.
    s_handlerCalls.push_back({});
    // Fails while the outer report is still in progress. If this were reported in the usual way,
    // the handler would call itself without end.
    TOV_ASSERT(false);
    return tov::kAssertIgnoreOnce;
}

TEST_F(AssertReports, ACheckFailingWhileReportingIsNotReportedAgain) {
    tov::SetAssertHandler(&ReenteringHandler);
    testing::internal::CaptureStderr();
    tov::ReportFailedCheck("f", 1, nullptr, "outer", nullptr, false, nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The handler is entered for the outer failure only. The nested one becomes a single line on
    // standard error, and since the outer report goes to the fixture's sink, that line is all that
    // was captured.
    EXPECT_EQ(s_handlerCalls.size(), 1u);
    EXPECT_EQ(printed, "Assert failed while reporting: false\n");
    // Reporting works again afterwards.
    tov::SetAssertHandler(&RecordingHandler);
    // The mark that a report is in progress must be cleared when the report ends. If it stayed
    // set, this failure would never reach the handler and the count would remain 1.
    tov::ReportFailedCheck("f", 1, nullptr, "again", nullptr, false, nullptr);
    EXPECT_EQ(s_handlerCalls.size(), 2u);
}

TEST(StackTrace, LinesAreCutToTheBufferAndTerminated) {
    char trace[4096];
    tov::CaptureStackTrace(trace, sizeof(trace), 0);
    EXPECT_GT(std::strlen(trace), 0u);
    // A newline somewhere but none at the end means that the trace has at least two lines and that
    // newlines separate them instead of closing each one.
    EXPECT_NE(std::strchr(trace, '\n'), nullptr);
    EXPECT_NE(trace[std::strlen(trace) - 1], '\n');
    char small[16];
    // The fill leaves no zero byte in the buffer, so a terminator found below must have been
    // written by the capture itself.
    std::memset(small, 'z', sizeof(small));
    tov::CaptureStackTrace(small, sizeof(small), 0);
    // A trace cut to 16 bytes can hold at most 15 characters, with the last place kept for the
    // terminator.
    EXPECT_LT(std::strlen(small), sizeof(small));
}

}  // namespace
