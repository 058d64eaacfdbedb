// The back end's devices: the keyboard, the mouse and game controllers read
// through DirectInput 8, and the pads read through XInput 1.3.
#pragma once

#include <cstdint>

#include "engine/input/KyInputGamePad.h"
#include "engine/input/KyInputKeyboard.h"
#include "engine/input/KyInputMouse.h"
#include "platform/input/DirectInput.h"
#include "platform/input/XInput.h"

class KyDI8InputSystem;

// Read as buffered items of scan codes.
class KyInputDI8Keyboard : public KyInputKeyboard {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kBufferSize = 64;

    // Takes a reference on the device and sets it up: the keyboard format,
    // 64 buffered items, the cooperative level of `flags`, acquired, every
    // key read. A failed set-up leaves 0x80000008 (format, buffer, level) or
    // 0x80000006 (not acquired) as the keyboard's last error.
    KyInputDI8Keyboard(KyInputDeviceInfo* info, dinput::IDirectInputDevice8* device,
                       uint32_t flags);
    // Unacquires and releases the device.
    ~KyInputDI8Keyboard() override;

    KyInputResult Update() override;
    KyInputResult Unacquire() override;
    KyInputResult Acquire() override;

    // The engine's key code of a DirectInput scan code; 0 for none.
    int32_t KeyOfScanCode(uint32_t scanCode) const {
        return scanCode < 256 ? m_keyOfScanCode[scanCode] : 0;
    }
    // The DirectInput scan code of a key code 1-144; 0 for none.
    static uint32_t ScanCodeOfKey(int32_t key);

private:
    // Every key from the device's full state.
    KyInputResult RefreshState();

    int32_t m_bufferSize = kBufferSize;
    dinput::IDirectInputDevice8* m_device;
    int32_t m_keyOfScanCode[256] = {};
};

class KyInputDI8Mouse : public KyInputMouse {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kBufferSize = 64;

    // The eight-button format with relative axes, the cooperative level,
    // 64 buffered items, acquired; errors as the keyboard's.
    KyInputDI8Mouse(KyInputDeviceInfo* info, dinput::IDirectInputDevice8* device, uint32_t flags);
    ~KyInputDI8Mouse() override;

    KyInputResult Update() override;
    KyInputResult Unacquire() override;
    KyInputResult Acquire() override;

private:
    dinput::IDirectInputDevice8* m_device;
    int32_t m_bufferSize = kBufferSize;
    uint32_t m_changedButtons = 0;  // buttons that changed in this update
};

// A game controller under the system's action map: its items carry the
// control number (0-7 axes, 8 the hat, 9-20 buttons) as application data.
class KyInputDI8GamePad : public KyInputGamePad {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kReadSize = 17;
    static constexpr int32_t kDeadZone = 2500;  // ten-thousandths

    // Takes a reference on the device; every axis reads the system's range
    // as raw and mapped range.
    KyInputDI8GamePad(KyInputDeviceInfo* info, dinput::IDirectInputDevice8* device,
                      int32_t axisMin, int32_t axisMax);
    ~KyInputDI8GamePad() override;

    KyInputResult Update() override;
    KyInputResult Unacquire() override;
    KyInputResult Acquire() override;

    // No motors.
    int32_t GetMotorCount() override { return 0; }
    uint32_t GetMotorMaximum(int32_t) override { return 0; }
    void SetMotorValue(int32_t, uint32_t, bool) override {}
    bool GetMotorValue(int32_t, uint32_t& value) override {
        value = 0;
        return false;
    }
    void ApplyRumble() override {}
    void StopRumble(bool) override {}

    dinput::IDirectInputDevice8* GetDevice() const { return m_device; }

private:
    // One item: an axis, the hat, or a button.
    void Apply(uint32_t control, uint32_t data);

    dinput::IDirectInputDevice8* m_device;
    uint32_t m_changedButtons = 0;
    uint32_t m_changedAxes = 0;
};

class KyInputXInputGamePad : public KyInputGamePad {
    KY_DECLARE_RTTI
public:
    // Axes 0-3 (the thumb sticks) read -32768..32767; axes 4-7 are not driven.
    KyInputXInputGamePad(KyInputDeviceInfo* info, KyDI8InputSystem* system, int32_t axisMin,
                         int32_t axisMax);

    // Reads the slot's state; a disconnection since the last update is
    // answered once as 0x80000006.
    KyInputResult Update() override;

    int32_t GetMotorCount() override { return 2; }
    uint32_t GetMotorMaximum(int32_t motor) override {
        return motor >= 0 && motor < 2 ? m_motorMaximum[motor] : 0;
    }
    void SetMotorValue(int32_t motor, uint32_t value, bool apply) override;
    bool GetMotorValue(int32_t motor, uint32_t& value) override;
    void ApplyRumble() override;
    void StopRumble(bool flag) override;

private:
    void ApplyState(const xinput::State& state);

    KyDI8InputSystem* m_system;  // not counted: it owns the pad
    uint32_t m_lastPacket = 0xFFFFFFFF;
    xinput::Vibration m_sent;
    uint16_t m_motorMaximum[2] = {0xFFFF, 0xFFFF};
    uint16_t m_requested[2] = {};
};
