// The program's side of the online service's port: the database part from
// the online library, the profiles from the profile service, the dialogs
// from the dialog table, the language from the music service's
// localisation. Main thread only.
#pragma once

#include "game/online/service/OnlineService.h"

class TQSessionOnlinePort final : public TQOnlineDatabasePort {
public:
    explicit TQSessionOnlinePort(const tov::ISystemService* owner)
        : TQOnlineDatabasePort(owner), m_owner(owner) {}

    bool HasProfileService() override;
    // The key of the player's files while a local profile is selected for
    // the player; -1 otherwise.
    int32_t GetPlayerProfileID(uint32_t player) override;
    tov::utf8string FindProfileName(int32_t profileId) override;
    bool HasMusicService() override;
    ITQOnlineDialog* ShowDialog(const char* id) override;
    void HideDialog(const char* id) override;
    tov::utf8string GetLanguageText() override;

private:
    const tov::ISystemService* m_owner;
};
