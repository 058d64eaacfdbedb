// Name atoms, path components and the mount table's resolution rules.
#include <gtest/gtest.h>

#include <cstdio>

#include "FilesTestSupport.h"
#include "files/FileNameAtom.h"
#include "files/FileSystemMountTable.h"
#include "files/PrefixFileSystem.h"

using files_test::PathSetFileSystem;
using files_test::ReadText;

namespace {

std::string Hex(const FileNameDigest& digest) {
    std::string text;
    char pair[3];
    for (uint8_t byte : digest.bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

CountedPtr<PathSetFileSystem> MakeSet(const char* name, uint32_t priority,
                                      std::set<std::string> paths) {
    return CountedPtr<PathSetFileSystem>(new PathSetFileSystem(name, priority, std::move(paths)));
}

CountedPtr<FileSystemMountTable> MakeTable() {
    return CountedPtr<FileSystemMountTable>(FileSystemMountTable::Create(0));
}

}  // namespace

TEST(FileNameAtom, InterningTwiceSharesOneMd5KeyedAtomUntilBothAreReleased) {
    size_t before = FileNameAtomTable::GetAtomCount();
    FileNameAtom* first = FileNameAtom::Intern("abc");
    FileNameAtom* second = FileNameAtom::Intern("abcdef", 3);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_STREQ(first->GetText(), "abc");
    EXPECT_EQ(first->GetLength(), 3);
    EXPECT_EQ(Hex(first->GetDigest()), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(FileNameAtomTable::GetAtomCount(), before + 1);
    first->Release();
    second->Release();
    EXPECT_EQ(FileNameAtomTable::GetAtomCount(), before);
}

TEST(FileNameAtom, SplitNextPathComponentYieldsEachComponentOnce) {
    struct Case {
        const char* path;
        std::vector<std::string> components;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"Data/Songs\\x.json", {"Data", "Songs", "x.json"}},
        {"/Data", {"", "Data"}},
        {"a//b", {"a", "", "b"}},
        {"a/", {"a"}},
    };
    for (const Case& test : cases) {
        std::vector<std::string> components;
        const char* cursor = test.path;
        FileNameAtomPtr atom;
        while (SplitNextPathComponent(cursor, atom)) components.push_back(atom->GetText());
        EXPECT_EQ(components, test.components) << test.path;
    }
}

TEST(MountTable, DeeperMountOfHigherPriorityOpensWithTheRestOfThePath) {
    auto table = MakeTable();
    auto root = MakeSet("root", 0, {"Data/a", "b"});
    auto data = MakeSet("data", 10, {"a"});
    table->Mount("", root);
    table->Mount("Data/", data);  // the trailing separator is dropped

    EXPECT_EQ(ReadText(table, "Data/a"), "data:a");
    EXPECT_EQ(ReadText(table, "Data\\a"), "data:a");
    EXPECT_EQ(ReadText(table, "b"), "root:b");
    // Components compare exactly, and a leading separator is an empty first
    // component: only the root's file system is asked, with the whole path.
    EXPECT_EQ(ReadText(table, "data/a"), "<none>");
    EXPECT_EQ(ReadText(table, "/Data/a"), "<none>");
    EXPECT_EQ(root->Asked().back(), "/Data/a");
    // The mount point itself is never asked of the file system mounted there.
    EXPECT_FALSE(table->QueryFile("Data"));
    for (const std::string& asked : data->Asked()) EXPECT_FALSE(asked.empty());
}

TEST(MountTable, TwoHoldersOfOnePriorityMakeTheOpenFailEvenWhenALowerGroupHoldsThePath) {
    auto table = MakeTable();
    auto first = MakeSet("first", 5, {"x", "only-first"});
    auto second = MakeSet("second", 5, {"x"});
    auto low = MakeSet("low", 1, {"x", "only-low"});
    table->Mount("", first);
    table->Mount("", second);
    table->Mount("", low);

    EXPECT_TRUE(table->QueryFile("x"));
    IFile* out = nullptr;
    EXPECT_FALSE(table->OpenFile("x", &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ReadText(table, "only-first"), "first:only-first");
    EXPECT_EQ(ReadText(table, "only-low"), "low:only-low");
    EXPECT_FALSE(table->QueryFile("nowhere"));
    EXPECT_FALSE(table->QueryFile(""));
}

TEST(MountTable, MountingTwiceChangesNothingAndUnmountingAllowsMountingAgain) {
    auto table = MakeTable();
    auto fileSystem = MakeSet("fs", 1, {"a"});
    table->Mount("One", fileSystem);
    table->Mount("Two", fileSystem);
    EXPECT_EQ(fileSystem->GetRefCount(), 2);  // ours and the table's
    EXPECT_EQ(ReadText(table, "One/a"), "fs:a");
    EXPECT_EQ(ReadText(table, "Two/a"), "<none>");

    table->Unmount(fileSystem);
    table->Unmount(fileSystem);  // not mounted: nothing happens
    EXPECT_EQ(fileSystem->GetRefCount(), 1);
    table->Mount("Two", fileSystem);
    EXPECT_EQ(ReadText(table, "Two/a"), "fs:a");
    table->UnmountAll();
    EXPECT_EQ(fileSystem->GetRefCount(), 1);
    EXPECT_EQ(ReadText(table, "Two/a"), "<none>");
}

TEST(MountTable, UnmountingPrunesEveryNodeThatBecameEmpty) {
    auto table = MakeTable();
    auto deep = MakeSet("deep", 1, {});
    auto side = MakeSet("side", 1, {});
    table->Mount("a/b/c", deep);
    EXPECT_EQ(table->GetNodeCount(), 3u);
    table->Mount("a/d", side);
    EXPECT_EQ(table->GetNodeCount(), 4u);
    table->Unmount(deep);
    EXPECT_EQ(table->GetNodeCount(), 2u);  // a and a/d remain
    table->Unmount(side);
    EXPECT_EQ(table->GetNodeCount(), 0u);
}

TEST(MountTable, AFileSystemMountedInsideMayForwardBackIntoTheSameTable) {
    // As the front table does for absolute paths under the program's folder.
    auto table = MakeTable();
    auto content = MakeSet("content", 0, {"Songs\\x"});
    table->Mount("", content);
    CountedPtr<PrefixFileSystem> redirect(PrefixFileSystem::CreateUnprefixed(table, 1000));
    table->Mount("C:\\Game", redirect);
    EXPECT_TRUE(table->QueryFile("C:\\Game\\Songs\\x"));
    EXPECT_EQ(ReadText(table, "C:\\Game\\Songs\\x"), "content:Songs\\x");
    table->UnmountAll();  // the redirect holds the table: break the cycle
}
