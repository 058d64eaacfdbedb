// Action maps and their events: a map names events; an event lists the
// actions that make it happen and says where it is raised; each frame the
// input service processes its maps, and the events that fire are raised as
// messages and behaviour calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/tiv/input/InputAction.h"
#include "tov/Memory/Memory.h"
#include "tov/Strings/utf8string.h"

class InputNameTables;
class InputService;
class KyInputSystem;
class TiXmlElement;

// The keys of actions seen by one map in one frame; kept between frames so
// that processing allocates nothing once warm.
using InputActionKeySet = std::vector<uint32_t, tov::StdAllocator<uint32_t>>;

class InputEvent {
public:
    TOV_DECLARE_ALLOCATION

    // "EventFlags". Only these four change behaviour; RETURN_MAGNITUDE is
    // what a value means by default.
    static constexpr uint32_t kReturnCoord = 0x2;
    static constexpr uint32_t kActionAnd = 0x100;
    static constexpr uint32_t kActionCombo = 0x200;
    static constexpr uint32_t kComboSendActions = 0x400;

    InputEvent() = default;
    virtual ~InputEvent();
    InputEvent(const InputEvent&) = delete;
    InputEvent& operator=(const InputEvent&) = delete;

    // Whether the event fires in this frame; raises it through the service
    // when it does. `consumed` holds the keys of combo steps that fired in
    // this pass (hidden from plain events), `released` those of combos that
    // timed out (counted as fired by plain events).
    virtual bool Process(InputService& service, const tov::utf8string& name, float time,
                         InputActionKeySet& consumed, InputActionKeySet& released);

    // False drops the event: an invalid "EventCategory", unreadable
    // "EventFlags", no "ActionsList". Bad actions are dropped one by one.
    bool Load(const TiXmlElement& element, const InputNameTables& tables);
    // Writes the event's attributes and actions into the element.
    void Save(TiXmlElement& element, const InputNameTables& tables) const;

    // Takes ownership.
    void AddAction(InputAction* action) { m_actions.push_back(action); }
    void DeleteActions();
    const std::vector<InputAction*, tov::StdAllocator<InputAction*>>& GetActions() const {
        return m_actions;
    }
    bool Has(uint32_t flag) const { return (eventFlags & flag) != 0; }

    uint64_t category = 0;     // "EventCategory"; 0 raises to listeners only
    uint32_t eventFlags = 1;   // "EventFlags"
    int32_t comboStep = 0;     // the next action of a running combo
    float timeout = 1.0f;      // "Timeout": the longest pause between two combo steps
    float comboStartTime = 0.0f;
    float lastStepTime = 0.0f;

private:
    bool ProcessCombo(InputService& service, float time, InputActionKeySet& consumed,
                      InputActionKeySet& released, InputAction::Outputs& outputs);
    bool ProcessPlain(InputService& service, InputActionKeySet& consumed,
                      InputActionKeySet& released, InputAction::Outputs& outputs);

    std::vector<InputAction*, tov::StdAllocator<InputAction*>> m_actions;  // owned, file order
};

class InputActionMap {
public:
    TOV_DECLARE_ALLOCATION

    using EventMap = std::map<tov::utf8string, InputEvent*, std::less<>,
                              tov::StdAllocator<std::pair<const tov::utf8string, InputEvent*>>>;

    explicit InputActionMap(const tov::utf8string& name) : m_name(name) {}
    virtual ~InputActionMap();
    InputActionMap(const InputActionMap&) = delete;
    InputActionMap& operator=(const InputActionMap&) = delete;

    // Combo events first, then the others, each in name order; nothing while
    // the program's window lacks the keyboard focus or the map has no event.
    bool Process(InputService& service, float time);
    // False without "ActionMapName" or "EventsList"; otherwise the events are
    // replaced by those read (the later of two equal names wins).
    bool Load(const TiXmlElement& element, const InputNameTables& tables);
    // The map as an element of its own name, with its "ActionMapName" and events.
    void Save(TiXmlElement& element, const InputNameTables& tables) const;
    void ClearEvents();
    // Takes ownership; an event of the same name is deleted.
    void SetEvent(const tov::utf8string& name, InputEvent* event);

    const tov::utf8string& GetName() const { return m_name; }
    void SetName(const tov::utf8string& name) { m_name = name; }
    const EventMap& GetEvents() const { return m_events; }
    InputEvent* FindEvent(const tov::utf8string& name) const {
        const auto found = m_events.find(name);
        return found != m_events.end() ? found->second : nullptr;
    }

private:
    tov::utf8string m_name;
    EventMap m_events;
    InputActionKeySet m_consumed;
    InputActionKeySet m_released;
};

// The text of an action-map file holding the global map and the listed maps
// (the last listed is the top of the stack), written through each action's
// Save.
std::string WriteActionMapFile(const InputActionMap& global,
                               const std::vector<const InputActionMap*>& listed);

// Whether a category value may receive the event's message: bits 63 and 62
// set and bits 0-60 not all 0.
inline bool IsValidInputCategory(uint64_t value) {
    return (value >> 62) == 3 && (value & 0x1FFFFFFFFFFFFFFFull) != 0;
}
