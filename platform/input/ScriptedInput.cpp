// Reading an input script and playing it poll by poll.
#include "platform/input/ScriptedInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/window/Focus.h"
#include "platform/window/Keyboard.h"

namespace inputlayer {

namespace {

// A whole word as a number (decimal or 0x hexadecimal) within [low, high].
bool ScriptNumber(const std::string& word, int64_t low, int64_t high, int64_t& out) {
    // The number must use up the whole word: strtoll stops at the first character it cannot read,
    // so 12x leaves `end` on the x and is refused, as is a word without digits. `out` is written
    // on success alone.
    if (word.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a leftover value would
    // make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(word.c_str(), &end, 0);
    if (errno != 0 || end == word.c_str() || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool ScriptUpDown(const std::string& word, int32_t& down) {
    if (word == "down") down = 1;
    else if (word == "up") down = 0;
    else return false;
    return true;
}

struct PadButtonName {
    const char* name;
    uint16_t bit;
};

// Read compares these names letter for letter, so a small a is not A. Several names on one line
// are joined by OR, which needs a separate bit per entry.
constexpr PadButtonName kPadButtonNames[] = {
    {"A", xinput::XINPUT_GAMEPAD_A},
    {"B", xinput::XINPUT_GAMEPAD_B},
    {"X", xinput::XINPUT_GAMEPAD_X},
    {"Y", xinput::XINPUT_GAMEPAD_Y},
    {"LB", xinput::XINPUT_GAMEPAD_LEFT_SHOULDER},
    {"RB", xinput::XINPUT_GAMEPAD_RIGHT_SHOULDER},
    {"START", xinput::XINPUT_GAMEPAD_START},
    {"BACK", xinput::XINPUT_GAMEPAD_BACK},
    {"UP", xinput::XINPUT_GAMEPAD_DPAD_UP},
    {"DOWN", xinput::XINPUT_GAMEPAD_DPAD_DOWN},
    {"LEFT", xinput::XINPUT_GAMEPAD_DPAD_LEFT},
    {"RIGHT", xinput::XINPUT_GAMEPAD_DPAD_RIGHT},
    {"LTHUMB", xinput::XINPUT_GAMEPAD_LEFT_THUMB},
    {"RTHUMB", xinput::XINPUT_GAMEPAD_RIGHT_THUMB},
};

// A pad made by the script without ids: a common XInput pad's.
constexpr uint16_t kDefaultPadVendor = 0x045E;
constexpr uint16_t kDefaultPadProduct = 0x028E;

}  // namespace

// Cuts the comment from a line, splits it at white space, takes the poll number off the front and
// hands the rest to Read. A null `problems` drops the reports without changing which commands are
// kept.
ScriptedSource::ScriptedSource(const std::string& script, std::vector<std::string>* problems) {
    std::istringstream lines(script);
    std::string line;
    uint32_t number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t comment = line.find('#');
        if (comment != std::string::npos) line.erase(comment);
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;) words.push_back(word);
        if (words.empty()) continue;
        Command command;
        command.line = number;
        std::string why;
        int64_t poll = 0;
        if (!ScriptNumber(words[0], 0, 0x7FFFFFFF, poll)) {
            why = "no poll number";
        } else {
            command.poll = static_cast<uint32_t>(poll);
            words.erase(words.begin());
            // Read's result is not looked at, since a non-empty `why` marks failure here; Read
            // must therefore give a reason whenever it returns false.
            Read(words, command, why);
        }
        if (!why.empty()) {
            if (problems != nullptr) {
                problems->push_back("line " + std::to_string(number) + ": " + why + ", skipped");
            }
            continue;
        }
        m_commands.push_back(command);
    }
    // The script's lines need not be in poll order. The sort has to be stable so that a press and
    // a release written for the same poll keep their order. Attach, Pump and GetLastPoll rely on
    // ascending polls.
    std::stable_sort(m_commands.begin(), m_commands.end(),
                     [](const Command& a, const Command& b) { return a.poll < b.poll; });
}

// Matches the device word and what follows against the known commands. The branches fill `values`
// in the order Run reads them back, so the two change together. On failure the command may be half
// filled, and the caller throws it away.
bool ScriptedSource::Read(const std::vector<std::string>& words, Command& command,
                          std::string& why) const {
    const size_t count = words.size();
    // Checks the index as well as the value, so a missing word fails like a bad one. The limits
    // passed in must fit int32_t for the cast to keep the value.
    auto number = [&](size_t index, int64_t low, int64_t high, int32_t& out) {
        int64_t value = 0;
        if (index >= count || !ScriptNumber(words[index], low, high, value)) return false;
        out = static_cast<int32_t>(value);
        return true;
    };
    int32_t target = 0;
    auto fail = [&](const char* reason) {
        why = reason;
        return false;
    };
    if (count == 0) return fail("no command");
    const std::string& device = words[0];
    if (device == "key") {
        if (count != 3 || !number(1, 1, 255, target) || !ScriptUpDown(words[2], command.values[0])) {
            return fail("expected: key <scan code 1-255> down|up");
        }
        command.op = Op::Key;
    } else if (device == "mouse" && count >= 2 && words[1] == "move") {
        // This branch and the one for a lost mouse come before the button branch, which takes
        // whatever else begins with "mouse"; after it they would not be reached. Without a wheel
        // word `values[2]` keeps its 0.
        if (count < 4 || count > 5 || !number(2, -100000, 100000, command.values[0]) ||
            !number(3, -100000, 100000, command.values[1]) ||
            (count == 5 && !number(4, -100000, 100000, command.values[2]))) {
            return fail("expected: mouse move <dx> <dy> [<wheel>]");
        }
        command.op = Op::MouseMove;
    } else if (device == "mouse" && count == 2 && words[1] == "lost") {
        command.op = Op::Lose;
        target = static_cast<int32_t>(DeviceKind::Mouse);
    } else if (device == "keyboard" && count == 2 && words[1] == "lost") {
        command.op = Op::Lose;
        target = static_cast<int32_t>(DeviceKind::Keyboard);
    } else if (device == "mouse") {
        if (count != 3 || !number(1, 0, 7, target) || !ScriptUpDown(words[2], command.values[0])) {
            return fail("expected: mouse <button 0-7> down|up");
        }
        command.op = Op::MouseButton;
    } else if (device == "pad") {
        if (count < 3 || !number(1, 0, 3, target)) return fail("expected: pad <slot 0-3> ...");
        const std::string& action = words[2];
        if (action == "connect") {
            command.op = Op::PadConnect;
            // The defaults go in first, and ids written in the script replace them. It is both or
            // neither: a vendor without a product is refused.
            command.values[0] = kDefaultPadVendor;
            command.values[1] = kDefaultPadProduct;
            if (count != 3 && (count != 5 || !number(3, 0, 0xFFFF, command.values[0]) ||
                               !number(4, 0, 0xFFFF, command.values[1]))) {
                return fail("expected: pad <slot> connect [<vendor> <product>]");
            }
        } else if (action == "disconnect" && count == 3) {
            command.op = Op::PadDisconnect;
        } else if ((action == "press" || action == "release") && count > 3) {
            command.op = action == "press" ? Op::PadPress : Op::PadRelease;
            for (size_t i = 3; i < count; ++i) {
                const auto found =
                    std::find_if(std::begin(kPadButtonNames), std::end(kPadButtonNames),
                                 [&](const PadButtonName& entry) { return words[i] == entry.name; });
                if (found == std::end(kPadButtonNames)) return fail("unknown pad button");
                command.values[0] |= found->bit;
            }
        } else if (action == "thumb" && count == 6 && (words[3] == "left" || words[3] == "right")) {
            command.op = Op::PadThumb;
            // The side comes first, 0 for left and 1 for right, then the position; triggers use
            // the same layout.
            command.values[0] = words[3] == "right" ? 1 : 0;
            if (!number(4, -32768, 32767, command.values[1]) ||
                !number(5, -32768, 32767, command.values[2])) {
                return fail("thumb positions run from -32768 to 32767");
            }
        } else if (action == "trigger" && count == 5 && (words[3] == "left" || words[3] == "right")) {
            command.op = Op::PadTrigger;
            command.values[0] = words[3] == "right" ? 1 : 0;
            if (!number(4, 0, 255, command.values[1])) return fail("triggers run from 0 to 255");
        } else {
            return fail("unknown pad command");
        }
    } else if (device == "joystick") {
        if (count < 3 || !number(1, 0, 255, target)) return fail("expected: joystick <n> ...");
        const std::string& action = words[2];
        if (action == "attach") {
            command.op = Op::JoystickAttach;
            int32_t* shape = command.values;
            shape[0] = 2;
            shape[1] = 8;
            shape[2] = 1;
            shape[3] = 0x1234;
            shape[4] = 0x5678;
            const bool withShape = count >= 6 && number(3, 0, Hardware::kMaxJoystickAxes, shape[0]) &&
                                   number(4, 0, Hardware::kMaxJoystickButtons, shape[1]) &&
                                   number(5, 0, Hardware::kMaxJoystickPovs, shape[2]);
            const bool withIds =
                count == 8 && number(6, 0, 0xFFFF, shape[3]) && number(7, 0, 0xFFFF, shape[4]);
            // Three forms pass: 3 words for all defaults, 6 with a shape, 8 with a shape and ids.
            // Seven words fail because `withIds` needs exactly 8.
            if (count != 3 && !(withShape && (count == 6 || withIds))) {
                return fail("expected: joystick <n> attach [<axes> <buttons> <povs> [<vendor> <product>]]");
            }
        } else if (action == "detach" && count == 3) {
            command.op = Op::JoystickDetach;
        } else if (action == "axis" && count == 5) {
            command.op = Op::JoystickAxis;
            if (!number(3, 0, Hardware::kMaxJoystickAxes - 1, command.values[0]) ||
                !number(4, -32768, 32767, command.values[1])) {
                return fail("expected: joystick <n> axis <0-7> <-32768..32767>");
            }
        } else if (action == "button" && count == 5) {
            command.op = Op::JoystickButton;
            if (!number(3, 0, Hardware::kMaxJoystickButtons - 1, command.values[0]) ||
                !ScriptUpDown(words[4], command.values[1])) {
                return fail("expected: joystick <n> button <0-31> down|up");
            }
        } else if (action == "pov" && count == 4) {
            command.op = Op::JoystickPov;
            if (words[3] == "centre") {
                // kNoPovAngle goes through int32_t here and Run casts it back to uint32_t, which
                // restores the same bits.
                command.values[0] = static_cast<int32_t>(Hardware::kNoPovAngle);
            } else if (!number(3, 0, 35999, command.values[0])) {
                return fail("expected: joystick <n> pov <0-35999>|centre");
            }
        } else {
            return fail("unknown joystick command");
        }
    } else if (device == "focus" && count == 2 && (words[1] == "on" || words[1] == "off")) {
        command.op = Op::Focus;
        command.values[0] = words[1] == "on" ? 1 : 0;
    } else if (device == "wait" && count == 1) {
        command.op = Op::Wait;
    } else if ((device == "xinput" || device == "wmi") && count == 2 && words[1] == "missing") {
        // Poll 0 is played inside Attach, so the flag is already down at the first Pump.
        if (command.poll != 0) return fail("a machine lacks XInput or WMI from poll 0");
        command.op = device == "xinput" ? Op::XInputMissing : Op::WmiMissing;
    } else {
        return fail("unknown command");
    }
    command.target = static_cast<uint32_t>(target);
    return true;
}

// Rewinds the script and plays the commands of poll 0. Joystick numbers start afresh because the
// handles in the map were given out by the machine attached before.
void ScriptedSource::Attach(Hardware& hardware) {
    m_next = 0;
    m_waited = 0;
    m_joysticks.clear();
    for (xinput::Gamepad& pad : m_pads) pad = xinput::Gamepad();
    // The sort puts poll 0 first, so the loop ends at the first later command. A wait at poll 0
    // holds nothing up, as Run does nothing for it.
    while (m_next < m_commands.size() && m_commands[m_next].poll == 0) {
        Run(hardware, m_commands[m_next++]);
    }
}

// Runs the commands that have come due, in order. A command is due at its own poll plus the polls
// spent waiting, so a poll count that jumps ahead plays what it skipped in one go.
void ScriptedSource::Pump(Hardware& hardware) {
    const uint32_t poll = hardware.GetPumpCount();
    while (m_next < m_commands.size() && m_commands[m_next].poll + m_waited <= poll) {
        const Command& command = m_commands[m_next];
        if (command.op == Op::Wait) {
            // Standing still: what follows keeps its distance from the poll
            // the game lets the script go on at, however many polls that takes.
            if (!m_goOn) {
                // Sets the total rather than adding to it, and makes the wait fall due again at
                // the next poll. Take a wait at poll 5 and a command at 7: poll 5 makes the total
                // 1, poll 9 makes it 5. If GoOn comes before poll 10, the wait passes there and
                // the command runs at 7 + 5 = 12, still two polls later.
                m_waited = poll - command.poll + 1;
                return;
            }
            // One GoOn pays for one wait; a second wait due at the same poll stops the script
            // again.
            m_goOn = false;
            ++m_next;
            continue;
        }
        Run(hardware, m_commands[m_next++]);
    }
}

void ScriptedSource::Rumble(uint32_t slot, uint16_t left, uint16_t right) {
    // Just recorded, for GetVibration to report. The mask keeps the index within the four slots,
    // so slot 5 lands on 1.
    m_vibration[slot & 3] = xinput::Vibration{left, right};
}

// Carries out one command on the machine, reading `target` and `values` as Read laid them out.
// Whether the command is due is for the callers to settle.
void ScriptedSource::Run(Hardware& hardware, const Command& command) {
    const int32_t* values = command.values;
    const uint32_t target = command.target;
    // Bound for pad commands and others alike: unmasked, a scan code such as 0x1E would index past
    // the four pads. Masked, it falls on slot 2 and the reference goes unused.
    xinput::Gamepad& pad = m_pads[target & 3];
    // Gives the machine's handle for the script's joystick number, or 0 when that number is not
    // attached.
    auto joystick = [&]() {
        const auto found = m_joysticks.find(target);
        return found != m_joysticks.end() ? found->second : 0u;
    };
    switch (command.op) {
        case Op::Key:
            hardware.PressKey(target, values[0] != 0);
            // As a keyboard does: the focus window hears the key too.
            win32::SimulateScanCode(static_cast<uint32_t>(target), values[0] != 0);
            break;
        case Op::MouseMove:
            hardware.MoveMouse(values[0], values[1], values[2]);
            break;
        case Op::MouseButton:
            hardware.PressMouseButton(target, values[0] != 0);
            break;
        case Op::PadConnect:
            // A pad connects with nothing held, whatever state its slot was left in.
            pad = xinput::Gamepad();
            hardware.ConnectPad(target, static_cast<uint16_t>(values[0]),
                                static_cast<uint16_t>(values[1]));
            break;
        case Op::PadDisconnect:
            hardware.DisconnectPad(target);
            break;
        case Op::PadPress:
        case Op::PadRelease:
            // The machine takes a pad's state whole, so `pad` keeps it between commands. With A
            // and B held, releasing B clears that bit alone and A is sent again as held.
            if (command.op == Op::PadPress) {
                pad.buttons = static_cast<uint16_t>(pad.buttons | values[0]);
            } else {
                pad.buttons = static_cast<uint16_t>(pad.buttons & ~values[0]);
            }
            hardware.SetPadState(target, pad);
            break;
        case Op::PadThumb:
            (values[0] == 0 ? pad.thumbLX : pad.thumbRX) = static_cast<int16_t>(values[1]);
            (values[0] == 0 ? pad.thumbLY : pad.thumbRY) = static_cast<int16_t>(values[2]);
            hardware.SetPadState(target, pad);
            break;
        case Op::PadTrigger:
            (values[0] == 0 ? pad.leftTrigger : pad.rightTrigger) = static_cast<uint8_t>(values[1]);
            hardware.SetPadState(target, pad);
            break;
        case Op::JoystickAttach: {
            // A number already attached is left as it is; a second handle would replace the first
            // in the map, and the script could no longer reach the first joystick.
            if (joystick() != 0) break;
            JoystickShape shape;
            shape.name = "Joystick " + std::to_string(target);
            shape.axes = values[0];
            shape.buttons = values[1];
            shape.povs = values[2];
            shape.vendor = static_cast<uint16_t>(values[3]);
            shape.product = static_cast<uint16_t>(values[4]);
            m_joysticks[target] = hardware.AttachJoystick(shape);
            break;
        }
        case Op::JoystickAxis:
            hardware.MoveJoystickAxis(joystick(), static_cast<uint32_t>(values[0]), values[1]);
            break;
        case Op::JoystickButton:
            hardware.PressJoystickButton(joystick(), static_cast<uint32_t>(values[0]),
                                         values[1] != 0);
            break;
        case Op::JoystickPov:
            hardware.TurnJoystickPov(joystick(), 0, static_cast<uint32_t>(values[0]));
            break;
        case Op::JoystickDetach:
            hardware.DetachJoystick(joystick());
            // Frees the number, so a later attach under it gets a new handle instead of being
            // passed over.
            m_joysticks.erase(target);
            break;
        case Op::Lose:
            hardware.LoseDevice(static_cast<DeviceKind>(target));
            break;
        case Op::Wait:
            // Pump deals with waits before it calls Run, so this is reached from Attach alone.
            break;
        case Op::Focus:
            win32::SetFocus(values[0] != 0 ? hardware.GetGameWindow() : win32::kNoWindow);
            break;
        case Op::XInputMissing:
            m_hasXInput = false;
            break;
        case Op::WmiMissing:
            m_hasPnpQueries = false;
            break;
    }
}

}  // namespace inputlayer
