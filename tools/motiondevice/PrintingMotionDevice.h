// A motion device for the command-line tools: it plays nothing, and reports
// every frame in which the engine handed it a buffer (which player, which
// rate, frames, channels, peak and first samples) and keeps a total per
// player. The motion bank of fv_bankgen names it by default.
//
// Thread safety: the engine calls the device on its audio thread; register
// it and read the totals while no audio pass runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fv_motion_tool {

inline constexpr uint16_t kPrintingCompany = 0x2F;
inline constexpr uint16_t kPrintingDevice = 1;

// Receives one line per report, without its newline.
using MotionReport = void (*)(const std::string& line);

// Registers the device's factory with the engine under kPrintingCompany and
// kPrintingDevice. The engine's start empties its registry: call it after
// AU::SoundEngine::Init. Devices made from now on report to `report`, and
// the totals start again.
void RegisterPrintingMotionDevice(MotionReport report);

// One line per player that had the device: buffers and frames of each
// rate, and the peak over all of them.
std::vector<std::string> PrintingMotionTotals();

}  // namespace fv_motion_tool
