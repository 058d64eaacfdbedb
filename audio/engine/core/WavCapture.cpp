// The output tap and its WAV writer.
#include "audio/engine/core/WavCapture.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "audio/engine/core/EngineState.h"
#include "audio/engine/objects/Mixer.h"
#include "tov/Files/File.h"

namespace {

// Keeps one process-wide output tap and uses it to record rendered buffers as a 16-bit PCM WAV.
// Start writes a header for zero frames and then installs Tap, which converts each buffer, appends
// it and counts its frames. Stop removes the tap before it rewrites the header with the final
// count, so the file's sizes are only right after Stop. The tap pointer and its context change
// together under the global lock.
AuOutputTap g_tap = nullptr;  // guarded by the global lock
void* g_tapContext = nullptr;

// Writes the low byte first whatever the host's byte order, as WAV fields need: 0x1234 becomes 34
// 12.
void PutU16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void PutU32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A plain 44-byte PCM header.
void BuildHeader(uint8_t* header, uint32_t sampleRate, uint16_t channels, uint32_t frames) {
    // Two bytes per sample: 256 stereo frames give 256 * 2 * 2 = 1024 bytes.
    uint32_t dataBytes = frames * channels * 2u;
    std::memcpy(header, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header adds 36; 1024 data
    // bytes give 1060.
    PutU32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutU32(header + 16, 16);
    PutU16(header + 20, 1);
    PutU16(header + 22, channels);
    PutU32(header + 24, sampleRate);
    // Bytes per second: 48000 Hz in stereo gives 192000.
    PutU32(header + 28, sampleRate * channels * 2u);
    PutU16(header + 32, static_cast<uint16_t>(channels * 2));
    PutU16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    PutU32(header + 40, dataBytes);
}

}  // namespace

void AuSetOutputTap(AuOutputTap tap, void* context) {
    tov::ScopedLock guard(AuGlobalLock());
    g_tap = tap;
    g_tapContext = context;
}

// Called by the lower engine for every buffer it hands to the sink.
void AuRunOutputTap(const float* interleaved, uint32_t frames, AuChannelMask channelMask) {
    if (g_tap != nullptr) g_tap(g_tapContext, interleaved, frames, channelMask);
}

bool AuWavCapture::Start(const char* path, uint32_t sampleRate, AuChannelMask channelMask) {
    if (m_file != nullptr) return false;
    m_file = tov::File::GetFile(path, tov::kFileWriteBinary, 0x8000, false);
    if (m_file != nullptr && !m_file->IsGood()) {
        delete m_file;
        m_file = nullptr;
    }
    if (m_file == nullptr) return false;
    m_sampleRate = sampleRate;
    m_channelMask = channelMask;
    // One channel per set bit, so a mask of 0x3 gives 2.
    m_channels = static_cast<uint16_t>(std::popcount(channelMask));
    m_frames = 0;
    uint8_t header[44];
    BuildHeader(header, m_sampleRate, m_channels, 0);
    m_writeFailed = m_file->Write(header, sizeof(header)) != sizeof(header);
    // Installed last, because Tap may run as soon as the lock is released and uses the file, the
    // layout and the frame count.
    AuSetOutputTap(&AuWavCapture::Tap, this);
    return true;
}

bool AuWavCapture::Stop() {
    // Without a running capture this repeats the last result, so the destructor may follow an
    // explicit Stop.
    if (m_file == nullptr) return !m_writeFailed;
    // Taking the global lock here waits out a Tap call in progress; after it the file and the
    // counters belong to this thread alone.
    AuSetOutputTap(nullptr, nullptr);
    uint8_t header[44];
    BuildHeader(header, m_sampleRate, m_channels, m_frames);
    bool written = !m_writeFailed && m_file->Seek(0, 0);
    written = m_file->Write(header, sizeof(header)) == sizeof(header) && written;
    written = m_file->Flush() && m_file->IsGood() && written;
    delete m_file;
    m_file = nullptr;
    m_writeFailed = !written;
    return written;
}

void AuWavCapture::Tap(void* context, const float* interleaved, uint32_t frames,
                       AuChannelMask mask) {
    auto* self = static_cast<AuWavCapture*>(context);
    int16_t samples[256 * 8];
    uint32_t channels = self->m_channels;
    // The stack arrays hold 256 frames of 8 channels. A larger buffer is left out whole and not
    // counted, so the header still matches the data.
    if (frames > 256 || channels > 8) return;
    uint32_t count = frames * channels;
    if (interleaved == nullptr || mask != self->m_channelMask) {
        // Silence, or an engine of another layout than the capture was
        // started for: the file keeps its own layout.
        std::memset(samples, 0, count * sizeof(int16_t));
    } else {
        float clamped[256 * 8];
        for (uint32_t i = 0; i < count; ++i) {
            const float sample = interleaved[i];
            // Limits samples to full scale before the conversion to 16 bits; 1.3 becomes 1.0.
            clamped[i] = sample > 1.0f ? 1.0f : (sample < -1.0f ? -1.0f : sample);
        }
        AuFloatToInt16(count, samples, clamped);
    }
    const uint32_t bytes = count * sizeof(int16_t);
    // The failure is remembered until Stop reports it; later good writes do not clear it.
    if (self->m_file->Write(samples, bytes) != bytes) self->m_writeFailed = true;
    self->m_frames += frames;
}
