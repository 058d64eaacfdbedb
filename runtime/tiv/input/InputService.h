// The input service: once a frame it polls the input system, processes the
// global action map and the map on top of its stack, and raises the events
// that fire as messages on their categories and as calls of the entity
// behaviours registered for them (the listener registry, which the
// InputHandler component and the "tivInput" script module fill).
//
// Main thread only: the service manager, the message service's deliveries,
// the component and the scripts all run there.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/input/KyInputSystem.h"
#include "runtime/tiv/input/InputActionMap.h"
#include "runtime/tun/CoreRuntime/CoreRuntimeServices.h"
#include "tov/Messages/Category.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Services/ISystemService.h"
#include "tov/Strings/utf8string.h"
#include "platform/window/WindowTypes.h"

namespace tov {
class AssetLoadResponse;
class GenericAssetFactory;
class GenericAssetLoadResponse;
class MessageService;
}  // namespace tov

// One behaviour registered for an event name.
struct InputEventListener {
    static constexpr int32_t kNormal = 2;     // called through a queued entity event
    static constexpr int32_t kImmediate = 3;  // called at once

    int32_t kind = kNormal;
    uint32_t listenerId = 0;
    tun::EntityID entity = 0;
    tov::utf8string behavior;
};

// Hears every event the service raises (the headless run's log).
class IInputEventObserver {
public:
    virtual ~IInputEventObserver() = default;
    virtual void OnInputEvent(const tov::utf8string& name, int32_t appData, float value, float x,
                              float y, float z) = 0;
};

class InputService : public tov::ISystemService, public tun::IInputListeners {
    TOV_DECLARE_CLASS(InputService, 0x0700000C)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    static constexpr int32_t kPriority = 4500;
    // The service's own category: base id 0x0700000C, net id 0xFFF, usage 0.
    static constexpr uint64_t kCategoryValue = 0xC000007FFF00000Cull;
    static constexpr const char* kActionMapSetting = "InputService.ActionMapURN";
    // The built-in model of the InputHandler component.
    static constexpr uint32_t kInputHandlerModelID = 0x722CAD94;

    static tov::Category GetCategory() { return tov::Category(kCategoryValue); }

    // The program makes it with raw input off and category messages on.
    InputService(bool postRawInput, bool sendToEventCategories);
    ~InputService() override;
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    // The platform's handles, the message service, the subscription and the
    // InputHandler model; answers 1.
    int32_t OnPreInit() override;
    // The action-map factory, the input system with its mouse and keyboard,
    // and the request for the action maps; 2, or 0 without handles, message
    // service, input system, mouse or keyboard.
    int32_t OnInit() override;
    // Polls, processes the maps (unless Tab changed with Shift or Windows
    // held) and posts raw messages; 1, or 0 without an input system.
    int32_t OnTick() override;
    int32_t OnShutdown() override;
    const char* GetDisplayName() const override { return "InputService"; }

    // ---- Action maps.

    // Asks for the asset; false for a text without "urn:" or without a factory.
    bool LoadActionMapAsset(const tov::utf8string& urn);
    // Reads the file (see InputActionMap); false leaves the maps as they
    // were when the document, its global map or its lists are unusable.
    bool ParseActionMaps(const char* documentName, const char* text);
    void ClearActionMaps();
    void HandleAssetLoadResponse(tov::AssetLoadResponse* response, const tov::Category& category);
    void HandleGenericAssetLoadResponse(tov::GenericAssetLoadResponse* response,
                                        const tov::Category& category);
    // The global map, then the top of the stack.
    void ProcessActionMaps(float time);
    void PostRawInputMessages();

    InputActionMap& GetGlobalMap() { return m_globalMap; }
    // File order; the last is the top.
    const std::deque<InputActionMap*, tov::StdAllocator<InputActionMap*>>& GetMapStack() const {
        return m_mapStack;
    }

    // ---- Events and listeners.

    // Mode 1 registers an immediate call, any other a queued one. 0 (nothing
    // registered) for entity 0 or an empty name.
    uint32_t AddListener(const tov::utf8string& eventName, tun::EntityID entity,
                         const tov::utf8string& behavior, uint32_t mode);
    void RemoveListener(uint32_t listenerId);
    void RemoveListenersForEntity(tun::EntityID entity);
    size_t GetListenerCount() const { return m_listeners.size(); }

    void SendActionEvent(const tov::utf8string& eventName, int32_t appData, float value,
                         const tov::Category& category);
    void SendStickEvent(const tov::utf8string& eventName, int32_t appData, float value,
                        const tov::Category& category, float x, float y, float z);

    // tun::IInputListeners, for the framework's script functions.
    uint32_t RegisterInputListener(const tov::utf8string& input, tun::EntityID entity,
                                   const tov::utf8string& behavior, uint32_t mode) override {
        return AddListener(input, entity, behavior, mode);
    }
    void ClearInputListeners(tun::EntityID entity) override { RemoveListenersForEntity(entity); }
    void ClearInputListener(uint32_t callbackId) override { RemoveListener(callbackId); }

    // ---- State.

    // Not counted.
    KyInputSystem* GetInputSystem() const { return m_inputSystem.Get(); }
    // Ticks so far: the frame the service is in.
    uint32_t GetFrame() const { return m_frame; }
    void SetEventObserver(IInputEventObserver* observer) { m_observer = observer; }
    // Further observers beside that one (the game's own keys, say); each
    // hears every event raised. Not owned.
    void AddEventObserver(IInputEventObserver* observer);
    void RemoveEventObserver(IInputEventObserver* observer);

private:
    using ListenerMap =
        std::multimap<tov::utf8string, InputEventListener, std::less<>,
                      tov::StdAllocator<std::pair<const tov::utf8string, InputEventListener>>>;

    void DispatchToListeners(const tov::utf8string& eventName, int32_t appData, float value, float x,
                             float y, float z);
    // The listener of that id under the name, or null once removed.
    const InputEventListener* FindListener(const tov::utf8string& eventName,
                                           uint32_t listenerId) const;
    void Subscribe();
    // Whether Tab changed in this poll while Shift or Windows is held.
    bool TabGuard() const;

    std::deque<InputActionMap*, tov::StdAllocator<InputActionMap*>> m_mapStack;  // not owning
    std::vector<InputActionMap*, tov::StdAllocator<InputActionMap*>> m_actionMaps;  // owning
    InputActionMap m_globalMap{"Global"};
    win32::ModuleHandle m_instance{};
    win32::WindowHandle m_window = win32::kNoWindow;
    KyInputSystemPtr m_inputSystem;
    tov::MessageService* m_messageService = nullptr;  // not counted
    tov::SmartPointer<tov::GenericAssetFactory> m_actionMapFactory;
    ListenerMap m_listeners;
    uint32_t m_lastListenerId = 0;
    bool m_sendToEventCategories;
    bool m_postRawInput;
    bool m_subscribed = false;
    uint32_t m_frame = 0;
    IInputEventObserver* m_observer = nullptr;  // not owned
    std::vector<IInputEventObserver*, tov::StdAllocator<IInputEventObserver*>>
        m_observers;  // not owned
    // The ids of the listeners of the event being raised, taken before any
    // is called, so that a behaviour may remove listeners; kept so that
    // raising allocates nothing once warm.
    std::vector<uint32_t, tov::StdAllocator<uint32_t>> m_dispatch;
    int32_t m_dispatchDepth = 0;
};
