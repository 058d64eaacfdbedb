// Hostile input against the archive readers: valid fixtures from our own writers
// are damaged by a seeded mutator (flips, truncations, extreme numbers, copied
// and swapped table records), then mounted and read whole and at random places.
// The sanitizers turn any memory fault into a failure; the checks here hold
// the readers to their results: nothing beyond what was asked or what exists.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "FilesTestSupport.h"
#include "Foundation/tov/tests/Support/TestRandom.h"
#include "files/DecodeFileSystem.h"
#include "files/DeltaFileSystem.h"
#include "files/EncipheredFile.h"
#include "files/FileSystemMountTable.h"
#include "files/PathRules.h"
#include "files/PsarcFileSystem.h"
#include "files/SevenZipFileSystem.h"
#include "tools/psarc/PsarcWriter.h"

using files_test::Bytes;
using files_test::HaveSevenZipTool;
using files_test::MakeMemoryFile;
using files_test::PatternBytes;
using files_test::ReadAll;
using files_test::TempFolder;

namespace {

using ByteVector = std::vector<uint8_t>;

using Random = fv_test::XorshiftRandom;

// A number inside a fixture that a reader trusts.
struct Field {
    size_t offset;
    int width;
    bool bigEndian;
};

// Same-sized records of a table, for copying and swapping.
struct Table {
    size_t start;
    size_t recordSize;
    size_t count;
};

struct Fixture {
    ByteVector bytes;
    std::vector<Field> fields;
    std::vector<Table> tables;
    size_t headerEnd = 0;  // truncations below this are tried at every length
};

void PutNumber(ByteVector& bytes, const Field& field, uint64_t value) {
    for (int i = 0; i < field.width; ++i) {
        size_t at = field.bigEndian ? field.offset + size_t(field.width - 1 - i) : field.offset + i;
        if (at < bytes.size()) bytes[at] = uint8_t(value >> (8 * i));
    }
}

uint64_t ExtremeValue(Random& random, uint64_t fileSize) {
    const uint64_t values[] = {
        0,           1,          2,           0xFFFF,       0x10000,      0xFFFFFF, 0x7FFFFFFF,
        0x80000000,  0xFFFFFFFF, 0x100000000, 0xFFFFFFFFFF, fileSize - 1, fileSize, fileSize + 1,
        fileSize / 2};
    return values[random.Below(std::size(values))];
}

ByteVector Mutate(const Fixture& fixture, Random& random) {
    ByteVector bytes = fixture.bytes;
    const size_t size = bytes.size();
    switch (random.Below(6)) {
        case 0:  // scattered flips anywhere
            for (size_t n = 1 + random.Below(4); n != 0; --n)
                bytes[random.Below(size)] ^= uint8_t(1 + random.Below(255));
            break;
        case 1:  // flips where the tables are
            for (size_t n = 1 + random.Below(3); n != 0; --n)
                bytes[random.Below(std::min(size, fixture.headerEnd + 64))] ^=
                    uint8_t(1 + random.Below(255));
            break;
        case 2:
        case 3: {  // a trusted number set to an extreme
            const Field& field = fixture.fields[random.Below(fixture.fields.size())];
            PutNumber(bytes, field, ExtremeValue(random, size));
            break;
        }
        case 4: {  // a table record copied over or swapped with another
            if (fixture.tables.empty()) break;
            const Table& table = fixture.tables[random.Below(fixture.tables.size())];
            if (table.count < 2) break;
            size_t a = table.start + random.Below(table.count) * table.recordSize;
            size_t b = table.start + random.Below(table.count) * table.recordSize;
            if (random.Below(2) == 0) {
                std::copy_n(bytes.begin() + ptrdiff_t(a), table.recordSize,
                            bytes.begin() + ptrdiff_t(b));
            } else {
                std::swap_ranges(bytes.begin() + ptrdiff_t(a),
                                 bytes.begin() + ptrdiff_t(a + table.recordSize),
                                 bytes.begin() + ptrdiff_t(b));
            }
            break;
        }
        default:  // cut short somewhere
            bytes.resize(random.Below(size));
            break;
    }
    return bytes;
}

// Every truncation inside the header and tables, and around each other place
// where the fixture changes meaning.
std::vector<size_t> TruncationLengths(const Fixture& fixture, const std::vector<size_t>& marks) {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= std::min(fixture.headerEnd + 2, fixture.bytes.size() - 1); ++n)
        lengths.push_back(n);
    for (size_t mark : marks) {
        for (size_t n = mark > 1 ? mark - 1 : 0; n <= mark + 1; ++n)
            if (n < fixture.bytes.size()) lengths.push_back(n);
    }
    return lengths;
}

// Reads a file to its end in odd-sized pieces, then at random places. Each
// buffer is exactly the size asked for, so any overrun reaches the sanitizer.
// A reader may stop early (a refused block) but never gives more than was
// asked or than the file holds. The buffers are left uninitialised: zeroing
// up to 4 MiB per damaged archive cost more than the reads themselves.
void ReadHard(IFile* file, Random& random) {
    const uint32_t size = file->GetSize();
    constexpr uint64_t kReadCap = 4u << 20;  // a lying size must not make the test long
    uint64_t total = 0;
    for (int round = 0; total < kReadCap; ++round) {
        uint32_t ask = round % 3 == 0 ? 65536 + 7 : round % 3 == 1 ? 1000 : 4096;
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[ask]);
        uint32_t got = file->Read(buffer.get(), ask);
        ASSERT_LE(got, ask);
        if (got == 0) break;
        total += got;
        ASSERT_LE(total, size);
    }
    for (int i = 0; i < 6 && size != 0; ++i) {
        uint32_t at = uint32_t(random.Below(size));
        if (!file->Seek(at)) continue;
        uint32_t ask = uint32_t(1 + random.Below(70000));
        std::unique_ptr<uint8_t[]> buffer(new uint8_t[ask]);
        uint32_t got = file->Read(buffer.get(), ask);
        ASSERT_LE(got, ask);
        ASSERT_LE(uint64_t{at} + got, size);
    }
    file->Seek(0);
    uint8_t one = 0;
    file->Read(&one, 0);  // nothing asked, nothing touched
}

void ReadMembers(IFileSystem* fileSystem, const std::vector<std::string>& paths, Random& random) {
    for (const std::string& path : paths) {
        IFilePtr file = OpenFileCounted(fileSystem, path.c_str());
        if (!file) continue;
        ReadHard(file, random);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// ---- package archives ----

struct PsarcCase {
    const char* name;
    PsarcWriterOptions options;
};

const std::vector<std::pair<std::string, ByteVector>>& PsarcMembers() {
    static const std::vector<std::pair<std::string, ByteVector>> members = {
        {"Songs/Long.bin", PatternBytes(5000, 11)},
        {"Songs/Short.txt", Bytes("a short text member")},
        {"Empty.bin", {}},
        {"Art/Raw.dds", PatternBytes(1500, 12)},
    };
    return members;
}

std::vector<std::string> PsarcPaths() {
    std::vector<std::string> paths;
    for (const auto& member : PsarcMembers()) paths.push_back(member.first);
    paths.push_back("missing.bin");
    return paths;
}

Fixture MakePsarcFixture(const PsarcWriterOptions& options) {
    PsarcWriter writer(options);
    for (const auto& member : PsarcMembers()) writer.AddMember(member.first, member.second);
    Fixture fixture;
    fixture.bytes = writer.Build();
    const ByteVector& bytes = fixture.bytes;
    auto load = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    uint32_t tableLength = load(12);
    uint32_t entryCount = load(20);
    uint32_t blockSize = load(24);
    fixture.headerEnd = tableLength;
    for (size_t at = 12; at < kPsarcHeaderSize; at += 4) fixture.fields.push_back({at, 4, true});
    for (uint32_t i = 0; i < entryCount; ++i) {
        size_t entry = kPsarcHeaderSize + size_t{i} * kPsarcEntrySize;
        fixture.fields.push_back({entry + 16, 4, true});
        fixture.fields.push_back({entry + 20, 5, true});
        fixture.fields.push_back({entry + 25, 5, true});
    }
    const size_t blockTable = kPsarcHeaderSize + size_t{entryCount} * kPsarcEntrySize;
    const uint32_t width = PsarcBlockSizeWidth(blockSize);
    const size_t numbers = (tableLength - blockTable) / width;
    for (size_t n = 0; n < numbers; ++n)
        fixture.fields.push_back({blockTable + n * width, int(width), true});
    fixture.tables.push_back({kPsarcHeaderSize, kPsarcEntrySize, entryCount});
    fixture.tables.push_back({blockTable, width, numbers});
    return fixture;
}

// Creation refuses anything whose tables it cannot hold; a mounted archive
// is read through every member.
bool MountAndRead(const ByteVector& archive, Random& random) {
    CountedPtr<PsarcFileSystem> fileSystem(PsarcFileSystem::Create(MakeMemoryFile(archive), 0));
    if (!fileSystem) return false;
    ReadMembers(fileSystem, PsarcPaths(), random);
    return true;
}

// The damaged archive as a member of a sound one, so that it is read through
// a member file (which refuses to seek to its own end).
bool MountNestedAndRead(const ByteVector& inner, Random& random) {
    PsarcWriter outerWriter;
    outerWriter.AddMember("Inner.psarc", inner);
    CountedPtr<PsarcFileSystem> outer(
        PsarcFileSystem::Create(MakeMemoryFile(outerWriter.Build()), 0));
    if (!outer) return false;
    IFilePtr member = OpenFileCounted(outer, "Inner.psarc");
    if (!member) return false;
    CountedPtr<PsarcFileSystem> fileSystem(PsarcFileSystem::Create(member, 0));
    if (!fileSystem) return false;
    ReadMembers(fileSystem, PsarcPaths(), random);
    return true;
}

// Reads back every member of the sound archive byte for byte, so that damage
// seen before leaves no trace in shared state (the block pool).
void ExpectSoundArchiveReads(const Fixture& fixture) {
    CountedPtr<PsarcFileSystem> fileSystem(
        PsarcFileSystem::Create(MakeMemoryFile(fixture.bytes), 0));
    ASSERT_TRUE(fileSystem);
    for (const auto& member : PsarcMembers()) {
        IFilePtr file = OpenFileCounted(fileSystem, member.first.c_str());
        ASSERT_TRUE(file) << member.first;
        EXPECT_EQ(ReadAll(file), member.second) << member.first;
    }
}

// ---- patch deltas ----

void PutLittleEndian(ByteVector& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

// A patch delta from the shared builder, with its numbers and tables marked.
Fixture MakeDeltaFixture(const std::vector<files_test::PatchEntry>& entries) {
    files_test::PatchLayout layout;
    Fixture fixture;
    fixture.bytes = files_test::BuildPatchDelta(entries, &layout);
    for (size_t offset : layout.numbers) fixture.fields.push_back({offset, 4, false});
    fixture.headerEnd = layout.dataAt;
    fixture.tables.push_back({kDeltaHeaderSize, kDeltaEntrySize, entries.size()});
    fixture.tables.push_back({layout.recordsAt, kDeltaRecordSize, layout.recordCount});
    return fixture;
}

constexpr uint32_t kDeltaBlock = kDeltaBlockSize;

struct DeltaWorld {
    ByteVector baseLong = PatternBytes(2 * kDeltaBlock + 300, 21);
    ByteVector baseShort = PatternBytes(900, 22);
    CountedPtr<PsarcFileSystem> base;
    Fixture delta;
    std::vector<std::string> paths = {"Songs/Long.bin", "Songs/Short.bin", "Songs/Added.bin",
                                      "missing.bin"};

    DeltaWorld() {
        PsarcWriter writer;
        writer.AddMember("Songs/Long.bin", baseLong);
        writer.AddMember("Songs/Short.bin", baseShort);
        writer.AddMember("Songs/Added.bin", Bytes("x"));
        base =
            CountedPtr<PsarcFileSystem>(PsarcFileSystem::Create(MakeMemoryFile(writer.Build()), 0));
        delta = MakeDeltaFixture({
            {"songs/long.bin",
             uint32_t(baseLong.size()),
             {{0, PatternBytes(kDeltaBlock, 23), false},
              {2 * kDeltaBlock, PatternBytes(300, 24), true}}},
            {"songs/short.bin", 1200, {{0, PatternBytes(1200, 25), false}}},
            {"songs/added.bin", 40, {{0, ByteVector(40, 'q'), true}}},
        });
    }

    bool OpenAndRead(const ByteVector& deltaBytes, Random& random) const {
        CountedPtr<DeltaFileSystem> fileSystem(
            DeltaFileSystem::Create(MakeMemoryFile(deltaBytes), base, 1));
        if (!fileSystem) return false;
        ReadMembers(fileSystem, paths, random);
        return true;
    }
};

// ---- enciphered files ----

// Serves one file under one path, from a copy of its bytes.
class OneFileSystem : public IFileSystem {
public:
    OneFileSystem(std::string path, ByteVector bytes)
        : m_path(std::move(path)), m_bytes(std::move(bytes)) {}
    uint32_t GetPriority() override { return 0; }
    bool OpenFile(const char* path, IFile** out) override {
        if (path == nullptr || m_path != path) return false;
        *out = files_test::NewMemoryFile(m_bytes);
        return true;
    }
    bool QueryFile(const char* path) override { return path != nullptr && m_path == path; }

private:
    std::string m_path;
    ByteVector m_bytes;
};

std::string EncodedNameOrFail(const char* path) {
    char encoded[DecodeFileSystem::kMaxEncodedName + 1];
    EXPECT_TRUE(DecodeFileSystem::EncodeName(path, encoded, sizeof(encoded)));
    return encoded;
}

// ---- 7z ----

uint64_t LoadLittleEndian(const ByteVector& bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + size_t(i));
    return value;
}

void StoreCrc(ByteVector& bytes, size_t at, size_t from, size_t count) {
    uint32_t crc = uint32_t(crc32(0, bytes.data() + from, uInt(count)));
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(crc >> (8 * i));
}

// After damage, makes both checksums agree again when the layout still allows,
// so that the damage reaches the header parser instead of the checksum test.
void RepairSevenZipChecksums(ByteVector& bytes) {
    if (bytes.size() < 32) return;
    uint64_t nextOffset = LoadLittleEndian(bytes, 12, 8);
    uint64_t nextSize = LoadLittleEndian(bytes, 20, 8);
    if (nextOffset < bytes.size() && nextSize <= bytes.size() - 32 - nextOffset &&
        32 + nextOffset + nextSize <= bytes.size())
        StoreCrc(bytes, 28, size_t(32 + nextOffset), size_t(nextSize));
    StoreCrc(bytes, 8, 12, 20);
}

}  // namespace

TEST(HostileInput, DamagedPackageArchivesAreRefusedOrReadWithinBounds) {
    const PsarcCase cases[] = {
        {"whole members", {0, true, true, 6}},
        {"1 KiB blocks, 2-byte numbers", {1024, true, true, 6}},
        {"raw 1 KiB blocks", {1024, true, false, 6}},
        {"64 KiB blocks", {65536, false, true, 6}},
        {"3-byte numbers", {65537, true, true, 6}},
        {"4-byte numbers", {16777217, true, true, 6}},
    };
    Random random(0x5EED0001);
    for (const PsarcCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Fixture fixture = MakePsarcFixture(testCase.options);
        ASSERT_FALSE(fixture.bytes.empty());
        ASSERT_TRUE(MountAndRead(fixture.bytes, random));

        // A cut inside the tables can never mount; past them it may not either.
        for (size_t length : TruncationLengths(fixture, {})) {
            ByteVector cut(fixture.bytes.begin(), fixture.bytes.begin() + ptrdiff_t(length));
            bool mounted = MountAndRead(cut, random);
            if (length < fixture.headerEnd) {
                EXPECT_FALSE(mounted) << length;
            }
        }
        // Each block size but the largest (whose buffers are 16 MiB) gets many.
        const int rounds = testCase.options.blockSize > (1u << 20) ? 30 : 1000;
        for (int i = 0; i < rounds; ++i) {
            ByteVector damaged = Mutate(fixture, random);
            if (i % 8 == 0) {
                MountNestedAndRead(damaged, random);
            } else {
                MountAndRead(damaged, random);
            }
            ASSERT_FALSE(HasFatalFailure()) << "mutation " << i;
        }
        ExpectSoundArchiveReads(fixture);
    }
}

// Members stored whole are raw bytes of the file: a length or offset that
// leaves the file would make a member claim bytes it lacks, and readers size
// their buffers by what a member claims.
TEST(HostileInput, StoredMembersThatLeaveTheFileAreRefused) {
    PsarcWriterOptions whole;
    whole.blockSize = 0;
    const Fixture stored = MakePsarcFixture(whole);
    auto entryField = [](uint32_t entry, size_t field, int width) {
        return Field{kPsarcHeaderSize + entry * kPsarcEntrySize + field, width, true};
    };
    struct Case {
        const char* name;
        Field field;
        uint64_t value;
    };
    const Case cases[] = {
        {"member claiming 4 GiB", entryField(1, 20, 5), 0xFFFFFFFF},
        {"member one byte longer than the file", entryField(1, 20, 5), stored.bytes.size() + 1},
        {"member past the end", entryField(1, 25, 5), 0xFFFFFFF0},
        {"manifest claiming 4 GiB", entryField(0, 20, 5), 0xFFFFFFFF},
    };
    Random random(7);
    for (const Case& testCase : cases) {
        ByteVector bytes = stored.bytes;
        PutNumber(bytes, testCase.field, testCase.value);
        EXPECT_FALSE(MountAndRead(bytes, random)) << testCase.name;
    }
    // A stored member that ends exactly at the end of the file is sound.
    uint64_t furthestEnd = 0;
    const uint32_t entryCount = uint32_t(stored.bytes[23]);
    for (uint32_t i = 0; i < entryCount; ++i) {
        uint64_t length = 0;
        for (int b = 0; b < 5; ++b)
            length = length << 8 | stored.bytes[entryField(i, 20, 5).offset + b];
        uint64_t offset = 0;
        for (int b = 0; b < 5; ++b)
            offset = offset << 8 | stored.bytes[entryField(i, 25, 5).offset + b];
        furthestEnd = std::max(furthestEnd, offset + length);
    }
    ASSERT_EQ(furthestEnd, stored.bytes.size());
    EXPECT_TRUE(MountAndRead(stored.bytes, random));
}

// Tiny blocks make a member's block-size table long; reading it piece by piece
// must not walk that table from the member's start for every piece.
TEST(HostileInput, AMemberOfManyTinyBlocksReadsByteByByteInLinearTime) {
    PsarcWriterOptions options;
    options.blockSize = 1;
    options.compress = false;
    PsarcWriter writer(options);
    const ByteVector data = PatternBytes(150000, 51);
    writer.AddMember("Tiny.bin", data);
    CountedPtr<PsarcFileSystem> fileSystem(
        PsarcFileSystem::Create(MakeMemoryFile(writer.Build()), 0));
    ASSERT_TRUE(fileSystem);
    IFilePtr file = OpenFileCounted(fileSystem, "Tiny.bin");
    ASSERT_TRUE(file);
    ByteVector read;
    uint8_t byte = 0;
    while (file->Read(&byte, 1) == 1) read.push_back(byte);
    EXPECT_EQ(read, data);
    // Back to an earlier place, then on again.
    ASSERT_TRUE(file->Seek(10));
    ByteVector some(20);
    ASSERT_EQ(file->Read(some.data(), 20), 20u);
    EXPECT_EQ(some, ByteVector(data.begin() + 10, data.begin() + 30));
}

TEST(HostileInput, DamagedPatchDeltasAreRefusedOrReadWithinBounds) {
    const DeltaWorld world;
    ASSERT_TRUE(world.base);
    Random random(0x5EED0002);
    ASSERT_TRUE(world.OpenAndRead(world.delta.bytes, random));
    for (size_t length : TruncationLengths(world.delta, {world.delta.bytes.size() - 1})) {
        ByteVector cut(world.delta.bytes.begin(), world.delta.bytes.begin() + ptrdiff_t(length));
        bool opened = world.OpenAndRead(cut, random);
        // The header and every entry's records are read at creation.
        if (length < world.delta.headerEnd) {
            EXPECT_FALSE(opened) << length;
        }
    }
    for (int i = 0; i < 1500; ++i) {
        world.OpenAndRead(Mutate(world.delta, random), random);
        ASSERT_FALSE(HasFatalFailure()) << "mutation " << i;
    }
}

// Many entries pointing at one run of records would make creation read and
// keep entries x records of them: quadratic in the file's size.
TEST(HostileInput, DeltaEntriesSharingOneRunOfRecordsAreRefused) {
    const DeltaWorld world;
    ASSERT_TRUE(world.base);
    constexpr uint32_t kEntries = 2000;
    constexpr uint32_t kRecords = 4000;
    const uint32_t recordsAt = kDeltaHeaderSize + kEntries * kDeltaEntrySize;
    ByteVector delta;
    PutLittleEndian(delta, kDeltaMagic0);
    PutLittleEndian(delta, kDeltaMagic1);
    PutLittleEndian(delta, kDeltaVersion);
    PutLittleEndian(delta, kEntries);
    for (uint32_t i = 0; i < kEntries; ++i) {
        FileNameDigest digest = ArchivePathDigest(("m" + std::to_string(i)).c_str(), true);
        delta.insert(delta.end(), digest.bytes, digest.bytes + 16);
        PutLittleEndian(delta, 100);
        PutLittleEndian(delta, kRecords);
        PutLittleEndian(delta, recordsAt);
    }
    for (uint32_t r = 0; r < kRecords; ++r) {
        PutLittleEndian(delta, r * kDeltaBlock);
        PutLittleEndian(delta, 0);
        PutLittleEndian(delta, 0);
    }
    EXPECT_FALSE(
        CountedPtr<DeltaFileSystem>(DeltaFileSystem::Create(MakeMemoryFile(delta), world.base, 1)));

    // Each entry with its own run, the same records are sound.
    const uint32_t soundEntries = 3;
    ByteVector sound;
    PutLittleEndian(sound, kDeltaMagic0);
    PutLittleEndian(sound, kDeltaMagic1);
    PutLittleEndian(sound, kDeltaVersion);
    PutLittleEndian(sound, soundEntries);
    const uint32_t soundRecordsAt = kDeltaHeaderSize + soundEntries * kDeltaEntrySize;
    for (uint32_t i = 0; i < soundEntries; ++i) {
        FileNameDigest digest = ArchivePathDigest(("m" + std::to_string(i)).c_str(), true);
        sound.insert(sound.end(), digest.bytes, digest.bytes + 16);
        PutLittleEndian(sound, 100);
        PutLittleEndian(sound, 2);
        PutLittleEndian(sound, soundRecordsAt + i * 2 * kDeltaRecordSize);
    }
    for (uint32_t r = 0; r < soundEntries * 2; ++r) {
        PutLittleEndian(sound, (r % 2) * kDeltaBlock);
        PutLittleEndian(sound, 0);
        PutLittleEndian(sound, 0);
    }
    EXPECT_TRUE(
        CountedPtr<DeltaFileSystem>(DeltaFileSystem::Create(MakeMemoryFile(sound), world.base, 1)));
}

TEST(HostileInput, DamagedEncipheredFilesAreRefusedOrServedWithinBounds) {
    const char* kPath = "Data\\Song.xml";
    const ByteVector plain = PatternBytes(150, 31);
    uint8_t key[Aes256::kKeySize];
    GetDefaultFileKey(key);
    uint32_t size = 0;
    uint8_t* enciphered = EncipherFileData(plain.data(), uint32_t(plain.size()), key, &size);
    ASSERT_NE(enciphered, nullptr);
    Fixture fixture;
    fixture.bytes.assign(enciphered, enciphered + size);
    tov::Free(enciphered);
    fixture.fields.push_back({size - 4, 4, false});
    fixture.headerEnd = size;
    fixture.tables.push_back({0, Aes256::kBlockSize, (size - 4) / Aes256::kBlockSize});

    const std::string encoded = EncodedNameOrFail(kPath);
    Random random(0x5EED0003);
    auto openAndRead = [&](const ByteVector& bytes) {
        CountedPtr<DecodeFileSystem> decode(
            DecodeFileSystem::Create(new OneFileSystem(encoded, bytes)));
        IFilePtr file = OpenFileCounted(decode, kPath);
        if (!file) return false;
        EXPECT_LE(file->GetSize(), bytes.size() - 4);
        ReadHard(file, random);
        return true;
    };
    ASSERT_TRUE(openAndRead(fixture.bytes));
    // Every cut: only whole blocks and a length that fits them can open.
    for (size_t length = 0; length <= fixture.bytes.size(); ++length) {
        ByteVector cut(fixture.bytes.begin(), fixture.bytes.begin() + ptrdiff_t(length));
        bool wellFormed = length >= 4 && (length - 4) % Aes256::kBlockSize == 0;
        if (!wellFormed) {
            EXPECT_FALSE(openAndRead(cut)) << length;
        }
    }
    for (int i = 0; i < 400; ++i) {
        ByteVector damaged = Mutate(fixture, random);
        bool opened = openAndRead(damaged);
        if (damaged.size() >= 4 &&
            LoadLittleEndian(damaged, damaged.size() - 4, 4) > damaged.size() - 4) {
            EXPECT_FALSE(opened) << i;
        }
        ASSERT_FALSE(HasFatalFailure()) << "mutation " << i;
    }
}

// A file whose size is a lie: it claims nearly 4 GiB and holds a few bytes.
class LyingFile : public IFile {
public:
    explicit LyingFile(uint32_t* largestRead) : m_largestRead(largestRead) {}
    uint32_t Read(void* destination, uint32_t count) override {
        *m_largestRead = std::max(*m_largestRead, count);
        uint32_t step = std::min<uint32_t>(count, uint32_t(sizeof(m_bytes)) - m_position);
        std::memset(destination, 0x5A, step);
        m_position += step;
        return step;
    }
    uint32_t GetSize() override { return 0xFFFFFFF4; }
    uint32_t Tell() override { return m_position; }
    bool Seek(uint32_t position) override {
        if (position > sizeof(m_bytes)) return false;
        m_position = position;
        return true;
    }
    uint64_t GetModificationTime() override { return 0; }
    bool IsOpen() override { return true; }
    void Close() override {}
    bool Write(const void*, uint32_t) override { return false; }

private:
    uint8_t m_bytes[36] = {};
    uint32_t m_position = 0;
    uint32_t* m_largestRead;
};

class LyingFileSystem : public IFileSystem {
public:
    LyingFileSystem(std::string path, uint32_t* largestRead)
        : m_path(std::move(path)), m_largestRead(largestRead) {}
    uint32_t GetPriority() override { return 0; }
    bool OpenFile(const char* path, IFile** out) override {
        if (path == nullptr || m_path != path) return false;
        *out = new LyingFile(m_largestRead);
        return true;
    }
    bool QueryFile(const char* path) override { return path != nullptr && m_path == path; }

private:
    std::string m_path;
    uint32_t* m_largestRead;
};

// The memory taken for a copy follows the bytes that really arrive, not the
// size the inner file claims.
TEST(HostileInput, AnEncipheredCopyClaimingNearly4GiBIsRefusedWithoutTakingIt) {
    const char* kPath = "Data\\Huge.bin";
    uint32_t largestRead = 0;
    CountedPtr<DecodeFileSystem> decode(
        DecodeFileSystem::Create(new LyingFileSystem(EncodedNameOrFail(kPath), &largestRead)));
    EXPECT_FALSE(OpenFileCounted(decode, kPath));
    EXPECT_GT(largestRead, 0u);
    EXPECT_LE(largestRead, 1u << 20);
}

TEST(HostileInput, DamagedSevenZipArchivesAreRefusedOrReadWithinBounds) {
    if (!HaveSevenZipTool()) GTEST_SKIP() << "7zz is not installed";
    TempFolder folder;
    folder.Write("src/Songs/Long.bin", PatternBytes(3000, 41));
    folder.Write("src/Short.txt", Bytes("a short text member"));
    folder.Write("src/Art/Raw.dds", PatternBytes(1200, 42));
    const std::vector<std::string> paths = {"Songs/Long.bin", "Short.txt", "Art/Raw.dds", "Art"};
    Random random(0x5EED0004);
    const char* layouts[] = {"-mx=1 -ms=on", "-mx=1 -ms=off -mf=BCJ"};
    for (const char* switches : layouts) {
        SCOPED_TRACE(switches);
        std::string command = "cd '" + folder.Path() + "/src' && rm -f ../a.7z && 7zz a -t7z " +
                              "-bso0 -bsp0 " + switches + " ../a.7z Songs Short.txt Art";
        ASSERT_EQ(std::system(command.c_str()), 0);
        Fixture fixture;
        fixture.bytes = files_test::ReadFileBytes(folder.Path() + "/a.7z");
        ASSERT_GT(fixture.bytes.size(), 32u);
        for (size_t at = 12; at < 32; at += 8) fixture.fields.push_back({at, 8, false});
        const size_t headerAt = size_t(32 + LoadLittleEndian(fixture.bytes, 12, 8));
        fixture.headerEnd = 32;
        for (size_t at = headerAt; at + 4 <= fixture.bytes.size(); at += 3)
            fixture.fields.push_back({at, 1 + int(at % 4), false});

        auto mountAndRead = [&](const ByteVector& bytes) {
            CountedPtr<SevenZipFileSystem> fileSystem(
                SevenZipFileSystem::Create(MakeMemoryFile(bytes), 0));
            if (!fileSystem) return false;
            ReadMembers(fileSystem, paths, random);
            return true;
        };
        ASSERT_TRUE(mountAndRead(fixture.bytes));
        for (size_t length : TruncationLengths(fixture, {headerAt, fixture.bytes.size() - 1})) {
            EXPECT_FALSE(mountAndRead(
                ByteVector(fixture.bytes.begin(), fixture.bytes.begin() + ptrdiff_t(length))))
                << length;
        }
        for (int i = 0; i < 250; ++i) {
            ByteVector damaged = Mutate(fixture, random);
            if (i % 2 == 0) RepairSevenZipChecksums(damaged);
            mountAndRead(damaged);
            ASSERT_FALSE(HasFatalFailure()) << "mutation " << i;
        }
    }
}
