// The input system's back end: the keyboard and the mouse through
// DirectInput 8, up to four pads through XInput 1.3 (loaded at run time; a
// missing library is no error) and every other game controller through
// DirectInput's action mapping. A controller that XInput reads is told apart
// by its vendor and product ids (the WMI query) and kept out of DirectInput,
// so that no pad is read twice.
//
// The XInput library, its entry points and the instance and window handles
// are process-wide (one system per process). Main thread only.
#pragma once

#include <cstdint>

#include "engine/input/KyInputSystem.h"
#include "platform/input/DirectInput.h"
#include "platform/input/XInput.h"
#include "platform/window/WindowTypes.h"

class KyInputDI8GamePad;

// The device info of a DirectInput device: its instance id beside the rest.
class KyDI8InputDeviceInfo : public KyInputDeviceInfo {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    KyDI8InputDeviceInfo() : KyInputDeviceInfo(0, 0, 0) {}
    const dinput::Guid& GetInstanceGuid() const { return m_instance; }
    void SetInstanceGuid(const dinput::Guid& instance) { m_instance = instance; }

private:
    dinput::Guid m_instance;
};

// What the configuration dialog needs of the renderer: whether it presents
// full screen, with its back-buffer size, and a re-creation of its device
// (`KyDX9Renderer::Recreate2`). The input layer sees no renderer: whoever
// makes the renderer installs one while it exists (the program's render
// service does); without one the dialog shows over the device as it is.
class KyInputRendererAccess {
public:
    virtual ~KyInputRendererAccess() = default;
    virtual bool GetFullScreenSize(uint32_t& width, uint32_t& height) = 0;
    virtual bool Recreate2(uint32_t width, uint32_t height, uint32_t flags) = 0;
};

class KyDI8InputSystem : public KyInputSystem {
public:
    static const KyRTTI ms_RTTI;
    const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

    static constexpr int32_t kActionCount = 21;
    static constexpr int32_t kXInputPads = 4;

    class DI8CreateParams : public CreateParams {
    public:
        static const KyRTTI ms_RTTI;
        const KyRTTI* GetRTTI() const override { return &ms_RTTI; }

        DI8CreateParams() = default;
        // Frees every control name.
        ~DI8CreateParams() override;

        win32::ModuleHandle instance{};
        win32::WindowHandle window = win32::kNoWindow;
        // The names of the 21 controls by control number (tov::Malloc
        // blocks, owned); null selects the default name.
        char* controlNames[kActionCount] = {};
    };

    // The system, or null when the parameters are not DI8CreateParams or
    // its initialisation fails. The XInput pads take slots 0-3, DirectInput
    // game controllers the free slots 4-7; the keyboard and mouse are
    // registered; an enumeration is pending.
    static KyInputSystemPtr Create(const CreateParams* params);

    ~KyDI8InputSystem() override;

    KyInputGamePad* OpenGamePad(int32_t port, int32_t slot) override;
    KyInputMouse* OpenMouse() override;
    KyInputKeyboard* OpenKeyboard() override;
    // The input layer delivers what happened since the last poll (the
    // source's news), then the devices read it as the base class does.
    KyInputResult PollDevices() override;
    KyInputResult PollDevicesAndBindings() override;
    KyInputResult ReacquireDevices() override;
    KyInputResult CheckEnumeration() override;
    // DirectInput's configuration dialog; answers 0 (a failed dialog too).
    KyInputResult ConfigureDevices() override;
    void SuspendPads() override;
    void ResumePads() override;
    KyInputResult Initialize(const CreateParams* params) override;
    KyInputResult Shutdown() override;
    // Lists the device's controls in the info.
    virtual KyInputResult EnumerateDeviceControls(KyInputDeviceInfo* info,
                                                  dinput::IDirectInputDevice8* device);

    KyInputResult EnumerateDevices();
    // Whether XInput reads the product: (product id << 16) | vendor id.
    static bool IsXInputProduct(uint32_t productId);
    void BuildBindingFormat();
    KyInputResult ApplyBindingFormat(dinput::IDirectInputDevice8* device);
    // Reads the slot's XInput state and notes a connection or disconnection.
    void PollXInputPad(uint32_t userIndex);
    // Numbers above 20 are refused; null leaves the default name.
    bool SetControlName(int32_t number, const char* name);

    // The block of one XInput user index.
    struct XInputPadBlock {
        xinput::Capabilities capabilities;
        xinput::State state;
        bool connected = false;
    };
    const XInputPadBlock& GetXInputBlock(uint32_t userIndex) const {
        return m_xinputPads[userIndex % kXInputPads];
    }

    // The process's XInput entry points: null while the library is not loaded.
    static xinput::SetStateFunction GetXInputSetState();
    // The window the devices cooperate with (from the create parameters).
    static win32::WindowHandle GetWindowHandle();
    static void SetRendererAccess(KyInputRendererAccess* access);
    static KyInputRendererAccess* GetRendererAccess();

private:
    KyDI8InputSystem();
    // The enumeration callbacks.
    static int32_t OnGameController(const dinput::DeviceInstance* instance,
                                    dinput::IDirectInputDevice8* device, uint32_t flags,
                                    uint32_t remaining, void* system);
    static int32_t OnDevice(const dinput::DeviceInstance* instance, void* system);
    static int32_t OnControl(const dinput::ObjectInstance* object, void* info);
    void AddGameController(const dinput::DeviceInstance& instance,
                           dinput::IDirectInputDevice8* device);
    void FillInfo(KyDI8InputDeviceInfo& info, const dinput::DeviceInstance& instance);
    // The first registered DirectInput info of that kind.
    KyDI8InputDeviceInfo* FindDirectInputInfo(int32_t kind);
    // Binds a new device in mapped mode without changing the last error.
    void BindQuietly(KyInputDevice* device);
    // Opens the keyboard or the mouse into its slot (the one open already
    // when there is one).
    template <typename Made, typename Device>
    Device* OpenStandardDevice(KyPointer<Device>& slot, int32_t kind, uint32_t flags);

    dinput::IDirectInput8* m_directInput = nullptr;
    int32_t m_actionCount = kActionCount;
    dinput::Action* m_actions = nullptr;  // kActionCount, owned
    dinput::ActionFormat m_format;
    XInputPadBlock m_xinputPads[kXInputPads];
    char* m_controlNames[kActionCount] = {};  // tov::Malloc, null: the default
};

// The DirectInput cooperative level of the system's cooperative flags.
uint32_t KyDI8CooperativeLevel(uint32_t flags);
