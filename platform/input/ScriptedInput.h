// The input source of runs and tests without a person: a text script of
// what the user does, played one poll at a time.
//
// One command per line, led by the poll it happens at (1 is the input
// system's first poll; 0 is the machine as it starts, before the game looks
// at it); '#' starts a comment. Numbers are decimal or 0x hexadecimal.
//
//   <poll> key <scan code> down|up         a DirectInput scan code (0x1E is A); the
//                                          focus window gets its key and character messages
//   <poll> mouse move <dx> <dy> [<wheel>]
//   <poll> mouse <button 0-7> down|up
//   <poll> pad <slot 0-3> connect [<vendor> <product>]
//   <poll> pad <slot> disconnect
//   <poll> pad <slot> press|release <button>...   A B X Y LB RB START BACK
//                                                 UP DOWN LEFT RIGHT LTHUMB RTHUMB
//   <poll> pad <slot> thumb left|right <x> <y>    -32768..32767, up positive
//   <poll> pad <slot> trigger left|right <0-255>
//   <poll> joystick <n> attach [<axes> <buttons> <povs> [<vendor> <product>]]
//   <poll> joystick <n> axis <axis> <value>       -32768..32767
//   <poll> joystick <n> button <button> down|up
//   <poll> joystick <n> pov <angle>|centre        hundredths of a degree
//   <poll> joystick <n> detach
//   <poll> keyboard|mouse lost                    taken away until acquired again
//   <poll> focus off|on                           the game window's keyboard focus
//   0 xinput missing | 0 wmi missing              the machine lacks them
//   <poll> wait                                   the script stands still until the game lets
//                                                 it go on (GoOn); the polls of the commands
//                                                 after it count on from that poll
//
// A line that cannot be read is skipped and reported; the rest still plays.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/input/InputHardware.h"

namespace inputlayer {

class ScriptedSource final : public InputSource {
public:
    // Reads the script; `problems` receives one "line N: why" per skipped line.
    explicit ScriptedSource(const std::string& script,
                            std::vector<std::string>* problems = nullptr);

    void Attach(Hardware& hardware) override;
    void Pump(Hardware& hardware) override;
    void Rumble(uint32_t slot, uint16_t left, uint16_t right) override;
    // The dialog "shows" and closes: the caller's path around it runs.
    int32_t ConfigureDevices() override { return 0; }
    bool HasXInput() const override { return m_hasXInput; }
    bool HasPnpQueries() const override { return m_hasPnpQueries; }
    const char* GetName() const override { return "scripted"; }
    // Lets a waiting script go on; said before its wait, the wait passes at once.
    void GoOn() override { m_goOn = true; }

    // Commands read, and the last poll any of them names.
    size_t GetCommandCount() const { return m_commands.size(); }
    uint32_t GetLastPoll() const { return m_commands.empty() ? 0 : m_commands.back().poll; }
    // The motors of each slot as last set.
    xinput::Vibration GetVibration(uint32_t slot) const { return m_vibration[slot & 3]; }

private:
    enum class Op : uint8_t {
        Key, MouseMove, MouseButton, PadConnect, PadDisconnect, PadPress, PadRelease,
        PadThumb, PadTrigger, JoystickAttach, JoystickAxis, JoystickButton, JoystickPov,
        JoystickDetach, Lose, Focus, XInputMissing, WmiMissing, Wait,
    };
    // A command as read; what the arguments mean depends on the operation.
    struct Command {
        uint32_t poll = 0;
        uint32_t line = 0;
        Op op = Op::Key;
        uint32_t target = 0;     // scan code, button, slot, joystick number, device kind
        int32_t values[5] = {};  // the rest, in the order written
    };

    // False, with the reason, for a line that is no command.
    bool Read(const std::vector<std::string>& words, Command& command, std::string& why) const;
    void Run(Hardware& hardware, const Command& command);

    std::vector<Command> m_commands;  // by poll, then line
    size_t m_next = 0;
    // Polls the script stood still at its waits, and whether the game let it go on.
    uint32_t m_waited = 0;
    bool m_goOn = false;
    bool m_hasXInput = true;
    bool m_hasPnpQueries = true;
    xinput::Gamepad m_pads[4];
    std::map<uint32_t, uint32_t> m_joysticks;  // script number -> machine handle
    xinput::Vibration m_vibration[4];
};

}  // namespace inputlayer
