// The platform's small stand-ins: the crash note, the version answer, boxes,
// ini files, named-event markers and the multimedia timer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "platform/dialog/MessageBox.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/sync/NamedEvent.h"
#include "platform/system/CrashReport.h"
#include "platform/system/Version.h"
#include "platform/time/MultimediaTime.h"

namespace {

namespace fs = std::filesystem;

TEST(CrashNote, CarriesTheCommentTheFaultAndTheBuild) {
    char note[128];
    const size_t length = win32::FormatMiniDumpNote(note, sizeof(note), "Crash. \n",
                                                    win32::EXCEPTION_ACCESS_VIOLATION, 78524);
    // The length leaves out the terminator; counting it would give the string an extra zero byte
    // and break the comparison.
    EXPECT_EQ(std::string(note, length), "Crash. \nfault 0xC0000005, build 78524\n");
    // A short buffer is cut, never overrun, and stays terminated.
    char tiny[10];
    // Of the 10 bytes one goes to the terminator. The comment "Crash. \n" takes 8 and the first
    // letter of "fault" the ninth, so 9 is the number of characters written, not the length the
    // full note would have had.
    EXPECT_EQ(win32::FormatMiniDumpNote(tiny, sizeof(tiny), "Crash. \n", 5, 1), 9u);
    EXPECT_STREQ(tiny, "Crash. \nf");

    testing::internal::CaptureStderr();
    SteamAPI_SetMiniDumpComment("Crash. \n");
    // No exception pointers are needed: the code, here 0, comes from the first argument and is
    // printed with eight hex digits. The comment set on the line before is kept until this call.
    SteamAPI_WriteMiniDump(0, nullptr, 78524);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Crash. \nfault 0x00000000, build 78524\n");
}

// Runs as the filter for unhandled faults. Its answer lets the search for a handler go on, so the
// process still ends by its signal instead of resuming at the fault.
int32_t NoteTheFault(win32::ExceptionPointers* pointers) {
    SteamAPI_SetMiniDumpComment("Crash. \n");
    SteamAPI_WriteMiniDump(pointers->exceptionCode, pointers, 78524);
    return win32::EXCEPTION_CONTINUE_SEARCH;
}

TEST(CrashNoteDeathTest, AFaultWritesTheNoteAndStillEndsTheProcess) {
    if (!win32::AreFaultHandlersAvailable()) GTEST_SKIP() << "sanitizers keep their own reports";
    // The block runs in a child process, so neither the filter nor the signal reaches the other
    // tests. The child must die of SIGSEGV itself, and its error output must contain the note,
    // with the signal shown as the access violation code.
    EXPECT_EXIT(
        {
            win32::SetUnhandledExceptionFilter(&NoteTheFault);
            raise(SIGSEGV);
        },
        testing::KilledBySignal(SIGSEGV), "Crash. \nfault 0xC0000005, build 78524");
}

TEST(VersionQuery, AnswersAVersionEveryTestPasses) {
    win32::OsVersionInfo info;
    ASSERT_TRUE(win32::GetVersionExA(&info));
    // Major and minor are joined into one number, so 501 is version 5.1 and the answer has to be
    // above it; 5.2 would give 502.
    EXPECT_GT(info.majorVersion * 100 + info.minorVersion, 501u);
    // The size field tells the call which layout the caller has. 12 is not the size of this
    // structure, so the query is refused.
    info.size = 12;
    EXPECT_FALSE(win32::GetVersionExA(&info));
}

struct SeenBox {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
};
std::vector<SeenBox> g_boxes;
// Copies the texts into strings, as the checks read them after the call that passed the pointers
// has returned. The observer is a plain function, which is why the list is global.
void RecordBox(const char* text, const char* caption, uint32_t flags) {
    g_boxes.push_back({text, caption, flags});
}

TEST(MessageBoxes, AreReportedAndAnsweredWithTheContinuingButton) {
    g_boxes.clear();
    win32::SetMessageBoxObserver(&RecordBox);
    // The answer follows the button set alone: Yes for a yes/no box, OK for a box with just that
    // button. The help and topmost flags do not change it.
    EXPECT_EQ(win32::MessageBoxA(win32::kNoWindow, "Go on?", " Q ",
                                 win32::MB_YESNO | win32::MB_HELP | win32::MB_TOPMOST),
              win32::IDYES);
    EXPECT_EQ(win32::MessageBoxA(win32::kNoWindow, "Stop.", "Error.", win32::MB_TOPMOST),
              win32::IDOK);
    win32::SetMessageBoxObserver(nullptr);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, "Go on?");
    EXPECT_EQ(g_boxes[0].caption, " Q ");
    EXPECT_EQ(g_boxes[1].flags, win32::MB_TOPMOST);

    testing::internal::CaptureStderr();
    // With the observer gone the box is written to the standard error stream instead, caption
    // first.
    win32::MessageBoxA(win32::kNoWindow, "Stop.", "Error.", win32::MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[message box] Error.: Stop.\n");
}

std::vector<std::pair<uint32_t, std::string>> g_problems;
void RecordProblem(const char* /*path*/, uint32_t line, const char* problem) {
    g_problems.emplace_back(line, problem);
}

std::string Lookup(const char* section, const char* key, const std::string& path) {
    char value[64];
    win32::GetPrivateProfileStringA(section, key, "<none>", value, sizeof(value), path.c_str());
    return value;
}

TEST(PrivateProfile, WritesReadsAndReplacesSettings) {
    fv_test::TempFolder folder;
    const std::string path = folder.Native("Game.ini");
    ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "LatencyBuffer", "4", path.c_str()));
    ASSERT_TRUE(
        win32::WritePrivateProfileStringA("Renderer.Win32", "ScreenWidth", "1280", path.c_str()));
    // [Audio] is no longer the last section, so the key has to be inserted at the end of that
    // section, ahead of [Renderer.Win32].
    ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "ExclusiveMode", "1", path.c_str()));
    // Section and key are matched without regard to case. The line is replaced in its place and
    // takes the new spelling of the key, while the section header keeps its own.
    ASSERT_TRUE(win32::WritePrivateProfileStringA("audio", "latencybuffer", "8", path.c_str()));
    EXPECT_EQ(folder.Read("Game.ini"),
              "[Audio]\r\nlatencybuffer=8\r\nExclusiveMode=1\r\n[Renderer.Win32]\r\n"
              "ScreenWidth=1280\r\n");
    EXPECT_EQ(win32::GetPrivateProfileIntA("AUDIO", "LatencyBuffer", -1, path.c_str()), 8);
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "Missing", -1, path.c_str()), -1);
    EXPECT_EQ(Lookup("Renderer.Win32", "ScreenWidth", path), "1280");
    EXPECT_EQ(Lookup("Renderer.Win32", "ScreenHeight", path), "<none>");

    // Deleting a key, then a section.
    ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "ExclusiveMode", nullptr, path.c_str()));
    ASSERT_TRUE(
        win32::WritePrivateProfileStringA("Renderer.Win32", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(folder.Read("Game.ini"), "[Audio]\r\nlatencybuffer=8\r\n");
    // A key or value that would read back as something else is refused.
    EXPECT_FALSE(win32::WritePrivateProfileStringA("Audio", "A=B", "1", path.c_str()));
    EXPECT_FALSE(win32::WritePrivateProfileStringA("Audio", "Key", "1\r\n[Other]", path.c_str()));
    EXPECT_FALSE(win32::WritePrivateProfileStringA("Audio]", "Key", "1", path.c_str()));
    EXPECT_EQ(folder.Read("Game.ini"), "[Audio]\r\nlatencybuffer=8\r\n");
}

// Answers "Audio" "LatencyBuffer" and "Device" above the file named Over.ini.
bool AnswerAbove(const char* path, const char* section, const char* key, char* value,
                 uint32_t size) {
    const std::string name(path);
    // 8 is the length of "Over.ini". The size is tested first because size() - 8 would wrap around
    // for a shorter path.
    if (name.size() < 8 || name.compare(name.size() - 8, 8, "Over.ini") != 0) return false;
    if (std::string(section) != "Audio") return false;
    if (std::string(key) == "LatencyBuffer") return std::snprintf(value, size, "%s", "12") > 0;
    if (std::string(key) == "Device") return std::snprintf(value, size, "%s", "Cable 2") > 0;
    return false;
}

TEST(PrivateProfile, AnOverrideStandsAboveTheFileForBothReaders) {
    fv_test::TempFolder folder;
    const std::string over = folder.Native("Over.ini");
    const std::string other = folder.Native("Other.ini");
    // Both files get the same contents, so any difference in the answers comes from the override.
    for (const std::string& path : {over, other}) {
        ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "LatencyBuffer", "4", path.c_str()));
        ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "ExclusiveMode", "1", path.c_str()));
    }
    win32::SetProfileOverride(&AnswerAbove);
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "LatencyBuffer", -1, over.c_str()), 12);
    EXPECT_EQ(Lookup("Audio", "LatencyBuffer", over), "12");
    EXPECT_EQ(Lookup("Audio", "Device", over), "Cable 2") << "a key the file lacks";
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "ExclusiveMode", -1, over.c_str()), 1)
        << "what the override does not answer comes from the file";
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "LatencyBuffer", -1, other.c_str()), 4);
    win32::SetProfileOverride(nullptr);
    // The file still says 4: the override was only ever asked and never written into it.
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "LatencyBuffer", -1, over.c_str()), 4);
    EXPECT_EQ(Lookup("Audio", "Device", over), "<none>");
}

TEST(PrivateProfile, DamagedLinesAreSkippedReportedAndKept) {
    fv_test::TempFolder folder;
    const std::string path = folder.Native("Damaged.ini");
    {
        std::ofstream out(path, std::ios::binary);
        out << "[Audio\ngarbage without equals\n[Audio]\n; note\nLatencyBuffer=12abc\n";
        // The length is given because the text holds a zero byte, at which a plain string would
        // end: 3 + 1 + 4 + 3 = 11 bytes, the line break included.
        out.write("bad\0line=1\n", 11);
    }
    g_problems.clear();
    win32::SetProfileProblemObserver(&RecordProblem);
    // Reading stops at the first character that is no digit, so "12abc" gives 12 and is not
    // counted among the problems. The three reported lines are the unclosed header, the line
    // without "=" and the one with the zero byte.
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "LatencyBuffer", -1, path.c_str()), 12);
    ASSERT_EQ(g_problems.size(), 3u);
    EXPECT_EQ(g_problems[0].first, 1u);
    EXPECT_EQ(g_problems[1].first, 2u);
    EXPECT_EQ(g_problems[2].first, 6u);

    // The writer keeps what it does not understand.
    ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "ForceWDM", "0", path.c_str()));
    const std::string text = folder.Read("Damaged.ini");
    EXPECT_NE(text.find("garbage without equals\r\n"), std::string::npos);
    // The new key goes right behind the last setting of its section, and the lines are written
    // back with CR LF although they were read with LF.
    EXPECT_NE(text.find("LatencyBuffer=12abc\r\nForceWDM=0\r\n"), std::string::npos);

    // A file far too large for settings is left alone.
    const std::string huge = folder.Native("Huge.ini");
    {
        std::ofstream out(huge, std::ios::binary);
        // The 24 bytes of settings in front of a full limit's worth of filler take the file over
        // the limit. The setting asked for stands at the very start, so the default below shows
        // that not even the beginning is used.
        out << "[Audio]\nLatencyBuffer=4\n" << std::string(win32::kMaxProfileFileSize, ';');
    }
    g_problems.clear();
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "LatencyBuffer", -1, huge.c_str()), -1);
    ASSERT_EQ(g_problems.size(), 1u);
    EXPECT_EQ(g_problems[0].first, 0u);
    EXPECT_FALSE(win32::WritePrivateProfileStringA("Audio", "ForceWDM", "0", huge.c_str()));
    win32::SetProfileProblemObserver(nullptr);
}

TEST(NamedEvents, ASecondHolderOfANameIsToldItExists) {
    fv_test::TempFolder folder;
    // Marker files go into the test's own folder, so the names cannot collide with those held by
    // another process.
    win32::SetNamedObjectFolder(folder.Path().c_str());
    const win32::EventHandle first = win32::CreateEventA(nullptr, false, true, "Marker_1");
    ASSERT_NE(first, win32::kNoEvent);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_SUCCESS);
    const win32::EventHandle second = win32::CreateEventA(nullptr, false, true, "Marker_1");
    // An existing name is not a failure: the caller gets a valid handle, and only the last error
    // says that somebody else holds the name.
    ASSERT_NE(second, win32::kNoEvent);
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_ALREADY_EXISTS);
    // Closing the second leaves the first one's marker in place.
    EXPECT_TRUE(win32::CloseHandle(second));
    const win32::EventHandle third = win32::CreateEventA(nullptr, false, true, "Marker_1");
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(win32::CloseHandle(third));
    // Once the first goes, the name is free again.
    EXPECT_TRUE(win32::CloseHandle(first));
    // A handle that has been closed is refused the second time.
    EXPECT_FALSE(win32::CloseHandle(first));
    const win32::EventHandle fourth = win32::CreateEventA(nullptr, false, true, "Marker_1");
    EXPECT_EQ(win32::GetLastError(), win32::ERROR_SUCCESS);
    EXPECT_TRUE(win32::CloseHandle(fourth));

    // The name becomes part of a file name, so an empty one, a blank, a path separator and ".."
    // are all refused before a marker is made.
    for (const char* name : {"", "../escape", "a/b", "two words", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(win32::CreateEventA(nullptr, false, true, name), win32::kNoEvent);
        EXPECT_EQ(win32::GetLastError(), win32::ERROR_INVALID_NAME);
    }
    // A link planted under a marker's name is not followed.
    fs::create_symlink(folder.Native("elsewhere"), folder.Native("fretvault-event-Linked.lock"));
    EXPECT_EQ(win32::CreateEventA(nullptr, false, true, "Linked"), win32::kNoEvent);
    EXPECT_FALSE(fs::exists(folder.Native("elsewhere")));
    win32::SetNamedObjectFolder(nullptr);
}

TEST(MultimediaTime, TheManualClockStepsAndWrapsIn32Bits) {
    win32::UseManualMultimediaTime(0xFFFFFF00u);
    const uint32_t before = win32::timeGetTime();
    // 0xFFFFFF00 + 0x180 is 0x100000080, of which 32 bits keep 0x80. The unsigned difference to
    // the earlier reading is still 0x180.
    win32::StepMultimediaTime(0x180);
    const uint32_t after = win32::timeGetTime();
    EXPECT_EQ(after, 0x80u);
    // Differences stay right across the wrap, as callers compute them.
    EXPECT_EQ(after - before, 0x180u);
    // The manual clock is shared by the whole process, so it is put back before the real timer is
    // read.
    win32::UseSystemMultimediaTime();
    const uint32_t first = win32::timeGetTime();
    // The difference is unsigned: a clock that ran backwards would give a huge number and fail,
    // and the wide bound leaves room for a slow machine.
    EXPECT_LT(win32::timeGetTime() - first, 10000u);
    EXPECT_EQ(win32::timeBeginPeriod(1), win32::TIMERR_NOERROR);
    EXPECT_EQ(win32::timeEndPeriod(1), win32::TIMERR_NOERROR);
}

}  // namespace
