// The replaceable hooks, directory creation over them, and the default hooks
// at the operating-system boundary.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../Support/TempFolder.h"
#include "tov/Files/DefaultFileHooks.h"
#include "tov/Files/File.h"

namespace {

// Directories seen by the fake hooks, and the creations asked of them.
std::set<std::string> g_existing;
// Requests are logged in call order, so a test can check both which folders were asked for and
// that parents came before children.
std::vector<std::string> g_created;
std::string g_refused;

// The lookup compares exact text: "C:\a" and "C:\a\" are two different entries, and letter case
// counts.
bool FakeDirectoryExists(const char* path) {
    return g_existing.count(path) != 0;
}

// The request is logged before the refusal check, so a refused path still shows up in g_created. A
// path that is accepted joins g_existing and is found by later existence checks.
bool FakeCreateDirectory(const char* path) {
    g_created.push_back(path);
    if (path == g_refused) return false;
    g_existing.insert(path);
    return true;
}

// The hooks belong to tov::File as a whole, not to one test, so TearDown passes null to bring the
// defaults back. SettingNullRestoresTheDefault begins by expecting those defaults and would fail
// if a fake stayed installed.
class FakeDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        g_existing.clear();
        g_created.clear();
        g_refused.clear();
        tov::File::SetDirectoryExistsHook(&FakeDirectoryExists);
        tov::File::SetCreateDirectoryHook(&FakeCreateDirectory);
    }
    void TearDown() override {
        tov::File::SetDirectoryExistsHook(nullptr);
        tov::File::SetCreateDirectoryHook(nullptr);
    }
};

// The root is never asked for: a drive path starts at "C:\a", and a network path starts at
// "\\server\share" without trying "\\server" alone. Forward and doubled slashes reach the hooks as
// single backslashes, so "rel/dir//sub" asks for "rel\dir\sub". A trailing separator adds one more
// request for the full text, because the fake does not take "C:\a\b" and "C:\a\b\" for the same
// folder.
TEST_F(FakeDirectories, CreateDirectoryRecursiveMakesOnlyWhatIsMissingBelowTheRoot) {
    struct Case {
        const char* path;
        std::vector<std::string> existing;
        std::vector<std::string> created;
    };
    const Case cases[] = {
        {"C:\\a\\b", {}, {"C:\\a", "C:\\a\\b"}},
        {"C:\\a\\b\\", {"C:\\a"}, {"C:\\a\\b", "C:\\a\\b\\"}},
        {"\\\\server\\share\\d", {}, {"\\\\server\\share", "\\\\server\\share\\d"}},
        {"\\root\\x", {"\\root"}, {"\\root\\x"}},
        {"rel/dir//sub", {"rel"}, {"rel\\dir", "rel\\dir\\sub"}},
        {"C:\\a\\b", {"C:\\a\\b"}, {}},  // there already: nothing is made
    };
    for (const Case& c : cases) {
        g_existing = std::set<std::string>(c.existing.begin(), c.existing.end());
        g_created.clear();
        EXPECT_TRUE(tov::File::CreateDirectoryRecursive(c.path)) << c.path;
        EXPECT_EQ(g_created, c.created) << c.path;
    }
}

TEST_F(FakeDirectories, CreateDirectoryRecursiveStopsAtAFailure) {
    // With the middle folder refused, "a" is made, "a\b" is asked for and fails, and "a\b\c" must
    // never be requested.
    g_refused = "a\\b";
    EXPECT_FALSE(tov::File::CreateDirectoryRecursive("a\\b\\c"));
    EXPECT_EQ(g_created, (std::vector<std::string>{"a", "a\\b"}));

    g_created.clear();
    // The length limit is checked before any hook runs: 261 characters fail with nothing logged,
    // while 260 are still accepted.
    std::string longPath(261, 'x');
    EXPECT_FALSE(tov::File::CreateDirectoryRecursive(longPath.c_str()));
    EXPECT_TRUE(g_created.empty());
    std::string longest(260, 'y');
    EXPECT_TRUE(tov::File::CreateDirectoryRecursive(longest.c_str()));
}

tov::File* NoFile(const char*, int32_t, uint32_t, bool) {
    return nullptr;
}
bool NeverAccessible(const char*, int32_t) {
    return false;
}

TEST(FileHooks, SettingNullRestoresTheDefault) {
    EXPECT_EQ(tov::File::GetGetFileHook(), &tov::DefaultGetFile);
    EXPECT_EQ(tov::File::GetAccessHook(), &tov::DefaultAccess);
    EXPECT_EQ(tov::File::GetDirectoryExistsHook(), &tov::DefaultDirectoryExists);
    EXPECT_EQ(tov::File::GetCreateDirectoryHook(), &tov::DefaultCreateDirectory);

    // Both replacements always fail, so their answers cannot be mistaken for those of the
    // defaults.
    tov::File::SetGetFileHook(&NoFile);
    tov::File::SetAccessHook(&NeverAccessible);
    EXPECT_EQ(tov::File::GetGetFileHook(), &NoFile);
    // On Linux this file exists for every running process, so a null here can only come from the
    // replaced hook. The same path opens again once the defaults are back.
    EXPECT_EQ(tov::File::GetFile("\\proc\\self\\status", tov::kFileReadBinary, 0, false), nullptr);
    EXPECT_FALSE(tov::File::Access("\\proc\\self\\status", tov::kFileReadBinary));

    tov::File::SetGetFileHook(nullptr);
    tov::File::SetAccessHook(nullptr);
    EXPECT_EQ(tov::File::GetGetFileHook(), &tov::DefaultGetFile);
    EXPECT_TRUE(tov::File::Access("\\proc\\self\\status", tov::kFileReadBinary));
    tov::File* file = tov::File::GetFile("\\proc\\self\\status", tov::kFileReadBinary, 0, false);
    EXPECT_NE(file, nullptr);
    delete file;
}

class DefaultHooks : public TempFolderTest {};

// Content written for Windows names files in any letter case.
TEST_F(DefaultHooks, NamesMatchIgnoringCaseWhenTheExactOneIsMissing) {
    WriteNative("Data/Songs/Track.TXT", "song");
    // The first spelling is the exact one; the others differ in the folders as well as in the file
    // name, so each component has to be matched separately.
    const char* spellings[] = {"Data\\Songs\\Track.TXT", "DATA\\songs\\track.txt",
                               "data/SONGS\\TRACK.txt"};
    for (const char* relative : spellings) {
        std::string path = Windows(relative);
        EXPECT_TRUE(tov::File::Access(path.c_str(), tov::kFileReadBinary)) << relative;
        tov::File* file = tov::File::GetFile(path.c_str(), tov::kFileReadBinary, 64, false);
        ASSERT_NE(file, nullptr) << relative;
        char bytes[4];
        EXPECT_EQ(file->Read(bytes, 4), 4u);
        EXPECT_EQ(std::string(bytes, 4), "song");
        delete file;
    }
    // Ignoring case must not blur the kind of entry: the folder is found, but the file inside it
    // is not reported as a directory.
    EXPECT_TRUE(tov::File::DirectoryExists(Windows("dAtA\\sOnGs").c_str()));
    EXPECT_FALSE(tov::File::DirectoryExists(Windows("dAtA\\sOnGs\\track.txt").c_str()));
    EXPECT_FALSE(
        tov::File::Access(Windows("Data\\Songs\\Other.txt").c_str(), tov::kFileReadBinary));
}

// A new file or folder goes into the folders that exist, under its own name;
// an existing file in another letter case is the one written.
TEST_F(DefaultHooks, CreatingMatchesTheFoldersAndKeepsTheNewName) {
    WriteNative("Data/Songs/Old.bin", "old");
    tov::File* file = tov::File::GetFile(Windows("DATA\\songs\\New.Bin").c_str(),
                                         tov::kFileWriteBinary, 0, false);
    ASSERT_NE(file, nullptr);
    file->WriteChars("new");
    delete file;
    // The native read uses exact case, so it proves that the file went into the existing
    // "Data/Songs" and kept the spelling "New.Bin" from the request.
    EXPECT_EQ(ReadNative("Data/Songs/New.Bin"), "new");

    file = tov::File::GetFile(Windows("data\\songs\\OLD.BIN").c_str(), tov::kFileWriteBinary, 0,
                              false);
    ASSERT_NE(file, nullptr);
    file->WriteChars("replaced");
    delete file;
    EXPECT_EQ(ReadNative("Data/Songs/Old.bin"), "replaced");

    EXPECT_TRUE(tov::File::CreateDirectoryRecursive(Windows("DATA\\Songs\\Extra\\More").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(Native("Data/Songs/Extra/More")));
    // No second "DATA" folder may appear beside "Data"; on a case-sensitive file system that would
    // split the content between two trees.
    EXPECT_FALSE(std::filesystem::exists(Native("DATA")));
    EXPECT_FALSE(tov::File::CreateDirectory(Windows("data").c_str()));  // exists already
}

// The requested "sAME.TXT" equals none of the three names, so the choice falls to byte order.
// Capitals sort before small letters, giving SAME.txt, Same.txt, same.txt. The files are written
// in another order, so creation order does not give the expected answer.
TEST_F(DefaultHooks, SeveralMatchesTakeTheFirstInByteOrder) {
    WriteNative("same.txt", "lower");
    WriteNative("SAME.txt", "upper");
    WriteNative("Same.txt", "mixed");
    tov::File* file =
        tov::File::GetFile(Windows("sAME.TXT").c_str(), tov::kFileReadBinary, 0, false);
    ASSERT_NE(file, nullptr);
    char bytes[5];
    EXPECT_EQ(file->Read(bytes, 5), 5u);
    EXPECT_EQ(std::string(bytes, 5), "upper");
    delete file;
}

TEST_F(DefaultHooks, AccessByMode) {
    WriteNative("file.txt", "x");
    std::filesystem::create_directory(Native("folder"));
    struct Case {
        const char* relative;
        int32_t mode;
        bool expected;
    };
    // Modes 0 and 3 need an existing file. Modes 2 and 6 also accept a missing one, and for 6 even
    // the parent folder may be missing. A folder is refused in both modes tried.
    const Case cases[] = {
        {"file.txt", 0, true},          {"file.txt", 3, true},     {"file.txt", 2, true},
        {"missing.txt", 0, false},      {"missing.txt", 3, false}, {"missing.txt", 2, true},
        {"nofolder\\new.txt", 6, true}, {"folder", 0, false},      {"folder", 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tov::File::Access(Windows(c.relative).c_str(), c.mode), c.expected)
            << c.relative << " mode " << c.mode;
    }
    std::filesystem::permissions(Native("file.txt"), std::filesystem::perms::owner_read);
    // Root bypasses permission bits and could still write the file, so this check runs only for
    // other users.
    if (getuid() != 0) {
        EXPECT_FALSE(tov::File::Access(Windows("file.txt").c_str(), 2));  // not writable
    }
    EXPECT_TRUE(tov::File::Access(Windows("file.txt").c_str(), 0));
}

// %VAR% references come from the environment; an unset one stays as written.
// The expanded path may hold 259 characters for a file and 258 for the access test.
TEST_F(DefaultHooks, ExpandsVariablesWithinThePathLimit) {
    setenv("FV_HOOKS_ROOT", m_native.c_str(), 1);
    unsetenv("FV_HOOKS_UNSET");
    tov::File* file = tov::File::GetFile("%FV_HOOKS_ROOT%\\%FV_HOOKS_UNSET%.txt",
                                         tov::kFileWriteBinary, 0, false);
    ASSERT_NE(file, nullptr);
    delete file;
    EXPECT_TRUE(std::filesystem::exists(Native("%FV_HOOKS_UNSET%.txt")));

    // The prefix counts the folder and one separator, because the limit applies to the expanded
    // path and not to the text passed in. With a folder of 20 characters the prefix is 21, so
    // "fits" has 238 characters and the whole path 259. The temporary folder must be short enough
    // for these subtractions to stay positive.
    size_t prefix = m_native.size() + 1;
    std::string fits(259 - prefix, 'f');
    std::string tooLong(260 - prefix, 'g');
    file =
        tov::File::GetFile(("%FV_HOOKS_ROOT%\\" + fits).c_str(), tov::kFileWriteBinary, 0, false);
    EXPECT_NE(file, nullptr);
    delete file;
    EXPECT_EQ(tov::File::GetFile(("%FV_HOOKS_ROOT%\\" + tooLong).c_str(), tov::kFileWriteBinary, 0,
                                 false),
              nullptr);
    // A path that is too long is refused outright, not cut to a shorter name.
    EXPECT_FALSE(std::filesystem::exists(Native(tooLong)));

    std::string accessFits(258 - prefix, 'f');
    WriteNative(accessFits, "x");
    EXPECT_TRUE(tov::File::Access(("%FV_HOOKS_ROOT%\\" + accessFits).c_str(), 0));
    // This file was created above, so the refusal comes from the limit of 258 and not from a
    // missing file.
    EXPECT_FALSE(tov::File::Access(("%FV_HOOKS_ROOT%\\" + fits).c_str(), 0));
    unsetenv("FV_HOOKS_ROOT");
}

}  // namespace
