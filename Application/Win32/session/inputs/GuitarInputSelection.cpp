// The guitar input selection's states.
#include "Application/Win32/session/inputs/GuitarInputSelection.h"

namespace {

// Leads two players through checking their cables, calibrating each input's volume and measuring
// its noise floor, one dialog at a time. It is a state machine that runs one state per Update: a
// state writes m_requestedState, and the next Update takes it up with m_entered true for that
// pass. The usual path is 1, 2, 5, 6, 7, 8, 9, 10. State 3 handles a wrong cable count, 4 both
// inputs sounding at once and 11 a cancel during calibration. Sound, input and dialogs are reached
// through m_services.
constexpr int32_t kFirstCode = 0;   // player 1's cable
// A code is not a player index: the codes are 0 and 2, the players 0 and 1, and the name tables
// below take the player.
constexpr int32_t kSecondCode = 2;  // player 2's cable
constexpr const char* kTone = "HighAndDry_Lead";
constexpr float kHeardLevel = 25.0f;      // both above this: both players played
constexpr float kCompleteLevel = 100.0f;  // the gain's calibration is done
// Written to the calibration parameters before a take, so a volume from an earlier one does not
// carry over.
constexpr float kSilentVolume = -30.0f;
constexpr float kSilentFloor = -65.0f;
constexpr float kFloorMargin = 2.0f;      // dB above the quiet input's level

constexpr const char* kSwell[2] = {"Multi_P1_InputVol_CalibrationSwell",
                                   "Multi_P2_InputVol_CalibrationSwell"};
constexpr const char* kCalibration[2] = {"Multi_P1_InputVol_Calibration",
                                         "Multi_P2_InputVol_Calibration"};
constexpr const char* kCalibrationReturn[2] = {"Multi_P1_InputVol_Calibration_Return",
                                               "Multi_P2_InputVol_Calibration_Return"};
constexpr const char* kNoiseFloor[2] = {"Multi_P1_NoiseFloor", "Multi_P2_NoiseFloor"};
constexpr const char* kStartEvent[2] = {"InputCalibrate_Start_Multi_P1",
                                        "InputCalibrate_Start_Multi_P2"};
constexpr const char* kStopEvent[2] = {"InputCalibrate_Stop_Multi_P1",
                                       "InputCalibrate_Stop_Multi_P2"};

}  // namespace

void TQGuitarInputSelection::Start() {
    // Only a machine at rest with nothing requested starts; a second call is ignored, and the work
    // begins at the next Update.
    if (m_state == 0 && m_requestedState == 0) m_requestedState = 1;
}

// Clears the bookkeeping only: no dialog is hidden and no detection stopped. With both states 0,
// the next Update enters nothing.
void TQGuitarInputSelection::Reset() {
    m_state = 0;
    m_requestedState = 0;
    m_dialog = nullptr;
}

float TQGuitarInputSelection::Level(int32_t code) {
    // The calibration level plus a hair, as whole percent.
    return static_cast<float>(static_cast<int32_t>(m_services.GetCalibrationLevel(code) + 0.000001f));
}

void TQGuitarInputSelection::Show(const char* dialog) {
    m_dialogName = dialog;
    m_dialog = m_services.ShowDialog(dialog);
}

// Goes by the name Show kept, so it closes the dialog shown last.
void TQGuitarInputSelection::Hide() {
    m_services.HideDialog(m_dialogName.c_str());
}

void TQGuitarInputSelection::StopCalibrationEvents(bool first, bool second) {
    if (first) m_services.PostSoundEvent(kStopEvent[0]);
    if (second) m_services.PostSoundEvent(kStopEvent[1]);
}

// The flags name the players whose calibration the calling state started. On true the next state
// is already requested, so the caller must break at once or it may overwrite it.
bool TQGuitarInputSelection::LeftForCancelOrCabling(bool cancelled, bool stopFirst,
                                                    bool stopSecond) {
    // A cancel is an error; a cable pulled or added goes back to the count.
    const bool cabling = !cancelled && m_services.CountConnectedInputs() != 2;
    if (!cancelled && !cabling) return false;
    StopCalibrationEvents(stopFirst, stopSecond);
    Hide();
    m_requestedState = cancelled ? 11 : 3;
    return true;
}

void TQGuitarInputSelection::Update() {
    // Requesting the state already running is no entry, so the set-up under m_entered runs once
    // per visit.
    m_entered = m_requestedState != m_state;
    if (m_entered) m_state = m_requestedState;
    const bool accepted = m_dialog != nullptr && (m_dialog->IsOK() || m_dialog->IsYes());
    const bool cancelled = m_dialog != nullptr && m_dialog->IsCancel();
    ITQInputSelectionServices& s = m_services;

    switch (m_state) {
        case 0:
            break;
        case 1:
            // State 10 reads this flag, so an error from an earlier run must not last into this
            // one.
            m_error = false;
            s.EnterTwoPlayerTones();
            s.RefreshInputSlots();
            s.ClearCalibratingFlags();
            m_requestedState = 2;
            break;
        case 2:
            m_requestedState = s.CountConnectedInputs() == 2 ? 5 : 3;
            break;
        case 3:
            if (m_entered) {
                Show(s.CountConnectedInputs() < 2 ? "MultiplayerGuitarsNotPluggedIn"
                                                  : "MultiplayerGuitarsTooManyPlugged");
            }
            if (accepted) {
                Hide();
                // Back to the count and not straight on, so an OK with the cables still wrong
                // brings the dialog up again.
                m_requestedState = 2;
            } else if (cancelled) {
                Hide();
                s.SendUIMessage("OnGuitarInputSelectionError");
                EndIdle();
            }
            break;
        case 4:
            if (m_entered) Show("MultiplayerSoundDetectionError");
            if (cancelled) {
                Hide();
                s.SendUIMessage("OnGuitarInputSelectionError");
                EndIdle();
            } else if (s.IsSteadyQuiet(kFirstCode) && s.IsSteadyQuiet(kSecondCode)) {
                Hide();
                m_requestedState = 6;
            }
            break;
        case 5:
            s.ActivateTone(0, kTone);
            s.ActivateTone(1, kTone);
            // Pairs code 0 with player 0 and code 2 with player 1; the later states rely on this
            // pairing.
            s.StartDetection(kFirstCode, 0);
            s.StartDetection(kSecondCode, 1);
            m_requestedState = 6;
            break;
        case 6: {
            if (m_entered) {
                Show("Player1MakeSomeNoise");
                for (int player = 0; player < 2; ++player) {
                    // The swell is only ever raised during a take, so an old peak left here would
                    // hold it up.
                    s.SetParameter(kSwell[player], 0.0f);
                    s.SetParameter(kCalibration[player], kSilentVolume);
                    s.SetParameter(kCalibrationReturn[player], kSilentVolume);
                    s.SetParameter(kNoiseFloor[player], kSilentFloor);
                }
                s.PostSoundEvent(kStartEvent[0]);
                // Both inputs are started because player 1 may be playing on either cable.
                s.PostSoundEvent(kStartEvent[1]);
                s.ResetCalibration(kFirstCode);
                s.ResetCalibration(kSecondCode);
            }
            if (LeftForCancelOrCabling(cancelled, true, true)) break;
            const float first = Level(kFirstCode);
            const float second = Level(kSecondCode);
            // With both sounding, player 1's cable cannot be told. This comes before the
            // completion test, so levels of 100 and 30 go to state 4 and store nothing.
            if (first > kHeardLevel && second > kHeardLevel) {
                StopCalibrationEvents(true, true);
                Hide();
                m_requestedState = 4;
                break;
            }
            // The first cable wins whenever it has any level: 0 and 40 show 40, but 1 and 25 show
            // 1.
            s.SetPumpValue(first > 0.0f ? first : second);
            // Holds the peak: with the swell at 40, a level of 35 writes nothing.
            if (first > s.GetParameter(kSwell[0])) s.SetParameter(kSwell[0], first);
            if (second > s.GetParameter(kSwell[1])) s.SetParameter(kSwell[1], second);
            if (first < kCompleteLevel && second < kCompleteLevel) break;
            // Stored for player 1 whichever cable reached 100, and read before the swap below,
            // while the parameters still match the cables.
            s.SetPlayerOption(0, "InputVolumeCalibration",
                              s.GetParameter(first >= kCompleteLevel ? kCalibration[0] : kCalibration[1]));
            StopCalibrationEvents(true, true);
            if (first < kCompleteLevel) {
                // Player 1 plays on the second cable: the cables change codes.
                s.StopInputEvent(kFirstCode);
                s.StopInputEvent(kSecondCode);
                s.StopDetection(kFirstCode);
                s.StopDetection(kSecondCode);
                // Events and detection are stopped under the old codes and started again under the
                // new ones. From here on kFirstCode is the cable player 1 plays, as state 7
                // expects.
                s.SwapInstrumentCodes();
                s.ReapplyTones();
                s.StartDetection(kFirstCode, 0);
                s.StartDetection(kSecondCode, 1);
            }
            Hide();
            m_requestedState = 7;
            break;
        }
        case 7:
        case 9: {
            // One body serves both players: state 7 measures player 1 and leads to 8, state 9
            // measures player 2 and leads to 10.
            const int32_t player = m_state == 7 ? 0 : 1;
            const int32_t code = player == 0 ? kFirstCode : kSecondCode;
            if (m_entered) Show(player == 0 ? "Player1MuteTheStrings" : "Player2MuteTheStrings");
            if (LeftForCancelOrCabling(cancelled, false, false)) break;
            s.SetPumpValue(s.GetInputGain(code));
            if (!s.IsSteadyQuiet(code)) break;
            // A quiet input measured at -60 gives a floor of -58, so its own noise stays below it.
            // The sound parameter and the player's option get the same value.
            const float floor = s.GetMeasuredLevel(code) + kFloorMargin;
            s.SetParameter(kNoiseFloor[player], floor);
            s.SetPlayerOption(player, "NoiseFloor", floor);
            Hide();
            m_requestedState = player == 0 ? 8 : 10;
            break;
        }
        case 8: {
            // Only player 2's parameters are reset, as player 1's volume is already stored.
            if (m_entered) {
                Show("Player2MakeSomeNoise");
                s.SetParameter(kSwell[1], 0.0f);
                s.SetParameter(kCalibration[1], kSilentVolume);
                s.PostSoundEvent(kStartEvent[1]);
            }
            if (LeftForCancelOrCabling(cancelled, false, true)) break;
            // Only the second cable counts now, so sound from player 1 does not send this state to
            // 4.
            const float second = Level(kSecondCode);
            s.SetPumpValue(second);
            if (second > s.GetParameter(kSwell[1])) s.SetParameter(kSwell[1], second);
            if (second < kCompleteLevel) break;
            s.SetPlayerOption(1, "InputVolumeCalibration", s.GetParameter(kCalibration[1]));
            StopCalibrationEvents(false, true);
            Hide();
            m_requestedState = 9;
            break;
        }
        case 10:
            // Undoes states 5 and 1, for a finished run and for one cancelled through state 11
            // alike.
            s.DeactivateTone(0);
            s.DeactivateTone(1);
            s.StopDetection(kFirstCode);
            s.StopDetection(kSecondCode);
            s.LeaveTwoPlayerTones();
            s.ClearCalibratingFlags();
            // State 11 has already sent the error message, so a run through here reports either
            // completion or an error, not both.
            if (!m_error) s.SendUIMessage("OnGuitarInputSelectionComplete");
            // Update questions m_dialog before it looks at the state, so a finished dialog must
            // not stay here.
            m_dialog = nullptr;
            EndIdle();
            break;
        case 11:
            // Set before state 10 runs, which does the clean-up and then keeps silent about
            // completion.
            m_error = true;
            s.SendUIMessage("OnGuitarInputSelectionError");
            m_requestedState = 10;
            break;
        default:
            EndIdle();
            break;
    }
}
