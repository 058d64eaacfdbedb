// RIFF/WAVE reading and writing. Every size read from a file is checked
// against what remains before it is used.
#include "audio/input/WavFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tov/Log/Log.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
// An extensible header only points at the real code. Parse replaces this value with the one from
// the sub-format field before its checks, so DecodeSample sees 1 or 3.
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr uint32_t kMaxChannels = 32;
// Far beyond any recording the game plays, small enough that a corrupt size
// cannot ask for an absurd allocation.
constexpr size_t kMaxFileBytes = size_t(1) << 31;

// Bytes are joined one by one, low byte first, so neither the host's byte order nor the alignment
// of p matters: 34 12 reads as 0x1234.
uint16_t ReadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void WriteU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Expects a format and width that Parse has accepted, and bits / 8 readable bytes at p. Integers
// land between -1 and 1; floats pass unscaled and may lie outside that range.
float DecodeSample(const uint8_t* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        float value;
        uint32_t word = ReadU32(p);
        std::memcpy(&value, &word, sizeof(value));
        // One NaN or infinity would spoil the whole frame's mean, so it counts as silence.
        return std::isfinite(value) ? value : 0.0f;
    }
    switch (bits) {
        case 8:
            // 8-bit WAVE samples are unsigned with silence at 128: 0 gives -1.0, 128 gives 0.0 and
            // 255 gives 0.992.
            return (float(p[0]) - 128.0f) / 128.0f;
        case 16:
            return float(int16_t(ReadU16(p))) / 32768.0f;
        case 24: {
            // The three bytes fill the top of the word so that the shift back down carries the
            // sign: FF FF FF becomes -256, then -1.
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            return float(v >> 8) / 8388608.0f;
        }
        default:
            // Dividing in double is exact, so the value is rounded once, on the way to float;
            // 2147483647 comes out as 1.0.
            return float(double(int32_t(ReadU32(p))) / 2147483648.0);
    }
}

}  // namespace

WavFile::~WavFile() {
    Clear();
}

void WavFile::Clear() {
    // Free is told the block's size, so m_count has to be the allocated count until this call is
    // done.
    if (m_samples != nullptr) tov::Free(m_samples, m_count * sizeof(float));
    m_samples = nullptr;
    m_count = 0;
    m_sampleRate = 0;
    m_channels = 0;
    m_missingBytes = 0;
}

bool WavFile::Load(const char* path) {
    Clear();
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        TOV_LOG(tov::kLogErr1, "WAV file %s cannot be opened", path);
        return false;
    }
    bool ok = false;
    uint8_t* bytes = nullptr;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size < 0 || size_t(size) > kMaxFileBytes || std::fseek(file, 0, SEEK_SET) != 0) {
        TOV_LOG(tov::kLogErr1, "WAV file %s has an unusable size", path);
    } else {
        // The extra byte lets an empty file still ask for a real block, so Parse refuses it as too
        // short. Free below must be given the same sum.
        bytes = static_cast<uint8_t*>(tov::Malloc(size_t(size) + 1, tov::kMemHintSizeKnown));
        if (bytes != nullptr && std::fread(bytes, 1, size_t(size), file) == size_t(size)) {
            ok = Parse(bytes, size_t(size));
            if (!ok) TOV_LOG(tov::kLogErr1, "WAV file %s refused", path);
        } else {
            TOV_LOG(tov::kLogErr1, "WAV file %s cannot be read", path);
        }
    }
    if (bytes != nullptr) tov::Free(bytes, size_t(size) + 1);
    std::fclose(file);
    return ok;
}

// Walks the chunks until it has both a format and a data chunk, in either order, then checks the
// format and decodes. The fields are filled only at the end, so a refusal leaves the object as
// Clear left it.
bool WavFile::Parse(const uint8_t* bytes, size_t size) {
    Clear();
    if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        TOV_LOG(tov::kLogErr1, "not a RIFF/WAVE stream");
        return false;
    }
    uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t missing = 0;
    size_t offset = 12;
    // offset never passes size, because the advance is checked before it is added; the subtraction
    // therefore cannot wrap.
    while (size - offset >= 8) {
        const uint8_t* chunk = bytes + offset;
        uint32_t chunkSize = ReadU32(chunk + 4);
        size_t remaining = size - offset - 8;
        // Tested ahead of the overrun check, since data is the one chunk allowed to run past the
        // end. If it promises 1000 bytes and 600 remain, dataSize is 600 and missing is 400.
        if (std::memcmp(chunk, "data", 4) == 0) {
            // A truncated recording keeps what it holds.
            data = chunk + 8;
            dataSize = chunkSize <= remaining ? chunkSize : remaining;
            missing = chunkSize - dataSize;
        } else if (chunkSize > remaining) {
            TOV_LOG(tov::kLogErr1, "WAVE chunk runs past the end of the stream");
            return false;
        } else if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 16) {
                TOV_LOG(tov::kLogErr1, "WAVE format chunk too short");
                return false;
            }
            format = ReadU16(chunk + 8);
            channels = ReadU16(chunk + 10);
            rate = ReadU32(chunk + 12);
            blockAlign = ReadU16(chunk + 20);
            bits = ReadU16(chunk + 22);
            if (format == kFormatExtensible) {
                if (chunkSize < 40) {
                    TOV_LOG(tov::kLogErr1, "WAVE extensible format chunk too short");
                    return false;
                }
                // The sub-format starts 24 bytes into the chunk body, 32 with the chunk header;
                // its first two bytes hold the format code.
                format = ReadU16(chunk + 32);
            }
        }
        // Whatever follows is not looked at, so a damaged trailing chunk does not cause a refusal.
        if (data != nullptr && format != 0) break;
        // Chunks are padded to an even length that their size field leaves out: a size of 5
        // advances 8 + 5 + 1 = 14 bytes.
        size_t advance = 8 + size_t(chunkSize) + (chunkSize & 1);
        if (advance > size - offset) break;
        offset += advance;
    }
    if (format == 0 || data == nullptr) {
        TOV_LOG(tov::kLogErr1, "WAVE stream without format or data chunk");
        return false;
    }
    bool supported =
        (format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
        (format == kFormatFloat && bits == 32);
    // The blockAlign test makes frames tightly packed (16-bit stereo must say 4) and, with
    // channels and bits nonzero, rules out a division by zero below. The rate limit also keeps the
    // later cast to int32_t in range.
    if (!supported || channels == 0 || channels > kMaxChannels || rate == 0 || rate > 1000000 ||
        blockAlign != channels * (bits / 8)) {
        TOV_LOG(tov::kLogErr1, "unsupported WAVE format %u, %u channels, %u bits, %u Hz",
                unsigned(format), unsigned(channels), unsigned(bits), unsigned(rate));
        return false;
    }
    // A partial last frame is dropped: 10 bytes at 4 per frame give 2 frames. No frames at all is
    // still a success, with a null m_samples.
    size_t frames = dataSize / blockAlign;
    if (frames > 0) {
        m_samples =
            static_cast<float*>(tov::Malloc(frames * sizeof(float), tov::kMemHintSizeKnown));
        if (m_samples == nullptr) return false;
    }
    size_t bytesPerSample = bits / 8;
    for (size_t frame = 0; frame < frames; ++frame) {
        const uint8_t* p = data + frame * blockAlign;
        // Summed in double: float channels near the largest value would
        // overflow a float sum, and their mean is always a finite float.
        double sum = 0.0;
        for (uint16_t c = 0; c < channels; ++c)
            sum += DecodeSample(p + c * bytesPerSample, format, bits);
        m_samples[frame] = static_cast<float>(sum / channels);
    }
    m_count = frames;
    m_sampleRate = int32_t(rate);
    m_channels = channels;
    m_missingBytes = missing;
    return true;
}

bool WavFile::Save(const char* path, const float* samples, size_t count, int32_t sampleRate,
                   SampleFormat format) {
    uint16_t bits = format == kFloat32 ? 32 : 16;
    size_t dataBytes = count * (bits / 8);
    // The RIFF size field holds 36 + dataBytes in 32 bits, hence the limit. A count of 0 passes
    // and writes a header alone.
    if (sampleRate <= 0 || dataBytes > 0xFFFFFFFFu - 36) {
        TOV_LOG(tov::kLogErr1, "WAV file %s: nothing sensible to write", path);
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        TOV_LOG(tov::kLogErr1, "WAV file %s cannot be created", path);
        return false;
    }
    uint8_t header[44];
    std::memcpy(header, "RIFF", 4);
    // 36 is the 44-byte header without its first 8 bytes, which the RIFF size does not count.
    WriteU32(header + 4, uint32_t(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    WriteU32(header + 16, 16);
    WriteU16(header + 20, format == kFloat32 ? kFormatFloat : kFormatPcm);
    WriteU16(header + 22, 1);
    WriteU32(header + 24, uint32_t(sampleRate));
    WriteU32(header + 28, uint32_t(sampleRate) * (bits / 8));
    WriteU16(header + 32, bits / 8);
    WriteU16(header + 34, bits);
    std::memcpy(header + 36, "data", 4);
    WriteU32(header + 40, uint32_t(dataBytes));
    bool ok = std::fwrite(header, 1, sizeof(header), file) == sizeof(header);

    uint8_t buffer[4096];
    size_t used = 0;
    for (size_t i = 0; ok && i < count; ++i) {
        // NaN would slip through both clamps below, and converting it to an integer is undefined.
        float value = std::isfinite(samples[i]) ? samples[i] : 0.0f;
        if (format == kFloat32) {
            uint32_t word;
            std::memcpy(&word, &value, sizeof(word));
            WriteU32(buffer + used, word);
            used += 4;
        } else {
            // 1.0 becomes 32767 and -1.0 becomes -32767, while 1.5 scales to about 49150 and is
            // clamped. Parse divides by 32768, so full scale reads back slightly under 1.
            float scaled = std::nearbyint(value * 32767.0f);
            if (scaled > 32767.0f) scaled = 32767.0f;
            if (scaled < -32768.0f) scaled = -32768.0f;
            WriteU16(buffer + used, uint16_t(int16_t(scaled)));
            used += 2;
        }
        // 4096 is a multiple of both sample sizes, so used meets it exactly and never steps over
        // it.
        if (used == sizeof(buffer)) {
            ok = std::fwrite(buffer, 1, used, file) == used;
            used = 0;
        }
    }
    if (ok && used > 0) ok = std::fwrite(buffer, 1, used, file) == used;
    // Closing flushes what stdio still buffers, so a write error may first show here. It runs
    // after an earlier failure too, to release the file.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) TOV_LOG(tov::kLogErr1, "WAV file %s could not be written completely", path);
    return ok;
}
