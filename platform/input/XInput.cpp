// XInput 1.3 over the input layer's pad slots.
#include "platform/input/XInput.h"

#include <cstring>

#include "platform/input/InputHardware.h"

namespace xinput {

namespace {

using inputlayer::Hardware;

// Whether the library is loaded: one module per process, as a DLL is.
bool g_loaded = false;
// LoadLibraryA sets it back to true. GetState and SetState follow it; GetCapabilities does not.
bool g_enabled = true;

// The state is written only on success, so after a failure the caller still holds what the last
// good read gave.
uint32_t GetState(uint32_t userIndex, State* state) {
    if (state == nullptr || userIndex >= XUSER_MAX_COUNT) return ERROR_BAD_ARGUMENTS;
    const Hardware::PadSlot& pad = Hardware::Get().GetPad(userIndex);
    if (!pad.connected) return ERROR_DEVICE_NOT_CONNECTED;
    // While disabled, a pad reads as at rest.
    *state = g_enabled ? pad.state : State{pad.state.packetNumber, Gamepad()};
    return ERROR_SUCCESS;
}

uint32_t SetState(uint32_t userIndex, Vibration* vibration) {
    if (vibration == nullptr || userIndex >= XUSER_MAX_COUNT) return ERROR_BAD_ARGUMENTS;
    if (!Hardware::Get().GetPad(userIndex).connected) return ERROR_DEVICE_NOT_CONNECTED;
    // While disabled the call still succeeds but sends zero speeds. The speeds asked for are not
    // kept, so enabling again does not bring them back.
    Hardware::Get().SetVibration(userIndex, g_enabled ? *vibration : Vibration());
    return ERROR_SUCCESS;
}

uint32_t GetCapabilities(uint32_t userIndex, uint32_t flags, Capabilities* capabilities) {
    // Flags of 0 and 1 pass; 2 fails, since 2 & ~1 leaves 2.
    if (capabilities == nullptr || userIndex >= XUSER_MAX_COUNT || (flags & ~XINPUT_FLAG_GAMEPAD) != 0) {
        return ERROR_BAD_ARGUMENTS;
    }
    if (!Hardware::Get().GetPad(userIndex).connected) return ERROR_DEVICE_NOT_CONNECTED;
    *capabilities = Capabilities();
    capabilities->type = XINPUT_DEVTYPE_GAMEPAD;
    capabilities->subType = XINPUT_DEVSUBTYPE_GAMEPAD;
    // 0xF3FF is every button bit but 0x0400 and 0x0800, which have no constant in XInput.h. As 16
    // bits -64 is 0xFFC0: the upper ten bits set.
    capabilities->gamepad = Gamepad{0xF3FF, 0xFF, 0xFF, -64, -64, -64, -64};
    capabilities->vibration = Vibration{0xFFFF, 0xFFFF};
    return ERROR_SUCCESS;
}

void Enable(int32_t enable) {
    g_enabled = enable != 0;
    // Motors keep their last speed until told otherwise, so disabling has to stop them here.
    if (!g_enabled) {
        for (uint32_t slot = 0; slot < XUSER_MAX_COUNT; ++slot) {
            if (Hardware::Get().GetPad(slot).connected) Hardware::Get().SetVibration(slot, Vibration());
        }
    }
}

uint32_t GetDSoundAudioDeviceGuids(uint32_t, void*, void*) {
    return ERROR_DEVICE_NOT_CONNECTED;
}

uint32_t GetBatteryInformation(uint32_t, uint8_t, void*) {
    return ERROR_DEVICE_NOT_CONNECTED;
}

uint32_t GetKeystroke(uint32_t, uint32_t, void*) {
    return ERROR_DEVICE_NOT_CONNECTED;
}

// Any value but zero would do for the comparisons; zero is kNoModule.
constexpr Module kXInputModule{0x1304};

struct EntryPoint {
    const char* name;
    void* function;
};

// The casts hide the signatures from the compiler: each function must match its pointer type in
// XInput.h, which callers cast back to.
const EntryPoint kEntryPoints[] = {
    {"XInputGetState", reinterpret_cast<void*>(&GetState)},
    {"XInputSetState", reinterpret_cast<void*>(&SetState)},
    {"XInputGetCapabilities", reinterpret_cast<void*>(&GetCapabilities)},
    {"XInputEnable", reinterpret_cast<void*>(&Enable)},
    {"XInputGetDSoundAudioDeviceGuids", reinterpret_cast<void*>(&GetDSoundAudioDeviceGuids)},
    {"XInputGetBatteryInformation", reinterpret_cast<void*>(&GetBatteryInformation)},
    {"XInputGetKeystroke", reinterpret_cast<void*>(&GetKeystroke)},
};

// Case does not matter, as with Windows file names, but a path in front of the name makes it fail.
bool IsXInputName(const char* name) {
    return name != nullptr && strcasecmp(name, "xinput1_3.dll") == 0;
}

}  // namespace

Module LoadLibraryA(const char* name) {
    const inputlayer::InputSource* source = Hardware::Get().GetSource();
    if (!IsXInputName(name) || source == nullptr || !source->HasXInput()) return kNoModule;
    g_loaded = true;
    g_enabled = true;
    return kXInputModule;
}

void* GetProcAddress(Module module, const char* name) {
    if (module != kXInputModule || !g_loaded || name == nullptr) return nullptr;
    for (const EntryPoint& entry : kEntryPoints) {
        // Unlike the library's name, an entry point's name must match in case too.
        if (std::strcmp(entry.name, name) == 0) return entry.function;
    }
    return nullptr;
}

void FreeLibrary(Module module) {
    // Only new lookups stop; pointers already handed out do not check g_loaded.
    if (module == kXInputModule) g_loaded = false;
}

}  // namespace xinput
