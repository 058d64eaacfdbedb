// The machine's device records and the delivery of their items.
#include "platform/input/InputHardware.h"

#include <algorithm>
#include <cstdio>

namespace inputlayer {

namespace {

// A joystick's instance id: "JOY" and its handle.
Guid JoystickInstance(uint32_t handle) {
    Guid guid;
    guid.bytes[0] = 'J';
    guid.bytes[1] = 'O';
    guid.bytes[2] = 'Y';
    // The handle goes in low byte first, so handle 0x0102 fills bytes 4 to 7 with 02 01 00 00.
    // Different handles therefore give different ids, which lets FindJoystick stop at the first
    // match.
    for (int i = 0; i < 4; ++i) guid.bytes[4 + i] = static_cast<uint8_t>(handle >> (8 * i));
    return guid;
}

// The POV angle of a pad's cross: up 0, clockwise in hundredths of a degree.
uint32_t CrossAngle(uint16_t buttons) {
    const bool up = (buttons & xinput::XINPUT_GAMEPAD_DPAD_UP) != 0;
    const bool down = (buttons & xinput::XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    const bool left = (buttons & xinput::XINPUT_GAMEPAD_DPAD_LEFT) != 0;
    const bool right = (buttons & xinput::XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    // Opposite directions cancel out, which keeps x and y within -1 to 1 and the table indexes
    // within 0 to 2. Up with right gives x = 1, y = 1 and so 4500; left with right and nothing
    // else gives the centre entry, kNoPovAngle.
    const int x = (right ? 1 : 0) - (left ? 1 : 0);
    const int y = (up ? 1 : 0) - (down ? 1 : 0);
    static constexpr uint32_t kAngles[3][3] = {
        {22500, 27000, 31500},  // y = -1, 0, 1 for x = -1
        {18000, Hardware::kNoPovAngle, 0},
        {13500, 9000, 4500},
    };
    return kAngles[x + 1][y + 1];
}

// The buttons of a pad's DirectInput face, in its button order.
constexpr uint16_t kFaceButtons[] = {
    xinput::XINPUT_GAMEPAD_A,           xinput::XINPUT_GAMEPAD_B,
    xinput::XINPUT_GAMEPAD_X,           xinput::XINPUT_GAMEPAD_Y,
    xinput::XINPUT_GAMEPAD_LEFT_SHOULDER, xinput::XINPUT_GAMEPAD_RIGHT_SHOULDER,
    xinput::XINPUT_GAMEPAD_BACK,        xinput::XINPUT_GAMEPAD_START,
    xinput::XINPUT_GAMEPAD_LEFT_THUMB,  xinput::XINPUT_GAMEPAD_RIGHT_THUMB,
};

// Turns a stick's vertical value round, as XInput counts up as positive and DirectInput counts
// down as positive. The lowest value has no 16-bit opposite, so -32768 becomes 32767 instead of
// 32768.
int32_t Negated(int16_t value) {
    return value == -32768 ? 32767 : -value;
}

}  // namespace

Hardware& Hardware::Get() {
    static Hardware hardware;
    return hardware;
}

// Listeners, the game window and the item sequence outlive a change of source, and listeners are
// not told of the reset. Joystick handles start again at 1, so instance ids repeat from one source
// to the next.
void Hardware::Install(std::unique_ptr<InputSource> source) {
    m_source = std::move(source);
    m_pumpCount = 0;
    std::fill(std::begin(m_keys), std::end(m_keys), false);
    std::fill(std::begin(m_mouseButtons), std::end(m_mouseButtons), false);
    m_joysticks.clear();
    for (PadSlot& pad : m_pads) pad = PadSlot();
    m_nextJoystick = 1;
    // Must come last: the source may attach controllers and pads from here, and the resets above
    // would wipe them out.
    if (m_source != nullptr) m_source->Attach(*this);
}

void Hardware::Pump() {
    // Counted before the source runs, so GetTime already answers 16 while the first poll's items
    // are delivered. Polls without a source count too.
    ++m_pumpCount;
    if (m_source != nullptr) m_source->Pump(*this);
}

// Hands the item to all listeners unfiltered; each has to pick out its own kind and joystick.
void Hardware::Deliver(const RawItem& item) {
    // Listeners only buffer what they hear: none comes or goes meanwhile.
    for (DeviceListener* listener : m_listeners) listener->OnItem(item);
}

void Hardware::PressKey(uint32_t scanCode, bool down) {
    // A repeated report of the same state ends here, so a held key yields one press item however
    // often the source reports it.
    if (scanCode == 0 || scanCode > 255 || m_keys[scanCode] == down) return;
    m_keys[scanCode] = down;
    Deliver(RawItem{DeviceKind::Keyboard, 0, scanCode, down ? 0x80 : 0});
}

void Hardware::MoveMouse(int32_t dx, int32_t dy, int32_t wheel) {
    const int32_t motion[3] = {dx, dy, wheel};
    for (uint32_t axis = 0; axis < 3; ++axis) {
        // Motion is relative, so nothing is stored and a zero component sends no item. A call with
        // (5, 0, -120) delivers 5 at offset 0 and -120 at offset 8, the offsets of X and Z in the
        // standard mouse format.
        if (motion[axis] != 0) Deliver(RawItem{DeviceKind::Mouse, 0, 4 * axis, motion[axis]});
    }
}

void Hardware::PressMouseButton(uint32_t button, bool down) {
    if (button >= 8 || m_mouseButtons[button] == down) return;
    m_mouseButtons[button] = down;
    Deliver(RawItem{DeviceKind::Mouse, 0, 12 + button, down ? 0x80 : 0});
}

uint32_t Hardware::AttachJoystick(const JoystickShape& shape) {
    Joystick joystick;
    joystick.handle = m_nextJoystick++;
    joystick.shape = shape;
    // The counts are bounded to the record's fixed arrays, a negative one becoming 0. The move,
    // press and turn methods rely on this when they check an index against the shape alone.
    joystick.shape.axes = std::clamp(shape.axes, 0, kMaxJoystickAxes);
    joystick.shape.buttons = std::clamp(shape.buttons, 0, kMaxJoystickButtons);
    joystick.shape.povs = std::clamp(shape.povs, 0, kMaxJoystickPovs);
    joystick.instance = JoystickInstance(joystick.handle);
    joystick.attached = true;
    // Growing the vector can move its records, so a pointer from FindJoystick must not be kept
    // across an attach.
    m_joysticks.push_back(joystick);
    return joystick.handle;
}

void Hardware::DetachJoystick(uint32_t handle) {
    // The record stays: device objects made for it answer that it is unplugged.
    for (Joystick& joystick : m_joysticks) {
        if (joystick.handle == handle) joystick.attached = false;
    }
}

// Finds detached controllers as well; callers have to look at the attached flag.
const Hardware::Joystick* Hardware::FindJoystick(const Guid& instance) const {
    for (const Joystick& joystick : m_joysticks) {
        if (joystick.instance == instance) return &joystick;
    }
    return nullptr;
}

const Hardware::Joystick* Hardware::FindJoystick(uint32_t handle) const {
    for (const Joystick& joystick : m_joysticks) {
        if (joystick.handle == handle) return &joystick;
    }
    return nullptr;
}

void Hardware::MoveJoystickAxis(uint32_t handle, uint32_t axis, int32_t value) {
    for (Joystick& joystick : m_joysticks) {
        if (joystick.handle != handle || !joystick.attached) continue;
        if (axis >= static_cast<uint32_t>(joystick.shape.axes)) return;
        // Clamped before the comparison, so 40000 reported twice is stored as 32767 and delivered
        // once.
        value = std::clamp(value, -32768, 32767);
        if (joystick.axes[axis] == value) return;
        joystick.axes[axis] = value;
        Deliver(RawItem{DeviceKind::Joystick, handle, axis, value});
        return;
    }
}

void Hardware::PressJoystickButton(uint32_t handle, uint32_t button, bool down) {
    for (Joystick& joystick : m_joysticks) {
        if (joystick.handle != handle || !joystick.attached) continue;
        if (button >= static_cast<uint32_t>(joystick.shape.buttons)) return;
        if (joystick.buttons[button] == down) return;
        joystick.buttons[button] = down;
        // Buttons follow the eight axis indexes, whatever the controller really has: button 3 is
        // object 11.
        Deliver(RawItem{DeviceKind::Joystick, handle, kFirstButtonObject + button, down ? 0x80 : 0});
        return;
    }
}

void Hardware::TurnJoystickPov(uint32_t handle, uint32_t pov, uint32_t angle) {
    for (Joystick& joystick : m_joysticks) {
        if (joystick.handle != handle || !joystick.attached) continue;
        if (pov >= static_cast<uint32_t>(joystick.shape.povs) || joystick.povs[pov] == angle) {
            return;
        }
        joystick.povs[pov] = angle;
        // POVs start at object 40. A centred one travels as -1, the signed form of kNoPovAngle.
        Deliver(RawItem{DeviceKind::Joystick, handle, kFirstPovObject + pov,
                        static_cast<int32_t>(angle)});
        return;
    }
}

void Hardware::ConnectPad(uint32_t slot, uint16_t vendor, uint16_t product) {
    if (slot >= xinput::XUSER_MAX_COUNT || m_pads[slot].connected) return;
    PadSlot& pad = m_pads[slot];
    pad.connected = true;
    pad.vendor = vendor;
    pad.product = product;
    pad.state = xinput::State();
    char name[64];
    std::snprintf(name, sizeof(name), "Game pad %u", slot + 1);
    JoystickShape face;
    face.name = name;
    face.vendor = vendor;
    face.product = product;
    face.type = 0x15;  // a game pad
    // These counts have to cover what SetPadState sends: six axes, the entries of kFaceButtons and
    // one POV. Controls beyond them would be dropped silently.
    face.axes = 6;
    face.buttons = 10;
    face.povs = 1;
    pad.joystick = AttachJoystick(face);
    // Relies on AttachJoystick having just appended the record, so nothing may attach another in
    // between.
    m_joysticks.back().padSlot = static_cast<int32_t>(slot);
}

void Hardware::DisconnectPad(uint32_t slot) {
    if (slot >= xinput::XUSER_MAX_COUNT || !m_pads[slot].connected) return;
    m_pads[slot].connected = false;
    // The slot keeps the old handle, but a reconnected pad gets a new record with a new handle and
    // instance id.
    DetachJoystick(m_pads[slot].joystick);
}

void Hardware::SetPadState(uint32_t slot, const xinput::Gamepad& gamepad) {
    if (slot >= xinput::XUSER_MAX_COUNT || !m_pads[slot].connected) return;
    PadSlot& pad = m_pads[slot];
    if (pad.state.gamepad == gamepad) return;
    pad.state.gamepad = gamepad;
    ++pad.state.packetNumber;
    // The same pad as DirectInput sees it.
    const uint32_t face = pad.joystick;
    MoveJoystickAxis(face, 0, gamepad.thumbLX);
    MoveJoystickAxis(face, 1, Negated(gamepad.thumbLY));
    MoveJoystickAxis(face, 2, gamepad.thumbRX);
    MoveJoystickAxis(face, 3, Negated(gamepad.thumbRY));
    // Spreads a trigger's 0 to 255 over the full axis range: 0 gives -32768, 128 gives 128 and 255
    // gives 32767. A released trigger thus rests at the low end, not at 0.
    MoveJoystickAxis(face, 4, gamepad.leftTrigger * 257 - 32768);
    MoveJoystickAxis(face, 5, gamepad.rightTrigger * 257 - 32768);
    for (uint32_t button = 0; button < std::size(kFaceButtons); ++button) {
        PressJoystickButton(face, button, (gamepad.buttons & kFaceButtons[button]) != 0);
    }
    TurnJoystickPov(face, 0, CrossAngle(gamepad.buttons));
}

void Hardware::SetVibration(uint32_t slot, const xinput::Vibration& vibration) {
    if (slot >= xinput::XUSER_MAX_COUNT) return;
    // Recorded even for an empty slot, and passed on to the source even when the speeds are
    // unchanged.
    m_pads[slot].vibration = vibration;
    if (m_source != nullptr) {
        m_source->Rumble(slot, vibration.leftMotorSpeed, vibration.rightMotorSpeed);
    }
}

void Hardware::LoseDevice(DeviceKind kind) {
    for (DeviceListener* listener : m_listeners) listener->OnLost(kind);
}

void Hardware::AddListener(DeviceListener* listener) {
    // A listener added twice would hear each item twice. The list does not own its listeners, so
    // each must be removed before it is destroyed.
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end()) {
        m_listeners.push_back(listener);
    }
}

void Hardware::RemoveListener(DeviceListener* listener) {
    std::erase(m_listeners, listener);
}

}  // namespace inputlayer
