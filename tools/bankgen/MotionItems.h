// Bank items of motion output: the motion bus (item 16), written in the
// bus layout, and the motion node (item 17) with one source per device.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/bankgen/BankDescription.h"
#include "tools/bankgen/BankWriter.h"
#include "tools/bankgen/ItemWriter.h"

namespace bankgen {

// Type 16. The first motion bus a bank set loads becomes the master motion
// bus.
Item MotionBusItem(const BusDescription& bus, bool motionData);

// Type 17: the sources, the node block as its writer made it, the loop.
struct MotionSource {
    uint16_t companyId = 0;
    uint16_t deviceId = 0;
    float volumeOffset = 0.0f;  // dB
    SourceDescription source;
};
struct MotionNodeDescription {
    uint32_t id = 0;
    std::vector<MotionSource> sources;
    std::vector<uint8_t> nodeBlock;
    int16_t loopCount = 1;  // 0 loops forever
    uint16_t loopMin = 0;
    uint16_t loopMax = 0;
};
Item MotionNodeItem(const MotionNodeDescription& node);

// The motion bank: a master bus, a master motion bus, a motion node whose
// one source is a sine for the device (company, device), and a 2-D sound
// of a 440 Hz sine on the master bus, each played by its event. The sine is media at the motion rate, so the voice plays it
// without resampling. `fv_bankgen motion` writes it.
inline constexpr const char* kMotionBankName = "Motion";
inline constexpr const char* kMotionEvent = "Play_Motion_Rumble";
inline constexpr const char* kMotionNode = "Motion_Rumble";
inline constexpr const char* kMotionToneEvent = "Play_Motion_Tone";
inline constexpr const char* kMotionTone = "Motion_Tone";
inline constexpr const char* kMotionMasterBus = "Master_Motion_Bus";
inline constexpr const char* kMotionAudioBus = "Master_Audio_Bus";
inline constexpr uint32_t kMotionRate = 375;
inline constexpr float kMotionHertz = 25.0f;
inline constexpr uint32_t kMotionMedia = 1;
inline constexpr uint32_t kMotionToneMedia = 2;
BankDescription MakeMotionBank(uint16_t companyId, uint16_t deviceId, uint32_t durationMs = 1000);

}  // namespace bankgen
