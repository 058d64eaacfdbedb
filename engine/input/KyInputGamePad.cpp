// The game pad's buttons, axes, sticks and bindings.
#include "engine/input/KyInputGamePad.h"

#include "engine/input/KyInputSemantics.h"
#include "engine/input/KyInputSystem.h"

// Turns the values a back end sets on a pad into button and axis state, and that state into
// binding events. The button setters keep the previous state beside the new one and maintain
// m_downMask for held buttons and m_pressedMask for those that went down since Update cleared it.
// Update must therefore run before the setters, or new presses are wiped before the evaluation
// sees them. The evaluation walks the binding list twice, once for buttons and once for axes, and
// compares current with previous state to decide what to report.
KY_IMPLEMENT_RTTI(KyInputGamePad, KyInputDevice)

KyInputGamePad::KyInputGamePad(KyInputDeviceInfo* info, int32_t axisMin, int32_t axisMax)
    : KyInputDevice(info) {
    // The base class reads buttons through this pointer, so IsButtonPressed works on the pad's own
    // array.
    m_buttonStates = m_buttons;
    m_buttonStateCount = kButtonCount;
    for (KyInputAxisState& axis : m_axes) {
        axis.mappedMin = axisMin;
        axis.mappedMax = axisMax;
    }
}

void KyInputGamePad::SaveLastState() {
    for (KyInputButtonState& button : m_buttons) button.SaveLast();
    for (KyInputAxisState& axis : m_axes) axis.SaveLast();
}

int32_t KyInputGamePad::StickOfCode(int32_t code) {
    // Exactly one stick bit must be set: 0x20000 gives 1, while 0x30000 gives -1. Bits outside the
    // mask are ignored here, so the callers check them.
    switch (code & 0xF0000) {
        case 0x10000: return 0;
        case 0x20000: return 1;
        case 0x40000: return 2;
        case 0x80000: return 3;
        default: return -1;
    }
}

int32_t KyInputGamePad::AxisIndexOfCode(int32_t code) {
    const int32_t stick = StickOfCode(code);
    const int32_t direction = code & 0xFFFF;
    // Rejects bits above bit 19 and a missing or unknown direction, so 0x20000 and 0x20003 both
    // give -1.
    if (stick < 0 || (code & ~0xFFFFF) != 0 || (direction != 1 && direction != 2)) return -1;
    // For 0x20002 the stick is 1 and the direction 2, so the index is 2 * 1 + 2 - 1 = 3.
    return 2 * stick + direction - 1;
}

void KyInputGamePad::GetStick(int32_t stickCode, int32_t& horizontal, int32_t& vertical) const {
    const int32_t stick = StickOfCode(stickCode);
    // The even axis is horizontal and the odd one after it vertical: 0x40000 reads axes 4 and 5. A
    // code with a direction, such as 0x40001, gives 0 for both.
    horizontal = stick >= 0 && (stickCode & ~0xF0000) == 0 ? m_axes[2 * stick].mapped : 0;
    vertical = stick >= 0 && (stickCode & ~0xF0000) == 0 ? m_axes[2 * stick + 1].mapped : 0;
}

void KyInputGamePad::GetLastStick(int32_t stickCode, int32_t& horizontal, int32_t& vertical) const {
    const int32_t stick = StickOfCode(stickCode);
    horizontal = stick >= 0 && (stickCode & ~0xF0000) == 0 ? m_axes[2 * stick].previousMapped : 0;
    vertical = stick >= 0 && (stickCode & ~0xF0000) == 0 ? m_axes[2 * stick + 1].previousMapped : 0;
}

// The index is not checked here; SetButton and SetAnalogButton test it first.
void KyInputGamePad::PressButton(int32_t button, uint8_t value) {
    const uint32_t bit = 1u << button;
    KyInputButtonState& state = m_buttons[button];
    state.SaveLast();
    state.value = value;
    // Taken before the button's own bit is added: with 0x10 held, a press of button 12 records
    // 0x10 and leaves m_modifiers at 0x1010.
    state.modifiers = m_modifiers;
    state.down = true;
    m_modifiers |= bit;
    // Must come before m_downMask gains the bit, or no press would be noticed. A button already
    // held is not a new press.
    if ((m_downMask & bit) == 0) m_pressedMask |= bit;
    m_downMask |= bit;
}

void KyInputGamePad::SetButton(int32_t button, uint8_t value) {
    if (!ValidButton(button)) return;
    // 32 is down and 31 is up. A held button goes through PressButton on every call, which records
    // its modifiers afresh.
    if (value >= kDownThreshold) {
        PressButton(button, value);
        return;
    }
    const uint32_t bit = 1u << button;
    KyInputButtonState& state = m_buttons[button];
    state.SaveLast();
    state.value = value;
    // Recorded before the bit is cleared, so a button that was down still has its own bit in this
    // word.
    state.modifiers = m_modifiers;
    state.down = false;
    m_modifiers &= ~bit;
    m_downMask &= ~bit;
}

void KyInputGamePad::ReleaseButton(int32_t button) {
    if (!ValidButton(button)) return;
    const uint32_t bit = 1u << button;
    KyInputButtonState& state = m_buttons[button];
    state.SaveLast();
    state.value = 0;
    state.down = false;
    state.modifiers = 0;
    m_modifiers &= ~bit;
    m_downMask &= ~bit;
    // The other buttons' recorded modifiers lose the bit too, so none of them still names this
    // button as held.
    for (KyInputButtonState& other : m_buttons) {
        if (&other != &state) other.modifiers &= ~bit;
    }
}

void KyInputGamePad::SetAnalogButton(int32_t button, uint8_t value) {
    if (!ValidButton(button)) return;
    KyInputButtonState& state = m_buttons[button];
    const bool wasDown = state.down;
    if (value >= kDownThreshold) {
        // Only the first value at or above the threshold is a press. For 40, 90, 10 the first call
        // presses, the second changes the value but not the modifiers, and the third lifts the
        // button and keeps 10.
        if (!wasDown) {
            PressButton(button, value);
            return;
        }
        state.SaveLast();
        state.value = value;
        return;
    }
    const uint32_t bit = 1u << button;
    state.SaveLast();
    state.value = value;  // kept even below the threshold
    state.down = false;
    state.modifiers = 0;
    // A button that was already up has no bits left to clear.
    if (wasDown) {
        m_modifiers &= ~bit;
        for (KyInputButtonState& other : m_buttons) {
            if (&other != &state) other.modifiers &= ~bit;
        }
        m_downMask &= ~bit;
    }
}

void KyInputGamePad::SetAxis(int32_t axis, int32_t raw) {
    if (!ValidAxis(axis)) return;
    m_axes[axis].SetRaw(raw, (m_axisInversion & (1u << axis)) != 0, KyInputAxisState::kDeadZone);
}

// Only stores the range; the axis keeps its mapped value until it is set again.
void KyInputGamePad::SetAxisRawRange(int32_t axis, int32_t rawMin, int32_t rawMax) {
    if (!ValidAxis(axis)) return;
    m_axes[axis].rawMin = rawMin;
    m_axes[axis].rawMax = rawMax;
}

bool KyInputGamePad::IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                                    uint32_t modifiers, bool useRange, int32_t low, int32_t high) {
    if (m_bindings == nullptr) return false;
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        if (!KyInputSameFamily(binding.semantic, semantic) || binding.controlIndex != control) {
            continue;
        }
        // The first binding of the control decides.
        if (useModifiers && binding.padModifiers != modifiers) return false;
        if (!useRange) return true;
        const bool apart = (binding.rangeLow >= low && binding.rangeHigh <= low) ||
                           (binding.rangeLow >= high && binding.rangeHigh <= high);
        return !apart;
    }
    return false;
}

// Both passes run even if the buttons fail, and the button error wins. Neither pass tests
// m_bindings for null; UpdateBindings comes here only when the list has entries.
KyInputResult KyInputGamePad::EvaluateBindings(KyInputSystem* system) {
    const KyInputResult buttons = EvaluateButtonBindings(system);
    const KyInputResult axes = EvaluateAxisBindings(system);
    return buttons != kKyInputSuccess ? buttons : axes;
}

KyInputResult KyInputGamePad::EvaluateButtonBindings(KyInputSystem* system) {
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        // Axis bindings sit in the same list and are left to EvaluateAxisBindings.
        if (KyInputSemantic::IsPadAxis(binding.semantic) ||
            !BindingApplies(binding, binding.padModifiers)) {
            continue;
        }
        const int32_t index = binding.controlIndex;
        if (!ValidButton(index)) continue;
        const KyInputButtonState& button = m_buttons[index];
        int32_t value = button.value;
        const int32_t previous = button.previousValue;
        const bool always = binding.Has(KyInputBinding::kEveryEvaluation);
        if (!always) {
            if (binding.Has(KyInputBinding::kEveryPadChange)) {
                if (value == previous) continue;
            } else {
                // Without the flag only the two edges report: down with the bit in m_pressedMask,
                // or up after being down. A held button stays silent even when its pressure
                // changes.
                const bool pressed = button.down && (m_pressedMask & (1u << index)) != 0;
                if (!pressed && !IsButtonReleased(index)) continue;
            }
        }
        if (binding.Has(KyInputBinding::kRange)) {
            const bool in = binding.rangeLow <= value && value <= binding.rangeHigh;
            const bool was = binding.rangeLow <= previous && previous <= binding.rangeHigh;
            // Leaving the range reports 0. With [100, 200] and every change reported, 50 to 150
            // gives 150, 150 to 180 gives nothing and 150 to 220 gives 0.
            if (!in) value = 0;
            if (!always && in == was) continue;
        }
        // Uses the down state in place of the value left by the range test.
        if (binding.Has(KyInputBinding::kBoolean)) value = button.down ? 1 : 0;
        // One failed event ends the pass, so bindings further down the list are not evaluated.
        if (system->AddBindingEvent(this, binding.appData, 0, value, binding.context) !=
            kKyInputSuccess) {
            return kKyInputBindingEvaluationFailed;
        }
    }
    return kKyInputSuccess;
}

KyInputResult KyInputGamePad::EvaluateAxisBindings(KyInputSystem* system) {
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        if (!KyInputSemantic::IsPadAxis(binding.semantic) ||
            !BindingApplies(binding, binding.padModifiers)) {
            continue;
        }
        // For an axis binding controlIndex holds an axis code, not an index: 0x10002 becomes axis
        // 1. A code that names no axis is skipped.
        const int32_t axis = AxisIndexOfCode(binding.controlIndex);
        if (axis < 0) continue;
        int32_t value = 0;
        // value is set only when this answers true. An axis leaving [50, 100] from 80 to 120
        // reports 120, where a button binding would report 0.
        if (!KyInputAxisBindingValue(binding, m_axes[axis].mapped, m_axes[axis].previousMapped,
                                     value)) {
            continue;
        }
        if (system->AddBindingEvent(this, binding.appData, 0, value, binding.context) !=
            kKyInputSuccess) {
            return kKyInputBindingEvaluationFailed;
        }
    }
    return kKyInputSuccess;
}
