// Package archives made by our writer: block layouts, member reads, path rules,
// idle close, nesting, and refusal of corrupt archives.
#include <gtest/gtest.h>
#include <nettle/md5.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "FilesTestSupport.h"
#include "files/FileSystemMountTable.h"
#include "files/PsarcBlockPool.h"
#include "files/PsarcFileSystem.h"
#include "tools/psarc/PsarcWriter.h"

using files_test::Bytes;
using files_test::CountingFile;
using files_test::MakeMemoryFile;
using files_test::PatternBytes;
using files_test::ReadAll;
using files_test::TempFolder;

namespace {

using ByteVector = std::vector<uint8_t>;

uint64_t GetBigEndian(const ByteVector& bytes, size_t offset, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | bytes.at(offset + i);
    return value;
}

void PutBigEndian(ByteVector& bytes, size_t offset, uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i)
        bytes.at(offset + (width - 1 - i)) = uint8_t(value >> (8 * i));
}

// Where the writer put things, read back from the archive's own table.
struct Layout {
    explicit Layout(const ByteVector& archive)
        : entryCount(uint32_t(GetBigEndian(archive, 20, 4))),
          blockSize(uint32_t(GetBigEndian(archive, 24, 4))),
          width(PsarcBlockSizeWidth(blockSize)) {}
    size_t Entry(uint32_t index) const {
        return kPsarcHeaderSize + size_t{index} * kPsarcEntrySize;
    }
    size_t BlockNumber(const ByteVector& archive, uint32_t entry, uint32_t block) const {
        uint32_t first = uint32_t(GetBigEndian(archive, Entry(entry) + 16, 4));
        return kPsarcHeaderSize + size_t{entryCount} * kPsarcEntrySize +
               size_t{first + block} * width;
    }
    uint32_t MemberOffset(const ByteVector& archive, uint32_t entry) const {
        return uint32_t(GetBigEndian(archive, Entry(entry) + 25, 5));
    }
    uint32_t entryCount;
    uint32_t blockSize;
    uint32_t width;
};

CountedPtr<PsarcFileSystem> Mount(const ByteVector& archive, uint32_t priority = 0) {
    return CountedPtr<PsarcFileSystem>(
        PsarcFileSystem::Create(MakeMemoryFile(archive, 1234), priority));
}

ByteVector ReadRange(IFile* file, uint32_t offset, uint32_t count) {
    if (!file->Seek(offset)) return {};
    ByteVector bytes(count);
    bytes.resize(file->Read(bytes.data(), count));
    return bytes;
}

ByteVector ClampedSlice(const ByteVector& bytes, size_t offset, size_t count) {
    offset = std::min(offset, bytes.size());
    count = std::min(count, bytes.size() - offset);
    return ByteVector(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + count));
}


// An archive laid out byte by byte from the format's description, sharing
// nothing with the writer or the reader: a documented field that both put in
// the wrong place would still read back from our own archives.
struct HandBuiltArchive {
    static constexpr uint32_t kBlock = 65536;
    ByteVector first = PatternBytes(kBlock + 100, 21);  // a zlib block, then 100 raw bytes
    ByteVector second = PatternBytes(kBlock, 22);       // one full raw block, numbered 0

    ByteVector Build(const char* compression) const {
        uLongf packedSize = compressBound(kBlock);
        ByteVector packed(packedSize);
        EXPECT_EQ(compress(packed.data(), &packedSize, first.data(), kBlock), Z_OK);
        packed.resize(packedSize);

        const std::string manifest = "docs/a.txt\nb.bin";
        const uint32_t tableLength = 32 + 3 * 30 + 4 * 2;
        const uint64_t firstAt = tableLength + manifest.size();
        const uint64_t secondAt = firstAt + packed.size() + 100;
        ByteVector out;
        auto u32 = [&out](uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
        };
        auto u40 = [&out](uint64_t value) {
            for (int shift = 32; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
        };
        auto u16 = [&out](uint32_t value) {
            out.push_back(uint8_t(value >> 8));
            out.push_back(uint8_t(value));
        };
        auto digest = [&out](const char* path) {
            md5_ctx context;
            md5_init(&context);
            md5_update(&context, std::strlen(path), reinterpret_cast<const uint8_t*>(path));
            uint8_t bytes[MD5_DIGEST_SIZE];
            md5_digest(&context, MD5_DIGEST_SIZE, bytes);
            out.insert(out.end(), bytes, bytes + MD5_DIGEST_SIZE);
        };
        u32(0x50534152);  // magic, unchecked
        u32(0x00010004);  // version, unchecked
        out.insert(out.end(), compression, compression + 4);
        u32(tableLength);
        u32(30);  // entry size
        u32(3);   // entries, the manifest first
        u32(kBlock);
        u32(1);  // paths hashed lower-cased
        out.insert(out.end(), 16, 0);  // the manifest is never looked up
        u32(0);
        u40(manifest.size());
        u40(tableLength);
        digest("docs/a.txt");
        u32(1);
        u40(first.size());
        u40(firstAt);
        digest("b.bin");
        u32(3);
        u40(second.size());
        u40(secondAt);
        u16(uint32_t(manifest.size()));  // raw: the member's whole length
        u16(uint32_t(packed.size()));    // deflated
        u16(100);                        // raw: the block's own size
        u16(0);                          // raw: a full block
        EXPECT_EQ(out.size(), tableLength);
        out.insert(out.end(), manifest.begin(), manifest.end());
        out.insert(out.end(), packed.begin(), packed.end());
        out.insert(out.end(), first.begin() + kBlock, first.end());
        EXPECT_EQ(out.size(), secondAt);
        out.insert(out.end(), second.begin(), second.end());
        return out;
    }
};
}  // namespace

TEST(PsarcArchive, AnArchiveBuiltByteByByteReadsWholeAndAcrossItsBlocks) {
    HandBuiltArchive hand;
    CountedPtr<PsarcFileSystem> archive = Mount(hand.Build("zlib"));
    ASSERT_TRUE(archive);
    EXPECT_EQ(ReadAll(OpenFileCounted(archive, "Docs\\A.TXT")), hand.first);
    EXPECT_EQ(ReadAll(OpenFileCounted(archive, "b.bin")), hand.second);
    IFilePtr first = OpenFileCounted(archive, "docs/a.txt");
    ASSERT_TRUE(first);
    EXPECT_EQ(ReadRange(first, HandBuiltArchive::kBlock - 10, 30),
              ClampedSlice(hand.first, HandBuiltArchive::kBlock - 10, 30));
}

TEST(PsarcArchive, CompressedBlocksOfAnotherCompressionThanZlibAreRefusedWhateverTheBufferPool) {
    // The test environment has the block pool set up, so a free pooled buffer
    // is there for the taking.
    HandBuiltArchive hand;
    CountedPtr<PsarcFileSystem> archive = Mount(hand.Build("lzma"));
    ASSERT_TRUE(archive);  // the code is not checked until a block needs it
    IFilePtr first = OpenFileCounted(archive, "docs/a.txt");
    ASSERT_TRUE(first);
    ByteVector bytes(hand.first.size());
    EXPECT_EQ(first->Read(bytes.data(), uint32_t(bytes.size())), 0u);
    EXPECT_EQ(ReadAll(OpenFileCounted(archive, "b.bin")), hand.second);  // raw blocks still read
    EXPECT_EQ(PsarcBlockPool::Acquire(0x6C7A6D61, PsarcBlockPool::kPooledBlockSize), nullptr);
}

TEST(PsarcArchive, MembersReadWholeAndInRangesAcrossBlocksForEveryTableWidth) {
    struct Case {
        uint32_t blockSize;
        bool compress;
        uint32_t width;
    };
    const Case cases[] = {
        {65536, true, 2}, {65536, false, 2},   {65537, true, 3},
        {4096, true, 2},  {16777217, true, 4}, {0, true, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.blockSize);
        PsarcWriterOptions options;
        options.blockSize = test.blockSize;
        options.compress = test.compress;
        PsarcWriter writer(options);
        const std::vector<ByteVector> members = {PatternBytes(3 * 65536 + 700, 1),
                                                 PatternBytes(65536, 2),
                                                 PatternBytes(1, 3),
                                                 {},
                                                 PatternBytes(9000, 4)};
        for (size_t i = 0; i < members.size(); ++i) {
            writer.AddMember("Data/m" + std::to_string(i) + ".bin", members[i]);
        }
        ByteVector archive = writer.Build();
        EXPECT_EQ(Layout(archive).width, test.width);
        auto psarc = Mount(archive);
        ASSERT_TRUE(psarc);

        for (size_t i = 0; i < members.size(); ++i) {
            std::string path = "Data/m" + std::to_string(i) + ".bin";
            IFilePtr file = OpenFileCounted(psarc, path.c_str());
            ASSERT_TRUE(file) << path;
            EXPECT_EQ(file->GetSize(), members[i].size());
            EXPECT_EQ(file->GetModificationTime(), 1234u);  // the archive file's time
            EXPECT_EQ(ReadAll(file), members[i]) << path;
        }
        // Ranges that start before, on and after block boundaries, and a
        // deterministic scatter of others.
        IFilePtr big = OpenFileCounted(psarc, "Data/m0.bin");
        const ByteVector& bigBytes = members[0];
        std::vector<std::pair<uint32_t, uint32_t>> ranges = {
            {65536 - 10, 100}, {65536, 10}, {4096 - 1, 2}, {3 * 65536 + 699, 10}, {0, 200000}};
        uint32_t state = 7;
        for (int i = 0; i < 40; ++i) {
            state = state * 1664525u + 1013904223u;
            uint32_t offset = state % uint32_t(bigBytes.size());
            ranges.push_back({offset, (state >> 8) % 70000});
        }
        for (auto [offset, count] : ranges) {
            EXPECT_EQ(ReadRange(big, offset, count), ClampedSlice(bigBytes, offset, count))
                << offset << "+" << count;
        }
    }
}

TEST(PsarcArchive, FullRawBlocksAreNumberedZeroAndAShortRawBlockByItsSize) {
    PsarcWriterOptions options;
    options.blockSize = 65536;
    PsarcWriter writer(options);
    ByteVector noise(2 * 65536 + 100);
    uint32_t state = 1;
    for (uint8_t& byte : noise) {
        state = state * 1664525u + 1013904223u;
        byte = uint8_t(state >> 24);
    }
    writer.AddMember("noise", noise);
    ByteVector archive = writer.Build();
    Layout layout(archive);
    EXPECT_EQ(GetBigEndian(archive, layout.BlockNumber(archive, 1, 0), 2), 0u);
    EXPECT_EQ(GetBigEndian(archive, layout.BlockNumber(archive, 1, 1), 2), 0u);
    EXPECT_EQ(GetBigEndian(archive, layout.BlockNumber(archive, 1, 2), 2), 100u);
    auto psarc = Mount(archive);
    ASSERT_TRUE(psarc);
    EXPECT_EQ(ReadAll(OpenFileCounted(psarc, "noise")), noise);
}

TEST(PsarcArchive, TheLowerCaseFlagDecidesWhetherCaseMatters) {
    for (bool lowerCase : {true, false}) {
        PsarcWriterOptions options;
        options.lowerCasePaths = lowerCase;
        PsarcWriter writer(options);
        writer.AddMember("Songs/Intro.JSON", Bytes("intro"));
        auto psarc = Mount(writer.Build());
        ASSERT_TRUE(psarc);
        EXPECT_TRUE(psarc->QueryFile("Songs/Intro.JSON"));
        EXPECT_TRUE(psarc->QueryFile("Songs\\Intro.JSON"));
        EXPECT_EQ(psarc->QueryFile("SONGS\\intro.json"), lowerCase);
        EXPECT_FALSE(psarc->QueryFile("/Songs/Intro.JSON"));  // nothing is stripped
        EXPECT_FALSE(psarc->QueryFile(""));
    }
}

TEST(PsarcArchive, SeekRefusesTheEndAndAnEmptyMemberReadsNothing) {
    PsarcWriter writer;
    writer.AddMember("ten", Bytes("0123456789"));
    writer.AddMember("empty", ByteVector{});
    auto psarc = Mount(writer.Build());
    ASSERT_TRUE(psarc);
    IFilePtr ten = OpenFileCounted(psarc, "ten");
    EXPECT_FALSE(ten->Seek(10));
    EXPECT_TRUE(ten->Seek(9));
    char bytes[10];
    EXPECT_EQ(ten->Read(bytes, 10), 1u);
    EXPECT_EQ(bytes[0], '9');
    EXPECT_EQ(ten->Read(bytes, 10), 0u);
    EXPECT_FALSE(ten->Write("x", 1));

    IFilePtr empty = OpenFileCounted(psarc, "empty");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetSize(), 0u);
    EXPECT_EQ(empty->Read(bytes, 10), 0u);
    empty->Close();
    EXPECT_FALSE(empty->IsOpen());
}

TEST(PsarcArchive, AMemberReadInsideOneBlockInflatesItOnce) {
    PsarcWriter writer;
    ByteVector text(3 * 65536, 'x');
    writer.AddMember("text", text);
    ByteVector archive = writer.Build();
    CountedPtr<CountingFile> counting(new CountingFile(MakeMemoryFile(archive)));
    CountedPtr<PsarcFileSystem> psarc(PsarcFileSystem::Create(counting, 0));
    ASSERT_TRUE(psarc);
    IFilePtr file = OpenFileCounted(psarc, "text");
    ASSERT_TRUE(file->Seek(70000));
    char bytes[10];
    int before = counting->Reads();
    EXPECT_EQ(file->Read(bytes, 10), 10u);
    EXPECT_EQ(counting->Reads(), before + 1);
    EXPECT_EQ(file->Read(bytes, 10), 10u);  // served from the file's block
    EXPECT_EQ(counting->Reads(), before + 1);
}

TEST(PsarcArchive, TwoThreadsReadDifferentMembersOfOneArchive) {
    PsarcWriterOptions options;
    options.blockSize = 4096;
    PsarcWriter writer(options);
    const ByteVector first = PatternBytes(200000, 11), second = PatternBytes(150000, 12);
    writer.AddMember("first", first);
    writer.AddMember("second", second);
    auto psarc = Mount(writer.Build());
    ASSERT_TRUE(psarc);
    std::atomic<int> mismatches{0};
    auto reader = [&](const char* path, const ByteVector& expected) {
        for (int round = 0; round < 20; ++round) {
            IFilePtr file = OpenFileCounted(psarc, path);
            ByteVector got;
            uint8_t chunk[777];
            uint32_t n;
            while ((n = file->Read(chunk, sizeof(chunk))) != 0)
                got.insert(got.end(), chunk, chunk + n);
            if (got != expected) ++mismatches;
        }
    };
    std::thread one(reader, "first", std::cref(first));
    std::thread two(reader, "second", std::cref(second));
    one.join();
    two.join();
    EXPECT_EQ(mismatches.load(), 0);
}

namespace {

struct ReopenCounter {
    ByteVector archive;
    int reopens = 0;
    bool destroyed = false;
};

IFilePtr ReopenFromBytes(void* context) {
    auto* counter = static_cast<ReopenCounter*>(context);
    ++counter->reopens;
    return MakeMemoryFile(counter->archive);
}

void MarkDestroyed(void* context) {
    static_cast<ReopenCounter*>(context)->destroyed = true;
}

}  // namespace

TEST(PsarcArchive, IdleCloseDropsTheArchiveWithItsLastMemberAndTheNextOpenReopensIt) {
    PsarcWriter writer;
    writer.AddMember("a", Bytes("alpha"));
    writer.AddMember("b", Bytes("beta"));
    ReopenCounter counter{writer.Build()};
    IFilePtr original = MakeMemoryFile(counter.archive);
    {
        CountedPtr<PsarcFileSystem> psarc(
            PsarcFileSystem::Create(original, 0, &ReopenFromBytes, &counter, &MarkDestroyed));
        ASSERT_TRUE(psarc);
        IFilePtr a = OpenFileCounted(psarc, "a");
        psarc->EnableIdleClose();
        EXPECT_TRUE(original->IsOpen());  // a member is open
        IFilePtr b = OpenFileCounted(psarc, "b");
        EXPECT_EQ(counter.reopens, 0);
        a = nullptr;
        EXPECT_TRUE(original->IsOpen());
        b = nullptr;
        EXPECT_FALSE(original->IsOpen());  // closed with the last member

        EXPECT_EQ(files_test::ReadText(psarc, "b"), "beta");
        EXPECT_EQ(counter.reopens, 1);
        EXPECT_FALSE(counter.destroyed);
    }
    EXPECT_TRUE(counter.destroyed);
}

namespace {

// How the content loader opens the packages inside a pack container.
struct NestedPackage {
    IFileSystemPtr container;
    std::string memberPath;
    int reopens = 0;
};

IFilePtr ReopenNestedMember(void* context) {
    auto* package = static_cast<NestedPackage*>(context);
    ++package->reopens;
    return OpenFileCounted(package->container, package->memberPath.c_str());
}

}  // namespace

TEST(PsarcArchive, PackagesListedInTheContainersPackageListOpenAsNestedArchives) {
    std::vector<std::string> names = {"songs_a", "songs_b"};
    PsarcWriter container;
    container.AddMember("PackageList.txt", Bytes(names[0] + "\n" + names[1] + "\n"));
    for (size_t i = 0; i < names.size(); ++i) {
        PsarcWriterOptions options;
        options.blockSize = i == 0 ? 65536 : 4096;
        PsarcWriter inner(options);
        inner.AddMember("Songs/" + names[i] + ".json", PatternBytes(100000 + i, uint32_t(i)));
        container.AddMember(names[i] + ".psarc", inner.Build());
    }
    auto pack = Mount(container.Build());
    ASSERT_TRUE(pack);

    ByteVector list = ReadAll(OpenFileCounted(pack, "PackageList.txt"));
    std::vector<std::string> listed;
    std::string line;
    for (uint8_t c : list) {
        if (c != '\n') {
            line += char(c);
        } else if (!line.empty()) {
            listed.push_back(line);
            line.clear();
        }
    }
    ASSERT_EQ(listed, names);

    auto table = CountedPtr<FileSystemMountTable>(FileSystemMountTable::Create(0));
    std::vector<NestedPackage> packages(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        packages[i] = {pack, listed[i] + ".psarc"};
        IFilePtr member = OpenFileCounted(pack, packages[i].memberPath.c_str());
        ASSERT_TRUE(member);
        CountedPtr<PsarcFileSystem> inner(
            PsarcFileSystem::Create(member, 100, &ReopenNestedMember, &packages[i], nullptr));
        ASSERT_TRUE(inner);
        inner->EnableIdleClose();
        EXPECT_FALSE(member->IsOpen());  // held only while one of its members is open
        table->Mount("Data", inner);
    }
    for (size_t i = 0; i < listed.size(); ++i) {
        std::string path = "Data/Songs/" + listed[i] + ".json";
        EXPECT_EQ(ReadAll(OpenFileCounted(table, path.c_str())),
                  PatternBytes(100000 + i, uint32_t(i)));
        EXPECT_EQ(packages[i].reopens, 1);
    }
    table->UnmountAll();
}

TEST(PsarcArchive, ArchivesWithBrokenTablesAreRefused) {
    PsarcWriter writer;
    writer.AddMember("a", PatternBytes(70000, 1));
    const ByteVector good = writer.Build();
    Layout layout(good);
    struct Case {
        const char* what;
        std::function<void(ByteVector&)> corrupt;
    };
    const Case cases[] = {
        {"shorter than a header", [](ByteVector& b) { b.resize(20); }},
        {"table longer than the archive",
         [](ByteVector& b) { PutBigEndian(b, 12, b.size() + 1, 4); }},
        {"entries beyond the table", [](ByteVector& b) { PutBigEndian(b, 20, 0x7FFFFFFF, 4); }},
        {"no entries", [](ByteVector& b) { PutBigEndian(b, 20, 0, 4); }},
        {"entries shorter than their fields", [](ByteVector& b) { PutBigEndian(b, 16, 10, 4); }},
        {"block size beyond any buffer", [](ByteVector& b) { PutBigEndian(b, 24, 0xFFFFFFFF, 4); }},
        {"member blocks beyond the block table",
         [&](ByteVector& b) { PutBigEndian(b, layout.Entry(1) + 16, 1000, 4); }},
        {"length beyond 32 bits", [&](ByteVector& b) { b[layout.Entry(1) + 20] = 1; }},
        {"offset beyond 32 bits", [&](ByteVector& b) { b[layout.Entry(1) + 25] = 1; }},
        {"empty manifest", [&](ByteVector& b) { PutBigEndian(b, layout.Entry(0) + 20, 0, 5); }},
        {"cut after its table", [&](ByteVector& b) { b.resize(GetBigEndian(b, 12, 4)); }},
    };
    ASSERT_TRUE(Mount(good));
    for (const Case& test : cases) {
        ByteVector bad = good;
        test.corrupt(bad);
        EXPECT_FALSE(Mount(bad)) << test.what;
    }
}

TEST(PsarcArchive, ABadBlockEndsTheReadThereAndLeavesOtherMembersAndMountsReadable) {
    // 4 KiB blocks alternate between compressed text and raw noise.
    PsarcWriterOptions options;
    options.blockSize = 4096;
    const ByteVector member = PatternBytes(5 * 4096, 0);
    const ByteVector other = PatternBytes(3000, 5);
    auto build = [&](uint32_t blockSize) {
        PsarcWriterOptions o = options;
        o.blockSize = blockSize;
        PsarcWriter writer(o);
        writer.AddMember("member", member);
        writer.AddMember("other", other);
        return writer.Build();
    };
    const ByteVector good = build(4096);
    Layout layout(good);
    ASSERT_NE(GetBigEndian(good, layout.BlockNumber(good, 1, 2), 2), 0u);  // block 2 compressed
    struct Case {
        const char* what;
        std::function<void(ByteVector&)> corrupt;
        uint32_t bytesBeforeTheBadBlock;
    };
    const Case cases[] = {
        {"zlib data that does not inflate",
         [&](ByteVector& b) {
             uint32_t offset = layout.MemberOffset(b, 1);
             for (uint32_t block = 0; block < 2; ++block) {
                 uint64_t number = GetBigEndian(b, layout.BlockNumber(b, 1, block), 2);
                 offset += number != 0 ? uint32_t(number) : 4096;
             }
             for (int i = 2; i < 12; ++i) b[offset + i] ^= 0x5A;
         },
         2 * 4096},
        {"a stored block larger than the input buffer",
         [&](ByteVector& b) { PutBigEndian(b, layout.BlockNumber(b, 1, 2), 0xFFFF, 2); }, 2 * 4096},
        {"a raw block of another size than its place",
         [&](ByteVector& b) { PutBigEndian(b, layout.BlockNumber(b, 1, 1), 4095, 2); }, 4096},
    };
    for (const Case& test : cases) {
        ByteVector bad = good;
        test.corrupt(bad);
        auto table = CountedPtr<FileSystemMountTable>(FileSystemMountTable::Create(0));
        auto broken = Mount(bad, 1);
        auto healthy = Mount(good, 1);
        ASSERT_TRUE(broken) << test.what;
        table->Mount("Broken", broken);
        table->Mount("Healthy", healthy);

        IFilePtr file = OpenFileCounted(table, "Broken/member");
        ASSERT_TRUE(file) << test.what;
        ByteVector bytes(member.size());
        uint32_t got = file->Read(bytes.data(), uint32_t(bytes.size()));
        EXPECT_EQ(got, test.bytesBeforeTheBadBlock) << test.what;
        bytes.resize(got);
        EXPECT_EQ(bytes, ClampedSlice(member, 0, got)) << test.what;
        EXPECT_EQ(ReadAll(OpenFileCounted(table, "Broken/other")), other) << test.what;
        EXPECT_EQ(ReadAll(OpenFileCounted(table, "Healthy/member")), member) << test.what;
        table->UnmountAll();
    }

    // A raw first block whose number equals a member length larger than the
    // block: reading it whole would overrun the file's block buffer.
    PsarcWriterOptions wide;
    wide.blockSize = 65537;
    wide.compress = false;
    PsarcWriter writer(wide);
    writer.AddMember("long", PatternBytes(70000, 3));
    ByteVector bad = writer.Build();
    Layout wideLayout(bad);
    PutBigEndian(bad, wideLayout.BlockNumber(bad, 1, 0), 70000, 3);
    auto psarc = Mount(bad);
    ASSERT_TRUE(psarc);
    IFilePtr file = OpenFileCounted(psarc, "long");
    ByteVector bytes(70000);
    EXPECT_EQ(file->Read(bytes.data(), 70000), 0u);
}

TEST(PsarcTool, PacksAFolderThatTheReaderMounts) {
    TempFolder source;
    source.Write("Songs/Intro.json", "{\"title\":\"Intro\"}");
    source.Write("Songs/Audio/intro.ogg", PatternBytes(150000, 9));
    source.Write("PACKAGE_ID", "pack-42");
    TempFolder output;
    std::string archivePath = output.Path() + "/pack.psarc";
    std::string error;
    ASSERT_TRUE(PackFolder(source.Path(), archivePath, PsarcWriterOptions{}, &error)) << error;

    auto psarc = Mount(files_test::ReadFileBytes(archivePath));
    ASSERT_TRUE(psarc);
    EXPECT_EQ(files_test::ReadText(psarc, "songs\\intro.json"), "{\"title\":\"Intro\"}");
    EXPECT_EQ(ReadAll(OpenFileCounted(psarc, "Songs/Audio/intro.ogg")), PatternBytes(150000, 9));
    EXPECT_EQ(files_test::ReadText(psarc, "PACKAGE_ID"), "pack-42");
    EXPECT_FALSE(PackFolder(source.Path() + "/missing", archivePath, {}, &error));
}
