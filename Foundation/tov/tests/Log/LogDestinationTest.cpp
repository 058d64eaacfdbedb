// Time stamps and the exact entry forms of the stream and file destinations;
// how the file destination names, opens and shares its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../Support/TempFolder.h"
#include "LogTestSupport.h"
#include "tov/Files/PathHooks.h"
#include "tov/Log/FileDestination.h"
#include "tov/Log/Log.h"
#include "tov/Log/PrintDestination.h"

namespace {

using logtest::kFixedStamp;
using tov::SmartPointer;

// Checks the exact text of time stamps and of entries written by PrintDestination and
// FileDestination, and how the latter chooses, opens or refuses its file. Stamp tests pass a time
// through s_clockTime, because a LogClock takes no argument but its result; file tests run under a
// fixed clock. Stream output is read back from a Sink or a temporary file, and file output by name
// from the temporary log folder. A FileDestination writes nothing until it is opened, either
// directly or by Logger::AddDestination. The clock and the path hooks outlast a test unless they
// are put back, so whatever is set is also restored.
tov::LogTime s_clockTime;

// "dddd/dd/dd dd:dd:dd.ddd"
bool HasStampForm(const std::string& stamp) {
    const std::string form = "dddd/dd/dd dd:dd:dd.ddd";
    // Comparing the lengths first keeps the index into the stamp within range in the loop below.
    if (stamp.size() != form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i) {
        const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
        // A 'd' in the form accepts any digit, and every other character must match itself. A year
        // below 1000 would not pass, since it is padded with a blank.
        if (form[i] == 'd' ? !digit : stamp[i] != form[i]) return false;
    }
    return true;
}
void SettableClock(tov::LogTime* now) {
    *now = s_clockTime;
}

TEST(LogTimeStamp, FormsWidthsAndZeroPadding) {
    const tov::LogClock previous = tov::SetLogClock(&SettableClock);
    // The year is filled to four places with a blank, so 987 becomes " 987", while the other
    // fields are filled with zeros, so 45 milliseconds become "045".
    struct Case {
        tov::LogTime time;
        const char* stamp;
    } cases[] = {
        {{2024, 3, 7, 9, 5, 2, 45}, "2024/03/07 09:05:02.045"},
        {{1999, 12, 31, 23, 59, 59, 999}, "1999/12/31 23:59:59.999"},
        {{987, 1, 1, 0, 0, 0, 0}, " 987/01/01 00:00:00.000"},
    };
    for (const Case& c : cases) {
        s_clockTime = c.time;
        char stamp[tov::kLogTimeStampSize];
        tov::FormatLogTimeStamp(stamp);
        EXPECT_STREQ(stamp, c.stamp);
    }
    // Null restores the system clock's local time.
    EXPECT_EQ(tov::SetLogClock(nullptr), &SettableClock);
    char stamp[tov::kLogTimeStampSize];
    tov::FormatLogTimeStamp(stamp);
    // The current time cannot be known in advance, so just the shape of the stamp is checked.
    EXPECT_TRUE(HasStampForm(stamp)) << stamp;
    tov::SetLogClock(previous);
}

struct PrintCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of
    // characters that GoogleTest accepts there.
    const char* name;
    // Which file info setting counts depends on isAssert: fileInfoWithMsg governs messages and
    // fileInfoWithAssert governs asserts. The cases give the two opposite values where it matters,
    // so that mixing them up would show.
    bool decorate, fileInfoWithMsg, fileInfoWithAssert, isAssert;
    const char* file;
    const char* expected;
};

// Test names and failure messages show the case by its name.
void PrintTo(const PrintCase& c, std::ostream* out) {
    *out << c.name;
}

class PrintForms : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintForms, EntryIsExactlyTheSettingsForm) {
    const PrintCase& c = GetParam();
    logtest::Sink sink("s", c.decorate, c.fileInfoWithMsg, c.fileInfoWithAssert);
    // LogMessage is handed a finished stamp and names and writes them as they are, so this test
    // needs neither a clock nor a logger.
    sink.destination->LogMessage(c.isAssert, "TS", "Mod", "Lvl0", c.file, 9, "text");
    EXPECT_EQ(sink.Text(), c.expected);
}

// A stream redirected to a file is fully buffered by the C library; a
// reader of the file (a script waiting for a line of the log) must find each
// entry as soon as it is logged, before anything else is written or flushed.
TEST(PrintDestination, EachEntryReachesAFileAsItIsLogged) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // Default settings leave decoration off, hence the short form of stamp, tab and text in the
    // expected contents.
    tov::SmartPointer<tov::PrintDestination> destination =
        new tov::PrintDestination("s", tov::PrintSettings{}, file);
    const struct {
        bool isAssert;
        const char* text;
        const char* expected;  // the whole file after the entry
    } entries[] = {
        {false, "first", "TS\tfirst\n"},
        {false, "second", "TS\tfirst\nTS\tsecond\n"},
        {true, "third", "TS\tfirst\nTS\tsecond\nTS\tthird\n"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.text);
        destination->LogMessage(entry.isAssert, "TS", "Mod", "Lvl0", "f.cpp", 9, entry.text);
        // Read past the stream's buffer, as another process would.
        char bytes[256] = {};
        // pread goes to the descriptor and leaves the file offset alone, so the next entry still
        // lands after the previous one. A seek followed by a read would move the offset that the
        // stream writes at.
        const ssize_t count = pread(fileno(file), bytes, sizeof bytes - 1, 0);
        ASSERT_GE(count, 0);
        EXPECT_EQ(std::string(bytes, size_t(count)), entry.expected);
    }
    // The destination is released before the stream is closed, so it never holds a closed stream.
    destination = nullptr;
    std::fclose(file);
}

// Without decoration the file info settings have no effect. With it, switching file info off
// empties both the file and the line part, "|||", whereas a null file name empties just the first
// and keeps the line: "||9|".
INSTANTIATE_TEST_SUITE_P(
    PrintDestination, PrintForms,
    ::testing::Values(PrintCase{"Plain", false, true, true, false, "f.cpp", "TS\ttext\n"},
                      PrintCase{"PlainAssert", false, true, true, true, "f.cpp", "TS\ttext\n"},
                      PrintCase{"MessageWithFileInfo", true, true, false, false, "f.cpp",
                                "TS|Lvl0|Mod|f.cpp|9|text|\n"},
                      PrintCase{"MessageWithoutFileInfo", true, false, true, false, "f.cpp",
                                "TS|Lvl0|Mod|||text|\n"},
                      PrintCase{"AssertWithFileInfo", true, false, true, true, "f.cpp",
                                "TS|Lvl0|Mod|f.cpp|9|text|\n"},
                      PrintCase{"AssertWithoutFileInfo", true, true, false, true, "f.cpp",
                                "TS|Lvl0|Mod|||text|\n"},
                      PrintCase{"NoFile", true, true, true, false, nullptr,
                                "TS|Lvl0|Mod||9|text|\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The file destination, with the log folder in a temporary folder.

using logtest::LogFolderHook;

class FileDestinationTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // Set before the hook is installed, so the hook never reports an old folder.
        logtest::g_logFolder = m_windows + "\\";
        tov::InstallPathHooks(&LogFolderHook, nullptr, nullptr, nullptr, nullptr, nullptr);
        m_previousClock = tov::SetLogClock(&logtest::FixedClock);
    }
    void TearDown() override {
        tov::SetLogClock(m_previousClock);
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        TempFolderTest::TearDown();
    }

    // The destination comes back unopened, so a test can look at what Open does. File info
    // settings keep their defaults, and Entry relies on that.
    static SmartPointer<tov::FileDestination> Make(const char* fileName, int32_t mode,
                                                   bool flushOnWrite = false) {
        tov::FileDestinationSettings settings;
        settings.fileName = fileName;
        settings.fileMode = mode;
        settings.flushOnWrite = flushOnWrite;
        return SmartPointer<tov::FileDestination>(new tov::FileDestination("file", settings));
    }
    // The entry that Write is expected to produce. File and line stay empty although Write passes
    // "n.cpp" and 4, because file info is off for messages by default.
    static std::string Entry(const char* text) {
        return std::string(kFixedStamp) + "|Err1|Net|||" + text + "|\n";
    }
    static void Write(tov::FileDestination* destination, const char* text) {
        destination->LogMessage(false, kFixedStamp, "Net", "Err1", "n.cpp", 4, text);
    }

private:
    tov::LogClock m_previousClock = nullptr;
};

TEST_F(FileDestinationTest, OverwriteAndAppendModes) {
    WriteNative("run.log", "earlier\n");
    WriteNative("keep.log", "earlier\n");
    // Both files start with the same line. Overwriting must lose it and appending must keep it,
    // which is what the third element of each tuple states.
    for (auto [name, mode, before] : {std::tuple{"run.log", tov::kLogFileOverwrite, ""},
                                      std::tuple{"keep.log", tov::kLogFileAppend, "earlier\n"}}) {
        auto destination = Make(name, mode);
        EXPECT_TRUE(destination->Open());
        ASSERT_TRUE(destination->IsFileOpen()) << name;
        EXPECT_EQ(destination->GetPath().c_str(), Windows(name));
        Write(destination, "one");
        destination->Flush();
        EXPECT_EQ(ReadNative(name), before + Entry("one"));
    }
}

TEST_F(FileDestinationTest, UniqueAndIndexedNamesTakeTheFirstFreeName) {
    std::vector<std::string> opened;
    // Every destination is gone before the next one is made, but its file stays and keeps the name
    // taken. A unique name tries the bare name first: game.log, then game_1.log. An indexed name
    // starts at 1 even when the bare name is free, so here it finds 1 taken and gets game_2.log,
    // and the last one gets game_3.log.
    for (int32_t mode : {tov::kLogFileUniqueName, tov::kLogFileUniqueName, tov::kLogFileIndexedName,
                         tov::kLogFileUniqueName}) {
        auto destination = Make("game.log", mode);
        destination->Open();
        ASSERT_TRUE(destination->IsFileOpen());
        opened.push_back(destination->GetPath().c_str());
    }
    EXPECT_EQ(opened, (std::vector<std::string>{Windows("game.log"), Windows("game_1.log"),
                                                Windows("game_2.log"), Windows("game_3.log")}));
    // A name without an extension gets its index at the end.
    auto plain = Make("trace", tov::kLogFileIndexedName);
    plain->Open();
    EXPECT_EQ(plain->GetPath().c_str(), Windows("trace_1"));
}

TEST_F(FileDestinationTest, EntriesAreDecoratedWithTheirOwnFileInfoSettings) {
    tov::FileDestinationSettings settings;
    settings.fileName = "info.log";
    settings.fileInfoWithMsg = true;
    settings.fileInfoWithAssert = false;
    SmartPointer<tov::FileDestination> destination(new tov::FileDestination("f", settings));
    // Nothing is written before the file is open.
    Write(destination, "lost");
    destination->Open();
    Write(destination, "msg");
    // The settings are the reverse of the defaults: the message above carries its file and line,
    // and this assert loses them.
    destination->LogMessage(true, kFixedStamp, "Assert", "Err0", "a.cpp", 5, "report");
    destination->Flush();
    EXPECT_EQ(ReadNative("info.log"), std::string(kFixedStamp) + "|Err1|Net|n.cpp|4|msg|\n" +
                                          kFixedStamp + "|Err0|Assert|||report|\n");
}

TEST_F(FileDestinationTest, FlushOnWriteReachesTheFileWithoutAFlush) {
    auto immediate = Make("now.log", tov::kLogFileOverwrite, true);
    auto buffered = Make("later.log", tov::kLogFileOverwrite, false);
    immediate->Open();
    buffered->Open();
    Write(immediate, "x");
    Write(buffered, "x");
    EXPECT_EQ(ReadNative("now.log"), Entry("x"));
    // The short entry is still in the buffer, which shows that the other file was filled by the
    // setting and not by every write.
    EXPECT_EQ(ReadNative("later.log"), "");
}

// The name comes from the configuration, which the command line can set.
TEST_F(FileDestinationTest, NamesThatLeaveTheLogFolderAreRefused) {
    // The folder has to exist, so that names starting with "logs" are refused for where they lead
    // and not for a missing folder.
    std::filesystem::create_directories(Native("logs"));
    // Covers both separators, absolute paths, a drive prefix, a variable and the empty name. In
    // "logs\..\..\escape.log" one step goes in and two go out, so the path ends one level above
    // the log folder even though it starts inside.
    const char* refused[] = {"..\\escape.log",
                             "logs\\..\\..\\escape.log",
                             "\\tmp\\abs.log",
                             "/tmp/abs.log",
                             "C:escape.log",
                             "%HOME%\\x.log",
                             "",
                             "logs/../../escape.log"};
    for (const char* name : refused) {
        auto destination = Make(name, tov::kLogFileOverwrite);
        // Open returns true even for a refused name, so its result does not tell whether a file is
        // there; IsFileOpen does. The logger turns away a destination whose Open returns false, so
        // this one would still be added and simply drop its entries.
        EXPECT_TRUE(destination->Open()) << name;
        EXPECT_FALSE(destination->IsFileOpen()) << name;
        Write(destination, "dropped");
        destination->Flush();
    }
    EXPECT_FALSE(std::filesystem::exists(m_native + "/../escape.log"));
    // Folders inside the log folder, and names with dots, are fine.
    auto nested = Make("logs\\run..1.log", tov::kLogFileOverwrite);
    nested->Open();
    EXPECT_TRUE(nested->IsFileOpen());
}

TEST_F(FileDestinationTest, AMissingFolderLeavesTheDestinationClosed) {
    auto destination = Make("missing\\run.log", tov::kLogFileOverwrite);
    EXPECT_TRUE(destination->Open());
    EXPECT_FALSE(destination->IsFileOpen());
    // The path stays empty when no file was opened, so it never names a file that does not exist.
    EXPECT_EQ(destination->GetPath(), "");
}

TEST_F(FileDestinationTest, EntriesOfSeveralThreadsStayWhole) {
    SmartPointer<tov::Logger> logger(new tov::Logger());
    auto destination = Make("threads.log", tov::kLogFileOverwrite);
    // Adding the destination also opens its file, and the default filters let Err1 through.
    ASSERT_TRUE(logger->AddDestination(destination, true, false));
    constexpr int kThreads = 4;
    constexpr int kEntries = 300;
    // Long texts make a torn entry likely should the lock be missing.
    const std::string filler(300, '.');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing it. The other
        // locals are captured by reference and live until the threads are joined.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEntries; ++i) {
                const std::string text = "t" + std::to_string(t) + filler;
                logger->Log(1, tov::kLogErr1, "x.cpp", 1, text.c_str());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Flushing comes after the joins, so every entry has been logged by the time the file is read.
    logger->Flush();
    const std::string contents = ReadNative("threads.log");
    size_t lines = 0;
    // Walks the file line by line. A last line without its line break fails the assertion and does
    // not loop forever.
    for (size_t start = 0; start < contents.size(); ++lines) {
        const size_t end = contents.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = contents.substr(start, end - start);
        const std::string head = std::string(kFixedStamp) + "|Err1|1|||t";
        EXPECT_EQ(line.substr(0, head.size()), head);
        // Skips one character for the thread number, so the check holds for at most ten threads.
        EXPECT_EQ(line.substr(head.size() + 1), filler + "|");
        start = end + 1;
    }
    // 4 threads with 300 entries each must give 1200 lines, so a lost entry shows as well as a
    // torn one.
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kEntries));
}

// Mode names are matched with their case, and whatever is not recognised, null included, means
// overwrite. So "fileappend" does not append.
TEST(FileMode, NamesOfTheModes) {
    EXPECT_EQ(tov::ParseLogFileMode("FileAppend"), tov::kLogFileAppend);
    EXPECT_EQ(tov::ParseLogFileMode("FileOverwrite"), tov::kLogFileOverwrite);
    EXPECT_EQ(tov::ParseLogFileMode("UniqueFileName"), tov::kLogFileUniqueName);
    EXPECT_EQ(tov::ParseLogFileMode("IndexedFileName"), tov::kLogFileIndexedName);
    EXPECT_EQ(tov::ParseLogFileMode("fileappend"), tov::kLogFileOverwrite);
    EXPECT_EQ(tov::ParseLogFileMode(nullptr), tov::kLogFileOverwrite);
}

}  // namespace
