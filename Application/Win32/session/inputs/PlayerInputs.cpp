// Player input codes, automatic pause requests, pads and sign-out.
#include "Application/Win32/session/inputs/PlayerInputs.h"

#include "Application/Win32/session/entities/EntityServices.h"
#include "data/json/JSON.h"
#include "runtime/tun/Entities/Entity.h"
#include "runtime/tun/Properties/PropertyTypes.h"
#include "tov/Streams/DataStream.h"

// Named, not anonymous: unity batches join this folder's files.
namespace fv_player_inputs {

// Not owned: SetCurrent only stores the pointer. The free functions at the end of the file test it
// for null before use.
TQPlayerInputs* s_currentInputs = nullptr;

// The scripts' set of active pause reasons, on the second entity.
constexpr tun::PropertyID kPauseReasonsProperty = 0x1E47D483;
constexpr tun::PropertyID kTwoPlayerGameProperty = 0x237130B1;
// The second entity's menus by name.
constexpr tun::PropertyID kMenuTableProperty = 0x1E3B2F43;

const char* const kManagerOwner = "TQMusicManager";

// Reason bits; a pause request carries its bit and bit 1.
constexpr uint32_t kReasonInputMissing = 0x2;
// One bit for two causes, a profile pause request and lost audio focus, so it is resumed only when
// both are gone.
constexpr uint32_t kReasonSignInOrFocus = 0x4;
// Raised with two or more instruments outside a two-player game; the request then carries 0x8 |
// 0x1 = 0x9.
constexpr uint32_t kReasonTwoInstrumentsSolo = 0x8;
// Raised with three or four instruments in a two-player game.
constexpr uint32_t kReasonTooManyInstrumentsDuet = 0x10;
// Raised with exactly one instrument in a two-player game; none at all is left to
// kReasonInputMissing.
constexpr uint32_t kReasonOneInstrumentDuet = 0x20;
constexpr uint32_t kPauseBit = 0x1;

// Key event types of a movie.
constexpr int32_t kMovieKeyDown = 5;
constexpr int32_t kMovieKeyUp = 6;

}  // namespace fv_player_inputs

using namespace fv_player_inputs;

TQPlayerInputs::TQPlayerInputs(ITQPlayerInputServices& services) : m_services(services) {}

TQPlayerInputs::~TQPlayerInputs() {
    // An object that SetCurrent has already replaced must not clear its successor.
    if (s_currentInputs == this) s_currentInputs = nullptr;
}

void TQPlayerInputs::SetCurrent(TQPlayerInputs* inputs) {
    s_currentInputs = inputs;
}

TQPlayerInputs* TQPlayerInputs::GetCurrent() {
    return s_currentInputs;
}

//===-- The input-code table ------------------------------------------------===//

int32_t TQPlayerInputs::CountConnectedInputs() {
    int32_t count = 0;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        // Devices without an instrument do not count: two instruments and one plain device give 2.
        if (m_services.IsInputDevicePresent(slot) && m_services.InputDeviceHasInstrument(slot))
            ++count;
    }
    return count;
}

// Walks the slots upwards and writes through a reference, so FindSlotByCode already sees the codes
// given earlier in the same pass. Example with the override on and every code at 5: instruments in
// slots 0 and 2, a plain device in slot 1 and nothing in slot 3 give 0, 1, 2, 5.
void TQPlayerInputs::RefreshSlots() {
    // Exactly two instruments without the override both read 5. Changing the override does not
    // touch the table, so its effect shows only after the next refresh.
    const bool allowInstruments = m_override || CountConnectedInputs() != 2;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        int32_t& code = m_codes[slot];
        if (!m_services.IsInputDevicePresent(slot)) {
            code = kNoInput;
        } else if (m_services.InputDeviceHasInstrument(slot)) {
            // Codes go first come, first served in slot order; a slot keeps
            // its code while its state does not change.
            if (!allowInstruments)
                code = kNoInput;
            else if (code != 0 && code != 2)
                code = FindSlotByCode(0) < 0 ? 0 : 2;
        } else if (code != 1 && code != 3) {
            // Also reached when a slot changes from an instrument to a plain device: its old 0 or
            // 2 is replaced here, which frees that code for another slot.
            code = FindSlotByCode(1) < 0 ? 1 : 3;
        }
    }
}

int32_t TQPlayerInputs::FindSlotByCode(int32_t code) const {
    // Several slots can hold 5 at once, so it identifies none; without this test an unusable slot
    // would be returned as a match.
    if (code == kNoInput) return -1;
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (m_codes[slot] == code) return slot;
    }
    return -1;
}

int32_t TQPlayerInputs::GetInputCode(int32_t slot) const {
    return slot >= 0 && slot < kSlotCount ? m_codes[slot] : kNoInput;
}

void TQPlayerInputs::SetInputCode(int32_t slot, int32_t code) {
    // The code itself is not checked. A later refresh keeps it if it fits the device: an
    // instrument slot set to 0 or 2 stays so while instruments are allowed, which lets a swapped
    // pair survive.
    if (slot >= 0 && slot < kSlotCount) m_codes[slot] = code;
}

//===-- Devices that come and go ---------------------------------------------===//

void TQPlayerInputs::OnInputOn(int32_t slot) {
    // Must come first: a slot that was empty still reads 5 until the refresh gives it a code.
    RefreshSlots();
    const int32_t code = GetInputCode(slot);
    // The host starts only on an input whose routing was bound. A slot that reads 5, such as
    // either of two instruments without the override, starts nothing.
    if (code != kNoInput && m_services.BindInputRouting(code))
        m_services.StartDetectionHost(code, m_services.GetPlayerInstrumentMode(0));
}

void TQPlayerInputs::OnInputOff(int32_t slot) {
    RefreshSlots();
    const int32_t code = GetInputCode(slot);
    if (code != kNoInput) m_services.StopInputRouting(code);
    // Works by slot number, so it does not depend on the code the refresh has just left in the
    // table.
    m_services.UnbindSlotRouting(slot);
    m_services.StopDetectionHost(code);
}

//===-- Automatic pause -------------------------------------------------------===//

uint32_t TQPlayerInputs::ReadPauseReasons() {
    tun::Entity* second = m_services.GetSecondEntity();
    int32_t reasons = 0;
    // GetPropertyValue returns 0 on success. A failed read counts as no active reason, so resume
    // requests stop and pause requests may be sent again.
    if (second == nullptr ||
        second->GetPropertyValue(kPauseReasonsProperty, &reasons, tun::SInt32Type::kDataType) != 0)
        return 0;
    return static_cast<uint32_t>(reasons);
}

bool TQPlayerInputs::IsTwoPlayerGame() {
    tun::Entity* second = m_services.GetSecondEntity();
    bool twoPlayer = false;
    // A missing entity or a failed read counts as a game for one player.
    return second != nullptr &&
           second->GetPropertyValue(kTwoPlayerGameProperty, &twoPlayer,
                                    tun::BooleanType::kDataType) == 0 &&
           twoPlayer;
}

void TQPlayerInputs::SendPauseEvent(const char* event, uint32_t reason) {
    // A request dropped here is not lost for good: the scripts' reason set stays unchanged, so the
    // next UpdatePauseRequests finds the same difference and tries again.
    if (m_services.GetMusicManagerEntity() == nullptr) return;
    tov::DataStreamPtr stream(new tov::DataStream(16));
    stream->WriteUInt32(reason);
    m_services.SendManagerEvent(kManagerOwner, event, stream);
}

void TQPlayerInputs::RestartHost(int32_t code, int32_t player) {
    // The routing is rebound before detection starts on the code, the same order as in OnInputOn.
    m_services.RebindPlayerRouting(player);
    m_services.StartDetectionHost(code, m_services.GetPlayerInstrumentMode(player));
}

// Keeps no record of what was sent. It compares the present conditions with the scripts' own
// reason set and sends only the differences, so a request repeats on each call until the scripts
// have changed that set.
void TQPlayerInputs::UpdatePauseRequests() {
    // Read once for the whole call: an event sent below does not change what `active` answers
    // further down.
    const uint32_t reasons = ReadPauseReasons();
    const auto active = [reasons](uint32_t bit) { return (reasons & bit) != 0; };
    if (m_services.HasGame()) {
        const int32_t instruments = CountConnectedInputs();
        // Resuming needs either an instrument or a game that is not asking for its menu; pausing
        // needs the opposite of both.
        if (!m_services.GameIsAskingInGameMenu() || instruments >= 1) {
            if (active(kReasonInputMissing)) {
                SendPauseEvent("ResumeGame", kReasonInputMissing);
                // The code table is brought up to date before the host restarts, since the cable
                // may have moved to another slot during the pause.
                RefreshSlots();
                RestartHost(0, 0);
            }
        } else if (!active(kReasonInputMissing)) {
            // Sends 0x2 | 0x1 = 0x3; the matching resume carries 0x2 alone.
            SendPauseEvent("PauseGame", kReasonInputMissing | kPauseBit);
        }

        if (m_services.DoGameSupportInGameMenu()) {
            if (IsTwoPlayerGame()) {
                if (instruments == 1) {
                    if (!active(kReasonOneInstrumentDuet))
                        SendPauseEvent("PauseGame", kReasonOneInstrumentDuet | kPauseBit);
                } else if (instruments == 0 || instruments == 2) {
                    // No instrument also ends these two reasons, because that case has its own bit
                    // above. One reason is resumed per call, the 0x10 one first: with 0x30 active,
                    // 0x10 goes now and 0x20 on a later call, once the scripts have dropped 0x10.
                    if (active(kReasonTooManyInstrumentsDuet) || active(kReasonOneInstrumentDuet)) {
                        SendPauseEvent("ResumeGame", active(kReasonTooManyInstrumentsDuet)
                                                         ? kReasonTooManyInstrumentsDuet
                                                         : kReasonOneInstrumentDuet);
                        RefreshSlots();
                        RestartHost(0, 0);
                        // Player indexes count from 0 while the second instrument has code 2,
                        // hence the pair (2, 1).
                        RestartHost(2, 1);
                    }
                } else if (!active(kReasonTooManyInstrumentsDuet)) {
                    SendPauseEvent("PauseGame", kReasonTooManyInstrumentsDuet | kPauseBit);
                }
            } else if (instruments < 2) {
                if (active(kReasonTwoInstrumentsSolo))
                    SendPauseEvent("ResumeGame", kReasonTwoInstrumentsSolo);
            } else if (!active(kReasonTwoInstrumentsSolo)) {
                SendPauseEvent("PauseGame", kReasonTwoInstrumentsSolo | kPauseBit);
            }
        }
    }

    // Outside the HasGame block, so sign-in and focus requests are sent without a running game
    // too.
    if (m_services.HasProfileService()) {
        if (m_services.IsProfilePauseRequested() || !m_services.HasAudioFocus()) {
            if (!active(kReasonSignInOrFocus))
                SendPauseEvent("PauseGame", kReasonSignInOrFocus | kPauseBit);
        } else if (active(kReasonSignInOrFocus)) {
            SendPauseEvent("ResumeGame", kReasonSignInOrFocus);
        }
    }
}

//===-- Pads and menus ------------------------------------------------------===//

bool TQPlayerInputs::OnPadButton(int32_t controller, int32_t keyCode, bool up) {
    // False tells the caller that the button was not forwarded.
    if (!m_extendedPads) return false;
    JSONObjectPtr payload(new JSONObject());
    payload->SetNumberMember(JSONKey::Intern("Controller"), controller);
    payload->SetNumberMember(JSONKey::Intern("KeyCode"), keyCode);
    m_services.PostDatabaseMessage("Input", up ? "OnPadButtonUp" : "OnPadButtonDown", payload);
    return true;
}

bool TQPlayerInputs::IsControllerAllowed(const TQController* controller) {
    if (controller == nullptr) return true;
    // These refusals come before the extended-pad test, so they hold for every pad that is not
    // null, even under extended management.
    if (!m_services.HasProfileService() || m_services.IsProfilePauseRequested() ||
        m_services.IsSignInBlocked())
        return false;
    if (m_extendedPads) return true;
    const int32_t player = m_services.GetControllerPlayer(controller);
    // GetControllerPlayer answers 0 for an unknown pad, which is refused here; player 2's pad
    // passes only while the tones are set for two players.
    return player == 1 || (player == 2 && m_services.IsToneTwoPlayer());
}

void TQPlayerInputs::SendKeyToMovie(tun::EntityID entity, int32_t keyCode, int32_t up) {
    if (up != 0 && up != 1) return;
    m_services.SendMovieKeyEvent(entity, up == 0 ? kMovieKeyDown : kMovieKeyUp, keyCode);
}

//===-- Players ---------------------------------------------------------------===//

void TQPlayerInputs::OnActivePlayerSignOut(int32_t player) {
    tun::Entity* manager = m_services.GetMusicManagerEntity();
    tun::Entity* second = m_services.GetSecondEntity();
    // The menu is hidden only when the second entity's table has an entry "Rewards"; the event
    // goes out under the manager's model name, or an empty owner when there is no model.
    if (manager != nullptr && second != nullptr &&
        TQGetEntityRefPropertyAt(second, kMenuTableProperty, "Rewards") != nullptr) {
        tov::DataStreamPtr menu(new tov::DataStream(32));
        menu->WriteString("Rewards");
        menu->WriteUInt8(1);
        const tun::FlatModel* model = manager->GetModel();
        m_services.SendManagerEvent(model != nullptr ? model->GetName() : tov::utf8string(),
                                    "HideMenu", menu);
    }
    if (manager != nullptr) {
        tov::DataStreamPtr empty(new tov::DataStream(16));
        m_services.SendManagerEvent(kManagerOwner, "ResetInGameMenu", empty);
        tov::DataStreamPtr exit(new tov::DataStream(16));
        // The order of the writes is the event's argument layout: the 64-bit entity ID first, then
        // one byte.
        exit->WriteUInt64(manager->GetID());
        exit->WriteUInt8(1);
        m_services.SendManagerEvent(kManagerOwner, "ExitGame", exit);
    }
    // From here the steps do not need the manager: the menu context is cleared and the main menu
    // requested even when no entity exists.
    m_services.ClearMenuContextOnSongSuccess();
    m_services.RunDatabaseCommand("Command", "ReloadOffbaseMenu");
    m_services.RunDatabaseCommand("Command", "ExitToMainMenu");
    if (manager != nullptr)
        m_services.SendManagerEvent(kManagerOwner, "RequestReplayExit", nullptr);
    ResetInputSelection(m_selection);
}

void TQPlayerInputs::StartInputSelection(TQInputSelection& selection) {
    // A selection that is already running is left alone, so a second call neither restarts it nor
    // reports completion.
    if (selection.state != 0) return;
    // With autoplay and any count but two there is nothing to tell apart, so completion is
    // reported at once and `active` stays as it was. Two instruments go through the selection even
    // under autoplay.
    if (m_services.IsAutoPlayOn() && CountConnectedInputs() != 2) {
        m_services.PostDatabaseMessage("UI", "OnGuitarInputSelectionComplete", nullptr);
        return;
    }
    selection.active = true;
}

// Does not look at the state first, so it also stops tones and hosts when no selection was
// running, as on a sign-out.
void TQPlayerInputs::ResetInputSelection(TQInputSelection& selection) {
    selection.state = 0;
    selection.held = nullptr;
    m_services.DeactivatePlayerTone(0);
    m_services.DeactivatePlayerTone(1);
    // Codes 0 and 2 are the two instrument inputs; hosts 1 and 3 are not stopped.
    m_services.StopDetectionHost(0);
    m_services.StopDetectionHost(2);
    if (m_services.GetToneMultiplayerFlag() == 1) {
        m_services.ReleaseTwoPlayerNodes();
        // The flag is read again after the first release, so the nodes are released at most twice.
        if (m_services.GetToneMultiplayerFlag() == 1) m_services.ReleaseTwoPlayerNodes();
    }
    m_services.ClearToneMultiplayer();
    m_services.ClearCalibratingFlags();
}

void TQPlayerInputs::RefreshUIProfileInfo() {
    if (m_services.GetMusicManagerEntity() != nullptr)
        m_services.SendManagerEvent(kManagerOwner, "RefreshUIProfileInfo", nullptr);
}

tov::utf8string TQPlayerInputs::GetPlayerLabel(int32_t index) {
    tov::utf8string name = m_services.GetProfileName(index);
    if (!name.empty()) return name;
    // Index 0 without a profile name gives "player #1".
    return tov::utf8string(tov::utf8string::kFormatted, "player #%d", index + 1);
}

//===-- Free functions over the current inputs -------------------------------===//

void TQRefreshPlayerInputSlots() {
    if (s_currentInputs != nullptr) s_currentInputs->RefreshSlots();
}

int32_t TQCountConnectedInputs() {
    return s_currentInputs != nullptr ? s_currentInputs->CountConnectedInputs() : 0;
}

int32_t TQFindInputSlotByCode(int32_t code) {
    return s_currentInputs != nullptr ? s_currentInputs->FindSlotByCode(code) : -1;
}

int32_t TQGetInputCode(int32_t slot) {
    return s_currentInputs != nullptr ? s_currentInputs->GetInputCode(slot)
                                      : TQPlayerInputs::kNoInput;
}

void TQSetInputCode(int32_t slot, int32_t code) {
    if (s_currentInputs != nullptr) s_currentInputs->SetInputCode(slot, code);
}

void TQSetInputOverride(bool on) {
    if (s_currentInputs != nullptr) s_currentInputs->SetInputOverride(on);
}

bool TQOnPadButton(int32_t controller, int32_t keyCode, bool up) {
    return s_currentInputs != nullptr && s_currentInputs->OnPadButton(controller, keyCode, up);
}

bool TQIsControllerAllowed(const TQController* controller) {
    // Tested before the current inputs, so a null controller is allowed even when none are
    // installed, while any other is then refused.
    if (controller == nullptr) return true;
    return s_currentInputs != nullptr && s_currentInputs->IsControllerAllowed(controller);
}

void TQSendKeyToMovie(tun::EntityID entity, int32_t keyCode, int32_t up) {
    if (s_currentInputs != nullptr) s_currentInputs->SendKeyToMovie(entity, keyCode, up);
}
