// The machine's plug-and-play entities as WMI's "Win32_PNPEntity" lists
// them: one device id per game controller, "USB\VID_vvvv&PID_pppp\..." with
// "&IG_nn" for a pad that XInput reads.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

namespace wmi {

// False when the machine's source answers no such queries (WMI missing);
// `out` is then empty.
bool QueryPnpEntityDeviceIds(std::vector<std::string>& out);

}  // namespace wmi
