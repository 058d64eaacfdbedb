// 7z archives made at test time by the 7-Zip tool: solid, BCJ2 and plain
// layouts, shared decoding of open members, and refusal of broken archives.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FilesTestSupport.h"
#include "files/FileSystemMountTable.h"
#include "files/SevenZipFileSystem.h"

using files_test::Bytes;
using files_test::CountingFile;
using files_test::HaveSevenZipTool;
using files_test::MakeMemoryFile;
using files_test::PatternBytes;
using files_test::ReadAll;
using files_test::TempFolder;

namespace {

using ByteVector = std::vector<uint8_t>;

// The path doubles as the file name under src/ and as the member name the tests ask for.
struct SourceFile {
    const char* path;
    ByteVector data;
};

// Tests pick entries by position, 0 being Foo.DDS and 1 the readme, so a new entry belongs at the
// end. Its top-level name must also be in MakeArchive's command, or it is written to disk but
// never packed. The empty member covers a file that has no packed data.
const std::vector<SourceFile>& Sources() {
    static const std::vector<SourceFile> sources = {
        {"Textures/Foo.DDS", PatternBytes(200000, 1)},
        {"Readme.TXT", Bytes(std::string(30000, 'r') + "end")},
        {"Docs/Guide.md", Bytes("# Guide\n")},
        {"empty.bin", {}},
    };
    return sources;
}

// Makes the archive with the tool from a fresh folder; empty on failure.
ByteVector MakeArchive(const TempFolder& folder, const std::string& switches) {
    for (const SourceFile& source : Sources())
        folder.Write(std::string("src/") + source.path, source.data);
    // Running inside src keeps the stored names relative, such as Docs/Guide.md, and the archive
    // goes one level up, outside the folder being packed.
    std::string command = "cd '" + folder.Path() + "/src' && 7zz a -t7z -bso0 -bsp0 " + switches +
                          " ../archive.7z Textures Readme.TXT Docs empty.bin";
    if (std::system(command.c_str()) != 0) return {};
    return files_test::ReadFileBytes(folder.Path() + "/archive.7z");
}

// std::system gives back only a status, so the listing goes through a file. On failure the text is
// empty, the caller's search finds nothing and its assertion stops the test.
std::string ListMethods(const TempFolder& folder) {
    std::string command =
        "7zz l -slt '" + folder.Path() + "/archive.7z' > '" + folder.Path() + "/listing.txt'";
    if (std::system(command.c_str()) != 0) return {};
    ByteVector listing = files_test::ReadFileBytes(folder.Path() + "/listing.txt");
    return std::string(listing.begin(), listing.end());
}

}  // namespace

TEST(SevenZipArchive, SolidAndBcj2ArchivesServeEveryMemberWhateverItsCaseAndSeparators) {
    if (!HaveSevenZipTool()) GTEST_SKIP() << "7zz (Debian package 7zip) is not installed";
    struct Case {
        const char* layout;
        std::string switches;
        const char* methodInListing;
    };
    // The -mb switches bind the three outputs of BCJ2 used here to the LZMA coders 1, 2 and 3.
    // That gives a folder with several packed streams, unlike the single chain of the other two
    // layouts.
    const Case cases[] = {
        {"solid LZMA2", "-ms=on -m0=LZMA2", "Solid = +"},
        {"BCJ2", "-ms=on -m0=BCJ2 -m1=LZMA -m2=LZMA -m3=LZMA -mb0:1 -mb0s1:2 -mb0s2:3", "BCJ2"},
        {"one folder per file", "-ms=off -m0=LZMA", "Solid = -"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.layout);
        TempFolder folder;
        ByteVector archive = MakeArchive(folder, test.switches);
        ASSERT_FALSE(archive.empty());
        // Proves that the tool really used the layout under test. If it fell back to another one,
        // the reads below could pass without covering this case.
        ASSERT_NE(ListMethods(folder).find(test.methodInListing), std::string::npos);

        // 555 is the time stamp of the archive file and 300 the mount priority. Both are arbitrary
        // and are looked for again below, the time on every member.
        CountedPtr<SevenZipFileSystem> sevenZip(
            SevenZipFileSystem::Create(MakeMemoryFile(archive, 555), 300));
        ASSERT_TRUE(sevenZip);
        EXPECT_EQ(sevenZip->GetPriority(), 300u);
        // Later members first: a solid folder is decoded up to them.
        for (auto source = Sources().rbegin(); source != Sources().rend(); ++source) {
            IFilePtr file = OpenFileCounted(sevenZip, source->path);
            // This holds for empty.bin too: a member of no bytes opens as a file of size 0, not as
            // a null pointer.
            ASSERT_TRUE(file) << source->path;
            EXPECT_EQ(file->GetSize(), source->data.size());
            EXPECT_EQ(ReadAll(file), source->data) << source->path;
            EXPECT_EQ(file->GetModificationTime(), 555u);
        }
        // These cover lower case with a slash, mixed case with a backslash, and the stored case
        // with a backslash. All three must reach the first source.
        for (const char* path : {"textures/foo.dds", "TEXTURES\\foo.dds", "Textures\\Foo.DDS"}) {
            EXPECT_EQ(ReadAll(OpenFileCounted(sevenZip, path)), Sources()[0].data) << path;
        }
        EXPECT_TRUE(sevenZip->QueryFile("docs"));  // a directory entry
        EXPECT_FALSE(sevenZip->QueryFile("Textures/Bar.DDS"));
        IFile* out = nullptr;
        EXPECT_FALSE(sevenZip->OpenFile("missing", &out));
        EXPECT_EQ(out, nullptr);
    }
}

TEST(SevenZipArchive, OpenFilesOfOneMemberShareOneDecodingUntilTheLastGoes) {
    if (!HaveSevenZipTool()) GTEST_SKIP() << "7zz (Debian package 7zip) is not installed";
    TempFolder folder;
    ByteVector archive = MakeArchive(folder, "-ms=on");
    ASSERT_FALSE(archive.empty());
    // Reads of the archive stand in for decoding: if an open leaves the count alone, nothing was
    // unpacked from the archive for it.
    CountedPtr<CountingFile> counting(new CountingFile(MakeMemoryFile(archive)));
    CountedPtr<SevenZipFileSystem> sevenZip(SevenZipFileSystem::Create(counting, 0));
    ASSERT_TRUE(sevenZip);

    // Taken after Create, so reads made while opening the archive itself don't count.
    int reads = counting->Reads();
    IFilePtr first = OpenFileCounted(sevenZip, "Readme.TXT");
    EXPECT_GT(counting->Reads(), reads);
    reads = counting->Reads();
    IFilePtr second = OpenFileCounted(sevenZip, "readme.txt");
    EXPECT_EQ(counting->Reads(), reads);  // shared, not decoded again
    EXPECT_EQ(ReadAll(second), Sources()[1].data);
    // Dropping the first file must not end the sharing, since the second still holds the decoded
    // data. The file opened on the next line is a temporary and is gone by the end of that
    // statement.
    first = nullptr;
    EXPECT_EQ(ReadAll(OpenFileCounted(sevenZip, "README.TXT")), Sources()[1].data);
    EXPECT_EQ(counting->Reads(), reads);  // the second file still holds it
    // Now no file of the member is left. The count in reads still dates from just after the first
    // decoding, so any rise below comes from the third open.
    second = nullptr;
    IFilePtr third = OpenFileCounted(sevenZip, "Readme.TXT");
    EXPECT_GT(counting->Reads(), reads);  // decoded again after the last one went
    EXPECT_EQ(ReadAll(third), Sources()[1].data);
}

TEST(SevenZipArchive, BrokenArchivesAreRefusedAndOtherMountsKeepWorking) {
    if (!HaveSevenZipTool()) GTEST_SKIP() << "7zz (Debian package 7zip) is not installed";
    TempFolder folder;
    const ByteVector good = MakeArchive(folder, "-ms=on -m0=LZMA");
    ASSERT_FALSE(good.empty());
    // No bytes at all, 5000 bytes that are no archive, and the first half of a good one. A 7z file
    // keeps its database at the end, so the half has a valid start that points past its own end.
    for (const ByteVector& bad :
         {ByteVector{}, PatternBytes(5000, 3),
          ByteVector(good.begin(), good.begin() + ptrdiff_t(good.size() / 2))}) {
        EXPECT_FALSE(
            CountedPtr<SevenZipFileSystem>(SevenZipFileSystem::Create(MakeMemoryFile(bad), 0)));
    }

    // Damaged packed data: the database still reads, the member does not.
    ByteVector damaged = good;
    // The fixed start header takes the first 32 bytes and packed data follows it. XOR with a
    // nonzero value changes every one of the 32 bytes touched.
    for (size_t i = 64; i < 96; ++i) damaged[i] ^= 0xA5;
    CountedPtr<SevenZipFileSystem> broken(SevenZipFileSystem::Create(MakeMemoryFile(damaged), 400));
    CountedPtr<SevenZipFileSystem> healthy(SevenZipFileSystem::Create(MakeMemoryFile(good), 400));
    ASSERT_TRUE(broken);
    ASSERT_TRUE(healthy);
    CountedPtr<FileSystemMountTable> table(FileSystemMountTable::Create(0));
    table->Mount("Broken", broken);
    table->Mount("Healthy", healthy);
    // The query needs only the database, so it still succeeds. The damage shows on the open, which
    // gives null, and the healthy mount in the same table is not affected.
    EXPECT_TRUE(table->QueryFile("Broken/Textures/Foo.DDS"));
    EXPECT_FALSE(OpenFileCounted(table, "Broken/Textures/Foo.DDS"));
    EXPECT_EQ(ReadAll(OpenFileCounted(table, "Healthy/Textures/Foo.DDS")), Sources()[0].data);
    table->UnmountAll();
}

TEST(SevenZipArchive, AMemberDeclaringMoreThanTheLimitIsRefusedWithoutDecodingIt) {
    if (!HaveSevenZipTool()) GTEST_SKIP() << "7zz (Debian package 7zip) is not installed";
    // Zeros: a tiny archive whose member decodes to far more than it holds.
    constexpr uint32_t kLimit = 1u << 20;
    TempFolder folder;
    folder.Write("src/at-limit.bin", ByteVector(kLimit, 0));
    // One byte over, which with the other file pins the limit as inclusive: 1048576 bytes open and
    // 1048577 do not.
    folder.Write("src/past-limit.bin", ByteVector(kLimit + 1, 0));
    std::string command = "cd '" + folder.Path() +
                          "/src' && 7zz a -t7z -bso0 -bsp0 -ms=off ../zeros.7z at-limit.bin "
                          "past-limit.bin";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ByteVector archive = files_test::ReadFileBytes(folder.Path() + "/zeros.7z");
    // The archive must be under 65536 bytes, so a refusal can only come from the declared size of
    // a member and not from the size of the archive.
    ASSERT_LT(archive.size(), size_t{kLimit / 16});

    // The limit is static and shared by all file systems in the process. This checks that the test
    // starts from the default, which is put back below.
    EXPECT_EQ(SevenZipFileSystem::GetMemberSizeLimit(),
              SevenZipFileSystem::kDefaultMemberSizeLimit);
    SevenZipFileSystem::SetMemberSizeLimit(kLimit);
    CountedPtr<SevenZipFileSystem> sevenZip(SevenZipFileSystem::Create(MakeMemoryFile(archive), 0));
    ASSERT_TRUE(sevenZip);
    EXPECT_TRUE(sevenZip->QueryFile("past-limit.bin"));
    EXPECT_FALSE(OpenFileCounted(sevenZip, "past-limit.bin"));
    EXPECT_EQ(ReadAll(OpenFileCounted(sevenZip, "at-limit.bin")), ByteVector(kLimit, 0));
    SevenZipFileSystem::SetMemberSizeLimit(SevenZipFileSystem::kDefaultMemberSizeLimit);
    // The same file system now serves the member it refused, so the limit is applied at each open
    // and not fixed by Create.
    EXPECT_EQ(ReadAll(OpenFileCounted(sevenZip, "past-limit.bin")), ByteVector(kLimit + 1, 0));
}

// The installed decoder fails every later member of a solid block whose first
// member is a whole number of 64 KiB when it is asked to skip that member's
// data ("Truncated 7-Zip file body"). Members are read through instead, in
// every order, with the reader kept between opens or made again.
TEST(SevenZipArchive, MembersAfterOneOfWhole64KiBBlocksOpenInAnyOrder) {
    if (!HaveSevenZipTool()) GTEST_SKIP() << "7zz (Debian package 7zip) is not installed";
    TempFolder folder;
    // The first member is exactly two blocks of 65536 and the third exactly one, while 70000 and
    // 12 bytes are not whole blocks. Later members thus follow both kinds.
    const std::vector<SourceFile> members = {
        {"a-first.bin", PatternBytes(2 * 65536, 11)},
        {"b-second.bin", PatternBytes(70000, 12)},
        {"c-third.bin", PatternBytes(65536, 13)},
        {"d-fourth.bin", Bytes("the last one")},
    };
    for (const SourceFile& member : members)
        folder.Write(std::string("src/") + member.path, member.data);
    std::string command = "cd '" + folder.Path() +
                          "/src' && 7zz a -t7z -bso0 -bsp0 -ms=on -m0=LZMA2 ../solid.7z "
                          "a-first.bin b-second.bin c-third.bin d-fourth.bin";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const ByteVector archive = files_test::ReadFileBytes(folder.Path() + "/solid.7z");

    // Forward, backward, with gaps, mixed, and each member twice running. Each order gets a new
    // file system, so nothing decoded for one can help the next.
    const std::vector<std::vector<size_t>> orders = {
        {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3}, {2, 0, 3, 1}, {1, 1, 2, 2}};
    for (const std::vector<size_t>& order : orders) {
        CountedPtr<SevenZipFileSystem> sevenZip(
            SevenZipFileSystem::Create(MakeMemoryFile(archive), 0));
        ASSERT_TRUE(sevenZip);
        for (size_t index : order) {
            SCOPED_TRACE(members[index].path);
            // The file goes at the end of each pass, so in {1, 1, 2, 2} the second open of a
            // member can't share the first one's data.
            IFilePtr file = OpenFileCounted(sevenZip, members[index].path);
            ASSERT_TRUE(file);
            EXPECT_EQ(ReadAll(file), members[index].data);
        }
    }
}
