// Plug-and-play device ids of the input layer's game controllers.
#include "platform/input/PnpDevices.h"

#include <cstdio>

#include "platform/input/InputHardware.h"

namespace wmi {

// Lists the machine's attached joysticks as plug-and-play id strings: those with an XInput slot in
// the USB form with &IG_, the others in the HID form.
bool QueryPnpEntityDeviceIds(std::vector<std::string>& out) {
    // Cleared before the early return, so a failed query leaves no ids of an earlier call.
    out.clear();
    const inputlayer::Hardware& hardware = inputlayer::Hardware::Get();
    const inputlayer::InputSource* source = hardware.GetSource();
    if (source == nullptr || !source->HasPnpQueries()) return false;
    char text[96];
    for (const inputlayer::Hardware::Joystick& joystick : hardware.GetJoysticks()) {
        if (!joystick.attached) continue;
        // Vendor 0x045E, product 0x028E, slot 0 and handle 3 give USB\VID_045E&PID_028E&IG_00\3.
        if (joystick.padSlot >= 0) {
            std::snprintf(text, sizeof(text), "USB\\VID_%04X&PID_%04X&IG_%02d\\%u", joystick.shape.vendor,
                          joystick.shape.product, joystick.padSlot, joystick.handle);
        } else {
            std::snprintf(text, sizeof(text), "HID\\VID_%04X&PID_%04X\\%u", joystick.shape.vendor,
                          joystick.shape.product, joystick.handle);
        }
        out.emplace_back(text);
    }
    return true;
}

}  // namespace wmi
