// The input system: the engine's device layer. It owns one keyboard, one
// mouse and up to eight game pads, polls them once per frame so that each
// keeps this update's state beside the previous one, keeps the registry of
// the devices the back end knows, and in mapped mode (a binding map
// installed) turns bound controls' changes into queued binding events.
//
// The operations are virtual in the order below so that the back end
// (KyDI8InputSystem) overrides them. Main thread only.
#pragma once

#include <cstdint>

#include "engine/input/KyInputBinding.h"
#include "engine/input/KyInputDeviceInfo.h"
#include "engine/input/KyInputGamePad.h"
#include "engine/input/KyInputKeyboard.h"
#include "engine/input/KyInputMouse.h"
#include "engine/input/KyInputResult.h"
#include "engine/main/containers/KyPointerList.h"
#include "engine/main/containers/KyTObjectPool.h"
#include "engine/main/object/KyRTTI.h"
#include "engine/main/object/KySharedObject.h"

class KyInputSystem : public KySharedObject {
public:
    static const KyRTTI ms_RTTI;
    virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }

    static constexpr int32_t kPadSlots = 8;
    enum DeviceKind : int32_t { kKindKeyboard = 1, kKindMouse = 2, kKindGamePad = 3 };
    enum Mode : int32_t { kModeImmediate = 0, kModeMapped = 1 };
    // Cooperative flags: the top four bits.
    static constexpr uint32_t kForeground = 0x10000000;
    static constexpr uint32_t kBackground = 0x20000000;
    static constexpr uint32_t kExclusive = 0x40000000;
    static constexpr uint32_t kNonExclusive = 0x80000000;

    // What the system is created with.
    class CreateParams {
    public:
        static const KyRTTI ms_RTTI;
        virtual const KyRTTI* GetRTTI() const { return &ms_RTTI; }
        TOV_DECLARE_ALLOCATION

        CreateParams() = default;
        virtual ~CreateParams() = default;
        CreateParams(const CreateParams&) = delete;
        CreateParams& operator=(const CreateParams&) = delete;

        KyInputBindingMapPtr bindingMap;  // null: immediate mode
        uint32_t keyboardFlags = 0;       // cooperative flags of the keyboard
        uint32_t mouseFlags = 0;          // cooperative flags of the mouse
        int32_t gamePadCount = 8;         // kept; the slot count stays 8
        int32_t axisMin = -100;           // the mapped range of pad axes
        int32_t axisMax = 100;
    };

    KyInputSystem();
    // Releases the binding map and the queued events, the pads from slot 7
    // down to 0, the mouse and the keyboard, and the registry.
    ~KyInputSystem() override;

    // ---- Operations, in slot order.

    // Kind 1 keyboard, 2 mouse, 3 game pad; any other sets and answers
    // kKyInputBadDevice (null).
    virtual KyInputDevice* OpenDevice(int32_t kind, int32_t port, int32_t slot);
    // Releases a device the system holds; answers 0 whatever it is given.
    virtual KyInputResult CloseDevice(KyInputDevice* device);
    virtual KyInputDevice* OpenDeviceFromInfo(KyInputDeviceInfo* info);
    // The base class has no hardware: kKyInputNotInBase and null.
    virtual KyInputGamePad* OpenGamePad(int32_t port, int32_t slot);
    virtual KyInputMouse* OpenMouse();
    virtual KyInputKeyboard* OpenKeyboard();
    // Updates the keyboard, the mouse (its modifiers mirroring the
    // keyboard's) and the pads; kKyInputDeviceLost when any was lost.
    virtual KyInputResult PollDevices();
    // The same, evaluating every device's bindings after its update.
    virtual KyInputResult PollDevicesAndBindings();
    virtual KyInputBindingMap* GetBindingMap();
    // A map: mapped mode, every device bound. Null: the queued events go back
    // to the pool, every device loses its bindings, immediate mode.
    virtual KyInputResult SetBindingMap(KyInputBindingMap* map);
    virtual uint32_t GetBindingEventCount();
    // The oldest event, taken off the queue (its record stays the pool's).
    virtual KyInputBindingEvent* PopBindingEvent();
    // Oldest to newest with the system's cursor; null at the end.
    virtual KyInputBindingEvent* GetFirstBindingEvent();
    virtual KyInputBindingEvent* GetNextBindingEvent();
    virtual KyInputResult RecycleBindingEvents();
    virtual KyInputResult ReacquireDevices() { return kKyInputSuccess; }
    // Reserved places in the order; they take nothing and answer 0.
    virtual KyInputResult PlaceholderA() { return kKyInputSuccess; }
    virtual KyInputResult PlaceholderB() { return kKyInputSuccess; }
    // kKyInputNoEnumerationPending, or 0 once acknowledged.
    virtual KyInputResult CheckEnumeration() = 0;
    virtual KyInputResult ConfigureDevices() { return kKyInputSuccess; }
    virtual void SuspendPads() {}
    virtual void ResumePads() {}
    // Takes the parameters; null is kKyInputInvalidArgument.
    virtual KyInputResult Initialize(const CreateParams* params);
    // Releases the devices and empties the registry; the binding map and
    // queued events stay.
    virtual KyInputResult Shutdown();
    // Appends a counted reference; answers the new count.
    virtual uint32_t AddDeviceInfo(KyInputDeviceInfo* info);
    virtual void RemoveDeviceInfo(int32_t port, int32_t slot);
    virtual uint32_t GetDeviceInfoCount();
    // Registration order with the system's cursor (not nestable).
    virtual KyInputDeviceInfo* GetFirstDeviceInfo();
    virtual KyInputDeviceInfo* GetNextDeviceInfo();
    virtual KyInputDeviceInfo* FindDeviceInfo(int32_t port, int32_t slot);

    // ---- Bindings.

    KyInputResult BindAll();
    KyInputResult BindKeyboard();
    KyInputResult BindMouse();
    KyInputResult BindGamePad(KyInputGamePad* pad);
    KyInputResult BindAllGamePads();
    // Queues an event of the device (a record from the pool).
    KyInputResult AddBindingEvent(KyInputDevice* device, uint32_t appData, uint32_t sequence,
                                  int32_t value, uint32_t context);

    // ---- State.

    KyInputKeyboard* GetKeyboard() const { return m_keyboard.Get(); }
    KyInputMouse* GetMouse() const { return m_mouse.Get(); }
    // Null for an empty slot or one out of range.
    KyInputGamePad* GetGamePad(int32_t slot) const {
        return slot >= 0 && slot < kPadSlots ? m_pads[slot].Get() : nullptr;
    }
    KyInputResult GetLastError() const { return m_lastError; }
    void SetLastError(KyInputResult error) { m_lastError = error; }
    int32_t GetMode() const { return m_mode; }

protected:
    // The mouse's bits 8-16 follow the keyboard's modifiers.
    void SyncMouseModifiers();
    void MakeEventPool();
    // Replaces the installed map (counted) and sets the mode; with `bind`
    // the devices are bound to it.
    KyInputResult InstallBindingMap(KyInputBindingMap* map, bool bind);
    // A device's update for PollDevices (bindings false) or
    // PollDevicesAndBindings; true when it reports a lost device.
    bool UpdateDevice(KyInputDevice* device, bool bindings);
    KyInputResult Poll(bool bindings);
    // Binds a keyboard or mouse binding unless a binding of its control
    // conflicts (the system's last error then says so).
    void BindChecked(KyInputDevice& device, KyInputBinding& binding, uint32_t modifiers);

    KyInputResult m_lastError = kKyInputSuccess;
    int32_t m_mode = kModeImmediate;
    uint32_t m_keyboardFlags = 0;
    uint32_t m_mouseFlags = 0;
    int32_t m_gamePadCount = 8;
    int32_t m_axisMin = -100;
    int32_t m_axisMax = 100;
    // Set by a successful enumeration, cleared by CheckEnumeration.
    bool m_enumerationPending = false;
    KyPointerList<KyInputDeviceInfo*> m_deviceInfos;  // counted references
    KyPointerList<KyInputDeviceInfo*>::Node* m_infoCursor = nullptr;
    KyPointer<KyInputKeyboard> m_keyboard;
    KyPointer<KyInputMouse> m_mouse;
    KyPointer<KyInputGamePad> m_pads[kPadSlots];
    KyInputBindingMapPtr m_bindingMap;
    KyPointerList<KyInputBindingEvent*> m_events;  // oldest first; records of the pool
    KyPointerList<KyInputBindingEvent*>::Node* m_eventCursor = nullptr;
    KyTObjectPool<KyInputBindingEvent>* m_eventPool = nullptr;
    // The keyboard modifiers the mouse last took over.
    uint32_t m_syncedKeyboardModifiers = 0;
};

using KyInputSystemPtr = KyPointer<KyInputSystem>;
