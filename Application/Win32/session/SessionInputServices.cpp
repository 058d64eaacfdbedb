// The session's answers to the players' inputs.
#include "Application/Win32/session/SessionInputServices.h"

#include "Application/Win32/session/MusicService.h"
#include "audio/input/SoundInputMgr.h"
#include "game/notedetect/NoteDetectionHost.h"
#include "game/play/Game.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Config/IConfigManager.h"
#include "tov/Log/Log.h"
#include "tov/Services/ServiceManager.h"

// The range check comes first, so the sound-input manager is asked only about slots from 0 to
// kSlotCount - 1; any other slot counts as absent.
bool TQSessionInputServices::IsInputDevicePresent(int32_t slot) {
    return slot >= 0 && slot < TQPlayerInputs::kSlotCount &&
           SoundInputMgr::GetInstance().IsInputPresent(slot);
}

bool TQSessionInputServices::InputDeviceHasInstrument(int32_t slot) {
    return slot >= 0 && slot < TQPlayerInputs::kSlotCount &&
           SoundInputMgr::GetInstance().HasInstrument(slot);
}

// The host is looked up by code at each call and not kept. A code without a host starts nothing,
// and the caller is not told.
void TQSessionInputServices::StartDetectionHost(int32_t code, int32_t instrumentMode) {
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

// The music manager entity is the sender, and `owner` and `event` go to its SendEvent. Without
// that entity the event is dropped silently.
void TQSessionInputServices::SendManagerEvent(const tov::utf8string& owner, const char* event,
                                              tov::DataStream* arguments) {
    tun::Entity* manager = m_session.GetMusicManagerEntity();
    if (manager == nullptr) return;
    // A result of 0 means the event was not sent. That is only logged, since the method returns
    // nothing to its caller.
    if (manager->SendEvent(manager->GetID(), owner, event, arguments, tov::utf8string(), 0.0) ==
        0) {
        TOV_LOG(tov::kLogErr2, "inputs: event %s of %s not sent", event, owner.c_str());
    }
}

bool TQSessionInputServices::HasGame() {
    // The current game comes from a static call of the music service, not from m_session. It is
    // fetched anew for each query, so no game pointer is held here after a game ends.
    return TQMusicService::GetCurrentGame() != nullptr;
}

bool TQSessionInputServices::GameIsAskingInGameMenu() {
    TQGame* game = TQMusicService::GetCurrentGame();
    // Without a current game the answer is false, the same as from a game that is not asking.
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
    // The setting is read at each call, so nothing is cached here. A missing service manager or
    // config service means autoplay is off.
    return config != nullptr && config->IsTrue("TQ.EnableAutoPlay", false);
}
