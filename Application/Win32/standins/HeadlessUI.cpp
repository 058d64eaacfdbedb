// Stand-in of the menus' dialogs until the Flash UI's menus are in every run.
// The headless stand-in of the menus' dialog handling.
#include "Application/Win32/standins/HeadlessUI.h"

#include <cstring>
#include <vector>

#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/standins/HeadlessFlowService.h"
#include "data/bridge/DatabaseCommandHandler.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

TOV_IMPLEMENT_CLASS(HeadlessUIService, tov::ISystemService)

namespace {

// A bridge row called as a menu movie calls it; the headless menus have no
// movie, so object and text answers come back as JSON.
JSONValuePtr CallBridge(const char* row, std::vector<uikit::Value> arguments = {}) {
    DatabaseService* database = DatabaseService::Find(TQMusicService::GetServiceManager());
    uikit::Value result;
    JSONValuePtr answer;
    if (database == nullptr ||
        !DatabaseCommandHandler::CallRow(database, nullptr, row, arguments.data(),
                                         static_cast<uint32_t>(arguments.size()), &result, &answer))
        TOV_LOG(tov::kLogErr2, "headless UI: no bridge row %s", row);
    return answer;
}

// A dialog command the movie would post: {"Command": name, "ID": id}.
void PostDialogCommand(const char* name, const tov::utf8string& id) {
    DatabaseService* database = DatabaseService::Find(TQMusicService::GetServiceManager());
    if (database == nullptr) return;
    JSONObjectPtr command = new JSONObject();
    command->SetStringMember(JSONKey::Intern("Command"), name);
    command->SetStringMember(JSONKey::Intern("ID"), id.c_str());
    database->PostCommand(command);
}

tov::utf8string StringMember(JSONValue* value, const char* name) {
    tov::utf8string text;
    if (const JSONObject* object = value != nullptr ? value->AsObject() : nullptr)
        object->GetStringMember(JSONKey::Intern(name), text);
    return text;
}

}  // namespace

HeadlessUIService::HeadlessUIService() {
    m_priority = kPriority;
}

HeadlessUIService::~HeadlessUIService() = default;

HeadlessUIService* HeadlessUIService::Find(const tov::ServiceManager* manager) {
    return manager != nullptr ? manager->GetSystemServiceAs<HeadlessUIService>() : nullptr;
}

int32_t HeadlessUIService::OnInit() {
    tov::ServiceManager* services = GetManager();
    DatabaseService* database = DatabaseService::Find(services);
    if (database == nullptr) return tov::kStepFailed;
    if (services->GetSystemServiceState(DatabaseService::kClassID) < tov::kServiceInitialized)
        return tov::kStepPending;
    database->RegisterMessageHandler("UI", this);
    m_listening = true;
    return tov::kStepComplete;
}

int32_t HeadlessUIService::OnShutdown() {
    if (m_listening) {
        if (DatabaseService* database = DatabaseService::Find(GetManager())) {
            database->UnregisterMessageHandler("UI", this);
        }
        m_listening = false;
    }
    m_inbox.clear();
    return tov::kStepComplete;
}

void HeadlessUIService::HandleDatabaseMessage(const char*, const tov::utf8string& message,
                                              JSONValue* payload) {
    m_inbox.push_back(Message{message, JSONValuePtr(payload), m_tick});
}

int32_t HeadlessUIService::OnTick() {
    // Messages heard before the previous tick are due; those heard since
    // wait, so every message is answered in a later frame than it was sent.
    const uint32_t current = m_tick++;
    if (TQMusicService::GetSession() == nullptr) return tov::kStepPending;
    if (!m_menuAnnounced) {
        CallBridge("NotifyMenuIsInitialized");
        m_menuAnnounced = true;
    }
    // Messages of earlier frames only: the sender sees its own state first.
    std::vector<Message, tov::StdAllocator<Message>> due;
    for (auto message = m_inbox.begin(); message != m_inbox.end();) {
        if (message->heardAtTick < current) {
            due.push_back(*message);
            message = m_inbox.erase(message);
        } else {
            ++message;
        }
    }
    // Menus of the content answer the dialogs themselves.
    const bool menus = HeadlessFlowService::MenusEndTheRun();
    for (const Message& message : due) {
        if (!menus || (message.name != "ShowDialog" && message.name != "HideDialog")) Answer(message);
    }
    return tov::kStepPending;
}

void HeadlessUIService::Answer(const Message& message) {
    const tov::utf8string& name = message.name;
    if (name == "ShowDialog") {
        AnswerDialog(message.payload);
    } else if (name == "HideDialog") {
        const tov::utf8string id = StringMember(message.payload, "ID");
        TOV_LOG(tov::kLogLvl0, "headless UI: dialog %s hidden", id.c_str());
        PostDialogCommand("OnDialogHide", id);
    } else {
        TOV_LOG(tov::kLogLvl0, "headless UI: heard %s", name.c_str());
    }
}

void HeadlessUIService::AnswerDialog(JSONValue* entry) {
    const tov::utf8string id = StringMember(entry, "ID");
    // A question is answered No, a note OK, a progress note not at all.
    const tov::utf8string buttons = StringMember(entry, "Buttons");
    const tov::utf8string answer = buttons == "None" ? "" : buttons == "YesNo" ? "No" : "OK";
    TOV_LOG(tov::kLogLvl0, "headless UI: dialog %s shown%s%s", id.c_str(),
            answer.empty() ? "" : ", answered ", answer.c_str());
    PostDialogCommand("OnDialogShow", id);
    if (!answer.empty()) PostDialogCommand((tov::utf8string("OnDialog") + answer).c_str(), id);
}
