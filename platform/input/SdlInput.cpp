// SDL2's keyboard, mouse, game-controller and joystick events fed to the
// input layer's machine.
#include "platform/input/SdlInput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "platform/system/QuietStandardError.h"

namespace inputlayer {

// Passes SDL's events on to the input layer in two steps: an event watch copies input events into
// this queue as they reach SDL, and a pump later takes the batch out and turns it into calls on
// the machine. Opened devices are found by SDL's instance id and are either a pad in one of four
// slots or a plain joystick with a machine handle. A controller event tells of a single button or
// axis, so a slot's full state is kept between events and sent whole.
struct SdlSource::Pending {
    // Copies, in order of arrival: the pointer SDL hands the watch is good only during the
    // callback.
    std::vector<SDL_Event> events;
};

namespace {

// DirectInput's scan codes of SDL's, for the keys both know.
struct ScanPair {
    SDL_Scancode sdl;
    uint8_t scan;
};

// Both sides name a key by its place on the keyboard, so the user's layout plays no part.
// ScanCodeOf stops at the first match, so a second entry for an SDL code would have no effect.
constexpr ScanPair kScanPairs[] = {
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90}, {SDL_SCANCODE_STOP, 0x95}, {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0}, {SDL_SCANCODE_AC_HOME, 0xB2}, {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF}, {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8}, {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA}, {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// SDL's mouse buttons 1-5 (left, middle, right, X1, X2) as DirectInput's 0-7.
uint32_t MouseButtonOf(uint8_t sdlButton) {
    // SDL counts left, middle, right from 1 and DirectInput left, right, middle from 0, so the
    // last two trade places.
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        // The extra buttons move down by one, 4 to 3 and 8 to 7. Another number gives 8, one past
        // DirectInput's last button.
        default: return sdlButton >= 4 && sdlButton <= 8 ? sdlButton - 1u : 8u;
    }
}

// An XInput button bit of an SDL controller button; 0 for none.
uint16_t PadBitOf(uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: return xinput::XINPUT_GAMEPAD_A;
        case SDL_CONTROLLER_BUTTON_B: return xinput::XINPUT_GAMEPAD_B;
        case SDL_CONTROLLER_BUTTON_X: return xinput::XINPUT_GAMEPAD_X;
        case SDL_CONTROLLER_BUTTON_Y: return xinput::XINPUT_GAMEPAD_Y;
        case SDL_CONTROLLER_BUTTON_BACK: return xinput::XINPUT_GAMEPAD_BACK;
        case SDL_CONTROLLER_BUTTON_START: return xinput::XINPUT_GAMEPAD_START;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return xinput::XINPUT_GAMEPAD_LEFT_THUMB;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return xinput::XINPUT_GAMEPAD_RIGHT_THUMB;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return xinput::XINPUT_GAMEPAD_LEFT_SHOULDER;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return xinput::XINPUT_GAMEPAD_RIGHT_SHOULDER;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return xinput::XINPUT_GAMEPAD_DPAD_UP;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return xinput::XINPUT_GAMEPAD_DPAD_DOWN;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return xinput::XINPUT_GAMEPAD_DPAD_LEFT;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return xinput::XINPUT_GAMEPAD_DPAD_RIGHT;
        // Zero leaves the button mask in Handle as it is, whether it is set or cleared.
        default: return 0;
    }
}

// XInput counts up as positive; SDL counts down.
int16_t Upward(int16_t value) {
    // -32768 has no positive twin in 16 bits: 32768 would wrap back to -32768 and turn full up
    // into full down. It becomes 32767 instead.
    return value == -32768 ? 32767 : static_cast<int16_t>(-value);
}

bool IsInputEvent(uint32_t type) {
    // Window and quit events have lower numbers and stay out. Pump flushes by the same bounds, so
    // a change here belongs there too. A type let in without a case in Handle is dropped there.
    return (type >= SDL_KEYDOWN && type < SDL_CLIPBOARDUPDATE) ||
           (type >= SDL_MOUSEMOTION && type < SDL_DOLLARGESTURE);
}

}  // namespace

// Searches the table from the front: SDL_SCANCODE_A gives 0x1E. A key that is not listed gives 0,
// which Handle passes on to PressKey like another code.
uint32_t SdlSource::ScanCodeOf(int32_t sdlScanCode) {
    for (const ScanPair& pair : kScanPairs) {
        if (pair.sdl == sdlScanCode) return pair.scan;
    }
    return 0;
}

// Hundredths of a degree, clockwise from up: right-down is 135 degrees, so 13500. The centred hat
// falls to the default.
uint32_t SdlSource::PovAngleOf(uint8_t hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return Hardware::kNoPovAngle;
    }
}

bool SdlSource::HasDisplay() {
    // A window's own layer may have started video already.
    const bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
    if (!started) {
        // Probing the video drivers on a machine without a display makes
        // some of them complain on the terminal; a missing display is an
        // answer here, not a fault.
        win32::QuietStandardError quiet;
        const bool initialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        (void)quiet.Release();
        if (!initialised) return false;
    }
    // SDL falls back to drivers that draw nowhere: those are no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver, meaning that no video is running, counts as no display and must be ruled out
    // before strcmp reads the name.
    const bool shows = driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
                       std::strcmp(driver, "dummy") != 0;
    // Undoes just the start made above; video that was already running stays up. The driver's name
    // is compared before this, while video still runs.
    if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shows;
}

std::unique_ptr<SdlSource> SdlSource::Create(std::string& why) {
    // Starting the game-controller subsystem starts the joystick one with it, which OpenDevice
    // needs for plain joysticks. `why` is written on failure alone.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<SdlSource> source(new SdlSource());
    // Must exist before the watch is added, because Watch writes into it without a test and events
    // may come at once.
    source->m_pending = std::make_unique<Pending>();
    // Whoever pumps SDL's queue, the source hears every event as it comes.
    SDL_AddEventWatch(&SdlSource::Watch, source.get());
    return source;
}

SdlSource::~SdlSource() {
    // Comes first, since SDL would otherwise go on calling Watch with a pointer to a destroyed
    // object. The devices are then closed while their subsystem still runs.
    SDL_DelEventWatch(&SdlSource::Watch, this);
    for (Opened& opened : m_opened) {
        if (opened.controller != nullptr) {
            SDL_GameControllerClose(static_cast<SDL_GameController*>(opened.controller));
        }
        if (opened.joystick != nullptr) SDL_JoystickClose(static_cast<SDL_Joystick*>(opened.joystick));
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
}

int SdlSource::Watch(void* source, SDL_Event* event) {
    // Nothing is handled here: the watch has no machine at hand, and leaving the work to Pump
    // makes the changes fall within a poll.
    if (event != nullptr && IsInputEvent(event->type)) {
        static_cast<SdlSource*>(source)->m_pending->events.push_back(*event);
    }
    return 0;
}

// Null for a device that was not opened or is already closed. The pointer refers into `m_opened`,
// so do not keep it across an insertion or removal.
SdlSource::Opened* SdlSource::Find(int32_t instanceId) {
    for (Opened& opened : m_opened) {
        if (opened.instanceId == instanceId) return &opened;
    }
    return nullptr;
}

void SdlSource::Attach(Hardware& hardware) {
    // Present controllers are opened now, before the game enumerates; the
    // added events SDL also sends for them are then passed over.
    for (int32_t index = 0; index < SDL_NumJoysticks(); ++index) OpenDevice(hardware, index);
}

// Takes a device index, a place in SDL's list that shifts as devices come and go, and records the
// device under its instance id, which stays the same while it is connected.
void SdlSource::OpenDevice(Hardware& hardware, int32_t deviceIndex) {
    const SDL_JoystickID instanceId = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // A negative id means that the index names no device. The search turns away a second report of
    // a device that is already open.
    if (instanceId < 0 || Find(instanceId) != nullptr) return;
    Opened opened;
    opened.instanceId = instanceId;
    if (SDL_IsGameController(deviceIndex)) {
        // The lowest free slot wins: with 0 and 2 taken, a new pad gets 1. Four connected pads
        // leave `slot` at 4.
        int32_t slot = 0;
        while (slot < 4 && (hardware.GetPad(static_cast<uint32_t>(slot)).connected)) ++slot;
        if (slot < 4) {
            SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
            if (controller == nullptr) return;
            opened.controller = controller;
            opened.slot = slot;
            // The slot may have had another pad before, whose held buttons must not carry over.
            m_pads[slot] = xinput::Gamepad();
            hardware.ConnectPad(static_cast<uint32_t>(slot), SDL_GameControllerGetVendor(controller),
                                SDL_GameControllerGetProduct(controller));
            m_opened.push_back(opened);
            return;
        }
        // A fifth game controller is read as a plain joystick.
    }
    SDL_Joystick* joystick = SDL_JoystickOpen(deviceIndex);
    if (joystick == nullptr) return;
    JoystickShape shape;
    // SDL may return null for the name, and a std::string cannot be made from null.
    const char* name = SDL_JoystickName(joystick);
    shape.name = name != nullptr ? name : "Joystick";
    shape.vendor = SDL_JoystickGetVendor(joystick);
    shape.product = SDL_JoystickGetProduct(joystick);
    shape.axes = SDL_JoystickNumAxes(joystick);
    shape.buttons = SDL_JoystickNumButtons(joystick);
    shape.povs = SDL_JoystickNumHats(joystick);
    opened.joystick = joystick;
    opened.handle = hardware.AttachJoystick(shape);
    m_opened.push_back(opened);
}

void SdlSource::CloseDevice(Hardware& hardware, int32_t instanceId) {
    Opened* opened = Find(instanceId);
    // A game controller can be reported removed twice, as joystick and as controller; the second
    // report finds nothing and ends here.
    if (opened == nullptr) return;
    if (opened->controller != nullptr) {
        hardware.DisconnectPad(static_cast<uint32_t>(opened->slot));
        SDL_GameControllerClose(static_cast<SDL_GameController*>(opened->controller));
    }
    if (opened->joystick != nullptr) {
        hardware.DetachJoystick(opened->handle);
        SDL_JoystickClose(static_cast<SDL_Joystick*>(opened->joystick));
    }
    // Last, because `opened` points at the entry being erased.
    std::erase_if(m_opened, [instanceId](const Opened& entry) { return entry.instanceId == instanceId; });
}

void SdlSource::Pump(Hardware& hardware) {
    // Pumping twice costs nothing: the watch hears each event once, as it
    // enters SDL's queue. Without a window, whose pump empties the queue,
    // the source takes out what it heard so that the queue does not fill.
    SDL_PumpEvents();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        // SDL_FlushEvents takes in both ends of its range, hence the - 1 to match IsInputEvent's
        // open upper end.
        SDL_FlushEvents(SDL_KEYDOWN, SDL_CLIPBOARDUPDATE - 1);
        SDL_FlushEvents(SDL_MOUSEMOTION, SDL_DOLLARGESTURE - 1);
    }
    std::vector<SDL_Event> events;
    // The batch is taken out first: opening a device in Handle can make SDL send more events, and
    // Watch would then grow the vector during the loop. Those wait for the next Pump.
    events.swap(m_pending->events);
    for (const SDL_Event& event : events) Handle(hardware, event);
}

void SdlSource::Handle(Hardware& hardware, const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // The system's key repeats are dropped, so a held key gives one press and one release.
            if (event.key.repeat == 0) {
                hardware.PressKey(ScanCodeOf(event.key.keysym.scancode), event.type == SDL_KEYDOWN);
            }
            return;
        case SDL_MOUSEMOTION:
            hardware.MoveMouse(event.motion.xrel, event.motion.yrel, 0);
            return;
        // SDL counts in notches, so two notches away from the user, y = 2, become 240.
        case SDL_MOUSEWHEEL:
            // One notch is 120 as the wheel reports it on Windows.
            hardware.MoveMouse(0, 0, event.wheel.y * 120);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            hardware.PressMouseButton(MouseButtonOf(event.button.button),
                                      event.type == SDL_MOUSEBUTTONDOWN);
            return;
        case SDL_JOYDEVICEADDED:
            // For an added device `which` is a device index, while for a removed one it is the
            // instance id; the two are not interchangeable.
            OpenDevice(hardware, event.jdevice.which);
            return;
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEREMOVED:
            CloseDevice(hardware, event.jdevice.which);
            return;
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const Opened* opened = Find(event.type == SDL_CONTROLLERAXISMOTION ? event.caxis.which
                                                                               : event.cbutton.which);
            // Events of a device that is not open as a pad are passed over; a slot below 0 would
            // also index outside `m_pads`.
            if (opened == nullptr || opened->slot < 0) return;
            xinput::Gamepad& pad = m_pads[opened->slot];
            if (event.type == SDL_CONTROLLERAXISMOTION) {
                const int16_t value = event.caxis.value;
                // SDL's triggers run from 0 to 32767 and XInput's from 0 to 255: 16384 * 255 /
                // 32767 gives 127, and full travel gives 255. The value is worked out for the
                // thumb axes too, which do not use it.
                const auto trigger = static_cast<uint8_t>(std::max<int32_t>(value, 0) * 255 / 32767);
                switch (event.caxis.axis) {
                    case SDL_CONTROLLER_AXIS_LEFTX: pad.thumbLX = value; break;
                    case SDL_CONTROLLER_AXIS_LEFTY: pad.thumbLY = Upward(value); break;
                    case SDL_CONTROLLER_AXIS_RIGHTX: pad.thumbRX = value; break;
                    case SDL_CONTROLLER_AXIS_RIGHTY: pad.thumbRY = Upward(value); break;
                    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: pad.leftTrigger = trigger; break;
                    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: pad.rightTrigger = trigger; break;
                    default: return;
                }
            } else {
                const uint16_t bit = PadBitOf(event.cbutton.button);
                if (event.type == SDL_CONTROLLERBUTTONDOWN) pad.buttons = static_cast<uint16_t>(pad.buttons | bit);
                else pad.buttons = static_cast<uint16_t>(pad.buttons & ~bit);
            }
            hardware.SetPadState(static_cast<uint32_t>(opened->slot), pad);
            return;
        }
        case SDL_JOYAXISMOTION:
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
        // These events keep `which` in the same place, so reading it through jaxis serves buttons
        // and hats too. A game controller's entry has no joystick and stops at the test below.
        case SDL_JOYHATMOTION: {
            // Game controllers send these too; only plain joysticks are read here.
            const Opened* opened = Find(event.jaxis.which);
            if (opened == nullptr || opened->joystick == nullptr) return;
            if (event.type == SDL_JOYAXISMOTION) {
                hardware.MoveJoystickAxis(opened->handle, event.jaxis.axis, event.jaxis.value);
            } else if (event.type == SDL_JOYHATMOTION) {
                hardware.TurnJoystickPov(opened->handle, event.jhat.hat, PovAngleOf(event.jhat.value));
            } else {
                hardware.PressJoystickButton(opened->handle, event.jbutton.button,
                                             event.type == SDL_JOYBUTTONDOWN);
            }
            return;
        }
        default:
            return;
    }
}

void SdlSource::Rumble(uint32_t slot, uint16_t left, uint16_t right) {
    // A slot without an open controller matches nothing, and the call has no effect. SDL takes the
    // low-frequency motor first, which is XInput's left one.
    for (const Opened& opened : m_opened) {
        if (opened.slot == static_cast<int32_t>(slot) && opened.controller != nullptr) {
            // XInput's motors run until told otherwise; SDL's for a while.
            SDL_GameControllerRumble(static_cast<SDL_GameController*>(opened.controller), left, right,
                                     left == 0 && right == 0 ? 0 : 60000);
        }
    }
}

}  // namespace inputlayer
