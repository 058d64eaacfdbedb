// The property base and the property state.
#include "engine/main/scene/KyProperty.h"

#include <atomic>

#include "engine/main/controllers/KyTimeController.h"
#include "engine/main/properties/KyPlainProperties.h"

KY_IMPLEMENT_RTTI(KyProperty, KyObjectNET)

namespace {

// Written by the module start-up and shutdown only.
KyPointer<KyProperty> s_defaults[KyProperty::kTypeCount];
// Raised by every change of a property's controller chain; objects compare
// it with the value they counted at (relaxed: a count is only a shortcut).
std::atomic<uint32_t> s_controllerChainRevision{0};

}  // namespace

void KyProperty::Update(float time) {
    for (KyTimeController* controller = GetControllers(); controller != nullptr;
         controller = controller->GetNext())
        controller->Update(time);
}

void KyProperty::GetDebugStrings(KyDebugStringArray& strings) const {
    KyObjectNET::GetDebugStrings(strings);
    strings.Add(KyGetDebugStringHeader(KyProperty::ms_RTTI.GetName()));
}

void KyProperty::SetDefault(int32_t type, KyProperty* property) {
    if (type >= 0 && type < kTypeCount) s_defaults[type] = property;
}

KyProperty* KyProperty::GetDefault(int32_t type) {
    return type >= 0 && type < kTypeCount ? s_defaults[type].Get() : nullptr;
}

uint32_t KyProperty::GetControllerChainRevision() {
    return s_controllerChainRevision.load(std::memory_order_relaxed);
}

void KyProperty::OnControllersChanged() {
    s_controllerChainRevision.fetch_add(1, std::memory_order_relaxed);
}

KyPropertyState::KyPropertyState() {
    for (int32_t type = 0; type < KyProperty::kTypeCount; ++type)
        m_properties[type] = KyProperty::GetDefault(type);
    // The custom property's values are the object's own: each state starts
    // with a fresh one. The game's two codes stay empty.
    m_properties[KyProperty::kCustom] = new (std::nothrow) KyCustomProperty();
}

KyPropertyState::KyPropertyState(const KyPropertyState& other) : KySharedObject() {
    for (int32_t type = 0; type < KyProperty::kTypeCount; ++type) m_properties[type] = other.m_properties[type];
}
