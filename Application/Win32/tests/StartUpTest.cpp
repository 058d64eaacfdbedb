// What the entry point does around the application: the settings file, the
// program's folders and path hooks, the file walk, the version test, the
// crash note, the sound question and the game window's procedure.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Application/Win32/content/FileCollection.h"
#include "Application/Win32/startup/MainService_Win32.h"
#include "Application/Win32/startup/NativePaths.h"
#include "Application/Win32/startup/RendererMessageLog.h"
#include "Application/Win32/startup/SettingsFile.h"
#include "Application/Win32/startup/StartUpChecks.h"
#include "Foundation/tov/tests/Support/TempFolder.h"
#include "engine/main/system/KySystem.h"
#include "platform/dialog/MessageBox.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/sync/NamedEvent.h"
#include "platform/system/CrashReport.h"
#include "platform/time/MultimediaTime.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Window.h"
#include "platform/window/WindowClass.h"
#include "tov/Files/FilePath.h"
#include "tov/Files/PathHooks.h"
#include "tov/Platform/Win32PlatformService.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, TheDefaultsAreWrittenOnlyWhenTheFileIsMissing) {
    fv_test::TempFolder folder;
    const std::string path = folder.Native("Fretvault.ini");
    // True means that the file was written; false, further down, that one was there already.
    ASSERT_TRUE(WriteDefaultIniFileAt(path.c_str()));
    // Comparing the whole text fixes the order of sections and keys and the line ends as well as
    // the values.
    EXPECT_EQ(folder.Read("Fretvault.ini"),
              "[Audio]\r\nEnableMicrophone=0\r\nLatencyBuffer=4\r\nExclusiveMode=1\r\n"
              "ForceWDM=0\r\nForceDirectXSink=0\r\nDumpAudioLog=0\r\nMaxOutputBufferSize=0\r\n"
              "[Renderer.Win32]\r\nScreenWidth=1280\r\nScreenHeight=720\r\nMinScreenWidth=640\r\n"
              "MinScreenHeight=480\r\nFullscreen=1\r\nVisualQuality=4\r\n");
    // Seven keys under Audio and six under Renderer.Win32.
    EXPECT_EQ(kSettingsFileDefaultCount, 13u);

    // A player's file is never rewritten, even one without a single key.
    ASSERT_TRUE(win32::WritePrivateProfileStringA("Audio", "LatencyBuffer", "8", path.c_str()));
    EXPECT_FALSE(WriteDefaultIniFileAt(path.c_str()));
    // The player's 8 in place of the default 4 shows that the refused call changed nothing.
    EXPECT_EQ(win32::GetPrivateProfileIntA("Audio", "LatencyBuffer", -1, path.c_str()), 8);
    { std::ofstream empty(path, std::ios::trunc); }
    EXPECT_FALSE(WriteDefaultIniFileAt(path.c_str()));
    EXPECT_EQ(fs::file_size(path), 0u);
    // Deleting it brings every default back.
    fs::remove(path);
    EXPECT_TRUE(WriteDefaultIniFileAt(path.c_str()));
    for (size_t i = 0; i < kSettingsFileDefaultCount; ++i) {
        const SettingsFileKey& entry = kSettingsFileDefaults[i];
        SCOPED_TRACE(entry.key);
        // No default is -1, so a key missing from the file can't pass for one with its right
        // value.
        EXPECT_EQ(win32::GetPrivateProfileIntA(entry.section, entry.key, -1, path.c_str()),
                  entry.value);
    }
}

// The program's folders are process-wide: the test restores the foundation's
// defaults and the current folder afterwards.
class ProgramFolders : public testing::Test {
protected:
    // The folder must be noted before a test moves the process elsewhere; TearDown goes back to
    // it.
    void SetUp() override { ASSERT_NE(getcwd(m_previous, sizeof(m_previous)), nullptr); }
    void TearDown() override {
        // Null for all six hooks gives the foundation its own answers again, so later tests don't
        // see this test's folder.
        tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(chdir(m_previous), 0);
    }

private:
    char m_previous[PATH_MAX] = {};
};

TEST_F(ProgramFolders, FollowTheExecutablesFolderAndReachTheFoundation) {
    fv_test::TempFolder folder;
    // A folder that does not exist is refused.
    EXPECT_FALSE(SetProgramFolder(folder.Native("missing").c_str()));
    ASSERT_TRUE(SetProgramFolder(folder.Path().c_str()));
    // Before the native paths, the foundation already answers this folder.
    char buffer[PATH_MAX];
    ASSERT_TRUE(tov::FilePath::GetExecutableDirectory(buffer, sizeof(buffer)));
    // Folders are given in Windows form with a closing backslash, so a file name can be added
    // directly.
    EXPECT_EQ(std::string(buffer), folder.Windows() + "\\");

    ASSERT_TRUE(InitNativePaths());
    EXPECT_EQ(std::string(GetExecutableFolder()), folder.Windows() + "\\");
    // InitNativePaths derives these folders from the program's folder and creates Tmp in it.
    EXPECT_EQ(std::string(GetTemporaryFolder()), folder.Windows("Tmp\\"));
    // The way up is kept in the text as it stands, not resolved to the parent's name.
    EXPECT_EQ(std::string(GetContentFolder()), folder.Windows("..\\Data\\"));
    EXPECT_STREQ(GetDataFolderName(), "Data\\");
    EXPECT_TRUE(fs::is_directory(fs::path(folder.Path()) / "Tmp"));
    // A second start finds the folder there and goes on.
    EXPECT_TRUE(InitNativePaths());

    // From here on the foundation's own queries answer with the program's folders: the log folder
    // is Tmp, and the current and working folders are the executable's.
    InstallNativePathHooks();
    ASSERT_TRUE(tov::FilePath::GetLogDirectory(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), folder.Windows("Tmp\\"));
    ASSERT_TRUE(tov::FilePath::GetCurrentDirectory(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), folder.Windows() + "\\");
    EXPECT_EQ(std::string(tov::FilePath::GetWorkingDirectory().c_str()), folder.Windows() + "\\");
    // A folder that does not fit the caller's buffer is refused.
    EXPECT_FALSE(tov::FilePath::GetExecutableDirectory(buffer, 4));

    // The hooks only change what the foundation answers; this call moves the process itself, which
    // is why getcwd is asked next.
    ASSERT_TRUE(SetWorkingDirectoryToExecutable());
    char current[PATH_MAX];
    ASSERT_NE(getcwd(current, sizeof(current)), nullptr);
    EXPECT_EQ(fs::path(current), folder.Path());

    { std::ofstream file(folder.Native("gone.txt")); }
    // The name goes in as a Windows path and is turned into a native one. The second call finds no
    // file and answers false.
    EXPECT_TRUE(DeleteNativeFile(folder.Windows("gone.txt").c_str()));
    EXPECT_FALSE(DeleteNativeFile(folder.Windows("gone.txt").c_str()));
}

// The tree holds three real .xml files, one .raw file and two links that lead outside, so a walk
// that followed a link would show up in the counts.
TEST(CollectFiles, WalksSubFoldersFiltersAndNeverLeavesThroughLinks) {
    fv_test::TempFolder folder;
    fv_test::TempFolder outside;
    fs::create_directories(fs::path(folder.Path()) / "songs" / "deep");
    { std::ofstream(folder.Native("a.xml")); }
    { std::ofstream(folder.Native("songs/b.xml")); }
    { std::ofstream(folder.Native("songs/c.raw")); }
    { std::ofstream(outside.Native("secret.xml")); }
    // A name far longer than the old 260-byte buffers.
    const std::string longName = std::string(200, 'n') + ".xml";
    // Three folder names of 100 characters and a file name of 204 make a path of more than 500.
    fs::path longFolder = fs::path(folder.Path()) / "songs" / "deep";
    for (int i = 0; i < 3; ++i) longFolder /= std::string(100, static_cast<char>('p' + i));
    fs::create_directories(longFolder);
    { std::ofstream((longFolder / longName).string()); }
    // One link to a folder and one to a file: both reach an .xml file that the filter alone would
    // let through.
    fs::create_directory_symlink(outside.Path(), fs::path(folder.Path()) / "songs" / "out");
    fs::create_symlink(fs::path(outside.Path()) / "secret.xml",
                       fs::path(folder.Path()) / "linked.xml");

    std::vector<tov::utf8string> files;
    // The three are a.xml, songs\b.xml and the long one; secret.xml is reached by neither link.
    EXPECT_EQ(CollectFiles((folder.Windows() + "\\").c_str(), files, ".xml"), 3u);
    ASSERT_EQ(files.size(), 3u);
    // A folder's own files come before those of its subfolders, so the positions in the list can
    // be relied on here.
    EXPECT_EQ(std::string(files[0].c_str()), folder.Windows("a.xml"));
    EXPECT_EQ(std::string(files[1].c_str()), folder.Windows("songs\\b.xml"));
    EXPECT_GT(files[2].size(), 500u);
    // The long name sits at the very end of the path, so it was not cut short.
    EXPECT_EQ(std::string(files[2].c_str()).find(longName), files[2].size() - longName.size());

    // Appends without a filter (a folder without its separator is fine too),
    // and the fresh form empties the list first.
    EXPECT_EQ(CollectFiles(folder.Windows("songs").c_str(), files, nullptr), 3u);
    // Three from before and three from songs: b.xml, c.raw and the long one. The linked folder is
    // left out without a filter too.
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(CollectFilesFresh((folder.Windows() + "\\").c_str(), ".raw", files), 1u);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(std::string(files[0].c_str()), folder.Windows("songs\\c.raw"));
    // A missing folder counts as having no files, and the list is emptied all the same.
    EXPECT_EQ(CollectFilesFresh(folder.Windows("missing").c_str(), nullptr, files), 0u);
    EXPECT_TRUE(files.empty());
}

TEST(StartUpChecks, VersionsFromXPOnAreSupported) {
    struct Case {
        uint32_t major;
        uint32_t minor;
        bool supported;
    };
    // The major number decides first: 4.10 fails in spite of its higher minor number, and 6.0
    // passes with a minor of 0. Only within 5 does the minor number matter, from 1 up.
    for (const Case& row : {Case{4, 10, false}, Case{5, 0, false}, Case{5, 1, true},
                            Case{5, 2, true}, Case{6, 0, true}, Case{10, 0, true}}) {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor);
        EXPECT_EQ(IsWindowsVersionSupported(row.major, row.minor), row.supported);
    }
}

struct SeenBox {
    std::string text;
    std::string caption;
    uint32_t flags = 0;
};
// The observer is a plain function without a context, so the boxes it sees are kept here; SetUp
// empties the list.
std::vector<SeenBox> g_boxes;
void RecordBox(const char* text, const char* caption, uint32_t flags) {
    g_boxes.push_back({text, caption, flags});
}

class Boxes : public testing::Test {
protected:
    void SetUp() override {
        g_boxes.clear();
        win32::SetMessageBoxObserver(&RecordBox);
    }
    // Both settings outlast a test: an observer left in place would go on recording, and the
    // German of one test would change the texts of the next.
    void TearDown() override {
        win32::SetMessageBoxObserver(nullptr);
        win32::SetUserDefaultUILanguage(0x0409);
    }
};

TEST_F(Boxes, ThePassingVersionShowsNoBox) {
    EXPECT_TRUE(CheckWindowsVersion());
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(Boxes, TheSoundQuestionIsAskedInTheUsersLanguage) {
    // A current application can change the answer, as the unit test run further down shows, so
    // there must be none here.
    ASSERT_EQ(MainService::GetCurrent(), nullptr);
    // Case 0 is a yes/no question, case 1 a plain notice, and any other number, such as 2, answers
    // 0 without a box. That is why two boxes are counted for three calls.
    EXPECT_EQ(AskSoundInitFailure(0), win32::IDYES);
    EXPECT_EQ(AskSoundInitFailure(1), win32::IDOK);
    EXPECT_EQ(AskSoundInitFailure(2), 0);
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].caption, " ERROR SOUND INITIALISATION ");
    // Searching backwards from position 0 can only match at the start, so this tests how the text
    // begins.
    EXPECT_EQ(g_boxes[0].text.rfind("Fretvault has detected that your speakers", 0), 0u);
    EXPECT_NE(
        g_boxes[0].text.find(std::string("please visit\n") + kSupportAddress + "\nIf you continue"),
        std::string::npos);
    EXPECT_EQ(g_boxes[0].flags, win32::MB_TOPMOST | win32::MB_HELP | win32::MB_YESNO);
    EXPECT_EQ(g_boxes[1].text,
              "No audio playback device is detected.\nPlease connect and enable an audio "
              "playback device, and then restart Fretvault to play.");
    EXPECT_EQ(g_boxes[1].flags, win32::MB_TOPMOST | win32::MB_HELP);

    win32::SetUserDefaultUILanguage(0x0407);  // German (Germany)
    // The language is read at each call, so the change takes effect without a restart.
    AskSoundInitFailure(1);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[2].text,
              "Kein Audio-Wiedergabegerät gefunden. Bitte  Audio-Wiedergabegerät anschließen und "
              "aktivieren, um Fretvault spielen zu können.");
}

TEST(LocalizedMessageBox, ThePrimaryLanguageChoosesTheText) {
    struct Case {
        uint16_t language;
        LocalizedBoxLanguage box;
    };
    // The low ten bits of a language id are the primary language and the rest the regional
    // variant: 0x0C0C gives 0x00C, French, and 0x0C0A gives 0x00A, Spanish. A language without a
    // text of its own, such as 0x0419, gets the English one.
    for (const Case& row :
         {Case{0x0409, kBoxEnglish}, Case{0x0809, kBoxEnglish}, Case{0x040C, kBoxFrench},
          Case{0x0C0C, kBoxFrench}, Case{0x0C0A, kBoxSpanish}, Case{0x0407, kBoxGerman},
          Case{0x0410, kBoxItalian}, Case{0x0411, kBoxJapanese}, Case{0x0413, kBoxDutch},
          Case{0x0419, kBoxEnglish}}) {
        SCOPED_TRACE(row.language);
        EXPECT_EQ(GetLocalizedBoxLanguage(row.language), row.box);
    }
}

TEST_F(Boxes, UnitTestRunsAnswerTheSoundQuestionWithoutABox) {
    fv_test::TempFolder markers;
    // Named objects are kept in this test's own folder while the application lives, so those of
    // another run can't interfere. The setting is taken back only after Shutdown.
    win32::SetNamedObjectFolder(markers.Path().c_str());
    tov::SmartPointer<MainService> application(new MainService());
    const char* arguments[] = {"fretvault", "UnitTest.Enabled=true"};
    ASSERT_TRUE(application->Init({}, {}, 2, arguments));
    // With unit tests enabled, 0 comes back for both questions, which would otherwise give IDYES
    // and IDOK; a run with nobody to press a button is not held up.
    EXPECT_EQ(AskSoundInitFailure(0), 0);
    EXPECT_EQ(AskSoundInitFailure(1), 0);
    EXPECT_TRUE(g_boxes.empty());
    application->Shutdown();
    win32::SetNamedObjectFolder(nullptr);
}

// The filter must also cope without exception details: null is written as fault 0x00000000. Both
// calls answer "continue search", so the fault goes on to the next handler after the note.
TEST(CrashNote, TheFilterWritesTheCommentAndTheBuild) {
    win32::ExceptionPointers pointers;
    pointers.exceptionCode = win32::EXCEPTION_ACCESS_VIOLATION;
    testing::internal::CaptureStderr();
    EXPECT_EQ(TopLevelExceptionFilter(&pointers), win32::EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(TopLevelExceptionFilter(nullptr), win32::EXCEPTION_CONTINUE_SEARCH);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Crash. \nfault 0xC0000005, build 78524\nCrash. \nfault 0x00000000, build 78524\n");
}

// The help button of a start-up box, pressed while the box shows.
win32::WindowHandle g_helpWindow = win32::kNoWindow;
// Sends the help message from within the box's observer, the moment at which the box counts as
// active. The window comes from the variable above, as the observer is not given one.
void PressHelp(const char* /*text*/, const char* /*caption*/, uint32_t /*flags*/) {
    MainService_Win32::WindowProc(g_helpWindow, 0x0053, 0, 0);
}

TEST(GameWindow, TheProcedureTurnsWindowEventsIntoTheGamesMessages) {
    // Starts with a clean window state for this thread, so a message left by an earlier test is
    // not taken for one of this one's.
    win32::ResetCurrentThread();
    win32::WindowClassEx windowClass;
    windowClass.size = sizeof(windowClass);
    windowClass.windowProcedure = &MainService_Win32::WindowProc;
    windowClass.instance = win32::GetModuleHandleA(nullptr);
    windowClass.className = "GameWindowTest";
    ASSERT_NE(win32::RegisterClassExA(&windowClass), 0);
    const win32::WindowHandle window =
        win32::CreateWindowExA(0, "GameWindowTest", "t", 0, 0, 0, 10, 10, win32::kNoWindow, 0,
                               windowClass.instance, nullptr);
    ASSERT_NE(window, win32::kNoWindow);

    struct Case {
        uint32_t message;
        win32::WParam wParam;
        uint32_t posted;
    };
    // Activation is one window message whose wParam chooses between two of the game's: 1 posts
    // 2024 and 0 posts 2025. Destroying the window posts the quit message.
    for (const Case& row :
         {Case{win32::WM_ACTIVATEAPP, 1, 2024}, Case{win32::WM_ACTIVATEAPP, 0, 2025},
          Case{win32::WM_DESTROY, 0, win32::WM_QUIT}}) {
        SCOPED_TRACE(row.message);
        EXPECT_EQ(MainService_Win32::WindowProc(window, row.message, row.wParam, 0), 0);
        win32::Message posted;
        // The message is removed as it is read, so each row sees its own and the queue is empty
        // again for the next.
        ASSERT_TRUE(win32::PeekMessageA(&posted, win32::kNoWindow, 0, 0, win32::PM_REMOVE));
        EXPECT_EQ(posted.message, row.posted);
    }

    // Help without a box does nothing; with one it minimises the window.
    win32::WindowState state;
    EXPECT_EQ(MainService_Win32::WindowProc(window, 0x0053, 0, 0), 0);
    ASSERT_TRUE(win32::GetWindowState(window, &state));
    // -1 means that no show command has reached the window, so the help message above did nothing.
    EXPECT_EQ(state.lastShowCommand, -1);
    g_helpWindow = window;
    win32::SetMessageBoxObserver(&PressHelp);
    // One text and caption for each of the seven languages, all alike, so the test does not depend
    // on the language set.
    const LocalizedBoxText texts[kBoxLanguageCount] = {
        {"t", "c"}, {"t", "c"}, {"t", "c"}, {"t", "c"}, {"t", "c"}, {"t", "c"}, {"t", "c"}};
    // The box is active only during the call below: it is checked before and after, and PressHelp
    // runs in between.
    EXPECT_FALSE(KyMessageBoxActive());
    KyLocalizedMessageBox(texts, win32::MB_HELP, window);
    EXPECT_FALSE(KyMessageBoxActive());
    win32::SetMessageBoxObserver(nullptr);
    ASSERT_TRUE(win32::GetWindowState(window, &state));
    // The same help message as before now leaves show command 11, since it came while the box was
    // active.
    EXPECT_EQ(state.lastShowCommand, 11);
    // The close button ends the run as an interrupt does (the song, if one
    // plays, as a quit with its results) and leaves the window be; checked in
    // a child process, since the request is the process's for good.
    EXPECT_EXIT(
        {
            const bool before = tov::ServiceManager::IsInterruptRequested();
            const win32::LResult answer =
                MainService_Win32::WindowProc(window, win32::WM_CLOSE, 0, 0);
            win32::Message posted;
            const bool quiet =
                !win32::PeekMessageA(&posted, win32::kNoWindow, 0, 0, win32::PM_REMOVE);
            std::_Exit(!before && answer == 0 && quiet && win32::IsWindow(window) &&
                               tov::ServiceManager::IsInterruptRequested() &&
                               tov::ServiceManager::GetInterruptSignal() == 0
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
    // The window system is process-wide: a class left registered refuses the
    // next registration under its name.
    EXPECT_TRUE(win32::DestroyWindow(window));
    EXPECT_TRUE(win32::UnregisterClassA("GameWindowTest", windowClass.instance));
    win32::ResetCurrentThread();
}

}  // namespace

namespace {

TEST(RendererMessageLog, LinesCarryTheTimeSinceOpeningAndFlushAfterASecond) {
    fv_test::TempFolder folder;
    const std::string path = folder.Native("Videodump.txt");
    RendererMessageLog log;
    log.SetPath(path.c_str());
    // The timer starts 256 ms before its 32-bit wrap, so the first step of 400 already crosses it.
    win32::UseManualMultimediaTime(0xFFFFFF00u);
    log.Write("device created");
    EXPECT_EQ(folder.Read("Videodump.txt"), "");  // still buffered
    win32::StepMultimediaTime(400);
    log.Write("reset");
    EXPECT_EQ(folder.Read("Videodump.txt"), "");
    // 400 + 1001 = 1401 ms after opening. More than a second has passed, so this write puts all
    // three lines into the file.
    win32::StepMultimediaTime(1001);
    log.Write("lost");
    // Across the timer's wrap, the times still count from the opening.
    EXPECT_EQ(folder.Read("Videodump.txt"),
              "00000000:  : device created\n00000400:  : reset\n00001401:  : lost\n");
    // The manual clock is process-wide and must not stay on for later tests.
    win32::UseSystemMultimediaTime();

    // A file that cannot be opened loses the line and is tried again.
    RendererMessageLog nowhere;
    nowhere.SetPath(folder.Native("missing/Videodump.txt").c_str());
    // The folder does not exist yet, so the file can't be opened and the line is not kept for
    // later.
    nowhere.Write("dropped");
    fs::create_directory(fs::path(folder.Path()) / "missing");
    // This write opens the file, so the time counts from here and the line reads 00000000.
    nowhere.Write("kept");
    nowhere.SetPath(folder.Native("other.txt").c_str());  // closes the first
    // The line is in the file less than a second after it was written because the change of path
    // closed the file.
    EXPECT_EQ(folder.Read("missing/Videodump.txt"), "00000000:  : kept\n");
}

TEST(RendererMessageLog, KeepsTheRenderersMessagesAndErrorsButNotItsWarnings) {
    fv_test::TempFolder folder;
    RendererMessageLog log;
    log.SetPath(folder.Native("Videodump.txt").c_str());
    // The clock stands still at 0, so the stamps in the expected text are fixed.
    win32::UseManualMultimediaTime(0);
    KyRenderer::SetReportHook(&log);
    KyRenderer::Message("device %s", "created");
    KyRenderer::Warning("dropped");
    KyRenderer::Error("lost");
    // The renderer holds a pointer to the log, a local object here, so the hook must be cleared
    // before the test returns.
    KyRenderer::ClearReportHook();
    log.SetPath(folder.Native("other.txt").c_str());  // closes the first
    win32::UseSystemMultimediaTime();
    // The formatted text gets the renderer's prefix for its kind, and the warning leaves no line
    // at all.
    EXPECT_EQ(folder.Read("Videodump.txt"),
              "00000000:  : KyRenderer MESSAGE: device created\n00000000:  : KyRenderer ERROR: lost\n");
}

}  // namespace

namespace {

TEST(GameWindow, TimeStampsReadAsLocalDateAndTime) {
    char stamp[32];
    // The length leaves out the closing zero: 10 for the date, 1 for the space and 12 for the time
    // with milliseconds make 23.
    ASSERT_EQ(MainService_Win32::FormatTimeStamp(stamp, sizeof(stamp)), 23u);
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        stamp,
        testing::internal::RE("[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}[.][0-9]{3}")));
    // Eleven bytes hold ten characters and the closing zero, so the stamp is cut right after the
    // date. The answer is the length written, not the length needed.
    char cut[11];
    EXPECT_EQ(MainService_Win32::FormatTimeStamp(cut, sizeof(cut)), 10u);
    EXPECT_TRUE(
        testing::internal::RE::FullMatch(cut, testing::internal::RE("[0-9]{4}/[0-9]{2}/[0-9]{2}")));
}

}  // namespace
