// The input tests' world: a service manager stepped by hand on a manual
// clock with the platform service (its window has the keyboard), the message
// service, the entity framework and the input service over a scripted
// machine; what the service raises, what reaches the entities' behaviours
// and the messages posted on the categories of interest are recorded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/input/tests/InputTestSupport.h"
#include "runtime/tiv/input/InputMessages.h"
#include "runtime/tiv/input/InputService.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Entities/EntityManager.h"
#include "runtime/tun/Models/FlatModelManager.h"
#include "runtime/tun/Scheduler/Scheduler.h"
#include "tov/Messages/MessageService.h"
#include "tov/Platform/Win32PlatformService.h"
#include "tov/Services/ServiceManager.h"
#include "runtime/tiv/input/InputHandler.h"

namespace inputworld {

// One event the service raised.
struct Raised {
    uint32_t frame = 0;
    std::string name;
    int32_t appData = 0;
    float value = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// One behaviour call with the argument stream it received.
struct Call {
    std::string behavior;
    tun::EntityID entity = 0;
    std::string event;
    int32_t appData = 0;
    float value = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
std::vector<Call>& Calls();

// Native behaviours "OnInput" and "OnOther" (queued) and "OnInputNow"
// (immediate) of source "Test" record their calls; "OnInputNow" also runs
// the hook while it is set.
extern void (*g_immediateHook)(tun::Entity* entity);
// A model "<name>" (id) with the three behaviours and the InputHandler
// component's properties, defaults from `bindings` (event=behaviour pairs of
// the normal map) and `enabled`.
std::string HandlerModel(const char* name, uint32_t id, const std::string& bindings, bool enabled);

// Records the input messages it hears.
class MessageRecorder : public tov::IBase {
    TOV_DECLARE_CLASS(MessageRecorder, 0xE0F3A001)
    TOV_DECLARE_REFCOUNT_PLAIN
public:
    template <typename T>
    void Hear(T* message, const tov::Category& category) {
        OnMessage(message, category);
    }
    void OnMessage(tov::IMessage* message, const tov::Category& category);
    // "<class id in hex>:<name or key or button>".
    std::vector<std::string> heard;
    std::vector<bool> loadedSuccess;
};

class InputWorld : public IInputEventObserver {
public:
    // With assetFactories, an asset factory manager is registered that waits
    // for a locator that never gets ready: the requests it would take stay
    // on its category.
    explicit InputWorld(const std::string& script = "", bool rawInput = false, bool assetFactories = false);
    ~InputWorld() override;
    InputWorld(const InputWorld&) = delete;
    InputWorld& operator=(const InputWorld&) = delete;

    // The service's maps from the text of an action-map file.
    bool LoadMaps(const std::string& xml) { return m_input->ParseActionMaps("test", xml.c_str()); }
    // Advances the clock and runs one frame.
    void Frame(double dt = 1.0 / 60.0);
    void Frames(int count, double dt = 1.0 / 60.0);
    void AddModel(const std::string& xml);
    // Made and added: a model without lifecycle behaviours finishes its set
    // within the add.
    tun::EntityPtr Spawn(const char* model);
    tun::EntityPtr Make(const char* model);
    void Add(const tun::EntityPtr& entity);
    void Listen(const tov::Category& category);

    InputService& Input() { return *m_input; }
    tov::ServiceManager& Services() { return *m_services; }
    double Now() const;

    void OnInputEvent(const tov::utf8string& name, int32_t appData, float value, float x, float y,
                      float z) override;

    std::vector<Raised> raised;
    tov::SmartPointer<MessageRecorder> recorder;

private:
    std::unique_ptr<inputtest::ScriptedMachine> m_machine;
    tov::SmartPointer<tov::ServiceManager> m_services;
    tov::SmartPointer<tov::MessageService> m_messages;
    tov::SmartPointer<tun::FlatModelManager> m_models;
    tov::SmartPointer<tun::EntityManager> m_entities;
    tov::SmartPointer<InputService> m_input;
};

// An action-map file: the global map's events and, after it, the listed maps
// (each "<ActionMap ActionMapName=...><EventsList>...</EventsList></ActionMap>").
std::string MapFile(const std::string& globalEvents, const std::string& listedMaps = "");
// An event element with its actions.
std::string Event(const std::string& name, const std::string& attributes, const std::string& actions);

}  // namespace inputworld
