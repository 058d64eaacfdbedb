// The database command queue.
#include "data/database/DatabaseCommandQueue.h"

#include "data/database/DatabaseEnvironment.h"
#include "data/json/JSONKey.h"

// Holds commands in posting order until Step hands them to the environment, which may post more
// while it runs.
TOV_IMPLEMENT_CLASS(DatabaseCommandQueue, tov::IBase)

DatabaseCommandQueue::DatabaseCommandQueue() : m_pending(new JSONArray()) {}

bool DatabaseCommandQueue::Post(JSONObject* command) {
    tov::utf8string name;
    if (command == nullptr || !command->GetStringMember(JSONKey::Intern("Command"), name) ||
        name.empty()) {
        return false;
    }
    return m_pending->Append(JSONValuePtr(command));
}

void DatabaseCommandQueue::Step(IDatabaseEnvironment& environment) {
    if (m_pending->GetCount() == 0) return;
    JSONValueVector taken;
    m_pending->GetChildren(taken);
    // Clearing has to come before the loop; done afterwards, it would throw away commands posted
    // during a dispatch. The pointers in the vector keep the taken commands alive meanwhile.
    m_pending->Clear();
    const JSONKeyPtr commandKey = JSONKey::Intern("Command");
    for (const JSONValuePtr& value : taken) {
        JSONObject* command = value->AsObject();
        if (command == nullptr) continue;
        m_current = command;
        tov::utf8string name;
        command->GetStringMember(commandKey, name);
        environment.DispatchCommand(name, command);
        m_current = nullptr;
    }
}
