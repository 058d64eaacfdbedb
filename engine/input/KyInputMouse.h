// The mouse: three relative axes (X, Y and the wheel), whose mapped value is
// the motion of the update, and eight buttons (left, right, middle, five
// extra). Its modifier word holds the buttons down in bits 0-7 and the
// keyboard's modifiers in bits 8-16.
#pragma once

#include <cstdint>

#include "engine/input/KyInputDevice.h"

class KyInputMouse : public KyInputDevice {
    KY_DECLARE_RTTI
public:
    static constexpr int32_t kAxisCount = 3;
    static constexpr int32_t kButtonCount = 8;

    explicit KyInputMouse(KyInputDeviceInfo* info);

    void SaveLastState() override;
    bool IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                        uint32_t modifiers, bool useRange, int32_t low, int32_t high) override;
    virtual KyInputResult EvaluateButtonBindings(KyInputSystem* system);
    virtual KyInputResult EvaluateAxisBindings(KyInputSystem* system);

    // Motion of this update and of the previous one; 0 beyond the axes.
    int32_t GetAxis(int32_t axis) const {
        return axis >= 0 && axis < kAxisCount ? m_axes[axis].mapped : 0;
    }
    int32_t GetLastAxis(int32_t axis) const {
        return axis >= 0 && axis < kAxisCount ? m_axes[axis].previousMapped : 0;
    }
    const KyInputAxisState* GetAxisState(int32_t axis) const {
        return axis >= 0 && axis < kAxisCount ? &m_axes[axis] : nullptr;
    }
    // Null beyond the buttons.
    const KyInputButtonState* GetButtonState(int32_t button) const {
        return button >= 0 && button < kButtonCount ? &m_buttons[button] : nullptr;
    }

protected:
    KyInputResult EvaluateBindings(KyInputSystem* system) override;

    KyInputAxisState m_axes[kAxisCount];
    KyInputButtonState m_buttons[kButtonCount];
};
