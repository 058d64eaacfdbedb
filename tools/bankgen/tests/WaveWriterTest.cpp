// WAVE media and our ADPCM, read back the way the engine's sources read
// them: the header walk (fmt, cue, LIST/labl, smpl, data) and the block
// decoding, each written here from the engine's rules rather than from the
// writer, so the writer cannot agree with itself by mistake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio/engine/tests/data/AdpcmVector.h"
#include "tools/bankgen/AdpcmEncoder.h"
#include "tools/bankgen/MalformedBanks.h"
#include "tools/bankgen/WaveWriter.h"

namespace {

// Neither of these two readers checks bounds, so callers must know that the bytes are there.
uint16_t WaveU16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
uint32_t WaveU32(const uint8_t* at) {
    return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The cue chunk supplies the id and frame. The label stays empty unless a later labl chunk names
// the same id.
struct ParsedMarker {
    uint32_t cueId = 0;
    uint32_t frame = 0;
    std::string label;
};

// The format pointer leads into the parsed bytes, so they must outlive this struct. The accessors
// need it set and do not check; Mask reads up to byte 24, so the format has to be at least that
// long.
struct ParsedWave {
    // Set only when a data chunk is reached after a format chunk. Until then the other fields may
    // be partly filled.
    bool valid = false;
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
    bool hasLoop = false;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    std::vector<ParsedMarker> markers;

    uint16_t Tag() const { return WaveU16(fmt); }
    uint16_t Channels() const { return WaveU16(fmt + 2); }
    uint32_t Rate() const { return WaveU32(fmt + 4); }
    uint16_t BlockAlign() const { return WaveU16(fmt + 12); }
    uint16_t Bits() const { return WaveU16(fmt + 14); }
    uint32_t Mask() const { return WaveU32(fmt + 20); }
};

// The engine's header walk.
ParsedWave ParseWave(const std::vector<uint8_t>& bytes) {
    ParsedWave wave;
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();
    // The size is tested first, so the two comparisons never read past a short file.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return wave;
    // The walk starts behind RIFF, its size and WAVE. The RIFF size plays no part in it.
    size_t at = 12;
    bool cueRead = false;
    while (at + 8 <= size) {
        const uint8_t* head = data + at;
        const uint32_t chunkSize = WaveU32(head + 4);
        const bool isData = std::memcmp(head, "data", 4) == 0;
        // The loop condition keeps this subtraction from wrapping. A data chunk may claim more
        // than the file holds and still parse; StartResult turns that case down.
        if (!isData && chunkSize > size - at - 8) return wave;
        const uint8_t* body = head + 8;
        // The first format chunk counts, and a second one is stepped over.
        if (std::memcmp(head, "fmt ", 4) == 0 && wave.fmt == nullptr) {
            wave.fmt = body;
            wave.fmtSize = chunkSize;
        } else if (std::memcmp(head, "cue ", 4) == 0 && !cueRead) {
            if (wave.fmt == nullptr) return wave;
            cueRead = true;
            const uint32_t count = WaveU32(body);
            // Dividing avoids the overflow that 24 * count could have. A chunk of 76 bytes has
            // room for (76 - 4) / 24 = 3 markers.
            if (chunkSize < 4 || (chunkSize - 4) / 24 < count) return wave;
            // Each cue point takes 24 bytes after the count, with its id at byte 0 and its frame
            // at byte 4.
            for (uint32_t i = 0; i < count; ++i)
                wave.markers.push_back(
                    {WaveU32(body + 4 + 24 * i), WaveU32(body + 8 + 24 * i), std::string()});
        } else if (std::memcmp(head, "LIST", 4) == 0) {
            at += 12;  // only the list type is skipped: its sub-chunks are read as chunks
            // Going on to the end of the loop would jump over the whole list and lose its labels.
            continue;
        } else if (std::memcmp(head, "labl", 4) == 0 && cueRead) {
            if (chunkSize < 4) return wave;
            // A label goes to every marker with its id, and one that matches no marker is dropped.
            // That is why the cue chunk has to come first.
            for (ParsedMarker& marker : wave.markers) {
                if (marker.cueId == WaveU32(body))
                    marker.label = reinterpret_cast<const char*>(body + 4);
            }
        } else if (std::memcmp(head, "smpl", 4) == 0 && WaveU32(body + 28) != 0) {
            // The loop count is at byte 28, and the first loop record follows 36 bytes of fixed
            // fields with its start and end at bytes 8 and 12. Further loops are ignored.
            wave.hasLoop = true;
            wave.loopStart = WaveU32(body + 36 + 8);
            wave.loopEnd = WaveU32(body + 36 + 12);
        } else if (isData) {
            // The walk ends at the data chunk, so the format, cues, labels and loop must all stand
            // before it to be seen.
            if (wave.fmt == nullptr) return wave;
            wave.dataOffset = static_cast<uint32_t>(at + 8);
            wave.dataSize = chunkSize;
            wave.valid = true;
            return wave;
        }
        at += 8 + chunkSize;
        // An odd chunk is followed by a pad byte, skipped only if it is 0, so a chunk written
        // without padding is still found. With a start at 100 and 11 bytes of body, the next head
        // is at 119, or at 120 if byte 119 is 0.
        if (chunkSize % 2 != 0 && at < size && data[at] == 0) ++at;
    }
    // No data chunk was found, so the result is still invalid.
    return wave;
}

// IMA ADPCM as the engine decodes it.
constexpr int32_t kDecoderSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble. Both halves are equal because the sign bit has no say in the step
// size: magnitudes 0 to 3 lower the index by one, 4 to 7 raise it by 2 to 8.
constexpr int32_t kDecoderIndexMoves[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// Decodes whole blocks of `channels` channels into interleaved frames.
std::vector<int16_t> DecodeAdpcm(const uint8_t* data, size_t size, uint32_t channels) {
    std::vector<int16_t> frames;
    // Per channel, 4 header bytes and 32 bytes of nibbles. The header sample and 63 nibbles make
    // 64 frames, which leaves one nibble over.
    const size_t blockAlign = 36 * channels;
    // An incomplete block at the end is dropped.
    for (size_t block = 0; block + blockAlign <= size; block += blockAlign) {
        const size_t first = frames.size();
        frames.resize(first + 64 * channels);
        for (uint32_t channel = 0; channel < channels; ++channel) {
            // Inside a block the channels lie one after the other, 36 bytes each; only the output
            // is interleaved.
            const uint8_t* in = data + block + 36 * channel;
            int32_t sample = static_cast<int16_t>(WaveU16(in));
            int32_t index = in[2];
            // The header byte can hold up to 255, while the step table ends at 88.
            if (index > 88) index = 88;
            frames[first + channel] = static_cast<int16_t>(sample);
            for (uint32_t i = 1; i < 64; ++i) {
                const uint8_t byte = in[4 + (i - 1) / 2];
                // The low nibble comes first: frame 1 is the low half of byte 4, frame 2 its high
                // half, and frame 63 the low half of byte 35.
                const uint32_t nibble = (i - 1) % 2 == 0 ? (byte & 0xF) : (byte >> 4);
                int32_t difference =
                    ((2 * static_cast<int32_t>(nibble & 7) + 1) * kDecoderSteps[index]) / 8;
                // The sign is applied after the division, so both directions round alike. At index
                // 0 the step is 7: nibble 5 gives 11 * 7 / 8 = 9, nibble 13 gives -9.
                if ((nibble & 8) != 0) difference = -difference;
                sample = std::min(32767, std::max(-32768, sample + difference));
                // The index moves only after the difference is taken, so a nibble is decoded with
                // the step left by the one before. In the example above it goes from 0 to 4.
                index = std::min(88, std::max(0, index + kDecoderIndexMoves[nibble]));
                frames[first + i * channels + channel] = static_cast<int16_t>(sample);
            }
        }
    }
    return frames;
}

// What a source's start answers: 1, or 7 for media it must not read.
int32_t StartResult(const std::vector<uint8_t>& bytes) {
    const ParsedWave wave = ParseWave(bytes);
    // The channel mask ends at byte 24 of the format, so a shorter one is turned down before the
    // fields are used.
    if (!wave.valid || wave.fmtSize < 24) return 7;
    const uint16_t channels = wave.Channels();
    if (wave.Rate() == 0 || wave.BlockAlign() == 0 || channels == 0 || channels > 6) return 7;
    // Added in 64 bits, since a huge data size could wrap a 32-bit sum back into the file.
    if (static_cast<uint64_t>(wave.dataOffset) + wave.dataSize > bytes.size()) return 7;
    // The extensible form needs its full 40 bytes, while ADPCM needs exactly 36 bytes per channel
    // in a block. Every other tag is answered with 7.
    if (wave.Tag() == 0xFFFE) return wave.fmtSize >= 40 ? 1 : 7;
    if (wave.Tag() == 2) return wave.BlockAlign() == 36 * channels ? 1 : 7;
    return 7;
}

std::vector<int16_t> PcmFrames(const std::vector<uint8_t>& bytes, const ParsedWave& wave) {
    // Expects a valid wave parsed from these same bytes, with its data inside them. An odd last
    // byte is left out.
    std::vector<int16_t> frames(wave.dataSize / 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(WaveU16(bytes.data() + wave.dataOffset + 2 * i));
    return frames;
}

// The decoded samples must be at least as many as the signal's. A power of 1000000 against a noise
// of 100 gives 40 dB.
double SignalToNoiseDb(const std::vector<int16_t>& signal, const std::vector<int16_t>& decoded) {
    double power = 0.0;
    double noise = 0.0;
    for (size_t i = 0; i < signal.size(); ++i) {
        power += static_cast<double>(signal[i]) * signal[i];
        const double error = static_cast<double>(decoded[i]) - signal[i];
        noise += error * error;
    }
    // The floor of 1 keeps the result finite when both are identical.
    return 10.0 * std::log10(power / std::max(noise, 1.0));
}

TEST(BankgenWave, PcmIsTheExtensibleFormWithTheChannelMask) {
    struct Row {
        uint16_t channels;
        uint32_t mask;  // 0: the default
        uint32_t expectedMask;
    };
    // The first six rows leave the mask to the writer for each channel count; the last two set
    // their own, which must come through unchanged.
    const Row rows[] = {{1, 0, 0x4},  {2, 0, 0x3},  {3, 0, 0x7},   {4, 0, 0x33},
                        {5, 0, 0x37}, {6, 0, 0x3F}, {1, 0x1, 0x1}, {2, 0x30, 0x30}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.channels << " channels, mask " << row.mask);
        bankgen::WaveDescription wave =
            bankgen::MakeSineWave(bankgen::WaveEncoding::Pcm16, 1000.0f, 100, 44100, row.channels);
        wave.channelMask = row.mask;
        // The lowest 16-bit value, to show that the sign survives. Samples are interleaved, so
        // this is frame 1 in mono but the second channel of frame 0 otherwise.
        wave.frames[1] = -32768;
        const std::vector<uint8_t> bytes = bankgen::WriteWave(wave);
        const ParsedWave parsed = ParseWave(bytes);
        ASSERT_TRUE(parsed.valid);
        // The RIFF size leaves out its own tag and size field, 8 bytes.
        EXPECT_EQ(WaveU32(bytes.data() + 4), bytes.size() - 8);
        ASSERT_EQ(parsed.fmtSize, 40u);
        EXPECT_EQ(parsed.Tag(), 0xFFFE);
        EXPECT_EQ(parsed.Channels(), row.channels);
        EXPECT_EQ(parsed.Rate(), 44100u);
        EXPECT_EQ(parsed.BlockAlign(), 2 * row.channels);
        EXPECT_EQ(parsed.Bits(), 16);
        EXPECT_EQ(WaveU32(parsed.fmt + 8), 44100u * 2 * row.channels);
        EXPECT_EQ(parsed.Mask(), row.expectedMask);
        // The data ends the file, with no chunk or padding after it.
        EXPECT_EQ(parsed.dataOffset + parsed.dataSize, bytes.size());
        EXPECT_EQ(PcmFrames(bytes, parsed), wave.frames);
    }
}

TEST(BankgenWave, AdpcmFormatCarriesTheMaskAfterTheStandardFields) {
    for (uint16_t channels = 1; channels <= bankgen::kWaveMaxChannels; ++channels) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        const bankgen::WaveDescription wave =
            bankgen::MakeSineWave(bankgen::WaveEncoding::Adpcm, 440.0f, 130, 44100, channels);
        const std::vector<uint8_t> bytes = bankgen::WriteWave(wave);
        const ParsedWave parsed = ParseWave(bytes);
        ASSERT_TRUE(parsed.valid);
        ASSERT_EQ(parsed.fmtSize, 24u);
        EXPECT_EQ(parsed.Tag(), 2);
        EXPECT_EQ(parsed.Channels(), channels);
        EXPECT_EQ(parsed.BlockAlign(), 36 * channels);
        // Multiplied before dividing, so the fraction is lost only once: mono gives 24806, but
        // four channels give 99225, not 4 * 24806 = 99224.
        EXPECT_EQ(WaveU32(parsed.fmt + 8), 44100u * 36 * channels / 64);
        // Frames in a block, the same number the decoder uses.
        EXPECT_EQ(WaveU16(parsed.fmt + 18), 64);
        EXPECT_EQ(parsed.Mask(), bankgen::DefaultChannelMask(channels));
        // 130 frames take three blocks; the engine counts 192 frames.
        EXPECT_EQ(parsed.dataSize, 3u * 36 * channels);
        EXPECT_EQ(parsed.dataSize * 64 / parsed.BlockAlign(), 192u);
        EXPECT_EQ(parsed.dataOffset + parsed.dataSize, bytes.size());
    }
}

TEST(BankgenWave, AdpcmDecodesBackToTheSignal) {
    for (uint16_t channels : {1, 2, 6}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        // Each channel its own tone, so a channel out of place shows.
        const uint32_t frames = 4410;
        // 4410 frames fill 69 blocks, which decode to 4416 frames, so six of them are padding.
        std::vector<int16_t> signal(frames * channels);
        for (uint32_t i = 0; i < frames; ++i) {
            for (uint16_t c = 0; c < channels; ++c) {
                const double hertz = 440.0 * (c + 1);
                signal[i * channels + c] = static_cast<int16_t>(
                    std::lround(16000.0 * std::sin(2.0 * M_PI * hertz * i / 44100.0)));
            }
        }
        const std::vector<uint8_t> blocks = bankgen::EncodeAdpcm(signal.data(), frames, channels);
        ASSERT_EQ(blocks.size(), bankgen::AdpcmBlockCount(frames) * 36u * channels);
        std::vector<int16_t> decoded = DecodeAdpcm(blocks.data(), blocks.size(), channels);
        ASSERT_EQ(decoded.size(), 4416u * channels);
        // The padding repeats the last frame.
        for (uint32_t c = 0; c < channels; ++c)
            EXPECT_NEAR(decoded[4415 * channels + c], signal[(frames - 1) * channels + c], 400);
        // The padding is cut off so that both sides have the same length for the comparison.
        decoded.resize(signal.size());
        for (uint16_t c = 0; c < channels; ++c) {
            // Each channel is measured alone, so a bad one cannot hide behind the others.
            std::vector<int16_t> in;
            std::vector<int16_t> out;
            for (uint32_t i = 0; i < frames; ++i) {
                in.push_back(signal[i * channels + c]);
                out.push_back(decoded[i * channels + c]);
            }
            // Higher tones leave ADPCM less room: 46 dB at 440 Hz, 29.5 at 2640.
            EXPECT_GT(SignalToNoiseDb(in, out), c == 0 ? 44.0 : 28.0) << "channel " << c;
        }
    }
}

TEST(BankgenWave, AdpcmBlocksStartOnTheSignalAndLeaveTheLastNibbleUnused) {
    const bankgen::WaveDescription wave =
        bankgen::MakeSineWave(bankgen::WaveEncoding::Adpcm, 440.0f, 640, 44100, 2, 0.9f);
    const std::vector<uint8_t> blocks =
        bankgen::EncodeAdpcm(wave.frames.data(), 640, wave.channels);
    ASSERT_EQ(blocks.size(), 10u * 72);
    for (uint32_t block = 0; block < 10; ++block) {
        for (uint32_t c = 0; c < 2; ++c) {
            const uint8_t* in = blocks.data() + block * 72 + c * 36;
            // The header repeats the input sample exactly, so coding errors do not carry over from
            // block to block. A stereo block spans 128 samples, so block 3 starts at sample 384.
            EXPECT_EQ(static_cast<int16_t>(WaveU16(in)), wave.frames[block * 128 + c]);
            EXPECT_LE(in[2], 88);
            EXPECT_EQ(in[3], 0);
            EXPECT_EQ(in[35] >> 4, 0);
        }
    }
}

TEST(BankgenWave, CheckedInVectorIsOurEncodersAndDecodesAsListed) {
    std::vector<int16_t> input;
    std::vector<int16_t> listed;
    // The vector keeps its channels apart, while the encoder and decoder work on interleaved
    // frames.
    for (uint32_t i = 0; i < adpcm_vector::kFrames; ++i) {
        input.insert(input.end(), {adpcm_vector::kInput0[i], adpcm_vector::kInput1[i]});
        listed.insert(listed.end(), {adpcm_vector::kChannel0[i], adpcm_vector::kChannel1[i]});
    }
    std::vector<uint8_t> block(std::begin(adpcm_vector::kBlock), std::end(adpcm_vector::kBlock));
    // Decoded with the unused nibbles still set, which shows that the decoder ignores them.
    EXPECT_EQ(DecodeAdpcm(block.data(), block.size(), 2), listed);
    // The vector sets the unused nibbles the encoder leaves 0.
    block[35] &= 0x0F;
    // Byte 71 is 36 + 35, the last byte of the second channel, as byte 35 is of the first.
    block[71] &= 0x0F;
    EXPECT_EQ(bankgen::EncodeAdpcm(input.data(), adpcm_vector::kFrames, 2), block);
}

TEST(BankgenWave, LoopAndLabelledMarkersReadBack) {
    for (bankgen::WaveEncoding encoding :
         {bankgen::WaveEncoding::Pcm16, bankgen::WaveEncoding::Adpcm}) {
        SCOPED_TRACE(encoding == bankgen::WaveEncoding::Pcm16 ? "PCM" : "ADPCM");
        bankgen::WaveDescription wave = bankgen::MakeSineWave(encoding, 440.0f, 3000, 48000);
        // Loop points are plain frame numbers and read back as given, in ADPCM too, where neither
        // 1000 nor 1999 falls on a 64-frame block.
        wave.loop = bankgen::WaveLoop{1000, 1999};
        // "Chorus" makes a labl of odd size, padded to an even one.
        wave.markers = {{7, 100, "Chorus"}, {9, 2500, ""}, {12, 2900, "Odd"}};
        const std::vector<uint8_t> bytes = bankgen::WriteWave(wave);
        const ParsedWave parsed = ParseWave(bytes);
        ASSERT_TRUE(parsed.valid);
        ASSERT_TRUE(parsed.hasLoop);
        EXPECT_EQ(parsed.loopStart, 1000u);
        EXPECT_EQ(parsed.loopEnd, 1999u);
        ASSERT_EQ(parsed.markers.size(), 3u);
        EXPECT_EQ(parsed.markers[0].cueId, 7u);
        EXPECT_EQ(parsed.markers[0].frame, 100u);
        EXPECT_EQ(parsed.markers[0].label, "Chorus");
        EXPECT_EQ(parsed.markers[1].frame, 2500u);
        // An empty label must read back empty and not pick up the text of a neighbouring marker.
        EXPECT_EQ(parsed.markers[1].label, "");
        EXPECT_EQ(parsed.markers[2].label, "Odd");
        EXPECT_EQ(parsed.dataOffset + parsed.dataSize, bytes.size());
    }
}

}  // namespace

namespace {

TEST(BankgenWave, DamagedMediaAreRefusedAndOnlyThem) {
    const std::vector<bankgen::WaveVariant> variants = bankgen::MakeMalformedWaves();
    // Without this check an empty list would let the test pass with nothing tried.
    ASSERT_GE(variants.size(), 20u);
    for (const bankgen::WaveVariant& variant : variants) {
        SCOPED_TRACE(variant.name + ": " + variant.what);
        // Each variant brings its own expected answer, so the same loop can cover media that must
        // still start as well as media that must not.
        EXPECT_EQ(StartResult(variant.bytes), variant.expected);
    }
}

}  // namespace
