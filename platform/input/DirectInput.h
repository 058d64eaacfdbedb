// The keyboard, mouse and game-controller interface with the call
// granularity and the answers of DirectInput 8: devices are enumerated,
// created from their instance ids, given a data format or an action map,
// acquired and read as buffered items (scan codes and key states for the
// keyboard, relative axes and buttons for the mouse, mapped controls for
// game controllers). The devices are those of the machine the input layer
// (InputHardware.h) holds, fed by its source.
//
// Main thread only: objects are counted plainly and read the layer's
// records without a lock.
#pragma once

#include <cstdint>

#include "platform/input/InputTypes.h"
#include "platform/window/WindowTypes.h"

namespace dinput {

using inputlayer::Guid;

// Results. Failures are negative.
using Result = int32_t;
inline constexpr Result DI_OK = 0;
// Also DI_NOEFFECT and DI_BUFFEROVERFLOW: success with nothing done, or items lost.
inline constexpr Result S_FALSE = 1;
inline constexpr Result DIERR_INPUTLOST = static_cast<Result>(0x8007001E);
inline constexpr Result DIERR_NOTACQUIRED = static_cast<Result>(0x8007000C);
inline constexpr Result DIERR_OTHERAPPHASPRIO = static_cast<Result>(0x80070005);
inline constexpr Result DIERR_UNPLUGGED = static_cast<Result>(0x80040209);
inline constexpr Result DIERR_INVALIDPARAM = static_cast<Result>(0x80070057);
inline constexpr Result DIERR_DEVICENOTREG = static_cast<Result>(0x80040154);
inline constexpr Result DIERR_GENERIC = static_cast<Result>(0x80004005);
inline constexpr Result DIERR_NOTINITIALIZED = static_cast<Result>(0x80070015);
inline constexpr bool Failed(Result result) { return result < 0; }

inline constexpr uint32_t DIRECTINPUT_VERSION = 0x0800;

// Device types: the low byte of DeviceInstance::devType.
inline constexpr uint32_t DI8DEVTYPE_MOUSE = 0x12;
inline constexpr uint32_t DI8DEVTYPE_KEYBOARD = 0x13;
inline constexpr uint32_t DI8DEVTYPE_JOYSTICK = 0x14;
inline constexpr uint32_t DI8DEVTYPE_GAMEPAD = 0x15;
inline constexpr uint32_t DI8DEVTYPE_DRIVING = 0x16;
inline constexpr uint32_t DI8DEVTYPE_FLIGHT = 0x17;
inline constexpr uint32_t DI8DEVTYPE_1STPERSON = 0x18;
inline constexpr uint32_t DI8DEVTYPE_SCREENPOINTER = 0x1A;
inline constexpr uint32_t DI8DEVTYPE_SUPPLEMENTAL = 0x1C;

inline constexpr uint32_t DI8DEVCLASS_ALL = 0;
inline constexpr uint32_t DIEDFL_ATTACHEDONLY = 0x1;
inline constexpr int32_t DIENUM_STOP = 0;
inline constexpr int32_t DIENUM_CONTINUE = 1;

// Cooperative levels.
inline constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
inline constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
inline constexpr uint32_t DISCL_FOREGROUND = 0x4;
inline constexpr uint32_t DISCL_BACKGROUND = 0x8;

// Object types of EnumObjects (flags select; ObjectInstance::type reports).
inline constexpr uint32_t DIDFT_ALL = 0x0;
inline constexpr uint32_t DIDFT_AXIS = 0x3;
inline constexpr uint32_t DIDFT_BUTTON = 0xC;
inline constexpr uint32_t DIDFT_POV = 0x10;

// An unlimited item count (GetDeviceData with no buffer flushes).
inline constexpr uint32_t INFINITE = 0xFFFFFFFF;

// Action semantics: the bits that say what kind of control an action wants.
inline constexpr uint32_t DISEM_TYPE_MASK = 0x00000600;
inline constexpr uint32_t DISEM_TYPE_AXIS = 0x00000200;
inline constexpr uint32_t DISEM_TYPE_BUTTON = 0x00000400;
inline constexpr uint32_t DISEM_TYPE_POV = 0x00000600;
// How an action was mapped.
inline constexpr uint32_t DIAH_UNMAPPED = 0x0;
inline constexpr uint32_t DIAH_DEFAULT = 0x20;

// ConfigureDevices' flags.
inline constexpr uint32_t DICD_DEFAULT = 0x0;
inline constexpr uint32_t DICD_EDIT = 0x1;

// What an object of a device is (ObjectInstance::guidType).
inline constexpr Guid GUID_XAxis{{0x01}};
inline constexpr Guid GUID_YAxis{{0x02}};
inline constexpr Guid GUID_ZAxis{{0x03}};
inline constexpr Guid GUID_RxAxis{{0x04}};
inline constexpr Guid GUID_RyAxis{{0x05}};
inline constexpr Guid GUID_RzAxis{{0x06}};
inline constexpr Guid GUID_Slider{{0x07}};
inline constexpr Guid GUID_Button{{0x08}};
inline constexpr Guid GUID_Key{{0x09}};
inline constexpr Guid GUID_POV{{0x0A}};
inline constexpr Guid GUID_Unknown{{0x0B}};

// The instance id of the system keyboard and mouse.
inline constexpr Guid GUID_SysKeyboard{{0x6B, 0x65, 0x79}};
inline constexpr Guid GUID_SysMouse{{0x6D, 0x6F, 0x75}};

struct DeviceInstance {
    uint32_t size = sizeof(DeviceInstance);
    Guid guidInstance;
    // Its first 32-bit word is (product id << 16) | vendor id.
    Guid guidProduct;
    uint32_t devType = 0;
    char instanceName[260] = {};
    char productName[260] = {};
};

struct ObjectInstance {
    uint32_t size = sizeof(ObjectInstance);
    Guid guidType;
    uint32_t offset = 0;
    uint32_t type = 0;  // DIDFT_AXIS, DIDFT_BUTTON or DIDFT_POV, with the instance in bits 8-23
    uint32_t flags = 0;
    char name[260] = {};
};

// One buffered item.
struct ObjectData {
    uint32_t offset = 0;     // the object (a scan code for keys)
    uint32_t data = 0;       // 0x80 pressed; an axis value; a POV angle
    uint32_t timeStamp = 0;  // milliseconds
    uint32_t sequence = 0;   // rises with every item of the machine
    uintptr_t appData = 0;   // the action's application data under an action map
};

struct Action {
    uintptr_t appData = 0;
    uint32_t semantic = 0;
    uint32_t flags = 0;
    const char* name = nullptr;
    Guid guidInstance;
    uint32_t objID = 0;  // the object the action is mapped to (its ObjectInstance::type)
    uint32_t how = DIAH_UNMAPPED;
};

struct ActionFormat {
    uint32_t size = sizeof(ActionFormat);
    uint32_t actionSize = sizeof(Action);
    uint32_t dataSize = 0;
    uint32_t actionCount = 0;
    Action* actions = nullptr;
    Guid guidActionMap;
    uint32_t genre = 0;
    uint32_t bufferSize = 0;
    int32_t axisMin = 0;
    int32_t axisMax = 0;
    uintptr_t instanceString = 0;
    uint64_t timeStamp = 0;
    uint32_t crc = 0;
    char actionMap[260] = {};
};

// DIPROP_BUFFERSIZE (items), DIPROP_DEADZONE (ten-thousandths of the range),
// DIPROP_RANGE (low, high); always for the whole device here.
enum class Property : uint32_t { BufferSize = 1, Range = 4, DeadZone = 5 };
struct PropertyValue {
    uint32_t how = 0;  // DIPH_DEVICE
    uint32_t object = 0;
    int32_t value = 0;  // the size, the dead zone or the low end of a range
    int32_t high = 0;   // the high end of a range
};

// The standard keyboard format (256 key bytes) and the standard mouse
// format with eight buttons and relative axes.
enum class DataFormat : uint32_t { Keyboard = 1, Mouse2 = 2 };
// Offsets of the mouse's objects in its standard format.
inline constexpr uint32_t DIMOFS_X = 0;
inline constexpr uint32_t DIMOFS_Y = 4;
inline constexpr uint32_t DIMOFS_Z = 8;
inline constexpr uint32_t DIMOFS_BUTTON0 = 12;

struct ConfigureDevicesParams {
    uint32_t size = sizeof(ConfigureDevicesParams);
    uint32_t userCount = 0;
    const char* userNames = nullptr;
    uint32_t formatCount = 0;
    ActionFormat* formats = nullptr;
    win32::WindowHandle window = win32::kNoWindow;
};

using EnumDevicesCallback = int32_t (*)(const DeviceInstance* instance, void* reference);
class IDirectInputDevice8;
using EnumDevicesBySemanticsCallback = int32_t (*)(const DeviceInstance* instance,
                                                   IDirectInputDevice8* device, uint32_t flags,
                                                   uint32_t remaining, void* reference);
using EnumObjectsCallback = int32_t (*)(const ObjectInstance* object, void* reference);

class IDirectInputDevice8 {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual Result EnumObjects(EnumObjectsCallback callback, void* reference, uint32_t flags) = 0;
    virtual Result SetProperty(Property property, const PropertyValue& value) = 0;
    // DIERR_OTHERAPPHASPRIO while a foreground device's window lacks the
    // focus; DIERR_UNPLUGGED for a controller that is gone.
    virtual Result Acquire() = 0;
    // S_FALSE when it was not acquired.
    virtual Result Unacquire() = 0;
    virtual Result GetDeviceState(uint32_t size, void* data) = 0;
    // Takes up to *count items, oldest first, and answers in *count how many
    // it took. Null items with INFINITE empties the buffer. DIERR_NOTACQUIRED
    // before Acquire, DIERR_INPUTLOST once the device was lost.
    virtual Result GetDeviceData(uint32_t itemSize, ObjectData* items, uint32_t* count,
                                 uint32_t flags) = 0;
    virtual Result SetDataFormat(DataFormat format) = 0;
    virtual Result SetCooperativeLevel(win32::WindowHandle window, uint32_t flags) = 0;
    // S_FALSE: nothing to poll (the machine delivers controller items itself).
    virtual Result Poll() = 0;
    // Maps each action whose semantic the device can serve to one of its
    // objects (how DIAH_DEFAULT, objID set); the others stay unmapped.
    virtual Result BuildActionMap(ActionFormat* format, const char* user, uint32_t flags) = 0;
    // From now on items of mapped objects carry the action's application
    // data, axes scaled to the format's range.
    virtual Result SetActionMap(ActionFormat* format, const char* user, uint32_t flags) = 0;

protected:
    virtual ~IDirectInputDevice8() = default;
};

class IDirectInput8 {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    // DIERR_DEVICENOTREG for an instance the machine does not have.
    virtual Result CreateDevice(const Guid& instance, IDirectInputDevice8** device,
                                void* outer) = 0;
    virtual Result EnumDevices(uint32_t deviceClass, EnumDevicesCallback callback,
                               void* reference, uint32_t flags) = 0;
    // Game controllers only, each handed to the callback as a created device
    // (released after the callback returns).
    virtual Result EnumDevicesBySemantics(const char* user, ActionFormat* format,
                                          EnumDevicesBySemanticsCallback callback,
                                          void* reference, uint32_t flags) = 0;
    // The configuration dialog: the machine's source answers it.
    virtual Result ConfigureDevices(void* callback, ConfigureDevicesParams* params, uint32_t flags,
                                    void* reference) = 0;

protected:
    virtual ~IDirectInput8() = default;
};

// A version other than DIRECTINPUT_VERSION, or no output, is DIERR_INVALIDPARAM.
Result DirectInput8Create(win32::ModuleHandle instance, uint32_t version, IDirectInput8** out);

}  // namespace dinput
