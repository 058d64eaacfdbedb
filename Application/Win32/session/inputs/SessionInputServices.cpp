// The session's answers to the players' inputs.
#include "Application/Win32/session/inputs/SessionInputServices.h"

#include "Application/Win32/session/audio/ToneSystem.h"
#include "Application/Win32/session/music/MusicService.h"
#include "Application/Win32/session/music/SessionHelpers.h"
#include "audio/input/SoundInputMgr.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/TQToneManager.h"
#include "data/database/DatabaseService.h"
#include "data/json/JSON.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/online/service/OnlineService.h"
#include "game/play/Game.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// Forwards each question of the players' inputs to the owner of the state: the capture manager, a
// detection host, the tone system, the music manager entity, the current game or the database.
// Owners are looked up on each call and not cached, and where one may be absent the call does
// nothing or answers false, 0 or an empty name. Slots and input codes are different numbers:
// device checks take a slot, detection takes a code, and routing has calls for either.
bool TQSessionInputServices::IsInputDevicePresent(int32_t slot) {
    return slot >= 0 && slot < TQPlayerInputs::kSlotCount &&
           SoundInputMgr::GetInstance().IsInputPresent(slot);
}

bool TQSessionInputServices::InputDeviceHasInstrument(int32_t slot) {
    return slot >= 0 && slot < TQPlayerInputs::kSlotCount &&
           SoundInputMgr::GetInstance().HasInstrument(slot);
}

void TQSessionInputServices::StartDetectionHost(int32_t code, int32_t instrumentMode) {
    // A code without a host is skipped silently, so the caller gets no sign that detection did not
    // start.
    if (TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code))
        host->Start(instrumentMode);
}

void TQSessionInputServices::StopDetectionHost(int32_t code) {
    if (TQNoteDetectionHost* host = TQNoteDetectionHost::FromInputID(code)) host->Stop();
}

tun::Entity* TQSessionInputServices::GetMusicManagerEntity() {
    return m_session.GetMusicManagerEntity();
}

tun::Entity* TQSessionInputServices::GetSecondEntity() {
    return m_session.GetSecondEntity();
}

void TQSessionInputServices::SendManagerEvent(const tov::utf8string& owner, const char* event,
                                              tov::DataStream* arguments) {
    tun::Entity* manager = m_session.GetMusicManagerEntity();
    if (manager == nullptr) return;
    // A result of 0 means the event was not sent; that is logged and not reported to the caller.
    // With no manager entity the event is dropped before this point, without a log line.
    if (manager->SendEvent(manager->GetID(), owner, event, arguments, tov::utf8string(), 0.0) ==
        0) {
        TOV_LOG(tov::kLogErr2, "inputs: event %s of %s not sent", event, owner.c_str());
    }
}

bool TQSessionInputServices::HasGame() {
    return TQMusicService::GetCurrentGame() != nullptr;
}

bool TQSessionInputServices::GameIsAskingInGameMenu() {
    TQGame* game = TQMusicService::GetCurrentGame();
    // Without a current game the answer is false, so callers need not ask HasGame first.
    return game != nullptr && game->GameIsAskingInGameMenu();
}

bool TQSessionInputServices::DoGameSupportInGameMenu() {
    TQGame* game = TQMusicService::GetCurrentGame();
    return game != nullptr && game->DoGameSupportInGameMenu();
}

bool TQSessionInputServices::HasAudioFocus() {
    return m_session.HasAudioFocus();
}

bool TQSessionInputServices::IsAutoPlayOn() {
    tov::ServiceManager* services = m_session.GetManager();
    auto* config =
        services != nullptr ? services->GetSystemServiceAs<tov::IConfigManager>() : nullptr;
    // Autoplay reads as off when the service manager or the configuration service is missing.
    return config != nullptr && config->IsTrue("TQ.EnableAutoPlay", false);
}

//===-- Tone system -------------------------------------------------------===//

bool TQSessionInputServices::BindInputRouting(int32_t code) {
    TQPlayerInputRecords* inputs = TQToneSystem::FindInputs();
    // False covers two cases, no input records at all and a record that did not restart, and the
    // caller cannot tell them apart.
    return inputs != nullptr && inputs->TQRestartPlayerInput(code);
}

void TQSessionInputServices::StopInputRouting(int32_t code) {
    if (TQPlayerInputRecords* inputs = TQToneSystem::FindInputs())
        inputs->TQUnbindPlayerInput(code);
}

void TQSessionInputServices::UnbindSlotRouting(int32_t slot) {
    if (TQPlayerInputRecords* inputs = TQToneSystem::FindInputs()) inputs->TQUnbindCableSlot(slot);
}

// Player 0 maps to input code 0 and any other player to code 2, so player 1 restarts code 2. The
// restart's result is dropped on purpose: unlike BindInputRouting, this call reports nothing.
void TQSessionInputServices::RebindPlayerRouting(int32_t player) {
    if (TQPlayerInputRecords* inputs = TQToneSystem::FindInputs())
        (void)inputs->TQRestartPlayerInput(player == 0 ? 0 : 2);
}

void TQSessionInputServices::DeactivatePlayerTone(int32_t player) {
    if (TQToneManager* manager = TQToneSystem::FindManager()) manager->DeactivateTones(player);
}

int32_t TQSessionInputServices::GetToneMultiplayerFlag() {
    // The multiplayer mode as a number: 1 while it is on, 0 when it is off or there is no tone
    // manager.
    return IsToneTwoPlayer() ? 1 : 0;
}

void TQSessionInputServices::ReleaseTwoPlayerNodes() {
    if (TQToneManager* manager = TQToneSystem::FindManager()) manager->EndMultiplayerMode();
}

void TQSessionInputServices::ClearToneMultiplayer() {
    if (TQToneManager* manager = TQToneSystem::FindManager()) manager->EndMultiplayerMode();
}

bool TQSessionInputServices::IsToneTwoPlayer() {
    TQToneManager* manager = TQToneSystem::FindManager();
    return manager != nullptr && manager->IsMultiplayerMode();
}

//===-- Content database --------------------------------------------------===//

void TQSessionInputServices::PostDatabaseMessage(const char* channel, const char* message,
                                                 JSONValue* payload) {
    if (DatabaseService* database = TQSessionDatabase())
        database->SendMessage(channel, tov::utf8string(message), payload);
}

void TQSessionInputServices::RunDatabaseCommand(const char*, const char* command) {
    DatabaseService* database = TQSessionDatabase();
    // A null command is dropped here, before it could reach the string member or the log line. The
    // first parameter is unnamed and has no effect on what is posted.
    if (database == nullptr || command == nullptr) return;
    JSONObjectPtr posted(new JSONObject());
    posted->SetStringMember(JSONKey::Intern("Command"), command);
    if (!database->PostCommand(posted))
        TOV_LOG(tov::kLogErr2, "inputs: command %s not posted", command);
}

void TQSessionInputServices::ClearMenuContextOnSongSuccess() {
    DatabaseService* database = TQSessionDatabase();
    if (database == nullptr) return;
    // An empty menu context is installed only when there is none, so an existing one keeps its
    // contents.
    if (database->GetMenuContext() == nullptr) {
        JSONObjectPtr context(new JSONObject());
        database->SetMenuContext(context, false);
    }
    // The path is overwritten with a JSON null and not removed, so a reader finds a null there.
    // This step does not depend on the context above and is skipped when there is no transient
    // root.
    if (JSONObjectPtr root = database->GetTransientRoot())
        root->SetPath("UI.Temp.MenuContextOnSongSuccess", JSONValuePtr(new JSONNull()));
}

tov::utf8string TQSessionInputServices::GetProfileName(int32_t player) {
    TQOnlineService* online = TQOnlineService::GetOnlineService();
    // The sign is checked before the cast, because -1 would become 4294967295 as an unsigned
    // player number.
    return online != nullptr && player >= 0 ? online->GetGamertag(static_cast<uint32_t>(player))
                                            : tov::utf8string();
}
