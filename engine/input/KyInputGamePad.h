// A game pad: sixteen buttons (with pressure values), eight axes forming
// four sticks, and a rumble interface the back end implements. Its modifier
// word is the mask of buttons down.
//
// Axis codes name an axis by stick (0x10000, 0x20000, 0x40000, 0x80000 for
// sticks 1-4) plus 1 for horizontal or 2 for vertical; a stick code has no
// direction. Index queries out of range answer 0 or false.
#pragma once

#include <cstdint>

#include "engine/input/KyInputDevice.h"

enum KyGamePadButton : int32_t {
    KYGP_NONE = -1,
    KYGP_LUP = 0,
    KYGP_LDOWN = 1,
    KYGP_LLEFT = 2,
    KYGP_LRIGHT = 3,
    KYGP_L1 = 4,
    KYGP_L2 = 5,
    KYGP_R1 = 6,
    KYGP_R2 = 7,
    KYGP_RUP = 8,
    KYGP_RDOWN = 9,
    KYGP_RLEFT = 10,
    KYGP_RRIGHT = 11,
    KYGP_A = 12,
    KYGP_B = 13,
    KYGP_START = 14,
    KYGP_SELECT = 15,
};

class KyInputGamePad : public KyInputDevice {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kButtonCount = 16;
    static constexpr int32_t kAxisCount = 8;
    // A button at this value or above is down.
    static constexpr int32_t kDownThreshold = 32;

    // Every axis maps onto [axisMin, axisMax].
    KyInputGamePad(KyInputDeviceInfo* info, int32_t axisMin, int32_t axisMax);

    // Clears the pressed-this-update mask.
    KyInputResult Update() override {
        m_pressedMask = 0;
        return kKyInputSuccess;
    }
    void SaveLastState() override;
    bool IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                        uint32_t modifiers, bool useRange, int32_t low, int32_t high) override;

    // ---- Rumble (the back end's).
    virtual int32_t GetMotorCount() = 0;
    virtual uint32_t GetMotorMaximum(int32_t motor) = 0;
    virtual void SetMotorValue(int32_t motor, uint32_t value, bool apply) = 0;
    virtual bool GetMotorValue(int32_t motor, uint32_t& value) = 0;
    virtual void ApplyRumble() = 0;
    virtual void StopRumble(bool flag) = 0;

    virtual KyInputResult EvaluateButtonBindings(KyInputSystem* system);
    virtual KyInputResult EvaluateAxisBindings(KyInputSystem* system);

    // ---- Queries.
    uint8_t GetButtonValue(int32_t button) const {
        return ValidButton(button) ? m_buttons[button].value : 0;
    }
    bool IsButtonDown(int32_t button) const { return ValidButton(button) && m_buttons[button].down; }
    bool IsButtonReleased(int32_t button) const {
        return ValidButton(button) && !m_buttons[button].down && m_buttons[button].previousDown;
    }
    const KyInputButtonState* GetButtonState(int32_t button) const {
        return ValidButton(button) ? &m_buttons[button] : nullptr;
    }
    int32_t GetAxis(int32_t axis) const { return ValidAxis(axis) ? m_axes[axis].mapped : 0; }
    int32_t GetLastAxis(int32_t axis) const {
        return ValidAxis(axis) ? m_axes[axis].previousMapped : 0;
    }
    const KyInputAxisState* GetAxisState(int32_t axis) const {
        return ValidAxis(axis) ? &m_axes[axis] : nullptr;
    }
    int32_t GetAxisByCode(int32_t code) const { return GetAxis(AxisIndexOfCode(code)); }
    int32_t GetLastAxisByCode(int32_t code) const { return GetLastAxis(AxisIndexOfCode(code)); }
    // The stick's horizontal and vertical mapped values; both 0 for a code
    // that names no stick.
    void GetStick(int32_t stickCode, int32_t& horizontal, int32_t& vertical) const;
    void GetLastStick(int32_t stickCode, int32_t& horizontal, int32_t& vertical) const;
    uint32_t GetDownMask() const { return m_downMask; }
    uint32_t GetPressedMask() const { return m_pressedMask; }

    // The axis index of an axis code: 2 × stick + direction − 1; -1 for any
    // other code.
    static int32_t AxisIndexOfCode(int32_t code);
    // The stick number (0-3) of a stick code's bits 16-19; -1 for none.
    static int32_t StickOfCode(int32_t code);

    // ---- Setters of the back end (out-of-range indices do nothing).

    // At kDownThreshold or above the button is down.
    void SetButton(int32_t button, uint8_t value);
    // Up and 0, and its bit leaves every other button's modifiers.
    void ReleaseButton(int32_t button);
    // A trigger: held above the threshold it keeps its press and modifiers
    // while its value changes; below it the value is kept with the button up.
    void SetAnalogButton(int32_t button, uint8_t value);
    void SetAxis(int32_t axis, int32_t raw);
    // The raw range of one axis (the mapped range is the pad's).
    void SetAxisRawRange(int32_t axis, int32_t rawMin, int32_t rawMax);

protected:
    KyInputResult EvaluateBindings(KyInputSystem* system) override;

    static bool ValidButton(int32_t button) { return button >= 0 && button < kButtonCount; }
    static bool ValidAxis(int32_t axis) { return axis >= 0 && axis < kAxisCount; }
    // The button goes down: previous fields kept, value stored, modifiers
    // taken from the pad before this change, the masks gain its bit.
    void PressButton(int32_t button, uint8_t value);

    uint32_t m_downMask = 0;     // bit i while button i is down
    uint32_t m_pressedMask = 0;  // bit i when button i went down during this update
    KyInputButtonState m_buttons[kButtonCount];
    KyInputAxisState m_axes[kAxisCount];
    uint32_t m_axisInversion = 0;  // bit i inverts axis i
};
