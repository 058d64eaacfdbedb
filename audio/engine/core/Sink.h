// Output sinks: the last stage of the lower engine, handing each rendered
// 256-frame buffer to a device. The real sinks are the PortAudio sink and the
// ring sink; the dummy sink only keeps time.
//
// Thread safety: after creation only the audio thread calls a sink (under the
// engine's global lock); the PortAudio sink's stream callback runs on
// PortAudio's thread and meets the audio thread at the ring lock.
#pragma once

#include <cstdint>
#include <thread>

#include "audio/engine/core/AuMixBuffer.h"
#include "audio/engine/core/AuSettings.h"
#include "audio/engine/core/AuTypes.h"

// The format record a device is opened with, laid out as the platform's
// extensible wave format: plain 16-bit PCM for stereo, the extensible form
// with the 16-bit PCM sub-format for every other layout.
struct AuSinkWaveFormat {
    static constexpr uint16_t kTagPCM = 1;
    static constexpr uint16_t kTagExtensible = 0xFFFE;
    static constexpr uint16_t kExtensionSize = 22;

    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t avgBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    // The extension, zero for plain PCM.
    uint16_t extensionSize = 0;
    uint16_t validBitsPerSample = 0;
    uint32_t channelMask = 0;
    bool pcm16SubFormat = false;
};

class CAuSink {
public:
    // Creates the real sink: the PortAudio sink unless forced off, else (or
    // when it fails and the user does not refuse) the ring sink. Null when
    // none can be made; `userRefused` tells whether the user said no.
    // `fromAudioThread` turns every prompt into a notification.
    static CAuSink* Create(const AuPlatformInitSettings& settings, uint32_t sampleRate,
                           bool fromAudioThread, bool& userRefused);
    // Sinks are made in the lower-engine pool; Destroy runs Term, the
    // destructor and frees the memory there.
    static void Destroy(CAuSink* sink);
    // The 16-bit format record of a layout at a rate: channels from the
    // mask's bits, block alignment two bytes a channel.
    static AuSinkWaveFormat BuildWaveFormat(AuChannelMask mask, uint32_t sampleRate);

    virtual ~CAuSink() = default;
    virtual AURESULT Init() = 0;
    virtual AURESULT Play() = 0;
    virtual void Term() = 0;
    // The audio thread calls it when its restart event fires; no sink here
    // needs it.
    virtual void OnRestartRequest() {}
    // The longest wait of the audio thread for its wake event, in ms.
    virtual uint32_t GetWaitTime() = 0;
    virtual bool IsStarved() = 0;
    virtual void ResetStarvation() = 0;
    // Buffers of 256 frames to render now; anything but AU_Success means the
    // device failed.
    virtual AURESULT IsDataNeeded(uint32_t& buffersNeeded) = 0;
    virtual AURESULT PassData(const AuMixBuffer& buffer) = 0;
    virtual AURESULT PassSilence(uint32_t frames) = 0;
    virtual void* GetDeviceObject() { return nullptr; }
    // Seconds from a buffer handed over by PassData to its sound at the
    // device's output: the queue the sink keeps and the device's own
    // buffering. 0 for a sink without a device.
    virtual double GetOutputLatency() const { return 0.0; }
    // For logs: "PortAudio", "Ring", "Dummy".
    virtual const char* GetName() const = 0;
    // The one thread that renders for this sink when it is not the audio
    // thread; none (the default id) for the sinks the audio thread serves.
    virtual std::thread::id RenderThread() const { return {}; }

    AuChannelMask GetChannelMask() const { return m_channelMask; }
    bool IsReady() const { return m_ready; }

protected:
    AuChannelMask m_channelMask = 0;
    bool m_ready = false;
};

// Keeps the pace of a device without one: one buffer per period of the tick
// count.
class CAuSinkDummy : public CAuSink {
public:
    explicit CAuSinkDummy(uint32_t sampleRate);
    AURESULT Init() override { return AU_Success; }
    AURESULT Play() override { return AU_Success; }
    void Term() override {}
    uint32_t GetWaitTime() override;
    bool IsStarved() override { return false; }
    void ResetStarvation() override {}
    AURESULT IsDataNeeded(uint32_t& buffersNeeded) override;
    AURESULT PassData(const AuMixBuffer&) override { return AU_Success; }
    AURESULT PassSilence(uint32_t) override { return AU_Success; }
    const char* GetName() const override { return "Dummy"; }

    uint32_t GetPeriod() const { return m_period; }

private:
    uint32_t m_sampleRate;
    uint32_t m_lastDelivery;  // tick count of the last delivery, ms
    uint32_t m_period;        // ms per buffer, truncated
    uint16_t m_blockAlign = 4;
};

// Gives buffers to one thread only, one at a time: the engine's audio thread
// is never given one, so a tool, test or benchmark that runs the audio
// manager's pass itself decides which buffer each post lands in, whatever
// the machine's load. `Rendered` hears each buffer handed over.
class CAuThreadSink : public CAuSink {
public:
    CAuThreadSink(const char* name, std::thread::id renderThread)
        : m_name(name), m_renderThread(renderThread) {
        m_channelMask = 3;
    }
    AURESULT Init() override { return AU_Success; }
    AURESULT Play() override { return AU_Success; }
    void Term() override {}
    uint32_t GetWaitTime() override { return 50; }
    bool IsStarved() override { return false; }
    void ResetStarvation() override {}
    AURESULT IsDataNeeded(uint32_t& buffersNeeded) override {
        buffersNeeded = std::this_thread::get_id() == m_renderThread ? 1 : 0;
        return AU_Success;
    }
    AURESULT PassData(const AuMixBuffer&) override { return Rendered(); }
    AURESULT PassSilence(uint32_t) override { return Rendered(); }
    const char* GetName() const override { return m_name; }
    std::thread::id RenderThread() const override { return m_renderThread; }

protected:
    virtual AURESULT Rendered() { return AU_Success; }

private:
    const char* m_name;
    std::thread::id m_renderThread;
};

// Interleaved frames of the engine's layout in a sink's own, for a sink made
// after the engine started (a restore may find another layout): 5.1 and
// wider fold their centre and rears into a stereo output, else each channel
// keeps its place and what the source lacks is silent.
void AuFoldToStereo(const float* frame, float& left, float& right);
void AuRemapInterleaved(const float* source, uint32_t sourceChannels, float* out,
                        uint32_t outChannels, uint32_t frames);

// The engine's polling interval of sinks that do not wake the audio thread:
// a quarter of one buffer in whole milliseconds.
uint32_t AuPollingInterval(uint32_t sampleRate);

// Answers of the game's device prompt (the Windows codes): 7 is "no".
constexpr int32_t kDeviceAnswerNo = 7;
enum AuDeviceErrorKind : int32_t {
    AuDeviceNotConfigured = 0,  // asks whether to continue
    AuNoPlaybackDevice = 1,
    AuPlaybackDeviceLost = 2,
};

// The game's prompt for device problems at start-up (on the game thread).
// Without a handler nothing is shown and the answer is 0 (continue).
using AuDeviceErrorHandler = int32_t (*)(int32_t kind);
void AuSetDeviceErrorHandler(AuDeviceErrorHandler handler);
// The "device not configured" question is asked once per process; tests that
// each start an engine of their own forget the answer first.
void AuForgetDevicePromptAnswer();

// Device problems met on the audio thread are never prompted there: they
// wait here for the game thread. Answers the oldest kind, or -1.
int32_t AuTakeDeviceNotification();
// Posts that the playback device was lost (from the audio thread).
void AuNotifyDeviceLost();

// Wakes the audio thread, when there is one (the PortAudio callback's signal).
void AuWakeAudioThread();
