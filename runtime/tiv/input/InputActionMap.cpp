// Action maps and events: reading, writing and processing them.
//
// Index: [Events] reading, writing, combos and plain events; [Maps].
#include "runtime/tiv/input/InputActionMap.h"

#include <tinyxml.h>

#include <algorithm>

#include "platform/window/Focus.h"
#include "runtime/tiv/input/InputMapText.h"
#include "runtime/tiv/input/InputNameTables.h"
#include "runtime/tiv/input/InputService.h"

namespace {

bool Contains(const InputActionKeySet& keys, uint32_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

//===-- [Events] ---------------------------------------------------------===//

InputEvent::~InputEvent() {
    DeleteActions();
}

void InputEvent::DeleteActions() {
    for (InputAction* action : m_actions) delete action;
    // The list is emptied as well as deleted, since Load and the destructor both come through here
    // and a pointer left behind would be deleted twice.
    m_actions.clear();
}

bool InputEvent::Load(const TiXmlElement& element, const InputNameTables& tables) {
    if (element.Attribute("EventCategory") != nullptr) {
        uint64_t value = 0;
        InputMapText::ReadCategory(element, "EventCategory", value);
        // For example 0xC000000000000001 passes, while 0xC000000000000000 (no low bit) and
        // 0x8000000000000001 (bit 62 clear) drop the event. An absent attribute skips this check
        // and leaves category as it was.
        if (!IsValidInputCategory(value)) return false;
        category = value;
    }
    // An absent or empty attribute reads as 0, which replaces the initial 1. The read fails when a
    // piece of the list is not in the table.
    if (!InputMapText::ReadFlagList(element, "EventFlags", tables.eventFlags, eventFlags)) return false;
    // The result is ignored on purpose of the default: a missing or unreadable value leaves
    // timeout at 1.0 on a new event.
    InputMapText::ReadReal(element, "Timeout", timeout);
    const TiXmlElement* list = element.FirstChildElement("ActionsList");
    if (list == nullptr) return false;
    DeleteActions();
    // Child elements are taken whatever their tag. Their order matters, because ProcessCombo uses
    // the position in m_actions as the step number.
    for (const TiXmlElement* child = list->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        uint32_t classId = 0;
        if (!InputMapText::ReadNameOrNumber(*child, "ActionClsID", tables.actionClasses, classId)) {
            classId = 0;
        }
        InputAction* action = InputAction::Create(classId);
        // A class that can't be read is tried as 0; when Create yields nothing, this child alone
        // is skipped.
        if (action == nullptr) continue;
        if (action->Load(*child, tables)) {
            m_actions.push_back(action);
        } else {
            delete action;
        }
    }
    return true;
}

void InputEvent::Save(TiXmlElement& element, const InputNameTables& tables) const {
    // A zero category must be left out: written as text it would fail the validity check in Load
    // and the event would be dropped.
    if (category != 0) {
        char text[24];
        std::snprintf(text, sizeof(text), "0x%016llX", static_cast<unsigned long long>(category));
        element.SetAttribute("EventCategory", text);
    }
    InputMapText::WriteFlagList(element, "EventFlags", tables.eventFlags, eventFlags);
    InputMapText::WriteReal(element, "Timeout", timeout);
    TiXmlElement list("ActionsList");
    for (const InputAction* action : m_actions) {
        TiXmlElement child("Action");
        action->Save(child, tables);
        // TinyXML stores a copy of the node, so the child has to be filled before it is inserted;
        // later changes to it would not reach the list.
        list.InsertEndChild(child);
    }
    element.InsertEndChild(list);
}

bool InputEvent::Process(InputService& service, const tov::utf8string& name, float time,
                         InputActionKeySet& consumed, InputActionKeySet& released) {
    // ProcessCombo indexes the list without a check, and ProcessPlain with kActionAnd would report
    // an empty list as fired.
    if (m_actions.empty()) return false;
    InputAction::Outputs outputs;
    const bool fires = Has(kActionCombo) ? ProcessCombo(service, time, consumed, released, outputs)
                                         : ProcessPlain(service, consumed, released, outputs);
    if (!fires) return false;
    const tov::Category target(category);
    if (Has(kReturnCoord)) {
        service.SendStickEvent(name, outputs.appData, outputs.value, target, outputs.x, outputs.y,
                               outputs.z);
    } else {
        service.SendActionEvent(name, outputs.appData, outputs.value, target);
    }
    return true;
}

bool InputEvent::ProcessCombo(InputService& service, float time, InputActionKeySet& consumed,
                              InputActionKeySet& released, InputAction::Outputs& outputs) {
    const bool sendActions = Has(kComboSendActions);
    // The comparison is strict: with a timeout of 1.0 and the last step at 10.0, a call at 11.0
    // still continues the combo and one at 11.5 abandons it. The same call then goes on to test
    // step 0, so a press in this frame can begin a new combo.
    if (comboStep > 0 && time - lastStepTime > timeout) {
        // Timed out: the steps done count as their plain events' presses.
        for (int32_t step = comboStep - 1; step >= 0; --step) {
            if (!sendActions) released.push_back(m_actions[static_cast<size_t>(step)]->GetKey());
        }
        comboStep = 0;
    }
    // One step at most advances per call, so a combo of three actions needs at least three frames.
    InputAction* action = m_actions[static_cast<size_t>(comboStep)];
    if (!action->Evaluate(service.GetInputSystem(), outputs)) return false;
    // Taken at the first step only, while lastStepTime moves with each one. Steps at 10.0, 10.5
    // and 11.0 give a value of 1.0, and a combo of one action gives 0.
    if (comboStep == 0) comboStartTime = time;
    lastStepTime = time;
    // With kComboSendActions the key goes into neither set, so plain events evaluate it themselves
    // in the same frame.
    if (!sendActions) consumed.push_back(action->GetKey());
    ++comboStep;
    if (static_cast<size_t>(comboStep) < m_actions.size()) return false;
    comboStep = 0;
    // The combo's value is its duration.
    outputs.value = time - comboStartTime;
    return true;
}

bool InputEvent::ProcessPlain(InputService& service, InputActionKeySet& consumed,
                              InputActionKeySet& released, InputAction::Outputs& outputs) {
    const bool all = Has(kActionAnd);
    for (InputAction* action : m_actions) {
        const uint32_t key = action->GetKey();
        bool fired = false;
        // Released is looked at before consumed, so a key that is in both, after a timeout and a
        // new press in one frame, still fires. This branch does not call Evaluate and so writes no
        // outputs.
        if (Contains(released, key)) {
            fired = true;
        } else if (!Contains(consumed, key)) {
            fired = action->Evaluate(service.GetInputSystem(), outputs);
        }
        // With kActionAnd the first action that does not fire settles the result; without it the
        // first that fires does, and later actions are not evaluated.
        if (all && !fired) return false;
        if (!all && fired) return true;
    }
    // Reaching the end means that all fired with kActionAnd, and that none did without it.
    return all;
}

//===-- [Maps] -----------------------------------------------------------===//

InputActionMap::~InputActionMap() {
    ClearEvents();
}

void InputActionMap::ClearEvents() {
    for (auto& [name, event] : m_events) delete event;
    m_events.clear();
}

void InputActionMap::SetEvent(const tov::utf8string& name, InputEvent* event) {
    auto [where, added] = m_events.emplace(name, event);
    // When the name is taken, emplace leaves the entry alone and returns it, so the old event is
    // deleted and its pointer replaced here.
    if (!added) {
        delete where->second;
        where->second = event;
    }
}

bool InputActionMap::Load(const TiXmlElement& element, const InputNameTables& tables) {
    const char* name = element.Attribute("ActionMapName");
    if (name == nullptr) return false;
    m_name = name;
    const TiXmlElement* list = element.FirstChildElement("EventsList");
    if (list == nullptr) return false;
    // The old events go only once the list is known to exist, so a failed load keeps them; m_name
    // may already hold the new name by then.
    ClearEvents();
    for (const TiXmlElement* child = list->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        const char* eventName = child->Attribute("EventName");
        if (eventName == nullptr || eventName[0] == '\0') continue;
        auto* event = new InputEvent();
        if (event->Load(*child, tables)) {
            SetEvent(eventName, event);
        } else {
            delete event;
        }
    }
    return true;
}

void InputActionMap::Save(TiXmlElement& element, const InputNameTables& tables) const {
    element.SetAttribute("ActionMapName", m_name.c_str());
    TiXmlElement list("EventsList");
    for (const auto& [name, event] : m_events) {
        TiXmlElement child("Event");
        child.SetAttribute("EventName", name.c_str());
        event->Save(child, tables);
        list.InsertEndChild(child);
    }
    element.InsertEndChild(list);
}

bool InputActionMap::Process(InputService& service, float time) {
    // Returning here leaves the combos' steps and times untouched, so time spent without focus
    // counts towards their timeout.
    if (m_events.empty() || win32::GetFocus() == win32::kNoWindow) return false;
    m_consumed.clear();
    m_released.clear();
    for (auto& [name, event] : m_events) {
        // Combos must run first, because they fill the two sets that the plain events of the
        // second loop read. Combos don't read the sets, so two of them sharing a key can both
        // advance.
        if (event->Has(InputEvent::kActionCombo)) event->Process(service, name, time, m_consumed, m_released);
    }
    for (auto& [name, event] : m_events) {
        if (!event->Has(InputEvent::kActionCombo)) event->Process(service, name, time, m_consumed, m_released);
    }
    // True says that the events were processed, not that one of them fired.
    return true;
}

std::string WriteActionMapFile(const InputActionMap& global,
                               const std::vector<const InputActionMap*>& listed) {
    const InputNameTables tables;
    TiXmlDocument document;
    document.InsertEndChild(TiXmlDeclaration("1.0", "utf-8", ""));
    TiXmlElement bindings("InputServiceBindings");
    TiXmlElement globalElement("GlobalActionMap");
    global.Save(globalElement, tables);
    bindings.InsertEndChild(globalElement);
    TiXmlElement list("ActionMapsList");
    for (const InputActionMap* map : listed) {
        if (map == nullptr) continue;
        TiXmlElement element("ActionMap");
        map->Save(element, tables);
        list.InsertEndChild(element);
    }
    bindings.InsertEndChild(list);
    document.InsertEndChild(bindings);
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    document.Accept(&printer);
    // The text belongs to the printer, so it is copied into the returned string before the printer
    // goes.
    return printer.CStr();
}
