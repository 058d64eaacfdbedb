// The common device record and its binding list.
#include "engine/input/KyInputDevice.h"

// Runs the update step shared by input devices and keeps each device's list of bindings.
// UpdateBindings reads the hardware first, then lets the class evaluate its bindings against the
// state just read. The list holds plain pointers, so a binding must stay alive for as long as it
// is listed. AddBinding and ClearBindings also store a failure in m_lastError, while
// UpdateBindings itself only returns one.
const KyRTTI KyInputDevice::ms_RTTI("KyInputDevice", nullptr);

KyInputDevice::KyInputDevice(KyInputDeviceInfo* info) : m_info(info) {
    if (info != nullptr) info->SetInUse(true);
}

KyInputDevice::~KyInputDevice() {
    // Members are destroyed after this body, so m_info can still be used here.
    if (m_info != nullptr) m_info->SetInUse(false);
    delete m_bindings;
}

KyInputResult KyInputDevice::UpdateBindings(KyInputSystem* system) {
    KyInputResult result = Update();
    // A failed Update skips the evaluation and its own result is returned.
    if (result == kKyInputSuccess && HasBindings() &&
        EvaluateBindings(system) != kKyInputSuccess) {
        result = kKyInputBindingEvaluationFailed;
    }
    return result;
}

KyInputResult KyInputDevice::AddBinding(KyInputBinding* binding) {
    if (m_bindings == nullptr) {
        m_bindings = new (std::nothrow) KyPointerList<KyInputBinding*>();
        if (m_bindings == nullptr) return m_lastError = kKyInputOutOfMemory;
    }
    if (!m_bindings->AddTail(binding)) return m_lastError = kKyInputOutOfMemory;
    return kKyInputSuccess;
}

KyInputResult KyInputDevice::ClearBindings() {
    if (m_bindings == nullptr) return m_lastError = kKyInputInvalidArgument;
    // The emptied list object stays for the next AddBinding.
    m_bindings->RemoveAll();
    return kKyInputSuccess;
}

bool KyInputDevice::BindingApplies(const KyInputBinding& binding, uint32_t modifiers) const {
    if (binding.Has(KyInputBinding::kDeviceSpecific) &&
        (m_info == nullptr || binding.deviceId != m_info->GetDeviceID())) {
        return false;
    }
    if (binding.Has(KyInputBinding::kModifierQualified)) {
        // A pad button that goes down adds its own bit to m_modifiers, so that bit is tolerated:
        // for control 4 with modifiers 0x1, the words 0x1 and 0x11 pass and 0x3 fails.
        const uint32_t own = 1u << (static_cast<uint32_t>(binding.controlIndex) % 32);
        if (m_modifiers != modifiers && m_modifiers != (modifiers | own)) return false;
    }
    return true;
}

bool KyInputDevice::IsButtonPressed(int32_t index) const {
    if (index < 0 || index >= m_buttonStateCount || m_buttonStates == nullptr) return false;
    return m_buttonStates[index].down && !m_buttonStates[index].previousDown;
}

bool KyInputDevice::HasConflictingBinding(int32_t control, uint32_t semantic, bool useModifiers,
                                          uint32_t modifiers,
                                          uint32_t KyInputBinding::*deviceModifiers) const {
    if (m_bindings == nullptr) return false;
    for (auto* node = m_bindings->GetHead(); node != nullptr; node = node->next) {
        const KyInputBinding& binding = *node->item;
        if (!KyInputSameFamily(binding.semantic, semantic) || binding.controlIndex != control) {
            continue;
        }
        const bool qualified = binding.Has(KyInputBinding::kModifierQualified);
        // Without useModifiers a qualified binding is no conflict. deviceModifiers picks the field
        // to compare, such as mouseModifiers.
        if (useModifiers ? (qualified && binding.*deviceModifiers == modifiers) : !qualified) {
            return true;
        }
    }
    return false;
}
