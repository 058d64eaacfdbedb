// The mouse's state and bindings.
#include "engine/input/KyInputMouse.h"

#include "engine/input/KyInputSemantics.h"
#include "engine/input/KyInputSystem.h"

KY_IMPLEMENT_RTTI(KyInputMouse, KyInputDevice)

KyInputMouse::KyInputMouse(KyInputDeviceInfo* info) : KyInputDevice(info) {
    m_buttonStates = m_buttons;
    m_buttonStateCount = kButtonCount;
}

void KyInputMouse::SaveLastState() {
    for (KyInputAxisState& axis : m_axes) axis.SaveLast();
    for (KyInputButtonState& button : m_buttons) button.SaveLast();
}

bool KyInputMouse::IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                                  uint32_t modifiers, bool, int32_t, int32_t) {
    return HasConflictingBinding(control, semantic, useModifiers, modifiers,
                                 &KyInputBinding::mouseModifiers);
}

KyInputResult KyInputMouse::EvaluateBindings(KyInputSystem* system) {
    const KyInputResult buttons = EvaluateButtonBindings(system);
    const KyInputResult axes = EvaluateAxisBindings(system);
    return buttons != kKyInputSuccess ? buttons : axes;
}

KyInputResult KyInputMouse::EvaluateButtonBindings(KyInputSystem* system) {
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        if (KyInputSemantic::IsMouseAxis(binding.semantic) ||
            KyInputSemantic::IsAnySemantic(binding.semantic) ||
            !BindingApplies(binding, binding.mouseModifiers)) {
            continue;
        }
        const KyInputButtonState* button = GetButtonState(binding.controlIndex);
        if (button == nullptr) continue;
        if (!binding.Has(KyInputBinding::kEveryEvaluation) && !button->WasPressed() &&
            !button->WasReleased()) {
            continue;
        }
        const int32_t value =
            binding.Has(KyInputBinding::kBoolean) ? (button->down ? 1 : 0) : button->value;
        if (system->AddBindingEvent(this, binding.appData, 0, value, binding.context) !=
            kKyInputSuccess) {
            return kKyInputBindingEvaluationFailed;
        }
    }
    return kKyInputSuccess;
}

KyInputResult KyInputMouse::EvaluateAxisBindings(KyInputSystem* system) {
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        if (!KyInputSemantic::IsMouseAxis(binding.semantic) ||
            !BindingApplies(binding, binding.mouseModifiers)) {
            continue;
        }
        const KyInputAxisState* axis = GetAxisState(binding.controlIndex);
        if (axis == nullptr) continue;
        int32_t value = 0;
        if (!KyInputAxisBindingValue(binding, axis->mapped, axis->previousMapped, value)) continue;
        if (system->AddBindingEvent(this, binding.appData, 0, value, binding.context) !=
            kKyInputSuccess) {
            return kKyInputBindingEvaluationFailed;
        }
    }
    return kKyInputSuccess;
}
