// Pixel formats, pixel data and palettes: channel positions, the mask and
// old-file forms, level layout and the scene-graph records.
#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "engine/main/image/KyPixelData.h"
#include "engine/main/tests/KyTestSupport.h"
#include "tools/kyf/KyfBytes.h"

namespace {

using F = KyPixelFormat;

TEST(PixelFormat, BigEndianPositionsMoveToTheOtherByte) {
    // In the little-endian format blue fills bits 0-4 and red bits 11-15. Swapping the two bytes
    // moves blue up by 8, to bit 8, and red down by 8, to bit 3, which gives red the mask 0xF8.
    // Green spans both bytes, so its mask is read from the little-endian format only.
    EXPECT_EQ(F::FMT_B5G6R5_BE.GetShift(F::ROLE_BLUE), 8u);
    EXPECT_EQ(F::FMT_B5G6R5_BE.GetShift(F::ROLE_RED), 3u);
    EXPECT_EQ(F::FMT_B5G6R5_BE.GetMask(F::ROLE_RED), 0xF8u);
    EXPECT_EQ(F::FMT_B5G6R5.GetShift(F::ROLE_RED), 11u);
    EXPECT_EQ(F::FMT_B5G6R5.GetMask(F::ROLE_GREEN), 0x07E0u);
    // One channel fills all 32 bits, so there is no other position for it to move to.
    EXPECT_EQ(F::FMT_R32F_BE.GetShift(F::ROLE_RED), 0u);
    EXPECT_EQ(F::FMT_A8R8G8B8.GetMask(F::ROLE_BLUE), 0xFF000000u);
    // A role the format does not have gives an empty mask.
    EXPECT_EQ(F::FMT_A8R8G8B8.GetMask(F::ROLE_LUMINANCE), 0u);
}

TEST(PixelFormat, EqualityIgnoresAnyHintSRGBAndExtraData) {
    F hinted = F::FMT_R8G8B8A8;
    hinted.m_rendererHint = 21;
    hinted.m_sRGB = true;
    hinted.m_extraData = 7;
    // The hint counts only when both formats have one. Equality is therefore not transitive: two
    // formats with hints 21 and 22 each equal the plain format but not each other.
    EXPECT_EQ(hinted, F::FMT_R8G8B8A8);
    F other = hinted;
    other.m_rendererHint = 22;
    EXPECT_NE(hinted, other);
    // sRGB, which plain equality skips, is compared when its bit is in the mask. The next check
    // goes the other way and drops byte order, which plain equality does compare.
    EXPECT_FALSE(hinted.MatchesMasked(F::FMT_R8G8B8A8, F::kMatchSRGB));
    EXPECT_TRUE(F::FMT_R8G8B8A8.MatchesMasked(F::FMT_R8G8B8A8_BE, F::kMatchAll & ~F::kMatchEndian));
    EXPECT_NE(F::FMT_R8G8B8A8, F::FMT_R8G8B8A8_BE);
}

TEST(PixelFormat, MasksOrderEveryChannelLowestFirst) {
    // The masks are given as red, green, blue, alpha, but channels are stored from the lowest bits
    // up. Blue has the lowest mask here, so the result is B8G8R8A8.
    const F bgra = F::CreateFromMasks(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    EXPECT_EQ(bgra, F::FMT_B8G8R8A8);
    const F argb = F::CreateFromMasks(32, 0xFF00, 0xFF0000, 0xFF000000, 0xFF);
    EXPECT_EQ(argb, F::FMT_A8R8G8B8);
    // A zero alpha mask leaves that channel out, and the kind becomes RGB instead of RGBA.
    const F rgb565 = F::CreateFromMasks(16, 0xF800, 0x07E0, 0x001F, 0);
    EXPECT_EQ(rgb565, F::FMT_B5G6R5);
    EXPECT_EQ(rgb565.m_kind, F::KIND_RGB);
}

TEST(PixelFormat, OldDescriptionsMapToStandardFormats) {
    struct Row {
        uint32_t kind, bits, r, g, b, a;
        const F* expected;
    } rows[] = {
        {1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, &F::FMT_R8G8B8A8},
        {1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, &F::FMT_B8G8R8A8},
        {0, 16, 0xF800, 0x07E0, 0x001F, 0, &F::FMT_B5G6R5},
        {0, 24, 0xFF0000, 0xFF00, 0xFF, 0, &F::FMT_B8G8R8},
        {1, 16, 0x7C00, 0x03E0, 0x001F, 0x8000, &F::FMT_B5G5R5A1},
        {3, 8, 0, 0, 0, 0, &F::FMT_P8A},
        {5, 0, 0, 0, 0, 0, &F::FMT_DXT3},
        {9, 32, 0, 0, 0, 0, &F::FMT_U8V8L8X8},
    };
    // Rows of kinds 0 and 1 are told apart by bits and masks. The others have zero masks and get
    // their format without them, even kind 5 with 0 bits.
    for (const Row& row : rows) {
        SCOPED_TRACE(F::GetStandardName(*row.expected));
        EXPECT_EQ(F::CreateFromOldFormat(row.kind, row.bits, row.r, row.g, row.b, row.a), *row.expected);
    }
    // Kind 0 with 32 bits has no standard format. The result keeps the bit count, but its channels
    // are those of a default format, not ones built from the masks.
    const F unknown = F::CreateFromOldFormat(0, 32, 0xFF, 0xFF00, 0xFF0000, 0);
    EXPECT_EQ(unknown.m_kind, F::KIND_UNKNOWN);
    EXPECT_EQ(unknown.m_bitsPerPixel, 32);
    EXPECT_EQ(unknown.GetChannel(0), F().GetChannel(0));
}

TEST(PixelFormat, ConvertingAnOldDescriptionKeepsTheChannelsOfAnUnknownOne) {
    struct Row {
        const char* name;
        uint32_t kind, bits, r, g, b, a;
        const F* preset;  // null: kind 16, channels kept
    } rows[] = {
        {"kind 1, red in the low byte", 1, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, &F::FMT_R8G8B8A8},
        {"kind 1, blue in the low byte", 1, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, &F::FMT_B8G8R8A8},
        {"kind 0 at 32 bits", 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, nullptr},
        {"kind 7", 7, 16, 0, 0, 0, 0, nullptr},
        {"kind 12", 12, 8, 0, 0, 0, 0, nullptr},
        {"kind 1 with other 16-bit masks", 1, 16, 1, 2, 4, 8, nullptr},
        {"kind 2 at 4 bits", 2, 4, 0, 0, 0, 0, nullptr},
        {"kind 8 whatever the bits", 8, 3, 1, 1, 1, 1, &F::FMT_U8V8},
    };
    // The channel the record starts with. Where CreateFromOldFormat gives default channels for an
    // unknown description, converting in place must leave this one as it was.
    const F::Channel held{F::ROLE_INTENSITY, F::VALUE_UNORM, 8, false};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A record with its own channel, hint, flags and layout word.
        F record(F::KIND_ONE_CHANNEL, F::ROLE_INTENSITY, F::VALUE_UNORM, 8);
        // These fields and the byte-order flag are set away from their defaults so that the resets
        // checked at the end can be seen.
        record.m_rendererHint = 5;
        record.m_layoutMode = 3;
        record.m_extraData = 9;
        record.SetFlag0(false);
        EXPECT_FALSE(record.IsLittleEndian());
        record.ConvertOldFormat(row.kind, row.bits, row.r, row.g, row.b, row.a);
        if (row.preset != nullptr) {
            EXPECT_EQ(record, *row.preset);
            EXPECT_EQ(record.m_bitsPerPixel, row.preset->m_bitsPerPixel);
        } else {
            EXPECT_EQ(record.m_kind, F::KIND_UNKNOWN);
            EXPECT_EQ(record.m_bitsPerPixel, row.bits);
            EXPECT_EQ(record.GetChannel(0), held);
        }
        // Equality ignores the hint and the extra data, so they are checked one by one, for rows
        // with a preset and without.
        EXPECT_EQ(record.m_rendererHint, -1);
        EXPECT_EQ(record.m_layoutMode, 0u);
        EXPECT_EQ(record.m_extraData, 0u);
        EXPECT_TRUE(record.IsLittleEndian());
    }
}

TEST(PixelData, LevelSizesFollowTheFormat) {
    // A width of 0 leaves nothing to store, so there are no levels.
    EXPECT_EQ(KyPixelData(0, 16, F::FMT_R8G8B8A8).GetNumMipmapLevels(), 0u);
    // Asking for 0 levels builds the full chain: 256 halves eight times to reach 1, which makes
    // nine levels. The height is 1 from level 6 on and stays there instead of falling to 0.
    const KyPixelData chain(256, 64, F::FMT_R8G8B8, 0, 1);
    EXPECT_EQ(chain.GetNumMipmapLevels(), 9u);
    EXPECT_EQ(chain.GetWidth(8), 1u);
    EXPECT_EQ(chain.GetHeight(7), 1u);
    EXPECT_EQ(chain.GetPixelStride(), 3u);
    // Compressed formats store whole 4 x 4 blocks, so 2 x 2 texels still take one block of 8 or 16
    // bytes. For 5 x 9 that is 2 x 3 blocks, 48 bytes.
    EXPECT_EQ(KyPixelData::GetLevelSize(F::FMT_DXT1, 2, 2), 8u);
    EXPECT_EQ(KyPixelData::GetLevelSize(F::FMT_DXT5, 2, 2), 16u);
    EXPECT_EQ(KyPixelData::GetLevelSize(F::FMT_DXT1, 5, 9), 6u * 8);
    // Rows of 4-bit indices end on whole bytes.
    EXPECT_EQ(KyPixelData::GetLevelSize(F::FMT_P4, 1, 1), 1u);
    // Three 4-bit indices are 12 bits, rounded up to 2 bytes a row, times three rows.
    EXPECT_EQ(KyPixelData::GetLevelSize(F::FMT_P4, 3, 3), 6u);
    const KyPixelData cube(8, 8, F::FMT_P4, 1, 6);
    // Half a byte per texel cannot be given in whole bytes, so the stride is 0 and must not be
    // used to step through texels. Each 8 x 8 face takes 32 bytes.
    EXPECT_EQ(cube.GetPixelStride(), 0u);
    EXPECT_EQ(cube.GetPixels(0, 5) - cube.GetPixels(0, 0), 5 * 32);
}

TEST(PixelData, SwapEndiannessNeedsOneUnitWidth) {
    KyPixelData halves(2, 1, F::FMT_RGBA16H, 1);
    uint8_t* texels = halves.GetPixels();
    for (int i = 0; i < 16; ++i) texels[i] = static_cast<uint8_t>(i);
    // Bytes swap within each 16-bit half, so 0, 1 becomes 1, 0, and the format changes to its
    // big-endian twin along with the data.
    ASSERT_TRUE(halves.SwapEndianness());
    EXPECT_EQ(halves.GetPixelFormat(), F::FMT_RGBA16H_BE);
    EXPECT_EQ(texels[0], 1);
    EXPECT_EQ(texels[1], 0);
    KyPixelData rgb(2, 1, F::FMT_R8G8B8, 1);
    // Three single-byte channels make a 24-bit texel, which has no common unit to swap. The call
    // is refused and the format keeps its old byte order.
    EXPECT_FALSE(rgb.SwapEndianness());
    EXPECT_EQ(rgb.GetPixelFormat(), F::FMT_R8G8B8);
}

class PixelDataFile : public kytest::EngineTest {};

TEST_F(PixelDataFile, RecordsRoundTripWithTheirPalette) {
    KyPalette::Entry entries[16];
    for (uint32_t i = 0; i < 16; ++i) entries[i] = {uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 255};
    // An odd width with 4-bit indices makes rows that end mid-byte, and the full chain on six
    // faces tests level and face offsets too. The levels 5 x 3, 2 x 1 and 1 x 1 take 9, 1 and 1
    // bytes.
    KyPointer<KyPixelData> data = KyPixelData::Create(5, 3, F::FMT_P4, 0, 6);
    ASSERT_TRUE(data);
    data->SetPalette(new KyPalette(false, 16, entries));
    for (uint32_t i = 0; i < data->GetTotalSizeInBytes(); ++i) data->GetPixels()[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(LoadBytes(SaveToBytes({data})));
    auto* loaded = KyDynamicCast<KyPixelData>(Top(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->IsEqual(data));
    EXPECT_EQ(loaded->GetFaces(), 6u);
    ASSERT_NE(loaded->GetPalette(), nullptr);
    // Entry 5 was written as 5, 10, 15, so green is 10.
    EXPECT_EQ(loaded->GetPalette()->GetEntries()[5].green, 10);
    EXPECT_TRUE(KyPointer<KyObject>(data->Clone())->IsEqual(data));
}

// Record fields after the object part: patch the bytes of a saved record.
TEST_F(PixelDataFile, RecordsThatClaimTooMuchAreRefused) {
    KyPointer<KyPixelData> data = KyPixelData::Create(4, 4, F::FMT_R8G8B8A8, 1, 1);
    const std::vector<uint8_t> good = SaveToBytes({data});
    // Finds a run of little-endian 32-bit words in the saved bytes. It returns 0 for no match,
    // which the assertion below relies on: the record cannot start at the very beginning of the
    // file.
    auto find = [&](const std::vector<uint8_t>& bytes, std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> pattern;
        for (uint32_t w : words)
            for (int b = 0; b < 4; ++b) pattern.push_back(static_cast<uint8_t>(w >> (8 * b)));
        auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
        return at == bytes.end() ? size_t{0} : size_t(at - bytes.begin());
    };
    // levels 1, stride 4, width 4, height 4, offset 0, face size 64, faces 1
    const size_t at = find(good, {1, 4, 4, 4, 0, 64, 1});
    ASSERT_NE(at, 0u);
    struct Row {
        const char* what;
        // Counts words from the start of the run found above, so 0 is the level count and 6 the
        // face count.
        size_t word;
        uint32_t value;
    } rows[] = {
        {"16 levels", 0, 16},
        {"an offset past the face", 4, 65},
        {"a level larger than its face", 2, 5},
        {"faces past the record", 6, 2},
        {"a face size past the record", 5, 0x7FFFFFFF},
    };
    // Each row breaks one limit. Width 5 needs 5 * 4 * 4 = 80 bytes in a 64-byte face, offset 65
    // lies past it, and two faces need 128 bytes where the record has 64.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<uint8_t> bad = good;
        for (int b = 0; b < 4; ++b) bad[at + 4 * row.word + b] = static_cast<uint8_t>(row.value >> (8 * b));
        EXPECT_FALSE(LoadBytes(bad));
        EXPECT_EQ(m_stream->GetLastError(), KyStream::kErrorDamaged);
    }
    // The unpatched bytes still load, so each refusal came from its one changed word, and the
    // failed loads did not spoil the stream.
    EXPECT_TRUE(LoadBytes(good));
}

// A pixel format inside a pixel-data record of each file layout: 36 bytes
// of kind, masks and bits up to 10.3.0.2; 58 of kind, bits, hint, extra,
// flags, layout and four 10-byte channels from 10.3.0.3; one more, the
// second flag, from 20.3.0.4. The record reads only when the format takes
// exactly its bytes (old files carry no record sizes to skip by).
class PixelFormatLayout : public PixelDataFile {
protected:
    // One pixel-data object of 2 x 1 texels of 4 bytes after `format`.
    static kyf::FileBytes File(uint32_t version, const std::function<void(kyf::FieldWriter&)>& format) {
        kyf::FileBytes file;
        file.version = version;
        file.classes = {"KyPixelData"};
        kyf::FieldWriter record = file.Writer();
        format(record);
        record.U32(0xFFFFFFFF);                        // no palette
        // One level, stride 4, width 2, height 1, then offset 0 and a face size of 8.
        record.U32(1).U32(4).U32(2).U32(1).U32(0).U32(8);  // one level, its offsets
        // Older records have no face count. Writing it for them would push the texels four bytes
        // out of place.
        if (version >= 0x0A030006) record.U32(1);      // faces
        // The texels are 0 to 7, so a last byte of 7 after loading shows that every field before
        // it was read at the right place.
        for (uint8_t b = 0; b < 8; ++b) record.U8(b);
        file.objects = {{0, record.Get()}};
        file.topObjects = {0};
        return file;
    }
    // Kind, bits, hint, extra, flags, layout: 18 bytes.
    static void NewHead(kyf::FieldWriter& out) { out.U32(F::KIND_RGBA).U8(32).U32(0xFFFFFFFF).U32(0).U8(1).U32(0); }
    // Red-low 8-8-8-8, every channel's stored sign byte as given.
    static void Channels(kyf::FieldWriter& out, uint8_t storedSign) {
        // Role and value take four bytes each, width and sign one each, so four channels take 40
        // bytes; with the 18-byte head that makes 58.
        for (uint32_t role : {F::ROLE_RED, F::ROLE_GREEN, F::ROLE_BLUE, F::ROLE_ALPHA})
            out.U32(role).U32(F::VALUE_UNORM).U8(8).U8(storedSign);
    }
    const KyPixelData* Loaded(const kyf::FileBytes& file) {
        // Null stands both for a refused file and for a top-level object of another class.
        if (!LoadBytes(file.Build())) return nullptr;
        return KyDynamicCast<KyPixelData>(Top(0));
    }
};

TEST_F(PixelFormatLayout, EachVersionReadsItsOwnLayout) {
    struct Row {
        const char* name;
        uint32_t version;
        uint32_t formatBytes;
        uint8_t storedSign;
        bool signedChannels;
    };
    const Row rows[] = {
        {"10.3.0.2: masks", 0x0A030002, 36, 0, false},
        {"10.3.0.6: channels, the sign byte replaced", 0x0A030006, 58, 1, false},
        {"20.3.0.3: the sign byte still replaced", 0x14030003, 58, 1, false},
        {"20.3.0.4: the second flag and the sign byte read", 0x14030004, 59, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uint32_t written = 0;
        // The callback runs inside File and measures what it wrote, so the size check below
        // confirms the test's own record before the reader is judged by it.
        const kyf::FileBytes file = File(row.version, [&](kyf::FieldWriter& out) {
            const size_t before = out.Get().size();
            if (row.formatBytes == 36) {
                // Nine words make the 36 bytes: kind, four masks, the bit count and three more.
                // Those three are 7 here, yet the loaded format must still equal the standard one.
                out.U32(1).U32(0xFF).U32(0xFF00).U32(0xFF0000).U32(0xFF000000).U32(32).U32(7).U32(7).U32(7);
            } else {
                NewHead(out);
                if (row.formatBytes == 59) out.U8(0);
                Channels(out, row.storedSign);
            }
            written = static_cast<uint32_t>(out.Get().size() - before);
        });
        EXPECT_EQ(written, row.formatBytes);
        const KyPixelData* data = Loaded(file);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetWidth(0), 2u);
        EXPECT_EQ(data->GetPixels()[7], 7);
        const F& format = data->GetPixelFormat();
        EXPECT_EQ(format.m_kind, F::KIND_RGBA);
        EXPECT_EQ(format.GetMask(F::ROLE_RED), 0xFFu);
        EXPECT_EQ(format.GetChannel(0).isSigned, row.signedChannels);
        if (!row.signedChannels) {
            EXPECT_EQ(format, F::FMT_R8G8B8A8);
        }
    }
}

TEST_F(PixelFormatLayout, ARecordFromAnOldFileIsSavedInTheNewestLayout) {
    const kyf::FileBytes file = File(0x0A030002, [](kyf::FieldWriter& out) {
        out.U32(1).U32(0xFF).U32(0xFF00).U32(0xFF0000).U32(0xFF000000).U32(32).U32(0).U32(0).U32(0);
    });
    const KyPixelData* data = Loaded(file);
    ASSERT_NE(data, nullptr);
    const std::vector<uint8_t> saved = SaveToBytes({const_cast<KyPixelData*>(data)});
    // Kind 1, 32 bits, hint -1: the format's start; 59 bytes on, the palette
    // link and the level table follow.
    const uint8_t head[] = {1, 0, 0, 0, 32, 0xFF, 0xFF, 0xFF, 0xFF};
    auto at = std::search(saved.begin(), saved.end(), std::begin(head), std::end(head));
    ASSERT_NE(at, saved.end());
    // The record was read from 36 bytes but is saved with 59, so what follows the format starts 59
    // bytes after the kind.
    const size_t next = static_cast<size_t>(at - saved.begin()) + 59;
    // Keeps the comparison below from running past the end of the saved bytes.
    ASSERT_LE(next + 12, saved.size());
    // The empty palette link, one level and a stride of 4, which appear here only if the format
    // took exactly 59 bytes.
    const uint8_t after[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(after), std::end(after), saved.begin() + static_cast<std::ptrdiff_t>(next)));
}

TEST_F(PixelFormatLayout, ARecordShorterThanItsLayoutRefusesTheFile) {
    // 20.3.0.4 with the second flag left out: every later field is off by one.
    const kyf::FileBytes file = File(0x14030004, [](kyf::FieldWriter& out) {
        // This writes 58 bytes where 59 are expected. The reader takes the first byte of red's
        // role as the second flag, and each later field starts one byte late. With no record size
        // to compare against, the error shows only when those shifted values make no sense.
        NewHead(out);
        Channels(out, 0);
    });
    EXPECT_EQ(Loaded(file), nullptr);
    EXPECT_EQ(m_stream->GetLastError(), KyStream::kErrorDamaged);
}

TEST_F(PixelDataFile, PalettesJoinTheGlobalListUntilTheyGo) {
    auto count = [] {
        uint32_t n = 0;
        for (KyPalette* p = KyPalette::GetFirstPalette(); p != nullptr; p = p->GetNextPalette()) ++n;
        return n;
    };
    // Other palettes may already be on the list, so the test compares against this count instead
    // of expecting an empty list.
    const uint32_t before = count();
    KyPointer<KyPalette> first = new KyPalette();
    KyPointer<KyPalette> second = new KyPalette();
    // A new palette joins behind the ones before it, so the second directly follows the first.
    EXPECT_EQ(first->GetNextPalette(), second.Get());
    EXPECT_EQ(count(), before + 2);
    // This drops the only reference, and the palette must take itself off the list as it goes.
    // Otherwise the next walk would follow a pointer to freed memory.
    first = nullptr;
    EXPECT_EQ(count(), before + 1);
}

}  // namespace
