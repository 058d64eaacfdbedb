// Patch deltas over package archives, read through a priority-10,000 overlay:
// patched, unpatched, lengthened and added members, and refused deltas.
#include <gtest/gtest.h>

#include <functional>

#include "FilesTestSupport.h"
#include "files/DeltaFileSystem.h"
#include "files/FileSystemMountTable.h"
#include "files/PathRules.h"
#include "files/PsarcFileSystem.h"
#include "tools/psarc/PsarcWriter.h"

using files_test::BuildPatchDelta;
using files_test::Deflate;
using files_test::MakeMemoryFile;
using files_test::PatternBytes;
using files_test::ReadAll;

namespace {

using ByteVector = std::vector<uint8_t>;

// Overwrites four bytes in place, lowest byte first: value 2 at offset 8 becomes 02 00 00 00. at()
// throws when the field lies outside the delta, so a wrong offset cannot write past the buffer.
void SetLittleEndian(ByteVector& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = uint8_t(value >> (8 * i));
}

ByteVector Slice(const ByteVector& bytes, size_t offset, size_t count) {
    return ByteVector(bytes.begin() + ptrdiff_t(offset), bytes.begin() + ptrdiff_t(offset + count));
}

constexpr uint32_t kBlock = kDeltaBlockSize;

// The base package, its patch and the expected patched contents.
struct PatchFixture {
    // Three full blocks and a 500-byte tail make block 3 a short last block. The seeds differ
    // between the arrays, so bytes served from the wrong source show up in a comparison.
    ByteVector baseA = PatternBytes(3 * kBlock + 500, 1);
    ByteVector baseB = PatternBytes(1000, 2);
    ByteVector baseC = PatternBytes(70000, 3);
    ByteVector blockA1 = PatternBytes(kBlock, 4);
    ByteVector blockA3 = PatternBytes(500, 5);
    ByteVector blockC2 = PatternBytes(5000, 6);
    ByteVector added = PatternBytes(5000, 7);

    // The result keeps the base length: blockA3 starts at 3 * kBlock and its 500 bytes end exactly
    // at the end of A. A longer replacement would make std::copy write past the vector.
    ByteVector PatchedA() const {
        ByteVector a = baseA;
        std::copy(blockA1.begin(), blockA1.end(), a.begin() + kBlock);
        std::copy(blockA3.begin(), blockA3.end(), a.begin() + 3 * kBlock);
        return a;
    }
    ByteVector Base() const {
        PsarcWriter writer;
        writer.AddMember("Songs/A.bin", baseA);
        writer.AddMember("Songs/B.bin", baseB);
        writer.AddMember("Songs/C.bin", baseC);
        return writer.Build();
    }
    ByteVector New() const {
        PsarcWriter writer;
        writer.AddMember("Songs/Added.bin", added);
        return writer.Build();
    }
    // A keeps its length and has one deflated and one raw block, C grows, and the last entry names
    // a member the base does not have. B has no entry, so it must come from the base.
    ByteVector Delta() const {
        return BuildPatchDelta({
            {"songs/a.bin",
             uint32_t(baseA.size()),
             {{kBlock, blockA1, false}, {3 * kBlock, blockA3, true}}},
            {"songs/c.bin", 2 * kBlock + 5000, {{2 * kBlock, blockC2, false}}},
            {"songs/only-in-delta.bin", 10, {{0, ByteVector(10, 'z'), true}}},
        });
    }
};

// The patch overlay: delta and added members at 10,000 over the base below it.
CountedPtr<FileSystemMountTable> MakeOverlay(const PatchFixture& fixture, const ByteVector& delta,
                                             CountedPtr<DeltaFileSystem>* deltaOut = nullptr) {
    CountedPtr<PsarcFileSystem> base(
        PsarcFileSystem::Create(MakeMemoryFile(fixture.Base(), 99), 100));
    CountedPtr<PsarcFileSystem> added(
        PsarcFileSystem::Create(MakeMemoryFile(fixture.New()), 10000));
    CountedPtr<DeltaFileSystem> deltaFs(
        DeltaFileSystem::Create(MakeMemoryFile(delta), base, 10000));
    CountedPtr<FileSystemMountTable> overlay(FileSystemMountTable::Create(10000));
    if (!base || !added || !deltaFs) return {};
    // The delta and the added package share priority 10,000, but no fixture path is in both, so no
    // test hangs on how a tie is settled. A.bin and C.bin are also in the base at 100, and there
    // the delta has to win.
    overlay->Mount("", deltaFs);
    overlay->Mount("", added);
    overlay->Mount("", base);
    if (deltaOut != nullptr) *deltaOut = deltaFs;
    return overlay;
}

}  // namespace

TEST(PatchDelta, OverlayServesPatchedUnpatchedLengthenedAndAddedMembers) {
    PatchFixture fixture;
    auto overlay = MakeOverlay(fixture, fixture.Delta());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->GetPriority(), 10000u);

    IFilePtr a = OpenFileCounted(overlay, "Songs\\A.bin");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetModificationTime(), 99u);  // the base file's
    EXPECT_EQ(ReadAll(a), fixture.PatchedA());
    // One call across a boundary: 10 base bytes, then 90 patched ones.
    ASSERT_TRUE(a->Seek(kBlock - 10));
    ByteVector bytes(100);
    EXPECT_EQ(a->Read(bytes.data(), 100), 100u);
    EXPECT_EQ(bytes, Slice(fixture.PatchedA(), kBlock - 10, 100));
    // The end itself is not a valid position: with 197,108 bytes, seeking to 197,108 fails and
    // 197,107 works.
    EXPECT_FALSE(a->Seek(uint32_t(fixture.baseA.size())));
    EXPECT_TRUE(a->Seek(uint32_t(fixture.baseA.size()) - 1));

    EXPECT_EQ(ReadAll(OpenFileCounted(overlay, "Songs/B.bin")), fixture.baseB);
    EXPECT_EQ(ReadAll(OpenFileCounted(overlay, "songs/added.bin")), fixture.added);
    EXPECT_FALSE(OpenFileCounted(overlay, "Songs/only-in-delta.bin"));

    // Lengthened: the base covers its own bytes, records cover the new end,
    // and the gap between them cannot be read.
    IFilePtr c = OpenFileCounted(overlay, "songs/c.bin");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetSize(), 2 * kBlock + 5000);
    ByteVector whole(2 * kBlock + 5000);
    // Asks for all 136,072 bytes but gets 70,000, because the read stops where the base ends
    // although a record exists further on.
    EXPECT_EQ(c->Read(whole.data(), uint32_t(whole.size())), 70000u);
    EXPECT_EQ(Slice(whole, 0, 70000), fixture.baseC);
    ASSERT_TRUE(c->Seek(2 * kBlock));
    ByteVector tail(5000);
    EXPECT_EQ(c->Read(tail.data(), uint32_t(tail.size())), tail.size());
    EXPECT_EQ(tail, fixture.blockC2);
    // 80,000 lies between the base's end at 70,000 and the record at 131,072. It is inside the
    // reported size, so the seek succeeds while the read gives nothing.
    ASSERT_TRUE(c->Seek(80000));
    EXPECT_EQ(c->Read(tail.data(), 10), 0u);
}

// Both members have a deflated block, read in turn through two open files. Bytes decoded for one
// must not be served to the other, so each round checks both, at 0, 1000 and 2000 bytes into the
// block.
TEST(PatchDelta, AlternatingBetweenPatchedMembersReloadsTheSharedBlock) {
    PatchFixture fixture;
    CountedPtr<DeltaFileSystem> delta;
    auto overlay = MakeOverlay(fixture, fixture.Delta(), &delta);
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(delta->QueryFile("SONGS/A.BIN"));
    EXPECT_FALSE(delta->QueryFile("Songs/B.bin"));  // the base is not asked
    IFilePtr a = OpenFileCounted(delta, "Songs/A.bin");
    IFilePtr c = OpenFileCounted(delta, "Songs/C.bin");
    ByteVector bytes(64);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(a->Seek(kBlock + 1000 * round));
        EXPECT_EQ(a->Read(bytes.data(), 64), 64u);
        EXPECT_EQ(bytes, Slice(fixture.blockA1, 1000 * round, 64));
        ASSERT_TRUE(c->Seek(2 * kBlock + 1000 * round));
        EXPECT_EQ(c->Read(bytes.data(), 64), 64u);
        EXPECT_EQ(bytes, Slice(fixture.blockC2, 1000 * round, 64));
    }
}

TEST(PatchDelta, RecordsSharingDataAndLengthButNotStorageServeTheirOwnBytes) {
    // A's raw last block starts with exactly the zlib stream of C's block, so
    // C's record can point at A's data: same data offset, same block end, one
    // read raw and one inflated.
    PatchFixture fixture;
    ByteVector inflated(500, 0);
    for (size_t i = 0; i < inflated.size(); ++i) inflated[i] = uint8_t("patched "[i % 8]);
    ByteVector raw = Deflate(inflated);
    ASSERT_LT(raw.size(), inflated.size());
    // Pads the zlib stream to 500 bytes, the length of A's last block. A stream longer than that
    // would be cut here, hence the check above.
    raw.resize(inflated.size(), 0xEE);
    ByteVector delta = BuildPatchDelta({
        {"songs/a.bin", uint32_t(fixture.baseA.size()), {{3 * kBlock, raw, true}}},
        {"songs/c.bin", 2 * kBlock + 500, {{2 * kBlock, inflated, false}}},
    });
    const size_t recordsAt = kDeltaHeaderSize + 2 * kDeltaEntrySize;
    // Copies the data offset, the third u32 of a record, from A's record to C's. C keeps its own
    // stored length, so it inflates just the stream at the front of A's padded block.
    std::copy_n(delta.begin() + ptrdiff_t(recordsAt + 8), 4,
                delta.begin() + ptrdiff_t(recordsAt + kDeltaRecordSize + 8));

    // If held bytes were told apart by offset and length alone, the second reader would get the
    // first one's form: C the raw bytes, or A the inflated ones. Both orders run, each on a new
    // overlay.
    for (bool rawFirst : {true, false}) {
        SCOPED_TRACE(rawFirst ? "raw block read first" : "deflated block read first");
        auto overlay = MakeOverlay(fixture, delta);
        ASSERT_TRUE(overlay);
        IFilePtr a = OpenFileCounted(overlay, "Songs/A.bin");
        IFilePtr c = OpenFileCounted(overlay, "Songs/C.bin");
        ASSERT_TRUE(a && c);
        for (int round = 0; round < 2; ++round) {
            ByteVector fromA(500), fromC(500);
            ASSERT_TRUE(a->Seek(3 * kBlock) && c->Seek(2 * kBlock));
            if (rawFirst) {
                EXPECT_EQ(a->Read(fromA.data(), 500), 500u);
                EXPECT_EQ(c->Read(fromC.data(), 500), 500u);
            } else {
                EXPECT_EQ(c->Read(fromC.data(), 500), 500u);
                EXPECT_EQ(a->Read(fromA.data(), 500), 500u);
            }
            EXPECT_EQ(fromA, raw);
            EXPECT_EQ(fromC, inflated);
        }
    }
}

TEST(PatchDelta, DeltasTheBuffersCannotHoldOrThatAreCutShortAreRefused) {
    PatchFixture fixture;
    const ByteVector good = fixture.Delta();
    const size_t firstRecord = kDeltaHeaderSize + 3 * kDeltaEntrySize;
    struct Case {
        const char* what;
        std::function<void(ByteVector&)> corrupt;
    };
    // Offsets follow the builder's layout: version at 8, entry count at 12, and in an entry the
    // records offset at 24, after 16 digest bytes and two u32s. In a record the stored length is
    // at 4. An offset of size - 5 leaves 5 bytes, less than one 12-byte record.
    const Case cases[] = {
        {"wrong magic", [](ByteVector& d) { d[0] ^= 1; }},
        {"wrong version", [](ByteVector& d) { SetLittleEndian(d, 8, 2); }},
        {"short header", [](ByteVector& d) { d.resize(12); }},
        {"entries beyond the file", [](ByteVector& d) { SetLittleEndian(d, 12, 100000); }},
        {"records beyond the file",
         [](ByteVector& d) { SetLittleEndian(d, kDeltaHeaderSize + 24, uint32_t(d.size()) + 1); }},
        {"records cut short",
         [](ByteVector& d) { SetLittleEndian(d, kDeltaHeaderSize + 24, uint32_t(d.size()) - 5); }},
        {"a stored length above 64 KiB",
         [&](ByteVector& d) { SetLittleEndian(d, firstRecord + 4, kBlock + 1); }},
        {"a block start off the 64 KiB grid",
         [&](ByteVector& d) { SetLittleEndian(d, firstRecord, kBlock + 1); }},
    };
    CountedPtr<PsarcFileSystem> base(PsarcFileSystem::Create(MakeMemoryFile(fixture.Base()), 100));
    // The undamaged delta must open first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(
        CountedPtr<DeltaFileSystem>(DeltaFileSystem::Create(MakeMemoryFile(good), base, 1)));
    for (const Case& test : cases) {
        ByteVector bad = good;
        test.corrupt(bad);
        EXPECT_FALSE(
            CountedPtr<DeltaFileSystem>(DeltaFileSystem::Create(MakeMemoryFile(bad), base, 1)))
            << test.what;
    }
}

TEST(PatchDelta, ABlockThatDoesNotInflateToItsPlaceEndsTheRead) {
    PatchFixture fixture;
    struct Case {
        const char* what;
        ByteVector patchedBlock;  // stored compressed in place of A's second block
        bool corruptStream;
    };
    // The first block is a valid stream that yields 100 bytes where 65,536 are due; the second has
    // the right length, but its stream is broken further down.
    const Case cases[] = {
        {"inflates short", PatternBytes(100, 8), false},
        {"damaged stream", PatternBytes(kBlock, 8), true},
    };
    for (const Case& test : cases) {
        ByteVector delta = BuildPatchDelta({{"songs/a.bin",
                                        uint32_t(fixture.baseA.size()),
                                        {{kBlock, test.patchedBlock, false}}}});
        if (test.corruptStream) {
            // The delta has one block, so its stream ends the file. The flips hit compressed data
            // from 40 to 21 bytes before the end and spare the last 20, which include zlib's
            // checksum.
            for (size_t i = delta.size() - 40; i < delta.size() - 20; ++i) delta[i] ^= 0x33;
        }
        auto overlay = MakeOverlay(fixture, delta);
        ASSERT_TRUE(overlay) << test.what;
        IFilePtr a = OpenFileCounted(overlay, "Songs/A.bin");
        ByteVector bytes(fixture.baseA.size());
        // Block 0 comes from the base, then the read ends at 65,536 instead of falling back to the
        // base's own block 1 or skipping to the blocks after it.
        EXPECT_EQ(a->Read(bytes.data(), uint32_t(bytes.size())), kBlock) << test.what;
        EXPECT_EQ(Slice(bytes, 0, kBlock), Slice(fixture.baseA, 0, kBlock)) << test.what;
        EXPECT_EQ(ReadAll(OpenFileCounted(overlay, "Songs/B.bin")), fixture.baseB) << test.what;
    }
}
