// The guitar input selection's answers in the program: the session's input
// codes and detection hosts, the tone manager, the audio service's global
// parameters and events, the content database's options and UI messages,
// and the dialog table. A detector's calibration level is the loudest share
// of its range heard since the level was reset; a steady quiet input is one
// whose last ten frames stayed below the quiet volume.
//
// Main thread only.
#pragma once

#include <map>

#include "Application/Win32/session/inputs/GuitarInputSelection.h"

class TQMusicService;
class TQNoteDetector;

class TQSessionInputSelection : public ITQInputSelectionServices {
public:
    // The session must outlive this object.
    explicit TQSessionInputSelection(TQMusicService& session) : m_session(session) {}

    int32_t CountConnectedInputs() override;
    void RefreshInputSlots() override;
    void SwapInstrumentCodes() override;
    void StartDetection(int32_t code, int32_t player) override;
    void StopDetection(int32_t code) override;
    void ClearCalibratingFlags() override;
    void ResetCalibration(int32_t code) override;
    float GetCalibrationLevel(int32_t code) override;
    bool IsSteadyQuiet(int32_t code) override;
    float GetMeasuredLevel(int32_t code) override;
    float GetInputGain(int32_t code) override;
    void SetParameter(const char* name, float value) override;
    float GetParameter(const char* name) override;
    void PostSoundEvent(const char* name) override;
    void StopInputEvent(int32_t code) override;
    void EnterTwoPlayerTones() override;
    void ActivateTone(int32_t player, const char* name) override;
    void DeactivateTone(int32_t player) override;
    void LeaveTwoPlayerTones() override;
    void ReapplyTones() override;
    void SetPlayerOption(int32_t player, const char* name, float value) override;
    void SetPumpValue(float value) override;
    void SendUIMessage(const char* message) override;
    TQDialogHandlePtr ShowDialog(const char* id) override;
    void HideDialog(const char* id) override;

private:
    TQNoteDetector* Detector(int32_t code) const;

    TQMusicService& m_session;
    // The global parameters as last set here: the engine answers no reads.
    std::map<tov::utf8string, float> m_parameters;
    // The loudest level heard since the reset, per input code.
    std::map<int32_t, float> m_levels;
    // The tone each player was given.
    tov::utf8string m_tones[2];
};
