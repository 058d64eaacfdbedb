// The InputHandler component: its bindings, their listeners and the
// accessors through which the entity reads and writes them.
#include "runtime/tiv/input/InputHandler.h"

#include "runtime/tiv/input/InputService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Models/PropertyDescriptor.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Math/ValueText.h"
#include "tov/Services/ServiceManager.h"
#include "tov/Streams/DataStream.h"

// Binds input events to an entity's behaviours by keeping two maps of bindings in step with the
// listeners of the input service. Property reads and writes arrive through stateless accessors,
// which cast the component and call SetBinding, RemoveBinding, ClearBindings or SetEnabled.
// Bindings may be set before a service is known: they are stored with listener id 0 and registered
// by RegisterAll once OnLifecycleEnd has found the service. From then on each change of a binding
// changes its listener too, as long as the component is enabled. Destruction of the entity removes
// the listeners first and then drops the service pointer.
TOV_IMPLEMENT_CLASS(InputHandler, tun::IBuiltinModelImpl)

namespace {

using tun::PropertyResult_KeyNotFound;
using tun::PropertyResult_Ok;

// The smallest stream form of one pair: two empty texts.
constexpr uint32_t kMinimumPairBytes = 8;

// The cast is unchecked, so the component must be an InputHandler; the accessors are handed out by
// InputHandler's own GetPropertyAccessors.
InputHandler& Handler(tun::IBuiltinModel* component) {
    return *static_cast<InputHandler*>(component);
}

// The two binding maps: keyed strings, the key an event name and the value a
// behaviour name.
class BindingAccessor final : public tun::PropertyAccessor {
public:
    // The mode picks the map in GetBindings, which lets one class serve both properties.
    explicit BindingAccessor(int32_t mode) : m_mode(mode) {}

    int32_t GetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                          void* out) override {
        const InputHandler::BindingMap& bindings = Handler(component).GetBindings(m_mode);
        const auto found = bindings.find(key);
        // The output is left untouched when the key is absent.
        if (found == bindings.end()) return PropertyResult_KeyNotFound;
        *static_cast<tov::utf8string*>(out) = found->second.behavior;
        return PropertyResult_Ok;
    }
    int32_t SetValueByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                          const void* value) override {
        Handler(component).SetBinding(m_mode, key, *static_cast<const tov::utf8string*>(value));
        return PropertyResult_Ok;
    }
    int32_t SetValueFromStringByKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                                    const tov::utf8string& text) override {
        Handler(component).SetBinding(m_mode, key, text);
        return PropertyResult_Ok;
    }
    int32_t RemoveKey(tun::IBuiltinModel* component, const tov::utf8string& key) override {
        return Handler(component).RemoveBinding(m_mode, key);
    }
    int32_t GetCount(tun::IBuiltinModel* component, uint32_t& count) override {
        count = static_cast<uint32_t>(Handler(component).GetBindings(m_mode).size());
        return PropertyResult_Ok;
    }
    int32_t GetKeys(tun::IBuiltinModel* component, tun::PropertyKeyList& keys) override {
        keys.clear();
        for (const auto& [name, binding] : Handler(component).GetBindings(m_mode)) keys.push_back(name);
        return PropertyResult_Ok;
    }
    int32_t GetNextKey(tun::IBuiltinModel* component, const tov::utf8string& key,
                       tov::utf8string& next) override {
        const InputHandler::BindingMap& bindings = Handler(component).GetBindings(m_mode);
        // An empty key asks for the first entry. Using upper_bound rather than find lets a walk go
        // on after the current key has been removed: with "a" and "c" left, asking after "b" gives
        // "c". An empty result marks the end.
        const auto found = key.empty() ? bindings.begin() : bindings.upper_bound(key);
        next = found != bindings.end() ? found->first : tov::utf8string();
        return PropertyResult_Ok;
    }
    // Copy from the default: the map emptied, then every key of the default.
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        InputHandler& handler = Handler(component);
        // Clearing comes before the check for a default, so a property without one ends up with no
        // bindings.
        handler.ClearBindings(m_mode);
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        if (defaults == nullptr) return PropertyResult_Ok;
        tun::PropertyKeyList keys;
        defaults->GetKeys(descriptor.GetID(), keys);
        for (const tov::utf8string& key : keys) {
            tov::utf8string behavior;
            // A key whose value can't be read is left out and the rest are still copied.
            if (defaults->GetValueByKey(descriptor.GetID(), key, &behavior) == PropertyResult_Ok) {
                handler.SetBinding(m_mode, key, behavior);
            }
        }
        return PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::StringType::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        const InputHandler::BindingMap& bindings = Handler(component).GetBindings(m_mode);
        // The layout is the count and then name and behaviour for each pair; Read and Skip depend
        // on exactly this order.
        stream.WriteUInt32(static_cast<uint32_t>(bindings.size()));
        for (const auto& [name, binding] : bindings) {
            stream.WriteString(name);
            stream.WriteString(binding.behavior);
        }
    }
    // A stream that ends before its pairs do reads as a failure.
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        InputHandler& handler = Handler(component);
        // The old bindings go before anything is read. When the stream fails part way, the pairs
        // read up to then stay bound.
        handler.ClearBindings(m_mode);
        uint32_t count = 0;
        if (!stream.ReadUInt32(count) || !Fits(stream, count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            tov::utf8string name;
            tov::utf8string behavior;
            if (!stream.ReadString(name) || !stream.ReadString(behavior)) return false;
            // A name that occurs twice ends with the later behaviour, since SetBinding replaces
            // the earlier listener.
            handler.SetBinding(m_mode, name, behavior);
        }
        return true;
    }
    // Moves past the same bytes that Read would take, without touching a component.
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        uint32_t count = 0;
        if (!stream.ReadUInt32(count) || !Fits(stream, count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!stream.SkipString() || !stream.SkipString()) return false;
        }
        return true;
    }

private:
    // A count from a stream is believed only as far as the bytes left allow.
    static bool Fits(const tov::DataStream& stream, uint32_t count) {
        // With 20 bytes left, 20 / 8 allows 2 pairs and a count of 3 is refused before the loop
        // starts. Dividing avoids the overflow of multiplying: a count of 0x20000000 times 8 would
        // wrap to 0 in 32 bits.
        return count <= (stream.GetSize() - stream.GetPosition()) / kMinimumPairBytes;
    }

    int32_t m_mode;
};

class EnabledAccessor final : public tun::PropertyAccessor {
public:
    int32_t GetValue(tun::IBuiltinModel* component, void* out) override {
        *static_cast<bool*>(out) = Handler(component).IsEnabled();
        return PropertyResult_Ok;
    }
    int32_t SetValue(tun::IBuiltinModel* component, const void* value) override {
        Handler(component).SetEnabled(*static_cast<const bool*>(value));
        return PropertyResult_Ok;
    }
    int32_t SetValueFromString(tun::IBuiltinModel* component, const tov::utf8string& text) override {
        bool enabled = false;
        // Text that doesn't parse leaves the current state alone.
        if (!tov::ParseBool(text, enabled)) return tun::PropertyResult_TypeMismatch;
        Handler(component).SetEnabled(enabled);
        return PropertyResult_Ok;
    }
    int32_t ResetToDefault(tun::IBuiltinModel* component,
                           const tun::PropertyDescriptor& descriptor) override {
        tun::IProperty* defaults = descriptor.GetDefaultValue();
        bool enabled = true;
        // Without a readable default the state stays as it is, unlike the bindings, which are
        // emptied in that case.
        if (defaults != nullptr && defaults->GetValue(descriptor.GetID(), &enabled) == PropertyResult_Ok) {
            Handler(component).SetEnabled(enabled);
        }
        return PropertyResult_Ok;
    }
    tov::ClassID GetDataType() const override { return tun::BooleanType::kDataType; }
    void Write(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        stream.WriteUInt8(Handler(component).IsEnabled() ? 1 : 0);
    }
    bool Read(tun::IBuiltinModel* component, tov::DataStream& stream) override {
        uint8_t byte = 0;
        if (!stream.ReadUInt8(byte)) return false;
        // Write produces 0 or 1, but any byte other than 0 reads as enabled.
        Handler(component).SetEnabled(byte != 0);
        return true;
    }
    bool Skip(tun::IBuiltinModel*, tov::DataStream& stream) override {
        uint8_t byte = 0;
        return stream.ReadUInt8(byte);
    }
};

}  // namespace

tun::IBuiltinModel* InputHandler::Create() {
    return new InputHandler();
}

const tun::PropertyAccessorMap& InputHandler::GetPropertyAccessors() const {
    // Built on the first call and shared by all InputHandler objects. That works because the
    // accessors hold no component, only a mode at most, and are given the component with each
    // call. The map is registered once, after its three entries are in.
    static tun::PropertyAccessorMap* const accessors = [] {
        auto* map = tov::NewObject<tun::PropertyAccessorMap>();
        map->emplace(kNormalBindings, new BindingAccessor(0));
        map->emplace(kImmediateBindings, new BindingAccessor(1));
        map->emplace(kEnabled, new EnabledAccessor());
        tun::RegisterBuiltinModelPropertyMap(map);
        return map;
    }();
    return *accessors;
}

uint32_t InputHandler::AddListenerFor(int32_t mode, const tov::utf8string& eventName,
                                      const tov::utf8string& behavior) {
    // The result 0 means that the binding is kept without a listener. SetBinding stores it all the
    // same, and RegisterAll asks again when the component is enabled or the service is bound.
    if (!m_enabled || m_service == nullptr || GetOwner() == nullptr) return 0;
    return m_service->AddListener(eventName, GetOwner()->GetID(), behavior,
                                  static_cast<uint32_t>(mode));
}

void InputHandler::SetBinding(int32_t mode, const tov::utf8string& eventName,
                              const tov::utf8string& behavior) {
    BindingMap& bindings = GetBindings(mode);
    const auto found = bindings.find(eventName);
    // The old listener has to go before the entry is overwritten, because its id is held nowhere
    // else in this component. While disabled the stored id is out of date and must not be used.
    if (found != bindings.end() && m_enabled && m_service != nullptr) {
        m_service->RemoveListener(found->second.listenerId);
        found->second.listenerId = 0;
    }
    const uint32_t id = AddListenerFor(mode, eventName, behavior);
    bindings.insert_or_assign(eventName, Binding{behavior, id});
}

int32_t InputHandler::RemoveBinding(int32_t mode, const tov::utf8string& eventName) {
    BindingMap& bindings = GetBindings(mode);
    const auto found = bindings.find(eventName);
    if (found == bindings.end()) return tun::PropertyResult_KeyNotFound;
    // The listener is removed before the erase, which destroys the id.
    if (m_enabled && m_service != nullptr) m_service->RemoveListener(found->second.listenerId);
    bindings.erase(found);
    return PropertyResult_Ok;
}

void InputHandler::ClearBindings(int32_t mode) {
    BindingMap& bindings = GetBindings(mode);
    if (m_enabled && m_service != nullptr) {
        for (const auto& [name, binding] : bindings) m_service->RemoveListener(binding.listenerId);
    }
    bindings.clear();
}

void InputHandler::RegisterAll() {
    // Enabling before the service is bound ends here; OnLifecycleEnd calls again once it has
    // looked the service up.
    if (m_service == nullptr) return;
    for (int32_t mode = 0; mode < 2; ++mode) {
        for (auto& [name, binding] : GetBindings(mode)) {
            // Overwrites whatever id is stored, including one left from before the component was
            // disabled.
            binding.listenerId = AddListenerFor(mode, name, binding.behavior);
        }
    }
}

void InputHandler::SetEnabled(bool enabled) {
    // Without this return, enabling twice would register every binding a second time and lose the
    // first ids.
    if (enabled == m_enabled) return;
    // The flag must change before RegisterAll, since AddListenerFor registers nothing while it is
    // false.
    m_enabled = enabled;
    if (enabled) {
        RegisterAll();
    } else if (m_service != nullptr && GetOwner() != nullptr) {
        // Removal goes by entity and leaves the ids in both maps as they were. That is why the
        // binding methods test m_enabled before they use an id.
        m_service->RemoveListenersForEntity(GetOwner()->GetID());
    }
}

void InputHandler::OnLifecycleEnd(int32_t step) {
    if (step == tun::kLifecycleSetFinished) {
        tov::ServiceManager* services = GetOwner() != nullptr ? GetOwner()->GetServiceManager() : nullptr;
        // An entity without an owner, service manager or input service ends with a null pointer,
        // and the bindings are then only stored.
        m_service = services != nullptr ? services->GetSystemServiceAs<InputService>() : nullptr;
        if (m_enabled) RegisterAll();
    } else if (step == tun::kLifecycleDestroy) {
        if (m_enabled && m_service != nullptr && GetOwner() != nullptr) {
            m_service->RemoveListenersForEntity(GetOwner()->GetID());
        }
        // Cleared last, as the removal above needs it. Later changes to the bindings touch only
        // the maps.
        m_service = nullptr;
    }
}
