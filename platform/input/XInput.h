// Game pads with the call granularity and the answers of XInput 1.3: four
// user slots, each read as a whole state whose packet number changes with
// every change of the pad, with two vibration motors. The library is
// "loaded" by name as XInput's is: a source without pads of this kind
// leaves it missing (LoadLibraryA answers null), which is no error.
//
// Main thread only.
#pragma once

#include <cstdint>

namespace xinput {

inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_BAD_ARGUMENTS = 160;
inline constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;

inline constexpr uint32_t XUSER_MAX_COUNT = 4;
inline constexpr uint32_t XINPUT_FLAG_GAMEPAD = 0x1;
inline constexpr uint8_t XINPUT_DEVTYPE_GAMEPAD = 0x1;
inline constexpr uint8_t XINPUT_DEVSUBTYPE_GAMEPAD = 0x1;

// Bits of Gamepad::buttons.
inline constexpr uint16_t XINPUT_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr uint16_t XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr uint16_t XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr uint16_t XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr uint16_t XINPUT_GAMEPAD_START = 0x0010;
inline constexpr uint16_t XINPUT_GAMEPAD_BACK = 0x0020;
inline constexpr uint16_t XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr uint16_t XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr uint16_t XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr uint16_t XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr uint16_t XINPUT_GAMEPAD_A = 0x1000;
inline constexpr uint16_t XINPUT_GAMEPAD_B = 0x2000;
inline constexpr uint16_t XINPUT_GAMEPAD_X = 0x4000;
inline constexpr uint16_t XINPUT_GAMEPAD_Y = 0x8000;

struct Gamepad {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0;   // 0-255
    uint8_t rightTrigger = 0;  // 0-255
    int16_t thumbLX = 0;       // -32768..32767, up and right positive
    int16_t thumbLY = 0;
    int16_t thumbRX = 0;
    int16_t thumbRY = 0;

    friend bool operator==(const Gamepad&, const Gamepad&) = default;
};

struct State {
    uint32_t packetNumber = 0;
    Gamepad gamepad;
};

struct Vibration {
    uint16_t leftMotorSpeed = 0;
    uint16_t rightMotorSpeed = 0;
};

struct Capabilities {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint16_t flags = 0;
    Gamepad gamepad;  // the resolution of each control (all bits set: full)
    Vibration vibration;
};

// Entry points, looked up by name in the loaded library.
using GetStateFunction = uint32_t (*)(uint32_t userIndex, State* state);
using SetStateFunction = uint32_t (*)(uint32_t userIndex, Vibration* vibration);
using GetCapabilitiesFunction = uint32_t (*)(uint32_t userIndex, uint32_t flags,
                                             Capabilities* capabilities);
using EnableFunction = void (*)(int32_t enable);
// Present in the library and never called by the game: they answer
// ERROR_DEVICE_NOT_CONNECTED.
using GetDSoundAudioDeviceGuidsFunction = uint32_t (*)(uint32_t userIndex, void* render,
                                                       void* capture);
using GetBatteryInformationFunction = uint32_t (*)(uint32_t userIndex, uint8_t deviceType,
                                                   void* information);
using GetKeystrokeFunction = uint32_t (*)(uint32_t userIndex, uint32_t reserved, void* keystroke);

// A loaded library; null is none.
enum class Module : uintptr_t {};
inline constexpr Module kNoModule{};

// "xinput1_3.dll" when the machine's source has XInput pads, else null.
Module LoadLibraryA(const char* name);
// The entry point of that name, or null.
void* GetProcAddress(Module module, const char* name);
void FreeLibrary(Module module);

}  // namespace xinput
