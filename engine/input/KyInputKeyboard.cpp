// The keyboard's key sets, modifiers and bindings.
#include "engine/input/KyInputKeyboard.h"

#include <cstring>

#include "engine/input/KyInputSystem.h"

KY_IMPLEMENT_RTTI(KyInputKeyboard, KyInputDevice)

uint32_t KyInputKeyboard::ModifierOfKey(int32_t code) {
    switch (code) {
        case 29: return 0x1;    // left Ctrl
        case 107: return 0x2;   // right Ctrl
        case 56: return 0x4;    // left Alt
        case 118: return 0x8;   // right Alt
        case 130: return 0x10;  // left Windows
        case 131: return 0x20;  // right Windows
        case 42: return 0x40;   // left Shift
        case 54: return 0x80;   // right Shift
        case 58: return 0x100;  // Caps Lock
        default: return 0;
    }
}

void KyInputKeyboard::SaveLastState() {
    std::memcpy(m_previousKeys, m_keys, sizeof(m_keys));
}

void KyInputKeyboard::SetKey(int32_t code, bool down) {
    if (code <= 0 || code >= 256 || IsKeyDown(code) == down) return;
    const uint8_t bit = static_cast<uint8_t>(1u << (code % 8));
    if (down) {
        m_keys[code / 8] |= bit;
        m_modifiers |= ModifierOfKey(code);
        if (code == kCapsLock) m_capsLockToggle = !m_capsLockToggle;
    } else {
        m_keys[code / 8] &= static_cast<uint8_t>(~bit);
        m_modifiers &= ~ModifierOfKey(code);
    }
}

void KyInputKeyboard::ClearKeys() {
    std::memset(m_keys, 0, sizeof(m_keys));
    m_modifiers = 0;
    m_capsLockToggle = false;
}

bool KyInputKeyboard::IsControlBound(int32_t control, uint32_t semantic, bool useModifiers,
                                     uint32_t modifiers, bool, int32_t, int32_t) {
    return HasConflictingBinding(control, semantic, useModifiers, modifiers,
                                 &KyInputBinding::keyboardModifiers);
}

KyInputResult KyInputKeyboard::EvaluateBindings(KyInputSystem* system) {
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        const int32_t key = binding.controlIndex;
        if (key < 0 || key > kMaxKeyCode || !BindingApplies(binding, binding.keyboardModifiers)) {
            continue;
        }
        const bool down = IsKeyDown(key);
        if (!binding.Has(KyInputBinding::kEveryEvaluation) &&
            !(down ? IsKeyPressed(key) : IsKeyReleased(key))) {
            continue;
        }
        const int32_t value = down ? (binding.Has(KyInputBinding::kBoolean) ? 1 : 255) : 0;
        if (system->AddBindingEvent(this, binding.appData, 0, value, binding.context) !=
            kKyInputSuccess) {
            return kKyInputBindingEvaluationFailed;
        }
    }
    return kKyInputSuccess;
}
