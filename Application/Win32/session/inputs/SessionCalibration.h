// The input calibration play's answers in the program: player 1's cable and
// detector through the session's input selection services (the same
// measurements the two-player input selection takes), the dialog table's
// handles for the dialogs, and the session entity's "ExitGame" event.
// A detector's noise measurement is done once its input stays quiet.
//
// Main thread only.
#pragma once

#include "Application/Win32/profiles/DialogTable.h"
#include "Application/Win32/session/inputs/SessionInputSelection.h"
#include "game/play/PlaySongTunerGame.h"

class TQMusicService;

class TQSessionCalibration : public ITQCalibrationPort {
public:
    // The session must outlive this object.
    explicit TQSessionCalibration(TQMusicService& session);

    int32_t CountConnectedInputs() override { return m_services.CountConnectedInputs(); }
    int32_t FindPlayerSlot(int32_t playerIndex) override;
    void StartDetection(int32_t slot, int32_t instrumentMode) override;
    void ResetVolumeCalibration() override { m_services.ResetCalibration(kPlayerCode); }
    float GetVolumeCalibrationProgress() override {
        return m_services.GetCalibrationLevel(kPlayerCode);
    }
    float GetNoiseMeasureProgress() override { return IsNoiseMeasureDone() ? 100.0f : 0.0f; }
    bool IsNoiseMeasureDone() override { return m_services.IsSteadyQuiet(kPlayerCode); }
    float GetMeasuredNoiseFloor() override { return m_services.GetMeasuredLevel(kPlayerCode); }
    void SetParameter(const char* name, float value) override {
        m_services.SetParameter(name, value);
    }
    float GetParameter(const char* name) override { return m_services.GetParameter(name); }
    void PostEvent(const char* name) override { m_services.PostSoundEvent(name); }
    void ShowDialog(const char* id) override { m_dialog = m_services.ShowDialog(id); }
    void HideDialog(const char* id) override { m_services.HideDialog(id); }
    TQDialogAnswer GetDialogAnswer() override;
    void SetPumpValue(float value) override { m_services.SetPumpValue(value); }
    void SetPlayerOption(int32_t playerIndex, const char* name, float value) override {
        m_services.SetPlayerOption(playerIndex, name, value);
    }
    void SendUIMessage(const char* message) override { m_services.SendUIMessage(message); }
    void RaiseExitGame() override;

private:
    // Player 1's instrument input code.
    static constexpr int32_t kPlayerCode = 0;

    TQMusicService& m_session;
    TQSessionInputSelection m_services;
    TQDialogHandlePtr m_dialog;  // the dialog last shown
};
