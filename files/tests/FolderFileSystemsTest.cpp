// Native, prefix and idle-timed file systems: path shaping, the folder fence,
// real files through stdio, and last-use bookkeeping on a manual clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FilesTestSupport.h"
#include "files/IdleTimedFileSystem.h"
#include "files/NativeFileSystem.h"
#include "files/PrefixFileSystem.h"
#include "files/StdioFileOps.h"

using files_test::Bytes;
using files_test::PathSetFileSystem;
using files_test::ReadAll;
using files_test::TempFolder;

namespace {

// Ops that record the paths they are given and find nothing.
std::vector<std::string> g_recordedPaths;

bool RecordOpen(const char* path, void*, uintptr_t*) {
    g_recordedPaths.push_back(path);
    return false;
}
bool RecordExists(const char* path, int32_t) {
    g_recordedPaths.push_back(path);
    return false;
}

// Value initialization leaves the other operations null. That is enough here because open and
// exists report failure, so no handle is ever given out to read or close.
NativeFileOps MakeRecordingOps() {
    NativeFileOps ops{};
    ops.open = &RecordOpen;
    ops.exists = &RecordExists;
    return ops;
}

// The clock is passed as a plain function pointer, which cannot carry state, so the time lives in
// a global that the test moves by hand.
uint64_t g_nowMs = 0;
uint64_t ManualClock() {
    return g_nowMs;
}

}  // namespace

TEST(NativeFileSystem, RootIsJoinedWithoutASeparatorAndSlashesBecomeBackslashes) {
    struct Case {
        const char* root;
        const char* path;
        const char* expected;
    };
    // The second case shows the cost of a root without its trailing backslash: "C:\Game" and
    // "Data" run together as "C:\GameData". Whoever passes the root has to end it properly.
    const Case cases[] = {
        {"C:\\Game\\", "Data/a.txt", "C:\\Game\\Data\\a.txt"},
        {"C:\\Game", "Data/a.txt", "C:\\GameData\\a.txt"},
        {"", "Songs/../Data/x", "Songs\\..\\Data\\x"},
        {"", "../Data/x", "..\\Data\\x"},  // no root: no folder to leave
    };
    // The table is passed by address, so static storage keeps it valid for the file systems made
    // from it.
    static const NativeFileOps ops = MakeRecordingOps();
    for (const Case& test : cases) {
        CountedPtr<NativeFileSystem> native(NativeFileSystem::Create(test.root, &ops, nullptr, 0));
        g_recordedPaths.clear();
        IFile* out = nullptr;
        EXPECT_FALSE(native->OpenFile(test.path, &out));
        EXPECT_FALSE(native->QueryFile(test.path));
        // Open and query must each reach the ops once with the same path, hence two equal entries.
        EXPECT_EQ(g_recordedPaths, (std::vector<std::string>{test.expected, test.expected}))
            << test.root << " + " << test.path;
    }
}

TEST(PrefixFileSystem, ForwardsThePathBelowItsPrefixWithBackslashes) {
    struct Case {
        const char* prefix;  // null: no prefix
        const char* path;
        const char* forwarded;
    };
    const Case cases[] = {
        {"C:\\Game\\", "Data/a.txt", "C:\\Game\\Data\\a.txt"},
        {"C:\\Game\\", "/Data/a.txt", "C:\\Game\\Data\\a.txt"},
        {"C:/Game/", "x", "C:\\Game\\x"},
        {nullptr, "Data/a.txt", "Data\\a.txt"},
        {nullptr, "\\Data/a.txt", "Data\\a.txt"},
    };
    for (const Case& test : cases) {
        // The inner file system knows exactly one string, so a hit proves the shape of the
        // forwarded path. Its priority 3 differs from 77 to show that the wrapper answers with its
        // own.
        CountedPtr<PathSetFileSystem> inner(new PathSetFileSystem("inner", 3, {test.forwarded}));
        CountedPtr<PrefixFileSystem> prefix(test.prefix != nullptr
                                                ? PrefixFileSystem::Create(inner, test.prefix, 77)
                                                : PrefixFileSystem::CreateUnprefixed(inner, 77));
        EXPECT_EQ(prefix->GetPriority(), 77u);
        EXPECT_TRUE(prefix->QueryFile(test.path)) << test.path;
        EXPECT_EQ(files_test::ReadText(prefix, test.path), std::string("inner:") + test.forwarded);
    }
}

TEST(FolderFileSystems, PathsWhoseDotDotsLeaveTheFolderAreRefused) {
    struct Case {
        const char* path;
        bool refused;
    };
    // What counts is whether the depth drops below zero along the way. "a/../../secret" goes 1, 0,
    // -1 and is refused, while "a/./../b" goes 1, 1, 0, 1 and passes. "..." and "..b" are ordinary
    // names, not steps up.
    const Case cases[] = {
        {"../secret", true},   {"a/../../secret", true}, {"a\\..\\..\\secret", true},
        {"./../secret", true}, {"a/../b", false},        {"a/./../b", false},
        {"...", false},        {"a/..b", false},         {"a//../b", false},
    };
    static const NativeFileOps ops = MakeRecordingOps();
    CountedPtr<PathSetFileSystem> inner(new PathSetFileSystem("inner", 0, {}));
    CountedPtr<PrefixFileSystem> prefix(PrefixFileSystem::Create(inner, "C:\\Pack", 0));
    CountedPtr<PrefixFileSystem> unprefixed(PrefixFileSystem::CreateUnprefixed(inner, 0));
    CountedPtr<NativeFileSystem> native(NativeFileSystem::Create("C:\\Pack\\", &ops, nullptr, 0));
    for (const Case& test : cases) {
        // The inner set is empty, so QueryFile is false whether the path was refused or merely not
        // found. Whether the inner file system was asked at all tells the two apart.
        size_t askedBefore = inner->Asked().size();
        prefix->QueryFile(test.path);
        EXPECT_EQ(inner->Asked().size() == askedBefore, test.refused) << test.path;

        g_recordedPaths.clear();
        native->QueryFile(test.path);
        EXPECT_EQ(g_recordedPaths.empty(), test.refused) << test.path;

        // Without a prefix there is no folder of its own to leave.
        askedBefore = inner->Asked().size();
        unprefixed->QueryFile(test.path);
        EXPECT_EQ(inner->Asked().size(), askedBefore + 1) << test.path;
    }
}

TEST(NativeFileSystem, ServesRegularFilesThroughStdioAndAnswersNothingOnceClosed) {
    TempFolder folder;
    std::string path = folder.Write("Data/a.txt", "0123456789");
    folder.Write("Data/Sub/b.txt", "b");
    // The root is joined as it stands, so the closing slash has to be added here.
    CountedPtr<NativeFileSystem> native(
        NativeFileSystem::Create((folder.Path() + "/").c_str(), GetStdioFileOps(), nullptr, 4));

    EXPECT_TRUE(native->QueryFile("Data\\a.txt"));
    EXPECT_FALSE(native->QueryFile("Data/Sub"));  // a folder is not a file
    EXPECT_FALSE(native->QueryFile("Data/missing"));
    IFilePtr file = OpenFileCounted(native, "Data/a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 10u);
    EXPECT_TRUE(file->Seek(4));
    // Zero-filled so that the bytes read form a terminated string for EXPECT_STREQ. The read asks
    // for 16 from position 4 of 10 and gets the remaining 6.
    char bytes[16] = {};
    EXPECT_EQ(file->Read(bytes, sizeof(bytes)), 6u);
    EXPECT_STREQ(bytes, "456789");
    EXPECT_EQ(file->Tell(), 10u);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(file->GetModificationTime(), static_cast<uint64_t>(status.st_mtime));
    EXPECT_FALSE(file->Write("x", 1));

    // The object outlives Close, and its calls must then answer zero or false instead of using the
    // closed handle.
    file->Close();
    EXPECT_FALSE(file->IsOpen());
    EXPECT_EQ(file->Read(bytes, 1), 0u);
    EXPECT_EQ(file->GetSize(), 0u);
    EXPECT_FALSE(file->Seek(0));
    EXPECT_EQ(file->GetModificationTime(), 0u);
}

TEST(IdleTimedFileSystem, OnlySuccessfulOpensCountAsUse) {
    // Set before Create, because the idle time is measured from creation until the first open:
    // 1000 + 5000 = 6000 is the last moment that is not idle.
    g_nowMs = 1000;
    CountedPtr<PathSetFileSystem> inner(new PathSetFileSystem("inner", 42, {"a"}));
    CountedPtr<IdleTimedFileSystem> timed(IdleTimedFileSystem::Create(inner, 5000, &ManualClock));
    EXPECT_EQ(timed->GetPriority(), 42u);

    g_nowMs = 6000;
    EXPECT_FALSE(timed->IsIdle());  // exactly the timeout is not yet idle
    g_nowMs = 6001;
    EXPECT_TRUE(timed->IsIdle());
    EXPECT_TRUE(timed->QueryFile("a"));
    IFile* out = nullptr;
    EXPECT_FALSE(timed->OpenFile("missing", &out));
    // Neither the query that found "a" nor the failed open moved the last use, so the clock still
    // counts from 1000.
    EXPECT_TRUE(timed->IsIdle());

    EXPECT_TRUE(OpenFileCounted(timed, "a"));
    EXPECT_FALSE(timed->IsIdle());
    // The open at 6001 restarted the count; at 11,002 the 5000 ms are exceeded by one.
    g_nowMs += 5001;
    EXPECT_TRUE(timed->IsIdle());
}
