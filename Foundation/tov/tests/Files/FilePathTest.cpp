// Text helpers on Windows-form paths, and the folders the program works in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "tov/Files/FilePath.h"
#include "tov/Files/PathHooks.h"

namespace {

using tov::utf8string;
namespace FilePath = tov::FilePath;

// Standardize works in place and reports whether it changed anything. Runs of separators shrink to
// one backslash, except at the start, where two are kept because they mark a network path: "\\\a"
// becomes "\\a".
TEST(FilePath, Standardize) {
    struct Case {
        const char* in;
        const char* out;
        bool changed;
    };
    const Case cases[] = {
        {"\\\\server//share\\x", "\\\\server\\share\\x", true},
        {"a/b", "a\\b", true},
        {"a\\b", "a\\b", false},
        {"\\\\\\a", "\\\\a", true},
        {"//a", "\\\\a", true},
        {"a\\\\\\b\\", "a\\b\\", true},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // The text is edited where it stands, so each literal is first copied into a writable
        // buffer.
        char buffer[64];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(FilePath::Standardize(buffer), c.changed) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    EXPECT_FALSE(FilePath::Standardize(nullptr));
}

TEST(FilePath, PiecesOfAPath) {
    struct Case {
        const char* path;
        const char* extension;
        const char* withoutExtension;
        const char* directory;
        const char* fileName;
    };
    // A dot counts only after the last separator, so "dir.v2\file" has no extension, and only the
    // last dot counts, so "file.tar.gz" gives "gz". A name that starts with its only dot is all
    // extension and leaves an empty stem. Either kind of slash ends the directory part.
    const Case cases[] = {
        {"dir.v2\\file", "", "dir.v2\\file", "dir.v2", "file"},
        {"file.tar.gz", "gz", "file.tar", "", "file.tar.gz"},
        {"a/b\\c.txt", "txt", "a/b\\c", "a/b", "c.txt"},
        {"c:\\folder\\", "", "c:\\folder\\", "c:\\folder", ""},
        {".hidden", "hidden", "", "", ".hidden"},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePath::GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(FilePath::RemoveExtension(c.path), c.withoutExtension) << c.path;
        EXPECT_EQ(FilePath::GetDirectory(c.path), c.directory) << c.path;
        EXPECT_EQ(FilePath::GetFileName(c.path), c.fileName) << c.path;
    }
}

TEST(FilePath, JoiningTexts) {
    struct Case {
        const char* a;
        const char* b;
        const char* combined;
    };
    // The joint ends up with one separator: a doubled one is reduced, a missing one is added as a
    // backslash, and an existing forward slash keeps its form. An empty side adds no separator.
    const Case combines[] = {{"a\\", "\\b", "a\\b"},
                             {"a", "b", "a\\b"},
                             {"a/", "b", "a/b"},
                             {"a", "/b", "a/b"},
                             {"", "b", "b"},
                             {"a\\", "", "a\\"},
                             {"Data\\", "x.txt", "Data\\x.txt"}};
    for (const Case& c : combines) EXPECT_EQ(FilePath::Combine(c.a, c.b), c.combined);

    EXPECT_EQ(FilePath::AddExtension("f", "txt"), "f.txt");
    EXPECT_EQ(FilePath::AddExtension("f", ".txt"), "f.txt");
    // Each slash is replaced one for one, so a doubled separator stays doubled, unlike in
    // Standardize.
    EXPECT_EQ(FilePath::ToNativeSeparators("a/b\\c//d"), "a\\b\\c\\\\d");
}

TEST(FilePath, NormalizeAndCleanliness) {
    struct Case {
        const char* path;
        const char* normalized;
        bool absoluteAndClean;
    };
    // A ".." removes the component before it and is kept when none is left: in "a\..\..\b" the
    // first removes "a" and the second stays, giving "..\b". Cleanliness is judged on the path as
    // given, so a doubled or trailing slash still passes, while a component that merely begins
    // with two dots is an ordinary name.
    const Case cases[] = {
        {"a\\b\\..\\c", "a\\c", false},
        {"..\\a", "..\\a", false},
        {"a\\..\\..\\b", "..\\b", false},
        {"\\\\srv\\a\\..\\b", "\\\\srv\\b", false},
        {"\\a\\b\\..", "\\a", false},
        {"/a/b//c/", "/a\\b\\c", true},
        {"C:\\x\\y", "C:\\x\\y", true},
        {"C:", "C:", true},
        {"\\\\..server\\share", "\\\\..server\\share", true},
        {"x", "x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FilePath::Normalize(c.path), c.normalized) << c.path;
        EXPECT_EQ(FilePath::IsAbsoluteAndClean(c.path), c.absoluteAndClean) << c.path;
    }
}

// One whole ".." component is enough for refusal, even where the result would stay inside:
// "a\..\b" comes down to "b" and is still refused. Dots within a longer name, as in "b..c" or
// "...", are allowed.
TEST(FilePath, ASafeRelativePathStaysBelowItsFolder) {
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"Worlds\\Venue", true}, {"a/b..c/d", true}, {"..", false},
        {"a\\..\\b", false},     {"a/../b", false},  {"\\root", false},
        {"/root", false},        {"C:x", false},     {"", false},
        {"a\\..", false},        {"...", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilePath::IsSafeRelativePath(c.path), c.safe);
    }
    EXPECT_FALSE(FilePath::IsSafeRelativePath(nullptr));
}

TEST(FilePath, MakeAbsolute) {
    EXPECT_EQ(FilePath::MakeAbsolute("b\\.\\c", "\\root"), "\\root\\b\\c");
    EXPECT_EQ(FilePath::MakeAbsolute("..\\x", "\\r\\s\\"), "\\r\\x");
    EXPECT_EQ(FilePath::MakeAbsolute(".\\.\\y", "C:\\w"), "C:\\w\\y");
    // Without a base the working directory is used; it depends on where the tests run, so the
    // expected value is computed.
    EXPECT_EQ(FilePath::MakeAbsolute("z"),
              FilePath::Normalize(FilePath::Combine(FilePath::GetWorkingDirectory(), "z")));
}

TEST(FilePath, ConvertToAbsolute) {
    struct Case {
        const char* relative;
        const char* base;
        const char* out;
    };
    // Unlike Normalize, this keeps a trailing separator, and a "." at the very end stays too. From
    // "\r" the first ".." removes "r" and the second has nothing left to remove, so it remains.
    const Case cases[] = {
        {"b\\c", "C:\\a", "C:\\a\\b\\c"},
        {"b/./c/", "C:\\a\\", "C:\\a\\b\\c\\"},
        {"..\\..\\x", "\\r\\s\\t", "\\r\\x"},
        {"..\\..\\x", "\\r", "\\..\\x"},
        {"x\\..\\..\\y", "\\\\srv\\share", "\\\\srv\\y"},  // the root is "\\srv\"
        {"dot.\\.", "\\a", "\\a\\dot.\\."},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(FilePath::ConvertToAbsolute(out, sizeof(out), c.relative, c.base),
                  std::strlen(c.out))
            << c.relative;
        EXPECT_STREQ(out, c.out) << c.relative;
    }

    // The size includes the terminator. "C:\a\bb\b\c" has 11 characters and needs 12 bytes, so the
    // answer is 0 with an empty string; one character less fills the 11 bytes exactly.
    char small[11];
    EXPECT_EQ(FilePath::ConvertToAbsolute(small, sizeof(small), "b\\c", "C:\\a\\bb"), 0u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(FilePath::ConvertToAbsolute(small, sizeof(small), "b\\c", "C:\\a\\b"), 10u);
    EXPECT_STREQ(small, "C:\\a\\b\\b\\c");

    char current[PATH_MAX];
    ASSERT_TRUE(FilePath::GetCurrentDirectory(current, sizeof(current)));
    char out[PATH_MAX + 8];
    FilePath::ConvertToAbsolute(out, sizeof(out), "f", "");
    // An empty base means the current directory. If that is the root, its text is already a lone
    // separator and no second one is added.
    EXPECT_EQ(std::string(out), std::string(current) + (std::strlen(current) > 1 ? "\\f" : "f"));
}

std::string NativeExecutable() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the string is built from the returned length; a failure
    // gives an empty string.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return std::string(path, length > 0 ? size_t(length) : 0);
}

std::string Windows(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

TEST(PathFolders, DefaultsComeFromTheSystemInWindowsForm) {
    std::string executable = NativeExecutable();
    // The cut keeps the last slash, because the executable's folder is reported with a trailing
    // separator.
    std::string folder = Windows(executable.substr(0, executable.rfind('/') + 1));
    char buffer[PATH_MAX];
    ASSERT_TRUE(FilePath::GetExecutableDirectory(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), folder);
    ASSERT_TRUE(FilePath::GetLogDirectory(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), folder);

    // A buffer as long as the whole program path may have cut it.
    EXPECT_FALSE(FilePath::GetExecutableDirectory(buffer, uint32_t(executable.size())));
    EXPECT_TRUE(FilePath::GetExecutableDirectory(buffer, uint32_t(executable.size() + 1)));

    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(FilePath::GetWorkingDirectory(), Windows(cwd).c_str());
    ASSERT_TRUE(FilePath::GetCurrentDirectory(buffer, sizeof(buffer)));
    EXPECT_EQ(std::string(buffer), Windows(cwd));
    // Even the root needs two bytes, one for the separator and one for the terminator.
    EXPECT_FALSE(FilePath::GetCurrentDirectory(buffer, 1));
}

// snprintf returns the length it needed, so only a result below the size means that text and
// terminator both fitted.
bool LogFolder(char* buffer, uint32_t size) {
    return std::snprintf(buffer, size, "L:\\logs\\") < int(size);
}
bool CurrentFolder(char* buffer, uint32_t size) {
    return std::snprintf(buffer, size, "C:\\cur") < int(size);
}
bool ExecutableFolder(char* buffer, uint32_t size) {
    return std::snprintf(buffer, size, "E:\\exe\\") < int(size);
}
const char* WorkingFolder() {
    return "W:\\work";
}

// Hooks stay installed for the whole process, so the test ends by passing null for all of them;
// later tests then see the system folders again.
TEST(PathFolders, InstalledHooksAnswerInstead) {
    tov::InstallPathHooks(&LogFolder, nullptr, &CurrentFolder, &WorkingFolder, &ExecutableFolder,
                          nullptr);
    char buffer[64];
    EXPECT_TRUE(FilePath::GetLogDirectory(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "L:\\logs\\");
    EXPECT_TRUE(FilePath::GetCurrentDirectory(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "C:\\cur");
    EXPECT_TRUE(FilePath::GetExecutableDirectory(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "E:\\exe\\");
    EXPECT_FALSE(FilePath::GetExecutableDirectory(buffer, 4));
    EXPECT_EQ(FilePath::GetWorkingDirectory(), "W:\\work");
    // MakeAbsolute takes its default base from the working-folder hook, while ConvertToAbsolute
    // below takes it from the current-folder hook. The two hooks return different folders so that
    // a mix-up would show.
    EXPECT_EQ(FilePath::MakeAbsolute("x"), "W:\\work\\x");
    char out[64];
    FilePath::ConvertToAbsolute(out, sizeof(out), "x", nullptr);
    EXPECT_STREQ(out, "C:\\cur\\x");

    // Without a log hook the log folder is the executable's.
    tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, &ExecutableFolder, nullptr);
    EXPECT_TRUE(FilePath::GetLogDirectory(buffer, sizeof(buffer)));
    EXPECT_STREQ(buffer, "E:\\exe\\");
    tov::InstallPathHooks(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(FilePath::GetWorkingDirectory(), "W:\\work");
}

}  // namespace
