// Stand-in of the menus until the Flash UI service and its menus are built.
// The headless stand-in of the menus' profile and dialog handling.
#include "Application/Win32/standins/HeadlessUI.h"

#include <cstring>
#include <vector>

#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/standins/HeadlessFlowService.h"
#include "data/bridge/DatabaseCommandHandler.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSONArray.h"
#include "data/json/JSONNumber.h"
#include "data/json/JSONObject.h"
#include "data/json/JSONString.h"
#include "tov/Config/IConfigManager.h"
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

int32_t PlayerOf(JSONValue* payload) {
    int32_t player = 0;
    if (const JSONObject* object = payload != nullptr ? payload->AsObject() : nullptr)
        object->GetIntMember(JSONKey::Intern("PlayerIndex"), player);
    return player;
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
    if (auto* config = services->GetSystemServiceAs<tov::IConfigManager>()) {
        m_profile = config->GetValueString(kProfileSetting);
        m_answers = config->GetValueString(kAnswersSetting);
    }
    database->RegisterMessageHandler("UI", this);
    database->RegisterMessageHandler("Leaderboard", this);
    m_listening = true;
    return tov::kStepComplete;
}

int32_t HeadlessUIService::OnShutdown() {
    if (m_listening) {
        if (DatabaseService* database = DatabaseService::Find(GetManager())) {
            database->UnregisterMessageHandler("UI", this);
            database->UnregisterMessageHandler("Leaderboard", this);
        }
        m_listening = false;
    }
    m_inbox.clear();
    return tov::kStepComplete;
}

void HeadlessUIService::HandleDatabaseMessage(const char* channel, const tov::utf8string& message,
                                              JSONValue* payload) {
    if (channel != nullptr && std::strcmp(channel, "Leaderboard") == 0) {
        ShowLeaderboard(message, payload);
        return;
    }
    m_inbox.push_back(Message{message, JSONValuePtr(payload), m_tick});
}

void HeadlessUIService::ShowLeaderboard(const tov::utf8string& message, JSONValue* payload) {
    if (message != "OnRequestLeaderboardDataCompleted") return;
    ++m_leaderboardAnswers;
    // What the leaderboard screen reads once told.
    DatabaseService* database = DatabaseService::Find(GetManager());
    JSONObjectPtr transient = database != nullptr ? database->GetTransientRoot() : JSONObjectPtr();
    JSONValue* current = transient != nullptr
                             ? transient->FindPath("Online.Leaderboard.CurrentLeaderboardData")
                             : nullptr;
    const JSONObject* board = current != nullptr ? current->AsObject() : nullptr;
    tov::utf8string filter;
    if (board != nullptr) board->GetStringMember(JSONKey::Intern("Filter"), filter);
    const JSONObject* answer = payload != nullptr ? payload->AsObject() : nullptr;
    bool wasError = false;
    if (answer != nullptr) answer->GetBoolMember(JSONKey::Intern("WasError"), wasError);
    if (wasError) {
        tov::utf8string text;
        answer->GetStringMember(JSONKey::Intern("ErrorMessage"), text);
        TOV_LOG(tov::kLogLvl0, "ui: leaderboard %s: error %s", filter.c_str(), text.c_str());
        return;
    }
    JSONValuePtr entries =
        board != nullptr ? board->GetMember(JSONKey::Intern("Entries")) : nullptr;
    const uint32_t rows =
        entries != nullptr && entries->AsArray() != nullptr ? entries->AsArray()->GetCount() : 0;
    TOV_LOG(tov::kLogLvl0, "ui: leaderboard %s: %u rows", filter.c_str(), rows);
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
    const tov::ServiceManager* services = GetManager();
    if (!m_profile.empty() && !m_padPicked &&
        services->GetSystemServiceState(TQProfileService_Win32::kClassID) >=
            tov::kServiceInitialized) {
        TOV_LOG(tov::kLogLvl0, "headless UI: pad 0 picked for the first player");
        CallBridge("OnPlayerPadSelect", {uikit::Value(0.0), uikit::Value(0.0)});
        m_padPicked = true;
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
    // Menus of the content answer the profile selector and the dialogs
    // themselves; a run that names no profile leaves them to those menus.
    const bool menus = m_profile.empty() && HeadlessFlowService::MenusEndTheRun();
    for (const Message& message : due) {
        if (!menus || (message.name != "ShowProfileSelector" && message.name != "ShowDialog" &&
                       message.name != "HideDialog"))
            Answer(message);
    }
    return tov::kStepPending;
}

void HeadlessUIService::Answer(const Message& message) {
    const tov::utf8string& name = message.name;
    if (name == "ShowProfileSelector") {
        SelectProfile(PlayerOf(message.payload));
    } else if (name == "ShowDialog") {
        AnswerDialog(message.payload);
    } else if (name == "HideDialog") {
        const tov::utf8string id = StringMember(message.payload, "ID");
        TOV_LOG(tov::kLogLvl0, "headless UI: dialog %s hidden", id.c_str());
        PostDialogCommand("OnDialogHide", id);
    } else {
        if (name == "OnSignInFlowComplete" || name == "OnSignInFlowError") {
            m_signInEnded = true;
            m_signInSucceeded = name == "OnSignInFlowComplete";
        }
        TOV_LOG(tov::kLogLvl0, "headless UI: heard %s", name.c_str());
    }
}

void HeadlessUIService::SelectProfile(int32_t player) {
    JSONValuePtr list = CallBridge("GetLocalProfileList");
    tov::utf8string id;
    JSONValuePtr profiles = list != nullptr && list->AsObject() != nullptr
                                ? list->AsObject()->GetMember(JSONKey::Intern("Profiles"))
                                : nullptr;
    const JSONArray* entries = profiles != nullptr ? profiles->AsArray() : nullptr;
    for (uint32_t i = 0; entries != nullptr && i < entries->GetCount() && id.empty(); ++i) {
        JSONValuePtr entry = entries->GetAt(i);
        if (StringMember(entry, "PlayerName") == m_profile) id = StringMember(entry, "UniqueID");
    }
    if (id.empty()) {
        JSONValuePtr created = CallBridge("CreateNewLocalProfile", {uikit::Value(m_profile.c_str())});
        id = StringMember(created, "UniqueID");
        if (id.empty()) {
            TOV_LOG(tov::kLogErr0, "headless UI: no profile \"%s\" could be made", m_profile.c_str());
            CallBridge("CancelLocalProfileSelection");
            return;
        }
        TOV_LOG(tov::kLogLvl0, "headless UI: profile %s created (%s)", m_profile.c_str(), id.c_str());
    }
    TOV_LOG(tov::kLogLvl0, "headless UI: profile %s selected for player %d", m_profile.c_str(),
            player);
    CallBridge("SelectLocalProfile", {uikit::Value(static_cast<double>(player)), uikit::Value(id.c_str())});
}

tov::utf8string HeadlessUIService::AnswerFor(const tov::utf8string& id,
                                             const tov::utf8string& buttons) const {
    std::vector<tov::utf8string, tov::StdAllocator<tov::utf8string>> pairs;
    m_answers.split(",", pairs);
    for (const tov::utf8string& pair : pairs) {
        const uint32_t colon = pair.find(":");
        if (colon != tov::utf8string::npos && pair.substr(0, colon) == id) return pair.substr(colon + 1);
    }
    if (buttons == "None") return tov::utf8string();
    return buttons == "YesNo" ? "No" : "OK";
}

void HeadlessUIService::AnswerDialog(JSONValue* entry) {
    const tov::utf8string id = StringMember(entry, "ID");
    const tov::utf8string answer = AnswerFor(id, StringMember(entry, "Buttons"));
    TOV_LOG(tov::kLogLvl0, "headless UI: dialog %s shown%s%s", id.c_str(),
            answer.empty() ? "" : ", answered ", answer.c_str());
    PostDialogCommand("OnDialogShow", id);
    if (answer.empty()) return;
    if (answer == "OK" || answer == "Yes" || answer == "No" || answer == "Cancel") {
        PostDialogCommand((tov::utf8string("OnDialog") + answer).c_str(), id);
    } else {
        TOV_LOG(tov::kLogErr1, "headless UI: \"%s\" is no answer to %s", answer.c_str(), id.c_str());
    }
}
