// Messages with delays, the command queue and the profile bindings of the
// content database.
#include "data/database/DatabaseService.h"
#include "data/json/JSONKey.h"

// Passes channel messages straight to the message system, or holds them in m_delayedMessages until
// AgeDelayedMessages has counted their delay down and gives them to SendMessage. Without a message
// system, sends and registrations do nothing. The rest keeps a profile binding per player:
// RefreshProfileBinding points it at the save where needed and marks it dirty, and
// UpdateProfileBinding acts on that mark by linking the save's members into the profile object
// and, where m_applyProfile is set, refreshing what depends on it.
void DatabaseService::RegisterMessageHandler(const char* channel,
                                             IDatabaseMessageHandler* handler) {
    if (m_messageSystem != nullptr) m_messageSystem->Register(channel, handler);
}

void DatabaseService::UnregisterMessageHandler(const char* channel,
                                               IDatabaseMessageHandler* handler) {
    if (m_messageSystem != nullptr) m_messageSystem->Unregister(channel, handler);
}

void DatabaseService::SendMessage(const char* channel, const tov::utf8string& message,
                                  JSONValue* payload) {
    if (m_messageSystem != nullptr) m_messageSystem->SendMessage(channel, message, payload);
}

void DatabaseService::PostDelayedMessage(float delay, const char* channel,
                                         const tov::utf8string& message, JSONValue* payload) {
    if (channel == nullptr) return;
    m_delayedMessages.push_back(DelayedMessage{delay, channel, message, JSONValuePtr(payload)});
}

// Only the records that existed when the walk began are aged: one posted by a
// handler during the walk waits for the next frame, whatever its delay.
void DatabaseService::AgeDelayedMessages(float delta) {
    size_t remaining = m_delayedMessages.size();
    auto record = m_delayedMessages.begin();
    while (remaining-- > 0 && record != m_delayedMessages.end()) {
        record->delay -= delta;
        // A delay that reaches exactly zero is due: 0.5 aged twice by 0.25 goes to 0.25 and then
        // 0.0, and is sent on the second call.
        if (record->delay > 0.0f) {
            ++record;
            continue;
        }
        // Taken out first: the handlers may post or send further messages.
        DelayedMessage due = std::move(*record);
        record = m_delayedMessages.erase(record);
        SendMessage(due.channel.c_str(), due.message, due.payload);
    }
}

bool DatabaseService::PostCommand(JSONObject* command) {
    return m_commandQueue != nullptr && m_commandQueue->Post(command);
}

DatabaseEntityBinding* DatabaseService::GetProfileBinding(int32_t player) const {
    // A number out of range gives the same null as an empty slot, so callers need one test for
    // both.
    return player >= 0 && player < kPlayerCount ? m_profileBindings[player].Get() : nullptr;
}

void DatabaseService::SetApplyProfile(int32_t player, bool apply) {
    if (player >= 0 && player < kPlayerCount) m_applyProfile[player] = apply;
}

void DatabaseService::RefreshProfileBinding(int32_t player) {
    DatabaseEntityBinding* binding = GetProfileBinding(player);
    if (binding == nullptr) return;
    IDatabaseEntitySource* entities = m_environment->GetEntities();
    // The present binding is kept only while it has an object, a valid id and an entity the source
    // still knows; otherwise it is bound afresh.
    if (binding->GetObject() != nullptr && binding->GetEntityID() != kInvalidDatabaseEntityID &&
        entities != nullptr && entities->EntityExists(binding->GetEntityID())) {
        binding->SetDirty();
        return;
    }
    binding->Bind(GetProfileSave(player), m_environment->GetProfileEntityID(player));
    binding->SetDirty();
}

void DatabaseService::LinkProfileSaveMembers(int32_t player) {
    JSONObject* profile = GetProfileObject(player);
    JSONObjectPtr save = GetProfileSave(player);
    if (profile == nullptr || save == nullptr) return;
    // A copy, so that the walk doesn't depend on the save's own member storage while bindings are
    // being added.
    const JSONObject::MemberVector members = save->GetMembers();
    for (const JSONObject::Member& member : members) {
        profile->SetBindingMember(member.key, save, member.key->GetText());
    }
}

void DatabaseService::UpdateProfileBinding(int32_t player) {
    DatabaseEntityBinding* binding = GetProfileBinding(player);
    if (binding == nullptr) return;
    // Read before Update, so the choice below rests on the mark as it stood on entry.
    const bool wasDirty = binding->IsDirty();
    binding->Update();
    if (!wasDirty) return;
    LinkProfileSaveMembers(player);
    // The index needs no check here: a non-null binding has already shown the player to be in
    // range.
    if (m_applyProfile[player]) RefreshPlayerProfile(player);
}

void DatabaseService::ForceProfileRefresh(int32_t player) {
    DatabaseEntityBinding* binding = GetProfileBinding(player);
    if (binding == nullptr) return;
    // On a binding that isn't dirty, UpdateProfileBinding would return right after Update and
    // neither link nor refresh.
    binding->SetDirty();
    UpdateProfileBinding(player);
}

void DatabaseService::RefreshPlayerProfile(int32_t player) {
    m_environment->RefreshPlayNextOptions(*this, player);
    m_environment->RefreshProgressStatistics(player);
    const int32_t guitarClass = m_environment->GetPlayerGuitarClass(player);
    m_environment->RefreshSongScores(player);
    m_environment->RefreshPedalList(player, guitarClass);
    m_environment->RefreshAchievements(player);
}
