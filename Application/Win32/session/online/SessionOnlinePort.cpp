// The session's port of the online service.
#include "Application/Win32/session/online/SessionOnlinePort.h"

#include <utility>

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/profiles/ProfileService.h"
#include "Application/Win32/session/music/MusicService.h"
#include "data/saves/LocalProfileList.h"
#include "game/presentation/localization/Localization.h"
#include "tov/Services/ServiceManager.h"

namespace {

// The manager is asked on every call and nothing is cached, so the answer follows the owner's
// current state. An owner that is null or has no manager yet gives null, which each caller has to
// handle.
TQProfileService_Win32* Profiles(const tov::ISystemService* owner) {
    return owner != nullptr && owner->GetManager() != nullptr
               ? TQProfileService_Win32::Find(owner->GetManager())
               : nullptr;
}

// A shown dialog as the dialog table's handle records the UI's answers.
class SessionDialog final : public ITQOnlineDialog {
public:
    // The handle must not be null, because the three answers below dereference it unchecked.
    // ShowDialog keeps this rule by creating the wrapper only after its own null test.
    explicit SessionDialog(TQDialogHandlePtr handle) : m_handle(std::move(handle)) {}
    bool IsConfirmed() const override { return m_handle->IsOK(); }
    bool IsCancelled() const override { return m_handle->IsCancel(); }
    tov::utf8string GetResultText() const override { return m_handle->GetText(); }

private:
    TQDialogHandlePtr m_handle;
};

}  // namespace

bool TQSessionOnlinePort::HasProfileService() {
    return Profiles(m_owner) != nullptr;
}

int32_t TQSessionOnlinePort::GetPlayerProfileID(uint32_t player) {
    TQProfileService_Win32* profiles = Profiles(m_owner);
    // Only players 0 and 1 are accepted. Testing the unsigned value before the cast keeps a huge
    // number from turning into a negative index.
    if (profiles == nullptr || player > 1) return -1;
    const auto index = static_cast<int32_t>(player);
    return profiles->IsProfileSelected(index) ? profiles->GetUserIndex(index) : -1;
}

tov::utf8string TQSessionOnlinePort::FindProfileName(int32_t profileId) {
    TQProfileService_Win32* profiles = Profiles(m_owner);
    TQLocalProfileList* list = profiles != nullptr ? profiles->GetLocalProfiles() : nullptr;
    // Negative ids stop here, so the -1 that GetPlayerProfileID gives for an unselected player
    // finds no name, whatever the list holds.
    if (list == nullptr || profileId < 0) return {};
    for (const TQLocalProfile& entry : list->GetEntries()) {
        if (entry.userIndex == profileId) return entry.playerName;
    }
    return {};
}

bool TQSessionOnlinePort::HasMusicService() {
    return TQMusicService::GetSession() != nullptr;
}

ITQOnlineDialog* TQSessionOnlinePort::ShowDialog(const char* id) {
    TQDialogHandlePtr handle = TQShowDialog(id);
    // The port keeps no pointer to the wrapper, so whoever receives it has to release it. Null
    // means that no dialog was shown.
    return handle != nullptr ? new SessionDialog(std::move(handle)) : nullptr;
}

void TQSessionOnlinePort::HideDialog(const char* id) {
    TQHideDialog(id);
}

tov::utf8string TQSessionOnlinePort::GetLanguageText() {
    TQMusicService* session = TQMusicService::GetSession();
    // The text is empty while there is no session or the session has no localisation yet.
    TQLocalization* localization = session != nullptr ? session->GetLocalization() : nullptr;
    return localization != nullptr ? localization->GetLanguageText() : tov::utf8string();
}
