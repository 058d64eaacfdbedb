// The session's hand-off of profile saves to the profile service: a save
// asked for (or a capture left by the end of a game) starts the autosave
// indicator and a 30-frame countdown, which holds until the UI's menus are up
// and the indicator is on screen; then both players are captured and saved.
// A save still counting down when the program ends is written at shutdown.
#include "Application/Win32/profiles/ProfileSave.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/profiles/SessionProfiles.h"
#include "Application/Win32/session/inputs/PlayerInputs.h"
#include "Application/Win32/session/music/MusicService.h"
#include "game/play/Game.h"
#include "runtime/tun/Entities/Entity.h"
#include "tov/Log/Log.h"

namespace {

constexpr uint32_t kSaveCountdownFrames = 30;
// Second entity: a property the scripts keep per player's profile.
constexpr uint32_t kProfileStateProperty = 0x780AA883;

}  // namespace

bool TQMusicService::IsAnyProfileSaveBusy() const {
    return m_profileSaves->IsAnyProfileSaveBusy();
}

void TQMusicService::RequestProfileSave() {
    TQProfileService_Win32* profiles = TQProfileService_Win32::Find(GetManager());
    if (profiles == nullptr || !IsAnyProfileSaveBusy()) return;
    profiles->BeginAutosave();
    m_saveCountdown = kSaveCountdownFrames;
}

bool TQMusicService::SaveIfCaptured() {
    if (!m_profileSaves->TakeCaptured()) return false;
    RequestProfileSave();
    return true;
}

void TQMusicService::RebindProfileEntities() {
    m_profileSaves->BindBoth();
}

void TQMusicService::ResetPlayerProfile(int32_t player) {
    if (GetMusicManagerEntity() == nullptr) return;
    ITQProfileSaveHost& host = m_profileSaves->GetHost();
    host.ResetPersistentData(player);
    if (tun::Entity* second = GetSecondEntity()) second->ResetProperty(kProfileStateProperty);
    m_profileSaves->ClearSubEntities(player);
    if (TQProfileSave* record = m_profileSaves->Get(player)) {
        m_profileSaves->Capture(player);
        record->WriteProfile(host);
        record->Reset(host);
    }
    if (TQGame* game = GetCurrentGame()) game->OnPlayerProfileReloaded(player);
}

void TQMusicService::UpdateSaveCountdown() {
    TQProfileService_Win32* profiles = TQProfileService_Win32::Find(GetManager());
    const bool allowed = profiles == nullptr || profiles->IsAutosaveAcknowledged();
    if (!m_menuInitialized || !allowed) m_saveCountdown = kSaveCountdownFrames;
    if (--m_saveCountdown > 0) return;
    m_profileSaves->CaptureAndSaveAll();
    TOV_LOG(tov::kLogLvl0, "session: profiles saved");
}

tun::EntityID TQMusicService::GetProfileEntityID(int32_t player) const {
    return m_profileSaves->GetProfileEntityID(player);
}

bool TQMusicService::IsSaveAllowed() const {
    if (m_profileSaves->IsCaptured()) return false;
    const TQProfileService_Win32* profiles = TQProfileService_Win32::Find(GetManager());
    return profiles == nullptr ||
           (profiles->GetSignInState() == kSignInIdle && !profiles->IsAutosaveSaving() &&
            !profiles->IsAutosaveShown());
}

void TQMusicService::OnPlayerSignedOut(int32_t player) {
    m_playerInputs->OnActivePlayerSignOut(player);
}

void TQMusicService::RefreshProfiles() {
    m_playerInputs->RefreshUIProfileInfo();
}

void TQMusicService::SavePendingAtShutdown() {
    // A save the countdown still held, or a capture nobody asked to save,
    // would otherwise be lost with the program.
    if (m_saveCountdown == 0 && !m_profileSaves->IsCaptured()) return;
    m_saveCountdown = 0;
    if (TQProfileService_Win32::Find(GetManager()) == nullptr || !IsAnyProfileSaveBusy()) {
        m_profileSaves->TakeCaptured();
        return;
    }
    m_profileSaves->CaptureAndSaveAll();
    TOV_LOG(tov::kLogLvl0, "session: the pending autosave was written at shutdown");
}
