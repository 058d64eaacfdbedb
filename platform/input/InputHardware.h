// The machine behind the input layer: one keyboard, one mouse, any number
// of game controllers read through DirectInput, four XInput pad slots and
// the plug-and-play ids that tell XInput pads apart. A source (the SDL2
// source, or the scripted one for runs and tests without a person) feeds it
// with what the user does; DirectInput.h, XInput.h and PnpDevices.h read it.
//
// A source is asked for its news once per poll of the game's input system
// (Pump): the scripted source plays one step of its script there, the SDL2
// source hands over the events the window's pump collected.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputTypes.h"
#include "platform/input/XInput.h"
#include "platform/window/WindowTypes.h"

namespace inputlayer {

class Hardware;

// Where the machine's input comes from.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Called once when installed: the devices there from the start.
    virtual void Attach(Hardware& hardware) {}
    // The news since the last poll.
    virtual void Pump(Hardware& hardware) = 0;
    // A pad slot's motors were set (0-65535 each).
    virtual void Rumble(uint32_t slot, uint16_t left, uint16_t right) {}
    // The answer of DirectInput's configuration dialog: 0 shown and closed,
    // a failure code when it cannot be shown.
    virtual int32_t ConfigureDevices() { return static_cast<int32_t>(0x80004001); }
    // Whether XInput exists on this machine.
    virtual bool HasXInput() const { return true; }
    // Whether WMI answers plug-and-play queries.
    virtual bool HasPnpQueries() const { return true; }
    // The game is ready for what a script holds back until then (a
    // scripted source's "wait"); other sources have nothing to hold.
    virtual void GoOn() {}
    virtual const char* GetName() const = 0;
};

// What a game controller read through DirectInput has.
struct JoystickShape {
    std::string name = "Joystick";
    uint16_t vendor = 0;
    uint16_t product = 0;
    uint32_t type = 0x14;  // a DirectInput device type: joystick
    int32_t axes = 2;      // up to 8: X, Y, Z, Rx, Ry, Rz, two sliders
    int32_t buttons = 8;   // up to 32
    int32_t povs = 0;      // up to 4
};

// The machine's device kinds.
enum class DeviceKind : int32_t { Keyboard = 0, Mouse = 1, Joystick = 2 };

// An item on its way to the DirectInput devices that read it.
struct RawItem {
    DeviceKind kind = DeviceKind::Keyboard;
    uint32_t joystick = 0;   // the joystick's handle
    uint32_t object = 0;     // scan code; mouse offset; joystick object index
    int32_t value = 0;       // 0x80 or 0 for keys and buttons; motion; raw axis; POV angle
};

class DeviceListener;

class Hardware {
public:
    static constexpr int32_t kMaxJoystickAxes = 8;
    static constexpr int32_t kMaxJoystickButtons = 32;
    static constexpr int32_t kMaxJoystickPovs = 4;
    // Object indexes of a joystick: axes, then buttons, then POVs.
    static constexpr uint32_t kFirstButtonObject = kMaxJoystickAxes;
    static constexpr uint32_t kFirstPovObject = kFirstButtonObject + kMaxJoystickButtons;
    static constexpr uint32_t kNoPovAngle = 0xFFFFFFFF;

    // The process's machine, made on first use with no source.
    static Hardware& Get();

    // Replaces the source (null: none) and starts from a machine with only
    // a keyboard and a mouse: no controllers, no pads, every key up.
    void Install(std::unique_ptr<InputSource> source);
    InputSource* GetSource() const { return m_source.get(); }
    // Asks the source for its news (nothing without one).
    void Pump();
    // Polls so far since the source was installed.
    uint32_t GetPumpCount() const { return m_pumpCount; }

    // ---- What sources report.

    // A DirectInput scan code (1-255) goes down or up.
    void PressKey(uint32_t scanCode, bool down);
    void MoveMouse(int32_t dx, int32_t dy, int32_t wheel);
    void PressMouseButton(uint32_t button, bool down);
    // Answers the controller's handle (never 0).
    uint32_t AttachJoystick(const JoystickShape& shape);
    void DetachJoystick(uint32_t handle);
    // A raw axis value of -32768..32767, 0 at rest.
    void MoveJoystickAxis(uint32_t handle, uint32_t axis, int32_t value);
    void PressJoystickButton(uint32_t handle, uint32_t button, bool down);
    // Hundredths of a degree clockwise from up; kNoPovAngle when centred.
    void TurnJoystickPov(uint32_t handle, uint32_t pov, uint32_t angle);
    // A pad in an XInput slot (0-3); it shows as a DirectInput game pad too.
    void ConnectPad(uint32_t slot, uint16_t vendor, uint16_t product);
    void DisconnectPad(uint32_t slot);
    // A changed state raises the slot's packet number.
    void SetPadState(uint32_t slot, const xinput::Gamepad& gamepad);
    // The keyboard or the mouse stops delivering until it is acquired again.
    void LoseDevice(DeviceKind kind);

    // ---- What the interfaces read.

    struct Joystick {
        uint32_t handle = 0;
        JoystickShape shape;
        Guid instance;
        bool attached = false;
        int32_t axes[kMaxJoystickAxes] = {};
        bool buttons[kMaxJoystickButtons] = {};
        uint32_t povs[kMaxJoystickPovs] = {kNoPovAngle, kNoPovAngle, kNoPovAngle, kNoPovAngle};
        // The XInput slot it stands for, or -1.
        int32_t padSlot = -1;
    };
    struct PadSlot {
        bool connected = false;
        xinput::State state;
        xinput::Vibration vibration;
        uint32_t joystick = 0;  // the DirectInput face of the pad
        uint16_t vendor = 0;
        uint16_t product = 0;
    };

    bool IsKeyDown(uint32_t scanCode) const { return scanCode < 256 && m_keys[scanCode]; }
    bool IsMouseButtonDown(uint32_t button) const {
        return button < 8 && m_mouseButtons[button];
    }
    const std::vector<Joystick>& GetJoysticks() const { return m_joysticks; }
    const Joystick* FindJoystick(const Guid& instance) const;
    const Joystick* FindJoystick(uint32_t handle) const;
    const PadSlot& GetPad(uint32_t slot) const { return m_pads[slot & 3]; }
    void SetVibration(uint32_t slot, const xinput::Vibration& vibration);
    // Each listener hears the items of its kind (and joystick) as they come.
    void AddListener(DeviceListener* listener);
    void RemoveListener(DeviceListener* listener);
    // The window of the last cooperative level set: the game's window.
    void SetGameWindow(win32::WindowHandle window) { m_gameWindow = window; }
    win32::WindowHandle GetGameWindow() const { return m_gameWindow; }
    // Milliseconds stamped on items: 16 per poll.
    uint32_t GetTime() const { return m_pumpCount * 16; }
    uint32_t NextSequence() { return ++m_sequence; }

private:
    Hardware() = default;
    void Deliver(const RawItem& item);

    std::unique_ptr<InputSource> m_source;
    uint32_t m_pumpCount = 0;
    uint32_t m_sequence = 0;
    uint32_t m_nextJoystick = 1;
    bool m_keys[256] = {};
    bool m_mouseButtons[8] = {};
    std::vector<Joystick> m_joysticks;
    PadSlot m_pads[4];
    std::vector<DeviceListener*> m_listeners;
    win32::WindowHandle m_gameWindow = win32::kNoWindow;
};

// A DirectInput device that hears the machine's items. A listener only
// records what it hears: it neither adds nor removes listeners meanwhile.
class DeviceListener {
public:
    virtual ~DeviceListener() = default;
    virtual void OnItem(const RawItem& item) = 0;
    // The machine took the device away (its next read answers the loss).
    virtual void OnLost(DeviceKind kind) = 0;
};

}  // namespace inputlayer
