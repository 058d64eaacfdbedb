// The crowd animation file: sets kept and chosen, the name rules, the
// neutral fill-in, paths and frames, and damaged files refused whole.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/presentation/crowd/CrowdAnimations.h"
#include "game/presentation/tests/crowd/CrowdTestSupport.h"
#include "tools/venuekit/VenueCrowd.h"
#include "tov/Math/Random.h"

namespace {

// Builds animation files as byte strings, whole from the venue kit or field by field with
// CrowdAnimWriter, and hands them to the reader through this wrapper, which passes the string's
// full size so that zero bytes inside count. A hand-written file must keep the order set count,
// then for each set its name, clip count and clips. When a file holds too many sets the reader
// draws from the shared tov::Rand sequence, so the test of that choice seeds it first. The last
// test gives the same kind of bytes to a whole TQCrowdSystem.
bool Read(const std::string& bytes, TQCrowdAnimRead& out, std::string& reason) {
    return ReadCrowdAnimations(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out,
                               reason);
}

// The character of a kit set, from its first clip's texture ("FanN_...").
int SetNumber(const TQCrowdAnimSet& set) {
    // Fits kit sets only: the set must have a neutral clip and its texture name must contain
    // "Fan".
    const std::string& path = set.clips.at("neutral").front()->texture1Path;
    const size_t at = path.find("Fan");
    // Skips the three letters and lets atoi stop at the underscore, so "Fan11_" gives 11.
    return std::atoi(path.c_str() + at + 3);
}

TEST(CrowdAnimationFile, ThreeSetsAreAllKeptInFileOrder) {
    TQCrowdAnimRead read;
    std::string reason;
    ASSERT_TRUE(Read(venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kNone), read, reason))
        << reason;
    ASSERT_EQ(read.sets.size(), 3u);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(SetNumber(*read.sets[static_cast<size_t>(s)]), s);
}

TEST(CrowdAnimationFile, TwelveSetsKeepEightDrawnAndInFileOrder) {
    // The choice the reader must make: four removals drawn from the one
    // sequence, at positions rand() mod the list's length.
    tov::SRand(77);
    std::vector<int> expected;
    for (int i = 0; i < 12; ++i) expected.push_back(i);
    // The list is 12, 11, 10 and then 9 long, so each draw has its own divisor. Erasing keeps the
    // others in order; filling the gap with the last set would not.
    while (expected.size() > 8)
        expected.erase(expected.begin() + tov::Rand() % static_cast<int>(expected.size()));

    // The same seed rewinds the sequence, so the reader meets the numbers used above. A further
    // draw before or between its removals, even while the kit builds the bytes, would shift the
    // choice.
    tov::SRand(77);
    TQCrowdAnimRead read;
    std::string reason;
    ASSERT_TRUE(Read(venuekit::CrowdAnimationBytes(12, venuekit::CrowdDamage::kNone), read, reason))
        << reason;
    // This counts the sets the file holds, not the eight that were kept.
    EXPECT_EQ(read.setsInFile, 12);
    ASSERT_EQ(read.sets.size(), 8u);
    std::vector<int> kept;
    for (const TQCrowdAnimSetRef& set : read.sets) kept.push_back(SetNumber(*set));
    EXPECT_EQ(kept, expected);
}

TEST(CrowdAnimationFile, NamesGiveKindMoodAndTempo) {
    // Mood runs from 0 for very_positive to 4 for very_negative, and 5 means the name gives none;
    // tempo also uses 5 for none. Some names contain others: "very_negative" holds "negative" and
    // "fast_medium" holds "fast", so a search for the shorter word first would pick the wrong row.
    const struct {
        const char* name;
        int32_t kind, mood, tempo;
    } kRows[] = {
        {"very_negative", 2, 4, 5}, {"negative", 2, 3, 5},      {"neutral", 0, 2, 5},
        {"positive", 1, 1, 5},      {"very_positive", 1, 0, 5}, {"clap_outro", 0, 5, 1},
        {"slow_intro", 0, 5, 0},    {"fast_medium", 0, 5, 3},   {"fast", 0, 5, 4},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CrowdClipKind(row.name), row.kind);
        EXPECT_EQ(CrowdClipMood(row.name), row.mood);
        EXPECT_EQ(CrowdTempoIndex(row.name), row.tempo);
    }
}

TEST(CrowdAnimationFile, APositiveOutroClipStandsInForAMissingNeutralOne) {
    venuekit::CrowdAnimWriter out;
    out.Int32(2);
    out.String("with");
    out.Int32(2);
    out.Clip("positive", 1, 0.1f, "clap", "clap2", 4);
    out.Clip("neutral", 3, 0.1f, "idle", "idle2", 4);
    out.String("already");
    out.Int32(2);
    out.Clip("positive", 1, 0.1f, "clap", "clap2", 4);
    out.Clip("neutral", 1, 0.1f, "own", "own2", 4);
    TQCrowdAnimRead read;
    std::string reason;
    ASSERT_TRUE(Read(out.Bytes(), read, reason)) << reason;
    ASSERT_EQ(read.sets.size(), 2u);
    const auto& neutral = read.sets[0]->clips.at("neutral");
    ASSERT_EQ(neutral.size(), 2u);
    EXPECT_EQ(neutral[1]->tempo, 1);
    // Kind and mood are those of a neutral clip, 0 and 2, not the 1 and 1 that a positive clip
    // has.
    EXPECT_EQ(neutral[1]->kind, 0);
    EXPECT_EQ(neutral[1]->mood, 2);
    EXPECT_EQ(neutral[1]->name, "neutral");
    EXPECT_EQ(neutral[1]->texture1Path, read.sets[0]->clips.at("positive")[0]->texture1Path);
    EXPECT_NE(neutral[1], read.sets[0]->clips.at("positive")[0]);
    EXPECT_EQ(read.sets[1]->clips.at("neutral").size(), 1u);
}

TEST(CrowdAnimationFile, PathsAndFramesAreReadAsStored) {
    venuekit::CrowdAnimWriter out;
    out.Int32(1);
    out.String("set");
    out.Int32(3);
    out.Clip("neutral", 3, 0.1f, "", "second", 4);
    out.Clip("positive", 3, 0.1f, "sub/first", "", 40);
    out.Clip("negative", 3, 0.1f, "a", "b", 2);
    TQCrowdAnimRead read;
    std::string reason;
    ASSERT_TRUE(Read(out.Bytes(), read, reason)) << reason;
    const TQCrowdAnimSet& set = *read.sets[0];
    // Without a first texture the second one is not used either.
    EXPECT_EQ(set.clips.at("neutral")[0]->texture1Path, "");
    EXPECT_EQ(set.clips.at("neutral")[0]->texture2Path, "");
    // The stored name gains the folder and the extension, and its forward slash becomes a
    // backslash.
    EXPECT_EQ(set.clips.at("positive")[0]->texture1Path, "Data\\TQCrowd\\Windows\\sub\\first.kyf");
    EXPECT_EQ(set.clips.at("positive")[0]->texture2Path, "");
    EXPECT_EQ(set.clips.at("negative")[0]->texture2Path, "Data\\TQCrowd\\Windows\\b.kyf");
    // Frame 37 sits in column 5, row 2; the file stores vT, uL, vB, uR.
    EXPECT_EQ(CrowdFrameColumn(37), 5);
    EXPECT_EQ(CrowdFrameRow(37), 2);
    const TQCrowdFrame& frame = set.clips.at("positive")[0]->frames[37];
    // Frames lie 16 to a row in 8 rows, and 37 = 2 * 16 + 5. So u runs from 5/16 to 6/16 and v
    // from 2/8 to 3/8.
    EXPECT_FLOAT_EQ(frame.uL, 0.3125f);
    EXPECT_FLOAT_EQ(frame.uR, 0.375f);
    EXPECT_FLOAT_EQ(frame.vT, 0.25f);
    EXPECT_FLOAT_EQ(frame.vB, 0.375f);
    // The cursor is an iterator into this set's own map, which is why `set` is a reference: a
    // copy's begin() would belong to another map.
    EXPECT_EQ(set.agingCursor, set.clips.begin());
}

TEST(CrowdAnimationFile, ClipsThatCannotPlayAreLeftOut) {
    venuekit::CrowdAnimWriter out;
    out.Int32(1);
    out.String("set");
    out.Int32(6);
    out.Clip("neutral", 3, 0.1f, "none", "", 0);
    out.Clip("neutral", 3, 0.1f, "one", "", 1);
    out.Clip("neutral", 3, 0.0f, "still", "", 4);
    out.Clip("neutral", 3, -0.5f, "back", "", 4);
    // NaN compares false with everything, so a plain "zero or less" test would let this clip
    // through.
    out.Clip("neutral", 3, std::numeric_limits<float>::quiet_NaN(), "nan", "", 4);
    out.Clip("neutral", 3, 0.1f, "good", "", 2);
    TQCrowdAnimRead read;
    std::string reason;
    ASSERT_TRUE(Read(out.Bytes(), read, reason)) << reason;
    // Clips with no frames, a single frame, or a zero, negative or NaN time are dropped and
    // counted, while the file itself is still accepted. The good clip has two frames.
    EXPECT_EQ(read.clipsLeftOut, 5);
    ASSERT_EQ(read.sets[0]->clips.at("neutral").size(), 1u);
    EXPECT_EQ(read.sets[0]->clips.at("neutral")[0]->texture1Path, CrowdTexturePath("good"));
}

TEST(CrowdAnimationFile, DamagedFilesAreRefusedWhole) {
    using venuekit::CrowdAnimWriter;
    // Writes a sound beginning, so that the reader gets as far as the one damaged field that
    // follows.
    const auto header = [](CrowdAnimWriter& out, int32_t clips) {
        out.Int32(1);
        out.String("set");
        out.Int32(clips);
    };
    const struct {
        const char* what;
        std::string bytes;
    } kRows[] = {
        {"kit truncated", venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kTruncated)},
        {"kit 129 frames", venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kFrames)},
        {"kit unterminated name", venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kNames)},
        {"kit negative clip count",
         venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kCounts)},
        {"negative set count",
         [] {
             CrowdAnimWriter o;
             o.Int32(-1);
             return o.Bytes();
         }()},
        {"set count past the file",
         [] {
             CrowdAnimWriter o;
             // Only these four bytes exist. The count has to be held against what is left in the
             // file before anything is sized from it.
             o.Int32(1 << 30);
             return o.Bytes();
         }()},
        {"empty", std::string()},
        {"clip name of 300 bytes",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             // The row names count the closing zero: 299 letters make 300 bytes, and likewise 260
             // make 261 and 256 make 257 below.
             o.Clip(std::string(299, 'n'), 3, 0.1f, "t", "", 2);
             return o.Bytes();
         }()},
        {"set name of 261 bytes",
         [] {
             CrowdAnimWriter o;
             o.Int32(1);
             o.String(std::string(260, 's'));
             o.Int32(0);
             return o.Bytes();
         }()},
        {"texture name of 257 bytes",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.Clip("neutral", 3, 0.1f, std::string(256, 't'), "", 2);
             return o.Bytes();
         }()},
        {"name count 0",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             // RawString states the length apart from the text. A count of 0 leaves no room even
             // for the closing zero.
             o.RawString(0, "");
             return o.Bytes();
         }()},
        {"name past the file",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.RawString(200, "neutral");
             return o.Bytes();
         }()},
        {"tempo 9",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.Clip("neutral", 9, 0.1f, "t", "", 2);
             return o.Bytes();
         }()},
        {"negative frame count",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.Clip("neutral", 3, 0.1f, "t", "", 2);
             // The clip ends with its frame count and two frames of four floats: 4 + 2 * 16 = 36
             // bytes from the end. The four 0xff bytes make the count -1.
             o.Bytes().replace(o.Bytes().size() - 36, 4, std::string("\xff\xff\xff\xff", 4));
             return o.Bytes();
         }()},
        {"NaN coordinate",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.Clip("neutral", 3, 0.1f, "t", "", 2);
             // Overwrites the last float of the last frame, its uR, with a NaN. The length 4 must
             // be given because the literal starts with a zero byte and would otherwise make an
             // empty string.
             o.Bytes().replace(o.Bytes().size() - 4, 4, std::string("\x00\x00\xc0\x7f", 4));
             return o.Bytes();
         }()},
        {"texture leaving the folder",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.Clip("neutral", 3, 0.1f, "..\\..\\secret", "", 2);
             return o.Bytes();
         }()},
        {"texture at a root",
         [&] {
             CrowdAnimWriter o;
             header(o, 1);
             o.Clip("neutral", 3, 0.1f, "C:/x", "", 2);
             return o.Bytes();
         }()},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.what);
        TQCrowdAnimRead read;
        std::string reason;
        EXPECT_FALSE(Read(row.bytes, read, reason));
        EXPECT_FALSE(reason.empty());
        // Sets read before the damage was met must not be left in the result either.
        EXPECT_TRUE(read.sets.empty());
    }
}

TEST(CrowdAnimationFile, ARefusedFileLeavesTheCrowdWithoutFans) {
    // The crowd is given the addresses of the world and the loader, so both are declared before it
    // and outlive it.
    crowdtest::ManualWorld world;
    crowdtest::GateLoader loader;
    TQCrowdSystem crowd(&world, &loader);
    TQCrowdHandlerValues handler;
    handler.levels = venuekit::CrowdLevelNames();
    handler.gridDensity = 1.0f;
    crowd.SetHandler(handler);
    crowd.SetDensityCap(1.0f);
    auto box = std::make_shared<TQCrowdBox>(TQCrowdBox{{200, 120, 40}, {}, {}});
    crowd.AddBox(box);
    const std::string bad = venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kTruncated);
    // Handler, density and box are already in place, so the animations are all that is lacking,
    // and the empty lists below come from the refusal alone.
    EXPECT_FALSE(crowd.OnAnimationsLoaded(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(),
                                          "Anims.bin"));
    EXPECT_FALSE(crowd.OnAnimationsLoaded(nullptr, 0, "Anims.bin"));
    EXPECT_TRUE(crowd.ActiveSets().empty());
    EXPECT_TRUE(crowd.FanSlots().empty());
    EXPECT_FALSE(crowd.IsPopulated());

    const std::string good = venuekit::CrowdAnimationBytes(3, venuekit::CrowdDamage::kNone);
    // A refusal does not stick: the same crowd takes a good file afterwards and fills the box it
    // already has. The 15 slots depend on that box and the densities set above.
    EXPECT_TRUE(crowd.OnAnimationsLoaded(reinterpret_cast<const uint8_t*>(good.data()), good.size(),
                                         "Anims.bin"));
    EXPECT_EQ(crowd.FanSlots().size(), 15u);
}

}  // namespace
