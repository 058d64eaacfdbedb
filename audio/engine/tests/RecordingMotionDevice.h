// A motion device for tests: Linux has none, so this one records every
// buffer the engine hands it, with its frames and first samples, and the
// calls around them. Devices made by its factory are listed in creation
// order until they are terminated.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/engine/plugin/AuPlugin.h"

namespace fv_motion_test {

constexpr uint32_t kCompany = 0x3A;
constexpr uint32_t kDevice = 7;       // takes stereo buffers
constexpr uint32_t kMonoDevice = 8;   // takes one channel
constexpr uint32_t kSilentDevice = 9;  // answers inactive

struct ReceivedBuffer {
    bool motionRate = false;  // the motion-rate buffer, else the audio-derived one
    uint32_t frame = 0;       // EndFrame calls before it
    uint16_t frames = 0;      // valid frames
    uint16_t capacity = 0;
    AuChannelMask mask = 0;
    std::vector<float> firstFrame;  // plane by plane, the first frame's samples
};

class RecordingMotionDevice final : public AU::IAuMotionDevicePlugin {
public:
    explicit RecordingMotionDevice(AuChannelMask format, bool active);
    ~RecordingMotionDevice() override;

    AURESULT Term(AU::IAuPluginMemAlloc* allocator) override;
    AURESULT Reset() override { return AU_Success; }
    AURESULT GetPluginInfo(AU::AuPluginInfo& info) override;
    AURESULT Init(AU::IAuPluginMemAlloc* allocator, void* deviceData, uint8_t player,
                  void* initData) override;
    void MixAudioBuffer(const AuMixBuffer& buffer) override { Record(buffer, false); }
    void MixMotionBuffer(const AuMixBuffer& buffer) override { Record(buffer, true); }
    void EndFrame() override { ++frames; }
    void Flush() override { ++flushes; }
    void Stop() override { ++stops; }
    void SetPlayerVolume(float value) override { gain = value; }
    bool IsStarved() override { return false; }
    bool IsActive() override { return m_active; }
    AuChannelMask GetFormat() override { return m_format; }

    // The devices alive now, in creation order.
    static std::vector<RecordingMotionDevice*>& Live();

    uint8_t player = 0;
    void* initData = nullptr;
    std::vector<ReceivedBuffer> received;
    uint32_t frames = 0;
    uint32_t flushes = 0;
    uint32_t stops = 0;
    float gain = 1.0f;

private:
    void Record(const AuMixBuffer& buffer, bool motionRate);

    AuChannelMask m_format;
    bool m_active;
};

// Registers the three devices under kCompany (again after a registry Term).
void RegisterRecordingMotionDevices();

}  // namespace fv_motion_test
