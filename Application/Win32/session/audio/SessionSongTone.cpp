// The song game's tone port over the tone manager.
#include "Application/Win32/session/audio/SessionSongTone.h"

#include "Application/Win32/session/audio/ToneSystem.h"
#include "audio/tone/TQPlayerInputRecords.h"
#include "audio/tone/TQToneManager.h"
#include "tov/Log/Log.h"

// Passes the game's tone calls on to the tone manager, and its input events on to the player input
// records. The manager or the records are looked up afresh through TQToneSystem in each call and
// no pointer is kept, so the object holds no state and the tone system may come and go between
// calls. When the lookup finds nothing, calls with a result give false and the others do nothing.
bool TQSessionSongTone::ActivateByName(int32_t playerIndex, const char* name) {
    TQToneManager* manager = TQToneSystem::FindManager();
    if (manager == nullptr || name == nullptr) return false;
    const bool active = manager->ActivateByName(playerIndex, name) != nullptr;
    if (active) TOV_LOG(tov::kLogLvl0, "tone: %s activated for player %d", name, playerIndex);
    return active;
}

// Unlike activation by name, a success here leaves no log line.
bool TQSessionSongTone::ActivateBySlot(int32_t playerIndex, int32_t slot) {
    TQToneManager* manager = TQToneSystem::FindManager();
    return manager != nullptr && manager->ActivateBySlot(playerIndex, slot);
}

void TQSessionSongTone::DeactivateTones(int32_t playerIndex) {
    if (TQToneManager* manager = TQToneSystem::FindManager()) manager->DeactivateTones(playerIndex);
}

bool TQSessionSongTone::IsMultiplayerMode() {
    TQToneManager* manager = TQToneSystem::FindManager();
    return manager != nullptr && manager->IsMultiplayerMode();
}

// The player index is zero-based: on gives the focus to player 1, the second one, and off gives it
// back to player 0.
void TQSessionSongTone::SetMixedSplit(bool on) {
    if (TQToneManager* manager = TQToneSystem::FindManager()) manager->SetFocusPlayer(on ? 1 : 0);
}

void TQSessionSongTone::SetMultiplayerInputEvents(int32_t playerIndex, int32_t guitarClass,
                                                  bool simulated) {
    if (TQToneManager* manager = TQToneSystem::FindManager())
        manager->SetMultiplayerInputEvents(playerIndex, guitarClass, simulated);
}

// Both event names must be present before anything starts, as the stop event is handed over
// together with the play event.
bool TQSessionSongTone::PlayInputEvent(int32_t inputCode, const char* playEvent,
                                       const char* stopEvent, float inputGain, float noiseFloor) {
    TQPlayerInputRecords* inputs = TQToneSystem::FindInputs();
    return inputs != nullptr && playEvent != nullptr && stopEvent != nullptr &&
           inputs->TQStartPlayerInput(inputCode, playEvent, stopEvent, inputGain, noiseFloor);
}

// The same start without a gain and a noise floor from the caller; the null rules are those of
// PlayInputEvent.
bool TQSessionSongTone::PlayInputEventCalibrated(int32_t inputCode, const char* playEvent,
                                                 const char* stopEvent) {
    TQPlayerInputRecords* inputs = TQToneSystem::FindInputs();
    return inputs != nullptr && playEvent != nullptr && stopEvent != nullptr &&
           inputs->TQStartPlayerInputCalibrated(inputCode, playEvent, stopEvent);
}

// Takes only the input code, the same one the start was given.
void TQSessionSongTone::StopInputEvent(int32_t inputCode) {
    if (TQPlayerInputRecords* inputs = TQToneSystem::FindInputs())
        inputs->TQStopPlayerInput(inputCode);
}
