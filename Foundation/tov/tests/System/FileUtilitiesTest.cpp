// Path text tests, last-write times and directory creation, the file ones in
// a temporary folder the test makes and removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Foundation/tov/tests/Support/TempFolder.h"
#include "tov/System/FileUtilities.h"

namespace {

// Runs the path functions on a table of spellings, then the file functions on a real temporary
// folder. The folder is addressed in two forms: the test prepares and inspects files through
// native paths, while the functions under test get the program's backslash form, so each file test
// also covers the translation between them. Failures are checked by return value and, for write
// times, by the zero left in the output.
TEST(FilePathText, SkipRootIsRelativeAndIsNetworkPath) {
    struct Case {
        const char* path;
        size_t skipped;  // offset SkipRoot answers
        bool relative;
        bool network;
    };
    // The skipped part ends behind the root: "C:\" is 3 characters, and two backslashes, "Server"
    // and the next backslash make 9. Leading forward slashes mark a network path but are not
    // skipped. A lone backslash is skipped and still counts as relative, and a digit before the
    // colon is no drive.
    const Case cases[] = {
        {"C:\\Folder\\File", 3, false, false},
        {"C:File", 2, false, false},
        {"C:", 2, false, false},
        {"\\\\Server\\Share\\File", 9, false, true},
        {"\\\\Server", 8, false, true},
        {"\\Folder", 1, false, false},
        {"/Folder", 0, false, false},
        {"//Server", 0, false, true},
        {"\\/x", 1, false, true},
        {"Folder\\File", 0, true, false},
        {"a", 0, true, false},
        {"\\", 1, true, false},
        {"", 0, true, false},
        {"1:x", 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tov::FilePath::SkipRoot(c.path) - c.path, static_cast<ptrdiff_t>(c.skipped))
            << c.path;
        EXPECT_EQ(tov::FilePath::IsRelative(c.path), c.relative) << c.path;
        EXPECT_EQ(tov::FilePath::IsRelative(tov::utf8string(c.path)), c.relative) << c.path;
        EXPECT_EQ(tov::FilePath::IsNetworkPath(tov::utf8string(c.path)), c.network) << c.path;
    }
    EXPECT_EQ(tov::FilePath::SkipRoot(nullptr), nullptr);
}

class TemporaryFolder : public TempFolderTest {
protected:
    // The program's form of a path inside the folder.
    std::string ProgramPath(const std::string& name) const { return Windows(name); }
    // Binding to the base's member works because the base is constructed first.
    const std::string& m_folderPath = m_native;
};
TEST_F(TemporaryFolder, LastWriteTimeCountsFrom1601In100NanosecondSteps) {
    std::string native = m_folderPath + "/Song.xml";
    FILE* file = std::fopen(native.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The two entries are access and modification time, each a second count and nanoseconds.
    timespec times[2] = {{1000000000, 5000}, {1000000000, 5000}};
    ASSERT_EQ(utimensat(AT_FDCWD, native.c_str(), times, 0), 0);

    uint64_t written = 1;
    ASSERT_TRUE(tov::FilePath::GetLastWriteTime(ProgramPath("Song.xml").c_str(), &written));
    // 11644473600 seconds lie between 1601 and 1970, a second has 10000000 steps of 100 ns, and
    // the 5000 ns set above add 50 steps.
    EXPECT_EQ(written, (1000000000ull + 11644473600ull) * 10000000ull + 50ull);
    // Names written for Windows find the file whatever their case.
    uint64_t other = 0;
    ASSERT_TRUE(tov::FilePath::GetLastWriteTime(ProgramPath("SONG.XML").c_str(), &other));
    EXPECT_EQ(other, written);

    EXPECT_FALSE(tov::FilePath::GetLastWriteTime(ProgramPath("Missing.xml").c_str(), &written));
    EXPECT_EQ(written, 0u);
    // A name of 300 characters is longer than the 255 bytes that common Linux file systems allow.
    std::string tooLong = ProgramPath(std::string(300, 'n'));
    EXPECT_FALSE(tov::FilePath::GetLastWriteTime(tooLong.c_str(), &written));
}

TEST_F(TemporaryFolder, MakeDirectoryCreatesOneLevel) {
    EXPECT_EQ(tov::MakeDirectory(ProgramPath("Saves").c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(m_folderPath + "/Saves"));
    EXPECT_EQ(tov::MakeDirectory(ProgramPath("Saves").c_str()), -1);
    EXPECT_EQ(tov::MakeDirectory(ProgramPath("Missing\\Deeper").c_str()), -1);
    EXPECT_EQ(tov::MakeDirectory(nullptr), -1);
}

}  // namespace
