// What the players' inputs ask of their neighbours, answered by the session:
// its own part (the scripts' entities, their events, the current game, the
// focus and the autoplay setting) and the sound-input manager's capture
// slots, and the note-detection hosts found by input code (none before the
// hosts exist). The tone manager, the profile service, the content
// database's messages and the Flash UI are not part of this build: their
// calls change nothing and their queries answer none.
//
// Main thread only.
#pragma once

#include "Application/Win32/session/PlayerInputs.h"

class TQMusicService;

class TQSessionInputServices : public ITQPlayerInputServices {
public:
    // The session must outlive this object.
    explicit TQSessionInputServices(TQMusicService& session) : m_session(session) {}

    // The sound-input manager's answers: a capture whose device is still
    // there, and every cable reports an instrument (a capture stream cannot
    // tell whether a guitar is plugged into it).
    bool IsInputDevicePresent(int32_t slot) override;
    bool InputDeviceHasInstrument(int32_t slot) override;

    void StartDetectionHost(int32_t code, int32_t instrumentMode) override;
    void StopDetectionHost(int32_t code) override;
    int32_t GetPlayerInstrumentMode(int32_t) override { return 1; }
    void ClearCalibratingFlags() override {}

    bool BindInputRouting(int32_t) override { return false; }
    void StopInputRouting(int32_t) override {}
    void UnbindSlotRouting(int32_t) override {}
    void RebindPlayerRouting(int32_t) override {}
    void DeactivatePlayerTone(int32_t) override {}
    int32_t GetToneMultiplayerFlag() override { return 0; }
    void ReleaseTwoPlayerNodes() override {}
    void ClearToneMultiplayer() override {}
    bool IsToneTwoPlayer() override { return false; }

    tun::Entity* GetMusicManagerEntity() override;
    tun::Entity* GetSecondEntity() override;
    void SendManagerEvent(const tov::utf8string& owner, const char* event,
                          tov::DataStream* arguments) override;
    bool HasGame() override;
    bool GameIsAskingInGameMenu() override;
    bool DoGameSupportInGameMenu() override;
    bool HasAudioFocus() override;
    bool IsAutoPlayOn() override;

    bool HasProfileService() override { return false; }
    bool IsProfilePauseRequested() override { return false; }
    bool IsSignInBlocked() override { return false; }
    int32_t GetControllerPlayer(const TQController*) override { return 0; }
    tov::utf8string GetProfileName(int32_t) override { return tov::utf8string(); }

    void PostDatabaseMessage(const char*, const char*, JSONValue*) override {}
    void RunDatabaseCommand(const char*, const char*) override {}
    void ClearMenuContextOnSongSuccess() override {}

    bool SendMovieKeyEvent(tun::EntityID, int32_t, int32_t) override { return false; }

private:
    TQMusicService& m_session;
};
