// The guitar input selection: before a two-player game it finds which of
// the two instrument cables belongs to player 1 (input code 0) and which to
// player 2 (code 2), swapping the codes when player 1 turns out to be on the
// second cable, and calibrates both: the input gain while each player makes
// some noise, the noise floor while each mutes the strings. It talks to the
// players through the dialog table and reports "OnGuitarInputSelectionComplete"
// or "OnGuitarInputSelectionError" to the UI.
//
// A small state machine held by the music service and stepped once a frame;
// a state that changed is entered first, and a state's transition takes
// effect at the next step. Everything around it goes through
// ITQInputSelectionServices (the session's in the program, fakes in tests).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "Application/Win32/profiles/DialogTable.h"
#include "tov/Strings/utf8string.h"

class ITQInputSelectionServices {
public:
    virtual ~ITQInputSelectionServices() = default;

    // ---- The input-code table.
    virtual int32_t CountConnectedInputs() = 0;
    virtual void RefreshInputSlots() = 0;
    // The slot that held code 2 gets 0 and the one that held 0 gets 2.
    virtual void SwapInstrumentCodes() = 0;

    // ---- Note detection of an input code.
    // With the instrument mode of the player (0 or 1).
    virtual void StartDetection(int32_t code, int32_t player) = 0;
    virtual void StopDetection(int32_t code) = 0;
    virtual void ClearCalibratingFlags() = 0;
    virtual void ResetCalibration(int32_t code) = 0;
    // How far the calibration of the input's gain has come; 100 and more is
    // complete.
    virtual float GetCalibrationLevel(int32_t code) = 0;
    // The input has been quiet for a while.
    virtual bool IsSteadyQuiet(int32_t code) = 0;
    // The quiet input's level, decibels.
    virtual float GetMeasuredLevel(int32_t code) = 0;
    virtual float GetInputGain(int32_t code) = 0;

    // ---- The sound engine's global parameters and events.
    virtual void SetParameter(const char* name, float value) = 0;
    virtual float GetParameter(const char* name) = 0;
    virtual void PostSoundEvent(const char* name) = 0;
    // The input's own sound stops, and the engine renders what is pending.
    virtual void StopInputEvent(int32_t code) = 0;

    // ---- The players' tones.
    virtual void EnterTwoPlayerTones() = 0;
    virtual void ActivateTone(int32_t player, const char* name) = 0;
    virtual void DeactivateTone(int32_t player) = 0;
    virtual void LeaveTwoPlayerTones() = 0;
    // After a swap: both players' tones again on their new inputs.
    virtual void ReapplyTones() = 0;

    // ---- Options, the UI and the clock.
    virtual void SetPlayerOption(int32_t player, const char* name, float value) = 0;
    // The level meter the UI shows (the transient "PumpValue").
    virtual void SetPumpValue(float value) = 0;
    virtual void SendUIMessage(const char* message) = 0;
    virtual TQDialogHandlePtr ShowDialog(const char* id) = 0;
    virtual void HideDialog(const char* id) = 0;
};

class TQGuitarInputSelection {
public:
    // The services must outlive the selection.
    explicit TQGuitarInputSelection(ITQInputSelectionServices& services) : m_services(services) {}

    // Starts when idle.
    void Start();
    // Back to idle at once; the dialog is released.
    void Reset();
    // One step.
    void Update();

    int32_t GetState() const { return m_state; }
    int32_t GetRequestedState() const { return m_requestedState; }
    bool HasError() const { return m_error; }

private:
    // The detector's level as whole percent.
    float Level(int32_t code);
    void Show(const char* dialog);
    void Hide();
    void StopCalibrationEvents(bool first, bool second);
    // Leaves a calibration state on a cancel (to the error) or a changed
    // cable count (to the count), stopping its sounds; false when neither.
    bool LeftForCancelOrCabling(bool cancelled, bool stopFirst, bool stopSecond);
    // A state that ends falls back to idle.
    void EndIdle() { m_requestedState = 0; }

    ITQInputSelectionServices& m_services;
    int32_t m_state = 0;
    int32_t m_requestedState = 0;
    bool m_entered = false;
    bool m_error = false;
    tov::utf8string m_dialogName;
    TQDialogHandlePtr m_dialog;
};
