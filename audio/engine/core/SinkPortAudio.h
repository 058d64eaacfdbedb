// The normal output sink: a PortAudio output stream fed from a ring of 16
// buffers of 256 frames. The audio thread fills the ring; the stream callback
// takes one buffer per call and wakes the audio thread.
#pragma once

#include <cstdint>

#include "audio/engine/core/Sink.h"
#include "tov/Threads/CriticalSection.h"

// One output device as the selection sees it.
struct AuOutputDeviceInfo {
    const char* name = "";
    int32_t hostApiIndex = 0;
    int32_t hostApiType = 0;  // PortAudio's host type id
    int32_t maxOutputChannels = 0;
    bool isHostApiDefault = false;  // its interface's default output device
};

// The device for a format of `channels`: the default device when it has the
// channels, then per device in order the one whose interface ranks higher, or
// ranks the same and is its interface's default or matches `deviceName`.
// Only the interface of `preferredHostType` ranks (1); the others (-1) are
// never chosen by the walk. -1 when nothing fits. `log` hears every choice.
int32_t AuSelectOutputDevice(const AuOutputDeviceInfo* devices, int32_t count,
                             int32_t defaultDevice, uint32_t channels, int32_t preferredHostType,
                             const char* deviceName,
                             void (*log)(int32_t device, const AuOutputDeviceInfo& info));

class CAuSinkPortAudio : public CAuSink {
public:
    static constexpr uint32_t kNumSlots = 16;

    enum SubFormat : uint8_t { kPCM16 = 0, kFloat32 = 1 };

    CAuSinkPortAudio(const AuPlatformInitSettings& settings, uint32_t sampleRate);
    ~CAuSinkPortAudio() override;

    AURESULT Init() override;
    AURESULT Play() override;
    void Term() override;
    uint32_t GetWaitTime() override { return 1000; }
    bool IsStarved() override;
    void ResetStarvation() override;
    AURESULT IsDataNeeded(uint32_t& buffersNeeded) override;
    AURESULT PassData(const AuMixBuffer& buffer) override;
    AURESULT PassSilence(uint32_t frames) override;
    const char* GetName() const override { return "PortAudio"; }
    // PortAudio's output latency of the open stream, plus the buffers the
    // ring keeps queued ahead of the one just passed.
    double GetOutputLatency() const override;

    // The ring alone, for a format, without a device (the tests' way in);
    // deviceLatency stands for the open stream's output latency (seconds).
    AURESULT InitRing(AuChannelMask mask, SubFormat format, double deviceLatency = 0.0);
    // The buffers kept queued ahead of the device.
    uint32_t GetQueuedTarget() const { return m_queuedTarget; }
    // What the stream callback does with one device buffer of 256 frames.
    void DeliverToDevice(void* output);

    uint16_t GetBlockAlign() const { return m_blockAlign; }

private:
    bool TryFormat(AuChannelMask mask, SubFormat format);
    void SetFormat(AuChannelMask mask, SubFormat format);
    void FreeRing();

    AuPlatformInitSettings m_settings;
    uint32_t m_sampleRate;

    tov::CriticalSection m_ringLock;  // guards the slots and both indices
    struct Slot {
        uint8_t* data;
        bool filled;
    };
    Slot m_slots[kNumSlots] = {};
    uint32_t m_writeIndex = 0;
    uint32_t m_readIndex = 0;
    // Buffers kept queued: LatencyBuffer, or as many as the device's own
    // buffer holds when that is more (set with the ring).
    uint32_t m_queuedTarget = 4;
    double m_deviceLatency = 0.0;  // the open stream's output latency, seconds
    float m_convert[256 * 8];  // clamped samples before the 16-bit conversion

    bool m_paInitialised = false;
    void* m_stream = nullptr;  // PaStream
    bool m_exclusive = false;
    bool m_preferKernelStreaming = false;
    SubFormat m_subFormat = kPCM16;
    uint16_t m_channels = 0;
    uint16_t m_blockAlign = 0;
    bool m_starved = false;  // written by the callback under the ring lock
    bool m_playing = false;  // the stream was started; audio thread
    // Tick count (ms) of the callback's last call, or of the ring's start;
    // under the ring lock. A full ring the callback left this long is a
    // device that stopped taking buffers.
    uint32_t m_lastDelivery = 0;
    static constexpr uint32_t kStallMs = 2000;
};

// The output latency asked of PortAudio for a device: its default low
// latency, but no less than kSoundServerOutputLatency on a sound server's
// device. A server's low latency (two periods of a few milliseconds) is a
// buffer its client thread, at normal priority, cannot keep filled on a
// loaded machine; once it runs dry, ALSA's recovery through the server's
// plug-in leaves the stream silent for about two seconds (the song's time
// stops with it).
constexpr double kSoundServerOutputLatency = 0.060;
double AuSuggestedOutputLatency(const char* deviceName, double defaultLowLatency);

// How many 256-frame buffers the ring keeps queued for a device whose own
// buffer holds deviceLatency seconds: at least `asked` (LatencyBuffer), and
// at least the device's buffer, which it may ask to refill in one burst of
// callbacks (a sound server after a late wake-up), so that no buffer of the
// burst finds the ring empty; at most the ring's 16.
uint32_t AuQueuedBuffersFor(uint32_t asked, double deviceLatency, uint32_t sampleRate);

// PortAudio's host type ids, and the interfaces that stand in on this system
// for the two that the selection ranks.
constexpr int32_t kPaHostTypeALSA = 8;
constexpr int32_t kPaHostTypeJACK = 12;
