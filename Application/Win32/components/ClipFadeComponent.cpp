// The clip-fade component of entities.
#include "Application/Win32/components/ClipFadeComponent.h"

#include <mutex>
#include <vector>

#include "Application/Win32/components/ComponentScenes.h"
#include "Application/Win32/session/music/MusicService.h"
#include "engine/main/properties/KyPlainProperties.h"
#include "engine/main/scene/KyAVObject.h"
#include "game/presentation/render/ClipFadeEffect.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(TQClipFadeEffectComponent, tun::IBuiltinModelImpl)

namespace {

// Without a session or its manager the time is 0.0.
double MasterTime() {
    TQMusicService* session = TQMusicService::GetSession();
    tov::ServiceManager* manager = session != nullptr ? session->GetManager() : nullptr;
    return manager != nullptr ? manager->GetMasterClock().GetCurrentTime() : 0.0;
}

// One clock for all components: fade ends are computed from it and compared with it, so both sides
// must use the same time base.
TQClipFadeEffectComponent::Clock g_clock = &MasterTime;

// Guards the filling of the shared accessor table.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

// "visible": its setter starts the entity's fade; a default only stores.
class VisibleAccessor final : public tun::PropertyAccessor {
public:
    // Gives the state last stored, which changes as a fade starts; whether the fade is over is a
    // separate property.
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<bool*>(out) = Of(component).m_visible;
        return tun::PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        Of(component).SetVisible(*static_cast<const bool*>(value));
        return tun::PropertyResult_Ok;
    }
    // Text that is no boolean leaves the component as it was and starts no fade.
    int32_t SetValueFromString(tun::IBuiltinModel* component, const tov::utf8string& text) override {
        bool value = false;
        if (!tov::ParseBool(text, value)) return tun::PropertyResult_TypeMismatch;
        Of(component).SetVisible(value);
        return tun::PropertyResult_Ok;
    }
    // Writes m_visible directly instead of going through SetVisible, so neither the clock nor the
    // fade effect is involved. The type is checked first because GetValue writes straight into a
    // bool.
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr || defaults->GetDataType(descriptor.GetID()) != tun::BooleanType::kDataType)
            return tun::PropertyResult_TypeMismatch;
        return defaults->GetValue(descriptor.GetID(), &Of(component).m_visible);
    }
    tov::ClassID GetDataType() const override { return tun::BooleanType::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        tqcomponents::WriteField(stream, Of(component).m_visible);
    }
    // Goes through the setter, so reading a stream can start a fade just as setting the property
    // does. A failed read changes nothing.
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        bool value = false;
        if (!tqcomponents::ReadField(stream, value)) return false;
        Of(component).SetVisible(value);
        return true;
    }
    // Has to pass over exactly what Write puts out, or the next property would be read from the
    // wrong place.
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcomponents::SkipBytesOf(stream, true);
    }

private:
    static TQClipFadeEffectComponent& Of(tun::IBuiltinModel* component) {
        return *static_cast<TQClipFadeEffectComponent*>(component);
    }
};

// "fade finished": read only.
class FadeFinishedAccessor final : public tun::PropertyAccessor {
public:
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<bool*>(out) = static_cast<TQClipFadeEffectComponent*>(component)->IsFadeFinished();
        return tun::PropertyResult_Ok;
    }
    // The value is ignored yet reported as Ok, so code that sets all properties in turn does not
    // stop here.
    int32_t SetValue(tun::IBuiltinModel*, const void*) override { return tun::PropertyResult_Ok; }
    int32_t ResetToDefault(tun::IBuiltinModel*, const tun::PropertyDescriptor&) override {
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::BooleanType::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        tqcomponents::WriteField(stream, static_cast<TQClipFadeEffectComponent*>(component)->IsFadeFinished());
    }
    // The state is computed from the clock, so the streamed value has no field to go to; it is
    // skipped to keep the stream in step with Write.
    bool Read(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcomponents::SkipBytesOf(stream, true);
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcomponents::SkipBytesOf(stream, true);
    }
};

// A fade time as the component keeps it: NaN, infinite or negative is 0.
class FadeTimeAccessor final : public tun::PropertyAccessor {
public:
    using Field = float TQClipFadeEffectComponent::*;
    // The member pointer picks the field, so one class serves both the fade-in and the fade-out
    // time.
    explicit FadeTimeAccessor(Field field) : m_field(field) {}
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<float*>(out) = Of(component);
        return tun::PropertyResult_Ok;
    }
    // Setting, parsing, resetting and reading all pass through TQClipFadeDuration. The time is
    // added to the clock to give the fade's end, and with NaN or infinity there the test in
    // IsFadeFinished would never come true.
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        Of(component) = TQClipFadeDuration(*static_cast<const float*>(value));
        return tun::PropertyResult_Ok;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* component, const tov::utf8string& text) override {
        float value = 0.0f;
        if (!tov::ParseValueOfType(tun::Float32Type::kDataType, text, &value))
            return tun::PropertyResult_TypeMismatch;
        Of(component) = TQClipFadeDuration(value);
        return tun::PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        // Read into a local first, so a missing, mistyped or failing default leaves the fade time
        // untouched.
        float value = 0.0f;
        if (defaults == nullptr || defaults->GetDataType(descriptor.GetID()) != tun::Float32Type::kDataType ||
            defaults->GetValue(descriptor.GetID(), &value) != 0)
            return tun::PropertyResult_TypeMismatch;
        Of(component) = TQClipFadeDuration(value);
        return tun::PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::Float32Type::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        stream.WriteFloat32(Of(component));
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        float value = 0.0f;
        if (!stream.ReadFloat32(value)) return false;
        Of(component) = TQClipFadeDuration(value);
        return true;
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        return tqcomponents::SkipBytes(stream, sizeof(float));
    }

private:
    float& Of(tun::IBuiltinModel* component) {
        return static_cast<TQClipFadeEffectComponent*>(component)->*m_field;
    }
    Field m_field;
};

}  // namespace

void TQRegisterClipFadeComponent(tun::FlatModelManager& models) {
    models.RegisterBuiltinModel(tov::utf8string("TQClipFadeEffectComponent"), kTQClipFadeModelID,
                                &TQClipFadeEffectComponent::Create);
}

// Null puts the master clock back, so g_clock can be called without a check.
void TQClipFadeEffectComponent::SetClock(Clock clock) { g_clock = clock != nullptr ? clock : &MasterTime; }

tun::IBuiltinModel* TQClipFadeEffectComponent::Create() { return new TQClipFadeEffectComponent(); }

// One table serves all instances and is filled on the first call. The lock covers both the test
// and the filling, so two threads cannot fill it together. Testing for emptiness rather than
// keeping a flag means a table that has been cleared is filled again on the next call.
const tun::PropertyAccessorMap& TQClipFadeEffectComponent::GetPropertyAccessors() const {
    static tun::PropertyAccessorMap table;
    std::lock_guard<std::mutex> hold(TableLock());
    if (table.empty()) {
        using C = TQClipFadeEffectComponent;
        TQAddAccessor(table, kDefaultSlotProperty, new TQFieldAccessor<C, uint16_t>(&C::m_defaultSlot));
        TQAddAccessor(table, kFlagAProperty, new TQFieldAccessor<C, bool>(&C::m_flagA));
        TQAddAccessor(table, kFlagBProperty, new TQFieldAccessor<C, bool>(&C::m_flagB));
        TQAddAccessor(table, kFlagNodesProperty, new TQSortTableAccessor<C>(&C::m_flagNodes));
        TQAddAccessor(table, kSlotOverridesProperty, new TQSortTableAccessor<C>(&C::m_slotOverrides));
        TQAddAccessor(table, kEnabledProperty, new TQFieldAccessor<C, bool>(&C::m_enabled));
        TQAddAccessor(table, kVisibleProperty, new VisibleAccessor());
        TQAddAccessor(table, kFadeFinishedProperty, new FadeFinishedAccessor());
        TQAddAccessor(table, kFadeInTimeProperty, new FadeTimeAccessor(&C::m_fadeInTime));
        TQAddAccessor(table, kFadeOutTimeProperty, new FadeTimeAccessor(&C::m_fadeOutTime));
        TQRegisterAccessorTable(table);
    }
    return table;
}

// At step 4 the entity is taken out of the fade effect, before the base class does its own part of
// the step; the effect knows entities by id, so the owner is needed here.
void TQClipFadeEffectComponent::OnLifecycleEnd(int32_t step) {
    if (step == 4)
        if (tun::Entity* owner = GetOwner()) TQClipFadeEffect::Get().UnregisterEntity(owner->GetID());
    IBuiltinModelImpl::OnLifecycleEnd(step);
}

bool TQClipFadeEffectComponent::FindSlotOverride(const KyAVObject* object, uint16_t& value) const {
    return TQFindSortValue(m_slotOverrides, object, value);
}

bool TQClipFadeEffectComponent::FindFlagNode(const KyAVObject* object, uint16_t& value) const {
    return TQFindSortValue(m_flagNodes, object, value);
}

// Gives each object of the owner's scene graph a custom property with its slot and flags, and
// registers the pair with the fade effect. Without an owner or scene graph m_attached stays false,
// so the next fade tries again.
void TQClipFadeEffectComponent::Attach() {
    tun::Entity* owner = GetOwner();
    KyAVObject* root = owner != nullptr ? TQGetEntitySceneGraph(owner) : nullptr;
    if (root == nullptr) return;
    std::vector<KyAVObject*> objects;
    TQCollectSceneObjects(root, true, objects);
    for (KyAVObject* object : objects) {
        auto* property = TQAttachedProperty<KyCustomProperty>(*object, KyProperty::kCustom);
        object->UpdateProperties();
        property->m_uValue = m_defaultSlot;
        property->m_ucValue1 = m_flagB ? 1 : 0;
        uint16_t found = 0;
        // A non-empty node table replaces m_flagA entirely: with m_flagA true and only one object
        // listed, that object gets 1 and the others 0. The value found is not used, only whether
        // there is an entry.
        property->m_ucValue0 = m_flagNodes.empty() ? (m_flagA ? 1 : 0) : (FindFlagNode(object, found) ? 1 : 0);
        // An override wins over the default: with default slot 3 and an override of 7 the object
        // gets 7.
        if (FindSlotOverride(object, found)) property->m_uValue = found;
        TQClipFadeEffect::Get().RegisterNode(object, property);
    }
    m_attached = true;
}

// Starts a fade towards the wanted state and notes when it ends. At time 10.0 a fade-out of 0.5 s
// sets the end to 10.5; a call with true at 10.2 cancels it and starts a fade-in from 10.2. While
// disabled, calls are dropped and m_visible keeps its value.
void TQClipFadeEffectComponent::SetVisible(bool visible) {
    if (!m_enabled) return;
    tun::Entity* owner = GetOwner();
    const double now = g_clock();
    // Before the first fade m_visible may hold a mere default, so an equal value is not ignored
    // then: the first call with true fades in even if m_visible is already true.
    if (m_started) {
        if (visible == m_visible) return;
        if (now < m_fadeEnd && owner != nullptr) {
            // m_visible still holds the previous target here, so it tells which fade is running.
            if (m_visible) TQClipFadeEffect::Get().CancelEntityFadeIn(owner->GetID());
            else TQClipFadeEffect::Get().CancelEntityFadeOut(owner->GetID());
        }
    }
    // Matters for the early return below, which sets no new end: the cancelled fade's end must not
    // linger there.
    m_fadeEnd = 0.0;
    bool entityVisible = false;
    if (owner != nullptr)
        owner->GetPropertyValue(kEntityVisibleProperty, &entityVisible, tun::BooleanType::kDataType);
    float time = 0.0f;
    if (visible) {
        if (!m_attached) Attach();
        time = m_fadeInTime;
        if (owner != nullptr) TQClipFadeEffect::Get().FadeInEntity(time, owner->GetID());
    } else {
        // An entity that is not shown has nothing to fade out, so only the state is stored.
        // Without an owner entityVisible stays false and the call ends here too.
        if (!entityVisible) {
            m_visible = visible;
            return;
        }
        if (!m_attached) Attach();
        time = m_fadeOutTime;
        if (owner != nullptr) TQClipFadeEffect::Get().FadeOutEntity(time, owner->GetID());
    }
    m_started = true;
    // Set even if there was no owner or nothing could be attached, so waiting code still sees the
    // fade end.
    m_fadeEnd = now + static_cast<double>(time);
    m_visible = visible;
}

// A disabled component, or one that has not faded yet, counts as finished. The comparison is
// strict: a fade ending at 10.5 is still running at exactly 10.5, and one of zero length is
// finished once the clock moves on.
bool TQClipFadeEffectComponent::IsFadeFinished() const {
    return !m_enabled || !m_started || g_clock() > m_fadeEnd;
}
