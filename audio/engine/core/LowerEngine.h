// The lower engine: the output sink and its switching, the output mixing
// buffer and the rendering of each 256-frame buffer. The voices, busses and
// the mixer join it as they are built; until then every buffer is silence.
//
// Thread safety: Init and Term on the game thread; everything else on the
// audio thread under the engine's global lock, except the focus flag, which
// the game thread writes (ReleaseAudioSink / RestoreAudioSink).
#pragma once

#include <cstdint>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/AuTypes.h"

class CAuSink;

class CAuLowerEngine {
public:
    static AURESULT Init(const AuPlatformInitSettings& settings);
    static void Term();

    // Follows the focus flag and recovers a lost device, then asks the sink
    // how many buffers to render now.
    static uint32_t GetNumBuffersNeeded();
    // Plays the current sink; the audio thread calls it when it starts.
    static void StartOutput();
    // Renders one buffer into the sink.
    static AURESULT RenderBuffer();

    static CAuSink* GetSink();
    // Makes `sink` current and hands the old one back to the caller; for
    // tools and tests that drive the engine with a sink of their own. Under
    // the engine's global lock.
    static CAuSink* ExchangeSink(CAuSink* sink);
    static uint32_t GetSampleRate();
    // The output buffer's channel mask, fixed when the engine started.
    static AuChannelMask GetChannelMask();
    static uint32_t GetFrameCount();
    static bool IsDummyActive();
    static bool IsRestoreGivenUp();
    static int32_t GetRestoreRetryCount();

    // Storage of mixing buffers in the lower-engine pool, by classes of
    // 1 KiB that keep up to two free buffers each, so that a steady mix takes
    // no block. Null when the pool has no room. Audio thread.
    static void* GetCachedBuffer(uint32_t size);
    static void ReleaseCachedBuffer(uint32_t size, void* buffer);
    // Frees the buffers the cache keeps; Term does it before the pool goes.
    static void FreeCachedBuffers();

    // Written by the game thread, read by the audio thread at its next frame.
    static void SetOutputWanted(bool wanted);

    // Number of restore attempts after a lost device.
    static constexpr int32_t kDeviceLossRetries = 10;
};
