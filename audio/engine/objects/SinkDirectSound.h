// The fallback output sink: 16-bit frames written into a looping ring buffer
// of a ring output device, as many 256-frame blocks as fit into the part the
// device has already played. The device comes from the platform layer.
#pragma once

#include <cstdint>

#include "audio/engine/core/Sink.h"
#include "platform/audio/RingOutputDevice.h"

class CAuSinkDirectSound : public CAuSink {
public:
    CAuSinkDirectSound(const AuPlatformInitSettings& settings, uint32_t sampleRate);
    ~CAuSinkDirectSound() override;

    // Opens the device for the game window and negotiates the format.
    AURESULT Init(void* window);
    // Chooses mask 0x3F or 3 from a speaker configuration and checks that the
    // device takes a ring of that format; 68 when not even stereo works.
    AURESULT SetPrimaryFormat(uint8_t speakerConfig);

    AURESULT Init() override;
    AURESULT Play() override;
    void Term() override;
    uint32_t GetWaitTime() override;
    bool IsStarved() override { return m_starved; }
    void ResetStarvation() override { m_starved = false; }
    AURESULT IsDataNeeded(uint32_t& buffersNeeded) override;
    AURESULT PassData(const AuMixBuffer& buffer) override;
    AURESULT PassSilence(uint32_t frames) override;
    void* GetDeviceObject() override { return s_device; }
    const char* GetName() const override { return "Ring"; }

    uint32_t GetBufferSize() const { return m_bufferSize; }
    uint32_t GetWriteOffset() const { return m_writeOffset; }

private:
    platform::RingFormat FormatFor(AuChannelMask mask) const;
    uint32_t BufferFlags() const;
    // Writes one block; `fill` converts into the locked region.
    template <typename Fill>
    AURESULT WriteBlock(uint32_t bytes, Fill fill);

    AuPlatformInitSettings m_settings;
    uint32_t m_sampleRate;
    platform::IRingOutputBuffer* m_buffer = nullptr;
    uint32_t m_bufferSize = 0;
    uint32_t m_writeOffset = 0;
    uint32_t m_bytesToEnd = 0;
    uint32_t m_freeFrames = 0;
    uint32_t m_playCursor = 0;
    uint32_t m_writeCursor = 0;
    uint16_t m_bytesPerFrame = 0;
    bool m_starved = false;
    bool m_ownsDevice = false;  // this sink opened s_device

    // One device per process, as others may ask for it.
    static platform::IRingOutputDevice* s_device;
};
