// The players' instrument inputs: the table that maps the four capture slots
// of the sound-input manager to player input codes (which select a player's
// note-detection host and matcher), the reaction to cables that come and go,
// the automatic pause and resume requests sent to the scripts, the pads' way
// into the menus, the sign-out of the active player and the start and reset
// of the guitar input selection.
//
// Input codes: 0 and 2 the first and second slot holding an instrument, 1 and
// 3 the first and second slot holding a device without one, 5 nothing usable.
//
// The music service holds one TQPlayerInputs and installs it as the current
// one, and its note-detection environment answers each host's input id from
// GetInputCode, so TQNoteDetectionHost::FromInputID and
// TQGetNoteMatcherForInput find a player's host by code; the TQ... free functions below reach it
// that way and answer as if no input existed without one. Main thread only (the device-change
// callbacks come from the rescan that the session runs in its own frame).
#pragma once

#include <cstdint>

#include "runtime/tun/Ids.h"
#include "tov/Object/SmartPointer.h"
#include "tov/Strings/utf8string.h"

namespace tun {
class Entity;
}
namespace tov {
class DataStream;
class IBase;
}  // namespace tov
class JSONValue;
// A pad of the UI's input router; only the profile service knows its player.
class TQController;

// The guitar input selection's state as the session holds it; the selection's
// own steps run each frame while it is active.
struct TQInputSelection {
    int32_t state = 0;                   // 0: not running
    bool active = false;                 // set by StartInputSelection
    tov::SmartPointer<tov::IBase> held;  // the selection's object, released on reset
};

// What the inputs need of the sound-input manager, note detection, the tone
// manager, the session, the profile service, the content database and the
// Flash UI service.
class ITQPlayerInputServices {
public:
    virtual ~ITQPlayerInputServices() = default;

    // ---- Sound-input manager, capture slots 0 to 3.
    // A device is in the slot and does not report itself absent.
    virtual bool IsInputDevicePresent(int32_t slot) = 0;
    virtual bool InputDeviceHasInstrument(int32_t slot) = 0;

    // ---- Note detection, hosts found by input code.
    virtual void StartDetectionHost(int32_t code, int32_t instrumentMode) = 0;
    virtual void StopDetectionHost(int32_t code) = 0;
    // 1 guitar or 2 bass, from the player's guitar and options.
    virtual int32_t GetPlayerInstrumentMode(int32_t player) = 0;
    // Clears the calibrating flag of the detectors of hosts 0 to 3.
    virtual void ClearCalibratingFlags() = 0;

    // ---- Tone manager: the audio routing of inputs and the players' tones.
    virtual bool BindInputRouting(int32_t code) = 0;
    virtual void StopInputRouting(int32_t code) = 0;
    virtual void UnbindSlotRouting(int32_t slot) = 0;
    virtual void RebindPlayerRouting(int32_t player) = 0;
    virtual void DeactivatePlayerTone(int32_t player) = 0;
    virtual int32_t GetToneMultiplayerFlag() = 0;
    virtual void ReleaseTwoPlayerNodes() = 0;
    // Clears the multiplayer flag and the two-player value beside it.
    virtual void ClearToneMultiplayer() = 0;
    virtual bool IsToneTwoPlayer() = 0;

    // ---- Session.
    // The music-manager entity and the second entity of the scripts; null
    // while they do not exist.
    virtual tun::Entity* GetMusicManagerEntity() = 0;
    virtual tun::Entity* GetSecondEntity() = 0;
    // Sends the event to the music-manager entity under the behaviour owner;
    // the stream may be null.
    virtual void SendManagerEvent(const tov::utf8string& owner, const char* event,
                                  tov::DataStream* arguments) = 0;
    virtual bool HasGame() = 0;
    virtual bool GameIsAskingInGameMenu() = 0;
    virtual bool DoGameSupportInGameMenu() = 0;
    virtual bool HasAudioFocus() = 0;
    // The setting "TQ.EnableAutoPlay" or the program's autoplay switch.
    virtual bool IsAutoPlayOn() = 0;

    // ---- Profile service.
    virtual bool HasProfileService() = 0;
    virtual bool IsProfilePauseRequested() = 0;
    virtual bool IsSignInBlocked() = 0;
    // 1 or 2 for the pads of players 1 and 2, 0 for any other.
    virtual int32_t GetControllerPlayer(const TQController* controller) = 0;
    // Empty when the player has no profile name.
    virtual tov::utf8string GetProfileName(int32_t player) = 0;

    // ---- Content database.
    virtual void PostDatabaseMessage(const char* channel, const char* message,
                                     JSONValue* payload) = 0;
    virtual void RunDatabaseCommand(const char* channel, const char* command) = 0;
    // Makes the transient menu context when missing and sets its member
    // "UI.Temp.MenuContextOnSongSuccess" to null.
    virtual void ClearMenuContextOnSongSuccess() = 0;

    // ---- Flash UI service.
    // Sends a key event (5 down, 6 up) to the entity's movie; false when the
    // entity has none.
    virtual bool SendMovieKeyEvent(tun::EntityID entity, int32_t eventType, int32_t keyCode) = 0;
};

class TQPlayerInputs {
public:
    static constexpr int32_t kSlotCount = 4;
    static constexpr int32_t kNoInput = 5;

    // The services must outlive the inputs.
    explicit TQPlayerInputs(ITQPlayerInputServices& services);
    ~TQPlayerInputs();
    TQPlayerInputs(const TQPlayerInputs&) = delete;
    TQPlayerInputs& operator=(const TQPlayerInputs&) = delete;

    // The inputs the free functions reach; null for none.
    static void SetCurrent(TQPlayerInputs* inputs);
    static TQPlayerInputs* GetCurrent();

    // ---- The input-code table.
    void RefreshSlots();
    int32_t CountConnectedInputs();
    // The first slot holding the code; -1 for code 5 or when none does.
    int32_t FindSlotByCode(int32_t code) const;
    // 5 for a slot outside 0 to 3.
    int32_t GetInputCode(int32_t slot) const;
    void SetInputCode(int32_t slot, int32_t code);
    // On: two instruments keep their codes instead of both reading 5.
    void SetInputOverride(bool on) { m_override = on; }

    // ---- Devices that come and go (the rescan's callbacks).
    void OnInputOn(int32_t slot);
    void OnInputOff(int32_t slot);

    // Sends the scripts the pause and resume requests that their reason set
    // lacks; each frame while the game runs.
    void UpdatePauseRequests();

    // ---- Pads and menus.
    void SetExtendedPadManagement(bool on) { m_extendedPads = on; }
    bool HasExtendedPadManagement() const { return m_extendedPads; }
    // True when forwarded to the content database.
    bool OnPadButton(int32_t controller, int32_t keyCode, bool up);
    bool IsControllerAllowed(const TQController* controller);
    // `up`: 0 key down, 1 key up; anything else sends nothing.
    void SendKeyToMovie(tun::EntityID entity, int32_t keyCode, int32_t up);

    // ---- Players.
    void OnActivePlayerSignOut(int32_t player);
    void StartInputSelection(TQInputSelection& selection);
    void ResetInputSelection(TQInputSelection& selection);
    void RefreshUIProfileInfo();
    tov::utf8string GetPlayerLabel(int32_t index);
    // The session's guitar input selection (a sign-out resets it).
    TQInputSelection& GetInputSelection() { return m_selection; }

private:
    // The reason bits of the scripts' pause set (0 without the entity).
    uint32_t ReadPauseReasons();
    bool IsTwoPlayerGame();
    void SendPauseEvent(const char* event, uint32_t reason);
    void RestartHost(int32_t code, int32_t player);

    ITQPlayerInputServices& m_services;
    int32_t m_codes[kSlotCount] = {kNoInput, kNoInput, kNoInput, kNoInput};
    bool m_override = false;
    bool m_extendedPads = false;
    TQInputSelection m_selection;
};

// ---- The current session's inputs (no session: codes 5, slot -1, nothing
// connected, nothing allowed).
void TQRefreshPlayerInputSlots();
int32_t TQCountConnectedInputs();
int32_t TQFindInputSlotByCode(int32_t code);
int32_t TQGetInputCode(int32_t slot);
void TQSetInputCode(int32_t slot, int32_t code);
void TQSetInputOverride(bool on);
bool TQOnPadButton(int32_t controller, int32_t keyCode, bool up);
bool TQIsControllerAllowed(const TQController* controller);
void TQSendKeyToMovie(tun::EntityID entity, int32_t keyCode, int32_t up);
