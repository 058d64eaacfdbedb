// The replay files: the list and command list the scripts read, and the
// pruning that keeps the newest replays with their companions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Application/Win32/content/ReplayFiles.h"
#include "Foundation/tov/tests/Support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Writes the three files of a replay whose main file is `stem`.rep0, all
// with the given age in minutes.
void WriteReplay(const fs::path& folder, const std::string& stem, int ageMinutes) {
    // Taken once for all three files, so a replay and its companions carry exactly the same time.
    // It uses the file system's own clock, as last_write_time expects.
    const auto when = fs::file_time_type::clock::now() - std::chrono::minutes(ageMinutes);
    for (const char* extension : {".rep0", ".rew", ".rep1"}) {
        const fs::path path = folder / (stem + extension);
        // The stem may name a sub-folder, as "sub/r1" does, which has to exist before the file can
        // be opened.
        fs::create_directories(path.parent_path());
        { std::ofstream(path) << stem; }
        // The stream is closed by its own block before this line. Closing it later would write the
        // text then and put the current time back on the file.
        fs::last_write_time(path, when);
    }
}

class ReplayFilesTest : public TempFolderTest {
protected:
    // The listing and pruning calls get the folder with its closing backslash.
    tov::utf8string Folder() const { return (Windows() + "\\").c_str(); }
};

TEST_F(ReplayFilesTest, SevenPrunedToFiveLoseTheTwoOldestWithTheirCompanions) {
    for (int i = 0; i < 7; ++i) {
        // Sub-folders hold replays like the folder itself.
        const std::string stem = (i % 2 == 0 ? "r" : "sub/r") + std::to_string(i);
        // A higher number is an older replay: r0 is 10 minutes old, r5 and r6 are 15 and 16 and
        // have to go.
        WriteReplay(m_native, stem, 10 + i);
    }
    // The limit holds for the whole tree. The folder has four replays and sub three, so a limit of
    // 5 for each folder would delete nothing.
    TQPruneReplays(5, Folder());
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        const std::string stem = (i % 2 == 0 ? "r" : "sub/r") + std::to_string(i);
        const bool kept = i < 5;
        EXPECT_EQ(Exists(stem + ".rep0"), kept);
        EXPECT_EQ(Exists(stem + ".rew"), kept);
        EXPECT_EQ(Exists(stem + ".rep1"), kept);
    }
}

TEST_F(ReplayFilesTest, KeepZeroDeletesEveryReplayAndEveryRew) {
    WriteReplay(m_native, "a", 1);
    WriteReplay(m_native, "deep/b", 2);
    // A .rew without a main file goes too, while notes.txt holds no mark and has to stay.
    WriteNative("loose.rew", "x");
    WriteNative("notes.txt", "x");
    TQPruneReplays(0, Folder());
    EXPECT_FALSE(Exists("a.rep0"));
    EXPECT_FALSE(Exists("a.rep1"));
    EXPECT_FALSE(Exists("deep/b.rew"));
    EXPECT_FALSE(Exists("loose.rew"));
    EXPECT_TRUE(Exists("notes.txt"));
}

TEST_F(ReplayFilesTest, OrphanRewGoesEvenWhenEveryReplayIsKept) {
    WriteReplay(m_native, "a", 1);
    WriteNative("orphan.rew", "x");
    // One replay is below the limit of 5, so only the rule for orphans can delete anything here.
    TQPruneReplays(5, Folder());
    EXPECT_TRUE(Exists("a.rep0"));
    EXPECT_TRUE(Exists("a.rew"));
    EXPECT_FALSE(Exists("orphan.rew"));
}

TEST_F(ReplayFilesTest, AnyPathHoldingTheMarkIsAReplayAndNamesItsCompanions) {
    // The mark may stand in the middle of a name. Exchanging it within "a.rep0.bak" gives the
    // companions "a.rew.bak" and "a.rep1.bak".
    WriteNative("a.rep0.bak", "x");
    WriteNative("a.rew.bak", "x");
    WriteNative("a.rep1.bak", "x");
    EXPECT_EQ(std::string(TQListReplayPaths(Folder()).c_str()), Windows("a.rep0.bak"));
    TQPruneReplays(1, Folder());
    // The .rew file is matched to its kept replay through the exchanged mark; without that match
    // it would be deleted as an orphan.
    EXPECT_TRUE(Exists("a.rew.bak"));
    TQPruneReplays(0, Folder());
    EXPECT_FALSE(Exists("a.rep0.bak"));
    EXPECT_FALSE(Exists("a.rew.bak"));
    EXPECT_FALSE(Exists("a.rep1.bak"));
}

TEST_F(ReplayFilesTest, TheMarksCountInFileNamesNotInTheFoldersAbove) {
    // The program installed in a folder whose name holds both marks: its
    // replays are still told apart by their names alone.
    const std::string folder = "install.rew.rep0/Replays/";
    WriteReplay(m_native, folder + "kept", 1);
    WriteNative(folder + "notes.txt", "x");
    const tov::utf8string replays = Windows(folder).c_str();
    EXPECT_EQ(std::string(TQListReplayPaths(replays).c_str()), Windows(folder + "kept.rep0"));
    TQPruneReplays(5, replays);
    EXPECT_TRUE(Exists(folder + "kept.rep0"));
    EXPECT_TRUE(Exists(folder + "kept.rew")) << "a kept replay's companion is no orphan";
    EXPECT_TRUE(Exists(folder + "kept.rep1"));
    EXPECT_TRUE(Exists(folder + "notes.txt"));
    // Exchanging the mark in the whole path would change the folder "install.rew.rep0" instead of
    // the name, and kept.rep1 would be left behind.
    TQPruneReplays(0, replays);
    EXPECT_FALSE(Exists(folder + "kept.rep1")) << "the companion named from the file name";
}

TEST_F(ReplayFilesTest, AFileWhoseTimeCannotBeReadIsPrunedFirst) {
    // File modes do not stop the superuser, so the chmod below would have no effect and the newer
    // replay would rightly be kept.
    if (geteuid() == 0) GTEST_SKIP() << "every file opens for the superuser";
    WriteReplay(m_native, "old", 60);
    WriteReplay(m_native, "new", 1);
    // By age "new" would win the single place, 1 minute against 60. Without a readable time it
    // ranks behind every dated replay.
    chmod(Native("new.rep0").c_str(), 0);
    TQPruneReplays(1, Folder());
    EXPECT_TRUE(Exists("old.rep0"));
    EXPECT_FALSE(Exists("new.rep0"));
    EXPECT_FALSE(Exists("new.rew"));
}

TEST_F(ReplayFilesTest, CommandListNamesEachMainFileAndItsPath) {
    // An empty folder and a missing one both give an empty text, not an error.
    EXPECT_TRUE(TQListReplayPaths(Folder()).empty());
    EXPECT_TRUE(TQListReplayCommands(Windows("missing\\").c_str()).empty());

    WriteReplay(m_native, "x", 1);
    EXPECT_EQ(std::string(TQListReplayCommands(Folder()).c_str()),
              "AddReplay(x.rep0," + Windows("x.rep0") + ")");

    WriteReplay(m_native, "sub/y", 1);
    // Entries are joined by a bar with none at the end. A path entry is the full path; a command
    // has the bare file name first and then the full path.
    EXPECT_EQ(std::string(TQListReplayPaths(Folder()).c_str()),
              Windows("sub\\y.rep0") + "|" + Windows("x.rep0"));
    EXPECT_EQ(std::string(TQListReplayCommands(Folder()).c_str()),
              "AddReplay(y.rep0," + Windows("sub\\y.rep0") + ")|AddReplay(x.rep0," +
                  Windows("x.rep0") + ")");
}

TEST_F(ReplayFilesTest, TheWalkFollowsNoLinks) {
    fv_test::TempFolder outside;
    WriteReplay(outside.Path(), "elsewhere", 1);
    // The link makes the outside replay reachable from the folder. A walk that followed it would
    // list that replay, and keeping 0 would delete it.
    fs::create_directory_symlink(outside.Path(), fs::path(m_native) / "linked");
    EXPECT_TRUE(TQListReplayPaths(Folder()).empty());
    TQPruneReplays(0, Folder());
    EXPECT_TRUE(outside.Exists("elsewhere.rep0"));
    EXPECT_TRUE(outside.Exists("elsewhere.rew"));
}

}  // namespace
