// A copy of everything the engine sends to its sink, written to a 16-bit WAV
// file, so that tests and people can check what the engine plays. It hears
// each rendered buffer on the audio thread through the lower engine's tap.
//
// Thread safety: Start and Stop on the game thread; the tap runs on the audio
// thread under the engine's global lock, which Start and Stop take too.
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"

namespace tov {
class File;
}

// Called with each buffer handed to the sink (interleaved frames); null data
// means a buffer of silence.
using AuOutputTap = void (*)(void* context, const float* interleaved, uint32_t frames,
                             AuChannelMask channelMask);
void AuSetOutputTap(AuOutputTap tap, void* context);
// The lower engine's call for each buffer; audio thread, global lock held.
void AuRunOutputTap(const float* interleaved, uint32_t frames, AuChannelMask channelMask);

class AuWavCapture {
public:
    AuWavCapture() = default;
    ~AuWavCapture() { Stop(); }
    AuWavCapture(const AuWavCapture&) = delete;
    AuWavCapture& operator=(const AuWavCapture&) = delete;

    // Opens the file and installs the tap; false when the file cannot be
    // written or a capture runs already.
    bool Start(const char* path, uint32_t sampleRate, AuChannelMask channelMask);
    // Removes the tap and completes the header; false when any write of the
    // file failed (a full disk), so the file is not what was played.
    bool Stop();
    uint32_t GetFramesWritten() const { return m_frames; }

private:
    static void Tap(void* context, const float* interleaved, uint32_t frames, AuChannelMask mask);

    tov::File* m_file = nullptr;
    uint32_t m_sampleRate = 0;
    uint16_t m_channels = 0;
    AuChannelMask m_channelMask = 0;
    uint32_t m_frames = 0;
    bool m_writeFailed = false;  // audio thread while the tap runs, then game thread
};
