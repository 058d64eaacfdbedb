// The input source of a person at the machine, over SDL2: keys (SDL's scan
// codes turned into DirectInput's), the mouse's motion, wheel and buttons,
// game controllers as the XInput pads of slots 0-3 (with rumble and
// hot-plug), and every other joystick as a DirectInput game controller with
// its axes, buttons and hats (a hat as POV angles).
//
// SDL's events reach the source through an event watch, whoever pumps
// SDL's queue: the window's pump when a window exists, else the source
// itself at each poll (and it then empties the queue of what it read).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputHardware.h"

union SDL_Event;

namespace inputlayer {

class SdlSource final : public InputSource {
public:
    // Null, with the reason, when SDL's game-controller part does not start.
    static std::unique_ptr<SdlSource> Create(std::string& why);
    // Whether SDL finds a display to open windows on.
    static bool HasDisplay();
    ~SdlSource() override;
    SdlSource(const SdlSource&) = delete;
    SdlSource& operator=(const SdlSource&) = delete;

    // The controllers there from the start.
    void Attach(Hardware& hardware) override;
    void Pump(Hardware& hardware) override;
    void Rumble(uint32_t slot, uint16_t left, uint16_t right) override;
    // SDL has no dialog for this: it fails, and the game keeps its bindings.
    int32_t ConfigureDevices() override { return static_cast<int32_t>(0x80004001); }
    const char* GetName() const override { return "SDL2"; }

    // The DirectInput scan code of an SDL scan code; 0 for none.
    static uint32_t ScanCodeOf(int32_t sdlScanCode);
    // Hundredths of a degree of an SDL hat position; centred: no angle.
    static uint32_t PovAngleOf(uint8_t hat);

private:
    SdlSource() = default;
    static int Watch(void* source, SDL_Event* event);
    void Handle(Hardware& hardware, const SDL_Event& event);
    void OpenDevice(Hardware& hardware, int32_t deviceIndex);
    void CloseDevice(Hardware& hardware, int32_t instanceId);

    struct Opened {
        int32_t instanceId = -1;  // SDL's joystick instance id
        void* controller = nullptr;  // SDL_GameController, for a pad
        void* joystick = nullptr;    // SDL_Joystick, for a DirectInput controller
        int32_t slot = -1;           // the XInput slot of a pad
        uint32_t handle = 0;         // the machine's handle of a joystick
    };
    Opened* Find(int32_t instanceId);

    struct Pending;
    std::unique_ptr<Pending> m_pending;  // events watched and not yet handled
    std::vector<Opened> m_opened;
    xinput::Gamepad m_pads[4];
};

}  // namespace inputlayer
