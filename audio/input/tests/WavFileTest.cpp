// WAV files: what is written reads back, and damaged files are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/input/WavFile.h"

namespace {

// Every file these tests write goes under the test build directory, so a run does not depend on
// the current directory.
std::string TempPath(const char* name) {
    return std::string(FV_TEST_BINARY_DIR) + "/" + name;
}

// A WAVE stream with one "fmt " chunk and one "data" chunk.
std::vector<uint8_t> MakeWave(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                              const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes;
    auto u16 = [&](uint32_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts everything after its own first 8 bytes: 4 for "WAVE", 24 for the format
    // chunk and 8 for the data header make 36, plus the samples.
    u32(uint32_t(36 + data.size()));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(format);
    u16(channels);
    u32(rate);
    u32(rate * channels * bits / 8);
    u16(channels * bits / 8);
    u16(bits);
    tag("data");
    u32(uint32_t(data.size()));
    // No pad byte follows data of odd length; the chunk is the last one, so nothing after it needs
    // aligning.
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

TEST(WavFile, WrittenSamplesReadBack) {
    std::vector<float> samples(1000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(std::sin(0.05 * i)) * 0.8f;
    // Only the positive side leaves the range, so the expected value below needs an upper cap and
    // no lower one.
    samples[10] = 1.5f;  // saturates in 16-bit files
    for (WavFile::SampleFormat format : {WavFile::kPcm16, WavFile::kFloat32}) {
        std::string path = TempPath(format == WavFile::kPcm16 ? "pcm16.wav" : "float.wav");
        ASSERT_TRUE(WavFile::Save(path.c_str(), samples.data(), samples.size(), 48000, format));
        WavFile file;
        ASSERT_TRUE(file.Load(path.c_str()));
        EXPECT_EQ(file.GetSampleRate(), 48000);
        // This must be an ASSERT: the loop below indexes the loaded samples by the size of the
        // written ones.
        ASSERT_EQ(file.GetSampleCount(), samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            float expected =
                format == WavFile::kPcm16 ? std::fmin(samples[i], 32767.0f / 32768.0f) : samples[i];
            // One 16-bit step is 1/32768, about 3.1e-5, so 1e-4 allows roughly three steps of
            // rounding. The float file gets a tolerance of 0 and must return the same values.
            ASSERT_NEAR(file.GetSamples()[i], expected, format == WavFile::kPcm16 ? 1e-4f : 0.0f);
        }
        std::remove(path.c_str());
    }
}

TEST(WavFile, FormatsAreMixedDownToOneChannel) {
    // Two channels of 24-bit samples: (+0.5, -0.25) and (-1.0, 0).
    std::vector<uint8_t> data = {0x00, 0x00, 0x40, 0x00, 0x00, 0xE0,
                                 0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    // The bytes are little-endian: 0x400000 / 0x800000 = 0.5, and 0xE00000 is -0x200000 once
    // sign-extended, so -0.25. Each frame becomes the mean of its channels: (0.5 - 0.25) / 2 =
    // 0.125 and (-1 + 0) / 2 = -0.5.
    std::vector<uint8_t> bytes = MakeWave(1, 2, 44100, 24, data);
    WavFile file;
    ASSERT_TRUE(file.Parse(bytes.data(), bytes.size()));
    EXPECT_EQ(file.GetSourceChannels(), 2);
    EXPECT_EQ(file.GetSampleRate(), 44100);
    ASSERT_EQ(file.GetSampleCount(), 2u);
    EXPECT_FLOAT_EQ(file.GetSamples()[0], 0.125f);
    EXPECT_FLOAT_EQ(file.GetSamples()[1], -0.5f);

    // 8-bit samples are unsigned around 0x80: (0xC0 - 0x80) / 128 = 0.5 and (0 - 128) / 128 = -1.
    // The same object is parsed again, so the second result must replace the first.
    std::vector<uint8_t> eightBit = MakeWave(1, 1, 8000, 8, {0x80, 0xC0, 0x00});
    ASSERT_TRUE(file.Parse(eightBit.data(), eightBit.size()));
    EXPECT_FLOAT_EQ(file.GetSamples()[1], 0.5f);
    EXPECT_FLOAT_EQ(file.GetSamples()[2], -1.0f);
}

// Float channels at the largest finite value mix down to it, not to an
// infinity: the sum of three of them overflows a float.
TEST(WavFile, FloatChannelsAtTheLargestValueMixDownFinite) {
    std::vector<uint8_t> data;
    // Two frames of three channels: all three at the negative limit, then two at the positive
    // limit and a zero.
    for (float value : {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 3.4028235e38f,
                        3.4028235e38f, 0.0f}) {
        const size_t at = data.size();
        data.resize(at + 4);
        std::memcpy(data.data() + at, &value, 4);
    }
    std::vector<uint8_t> wave = MakeWave(3, 3, 48000, 32, data);
    WavFile file;
    ASSERT_TRUE(file.Parse(wave.data(), wave.size()));
    ASSERT_EQ(file.GetSampleCount(), 2u);
    // Exact comparisons: the infinity lies one unit in the last place away.
    EXPECT_EQ(file.GetSamples()[0], -3.4028235e38f);
    // The expected mean is worked out in double, where twice the largest float still fits, and
    // narrowed only at the end.
    EXPECT_EQ(file.GetSamples()[1], float(3.4028235e38 * 2.0 / 3.0));
}

TEST(WavFile, DamagedFilesAreRefused) {
    std::vector<uint8_t> good = MakeWave(1, 1, 48000, 16, std::vector<uint8_t>(8, 0));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not RIFF", good});
    cases.back().bytes[0] = 'X';
    cases.push_back({"format chunk past the end", good});
    // Byte 16 is the low byte of the format chunk's size, so 16 becomes 255 in a file of 52 bytes.
    cases.back().bytes[16] = 0xFF;
    // 36 bytes are the 12-byte RIFF header and the whole 24-byte format chunk, so the file ends
    // exactly where the data chunk would begin.
    cases.push_back({"no data chunk", std::vector<uint8_t>(good.begin(), good.begin() + 36)});
    cases.push_back({"zero channels", MakeWave(1, 0, 48000, 16, {0, 0})});
    cases.push_back({"float of 16 bits", MakeWave(3, 1, 48000, 16, {0, 0})});
    cases.push_back({"compressed", MakeWave(2, 1, 48000, 4, {0, 0})});
    cases.push_back({"no rate", MakeWave(1, 1, 0, 16, {0, 0})});
    for (const Case& c : cases) {
        WavFile file;
        EXPECT_FALSE(file.Parse(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_EQ(file.GetSampleCount(), 0u) << c.what;
    }
    // A recording cut short keeps the whole frames it has.
    std::vector<uint8_t> cut(good.begin(), good.end() - 3);
    WavFile file;
    ASSERT_TRUE(file.Parse(cut.data(), cut.size()));
    EXPECT_EQ(file.GetSampleCount(), 2u);
    EXPECT_EQ(file.GetMissingDataBytes(), 3u);
    // Parsing an intact file with the same object must bring the missing count back to 0.
    ASSERT_TRUE(file.Parse(good.data(), good.size()));
    EXPECT_EQ(file.GetMissingDataBytes(), 0u);
    EXPECT_FALSE(file.Load(TempPath("missing.wav").c_str()));
}

}  // namespace
