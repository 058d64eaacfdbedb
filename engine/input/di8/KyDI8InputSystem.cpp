// The DirectInput 8 and XInput back end of the input system.
//
// Index: [Process-wide] handles and the XInput library; [Creation];
// [Enumeration] devices, controls and the XInput test; [Binding format];
// [Devices] open, reacquire, configure.
#include "engine/input/di8/KyDI8InputSystem.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/input/di8/KyInputDI8Devices.h"
#include "engine/main/object/KyObject.h"
#include "platform/input/InputHardware.h"
#include "platform/input/PnpDevices.h"
#include "tov/Memory/Memory.h"

// Each record names its parent's record, and the checked downcasts in this back end rest on that
// chain. Create tests its parameters with IsKindOf before casting them, and FindDirectInputInfo
// does the same with registry entries. A wrong parent here would make those tests reject valid
// objects.
const KyRTTI KyDI8InputSystem::ms_RTTI("KyDI8InputSystem", &KyInputSystem::ms_RTTI);
const KyRTTI KyDI8InputSystem::DI8CreateParams::ms_RTTI("KyDI8InputSystem::DI8CreateParams",
                                                        &KyInputSystem::CreateParams::ms_RTTI);
const KyRTTI KyDI8InputDeviceInfo::ms_RTTI("KyDI8InputDeviceInfo", &KyInputDeviceInfo::ms_RTTI);

//===-- [Process-wide] ---------------------------------------------------===//

namespace {

// The function pointers are valid just as long as the module stays loaded, so LoadXInput fills
// them together and FreeXInput resets them together. A null pointer means the library or that
// entry point is absent, and callers test the pointer they need before calling it.
struct XInputLibrary {
    xinput::Module module = xinput::kNoModule;
    xinput::GetStateFunction getState = nullptr;
    xinput::SetStateFunction setState = nullptr;
    xinput::GetCapabilitiesFunction getCapabilities = nullptr;
    xinput::EnableFunction enable = nullptr;
    xinput::GetDSoundAudioDeviceGuidsFunction getDSoundAudioDeviceGuids = nullptr;
    xinput::GetBatteryInformationFunction getBatteryInformation = nullptr;
    xinput::GetKeystrokeFunction getKeystroke = nullptr;
};

// One of each per process, whatever number of systems.
XInputLibrary g_xinput;
// Create writes the instance and the window just before Initialize, which refuses to go on without
// them. A later Create replaces both for the whole process.
win32::ModuleHandle g_instance{};
win32::WindowHandle g_window = win32::kNoWindow;
// Borrowed, not owned: nothing here releases it, so whoever sets it must keep it alive or set null
// again. Null makes ConfigureDevices leave the screen size alone.
KyInputRendererAccess* g_renderer = nullptr;

// The DirectInput device types read as game controllers.
bool IsGameControllerType(uint32_t devType) {
    // The low byte holds the main type and the next byte a subtype, so the mask is needed before
    // comparing. For example 0x0115 masks to 0x15, a game pad, whatever the subtype says.
    switch (devType & 0xFF) {
        case dinput::DI8DEVTYPE_JOYSTICK:
        case dinput::DI8DEVTYPE_GAMEPAD:
        case dinput::DI8DEVTYPE_DRIVING:
        case dinput::DI8DEVTYPE_FLIGHT:
        case dinput::DI8DEVTYPE_1STPERSON:
        case dinput::DI8DEVTYPE_SUPPLEMENTAL:
            return true;
        default:
            return false;
    }
}

template <typename Function>
Function LookUp(const char* name) {
    // The cast is unchecked, so the template argument has to match the real signature of the named
    // export. A missing export gives null.
    return reinterpret_cast<Function>(xinput::GetProcAddress(g_xinput.module, name));
}

void LoadXInput() {
    // Loading again while the module is held would add a reference to the library that the single
    // FreeLibrary in FreeXInput does not give back.
    if (g_xinput.module != xinput::kNoModule) return;
    const xinput::Module module = xinput::LoadLibraryA("xinput1_3.dll");
    if (module == xinput::kNoModule) return;  // no XInput: nothing fails
    // Must be stored before the lookups below, since LookUp reads the module from g_xinput and not
    // from the local variable.
    g_xinput.module = module;
    g_xinput.getState = LookUp<xinput::GetStateFunction>("XInputGetState");
    g_xinput.setState = LookUp<xinput::SetStateFunction>("XInputSetState");
    g_xinput.getCapabilities = LookUp<xinput::GetCapabilitiesFunction>("XInputGetCapabilities");
    g_xinput.enable = LookUp<xinput::EnableFunction>("XInputEnable");
    g_xinput.getDSoundAudioDeviceGuids =
        LookUp<xinput::GetDSoundAudioDeviceGuidsFunction>("XInputGetDSoundAudioDeviceGuids");
    g_xinput.getBatteryInformation =
        LookUp<xinput::GetBatteryInformationFunction>("XInputGetBatteryInformation");
    g_xinput.getKeystroke = LookUp<xinput::GetKeystrokeFunction>("XInputGetKeystroke");
}

void FreeXInput() {
    const xinput::Module module = g_xinput.module;
    // The table is cleared before the library goes, so no pointer into unloaded code remains.
    // Later calls then take the same null-pointer paths as on a machine without XInput.
    g_xinput = XInputLibrary();
    if (module != xinput::kNoModule) xinput::FreeLibrary(module);
}

// The action map's identifier {0CCC7545-2FF1-406D-B14B-E8E29817B967}, in
// memory order.
constexpr dinput::Guid kActionMapGuid{{0x45, 0x75, 0xCC, 0x0C, 0xF1, 0x2F, 0x6D, 0x40, 0xB1, 0x4B,
                                       0xE8, 0xE2, 0x98, 0x17, 0xB9, 0x67}};
constexpr uint32_t kGenre = 0x09000000;

// The 21 actions: control number, semantic, default name.
struct ActionRow {
    // Indexes the control names, so it must stay within 0 to 20. The rows use each number once but
    // not in ascending order: row 0 is control 1 and row 1 is control 0.
    int32_t control;
    uint32_t semantic;
    const char* name;
};
constexpr ActionRow kActionRows[KyDI8InputSystem::kActionCount] = {
    {1, 0xFF014201, "Stick 1 Vert"},
    {0, 0xFF00C201, "Stick 1 Horz"},
    {3, 0xFF004201, "Stick 2 Vert"},
    {2, 0xFF004202, "Stick 2 Horz"},
    {5, 0xFF004203, "Stick 3 Vert"},
    {4, 0xFF004204, "Stick 3 Horz"},
    {7, 0xFF014202, "Stick 4 Vert"},
    {6, 0xFF00C202, "Stick 4 Horz"},
    {8, 0x09004601, "D-Pad (LUP/DOWN/LEFT/RIGHT)"},
    {10, 0xFF004400, "R DOWN"},
    {12, 0xFF004401, "R RIGHT"},
    {11, 0xFF004402, "R LEFT"},
    {9, 0xFF004403, "R UP"},
    {13, 0xFF004404, "L1"},
    {14, 0xFF004405, "R1"},
    {16, 0xFF004406, "SELECT"},
    {15, 0xFF004407, "START"},
    {19, 0xFF004408, "A"},
    {20, 0xFF004409, "B"},
    {17, 0xFF00440A, "L2"},
    {18, 0xFF00440B, "R2"},
};

// "VID_%4X" / "PID_%4X" at the first marker; 0 without it or its digits.
uint32_t ScanId(const std::string& text, const char* marker) {
    // Both markers are four characters long, which is what the + 4 below skips; a marker of
    // another length would need a different offset. At most four hexadecimal digits are read, so
    // "VID_1234&PID_ABCD" gives 0x1234 for "VID_" and 0xABCD for "PID_".
    const size_t at = text.find(marker);
    unsigned int value = 0;
    if (at == std::string::npos || std::sscanf(text.c_str() + at + 4, "%4X", &value) != 1) return 0;
    return value;
}

}  // namespace

// Translates bit by bit without checking the combination. 0x50000000, foreground with exclusive,
// becomes DISCL_FOREGROUND | DISCL_EXCLUSIVE, and 0 gives 0. Contradictory pairs pass through for
// DirectInput to judge.
uint32_t KyDI8CooperativeLevel(uint32_t flags) {
    uint32_t level = 0;
    if ((flags & KyInputSystem::kForeground) != 0) level |= dinput::DISCL_FOREGROUND;
    if ((flags & KyInputSystem::kBackground) != 0) level |= dinput::DISCL_BACKGROUND;
    if ((flags & KyInputSystem::kExclusive) != 0) level |= dinput::DISCL_EXCLUSIVE;
    if ((flags & KyInputSystem::kNonExclusive) != 0) level |= dinput::DISCL_NONEXCLUSIVE;
    return level;
}

// Null until XInput is loaded and again after Shutdown, so fetch it when needed rather than
// keeping a copy.
xinput::SetStateFunction KyDI8InputSystem::GetXInputSetState() {
    return g_xinput.setState;
}

win32::WindowHandle KyDI8InputSystem::GetWindowHandle() {
    return g_window;
}

void KyDI8InputSystem::SetRendererAccess(KyInputRendererAccess* access) {
    g_renderer = access;
}

KyInputRendererAccess* KyDI8InputSystem::GetRendererAccess() {
    return g_renderer;
}

// The parameters own their name strings, which must come from the tov allocator. The system takes
// copies through SetControlName, so the parameters may be destroyed as soon as Create returns.
KyDI8InputSystem::DI8CreateParams::~DI8CreateParams() {
    for (char*& name : controlNames) {
        tov::Free(name);
        name = nullptr;
    }
}

//===-- [Creation] -------------------------------------------------------===//

KyDI8InputSystem::KyDI8InputSystem() = default;

// Shutdown has to be called here, because the base destructor runs when this class's part is
// already gone and cannot release the DirectInput object. After an earlier explicit Shutdown the
// call finds m_directInput null and skips that release.
KyDI8InputSystem::~KyDI8InputSystem() {
    for (char*& name : m_controlNames) {
        tov::Free(name);
        name = nullptr;
    }
    delete[] m_actions;
    m_actions = nullptr;
    Shutdown();
}

// A null name is accepted and keeps the present one, so Create can pass its whole array
// unfiltered. BuildBindingFormat lends these strings to the action table, so after a change the
// format must be built again before it is used.
bool KyDI8InputSystem::SetControlName(int32_t number, const char* name) {
    if (number < 0 || number >= kActionCount) return false;
    if (name == nullptr) return true;
    tov::Free(m_controlNames[number]);
    m_controlNames[number] = KyInputCopyName(name);
    return true;
}

KyInputSystemPtr KyDI8InputSystem::Create(const CreateParams* params) {
    // The static_cast below is valid just for DI8CreateParams or a class derived from it; the
    // plain base parameters carry no window or instance and end here with null.
    if (params == nullptr || !params->GetRTTI()->IsKindOf(&DI8CreateParams::ms_RTTI)) return nullptr;
    const auto* di8 = static_cast<const DI8CreateParams*>(params);
    KyPointer<KyDI8InputSystem> system(new (std::nothrow) KyDI8InputSystem());
    if (system == nullptr) return nullptr;
    for (int32_t number = 0; number < kActionCount; ++number) {
        system->SetControlName(number, di8->controlNames[number]);
    }
    g_instance = di8->instance;
    g_window = di8->window;
    // On failure the counted pointer drops the system on return, and its destructor undoes
    // whatever Initialize had already set up.
    if (system->Initialize(params) != kKyInputSuccess) return nullptr;

    // The XInput pads take the first slots and ports, one per user index, whether or not a
    // controller is plugged in. PollXInputPad relies on this by using the user index as the slot,
    // and ConfigureDevices by telling these pads apart by port.
    for (uint32_t user = 0; user < kXInputPads; ++user) {
        const auto port = static_cast<int32_t>(user);
        KyInputDeviceInfo* info = system->FindDeviceInfo(port, 0);
        // An entry of another kind on this port would give the pad the wrong description, so it is
        // removed and a game pad entry is made in its place.
        if (info != nullptr && info->GetKind() != KyInputDeviceInfo::kGamePad) {
            system->RemoveDeviceInfo(port, 0);
            info = nullptr;
        }
        if (info == nullptr) {
            KyInputDeviceInfoPtr made(new KyInputDeviceInfo(KyInputDeviceInfo::kGamePad, port, 0));
            made->SetProductName("XInput GamePad");
            system->AddDeviceInfo(made.Get());
            // The raw pointer outlives `made` because the registry holds its own counted
            // reference.
            info = made.Get();
        }
        KyPointer<KyInputXInputGamePad> pad(
            new KyInputXInputGamePad(info, system.Get(), system->m_axisMin, system->m_axisMax));
        // The pad starts as lost, and PollXInputPad changes that just when the connection differs
        // from what its block records. An absent controller therefore stays lost until it first
        // appears.
        pad->SetStatus(KyInputDevice::kStatusLost);
        system->m_pads[user] = pad.Get();
        system->BindQuietly(pad.Get());
        system->PollXInputPad(user);
    }
    // Runs last so that DirectInput controllers find the XInput slots taken and go into those
    // after them. The result is not passed on: a failed enumeration still returns a system, with
    // its XInput pads.
    system->EnumerateDevices();
    return KyInputSystemPtr(system.Get());
}

KyInputResult KyDI8InputSystem::Initialize(const CreateParams* params) {
    if (KyInputSystem::Initialize(params) != kKyInputSuccess) return m_lastError;
    if (g_instance == win32::ModuleHandle{} || g_window == win32::kNoWindow) {
        return m_lastError = kKyInputInvalidArgument;
    }
    // An existing DirectInput object is kept, so a repeated Initialize does not create a second
    // one. Both a failed call and a null object count as failure, and the pointer is reset so that
    // the null tests elsewhere hold.
    if (m_directInput == nullptr &&
        (dinput::Failed(dinput::DirectInput8Create(g_instance, dinput::DIRECTINPUT_VERSION,
                                                   &m_directInput)) ||
         m_directInput == nullptr)) {
        m_directInput = nullptr;
        return m_lastError = kKyInputBackEndFailed;
    }
    LoadXInput();
    return m_lastError;
}

// The base call comes first because it releases the devices, which must go before the DirectInput
// object that created them. Calling this twice is harmless, as the pointer is null the second
// time.
KyInputResult KyDI8InputSystem::Shutdown() {
    KyInputSystem::Shutdown();
    if (m_directInput != nullptr) {
        m_directInput->Release();
        m_directInput = nullptr;
    }
    FreeXInput();
    return kKyInputSuccess;
}

// Binds a newly added device without letting a binding conflict show up as a failure of the open
// or enumeration in progress; the previous error is put back. The device must already be in its
// member, since the comparison with m_keyboard and m_mouse picks the branch and everything else is
// cast to a game pad.
void KyDI8InputSystem::BindQuietly(KyInputDevice* device) {
    if (m_bindingMap == nullptr || device == nullptr) return;
    const KyInputResult kept = m_lastError;
    if (device == m_keyboard.Get()) BindKeyboard();
    else if (device == m_mouse.Get()) BindMouse();
    else BindGamePad(static_cast<KyInputGamePad*>(device));
    m_lastError = kept;
}

//===-- [Enumeration] ----------------------------------------------------===//

bool KyDI8InputSystem::IsXInputProduct(uint32_t productId) {
    std::vector<std::string> ids;
    // The device list is queried afresh on every call, so this costs a system query per enumerated
    // device. If the query fails the answer is false, and the device is treated as a plain
    // DirectInput one.
    if (!wmi::QueryPnpEntityDeviceIds(ids)) return false;
    for (const std::string& id : ids) {
        // Windows puts "IG_" in the device ID of XInput-capable controllers. Without this filter
        // an ordinary device would be turned away as well.
        if (id.find("IG_") == std::string::npos) continue;
        const uint32_t vendor = ScanId(id, "VID_");
        const uint32_t product = ScanId(id, "PID_");
        // DirectInput's first GUID word has the product in the upper half and the vendor in the
        // lower. Vendor 0x1234 with product 0xABCD must therefore compare as 0xABCD1234.
        if ((product << 16 | vendor) == productId) return true;
    }
    return false;
}

KyInputResult KyDI8InputSystem::EnumerateDevices() {
    if (m_directInput == nullptr) return m_lastError = kKyInputInvalidArgument;
    // A finished enumeration has to be acknowledged through CheckEnumeration before another may
    // run.
    if (m_enumerationPending) return m_lastError = kKyInputAlreadyEnumerated;
    // Must precede the semantic enumeration, which matches devices against m_format, and the
    // callback, which applies the same format to each controller.
    BuildBindingFormat();
    // Controllers are enumerated before the other devices because ports are handed out in
    // registration order and OpenGamePad accepts just 0 to 7. Mice and keyboards registered first
    // would use up some of those ports.
    const dinput::Result controllers =
        m_directInput->EnumDevicesBySemantics(nullptr, &m_format, &OnGameController, this, 0);
    const dinput::Result devices = m_directInput->EnumDevices(
        dinput::DI8DEVCLASS_ALL, &OnDevice, this, dinput::DIEDFL_ATTACHEDONLY);
    // Both passes have run by now, so devices registered by one remain even if the other failed.
    // The pending flag stays clear then, and the enumeration may be tried again.
    if (dinput::Failed(controllers) || dinput::Failed(devices)) {
        return m_lastError = kKyInputBackEndFailed;
    }
    m_enumerationPending = true;
    return kKyInputSuccess;
}

int32_t KyDI8InputSystem::OnGameController(const dinput::DeviceInstance* instance,
                                           dinput::IDirectInputDevice8* device, uint32_t,
                                           uint32_t, void* system) {
    if (instance == nullptr || system == nullptr) return dinput::DIENUM_CONTINUE;
    // Create has already made pads for the XInput users, so the same controller must not take a
    // second slot through DirectInput.
    if (IsXInputProduct(instance->guidProduct.FirstWord())) return dinput::DIENUM_CONTINUE;
    static_cast<KyDI8InputSystem*>(system)->AddGameController(*instance, device);
    return dinput::DIENUM_CONTINUE;
}

void KyDI8InputSystem::AddGameController(const dinput::DeviceInstance& instance,
                                         dinput::IDirectInputDevice8* device) {
    if (!IsGameControllerType(instance.devType)) return;
    // Each controller is judged on its own: a failure of the one before
    // (no free slot, no action map) must not turn this one away, nor stay
    // behind to fail opening the keyboard and the mouse.
    m_lastError = kKyInputSuccess;
    int32_t slot = 0;
    while (slot < kPadSlots && m_pads[slot] != nullptr) ++slot;
    if (slot == kPadSlots) {
        m_lastError = kKyInputNoFreePadSlot;
        return;
    }
    // Done before anything is registered, so a controller that refuses the action map leaves no
    // entry and no used slot behind.
    ApplyBindingFormat(device);
    if (m_lastError != kKyInputSuccess) return;
    KyPointer<KyDI8InputDeviceInfo> info(new KyDI8InputDeviceInfo());
    FillInfo(*info, instance);
    EnumerateDeviceControls(info.Get(), device);
    const uint32_t port = static_cast<uint32_t>(info->GetPort());
    // FillInfo took the count before the append as the port, so the new count must be one more:
    // port 5 is the sixth entry and AddDeviceInfo answers 6. On a mismatch no pad is made, since
    // port and registry position would disagree.
    if (AddDeviceInfo(info.Get()) != port + 1) return;
    KyPointer<KyInputDI8GamePad> pad(new KyInputDI8GamePad(info.Get(), device, m_axisMin, m_axisMax));
    pad->SetStatus(KyInputDevice::kStatusReady);
    m_pads[slot] = pad.Get();
    BindQuietly(pad.Get());
}

int32_t KyDI8InputSystem::OnDevice(const dinput::DeviceInstance* instance, void* context) {
    if (instance == nullptr) return dinput::DIENUM_CONTINUE;
    if (IsXInputProduct(instance->guidProduct.FirstWord())) return dinput::DIENUM_CONTINUE;
    auto* system = static_cast<KyDI8InputSystem*>(context);
    if (system == nullptr || system->m_directInput == nullptr) return dinput::DIENUM_STOP;
    // This device serves to list the controls and is released below. The info keeps the instance
    // GUID, from which OpenStandardDevice later creates the device that is really read.
    dinput::IDirectInputDevice8* device = nullptr;
    if (dinput::Failed(system->m_directInput->CreateDevice(instance->guidInstance, &device, nullptr)) ||
        device == nullptr) {
        return dinput::DIENUM_CONTINUE;
    }
    const uint32_t type = instance->devType & 0xFF;
    // Game controllers are left out here because the semantic pass before this one registers them.
    if (type == dinput::DI8DEVTYPE_MOUSE || type == dinput::DI8DEVTYPE_KEYBOARD ||
        type == dinput::DI8DEVTYPE_SCREENPOINTER) {
        KyPointer<KyDI8InputDeviceInfo> info(new KyDI8InputDeviceInfo());
        system->FillInfo(*info, *instance);
        system->EnumerateDeviceControls(info.Get(), device);
        system->AddDeviceInfo(info.Get());
    }
    device->Release();
    return dinput::DIENUM_CONTINUE;
}

void KyDI8InputSystem::FillInfo(KyDI8InputDeviceInfo& info, const dinput::DeviceInstance& instance) {
    // The port is the current registry size, so the info must be added before another one is
    // filled, or both would get the same port.
    info.SetPort(static_cast<int32_t>(GetDeviceInfoCount()));
    info.SetInstanceGuid(instance.guidInstance);
    info.SetProductName(instance.productName);
    info.SetInstanceName(instance.instanceName);
    switch (instance.devType & 0xFF) {
        case dinput::DI8DEVTYPE_MOUSE:
        case dinput::DI8DEVTYPE_SCREENPOINTER:
            info.SetKind(KyInputDeviceInfo::kMouse);
            break;
        case dinput::DI8DEVTYPE_KEYBOARD:
            info.SetKind(KyInputDeviceInfo::kKeyboard);
            break;
        default:
            // A type that matches none of the cases leaves the kind as the info was constructed.
            if (IsGameControllerType(instance.devType)) info.SetKind(KyInputDeviceInfo::kGamePad);
            break;
    }
}

KyInputResult KyDI8InputSystem::EnumerateDeviceControls(KyInputDeviceInfo* info,
                                                        dinput::IDirectInputDevice8* device) {
    if (m_directInput == nullptr || device == nullptr) return m_lastError = kKyInputInvalidArgument;
    // DirectInput calls OnControl synchronously with `info` as its context, so the borrowed
    // pointer is needed no longer than this call.
    device->EnumObjects(&OnControl, info, dinput::DIDFT_ALL);
    return kKyInputSuccess;
}

int32_t KyDI8InputSystem::OnControl(const dinput::ObjectInstance* object, void* context) {
    auto* info = static_cast<KyInputDeviceInfo*>(context);
    if (info == nullptr) return dinput::DIENUM_STOP;
    if (object == nullptr) return dinput::DIENUM_CONTINUE;
    const dinput::Guid& type = object->guidType;
    int32_t kind = -1;
    uint32_t flags = 0;
    if (type == dinput::GUID_XAxis || type == dinput::GUID_YAxis || type == dinput::GUID_ZAxis ||
        type == dinput::GUID_RxAxis || type == dinput::GUID_RyAxis || type == dinput::GUID_RzAxis ||
        type == dinput::GUID_Slider) {
        kind = KyInputControlInfo::kAxis;
        flags = KyInputControlInfo::kAxisFlags;
    } else if (type == dinput::GUID_Button) {
        kind = KyInputControlInfo::kButton;
        flags = KyInputControlInfo::kButtonFlags;
    } else if (type == dinput::GUID_POV) {
        kind = KyInputControlInfo::kPov;
        flags = KyInputControlInfo::kButtonFlags;
    } else if (type == dinput::GUID_Key) {
        // Keys raise the button count but get no control record, so a keyboard's control list does
        // not grow by an entry per key.
        info->AddButtonCount();
        return dinput::DIENUM_CONTINUE;
    } else {
        return dinput::DIENUM_CONTINUE;
    }
    // Numbered by the records already held, so skipped objects and keys leave no gaps: after two
    // axes, a button becomes control 2 however many other objects came between.
    auto* control = new KyInputControlInfo(static_cast<int32_t>(info->GetControlCount()),
                                           object->name, kind, flags, object->type);
    // Ownership passes to the info just when it accepts the record; otherwise it is freed here.
    if (!info->AddControlInfo(control)) delete control;
    return dinput::DIENUM_CONTINUE;
}

//===-- [Binding format] -------------------------------------------------===//

void KyDI8InputSystem::BuildBindingFormat() {
    delete[] m_actions;
    m_actions = new dinput::Action[kActionCount];
    m_format = dinput::ActionFormat();
    for (int32_t i = 0; i < kActionCount; ++i) {
        const ActionRow& row = kActionRows[i];
        m_actions[i].appData = static_cast<uintptr_t>(row.control);
        m_actions[i].semantic = row.semantic;
        // The name is looked up by control number, not row: a custom name 1 replaces "Stick 1
        // Vert" in row 0. The pointer is borrowed from m_controlNames or the constant table, not
        // copied.
        m_actions[i].name =
            m_controlNames[row.control] != nullptr ? m_controlNames[row.control] : row.name;
    }
    m_format.size = 328;
    m_format.actionSize = sizeof(dinput::Action);
    // Four bytes of device data per action, 84 for the 21 actions.
    m_format.dataSize = 4 * kActionCount;
    // Must not exceed kActionCount, because DirectInput reads this many entries from an array of
    // that size.
    m_format.actionCount = static_cast<uint32_t>(m_actionCount);
    m_format.actions = m_actions;
    m_format.guidActionMap = kActionMapGuid;
    m_format.genre = kGenre;
    m_format.bufferSize = kActionCount;
    m_format.axisMin = m_axisMin;
    m_format.axisMax = m_axisMax;
    std::snprintf(m_format.actionMap, sizeof(m_format.actionMap), "%s", "KyInput Default");
}

KyInputResult KyDI8InputSystem::ApplyBindingFormat(dinput::IDirectInputDevice8* device) {
    if (device == nullptr) return m_lastError = kKyInputInvalidArgument;
    // DirectInput refuses to set an action map on an acquired device. On the failure path below
    // the device stays unacquired.
    device->Unacquire();
    if (dinput::Failed(device->BuildActionMap(&m_format, nullptr, 0)) ||
        dinput::Failed(device->SetActionMap(&m_format, nullptr, 0))) {
        return m_lastError = kKyInputBindingFormatFailed;
    }
    device->Acquire();
    // Success does not clear an older error, so this may return one left from before.
    // AddGameController resets m_lastError first for that reason.
    return m_lastError;
}

//===-- [Devices] --------------------------------------------------------===//

KyDI8InputDeviceInfo* KyDI8InputSystem::FindDirectInputInfo(int32_t kind) {
    // Walks with the system's single registry cursor, so a caller in the middle of its own walk
    // loses its place. The first matching entry wins, and the RTTI test passes over plain infos,
    // which have no instance GUID to open.
    for (KyInputDeviceInfo* info = GetFirstDeviceInfo(); info != nullptr; info = GetNextDeviceInfo()) {
        if (info->GetKind() == kind && info->GetRTTI()->IsKindOf(&KyDI8InputDeviceInfo::ms_RTTI)) {
            return static_cast<KyDI8InputDeviceInfo*>(info);
        }
    }
    return nullptr;
}

template <typename Made, typename Device>
Device* KyDI8InputSystem::OpenStandardDevice(KyPointer<Device>& slot, int32_t kind, uint32_t flags) {
    // Whatever an enumeration left behind is no failure of this open.
    m_lastError = kKyInputSuccess;
    if (m_directInput == nullptr) {
        m_lastError = kKyInputInvalidArgument;
        return nullptr;
    }
    // Opening is idempotent: a second call returns the device already held, and its flags are not
    // applied again.
    if (slot != nullptr) return slot.Get();
    KyDI8InputDeviceInfo* info = FindDirectInputInfo(kind);
    if (info == nullptr) {
        m_lastError = kKyInputNoDeviceOfKind;
        return nullptr;
    }
    dinput::IDirectInputDevice8* device = nullptr;
    if (dinput::Failed(m_directInput->CreateDevice(info->GetInstanceGuid(), &device, nullptr))) {
        m_lastError = kKyInputDeviceCreationFailed;
        return nullptr;
    }
    KyPointer<Made> made(new Made(info, device, flags));
    // Gives back the reference CreateDevice handed out, so the new object has to hold its own to
    // go on using the device.
    device->Release();
    if (m_lastError != kKyInputSuccess) {
        m_lastError = kKyInputDeviceCreationFailed;
        return nullptr;
    }
    made->SetStatus(KyInputDevice::kStatusReady);
    // Must be stored before BindQuietly, which recognises the mouse and the keyboard by comparing
    // with these members.
    slot = made.Get();
    BindQuietly(made.Get());
    return slot.Get();
}

KyInputMouse* KyDI8InputSystem::OpenMouse() {
    return OpenStandardDevice<KyInputDI8Mouse>(m_mouse, KyInputDeviceInfo::kMouse, m_mouseFlags);
}

KyInputKeyboard* KyDI8InputSystem::OpenKeyboard() {
    return OpenStandardDevice<KyInputDI8Keyboard>(m_keyboard, KyInputDeviceInfo::kKeyboard,
                                                  m_keyboardFlags);
}

// Opens nothing new: it finds the pad that Create or the enumeration already made for this port.
// The slot argument is ignored, and an unknown port gives null without setting an error.
KyInputGamePad* KyDI8InputSystem::OpenGamePad(int32_t port, int32_t) {
    if (m_directInput == nullptr) {
        m_lastError = kKyInputInvalidArgument;
        return nullptr;
    }
    if (port < 0 || port >= kPadSlots) return nullptr;
    for (KyPointer<KyInputGamePad>& pad : m_pads) {
        if (pad != nullptr && pad->GetInfo() != nullptr && pad->GetInfo()->GetPort() == port) {
            return pad.Get();
        }
    }
    return nullptr;
}

KyInputResult KyDI8InputSystem::PollDevices() {
    // Pumped before the devices are read, so that this frame's update sees the latest hardware
    // input rather than the previous frame's.
    inputlayer::Hardware::Get().Pump();
    return KyInputSystem::PollDevices();
}

KyInputResult KyDI8InputSystem::PollDevicesAndBindings() {
    inputlayer::Hardware::Get().Pump();
    return KyInputSystem::PollDevicesAndBindings();
}

KyInputResult KyDI8InputSystem::ReacquireDevices() {
    bool lost = false;
    auto reacquire = [&lost](KyInputDevice* device) {
        if (device == nullptr) return;
        const KyInputResult result = device->Acquire();
        device->SetLastError(result);
        // Just a lost device affects the overall result; other errors stay readable on the device
        // itself. The loop does not stop at a loss, so the remaining devices are still acquired.
        if (result == kKyInputDeviceLost) lost = true;
    };
    reacquire(m_keyboard.Get());
    reacquire(m_mouse.Get());
    for (KyPointer<KyInputGamePad>& pad : m_pads) reacquire(pad.Get());
    return m_lastError = lost ? kKyInputDeviceLost : kKyInputSuccess;
}

// Answers success once per enumeration, then reports none pending. Clearing the flag is also what
// lets EnumerateDevices run again.
KyInputResult KyDI8InputSystem::CheckEnumeration() {
    if (!m_enumerationPending) return kKyInputNoEnumerationPending;
    m_enumerationPending = false;
    return kKyInputSuccess;
}

void KyDI8InputSystem::PollXInputPad(uint32_t userIndex) {
    if (userIndex >= kXInputPads) return;
    XInputPadBlock& block = m_xinputPads[userIndex];
    // The state block is handed to XInput on every call, even when the connection has not changed.
    // Without the library the user counts as not connected.
    const uint32_t answer = g_xinput.getState != nullptr ? g_xinput.getState(userIndex, &block.state)
                                                         : xinput::ERROR_DEVICE_NOT_CONNECTED;
    const bool connected = answer == xinput::ERROR_SUCCESS;
    // Past this point the code handles changes alone, so capabilities are read once per connection
    // and a steady pad keeps its status.
    if (connected == block.connected) return;
    KyInputGamePad* pad = m_pads[userIndex].Get();
    if (connected) {
        if (g_xinput.getCapabilities != nullptr) {
            g_xinput.getCapabilities(userIndex, xinput::XINPUT_FLAG_GAMEPAD, &block.capabilities);
        }
        if (pad != nullptr) pad->SetStatus(KyInputDevice::kStatusReady);
    } else if (pad != nullptr) {
        pad->SetStatus(KyInputDevice::kStatusDisconnected);
    }
    block.connected = connected;
}

void KyDI8InputSystem::SuspendPads() {
    // While disabled, XInput reports neutral input and stops vibration, so a suspended game
    // neither reacts to the pads nor leaves a motor running.
    if (g_xinput.enable != nullptr) g_xinput.enable(0);
}

void KyDI8InputSystem::ResumePads() {
    if (g_xinput.enable != nullptr) g_xinput.enable(1);
}

KyInputResult KyDI8InputSystem::ConfigureDevices() {
    if (m_directInput == nullptr) return kKyInputSuccess;
    dinput::ConfigureDevicesParams params;
    params.userCount = 1;
    params.formatCount = 1;
    // Uses the format as last built, so an enumeration must have run first; BuildBindingFormat is
    // called from there.
    params.formats = &m_format;
    params.window = g_window;
    uint32_t width = 0;
    uint32_t height = 0;
    // A full-screen device would hide the dialog: it shows over a small
    // windowed one, and the former size comes back after.
    const bool fullScreen = g_renderer != nullptr && g_renderer->GetFullScreenSize(width, height);
    if (fullScreen) g_renderer->Recreate2(640, 480, 0);
    const dinput::Result shown =
        m_directInput->ConfigureDevices(nullptr, &params, dinput::DICD_EDIT, nullptr);
    // Restored before the result is checked, so a failed or cancelled dialog also brings the
    // former size back.
    if (fullScreen) g_renderer->Recreate2(width, height, 4);
    if (dinput::Failed(shown)) return kKyInputSuccess;
    for (KyPointer<KyInputGamePad>& pad : m_pads) {
        // XInput pads hold the lowest ports and use no action map, so they are passed over. Pads
        // without an info cannot be judged and are skipped too.
        if (pad == nullptr || pad->GetInfo() == nullptr || pad->GetInfo()->GetPort() < kXInputPads) {
            continue;
        }
        if (auto* direct = KyRecordCast<KyInputDI8GamePad>(pad.Get())) {
            // The user may have changed the mapping in the dialog, so the map is built and set
            // again on the device.
            ApplyBindingFormat(direct->GetDevice());
        }
    }
    // Covers every pad, including those skipped above and those whose new map failed, which
    // ApplyBindingFormat leaves unacquired.
    for (KyPointer<KyInputGamePad>& pad : m_pads) {
        if (pad != nullptr) pad->Acquire();
    }
    if (m_keyboard != nullptr) m_keyboard->Acquire();
    if (m_mouse != nullptr) m_mouse->Acquire();
    // The devices read again; the machine's news wait for the frame's poll.
    KyInputSystem::PollDevices();
    return kKyInputSuccess;
}
