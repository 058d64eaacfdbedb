// Capture of the instrument from an audio input device through PortAudio: one
// channel of 32-bit float at 48000 Hz, delivered on PortAudio's callback
// thread.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "audio/input/CaptureDevices.h"
#include "audio/input/SoundCapture.h"

class PortAudioCapture : public SoundCapture {
public:
    PortAudioCapture() = default;
    ~PortAudioCapture() override;

    // deviceIndex −1 takes the default input device (or the first device with
    // an input). Without any capture device, or when the device refuses the
    // format, the answer is false after a log line that says so; the program
    // goes on without instrument input.
    bool Open(int32_t deviceIndex);
    void Close();

    bool Start() override;
    void Stop() override;
    bool IsRunning() const override;
    // False once the stream ended without being stopped: the device went.
    bool IsPresent() const override { return !m_lost.load(std::memory_order_acquire); }
    const char* GetDescription() const override { return m_description; }
    // What PortAudio reports for the open stream.
    double GetInputLatency() const override;

    // Calls visit for every device that has an input; answers the count, or
    // -1 when PortAudio cannot start.
    using DeviceVisitor = void (*)(int32_t index, const char* name, int32_t channels,
                                   void* context);
    static int32_t ListCaptureDevices(DeviceVisitor visit, void* context);

private:
    struct Callbacks;  // PortAudio's callback, with access to Deliver

    void* m_stream = nullptr;  // PaStream
    bool m_initialised = false;
    std::atomic<bool> m_stopping{false};  // Stop or Close asked the stream to end
    std::atomic<bool> m_lost{false};      // set on PortAudio's thread
    int32_t m_channels = 1;
    char m_description[128] = "no capture device";
};

// The machine's PortAudio capture devices. PortAudio reads the device list
// when it starts, and listing it again is slow and loud, so the list is read
// afresh only when the sound cards changed (the kernel's card list, where
// the machine has one) or never was; a new device shows once no capture
// holds PortAudio open (its list is the one it read at its start).
class PortAudioDeviceSource final : public ICaptureDeviceSource {
public:
    bool List(std::vector<CaptureDeviceInfo>& devices) override;
    SoundCapture* Open(const CaptureDeviceInfo& device) override;

private:
    std::string m_cards;  // the card list when the devices were listed
    std::vector<CaptureDeviceInfo> m_devices;
    bool m_listed = false;
};
