// A looping-ring audio output device: a primary buffer that fixes the
// device's format, and secondary buffers that loop while the device reads
// them at its play cursor. The sound engine's ring sink writes into one
// secondary buffer ahead of that cursor.
//
// No such device exists on Linux; tests install a fake one through the
// factory, and without a factory there is none.
#pragma once

#include <cstdint>

namespace platform {

// The device's format record: plain PCM (tag 1) for stereo, the extensible
// form (tag 0xFFFE, a 22-byte extension with the valid bits, the speakers
// and the 16-bit PCM sub-format) for the other layouts.
struct RingFormat {
    uint16_t formatTag = 1;
    uint16_t channels = 2;
    uint32_t sampleRate = 48000;
    uint32_t avgBytesPerSecond = 192000;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
    uint16_t extensionSize = 0;
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 3;  // speaker bits (3 stereo, 0x3F 5.1)
    bool pcm16SubFormat = false;
};

// Buffer flags a caller may ask for.
constexpr uint32_t kRingBufferGlobalFocus = 0x8000;  // keep playing without the window's focus

class IRingOutputBuffer {
public:
    virtual ~IRingOutputBuffer() = default;
    virtual bool Play() = 0;  // loops until Stop
    virtual bool Stop() = 0;
    // Byte offsets of the device's read position and of the first byte that
    // is safe to write; false when the device is gone.
    virtual bool GetCurrentPosition(uint32_t& playCursor, uint32_t& writeCursor) = 0;
    // Up to two regions when the range wraps around the end of the ring.
    virtual bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes,
                      void** second, uint32_t* secondBytes) = 0;
    virtual bool Unlock(void* first, uint32_t firstBytes, void* second, uint32_t secondBytes) = 0;
    // Hundredths of a decibel, 0 full level.
    virtual bool SetVolume(int32_t level) = 0;
};

class IRingOutputDevice {
public:
    virtual ~IRingOutputDevice() = default;
    // The speaker configuration the user chose (0 direct, 1 headphones,
    // 2 mono, 3 quad, 4 stereo, 5 surround, 6 5.1, 7 7.1, ...).
    virtual bool GetSpeakerConfig(uint8_t& config) = 0;
    virtual bool SetPrimaryFormat(const RingFormat& format) = 0;
    virtual bool PlayPrimary() = 0;
    virtual bool StopPrimary() = 0;
    // Null when the device refuses the format or the size.
    virtual IRingOutputBuffer* CreateBuffer(const RingFormat& format, uint32_t bytes,
                                            uint32_t flags) = 0;
};

// Builds the device, or answers null when there is none.
using RingDeviceFactory = IRingOutputDevice* (*)();
void SetRingDeviceFactory(RingDeviceFactory factory);
// Null without a factory or when the factory has no device.
IRingOutputDevice* CreateRingDevice();

}  // namespace platform
