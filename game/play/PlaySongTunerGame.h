// The input calibration play ("TQGame_PlaySong_Tuner", "PlaySong_Tuner"):
// before the tuning it makes sure exactly one instrument cable is plugged in
// for player 1, measures the input volume while the player strums and the
// noise floor while the strings are muted, stores both in the player's
// options and tells the UI the input selection is complete. The player talks
// to it through dialogs; cancelling one asks whether to leave, and leaving
// ends the selection with an error. The calibration runs in the idle state;
// the tuning state after it is the mode's only gameplay.
//
// Calibration states (kept by the game, so entering idle again continues):
//   0 start  1 no cable  2 several cables  3 input volume  4 noise floor
//   5 done   6 exit confirmation  7 exit
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/play/FreezableSongGame.h"

// The answer of the dialog last shown.
enum TQDialogAnswer : int32_t {
    kDialogOpen = 0,       // not answered yet (or no dialog)
    kDialogAccepted = 1,   // "OK" or "Yes"
    kDialogCancelled = 2,  // "Cancel" or "No"
};

// The cables, the detector's measurements, the sound engine's parameters,
// the dialogs and the options the calibration reaches. Every operation does
// nothing, or answers "none", by default.
class ITQCalibrationPort {
public:
    virtual ~ITQCalibrationPort() = default;
    // Instrument cables plugged in now.
    virtual int32_t CountConnectedInputs() { return 0; }
    // The first input slot (0 to 3) assigned to the player index; -1 none.
    virtual int32_t FindPlayerSlot(int32_t /*playerIndex*/) { return -1; }
    // The player's audio input comes from the slot, and the slot's host
    // detects notes in the instrument mode (1 guitar, 2 bass).
    virtual void BindPlayerInput(int32_t /*playerNumber*/, int32_t /*slot*/) {}
    virtual void StartDetection(int32_t /*slot*/, int32_t /*instrumentMode*/) {}
    // ---- Note detector 0's measurements.
    virtual void ResetVolumeCalibration() {}
    // Percent of the input-volume calibration done (100 and more: done).
    virtual float GetVolumeCalibrationProgress() { return 0.0f; }
    virtual float GetNoiseMeasureProgress() { return 0.0f; }
    virtual bool IsNoiseMeasureDone() { return false; }
    // The quiet input's level, decibels.
    virtual float GetMeasuredNoiseFloor() { return 0.0f; }
    // ---- The sound engine.
    virtual void SetParameter(const char* /*name*/, float /*value*/) {}
    virtual float GetParameter(const char* /*name*/) { return 0.0f; }
    virtual void PostEvent(const char* /*name*/) {}
    // ---- Dialogs: showing one replaces the current one.
    virtual void ShowDialog(const char* /*id*/) {}
    virtual void HideDialog(const char* /*id*/) {}
    virtual TQDialogAnswer GetDialogAnswer() { return kDialogOpen; }
    // ---- The UI, the options and the session.
    // The level meter the UI shows (the transient "PumpValue"); nothing
    // without a database.
    virtual void SetPumpValue(float /*value*/) {}
    virtual void SetPlayerOption(int32_t /*playerIndex*/, const char* /*name*/, float /*value*/) {}
    // A database message to "UI".
    virtual void SendUIMessage(const char* /*message*/) {}
    // "ExitGame" on the session entity with the session's entity id and
    // the byte 1.
    virtual void RaiseExitGame() {}
};

class TQGame_PlaySong_Tuner : public TQFreezableSongGame {
public:
    enum CalibrationState : int32_t {
        kCalibrationStart = 0,
        kCalibrationNoCable = 1,
        kCalibrationSeveralCables = 2,
        kCalibrationInputVolume = 3,
        kCalibrationNoiseFloor = 4,
        kCalibrationDone = 5,
        kCalibrationExitConfirmation = 6,
        kCalibrationExit = 7,
    };
    // Session state entity: the game the session goes on to; a chained
    // start needs no calibration.
    static constexpr uint32_t kNextGameProperty = 0x1DDD12C2;
    // Game entity: the arrangement key handed to the session entity.
    static constexpr uint32_t kArrangementKeySource = 0x4DFF0FDE;
    // What the measured quiet level is raised by before it is the floor.
    static constexpr float kNoiseFloorMargin = 2.0f;

    TQGame_PlaySong_Tuner();

    // The port stays with its owner and must outlive the game; null: the
    // do-nothing port.
    void SetCalibrationPort(ITQCalibrationPort* port);

    // ---- TQGame
    // The tuning state is the mode's only gameplay.
    bool IsInGameplay() const { return GetCurrentState() == kPlayStateTuning; }
    bool Init() override;

    // ---- TQGame_PlaySong
    int32_t UpdateIdle() override;
    // The tuning state is all this mode plays: its end leaves the HUD as it
    // was, so the mark the base sets there is cleared again.
    void OnTuningEnd() override;
    int32_t UpdateSong() override;

    int32_t GetCalibrationState() const { return m_stateRequest; }
    bool HasCalibrationError() const { return m_error; }
    const char* GetPromptDialog() const { return m_promptDialog; }

private:
    ITQCalibrationPort& Port() { return *m_port; }
    bool IsBass();
    // The detector on player 1's slot, and the volume measurement next.
    void BindAndMeasure(int32_t slot);
    // The current dialog cancelled: the question whether to leave.
    bool ConfirmExitOnCancel();
    void Show(const char* dialog);

    ITQCalibrationPort* m_port;
    int32_t m_state = kCalibrationStart;         // as the last idle update saw it
    int32_t m_stateRequest = kCalibrationStart;  // where the calibration is now
    bool m_entered = false;                      // the state changed in this update
    bool m_error = false;                        // the selection ended by leaving
    const char* m_promptDialog = nullptr;        // "MakeSomeNoise" or "MakeSomeNoiseBass"
    const char* m_dialog = nullptr;              // the dialog last shown
};
