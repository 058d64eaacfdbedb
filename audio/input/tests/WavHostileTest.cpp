// Hostile WAV files: damaged chunk sizes and formats are refused with an empty
// object or read within the bytes that are there, and a capture source never
// keeps playing samples of a file that a later open refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Foundation/tov/tests/Support/TestRandom.h"
#include "audio/input/WavFile.h"
#include "audio/input/WavFileCapture.h"

namespace {

using Random = fv_test::XorshiftRandom;

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& bytes, uint32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
}
void PutU32(Bytes& bytes, uint32_t v) {
    PutU16(bytes, v & 0xFFFF);
    PutU16(bytes, v >> 16);
}
void SetU32(Bytes& bytes, size_t at, uint32_t v) {
    // Stops at the end of the buffer: with 10 bytes and `at` 8 only the two low bytes are written,
    // and an `at` past the end writes nothing. The mutation test relies on this for its header
    // edits.
    for (int i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

// The tests fill this by position as {tag, channels, rate, bits, blockAlign}, so the order of the
// fields must stay. The defaults describe 16-bit stereo PCM, 4 bytes a frame.
struct Format {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    // 0: channels * bits / 8.
    uint16_t blockAlign = 0;
};

// A chunk with the given declared size; its body is `body` as given, so the
// size may lie about it.
void PutChunk(Bytes& bytes, const char* tag, uint32_t declared, const Bytes& body) {
    // No pad byte is added here: a caller that wants one after an odd chunk puts it into the body.
    bytes.insert(bytes.end(), tag, tag + 4);
    PutU32(bytes, declared);
    bytes.insert(bytes.end(), body.begin(), body.end());
}

Bytes FormatBody(const Format& format, uint32_t extraBytes = 0) {
    Bytes body;
    PutU16(body, format.tag);
    PutU16(body, format.channels);
    PutU32(body, format.rate);
    // A non-zero blockAlign overrides the computed one and also feeds the byte rate, so a test can
    // break the block size alone while channels and bits stay valid.
    const uint32_t align =
        format.blockAlign != 0 ? format.blockAlign : uint32_t(format.channels) * format.bits / 8;
    PutU32(body, format.rate * align);
    // Only the low 16 bits are stored: 65535 channels of 16 bits give 131070, written as 0xFFFE.
    PutU16(body, align);
    PutU16(body, format.bits);
    body.resize(body.size() + extraBytes);
    return body;
}

Bytes Riff(const Bytes& chunks) {
    Bytes bytes = {'R', 'I', 'F', 'F'};
    PutU32(bytes, uint32_t(4 + chunks.size()));
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E'});
    bytes.insert(bytes.end(), chunks.begin(), chunks.end());
    return bytes;
}

// A plain file: fmt, a LIST chunk of odd size with its pad byte, then data.
Bytes PlainWave(const Format& format, uint32_t frames) {
    Bytes chunks;
    const Bytes fmt = FormatBody(format);
    PutChunk(chunks, "fmt ", uint32_t(fmt.size()), fmt);
    // The declared size is 3 but the body has 4 bytes; a reader that does not skip the pad looks
    // for the data chunk one byte too early.
    PutChunk(chunks, "LIST", 3, {'a', 'b', 'c', 0});
    Bytes data;
    const uint32_t bytesPerFrame = uint32_t(format.channels) * format.bits / 8;
    // The pattern depends only on the index, so a file of a given format and length has the same
    // bytes every time before it is edited.
    for (uint32_t i = 0; i < frames * bytesPerFrame; ++i) data.push_back(uint8_t(i * 37 + 11));
    PutChunk(chunks, "data", uint32_t(data.size()), data);
    return Riff(chunks);
}

// What a caller may rely on after Parse, whatever the bytes were.
void ExpectSoundResult(const WavFile& file, bool parsed, size_t inputSize) {
    if (!parsed) {
        // A refused parse must look like an object that holds nothing, so a caller that ignores
        // the result finds no samples and no rate.
        EXPECT_EQ(file.GetSamples(), nullptr);
        EXPECT_EQ(file.GetSampleCount(), 0u);
        EXPECT_EQ(file.GetSampleRate(), 0);
        return;
    }
    EXPECT_GE(file.GetSourceChannels(), 1);
    EXPECT_LE(file.GetSourceChannels(), 32);
    EXPECT_GT(file.GetSampleRate(), 0);
    // The smallest sample takes one byte per channel, so frames times channels can never exceed
    // the input size. A count taken from a lying chunk size instead of the bytes present breaks
    // this bound.
    EXPECT_LE(file.GetSampleCount() * size_t(file.GetSourceChannels()), inputSize);
    for (size_t i = 0; i < file.GetSampleCount(); ++i) {
        // Edits can turn stored floats into infinities or NaNs, yet what comes out must be finite.
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(std::isfinite(file.GetSamples()[i])) << i;
    }
}

}  // namespace

TEST(WavHostile, MutatedFilesAreReadWithinTheirBytesOrRefused) {
    const Format formats[] = {
        {1, 2, 48000, 16, 0}, {1, 1, 44100, 8, 0},  {1, 3, 48000, 24, 0},
        {1, 1, 48000, 32, 0}, {3, 2, 48000, 32, 0},
    };
    // Sizes a damaged header tends to hold.
    const uint32_t kWords[] = {0, 1, 3, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF8, 40, 16};
    // The seed is fixed, so a failure can be repeated by running the test again.
    Random random(0x3A7Eu);
    int parsed = 0;
    for (int i = 0; i < 3000; ++i) {
        // The 5 has to follow the number of entries in `formats`.
        Bytes bytes = PlainWave(formats[random.Below(5)], 1 + random.Below(30));
        const uint32_t edits = 1 + random.Below(3);
        // A truncation can leave no bytes at all; the emptiness check ends the edits then, as
        // there is no position left to pick.
        for (uint32_t e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random.Below(uint32_t(bytes.size()));
            switch (random.Below(4)) {
                case 0:
                    bytes[at] ^= uint8_t(1u << random.Below(8));
                    break;
                case 1:
                    // The position is not aligned to a field, so a word may also straddle two
                    // header fields or land in the samples.
                    SetU32(bytes, at, kWords[random.Below(sizeof(kWords) / sizeof(kWords[0]))]);
                    break;
                case 2:
                    // Header words sit in the first 60 bytes: hit them often.
                    SetU32(bytes, random.Below(60), random.Next());
                    break;
                default:
                    // `at` is below the current size, so this cuts off at least one byte and may
                    // cut off everything.
                    bytes.resize(at);
                    break;
            }
        }
        WavFile file;
        const bool ok = file.Parse(bytes.data(), bytes.size());
        ExpectSoundResult(file, ok, bytes.size());
        parsed += ok ? 1 : 0;
    }
    // Both outcomes must occur. Without these two checks a parser that refused every file, or
    // accepted every file, could pass the loop above.
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, 3000);
}

TEST(WavHostile, ChunkSizesAndFormatsAtTheEdges) {
    const Format stereo;
    const Bytes fmt = FormatBody(stereo);
    // At 4 bytes a frame these 16 bytes are four stereo frames, the count most accepted cases
    // expect.
    const Bytes fourFrames(16, 0x40);
    // Takes tag, declared size and body separately, in file order, so each case can lie about a
    // size or move a chunk.
    auto with = [](std::initializer_list<std::pair<const char*, std::pair<uint32_t, Bytes>>> list) {
        Bytes chunks;
        for (const auto& [tag, chunk] : list) PutChunk(chunks, tag, chunk.first, chunk.second);
        return Riff(chunks);
    };
    // Adds a valid 16-byte data chunk behind the format, so a refusal comes from the format and
    // not from absent data.
    auto formatOnly = [&](const Format& format) {
        const Bytes body = FormatBody(format);
        return with({{"fmt ", {uint32_t(body.size()), body}}, {"data", {16, fourFrames}}});
    };
    // `samples` counts frames after the mix-down to one channel, and is 0 for every refused case.
    struct Case {
        const char* name;
        Bytes bytes;
        bool parses;
        size_t samples;
    };
    // Data sizes are cut to the bytes present and then to whole frames: 1000 declared over 16
    // bytes gives 4 frames, 7 declared gives 1, and 32 channels of 8 bits need 32 bytes a frame,
    // so 16 bytes parse with 0 frames. A size of 0xFFFFFFFF probes the arithmetic, since adding
    // the pad byte in 32 bits would wrap to 0. The odd bit depths carry an explicit block size, so
    // that field is not left at 0 or rounded down.
    const Case cases[] = {
        {"empty data", with({{"fmt ", {16, fmt}}, {"data", {0, {}}}}), true, 0},
        {"data past the end", with({{"fmt ", {16, fmt}}, {"data", {1000, fourFrames}}}), true, 4},
        {"data of size 0xFFFFFFFF", with({{"fmt ", {16, fmt}}, {"data", {0xFFFFFFFF, fourFrames}}}),
         true, 4},
        {"data of odd size", with({{"fmt ", {16, fmt}}, {"data", {7, fourFrames}}}), true, 1},
        {"data before the format", with({{"data", {16, fourFrames}}, {"fmt ", {16, fmt}}}), true,
         4},
        {"odd chunk with its pad",
         with({{"junk", {1, {9, 0}}}, {"fmt ", {16, fmt}}, {"data", {16, fourFrames}}}), true, 4},
        {"odd chunk without its pad", with({{"fmt ", {16, fmt}}, {"junk", {1, {9}}}}), false, 0},
        {"chunk of size 0xFFFFFFFF",
         with({{"junk", {0xFFFFFFFF, {1, 2}}}, {"fmt ", {16, fmt}}, {"data", {16, fourFrames}}}),
         false, 0},
        {"format of size 0", with({{"fmt ", {0, {}}}, {"data", {16, fourFrames}}}), false, 0},
        {"format of size 0xFFFFFFFF",
         with({{"fmt ", {0xFFFFFFFF, fmt}}, {"data", {16, fourFrames}}}), false, 0},
        {"format cut short", with({{"fmt ", {15, Bytes(fmt.begin(), fmt.begin() + 15)}}}), false,
         0},
        {"extensible format too short", formatOnly({0xFFFE, 2, 48000, 16, 0}), false, 0},
        {"data only", with({{"data", {16, fourFrames}}}), false, 0},
        {"format only", with({{"fmt ", {16, fmt}}}), false, 0},
        {"no chunks", Riff({}), false, 0},
        {"cut header", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, false, 0},
        {"no bytes", Bytes{}, false, 0},
        {"0 channels", formatOnly({1, 0, 48000, 16, 0}), false, 0},
        {"33 channels", formatOnly({1, 33, 48000, 16, 0}), false, 0},
        {"65535 channels", formatOnly({1, 65535, 48000, 16, 0}), false, 0},
        {"0 sample rate", formatOnly({1, 2, 0, 16, 0}), false, 0},
        {"0xFFFFFFFF sample rate", formatOnly({1, 2, 0xFFFFFFFF, 16, 0}), false, 0},
        {"0 bits", formatOnly({1, 2, 48000, 0, 4}), false, 0},
        {"7 bits", formatOnly({1, 2, 48000, 7, 2}), false, 0},
        {"12 bits", formatOnly({1, 2, 48000, 12, 4}), false, 0},
        {"64-bit float", formatOnly({3, 1, 48000, 64, 0}), false, 0},
        {"16-bit float", formatOnly({3, 2, 48000, 16, 0}), false, 0},
        {"block size that does not fit", formatOnly({1, 2, 48000, 16, 0xFFFF}), false, 0},
        {"unknown format", formatOnly({2, 2, 48000, 16, 0}), false, 0},
        {"32 channels of 8 bits", formatOnly({1, 32, 48000, 8, 0}), true, 0},
    };
    for (const Case& c : cases) {
        // The name also appears in failures raised inside ExpectSoundResult, which does not know
        // the case.
        SCOPED_TRACE(c.name);
        WavFile file;
        const bool ok = file.Parse(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(ok, c.parses);
        EXPECT_EQ(file.GetSampleCount(), c.samples);
        ExpectSoundResult(file, ok, c.bytes.size());
    }
}

namespace {

// The callback is a plain function without a context argument, so its sum has to live at file
// scope.
float g_heard = 0.0f;
int SumSamples(unsigned, const float* samples, unsigned count) {
    for (unsigned i = 0; i < count; ++i) g_heard += samples[i];
    return int(count);
}

}  // namespace

// A refused file leaves the capture source with nothing to play, not with the
// samples of the file it held before, which went with the refusal.
TEST(WavHostile, ARefusedOpenLeavesNothingToPlay) {
    const std::string good = std::string(FV_TEST_BINARY_DIR) + "/hostile_good.wav";
    const std::string wrongRate = std::string(FV_TEST_BINARY_DIR) + "/hostile_rate.wav";
    const std::string damaged = std::string(FV_TEST_BINARY_DIR) + "/hostile_damaged.wav";
    // All samples are positive, so leftovers cannot cancel out: the whole file would sum to 2000 *
    // 0.25 = 500.
    std::vector<float> samples(2000, 0.25f);
    ASSERT_TRUE(WavFile::Save(good.c_str(), samples.data(), samples.size(), 48000));
    ASSERT_TRUE(WavFile::Save(wrongRate.c_str(), samples.data(), samples.size(), 44100));
    // Just the 12-byte RIFF header with no chunks, which the edge cases above show to be refused.
    const Bytes broken = Riff({});
    FILE* out = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(broken.data(), 1, broken.size(), out);
    std::fclose(out);

    // Three different refusals: a well-formed file at a rate the source does not take, a file that
    // does not parse, and a path that cannot be opened.
    for (const std::string& refused : {wrongRate, damaged, std::string("/nonexistent/x.wav")}) {
        SCOPED_TRACE(refused);
        WavFileCapture capture;
        capture.SetAnalysisCallback(0, &SumSamples);
        // The good file has to be opened first; otherwise there would be no earlier samples that
        // could survive the refusal.
        ASSERT_TRUE(capture.Open(good.c_str(), WavFileCapture::kAsFastAsPossible));
        EXPECT_EQ(capture.GetLength(), samples.size());
        EXPECT_FALSE(capture.Open(refused.c_str(), WavFileCapture::kAsFastAsPossible));
        EXPECT_EQ(capture.GetLength(), 0u);
        // The sum outlives each round, so it is cleared before the source starts.
        g_heard = 0.0f;
        capture.Start();
        // Asks for the full length of the earlier file, so anything left of it shows both in the
        // returned count and in the sum.
        EXPECT_EQ(capture.Pump(samples.size()), 0u);
        EXPECT_EQ(g_heard, 0.0f);
        capture.Stop();
    }
    std::remove(good.c_str());
    std::remove(wrongRate.c_str());
    std::remove(damaged.c_str());
}
