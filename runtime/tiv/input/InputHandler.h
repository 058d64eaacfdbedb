// The InputHandler component: an entity's flat model binds input events to
// the entity's behaviours without script code. Its three properties hold the
// bindings (event name to behaviour name, queued or immediate) and whether
// they are on; while the entity lives each binding is a listener of the
// input service.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "runtime/tun/Entities/BuiltinModel.h"
#include "tov/Strings/utf8string.h"

class InputService;

class InputHandler : public tun::IBuiltinModelImpl {
    TOV_DECLARE_CLASS(InputHandler, 0xE0020003)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    // Property ids of the three properties (their names are the flat model's).
    static constexpr tun::PropertyID kNormalBindings = 0x688B8E22;     // AssocString
    static constexpr tun::PropertyID kImmediateBindings = 0x499E6B32;  // AssocString
    static constexpr tun::PropertyID kEnabled = 0x469C20E5;            // Boolean

    struct Binding {
        tov::utf8string behavior;
        uint32_t listenerId = 0;  // 0 while not registered
    };
    using BindingMap = std::map<tov::utf8string, Binding, std::less<>,
                                tov::StdAllocator<std::pair<const tov::utf8string, Binding>>>;

    // The model factory's function.
    static tun::IBuiltinModel* Create();

    InputHandler() = default;
    // Frees the bindings without touching the service.
    ~InputHandler() override = default;

    const tun::PropertyAccessorMap& GetPropertyAccessors() const override;
    // Step 3 ("OnEntitySetFinished") binds the service and registers every
    // binding; step 4 ("OnDestroy") removes the entity's listeners and
    // unbinds it.
    void OnLifecycleEnd(int32_t step) override;

    // ---- What the accessors do (mode 0 the normal map, 1 the immediate one).

    // Rebinds the event: the old listener goes, the new one is registered
    // when enabled and bound.
    void SetBinding(int32_t mode, const tov::utf8string& eventName, const tov::utf8string& behavior);
    // 9 for an absent key.
    int32_t RemoveBinding(int32_t mode, const tov::utf8string& eventName);
    // Empties the map, removing its listeners.
    void ClearBindings(int32_t mode);
    // Registered only while enabled and bound; 0 otherwise.
    uint32_t AddListenerFor(int32_t mode, const tov::utf8string& eventName,
                            const tov::utf8string& behavior);
    void RegisterAll();
    void SetEnabled(bool enabled);

    BindingMap& GetBindings(int32_t mode) { return mode == 1 ? m_immediate : m_normal; }
    bool IsEnabled() const { return m_enabled; }
    InputService* GetService() const { return m_service; }

private:
    BindingMap m_normal;
    BindingMap m_immediate;
    bool m_enabled = true;
    InputService* m_service = nullptr;  // not counted; bound for the entity's life
};
