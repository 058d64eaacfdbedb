// The input calibration play.
#include "game/play/PlaySongTunerGame.h"

#include <cmath>

namespace {

// Used whenever no port is given, so m_port always points at an object.
ITQCalibrationPort s_nullCalibration;

constexpr const char* kSwell = "P1_InputVol_CalibrationSwell";
constexpr const char* kVolume = "P1_InputVol_Calibration";
constexpr const char* kVolumeReturn = "P1_InputVol_Calibration_Return";
constexpr const char* kNoiseFloor = "P1_NoiseFloor";
constexpr const char* kExitConfirmation = "ExitGameConfirmation";
constexpr const char* kMuteTheStrings = "MuteTheStrings";
// The same player in two numberings: the index 0 finds the slot and stores options, the number 1
// binds the input.
constexpr int32_t kPlayerIndex = 0;
constexpr int32_t kPlayerNumber = 1;

}  // namespace

TQGame_PlaySong_Tuner::TQGame_PlaySong_Tuner() : TQFreezableSongGame(1), m_port(&s_nullCalibration) {}

void TQGame_PlaySong_Tuner::SetCalibrationPort(ITQCalibrationPort* port) {
    m_port = port != nullptr ? port : &s_nullCalibration;
}

bool TQGame_PlaySong_Tuner::Init() {
    Camera().SwitchCamera("BotCamera");
    // Both properties are removed first, so a key from an earlier play can't remain when the game
    // entity has none to copy. The copy is done before the base Init runs.
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementIdOthers);
    Scripts().RemoveProperty(TQScriptEntity::kMusicManager, songprops::kArrangementKeyOthers);
    tov::utf8string key;
    if (Scripts().ReadText(TQScriptEntity::kGame, kArrangementKeySource, key))
        Scripts().WriteText(TQScriptEntity::kMusicManager, songprops::kArrangementKeyOthers,
                            key.c_str());
    if (!TQGame_PlaySong::Init()) return false;
    OnShowHudMenu();
    ClearRequests();
    return true;
}

bool TQGame_PlaySong_Tuner::IsBass() { return Highway().GetInstrument().guitarClass == 2; }

// Keeps the pointer and not a copy, so the name must outlive its use; the callers here pass string
// literals.
void TQGame_PlaySong_Tuner::Show(const char* dialog) {
    m_dialog = dialog;
    Port().ShowDialog(dialog);
}

// Answers true only when a shown dialog was cancelled. The confirmation then becomes the current
// dialog and its state is requested, so callers leave the request alone afterwards.
bool TQGame_PlaySong_Tuner::ConfirmExitOnCancel() {
    if (m_dialog == nullptr || Port().GetDialogAnswer() != kDialogCancelled) return false;
    Show(kExitConfirmation);
    m_stateRequest = kCalibrationExitConfirmation;
    return true;
}

// Takes a slot already found to be valid (0 or more). The volume state starts on the next update.
void TQGame_PlaySong_Tuner::BindAndMeasure(int32_t slot) {
    Port().BindPlayerInput(kPlayerNumber, slot);
    Port().StartDetection(slot, TQInstrumentModeOf(Highway().GetInstrument()));
    m_stateRequest = kCalibrationInputVolume;
}

// One step of the calibration. A state only requests its successor, which takes over on the next
// call: when the start state requests the volume state, the next update runs that state with
// m_entered true, and the one after runs it with m_entered false.
int32_t TQGame_PlaySong_Tuner::UpdateIdle() {
    // Must be compared before the state is overwritten, or no state would ever see its entry.
    m_entered = m_stateRequest != m_state;
    m_state = m_stateRequest;
    ITQCalibrationPort& port = Port();
    const int32_t cables = port.CountConnectedInputs();
    const int32_t slot = port.FindPlayerSlot(kPlayerIndex);
    switch (m_state) {
        case kCalibrationStart: {
            if (!Scripts().HasEntity(TQScriptEntity::kSecond)) return kDone;
            const TQInstrumentRecord instrument = Highway().GetInstrument();
            m_promptDialog =
                TQInstrumentModeOf(instrument) == 2 ? "MakeSomeNoiseBass" : "MakeSomeNoise";
            tov::utf8string next;
            // An unreadable property leaves the text empty, so calibration goes ahead. A named
            // next game ends this one.
            Scripts().ReadText(TQScriptEntity::kSecond, kNextGameProperty, next);
            if (!next.empty()) return kDone;
            // No input check is needed here, because the volume state itself turns to the cable
            // states.
            m_stateRequest = kCalibrationInputVolume;
            return kStay;
        }
        case kCalibrationNoCable:
            if (cables > 1) {
                m_stateRequest = kCalibrationSeveralCables;
            } else if (slot >= 0) {
                BindAndMeasure(slot);
            } else {
                // The dialog is shown once on entry, while its cancel answer is polled on each
                // update.
                if (m_entered) Show(IsBass() ? "BassNotPluggedIn" : "GuitarNotPluggedIn");
                ConfirmExitOnCancel();
            }
            return kStay;
        case kCalibrationSeveralCables:
            if (cables == 0) {
                m_stateRequest = kCalibrationNoCable;
            } else if (slot >= 0 && cables == 1) {
                // One cable without a player slot isn't enough; the state then stays and keeps its
                // dialog.
                BindAndMeasure(slot);
            } else {
                if (m_entered) Show("MultiGuitarPluggedIn");
                ConfirmExitOnCancel();
            }
            return kStay;
        case kCalibrationInputVolume: {
            // The input checks come before the entry work, so nothing is started without a slot.
            // Coming back from a cable state is a new entry and runs the set-up again.
            if (cables > 1) {
                m_stateRequest = kCalibrationSeveralCables;
                return kStay;
            }
            if (slot < 0) {
                m_stateRequest = kCalibrationNoCable;
                return kStay;
            }
            if (m_entered) {
                Show(m_promptDialog != nullptr ? m_promptDialog : "MakeSomeNoise");
                // The swell has to return to 0 here because the progress step below only ever
                // raises it.
                port.SetParameter(kSwell, 0.0f);
                port.SetParameter(kVolume, -30.0f);
                port.SetParameter(kVolumeReturn, -30.0f);
                port.SetParameter(kNoiseFloor, -65.0f);
                port.PostEvent("InputCalibrate_Start_P1");
                port.ResetVolumeCalibration();
            }
            if (m_dialog != nullptr && port.GetDialogAnswer() == kDialogCancelled) {
                // Answers the start event posted on entry before the exit confirmation opens.
                port.PostEvent("InputCalibrate_Stop_P1");
                ConfirmExitOnCancel();
                return kStay;
            }
            // A hair over, so that a progress a rounding below a whole
            // percent still counts as that percent.
            const float progress = port.GetVolumeCalibrationProgress();
            // The cast drops the fraction, so 41.7 gives 41. Converting a NaN or infinity to an
            // integer is undefined, so those count as 0.
            const float pump =
                std::isfinite(progress) ? float(int32_t(progress + 0.000001f)) : 0.0f;
            port.SetPumpValue(pump);
            // The swell follows the highest progress so far: after 40, a drop to 35 lowers the
            // pump value but leaves the swell at 40.
            if (port.GetParameter(kSwell) < pump) port.SetParameter(kSwell, pump);
            if (pump >= 100.0f) {
                // What is stored is the volume parameter as it stands at completion, not the
                // progress.
                port.SetPlayerOption(kPlayerIndex, "InputVolumeCalibration",
                                     port.GetParameter(kVolume));
                port.PostEvent("InputCalibrate_Stop_P1");
                port.HideDialog(m_dialog);
                m_stateRequest = kCalibrationNoiseFloor;
            }
            return kStay;
        }
        case kCalibrationNoiseFloor:
            if (cables > 1) {
                m_stateRequest = kCalibrationSeveralCables;
                return kStay;
            }
            if (slot < 0) {
                m_stateRequest = kCalibrationNoCable;
                return kStay;
            }
            if (m_entered) Show(kMuteTheStrings);
            if (ConfirmExitOnCancel()) return kStay;
            port.SetPumpValue(port.GetNoiseMeasureProgress());
            if (port.IsNoiseMeasureDone()) {
                // The measured floor plus the margin replaces the -65 set on volume entry, and the
                // same sum goes to the live parameter and the player's option.
                const float floor = port.GetMeasuredNoiseFloor() + kNoiseFloorMargin;
                port.SetParameter(kNoiseFloor, floor);
                port.SetPlayerOption(kPlayerIndex, "NoiseFloor", floor);
                port.HideDialog(kMuteTheStrings);
                m_stateRequest = kCalibrationDone;
            }
            return kStay;
        case kCalibrationDone:
            // The error exit also ends in this state, so the flag keeps it from reporting
            // completion after an error.
            if (!m_error) port.SendUIMessage("OnGuitarInputSelectionComplete");
            return kDone;
        // The dialog is already up, shown by ConfirmExitOnCancel. Refusing the exit goes back to
        // the start state and not to the interrupted one; without an answer the state waits.
        case kCalibrationExitConfirmation: {
            const TQDialogAnswer answer = port.GetDialogAnswer();
            if (answer == kDialogAccepted) {
                port.HideDialog(kExitConfirmation);
                m_stateRequest = kCalibrationExit;
            } else if (answer == kDialogCancelled) {
                port.HideDialog(kExitConfirmation);
                m_stateRequest = kCalibrationStart;
            }
            return kStay;
        }
        case kCalibrationExit:
            // Set before the done state runs on the next update, which reads it to choose its
            // message.
            m_error = true;
            port.SendUIMessage("OnGuitarInputSelectionError");
            port.SetParameter(kSwell, 100.0f);
            port.RaiseExitGame();
            m_stateRequest = kCalibrationDone;
            return kStay;
        default:
            // A state nothing sets: start over.
            m_stateRequest = kCalibrationStart;
            return kStay;
    }
}

// The mark is cleared after the base handler, so it is clear on return whatever the base did.
void TQGame_PlaySong_Tuner::OnTuningEnd() {
    TQGame_PlaySong::OnTuningEnd();
    ClearHudHiddenMark();
}

int32_t TQGame_PlaySong_Tuner::UpdateSong() {
    // While frozen, the song time isn't synced and no beats are sought, but the end checks and the
    // base update still run.
    if (!IsFrozen()) {
        SyncSongTime();
        FindBeats(m_songTime);
    }
    // Checked before the base update, so a finished or abandoned song gets no further step.
    if (IsSongFinished() || m_exitRequested) return kDone;
    return TQGame_PlaySong::UpdateSong();
}
