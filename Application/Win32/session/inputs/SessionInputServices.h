// What the players' inputs ask of their neighbours, answered by the session:
// its own part (the scripts' entities, their events, the current game, the
// focus and the autoplay setting), the sound-input manager's capture slots,
// the note-detection hosts found by input code (none before the hosts
// exist), the tone system (the players' tones, their multiplayer mode and
// the input records that route each input to its cable) and the content
// database (messages, named commands, the menu context). The profile
// service's pause and sign-in answers and the Flash UI's movies are not
// asked: their calls change nothing and their queries answer none.
//
// Main thread only.
#pragma once

#include "Application/Win32/session/inputs/PlayerInputs.h"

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

    // An input's routing is its record of the tone system's input records:
    // binding starts a started input on its code's cable (false when no
    // tone started it), unbinding stops it there and keeps the record.
    bool BindInputRouting(int32_t code) override;
    void StopInputRouting(int32_t code) override;
    void UnbindSlotRouting(int32_t slot) override;
    void RebindPlayerRouting(int32_t player) override;
    void DeactivatePlayerTone(int32_t player) override;
    int32_t GetToneMultiplayerFlag() override;
    // Both end the tone manager's multiplayer mode.
    void ReleaseTwoPlayerNodes() override;
    void ClearToneMultiplayer() override;
    bool IsToneTwoPlayer() override;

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
    // The player's gamer tag as the online service knows it; empty when the
    // player is not signed in.
    tov::utf8string GetProfileName(int32_t player) override;

    void PostDatabaseMessage(const char* channel, const char* message,
                             JSONValue* payload) override;
    // Posts {"Command": command} to the database's command queue, which
    // dispatches it next frame (the channel is always "Command").
    void RunDatabaseCommand(const char* channel, const char* command) override;
    void ClearMenuContextOnSongSuccess() override;

    bool SendMovieKeyEvent(tun::EntityID, int32_t, int32_t) override { return false; }

private:
    TQMusicService& m_session;
};
