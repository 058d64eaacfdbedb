// A ring output device whose cursors the test moves by hand, and which can be
// made to vanish or to refuse formats.
#pragma once

#include <cstring>
#include <vector>

#include "platform/audio/RingOutputDevice.h"

// Replaces the platform's ring output with one driven by plain fields: a test points g_fakeRing at
// a FakeRingWorld, and the factory, device and buffer take their behaviour from it and record in
// it what they were given. The device and buffer use the pointer without checking it, so the world
// must outlive them, down to the Stop in the buffer's destructor. The cursors do not advance by
// themselves, even while a buffer plays.
struct FakeRingWorld {
    bool present = true;          // CreateRingDevice finds a device
    bool lost = false;            // position queries fail
    bool refuseSurround = false;  // 6-channel buffers are refused
    uint8_t speakerConfig = 4;
    uint32_t playCursor = 0;
    uint32_t writeCursor = 0;
    int devicesCreated = 0;
    int factoryCalls = 0;  // every attempt to open the device
    int buffersPlaying = 0;
    std::vector<uint8_t> ring;  // the secondary buffer's bytes
    // The records the device was last given.
    platform::RingFormat primaryFormat;
    platform::RingFormat bufferFormat;
};

inline FakeRingWorld* g_fakeRing = nullptr;

class FakeRingBuffer : public platform::IRingOutputBuffer {
public:
    explicit FakeRingBuffer(uint32_t bytes, bool primaryRing) : m_primaryRing(primaryRing) {
        // The bytes live in the world, where the test can read them. The 0xEE fill tells bytes
        // nobody wrote from written zeros.
        if (m_primaryRing) g_fakeRing->ring.assign(bytes, 0xEE);
        m_bytes = bytes;
    }
    ~FakeRingBuffer() override { Stop(); }
    bool Play() override {
        // Only a change of state is counted, so a second Play, or the destructor's Stop after an
        // explicit one, leaves the count right.
        if (!m_playing) ++g_fakeRing->buffersPlaying;
        m_playing = true;
        return true;
    }
    bool Stop() override {
        if (m_playing) --g_fakeRing->buffersPlaying;
        m_playing = false;
        return true;
    }
    bool GetCurrentPosition(uint32_t& play, uint32_t& write) override {
        if (g_fakeRing->lost) return false;
        play = g_fakeRing->playCursor;
        write = g_fakeRing->writeCursor;
        return true;
    }
    bool Lock(uint32_t offset, uint32_t bytes, void** first, uint32_t* firstBytes, void** second,
              uint32_t* secondBytes) override {
        if (g_fakeRing->lost || offset >= m_bytes) return false;
        // Splits a request that runs past the end: in a ring of 4096 bytes, 200 bytes at offset
        // 4000 give 96 there and 104 from the start. The offset check above keeps the subtraction
        // from wrapping.
        uint32_t head = bytes < m_bytes - offset ? bytes : m_bytes - offset;
        *first = g_fakeRing->ring.data() + offset;
        *firstBytes = head;
        *second = head < bytes ? g_fakeRing->ring.data() : nullptr;
        *secondBytes = bytes - head;
        return true;
    }
    // Nothing to copy back: Lock hands out pointers into the ring itself.
    bool Unlock(void*, uint32_t, void*, uint32_t) override { return true; }
    bool SetVolume(int32_t) override { return true; }

private:
    bool m_primaryRing;
    bool m_playing = false;
    uint32_t m_bytes = 0;
};

class FakeRingDevice : public platform::IRingOutputDevice {
public:
    bool GetSpeakerConfig(uint8_t& config) override {
        config = g_fakeRing->speakerConfig;
        return true;
    }
    bool SetPrimaryFormat(const platform::RingFormat& format) override {
        g_fakeRing->primaryFormat = format;
        return true;
    }
    bool PlayPrimary() override { return true; }
    bool StopPrimary() override { return true; }
    platform::IRingOutputBuffer* CreateBuffer(const platform::RingFormat& format, uint32_t bytes,
                                              uint32_t) override {
        // A refusal comes before the format is recorded, so bufferFormat keeps the last one
        // accepted.
        if (format.channels == 6 && g_fakeRing->refuseSurround) return nullptr;
        g_fakeRing->bufferFormat = format;
        return new FakeRingBuffer(bytes, true);
    }
};

inline platform::IRingOutputDevice* CreateFakeRingDevice() {
    if (g_fakeRing == nullptr) return nullptr;
    // Counted before the presence check, so three tries with no device give 3 factoryCalls and 0
    // devicesCreated.
    ++g_fakeRing->factoryCalls;
    if (!g_fakeRing->present) return nullptr;
    ++g_fakeRing->devicesCreated;
    return new FakeRingDevice();
}
