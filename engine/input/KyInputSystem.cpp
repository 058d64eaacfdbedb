// The input system's devices, registry, polls and bindings.
//
// Index: [Devices] open, close and poll; [Registry] device infos;
// [Bindings] the binding map, binding and the event queue.
#include "engine/input/KyInputSystem.h"

#include "engine/input/KyInputSemantics.h"

const KyRTTI KyInputSystem::ms_RTTI("KyInputSystem", nullptr);
const KyRTTI KyInputSystem::CreateParams::ms_RTTI("KyInputSystem::CreateParams", nullptr);

namespace {

// Every binding event of the process is numbered from one counter.
uint32_t g_bindingEventSequence = 0;

constexpr uint32_t kInitialEventGrowth = 8;

}  // namespace

KyInputSystem::KyInputSystem() = default;

KyInputSystem::~KyInputSystem() {
    m_bindingMap = nullptr;
    RecycleBindingEvents();
    delete m_eventPool;
    m_eventPool = nullptr;
    for (int32_t slot = kPadSlots - 1; slot >= 0; --slot) m_pads[slot] = nullptr;
    m_mouse = nullptr;
    m_keyboard = nullptr;
    while (!m_deviceInfos.IsEmpty()) m_deviceInfos.RemoveHead()->DecRefCount();
}

//===-- [Devices] --------------------------------------------------------===//

KyInputDevice* KyInputSystem::OpenDevice(int32_t kind, int32_t port, int32_t slot) {
    switch (kind) {
        case kKindKeyboard: return OpenKeyboard();
        case kKindMouse: return OpenMouse();
        case kKindGamePad: return OpenGamePad(port, slot);
        default:
            m_lastError = kKyInputBadDevice;
            return nullptr;
    }
}

KyInputResult KyInputSystem::CloseDevice(KyInputDevice* device) {
    if (device == nullptr) return kKyInputSuccess;
    if (device == m_keyboard.Get()) {
        m_keyboard = nullptr;
    } else if (device == m_mouse.Get()) {
        m_mouse = nullptr;
    } else {
        for (KyPointer<KyInputGamePad>& pad : m_pads) {
            if (device == pad.Get()) pad = nullptr;
        }
    }
    return kKyInputSuccess;
}

KyInputDevice* KyInputSystem::OpenDeviceFromInfo(KyInputDeviceInfo* info) {
    return info != nullptr ? OpenGamePad(info->GetPort(), info->GetSlot()) : nullptr;
}

KyInputGamePad* KyInputSystem::OpenGamePad(int32_t, int32_t) {
    m_lastError = kKyInputNotInBase;
    return nullptr;
}

KyInputMouse* KyInputSystem::OpenMouse() {
    m_lastError = kKyInputNotInBase;
    return nullptr;
}

KyInputKeyboard* KyInputSystem::OpenKeyboard() {
    m_lastError = kKyInputNotInBase;
    return nullptr;
}

void KyInputSystem::SyncMouseModifiers() {
    if (m_keyboard == nullptr || m_mouse == nullptr) return;
    const uint32_t keyboard = m_keyboard->GetModifiers();
    const uint32_t changed = keyboard ^ m_syncedKeyboardModifiers;
    if (changed == 0) return;
    uint32_t mouse = m_mouse->GetModifiers();
    for (uint32_t bit = 0; bit <= 8; ++bit) {
        if ((changed & (1u << bit)) == 0) continue;
        if ((keyboard & (1u << bit)) != 0) mouse |= 1u << (bit + 8);
        else mouse &= ~(1u << (bit + 8));
    }
    m_mouse->SetModifiers(mouse);
    m_syncedKeyboardModifiers = keyboard;
}

bool KyInputSystem::UpdateDevice(KyInputDevice* device, bool bindings) {
    const KyInputResult result = bindings ? device->UpdateBindings(this) : device->Update();
    return result == kKyInputDeviceLost;
}

KyInputResult KyInputSystem::Poll(bool bindings) {
    m_lastError = kKyInputSuccess;
    bool lost = false;
    if (m_keyboard != nullptr) {
        if (UpdateDevice(m_keyboard.Get(), bindings)) {
            lost = true;
        } else {
            SyncMouseModifiers();
        }
    }
    if (m_mouse != nullptr && UpdateDevice(m_mouse.Get(), bindings)) lost = true;
    for (KyPointer<KyInputGamePad>& pad : m_pads) {
        if (pad != nullptr && UpdateDevice(pad.Get(), bindings)) lost = true;
    }
    if (lost) m_lastError = kKyInputDeviceLost;
    return m_lastError;
}

KyInputResult KyInputSystem::PollDevices() {
    return Poll(false);
}

KyInputResult KyInputSystem::PollDevicesAndBindings() {
    return Poll(true);
}

KyInputResult KyInputSystem::Initialize(const CreateParams* params) {
    if (params == nullptr) return m_lastError = kKyInputInvalidArgument;
    m_keyboardFlags = params->keyboardFlags;
    m_mouseFlags = params->mouseFlags;
    m_gamePadCount = params->gamePadCount;
    m_axisMin = params->axisMin;
    m_axisMax = params->axisMax;
    // The devices do not exist yet: each is bound as it is opened.
    InstallBindingMap(params->bindingMap.Get(), false);
    return m_lastError;
}

KyInputResult KyInputSystem::Shutdown() {
    m_keyboard = nullptr;
    m_mouse = nullptr;
    for (KyPointer<KyInputGamePad>& pad : m_pads) pad = nullptr;
    while (!m_deviceInfos.IsEmpty()) m_deviceInfos.RemoveHead()->DecRefCount();
    m_infoCursor = nullptr;
    return kKyInputSuccess;
}

//===-- [Registry] -------------------------------------------------------===//

uint32_t KyInputSystem::AddDeviceInfo(KyInputDeviceInfo* info) {
    if (info != nullptr && m_deviceInfos.AddTail(info)) info->IncRefCount();
    return m_deviceInfos.GetSize();
}

void KyInputSystem::RemoveDeviceInfo(int32_t port, int32_t slot) {
    for (auto* node = m_deviceInfos.GetHead(); node != nullptr; node = node->next) {
        KyInputDeviceInfo* info = node->item;
        if (info->GetPort() != port || info->GetSlot() != slot) continue;
        if (m_infoCursor == node) m_infoCursor = nullptr;
        m_deviceInfos.RemoveNode(node);
        info->DecRefCount();
        return;
    }
}

uint32_t KyInputSystem::GetDeviceInfoCount() {
    return m_deviceInfos.GetSize();
}

KyInputDeviceInfo* KyInputSystem::GetFirstDeviceInfo() {
    m_infoCursor = m_deviceInfos.GetHead();
    return m_infoCursor != nullptr ? m_infoCursor->item : nullptr;
}

KyInputDeviceInfo* KyInputSystem::GetNextDeviceInfo() {
    if (m_infoCursor != nullptr) m_infoCursor = m_infoCursor->next;
    return m_infoCursor != nullptr ? m_infoCursor->item : nullptr;
}

KyInputDeviceInfo* KyInputSystem::FindDeviceInfo(int32_t port, int32_t slot) {
    for (KyInputDeviceInfo* info = GetFirstDeviceInfo(); info != nullptr; info = GetNextDeviceInfo()) {
        if (info->GetPort() == port && info->GetSlot() == slot) return info;
    }
    return nullptr;
}

//===-- [Bindings] -------------------------------------------------------===//

KyInputBindingMap* KyInputSystem::GetBindingMap() {
    return m_bindingMap.Get();
}

void KyInputSystem::MakeEventPool() {
    if (m_eventPool == nullptr) {
        m_eventPool = new (std::nothrow) KyTObjectPool<KyInputBindingEvent>(kInitialEventGrowth);
    }
}

KyInputResult KyInputSystem::InstallBindingMap(KyInputBindingMap* map, bool bind) {
    m_bindingMap = map;
    if (map != nullptr) {
        m_mode = kModeMapped;
        MakeEventPool();
        if (bind) BindAll();
    }
    return m_lastError;
}

KyInputResult KyInputSystem::SetBindingMap(KyInputBindingMap* map) {
    if (map == m_bindingMap.Get()) return kKyInputSuccess;
    if (map != nullptr) return InstallBindingMap(map, true);
    m_bindingMap = nullptr;
    if (m_mode == kModeMapped) {
        RecycleBindingEvents();
        if (m_keyboard != nullptr) m_keyboard->ClearBindings();
        if (m_mouse != nullptr) m_mouse->ClearBindings();
        for (KyPointer<KyInputGamePad>& pad : m_pads) {
            if (pad != nullptr) pad->ClearBindings();
        }
        delete m_eventPool;
        m_eventPool = nullptr;
        m_mode = kModeImmediate;
    }
    return m_lastError;
}

void KyInputSystem::BindChecked(KyInputDevice& device, KyInputBinding& binding, uint32_t modifiers) {
    const int32_t control = KyInputSemantic::SemanticToControl(binding.semantic);
    if (device.IsControlBound(control, binding.semantic,
                              binding.Has(KyInputBinding::kModifierQualified), modifiers, false, 0, 0)) {
        m_lastError = kKyInputBindingConflict;
        return;
    }
    binding.controlIndex = control;
    const KyInputResult added = device.AddBinding(&binding);
    if (added != kKyInputSuccess) {
        m_lastError = added;
        binding.bindState = KyInputBinding::kBindingFailed;
    } else {
        binding.bindState = KyInputBinding::kBound;
    }
}

KyInputResult KyInputSystem::BindKeyboard() {
    if (m_keyboard == nullptr) return kKyInputSuccess;
    if (m_bindingMap == nullptr) return m_lastError = kKyInputNoBindingMap;
    m_keyboard->ClearBindings();
    for (uint32_t i = 0; i < m_bindingMap->GetBindingCount(); ++i) {
        KyInputBinding* binding = m_bindingMap->GetBinding(i);
        if (!KyInputSemantic::IsKeyboard(binding->semantic)) continue;
        if (KyInputSemantic::IsAnySemantic(binding->semantic)) {
            binding->bindState = KyInputBinding::kAny;
            continue;
        }
        BindChecked(*m_keyboard, *binding, binding->keyboardModifiers);
    }
    return m_lastError;
}

KyInputResult KyInputSystem::BindMouse() {
    if (m_mouse == nullptr) return kKyInputSuccess;
    if (m_bindingMap == nullptr) return m_lastError = kKyInputNoBindingMap;
    m_mouse->ClearBindings();
    for (uint32_t i = 0; i < m_bindingMap->GetBindingCount(); ++i) {
        KyInputBinding* binding = m_bindingMap->GetBinding(i);
        const uint32_t semantic = binding->semantic;
        if (!KyInputSemantic::IsMouse(semantic) || KyInputSemantic::IsPad(semantic)) continue;
        if (KyInputSemantic::IsAnySemantic(semantic)) {
            binding->bindState = KyInputBinding::kAny;
        } else if (KyInputSemantic::IsMouseAxis(semantic) || KyInputSemantic::IsMouseButton(semantic)) {
            BindChecked(*m_mouse, *binding, binding->mouseModifiers);
        }
    }
    return m_lastError;
}

KyInputResult KyInputSystem::BindGamePad(KyInputGamePad* pad) {
    if (pad == nullptr) return m_lastError = kKyInputInvalidArgument;
    if (m_bindingMap == nullptr) return m_lastError = kKyInputNoBindingMap;
    pad->ClearBindings();
    for (uint32_t i = 0; i < m_bindingMap->GetBindingCount(); ++i) {
        KyInputBinding* binding = m_bindingMap->GetBinding(i);
        const uint32_t semantic = binding->semantic;
        if (!KyInputSemantic::IsPad(semantic)) continue;
        if (KyInputSemantic::IsAnySemantic(semantic)) {
            binding->bindState = KyInputBinding::kAny;
        } else if (KyInputSemantic::IsPadAxis(semantic) || KyInputSemantic::IsPadButton(semantic)) {
            binding->controlIndex = KyInputSemantic::SemanticToControl(semantic);
            const KyInputResult added = pad->AddBinding(binding);
            if (added != kKyInputSuccess) m_lastError = added;
        }
    }
    return kKyInputSuccess;
}

KyInputResult KyInputSystem::BindAllGamePads() {
    for (KyPointer<KyInputGamePad>& pad : m_pads) {
        if (pad == nullptr) continue;
        const KyInputResult result = BindGamePad(pad.Get());
        if (result != kKyInputSuccess) m_lastError = result;
    }
    return m_lastError;
}

KyInputResult KyInputSystem::BindAll() {
    const KyInputResult keyboard = BindKeyboard();
    const KyInputResult mouse = BindMouse();
    const KyInputResult pads = BindAllGamePads();
    if (keyboard != kKyInputSuccess) m_lastError = kKyInputKeyboardBindingFailed;
    else if (mouse != kKyInputSuccess) m_lastError = kKyInputMouseBindingFailed;
    else if (pads != kKyInputSuccess) m_lastError = kKyInputPadBindingFailed;
    else m_lastError = kKyInputSuccess;
    return m_lastError;
}

KyInputResult KyInputSystem::AddBindingEvent(KyInputDevice* device, uint32_t appData,
                                             uint32_t sequence, int32_t value, uint32_t context) {
    if (m_eventPool == nullptr) return kKyInputNoBindingMap;
    KyInputBindingEvent* event = m_eventPool->GetFreeObject();
    if (event == nullptr) return kKyInputOutOfMemory;
    (void)sequence;  // the process's counter numbers every event
    event->appData = appData;
    event->value = value;
    event->context = context;
    const KyInputDeviceInfo* info = device != nullptr ? device->GetInfo() : nullptr;
    event->deviceId = info != nullptr ? info->GetDeviceID() : 0xFFFFFFFF;
    event->sequence = g_bindingEventSequence++;
    if (!m_events.AddTail(event)) {
        m_eventPool->ReleaseObject(event);
        return kKyInputOutOfMemory;
    }
    return kKyInputSuccess;
}

uint32_t KyInputSystem::GetBindingEventCount() {
    return m_events.GetSize();
}

KyInputBindingEvent* KyInputSystem::PopBindingEvent() {
    if (m_events.IsEmpty()) return nullptr;
    if (m_eventCursor == m_events.GetHead()) m_eventCursor = nullptr;
    return m_events.RemoveHead();
}

KyInputBindingEvent* KyInputSystem::GetFirstBindingEvent() {
    m_eventCursor = m_events.GetHead();
    return m_eventCursor != nullptr ? m_eventCursor->item : nullptr;
}

KyInputBindingEvent* KyInputSystem::GetNextBindingEvent() {
    if (m_eventCursor != nullptr) m_eventCursor = m_eventCursor->next;
    return m_eventCursor != nullptr ? m_eventCursor->item : nullptr;
}

KyInputResult KyInputSystem::RecycleBindingEvents() {
    while (!m_events.IsEmpty()) {
        KyInputBindingEvent* event = m_events.RemoveHead();
        if (m_eventPool != nullptr) m_eventPool->ReleaseObject(event);
    }
    m_eventCursor = nullptr;
    return kKyInputSuccess;
}
