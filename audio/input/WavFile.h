// Mono float samples read from or written to RIFF/WAVE files: the capture
// source that plays a file, the signal synthesiser and the command-line tools
// share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tov/Memory/Memory.h"

class WavFile {
public:
    enum SampleFormat : uint8_t { kPcm16 = 0, kFloat32 = 1 };

    WavFile() = default;
    ~WavFile();
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    TOV_DECLARE_ALLOCATION

    // Reads 8-, 16-, 24- or 32-bit integer PCM or 32-bit float PCM (plain or
    // extensible header) and mixes every channel down to one. A file that is
    // not such a WAVE file, or whose chunks run past its end, is refused with
    // a log line and leaves the object empty.
    bool Load(const char* path);
    bool Parse(const uint8_t* bytes, size_t size);

    // Writes one channel; integer output is rounded and saturated.
    static bool Save(const char* path, const float* samples, size_t count, int32_t sampleRate,
                     SampleFormat format = kPcm16);

    void Clear();
    const float* GetSamples() const { return m_samples; }
    size_t GetSampleCount() const { return m_count; }
    int32_t GetSampleRate() const { return m_sampleRate; }
    int32_t GetSourceChannels() const { return m_channels; }
    // Bytes the data chunk promised beyond the end of the file (a recording
    // cut short keeps the whole frames it holds); 0 for a whole file.
    size_t GetMissingDataBytes() const { return m_missingBytes; }

private:
    float* m_samples = nullptr;
    size_t m_count = 0;
    int32_t m_sampleRate = 0;
    int32_t m_channels = 0;
    size_t m_missingBytes = 0;
};
